// The manual run dialog: the markers, the split of the parameters into arguments, and real
// runs of a script that writes down what it received and where it ran.
#include "app/naming/ManualRunDialog.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

class ManualRunDialogTest : public TStatusTest
{
protected:
    // The script writes to args.tmp and only then moves it to args.txt, so ScriptLines, which
    // waits for args.txt to appear, never reads a half-written list.
    void SetUp() override
    {
        TStatusTest::SetUp();
        // Saved before the working path is replaced, so TearDown can put it back for the tests
        // that follow.
        SavedWorkingPath = ProgramWorkingPath();
        ManualRunForm = &Form;
        // Writes its arguments, one a line, and its working directory beside the results.
        Dir.WriteFile("show-args",
                      "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + Dir / "args.tmp" +
                          "\"\npwd >> \"" + Dir / "args.tmp" + "\"\nmv \"" + Dir / "args.tmp" +
                          "\" \"" + Dir / "args.txt" + "\"\n");
        ::chmod((Dir / "show-args").c_str(), 0755);
        // The run is expected in this subfolder. The dialog's label shows the path with the
        // trailing slash given to SetProgramWorkingPath, while the script's pwd prints it without
        // one.
        fs::create_directory(Dir / "work");
        SetProgramWorkingPath(Dir / "work/");
    }
    // Undoes SetUp in reverse order: the working path, then the global form pointer, then the base
    // fixture.
    void TearDown() override
    {
        SetProgramWorkingPath(SavedWorkingPath);
        ManualRunForm = nullptr;
        TStatusTest::TearDown();
    }
    // Opens the dialog on the active title, fills both boxes and clicks the button.
    void Run(const std::string &program,
             const std::string &parameters,
             QPushButton *TManualRunForm::*button)
    {
        // The zero-delay single-shot timer fires once events are processed while Show has the
        // dialog open. The lambda then reads the label, types into both boxes and clicks the
        // chosen button; reject closes a dialog the click left open, so Show returns.
        QTimer responder;
        responder.setSingleShot(true);
        QObject::connect(&responder, &QTimer::timeout, [&] {
            // Read before anything is typed, so Label holds the working path the dialog showed
            // when it opened.
            Label = Form.WorkingPathLabel->text().toStdString();
            Form.ProgramTitleComboBox->setEditText(QString::fromStdString(program));
            Form.ParametersComboBox->setEditText(QString::fromStdString(parameters));
            QTest::mouseClick(Form.*button, Qt::LeftButton);
            if (Form.isVisible()) Form.reject();
        });
        responder.start(0);
        // The active title "x y.txt" holds a space, so every case also checks that a substituted
        // path stays one argument.
        Form.Show(Dir / "x y.txt");
    }
    // The lines the script wrote, once it has written them.
    std::vector<std::string> ScriptLines()
    {
        // Polls for up to 200 × 25 ms, about 5 s, processing events meanwhile; if the file never
        // appears, the empty vector makes the expectation fail instead of hanging.
        for (int i = 0; i < 200 && !fs::exists(Dir / "args.txt"); ++i)
            QTest::qWait(25);
        std::vector<std::string> lines;
        if (!fs::exists(Dir / "args.txt")) return lines;
        std::string text = Dir.ReadFile("args.txt");
        // Removed after reading, so the next run in the same test waits for its own output.
        fs::remove(Dir / "args.txt");
        // For "a\nb\n" the loop yields {"a", "b"}. After the last newline, at equals the size and
        // the loop ends, so no empty final line is added; text with no final newline keeps its
        // tail through npos.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    std::string SavedWorkingPath;
    TTempDir Dir;
    TManualRunForm Form;
    std::string Label;
};

// With the active title "/d/x y.txt", %p% keeps the directory with its slash, the -e variants drop
// ".txt", %e% keeps the dot, a doubled percent gives one literal percent, and text without markers
// passes through unchanged.
TEST_F(ManualRunDialogTest, TheMarkersOfTheActiveFile)
{
    struct TCase
    {
        const char *Text, *Expected;
    };
    const TCase cases[] = {
        {"%t%", "/d/x y.txt"},
        {"%p%", "/d/"},
        {"%n%", "x y.txt"},
        {"%n-e%", "x y"},
        {"%t-e%", "/d/x y"},
        {"%e%", ".txt"},
        {"[%dt%%dn%]", "[]"},
        {"100%% of %n%", "100% of x y.txt"},
        {"plain", "plain"},
    };
    for (const TCase &c : cases) {
        // Labels a failing expectation with the marker text that was being checked.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ManualRunSubstitute(c.Text, "/d/x y.txt"), c.Expected);
    }
    // A name that holds a marker is not substituted again.
    EXPECT_EQ(ManualRunSubstitute("%n% %t%", "/d/%t%.txt"), "%t%.txt /d/%t%.txt");
    // The second pass: the path holders.
    EXPECT_EQ(ManualRunSubstitute("%phTemp%%n%", "/d/x y.txt"), GetTempPathA() + "x y.txt");
}

// Splitting happens on the typed text, so "/x y.txt" stays one argument with or without quotes
// around %t%. The quotes themselves are removed, and empty parameters give no arguments at all.
TEST_F(ManualRunDialogTest, TheTypedWordsAreSplitBeforeTheMarkersAreFilledIn)
{
    struct TCase
    {
        const char *Parameters;
        std::vector<std::string> Arguments;
    };
    const TCase cases[] = {
        {"%t%", {"/x y.txt"}},
        {"\"%t%\"", {"/x y.txt"}},
        {"-n \"%n%\" --", {"-n", "x y.txt", "--"}},
        {"", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Parameters);
        EXPECT_EQ(ManualRunArguments(c.Parameters, "/x y.txt"), c.Arguments);
    }
}

// Each name must land inside exactly the one argument that held its marker, whatever it carries:
// quotes, shell characters, a newline, a leading dash or a marker. This holds whether the marker
// stands alone, sits in quotes or is glued to "--name=".
TEST_F(ManualRunDialogTest, ANameNeverAddsArgumentsOfItsOwn)
{
    struct TCase
    {
        const char *Label;
        std::string Name;
    };
    const TCase names[] = {
        {"quotes and a space", "a\" \"--output=x"},
        {"a dollar and a semicolon", "$HOME; rm -rf ~"},
        {"a newline", "first\nsecond"},
        {"a leading dash", "--help"},
        {"a tripled quote", "a\"\"\"b"},
        {"a percent marker", "%t%"},
    };
    for (const TCase &c : names) {
        SCOPED_TRACE(c.Label);
        const std::string title = "/d/" + c.Name;
        EXPECT_EQ(ManualRunArguments("%t%", title), std::vector<std::string>{title});
        EXPECT_EQ(ManualRunArguments("-o \"%n%\" --", title),
                  (std::vector<std::string>{"-o", c.Name, "--"}));
        EXPECT_EQ(ManualRunArguments("--name=%n%", title),
                  std::vector<std::string>{"--name=" + c.Name});
    }
    // A real run: the program gets exactly the words typed, the name inside its own.
    const std::string name = "a\" \"--output=stolen; $x";
    // The file exists, so the run works on a real path whose name carries quotes, a space, a
    // semicolon and a dollar.
    Dir.WriteFile(name, "x");
    QTimer responder;
    responder.setSingleShot(true);
    QObject::connect(&responder, &QTimer::timeout, [&] {
        Form.ProgramTitleComboBox->setEditText(QString::fromStdString(Dir / "show-args"));
        Form.ParametersComboBox->setEditText(QStringLiteral("-i %t% --"));
        QTest::mouseClick(Form.RunButton, Qt::LeftButton);
        if (Form.isVisible()) Form.reject();
    });
    responder.start(0);
    Form.Show(Dir / name);
    // The script prints "-i", the whole path, "--" and then its working directory; any extra line
    // would mean the name had been split.
    EXPECT_EQ(ScriptLines(), (std::vector<std::string>{"-i", Dir / name, "--", Dir / "work"}));
    EXPECT_FALSE(fs::exists(Dir / "work/stolen"));
    EXPECT_TRUE(ShownErrors().empty());
}

// With RunNoParamButton the typed parameters are not passed, so the script prints only its working
// directory; both buttons close the dialog after the run.
TEST_F(ManualRunDialogTest, TheProgramGetsItsArgumentsAndTheWorkingPath)
{
    struct TCase
    {
        const char *Parameters;
        QPushButton *TManualRunForm::*Button;
        std::vector<std::string> Lines; // the arguments, then the working directory
    };
    const std::string work = Dir / "work";
    const TCase cases[] = {
        {"%t%", &TManualRunForm::RunButton, {Dir / "x y.txt", work}},
        {"\"%t%\"", &TManualRunForm::RunButton, {Dir / "x y.txt", work}},
        {"\"%t%\"", &TManualRunForm::RunNoParamButton, {work}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Parameters);
        Run(Dir / "show-args", c.Parameters, c.Button);
        EXPECT_EQ(Label, work + "/");
        EXPECT_EQ(ScriptLines(), c.Lines);
        EXPECT_FALSE(Form.isVisible());
    }
    // After the runs, the last parameters and program used stand first in their combo box lists.
    EXPECT_EQ(Form.ParametersComboBox->itemText(0), QStringLiteral("\"%t%\""));
    EXPECT_EQ(Form.ProgramTitleComboBox->itemText(0), QString::fromStdString(Dir / "show-args"));
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_TRUE(Boxes.Shown.empty());
}

// An empty program is refused with a message box. A path that does not exist and a bare name not
// found on the PATH both end in the same error.
TEST_F(ManualRunDialogTest, AMissingProgramFailsAndAnEmptyOneIsRefused)
{
    Run("", "x", &TManualRunForm::RunButton);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "You must specify a file to run.");
    Run(Dir / "no-such-program", "x", &TManualRunForm::RunButton);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to run file."});
    // Emptied between the two failing runs, so the last expectation sees only the error of the
    // last run.
    Window.Memos.clear();
    Run("velmordian-no-such-program-in-path", "", &TManualRunForm::RunButton);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to run file."});
}

// The script is copied under a name with two extensions. Answering No to the question stops the
// run with no error; answering Yes lets it run with its argument "a".
TEST_F(ManualRunDialogTest, TheRunnerAsksAboutADoubleExtension)
{
    fs::copy_file(Dir / "show-args", Dir / "photo.jpg.sh");
    ::chmod((Dir / "photo.jpg.sh").c_str(), 0755);
    Boxes.Answer = MessageBoxAnswer::No;
    Run(Dir / "photo.jpg.sh", "a", &TManualRunForm::RunButton);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The question names the last extension in upper case.
    EXPECT_NE(Boxes.Shown[0].Text.find("File extension \".SH\""), std::string::npos);
    EXPECT_TRUE(ShownErrors().empty());
    Boxes.Answer = MessageBoxAnswer::Yes;
    Run(Dir / "photo.jpg.sh", "a", &TManualRunForm::RunButton);
    EXPECT_EQ(ScriptLines(), (std::vector<std::string>{"a", Dir / "work"}));
}
