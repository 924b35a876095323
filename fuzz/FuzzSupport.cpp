// What the fuzz targets share: the scratch folder, input files and the offscreen application.
#include "fuzz/FuzzSupport.h"

#include "Libraries/ColorDialog.h"
#include "Libraries/Error.h"
#include "Libraries/Program.h"
#include "platform/Locale.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Removes the scratch folder at a normal end; after a crash it stays for a look.
struct TScratch
{
    std::string Path;
    ~TScratch()
    {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
};

void PointInto(const char *variable, const std::string &folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    setenv(variable, folder.c_str(), 1);
}

} // namespace

// The application and the windows live until the process ends, and Qt keeps its font engines to
// the end: only what an input leaves behind counts, which libFuzzer checks after each input.
extern "C" const char *__lsan_default_options()
{
    return "leak_check_at_exit=0";
}

const std::string &FuzzDirectory()
{
    static TScratch scratch;
    if (!scratch.Path.empty()) return scratch.Path;
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") +
                          "/velmordian-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("velmordian fuzz: cannot make the scratch folder");
        std::abort();
    }
    scratch.Path = pattern + "/";
    // mkdtemp made the folder 0700, as the runtime folder must be.
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    PointInto("HOME", scratch.Path + "home");
    PointInto("XDG_CONFIG_HOME", scratch.Path + "config");
    PointInto("XDG_CACHE_HOME", scratch.Path + "cache");
    PointInto("XDG_DATA_HOME", scratch.Path + "data");
    PointInto("XDG_STATE_HOME", scratch.Path + "state");
    // A portable program folder: the options, skins and plug-ins are looked for there.
    std::error_code ignored;
    std::filesystem::create_directories(scratch.Path + "program/Options", ignored);
    SetProgramDirectoryOverride(scratch.Path + "program/");
    return scratch.Path;
}

void WriteFuzzFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    // Overwritten in place and cut to size afterwards: a file truncated to nothing and written
    // again is flushed to the disk at its close on ext4, which would slow every input down.
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (handle >= 0 && done < size) {
        const ssize_t written = write(handle, data + done, size - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    const bool complete = handle >= 0 && done == size &&
                          ftruncate(handle, static_cast<off_t>(size)) == 0;
    if (handle < 0 || close(handle) != 0 || !complete) {
        std::perror(("velmordian fuzz: cannot write " + path).c_str());
        std::abort();
    }
}

void BeginFuzzInput()
{
    FunStatContext.Reset(fsPerfect);
}

void StartOffscreenApplication(int *argc, char ***argv)
{
    FuzzDirectory();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetCommandLine(*argc, *argv);
    static QApplication application(*argc, *argv);
    RegisterColorNames();
    Platform::SetLocaleName("en_US");
}
