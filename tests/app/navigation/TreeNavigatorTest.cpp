// The directory tree: paths of nodes, reading branches, navigating, the mouse, drawing, the
// dialog, the main window's tree, the partitions menus and the drop-to-directory items.
#include "app/navigation/TreeNavigator.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "Libraries/ShiftStateUi.h"
#include "app/columns/Column.h"
#include "app/operations/FileDialog.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/menus/PartitionsMenu.h"
#include "app/appearance/SkinDialog.h"
#include "app/navigation/TreeNavigatorDialog.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds a mount entry for a mount point. The type is fixed to ext4, so the tests vary only the
// point.
TMountEntry Mount(const std::string &point)
{
    TMountEntry mount;
    mount.MountPoint = point;
    mount.Type = "ext4";
    return mount;
}

// Lists the labels of the node's direct children in the order the tree holds them. This lets a
// test check the sort order that expansion produced. A node that was never read gives an empty
// list.
std::vector<std::string> ChildNames(const QTreeWidgetItem *node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node->childCount(); ++i)
        names.push_back(node->child(i)->text(0).toStdString());
    return names;
}

// Returns the first direct child whose label equals name byte for byte, or nullptr if there is
// none. It searches one level only, so deeper nodes need nested calls.
QTreeWidgetItem *Child(QTreeWidgetItem *node, const std::string &name)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0).toStdString() == name) return node->child(i);
    return nullptr;
}

} // namespace

// Each test gets its own temporary directory and a fresh tree view, created after the TStatusTest
// set-up has run.
class TreeNavigatorTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        Tree = std::make_unique<TTreeNavigatorView>();
        // The fixed 400 by 600 size keeps the coordinates used below (x 390, y 590) inside the
        // viewport.
        Tree->resize(400, 600);
    }
    // The temporary directory as the tree's only root.
    QTreeWidgetItem *RootAtDir()
    {
        // Only the temporary directory is given as a mount, so topLevelItem(0) is its root. The
        // root's branch is not read until a test expands it.
        LoadTreeWithMounts(Tree.get(), {Mount(Dir.Path())});
        return Tree->topLevelItem(0);
    }
    TTempDir Dir;
    std::unique_ptr<TTreeNavigatorView> Tree;
};

// Joining a child name to "/" must give "/tmp", not "//tmp". A second mount, "/home", becomes its
// own top-level root.
TEST_F(TreeNavigatorTest, TheRootIsSlashAndItsChildrenJoinWithoutADoubleDelimiter)
{
    LoadTreeWithMounts(Tree.get(), {Mount("/"), Mount("/home")});
    QTreeWidgetItem *root = Tree->topLevelItem(0);
    EXPECT_EQ(TreeNodePath(root), "/");
    EXPECT_EQ(TreeNodePath(Tree->topLevelItem(1)), "/home");
    // A null node gives an empty path instead of failing.
    EXPECT_EQ(TreeNodePath(nullptr), "");
    // Expanding reads "/" so that "tmp" can be found. The test relies on /tmp existing on the
    // machine.
    ExpandTreeNode(Tree.get(), root);
    QTreeWidgetItem *tmp = Child(root, "tmp");
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(TreeNodePath(tmp), "/tmp");
    // A directory that is also a mount point stands under its parent and as a root.
    if (fs::exists("/home")) {
        // This check is guarded because /home may not exist. Where it does, it appears both as a
        // child of "/" and as the second root.
        EXPECT_NE(Child(root, "home"), nullptr);
    }
}

// A root keeps its expand box after expansion finds no sub-directories. Its indicator policy stays
// at ShowIndicator even with zero children, and no error status is left behind.
TEST_F(TreeNavigatorTest, ARootHasItsBoxAlsoWhenEmpty)
{
    QTreeWidgetItem *root = RootAtDir();
    EXPECT_TRUE(TreeNodeHasChildren(root));
    ExpandTreeNode(Tree.get(), root);
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_TRUE(TreeNodeHasChildren(root));
    EXPECT_EQ(root->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_TRUE(!FunStatContext.IsError());
}

// The mount point names a path that was never created. The root and its box must still appear, and
// painting must not try to read the branch.
TEST_F(TreeNavigatorTest, ARootIsNotReadBeforeItIsExpanded)
{
    // A mount point that cannot be reached at all still gives its root, box and suffix.
    LoadTreeWithMounts(Tree.get(), {Mount(Dir / "unreachable")});
    QTreeWidgetItem *root = Tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(TreeNodeHasChildren(root));
    // Showing the view and rendering it runs the paint path, which decides boxes. It must not
    // report the missing directory.
    Tree->show();
    QImage canvas(400, 600, QImage::Format_ARGB32);
    Tree->viewport()->render(&canvas);
    EXPECT_TRUE(ShownErrors().empty());
    // Expanding it is refused: the path is not there.
    ExpandTreeNode(Tree.get(), root);
    // The refusal is silent: the node stays collapsed, and ShownErrors is still empty on the next
    // line.
    EXPECT_FALSE(root->isExpanded());
    EXPECT_TRUE(ShownErrors().empty());
}

// Only directories and links to directories become children. The plain file, the link to the file
// and the dangling link are all left out.
TEST_F(TreeNavigatorTest, OnlyDirectoriesSortedCaseBlindWithHiddenOnesAndLinks)
{
    for (const char *name : {"Bin", "apps", ".hidden", "a", "A", "b"})
        fs::create_directories(Dir / name);
    Dir.WriteFile("file.txt", "x");
    // Three links with different targets: a directory (kept), a file (dropped) and a missing path
    // (dropped).
    fs::create_directory_symlink(Dir / "apps", Dir / "linked");
    fs::create_symlink(Dir / "file.txt", Dir / "filelink");
    fs::create_symlink(Dir / "nowhere", Dir / "dangling");
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    // A worked order: ".hidden" comes first because '.' sorts before letters. "b" precedes "Bin"
    // because, ignoring case, "b" is a prefix of "bin". "A" precedes "a" by the byte tie-break.
    EXPECT_EQ(ChildNames(root),
              (std::vector<std::string>{".hidden", "A", "a", "apps", "b", "Bin", "linked"}));
    QTreeWidgetItem *linked = Child(root, "linked");
    ASSERT_NE(linked, nullptr);
    // Only the directory link carries TreeRoleLink. The real directory "apps" it points at has the
    // flag false.
    EXPECT_TRUE(linked->data(0, TreeRoleLink).toBool());
    // A link is entered as its own path, not its target's.
    EXPECT_EQ(TreeNodePath(linked), Dir / "linked");
    EXPECT_FALSE(Child(root, "apps")->data(0, TreeRoleLink).toBool());
}

// Case-blind order with a byte tie-break. The pairs with '_' fit a comparison that folds to upper
// case. Folded, '_' (0x5F) sorts after 'A' (0x41), so "_x" is not less than "a". 'Z' (0x5A) sorts
// before '_', so "Z" is less than "_".
TEST_F(TreeNavigatorTest, TheNameOrderIsCaseBlindWithAByteTieBreak)
{
    const struct
    {
        const char *A, *B;
        bool Less;
    } cases[] = {{"apps", "Bin", true},
                 {"Bin", "apps", false},
                 {"A", "a", true},
                 {"a", "A", false},
                 {"a", "a", false},
                 {"ab", "abc", true},
                 {"_x", "a", false},
                 {"Z", "_", true}};
    for (const auto &c : cases) {
        // Labels a failing comparison with its pair.
        SCOPED_TRACE(std::string(c.A) + " < " + c.B);
        EXPECT_EQ(TreeNameLess(c.A, c.B), c.Less);
    }
}

// A box marks a directory that has at least one sub-directory. "full" has a real one, "empty"
// holds only a file, and "onlylink" holds only a link to a directory, which counts as one.
TEST_F(TreeNavigatorTest, ADirectoryWithoutSubdirectoriesHasNoBox)
{
    fs::create_directories(Dir / "full/inner");
    fs::create_directories(Dir / "empty");
    Dir.WriteFile("empty/file.txt", "x");
    fs::create_directories(Dir / "onlylink");
    fs::create_directory_symlink(Dir / "full", Dir / "onlylink/to");
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    EXPECT_TRUE(TreeNodeHasChildren(Child(root, "full")));
    EXPECT_FALSE(TreeNodeHasChildren(Child(root, "empty")));
    EXPECT_TRUE(TreeNodeHasChildren(Child(root, "onlylink")));
    // The empty one cannot be expanded at all.
    EXPECT_EQ(Child(root, "empty")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

// An expanded branch is not re-read on its own. Collapsing drops the children, and expanding again
// reads the directory afresh.
TEST_F(TreeNavigatorTest, CollapsingAndExpandingShowsADirectoryMadeMeanwhile)
{
    fs::create_directories(Dir / "one");
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"one"}));
    fs::create_directories(Dir / "two");
    // "two" was made on disk after the read, so the still-expanded root lists only "one".
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"one"}));
    root->setExpanded(false);
    // Collapsing empties the node, so the next expansion must read the directory again.
    EXPECT_EQ(root->childCount(), 0);
    ExpandTreeNode(Tree.get(), root);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TreeNavigatorTest, NavigatingComparesNamesExactly)
{
    fs::create_directories(Dir / "Games/Saved");
    fs::create_directories(Dir / "Games/Other/Deep");
    QTreeWidgetItem *root = RootAtDir();
    // Another letter case is another directory: nothing is selected.
    NavigateToTreeDirectory(Tree.get(), Dir / "games/");
    // The path names "games" but the directory is "Games", so nothing matches and nothing is
    // selected. The walk still expanded the root on its way.
    EXPECT_EQ(Tree->currentItem(), nullptr);
    EXPECT_TRUE(root->isExpanded());
    // A trailing delimiter adds no empty component, so "Games/" selects the "Games" node.
    NavigateToTreeDirectory(Tree.get(), Dir / "Games/");
    ASSERT_NE(Tree->currentItem(), nullptr);
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / "Games");
    // A missing component opens what lies before it and keeps the selection.
    NavigateToTreeDirectory(Tree.get(), Dir / "Missing/Saved");
    // "Missing" does not exist under the root. The walk stops there and the earlier selection of
    // "Games" stays current.
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / "Games");
    // Past a directory without sub-directories, that directory is selected.
    NavigateToTreeDirectory(Tree.get(), Dir / "Games/Saved/file/deeper");
    // "Saved" has no sub-directories, so the extra components "file/deeper" are dropped and
    // "Saved" itself is selected.
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / "Games/Saved");
    // A leading colon names a mount point by itself, with no components below it. The ":/home"
    // case further down shows the same, so here the root is selected.
    NavigateToTreeDirectory(Tree.get(), ":" + Dir.Path());
    EXPECT_EQ(Tree->currentItem(), root);
    // Navigation reads only the branches on its path. "Games" and "Other" are expanded, while
    // their sibling "Saved" keeps zero children.
    NavigateToTreeDirectory(Tree.get(), Dir / "Games/Other/Deep");
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / "Games/Other/Deep");
    // Only the branches along the path were read.
    EXPECT_EQ(Child(Child(root, "Games"), "Saved")->childCount(), 0);
}

// TreePathComponents picks the longest mount point that covers whole components. It returns that
// mount point through root, and the remaining names as the result.
TEST_F(TreeNavigatorTest, NavigatingPicksTheRootOfTheLongestMountPoint)
{
    const struct
    {
        const char *Path;
        const char *Root;
        std::vector<std::string> Names;
    } cases[] = {{"/home/ann/x/", "/home", {"ann", "x"}},
                 {"/homes/ann", "/", {"homes", "ann"}},
                 {"/", "/", {}},
                 {":/home", "/home", {}},
                 {"relative/path", "", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path);
        // The out parameter that receives the chosen mount point.
        std::string root;
        EXPECT_EQ(TreePathComponents(c.Path, {"/", "/home"}, root), c.Names);
        EXPECT_EQ(root, c.Root);
    }
}

TEST_F(TreeNavigatorTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A name made of bytes that are not valid UTF-8. Both the node's path and navigation must give
    // back exactly these bytes.
    const std::string name = "bad\xff\xfe";
    fs::create_directories(Dir / name);
    fs::create_directories(Dir / (name + "/inner"));
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    // One child only, because "inner" lives under the odd name, not under the root.
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(TreeNodePath(root->child(0)), Dir / name);
    NavigateToTreeDirectory(Tree.get(), Dir / (name + "/inner"));
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / (name + "/inner"));
}

// The parent was read while "gone" still had a sub-directory, so its box survives the removal from
// disk. Expanding it afterwards is refused without an error status or a shown error.
TEST_F(TreeNavigatorTest, ADirectoryRemovedBeforeItsExpansionCannotBeExpanded)
{
    fs::create_directories(Dir / "gone/inner");
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    QTreeWidgetItem *gone = Child(root, "gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(TreeNodeHasChildren(gone));
    fs::remove_all(Dir / "gone");
    ExpandTreeNode(Tree.get(), gone);
    EXPECT_FALSE(gone->isExpanded());
    EXPECT_EQ(gone->childCount(), 0);
    EXPECT_TRUE(!FunStatContext.IsError());
    EXPECT_TRUE(ShownErrors().empty());
}

// The link "up" points back to the parent, which makes a cycle. Navigation reads one component at
// a time, so the walk ends instead of reading the cycle through.
TEST_F(TreeNavigatorTest, ALinkLoopIsReadOneLevelAtATime)
{
    fs::create_directories(Dir / "a");
    // The relative target ".." resolves against Dir/a, giving Dir, so Dir/a/up/a is Dir/a again.
    fs::create_directory_symlink("..", Dir / "a/up");
    QTreeWidgetItem *root = RootAtDir();
    NavigateToTreeDirectory(Tree.get(), Dir / "a/up/a/up/a");
    // The selected node's path keeps the link components as written. It is not reduced to Dir/a.
    EXPECT_EQ(TreeNodePath(Tree->currentItem()), Dir / "a/up/a/up/a");
    // Nothing below the selection was read.
    EXPECT_EQ(Tree->currentItem()->childCount(), 0);
    // The only entry of "a" is the link "up", and it is flagged as a link.
    EXPECT_TRUE(Child(root, "a")->child(0)->data(0, TreeRoleLink).toBool());
}

// The check runs as another user, because root ignores a mode of 0. The lambda returns 0 when all
// checks pass, or the number of the first check that failed.
TEST_F(TreeNavigatorTest, AnUnreadableDirectoryKeepsItsBoxAndReportsOnceWhenExpanded)
{
    fs::create_directories(Dir / "locked/inner");
    // The parent is opened to everyone so the other user can list Dir and see "locked". Only
    // "locked" itself is unreadable.
    fs::permissions(Dir.Path(), fs::perms::all);
    ::chmod((Dir / "locked").c_str(), 0);
    const int result = RunAsNobody([&] {
        // An effective uid of 0 means the permission bits would not lock anything. Returning 100
        // turns the run into a skip.
        if (::geteuid() == 0) return 100;
        QTreeWidgetItem *root = RootAtDir();
        ExpandTreeNode(Tree.get(), root);
        QTreeWidgetItem *locked = Child(root, "locked");
        if (!locked) return 1;
        // Drawing decides the box without a report.
        QImage canvas(400, 600, QImage::Format_ARGB32);
        // Painting decides boxes, and it must do so for the locked node without reading it and
        // reporting.
        Tree->show();
        Tree->viewport()->render(&canvas);
        if (!TreeNodeHasChildren(locked)) return 2;
        if (!ShownErrors().empty()) return 3;
        // Opening the node tries the read, which fails. It must leave no children and exactly one
        // shown error.
        ToggleTreeNode(Tree.get(), locked);
        if (locked->childCount() != 0) return 4;
        if (ShownErrors() != std::vector<std::string>{"Failed to load directory."}) return 5;
        // Painting again reports nothing more.
        Tree->viewport()->render(&canvas);
        // A later paint adds no second report. The count stays at one and the box stays.
        if (ShownErrors().size() != 1) return 6;
        if (!TreeNodeHasChildren(locked)) return 7;
        return 0;
    });
    ::chmod((Dir / "locked").c_str(), 0755);
    // A result of -1 or 100 means the check could not run as the other user, so the test is
    // skipped rather than failed.
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
}

TEST_F(TreeNavigatorTest, AMountPointBelowIsNotReadBeforeItIsExpanded)
{
    fs::create_directories(Dir / "disk");
    // A small file system mounted under the root. It is empty, so a read of it would find no
    // sub-directories.
    TSmallDisk disk(Dir / std::string("disk"));
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a file system";
    QTreeWidgetItem *root = RootAtDir();
    ExpandTreeNode(Tree.get(), root);
    // Expanding the root lists the mount point's directory like any other child.
    QTreeWidgetItem *mounted = Child(root, "disk");
    ASSERT_NE(mounted, nullptr);
    // The empty file system would give no box if it had been read.
    EXPECT_TRUE(mounted->data(0, TreeRoleAlwaysChildren).toBool());
    // TreeRoleAlwaysChildren gives the node a box without reading the mounted file system.
    // Expanding it then finds zero children.
    EXPECT_TRUE(TreeNodeHasChildren(mounted));
    ExpandTreeNode(Tree.get(), mounted);
    EXPECT_EQ(mounted->childCount(), 0);
}

TEST_F(TreeNavigatorTest, TheMouseTogglesOnTheBoxAndWithADoubleClickOnTheLabel)
{
    fs::create_directories(Dir / "sub/inner");
    QTreeWidgetItem *root = RootAtDir();
    Tree->show();
    // The row rectangle starts at the label. The expand box lies in the indentation to its left.
    const QRect label = Tree->visualItemRect(root);
    const int y = label.center().y();
    // A press on the label selects only.
    TreeMouseDown(Tree.get(), Qt::LeftButton, 0, label.left() + 5, y);
    // A single press on the label makes the root current but leaves it collapsed.
    EXPECT_EQ(Tree->currentItem(), root);
    EXPECT_FALSE(root->isExpanded());
    // A press just left of the label toggles.
    TreeMouseDown(Tree.get(), Qt::LeftButton, 0, label.left() - Tree->indentation() / 2, y);
    // Half an indentation to the left of the label hits the box. The press expands the root and
    // reads its one child, "sub".
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->childCount(), 1);
    // ShiftBit(ssDouble) marks the press as a double click. On the label it toggles, so the root
    // collapses and drops its children.
    TreeMouseDown(Tree.get(), Qt::LeftButton, ShiftBit(ssDouble), label.left() + 5, y);
    EXPECT_FALSE(root->isExpanded());
    EXPECT_EQ(root->childCount(), 0);
    // y 590 lies below the only row of the 600-high view, so no node is hit and the call returns
    // nullptr.
    EXPECT_EQ(TreeMouseDown(Tree.get(), Qt::LeftButton, 0, 5, 590), nullptr);
}

// Fixing the indentation at 20 makes x0 = label.left() - 10 the middle of the box column.
TEST_F(TreeNavigatorTest, RowsAreDrawnInTheSkinsColours)
{
    fs::create_directories(Dir / "sub/inner");
    QTreeWidgetItem *root = RootAtDir();
    Tree->setIndentation(20);
    Tree->show();
    QImage image(400, 600, QImage::Format_ARGB32);
    Tree->viewport()->render(&image);
    const QRect label = Tree->visualItemRect(root);
    const int x0 = label.left() - 10;
    const int a = label.height() / 5;
    // a is a fifth of the row height. For a 20-pixel row, a is 4, so the sampled pixel is 5 to the
    // left of x0 and 5 below the row's top. That pixel must be in the skin's grid colour.
    EXPECT_EQ(image.pixelColor(x0 - 5, label.top() + a + 1), ColorOf(SkinOptions.GridColor));
    // The label's background right of the text is the window's.
    EXPECT_EQ(image.pixelColor(390, label.top() + 1), ColorOf(SkinOptions.WindowBackColor));
    // The selected row is painted in the focus colours: no longer the window's background.
    Tree->setCurrentItem(root);
    // Re-rendering after selecting the root. The right edge of the row, at x 390 in the 400-wide
    // view, must no longer show the window background.
    Tree->viewport()->render(&image);
    EXPECT_NE(image.pixelColor(390, label.center().y()), ColorOf(SkinOptions.WindowBackColor));
}

// The shift state chooses what F2 copies. With no modifier it copies the last name. Shift or Alt
// copies the whole path. Control, with or without Shift, copies the parent directory with its
// trailing delimiter, so Control wins over Shift.
TEST_F(TreeNavigatorTest, F2CopiesTheNameTheDirectoryOrThePath)
{
    const struct
    {
        Qt::KeyboardModifiers Modifiers;
        const char *Text;
    } cases[] = {{Qt::NoModifier, "ann"},
                 {Qt::ShiftModifier, "/home/ann"},
                 {Qt::ControlModifier | Qt::ShiftModifier, "/home/"},
                 {Qt::ControlModifier, "/home/"},
                 {Qt::AltModifier, "/home/ann"}};
    // Each modifier set is turned into a shift state and tried on the same path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TreeClipText("/home/ann", ShiftStateOf(c.Modifiers)), c.Text);
    }
}

// ---- The dialog ---------------------------------------------------------------------------

class TreeNavigatorDialogTest : public TStatusTest
{
protected:
    // "one/two" gives the dialog a two-level path to start at. Each test gets a fresh form.
    void SetUp() override
    {
        TStatusTest::SetUp();
        fs::create_directories(Dir / "one/two");
        Form = std::make_unique<TTreeNavigatorForm>();
    }
    // Runs the step once the dialog shows.
    void Later(const std::function<void()> &step)
    {
        // A zero-delay single shot fires on the first turn of the event loop, which is the
        // dialog's own modal loop inside Dialog(). The visibility check stops a step from acting
        // on a form that is not showing.
        QTimer::singleShot(0, [this, step] {
            if (Form->isVisible()) step();
        });
    }
    TTempDir Dir;
    std::unique_ptr<TTreeNavigatorForm> Form;
};

TEST_F(TreeNavigatorDialogTest, OkayReturnsTheSelectionAndTheStartIsMarked)
{
    std::string marked;
    Later([&] {
        marked = Form->FileSystemTreeView->MarkedPath;
        Form->OkayButton->click();
    });
    // The start path's trailing delimiter is dropped in the returned selection. Within the step,
    // MarkedPath held the same path without it.
    EXPECT_EQ(Form->Dialog(Dir / "one/two/"), Dir / "one/two");
    EXPECT_EQ(marked, Dir / "one/two");
    // The tree is rebuilt at each opening and cleared on close.
    EXPECT_EQ(Form->FileSystemTreeView->topLevelItemCount(), 0);
}

TEST_F(TreeNavigatorDialogTest, OkayWithNothingSelectedAndCancelReturnEmptyTexts)
{
    // With an empty start nothing is selected, so Okay returns an empty text.
    Later([&] { Form->OkayButton->click(); });
    EXPECT_EQ(Form->Dialog(""), "");
    Later([&] {
        NavigateToTreeDirectory(Form->FileSystemTreeView, Dir / "one");
        Form->CancelButton->click();
    });
    // Cancel returns an empty text even though navigation had selected "one", and no error is
    // shown.
    EXPECT_EQ(Form->Dialog(Dir / "one/two/"), "");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(TreeNavigatorDialogTest, EnterClicksOkayAndF2CopiesTheSelection)
{
    std::string clip;
    Later([&] {
        // Shift+F2 copies the whole path of the selection. The clipboard is read before Enter
        // closes the dialog.
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
        QApplication::sendEvent(Form->FileSystemTreeView, &f2);
        clip = QApplication::clipboard()->text().toStdString();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return in the tree acts as the Okay button, so Dialog() returns the selection without a
        // click.
        QApplication::sendEvent(Form->FileSystemTreeView, &enter);
    });
    EXPECT_EQ(Form->Dialog(Dir / "one/"), Dir / "one");
    EXPECT_EQ(clip, Dir / "one");
}

TEST_F(TreeNavigatorDialogTest, TheRightButtonChoosesTheNodeUnderIt)
{
    Later([&] {
        TTreeNavigatorView *tree = Form->FileSystemTreeView;
        // The current node is the start, "one/two". The right press is aimed at its centre.
        QTreeWidgetItem *node = tree->currentItem();
        const QPoint at = tree->visualItemRect(node).center();
        QMouseEvent press(QEvent::MouseButtonPress,
                          at,
                          tree->viewport()->mapToGlobal(at),
                          Qt::RightButton,
                          Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
    });
    // No Okay click is sent. The dialog returns the node the right press landed on.
    EXPECT_EQ(Form->Dialog(Dir / "one/two"), Dir / "one/two");
}

TEST_F(TreeNavigatorDialogTest, TheBoundsAndTheBoardsTreeWidthAreKept)
{
    TStoredTextList list;
    Form->resize(640, 480);
    Form->LocationsWidth = 260;
    // The size and the locations width are written to the list, and another form then reads them
    // back.
    Form->WriteSettings(list);
    TTreeNavigatorForm other;
    other.ReadSettings(list);
    EXPECT_EQ(other.size(), QSize(640, 480));
    EXPECT_EQ(other.LocationsWidth, 260);
    // Below the minimum the stored width is not taken.
    list.WriteInteger("DTN", "LocationsSplitterWidth", 150);
    // other already holds 260 from its first read. Since 150 is refused, that value remains.
    other.ReadSettings(list);
    EXPECT_EQ(other.LocationsWidth, 260);
}

// ---- The partitions menu --------------------------------------------------------------------

TEST_F(TreeNavigatorTest, ThePartitionsMenuListsEachMountInOrderWithItsRoot)
{
    // The two callbacks record what the menu items call. OnShow gets a path; OnOperation gets a
    // path and the mode text.
    TPartitionsMenu partitions;
    std::vector<std::string> shown, operations;
    partitions.OnShow = [&](const std::string &path) { shown.push_back(path); };
    partitions.OnOperation = [&](const std::string &path, const std::string &operation) {
        operations.push_back(operation + " " + path);
    };
    QMenu menu;
    menu.addAction(QStringLiteral("old"));
    // SetupMenuWith replaces what the menu held, so "old" is gone and exactly one item per mount
    // remains, in the given order.
    partitions.SetupMenuWith(&menu, "Show", {Mount("/"), Mount("/home"), Mount("/media/u/USB")});
    const QList<QAction *> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("/")));
    EXPECT_TRUE(items[1]->text().startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(items[2]->text().startsWith(QStringLiteral("/media/u/USB")));
    items[2]->trigger();
    // The shown path gets a trailing delimiter, turning "/media/u/USB" into "/media/u/USB/". The
    // root "/" is passed as it is.
    EXPECT_EQ(shown, (std::vector<std::string>{"/media/u/USB/"}));
    items[0]->trigger();
    EXPECT_EQ(shown.back(), "/");
    const struct
    {
        const char *Mode;
        std::size_t Operations;
    } modes[] = {{"Copy", 1}, {"Convert picture", 2}, {"Move", 3}, {"Delete", 3}, {"show", 3}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.Mode);
        partitions.SetupMenuWith(&menu, m.Mode, {Mount("/"), Mount("/home")});
        // Item 1 of each rebuilt menu is "/home".
        menu.actions()[1]->trigger();
        EXPECT_EQ(operations.size(), m.Operations);
    }
    EXPECT_EQ(operations,
              (std::vector<std::string>{"Copy /home/", "Convert picture /home/", "Move /home/"}));
    EXPECT_EQ(shown.size(), 2u);
}

// ---- The main window ------------------------------------------------------------------------

class TreeNavigatorMainTest : public TStatusTest
{
protected:
    // Program options are saved here and restored in TearDown. The program folder is pointed at a
    // temporary home. The overwrite and file forms are owned by the fixture and published through
    // the globals the window uses.
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        ProgramOptions.FirstRun = false;
        UsePortableProgramFolder(Home.Path());
        for (const char *name : {"src", "dst/b", "dst/a", "other"})
            fs::create_directories(Dir / name);
        Dir.WriteFile("src/file.txt", "x");
        Overwrite = std::make_unique<TOverwriteForm>();
        FileDialog = std::make_unique<TFileForm>();
        OverwriteForm = Overwrite.get();
        FileForm = FileDialog.get();
        Main = std::make_unique<TMainForm>();
        Main->resize(1000, 700);
        Main->StartMainForm();
        Main->show();
        // The tree is enabled on the active board with two visible columns. It is then rebuilt
        // from only "/" and the temporary directory.
        Main->Boards.Active().ShowTreeNavigator = true;
        Main->VisibleColumnCount = 2;
        Main->Reset(false);
        Main->TreeNavigator->clear();
        LoadTreeWithMounts(Main->TreeNavigator, {Mount("/"), Mount(Dir.Path())});
        // Column 0's title names a file, which becomes its active entry. Column 1 shows "other".
        Load(0, Dir / "src/file.txt");
        Load(1, Dir / "other/");
        Main->ActiveColumnIndex = 0;
    }
    void TearDown() override
    {
        // The window is destroyed first, while the forms it was given still exist. The form
        // members themselves are destroyed after TearDown returns.
        Main.reset();
        FileForm = nullptr;
        OverwriteForm = nullptr;
        // Restores the options saved in SetUp and clears the program directory override.
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        TStatusTest::TearDown();
    }
    TColumn &Col(int i) { return *Main->Columns[i]; }
    void Load(int column, const std::string &title)
    {
        // Loads the column under the given title.
        Col(column).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    TTempDir Dir;
    TTempDir Home;
    TProgramOptions Saved;
    std::unique_ptr<TOverwriteForm> Overwrite;
    std::unique_ptr<TFileForm> FileDialog;
    std::unique_ptr<TMainForm> Main;
};

TEST_F(TreeNavigatorMainTest, WithoutSynchronisationAndTwoColumnsOnlyTheBoardFollows)
{
    // Without synchronisation and with two visible columns, navigation moves only the board's tree
    // path and the tree title. Column 0 keeps its file.
    ProgramOptions.SynchronizeColumn = false;
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "dst");
    EXPECT_EQ(Main->Boards.Active().TreePath, Dir / "dst");
    EXPECT_EQ(Main->TreeNavigatorTitle->Caption(), Dir / "dst");
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "src/file.txt");
    // With a single visible column, column 0 follows the tree even without synchronisation.
    Main->VisibleColumnCount = 1;
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "dst/a");
    EXPECT_EQ(ExtractDirectory(Col(0).ActiveTitle), Dir / "dst/a/");
}

TEST_F(TreeNavigatorMainTest, WithSynchronisationTheActiveColumnLoadsTheDirectory)
{
    // With synchronisation, the active column loads the directory and its first entry "a" becomes
    // active. This is name order, not the order of creation, which was "b" then "a". Column 1 is
    // left alone.
    ProgramOptions.SynchronizeColumn = true;
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "dst");
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "dst/a");
    EXPECT_EQ(Col(1).ActiveTitle, Dir / "other/");
}

TEST_F(TreeNavigatorMainTest, TogglingShowsTheTreeAtTheBoardsPathAndNavigatingFollowsTheColumn)
{
    Main->Boards.Active().ShowTreeNavigator = false;
    // After Reset with the flag off, the panel is hidden.
    Main->Reset(false);
    EXPECT_FALSE(Main->TreeNavigatorPanel->isVisible());
    Main->Boards.Active().TreePath = Dir / "dst";
    // Toggling from the menu shows the panel at the board's stored path and gives the tree more
    // than 100 pixels of height.
    ASSERT_TRUE(Main->ClickMenuItem("Toggle tree navigator"));
    EXPECT_TRUE(Main->TreeNavigatorPanel->isVisible());
    EXPECT_GT(Main->TreeNavigator->height(), 100);
    EXPECT_EQ(TreeNodePath(Main->TreeNavigator->currentItem()), Dir / "dst");
    Main->ActiveColumnIndex = 1;
    // Navigating to the directory moves the tree to the active column, which is now column 1 in
    // "other".
    Main->Com_NavigateToDirectory();
    EXPECT_EQ(TreeNodePath(Main->TreeNavigator->currentItem()), Dir / "other");
}

TEST_F(TreeNavigatorMainTest, APartitionChosenShowsItsRootWithTheFirstItemFocused)
{
    // Building the file menu sets up its items, and it is hidden again so no popup stays open.
    Main->ShowFileMenuAtFocus();
    Main->FileMenu->hide();
    const QAction *partitions = Main->MenuItem("PartitionsMenu");
    ASSERT_NE(partitions, nullptr);
    ASSERT_TRUE(partitions->isEnabled());
    // The partitions submenu has one item per current partition.
    EXPECT_EQ(partitions->menu()->actions().size(),
              static_cast<qsizetype>(CurrentPartitions().size()));
    EXPECT_TRUE(Main->MenuItem("FileMenu_CopyToDir")->isEnabled());
    // The callback the menu's items call, with a directory standing for a partition's root.
    Main->GoToDirectory(Dir / "dst");
    // GoToDirectory loads the directory into the active column with its first entry, "a", active
    // and focused at index 0.
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "dst/a");
    EXPECT_EQ(Main->ActiveColumnIndex, 0);
    EXPECT_EQ(Col(0).FileList->FocusIndex, 0);
}

TEST_F(TreeNavigatorMainTest, DropToDirectoryCopiesTheActiveFileIntoTheDirectory)
{
    Main->ShowFileMenuAtFocus();
    Main->FileMenu->hide();
    // If the file dialog comes up as the modal window, the queued click confirms it. If it does
    // not, the step does nothing.
    QTimer::singleShot(0, [] {
        if (FileForm && QApplication::activeModalWidget() == FileForm)
            FileForm->OkayButton->click();
    });
    Main->CopyMoveToDir(Dir / "dst/b", "Copy");
    // A copy leaves the source in place.
    EXPECT_TRUE(fs::exists(Dir / "dst/b/file.txt"));
    EXPECT_TRUE(fs::exists(Dir / "src/file.txt"));
    EXPECT_TRUE(ShownErrors().empty());
    QTimer::singleShot(0, [] {
        if (FileForm && QApplication::activeModalWidget() == FileForm)
            FileForm->OkayButton->click();
    });
    // A destination written with a trailing delimiter is accepted, and a move removes the source.
    Main->CopyMoveToDir(Dir / "dst/a/", "Move");
    EXPECT_TRUE(fs::exists(Dir / "dst/a/file.txt"));
    EXPECT_FALSE(fs::exists(Dir / "src/file.txt"));
}

TEST_F(TreeNavigatorMainTest, ADirectoryDraggedFromTheTreeOpensInTheColumn)
{
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "dst/b");
    // Dropping the tree's selection on column 1 opens it there, with a trailing delimiter, and
    // makes column 1 active.
    Main->DropTreeOnColumn(Col(1));
    EXPECT_EQ(Col(1).ActiveTitle, Dir / "dst/b/");
    EXPECT_EQ(Main->ActiveColumnIndex, 1);
    // Only a drag that starts at the tree counts as a tree drag. The column's file list does not.
    EXPECT_TRUE(Main->IsTreeNavigatorDrag(Main->TreeNavigator));
    EXPECT_FALSE(Main->IsTreeNavigatorDrag(Col(0).FileList));
    // A column dropped on the tree expands it to that column's directory.
    const QPoint onTree = Main->TreeNavigator->mapToGlobal(QPoint(40, 40));
    // The point is inside the file list, not the tree, so the drop is refused and the tree keeps
    // "dst/b".
    EXPECT_FALSE(Main->DropColumnOnTree(Col(0), Col(0).FileList->mapToGlobal(QPoint(5, 5))));
    EXPECT_EQ(TreeNodePath(Main->TreeNavigator->currentItem()), Dir / "dst/b");
    // Inside the tree, the drop navigates to column 0's directory, which is the directory of its
    // active file src/file.txt.
    EXPECT_TRUE(Main->DropColumnOnTree(Col(0), onTree));
    EXPECT_EQ(TreeNodePath(Main->TreeNavigator->currentItem()), Dir / "src");
}

TEST_F(TreeNavigatorMainTest, TheTreeDialogItemEntersTheChosenDirectory)
{
    TTreeNavigatorForm dialog;
    // The window uses the global dialog pointer. It is reset before the local dialog goes out of
    // scope.
    TreeNavigatorForm = &dialog;
    Main->Boards.Active().Name = "Work";
    QTimer::singleShot(0, [&] {
        if (!dialog.isVisible()) return;
        // While the dialog is up, its locations tree must hold at least one item.
        EXPECT_GE(dialog.LocationsTreeView->topLevelItemCount(), 1);
        NavigateToTreeDirectory(dialog.FileSystemTreeView, Dir / "dst/b");
        dialog.OkayButton->click();
    });
    Main->Com_TreeNavigatorDialog();
    TreeNavigatorForm = nullptr;
    // The chosen directory opens in the active column, column 0, with a trailing delimiter.
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "dst/b/");
}

TEST_F(TreeNavigatorMainTest, WindowScreenshotWithAnExpandedBranch)
{
    // A sample tree with nested, hidden and linked directories, plus two files among the
    // directories, for the picture.
    for (const char *name : {"Documents/Letters",
                             "Documents/Reports/2026",
                             "Music",
                             "Pictures/Family",
                             "Pictures/Holidays",
                             ".config",
                             "projects/alpha"})
        fs::create_directories(Dir / name);
    for (const char *name : {"Documents/Reports/summary.txt", "Documents/Reports/budget.ods"})
        Dir.WriteFile(name, "x");
    fs::create_directory_symlink(Dir / "projects/alpha", Dir / "current");
    // The tree is rebuilt from the sample directory alone.
    Main->TreeNavigator->clear();
    LoadTreeWithMounts(Main->TreeNavigator, {Mount(Dir.Path())});
    ProgramOptions.SynchronizeColumn = true;
    Main->ActiveColumnIndex = 1;
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "Pictures");
    // Navigating to two branches one after the other leaves both "Pictures" and
    // "Documents/Reports" expanded.
    NavigateToTreeDirectory(Main->TreeNavigator, Dir / "Documents/Reports");
    Main->TreeNavigator->setFocus();
    // Lets pending layout and painting run before the window is grabbed.
    QCoreApplication::processEvents();
    // With synchronisation, column 1 follows and its active entry is "2026".
    EXPECT_EQ(Col(1).ActiveTitle, Dir / "Documents/Reports/2026");
    EXPECT_EQ(Main->TreeNavigatorTitle->Caption(), Dir / "Documents/Reports");
    const QImage picture = Main->grab().toImage();
    // The picture is written as PNG into the test output folder, and the test fails if saving
    // fails.
    ASSERT_TRUE(picture.save(
        QString::fromStdString(TestOutputPath("TreeNavigator-window.png")), "PNG"));
}
