// The column commands that hand the column's items to the file operation and naming dialogs.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/History.h"
#include "Libraries/UtilitiesUi.h"
#include "app/operations/FileDialog.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/search/FindCommonTextDialog.h"
#include "app/streams/StegDialog.h"
#include "app/main/MainDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/search/SearchFileDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/RunFile.h"
#include "Libraries/Program.h"

#include <QCheckBox>
#include <QComboBox>

#include <limits>
#include <unordered_set>

namespace {

constexpr const char *ThisUnit = "Column";

} // namespace

// Goes over the visible columns only and skips containers. A column matches only when the
// directory of its ActiveTitle equals directory exactly, so callers pass a value from
// ExtractDirectory. RecordFocus runs first so that LoadDirectory(false), with its default
// arguments, brings each column's own focused item back.
void TColumn::ReloadColumnsOfDirectory(TMainForm &form, const std::string &directory)
{
    for (int i = 0; i < form.VisibleColumnCount; ++i) {
        TColumn &column = *form.Columns[i];
        if (column.ContainerIndex >= 0 || ExtractDirectory(column.ActiveTitle) != directory) continue;
        column.RecordFocus();
        column.LoadDirectory(false);
        // The shared status context goes back to fsPerfect after each reload, so what one column's
        // load left there is not seen by the next column or by the caller's later CalleeFailed
        // checks.
        FunStatContext.Reset(fsPerfect);
    }
}

void TColumn::OnDelete(const std::string &operation)
{
    TFunScope Fun(ThisUnit, "TColumn::OnDelete");
    Fun.Run([&] {
        // The command does nothing while the form is busy, on an empty list, on a drive path or
        // when the dialog form does not exist.
        if (Form.IsBusy() || FileList->Empty || IsDrivePath(ActiveTitle) || !FileForm) return;
        const std::string directory = ExtractDirectory(ActiveTitle);
        const bool ran = FileForm->Dialog(false, operation, false, false, "", "", directory, FileList->FocusIndex, this);
        // Nothing is reloaded when the dialog did not run or failed, or for "Clip title of", which
        // only puts titles on the clipboard.
        if (Fun.CalleeFailed() || !ran || operation == "Clip title of") return;
        // A container keeps its items: the column shows which files went.
        if (ContainerIndex >= 0) ReloadContainer(-1);
        ReloadColumnsOfDirectory(Form, directory);
    });
    // The message is built from the operation: "Recycle" gives "Failed to Recycle.".
    Fun.ShowIfFailed("Failed to " + operation + ".");
}

void TColumn::Com_EditStreams(bool autoload, bool description)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_EditStreams");
    Fun.Run([&] {
        if (!FileStreamsForm || FileList->Empty || IsDrivePath(ActiveTitle)) return;
        // A share that stopped answering is said so, instead of holding the window.
        if (!FileSystemAnswers(Fun, ActiveTitle)) return;
        // The streams edited are those of the reference of ActiveTitle, while the history entry
        // below keeps ActiveTitle itself.
        const std::string reference = GetWhenReference(ActiveTitle);
        if (Fun.CalleeFailed()) return;
        Form.SetFileStreamsEditorOptions();
        // A picture opened to edit its main stream is read through automatic steg-out.
        if (autoload && StegForm && !StegForm->AutoStegActive() && HasExtension(reference, ".png"))
            Form.Com_ActivateAutoStegOut();
        FileStreamsForm->Dialog(reference,
                                description ? omDescription : autoload ? omLoadMain : omPlain);
        if (Fun.CalleeFailed()) return;
        // Only an automatic main-stream load of a file whose extension is in TextFileExtensions is
        // recorded in FilesHistory.
        if (autoload && TextFileExtensions.Has(ExtractExtension(reference)))
            FilesHistory.AddFile(ActiveTitle, true);
    });
    Fun.ShowIfFailed("Failed to edit the streams of the file.");
}

void TColumn::Com_FindCommonText()
{
    TFunScope Fun(ThisUnit, "TColumn::Com_FindCommonText");
    Fun.Run([&] {
        if (!FindCommonTextForm || FileList->Empty) return;
        FindCommonTextForm->Dialog(this);
        // Checks for a failure left by the dialog so that ShowIfFailed below reports it.
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to find common text.");
}

void TColumn::Com_NewFile(int kind)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_NewFile");
    Fun.Run([&] {
        // New files are never made in a container or on a drive path.
        if (ContainerIndex >= 0 || IsDrivePath(ActiveTitle) || !NewFileForm) return;
        const std::string directory = ExtractDirectory(ActiveTitle);
        if (directory.empty() || !NewFileForm->Dialog(directory, kind) || !NewFileForm->Created) return;
        // The new item becomes the active one of every column showing the directory.
        ReloadColumnsOfDirectory(Form, directory);
        // Every column of the directory was reloaded keeping its own focus; this column is then
        // loaded again with the new title, so the new item is focused here.
        LoadDirectory(false, -2, -1, std::numeric_limits<int>::min(), -1, NewFileForm->Title);
        // A new directory (kind 0, or a title that is a directory path) stops here, and only files
        // go on to the editor.
        if (Fun.CalleeFailed() || kind == 0 || IsDirectoryPath(NewFileForm->Title)) return;
        // A new file opens in the user's editor link when there is one.
        const std::string edit = OptionsDirectory() + "Edit.desktop";
        // The editor link is OptionsDirectory() + "Edit.desktop" and runs only when that file
        // exists.
        if (PathExists(edit)) MyRunFile(edit, NewFileForm->Title, directory, true, false, {});
    });
    Fun.ShowIfFailed("Failed to create new file.");
}

namespace {

// The column that shows the container after a search: one that already shows it, else the
// chosen column when asked and it exists, else the active one.
TColumn &ContainerColumnAfterSearch(TMainForm &form, TColumn &active, int number)
{
    // A visible column that already shows the container is chosen before the column picked in the
    // dialog.
    for (int i = 0; i < form.VisibleColumnCount; ++i)
        if (form.Columns[i]->ContainerIndex == number) return *form.Columns[i];
    if (SearchFileForm->ReuseContainerCheckBox->isChecked()) {
        // The combo text is a one-based column number, so "3" becomes index 2. Text that is not a
        // number gives 0 and then -1, which fails the range check and falls back to the active
        // column.
        const int column = SearchFileForm->UseColumnForContainerComboBox->currentText().toInt() - 1;
        if (column >= 0 && column < form.VisibleColumnCount) return *form.Columns[column];
    }
    return active;
}

} // namespace

void TColumn::Com_Search(const std::string &duplicateReference, bool history)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_Search");
    Fun.Run([&] {
        if (!SearchFileForm) return;
        const bool found = SearchFileForm->Dialog(this, duplicateReference, history);
        if (Fun.CalleeFailed() || !found) return;
        const std::vector<TFoundItem> items = SearchFileForm->FoundItems();
        const std::string &chosen = SearchFileForm->ChosenName;
        switch (SearchFileForm->Action) {
        case saEnterDirectory:
            // Both actions load with container -1, so a column that was showing a container goes
            // back to a directory. A directory name gets its trailing separator added; a file is
            // passed as it is, to be focused.
            LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, IncludeTrailingBackslash(chosen));
            break;
        case saFocusFile:
            LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, chosen);
            break;
        case saPutInContainer: {
            const int number = SearchFileForm->ContainerNumber;
            TContainer &container = Form.Containers[number];
            // Found items are added after the existing ones unless KeepContainerItems is off, in
            // which case the container is emptied first.
            if (!SearchFileForm->KeepContainerItems) container.Clear();
            for (const TFoundItem &item : items) container.AddItem(item.Title, item.Rank);
            if (SearchFileForm->ShowSearchBoardCheckBox->isChecked()) {
                Form.Boards.ShowBoard(Form.Boards.FindSearchBoard());
                FunStatContext.Reset(fsPerfect);
            }
            TColumn &target = ContainerColumnAfterSearch(Form, Form.ActiveColumn(), number);
            // A column already showing the container is reloaded in place; any other column is
            // switched to it by ShowContainer.
            if (target.ContainerIndex == number) target.ReloadContainer(number);
            else target.ShowContainer(number);
            break;
        }
        case saSelectFiles: {
            // Refused while a selection exists, so found files are never mixed with an earlier
            // selection.
            if (SelectedCount > 0) {
                ShowErrorMessage("Can't select files because there already are selected files.");
                return;
            }
            // If more files were found than the list holds, they cannot all be in this column.
            if (FileList->Empty || static_cast<int>(items.size()) > FileList->Count()) {
                ShowErrorMessage("Found more files than there are in the column.");
                return;
            }
            // The found list is in the order of the walk, the column in its sort order.
            std::unordered_set<std::string> titles;
            for (const TFoundItem &item : items) titles.insert(item.Title);
            for (int i = 0; i < FileList->Count(); ++i)
                if (titles.count(Item(i)->Title) != 0) SelectItem(i, true);
            FileList->update();
            ShowInfo();
            break;
        }
        default:
            break;
        }
    });
    Fun.ShowIfFailed("Failed to search.");
}
