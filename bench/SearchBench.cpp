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

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <cstdio>
#include <string>

namespace {

// The most resident memory of the process so far, from /proc/self/status.
long long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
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
    std::string directory = argv[2];
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();

    // The search itself, without a window.
    TFileSearch bare;
    bare.Options.NameFilter = ExpandNameFilter(argv[3], false);
    auto start = std::chrono::steady_clock::now();
    bare.Start();
    bare.ProcessDir(IncludeTrailingBackslash(directory));
    const double searchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t bareCount = bare.Found.size();
    bare.Start();

    // The same search from the dialog, its found list shown and painted.
    TMainForm form;
    form.BusyCount = 0;
    form.Initialised = true;
    SearchFileForm = new TSearchFileForm(&form);
    TColumn &column = *form.Columns[0];
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, directory);
    double dialogSeconds = 0;
    int shown = 0;
    QTimer::singleShot(0, [&] {
        SearchFileForm->NameFilterComboBox->setEditText(QString::fromUtf8(argv[3]));
        SearchFileForm->RecursiveCheckBox->setChecked(true);
        SearchFileForm->FindDirsCheckBox->setChecked(bare.Options.FindDirectories);
        SearchFileForm->FindFilesCheckBox->setChecked(bare.Options.FindFiles);
        SearchFileForm->ConsiderAllSelectedCheckBox->setChecked(false);
        const auto clicked = std::chrono::steady_clock::now();
        SearchFileForm->SearchNamesButton->click();
        SearchFileForm->FoundItemsListBox->repaint();
        dialogSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        shown = SearchFileForm->FoundItemsListBox->count();
        SearchFileForm->reject();
    });
    column.Com_Search();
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
