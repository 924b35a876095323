// A main window for the tests of its dialogs: offscreen, laid out, with the options and the skin
// of the test restored afterwards.
#pragma once

#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "tests/support/TestSupport.h"

#include <memory>

class TMainWindowTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SavedOptions = ProgramOptions;
        SavedSkin = SkinOptions;
        ProgramOptions.FirstRun = false;
        SetDefaultExtensionLists();
        Main = std::make_unique<TMainForm>();
        Main->resize(800, 600);
        Main->BusyCount = 0;
        Main->Initialised = true;
        Main->Reset(false);
    }
    void TearDown() override
    {
        Main.reset();
        ProgramOptions = SavedOptions;
        SkinOptions = SavedSkin;
        TStatusTest::TearDown();
    }
    TColumn &Col() { return *Main->Columns[0]; }

    TProgramOptions SavedOptions;
    TSkinOptions SavedSkin;
    std::unique_ptr<TMainForm> Main;
};
