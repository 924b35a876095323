// The "Open with" chooser.
#include "app/menus/OpenWithMenu.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "app/menus/SystemMenu.h"
#include "platform/DesktopApplications.h"
#include "platform/FileHandle.h"
#include "platform/Shell.h"

#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <set>

namespace {

// The unit name under which each error of this file is reported.
constexpr const char *ThisUnit = "OpenWithMenu";

// Keeps only what the chooser shows and starts: the name, the command and the working directory;
// the ID and the NoDisplay flag are read by OpenWithChoices before this copy is made.
TOpenWithChoice ChoiceOf(const Platform::TDesktopApplication &application)
{
    return {application.Name, application.Exec, application.WorkingDirectory};
}

} // namespace

// Both vectors are cleared first, so earlier contents never survive; registered keeps the order
// ApplicationsForMimeTypes returns, and ids remembers those IDs so the same application is not
// offered again under the others.
void OpenWithChoices(const std::string &file,
                     std::vector<TOpenWithChoice> &registered,
                     std::vector<TOpenWithChoice> &others)
{
    registered.clear();
    others.clear();
    std::set<std::string> ids;
    for (const Platform::TDesktopApplication &application :
         Platform::ApplicationsForMimeTypes(MimeTypesOfPath(file))) {
        registered.push_back(ChoiceOf(application));
        ids.insert(application.Id);
    }
    // Every application folder, the more important first: an ID found again is hidden by the
    // first one.
    std::set<std::string> seen;
    // A folder that cannot be listed is skipped; seen is filled before the entry is read, so a
    // name found in an earlier folder hides the later one even when the earlier entry is
    // unreadable or hidden, and only an application whose ID equals its file name is left out as
    // already registered.
    for (const std::string &folder : Platform::ApplicationDirectories()) {
        std::vector<std::string> names;
        if (!Platform::ListDirectoryNames(folder, names)) continue;
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            if (!HasExtension(name, ".desktop") || !seen.insert(name).second) continue;
            Platform::TDesktopApplication application;
            if (!Platform::ReadDesktopApplication(IncludeTrailingBackslash(folder) + name, application)) continue;
            if (application.NoDisplay || ids.count(name) != 0) continue;
            others.push_back(ChoiceOf(application));
        }
    }
    // The stable sort keeps names that differ only in case, such as "GIMP" and "gimp", in the
    // order the folders produced them.
    std::stable_sort(others.begin(), others.end(), [](const TOpenWithChoice &a, const TOpenWithChoice &b) {
        return QString::fromStdString(a.Name).compare(QString::fromStdString(b.Name), Qt::CaseInsensitive) < 0;
    });
}

void StartChosenApplication(const TOpenWithChoice &choice, const std::string &file, const std::string &directory)
{
    TFunScope Fun(ThisUnit, "StartChosenApplication");
    Fun.Run([&] {
        // The command expands into one or more lines of program and arguments for the single file;
        // no line, or an empty first line, is reported with EINVAL.
        const std::vector<std::vector<std::string>> lines = Platform::ExecCommandLines(choice.Exec, {file});
        if (lines.empty() || lines.front().empty()) {
            Fun.Raise("Failed to run file.", choice.Exec, {}, EINVAL);
            return;
        }
        std::string folder = choice.WorkingDirectory.empty() ? directory : choice.WorkingDirectory;
        // A working directory that is not a directory, or is a partition title, falls back to the
        // file's own directory.
        if (!IsDirectoryPath(folder) || IsDrivePath(folder)) folder = ExtractDirectory(file);
        for (const std::vector<std::string> &line : lines) {
            std::string program = line.front();
            // A bare program name is looked up in the PATH, and a failed lookup is reported with
            // ENOENT under the bare name; lines start in order, and the first failure stops the
            // rest while those already started keep running.
            if (program.find('/') == std::string::npos) program = Platform::FindInPath(program);
            if (program.empty()) {
                Fun.Raise("Failed to run file.", line.front(), {}, ENOENT);
                return;
            }
            if (!Platform::StartDetached(program, {line.begin() + 1, line.end()}, folder)) {
                Fun.RaiseLastError("Failed to run file.", program);
                return;
            }
        }
    });
}

void ChooseApplicationFor(const std::string &file, const std::string &directory, QWidget *owner)
{
    TFunScope Fun(ThisUnit, "ChooseApplicationFor");
    Fun.Run([&] {
        std::vector<TOpenWithChoice> registered, others;
        OpenWithChoices(file, registered, others);
        QMenu menu(owner);
        // The bold caption is the default action but carries no data; choosing it does nothing.
        QAction *title = menu.addAction(MenuCaptionText("Open with"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        menu.setDefaultAction(title);
        // Pointers into registered and others, which live until the chosen application has
        // started; each item's data is its index here, so both groups share one numbering: with 3
        // registered applications the first other one gets 3.
        std::vector<const TOpenWithChoice *> choices;
        const auto add = [&choices](QMenu *to, const TOpenWithChoice &choice) {
            QAction *item = to->addAction(MenuCaptionText(choice.Name));
            item->setData(static_cast<int>(choices.size()));
            choices.push_back(&choice);
        };
        for (const TOpenWithChoice &choice : registered) add(&menu, choice);
        if (!others.empty()) {
            menu.addSeparator();
            QMenu *more = menu.addMenu(MenuCaptionText("Other applications"));
            for (const TOpenWithChoice &choice : others) add(more, choice);
        }
        menu.addSeparator();
        QAction *desktop = menu.addAction(MenuCaptionText("Desktop chooser..."));
        QAction *chosen = ChooseFromSystemMenu(menu, QCursor::pos());
        if (!chosen || chosen == title) return;
        if (chosen == desktop) {
            if (!Platform::OpenWithChooser(file)) Fun.RaiseLastError("Failed to run file.", file);
            return;
        }
        // An action without data gives -1, and any index outside choices is ignored.
        const int index = chosen->data().isValid() ? chosen->data().toInt() : -1;
        if (index < 0 || index >= static_cast<int>(choices.size())) return;
        StartChosenApplication(*choices[static_cast<std::size_t>(index)], file, directory);
        Fun.CalleeFailed();
    });
}
