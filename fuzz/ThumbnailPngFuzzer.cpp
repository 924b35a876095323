// Fuzzes the thumbnails of the desktop's thumbnail cache: GetSysThumbnailFromFile finds the
// input as the cached PNG of a picture and reads its "Thumb::URI" and "Thumb::MTime" texts.
#include "Libraries/FileLink.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/time.h>

namespace {

// The picture the thumbnail is of. Its modification time is fixed, so that the "Thumb::MTime"
// of the seeds matches; its address lies in the scratch folder, which differs from run to run,
// and libFuzzer learns it from the comparison of "Thumb::URI".
std::string Subject()
{
    return FuzzDirectory() + "picture.jpg";
}

constexpr long SubjectModified = 1700000000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string subject = Subject();
    WriteFuzzFile(subject, nullptr, 0);
    const timeval times[2] = {{SubjectModified, 0}, {SubjectModified, 0}};
    utimes(subject.c_str(), times);
    std::filesystem::create_directories(FuzzDirectory() + "cache/thumbnails/normal");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    // XDG_CACHE_HOME is the scratch folder's "cache/".
    static const std::string thumbnail = FuzzDirectory() + "cache/thumbnails/normal/" +
                                         Md5HexDigest(FileUriOfPath(Subject())) + ".png";
    WriteFuzzFile(thumbnail, data, size);
    GetSysThumbnailFromFile(Subject(), 128, 128);
    return 0;
}
