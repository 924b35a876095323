// Fuzzes play-lists: ReadPlayListFile of the input as an ".m3u" list (relative titles, "#"
// lines) and as an ".mpl" list (full paths only).
#include "app/media/MediaPlayer.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The titles of "file://" lines are decoded by Qt.
    StartOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string lists[] = {FuzzDirectory() + "list.m3u", FuzzDirectory() + "list.mpl"};
    for (const std::string &list : lists) {
        BeginFuzzInput();
        WriteFuzzFile(list, data, size);
        ReadPlayListFile(list);
    }
    BeginFuzzInput();
    return 0;
}
