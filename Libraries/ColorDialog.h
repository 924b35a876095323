// The stock colours and their names, colour texts, colour blending, the colour panels of the
// skin dialog and the stock colour dialog.
#pragma once

#include "Libraries/UtilitiesUi.h"

#include <QDialog>
#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;

// One stock colour: its value (0x00BBGGRR) and its name.
struct TStockColor
{
    TColorRef Color;
    const char *Name;
};
constexpr int StockColorCount = 133;
// The stock colours in the order of the dialog's cells.
extern const TStockColor CStockColors[StockColorCount];

// The name of the first stock colour with this value; empty when none has it.
std::string ColorName(TColorRef color);
// The value of the first stock colour with this name, without regard to case.
bool ColorFromName(const std::string &name, TColorRef &color);
// " (RGB r-g-b; Decimal = n; Hexadecimal = 0xRRGGBB)" with n = r * 65536 + g * 256 + b.
std::string ColorDescription(TColorRef color);
// a * weightA + b * weightB rounded half up, limited to 0..255.
int BlendChannel(double a, double weightA, double b, double weightB);
// BlendChannel for red, green and blue; the top byte of the result is 0.
TColorRef BlendColors(TColorRef colorA, double weightA, TColorRef colorB, double weightB);
// A system colour (0x80000000 + the colour index) as the current palette shows it; any other
// value is returned as it is. An index without a palette role gives NoColorRef.
TColorRef ColorToRGB(TColorRef color);
// A colour from a text: a stock colour name, else a colour identifier ("clRed", "clBtnFace")
// or a number (decimal, "$" or "0x" hexadecimal). System colours come back as the current
// palette's colours. False for anything else.
bool TextToColor(const std::string &text, TColorRef &color);
// Lets the stored text lists read stock colour names.
void RegisterColorNames();

// A panel showing one colour; its tag holds the default colour.
class TColorPanel : public QFrame
{
public:
    explicit TColorPanel(QWidget *parent);
    TColorRef Color() const { return color; }
    void SetColor(TColorRef newColor);
    TColorRef Tag = 0;
    std::function<void(TColorPanel *panel, QMouseEvent *event)> OnMouseDown;
    std::function<void(TColorPanel *panel, QMouseEvent *event)> OnDoubleClick;
    std::function<void(TColorPanel *panel, QMouseEvent *event)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TColorRef color = 0;
};

// The panel shows the colour, with its name, its description and how to change it as hint.
void SetColorPanel(TColorPanel *panel, TColorRef color);
// Changes the panel's colour by the button: left the stock colour dialog, right the platform's
// colour dialog, middle the panel's default colour (its tag). True when the panel took a colour.
bool ColorPanelClick(TColorPanel *panel,
                     Qt::MouseButton button,
                     const std::function<void(TColorRef color)> &onColorPicked);
// The platform's colour dialog, starting at the colour: true and the colour when the user
// confirms. Replaceable for tests.
extern std::function<bool(TColorRef &color)> PlatformColorDialog;

// The stock colour dialog: a grid of the stock colours; a left click chooses and closes, a
// right click chooses and keeps the dialog open, a middle click copies the cell's hint.
class TColorForm : public QDialog
{
public:
    static constexpr int CellCount = 144;
    explicit TColorForm(QWidget *parent);
    // Lays the 144 cells out in 12 rows of 12; the chosen colour's cells are enlarged.
    void BuildColorGrid();
    void CellMouseDown(int cell, Qt::MouseButton button);

    QGroupBox *StockColorsGroupBox;
    QWidget *ColorsPanel;
    QLabel *RemarkLabel;
    QPushButton *CancelButton;
    TColorPanel *Cells[CellCount] = {};
    TColorRef chosenColor = 0;
    std::function<void(TColorRef color)> onColorPicked;
};

// The dialog while ColorFormDialog runs, else null.
extern TColorForm *ColorForm;
// Shows the stock colour dialog at the colour; the colour always receives the dialog's chosen
// colour. True when a colour was chosen with the left button.
// Shown: "Failed to show color dialog."
bool ColorFormDialog(TColorRef &color, const std::function<void(TColorRef color)> &onColorPicked);
