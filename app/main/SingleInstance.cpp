// One instance serves the session: a second start hands its locations over and ends, and the
// instance that serves answers the desktop's file-manager requests with its window.
#include "app/main/SingleInstance.h"

#include "Libraries/Error.h"
#include "app/main/CommandLine.h"
#include "app/main/MainDialog.h"
#include "app/properties/PropertiesDialog.h"
#include "platform/FileManagerService.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Unit name under which the TFunScope guards in this file report their failures.
constexpr const char *ThisUnit = "SingleInstance";
// How often a request that waits for the window looks again.
constexpr int RetryMilliseconds = 200;

// Runs the request once the window is neither busy nor behind a modal window.
void RunWhenReady(TMainForm &form, std::function<void()> request)
{
    // While the window is busy or a modal window is open, the check repeats every
    // RetryMilliseconds with no limit. The QPointer drops the request if the window is destroyed
    // in the meantime. Each retry moves the request along, so it runs at most once.
    if (form.IsBusy() || QApplication::activeModalWidget()) {
        QPointer<TMainForm> alive(&form);
        QTimer::singleShot(RetryMilliseconds, &form, [alive, request = std::move(request)]() mutable {
            if (alive) RunWhenReady(*alive, std::move(request));
        });
        return;
    }
    request();
}

// Gives the names on the bus up as soon as the window begins to close.
class TCloseWatch : public QObject
{
public:
    explicit TCloseWatch(TFileManagerService &service, QObject *parent) : QObject(parent), Service(service) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returns false, so the close event still reaches the window.
        if (event->type() == QEvent::Close) Service.Withdraw();
        return false;
    }

private:
    TFileManagerService &Service;
};

// Only the first address is shown, and an empty list does nothing. Titles are built with items
// focused, so a folder's title is its path without a trailing slash. A failure to resolve the
// address is raised with its error code.
void ShowPropertiesOfFirst(TMainForm &form, const std::vector<std::string> &uris)
{
    TFunScope Fun(ThisUnit, "ShowItemProperties");
    Fun.Run([&] {
        std::vector<TMainForm::TLocationFailure> failures;
        std::vector<std::string> first(uris.begin(), uris.begin() + std::min<std::size_t>(uris.size(), 1));
        const std::vector<std::string> titles = TMainForm::ShownTitlesOf(first, true, failures);
        if (!failures.empty()) {
            Fun.Raise(failures.front().Description, failures.front().Location, {}, failures.front().Error);
            return;
        }
        if (titles.empty()) return;
        ShowFileProperties(titles.front(), &form);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to show properties.");
}

} // namespace

std::vector<std::string> AddressesOfLocations(const std::vector<std::string> &locations,
                                              const std::string &currentDirectory)
{
    std::vector<std::string> addresses;
    addresses.reserve(locations.size());
    for (const std::string &location : locations) {
        const std::string absolute = AbsoluteLocation(location, currentDirectory);
        if (absolute.empty() || absolute.front() != '/') {
            addresses.push_back(absolute);
            continue;
        }
        addresses.push_back("file://" + QByteArray::fromStdString(absolute).toPercentEncoding("/").toStdString());
    }
    return addresses;
}

bool HandOverToServingInstance(TFileManagerService &service,
                               const std::vector<std::string> &locations,
                               const std::string &startupId)
{
    // Returns whatever the service's hand-over reports.
    return service.HandOver(locations, startupId);
}

void ServeWithMainWindow(TFileManagerService &service, TMainForm &form, TBringToFront bringToFront)
{
    // The watch is parented to the window, so it is deleted together with it.
    form.installEventFilter(new TCloseWatch(service, &form));
    TMainForm *window = &form;
    // The window is brought forward at once, even when the request itself has to wait in
    // RunWhenReady.
    const auto front = [window, bringToFront](const std::string &startupId) {
        if (bringToFront) bringToFront(window, startupId);
    };
    TFileManagerRequests requests;
    requests.ShowFolders = [window, front](const std::vector<std::string> &uris, const std::string &id) {
        front(id);
        RunWhenReady(*window, [window, uris] { window->ShowLocations(uris, false); });
    };
    requests.ShowItems = [window, front](const std::vector<std::string> &uris, const std::string &id) {
        front(id);
        RunWhenReady(*window, [window, uris] { window->ShowLocations(uris, true); });
    };
    requests.ShowItemProperties = [window, front](const std::vector<std::string> &uris, const std::string &id) {
        front(id);
        RunWhenReady(*window, [window, uris] { ShowPropertiesOfFirst(*window, uris); });
    };
    // Open with no locations only brings the window forward. Every location is shown as a folder,
    // the same way ShowFolders does it.
    requests.Open = [window, front](const std::vector<std::string> &locations, const std::string &id) {
        front(id);
        if (locations.empty()) return;
        RunWhenReady(*window, [window, locations] { window->ShowLocations(locations, false); });
    };
    service.Serve(std::move(requests));
}
