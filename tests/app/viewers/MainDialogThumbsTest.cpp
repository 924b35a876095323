// The main window's pictures: thumbnails with their information lines, the user logo and the
// background picture.
#include "app/main/MainDialog.h"

#include "Libraries/File.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/viewers/ViewerPlugins.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A photograph-like picture: a colour ramp, so a decoder has real work.
QImage Ramp(int width, int height)
{
    // Format_RGB32 has no alpha; red grows with x, green with y and blue wraps along diagonals, so
    // neighbouring pixels differ. Example: at (200, 150) of a 400 x 300 ramp, red = 200*255/400 =
    // 127, green = 150*255/300 = 127 and blue = 350 % 256 = 94.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
    return image;
}

// Encodes the picture in memory with Qt's writer for the named format and hands back the bytes as
// a string, ready for WriteFile.
std::string Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Bitwise reflected CRC-32, the checksum PNG chunks carry. The register starts all ones and each
// byte is XORed in. Each of eight shifts applies the polynomial when the low bit was set, because
// 0u - (crc & 1u) is either all ones or zero and so acts as a mask without a branch. The result is
// inverted at the end.
std::uint32_t Crc32(const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose valid header claims 100,000 x 100,000 pixels, followed by a few pixels.
std::string HugePngHeader()
{
    // A real 4 x 4 PNG gives a valid signature and valid IDAT and IEND chunks; only the header's
    // size fields and its CRC are rewritten, so the picture data stays far too small for the
    // claimed size.
    std::string png = Encoded(Ramp(4, 4), "PNG");
    // IHDR's width and height follow the 8-byte signature, the chunk length and its type.
    for (const std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        png[at] = 0;
        png[at + 1] = 0x01;
        png[at + 2] = static_cast<char>(0x86);
        png[at + 3] = static_cast<char>(0xA0);
    }
    // The header chunk's CRC covers its type and data (bytes 12..28).
    const std::uint32_t crc = Crc32(png.substr(12, 17));
    // The CRC follows the 13 header data bytes at offsets 29 to 32, most significant byte first
    // (shifts 24, 16, 8, 0).
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

} // namespace

// Each test gets a 1000 x 700 started main window in a portable program folder under a temporary
// home, a private XDG_CACHE_HOME and an empty picture cache. The global program and skin options
// are saved first and restored afterwards, so settings changed by one test don't reach the next.
class MainDialogThumbsTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        SavedSkin = SkinOptions;
        UsePortableProgramFolder(Home.Path());
        // The old value is kept only when the variable is set; TearDown unsets the variable
        // whenever the kept value is empty.
        if (const char *cache = std::getenv("XDG_CACHE_HOME")) SavedCache = cache;
        ::setenv("XDG_CACHE_HOME", (Home / "cache").c_str(), 1);
        ProgramOptions.FirstRun = false;
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        // Cleared after StartMainForm, so cache counts in the tests reflect only what the test
        // itself painted.
        PictureCache.Clear();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the options it was built with are still in place.
        Form.reset();
        PictureCache.Clear();
        ProgramOptions = Saved;
        SkinOptions = SavedSkin;
        SetProgramDirectoryOverride("");
        if (SavedCache.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", SavedCache.c_str(), 1);
        TStatusTest::TearDown();
    }
    // Paints the file's thumbnail as a column item of 200 x 150 pixels does; the painted
    // information line is the result.
    std::string Paint(const std::string &file, bool withControl = true)
    {
        // The item is 190 high so that it holds both the 150-high thumbnail box and the
        // information line at 160..180.
        QImage item(200, 190, QImage::Format_ARGB32_Premultiplied);
        item.fill(Qt::white);
        QPainter canvas(&item);
        Platform::TEntryStatus status;
        // The size and modification time handed to PaintThumb come from the file's own status, the
        // way a column item supplies them.
        Platform::EntryStatus(file, status, true);
        Form->PaintThumb(file,
                         withControl ? Form->Columns[0]->FileList : nullptr,
                         QRect(0, 0, 200, 150),
                         QRect(0, 160, 200, 20),
                         canvas,
                         RawFileTime(status.ModifiedSeconds, status.ModifiedNanoseconds),
                         static_cast<std::int64_t>(status.Size));
        // PaintThumb leaves its information line in ThumbInfo; the tests compare that line rather
        // than pixels.
        return Form->ThumbInfo;
    }
    // Home holds the program folder and the cache; Dir holds the files being painted.
    TTempDir Home;
    TTempDir Dir;
    std::unique_ptr<TMainForm> Form;
    TProgramOptions Saved;
    TSkinOptions SavedSkin;
    std::string SavedCache;
};

// Each kind of file is painted in the same 200 x 150 box: a 400 x 300 photograph halves to fit, so
// its zoom is 50%, while 60 x 30 and 80 x 40 fit whole and stay at 100%, never enlarged.
TEST_F(MainDialogThumbsTest, EachKindOfFileGetsItsRenderingAndInformationLine)
{
    Dir.WriteFile("photo.jpg", Encoded(Ramp(400, 300), "JPEG"));
    Dir.WriteFile("clear.png", Encoded(QImage(60, 30, QImage::Format_ARGB32), "PNG"));
    Dir.WriteFile("notes.txt", "first line\nsecond line\n");
    Dir.WriteFile("data.xyz", "what is this");
    // The first 300 bytes keep the JPEG header but cut off the data, so the line reads "or error".
    Dir.WriteFile("cut.jpg", Encoded(Ramp(400, 300), "JPEG").substr(0, 300));
    Dir.WriteFile("empty.png", "");
    Dir.WriteFile("huge.png", HugePngHeader());
    // The name contains the single byte 0xE9, which on its own is not valid UTF-8, so the path
    // must pass through as raw bytes.
    Dir.WriteFile(std::string("caf\xE9.png"), Encoded(Ramp(80, 40), "PNG"));
    // A text file of 1 GiB that takes no disk: only the byte limit's worth is read.
    { std::ofstream(Dir / "big.txt"); }
    fs::resize_file(Dir / "big.txt", std::uint64_t{1} << 30);

    // Taken from the written file, because the JPEG encoder's output size is not fixed.
    const std::string photoSize = ThumbSizeText(fs::file_size(Dir / "photo.jpg"));
    const struct
    {
        std::string File, Info;
    } cases[] = {
        {"photo.jpg", "W 400 * H 300 | Z 50% |  Sz " + photoSize},
        {"clear.png", "W 60 * H 30 | Z 100% |  Sz " + ThumbSizeText(fs::file_size(Dir / "clear.png"))},
        {std::string("caf\xE9.png"), "W 80 * H 40 | Z 100% |  Sz " +
                                         ThumbSizeText(fs::file_size(Dir / "caf\xE9.png"))},
        {"notes.txt", "Sz " + ThumbSizeText(23)},
        {"big.txt", "Sz " + ThumbSizeText(std::uint64_t{1} << 30)},
        {"data.xyz", "Picture not available"},
        {"cut.jpg", "Picture not available or error"},
        {"empty.png", "Picture not available or error"},
        // Ten gigapixels in a few bytes: above the pixel budget of thumbnails, never decoded.
        {"huge.png", "Picture not available"},
        {"gone.jpg", "Picture not available or error"},
    };
    for (const auto &c : cases) {
        // Reset before each file, so a failure status left by one case cannot leak into the next.
        FunStatContext.Reset(fsPerfect);
        EXPECT_EQ(Paint(Dir / c.File), c.Info) << c.File;
    }
    // ":/" names no regular file.
    EXPECT_EQ(Paint(":/"), "Picture not available");
    // Only what could be rendered is cached.
    EXPECT_EQ(PictureCache.Count(), 5);
    // No failure opens a message box; failures show only in the information line.
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogThumbsTest, SizeLimitNormalisationAndPluginsShapeTheLine)
{
    const std::string photo = Dir / "photo.jpg";
    Dir.WriteFile("photo.jpg", Encoded(Ramp(400, 300), "JPEG"));
    const std::uint64_t size = fs::file_size(photo);

    // A 100-byte limit refuses the JPEG before decoding, so nothing enters the cache.
    ProgramOptions.MaxThumbFileSize = 100;
    EXPECT_EQ(Paint(photo), "File size too big: " + ThumbSizeText(size));
    EXPECT_EQ(PictureCache.Count(), 0);
    // -1 lifts the limit, as the rendering on the following line shows.
    ProgramOptions.MaxThumbFileSize = -1;
    ProgramOptions.NormalizeThumbWidth = true;
    ProgramOptions.NormalizeThumbWidthTo = 100;
    // Normalising to width 100 turns 400 x 300 into 100 x 300*100/400 = 75; the ± marks the
    // normalised width.
    EXPECT_EQ(Paint(photo), "W 100\u00B1 * H 75 | Z 50% |  Sz " + ThumbSizeText(size));

    // A viewer plug-in draws what no decoder reads.
    fs::copy_file(VELMORDIAN_TEST_PLUGIN, PluginsDirectory() + "test.so");
    const bool active[3] = {true, false, false};
    const std::string names[3] = {"test.so", "", ""};
    ViewerPlugins.LoadViewerPlugins(true, active, names, PluginsDirectory());
    Dir.WriteFile("scan.pcx", "plug-in food");
    ProgramOptions.NormalizeThumbWidth = false;
    // The 12-byte file is reported as 64 x 32 by the plug-in, whatever its content.
    EXPECT_EQ(Paint(Dir / "scan.pcx"), "W 64 * H 32 | Z 100% |  Sz " + ThumbSizeText(12));
    ViewerPlugins.UnloadViewerPlugin(0);
}

TEST_F(MainDialogThumbsTest, APictureInAFolderTheUserCannotReadIsAnErrorNotACrash)
{
    // The folder is owned by the test user with mode 0700, so no other user can enter it.
    ASSERT_EQ(::mkdir((Dir / "private").c_str(), 0700), 0);
    Dir.WriteFile("private/photo.jpg", Encoded(Ramp(40, 30), "JPEG"));
    const std::string photo = Dir / "private/photo.jpg";
    // RunAsNobody runs the lambda as an unprivileged user and returns its result, or a negative
    // value when it cannot do so.
    const int result = RunAsNobody([&] {
        if (::access(photo.c_str(), R_OK) == 0) return 2; // the machine ignores permissions
        return Paint(photo) == "Picture not available or error" ? 0 : 1;
    });
    if (result == 2 || result < 0) GTEST_SKIP() << "cannot run a case as an unprivileged user";
    EXPECT_EQ(result, 0);
}

TEST_F(MainDialogThumbsTest, RepaintingACachedThumbnailColumnDecodesNothing)
{
    // Widths of 320 to 325 make each file a different picture.
    for (int i = 0; i < 6; ++i)
        Dir.WriteFile("p" + std::to_string(i) + ".jpg", Encoded(Ramp(320 + i, 240), "JPEG"));
    TColumn &column = *Form->Columns[0];
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "p0.jpg");
    // Thumbnail mode changes the item height, so it is recomputed before anything is painted.
    column.Thumb = true;
    column.UpdateItemHeight();
    // Paints only rows TopIndex through LastVisibleIndex, as the list itself does on a repaint.
    const auto paint = [&] {
        QImage image(column.FileList->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        for (int i = column.FileList->TopIndex; i <= column.FileList->LastVisibleIndex(); ++i)
            column.DrawAnItem(&painter, i, false, false);
    };
    paint();
    const std::int64_t renderings = PictureCache.Renderings;
    const int visible = column.FileList->LastVisibleIndex() - column.FileList->TopIndex + 1;
    // Only visible items are rendered, and there are at most six files.
    EXPECT_EQ(PictureCache.Count(), std::min(6, visible));
    paint();
    paint();
    // Two repaints are served entirely from the cache, so the renderings counter does not move.
    EXPECT_EQ(PictureCache.Renderings, renderings);

    // Taller thumbnails are new renderings beside the old ones.
    column.SetThumbHeight(column.ThumbHeight + 3, false);
    paint();
    const int taller = column.FileList->LastVisibleIndex() - column.FileList->TopIndex + 1;
    EXPECT_EQ(PictureCache.Renderings, renderings + std::min(6, taller));
    EXPECT_EQ(PictureCache.Count(), std::min(6, visible) + std::min(6, taller));
}

TEST_F(MainDialogThumbsTest, TheUserLogoIsTheOptionsFoldersUserLogoFileInAnyCase)
{
    // No logo file exists yet, so the name is empty.
    EXPECT_EQ(UserLogoFileName(), "");
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The upper-case extension shows that the logo is found in any letter case.
    std::ofstream(OptionsDirectory() + "userlogo.PNG", std::ios::binary) << Encoded(red, "PNG");
    EXPECT_EQ(UserLogoFileName(), OptionsDirectory() + "userlogo.PNG");

    ProgramOptions.ShowUserLogo = true;
    // Reset applies ShowUserLogo, which makes the logo widget visible.
    Form->Reset(false);
    ASSERT_TRUE(Form->UserLogo->isVisibleTo(Form.get()));
    QImage painted(Form->UserLogo->size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    {
        // The painter sits in its own scope, so it finishes before any pixel is read.
        QPainter canvas(&painted);
        Form->UserLogoPaint(canvas, painted.rect());
    }
    EXPECT_EQ(painted.pixel(painted.width() / 2, painted.height() / 2), qRgb(255, 0, 0));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogThumbsTest, TheBackgroundPictureCoversTheWindowAndAMissingOneIsNoError)
{
    QImage blue(50, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    std::ofstream(OptionsDirectory() + "BackPictures/tile.png", std::ios::binary)
        << Encoded(blue, "PNG");
    SkinOptions.UseBackPicture = true;
    // A fade of 0 keeps the colour pure for the pixel checks.
    SkinOptions.FadeBackPicture = 0;
    Form->SetupBackPicture("tile.png");
    // The bare file title is resolved to a path inside the options folder's BackPictures.
    EXPECT_EQ(SkinOptions.BackPictureFileTitle, OptionsDirectory() + "BackPictures/tile.png");
    // The panels share the form's picture through this pointer rather than holding copies.
    ASSERT_EQ(GMyPanelOptions.BackPicture, &Form->BackPicture);
    EXPECT_EQ(Form->BackPicture.size(), Form->size());
    // Smaller than the stretch minimum: tiled at its own size.
    EXPECT_EQ(Form->BackPicture.pixel(70, 50), qRgb(0, 0, 255));

    SkinOptions.BackPictureFileTitle = "missing.png";
    // A missing file clears both the pointer and the picture without showing an error.
    Form->SetupBackPicture("");
    EXPECT_EQ(GMyPanelOptions.BackPicture, nullptr);
    EXPECT_TRUE(Form->BackPicture.isNull());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogThumbsTest, SetAsBackgroundSwitchesThePictureOnAndMakesTheWindowsShowIt)
{
    QImage green(400, 300, QImage::Format_RGB32);
    green.fill(Qt::green);
    Dir.WriteFile("wall.png", Encoded(green, "PNG"));
    SkinOptions.UseBackPicture = false;
    SkinOptions.WindowBackTranslucency = 0;
    // One call turns the background on, sets translucency to 100 and records the full path.
    Form->SetAsBackground(Dir / "wall.png");
    EXPECT_TRUE(SkinOptions.UseBackPicture);
    EXPECT_EQ(SkinOptions.WindowBackTranslucency, 100);
    EXPECT_EQ(SkinOptions.BackPictureFileTitle, Dir / "wall.png");
    EXPECT_EQ(Form->BackPicture.size(), Form->size());
    // The empty part of a list shows the picture through its translucent face.
    Form->show();
    // Processing events lets the window lay out and paint before it is grabbed.
    QCoreApplication::processEvents();
    const QImage shown = Form->grab().toImage();
    const MyTPanel &list = *Form->Columns[1]->FileList;
    // A point 20 pixels above the bottom of column 1's list.
    const QPoint inList = list.mapTo(Form.get(), QPoint(list.width() / 2, list.height() - 20));
    const QColor seen = shown.pixelColor(inList);
    // A margin of 40 allows for blending with the list's face while still proving the green shows
    // through.
    EXPECT_GT(seen.green(), seen.red() + 40) << seen.name().toStdString();
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogThumbsTest, PicturesAreWhatTheDecodersRead)
{
    // Extensions are checked here in both upper and lower case.
    EXPECT_TRUE(PictureFileExtensions.Has(".JPG"));
    EXPECT_TRUE(PictureFileExtensions.Has(".png"));
    EXPECT_TRUE(PictureFileExtensions.Has(".GIF"));
    EXPECT_FALSE(PictureFileExtensions.Has(".TXT"));
}

// Writes the window with a thumbnail column of a small folder beside the test program, for a
// reviewer to look at.
TEST_F(MainDialogThumbsTest, AThumbnailColumnOfAMixedFolderOnScreen)
{
    // A yellow disc on the ramp makes the landscape thumbnail easy to recognise.
    QImage photo = Ramp(640, 480);
    {
        QPainter painter(&photo);
        painter.setBrush(Qt::yellow);
        painter.drawEllipse(QRect(380, 60, 160, 160));
    }
    Dir.WriteFile("1 landscape.jpg", Encoded(photo, "JPEG"));
    Dir.WriteFile("2 portrait.jpg", Encoded(Ramp(300, 500), "JPEG"));
    QImage clear(200, 200, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    {
        QPainter painter(&clear);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 0, 0, 160));
        painter.drawEllipse(QRect(20, 20, 160, 160));
    }
    Dir.WriteFile("3 transparent.png", Encoded(clear, "PNG"));
    Dir.WriteFile("4 readme.txt", "Thumbnails show the start of a text file.\n\nSecond paragraph.\n");
    // Linear congruential noise barely compresses, so the PNG exceeds the 1,000,000-byte limit;
    // the shift by 8 keeps 24 bits for the colour.
    QImage noise(700, 500, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    Dir.WriteFile("5 too big.png", Encoded(noise, "PNG"));
    Dir.WriteFile("6 unknown.xyz", "no picture here");
    ProgramOptions.MaxThumbFileSize = 1000000;
    // Asserted, so that "too big" really exercises the refusal.
    ASSERT_GT(fs::file_size(Dir / "5 too big.png"), 1000000u);

    TColumn &column = *Form->Columns[0];
    column.LoadDirectory(
        true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "1 landscape.jpg");
    column.SetThumbHeight(4, false);
    Form->resize(1000, 1000);
    Form->show();
    Form->FocusColumn(0, true);
    QCoreApplication::processEvents();
    const QImage picture = Form->grab().toImage();
    ASSERT_TRUE(picture.save(
        QString::fromStdString(TestOutputPath("MainDialogThumbs-column.png")),
        "PNG"));
    // Two photographs, the transparent picture and the text.
    EXPECT_EQ(PictureCache.Count(), 4);
    EXPECT_TRUE(ShownErrors().empty());
}

// A picture or a text inside an archive gets its thumbnail from the member's bytes; a missing
// member none.
TEST_F(MainDialogThumbsTest, APictureInsideAnArchiveIsReadFromItsMember)
{
    if (!HaveCommand("bsdtar")) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    fs::create_directories(Dir / "in/pics");
    Dir.WriteFile("in/pics/p.png", Encoded(Ramp(80, 40), "PNG"));
    Dir.WriteFile("in/pics/notes.txt", "first line\nsecond line\n");
    // The archive holds the member path pics/ with its two files.
    ASSERT_EQ(std::system(("bsdtar -czf " + ShellQuoted(Dir / "a.tar.gz") + " -C " + ShellQuoted(Dir / "in") + " pics")
                              .c_str()),
              0);
    // rfind with position 0 is a prefix test, which leaves the size part of the line unchecked.
    EXPECT_EQ(Paint(Dir / "a.tar.gz/pics/p.png").rfind("W 80 * H 40 | Z 100%", 0), 0u) << Paint(Dir / "a.tar.gz/pics/p.png");
    // A missing archive member gives the error line, not a crash.
    EXPECT_EQ(Paint(Dir / "a.tar.gz/pics/gone.png"), "Picture not available or error");
    // The text's thumbnail is drawn from the member; its size comes from the column's item.
    EXPECT_EQ(Paint(Dir / "a.tar.gz/pics/notes.txt"), "Sz " + ThumbSizeText(0));
    EXPECT_TRUE(ShownErrors().empty());
}
