// Fuzzes the targets symbolic links hold: TLinkFile::Load of a link whose text is the input,
// without and with resolving it. Beside the link are a file, a folder, a dangling link and a
// loop, for the texts to name.
#include "Libraries/FileLink.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest text a symbolic link holds here.
constexpr std::size_t LongestLinkText = 4095;

void Require(bool done, const std::string &what)
{
    if (done) return;
    std::perror(("velmordian fuzz: " + what).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string &folder = FuzzDirectory();
    WriteFuzzFile(folder + "file", nullptr, 0);
    Require(mkdir((folder + "dir").c_str(), 0700) == 0, "mkdir dir");
    Require(symlink("missing", (folder + "dangling").c_str()) == 0, "symlink dangling");
    Require(symlink("loop2", (folder + "loop1").c_str()) == 0, "symlink loop1");
    Require(symlink("loop1", (folder + "loop2").c_str()) == 0, "symlink loop2");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A link's text ends at its first zero byte and is never empty.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, std::min(text.find('\0'), LongestLinkText));
    if (text.empty()) return 0;
    BeginFuzzInput();
    static const std::string path = FuzzDirectory() + "link";
    unlink(path.c_str());
    Require(symlink(text.c_str(), path.c_str()) == 0, "symlink " + path);
    for (const bool resolve : {false, true}) {
        TLinkFile record;
        record.Load(path, resolve);
        BeginFuzzInput();
    }
    return 0;
}
