// Test fixtures.
#include "tests/support/TestSupport.h"

#include "Libraries/Program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

int TFakeMessageBoxes::Show(const std::string &caption, const std::string &text, unsigned style)
{
    // Records the box, lets the test react to its text, and answers with the preset Answer.
    Shown.push_back({caption, text, style});
    if (OnShow) OnShow(text);
    return Answer;
}

void TFakeMessageBoxes::Beep(unsigned type)
{
    Beeps.push_back(type);
}

TErrorWindowResult TFakeErrorWindow::ShowModal()
{
    Memos.push_back(Memo);
    // Visible is true only while OnShow runs, so a test sees the window as open from inside that
    // callback.
    Visible = true;
    if (OnShow) OnShow();
    Visible = false;
    return Result;
}

void TStatusTest::SetUp()
{
    // Gives each test a fresh context and installs the fakes where the program looks for message
    // boxes and the error window; TearDown clears them in reverse order.
    FunStatContext = TFunStatContext();
    FunStatContext.SetShowContext("", "", 0);
    MessageBoxes = &Boxes;
    ErrorForm = &Form;
}

void TStatusTest::TearDown()
{
    ErrorForm = nullptr;
    MessageBoxes = nullptr;
    FunStatContext = TFunStatContext();
}

std::vector<std::string> TStatusTest::ShownErrors() const
{
    std::vector<std::string> messages;
    for (const std::string &memo : Window.Memos) {
        const std::string head = "DESCRIPTION\r\n";
        // The first 13 characters of each memo are skipped as the "DESCRIPTION\r\n" head, and the
        // text up to the next CRLF is kept: "DESCRIPTION\r\nDisk full\r\n..." gives "Disk full";
        // without a second CRLF the rest of the memo is kept.
        const std::size_t end = memo.find("\r\n", head.size());
        messages.push_back(memo.substr(head.size(), end - head.size()));
    }
    return messages;
}

TTempDir::TTempDir()
{
    // mkdtemp replaces the six X's in place and creates the folder; failure throws.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmordian-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Root = pattern;
}

TTempDir::~TTempDir()
{
    std::error_code ignored;
    // The error code keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(Root, ignored);
}

void TTempDir::WriteFile(const std::string &relative, const std::string &content) const
{
    // Opens in binary mode with truncation, so the file holds exactly content.
    std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TTempDir::ReadFile(const std::string &relative) const
{
    std::ifstream in(*this / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TSmallDisk::TSmallDisk(const std::string &path, const std::string &size) : Path(path)
{
    std::filesystem::create_directories(path);
    // Mounts a tmpfs limited to size, for tests that run out of space; mounting needs root, and
    // Mounted records whether it worked so the destructor unmounts only then.
    Mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

TSmallDisk::~TSmallDisk()
{
    if (Mounted) ::umount2(Path.c_str(), MNT_DETACH);
}

void TSmallDisk::FillUp() const
{
    std::ofstream filler(Path + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Writes 4096-byte blocks, flushing each one, until the stream fails because the disk is full;
    // the filler file stays.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

TRamDisk::TRamDisk(const std::string &path) : Path(path)
{
    std::filesystem::create_directories(path);
    // ramfs has no size limit; mode 0777 lets any user, such as nobody in RunAsNobody, write in
    // it.
    Mounted = ::mount("ramfs", path.c_str(), "ramfs", 0, "mode=0777") == 0;
}

TRamDisk::~TRamDisk()
{
    if (Mounted) ::umount2(Path.c_str(), MNT_DETACH);
}

TPrivateBus::TPrivateBus()
{
    int pipe[2];
    // Close-on-exec keeps the pipe out of other programs the test starts.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    const pid_t child = ::fork();
    // In the child the write end becomes descriptor 3 with close-on-exec cleared; the explicit
    // clear matters when the write end already was 3, because dup2 then changes nothing. The
    // daemon prints its address there.
    if (child == 0) {
        ::dup2(pipe[1], 3);
        ::fcntl(3, F_SETFD, 0);
        // The address on descriptor 3; the daemon's own output is not the test's.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    // The parent's write end is closed above, so the read below ends at end of file if the daemon
    // dies without printing.
    if (child < 0) {
        ::close(pipe[0]);
        return;
    }
    Daemon = child;
    // Reads one byte at a time up to the first newline, which is the daemon's address; Address
    // stays empty if nothing is printed.
    std::string line;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipe[0]);
    Address = line;
}

TPrivateBus::~TPrivateBus()
{
    // Only a daemon that was started is stopped and reaped.
    if (Daemon <= 0) return;
    ::kill(Daemon, SIGTERM);
    ::waitpid(Daemon, nullptr, 0);
}

TLoopDisk::TLoopDisk(const std::string &path, const std::string &type, const std::string &size)
    : Path(path), Image(path + ".img")
{
    std::filesystem::create_directories(path);
    const std::string make = type == "exfat" ? "mkfs.exfat '" + Image + "'" : "mkfs.ext4 -q -F '" + Image + "'";
    // The image is made by truncate and then formatted; each step that fails returns, leaving
    // Device empty or Mounted false, and the destructor undoes only what was done.
    if (std::system(("truncate -s " + size + " '" + Image + "' && " + make + " >/dev/null 2>&1").c_str()) != 0) return;
    FILE *pipe = ::popen(("losetup -f --show '" + Image + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return;
    char line[256] = {};
    // losetup prints the loop device it chose; the trailing newline and spaces are trimmed.
    if (std::fgets(line, sizeof line, pipe)) Device = line;
    ::pclose(pipe);
    while (!Device.empty() && (Device.back() == '\n' || Device.back() == ' ')) Device.pop_back();
    if (Device.empty()) return;
    // exFAT is mounted through its FUSE helper, ext4 by the kernel.
    const std::string mount = type == "exfat" ? "mount.exfat-fuse '" + Device + "' '" + path + "'"
                                              : "mount -t ext4 '" + Device + "' '" + path + "'";
    Mounted = std::system((mount + " >/dev/null 2>&1").c_str()) == 0;
}

TLoopDisk::~TLoopDisk()
{
    // Unmounts, detaches, then removes the image, in reverse of the set-up.
    if (Mounted) std::system(("umount '" + Path + "' >/dev/null 2>&1").c_str());
    if (!Device.empty()) std::system(("losetup -d '" + Device + "' >/dev/null 2>&1").c_str());
    std::error_code ignored;
    std::filesystem::remove(Image, ignored);
}

int RunAsNobody(const std::function<int()> &body)
{
    const passwd *nobody = getpwnam("nobody");
    if (!nobody) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The group is changed before the user, since after setuid the child could no longer
        // change it; a failed drop exits with 126. When not root, the body runs as the current
        // user.
        if (getuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(126);
        // _exit skips the atexit handlers and buffered output copied from the parent; only the low
        // 8 bits of body's result reach the parent.
        _exit(body());
    }
    int status = 0;
    // Also returns -1 when the child did not exit normally, as when a signal ends it.
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void UsePortableProgramFolder(const std::string &folder)
{
    // An empty folder creates nothing and is passed on as it is.
    if (!folder.empty()) std::filesystem::create_directories(folder + "/Options");
    SetProgramDirectoryOverride(folder);
}

std::string TestOutputPath(const std::string &name)
{
    // The folder comes from the build and is created when missing.
    const std::filesystem::path folder = VELMORDIAN_TEST_OUTPUT;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

bool HaveCommand(const std::string &command)
{
    // command -v is the shell's own lookup, so builtins and programs on PATH both count.
    return std::system(("command -v " + ShellQuoted(command) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string CommandOutput(const std::string &command)
{
    std::string text;
    // Only standard output is collected; the exit status is not checked, and a failed popen gives
    // an empty string.
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

std::string ShellQuoted(const std::string &text)
{
    std::string quoted = "'";
    // Each ' ends the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunPythonScript(const std::string &script, const std::string &arguments)
{
    TTempDir dir;
    dir.WriteFile("script.py", script);
    // The script lives in a temporary folder that is removed on return; arguments go to the shell
    // unquoted, and the raw status from std::system is returned.
    return std::system(("/usr/bin/python3 " + ShellQuoted(dir / "script.py") + " " + arguments).c_str());
}
