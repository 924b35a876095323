// Fuzzes container files: TContainer::Load of the first container's file "01.txt", then the
// container's items as a column lists them.
#include "app/containers/Containers.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

std::string ContainersFolder()
{
    return FuzzDirectory() + "Containers/";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::filesystem::create_directories(ContainersFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    static const std::string folder = ContainersFolder();
    TContainer container(0);
    WriteFuzzFile(folder + container.FileName(), data, size);
    container.Load(folder);
    container.ColumnItems();
    for (int i = 0; i < container.ItemCount() && i < 4; ++i)
        container.IsDuplicate(container.ItemTitle(i));
    return 0;
}
