// velmordian-bench archive-list and archive-extract: an archive listed in one pass over its
// headers, and extracted through the file operation dialog as a column's Copy does.
#include "bench/Benchmarks.h"
#include "platform/Archive.h"

#include "Libraries/File.h"
#include "app/operations/FileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/options/OptionsDialog.h"

#include <QApplication>

#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Measured on the monotonic clock, so a change of the system time during a run does not distort
// the seconds.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The subcommand's name is argv[1] and the archive argv[2]. It prints the member count and the
// seconds on one line, and exits with 2 on a wrong argument count.
int ArchiveListBench(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmordian-bench archive-list ARCHIVE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Platform::TArchiveListing listing;
    std::string error;
    if (!Platform::ListArchive(argv[2], listing, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double seconds = SecondsSince(start);
    std::printf("%zu %.6f\n", listing.Members.size(), seconds);
    // A listing that stopped early still prints its partial count and time, but it exits with 1,
    // the same code as a failed listing.
    return listing.Complete ? 0 : 1;
}

int ArchiveExtractBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench archive-extract ARCHIVE DIR\n");
        return 2;
    }
    // The last argument of 0 keeps any platform the caller already set. Otherwise offscreen lets
    // the dialogs run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt sees only the program name, so the bench's own arguments are not parsed as Qt options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    SetDefaultExtensionLists();
    TOverwriteForm overwrite;
    // The operation reaches both forms through these globals. They are reset to null before the
    // stack objects are destroyed.
    OverwriteForm = &overwrite;
    TFileForm form;
    FileForm = &form;
    const std::string archive = FullPath(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    // The column's Copy of the archive's whole top folder, as the file operation dialog runs it.
    if (!form.Prepare(true, "Copy", false, true, "", IncludeTrailingBackslash(FullPath(argv[3])), archive + "/", {},
                      false)) {
        std::fprintf(stderr, "nothing to extract\n");
        return 1;
    }
    form.archive = archive;
    // With ocSkipAll, existing destination files are kept without asking, so no dialog waits for
    // an answer.
    overwrite.overwriteChoice = ocSkipAll;
    form.OnOkay(okOkay);
    const double seconds = SecondsSince(start);
    FileForm = nullptr;
    OverwriteForm = nullptr;
    if (form.errors > 0) std::fprintf(stderr, "%d errors\n", form.errors);
    // The processed bytes and the time are printed even when errors occurred. Any error makes the
    // exit code 1.
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(form.processedSize), seconds);
    return form.errors == 0 ? 0 : 1;
}
