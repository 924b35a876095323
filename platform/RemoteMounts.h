// Remote locations (sftp, smb, WebDAV, ftp) mounted by the desktop's virtual file system and
// reached through their local folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A question the server asks while a location is mounted or unmounted.
struct TMountQuestion
{
    enum TKind
    {
        mqPassword, // user, domain, password
        mqChoice    // one of Choices (an unknown host key, files still open)
    };
    TKind Kind = mqPassword;
    // The server's own words.
    std::string Message;
    std::string DefaultUser, DefaultDomain;
    bool NeedUser = false, NeedDomain = false, NeedPassword = false;
    bool AnonymousAllowed = false;
    std::vector<std::string> Choices;
};

// What the person answered; Answered false when the person declined to answer.
struct TMountAnswer
{
    bool Answered = false;
    std::string User, Domain, Password;
    bool Anonymous = false;
    int Choice = 0;
};

// Answers the questions of one mount or unmount; it may show a modal dialog.
using TAskMountQuestion = std::function<TMountAnswer(const TMountQuestion &question)>;

// A mounted remote location.
struct TRemoteMount
{
    std::string Name;    // the name the virtual file system gives it ("ann on host")
    std::string Address; // its root address ("sftp://ann@host:2222/")
    std::string Scheme;  // "sftp", "smb", "davs", ...
    std::string Host;
    std::string LocalPath; // the local folder that shows it; empty when there is none
    bool Network = false;  // reached over the network (not a phone or a camera)
};

// How a mount or an unmount ended.
struct TMountResult
{
    bool Ok = false;
    // An errno value for the reason: ECANCELED when the person cancelled or declined.
    int Code = 0;
    // The virtual file system's own words.
    std::string Message;
    // Mount: the local folder of the address that was mounted.
    std::string LocalPath;
};

// The remote locations service. Results and questions arrive on the window's thread, from its
// event loop, after the call has returned; the window keeps answering meanwhile. Every call but
// Mounts is made on the window's thread.
class TRemoteMounts
{
public:
    virtual ~TRemoteMounts() = default;
    // The address schemes it can mount ("sftp", "smb", ...); empty without the service.
    virtual std::vector<std::string> Schemes() const = 0;
    // The mounted remote locations; callable from any thread.
    virtual std::vector<TRemoteMount> Mounts() const = 0;
    // Mounts the location that holds the address.
    virtual void Mount(const std::string &address,
                       TAskMountQuestion ask,
                       std::function<void(const TMountResult &)> done) = 0;
    // Unmounts the mounted location with that root address.
    virtual void Unmount(const std::string &address,
                         TAskMountQuestion ask,
                         std::function<void(const TMountResult &)> done) = 0;
    // Cancels every mount still under way: each ends with ECANCELED.
    virtual void CancelMounts() = 0;
    // Called on the window's thread when a location was mounted or unmounted, by this program or
    // by another.
    std::function<void()> OnChanged;
};

// The program's remote locations service; null where there is none.
extern TRemoteMounts *RemoteMounts;
