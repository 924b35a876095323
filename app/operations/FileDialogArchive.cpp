// The file operation dialog's copy out of an archive: the chosen members extracted into the
// destination with the overwrite question, the progress, Cancel and the error count of any copy.
#include "app/operations/FileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/operations/OverwriteDialog.h"
#include "platform/Archive.h"
#include "platform/CallerBridge.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr const char *ThisUnit = "FileDialog";

// What the overwrite question shows of a member: its size and time, as a file's.
TFileInfo InfoOfMember(const Platform::TArchiveMember &member)
{
    TFileInfo info;
    info.exists = true;
    info.size = member.Size;
    info.rawModified = RawFileTime(member.ModifiedSeconds, member.ModifiedNanoseconds);
    info.rawCreated = info.rawAccessed = info.rawModified;
    info.modified = info.created = info.accessed = ConvertFileTime(info.rawModified);
    FunStatContext.Reset(fsPerfect);
    return info;
}

// What an extraction has done that the dialog shows: bytes of the member at hand and of all,
// files and folders made since the window's thread last took them, and the member at hand.
struct TExtractionFigures
{
    std::atomic<std::uint64_t> MemberDone{0}, AllDone{0}, Files{0}, Directories{0}, CurrentSize{0};
    void SetCurrent(std::string source, std::string destination, std::uint64_t size)
    {
        std::lock_guard lock(CurrentMutex);
        CurrentSource = std::move(source);
        CurrentDestination = std::move(destination);
        CurrentSize = size;
    }
    void TakeCurrent(std::string &source, std::string &destination)
    {
        std::lock_guard lock(CurrentMutex);
        if (CurrentSource.empty()) return;
        source = CurrentSource;
        destination = CurrentDestination;
    }

private:
    std::mutex CurrentMutex;
    std::string CurrentSource, CurrentDestination;
};

} // namespace

std::vector<std::string> TFileForm::ChosenMembers() const
{
    std::vector<std::string> chosen;
    const auto nameOf = [](const std::string &title) { return ExtractName(ExcludeTrailingBackslash(title)); };
    if (!itemsSelected) {
        if (!processSourceItself && !items.empty()) chosen.push_back(nameOf(items.front().Title));
    } else {
        for (const TFileOperationItem &item : items) chosen.push_back(nameOf(item.Title));
    }
    return chosen;
}

Platform::TExtractDecision TFileForm::DecideMember(const Platform::TArchiveMember &member,
                                                   const std::string &relative,
                                                   bool exists)
{
    using Platform::TExtractDecision;
    if (stop) return TExtractDecision::Cancel;
    currentSource = archive + "/" + member.Path;
    currentDestination = IncludeTrailingBackslash(destinationPath) + relative;
    memberSize = member.Size;
    fileFraction = -1;
    if (member.Kind == Platform::TArchiveMemberKind::Directory) {
        if (!exists) ++directories;
        return TExtractDecision::Write;
    }
    Progress(-1);
    if (!exists) {
        ++files;
        return TExtractDecision::Write;
    }
    const TFileInfo info = InfoOfMember(member);
    bool sourceNewer = true, existed = false, overwrite = false, abort = false;
    const bool proceed =
        OverwriteForm->Dialog(currentSource, currentDestination, sourceNewer, existed, overwrite, abort, false, &info);
    FunStatContext.Reset(fsPerfect); // the question shows its own failure
    if (abort) {
        stop = true;
        return TExtractDecision::Cancel;
    }
    if (!proceed || !overwrite) return TExtractDecision::Skip;
    ++files;
    return TExtractDecision::Replace;
}

void TFileForm::ExtractFromArchive()
{
    TFunScope Fun(ThisUnit, "TFileForm::ExtractFromArchive");
    Fun.Run([&] {
        elapsedWatch.Start();
        refreshWatch.Start();
        lastEventsTime = 0;
        Platform::TExtractRequest request;
        request.Archive = archive;
        request.InnerFolder = archiveInner;
        request.Chosen = ChosenMembers();
        // "Copy as": the one member chosen arrives under its new name.
        if (!topName.empty() && request.Chosen.size() == 1) request.TopName = topName;
        request.Destination = ExcludeTrailingBackslash(destinationPath);
        // The extraction reads and writes on a thread of its own; its questions (the overwrite
        // question, a password, a failure to show) are asked here, on the window's thread, while
        // it waits.
        const auto bridge = std::make_shared<Platform::TCallerBridge>();
        const auto figures = std::make_shared<TExtractionFigures>();
        Platform::TExtractCallbacks callbacks;
        // Only a member whose name is taken needs the window's thread (the overwrite question):
        // the others are counted here.
        callbacks.Decide = [this, bridge, figures, from = archive + "/", to = IncludeTrailingBackslash(destinationPath)](
                               const Platform::TArchiveMember &member, const std::string &relative, bool exists) {
            using Platform::TExtractDecision;
            if (bridge->Cancelled) return TExtractDecision::Cancel;
            figures->SetCurrent(from + member.Path, to + relative, member.Size);
            if (member.Kind == Platform::TArchiveMemberKind::Directory) {
                if (!exists) ++figures->Directories;
                return TExtractDecision::Write;
            }
            if (!exists) {
                ++figures->Files;
                return TExtractDecision::Write;
            }
            TExtractDecision decision = TExtractDecision::Cancel;
            bridge->Ask([&] { decision = DecideMember(member, relative, exists); });
            return decision;
        };
        callbacks.Progress = [bridge, figures](std::uint64_t memberDone, std::uint64_t allDone) {
            figures->MemberDone = memberDone;
            figures->AllDone = allDone;
            return !bridge->Cancelled.load();
        };
        callbacks.Failed = [this, bridge](const Platform::TArchiveMember &member, const std::string &message, int code) {
            bridge->Ask([&] {
                TFunScope Item(ThisUnit, "TFileForm::ExtractFromArchive");
                Item.Raise(message, archive + "/" + member.Path, {}, code);
                ReportItemError("Failed to " + operation + ".", Item.Local);
                Item.Local.Reset(fsPerfect);
                FunStatContext.Reset(fsPerfect);
            });
        };
        callbacks.AskPassword = [this, bridge](const Platform::TArchiveMember &member) {
            std::string password;
            bridge->Ask([&] { password = AskArchivePassword ? AskArchivePassword(archive, member.Path) : std::string(); });
            return password;
        };
        struct TOutcome
        {
            bool Read = false;
            Platform::TExtractTotals Totals;
            std::string Error;
        };
        const auto outcome = std::make_shared<TOutcome>();
        // The dialog takes the work's figures.
        const auto take = [this, figures] {
            files += figures->Files.exchange(0);
            directories += figures->Directories.exchange(0);
            processedSize = figures->AllDone.load();
            figures->TakeCurrent(currentSource, currentDestination);
            memberSize = figures->CurrentSize.load();
        };
        const bool ended = bridge->Run(
            [request, callbacks, outcome] {
                outcome->Read = Platform::ExtractArchive(request, callbacks, outcome->Totals, outcome->Error);
            },
            [this, figures, &take] {
                take();
                const std::uint64_t done = figures->MemberDone.load();
                Progress(memberSize > 0 ? static_cast<double>(done) / static_cast<double>(memberSize) : -1);
                return !stop;
            });
        take();
        if (!ended) {
            // Held by a file system that stopped answering: left to end on its own.
            stop = true;
            Fun.Raise("The file system does not answer.", archive, destinationPath);
            return;
        }
        if (!outcome->Read) {
            Fun.Raise("Failed to read archive. " + outcome->Error, archive);
            return;
        }
        // A damaged archive gave what it could; what stopped it counts as one more failure.
        if (!outcome->Error.empty() && !outcome->Totals.Cancelled) {
            TFunScope Damage(ThisUnit, "TFileForm::ExtractFromArchive");
            Damage.Raise("The archive could not be read to its end. " + outcome->Error, archive);
            ReportItemError("Failed to " + operation + ".", Damage.Local);
            Damage.Local.Reset(fsPerfect);
            FunStatContext.Reset(fsPerfect);
        }
        if (outcome->Totals.Cancelled) stop = true;
    });
}
