// One instance serves the session: a second start hands its locations over and ends, and the
// instance that serves answers the desktop's file-manager requests with its window.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class TFileManagerService;
class TMainForm;

// The locations as the serving instance takes them from any folder: each an address, paths as
// "file://" addresses with every byte outside the unreserved characters and "/" percent-encoded
// (so a name that is not UTF-8 survives the bus); relative paths joined to the folder.
std::vector<std::string> AddressesOfLocations(const std::vector<std::string> &locations,
                                              const std::string &currentDirectory);

// Hands a second start's locations to the instance that serves; true when it took them, and
// this process ends.
bool HandOverToServingInstance(TFileManagerService &service,
                               const std::vector<std::string> &locations,
                               const std::string &startupId);

// Brings a window to the front for a request with a start-up id.
using TBringToFront = std::function<void(QWidget *window, const std::string &startupId)>;

// The window answers the requests: the folders shown, the items shown in their folders, the
// properties of the first item, a second start's locations; each brings the window to the
// front. A request waits while the window is busy or a modal window is open. Closing the
// window gives the name on the bus up at once, so that a start during the close runs on its own.
void ServeWithMainWindow(TFileManagerService &service, TMainForm &form, TBringToFront bringToFront);
