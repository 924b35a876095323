// The copy-as dialog on real files: names it refuses, copies, moves and hard links under a new
// name, and what an existing destination and the overwrite question do to them.
#include "app/operations/CopyAsDialog.h"

#include "Libraries/File.h"
#include "app/operations/OverwriteDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string XattrOf(const std::string &path, const char *name)
{
    char value[256] = {};
    const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(got));
}

// lstat does not follow links, so a link gets its own inode. A path that cannot be stat'ed gets
// inode 0, which never equals a real file's inode.
struct stat StatOf(const std::string &path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0) info.st_ino = 0;
    return info;
}

// Sorting makes the listing independent of the directory's read order. A missing directory throws.
std::vector<std::string> NamesIn(const std::string &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What one opening of the dialog showed and gave.
struct TRun
{
    // Result is what Dialog() returned.
    bool Result = false;
    bool StayedOpen = false;     // still open after the copy button was clicked
    bool OverwriteAsked = false; // the overwrite dialog came up
    // The texts are read while the dialog is up, before any name is typed.
    QString Caption, ButtonCaption, ProposedName, Paths;
};

} // namespace

// The globals point at the fixture's forms for the length of a test. Every test starts with "dst"
// empty and "a.txt" holding "alpha".
class CopyAsDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        OverwriteForm = &Overwrite;
        CopyAsForm = &Form;
        fs::create_directories(Root / "dst");
        Root.WriteFile("a.txt", "alpha");
        Source = Root / "a.txt";
    }
    void TearDown() override
    {
        // The globals are cleared before the form members are destroyed.
        CopyAsForm = nullptr;
        OverwriteForm = nullptr;
        TStatusTest::TearDown();
    }

    struct TOptions
    {
        // These flags and Proposed are handed to Dialog() as they are.
        bool Move = false, HardLink = false, LastNumbered = false;
        std::string Proposed;
        // Clicked in the overwrite dialog when it comes up.
        QPushButton *TOverwriteForm::*Answer = &TOverwriteForm::SkipThisButton;
    };
    // Opens the dialog on source into directory, types name (when given) and clicks the copy
    // button; a dialog left open afterwards is cancelled.
    TRun CopyAs(const std::string &source,
                const std::string &directory,
                const std::optional<std::string> &name,
                TOptions options)
    {
        // run is captured by reference in both timers. This holds because Dialog() blocks until
        // the dialog closes, within this call.
        TRun run;
        QTimer overwriteResponder;
        overwriteResponder.setSingleShot(true);
        // Clicks the chosen answer only if the overwrite form is the modal window on top.
        QObject::connect(&overwriteResponder, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != &Overwrite) return;
            run.OverwriteAsked = true;
            QTest::mouseClick(Overwrite.*options.Answer, Qt::LeftButton);
        });
        QTimer responder;
        responder.setSingleShot(true);
        // The zero-delay responder fires inside the dialog's modal loop. It checks that the
        // copy-as form is on top, records the texts, then cancels or types the name.
        QObject::connect(&responder, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != &Form) {
                ADD_FAILURE() << "the copy-as dialog is not the modal window on top";
                Form.reject();
                return;
            }
            run.Caption = Form.windowTitle();
            run.ButtonCaption = Form.CopyButton->text();
            run.ProposedName = Form.NameComboBox->currentText();
            run.Paths = Form.PathsLabel->text();
            if (!name) {
                QTest::mouseClick(Form.CancelButton, Qt::LeftButton);
                return;
            }
            Form.NameComboBox->setEditText(QString::fromStdString(*name));
            // The overwrite responder is armed just before the click. The click's handling runs
            // synchronously, so an overwrite question opened by it runs its own modal loop, in
            // which this timer fires.
            overwriteResponder.start(0);
            QTest::mouseClick(Form.CopyButton, Qt::LeftButton);
            // Stopping it after the click keeps a timer that never fired from answering a later
            // dialog.
            overwriteResponder.stop();
            // The form still showing after the click means the copy button was refused. It is then
            // cancelled so that Dialog() returns.
            run.StayedOpen = Form.isVisible();
            if (run.StayedOpen) QTest::mouseClick(Form.CancelButton, Qt::LeftButton);
        });
        // Started just before Dialog(), so its first event loop turn is the dialog's.
        responder.start(0);
        run.Result = Form.Dialog(source,
                                 directory,
                                 options.LastNumbered,
                                 options.Move,
                                 options.HardLink,
                                 options.Proposed);
        return run;
    }
    TRun CopyAs(const std::string &name, TOptions options)
    {
        // The usual case: copy a.txt into "dst" under the given name.
        return CopyAs(Source, Root / "dst", name, options);
    }
    TRun CopyAs(const std::string &name) { return CopyAs(name, TOptions()); }
    bool MemoHas(const std::string &text) const
    {
        // Looks for the text anywhere in any memo written so far.
        for (const std::string &memo : Window.Memos)
            if (memo.find(text) != std::string::npos) return true;
        return false;
    }
    std::string LastMemo() const
    {
        // The last memo, or an empty text if there is none, used as a failure message.
        return Window.Memos.empty() ? std::string() : Window.Memos.back();
    }

    TTempDir Root;
    TOverwriteForm Overwrite;
    TCopyAsForm Form;
    std::string Source;
};

TEST_F(CopyAsDialogTest, CaptionsAndTheProposedNameFollowTheMode)
{
    struct TCase
    {
        bool Move, HardLink, LastNumbered;
        const char *Caption, *Button, *Proposed;
    };
    // The last-numbered modes propose the given name "a_0007.txt", and the other modes propose the
    // source's own name. Hard-link mode has its own caption but the plain "Copy as" button.
    const TCase cases[] = {
        {false, false, false, "Copy as", "Copy as", "a.txt"},
        {true, false, false, "Move as", "Move as", "a.txt"},
        {false, false, true, "Copy as last numbered", "Copy as last", "a_0007.txt"},
        {true, false, true, "Move as last numbered", "Move as last", "a_0007.txt"},
        {false, true, false, "Copy as hard-link", "Copy as", "a.txt"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Caption);
        TOptions options;
        options.Move = c.Move;
        options.HardLink = c.HardLink;
        options.LastNumbered = c.LastNumbered;
        options.Proposed = "a_0007.txt";
        // No name is given, so each opening is cancelled after its texts are read.
        const TRun run = CopyAs(Source, Root / "dst", std::nullopt, options);
        EXPECT_FALSE(run.Result) << "cancelled";
        EXPECT_EQ(run.Caption, QString::fromLatin1(c.Caption));
        EXPECT_EQ(run.ButtonCaption, QString::fromLatin1(c.Button));
        EXPECT_EQ(run.ProposedName, QString::fromLatin1(c.Proposed));
        // The destination is shown with a trailing delimiter.
        EXPECT_EQ(
            run.Paths,
            QString::fromStdString("* Source: " + Source + "\n* Destination: " + Root / "dst/"));
    }
    // Nothing was written, and the source is still there.
    EXPECT_TRUE(NamesIn(Root / "dst").empty());
    EXPECT_TRUE(fs::exists(Source));
}

TEST_F(CopyAsDialogTest, OnlyNamesThatCannotBeFileNamesAreRefused)
{
    struct TCase
    {
        std::string Name;
        bool Accepted;
    };
    // Refused: a name with a delimiter, an empty name and "..". Characters such as '?', ':', '<',
    // '|', '*', '"' and '\\' are accepted, because the name can still be a file name here.
    const TCase cases[] = {
        {"sub/b.txt", false},
        {"", false},
        {"..", false},
        {"what?.txt", true},
        {"10:30 notes.txt", true},
        {"<a|b*\"c\\>.txt", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The box list is cleared so the count below is for this case alone.
        Boxes.Shown.clear();
        const TRun run = CopyAs(c.Name);
        EXPECT_EQ(run.Result, c.Accepted);
        EXPECT_EQ(run.StayedOpen, !c.Accepted);
        if (c.Accepted) {
            EXPECT_TRUE(Boxes.Shown.empty());
            EXPECT_EQ(Root.ReadFile("dst/" + c.Name), "alpha");
        } else {
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            // A refused name shows one box with this text and leaves the dialog open.
            EXPECT_EQ(Boxes.Shown[0].Text, "Invalid name.\n\nChange the name !");
        }
    }
    // Only the three accepted names were created.
    EXPECT_EQ(NamesIn(Root / "dst"),
              (std::vector<std::string>{"10:30 notes.txt", "<a|b*\"c\\>.txt", "what?.txt"}));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(CopyAsDialogTest, ACopyUnderANewNameTakesContentAndUserAttributes)
{
    // Sets a user attribute the copy must carry over.
    ASSERT_EQ(setxattr(Source.c_str(), "user.Description", "first", 5, 0), 0);
    const TRun run = CopyAs("b.txt");
    EXPECT_TRUE(run.Result);
    EXPECT_FALSE(run.OverwriteAsked);
    EXPECT_EQ(Root.ReadFile("dst/b.txt"), "alpha");
    EXPECT_EQ(XattrOf(Root / "dst/b.txt", "user.Description"), "first");
    // A different inode shows a real copy, not a second link.
    EXPECT_NE(StatOf(Root / "dst/b.txt").st_ino, StatOf(Source).st_ino);
    EXPECT_EQ(Root.ReadFile("a.txt"), "alpha");
    // The accepted name heads the combo box's history at index 0.
    EXPECT_EQ(Form.NameComboBox->findText(QStringLiteral("b.txt")), 0)
        << "the name went to the history";
}

TEST_F(CopyAsDialogTest, TargetsThatAreTheSourceOrADirectoryAreRefused)
{
    Root.WriteFile("dst/other.txt", "other");
    // same-file.txt becomes a second name for other.txt's inode. The second case shows that such a
    // pair counts as the same file.
    ASSERT_EQ(::link((Root / "dst/other.txt").c_str(), (Root / "dst/same-file.txt").c_str()), 0);
    fs::create_directories(Root / "dst/taken");
    struct TCase
    {
        std::string Source, Directory, Name, Description;
    };
    const TCase cases[] = {
        {Source, Root.Path(), "a.txt", "Source and destination are the same."},
        {Root / "dst/other.txt",
         Root / "dst",
         "same-file.txt",
         "Source and destination are the same."},
        {Source, Root / "dst", "taken", "A directory with that name already exists."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Window.Memos.clear();
        // Each case is tried as a copy and as a hard link. Neither asks the overwrite question,
        // and each attempt adds one report, so a case gives two.
        for (bool hardLink : {false, true}) {
            TOptions options;
            options.HardLink = hardLink;
            const TRun run = CopyAs(c.Source, c.Directory, c.Name, options);
            EXPECT_FALSE(run.Result);
            EXPECT_TRUE(run.StayedOpen);
            EXPECT_FALSE(run.OverwriteAsked);
        }
        EXPECT_EQ(ShownErrors(),
                  (std::vector<std::string>{"Failed to copy as.", "Failed to copy as."}));
        EXPECT_TRUE(MemoHas(c.Description)) << LastMemo();
    }
    EXPECT_EQ(Root.ReadFile("a.txt"), "alpha");
    EXPECT_EQ(Root.ReadFile("dst/same-file.txt"), "other");
    EXPECT_EQ(NamesIn(Root / "dst"),
              (std::vector<std::string>{"other.txt", "same-file.txt", "taken"}));
    // The directory that took the name is still empty.
    EXPECT_TRUE(fs::is_empty(Root / "dst/taken"));
}

TEST_F(CopyAsDialogTest, TheSameNameInOtherLetterCaseIsANewFile)
{
    // On this file system "A.txt" and "a.txt" are two names, so a new file is made next to the
    // source without the overwrite question.
    const TRun run = CopyAs(Source, Root.Path(), "A.txt", TOptions());
    EXPECT_TRUE(run.Result);
    EXPECT_FALSE(run.OverwriteAsked);
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(Root.ReadFile("A.txt"), "alpha");
    EXPECT_EQ(Root.ReadFile("a.txt"), "alpha");
    EXPECT_NE(StatOf(Root / "A.txt").st_ino, StatOf(Source).st_ino);
}

TEST_F(CopyAsDialogTest, AnExistingDestinationIsReplacedOnlyWhenTheOverwriteDialogAgrees)
{
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        // "b.txt" is rewritten at the start of each round. In the move round, a.txt still exists
        // because the copy round kept it.
        Root.WriteFile("dst/b.txt", "bravo");
        TOptions options;
        options.Move = move;
        options.Answer = &TOverwriteForm::SkipThisButton;
        // Skip leaves both files as they were, returns false and keeps the dialog open.
        const TRun skipped = CopyAs("b.txt", options);
        EXPECT_TRUE(skipped.OverwriteAsked);
        EXPECT_FALSE(skipped.Result);
        EXPECT_TRUE(skipped.StayedOpen);
        EXPECT_EQ(Root.ReadFile("dst/b.txt"), "bravo");
        EXPECT_EQ(Root.ReadFile("a.txt"), "alpha");

        options.Answer = &TOverwriteForm::OverThisButton;
        const TRun replaced = CopyAs("b.txt", options);
        EXPECT_TRUE(replaced.OverwriteAsked);
        EXPECT_TRUE(replaced.Result);
        EXPECT_EQ(Root.ReadFile("dst/b.txt"), "alpha");
        // A move removes the source after the replacement, and a copy keeps it.
        EXPECT_EQ(fs::exists(Source), !move);
    }
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(CopyAsDialogTest, MoveModeMovesTheFileUnderTheNewName)
{
    // The inode before the move, compared with the moved file's inode below.
    const ino_t inode = StatOf(Source).st_ino;
    TOptions options;
    options.Move = true;
    const TRun run = CopyAs("moved.txt", options);
    EXPECT_TRUE(run.Result);
    EXPECT_FALSE(fs::exists(Source));
    EXPECT_EQ(Root.ReadFile("dst/moved.txt"), "alpha");
    EXPECT_EQ(StatOf(Root / "dst/moved.txt").st_ino, inode)
        << "a move within one mount is a rename";
}

TEST_F(CopyAsDialogTest, HardLinkModeGivesTheFileASecondName)
{
    TOptions options;
    options.HardLink = true;
    const TRun run = CopyAs("link.txt", options);
    EXPECT_TRUE(run.Result);
    EXPECT_FALSE(run.OverwriteAsked);
    // Same inode and a link count of 2: one file with two names.
    EXPECT_EQ(StatOf(Root / "dst/link.txt").st_ino, StatOf(Source).st_ino);
    EXPECT_EQ(StatOf(Source).st_nlink, 2u);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(CopyAsDialogTest, AHardLinkOntoAnExistingFileWaitsForTheOverwriteDialog)
{
    Root.WriteFile("dst/b.txt", "bravo");
    TOptions options;
    options.HardLink = true;
    // Skip refuses the replacement, so no link is made and the count stays 1.
    const TRun skipped = CopyAs("b.txt", options);
    EXPECT_TRUE(skipped.OverwriteAsked);
    EXPECT_FALSE(skipped.Result);
    EXPECT_EQ(Root.ReadFile("dst/b.txt"), "bravo");
    EXPECT_EQ(StatOf(Source).st_nlink, 1u);

    options.Answer = &TOverwriteForm::OverThisButton;
    // With Over, the destination becomes another name for the source's inode, and "dst" holds only
    // "b.txt" afterwards.
    const TRun replaced = CopyAs("b.txt", options);
    EXPECT_TRUE(replaced.OverwriteAsked);
    EXPECT_TRUE(replaced.Result);
    EXPECT_EQ(StatOf(Root / "dst/b.txt").st_ino, StatOf(Source).st_ino);
    EXPECT_EQ(NamesIn(Root / "dst"), std::vector<std::string>{"b.txt"})
        << "no temporary name is left";
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(CopyAsDialogTest, AFailedHardLinkLeavesTheOldDestination)
{
    // A second mount, so that the link has to cross file systems.
    TSmallDisk disk(Root / "disk");
    if (!disk.Mounted)
        GTEST_SKIP()
            << "this machine cannot mount a tmpfs, so there is no second mount to link across";
    Root.WriteFile("disk/a.txt", "alpha on another mount");
    Root.WriteFile("dst/b.txt", "bravo");
    TOptions options;
    options.HardLink = true;
    options.Answer = &TOverwriteForm::OverThisButton;
    // The link across mounts fails with EXDEV after the overwrite question was answered with Over.
    const TRun run = CopyAs(Root / "disk/a.txt", Root / "dst", "b.txt", options);
    EXPECT_TRUE(run.OverwriteAsked);
    EXPECT_FALSE(run.Result);
    EXPECT_TRUE(run.StayedOpen);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to copy as."});
    // The memo carries the description and the system error code.
    EXPECT_TRUE(MemoHas("* Description: \"Failed to copy as hard-link.\"")) << LastMemo();
    EXPECT_TRUE(MemoHas("* System error code: " + std::to_string(EXDEV))) << LastMemo();
    // The old destination keeps its content, and no other name was left in "dst".
    EXPECT_EQ(Root.ReadFile("dst/b.txt"), "bravo");
    EXPECT_EQ(NamesIn(Root / "dst"), std::vector<std::string>{"b.txt"});
}

TEST_F(CopyAsDialogTest, ADirectoryOntoItselfIsRefusedAndKeepsItsEmptyDirectories)
{
    // "Move as" (or "Copy as") keeping the proposed name, directly or through a link to the
    // same folder: the caller would merge the directory with itself.
    fs::create_directories(Root / "d/empty");
    // lnk points at Root, so Root/lnk/d names the same directory as Root/d.
    fs::create_directory_symlink(Root.Path(), Root / "lnk");
    for (const std::string &directory : {Root.Path(), Root / "lnk"})
        for (bool move : {true, false}) {
            SCOPED_TRACE(directory + (move ? " move" : " copy"));
            Window.Memos.clear();
            TOptions options;
            options.Move = move;
            // The source directory is moved or copied into the directory it already lives in,
            // under its own name.
            const TRun run = CopyAs(Root / "d", directory, "d", options);
            EXPECT_FALSE(run.Result);
            EXPECT_TRUE(run.StayedOpen);
            EXPECT_TRUE(MemoHas("Source and destination are the same.")) << LastMemo();
            // The refusal leaves the directory's empty sub-directory in place.
            EXPECT_TRUE(fs::is_directory(Root / "d/empty"));
        }
    // Another name is the caller's to copy or move.
    TOptions options;
    options.Move = true;
    // The dialog accepts the new name and returns true, but it leaves "d" in place, as the next
    // line checks.
    EXPECT_TRUE(CopyAs(Root / "d", Root.Path(), "e", options).Result);
    EXPECT_TRUE(fs::is_directory(Root / "d/empty"));
}

namespace {


// The full text of the question asked before streams are left behind. The first box must match it
// exactly.
const char *const LeaveStreamsQuestion =
    "There are file streams in the source files, but the destination partition\n"
    "doesn't support file streams. Therefore streams will not be in the\n"
    "destination files.\n\nClick \"Okay\" to CONTINUE.";

} // namespace

TEST_F(CopyAsDialogTest, StreamsThatCannotFollowAreAskedAboutFirst)
{
    // A ram mount as a destination that the question treats as lacking streams. The test is
    // skipped where it cannot be mounted.
    TRamDisk ram(Root / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "this machine cannot mount a ramfs";
    ASSERT_EQ(setxattr(Source.c_str(), "user.Description", "kept", 4, 0), 0);
    struct TCase
    {
        bool Move;
        int Answer;
        bool Done;
    };
    // "No" touches nothing; after "Okay" the file goes without its streams.
    const TCase cases[] = {{true, MessageBoxAnswer::No, false},
                           {false, MessageBoxAnswer::No, false},
                           {false, MessageBoxAnswer::Yes, true},
                           {true, MessageBoxAnswer::Yes, true}};
    // Boxes.Answer scripts the reply to the question. No changes nothing. Yes copies the content
    // without the attribute, and a move also removes the source.
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Move ? "move" : "copy") + (c.Done ? " yes" : " no"));
        Boxes.Shown.clear();
        Boxes.Answer = c.Answer;
        TOptions options;
        options.Move = c.Move;
        const TRun run = CopyAs(Source, ram.Path, "b.txt", options);
        // At least one box; only the first must be the question.
        ASSERT_GE(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Text, LeaveStreamsQuestion);
        const bool arrived = fs::exists(ram.Path + "/b.txt");
        EXPECT_EQ(run.Result, arrived);
        EXPECT_EQ(arrived, c.Done);
        if (arrived) {
            EXPECT_EQ(Root.ReadFile("ram/b.txt"), "alpha");
        }
        if (!arrived || !c.Move) {
            EXPECT_EQ(Root.ReadFile("a.txt"), "alpha");
            EXPECT_EQ(XattrOf(Source, "user.Description"), "kept");
        }
        if (arrived && c.Move) {
            EXPECT_FALSE(fs::exists(Source));
        }
        // Removing the arrival means the next case meets no existing destination and no overwrite
        // question.
        fs::remove(ram.Path + "/b.txt");
    }
    // A move within one mount is a rename that keeps the streams: nothing to ask.
    Root.WriteFile("c.txt", "charlie");
    // A move within one mount renames the file, so it keeps its attribute and no question is
    // asked.
    ASSERT_EQ(setxattr((Root / "c.txt").c_str(), "user.Description", "mine", 4, 0), 0);
    Boxes.Shown.clear();
    TOptions options;
    options.Move = true;
    EXPECT_TRUE(CopyAs(Root / "c.txt", Root / "dst", "c.txt", options).Result);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(XattrOf(Root / "dst/c.txt", "user.Description"), "mine");
}

TEST_F(CopyAsDialogTest, OnACaseBlindFileSystemAnotherSpellingOfTheNameIsTheSourceItself)
{
    TCaseBlindDisk stick(Root / "stick");
    if (!stick.Mounted) GTEST_SKIP() << "this machine cannot mount an exFAT image through FUSE";
    Root.WriteFile("stick/Thesis.txt", "four years of work");
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move as" : "copy as");
        Window.Memos.clear();
        TOptions options;
        options.Move = move;
        options.Answer = &TOverwriteForm::OverThisButton;
        // On a case-blind file system, "thesis.txt" names the source file itself. It is refused as
        // the same file even with Over chosen, and the overwrite question never comes up.
        const TRun run = CopyAs(Root / "stick/Thesis.txt", stick.Path, "thesis.txt", options);
        EXPECT_FALSE(run.Result);
        EXPECT_FALSE(run.OverwriteAsked);
        EXPECT_TRUE(MemoHas("Source and destination are the same.")) << LastMemo();
        // The original spelling and content survive both tries.
        EXPECT_EQ(NamesIn(stick.Path), std::vector<std::string>{"Thesis.txt"});
        EXPECT_EQ(Root.ReadFile("stick/Thesis.txt"), "four years of work");
    }
    // A change of letter case alone is a rename, which the file system takes through a
    // temporary name.
    MyRenameFile(Root / "stick/Thesis.txt", Root / "stick/thesis.txt", false);
    // A rename that changes only the letter case succeeds with a perfect status. The listing then
    // shows only the new spelling.
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(NamesIn(stick.Path), std::vector<std::string>{"thesis.txt"});
    EXPECT_EQ(Root.ReadFile("stick/thesis.txt"), "four years of work");
}
