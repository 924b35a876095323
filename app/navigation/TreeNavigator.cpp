// The directory tree's operations and its owner-drawn rows.
#include "app/navigation/TreeNavigator.h"

#include "Libraries/Error.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/ShiftStateUi.h"
#include "app/columns/MyControls.h"
#include "app/appearance/SkinDialog.h"
#include "app/main/IoRequests.h"
#include "platform/IoWorkers.h"
#include "platform/FileSystem.h"
#include "platform/Mounts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

#include <algorithm>
#include <cerrno>

namespace {

// Names failures raised in this file's TFunScopes.
constexpr const char *ThisUnit = "TreeNavigator";
// The raw bytes of a node's name (or a root's mount point): names need not be valid UTF-8.
constexpr int TreeRoleName = TreeRolePlaceholder + 1;

// NewNode stores raw bytes only when a name does not survive a UTF-8 round trip, so a node without
// them is read back from its text. Nodes made elsewhere, like the waiting placeholder, fall back
// the same way.
std::string RawName(const QTreeWidgetItem *node)
{
    const QVariant raw = node->data(0, TreeRoleName);
    if (!raw.isValid()) return node->text(0).toStdString();
    const QByteArray bytes = raw.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A node whose text is the name; a name that is not valid UTF-8 keeps its bytes beside it.
QTreeWidgetItem *NewNode(const std::string &name)
{
    auto *node = new QTreeWidgetItem;
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    node->setText(0, text);
    // The round trip differs only for bytes that are not valid UTF-8, since those become
    // replacement characters. Only then are the bytes stored, which keeps paths built from RawName
    // exact.
    if (text.toStdString() != name)
        node->setData(
            0, TreeRoleName, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    return node;
}

// The names of the directory's entries that are mount points of the mount table, pseudo file
// systems and network mounts included: the tree never reads one of them before the person
// expands it.
std::set<std::string> MountPointsIn(const std::string &directory)
{
    // Expects directory with a trailing delimiter. For "/mnt/", a mount point "/mnt/share" yields
    // "share", "/mnt/share/inner" is skipped because a "/" follows the prefix, and "/mnt/" itself
    // fails the length test. An unreadable mount table gives an empty set.
    std::string text;
    std::set<std::string> names;
    if (!Platform::ReadMountInfo(text)) return names;
    for (const TMountEntry &mount : ParseMountInfo(text)) {
        const std::string &point = mount.MountPoint;
        if (point.size() <= directory.size() || point.compare(0, directory.size(), directory) != 0)
            continue;
        if (point.find('/', directory.size()) == std::string::npos)
            names.insert(point.substr(directory.size()));
    }
    return names;
}

// The directory holds a sub-directory or a symbolic link to one; false with errno set when it
// cannot be read.
bool ProbeSubdirectories(const std::string &path, bool &found)
{
    // found starts false, so an empty directory reports none. The callback returns false once a
    // match is found, so the listing can stop at the first one. A symbolic link counts when its
    // followed target is a directory.
    found = false;
    const std::string directory = IncludeTrailingBackslash(path);
    return Platform::ReadDirectory(directory, [&](const Platform::TDirectoryEntry &entry) {
        if (entry.IsDirectory) {
            found = true;
        } else if (entry.IsSymbolicLink) {
            Platform::TEntryStatus status;
            found =
                Platform::EntryStatus(directory + entry.Name, status, true) && status.IsDirectory;
        }
        return !found;
    });
}

// A top-level node is level 0 and its children are level 1.
int NodeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++level;
    return level;
}

// True unless the node is the last child of its parent, or the last top-level item for a root.
// DrawTreeNode uses it to decide where vertical lines continue.
bool HasNextSibling(const QTreeWidget *tree, const QTreeWidgetItem *node)
{
    if (const QTreeWidgetItem *parent = node->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem *>(node)) < parent->childCount() - 1;
    return tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(node)) <
           tree->topLevelItemCount() - 1;
}

// A lone "/" is kept, so "/" stays "/" while "/home//" becomes "/home".
std::string WithoutTrailingDelimiter(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// ---- The view ---------------------------------------------------------------------------------

TTreeNavigatorView::TTreeNavigatorView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    // Double clicks toggle through TreeMouseDown instead, so Qt's own toggle is switched off.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setIndentation(20);
    // Mouse tracking delivers moves without a pressed button, which OnMouseMove needs for its
    // hints.
    setMouseTracking(true);
    // Expansion by any route lands here. A node already loaded, including one waiting on a worker,
    // is left alone. Otherwise TreeNodeExpanding reads it, and a refusal closes it again.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        if (node->data(0, TreeRoleLoaded).toBool()) return;
        TFunScope Fun(ThisUnit, "TTreeNavigatorView::Expand");
        Fun.Run([&] {
            const bool allowed = TreeNodeExpanding(this, node);
            Fun.CalleeFailed();
            if (!allowed) node->setExpanded(false);
        });
        Fun.ShowIfFailed("Failed to load directory.");
    });
    // Collapsing drops the branch's nodes, so every later expansion reads the directory anew.
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) {
        TreeNodeCollapsed(this, node);
        FunStatContext.Reset(fsPerfect);
    });
}

QTreeWidgetItem *TTreeNavigatorView::SelectedNode() const
{
    // Qt keeps a current item that may be unselected; only a selected one is returned.
    QTreeWidgetItem *node = currentItem();
    return node && node->isSelected() ? node : nullptr;
}

// Spans the whole viewport width, like the painted row; empty when the node has no visible
// rectangle.
QRect TTreeNavigatorView::RowRect(const QTreeWidgetItem *node) const
{
    const QRect label = visualItemRect(node);
    if (label.isEmpty()) return {};
    return QRect(0, label.top(), viewport()->width(), label.height());
}

int TTreeNavigatorView::LabelLeft(const QTreeWidgetItem *node) const
{
    // From the node's depth rather than its visual rectangle: asking for that one runs any
    // pending layout of the whole tree, which a row being painted must not do.
    const int steps = NodeLevel(node) + (rootIsDecorated() ? 1 : 0);
    // For a node two levels deep, with a decorated root and indentation 20, steps is 3 and the
    // label starts 60 px right of the column.
    return columnViewportPosition(0) + steps * indentation();
}

void TTreeNavigatorView::drawRow(QPainter *painter,
                                 const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The whole row, branch lines and box included, is painted by DrawTreeNode. The label looks
    // focused only when it is selected and the view has focus, and MarkedPath picks the node drawn
    // in bold italic.
    QTreeWidgetItem *node = itemFromIndex(index);
    if (!node) return;
    // The row's own option carries no selection state: the view adds it per cell.
    (void)option;
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const bool focused = selected && hasFocus();
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    DrawTreeNode(this, node, selected, focused, MarkedPath, *painter, row);
    FunStatContext.Reset(fsPerfect);
}

void TTreeNavigatorView::mousePressEvent(QMouseEvent *event)
{
    // The press point and node are kept for a drag start in mouseMoveEvent. The base handler is
    // not called, so selecting and toggling are left to TreeMouseDown or the OnMouseDown callback.
    PressPoint = event->position().toPoint();
    PressNode = itemAt(PressPoint);
    setFocus(Qt::MouseFocusReason);
    if (OnMouseDown)
        OnMouseDown(event, false);
    else
        TreeMouseDown(this,
                      event->button(),
                      ShiftStateOf(event->modifiers(), event->buttons()),
                      PressPoint.x(),
                      PressPoint.y());
    event->accept();
}

void TTreeNavigatorView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(event, true);
    else
        TreeMouseDown(this,
                      event->button(),
                      ShiftStateOf(event->modifiers(), event->buttons(), true),
                      at.x(),
                      at.y());
    event->accept();
}

void TTreeNavigatorView::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove) OnMouseMove(event);
    // A drag needs a left press on a node, a drag handler, and a move of at least the platform's
    // drag distance. PressNode is cleared first so the same press cannot start a second drag.
    if (!(event->buttons() & Qt::LeftButton) || !PressNode || !OnStartDrag) return;
    const QPoint moved = event->position().toPoint() - PressPoint;
    if (moved.manhattanLength() < QApplication::startDragDistance()) return;
    QTreeWidgetItem *node = PressNode;
    PressNode = nullptr;
    OnStartDrag(node);
}

void TTreeNavigatorView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release ends any pending drag start.
    PressNode = nullptr;
    event->accept();
}

void TTreeNavigatorView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering and moving use the same test, so a drag refused on entry stays refused while it
    // moves.
    if (OnDragOver && OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTreeNavigatorView::dragMoveEvent(QDragMoveEvent *event)
{
    if (OnDragOver && OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTreeNavigatorView::dropEvent(QDropEvent *event)
{
    // Without a drop handler every drop is refused; otherwise the action is accepted before the
    // handler runs.
    if (!OnDragDrop) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    OnDragDrop(event);
}

// ---- Nodes -----------------------------------------------------------------------------------

std::string TreeNodePath(const QTreeWidgetItem *node)
{
    // The parent chain is walked from the root down. The root's raw name starts the path, and each
    // child's raw name is joined after IncludeTrailingBackslash, so names that are not UTF-8 keep
    // their bytes. A null node gives an empty path.
    if (!node) return {};
    std::vector<const QTreeWidgetItem *> chain;
    for (const QTreeWidgetItem *item = node; item; item = item->parent())
        chain.push_back(item);
    std::string path = RawName(chain.back());
    for (auto item = chain.rbegin() + 1; item != chain.rend(); ++item)
        path = IncludeTrailingBackslash(path) + RawName(*item);
    return path;
}

void SetTreeNodeChildren(QTreeWidgetItem *node, bool flag)
{
    if (!node) return;
    // Top-level nodes always keep their box, whatever flag says.
    if (!node->parent()) flag = true;
    // The flag is stored as well as shown, so RestoreTreeNodeChildren and painting can read it
    // later.
    node->setData(0, TreeRoleHasChildren, flag);
    node->setChildIndicatorPolicy(flag ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicator);
}

bool TreeNodeHasChildren(QTreeWidgetItem *node)
{
    if (!node) return false;
    const QVariant mark = node->data(0, TreeRoleHasChildren);
    // A node with no stored mark counts as having children.
    if (mark.isValid()) return mark.toBool();
    // Painting never reads a directory: a node whose branch was not read keeps its box.
    return true;
}

// Visits every node with an explicit stack. Only nodes with a stored mark get their indicator set
// again; the others keep what they have.
void RestoreTreeNodeChildren(QTreeWidget *tree)
{
    std::vector<QTreeWidgetItem *> pending;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pending.push_back(tree->topLevelItem(i));
    while (!pending.empty()) {
        QTreeWidgetItem *node = pending.back();
        pending.pop_back();
        const QVariant mark = node->data(0, TreeRoleHasChildren);
        if (mark.isValid())
            node->setChildIndicatorPolicy(mark.toBool() ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
}

// Each mount point becomes a top-level node. Its partition suffix is stored for DrawTreeNode to
// add to the label, and it is marked as having children without being read.
void LoadTreeWithMounts(QTreeWidget *tree, const std::vector<TMountEntry> &partitions)
{
    TFunScope Fun(ThisUnit, "LoadTreeWithPartitions");
    Fun.Run([&] {
        for (const TMountEntry &mount : partitions) {
            QTreeWidgetItem *root = NewNode(mount.MountPoint);
            const std::string suffix = GetPartitionSuffix(":" + mount.MountPoint);
            FunStatContext.Reset(fsPerfect);
            root->setData(0, TreeRoleSuffix, QString::fromStdString(suffix));
            tree->addTopLevelItem(root);
            SetTreeNodeChildren(root, true);
        }
    });
}

void LoadTreeWithPartitions(QTreeWidget *tree)
{
    const std::vector<TMountEntry> partitions = CurrentPartitions();
    LoadTreeWithMounts(tree, partitions);
}

// Case-folds ASCII letters only, then breaks ties by length, then by plain bytes. "apple" sorts
// before "Banana". "ABC" and "abc" fold equal with equal length, so the byte comparison puts "ABC"
// first. "ab" comes before "ABC" because it is shorter.
bool TreeNameLess(const std::string &a, const std::string &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Bytes outside a..z, including those of multi-byte UTF-8 sequences, are compared
        // unchanged.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

void ReadTreeBranch(const std::string &path, TTreeBranch &branch)
{
    // The branch is reset first so no field of an earlier reading survives. Plain directories are
    // taken from the listing's kinds; only links and unknown kinds cost a status call.
    branch = TTreeBranch();
    const std::string directory = IncludeTrailingBackslash(path);
    Platform::TEntryStatus own;
    // The status call follows links, so a link to a directory counts as existing.
    branch.Exists = Platform::EntryStatus(path, own, true);
    if (!branch.Exists) return;
    std::vector<TTreeChild> &children = branch.Children;
    branch.Read = Platform::ListDirectoryKinds(
        directory, [&](const char *name, std::size_t length, Platform::TEntryKind kind) {
            if (kind == Platform::TEntryKind::Directory) {
                children.push_back({std::string(name, length)});
                return;
            }
            if (kind != Platform::TEntryKind::SymbolicLink && kind != Platform::TEntryKind::Unknown)
                return;
            // Only links (and entries of file systems that keep no kinds) cost a status call.
            const std::string entry = directory + std::string(name, length);
            Platform::TEntryStatus status, target;
            // An unknown kind whose own status shows it is not a link is decided by that status. A
            // link, or an unknown entry whose status call fails, is followed and kept only when
            // the target is a directory, pushed with its flag set to true.
            if (kind == Platform::TEntryKind::Unknown && Platform::EntryStatus(entry, status, false) &&
                !status.IsSymbolicLink) {
                if (status.IsDirectory) children.push_back({std::string(name, length)});
                return;
            }
            if (Platform::EntryStatus(entry, target, true) && target.IsDirectory)
                children.push_back({std::string(name, length), true});
        });
    if (!branch.Read) {
        // errno is read right after the listing, before any other call can change it. The partial
        // children are dropped so a failed read never shows half a branch.
        branch.Error = errno;
        children.clear();
        return;
    }
    std::sort(children.begin(), children.end(), [](const TTreeChild &a, const TTreeChild &b) {
        return TreeNameLess(a.Name, b.Name);
    });
    const std::set<std::string> mountPoints = MountPointsIn(directory);
    // Mount points get a box without being probed; every other child is probed for
    // sub-directories.
    for (TTreeChild &child : children) {
        // A mount point (a network share, say) is not read before it is expanded.
        child.MountPoint = !mountPoints.empty() && mountPoints.count(child.Name);
        if (child.MountPoint) {
            child.HasChildren = true;
            continue;
        }
        // A directory that cannot be read keeps its box: expanding it then tells why.
        if (!ProbeSubdirectories(directory + child.Name, child.HasChildren)) child.HasChildren = true;
    }
}

// Nodes are built into a list and added in one addChildren call. A read error that IsEndOfSearch
// accepts leaves the node without children and raises nothing. Any failure removes whatever
// children were added.
void FillTreeBranch(const std::string &path, QTreeWidgetItem *node, const TTreeBranch &branch)
{
    TFunScope Fun(ThisUnit, "LoadTreeWithDirectories");
    Fun.Run([&] {
        if (!node) return;
        if (!branch.Read) {
            if (!IsEndOfSearch(branch.Error)) Fun.Raise("Failed to load directory.", path, {}, branch.Error);
            return;
        }
        QList<QTreeWidgetItem *> nodes;
        nodes.reserve(static_cast<qsizetype>(branch.Children.size()));
        for (const TTreeChild &child : branch.Children) {
            QTreeWidgetItem *item = NewNode(child.Name);
            if (child.Link) item->setData(0, TreeRoleLink, true);
            if (child.MountPoint) item->setData(0, TreeRoleAlwaysChildren, true);
            item->setData(0, TreeRoleHasChildren, child.HasChildren);
            item->setChildIndicatorPolicy(child.HasChildren ? QTreeWidgetItem::ShowIndicator
                                                            : QTreeWidgetItem::DontShowIndicator);
            nodes.push_back(item);
        }
        node->addChildren(nodes);
    });
    if (Fun.Failed() && node) qDeleteAll(node->takeChildren());
}

// Reads synchronously on the calling thread; tree is not used. A path that does not exist becomes
// a read failure carrying errno from the status call that found it missing.
void LoadTreeWithDirectories(const std::string &path, QTreeWidget *tree, QTreeWidgetItem *node)
{
    (void)tree;
    TTreeBranch branch;
    ReadTreeBranch(path, branch);
    if (!branch.Exists) {
        branch.Read = false;
        branch.Error = errno;
    }
    FillTreeBranch(path, node, branch);
}

// A root whose raw name equals the path is returned at once. Otherwise the remaining names are
// matched child by child, skipping the waiting placeholder. A component that is not loaded, or not
// present, gives null.
QTreeWidgetItem *FindTreeNode(QTreeWidget *tree, const std::string &path)
{
    if (!tree) return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = tree->topLevelItem(i);
        const std::string rootPath = RawName(root);
        if (rootPath == path) return root;
        if (!IsPathInside(rootPath, path)) continue;
        std::string found;
        const std::vector<std::string> names = TreePathComponents(path, {rootPath}, found);
        // TreePathComponents picks the longest matching candidate; with this root as the only
        // candidate, it comes back only when the root holds the path.
        if (found != rootPath) continue;
        QTreeWidgetItem *current = root;
        for (const std::string &name : names) {
            QTreeWidgetItem *next = nullptr;
            for (int c = 0; c < current->childCount() && !next; ++c)
                if (RawName(current->child(c)) == name &&
                    !current->child(c)->data(0, TreeRolePlaceholder).toBool())
                    next = current->child(c);
            current = next;
            if (!current) break;
        }
        if (current) return current;
    }
    return nullptr;
}

namespace {

// The path a walk along the tree goes to while a branch on its way is read.
const char *const PendingWalkProperty = "VelmordianPendingWalk";
// Text of the placeholder child that TreeNodeExpanding adds while a read is overdue.
const char *const WaitingText = "Waiting for the file system\u2026";

// A branch read on a worker has come: the node (still expanded, still waiting for this reading)
// gets its children, and a walk that waited for it goes on.
void BranchArrived(QTreeWidget *tree, const std::string &path, qulonglong reading, const TTreeBranch &branch)
{
    // The node is found again by path, since it may have been deleted meanwhile. An answer whose
    // reading number no longer matches the node (because it was collapsed or read again since) is
    // dropped.
    NoteIoAnswered(path);
    QTreeWidgetItem *node = FindTreeNode(tree, path);
    if (!node || node->data(0, TreeRoleReading).toULongLong() != reading) return;
    node->setData(0, TreeRoleReading, QVariant());
    // The placeholder goes. A node closed meanwhile is marked unloaded so the next expansion reads
    // again, and a node whose directory vanished is closed.
    qDeleteAll(node->takeChildren());
    if (!node->isExpanded()) {
        node->setData(0, TreeRoleLoaded, false);
        return;
    }
    if (!branch.Exists) {
        node->setData(0, TreeRoleLoaded, false);
        node->setExpanded(false);
        return;
    }
    TFunScope Fun(ThisUnit, "TTreeNavigatorView::Expand");
    Fun.Run([&] {
        FillTreeBranch(path, node, branch);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to load directory.");
    // The walk property is cleared before the walk resumes, since NavigateToTreeDirectory may
    // store it again if it meets another branch still being read.
    const QByteArray walk = tree->property(PendingWalkProperty).toByteArray();
    if (walk.isEmpty()) return;
    tree->setProperty(PendingWalkProperty, QVariant());
    NavigateToTreeDirectory(tree, std::string(walk.constData(), static_cast<std::size_t>(walk.size())));
    FunStatContext.Reset(fsPerfect);
}

} // namespace

// A node that already has children, the placeholder included, opens without a read. Otherwise the
// branch is read on an I/O worker and waited for up to IoPatienceFor(path). In time, it is filled
// here; late, the node opens with a placeholder and BranchArrived fills it later. A directory that
// no longer exists stays closed with no error.
bool TreeNodeExpanding(QTreeWidget *tree, QTreeWidgetItem *node)
{
    bool allow = false;
    TFunScope Fun(ThisUnit, "TreeNodeExpanding");
    Fun.Run([&] {
        if (!node) return;
        if (node->childCount() > 0) {
            allow = true;
            return;
        }
        const std::string path = TreeNodePath(node);
        // Reading numbers start at 1 and only grow. A node with no reading, whose empty value
        // converts to 0, never matches an answer, and an older answer never matches a newer
        // reading.
        static qulonglong readings = 0;
        const qulonglong reading = ++readings;
        auto branch = std::make_shared<TTreeBranch>();
        // The branch is shared so both the worker and the completion callback keep it alive; the
        // QPointer lets the callback skip a tree that has been deleted.
        QPointer<QTreeWidget> owner(tree);
        const auto job = Platform::RunOnIoWorker(
            [path, branch] { ReadTreeBranch(path, *branch); },
            [owner, path, reading, branch] {
                if (owner) BranchArrived(owner, path, reading, *branch);
            });
        if (!job->Wait(IoPatienceFor(path))) {
            NoteIoOverdue(path);
            // Marking the node loaded stops the itemExpanded handler from starting a second read;
            // the reading number is what BranchArrived checks.
            node->setData(0, TreeRoleReading, reading);
            node->setData(0, TreeRoleLoaded, true);
            auto *waiting = new QTreeWidgetItem;
            waiting->setText(0, QString::fromUtf8(WaitingText));
            waiting->setData(0, TreeRolePlaceholder, true);
            waiting->setData(0, TreeRoleHasChildren, false);
            waiting->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            node->addChild(waiting);
            allow = true;
            return;
        }
        job->Drop();
        if (!branch->Exists) {
            FunStatContext.Reset(fsPerfect);
            return;
        }
        // Marked loaded before filling so the expansion that follows does not read the directory
        // again.
        node->setData(0, TreeRoleLoaded, true);
        FillTreeBranch(path, node, *branch);
        allow = true;
        Fun.CalleeFailed();
    });
    return allow;
}

// Children are deleted and the reading number cleared, so a branch still on its way is ignored
// when it arrives. Roots and mount points keep their box. Any other node shows the box at once
// while a worker checks for sub-directories, and an answer within the patience sets the box right
// away.
void TreeNodeCollapsed(QTreeWidget *tree, QTreeWidgetItem *node)
{
    TFunScope Fun(ThisUnit, "TreeNodeCollapsed");
    Fun.Run([&] {
        if (!node) return;
        qDeleteAll(node->takeChildren());
        node->setData(0, TreeRoleLoaded, false);
        node->setData(0, TreeRoleReading, QVariant());
        if (!node->parent() || node->data(0, TreeRoleAlwaysChildren).toBool()) {
            SetTreeNodeChildren(node, true);
            return;
        }
        // Whether the directory still has sub-directories is read on a worker; the box stays
        // until the answer says otherwise.
        const std::string path = TreeNodePath(node);
        auto found = std::make_shared<bool>(true);
        // A late answer applies only if the node still exists, is still closed and still has no
        // children, so it cannot undo a later expansion.
        const auto decide = [path, found, owner = QPointer<QTreeWidget>(tree)] {
            NoteIoAnswered(path);
            QTreeWidgetItem *again = owner ? FindTreeNode(owner, path) : nullptr;
            if (again && !again->isExpanded() && again->childCount() == 0) SetTreeNodeChildren(again, *found);
        };
        const auto job = Platform::RunOnIoWorker(
            [path, found] {
                bool any = false;
                *found = !ProbeSubdirectories(path, any) || any;
            },
            decide);
        SetTreeNodeChildren(node, true);
        if (!job->Wait(IoPatienceFor(path))) {
            NoteIoOverdue(path);
            return;
        }
        job->Drop();
        SetTreeNodeChildren(node, *found);
    });
}

// Loaded is set before setExpanded so the itemExpanded handler, run by that call, skips the read
// that TreeNodeExpanding has already done.
void ExpandTreeNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!node || node->isExpanded()) return;
    if (!TreeNodeExpanding(tree, node)) return;
    node->setData(0, TreeRoleLoaded, true);
    node->setExpanded(true);
}

// Closing always works. Opening needs a box, and any failure is shown in a message.
void ToggleTreeNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!node) return;
    if (node->isExpanded()) {
        node->setExpanded(false);
        return;
    }
    if (!TreeNodeHasChildren(node)) return;
    TFunScope Fun(ThisUnit, "ToggleTreeNode");
    Fun.Run([&] {
        ExpandTreeNode(tree, node);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to load directory.");
}

// A path that IsDrivePath accepts loses its first character, trailing delimiters go, and only
// absolute paths go on. The longest root holding the path wins, and the rest is split at "/",
// skipping repeated delimiters. With root "/home" chosen, "/home/user//docs/" gives "user" and
// "docs"; the root itself gives no names.
std::vector<std::string> TreePathComponents(const std::string &path,
                                            const std::vector<std::string> &roots,
                                            std::string &root)
{
    root.clear();
    std::string target = IsDrivePath(path) ? path.substr(1) : path;
    target = WithoutTrailingDelimiter(target);
    if (target.empty() || target.front() != '/') return {};
    for (const std::string &candidate : roots)
        if (IsPathInside(candidate, target) && candidate.size() > root.size()) root = candidate;
    if (root.empty()) return {};
    std::vector<std::string> names;
    std::size_t at = root.size();
    while (at < target.size()) {
        if (target[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(target.find('/', at), target.size());
        names.push_back(target.substr(at, end - at));
        at = end;
    }
    return names;
}

// Starts from the root TreePathComponents picks and expands every node on the way except the last,
// which is selected and scrolled to. A name not found ends the walk with nothing selected; a node
// without children ends it on that node. A node still being read stores the whole path and stops,
// and BranchArrived repeats the walk from the root when the branch comes.
void NavigateToTreeDirectory(QTreeWidget *tree, const std::string &path)
{
    TFunScope Fun(ThisUnit, "NavigateToTreeDirectory");
    Fun.Run([&] {
        if (!tree || path.empty()) return;
        std::vector<std::string> roots;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            roots.push_back(RawName(tree->topLevelItem(i)));
        std::string rootPath;
        const std::vector<std::string> names = TreePathComponents(path, roots, rootPath);
        if (rootPath.empty()) return;
        QTreeWidgetItem *current = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !current; ++i)
            if (RawName(tree->topLevelItem(i)) == rootPath) current = tree->topLevelItem(i);
        // Any earlier pending walk is cancelled, so only the latest request is resumed.
        tree->setProperty(PendingWalkProperty, QVariant());
        // A branch still being read holds the walk until it comes.
        const auto waiting = [&](QTreeWidgetItem *node) {
            if (!node->data(0, TreeRoleReading).isValid()) return false;
            tree->setProperty(PendingWalkProperty, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
            return true;
        };
        if (!names.empty()) ExpandTreeNode(tree, current);
        if (current && waiting(current)) return;
        for (std::size_t i = 0; i < names.size() && current; ++i) {
            if (!TreeNodeHasChildren(current)) break;
            QTreeWidgetItem *child = nullptr;
            for (int c = 0; c < current->childCount() && !child; ++c)
                if (RawName(current->child(c)) == names[i]) child = current->child(c);
            current = child;
            if (current && i + 1 < names.size()) {
                ExpandTreeNode(tree, current);
                if (waiting(current)) return;
            }
        }
        if (!current) return;
        tree->setCurrentItem(current);
        tree->scrollToItem(current);
    });
}

// Right and middle clicks only make the node current. A left double click toggles when it lands on
// the label or to its right. A single left click selects, and toggles only within one indentation
// left of the label, where the box is drawn: with indentation 20 and label left 60, that is x from
// 40 to 59.
QTreeWidgetItem *
TreeMouseDown(TTreeNavigatorView *tree, Qt::MouseButton button, TShiftState shift, int x, int y)
{
    QTreeWidgetItem *node = tree ? tree->itemAt(x, y) : nullptr;
    if (!node) return nullptr;
    if (button == Qt::RightButton || button == Qt::MiddleButton) {
        tree->setCurrentItem(node);
        return node;
    }
    if (button != Qt::LeftButton) return node;
    const QRect label = tree->visualItemRect(node);
    const int left = label.left();
    const bool withinRows = y >= label.top() && y <= label.bottom();
    if (ShiftHas(shift, ssDouble)) {
        if (x >= left && withinRows) ToggleTreeNode(tree, node);
        return node;
    }
    tree->setCurrentItem(node);
    if (x >= left - tree->indentation() && x < left && withinRows) ToggleTreeNode(tree, node);
    return node;
}

// ---- Drawing --------------------------------------------------------------------------------

void DrawTreeNode(const TTreeNavigatorView *tree,
                  QTreeWidgetItem *node,
                  bool selected,
                  bool focused,
                  const std::string &markedPath,
                  QPainter &canvas,
                  const QRect &row)
{
    // The row is painted into an image and copied onto the canvas in one draw. The colours follow
    // the state: selected with focus, selected without focus, or plain.
    if (row.isEmpty() || !tree || !node) return;
    QImage bitmap(row.size(), QImage::Format_ARGB32_Premultiplied);
    TFunScope Fun(ThisUnit, "DrawTreeNode");
    Fun.Run([&] {
        const TSkinOptions &s = SkinOptions;
        bitmap.fill(ColorOf(s.WindowBackColor));
        QPainter painter(&bitmap);
        TColor text = s.WindowTextColor, back = s.WindowBackColor, tint = s.WindowBackColor;
        TColor margin = s.WindowBackColor, outline = s.WindowBackColor;
        if (selected && focused) {
            text = s.ActiveFocusTextColor;
            back = s.ActiveFocusBackColor;
            tint = s.ActiveFocusTintColor;
            margin = s.ActiveFocusMarginColor;
            outline = s.ActiveFocusBriskMarginColor;
        } else if (selected) {
            text = s.InactiveFocusTextColor;
            back = s.InactiveFocusBackColor;
            tint = s.InactiveFocusTintColor;
            margin = s.InactiveFocusMarginColor;
            outline = s.InactiveFocusBriskMarginColor;
        }
        QFont font = tree->font();
        // The node whose path equals markedPath is drawn bold italic.
        if (!markedPath.empty() && TreeNodePath(node) == markedPath) {
            font.setBold(true);
            font.setItalic(true);
        }
        painter.setFont(font);
        const int labelLeft = tree->LabelLeft(node) - row.left();
        const int height = row.height();
        QString label = node->text(0);
        // Roots get their partition suffix, and links get an arrow after the name.
        if (!node->parent()) label += node->data(0, TreeRoleSuffix).toString();
        if (node->data(0, TreeRoleLink).toBool()) label += QStringLiteral(" \u2192");
        const QRect labelRect(labelLeft, 0, std::max(0, row.width() - labelLeft), height);
        // Only the label area gets the selection background, not the indentation to its left.
        if (selected && labelRect.width() > 1)
            PaintButtonFX(painter,
                          labelRect.left(),
                          0,
                          false,
                          false,
                          s.NonOvalButtonsStyle,
                          MyTPanel::ShapeRectangle,
                          0,
                          0,
                          tint,
                          back,
                          margin,
                          outline,
                          height - 1,
                          labelRect.width() - 1);
        const int textHeight = QFontMetrics(font).height();
        painter.setPen(ColorOf(text));
        painter.setClipRect(labelRect);
        // The baseline is the top margin (height - textHeight) / 2 plus the ascent, which centres
        // the text vertically.
        painter.drawText(
            QPoint(labelLeft + 2, (height - textHeight) / 2 + QFontMetrics(font).ascent()), label);
        painter.setClipping(false);

        const int indent = tree->indentation();
        const int x0 = labelLeft - indent / 2;
        const int yc = height / 2;
        painter.setPen(ColorOf(s.GridColor));
        const QTreeWidgetItem *at = node;
        // Walking up from the node, the vertical line of ancestor i sits i indentations left of x0
        // and is drawn only where that ancestor has a later sibling. The node's own level, when it
        // is last, gets only the upper half, ending the branch at the row's middle.
        for (int i = 0, level = NodeLevel(node); i <= level && at; ++i, at = at->parent()) {
            if (HasNextSibling(tree, at))
                painter.drawLine(x0 - i * indent, 0, x0 - i * indent, height - 1);
            else if (i == 0)
                painter.drawLine(x0, 0, x0, yc);
        }
        painter.drawLine(x0, yc, labelLeft - 1, yc);
        // With indentation 20 and a 20 px row, q is 5 and a is 4. The box spans x0 - 5 to x0 + 5
        // and 4 to 16, the minus runs from x0 - 3 to x0 + 3, and a closed node adds the vertical
        // bar from 6 to 14.
        if (TreeNodeHasChildren(node)) {
            const int q = (indent / 2) / 2, a = height / 5;
            // The outline covers x0 - q .. x0 + q and a .. height - a.
            painter.fillRect(QRect(x0 - q, a, 2 * q + 1, height - 2 * a + 1),
                             ColorOf(s.WindowBackColor));
            painter.drawRect(QRect(x0 - q, a, 2 * q, height - 2 * a));
            painter.setPen(ColorOf(text));
            painter.drawLine(x0 - q + 2, yc, x0 + q - 2, yc);
            if (!node->isExpanded()) painter.drawLine(x0, a + 2, x0, height - a - 2);
        }
    });
    canvas.drawImage(row.topLeft(), bitmap);
}

// No modifier gives the name only, Ctrl gives the directory part, and any other modifier gives the
// whole path.
std::string TreeClipText(const std::string &path, TShiftState shift)
{
    if (ShiftIsEmpty(shift)) return ExtractName(path);
    if (ShiftHas(shift, ssCtrl)) return ExtractDirectory(path);
    return path;
}
