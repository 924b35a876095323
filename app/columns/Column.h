// A column of the main window: a header button naming the shown directory or container and
// a list of items under it, with its attributes, its focus record and its place in the board.
#pragma once

#include "Libraries/File.h"
#include "app/columns/ItemTitle.h"
#include "app/columns/MyControls.h"
#include "app/main/IoRequests.h"
#include "platform/Trash.h"

#include <QPointer>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

class TColumnFind;
class TMainForm;
struct TFileInfo;
struct TListingRequest;
struct TListingResult;
struct TTrashListing;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

// Item kinds of a column list.
enum TItemKind : std::int32_t
{
    ikDirectory = 0,
    ikLink = 2,
    ikProgram = 3,
    ikDocument = 4,
    ikGeneric = 5
};

// One item of a column list.
struct TFileListData : TPanelItem
{
    TItemTitle Title;
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
    std::int64_t Created = 0;
    std::int32_t Rank = 0;
    // A TItemKind.
    std::int8_t Kind = ikGeneric;
    bool Selected = false;
    bool Encrypted = false;
    bool Exists = true;

    // Items come from slabs of their own: a column of 1,000,000 entries makes no allocation
    // per item.
    static void *operator new(std::size_t size);
    static void operator delete(void *pointer) noexcept;
};

// A title of a container with its rank.
struct TContainerTitle
{
    std::string Title;
    std::int32_t Rank = 0;
};

// Weight and subcolumns of one visible column, as the columns-area layout sees it.
struct TColumnWeight
{
    int WidthAttribute = 1;
    int Subcolumns = 1;
};
// Widths of the visible columns in an area of the given inside width; b is the lists' border.
std::vector<int> ColumnWidths(const std::vector<TColumnWeight> &columns, int areaWidth, int border);

// What the name line of an item shows: the type field text, the name text and its font style.
struct TItemLook
{
    // The type field holds a text (the extension, or the directory mark), else an ellipse.
    bool TypeTextShown = false;
    std::string TypeText;
    std::string NameText;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// The look of an item in a column whose type field is typeFieldWidth pixels wide; empty: the
// list shows no items; fullTitle: the column shows a container with its paths; hot: the item is
// under the mouse and hot-tracked.
TItemLook ItemLook(
    const TFileListData &item, bool empty, int typeFieldWidth, bool fullTitle, bool hot);
// Width in pixels of the type field of a name line lineHeight pixels high; forHitTest adds the
// simulated zone that is never painted but gives the mouse a "file type" area.
int TypeFieldWidth(int lineHeight, bool forHitTest);

// Paints the thumbnail of a file into the picture rectangle of an item bitmap, with its caption
// in the caption rectangle; null until the program has a thumbnail painter.
using TThumbnailPainter = void (*)(const std::string &title,
                                   MyTPanel &list,
                                   const QRect &picture,
                                   const QRect &caption,
                                   QPainter &canvas,
                                   std::int64_t size,
                                   std::int64_t modified);
extern TThumbnailPainter PaintThumbnail;
// Asks for the thumbnail of a file without painting it (the visible items of a thumbnail column
// are asked for before they are painted); null until the program has a thumbnail painter.
using TThumbnailPrefetcher = void (*)(const std::string &title,
                                      MyTPanel &list,
                                      const QRect &picture,
                                      QPainter &canvas,
                                      std::int64_t size,
                                      std::int64_t modified);
extern TThumbnailPrefetcher PrefetchThumbnail;

class TColumn
{
public:
    TColumn(TMainForm &form, QWidget *columnsArea, int index);
    ~TColumn();
    TColumn(const TColumn &) = delete;
    TColumn &operator=(const TColumn &) = delete;

    MyTPanel *ColumnPanel;
    MyTPanel *HeaderButton;
    MyTPanel *FileList;

    bool Fixed = false;
    int WidthAttribute = 1;
    int Subcolumns = 1;
    int ThumbHeight = 3;
    bool Thumb = false;
    std::string SortMode = "Name";
    bool ShowContainerPaths = false;
    int ContainerIndex = -1;
    // The archive whose inner folder the column shows (read-only), and that inner folder ("" for
    // the archive's top); both empty for a folder of the file system.
    std::string Archive, ArchiveInner;
    bool InArchive() const { return !Archive.empty(); }
    std::string ActiveTitle;
    int FocusKind = 0;
    int FocusRow = 0;
    std::int64_t FocusKey = 0;
    std::string PreviousTitle;
    std::string DefaultTitle;
    // The partition title of the directory listed last; empty after the partitions list.
    std::string LoadedPartition;
    TDirectoryMonitor DirMonitor;
    // Arms the monitor on the shown directory of a visible column; a hidden one or a container
    // watches nothing.
    void ArmDirMonitor();
    int Index;
    int DirectoryCount = 0, LinkCount = 0, ProgramCount = 0, DocumentCount = 0, GenericCount = 0,
        EncryptedCount = 0;
    int SelectedCount = 0;
    std::int64_t TotalSize = 0;
    std::int64_t SelectedSize = 0;
    int LastFocusIndex = 0;

    bool IsVisible() const;
    TFileListData *Item(int index) const;

    // Places and sizes the column; a column beyond the visible ones is hidden.
    void Reset(int left, int top, int height, int width);
    void UpdateItemHeight();
    void ResetColumnToDefaults(bool unfix);
    void ClearColumn();

    // Attribute commands on this column.
    void ToggleFixed();
    void SetWidthAttribute(int value);
    void SetSubcolumns(int value);
    void SetThumbHeight(int value, bool all);
    void ToggleThumb();
    void SetSortMode(const std::string &mode);
    void ToggleContainerPaths();

    // Shifts the columns right of this one and puts a new column here (Before) or after it.
    // Shows "Failed to insert column." on failure.
    void InsertColumn(bool before);
    // Deletes this column from its group. Shows "Failed to cut column." on failure.
    void CutColumn();
    // Rotate all ten board positions. Show "Failed to rotate column." on failure.
    static void Com_RotateColumnsToRight(TMainForm &form);
    static void Com_RotateColumnsToLeft(TMainForm &form);

    void SetWithColumnContent(TColumn &source, bool clearList, bool copyFocus, bool savePrevious,
                              bool refocus);
    void SetWithAllColumn(TColumn &source, bool copyFixed, bool refocus, bool clearList);

    // The one entry for (re)loading the column: container -2 keeps the shown one, -1 shows a
    // directory; a negative focus key or kind, the smallest row and an empty title change
    // nothing. An unreadable directory is left one level at a time.
    void LoadDirectory(bool rememberPrevious,
                       int container = -2,
                       std::int64_t focusKey = -1,
                       int focusRow = std::numeric_limits<int>::min(),
                       int focusKind = -1,
                       const std::string &title = {});
    // Whether the partition of ActiveTitle is mounted, and the partition title to fall back to
    // when it is not (the mount listed last when the title lies in it).
    bool PartitionOfTitleExists() const;
    std::string GonePartition() const;
    bool RecordedPartitionGone() const;
    // Lists the directory of the title, grouped and sorted.
    // Errors: "Failed to first find file." (pattern, errno), "Failed to find next file."
    void LoadWithFiles(const std::string &title, const std::string &sortMode);
    // Takes a listing made on a worker into the list (as LoadWithFiles does).
    // Errors: "Failed to first find file." (pattern, errno)
    void TakeListing(TListingResult &result, const std::string &path);
    // The listing of the shown directory is on a worker and has not come yet.
    bool ListingPending() const;
    // How long a load waits for its listing before it goes on without it (milliseconds).
    static int ListingPatience;
    // Shown in the empty list instead of nothing: "Waiting for the file system…" while the
    // listing does not come, or why it failed.
    std::string ListNote;
    // Lists the partitions.
    void LoadWithPartitions();
    // Lists the titles in their order.
    void SetWithList(const std::vector<std::string> &titles, bool selectAll);
    void SetWithContainer(const std::vector<TContainerTitle> &items);
    // Focuses the item of the title (exactly, else where it would stand) at the focus row.
    void FocusByTitle(const std::string &title,
                      int focusKind,
                      bool scrollAlways,
                      bool searchNearest,
                      const std::string &sortMode,
                      std::int64_t focusKey,
                      int focusRow);
    // Records the focus of the column: ActiveTitle, the focus fields, the history.
    void SetInactiveFocus();
    void RecordFocus() { SetInactiveFocus(); }
    void FocusIndex(int index);
    // The selected titles (or names) in list order; ActiveTitle alone when none is selected.
    void SelectedTitles(std::vector<std::string> &target, bool namesOnly) const;
    int IndexOfName(const std::string &name) const;
    bool ListEqualsContainer(const std::vector<std::string> &titles) const;
    // The group rank of a kind under the separating options.
    static int KindRank(int kind);

    // Paints item index: in full, or only its name line when nameLineOnly is set or when
    // nameLineOnlyIfHot is set and the item is hot. Without a canvas the list repaints that part.
    // Error (under "TColumn::DrawAnItem"): "Unhandled exception: " + message, or
    // "Unhandled generic exception."
    void DrawAnItem(QPainter *canvas, int index, bool nameLineOnly, bool nameLineOnlyIfHot);
    // The type field width of this column's list (see TypeFieldWidth).
    int GetTypeFieldWidth(bool forHitTest) const;
    // Refreshes every information bar field from the column and its ActiveTitle; a failure in
    // one group of fields leaves the others filled. The fields of the file system are read on
    // an I/O worker and filled when they come (at once from a file system that answers);
    // setWorkingPath makes the program's working path follow the active title too.
    void ShowInfo(bool setWorkingPath = false);
    // Shows a description (line breaks flattened) in the description field.
    void SetDescriptionInfo(const std::string &text, bool isLinkTarget);
    // Records the focus, makes ActiveTitle the program working path and refreshes the bars.
    void SetActiveFocus();

    // Input of the list and the header button (ColumnInput.cpp). The modifier sets are shift
    // states without buttons; Double marks the second press of a double click.
    void FileListMouseDown(QMouseEvent *event);
    // Arms the mouse menu at a right press on an item.
    void ArmMouseMenu(QMouseEvent *event, int item);
    void FileListMouseUp(QMouseEvent *event, int x, int y);
    void FileListMouseMove(QMouseEvent *event, int x, int y);
    void FileListDragOver(QDragMoveEvent *event, int x, int y);
    void FileListDragDrop(QDropEvent *event, int x, int y);
    // A play-list item dropped on the list: focused when the column shows its directory, else
    // its directory is shown with it focused. Shown: "Failed to load path."
    void DropPlayListItem(const std::string &title);
    void FileListKeyDown(QKeyEvent *event);
    void FileListEnter();
    void HeaderButtonMouseDown(QMouseEvent *event);
    // The column drag of source ends over this list at (x, y) inside its border; fromOtherBoard:
    // a board hover showed this board during the drag, and the inter-board File-drag menu opens.
    void DropFromColumn(int x, int y, bool fromOtherBoard = false);
    // Decides the mouse operation of a finished press released at (x, y) inside this list.
    void FileListMouse(Qt::MouseButton button, std::uint8_t shift, int x, int y);
    // Performs a mouse operation; x and y are screen coordinates for a popup.
    void ChooseMouseOperation(const std::string &operation, std::uint8_t shift, int x, int y);
    void ChooseHeaderButtonMouseOperation(const std::string &operation, std::uint8_t shift, int x);
    // True when (x, y) inside the list lies in the type zone of item index.
    bool InTypeZone(int index, int x, int y) const;

    // The selection model: SelectedCount and SelectedSize follow every change.
    void SelectItem(int index, bool select);
    void ToggleItem(int index);
    // mode 0 deselects, 1 selects, 2 toggles; filesOnly leaves the directories.
    void SelectAllItems(int mode, bool filesOnly);
    // Toggles the focused item (none), the run upward (only Ctrl) or downward (only Shift);
    // move moves the focus one down after a single toggle.
    void ToggleSelection(std::uint8_t shift, bool move);

    // Navigation across the group: Ctrl automove, Shift autoopen, Alt autohold.
    void RunActiveItem(std::uint8_t shift);
    void EnterDirectory(std::uint8_t shift, const std::string &path);
    void EnterParentDirectory(std::uint8_t shift);
    void FocusNeighbourColumn(int step);

    // The file operation dialog with "Recycle", "Delete" or "Clip title of" on the selection or
    // the focused item; the columns showing the directory are reloaded afterwards.
    void OnDelete(const std::string &operation);
    // The new-file dialog in the column's directory (kind: 0 directory, 1 file); the new item
    // is focused.
    void Com_NewFile(int kind);
    // The streams editor on the focused item's reference: the streams listed (autoload: the
    // main stream loaded; description: the "Description" stream opened).
    void Com_EditStreams(bool autoload, bool description);
    // The find-common-text dialog on the column's selection. Shown: "Failed to find common
    // text."
    void Com_FindCommonText();
    // The search dialog for this column (the duplicates of a reference file, or the navigation
    // history); its result enters or focuses the chosen item here, fills a container or selects
    // the found files. Shown: "Failed to search."
    void Com_Search(const std::string &duplicateReference = {}, bool history = false);
    // Column commands of the File menu (ColumnFileCommands.cpp), each showing its own failure.
    // A link's target becomes the active title. Shown: "Failed to go to reference."
    void Com_GoToReference();
    // A link to the active title (or its directory) in the directory, named after it (with the
    // parent directory's name and " - " in front when prefix is set), extension "" or a
    // ".desktop" as the link extension. Shown: "Failed to link as."
    void Com_LinkAs(const std::string &typeName,
                    const std::string &directory,
                    bool parent,
                    bool prefix,
                    const std::string &linkExtension);
    // The reference in the user's editor. Shown: "Failed to edit file."
    void Com_Edit();
    // Shown: "Failed to set wallpaper."; warning shown: "File must be a picture."
    void Com_SetFileAsWallpaper(int mode);
    // Shown: "Failed to paste clipboard picture."
    void Com_PasteClipboardPicture();
    // The titles (or references) of the selection in list order, else the active title, one a
    // line, on the clipboard as text and as file addresses for other programs.
    // Shown: "Failed to copy selected file names to clipboard."
    void Com_ClipSelectedFiles(bool references);
    // The clipboard's title becomes the active title. Shown: "Failed to load as active title."
    void Com_LoadActiveTitle();
    // The "Attach stream" submenu: this column's focused file's streams (at most 30).
    void SetupAttachStream(QMenu *menu);
    void AttachStreamMenuClick(const std::string &stream);
    // Containers (ColumnContainers.cpp). The column's container; only while ContainerIndex >= 0.
    class TContainer &Container();
    // The list holds exactly the container's titles in its order.
    bool IsSynchronized();
    // Loads the container (number -1: the column's own) and brings the other columns showing
    // it in step.
    void ReloadContainer(int number);
    void UpdateRestOfContainers(int number);
    // Reloads the first visible column showing the container, and with it the others.
    static void ReloadAllShowing(TMainForm &form, int number);
    // Shows container number (-1: the directory again) and focuses the column.
    void ShowContainer(int number);
    static void CopyToContainer(TColumn &d, TColumn &s, bool deselect, bool moveWording);
    static void InsertContainerItem(TColumn &d, TColumn &s, int index);
    static void RelocateContainerItem(TColumn &d, TColumn &s, int index);
    void RecycleFromContainer(bool withoutConfirmation, bool all);
    void RemoveDuplicateContainerItems();
    void AddClipboardToContainer();
    void AddListToContainer(const std::vector<std::string> &titles, bool ask);
    void GoToContainerItemTarget();
    // Points the container's items of oldTitle at newTitle (a file that was moved).
    void FollowMovedItem(const std::string &oldTitle, const std::string &newTitle);
    // Reloads every visible directory column showing the directory, keeping its focus.
    static void ReloadColumnsOfDirectory(TMainForm &form, const std::string &directory);

    // The find box and filter over the list (ColumnFind.cpp), made at its first use; a child
    // of the column's panel.
    TColumnFind &FindBox();
    QPointer<TColumnFind> Find;

    // The trash location (ColumnTrash.cpp): instead of a directory the column lists every item
    // of the user's trash folders, each titled by its path in its trash folder's "files/".
    bool TrashShown = false;
    std::map<std::string, Platform::TTrashItem> TrashItems; // by the items' titles
    std::vector<Platform::TTrashFolder> TrashFolders;
    // Shows the trash (listed on an I/O worker); a directory loaded later leaves it.
    void ShowTrash();
    // Lists the trash again, keeping the focus where it can.
    void LoadTrash();
    // The trash records of the selected items, else of the focused one.
    std::vector<Platform::TTrashItem> SelectedTrashItems() const;
    // The name line of a trash item: its name, where it came from, when it went, its size.
    std::string TrashItemText(const TFileListData &item) const;

    std::string HeaderCaption() const;
    void UpdateHeaderHint();
    void UpdateHeader();

private:
    TMainForm &Form;
    // The listing of the shown directory on an I/O worker (ColumnLoading.cpp).
    TIoRequests Listing;
    // Held while the column still wants the facts of its container's items: a look-up on a
    // worker stops once it is gone (the column shows something else, or is no more).
    std::shared_ptr<int> ItemFactsWanted;
    std::string ListingKey; // the directory and sort mode of the last listing asked for
    void LoadShownDirectory();
    // Lists now when the worker answers in time (true; armed: the monitor was armed), else
    // leaves the list waiting for the listing (false).
    bool ListOrWait(const std::string &path, bool &armed);
    bool TakeListedDirectory(TListingResult &result, const std::string &path);
    void BeginWaiting(std::uint64_t generation);
    void ListingArrived(const TListingRequest &request, TListingResult &result);
    void ScrollFocusToRow();
    // Paints item index into the bitmap of its size.
    void PaintItemBitmap(QPainter &painter, int index, bool hot, bool partial, int lineHeight);
    // Asks for the thumbnails of the visible items before they are painted.
    void PrefetchVisibleThumbnails(QPainter &painter, int lineHeight);
    // The groups of fields of ShowInfo; title is the file ActiveTitle stands for.
    void ShowColumnCountsInfo();
    void ShowFileSystemInfo(bool setWorkingPath);
    // The information of the active file read on an I/O worker.
    TIoRequests InfoRequests;
    std::string InfoKey; // the title and index of the last information asked for
    TIoRequests TrashListing;
    void TakeTrashListing(TTrashListing &listing);
};

// Sets d with s's content (used by "Set with source column").
void CopyColumn(TColumn &destination, TColumn &source);
