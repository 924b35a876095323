// Archives through libarchive: listing, reading a member, extracting safely and packing.
#include "platform/Archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {
namespace {

// Size of each read that libarchive makes from the archive file, and of the buffer
// ReadArchiveMember fills per call: 1 << 16 is 65536 bytes.
constexpr std::size_t ReadBlock = 1u << 16;

// Closes a descriptor when it goes out of scope.
class TFd
{
public:
    // Takes ownership of fd; -1 means no descriptor.
    explicit TFd(int fd = -1) : Value(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd &&other) noexcept : Value(other.Value) { other.Value = -1; }
    // The old descriptor is closed before the other's is taken, and the other is left at -1, so
    // only one owner ever closes it. Assigning an object to itself changes nothing.
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Reset();
            Value = other.Value;
            other.Value = -1;
        }
        return *this;
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return Value; }
    // Closes only a real descriptor (0 or more) and leaves -1 behind, so Reset may be called any
    // number of times and the destructor after it closes nothing twice.
    void Reset()
    {
        if (Value >= 0) ::close(Value);
        Value = -1;
    }

private:
    // The owned descriptor, or -1.
    int Value;
};

// While it lives, the thread reads and writes names in UTF-8, whatever the program's locale:
// member names flagged as UTF-8 then come through, and other names keep their own bytes.
class TUtf8Names
{
public:
    // The locale is made once per process and shared by every instance; "C.UTF-8" is tried first,
    // then "C.utf8". uselocale changes only the calling thread, and the locale it replaces is kept
    // to be put back. When neither name exists, the thread keeps its locale, Saved stays null and
    // the destructor does nothing.
    TUtf8Names()
    {
        static const locale_t utf8 = [] {
            locale_t made = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
            return made ? made : ::newlocale(LC_ALL_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        }();
        Saved = utf8 ? ::uselocale(utf8) : static_cast<locale_t>(nullptr);
    }
    ~TUtf8Names()
    {
        if (Saved) ::uselocale(Saved);
    }
    TUtf8Names(const TUtf8Names &) = delete;
    TUtf8Names &operator=(const TUtf8Names &) = delete;

private:
    // The thread's locale before the constructor, restored by the destructor; null when no switch
    // happened.
    locale_t Saved;
};

// While it lives, the thread's names are plain bytes: a zip writer stores a name that is not
// UTF-8 as it is, without the UTF-8 flag, as older tools write theirs.
class TByteNames
{
public:
    // Same pattern with the plain "C" locale: made once, swapped in for this thread only.
    TByteNames()
    {
        static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        Saved = plain ? ::uselocale(plain) : static_cast<locale_t>(nullptr);
    }
    ~TByteNames()
    {
        if (Saved) ::uselocale(Saved);
    }
    TByteNames(const TByteNames &) = delete;
    TByteNames &operator=(const TByteNames &) = delete;

private:
    // As in TUtf8Names: the locale to restore, null when the switch did not happen.
    locale_t Saved;
};

// Checks the byte structure of the text one sequence at a time: the lead byte fixes the length,
// each following byte must be a continuation byte, and a sequence cut off by the end of the text
// fails. The empty string passes.
bool ValidUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0, which fails. For "é"
        // stored as C3 A9, 0xC3 >> 5 is 6, so the sequence is 2 bytes.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        // A two-byte sequence led by 0xC0 or 0xC1 encodes a value that fits in one byte, and is
        // refused.
        if (length > 1 && c < 0xC2 && length == 2) return false; // overlong
        i += length;
    }
    return true;
}

// A libarchive reader or writer freed when it goes out of scope.
struct TReaderFree
{
    // Deleters that free the archive on every return path of TReader and TWriter, including the
    // early error returns.
    void operator()(archive *a) const { archive_read_free(a); }
};
struct TWriterFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using TReader = std::unique_ptr<archive, TReaderFree>;
using TWriter = std::unique_ptr<archive, TWriterFree>;

// libarchive's last message for a, or fallback when there is none or it is empty.
std::string ErrorOf(archive *a, const char *fallback)
{
    const char *text = archive_error_string(a);
    return text && *text ? std::string(text) : std::string(fallback);
}

// Opens a regular file for reading without waiting on a FIFO or a device.
int OpenRegular(const std::string &path, std::string &error)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both take effect before the type is checked, and
    // the non-blocking flag is cleared again once the file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat info{};
    // When the file is not regular, the descriptor is closed and the caller gets -1, with "Not a
    // regular file." and errno EINVAL.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        error = code == EINVAL ? "Not a regular file." : std::strerror(code);
        errno = code;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A reader of every format and filter libarchive knows, over an open file.
TReader OpenReader(int fd,
                   const std::vector<std::string> &passwords,
                   std::string &error,
                   archive_passphrase_callback *ask = nullptr,
                   void *asker = nullptr)
{
    // Every failure returns an empty TReader, which callers test. Passwords are registered before
    // the open so libarchive can try them on encrypted members; ask, if given, is called with
    // asker when none of them works.
    TReader reader(archive_read_new());
    if (!reader) {
        error = "Out of memory.";
        return {};
    }
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    for (const std::string &password : passwords)
        archive_read_add_passphrase(reader.get(), password.c_str());
    if (ask) archive_read_set_passphrase_callback(reader.get(), asker, ask);
    // The file is read in ReadBlock chunks. fd stays with the caller and must outlive the reader.
    if (archive_read_open_fd(reader.get(), fd, ReadBlock) != ARCHIVE_OK) {
        error = ErrorOf(reader.get(), "The file is not an archive.");
        return {};
    }
    return reader;
}

// The member's path as stored: UTF-8 where the archive gives it, else its own bytes; a leading
// "./" and a trailing "/" cut off.
std::string StoredPath(archive_entry *entry)
{
    // The UTF-8 form is preferred. It is null when the stored name cannot be converted, and then
    // the raw bytes are used.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *raw = archive_entry_pathname(entry);
    std::string path = utf8 ? utf8 : (raw ? raw : "");
    // Every leading "./" is removed, so "././a/b/" becomes "a/b". A lone "/" is kept, while "." or
    // "./" ends up empty, which ListArchive drops.
    while (path.size() >= 2 && path[0] == '.' && path[1] == '/')
        path.erase(0, 2);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == ".") path.clear();
    return path;
}

// A hard link target wins over a symbolic one, and hard tells the caller which one it was. UTF-8
// forms come first, raw bytes second; an empty string means the member links nowhere.
std::string StoredLinkTarget(archive_entry *entry, bool &hard)
{
    hard = false;
    if (const char *h = archive_entry_hardlink_utf8(entry); h && *h) {
        hard = true;
        return h;
    }
    if (const char *h = archive_entry_hardlink(entry); h && *h) {
        hard = true;
        return h;
    }
    if (const char *s = archive_entry_symlink_utf8(entry)) return s;
    if (const char *s = archive_entry_symlink(entry)) return s;
    return {};
}

// Turns a libarchive header into the program's member record: normalized path, link target, kind,
// size, time, mode, encryption flag and "user." attributes.
TArchiveMember MemberOf(archive_entry *entry)
{
    TArchiveMember member;
    member.Path = StoredPath(entry);
    bool hard = false;
    member.LinkTarget = StoredLinkTarget(entry, hard);
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: member.Kind = TArchiveMemberKind::Regular; break;
    case AE_IFDIR: member.Kind = TArchiveMemberKind::Directory; break;
    case AE_IFLNK: member.Kind = TArchiveMemberKind::SymbolicLink; break;
    default: member.Kind = TArchiveMemberKind::Other; break;
    }
    // A hard link's header may carry any type, or none.
    if (hard) member.Kind = TArchiveMemberKind::HardLink;
    // A header with no file type, and not a hard link, is taken for a regular file.
    if (member.Kind == TArchiveMemberKind::Other && archive_entry_filetype(entry) == 0)
        member.Kind = TArchiveMemberKind::Regular;
    // An unset or negative size becomes 0.
    member.Size = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                      ? static_cast<std::uint64_t>(archive_entry_size(entry))
                      : 0;
    // Without a stored time, the member keeps TArchiveMember's own defaults.
    if (archive_entry_mtime_is_set(entry)) {
        member.ModifiedSeconds = archive_entry_mtime(entry);
        member.ModifiedNanoseconds = static_cast<std::uint32_t>(archive_entry_mtime_nsec(entry));
    }
    // Keeps the permission bits plus setuid, setgid and sticky: 0104755 becomes 04755.
    member.Mode = static_cast<std::uint32_t>(archive_entry_perm(entry)) & 07777u;
    member.Encrypted = archive_entry_is_encrypted(entry) != 0;
    // Only "user." attributes are kept, with the prefix cut off: "user.comment" becomes the stream
    // "comment". TPacking::AddStreams stores them back with the prefix.
    if (archive_entry_xattr_reset(entry) > 0) {
        const char *name = nullptr;
        const void *value = nullptr;
        size_t size = 0;
        while (archive_entry_xattr_next(entry, &name, &value, &size) == ARCHIVE_OK)
            if (name && std::strncmp(name, "user.", 5) == 0)
                member.Streams.emplace_back(name + 5, std::string(static_cast<const char *>(value), size));
    }
    return member;
}

// The path split into its components, "" and "." left out.
std::vector<std::string> Components(const std::string &path)
{
    // Splits at every '/'. Letting at run up to size() takes the part after the last slash too.
    // "a//./b/" gives {"a", "b"}, and ".." stays in for Unsafe and LinkStaysInside to judge.
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = slash + 1;
    }
    return parts;
}

// True for an absolute path or for any ".." component, even one that would stay inside: "a/../b"
// is refused just like "../b".
bool Unsafe(const std::string &path)
{
    if (!path.empty() && path[0] == '/') return true;
    const std::vector<std::string> parts = Components(path);
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// Joins the first count parts with '/'; static_cast<std::size_t>(-1) as count means all of them.
// JoinParts(Components(p), -1) therefore normalizes p, so "./a//b/" becomes "a/b".
std::string JoinParts(const std::vector<std::string> &parts, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i) text += '/';
        text += parts[i];
    }
    return text;
}

// A hidden name made of kind and 48 random bits written as 12 hex digits. The generator is seeded
// once per thread, so threads draw names without locking. Callers retry on EEXIST.
std::string TemporaryName(const char *kind)
{
    static thread_local std::mt19937_64 chance{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".velmordian-%s-%012llx", kind,
                  static_cast<unsigned long long>(chance() & 0xFFFFFFFFFFFFull));
    return name;
}

// A new file in the folder that has no name until it is linked in; where the file system
// cannot make one, a hidden temporary name. name gets the temporary name (empty: unnamed).
int CreateUnnamedFile(int folder, std::string &name)
{
    // O_TMPFILE gives a file with no name. When that fails for any reason, up to 100 random names
    // are tried with O_EXCL and O_NOFOLLOW. After 100 collisions the result is -1 with errno
    // EEXIST; any other error stops at once.
    name.clear();
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName("extract");
        const int named = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (named >= 0 || errno != EEXIST) return named;
    }
    return -1;
}

// Gives the written file its final name: without replace an existing entry stays (EEXIST).
bool NameFile(int folder, int fd, const std::string &temporary, const std::string &name, bool replace)
{
    // An empty temporary means fd came from O_TMPFILE and must be linked in; a named temporary is
    // only renamed.
    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // A privileged process links the open file itself; others go through its /proc name.
        static std::atomic<bool> emptyPathRefused{false};
        const auto link = [&](const char *to) {
            if (!emptyPathRefused.load(std::memory_order_relaxed)) {
                if (::linkat(fd, "", folder, to, AT_EMPTY_PATH) == 0) return true;
                // Other errors, such as EEXIST, are real answers about the target name and are
                // returned as they are.
                if (errno != EPERM && errno != ENOENT) return false;
                emptyPathRefused.store(true, std::memory_order_relaxed);
            }
            return ::linkat(AT_FDCWD, self.c_str(), folder, to, AT_SYMLINK_FOLLOW) == 0;
        };
        // linkat never replaces, so without replace an existing name fails with EEXIST, as
        // required.
        if (!replace) return link(name.c_str());
        // Linked under a hidden name first, then renamed over the old entry in one step.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string hidden = TemporaryName("extract");
            if (!link(hidden.c_str())) {
                if (errno == EEXIST) continue;
                return false;
            }
            // When the rename fails, the hidden link is removed and errno is kept, so the caller
            // reports the rename's cause.
            if (::renameat(folder, hidden.c_str(), folder, name.c_str()) == 0) return true;
            const int code = errno;
            ::unlinkat(folder, hidden.c_str(), 0);
            errno = code;
            return false;
        }
        return false;
    }
    // With a named temporary, renameat replaces in one step, while renameat2 with RENAME_NOREPLACE
    // fails with EEXIST instead of replacing.
    if (replace) return ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    return ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0;
}

// ---- Extraction ---------------------------------------------------------------------------

// One pass of an extraction: the destination's handle, what was made, the running counts.
class TExtraction
{
public:
    // Holds references to request, callbacks and totals, which must outlive the object. Run opens
    // Root and fills Folders and Written without clearing them first.
    TExtraction(const TExtractRequest &request, const TExtractCallbacks &callbacks, TExtractTotals &totals)
        : Request(request), Callbacks(callbacks), Totals(totals)
    {
    }
    bool Run(std::string &error);

private:
    // A folder this run made, whose mode and times FinishFolders applies at the end. Seconds -1
    // marks a folder made on the way to a member rather than from a member of its own.
    struct TMadeFolder
    {
        std::string Relative;
        std::uint32_t Mode;
        std::int64_t Seconds;
        std::uint32_t Nanoseconds;
    };

    const TExtractRequest &Request;
    const TExtractCallbacks &Callbacks;
    TExtractTotals &Totals;
    // The destination, opened once; every path below it is resolved from here.
    TFd Root;
    // Borrowed from Run's TReader, for CopyData and the passphrase callback.
    archive *Reader = nullptr;
    std::vector<TMadeFolder> Folders;
    std::set<std::string> Written; // relative paths of the files written, for hard links
    // Kept as a member so the pointer handed to libarchive stays valid after the callback returns.
    std::string CurrentPassword;
    // The number of asks made for the current member; WriteFile resets it to 0.
    int PasswordAsks = 0;
    // The member being copied, set only around CopyData so the password callback knows which
    // member to ask about. While it is null, nobody is asked.
    const TArchiveMember *Current = nullptr;
    // libarchive's raw byte count when the current member started, so the ratio check sees only
    // this member's compressed bytes.
    std::uint64_t CompressedAtStart = 0;

    // Each failure is counted and passed on, and the run goes on with the next member.
    void Fail(const TArchiveMember &member, const std::string &message, int code)
    {
        ++Totals.Failed;
        if (Callbacks.Failed) Callbacks.Failed(member, message, code);
    }
    bool Chosen(const std::string &relative) const;
    bool RelativeOf(const TArchiveMember &member, std::string &relative) const;
    TFd OpenParent(const TArchiveMember &member, const std::vector<std::string> &parts, bool create);
    // The folder of the member, kept open for the members that follow it there, with the free
    // space left on its file system; -1 after a failure (already reported).
    int Parent(const TArchiveMember &member, const std::vector<std::string> &parts);
    // CachedParent, CachedParentPath and CachedParentValid keep the folder of the last file, so a
    // series of files in one folder opens it once. Room is that file system's free space, less the
    // bytes written into it since.
    TFd CachedParent;
    std::string CachedParentPath;
    bool CachedParentValid = false;
    std::uint64_t Room = 0;
    TExtractDecision Decide(const TArchiveMember &member, const std::string &relative, int parent,
                            const std::string &name, bool &exists);
    void WriteFolder(const TArchiveMember &member, const std::string &relative);
    void WriteFile(const TArchiveMember &member, const std::string &relative);
    bool CopyData(const TArchiveMember &member, int fd, std::uint64_t room, int &code, std::string &message);
    void WriteSymbolicLink(const TArchiveMember &member, const std::string &relative);
    void WriteHardLink(const TArchiveMember &member, const std::string &relative);
    bool LinkStaysInside(const std::string &relative, const std::string &target) const;
    void FinishFolders();
    static const char *PassphraseCallback(archive *, void *self);
};

// libarchive calls this when the passwords it was given fail for an encrypted member; returning
// null tells it there is no other password to try.
const char *TExtraction::PassphraseCallback(archive *, void *self)
{
    auto *extraction = static_cast<TExtraction *>(self);
    // Three tries a member: a wrong password is then that member's failure.
    if (!extraction->Callbacks.AskPassword || !extraction->Current || extraction->PasswordAsks >= 3)
        return nullptr;
    ++extraction->PasswordAsks;
    extraction->CurrentPassword = extraction->Callbacks.AskPassword(*extraction->Current);
    // An empty answer counts as giving up.
    return extraction->CurrentPassword.empty() ? nullptr : extraction->CurrentPassword.c_str();
}

// With no choices, everything is chosen. Otherwise a choice matches itself and anything below it
// at a '/' boundary: "docs" takes "docs" and "docs/a.txt" but not "docsx".
bool TExtraction::Chosen(const std::string &relative) const
{
    if (Request.Chosen.empty()) return true;
    for (const std::string &choice : Request.Chosen) {
        if (relative == choice) return true;
        if (relative.size() > choice.size() && relative.compare(0, choice.size(), choice) == 0 &&
            relative[choice.size()] == '/')
            return true;
    }
    return false;
}

// The member's path below the shown inner folder; false when it lies elsewhere.
bool TExtraction::RelativeOf(const TArchiveMember &member, std::string &relative) const
{
    // Both paths are normalized first, so "./a//b" and "a/b" compare equal. With InnerFolder
    // "a/b", the member "a/b/c/d" gives "c/d", while "a/b" itself and "a/bc" lie elsewhere.
    const std::string path = JoinParts(Components(member.Path), static_cast<std::size_t>(-1));
    const std::string inner = JoinParts(Components(Request.InnerFolder), static_cast<std::size_t>(-1));
    if (inner.empty()) {
        relative = path;
    } else {
        if (path.size() <= inner.size() || path.compare(0, inner.size(), inner) != 0 || path[inner.size()] != '/')
            return false;
        relative = path.substr(inner.size() + 1);
    }
    // The inner folder itself and members that were not chosen are skipped without any failure.
    if (relative.empty() || !Chosen(relative)) return false;
    // The single choice is renamed to TopName. With Chosen {"c"} and TopName "x", "c/d" becomes
    // "x/d" and "c" becomes "x". Run has already checked that TopName is one plain name.
    if (!Request.TopName.empty() && Request.Chosen.size() == 1)
        relative = Request.TopName + relative.substr(Request.Chosen.front().size());
    return true;
}

// Opens the folder that holds the member, from the destination down without following a
// link; missing folders are made (private until the end) when create is set.
TFd TExtraction::OpenParent(const TArchiveMember &member, const std::vector<std::string> &parts, bool create)
{
    // Works on a duplicate of Root, so the walk can replace folder freely. O_NOFOLLOW on every
    // step makes a link in place of a folder fail with ELOOP or ENOTDIR instead of leading
    // elsewhere. The last part is the member's own name and is not opened.
    TFd folder(::fcntl(Root.Get(), F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = ::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Made with mode 0700; EEXIST covers a folder made in the meantime. Each one is
            // recorded with Seconds -1, so FinishFolders later gives it an ordinary mode.
            if (::mkdirat(folder.Get(), parts[i].c_str(), 0700) == 0 || errno == EEXIST) {
                Folders.push_back({JoinParts(parts, i + 1), 0755, -1, 0});
                next = ::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        if (next < 0) {
            const int code = errno;
            if (code == ELOOP || code == ENOTDIR)
                Fail(member, "A folder on the way to \"" + member.Path + "\" is a link or a file: refused.", code);
            else
                Fail(member, "Failed to make the folder \"" + JoinParts(parts, i + 1) + "\".", code);
            // An empty TFd (-1) tells the caller that the failure has already been reported.
            return TFd();
        }
        folder = TFd(next);
    }
    return folder;
}

int TExtraction::Parent(const TArchiveMember &member, const std::vector<std::string> &parts)
{
    // The folder part of the path serves as the cache key: "a/b/f" gives "a/b", and a file at the
    // top gives "".
    const std::string path = JoinParts(parts, parts.size() - 1);
    if (CachedParentValid && path == CachedParentPath) return CachedParent.Get();
    // Invalidated before reopening, so a failed open leaves no stale handle in use.
    CachedParentValid = false;
    CachedParent = OpenParent(member, parts, true);
    if (CachedParent.Get() < 0) return -1;
    CachedParentPath = path;
    CachedParentValid = true;
    struct statvfs space{};
    // Free space for an unprivileged writer, as available blocks times fragment size. When it
    // cannot be read, the limit is lifted to UINT64_MAX.
    Room = ::fstatvfs(CachedParent.Get(), &space) == 0 ? static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize
                                                        : UINT64_MAX;
    return CachedParent.Get();
}

// Looks at whatever is already at the name without following a link, so a dangling link counts as
// existing. The callback then chooses; with no callback, an existing entry is skipped and a free
// name is written.
TExtractDecision TExtraction::Decide(const TArchiveMember &member, const std::string &relative, int parent,
                                     const std::string &name, bool &exists)
{
    struct stat info{};
    exists = ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!Callbacks.Decide) return exists ? TExtractDecision::Skip : TExtractDecision::Write;
    const TExtractDecision decision = Callbacks.Decide(member, relative, exists);
    // Cancel is recorded in Totals, so Run stops after this member.
    if (decision == TExtractDecision::Cancel) Totals.Cancelled = true;
    if (decision == TExtractDecision::Skip) ++Totals.Skipped;
    return decision;
}

// The folder is made private (0700) now. FinishFolders puts on its real mode and times after its
// contents are in, so a read-only folder from the archive does not block writing into it.
void TExtraction::WriteFolder(const TArchiveMember &member, const std::string &relative)
{
    const std::vector<std::string> parts = Components(relative);
    TFd parent = OpenParent(member, parts, true);
    if (parent.Get() < 0) return;
    if (::mkdirat(parent.Get(), parts.back().c_str(), 0700) != 0) {
        struct stat info{};
        if (errno != EEXIST || ::fstatat(parent.Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode)) {
            // An existing entry that is not a folder is reported as ENOTDIR; a failed mkdirat or
            // fstatat reports its own errno.
            Fail(member, "Failed to make the folder \"" + relative + "\".", errno == EEXIST ? ENOTDIR : errno);
            return;
        }
        // Merged into a folder that was there: its mode and times stay its own.
        ++Totals.Directories;
        return;
    }
    // The mask drops setuid and setgid but keeps the sticky bit: 02775 becomes 0775.
    Folders.push_back({relative, member.Mode & 01777u, member.ModifiedSeconds, member.ModifiedNanoseconds});
    ++Totals.Directories;
}

// Writes each data block at its own offset with pwrite, so gaps between the blocks of a sparse
// member stay holes. It returns false, with code and message set, on a read error, a lack of
// space, a ratio beyond the limit or a cancel.
bool TExtraction::CopyData(const TArchiveMember &member, int fd, std::uint64_t room, int &code, std::string &message)
{
    std::uint64_t written = 0, end = 0;
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(Reader, &block, &size, &offset);
        if (result == ARCHIVE_EOF) break;
        if (result < ARCHIVE_WARN) {
            code = EIO;
            message = "Failed to read \"" + member.Path + "\" from the archive: " + ErrorOf(Reader, "damaged data.");
            return false;
        }
        const auto at = static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0));
        // Checked against the block's end offset before writing. With room of 1000 bytes, a block
        // of 300 bytes at offset 800 stops the copy, since 1100 exceeds 1000.
        if (at + size > room) {
            code = ENOSPC;
            message = "\"" + member.Path + "\" expands beyond the free space of the destination: stopped.";
            return false;
        }
        // pwrite may write less than asked, so the rest of the block is written in further calls;
        // EINTR just retries.
        for (std::size_t done = 0; done < size;) {
            const ssize_t step = ::pwrite(fd, static_cast<const char *>(block) + done, size - done,
                                          static_cast<off_t>(at + done));
            if (step < 0) {
                if (errno == EINTR) continue;
                code = errno;
                message = "Failed to write \"" + member.Path + "\".";
                return false;
            }
            done += static_cast<std::size_t>(step);
        }
        written += size;
        end = std::max(end, at + size);
        Totals.Bytes += size;
        const std::uint64_t compressed =
            static_cast<std::uint64_t>(archive_filter_bytes(Reader, -1)) - CompressedAtStart;
        // Nothing is checked until more than RatioFloor bytes are written. After that, written
        // bytes divided by compressed bytes must not exceed RatioLimit. For example, 50,000,000
        // bytes out of 20,000 compressed is a ratio of 2500, which stops the copy when the limit
        // is 1000. The max with 1 avoids dividing by zero before any raw byte has been counted.
        if (written > Request.RatioFloor && written / std::max<std::uint64_t>(compressed, 1) > Request.RatioLimit) {
            code = EFBIG;
            message = "\"" + member.Path + "\" expands more than " + std::to_string(Request.RatioLimit) +
                      " times its compressed size: taken for a decompression bomb and stopped.";
            return false;
        }
        // Progress gets this member's bytes and the run's total; returning false cancels.
        if (Callbacks.Progress && !Callbacks.Progress(written, Totals.Bytes)) {
            Totals.Cancelled = true;
            code = ECANCELED;
            message = "Cancelled.";
            return false;
        }
    }
    // Holes at the end of a sparse member.
    const std::uint64_t size = std::max(end, member.Size);
    // Only ever grows the file. A member declared as 10,000,000 bytes whose last block ends at
    // 4,000,000 is extended to its full size, with the tail left as a hole.
    if (size > end && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        code = errno;
        message = "Failed to write \"" + member.Path + "\".";
        return false;
    }
    return true;
}

// The order matters: find the folder, get the decision, check space, write into an unnamed or
// hidden file, set attributes, then name it. A half-written or failed file therefore never appears
// under its final name.
void TExtraction::WriteFile(const TArchiveMember &member, const std::string &relative)
{
    const std::vector<std::string> parts = Components(relative);
    const int folder = Parent(member, parts);
    if (folder < 0) return;
    bool exists = false;
    const TExtractDecision decision = Decide(member, relative, folder, parts.back(), exists);
    if (decision == TExtractDecision::Skip || decision == TExtractDecision::Cancel) return;
    const std::uint64_t room = Room;
    // When the declared size alone exceeds the free space, the member fails before any write.
    // CopyData checks again as data arrives, since a size may be unset or wrong.
    if (member.Size > room) {
        Fail(member, "\"" + member.Path + "\" (" + std::to_string(member.Size) +
                         " bytes) does not fit into the free space of the destination.", ENOSPC);
        return;
    }
    std::string temporary;
    TFd file(CreateUnnamedFile(folder, temporary));
    if (file.Get() < 0) {
        Fail(member, "Failed to write \"" + relative + "\".", errno);
        return;
    }
    // Only a named temporary needs removing; an O_TMPFILE file goes away with its descriptor.
    const auto drop = [&] {
        if (!temporary.empty()) ::unlinkat(folder, temporary.c_str(), 0);
    };
    // Current and PasswordAsks give this member its own three password tries.
    Current = &member;
    PasswordAsks = 0;
    CompressedAtStart = static_cast<std::uint64_t>(archive_filter_bytes(Reader, -1));
    int code = 0;
    std::string message;
    const std::uint64_t before = Totals.Bytes;
    const bool copied = CopyData(member, file.Get(), room, code, message);
    // The free space shrinks by what was written, clamped at zero so it cannot wrap around.
    Room -= std::min(Room, Totals.Bytes - before);
    Current = nullptr;
    if (!copied) {
        drop();
        // A cancel is not a failure of the member and is not reported as one.
        if (code != ECANCELED) Fail(member, message, code);
        return;
    }
    // Access and modification time are both set to the member's time. futimens comes after every
    // write, so nothing changes the time again.
    const timespec times[2] = {{member.ModifiedSeconds, static_cast<long>(member.ModifiedNanoseconds)},
                               {member.ModifiedSeconds, static_cast<long>(member.ModifiedNanoseconds)}};
    // Streams a file system without user attributes refuses are left behind, as the data is
    // what was asked for.
    for (const auto &[name, value] : member.Streams)
        ::fsetxattr(file.Get(), ("user." + name).c_str(), value.data(), value.size(), 0);
    ::fchmod(file.Get(), member.Mode & 01777u);
    ::futimens(file.Get(), times);
    // With Replace, the file takes the old name's place in one step. Otherwise, an entry made at
    // the name since Decide makes this fail with EEXIST.
    if (!NameFile(folder, file.Get(), temporary, parts.back(), decision == TExtractDecision::Replace)) {
        const int failure = errno;
        drop();
        Fail(member, failure == EEXIST ? "\"" + relative + "\" exists already." : "Failed to name \"" + relative + "\".",
             failure);
        return;
    }
    // Recorded so that a later hard link in the archive may point at this file.
    Written.insert(relative);
    ++Totals.Files;
}

// A link made at relative whose target stays inside the destination: relative, no climbing
// above the top, and no folder on its way that is a link already.
bool TExtraction::LinkStaysInside(const std::string &relative, const std::string &target) const
{
    // Makes two passes over the target's components, starting from the link's folder. The first
    // pass checks only for climbing above the top. For relative "a/l" and target "../../etc", the
    // place {"a"} empties at the first ".." and the second ".." has nowhere to go, so the result
    // is false. An empty or absolute target fails at once.
    if (target.empty() || target[0] == '/') return false;
    std::vector<std::string> place = Components(relative);
    place.pop_back();
    std::vector<std::string> walked = place;
    for (const std::string &part : Components(target)) {
        if (part == "..") {
            if (walked.empty()) return false;
            walked.pop_back();
            continue;
        }
        walked.push_back(part);
    }
    // Every step of the way that exists already must be a real folder or the end.
    std::vector<std::string> path = place;
    // The first pass already returned false before any pop from an empty list, so this pass, which
    // takes the same steps, never pops an empty path. Each step is checked from Root without
    // following links. A link along the way, or as the target itself, means refusal; steps that do
    // not exist yet pass.
    for (const std::string &part : Components(target)) {
        if (part == "..") {
            path.pop_back();
        } else {
            path.push_back(part);
        }
        const std::string step = JoinParts(path, path.size());
        if (step.empty()) continue;
        struct stat info{};
        if (::fstatat(Root.Get(), step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return false;
    }
    return true;
}

// The link is made under a hidden name and given its times with AT_SYMLINK_NOFOLLOW, so the link
// changes and not its target. It is then renamed to the final name, replacing an existing entry
// only on Replace.
void TExtraction::WriteSymbolicLink(const TArchiveMember &member, const std::string &relative)
{
    if (!LinkStaysInside(relative, member.LinkTarget)) {
        Fail(member, "The link \"" + member.Path + "\" points outside the destination (\"" + member.LinkTarget +
                         "\"): refused.",
             EPERM);
        return;
    }
    const std::vector<std::string> parts = Components(relative);
    TFd parent = OpenParent(member, parts, true);
    if (parent.Get() < 0) return;
    bool exists = false;
    const TExtractDecision decision = Decide(member, relative, parent.Get(), parts.back(), exists);
    if (decision == TExtractDecision::Skip || decision == TExtractDecision::Cancel) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = TemporaryName("link");
        if (::symlinkat(member.LinkTarget.c_str(), parent.Get(), hidden.c_str()) != 0) {
            // A hidden name that is already taken just draws a new one, up to 100 times.
            if (errno == EEXIST) continue;
            Fail(member, "Failed to make the link \"" + relative + "\".", errno);
            return;
        }
        const timespec times[2] = {{member.ModifiedSeconds, static_cast<long>(member.ModifiedNanoseconds)},
                                   {member.ModifiedSeconds, static_cast<long>(member.ModifiedNanoseconds)}};
        ::utimensat(parent.Get(), hidden.c_str(), times, AT_SYMLINK_NOFOLLOW);
        const bool named = decision == TExtractDecision::Replace
                               ? ::renameat(parent.Get(), hidden.c_str(), parent.Get(), parts.back().c_str()) == 0
                               : ::renameat2(parent.Get(), hidden.c_str(), parent.Get(), parts.back().c_str(),
                                             RENAME_NOREPLACE) == 0;
        if (!named) {
            const int code = errno;
            ::unlinkat(parent.Get(), hidden.c_str(), 0);
            Fail(member, code == EEXIST ? "\"" + relative + "\" exists already." : "Failed to name \"" + relative + "\".",
                 code);
            return;
        }
        ++Totals.Links;
        return;
    }
}

// Only a target that this run wrote itself is accepted, so a hard link cannot reach a file outside
// the destination or one that was there before. The target path goes through RelativeOf, so it
// gets the same inner-folder cut and TopName renaming as the member it names.
void TExtraction::WriteHardLink(const TArchiveMember &member, const std::string &relative)
{
    TArchiveMember target = member;
    target.Path = member.LinkTarget;
    std::string targetRelative;
    if (Unsafe(member.LinkTarget) || !RelativeOf(target, targetRelative) || !Written.count(targetRelative)) {
        Fail(member, "The hard link \"" + member.Path + "\" names \"" + member.LinkTarget +
                         "\", which is not a file extracted here: refused.",
             EPERM);
        return;
    }
    const std::vector<std::string> parts = Components(relative);
    const std::vector<std::string> targetParts = Components(targetRelative);
    TFd parent = OpenParent(member, parts, true);
    // The target was written by this run, so its folder exists and nothing is made on the way to
    // it.
    TFd targetParent = OpenParent(member, targetParts, false);
    if (parent.Get() < 0 || targetParent.Get() < 0) return;
    bool exists = false;
    const TExtractDecision decision = Decide(member, relative, parent.Get(), parts.back(), exists);
    if (decision == TExtractDecision::Skip || decision == TExtractDecision::Cancel) return;
    // With Replace, the old entry is unlinked first, since linkat does not replace.
    if (exists && decision == TExtractDecision::Replace) ::unlinkat(parent.Get(), parts.back().c_str(), 0);
    if (::linkat(targetParent.Get(), targetParts.back().c_str(), parent.Get(), parts.back().c_str(), 0) != 0) {
        Fail(member, "Failed to make the hard link \"" + relative + "\".", errno);
        return;
    }
    // Added too, so a further hard link may name this one.
    Written.insert(relative);
    ++Totals.Links;
}

// Folders get their modes and times last, deepest first, when nothing more goes into them.
void TExtraction::FinishFolders()
{
    // Longest path first. A folder's path is longer than each of its ancestors' paths, so every
    // folder is finished before its parent. A parent whose final mode lacks search permission
    // could no longer be walked through to reach its children.
    std::sort(Folders.begin(), Folders.end(),
              [](const TMadeFolder &a, const TMadeFolder &b) { return a.Relative.size() > b.Relative.size(); });
    for (const TMadeFolder &folder : Folders) {
        TArchiveMember member;
        member.Path = folder.Relative;
        const std::vector<std::string> parts = Components(folder.Relative);
        TFd parent;
        {
            // Each folder is reopened from Root, step by step, without following links. One that
            // cannot be reached, or that was replaced by a link, is left as it is.
            TFd at(::fcntl(Root.Get(), F_DUPFD_CLOEXEC, 0));
            bool ok = true;
            for (std::size_t i = 0; i + 1 < parts.size() && ok; ++i) {
                const int next = ::openat(at.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                ok = next >= 0;
                at = TFd(next);
            }
            if (!ok) continue;
            parent = std::move(at);
        }
        TFd self(::openat(parent.Get(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (self.Get() < 0) continue;
        // umask can only be read by setting it, so it is put straight back. Folders made on the
        // way get 0777 less that mask, as a plain mkdir would give them, and keep their times.
        const mode_t mask = [] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }();
        ::fchmod(self.Get(), folder.Seconds < 0 ? (0777 & ~mask) : folder.Mode);
        if (folder.Seconds >= 0) {
            const timespec times[2] = {{folder.Seconds, static_cast<long>(folder.Nanoseconds)},
                                       {folder.Seconds, static_cast<long>(folder.Nanoseconds)}};
            ::futimens(self.Get(), times);
        }
    }
}

// Checks TopName, opens the destination and the archive, then handles headers in order until the
// end, a damaged header or a cancel. Per-member failures go to the callback and do not make Run
// fail. False means the request was unusable or the archive could not be read to its end.
bool TExtraction::Run(std::string &error)
{
    if (!Request.TopName.empty() &&
        (Request.Chosen.size() != 1 || Request.TopName == "." || Request.TopName == ".." ||
         Request.TopName.find('/') != std::string::npos || Request.TopName.find('\0') != std::string::npos)) {
        error = "The new name \"" + Request.TopName + "\" is not one valid name.";
        return false;
    }
    // The destination itself may be reached through a link; only the paths below it are walked
    // without following links.
    Root = TFd(::open(Request.Destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Root.Get() < 0) {
        error = "Failed to open the destination: " + std::string(std::strerror(errno));
        return false;
    }
    TFd source(OpenRegular(Request.Archive, error));
    if (source.Get() < 0) return false;
    TReader reader = OpenReader(source.Get(), Request.Passwords, error, &TExtraction::PassphraseCallback, this);
    if (!reader) return false;
    Reader = reader.get();
    bool complete = true;
    for (;;) {
        archive_entry *entry = nullptr;
        // libarchive gives the members in stored order, and the next header call skips any data of
        // the previous member that was not read.
        const int result = archive_read_next_header(Reader, &entry);
        if (result == ARCHIVE_EOF) break;
        if (result < ARCHIVE_WARN) {
            error = "The archive could not be read to its end: " + ErrorOf(Reader, "damaged headers.");
            complete = false;
            break;
        }
        const TArchiveMember member = MemberOf(entry);
        std::string relative;
        // RelativeOf comes first, so members outside the inner folder or the choice are passed
        // over silently. Only selected members with an absolute path or ".." are reported.
        if (!RelativeOf(member, relative)) continue;
        if (Unsafe(member.Path)) {
            Fail(member, "\"" + member.Path + "\" would be written outside the destination: refused.", EPERM);
            continue;
        }
        switch (member.Kind) {
        case TArchiveMemberKind::Directory: WriteFolder(member, relative); break;
        case TArchiveMemberKind::Regular: WriteFile(member, relative); break;
        case TArchiveMemberKind::SymbolicLink: WriteSymbolicLink(member, relative); break;
        case TArchiveMemberKind::HardLink: WriteHardLink(member, relative); break;
        case TArchiveMemberKind::Other:
            // Devices, pipes and sockets are never made.
            Fail(member, "\"" + member.Path + "\" is a device, pipe or socket: not extracted.", EPERM);
            break;
        }
        if (Totals.Cancelled) break;
    }
    // Runs after a damaged header or a cancel too, so every folder that was made still gets its
    // mode.
    FinishFolders();
    return complete;
}

// ---- Packing ------------------------------------------------------------------------------

// Opens the folder that holds the path (the path itself may be a link); name gets its last
// component.
TFd OpenParentOf(const std::string &path, std::string &name)
{
    // Trailing slashes are removed, then the path is split at the last '/'. "/home/u/docs/" gives
    // "/home/u" and "docs", "/x" gives "/" and "x", and "x" gives "." and "x". The parent is
    // opened following links; the last part is not opened here.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string::size_type cut = trimmed.rfind('/');
    const std::string parent = cut == std::string::npos ? "." : (cut == 0 ? "/" : trimmed.substr(0, cut));
    name = trimmed.substr(cut == std::string::npos ? 0 : cut + 1);
    return TFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Packs one archive file. Run sums the sources' sizes, then Pack walks each source depth-first,
// writing headers and data through Writer. A failure of one file goes to Callbacks.Failed and the
// walk goes on, while a write failure or a cancel stops it.
class TPacking
{
public:
    TPacking(const TPackRequest &request, const TPackCallbacks &callbacks) : Request(request), Callbacks(callbacks) {}
    bool Run(std::uint64_t &entries, std::string &error);

private:
    const TPackRequest &Request;
    const TPackCallbacks &Callbacks;
    archive *Writer = nullptr;
    archive_entry_linkresolver *Links = nullptr;
    bool LinksKept = false; // tar keeps hard links; zip and 7z store every name in full
    // Total is the byte sum from Count and Done the bytes read so far, both for progress; Entries
    // counts the headers written.
    std::uint64_t Total = 0, Done = 0, Entries = 0;
    bool Cancelled = false;
    // The archive-level error, which Run reports unless the stop was a cancel.
    std::string Failure;
    std::set<std::pair<dev_t, ino_t>> Counted; // files of several names, counted once where kept

    void Count(int folder, const std::string &name);
    static void AddStreams(archive_entry *entry, int fd);
    bool Pack(int folder, const std::string &name, const std::string &stored, const std::string &shown);
    bool WriteEntry(archive_entry *entry, int fd, const std::string &shown);
    // Reports one path that was left out or cut short.
    void Failed(const std::string &path, const std::string &message, int code)
    {
        if (Callbacks.Failed) Callbacks.Failed(path, message, code);
    }
};

// The file's "user." extended attributes, its named streams, into the entry.
void TPacking::AddStreams(archive_entry *entry, int fd)
{
    // A first try uses 4096 bytes; on ERANGE the needed size is asked for and the list is read
    // again. The list holds names, each ended by a NUL.
    std::vector<char> names(4096);
    ssize_t length = ::flistxattr(fd, names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        length = ::flistxattr(fd, nullptr, 0);
        if (length > 0) names.resize(static_cast<std::size_t>(length));
        length = ::flistxattr(fd, names.data(), names.size());
    }
    std::vector<char> value;
    for (ssize_t at = 0; at < length;) {
        const char *name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0) continue;
        // The value's size is asked for first. If the value grows before the read, fgetxattr fails
        // and that attribute is left out. Names keep their "user." prefix, which MemberOf cuts off
        // when reading.
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size ? ::fgetxattr(fd, name, value.data(), value.size()) : 0;
        if (got >= 0) archive_entry_xattr_add_entry(entry, name, value.data(), static_cast<std::size_t>(got));
    }
}

// Adds up the sizes below an entry for the progress, links not followed.
void TPacking::Count(int folder, const std::string &name)
{
    // Nothing is counted for an entry that cannot be stat'ed; Pack reports it later.
    struct stat info{};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    // When hard links are kept, a file with several names counts only at its first name, since
    // only that entry carries the data. In zip and 7z, each name carries the data and counts.
    if (S_ISREG(info.st_mode) && (info.st_nlink < 2 || !LinksKept || Counted.insert({info.st_dev, info.st_ino}).second))
        Total += static_cast<std::uint64_t>(info.st_size);
    if (!S_ISDIR(info.st_mode)) return;
    TFd self(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (self.Get() < 0) return;
    // readdir works on a duplicate, so closedir closes only that copy while self stays open for
    // the recursive calls.
    DIR *listing = ::fdopendir(::fcntl(self.Get(), F_DUPFD_CLOEXEC, 0));
    if (!listing) return;
    while (const dirent *child = ::readdir(listing)) {
        if (!std::strcmp(child->d_name, ".") || !std::strcmp(child->d_name, "..")) continue;
        Count(self.Get(), child->d_name);
    }
    ::closedir(listing);
}

// Writes the header, then the file's data from fd. Returns false only when the archive itself
// cannot be written or progress cancels, which stops the whole pack.
bool TPacking::WriteEntry(archive_entry *entry, int fd, const std::string &shown)
{
    const char *path = archive_entry_pathname(entry);
    // A zip name that is not valid UTF-8 is written under plain-byte names. Every other header is
    // written under the UTF-8 locale that PackArchive sets.
    const bool bytes = path && !ValidUtf8(path);
    const int result = [&] {
        if (!bytes || Request.Format != TArchiveFormat::Zip) return archive_write_header(Writer, entry);
        TByteNames plain;
        return archive_write_header(Writer, entry);
    }();
    if (result < ARCHIVE_WARN) {
        Failure = ErrorOf(Writer, "Failed to write the archive.");
        return false;
    }
    ++Entries;
    // Folders, symbolic links and hard-link entries without data get a header only.
    if (fd < 0 || archive_entry_size(entry) == 0) return true;
    std::vector<char> buffer(1u << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            Failed(shown, "Failed to read \"" + shown + "\".", errno);
            return true; // the entry stays short; the others go on
        }
        if (got == 0) return true;
        if (archive_write_data(Writer, buffer.data(), static_cast<std::size_t>(got)) < 0) {
            Failure = ErrorOf(Writer, "Failed to write the archive.");
            return false;
        }
        Done += static_cast<std::uint64_t>(got);
        // Progress gets the bytes read across all files and the total that Count found.
        if (Callbacks.Progress && !Callbacks.Progress(Done, Total)) {
            Cancelled = true;
            return false;
        }
    }
}

// Packs one entry and, for a folder, everything below it in name order. Returns true after a
// failure of this entry alone, which is reported through Failed, and false only when WriteEntry
// asks to stop.
bool TPacking::Pack(int folder, const std::string &name, const std::string &stored, const std::string &shown)
{
    struct stat info{};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        Failed(shown, "Failed to access \"" + shown + "\".", errno);
        return true;
    }
    // Only regular files, folders and symbolic links are packed.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
        Failed(shown, "\"" + shown + "\" is a device, pipe or socket: not packed.", EPERM);
        return true;
    }
    if (Request.Format == TArchiveFormat::SevenZip && !ValidUtf8(stored)) {
        Failed(shown, "The name \"" + shown + "\" is not UTF-8, which a 7z archive cannot keep: not packed.", EILSEQ);
        // Its size still counts as done, so progress can reach Total.
        if (S_ISREG(info.st_mode)) Done += static_cast<std::uint64_t>(info.st_size);
        return true;
    }
    TFd file;
    if (S_ISREG(info.st_mode)) {
        // O_NOFOLLOW and the inode check make sure the file read is the one that was stat'ed. A
        // file swapped in between fails with ESTALE and is skipped.
        file = TFd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened{};
        if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || opened.st_ino != info.st_ino) {
            Failed(shown, "Failed to open \"" + shown + "\".", file.Get() < 0 ? errno : ESTALE);
            Done += static_cast<std::uint64_t>(info.st_size);
            return true;
        }
    }
    archive_entry *entry = archive_entry_new();
    // Folders are stored with a trailing '/', which StoredPath cuts off again when reading.
    archive_entry_copy_pathname(entry, (S_ISDIR(info.st_mode) ? stored + "/" : stored).c_str());
    archive_entry_copy_stat(entry, &info);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(4096);
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0) {
            archive_entry_free(entry);
            Failed(shown, "Failed to read the link \"" + shown + "\".", errno);
            return true;
        }
        archive_entry_copy_symlink(entry, std::string(target.data(), static_cast<std::size_t>(length)).c_str());
    }
    // Attributes go into the tar formats only.
    if (LinksKept && file.Get() >= 0) AddStreams(entry, file.Get());
    archive_entry *spare = nullptr;
    bool written = true;
    // When links are kept, the resolver sees every file with several names. The first name gets
    // the data, and later names come back as hard-link entries of size 0, which are written
    // without data. The resolver may also hold an entry back or hand back a spare one to free.
    if (S_ISREG(info.st_mode) && info.st_nlink > 1 && LinksKept) {
        archive_entry_linkify(Links, &entry, &spare);
        if (entry) written = WriteEntry(entry, archive_entry_size(entry) ? file.Get() : -1, shown);
    } else {
        written = WriteEntry(entry, file.Get(), shown);
    }
    if (entry) archive_entry_free(entry);
    if (spare) archive_entry_free(spare);
    // Only a folder that was written goes on to its children.
    if (!written || !S_ISDIR(info.st_mode)) return written;
    TFd self(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (self.Get() < 0) {
        Failed(shown, "Failed to open the folder \"" + shown + "\".", errno);
        return true;
    }
    DIR *listing = ::fdopendir(::fcntl(self.Get(), F_DUPFD_CLOEXEC, 0));
    if (!listing) return true;
    std::vector<std::string> names;
    while (const dirent *child = ::readdir(listing))
        if (std::strcmp(child->d_name, ".") && std::strcmp(child->d_name, "..")) names.emplace_back(child->d_name);
    ::closedir(listing);
    // Sorted so the archive order follows the names and not the file system's listing order.
    std::sort(names.begin(), names.end());
    // Each child's stored path grows under the folder's stored path, and its shown path under the
    // source path.
    for (const std::string &child : names)
        if (!Pack(self.Get(), child, stored + "/" + child, shown + "/" + child)) return false;
    return true;
}

// Builds the archive under a hidden name beside the target and renames it into place only when
// every step succeeded. A failed or cancelled pack therefore leaves no partial archive under the
// final name.
bool TPacking::Run(std::uint64_t &entries, std::string &error)
{
    const std::string::size_type slash = Request.Archive.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : Request.Archive.substr(0, slash));
    const std::string finalName = Request.Archive.substr(slash == std::string::npos ? 0 : slash + 1);
    TFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        error = "Failed to open the destination folder: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat existing{};
    // Checked early to fail before any work is done. The final rename checks again, since the name
    // may appear in the meantime.
    if (::fstatat(folder.Get(), finalName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        error = "The archive \"" + finalName + "\" exists already.";
        return false;
    }
    std::string temporary;
    TFd out;
    for (int attempt = 0; attempt < 100 && out.Get() < 0; ++attempt) {
        temporary = TemporaryName("pack");
        // Created with O_EXCL under a fresh random name, with up to 100 tries on EEXIST; any other
        // error ends the tries.
        out = TFd(::openat(folder.Get(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (out.Get() < 0 && errno != EEXIST) break;
    }
    if (out.Get() < 0) {
        error = "Failed to create the archive: " + std::string(std::strerror(errno));
        return false;
    }
    const auto drop = [&] { ::unlinkat(folder.Get(), temporary.c_str(), 0); };
    // The tar formats keep hard links as links; zip and 7z store every name with its data.
    LinksKept = Request.Format == TArchiveFormat::TarZstd || Request.Format == TArchiveFormat::TarXz;
    TWriter writer(archive_write_new());
    Writer = writer.get();
    // Also sets the link resolver's strategy: pax for the tar formats, and zip or 7zip for their
    // own.
    int formatCode = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED;
    switch (Request.Format) {
    case TArchiveFormat::Zip:
        archive_write_set_format_zip(Writer);
        formatCode = ARCHIVE_FORMAT_ZIP;
        break;
    case TArchiveFormat::TarZstd:
        archive_write_set_format_pax_restricted(Writer);
        archive_write_add_filter_zstd(Writer);
        break;
    case TArchiveFormat::TarXz:
        archive_write_set_format_pax_restricted(Writer);
        archive_write_add_filter_xz(Writer);
        break;
    case TArchiveFormat::SevenZip:
        archive_write_set_format_7zip(Writer);
        formatCode = ARCHIVE_FORMAT_7ZIP;
        break;
    case TArchiveFormat::Unknown:
        drop();
        error = "Unknown archive format.";
        return false;
    }
    if (archive_write_open_fd(Writer, out.Get()) != ARCHIVE_OK) {
        error = ErrorOf(Writer, "Failed to create the archive.");
        drop();
        return false;
    }
    Links = archive_entry_linkresolver_new();
    archive_entry_linkresolver_set_strategy(Links, formatCode);
    // A first pass only sums sizes for progress; sources that cannot be reached are reported in
    // the second pass.
    for (const std::string &source : Request.Sources) {
        std::string name;
        TFd parentFd = OpenParentOf(source, name);
        if (parentFd.Get() >= 0) Count(parentFd.Get(), name);
    }
    bool ok = true;
    for (const std::string &source : Request.Sources) {
        std::string name;
        TFd parentFd = OpenParentOf(source, name);
        if (parentFd.Get() < 0) {
            Failed(source, "Failed to access \"" + source + "\".", errno);
            continue;
        }
        // Each source is stored under its last component, so "/home/u/docs" becomes "docs" in the
        // archive.
        if (!(ok = Pack(parentFd.Get(), name, name, source))) break;
    }
    // Hard links whose other names were never met.
    archive_entry *left = nullptr, *spare = nullptr;
    while (ok) {
        // With a null entry, the resolver hands back the entries it held back, one at a time,
        // until none are left.
        archive_entry_linkify(Links, &left, &spare);
        if (!left) break;
        ok = WriteEntry(left, -1, archive_entry_pathname(left) ? archive_entry_pathname(left) : "");
        archive_entry_free(left);
        left = nullptr;
    }
    archive_entry_linkresolver_free(Links);
    Links = nullptr;
    // Closing writes the archive's end and flushes any compression. It is skipped after a failure,
    // since the file is dropped anyway.
    if (ok && archive_write_close(Writer) != ARCHIVE_OK) {
        ok = false;
        Failure = ErrorOf(Writer, "Failed to write the archive.");
    }
    writer.reset();
    // fsync comes before the rename, so the archive under its final name has its data on disk.
    if (ok && ::fsync(out.Get()) != 0) {
        ok = false;
        Failure = std::strerror(errno);
    }
    out.Reset();
    // RENAME_NOREPLACE keeps an archive that appeared at the name in the meantime; that case fails
    // with EEXIST.
    if (ok && ::renameat2(folder.Get(), temporary.c_str(), folder.Get(), finalName.c_str(), RENAME_NOREPLACE) != 0) {
        ok = false;
        Failure = errno == EEXIST ? "The archive \"" + finalName + "\" exists already." : std::strerror(errno);
    }
    if (!ok) {
        drop();
        // A cancel wins over any other message and sets errno to ECANCELED.
        error = Cancelled ? "Cancelled." : Failure;
        if (Cancelled) errno = ECANCELED;
        return false;
    }
    entries = Entries;
    return true;
}

} // namespace

// Lists every member's header without reading any data. A damaged header after some members still
// returns true, with Complete false and Error set. False means the file could not be opened or
// nothing was recognized at all.
bool ListArchive(const std::string &path, TArchiveListing &listing, std::string &error)
{
    // Names come out as UTF-8 where the archive flags them so, whatever the program's locale.
    TUtf8Names names;
    listing = TArchiveListing();
    TFd fd(OpenRegular(path, error));
    if (fd.Get() < 0) return false;
    struct stat info{};
    // ArchiveSize is left unset if fstat fails.
    if (::fstat(fd.Get(), &info) == 0) listing.ArchiveSize = static_cast<std::uint64_t>(info.st_size);
    TReader reader = OpenReader(fd.Get(), {}, error);
    if (!reader) return false;
    for (;;) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(reader.get(), &entry);
        if (result == ARCHIVE_EOF) break;
        if (result < ARCHIVE_WARN) {
            listing.Complete = false;
            listing.Error = ErrorOf(reader.get(), "Damaged headers.");
            // Nothing at all read: not an archive libarchive knows.
            if (listing.Members.empty() && archive_format(reader.get()) == 0) {
                error = listing.Error;
                return false;
            }
            break;
        }
        // Taken once, at the first header for which libarchive names a format.
        if (listing.Format.empty() && archive_format_name(reader.get()))
            listing.Format = archive_format_name(reader.get());
        listing.Members.push_back(MemberOf(entry));
        // Members whose path is empty after StoredPath, such as "./", are dropped. On
        // ARCHIVE_WARN, the name is taken to be unreadable and counted.
        if (!listing.Members.back().Path.empty()) continue;
        listing.Members.pop_back();
        if (result == ARCHIVE_WARN) {
            ++listing.UnreadableNames;
            listing.Error = ErrorOf(reader.get(), "A name could not be read.");
        }
    }
    return true;
}

// Reads only the first header. End-of-archive at once still passes if a format was recognized,
// while ARCHIVE_FORMAT_EMPTY or no format at all fails.
bool LooksLikeArchive(const std::string &path)
{
    TUtf8Names names;
    std::string error;
    TFd fd(OpenRegular(path, error));
    if (fd.Get() < 0) return false;
    TReader reader = OpenReader(fd.Get(), {}, error);
    if (!reader) return false;
    archive_entry *entry = nullptr;
    const int result = archive_read_next_header(reader.get(), &entry);
    return (result == ARCHIVE_OK || result == ARCHIVE_WARN || result == ARCHIVE_EOF) &&
           archive_format(reader.get()) != ARCHIVE_FORMAT_EMPTY && archive_format(reader.get()) != 0;
}

// Finds the first member whose normalized path equals member and reads at most limit bytes of it
// into data. A longer member is cut at limit and still succeeds; a member with no data returns
// empty data and true.
bool ReadArchiveMember(const std::string &archivePath,
                       const std::string &member,
                       std::size_t limit,
                       std::string &data,
                       std::string &error,
                       const std::vector<std::string> &passwords)
{
    TUtf8Names names;
    data.clear();
    TFd fd(OpenRegular(archivePath, error));
    if (fd.Get() < 0) return false;
    TReader reader = OpenReader(fd.Get(), passwords, error);
    if (!reader) return false;
    // Normalized like every stored path, so "./a//b" finds "a/b".
    const std::string wanted = JoinParts(Components(member), static_cast<std::size_t>(-1));
    for (;;) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(reader.get(), &entry);
        if (result == ARCHIVE_EOF) break;
        if (result < ARCHIVE_WARN) {
            error = ErrorOf(reader.get(), "Damaged headers.");
            return false;
        }
        if (JoinParts(Components(StoredPath(entry)), static_cast<std::size_t>(-1)) != wanted) continue;
        // A file type of 0 is accepted as regular, as in MemberOf.
        if (archive_entry_filetype(entry) != AE_IFREG && archive_entry_filetype(entry) != 0) {
            error = "Not a regular file.";
            return false;
        }
        std::vector<char> buffer(ReadBlock);
        // Never reads past limit: with a limit of 100000, there is one read of 65536 bytes and one
        // of 34464.
        while (data.size() < limit) {
            const la_ssize_t got =
                archive_read_data(reader.get(), buffer.data(), std::min(buffer.size(), limit - data.size()));
            if (got < 0) {
                error = ErrorOf(reader.get(), "Damaged data.");
                return false;
            }
            if (got == 0) break;
            data.append(buffer.data(), static_cast<std::size_t>(got));
        }
        return true;
    }
    // The end was reached without a match; errno ENOENT tells this apart from other failures.
    error = "No such member.";
    errno = ENOENT;
    return false;
}

// Resets totals, then runs one TExtraction under UTF-8 names; per-member results arrive through
// the callbacks and totals.
bool ExtractArchive(const TExtractRequest &request,
                    const TExtractCallbacks &callbacks,
                    TExtractTotals &totals,
                    std::string &error)
{
    TUtf8Names names;
    totals = TExtractTotals();
    TExtraction extraction(request, callbacks, totals);
    return extraction.Run(error);
}

// Only ASCII letters are lowered, so "Backup.TAR.ZST" gives TarZstd. A suffix must follow at least
// one character, so ".zip" alone is Unknown.
TArchiveFormat ArchiveFormatOfName(const std::string &name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const auto ends = [&](const char *suffix) {
        const std::size_t length = std::strlen(suffix);
        return lower.size() > length && lower.compare(lower.size() - length, length, suffix) == 0;
    };
    if (ends(".zip")) return TArchiveFormat::Zip;
    if (ends(".tar.zst") || ends(".tzst")) return TArchiveFormat::TarZstd;
    if (ends(".tar.xz") || ends(".txz")) return TArchiveFormat::TarXz;
    if (ends(".7z")) return TArchiveFormat::SevenZip;
    return TArchiveFormat::Unknown;
}

// The same pattern for packing: entries stays 0 unless Run succeeds, and then holds the number of
// headers written.
bool PackArchive(const TPackRequest &request,
                 const TPackCallbacks &callbacks,
                 std::uint64_t &entries,
                 std::string &error)
{
    TUtf8Names names;
    entries = 0;
    TPacking packing(request, callbacks);
    return packing.Run(entries, error);
}

} // namespace Platform
