// "Pack into archive" of the File-drag menu: the source's items packed into a new archive in the
// destination's folder, with progress and Cancel.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/columns/Column.h"
#include "platform/Archive.h"
#include "platform/CallerBridge.h"

#include <QProgressDialog>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The unit name that TFunScope reports errors under.
constexpr const char *ThisUnit = "MainDialog";

// The name the dialog proposes: the one item's name without its extension, else the source
// folder's name.
std::string ProposedArchiveName(const std::vector<std::string> &sources)
{
    // "/x/report.tar.gz" gives "report.tar"; a leading dot, as in ".profile", keeps the whole
    // name, and a trailing delimiter is removed first so a folder gives its own name.
    if (sources.size() == 1) {
        const std::string name = ExtractName(ExcludeTrailingBackslash(sources.front()));
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    // With several sources the name comes from the folder of the first one; a folder without a
    // name (such as a root) gives "archive".
    const std::string folder = ExtractName(ExcludeTrailingBackslash(ExtractDirectory(sources.front())));
    return folder.empty() ? std::string("archive") : folder;
}

} // namespace

void TMainForm::FileDragMenu_PackIntoArchiveClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::FileDragMenu_PackIntoArchiveClick");
    // Ignored while another operation runs; EndBusy below matches BeginBusy.
    if (IsBusy() || !PackArchiveForm) return;
    BeginBusy();
    Fun.Run([&] {
        TColumn &s = DragSourceColumn();
        TColumn &d = ActiveColumn();
        const TFileListData *item = s.FileList->Empty ? nullptr : s.Item(DragSourceIndex());
        // Packing goes only from one plain folder column into another: neither column may show a
        // container or lie inside an archive.
        if (!item || d.ContainerIndex >= 0 || d.InArchive() || s.InArchive()) return;
        std::vector<std::string> sources;
        // The selection takes precedence over the dragged item.
        if (s.SelectedCount > 0) s.SelectedTitles(sources, false);
        else sources.push_back(item->Title);
        const std::string folder = ExtractDirectory(d.ActiveTitle);
        if (sources.empty() || folder.empty() || !PackArchiveForm->Dialog(ProposedArchiveName(sources))) return;
        Platform::TPackRequest request;
        request.Archive = folder + PackArchiveForm->Name;
        request.Format = PackArchiveForm->Format;
        for (const std::string &source : sources) request.Sources.push_back(ExcludeTrailingBackslash(source));
        // The range 0 to 1000 holds per mille of the bytes done.
        QProgressDialog progress(QString::fromUtf8("Packing " + PackArchiveForm->Name + "\u2026"),
                                 QStringLiteral("&Cancel"), 0, 1000, this);
        progress.setWindowTitle(QStringLiteral("Pack into archive"));
        progress.setWindowModality(Qt::WindowModal);
        // The dialog shows only if packing lasts over 300 ms.
        progress.setMinimumDuration(300);
        // The packing reads and writes on a thread of its own; the progress and its Cancel are
        // taken here every 50 ms.
        struct TOutcome
        {
            bool Packed = false;
            int Code = 0;
            std::string Error;
            std::uint64_t Entries = 0;
            std::atomic<std::uint64_t> Done{0}, Total{0};
            std::mutex Mutex;
            int Failures = 0;
            std::string FirstFailure;
        };
        // Both are shared with the packing thread, so they outlive this function when it returns
        // without the thread having ended.
        const auto outcome = std::make_shared<TOutcome>();
        const auto bridge = std::make_shared<Platform::TCallerBridge>();
        Platform::TPackCallbacks callbacks;
        // Runs on the packing thread; false asks it to stop. Done and Total are atomic because the
        // UI's timer reads them.
        callbacks.Progress = [bridge, outcome](std::uint64_t done, std::uint64_t total) {
            outcome->Done = done;
            outcome->Total = total;
            return !bridge->Cancelled.load();
        };
        // Every failure is counted under the mutex, but only the first one's text is kept.
        callbacks.Failed = [outcome](const std::string &path, const std::string &message, int code) {
            std::lock_guard lock(outcome->Mutex);
            if (++outcome->Failures == 1)
                outcome->FirstFailure = path + "\n" + message + (code ? "\n" + SystemErrorText(code) : std::string());
        };
        const bool ended = RunWithProgressWindow(
            bridge,
            [request, callbacks, outcome] {
                outcome->Packed = Platform::PackArchive(request, callbacks, outcome->Entries, outcome->Error);
                // errno is read on the packing thread right after PackArchive, so it is that
                // thread's value; ECANCELED marks a Cancel below.
                outcome->Code = errno;
            },
            progress,
            [&progress, outcome] {
                const std::uint64_t total = outcome->Total.load();
                // For 250 of 1000 bytes the bar shows 250; a total of 0 shows 0.
                progress.setValue(total ? static_cast<int>(outcome->Done.load() * 1000 / total) : 0);
            });
        // Held by a file system that stopped answering after Cancel: left to end on its own; it
        // removes its temporary file when it can.
        if (!ended) return;
        // These are read only once the thread has ended, so it no longer writes them.
        const int code = outcome->Code;
        const std::string &error = outcome->Error;
        const int failures = outcome->Failures;
        const std::string &firstFailure = outcome->FirstFailure;
        if (!outcome->Packed) {
            // Cancel leaves nothing behind and needs no message.
            if (code != ECANCELED) Fun.Raise("Failed to pack into archive. " + error, request.Archive, {}, code);
            return;
        }
        // A partial success still reloads the columns; the warning gives the count and the first
        // failure.
        if (failures > 0)
            ShowWarningMessage(std::to_string(failures) + " items could not be packed; the archive holds the others.\n" +
                               firstFailure);
        ReloadAfterOperation(s, ExtractDirectory(sources.front()), folder, request.Archive);
    });
    EndBusy();
    FocusColumn(-1, false);
    Fun.ShowIfFailed("Failed to pack into archive.");
}
