// The stock colours, colour texts and blending, colour panels and the stock colour dialog.
#include "Libraries/ColorDialog.h"

#include "Libraries/Error.h"
#include "Libraries/MyMath.h"
#include "Libraries/StoredTextList.h"

#include <QApplication>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char *ThisUnit = "ColorDialog";

// Compares a std::string with a C string, folding only the ASCII letters A to Z to lower case, so
// "fade black" matches "Fade Black". It is true only when both texts end at the same index; "Red"
// does not match "Red Gray", nor the reverse.
bool SameAsciiText(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

// A TColorRef holds red in its low byte, green in the next and blue in the third, so 0x00A00000
// has red 0, green 0 and blue 160.
int Red(TColorRef color)
{
    return static_cast<int>(color & 0xFFu);
}
int Green(TColorRef color)
{
    return static_cast<int>((color >> 8) & 0xFFu);
}
int Blue(TColorRef color)
{
    return static_cast<int>((color >> 16) & 0xFFu);
}

// The alpha channel is dropped and the top byte of the result is always 0.
TColorRef FromQColor(const QColor &color)
{
    return static_cast<TColorRef>(color.red()) | static_cast<TColorRef>(color.green()) << 8 |
           static_cast<TColorRef>(color.blue()) << 16;
}

// Only the three low bytes are used; the top byte has no effect on the QColor.
QColor ToQColor(TColorRef color)
{
    return QColor(Red(color), Green(color), Blue(color));
}

// The palette role of each system colour index; the desktop's own colours stand in for those
// of the original platform.
struct TSystemColorRole
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
// Marks a system colour index that has no palette role; ColorToRGB gives NoColorRef for such a
// row.
constexpr int NoRole = -1;
// Indexed by the system colour index, so the row order matters: index 15 (0x8000000F) is the
// active Button role, and index 25 is the row without a role. The table has 31 rows, indices 0 to
// 30.
constexpr TSystemColorRole SystemColorRoles[] = {
    {QPalette::Active, QPalette::Mid},               // scroll bar
    {QPalette::Active, QPalette::Window},            // desktop background
    {QPalette::Active, QPalette::Highlight},         // active caption
    {QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {QPalette::Active, QPalette::Window},            // menu
    {QPalette::Active, QPalette::Base},              // window
    {QPalette::Active, QPalette::WindowText},        // window frame
    {QPalette::Active, QPalette::WindowText},        // menu text
    {QPalette::Active, QPalette::Text},              // window text
    {QPalette::Active, QPalette::HighlightedText},   // caption text
    {QPalette::Active, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Dark},              // application work space
    {QPalette::Active, QPalette::Highlight},         // highlight
    {QPalette::Active, QPalette::HighlightedText},   // highlighted text
    {QPalette::Active, QPalette::Button},            // button face
    {QPalette::Active, QPalette::Dark},              // button shadow
    {QPalette::Disabled, QPalette::Text},            // grey text
    {QPalette::Active, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},             // button highlight
    {QPalette::Active, QPalette::Shadow},            // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 3D light
    {QPalette::Active, QPalette::ToolTipText},       // information text
    {QPalette::Active, QPalette::ToolTipBase},       // information background
    {QPalette::Active, static_cast<QPalette::ColorRole>(NoRole)},
    {QPalette::Active, QPalette::Link},        // hot-tracked item
    {QPalette::Active, QPalette::Highlight},   // active caption gradient
    {QPalette::Inactive, QPalette::Highlight}, // inactive caption gradient
    {QPalette::Active, QPalette::Highlight},   // menu highlight
    {QPalette::Active, QPalette::Window},      // menu bar
};

// Set in a TColorRef to mark a system colour index instead of an RGB value; ColorToRGB resolves
// it.
constexpr TColorRef SystemColorBit = 0x80000000u;

} // namespace

// The dialog fills its 12 by 12 grid row by row from this table, so entry 12 starts the second
// row. With 133 entries the last 11 of the 144 cells have no entry of their own.
const TStockColor CStockColors[StockColorCount] = {
    {0x00000000, "Black"},
    {0x00323232, "Fade Black"},
    {0x004B4B4B, "Light Black"},
    {0x005A5A5A, "Bright Black"},
    {0x004B4B00, "Blue Black"},
    {0x006E6E50, "Light Blue Black"},
    {0x0078784B, "Blue Gray"},
    {0x00828200, "Teal"},
    {0x008C8C0A, "Light Teal"},
    {0x006E6E6E, "Dark Gray"},
    {0x00787878, "Fade Gray"},
    {0x00828282, "Gray"},
    {0x00A0A0A0, "Light Gray"},
    {0x00BEBEBE, "Silver"},
    {0x00E6E6E6, "Gray White"},
    {0x00F5F5F5, "Light Gray White"},
    {0x00FFFFFF, "White"},
    {0x00E1F5F5, "Soft White"},
    {0x00DCF5FF, "Soft Fade White"},
    {0x00D2F0F0, "Fade White"},
    {0x00D7E6E6, "Soft Gray White"},
    {0x00C8D7E1, "Cream White"},
    {0x00C8D7E6, "Pink White"},
    {0x00EBF5FA, "Fade Pink White"},
    {0x00D2D7E1, "Dark Pink White"},
    {0x00AAC3CD, "Bright Cream Gray"},
    {0x0096B4BE, "Light Cream Gray"},
    {0x0087AAB9, "Cream Gray"},
    {0x006991A0, "Fade Cream Gray"},
    {0x005F8296, "Dark Cream Gray"},
    {0x00557891, "Gloom Cream Gray"},
    {0x00415A6E, "Dark Olive"},
    {0x0041555F, "Gloom Olive"},
    {0x00321E1E, "Gloom Blue"},
    {0x00410000, "Dark Blue"},
    {0x00553C32, "Dark Navy"},
    {0x00785A4B, "Fade Navy"},
    {0x00820000, "Navy"},
    {0x00A00000, "Blue"},
    {0x00C80000, "Light Blue"},
    {0x00FF0000, "Bright Blue"},
    {0x00963200, "Dark Pastel Blue"},
    {0x00965000, "Fade Pastel Blue"},
    {0x00C86400, "Pastel Blue"},
    {0x00F06E14, "Dark Turquoise"},
    {0x00DC9B3C, "Fade Turquoise"},
    {0x00FF9650, "Turquoise"},
    {0x00FFFF00, "Aqua"},
    {0x00FFFFC8, "Light Aqua"},
    {0x00FFFFE1, "Bright Aqua"},
    {0x00DCD7B9, "Soft Aqua"},
    {0x00CDC89B, "Fade Aqua"},
    {0x00C3B98C, "Dark Aqua"},
    {0x00BEB478, "Gloom Aqua"},
    {0x00CD9696, "Blue Fuchsia"},
    {0x00C37D7D, "Fade Blue Fuchsia"},
    {0x00B46469, "Dark Blue Fuchsia"},
    {0x00C8C864, "Bright Vernil"},
    {0x0096B414, "Light Vernil"},
    {0x0087AA55, "Vernil"},
    {0x0073910F, "Fade Vernil"},
    {0x005F8200, "Dark Vernil"},
    {0x00415A00, "Gloom Vernil"},
    {0x002D4100, "Bleak Vernil"},
    {0x00820082, "Purple"},
    {0x00732882, "Dark Lavender"},
    {0x00873296, "Lavender"},
    {0x00FF00FF, "Fuchsia"},
    {0x00FFAAFF, "Light Fuchsia"},
    {0x006400C8, "Light Cherry"},
    {0x005A00B4, "Cherry"},
    {0x00410082, "Dark Cherry"},
    {0x00414182, "Fade Cherry"},
    {0x00000082, "Gloom Red"},
    {0x000000AA, "Dark Red"},
    {0x000000D2, "Red"},
    {0x000032FF, "Pastel Red"},
    {0x000000FF, "Light Red"},
    {0x005A5AFF, "Dark Pink"},
    {0x004B78FF, "Pastel Pink"},
    {0x008282FF, "Pink"},
    {0x00288CFF, "Light Orange"},
    {0x000078FF, "Orange"},
    {0x000A69FF, "Near Dark Orange"},
    {0x00005AFF, "Dark Orange"},
    {0x0028468C, "Maroon"},
    {0x000A5096, "Dark Ochre"},
    {0x00196EB9, "Ochre"},
    {0x000096CD, "Pastel Ochre"},
    {0x005F82B9, "Light Maroon"},
    {0x005A96F0, "Brick"},
    {0x008CC8FF, "Fade Brick"},
    {0x009BCDFF, "Light Brick"},
    {0x00B4DCFF, "Bright Brick"},
    {0x00BEDCE6, "Bright Cream"},
    {0x00AFE1E1, "Soft Cream"},
    {0x0096CDE6, "Fade Cream"},
    {0x0087C8E1, "Cream"},
    {0x008CC8C8, "Bright Hemp"},
    {0x006EBEBE, "Light Hemp"},
    {0x005FAAB9, "Fade Hemp"},
    {0x004B96AA, "Medium Hemp"},
    {0x00468CA0, "Hemp"},
    {0x00418282, "Dark Hemp"},
    {0x005AC8FF, "Cream Yellow"},
    {0x0064CDFF, "Pastel Cream Yellow"},
    {0x008CDCFF, "Light Cream Yellow"},
    {0x002DC8F0, "Fade Yellow"},
    {0x0000C8FF, "Pastel Yellow"},
    {0x0000E6E6, "Mustard"},
    {0x0000FFFF, "Yellow"},
    {0x009BFFFF, "Light Yellow"},
    {0x00AFF0F0, "Soft Yellow"},
    {0x00AFE1F0, "Tender Yellow"},
    {0x00C8FFFF, "Bright Yellow"},
    {0x00D7FFFF, "Brilliant Yellow"},
    {0x00AFF0E1, "Brilliant Yellow Green"},
    {0x0096CDB9, "Light Olive"},
    {0x00AAD7C8, "Soft Olive"},
    {0x00BEDCD7, "Tender Olive"},
    {0x00D7EBE6, "Bright Olive"},
    {0x0069A08C, "Fade Olive"},
    {0x0000B4B4, "Yellow Green"},
    {0x00008282, "Olive"},
    {0x00005500, "Dark Green"},
    {0x00006900, "Near Dark Green"},
    {0x00008200, "Green"},
    {0x00009600, "Fade Green"},
    {0x000FB414, "Light Green"},
    {0x0032C864, "Pastel Green"},
    {0x0000FF00, "Lime"},
    {0x0082FF00, "Bright Green"},
    {0x00C8FFC8, "Light Pastel Green"},
};

// A linear search in table order, so a value that occurs twice gives the first name. A colour that
// is not a stock colour gives an empty name, and SetColorPanel's hint then begins with the
// description.
std::string ColorName(TColorRef color)
{
    for (const TStockColor &entry : CStockColors)
        if (entry.Color == color) return entry.Name;
    return {};
}

// On no match, color is left as it was and false is returned.
bool ColorFromName(const std::string &name, TColorRef &color)
{
    for (const TStockColor &entry : CStockColors)
        if (SameAsciiText(name, entry.Name)) {
            color = entry.Color;
            return true;
        }
    return false;
}

std::string ColorDescription(TColorRef color)
{
    const int red = Red(color), green = Green(color), blue = Blue(color);
    // The long arithmetic keeps the full 0 to 16777215 range even where int has only 16 bits.
    // Example for "Red" (0x000000D2): red 210, green 0, blue 0 gives 13762560 and hexadecimal
    // D20000. The description lists red first, the reverse of the stored byte order.
    const long number = red * 65536L + green * 256L + blue;
    char hexadecimal[16];
    // "%06lX" pads to six digits, so blue 255 alone gives "0000FF". The largest value, FFFFFF,
    // fits the buffer easily.
    std::snprintf(hexadecimal, sizeof hexadecimal, "%06lX", number);
    return " (RGB " + std::to_string(red) + "-" + std::to_string(green) + "-" +
           std::to_string(blue) + "; Decimal = " + std::to_string(number) + "; Hexadecimal = 0x" +
           hexadecimal + ")";
}

int BlendChannel(double a, double weightA, double b, double weightB)
{
    // The weights need not add up to 1. With two white channels at weight 1 each the sum 510 is
    // limited to 255, and a negative sum becomes 0.
    const double value = RoundHalfUp(a * weightA + b * weightB);
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

TColorRef BlendColors(TColorRef colorA, double weightA, TColorRef colorB, double weightB)
{
    // Applies BlendChannel to the channel that the given extractor (Red, Green or Blue) takes from
    // both colours; the results are shifted back into their bytes.
    const auto channel = [&](int (*part)(TColorRef)) {
        return static_cast<TColorRef>(BlendChannel(part(colorA), weightA, part(colorB), weightB));
    };
    return channel(Red) | channel(Green) << 8 | channel(Blue) << 16;
}

TColorRef ColorToRGB(TColorRef color)
{
    // Plain RGB values, including any with other top bits but without the system bit, are returned
    // unchanged.
    if ((color & SystemColorBit) == 0) return color;
    const TColorRef index = color & 0xFFFFFFu;
    // Bits 24 to 30 must be clear and the index must name a table row. 0x80000020 (index 32) and
    // 0x81000000 both give NoColorRef.
    if ((color & 0x7F000000u) != 0 || index >= std::size(SystemColorRoles)) return NoColorRef;
    const TSystemColorRole &row = SystemColorRoles[index];
    if (static_cast<int>(row.Role) == NoRole) return NoColorRef;
    // The palette is read at each call, so the same system colour can give a different RGB after
    // the palette changes.
    return FromQColor(QGuiApplication::palette().color(row.Group, row.Role));
}

// A stock name is tried first, so it wins over any other reading of the same text. Only the
// stored-text reading can produce a system colour, and that is then turned into RGB. On false,
// color is unchanged.
bool TextToColor(const std::string &text, TColorRef &color)
{
    TColorRef value = 0;
    if (ColorFromName(text, value)) {
        color = value;
        return true;
    }
    if (!ColorFromStoredText(text, value)) return false;
    color = ColorToRGB(value);
    return true;
}

void RegisterColorNames()
{
    // Until this runs, LookUpColorName keeps whatever it held before. Afterwards the stored text
    // lists resolve names through ColorFromName, without regard to case.
    LookUpColorName = &ColorFromName;
}

// ---- Colour panels ----------------------------------------------------------------------------

std::function<bool(TColorRef &color)> PlatformColorDialog = [](TColorRef &color) {
    // QColorDialog::getColor returns an invalid QColor when the user cancels; color is then left
    // unchanged.
    const QColor chosen = QColorDialog::getColor(ToQColor(color), QApplication::activeWindow());
    if (!chosen.isValid()) return false;
    color = FromQColor(chosen);
    return true;
};

TColorPanel::TColorPanel(QWidget *parent) : QFrame(parent)
{
    // The 1-pixel plain box is drawn by QFrame::paintEvent around the contents rectangle, which
    // paintEvent fills.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

// update() only schedules the repaint, so the new colour appears on the next paint.
void TColorPanel::SetColor(TColorRef newColor)
{
    color = newColor;
    update();
}

void TColorPanel::paintEvent(QPaintEvent *event)
{
    {
        // The painter is scoped so it ends before QFrame::paintEvent opens its own painter on the
        // same widget; the frame is then drawn over the filled contents.
        QPainter canvas(this);
        canvas.fillRect(contentsRect(), ToQColor(color));
    }
    QFrame::paintEvent(event);
}

// The base handlers are not called, so the event stays accepted and is not passed to the parent.
// With no callback set, a click does nothing.
void TColorPanel::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown) OnMouseDown(this, event);
}

void TColorPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (OnDoubleClick) OnDoubleClick(this, event);
}

void TColorPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp) OnMouseUp(this, event);
}

// The hint holds the colour's name (empty for a non-stock colour), its description and the click
// help. For 0x000000D2 it starts "Red (RGB 210-0-0; Decimal = 13762560; …". Every colour change
// through ColorPanelClick goes through here, so hint and colour stay together.
void SetColorPanel(TColorPanel *panel, TColorRef color)
{
    panel->SetColor(color);
    panel->setToolTip(QString::fromStdString(
        ColorName(color) + ColorDescription(color) + ". " +
        "(Double) Left click a color to open the stock-color dialog. Right click it to open the "
        "color dialog. Middle click it to set the default color."));
}

// onColorPicked reaches only the stock colour dialog, where a right click on a cell reports its
// colour without closing. The panel is changed only when true is returned.
bool ColorPanelClick(TColorPanel *panel,
                     Qt::MouseButton button,
                     const std::function<void(TColorRef color)> &onColorPicked)
{
    TColorRef color = panel->Color();
    if (button == Qt::LeftButton) {
        // ColorFormDialog writes its chosen colour into color even on cancel. Returning false here
        // leaves that value unused, so the panel keeps its colour.
        if (!ColorFormDialog(color, onColorPicked)) return false;
    } else if (button == Qt::RightButton) {
        TColorRef picked = color;
        bool confirmed = false;
        // An exception from a replaced PlatformColorDialog counts as a cancel.
        try {
            confirmed = PlatformColorDialog(picked);
        } catch (...) {
            // The starting colour stays.
            confirmed = false;
            picked = color;
        }
        if (!confirmed) return false;
        color = picked;
    } else if (button == Qt::MiddleButton) {
        // The middle button restores the default colour kept in Tag, without a dialog.
        color = panel->Tag;
    } else {
        // Any other button leaves the panel as it is.
        return false;
    }
    SetColorPanel(panel, color);
    return true;
}

// ---- The stock colour dialog --------------------------------------------------------------

TColorForm *ColorForm = nullptr;

// Cells are not created here; BuildColorGrid must run before the dialog is shown, as
// ColorFormDialog does.
TColorForm::TColorForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Stock colors"));
    auto *layout = new QVBoxLayout(this);
    StockColorsGroupBox = new QGroupBox(QStringLiteral("Stock colors"), this);
    auto *groupLayout = new QVBoxLayout(StockColorsGroupBox);
    ColorsPanel = new QWidget(StockColorsGroupBox);
    // 418 by 298 pixels: 12 columns of 34 and 12 rows of 24, with a 5-pixel margin on each side.
    // BuildColorGrid derives its cell size back from this.
    ColorsPanel->setFixedSize(12 * 34 + 10, 12 * 24 + 10);
    groupLayout->addWidget(ColorsPanel);
    RemarkLabel = new QLabel(QStringLiteral("Click a color to select it and close the dialog. "
                                            "[RMB] to select the color and keep the dialog open. "
                                            "[MMB] to clip the hint of the color."),
                             StockColorsGroupBox);
    RemarkLabel->setWordWrap(true);
    groupLayout->addWidget(RemarkLabel);
    layout->addWidget(StockColorsGroupBox);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    layout->addWidget(CancelButton, 0, Qt::AlignRight);
    QObject::connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Fixes the dialog to its layout's size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TColorForm::BuildColorGrid()
{
    // With the size set in the constructor, w = 34 and h = 24.
    const int w = (ColorsPanel->width() - 10) / 12;
    const int h = (ColorsPanel->height() - 10) / 12;
    for (int r = 0; r < 12; ++r)
        for (int k = 0; k < 12; ++k) {
            const int c = r * 12 + k;
            // Each call replaces all 144 cells. On the first call the entries are null from the
            // member initialiser, and deleting null does nothing.
            delete Cells[c];
            auto *cell = new TColorPanel(ColorsPanel);
            Cells[c] = cell;
            // Cells past the table's end show entry 0.
            const TStockColor &entry = CStockColors[c < StockColorCount ? c : 0];
            cell->SetColor(entry.Color);
            int width = w - 2, height = h - 2;
            // Every cell whose colour equals chosenColor grows from w − 2 by h − 2 (32 by 22) to
            // 59 by 41, since 34 × 1.8125 − 2 = 59.625 and 24 × 1.8125 − 2 = 41.5 are cut to 59
            // and 41. Entry 0 also fills the spare cells, so choosing it enlarges those cells too.
            if (entry.Color == chosenColor) {
                width = static_cast<int>(w * 1.8125 - 2);
                height = static_cast<int>(h * 1.8125 - 2);
            }
            cell->setGeometry(k * w + 5, r * h + 5, width, height);
            cell->setToolTip(QString::fromUtf8(entry.Name) +
                             QString::fromStdString(ColorDescription(entry.Color)));
            // The cell index c is captured by value, so each cell reports its own grid position.
            cell->OnMouseDown = [this, c](TColorPanel *, QMouseEvent *event) {
                CellMouseDown(c, event->button());
            };
            // Later cells lie on top of an enlarged one.
            cell->raise();
            // Children created after their parent is shown stay hidden until show() is called.
            cell->show();
        }
}

void TColorForm::CellMouseDown(int cell, Qt::MouseButton button)
{
    // Ignores indices outside the grid and cells not yet built.
    if (cell < 0 || cell >= CellCount || !Cells[cell]) return;
    const TColorRef color = Cells[cell]->Color();
    if (button == Qt::LeftButton) {
        chosenColor = color;
        // accept() makes exec() in ColorFormDialog return QDialog::Accepted.
        accept();
    } else if (button == Qt::RightButton && onColorPicked) {
        chosenColor = color;
        // The panel stays hidden while its cells are replaced, so they are not painted one by one;
        // the rebuild moves the enlargement to the new colour.
        ColorsPanel->hide();
        BuildColorGrid();
        ColorsPanel->show();
        onColorPicked(chosenColor);
    } else if (button == Qt::MiddleButton) {
        // Copies the cell's hint, which is its name and description.
        CopyTextToClipboard(Cells[cell]->toolTip().toStdString(),
                            "Failed to copy hint to clipboard.");
        // Overwrites the status the copy left in this thread's context, which ColorFormDialog's
        // ShowIfFailed would otherwise read through CalleeFailed.
        FunStatContext.Reset(0);
    }
}

bool ColorFormDialog(TColorRef &color, const std::function<void(TColorRef color)> &onColorPicked)
{
    TFunScope Fun(ThisUnit, "ColorFormDialog");
    bool chosen = false;
    // result starts as the input colour, so color keeps it if the dialog never gets to report a
    // choice.
    TColorRef result = color;
    Fun.Run([&] {
        TColorForm form(QApplication::activeWindow());
        // The form lives on this lambda's stack; the global points to it only while it exists.
        ColorForm = &form;
        form.onColorPicked = onColorPicked;
        form.chosenColor = color;
        // The grid needs chosenColor set first, to enlarge the starting colour's cells.
        form.BuildColorGrid();
        const int answer = form.exec();
        // chosenColor also holds right-click picks. Example: right-click Teal, then Cancel; color
        // becomes Teal and the function returns false.
        result = form.chosenColor;
        chosen = answer == QDialog::Accepted;
    });
    ColorForm = nullptr;
    color = result;
    // ShowIfFailed returns true when nothing failed. When a failure was shown, false is returned
    // whatever the user answered.
    if (!Fun.ShowIfFailed("Failed to show color dialog.")) return false;
    return chosen;
}
