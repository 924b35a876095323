// Tests of the viewer plug-in host with real plug-in libraries in a temporary plug-in folder.
#include "app/viewers/ViewerPlugins.h"

#include "Libraries/Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// File names under which the two test plug-ins are copied into each fixture's folder.
const std::string FullPlugin = "TestPlugin.so";
const std::string SizeOnlyPlugin = "SizeOnlyPlugin.so";

// A fresh plug-in folder holding copies of the two test plug-ins, removed afterwards.
class ViewerPluginsTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the
        // folder's path; a slash is appended because plug-in names are joined to it directly.
        std::string pattern = (fs::temp_directory_path() / "velmordian-plugins-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Directory = pattern + "/";
        fs::copy_file(VELMORDIAN_TEST_PLUGIN, Directory + FullPlugin);
        fs::copy_file(VELMORDIAN_TEST_SIZE_PLUGIN, Directory + SizeOnlyPlugin);
    }

    void TearDown() override
    {
        // Every slot is unloaded before the folder holding the library files is removed.
        for (int slot = 0; slot < TViewerPlugins::SlotCount; ++slot)
            Plugins.UnloadViewerPlugin(slot);
        std::error_code ignored;
        fs::remove_all(Directory, ignored);
        TStatusTest::TearDown();
    }

    // Passes one activity flag and one name per slot, three of each, with the fixture's folder.
    void Load(bool activate, const bool (&active)[3], const std::string (&names)[3])
    {
        Plugins.LoadViewerPlugins(activate, active, names, Directory);
    }

    std::string Directory;
    TViewerPlugins Plugins;
};

TEST_F(ViewerPluginsTest, MatchesWholeExtensionsOfActiveSlotsOnly)
{
    const std::string names[3] = {FullPlugin, FullPlugin, SizeOnlyPlugin};
    // Slot 0 is inactive, so nothing loads there and its extension list is empty.
    Load(true, {false, true, true}, names);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_FALSE(Plugins.IsLoaded(0));
    EXPECT_EQ(Plugins.Extensions(0), "");
    // The list is delimited by dots at both ends, so only whole extensions match: ".tg" and ".cx"
    // fail although they are substrings.
    EXPECT_EQ(Plugins.Extensions(1), ".PCX.TGA.");

    const struct
    {
        const char *extension;
        int slot;
    } extensionCases[] = {
        {".pcx", 1},
        {".PCX", 1},
        {".tga", 1},
        {".Tga", 1},
        {".tg", -1},
        {".cx", -1},
        {".gif", -1},
        {"", -1},
    };
    for (const auto &c : extensionCases) {
        SCOPED_TRACE(c.extension);
        // Matching ignores letter case; the empty extension matches nothing.
        EXPECT_EQ(Plugins.FindViewerPluginSlot(c.extension), c.slot);
    }

    // The first active slot listing ".pcx" wins. The size-only plug-in in slot 2 lists nothing, so
    // with only slot 2 active the result is -1. An activate of false loads no slot even when all
    // are flagged active.
    const struct
    {
        const char *name;
        bool activate;
        bool active[3];
        int slot;
    } configurationCases[] = {
        {"every slot active", true, {true, true, true}, 0},
        {"first slot inactive", true, {false, true, false}, 1},
        {"full plug-in's slots inactive", true, {false, false, true}, -1},
        {"plug-ins off", false, {true, true, true}, -1},
    };
    for (const auto &c : configurationCases) {
        SCOPED_TRACE(c.name);
        // Reloading the same host replaces the earlier configuration; a slot is loaded exactly
        // when activate and its flag are both true.
        Load(c.activate, c.active, names);
        EXPECT_EQ(FunStatContext.status, fsPerfect);
        EXPECT_EQ(Plugins.FindViewerPluginSlot(".pcx"), c.slot);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(Plugins.IsLoaded(slot), c.activate && c.active[slot]) << "slot " << slot;
    }
}

TEST_F(ViewerPluginsTest, PluginWithoutExtensionListMatchesNothingAndSizesDefault)
{
    Load(true, {true, false, false}, {SizeOnlyPlugin, "", ""});
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    ASSERT_TRUE(Plugins.IsLoaded(0));
    EXPECT_EQ(Plugins.Extensions(0), "");
    EXPECT_EQ(Plugins.FindViewerPluginSlot(".pcx"), -1);
    // A bare "." does not match an empty extension list.
    EXPECT_EQ(Plugins.FindViewerPluginSlot("."), -1);

    int width = 0;
    int height = 0;
    // The plug-in's own 0 x 0 reaches the caller, whose rule decides (a conversion makes it
    // 100 x 100, the viewer and the thumbnails take their box).
    ASSERT_TRUE(Plugins.GetPictureSize(0, "/x/a.pcx", ".pcx", -1, -1, width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    TViewerPluginBitmapInfo info;
    // A plug-in without these entries makes the calls fail or return empty.
    EXPECT_FALSE(Plugins.LoadFileToBitmap(0, "/x/a.pcx", ".pcx", info));
    EXPECT_FALSE(Plugins.RecacheOnTextFormatChange(0, ".pcx"));
    EXPECT_EQ(Plugins.PluginInfo(0), "");
}

TEST_F(ViewerPluginsTest, ASlotThatDoesNotLoadIsNamedInAWarningAndTheOthersLoad)
{
    // A real plug-in beside the folder and below it: a path must not reach either.
    const std::string outside =
        Directory + "../" + fs::path(Directory).parent_path().filename().string() + "-Outside.so";
    fs::copy_file(Directory + FullPlugin, outside);
    fs::create_directories(Directory + "sub");
    fs::copy_file(Directory + FullPlugin, Directory + "sub/" + FullPlugin);
    // A file ending in .so that no loader can open.
    std::ofstream(Directory + "Text.so") << "not a library\n";

    const struct
    {
        std::string name;
        const char *said; // a part of the warning
    } cases[] = {
        {"Missing.so", "No such file"},
        {"Text.so", "Text.so"},
        {"../" + fs::path(outside).filename().string(), "file name in the plugin folder"},
        {"sub/" + FullPlugin, "file name in the plugin folder"},
        {Directory + FullPlugin, "file name in the plugin folder"},
        {"..", "file name in the plugin folder"},
        {"", "names no plugin file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.Shown.clear();
        // Only slot 0 is bad. The other two still load, and the failure is a warning, so the
        // status stays fsPerfect and no error is shown.
        Load(true, {true, true, true}, {c.name, FullPlugin, SizeOnlyPlugin});
        EXPECT_EQ(FunStatContext.status, fsPerfect);
        EXPECT_TRUE(ShownErrors().empty());
        EXPECT_FALSE(Plugins.IsLoaded(0));
        EXPECT_TRUE(Plugins.IsLoaded(1));
        EXPECT_TRUE(Plugins.IsLoaded(2));
        EXPECT_EQ(Plugins.FindViewerPluginSlot(".tga"), 1);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Caption, "Warning");
        // An empty name has nothing to quote, so only the phrase is checked.
        if (!c.name.empty()) {
            EXPECT_NE(Boxes.Shown[0].Text.find("\"" + c.name + "\""), std::string::npos)
                << Boxes.Shown[0].Text;
        }
        EXPECT_NE(Boxes.Shown[0].Text.find(c.said), std::string::npos) << Boxes.Shown[0].Text;
    }

    // Two slots that fail share one warning; a clean reload shows none.
    Boxes.Shown.clear();
    // Both failing slots are named in a single warning; slot 2 is inactive.
    Load(true, {true, true, false}, {"Missing.so", "Text.so", ""});
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].Text.find("\"Missing.so\""), std::string::npos);
    EXPECT_NE(Boxes.Shown[0].Text.find("\"Text.so\""), std::string::npos);
    Boxes.Shown.clear();
    // Slot 0 is inactive, so its bad name is never tried and no warning appears.
    Load(true, {false, true, true}, {"Missing.so", FullPlugin, SizeOnlyPlugin});
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_TRUE(Boxes.Shown.empty());
    // Removed by hand because it lies outside the folder that TearDown removes.
    fs::remove(outside);
}

TEST(ViewerPluginNames, OnlyPlainFileNamesArePluginNames)
{
    // A name qualifies when it contains no slash and is not "." or ".."; leading dots are allowed.
    for (const char *name : {"VD_PVP.so", "a b.so", ".hidden.so", "..so"})
        EXPECT_TRUE(IsPlainPluginName(name)) << name;
    for (const char *name : {"", ".", "..", "../x.so", "a/b.so", "/usr/lib/x.so", "x.so/"})
        EXPECT_FALSE(IsPlainPluginName(name)) << name;
    // An explicit length keeps the slash after the NUL, so a check that stopped at the NUL would
    // pass the name.
    EXPECT_FALSE(IsPlainPluginName(std::string("a\0/b.so", 7)));
}

TEST_F(ViewerPluginsTest, CallsEntriesAndUnloadClearsSlot)
{
    Load(true, {true, false, false}, {FullPlugin, "", ""});
    ASSERT_EQ(Plugins.FindViewerPluginSlot(".pcx"), 0);
    EXPECT_EQ(Plugins.PluginInfo(0), "Velmordian test plug-in");
    EXPECT_TRUE(Plugins.RecacheOnTextFormatChange(0, ".tga"));
    EXPECT_FALSE(Plugins.RecacheOnTextFormatChange(0, ".pcx"));

    int width = 0;
    int height = 0;
    ASSERT_TRUE(Plugins.GetPictureSize(0, "/x/a.pcx", ".pcx", -1, -1, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);

    // 4 x 3 pixels of 4 bytes each make 48 bytes, prefilled with 0xEE so that any untouched byte
    // would show.
    std::vector<std::uint8_t> pixels(4 * 3 * 4, 0xEE);
    TViewerPluginBitmapInfo info;
    info.width = 4;
    info.height = 3;
    info.backColor = 0x00332211;
    info.pixels = pixels.data();
    ASSERT_TRUE(Plugins.LoadFileToBitmap(0, "/x/a.pcx", ".pcx", info));
    // The last pixel is row 2, column 3: (2*4 + 3)*4 = 44.
    const std::size_t last = (2 * 4 + 3) * 4;
    // backColor 0x00332211 comes out as bytes 0x33, 0x22, 0x11, so the low byte of backColor ends
    // up as red.
    EXPECT_EQ(pixels[last + 0], 0x33); // blue
    EXPECT_EQ(pixels[last + 1], 0x22); // green
    EXPECT_EQ(pixels[last + 2], 0x11); // red
    EXPECT_EQ(pixels[0], 0x33);

    // Once unloaded, the slot matches nothing and every entry call fails or returns empty.
    Plugins.UnloadViewerPlugin(0);
    EXPECT_FALSE(Plugins.IsLoaded(0));
    EXPECT_EQ(Plugins.Extensions(0), "");
    EXPECT_EQ(Plugins.FindViewerPluginSlot(".pcx"), -1);
    EXPECT_FALSE(Plugins.GetPictureSize(0, "/x/a.pcx", ".pcx", -1, -1, width, height));
    EXPECT_FALSE(Plugins.LoadFileToBitmap(0, "/x/a.pcx", ".pcx", info));
    EXPECT_EQ(Plugins.PluginInfo(0), "");
}

} // namespace
