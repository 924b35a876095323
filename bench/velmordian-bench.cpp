// velmordian-bench: each subcommand prints one line, its result and the seconds its timed
// work took.
#include "app/columns/Column.h"
#include "bench/Benchmarks.h"
#include "platform/System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the list of subcommands to standard error and returns 2, the exit code for bad arguments.
// main returns it for a missing or unknown subcommand, and ColumnsLayoutBench returns it for a
// missing or non-positive count. A subcommand added to main needs its line in this text as well.
int Usage()
{
    std::fprintf(stderr,
                 "usage: velmordian-bench SUBCOMMAND [ARGS]\n"
                 "  columns-layout N   lays out 1..10 columns N times; prints the width total\n"
                 "  sha1 FILE          hashes the file from memory; prints the digest\n"
                 "  hash FILE          hashes the file as the program does; prints the digest\n"
                 "  copy SRC DST       copies a file as the program does; prints the bytes\n"
                 "  list DIR [MODE]    loads a column off-screen; prints the item count\n"
                 "  engine-copy SRC DSTDIR [--no-progress]\n"
                 "                     the file dialog's Copy of a file or tree; prints the bytes\n"
                 "  thumbs DIR [BOX] [--disk]\n"
                 "                     renders the folder's pictures as thumbnails (BOX default\n"
                 "                     160; --disk with the thumbnails on disk); prints the count\n"
                 "  steg-in FILE CARRIER PASSWORD ITERATIONS OUT.png\n"
                 "                     hides FILE in CARRIER; prints the integrity code\n"
                 "  steg-out PICTURE PASSWORD ITERATIONS DSTDIR\n"
                 "                     takes the hidden file out; prints its name\n"
                 "  steg-reference CARRIER OUT.png\n"
                 "                     loads and saves the picture with Qt alone\n"
                 "  search DIR TEXT    content search below DIR; prints the number found\n"
                 "  search-names DIR FILTER\n"
                 "                     name search below DIR; prints the number found\n"
                 "  search-results DIR FILTER\n"
                 "                     the same from the dialog, its found list shown\n"
                 "  duplicates FILE DIR\n"
                 "                     the duplicates of FILE below DIR; prints the number found\n"
                 "  view FILE W H [MAXTEXTSIZE]\n"
                 "                     loads the file into an off-screen viewer of W x H (text\n"
                 "                     limit default -1); prints the shown size\n"
                 "  idle-cost COLUMNS SECONDS\n"
                 "                     the main window idle with COLUMNS columns on different\n"
                 "                     directories; prints its share of one core\n"
                 "  monitor-latency TIMES\n"
                 "                     another program's change until the header is struck out\n"
                 "  monitor-storm FILES\n"
                 "                     FILES files created at once: header marks and reloads\n"
                 "  drop-urls COUNT    COUNT dropped addresses until the File-drop menu is up\n"
                 "  startup [PROGRAM] [RUNS]\n"
                 "                     the program started until its first column is painted\n"
                 "  multi-rename DIR COUNT\n"
                 "                     shifts a chain of COUNT numbered files by one number, and\n"
                 "                     renames COUNT files plainly as the reference\n"
                 "  tree-expand DIR    expands DIR in the directory tree and paints its first\n"
                 "                     page; prints the number of children\n"
                 "  folder-menu N [ROUNDS]\n"
                 "                     fills a menu from a folder of N entries; prints the items\n"
                 "                     and the seconds of a fill and of a plain listing\n"
                 "  find-box DIR TEXT  types TEXT into a column's find box, then as a filter;\n"
                 "                     prints the slowest keystrokes in milliseconds\n"
                 "  archive-list ARCHIVE\n"
                 "                     lists the archive's members; prints their number\n"
                 "  archive-extract ARCHIVE DIR\n"
                 "                     extracts the archive into DIR; prints the bytes\n"

                 "  trash list         every trashed item: its original path and deletion date\n"
                 "  trash restore ORIGINAL_PATH\n"
                 "                     restores the newest item trashed from that path\n");
    // This is the same code 2 that ViewBench returns for its own bad arguments, so a script can
    // tell a usage error from a failed run, which returns 1.
    return 2;
}

} // namespace

// Each round lays out a growing set of columns: one weight is added at a time, from 1 up to 10,
// and ColumnWidths is called after each addition. That makes 10 layouts per round. Every width
// returned is added to the total, so the work cannot be skipped, and two builds can be compared by
// checking that they print the same total.
int ColumnsLayoutBench(int argc, char **argv)
{
    if (argc < 3) return Usage();
    // strtol gives 0 for text that is not a number, so "abc" leads to Usage. It stops at the first
    // non-digit, so "12x" runs 12 rounds.
    const long rounds = std::strtol(argv[2], nullptr, 10);
    if (rounds <= 0) return Usage();
    const auto start = std::chrono::steady_clock::now();
    long long total = 0;
    for (long r = 0; r < rounds; ++r) {
        std::vector<TColumnWeight> weights;
        for (int n = 1; n <= 10; ++n) {
            // The pairs repeat with n: n = 1 gives {2, 2}, n = 2 gives {3, 3}, n = 3 gives {1, 4}
            // and n = 4 gives {2, 1}. The result is a mix of unequal weights rather than one
            // repeated value.
            weights.push_back({n % 3 + 1, n % 4 + 1});
            // The width to fill goes from 1000 to 1499 and then wraps. Round 0 and round 500 both
            // lay out 1000, so the same layouts recur when the count is large.
            for (const int width : ColumnWidths(weights, 1000 + static_cast<int>(r % 500), 1)) total += width;
        }
    }
    // Only the layout loop is timed. Parsing the arguments and printing the result are outside the
    // measured span.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The output is the width total, then the seconds to six decimals, on one line, as every
    // subcommand prints its result.
    std::printf("%lld %.6f\n", total, seconds);
    return 0;
}

// Picks the subcommand by exact comparison with argv[1]. Each benchmark receives the whole argc
// and argv, so its own arguments start at argv[2] and it checks their count itself. The
// comparisons are exact, so their order does not matter.
int main(int argc, char **argv)
{
    // With no subcommand at all, the usage text is printed and the exit code is 2.
    if (argc < 2) return Usage();
    // The process keeps its memory as the program's start-up sets it.
    Platform::ReturnLargeBlocksWhenFreed();
    if (std::strcmp(argv[1], "columns-layout") == 0) return ColumnsLayoutBench(argc, argv);
    if (std::strcmp(argv[1], "sha1") == 0) return Sha1Bench(argc, argv);
    if (std::strcmp(argv[1], "hash") == 0) return HashBench(argc, argv);
    if (std::strcmp(argv[1], "copy") == 0) return CopyBench(argc, argv);
    if (std::strcmp(argv[1], "list") == 0) return ListBench(argc, argv);
    if (std::strcmp(argv[1], "engine-copy") == 0) return EngineCopyBench(argc, argv);
    if (std::strcmp(argv[1], "archive-list") == 0) return ArchiveListBench(argc, argv);
    if (std::strcmp(argv[1], "archive-extract") == 0) return ArchiveExtractBench(argc, argv);
    if (std::strcmp(argv[1], "thumbs") == 0) return ThumbsBench(argc, argv);
    // The three steg subcommands share StegBench, which has to tell them apart by argv[1].
    if (std::strcmp(argv[1], "steg-in") == 0 || std::strcmp(argv[1], "steg-out") == 0 ||
        std::strcmp(argv[1], "steg-reference") == 0)
        return StegBench(argc, argv);
    if (std::strcmp(argv[1], "search") == 0) return SearchBench(argc, argv);
    if (std::strcmp(argv[1], "tree-expand") == 0) return TreeExpandBench(argc, argv);
    if (std::strcmp(argv[1], "search-names") == 0) return SearchNamesBench(argc, argv);
    if (std::strcmp(argv[1], "search-results") == 0) return SearchResultsBench(argc, argv);
    if (std::strcmp(argv[1], "duplicates") == 0) return DuplicatesBench(argc, argv);
    if (std::strcmp(argv[1], "view") == 0) return ViewBench(argc, argv);
    if (std::strcmp(argv[1], "idle-cost") == 0) return IdleCostBench(argc, argv);
    if (std::strcmp(argv[1], "monitor-latency") == 0) return MonitorLatencyBench(argc, argv);
    if (std::strcmp(argv[1], "monitor-storm") == 0) return MonitorStormBench(argc, argv);
    if (std::strcmp(argv[1], "drop-urls") == 0) return DropUrlsBench(argc, argv);
    if (std::strcmp(argv[1], "startup") == 0) return StartupBench(argc, argv);
    if (std::strcmp(argv[1], "multi-rename") == 0) return MultiRenameBench(argc, argv);
    if (std::strcmp(argv[1], "folder-menu") == 0) return FolderMenuBench(argc, argv);
    if (std::strcmp(argv[1], "find-box") == 0) return FindBoxBench(argc, argv);
    // "trash" takes a further word, "list" or "restore", which TrashBench reads from argv[2].
    if (std::strcmp(argv[1], "trash") == 0) return TrashBench(argc, argv);
    // A name that matches no subcommand gets the usage text and exit code 2.
    return Usage();
}
