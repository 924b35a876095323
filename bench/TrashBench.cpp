// velmordian-bench trash list | trash restore ORIGINAL_PATH: the trash location's own listing and
// restoring, without a window; the seconds go to standard error, so that the listing stays one
// line per item.
#include "Libraries/Error.h"
#include "Libraries/TrashPlace.h"
#include "bench/Benchmarks.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A path on one line: a line break and a backslash escaped as the program's line-based files do.
std::string OneLine(const std::string &text)
{
    std::string line;
    for (const char c : text) {
        if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else if (c == '\\') line += "\\\\";
        else line += c;
    }
    return line;
}

int ListTrash()
{
    const auto start = std::chrono::steady_clock::now();
    TTrashListing listing;
    ListUserTrash(listing);
    const double seconds = SecondsSince(start);
    for (const Platform::TTrashItem &item : listing.Items) {
        const std::string origin =
            item.OriginalPath.empty() ? "(unknown origin) " + TrashedItemPath(item) : item.OriginalPath;
        std::printf("%s\t%s\n", OneLine(origin).c_str(), item.DeletionDate.c_str());
    }
    std::fprintf(stderr, "%zu items in %zu trash folders, %.6f s\n", listing.Items.size(), listing.Folders.size(),
                 seconds);
    return 0;
}

int RestoreTrashed(const std::string &originalPath)
{
    const auto start = std::chrono::steady_clock::now();
    TTrashListing listing;
    ListUserTrash(listing);
    Platform::TTrashItem item;
    if (!FindTrashedItem(listing, originalPath, item)) {
        std::fprintf(stderr, "nothing in the trash was trashed from %s\n", originalPath.c_str());
        return 1;
    }
    RestoreFromTrash(item, false);
    if (FunStatContext.IsError()) {
        std::fprintf(stderr, "%s\n", FunStatContext.ReportText().c_str());
        return 1;
    }
    std::printf("restored %s %.6f s\n", OneLine(originalPath).c_str(), SecondsSince(start));
    return 0;
}

} // namespace

int TrashBench(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[2], "list") == 0) return ListTrash();
    if (argc == 4 && std::strcmp(argv[2], "restore") == 0) return RestoreTrashed(argv[3]);
    std::fprintf(stderr, "usage: velmordian-bench trash list | trash restore ORIGINAL_PATH\n");
    return 2;
}
