// The twenty containers: stored, ordered lists of file titles from anywhere, their files in
// the options folder, their titles, and the menus that pick one.
#include "app/containers/Containers.h"

#include "Libraries/Error.h"
#include "Libraries/UtilitiesUi.h"
#include "Libraries/File.h"
#include "Libraries/StoredTextList.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

#include <cerrno>

namespace {

// Unit name given to each TFunScope in this file, so errors raised here carry it.
constexpr const char *ThisUnit = "Containers";
// A container file larger than this is refused rather than read into memory.
constexpr std::uint64_t LargestContainerFile = 256u << 20;

// Reverses ContainerFileText's escaping in one left-to-right pass. A backslash followed by n, r or
// another backslash becomes one byte, and both bytes are consumed, so the text backslash,
// backslash, n gives a backslash followed by a plain n, not a line feed.
std::string Unescaped(const std::string &line)
{
    std::string title;
    title.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The bound check guards the lookahead. A lone backslash at the end of the line, or one
        // before any other byte, falls through and is copied as it is.
        if (c == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (next == 'n' || next == 'r' || next == '\\') {
                title += next == 'n' ? '\n' : (next == 'r' ? '\r' : '\\');
                // Skips the escaped byte so it is not read again as the start of another escape.
                ++i;
                continue;
            }
        }
        title += c;
    }
    return title;
}

// Filters the raw, still escaped line. The length limit is checked on the escaped text, which is
// never shorter than the title it decodes to, so a stored title never exceeds MaximumPathLength.
void AddLine(std::vector<std::string> &titles, const std::string &line)
{
    if (line.empty() || line.front() != PathDelimiter || line.size() > MaximumPathLength) return;
    // A title names its file by its bytes, whatever their encoding.
    const std::string title = Unescaped(line);
    // A decoded title that contains a NUL byte is dropped rather than stored; RenameItem refuses
    // such titles in the same way.
    if (title.find('\0') == std::string::npos) titles.push_back(title);
}

// Radio and plain items of a container menu, one per container.
void AddContainerItems(QMenu *menu, const TContainerDialog &dialog, int current, bool radio, const char *hint,
                       const char *modifier, const std::function<void(int)> &onClick)
{
    // Adds one action per container, numbers 0 to Count - 1. The action's data and the number
    // captured by the click handler are the same container number.
    for (int i = 0; i < TContainer::Count; ++i) {
        QAction *item = menu->addAction(MenuCaptionText(dialog.Caption(i)));
        item->setData(i);
        item->setStatusTip(QString::fromLatin1(hint));
        // The current container is listed but disabled, so it cannot be picked again.
        item->setEnabled(i != current);
        if (radio) {
            item->setCheckable(true);
            item->setChecked(i == current);
        }
        // Only the first ten containers get a key, and (i + 1) % 10 gives the digit: with "Ctrl+",
        // container 0 gets Ctrl+1 and container 9 gets Ctrl+0.
        if (modifier && i < 10)
            item->setShortcut(QKeySequence(QString::fromLatin1(modifier) + QString::number((i + 1) % 10)));
        // The lambda holds its own copy of onClick, so the caller's reference need not outlive the
        // menu. An empty function makes the click do nothing.
        QObject::connect(item, &QAction::triggered, menu, [onClick, i] {
            if (onClick) onClick(i);
        });
    }
}

} // namespace

// Scans the text once, treating CR or LF as a line end. The loop also runs at i == size, so the
// last line reaches AddLine whether or not it ends with a break.
std::vector<std::string> ParseContainerText(const std::string &text)
{
    std::vector<std::string> titles;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        AddLine(titles, text.substr(start, i - start));
        // A CR directly followed by LF counts as one break. For "/a" CR LF "/b", the break at 2
        // skips to 3, start becomes 4, and "/b" is taken at the end.
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return titles;
}

// Each byte is escaped on its own, so Unescaped restores the title exactly. For example, a line
// feed inside a title is written as backslash-n and cannot end the line early.
std::string ContainerFileText(const std::vector<std::string> &titles)
{
    std::string text;
    for (const std::string &title : titles) {
        for (const char c : title) {
            if (c == '\\') text += "\\\\";
            else if (c == '\n') text += "\\n";
            else if (c == '\r') text += "\\r";
            else text += c;
        }
        // Every title, the last one included, ends with CR LF, which ParseContainerText reads as a
        // single break.
        text += "\r\n";
    }
    return text;
}

// ---- TContainer ------------------------------------------------------------------------------

TContainer::TContainer(int containerNumber) : number(containerNumber)
{
    // Only container 0 starts with a title. The others start untitled, so DisplayName shows their
    // number until ReadTitles gives them a title.
    if (number == 0) title = "Found";
}

std::string TContainer::FileName() const
{
    // Files are numbered from 1 and padded to two digits: container 4 gives 05.txt, and container
    // 12 gives 13.txt.
    const int shown = number + 1;
    return (shown < 10 ? "0" : "") + std::to_string(shown) + ".txt";
}

std::string TContainer::DisplayName() const
{
    // The fallback is the same one-based number the file name uses.
    return title.empty() ? std::to_string(number + 1) : title;
}

void TContainer::Load(const std::string &directory)
{
    // loadFailed is reset first, so a load that succeeds after an earlier failure clears the mark.
    // Errors raised inside Run are recorded on Fun.
    TFunScope Fun(ThisUnit, "TContainer::Load");
    loadFailed = false;
    Fun.Run([&] {
        const std::string path = IncludeTrailingBackslash(directory) + FileName();
        std::uint64_t size = 0;
        // The size is read first, both to tell a missing file apart and to allocate the buffer
        // once.
        if (!Platform::FileSize(path, size)) {
            // A container never saved has no file yet.
            if (Platform::LastErrorCode() != ENOENT) Fun.RaiseLastError("Failed to load container.", path);
            return;
        }
        if (size > LargestContainerFile) {
            Fun.Raise("Failed to load container.", path, std::to_string(size), EFBIG);
            return;
        }
        // A zero-size file skips the read and parses to no titles.
        std::string text(static_cast<std::size_t>(size), '\0');
        const std::int64_t got =
            size == 0 ? 0 : LoadFileToBuffer(path, text.data(), static_cast<std::int64_t>(size), true);
        if (Fun.CalleeFailed()) return;
        // Trims the buffer to the bytes actually read, never past the allocated size, so a short
        // read does not leave trailing NUL bytes to parse.
        text.resize(static_cast<std::size_t>(std::min<std::int64_t>(got, static_cast<std::int64_t>(size))));
        // Titles are appended with rank 0 after any items already held; LoadAll clears each
        // container first. AddItem also drops empty and drive titles.
        for (const std::string &line : ParseContainerText(text)) AddItem(line, 0);
    });
    // Any error other than a missing file marks the container, which Save then uses to protect the
    // unread file.
    loadFailed = Fun.Failed();
}

void TContainer::Save(const std::string &directory)
{
    // The file holds titles that could not be read; an empty container says nothing about them.
    if (loadFailed && items.empty()) return;
    TFunScope Fun(ThisUnit, "TContainer::Save");
    Fun.Run([&] {
        // Built the same way as in Load, so both touch the same file.
        const std::string path = IncludeTrailingBackslash(directory) + FileName();
        // The items are the user's own: the unread file is kept beside the new one first.
        if (loadFailed && !Platform::RenamePath(path, path + ".bad", true) &&
            Platform::LastErrorCode() != ENOENT) {
            // A rename that fails only because the file is gone is not an error. Any other failure
            // stops the save, so the unread file is not overwritten.
            Fun.RaiseLastError("Failed to save container.", path + ".bad");
            return;
        }
        // The whole text is built first, so WriteWholeFile receives it in one call.
        const std::string text = ContainerFileText(Titles());
        if (!Platform::WriteWholeFile(path, text.data(), text.size())) {
            Fun.RaiseLastError("Failed to save container.", path);
            return;
        }
        // Only a successful write clears the mark; from then on the file holds this container's
        // own items.
        loadFailed = false;
    });
}

int TContainer::AddItem(const std::string &itemTitle, std::int32_t rank)
{
    // The rank is kept with the item and handed back by ColumnItems. InsertItem always stores rank
    // 0.
    if (itemTitle.empty() || IsDrivePath(itemTitle)) return -1;
    items.push_back({itemTitle, {rank}});
    return ItemCount() - 1;
}

void TContainer::InsertItem(int index, const std::string &itemTitle)
{
    if (itemTitle.empty() || IsDrivePath(itemTitle)) return;
    const int at = std::clamp(index, 0, ItemCount());
    items.insert(items.begin() + at, TItem{itemTitle, {0}});
}

void TContainer::DeleteItem(int index)
{
    // An index out of range is ignored without any error.
    if (index >= 0 && index < ItemCount()) items.erase(items.begin() + index);
}

std::vector<std::string> TContainer::DeleteItems(const std::vector<int> &positions)
{
    std::vector<std::string> titles;
    int removed = 0;
    for (const int position : positions) {
        // Each removal shifts the later items down by one, so the position is reduced by the
        // removals so far. Positions 2 and 5 remove item 2, then item 4 of the shortened list,
        // which was item 5.
        const int at = position - removed;
        // A position out of range is skipped and not counted, so it does not shift the positions
        // after it.
        if (at < 0 || at >= ItemCount()) continue;
        titles.push_back(ItemTitle(at));
        DeleteItem(at);
        ++removed;
    }
    return titles;
}

bool TContainer::IsDuplicate(const std::string &itemTitle) const
{
    // The && means found grows only on a match. The loop stops at the second match, and a title
    // present once or not at all gives false.
    int found = 0;
    for (const TItem &item : items)
        if (item.Title == itemTitle && ++found > 1) return true;
    return false;
}

void TContainer::RenameItem(int index, const std::string &newTitle, const std::string &expectedOldTitle)
{
    TFunScope Fun(ThisUnit, "TContainer::RenameItem");
    // Checks run in order: the title's form, then the index, then the expected old title. The
    // first failure raises, and the item is left unchanged. The NUL search uses a one-byte string
    // built with an explicit length, so the NUL itself is what is searched for.
    Fun.Run([&] {
        // Any character may stand in a name here; only a title that cannot be a file is refused.
        if (newTitle.empty() || newTitle.front() != PathDelimiter || newTitle.find_first_of(std::string("\0", 1)) !=
                                                                         std::string::npos) {
            Fun.Raise("Invalid file title.", newTitle);
            return;
        }
        if (index < 0 || index >= ItemCount()) {
            Fun.Raise("Invalid file title.", newTitle, std::to_string(index));
            return;
        }
        // An empty expected title skips this check. Otherwise the item at the index must still
        // carry that title before it is renamed.
        if (!expectedOldTitle.empty() && ItemTitle(index) != expectedOldTitle) {
            Fun.Panic("This item's name is not the same as the original name.", expectedOldTitle,
                      std::to_string(index));
            return;
        }
        items[static_cast<std::size_t>(index)].Title = newTitle;
    });
}

std::vector<TContainerTitle> TContainer::ColumnItems() const
{
    std::vector<TContainerTitle> result;
    result.reserve(items.size());
    // Pairs each title with its rank, in item order.
    for (const TItem &item : items) result.push_back({item.Title, item.Data.rank});
    return result;
}

std::vector<std::string> TContainer::Titles() const
{
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const TItem &item : items) result.push_back(item.Title);
    return result;
}

// ---- TContainerDialog --------------------------------------------------------------------------

TContainerDialog::TContainerDialog()
{
    // Filled once with numbers 0 to Count - 1, so each container's number equals its index, which
    // operator[] and Caption rely on.
    containers.reserve(TContainer::Count);
    for (int i = 0; i < TContainer::Count; ++i) containers.emplace_back(i);
}

int TContainerDialog::FindFoundContainer() const
{
    // Compared through QString without regard to case, so "FOUND" also matches. The
    // lowest-numbered match wins.
    for (const TContainer &container : containers)
        if (QString::fromStdString(container.title).compare(QStringLiteral("Found"), Qt::CaseInsensitive) == 0)
            return container.number;
    // Falls back to container 0, the one constructed with that title.
    return 0;
}

std::string TContainerDialog::Caption(int number) const
{
    const TContainer &container = containers[static_cast<std::size_t>(number)];
    // Formatted by the default QLocale; in an English locale, 1234 items reads "1,234 items".
    return container.DisplayName() + " (" + QLocale().toString(static_cast<qlonglong>(container.ItemCount())).toStdString() +
           " items)";
}

void TContainerDialog::SetupContainerMode(QMenu *menu, int current)
{
    // Rebuilt on every call, so the captions show the current titles and item counts.
    menu->clear();
    auto *group = new QActionGroup(menu);
    QAction *none = menu->addAction(QStringLiteral("None"));
    none->setData(-1);
    none->setStatusTip(
        QStringLiteral("The column will display the content of a directory, not a container. [F1] for more help."));
    // "None" is disabled while it is the current choice, just as the current container's item is.
    none->setEnabled(current >= 0);
    none->setCheckable(true);
    none->setChecked(current < 0);
    group->addAction(none);
    // "None" reports -1 to the same callback the container items use.
    QObject::connect(none, &QAction::triggered, menu, [this] {
        if (OnContainerMode) OnContainerMode(-1);
    });
    menu->addSeparator();
    AddContainerItems(menu, *this, current, true,
                      "The column will display this container, not the content of a directory. [F1] for more help.",
                      "Ctrl+", OnContainerMode);
    // Only checkable items join the group, which leaves out the separator, so "None" and the
    // containers check exclusively.
    for (QAction *item : menu->actions())
        if (item->isCheckable()) group->addAction(item);
}

void TContainerDialog::SetupCopyToContainer(QMenu *menu, int current, const void *owner)
{
    menu->clear();
    // Stored on the dialog for reading through sendToOwner.
    sendToOwner = owner;
    // With an owner, the items get no hint and no keys. Without one, they get Shift plus a digit,
    // for example Shift+1 for container 0.
    AddContainerItems(menu, *this, current, false,
                      owner ? "" : "Add the active file to this container. [F1] for more help.",
                      owner ? nullptr : "Shift+", OnCopyTo);
}

void TContainerDialog::ReadTitles(const TStoredTextList &list)
{
    // Keys are zero-based while file names are one-based: container 0 uses key "0" and file
    // 01.txt.
    for (TContainer &container : containers)
        list.ReadString("Containers", std::to_string(container.number), container.title, true, 255);
}

void TContainerDialog::WriteTitles(TStoredTextList &list) const
{
    for (const TContainer &container : containers)
        list.WriteString("Containers", std::to_string(container.number), container.title);
}

void TContainerDialog::LoadAll(const std::string &directory)
{
    // Each container is cleared first, because Load only appends.
    for (TContainer &container : containers) {
        container.Clear();
        container.Load(directory);
        // One unreadable file leaves the others to load.
        if (FunStatContext.IsError()) {
            // The error is shown, then the status is reset to fsPerfect, so the next container
            // starts without it.
            FunStatContext.SetShowContext(ThisUnit, "TContainerDialog::LoadAll", __LINE__);
            FunStatContext.Show("Failed to load container.");
            FunStatContext.Reset(fsPerfect);
        }
    }
}

void TContainerDialog::SaveAll(const std::string &directory)
{
    std::string failed;
    // The folder chain is made before any file is written. failed receives the folder that could
    // not be made, and no container is saved in that case.
    if (!Platform::MakeDirectories(directory, failed)) {
        TFunScope Fun(ThisUnit, "TContainerDialog::SaveAll");
        Fun.RaiseLastError("Failed to save container.", failed);
        Fun.ShowIfFailed("Failed to save container.");
        return;
    }
    for (TContainer &container : containers) {
        container.Save(directory);
        // As in LoadAll, a failed save is shown and reset, and the remaining containers are still
        // saved.
        if (FunStatContext.IsError()) {
            FunStatContext.SetShowContext(ThisUnit, "TContainerDialog::SaveAll", __LINE__);
            FunStatContext.Show("Failed to save container.");
            FunStatContext.Reset(fsPerfect);
        }
    }
}
