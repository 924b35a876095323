// The directory monitor in the running main window:
//   velmordian-bench idle-cost COLUMNS SECONDS
//       COLUMNS visible columns on different directories, nothing changing, the window active:
//       prints the processor time the program used, as a percentage of one core.
//   velmordian-bench monitor-latency TIMES
//       another program creates a file in the shown directory: prints the slowest and the median
//       milliseconds until the column's header is struck through.
//   velmordian-bench monitor-storm FILES
//       another program creates FILES files in the shown directory: prints how often the header
//       went from plain to struck through during the storm, and how many reloads the next
//       activation made.
//   velmordian-bench drop-urls COUNT (below)
// Each opens a main window (offscreen unless QT_QPA_PLATFORM says otherwise) on a portable
// program folder of its own, in a temporary folder removed afterwards.
#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// User and system time of this process, in clock ticks, as /proc/PID/stat gives them.
long long ProcessTicks()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    // utime and stime are fields 14 and 15 of the line; fields[0] is field 3.
    if (fields.size() < 13) return 0;
    return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
}

// A main window on a portable program folder of its own.
class TBenchWindow
{
public:
    TBenchWindow(int argc, char **argv)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        char pattern[] = "/tmp/velmordian-monitor-bench.XXXXXX";
        Root = mkdtemp(pattern);
        fs::create_directories(Root / "program/Options");
        SetProgramDirectoryOverride((Root / "program").string() + "/");
        Argc = std::min(argc, 1);
        Application = std::make_unique<QApplication>(Argc, argv);
        ProgramOptions.FirstRun = false;
        Form = std::make_unique<TMainForm>();
        Form->resize(1200, 800);
        Form->StartMainForm();
        Form->show();
    }
    ~TBenchWindow()
    {
        Form.reset();
        Application.reset();
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    // A directory of a few files, one per column.
    std::string MakeDirectory(const std::string &name, int files)
    {
        const fs::path dir = Root / "files" / name;
        fs::create_directories(dir);
        for (int i = 0; i < files; ++i) std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << i;
        return dir.string() + "/";
    }
    void Show(int column, const std::string &directory)
    {
        Form->Columns[column]->LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, directory);
    }
    // The window active with the first list focused, as when the user works in it; the main
    // timer runs from the first activation on.
    void Activate()
    {
        Form->ActiveColumnIndex = 0;
        Form->activateWindow();
        QApplication::setActiveWindow(Form.get());
        Form->Columns[0]->FileList->setFocus();
        Form->ApplicationEventsActivate();
        Pump(500);
    }
    void Pump(int milliseconds)
    {
        // An event loop that sleeps between events, as the program's own does.
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool Marked(int column) const { return Form->Columns[column]->HeaderButton->StrikeOut; }
    // Another program's work, by the shell.
    static void Outside(const std::string &command)
    {
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }

    fs::path Root;
    int Argc = 1;
    std::unique_ptr<QApplication> Application;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

int IdleCostBench(int argc, char **argv)
{
    const int columns = argc >= 3 ? std::atoi(argv[2]) : 10;
    const int seconds = argc >= 4 ? std::atoi(argv[3]) : 60;
    if (columns < 1 || columns > 10 || seconds < 1) {
        std::fprintf(stderr, "usage: velmordian-bench idle-cost COLUMNS SECONDS\n");
        return 2;
    }
    TBenchWindow window(argc, argv);
    window.Form->Com_SetVisibleColumns(columns);
    for (int i = 0; i < columns; ++i) window.Show(i, window.MakeDirectory("d" + std::to_string(i), 50));
    window.Activate();
    const long long before = ProcessTicks();
    const auto start = std::chrono::steady_clock::now();
    window.Pump(seconds * 1000);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = static_cast<double>(ProcessTicks() - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    int watched = 0;
    for (int i = 0; i < columns; ++i) watched += window.Form->Columns[i]->DirMonitor.Armed() ? 1 : 0;
    std::printf("idle-cost %d columns (%d watched): %.3f s of processor time in %.1f s = %.3f %% of one core\n",
                columns, watched, used, elapsed, 100.0 * used / elapsed);
    return 0;
}

int MonitorLatencyBench(int argc, char **argv)
{
    const int times = argc >= 3 ? std::atoi(argv[2]) : 20;
    if (times < 1) {
        std::fprintf(stderr, "usage: velmordian-bench monitor-latency TIMES\n");
        return 2;
    }
    TBenchWindow window(argc, argv);
    const std::string dir = window.MakeDirectory("watched", 10);
    window.Show(0, dir);
    window.Activate();
    std::vector<double> latencies;
    for (int i = 0; i < times; ++i) {
        // Out of step with the main timer on purpose: the change may come at any moment of it.
        window.Pump(100 + (i * 37) % 200);
        const auto start = std::chrono::steady_clock::now();
        TBenchWindow::Outside("touch '" + dir + "new" + std::to_string(i) + "'");
        while (!window.Marked(0) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        window.Form->ReloadOnNextCheck = true;
        window.Form->CheckDirMonitor(false);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("monitor-latency %d changes: median %.0f ms, slowest %.0f ms\n", times,
                latencies[latencies.size() / 2], latencies.back());
    return 0;
}

int MonitorStormBench(int argc, char **argv)
{
    const int files = argc >= 3 ? std::atoi(argv[2]) : 10000;
    if (files < 1) {
        std::fprintf(stderr, "usage: velmordian-bench monitor-storm FILES\n");
        return 2;
    }
    TBenchWindow window(argc, argv);
    const std::string dir = window.MakeDirectory("storm", 0);
    window.Show(0, dir);
    window.Activate();
    // The storm runs beside the window, which goes on checking while the files come.
    TBenchWindow::Outside("cd '" + dir + "' && (seq 1 " + std::to_string(files) + " | xargs touch) &");
    int marks = 0;
    bool marked = false;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (window.Marked(0) && !marked) ++marks;
        marked = window.Marked(0);
        if (std::distance(fs::directory_iterator(dir), fs::directory_iterator()) >= files) break;
    }
    window.Pump(500);
    if (window.Marked(0) && !marked) ++marks;
    // Coming back to the program: the reloads that follow, counted by the column's list.
    int reloads = 0;
    std::size_t listed = 0;
    window.Form->ReloadOnNextCheck = true;
    for (int check = 0; check < 5; ++check) {
        const bool wasMarked = window.Marked(0);
        window.Form->CheckDirMonitor(false);
        if (wasMarked && !window.Marked(0)) ++reloads;
        listed = static_cast<std::size_t>(window.Form->Columns[0]->FileList->Count());
        window.Pump(250);
    }
    std::printf("monitor-storm %d files: header marked %d time(s), %d reload(s) at activation, %zu items listed\n",
                files, marks, reloads, listed);
    return 0;
}

// velmordian-bench drop-urls COUNT: COUNT addresses of files dropped on the first column, as
// another program's drop gives them; prints the seconds until the File-drop menu is up.
int DropUrlsBench(int argc, char **argv)
{
    const int count = argc >= 3 ? std::atoi(argv[2]) : 100000;
    if (count < 1) {
        std::fprintf(stderr, "usage: velmordian-bench drop-urls COUNT\n");
        return 2;
    }
    TBenchWindow window(argc, argv);
    const std::string dir = window.MakeDirectory("target", 10);
    window.Show(0, dir);
    window.Activate();
    QList<QUrl> urls;
    urls.reserve(count);
    for (int i = 0; i < count; ++i)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(dir + "dropped/file " + std::to_string(i))));
    QMimeData data;
    data.setUrls(urls);
    const auto start = std::chrono::steady_clock::now();
    window.Form->ProcessDroppedFiles(&data, window.Form->Columns[0].get());
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool shown = window.Form->ExternalFileDragMenu && window.Form->ExternalFileDragMenu->isVisible();
    std::printf("drop-urls %d: menu %s, %zu titles in the spare column, %.3f s\n", count,
                shown ? "shown" : "NOT shown", window.Form->DroppedFiles.size(), seconds);
    return 0;
}
