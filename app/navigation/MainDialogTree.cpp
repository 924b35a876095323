// The main window's directory tree navigator, its commands, the partitions menus of the File
// menu and the "Drop to directory" items.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyRandom.h"
#include "Libraries/ShiftStateUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/operations/FileDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/menus/PartitionsMenu.h"
#include "app/appearance/SkinDialog.h"
#include "app/menus/SystemMenu.h"
#include "app/navigation/TreeNavigator.h"
#include "app/navigation/TreeNavigatorDialog.h"

#include <QAction>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Names failures raised in this file's TFunScopes.
constexpr const char *ThisUnit = "MainDialog";

// Appended after the hovered node's path in the hint that OnMouseMove passes to MyTPanel::OnHint.
const char *const TreeNavigatorHint =
    "Drag a directory name and drop it into a column to display the content of the directory in "
    "that column. Drop a column here to expand the tree to view the directory displayed in the "
    "source column. The tree is not updated automatically when directories are created or "
    "deleted; you have to update it manually by closing and opening again the branch which you "
    "want to update. Click [Double LMB] on a directory name, which has a small rectangle at its "
    "left with a \"+\" inside (or [LMB] on the \"+\"), in order to expand the tree with a branch "
    "which shows the content of that directory; if the small rectangle has a \"-\" inside, the "
    "branch of the directory is closed.";

// The MIME type of a directory dragged from the tree.
const QString TreeDragType = QStringLiteral("application/x-velmordian-tree-directory");

} // namespace

void TMainForm::CreateTreeNavigator()
{
    TreeNavigator = new TTreeNavigatorView(TreeNavigatorPanel);
    TreeNavigator->setObjectName(QStringLiteral("TreeNavigator"));
    TreeNavigator->setFrameShape(QFrame::NoFrame);
    TreeNavigator->setFocusPolicy(Qt::ClickFocus);
    connect(
        TreeNavigator, &QTreeWidget::itemSelectionChanged, this, [this] { TreeNavigatorChange(); });
    // Once set, this callback replaces the view's own TreeMouseDown call, so it calls
    // TreeMouseDown first to keep selecting and box toggling working. Only a single right click on
    // a node goes on to the "System" context menu.
    TreeNavigator->OnMouseDown = [this](QMouseEvent *event, bool doubleClick) {
        const QPoint at = event->position().toPoint();
        QTreeWidgetItem *node =
            TreeMouseDown(TreeNavigator,
                          event->button(),
                          ShiftStateOf(event->modifiers(), event->buttons(), doubleClick),
                          at.x(),
                          at.y());
        if (!node || event->button() != Qt::RightButton || doubleClick) return;
        // The path comes from the selected node, which TreeMouseDown has just made current for a
        // right click.
        const std::string path = TreeNodePath(TreeNavigator->SelectedNode());
        const QRect row = TreeNavigator->RowRect(node);
        // The menu opens at the click's x, just below the clicked row, in screen coordinates.
        const QPoint screen =
            TreeNavigator->viewport()->mapToGlobal(QPoint(at.x(), row.bottom() + 1));
        TFunScope Fun(ThisUnit, "TMainForm::TreeNavigatorMouseDown");
        Fun.Run([&] {
            bool renameChosen = false;
            DisplayContextMenu(
                path, this, screen, QRect(), ExtractDirectory(path), "System", renameChosen);
            Fun.CalleeFailed();
        });
        Fun.ShowIfFailed("Failed to show \"System\" menu.");
    };
    // With no node under the cursor the path part of the hint is empty. Every move also feeds the
    // screen position to Random as entropy.
    TreeNavigator->OnMouseMove = [this](QMouseEvent *event) {
        const QPoint at = event->position().toPoint();
        const std::string path = TreeNodePath(TreeNavigator->itemAt(at));
        const std::string hint = "Current file \"" + path + "\". " + TreeNavigatorHint;
        const QPoint screen = TreeNavigator->viewport()->mapToGlobal(at);
        Random.AddMouseEntropy(screen.x(), screen.y());
        if (MyTPanel::OnHint) MyTPanel::OnHint(hint);
    };
    TreeNavigator->OnStartDrag = [this](QTreeWidgetItem *node) {
        auto *drag = new QDrag(TreeNavigator);
        auto *mime = new QMimeData;
        const std::string path = TreeNodePath(node);
        // The path goes into the mime data as raw bytes, so names that are not valid UTF-8 survive
        // the drag.
        mime->setData(TreeDragType, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::LinkAction);
    };
    // A drag is accepted only when ColumnOfList finds a column for the source widget. Drags from
    // other applications have no source and are refused.
    TreeNavigator->OnDragOver = [this](QDragMoveEvent *event) {
        return event->source() && ColumnOfList(qobject_cast<QWidget *>(event->source()));
    };
    TreeNavigator->OnDragDrop = [this](QDropEvent *event) {
        const TColumn *source = ColumnOfList(qobject_cast<QWidget *>(event->source()));
        if (source)
            DropColumnOnTree(*source,
                             TreeNavigator->viewport()->mapToGlobal(event->position().toPoint()));
    };
}

// Takes screen coordinates so callers outside the tree can pass a drop point. Returns false when
// the tree is hidden or the point lies outside it. Returns true once the tree has been expanded to
// the directory of the column's active title and focused.
bool TMainForm::DropColumnOnTree(const TColumn &column, QPoint global)
{
    if (!TreeNavigator || !TreeNavigator->isVisible()) return false;
    if (!TreeNavigator->rect().contains(TreeNavigator->mapFromGlobal(global))) return false;
    NavigateToTreeDirectory(TreeNavigator, ExtractDirectory(column.ActiveTitle));
    FunStatContext.Reset(fsPerfect);
    TreeNavigator->setFocus();
    return true;
}

// The font size is clamped to at least 1 point, and the indentation is one and a half font heights
// (a 16 px font height gives 24 px). RestoreTreeNodeChildren then puts back the expand boxes from
// their stored marks. The view is placed below the title, 14 px narrower than the panel width,
// never below 0.
void TMainForm::ResetTreeNavigator(int width, int titleHeight)
{
    const TSkinOptions &s = SkinOptions;
    QFont font(QString::fromStdString(ProgramOptions.ItemsFontName));
    font.setPointSize(std::max(1, ProgramOptions.ItemsFontSize));
    TreeNavigator->setFont(font);
    QPalette palette = TreeNavigator->palette();
    palette.setColor(QPalette::Base, ColorOf(s.WindowBackColor));
    palette.setColor(QPalette::Text, ColorOf(s.ButtonTextColor));
    TreeNavigator->setPalette(palette);
    TreeNavigator->setIndentation(QFontMetrics(font).height() * 3 / 2);
    RestoreTreeNodeChildren(TreeNavigator);
    TreeNavigator->setGeometry(0,
                               titleHeight,
                               std::max(0, width - 14),
                               std::max(0, TreeNavigatorPanel->height() - titleHeight));
}

void TMainForm::ExpandTreeToBoardPath()
{
    // Does nothing while the tree is hidden for the active board, so the stored TreePath waits for
    // the next showing.
    if (!TreeNavigator || !Boards.Active().ShowTreeNavigator) return;
    NavigateToTreeDirectory(TreeNavigator, Boards.Active().TreePath);
    FunStatContext.Reset(fsPerfect);
}

// The board's TreePath and the title follow every selection. The active column follows only after
// initialisation, and only when the synchronize option is set or a single column is visible. It is
// not reloaded when it already shows that directory with a trailing delimiter.
void TMainForm::TreeNavigatorChange()
{
    TBoardData &board = Boards.Active();
    if (!board.ShowTreeNavigator) return;
    const QTreeWidgetItem *node = TreeNavigator->SelectedNode();
    if (!node) return;
    board.TreePath = TreeNodePath(node);
    TreeNavigatorTitle->SetCaptions(board.TreePath, board.TreePath);
    if (!Initialised || !board.ShowTreeNavigator) return;
    if (!ProgramOptions.SynchronizeColumn && VisibleColumnCount != 1) return;
    const std::string directory = IncludeTrailingBackslash(board.TreePath);
    TColumn &a = ActiveColumn();
    if (directory == a.ActiveTitle) return;
    a.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, directory);
}

bool TMainForm::IsTreeNavigatorDrag(const QObject *source) const
{
    // Testing TreeNavigator first keeps a null source from counting as the tree before the tree
    // exists.
    return TreeNavigator && source == TreeNavigator;
}

// The directory comes from the tree's selected node, not from the drag data; with nothing selected
// nothing happens. The target becomes the active column before EnterDirectory runs, and then gets
// focus.
void TMainForm::DropTreeOnColumn(TColumn &column)
{
    const std::string path = TreeNodePath(TreeNavigator->SelectedNode());
    if (path.empty()) return;
    ActiveColumnIndex = column.Index;
    EnterDirectory(column, Qt::AltModifier, path);
    FocusColumn(column.Index, false);
}

// An empty result means no directory: either there is no form, or form.Dialog returned empty. Both
// trees get the skin colours and item font before opening. The locations tree is cleared and
// refilled from Boards each time, and the dialog starts at the directory of title.
std::string TMainForm::ShowTreeNavigatorDialog(const std::string &title)
{
    if (!TreeNavigatorForm) return {};
    TTreeNavigatorForm &form = *TreeNavigatorForm;
    const TSkinOptions &s = SkinOptions;
    form.LocationsTreeView->clear();
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, ColorOf(s.FillingColor));
    palette.setColor(QPalette::WindowText, ColorOf(s.WindowTextColor));
    form.setPalette(palette);
    QFont font(QString::fromStdString(ProgramOptions.ItemsFontName));
    font.setPointSize(std::max(1, ProgramOptions.ItemsFontSize));
    for (QTreeWidget *tree :
         {static_cast<QTreeWidget *>(form.FileSystemTreeView), form.LocationsTreeView}) {
        QPalette treePalette = tree->palette();
        treePalette.setColor(QPalette::Base, ColorOf(s.WindowBackColor));
        treePalette.setColor(QPalette::Text, ColorOf(s.WindowTextColor));
        tree->setPalette(treePalette);
        tree->setFont(font);
    }
    SetupBoardsTreeView(Boards, form.LocationsTreeView);
    FunStatContext.Reset(fsPerfect);
    return form.Dialog(ExtractDirectory(title));
}

void TMainForm::Com_TreeNavigatorDialog()
{
    const std::string path = ShowTreeNavigatorDialog(ActiveColumn().ActiveTitle);
    if (path.empty()) return;
    EnterDirectory(ActiveColumn(), Qt::AltModifier, path);
    FocusColumn(-1, false);
}

// Turning the tree on also runs ExpandTreeToBoardPath; after that the tree is expanded to the
// active column's directory and focused.
void TMainForm::Com_NavigateToDirectory()
{
    if (!Boards.Active().ShowTreeNavigator) Com_ToggleTreeNavigator();
    NavigateToTreeDirectory(TreeNavigator, ExtractDirectory(ActiveColumn().ActiveTitle));
    FunStatContext.Reset(fsPerfect);
    TreeNavigator->setFocus();
}

// Reset rebuilds the layout for the new state before the viewer height is set again and the tree
// is expanded to the board's path. When the tree has just been turned off, that expansion returns
// at once.
void TMainForm::Com_ToggleTreeNavigator()
{
    TBoardData &board = Boards.Active();
    board.ShowTreeNavigator = !board.ShowTreeNavigator;
    Reset(false);
    SetViewerHeight(true, ViewerHeight);
    ExpandTreeToBoardPath();
    FocusColumn(-1, false);
}

// The menu helper is made once and reused. Its callbacks send a chosen directory to GoToDirectory
// for "Show", and to CopyMoveToDir with the mode's name otherwise. Each call sets the four menus
// up again.
void TMainForm::SetupPartitionsMenus()
{
    if (!PartitionsDialog) {
        PartitionsDialog = std::make_unique<TPartitionsMenu>();
        PartitionsDialog->OnShow = [this](const std::string &path) { GoToDirectory(path); };
        PartitionsDialog->OnOperation = [this](const std::string &path,
                                               const std::string &operation) {
            CopyMoveToDir(path, operation);
        };
    }
    const struct
    {
        const char *Menu;
        const char *Mode;
    } menus[] = {{"PartitionsMenu", "Show"},
                 {"FileMenu_CopyToDir", "Copy"},
                 {"FileMenu_ConvertPictureToDir", "Convert picture"},
                 {"FileMenu_MoveToDir", "Move"}};
    for (const auto &row : menus) {
        const QAction *item = MenuItem(row.Menu);
        // Menu items that are absent or have no submenu are skipped; only the "Show" menu also
        // gets the places entries.
        if (item && item->menu()) PartitionsDialog->SetupMenu(item->menu(), row.Mode);
        if (item && item->menu() && std::string(row.Mode) == "Show")
            SetupPlacesPartitionsMenu(item->menu());
        FunStatContext.Reset(fsPerfect);
    }
}

// An empty path asks for a directory through the tree dialog; an empty answer there ends the call.
void TMainForm::GoToDirectory(const std::string &path)
{
    std::string directory = path;
    if (directory.empty()) directory = ShowTreeNavigatorDialog(ActiveColumn().ActiveTitle);
    if (directory.empty()) return;
    EnterDirectory(ActiveColumn(), Qt::AltModifier, IncludeTrailingBackslash(directory));
    FocusColumn(-1, false);
}

// A busy state or a null FileForm ends the call before any dialog. BeginBusy and EndBusy bracket
// the work; a return inside the lambda leaves only the lambda, so EndBusy still runs.
void TMainForm::CopyMoveToDir(const std::string &directory, const std::string &operation)
{
    TFunScope Fun(ThisUnit, "TMainForm::CopyMoveToDir");
    if (IsBusy() || !FileForm) return;
    std::string destination = directory;
    if (destination.empty()) destination = ShowTreeNavigatorDialog(ActiveColumn().ActiveTitle);
    if (destination.empty()) return;
    destination = IncludeTrailingBackslash(destination);
    BeginBusy();
    Fun.Run([&] {
        TColumn &s = DragSourceColumn();
        const int sourceIndex = DragSourceIndex();
        const TFileListData *item = s.Item(sourceIndex);
        if (s.FileList->Empty || !item) return;
        // With nothing selected, the item at the drag source index is the one copied, so it must
        // answer and exist. With a selection these checks are skipped.
        if (s.SelectedCount == 0 && !FileSystemAnswers(Fun, item->Title)) return;
        if (s.SelectedCount == 0 && !PathExists(item->Title)) {
            Fun.Raise("Can not find file.", item->Title, {}, 2);
            return;
        }
        const std::string sourceDirectory = ExtractDirectory(s.ActiveTitle);
        const bool ran = FileForm->Dialog(
            true, operation, false, false, "", destination, sourceDirectory, sourceIndex, &s);
        if (Fun.CalleeFailed() || !ran) return;
        // Moving out of a container changes it, so the container is reloaded before
        // ReloadAfterOperation gets the source and destination directories.
        if (operation == "Move" && s.ContainerIndex >= 0) s.ReloadContainer(-1);
        ReloadAfterOperation(s, sourceDirectory, FileForm->destinationPath, std::string());
    });
    EndBusy();
    FocusColumn(-1, false);
    Fun.ShowIfFailed("Failed to " + operation + ".");
}
