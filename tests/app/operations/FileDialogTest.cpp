// The file operation dialog on real trees: the operations, filters and prefixes, the overwrite
// choices, the questions before the performing pass, cancelling, and what a failure leaves.
#include "app/operations/FileDialog.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lists every entry below root as a path relative to it, with a trailing slash on directories, and
// sorts the list so two trees compare equal whatever order the file system returns. A missing root
// gives an empty list instead of throwing, so a destination that was never created compares as
// empty. By default the iterator does not descend through directory links.
std::vector<std::string> TreeOf(const std::string &root)
{
    std::vector<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string XattrOf(const std::string &path, const char *name)
{
    char value[256] = {};
    const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(got));
}

// Sets both the access time (first entry) and the modification time (second entry) to the same
// whole second. The result of utimensat is not checked.
void SetModified(const std::string &path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Returns 0 when stat fails, so a vanished path never matches a real inode. The tests compare
// inodes to tell a single rename, which keeps the inode, from a copy followed by a delete.
std::uint64_t InodeOf(const std::string &path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Clicks a button of the modal dialog on top as soon as the event loop runs.
void ClickLater(const QString &caption)
{
    // A zero timeout fires only once an event loop runs, which here is the loop of the modal
    // dialog the caller is about to open. The match includes the accelerator ampersand, as in
    // "&Okay". When no modal widget or no enabled button matches, nothing is clicked and the
    // dialog stays open.
    QTimer::singleShot(0, [caption] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        for (QPushButton *button : modal->findChildren<QPushButton *>())
            if (button->text() == caption && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
    });
}

} // namespace

class FileDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        // The global OverwriteForm and FileForm pointers are aimed at the forms this fixture owns.
        // That way the code under test and the answering lambdas below reach the same instances.
        Overwrite = std::make_unique<TOverwriteForm>();
        Form = std::make_unique<TFileForm>();
        OverwriteForm = Overwrite.get();
        FileForm = Form.get();
        fs::create_directories(Root / "src/sub/deep");
        fs::create_directories(Root / "dst");
        Root.WriteFile("src/a.txt", "alpha");
        Root.WriteFile("src/b.jpg", "bravo-picture");
        Root.WriteFile("src/sub/c.txt", "charlie");
        Root.WriteFile("src/sub/deep/d.jpg", "delta");
        // a.txt gets one user attribute holding the 5 bytes "first", so copies and moves can be
        // checked for carrying streams.
        setxattr((Root / "src/a.txt").c_str(), "user.Description", "first", 5, 0);
        // The hook forwards each fraction to the form's progress. It returns false once stop is
        // set, which is how a Cancel click taken during the progress ends a copy between chunks.
        FileUnitLoader.OnCopyProgress = [this](double fraction) {
            Form->Progress(fraction);
            return !Form->stop;
        };
    }
    // Teardown runs in reverse order of setup. The hook captures this and goes first; the globals
    // are cleared before the forms they point at are destroyed.
    void TearDown() override
    {
        FileUnitLoader.OnCopyProgress = nullptr;
        FileForm = nullptr;
        OverwriteForm = nullptr;
        Form.reset();
        Overwrite.reset();
        TStatusTest::TearDown();
    }
    // Sets up the operation on the titles (a selection when there are several, the focused
    // item otherwise).
    bool Prepare(const std::string &operation, const std::vector<std::string> &titles, const std::string &destination)
    {
        // Each title becomes an item carrying its directory flag and -1, the same third value the
        // tests pass everywhere.
        std::vector<TFileOperationItem> items;
        for (const std::string &title : titles) items.push_back({title, fs::is_directory(title), -1});
        // With no titles the source directory is Root/src/; otherwise it is the directory of the
        // first title.
        const std::string sourceDirectory = titles.empty() ? Root / "src/" : ExtractDirectory(titles.front());
        // The first argument is true exactly when a destination is given. The last one marks a
        // selection when there is more than one title, as the comment above says.
        return Form->Prepare(!destination.empty(), operation, false, false, "", destination, sourceDirectory, items,
                             titles.size() > 1);
    }
    // Runs the operation without showing the dialog, as a click on an Okay button would.
    void Run(const std::string &operation,
             const std::vector<std::string> &titles,
             const std::string &destination,
             TOkayKind kind = okOkay)
    {
        // An ASSERT inside a void helper returns only from Run, not from the calling test. The
        // test then goes on and fails its own checks.
        ASSERT_TRUE(Prepare(operation, titles, destination));
        // The filters are typed in after Prepare, so they are not the emptied values the opening
        // leaves.
        Form->IncludeFilterComboBox->setEditText(QString::fromStdString(Include));
        Form->ExcludeFilterComboBox->setEditText(QString::fromStdString(Exclude));
        Form->OnOkay(kind);
    }
    // The filters the next runs type in (opening the dialog empties them).
    void Filters(const std::string &include, const std::string &exclude)
    {
        // The values stay in the fixture and apply to every later Run until Filters is called
        // again.
        Include = include;
        Exclude = exclude;
    }
    // Both are empty until Filters is called, so a plain Run filters nothing.
    std::string Include, Exclude;
    std::string Clipboard() const { return QApplication::clipboard()->text().toStdString(); }

    TTempDir Root;
    std::unique_ptr<TOverwriteForm> Overwrite;
    std::unique_ptr<TFileForm> Form;
};

// 3725 seconds is 1 hour, 2 minutes and 5 seconds, shown as 01:02:05. A negative last argument
// leaves the per-file part out. 0.459 shows as "File 45%", so the fraction is truncated, not
// rounded.
TEST(FileDialogTextTest, InformationLineAndNamedFilters)
{
    EXPECT_EQ(FileOperationInfoText(1, 2, 3, 0, 3725, -1),
              "Errors 1 | Directories 2 | Files 3 | Size 0 B | Time 01:02:05");
    EXPECT_EQ(FileOperationInfoText(0, 0, 1, 0, 0, 0.459), "Errors 0 | Directories 0 | Files 1 | Size 0 B | Time "
                                                           "00:00:00 | File 45%");
    // The named lists must be loaded first. Names are matched without regard to case ("text
    // FILES"), a pattern list that names no list passes through unchanged, and two names may
    // resolve to the same list.
    SetDefaultExtensionLists();
    EXPECT_EQ(ResolveNamedFilter("All files"), "*");
    EXPECT_EQ(ResolveNamedFilter("*.c;*.h"), "*.c;*.h");
    EXPECT_NE(ResolveNamedFilter("text FILES").find("*.txt"), std::string::npos);
    EXPECT_EQ(ResolveNamedFilter("Video files"), ResolveNamedFilter("Movie files"));
    EXPECT_NE(ResolveNamedFilter("No backup files").find("*.tmp"), std::string::npos);
}

TEST_F(FileDialogTest, CopiesATreeWithContentStreamsModesAndTimes)
{
    // c.txt gets a mode and an old time that a plain copy would not reproduce, so the checks below
    // prove both were carried over.
    chmod((Root / "src/sub/c.txt").c_str(), 0640);
    SetModified(Root / "src/sub/c.txt", 1200000000);
    Run("Copy", {Root / "src"}, Root / "dst/");
    EXPECT_EQ(TreeOf(Root / "dst/src"), TreeOf(Root / "src"));
    EXPECT_EQ(Root.ReadFile("dst/src/sub/deep/d.jpg"), "delta");
    EXPECT_EQ(XattrOf(Root / "dst/src/a.txt", "user.Description"), "first");
    struct stat copied{};
    stat((Root / "dst/src/sub/c.txt").c_str(), &copied);
    EXPECT_EQ(copied.st_mode & 0777, 0640u);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1200000000);
    // Expected counts: 3 directories (src, sub, deep) and 4 files. 30 bytes are processed: 5 + 13
    // + 7 + 5.
    EXPECT_EQ(Form->errors, 0);
    EXPECT_EQ(Form->files, 4);
    EXPECT_EQ(Form->directories, 3);
    EXPECT_EQ(Form->processedSize, 5u + 13 + 7 + 5);
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_TRUE(Boxes.Shown.empty()); // no summary without errors
}

// src moved into src/sub/ would be moved into itself. The run refuses, the tree stays as it was,
// and one error produces a summary box.
TEST_F(FileDialogTest, MovingADirectoryIntoItsOwnSubdirectoryMovesNothing)
{
    const auto before = TreeOf(Root / "src");
    Run("Move", {Root / "src"}, Root / "src/sub/");
    EXPECT_EQ(TreeOf(Root / "src"), before);
    ASSERT_FALSE(ShownErrors().empty());
    EXPECT_EQ(ShownErrors().front(), "Failed to Move directory content.");
    EXPECT_NE(Window.Memo.find("Can not Move recursively."), std::string::npos);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "There were 1 errors.");
}

TEST_F(FileDialogTest, MoveWithoutFiltersIsOneRenameAndWithAFilterMovesOnlyMatches)
{
    // Without filters the moved directory keeps its inode at the destination, which shows it was
    // renamed rather than copied file by file.
    const std::uint64_t inode = InodeOf(Root / "src/sub");
    Run("Move", {Root / "src/sub"}, Root / "dst/");
    EXPECT_FALSE(fs::exists(Root / "src/sub"));
    EXPECT_EQ(InodeOf(Root / "dst/sub"), inode);

    // A filtered move takes the matching files and removes only the directories it emptied.
    fs::create_directories(Root / "src/pics/keep");
    Root.WriteFile("src/pics/p.jpg", "p");
    Root.WriteFile("src/pics/keep/k.txt", "k");
    fs::create_directories(Root / "dst2");
    // By now sub has gone to dst, so src holds a.txt, b.jpg and pics. Only b.jpg and pics/p.jpg
    // match "*.jpg". The destination still gets pics/keep/ although no match lies there. pics
    // stays in src because keep still holds k.txt.
    Filters("*.jpg", "");
    Run("Move", {Root / "src"}, Root / "dst2/");
    EXPECT_EQ(TreeOf(Root / "dst2/src"),
              (std::vector<std::string>{"b.jpg", "pics/", "pics/keep/", "pics/p.jpg"}));
    EXPECT_EQ(TreeOf(Root / "src"), (std::vector<std::string>{"a.txt", "pics/", "pics/keep/", "pics/keep/k.txt"}));
    EXPECT_EQ(Form->errors, 0);
}

// With "*.txt" excluded, b.jpg and d.jpg are deleted and deep is removed once empty. okNoErrors
// suppresses the per-error dialogs, but the closing summary is still shown.
TEST_F(FileDialogTest, DeleteWithAnExcludeFilterKeepsTheExcludedAndCountsWhatStays)
{
    Filters("", "*.txt");
    Run("Delete", {Root / "src"}, "", okNoErrors);
    // sub/deep held only d.jpg and went; src and src/sub still hold the text files.
    EXPECT_EQ(TreeOf(Root / "src"), (std::vector<std::string>{"a.txt", "sub/", "sub/c.txt"}));
    EXPECT_TRUE(ShownErrors().empty()) << "O&kay (no errors) keeps the error dialogs away";
    EXPECT_EQ(Form->errors, 2); // src and src/sub could not be removed
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "There were 2 errors.");
}

// Every source holds "source" (6 bytes) with time 2000. "older" (time 1000) is replaced and
// "newer" (time 3000) is kept. "empty" is replaced although newer, because it holds 0 bytes. At
// the same time 2000, the 1-byte "smaller" is replaced and the 18-byte "larger" is kept.
TEST_F(FileDialogTest, OverwriteAllOlderReplacesOnlyOlderEmptyOrSmallerSameTime)
{
    struct TCase
    {
        const char *Name;
        std::string Destination;
        std::time_t DestinationTime;
        bool Replaced;
    };
    const std::vector<TCase> cases = {
        {"older.txt", "old", 1000, true},
        {"newer.txt", "new", 3000, false},
        {"empty.txt", "", 3000, true},
        {"smaller.txt", "s", 2000, true},
        {"larger.txt", "larger-than-source", 2000, false},
    };
    fs::create_directories(Root / "many");
    std::vector<std::string> titles;
    for (const TCase &c : cases) {
        Root.WriteFile(std::string("many/") + c.Name, "source");
        SetModified(Root / (std::string("many/") + c.Name), 2000);
        Root.WriteFile(std::string("dst/") + c.Name, c.Destination);
        SetModified(Root / (std::string("dst/") + c.Name), c.DestinationTime);
        titles.push_back(Root / (std::string("many/") + c.Name));
    }
    ASSERT_TRUE(Prepare("Copy", titles, Root / "dst/"));
    // With the remembered answer already set, no overwrite question is shown and the rule alone
    // decides each file.
    Overwrite->overwriteChoice = ocOverwriteAllOlder;
    Form->OnOkay(okOkay);
    for (const TCase &c : cases)
        EXPECT_EQ(Root.ReadFile(std::string("dst/") + c.Name), c.Replaced ? "source" : c.Destination) << c.Name;
    EXPECT_EQ(Form->errors, 0);
}

// dst/a.txt (time 1000) is older than the source, so a.txt is listed. dst/b.jpg (time 5000) is
// newer than src/b.jpg (time 1000), so b.jpg is not. The two files under sub have no counterpart
// and carry the NOT_AT_DESTINATION= mark. That makes 3 newer files, of which 2 names are common to
// both sides.
TEST_F(FileDialogTest, CompareListsNewerAndMissingFilesOnTheClipboard)
{
    Root.WriteFile("dst/a.txt", "old");
    SetModified(Root / "dst/a.txt", 1000);
    Root.WriteFile("dst/b.jpg", "bravo-picture");
    SetModified(Root / "src/b.jpg", 1000);
    SetModified(Root / "dst/b.jpg", 5000);
    Run("Compare", {Root / "src/a.txt", Root / "src/b.jpg", Root / "src/sub"}, Root / "dst/");
    // The directory's entries come in the file system's order.
    QStringList lines = QString::fromStdString(Clipboard()).split(QLatin1Char('\n'));
    // Each line ends with a newline, so splitting leaves a trailing empty string. After sorting it
    // comes first, which is why the joined text starts with "|".
    lines.sort();
    EXPECT_EQ(lines.join(QLatin1Char('|')).toStdString(),
              "|" + (Root / "src/a.txt") + "|NOT_AT_DESTINATION=" + (Root / "src/sub/c.txt") +
                  "|NOT_AT_DESTINATION=" + (Root / "src/sub/deep/d.jpg"));
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text.rfind("There are 3 newer files in source (2 are common).\nErrors 0 |", 0), 0u)
        << Boxes.Shown.back().Text;
    // Compare only reports: the destination keeps its file and gains no sub directory.
    EXPECT_TRUE(fs::exists(Root / "dst/a.txt"));
    EXPECT_FALSE(fs::exists(Root / "dst/sub"));
}

TEST_F(FileDialogTest, PrefixesAreAddedOrReplaced)
{
    Root.WriteFile("src/old_photo.jpg", "photo");
    struct TCase
    {
        TOkayKind Kind;
        const char *Prefix;
        const char *Expected;
    };
    // Replacing the prefix swaps the leading "old_" of old_photo.jpg for "2008_". An empty
    // replacement simply strips it, giving photo.jpg. Adding puts the prefix in front of the whole
    // name.
    for (const TCase &c : {TCase{okReplacePrefix, "2008_", "2008_photo.jpg"}, TCase{okReplacePrefix, "", "photo.jpg"},
                           TCase{okAddPrefix, "new_", "new_old_photo.jpg"}}) {
        ASSERT_TRUE(Prepare("Copy", {Root / "src/old_photo.jpg"}, Root / "dst/"));
        Form->PrefixComboBox->setEditText(QString::fromLatin1(c.Prefix));
        Form->OnOkay(c.Kind);
        EXPECT_TRUE(fs::exists(Root / (std::string("dst/") + c.Expected))) << c.Expected;
    }
    // An empty prefix cannot be added; a prefix with a delimiter is refused.
    ASSERT_TRUE(Prepare("Copy", {Root / "src/a.txt"}, Root / "dst/"));
    Form->PrefixComboBox->setEditText(QString());
    Form->OnOkay(okAddPrefix);
    Form->PrefixComboBox->setEditText(QStringLiteral("x/"));
    Form->OnOkay(okReplacePrefix);
    // The loop above showed no box, so exactly these two refusals appear, in order, and neither
    // copies a.txt.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Empty file name prefix.");
    EXPECT_EQ(Boxes.Shown[1].Text, "Invalid file name prefix.");
    EXPECT_FALSE(fs::exists(Root / "dst/a.txt"));
}

TEST_F(FileDialogTest, RecycleSendsAWholeDirectoryToTheTrashInOneStep)
{
    const char *saved = std::getenv("XDG_DATA_HOME");
    const std::string savedDataHome = saved ? saved : "";
    // XDG_DATA_HOME is pointed into the temporary tree so the trash lands at Root/data/Trash. It
    // is restored right after the run and before any check; a saved empty value is treated as
    // unset.
    setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
    const std::uint64_t inode = InodeOf(Root / "src/sub");
    Run("Recycle", {Root / "src/sub", Root / "src/a.txt"}, "");
    if (savedDataHome.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
    EXPECT_FALSE(fs::exists(Root / "src/sub"));
    EXPECT_FALSE(fs::exists(Root / "src/a.txt"));
    EXPECT_EQ(InodeOf(Root / "data/Trash/files/sub"), inode);
    EXPECT_TRUE(fs::exists(Root / "data/Trash/info/a.txt.trashinfo"));
    EXPECT_EQ(Form->errors, 0);
}

TEST_F(FileDialogTest, ClipTitleOfPutsThePathsOnTheClipboard)
{
    Run("Clip title of", {Root / "src/a.txt", Root / "src/b.jpg"}, "");
    // Each path is followed by a newline, the last one included.
    EXPECT_EQ(Clipboard(), (Root / "src/a.txt") + "\n" + (Root / "src/b.jpg") + "\n");
}

TEST_F(FileDialogTest, CancellingDuringCountingTouchesNothing)
{
    const auto before = TreeOf(Root / "src");
    ASSERT_TRUE(Prepare("Delete", {Root / "src"}, ""));
    // The click arrives while the counting pass takes waiting input.
    QTimer::singleShot(0, Form->OkayButton, [this] { QTest::mouseClick(Form->OkayButton, Qt::LeftButton); });
    QTimer::singleShot(0, Form->CancelButton, [this] { QTest::mouseClick(Form->CancelButton, Qt::LeftButton); });
    Form->exec();
    // stop stays set after the cancel, and the tree is untouched.
    EXPECT_TRUE(Form->stop);
    EXPECT_EQ(TreeOf(Root / "src"), before);
}

TEST_F(FileDialogTest, ThroughTheRealDialogsOverwriteButtonsDecide)
{
    Root.WriteFile("dst/a.txt", "keep");
    Root.WriteFile("dst/b.jpg", "replace me");
    // Both destinations get an old time, so each copy meets an existing, older file and raises an
    // overwrite question.
    SetModified(Root / "dst/a.txt", 1000);
    SetModified(Root / "dst/b.jpg", 1000);
    ASSERT_TRUE(Prepare("Copy", {Root / "src/a.txt", Root / "src/b.jpg"}, Root / "dst/"));
    // "&Okay" starts the run; the first conflict is skipped, the second overwritten.
    int questions = 0;
    // The answering timer is parented to the form and is destroyed with it.
    QTimer *answerer = new QTimer(Form.get());
    // The lambda holds questions by reference. The timer is stopped before the test ends, so it
    // never reaches a variable that no longer exists.
    QObject::connect(answerer, &QTimer::timeout, [&questions] {
        QWidget *modal = QApplication::activeModalWidget();
        // Ticks are ignored while the top modal window is not the overwrite form, such as the file
        // dialog itself between the two questions.
        if (!modal || modal != OverwriteForm) return;
        ++questions;
        QTest::mouseClick(questions == 1 ? OverwriteForm->SkipThisButton : OverwriteForm->OverThisButton,
                          Qt::LeftButton);
    });
    answerer->start(5);
    QTimer::singleShot(0, Form->OkayButton, [this] { QTest::mouseClick(Form->OkayButton, Qt::LeftButton); });
    EXPECT_EQ(Form->exec(), QDialog::Accepted);
    answerer->stop();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(Root.ReadFile("dst/a.txt"), "keep");
    EXPECT_EQ(Root.ReadFile("dst/b.jpg"), "bravo-picture");
    // With one file skipped and one overwritten, the run reports 1 in commonFiles.
    EXPECT_EQ(Form->commonFiles, 1);
}

TEST_F(FileDialogTest, AbortEndsTheRun)
{
    Root.WriteFile("dst/a.txt", "keep");
    ASSERT_TRUE(Prepare("Copy", {Root / "src/a.txt", Root / "src/b.jpg"}, Root / "dst/"));
    QTimer *answerer = new QTimer(Form.get());
    // Abort is clicked on the first question, for a.txt. b.jpg has no conflict, yet it is never
    // copied, which shows Abort ends the whole run and not just the one item.
    QObject::connect(answerer, &QTimer::timeout, [] {
        if (QApplication::activeModalWidget() == OverwriteForm)
            QTest::mouseClick(OverwriteForm->AbortButton, Qt::LeftButton);
    });
    answerer->start(5);
    Form->OnOkay(okOkay);
    answerer->stop();
    EXPECT_EQ(Root.ReadFile("dst/a.txt"), "keep");
    EXPECT_FALSE(fs::exists(Root / "dst/b.jpg"));
}

TEST_F(FileDialogTest, StopAfterCountAsksAndNoEndsTheRun)
{
    // Ticking the box makes the dialog ask after the counting pass. Answering No then stops before
    // anything is copied, and that question is the only box shown.
    Form->StopAfterCountCheckBox->setChecked(true);
    Boxes.Answer = MessageBoxAnswer::No;
    Run("Copy", {Root / "src"}, Root / "dst/");
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Continue with processing?");
    EXPECT_FALSE(fs::exists(Root / "dst/src"));
}

// ---- Failures leave the user's data whole ---------------------------------------------------

TEST_F(FileDialogTest, ACopyOntoAFullDiskLeavesNoPartialFileAndTheOldDestinationWhole)
{
    // A small file is copied on the window's thread, a large one on a thread of its own.
    for (const std::size_t size : {std::size_t{600} << 10, std::size_t{3} << 20}) {
        // Both sizes exceed the 256k disk: 600 << 10 is 614400 bytes and 3 << 20 is 3145728 bytes.
        SCOPED_TRACE(size);
        TSmallDisk disk(Root / "small", "256k");
        // A skip inside the loop ends the whole test, so the second size is not tried either.
        if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
        std::string big(size, 'x');
        Root.WriteFile("src/big.bin", big);
        Root.WriteFile("small/big.bin", "old content");
        ASSERT_TRUE(Prepare("Copy", {Root / "src/big.bin", Root / "src/a.txt"}, Root / "small/"));
        // With overwrite-all remembered, the old big.bin would be replaced without a question.
        // What the test checks is what the failed replacement leaves behind.
        Overwrite->overwriteChoice = ocOverwriteAll;
        Boxes.Answer = MessageBoxAnswer::Yes; // go on although the space looks short
        // Clearing the boxes ensures the space question found below belongs to this size, not the
        // one before.
        Boxes.Shown.clear();
        Form->OnOkay(okNoErrors);
        EXPECT_EQ(Root.ReadFile("small/big.bin"), "old content");
        EXPECT_EQ(Root.ReadFile("small/a.txt"), "alpha"); // the run went on
        // Exactly the two names remain, so no temporary or partial file survives the failed write.
        // The single error is big.bin.
        EXPECT_EQ(TreeOf(Root / "small"), (std::vector<std::string>{"a.txt", "big.bin"}));
        EXPECT_EQ(Root.ReadFile("src/big.bin"), big);
        EXPECT_EQ(Form->errors, 1);
        bool askedForSpace = false;
        for (const auto &shown : Boxes.Shown)
            askedForSpace |= shown.Text.rfind("There is not enough space at destination.", 0) == 0;
        EXPECT_TRUE(askedForSpace);
    }
}

TEST_F(FileDialogTest, AMoveAcrossFileSystemsThatFailsLeavesTheSource)
{
    // The small tmpfs is a separate file system, so the move cannot be a rename. Each file is
    // copied and then removed from the source. The 7-byte c.txt fits and leaves src; the 600 KiB
    // big.bin does not fit and stays. src/sub is kept because it is not empty.
    TSmallDisk disk(Root / "small", "256k");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    Root.WriteFile("src/sub/big.bin", std::string(600 * 1024, 'y'));
    Boxes.Answer = MessageBoxAnswer::Yes;
    Run("Move", {Root / "src/sub"}, Root / "small/", okNoErrors);
    EXPECT_EQ(Root.ReadFile("src/sub/big.bin"), std::string(600 * 1024, 'y'));
    // What fitted moved whole; what did not stayed.
    EXPECT_EQ(Root.ReadFile("small/sub/c.txt"), "charlie");
    EXPECT_FALSE(fs::exists(Root / "src/sub/c.txt"));
    EXPECT_FALSE(fs::exists(Root / "small/sub/big.bin"));
    EXPECT_TRUE(fs::exists(Root / "src/sub")); // not empty: kept
    EXPECT_GE(Form->errors, 1);
}

TEST_F(FileDialogTest, ACancelDuringALongCopyLeavesNothingAtTheDestination)
{
    // 40u << 20 is 41943040 bytes, large enough that the copy reports progress in more than one
    // chunk.
    const std::string big(40u << 20, 'z');
    Root.WriteFile("src/big.bin", big);
    // The cancel arrives between two chunks of the copy, as a click taken by the progress.
    int calls = 0;
    // This replaces the fixture's hook. The first progress call clicks Cancel, which sets stop,
    // and returning !stop then aborts the copy.
    FileUnitLoader.OnCopyProgress = [this, &calls](double fraction) {
        Form->Progress(fraction);
        if (++calls == 1) Form->CancelButton->click();
        return !Form->stop;
    };
    Run("Copy", {Root / "src/big.bin", Root / "src/a.txt"}, Root / "dst/");
    // A single call proves no further chunk was written. An empty dst shows the partial big.bin
    // was removed and a.txt was never started. A cancel shows no error dialogs.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(TreeOf(Root / "dst").empty());
    EXPECT_EQ(Root.ReadFile("src/big.bin").size(), big.size());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileDialogTest, SymbolicLinksAreCopiedAsLinksAndNeverEntered)
{
    // The loop link points back at src. A copy that followed it would recurse without end, so it
    // must be copied as a link with its absolute target unchanged. The relative link keeps its
    // relative text.
    fs::create_directory_symlink(Root / "src", Root / "src/sub/loop");
    fs::create_symlink("a.txt", Root / "src/rel");
    Run("Copy", {Root / "src"}, Root / "dst/");
    EXPECT_EQ(Form->errors, 0);
    EXPECT_TRUE(fs::is_symlink(Root / "dst/src/sub/loop"));
    EXPECT_EQ(fs::read_symlink(Root / "dst/src/sub/loop"), Root / "src");
    EXPECT_EQ(fs::read_symlink(Root / "dst/src/rel"), "a.txt");
    // Deleting a tree removes the link, not what it points to.
    Run("Delete", {Root / "dst/src"}, "");
    EXPECT_FALSE(fs::exists(Root / "dst/src"));
    EXPECT_TRUE(fs::exists(Root / "src/a.txt"));
}

TEST_F(FileDialogTest, APipeInTheTreeIsOneErrorAndNeverHoldsTheRun)
{
    // Reading a FIFO waits for a writer. The run must count it as one error, skip it, and still
    // copy the other files such as c.txt.
    ASSERT_EQ(mkfifo((Root / "src/sub/pipe").c_str(), 0644), 0);
    Run("Copy", {Root / "src"}, Root / "dst/", okNoErrors);
    EXPECT_EQ(Form->errors, 1);
    EXPECT_FALSE(fs::exists(Root / "dst/src/sub/pipe"));
    EXPECT_EQ(Root.ReadFile("dst/src/sub/c.txt"), "charlie");
}

TEST_F(FileDialogTest, AFileReplacedByADirectoryAfterCountingIsOneReportedError)
{
    Form->StopAfterCountCheckBox->setChecked(true);
    Boxes.Answer = MessageBoxAnswer::Yes;
    // The callback runs when the question after counting is shown, so the tree changes between the
    // counting and performing passes. a.txt becomes a directory and b.jpg vanishes. Each is one
    // error with one shown dialog, and sub is still copied.
    Boxes.OnShow = [this](const std::string &text) {
        if (text != "Continue with processing?") return;
        fs::remove(Root / "src/a.txt");
        fs::create_directories(Root / "src/a.txt");
        fs::remove(Root / "src/b.jpg"); // and one vanished
    };
    Run("Copy", {Root / "src/a.txt", Root / "src/b.jpg", Root / "src/sub"}, Root / "dst/", okOkay);
    EXPECT_EQ(Form->errors, 2);
    EXPECT_EQ(ShownErrors().size(), 2u);
    EXPECT_EQ(Root.ReadFile("dst/sub/c.txt"), "charlie"); // the run went on
}

TEST_F(FileDialogTest, UnreadableFilesAndReadOnlyDirectoriesAreCountedErrors)
{
    // A tree the unprivileged user owns but cannot fully read or change.
    fs::create_directories(Root / "mine/locked");
    Root.WriteFile("mine/secret.txt", "secret");
    Root.WriteFile("mine/open.txt", "open");
    Root.WriteFile("mine/locked/kept.txt", "kept");
    fs::create_directories(Root / "out");
    // Root must be traversable by the other user. secret.txt becomes unreadable, locked gets no
    // write bit so nothing inside it can be removed, and out is writable by everyone.
    chmod(Root.Path().c_str(), 0755);
    chmod((Root / "mine/secret.txt").c_str(), 0000);
    chmod((Root / "mine/locked").c_str(), 0555);
    chmod((Root / "out").c_str(), 0777);
    // Each check returns its own code from 10 to 16, so a failure shows which check it was. A
    // negative result means the switch to the other user was not possible.
    const int result = RunAsNobody([this] {
        if (!Prepare("Copy", {Root / "mine"}, Root / "out/")) return 10;
        Form->OnOkay(okNoErrors);
        if (Form->errors != 1) return 11;                           // secret.txt
        if (!fs::exists(Root / "out/mine/open.txt")) return 12;      // the run went on
        if (fs::exists(Root / "out/mine/secret.txt")) return 13;
        if (!Prepare("Delete", {Root / "mine/locked"}, "")) return 14;
        Form->OnOkay(okNoErrors);
        // kept.txt cannot be removed from the read-only locked, and locked cannot be removed while
        // it still holds kept.txt. That makes two errors.
        if (Form->errors != 2) return 15;                            // kept.txt and locked itself
        return fs::exists(Root / "mine/locked/kept.txt") ? 0 : 16;
    });
    if (result < 0) GTEST_SKIP() << "this machine cannot switch to the user nobody";
    EXPECT_EQ(result, 0);
}

// ---- The dialog on a column ----------------------------------------------------------------

TEST_F(FileDialogTest, DialogOnAColumnCopiesTheSelectionAndDeselectsEachItem)
{
    TTempDir home;
    // The program's folder is set to a temporary home and FirstRun is cleared before the main form
    // starts, so the run uses fresh settings.
    UsePortableProgramFolder(home.Path());
    ProgramOptions.FirstRun = false;
    TMainForm main;
    main.resize(1000, 700);
    main.StartMainForm();
    main.BusyCount = 0;
    TColumn &column = *main.Columns[0];
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Root / "src/");
    int selected = 0;
    // Every non-directory item of src is selected, which is a.txt and b.jpg. The count of 2
    // confirms the listing before the dialog opens.
    for (int i = 0; i < column.FileList->Count(); ++i)
        if (column.Item(i)->Kind != ikDirectory) {
            column.SelectItem(i, true);
            ++selected;
        }
    ASSERT_EQ(selected, 2);
    ClickLater(QStringLiteral("&Okay"));
    // The Okay click queued above lands on the modal dialog's loop. Success also clears the
    // selection item by item and titles the window after the operation.
    EXPECT_TRUE(Form->Dialog(true, "Copy", false, false, "", Root / "dst/", Root / "src/", 0, &column));
    EXPECT_TRUE(fs::exists(Root / "dst/a.txt"));
    EXPECT_TRUE(fs::exists(Root / "dst/b.jpg"));
    EXPECT_EQ(column.SelectedCount, 0);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Copy");

    // Opened again, Enter confirms: the focus is back on Okay, not on the Cancel the last run
    // left it on.
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Root / "src/sub/");
    // The title is searched for because the listing's order is not fixed. With no selection, the
    // dialog acts on the item at this index.
    int file = -1;
    for (int i = 0; i < column.FileList->Count(); ++i)
        if (column.Item(i)->Title == Root / "src/sub/c.txt") file = i;
    ASSERT_GE(file, 0);
    QWidget *focused = nullptr;
    // The focused widget is recorded before Return is pressed. This shows that Return confirms
    // because focus starts on Okay, not because of which button is the default.
    QTimer::singleShot(0, [&focused] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        focused = modal->focusWidget();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_TRUE(Form->Dialog(true, "Copy", false, false, "", Root / "dst/", Root / "src/sub/", file, &column));
    EXPECT_EQ(focused, Form->OkayButton);
    EXPECT_TRUE(fs::exists(Root / "dst/c.txt"));
    SetProgramDirectoryOverride("");
}

// ---- What a run made, and items onto themselves -----------------------------------------------

TEST(FileDialogPrefixTest, OnlyDelimitersNulAndDotNamesAreRefusedInAPrefix)
{
    struct TCase
    {
        std::string Prefix;
        bool Valid;
    };
    // Only a slash, an embedded NUL, and the whole names "." and ".." are refused. Colons,
    // question marks, backslashes and "..." are valid. The three-argument string constructor keeps
    // the NUL that a plain literal would stop at.
    const TCase cases[] = {
        {"", true},          {"2008_", true},        {"10:30_", true},  {"what?_", true},
        {"a<b>c|d\"*_", true}, {"back\\slash_", true}, {"...", true},     {".hidden_", true},
        {"x/", false},       {"/", false},           {std::string("a\0b", 3), false},
        {".", false},        {"..", false},
    };
    for (const TCase &c : cases) EXPECT_EQ(IsValidNamePrefix(c.Prefix), c.Valid) << c.Prefix;
}

TEST_F(FileDialogTest, APrefixWithCharactersValidInLinuxNamesIsUsed)
{
    ASSERT_TRUE(Prepare("Copy", {Root / "src/a.txt"}, Root / "dst/"));
    // The colon, space and question mark pass into the Linux file name unchanged, and no box
    // appears.
    Form->PrefixComboBox->setEditText(QStringLiteral("10:30 what?_"));
    Form->OnOkay(okAddPrefix);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Root.ReadFile("dst/10:30 what?_a.txt"), "alpha");
}

namespace {

// Answers every overwrite question with one button and counts the questions.
struct TOverwriteAnswerer
{
    // The answer is a pointer to one button member of the overwrite form. Every 5 ms, if that form
    // is the top modal, the question is counted and the button clicked. The timer is a member, so
    // it stops and is destroyed with the answerer at the end of its scope. The lambda captures
    // this.
    explicit TOverwriteAnswerer(QPushButton *TOverwriteForm::*answer)
    {
        QObject::connect(&Timer, &QTimer::timeout, [this, answer] {
            if (QApplication::activeModalWidget() != OverwriteForm) return;
            ++Questions;
            QTest::mouseClick(OverwriteForm->*answer, Qt::LeftButton);
        });
        Timer.start(5);
    }
    QTimer Timer;
    int Questions = 0;
};

} // namespace

TEST_F(FileDialogTest, WhatTheRunMovedInIsNeverReplacedWithoutAQuestion)
{
    // Two items of one name from different places (a container, search results), or names a
    // replaced prefix makes equal, moved into one folder after an "overwrite all" answer.
    struct TCase
    {
        const char *Name;
        std::vector<std::string> Items;
        TOkayKind Kind;
        int Remembered;
        // The button clicked for the single question each case expects.
        QPushButton *TOverwriteForm::*Answer;
        std::string Shared;  // the destination both items want
        std::string Arrived; // what it holds afterwards
        std::string Left;    // the item that stays where it was ("" when none)
        int Errors;
    };
    const std::vector<TCase> cases = {
        {"same name, overwrite all, skip", {"x/same.txt", "y/same.txt"}, okOkay, ocOverwriteAll,
         &TOverwriteForm::SkipThisButton, "dst/same.txt", "first", "y/same.txt", 0},
        {"same name, overwrite all older, skip", {"x/same.txt", "y/same.txt"}, okOkay, ocOverwriteAllOlder,
         &TOverwriteForm::SkipThisButton, "dst/same.txt", "first", "y/same.txt", 0},
        {"same name, overwrite this", {"x/same.txt", "y/same.txt"}, okOkay, ocOverwriteAll,
         &TOverwriteForm::OverThisButton, "dst/same.txt", "second", "", 0},
        // The first directory moves in one step; the second is merged into it and stays,
        // holding the skipped file (its removal is the one error).
        {"directories merged", {"x/sub", "y/sub"}, okOkay, ocOverwriteAll, &TOverwriteForm::SkipThisButton,
         "dst/sub/same.txt", "first", "y/sub/same.txt", 1},
        {"replaced prefix", {"x/old_same.txt", "x/new_same.txt"}, okReplacePrefix, ocOverwriteAll,
         &TOverwriteForm::SkipThisButton, "dst/same.txt", "first", "x/new_same.txt", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case rebuilds x, y and dst from scratch, so no file left by the previous case can
        // change the answers.
        for (const char *directory : {"x", "y", "dst"}) fs::remove_all(Root / directory);
        for (const char *directory : {"x/sub", "y/sub", "dst"}) fs::create_directories(Root / directory);
        for (const char *name : {"x/same.txt", "x/sub/same.txt", "x/old_same.txt"}) {
            Root.WriteFile(name, "first");
            SetModified(Root / name, 1000);
        }
        for (const char *name : {"y/same.txt", "y/sub/same.txt", "x/new_same.txt"}) {
            Root.WriteFile(name, "second");
            // The x copies get time 1000 and the y copies time 2000. An "older" rule alone would
            // therefore let the second item replace the first, which is what the question must
            // prevent.
            SetModified(Root / name, 2000); // newer: "older" answers would replace
        }
        // An ordinary conflict with what was there before still follows the answer.
        Root.WriteFile("dst/older.txt", "old");
        // dst/older.txt (time 500) is older than x/older.txt, which has the current time. The
        // remembered answer replaces it without a question, so each case still expects exactly one
        // question.
        SetModified(Root / "dst/older.txt", 500);
        Root.WriteFile("x/older.txt", "new");
        std::vector<TFileOperationItem> items;
        // x/older.txt is appended to every case. The last argument marks the items as a selection.
        for (const std::string &item : c.Items) items.push_back({Root / item, fs::is_directory(Root / item), -1});
        items.push_back({Root / "x/older.txt", false, -1});
        ASSERT_TRUE(Form->Prepare(true, "Move", false, false, "", Root / "dst/", Root / "x/", items, true));
        Overwrite->overwriteChoice = c.Remembered;
        // The empty prefix makes okReplacePrefix strip "old_" and "new_", so both old_same.txt and
        // new_same.txt become same.txt.
        Form->PrefixComboBox->setEditText(QString());
        Window.Result = TErrorWindowResult::Okay;
        TOverwriteAnswerer answerer(c.Answer);
        Form->OnOkay(c.Kind);
        // One question per case: the clash between two items of this run is asked even under
        // overwrite-all, while the clash with the earlier dst/older.txt is not.
        EXPECT_EQ(answerer.Questions, 1);
        EXPECT_EQ(Root.ReadFile(c.Shared), c.Arrived);
        if (!c.Left.empty()) {
            EXPECT_EQ(Root.ReadFile(c.Left), "second");
        }
        EXPECT_EQ(Root.ReadFile("dst/older.txt"), "new");
        EXPECT_EQ(Form->errors, c.Errors);
        EXPECT_EQ(Overwrite->overwriteChoice, c.Remembered) << "an answer for one file keeps the remembered one";
    }
}

TEST_F(FileDialogTest, OnACaseBlindFileSystemTwoSpellingsOfANameAreAskedAbout)
{
    TCaseBlindDisk disk(Root / "stick");
    if (!disk.Mounted)
        GTEST_SKIP() << "this machine cannot mount an exFAT image (needs loop devices, FUSE, exfat-fuse and "
                        "exfatprogs)";
    fs::create_directories(Root / "x");
    fs::create_directories(Root / "y");
    Root.WriteFile("x/a.txt", "first");
    Root.WriteFile("y/A.txt", "second");
    ASSERT_TRUE(Form->Prepare(true, "Move", false, false, "", Root / "stick/", Root / "x/",
                              {{Root / "x/a.txt", false, -1}, {Root / "y/A.txt", false, -1}}, true));
    Overwrite->overwriteChoice = ocOverwriteAll;
    // Any other box, such as a space question on this disk, is answered Yes, so only the overwrite
    // question decides.
    Boxes.Answer = MessageBoxAnswer::Yes;
    TOverwriteAnswerer answerer(&TOverwriteForm::SkipThisButton);
    Form->OnOkay(okOkay);
    EXPECT_EQ(answerer.Questions, 1);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Root / "stick")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Root.ReadFile("stick/a.txt"), "first");
    EXPECT_EQ(Root.ReadFile("y/A.txt"), "second");
    EXPECT_FALSE(fs::exists(Root / "x/a.txt"));
}

TEST_F(FileDialogTest, AnItemOntoItselfIsRefusedBeforeAnythingIsTouched)
{
    // A directory moved into its own parent (a container's item), through a link to the same
    // folder, or under its own name ("Move as" keeping the proposed name); copies the same.
    fs::create_directories(Root / "src/sub/empty");
    fs::create_directories(Root / "src/hollow");
    // lnk is a link to src, so "lnk/" names the same folder by another path and must be caught as
    // well.
    fs::create_directory_symlink(Root / "src", Root / "lnk");
    struct TCase
    {
        const char *Operation;
        std::string Item, Destination, TopName;
    };
    const TCase cases[] = {
        {"Move", "src/sub", "src/", ""},          {"Move", "src/hollow", "src/", ""},
        {"Move", "src/sub", "lnk/", ""},          {"Move", "src/sub", "src/", "sub"},
        {"Copy", "src/sub", "src/", ""},          {"Copy", "src/sub", "lnk/", ""},
        {"Move", "src/a.txt", "lnk/", ""},        {"Copy", "src/a.txt", "src/", ""},
    };
    const auto before = TreeOf(Root / "src");
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Operation) + " " + c.Item + " to " + c.Destination);
        Window.Memos.clear();
        Overwrite->overwriteChoice = ocOverwriteAll;
        // The "Move as" case sets the top name to the item's own name. The top name is cleared
        // after every run so later cases do not inherit it.
        Form->topSource = c.TopName.empty() ? std::string() : Root / c.Item;
        Form->topName = c.TopName;
        ASSERT_TRUE(Form->Prepare(true, c.Operation, false, false, "", Root / c.Destination, Root / "src/",
                                  {{Root / c.Item, fs::is_directory(Root / c.Item), -1}}, false));
        // With overwrite-all remembered, no question can stop the run, so the refusal can only
        // come from the same-place check.
        Overwrite->overwriteChoice = ocOverwriteAll;
        Form->OnOkay(okOkay);
        Form->topSource.clear();
        Form->topName.clear();
        EXPECT_EQ(TreeOf(Root / "src"), before);
        // Each case leaves src unchanged and shows exactly one "Failed to" error for its
        // operation. The memo must name the reason.
        EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to " + std::string(c.Operation) + "."});
        EXPECT_NE(Window.Memo.find("Source and destination are the same."), std::string::npos) << Window.Memo;
    }
    // Once all cases have run, a.txt still carries its attribute, so no case touched its streams
    // either.
    EXPECT_EQ(XattrOf(Root / "src/a.txt", "user.Description"), "first");
}

namespace {


} // namespace

TEST_F(FileDialogTest, ADirectorysOwnStreamsAreAskedAboutToo)
{
    // The ramfs stands in the place of a destination where, as the question text says, streams are
    // not supported.
    TRamDisk ram(Root / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "this machine cannot mount a ramfs";
    fs::create_directories(Root / "tagged");
    Root.WriteFile("tagged/plain.txt", "plain");
    // Only the directory itself carries an attribute, yet the streams question must still appear.
    // plain.txt is copied and no error is shown.
    ASSERT_EQ(setxattr((Root / "tagged").c_str(), "user.Description", "box", 3, 0), 0);
    Boxes.Answer = MessageBoxAnswer::Yes;
    Run("Copy", {Root / "tagged"}, Root / "ram/", okNoErrors);
    bool asked = false;
    for (const auto &shown : Boxes.Shown)
        asked |= shown.Text.rfind("There are file streams in the source files", 0) == 0;
    EXPECT_TRUE(asked);
    EXPECT_EQ(Root.ReadFile("ram/tagged/plain.txt"), "plain");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileDialogTest, AMoveWhoseStreamsCannotFollowAsksAndNeverLosesThemSilently)
{
    TRamDisk ram(Root / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "this machine cannot mount a ramfs";
    const std::string question = "There are file streams in the source files, but the destination partition\n"
                                 "doesn't support file streams. Therefore streams will not be in the\n"
                                 "destination files.\n\nClick \"Okay\" to CONTINUE.";
    // No runs first so that a.txt is still in src for the Yes pass.
    for (int answer : {MessageBoxAnswer::No, MessageBoxAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageBoxAnswer::No ? "no" : "yes");
        Boxes.Shown.clear();
        // Any other question (the free space of a ramfs is not known) is answered "Yes".
        Boxes.OnShow = [&](const std::string &text) {
            Boxes.Answer = text == question ? answer : MessageBoxAnswer::Yes;
        };
        Run("Move", {Root / "src/a.txt"}, Root / "ram/", okNoErrors);
        bool asked = false;
        for (const auto &shown : Boxes.Shown) asked |= shown.Text == question;
        EXPECT_TRUE(asked);
        const bool arrived = fs::exists(Root / "ram/a.txt");
        // "Okay" moves the file without its streams; "No" touches nothing.
        EXPECT_EQ(arrived, answer == MessageBoxAnswer::Yes);
        EXPECT_EQ(fs::exists(Root / "src/a.txt"), !arrived);
        // Without the file's streams at the destination the source stays whole, unless the
        // user agreed to leave them.
        if (!arrived) {
            EXPECT_EQ(Root.ReadFile("src/a.txt"), "alpha");
            EXPECT_EQ(XattrOf(Root / "src/a.txt", "user.Description"), "first");
        } else {
            EXPECT_EQ(Root.ReadFile("ram/a.txt"), "alpha");
        }
    }
    Boxes.OnShow = nullptr;
}

TEST_F(FileDialogTest, ConvertPictureWritesTheChosenFormatAndLeavesOtherFilesAlone)
{
    // A 60 by 40 picture gets a 4-byte attribute, to check that the converted file carries it.
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(Root / "src/p.png"), "PNG"));
    setxattr((Root / "src/p.png").c_str(), "user.Description", "cyan", 4, 0);
    // The program options are saved here and restored at the end, because the second run changes
    // the thumbnail settings.
    const TProgramOptions saved = ProgramOptions;

    // The check confirms that JPEG is listed before setCurrentText is used to choose it.
    ASSERT_GE(Form->PictureFormatComboBox->findText(QStringLiteral("JPEG")), 0);
    Form->PictureFormatComboBox->setCurrentText(QStringLiteral("JPEG"));
    Form->NormalizeSizeCheckBox->setChecked(false);
    Run("Convert picture", {Root / "src/p.png", Root / "src/a.txt", Root / "src/b.jpg"}, Root / "dst/");
    QImage converted(QString::fromStdString(Root / "dst/p.jpg"), "JPEG");
    EXPECT_EQ(converted.size(), QSize(60, 40));
    char description[8] = {};
    // Reading exactly 4 bytes shows the attribute followed the conversion.
    EXPECT_EQ(getxattr((Root / "dst/p.jpg").c_str(), "user.Description", description, 8), 4);
    // a.txt is neither converted nor copied.
    EXPECT_FALSE(fs::exists(Root / "dst/a.txt"));
    EXPECT_FALSE(fs::exists(Root / "dst/a.jpg"));
    // "b.jpg" holds no picture: its failure is counted, the others are converted all the same.
    EXPECT_FALSE(fs::exists(Root / "dst/b.jpg"));
    EXPECT_EQ(Form->errors, 1);

    // With "Normalize size" the options' thumbnail width decides.
    ProgramOptions.NormalizeThumbWidth = true;
    // With normalizing on, the 60 by 40 picture is scaled to the 30-pixel width and its proportion
    // kept, giving 30 by 20.
    ProgramOptions.NormalizeThumbWidthTo = 30;
    Form->PictureFormatComboBox->setCurrentText(QStringLiteral("PNG"));
    Form->NormalizeSizeCheckBox->setChecked(true);
    Run("Convert picture", {Root / "src/p.png"}, Root / "dst/");
    EXPECT_EQ(QImage(QString::fromStdString(Root / "dst/p.png")).size(), QSize(30, 20));
    ProgramOptions = saved;
}

TEST_F(FileDialogTest, AConversionThatFailsLeavesNoPartialPicture)
{
    // Every pixel differs, and BMP takes at least 3 bytes per pixel, so 400 by 300 needs at least
    // 360000 bytes, far more than the 64k disk holds.
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y % 256));
    ASSERT_TRUE(picture.save(QString::fromStdString(Root / "src/p.png"), "PNG"));
    Form->PictureFormatComboBox->setCurrentText(QStringLiteral("BMP"));
    Form->NormalizeSizeCheckBox->setChecked(false);

    // A source that vanished before the run reaches it.
    const std::string gone = Root / "src/gone.png";
    // gone.png is never created, so the run meets a missing source. It must not produce an output
    // picture.
    Run("Convert picture", {gone}, Root / "dst/");
    EXPECT_FALSE(fs::exists(Root / "dst/gone.bmp"));

    // A full disk: no half-written picture and no temporary file stay behind.
    TSmallDisk disk(Root / "small", "64k");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
    // The write fails on the full disk. The disk must be left empty, with no partial BMP and no
    // temporary file, while the source PNG stays.
    Run("Convert picture", {Root / "src/p.png"}, disk.Path + "/");
    EXPECT_GE(Form->errors, 1);
    EXPECT_TRUE(fs::is_empty(disk.Path));
    EXPECT_TRUE(fs::exists(Root / "src/p.png"));
}
