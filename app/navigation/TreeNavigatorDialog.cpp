// The directory tree navigator dialog.
#include "app/navigation/TreeNavigatorDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/ShiftStateUi.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/boards/Boards.h"
#include "app/navigation/TreeNavigator.h"

#include <QBoxLayout>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>

// Starts null; nothing in this file assigns it.
TTreeNavigatorForm *TreeNavigatorForm = nullptr;

namespace {

constexpr const char *ThisUnit = "TreeNavigatorDialog";
// Fixed width of the panel that holds Okay and Cancel; resizeEvent gives the left filler half of
// the remaining width so the pair sits centred.
constexpr int CentrePanelWidth = 180;

const char *const FileSystemTreeHint =
    "File system tree-view. Click [Double LMB] on a directory name, which has a small rectangle at "
    "its left with a \"+\" inside (or [LMB] on the \"+\"), in order to expand the tree with a "
    "branch "
    "which shows the content of that directory; if the small rectangle has a \"-\" inside, the "
    "branch of the directory is closed. Click [RMB] or [Enter] on the directory name (or click "
    "[Okay]) to display its content in the current column. [F2] = clip current directory name "
    "([Ctrl] = clip current directory path; [Shift] = clip current directory title).";
const char *const LocationsTreeHint =
    "List of boards (only those which have names) with the directories which are displayed in the "
    "visible columns. Drag and drop a directory from a board to the file system tree-view (on the "
    "left) in order to expand the tree with a branch which shows that directory. Click [RMB] on "
    "the "
    "directory name to display its content in the current column.";

// A column title's directory as the boards tree shows it.
std::string ColumnDirectoryOf(const std::string &title)
{
    return ExtractDirectory(title);
}

} // namespace

// Rebuilds the boards tree with one top-level row per named board and one child row per column
// directory. Rows for unnamed boards, empty directories and drive paths are left out. The child
// rows' texts are what drag-and-drop and a right click later use as paths.
void SetupBoardsTreeView(TBoards &boards, QTreeWidget *tree)
{
    TFunScope Fun(ThisUnit, "TBoards::SetupTreeView");
    Fun.Run([&] {
        if (!tree) return;
        tree->clear();
        boards.StoreColumns();
        for (const TBoardData &board : boards.Items) {
            if (board.Name.empty()) continue;
            auto *root = new QTreeWidgetItem(tree, {QString::fromStdString(board.DisplayName())});
            // The column count is clamped, so a negative count gives no rows and at most 10 titles
            // are read.
            for (int c = 0; c < std::clamp(board.ColumnCount, 0, 10); ++c) {
                const std::string directory = ColumnDirectoryOf(board.ActiveTitle[c]);
                if (directory.empty() || IsDrivePath(directory)) continue;
                new QTreeWidgetItem(root, {QString::fromStdString(directory)});
            }
        }
    });
    // A failure part-way would leave a half-built list, so the tree is emptied instead.
    if (Fun.Failed() && tree) tree->clear();
}

// Builds the file system tree on the left of the splitter and the boards tree on the right, with
// the focused-path label and the centred buttons below them. It then wires both trees to the
// dialog. The form filters its own key presses and the mouse presses on the boards tree's
// viewport.
TTreeNavigatorForm::TTreeNavigatorForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Directory tree navigator"));
    setObjectName(QStringLiteral("TreeNavigatorForm"));
    setMinimumSize(450, 300);
    resize(708, 534);
    move(10, 10);

    auto *layout = new QVBoxLayout(this);
    LocationsSplitter = new QSplitter(Qt::Horizontal, this);
    LocationsSplitter->setHandleWidth(10);
    LocationsSplitter->setToolTip(QStringLiteral(
        "Drag the splitter left or right to change the width of the two tree-view controls"));
    FileSystemTreeView = new TTreeNavigatorView(LocationsSplitter);
    FileSystemTreeView->setObjectName(QStringLiteral("FileSystemTreeView"));
    FileSystemTreeView->setToolTip(QString::fromUtf8(FileSystemTreeHint));
    FileSystemTreeView->setMinimumWidth(200);
    LocationTreePanel = new QWidget(LocationsSplitter);
    LocationTreePanel->setMinimumWidth(200);
    auto *locationLayout = new QVBoxLayout(LocationTreePanel);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    LocationsTreeView = new QTreeWidget(LocationTreePanel);
    LocationsTreeView->setObjectName(QStringLiteral("LocationsTreeView"));
    LocationsTreeView->setHeaderHidden(true);
    LocationsTreeView->setToolTip(QString::fromUtf8(LocationsTreeHint));
    LocationsTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Presses on the boards tree are seen here before the tree handles them, so eventFilter can
    // start drags and accept right clicks.
    LocationsTreeView->viewport()->installEventFilter(this);
    locationLayout->addWidget(LocationsTreeView);
    LocationsSplitter->addWidget(FileSystemTreeView);
    LocationsSplitter->addWidget(LocationTreePanel);
    // Only the file system tree grows when the dialog widens; the sizes set here are replaced in
    // showEvent.
    LocationsSplitter->setStretchFactor(0, 1);
    LocationsSplitter->setSizes({458, 250});
    layout->addWidget(LocationsSplitter, 1);

    CurrentFileTitleLabel = new QLabel(this);
    CurrentFileTitleLabel->setToolTip(QStringLiteral("Focused directory"));
    layout->addWidget(CurrentFileTitleLabel);

    auto *buttons = new QHBoxLayout;
    ButtonsLeftFillPanel = new QWidget(this);
    ButtonsCenterFillPanel = new QWidget(this);
    ButtonsCenterFillPanel->setFixedWidth(CentrePanelWidth);
    auto *centre = new QHBoxLayout(ButtonsCenterFillPanel);
    centre->setContentsMargins(0, 0, 0, 0);
    OkayButton = new QPushButton(QStringLiteral("&Okay"), ButtonsCenterFillPanel);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), ButtonsCenterFillPanel);
    OkayButton->setDefault(true);
    centre->addWidget(OkayButton);
    centre->addWidget(CancelButton);
    buttons->addWidget(ButtonsLeftFillPanel);
    buttons->addWidget(ButtonsCenterFillPanel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(OkayButton, &QPushButton::clicked, this, &TTreeNavigatorForm::OkayButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FileSystemTreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
        FileSystemTreeViewChange();
    });
    connect(LocationsTreeView, &QTreeWidget::currentItemChanged, this, [this] {
        LocationsTreeViewChange();
    });

    // TreeMouseDown selects and toggles as usual. A right press that lands on a node also takes
    // that node's path as the result and closes the dialog.
    FileSystemTreeView->OnMouseDown = [this](QMouseEvent *event, bool doubleClick) {
        const QPoint at = event->position().toPoint();
        QTreeWidgetItem *node =
            TreeMouseDown(FileSystemTreeView,
                          event->button(),
                          ShiftStateOf(event->modifiers(), event->buttons(), doubleClick),
                          at.x(),
                          at.y());
        if (node && event->button() == Qt::RightButton) {
            ResultPath = TreeNodePath(FileSystemTreeView->SelectedNode());
            accept();
        }
    };
    // Only drags that come from the boards tree are accepted, which are the ones eventFilter
    // starts.
    FileSystemTreeView->OnDragOver = [this](QDragMoveEvent *event) {
        return event->source() == LocationsTreeView;
    };
    // The drop goes by the boards tree's current item rather than the dragged text. eventFilter
    // makes that item current before it starts the drag.
    FileSystemTreeView->OnDragDrop = [this](QDropEvent *) {
        const QTreeWidgetItem *selected = LocationsTreeView->currentItem();
        if (!selected) return;
        NavigateToTreeDirectory(FileSystemTreeView, selected->text(0).toStdString());
        FunStatContext.Reset(fsPerfect);
        FileSystemTreeView->setFocus();
    };
    // Key presses are also filtered on the form itself, so that FormKeyDown sees them.
    installEventFilter(this);
}

void TTreeNavigatorForm::OkayButtonClick()
{
    // With no selected node the result is an empty path.
    ResultPath = TreeNodePath(FileSystemTreeView->SelectedNode());
    accept();
}

void TTreeNavigatorForm::FileSystemTreeViewChange()
{
    // The label follows the selection and is emptied when nothing is selected.
    CurrentFileTitleLabel->setText(
        QString::fromStdString(TreeNodePath(FileSystemTreeView->SelectedNode())));
}

void TTreeNavigatorForm::LocationsTreeViewChange()
{
    const QTreeWidgetItem *node = LocationsTreeView->currentItem();
    CurrentFileTitleLabel->setText(node ? node->text(0) : QString());
}

// Return and Enter act as Okay. F2 copies the text TreeClipText derives from the selected path and
// the held modifiers. With no selection, F2 is still consumed but nothing is copied.
void TTreeNavigatorForm::FormKeyDown(QKeyEvent *event, bool &handled)
{
    handled = false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        handled = true;
        OkayButton->click();
        return;
    }
    if (event->key() != Qt::Key_F2) return;
    handled = true;
    const std::string path = TreeNodePath(FileSystemTreeView->SelectedNode());
    if (path.empty()) return;
    CopyTextToClipboard(TreeClipText(path, ShiftStateOf(event->modifiers())),
                        "Failed to copy file title to clipboard.");
}

// Key presses reach FormKeyDown while the form is visible and come from the form or one of its
// widgets. A handled key is consumed, so the widget never acts on it as well.
bool TTreeNavigatorForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible() &&
        (watched == this ||
         (watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched))))) {
        bool handled = false;
        FormKeyDown(static_cast<QKeyEvent *>(event), handled);
        if (handled) return true;
    }
    if (watched == LocationsTreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *node = LocationsTreeView->itemAt(mouse->position().toPoint());
        if (!node) return false;
        // The item is made current before the checks below, so a drop can read it from
        // currentItem.
        LocationsTreeView->setCurrentItem(node);
        // A board row has no parent; its presses keep the tree's own handling, such as expanding.
        if (!node->parent()) return false;
        if (mouse->button() == Qt::LeftButton) {
            auto *drag = new QDrag(LocationsTreeView);
            auto *mime = new QMimeData;
            mime->setText(node->text(0));
            drag->setMimeData(mime);
            // exec blocks until the drag ends. Returning true keeps the tree from also treating
            // the press as a selection drag.
            drag->exec(Qt::CopyAction);
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            // The row's text is already a directory path, so it becomes the result unchanged.
            ResultPath = node->text(0).toStdString();
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTreeNavigatorForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Example: a width of 708 leaves 528, so the left filler is 264 pixels wide.
    const int rest = std::max(0, width() - CentrePanelWidth);
    ButtonsLeftFillPanel->setFixedWidth(rest / 2);
}

void TTreeNavigatorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Either tree keeps the splitter's minimum of 200 pixels.
    const int total = LocationsSplitter->width() - LocationsSplitter->handleWidth();
    // The upper bound is at least 200, so the clamp stays valid on a narrow splitter. Example: a
    // total of 688 with a saved width of 600 gives 488 for the boards tree and 200 for the file
    // tree.
    const int locations = std::clamp(LocationsWidth, 200, std::max(200, total - 200));
    LocationsSplitter->setSizes({std::max(0, total - locations), locations});
    FileSystemTreeView->setFocus();
}

// Returns the chosen path, or an empty string when showing failed or the dialog was cancelled.
// Trailing slashes are trimmed first, except on "/" alone: "/home/ann//" becomes "/home/ann",
// which is then both the marked node and the navigation target.
std::string TTreeNavigatorForm::Dialog(const std::string &path)
{
    bool okay = false;
    TFunScope Fun(ThisUnit, "TTreeNavigatorForm::Dialog");
    Fun.Run([&] {
        ResultPath = path;
        while (ResultPath.size() > 1 && ResultPath.back() == '/')
            ResultPath.pop_back();
        FileSystemTreeView->MarkedPath = ResultPath;
        TextHeight = QFontMetrics(FileSystemTreeView->font()).height();
        // Example: a font 16 pixels high gives an indentation of 24 in both trees.
        const int indentation = TextHeight * 3 / 2;
        FileSystemTreeView->setIndentation(indentation);
        LocationsTreeView->setIndentation(indentation);
        if (LocationsTreeView->topLevelItemCount() > 0)
            LocationsTreeView->setCurrentItem(LocationsTreeView->topLevelItem(0));
        FileSystemTreeView->clear();
        LoadTreeWithPartitions(FileSystemTreeView);
        // If the partitions could not be loaded, the dialog is not shown.
        if (Fun.CalleeFailed()) return;
        NavigateToTreeDirectory(FileSystemTreeView, ResultPath);
        if (Fun.CalleeFailed()) return;
        okay = exec() == QDialog::Accepted;
        // The boards tree's width is kept whether the dialog was accepted or cancelled.
        if (LocationsSplitter->sizes().size() == 2) LocationsWidth = LocationsSplitter->sizes()[1];
    });
    Fun.ShowIfFailed("Failed to show the directory tree navigator.");
    // The tree is emptied after every showing, so no branch stays loaded until the next call
    // rebuilds it.
    FileSystemTreeView->clear();
    FileSystemTreeView->MarkedPath.clear();
    if (Fun.Failed() || !okay) return {};
    return ResultPath;
}

void TTreeNavigatorForm::ReadSettings(const TStoredTextList &list)
{
    ReadFormBounds(list, "DTN", "XPos", this, "YSize", "XSize", "YPos");
    // The saved width is bounded by the form's width as just restored; showEvent clamps it again
    // to the real splitter.
    list.ReadInteger(
        "DTN", "LocationsSplitterWidth", LocationsWidth, 200, std::max(200, this->width()));
}

void TTreeNavigatorForm::WriteSettings(TStoredTextList &list) const
{
    WriteFormBounds(list, "DTN", "XPos", this, "YSize", "XSize", "YPos");
    list.WriteInteger("DTN", "LocationsSplitterWidth", LocationsWidth);
}
