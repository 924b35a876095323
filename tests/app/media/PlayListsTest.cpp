// Play-list files, the last played play-lists, video fitting and volume steps.
#include "app/media/MediaPlayer.h"

#include "Libraries/StoredTextList.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>

// Fixture for the play-list, video-fit, volume and last-played tests; Dir gives each test its own
// temporary folder, and Dir / name yields a path string under it that the file calls below take.
class PlayListsTest : public TStatusTest
{
protected:
    TTempDir Dir;
};

TEST_F(PlayListsTest, PlayListFilesByExtensionInAnyCase)
{
    struct TCase
    {
        const char *Name;
        bool Expected;
    } cases[] = {{"a.mpl", true},
                 {"A.MPL", true},
                 {"b.m3u", true},
                 {"b.M3U8", true},
                 {"c.mp3", false},
                 {"mpl", false},
                 {"x.mplx", false},
                 {"/d/e.m3u8", true}};
    // The extension alone decides, compared without regard to case: "mpl" has no dot and "x.mplx"
    // only starts with the extension, so both are false, while a full path with folders counts
    // like a bare name.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsPlayListFile(c.Name), c.Expected);
    }
}

TEST_F(PlayListsTest, MplLinesWithCrLfOrLfAndEmptyLinesIgnored)
{
    // CRLF and LF line ends are mixed, an empty line sits between, and the last line has no line
    // end and holds a space; all three titles come back in order, and the empty line is not
    // counted in LeftOut.
    Dir.WriteFile("list.mpl", Dir / "a.wav\r\n\r\n" + Dir / "b.wav\n" + Dir / "c d.wav");
    const TPlayListContent content = ReadPlayListFile(Dir / "list.mpl");
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(content.Titles,
              (std::vector<std::string>{Dir / "a.wav", Dir / "b.wav", Dir / "c d.wav"}));
    EXPECT_EQ(content.LeftOut, 0);
}

TEST_F(PlayListsTest, M3uSkipsCommentsAndResolvesRelativeTitlesAgainstItsFolder)
{
    std::filesystem::create_directories(Dir / "music");
    Dir.WriteFile("music/list.m3u8",
                  "\xEF\xBB\xBF#EXTM3U\n#EXTINF:12,Song\nsong.wav\n../other/tune.wav\n"
                  "file://" +
                      Dir / "music/x%20y.wav\n/abs/z.wav\n");
    const TPlayListContent content = ReadPlayListFile(Dir / "music/list.m3u8");
    EXPECT_EQ(
        content.Titles,
        (std::vector<std::string>{
            Dir / "music/song.wav", Dir / "other/tune.wav", Dir / "music/x y.wav", "/abs/z.wav"}));
}

TEST_F(PlayListsTest, WindowsPathsAddressesAndTheListItselfAreLeftOut)
{
    const std::string self = Dir / "self.mpl";
    // Five lines are counted in LeftOut: the drive-letter path, the double-backslash share path,
    // the http address, the list's own path and "relative.wav". In an .mpl a bare relative name is
    // not resolved against the folder the way the .m3u test resolves one.
    Dir.WriteFile("self.mpl",
                  "C:\\Music\\a.mp3\r\n\\\\server\\share\\b.wav\r\nhttp://example.org/c.mp3\r\n" +
                      self + "\r\nrelative.wav\r\n" + Dir / "good.wav\r\n");
    const TPlayListContent content = ReadPlayListFile(self);
    EXPECT_EQ(content.Titles, (std::vector<std::string>{Dir / "good.wav"}));
    EXPECT_EQ(content.LeftOut, 5);
    EXPECT_EQ(LeftOutLinesText(5),
              "The play-list holds 5 lines that are not a media title of this system (a Windows "
              "path, an address or the play-list itself); left out.");
    // Zero left-out lines give an empty text, so a caller can show the message only when the text
    // is not empty.
    EXPECT_EQ(LeftOutLinesText(0), "");

    // The list named through a link to its folder is still the list itself.
    std::filesystem::create_directory_symlink(Dir.Path(), Dir / "via");
    // The first line differs from the list's own path as text, yet it is still counted in LeftOut,
    // so the comparison goes beyond the literal string.
    Dir.WriteFile("loop.m3u", Dir / "via/loop.m3u\n" + Dir / "good.wav\n");
    const TPlayListContent loop = ReadPlayListFile(Dir / "loop.m3u");
    EXPECT_EQ(loop.Titles, (std::vector<std::string>{Dir / "good.wav"}));
    EXPECT_EQ(loop.LeftOut, 1);
}

TEST_F(PlayListsTest, LinesOfInvalidUtf8AreReadAsLatin1)
{
    // The first name holds bytes that are not valid UTF-8, and the second is the same name already
    // in UTF-8. Both come back as the same UTF-8 path, so an invalid line is re-encoded byte by
    // byte as Latin-1 and a valid line is left as it is.
    Dir.WriteFile("list.mpl", Dir / "\xE9t\xE9.wav\r\n" + Dir / "\xC3\xA9t\xC3\xA9.wav\r\n");
    const TPlayListContent content = ReadPlayListFile(Dir / "list.mpl");
    EXPECT_EQ(
        content.Titles,
        (std::vector<std::string>{Dir / "\xC3\xA9t\xC3\xA9.wav", Dir / "\xC3\xA9t\xC3\xA9.wav"}));
}

TEST_F(PlayListsTest, AMissingListFailsWithItsWords)
{
    // A file that cannot be read gives an empty title list and reports through FunStatContext,
    // with this exact description, instead of throwing.
    const TPlayListContent content = ReadPlayListFile(Dir / "none.mpl");
    EXPECT_TRUE(content.Titles.empty());
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description, "Failed to read play-list.");
}

TEST_F(PlayListsTest, VideoFitRules)
{
    // The space starts at (2,2), so every expected rectangle is offset by 2. For example, 160x120
    // without fit is centred at x = 2 + (400-160)/2 = 122 and y = 2 + (300-120)/2 = 92.
    const QRect space(2, 2, 400, 300);
    struct TCase
    {
        const char *Name;
        int Width, Height;
        bool Fit;
        QRect Expected;
    } cases[] = {
        {"smaller without fit stays, centred", 160, 120, false, QRect(122, 92, 160, 120)},
        {"smaller with fit grows to the space", 160, 120, true, QRect(2, 2, 400, 300)},
        {"larger is shrunk keeping proportions", 800, 300, false, QRect(2, 77, 400, 150)},
        {"larger is shrunk with fit too", 640, 960, true, QRect(102, 2, 200, 300)},
        {"exactly the space", 400, 300, false, QRect(2, 2, 400, 300)},
        {"one pixel wider shrinks", 401, 300, false, QRect(2, 2, 400, 299)},
        {"no size", 0, 0, true, QRect()},
    };
    // The scale is the smaller of the two space/size ratios. 800x300 takes 400/800 = 0.5 and
    // becomes 400x150 at y = 2 + 75 = 77. 640x960 takes 300/960 and becomes 200x300 at x = 102.
    // 401x300 gives a height of 300*400/401 ≈ 299.25, which becomes 299. A zero size gives a null
    // QRect.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FitMovieRect(c.Width, c.Height, space, c.Fit, true), c.Expected);
    }
    // The hover window's rectangle takes the video at its top-left corner.
    EXPECT_EQ(FitMovieRect(160, 120, QRect(10, 20, 100, 100), true, false), QRect(10, 20, 100, 75));
}

// Each step adds Step to Volume and then clamps the result to the range 0.05 to 1.0. For example,
// 0.97 + 0.05 gives 1.0, and 0.07 - 0.05 = 0.02 gives 0.05. EXPECT_DOUBLE_EQ allows the few units
// of rounding that 0.5 + 0.05 carries.
TEST_F(PlayListsTest, VolumeStepsStopAtFiveAndHundredPercent)
{
    struct TCase
    {
        double Volume, Step, Expected;
    } cases[] = {{1.0, 0.05, 1.0},
                 {0.95, 0.05, 1.0},
                 {0.97, 0.05, 1.0},
                 {0.5, 0.05, 0.55},
                 {0.1, -0.05, 0.05},
                 {0.05, -0.05, 0.05},
                 {0.07, -0.05, 0.05},
                 {0.5, -0.05, 0.45}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Volume) + " " + std::to_string(c.Step));
        EXPECT_DOUBLE_EQ(SteppedVolume(c.Volume, c.Step), c.Expected);
    }
    double volume = 0.5;
    // Thirty steps down from 0.5 would reach -1.0 without the clamp; the volume sticks at 0.05
    // instead. The 30 steps up then pass 1.0 after 19 steps and stay there.
    for (int i = 0; i < 30; ++i)
        volume = SteppedVolume(volume, -0.05);
    EXPECT_DOUBLE_EQ(volume, 0.05);
    for (int i = 0; i < 30; ++i)
        volume = SteppedVolume(volume, 0.05);
    EXPECT_DOUBLE_EQ(volume, 1.0);
}

TEST_F(PlayListsTest, TheThirtyFirstRegistrationDropsTheOldest)
{
    TLastPlayedMPL last;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(last.RegisterPlayList("/m/" + std::to_string(i) + ".mpl"), i);
    EXPECT_EQ(last.Count, 30);
    // The thirty-first list drops index 0, shifts the others down by one and takes the last slot,
    // 29, so Count stays at the cap of 30.
    EXPECT_EQ(last.RegisterPlayList("/m/30.mpl"), 29);
    EXPECT_EQ(last.Count, 30);
    EXPECT_EQ(last.MPL[0], "/m/1.mpl");
    EXPECT_EQ(last.MPL[29], "/m/30.mpl");
    EXPECT_EQ(last.IndexOf("/m/0.mpl"), -1);
}

TEST_F(PlayListsTest, RegisteringTheNewestAgainChangesNothingAndAnOlderOneMovesUpWithItsResume)
{
    TLastPlayedMPL last;
    last.RegisterPlayList("/m/a.mpl");
    last.SetResume("/m/a1.wav", 1234);
    last.RegisterPlayList("/m/b.mpl");
    last.SetResume("/m/b1.wav", 99);
    // Registering the list that is already newest returns -1 and leaves it unchanged, together
    // with the resume point SetResume gave the most recently registered list.
    EXPECT_EQ(last.RegisterPlayList("/m/b.mpl"), -1);
    EXPECT_EQ(last.Count, 2);
    EXPECT_EQ(last.LastPosition[1], 99);
    // Identity is exact: another letter case is another list.
    EXPECT_EQ(last.RegisterPlayList("/m/B.mpl"), 2);
    // The older "a" leaves index 0 and is appended at index 2, taking its title and position
    // along, so Count stays 3.
    EXPECT_EQ(last.RegisterPlayList("/m/a.mpl"), 2);
    EXPECT_EQ(last.Count, 3);
    EXPECT_EQ(last.MPL[2], "/m/a.mpl");
    EXPECT_EQ(last.LastTitle[2], "/m/a1.wav");
    EXPECT_EQ(last.LastPosition[2], 1234);
    // An empty name and a name starting with ":/" are refused with -1 and are not stored.
    EXPECT_EQ(last.RegisterPlayList(""), -1);
    EXPECT_EQ(last.RegisterPlayList(":/media/usb"), -1);
    last.ForgetPlayList("/m/b.mpl");
    EXPECT_EQ(last.Count, 2);
    EXPECT_EQ(last.IndexOf("/m/b.mpl"), -1);
}

TEST_F(PlayListsTest, StoredInTheOptionsTextAndTheMenuListsTheNewestFirst)
{
    TLastPlayedMPL last;
    last.RegisterPlayList("/m/a.mpl");
    last.SetResume("/m/a1.wav", 1234);
    last.RegisterPlayList("/m/dir/");
    last.SetResume("/m/dir/x.wav", 2147483647);
    TStoredTextList list(Dir / "Velmordian.ini");
    // Write puts each field into its own section of the options text, an MPL section with Count
    // and one key per index and a LastPosition section with index keys only, in the CRLF form
    // these finds look for.
    last.Write(list);
    ASSERT_TRUE(list.SaveAs(Dir / "Velmordian.ini", false));
    const std::string text = Dir.ReadFile("Velmordian.ini");
    EXPECT_NE(text.find("[LastPlayedMPL_MPL]\r\nCount=2\r\n0=/m/a.mpl\r\n1=/m/dir/\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[LastPlayedMPL_LastPosition]\r\n0=1234\r\n1=2147483647\r\n"),
              std::string::npos);

    TStoredTextList again;
    ASSERT_TRUE(again.LoadFrom(Dir / "Velmordian.ini"));
    TLastPlayedMPL read;
    read.Read(again);
    // The round trip through the saved file keeps both lists, and the largest 32-bit int position
    // survives unchanged.
    ASSERT_EQ(read.Count, 2);

    // Deep folders keep their play-lists and resume points.
    const std::string deep = "/m/" + std::string(300, 'd') + "/list.mpl";
    const std::string deepTitle = "/m/" + std::string(300, 'd') + "/song.wav";
    TLastPlayedMPL long1;
    long1.RegisterPlayList(deep);
    long1.SetResume(deepTitle, 77);
    TStoredTextList longList;
    long1.Write(longList);
    TLastPlayedMPL long2;
    long2.Read(longList);
    ASSERT_EQ(long2.Count, 1);
    EXPECT_EQ(long2.MPL[0], deep);
    EXPECT_EQ(long2.LastTitle[0], deepTitle);
    EXPECT_EQ(long2.LastPosition[0], 77);
    EXPECT_EQ(read.MPL[1], "/m/dir/");
    EXPECT_EQ(read.LastTitle[0], "/m/a1.wav");
    EXPECT_EQ(read.LastPosition[1], 2147483647);

    QMenu menu;
    std::string chosen, title;
    std::int64_t position = -1;
    read.OnChoose = [&](const std::string &f, const std::string &t, std::int64_t p) {
        chosen = f;
        title = t;
        position = p;
    };
    // Setup fills the menu with the newest list first, so "/m/dir/" is action 0. Triggering action
    // 1, the older list, hands OnChoose that list's name, last title and position.
    read.Setup(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "/m/dir/");
    menu.actions()[1]->trigger();
    EXPECT_EQ(chosen, "/m/a.mpl");
    EXPECT_EQ(title, "/m/a1.wav");
    EXPECT_EQ(position, 1234);
}
