// Fuzzes the archive reader: the input is listed as an archive, its first regular members are
// read into memory, and the whole of it is extracted into a scratch folder, which must never
// gain anything outside it.
#include "fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    static const std::string archive = FuzzDirectory() + "input.archive";
    static const std::string out = FuzzDirectory() + "out/inside";
    WriteFuzzFile(archive, data, size);
    Platform::TArchiveListing listing;
    std::string error;
    if (!Platform::ListArchive(archive, listing, error)) return 0;
    int read = 0;
    for (const Platform::TArchiveMember &member : listing.Members) {
        if (member.Kind != Platform::TArchiveMemberKind::Regular || ++read > 3) continue;
        std::string content;
        Platform::ReadArchiveMember(archive, member.Path, 1 << 16, content, error);
    }
    std::error_code ignored;
    std::filesystem::remove_all(FuzzDirectory() + "out", ignored);
    std::filesystem::create_directories(out);
    Platform::TExtractRequest request;
    request.Archive = archive;
    request.Destination = out;
    Platform::TExtractCallbacks callbacks;
    callbacks.Decide = [](const Platform::TArchiveMember &, const std::string &, bool exists) {
        return exists ? Platform::TExtractDecision::Replace : Platform::TExtractDecision::Write;
    };
    callbacks.AskPassword = [](const Platform::TArchiveMember &) { return std::string("password"); };
    Platform::TExtractTotals totals;
    Platform::ExtractArchive(request, callbacks, totals, error);
    // Whatever the archive held, the folder beside the destination stays empty.
    for (const auto &entry : std::filesystem::directory_iterator(FuzzDirectory() + "out"))
        if (entry.path().filename() != "inside") std::abort();
    return 0;
}
