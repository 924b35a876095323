// "Pack into archive" of the File-drag menu: the source's items packed into a new archive in the
// destination's folder, with progress and Cancel.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/columns/Column.h"
#include "platform/Archive.h"

#include <QProgressDialog>

#include <cerrno>

namespace {

constexpr const char *ThisUnit = "MainDialog";

// The name the dialog proposes: the one item's name without its extension, else the source
// folder's name.
std::string ProposedArchiveName(const std::vector<std::string> &sources)
{
    if (sources.size() == 1) {
        const std::string name = ExtractName(ExcludeTrailingBackslash(sources.front()));
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    const std::string folder = ExtractName(ExcludeTrailingBackslash(ExtractDirectory(sources.front())));
    return folder.empty() ? std::string("archive") : folder;
}

} // namespace

void TMainForm::FileDragMenu_PackIntoArchiveClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::FileDragMenu_PackIntoArchiveClick");
    if (IsBusy() || !PackArchiveForm) return;
    BeginBusy();
    Fun.Run([&] {
        TColumn &s = DragSourceColumn();
        TColumn &d = ActiveColumn();
        const TFileListData *item = s.FileList->Empty ? nullptr : s.Item(DragSourceIndex());
        if (!item || d.ContainerIndex >= 0 || d.InArchive() || s.InArchive()) return;
        std::vector<std::string> sources;
        if (s.SelectedCount > 0) s.SelectedTitles(sources, false);
        else sources.push_back(item->Title);
        const std::string folder = ExtractDirectory(d.ActiveTitle);
        if (sources.empty() || folder.empty() || !PackArchiveForm->Dialog(ProposedArchiveName(sources))) return;
        Platform::TPackRequest request;
        request.Archive = folder + PackArchiveForm->Name;
        request.Format = PackArchiveForm->Format;
        for (const std::string &source : sources) request.Sources.push_back(ExcludeTrailingBackslash(source));
        QProgressDialog progress(QString::fromUtf8("Packing " + PackArchiveForm->Name + "\u2026"),
                                 QStringLiteral("&Cancel"), 0, 1000, this);
        progress.setWindowTitle(QStringLiteral("Pack into archive"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        Platform::TPackCallbacks callbacks;
        callbacks.Progress = [&progress](std::uint64_t done, std::uint64_t total) {
            progress.setValue(total ? static_cast<int>(done * 1000 / total) : 0);
            return !progress.wasCanceled();
        };
        int failures = 0;
        std::string firstFailure;
        callbacks.Failed = [&](const std::string &path, const std::string &message, int code) {
            if (++failures == 1)
                firstFailure = path + "\n" + message + (code ? "\n" + SystemErrorText(code) : std::string());
        };
        std::uint64_t entries = 0;
        std::string error;
        const bool packed = Platform::PackArchive(request, callbacks, entries, error);
        const int code = errno;
        progress.reset();
        if (!packed) {
            // Cancel leaves nothing behind and needs no message.
            if (code != ECANCELED) Fun.Raise("Failed to pack into archive. " + error, request.Archive, {}, code);
            return;
        }
        if (failures > 0)
            ShowWarningMessage(std::to_string(failures) + " items could not be packed; the archive holds the others.\n" +
                               firstFailure);
        ReloadAfterOperation(s, ExtractDirectory(sources.front()), folder, request.Archive);
    });
    EndBusy();
    FocusColumn(-1, false);
    Fun.ShowIfFailed("Failed to pack into archive.");
}
