// The locate dialog on real directories: the effective filter, similar names, the index
// rules, and the ends of numbered series.
#include "app/search/LocateFileDialog.h"

#include "Libraries/File.h"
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
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

// Fixture that writes files into a temporary directory, shows them in the active column and drives
// one TLocateFileForm; SetUp points LocateFileForm at this form and TearDown clears it before the
// base teardown runs.
class LocateFileDialogTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // Assigned after the base setup so anything reaching the form through LocateFileForm finds
        // this fixture's Form, and cleared in TearDown so it does not point at Form once the
        // fixture goes.
        LocateFileForm = &Form;
    }
    void TearDown() override
    {
        LocateFileForm = nullptr;
        TMainWindowTest::TearDown();
    }
    void Make(const std::vector<std::string> &names)
    {
        // Each file's content is its own name, so no two files share content.
        for (const std::string &name : names)
            Dir.WriteFile(name, name);
    }
    void Show(const std::string &focusName)
    {
        // Loads Dir into the column with focus on focusName, so every case starts from the same
        // focused item.
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / focusName);
    }
    std::string Focused() { return ExtractName(Col().Item(Col().FileList->FocusIndex)->Title); }
    // Opens the dialog, types the text and clicks the button; a dialog left open is cancelled.
    bool Run(const std::string &text, QPushButton *TLocateFileForm::*button, bool similar = false)
    {
        // Form.Dialog runs modally and blocks, so this zero-delay timer fires from inside the
        // dialog's own event loop; Caption is taken there, before typing, so tests can check the
        // filter group's title.
        QTimer responder;
        responder.setSingleShot(true);
        QObject::connect(&responder, &QTimer::timeout, [&] {
            Caption = Form.NameFilterGroupBox->title().toStdString();
            Form.FileNameFilterComboBox->setEditText(QString::fromStdString(text));
            Form.LocateSimilarCheckBox->setChecked(similar);
            QTest::mouseClick(Form.*button, Qt::LeftButton);
            // Without this the modal loop would never return and the test would hang.
            if (Form.isVisible()) QTest::mouseClick(Form.CancelButton, Qt::LeftButton);
        });
        responder.start(0);
        return Form.Dialog(Col());
    }

    TTempDir Dir;
    TLocateFileForm Form;
    std::string Caption;
};

TEST_F(LocateFileDialogTest, TheEffectiveFilter)
{
    struct TCase
    {
        const char *Text;
        bool Similar;
        const char *Filter;
    };
    // Traced: with similar names "can" gains a star on each side, without them only a trailing
    // star; a filter that already ends in a star is kept, and both "*" and "All files" give "*".
    const TCase cases[] = {
        {"can", true, "*can*"},
        {"can", false, "can*"},
        {"*can", true, "*can*"},
        {"can*", false, "can*"},
        {"*", true, "*"},
        {"All files", true, "*"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(EffectiveLocateFilter(c.Text, c.Similar), c.Filter);
    }
}

TEST_F(LocateFileDialogTest, SimilarNamesFindTheFilterInsideNames)
{
    Make({"Alpha.txt", "Grand Canyon 005.bmp", "Pecan.txt"});
    struct TCase
    {
        bool Similar;
        bool Found;
        const char *Focused;
    };
    // Without similar names "can*" matches only names that begin with "can".
    const TCase cases[] = {{true, true, "Grand Canyon 005.bmp"}, {false, false, "Alpha.txt"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Similar);
        Show("Alpha.txt");
        EXPECT_EQ(Run("can", &TLocateFileForm::LocateNextByNameButton, c.Similar), c.Found);
        EXPECT_EQ(Focused(), c.Focused);
    }
    // Caption comes from the last Run, and its range 1...3 matches the three files in the column.
    EXPECT_EQ(Caption, "File name filter or index (1...3)");
    // Upward from the top there is nothing more.
    Show("Alpha.txt");
    Boxes.Shown.clear();
    EXPECT_FALSE(Run("can", &TLocateFileForm::LocatePreviousByNameButton, true));
    // A failed upward search shows exactly one message box and leaves focus unchanged.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "There are no more file name matches.");
    EXPECT_EQ(Focused(), "Alpha.txt");
}

TEST_F(LocateFileDialogTest, TheIndexMustNameAnItem)
{
    Make({"a.txt", "b.txt", "c.txt"});
    struct TCase
    {
        const char *Text;
        const char *Error; // empty: found
        const char *Focused;
    };
    // Indices count from 1 over the three items: 0 and 4 fall outside, text that is not a number
    // is invalid, and empty text has its own message; each failure leaves focus on a.txt.
    const TCase cases[] = {
        {"0", "Invalid index.", "a.txt"},
        {"4", "Invalid index.", "a.txt"},
        {"two", "Invalid index.", "a.txt"},
        {"", "Empty index.", "a.txt"},
        {"3", "", "c.txt"},
        {"1", "", "a.txt"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        Show("a.txt");
        Window.Memos.clear();
        const bool found = Run(c.Text, &TLocateFileForm::LocateByIndexButton);
        // An empty error text marks a case that must succeed.
        EXPECT_EQ(found, *c.Error == 0);
        EXPECT_EQ(Focused(), c.Focused);
        if (*c.Error) {
            // A failure shows the single error "Failed to locate." and puts the detail in the
            // first memo, which is cleared before every run.
            ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to locate."});
            EXPECT_NE(Window.Memos.front().find(c.Error), std::string::npos);
        } else {
            EXPECT_TRUE(Window.Memos.empty());
        }
    }
}

TEST_F(LocateFileDialogTest, TheEndsOfANumberedSeries)
{
    Make({"a1.txt", "a2.txt", "a10.txt", "b1.txt"});
    Show("a2.txt");
    ASSERT_EQ(Focused(), "a2.txt");
    struct TCase
    {
        bool First;
        const char *Expected;
    };
    // From a2.txt the a-series is a1, a2 and a10, so the last end is a10.txt and the first a1.txt;
    // b1.txt is not part of it.
    const TCase cases[] = {{false, "a10.txt"}, {true, "a1.txt"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.First);
        Show("a2.txt");
        const int index = NumberedEnd(Col(), c.First);
        ASSERT_GE(index, 0);
        EXPECT_EQ(ExtractName(Col().Item(index)->Title), c.Expected);
    }
    Show("b1.txt");
    // A series of one file has that file as its first end.
    EXPECT_EQ(ExtractName(Col().Item(NumberedEnd(Col(), true))->Title), "b1.txt");
    // The stem keeps everything before the trailing digits, including the space.
    EXPECT_EQ(SeriesStem("Grand Canyon 005.bmp"), "Grand Canyon ");
    // Through the menu items.
    Show("a2.txt");
    // The menu commands act on the active column, so column 0 is made active first.
    Main->ActiveColumnIndex = 0;
    Main->Com_LocateLastNumbered();
    EXPECT_EQ(Focused(), "a10.txt");
    Main->Com_LocateFirstNumbered();
    EXPECT_EQ(Focused(), "a1.txt");
}

TEST_F(LocateFileDialogTest, AFilterWithAColonIsInvalidSoLocateNextOpensTheDialog)
{
    Make({"a.txt", "b.txt"});
    Show("a.txt");
    // A colon and empty text are both rejected as filters.
    EXPECT_FALSE(IsValidLocateFilter("a:b"));
    EXPECT_FALSE(IsValidLocateFilter(""));
    EXPECT_TRUE(IsValidLocateFilter("b"));
    Form.FileNameFilterComboBox->setEditText(QStringLiteral("a:b"));
    bool opened = false;
    QTimer responder;
    responder.setSingleShot(true);
    // An invalid filter makes LocateNext open the form modally; the timer checks it is the active
    // modal widget and rejects it so LocateNext can return.
    QObject::connect(&responder, &QTimer::timeout, [&] {
        opened = QApplication::activeModalWidget() == &Form;
        Form.reject();
    });
    responder.start(0);
    Form.LocateNext(Col(), true);
    EXPECT_TRUE(opened);
    // A valid filter repeats without the dialog.
    Form.FileNameFilterComboBox->setEditText(QStringLiteral("b"));
    Form.LocateNext(Col(), true);
    EXPECT_EQ(Focused(), "b.txt");
    Boxes.Shown.clear();
    // From b.txt nothing further matches, so one message box is shown and focus stays.
    Form.LocateNext(Col(), true);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "There are no more file name matches.");
    EXPECT_EQ(Focused(), "b.txt");
}

TEST_F(LocateFileDialogTest, TheSimilarNamesBoxIsKeptWithTheOptions)
{
    TStoredTextList empty;
    Form.LocateSimilarCheckBox->setChecked(true);
    Form.ReadSettings(empty);
    // With no stored value ReadSettings unchecks the box instead of keeping its earlier state.
    EXPECT_FALSE(Form.LocateSimilarCheckBox->isChecked()) << "unchecked without a stored value";
    for (bool similar : {true, false}) {
        SCOPED_TRACE(similar);
        TStoredTextList list;
        Form.LocateSimilarCheckBox->setChecked(similar);
        Form.WriteSettings(list);
        // Starting from the opposite value makes the check fail unless ReadBool really found the
        // written key.
        bool stored = !similar;
        list.ReadBool("LocateFile", "LocateSimilar", stored);
        EXPECT_EQ(stored, similar);
        // Flipping the box before reading proves that ReadSettings sets it from the list.
        Form.LocateSimilarCheckBox->setChecked(!similar);
        Form.ReadSettings(list);
        EXPECT_EQ(Form.LocateSimilarCheckBox->isChecked(), similar);
    }
}
