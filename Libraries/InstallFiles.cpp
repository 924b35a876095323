// What an installation leaves: the record of the paths it created and the desktop entries.
#include "Libraries/File.h"
#include "Libraries/Install.h"
#include "platform/FileHandle.h"

const char *const InstalledProgramName = "Velmordian";
const char *const InstalledEntryName = "velmordian.desktop";

namespace {

// The first line of a record; the paths follow, each ended by a NUL byte, so that any name
// (a line feed in it included) comes back as it was.
constexpr const char *RecordSignature = "Velmordian installation record 1\n";

} // namespace

std::string InstallRecordPath(const std::string &directory)
{
    return IncludeTrailingBackslash(directory) + ".velmordian-install";
}

std::string InstallRecordText(const std::vector<std::string> &paths)
{
    std::string text = RecordSignature;
    for (const std::string &path : paths) {
        text += path;
        text += '\0';
    }
    return text;
}

bool ParseInstallRecord(const std::string &text, std::vector<std::string> &paths)
{
    paths.clear();
    const std::string signature = RecordSignature;
    if (text.compare(0, signature.size(), signature) != 0) return false;
    std::size_t at = signature.size();
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        // An unended last path is a record cut short: what it names may be incomplete.
        if (end == std::string::npos) return false;
        std::string path = text.substr(at, end - at);
        if (!path.empty() && path.front() == '/') paths.push_back(std::move(path));
        at = end + 1;
    }
    return true;
}

std::string DesktopExecArgument(const std::string &argument)
{
    // Quoted always; inside the quotes the characters that keep a meaning get a backslash.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The key's value is a string: its own escapes apply first when it is read.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        case '%': value += "%%"; break;
        default: value += c;
        }
    }
    return value;
}

std::string InstalledDesktopEntry(const std::string &program, const std::string &readme)
{
    const std::string exec = DesktopExecArgument(program);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmordian\n"
           "GenericName=File manager\n"
           "Comment=Browse and work on files in columns side by side\n"
           "Exec=" + exec + " %U\n"
           "Terminal=false\n"
           "Categories=Utility;FileManager;\n"
           "MimeType=inode/directory;\n"
           "Actions=Uninstall;Readme;\n"
           "\n"
           "[Desktop Action Uninstall]\n"
           "Name=Uninstall\n"
           "Exec=" + exec + " --uninstall\n"
           "\n"
           "[Desktop Action Readme]\n"
           "Name=Readme\n"
           "Exec=xdg-open " + DesktopExecArgument(readme) + "\n";
}

std::string ExistingDesktopDirectory()
{
    // The folder is looked up without being made: a user without one gets no desktop entry.
    const std::string desktop = GetSystemDirectoryPathIfPresent(sfDesktop);
    return !desktop.empty() && Platform::DirectoryExists(desktop) ? desktop : std::string();
}
