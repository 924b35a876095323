// Every reader of the program given a FIFO or a device under a file's name: none waits for a
// writer, none reads a device without end. Each reader runs in a child process that must
// come back within a few seconds.
#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/StoredTextList.h"
#include "app/containers/Containers.h"
#include "app/media/MediaPlayer.h"
#include "app/options/OptionsDialog.h"
#include "app/search/SearchFileDialog.h"
#include "app/viewers/FileViewer.h"
#include "platform/FileSystem.h"
#include "platform/Links.h"
#include "tests/support/TestSupport.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs body in a child process; its result, or -2 when it did not come back in time.
int RunWithin(int seconds, const std::function<int()> &body)
{
    // The child runs body and leaves through _exit with its result, so the exit code is the low
    // eight bits of what body returns.
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // SIGALRM ends the child on its own five seconds after the parent's deadline.
        alarm(static_cast<unsigned>(seconds + 5));
        _exit(body());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // The parent polls every 20 ms. A child ended by a signal, such as that alarm, reports -3; -1,
    // -2 and -3 never collide with an exit code, which is 0 to 255.
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is killed and reaped on timeout, so no zombie is left; -2 then marks the hang.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -2;
}

} // namespace

class NonRegularFilesTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
    }
    // A FIFO and a link to /dev/zero under the name, in folders of their own.
    std::string Fifo(const std::string &name)
    {
        // Each kind has its own folder. The search and container cases read the whole folder, so
        // they meet this one entry only.
        fs::create_directories(Dir / "fifo");
        const std::string path = Dir / ("fifo/" + name);
        ::mkfifo(path.c_str(), 0600);
        return path;
    }
    std::string Zero(const std::string &name)
    {
        fs::create_directories(Dir / "zero");
        const std::string path = Dir / ("zero/" + name);
        // The name resolves to a character device that yields zero bytes without end, so a reader
        // that reads to the end never finishes.
        fs::create_symlink("/dev/zero", path);
        return path;
    }
    TTempDir Dir;
};

TEST_F(NonRegularFilesTest, NoReaderWaitsOnAFifoOrReadsADevice)
{
    struct TCase
    {
        const char *Reader;
        const char *Name;
        // Any result other than 0 fails the case, as do the -1, -2 and -3 from RunWithin.
        std::function<int(const std::string &path)> Read; // 0: came back and read nothing
    };
    const TCase cases[] = {
        {"platform open", "a.txt",
         [](const std::string &path) { return Platform::OpenForReading(path) < 0 && errno == EINVAL ? 0 : 1; }},
        {"file head (desktop entries, thumbnails on disk)", "a.desktop",
         [](const std::string &path) {
             std::string bytes;
             // Any bytes returned count as a read.
             return Platform::ReadFileHead(path, 4096, bytes) ? 1 : 0;
         }},
        {"text thumbnails and the hover's text", "a.txt",
         [](const std::string &path) { return GetTextFromFileStream(path, "", 4000).empty() ? 0 : 1; }},
        {"streams editor, main stream", "a.txt",
         [](const std::string &path) {
             std::uint64_t size = 0;
             std::string buffer;
             // The return value is ignored; only whether anything reached the buffer decides. The
             // 1 MiB cap bounds what a device could fill.
             ReadFileStream(path, "", true, 1 << 20, size, buffer);
             return buffer.empty() ? 0 : 1;
         }},
        {"viewer", "a.txt",
         [](const std::string &path) {
             QWidget client;
             client.resize(300, 200);
             TFileViewer viewer(&client);
             viewer.MaxTextSize = -1;
             viewer.Do(path);
             // Under 100 characters passes, so a short text shown in the box does not count as
             // content.
             return viewer.TextBox->toPlainText().size() < 100 ? 0 : 1;
         }},
        {"pictures", "a.png",
         [](const std::string &path) {
             TPictureFile picture;
             return picture.Open(path) ? 1 : 0;
         }},
        {"play-lists", "a.mpl",
         [](const std::string &path) { return ReadPlayListFile(path).Titles.empty() ? 0 : 1; }},
        {"options and skins", "a.vds",
         [](const std::string &path) {
             TStoredTextList list;
             list.LoadFrom(path);
             // The case passes whenever LoadFrom comes back, whatever it loaded.
             return 0;
         }},
        {"search content", "a.txt",
         [](const std::string &path) {
             TFileSearch search;
             search.Options.NameFilter = "*";
             search.Options.FileParts = "Content";
             bool hasShort = false;
             search.Options.TextFilters = MakeSearchFilters("needle", false, hasShort);
             search.Start();
             // Searching the folder's content sends the FIFO or the device through the content
             // reader. The case passes when the search comes back without a match.
             search.ProcessDir(ExtractDirectory(path));
             return search.Found.empty() ? 0 : 1;
         }},
        {"containers", "01.txt",
         [](const std::string &path) {
             TContainer container(0);
             // The container loads the whole folder, so the item count shows whether the lone
             // entry was taken in.
             container.Load(ExtractDirectory(path));
             return container.ItemCount() == 0 ? 0 : 1;
         }},
    };
    for (const TCase &c : cases) {
        for (const bool device : {false, true}) {
            SCOPED_TRACE(std::string(c.Reader) + (device ? " on /dev/zero" : " on a FIFO"));
            // Both folders are cleared on every pass, so each run meets exactly one entry under
            // the case's name.
            fs::remove_all(Dir / "fifo");
            fs::remove_all(Dir / "zero");
            const std::string path = device ? Zero(c.Name) : Fifo(c.Name);
            // The child gets its own copy of path and the case through fork, so capturing them by
            // reference is enough.
            EXPECT_EQ(RunWithin(5, [&] { return c.Read(path); }), 0);
        }
    }
}
