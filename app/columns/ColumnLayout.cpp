// Column placement, item height and the attribute commands.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"

#include <algorithm>

namespace {
constexpr const char *ThisUnit = "Column";
}

// Each column weighs the larger of its width attribute and its subcolumn count, and gets areaWidth
// times its weight over the sum of weights, rounded down. For example, weights 1 and 3 in 400
// pixels give 100 and 300. No columns, or a sum of zero or less, gives an empty result.
std::vector<int> ColumnWidths(const std::vector<TColumnWeight> &columns, int areaWidth, int border)
{
    std::vector<int> widths;
    int sum = 0;
    for (const TColumnWeight &column : columns)
        sum += std::max(column.WidthAttribute, column.Subcolumns);
    if (sum <= 0) return widths;
    int x = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnWeight &column = columns[i];
        const int raw = areaWidth * std::max(column.WidthAttribute, column.Subcolumns) / sum;
        int width = raw;
        // Equal subcolumns: the inside is a whole multiple of the subcolumn count.
        if (column.Subcolumns >= 2)
            width = border * 2 + (raw - border * 2) / column.Subcolumns * column.Subcolumns;
        // The last column takes whatever is left, so the rounding losses land there and the widths
        // always add up to areaWidth.
        if (i + 1 == columns.size()) width = areaWidth - x;
        widths.push_back(width);
        x += width;
    }
    return widths;
}

// Columns from VisibleColumnCount on get zero geometry, so Reset hides them and stops their
// directory monitors.
void TMainForm::ResetColumnsArea()
{
    for (int i = 0; i < 10; ++i) Columns[i]->ColumnPanel->hide();
    std::vector<TColumnWeight> weights;
    for (int i = 0; i < VisibleColumnCount; ++i)
        weights.push_back({Columns[i]->WidthAttribute, Columns[i]->Subcolumns});
    // Column 0's list border stands for every column in the subcolumn rounding.
    const int border = Columns[0]->FileList->BorderWidth;
    const std::vector<int> widths = ColumnWidths(weights, ColumnsArea->InsideWidth(), border);
    const int left = ColumnsArea->BorderWidth;
    const int top = ColumnsArea->BorderWidth;
    const int height = ColumnsArea->InsideHeight();
    int x = 0;
    for (int i = 0; i < VisibleColumnCount; ++i) {
        Columns[i]->Reset(left + x, top, height, widths[static_cast<std::size_t>(i)]);
        x += widths[static_cast<std::size_t>(i)];
    }
    for (int i = VisibleColumnCount; i < 12; ++i) Columns[i]->Reset(0, 0, 0, 0);
}

// The panel is hidden before it is moved. A hidden column only stops its directory monitor. A
// shown one gets the header across the top and the file list below it, with every size kept at
// zero or more.
void TColumn::Reset(int left, int top, int height, int width)
{
    TFunScope Fun(ThisUnit, "TColumn::Reset");
    Fun.Run([&] {
        ColumnPanel->hide();
        if (!IsVisible()) {
            DirMonitor.Stop();
            return;
        }
        ColumnPanel->setGeometry(left, top, width, height);
        const int inside = std::max(0, width - 2 * ColumnPanel->BorderWidth);
        const int headerHeight = HeaderButton->TextHeight() + 2 * HeaderButton->BorderWidth;
        HeaderButton->setGeometry(
            ColumnPanel->BorderWidth, ColumnPanel->BorderWidth, inside, headerHeight);
        HeaderButton->Down = Fixed;
        FileList->setGeometry(ColumnPanel->BorderWidth,
                              ColumnPanel->BorderWidth + headerHeight,
                              inside,
                              std::max(0, height - 2 * ColumnPanel->BorderWidth - headerHeight));
        UpdateItemHeight();
        FileList->SetSubcolumns(Subcolumns);
        ScrollFocusToRow();
    });
    // These two steps run outside Fun.Run, so they also happen after the early return for a hidden
    // column or a failure inside the body.
    FileList->PaintingEnabled = IsVisible();
    ColumnPanel->setVisible(IsVisible());
}

// The focused index is read first and set again after scrolling, so the same item stays focused.
// For example, focus 50 with FocusRow 5 puts row 45 at the top.
void TColumn::ScrollFocusToRow()
{
    const int focus = FileList->FocusIndex;
    FileList->SetTopIndex(focus - FocusRow);
    FileList->SetFocusIndex(focus);
}

void TColumn::UpdateItemHeight()
{
    // One text line plus the extra height from the options, plus one pixel.
    const int line = FileList->TextHeight() + ProgramOptions.ItemsExtraHeight + 1;
    // In thumbnail mode with a nonzero TotalSize, an item is ThumbHeight + 2 lines high. For
    // example, a 16-pixel line and ThumbHeight 4 give 96. ThumbHeight 0 gives an item height of 0.
    if (Thumb && TotalSize > 0) FileList->SetItemHeight(ThumbHeight > 0 ? (ThumbHeight + 2) * line : 0);
    else FileList->SetItemHeight(line);
}

void TColumn::ToggleFixed()
{
    Fixed = !Fixed;
    HeaderButton->Down = Fixed;
    Form.update();
    HeaderButton->update();
    Form.FocusColumn(-1, false);
}

void TColumn::SetWidthAttribute(int value)
{
    // The width attribute is part of the column's weight, so a change re-lays every column through
    // Form.Reset.
    WidthAttribute = std::clamp(value, 1, 10);
    Form.Reset(false);
    Form.FocusColumn(-1, false);
}

void TColumn::SetSubcolumns(int value)
{
    const int old = Subcolumns;
    Subcolumns = std::clamp(value, 1, 10);
    // The weight is max(WidthAttribute, Subcolumns). It is unchanged when the count stays the same
    // or the width attribute covers both the old and the new count, and then only the list
    // regrids. For example, width 5 with a count going from 2 to 4 keeps the weight, while width 3
    // with a new count of 4 re-lays the form.
    const bool sameWeight = Subcolumns == old || (WidthAttribute >= old && WidthAttribute >= Subcolumns);
    if (sameWeight) FileList->SetSubcolumns(Subcolumns);
    else Form.Reset(false);
    Form.FocusColumn(-1, false);
}

void TColumn::SetThumbHeight(int value, bool all)
{
    value = std::clamp(value, 0, 30);
    // With all, each of the first ten columns takes the height and recomputes its item height.
    if (all) {
        for (int i = 0; i < 10; ++i) {
            Form.Columns[i]->ThumbHeight = value;
            Form.Columns[i]->UpdateItemHeight();
        }
    } else {
        ThumbHeight = value;
    }
    // Thumbnail mode is turned on only for this column, even when all columns take the height.
    Thumb = true;
    UpdateItemHeight();
    Form.FocusColumn(-1, false);
}

void TColumn::ToggleThumb()
{
    Thumb = !Thumb;
    UpdateItemHeight();
    Form.FocusColumn(-1, false);
}

void TColumn::SetSortMode(const std::string &mode)
{
    SortMode = mode;
    // A container keeps its own order; the mode applies when a directory is shown again.
    if (ContainerIndex < 0) {
        // The focus is recorded before the reload, so the listing can focus the same item again.
        RecordFocus();
        LoadDirectory(false);
    }
    Form.FocusColumn(-1, false);
}

void TColumn::ToggleContainerPaths()
{
    // This only changes how items are drawn, so a repaint is enough and no reload is needed.
    ShowContainerPaths = !ShowContainerPaths;
    FileList->update();
    Form.FocusColumn(-1, false);
}
