// A FUSE file system for the tests that shows a backing folder (files may be written, named and
// removed) and stops answering on demand. Each request reads the control file (argument 1), one line "MODE PREFIX [MS]":
//   normal            every request is answered
//   hang /dir         requests on /dir and below wait until the mode changes (or for ever)
//   hangcontent /dir  the same, but status looks are answered (the names still answer, their
//                     contents, streams and changes do not)
//   hangstreamlist /dir  only the lists of named streams (listxattr) wait
//   delay /dir MS     they wait until MS milliseconds after the mode was set, then are answered
//   eio /dir          they fail with EIO
//   delayeio /dir MS  they wait the same way, then fail with EIO
// The mount's own root always answers, so that mounting works. Usage:
//   velmordian-hangfs CONTROL BACKING MOUNTPOINT [fuse options]
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

// Control is the path of the control file, which is read again on every gated request; Backing is
// the absolute backing folder that every mount path is appended to.
static const char *Control;
static const char *Backing;

// The mode, its path and its milliseconds; since is when the mode was set (milliseconds).
static void ReadMode(char *mode, size_t modeSize, char *prefix, size_t prefixSize, long *ms, long long *since)
{
    // Without a control file or a readable first line, the mode stays normal with no prefix, so
    // the mount answers.
    snprintf(mode, modeSize, "normal");
    prefix[0] = 0;
    *ms = 0;
    *since = 0;
    FILE *file = fopen(Control, "r");
    if (!file) return;
    // The file's change time stands for when the mode was set, in milliseconds on the realtime
    // clock; THangingMount writes each line by renaming a fresh file, so each new mode gets a new
    // time.
    struct stat st;
    if (fstat(fileno(file), &st) == 0)
        *since = (long long)st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
    char line[4096];
    if (fgets(line, sizeof line, file)) {
        char m[32] = "", p[4000] = "";
        long n = 0;
        // The widths keep within m and p; a line with only a mode still counts, leaving the prefix
        // empty and MS at 0.
        if (sscanf(line, "%31s %3999s %ld", m, p, &n) >= 1) {
            snprintf(mode, modeSize, "%s", m);
            snprintf(prefix, prefixSize, "%s", p);
            *ms = n;
        }
    }
    fclose(file);
}

// Returns 1 when path is the prefix or lies below it at a whole name: /dir covers /dir and /dir/a
// but not /dirt. The root is never covered, so mounting keeps working; "/" covers everything else,
// and so does an empty prefix (length 0), leaving the mode alone to decide.
static int Covers(const char *prefix, const char *path)
{
    if (strcmp(path, "/") == 0) return 0;
    if (strcmp(prefix, "/") == 0) return 1;
    const size_t length = strlen(prefix);
    return strncmp(path, prefix, length) == 0 && (path[length] == 0 || path[length] == '/');
}

static void Sleep(long ms)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static long long NowMs(void)
{
    struct timespec t;
    // Uses the realtime clock because the mode's time comes from the file's change time, which is
    // kept on that clock.
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Set while the thread answers a list of named streams.
static __thread int ListingStreams;

// 0 to answer the request, else the error to answer with; look: a status look.
static int GateOf(const char *path, int look)
{
    // Polls every 20 ms and rereads the mode on each pass, so a held request goes on as soon as
    // the mode changes, for instance when Answer writes normal.
    for (;;) {
        char mode[32], prefix[4000];
        long ms;
        long long since;
        ReadMode(mode, sizeof mode, prefix, sizeof prefix, &ms, &since);
        if (!Covers(prefix, path)) return 0;
        // eio fails at once, whatever the kind of request.
        if (strcmp(mode, "eio") == 0) return -EIO;
        const int delayed = strcmp(mode, "delay") == 0 || strcmp(mode, "delayeio") == 0;
        // Example: "delay /dir 500" written at 10000 ms holds requests until 10500 ms, then
        // answers them (delay) or fails them with EIO (delayeio); requests that arrive after that
        // time are not held at all.
        if (delayed && NowMs() >= since + ms) return strcmp(mode, "delay") == 0 ? 0 : -EIO;
        // Under hangcontent a status look passes; every other request falls through to the wait
        // below.
        if (look && strcmp(mode, "hangcontent") == 0) return 0;
        // Under hangstreamlist only a thread inside ListXattr waits; every other request, status
        // looks included, is answered.
        if (strcmp(mode, "hangstreamlist") == 0) {
            if (!ListingStreams) return 0;
            Sleep(20);
            continue;
        }
        // Modes not named above, normal included, answer; hang and hangcontent, and delays not yet
        // over, sleep and look again.
        if (!delayed && strcmp(mode, "hang") != 0 && strcmp(mode, "hangcontent") != 0) return 0;
        Sleep(20);
    }
}

// Used for every request that is not a status look, so hangcontent holds these too.
static int Gate(const char *path)
{
    return GateOf(path, 0);
}

static void Real(char *out, size_t size, const char *path)
{
    // The mount path starts with "/", so it joins Backing directly: /a under /tmp/b gives
    // /tmp/b/a.
    snprintf(out, size, "%s%s", Backing, path);
}

static void *Init(struct fuse_conn_info *connection, struct fuse_config *config)
{
    (void)connection;
    // Zero timeouts keep the kernel from caching names, status or missing names, so every look
    // reaches GateOf and a new mode takes effect on the next call; with kernel_cache off, contents
    // cached by an earlier open are not reused.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    return NULL;
}

static int GetAttr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    // GetAttr alone passes look = 1, which makes it the status look that hangcontent answers.
    const int gate = GateOf(path, 1);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return lstat(real, st) == 0 ? 0 : -errno;
}

static int ReadLink(const char *path, char *buffer, size_t size)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    // One byte is kept for the terminating zero that FUSE expects; a longer target is cut to size
    // - 1 bytes.
    const ssize_t got = readlink(real, buffer, size - 1);
    if (got < 0) return -errno;
    buffer[got] = 0;
    return 0;
}

static int OpenDir(const char *path, struct fuse_file_info *fi)
{
    (void)fi;
    // Opening a folder only passes the gate; ReadDir opens the backing folder itself.
    return Gate(path);
}

static int ReadDir(const char *path,
                   void *buffer,
                   fuse_fill_dir_t filler,
                   off_t offset,
                   struct fuse_file_info *fi,
                   enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    DIR *dir = opendir(real);
    if (!dir) return -errno;
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        // Entry types are the file type bits shifted down by 12, so shifting them back fills
        // st_mode: a directory's type 4 gives 040000, S_IFDIR.
        st.st_mode = (mode_t)(entry->d_type << 12);
        // The offset is ignored and filler gets offset 0, so the whole listing goes out in one
        // call; a nonzero return means the buffer is full.
        if (filler(buffer, entry->d_name, &st, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int Open(const char *path, struct fuse_file_info *fi)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    // Only the access mode, append and truncate are passed on; creation comes through Create,
    // which adds O_CREAT and honours O_EXCL.
    const int handle = open(real, fi->flags & (O_ACCMODE | O_APPEND | O_TRUNC));
    if (handle < 0) return -errno;
    // Read, Write, Truncate, Fsync and Release work on this descriptor; after that the path is
    // used only for the gate.
    fi->fh = (uint64_t)handle;
    return 0;
}

static int Create(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    const int handle = open(real, (fi->flags & (O_ACCMODE | O_EXCL | O_TRUNC)) | O_CREAT, mode);
    if (handle < 0) return -errno;
    fi->fh = (uint64_t)handle;
    return 0;
}

static int Write(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *fi)
{
    const int gate = Gate(path);
    if (gate) return gate;
    const ssize_t done = pwrite((int)fi->fh, buffer, size, offset);
    return done < 0 ? -errno : (int)done;
}

static int Truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    const int gate = Gate(path);
    if (gate) return gate;
    // fi is set when an open file is truncated, and its descriptor is used; without it, the
    // backing path is truncated.
    if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    char real[8192];
    Real(real, sizeof real, path);
    return truncate(real, size) == 0 ? 0 : -errno;
}

static int Fsync(const char *path, int data, struct fuse_file_info *fi)
{
    (void)data;
    const int gate = Gate(path);
    if (gate) return gate;
    return fsync((int)fi->fh) == 0 ? 0 : -errno;
}

static int Unlink(const char *path)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return unlink(real) == 0 ? 0 : -errno;
}

static int MakeDir(const char *path, mode_t mode)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return mkdir(real, mode) == 0 ? 0 : -errno;
}

static int RemoveDir(const char *path)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return rmdir(real) == 0 ? 0 : -errno;
}

static int Rename(const char *from, const char *to, unsigned int flags)
{
    int gate = Gate(from);
    // The destination is gated only when the source answers, so a held source holds the whole
    // rename; flags go to renameat2 unchanged, so no-replace and exchange renames reach the
    // backing folder.
    if (!gate) gate = Gate(to);
    if (gate) return gate;
    char realFrom[8192], realTo[8192];
    Real(realFrom, sizeof realFrom, from);
    Real(realTo, sizeof realTo, to);
    return renameat2(AT_FDCWD, realFrom, AT_FDCWD, realTo, flags) == 0 ? 0 : -errno;
}

static int Chmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    (void)fi;
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return chmod(real, mode) == 0 ? 0 : -errno;
}

static int Chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    (void)fi;
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    // lchown, like AT_SYMLINK_NOFOLLOW below, changes a symbolic link itself, not its target.
    return lchown(real, uid, gid) == 0 ? 0 : -errno;
}

static int Utimens(const char *path, const struct timespec times[2], struct fuse_file_info *fi)
{
    (void)fi;
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return utimensat(AT_FDCWD, real, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int Read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *fi)
{
    const int gate = Gate(path);
    if (gate) return gate;
    const ssize_t got = pread((int)fi->fh, buffer, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int Release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    // Release is not gated, so the descriptor is always closed, even while the path is held.
    close((int)fi->fh);
    return 0;
}

static int StatFs(const char *path, struct statvfs *st)
{
    const int gate = Gate(path);
    if (gate) return gate;
    // The backing folder's totals are reported for every path of the mount.
    return statvfs(Backing, st) == 0 ? 0 : -errno;
}

static int Access(const char *path, int mask)
{
    const int gate = Gate(path);
    if (gate) return gate;
    char real[8192];
    Real(real, sizeof real, path);
    return access(real, mask) == 0 ? 0 : -errno;
}

static int GetXattr(const char *path, const char *name, char *value, size_t size)
{
    (void)name;
    (void)value;
    (void)size;
    const int gate = Gate(path);
    // A request that passes the gate finds no named stream of that name.
    return gate ? gate : -ENODATA;
}

static int ListXattr(const char *path, char *list, size_t size)
{
    (void)list;
    (void)size;
    // Set only around this Gate call, and per thread because requests may be answered on several
    // threads, so a hangstreamlist hold touches only stream lists.
    ListingStreams = 1;
    const int gate = Gate(path);
    ListingStreams = 0;
    // Answers with an empty list when the gate lets the request through.
    return gate ? gate : 0;
}

static const struct fuse_operations Operations = {
    .getattr = GetAttr,
    .readlink = ReadLink,
    .open = Open,
    .read = Read,
    .statfs = StatFs,
    .release = Release,
    .getxattr = GetXattr,
    .listxattr = ListXattr,
    .opendir = OpenDir,
    .readdir = ReadDir,
    .init = Init,
    .access = Access,
    .create = Create,
    .write = Write,
    .truncate = Truncate,
    .fsync = Fsync,
    .unlink = Unlink,
    .mkdir = MakeDir,
    .rmdir = RemoveDir,
    .rename = Rename,
    .chmod = Chmod,
    .chown = Chown,
    .utimens = Utimens,
};

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: velmordian-hangfs CONTROL BACKING MOUNTPOINT [fuse options]\n");
        return 2;
    }
    // Control is kept as given and reread by path on each request.
    Control = argv[1];
    static char backing[4096];
    // The backing path is made absolute, so the joined paths do not depend on the working
    // directory; a missing backing folder ends the program with 1.
    if (!realpath(argv[2], backing)) return 1;
    Backing = backing;
    // fuse_main sees: program, mount point, -f and the options given after it.
    char *arguments[64];
    int count = 0;
    arguments[count++] = argv[0];
    arguments[count++] = argv[3];
    // -f keeps the server in the foreground, so the process the test forked is the one serving the
    // mount and can be waited for and killed.
    arguments[count++] = "-f";
    // Takes at most 63 arguments, so slot 63 is left for the closing NULL.
    for (int i = 4; i < argc && count < 63; ++i)
        arguments[count++] = argv[i];
    arguments[count] = NULL;
    return fuse_main(count, arguments, &Operations, NULL);
}
