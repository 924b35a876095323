// Fuzzes the options text file "Velmordian.ini": TStoredTextList::Load with the main window's
// reader (TMainForm::ReadOptionsText), which hands the list to every dialog that keeps its
// settings there, the skin, the containers' titles, the player and the extension lists.
#include "Libraries/StoredTextList.h"
#include "app/main/MainDialog.h"
#include "fuzz/FuzzMainWindow.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartOffscreenApplication(argc, argv);
    FuzzMainWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    TStoredTextList &list = FuzzMainWindow().StoredTexts;
    WriteFuzzFile(list.FileName(), data, size);
    list.Load();
    return 0;
}
