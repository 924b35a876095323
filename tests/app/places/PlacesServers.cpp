// The places tests' own servers on this machine: started when first needed, stopped at the end.
#include "tests/app/places/PlacesServers.h"

#include "platform/gio/GioRemoteMounts.h"
#include "platform/qt/QtRemovableMedia.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds the null-terminated argv that execvp needs. The pointers point into the caller's strings,
// so the result is valid only while arguments lives.
std::vector<char *> ArgumentVector(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts a program in the background with its output in the log (or nowhere); its process id.
int Spawn(const std::vector<std::string> &arguments, const std::string &log = {})
{
    // argv is built before fork, so the child only redirects and execs.
    const std::vector<char *> argv = ArgumentVector(arguments);
    const pid_t child = fork();
    // The parent returns the child's pid, or -1 if fork failed. Only the child continues below.
    if (child != 0) return child;
    // Standard input comes from /dev/null so a server never waits on the terminal. Standard output
    // and error both go to the log, which is appended to and created with mode 0600.
    const int input = open("/dev/null", O_RDONLY);
    const int output = log.empty() ? open("/dev/null", O_WRONLY)
                                   : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    execvp(argv[0], argv.data());
    // This is reached only when execvp fails. _exit skips the atexit handlers and stream flushes
    // the child inherited from the parent.
    _exit(127);
}

// Ends a process this test started, and waits for it.
void StopProcess(int &process)
{
    // A pid of zero or below means nothing is running. The pid is set to -1 afterwards, so a
    // second call does nothing.
    if (process <= 0) return;
    kill(process, SIGTERM);
    // Checks 100 times, 50 ms apart, for about 5 s in all, whether SIGTERM ended the process. If
    // not, it sends SIGKILL and waits without a time limit, so no zombie is left.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(process, nullptr, WNOHANG) == process) {
            process = -1;
            return;
        }
        usleep(50000);
    }
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    process = -1;
}

// A successful connect means a server accepts on the socket. The path is copied up to one byte
// short of sun_path, and the zeroed address keeps it terminated.
bool Connectable(const std::string &socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The same test for a TCP port on 127.0.0.1.
bool PortAnswers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Checks every 50 ms. With 5000 ms that is 100 checks, plus one more after the last sleep, so a
// condition that turns true at the very end is still seen.
bool Poll(const std::function<bool()> &condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition()) return true;
        usleep(50000);
    }
    return condition();
}

std::string TemporaryDirectory(const char *name)
{
    // mkdtemp replaces XXXXXX in place and creates the folder with mode 0700. An empty string
    // means it failed.
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Users of earlier runs that were killed before their end: named as this test names them, with a
// home in a folder of the SSH test that is gone.
void RemoveStaleUsers()
{
    std::ifstream users("/etc/passwd");
    std::vector<std::string> stale;
    // Each passwd line is split on ':'. Field 0 is the name and field 5 the home.
    for (std::string line; std::getline(users, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');)
            fields.push_back(field);
        // Skips any name that is not "vpl" followed only by digits. find_first_not_of from
        // position 3 returns npos when every later character is a digit, which matches the names
        // made in TSshServer::Start.
        if (fields.size() < 6 || fields[0].rfind("vpl", 0) != 0 ||
            fields[0].find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        if (fields[5].rfind("/tmp/velmordian-sshd-", 0) == 0 && !fs::exists(fields[5]))
            stale.push_back(fields[0]);
    }
    // Deletion waits until the whole file has been read.
    for (const std::string &user : stale)
        RunProgram({"userdel", "-f", user});
}

bool Executable(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Whether the path is a mount point now.
bool Mounted(const std::string &path)
{
    // In mountinfo the fifth whitespace-separated field is the mount point.
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path) return true;
    }
    return false;
}

std::string RandomText()
{
    std::random_device random;
    std::ostringstream text;
    // Two random_device values written in hex become part of the SSH user's password.
    text << std::hex << random() << random();
    return text.str();
}

} // namespace

int RunProgram(const std::vector<std::string> &arguments,
               std::string *output,
               const std::string &input)
{
    int pipes[2], feed[2];
    // Both pipes are close-on-exec. dup2 clears that flag on descriptors 0, 1 and 2, so the child
    // keeps only those.
    if (pipe2(pipes, O_CLOEXEC) != 0) return -1;
    if (pipe2(feed, O_CLOEXEC) != 0) {
        close(pipes[0]);
        close(pipes[1]);
        return -1;
    }
    const std::vector<char *> argv = ArgumentVector(arguments);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        dup2(feed[0], 0);
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must close the child's ends. Its own write end would otherwise keep read below
    // from ever seeing end of file.
    close(pipes[1]);
    close(feed[0]);
    // Small inputs only: a pipe holds them without a reader.
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t written = write(feed[1], input.data(), input.size());
    }
    // Closing the write end tells the child its standard input has ended.
    close(feed[1]);
    std::string text;
    char buffer[4096];
    // Standard output and error arrive merged, and are read until every writer has closed the
    // pipe.
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output) *output = text;
    // Returns the exit code of a normal exit (127 when exec failed) and -1 when the process was
    // ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding port 0 lets the kernel pick a free loopback port. getsockname reads it back, and the
// socket is closed so sshd can bind the port.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Unlike Poll, this runs Qt events between checks (up to 50 ms, then a 5 ms sleep), so queued
// calls and signals that change the condition are delivered. It returns false once more than the
// given time has passed.
bool WaitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer watch;
    watch.start();
    while (!condition()) {
        if (watch.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// ---- Session bus with the virtual file system -------------------------------------------------

namespace {
// Each is made by its first Get and deleted only by StopPlacesServers, which sets it back to null.
TSessionServers *Session = nullptr;
TSshServer *Ssh = nullptr;
TDiskServers *Disks = nullptr;
} // namespace

TSessionServers &TSessionServers::Get()
{
    // Start sets Running only at its very end. A failed start therefore leaves an object with
    // Reason set, and later Get calls do not try again.
    if (!Session) Session = new TSessionServers;
    return *Session;
}

TSessionServers::TSessionServers()
{
    Start();
    // GIO reads the session's variables once: the service is made only now.
    Service = CreateGioRemoteMounts();
    // The global RemoteMounts points at the owned service. The destructor clears it only while it
    // still points here.
    RemoteMounts = Service.get();
}

void TSessionServers::Start()
{
    // All four programs are checked before anything starts, so a missing one leaves nothing to
    // undo.
    for (const char *tool : {"/usr/bin/dbus-daemon",
                             "/usr/libexec/gvfsd",
                             "/usr/libexec/gvfsd-fuse",
                             "/usr/libexec/gvfsd-sftp"})
        if (!Executable(tool)) {
            Reason =
                std::string(tool) +
                " is not installed (packages dbus-daemon, gvfs-daemons, gvfs-backends, gvfs-fuse)";
            return;
        }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        Reason = "this machine has no usable /dev/fuse for the virtual file system's FUSE folder";
        return;
    }
    RuntimeDirectory = TemporaryDirectory("velmordian-session");
    if (RuntimeDirectory.empty()) {
        Reason = "no temporary folder for the session";
        return;
    }
    // The runtime folder is kept private to this user.
    chmod(RuntimeDirectory.c_str(), 0700);
    fs::create_directories(RuntimeDirectory + "/home");
    // setenv changes the whole test process, so every later child and library reads the private
    // runtime folder and home instead of the real ones.
    setenv("XDG_RUNTIME_DIR", RuntimeDirectory.c_str(), 1);
    setenv("HOME", (RuntimeDirectory + "/home").c_str(), 1);
    const std::string socketPath = RuntimeDirectory + "/bus";
    const std::string address = "unix:path=" + socketPath;
    // --nofork keeps dbus-daemon as the spawned process itself, so StopProcess ends it through
    // this pid.
    BusProcess =
        Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
              RuntimeDirectory + "/bus.log");
    if (!Poll([&] { return Connectable(socketPath); }, 5000)) {
        Reason = "the private session bus did not start";
        return;
    }
    // The bus address is exported only once the socket accepts connections.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    Running = true;
}

TSessionServers::~TSessionServers()
{
    if (RemoteMounts == Service.get()) RemoteMounts = nullptr;
    // The service is destroyed before the unmount and before the bus it talks to is stopped.
    Service.reset();
    if (!RuntimeDirectory.empty() && Mounted(FuseRoot())) {
        // Tries a lazy unmount with fusermount3 first, and falls back to umount -l.
        if (RunProgram({"fusermount3", "-u", "-z", FuseRoot()}) != 0)
            RunProgram({"umount", "-l", FuseRoot()});
    }
    StopProcess(BusProcess);
    if (RuntimeDirectory.empty()) return;
    // Never a removal through the FUSE folder: it shows the remote server's files.
    std::error_code ignored;
    // fs::remove deletes only a file or an empty folder.
    if (!Mounted(FuseRoot())) fs::remove(FuseRoot(), ignored);
    fs::remove_all(RuntimeDirectory + "/home", ignored);
    fs::remove(RuntimeDirectory + "/bus", ignored);
    fs::remove(RuntimeDirectory + "/bus.log", ignored);
    fs::remove(RuntimeDirectory, ignored);
}

// ---- SSH server -------------------------------------------------------------------------------

TSshServer &TSshServer::Get()
{
    if (!Ssh) Ssh = new TSshServer;
    return *Ssh;
}

TSshServer::TSshServer()
{
    Start();
}

void TSshServer::Start()
{
    if (getuid() != 0) {
        Reason = "the SSH test makes a user of its own, which needs root";
        return;
    }
    for (const char *tool : {"/usr/sbin/sshd",
                             "/usr/bin/ssh-keygen",
                             "/usr/sbin/useradd",
                             "/usr/sbin/chpasswd",
                             "/usr/sbin/userdel"})
        if (!Executable(tool)) {
            Reason = std::string(tool) + " is not installed (package openssh-server)";
            return;
        }
    Directory = TemporaryDirectory("velmordian-sshd");
    chmod(Directory.c_str(), 0755); // the user reaches its home below it
    // -N "" gives the host key no passphrase, so sshd can read it unattended.
    if (RunProgram(
            {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", Directory + "/host_key"}) != 0) {
        Reason = "ssh-keygen could not make a host key";
        return;
    }
    RemoveStaleUsers();
    // The process id keeps parallel runs apart. For pid 4321 the name is "vpl4321", the form
    // RemoveStaleUsers looks for.
    User = "vpl" + std::to_string(getpid());
    Password = "Pw-" + RandomText();
    Home = Directory + "/home";
    std::string output;
    // Another test process may hold the user database for a moment.
    if (!Poll(
            [&] {
                // Retries for up to 5 s. output keeps the text of the last failed attempt.
                return RunProgram({"useradd", "-m", "-d", Home, "-s", "/bin/sh", User}, &output) ==
                       0;
            },
            5000)) {
        Reason = "useradd failed: " + output;
        return;
    }
    // Set right after creation, so the destructor deletes the user even if a later step fails.
    UserMade = true;
    const std::string changes = Directory + "/password";
    std::ofstream(changes) << User << ":" << Password << "\n";
    // chpasswd reads "user:password" from a file through its standard input, so the password never
    // appears in a command line.
    if (RunProgram({"sh", "-c", "chpasswd < '" + changes + "'"}, &output) != 0) {
        Reason = "chpasswd failed: " + output;
        return;
    }
    fs::remove(changes);
    if (!fs::exists("/run/sshd")) fs::create_directories("/run/sshd");
    Port = FreePort();
    const std::string config = Directory + "/sshd_config";
    std::ofstream(config) << "Port " << Port << "\nListenAddress 127.0.0.1\nHostKey " << Directory
                          << "/host_key\nPidFile none\nUsePAM yes\nPasswordAuthentication yes\n"
                             "KbdInteractiveAuthentication no\nPubkeyAuthentication no\nAllowUsers "
                          << User << "\nSubsystem sftp internal-sftp\n";
    // -D keeps sshd in the foreground so this pid is the server itself. -e sends its log to
    // standard error, which Spawn writes to sshd.log.
    ServerProcess = Spawn({"/usr/sbin/sshd", "-D", "-e", "-f", config}, Directory + "/sshd.log");
    if (!Poll([&] { return PortAnswers(Port); }, 5000)) {
        Reason = "sshd did not start";
        return;
    }
    Running = true;
}

std::string TSshServer::Address(const std::string &path) const
{
    return "sftp://" + User + "@127.0.0.1:" + std::to_string(Port) + path;
}

std::string TSshServer::LocalPath(const std::string &path) const
{
    return TSessionServers::Get().FuseRoot() + "/sftp:host=127.0.0.1,port=" + std::to_string(Port) +
           ",user=" + User + path;
}

TSshServer::~TSshServer()
{
    StopProcess(ServerProcess);
    // sshd is stopped before the user is deleted. -r also removes the user's home.
    if (UserMade) RunProgram({"userdel", "-f", "-r", User});
    std::error_code ignored;
    if (!Directory.empty()) fs::remove_all(Directory, ignored);
}

// ---- System bus, udev and the disk service -----------------------------------------------------

TDiskServers &TDiskServers::Get()
{
    if (!Disks) Disks = new TDiskServers;
    return *Disks;
}

TDiskServers::TDiskServers()
{
    Start();
}

namespace {

std::string UdevDaemon()
{
    for (const char *path : {"/lib/systemd/systemd-udevd", "/usr/lib/systemd/systemd-udevd"})
        if (Executable(path)) return path;
    return {};
}

} // namespace

void TDiskServers::Start()
{
    if (getuid() != 0) {
        Reason = "the disk service mounts loop devices only for root";
        return;
    }
    for (const char *tool : {"/usr/bin/dbus-daemon",
                             "/usr/libexec/udisks2/udisksd",
                             "/usr/bin/udisksctl",
                             "/usr/bin/udevadm",
                             "/sbin/mkfs.ext4"})
        if (!Executable(tool)) {
            Reason = std::string(tool) +
                     " is not installed (packages dbus-daemon, udisks2, udev, e2fsprogs)";
            return;
        }
    // Needs a udev daemon program and access to the loop device control file.
    if (UdevDaemon().empty() || access("/dev/loop-control", R_OK | W_OK) != 0) {
        Reason = "this machine has no udev daemon or no loop devices";
        return;
    }
    Directory = TemporaryDirectory("velmordian-disks");
    const std::string socketPath = Directory + "/system_bus_socket";
    // The private system bus listens on a socket in Directory and authenticates with EXTERNAL. Its
    // default policy allows every user, name, call, reply, error and signal.
    std::ofstream(Directory + "/system.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/"
           "busconfig.dtd\">\n<busconfig>\n<type>system</type>\n"
           "<listen>unix:path="
        << socketPath
        << "</listen>\n<auth>EXTERNAL</auth>\n<policy context=\"default\">\n<allow user=\"*\"/>\n"
           "<allow own=\"*\"/>\n<allow send_type=\"method_call\"/>\n<allow send_type=\"signal\"/>\n"
           "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
           "<allow send_requested_reply=\"true\" send_type=\"error\"/>\n<allow "
           "receive_type=\"method_call\"/>\n"
           "<allow receive_type=\"method_return\"/>\n<allow receive_type=\"error\"/>\n"
           "<allow receive_type=\"signal\"/>\n</policy>\n</busconfig>\n";
    BusProcess = Spawn(
        {"dbus-daemon", "--config-file=" + Directory + "/system.conf", "--nofork", "--nopidfile"},
        Directory + "/bus.log");
    if (!Poll([&] { return Connectable(socketPath); }, 5000)) {
        Reason = "the private system bus did not start";
        return;
    }
    BusAddress = "unix:path=" + socketPath;
    // DBUS_SYSTEM_BUS_ADDRESS points udisksd and udisksctl, started below, at the private bus
    // instead of the machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress.c_str(), 1);
    // The disk service sees no block device without udev's database.
    if (RunProgram({"udevadm", "control", "--ping"}) != 0) {
        std::string output;
        if (RunProgram({UdevDaemon(), "--daemon"}, &output) != 0 ||
            !Poll(
                [] {
                    return RunProgram({"udevadm", "control", "--ping"}) == 0;
                },
                5000)) {
            Reason = "systemd-udevd could not start here: " + output;
            return;
        }
        UdevStarted = true;
    }
    // trigger replays block device events into udev's database. settle waits up to 30 s for the
    // event queue to empty.
    RunProgram({"udevadm", "trigger", "--subsystem-match=block"});
    RunProgram({"udevadm", "settle", "--timeout=30"});
    DiskProcess = Spawn({"/usr/libexec/udisks2/udisksd"}, Directory + "/udisksd.log");
    // Ready once its manager object is published.
    if (!Poll(
            [&] {
                std::string dump;
                // udisksd counts as ready once the dump lists the manager interface, checked for
                // up to 10 s.
                return Udisksctl({"dump"}, &dump) == 0 &&
                       dump.find("org.freedesktop.UDisks2.Manager:") != std::string::npos;
            },
            10000)) {
        Reason = "udisksd did not start on the private system bus";
        return;
    }
    Service = CreateQtRemovableMedia(BusAddress);
    RemovableMedia = Service.get();
    Running = true;
}

int TDiskServers::Udisksctl(const std::vector<std::string> &arguments, std::string *output) const
{
    std::vector<std::string> command{"udisksctl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // arguments must not be empty, since front() is read. Every subcommand except status and dump
    // gets --no-user-interaction.
    if (arguments.front() != "status" && arguments.front() != "dump")
        command.push_back("--no-user-interaction");
    return RunProgram(command, output);
}

TDiskServers::~TDiskServers()
{
    // Teardown runs in the reverse order of Start: the service, udisksd, udev if started here,
    // then the bus.
    if (RemovableMedia == Service.get()) RemovableMedia = nullptr;
    Service.reset();
    StopProcess(DiskProcess);
    if (UdevStarted) RunProgram({"udevadm", "control", "--exit"});
    StopProcess(BusProcess);
    std::error_code ignored;
    if (!Directory.empty()) fs::remove_all(Directory, ignored);
}

// ---- The person ------------------------------------------------------------------------------

TPerson::TPerson()
{
    // A filter on the application sees the events of every object, so any dialog's Show is caught.
    qApp->installEventFilter(this);
}

TPerson::~TPerson()
{
    qApp->removeEventFilter(this);
}

bool TPerson::eventFilter(QObject *watched, QEvent *event)
{
    // Every path returns false, so the event always goes on to the dialog.
    if (event->type() != QEvent::Show) return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog) return false;
    // After the dialog's own showing, as a person reads it first.
    QPointer<QDialog> shown(dialog);
    // The timer uses this as its context, so the call is dropped if the person object is destroyed
    // first. QPointer and the visibility check skip a dialog that was deleted or closed within the
    // 20 ms.
    QTimer::singleShot(20, this, [this, shown] {
        if (shown && shown->isVisible() && OnDialog) OnDialog(shown);
    });
    return false;
}

// ---- The end of the run ------------------------------------------------------------------------

namespace {

class TPlacesEnvironment : public ::testing::Environment
{
public:
    // gtest runs global environments' TearDown after all tests, so the servers stop at the end of
    // the run.
    void TearDown() override { StopPlacesServers(); }
};

// The environment is registered during static initialisation. The void cast below keeps the
// variable referenced.
const ::testing::Environment *const PlacesEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPlacesEnvironment);

} // namespace

void StopPlacesServers()
{
    (void)PlacesEnvironment;
    // The remote locations first, so that the SSH sessions end before their user goes.
    delete Session;
    Session = nullptr;
    // Deleting a null pointer does nothing, so only the servers that were started are stopped.
    // Resetting each pointer lets a later Get make it anew.
    delete Ssh;
    Ssh = nullptr;
    delete Disks;
    Disks = nullptr;
}
