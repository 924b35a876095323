// What an installation leaves: the record of the paths it created, the desktop entries, the
// launcher and the icons, and the tests of whether they still belong to an installation.
#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Install.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/Links.h"
#include "platform/System.h"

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

bool NeedsExecQuotes(const std::string &path)
{
    return path.find_first_of(" \t\n\r\"'\\><~|&;$*?#()`%") != std::string::npos;
}

std::string DesktopExecProgram(const std::string &program)
{
    return NeedsExecQuotes(program) ? DesktopExecArgument(program) : program;
}

std::string InstalledDesktopEntry(const std::string &command, const std::string &readme, bool folderHandler)
{
    const std::string exec = DesktopExecProgram(command);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmordian\n"
           "GenericName=File manager\n"
           "Comment=Browse and work on files in columns side by side\n"
           "Icon=velmordian\n"
           "Exec=" + exec + " %U\n"
           "Terminal=false\n"
           "Categories=System;FileTools;FileManager;\n" +
           std::string(folderHandler ? "MimeType=inode/directory;\n" : "") +
           "Actions=Uninstall;Readme;\n"
           "\n"
           "[Desktop Action Uninstall]\n"
           "Name=Uninstall\n"
           "Icon=velmordian\n"
           "Exec=" + exec + " --uninstall\n"
           "\n"
           "[Desktop Action Readme]\n"
           "Name=Readme\n"
           "Exec=xdg-open " + DesktopExecArgument(readme) + "\n";
}

std::string InstalledEntryStem(int number)
{
    return number <= 1 ? std::string("velmordian") : "velmordian-" + std::to_string(number);
}

bool EntryStartsProgram(const std::string &entry, const std::string &program)
{
    Platform::TEntryStatus status;
    if (!Platform::EntryStatus(entry, status, false) || !status.IsRegular) return false;
    TLinkFile link;
    link.Load(entry, false);
    const bool read = !FunStatContext.IsError();
    // Another program's entry that cannot be read is simply not ours.
    FunStatContext.Reset(fsPerfect);
    return read && !link.reference.empty() && Platform::SameFile(link.reference, program);
}

bool LauncherLeadsTo(const std::string &launcher, const std::string &program)
{
    std::string target;
    return Platform::ReadLinkText(launcher, target) && target == program;
}

bool ProgramIconInUse(const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders) {
        std::vector<std::string> names;
        if (folder.empty() || !Platform::ListDirectoryNames(folder, names)) continue;
        for (const std::string &name : names) {
            std::string head;
            if (!IsShortcut(name) || !Platform::ReadFileHead(IncludeTrailingBackslash(folder) + name, 65536, head))
                continue;
            if (("\n" + head + "\n").find("\nIcon=velmordian\n") != std::string::npos) return true;
        }
    }
    return false;
}

std::string UserLauncherDirectory()
{
    return Platform::Environment("HOME") + "/.local/bin/";
}

std::string UserIconDirectory()
{
    return IncludeTrailingBackslash(GetSystemDirectoryPathIfPresent(sfApplicationData)) + "icons/hicolor/";
}

std::string ExistingDesktopDirectory()
{
    // The folder is looked up without being made: a user without one gets no desktop entry.
    const std::string desktop = GetSystemDirectoryPathIfPresent(sfDesktop);
    return !desktop.empty() && Platform::DirectoryExists(desktop) ? desktop : std::string();
}
