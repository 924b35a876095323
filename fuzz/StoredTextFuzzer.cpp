// Fuzzes stored text lists: TStoredTextList::LoadFrom, then the typed reads every owner of a
// list uses, and the list written back as text.
#include "Libraries/StoredTextList.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs every typed read on the loaded list with fixed defaults and bounds; most read types are
// called twice, so both variants are exercised (empty text allowed with length 8, a combo with no
// choices, a list read with limit 50 and then 0).
void ReadTyped(TStoredTextList &list)
{
    std::string text = "default";
    list.ReadString("Main", "Text", text, false, 255);
    list.ReadString("Main", "Empty", text, true, 8);
    std::int32_t number = 5;
    list.ReadInteger("Main", "Number", number, -1000, 1000);
    bool flag = false;
    list.ReadBool("Main", "Flag", flag);
    std::uint32_t color = 0;
    list.ReadColor("Main", "Color", color);
    std::string item = "Two";
    list.ReadComboItem("Main", "Item", item, {"One", "Two", "Three"});
    list.ReadComboItem("Main", "Item", item, {});
    std::int32_t choice = 10;
    list.ReadComboNumber("Main", "Choice", choice, {"1", "10", "100", "x"});
    std::vector<std::string> items;
    list.ReadList("List", items, true, 50);
    list.ReadList("List", items, false, 0);
    const TFormBounds form{10, 20, 300, 200};
    const TFormBounds workArea{0, 0, 1024, 768};
    list.ReadFormBounds("Main", "XPos", form, "YSize", "XSize", "YPos", workArea);
    list.SectionExists("List");
    list.ValueExists("Main", "Text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    // Static, so the path is built once and every input overwrites the same file.
    static const std::string path = FuzzDirectory() + "list.ini";
    WriteFuzzFile(path, data, size);
    TStoredTextList list;
    // The reads run from OnLoad, inside LoadFrom; its flag argument is ignored.
    list.OnLoad = [](TStoredTextList &loaded, bool) { ReadTyped(loaded); };
    list.LoadFrom(path);
    // After loading, a value holding a backslash and CR LF is written and the List section erased,
    // then Text renders the result.
    list.WriteString("Main", "Text", "written\\back\r\n");
    list.EraseSection("List");
    list.Text();
    return 0;
}
