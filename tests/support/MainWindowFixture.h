// A main window off-screen with the file operation dialogs (the file operation dialog, the
// overwrite question, "Copy as"), on a portable program folder of its own; the program's options
// come back at the end. Tests of the File-drag menu and of archive columns build on it.
#pragma once

#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/operations/CopyAsDialog.h"
#include "app/operations/FileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QTest>

#include <limits>
#include <memory>
#include <string>

class TMainWindowFixture : public TStatusTest
{
protected:
    // The options and the dialogs; the window itself comes with ShowMainWindow.
    void SetUp() override
    {
        TStatusTest::SetUp();
        SavedOptions = ProgramOptions;
        ProgramOptions.FirstRun = false;
        SetDefaultExtensionLists();
        UsePortableProgramFolder(Home.Path());
        Overwrite = std::make_unique<TOverwriteForm>();
        FileDialog = std::make_unique<TFileForm>();
        CopyAs = std::make_unique<TCopyAsForm>();
        OverwriteForm = Overwrite.get();
        FileForm = FileDialog.get();
        CopyAsForm = CopyAs.get();
    }
    void ShowMainWindow()
    {
        Main = std::make_unique<TMainForm>();
        Main->resize(900, 600);
        Main->BusyCount = 0;
        Main->Initialised = true;
        Main->show();
        Main->Reset(false);
    }
    void TearDown() override
    {
        Main.reset();
        FileForm = nullptr;
        OverwriteForm = nullptr;
        CopyAsForm = nullptr;
        SetProgramDirectoryOverride("");
        ProgramOptions = SavedOptions;
        TStatusTest::TearDown();
    }
    TColumn &Col(int i) { return *Main->Columns[i]; }
    // Shows the title's folder in the column, once its listing has come.
    void Load(int column, const std::string &title)
    {
        Col(column).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        Settle(column);
    }
    void Settle(int column)
    {
        for (int i = 0; i < 500 && Col(column).ListingPending(); ++i) QTest::qWait(10);
    }
    int IndexOf(int column, const std::string &name) { return Col(column).IndexOfName(name); }
    // The File-drag menu's enabling pass for a drag of item sourceIndex of column s onto column d.
    void PrepareDrag(int s, int sourceIndex, int d)
    {
        Main->DragSourcePosition = s;
        Main->DragSourceItem = sourceIndex;
        Main->ActiveColumnIndex = d;
        Main->EnableFileDragMenuItems(Qt::NoModifier);
    }

    TTempDir Dir;
    TTempDir Home;
    TProgramOptions SavedOptions;
    std::unique_ptr<TOverwriteForm> Overwrite;
    std::unique_ptr<TFileForm> FileDialog;
    std::unique_ptr<TCopyAsForm> CopyAs;
    std::unique_ptr<TMainForm> Main;
};
