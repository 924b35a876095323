// A FUSE mount of the tests' own that shows a backing folder and stops answering on demand, like
// a network share whose server went away. Hung calls are released by aborting the connection
// (/sys/fs/fuse/connections/N/abort), which the clean-up always does.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class THangingMount
{
public:
    // Mounts backing at mountPoint (both existing folders); the mount answers until told not to.
    // A watchdog aborts the connection after watchdogSeconds, so that a test that waits on the
    // mount fails instead of hanging.
    THangingMount(const std::string &backing, const std::string &mountPoint, int watchdogSeconds = 60);
    ~THangingMount();
    THangingMount(const THangingMount &) = delete;
    THangingMount &operator=(const THangingMount &) = delete;

    // Why the mount could not be made (no /dev/fuse, no server, not root); empty when mounted.
    const std::string &Unavailable() const { return Problem; }
    bool Mounted() const { return Problem.empty(); }

    // Requests on the path (a path of the mount, "/" for all but its root) and below: never
    // answered, held until milliseconds after now and then answered (or failed with EIO), or
    // failed with EIO.
    void Hang(const std::string &path = "/");
    // The same, but status looks are answered.
    void HangContent(const std::string &path);
    // Only the lists of its named streams.
    void HangStreamList(const std::string &path);
    void Delay(const std::string &path, int milliseconds);
    void FailWithEio(const std::string &path = "/");
    void DelayThenFailWithEio(const std::string &path, int milliseconds);
    // Every request is answered again (hung ones too).
    void Answer();
    // Ends every waiting and future request with an error by aborting the connection.
    void Abort();

    static std::string ServerProgram();

private:
    void Write(const std::string &line);
    std::string ControlFile, MountPoint, Problem;
    int ServerPid = -1;
    unsigned Connection = 0;
    bool Aborted = false;
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Ending = false;
    std::thread Watchdog;
};
