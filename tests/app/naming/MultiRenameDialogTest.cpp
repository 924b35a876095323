// The multi-rename dialog and its rename plan on real directories: the names the patterns
// make, collisions refused before anything is renamed, chains and rings renamed without loss,
// a failure half-way and a cancel that leave every file under one of its two names.
#include "app/naming/MultiRenameDialog.h"

#include "Libraries/File.h"
#include "Libraries/MyMath.h"
#include "Libraries/Sha1.h"
#include "Libraries/StoredTextList.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "tests/app/main/MainWindowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sorted, so comparisons do not depend on the order in which the directory iterator returns
// entries.
std::vector<std::string> NamesIn(const std::string &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Joins each name to the directory with one slash, giving the full titles that the rename
// functions take.
std::vector<std::string> Titles(const std::string &directory, const std::vector<std::string> &names)
{
    std::vector<std::string> titles;
    for (const std::string &name : names)
        titles.push_back(directory + "/" + name);
    return titles;
}

// The checksum of every file of the directory by name.
std::map<std::string, std::string> Checksums(const TTempDir &dir)
{
    // Keyed by name, so a test can compare a content's checksum before and after under shifted
    // names.
    std::map<std::string, std::string> sums;
    for (const std::string &name : NamesIn(dir.Path())) {
        const std::string content = dir.ReadFile(name);
        sums[name] = Sha1HexText(content.data(), content.size());
    }
    return sums;
}

// Builds the name the img prefix and a padded counter produce, so expected names can be computed
// from the counter value.
std::string Numbered(int n, int digits)
{
    return "img" + ZeroPaddedIntText(n, digits) + ".jpg";
}

} // namespace

// Fixture on the main window fixture; it points the global MultiRenameItemForm at its own form for
// the span of each test.
class MultiRenameDialogTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        MultiRenameItemForm = &Form;
    }
    void TearDown() override
    {
        MultiRenameItemForm = nullptr;
        TMainWindowTest::TearDown();
    }
    // Lists the directory in column 0 with every file selected.
    void ShowAllSelected()
    {
        const std::vector<std::string> names = NamesIn(Dir.Path());
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / names.front());
        Col().SelectAllItems(1, true);
    }
    // Opens the dialog on column 0, lets fill set the controls, clicks "&Rename" and answers
    // the question with answer; a dialog left open is cancelled. True when it closed with OK.
    bool RunDialog(const std::function<void()> &fill, int answer = MessageBoxAnswer::Yes)
    {
        // The answer is set before the dialog opens, so the confirmation question, if asked, gets
        // it.
        Boxes.Answer = answer;
        QTimer responder;
        responder.setSingleShot(true);
        QObject::connect(&responder, &QTimer::timeout, [&] {
            // If another window is on top, the lambda clicks nothing and the test fails here
            // instead of driving the wrong window.
            if (QApplication::activeModalWidget() != &Form) {
                ADD_FAILURE() << "the multi-rename dialog is not the modal window on top";
                return;
            }
            fill();
            QTest::mouseClick(Form.RenameButton, Qt::LeftButton);
            // StayedOpen is true when the Rename click was refused, as with colliding names.
            // Cancel then closes the dialog, so Dialog returns false.
            StayedOpen = Form.isVisible();
            if (StayedOpen) QTest::mouseClick(Form.CancelButton, Qt::LeftButton);
        });
        responder.start(0);
        return Form.Dialog(Col(), nullptr, true);
    }

    TTempDir Dir;
    TMultiRenameItemForm Form;
    bool StayedOpen = false;
};

// With Digits 3, a.jpg and b.png become img001.jpg and img002.png, counted from 1 and keeping each
// extension. cut appends the original name without its leading number and underscore, after a
// four-digit counter. Start 0 with Step 10 gives n00, n10, n20. With RenameFiles off and
// ContainerGiven on, the replacement applies to the whole path. A name emptied down to its
// extension, a '/' in the new text and a 250-byte prefix past 255 bytes are refused.
TEST_F(MultiRenameDialogTest, ThePatternsMakeTheseNames)
{
    struct TCase
    {
        const char *Trace;
        TMultiRenamePattern Pattern;
        std::vector<std::string> From, To; // To empty: refused
    };
    TMultiRenamePattern img;
    img.Prefix = "img";
    img.Digits = 3;
    TMultiRenamePattern cut;
    cut.Prefix = "x";
    cut.AppendOriginalName = true;
    cut.CutOriginalPrefix = true;
    TMultiRenamePattern emptied;
    emptied.OriginalText = "report";
    TMultiRenamePattern replace;
    replace.OriginalText = "old";
    replace.NewText = "new";
    TMultiRenamePattern extension;
    extension.Extension = "txt";
    TMultiRenamePattern slash;
    slash.OriginalText = "a";
    slash.NewText = "x/y";
    TMultiRenamePattern longName;
    longName.Prefix = std::string(250, 'p');
    TMultiRenamePattern stepped;
    stepped.Prefix = "n";
    stepped.Digits = 2;
    stepped.Start = 0;
    stepped.Step = 10;
    TMultiRenamePattern items;
    items.RenameFiles = false;
    items.ContainerGiven = true;
    items.OriginalText = "/d1/";
    items.NewText = "/d2/";
    const TCase cases[] = {
        {"prefix and counter keep each extension",
         img,
         {"/d/a.jpg", "/d/b.png"},
         {"/d/img001.jpg", "/d/img002.png"}},
        {"append without the time prefix",
         cut,
         {"/d/20080319143005_photo.jpg"},
         {"/d/x0001photo.jpg"}},
        {"a replacement that empties the name", emptied, {"/d/report.txt"}, {}},
        {"every occurrence replaced", replace, {"/d/old_old.txt"}, {"/d/new_new.txt"}},
        {"only the extension", extension, {"/d/a.md", "/d/b"}, {"/d/a.txt", "/d/b.txt"}},
        {"a replacement with a delimiter", slash, {"/d/a.txt"}, {}},
        {"a name past 255 bytes", longName, {"/d/a.txt"}, {}},
        {"start and step", stepped, {"/d/a", "/d/b", "/d/c"}, {"/d/n00", "/d/n10", "/d/n20"}},
        {"container titles change their path", items, {"/d1/a.txt"}, {"/d2/a.txt"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        // Reset before each case, so an error left by a refused case is not seen by the next.
        FunStatContext.Reset(fsPerfect);
        std::vector<std::string> titles;
        BuildMultiRenameTitles(c.Pattern, c.From, titles);
        // A refused pattern shows only as the error state and its description; the titles are not
        // checked then.
        if (c.To.empty()) {
            EXPECT_TRUE(FunStatContext.IsError());
            EXPECT_EQ(FunStatContext.description, "Invalid filters: some names would be invalid.");
        } else {
            EXPECT_FALSE(FunStatContext.IsError()) << FunStatContext.description;
            EXPECT_EQ(titles, c.To);
        }
    }
}

// A pattern must change something, so all empty, or a new text with no original text to replace,
// is refused. A '/' in the prefix or extension is refused, and a container pattern needs original
// text. ':' '?' '<' '*' '>' are accepted, since Linux names exclude only '/' and the null byte.
TEST_F(MultiRenameDialogTest, APatternThatCanMakeNoNameIsRefused)
{
    struct TCase
    {
        const char *Trace;
        std::string Prefix, Suffix, Extension, Original, New;
        bool Container, Valid;
    };
    const TCase cases[] = {
        {"everything empty", "", "", "", "", "", false, false},
        {"only a new text", "", "", "", "", "x", false, false},
        {"a prefix with a delimiter", "a/b", "", "", "", "", false, false},
        {"an extension with a delimiter", "", "", "x/y", "", "", false, false},
        {"a container without original text", "", "", "", "", "x", true, false},
        {"characters Linux names may hold", "10:30 what?", "<*>", "", "", "", false, true},
        {"only an original text", "", "", "", "abc", "", false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        TMultiRenamePattern pattern;
        pattern.Prefix = c.Prefix;
        pattern.Suffix = c.Suffix;
        pattern.Extension = c.Extension;
        pattern.OriginalText = c.Original;
        pattern.NewText = c.New;
        pattern.ContainerGiven = c.Container;
        EXPECT_EQ(IsValidMultiRenamePattern(pattern), c.Valid);
    }
}

// The directory holds a, b, c and keep. A target clashes when another target takes it too, when a
// file outside the selection holds it, or when a selected item keeps it unchanged. A name vacated
// by another item of the same plan, as in a chain or a ring, is no clash, and names differing only
// in letter case are distinct.
TEST_F(MultiRenameDialogTest, CollisionsAreFoundAgainstTheDirectoryAndTheOtherTargets)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt", "keep.txt"})
        Dir.WriteFile(name, name);
    struct TCase
    {
        const char *Trace;
        std::vector<std::string> From, To, Clashes;
    };
    const TCase cases[] = {
        {"two items, one name", {"a.txt", "b.txt"}, {"x.txt", "x.txt"}, {"x.txt"}},
        {"a name a file keeps", {"a.txt"}, {"keep.txt"}, {"keep.txt"}},
        {"a name an unchanged item keeps", {"a.txt", "b.txt"}, {"a.txt", "a.txt"}, {"a.txt"}},
        {"a chain", {"a.txt", "b.txt"}, {"b.txt", "z.txt"}, {}},
        {"a ring", {"a.txt", "b.txt", "c.txt"}, {"b.txt", "c.txt", "a.txt"}, {}},
        {"letter case is another name", {"a.txt"}, {"A.txt"}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        EXPECT_EQ(MultiRenameCollisions(Titles(Dir.Path(), c.From), Titles(Dir.Path(), c.To)),
                  c.Clashes);
    }
}

// With prefix img and the default four-digit counter, a.jpg would become img0001.jpg, the name of
// the unselected file.
TEST_F(MultiRenameDialogTest, CollidingTargetsRenameNothingAndNameTheClashes)
{
    Dir.WriteFile("a.jpg", "a");
    Dir.WriteFile("b.jpg", "b");
    Dir.WriteFile("img0001.jpg", "kept"); // not selected below
    const std::vector<std::string> names = NamesIn(Dir.Path());
    Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a.jpg");
    Col().SelectItem(Col().IndexOfName("a.jpg"), true);
    Col().SelectItem(Col().IndexOfName("b.jpg"), true);
    const bool closed =
        RunDialog([this] { Form.NewNamePrefixEdit->setText(QStringLiteral("img")); });
    // The dialog refuses to close, renames nothing and names the clashing file in its error memo.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(NamesIn(Dir.Path()), names);
    EXPECT_EQ(Dir.ReadFile("img0001.jpg"), "kept");
    ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to preview multi-rename items."});
    EXPECT_NE(Window.Memos.front().find("Invalid filters: some names would be invalid."),
              std::string::npos);
    EXPECT_NE(Window.Memos.front().find("img0001.jpg"), std::string::npos);
    // No box starting with "Do you want" appeared: the collisions are found before the
    // confirmation question.
    for (const auto &shown : Boxes.Shown)
        EXPECT_EQ(shown.Text.rfind("Do you want", 0), std::string::npos);
}

// Start 2 shifts img001..img100 to img002..img101, so every target but img101 is still held by
// another selected file when the plan begins. The checksums show each content moved to its own
// number plus one and none was overwritten.
TEST_F(MultiRenameDialogTest, AChainOfAHundredShiftedNumbersKeepsEveryContent)
{
    for (int i = 1; i <= 100; ++i)
        Dir.WriteFile(Numbered(i, 3), "content of " + std::to_string(i));
    const std::map<std::string, std::string> before = Checksums(Dir);
    ShowAllSelected();
    const bool closed = RunDialog([this] {
        Form.NewNamePrefixEdit->setText(QStringLiteral("img"));
        Form.CounterDigitsComboBox->setEditText(QStringLiteral("3"));
        Form.CounterStartValueComboBox->setEditText(QStringLiteral("2"));
    });
    EXPECT_TRUE(closed);
    ASSERT_FALSE(Boxes.Shown.empty());
    // The question counts the selected files.
    EXPECT_EQ(Boxes.Shown.front().Text, "Do you want to rename 100 files?");
    EXPECT_TRUE(ShownErrors().empty());
    const std::map<std::string, std::string> after = Checksums(Dir);
    ASSERT_EQ(after.size(), 100u);
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(after.count(Numbered(i + 1, 3)));
        EXPECT_EQ(after.at(Numbered(i + 1, 3)), before.at(Numbered(i, 3)));
    }
    EXPECT_EQ(Form.lastOutcome.RenamedCount, 100);
}

// a, b and c form a ring that needs a temporary name to break it, while d to e is a plain move.
// Afterwards only the four target names exist, so the temporary name is gone, and RenamedCount
// counts items, not the extra step.
TEST_F(MultiRenameDialogTest, ARingGoesThroughATemporaryNameAndLeavesNoneBehind)
{
    for (const char *name : {"a", "b", "c", "d"})
        Dir.WriteFile(name, name);
    TMultiRenameOutcome outcome;
    RenameAllTitles(Titles(Dir.Path(), {"a", "b", "c", "d"}),
                    Titles(Dir.Path(), {"b", "c", "a", "e"}),
                    {},
                    outcome);
    EXPECT_FALSE(FunStatContext.IsError()) << FunStatContext.description;
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"a", "b", "c", "e"}));
    EXPECT_EQ(Dir.ReadFile("b"), "a");
    EXPECT_EQ(Dir.ReadFile("c"), "b");
    EXPECT_EQ(Dir.ReadFile("a"), "c");
    EXPECT_EQ(Dir.ReadFile("e"), "d");
    EXPECT_EQ(outcome.RenamedCount, 4);
}

// One file of three is deleted before the rename, so that item's rename fails. The remaining two
// files must each end under one of their two names, holding their own content.
TEST_F(MultiRenameDialogTest, AFailureHalfWayStopsReportsAndLosesNothing)
{
    struct TCase
    {
        const char *Trace;
        std::vector<std::string> From, To;
        std::string Vanished;              // removed by another program before the rename
        std::vector<std::string> Expected; // the names afterwards
        int Renamed;
    };
    const TCase cases[] = {
        // Renamed in order: a, then b fails, c is never tried.
        {"a walk", {"a", "b", "c"}, {"x", "y", "z"}, "b", {"c", "x"}, 1},
        // a aside, c to a, then b to c fails: the ring is turned back.
        {"a ring", {"a", "b", "c"}, {"b", "c", "a"}, "b", {"a", "c"}, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        for (const std::string &name : NamesIn(Dir.Path()))
            fs::remove(Dir / name);
        for (const std::string &name : c.From)
            Dir.WriteFile(name, name);
        // b is removed after the files are written, so the plan works on titles, one of which no
        // longer exists.
        fs::remove(Dir / c.Vanished);
        FunStatContext.Reset(fsPerfect);
        TMultiRenameOutcome outcome;
        RenameAllTitles(Titles(Dir.Path(), c.From), Titles(Dir.Path(), c.To), {}, outcome);
        EXPECT_TRUE(FunStatContext.IsError());
        EXPECT_EQ(FunStatContext.description, "Failed to rename.");
        // The message counts the items renamed out of all items, and RenamedCount agrees with it.
        EXPECT_EQ(FunStatContext.parameter2,
                  "Renamed " + std::to_string(c.Renamed) +
                      " of 3 items; the others keep their names.");
        EXPECT_EQ(NamesIn(Dir.Path()), c.Expected);
        EXPECT_EQ(outcome.RenamedCount, c.Renamed);
        // The only surviving contents are "a" and "c", so no file was duplicated, emptied or lost
        // by the walk or the turned-back ring.
        for (const std::string &name : c.Expected) {
            const std::string content = Dir.ReadFile(name);
            EXPECT_TRUE(content == "a" || content == "c") << name;
        }
    }
    // Clears the error left by the last case, so it does not outlive the test.
    FunStatContext.Reset(fsPerfect);
}

// The repeating zero-interval timer polls until the progress dialog is visible and past 1000
// items. It then checks that the maximum is the item count and cancels mid-run.
TEST_F(MultiRenameDialogTest, TenThousandFilesShowProgressAndACancelLosesNothing)
{
    const int count = 10000;
    for (int i = 1; i <= count; ++i)
        Dir.WriteFile(Numbered(i, 5), std::to_string(i));
    ShowAllSelected();
    bool progressSeen = false;
    QTimer canceller;
    canceller.setInterval(0);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto *progress = Form.findChild<QProgressDialog *>();
        if (!progress || !progress->isVisible() || progress->value() < 1000) return;
        progressSeen = true;
        EXPECT_EQ(progress->maximum(), count);
        progress->cancel();
        canceller.stop();
    });
    canceller.start();
    RunDialog([this] {
        Form.NewNamePrefixEdit->setText(QStringLiteral("img"));
        Form.CounterDigitsComboBox->setEditText(QStringLiteral("5"));
        Form.CounterStartValueComboBox->setEditText(QStringLiteral("2"));
    });
    canceller.stop();
    EXPECT_TRUE(progressSeen);
    // The cancel is recorded in the outcome, with at least 1000 and fewer than 10000 items
    // renamed.
    const TMultiRenameOutcome &outcome = Form.lastOutcome;
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_GE(outcome.RenamedCount, 1000);
    EXPECT_LT(outcome.RenamedCount, count);
    // The chain is renamed from its end: the last items have their new names, the rest their
    // old ones, and no file is missing or doubled.
    const std::vector<std::string> names = NamesIn(Dir.Path());
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    // With 3000 renamed, for example, kept is 7000: img00001 to img07000 keep their names, and
    // file 7001 now lives at img07002, still holding "7001".
    const int kept = count - outcome.RenamedCount;
    for (int i = 1; i <= count; ++i) {
        const std::string name = i <= kept ? Numbered(i, 5) : Numbered(i + 1, 5);
        ASSERT_EQ(Dir.ReadFile(name), std::to_string(i)) << name;
    }
    ASSERT_FALSE(Boxes.Shown.empty());
    // The final box reports the partial count rather than an error.
    EXPECT_EQ(Boxes.Shown.back().Text,
              "Renamed " + std::to_string(outcome.RenamedCount) +
                  " of 10000 items; the "
                  "others keep their names.");
    EXPECT_TRUE(ShownErrors().empty());
}

// The item menu rewrites container 4's titles by replacing "/one/" with "/two/" and leaves the
// files alone. The file menu renames the files on disk, and the titles follow.
TEST_F(MultiRenameDialogTest, ContainerItemsChangeTheirTitlesAndFilesWhenAsked)
{
    fs::create_directory(Dir / "one");
    Dir.WriteFile("one/x.txt", "x");
    Dir.WriteFile("one/y.txt", "y");
    Main->Containers[4].Clear();
    Main->Containers[4].AddItem(Dir / "one/x.txt", 0);
    Main->Containers[4].AddItem(Dir / "one/y.txt", 0);
    Main->ActiveColumnIndex = 0;
    Col().ShowContainer(4);
    Col().SelectAllItems(1, true);
    std::string caption;
    QTimer responder;
    responder.setSingleShot(true);
    QObject::connect(&responder, &QTimer::timeout, [&] {
        caption = Form.windowTitle().toStdString();
        Form.OriginalTextEdit->setText(QStringLiteral("/one/"));
        Form.NewTextEdit->setText(QStringLiteral("/two/"));
        QTest::mouseClick(Form.RenameButton, Qt::LeftButton);
        if (Form.isVisible()) Form.reject();
    });
    Boxes.Answer = MessageBoxAnswer::Yes;
    responder.start(0);
    EXPECT_TRUE(Main->ClickMenuItem("MultiRenameItemMenu"));
    // The caption tells which of the two modes opened the dialog.
    EXPECT_EQ(caption, "Multi-rename container items");
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "Do you want to rename 2 container items?");
    EXPECT_EQ(Main->Containers[4].Titles(),
              (std::vector<std::string>{Dir / "two/x.txt", Dir / "two/y.txt"}));
    EXPECT_EQ(NamesIn(Dir / "one"), (std::vector<std::string>{"x.txt", "y.txt"}))
        << "no file was touched";

    // Renaming the files of a container column: the titles follow the files.
    Main->Containers[4].Clear();
    Main->Containers[4].AddItem(Dir / "one/x.txt", 0);
    Main->Containers[4].AddItem(Dir / "one/y.txt", 0);
    // Changed behind the column's back: the column is out of step until it is read again.
    Col().SelectAllItems(1, true);
    EXPECT_TRUE(Main->ClickMenuItem("MultiRenameFileMenu"));
    ASSERT_EQ(Window.Memos.size(), 1u);
    EXPECT_NE(
        Window.Memos.front().find(
            "PANIC: Column and container items are not synchronized. You must reload the column."),
        std::string::npos);
    Window.Memos.clear();
    Col().ReloadContainer(-1);
    Col().SelectAllItems(1, true);
    // Removes the first lambda, so the timer drives only the new one.
    QObject::disconnect(&responder, nullptr, nullptr, nullptr);
    QObject::connect(&responder, &QTimer::timeout, [&] {
        caption = Form.windowTitle().toStdString();
        // Emptied so this run replaces no path text and names the files by prefix and counter
        // alone.
        Form.OriginalTextEdit->clear();
        Form.NewTextEdit->clear();
        Form.NewNamePrefixEdit->setText(QStringLiteral("n"));
        QTest::mouseClick(Form.RenameButton, Qt::LeftButton);
        if (Form.isVisible()) Form.reject();
    });
    responder.start(0);
    EXPECT_TRUE(Main->ClickMenuItem("MultiRenameFileMenu"));
    EXPECT_EQ(caption, "Multi-rename files");
    EXPECT_EQ(NamesIn(Dir / "one"), (std::vector<std::string>{"n0001.txt", "n0002.txt"}));
    EXPECT_EQ(Main->Containers[4].Titles(),
              (std::vector<std::string>{Dir / "one/n0001.txt", Dir / "one/n0002.txt"}));
    // y.txt's content is now under n0002.txt, the second item in order.
    EXPECT_EQ(Dir.ReadFile("one/n0002.txt"), "y");
    EXPECT_TRUE(ShownErrors().empty());
}

// An empty list gives the default of four digits. The written list holds the digits and the window
// size under MultiRename.
TEST_F(MultiRenameDialogTest, TheCounterDigitsAndTheWindowSizeAreKeptWithTheOptions)
{
    TStoredTextList empty;
    Form.ReadSettings(empty);
    EXPECT_EQ(Form.CounterDigitsComboBox->currentText(), QStringLiteral("4"));
    Form.resize(900, 600);
    Form.CounterDigitsComboBox->setEditText(QStringLiteral("6"));
    TStoredTextList list;
    Form.WriteSettings(list);
    std::int32_t digits = 0, width = 0, height = 0;
    list.ReadInteger("MultiRename", "CounterDigits", digits, 0, 100);
    list.ReadInteger("MultiRename", "XSize", width, 0, 10000);
    list.ReadInteger("MultiRename", "YSize", height, 0, 10000);
    EXPECT_EQ(digits, 6);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    // A fresh form reading the written list shows the round trip does not rest on state held by
    // the first form.
    TMultiRenameItemForm other;
    other.ReadSettings(list);
    EXPECT_EQ(other.CounterDigitsComboBox->currentText(), QStringLiteral("6"));
    // A value out of range keeps the default.
    TStoredTextList wrong;
    wrong.WriteInteger("MultiRename", "CounterDigits", 12);
    other.ReadSettings(wrong);
    EXPECT_EQ(other.CounterDigitsComboBox->currentText(), QStringLiteral("4"));
}

// The byte 0xE9 makes the name invalid UTF-8. With the original name appended, it must reach the
// disk byte for byte.
TEST_F(MultiRenameDialogTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const std::string odd = "caf\xe9.jpg"; // Latin-1
    Dir.WriteFile(odd, "bytes");
    ShowAllSelected();
    EXPECT_TRUE(RunDialog([this] {
        Form.NewNamePrefixEdit->setText(QStringLiteral("n"));
        Form.NewNameAppendOriginalNameCheckBox->setChecked(true);
    }));
    EXPECT_EQ(NamesIn(Dir.Path()), std::vector<std::string>{"n0001caf\xe9.jpg"});
    EXPECT_EQ(Dir.ReadFile("n0001caf\xe9.jpg"), "bytes");
    EXPECT_TRUE(ShownErrors().empty());
}

// The locked directory is made read-only, so neither rename can be done there. The check runs as
// nobody because file permissions do not stop root.
TEST_F(MultiRenameDialogTest, AReadOnlyDirectoryRenamesNothingWithOneFailure)
{
    fs::create_directory(Dir / "locked");
    for (const char *name : {"a", "b"})
        Dir.WriteFile(std::string("locked/") + name, name);
    ::chmod((Dir / "locked").c_str(), 0555);
    ::chmod(Dir.Path().c_str(), 0755);
    const std::string locked = Dir / "locked";
    // Each failed check returns its own code, so the parent can name it. 100 means the code still
    // ran as root; that or -1 skips the test.
    const int result = RunAsNobody([&] {
        if (::geteuid() == 0) return 100;
        TMultiRenameOutcome outcome;
        RenameAllTitles(Titles(locked, {"a", "b"}), Titles(locked, {"x", "y"}), {}, outcome);
        // EACCES, and a count of zero in both the message and the outcome, show the first failure
        // stopped the plan before anything moved.
        if (!FunStatContext.IsError() || FunStatContext.systemErrorCode != EACCES) return 1;
        if (FunStatContext.parameter2 != "Renamed 0 of 2 items; the others keep their names.")
            return 2;
        return outcome.RenamedCount == 0 ? 0 : 3;
    });
    ::chmod(locked.c_str(), 0755);
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
    // Checked in the parent after restoring permissions: both files keep their names.
    EXPECT_EQ(NamesIn(locked), (std::vector<std::string>{"a", "b"}));
}
