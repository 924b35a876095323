// Loading a column's directory: the listing runs on an I/O worker. The column waits for it a
// moment, as a file system that answers needs; past that it goes on without it, says
// "Waiting for the file system…" after a while, and fills in when the listing comes.
#include "app/columns/Column.h"
#include "app/columns/ColumnListing.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/History.h"
#include "app/containers/Containers.h"
#include "app/main/MainDialog.h"

#include <QTimer>

#include <cstring>

namespace {

constexpr const char *ThisUnit = "Column";
// After this long without the listing, the list says that it waits.
constexpr int WaitingNoteDelay = 300;
const char *const WaitingNote = "Waiting for the file system\u2026";

// A listing on its way: the request and, once the worker is done, the result.
struct TListingRun
{
    TListingRequest Request;
    TListingResult Result;
};

} // namespace

int TColumn::ListingPatience = Platform::DefaultIoPatience;

void TColumn::LoadDirectory(bool rememberPrevious,
                            int container,
                            std::int64_t focusKey,
                            int focusRow,
                            int focusKind,
                            const std::string &title)
{
    // A reload of the trash lists it again; anything shown by a title or container leaves it.
    if (TrashShown && container == -2 && title.empty()) {
        LoadTrash();
        return;
    }
    if (TrashShown) TrashListing.Cancel();
    TrashShown = false;
    TFunScope Fun(ThisUnit, "TColumn::LoadDirectory");
    Form.BeginBusy();
    FileList->PaintingEnabled = false;
    Fun.Run([&] {
        SelectedCount = 0;
        SelectedSize = 0;
        std::string target = title;
        if (ContainerIndex >= 0 && container == -1 && target.empty()) target = PreviousTitle;
        if (target.empty()) target = ActiveTitle;
        if (ContainerIndex < 0) {
            if (container >= 0) PreviousTitle = ActiveTitle;
            else if (rememberPrevious && ExtractDirectory(target) != ExtractDirectory(ActiveTitle))
                PreviousTitle = ActiveTitle;
        }
        ActiveTitle = target;
        if (focusKind >= 0) FocusKind = focusKind;
        if (focusRow != std::numeric_limits<int>::min()) FocusRow = focusRow;
        if (focusKey >= 0) FocusKey = focusKey;
        if (container >= -1) ContainerIndex = container;
        if (ContainerIndex >= 0) {
            // Whatever listing was on its way for the column is not wanted any more.
            Listing.Cancel();
            ListNote.clear();
            // The container store fills the list; the directory monitor stays as it was.
            SetWithContainer(Form.Containers[ContainerIndex].ColumnItems());
            FocusByTitle(ActiveTitle, FocusKind, true, false, SortMode, FocusKey, FocusRow);
            return;
        }
        LoadShownDirectory();
        Fun.CalleeFailed();
    });
    HeaderButton->StrikeOut = false;
    UpdateHeader();
    FileList->PaintingEnabled = IsVisible();
    FileList->update();
    Form.EndBusy();
}

void TColumn::LoadShownDirectory()
{
    TFunScope Fun(ThisUnit, "TColumn::LoadDirectory");
    Fun.Run([&] {
        bool armed = false;
        // An unreadable directory is left one level at a time, down to the partitions list.
        for (int level = 0; level < 4096; ++level) {
            if (!IsDrivePath(ActiveTitle) && !PartitionOfTitleExists()) {
                // The partition is focused where it would stand among those still mounted.
                ActiveTitle = GonePartition();
                FocusKind = ikDirectory;
            }
            const std::string path = ExtractDirectory(ActiveTitle);
            if (ActiveTitle.empty() || path.empty()) {
                LoadWithPartitions();
                LoadedPartition.clear();
                break;
            }
            if (!ListOrWait(path, armed)) return; // the rest follows when the listing comes
            if (!FunStatContext.IsError()) break;
            Fun.CalleeFailed();
            PathsHistory.RemoveDirectory(ActiveTitle);
            const std::string up = ExcludeTrailingBackslash(ExtractDirectory(ActiveTitle));
            if (up.empty()) break;
            ActiveTitle = up;
        }
        FocusByTitle(ActiveTitle, FocusKind, true, true, SortMode, FocusKey, FocusRow);
        if (!armed) ArmDirMonitor();
    });
}

bool TColumn::ListOrWait(const std::string &path, bool &armed)
{
    // The same listing still on its way (a file system that does not answer) is waited for,
    // not asked for once more.
    const std::string key = path + '\n' + SortMode;
    if (Listing.Pending() && ListingKey == key) {
        BeginWaiting(Listing.Current());
        return false;
    }
    ListNote.clear();
    ListingKey = key;
    auto run = std::make_shared<TListingRun>();
    run->Request = ListingRequestFor(path, SortMode);
    run->Request.GatherMonitorFacts = IsVisible();
    // The monitor keeps watching the same directory while it is read again; another one's
    // changes are of no interest any more.
    if (DirMonitor.Path != path) DirMonitor.Stop();
    const std::uint64_t generation = Listing.Current() + 1;
    const int patience = IoPatienceFor(path, ListingPatience);
    const auto job = Listing.Start(
        [run] { RunListing(run->Request, run->Result); },
        [this, run] {
            NoteIoAnswered(run->Request.Path);
            ListingArrived(run->Request, run->Result);
        },
        [run] {
            NoteIoAnswered(run->Request.Path);
            TDirectoryMonitor::ForgetFacts(run->Result.Monitor);
        },
        ListingPatience);
    if (!job->Wait(patience)) {
        NoteIoOverdue(path);
        BeginWaiting(generation);
        return false;
    }
    job->Drop();
    armed = TakeListedDirectory(run->Result, path);
    return true;
}

bool TColumn::TakeListedDirectory(TListingResult &result, const std::string &path)
{
    const TDirectoryMonitor::TFacts facts = result.Monitor;
    TakeListing(result, path);
    if (FunStatContext.IsError() || !IsVisible()) {
        TDirectoryMonitor::ForgetFacts(facts);
        if (!FunStatContext.IsError()) LoadedPartition = PartitionTitleOf(path);
        return false;
    }
    LoadedPartition = PartitionTitleOf(path);
    // A directory that cannot be watched is read again on activation: not the load's failure.
    const TFunStatContext before = FunStatContext;
    DirMonitor.IniKnown(facts);
    FunStatContext = before;
    return true;
}

void TColumn::BeginWaiting(std::uint64_t generation)
{
    // The focus record stays as asked for: the listing, when it comes, is focused by it.
    ClearColumn();
    QTimer::singleShot(WaitingNoteDelay, FileList, [this, generation] {
        if (!Listing.Pending() || Listing.Current() != generation) return;
        ListNote = WaitingNote;
        FileList->update();
    });
}

void TColumn::ListingArrived(const TListingRequest &request, TListingResult &result)
{
    TFunScope Fun(ThisUnit, "TColumn::LoadDirectory");
    Form.BeginBusy();
    FileList->PaintingEnabled = false;
    Fun.Run([&] {
        ListNote.clear();
        const bool armed = TakeListedDirectory(result, request.Path);
        if (FunStatContext.IsError()) {
            // The directory answered late with a failure: the column says why and stays, and
            // any navigation leaves it.
            ListNote = FunStatContext.description + " " + SystemErrorText(result.Error);
            FunStatContext.Reset(fsPerfect);
            return;
        }
        FocusByTitle(ActiveTitle, FocusKind, true, true, SortMode, FocusKey, FocusRow);
        if (!armed) ArmDirMonitor();
    });
    HeaderButton->StrikeOut = false;
    UpdateHeader();
    FileList->PaintingEnabled = IsVisible();
    FileList->update();
    if (Form.ActiveColumnIndex == Index) SetActiveFocus();
    Form.EndBusy();
    FunStatContext.Reset(fsPerfect);
}

bool TColumn::ListingPending() const
{
    return Listing.Pending();
}

bool TColumn::RecordedPartitionGone() const
{
    // The mount the column listed last stays the title's partition while the title lies in it:
    // once unmounted, the directory there is only the empty mount point of another partition.
    return !LoadedPartition.empty() && IsPathInside(LoadedPartition.substr(1), ActiveTitle) &&
           !PartitionExists(LoadedPartition);
}

bool TColumn::PartitionOfTitleExists() const
{
    return !RecordedPartitionGone() && PartitionExists(ActiveTitle);
}

std::string TColumn::GonePartition() const
{
    return RecordedPartitionGone() ? LoadedPartition : PartitionTitleOf(ActiveTitle);
}
