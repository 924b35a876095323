// The File menu's naming and locating commands on the active column: rename and multi-rename
// of files and container items, filtered selection, manual run and the locate commands.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/containers/Containers.h"
#include "app/search/LocateFileDialog.h"
#include "app/naming/ManualRunDialog.h"
#include "app/naming/MultiRenameDialog.h"
#include "app/naming/RenameDialog.h"
#include "app/naming/SelectionDialog.h"

namespace {

constexpr const char *ThisUnit = "MainDialogNaming";

// The column's container when it shows one and its list is in step with it.
// Panic: "Column and container items are not synchronized. You must reload the column."
TContainer *SynchronizedContainer(TColumn &column, bool &usable)
{
    usable = true;
    if (column.ContainerIndex < 0) return nullptr;
    TFunScope Fun(ThisUnit, "SynchronizedContainer");
    Fun.Run([&] {
        if (column.IsSynchronized()) return;
        usable = false;
        Fun.Panic("Column and container items are not synchronized. You must reload the column.");
    });
    FunStatContext.Reset(fsPerfect);
    return usable ? &column.Container() : nullptr;
}

// After renames: the column's container, or the columns showing its directory, are read again
// with the focus on the focused item's new title.
void ReloadAfterRename(TMainForm &form, TColumn &column)
{
    if (!column.FileList->Empty) column.RecordFocus();
    if (column.ContainerIndex >= 0)
        column.ReloadContainer(-1);
    else
        TColumn::ReloadColumnsOfDirectory(form, ExtractDirectory(column.ActiveTitle));
}

void RenameInColumn(TMainForm &form, bool itemMode)
{
    TColumn &column = form.ActiveColumn();
    if (!RenameForm || form.IsBusy() || column.FileList->Empty || IsDrivePath(column.ActiveTitle))
        return;
    if (itemMode && column.ContainerIndex < 0) return;
    bool usable = true;
    TContainer *container = SynchronizedContainer(column, usable);
    if (!usable) return;
    TBusyScope busy(form);
    if (RenameForm->Dialog(column, itemMode, container)) ReloadAfterRename(form, column);
}

void MultiRenameInColumn(TMainForm &form, bool renameFiles)
{
    TColumn &column = form.ActiveColumn();
    if (!MultiRenameItemForm || form.IsBusy() || column.FileList->Empty ||
        IsDrivePath(column.ActiveTitle))
        return;
    if (!renameFiles && column.ContainerIndex < 0) return;
    bool usable = true;
    TContainer *container = SynchronizedContainer(column, usable);
    if (!usable) return;
    TBusyScope busy(form);
    const bool done = MultiRenameItemForm->Dialog(column, container, renameFiles);
    // A rename stopped half-way changed names too.
    if (done || MultiRenameItemForm->lastOutcome.RenamedCount > 0) ReloadAfterRename(form, column);
}

void LocateNumberedEnd(TColumn &column, bool first)
{
    const int index = NumberedEnd(column, first);
    if (index < 0) return;
    column.FocusIndex(index);
    column.SetActiveFocus();
}

} // namespace

void TMainForm::Com_RenameFile()
{
    RenameInColumn(*this, false);
}

void TMainForm::Com_RenameContainerItem()
{
    RenameInColumn(*this, true);
}

void TMainForm::Com_MultiRenameFile()
{
    MultiRenameInColumn(*this, true);
}

void TMainForm::Com_MultiRenameContainerItem()
{
    MultiRenameInColumn(*this, false);
}

void TMainForm::Com_ManualRun()
{
    if (!ManualRunForm || IsBusy()) return;
    ManualRunForm->Show(ActiveColumn().ActiveTitle);
}

void TMainForm::Com_LocateFile()
{
    if (!LocateFileForm || IsBusy()) return;
    if (LocateFileForm->Dialog(ActiveColumn())) ActiveColumn().SetActiveFocus();
}

void TMainForm::Com_LocateNextFile()
{
    if (!LocateFileForm || IsBusy()) return;
    LocateFileForm->LocateNext(ActiveColumn(), true);
    ActiveColumn().SetActiveFocus();
}

void TMainForm::Com_LocatePreviousFile()
{
    if (!LocateFileForm || IsBusy()) return;
    LocateFileForm->LocateNext(ActiveColumn(), false);
    ActiveColumn().SetActiveFocus();
}

void TMainForm::Com_LocateFirstNumbered()
{
    LocateNumberedEnd(ActiveColumn(), true);
}

void TMainForm::Com_LocateLastNumbered()
{
    LocateNumberedEnd(ActiveColumn(), false);
}

void TMainForm::Com_FilteredSelect()
{
    if (!SelectionForm || IsBusy() || ActiveColumn().FileList->Empty) return;
    if (SelectionForm->Dialog(ActiveColumn(), true)) ActiveColumn().FileList->update();
}

void TMainForm::Com_FilteredDeselect()
{
    if (!SelectionForm || IsBusy() || ActiveColumn().FileList->Empty) return;
    if (SelectionForm->Dialog(ActiveColumn(), false)) ActiveColumn().FileList->update();
}
