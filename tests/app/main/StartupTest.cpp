// The program's start-up run for real in child processes: two runs against one options folder
// with a person acting through the keyboard and the mouse, and the program file ended by the
// signals that ask a program to end.
//
// The parent creates no application object; each child runs the whole start-up, with every
// folder of the program (its own folder, home, XDG folders, temporary files) in a temporary
// directory, so neither the user's options nor the build folder are touched.
#include "app/main/Startup.h"

#include "Libraries/History.h"
#include "Libraries/Install.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/qt/QtErrorWindow.h"
#include "tests/support/HangingMount.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The variables that lead the program to its folders, with their place below the root.
const struct
{
    const char *Name;
    const char *Below;
} FolderVariables[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"TMPDIR", "tmp"},
};

// The program's folder below the root: writable, so once it holds "Options/" it is a portable
// copy and the options live there.
std::string ProgramFolder(const TTempDir &root)
{
    return root / "program/";
}

std::string OptionsFile(const TTempDir &root, const std::string &name)
{
    return ProgramFolder(root) + "Options/" + name;
}

// The options of a copy that is not portable: in the XDG configuration folder.
std::string ConfigOptionsFile(const TTempDir &root, const std::string &name)
{
    return root / ("config/Velmordian/" + name);
}

void MakeFolders(const TTempDir &root)
{
    for (const auto &variable : FolderVariables)
        fs::create_directories(root / variable.Below);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::create_directories(ProgramFolder(root));
}

// Variables a test adds to its runs (a private session bus).
std::vector<std::string> ExtraVariables;

// The environment of a run: the parent's, with the folders in the root and the offscreen screen;
// no session bus but the test's own, so that a run never meets a program of the desktop.
std::vector<std::string> RunEnvironment(const TTempDir &root)
{
    std::vector<std::string> variables;
    const auto ours = [](const std::string &entry) {
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_", 0) == 0) return true;
        if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) return true;
        for (const auto &variable : FolderVariables)
            if (entry.rfind(std::string(variable.Name) + "=", 0) == 0) return true;
        return false;
    };
    for (char **entry = environ; *entry; ++entry)
        if (!ours(*entry)) variables.push_back(*entry);
    for (const auto &variable : FolderVariables)
        variables.push_back(std::string(variable.Name) + "=" + (root / variable.Below));
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.insert(variables.end(), ExtraVariables.begin(), ExtraVariables.end());
    return variables;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Far beyond what a run takes: the bound on a run that hangs, not a measure of speed.
constexpr unsigned HangSeconds = 120;

// A child's report: its exit code, or 128 + the signal that ended it.
int ExitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What the person in a child found wrong, each line on the child's standard error.
int Failures = 0;
// When the child began its run.
std::chrono::steady_clock::time_point RunStarted;

void Check(bool holds, const std::string &what)
{
    if (holds) return;
    ++Failures;
    std::fprintf(stderr, "Check failed in the child: %s\n", what.c_str());
}

std::function<void()> Person;
// The report of every error dialog the child's program showed; the person's stand-in answers
// each with Okay.
std::vector<std::string> ErrorReports;

// Answers an error dialog that waits in front of the main window.
bool AnswerErrorDialog()
{
    auto *dialog = dynamic_cast<TQtErrorWindow *>(QApplication::activeModalWidget());
    if (!dialog) return false;
    ErrorReports.push_back(dialog->MainMemo->toPlainText().toStdString());
    QTest::mouseClick(dialog->OkayButton, Qt::LeftButton);
    return true;
}

// As a person clicks the main window; the keys reach the window's own handling only then.
void BringMainWindowToFront()
{
    if (MainForm->isActiveWindow()) return;
    MainForm->activateWindow();
    // The offscreen screen hands the activation on by events.
    Check(QTest::qWaitFor([] { return MainForm->isActiveWindow(); }),
          "the main window becomes active");
}

// The person starts once the main window is up and no modal window is in the way.
void ActWhenUp()
{
    // The installer has its own window and no main window.
    if (InstallForm) {
        if (!InstallForm->isVisible()) {
            QTimer::singleShot(10, &ActWhenUp);
            return;
        }
        Person();
        return;
    }
    if (!MainForm || !MainForm->Initialised || !MainForm->isVisible() ||
        QApplication::activeModalWidget()) {
        AnswerErrorDialog();
        QTimer::singleShot(10, &ActWhenUp);
        return;
    }
    BringMainWindowToFront();
    Person();
}

// Runs in the application object's constructor, when timers can first be started.
void SchedulePerson()
{
    QTimer::singleShot(0, &ActWhenUp);
}

// Called in the parent with the child's process id once it runs (a test may watch it).
std::function<void(pid_t)> OnChildStarted;

// Runs the program's start-up in a child process with its folders in the root, and the person
// acting in it. The child's exit code is the number of failed checks, or 100 when the program
// itself ended with another code than 0.
int RunInChild(const TTempDir &root,
               std::function<void()> person,
               std::vector<std::string> arguments = {"velmordian"},
               const std::string &programDirectory = {})
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::vector<std::string> variables = RunEnvironment(root);
        ::clearenv();
        for (const std::string &variable : variables) {
            const auto equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
        }
        // A run that hangs ends here instead of holding up the suite.
        ::alarm(HangSeconds);
        RunStarted = std::chrono::steady_clock::now();
        SetProgramDirectoryOverride(programDirectory.empty() ? ProgramFolder(root) : programDirectory);
        Person = std::move(person);
        qAddPreRoutine(&SchedulePerson);
        std::vector<char *> argv;
        for (std::string &argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int code = RunProgram(static_cast<int>(arguments.size()), argv.data());
        std::fflush(nullptr);
        ::_exit(code != 0 ? 100 : Failures);
    }
    if (child > 0 && OnChildStarted) OnChildStarted(child);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return ExitCodeOf(status);
}

MyTPanel *ActiveList()
{
    return MainForm->ActiveColumn().FileList;
}

// A key typed into the active list of the main window.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    BringMainWindowToFront();
    QTest::keyClick(ActiveList(), key, modifiers);
}

// Clicks the page of the options dialog that holds the check box, then the box's indicator at
// its left end.
void ClickOptionsCheckBox(const std::string &section, const std::string &key)
{
    QCheckBox *box = OptionsForm->CheckBoxOf(section, key);
    Check(box != nullptr, "the options dialog has a box for " + key);
    if (!box) return;
    QTabBar *tabs = OptionsForm->Pages->tabBar();
    for (int page = 0; page < OptionsForm->Pages->count(); ++page)
        if (OptionsForm->Pages->widget(page)->isAncestorOf(box))
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    Check(box->isVisible(), "the page of " + key + " is shown");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

// Alt+F4, which ends the run; a window that stays open is closed all the same.
void CloseByKey()
{
    Key(Qt::Key_F4, Qt::AltModifier);
    Check(!MainForm->isVisible(), "Alt+F4 closes the main window");
    if (MainForm->isVisible()) MainForm->close();
}

std::string DocumentsFolder(const TTempDir &root)
{
    return root / "home/Documents/";
}

// The first run: a bar toggled by its key, an option changed in the options dialog, the second
// column moved into a folder, another board shown, the program closed by its key.
void ActInTheFirstRun(const TTempDir &root)
{
    Check(!ProgramOptions.ShowColumnInfo && !ProgramOptions.ShowGrid, "the defaults at start");
    Key(Qt::Key_F8, Qt::ShiftModifier);
    Check(ProgramOptions.ShowColumnInfo, "Shift+F8 shows the column info bar");

    QTimer::singleShot(0, [] {
        Check(OptionsForm && OptionsForm->isVisible(), "the options dialog is open");
        if (!OptionsForm) return;
        ClickOptionsCheckBox("FileList", "ShowGrid");
        QTest::mouseClick(OptionsForm->OkayButton, Qt::LeftButton);
    });
    Key(Qt::Key_O);
    Check(ProgramOptions.ShowGrid, "the options dialog's Okay applies \"Show grid\"");

    Key(Qt::Key_Right);
    Check(MainForm->ActiveColumnIndex == 1, "Right focuses the second column");
    Check(MainForm->ActiveColumn().ActiveTitle == DocumentsFolder(root) + "Projects",
          "the second column shows the documents with their only folder focused, not \"" +
              MainForm->ActiveColumn().ActiveTitle + "\"");
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    Check(MainForm->Columns[1]->ActiveTitle.rfind(DocumentsFolder(root) + "Projects/", 0) == 0,
          "Return enters the folder, not \"" + MainForm->Columns[1]->ActiveTitle + "\"");

    Key(Qt::Key_2);
    Check(MainForm->Boards.ActiveBoard == 1, "the key 2 shows the board \"Temp\"");
    CloseByKey();
}

// The second run: everything the first one changed is back; then the first board again.
void CheckInTheSecondRun(const TTempDir &root)
{
    const std::string projects = DocumentsFolder(root) + "Projects/";
    Check(!ProgramOptions.FirstRun, "FirstRun is false");
    Check(ProgramOptions.ShowColumnInfo, "the column info bar option is back");
    Check(MainForm->InfoBarsArea->isVisible(), "the column info bar is shown");
    Check(ProgramOptions.ShowGrid, "\"Show grid\" is back");
    Check(MainForm->Boards.ActiveBoard == 1, "the board \"Temp\" is active");
    Check(MainForm->windowTitle() == QStringLiteral("Velmordian - \"Temp\""), "the caption");
    Check(MainForm->Columns[0]->ActiveTitle.rfind(root / "tmp/", 0) == 0,
          "the board's first column shows the temporary folder, not \"" +
              MainForm->Columns[0]->ActiveTitle + "\"");
    Check(MainForm->Boards.Items[0].ActiveTitle[1].rfind(projects, 0) == 0,
          "the first board's second column is in the folder, not \"" +
              MainForm->Boards.Items[0].ActiveTitle[1] + "\"");
    int documents = -1;
    for (int i = 0; i < PathsHistory.count(); ++i)
        if (PathsHistory.Entry(i).title.rfind(DocumentsFolder(root), 0) == 0) documents = i;
    Check(documents >= 0, "the history of visited directories holds the documents");

    Key(Qt::Key_1);
    Check(MainForm->Boards.ActiveBoard == 0, "the key 1 shows the board \"Main\"");
    Check(MainForm->Columns[1]->ActiveTitle.rfind(projects, 0) == 0,
          "the second column is in the folder, not \"" + MainForm->Columns[1]->ActiveTitle + "\"");
    CloseByKey();
}

// Starts a program file with the root's folders and the arguments; -1 when it cannot start.
pid_t SpawnProgram(const std::string &program, const TTempDir &root, std::vector<std::string> arguments = {});

// Starts the program file copied into the root's program folder; -1 when it cannot start.

pid_t StartProgramFile(const TTempDir &root)
{
    const std::string program = ProgramFolder(root) + "velmordian";
    fs::copy_file(VELMORDIAN_PROGRAM_FILE, program, fs::copy_options::overwrite_existing);
    return SpawnProgram(program, root);
}

pid_t SpawnProgram(const std::string &program, const TTempDir &root, std::vector<std::string> arguments)
{
    std::vector<std::string> variables = RunEnvironment(root);
    std::vector<char *> environment;
    for (std::string &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    // The signals start with their default actions, even when the tests run in the background
    // of a shell that ignores them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    arguments.insert(arguments.begin(), program);
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    std::fflush(nullptr);
    const int failed =
        posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? child : -1;
}

// True once the process catches the signal (its handler is installed just before the message
// loop starts); false when the process ended first or never came that far.
bool WaitUntilCaught(pid_t process, int signal)
{
    const unsigned long long bit = 1ull << (signal - 1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        int status = 0;
        if (::waitpid(process, &status, WNOHANG) != 0) return false;
        std::ifstream in("/proc/" + std::to_string(process) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit))
                return true;
        ::usleep(20000);
    }
    ::kill(process, SIGKILL);
    ::waitpid(process, nullptr, 0);
    return false;
}

// Once the error dialog is open: what it shows is checked, then a person answers "&Okay".
void AnswerTheErrorDialog()
{
    QWidget *modal = QApplication::activeModalWidget();
    auto *window = dynamic_cast<TQtErrorWindow *>(modal);
    if (!window) {
        // The plain message box stands in when the error dialog is gone.
        Check(!modal, "the error dialog opens, not another window");
        if (modal) QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        QTimer::singleShot(10, &AnswerTheErrorDialog);
        return;
    }
    const std::string memo = window->MainMemo->toPlainText().toStdString();
    Check(memo.find("Failed to perform.") != std::string::npos, "the message, not " + memo);
    Check(memo.find("Unhandled exception: The start-up broke.") != std::string::npos,
          "the escaped failure in the report, not " + memo);
    QTest::mouseClick(window->OkayButton, Qt::LeftButton);
}

// A failure that escapes the guarded start-up once every dialog exists.
void FailOnceTheDialogsExist()
{
    QTimer::singleShot(0, &AnswerTheErrorDialog);
    throw std::runtime_error("The start-up broke.");
}

} // namespace

TEST(StartupTest, OptionsColumnsBoardsAndHistoriesComeBackInTheNextRun)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(DocumentsFolder(root) + "Projects");
    // Not a fresh installation: the wizard stays closed.
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";

    ASSERT_EQ(RunInChild(root, [&] { ActInTheFirstRun(root); }), 0);
    const std::string text = ReadText(OptionsFile(root, "Velmordian.ini"));
    EXPECT_NE(text.find("ShowGrid=TRUE\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ActiveBoard=1\r\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(OptionsFile(root, "Velmordian.vdo")));

    EXPECT_EQ(RunInChild(root, [&] { CheckInTheSecondRun(root); }), 0);
    EXPECT_NE(ReadText(OptionsFile(root, "Velmordian.ini")).find("ActiveBoard=0\r\n"),
              std::string::npos);
}

TEST(StartupTest, TheSignalsThatAskToEndCloseTheProgramWhichSavesItsOptions)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TTempDir root;
        MakeFolders(root);
        const pid_t program = StartProgramFile(root);
        ASSERT_GT(program, 0);
        if (!WaitUntilCaught(program, signal)) {
            ADD_FAILURE() << "The program did not come up to catching the signal.";
            continue;
        }
        ASSERT_EQ(::kill(program, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(ExitCodeOf(status), 0);
        // A fresh installation: the first run wrote the options text file and the data file.
        EXPECT_NE(ReadText(ConfigOptionsFile(root, "Velmordian.ini")).find("FirstRun=FALSE\r\n"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(ConfigOptionsFile(root, "Velmordian.vdo")));
    }
}

TEST(StartupTest, OnlyAWritableFolderThatHoldsOptionsIsAPortableCopy)
{
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "with Options/" : "without Options/");
        TTempDir root;
        MakeFolders(root);
        if (portable) fs::create_directories(ProgramFolder(root) + "Options");
        const pid_t program = StartProgramFile(root);
        ASSERT_GT(program, 0);
        ASSERT_TRUE(WaitUntilCaught(program, SIGTERM));
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_EQ(ExitCodeOf(status), 0);
        for (const char *name : {"Velmordian.ini", "Velmordian.vdo"}) {
            EXPECT_EQ(fs::exists(OptionsFile(root, name)), portable) << name;
            EXPECT_EQ(fs::exists(ConfigOptionsFile(root, name)), !portable) << name;
        }
        EXPECT_EQ(fs::exists(ProgramFolder(root) + "Plugins"), portable);
        EXPECT_EQ(fs::exists(root / "data/Velmordian/Plugins"), !portable);
        EXPECT_EQ(fs::exists(ProgramFolder(root) + "Options"), portable)
            << "a folder that is not portable gets no options";
    }
}

TEST(StartupTest, ADamagedOptionsDataFileIsKeptAsBadBeforeTheCloseSavesOverIt)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    ASSERT_EQ(RunInChild(root, [] { CloseByKey(); }), 0);
    const std::string data = OptionsFile(root, "Velmordian.vdo");
    std::string damaged = ReadText(data);
    ASSERT_GT(damaged.size(), 48u);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    std::ofstream(data, std::ios::binary | std::ios::trunc) << damaged;

    EXPECT_EQ(RunInChild(root,
                         [&] {
                             Check(ErrorReports.size() == 1, "one error dialog at the start");
                             const std::string report = ErrorReports.empty() ? "" : ErrorReports[0];
                             Check(report.find("Failed to load. Data is probably corrupted.") !=
                                       std::string::npos,
                                   "the load's message, not \"" + report + "\"");
                             Check(report.find("Invalid integrity check.") != std::string::npos,
                                   "the cause");
                             Check(report.find(
                                       "The damaged file will be kept as \"" + ProgramFolder(root) +
                                       "Options/Velmordian.vdo.bad\".") != std::string::npos,
                                   "the message says where the damaged file goes");
                             CloseByKey();
                         }),
              0);
    EXPECT_EQ(ReadText(data + ".bad"), damaged);
    EXPECT_NE(ReadText(data), damaged);
    // The file the close wrote loads without a word.
    EXPECT_EQ(RunInChild(root,
                         [] {
                             Check(ErrorReports.empty(), "no error dialog");
                             CloseByKey();
                         }),
              0);
    EXPECT_EQ(ReadText(data + ".bad"), damaged);
}

TEST(StartupTest, AFailureThatEscapesTheStartUpIsShownByAnErrorDialogThatStillExists)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    OnDialogsCreated = &FailOnceTheDialogsExist;
    const int code = RunInChild(root, [] {});
    OnDialogsCreated = nullptr;
    EXPECT_EQ(code, 0) << "0: shown and answered; 100: the run ended with another code; "
                          "128 and more: a signal ended it";
}

TEST(StartupTest, StartingMakesNoFolderInTheHomeButTheProgramsOwnAndShowsItsIcon)
{
    TTempDir root;
    MakeFolders(root);
    // A user of few folders: no documents, music, pictures, videos, desktop or start-up folder.
    // His options say the first run is over, so no wizard waits.
    fs::create_directories(root / "config/Velmordian");
    std::ofstream(ConfigOptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    const int code = RunInChild(root, [] {
        Check(!MainForm->windowIcon().isNull(), "the main window shows the program's icon");
        Check(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)), "the icon has its large size");
        // The menu offers the folders the user has, and no other.
        QMenu *locations = MainForm->MenuItem("SystemLocationsMenu")->menu();
        Check(locations != nullptr, "the system locations menu");
        if (locations) emit locations->aboutToShow();
        Check(!MainForm->MenuItem("SysLocMenu_Music")->isVisible(), "no \"Music\" without a music folder");
        Check(!MainForm->MenuItem("SysLocMenu_Startup")->isVisible(), "no \"Startup\" without a start-up folder");
        Check(MainForm->MenuItem("SysLocMenu_Temporary")->isVisible(), "\"Temporary\" is always there");
        CloseByKey();
    });
    EXPECT_EQ(code, 0);
    const auto entries = [&](const std::string &below) {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(root / below))
            names.push_back(entry.path().string().substr(root.Path().size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(entries("home"), std::vector<std::string>{}) << "nothing made in the home";
    for (const char *below : {"config", "data"})
        for (const std::string &name : entries(below))
            EXPECT_EQ(name.rfind(std::string(below) + "/Velmordian", 0), 0u) << name;
}

namespace {

// Where the child's installer notes the program it would start.
std::string StartedNote;

// Answers every question with Yes and every message with OK while the run lasts.
void AnswerYesToEverything()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        if (!yes) yes = box->button(QMessageBox::Ok);
        if (yes) yes->click();
    }
    QTimer::singleShot(20, &AnswerYesToEverything);
}

} // namespace

TEST(StartupTest, APackageInstallsItsProgramWhichRunsAndUninstallsLeavingNothingBehind)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(root / "home/Desktop");
    // The package, as the build lays it out.
    const std::string package = root / "pkg/Velmordian 8";
    const std::string layout = std::string("'") + CMAKE_COMMAND + "' --install '" + VELMORDIAN_BINARY_DIR +
                               "' --prefix '" + package + "' > /dev/null";
    ASSERT_EQ(std::system(layout.c_str()), 0);
    ASSERT_TRUE(fs::exists(package + "/Install"));
    // The package brings the program's icon in every size of the icon theme and its metainfo.
    for (const char *size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(package + "/share/icons/hicolor/" + size + "/apps/velmordian.png")) << size;
    EXPECT_TRUE(fs::exists(package + "/share/icons/hicolor/scalable/apps/velmordian.svg"));
    const std::string metainfo = package + "/share/metainfo/org.velmordian.velmordian.metainfo.xml";
    ASSERT_TRUE(fs::exists(metainfo));
    if (std::system("command -v appstreamcli >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("appstreamcli validate --no-net '" + metainfo + "' >/dev/null").c_str()), 0);
    } else {
        std::printf("appstreamcli is missing (package appstream): the metainfo is not validated\n");
    }
    const std::string apps = root / "Apps";
    fs::create_directories(apps);
    const std::string target = apps + "/Velmordian 8";
    StartedNote = root / "started.txt";

    // The person installs through the window of the package's "Install".
    const int installing = RunInChild(
        root,
        [&] {
            TInstallForm::StartProgram = [](const std::string &program, const std::string &) {
                std::ofstream(StartedNote) << program;
                return true;
            };
            Check(InstallForm->windowTitle() == QStringLiteral("Install Velmordian"), "the installer's caption");
            InstallForm->PackageProgramFile = "Install";
            InstallForm->InstallToEdit->setText(QString::fromStdString(apps + "/"));
            QTimer::singleShot(0, &AnswerYesToEverything);
            QTest::mouseClick(InstallForm->InstallButton, Qt::LeftButton);
        },
        {package + "/Install"},
        package + "/");
    EXPECT_EQ(installing, 0);
    const std::string program = target + "/Velmordian";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(target + "/Help/help.html"));
    EXPECT_TRUE(fs::is_directory(target + "/Plugins"));
    EXPECT_TRUE(fs::exists(target + "/Readme.txt"));
    EXPECT_EQ(ReadText(StartedNote), program);
    const std::string menuEntry = root / "data/applications/velmordian.desktop";
    const std::string desktopEntry = root / "home/Desktop/velmordian.desktop";
    EXPECT_TRUE(fs::exists(menuEntry));
    EXPECT_TRUE(fs::exists(desktopEntry));
    EXPECT_NE(ReadText(menuEntry).find("\nIcon=velmordian\n"), std::string::npos);
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        for (const std::string &entry : {menuEntry, desktopEntry})
            EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0) << entry;
    }
    const std::string icons = root / "data/icons/hicolor/";
    EXPECT_TRUE(fs::exists(icons + "48x48/apps/velmordian.png"));
    EXPECT_TRUE(fs::exists(icons + "scalable/apps/velmordian.svg"));
    const std::string launcher = root / "home/.local/bin/velmordian";
    EXPECT_TRUE(fs::is_symlink(launcher));

    // The installed program starts, shows its window, and a request to end closes it; its
    // settings live beside it.
    const pid_t running = SpawnProgram(program, root);
    ASSERT_GT(running, 0);
    ASSERT_TRUE(WaitUntilCaught(running, SIGTERM));
    ASSERT_EQ(::kill(running, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_EQ(ExitCodeOf(status), 0);
    EXPECT_TRUE(fs::exists(target + "/Options/Velmordian.ini"));

    // Uninstalling through the installed program's own window.
    const int uninstalling = RunInChild(
        root,
        [&] {
            Check(InstallForm->windowTitle() == QStringLiteral("Uninstall Velmordian"), "the uninstaller's caption");
            QTimer::singleShot(0, &AnswerYesToEverything);
            QTest::mouseClick(InstallForm->InstallButton, Qt::LeftButton);
        },
        {program, "--uninstall"},
        target + "/");
    EXPECT_EQ(uninstalling, 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(apps));
    EXPECT_FALSE(fs::exists(menuEntry));
    EXPECT_FALSE(fs::exists(desktopEntry));
    EXPECT_FALSE(fs::exists(root / "data/icons"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(launcher)));
    EXPECT_EQ(ReadText(root / "config/Velmordian/registry.ini").find("Uninstall"), std::string::npos);
    EXPECT_TRUE(fs::exists(package + "/Install")) << "the package stays";
}

// ---- The command line and one instance a session ------------------------------------------------

namespace {

struct TProgramRun
{
    int Code = -1;
    std::string Out, Err;
};

// Runs the program file with the arguments and no display at all: a window would end it with an
// error of the toolkit, so what it says comes from the command line alone.
TProgramRun RunWithoutDisplay(const std::vector<std::string> &arguments)
{
    TTempDir scratch;
    const std::string out = scratch / "out", err = scratch / "err";
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") +
                          VELMORDIAN_PROGRAM_FILE + "'";
    for (const std::string &argument : arguments) command += " '" + argument + "'";
    command += " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

// The process that holds a name on the bus, by its id; -1 when none does.
long NameOwnerProcess(const std::string &address, const std::string &name)
{
    const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address +
                                "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.GetConnectionUnixProcessID string:" + name + " 2>/dev/null";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    const auto at = text.find("uint32 ");
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 7));
}

// Waits for a process to end, at most the seconds; its exit code, or -1 while it runs.
int WaitForExit(pid_t process, int seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        int status = 0;
        if (::waitpid(process, &status, WNOHANG) == process) return ExitCodeOf(status);
        ::usleep(20000);
    }
    return -1;
}

// In a child's run: the window keeps working while the condition is awaited.
bool AwaitInRun(const std::function<bool()> &condition, int milliseconds = 60000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

} // namespace

TEST(StartupTest, HelpVersionAndAnUnknownOptionAnswerWithoutAWindow)
{
    for (const char *help : {"--help", "-h"}) {
        const TProgramRun run = RunWithoutDisplay({help, "/tmp"});
        EXPECT_EQ(run.Code, 0) << help << ": " << run.Err;
        EXPECT_EQ(run.Out.rfind("Usage: velmordian", 0), 0u) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
    const TProgramRun version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.Code, 0) << version.Err;
    EXPECT_EQ(version.Out, "Velmordian 8.0.7\n");
    // Never a message about a file named "--bogus": the usage on standard error, and 2.
    const TProgramRun unknown = RunWithoutDisplay({"--bogus"});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_EQ(unknown.Out, "");
    EXPECT_NE(unknown.Err.find("unknown option \"--bogus\""), std::string::npos) << unknown.Err;
    EXPECT_NE(unknown.Err.find("Usage: velmordian"), std::string::npos) << unknown.Err;
}

TEST(StartupTest, TwoStartsAtTheSameMomentLeaveOneServingAndTheOtherHandsOver)
{
    TPrivateBus bus;
    if (bus.Address.empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(root / "home/shown");
    ExtraVariables = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address};
    const std::string program = ProgramFolder(root) + "velmordian";
    fs::copy_file(VELMORDIAN_PROGRAM_FILE, program, fs::copy_options::overwrite_existing);
    const pid_t first = SpawnProgram(program, root, {root / "home/shown"});
    const pid_t second = SpawnProgram(program, root, {root / "home/shown"});
    ExtraVariables.clear();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The bus gives the name to one; the other hands its folder over and ends with 0.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
    pid_t ended = -1;
    int code = -1;
    while (ended < 0 && std::chrono::steady_clock::now() < giveUp) {
        for (const pid_t process : {first, second}) {
            int status = 0;
            if (::waitpid(process, &status, WNOHANG) == process) {
                ended = process;
                code = ExitCodeOf(status);
            }
        }
        ::usleep(20000);
    }
    ASSERT_GT(ended, 0);
    EXPECT_EQ(code, 0);
    const pid_t serving = ended == first ? second : first;
    ASSERT_TRUE(WaitUntilCaught(serving, SIGTERM)) << "the other one serves on";
    EXPECT_EQ(NameOwnerProcess(bus.Address, "org.velmordian.Velmordian"), serving);
    EXPECT_EQ(NameOwnerProcess(bus.Address, "org.freedesktop.FileManager1"), serving);
    ASSERT_EQ(::kill(serving, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(serving, HangSeconds), 0);
}

TEST(StartupTest, ASecondStartHandsOverAndANewInstanceKeepsItsChangesBesideTheFirstOnes)
{
    TPrivateBus bus;
    if (bus.Address.empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    fs::create_directories(root / "home/handed over");
    std::ofstream(root / "home/handed over/x.txt") << "x";
    const std::string program = ProgramFolder(root) + "velmordian";
    fs::copy_file(VELMORDIAN_PROGRAM_FILE, program, fs::copy_options::overwrite_existing);
    const std::string up = root / "first-up", ready = root / "first-ready", done = root / "second-done";
    ExtraVariables = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address};

    auto first = std::async(std::launch::async, [&] {
        return RunInChild(root, [&] {
            std::ofstream(up) << "up";
            Key(Qt::Key_F8, Qt::ShiftModifier);
            Check(ProgramOptions.ShowColumnInfo, "Shift+F8 shows the column info bar");
            // A second start with a folder: it hands the folder over and ends.
            const pid_t second = SpawnProgram(program, root, {root / "home/handed over"});
            int code = -1;
            AwaitInRun([&] {
                int status = 0;
                if (::waitpid(second, &status, WNOHANG) != second) return false;
                code = ExitCodeOf(status);
                return true;
            });
            Check(code == 0, "the second start ends with 0 (it ended with " + std::to_string(code) + ")");
            Check(AwaitInRun([&] { return MainForm->ActiveColumn().ActiveTitle == root / "home/handed over/x.txt"; }, 20000),
                  "the first instance shows the handed-over folder, not \"" + MainForm->ActiveColumn().ActiveTitle + "\"");
            std::ofstream(ready) << "ready";
            // The separate instance changes an option and closes first.
            Check(AwaitInRun([&] { return fs::exists(done); }), "the separate instance closed");
            CloseByKey();
        });
    });
    // The separate instance starts once the first one serves.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
    while (!fs::exists(up) && std::chrono::steady_clock::now() < giveUp) ::usleep(20000);
    const int separate = RunInChild(
        root,
        [&] {
            Check(AwaitInRun([&] { return fs::exists(ready); }), "the first instance is ready");
            Key(Qt::Key_F8, Qt::ControlModifier);
            Check(ProgramOptions.ShowFileInfo, "Ctrl+F8 shows the file info bar");
            CloseByKey();
            std::ofstream(done) << "done";
        },
        {"velmordian", "--new-instance"});
    EXPECT_EQ(separate, 0);
    EXPECT_EQ(first.get(), 0);
    ExtraVariables.clear();
    // The first instance closed last: the separate one's change is kept beside its own.
    const std::string text = ReadText(OptionsFile(root, "Velmordian.ini"));
    EXPECT_NE(text.find("ShowColumnInfo=TRUE\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ShowFileInfo=TRUE\r\n"), std::string::npos) << text;
}

namespace {

// The person's checks end up in a file as well: a program that ends at once (work still held
// by a file system or a bus) exits with 0 whatever the person found.
void WriteFailures(const TTempDir &root)
{
    std::ofstream(root / "person-failures") << Failures << '\n';
}

int ReadFailures(const TTempDir &root)
{
    std::ifstream in(root / "person-failures");
    int failures = -1;
    in >> failures;
    return failures;
}

qint64 MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// A key that switches boards, answered at once.
void CheckBoardKeysAnswer()
{
    const auto start = std::chrono::steady_clock::now();
    Key(Qt::Key_2);
    Check(MainForm->Boards.ActiveBoard == 1, "the key 2 shows the board \"Temp\"");
    Key(Qt::Key_1);
    Check(MainForm->Boards.ActiveBoard == 0, "the key 1 shows the first board again");
    Check(MillisecondsSince(start) < 1000, "the board keys are answered within a second");
}

// A Unix socket that takes every connection and never says a word, as a hung session bus. The
// kernel completes each connection into the listening backlog, so no thread of this process has
// to accept it: a thread here could hold the allocator's lock at the fork of the program's child.
class TSilentBus
{
public:
    explicit TSilentBus(const std::string &path)
    {
        Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        Ready = Socket >= 0 &&
                ::bind(Socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(Socket, 64) == 0;
    }
    ~TSilentBus()
    {
        if (Socket >= 0) ::close(Socket);
    }
    TSilentBus(const TSilentBus &) = delete;
    TSilentBus &operator=(const TSilentBus &) = delete;
    bool Ready = false;

private:
    int Socket = -1;
};

} // namespace

TEST(StartupTest, SavedColumnsOnAFileSystemThatDoesNotAnswerNeverHoldTheWindow)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(root / "backing/share");
    std::ofstream(root / "backing/share/a.txt") << "a";
    fs::create_directories(root / "mnt");
    THangingMount mount(root / "backing", root / "mnt");
    if (!mount.Mounted()) GTEST_SKIP() << "no hanging mount: " << mount.Unavailable();
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    const std::string share = root / "mnt/share/";

    // The first run leaves its second column on the share while it answers.
    ASSERT_EQ(RunInChild(root, [&] {
                  MainForm->Columns[1]->LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, share);
                  Check(MainForm->Columns[1]->FileList->Count() == 1, "the share is listed");
                  CloseByKey();
              }),
              0);

    // The next start-up finds it not answering. Its workers stay held in the kernel until the
    // mount is released (a process whose main thread ended waits there for them); the watcher
    // notes when the main thread ended and then releases the mount.
    mount.Hang("/share");
    const auto start = std::chrono::steady_clock::now();
    std::atomic<qint64> ended{-1};
    std::thread watcher;
    OnChildStarted = [&](pid_t child) {
        watcher = std::thread([&, child] {
            const std::string stat = "/proc/" + std::to_string(child) + "/stat";
            while (MillisecondsSince(start) < 60000) {
                std::ifstream in(stat);
                std::string pid, name, state;
                in >> pid >> name >> state;
                if (!in || state == "Z") break;
                ::usleep(20000);
            }
            ended = MillisecondsSince(start);
            mount.Abort();
        });
    };
    std::remove((root / "person-failures").c_str());
    RunInChild(root, [&] {
        TColumn &column = *MainForm->Columns[1];
        Check(column.ActiveTitle.rfind(share, 0) == 0, "the saved column is on the share, not \"" + column.ActiveTitle + "\"");
        Check(column.ListingPending(), "its listing waits on a worker");
        Check(MillisecondsSince(RunStarted) < 5000, "the window is up without waiting for the share");
        CheckBoardKeysAnswer();
        WriteFailures(root);
        CloseByKey();
    });
    OnChildStarted = nullptr;
    if (watcher.joinable()) watcher.join();
    EXPECT_EQ(ReadFailures(root), 0);
    // Closing never waits on the worker held by the share.
    EXPECT_LT(ended.load(), 20000);
}

TEST(StartupTest, ASessionBusThatNeverAnswersDelaysNothing)
{
    TTempDir root;
    MakeFolders(root);
    fs::create_directories(ProgramFolder(root) + "Options");
    std::ofstream(OptionsFile(root, "Velmordian.ini")) << "[Main]\r\nFirstRun=FALSE\r\n";
    TSilentBus bus(root / "bus");
    ASSERT_TRUE(bus.Ready);
    const char *saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "bus")).c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    RunInChild(root, [&] {
        Check(MillisecondsSince(RunStarted) < 5000, "the window is up without waiting for the bus");
        CheckBoardKeysAnswer();
        WriteFailures(root);
        CloseByKey();
    });
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(ReadFailures(root), 0);
    // A bus connection takes 25 s to give up; the program ends long before.
    EXPECT_LT(MillisecondsSince(start), 15000);
}
