// velmordian-bench folder-menu N [ROUNDS]: fills a menu from a folder of N entries as the "Send"
// and "Locations" menus are filled when the File menu opens (desktop entries, a tenth of them
// sub-folders of ten entries each); prints the items of the top level, the mean seconds of one
// fill, and the mean seconds of the reference: Qt's own sorted listing of the same folder.
#include "Libraries/UtilitiesUi.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QDir>
#include <QMenu>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteEntry(const std::filesystem::path &path)
{
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Bench\nExec=/bin/true\n";
}

} // namespace

int FolderMenuBench(int argc, char **argv)
{
    const int count = argc >= 3 ? std::atoi(argv[2]) : 0;
    const int rounds = argc >= 4 ? std::atoi(argv[3]) : 20;
    if (count < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: velmordian-bench folder-menu N [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    char pattern[] = "/tmp/velmordian-bench-menu-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path root(pattern);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        if (i % 10 == 0) {
            std::filesystem::create_directories(root / name);
            for (int j = 0; j < 10; ++j) WriteEntry(root / name / ("Item " + std::to_string(j) + ".desktop"));
        } else {
            WriteEntry(root / (name + ".desktop"));
        }
    }
    using Clock = std::chrono::steady_clock;
    int items = 0;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        QMenu menu;
        LoadMenuWithFiles(&menu, root.string() + "/", "*.desktop", [](const std::string &) {}, "", true, false, false);
        items = static_cast<int>(menu.actions().size());
    }
    const double fill = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    qsizetype listed = 0;
    const auto referenceStart = Clock::now();
    for (int r = 0; r < rounds; ++r)
        listed = QDir(QString::fromStdString(root.string()))
                     .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)
                     .size();
    const double reference = std::chrono::duration<double>(Clock::now() - referenceStart).count() / rounds;
    std::filesystem::remove_all(root);
    std::printf("folder-menu %d entries: %d items, fill %.6f s, reference listing (%lld entries) %.6f s, "
                "ratio %.2f\n",
                count,
                items,
                fill,
                static_cast<long long>(listed),
                reference,
                reference > 0 ? fill / reference : 0.0);
    return 0;
}
