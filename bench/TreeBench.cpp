// velmordian-bench tree-expand DIR: expands DIR as a root of the directory tree off-screen and
// paints the first page of its children, as the tree shows them.
#include "app/TreeNavigator.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QImage>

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
    while (root.MountPoint.size() > 1 && root.MountPoint.back() == '/') root.MountPoint.pop_back();
    LoadTreeWithMounts(&tree, {root});
    tree.show();
    QImage page(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    tree.viewport()->render(&page);
    const auto start = std::chrono::steady_clock::now();
    if (getenv("TREE_PHASES")) {
        auto t0 = std::chrono::steady_clock::now();
        LoadTreeWithDirectories(argv[2], &tree, tree.topLevelItem(0));
        auto t1 = std::chrono::steady_clock::now();
        tree.topLevelItem(0)->setData(0, TreeRoleLoaded, true);
        tree.topLevelItem(0)->setExpanded(true);
        auto t2 = std::chrono::steady_clock::now();
        tree.viewport()->render(&page);
        auto t3 = std::chrono::steady_clock::now();
        std::fprintf(stderr, "load %.4f expand %.4f render %.4f\n",
                     std::chrono::duration<double>(t1 - t0).count(),
                     std::chrono::duration<double>(t2 - t1).count(),
                     std::chrono::duration<double>(t3 - t2).count());
    } else {
        ExpandTreeNode(&tree, tree.topLevelItem(0));
        tree.viewport()->render(&page);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f\n", tree.topLevelItem(0)->childCount(), seconds);
    return 0;
}
