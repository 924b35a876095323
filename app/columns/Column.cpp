// The column's construction, content copies, loading and the insert, cut and rotate commands.
#include "app/columns/Column.h"
#include "Libraries/Places.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "app/columns/ColumnFind.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"

#include <QPainter>

namespace {

// The unit name under which every TFunScope of this file reports, next to the method's name.
constexpr const char *ThisUnit = "Column";

// Equal weights need no new layout of the columns area.
bool WeightsAllEqual(const TMainForm &form)
{
    // Compares each visible column's WidthAttribute and Subcolumns with column 0's. With one
    // visible column the loop never runs and the answer is true. With weights 1, 1, 2 it returns
    // false at i = 2.
    for (int i = 1; i < form.VisibleColumnCount; ++i)
        if (form.Columns[i]->WidthAttribute != form.Columns[0]->WidthAttribute ||
            form.Columns[i]->Subcolumns != form.Columns[0]->Subcolumns)
            return false;
    return true;
}

// Hides the columns area while the columns are rearranged, then lays out (when the weights
// were or are unequal), shows the area again and refocuses, whatever happened in between.
class TColumnsRearrangement
{
public:
    // The equality is measured before any column changes, so the destructor can compare it with
    // the state the rearrangement leaves.
    explicit TColumnsRearrangement(TMainForm &form) : Form(form), EqualBefore(WeightsAllEqual(form))
    {
        Form.ColumnsArea->hide();
    }
    ~TColumnsRearrangement()
    {
        // A new layout is skipped only when the weights were equal both before and after. For
        // example, weights 1, 2 that become 1, 1 still need one, because the old layout held
        // unequal sizes.
        if (!EqualBefore || !WeightsAllEqual(Form)) Form.ResetColumnsArea();
        Form.ColumnsArea->show();
        Form.FocusColumn(-1, false);
    }
    TColumnsRearrangement(const TColumnsRearrangement &) = delete;
    TColumnsRearrangement &operator=(const TColumnsRearrangement &) = delete;

private:
    TMainForm &Form;
    bool EqualBefore;
};

} // namespace

void TColumn::ArmDirMonitor()
{
    // A directory that cannot be watched is read again on activation: not the load's failure,
    // and whatever failure came before stays.
    const TFunStatContext before = FunStatContext;
    // Only a visible column that shows a directory (no container) is watched, on the directory of
    // its ActiveTitle. Hidden and container columns have their watch stopped.
    if (IsVisible() && ContainerIndex < 0) DirMonitor.Ini(ExtractDirectory(ActiveTitle));
    else DirMonitor.Stop();
    FunStatContext = before;
}

// PreviousTitle and DefaultTitle copy ActiveTitle in the initializer list, so ActiveTitle must be
// declared before them; members are initialized in declaration order, not list order.
TColumn::TColumn(TMainForm &form, QWidget *columnsArea, int index)
    : ColumnPanel(new MyTPanel(columnsArea)), HeaderButton(new MyTPanel(ColumnPanel)),
      FileList(new MyTPanel(ColumnPanel, MyTPanel::RoleList)), ActiveTitle(SystemDrive()),
      PreviousTitle(ActiveTitle), DefaultTitle(ActiveTitle), Index(index), Form(form)
{
    // The background picture shows through the column's translucent faces.
    for (MyTPanel *panel : {ColumnPanel, HeaderButton, FileList}) panel->Transparent = true;
    ColumnPanel->BorderWidth = 2;
    ColumnPanel->Framed = false;
    HeaderButton->FaceStyle = 0;
    HeaderButton->BorderWidth = 3;
    HeaderButton->CenterH = true;
    FileList->FaceStyle = 1;
    FileList->BorderWidth = 1;
    // Every item the list makes is a TFileListData, which lets Item() and the empty test cast
    // items down to it.
    FileList->OnNewItem = [] { return std::make_unique<TFileListData>(); };
    FileList->OnIsEmptyItem = [](const TPanelItem &item) {
        return static_cast<const TFileListData &>(item).Title.empty();
    };
    FileList->ClearItems();
    FileList->OnDrawItem = [this](QPainter &painter, int i, const QRect &) {
        DrawAnItem(&painter, i, false, false);
    };
    FileList->OnMouseDown = [this](QMouseEvent *event) { FileListMouseDown(event); };
    FileList->OnMouseUp = [this](QMouseEvent *event, int x, int y) { FileListMouseUp(event, x, y); };
    FileList->OnMouseMove = [this](QMouseEvent *event, int x, int y) {
        FileListMouseMove(event, x, y);
    };
    FileList->OnKeyDown = [this](QKeyEvent *event) { FileListKeyDown(event); };
    FileList->OnEnter = [this] { FileListEnter(); };
    FileList->OnDragOver = [this](QDragMoveEvent *event, int x, int y) {
        FileListDragOver(event, x, y);
    };
    FileList->OnDragDrop = [this](QDropEvent *event, int x, int y) { FileListDragDrop(event, x, y); };
    HeaderButton->OnMouseDown = [this](QMouseEvent *event) { HeaderButtonMouseDown(event); };
    // Gives the header its first caption, from the system drive title.
    UpdateHeader();
}

TColumn::~TColumn()
{
    // The watch stops before any member goes, while the column is still whole.
    DirMonitor.Stop();
    // The find box is a child of the column's panel, which outlives the column: it goes with
    // the column, so that no event of the panel's closing reaches it afterwards.
    delete Find.data();
}

bool TColumn::IsVisible() const
{
    // Columns 0 to VisibleColumnCount - 1 are visible. With 3 visible, index 3 is hidden.
    return Index < Form.VisibleColumnCount;
}

TFileListData *TColumn::Item(int index) const
{
    // An index outside the list gives null rather than an item.
    if (index < 0 || index >= FileList->Count()) return nullptr;
    return static_cast<TFileListData *>(FileList->Items[static_cast<std::size_t>(index)].get());
}

void TColumn::ClearColumn()
{
    // A list loaded anew shows every item.
    if (Find) Find->Forget();
    ItemFactsWanted.reset();
    FileList->ClearItems();
    DirectoryCount = LinkCount = ProgramCount = DocumentCount = GenericCount = EncryptedCount = 0;
    TotalSize = 0;
    SelectedCount = 0;
    SelectedSize = 0;
    Archive.clear();
    ArchiveInner.clear();
    UpdateItemHeight();
}

// Leaves the list empty and loads nothing; callers follow with LoadDirectory. With unfix false the
// fixed state and the pressed header stay as they were.
void TColumn::ResetColumnToDefaults(bool unfix)
{
    ClearColumn();
    ContainerIndex = -1;
    if (unfix) {
        Fixed = false;
        HeaderButton->Down = false;
    }
    WidthAttribute = 1;
    Subcolumns = 1;
    FileList->SetSubcolumns(1);
    ThumbHeight = 3;
    Thumb = false;
    SortMode = "Name";
    ShowContainerPaths = false;
    ActiveTitle = SystemDrive();
    FocusKind = 0;
    FocusRow = 0;
    FocusKey = 0;
    // Set after ActiveTitle so that both hold the system drive.
    DefaultTitle = ActiveTitle;
    UpdateHeader();
}

void TColumn::SetWithColumnContent(
    TColumn &source, bool clearList, bool copyFocus, bool savePrevious, bool refocus)
{
    TFunScope Fun(ThisUnit, "TColumn::SetWithColumnContent");
    // Painting stays off while items are swapped, and is turned back on below only for a visible
    // column.
    FileList->PaintingEnabled = false;
    Fun.Run([&] {
        ContainerIndex = source.ContainerIndex;
        Archive = clearList ? std::string() : source.Archive;
        ArchiveInner = clearList ? std::string() : source.ArchiveInner;
        // The trash moves with its records; a column that showed it and takes a directory leaves it.
        TrashShown = source.TrashShown;
        TrashItems = source.TrashItems;
        TrashFolders = source.TrashFolders;
        // Must come before the focus copy below, which overwrites ActiveTitle.
        if (savePrevious) PreviousTitle = ActiveTitle;
        if (copyFocus) {
            ActiveTitle = source.ActiveTitle;
            LoadedPartition = source.LoadedPartition;
            FocusKind = source.FocusKind;
            FocusRow = source.FocusRow;
            FocusKey = source.FocusKey;
        }
        SortMode = source.SortMode;
        // A change pending in the source's watch strikes the source's header first, so the
        // destination inherits the strike.
        if (source.DirMonitor.ChangePending) source.HeaderButton->StrikeOut = true;
        HeaderButton->StrikeOut = source.HeaderButton->StrikeOut;
        // Comes after the title copy, so the watch is armed on the new directory. Without
        // copyFocus it stays on the column's own title.
        if (TrashShown) DirMonitor.Stop();
        else ArmDirMonitor();
        // Returns before the counts and items are copied, leaving the list empty.
        if (clearList) {
            FileList->ClearItems();
            return;
        }
        DirectoryCount = source.DirectoryCount;
        LinkCount = source.LinkCount;
        ProgramCount = source.ProgramCount;
        DocumentCount = source.DocumentCount;
        GenericCount = source.GenericCount;
        EncryptedCount = source.EncryptedCount;
        TotalSize = source.TotalSize;
        SelectedCount = source.SelectedCount;
        SelectedSize = source.SelectedSize;
        // Kept before the items are replaced, for the non-refocus case below.
        const int keptFocus = FileList->FocusIndex;
        FileList->Items.clear();
        FileList->Items.reserve(source.FileList->Items.size());
        // Each item is copied into a new TFileListData, so the two columns never share items.
        for (int i = 0; i < source.FileList->Count(); ++i)
            FileList->Items.push_back(std::make_unique<TFileListData>(*source.Item(i)));
        FileList->ItemsChanged();
        UpdateItemHeight();
        if (refocus) {
            FocusByTitle(ActiveTitle, FocusKind, true, ContainerIndex < 0, SortMode, FocusKey, FocusRow);
        } else {
            // The old focus row is kept when it still fits. For example, focus 7 with 5 copied
            // items becomes 4.
            FileList->FocusIndex = std::clamp(keptFocus, 0, FileList->Count() - 1);
            ScrollFocusToRow();
        }
    });
    FileList->PaintingEnabled = IsVisible();
    UpdateHeader();
    FileList->update();
}

// The layout attributes go first, then the content, with the focus copied and the previous title
// saved. If the content copy fails, the fixed state and titles are left untouched.
void TColumn::SetWithAllColumn(TColumn &source, bool copyFixed, bool refocus, bool clearList)
{
    TFunScope Fun(ThisUnit, "TColumn::SetWithAllColumn");
    Fun.Run([&] {
        WidthAttribute = source.WidthAttribute;
        Subcolumns = source.Subcolumns;
        FileList->SetSubcolumns(Subcolumns);
        ThumbHeight = source.ThumbHeight;
        Thumb = source.Thumb;
        UpdateItemHeight();
        ShowContainerPaths = source.ShowContainerPaths;
        SetWithColumnContent(source, clearList, true, true, refocus);
        if (Fun.CalleeFailed()) return;
        if (copyFixed) {
            Fixed = source.Fixed;
            HeaderButton->Down = Fixed;
        }
        // Replaces the previous title that SetWithColumnContent saved, so the copy ends with the
        // source's own.
        PreviousTitle = source.PreviousTitle;
        DefaultTitle = source.DefaultTitle;
    });
}

void CopyColumn(TColumn &destination, TColumn &source)
{
    // A column copied onto itself would clear its own item list before reading it.
    if (&destination == &source) return;
    destination.SetWithColumnContent(source, false, true, true, true);
}

void TColumn::InsertColumn(bool before)
{
    // Index 9, the last column, has no column to its right to shift into.
    if (Index >= 9) return;
    TFunScope Fun(ThisUnit, "TColumn::InsertColumn");
    Fun.Run([&] {
        TColumnsRearrangement rearrangement(Form);
        // Inserting before keeps the column's own sort mode. Otherwise the left neighbour's is
        // used, and at index 0 that is the column itself.
        const std::string keptMode = before ? SortMode : Form.Columns[Index - 1 >= 0 ? Index - 1 : 0]->SortMode;
        // Shifts columns right from the end, so each source is read before it is overwritten. For
        // example, at Index 2 with 4 visible, columns 9 to 3 take 8 to 2. Column 3 is refocused,
        // while columns 4 to 9 get empty lists. Column 9's old content is dropped.
        for (int i = 9; i > Index; --i) {
            Form.Columns[i]->SetWithAllColumn(*Form.Columns[i - 1],
                                              true,
                                              i < Form.VisibleColumnCount,
                                              i >= Form.VisibleColumnCount);
            if (Fun.CalleeFailed()) return;
        }
        // With before, this column keeps its fixed state and its shifted copy at Index + 1 loses
        // it. Otherwise this column is unfixed and the copy keeps it.
        ResetColumnToDefaults(!before);
        if (before) {
            TColumn &moved = *Form.Columns[Index + 1];
            moved.Fixed = false;
            moved.HeaderButton->Down = false;
        }
        SortMode = keptMode;
        LoadDirectory(true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to insert column.");
}

void TColumn::CutColumn()
{
    // A column whose group starts and ends at the same index is not cut.
    if (Form.GroupStart(Index) == Form.GroupEnd(Index)) return;
    TFunScope Fun(ThisUnit, "TColumn::CutColumn");
    Fun.Run([&] {
        TColumnsRearrangement rearrangement(Form);
        const int groupStart = Form.GroupStart(Index);
        // When the group's last column is active, the active index steps back by one: group 2..4
        // with column 4 active makes column 3 active.
        if (Form.GroupEnd(Index) == Form.ActiveColumnIndex) --Form.ActiveColumnIndex;
        // Each column from Index to 8 takes its right neighbour's place. Only columns after the
        // group start take the fixed state with it, so the group's first column keeps its own. The
        // last visible column is not refocused here because it is loaded below.
        for (int i = Index; i <= 8; ++i) {
            Form.Columns[i]->SetWithAllColumn(*Form.Columns[i + 1],
                                              groupStart < i,
                                              i < Form.VisibleColumnCount - 1,
                                              i >= Form.VisibleColumnCount);
            if (Fun.CalleeFailed()) return;
        }
        // Column 9 has no neighbour left to take, so it becomes a default, unfixed column.
        Form.Columns[9]->ResetColumnToDefaults(true);
        Form.Columns[Form.VisibleColumnCount - 1]->LoadDirectory(true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to cut column.");
}

void TColumn::Com_RotateColumnsToRight(TMainForm &form)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_RotateColumnsToRight");
    Fun.Run([&] {
        TColumnsRearrangement rearrangement(form);
        TColumn &spare = form.SpareColumn();
        // Column 9 is parked in the spare column with an empty list before the shift overwrites
        // it.
        spare.SetWithAllColumn(*form.Columns[9], true, false, true);
        if (Fun.CalleeFailed()) return;
        // Columns shift right from 9 down, so each source is read before it is overwritten. Hidden
        // destinations get empty lists.
        for (int i = 9; i >= 1; --i) {
            form.Columns[i]->SetWithAllColumn(
                *form.Columns[i - 1], true, true, i >= form.VisibleColumnCount);
            if (Fun.CalleeFailed()) return;
        }
        form.Columns[0]->SetWithAllColumn(spare, true, false, true);
        if (Fun.CalleeFailed()) return;
        spare.ResetColumnToDefaults(false);
        // Column 0 got column 9's content with an empty list, so it is loaded from its title.
        form.Columns[0]->LoadDirectory(true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to rotate column.");
}

void TColumn::Com_RotateColumnsToLeft(TMainForm &form)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_RotateColumnsToLeft");
    Fun.Run([&] {
        TColumnsRearrangement rearrangement(form);
        TColumn &spare = form.SpareColumn();
        spare.SetWithAllColumn(*form.Columns[0], true, false, true);
        if (Fun.CalleeFailed()) return;
        for (int i = 0; i <= 8; ++i) {
            // The last visible column is not refocused: it takes a hidden column's content and is
            // loaded below. For example, with 3 visible, column 2 takes column 3 and is then
            // loaded at the end.
            form.Columns[i]->SetWithAllColumn(*form.Columns[i + 1],
                                              true,
                                              i + 1 != form.VisibleColumnCount,
                                              i >= form.VisibleColumnCount);
            if (Fun.CalleeFailed()) return;
        }
        // Column 0's content, parked in the spare, wraps round to column 9 with an empty list.
        form.Columns[9]->SetWithAllColumn(spare, true, false, true);
        if (Fun.CalleeFailed()) return;
        spare.ResetColumnToDefaults(false);
        form.Columns[form.VisibleColumnCount - 1]->LoadDirectory(true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to rotate column.");
}

std::string TColumn::HeaderCaption() const
{
    if (ContainerIndex >= 0) return "Container \"" + Form.Containers[ContainerIndex].DisplayName() + "\"";
    if (TrashShown) return TrashCaption;
    // The root's header reads "/", not the partition title ":/" of the path service.
    const std::string directory = ExcludeTrailingBackslash(ExtractDirectory(ActiveTitle));
    const std::string caption = IsDrivePath(directory) ? directory.substr(1) : directory;
    // The filter suffix appears only once a find box exists and shows a filter.
    if (Find && Find->ShowsFilter()) return caption + " (filtered: \"" + Find->FilterText() + "\")";
    return caption;
}

TColumnFind &TColumn::FindBox()
{
    // The find box is made on first use only, and deleted with the column.
    if (!Find) Find = new TColumnFind(*this);
    return *Find;
}

void TColumn::UpdateHeaderHint()
{
    // The hint names the current mouse operations of the program options for the header's three
    // buttons.
    HeaderButton->Hint =
        "Column's parent directory \"" + ExtractDirectory(ActiveTitle) +
        "\". If the content of the directory has changed then a horizontal line strikes the button "
        "caption. If the column's fixed attribute is true, this button looks pressed.  [LMB] = " +
        ProgramOptions.LMBColumnHeaderOperation + ". [RMB] = " + ProgramOptions.RMBColumnHeaderOperation +
        ". [MMB] = " + ProgramOptions.MMBColumnHeaderOperation + ".";
}

void TColumn::UpdateHeader()
{
    const std::string caption = HeaderCaption();
    HeaderButton->SetCaptions(caption, caption);
    // The pressed look always follows Fixed, so code that changes Fixed directly also sets Down,
    // as InsertColumn does.
    HeaderButton->Down = Fixed;
    UpdateHeaderHint();
}
