// The directory tree: a lazily loaded tree of the partitions and their sub-directories, its
// operations (paths of nodes, expanding, navigating, mouse toggling) and its owner-drawn rows.
#pragma once

#include "Libraries/File.h"
#include "Libraries/Utilities.h"

#include <QTreeWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QTreeWidgetItem;

// Item data roles of a tree node.
enum TTreeNodeRole
{
    // The has-children mark as decided (bool); absent until first needed.
    TreeRoleHasChildren = Qt::UserRole,
    // The node is a symbolic link to a directory.
    TreeRoleLink,
    // A root's partition suffix, read once when the roots are made.
    TreeRoleSuffix,
    // The children were read since the node was last collapsed.
    TreeRoleLoaded,
    // The node has the mark without ever reading its directory (a root or a mount point).
    TreeRoleAlwaysChildren,
    // The branch being read on an I/O worker (a number that changes with every reading).
    TreeRoleReading,
    // The child that stands for a branch still being read: "Waiting for the file system…".
    TreeRolePlaceholder
};

// One sub-directory of a branch as an I/O worker read it.
struct TTreeChild
{
    std::string Name;
    bool Link = false;      // a symbolic link to a directory
    bool MountPoint = false; // never read before it is expanded
    bool HasChildren = false;
};
// A branch as an I/O worker read it: whether its directory exists, whether it could be read
// (else the errno), and its sub-directories in the tree's order.
struct TTreeBranch
{
    bool Exists = false;
    bool Read = false;
    int Error = 0;
    std::vector<TTreeChild> Children;
};
// Reads the branch of the directory and whether each sub-directory has one of its own: any
// thread, nothing of the program is touched.
void ReadTreeBranch(const std::string &path, TTreeBranch &branch);

// Tree view of the directory tree: its rows are drawn by DrawTreeNode, its expand boxes are its
// own, and expanding reads a branch while collapsing discards it. Mouse and drag events go to
// the owner through the callbacks.
class TTreeNavigatorView : public QTreeWidget
{
public:
    explicit TTreeNavigatorView(QWidget *parent = nullptr);

    // The node drawn bold italic is the one whose path equals this text; none when empty.
    std::string MarkedPath;
    // Mouse presses (the second press of a double click with doubleClick), moves, drags over
    // and drops; without OnMouseDown a press is TreeMouseDown's.
    std::function<void(QMouseEvent *, bool doubleClick)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnMouseMove;
    std::function<bool(QDragMoveEvent *)> OnDragOver;
    std::function<void(QDropEvent *)> OnDragDrop;
    // A left press on a node that moved by the drag distance.
    std::function<void(QTreeWidgetItem *)> OnStartDrag;

    // The current node when it is selected (focus alone makes a node current), else null.
    QTreeWidgetItem *SelectedNode() const;
    // The row rectangle of the node in viewport coordinates and its label's left edge.
    QRect RowRect(const QTreeWidgetItem *node) const;
    int LabelLeft(const QTreeWidgetItem *node) const;

protected:
    void drawRow(QPainter *painter,
                 const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPoint PressPoint;
    QTreeWidgetItem *PressNode = nullptr;
};

// The path of the node: the root's mount point, then the names below it joined with "/"
// ("/" and "home" give "/home"); no path but "/" ends with "/". Empty for no node.
std::string TreeNodePath(const QTreeWidgetItem *node);
// Sets the node's has-children mark (always on for a root) and keeps a copy of it.
void SetTreeNodeChildren(QTreeWidgetItem *node, bool flag);
// The node's has-children mark (decided when its branch was read, never while painting); a node
// not decided yet has it.
bool TreeNodeHasChildren(QTreeWidgetItem *node);
// Sets every node's mark from its copy.
void RestoreTreeNodeChildren(QTreeWidget *tree);
// One root per partition, in the partitions' order; a root's directory is not read.
// Failures reported under "LoadTreeWithPartitions".
void LoadTreeWithPartitions(QTreeWidget *tree);
void LoadTreeWithMounts(QTreeWidget *tree, const std::vector<TMountEntry> &partitions);
// Fills the node with the sub-directories of path (symbolic links to directories too, marked
// as links), sorted by name without regard to ASCII case, ties in byte order, each with its
// has-children mark. A branch is either complete or empty. Reads on the calling thread (the
// tree itself reads on the I/O workers). Error: "Failed to load directory." (path, errno)
void LoadTreeWithDirectories(const std::string &path, QTreeWidget *tree, QTreeWidgetItem *node);
// Fills the node with a branch read before. Error: "Failed to load directory." (path, errno)
void FillTreeBranch(const std::string &path, QTreeWidgetItem *node, const TTreeBranch &branch);
// Reads the node's branch when it has none yet, on an I/O worker; false when its path no
// longer exists. A branch that does not come in time shows a child saying
// "Waiting for the file system…" and fills in when it comes.
bool TreeNodeExpanding(QTreeWidget *tree, QTreeWidgetItem *node);
// The node of the path among the nodes the tree holds now; null when there is none.
QTreeWidgetItem *FindTreeNode(QTreeWidget *tree, const std::string &path);
// Discards the node's branch and decides its mark again.
void TreeNodeCollapsed(QTreeWidget *tree, QTreeWidgetItem *node);
// Expands the node (reading its branch) or collapses it.
void ToggleTreeNode(QTreeWidget *tree, QTreeWidgetItem *node);
void ExpandTreeNode(QTreeWidget *tree, QTreeWidgetItem *node);
// Expands the tree along the path (a directory, a title ending with "/" or a partition title)
// and selects the deepest node reached; a name that is not found (names compared exactly)
// leaves the selection as it was. A branch still being read holds the walk, which goes on when
// it comes. Failures reported under "NavigateToTreeDirectory".
void NavigateToTreeDirectory(QTreeWidget *tree, const std::string &path);
// The node under (x, y) of the viewport; the right and middle buttons select it; the left
// button selects it and toggles it when the press is on its expand box, or with a double click
// right of or on the label.
QTreeWidgetItem *
TreeMouseDown(TTreeNavigatorView *tree, Qt::MouseButton button, TShiftState shift, int x, int y);
// Draws one node in the skin's colours over its full row, the marked node bold italic.
// Failures reported under "DrawTreeNode".
void DrawTreeNode(const TTreeNavigatorView *tree,
                  QTreeWidgetItem *node,
                  bool selected,
                  bool focused,
                  const std::string &markedPath,
                  QPainter &canvas,
                  const QRect &row);
// The path's components below its root node: the root's mount point and the names after it
// ("/home/ann/x" with roots "/" and "/home" gives "/home", {"ann", "x"}).
std::vector<std::string> TreePathComponents(const std::string &path,
                                            const std::vector<std::string> &roots,
                                            std::string &root);
// The case-blind order of the tree's names: ASCII letters compared as upper case, ties in
// byte order.
bool TreeNameLess(const std::string &a, const std::string &b);
// The text F2 copies: the name with no modifier, the directory with Ctrl, else the whole path.
std::string TreeClipText(const std::string &path, TShiftState shift);
