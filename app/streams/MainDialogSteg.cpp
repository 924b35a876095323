// The main window's steganography commands: Steg-in and Steg-out of the File-drag menu, the
// noise view, automatic steg-out, and automatic steg for the streams editor.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/streams/StegDialog.h"

namespace {

// The unit name that every TFunScope in this file reports failures under.
constexpr const char *ThisUnit = "MainDialog";

} // namespace

// Hides the dragged item in the active column's current file. After the dialog is accepted, the
// source column is reloaded with the source directory, the carrier directory and the carrier's
// name with ".png", which is the name the stegged picture is saved under.
void TMainForm::FileDragMenu_StegInClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::FileDragMenu_StegInClick");
    if (IsBusy() || !StegForm) return;
    TBusyScope busy(*this);
    Fun.Run([&] {
        TColumn &s = DragSourceColumn();
        TColumn &d = ActiveColumn();
        const TFileListData *item = s.Item(DragSourceIndex());
        // Needs a dragged item and a non-empty active list, since an empty list has no current
        // file to serve as the carrier.
        if (!item || d.FileList->Empty) return;
        const std::string carrier = d.ActiveTitle;
        if (!StegForm->Dialog(item->Title, carrier, true)) return;
        ReloadAfterOperation(s, ExtractDirectory(item->Title), ExtractDirectory(carrier),
                             ReplaceExtension(carrier, ".png"));
    });
    Fun.ShowIfFailed("Failed to steg-in.");
}

void TMainForm::FileDragMenu_StegOutClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::FileDragMenu_StegOutClick");
    if (IsBusy() || !StegForm) return;
    TBusyScope busy(*this);
    Fun.Run([&] {
        TColumn &s = DragSourceColumn();
        TColumn &d = ActiveColumn();
        const TFileListData *item = s.Item(DragSourceIndex());
        // Stops when the active column's ContainerIndex is zero or more. Otherwise the hidden file
        // goes into the directory of the active file.
        if (!item || d.ContainerIndex >= 0) return;
        const std::string directory = ExtractDirectory(d.ActiveTitle);
        if (!StegForm->Dialog(item->Title, directory, false)) return;
        ReloadAfterOperation(s, ExtractDirectory(item->Title), directory, std::string());
    });
    Fun.ShowIfFailed("Failed to steg-out.");
}

void TMainForm::Com_ViewStegNoise()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_ViewStegNoise");
    Fun.Run([&] {
        if (!StegForm || ActiveColumn().FileList->Empty) return;
        const std::string picture = StegForm->ViewNoise(ActiveColumn().ActiveTitle);
        // ViewNoise leaves its path empty on every failure, so nothing is opened then.
        if (Fun.CalleeFailed() || picture.empty()) return;
        RunFile(picture, "", "", false, false);
    });
    Fun.ShowIfFailed("Failed to view steg noise.");
}

void TMainForm::Com_ActivateAutoStegOut()
{
    // Cancelling this dialog puts the auto steg toggle back as it was, so its result needs no
    // handling here.
    if (StegForm) StegForm->Dialog(true);
}

void TMainForm::InstallAutoSteg()
{
    if (!FileStreamsForm) return;
    // The carrier name is copied because AutoStegOut may replace it with the path of a hidden
    // picture; the caller's fileName stays unchanged.
    FileStreamsForm->OnAutoStegOut = [](const std::string &fileName, std::string &hiddenName, bool &isText,
                                        std::string &text, std::uint64_t &size) {
        if (!StegForm) return false;
        std::string carrier = fileName;
        return StegForm->AutoStegOut(carrier, hiddenName, isText, &text, size);
    };
    // Both callbacks read the global StegForm when they run, not when they are installed, so they
    // return false while it is null.
    FileStreamsForm->OnAutoStegIn =
        [](const std::string &fileName, const std::string &hiddenName, const std::string &text) {
            return StegForm && StegForm->AutoStegIn(fileName, hiddenName, text);
        };
}
