// The integrated viewer: texts, pictures, the picture viewer's hint and mouse buttons, the
// clipboard picture and the bad files it meets.
#include "app/viewers/FileViewer.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/options/OptionsDialog.h"
#include "app/viewers/ViewerPluginEntries.h"
#include "app/viewers/ViewerPlugins.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every pixel differs predictably. Red rises with x, green with y, and blue wraps at 256. Since x
// < width, x*255/width stays below 255; for example, width 100 gives red 252 at x = 99.
QImage Ramp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
    return image;
}

// Encodes into memory with Qt's writer for the format; if saving fails, the returned string is
// empty.
std::string Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Bitwise CRC-32 in its reflected form, as PNG chunks use. It starts from all ones and shifts each
// bit out. It XORs the polynomial when the low bit was 1, since 0u − 1 is an all-ones mask and 0u
// − 0 is zero. It inverts the result at the end.
std::uint32_t Crc32(const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose valid header claims 100,000 x 100,000 pixels, followed by a few pixels.
std::string HugePngHeader()
{
    // Starts from a valid 4x4 PNG. Bytes 0–7 are the signature, 8–11 the IHDR length and 12–15 its
    // type, so width and height are the big-endian words at 16 and 20.
    std::string png = Encoded(Ramp(4, 4), "PNG");
    for (const std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        png[at] = 0;
        png[at + 1] = 0x01;
        png[at + 2] = static_cast<char>(0x86);
        png[at + 3] = static_cast<char>(0xA0);
    }
    // Recomputes the IHDR CRC over its type and 13 data bytes, 17 bytes from offset 12. It stores
    // the CRC big-endian at 29, so the header stays valid and only the claimed size is wrong.
    const std::uint32_t crc = Crc32(png.substr(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

// A media player that records what it was handed.
class TRecordingPlayer : public TMediaPlayer
{
public:
    // Calls in order of arrival, such as "PlayFile <path>"; the test compares the whole list.
    std::vector<std::string> Calls;
    void PlayFile(const std::string &file) override { Calls.push_back("PlayFile " + file); }
    void PlayMPL(const std::string &file, const std::string &, std::int64_t) override
    {
        Calls.push_back("PlayMPL " + file);
    }
    void PlayTextList(const std::vector<std::string> &list,
                      const std::string &,
                      const std::string &caption,
                      std::int64_t) override
    {
        Calls.push_back("PlayTextList " + caption + " " + std::to_string(list.size()));
    }
    // These overrides record nothing and answer zero or false.
    void SaveResumePoint() override {}
    void RegisterPlayList(const std::string &caption) override
    {
        Calls.push_back("Register " + caption);
    }
    void Stop() override { Calls.push_back("Stop"); }
    bool IsPlaying() const override { return false; }
    bool PlayListHasVideo() const override { return false; }
    void FitMovie() override {}
    void PlayThumb(const std::string &, QWidget *, QRect, QRect, TMediaThumbResult &) override {}
    std::int64_t Position() const override { return 0; }
    std::int64_t Length() const override { return 0; }
};

} // namespace

class FileViewerTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        // XDG_RUNTIME_DIR points at a private folder inside Dir, with mode 0700 because that
        // variable's folder must be owner-only. The clipboard test expects its file there.
        if (const char *runtime = std::getenv("XDG_RUNTIME_DIR")) SavedRuntime = runtime;
        ::setenv("XDG_RUNTIME_DIR", (Dir / "run").c_str(), 1);
        fs::create_directories(Dir / "run");
        ::chmod((Dir / "run").c_str(), 0700);
        // A 400x300 client without a border; the fit and hint numbers below are traced from it.
        Client.resize(400, 300);
        Client.setAutoFillBackground(true);
        Viewer = std::make_unique<TFileViewer>(&Client);
    }
    void TearDown() override
    {
        // The viewer goes first. MediaPlayer is a global that one test points at a local player,
        // so it is cleared before that pointer could be reached again.
        Viewer.reset();
        MediaPlayer = nullptr;
        if (SavedRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", SavedRuntime.c_str(), 1);
        TStatusTest::TearDown();
    }
    std::string Text() const { return Viewer->TextBox->toPlainText().toStdString(); }
    // True only when an image widget exists and is not hidden; a cleared picture leaves Image
    // null.
    bool ShowsPicture() const
    {
        return Viewer->PictureViewer.Image && !Viewer->PictureViewer.Image->isHidden();
    }
    void WritePicture(const std::string &name, const QImage &image, const char *format)
    {
        Dir.WriteFile(name, Encoded(image, format));
    }

    TTempDir Dir;
    QWidget Client;
    std::unique_ptr<TFileViewer> Viewer;
    std::string SavedRuntime;
};

TEST_F(FileViewerTest, TextFilesByTheirSizeAndLimit)
{
    struct TCase
    {
        const char *Name;
        std::string Content;
        int MaxTextSize;
        std::string Shown; // the text box, or "#" + the length of the loaded text
    };
    // "exact" loads at 100000 and "over", one byte more, is refused with the message; -1 lifts the
    // limit. Latin-1 input is shown converted to UTF-8, and the NUL byte becomes a visible symbol
    // instead of ending the text.
    const std::vector<TCase> cases = {
        {"empty.txt", "", 100000, "File is empty or missing."},
        {"exact.txt", std::string(100000, 'a'), 100000, "#100000"},
        {"over.txt", std::string(100001, 'a'), 100000, "File size is too big (over 100000 bytes)."},
        {"unlimited.txt", std::string(700000, 'b'), -1, "#700000"},
        {"latin1.txt", "caf\xE9 cr\xE8me", 100000, "caf\xC3\xA9 cr\xC3\xA8me"},
        {"utf8.txt", "\xE2\x82\xAC 5", 100000, "\xE2\x82\xAC 5"},
        {"nul.txt",
         std::string("a\0b", 3),
         100000,
         "a\xE2\x90\x80"
         "b"},
        // A byte that is not UTF-8 far after the first screen turns the whole text to Latin-1.
        {"late-latin1.txt", "\xC3\xA9" + std::string(400000, 'a') + "\xE9", -1, "#400003"},
        {"late-utf8.txt", std::string(400000, 'a') + "\xC3\xA9", -1, "#400001"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Dir.WriteFile(c.Name, c.Content);
        Viewer->MaxTextSize = c.MaxTextSize;
        Viewer->Do(Dir / c.Name);
        // Large texts finish loading through queued events, so the loop pumps events until the
        // viewer reports the text complete.
        while (!Viewer->TextComplete())
            QCoreApplication::processEvents();
        EXPECT_FALSE(Viewer->TextBox->isHidden());
        if (c.Shown[0] == '#')
            EXPECT_EQ("#" + std::to_string(Viewer->TextBox->toPlainText().size()), c.Shown);
        else
            EXPECT_EQ(Text(), c.Shown);
        // Info gives the file size for every case, empty and refused files included.
        EXPECT_EQ(Viewer->Info, "File size = " + FileSizeText(6, 0, c.Content.size()));
        // late-latin1 is 2 + 400000 + 1 = 400003 bytes. Read as Latin-1, its leading UTF-8 pair
        // shows as two characters, the first being 0xC3, and the length equals the byte count.
        if (c.Content.size() == 400003) {
            EXPECT_EQ(Viewer->TextBox->toPlainText().front(), QChar(0xC3));
            EXPECT_EQ(Viewer->TextBox->toPlainText().back(), QChar(0xE9));
        }
        // late-utf8 is 400000 + 2 = 400002 bytes but 400001 characters, because the final pair
        // decodes as one character, U+00E9.
        if (c.Content.size() == 400002) {
            EXPECT_EQ(Viewer->TextBox->toPlainText().back(), QChar(0xE9));
        }
    }
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileViewerTest, NothingOrTheMediaPlayerForOtherFiles)
{
    // README has no extension and data.bin an unknown one, so neither is viewed and Info stays
    // empty.
    Dir.WriteFile("README", "text without extension");
    Dir.WriteFile("list.MPL", "x");
    Dir.WriteFile("song.mp3", "x");
    Dir.WriteFile("data.bin", "x");
    for (const char *name : {"README", "data.bin"}) {
        Viewer->Do(Dir / name);
        EXPECT_TRUE(Viewer->TextBox->isHidden()) << name;
        EXPECT_FALSE(ShowsPicture()) << name;
        EXPECT_EQ(Viewer->Info, "") << name;
    }
    // Without a player the viewer says so.
    Viewer->Do(Dir / "list.MPL");
    EXPECT_EQ(Viewer->Info, NoMediaPlayerText);
    TRecordingPlayer player;
    // A stack player installed in the global; TearDown clears the pointer.
    MediaPlayer = &player;
    Viewer->Do(Dir / "list.MPL");
    Viewer->Do(Dir / "song.mp3");
    // An MPL goes to PlayMPL and an mp3 to PlayFile, in call order.
    EXPECT_EQ(
        player.Calls,
        (std::vector<std::string>{"PlayMPL " + Dir / "list.MPL", "PlayFile " + Dir / "song.mp3"}));
}

TEST_F(FileViewerTest, PicturesFitTheClient)
{
    struct TCase
    {
        int Width, Height;
        bool FitSmall;
        int RenderedWidth, RenderedHeight;
    };
    // The client is 400 x 300 without a border.
    const std::vector<TCase> cases = {
        {100, 50, false, 100, 50},
        {100, 50, true, 400, 200},
        {800, 300, false, 400, 150},
        {300, 600, true, 150, 300},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        // The same name each time, overwritten, so each Do loads fresh content.
        WritePicture("p.png", Ramp(c.Width, c.Height), "PNG");
        Viewer->FitSmallImages = c.FitSmall;
        Viewer->Do(Dir / "p.png");
        ASSERT_TRUE(ShowsPicture());
        EXPECT_EQ(Viewer->PictureViewer.NaturalWidth, c.Width);
        EXPECT_EQ(Viewer->PictureViewer.RenderedWidth, c.RenderedWidth);
        EXPECT_EQ(Viewer->PictureViewer.RenderedHeight, c.RenderedHeight);
        EXPECT_EQ(Viewer->PictureViewer.Image->size(), QSize(c.RenderedWidth, c.RenderedHeight));
    }
}

TEST_F(FileViewerTest, HiddenViewerPanelOnlyClearsThePicture)
{
    WritePicture("p.png", Ramp(40, 30), "PNG");
    Viewer->Do(Dir / "p.png");
    ASSERT_TRUE(ShowsPicture());
    // Replacing the visibility callback sends PaintImage down its hidden branch, which drops the
    // image and resets the natural size.
    Viewer->IsViewerPanelVisible = [] { return false; };
    Viewer->PaintImage();
    EXPECT_EQ(Viewer->PictureViewer.Image, nullptr);
    EXPECT_EQ(Viewer->PictureViewer.NaturalWidth, 0);
}

TEST_F(FileViewerTest, HintReportsZoomColourAndCoordinates)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    WritePicture("p.bmp", picture, "BMP");
    // The client is set to 200x150 before loading, so the 400x300 picture renders at 50%.
    Client.resize(200, 150);
    Viewer->Do(Dir / "p.bmp");
    ASSERT_TRUE(ShowsPicture());
    const TPictureViewer &p = Viewer->PictureViewer;
    EXPECT_EQ(p.RenderedWidth, 200);
    // Arguments -1, -1 give the hint without a point; that same text is the image's tooltip.
    const std::string base = p.HintText(-1, -1);
    EXPECT_EQ(
        base,
        "File size = " + FileSizeText(6, 0, fs::file_size(Dir / "p.bmp")) +
            ". Image width * height = 400 * 300; Rendered width * height = 200 * 150. Zoom = 50%. "
            "Color depth = " +
            p.ColorDepth +
            ". Frames = 1. [RMB] = add color to clipboard. [MMB] = "
            "add coordinates to clipboard.");
    // Point 100,75 in the rendered picture maps to 200,150 in the image at 50%, which is 500 per
    // mille of both 400 and 300. Colour 10,20,30 gives decimal 10×65536 + 20×256 + 30 = 660510 and
    // hex 0x0A141E.
    EXPECT_EQ(
        p.HintText(100, 75),
        base +
            " RGB color = 10-20-30; Decimal color = 660510; Hexadecimal color = 0x0A141E. X * Y "
            "image = 200 * 150. X * Y relative (\u2030) = 500 * 500. X * Y rendered = 100 * 75.");
    EXPECT_EQ(p.Image->toolTip().toStdString(), base);
    EXPECT_EQ(Viewer->Info, "");

    // The buttons append the colour and the picture's coordinates to the clipboard text.
    QGuiApplication::clipboard()->setText(QStringLiteral("start"));
    // A right click, then a middle click, at the same point. Each appends a new line: the colour
    // with fields padded to three, then the coordinates in image pixels rather than rendered ones.
    QTest::mouseClick(p.Image, Qt::RightButton, Qt::NoModifier, QPoint(100, 75));
    QTest::mouseClick(p.Image, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 75));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "start\nRGB( 10,  20,  30);\nXY(200, 150);");
}

TEST_F(FileViewerTest, PluginSizeZeroFillsTheClient)
{
    Dir.WriteFile("x.pcx", "plug-in data");
    int calledWidth = 0;
    // The size callback answers 0x0, so the loader uses the whole 400x300 client. This shows in
    // the width handed to the draw callback.
    Viewer->PictureViewer.LoadPaintWithPlugin(
        Dir / "x.pcx",
        false,
        [](const std::string &, const std::string &extension, int, int, int &width, int &height) {
            // The extension arrives upper-case, with its leading dot.
            EXPECT_EQ(extension, ".PCX");
            width = 0;
            height = 0;
        },
        [&](const std::string &,
            const std::string &,
            int width,
            int height,
            TColorRef,
            TColorRef,
            std::uint8_t *pixels) {
            calledWidth = width;
            // Writes into every 4-byte pixel and then throws, so the check below shows the drawn
            // pixels survive the failure.
            for (int i = 0; i < width * height; ++i) {
                pixels[4 * i] = 255; // blue
                pixels[4 * i + 3] = 0;
            }
            throw std::runtime_error("the plug-in fails after drawing");
        },
        0xFFFFFF,
        0x000000);
    const TPictureViewer &p = Viewer->PictureViewer;
    EXPECT_EQ(p.RenderedWidth, 400);
    EXPECT_EQ(p.RenderedHeight, 300);
    EXPECT_EQ(calledWidth, 400);
    // After the failure the depth reads "0" and frames 0, yet the picture shows what was drawn.
    EXPECT_EQ(p.ColorDepth, "0");
    EXPECT_EQ(p.Frames, 0);
    ASSERT_TRUE(ShowsPicture());
    EXPECT_EQ(QColor(p.Image->Bitmap.pixel(10, 10)), QColor(0, 0, 255));
}

TEST_F(FileViewerTest, APluginThatAnswersZeroByZeroIsDrawnIntoTheWholeBox)
{
    // The real plug-in, through the entry every viewer and thumbnail calls.
    const fs::path library = VELMORDIAN_TEST_SIZE_PLUGIN;
    TViewerPlugins plugins;
    const bool active[3] = {true, false, false};
    const std::string names[3] = {library.filename().string(), "", ""};
    plugins.LoadViewerPlugins(true, active, names, library.parent_path().string() + "/");
    ASSERT_TRUE(plugins.IsLoaded(0));
    Dir.WriteFile("x.pcx", "plug-in data");
    int calledWidth = 0, calledHeight = 0;
    Viewer->PictureViewer.LoadPaintWithPlugin(
        Dir / "x.pcx",
        false,
        PictureSizeEntry(plugins, 0),
        [&](const std::string &,
            const std::string &,
            int width,
            int height,
            TColorRef,
            TColorRef,
            std::uint8_t *) {
            calledWidth = width;
            calledHeight = height;
        },
        0xFFFFFF,
        0x000000);
    EXPECT_EQ(Viewer->PictureViewer.RenderedWidth, 400);
    EXPECT_EQ(Viewer->PictureViewer.RenderedHeight, 300);
    EXPECT_EQ(calledWidth, 400);
    EXPECT_EQ(calledHeight, 300);
    // Unloads the library before plugins goes out of scope.
    plugins.UnloadViewerPlugin(0);
}

TEST_F(FileViewerTest, BadFilesGiveAMessageInTheViewer)
{
    // A 640x480 JPEG. Its first 200 bytes give an invalid size, while half the file holds the size
    // and part of the pixels.
    const std::string jpeg = Encoded(Ramp(640, 480), "JPEG");
    Dir.WriteFile("truncated.jpg", jpeg.substr(0, 200));
    Dir.WriteFile("half.jpg", jpeg.substr(0, jpeg.size() / 2));
    Dir.WriteFile("bomb.png", HugePngHeader());
    Dir.WriteFile("notapicture.png", "hello");
    // The FIFOs exist but are not regular files. A blocking read of a FIFO waits for a writer, so
    // these cases also check that the viewer returns without one.
    ASSERT_EQ(::mkfifo((Dir / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((Dir / "pipe.txt").c_str(), 0600), 0);
    struct TCase
    {
        const char *Name;
        std::string Info;
    };
    // vanished.png is never written.
    const std::vector<TCase> cases = {
        {"truncated.jpg", "ERROR: Invalid picture size."},
        {"bomb.png", "ERROR: Invalid picture size."},
        {"notapicture.png", "ERROR: Failed to load picture."},
        {"vanished.png", "ERROR: Failed to load picture."},
        {"pipe.png", "ERROR: Failed to load picture."},
        {"pipe.txt", "ERROR: Not a regular file."},
    };
    for (const TCase &c : cases) {
        Viewer->Do(Dir / c.Name);
        EXPECT_EQ(Viewer->Info, c.Info) << c.Name;
        EXPECT_FALSE(ShowsPicture()) << c.Name;
        EXPECT_TRUE(Viewer->TextBox->isHidden()) << c.Name;
    }
    // A JPEG cut in the middle of its pixels shows the part it holds.
    Viewer->Do(Dir / "half.jpg");
    EXPECT_TRUE(ShowsPicture());
    EXPECT_EQ(Viewer->Info, "");
    // A text file that vanished while the focus rested on it.
    Dir.WriteFile("gone.txt", "soon gone");
    fs::remove(Dir / "gone.txt");
    Viewer->Do(Dir / "gone.txt");
    EXPECT_EQ(Text(), "File is empty or missing.");
    // The viewer never shows a message box of its own.
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(FileViewerTest, UnreadableFilesAsNobody)
{
    // Both files belong to the test user and only that user can read them, in a folder that others
    // may enter.
    Dir.WriteFile("secret.txt", "secret");
    WritePicture("secret.png", Ramp(20, 20), "PNG");
    ::chmod(Dir.Path().c_str(), 0755);
    ::chmod((Dir / "secret.txt").c_str(), 0600);
    ::chmod((Dir / "secret.png").c_str(), 0600);
    // The lambda returns a code naming the first failed check, or 0 when all hold. It returns 100
    // when still root, whom file modes do not stop.
    const int result = RunAsNobody([this] {
        if (::geteuid() == 0) return 100;
        Viewer->Do(Dir / "secret.txt");
        if (Viewer->Info != "ERROR: Failed to open file.") return 1;
        if (!Viewer->TextBox->isHidden()) return 2;
        Viewer->Do(Dir / "secret.png");
        if (Viewer->Info != "ERROR: Failed to load picture.") return 3;
        return ShowsPicture() ? 4 : 0;
    });
    // Codes -1 and 100 mean the check could not run as another user, so the test skips.
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
}

TEST_F(FileViewerTest, ClipboardPictureGoesToThePrivateFolder)
{
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    QGuiApplication::clipboard()->setImage(picture);
    // The clipboard image is written as a BMP in the private folder under XDG_RUNTIME_DIR, and
    // that file is then viewed.
    Viewer->ViewClipboardPicture();
    const std::string file = Dir / "run/velmordian/-Velmordian_ClipboardPicture.bmp";
    EXPECT_EQ(Viewer->FileName, file);
    ASSERT_TRUE(fs::exists(file));
    // The mode is checked exactly: only owner read and write, with no group or other bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ShowsPicture());
    EXPECT_EQ(Viewer->PictureViewer.NaturalWidth, 60);
    // Without a picture nothing is shown.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    // With text on the clipboard instead of an image, the picture is cleared.
    Viewer->ViewClipboardPicture();
    EXPECT_FALSE(ShowsPicture());
}

TEST_F(FileViewerTest, LargeTextShowsItsFirstScreenFirst)
{
    // About 3,000,000 bytes of one repeated ASCII line, so the final character count equals the
    // byte count.
    std::string line = "A line of a large text file that fills the viewer.\n";
    std::string content;
    while (content.size() < 3000000)
        content += line;
    Dir.WriteFile("large.txt", content);
    Viewer->MaxTextSize = -1;
    Viewer->Do(Dir / "large.txt");
    // Right after Do the text is incomplete but already starts with the first line.
    EXPECT_FALSE(Viewer->TextComplete());
    EXPECT_TRUE(Text().starts_with(line));
    while (!Viewer->TextComplete())
        QCoreApplication::processEvents();
    EXPECT_EQ(Viewer->TextBox->toPlainText().size(), qsizetype(content.size()));
}

// Members of an archive are read into memory: a picture decodes from its bytes, a text shows
// within the text limit, another kind says it must be copied out, a missing member fails.
TEST_F(FileViewerTest, MembersOfAnArchiveAreViewedFromMemory)
{
    if (!HaveCommand("bsdtar")) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    fs::create_directories(Dir / "in/pics");
    WritePicture("in/pics/p.png", Ramp(100, 50), "PNG");
    Dir.WriteFile("in/note.txt", "caf\xc3\xa9 text\n");
    Dir.WriteFile("in/long.txt", std::string(300, 'x'));
    Dir.WriteFile("in/tool.bin", "binary");
    // -C makes member paths relative to "in", so the archive holds pics/p.png rather than the full
    // path; ShellQuoted quotes each temporary path.
    ASSERT_EQ(std::system(("bsdtar --format zip -cf " + ShellQuoted(Dir / "a.zip") + " -C " + ShellQuoted(Dir / "in") +
                           " pics note.txt long.txt tool.bin")
                              .c_str()),
              0);
    const std::string archive = Dir / "a.zip";
    // DoMember takes the archive path joined with the member path, and then the archive itself.
    Viewer->DoMember(archive + "/pics/p.png", archive);
    // Decoding may still run after DoMember returns, so this waits up to 300 × 10 ms for it to
    // end.
    for (int i = 0; i < 300 && Viewer->PictureViewer.Decoding(); ++i) QTest::qWait(10);
    ASSERT_TRUE(ShowsPicture());
    EXPECT_EQ(Viewer->PictureViewer.NaturalWidth, 100);

    // With a 100-byte limit, note.txt fits and long.txt's 300 bytes do not.
    Viewer->MaxTextSize = 100;
    struct TCase
    {
        const char *Member;
        const char *Text; // the text box, or the start of the information
        bool InTextBox;
    };
    const TCase cases[] = {
        {"note.txt", "caf\xc3\xa9 text\n", true},
        {"long.txt", "File size is too big (over 100 bytes).", true},
        {"tool.bin", "Inside an archive only pictures and texts are viewed.", false},
        {"gone.txt", "ERROR: ", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Member);
        // rfind(text, 0) == 0 checks that Info starts with the text.
        Viewer->DoMember(archive + "/" + c.Member, archive);
        if (c.InTextBox) EXPECT_EQ(Text(), c.Text);
        else EXPECT_EQ(Viewer->Info.rfind(c.Text, 0), 0u) << Viewer->Info;
    }
}
