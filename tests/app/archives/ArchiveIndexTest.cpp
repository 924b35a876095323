// An archive's inner folders, its location titles and the listing cache.
#include "app/archives/ArchiveIndex.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Sorts the item names and marks folders with a trailing slash, so lists compare whatever order
// the index keeps. A null pointer, for a path that is no folder, gives an empty list.
std::vector<std::string> Names(const std::vector<TArchiveItem> *items)
{
    std::vector<std::string> names;
    if (items)
        for (const TArchiveItem &item : *items)
            names.push_back(item.Name + (item.IsFolder ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// Sets only the path and kind; folder chooses Directory, otherwise Regular.
Platform::TArchiveMember Member(const std::string &path, bool folder = false)
{
    Platform::TArchiveMember member;
    member.Path = path;
    member.Kind = folder ? Platform::TArchiveMemberKind::Directory : Platform::TArchiveMemberKind::Regular;
    return member;
}

} // namespace

TEST(ArchiveIndexTest, MembersFillTheirFoldersAndFoldersWithoutAMemberStillShow)
{
    Platform::TArchiveListing listing;
    // The paths mix a "./" start, an absolute path, a ".." that climbs above the root and a
    // doubled slash. The expectations show how each is placed: "./a/d.txt" lands in a,
    // "a//b/f.txt" in a/b, and the absolute and climbing paths are counted by OutsideMembers, not
    // listed.
    listing.Members = {Member("a/b/c.txt"), Member("./a/d.txt"), Member("top.txt"), Member("e", true),
                       Member("/etc/passwd"), Member("x/../../escape"), Member("a//b/f.txt")};
    const TArchiveIndex index(listing);
    EXPECT_EQ(Names(index.Items("")), (std::vector<std::string>{"a/", "e/", "top.txt"}));
    EXPECT_EQ(Names(index.Items("a")), (std::vector<std::string>{"b/", "d.txt"}));
    EXPECT_EQ(Names(index.Items("a/b")), (std::vector<std::string>{"c.txt", "f.txt"}));
    EXPECT_EQ(Names(index.Items("e")), std::vector<std::string>{});
    // Items gives null both for a missing folder and for a path that names a file.
    EXPECT_EQ(index.Items("nothing"), nullptr);
    EXPECT_EQ(index.Items("top.txt"), nullptr);
    EXPECT_EQ(index.OutsideMembers(), 2u);
    // Find returns a pointer into the listing's own member vector, so the match is checked by
    // address. The member at index 1 was stored as "./a/d.txt" and is found as "a/d.txt".
    EXPECT_EQ(index.Find("a/d.txt"), &index.Listing().Members[1]);
    EXPECT_EQ(index.Find("a"), nullptr) << "a folder made only by its members' paths";
    EXPECT_EQ(ArchiveLocationTitle("/h/x.zip", ""), "/h/x.zip/");
    EXPECT_EQ(ArchiveLocationTitle("/h/x.zip", "a/b"), "/h/x.zip/a/b/");
}

TEST(ArchiveIndexTest, TheCacheListsAnArchiveOnceUntilItChanges)
{
    // bsdtar builds the test archive, so the test is skipped where it is missing.
    if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) GTEST_SKIP() << "bsdtar is not installed";
    TTempDir dir;
    ASSERT_EQ(std::system(("mkdir '" + dir.Path() + "/src'").c_str()), 0);
    dir.WriteFile("src/one.txt", "1");
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "/src' && bsdtar -cf ../a.tar one.txt").c_str()), 0);
    TArchiveCache cache;
    std::string error;
    const auto first = cache.Get(dir / "a.tar", error);
    ASSERT_NE(first, nullptr) << error;
    // An unchanged archive gives back the very same index object on each Get.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.Get(dir / "a.tar", error), first);
    EXPECT_EQ(cache.Listings(), 1u);
    dir.WriteFile("src/two.txt", "2");
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "/src' && touch -d '2001-01-01' ../a.tar && bsdtar -cf ../a.tar one.txt two.txt").c_str()), 0);
    const auto second = cache.Get(dir / "a.tar", error);
    ASSERT_NE(second, nullptr);
    // Listings counts real reads of an archive. The count of 2 shows the rewritten archive was
    // read again, while the three repeated Gets above were served from the cache.
    EXPECT_EQ(cache.Listings(), 2u);
    EXPECT_EQ(Names(second->Items("")), (std::vector<std::string>{"one.txt", "two.txt"}));
    dir.WriteFile("plain.txt", "not an archive");
    // A file that is not an archive gives null and leaves a message in error.
    EXPECT_EQ(cache.Get(dir / "plain.txt", error), nullptr);
    EXPECT_FALSE(error.empty());
}
