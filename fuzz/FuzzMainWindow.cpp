// The main window of the fuzz targets that read the options files.
#include "fuzz/FuzzMainWindow.h"

#include "Libraries/Error.h"
#include "Libraries/PasswordGeneratorDialog.h"
#include "app/operations/CopyAsDialog.h"
#include "app/operations/FileDialog.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/search/FindCommonTextDialog.h"
#include "app/search/LocateFileDialog.h"
#include "app/main/MainDialog.h"
#include "app/naming/ManualRunDialog.h"
#include "app/naming/MultiRenameDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/naming/RenameDialog.h"
#include "app/search/SearchFileDialog.h"
#include "app/naming/SelectionDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/streams/StegDialog.h"
#include "app/gizmos/TextToCodeDialog.h"
#include "app/navigation/TreeNavigatorDialog.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <system_error>

// Once MainForm is set, this returns that window, so every input reuses one window. Otherwise it
// builds the window and its dialogs once.
TMainForm &FuzzMainWindow()
{
    if (MainForm) return *MainForm;
    ProgramOptions.FirstRun = false;
    SetDefaultExtensionLists();
    auto *main = new TMainForm;
    // The dialogs of the start-up, children of the main window.
    OverwriteForm = new TOverwriteForm(main);
    CopyAsForm = new TCopyAsForm(main);
    FileForm = new TFileForm(main);
    SearchFileForm = new TSearchFileForm(main);
    NewFileForm = new TNewFileForm(main);
    FileStreamsForm = new TFileStreamsForm(main);
    FindCommonTextForm = new TFindCommonTextForm(main);
    StegForm = new TStegForm(main);
    PasswordGeneratorForm = new TPasswordGeneratorForm(main);
    TextToCodeForm = new TTextToCodeForm(main);
    RenameForm = new TRenameForm(main);
    SelectionForm = new TSelectionForm(main);
    LocateFileForm = new TLocateFileForm(main);
    ManualRunForm = new TManualRunForm(main);
    MultiRenameItemForm = new TMultiRenameItemForm(main);
    TreeNavigatorForm = new TTreeNavigatorForm(main);
    SkinForm = new TSkinForm(main);
    main->resize(800, 600);
    // The window is never shown and no start-up runs, so these are set directly before its options
    // files are bound.
    main->BusyCount = 0;
    main->Initialised = true;
    // The options files live in the scratch folder, so no input can touch the user's own options.
    // If the folder cannot be made, WriteFuzzFile aborts at the first input.
    main->OptionsFilesDirectory = FuzzDirectory() + "options/";
    std::error_code ignored;
    std::filesystem::create_directories(main->OptionsFilesDirectory, ignored);
    // Binds both files to the window's readers; neither exists yet, so both read as empty.
    main->LoadOptionsFiles();
    // Clears any failure left by building the window and loading the empty files, so the first
    // input starts clean, as BeginFuzzInput does for the later ones.
    FunStatContext.Reset(fsPerfect);
    return *main;
}
