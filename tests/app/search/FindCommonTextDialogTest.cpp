// The find-common-text dialog: the scores of words and paragraphs, the words of a paragraph,
// the limits of a search (minimum matches, the stop after 999 matched paragraphs, the memory
// bound), its settings, and runs of the dialog on a column's selection of real files.
#include "app/search/FindCommonTextDialog.h"

#include "Libraries/Program.h"
#include "Libraries/StoredTextList.h"
#include "app/main/MainDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

// Joins the texts with spaces and parses the line with the delimiter turned off, so each text
// becomes one space-separated word. The filter text is discarded.
TCommonTextWords Words(const std::vector<std::string> &texts)
{
    TCommonTextSettings settings;
    settings.UseDelimiter = false;
    std::string line, filter;
    for (const std::string &text : texts)
        line += text + " ";
    return ParagraphWords(line, settings, filter);
}

// Parses each line with the default settings, which split on '|'. Lines that yield no words, such
// as "1234", are dropped, so paragraph indices count only the kept lines.
TCommonTextFile File(const std::string &title, const std::vector<std::string> &lines)
{
    TCommonTextFile file{title, {}};
    const TCommonTextSettings settings;
    for (const std::string &line : lines) {
        TCommonTextParagraph paragraph;
        paragraph.Words = ParagraphWords(line, settings, paragraph.Filter);
        if (!paragraph.Words.empty()) file.Paragraphs.push_back(paragraph);
    }
    return file;
}

// Splits on '\n' and keeps empty pieces, so a trailing newline leaves a final empty string. For
// example, "a\n" gives {"a", ""}, and an empty text gives {""}. This is why the expected reports
// below end with "".
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// ---- Words and paragraphs ---------------------------------------------------------------------

struct TWordCase
{
    // X is the word sought and Y the word searched. The whole-match mode and the misspelling
    // tolerance go to MatchWordScore, and Score is the expected result.
    const char *X, *Y;
    int WholeMatch, Tolerance;
    int Score;
};

class WordScoreTest : public ::testing::TestWithParam<TWordCase>
{
};

TEST_P(WordScoreTest, ScoreOfXFoundInY)
{
    const TWordCase c = GetParam();
    EXPECT_EQ(MatchWordScore(c.X, c.Y, c.WholeMatch, c.Tolerance), c.Score) << c.X << " in " << c.Y;
}

// The scores are 200 for a whole word, 150 at the start, 100 at the end and 50 inside. Any
// position takes the best place, so SMI in SMITHSON scores 150. Misspelling examples: SMITH and
// SMYTE differ in 2 characters, so they need tolerance 2 and score 200 - 10 = 190. For ABC the cap
// is (3 + 1) / 2 = 2 even at tolerance 3, so XYC (2 differences) scores 190 and XYZ (3
// differences) scores 0.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    WordScoreTest,
    ::testing::Values(
        // The defaults: whole words, no misspelling.
        TWordCase{"SMITH", "SMITH", wmWord, 0, 200},
        TWordCase{"SMITH", "SMITHS", wmWord, 0, 0},
        TWordCase{"SMITHS", "SMITH", wmWord, 0, 0},
        TWordCase{"SMITH", "SMYTH", wmWord, 0, 0},
        // A word at the start of a longer one.
        TWordCase{"SMITH", "SMITHSON", wmLeft, 0, 150},
        TWordCase{"SMITHSON", "SMITH", wmLeft, 0, 0},
        TWordCase{"SON", "SMITHSON", wmLeft, 0, 0},
        // At the end, and inside.
        TWordCase{"SON", "SMITHSON", wmRight, 0, 100},
        TWordCase{"MIT", "SMITH", wmRight, 0, 0},
        TWordCase{"MIT", "SMITH", wmAny, 0, 50},
        TWordCase{"SON", "SMITHSON", wmAny, 0, 100},
        TWordCase{"SMI", "SMITHSON", wmAny, 0, 150},
        // Misspelt: 5 points less per differing character, at most min((length + 1) / 2, t).
        TWordCase{"SMITH", "SMYTH", wmWord, 1, 195},
        TWordCase{"SMITH", "SMITH", wmWord, 1, 200},
        TWordCase{"SMITH", "JONES", wmWord, 1, 0},
        TWordCase{"SMITH", "SMYTE", wmWord, 1, 0},
        TWordCase{"SMITH", "SMYTE", wmWord, 2, 190},
        TWordCase{"SMYTH", "SMITHSON", wmLeft, 1, 145},
        TWordCase{"ABC", "XYC", wmWord, 3, 190},
        TWordCase{"ABC", "XYZ", wmWord, 3, 0},
        // Characters, not bytes: one accented letter is one difference.
        TWordCase{"MÜLLER", "MULLER", wmWord, 1, 195},
        TWordCase{"MÜLLER", "MULLER", wmWord, 0, 0}));

// One against paragraph gives one entry in Matches, whose rank equals the total returned. In the
// matched filter, "->" marks a source word found in an against word and "<-" marks an against word
// found in a source word. Each pair is separated by "; ".
TEST(FindCommonTextMatchTest, PairsOfParagraphsAddTheBestScoreOfEachMatchingPair)
{
    TCommonTextSettings settings;
    settings.WholeMatch = wmLeft;
    settings.MisspellingTolerance = 1;
    TMatchSourceInfo info;
    const std::int32_t rank = MatchParagraphs(Words({"SMITH", "JOHN", "LONDON"}),
                                              "/b.txt",
                                              info,
                                              "SMITHSON; JON; LONDON",
                                              Words({"SMITHSON", "JON", "LONDON"}),
                                              settings);
    // SMITH in SMITHSON 150; JON at the start of JOHN and of LONDON with one difference, 145
    // each (found from the against side); LONDON 200.
    EXPECT_EQ(rank, 150 + 145 + 145 + 200);
    ASSERT_EQ(info.Matches.size(), 1u);
    EXPECT_EQ(info.Matches[0].first, "SMITHSON; JON; LONDON");
    EXPECT_EQ(info.Matches[0].second.AgainstFile, "/b.txt");
    EXPECT_EQ(info.Matches[0].second.MatchedFilter,
              "SMITH -> SMITHSON; JOHN <- JON; LONDON <- JON; LONDON");
    EXPECT_EQ(info.Matches[0].second.Rank, rank);
}

// Minimum is the combo text as the dialog shows it. Counted says whether the against paragraph
// should reach the minimum and be recorded.
struct TMinimumCase
{
    const char *Minimum;
    int Shared; // how many of the source's four words the against paragraph holds
    bool Counted;
};

class MinimumMatchesTest : public ::testing::TestWithParam<TMinimumCase>
{
};

// The against paragraph holds the first Shared source words plus ZULU, which matches none of them.
// Each shared word is a whole match worth 200, so a counted pair ranks 200 * Shared and an
// uncounted one 0 with no entry.
TEST_P(MinimumMatchesTest, AgainstParagraphCountsWithEnoughMatchingPairs)
{
    const TMinimumCase c = GetParam();
    TCommonTextSettings settings;
    settings.MinimumMatches = MinimumMatchesValue(c.Minimum);
    const std::vector<std::string> source = {"ALPHA", "BRAVO", "CHARLIE", "DELTA"};
    std::vector<std::string> against(source.begin(), source.begin() + c.Shared);
    against.push_back("ZULU");
    TMatchSourceInfo info;
    const std::int32_t rank =
        MatchParagraphs(Words(source), "/b", info, "x", Words(against), settings);
    EXPECT_EQ(rank, c.Counted ? 200 * c.Shared : 0);
    EXPECT_EQ(info.Matches.size(), c.Counted ? 1u : 0u);
}

// "All" needs all four words. "All - n" needs four minus n, so "All - 1" counts 3 shared words but
// not 2, and "All - 3" counts 1.
INSTANTIATE_TEST_SUITE_P(Cases,
                         MinimumMatchesTest,
                         ::testing::Values(TMinimumCase{"1", 1, true},
                                           TMinimumCase{"1", 0, false},
                                           TMinimumCase{"3", 2, false},
                                           TMinimumCase{"3", 3, true},
                                           TMinimumCase{"All", 3, false},
                                           TMinimumCase{"All", 4, true},
                                           TMinimumCase{"All - 1", 3, true},
                                           TMinimumCase{"All - 1", 2, false},
                                           TMinimumCase{"All - 3", 1, true}));

// Begin, End and Numbers are combo texts converted by the Value functions. Filter is the expected
// list of extracted words, uppercased and joined by "; ".
struct TParagraphCase
{
    const char *Line;
    const char *Begin, *End;
    bool UseDelimiter;
    const char *Numbers;
    const char *Filter;
};

class ParagraphWordsTest : public ::testing::TestWithParam<TParagraphCase>
{
};

// The word count is checked against the filter: an empty filter means no words, and otherwise
// there is one more word than there are semicolons. No case may leave the global status in error.
TEST_P(ParagraphWordsTest, FilterOfTheExtractedWords)
{
    const TParagraphCase c = GetParam();
    TCommonTextSettings settings;
    settings.BeginExtraction = ExtractionValue(c.Begin);
    settings.EndExtraction = ExtractionValue(c.End);
    settings.UseDelimiter = c.UseDelimiter;
    settings.NumbersMode = NumbersModeValue(c.Numbers);
    std::string filter;
    const TCommonTextWords words = ParagraphWords(c.Line, settings, filter);
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(filter, c.Filter);
    EXPECT_EQ(words.size(),
              filter.empty()
                  ? 0u
                  : static_cast<std::size_t>(std::count(filter.begin(), filter.end(), ';') + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ParagraphWordsTest,
    ::testing::Values(
        TParagraphCase{
            "Smith|John|1234|London", "Start", "End", true, "Include", "SMITH; JOHN; LONDON"},
        TParagraphCase{"Smith|John|1234|London", "1", "2", true, "Include", "JOHN"},
        TParagraphCase{"Smith|John|1234|London", "Last", "End", true, "Include", "LONDON"},
        TParagraphCase{"Smith|John|12345|London", "Start", "End", true, "Only", "12345"},
        TParagraphCase{
            "Smith|John|12345|London", "Start", "End", true, "Ignore", "SMITH; JOHN; LONDON"},
        TParagraphCase{"Smith John Smith London", "2", "3", false, "Include", "JOHN; LONDON"},
        TParagraphCase{
            "Smith John Smith London", "Start", "Last - 1", false, "Include", "SMITH; JOHN"},
        // A four-digit number alone is no word: the paragraph is dropped.
        TParagraphCase{"1234", "Start", "End", true, "Include", ""}));

// On five fields the range 2 to "Last - 1" yields the single word CCC. On three fields the range
// ends before it begins, so the call returns no words and sets the global status to this error.
TEST(FindCommonTextMatchTest, ExtractionRangeThatEndsBeforeItBeginsFailsTheLine)
{
    TCommonTextSettings settings;
    settings.BeginExtraction = ExtractionValue("2");
    settings.EndExtraction = ExtractionValue("Last - 1");
    std::string filter;
    EXPECT_EQ(ParagraphWords("aaa|bbb|ccc|ddd|eee", settings, filter).size(), 1u);
    EXPECT_EQ(filter, "CCC");
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_TRUE(ParagraphWords("aaa|bbb|ccc", settings, filter).empty());
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description,
              "The first extracted word is beyond the last extracted word.");
    // FunStatContext is shared state, so it is reset here; otherwise this test's error would still
    // be set when later tests check IsError.
    FunStatContext.Reset(fsPerfect);
}

// ExtractionValue maps Start to 0, End to -1, Last to -2 and "Last - n" to -2 - n, so "Last - 3"
// gives -5, while numbers stay as they are. MinimumMatchesValue maps "All - n" to -n. With true as
// the third argument, ExtractionRangeError needs End strictly above Start; with false, an equal
// pair passes. A relative end after a non-negative start passes, while Last (-2) against "Last -
// 1" (-3) fails.
TEST(FindCommonTextMatchTest, ItemsSettingsAndLimits)
{
    EXPECT_EQ(ExtractionValue("Start"), 0);
    EXPECT_EQ(ExtractionValue("End"), -1);
    EXPECT_EQ(ExtractionValue("Last"), -2);
    EXPECT_EQ(ExtractionValue("Last - 3"), -5);
    EXPECT_EQ(ExtractionValue("7"), 7);
    EXPECT_EQ(MinimumMatchesValue("All - 2"), -2);
    EXPECT_EQ(MinimumMatchesValue("5"), 5);
    EXPECT_EQ(WholeMatchValue("Any"), wmAny);
    EXPECT_EQ(NumbersModeValue("Only"), 2);
    const std::string higher =
        "The \"End extraction\" value must be higher than the \"Start extraction\" value.";
    const std::string least =
        "The \"End extraction\" value must be at least the \"Start extraction\" value.";
    EXPECT_EQ(ExtractionRangeError(1, 1, true), higher);
    EXPECT_EQ(ExtractionRangeError(-2, -3, true), higher);
    EXPECT_EQ(ExtractionRangeError(1, 1, false), "");
    EXPECT_EQ(ExtractionRangeError(2, 1, false), least);
    EXPECT_EQ(ExtractionRangeError(0, -1, true), "");
    EXPECT_EQ(ExtractionRangeError(3, -2, true), "");
    // The three pairs fit a rule of true only when twice the first number exceeds the second: 12 >
    // 11 is true, while 10 is above neither 11 nor 10.
    EXPECT_FALSE(FilesTooBigForMemory(5, 11));
    EXPECT_TRUE(FilesTooBigForMemory(6, 11));
    EXPECT_FALSE(FilesTooBigForMemory(5, 10));
    // CRLF, a lone CR and LF each end a line, and the empty line between two LFs is kept. Unlike
    // the Lines helper, a final newline adds no empty line.
    EXPECT_EQ(TextFileLines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    // Not UTF-8: read as Latin-1.
    EXPECT_EQ(TextFileLines("M\xFCller\n"), std::vector<std::string>{"Müller"});
}

// ---- The search -------------------------------------------------------------------------------

TEST(FindCommonTextSearchTest, MoreThan999MatchedSourceParagraphsStopTheSearch)
{
    // /a has count paragraphs of "alpha" and is skipped as the active file. Each of its paragraphs
    // is compared with the two paragraphs of /b and matches the first one, so every source
    // paragraph is one match and two steps. MostCommonTextMatches is compared with the counts
    // here: at 999 the run finishes, and at 1000 or 1500 it stops after the 1000th match. For 1500
    // that gives 1000 matches and 2000 steps.
    for (const int count : {999, 1000, 1500}) {
        std::vector<std::string> lines(static_cast<std::size_t>(count), "alpha");
        const std::vector<TCommonTextFile> files = {File("/a", lines),
                                                    File("/b", {"alpha", "bravo"})};
        std::vector<TMatchSourceInfo> results;
        int matches = 0, steps = 0;
        const TCommonTextEnd end =
            FindCommonText(files, 0, {}, results, matches, [&](const TCommonTextStep &) {
                ++steps;
                return false;
            });
        EXPECT_EQ(end, count <= MostCommonTextMatches ? ceDone : ceTooManyMatches) << count;
        EXPECT_EQ(matches, std::min(count, MostCommonTextMatches + 1)) << count;
        EXPECT_EQ(steps, 2 * std::min(count, MostCommonTextMatches + 1)) << count;
    }
}

// Each step string is source paragraph, file index and against paragraph. files[1] keeps only two
// paragraphs, because "1234" gives no words. Both files titled "/a" are skipped, so only files 0
// and 3 are searched, each with paragraphs 0 and 1.
TEST(FindCommonTextSearchTest, StopSkipsFilesOfTheActiveTitleAndSorts)
{
    const std::vector<TCommonTextFile> files = {
        File("/b", {"Jones|Anne", "Smith|John|London"}),
        File("/a", {"Smith|John|London", "Jones|Mary", "1234"}),
        File("/a", {"Smith|John|London"}),
        File("/c", {"Nobody|Here", "Mary|Jones|Paris"})};
    std::vector<TMatchSourceInfo> results;
    int matches = 0;
    std::vector<std::string> where;
    ASSERT_EQ(FindCommonText(files,
                             1,
                             {},
                             results,
                             matches,
                             [&](const TCommonTextStep &step) {
                                 where.push_back(std::to_string(step.SourceParagraph) +
                                                 std::to_string(step.File) +
                                                 std::to_string(step.AgainstParagraph));
                                 return false;
                             }),
              ceDone);
    // The files titled as the active one are left out.
    EXPECT_EQ(where,
              (std::vector<std::string>{"000", "001", "030", "031", "100", "101", "130", "131"}));
    ASSERT_EQ(matches, 2);
    ASSERT_TRUE(SortCommonTextResults(results, nullptr));
    // Equal ranks keep the file order; JONES and MARY in one paragraph rank above JONES alone.
    EXPECT_EQ(results[0].SourceFilter, "SMITH; JOHN; LONDON");
    // 600 is three whole words at 200 each. JONES; MARY also totals 600: 400 from MARY and JONES
    // in /c, plus 200 from JONES in /b. Within that result the matches are ordered by rank, 400
    // before 200.
    EXPECT_EQ(results[0].Rank, 600);
    EXPECT_EQ(results[1].SourceFilter, "JONES; MARY");
    EXPECT_EQ(results[1].Rank, 600);
    ASSERT_EQ(results[1].Matches.size(), 2u);
    EXPECT_EQ(results[1].Matches[0].second.AgainstFilter, "MARY; JONES; PARIS");
    EXPECT_EQ(results[1].Matches[0].second.Rank, 400);
    EXPECT_EQ(results[1].Matches[1].second.AgainstFilter, "JONES; ANNE");

    // A progress callback that returns true aborts the sort, and the call reports false.
    EXPECT_FALSE(SortCommonTextResults(results, [](int) { return true; }));

    // The callback asks to stop on its third call. The search must end with ceStopped and must not
    // call it again.
    int calls = 0;
    EXPECT_EQ(
        FindCommonText(
            files, 1, {}, results, matches, [&](const TCommonTextStep &) { return ++calls == 3; }),
        ceStopped);
    EXPECT_EQ(calls, 3);
}

TEST(FindCommonTextSearchTest, ReportTextAndProgressLine)
{
    // Fields in order: source filter, matches, rank. Each match pairs a paragraph text with the
    // against file, its filter, the matched filter and the rank.
    TMatchSourceInfo info{"SMITH; JOHN", {}, 400};
    info.Matches.push_back({"x", TMatchAgainstInfo{"/b", "SMYTH; JOHN", "JOHN", 200}});
    info.Matches.push_back({"y", TMatchAgainstInfo{"/c", "JOHN; SMITH", "SMITH; JOHN", 400}});
    std::string text;
    ASSERT_TRUE(CommonTextResultsText({info}, text));
    const std::string dashes(50, '-'), equals(50, '=');
    // Indices in the text are one-based. Match entries are indented four spaces and separated by
    // 50 dashes, and each result closes with 50 equals signs.
    EXPECT_EQ(text,
              "Match index: 1\nSource filter: \"SMITH; JOHN\"\nMatch count: 2\nRank: 400\n" +
                  dashes +
                  "\n    Partial match index: 1\n    Against file: \"/b\"\n    Against filter: "
                  "\"SMYTH; JOHN\""
                  "\n    Matched filter: \"JOHN\"\n    Rank: 200\n    " +
                  dashes +
                  "\n    Partial match index: 2\n    Against file: \"/c\"\n    Against filter: "
                  "\"JOHN; SMITH\""
                  "\n    Matched filter: \"SMITH; JOHN\"\n    Rank: 400\n" +
                  equals + "\n");
    EXPECT_EQ(CommonTextReport("/a", 1, 0, "R"),
              equals + "\nSource file: /a\nMatch count: 1\nElapsed time (seconds): 0\n" + equals +
                  "\nR");
    // The step's fields are zero-based and print one-based: source paragraph 2 shows as "Source
    // filter 3", file 0 as "Against file 1" and paragraph 4 as "Against filter 5". With no step,
    // the last argument is printed as the match index.
    const TCommonTextStep step{2, 0, 4};
    EXPECT_EQ(
        CommonTextProgressText(0, 0, 7, &step, -1),
        "Errors 0 | Time 0 | Matches 7 | Source filter 3 | Against file 1 | Against filter 5");
    EXPECT_EQ(CommonTextProgressText(0, 0, 7, nullptr, 3),
              "Errors 0 | Time 0 | Matches 7 | Match index 3");

    // A result begun past 250,000 characters is not written.
    info.SourceFilter = std::string(LongestCommonTextReport, 'A');
    // Writing one result whose source filter is LongestCommonTextReport characters long succeeds,
    // because it starts at 0. With two, the second begins past the limit, so the call returns
    // false.
    EXPECT_TRUE(CommonTextResultsText({info}, text));
    EXPECT_FALSE(CommonTextResultsText({info, info}, text));
}

// The form's matching methods read form.Settings at each call. Switching WholeMatch from left to
// word turns the 150 for SMITH in SMITHSON into 0.
TEST(FindCommonTextFormTest, MatchingOperationsUseTheSettingsOfTheRun)
{
    TFindCommonTextForm form;
    form.Settings.WholeMatch = wmLeft;
    EXPECT_EQ(form.MatchText("SMITH", "SMITHSON"), 150);
    form.Settings.WholeMatch = wmWord;
    EXPECT_EQ(form.MatchText("SMITH", "SMITHSON"), 0);
    std::string filter;
    const TCommonTextWords source = form.ParsePara("Smith|John", filter);
    EXPECT_EQ(filter, "SMITH; JOHN");
    TMatchSourceInfo info;
    EXPECT_EQ(form.FindTextA(source, "/b", info, "JOHN", Words({"JOHN"})), 200);
    ASSERT_EQ(info.Matches.size(), 1u);
    EXPECT_EQ(info.Matches[0].second.MatchedFilter, "JOHN");
    EXPECT_FALSE(FunStatContext.IsError());
}

// ---- The dialog -------------------------------------------------------------------------------

class FindCommonTextDialogTest : public TStatusTest
{
protected:
    // XDG_DATA_HOME is pointed into Root so the program's data lands in the temporary folder; the
    // earlier value is kept for TearDown. a.txt uses CRLF line ends and has a "1234" line that
    // gives no words. Pointing the global FindCommonTextForm at the member Dialog makes the menu
    // command open this dialog.
    void SetUp() override
    {
        TStatusTest::SetUp();
        const char *dataHome = std::getenv("XDG_DATA_HOME");
        SavedDataHome = dataHome ? dataHome : "";
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        std::filesystem::create_directories(Root / "list/sub");
        Root.WriteFile("list/a.txt", "Smith|John|London\r\nJones|Mary|Paris\r\n1234\r\n");
        Root.WriteFile("list/b.txt", "Smyth|John|Leeds\nBrown|Anne|London\n");
        Root.WriteFile("list/c.txt", "Smith|John|London\n");
        UsePortableProgramFolder(Home.Path());
        FindCommonTextForm = &Dialog;
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        Column().LoadDirectory(
            true, -1, -1, std::numeric_limits<int>::min(), -1, Root / "list/a.txt");
        Form->FocusColumn(0, true);
    }
    // The main form is destroyed before the global pointer is cleared. An XDG_DATA_HOME that was
    // empty or unset before is unset again.
    void TearDown() override
    {
        Form.reset();
        FindCommonTextForm = nullptr;
        SetProgramDirectoryOverride("");
        if (SavedDataHome.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", SavedDataHome.c_str(), 1);
        TStatusTest::TearDown();
    }
    TColumn &Column() { return *Form->Columns[0]; }
    // Returns -1 when no row of the column has the full path of list/name.
    int IndexOf(const std::string &name)
    {
        for (int i = 0; i < Column().FileList->Count(); ++i)
            if (Column().Item(i)->Title == Root / ("list/" + name)) return i;
        return -1;
    }
    // Each name must exist; a missing one fails the ASSERT and returns early. SelectedCount is
    // overwritten with the number of names, so the rows are expected to start unselected.
    void Select(const std::vector<std::string> &names)
    {
        for (const std::string &name : names) {
            ASSERT_GE(IndexOf(name), 0) << name;
            Column().Item(IndexOf(name))->Selected = true;
        }
        Column().SelectedCount = static_cast<int>(names.size());
    }
    // Moves the focus to the named row, which makes it the active item the dialog checks.
    void Focus(const std::string &name) { Column().FileList->SetFocusIndex(IndexOf(name)); }
    // Opens the dialog through the File menu's command, clicks "&Find" once it shows, and
    // closes it with "&Cancel" after the run; the report is kept.
    void RunFromMenu()
    {
        // The shot fires once the dialog's event loop runs inside Com_FindCommonText. The report
        // and progress are copied after Find has finished and before Cancel closes the dialog.
        QTimer::singleShot(0, [this] {
            Dialog.FindButton->click();
            Report = Dialog.ReportMemo->toPlainText().toStdString();
            Progress = Dialog.ProgressLabel->text().toStdString();
            Dialog.CancelButton->click();
        });
        Form->Com_FindCommonText();
    }
    // The texts of the message boxes recorded by Boxes, in the order shown.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto &shown : Boxes.Shown)
            texts.push_back(shown.Text);
        return texts;
    }
    // The most recent memo, or an empty string when none was written.
    std::string LastMemo() const
    {
        return Window.Memos.empty() ? std::string() : Window.Memos.back();
    }

    TTempDir Root;
    TTempDir Home;
    std::string SavedDataHome;
    TFindCommonTextForm Dialog;
    std::unique_ptr<TMainForm> Form;
    std::string Report, Progress;
};

TEST_F(FindCommonTextDialogTest, MenuCommandRunsTheDialogAndReports)
{
    Select({"a.txt", "b.txt", "c.txt"});
    Focus("a.txt");
    Form->EnableFileMenuItems();
    EXPECT_TRUE(Form->MenuItem("FindCommonTextMenu")->isEnabled());
    // Tolerance 1 lets SMYTH count for SMITH. Only a.txt's first paragraph matches anything, so
    // the match count is 1, and its rank of 1195 is 600 from c.txt + 395 from SMYTH and JOHN in
    // b.txt + 200 from LONDON in b.txt.
    Dialog.MisspellingComboBox->setCurrentText(QStringLiteral("1"));
    RunFromMenu();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(ShownErrors().empty());
    const std::vector<std::string> lines = Lines(Report);
    const std::string a = Root / "list/a.txt", b = Root / "list/b.txt", c = Root / "list/c.txt";
    const std::string dashes(50, '-'), equals(50, '=');
    ASSERT_GE(lines.size(), 5u) << Report;
    EXPECT_EQ(lines[0], equals);
    EXPECT_EQ(lines[1], "Source file: " + a);
    EXPECT_EQ(lines[2], "Match count: 1");
    EXPECT_EQ(lines[3].rfind("Elapsed time (seconds): ", 0), 0u);
    const std::vector<std::string> rest(lines.begin() + 4, lines.end());
    EXPECT_EQ(rest,
              (std::vector<std::string>{equals,
                                        "Match index: 1",
                                        "Source filter: \"SMITH; JOHN; LONDON\"",
                                        "Match count: 3",
                                        "Rank: 1195",
                                        dashes,
                                        "    Partial match index: 1",
                                        "    Against file: \"" + c + "\"",
                                        "    Against filter: \"SMITH; JOHN; LONDON\"",
                                        "    Matched filter: \"SMITH; JOHN; LONDON\"",
                                        "    Rank: 600",
                                        "    " + dashes,
                                        "    Partial match index: 2",
                                        "    Against file: \"" + b + "\"",
                                        "    Against filter: \"SMYTH; JOHN; LEEDS\"",
                                        "    Matched filter: \"SMITH -> SMYTH; JOHN\"",
                                        "    Rank: 395",
                                        "    " + dashes,
                                        "    Partial match index: 3",
                                        "    Against file: \"" + b + "\"",
                                        "    Against filter: \"BROWN; ANNE; LONDON\"",
                                        "    Matched filter: \"LONDON\"",
                                        "    Rank: 200",
                                        equals,
                                        ""}));
    // a.txt has CRLF line ends, but no '\r' may reach the report.
    EXPECT_EQ(Report.find('\r'), std::string::npos);
    EXPECT_EQ(Progress.rfind("Errors 0 | Time ", 0), 0u) << Progress;
    EXPECT_NE(Progress.find(" | Matches 1"), std::string::npos) << Progress;
    EXPECT_TRUE(Dialog.FindButton->isEnabled());
    EXPECT_FALSE(Dialog.StopButton->isEnabled());
    // After a finished run, Find is enabled again, Stop is disabled and the results list has been
    // emptied.
    EXPECT_TRUE(Dialog.Results.empty());

    // The report goes to the clipboard as it stands.
    Dialog.ReportMemo->setPlainText(QString::fromStdString(Report));
    // Copy takes the memo text exactly as it stands, so the clipboard must equal the report.
    Dialog.CopyReportButton->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Report);
}

TEST_F(FindCommonTextDialogTest, NothingInCommonSaysSoAndEscapeInTheReportCloses)
{
    // b.txt is rewritten so that nothing in a.txt matches. The report is still written, with
    // "Match count: 0", and a message box says so.
    Root.WriteFile("list/b.txt", "Nobody|Here\n");
    Select({"a.txt", "b.txt"});
    Focus("a.txt");
    bool closedByEscape = false;
    // Escape is sent to the report memo, where it must close the dialog. Cancel is clicked only if
    // Escape did not, so that Com_FindCommonText still returns.
    QTimer::singleShot(0, [&] {
        Dialog.FindButton->click();
        Report = Dialog.ReportMemo->toPlainText().toStdString();
        QTest::keyClick(Dialog.ReportMemo, Qt::Key_Escape);
        closedByEscape = !Dialog.isVisible();
        if (!closedByEscape) Dialog.CancelButton->click();
    });
    Form->Com_FindCommonText();
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No matches found."});
    EXPECT_NE(Report.find("Match count: 0"), std::string::npos) << Report;
}

TEST_F(FindCommonTextDialogTest, CancelDuringTheRunStopsItAndCloses)
{
    Select({"a.txt", "b.txt", "c.txt"});
    Focus("a.txt");
    // The inner shot is queued before Find is clicked, so it fires while the run is in progress.
    // The dialog must close with Stop set, and the report keeps only up to the search's status
    // line.
    QTimer::singleShot(0, [this] {
        // Waits until the search takes its first step's messages.
        QTimer::singleShot(0, [this] { Dialog.CancelButton->click(); });
        Dialog.FindButton->click();
        Report = Dialog.ReportMemo->toPlainText().toStdString();
    });
    Form->Com_FindCommonText();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_TRUE(Dialog.Stop);
    EXPECT_EQ(Lines(Report).back(), "Looking for common text...");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FindCommonTextDialogTest, TheActiveItemMustBeASelectedFile)
{
    const std::string prefix = "The active file is not selected or it's not a document: \"";
    // First a.txt has the focus but is not selected. Then the sub folder is both selected and
    // focused, but it is not a document. Each refusal comes before the search, and the report
    // holds only the first status line.
    Select({"b.txt", "c.txt"});
    Focus("a.txt");
    RunFromMenu();
    // Marks sub as selected without raising SelectedCount, which Select set to two.
    Column().Item(IndexOf("sub"))->Selected = true;
    Focus("sub");
    RunFromMenu();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{prefix + Root / "list/a.txt" + "\".",
                                        prefix + Root / "list/sub" + "\"."}));
    EXPECT_EQ(Report, "Checking resources availability...");
}

TEST_F(FindCommonTextDialogTest, RefusalsBeforeAndAfterStarting)
{
    Select({"a.txt", "b.txt"});
    Focus("a.txt");
    // Do is called directly here, without the menu, so the dialog's column must be set by hand.
    Dialog.Column = &Column();
    // An empty delimiter stops before anything changes.
    Dialog.ReportMemo->setPlainText(QStringLiteral("old"));
    // The empty delimiter is refused before the report is touched, so "old" stays in the memo.
    Dialog.DelimiterEdit->clear();
    Dialog.Do();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Empty delimiter."});
    EXPECT_EQ(Dialog.ReportMemo->toPlainText(), QStringLiteral("old"));
    Dialog.DelimiterEdit->setText(QStringLiteral("|"));
    // Files bigger than half the memory.
    Dialog.OnTotalPhysicalMemory = [] { return std::uint64_t{100}; };
    Dialog.Do();
    EXPECT_EQ(Messages().back(), "The size of the files to use is too big.");
    // The hook made the total memory 100 bytes, far less than twice the size of the two files.
    // Clearing it lets later calls use the real figure.
    Dialog.OnTotalPhysicalMemory = nullptr;
    // An impossible range, and one that fails in a line.
    Dialog.BeginExtractionComboBox->setCurrentText(QStringLiteral("3"));
    // 3 to 2 fails the up-front range check.
    Dialog.EndExtractionComboBox->setCurrentText(QStringLiteral("2"));
    Dialog.Do();
    ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to find common text."});
    EXPECT_NE(
        LastMemo().find(
            "The \"End extraction\" value must be higher than the \"Start extraction\" value."),
        std::string::npos);
    // 2 to "Last - 1" passes the up-front check but fails on the three-field lines of a.txt, as in
    // ExtractionRangeThatEndsBeforeItBeginsFailsTheLine. After both errors the controls are
    // enabled again and the global status is clear.
    Dialog.BeginExtractionComboBox->setCurrentText(QStringLiteral("2"));
    Dialog.EndExtractionComboBox->setCurrentText(QStringLiteral("Last - 1"));
    Dialog.Do();
    ASSERT_EQ(ShownErrors().size(), 2u);
    EXPECT_EQ(ShownErrors().back(), "Failed to find common text.");
    EXPECT_NE(LastMemo().find("The first extracted word is beyond the last extracted word."),
              std::string::npos);
    EXPECT_TRUE(Dialog.FindButton->isEnabled());
    EXPECT_TRUE(Dialog.OptionsGroupBox->isEnabled());
    EXPECT_FALSE(FunStatContext.IsError());
}

TEST_F(FindCommonTextDialogTest, TooManyMatchesAbortTheRun)
{
    // A thousand lines of SMITH and a five-digit number each match the SMITH of c.txt. The 1000th
    // matched paragraph goes past the limit of 999 and aborts the run.
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "Smith|" + std::to_string(10000 + i) + "\n";
    Root.WriteFile("list/a.txt", many);
    Select({"a.txt", "b.txt", "c.txt"});
    Focus("a.txt");
    RunFromMenu();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Too many matches. The operation has been aborted.\nChange "
                                       "the options to restrict the matches."});
    EXPECT_EQ(Lines(Report).back(), "The operation has been automatically aborted.");
    EXPECT_NE(Progress.find("Matches 1000"), std::string::npos) << Progress;
}

TEST_F(FindCommonTextDialogTest, StopEndsTheRunAndKeepsTheDialog)
{
    Select({"a.txt", "b.txt", "c.txt"});
    Focus("a.txt");
    Dialog.Column = &Column();
    // Stop is pressed while the search takes its first step's messages.
    QTimer::singleShot(0, [this] { Dialog.StopButton->click(); });
    // Stop is clicked from within this run. The dialog stays open with Find enabled, and no
    // message box appears.
    Dialog.Do();
    EXPECT_EQ(Lines(Dialog.ReportMemo->toPlainText().toStdString()).back(),
              "Looking for common text...");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Dialog.FindButton->isEnabled());
}

TEST_F(FindCommonTextDialogTest, SettingsGoWithTheOptionsText)
{
    Dialog.BeginExtractionComboBox->setCurrentText(QStringLiteral("Last - 2"));
    Dialog.EndExtractionComboBox->setCurrentText(QStringLiteral("7"));
    Dialog.UseDelimiterCheckBox->setChecked(false);
    Dialog.DelimiterEdit->setText(QStringLiteral(";"));
    Dialog.NumbersComboBox->setCurrentText(QStringLiteral("Only"));
    Dialog.WholeMatchComboBox->setCurrentText(QStringLiteral("Right"));
    Dialog.MisspellingComboBox->setCurrentText(QStringLiteral("3"));
    Dialog.MinimumMatchesComboBox->setCurrentText(QStringLiteral("All - 1"));
    TStoredTextList list;
    // The main form writes the dialog's settings under the FindCommonText section.
    Form->WriteOptionsText(list);
    std::string value;
    list.ReadString("FindCommonText", "BeginExtraction", value, false, 100);
    EXPECT_EQ(value, "Last - 2");

    // The global pointer is switched to a second dialog so that ReadOptionsText fills that one,
    // then switched back before the fixture's dialog is used again.
    TFindCommonTextForm other;
    FindCommonTextForm = &other;
    Form->ReadOptionsText(list);
    FindCommonTextForm = &Dialog;
    // The converted values follow the Value functions: "Last - 2" gives -4, "Only" gives 2 and
    // "All - 1" gives -1.
    const TCommonTextSettings s = other.SettingsFromControls();
    EXPECT_EQ(s.BeginExtraction, -4);
    EXPECT_EQ(s.EndExtraction, 7);
    EXPECT_FALSE(s.UseDelimiter);
    EXPECT_EQ(s.Delimiter, ';');
    EXPECT_EQ(s.NumbersMode, 2);
    EXPECT_EQ(s.WholeMatch, wmRight);
    EXPECT_EQ(s.MisspellingTolerance, 3);
    EXPECT_EQ(s.MinimumMatches, -1);

    // Values that are not items give the fallbacks, not the first items.
    for (const char *key : {"BeginExtraction",
                            "EndExtraction",
                            "UseNumbers",
                            "WholeMatch",
                            "MisspellingTolerance",
                            "MinimumMatches"})
        list.WriteString("FindCommonText", key, "bogus");
    // The delimiter setting is a single character, since s.Delimiter compares to ';'. A
    // 32-character value is replaced by the fallback '|'.
    list.WriteString("FindCommonText", "WordDelimiter", std::string(32, '#'));
    other.ReadSettings(list);
    EXPECT_EQ(other.BeginExtractionComboBox->currentText(), QStringLiteral("Start"));
    EXPECT_EQ(other.EndExtractionComboBox->currentText(), QStringLiteral("End"));
    EXPECT_EQ(other.DelimiterEdit->text(), QStringLiteral("|"));
    EXPECT_EQ(other.NumbersComboBox->currentText(), QStringLiteral("Include"));
    EXPECT_EQ(other.WholeMatchComboBox->currentText(), QStringLiteral("Word"));
    EXPECT_EQ(other.MisspellingComboBox->currentText(), QStringLiteral("0"));
    EXPECT_EQ(other.MinimumMatchesComboBox->currentText(), QStringLiteral("1"));
    // A missing section gives the fallbacks too.
    TStoredTextList empty;
    // Unchecked first, so the empty list's fallback has to check the box again.
    other.UseDelimiterCheckBox->setChecked(false);
    other.ReadSettings(empty);
    EXPECT_TRUE(other.UseDelimiterCheckBox->isChecked());
    EXPECT_EQ(other.EndExtractionComboBox->currentText(), QStringLiteral("End"));
}

TEST_F(FindCommonTextDialogTest, AnUnreadableFileEndsTheRun)
{
    Select({"a.txt", "b.txt", "c.txt"});
    Focus("a.txt");
    Dialog.Column = &Column();
    // The folders are opened to 0755 and b.txt closed to 0000. The superuser would read b.txt
    // regardless, so the run is made as nobody.
    chmod(Root.Path().c_str(), 0755);
    chmod((Root / "list").c_str(), 0755);
    chmod((Root / "list/b.txt").c_str(), 0000);
    // Codes 10 to 14 name the first check that failed. The run must stop at the parsing status
    // line, with b.txt named in the memo, Find enabled and the global status clear. A negative
    // result means the switch to nobody could not be made.
    const int result = RunAsNobody([this] {
        Dialog.Do();
        if (ShownErrors() != std::vector<std::string>{"Failed to find common text."}) return 10;
        if (LastMemo().find("Failed to open file.") == std::string::npos) return 11;
        if (LastMemo().find(Root / "list/b.txt") == std::string::npos) return 12;
        const std::vector<std::string> lines =
            Lines(Dialog.ReportMemo->toPlainText().toStdString());
        if (lines.back() != "Parsing files and filters...") return 13;
        return Dialog.FindButton->isEnabled() && !FunStatContext.IsError() ? 0 : 14;
    });
    if (result < 0) GTEST_SKIP() << "this machine cannot switch to the user nobody";
    EXPECT_EQ(result, 0);
}
