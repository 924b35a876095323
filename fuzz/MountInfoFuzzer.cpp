// Fuzzes the mount table's text (/proc/self/mountinfo): ParseMountInfo, then the choice of the
// partitions among the mounts, as CurrentPartitions does with the kernel's text.
#include "Libraries/File.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    const std::string text(reinterpret_cast<const char *>(data), size);
    SelectPartitions(ParseMountInfo(text));
    return 0;
}
