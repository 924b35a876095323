// The program on the desktop's session bus: one instance per session (a second start hands its
// locations over), and the file-manager interface that other programs call to show a folder, a
// file in its folder or a file's properties.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the desktop and a second start ask of the instance that serves; each is called on the
// window's thread, after the request was answered.
struct TFileManagerRequests
{
    // Each is a list of addresses ("file:///home/ann/a.txt") and the caller's start-up id (the
    // launch token that lets the window come to the front); the lists come as they were sent.
    std::function<void(const std::vector<std::string> &uris, const std::string &startupId)>
        ShowFolders, ShowItems, ShowItemProperties;
    // A second start's locations (absolute paths or addresses) and its start-up id.
    std::function<void(const std::vector<std::string> &locations, const std::string &startupId)> Open;
};

// Who serves the session.
enum class TInstanceClaim
{
    // No session bus (or it did not answer): this instance runs alone.
    NoBus,
    // This instance holds the program's name on the bus.
    Serving,
    // Another instance holds it.
    Taken
};

class TFileManagerService
{
public:
    virtual ~TFileManagerService() = default;
    virtual TInstanceClaim Claim() const = 0;
    // Hands the locations to the instance that serves; false when it did not take them within
    // the time-out (half a second).
    virtual bool HandOver(const std::vector<std::string> &locations, const std::string &startupId) = 0;
    // Starts handing the requests to the window; those that came earlier wait until now. Also
    // asks for the desktop's file-manager name, which another file manager may hold.
    virtual void Serve(TFileManagerRequests requests) = 0;
    // The desktop's file-manager name is this instance's.
    virtual bool OwnsFileManagerName() const = 0;
    // Stops answering and gives both names up (the window is closing); the requests still
    // waiting are dropped.
    virtual void Withdraw() = 0;
};
