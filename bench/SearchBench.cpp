// velmordian-bench search DIR TEXT, search-names DIR FILTER, duplicates FILE DIR: the file
// search as the dialog runs it, without the window; search-results DIR FILTER: the name search
// from the dialog with its found list shown, against the same search without the window.
#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/search/SearchFileDialog.h"
#include "app/search/SearchFoundList.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <cstdio>
#include <string>

namespace {

// The resident memory of the process (or its peak so far), from /proc/self/status.
long long ResidentKilobytes(const char *key = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
    return 0;
}

long long PeakResidentKilobytes()
{
    return ResidentKilobytes("VmHWM:");
}

int RunSearch(TFileSearch &search, const std::string &directory)
{
    const auto start = std::chrono::steady_clock::now();
    search.Start();
    search.ProcessDir(directory);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.6f\n", search.Found.size(), seconds);
    if (search.Errors > 0) std::fprintf(stderr, "%d errors\n", search.Errors);
    return 0;
}

} // namespace

int SearchBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench search DIR TEXT\n");
        return 2;
    }
    TFileSearch search;
    search.Options.NameFilter = "*";
    search.Options.FileParts = "Content";
    search.Options.FindDirectories = false;
    bool hasShort = false;
    search.Options.TextFilters = MakeSearchFilters(argv[3], false, hasShort);
    return RunSearch(search, argv[2]);
}

int SearchNamesBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench search-names DIR FILTER\n");
        return 2;
    }
    SetDefaultExtensionLists();
    TFileSearch search;
    search.Options.NameFilter = ExpandNameFilter(argv[3], false);
    return RunSearch(search, argv[2]);
}

int SearchResultsBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench search-results DIR FILTER\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    SetDefaultExtensionLists();
    std::string directory = std::filesystem::absolute(argv[2]).lexically_normal().string();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();

    // The search itself, without a window: once before the dialog and once after, the faster
    // one counts (the first also fills the file system's caches for both).
    const auto searchAlone = [&](std::size_t &count) {
        TFileSearch bare;
        bare.Options.NameFilter = ExpandNameFilter(argv[3], false);
        const auto start = std::chrono::steady_clock::now();
        bare.Start();
        bare.ProcessDir(IncludeTrailingBackslash(directory));
        count = bare.Found.size();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::size_t bareCount = 0;
    double searchSeconds = searchAlone(bareCount);

    // The same search from the dialog, its found list shown and painted.
    TMainForm form;
    form.BusyCount = 0;
    form.Initialised = true;
    SearchFileForm = new TSearchFileForm(&form);
    TColumn &column = *form.Columns[0];
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, directory);
    double dialogSeconds = 0;
    int shown = 0;
    const long long before = ResidentKilobytes();
    QTimer::singleShot(0, [&] {
        SearchFileForm->NameFilterComboBox->setEditText(QString::fromUtf8(argv[3]));
        SearchFileForm->RecursiveCheckBox->setChecked(true);
        // As the search without the window searches.
        const TSearchOptions defaults;
        SearchFileForm->FindDirsCheckBox->setChecked(defaults.FindDirectories);
        SearchFileForm->FindFilesCheckBox->setChecked(defaults.FindFiles);
        SearchFileForm->ConsiderAllSelectedCheckBox->setChecked(false);
        const auto clicked = std::chrono::steady_clock::now();
        SearchFileForm->SearchNamesButton->click();
        SearchFileForm->FoundItemsListBox->repaint();
        dialogSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        shown = SearchFileForm->FoundItemsListBox->count();
        SearchFileForm->reject();
    });
    column.Com_Search();
    const long long grown = ResidentKilobytes() - before;
    searchSeconds = std::min(searchSeconds, searchAlone(bareCount));

    std::fprintf(stderr, "memory per result in the dialog: %.0f bytes\n",
                 shown > 0 ? grown * 1024.0 / shown : 0.0);
    std::fprintf(stderr, "search alone: %zu results in %.6f s; ratio %.2f; peak memory %lld KiB\n",
                 bareCount, searchSeconds, searchSeconds > 0 ? dialogSeconds / searchSeconds : 0.0,
                 PeakResidentKilobytes());
    std::printf("%d %.6f\n", shown, dialogSeconds);
    delete SearchFileForm;
    SearchFileForm = nullptr;
    return 0;
}

int DuplicatesBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench duplicates FILE DIR\n");
        return 2;
    }
    TFileSearch search;
    search.Options.NameFilter = "*";
    search.Options.DuplicateReference = argv[2];
    return RunSearch(search, argv[3]);
}
