// Columns on a file system that does not answer: the listing goes to an I/O worker, the window
// keeps answering, and the column fills in (or says why not) when the answer comes.
#include "app/columns/Column.h"

#include "Libraries/File.h"
#include "app/boards/Boards.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/HangingMount.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Processes events until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

} // namespace

class ColumnLoadingTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        SetDefaultExtensionLists();
        fs::create_directories(Dir / "backing/slow");
        Dir.WriteFile("backing/slow/a.txt", "a");
        Dir.WriteFile("backing/slow/b.txt", "b");
        fs::create_directories(Dir / "backing/other");
        fs::create_directories(Dir / "mnt");
        fs::create_directories(Dir / "local");
        Dir.WriteFile("local/here.txt", "here");
        Mount = std::make_unique<THangingMount>(Dir / "backing", Dir / "mnt");
        if (!Mount->Mounted()) GTEST_SKIP() << "no hanging mount: " << Mount->Unavailable();
        Form = std::make_unique<TMainForm>();
        Form->resize(800, 600);
        Form->BusyCount = 0;
        Form->Initialised = true;
        Form->Reset(false);
    }
    void TearDown() override
    {
        // The hung calls end before the window goes.
        if (Mount) Mount->Abort();
        WaitUntil([&] { return !Form || !Column().ListingPending(); }, 3000);
        Form.reset();
        Mount.reset();
        ProgramOptions = Saved;
        TStatusTest::TearDown();
    }
    TColumn &Column(int index = 0) { return *Form->Columns[static_cast<std::size_t>(index)]; }
    std::vector<std::string> Names(int index = 0)
    {
        std::vector<std::string> names;
        if (Column(index).FileList->Empty) return names;
        for (int i = 0; i < Column(index).FileList->Count(); ++i)
            names.push_back(ExtractName(Column(index).Item(i)->Title));
        return names;
    }
    // Loads the title and returns how long the call took in milliseconds.
    qint64 Load(const std::string &title, int index = 0)
    {
        QElapsedTimer timer;
        timer.start();
        Column(index).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        return timer.elapsed();
    }
    std::string Slow() { return Dir / "mnt/slow/"; }
    TTempDir Dir;
    TProgramOptions Saved;
    std::unique_ptr<THangingMount> Mount;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ColumnLoadingTest, AFolderThatDoesNotAnswerWaitsWhileTheWindowAnswers)
{
    Mount->Hang("/slow");
    EXPECT_LT(Load(Slow()), 1000);
    EXPECT_TRUE(Column().ListingPending());
    EXPECT_EQ(Column().ActiveTitle, Slow());
    EXPECT_NE(Column().HeaderCaption().find("slow"), std::string::npos);
    EXPECT_TRUE(Column().FileList->Empty);
    // After a while the list says that it waits.
    EXPECT_TRUE(WaitUntil([&] { return Column().ListNote == "Waiting for the file system\u2026"; }, 1000));

    // Another column lists a folder that answers, and a key switches the board.
    EXPECT_LT(Load(Dir / "local/", 1), 1000);
    EXPECT_EQ(Names(1), std::vector<std::string>{"here.txt"});
    QElapsedTimer timer;
    timer.start();
    Form->ShowBoardByShortcut('2');
    EXPECT_EQ(Form->Boards.ActiveBoard, 1);
    Form->ShowBoardByShortcut('1');
    EXPECT_EQ(Form->Boards.ActiveBoard, 0);
    EXPECT_LT(timer.elapsed(), 1000);

    // The answer fills the column in.
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return !Column().ListingPending() && !Column().FileList->Empty; }, 5000));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(Column().ListNote.empty());
}

TEST_F(ColumnLoadingTest, AFolderThatAnswersAfterTenSecondsFillsInThen)
{
    Mount->Delay("/slow", 10000);
    EXPECT_LT(Load(Slow()), 1000);
    EXPECT_TRUE(Column().ListingPending());
    EXPECT_LT(Load(Dir / "local/", 1), 1000);
    ASSERT_TRUE(WaitUntil([&] { return !Column().FileList->Empty; }, 40000));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(ExtractDirectory(Column().ActiveTitle), Slow());
}

TEST_F(ColumnLoadingTest, AFolderThatFailsWithAnInputOutputErrorSaysSo)
{
    // At once: the column climbs to the folder above and the failure is reported.
    Mount->FailWithEio("/slow");
    Load(Slow());
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description, "Failed to first find file.");
    EXPECT_EQ(FunStatContext.systemErrorCode, EIO);
    EXPECT_EQ(ExtractDirectory(Column().ActiveTitle), Dir / "mnt/");

    // Late: the column stays on the folder and says why in its list.
    Mount->DelayThenFailWithEio("/slow", 600);
    Load(Slow());
    ASSERT_TRUE(WaitUntil([&] { return !Column().ListingPending(); }, 5000));
    QApplication::processEvents();
    EXPECT_TRUE(Column().FileList->Empty);
    EXPECT_EQ(Column().ListNote, "Failed to first find file. " + SystemErrorText(EIO));
    // Any navigation leaves it.
    Load(Dir / "local/");
    EXPECT_EQ(Names(), std::vector<std::string>{"here.txt"});
    EXPECT_TRUE(Column().ListNote.empty());
}

TEST_F(ColumnLoadingTest, AFolderRemovedWhileItsListingWaitsIsReportedInTheColumn)
{
    Mount->Hang("/slow");
    Load(Slow());
    ASSERT_TRUE(Column().ListingPending());
    fs::remove_all(Dir / "backing/slow");
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return !Column().ListingPending(); }, 5000));
    QApplication::processEvents();
    EXPECT_TRUE(Column().FileList->Empty);
    EXPECT_EQ(Column().ListNote, "Failed to first find file. " + SystemErrorText(ENOENT));
}

TEST_F(ColumnLoadingTest, AwayAndBackBeforeTheFirstListingComesShowsTheFolderOnce)
{
    Mount->Hang("/slow");
    Load(Slow());
    Load(Dir / "local/");
    EXPECT_EQ(Names(), std::vector<std::string>{"here.txt"});
    Load(Slow());
    EXPECT_TRUE(Column().ListingPending());
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return !Column().FileList->Empty; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));

    // Away for good: the late answer of the folder left behind changes nothing.
    Mount->Hang("/slow");
    Load(Dir / "mnt/other/");
    Load(Slow());
    Load(Dir / "local/");
    Mount->Answer();
    QTest::qWait(500);
    QApplication::processEvents();
    EXPECT_EQ(Names(), std::vector<std::string>{"here.txt"});
    EXPECT_EQ(ExtractDirectory(Column().ActiveTitle), Dir / "local/");
}
