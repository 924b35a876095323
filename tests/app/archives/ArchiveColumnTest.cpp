// Archives in the columns of an off-screen main window: browsed as folders, read-only there,
// copied out through the file operation dialog (compared with bsdtar's own extraction), and
// packed through the File-drag menu (read back by bsdtar).
#include "app/main/MainDialog.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/operations/CopyAsDialog.h"
#include "app/operations/FileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A zip made by Python: a folder with a member of its own and one known only from its members'
// paths, a name with a space, and times and modes to keep.
const char *const MakeZip = "import sys, zipfile\n"
                            "def add(z, name, data, when, mode=0o644):\n"
                            "    info = zipfile.ZipInfo(name, when)\n"
                            "    info.external_attr = mode << 16\n"
                            "    z.writestr(info, data)\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                            "    add(z, 'top.txt', 'top\\n', (2020, 1, 2, 3, 4, 6))\n"
                            "    add(z, 'docs/', '', (2021, 1, 1, 0, 0, 0), 0o40755)\n"
                            "    add(z, 'docs/read me.txt', 'read me\\n', (2021, 5, 6, 7, 8, 10), 0o640)\n"
                            "    add(z, 'docs/deep/x.bin', bytes(range(256)) * 400, (2022, 1, 1, 0, 0, 0), 0o755)\n";

// Answers the dialogs of a run as they show: "&Okay" of the file operation dialog, "Over&write
// this" of the overwrite question, and the pack dialog with the given name.
class TDialogAnswers
{
public:
    // The name typed into the pack dialog.
    std::string PackName;
    // The name typed into the Copy as dialog.
    std::string NewName;
    // Counts the overwrite questions answered.
    int OverwriteQuestions = 0;
    TDialogAnswers()
    {
        // Polls every 10 ms.
        Timer.setInterval(10);
        // The answer comes after the timer's turn: a dialog it opens runs its own loop, in which
        // the timer must fire again for the next dialog.
        QObject::connect(&Timer, &QTimer::timeout, [this] { QTimer::singleShot(0, [this] { Answer(); }); });
        // Runs as long as the object lives, so answers come only within its scope.
        Timer.start();
    }

private:
    QTimer Timer;
    // Acts only on the active modal widget; the file operation dialog is clicked only once its
    // Okay button is enabled, so a dialog not yet ready is tried again on a later tick.
    void Answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (modal == FileForm && FileForm->OkayButton->isEnabled()) FileForm->OkayButton->click();
        if (modal == OverwriteForm) {
            ++OverwriteQuestions;
            OverwriteForm->OverThisButton->click();
        }
        if (modal == CopyAsForm) {
            CopyAsForm->NameComboBox->setEditText(QString::fromStdString(NewName));
            CopyAsForm->CopyButton->click();
        }
        if (modal == PackArchiveForm) {
            PackArchiveForm->NameEdit->setText(QString::fromStdString(PackName));
            PackArchiveForm->PackButton->click();
        }
    }
};

// What the comparison with bsdtar looks at: the content, the modification time in whole seconds
// and the permission bits.
struct TStat
{
    std::string Content;
    long long Modified = 0;
    unsigned Mode = 0;
    bool operator==(const TStat &other) const = default;
};

// lstat looks at a link itself; a path that does not exist gives an empty TStat, which the tests
// rule out for the reference files.
TStat StatOf(const std::string &path)
{
    TStat result;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return result;
    result.Content = CommandOutput("cat " + ShellQuoted(path));
    result.Modified = status.st_mtime;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    result.Mode = status.st_mode & 07777;
    return result;
}

} // namespace

class ArchiveColumnTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // Skips where the tools that make and check archives are missing.
        if (!HaveCommand("/usr/bin/python3") || !HaveCommand("bsdtar"))
            GTEST_SKIP() << "needs /usr/bin/python3 and bsdtar (libarchive-tools)";
        // The fixture owns the pack dialog and publishes it through PackArchiveForm, where
        // TDialogAnswers looks for it.
        Pack = std::make_unique<TPackArchiveForm>();
        PackArchiveForm = Pack.get();
        fs::create_directories(Dir / "src");
        fs::create_directories(Dir / "dst");
        // src holds a.txt, b.txt and the zip made below; dst holds d.txt.
        for (const char *name : {"a.txt", "b.txt"}) Dir.WriteFile(std::string("src/") + name, name);
        Dir.WriteFile("dst/d.txt", "d");
        ASSERT_EQ(RunPythonScript(MakeZip, ShellQuoted(Dir / "src/a.zip")), 0);
        ShowMainWindow();
        // Column 0 shows src focused on a.zip, column 1 shows dst, and column 0 is active.
        Load(0, Dir / "src/a.zip");
        Load(1, Dir / "dst/d.txt");
        Main->ActiveColumnIndex = 0;
    }
    void TearDown() override
    {
        // The main window goes before the pack dialog's pointer is cleared; the dialog itself goes
        // with the fixture.
        Main.reset();
        PackArchiveForm = nullptr;
        TMainWindowFixture::TearDown();
    }
    // The names of the column's items, in list order.
    std::vector<std::string> Names(int column)
    {
        std::vector<std::string> names;
        for (int i = 0; i < Col(column).FileList->Count(); ++i) names.push_back(ExtractName(Col(column).Item(i)->Title));
        return names;
    }
    // Browses column 0's focused archive through its menu item and checks that the column now
    // shows the archive given.
    void Browse(const std::string &archive = "a.zip")
    {
        Main->ActiveColumnIndex = 0;
        ASSERT_TRUE(Main->ClickMenuItem("BrowseArchiveMenu"));
        Settle(0);
        ASSERT_EQ(Col(0).Archive, Dir / ("src/" + archive));
    }
    // The enabled state of a File-drag item for a drag of item index of column s onto d.
    bool DragEnabled(int s, int index, int d, const char *item)
    {
        PrepareDrag(s, index, d);
        return Main->FileDragItems.at(item)->isEnabled();
    }

    std::unique_ptr<TPackArchiveForm> Pack;
};

TEST_F(ArchiveColumnTest, BrowsingEntersInnerFoldersAndBackspaceLeavesThemThenTheArchive)
{
    Browse();
    // The archive's path with the inner folder after it, as a folder below the archive.
    EXPECT_EQ(ExtractDirectory(Col(0).ActiveTitle), Dir / "src/a.zip/");
    EXPECT_EQ(Names(0), (std::vector<std::string>{"docs", "top.txt"}));
    EXPECT_EQ(Col(0).Item(0)->Kind, ikDirectory);
    // "top\n" is 4 bytes.
    EXPECT_EQ(Col(0).Item(1)->Size, 4);
    Load(0, Dir / "src/a.zip/docs/");
    EXPECT_EQ(Names(0), (std::vector<std::string>{"deep", "read me.txt"}));
    // The path inside the archive is kept apart from the archive's own path.
    EXPECT_EQ(Col(0).ArchiveInner, "docs");
    Load(0, Dir / "src/a.zip/docs/deep/");
    EXPECT_EQ(Names(0), (std::vector<std::string>{"x.bin"}));
    // 256 bytes repeated 400 times is 102400.
    EXPECT_EQ(Col(0).Item(0)->Size, 102400);

    Main->ActiveColumnIndex = 0;
    // Each step up focuses the folder just left: deep in docs, then docs, then a.zip in src,
    // outside the archive.
    Main->Com_ParentDirectory();
    Settle(0);
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "src/a.zip/docs/deep");
    Main->Com_ParentDirectory();
    Settle(0);
    Main->Com_ParentDirectory();
    Settle(0);
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "src/a.zip");
    EXPECT_FALSE(Col(0).InArchive());

    // With the option, Enter browses the archive as a folder (in the next column, as a folder).
    ProgramOptions.BrowseArchives = true;
    // Running the focused archive with the option on opens it in column 1.
    Col(0).RunActiveItem(0);
    Settle(1);
    EXPECT_EQ(Col(1).Archive, Dir / "src/a.zip");
    EXPECT_EQ(Names(1), (std::vector<std::string>{"docs", "top.txt"}));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(ArchiveColumnTest, AnArchiveColumnIsReadOnly)
{
    Browse();
    // With top.txt focused, every item that would change the archive is disabled and only copying
    // out stays on.
    Col(0).FocusIndex(IndexOf(0, "top.txt"));
    Col(0).RecordFocus();
    Main->EnableFileMenuItems();
    for (const char *name : {"RecycleFileMenu", "DeleteFileMenu", "RenameFileMenu", "NewDirectoryMenu",
                             "NewFileMenu", "EditFileMenu", "BrowseArchiveMenu", "FileMenu_MoveToDir"})
        EXPECT_FALSE(Main->MenuItem(name)->isEnabled()) << name;
    EXPECT_TRUE(Main->MenuItem("FileMenu_CopyToDir")->isEnabled());
    // Dragged out of the archive, only Copy and Copy as are on.
    const int top = IndexOf(0, "top.txt");
    EXPECT_TRUE(DragEnabled(0, top, 1, "FileDragMenu_Copy"));
    EXPECT_TRUE(DragEnabled(0, top, 1, "FileDragMenu_CopyAs"));
    for (const char *item : {"FileDragMenu_Move", "FileDragMenu_MoveAs", "FileDragMenu_PackIntoArchive",
                             "FileDragMenu_CopyAsLink", "FileDragMenu_Compare"})
        EXPECT_FALSE(DragEnabled(0, top, 1, item)) << item;
    // Nothing is written into an archive.
    for (const char *item : {"FileDragMenu_Copy", "FileDragMenu_Move", "FileDragMenu_PackIntoArchive"})
        EXPECT_FALSE(DragEnabled(1, IndexOf(1, "d.txt"), 0, item)) << item;
}

TEST_F(ArchiveColumnTest, CopyExtractsAsBsdtarDoesAndAsksBeforeReplacing)
{
    // An existing top.txt in dst, so exactly one overwrite question comes.
    Dir.WriteFile("dst/top.txt", "old");
    Browse();
    // The folder and the file are copied out in one drag.
    for (const char *name : {"docs", "top.txt"}) Col(0).SelectItem(IndexOf(0, name), true);
    PrepareDrag(0, IndexOf(0, "top.txt"), 1);
    TDialogAnswers answers;
    Main->FileDragItems.at("FileDragMenu_Copy")->trigger();
    EXPECT_EQ(answers.OverwriteQuestions, 1);
    EXPECT_TRUE(ShownErrors().empty());
    fs::create_directories(Dir / "reference");
    // bsdtar's own extraction is the reference: the copies' contents, times and modes must match
    // it.
    ASSERT_EQ(std::system(("bsdtar -xf " + ShellQuoted(Dir / "src/a.zip") + " -C " + ShellQuoted(Dir / "reference")).c_str()), 0);
    for (const char *path : {"top.txt", "docs/read me.txt", "docs/deep/x.bin"}) {
        SCOPED_TRACE(path);
        const TStat expected = StatOf(Dir / (std::string("reference/") + path));
        EXPECT_FALSE(expected.Content.empty());
        EXPECT_EQ(StatOf(Dir / (std::string("dst/") + path)), expected);
    }
    // The copied folder shows in the destination column.
    EXPECT_GE(IndexOf(1, "docs"), 0);
}

TEST_F(ArchiveColumnTest, CopyAsExtractsOneMemberOrFolderUnderItsNewNameAndAsksBeforeReplacing)
{
    // Only renamed.txt exists already, so the folder's new name needs no question.
    Dir.WriteFile("dst/renamed.txt", "old");
    Browse();
    fs::create_directories(Dir / "reference");
    ASSERT_EQ(std::system(("bsdtar -xf " + ShellQuoted(Dir / "src/a.zip") + " -C " + ShellQuoted(Dir / "reference")).c_str()), 0);
    const std::pair<const char *, const char *> cases[] = {{"top.txt", "renamed.txt"}, {"docs", "papers"}};
    TDialogAnswers answers;
    for (const auto &[member, name] : cases) {
        SCOPED_TRACE(member);
        answers.NewName = name;
        ASSERT_TRUE(DragEnabled(0, IndexOf(0, member), 1, "FileDragMenu_CopyAs"));
        Main->FileDragItems.at("FileDragMenu_CopyAs")->trigger();
        EXPECT_TRUE(ShownErrors().empty());
        // The member's old name never appears in dst.
        EXPECT_FALSE(fs::exists(Dir / (std::string("dst/") + member)));
    }
    // Only the file that was there already was asked about.
    EXPECT_EQ(answers.OverwriteQuestions, 1);
    const std::pair<const char *, const char *> paths[] = {
        {"top.txt", "renamed.txt"}, {"docs/read me.txt", "papers/read me.txt"}, {"docs/deep/x.bin", "papers/deep/x.bin"}};
    for (const auto &[original, copied] : paths) {
        SCOPED_TRACE(copied);
        const TStat expected = StatOf(Dir / (std::string("reference/") + original));
        EXPECT_FALSE(expected.Content.empty());
        EXPECT_EQ(StatOf(Dir / (std::string("dst/") + copied)), expected);
    }
    EXPECT_GE(IndexOf(1, "papers"), 0);
    // The archive's members are never moved.
    EXPECT_FALSE(DragEnabled(0, IndexOf(0, "top.txt"), 1, "FileDragMenu_MoveAs"));
}

TEST_F(ArchiveColumnTest, AHostileMemberAndAWrongPasswordEachFailAloneAndNothingLandsOutside)
{
    // A tar with one plain member, one climbing out with "../" and one with an absolute path.
    ASSERT_EQ(RunPythonScript("import sys, tarfile, io\n"
                              "with tarfile.open(sys.argv[1], 'w') as t:\n"
                              "    for name in ('good.txt', '../escape.txt', '/tmp/absolute-velmordian.txt'):\n"
                              "        data = name.encode()\n"
                              "        info = tarfile.TarInfo(name)\n"
                              "        info.size = len(data)\n"
                              "        t.addfile(info, io.BytesIO(data))\n",
                              ShellQuoted(Dir / "src/hostile.tar")),
              0);
    Load(0, Dir / "src/hostile.tar");
    Browse("hostile.tar");
    // Members aimed outside have no place among the folders: the column shows the others.
    EXPECT_EQ(Names(0), (std::vector<std::string>{"good.txt"}));
    TDialogAnswers answers;
    // The whole archive (the column's folder itself) is copied out.
    ASSERT_TRUE(FileForm->Dialog(true, "Copy", false, true, "", Col(1).ActiveTitle, ExtractDirectory(Col(0).ActiveTitle),
                                 -1, &Col(0)));
    // The plain member arrives, neither hostile one is written, and each counts as one error.
    EXPECT_EQ(Dir.ReadFile("dst/good.txt"), "good.txt");
    EXPECT_FALSE(fs::exists(Dir / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-velmordian.txt"));
    EXPECT_EQ(FileForm->errors, 2);

    // The password part needs 7zz to make an encrypted zip.
    if (!HaveCommand("7zz")) GTEST_SKIP() << "7zz (package 7zip) is not installed";
    ASSERT_EQ(std::system(("cd " + ShellQuoted(Dir / "src") + " && 7zz a -tzip -psecret locked.zip a.txt >/dev/null").c_str()), 0);
    // The password hook is replaced for the loop and put back after it.
    const auto saved = AskArchivePassword;
    for (const char *password : {"wrong", "secret"}) {
        SCOPED_TRACE(password);
        // Removed first so each round shows only its own result and asks no overwrite question.
        fs::remove(Dir / "dst/a.txt");
        AskArchivePassword = [password](const std::string &, const std::string &) { return std::string(password); };
        Load(0, Dir / "src/locked.zip");
        Browse("locked.zip");
        Col(0).FocusIndex(IndexOf(0, "a.txt"));
        ASSERT_TRUE(FileForm->Dialog(true, "Copy", false, false, "", Col(1).ActiveTitle,
                                     ExtractDirectory(Col(0).ActiveTitle), IndexOf(0, "a.txt"), &Col(0)));
        // The wrong password fails this one member with one error; the right one extracts it.
        const bool right = std::string(password) == "secret";
        EXPECT_EQ(FileForm->errors, right ? 0 : 1);
        EXPECT_EQ(fs::exists(Dir / "dst/a.txt"), right);
    }
    AskArchivePassword = saved;
}

TEST_F(ArchiveColumnTest, PackIntoArchiveMakesAnArchiveBsdtarReadsAndFocusesIt)
{
    // Column 0 now shows src, focused on a.txt.
    Load(0, Dir / "src/a.txt");
    for (const char *name : {"a.txt", "b.txt"}) Col(0).SelectItem(IndexOf(0, name), true);
    ASSERT_TRUE(DragEnabled(0, IndexOf(0, "a.txt"), 1, "FileDragMenu_PackIntoArchive"));
    TDialogAnswers answers;
    answers.PackName = "pack.tar.zst";
    // Both files are packed into dst under the typed name; bsdtar must list exactly them, and
    // column 1 focuses the new archive.
    Main->FileDragItems.at("FileDragMenu_PackIntoArchive")->trigger();
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(CommandOutput("bsdtar -tf " + ShellQuoted(Dir / "dst/pack.tar.zst") + " | sort"), "a.txt\nb.txt\n");
    EXPECT_EQ(Col(1).ActiveTitle, Dir / "dst/pack.tar.zst");
}

TEST_F(ArchiveColumnTest, NamesThatAreNotUtf8AreListedAndCopiedOutByteForByte)
{
    // A name with a byte that is not valid UTF-8, next to a name in valid UTF-8.
    const std::string raw = "raw\xff.bin";
    fs::create_directories(Dir / "pack");
    Dir.WriteFile("pack/" + raw, "raw");
    Dir.WriteFile("pack/caf\xc3\xa9.txt", "utf-8");
    // Made in the C locale, the zip keeps its names' bytes without the UTF-8 flag.
    const std::string pack = "cd " + ShellQuoted(Dir / "pack") + " && LC_ALL=C bsdtar --format zip -cf ";
    ASSERT_EQ(std::system((pack + "../src/n.zip *").c_str()), 0);
    Load(0, Dir / "src/n.zip");
    Browse("n.zip");
    // Both names are listed and copied out with their exact bytes.
    EXPECT_EQ(Names(0), (std::vector<std::string>{"caf\xc3\xa9.txt", raw}));
    for (const std::string &name : Names(0)) Col(0).SelectItem(IndexOf(0, name), true);
    PrepareDrag(0, IndexOf(0, raw), 1);
    TDialogAnswers answers;
    Main->FileDragItems.at("FileDragMenu_Copy")->trigger();
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(Dir.ReadFile("dst/" + raw), "raw");
    EXPECT_EQ(Dir.ReadFile("dst/caf\xc3\xa9.txt"), "utf-8");

    // Made in a UTF-8 locale, the zip flags every name as UTF-8, the raw one too: the archive
    // library cannot read that name back, and the column says so instead of hiding it.
    ASSERT_EQ(std::system(("cd " + ShellQuoted(Dir / "pack") + " && LC_ALL=C.UTF-8 bsdtar --format zip -cf ../src/f.zip *").c_str()), 0);
    Load(0, Dir / "src/f.zip");
    Browse("f.zip");
    // Only the valid name is listed, and one message box reports the other.
    EXPECT_EQ(Names(0), (std::vector<std::string>{"caf\xc3\xa9.txt"}));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].Text.find("1 member name(s) of the archive are marked as UTF-8 but are not"),
              std::string::npos);
}
