// What a column does with containers: showing one, adding, inserting, relocating and removing
// items, pasting titles, going to an item's file, and keeping every column that shows a
// container in step with it.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "app/containers/Containers.h"
#include "app/main/MainDialog.h"

#include <QInputDialog>
#include <QLocale>

#include <limits>

namespace {

// Unit name passed to each TFunScope in this file, so failures reported here are tagged with it.
constexpr const char *ThisUnit = "Column";

std::string Thousands(std::size_t count)
{
    // Formats the count with the default QLocale's digit grouping, e.g. 12345 shows as "12,345"
    // under an English (US) locale; it is used in the paste question.
    return QLocale().toString(static_cast<qlonglong>(count)).toStdString();
}

// The titles a column hands over: its selected items in list order, else its active title.
std::vector<int> SelectedIndexes(const TColumn &column)
{
    std::vector<int> indexes;
    // An Empty list gives no indexes before Count is read, so callers fall back to the active
    // title.
    if (column.FileList->Empty) return indexes;
    for (int i = 0; i < column.FileList->Count(); ++i)
        if (column.Item(i)->Selected) indexes.push_back(i);
    return indexes;
}

// Adds the column's selected titles (deselecting them when asked), else its active title, to
// the container; true when something was added.
bool AddColumnTitles(TContainer &container, TColumn &column, bool deselect)
{
    const std::vector<int> selected = SelectedIndexes(column);
    // With nothing selected, only the active title is offered; a negative AddItem result counts as
    // not added.
    if (selected.empty()) return container.AddItem(column.ActiveTitle, 0) >= 0;
    bool added = false;
    for (const int i : selected) {
        // The results are OR-ed, so one refused title does not hide earlier additions, and every
        // selected title is still tried.
        added |= container.AddItem(column.Item(i)->Title, 0) >= 0;
        // Deselection happens whether or not the container took the title.
        if (deselect) column.SelectItem(i, false);
    }
    return added;
}

} // namespace

TContainer &TColumn::Container()
{
    // There is no range check here; callers test ContainerIndex >= 0 before calling, as
    // IsSynchronized does.
    return Form.Containers[ContainerIndex];
}

bool TColumn::IsSynchronized()
{
    // The column must show a container whose titles match its rows in count and order. The
    // short-circuit keeps Container() from being reached with -1.
    return ContainerIndex >= 0 && ListEqualsContainer(Container().Titles());
}

void TColumn::ReloadContainer(int number)
{
    // -1 means the column's own container; a directory column then fails the range check below and
    // nothing is reloaded.
    if (number < 0) number = ContainerIndex;
    if (number < 0 || number >= TContainer::Count) return;
    // The focus is recorded before LoadDirectory rebuilds the list.
    RecordFocus();
    LoadDirectory(false, number);
    // The load is treated as a success in the status context, whatever was noted before.
    FunStatContext.Reset(fsPerfect);
    // The other columns copy this column's freshly loaded content instead of each loading the
    // container again.
    UpdateRestOfContainers(number);
}

void TColumn::UpdateRestOfContainers(int number)
{
    TFunScope Fun(ThisUnit, "TColumn::UpdateRestOfContainers");
    Fun.Run([&] {
        // Only visible columns are updated, and the column that did the load is skipped.
        for (int i = 0; i < Form.VisibleColumnCount; ++i) {
            TColumn &other = *Form.Columns[i];
            if (&other == this || other.ContainerIndex != number) continue;
            other.RecordFocus();
            other.SetWithColumnContent(*this, false, false, false, true);
            // The first failed copy stops the loop; the failure is then reported once, below.
            if (Fun.CalleeFailed()) return;
        }
    });
    Fun.ShowIfFailed("Failed to update the columns of the container.");
}

void TColumn::ReloadAllShowing(TMainForm &form, int number)
{
    // Only the first visible column showing the container reloads; its ReloadContainer passes the
    // content on to the rest. If no visible column shows it, nothing happens.
    for (int i = 0; i < form.VisibleColumnCount; ++i)
        if (form.Columns[i]->ContainerIndex == number) {
            form.Columns[i]->ReloadContainer(number);
            return;
        }
}

void TColumn::ShowContainer(int number)
{
    // Showing the container already shown is a no-op, so the column keeps its focus and scroll
    // position.
    if (ContainerIndex == number) return;
    LoadDirectory(true, number);
    FunStatContext.Reset(fsPerfect);
    Form.FocusColumn(Index, false);
}

void TColumn::CopyToContainer(TColumn &d, TColumn &s, bool deselect, bool moveWording)
{
    TFunScope Fun(ThisUnit, "TColumn::CopyToContainer");
    const TBusyScope busy(d.Form);
    bool added = false;
    Fun.Run([&] {
        if (d.ContainerIndex < 0) {
            Fun.Raise("The destination must be a container.");
            return;
        }
        const std::vector<int> selected = SelectedIndexes(s);
        const std::string verb = moveWording ? "moved" : "copied";
        const std::string question =
            selected.empty() ? std::string(moveWording ? "Move" : "Copy") +
                                   " the focused file to the container?\n\nThe file itself is NOT " + verb +
                                   ", but only the container item."
                             : "Copy the " + std::to_string(selected.size()) +
                                   " selected files to the container?\n\nThe files themselves are NOT " + verb +
                                   ", but only the container items.";
        // Declining leaves added false, so nothing is reloaded below.
        if (!AskYesNo(question)) return;
        added = AddColumnTitles(d.Container(), s, deselect);
    });
    Fun.ShowIfFailed("Failed to copy to container.");
    // The reload happens after any failure has been shown, and only when at least one title went
    // in.
    if (added) d.ReloadContainer(-1);
    // The source list is repainted because AddColumnTitles may have cleared its selection marks.
    s.FileList->update();
}

void TColumn::InsertContainerItem(TColumn &d, TColumn &s, int index)
{
    TFunScope Fun(ThisUnit, "TColumn::InsertContainerItem");
    const TBusyScope busy(d.Form);
    bool inserted = false;
    Fun.Run([&] {
        // Dropping items onto a column that shows the same container does nothing and raises no
        // error.
        if (s.ContainerIndex >= 0 && s.ContainerIndex == d.ContainerIndex) return;
        if (d.ContainerIndex < 0) {
            Fun.Raise("The destination must be a container.");
            return;
        }
        // The insertion index is a row of d's list, so the list must match the container item for
        // item; otherwise the index would point at a different container item.
        if (!d.IsSynchronized()) {
            Fun.Panic("Column and container items are not synchronized. You must reload the column.");
            return;
        }
        const std::vector<int> selected = SelectedIndexes(s);
        const std::string question =
            selected.empty()
                ? "Copy and insert the focused file in the container?\n\nThe file itself is NOT copied, but only the "
                  "container item."
                : "Copy and insert the " + std::to_string(selected.size()) +
                      " selected files in the container?\n\nThe files themselves are NOT copied, but only the "
                      "container items.";
        if (!AskYesNo(question)) return;
        // Without an explicit index, items go before d's focused row, or at 0 when the list is
        // empty.
        if (index < 0) index = d.FileList->Empty ? 0 : d.FileList->FocusIndex;
        TContainer &container = d.Container();
        if (selected.empty()) container.InsertItem(index, s.ActiveTitle);
        // Titles are inserted in reverse at one index so they end up in list order. For example,
        // with rows 2 and 5 selected and index 3, title 5 goes in at 3, then title 2 at 3, giving
        // title 2 at 3 and title 5 at 4.
        for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
            container.InsertItem(index, s.Item(*i)->Title);
            // Each inserted source row is deselected, unlike in CopyToContainer, where this
            // depends on a flag.
            s.SelectItem(*i, false);
        }
        inserted = true;
    });
    Fun.ShowIfFailed("Failed to copy and insert to container.");
    if (inserted) d.ReloadContainer(-1);
    s.FileList->update();
}

void TColumn::RelocateContainerItem(TColumn &d, TColumn &s, int index)
{
    TFunScope Fun(ThisUnit, "TColumn::RelocateContainerItem");
    const TBusyScope busy(d.Form);
    // After the user agrees, both containers are reloaded even if a later step raises, because
    // items may already have been deleted.
    bool asked = false;
    Fun.Run([&] {
        if (s.ContainerIndex < 0 || d.ContainerIndex < 0) {
            Fun.Raise("The source and destination must be containers.");
            return;
        }
        // Source rows are used as container indexes for the deletion, so the source list must
        // match its container.
        if (!s.IsSynchronized()) {
            Fun.Panic("Source column and container items are not synchronized. You must reload the column.");
            return;
        }
        const bool same = s.ContainerIndex == d.ContainerIndex;
        // When both columns show one container, the source check already covers the destination.
        if (!same && !d.IsSynchronized()) {
            Fun.Panic("Destination column and container items are not synchronized. You must reload the column.");
            return;
        }
        // The active title is checked for duplicates in the destination container; when it has
        // them the move is refused with a warning instead of an error.
        if (d.Container().IsDuplicate(d.ActiveTitle)) {
            ShowWarningMessage("The active item has duplicates. Therefore, the source item might be relocated next\n"
                               "to a duplicate item (which could be at another position).\n\nUse the \"File \\ "
                               "Container \\ Remove duplicates\" function first.");
            return;
        }
        const std::vector<int> selected = SelectedIndexes(s);
        const std::string what = selected.empty() ? std::string("Relocate the source item")
                                                  : "Relocate " + std::to_string(selected.size()) + " selected items";
        if (!AskYesNo(what + " before the active item?")) return;
        asked = true;
        // By default the items go before d's focused row.
        if (index < 0) index = d.FileList->FocusIndex;
        const int count = d.FileList->Empty ? 0 : d.FileList->Count();
        int anchor = index;
        while (anchor < count && d.Item(anchor)->Selected) ++anchor;
        if (anchor >= count) {
            Fun.Raise("Failed to find a non-selected item after the active item.");
            return;
        }
        const int sourceItem = d.Form.DragSourceIndex();
        // When the dragged row is the target and it moves as well (it is alone, or it is
        // selected), the anchor steps past it. For example, dragging row 4 onto row 4 with nothing
        // selected makes row 5 the anchor.
        if (same && sourceItem == index && (selected.empty() || d.Item(index)->Selected)) ++anchor;
        if (anchor >= count) {
            Fun.Raise("Failed to relocate items.", std::to_string(anchor));
            return;
        }
        // The anchor's title is copied, because the deletion below changes the rows.
        const std::string anchorTitle = d.Item(anchor)->Title;
        // The anchor is found again by its place among the items of its title: with duplicates
        // allowed elsewhere, a search by title alone could land on another copy.
        int anchorOccurrence = 0;
        for (int i = 0; i < anchor; ++i)
            if (d.Item(i)->Title == anchorTitle) ++anchorOccurrence;
        // In the same container, moving rows before the anchor with the anchor's title disappear,
        // so each lowers the occurrence the anchor will have after the deletion.
        if (same)
            for (const int i : selected.empty() ? std::vector<int>{sourceItem} : selected)
                if (i < anchor && d.Item(i)->Title == anchorTitle) --anchorOccurrence;
        const std::vector<std::string> moving =
            s.Container().DeleteItems(selected.empty() ? std::vector<int>{sourceItem} : selected);
        TContainer &to = d.Container();
        int at = -1;
        // The anchor is found again after the deletion as the anchorOccurrence-th item with its
        // title.
        for (int i = 0, seen = 0; i < to.ItemCount(); ++i)
            if (to.ItemTitle(i) == anchorTitle && seen++ == anchorOccurrence) {
                at = i;
                break;
            }
        // If the anchor cannot be found, the items go to the end of the container.
        if (at < 0) at = to.ItemCount();
        // Reverse insertion at one index keeps the moved titles in their original order.
        for (auto title = moving.rbegin(); title != moving.rend(); ++title) to.InsertItem(at, *title);
    });
    Fun.ShowIfFailed("Failed to relocate items.");
    if (!asked) return;
    d.ReloadContainer(-1);
    // A different source container was also changed by the deletion, so it is reloaded too.
    if (s.ContainerIndex != d.ContainerIndex) s.ReloadContainer(-1);
}

// withoutConfirmation skips the question for the item-by-item case; all clears the whole container
// after its own question.
void TColumn::RecycleFromContainer(bool withoutConfirmation, bool all)
{
    TFunScope Fun(ThisUnit, "TColumn::RecycleFromContainer");
    const TBusyScope busy(Form);
    bool changed = false;
    Fun.Run([&] {
        if (ContainerIndex < 0) {
            Fun.Raise("The source must be a container.");
            return;
        }
        TContainer &container = Container();
        // Clearing uses no row indexes, so the list does not need to match the container.
        if (all) {
            if (!AskYesNo("Delete all items of the container?\n\nThe files themselves are NOT deleted.")) return;
            container.Clear();
            changed = true;
            return;
        }
        // The rows to remove are used as container indexes, which is valid only while the list
        // matches the container.
        if (!IsSynchronized()) {
            Fun.Panic("Column and container items are not synchronized. You must reload the column.");
            return;
        }
        const std::vector<int> selected = SelectedIndexes(*this);
        if (!withoutConfirmation) {
            const std::string question =
                selected.empty()
                    ? "Recycle the focused file from the container?\n\nThe file itself is NOT recycled, but only the "
                      "container item."
                    : "Recycle the " + std::to_string(selected.size()) +
                          " selected files from the container?\n\nThe files themselves are NOT recycled, but only "
                          "the container items.";
            if (!AskYesNo(question)) return;
        }
        // With nothing selected, the focused row's item is removed.
        container.DeleteItems(selected.empty() ? std::vector<int>{FileList->FocusIndex} : selected);
        changed = true;
    });
    Fun.ShowIfFailed("Failed to recycle from container.");
    if (changed) ReloadContainer(-1);
}

void TColumn::RemoveDuplicateContainerItems()
{
    TFunScope Fun(ThisUnit, "TColumn::RemoveDuplicateContainerItems");
    const TBusyScope busy(Form);
    bool changed = false;
    Fun.Run([&] {
        if (ContainerIndex < 0) {
            Fun.Raise("The source must be a container.");
            return;
        }
        if (!AskYesNo("Remove duplicate items from the container?\n\nThe files themselves are NOT deleted.\n\n(This "
                      "may take a little time!)"))
            return;
        // The first of each title stays, in its place; a set keeps this linear.
        std::vector<TContainer::TItem> kept;
        std::set<std::string> seen;
        // Each title's first item is moved into kept, and later items with that title are dropped,
        // so the surviving items keep their relative order.
        for (TContainer::TItem &item : Container().items)
            if (seen.insert(item.Title).second) kept.push_back(std::move(item));
        // The container's item vector is replaced in one step.
        Container().items = std::move(kept);
        changed = true;
    });
    Fun.ShowIfFailed("Failed to remove duplicates from container.");
    if (changed) ReloadContainer(-1);
}

void TColumn::AddClipboardToContainer()
{
    TFunScope Fun(ThisUnit, "TColumn::AddClipboardToContainer");
    const TBusyScope busy(Form);
    Fun.Run([&] {
        std::vector<std::string> titles;
        ClipboardFilesToList(titles);
        // If reading the clipboard fails, nothing is added and the failure is reported by this
        // scope.
        if (Fun.CalleeFailed()) return;
        AddListToContainer(titles, true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to paste in container.");
}

void TColumn::AddListToContainer(const std::vector<std::string> &titles, bool ask)
{
    TFunScope Fun(ThisUnit, "TColumn::AddListToContainer");
    Fun.Run([&] {
        // A directory column silently ignores the paste.
        if (ContainerIndex < 0) return;
        // The whole list is refused if it is empty or if any title fails the full-path check.
        if (titles.empty() || !AreValidFullPaths(titles)) {
            ShowWarningMessage("The clipboard doesn't contain valid file titles.");
            return;
        }
        if (ask && !AskYesNo("Paste " + Thousands(titles.size()) + " file titles in the container?")) return;
        // AddItem results are not checked; the container is reloaded even if it took none of the
        // titles.
        for (const std::string &title : titles) Container().AddItem(title, 0);
        ReloadContainer(-1);
    });
    Fun.ShowIfFailed("Failed to paste in container.");
}

void TColumn::GoToContainerItemTarget()
{
    TFunScope Fun(ThisUnit, "TColumn::GoToContainerItemTarget");
    Fun.Run([&] {
        if (ContainerIndex < 0 || FileList->Empty) return;
        // Only an existing parent directory is opened; otherwise the user gets an error and the
        // column is unchanged.
        const std::string directory = ExtractDirectory(ActiveTitle);
        if (directory.empty() || !IsDirectoryPath(directory)) {
            ShowErrorMessage("The parent directory of the file doesn't exist.");
            return;
        }
        // The title is copied because the load replaces the column's content, and with it the
        // focus data that ActiveTitle comes from.
        const std::string title = ActiveTitle;
        LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to go to file.");
}

// Every container item with the old title is renamed, duplicates included. The column is not
// reloaded here.
void TColumn::FollowMovedItem(const std::string &oldTitle, const std::string &newTitle)
{
    if (ContainerIndex < 0) return;
    TContainer &container = Container();
    for (int i = 0; i < container.ItemCount(); ++i)
        if (container.ItemTitle(i) == oldTitle) {
            container.RenameItem(i, newTitle, oldTitle);
            FunStatContext.Reset(fsPerfect);
        }
}

// ---- The main window's container commands ------------------------------------------------------

void TMainForm::CopyToContainerMenuClick(int number)
{
    TFunScope Fun(ThisUnit, "TMainForm::CopyToContainerMenuClick");
    BeginBusy();
    Fun.Run([&] {
        TColumn &column = ActiveColumn();
        // Nothing is done when the active column already shows the target container or the number
        // is out of range.
        if (column.ContainerIndex == number || number < 0 || number >= TContainer::Count) return;
        // The active column's selection is always cleared after the copy, and the result is not
        // checked.
        AddColumnTitles(Containers[number], column, true);
        column.FileList->update();
    });
    EndBusy();
    Fun.ShowIfFailed("Failed to copy to container.");
    // A reload happens even if no title was added; it reaches the container only if some visible
    // column shows it.
    TColumn::ReloadAllShowing(*this, number);
    FocusColumn(-1, false);
}

void TMainForm::Com_RenameContainer()
{
    TColumn &column = ActiveColumn();
    if (column.ContainerIndex < 0) return;
    bool accepted = false;
    // The dialog starts with the current container title; Cancel leaves accepted false.
    const QString title = QInputDialog::getText(this, QStringLiteral("Rename container"),
                                                QStringLiteral("New container name"), QLineEdit::Normal,
                                                QString::fromStdString(column.Container().title), &accepted);
    if (!accepted) return;
    // QString::left counts UTF-16 units, so the stored title is at most 255 of them before
    // conversion.
    column.Container().title = title.left(255).toStdString();
    // Every visible column showing this container has its header redrawn with the new title.
    for (int i = 0; i < VisibleColumnCount; ++i)
        if (Columns[i]->ContainerIndex == column.ContainerIndex) Columns[i]->UpdateHeader();
    column.SetActiveFocus();
}

void TMainForm::Com_GoToContainerItemTarget()
{
    ActiveColumn().GoToContainerItemTarget();
}

void TMainForm::Com_ClearContainer()
{
    ActiveColumn().RecycleFromContainer(false, true);
}

void TMainForm::Com_RemoveDuplicateContainerItems()
{
    ActiveColumn().RemoveDuplicateContainerItems();
}

void TMainForm::Com_RecycleContainerItem()
{
    TColumn &column = ActiveColumn();
    // In a directory column the item is the file itself.
    if (column.ContainerIndex < 0) column.OnDelete("Recycle");
    else column.RecycleFromContainer(false, false);
}

void TMainForm::Com_AddClipboardToContainer()
{
    ActiveColumn().AddClipboardToContainer();
}

void TMainForm::FileDragMenu_InsertItemClick()
{
    // The active column is the destination and the drag source is the source; -1 means the
    // destination's focused row.
    TColumn::InsertContainerItem(ActiveColumn(), DragSourceColumn(), -1);
    FocusColumn(-1, false);
}

void TMainForm::FileDragMenu_RelocateItemClick()
{
    // Same as InsertItemClick, but the items leave their source container.
    TColumn::RelocateContainerItem(ActiveColumn(), DragSourceColumn(), -1);
    FocusColumn(-1, false);
}
