// Type-to-find and the quick filter: the matching, the box's keys, the filter with its header,
// navigation that clears it, the key that opens it, and a list of 100,000 entries.
#include "app/columns/ColumnFind.h"

#include "tests/app/main/MainWindowTestFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

TEST(NameMatcherTest, PrefixesFirstThenNamesThatContainTheTextCaseBlindByCodePoint)
{
    TNameMatcher matcher;
    matcher.SetNames({"Zebra.txt", "abc.txt", "xabc", "ÉCOLE", "école.md", "ABCD", "straße", "Ǆemal"});
    const struct
    {
        const char *Text;
        std::vector<int> Expected;
        int Prefixes;
    } cases[] = {
        {"ab", {1, 5, 2}, 2},
        {"ABC", {1, 5, 2}, 2},
        {"abc.", {1}, 1},
        {"xa", {2}, 1},
        {"é", {3, 4}, 2},
        {"COLE", {3, 4}, 0},
        {"e", {0, 3, 4, 6, 7}, 0},
        {"STRASSE", {}, 0}, // one code point for one: no locale folding of ß
        {"ß", {6}, 0},
        {"ǆ", {7}, 1},
        {"nothing", {}, 0},
        {"", {0, 1, 2, 3, 4, 5, 6, 7}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(matcher.Matches(c.Text), c.Expected);
        EXPECT_EQ(matcher.PrefixCount(), c.Prefixes);
    }
    // Typing on narrows among the last matches, and what the narrowing dropped comes back on
    // another text.
    EXPECT_EQ(matcher.Matches("a"), (std::vector<int>{1, 5, 0, 2, 6, 7}));
    EXPECT_EQ(matcher.Matches("ab"), (std::vector<int>{1, 5, 2}));
    EXPECT_EQ(matcher.Matches("abcd"), (std::vector<int>{5}));
    EXPECT_EQ(matcher.Matches("a"), (std::vector<int>{1, 5, 0, 2, 6, 7}));
}

class ColumnFindTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        for (const char *name : {"alpha.txt", "beta.txt", "alphabet.txt", "gamma.txt", "Beta-2.txt", "delta.txt"})
            Dir.WriteFile(name, "x");
        fs::create_directories(Dir / "other");
        Dir.WriteFile("other/z.txt", "z");
        Main->show();
        Load(Dir.Path() + "/");
        Main->FocusColumn(0, true);
    }
    void Load(const std::string &title)
    {
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    void Type(const QString &text)
    {
        QLineEdit *edit = Col().FindBox().FindEdit;
        edit->setText(edit->text() + text);
        emit edit->textEdited(edit->text());
    }
    bool Key(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return QCoreApplication::sendEvent(Col().FindBox().FindEdit, &event) && event.isAccepted();
    }
    std::string Focused() { return ExtractName(Col().ActiveTitle); }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        if (Col().FileList->Empty) return names;
        for (int i = 0; i < Col().FileList->Count(); ++i) names.push_back(ExtractName(Col().Item(i)->Title));
        return names;
    }
    TTempDir Dir;
};

TEST_F(ColumnFindTest, TypingFocusesTheFirstNameThatStartsWithItThenOneThatContainsIt)
{
    Main->Com_FindInColumn();
    TColumnFind &find = Col().FindBox();
    ASSERT_TRUE(find.isVisible());
    // The list sorts "Beta-2.txt" before "beta.txt".
    Type(QStringLiteral("bet"));
    EXPECT_EQ(Focused(), "Beta-2.txt");
    Type(QStringLiteral("a."));
    EXPECT_EQ(Focused(), "beta.txt");
    // Nothing starts with "ha": a name that contains it.
    find.FindEdit->clear();
    Type(QStringLiteral("HA"));
    EXPECT_EQ(Focused(), "alpha.txt");
    // Down and Up go round the other matches: "alpha", "alphabet", then the one containing it.
    find.FindEdit->clear();
    Type(QStringLiteral("alp"));
    EXPECT_EQ(Focused(), "alpha.txt");
    Key(Qt::Key_Down);
    EXPECT_EQ(Focused(), "alphabet.txt");
    Key(Qt::Key_Down);
    EXPECT_EQ(Focused(), "alpha.txt");
    Key(Qt::Key_Up);
    EXPECT_EQ(Focused(), "alphabet.txt");
    // Enter keeps the focus there and closes the box; the list has the keyboard again.
    Key(Qt::Key_Return);
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(Focused(), "alphabet.txt");
    // Esc closes it too.
    Main->Com_FindInColumn();
    EXPECT_TRUE(find.isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(find.isVisible());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(ColumnFindTest, TheFilterShowsOnlyTheMatchesTheHeaderSaysSoAndNavigationClearsIt)
{
    const std::string header = Col().HeaderCaption();
    Main->Com_FilterColumn();
    Type(QStringLiteral("bet"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"alphabet.txt", "Beta-2.txt", "beta.txt"}));
    EXPECT_NE(Col().HeaderCaption().find("filtered"), std::string::npos) << Col().HeaderCaption();
    EXPECT_EQ(Focused(), "alphabet.txt");
    Key(Qt::Key_Down);
    EXPECT_EQ(Focused(), "Beta-2.txt");
    // The selection counts only what is shown; closing the box keeps the filter.
    Col().SelectAllItems(1, false);
    EXPECT_EQ(Col().SelectedCount, 3);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Shown().size(), 3u);
    // No match: an empty list, and the filter can be switched off again.
    Main->Com_FindInColumn();
    Col().FindBox().FindEdit->clear();
    Type(QStringLiteral("zzz"));
    EXPECT_TRUE(Col().FileList->Empty);
    Col().FindBox().FilterButton->click();
    EXPECT_EQ(Shown().size(), 7u);
    EXPECT_EQ(Col().HeaderCaption(), header);
    // Filtered again, then another folder: everything shows there, and the header is plain.
    Col().FindBox().FilterButton->click();
    Col().FindBox().FindEdit->clear();
    Type(QStringLiteral("gam"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"gamma.txt"});
    Load(Dir / "other/");
    EXPECT_EQ(Shown(), std::vector<std::string>{"z.txt"});
    EXPECT_EQ(Col().HeaderCaption(), Dir / "other");
    Load(Dir.Path() + "/");
    EXPECT_EQ(Shown().size(), 7u);
    EXPECT_EQ(Col().SelectedCount, 0);
}

TEST_F(ColumnFindTest, JOpensTheBoxAndTheLettersTypedThereAreNoCommands)
{
    Main->activateWindow();
    if (!QTest::qWaitForWindowActive(Main.get())) GTEST_SKIP() << "the platform activates no window";
    Col().FileList->setFocus();
    QTest::keyClick(Col().FileList, Qt::Key_J);
    TColumnFind &find = Col().FindBox();
    ASSERT_TRUE(find.isVisible());
    ASSERT_TRUE(find.FindEdit->hasFocus());
    // "d" would make a new folder and "o" open the options in the list.
    QTest::keyClicks(find.FindEdit, QStringLiteral("do"));
    EXPECT_EQ(find.FindEdit->text().toStdString(), "do");
    EXPECT_FALSE(fs::exists(Dir / "New folder"));
    QTest::keyClick(find.FindEdit, Qt::Key_Escape);
    QTest::keyClick(Col().FileList, Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(find.FilterButton->isChecked());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(ColumnFindTest, AHundredThousandEntries)
{
    std::vector<std::string> titles;
    titles.reserve(100000);
    for (int i = 0; i < 100000; ++i) titles.push_back(Dir.Path() + "/file_" + std::to_string(100000 + i) + ".txt");
    Col().SetWithList(titles, false);
    Main->Com_FindInColumn();
    Type(QStringLiteral("file_199999"));
    EXPECT_EQ(Focused(), "file_199999.txt");
    Col().FindBox().FilterButton->click();
    Col().FindBox().FindEdit->clear();
    Type(QStringLiteral("9999"));
    // 19999x (10), x9999y (90 of the ten-thousands), ... as the names hold it.
    EXPECT_EQ(Col().FileList->Count(), 19);
    Col().FindBox().FilterButton->click();
    EXPECT_EQ(Col().FileList->Count(), 100000);
}
