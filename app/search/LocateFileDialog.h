// The locate dialog: moves the focus of a column to an item by name filter or by position, and
// the ends of a numbered series (files whose names differ only in a trailing number).
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TColumn;
class TStoredTextList;

// The name without its extension and its trailing decimal digits ("img007.jpg" gives "img").
std::string SeriesStem(const std::string &name);
// The index of the item with the smallest (first) or largest number of the focused item's
// series, the items compared by stem without regard to ASCII case; -1 for a column of fewer
// than two items.
int NumberedEnd(const TColumn &column, bool first);
// A filter the dialog searches with: not empty, without < > | " : \ /.
bool IsValidLocateFilter(const std::string &text);
// The filter a search uses: a preset name resolved, with similar a "*" in front (unless it is a
// preset, "*" itself, or starts with one), and always a "*" at the end.
std::string EffectiveLocateFilter(const std::string &text, bool similar);
// Focuses the first item after (downward) or before the focus whose name matches the filter;
// false when none does (the focus stays).
bool LocateByName(TColumn &column, const std::string &filter, bool downward);

class TLocateFileForm : public QDialog
{
public:
    explicit TLocateFileForm(QWidget *parent = nullptr);

    // Opens the dialog on a column with items; true when it closed with a locate button.
    bool Dialog(TColumn &column);
    // The work of the three locate buttons. Errors: "Invalid filter.", "Empty index.",
    // "Invalid index."; shown: "Failed to locate."; information shown: "There are no more file
    // name matches."
    bool Do(bool byName, bool downward);
    // "Locate next file" and "Locate previous file": the last filter again, or the dialog when
    // it is not valid.
    void LocateNext(TColumn &column, bool downward);

    // The similar-names box, section "LocateFile" key "LocateSimilar" of the options.
    void ReadSettings(const TStoredTextList &list);
    void WriteSettings(TStoredTextList &list) const;

    TColumn *column = nullptr;

    QGroupBox *NameFilterGroupBox;
    QComboBox *FileNameFilterComboBox;
    QCheckBox *LocateSimilarCheckBox;
    QPushButton *NewPrefixByCurrentButton;
    QPushButton *LocateNextByNameButton;
    QPushButton *LocatePreviousByNameButton;
    QPushButton *LocateByIndexButton;
    QPushButton *CancelButton;

private:
    void LocateButtonClick(bool byName, bool downward);
};

extern TLocateFileForm *LocateFileForm;
