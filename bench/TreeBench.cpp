// velmordian-bench tree-expand DIR: expands DIR as a root of the directory tree off-screen and
// paints the first page of its children, as the tree shows them.
#include "app/navigation/TreeNavigator.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int TreeExpandBench(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmordian-bench tree-expand DIR\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    TTreeNavigatorView tree;
    tree.resize(300, 700);
    TMountEntry root;
    root.MountPoint = argv[2];
    while (root.MountPoint.size() > 1 && root.MountPoint.back() == '/')
        root.MountPoint.pop_back();
    LoadTreeWithMounts(&tree, {root});
    tree.show();
    QImage page(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    tree.viewport()->render(&page);
    const auto start = std::chrono::steady_clock::now();
    ExpandTreeNode(&tree, tree.topLevelItem(0));
    // A branch that outlasts the tree's short wait comes later (a placeholder child meanwhile).
    QTreeWidgetItem *branch = tree.topLevelItem(0);
    while (branch->childCount() == 1 && branch->child(0)->data(0, TreeRolePlaceholder).toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    tree.viewport()->render(&page);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f\n", tree.topLevelItem(0)->childCount(), seconds);
    return 0;
}
