// The multi-rename dialog: many items of a column renamed at once by a pattern (prefix,
// counter, suffix, original name, extension) and by text replacement, with a preview; and the
// rename plan behind it, which never replaces a file.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TColumn;
class TStoredTextList;
class TContainer;

// What the preview builds the new titles from.
struct TMultiRenamePattern
{
    std::string Prefix, Suffix, Extension, OriginalText, NewText;
    int Digits = 4;
    std::int64_t Start = 1, Step = 1;
    bool AppendOriginalName = false;
    bool CutOriginalPrefix = false;
    // True: the files' names are renamed; false: whole container titles are edited.
    bool RenameFiles = true;
    bool ContainerGiven = false;
};

// The pattern itself can make no name: "Invalid filters." when it cannot.
bool IsValidMultiRenamePattern(const TMultiRenamePattern &pattern);
// The new title of every original title, in order.
// Errors: "Invalid filters: some names would be invalid." (the offending name) (status 2).
void BuildMultiRenameTitles(const TMultiRenamePattern &pattern,
                            const std::vector<std::string> &originals,
                            std::vector<std::string> &titles);
// The new titles that would meet another entry: two items with one new title, or a name
// taken in the directory by an entry that is not itself renamed away. Empty when none.
std::vector<std::string> MultiRenameCollisions(const std::vector<std::string> &oldTitles,
                                               const std::vector<std::string> &newTitles);

// How a rename plan ended: which items have their new names.
struct TMultiRenameOutcome
{
    std::vector<bool> Renamed; // by item; an unchanged title counts as renamed
    int RenamedCount = 0;      // items whose name changed
    int ChangedCount = 0;      // items whose name was to change
    bool Cancelled = false;
};
// Renames every old title to its new one without ever replacing an entry: a chain (a to b,
// b to c) is renamed from its end, a ring (a to b, b to a) through a temporary name. progress
// gets the renames done and the total and returns false to cancel; a ring already begun is
// finished first. A failure stops the walk (a ring begun is turned back), so every file keeps
// one of its two names. Collisions must have been refused before.
// Error: "Failed to rename." (source -> destination, what was renamed, errno).
void RenameAllTitles(const std::vector<std::string> &oldTitles,
                     const std::vector<std::string> &newTitles,
                     const std::function<bool(int done, int total)> &progress,
                     TMultiRenameOutcome &outcome);

class TMultiRenameItemForm : public QDialog
{
public:
    explicit TMultiRenameItemForm(QWidget *parent = nullptr);

    // Renames the column's selection (or its active item); renameFiles false edits only the
    // container's titles. True when the dialog closed after a confirmed rename.
    // Shown: "Failed to multi-rename items."
    bool Dialog(TColumn &column, TContainer *container, bool renameFiles);
    // Fills the new list; true when it holds a new title for every original one.
    // Warnings shown: "Invalid counter values.", "Invalid filters."; shown: "Failed to preview
    // multi-rename items."
    bool Preview();
    // Performs the renames shown by the preview. Shown: "Failed to multi-rename items."
    void Rename();
    // The window's bounds and the counter digits, section "MultiRename" of the options.
    void ReadSettings(const TStoredTextList &list);
    void WriteSettings(TStoredTextList &list) const;
    // The pattern as the controls give it; false when a counter box is not a number in range.
    bool ReadPattern(TMultiRenamePattern &pattern) const;

    bool renameFiles = true;
    TColumn *column = nullptr;
    TContainer *container = nullptr;
    bool replaceOn = false;
    bool containerMode = false;
    TMultiRenameOutcome lastOutcome;

    QWidget *OptionsPanel;
    QLineEdit *NewNamePrefixEdit;
    QLineEdit *NewNameSuffixEdit;
    QLineEdit *NewNameExtensionEdit;
    QComboBox *CounterDigitsComboBox;
    QComboBox *CounterStartValueComboBox;
    QComboBox *CounterStepValueComboBox;
    QCheckBox *NewNameAppendOriginalNameCheckBox;
    QCheckBox *NewNameCutOriginalPrefixCheckBox;
    QLineEdit *OriginalTextEdit;
    QLineEdit *NewTextEdit;
    QListWidget *OriginalListBox;
    QListWidget *NewListBox;
    QPushButton *PreviewButton;
    QPushButton *RenameButton;
    QPushButton *CancelButton;

private:
    void PreviewButtonClick();
    void RenameButtonClick();
    void EnableControls(bool enable);
    // Fills a list with titles, each shown by its name (files) or whole (container items).
    void FillList(QListWidget *list, const std::vector<std::string> &titles, const char *hintHead);
    std::vector<std::string> ListTitles(const QListWidget *list) const;
};

extern TMultiRenameItemForm *MultiRenameItemForm;
