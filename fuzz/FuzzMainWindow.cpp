// The main window of the fuzz targets that read the options files.
#include "fuzz/FuzzMainWindow.h"

#include "Libraries/Error.h"
#include "Libraries/PasswordGeneratorDialog.h"
#include "app/CopyAsDialog.h"
#include "app/FileDialog.h"
#include "app/FileStreamsDialog.h"
#include "app/FindCommonTextDialog.h"
#include "app/LocateFileDialog.h"
#include "app/MainDialog.h"
#include "app/ManualRunDialog.h"
#include "app/MultiRenameDialog.h"
#include "app/NewFileDialog.h"
#include "app/OptionsDialog.h"
#include "app/OverwriteDialog.h"
#include "app/RenameDialog.h"
#include "app/SearchFileDialog.h"
#include "app/SelectionDialog.h"
#include "app/SkinDialog.h"
#include "app/StegDialog.h"
#include "app/TextToCodeDialog.h"
#include "app/TreeNavigatorDialog.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <system_error>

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
    main->BusyCount = 0;
    main->Initialised = true;
    main->OptionsFilesDirectory = FuzzDirectory() + "options/";
    std::error_code ignored;
    std::filesystem::create_directories(main->OptionsFilesDirectory, ignored);
    // Binds both files to the window's readers; neither exists yet, so both read as empty.
    main->LoadOptionsFiles();
    FunStatContext.Reset(fsPerfect);
    return *main;
}
