// Fuzzes desktop entries read as shortcuts: TLinkFile::Load of a ".desktop" file, without and
// with resolving its target.
#include "Libraries/FileLink.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    static const std::string path = FuzzDirectory() + "shortcut.desktop";
    WriteFuzzFile(path, data, size);
    for (const bool resolve : {false, true}) {
        TLinkFile record;
        record.Load(path, resolve);
        BeginFuzzInput();
    }
    return 0;
}
