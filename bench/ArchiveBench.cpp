// velmordian-bench archive-list and archive-extract: an archive listed in one pass over its
// headers, and extracted as a column's Copy does.
#include "bench/Benchmarks.h"
#include "platform/Archive.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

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
    return listing.Complete ? 0 : 1;
}

int ArchiveExtractBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench archive-extract ARCHIVE DIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Platform::TExtractRequest request;
    request.Archive = argv[2];
    request.Destination = argv[3];
    Platform::TExtractTotals totals;
    std::string error;
    unsigned long long failures = 0;
    Platform::TExtractCallbacks callbacks;
    callbacks.Failed = [&](const Platform::TArchiveMember &member, const std::string &message, int) {
        if (++failures <= 5) std::fprintf(stderr, "%s: %s\n", member.Path.c_str(), message.c_str());
    };
    const bool done = Platform::ExtractArchive(request, callbacks, totals, error);
    const double seconds = SecondsSince(start);
    if (!done) std::fprintf(stderr, "%s\n", error.c_str());
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(totals.Bytes), seconds);
    return done && failures == 0 ? 0 : 1;
}
