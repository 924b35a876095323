// The stock colour names, colour texts, blending, colour panels and the stock colour dialog.
#include "Libraries/ColorDialog.h"

#include "Libraries/StoredTextList.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <vector>

namespace {

// Packs the channels the way the tests expect TColorRef to hold them: red in the low byte, green
// in the next and blue in the third. For example, Rgb(1, 2, 171) is 1 + 2*256 + 171*65536 =
// 11207169.
constexpr TColorRef Rgb(int red, int green, int blue)
{
    return static_cast<TColorRef>(red) | static_cast<TColorRef>(green) << 8 |
           static_cast<TColorRef>(blue) << 16;
}

// Fixture that registers the colour names before each test and puts back the global
// PlatformColorDialog afterwards, because several tests install lambdas that capture their own
// locals.
class ColorDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        RegisterColorNames();
        // Saved here and restored in TearDown, so that no lambda holding a finished test's locals
        // stays installed.
        savedDialog = PlatformColorDialog;
    }
    void TearDown() override
    {
        PlatformColorDialog = savedDialog;
        TStatusTest::TearDown();
    }
    std::function<bool(TColorRef &)> savedDialog;
};

// Runs the steps against the stock colour dialog once it is open.
void WhenDialogOpens(std::function<void(TColorForm &)> steps)
{
    // A zero-delay timer fires only when an event loop runs, and the first one to run after this
    // call is the dialog's own modal loop. So the steps act on the open form. ColorForm is still
    // checked, because the timer may fire when no form is open.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        if (ColorForm) steps(*ColorForm);
    });
}

} // namespace

TEST_F(ColorDialogTest, TheTableHoldsTheStockColoursInOrder)
{
    EXPECT_EQ(std::string(CStockColors[0].Name), "Black");
    EXPECT_EQ(std::string(CStockColors[12].Name), "Light Gray");
    EXPECT_EQ(CStockColors[12].Color, Rgb(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(std::string(CStockColors[132].Name), "Light Pastel Green");
    EXPECT_EQ(CStockColors[132].Color, Rgb(0xC8, 0xFF, 0xC8));
    // Entry 75 holds the value that TextsToColours expects for the text "Red", not the pure 0xFF
    // red of clRed.
    EXPECT_EQ(CStockColors[75].Color, Rgb(0xD2, 0, 0));
    // The whole table is checked, not a sample, so every name stays within 31 characters.
    for (const TStockColor &entry : CStockColors)
        EXPECT_LE(std::string(entry.Name).size(), 31u);
}

TEST_F(ColorDialogTest, NamesAndValues)
{
    struct TCase
    {
        TColorRef Color;
        const char *Name;
    } cases[] = {
        {0, "Black"},
        {Rgb(0xFF, 0xFF, 0xFF), "White"},
        {Rgb(0xFF, 0xCD, 0x9B), "Light Brick"},
        // "Fade Cream Gray" and "Light Maroon" are different colours; a colour of two names
        // gives the first.
        {Rgb(0xE1, 0xE1, 0xAF), "Soft Cream"},
        {Rgb(1, 2, 3), ""},
    };
    // ColorName gives the table name of a value, or an empty text for a value that is not in the
    // table, as Rgb(1, 2, 3) shows.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ColorName(c.Color), c.Name);
    }
    TColorRef color = 7;
    // Lookup ignores letter case and nothing else: "light grey" and a name with a trailing space
    // both fail.
    ASSERT_TRUE(ColorFromName("light gray", color));
    EXPECT_EQ(color, Rgb(0xA0, 0xA0, 0xA0));
    ASSERT_TRUE(ColorFromName("LIGHT PASTEL GREEN", color));
    EXPECT_EQ(color, Rgb(0xC8, 0xFF, 0xC8));
    // Reset to a sentinel so that the last check can show that the failed lookups left the value
    // untouched.
    color = 7;
    EXPECT_FALSE(ColorFromName("light grey", color));
    EXPECT_FALSE(ColorFromName("", color));
    EXPECT_FALSE(ColorFromName("Light Gray ", color));
    EXPECT_EQ(color, 7u);
}

TEST_F(ColorDialogTest, Descriptions)
{
    // The description writes the channels in red, green, blue order, not in the stored order.
    // Rgb(255, 0, 0) is stored as 255 but shown as 0xFF0000 = 16711680. Rgb(1, 2, 171) is shown as
    // 0x0102AB = 66219.
    EXPECT_EQ(ColorDescription(Rgb(255, 0, 0)),
              " (RGB 255-0-0; Decimal = 16711680; Hexadecimal = 0xFF0000)");
    EXPECT_EQ(ColorDescription(0), " (RGB 0-0-0; Decimal = 0; Hexadecimal = 0x000000)");
    EXPECT_EQ(ColorDescription(Rgb(1, 2, 171)),
              " (RGB 1-2-171; Decimal = 66219; Hexadecimal = 0x0102AB)");
}

TEST_F(ColorDialogTest, Blending)
{
    struct TCase
    {
        double A, WeightA, B, WeightB;
        int Expected;
    } cases[] = {
        {200, 0.5, 255, 0.7, 255}, // 278.5 limited
        {100, 0.5, 51, 0.5, 76},   // 75.5 rounds up
        {100, 0.5, 49, 0.5, 75},   // 74.5 rounds up
        {10, 0.2, 10, 0.2, 4},
        {0, 1, 0, 1, 0},
        {255, 1, 0, 0, 255},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Expected);
        // BlendChannel weights both values, adds them, rounds halves up and limits the result to
        // 255. For example, 100*0.5 + 51*0.5 = 75.5 gives 76, and 10*0.2 + 10*0.2 = 4.
        EXPECT_EQ(BlendChannel(c.A, c.WeightA, c.B, c.WeightB), c.Expected);
    }
    // Each channel is blended on its own: red 200*0.5 + 255*0.7 = 278.5 is limited to 255, green
    // 50 + 35 = 85, and blue 0 + 7 = 7.
    EXPECT_EQ(BlendColors(Rgb(200, 100, 0), 0.5, Rgb(255, 50, 10), 0.7), Rgb(255, 85, 7));
    // Bits above the three channels are dropped from the result, even when an input carries them.
    EXPECT_EQ(BlendColors(0xFF000000u, 1, 0, 1) & 0xFF000000u, 0u);
}

TEST_F(ColorDialogTest, TextsToColours)
{
    // The expected values for clBtnFace and clHighlight are read from the running application's
    // palette, so the cases hold whatever palette the machine has.
    const QPalette palette = QGuiApplication::palette();
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    struct TCase
    {
        const char *Text;
        bool Valid;
        TColorRef Expected;
    } cases[] = {
        {"light gray", true, Rgb(0xA0, 0xA0, 0xA0)},
        {"Red", true, Rgb(0xD2, 0, 0)}, // the stock name wins over the identifier's look
        {"clRed", true, Rgb(0xFF, 0, 0)},
        {"CLWHITE", true, Rgb(0xFF, 0xFF, 0xFF)},
        {"clBtnFace", true, Rgb(button.red(), button.green(), button.blue())},
        {"clHighlight", true, Rgb(highlight.red(), highlight.green(), highlight.blue())},
        {"-2147483633", true, Rgb(button.red(), button.green(), button.blue())},
        {"16777215", true, 0xFFFFFF},
        {"$FF", true, 0xFF},
        {"0x00FF00", true, 0xFF00},
        {"", false, 0},
        {"Reddish", false, 0},
        {"12x", false, 0},
    };
    // Numeric texts, in decimal or with a "$" or "0x" prefix, are taken as the stored value
    // itself, so "0x00FF00" gives 0xFF00, the green channel. Stock names are checked ahead of the
    // cl identifiers, as "Red" shows.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // Preset to a sentinel: a refused text must leave the colour as it was, which the next
        // check compares.
        TColorRef color = 0x123456;
        EXPECT_EQ(TextToColor(c.Text, color), c.Valid);
        EXPECT_EQ(color, c.Valid ? c.Expected : 0x123456u);
    }
    // The stored text lists read the names too.
    TStoredTextList list;
    // A colour entry stored as a stock name reads back as its value, so ReadColor resolves stock
    // names.
    list.WriteString("S", "C", "Light Pastel Green");
    TColorRef read = 0;
    list.ReadColor("S", "C", read);
    EXPECT_EQ(read, Rgb(0xC8, 0xFF, 0xC8));
}

TEST_F(ColorDialogTest, PanelHints)
{
    // A panel with no parent. SetColorPanel sets both its colour and its tooltip.
    TColorPanel panel(nullptr);
    SetColorPanel(&panel, 0);
    // A named colour's tooltip is the name, then the description, a full stop and the usage hint.
    EXPECT_EQ(panel.toolTip().toStdString(),
              "Black (RGB 0-0-0; Decimal = 0; Hexadecimal = 0x000000). (Double) Left click a color "
              "to open the stock-color dialog. Right click it to open the color dialog. Middle "
              "click it to set the default color.");
    SetColorPanel(&panel, Rgb(1, 2, 3));
    // An unnamed colour has an empty name, so its tooltip starts straight away with the
    // description.
    EXPECT_TRUE(panel.toolTip().startsWith(QStringLiteral(" (RGB 1-2-3;")));
    EXPECT_EQ(panel.Color(), Rgb(1, 2, 3));
}

TEST_F(ColorDialogTest, ThePanelsButtons)
{
    TColorPanel panel(nullptr);
    // Tag holds the default colour that a middle click restores.
    panel.Tag = Rgb(9, 9, 9);
    SetColorPanel(&panel, Rgb(1, 1, 1));
    // A dialog that is cancelled leaves the panel's colour as it was and makes the click return
    // false.
    PlatformColorDialog = [](TColorRef &) { return false; };
    EXPECT_FALSE(ColorPanelClick(&panel, Qt::RightButton, nullptr));
    EXPECT_EQ(panel.Color(), Rgb(1, 1, 1));
    TColorRef started = 0;
    // The dialog starts from the panel's current colour, and the colour it chooses is applied to
    // the panel.
    PlatformColorDialog = [&](TColorRef &color) {
        started = color;
        color = Rgb(5, 6, 7);
        return true;
    };
    EXPECT_TRUE(ColorPanelClick(&panel, Qt::RightButton, nullptr));
    EXPECT_EQ(started, Rgb(1, 1, 1));
    EXPECT_EQ(panel.Color(), Rgb(5, 6, 7));
    // An exception from the dialog does not escape ColorPanelClick, and the colour written before
    // the throw is not applied.
    PlatformColorDialog = [](TColorRef &color) -> bool {
        color = 0;
        throw std::runtime_error("no dialog");
    };
    EXPECT_FALSE(ColorPanelClick(&panel, Qt::RightButton, nullptr));
    EXPECT_EQ(panel.Color(), Rgb(5, 6, 7));
    EXPECT_TRUE(ColorPanelClick(&panel, Qt::MiddleButton, nullptr));
    EXPECT_EQ(panel.Color(), Rgb(9, 9, 9));
    // A left click chooses in the stock dialog.
    WhenDialogOpens([](TColorForm &form) { form.CellMouseDown(16, Qt::LeftButton); });
    EXPECT_TRUE(ColorPanelClick(&panel, Qt::LeftButton, nullptr));
    EXPECT_EQ(panel.Color(), Rgb(0xFF, 0xFF, 0xFF));
    // Cancelling the stock dialog keeps the colour and returns false.
    WhenDialogOpens([](TColorForm &form) { form.CancelButton->click(); });
    EXPECT_FALSE(ColorPanelClick(&panel, Qt::LeftButton, nullptr));
    EXPECT_EQ(panel.Color(), Rgb(0xFF, 0xFF, 0xFF));
}

TEST_F(ColorDialogTest, TheGrid)
{
    std::vector<std::string> hints;
    QRect blackCell, lastBlack, greyCell;
    int w = 0, h = 0;
    WhenDialogOpens([&](TColorForm &form) {
        // The cell size as the checks expect it: the panel less a 5-pixel margin on each side,
        // split into 12 columns and 12 rows. So cell 12 is the first cell of the second row.
        w = (form.ColorsPanel->width() - 10) / 12;
        h = (form.ColorsPanel->height() - 10) / 12;
        for (TColorPanel *cell : form.Cells)
            hints.push_back(cell->toolTip().toStdString());
        blackCell = form.Cells[0]->geometry();
        lastBlack = form.Cells[143]->geometry();
        greyCell = form.Cells[12]->geometry();
        form.reject();
    });
    TColorRef color = 0;
    EXPECT_FALSE(ColorFormDialog(color, nullptr));
    ASSERT_EQ(hints.size(), 144u);
    EXPECT_EQ(hints[132],
              "Light Pastel Green (RGB 200-255-200; Decimal = 13172680; Hexadecimal = 0xC8FFC8)");
    // The table fills 133 cells and the other 11 hold black.
    for (int i = 133; i < 144; ++i)
        EXPECT_EQ(hints[i].rfind("Black (RGB 0-0-0;", 0), 0u) << i;
    // The chosen colour's cells are enlarged, the last black ones too.
    EXPECT_EQ(blackCell,
              QRect(5, 5, static_cast<int>(w * 1.8125 - 2), static_cast<int>(h * 1.8125 - 2)));
    // Every cell of the chosen colour is enlarged, so the black filler cell 143 is the same size
    // as cell 0.
    EXPECT_EQ(lastBlack.size(), blackCell.size());
    EXPECT_EQ(greyCell, QRect(5, h + 5, w - 2, h - 2));
    // The global form pointer is cleared once the dialog has closed.
    EXPECT_EQ(ColorForm, nullptr);
}

TEST_F(ColorDialogTest, CancelAfterTwoRightClicksKeepsTheSecondColour)
{
    std::vector<TColorRef> picked;
    QSize enlarged;
    WhenDialogOpens([&](TColorForm &form) {
        // Each right click passes its cell's colour to the callback and makes that colour the
        // current one, so a cancel still leaves the last one picked in the result.
        form.CellMouseDown(12, Qt::RightButton);
        form.CellMouseDown(40, Qt::RightButton);
        enlarged = form.Cells[40]->size();
        form.CancelButton->click();
    });
    TColorRef color = 0;
    EXPECT_FALSE(ColorFormDialog(color, [&](TColorRef c) { picked.push_back(c); }));
    EXPECT_EQ(color, CStockColors[40].Color);
    EXPECT_EQ(picked, (std::vector<TColorRef>{CStockColors[12].Color, CStockColors[40].Color}));
    EXPECT_GT(enlarged.width(), 0);
}

TEST_F(ColorDialogTest, RightClickWithoutCallbackAndMiddleClick)
{
    // Cleared so that the final check can only see text placed there by the middle click.
    QApplication::clipboard()->clear();
    WhenDialogOpens([](TColorForm &form) {
        form.CellMouseDown(12, Qt::RightButton); // no callback: nothing happens
        // A middle click copies the cell's name and description, not its value, and leaves the
        // caller's colour unchanged.
        form.CellMouseDown(12, Qt::MiddleButton);
        form.reject();
    });
    TColorRef color = Rgb(1, 2, 3);
    EXPECT_FALSE(ColorFormDialog(color, nullptr));
    EXPECT_EQ(color, Rgb(1, 2, 3));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Light Gray (RGB 160-160-160; Decimal = 10526880; Hexadecimal = 0xA0A0A0)");
}
