// velmordian-bench startup [PROGRAM] [RUNS]: starts the program under the current display (the
// offscreen one when DISPLAY is unset) with a private home, waits until it has painted its first
// column and prints the median and the slowest milliseconds of the runs (default 10).
#include "bench/Benchmarks.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One start: the milliseconds until the first paint, or -1.
double StartOnce(const std::string &program, const fs::path &home)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::setenv("HOME", home.c_str(), 1);
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::unsetenv(variable);
        ::setenv("VELMORDIAN_REPORT_FIRST_PAINT", "1", 1);
        if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string seen;
    char buffer[256];
    double milliseconds = -1;
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find("first paint\n") != std::string::npos) {
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    ::close(pipe[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    return milliseconds;
}

} // namespace

int StartupBench(int argc, char **argv)
{
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string program =
        argc >= 3 ? argv[2] : (fs::path(self).parent_path().parent_path() / "app/velmordian").string();
    const int runs = argc >= 4 ? std::atoi(argv[3]) : 10;
    if (runs < 1 || !fs::exists(program)) {
        std::fprintf(stderr, "usage: velmordian-bench startup [PROGRAM] [RUNS]\n");
        return 2;
    }
    char pattern[] = "/tmp/velmordian-startup-bench.XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    // The first start makes the options; the runs measure the starts after it.
    fs::create_directories(home / ".config/Velmordian");
    std::ofstream(home / ".config/Velmordian/Velmordian.ini") << "[Main]\r\nFirstRun=FALSE\r\n";
    StartOnce(program, home);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = StartOnce(program, home);
        if (ms < 0) {
            std::fprintf(stderr, "the program did not report its first paint\n");
            fs::remove_all(home);
            return 1;
        }
        times.push_back(ms);
    }
    fs::remove_all(home);
    std::sort(times.begin(), times.end());
    std::printf("startup %d runs: median %.0f ms, slowest %.0f ms\n", runs, times[times.size() / 2], times.back());
    return 0;
}
