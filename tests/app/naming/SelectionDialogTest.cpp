// The selection dialog on real directories: filters accepted and refused, the preset filters,
// directories never selected, and deselection.
#include "app/naming/SelectionDialog.h"

#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "tests/app/main/MainWindowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

// Points the global SelectionForm at this fixture's dialog, so the code under test opens this
// instance. TearDown clears the pointer before the base teardown.
class SelectionDialogTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        SelectionForm = &Form;
    }
    void TearDown() override
    {
        SelectionForm = nullptr;
        TMainWindowTest::TearDown();
    }
    void Show(const std::string &focusName)
    {
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / focusName);
    }
    // Opens the dialog, types the filter and presses Enter in the box; a dialog left open is
    // cancelled.
    bool Run(const std::string &filter, bool select, bool pressActive = false)
    {
        QTimer responder;
        responder.setSingleShot(true);
        // Inside the modal loop, the responder either clicks the active-extension button or types
        // the filter, then presses Return. If the form stays open, the filter was refused; it is
        // then cancelled so Dialog returns, and StayedOpen records this.
        QObject::connect(&responder, &QTimer::timeout, [&] {
            Caption = Form.windowTitle().toStdString();
            if (pressActive)
                QTest::mouseClick(Form.UseActiveFileExtButton, Qt::LeftButton);
            else
                Form.FileNameFilterComboBox->setEditText(QString::fromStdString(filter));
            QTest::keyClick(Form.FileNameFilterComboBox, Qt::Key_Return);
            StayedOpen = Form.isVisible();
            if (StayedOpen) QTest::mouseClick(Form.CancelButton, Qt::LeftButton);
        });
        responder.start(0);
        // select chooses between selecting and deselecting the matches. The cases show that the
        // dialog's caption follows it.
        return Form.Dialog(Col(), select);
    }
    // Reads each item's Selected flag and reduces its title to the bare name, sorted for
    // comparison.
    std::vector<std::string> SelectedNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Col().FileList->Count(); ++i)
            if (Col().Item(i)->Selected) names.push_back(ExtractName(Col().Item(i)->Title));
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDir Dir;
    TSelectionForm Form;
    std::string Caption;
    bool StayedOpen = false;
};

// The two directories have names that fit the filters, and neither may ever be selected. b.TXT is
// matched by "*.txt" regardless of letter case.
TEST_F(SelectionDialogTest, FiltersSelectFilesAndNeverDirectories)
{
    fs::create_directory(Dir / "notes.txt.d");
    fs::create_directory(Dir / "pictures.jpg");
    Dir.WriteFile("a.txt", "a");
    Dir.WriteFile("b.TXT", "b");
    Dir.WriteFile("c.md", "c");
    Dir.WriteFile("photo.jpg", "p");
    struct TCase
    {
        const char *Filter;
        std::vector<std::string> Selected;
    };
    const TCase cases[] = {
        {"*.txt", {"a.txt", "b.TXT"}},
        {"*.txt;*.md", {"a.txt", "b.TXT", "c.md"}},
        {"?.md", {"c.md"}},
        {"Picture files", {"photo.jpg"}},
        {"all files", {"a.txt", "b.TXT", "c.md", "photo.jpg"}},
        {"*", {"a.txt", "b.TXT", "c.md", "photo.jpg"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Filter);
        Show("a.txt");
        // The selection is cleared before each case, so a case's result never includes the
        // previous one.
        Col().SelectAllItems(0, false);
        Boxes.Shown.clear();
        EXPECT_TRUE(Run(c.Filter, true));
        EXPECT_EQ(Caption, "Select");
        EXPECT_EQ(SelectedNames(), c.Selected);
        EXPECT_TRUE(Boxes.Shown.empty());
    }
    // The filter entered last, "*", is now the first entry of the filter box's list.
    EXPECT_EQ(Form.FileNameFilterComboBox->itemText(0), QStringLiteral("*"));
    // Deselecting by filter keeps the rest.
    EXPECT_TRUE(Run("*.txt", false));
    EXPECT_EQ(Caption, "Deselect");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"c.md", "photo.jpg"}));
    EXPECT_EQ(Col().SelectedCount, 2);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(SelectionDialogTest, PicturesInAColumnWithoutPicturesFindNoMatches)
{
    fs::create_directory(Dir / "album.png");
    Dir.WriteFile("a.txt", "a");
    Show("a.txt");
    // The only picture name belongs to a directory, so Dialog still returns true after one "No
    // matches found." box.
    EXPECT_TRUE(Run("Picture files", true));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "No matches found.");
    EXPECT_TRUE(SelectedNames().empty());
    EXPECT_EQ(Col().SelectedCount, 0);
}

TEST_F(SelectionDialogTest, InvalidFiltersKeepTheDialogOpen)
{
    struct TCase
    {
        const char *Filter;
        bool Container, Valid;
    };
    // Outside a container, empty text and the characters ':', '|', '/' and '\' are refused. In a
    // container, a filter with slashes is accepted, but '"' is still refused.
    const TCase cases[] = {
        {"", false, false},
        {"a:b", false, false},
        {"*.txt|x", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"/home/*", true, true},
        {"a\"b", true, false},
        {"*.txt", false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(IsValidSelectionFilter(c.Filter, c.Container), c.Valid);
    }
    Dir.WriteFile("a.txt", "a");
    Show("a.txt");
    // A refused filter keeps the form open with one box. It then takes Cancel to close it, and
    // Dialog returns false.
    EXPECT_FALSE(Run("a:b", true));
    EXPECT_TRUE(StayedOpen);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Filter is invalid.");
}

TEST_F(SelectionDialogTest, ActiveTakesTheExtensionOfTheActiveFile)
{
    Dir.WriteFile("a.txt", "a");
    Dir.WriteFile("b.md", "b");
    Dir.WriteFile("c.md", "c");
    Show("b.md");
    // The filter text is ignored here. The button fills in "*.md" from the focused b.md, and
    // Return selects both .md files.
    EXPECT_TRUE(Run("", true, true));
    EXPECT_EQ(Form.FileNameFilterComboBox->currentText(), QStringLiteral("*.md"));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b.md", "c.md"}));
}

TEST_F(SelectionDialogTest, AContainerColumnMatchesWholeTitles)
{
    fs::create_directory(Dir / "one");
    fs::create_directory(Dir / "two");
    Dir.WriteFile("one/a.txt", "a");
    Dir.WriteFile("two/b.txt", "b");
    Col().ContainerIndex = 0;
    // In a container column, the filter is matched against whole paths. "*two*" therefore fits
    // Dir/two/b.txt through its directory part, and it fits the directory item Dir/two as well.
    Col().SetWithList({Dir / "one/a.txt", Dir / "two/b.txt", Dir / "two"}, false);
    Col().FocusIndex(0);
    EXPECT_TRUE(Run("*two*", true));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"b.txt"})
        << "the directory item is never selected";
}
