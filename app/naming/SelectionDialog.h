// The selection dialog: selects or deselects the files of a column whose names match a
// wildcard filter.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QPushButton;
class TColumn;

// A filter the dialog accepts: not empty; in a directory column without < > | " : \ /, in a
// container column (whose titles hold paths) without < > | ".
bool IsValidSelectionFilter(const std::string &filter, bool containerColumn);

class TSelectionForm : public QDialog
{
public:
    explicit TSelectionForm(QWidget *parent = nullptr);

    // Opens the dialog for the column; select false deselects. True when closed with Okay.
    // Shown: "Failed to " + caption + "."
    bool Dialog(TColumn &column, bool select);
    // Selects or deselects the files matching the filter; directories are never touched.
    // Shown: "Failed to select."; information shown: "No matches found."
    void Do();

    TColumn *column = nullptr;
    bool select = true;
    std::string activeExtension;
    // The number of items the last Do matched.
    int matched = 0;

    QGroupBox *FilterGroupBox;
    QComboBox *FileNameFilterComboBox;
    QPushButton *UseActiveFileExtButton;
    QPushButton *OkayButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OkayButtonClick();
};

extern TSelectionForm *SelectionForm;
