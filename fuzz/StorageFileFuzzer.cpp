// Fuzzes the options data file "Velmordian.vdo": TFileStorage::Load with the main window's
// reader of the boards and histories (TMainForm::ReadOptionsData), for every version a file
// may name in its header.
//
// Input: one control byte, then the file. With the control byte even the integrity check in
// the header is set to match the payload before the file is written, so the mutations reach the
// records; odd, the file is written as it came, so the header checks themselves are fuzzed.
#include "Libraries/MemoryStorage.h"
#include "app/main/MainDialog.h"
#include "fuzz/FuzzMainWindow.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void PutUInt32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartOffscreenApplication(argc, argv);
    FuzzMainWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    BeginFuzzInput();
    TFileStorage &storage = FuzzMainWindow().OptionsStorage;
    std::vector<std::uint8_t> file(data + 1, data + size);
    const auto header = static_cast<std::size_t>(TFileStorage::HeaderSize);
    if ((data[0] & 1) == 0 && file.size() >= header) {
        const auto payload = static_cast<std::uint32_t>(file.size() - header);
        PutUInt32(file.data(),
                  PayloadChecksum(file.data() + header, payload, SignatureSeed(storage.signature)));
    }
    WriteFuzzFile(storage.fileName, file.data(), file.size());
    storage.Load();
    return 0;
}
