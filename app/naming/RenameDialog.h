// The rename dialog: the focused item of a column gets a new name (the file itself, or only a
// container item's title), and the dialog can walk up and down the column renaming one item
// after the other.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TColumn;
class TContainer;

// The longest name a directory entry may have, in bytes.
constexpr std::size_t MaximumNameBytes = 255;
// A name no entry may take: empty, "." or "..", with "/" or NUL, or longer than 255 bytes.
bool IsRefusedName(const std::string &name);

class TRenameForm : public QDialog
{
public:
    explicit TRenameForm(QWidget *parent = nullptr);

    // Renames the column's focused item and the ones the user walks to; itemMode changes only
    // the container item's title. True when anything was renamed.
    // Shown: "Failed to rename."
    bool Dialog(TColumn &column, bool itemMode, TContainer *container);
    // Renames the loaded item to the name in the box; true when the dialog may move on (close,
    // or load the next item). Warnings shown: "Invalid name.\n\nChange the name !",
    // "Failed to rename.\nA directory with that name already exists."; shown: "Failed to rename."
    bool Do();
    // Loads the column's item at index into the box.
    void LoadItem(int index);
    // The name the box stands for: the item's own bytes while the text is unchanged (a name
    // that is not valid UTF-8 survives only so).
    std::string NewName() const;

    TColumn *column = nullptr;
    TContainer *container = nullptr;
    bool itemMode = false;
    bool renamed = false;
    int itemIndex = 0;
    std::string itemTitle;

    QGroupBox *NameGroupBox;
    QComboBox *NameComboBox;
    QPushButton *NewPrefixByCurrentButton;
    QPushButton *NewPrefixByCreationButton;
    QGroupBox *PathGroupBox;
    QLabel *PathLabel;
    QPushButton *RenameButton;
    QPushButton *CancelButton;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RenameButtonClick();
    // Arrow up (step -1) or down (+1): renames, then loads the neighbour or closes at an end.
    void MoveOn(int step);
    void PrefixName(const std::string &prefix);
};

extern TRenameForm *RenameForm;
