// The trash location's commands: "Restore", "Delete" and "Empty trash" on the items the active
// column shows of the trash.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/TrashPlace.h"
#include "app/operations/OverwriteDialog.h"

#include <set>

namespace {

// Unit name under which each TFunScope in this file reports its failures.
constexpr const char *ThisUnit = "MainDialog";

// Builds the confirmation text for Com_DeleteTrashItem: a single item is named, and more are
// counted, so three items give "Delete 3 items from the trash for good?".
std::string DeleteFromTrashQuestion(const std::vector<Platform::TTrashItem> &items)
{
    if (items.size() == 1)
        return "Delete \"" + TrashItemName(items.front()) + "\" from the trash for good?";
    return "Delete " + std::to_string(items.size()) + " items from the trash for good?";
}

// Whether the restoring goes on with the item, and over what holds its name now.
bool MayRestore(const Platform::TTrashItem &item, bool &replace, bool &abort)
{
    replace = false;
    abort = false;
    // There is nothing to ask when the original place is unknown, when there is no overwrite
    // dialog, or when nothing holds the original path now, so the item is restored without
    // replacing anything.
    if (item.OriginalPath.empty() || !OverwriteForm || !PathExists(item.OriginalPath)) return true;
    bool newer = false, shown = false;
    // The dialog's newer and shown outputs are not used here.
    const bool proceed =
        OverwriteForm->Dialog(TrashedItemPath(item), item.OriginalPath, newer, shown, replace, abort);
    // The restore goes on only when the dialog proceeds, was not aborted and chose to replace; a
    // skip returns false with abort still false, so the caller moves on to the next item.
    return proceed && !abort && replace;
}

} // namespace

void TMainForm::Com_RestoreTrashItem()
{
    const std::vector<Platform::TTrashItem> items = ActiveColumn().SelectedTrashItems();
    if (items.empty()) return;
    // Each distinct folder that items went back to, so each is reloaded once after the loop.
    std::set<std::string> folders;
    TFunScope Fun(ThisUnit, "TMainForm::Com_RestoreTrashItem");
    Fun.Run([&] {
        // Reset once per command, before any item is asked about.
        if (OverwriteForm) OverwriteForm->Reset();
        for (const Platform::TTrashItem &item : items) {
            bool replace = false, abort = false;
            const bool restore = MayRestore(item, replace, abort);
            // A failure while asking, or an abort, ends the loop; items already restored stay
            // restored, and their folders are still reloaded below.
            if (Fun.CalleeFailed() || abort) return;
            if (!restore) continue;
            RestoreFromTrash(item, replace);
            // Stops at the first failed restore, before that item's folder is recorded.
            if (Fun.CalleeFailed()) return;
            folders.insert(ExtractDirectory(item.OriginalPath));
        }
    });
    // This runs after Fun.Run whether or not it failed, so the columns show what was restored
    // before any failure.
    ReloadTrashColumns();
    for (const std::string &folder : folders) TColumn::ReloadColumnsOfDirectory(*this, folder);
    Fun.ShowIfFailed("Failed to restore.");
}

void TMainForm::Com_DeleteTrashItem()
{
    const std::vector<Platform::TTrashItem> items = ActiveColumn().SelectedTrashItems();
    // An empty selection or a "no" answer leaves the trash untouched.
    if (items.empty() || !AskYesNo(DeleteFromTrashQuestion(items))) return;
    TFunScope Fun(ThisUnit, "TMainForm::Com_DeleteTrashItem");
    Fun.Run([&] {
        for (const Platform::TTrashItem &item : items) {
            DeleteFromTrash(item);
            // Stops at the first failure; items deleted before it stay deleted.
            if (Fun.CalleeFailed()) return;
        }
    });
    ReloadTrashColumns();
    Fun.ShowIfFailed("Failed to delete from trash.");
}

void TMainForm::Com_EmptyTrash()
{
    // Only acts when the active column shows the trash.
    if (!ActiveColumn().TrashShown) return;
    if (!AskYesNo("Empty the trash? Every item in it is deleted for good.")) return;
    TFunScope Fun(ThisUnit, "TMainForm::Com_EmptyTrash");
    Fun.Run([&] {
        // The folders as they are now: one may have come since the column was listed.
        EmptyTrash(Platform::UserTrashFolders());
        Fun.CalleeFailed();
    });
    // Reloads even after a failure, so the column shows what was already deleted.
    ReloadTrashColumns();
    Fun.ShowIfFailed("Failed to empty trash.");
}

void TMainForm::ReloadTrashColumns()
{
    // Every column that shows the trash is reloaded, not only the active one; empty slots are
    // skipped.
    for (const std::unique_ptr<TColumn> &column : Columns)
        if (column && column->TrashShown) column->LoadTrash();
}
