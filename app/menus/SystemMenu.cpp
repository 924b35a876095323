// The "System" menu service: the entries, their applications, the menu and its commands.
#include "app/menus/SystemMenu.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/MyControls.h"
#include "platform/CallerBridge.h"
#include "platform/DesktopApplications.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeDatabase>
#include <QScreen>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <memory>

// The default chooser runs the menu modally at the point and returns the chosen action, or null
// when it is dismissed.
TMenuChooser ChooseFromSystemMenu = [](QMenu &menu, QPoint at) { return menu.exec(at); };

namespace {

constexpr const char *ThisUnit = "SystemMenu";

// Shows the busy cursor while the entries and their applications are gathered.
class TWaitCursor
{
public:
    // The cursor is pushed here and popped in the destructor, so every way out of the scope
    // restores it; copying is deleted so that it is popped only once.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// One entry names itself in quotes; three entries give "Delete these 3 items permanently?".
std::string DeleteQuestion(const std::vector<std::string> &paths)
{
    if (paths.size() == 1) return "Delete \"" + ExtractName(paths.front()) + "\" permanently?";
    return "Delete these " + std::to_string(paths.size()) + " items permanently?";
}

// Starts the application's command once for all entries, or once for each.
void RunApplication(const TSystemMenuItem &item,
                    const std::vector<std::string> &paths,
                    const std::string &directory)
{
    TFunScope Fun(ThisUnit, "RunApplication");
    Fun.Run([&] {
        // The command expands into one line per start: one for all entries, or one for each.
        const std::vector<std::vector<std::string>> lines =
            Platform::ExecCommandLines(item.Exec, paths);
        if (lines.empty()) {
            Fun.Raise("Failed to run file.", item.Exec, {}, EINVAL);
            return;
        }
        std::string folder = item.WorkingDirectory.empty() ? directory : item.WorkingDirectory;
        // An invalid working directory, or a partition title, becomes empty and is passed to
        // StartDetached as such, unlike StartChosenApplication, which falls back to the file's
        // folder.
        if (!IsDirectoryPath(folder) || IsDrivePath(folder)) folder.clear();
        for (const std::vector<std::string> &line : lines) {
            std::string program = line.front();
            // A program containing the delimiter is used as it is; otherwise it is looked up in
            // the PATH, and a failed lookup is reported with ENOENT.
            if (program.find(PathDelimiter) == std::string::npos)
                program = Platform::FindInPath(program);
            if (program.empty()) {
                Fun.Raise("Failed to run file.", line.front(), {}, ENOENT);
                return;
            }
            const std::vector<std::string> arguments(line.begin() + 1, line.end());
            if (!Platform::StartDetached(program, arguments, folder)) {
                Fun.RaiseLastError("Failed to run file.", program);
                return;
            }
        }
    });
}

// Deletes an entry for good: a directory with everything in it, anything else (a symbolic
// link to a directory too) by itself.
void DeleteEntry(const std::string &path)
{
    Platform::TEntryStatus status;
    // The status is read without following links, so a link to a directory is not a directory
    // here; when it cannot be read, MyDeleteFile is tried.
    if (Platform::EntryStatus(path, status, false) && status.IsDirectory)
        DeleteDirectoryNoErrors(path);
    else
        MyDeleteFile(path);
}

// Moves each entry to the trash or deletes it for good, on the thread of the work that calls it;
// gone gets those done (a folder deleted in part too). It stops at the first failure and once
// Cancel was asked.
void RemoveEntries(const std::vector<std::string> &paths, bool trash, std::vector<std::string> &gone)
{
    // Cancel is checked before each entry, so an entry already under way is finished first.
    const Platform::TCallerBridge *bridge = Platform::TCallerBridge::Current();
    for (const std::string &path : paths) {
        if (bridge && bridge->Cancelled) return;
        if (trash)
            RecycleFile(path);
        else
            DeleteEntry(path);
        // A deletion counts even when it failed, since part of a folder may be gone; a move to the
        // trash counts only on success.
        if (!trash || !FunStatContext.IsError()) gone.push_back(path);
        if (FunStatContext.IsError()) return;
    }
}

void RunCommand(const TSystemMenuItem &item,
                const std::vector<std::string> &paths,
                const std::string &directory,
                bool &renameChosen,
                std::vector<std::string> *removed)
{
    TFunScope Fun(ThisUnit, "RunCommand");
    Fun.Run([&] {
        switch (item.Command) {
        case scApplication:
            RunApplication(item, paths, directory);
            break;
        case scOpenWith:
            // Only the first entry is used; SystemMenuItems offers this command for a single entry
            // alone.
            OpenWith(paths.front(), directory);
            break;
        case scRename:
            // Rename is left to the caller, which reads the flag after the menu.
            renameChosen = true;
            break;
        case scTrash:
        case scDelete: {
            const bool trash = item.Command == scTrash;
            // Only Delete asks; a refusal leaves everything as it was, and Move to Trash never
            // asks.
            if (!trash && !AskYesNo(DeleteQuestion(paths))) return;
            // On a thread of its own: a large folder or a share that stops answering never holds
            // the window, which offers Cancel after a moment. A folder that failed half-way has
            // lost part of its content all the same: it counts as removed.
            const auto gone = std::make_shared<std::vector<std::string>>();
            // gone is shared so that it outlives this call if the work goes on, and paths is
            // copied into the work for the same reason.
            const bool ended = RunCallOffTheWindow(
                QApplication::activeWindow(),
                trash ? QStringLiteral("Moving to the trash\u2026") : QStringLiteral("Deleting\u2026"),
                paths.front(), [paths, trash, gone] { RemoveEntries(paths, trash, *gone); });
            // The entries are reported only when the call ended, and only when removed is given.
            if (ended && removed) removed->insert(removed->end(), gone->begin(), gone->end());
            break;
        }
        case scProperties:
            // One properties window per entry, stopping at the first failure.
            for (const std::string &path : paths) {
                RunVerb(path, "properties", directory);
                if (Fun.CalleeFailed()) return;
            }
            break;
        }
        Fun.CalleeFailed();
    });
}

// Builds the menu, lets the person choose and returns the chosen item, or null.
const TSystemMenuItem *ChooseItem(const std::vector<TSystemMenuItem> &items,
                                  QWidget *owner,
                                  QPoint point,
                                  QRect exclusion,
                                  const std::string &caption)
{
    QMenu menu(owner);
    // The caption is the default action and carries no data, so choosing it returns null; every
    // other item's data is its index in items.
    menu.setDefaultAction(menu.addAction(MenuCaptionText(caption)));
    menu.addSeparator();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].Separated) menu.addSeparator();
        QAction *action = menu.addAction(MenuCaptionText(items[i].Caption));
        action->setStatusTip(QString::fromStdString(items[i].Hint));
        action->setData(static_cast<int>(i));
    }
    // Hovering sends the item's hint to the panel; the hint is cleared once the menu closes.
    QObject::connect(&menu, &QMenu::hovered, &menu, [](QAction *action) {
        if (MyTPanel::OnHint) MyTPanel::OnHint(action->statusTip().toStdString());
    });
    // The owner's screen, else the primary one; with no screen the area is empty and
    // SystemMenuPosition skips fitting the menu to it.
    const QScreen *screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QAction *chosen =
        ChooseFromSystemMenu(menu, SystemMenuPosition(point, menu.sizeHint(), exclusion, area));
    if (MyTPanel::OnHint) MyTPanel::OnHint(std::string());
    // Actions that open submenus, and those without an index, choose nothing.
    if (!chosen || chosen->menu() != nullptr || !chosen->data().isValid()) return nullptr;
    const int index = chosen->data().toInt();
    return index >= 0 && index < static_cast<int>(items.size())
               ? &items[static_cast<std::size_t>(index)]
               : nullptr;
}

// Shows the menu for the entries; false when there are none.
bool DisplayForPaths(const std::vector<std::string> &requested,
                     QWidget *owner,
                     QPoint point,
                     QRect exclusion,
                     const std::string &directory,
                     const std::string &caption,
                     bool &renameChosen,
                     std::vector<std::string> *removed)
{
    // A share that stopped answering is said so, instead of holding the window (the menu looks
    // at the entries and their contents first).
    if (!requested.empty()) {
        TFunScope Fun(ThisUnit, "DisplayContextMenu");
        // Only the first entry is checked; a share that does not answer has already been reported,
        // and true tells the caller the request was handled.
        if (!FileSystemAnswers(Fun, requested.front())) return true;
    }
    std::vector<std::string> paths;
    std::vector<TSystemMenuItem> items;
    {
        // The busy cursor covers the gathering only and is restored before the menu shows.
        TWaitCursor wait;
        for (const std::string &path : requested)
            for (const std::string &entry : SystemMenuPaths(path))
                if (std::find(paths.begin(), paths.end(), entry) == paths.end())
                    paths.push_back(entry);
        if (paths.empty()) return false;
        items = SystemMenuItems(paths);
    }
    if (const TSystemMenuItem *chosen = ChooseItem(items, owner, point, exclusion, caption))
        RunCommand(*chosen, paths, directory, renameChosen, removed);
    return true;
}

} // namespace

std::vector<std::string> MimeTypesOfPath(const std::string &path)
{
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path));
    // The entry's own type comes first, then its ancestors, so applications for a broader type
    // also match.
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString &ancestor : type.allAncestors())
        types.push_back(ancestor.toStdString());
    return types;
}

std::vector<std::string> SystemMenuPaths(const std::string &path)
{
    // A partition title loses its first character, ":/mnt/usb" giving "/mnt/usb"; a trailing
    // delimiter is dropped except from the root itself, and a relative path yields nothing.
    std::string full = IsDrivePath(path) ? path.substr(1) : path;
    if (full.size() > 1 && full.back() == PathDelimiter) full.pop_back();
    if (full.empty() || full.front() != PathDelimiter) return {};
    // An existing entry wins even when its name holds wildcards; a missing one without wildcards
    // yields nothing.
    if (PathExists(full)) return {full};
    const std::string name = ExtractName(full);
    if (name.find_first_of("*?") == std::string::npos) return {};
    const std::string directory = ExtractDirectory(full);
    std::vector<std::string> matches;
    Platform::ReadDirectory(directory, [&](const Platform::TDirectoryEntry &entry) {
        if (MatchesFilter(entry.Name, name)) matches.push_back(directory + entry.Name);
        return true;
    });
    // Matches are sorted, since the directory is read in no particular order.
    std::sort(matches.begin(), matches.end());
    return matches;
}

std::vector<TSystemMenuItem> SystemMenuItems(const std::vector<std::string> &paths)
{
    std::vector<std::vector<std::string>> types;
    for (const std::string &path : paths)
        types.push_back(MimeTypesOfPath(path));
    std::vector<TSystemMenuItem> items;
    // Each entry's type list is passed separately, so the applications returned are those common
    // to all entries.
    for (const Platform::TDesktopApplication &application : Platform::ApplicationsForFiles(types)) {
        items.push_back({scApplication,
                         application.Name,
                         application.Comment,
                         application.Exec,
                         application.WorkingDirectory,
                         false});
        for (const Platform::TDesktopAction &action : application.Actions)
            items.push_back({scApplication,
                             application.Name + ": " + action.Name,
                             application.Comment,
                             action.Exec,
                             application.WorkingDirectory,
                             false});
    }
    // Open with starts a group for a single entry; with several entries Move to Trash starts it,
    // so a separator always stands before the commands.
    if (paths.size() == 1) {
        items.push_back({scOpenWith,
                         "Open with...",
                         "Choose the application that opens the item",
                         {},
                         {},
                         true});
        items.push_back({scRename, "Rename", "Rename the item", {}, {}, true});
    }
    items.push_back({scTrash, "Move to Trash", "Move to the trash", {}, {}, paths.size() != 1});
    items.push_back({scDelete, "Delete", "Delete for good, without the trash", {}, {}, false});
    items.push_back({scProperties, "Properties", "Show the properties", {}, {}, true});
    return items;
}

QPoint SystemMenuPosition(QPoint point, QSize size, QRect exclusion, QRect screen)
{
    // Centred on the point: point (1900,1000) with size 200x100 gives corner (1800,1000).
    QPoint corner(point.x() - size.width() / 2, point.y());
    // With an exclusion, the menu starts no higher than the row below it.
    if (!exclusion.isEmpty()) corner.setY(std::max(point.y(), exclusion.bottom() + 1));
    if (screen.isEmpty()) return corner;
    // The example above ends at 1100, past a screen whose bottom is 1079, so it moves above to
    // 900; when above does not fit either, it stays below.
    if (corner.y() + size.height() > screen.bottom() + 1) {
        const int above = (exclusion.isEmpty() ? point.y() : exclusion.top()) - size.height();
        if (above >= screen.top()) corner.setY(above);
    }
    // The clamp takes the example's x from 1800 to 1720; std::max keeps the upper bound no lower
    // than the left edge, so a menu wider than the screen is pinned to the left.
    corner.setX(std::clamp(
        corner.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    return corner;
}

bool DisplayContextMenu(const std::string &path,
                        QWidget *owner,
                        QPoint point,
                        QRect exclusion,
                        const std::string &directory,
                        const std::string &caption,
                        bool &renameChosen,
                        std::vector<std::string> *removed)
{
    // Reset first, so the flag is false on every path that does not choose Rename.
    renameChosen = false;
    bool shown = false;
    TFunScope Fun(ThisUnit, "DisplayContextMenu");
    Fun.Run([&] {
        shown = DisplayForPaths(
            {path}, owner, point, exclusion, directory, caption, renameChosen, removed);
        Fun.CalleeFailed();
    });
    return shown;
}

bool DisplayContextMenuList(const std::string &directory,
                            const std::vector<std::string> &names,
                            QWidget *owner,
                            QPoint point,
                            QRect exclusion,
                            const std::string &caption,
                            bool &renameChosen,
                            std::vector<std::string> *removed)
{
    renameChosen = false;
    bool shown = false;
    TFunScope Fun(ThisUnit, "DisplayContextMenuList");
    Fun.Run([&] {
        std::vector<std::string> paths;
        for (const std::string &name : names) {
            // Empty names are skipped, and absolute names and partition titles are kept as they
            // are; every other name is joined to the directory.
            if (name.empty()) continue;
            paths.push_back(IsDrivePath(name) || name.front() == PathDelimiter
                                ? name
                                : IncludeTrailingBackslash(directory) + name);
        }
        shown = DisplayForPaths(
            paths, owner, point, exclusion, directory, caption, renameChosen, removed);
        Fun.CalleeFailed();
    });
    return shown;
}
