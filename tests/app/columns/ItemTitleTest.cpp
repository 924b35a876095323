// Item titles: the split into folder and name, and order, equality and ends as the full paths'.
#include "app/columns/ItemTitle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

// Each case gives a full path and the folder and name it must split into. The split falls after
// the last slash that is not the final character, so a trailing slash stays with the name
// ("folder/"), a lone "/" has no folder, and a path with no such slash is all name. Full, size and
// comparison with a std::string must still give back the whole path.
TEST(ItemTitleTest, AFullPathSplitsAfterItsLastSlashThatDoesNotEndIt)
{
    const struct
    {
        const char *Full, *Folder, *Name;
    } cases[] = {
        {"/home/a/notes.txt", "/home/a/", "notes.txt"},
        {"/home/a/folder/", "/home/a/", "folder/"},
        {"/", "", "/"},
        {"/etc", "/", "etc"},
        {"plain", "", "plain"},
        {":/media/usb", ":/media/", "usb"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const TItemTitle title(c.Full);
        EXPECT_EQ(title.Folder(), c.Folder) << c.Full;
        EXPECT_EQ(title.Name(), c.Name) << c.Full;
        EXPECT_EQ(title.Full(), c.Full);
        EXPECT_EQ(title.size(), std::string(c.Full).size());
        EXPECT_TRUE(title == std::string(c.Full));
    }
}

TEST(ItemTitleTest, OrderEqualityAndEndsAgreeWithTheFullPaths)
{
    // Neighbours such as "/a/b", "/a/b/", "/a/bc" and "/ab/c" are chosen to differ right at the
    // border between folder and name.
    const std::vector<std::string> paths = {"/a/b", "/a/b/c", "/a/bc", "/a/", "/a", "/a/b/", "/ab/c", "/a/b/c/d",
                                            "/a/B", "/a/b\xC3\xA9", "", "/a/b/c.txt", "/a/b/c.tx"};
    // Titles made alone and titles made in a folder's store.
    TTitleMaker maker("/a/b/");
    std::vector<TItemTitle> titles;
    std::vector<std::string> expected;
    for (const std::string &path : paths) {
        titles.emplace_back(path);
        expected.push_back(path);
    }
    // The maker's titles repeat "/a/b/c", "/a/b/c.txt" and "/a/b/c.tx" from the list above, so
    // equality is also checked between a title built alone and the same path built in the folder's
    // store.
    for (const char *name : {"c", "c.txt", "C", "c.tx", "d"}) {
        titles.push_back(maker.Make(name, std::char_traits<char>::length(name)));
        expected.push_back(std::string("/a/b/") + name);
    }
    for (std::size_t i = 0; i < titles.size(); ++i) {
        for (std::size_t j = 0; j < titles.size(); ++j) {
            // The expected order is plain std::string order of the full paths, so "/a/B" sorts
            // before "/a/b" and "/a/b/c.tx" before "/a/b/c.txt".
            EXPECT_EQ(titles[i] < titles[j], expected[i] < expected[j]) << expected[i] << " " << expected[j];
            EXPECT_EQ(titles[i] == titles[j], expected[i] == expected[j]) << expected[i] << " " << expected[j];
            EXPECT_EQ(titles[i] == expected[j], expected[i] == expected[j]) << expected[i] << " " << expected[j];
        }
        // Every start and end, across the border between folder and name.
        const std::string &full = expected[i];
        // Length runs from 0 to the full size inclusive, so the empty string and the whole path
        // both count as a prefix and as a suffix.
        for (std::size_t length = 0; length <= full.size(); ++length) {
            EXPECT_TRUE(titles[i].StartsWith(full.substr(0, length))) << full << " " << length;
            EXPECT_TRUE(titles[i].EndsWith(full.substr(full.size() - length))) << full << " " << length;
        }
        EXPECT_FALSE(titles[i].StartsWith(full + "x"));
        EXPECT_FALSE(titles[i].EndsWith("x" + full));
        if (!full.empty()) {
            // The string has the same length as the path but a different first character, so
            // EndsWith must compare every character, not only those of the name.
            EXPECT_FALSE(titles[i].EndsWith(std::string(full).replace(0, 1, "#")));
            EXPECT_EQ(titles[i].back(), full.back());
        }
        EXPECT_EQ("<" + titles[i] + ">", "<" + full + ">");
    }
}

TEST(ItemTitleTest, TitlesOutliveTheirMakerAndMoveBetweenThreads)
{
    std::vector<TItemTitle> titles;
    {
        TTitleMaker maker("/srv/share/");
        for (int i = 0; i < 20000; ++i) {
            const std::string name = "file_" + std::to_string(i) + ".txt";
            titles.push_back(maker.Make(name.data(), name.size()));
        }
    }
    // The other thread holds copies while this one lets go of half of them, then renames one.
    std::vector<TItemTitle> copies(titles.begin(), titles.end());
    std::thread other([&copies] {
        std::vector<TItemTitle> held;
        // swap moves all the copies into this thread, so they are destroyed here while the main
        // thread shrinks its own titles.
        held.swap(copies);
        std::reverse(held.begin(), held.end());
        // After the reverse, the last element is the first title the maker made.
        EXPECT_EQ(held.back().Full(), "/srv/share/file_0.txt");
    });
    titles.resize(10000);
    titles[5] = std::string("/elsewhere/renamed.txt");
    other.join();
    EXPECT_EQ(titles[9999].Full(), "/srv/share/file_9999.txt");
    EXPECT_EQ(titles[5].Folder(), "/elsewhere/");
    // After(n) skips n characters of the full path: "/srv/share/" is 11 long, which leaves the
    // name, and "/srv/share/file_" is 16 long, which leaves "4.txt".
    EXPECT_EQ(titles[4].After(11), "file_4.txt");
    EXPECT_EQ(titles[4].After(16), "4.txt");
}
