// The servers the places tests start on this machine only: a private session bus with the
// desktop's virtual file system and its FUSE folder, an SSH server on 127.0.0.1 with a user of
// its own, and a private system bus with udev and the disk service. Each is started once per
// test process, when a test first asks for it, and stopped at the end of the process; where
// the machine cannot run one, Reason says why and the tests that need it skip.
#pragma once

#include "platform/RemoteMounts.h"
#include "platform/RemovableMedia.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;

// Runs a program (no shell) and waits for it; its exit code, -1 when it could not run. The
// output of both streams goes to output when given; input is what it reads.
int RunProgram(const std::vector<std::string> &arguments,
               std::string *output = nullptr,
               const std::string &input = {});
// A TCP port of 127.0.0.1 that nothing listened on a moment ago.
int FreePort();
// Processes the window's events until the condition holds; false when it did not within the time.
bool WaitFor(const std::function<bool()> &condition, int milliseconds);

// The private session bus with the virtual file system (started by the bus when first asked),
// and the program's remote locations service on it. The service exists even where the bus does
// not, so that its results can still be watched.
class TSessionServers
{
public:
    static TSessionServers &Get();
    ~TSessionServers();
    bool Running = false;
    std::string Reason;
    std::string RuntimeDirectory; // the session's XDG_RUNTIME_DIR
    std::string FuseRoot() const { return RuntimeDirectory + "/gvfs"; }
    std::unique_ptr<TRemoteMounts> Service;

private:
    TSessionServers();
    void Start();
    int BusProcess = -1;
};

// An SSH server on 127.0.0.1 and a free port with a host key and a configuration of its own,
// and a user with a password that only it lets in.
class TSshServer
{
public:
    static TSshServer &Get();
    ~TSshServer();
    bool Running = false;
    std::string Reason;
    int Port = 0;
    std::string User, Password, Home;
    // "sftp://user@127.0.0.1:port" + path.
    std::string Address(const std::string &path) const;
    // The local folder of that path once mounted.
    std::string LocalPath(const std::string &path) const;

private:
    TSshServer();
    void Start();
    std::string Directory;
    int ServerProcess = -1;
    bool UserMade = false;
};

// A private system bus, udev (the machine's own when one runs, else one started here) and the
// disk service, with the program's disk service client on that bus.
class TDiskServers
{
public:
    static TDiskServers &Get();
    ~TDiskServers();
    bool Running = false;
    std::string Reason;
    std::string BusAddress;
    std::unique_ptr<TRemovableMedia> Service;
    // Runs udisksctl on the private bus.
    int Udisksctl(const std::vector<std::string> &arguments, std::string *output = nullptr) const;

private:
    TDiskServers();
    void Start();
    std::string Directory;
    int BusProcess = -1;
    int DiskProcess = -1;
    bool UdevStarted = false;
};

// A person at the keyboard: acts on each dialog as it is shown.
class TPerson : public QObject
{
public:
    TPerson();
    ~TPerson() override;
    std::function<void(QDialog *dialog)> OnDialog;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Stops every server started in this process at the end of the run.
void StopPlacesServers();
