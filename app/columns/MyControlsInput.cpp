// MyTPanel's events: mouse, wheel, keys, focus, drops, and the press, hot-tracking and timer.
#include "app/columns/MyControls.h"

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

namespace {

// Unit name handed to every TFunScope in this file.
constexpr const char *ThisUnit = "MyControls";

// One wheel notch.
constexpr int WheelNotch = 120;
// The pressed look lasts at least this long (seconds).
constexpr double MinimumPressTime = 0.19;

// ---- Keys of a list ---------------------------------------------------------------------------

int Page(const MyTPanel &list)
{
    // Items in one screen: 10 visible rows of 3 subcolumns give 30.
    return list.VisibleRows() * list.Subcolumns;
}

int LastItem(const MyTPanel &list)
{
    // This is -1 for an empty list.
    return list.Count() - 1;
}

// Scrolls one row up (-1) or down (1), the focus keeping its screen row.
void ScrollRowKeepingFocus(MyTPanel &list, int direction)
{
    // The focus moves by however much TopIndex actually changed, not by the amount asked for. With
    // top 4 and 2 subcolumns, a step down moves top to 6 and focus 7 to 9, capped at the last
    // item.
    const int top = list.TopIndex;
    list.SetTopIndex(top + direction * list.Subcolumns);
    list.SetFocusIndex(std::min(list.FocusIndex + list.TopIndex - top, LastItem(list)));
}

// A key of the list's table: keypad rows need the numeric pad; Ctrl rows need Ctrl alone.
struct TKeyRow
{
    // A Qt key code.
    int Key;
    // When set, the key matches only with the keypad modifier; rows without it match either way.
    bool Keypad;
    // Ctrl must match exactly: true needs Ctrl alone, false needs no modifier.
    bool Ctrl;
    void (*Action)(MyTPanel &list);
};

// keyPressEvent runs the first matching row. The digit rows only match keypad keys, so
// main-keyboard digits fall through to the callback.
const TKeyRow KeyRows[] = {
    {Qt::Key_PageUp,
     false,
     false,
     [](MyTPanel &l) {
         // Top goes back a page but not below 0, and the focus goes back a page.
         const int page = Page(l);
         l.SetTopIndex(std::max(0, l.TopIndex - page));
         l.SetFocusIndex(l.FocusIndex - page);
     }},
    {Qt::Key_PageUp, false, true, [](MyTPanel &l) { l.SetFocusIndex(l.TopIndex); }},
    {Qt::Key_PageDown,
     false,
     false,
     [](MyTPanel &l) {
         // Top goes forward a page, and the focus goes forward a page but not past the last item.
         const int page = Page(l);
         l.SetTopIndex(l.TopIndex + page);
         l.SetFocusIndex(std::min(l.FocusIndex + page, LastItem(l)));
     }},
    {Qt::Key_PageDown, false, true, [](MyTPanel &l) { l.SetFocusIndex(l.LastVisibleIndex()); }},
    {Qt::Key_Home, false, false, [](MyTPanel &l) { l.SetFocusIndex(0); }},
    {Qt::Key_Home, false, true, [](MyTPanel &l) { l.SetFocusIndex(l.TopIndex); }},
    {Qt::Key_End, false, false, [](MyTPanel &l) { l.SetFocusIndex(LastItem(l)); }},
    {Qt::Key_End, false, true, [](MyTPanel &l) { l.SetFocusIndex(l.LastVisibleIndex()); }},
    {Qt::Key_Up, false, false, [](MyTPanel &l) { l.SetFocusIndex(l.FocusIndex - 1); }},
    {Qt::Key_Up, false, true, [](MyTPanel &l) { ScrollRowKeepingFocus(l, -1); }},
    {Qt::Key_Down, false, false, [](MyTPanel &l) { l.SetFocusIndex(l.FocusIndex + 1); }},
    {Qt::Key_Down, false, true, [](MyTPanel &l) { ScrollRowKeepingFocus(l, 1); }},
    {Qt::Key_8,
     true,
     false,
     [](MyTPanel &l) {
         // The focus moves up one row only if such a row exists; on the first row nothing happens.
         if (l.FocusIndex - l.Subcolumns >= 0) l.SetFocusIndex(l.FocusIndex - l.Subcolumns);
     }},
    {Qt::Key_8, true, true, [](MyTPanel &l) { ScrollRowKeepingFocus(l, -1); }},
    {Qt::Key_2,
     true,
     false,
     [](MyTPanel &l) {
         // The focus moves down one row if there is an item there; otherwise the list scrolls
         // instead. With 3 subcolumns, last item 10 and focus 9, 12 is past the end, so TopIndex
         // grows by 3.
         if (l.FocusIndex + l.Subcolumns <= LastItem(l))
             l.SetFocusIndex(l.FocusIndex + l.Subcolumns);
         else
             l.SetTopIndex(l.TopIndex + l.Subcolumns);
     }},
    {Qt::Key_2, true, true, [](MyTPanel &l) { ScrollRowKeepingFocus(l, 1); }},
    {Qt::Key_4,
     true,
     false,
     [](MyTPanel &l) {
         // The focus moves left only if it is not in the first subcolumn. With 3 subcolumns, focus
         // 6 is column 0 and stays.
         if (l.FocusIndex % l.Subcolumns > 0) l.SetFocusIndex(l.FocusIndex - 1);
     }},
    {Qt::Key_6,
     true,
     false,
     [](MyTPanel &l) {
         // The focus moves right unless it is in the last subcolumn or on the last item.
         if (l.FocusIndex % l.Subcolumns < l.Subcolumns - 1 && l.FocusIndex < LastItem(l))
             l.SetFocusIndex(l.FocusIndex + 1);
     }},
};

} // namespace

// ---- Events -----------------------------------------------------------------------------------

bool MyTPanel::event(QEvent *event)
{
    // Only these input and resize events are run inside a TFunScope; everything else goes straight
    // to QWidget.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Resize:
        break;
    default:
        return QWidget::event(event);
    }
    bool result = false;
    TFunScope Fun(ThisUnit, "MyTPanel::Dispatch");
    Fun.Run([&] { result = QWidget::event(event); });
    return result;
}

void MyTPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // This is the point relative to the area inside the border, the same frame the callbacks
    // receive.
    const QPoint inside = at - QPoint(BorderWidth, BorderWidth);
    const bool left = event->button() == Qt::LeftButton;
    if (Role == RoleList) {
        // A press on an item focuses that item; a press elsewhere still gives the list keyboard
        // focus.
        const int index = ItemAt(inside.x(), inside.y());
        if (index >= 0) SetFocusIndex(index);
        setFocus(Qt::MouseFocusReason);
    }
    if (Role == RoleScrollBar && ScrollOwner) {
        // The list takes the focus, not the bar. The drag start is kept in global coordinates with
        // the list's top, so ScrollBarDrag measures from there even off the bar.
        ScrollOwner->setFocus(Qt::MouseFocusReason);
        if (left) {
            ScrollPressed = true;
            ScrollPressY = event->globalPosition().toPoint().y();
            ScrollPressTop = ScrollOwner->TopIndex;
        }
    }
    if (Role == RoleSplitter && left) {
        SplitterActive = true;
        SplitterOrigin = event->globalPosition().toPoint();
    }
    // y maps linearly to 0..1 across the inside. With InsideHeight 101, y 50 gives 0.5, and max(1,
    // ...) keeps a one-pixel bar from dividing by zero.
    if (Role == RoleLevelBar && inside.y() >= 0 && inside.y() < InsideHeight() && OnLevelSet)
        OnLevelSet(inside.y() / static_cast<double>(std::max(1, InsideHeight() - 1)));
    // The pressed look is only for button-style panels and lists.
    if ((Role == RolePanel || Role == RoleList) && FaceStyle == 0) Press();
    // The owner's callback runs after the built-in handling above.
    if (OnMouseDown) OnMouseDown(event);
}

void MyTPanel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // Every move feeds the random generator with the global cursor position.
    Random.AddMouseEntropy(global.x(), global.y());
    const bool left = event->buttons() & Qt::LeftButton;
    if (HotTrack && (FaceStyle == 0 || Role == RoleScrollBar)) SetHot();
    // While dragging, splitters and scroll bars consume the move, so OnMouseMove is not called.
    if (Role == RoleSplitter && SplitterActive && left) {
        SplitterShift(global, true);
        return;
    }
    if (Role == RoleScrollBar && ScrollPressed && left) {
        ScrollBarDrag(global.y());
        return;
    }
    const QPoint at = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event, at.x() - BorderWidth, at.y() - BorderWidth);
}

void MyTPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The release is applied as a last drag step before the state is cleared.
        if (Role == RoleScrollBar && ScrollPressed) ScrollBarRelease(global.y());
        if (Role == RoleSplitter && SplitterActive) {
            // No cursor warp on release. OnSplitterMoved gets the validated shift, and only when
            // it is nonzero.
            const int shift = SplitterShift(global, false);
            SplitterActive = false;
            if (shift != 0 && OnSplitterMoved) OnSplitterMoved(shift);
        }
    }
    const QPoint at = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(event, at.x() - BorderWidth, at.y() - BorderWidth);
}

int MyTPanel::SplitterShift(const QPoint &globalPos, bool moveCursorBack)
{
    // A vertical splitter moves along x and a horizontal one along y. The validator may shrink the
    // shift through its reference.
    const int raw =
        Vertical ? globalPos.x() - SplitterOrigin.x() : globalPos.y() - SplitterOrigin.y();
    int shift = raw;
    if (OnSplitterValidate) OnSplitterValidate(shift);
    // The cursor stays over the splitter where the shift was limited (not on Wayland).
    if (moveCursorBack && shift != raw)
        QCursor::setPos(Vertical ? QPoint(SplitterOrigin.x() + shift, globalPos.y())
                                 : QPoint(globalPos.x(), SplitterOrigin.y() + shift));
    return shift;
}

void MyTPanel::ScrollBarDrag(int globalY)
{
    MyTPanel *list = ScrollOwner;
    if (!list) return;
    // range is the number of pixels the thumb can travel; with no travel room dragging does
    // nothing.
    const int range = TrackHeight() - ThumbHeight();
    if (range <= 0) return;
    const long long moved = std::clamp(globalY - ScrollPressY, -range, range);
    const long long hidden = list->Rows() - list->VisibleRows();
    Scrolling = true;
    // The shift is computed in long long to avoid overflow. With range 200, 50 hidden rows and 2
    // subcolumns, moving 100 pixels shifts top by 50*2*100/200 = 50 items from where the press
    // started.
    list->SetTopIndex(ScrollPressTop + static_cast<int>(hidden * list->Subcolumns * moved / range));
    // Optionally repaints at once instead of waiting for a queued update.
    if (GMyPanelOptions.InstantScrollbarThumbPaint) repaint();
}

void MyTPanel::ScrollBarRelease(int globalY)
{
    ScrollBarDrag(globalY);
    ScrollPressed = false;
    // Clearing Scrolling and updating redraws the thumb unpressed.
    Scrolling = false;
    update();
    MyTPanel *list = ScrollOwner;
    // The list callbacks run only if the drag changed the top from where it started.
    if (!list || list->TopIndex == ScrollPressTop) return;
    list->KeepFocusInView();
    if (list->OnTopChanged) list->OnTopChanged(list->TopIndex);
    if (list->OnScrollEnd) list->OnScrollEnd();
}

void MyTPanel::wheelEvent(QWheelEvent *event)
{
    // Qt gives the wheel to the panel under the mouse; a scroll bar's wheel scrolls its list.
    MyTPanel *list = Role == RoleScrollBar ? ScrollOwner : (Role == RoleList ? this : nullptr);
    if (!list) {
        event->ignore();
        return;
    }
    event->accept();
    // Wheel input is swallowed while the thumb is being dragged.
    if (list->ScrollBar && list->ScrollBar->ScrollPressed) return;
    if (OnWheel) OnWheel(event);
    if (QApplication::focusWidget() != list) list->setFocus(Qt::OtherFocusReason);
    // High-resolution wheels and touchpads send parts of a notch.
    list->WheelDelta += event->angleDelta().y();
    const int notches = list->WheelDelta / WheelNotch;
    list->WheelDelta -= notches * WheelNotch;
    if (notches == 0) return;
    // Wheel up (positive) moves TopIndex back one row per notch.
    list->SetTopIndex(list->TopIndex - notches * list->Subcolumns);
    list->KeepFocusInView();
}

void MyTPanel::keyPressEvent(QKeyEvent *event)
{
    if (Role != RoleList) {
        // For non-list panels the callback replaces the default key handling.
        if (OnKeyDown)
            OnKeyDown(event);
        else
            QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Bare modifier presses go to the parent.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
        event->ignore();
        return;
    }
    // Only the keypad flag is split off. Shift, Alt or Ctrl combined with others match no row.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    bool handled = false;
    if (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier) {
        const bool ctrl = modifiers == Qt::ControlModifier;
        for (const TKeyRow &row : KeyRows) {
            if (row.Key != key || row.Ctrl != ctrl || (row.Keypad && !keypad)) continue;
            row.Action(*this);
            handled = true;
            break;
        }
    }
    // Character keys end here; other keys go on to the parent unless the callback takes them.
    event->setAccepted(handled || !event->text().isEmpty());
    // The callback runs even after a table action and sees the accepted state set above.
    if (OnKeyDown) OnKeyDown(event);
}

void MyTPanel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The owner may have turned the splitter after making it.
    if (Role == RoleSplitter) setCursor(Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    // Hints are sent on every mouse entry for panels that have one.
    if (OnHint && !Hint.empty()) OnHint(Hint);
}

void MyTPanel::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (Role == RoleScrollBar && ScrollOwner) {
        // A scroll bar hands focus on to its list with the same reason and does nothing else.
        ScrollOwner->setFocus(event->reason());
        return;
    }
    // Only the focused item is repainted, so its focus mark follows the focus change.
    if (Role == RoleList && PaintingEnabled) update(ItemRect(FocusIndex));
    if (OnEnter) OnEnter();
}

void MyTPanel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (Role == RoleList && PaintingEnabled) update(ItemRect(FocusIndex));
    if (OnLeave) OnLeave();
}

void MyTPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size changes the baked background.
    MarkBackgroundDirty();
    if (Role != RoleList) return;
    // TopIndex is reapplied through SetTopIndex so its handling of the new size runs, then the
    // scroll bar is reset.
    SetTopIndex(TopIndex);
    ResetScrollBar();
}

void MyTPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A top-level panel moving does not change its own background, but a child move does.
    if (!isWindow()) MarkBackgroundDirty();
}

void MyTPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    MarkBackgroundDirty();
}

void MyTPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    MarkBackgroundDirty();
}

void MyTPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only if the panel has a drag callback.
    if (OnDragOver || OnDragDrop)
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyTPanel::dragMoveEvent(QDragMoveEvent *event)
{
    // Without OnDragOver the event keeps the acceptance given at enter.
    if (!OnDragOver) return;
    const QPoint at = event->position().toPoint();
    OnDragOver(event, at.x() - BorderWidth, at.y() - BorderWidth);
}

void MyTPanel::dropEvent(QDropEvent *event)
{
    if (!OnDragDrop) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    OnDragDrop(event, at.x() - BorderWidth, at.y() - BorderWidth);
}

// ---- Press, hot-tracking and the timer ----------------------------------------------------------

void MyTPanel::Press()
{
    // Only one control is pressed at a time; the previous one loses its pressed look.
    TMyPanelGlobal &g = GMyPanelGlobal;
    if (g.PressedControl && g.PressedControl != this) {
        g.PressedControl->Pressed = false;
        g.PressedControl->update();
    }
    Pressed = true;
    g.PressedControl = this;
    update();
    // The stopwatch times the minimum pressed look that TimerTick enforces.
    g.PressCrono.Start();
    // The timer is started so TimerTick can notice the release.
    StartTimer();
}

void MyTPanel::SetHot()
{
    TMyPanelGlobal &g = GMyPanelGlobal;
    // Both the old and the new hot control are repainted so only one shows hot.
    if (g.HotControl != this) {
        if (g.HotControl) g.HotControl->update();
        g.HotControl = this;
        update();
    }
    StartTimer();
}

void MyTPanel::StartTimer()
{
    TMyPanelGlobal &g = GMyPanelGlobal;
    // One shared timer is made lazily, owned by the application, ticking every 200 ms into the
    // static TimerTick.
    if (!g.Timer) {
        g.Timer = new QTimer(QCoreApplication::instance());
        g.Timer->setInterval(200);
        QObject::connect(g.Timer.data(), &QTimer::timeout, &MyTPanel::TimerTick);
    }
    if (!g.Timer->isActive()) g.Timer->start();
}

void MyTPanel::TimerTick()
{
    TMyPanelGlobal &g = GMyPanelGlobal;
    if (MyTPanel *pressed = g.PressedControl) {
        // Any mouse button held anywhere counts.
        const bool held = QGuiApplication::mouseButtons() != Qt::NoButton;
        // The pressed look ends when the button is up or the mouse has left, but not before
        // MinimumPressTime. A click released after 0.05 s stays pressed until the first tick at or
        // after 0.19 s.
        if ((!held || !IsMouseOver(pressed)) && g.PressCrono.Elapsed() >= MinimumPressTime) {
            pressed->Pressed = false;
            g.PressedControl = nullptr;
            pressed->update();
        }
    }
    // The hot look ends on the first tick after the mouse leaves.
    if (MyTPanel *hot = g.HotControl; hot && !IsMouseOver(hot)) {
        g.HotControl = nullptr;
        hot->update();
    }
    // The timer stops when there is nothing to watch; Press and SetHot start it again.
    if (!g.HotControl && !g.PressedControl && g.Timer) g.Timer->stop();
}
