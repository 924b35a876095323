// Tests of the thumbnail cache: finding, rendering, stale entries and eviction, on real
// picture and text files made in temporary directories.
#include "Libraries/PictureCache.h"

#include "Libraries/File.h"
#include "Libraries/FileLink.h"

#include "tests/support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Black and White are the last two colours given to each Load call; in LoadTextToBitmap White
// fills the background, as the missing-file case shows.
constexpr TColorRef White = 0x00FFFFFF;
constexpr TColorRef Black = 0x00000000;

// The file's size and write time as a column lists them.
struct TFileKey
{
    // Bytes, as TFileInfo reports them.
    std::uint64_t Size = 0;
    // rawModified as TFileInfo stores it; the cache's entries hold the same kind of value, which
    // the tests compare with RawFileTime.
    std::uint64_t WriteTime = 0;
};

// Reads the key the way a listing would. A test can keep an old key after the file changes or
// goes, as the vanished-file test does.
TFileKey KeyOf(const std::string &path)
{
    TFileInfo info;
    info.Load(path);
    return {info.size, static_cast<std::uint64_t>(info.rawModified)};
}

// ASSERT inside a void helper returns only from this helper; the calling test goes on after a
// failed save.
void SavePicture(const std::string &path, int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// Sets the file's modification time to the Unix second.
void SetModified(const std::string &path, long seconds)
{
    // utimensat takes the access time first and the modification time second; both are set. Fixed
    // seconds let two files share a time and give a rewrite a later one.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Sets an environment variable for the life of the object.
class TEnvironmentVariable
{
public:
    // Keeps the previous value, if any, so the destructor can restore it, or unset the variable
    // when it had none.
    TEnvironmentVariable(const char *name, const std::string &value) : Name(name)
    {
        if (const char *old = std::getenv(name)) Old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TEnvironmentVariable()
    {
        if (Old)
            ::setenv(Name, Old->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    // A copy would restore or unset the variable a second time.
    TEnvironmentVariable(const TEnvironmentVariable &) = delete;
    TEnvironmentVariable &operator=(const TEnvironmentVariable &) = delete;

private:
    const char *Name;
    // Empty when the variable was unset before.
    std::optional<std::string> Old;
};

// Paints onto a 400x400 canvas through one painter. The cache's free-memory query reads the
// FreeMemory field, so tests can fake a shortage. Thumbnails on disk go below Dir/cache.
class PictureCacheTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // A black canvas lets painted pixels be told apart from untouched ones.
        Canvas.fill(Qt::black);
        Painter = std::make_unique<QPainter>(&Canvas);
        // Tests lower FreeMemory to make the cache see too little free memory.
        Cache.FreeMemory = [this] { return FreeMemory; };
    }
    void TearDown() override
    {
        // Ends painting on Canvas before the base class's tear-down runs.
        Painter.reset();
        TStatusTest::TearDown();
    }

    // Loads a picture thumbnail into the box at (10, 10), as a thumbnail column does.
    const QImage *LoadPicture(const std::string &path, int boxWidth, int boxHeight)
    {
        const TFileKey key = KeyOf(path);
        // Resets the shared status context, so IsError afterwards reports this load only.
        FunStatContext.Reset(0);
        // The box starts at (10, 10), so a painted thumbnail lands there on Canvas; a 100x50
        // rendering covers x 10 to 109 and y 10 to 59.
        return LoadThumb(path, key, QRect(10, 10, boxWidth, boxHeight), false);
    }
    // A picture with the fit small options, into the box at (0, 0).
    const QImage *LoadFitted(TPictureCache &cache,
                             const std::string &path,
                             QSize box,
                             bool fitSmall = false,
                             int fitSmallSize = -1)
    {
        const TFileKey key = KeyOf(path);
        FunStatContext.Reset(0);
        // Same arguments as LoadThumb, except the fit-small pair passed through and the box at (0,
        // 0). NaturalHeight, NaturalWidth and ScalePercent are written by the call and read by the
        // tests.
        return cache.Load(nullptr,
                          *Painter,
                          {},
                          {},
                          false,
                          false,
                          1000,
                          false,
                          NaturalHeight,
                          NaturalWidth,
                          ScalePercent,
                          false,
                          fitSmallSize,
                          fitSmall,
                          key.WriteTime,
                          key.Size,
                          path,
                          2,
                          QRect(QPoint(0, 0), box),
                          false,
                          -1,
                          false,
                          NoColorRef,
                          Black,
                          White);
    }
    const QImage *LoadThumb(const std::string &path, TFileKey key, QRect box, bool text)
    {
        // A pointer to IsScrolling, which is true, makes the column count as scrolling; nullptr
        // counts as not scrolling. The text flag goes to two parameters.
        return Cache.Load(Scrolling ? &IsScrolling : nullptr,
                          *Painter,
                          {},
                          {},
                          false,
                          false,
                          1000,
                          text,
                          NaturalHeight,
                          NaturalWidth,
                          ScalePercent,
                          text,
                          -1,
                          false,
                          key.WriteTime,
                          key.Size,
                          path,
                          2,
                          box,
                          false,
                          -1,
                          false,
                          NoColorRef,
                          Black,
                          White);
    }
    // Fills the folder with count pictures of width x height named p0.png, p1.png, ...
    void MakePictures(int count, int width, int height)
    {
        // All the same green, so a thumbnail's name is what tells the entries apart in the count
        // and eviction tests.
        for (int i = 0; i < count; ++i)
            SavePicture(Name(i), width, height, QColor(0, 128, 0));
    }
    std::string Name(int i) const { return Dir / ("p" + std::to_string(i) + ".png"); }

    // Members are made in declaration order: Dir comes before CacheHome, which needs its path, and
    // CacheHome before Cache, so the variable is already set when the cache is made.
    TTempDir Dir;
    // Thumbnails on disk go to the test's own folder.
    TEnvironmentVariable CacheHome{"XDG_CACHE_HOME", Dir / "cache"};
    // A cache of the test's own, apart from the program-wide PictureCache checked in the first
    // test.
    TPictureCache Cache;
    // 4 GiB, far above the 10000000 bytes below which the memory test sees a shortage.
    std::uint64_t FreeMemory = 1ull << 32;
    QImage Canvas{400, 400, QImage::Format_RGB32};
    std::unique_ptr<QPainter> Painter;
    bool Scrolling = false;
    // Always true; its address is passed only while Scrolling is set.
    bool IsScrolling = true;
    // Outputs of Load. Tests zero them to check that a cache hit fills them again.
    int NaturalHeight = 0, NaturalWidth = 0, ScalePercent = 0;
};

TEST_F(PictureCacheTest, TheProgramsCacheStartsEmptyWithItsByteLimit)
{
    // The program-wide cache: empty at start, 30000000 bytes allowed, at most 1000 entries.
    EXPECT_EQ(PictureCache.Count(), 0);
    EXPECT_EQ(PictureCache.GetSize(), 0);
    EXPECT_EQ(PictureCache.ByteLimit, 30000000);
    EXPECT_EQ(TPictureCache::MaxEntries, 1000);
}

TEST_F(PictureCacheTest, RepaintingACachedPictureDecodesNothing)
{
    SavePicture(Dir / "wide.png", 200, 100, QColor(255, 0, 0));
    const QImage *first = LoadPicture(Dir / "wide.png", 100, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    // A 200x100 picture in a 100x100 box scales by half to 100x50, so ScalePercent is 50 and the
    // natural size is 200x100.
    EXPECT_EQ(first->size(), QSize(100, 50));
    EXPECT_EQ(NaturalWidth, 200);
    EXPECT_EQ(NaturalHeight, 100);
    EXPECT_EQ(ScalePercent, 50);
    EXPECT_EQ(Cache.Renderings, 1);
    // 100 * 50 pixels at 4 bytes each: GetSize reports 20000.
    EXPECT_EQ(Cache.GetSize(), 100 * 50 * 4);

    // The second paint of the visible column comes from the cache and still paints.
    Canvas.fill(Qt::black);
    // Cleared so the asserts below show that a cache hit reports them again.
    NaturalWidth = NaturalHeight = ScalePercent = 0;
    const QImage *second = LoadPicture(Dir / "wide.png", 100, 100);
    // The same pointer: the entry is reused and Renderings stays at 1.
    EXPECT_EQ(second, first);
    EXPECT_EQ(Cache.Renderings, 1);
    EXPECT_EQ(Cache.Count(), 1);
    EXPECT_EQ(NaturalWidth, 200);
    EXPECT_EQ(NaturalHeight, 100);
    EXPECT_EQ(ScalePercent, 50);
    // (60, 30) lies inside the 100x50 rendering painted at (10, 10); (60, 70) lies below its last
    // row, 59.
    EXPECT_EQ(QColor(Canvas.pixel(60, 30)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(Canvas.pixel(60, 70)), QColor(Qt::black)); // below the 50-pixel rendering
}

TEST_F(PictureCacheTest, ANarrowAndAWideColumnGiveTwoEntries)
{
    SavePicture(Dir / "wide.png", 200, 100, QColor(0, 0, 255));
    // Each box size keeps its own rendering: 50x25 for the 50 box and 100x50 for the 100 box.
    ASSERT_NE(LoadPicture(Dir / "wide.png", 50, 50), nullptr);
    ASSERT_NE(LoadPicture(Dir / "wide.png", 100, 100), nullptr);
    ASSERT_EQ(Cache.Count(), 2);
    EXPECT_EQ(Cache.Entry(0).Bitmap.size(), QSize(50, 25));
    EXPECT_EQ(Cache.Entry(1).Bitmap.size(), QSize(100, 50));
    // Both columns painted again: nothing is decoded.
    EXPECT_EQ(LoadPicture(Dir / "wide.png", 50, 50), &Cache.Entry(0).Bitmap);
    EXPECT_EQ(LoadPicture(Dir / "wide.png", 100, 100), &Cache.Entry(1).Bitmap);
    EXPECT_EQ(Cache.Renderings, 2);
    EXPECT_EQ(Cache.Count(), 2);
}

TEST_F(PictureCacheTest, ARewrittenFileIsRenderedAgain)
{
    struct TCase
    {
        const char *Name;
        bool NewContent; // else only the write time changes
    };
    const TCase cases[] = {{"new content and time", true}, {"new write time only", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Cache.Clear();
        Cache.Renderings = 0;
        const std::string path = Dir / "photo.png";
        SavePicture(path, 200, 100, QColor(255, 0, 0));
        // A fixed time, so the later SetModified always gives a newer one, even within the same
        // second.
        SetModified(path, 1700000000);
        ASSERT_NE(LoadPicture(path, 50, 50), nullptr);
        ASSERT_NE(LoadPicture(path, 100, 100), nullptr);
        ASSERT_EQ(Cache.Count(), 2);

        // Only the first case writes new content; in the second the bytes stay and only the time
        // moves on. Either way the key no longer matches.
        if (c.NewContent) SavePicture(path, 300, 100, QColor(0, 255, 0));
        SetModified(path, 1700000100);
        const QImage *again = LoadPicture(path, 100, 100);
        ASSERT_NE(again, nullptr);
        // Two renderings from the first loads plus one for the stale entry drawn again.
        EXPECT_EQ(Cache.Renderings, 3);
        // The stale rendering at this size went; the one for the narrow column stays until it
        // is painted again.
        ASSERT_EQ(Cache.Count(), 2);
        EXPECT_EQ(Cache.Entry(0).Bitmap.size(), QSize(50, 25));
        // Entry 0 still holds the old time, so it was not refreshed; the new rendering sits last.
        EXPECT_EQ(Cache.Entry(0).WriteTime, RawFileTime(1700000000, 0));
        EXPECT_EQ(Cache.Entry(1).WriteTime, RawFileTime(1700000100, 0));
        // 300 only when the content changed; a time change alone renders the same 200-wide picture
        // again.
        EXPECT_EQ(NaturalWidth, c.NewContent ? 300 : 200);
        EXPECT_EQ(QColor(again->pixel(10, 10)),
                  c.NewContent ? QColor(0, 255, 0) : QColor(255, 0, 0));
        // Painted once more: from the cache.
        EXPECT_EQ(LoadPicture(path, 100, 100), again);
        EXPECT_EQ(Cache.Renderings, 3);
    }
}

TEST_F(PictureCacheTest, NamesDifferingInLetterCaseAreDifferentFiles)
{
    SavePicture(Dir / "a.png", 20, 20, QColor(255, 0, 0));
    SavePicture(Dir / "A.png", 20, 20, QColor(0, 0, 255));
    // Copies of one size and time: only the name tells them apart.
    SetModified(Dir / "a.png", 1700000000);
    SetModified(Dir / "A.png", 1700000000);
    // Both files are 20x20 with the same time, so a cache that ignored letter case in names would
    // hand back the red picture for A.png.
    const QImage *lower = LoadPicture(Dir / "a.png", 100, 100);
    ASSERT_NE(lower, nullptr);
    const QColor lowerColor = QColor(lower->pixel(0, 0));
    const QImage *upper = LoadPicture(Dir / "A.png", 100, 100);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(Cache.Renderings, 2);
    EXPECT_EQ(lowerColor, QColor(255, 0, 0));
    EXPECT_EQ(QColor(upper->pixel(0, 0)), QColor(0, 0, 255));
}

TEST_F(PictureCacheTest, TheThousandthEntryIsFollowedByEvictingTheOldestHalf)
{
    // 1001 pictures, each 2x2.
    MakePictures(1001, 2, 2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(LoadPicture(Name(i), 10, 10), nullptr) << i;
    ASSERT_EQ(Cache.Count(), 1000);
    // The 1001st load finds 1000 entries. The oldest 500 go, then the new one is added, leaving
    // 501 in load order: p500 first and p1000 last.
    ASSERT_NE(LoadPicture(Name(1000), 10, 10), nullptr);
    ASSERT_EQ(Cache.Count(), 501);
    EXPECT_EQ(Cache.Entry(0).FileName, Name(500));
    EXPECT_EQ(Cache.Entry(499).FileName, Name(999));
    EXPECT_EQ(Cache.Entry(500).FileName, Name(1000));
    // An evicted picture is rendered again; a kept one is not.
    const std::int64_t renderings = Cache.Renderings;
    // p700 survived eviction, so Renderings stays; p499 was evicted and is drawn again.
    LoadPicture(Name(700), 10, 10);
    EXPECT_EQ(Cache.Renderings, renderings);
    LoadPicture(Name(499), 10, 10);
    EXPECT_EQ(Cache.Renderings, renderings + 1);
}

TEST_F(PictureCacheTest, SevenEntriesOverTheByteLimitLoseTheThreeOldest)
{
    MakePictures(8, 10, 10);
    // A 10x10 picture in a 100x100 box stays 10x10, 400 bytes, so the limit is 2400. Seven entries
    // make 2800, over the limit. The eighth load drops the three oldest, leaving four, and adds
    // itself: five entries, 2000 bytes.
    Cache.ByteLimit = 6 * 10 * 10 * 4; // the seventh entry still fits, then the cache is over
    for (int i = 0; i < 7; ++i)
        ASSERT_NE(LoadPicture(Name(i), 100, 100), nullptr) << i;
    ASSERT_EQ(Cache.Count(), 7);
    ASSERT_GT(Cache.GetSize(), Cache.ByteLimit);
    ASSERT_NE(LoadPicture(Name(7), 100, 100), nullptr);
    ASSERT_EQ(Cache.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Cache.Entry(i).FileName, Name(i + 3)) << i;
    EXPECT_EQ(Cache.GetSize(), 5 * 400);
}

TEST_F(PictureCacheTest, ShortOfFreeMemoryOnlyFiveEntriesAreAddedWithoutEviction)
{
    struct TCase
    {
        std::uint64_t FreeMemory;
        int CountAfterSix;
    };
    // Six insertions: the sixth finds five entries and, short of memory, evicts two first.
    const TCase cases[] = {{9999999, 4}, {10000000, 6}};
    // 9999999 bytes free counts as a shortage: five entries lose two and gain one, giving 4.
    // 10000000 does not, giving 6.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FreeMemory);
        Cache.Clear();
        FreeMemory = c.FreeMemory;
        MakePictures(6, 4, 4);
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(LoadPicture(Name(i), 10, 10), nullptr);
        EXPECT_EQ(Cache.Count(), 5);
        ASSERT_NE(LoadPicture(Name(5), 10, 10), nullptr);
        EXPECT_EQ(Cache.Count(), c.CountAfterSix);
        // The newest entry is the last one.
        EXPECT_EQ(Cache.Entry(Cache.Count() - 1).FileName, Name(5));
    }
}

TEST_F(PictureCacheTest, AFileThatVanishedBeforePaintingFailsAndCachesNothing)
{
    const std::string path = Dir / "gone.png";
    SavePicture(path, 20, 20, QColor(255, 0, 0));
    // The key is taken while the file exists, then the file is removed, so the cache is asked for
    // a file that a listing still shows.
    const TFileKey listed = KeyOf(path);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    FunStatContext.Reset(0);
    // Load returns null, records "Invalid picture size." with the path, caches nothing, and leaves
    // the canvas black at (20, 20) inside the box.
    EXPECT_EQ(LoadThumb(path, listed, QRect(10, 10, 100, 100), false), nullptr);
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description, "Invalid picture size.");
    EXPECT_EQ(FunStatContext.parameter1, path);
    EXPECT_EQ(Cache.Count(), 0);
    EXPECT_EQ(QColor(Canvas.pixel(20, 20)), QColor(Qt::black)); // the area stays as it was
}

TEST_F(PictureCacheTest, UncachedThumbnailsWaitWhileTheColumnScrolls)
{
    SavePicture(Dir / "a.png", 40, 40, QColor(255, 0, 0));
    SavePicture(Dir / "b.png", 40, 40, QColor(0, 0, 255));
    ASSERT_NE(LoadPicture(Dir / "a.png", 100, 100), nullptr);
    Scrolling = true;
    EXPECT_NE(LoadPicture(Dir / "a.png", 100, 100), nullptr); // cached: painted anyway
    // b.png is not cached, so while scrolling it is neither drawn nor reported as an error; null
    // here only means it waits.
    EXPECT_EQ(LoadPicture(Dir / "b.png", 100, 100), nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(Cache.Renderings, 1);
    EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(PictureCacheTest, AFontChangeRendersTextThumbnailsAgainButNotPictures)
{
    Dir.WriteFile("notes.txt", "Some words for a small text thumbnail.");
    SavePicture(Dir / "photo.png", 40, 40, QColor(255, 0, 0));
    const QRect box(10, 10, 120, 80);
    QFont font = Painter->font();
    font.setPointSize(9);
    Painter->setFont(font);
    ASSERT_NE(LoadThumb(Dir / "notes.txt", KeyOf(Dir / "notes.txt"), box, true), nullptr);
    ASSERT_NE(LoadPicture(Dir / "photo.png", 120, 80), nullptr);
    // Entry 0 is the text thumbnail: it fills the whole 120x80 box.
    EXPECT_EQ(Cache.Entry(0).Bitmap.size(), QSize(120, 80));
    EXPECT_EQ(Cache.Renderings, 2);

    font.setPointSize(12);
    Painter->setFont(font);
    ASSERT_NE(LoadThumb(Dir / "notes.txt", KeyOf(Dir / "notes.txt"), box, true), nullptr);
    ASSERT_NE(LoadPicture(Dir / "photo.png", 120, 80), nullptr);
    // Only the text is drawn again in the new font, giving 3; the picture comes from the cache.
    EXPECT_EQ(Cache.Renderings, 3);
    EXPECT_EQ(Cache.Count(), 2); // the text in the old font went
}

TEST_F(PictureCacheTest, ATextIsWordWrappedUnlessItBreaksItsOwnLines)
{
    std::string words;
    // Sixty "word " make 300 characters, far wider than 200 pixels, so the first line runs on into
    // the next lines whenever wrapping is on.
    for (int i = 0; i < 60; ++i)
        words += "word ";
    struct TCase
    {
        const char *Name;
        std::string Text;
        bool Wrapped;
    };
    // A line break inside the text turns wrapping off, and so does a carriage return. A break at
    // the second character or at the last one does not.
    const TCase cases[] = {{"no line break", words + "Z", true},
                           {"break inside", words + "\nZ", false},
                           {"break at the second character", "x\n" + words, true},
                           {"break at the last character", words + "\n", true},
                           {"carriage return inside", words + "\rZ", false}};
    const int lineHeight = QFontMetrics(Painter->font()).lineSpacing();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Dir.WriteFile("notes.txt", c.Text);
        FunStatContext.Reset(0);
        const QImage bitmap = TPictureCache::LoadTextToBitmap(
            *Painter, White, 100000, Dir / "notes.txt", -1, QRect(10, 10, 200, 100), Black);
        EXPECT_FALSE(FunStatContext.IsError());
        ASSERT_EQ(bitmap.size(), QSize(200, 100));
        // Ink in the third line: the long first line continues there only when wrapped.
        bool ink = false;
        // Scans the third line's band, cut at row 100; any pixel that is not white counts as ink.
        // With a lineHeight of 15, rows 32 to 46 are scanned.
        for (int y = 2 + 2 * lineHeight; y < 2 + 3 * lineHeight && y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (QColor(bitmap.pixel(x, y)) != QColor(Qt::white)) ink = true;
        EXPECT_EQ(ink, c.Wrapped);
    }
    // A text that cannot be read leaves only the background and the read's failure.
    FunStatContext.Reset(0);
    const QImage missing = TPictureCache::LoadTextToBitmap(
        *Painter, White, 1000, Dir / "missing.txt", 2, QRect(0, 0, 50, 40), Black);
    EXPECT_TRUE(FunStatContext.IsError());
    ASSERT_EQ(missing.size(), QSize(50, 40));
    EXPECT_EQ(QColor(missing.pixel(25, 20)), QColor(Qt::white));
}

TEST_F(PictureCacheTest, ALatin1TextLooksAsItsUtf8Twin)
{
    Dir.WriteFile("latin1.txt", "caf\xe9 na\xefve \xa9 2024");
    Dir.WriteFile("utf8.txt", "caf\xc3\xa9 na\xc3\xafve \xc2\xa9 2024");
    const auto render = [&](const char *name) {
        return TPictureCache::LoadTextToBitmap(
            *Painter, White, 100000, Dir / name, 2, QRect(0, 0, 200, 60), Black);
    };
    const QImage latin1 = render("latin1.txt"), utf8 = render("utf8.txt");
    EXPECT_FALSE(FunStatContext.IsError());
    // Pixel-for-pixel equality: the first file's bytes must render exactly as the second file's
    // do.
    EXPECT_EQ(latin1, utf8);
}

TEST_F(PictureCacheTest, APaintedBitmapGetsItsBorderJustOutsideItAndKeepsItsTransparency)
{
    // A 20x10 red bitmap with one fully transparent pixel at (5, 5).
    QImage bitmap(20, 10, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(QColor(255, 0, 0));
    bitmap.setPixel(5, 5, qRgba(0, 0, 0, 0));
    struct TCase
    {
        const char *Name;
        TColorRef Border;
        QColor Expected; // just outside the bitmap's corners
    };
    const TCase cases[] = {{"border", 0x0000FF00, QColor(0, 255, 0)},
                           {"no colour", NoColorRef, QColor(Qt::black)}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Canvas.fill(Qt::black);
        // The bitmap is placed at the box's top left, covering x 50 to 69 and y 60 to 69. A border
        // goes on the one-pixel ring just outside, so (49, 59) and (70, 70) carry it and (71, 71)
        // stays black. The transparent pixel lets the black canvas show at (55, 65).
        TPictureCache::PaintPicture(*Painter, QRect(50, 60, 100, 100), c.Border, bitmap);
        EXPECT_EQ(QColor(Canvas.pixel(50, 60)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(Canvas.pixel(69, 69)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(Canvas.pixel(55, 65)), QColor(Qt::black)); // transparent pixel
        EXPECT_EQ(QColor(Canvas.pixel(49, 59)), c.Expected);
        EXPECT_EQ(QColor(Canvas.pixel(70, 70)), c.Expected);
        EXPECT_EQ(QColor(Canvas.pixel(71, 71)), QColor(Qt::black));
    }
}

TEST_F(PictureCacheTest, APluginDrawsAtTheFittedSizeAndItsExceptionsAreSwallowed)
{
    Dir.WriteFile("drawing.xyz", "anything");
    const std::string path = Dir / "drawing.xyz";
    std::string seenExtension;
    const TPluginPictureSizeFunction size =
        [&](const std::string &, const std::string &extension, int, int, int &w, int &h) {
            // Records the extension the cache passes; the test expects it upper-cased with its
            // dot.
            seenExtension = extension;
            w = 200;
            h = 100;
        };
    int drawn = 0;
    bool throws = false;
    const TPluginLoadFileFunction draw = [&](const std::string &,
                                             const std::string &,
                                             int width,
                                             int height,
                                             TColorRef,
                                             TColorRef,
                                             std::uint8_t *pixels) {
        ++drawn;
        if (throws) throw std::runtime_error("plug-in failure");
        // Writes the first three of each pixel's four bytes; the fourth keeps whatever the cache
        // put there.
        for (int i = 0; i < width * height; ++i) {
            pixels[4 * i] = 255; // blue
            pixels[4 * i + 1] = 0;
            pixels[4 * i + 2] = 0;
        }
    };
    const auto load = [&](const TPluginLoadFileFunction &drawEntry, QRect box) {
        FunStatContext.Reset(0);
        // Write time 1 and size 8 stay the same on every call, so a second call with the same box
        // is a cache hit.
        return Cache.Load(nullptr,
                          *Painter,
                          drawEntry,
                          size,
                          true,
                          false,
                          1000,
                          false,
                          NaturalHeight,
                          NaturalWidth,
                          ScalePercent,
                          false,
                          -1,
                          false,
                          1,
                          8,
                          path,
                          2,
                          box,
                          false,
                          -1,
                          false,
                          NoColorRef,
                          Black,
                          White);
    };
    const QImage *bitmap = load(draw, QRect(10, 10, 100, 100));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(seenExtension, ".XYZ");
    // The reported 200x100 fits a 100x100 box at 100x50, half size.
    EXPECT_EQ(bitmap->size(), QSize(100, 50));
    EXPECT_EQ(NaturalWidth, 200);
    EXPECT_EQ(ScalePercent, 50);
    EXPECT_EQ(QColor(bitmap->pixel(50, 25)), QColor(0, 0, 255));
    // Same box: served from the cache, and drawn stays 1.
    EXPECT_EQ(load(draw, QRect(10, 10, 100, 100)), bitmap);
    EXPECT_EQ(drawn, 1);

    throws = true;
    // A new box size misses the cache. The draw entry throws; the result is a bitmap with only the
    // background and no error status.
    const QImage *failed = load(draw, QRect(10, 10, 60, 60));
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(QColor(failed->pixel(10, 10)), QColor(Qt::white)); // only the background

    // A plug-in without its drawing entry renders nothing.
    EXPECT_EQ(load({}, QRect(10, 10, 30, 30)), nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    // The first drawing and the failed one; the load without a draw entry added none.
    EXPECT_EQ(Cache.Count(), 2);
}

TEST_F(PictureCacheTest, AVideoFrameIsFoundByTheBoxSideItTouches)
{
    // A nested override of the fixture's variable with the same value, undone when the test ends.
    const TEnvironmentVariable cacheHome("XDG_CACHE_HOME", Dir / "cache");
    Dir.WriteFile("movie.mkv", "not really a movie");
    const std::string video = Dir / "movie.mkv";
    // The 128 folder. The frame is stored under the MD5 of the video's file URI and carries that
    // URI as Thumb::URI, so it matches what the cache looks for.
    const std::string folder = Dir / "cache/thumbnails/normal";
    std::filesystem::create_directories(folder);
    QImage frame(128, 96, QImage::Format_RGB32);
    frame.fill(QColor(0, 0, 255));
    frame.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(FileUriOfPath(video)));
    ASSERT_TRUE(frame.save(
        QString::fromStdString(folder + "/" + Md5HexDigest(FileUriOfPath(video)) + ".png")));
    const TFileKey key = KeyOf(video);
    const auto load = [&](QRect box) {
        FunStatContext.Reset(0);
        return Cache.Load(nullptr,
                          *Painter,
                          {},
                          {},
                          false,
                          true,
                          1000,
                          false,
                          NaturalHeight,
                          NaturalWidth,
                          ScalePercent,
                          false,
                          -1,
                          false,
                          key.WriteTime,
                          key.Size,
                          video,
                          2,
                          box,
                          false,
                          -1,
                          false,
                          NoColorRef,
                          Black,
                          White);
    };
    const QImage *wide = load(QRect(0, 0, 160, 160));
    ASSERT_NE(wide, nullptr);
    // The 128x96 frame is enlarged until it touches the box's width: 160x120. The natural size is
    // reported as 160x120 with ScalePercent 100.
    EXPECT_EQ(wide->size(), QSize(160, 120));
    EXPECT_EQ(NaturalWidth, 160);
    EXPECT_EQ(NaturalHeight, 120);
    EXPECT_EQ(ScalePercent, 100);
    EXPECT_EQ(load(QRect(0, 0, 160, 160)), wide);
    // In a 160x130 box the 4:3 frame is still limited by the width: 96 * 160 / 128 = 120, which is
    // within 130, so the entry is the same.
    EXPECT_EQ(load(QRect(0, 0, 160, 130)), wide); // still touches the box's width
    EXPECT_EQ(Cache.Renderings, 1);
    const QImage *narrow = load(QRect(0, 0, 100, 100));
    ASSERT_NE(narrow, nullptr);
    // A 100x100 box gives 100x75, a new rendering and a second entry.
    EXPECT_EQ(narrow->size(), QSize(100, 75));
    EXPECT_EQ(Cache.Renderings, 2);
    EXPECT_EQ(Cache.Count(), 2);
}

// ---- Thumbnails on disk ----------------------------------------------------------------------

// The text stored under the key in a PNG file; the file may have any name.
QString PngText(const std::string &path, const char *key)
{
    QFile file;
    // Opened by descriptor, then handed to QFile, which closes it; if either step fails, the
    // result is an empty string.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0 || !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QString();
    // The format is fixed to PNG, so the file name's extension does not matter.
    QImageReader reader(&file, "png");
    // The reader's own text look-up splits keys at their first ":"; the picture keeps them.
    return reader.read().text(QString::fromUtf8(key));
}

// Every file below the folder, by its path.
std::vector<std::string> FilesBelow(const std::string &folder)
{
    std::vector<std::string> files;
    // The error_code forms never throw; a missing folder gives an empty list.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file()) files.push_back(it->path().string());
    // Sorted, so a comparison with an expected vector does not depend on the order the directory
    // lists its files in.
    std::sort(files.begin(), files.end());
    return files;
}

std::uint32_t ModeOf(const std::string &path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Permission bits only; 0 when stat fails.
    return info.st_mode & 07777;
}

TEST_F(PictureCacheTest, TheFolderServingARenderingIsTheSmallestThatHoldsItsLargerSide)
{
    const std::pair<int, int> cases[] = {
        {1, 128}, {128, 128}, {129, 256}, {256, 256}, {512, 512}, {1000, 1024}, {1024, 1024},
        {1025, 0}};
    for (const auto &[side, folder] : cases)
        EXPECT_EQ(DiskThumbnailFolderSize(side), folder) << side;
    // From the XDG_CACHE_HOME the fixture sets.
    EXPECT_EQ(DiskThumbnailRoot(), Dir / "cache/thumbnails/");
    {
        // A relative XDG_CACHE_HOME is ignored, and HOME/.cache is used instead.
        const TEnvironmentVariable relative("XDG_CACHE_HOME", "not/absolute");
        const TEnvironmentVariable home("HOME", Dir / "home");
        EXPECT_EQ(DiskThumbnailRoot(), Dir / "home/.cache/thumbnails/");
    }
    EXPECT_EQ(DiskThumbnailPath(Dir / "a.png", 256),
              Dir / ("cache/thumbnails/large/" + Md5HexDigest(FileUriOfPath(Dir / "a.png")) +
                     ".png"));
    // 200 is not a folder size, so no path is given.
    EXPECT_EQ(DiskThumbnailPath(Dir / "a.png", 200), "");
}

TEST_F(PictureCacheTest, AFreshCacheFindsThePictureOnDiskWithoutDecoding)
{
    struct TCase
    {
        const char *Name;
        QSize Picture;
        QSize Box;
        bool FitSmall;
        int FitSmallSize;
        QSize Rendering;
        int Folder;    // where the thumbnail is written
        QSize Written; // its size; empty when nothing is written
    };
    // Folder is the smallest that holds the rendering's larger side: 160 gives 256 and 100 gives
    // 128. Written is the picture fitted to that folder without enlarging: 400x300 gives 256x192,
    // 300x600 in 128 gives 64x128. An enlarged rendering writes nothing, and 1500 has no folder.
    const TCase cases[] = {
        {"photo in a thumbnail column", {400, 300}, {160, 160}, false, -1, {160, 120}, 256, {256, 192}},
        {"portrait in a wide box", {300, 600}, {200, 100}, false, -1, {50, 100}, 128, {64, 128}},
        {"box of a folder's size", {800, 400}, {256, 256}, false, -1, {256, 128}, 256, {256, 128}},
        {"small picture at its own size", {100, 50}, {160, 160}, false, -1, {100, 50}, 128, {100, 50}},
        {"small picture enlarged", {100, 50}, {160, 160}, true, 10, {160, 80}, 256, {}},
        {"rendering above the largest folder", {3000, 2000}, {1500, 1500}, false, -1, {1500, 1000}, 0, {}},
    };
    int index = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Dir / ("picture" + std::to_string(index++) + ".jpg");
        QImage picture(c.Picture, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));

        // The rendering without the disk level is the yardstick.
        TPictureCache memoryOnly;
        // With the disk level off, this cache gives the size and scale the disk path must match,
        // with one decode and no files.
        memoryOnly.UseDiskCache = false;
        const QImage *plain = LoadFitted(memoryOnly, path, c.Box, c.FitSmall, c.FitSmallSize);
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(plain->size(), c.Rendering);
        const int scale = ScalePercent;
        EXPECT_EQ(memoryOnly.Decodes, 1);
        EXPECT_TRUE(FilesBelow(Dir / "cache").empty());

        Cache.Clear();
        Cache.Decodes = 0;
        const QImage *first = LoadFitted(Cache, path, c.Box, c.FitSmall, c.FitSmallSize);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(FunStatContext.IsError());
        EXPECT_EQ(first->size(), c.Rendering);
        EXPECT_EQ(NaturalWidth, c.Picture.width());
        EXPECT_EQ(NaturalHeight, c.Picture.height());
        EXPECT_EQ(ScalePercent, scale);
        EXPECT_EQ(Cache.Decodes, 1);
        const std::string written = c.Folder ? DiskThumbnailPath(path, c.Folder) : "";
        // The thumbnail waits for the paint to end: the event loop writes it when idle.
        EXPECT_EQ(Cache.PendingDiskWrites(), c.Written.isEmpty() ? 0 : 1);
        EXPECT_TRUE(written.empty() || !std::filesystem::exists(written));
        QCoreApplication::processEvents();
        EXPECT_EQ(Cache.PendingDiskWrites(), 0);
        if (c.Written.isEmpty()) {
            EXPECT_TRUE(written.empty() || !std::filesystem::exists(written));
        } else {
            ASSERT_TRUE(std::filesystem::exists(written));
            EXPECT_EQ(QImage(QString::fromStdString(written)).size(), c.Written);
        }

        // As after a restart: memory is empty, the disk still holds the thumbnail.
        Cache.Clear();
        NaturalWidth = NaturalHeight = ScalePercent = 0;
        const QImage *again = LoadFitted(Cache, path, c.Box, c.FitSmall, c.FitSmallSize);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(FunStatContext.IsError());
        EXPECT_EQ(again->size(), c.Rendering);
        EXPECT_EQ(NaturalWidth, c.Picture.width());
        EXPECT_EQ(NaturalHeight, c.Picture.height());
        EXPECT_EQ(ScalePercent, scale);
        // A thumbnail on disk serves the second load without decoding; without one, the picture is
        // decoded a second time.
        EXPECT_EQ(Cache.Decodes, c.Written.isEmpty() ? 2 : 1);
        // Renderings is never reset in this loop. Each case adds two, and index has already been
        // raised for this case: 2 after the first case, 4 after the second.
        EXPECT_EQ(Cache.Renderings, 2 * index);
        const QColor middle = QColor(again->pixel(again->width() / 2, again->height() / 2));
        // Tolerance because JPEG is lossy.
        EXPECT_NEAR(middle.red(), 200, 8);
        EXPECT_NEAR(middle.green(), 40, 8);
        // Removed so the next case starts with no thumbnails.
        std::filesystem::remove_all(Dir / "cache");
    }
}

TEST_F(PictureCacheTest, ARewrittenPictureIsDecodedAgainAndItsThumbnailReplaced)
{
    const std::string path = Dir / "photo.png";
    SavePicture(path, 400, 300, QColor(255, 0, 0));
    SetModified(path, 1700000000);
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    // Writes queued thumbnails now instead of waiting for the event loop.
    Cache.FlushDiskWrites();
    const std::string thumbnail = DiskThumbnailPath(path, 256);
    EXPECT_EQ(PngText(thumbnail, "Thumb::MTime"), QStringLiteral("1700000000"));

    Cache.Clear();
    SavePicture(path, 400, 300, QColor(0, 255, 0));
    SetModified(path, 1700000100);
    const QImage *again = LoadFitted(Cache, path, {160, 160});
    ASSERT_NE(again, nullptr);
    // The stored Thumb::MTime no longer matches the new time, so the thumbnail does not serve and
    // the picture is decoded again.
    EXPECT_EQ(Cache.Decodes, 2);
    EXPECT_EQ(QColor(again->pixel(80, 60)), QColor(0, 255, 0));
    Cache.FlushDiskWrites();
    EXPECT_EQ(PngText(thumbnail, "Thumb::MTime"), QStringLiteral("1700000100"));
    EXPECT_EQ(QColor(QImage(QString::fromStdString(thumbnail)).pixel(10, 10)), QColor(0, 255, 0));
    // The new thumbnail replaced the old one at the same path; no other file is left.
    EXPECT_EQ(FilesBelow(Dir / "cache"), std::vector<std::string>{thumbnail});
}

TEST_F(PictureCacheTest, TheWrittenThumbnailCarriesItsKeysAndIsPrivate)
{
    // A long name: Qt would compress a long text, thumbnail readers expect plain text chunks.
    const std::string path = Dir / "a picture with a rather long name, spaces and 100%.png";
    SavePicture(path, 600, 300, QColor(0, 0, 255));
    SetModified(path, 1700000042);
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    Cache.FlushDiskWrites();
    const std::string thumbnail = DiskThumbnailPath(path, 256);
    EXPECT_EQ(FilesBelow(Dir / "cache"), std::vector<std::string>{thumbnail}); // no temporary left
    const std::string uri = FileUriOfPath(path);
    // Spaces in the name are percent-encoded in the URI, and its MD5 names the thumbnail.
    EXPECT_NE(uri.find("%20"), std::string::npos);
    EXPECT_EQ(thumbnail, Dir / ("cache/thumbnails/large/" + Md5HexDigest(uri) + ".png"));
    EXPECT_EQ(PngText(thumbnail, "Thumb::URI"), QString::fromStdString(uri));
    EXPECT_EQ(PngText(thumbnail, "Thumb::MTime"), QStringLiteral("1700000042"));
    EXPECT_EQ(PngText(thumbnail, "Thumb::Size"), QString::number(KeyOf(path).Size));
    EXPECT_EQ(PngText(thumbnail, "Thumb::Image::Width"), QStringLiteral("600"));
    EXPECT_EQ(PngText(thumbnail, "Thumb::Image::Height"), QStringLiteral("300"));
    EXPECT_EQ(PngText(thumbnail, "Software"), QStringLiteral("Velmordian"));
    const std::string bytes = Dir.ReadFile("cache/thumbnails/large/" + Md5HexDigest(uri) + ".png");
    // A tEXt chunk holds the keyword, a NUL byte and then the text uncompressed, so the URI
    // appears verbatim.
    EXPECT_NE(bytes.find("tEXtThumb::URI" + std::string(1, '\0') + uri), std::string::npos);
    // The URI chunk must come before the image data.
    EXPECT_LT(bytes.find("tEXtThumb::URI"), bytes.find("IDAT"));
    // 600x300 fitted to the 256 folder gives 256x128.
    EXPECT_EQ(QImage(QString::fromStdString(thumbnail)).size(), QSize(256, 128));
    // Thumbnail readable by its owner only; the folders are owner-only too.
    EXPECT_EQ(ModeOf(thumbnail), 0600u);
    EXPECT_EQ(ModeOf(Dir / "cache/thumbnails"), 0700u);
    EXPECT_EQ(ModeOf(Dir / "cache/thumbnails/large"), 0700u);
}

TEST_F(PictureCacheTest, AThumbnailCarriesOnlyTheThumbnailKeysNotThoseOfItsSource)
{
    // A picture that is itself a thumbnail of another file, with a comment of its own.
    const std::string path = Dir / "copied thumbnail.png";
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    picture.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere/original.png"));
    picture.setText(QStringLiteral("Comment"), QStringLiteral("the source's own words"));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    SetModified(path, 1700000042);
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    Cache.FlushDiskWrites();
    const std::string uri = FileUriOfPath(path);
    const std::string bytes = Dir.ReadFile("cache/thumbnails/large/" + Md5HexDigest(uri) + ".png");
    ASSERT_FALSE(bytes.empty());
    std::vector<std::string> keys;
    // Walks the chunks from byte 8, after the signature. Each chunk has a 4-byte big-endian
    // length, a 4-byte type, its data and a 4-byte CRC, so a chunk of length 14 at byte 33 is
    // followed by one at 33 + 12 + 14 = 59. A text chunk's keyword runs up to its first NUL.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
        };
        const std::uint32_t length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt")
            keys.push_back(bytes.substr(at + 8, bytes.find('\0', at + 8) - at - 8));
        at += 12 + length;
    }
    // Exactly these six keys, in this order; the source's own Thumb::URI and Comment are not
    // carried over.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Thumb::URI",
                                        "Thumb::MTime",
                                        "Thumb::Size",
                                        "Thumb::Image::Width",
                                        "Thumb::Image::Height",
                                        "Software"}));
    EXPECT_EQ(PngText(DiskThumbnailPath(path, 256), "Thumb::URI"), QString::fromStdString(uri));
}

TEST_F(PictureCacheTest, OnlyAValidThumbnailThatHoldsTheRenderingServes)
{
    const std::string path = Dir / "photo.jpg";
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
    SetModified(path, 1700000000);
    const TFileKey key = KeyOf(path);
    struct TCase
    {
        const char *Name;
        std::string Uri;
        const char *Modified;
        std::string Size; // empty: no size key, as some programs write
        QSize Thumbnail;
        bool Serves;
    };
    const std::string uri = FileUriOfPath(path);
    const std::string size = std::to_string(key.Size);
    // A thumbnail serves only when its URI and Thumb::MTime match and any size key it has matches,
    // and when it holds at least the 160x120 rendering without exceeding its folder's 256.
    const TCase cases[] = {
        {"another program's thumbnail", uri, "1700000000", "", {256, 192}, true},
        {"with the size", uri, "1700000000", size, {256, 192}, true},
        {"another modification time", uri, "1700000001", size, {256, 192}, false},
        {"no modification time", uri, nullptr, size, {256, 192}, false},
        {"another size", uri, "1700000000", "1", {256, 192}, false},
        {"another file", uri + "x", "1700000000", size, {256, 192}, false},
        {"too few pixels for the rendering", uri, "1700000000", size, {150, 112}, false},
        {"more than its folder holds", uri, "1700000000", size, {400, 300}, false},
    };
    const std::string thumbnail = DiskThumbnailPath(path, 256);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir / "cache");
        std::filesystem::create_directories(Dir / "cache/thumbnails/large");
        QImage stored(c.Thumbnail, QImage::Format_RGB32);
        stored.fill(QColor(0, 0, 255));
        stored.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(c.Uri));
        if (c.Modified) stored.setText(QStringLiteral("Thumb::MTime"), QString::fromUtf8(c.Modified));
        if (!c.Size.empty()) stored.setText(QStringLiteral("Thumb::Size"), QString::fromStdString(c.Size));
        ASSERT_TRUE(stored.save(QString::fromStdString(thumbnail), "PNG"));
        Cache.Clear();
        Cache.Decodes = 0;
        const QImage *rendering = LoadFitted(Cache, path, {160, 160});
        ASSERT_NE(rendering, nullptr);
        EXPECT_FALSE(FunStatContext.IsError());
        EXPECT_EQ(rendering->size(), QSize(160, 120));
        EXPECT_EQ(Cache.Decodes, c.Serves ? 0 : 1);
        const QColor seen = QColor(rendering->pixel(80, 60));
        // A blue pixel means the thumbnail served; red means the picture was decoded.
        EXPECT_EQ(seen.blue() > 200, c.Serves) << seen.name().toStdString();
        // A thumbnail that did not serve was replaced by a valid one.
        Cache.FlushDiskWrites();
        // Each case ends with a thumbnail whose time matches the file.
        EXPECT_EQ(PngText(thumbnail, "Thumb::MTime"), QStringLiteral("1700000000"));
    }
}

TEST_F(PictureCacheTest, AReadOnlyOrMissingCacheFolderPaintsWithoutAnError)
{
    const std::string path = Dir / "photo.png";
    SavePicture(path, 400, 300, QColor(255, 0, 0));
    // Both the folder and the picture are made readable by others, so the nobody user can load the
    // picture.
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    std::filesystem::create_directories(Dir / "readonly/thumbnails/large");
    struct TCase
    {
        const char *Name;
        std::string CacheHome;
    };
    // The folders belong to root: the user nobody can neither write nor make them.
    const TCase cases[] = {{"read-only folders", Dir / "readonly"},
                           {"missing folder", Dir / "missing/cache"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TEnvironmentVariable cacheHome("XDG_CACHE_HOME", c.CacheHome);
        // Return codes 1 to 4 name the failed step; -1 means the run as nobody could not happen,
        // and the test is skipped.
        const int result = RunAsNobody([&] {
            Cache.Clear();
            const QImage *rendering = LoadFitted(Cache, path, {160, 160});
            if (!rendering || rendering->size() != QSize(160, 120)) return 1;
            Cache.FlushDiskWrites();
            if (FunStatContext.IsError() || !ShownErrors().empty()) return 2;
            // The rendering is painted at the box's top left, so (80, 60) lies inside it.
            if (QColor(Canvas.pixel(80, 60)) != QColor(255, 0, 0)) return 3;
            return Cache.Decodes == 1 ? 0 : 4;
        });
        if (result == -1) GTEST_SKIP() << "the machine cannot run a test as nobody";
        EXPECT_EQ(result, 0);
    }
    // Nothing was written below the read-only folders, and the missing folder was never created.
    EXPECT_TRUE(FilesBelow(Dir / "readonly").empty());
    EXPECT_FALSE(std::filesystem::exists(Dir / "missing"));
}

TEST_F(PictureCacheTest, PicturesInsideTheThumbnailFoldersAreNotWrittenBack)
{
    std::filesystem::create_directories(Dir / "cache/thumbnails/large");
    const std::string path = Dir / "cache/thumbnails/large/0123456789abcdef0123456789abcdef.png";
    SavePicture(path, 256, 192, QColor(255, 0, 0));
    const QImage *rendering = LoadFitted(Cache, path, {160, 160});
    ASSERT_NE(rendering, nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(rendering->size(), QSize(160, 120));
    // A file already inside the thumbnail folders is drawn, but no write is queued for it.
    EXPECT_EQ(Cache.PendingDiskWrites(), 0);
    Cache.FlushDiskWrites();
    EXPECT_EQ(FilesBelow(Dir / "cache"), std::vector<std::string>{path});
}

TEST_F(PictureCacheTest, ANameThatIsNotUtf8HasItsBytesInTheThumbnailsUri)
{
    // The name holds bytes that are not valid UTF-8.
    const std::string path = Dir / "caf\xE9 \xFF.png";
    SavePicture(Dir / "plain.png", 400, 300, QColor(0, 255, 0));
    ASSERT_EQ(std::rename((Dir / "plain.png").c_str(), path.c_str()), 0);
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    EXPECT_FALSE(FunStatContext.IsError());
    Cache.FlushDiskWrites();
    const std::string uri = FileUriOfPath(path);
    // Those bytes are percent-encoded one by one in the URI.
    EXPECT_NE(uri.find("caf%E9%20%FF.png"), std::string::npos);
    const std::string thumbnail = DiskThumbnailPath(path, 256);
    ASSERT_TRUE(std::filesystem::exists(thumbnail));
    EXPECT_EQ(PngText(thumbnail, "Thumb::URI"), QString::fromStdString(uri));
    Cache.Clear();
    const QImage *again = LoadFitted(Cache, path, {160, 160});
    ASSERT_NE(again, nullptr);
    // After Clear, the thumbnail found under the same URI serves, so the count stays at 1.
    EXPECT_EQ(Cache.Decodes, 1);
    EXPECT_EQ(QColor(again->pixel(80, 60)), QColor(0, 255, 0));
}

TEST_F(PictureCacheTest, WithoutTheDiskLevelNothingIsWrittenOrRead)
{
    const std::string path = Dir / "photo.png";
    SavePicture(path, 400, 300, QColor(255, 0, 0));
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    Cache.FlushDiskWrites();
    Cache.Clear();
    Cache.UseDiskCache = false;
    std::filesystem::remove_all(Dir / "cache");
    ASSERT_NE(LoadFitted(Cache, path, {160, 160}), nullptr);
    // With the disk level off, the second load decodes again, and the removed folder is not made
    // again.
    EXPECT_EQ(Cache.Decodes, 2);
    EXPECT_TRUE(FilesBelow(Dir / "cache").empty());
}

TEST_F(PictureCacheTest, ThumbnailsOfACacheThatWentAreNotWritten)
{
    const std::string path = Dir / "photo.png";
    SavePicture(path, 400, 300, QColor(255, 0, 0));
    {
        TPictureCache shortLived;
        ASSERT_NE(LoadFitted(shortLived, path, {160, 160}), nullptr);
        // The write is queued while the cache exists.
        EXPECT_EQ(shortLived.PendingDiskWrites(), 1);
    }
    // The cache was destroyed before the event loop ran, so its queued write never happens.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FilesBelow(Dir / "cache").empty());
}

} // namespace
