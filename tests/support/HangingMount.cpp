// The tests' FUSE mount that stops answering on demand, and the abort that releases it.
#include "tests/support/HangingMount.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

// The minor device number of the FUSE mount at the point, from the mount table (never from a
// status call, which would wait on the mount).
unsigned ConnectionOf(const std::string &mountPoint)
{
    // Fields are read by whitespace: mount id, parent id, major:minor, root and mount point; the
    // minor number after the colon names the connection under /sys/fs/fuse/connections. The first
    // line whose mount point matches wins, and 0 means no such mount yet.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point != mountPoint) continue;
        const std::size_t colon = device.find(':');
        if (colon != std::string::npos) return static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
    }
    return 0;
}

bool ConnectionsVisible()
{
    // When the connections folder exists but is empty, fusectl is mounted there so that Abort
    // finds the abort files; the mount's result is not checked, and true is returned either way.
    if (std::filesystem::exists("/sys/fs/fuse/connections/")) {
        std::error_code error;
        if (!std::filesystem::is_empty("/sys/fs/fuse/connections/", error)) return true;
        // Nothing listed yet may also mean the control file system is not mounted.
        ::mount("fusectl", "/sys/fs/fuse/connections", "fusectl", 0, nullptr);
        return true;
    }
    return false;
}

} // namespace

std::string THangingMount::ServerProgram()
{
#ifdef VELMORDIAN_HANGFS
    // The server's path is fixed at build time; it is empty when the server was not built.
    return VELMORDIAN_HANGFS;
#else
    return {};
#endif
}

THangingMount::THangingMount(const std::string &backing, const std::string &mountPoint, int watchdogSeconds)
    : ControlFile(mountPoint + ".control"), MountPoint(mountPoint)
{
    const std::string server = ServerProgram();
    if (server.empty() || access(server.c_str(), X_OK) != 0) {
        Problem = "the test file system was not built (needs libfuse3-dev)";
        return;
    }
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
        Problem = "needs root and /dev/fuse";
        return;
    }
    ConnectionsVisible();
    // The control file exists before the server starts, so the server's first requests already
    // read normal.
    Write("normal");
    ServerPid = fork();
    if (ServerPid == 0) {
        execl(server.c_str(), server.c_str(), ControlFile.c_str(), backing.c_str(), mountPoint.c_str(),
              "-o", "fsname=velmordian-hangfs", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Waits up to 200 × 10 ms, two seconds, for the mount to show in the mount table; a server
    // that has already exited is reaped, and ServerPid is cleared so the destructor does not kill
    // or wait for it.
    for (int i = 0; i < 200 && (Connection = ConnectionOf(mountPoint)) == 0; ++i) {
        int status = 0;
        if (waitpid(ServerPid, &status, WNOHANG) == ServerPid) {
            ServerPid = -1;
            break;
        }
        usleep(10000);
    }
    if (Connection == 0) {
        Problem = "the test file system could not be mounted";
        return;
    }
    // Waits until Ending is set or watchdogSeconds pass; on time-out it aborts the connection,
    // which releases every held request so the test fails instead of hanging. The lock is released
    // first, so the destructor can still set Ending meanwhile.
    Watchdog = std::thread([this, watchdogSeconds] {
        std::unique_lock lock(Mutex);
        if (!Finished.wait_for(lock, std::chrono::seconds(watchdogSeconds), [this] { return Ending; })) {
            std::fprintf(stderr, "the hanging mount's watchdog aborts it\n");
            lock.unlock();
            Abort();
        }
    });
}

THangingMount::~THangingMount()
{
    {
        std::lock_guard lock(Mutex);
        Ending = true;
    }
    Finished.notify_all();
    if (Watchdog.joinable()) Watchdog.join();
    if (Connection != 0) {
        // Aborting ends the held requests; the lazy unmount then detaches the mount even while
        // calls still use it.
        Abort();
        ::umount2(MountPoint.c_str(), MNT_DETACH);
    }
    if (ServerPid > 0) {
        // The server is killed and reaped even when mounting failed but the process still runs.
        kill(ServerPid, SIGKILL);
        waitpid(ServerPid, nullptr, 0);
    }
    std::remove(ControlFile.c_str());
}

void THangingMount::Write(const std::string &line)
{
    // The line goes to a side file that is then renamed over the control file, so the server reads
    // either the old line or the new one, never a half-written one, and the new file's change time
    // marks when the mode was set.
    const std::string temporary = ControlFile + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << line << '\n';
    }
    std::rename(temporary.c_str(), ControlFile.c_str());
}

void THangingMount::Hang(const std::string &path)
{
    Write("hang " + path);
}

void THangingMount::HangContent(const std::string &path)
{
    Write("hangcontent " + path);
}

void THangingMount::HangStreamList(const std::string &path)
{
    Write("hangstreamlist " + path);
}

void THangingMount::Delay(const std::string &path, int milliseconds)
{
    Write("delay " + path + " " + std::to_string(milliseconds));
}

void THangingMount::FailWithEio(const std::string &path)
{
    Write("eio " + path);
}

void THangingMount::DelayThenFailWithEio(const std::string &path, int milliseconds)
{
    Write("delayeio " + path + " " + std::to_string(milliseconds));
}

void THangingMount::Answer()
{
    Write("normal");
}

void THangingMount::Abort()
{
    if (Connection == 0) return;
    // Writing to the connection's abort file ends its waiting and future requests with an error.
    std::ofstream abort("/sys/fs/fuse/connections/" + std::to_string(Connection) + "/abort");
    abort << 1;
}
