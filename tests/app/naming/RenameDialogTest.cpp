// The rename dialog on real directories: refused names, directory warnings, the overwrite
// question for names that differ only in letter case, the walk with the arrow keys, and what a
// vanished file or a read-only directory leave.
#include "app/naming/RenameDialog.h"

#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/appearance/SkinDialog.h"
#include "tests/app/main/MainWindowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Collects the bare entry names of one directory level and sorts them, because directory_iterator
// gives no fixed order. Tests can then compare against a literal vector in byte order, where upper
// case sorts first ("Photos" before "photos"). It throws std::filesystem::filesystem_error if the
// directory does not exist.
std::vector<std::string> NamesIn(const std::string &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every test shares one real overwrite dialog and one real rename dialog. The fixture points the
// global OverwriteForm and RenameForm at them, so the code under test opens these instances and
// not its own.
class RenameDialogTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // The base SetUp runs first. The globals are set only after that, and they point at
        // members of this fixture.
        OverwriteForm = &Overwrite;
        RenameForm = &Form;
    }
    void TearDown() override
    {
        // The globals are cleared before the base TearDown. Nothing reached through them
        // afterwards can then use the fixture's members.
        RenameForm = nullptr;
        OverwriteForm = nullptr;
        TMainWindowTest::TearDown();
    }
    // Lists the directory in column 0 with the focus on the name.
    void Show(const std::string &focusName)
    {
        // Loads the temporary directory into column 0 through the focus path Dir/focusName, so the
        // named entry becomes the focused item.
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / focusName);
    }
    // Loads the item of that name into the dialog (without opening it) and renames it to
    // newName; the overwrite question, when it comes, gets the answer.
    bool Rename(const std::string &name,
                const std::string &newName,
                QPushButton *TOverwriteForm::*answer = &TOverwriteForm::SkipThisButton)
    {
        // Form is reused across calls and cases, so its column, mode, container and renamed flag
        // are reset each time. This way no state is carried over from the previous rename.
        Show(name);
        Form.column = &Col();
        Form.itemMode = false;
        Form.container = nullptr;
        Form.renamed = false;
        Form.LoadItem(Col().IndexOfName(name));
        Form.NameComboBox->setEditText(QString::fromStdString(newName));
        // Asked reports only the question raised by this call.
        Asked = false;
        QTimer responder;
        responder.setSingleShot(true);
        // The zero-interval single-shot timer fires only once an event loop runs, that is, inside
        // the modal loop Form.Do opens for the overwrite question. If Do asks nothing, the timer
        // fires later or finds no overwrite dialog active, and it does nothing.
        QObject::connect(&responder, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != &Overwrite) return;
            Asked = true;
            // answer is a pointer to a button member of the overwrite dialog, so a case picks Skip
            // or Overwrite. For example, &TOverwriteForm::OverThisButton clicks Overwrite.
            QTest::mouseClick(Overwrite.*answer, Qt::LeftButton);
        });
        responder.start(0);
        // The cases below show that Do returns false for a refused name or a failed rename. It
        // returns true when the dialog may move on, even after a directory warning.
        return Form.Do();
    }
    // Gives the texts of the boxes recorded by the fixture, in the order they were shown. Callers
    // clear Boxes.Shown first so only one step's boxes count.
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> texts;
        for (const auto &shown : Boxes.Shown)
            texts.push_back(shown.Text);
        return texts;
    }

    TTempDir Dir;
    TOverwriteForm Overwrite;
    TRenameForm Form;
    // This flag is set by the responder in Rename only when the overwrite dialog was actually the
    // active modal widget.
    bool Asked = false;
};

TEST_F(RenameDialogTest, DirectoriesAndTheNamesOfOtherDirectories)
{
    const std::string directoryWarning =
        "Failed to rename.\nA directory with that name already exists.";
    struct TCase
    {
        const char *Trace;
        std::vector<std::string> Directories, Files;
        std::string From, To;
        std::vector<std::string> Expected; // the names afterwards
        bool Warned;
    };
    // In every case Do returns true and asks nothing. A case that warns leaves the directory as it
    // was and keeps renamed false.
    const TCase cases[] = {
        {"a directory in other letter case", {"photos"}, {}, "photos", "Photos", {"Photos"}, false},
        // Another directory of that spelling: an empty one would be replaced by a plain rename.
        {"onto another empty directory of another spelling",
         {"photos", "Photos"},
         {},
         "photos",
         "Photos",
         {"Photos", "photos"},
         true},
        {"onto another directory", {"photos", "old"}, {}, "photos", "old", {"old", "photos"}, true},
        {"a file onto a directory name",
         {"sub"},
         {"a.txt"},
         "a.txt",
         "sub",
         {"a.txt", "sub"},
         true},
        {"a directory to a free name", {"photos"}, {}, "photos", "pictures", {"pictures"}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        // Each case starts from an empty directory, because earlier cases leave renamed entries
        // behind.
        for (const std::string &name : NamesIn(Dir.Path()))
            fs::remove_all(Dir / name);
        for (const std::string &name : c.Directories)
            fs::create_directory(Dir / name);
        for (const std::string &name : c.Files)
            Dir.WriteFile(name, "content");
        Boxes.Shown.clear();
        // The Rename helper's default answer is Skip. Since no case may ask, Asked must stay
        // false.
        EXPECT_TRUE(Rename(c.From, c.To));
        EXPECT_FALSE(Asked);
        EXPECT_EQ(NamesIn(Dir.Path()), c.Expected);
        EXPECT_EQ(Warnings(),
                  c.Warned ? std::vector<std::string>{directoryWarning}
                           : std::vector<std::string>{});
        // renamed turns true only when a rename took place, so it is exactly the opposite of
        // Warned.
        EXPECT_EQ(Form.renamed, !c.Warned);
    }
    // The directory warnings go through Boxes, while ShownErrors stays empty throughout.
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(RenameDialogTest, ANameInOtherLetterCaseBesideAnotherFileAsksBeforeReplacingIt)
{
    struct TCase
    {
        const char *Trace;
        QPushButton *TOverwriteForm::*Answer;
        std::vector<std::string> Expected;
        std::string UpperContent;
    };
    // With Skip, both files stay and A.txt keeps "upper". With Overwrite, a.txt's content replaces
    // A.txt and a.txt is gone.
    const TCase cases[] = {
        {"skipped", &TOverwriteForm::SkipThisButton, {"A.txt", "a.txt"}, "upper"},
        {"overwritten", &TOverwriteForm::OverThisButton, {"A.txt"}, "lower"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Trace);
        // Both files are written again on each pass, because the Overwrite case leaves only A.txt.
        Dir.WriteFile("a.txt", "lower");
        Dir.WriteFile("A.txt", "upper");
        EXPECT_TRUE(Rename("a.txt", "A.txt", c.Answer));
        EXPECT_TRUE(Asked) << "the other file is not the same file";
        EXPECT_EQ(NamesIn(Dir.Path()), c.Expected);
        EXPECT_EQ(Dir.ReadFile("A.txt"), c.UpperContent);
    }
    // Alone, the change of letter case is a plain rename.
    fs::remove(Dir / "A.txt");
    Dir.WriteFile("b.txt", "b");
    EXPECT_TRUE(Rename("b.txt", "B.txt"));
    EXPECT_FALSE(Asked);
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"B.txt"}));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(RenameDialogTest, OnlyNamesNoEntryMayHaveAreRefused)
{
    struct TCase
    {
        std::string Name;
        bool Refused;
    };
    const TCase cases[] = {
        {"", true},
        {".", true},
        {"..", true},
        {"sub/b.txt", true},
        {std::string(300, 'x'), true},
        {std::string(256, 'y'), true},
        {std::string(255, 'z'), false},
        {"10:30 what?.txt", false},
        {"<a|b*\"c\\>.txt", false},
    };
    for (const TCase &c : cases) {
        // Long names are traced by size. For example, the 300-character name appears as "300
        // bytes".
        SCOPED_TRACE(c.Name.size() > 40 ? std::to_string(c.Name.size()) + " bytes" : c.Name);
        // The directory is emptied each pass, because an accepted case leaves the file under its
        // new name.
        for (const std::string &name : NamesIn(Dir.Path()))
            fs::remove_all(Dir / name);
        Dir.WriteFile("a.txt", "alpha");
        Boxes.Shown.clear();
        // The box itself stops at 255 characters; the byte limit holds for pasted texts too.
        Form.NameComboBox->lineEdit()->setMaxLength(1000);
        // Returns false exactly for the refused names, and the file keeps its name "a.txt".
        const bool movedOn = Rename("a.txt", c.Name);
        Form.NameComboBox->lineEdit()->setMaxLength(static_cast<int>(MaximumNameBytes));
        EXPECT_EQ(movedOn, !c.Refused);
        if (c.Refused) {
            EXPECT_EQ(Warnings(), std::vector<std::string>{"Invalid name.\n\nChange the name !"});
            EXPECT_EQ(NamesIn(Dir.Path()), std::vector<std::string>{"a.txt"});
        } else {
            EXPECT_TRUE(Warnings().empty());
            EXPECT_EQ(Dir.ReadFile(c.Name), "alpha");
        }
    }
    // Two bytes a letter: 128 of them are 256 bytes, one too many.
    std::string accented;
    for (int i = 0; i < 128; ++i)
        accented += "\xc3\xa9";
    Boxes.Shown.clear();
    // front() is the only file left, named by the last accepted case. The 256-byte name must be
    // refused whatever the file is called.
    EXPECT_FALSE(Rename(NamesIn(Dir.Path()).front(), accented));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Invalid name.\n\nChange the name !"});
}

TEST_F(RenameDialogTest, ANameThatIsNotUtf8StaysByteExactWhenUnchanged)
{
    const std::string odd = "caf\xe9-\xff.txt"; // Latin-1 bytes
    // other.txt gives a second entry. The sorted listing then shows that the odd name was neither
    // renamed nor duplicated.
    Dir.WriteFile(odd, "bytes");
    Dir.WriteFile("other.txt", "other");
    // Do still returns true for an unchanged name, but renamed stays false.
    EXPECT_TRUE(Rename(odd, odd));
    // The box shows replacement characters; untouched, the name is the item's own bytes.
    EXPECT_EQ(Form.NewName(), odd);
    EXPECT_FALSE(Form.renamed);
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{odd, "other.txt"}));
    // Renaming it to a readable name works from the exact old bytes.
    EXPECT_TRUE(Rename(odd, "cafe.txt"));
    EXPECT_EQ(Dir.ReadFile("cafe.txt"), "bytes");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(RenameDialogTest, AFileRemovedMeanwhileFailsWithOneMessageAndNoNewFile)
{
    Dir.WriteFile("a.txt", "alpha");
    Show("a.txt");
    Form.column = &Col();
    Form.itemMode = false;
    Form.container = nullptr;
    // The item is loaded while the file still exists, and the file is removed before Do. Do
    // therefore works on an entry that is gone.
    Form.LoadItem(Col().IndexOfName("a.txt"));
    fs::remove(Dir / "a.txt"); // another program
    Form.NameComboBox->setEditText(QStringLiteral("b.txt"));
    // Do returns false, reports exactly one error and creates no b.txt.
    EXPECT_FALSE(Form.Do());
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to rename."});
    EXPECT_TRUE(NamesIn(Dir.Path()).empty());
}

TEST_F(RenameDialogTest, AReadOnlyDirectoryRenamesNothingWithOneClearMessage)
{
    // With mode 0555, locked can be listed but no entry can be created or renamed in it. With mode
    // 0755, any user can still pass through Dir.
    fs::create_directory(Dir / "locked");
    Dir.WriteFile("locked/a.txt", "alpha");
    ::chmod((Dir / "locked").c_str(), 0555);
    ::chmod(Dir.Path().c_str(), 0755);
    Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "locked/a.txt");
    // Code 100 means the process still runs as root, where permission bits would not stop the
    // rename. Codes 1 to 3 name the check that failed, and the EXPECT below reports that code.
    const int result = RunAsNobody([this] {
        if (::geteuid() == 0) return 100;
        Form.column = &Col();
        Form.itemMode = false;
        Form.container = nullptr;
        Form.LoadItem(Col().IndexOfName("a.txt"));
        Form.NameComboBox->setEditText(QStringLiteral("b.txt"));
        if (Form.Do()) return 1;
        if (ShownErrors() != std::vector<std::string>{"Failed to rename."}) return 2;
        // The first memo must carry the system's text for EACCES, in addition to the short box.
        if (Window.Memos.front().find("Permission denied") == std::string::npos) return 3;
        return 0;
    });
    ::chmod((Dir / "locked").c_str(), 0755);
    // locked is writable again before this point, so skipping still leaves a directory that can be
    // removed.
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
    // Whoever ran the check, the file inside the read-only directory keeps its name.
    EXPECT_EQ(NamesIn(Dir / "locked"), std::vector<std::string>{"a.txt"});
}

TEST_F(RenameDialogTest, TheArrowKeysRenameAndMoveOnAndCloseAtTheEnd)
{
    Dir.WriteFile("a.txt", "a");
    Dir.WriteFile("b.txt", "b");
    Dir.WriteFile("c.txt", "c");
    Show("b.txt");
    bool opened = false;
    QTimer responder;
    responder.setSingleShot(true);
    // The responder runs inside the modal loop of Form.Dialog. If some other window is modal,
    // rejecting the form still lets Dialog return instead of hanging the test.
    QObject::connect(&responder, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &Form) {
            Form.reject();
            return;
        }
        opened = true;
        QLineEdit *edit = Form.NameComboBox->lineEdit();
        EXPECT_EQ(Form.windowTitle(), QStringLiteral("Rename file"));
        EXPECT_EQ(edit->text(), QStringLiteral("b.txt"));
        // The path label holds the column's directory with a trailing slash.
        EXPECT_EQ(Form.PathLabel->text(), QString::fromStdString(Dir.Path() + "/"));
        // b unchanged: skipped without a question, then c renamed on the last item closes.
        QTest::keyClick(Form.NameComboBox, Qt::Key_Down);
        EXPECT_EQ(edit->text(), QStringLiteral("c.txt"));
        edit->setText(QStringLiteral("c2.txt"));
        QTest::keyClick(Form.NameComboBox, Qt::Key_Down);
    });
    responder.start(0);
    // Dialog returns true because c was renamed, even though b was passed over.
    const bool renamed = Form.Dialog(Col(), false, nullptr);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"a.txt", "b.txt", "c2.txt"}));
    // Passing over an unchanged name and the rename itself raise no box at all.
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(RenameDialogTest, ArrowUpOnTheFirstItemClosesAndWalkingBackFindsTheNewTitle)
{
    Dir.WriteFile("a.txt", "a");
    Dir.WriteFile("b.txt", "b");
    Show("a.txt");
    QTimer responder;
    responder.setSingleShot(true);
    QObject::connect(&responder, &QTimer::timeout, [&] {
        QLineEdit *edit = Form.NameComboBox->lineEdit();
        edit->setText(QStringLiteral("a1.txt"));
        QTest::keyClick(Form.NameComboBox, Qt::Key_Down); // a renamed, b loaded
        QTest::keyClick(Form.NameComboBox, Qt::Key_Up);   // b unchanged, back to the renamed a
        EXPECT_EQ(edit->text(), QStringLiteral("a1.txt"));
        edit->setText(QStringLiteral("a2.txt"));
        QTest::keyClick(Form.NameComboBox,
                        Qt::Key_Up); // renamed again; above the first item the dialog closes
    });
    responder.start(0);
    // Dialog returns true after a was renamed twice. Walking back found the title a1.txt, so the
    // column already held the first new name.
    EXPECT_TRUE(Form.Dialog(Col(), false, nullptr));
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"a2.txt", "b.txt"}));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(RenameDialogTest, ItemModeChangesOnlyTheContainerTitleAndTheMenuItemOpensIt)
{
    Dir.WriteFile("a.txt", "a");
    Dir.WriteFile("b.txt", "b");
    // Container 3 is emptied and filled with two full paths. Column 0 then shows it with the first
    // item focused.
    Main->Containers[3].Clear();
    Main->Containers[3].AddItem(Dir / "a.txt", 0);
    Main->Containers[3].AddItem(Dir / "b.txt", 0);
    Main->ActiveColumnIndex = 0;
    Col().ShowContainer(3);
    Col().FocusIndex(0);
    std::string caption;
    QTimer responder;
    responder.setSingleShot(true);
    QObject::connect(&responder, &QTimer::timeout, [&] {
        caption = Form.windowTitle().toStdString();
        Form.NameComboBox->setEditText(QStringLiteral("renamed.txt"));
        QTest::mouseClick(Form.RenameButton, Qt::LeftButton);
        // Closes the form if the Rename button left it open, so the modal menu action returns.
        if (Form.isVisible()) Form.reject();
    });
    responder.start(0);
    EXPECT_TRUE(Main->ClickMenuItem("RenameContainerItemMenu"));
    EXPECT_EQ(caption, "Rename container item");
    EXPECT_EQ(Main->Containers[3].Titles(),
              (std::vector<std::string>{Dir / "renamed.txt", Dir / "b.txt"}));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"a.txt", "b.txt"}))
        << "no file was touched";
    EXPECT_EQ(Col().Item(0)->Title, Dir / "renamed.txt") << "the container was shown again";
    // "Rename file" in the same column renames the file and the item with it.
    Col().FocusIndex(1);
    // The single-shot responder is started again for the second menu action. It renames b.txt to
    // the now free name renamed.txt.
    responder.start(0);
    EXPECT_TRUE(Main->ClickMenuItem("RenameFileMenu"));
    EXPECT_EQ(caption, "Rename file");
    EXPECT_EQ(Main->Containers[3].Titles(),
              (std::vector<std::string>{Dir / "renamed.txt", Dir / "renamed.txt"}));
    EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"a.txt", "renamed.txt"}));
    EXPECT_EQ(Dir.ReadFile("renamed.txt"), "b");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(RenameDialogTest, TheTimePrefixesGoInFrontOfTheName)
{
    Dir.WriteFile("a.txt", "a");
    Show("a.txt");
    Form.column = &Col();
    // Only the column is set here. The prefix buttons need just a loaded item, not a call to Do.
    Form.LoadItem(Col().IndexOfName("a.txt"));
    const auto prefixed = [this] {
        const std::string text = Form.NameComboBox->currentText().toStdString();
        // The first 14 characters are digits and the 15th is not, and that 15th must begin
        // "_a.txt". For example, 14 digits followed by "_a.txt" gives a 20-character text that
        // passes.
        const bool digits = text.size() > 15 && text.find_first_not_of("0123456789") == 14;
        return digits && text.substr(14) == "_a.txt";
    };
    QTest::mouseClick(Form.NewPrefixByCurrentButton, Qt::LeftButton);
    EXPECT_TRUE(prefixed()) << Form.NameComboBox->currentText().toStdString();
    // The name is reset first, so the second prefix goes in front of "a.txt" and not in front of
    // the first prefix.
    Form.NameComboBox->setEditText(QStringLiteral("a.txt"));
    QTest::mouseClick(Form.NewPrefixByCreationButton, Qt::LeftButton);
    EXPECT_TRUE(prefixed()) << Form.NameComboBox->currentText().toStdString();
}
