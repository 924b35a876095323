// Runs the desktop's own cache tool over posix_spawn and waits for it, never through a shell.
#include "platform/DesktopRegistration.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace Platform {

namespace {

// How long the tool may take; it reads one folder of small files.
constexpr int ToolSeconds = 20;

// Waits for the child; a child still running at the deadline is killed.
bool WaitForTool(pid_t child)
{
    const std::time_t deadline = std::time(nullptr) + ToolSeconds;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            errno = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : EIO;
            return false;
        }
        if (done < 0 && errno != EINTR) return false;
        if (std::time(nullptr) > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            errno = ETIMEDOUT;
            return false;
        }
        const timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

bool UpdateDesktopDatabase(const std::string &applicationsFolder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its chatter about other entries is no concern of the program's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string tool = "update-desktop-database", folder = applicationsFolder;
    char *argv[] = {tool.data(), folder.data(), nullptr};
    pid_t child = -1;
    const int failed = ::posix_spawnp(&child, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        errno = failed;
        return false;
    }
    return WaitForTool(child);
}

} // namespace Platform
