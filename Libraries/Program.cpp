// Where the program lives and where it keeps its files; the handler of fatal run-time errors.
#include "Libraries/Program.h"

#include "Libraries/Error.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <exception>
#include <vector>

namespace {

// The unit name that TFunScope and FunStatContext put into error reports.
constexpr const char *ThisUnit = "Program";

// Set by SetProgramDirectoryOverride and never empty-with-delimiter: either empty or ending in
// '/'; when set, ProgramDirectory returns it instead of the program file's folder.
std::string DirectoryOverride;
// Filled by SetCommandLine; until then every ProgramParameter call gives empty text.
std::vector<std::string> Parameters;
// Empty until SetProgramWorkingPath runs; ProgramWorkingPath then falls back to the temporary
// directory.
std::string WorkingPath;

std::string XdgFolder(const char *variable, const char *fallbackBelowHome)
{
    const std::string value = Platform::Environment(variable);
    // Only an absolute value is used; an unset or relative variable gives $HOME plus the fallback,
    // so HOME=/home/u and "/.cache" give "/home/u/.cache".
    if (!value.empty() && value.front() == '/') return value;
    return Platform::Environment("HOME") + fallbackBelowHome;
}

std::string WithDelimiter(std::string path)
{
    // A '/' is added only when missing; an empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

std::string ProgramFilePath()
{
    return Platform::RunningProgramFile();
}

std::string ProgramFileName()
{
    const std::string path = ProgramFilePath();
    // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    return path.substr(path.rfind('/') + 1);
}

std::string ProgramDirectory()
{
    if (!DirectoryOverride.empty()) return DirectoryOverride;
    const std::string file = ProgramFilePath();
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return "/";
    // The slash is kept: "/opt/v/app" gives "/opt/v/", so every result here ends with a delimiter.
    return file.substr(0, slash + 1);
}

std::string ProgramDirectoryFile(const std::string &name)
{
    return WithDelimiter(ProgramDirectory()) + name;
}

void SetCommandLine(int argc, char **argv)
{
    Parameters.assign(argv, argv + argc);
}

std::string ProgramParameter(int index)
{
    // Negative and out-of-range indexes give empty text rather than failing.
    if (index < 0 || index >= static_cast<int>(Parameters.size())) return {};
    return Parameters[static_cast<std::size_t>(index)];
}

std::string CurrentDirectory()
{
    return Platform::CurrentDirectory();
}

std::string TemporaryDirectory()
{
    const std::string variable = Platform::Environment("TMPDIR");
    // TMPDIR is used only when it is set and names an existing directory; otherwise "/tmp/" is
    // used.
    return WithDelimiter(!variable.empty() && Platform::DirectoryExists(variable) ? variable : "/tmp");
}

std::string PrivateTemporaryDirectory()
{
    std::string result;
    TFunScope Fun(ThisUnit, "PrivateTemporaryDirectory");
    Fun.Run([&] {
        const std::string runtime = Platform::Environment("XDG_RUNTIME_DIR");
        std::string parent;
        std::string folder;
        // The runtime folder is used only when it is absolute and exists, so only the final folder
        // is made inside it.
        if (!runtime.empty() && runtime.front() == '/' && Platform::DirectoryExists(runtime)) {
            parent = WithDelimiter(runtime);
            folder = parent + "velmordian";
        } else {
            // In the cache folder, the parent "Velmordian/" is made first with any missing
            // ancestors; failedPart names the part that could not be made.
            parent = WithDelimiter(XdgFolder("XDG_CACHE_HOME", "/.cache")) + "Velmordian/";
            folder = parent + "Temporary";
            std::string failedPart;
            if (!Platform::MakeDirectories(parent, failedPart)) {
                Fun.RaiseLastError("Failed to create directory.", failedPart);
                return;
            }
        }
        // Both branches meet here; on any failure result stays empty and the error names the
        // folder.
        if (!Platform::MakePrivateDirectory(folder)) {
            Fun.RaiseLastError("Failed to create directory.", folder);
            return;
        }
        result = folder + "/";
    });
    return result;
}

void SetProgramWorkingPath(const std::string &path)
{
    const auto slash = path.rfind('/');
    // Tests the part up to and including the last '/'; a path without '/' counts as not existing,
    // but the two-argument form then takes the no-folder branch and raises no error.
    SetProgramWorkingPath(path, slash != std::string::npos && Platform::DirectoryExists(path.substr(0, slash + 1)));
}

void SetProgramWorkingPath(const std::string &path, bool directoryExists)
{
    TFunScope Fun(ThisUnit, "SetProgramWorkingPath");
    Fun.Run([&] {
        // Kept for the programs the user starts; the process itself never changes directory,
        // so a mounted medium is not held busy.
        const auto slash = path.rfind('/');
        const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        // A path with no folder part selects the temporary directory silently.
        if (directory.empty()) {
            WorkingPath = TemporaryDirectory();
            return;
        }
        // A missing folder also selects the temporary directory, but raises the error with that
        // folder.
        if (!directoryExists) {
            WorkingPath = TemporaryDirectory();
            Fun.Raise("Failed to set working path.", directory);
            return;
        }
        WorkingPath = directory;
    });
}

std::string ProgramWorkingPath()
{
    // The fallback is evaluated on each call, so a change of TMPDIR shows until a working path is
    // set.
    return WorkingPath.empty() ? TemporaryDirectory() : WorkingPath;
}

bool ProgramDirectoryIsWritable()
{
    return Platform::DirectoryIsWritable(ProgramDirectory());
}

bool ProgramDirectoryIsPortable()
{
    // A writable folder alone is not enough: a build folder is one, and deleting it must not
    // delete the user's settings.
    return ProgramDirectoryIsWritable() &&
           Platform::DirectoryExists(ProgramDirectory() + "Options");
}

std::string OptionsDirectory()
{
    // ProgramDirectory always ends with '/', so plain concatenation is enough; both portability
    // tests run on every call.
    if (ProgramDirectoryIsPortable()) return ProgramDirectory() + "Options/";
    return WithDelimiter(XdgFolder("XDG_CONFIG_HOME", "/.config")) + "Velmordian/";
}

std::string PluginsDirectory()
{
    if (ProgramDirectoryIsPortable()) return ProgramDirectory() + "Plugins/";
    return WithDelimiter(XdgFolder("XDG_DATA_HOME", "/.local/share")) + "Velmordian/Plugins/";
}

std::string ErrorLogFileName()
{
    if (ProgramDirectoryIsPortable()) return ProgramDirectory() + "Errors.log";
    return WithDelimiter(XdgFolder("XDG_STATE_HOME", "/.local/state")) + "Velmordian/Errors.log";
}

std::string HelpDirectory()
{
    // The help folder stays in the program's folder whether the copy is portable or not.
    return ProgramDirectory() + "Help/";
}

void SetProgramDirectoryOverride(const std::string &directory)
{
    // Empty text clears the override; anything else is stored with a trailing delimiter.
    DirectoryOverride = directory.empty() ? std::string() : WithDelimiter(directory);
}

void TerminateProgramFun()
{
    const char *const text = "Abort intercepted.\r\nProgram must be terminated.";
    // The error is recorded, its show context set and the text shown, then the shared status is
    // reset to fsPerfect before the process ends.
    FunStatContext.Raise(fsError, ThisUnit, "TerminateProgramFun", __LINE__, text);
    FunStatContext.SetShowContext(ThisUnit, "TerminateProgramFun", __LINE__);
    FunStatContext.Show(text);
    FunStatContext.Reset(fsPerfect);
    Platform::TerminateProcessNow(1);
}

void InstallTerminateHandler()
{
    // std::set_terminate replaces the previous handler for the whole process; it runs whenever
    // std::terminate is called, as for an uncaught exception.
    std::set_terminate(&TerminateProgramFun);
}
