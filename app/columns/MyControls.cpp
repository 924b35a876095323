// MyTPanel: the custom-painted panel, button, splitter, list, scroll bar and level bar.
#include "app/columns/MyControls.h"

#include "platform/Links.h"

#include "Libraries/Error.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/MyRandom.h"
#include "Libraries/UtilitiesUi.h"
#include "app/options/OptionsDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The unit name that every TFunScope in this file reports errors under, paired with the method's
// name.
constexpr const char *ThisUnit = "MyControls";

// The hint that SetRole gives to every panel in the scroll-bar role.
const char *const ScrollBarHint =
    "Scrollbar. [LMB + Drag up / down] = scroll the list-box up / down. The height of the "
    "scrollbar thumb is an inverse indicator of the number of items (from the list-box) which "
    "can be scrolled: the bigger it is, the fewer items to be scrolled there are.";

} // namespace

// ---- Globals --------------------------------------------------------------------------------

std::function<void(const std::string &)> MyTPanel::OnHint;

// Each member is bound by reference to a live skin or program option, so a change to those options
// is seen at the next paint without copying anything here. The main window, background picture and
// shared backgrounds start empty.
TMyPanelOptions GMyPanelOptions{
    .FillingColor = SkinOptions.FillingColor,
    .GridColor = SkinOptions.GridColor,
    .ButtonBriskMarginColor = SkinOptions.ButtonBriskMarginColor,
    .ButtonMarginColor = SkinOptions.ButtonMarginColor,
    .ButtonBackColor = SkinOptions.ButtonBackColor,
    .ButtonTextColor = SkinOptions.ButtonTextColor,
    .ButtonTintColor = SkinOptions.ButtonTintColor,
    .ButtonHotTrackTintColor = SkinOptions.ButtonHotTrackTintColor,
    .PushedBriskMarginColor = SkinOptions.PushedBriskMarginColor,
    .PushedMarginColor = SkinOptions.PushedMarginColor,
    .PushedBackColor = SkinOptions.PushedBackColor,
    .PushedTextColor = SkinOptions.PushedTextColor,
    .PushedTintColor = SkinOptions.PushedTintColor,
    .PushedHotTrackTintColor = SkinOptions.PushedHotTrackTintColor,
    .WindowBriskMarginColor = SkinOptions.WindowBriskMarginColor,
    .WindowMarginColor = SkinOptions.WindowMarginColor,
    .WindowBackColor = SkinOptions.WindowBackColor,
    .WindowTextColor = SkinOptions.WindowTextColor,
    .WindowTintColor = SkinOptions.WindowTintColor,
    .CaptionFontName = ProgramOptions.CaptionFontName,
    .CaptionFontSize = ProgramOptions.CaptionFontSize,
    .ItemsFontName = ProgramOptions.ItemsFontName,
    .ItemsFontSize = ProgramOptions.ItemsFontSize,
    .ItemsExtraHeight = ProgramOptions.ItemsExtraHeight,
    .InstantScrollbarThumbPaint = ProgramOptions.InstantScrollbarThumbPaint,
    .ScrollbarSensitivity = ProgramOptions.ScrollbarSensitivity,
    .ControlMarginTranslucency = SkinOptions.ControlMarginTranslucency,
    .ControlBackTranslucency = SkinOptions.ControlBackTranslucency,
    .WindowMarginTranslucency = SkinOptions.WindowMarginTranslucency,
    .WindowBackTranslucency = SkinOptions.WindowBackTranslucency,
    .WindowActiveFocusMarginTranslucency = SkinOptions.WindowActiveFocusMarginTranslucency,
    .WindowActiveFocusBackTranslucency = SkinOptions.WindowActiveFocusBackTranslucency,
    .WindowInactiveFocusMarginTranslucency = SkinOptions.WindowInactiveFocusMarginTranslucency,
    .WindowInactiveFocusBackTranslucency = SkinOptions.WindowInactiveFocusBackTranslucency,
    .ScrollbarBackTranslucency = SkinOptions.ScrollbarBackTranslucency,
    .ScrollbarThumbMarginTranslucency = SkinOptions.ScrollbarThumbMarginTranslucency,
    .ScrollbarThumbBackTranslucency = SkinOptions.ScrollbarThumbBackTranslucency,
    .NonOvalButtonsStyle = SkinOptions.NonOvalButtonsStyle,
    .MainWindow = {},
    .BackPicture = nullptr,
    .SharedBackgrounds = {}};

// Shared by every panel. The destructor clears its hot and pressed pointers when they name the
// panel that is going away.
TMyPanelGlobal GMyPanelGlobal;

QColor ColorOf(TColor color)
{
    // The low byte is red, the next is green and the third is blue; the top byte is ignored. For
    // example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(static_cast<int>(color & 0xFFu),
                  static_cast<int>((color >> 8) & 0xFFu),
                  static_cast<int>((color >> 16) & 0xFFu));
}

// ---- Construction and settings ----------------------------------------------------------------

MyTPanel::MyTPanel(QWidget *parent, int role) : QWidget(parent), Owner(parent)
{
    // The setup runs in Construct so that an exception there is reported through TFunScope instead
    // of leaving the constructor.
    Construct(role);
}

// The hot and pressed pointers are cleared so the 200 ms timer and hot-tracking never touch a
// freed panel, and the list and scroll-bar links are cut in both directions.
MyTPanel::~MyTPanel()
{
    if (GMyPanelGlobal.HotControl == this) GMyPanelGlobal.HotControl = nullptr;
    if (GMyPanelGlobal.PressedControl == this) GMyPanelGlobal.PressedControl = nullptr;
    if (ScrollOwner && ScrollOwner->ScrollBar == this) ScrollOwner->ScrollBar = nullptr;
    if (ScrollBar) {
        // Clearing the back-pointer before the delete means the scroll bar's own destructor finds
        // ScrollOwner null and does not write into this half-destroyed list.
        ScrollBar->ScrollOwner = nullptr;
        delete ScrollBar;
    }
    // A panel that goes away may leave its face behind in any shared background.
    for (TSharedBackground &background : GMyPanelOptions.SharedBackgrounds)
        background.Dirty = true;
}

void MyTPanel::Construct(int role)
{
    TFunScope Fun(ThisUnit, "MyTPanel::Construct");
    Fun.Run([&] {
        // Every pixel comes from the shared background: nothing needs erasing first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Every mouse move feeds the random generator, and hot-tracking needs moves too.
        setMouseTracking(true);
        // Drops are enabled for every role; whether a drop is allowed is left to OnDragOver
        // accepting the event.
        setAcceptDrops(true);
        SetRole(role);
    });
}

void MyTPanel::SetRole(int role)
{
    // An out-of-range role is pulled to the nearest valid one. For example, 7 becomes RoleLevelBar
    // and -1 becomes RolePanel.
    Role = std::clamp(role, static_cast<int>(RolePanel), static_cast<int>(RoleLevelBar));
    // The cursor reflects Vertical as it is at this call, so a splitter whose Vertical is changed
    // later needs SetRole again to get the matching cursor.
    if (Role == RoleSplitter) setCursor(Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    if (Role == RoleScrollBar) {
        BorderWidth = 0;
        Framed = false;
        FaceStyle = 0;
        Hint = ScrollBarHint;
        setFocusPolicy(Qt::NoFocus);
    }
    // Only a list takes keyboard focus and gets a scroll bar and item callbacks. Other roles stop
    // here.
    if (Role != RoleList) return;
    setFocusPolicy(Qt::StrongFocus);
    // The scroll bar is made only once, so calling SetRole(RoleList) again keeps the existing one.
    // It stays hidden until ResetScrollBar finds more rows than fit.
    if (!ScrollBar) {
        ScrollBar = new MyTPanel(this, RoleScrollBar);
        ScrollBar->ScrollOwner = this;
        ScrollBar->hide();
    }
    // Each default is installed only when the owner has none, so callbacks the owner set survive a
    // repeated SetRole. By default, a non-text item or a text item with empty text counts as the
    // placeholder.
    if (!OnIsEmptyItem)
        OnIsEmptyItem = [](const TPanelItem &item) {
            const auto *text = dynamic_cast<const TTextItem *>(&item);
            return !text || text->Text.empty();
        };
    if (!OnNewItem) OnNewItem = [] { return std::make_unique<TTextItem>(); };
    // A non-text item copies to null, which AddItem ignores, so such items are skipped by
    // CopyItemsFrom and AppendItems.
    if (!OnCopyItem)
        OnCopyItem = [](const TPanelItem &item) -> std::unique_ptr<TPanelItem> {
            if (const auto *text = dynamic_cast<const TTextItem *>(&item))
                return std::make_unique<TTextItem>(*text);
            return nullptr;
        };
    // Gives a new list its placeholder item and clamps its focus and top.
    ItemsChanged();
}

void MyTPanel::SetCaptions(const std::string &up, const std::string &down)
{
    CaptionUp = up;
    CaptionDown = down;
    update();
}

void MyTPanel::SetBorderWidth(int width)
{
    // For example, SetBorderWidth(-3) gives a border of 5. The scroll bar is re-placed because its
    // position depends on the border.
    BorderWidth = width < 0 ? 5 : width;
    ResetScrollBar();
    update();
}

void MyTPanel::SetItemHeight(int height)
{
    if (height == ItemHeight) return;
    ItemHeight = height;
    // Re-clamps the top against the row count and visible rows that the new height gives.
    SetTopIndex(TopIndex);
    ResetScrollBar();
    update();
}

void MyTPanel::SetSubcolumns(int count)
{
    // For example, 0 becomes 1 and 12 becomes 10. The clamped value is compared, so an
    // out-of-range request that clamps to the current count does nothing.
    count = std::clamp(count, 1, 10);
    if (count == Subcolumns) return;
    Subcolumns = count;
    // Re-aligns the top to a row start of the new column count.
    SetTopIndex(TopIndex);
    ResetScrollBar();
    update();
}

// ---- Geometry ---------------------------------------------------------------------------------

QFont MyTPanel::PanelFont() const
{
    const TMyPanelOptions &o = GMyPanelOptions;
    const bool list = Role == RoleList;
    QFont font(QString::fromStdString(list ? o.ItemsFontName : o.CaptionFontName));
    // A size of zero or less still gives a 1-point font.
    font.setPointSize(std::max(1, list ? o.ItemsFontSize : o.CaptionFontSize));
    font.setStrikeOut(StrikeOut);
    return font;
}

int MyTPanel::TextHeight() const
{
    return GetFontHeight(PanelFont());
}

int MyTPanel::LineHeight() const
{
    // For example, a text height of 13 with ItemsExtraHeight 2 gives a line of 16 pixels.
    return TextHeight() + GMyPanelOptions.ItemsExtraHeight + 1;
}

int MyTPanel::InsideWidth() const
{
    // The scroll bar is exactly one line height wide, the width that ResetScrollBar gives it.
    const int bar = ScrollBarShown() ? LineHeight() : 0;
    return std::max(0, width() - 2 * BorderWidth - bar);
}

int MyTPanel::InsideHeight() const
{
    return std::max(0, height() - 2 * BorderWidth);
}

int MyTPanel::EffectiveItemHeight() const
{
    if (ItemHeight > 0) return ItemHeight;
    const int line = std::max(1, LineHeight());
    // With ItemHeight 0 or less, one item takes the inside height rounded down to whole lines, but
    // never less than one line. For example, with a line of 16, an inside height of 100 gives 96,
    // and an inside height of 10 gives 16.
    return std::max(line, line * (InsideHeight() / line));
}

int MyTPanel::VisibleRows() const
{
    // The max guards against dividing by zero; a panel shorter than one item has 0 visible rows.
    return InsideHeight() / std::max(1, EffectiveItemHeight());
}

int MyTPanel::Rows() const
{
    const int columns = std::max(1, Subcolumns);
    // For example, 7 items in 3 subcolumns make 3 rows.
    return (Count() + columns - 1) / columns;
}

int MyTPanel::LastVisibleIndex() const
{
    // For example, with 5 visible rows, 2 subcolumns, top 4 and 20 items, the result is min(20,
    // 14) - 1 = 13.
    return std::min(Count(), VisibleRows() * Subcolumns + TopIndex) - 1;
}

bool MyTPanel::IsItemVisible(int index) const
{
    return index >= TopIndex && index <= LastVisibleIndex();
}

bool MyTPanel::ScrollBarShown() const
{
    const int visible = VisibleRows();
    // Only a list with at least one visible row shows a scroll bar, and only when some rows are
    // hidden.
    return Role == RoleList && visible > 0 && Rows() > visible;
}

QRect MyTPanel::ItemRect(int index) const
{
    // This sentinel rectangle is what ItemRectInside recognises and passes through.
    if (index < 0 || index >= Count()) return QRect(-1, -1, 0, 0);
    const int k = index - TopIndex;
    const int columnWidth = InsideWidth() / Subcolumns;
    const int left = BorderWidth + columnWidth * (k % Subcolumns);
    const int top = BorderWidth + EffectiveItemHeight() * (k / Subcolumns);
    return QRect(left, top, columnWidth, EffectiveItemHeight());
}

QRect MyTPanel::ItemRectInside(int index) const
{
    const QRect rect = ItemRect(index);
    // The sentinel is returned unshifted, so callers still see left -1 for a non-item.
    return rect.left() == -1 && rect.isEmpty() ? rect : rect.translated(-BorderWidth, -BorderWidth);
}

int MyTPanel::ItemAt(int x, int y) const
{
    const int columnWidth = InsideWidth() / Subcolumns;
    const int itemHeight = EffectiveItemHeight();
    // A panel too narrow for its subcolumns gives a column width of 0, so no point hits an item.
    if (columnWidth <= 0 || itemHeight <= 0) return -1;
    // Points in the leftover width past the last whole column, or below the last whole visible
    // row, hit nothing.
    if (x < 0 || y < 0 || x >= columnWidth * Subcolumns || y >= VisibleRows() * itemHeight)
        return -1;
    const int k = x / columnWidth + (y / itemHeight) * Subcolumns;
    // For example, the empty cells after the last item in a partly filled final row give -1.
    return k < LastVisibleIndex() - TopIndex + 1 ? TopIndex + k : -1;
}

int MyTPanel::ItemUnderMouse() const
{
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!rect().contains(at)) return -1;
    // ItemAt expects coordinates measured from inside the border.
    return ItemAt(at.x() - BorderWidth, at.y() - BorderWidth);
}

int MyTPanel::TrackHeight() const
{
    return InsideHeight();
}

int MyTPanel::ThumbHeight() const
{
    if (Role != RoleScrollBar || !ScrollOwner) return 0;
    // The number of rows that do not fit and so must be scrolled.
    const int hidden = ScrollOwner->Rows() - ScrollOwner->VisibleRows();
    if (hidden <= 0) return 0;
    const int track = TrackHeight();
    const int sensitivity = GMyPanelOptions.ScrollbarSensitivity;
    const int room = track - ScrollOwner->TextHeight();
    // The thumb height is the track minus the smaller of sensitivity × hidden rows and a shrink
    // capped at room, so it never drops below the list's text height. For example, with a track of
    // 200, text 14 and sensitivity 10, room is 186 and step is 18. With 5 hidden rows, shrink is
    // 51 and wanted is 50, giving a thumb of 150. With 30 hidden rows, shrink caps at 186, giving
    // a thumb of 14.
    const int step = sensitivity > 0 ? std::max(1, room / sensitivity) : 1;
    const long long shrink =
        std::min<long long>(room, static_cast<long long>(hidden) * room / step);
    const long long wanted = static_cast<long long>(sensitivity) * hidden;
    return static_cast<int>(wanted < shrink ? track - wanted : track - shrink);
}

int MyTPanel::ThumbOffset() const
{
    if (Role != RoleScrollBar || !ScrollOwner) return 0;
    const int hidden = ScrollOwner->Rows() - ScrollOwner->VisibleRows();
    if (hidden <= 0) return 0;
    const long long row = ScrollOwner->TopIndex / ScrollOwner->Subcolumns;
    // The thumb moves through the free track in proportion to the top's row. For example, with a
    // track of 200, a thumb of 150 and 5 hidden rows, top row 2 gives 2 × 50 / 5 = 20, and row 5
    // puts the thumb against the track's bottom.
    return static_cast<int>(row * (TrackHeight() - ThumbHeight()) / hidden);
}

// ---- Focus and scrolling ------------------------------------------------------------------------

void MyTPanel::SetTopIndex(int top)
{
    const int rows = Rows();
    const int visible = VisibleRows();
    // Rounds the top down to a row start and limits it to the last full page. For example, with 3
    // subcolumns, 10 rows and 4 visible, a top of 20 (row 6) gives 18, and a top of 8 gives 6.
    const int newTop =
        (visible >= rows || top < 0) ? 0 : Subcolumns * std::min(rows - visible, top / Subcolumns);
    if (newTop == TopIndex) return;
    TopIndex = newTop;
    if (PaintingEnabled) update();
    // While the thumb is dragged it follows at once only with instant thumb painting.
    if (ScrollBar && !ScrollBar->Scrolling) ScrollBar->update();
}

void MyTPanel::SetFocusIndex(int focus)
{
    const int old = FocusIndex;
    // The list always holds at least the placeholder, so the clamp keeps the focus on an existing
    // item.
    const int target = std::clamp(focus, 0, std::max(0, Count() - 1));
    if (target != old) {
        // Visibility and the top are taken before scrolling, to tell whether the list moved and
        // what must be repainted.
        const bool wasVisible = IsItemVisible(target);
        const int top = TopIndex;
        FocusIndex = target;
        EnsureFocusVisible();
        // A moved top has repainted the whole list already.
        if (PaintingEnabled && TopIndex == top) {
            // With an unmoved top, only the old and new items' rectangles are repainted, unless
            // the target was hidden.
            if (IsItemVisible(old)) update(ItemRect(old));
            if (wasVisible)
                update(ItemRect(target));
            else
                update();
        }
    }
    // The callback fires even when the focus did not change.
    if (OnFocusChanged) OnFocusChanged(old);
}

void MyTPanel::EnsureFocusVisible()
{
    // A focus above the top becomes the top row, and a focus below becomes the last visible row.
    // For example, with 1 subcolumn and 5 visible rows, focus 12 gives top 8, showing items 8 to
    // 12.
    if (FocusIndex < TopIndex)
        SetTopIndex(FocusIndex);
    else if (FocusIndex > LastVisibleIndex())
        SetTopIndex(FocusIndex + Subcolumns - VisibleRows() * Subcolumns);
}

void MyTPanel::KeepFocusInView()
{
    // Unlike EnsureFocusVisible, this moves the focus rather than the view.
    if (FocusIndex < TopIndex)
        SetFocusIndex(TopIndex);
    else if (FocusIndex > LastVisibleIndex())
        SetFocusIndex(LastVisibleIndex());
}

void MyTPanel::FocusAt(int index, int rowOffset, bool scroll)
{
    // An empty list holds only its placeholder, so everything resets to index 0.
    if (Empty) {
        SetTopIndex(0);
        SetFocusIndex(0);
        return;
    }
    // Without scroll, a visible index only moves the focus.
    if (!scroll && IsItemVisible(index)) {
        SetFocusIndex(index);
        return;
    }
    index = std::clamp(index, 0, Count() - 1);
    int newTop = -1;
    if (rowOffset >= 0) {
        const int page = VisibleRows() * Subcolumns;
        // For example, with a page of 10 (5 rows × 2), index 20 and rowOffset 3 give 17, which
        // SetTopIndex rounds to 16. A rowOffset of 12 gives 20 - 10 + 2 = 12, putting the item in
        // the last visible row.
        newTop = index - std::min(rowOffset, page) + (rowOffset >= page ? Subcolumns : 0);
    }
    // The focus goes first: its EnsureFocusVisible scroll is then overridden by the requested top.
    // Without scroll, that minimal scroll is all that happens.
    SetFocusIndex(index);
    if (scroll && newTop >= 0) SetTopIndex(newTop);
}

// ---- Items ------------------------------------------------------------------------------------

void MyTPanel::ClearItems()
{
    // ItemsChanged then puts the placeholder back and re-lays out the list.
    Items.clear();
    Empty = true;
    TopIndex = 0;
    FocusIndex = 0;
    ItemsChanged();
}

void MyTPanel::AddItem(std::unique_ptr<TPanelItem> item)
{
    if (!item) return;
    // The placeholder gives way to the first real item.
    if (Empty && Count() == 1) Items.clear();
    Items.push_back(std::move(item));
    // AddItem neither repaints nor re-places the scroll bar; the batch loaders call ItemsChanged
    // once at the end.
    Empty = Count() == 1 && OnIsEmptyItem && OnIsEmptyItem(*Items.front());
}

int MyTPanel::AddTextItem(const std::string &text)
{
    if (text.empty()) return -1;
    AddItem(std::make_unique<TTextItem>(text));
    return Count() - 1;
}

void MyTPanel::LoadTextItems(const std::vector<std::string> &texts)
{
    TFunScope Fun(ThisUnit, "MyTPanel::LoadTextItems");
    Fun.Run([&] {
        // The placeholder left here is replaced by the first text added.
        ClearItems();
        for (const std::string &text : texts)
            AddTextItem(text);
        ItemsChanged();
    });
}

void MyTPanel::LoadTextItemsFromFile(const std::string &fileName)
{
    TFunScope Fun(ThisUnit, "MyTPanel::LoadTextItemsFromFile");
    Fun.Run([&] {
        ClearItems();
        // Never a FIFO or a device, and never more than a list can sensibly hold.
        std::string bytes;
        // 16 << 20 bytes is 16 MiB; at most that much of the file's head is read.
        Platform::ReadFileHead(fileName, std::size_t{16} << 20, bytes);
        std::istringstream file(std::move(bytes));
        std::string line;
        while (file && std::getline(file, line)) {
            // Drops the carriage return of CRLF line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            AddTextItem(line);
        }
        ItemsChanged();
    });
}

void MyTPanel::CopyItemsFrom(const MyTPanel &source)
{
    // With no items and Empty set, AddItem's placeholder check sees a count of 0 and drops
    // nothing. AppendItems ends with ItemsChanged.
    Items.clear();
    Empty = true;
    AppendItems(source);
}

void MyTPanel::AppendItems(const MyTPanel &source)
{
    // This list's copier is preferred and the source's is the fallback. A source holding only its
    // placeholder contributes nothing.
    const auto &copy = OnCopyItem ? OnCopyItem : source.OnCopyItem;
    if (!source.Empty && copy)
        for (const auto &item : source.Items)
            AddItem(copy(*item));
    ItemsChanged();
}

void MyTPanel::ItemsChanged()
{
    if (Items.empty()) {
        Empty = true;
        // The owner's placeholder is used when it makes one, else a bare TPanelItem.
        std::unique_ptr<TPanelItem> placeholder = OnNewItem ? OnNewItem() : nullptr;
        Items.push_back(placeholder ? std::move(placeholder) : std::make_unique<TPanelItem>());
    } else {
        Empty = Items.size() == 1 && OnIsEmptyItem && OnIsEmptyItem(*Items.front());
    }
    FocusIndex = std::clamp(FocusIndex, 0, Count() - 1);
    const int rows = Rows();
    const int visible = VisibleRows();
    // The top is limited to the start of the last full page and then rounded down to a row start,
    // keeping it a multiple of Subcolumns.
    TopIndex = visible >= rows ? 0 : std::clamp(TopIndex, 0, (rows - visible) * Subcolumns);
    TopIndex -= TopIndex % Subcolumns;
    ResetScrollBar();
    if (PaintingEnabled) update();
}

std::string MyTPanel::TextOf(int index) const
{
    if (index < 0 || index >= Count()) return {};
    const auto *item =
        dynamic_cast<const TTextItem *>(Items[static_cast<std::size_t>(index)].get());
    return item ? item->Text : std::string();
}

int MyTPanel::FindTextItem(const std::string &text) const
{
    // The comparison is done on QStrings, so case is ignored beyond ASCII letters too.
    const QString wanted = QString::fromStdString(text);
    for (int i = 0; i < Count(); ++i) {
        const auto *item =
            dynamic_cast<const TTextItem *>(Items[static_cast<std::size_t>(i)].get());
        if (item && QString::fromStdString(item->Text).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void MyTPanel::ShuffleItems(int passes)
{
    // Neither a placeholder-only list nor a single item has anything to shuffle.
    if (Empty || Count() < 2) return;
    const auto count = static_cast<std::uint32_t>(Count());
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each position in turn swaps with a random position; a pick of its own position
            // leaves it.
            const std::uint32_t j = Random.Next() % count;
            if (j != i) std::swap(Items[i], Items[j]);
        }
    }
    if (PaintingEnabled) update();
}

void MyTPanel::PopupAt(QMenu *menu, int x)
{
    if (!menu) return;
    // The menu's left edge is the cursor's x when x < 0, else x pixels inside the panel's left
    // border, in screen coordinates.
    const int left = x < 0 ? QCursor::pos().x() : mapToGlobal(QPoint(BorderWidth + x, 0)).x();
    // The top edge is the panel's bottom on screen.
    menu->popup(QPoint(left, mapToGlobal(QPoint(0, height())).y()));
}

Qt::DropAction MyTPanel::StartDrag(QMimeData *mimeData, Qt::DropActions actions)
{
    if (OnStartDrag) OnStartDrag();
    // The drag is parented to this panel. exec returns only when the drag ends, so OnEndDrag sees
    // the final action.
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData);
    const Qt::DropAction result = drag->exec(actions);
    if (OnEndDrag) OnEndDrag(result);
    return result;
}

void MyTPanel::ResetScrollBar()
{
    TFunScope Fun(ThisUnit, "MyTPanel::ResetScrollBar");
    Fun.Run([&] {
        // Only a list that made a scroll bar has one to place.
        if (Role != RoleList || !ScrollBar) return;
        if (!ScrollBarShown()) {
            ScrollBar->hide();
            return;
        }
        const int line = LineHeight();
        // The bar sits inside the right border, one line wide (the width InsideWidth reserves),
        // and as tall as the whole visible rows.
        ScrollBar->setGeometry(
            width() - BorderWidth - line, BorderWidth, line, VisibleRows() * EffectiveItemHeight());
        ScrollBar->show();
        ScrollBar->update();
    });
}
