// Handle-relative removal and reading below a folder over openat, fstatat and unlinkat, links
// never followed.
#include "platform/SafeRemove.h"

#include "platform/CallerBridge.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Platform {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a handle at the end of a scope, keeping errno as the work left it.
class TCloser
{
public:
    explicit TCloser(int handle) : Handle(handle) {}
    ~TCloser()
    {
        if (Handle < 0) return;
        const int saved = errno;
        ::close(Handle);
        errno = saved;
    }
    TCloser(const TCloser &) = delete;
    TCloser &operator=(const TCloser &) = delete;

private:
    int Handle;
};

// The names of a relative path; false (EINVAL) for an empty one or one with "." or "..".
bool SplitRelative(const std::string &relative, std::vector<std::string> &names)
{
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        const std::string name = relative.substr(at, end - at);
        if (name == "." || name == "..") {
            errno = EINVAL;
            return false;
        }
        if (!name.empty()) names.push_back(name);
        at = end + 1;
    }
    if (names.empty()) errno = EINVAL;
    return !names.empty();
}

// Opens the folder that holds the last name, entering each folder on the way by its handle.
// The caller closes the result (a duplicate of folder when there is no folder on the way).
int OpenParentBelow(int folder, const std::vector<std::string> &names)
{
    int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    for (std::size_t i = 0; at >= 0 && i + 1 < names.size(); ++i) {
        const int next = ::openat(at, names[i].c_str(), FolderFlags);
        TCloser previous(at);
        at = next;
    }
    return at;
}

// The names in a folder, "." and ".." left out; the listing is closed before anything is
// removed, so a deep tree holds one handle per level.
bool NamesIn(int folder, std::vector<std::string> &names)
{
    const int copy = ::openat(folder, ".", FolderFlags);
    if (copy < 0) return false;
    DIR *directory = ::fdopendir(copy);
    if (!directory) {
        TCloser closer(copy);
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int failure = errno;
    ::closedir(directory);
    errno = failure;
    return failure == 0;
}

bool RemoveEntry(int parent, const std::string &name, bool wholeTree);

// Empties the folder: every entry goes, links as links; the first failure is kept in errno. Work
// on a caller's bridge stops at the next entry once Cancel was asked (ECANCELED).
bool RemoveContent(int folder)
{
    std::vector<std::string> names;
    if (!NamesIn(folder, names)) return false;
    int firstFailure = 0;
    const TCallerBridge *bridge = TCallerBridge::Current();
    for (const std::string &name : names) {
        if (bridge && bridge->Cancelled) {
            errno = ECANCELED;
            return false;
        }
        if (!RemoveEntry(folder, name, true) && firstFailure == 0) firstFailure = errno;
    }
    errno = firstFailure;
    return firstFailure == 0;
}

bool RemoveEntry(int parent, const std::string &name, bool wholeTree)
{
    struct stat info{};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0;
    if (wholeTree) {
        const int folder = ::openat(parent, name.c_str(), FolderFlags);
        if (folder < 0) return false;
        TCloser closer(folder);
        struct stat opened{};
        // Another folder swapped in between the status and the open is left alone.
        if (::fstat(folder, &opened) != 0) return false;
        if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
            errno = EAGAIN;
            return false;
        }
        if (!RemoveContent(folder)) return false;
    }
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

int OpenFolderNoFollow(const std::string &path)
{
    return ::open(path.c_str(), FolderFlags);
}

bool RemoveBelow(int folder, const std::string &relative, bool wholeTree)
{
    std::vector<std::string> names;
    if (!SplitRelative(relative, names)) return false;
    const int parent = OpenParentBelow(folder, names);
    if (parent < 0) return false;
    TCloser closer(parent);
    return RemoveEntry(parent, names.back(), wholeTree);
}

bool ReadFileBelow(int folder, const std::string &relative, std::string &content)
{
    content.clear();
    std::vector<std::string> names;
    if (!SplitRelative(relative, names)) return false;
    const int parent = OpenParentBelow(folder, names);
    if (parent < 0) return false;
    TCloser parentCloser(parent);
    const int file = ::openat(parent, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    TCloser fileCloser(file);
    struct stat info{};
    if (::fstat(file, &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace Platform
