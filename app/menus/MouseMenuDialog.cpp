// The mouse menu's window and its tracking during a right drag.
#include "app/menus/MouseMenuDialog.h"

#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>

namespace {

// The grid is two columns by six rows, which gives twelve cells to match the twelve Operations. A
// cell's index is row * Columns + column.
constexpr int Columns = 2;
constexpr int Rows = 6;

// A non-positive FontSize keeps the font's default point size. The same font is used to measure
// ItemHeight and to draw the text, so the measured and drawn line heights agree.
QFont MenuFont(const TMouseMenuSettings &settings)
{
    QFont font(QString::fromStdString(settings.FontName));
    if (settings.FontSize > 0) font.setPointSize(settings.FontSize);
    return font;
}

} // namespace

// These window flags, together with WA_ShowWithoutActivating and NoFocus, keep the popup from
// taking keyboard focus or activation while it shows.
TMouseMenuForm::TMouseMenuForm(TMouseMenuFrame &frame, QWidget *parent)
    : QWidget(parent,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus),
      Frame(frame)
{
    setWindowTitle(QStringLiteral("Mouse menu"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

// The frame holds all layout and highlight state, so it does the painting. Its Paint call is also
// what sets the painted flag.
void TMouseMenuForm::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    Frame.Paint(canvas);
}

TMouseMenuSettings MouseMenuSettings(const TProgramOptions &options, const TSkinOptions &skin)
{
    TMouseMenuSettings settings;
    settings.Translucency = options.MouseMenuTranslucency;
    settings.Sensitivity = options.MouseMenuSensitivity;
    settings.ItemWidth = options.MouseMenuItemWidth;
    settings.ItemExtraHeight = options.MouseMenuItemExtraHeight;
    settings.FontName = options.ItemsFontName;
    settings.FontSize = options.ItemsFontSize;
    settings.BackColor = skin.MouseMenuBackColor;
    settings.TextColor = skin.MouseMenuTextColor;
    for (int i = 0; i < 12; ++i)
        settings.Operations[i] = options.MouseMenuOperation[i];
    // Each row is the font's line height plus the extra height. For example, a line height of 16
    // and an extra of 4 gives 20, so the six rows span 120 pixels.
    settings.ItemHeight = QFontMetrics(MenuFont(settings)).height() + settings.ItemExtraHeight;
    return settings;
}

TMouseMenuFrame::~TMouseMenuFrame()
{
    Hide();
}

// Any earlier window is dropped first. When active is false the frame stays disarmed, so Track
// does nothing and Drop returns false. The origin puts the start point on the middle border, three
// rows down. With ItemWidth 80, ItemHeight 20 and start (500,300), the origin is (420,240).
void TMouseMenuFrame::Arm(QWidget *menuOwner,
                          bool active,
                          QPoint start,
                          TAction newAction,
                          const TMouseMenuSettings &values)
{
    Hide();
    if (!active) return;
    owner = menuOwner;
    settings = values;
    action = std::move(newAction);
    startPoint = start;
    windowOrigin = QPoint(start.x() - settings.ItemWidth, start.y() - 3 * settings.ItemHeight);
    armed = true;
}

void TMouseMenuFrame::Open()
{
    opened = true;
    window = new TMouseMenuForm(*this, owner ? owner->window() : nullptr);
    // Each size is one pixel larger than the grid so the closing right and bottom lines fit inside
    // the window.
    window->setGeometry(windowOrigin.x(),
                        windowOrigin.y(),
                        Columns * settings.ItemWidth + 1,
                        Rows * settings.ItemHeight + 1);
    // Without a compositing manager the window stays opaque.
    if (settings.Translucency > 0) window->setWindowOpacity(Alpha(settings.Translucency) / 255.0);
    window->show();
}

void TMouseMenuFrame::Track(QPoint screen)
{
    if (!armed) return;
    // The window opens only after the pointer moves Sensitivity pixels on either axis. With
    // Sensitivity 5, a move of (4,4) keeps it closed and (5,0) opens it.
    if (!opened && (std::abs(screen.x() - startPoint.x()) >= settings.Sensitivity ||
                    std::abs(screen.y() - startPoint.y()) >= settings.Sensitivity))
        Open();
    // Highlighting waits for the first paint. A repaint is requested only when the cell under the
    // pointer changes.
    if (!window || !painted) return;
    const int cell = CellAt(screen);
    if (cell == highlightedCell) return;
    highlightedCell = cell;
    window->update();
}

void TMouseMenuFrame::Hide()
{
    // Every flag is reset so the next Arm starts fresh. The destructor relies on this to free the
    // window.
    armed = false;
    opened = false;
    painted = false;
    highlightedCell = -1;
    delete window;
    window = nullptr;
}

QPoint TMouseMenuFrame::Origin() const
{
    // Where the window really is: a windowing system may have moved it.
    return window ? window->geometry().topLeft() : windowOrigin;
}

// Returns -1 when the frame is not armed, has no window, the point is outside the grid, or
// ItemHeight is not positive. With ItemWidth 80 and ItemHeight 20, dx 80 and dy 45 give row 2 and
// column 0, so the cell is 4.
int TMouseMenuFrame::CellAt(QPoint screen) const
{
    if (!armed || !window) return -1;
    const int width = Columns * settings.ItemWidth, height = Rows * settings.ItemHeight;
    int dx = screen.x() - Origin().x();
    int dy = screen.y() - Origin().y();
    // The closing border belongs to the last cell.
    if (dx == width) dx = width - 1;
    if (dy == height) dy = height - 1;
    if (dx < 0 || dx >= width || dy < 0 || dy >= height || settings.ItemHeight <= 0) return -1;
    const int row = dy / settings.ItemHeight;
    // The middle border belongs to the left cell.
    const int column = dx > settings.ItemWidth ? 1 : 0;
    return row * Columns + column;
}

bool TMouseMenuFrame::Drop(QPoint screen)
{
    // The cell and its operation must be read before Hide deletes the window. Running a copy of
    // action lets the callback re-arm the frame safely.
    const int cell = CellAt(screen);
    const TAction run = action;
    const QPoint start = startPoint;
    const std::string operation = cell >= 0 ? settings.Operations[cell] : std::string();
    Hide();
    if (cell < 0) return false;
    if (run) run(operation, start);
    return true;
}

void TMouseMenuFrame::Paint(QPainter &canvas)
{
    const int width = Columns * settings.ItemWidth + 1, height = Rows * settings.ItemHeight + 1;
    canvas.fillRect(0, 0, width, height, ColorOf(settings.BackColor));
    canvas.setPen(ColorOf(settings.TextColor));
    // Drawing Rows+1 horizontal and Columns+1 vertical lines gives both the outer border and the
    // separators.
    for (int row = 0; row <= Rows; ++row)
        canvas.drawLine(0, row * settings.ItemHeight, width - 1, row * settings.ItemHeight);
    for (int column = 0; column <= Columns; ++column)
        canvas.drawLine(column * settings.ItemWidth, 0, column * settings.ItemWidth, height - 1);
    for (int cell = 0; cell < Columns * Rows; ++cell)
        PaintCell(canvas, cell, cell == highlightedCell);
    painted = true;
}

void TMouseMenuFrame::PaintCell(QPainter &canvas, int cell, bool highlighted) const
{
    const int row = cell / Columns, column = cell % Columns;
    // The inner rectangle starts two pixels past the cell's lines and ends one pixel before the
    // next line. With ItemWidth 80 in column 1, that spans 82 to 159.
    const int left = column * settings.ItemWidth + 2, top = row * settings.ItemHeight + 2;
    const int right = column * settings.ItemWidth + settings.ItemWidth - 1;
    const int bottom = row * settings.ItemHeight + settings.ItemHeight - 1;
    const QRect inner(left, top, right - left + 1, bottom - top + 1);
    canvas.fillRect(inner, ColorOf(highlighted ? settings.TextColor : settings.BackColor));
    canvas.setPen(ColorOf(highlighted ? settings.BackColor : settings.TextColor));
    canvas.setFont(MenuFont(settings));
    // The clip leaves a margin of 3 on the left and 6 on the right, and its width is floored at 0
    // for narrow items. The text rectangle is 200 wider than the clip, so long names are cut at
    // the clip edge.
    const QRect clip(left + 3, top, std::max(0, right - 6 - (left + 3) + 1), inner.height());
    canvas.save();
    canvas.setClipRect(clip);
    // Starting the text half the extra height below the row line centres the font's line within
    // the row.
    const int y = row * settings.ItemHeight + settings.ItemExtraHeight / 2 + 1;
    canvas.drawText(QRect(left + 3, y, clip.width() + 200, settings.ItemHeight),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    QString::fromStdString(settings.Operations[cell]));
    canvas.restore();
}
