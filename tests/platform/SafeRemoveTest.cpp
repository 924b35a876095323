// Removing below a folder's handle on real folders: links on the way are never entered, links at
// the end go themselves, and a whole tree goes only with what it holds.
#include "platform/SafeRemove.h"

#include "platform/CallerBridge.h"
#include "platform/FileHandle.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A folder with a sub-folder, a file in it, and links that lead out to a folder of the user's.
class SafeRemoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Root / "mine");
        Root.WriteFile("mine/keep.txt", "mine");
        fs::create_directories(Root / "top/sub/deeper");
        Root.WriteFile("top/sub/file.txt", "x");
        Root.WriteFile("top/sub/deeper/file.txt", "x");
        fs::create_directory_symlink(Root / "mine", Root / "top/link");
        fs::create_directory_symlink(Root / "mine", Root / "top/sub/inner-link");
        Folder = Platform::OpenFolderNoFollow(Root / "top");
        ASSERT_GE(Folder, 0);
    }
    void TearDown() override { Platform::CloseHandle(Folder); }
    TTempDir Root;
    int Folder = -1;
};

TEST_F(SafeRemoveTest, ALinkOnTheWayIsNeverEnteredAndALinkAtTheEndGoesItself)
{
    struct TCase
    {
        const char *Relative;
        bool WholeTree, Removed;
        int Error;
    };
    const TCase cases[] = {
        {"link/keep.txt", false, false, ENOTDIR}, // through a link to the user's folder
        {"sub/inner-link/keep.txt", false, false, ENOTDIR},
        {"../mine/keep.txt", false, false, EINVAL}, // never above the folder
        {"sub/./file.txt", false, false, EINVAL},
        {"", false, false, EINVAL},
        {"sub", false, false, ENOTEMPTY},           // a folder that still holds files stays
        {"sub/file.txt", false, true, 0},
        {"link", false, true, 0},                   // the link itself, not the folder it names
        {"sub", true, true, 0},                     // everything below, links as links
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Relative);
        errno = 0;
        EXPECT_EQ(Platform::RemoveBelow(Folder, c.Relative, c.WholeTree), c.Removed);
        if (!c.Removed) {
            EXPECT_EQ(errno, c.Error);
        }
    }
    EXPECT_EQ(Root.ReadFile("mine/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root / "top/link")));
    EXPECT_FALSE(fs::exists(Root / "top/sub"));
    EXPECT_TRUE(fs::is_directory(Root / "top"));
}

TEST_F(SafeRemoveTest, TheFolderItselfAndFilesAreReadWithoutFollowingLinks)
{
    EXPECT_LT(Platform::OpenFolderNoFollow(Root / "top/link"), 0);
    std::string content;
    EXPECT_TRUE(Platform::ReadFileBelow(Folder, "sub/file.txt", content));
    EXPECT_EQ(content, "x");
    EXPECT_FALSE(Platform::ReadFileBelow(Folder, "link/keep.txt", content));
    fs::create_symlink(Root / "mine/keep.txt", Root / "top/file-link");
    EXPECT_FALSE(Platform::ReadFileBelow(Folder, "file-link", content));
    EXPECT_FALSE(Platform::ReadFileBelow(Folder, "sub", content));
}

} // namespace

TEST_F(SafeRemoveTest, ATreeRemovedByWorkThatWasCancelledStopsAtItsNextEntry)
{
    const auto bridge = std::make_shared<Platform::TCallerBridge>();
    bridge->Cancelled = true;
    bool removed = true;
    int error = 0;
    bridge->Run(
        [&] {
            removed = Platform::RemoveBelow(Folder, "sub", true);
            error = errno;
        },
        [] { return true; });
    EXPECT_FALSE(removed);
    EXPECT_EQ(error, ECANCELED);
    EXPECT_TRUE(fs::exists(Root / "top/sub/file.txt"));
    EXPECT_TRUE(fs::exists(Root / "top/sub/deeper/file.txt"));
    // Off any bridge the same removal goes through.
    EXPECT_TRUE(Platform::RemoveBelow(Folder, "sub", true));
    EXPECT_FALSE(fs::exists(Root / "top/sub"));
    EXPECT_TRUE(fs::exists(Root / "mine/keep.txt"));
}
