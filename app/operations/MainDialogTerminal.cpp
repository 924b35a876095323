// "Open terminal here": the user's terminal in the active column's folder.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "platform/Shell.h"

#include <cerrno>

namespace {

constexpr const char *ThisUnit = "MainDialog";

// The folder of the active column: the directory listed, the folder of a container's item, the
// mount point of a partition; empty when there is none.
std::string FolderOfColumn(const TColumn &column)
{
    if (IsDrivePath(column.ActiveTitle)) return column.ActiveTitle.substr(1);
    const std::string directory = ExtractDirectory(column.ActiveTitle);
    if (!directory.empty() && IsDrivePath(directory)) return directory.substr(1);
    return directory;
}

} // namespace

void TMainForm::Com_OpenTerminalHere()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_OpenTerminalHere");
    Fun.Run([&] {
        const std::string folder = FolderOfColumn(ActiveColumn());
        if (folder.empty() || !IsDirectoryPath(folder)) {
            Fun.Raise("There is no folder to open a terminal in.", folder, {}, ENOENT);
            return;
        }
        std::vector<std::string> command = Platform::UsersTerminal();
        if (command.empty()) {
            Fun.Raise("No terminal was found: set the variable TERMINAL to your terminal program, or "
                      "install one (x-terminal-emulator, xterm, ...).",
                      folder, {}, ENOENT);
            return;
        }
        const std::string program = command.front();
        command.erase(command.begin());
        // The folder is the terminal's working folder: no shell reads it.
        if (!Platform::StartDetached(program, command, folder))
            Fun.RaiseLastError("Failed to start the terminal.", program, folder);
    });
    Fun.ShowIfFailed("Failed to open a terminal.");
}
