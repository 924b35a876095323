// The main window's gizmos: the password generator, the file hash and text to code.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/PasswordGeneratorDialog.h"
#include "app/columns/Column.h"
#include "app/gizmos/TextToCodeDialog.h"

namespace {

constexpr const char *ThisUnit = "MainDialog";

} // namespace

void TMainForm::Com_PasswordGenerator()
{
    if (PasswordGeneratorForm) PasswordGeneratorForm->Dialog("");
}

void TMainForm::Com_TextToCode()
{
    if (TextToCodeForm) TextToCodeForm->Dialog();
}

void TMainForm::Com_HashFile()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_HashFile");
    Fun.Run([&] {
        // Without the generator form there is nothing to do, and nothing is reported.
        if (!PasswordGeneratorForm) return;
        const TColumn &column = ActiveColumn();
        // An empty list or a drive entry has no file to hash, so nothing happens.
        if (column.FileList->Empty || IsDrivePath(column.ActiveTitle)) return;
        // The busy scope lasts until the lambda returns, so it covers the whole dialog call.
        TBusyScope busy(*this);
        PasswordGeneratorForm->Dialog(column.ActiveTitle);
    });
    Fun.ShowIfFailed("Failed to hash file.");
}
