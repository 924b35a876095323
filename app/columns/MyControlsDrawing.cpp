// MyTPanel's painting: the faces, captions, scroll bar, level bar and items over the window's
// shared background.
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

// Unit name handed to every TFunScope in this file, so failures are reported under it.
constexpr const char *ThisUnit = "MyControls";

// The background picture a window's panels paint over, or null.
const QImage *PictureFor(const QWidget *window)
{
    // The picture belongs only to the configured main window, or to every window when no main
    // window is set. A missing or null image yields null, so callers fall back to FillingColor.
    const TMyPanelOptions &o = GMyPanelOptions;
    if (!o.BackPicture || o.BackPicture->isNull()) return nullptr;
    if (o.MainWindow && o.MainWindow != window) return nullptr;
    return o.BackPicture;
}

// A hash of everything outside the panels that the shared background of a window depends on.
std::uint64_t BackgroundSignature(const QWidget *window)
{
    const TMyPanelOptions &o = GMyPanelOptions;
    const QImage *picture = PictureFor(window);
    const auto u = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
    // Any option that changes the baked background goes into this list, so a change makes FPaint's
    // signature check fail and rebuild. Signed values are widened through u. The picture is keyed
    // by its cacheKey and the window by its size, so a resize or a new picture also forces a
    // rebuild.
    const std::uint64_t values[] = {o.FillingColor,
                                    o.ButtonBriskMarginColor,
                                    o.ButtonMarginColor,
                                    o.ButtonBackColor,
                                    o.ButtonTintColor,
                                    o.PushedBriskMarginColor,
                                    o.PushedMarginColor,
                                    o.PushedBackColor,
                                    o.PushedTintColor,
                                    o.WindowBriskMarginColor,
                                    o.WindowMarginColor,
                                    o.WindowBackColor,
                                    u(o.ControlMarginTranslucency),
                                    u(o.ControlBackTranslucency),
                                    u(o.WindowMarginTranslucency),
                                    u(o.WindowBackTranslucency),
                                    std::hash<std::string>{}(o.NonOvalButtonsStyle),
                                    picture ? u(picture->cacheKey()) : 0,
                                    u(window->width()),
                                    u(window->height()),
                                    u(GMyPanelGlobal.PaintingEnabled)};
    // FNV-1a style mixing, except that each step folds a whole 64-bit value rather than a byte.
    // Equal option sets give equal hashes, which is all FPaint's comparison relies on.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint64_t value : values)
        hash = (hash ^ value) * 1099511628211ull;
    return hash;
}

// The shared background entry of a window, made when missing; entries of gone windows go.
TSharedBackground &BackgroundOf(QWidget *window)
{
    auto &all = GMyPanelOptions.SharedBackgrounds;
    // Entries whose window was destroyed have a null QPointer and are dropped before the lookup.
    // The returned reference points into the vector, so it stays valid only until an entry is
    // added or removed.
    all.erase(std::remove_if(all.begin(),
                             all.end(),
                             [](const TSharedBackground &entry) { return entry.Window.isNull(); }),
              all.end());
    for (TSharedBackground &entry : all)
        if (entry.Window == window) return entry;
    // A new entry starts with an empty image until BuildBackground fills it.
    all.push_back(TSharedBackground{window, QImage(), 0, true});
    return all.back();
}

// Calls visit for every shown panel from widget down (parents before children, in stacking
// order) with its offset in the window and its rectangle there clipped by its parents.
void VisitPanels(QWidget *widget,
                 const QPoint &offset,
                 const QRect &clip,
                 const std::function<void(MyTPanel &, const QPoint &, const QRect &)> &visit)
{
    // area is the widget's rectangle in window coordinates, cut down by every ancestor's clip.
    // visit is called even when area is empty, so callers check for that. Children get area as
    // their clip, and hidden children or separate windows prune their whole subtree.
    const QRect area = QRect(offset, widget->size()).intersected(clip);
    if (auto *panel = dynamic_cast<MyTPanel *>(widget)) visit(*panel, offset, area);
    // Plain widgets are walked too, so panels nested inside non-panel containers are still
    // reached.
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden()) continue;
        VisitPanels(child, offset + child->pos(), area, visit);
    }
}

// Every panel in the window, the window itself included.
std::vector<MyTPanel *> PanelsOf(QWidget *window)
{
    // Unlike VisitPanels, this includes hidden panels and anything findChildren reaches, because
    // it recurses without filtering. BuildBackground relies on that to clear PrePaintedFace on
    // every panel.
    std::vector<MyTPanel *> panels;
    if (auto *root = dynamic_cast<MyTPanel *>(window)) panels.push_back(root);
    for (QWidget *child : window->findChildren<QWidget *>())
        if (auto *panel = dynamic_cast<MyTPanel *>(child)) panels.push_back(panel);
    return panels;
}

// Fills a face with the colour: opaque at translucency 0, invisible at 100.
void FillFace(QPainter &canvas, const QRect &area, int translucency, TColor color)
{
    // Translucency zero or below takes the plain opaque fill; anything else is left to
    // PaintTranslucentRect.
    if (translucency <= 0)
        canvas.fillRect(area, ColorOf(color));
    else
        PaintTranslucentRect(
            canvas, area.x(), area.y(), translucency, color, area.height(), area.width());
}

} // namespace


// The colours of a face, chosen by FaceStyle and Down.
struct MyTPanel::TFaceColors
{
    TColor Back, Text, BriskMargin, Margin;
    // Translucencies run from 0 (opaque) to 100 (invisible), as FillFace reads them.
    int MarginTranslucency, BackTranslucency;
    // Tint is zero in the style sets; FaceColors always fills it from the Down and hot state.
    TColor Tint;
};

// ---- Painting ---------------------------------------------------------------------------------

MyTPanel::TFaceColors MyTPanel::FaceColors(bool hot) const
{
    const TMyPanelOptions &o = GMyPanelOptions;
    // Index 0 is the button look, 1 the window look and 2 the window look over FillingColor.
    const TFaceColors sets[] = {{o.ButtonBackColor,
                                 o.ButtonTextColor,
                                 o.ButtonBriskMarginColor,
                                 o.ButtonMarginColor,
                                 o.ControlMarginTranslucency,
                                 o.ControlBackTranslucency,
                                 0},
                                {o.WindowBackColor,
                                 o.WindowTextColor,
                                 o.WindowBriskMarginColor,
                                 o.WindowMarginColor,
                                 o.WindowMarginTranslucency,
                                 o.WindowBackTranslucency,
                                 0},
                                {o.FillingColor,
                                 o.WindowTextColor,
                                 o.WindowBriskMarginColor,
                                 o.WindowMarginColor,
                                 o.WindowMarginTranslucency,
                                 o.WindowBackTranslucency,
                                 0}};
    // FaceStyle is clamped, so for example 5 picks set 2 and -1 picks set 0. Down swaps in the
    // pushed colours but keeps the style's translucencies.
    TFaceColors colors = sets[std::clamp(FaceStyle, 0, 2)];
    if (Down) {
        colors.Text = o.PushedTextColor;
        colors.Back = o.PushedBackColor;
        colors.BriskMargin = o.PushedBriskMarginColor;
        colors.Margin = o.PushedMarginColor;
        colors.Tint = hot ? o.PushedHotTrackTintColor : o.PushedTintColor;
    } else {
        colors.Tint = hot ? o.ButtonHotTrackTintColor : o.ButtonTintColor;
    }
    return colors;
}

// BaseStyle is clamped the same way. The result is the fill under a face and the colour a
// borderless face is compared against.
TColor MyTPanel::BaseColor() const
{
    const TMyPanelOptions &o = GMyPanelOptions;
    const TColor bases[] = {o.ButtonBackColor, o.WindowBackColor, o.FillingColor};
    return bases[std::clamp(BaseStyle, 0, 2)];
}

bool MyTPanel::IsHot() const
{
    // Hot needs the global hot control, HotTrack, and a button-style face or scroll bar role.
    // mouseMoveEvent uses the same condition before calling SetHot.
    return GMyPanelGlobal.HotControl == this && HotTrack &&
           (FaceStyle == 0 || Role == RoleScrollBar);
}

bool MyTPanel::HasSomethingToPaint() const
{
    // False means the panel shows nothing but the shared background, so FPaint stops after copying
    // it.
    return BorderWidth > 0 || ButtonFace || Transparent || OnDrawCaption || !Caption().empty() ||
           Role == RoleList || Role == RoleScrollBar || Role == RoleLevelBar;
}

bool MyTPanel::IsPrePainted() const
{
    // Panels with a border or button face have their resting face baked into the shared
    // background. Scroll bars are left out because their thumb moves.
    return (BorderWidth > 0 || ButtonFace) && Role != RoleScrollBar;
}

MyTPanel::TFaceKey MyTPanel::FaceKey() const
{
    // The key holds the panel's place in the window plus every property PaintFace depends on.
    // FPaint compares it with PrePaintedKey to notice that a move or a property change left the
    // baked face outdated.
    const QPoint at = mapTo(window(), QPoint(0, 0));
    return {at.x(),
            at.y(),
            width(),
            height(),
            FaceStyle,
            BaseStyle,
            Framed,
            BorderWidth,
            FrameInset,
            ButtonShape,
            ButtonFace,
            Transparent,
            Down,
            Role};
}

void MyTPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    FPaint(painter, false, event->region());
}

void MyTPanel::FPaint(QPainter &canvas, bool prePaint, const QRegion &region)
{
    TFunScope Fun(ThisUnit, "MyTPanel::FPaint");
    Fun.Run([&] {
        // With painting off nothing is drawn, not even the background.
        if (!GMyPanelGlobal.PaintingEnabled) return;
        QWidget *win = window();
        // Pre-paint mode is used only by BuildBackground to draw the resting, never-hot face into
        // the shared image. The base fill is skipped for transparent panels so the picture shows
        // through.
        if (prePaint) {
            if (!Transparent || !PictureFor(win)) canvas.fillRect(rect(), ColorOf(BaseColor()));
            PaintFace(canvas, false, true);
            return;
        }
        TSharedBackground &background = BackgroundOf(win);
        // The background is rebuilt when it is marked dirty or the options or window changed. It
        // is also rebuilt when this panel's pre-painted state or FaceKey no longer matches what
        // was baked.
        const bool stale = background.Dirty || background.Signature != BackgroundSignature(win) ||
                           IsPrePainted() != PrePaintedFace ||
                           (PrePaintedFace && FaceKey() != PrePaintedKey);
        if (stale) BuildBackground(background, win);
        const bool hot = IsHot();
        // A hot or pressed face cannot use the baked resting face, so it is drawn live.
        const bool live = (hot || Pressed) && Role != RoleScrollBar && HasSomethingToPaint();
        // For live panels the raw picture is copied when there is one, so the baked resting face
        // does not show under the live face.
        PaintBackground(canvas, region.boundingRect(), live);
        if (!HasSomethingToPaint()) return;
        if (Role == RoleScrollBar) {
            PaintScrollBar(canvas, hot);
            return;
        }
        if (live) {
            // The hot or pressed face is composited live, over the same base as the pre-paint.
            if (!Transparent || !PictureFor(win)) canvas.fillRect(rect(), ColorOf(BaseColor()));
            PaintFace(canvas, hot, false);
            if (Fun.CalleeFailed()) return;
        }
        // Exactly one content painter runs, chosen by Role; captions are the default.
        if (Role == RoleLevelBar)
            PaintLevel(canvas);
        else if (Role == RoleList)
            PaintItems(canvas, region);
        else
            PaintCaption(canvas, hot);
    });
}

void MyTPanel::PaintBackground(QPainter &canvas, const QRect &area, bool bare)
{
    QWidget *win = window();
    const QImage *picture = PictureFor(win);
    const QImage &source = bare && picture ? *picture : BackgroundOf(win).Image;
    // The area is moved into window coordinates. For example, a panel at (10,20) asking for
    // (0,0,50,30) reads (10,20,50,30) from the source.
    const QPoint offset = mapTo(win, QPoint(0, 0));
    const QRect wanted = area.translated(offset);
    const QRect available = wanted.intersected(source.rect());
    // If the source is smaller, say 40 wide, the whole area is first filled with FillingColor.
    // Only the (10,20,30,30) part is then copied back at (0,0).
    if (available != wanted) canvas.fillRect(area, ColorOf(GMyPanelOptions.FillingColor));
    if (!available.isEmpty()) canvas.drawImage(available.topLeft() - offset, source, available);
}

void MyTPanel::PaintFace(QPainter &canvas, bool hot, bool prePaint)
{
    const TMyPanelOptions &o = GMyPanelOptions;
    const TFaceColors colors = FaceColors(hot);
    // FrameInset is kept between 0 and BorderWidth. FrameInset 5 with BorderWidth 3 gives 3, and a
    // negative BorderWidth gives 0.
    const int inset = std::clamp(FrameInset, 0, std::max(0, BorderWidth));
    if (BorderWidth <= 0) {
        // A borderless face only needs painting where its back differs from the base colour
        // already filled underneath.
        if (colors.Back != BaseColor())
            canvas.fillRect(rect().adjusted(inset, inset, -inset, -inset), ColorOf(colors.Back));
        return;
    }
    // The button face is drawn only for FaceStyle 0. Rectangular buttons sit inside the whole
    // border, other shapes inside the frame inset. The pressed state is never baked, because
    // prePaint forces it off.
    if (ButtonFace && FaceStyle == 0) {
        const int d = ButtonShape != ShapeRectangle ? inset : BorderWidth;
        PaintButtonFX(canvas,
                      d,
                      d,
                      hot,
                      Pressed && !prePaint,
                      o.NonOvalButtonsStyle,
                      ButtonShape,
                      o.ControlBackTranslucency,
                      o.ControlMarginTranslucency,
                      colors.Tint,
                      colors.Back,
                      colors.Margin,
                      colors.BriskMargin,
                      height() - 2 * d - 1,
                      width() - 2 * d - 1);
    } else {
        // Other styles fill just the area inside the border with the back colour at its
        // translucency.
        const QRect inside(
            BorderWidth, BorderWidth, width() - 2 * BorderWidth, height() - 2 * BorderWidth);
        FillFace(canvas, inside, colors.BackTranslucency, colors.Back);
    }
    // The frame is drawn only around rectangular shapes.
    if (Framed && ButtonShape == ShapeRectangle)
        FrameRoundRect(canvas,
                       inset,
                       inset,
                       false,
                       true,
                       false,
                       colors.BackTranslucency,
                       colors.MarginTranslucency,
                       colors.Back,
                       colors.Margin,
                       colors.BriskMargin,
                       height() - inset,
                       width() - inset);
}

void MyTPanel::PaintScrollBar(QPainter &canvas, bool hot)
{
    const TMyPanelOptions &o = GMyPanelOptions;
    // The whole track gets the button back colour at the scroll bar translucency, even when there
    // is no thumb.
    PaintTranslucentRect(
        canvas, 0, 0, o.ScrollbarBackTranslucency, o.ButtonBackColor, height(), width());
    const int thumb = ThumbHeight();
    if (thumb <= 0) return;
    // The thumb starts below the top border at ThumbOffset and spans the width inside the borders.
    const int top = BorderWidth + ThumbOffset();
    const int side = width() - 2 * BorderWidth;
    PaintTranslucentFrame(canvas,
                          BorderWidth,
                          top,
                          o.ScrollbarThumbMarginTranslucency,
                          o.ButtonMarginColor,
                          thumb,
                          side);
    // The thumb button sits one pixel inside its frame and is 3 pixels smaller each way. Scrolling
    // gives it the pressed look during a drag.
    PaintButtonFX(canvas,
                  BorderWidth + 1,
                  top + 1,
                  hot,
                  Scrolling,
                  "VSB",
                  ButtonShape,
                  o.ScrollbarThumbBackTranslucency,
                  o.ScrollbarThumbMarginTranslucency,
                  hot ? o.ButtonHotTrackTintColor : o.ButtonTintColor,
                  o.ButtonBackColor,
                  o.ButtonMarginColor,
                  o.ButtonMarginColor,
                  thumb - 3,
                  side - 3);
}

void MyTPanel::PaintLevel(QPainter &canvas)
{
    TColor fill = GMyPanelOptions.PushedBackColor;
    TColor line = GMyPanelOptions.PushedMarginColor;
    // The callback may overwrite both colours through the references.
    if (OnLevelColors) OnLevelColors(fill, line);
    // The level is clamped to 0..1, and a missing getter shows an empty bar.
    const double level = OnLevelGet ? std::clamp(OnLevelGet(), 0.0, 1.0) : 0.0;
    const int inside = InsideHeight();
    if (inside <= 0) return;
    // Truncated: level 0.5 with inside 41 fills 20 rows.
    const int filled = static_cast<int>(level * inside);
    canvas.fillRect(QRect(BorderWidth, BorderWidth, InsideWidth(), filled), ColorOf(fill));
    // The line sits at the fill's lower edge but never below the last inside row. At level 1 with
    // inside 41, filled is 41 and the line goes at row 40.
    canvas.fillRect(
        QRect(BorderWidth, BorderWidth + std::min(filled, inside - 1), InsideWidth(), 1),
        ColorOf(line));
}

void MyTPanel::PaintCaption(QPainter &canvas, bool hot)
{
    const QRect inside(BorderWidth, BorderWidth, InsideWidth(), InsideHeight());
    const std::string caption = Caption();
    // OnDrawCaption is only consulted for panels without a caption, and it draws into the area
    // inside the border.
    if (caption.empty()) {
        if (OnDrawCaption) OnDrawCaption(canvas, inside);
        return;
    }
    const TColor color = FaceColors(hot).Text;
    // Font and pen are restored afterwards so they do not leak into later painting on the same
    // painter.
    canvas.save();
    canvas.setFont(PanelFont());
    canvas.setPen(ColorOf(color));
    QString text = QString::fromStdString(caption);
    // The middle of the text is elided to fit the width, but only when the text is not wrapping.
    if (PathEllipsis && !WordWrap)
        text = canvas.fontMetrics().elidedText(text, Qt::ElideMiddle, inside.width());
    const int format = Qt::TextExpandTabs | (WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Centring applies to plain single lines only.
    const bool plain = !WordWrap && !PathEllipsis;
    DrawTextInRect(text.toStdString(),
                   canvas,
                   true,
                   color,
                   color,
                   0,
                   0,
                   false,
                   nullptr,
                   nullptr,
                   plain && CenterV,
                   plain && CenterH,
                   format,
                   inside);
    canvas.restore();
}

void MyTPanel::PaintItems(QPainter &canvas, const QRegion &region)
{
    // This checks the panel's own PaintingEnabled, not the global one. Without an item painter a
    // list shows only its background.
    if (!PaintingEnabled || !OnDrawItem) return;
    const int last = LastVisibleIndex();
    // Only items from TopIndex to the last visible one whose rectangles meet the damaged region
    // are drawn. Each draw is wrapped in save and restore so one item's painter changes do not
    // reach the next.
    for (int i = TopIndex; i <= last; ++i) {
        const QRect item = ItemRect(i);
        if (!region.intersects(item)) continue;
        canvas.save();
        OnDrawItem(canvas, i, item);
        canvas.restore();
    }
}

void MyTPanel::BuildBackground(TSharedBackground &background, QWidget *window)
{
    const QImage *picture = PictureFor(window);
    // At least 1x1, so a window of zero size still gets a valid image.
    QImage image(window->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorOf(GMyPanelOptions.FillingColor));
    // Every panel, hidden ones included, is first marked as not baked. Only the panels drawn below
    // get the flag back.
    for (MyTPanel *panel : PanelsOf(window))
        panel->PrePaintedFace = false;
    QPainter painter(&image);
    if (picture) painter.drawImage(QPoint(0, 0), *picture);
    const QRect all(QPoint(0, 0), window->size());
    // First pass: each visible panel's after-background drawing, clipped to its visible area and
    // translated to its own coordinates.
    VisitPanels(
        window, QPoint(0, 0), all, [&](MyTPanel &panel, const QPoint &at, const QRect &clip) {
            if (!panel.OnAfterBackgroundPaint || clip.isEmpty()) return;
            painter.save();
            painter.setClipRect(clip);
            painter.translate(at);
            panel.OnAfterBackgroundPaint(painter);
            painter.restore();
        });
    // Second pass, after the first, so every baked face lies above all after-background drawing.
    // Each face records its FaceKey for FPaint's staleness check.
    VisitPanels(
        window, QPoint(0, 0), all, [&](MyTPanel &panel, const QPoint &at, const QRect &clip) {
            if (!panel.IsPrePainted() || clip.isEmpty()) return;
            painter.save();
            painter.setClipRect(clip);
            painter.translate(at);
            panel.FPaint(painter, true, QRegion());
            painter.restore();
            panel.PrePaintedFace = true;
            panel.PrePaintedKey = panel.FaceKey();
        });
    painter.end();
    background.Image = std::move(image);
    // The signature is taken after building, matching the options that were just used.
    background.Signature = BackgroundSignature(window);
    // Faces skipped while painting was off come in at the next paint.
    background.Dirty = !GMyPanelGlobal.PaintingEnabled;
}

void MyTPanel::ResetAll(QWidget *mainWindow)
{
    TFunScope Fun(ThisUnit, "MyTPanel::ResetAll");
    Fun.Run([&] {
        // An explicit window wins; otherwise the configured main window is used.
        QWidget *win = mainWindow ? mainWindow : GMyPanelOptions.MainWindow.data();
        std::vector<QWidget *> windows;
        if (win) {
            // The main window is rebuilt at once, then all its panels are asked to repaint.
            BuildBackground(BackgroundOf(win), win);
            windows.push_back(win);
        } else {
            // Without a main window every window's background is made again at its next paint.
            for (TSharedBackground &background : GMyPanelOptions.SharedBackgrounds) {
                background.Dirty = true;
                if (background.Window) windows.push_back(background.Window.data());
            }
        }
        // Every panel is updated, so each one copies the new background at its next paint.
        for (QWidget *each : windows)
            for (MyTPanel *panel : PanelsOf(each))
                panel->update();
    });
}

void MyTPanel::MarkBackgroundDirty()
{
    // Scroll bars are never composited into the background.
    if (Role == RoleScrollBar) return;
    // Marking the window's entry makes the next paint of any of its panels rebuild the shared
    // image.
    BackgroundOf(window()).Dirty = true;
}
