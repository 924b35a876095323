// The file operation dialog's copy out of an archive: the chosen members extracted into the
// destination with the overwrite question, the progress, Cancel and the error count of any copy.
#include "app/operations/FileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/operations/OverwriteDialog.h"
#include "platform/Archive.h"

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
        Platform::TExtractCallbacks callbacks;
        callbacks.Decide = [this](const Platform::TArchiveMember &member, const std::string &relative, bool exists) {
            return DecideMember(member, relative, exists);
        };
        callbacks.Progress = [this](std::uint64_t memberDone, std::uint64_t allDone) {
            processedSize = allDone;
            Progress(memberSize > 0 ? static_cast<double>(memberDone) / static_cast<double>(memberSize) : -1);
            return !stop;
        };
        callbacks.Failed = [this](const Platform::TArchiveMember &member, const std::string &message, int code) {
            TFunScope Item(ThisUnit, "TFileForm::ExtractFromArchive");
            Item.Raise(message, archive + "/" + member.Path, {}, code);
            ReportItemError("Failed to " + operation + ".", Item.Local);
            Item.Local.Reset(fsPerfect);
            FunStatContext.Reset(fsPerfect);
        };
        callbacks.AskPassword = [this](const Platform::TArchiveMember &member) {
            return AskArchivePassword ? AskArchivePassword(archive, member.Path) : std::string();
        };
        Platform::TExtractTotals totals;
        std::string error;
        if (!Platform::ExtractArchive(request, callbacks, totals, error)) {
            Fun.Raise("Failed to read archive. " + error, archive);
            return;
        }
        // A damaged archive gave what it could; what stopped it counts as one more failure.
        if (!error.empty() && !totals.Cancelled) {
            TFunScope Damage(ThisUnit, "TFileForm::ExtractFromArchive");
            Damage.Raise("The archive could not be read to its end. " + error, archive);
            ReportItemError("Failed to " + operation + ".", Damage.Local);
            Damage.Local.Reset(fsPerfect);
            FunStatContext.Reset(fsPerfect);
        }
        if (totals.Cancelled) stop = true;
    });
}
