// The trash location of a column: every item of the user's trash folders, listed on an I/O
// worker, each shown with where it came from, when it went and its size.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Places.h"
#include "Libraries/TrashPlace.h"
#include "app/main/MainDialog.h"

#include <memory>

namespace {

const char *const WaitingNote = "Waiting for the file system\u2026";
// Seconds from 1601-01-01 to 1970-01-01: file times count from the former.
constexpr std::int64_t EpochDifference = 11644473600LL;

std::int64_t RawTimeOf(std::int64_t seconds)
{
    return seconds < 0 ? 0 : (seconds + EpochDifference) * 10000000LL;
}

// "2024-05-06T07:08:09" as "2024-05-06 07:08:09".
std::string ShownDate(std::string date)
{
    if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
    return date.empty() ? "date unknown" : date;
}

} // namespace

void TColumn::ShowTrash()
{
    if (!TrashShown && ContainerIndex < 0) PreviousTitle = ActiveTitle;
    Listing.Cancel();
    ListNote.clear();
    DirMonitor.Stop();
    ContainerIndex = -1;
    TrashShown = true;
    LoadTrash();
}

void TColumn::LoadTrash()
{
    auto listing = std::make_shared<TTrashListing>();
    const auto job = TrashListing.Start([listing] { ListUserTrash(*listing); },
                                        [this, listing] { TakeTrashListing(*listing); },
                                        {},
                                        ListingPatience);
    if (job->Wait(ListingPatience)) {
        job->Drop();
        TakeTrashListing(*listing);
        return;
    }
    // A file system that does not answer holds the listing: the column says so meanwhile.
    ClearColumn();
    ListNote = WaitingNote;
    UpdateHeader();
    FileList->update();
}

void TColumn::TakeTrashListing(TTrashListing &listing)
{
    ClearColumn();
    ListNote.clear();
    TrashItems.clear();
    TrashFolders = listing.Folders;
    auto &items = FileList->Items;
    items.clear();
    for (Platform::TTrashItem &record : listing.Items) {
        auto item = std::make_unique<TFileListData>();
        item->Title = TrashedItemPath(record);
        item->Kind = record.IsDirectory ? ikDirectory : ikGeneric;
        item->Size = static_cast<std::int64_t>(record.Size);
        item->Modified = item->Created = RawTimeOf(record.DeletionTime);
        ++(record.IsDirectory ? DirectoryCount : GenericCount);
        TotalSize += item->Size;
        TrashItems[item->Title] = std::move(record);
        items.push_back(std::move(item));
    }
    FileList->ItemsChanged();
    UpdateItemHeight();
    // The focused item stays focused while it is still there; an empty trash stands for the home
    // trash with nothing focused.
    int focus = 0;
    for (int i = 0; i < FileList->Count() && !FileList->Empty; ++i)
        if (Item(i)->Title == ActiveTitle) focus = i;
    if (FileList->Empty) ActiveTitle = Platform::HomeTrashPath() + "/files/";
    FocusIndex(focus);
    UpdateHeader();
    FileList->PaintingEnabled = IsVisible();
    FileList->update();
    if (Form.ActiveColumnIndex == Index && !FileList->Empty) SetActiveFocus();
}

std::vector<Platform::TTrashItem> TColumn::SelectedTrashItems() const
{
    std::vector<Platform::TTrashItem> chosen;
    if (!TrashShown || FileList->Empty) return chosen;
    std::vector<std::string> titles;
    SelectedTitles(titles, false);
    for (const std::string &title : titles) {
        const auto found = TrashItems.find(title);
        if (found != TrashItems.end()) chosen.push_back(found->second);
    }
    return chosen;
}

std::string TColumn::TrashItemText(const TFileListData &item) const
{
    const auto found = TrashItems.find(item.Title);
    if (found == TrashItems.end()) return ExtractName(item.Title);
    const Platform::TTrashItem &record = found->second;
    const std::string origin =
        record.OriginalPath.empty() ? "unknown origin" : "from " + ExtractDirectory(record.OriginalPath);
    return TrashItemName(record) + " (" + origin + ", " + ShownDate(record.DeletionDate) + ", " +
           FileSizeText(3, 0, record.Size) + ")";
}
