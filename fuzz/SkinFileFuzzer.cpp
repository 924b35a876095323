// Fuzzes skin files: TSkinForm::LoadSkin of a ".vds" file, which reads the skin into the
// options and the dialog's controls.
#include "app/appearance/SkinDialog.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

TSkinForm *Form = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartOffscreenApplication(argc, argv);
    SkinOptions.Reset(true);
    Form = new TSkinForm(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    static const std::string path = FuzzDirectory() + "skin.vds";
    WriteFuzzFile(path, data, size);
    Form->LoadSkin(path);
    return 0;
}
