// Fuzzes the desktop's application entries: Platform::ReadDesktopApplication, then the command
// lines of the entry's Exec fields (its own and its actions') for two files.
#include "fuzz/FuzzSupport.h"
#include "platform/DesktopApplications.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// In the user's own folder of application entries, as the menus find them.
std::string EntryPath()
{
    return FuzzDirectory() + "data/applications/org.example.App.desktop";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::filesystem::create_directories(FuzzDirectory() + "data/applications");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BeginFuzzInput();
    static const std::string path = EntryPath();
    WriteFuzzFile(path, data, size);
    Platform::TDesktopApplication application;
    if (!Platform::ReadDesktopApplication(path, application)) return 0;
    const std::vector<std::string> files = {"/tmp/a file.txt", "file:///tmp/b%20c.png"};
    Platform::ExecCommandLines(application.Exec, files);
    for (const Platform::TDesktopAction &action : application.Actions)
        Platform::ExecCommandLines(action.Exec, {files.front()});
    return 0;
}
