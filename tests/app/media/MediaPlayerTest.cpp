// The media player with the real media control (Qt Multimedia over GStreamer) and media the
// tests write: WAV sound and a small MJPEG video. Sound needs no sound card: without a sound
// server GStreamer's automatic sink falls back to a sink that keeps time without a device.
#include "app/media/MediaPlayer.h"

#include "Libraries/File.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"
#include "platform/MediaBackend.h"
#include "platform/qt/QtMediaBackend.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Appends v as four little-endian bytes, low byte first, as RIFF headers need: 0x00001F40 becomes
// 40 1F 00 00.
void Put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Two-byte little-endian counterpart of Put32, used for the 16-bit header fields and for each PCM
// sample.
void Put16(std::string &out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// A mono 16-bit 8 kHz tone of that many milliseconds.
std::string WavBytes(int milliseconds)
{
    const std::uint32_t rate = 8000;
    // 800 ms gives 8000 * 800 / 1000 = 6400 samples; the multiplication comes before the division
    // so whole milliseconds are not lost.
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::string out = "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 8 + 16 for the fmt
    // chunk and 8 for the data header make 36, plus 2 bytes per sample (12836 for 800 ms).
    Put32(out, 36 + samples * 2);
    out += "WAVEfmt ";
    // PCM fmt chunk of 16 bytes: format 1 (PCM), 1 channel, the sample rate, 2 bytes per second
    // per sample, block align 2, 16 bits.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, samples * 2);
    // A sine of 0.25 rad per sample repeats every 2π / 0.25 ≈ 25 samples, about 318 Hz at 8 kHz,
    // at amplitude 6000; going through int16 keeps the two's-complement bits of negative samples.
    for (std::uint32_t i = 0; i < samples; ++i)
        Put16(out,
              static_cast<std::uint16_t>(static_cast<std::int16_t>(6000 * std::sin(i * 0.25))));
    return out;
}

// A RIFF chunk: four-character id, size of the data without padding, the data, then one zero byte
// when the size is odd, so the next chunk starts on an even offset.
std::string Chunk(const std::string &id, const std::string &data)
{
    std::string out = id;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    if (data.size() % 2) out.push_back('\0');
    return out;
}

// A LIST chunk's payload begins with its four-character type, so the size written counts the type
// as well as the data.
std::string List(const std::string &type, const std::string &data)
{
    return Chunk("LIST", type + data);
}

// An AVI of JPEG frames (MJPG) of that size, 10 frames a second.
std::string MjpegAviBytes(int width, int height, int frames)
{
    std::vector<std::string> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        // Each frame is one solid colour, the hue stepping 40 degrees, so neighbouring frames
        // differ; frame 9 wraps back to hue 0.
        image.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 70);
        jpegs.push_back(bytes.toStdString());
    }
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    std::string avih;
    // The 56-byte main AVI header: 100000 µs per frame (10 frames a second), flag 0x10 (the file
    // has an index), the frame count, one stream, a suggested buffer size, the frame size and four
    // reserved zeros.
    for (std::uint32_t v : {100000u,
                            0u,
                            0u,
                            0x10u,
                            static_cast<std::uint32_t>(frames),
                            0u,
                            1u,
                            1000000u,
                            w,
                            h,
                            0u,
                            0u,
                            0u,
                            0u})
        Put32(avih, v);
    // Stream header of a video stream with the MJPG handler; rate 10 over scale 1 gives the same
    // 10 frames a second as the main header, quality 0xFFFFFFFF asks for the default, and the
    // trailing 16-bit fields are the frame rectangle 0, 0, w, h.
    std::string strh = "vidsMJPG";
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    for (std::uint32_t v :
         {0u, 1u, 10u, 0u, static_cast<std::uint32_t>(frames), 1000000u, 0xFFFFFFFFu, 0u})
        Put32(strh, v);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, static_cast<std::uint16_t>(w));
    Put16(strh, static_cast<std::uint16_t>(h));
    std::string strf;
    // A 40-byte bitmap info header naming MJPG as compression; the image size is given as for
    // 24-bit pixels, and the last four zeros are resolution and palette counts.
    Put32(strf, 40);
    Put32(strf, w);
    Put32(strf, h);
    Put16(strf, 1);
    Put16(strf, 24);
    strf += "MJPG";
    Put32(strf, w * h * 3);
    for (int i = 0; i < 4; ++i)
        Put32(strf, 0);
    // hdrl holds avih and one strl list with strh and strf, the layout players read before the
    // frames.
    const std::string hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    std::string movi, idx1;
    // idx1 offsets count from the "movi" type field, so the first frame chunk starts 4 bytes in;
    // each further offset adds the whole padded chunk (8 + size + pad byte).
    std::uint32_t offset = 4;
    for (const std::string &jpeg : jpegs) {
        const std::string chunk = Chunk("00dc", jpeg);
        idx1 += "00dc";
        // 0x10 marks the frame as a key frame, which each JPEG is; the stored size is the JPEG's,
        // without padding.
        Put32(idx1, 0x10);
        Put32(idx1, offset);
        Put32(idx1, static_cast<std::uint32_t>(jpeg.size()));
        offset += static_cast<std::uint32_t>(chunk.size());
        movi += chunk;
    }
    // The RIFF size covers "AVI " and all chunks after it, not the 8-byte RIFF header itself.
    const std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx1);
    std::string out = "RIFF";
    Put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// Spins the event loop until the condition holds or the time is up (then false); the player's
// signals and the media control's work arrive meanwhile.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer watch;
    watch.start();
    // The condition is tested before every wait, so one that already holds returns at once; it may
    // be called many times, so side effects in it, such as PlayNext, repeat on each round.
    while (!condition()) {
        if (watch.elapsed() > milliseconds) return false;
        // A nested loop quit by a 10 ms single-shot timer lets queued signals and timers run
        // between checks without blocking the thread.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

// Builds a player on the Qt media control inside a 240x500 panel and a separate video display,
// with the player's clock read from Now so time-driven steps move only when a test advances it;
// the host callbacks are recorded in Titles and ViewerShown.
class MediaPlayerTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Panel.resize(240, 500);
        Display.BorderWidth = 2;
        // With a border of 2 the display's inner area is 400x300 starting at (2, 2); the video
        // geometry expected in the fitting test is measured against it.
        Display.resize(404, 304);
        TMediaPlayerHost host;
        host.Display = &Display;
        host.OnTitle = [this](const std::string &title) { Titles.push_back(title); };
        host.ShowViewerPanel = [this] { ++ViewerShown; };
        Player = std::make_unique<MyTMediaPlayer>(CreateQtMediaBackend(), &Panel, &Title, host);
        // Now is only advanced by the tests: a step of 2.4 after an end leaves the player stopped,
        // 2.5 lets it go on.
        Player->Clock = [this] { return Now; };
        Player->Layout(QRect(0, 20, 240, 480));
    }
    void TearDown() override
    {
        // The player and its media control are destroyed before the base fixture tears down.
        Player.reset();
        TStatusTest::TearDown();
    }
    std::string Wav(const std::string &name, int milliseconds)
    {
        Dir.WriteFile(name, WavBytes(milliseconds));
        // Returns the full path, which is what the play-lists and PlayFile are given.
        return Dir / name;
    }
    TMediaMode Mode() { return Player->Backend().Mode(); }
    // Waits until the current media played to its end, the main timer's checks running at the
    // same fake moment meanwhile.
    bool PlayToEnd()
    {
        if (!WaitFor([this] { return Mode() == TMediaMode::Playing; })) return false;
        // Each round calls PlayNext at the same unchanged Now, so the player notices the end but
        // cannot start the next item, and the wait ends once the mode drops to Stopped or below.
        return WaitFor([this] {
            Player->PlayNext();
            return Mode() <= TMediaMode::Stopped;
        });
    }
    bool Started()
    {
        return WaitFor([this] { return Mode() == TMediaMode::Playing; });
    }
    QWidget *VideoWidget() const
    {
        // findChildren searches all descendants; the first one visible within the display is taken
        // as the video widget, and none is visible before a video shows.
        for (QWidget *child : Display.findChildren<QWidget *>())
            if (child->isVisibleTo(&Display)) return child;
        return nullptr;
    }

    TTempDir Dir;
    QWidget Panel;
    MyTPanel Title{&Panel};
    MyTPanel Display{nullptr};
    std::unique_ptr<MyTMediaPlayer> Player;
    double Now = 1000;
    std::vector<std::string> Titles;
    int ViewerShown = 0;
};

TEST_F(MediaPlayerTest, AWavPlaysItsPositionGrowsAndTheEndIsReached)
{
    const std::string song = Wav("song.wav", 800);
    Player->PlayFile(song);
    // Length is expected within 50 ms of the 800 ms written.
    ASSERT_TRUE(Started()) << Player->TitleHint;
    // The title has the form "#index (count) name".
    EXPECT_EQ(Player->ApplicationTitle, "#1 (1) song.wav");
    EXPECT_NEAR(static_cast<double>(Player->Length()), 800, 50);
    ASSERT_TRUE(WaitFor([this] { return Player->Position() > 100; }));
    ASSERT_TRUE(PlayToEnd());
    // A single file played alone leaves LastPlayed empty once it stops after the pause.
    Now += 2.5;
    Player->PlayNext();
    EXPECT_TRUE(Player->Stopped);
    EXPECT_EQ(Player->ApplicationTitle, "Velmordian");
    EXPECT_EQ(Player->LastPlayed.Count, 0);

    // A play-list of one file is registered, but stopping it stores no resume point.
    Dir.WriteFile("one.mpl", song + "\r\n");
    Player->PlayMPL(Dir / "one.mpl", "", 0);
    ASSERT_TRUE(Started()) << Player->TitleHint;
    ASSERT_TRUE(WaitFor([this] { return Player->Position() > 100; }));
    Player->StopWithResume(); // the Stop button
    ASSERT_EQ(Player->LastPlayed.Count, 1);
    EXPECT_EQ(Player->LastPlayed.MPL[0], Dir / "one.mpl");
    EXPECT_EQ(Player->LastPlayed.LastTitle[0], "");
    EXPECT_EQ(Player->LastPlayed.LastPosition[0], 0);
}

TEST_F(MediaPlayerTest, APlayListOfNonMediaFilesStopsWithNothingPlayed)
{
    Dir.WriteFile("a.txt", "text");
    Dir.WriteFile("b.png", "png");
    Dir.WriteFile("list.mpl", Dir / "a.txt\r\n" + Dir / "b.png\r\n");
    Player->PlayMPL(Dir / "list.mpl", "", 0);
    EXPECT_FALSE(Player->Playing);
    EXPECT_TRUE(Player->Stopped);
    // Both items are skipped as not media, so the index ends on the last one and the media control
    // never loaded anything.
    EXPECT_EQ(Player->CurrentIndex, 1);
    EXPECT_EQ(Player->ApplicationTitle, "Velmordian");
    EXPECT_EQ(Mode(), TMediaMode::NotReady);
}

TEST_F(MediaPlayerTest, RepeatRestartsAfterTheFullPauseAndWithoutItTheNextStarts)
{
    const std::string a = Wav("a.wav", 300), b = Wav("b.wav", 300);
    Dir.WriteFile("list.mpl", a + "\r\n" + b + "\r\n");
    Player->SetRepeat(true);
    Player->PlayMPL(Dir / "list.mpl", "", 0);
    ASSERT_TRUE(PlayToEnd());
    // 2.4 after the end is still within the pause, so nothing restarts yet; the next 0.1 completes
    // it and repeat plays the same first item again.
    Now += 2.4;
    Player->PlayNext();
    EXPECT_EQ(Mode(), TMediaMode::Stopped);
    Now += 0.1;
    Player->PlayNext();
    EXPECT_EQ(Player->CurrentIndex, 0);
    EXPECT_EQ(Player->ApplicationTitle, "#1 (2) a.wav");
    ASSERT_TRUE(PlayToEnd());

    Player->SetRepeat(false);
    // With repeat off the same pause leads to the second item instead.
    Now += 2.5;
    Player->PlayNext();
    EXPECT_EQ(Player->CurrentIndex, 1);
    EXPECT_EQ(Player->ApplicationTitle, "#2 (2) b.wav");
    ASSERT_TRUE(PlayToEnd());
    Now += 2.5;
    Player->PlayNext();
    // After the last one the focus returns to the first and the resume point is saved.
    EXPECT_TRUE(Player->Stopped);
    EXPECT_EQ(Player->CurrentIndex, 0);
    EXPECT_EQ(Player->PlayListListBox->FocusIndex, 0);
    EXPECT_EQ(Player->ApplicationTitle, "Velmordian");
    ASSERT_EQ(Player->LastPlayed.Count, 1);
    EXPECT_EQ(Player->LastPlayed.MPL[0], Dir / "list.mpl");
    EXPECT_EQ(Player->LastPlayed.LastTitle[0], a);
    EXPECT_EQ(Player->LastPlayed.LastPosition[0], 0);
}

TEST_F(MediaPlayerTest, AStoredPlayListResumesAtItsTitleAndPositionAndADeletedOneLeavesTheMenu)
{
    const std::string a = Wav("a.wav", 300), b = Wav("b.wav", 2000);
    Dir.WriteFile("list.mpl", a + "\r\n" + b + "\r\n");
    Player->PlayMPL(Dir / "list.mpl", "", 0);
    ASSERT_TRUE(Started());
    Player->PlayNextItem();
    ASSERT_TRUE(Started());
    // Stopping at 700 ms or later makes the stored resume position large enough to tell apart from
    // a start at 0.
    ASSERT_TRUE(WaitFor([this] { return Player->Position() >= 700; }));
    Player->StopWithResume();
    ASSERT_EQ(Player->LastPlayed.Count, 1);
    EXPECT_EQ(Player->LastPlayed.LastTitle[0], b);
    const std::int32_t stored = Player->LastPlayed.LastPosition[0];
    EXPECT_GE(stored, 700);

    Player->PlayFile(a);
    ASSERT_TRUE(Started());
    // Another file is playing when the menu entry is chosen, so the click has to replace it with
    // the stored list at its title and position.
    Player->LastPlayedMPLMenuClick(Dir / "list.mpl", b, stored);
    ASSERT_TRUE(Started());
    EXPECT_EQ(Player->CurrentIndex, 1);
    // From the start on, the position never lies before the resume point.
    std::int64_t lowest = stored;
    ASSERT_TRUE(WaitFor([&] {
        lowest = std::min(lowest, Player->Position());
        return Player->Position() > stored + 300;
    }));
    // 100 ms of tolerance is allowed below the stored point for the media control's rounding.
    EXPECT_GE(lowest, stored - 100);
    Player->Stop();

    fs::remove(Dir / "list.mpl");
    // The list file is gone, so the click drops its entry from LastPlayed and shows a message box.
    Player->LastPlayedMPLMenuClick(Dir / "list.mpl", b, stored);
    EXPECT_EQ(Player->LastPlayed.Count, 0);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "The file / directory doesn't exists.");
}

TEST_F(MediaPlayerTest, ClipCopiesTheFocusedReferenceOnlyForLongerListsAndRandKeepsTheItems)
{
    Dir.WriteFile("a.txt", "a");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A list of one item leaves the clipboard as it was.
    Player->PlayTextList({Dir / "a.txt"}, "", "", 0);
    Player->CopyReference();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");

    std::vector<std::string> titles;
    for (int i = 0; i < 8; ++i)
        titles.push_back(Dir / ("t" + std::to_string(i) + ".txt"));
    Player->PlayTextList(titles, titles[3], "", 0);
    EXPECT_EQ(Player->PlayListListBox->FocusIndex, 3);
    Player->CopyReference();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), titles[3]);
    Player->MediaRandomizeButtonClick();
    std::vector<std::string> shuffled = Player->Titles();
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, titles);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MediaPlayerTest, VolumeStepsStopAtFiveAndHundredPercent)
{
    // 25 steps of 0.05 cover more than the whole range from 5% to 100%, whatever the starting
    // volume, so the clamped end is reached.
    for (int i = 0; i < 25; ++i)
        Player->ChangeVolume(-0.05);
    EXPECT_DOUBLE_EQ(Player->Volume, 0.05);
    // rfind(text, 0) == 0 tests that the hint starts with the text.
    EXPECT_EQ(Player->VolumeBar->Hint.rfind("Volume 5%. [LMB]", 0), 0u);
    for (int i = 0; i < 25; ++i)
        Player->ChangeVolume(0.05);
    EXPECT_DOUBLE_EQ(Player->Volume, 1.0);
    EXPECT_EQ(Player->VolumeBar->Hint.rfind("Volume 100%. [LMB]", 0), 0u);
}

TEST_F(MediaPlayerTest, AVideoIsFittedAndCentredInTheViewer)
{
    Dir.WriteFile("small.avi", MjpegAviBytes(160, 120, 20));
    Dir.WriteFile("large.avi", MjpegAviBytes(800, 300, 20));
    struct TCase
    {
        const char *File;
        bool Fit;
        QRect Expected;
    } cases[] = {{"small.avi", false, QRect(122, 92, 160, 120)},
                 {"small.avi", true, QRect(2, 2, 400, 300)},
                 {"large.avi", false, QRect(2, 77, 400, 150)}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.File) + (c.Fit ? " fit" : ""));
        Player->SetFit(c.Fit);
        Player->PlayFile(Dir / c.File);
        // ViewerShown is never reset between cases, so only the first case shows that starting a
        // video asks for the viewer panel.
        EXPECT_GT(ViewerShown, 0);
        ASSERT_TRUE(Started()) << Player->TitleHint;
        ASSERT_TRUE(WaitFor([this] { return VideoWidget() != nullptr; }));
        EXPECT_EQ(VideoWidget()->geometry(), c.Expected);
        EXPECT_TRUE(Player->PlayListHasVideo());
        EXPECT_EQ(Player->TitleHint.rfind("Current media play-list (error messages are displayed "
                                          "here, as hint). File size = ",
                                          0),
                  0u);
        Player->Stop();
    }
}

TEST_F(MediaPlayerTest, AFileThatIsNotMediaSaysSoAndThePlayerPlaysOnAfterwards)
{
    // 5000 bytes that are not a WAV get a .wav name, so only the content can reveal the failure.
    Dir.WriteFile("noise.wav", std::string(5000, 'x'));
    Player->PlayFile(Dir / "noise.wav");
    ASSERT_TRUE(WaitFor([this] { return !Player->Playing; }));
    EXPECT_EQ(Player->TitleHint.rfind("Failed to play media \"noise.wav\". ", 0), 0u);
    // A reason must follow the fixed prefix.
    EXPECT_GT(Player->TitleHint.size(), std::string("Failed to play media \"noise.wav\". ").size());
    EXPECT_EQ(Player->ApplicationTitle, "Velmordian");
    EXPECT_TRUE(ShownErrors().empty());
    Player->PlayFile(Wav("good.wav", 300));
    EXPECT_TRUE(Started());
}

TEST_F(MediaPlayerTest, ATruncatedVideoEndsOrFailsAndThePlayerPlaysOnAfterwards)
{
    const std::string video = MjpegAviBytes(160, 120, 30);
    // Half the file keeps the headers but loses later frames and the index.
    Dir.WriteFile("cut.avi", video.substr(0, video.size() / 2));
    Player->PlayFile(Dir / "cut.avi");
    ASSERT_TRUE(WaitFor([this] {
        // PlayNext runs each round at unchanged Now, and the player may either report a failure or
        // reach the end; both are accepted.
        Player->PlayNext();
        return !Player->Playing || Mode() <= TMediaMode::Stopped;
    }));
    Player->PlayFile(Wav("good.wav", 300));
    EXPECT_TRUE(Started());
}

TEST_F(MediaPlayerTest, AMediaFileDeletedWhilePlayingLeavesThePlayerUsable)
{
    // The playing file and the next one of the list are deleted meanwhile: the open file plays
    // on to its end (the system keeps it), the next one fails with its name and the reason.
    const std::string doomed = Wav("doomed.wav", 800), next = Wav("next.wav", 300);
    Dir.WriteFile("list.mpl", doomed + "\r\n" + next + "\r\n");
    Player->PlayMPL(Dir / "list.mpl", "", 0);
    ASSERT_TRUE(Started());
    // Waiting for a position past 100 ensures the file is open before it is deleted.
    ASSERT_TRUE(WaitFor([this] { return Player->Position() > 100; }));
    fs::remove(doomed);
    fs::remove(next);
    ASSERT_TRUE(PlayToEnd());
    Now += 2.5;
    Player->PlayNext();
    ASSERT_TRUE(WaitFor([this] { return !Player->Playing; }));
    EXPECT_EQ(Player->TitleHint.rfind("Failed to play media \"next.wav\". ", 0), 0u) << Player->TitleHint;
    EXPECT_EQ(Player->ApplicationTitle, "Velmordian");
    EXPECT_TRUE(ShownErrors().empty());
    Player->PlayFile(Wav("good.wav", 300));
    EXPECT_TRUE(Started());
}

TEST_F(MediaPlayerTest, APlayListOfAHundredThousandLinesLoadsAndPlays)
{
    const std::string a = Wav("a.wav", 300);
    std::string text = a + "\r\n";
    // 99999 lines name files that don't exist; they still count as items, so the list holds 100000
    // entries and the title shows that count.
    for (int i = 1; i < 100000; ++i)
        text += Dir / ("missing" + std::to_string(i) + ".wav\r\n");
    Dir.WriteFile("big.mpl", text);
    Player->PlayMPL(Dir / "big.mpl", "", 0);
    EXPECT_EQ(Player->ItemCount(), 100000);
    EXPECT_TRUE(Started());
    EXPECT_EQ(Player->ApplicationTitle, "#1 (100000) a.wav");
}

TEST_F(MediaPlayerTest, InvalidUtf8WindowsPathsAndTheListItselfAreLeftOutWithAHint)
{
    const std::string latin = Dir / "\xC3\xA9t\xC3\xA9.wav";
    Dir.WriteFile("\xC3\xA9t\xC3\xA9.wav", WavBytes(300));
    std::string hint;
    // The player is rebuilt with a host that records hints; this one has no clock override or
    // layout call.
    Player.reset();
    TMediaPlayerHost host;
    host.OnHint = [&hint](const std::string &text) { hint = text; };
    Player = std::make_unique<MyTMediaPlayer>(CreateQtMediaBackend(), &Panel, &Title, host);
    // The file is written under its UTF-8 name, while the list line spells that name with bytes
    // that are not valid UTF-8; the line is matched to the UTF-8 name and kept, so only the
    // drive-letter path and the list's own line are left out, making 2.
    Dir.WriteFile("self.mpl",
                  "C:\\Music\\x.wav\r\n" + Dir / "self.mpl\r\n" + Dir / "\xE9t\xE9.wav\r\n");
    Player->PlayMPL(Dir / "self.mpl", "", 0);
    EXPECT_EQ(Player->Titles(), std::vector<std::string>{latin});
    EXPECT_TRUE(Started());
    EXPECT_EQ(hint, LeftOutLinesText(2));

    // A list whose only line is left out is empty, and the message box appends the left-out note
    // to the empty-list text.
    Dir.WriteFile("only.mpl", "D:\\a.wav\r\n");
    Player->PlayMPL(Dir / "only.mpl", "", 0);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "The play-list is empty.\n\n" + LeftOutLinesText(1));
}

TEST_F(MediaPlayerTest, PauseResumeAndSeekWhilePlaying)
{
    Player->PlayFile(Wav("long.wav", 3000));
    ASSERT_TRUE(Started());
    Player->PauseResume();
    ASSERT_TRUE(WaitFor([this] { return Mode() == TMediaMode::Paused; }));
    EXPECT_TRUE(Player->Paused);
    EXPECT_EQ(Player->PauseButton->Caption(), "Resm");
    Player->PauseResume();
    ASSERT_TRUE(Started());
    EXPECT_EQ(Player->PauseButton->Caption(), "Pause");
    ASSERT_TRUE(WaitFor([this] { return Player->Position() > 0; }));
    // Half of 3000 ms is 1500; the lowest position seen from then on must stay within 100 ms of
    // it, so the seek may not replay from the start.
    Player->SeekTo(0.5);
    std::int64_t lowest = 1500;
    ASSERT_TRUE(WaitFor([&] {
        lowest = std::min(lowest, Player->Position());
        return Player->Position() > 1700;
    }));
    EXPECT_GE(lowest, 1400);
    // From above 1700 ms the backward seek must land below 1500 ms yet above 0.
    Player->SeekBy(-0.25);
    EXPECT_TRUE(WaitFor([this] { return Player->Position() < 1500 && Player->Position() > 0; }));
}

TEST_F(MediaPlayerTest, WithoutAUsableBackendThePlayerSaysSo)
{
    std::string hint;
    TMediaPlayerHost host;
    host.OnHint = [&hint](const std::string &text) { hint = text; };
    // The unavailable control carries its own reason, and the hint joins a fixed sentence with
    // that reason.
    MyTMediaPlayer player(
        NewUnavailableMediaBackend("No media backend was set up."), &Panel, &Title, host);
    player.PlayFile(Wav("a.wav", 300));
    EXPECT_FALSE(player.Playing);
    EXPECT_EQ(hint, "The media player is not available. No media backend was set up.");
    EXPECT_EQ(player.ApplicationTitle, "Velmordian");
    EXPECT_TRUE(ShownErrors().empty());
}
