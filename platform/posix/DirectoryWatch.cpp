// The program's inotify instance and its reference-counted directory watches.
#include "platform/DirectoryWatch.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

namespace {

constexpr std::uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct TKernelWatch
{
    int Users = 0;
    // Counts the events seen; a watch is changed when the count moved since it looked.
    std::uint64_t Events = 0;
    // The kernel ended the watch: every user must arm again.
    bool Ended = false;
    // The kernel removed the watch itself (IN_IGNORED); a directory moved away keeps its watch
    // until it is removed.
    bool Removed = false;
};

class TInstance
{
public:
    int Handle()
    {
        // Workers add kernel watches too.
        std::call_once(Made, [this] { Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); });
        return Fd;
    }
    std::unordered_map<int, TKernelWatch> Watches;
    // Descriptors of kernel watches removed since they were given out: one that a worker got
    // before the removal names no watch any more.
    std::unordered_set<int> Removed;

    // Reads everything queued; false with errno on a failed read.
    bool Drain()
    {
        if (Fd < 0) return true;
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(Fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN;
            }
            if (got == 0) return true;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                Record(*event);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

private:
    void Record(const struct inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: any directory may have changed.
            for (auto &[descriptor, watch] : Watches) ++watch.Events;
            return;
        }
        const auto found = Watches.find(event.wd);
        if (found == Watches.end()) return;
        ++found->second.Events;
        if (event.mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF)) found->second.Ended = true;
        if (event.mask & IN_IGNORED) found->second.Removed = true;
    }
    int Fd = -1;
    std::once_flag Made;
};

TInstance &Instance()
{
    static TInstance instance;
    return instance;
}

} // namespace

TDirectoryWatch::~TDirectoryWatch()
{
    Close();
}

int AddWatchDescriptor(const std::string &path)
{
    const int fd = Instance().Handle();
    if (fd < 0) return -1;
    return ::inotify_add_watch(fd, path.c_str(), WatchedEvents);
}

void ForgetWatchDescriptor(int descriptor)
{
    TInstance &instance = Instance();
    if (descriptor < 0 || instance.Removed.count(descriptor) || instance.Watches.count(descriptor)) return;
    ::inotify_rm_watch(instance.Handle(), descriptor);
    instance.Removed.insert(descriptor);
}

bool TDirectoryWatch::Arm(const std::string &path)
{
    Close();
    TInstance &instance = Instance();
    const int fd = instance.Handle();
    if (fd < 0) return false;
    // Events already queued belong to the watches as they were.
    if (!instance.Drain()) return false;
    const int descriptor = ::inotify_add_watch(fd, path.c_str(), WatchedEvents);
    if (descriptor < 0) return false;
    instance.Removed.erase(descriptor);
    return Adopt(descriptor);
}

bool TDirectoryWatch::Adopt(int descriptor)
{
    Close();
    TInstance &instance = Instance();
    if (descriptor < 0 || !instance.Drain()) return false;
    if (instance.Removed.count(descriptor)) {
        errno = ESTALE;
        return false;
    }
    TKernelWatch &watch = instance.Watches[descriptor];
    // A descriptor the kernel ended and gave out again starts afresh.
    if (watch.Ended && watch.Users == 0) watch = TKernelWatch();
    watch.Ended = false;
    watch.Removed = false;
    ++watch.Users;
    Descriptor = descriptor;
    Seen = watch.Events;
    return true;
}

void TDirectoryWatch::Close()
{
    if (Descriptor < 0) return;
    TInstance &instance = Instance();
    const auto found = instance.Watches.find(Descriptor);
    if (found != instance.Watches.end() && --found->second.Users <= 0) {
        // What the kernel has already removed is not removed again; anything else is, also a
        // watch that ended because its directory moved away (the kernel keeps that one).
        instance.Drain();
        if (!found->second.Removed) ::inotify_rm_watch(instance.Handle(), Descriptor);
        instance.Removed.insert(Descriptor);
        instance.Watches.erase(found);
    }
    Descriptor = -1;
}

bool TDirectoryWatch::Changed(bool &failed)
{
    failed = false;
    if (Descriptor < 0) return true;
    TInstance &instance = Instance();
    if (!instance.Drain()) {
        failed = true;
        return true;
    }
    const auto found = instance.Watches.find(Descriptor);
    if (found == instance.Watches.end()) return true;
    return found->second.Ended || found->second.Events != Seen;
}

} // namespace Platform

namespace Platform {

void TDirectoryWatch::Acknowledge()
{
    if (Descriptor < 0) return;
    const auto found = Instance().Watches.find(Descriptor);
    if (found != Instance().Watches.end()) Seen = found->second.Events;
}

bool TDirectoryWatch::Ended() const
{
    if (Descriptor < 0) return true;
    const auto found = Instance().Watches.find(Descriptor);
    return found == Instance().Watches.end() || found->second.Ended;
}

} // namespace Platform
