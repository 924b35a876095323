// The trash's own pieces: the names in "files/", the information file, and the listing of a trash
// folder, read back against what the desktop's own tool writes.
#include "platform/Trash.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

bool IsWholeUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

} // namespace

TEST(TrashTest, NamesInFilesAreNumberedAndShortenedToLeaveRoomForTheInformationFile)
{
    struct TCase
    {
        std::string Name;
        int Number;
        std::string Expected; // empty: only the limits are checked
    };
    const std::string e = "\xC3\xA9"; // two bytes
    std::string accents;
    for (int i = 0; i < 125; ++i) accents += e;
    const TCase cases[] = {
        {"notes.txt", 1, "notes.txt"},
        {"notes.txt", 2, "notes.2.txt"},
        {".bashrc", 3, ".bashrc.3"},
        {"archive", 12, "archive.12"},
        {std::string(245, 'a'), 1, std::string(245, 'a')},
        {std::string(246, 'a'), 1, std::string(245, 'a')},
        {std::string(251, 'a') + ".txt", 1, std::string(241, 'a') + ".txt"},
        {std::string(251, 'a') + ".txt", 2, std::string(239, 'a') + ".2.txt"},
        {std::string(255, 'b'), 7, std::string(243, 'b') + ".7"},
        // A cut never splits a character: 244 bytes of whole "é" instead of 245.
        {accents + "xxxxx", 1, accents.substr(0, 244)},
        {accents + ".jpeg", 10, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.substr(0, 20) + "... #" + std::to_string(c.Number));
        const std::string name = Platform::TrashNameFor(c.Name, c.Number);
        if (!c.Expected.empty()) {
            EXPECT_EQ(name, c.Expected);
        }
        EXPECT_LE(name.size() + 10, 255u);
        EXPECT_TRUE(IsWholeUtf8(name));
    }
    // Two long names that share their beginning stay apart by their numbers.
    EXPECT_NE(Platform::TrashNameFor(std::string(250, 'c') + "1", 1), Platform::TrashNameFor(std::string(250, 'c') + "2", 2));
    // A file system with shorter names gets shorter ones.
    EXPECT_EQ(Platform::TrashNameFor(std::string(100, 'd'), 1, 50), std::string(40, 'd'));
}

TEST(TrashTest, TheInformationFileKeepsEveryByteOfThePath)
{
    const std::string path = "/home/ann/with space/new\nline/100%/caf\xC3\xA9/\xFF";
    const std::string text = Platform::TrashInfoText(path, "2024-05-06T07:08:09");
    EXPECT_EQ(text, "[Trash Info]\nPath=/home/ann/with%20space/new%0Aline/100%25/caf%C3%A9/%FF\n"
                    "DeletionDate=2024-05-06T07:08:09\n");
    std::string stored, date;
    ASSERT_TRUE(Platform::ParseTrashInfo(text, stored, date));
    EXPECT_EQ(Platform::TrashPathDecoded(stored), path);
    EXPECT_EQ(date, "2024-05-06T07:08:09");
    // Other groups, carriage returns, and files without a path.
    ASSERT_TRUE(Platform::ParseTrashInfo("[Other]\nPath=/no\n[Trash Info]\r\nPath=rel/a%2fb\r\n", stored, date));
    EXPECT_EQ(Platform::TrashPathDecoded(stored), "rel/a/b");
    EXPECT_FALSE(Platform::ParseTrashInfo("[Trash Info]\nDeletionDate=x\n", stored, date));
    EXPECT_EQ(Platform::TrashPathDecoded("bad%zz%4"), "bad%zz%4");
}

TEST(TrashTest, TheListingReadsWhatTheDesktopsToolTrashed)
{
    if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio is missing (package libglib2.0-bin)";
    TTempDir root;
    const std::string data = root / "data";
    fs::create_directories(data);
    const std::string folder = root / "with space";
    fs::create_directories(folder);
    // (gio itself leaves an empty information file for names of about 239 bytes and more.)
    const std::string names[] = {"plain.txt", "caf\xC3\xA9 & co", std::string(200, 'n')};
    for (const std::string &name : names) {
        std::ofstream(folder + "/" + name) << "x";
        const std::string command = "env XDG_DATA_HOME='" + data + "' HOME='" + root.Path() + "' gio trash '" + folder +
                                    "/" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::vector<Platform::TTrashEntry> entries;
    ASSERT_TRUE(Platform::ListTrash({data + "/Trash", {}}, entries));
    ASSERT_EQ(entries.size(), std::size(names));
    for (const std::string &name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const Platform::TTrashEntry &entry) {
            return entry.OriginalPath == folder + "/" + name;
        });
        ASSERT_NE(found, entries.end());
        EXPECT_TRUE(fs::exists(data + "/Trash/files/" + found->Name));
        EXPECT_EQ(found->DeletionDate.size(), 19u) << found->DeletionDate;
    }
    // An information file without its item is no item.
    fs::remove(data + "/Trash/files/plain.txt");
    ASSERT_TRUE(Platform::ListTrash({data + "/Trash", {}}, entries));
    EXPECT_EQ(entries.size(), std::size(names) - 1);
}
