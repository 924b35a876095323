// The mouse menu: a grid of twelve mouse operations that a right drag on an item opens under
// the mouse; releasing the button over a cell performs its operation on the column.
#pragma once

#include "app/appearance/SkinDialog.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <string>

class QPainter;
class TMouseMenuFrame;
struct TProgramOptions;

// The borderless window of the grid; it never takes the focus.
class TMouseMenuForm : public QWidget
{
public:
    TMouseMenuForm(TMouseMenuFrame &frame, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TMouseMenuFrame &Frame;
};

// What the menu looks like and offers, from the options, the column font and the skin.
struct TMouseMenuSettings
{
    int Translucency = 0;
    int Sensitivity = 5;
    int ItemWidth = 80;
    int ItemExtraHeight = 6;
    int ItemHeight = 0;
    std::string FontName;
    int FontSize = 8;
    TColor BackColor = 0;
    TColor TextColor = 0;
    std::string Operations[12];
};

// The settings of the options "MouseMenu...", the column font ("ItemsFontName",
// "ItemsFontSize") and the skin's mouse menu colours.
TMouseMenuSettings MouseMenuSettings(const TProgramOptions &options, const TSkinOptions &skin);

// Tracks one right drag: arms at the press, opens the window past the sensitivity, highlights
// the cell under the mouse and performs the cell's operation at the release over it.
class TMouseMenuFrame
{
public:
    using TAction = std::function<void(const std::string &operation, QPoint start)>;
    TMouseMenuFrame() = default;
    ~TMouseMenuFrame();
    TMouseMenuFrame(const TMouseMenuFrame &) = delete;
    TMouseMenuFrame &operator=(const TMouseMenuFrame &) = delete;

    // At a right press on an item: hides an open menu; arms when active.
    void Arm(QWidget *owner,
             bool active,
             QPoint start,
             TAction action,
             const TMouseMenuSettings &settings);
    // At every move of the drag (screen coordinates).
    void Track(QPoint screen);
    // Closes and frees the window and disarms.
    void Hide();
    // The cell under the screen point, or -1.
    int CellAt(QPoint screen) const;
    // At the release: the cell under the point, if any, performs its operation after the menu
    // is hidden; true when one ran.
    bool Drop(QPoint screen);
    // The window's opacity for a translucency in percent.
    static int Alpha(int translucency) { return (100 - translucency) * 255 / 100; }

    void Paint(QPainter &canvas);
    void PaintCell(QPainter &canvas, int cell, bool highlighted) const;

    bool Armed() const { return armed; }
    bool Opened() const { return opened; }
    int HighlightedCell() const { return highlightedCell; }
    TMouseMenuForm *Window() const { return window; }
    QPoint WindowOrigin() const { return windowOrigin; }
    const TMouseMenuSettings &Settings() const { return settings; }

private:
    void Open();
    QPoint Origin() const;

    bool armed = false;
    bool opened = false;
    bool painted = false;
    TMouseMenuSettings settings;
    TAction action;
    QWidget *owner = nullptr;
    QPoint startPoint;
    QPoint windowOrigin;
    int highlightedCell = -1;
    TMouseMenuForm *window = nullptr;
};
