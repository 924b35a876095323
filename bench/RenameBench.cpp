// velmordian-bench multi-rename DIR COUNT: a chain of COUNT numbered files shifted by one number
// (collision check and ordered renames), against plain no-replace renames of as many files to
// free names in the same run.
#include "Libraries/Error.h"
#include "Libraries/MyMath.h"
#include "app/naming/MultiRenameDialog.h"
#include "bench/Benchmarks.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Numbered(const std::string &directory, const char *stem, long n)
{
    return directory + "/" + stem + ZeroPaddedIntText(n, 7) + ".jpg";
}

} // namespace

int MultiRenameBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench multi-rename DIR COUNT\n");
        return 2;
    }
    const std::string directory = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    if (count < 1) return 2;
    std::vector<std::string> chainFrom, chainTo, plainFrom, plainTo;
    for (long i = 1; i <= count; ++i) {
        chainFrom.push_back(Numbered(directory, "img", i));
        chainTo.push_back(Numbered(directory, "img", i + 1));
        plainFrom.push_back(Numbered(directory, "ref", i));
        plainTo.push_back(Numbered(directory, "new", i));
        if (!Platform::CreateNewFile(chainFrom.back(), "c") || !Platform::CreateNewFile(plainFrom.back(), "r")) {
            std::fprintf(stderr, "cannot create the files in %s\n", directory.c_str());
            return 1;
        }
    }
    // The reference: the renames alone, in the order given, to names that are free.
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i)
        if (!Platform::RenamePath(plainFrom[static_cast<std::size_t>(i)], plainTo[static_cast<std::size_t>(i)], false))
            return 1;
    const double plain = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    const std::vector<std::string> clashes = MultiRenameCollisions(chainFrom, chainTo);
    TMultiRenameOutcome outcome;
    RenameAllTitles(chainFrom, chainTo, {}, outcome);
    const double chain = SecondsSince(start);
    if (!clashes.empty() || FunStatContext.IsError() || outcome.RenamedCount != count) {
        std::fprintf(stderr, "%s %s\n", FunStatContext.description.c_str(), FunStatContext.parameter2.c_str());
        return 1;
    }
    std::printf("files %ld chain %.6f plain %.6f ratio %.2f\n", count, chain, plain, plain > 0 ? chain / plain : 0.0);
    return 0;
}
