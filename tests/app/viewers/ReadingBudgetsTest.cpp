// Readers bounded by what they may cost: pictures by pixels (a small file may hold a huge
// picture), play-lists by bytes, and texts without a size limit streamed, never reserved whole.
#include "Libraries/File.h"
#include "Libraries/PictureCache.h"
#include "app/main/MainDialog.h"
#include "app/media/MediaPlayer.h"
#include "app/options/OptionsDialog.h"
#include "app/viewers/FileViewer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::uint32_t Crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void AppendBigEndian(QByteArray &bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

void AppendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    AppendBigEndian(png, Crc32(typed));
}

// A grey PNG of the size, all black: a few kilobytes on disk for any number of pixels.
void WriteHugePng(const std::string &path, int width, int height)
{
    QByteArray header;
    AppendBigEndian(header, static_cast<std::uint32_t>(width));
    AppendBigEndian(header, static_cast<std::uint32_t>(height));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray rows(static_cast<qsizetype>(height) * (1 + (width + 7) / 8), '\0');
    const QByteArray data = qCompress(rows, 9).mid(4); // the zlib stream without Qt's length
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", QByteArray());
    std::ofstream(path, std::ios::binary).write(png.constData(), png.size());
}

long long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

} // namespace

class ReadingBudgetsTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Saved = ProgramOptions;
        PictureCache.Clear();
    }
    void TearDown() override
    {
        PictureCache.Clear();
        ProgramOptions = Saved;
        TStatusTest::TearDown();
    }
    TTempDir Dir;
    TProgramOptions Saved;
};

TEST_F(ReadingBudgetsTest, AHugePictureInASmallFileGetsNoThumbnailAndTheViewerDecodesItAside)
{
    const std::string path = Dir / "huge.png";
    WriteHugePng(path, 16000, 15000);
    ASSERT_LT(std::filesystem::file_size(path), 100000u);
    TMainForm form;
    QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const long long before = ResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    form.PaintThumb(path, nullptr, QRect(0, 0, 200, 200), QRect(0, 210, 200, 20), painter, 1, 50000);
    EXPECT_EQ(form.ThumbInfo, "Picture not available");
    EXPECT_LT(timer.elapsed(), 1000);
    // Refused before any decoding: not the gigabyte the pixels would take.
    EXPECT_LT(ResidentKilobytes() - before, 200 * 1024);

    // The viewer decodes it on a worker; the window goes on meanwhile and the next picture
    // cancels it.
    QWidget client;
    client.resize(400, 300);
    TFileViewer viewer(&client);
    timer.restart();
    viewer.PictureViewer.LoadPaint(path, false, 0);
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.PictureViewer.Decoding(); }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(viewer.PictureViewer.NaturalWidth, 16000);
    EXPECT_EQ(viewer.PictureViewer.NaturalHeight, 15000);
    EXPECT_LE(viewer.PictureViewer.RenderedWidth, 400);
}

TEST_F(ReadingBudgetsTest, AHugePlayListIsReadOnlyUpToItsLimit)
{
    const std::string path = Dir / "huge.mpl";
    {
        std::ofstream out(path, std::ios::binary);
        out << Dir.Path() << "/first.mp3\r\n";
    }
    // 300 MB without a line break after the first line: one endless line.
    ASSERT_EQ(::truncate(path.c_str(), 300ll << 20), 0);
    const long long before = ResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    const TPlayListContent content = ReadPlayListFile(path);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_LT(ResidentKilobytes() - before, 64 * 1024);
    EXPECT_EQ(content.Titles, std::vector<std::string>{Dir.Path() + "/first.mp3"});
    EXPECT_EQ(content.LeftOut, 1);
}

TEST_F(ReadingBudgetsTest, ATextWithoutASizeLimitShowsItsFirstScreenWithoutReservingItsSize)
{
    const std::string path = Dir / "big.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out << "line " << i << "\n";
    }
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0);
    QWidget client;
    client.resize(400, 300);
    TFileViewer viewer(&client);
    viewer.MaxTextSize = -1;
    const long long before = ResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    viewer.Do(path);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(viewer.TextBox->toPlainText().startsWith(QStringLiteral("line 0\nline 1\n")));
    // A gigabyte is never reserved at once.
    EXPECT_LT(ResidentKilobytes() - before, 256 * 1024);
    viewer.Clear();
}
