// velmordian-bench list DIR [SORTMODE]: loads a column off-screen and focuses its first item.
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "bench/Benchmarks.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Resident memory in bytes (or its peak so far), from /proc/self/status.
long long ResidentBytes(const char *key = "VmRSS:")
{
    // Linux only. If the file or the key is missing, the result is 0, which skews the growth and
    // peak figures.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    return 0;
}

} // namespace

int ListBench(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: velmordian-bench list DIR [SORTMODE]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    SetDefaultExtensionLists();
    TMainForm form;
    form.BusyCount = 0;
    TColumn &column = *form.Columns[0];
    // Without a sort mode, the column is sorted by "Name".
    const std::string mode = argc == 4 ? argv[3] : "Name";
    std::string directory = argv[2];
    // A trailing slash is added, so "/tmp/d" becomes "/tmp/d/" and an empty argument becomes "/".
    if (directory.empty() || directory.back() != '/') directory += '/';
    // Sampled before loading, so the growth counts only the memory the column's list takes.
    const long long before = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    column.LoadWithFiles(directory, mode);
    column.FocusByTitle(directory, 5, true, true, mode, 0, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long grown = ResidentBytes() - before;
    // An empty list reports 0 items rather than relying on Count.
    const int count = column.FileList->Empty ? 0 : column.FileList->Count();
    // The count check avoids dividing by zero. VmHWM is the peak resident size so far, converted
    // from bytes back to KiB.
    std::fprintf(stderr, "bytes per item: %.0f; peak memory %lld KiB\n",
                 count ? static_cast<double>(grown) / count : 0.0, ResidentBytes("VmHWM:") / 1024);
    std::printf("%d %.6f\n", count, seconds);
    return 0;
}
