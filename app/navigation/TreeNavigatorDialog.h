// The directory tree navigator dialog: a tree of the partitions and their directories beside a
// tree of the named boards with their column directories; it returns the directory picked.
#pragma once

#include "Libraries/StoredTextList.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QWidget;
class TBoards;
class TTreeNavigatorView;

class TTreeNavigatorForm : public QDialog
{
public:
    explicit TTreeNavigatorForm(QWidget *parent = nullptr);

    // Opens on the path's directory (its node drawn bold italic); returns the directory chosen,
    // or the empty text when the dialog was cancelled or failed.
    // Shown: "Failed to show the directory tree navigator."
    std::string Dialog(const std::string &path);
    // The bounds and the width of the boards tree, section "DTN".
    void ReadSettings(const TStoredTextList &list);
    void WriteSettings(TStoredTextList &list) const;

    std::string ResultPath;
    int TextHeight = 0;
    // The width of the boards tree's panel, kept between openings.
    int LocationsWidth = 250;
    TTreeNavigatorView *FileSystemTreeView;
    QTreeWidget *LocationsTreeView;
    QWidget *LocationTreePanel;
    QSplitter *LocationsSplitter;
    QLabel *CurrentFileTitleLabel;
    QWidget *ButtonsLeftFillPanel;
    QWidget *ButtonsCenterFillPanel;
    QPushButton *OkayButton;
    QPushButton *CancelButton;

    // Handlers.
    void OkayButtonClick();
    void FileSystemTreeViewChange();
    void LocationsTreeViewChange();
    // F2: the selection's name, with Ctrl its directory, otherwise its whole path.
    // Shown: "Failed to copy file title to clipboard."
    void FormKeyDown(QKeyEvent *event, bool &handled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

// The named boards, each a root with the directories of its columns below it.
// Failures reported under "TBoards::SetupTreeView"; a failed fill leaves the tree empty.
void SetupBoardsTreeView(TBoards &boards, QTreeWidget *tree);

extern TTreeNavigatorForm *TreeNavigatorForm;
