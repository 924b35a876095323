// Hiding files in pictures: the cipher, the payload's place in the pixels, steg-in and steg-out
// on real pictures, automatic steg, the noise view, and what bad pictures and places give.
#include "app/streams/StegDialog.h"

#include "Libraries/MyRandom.h"
#include "Libraries/StoredTextList.h"
#include "app/options/OptionsDialog.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A photograph-like picture: every pixel different from its neighbours, none grey.
QImage NoisePicture(int width, int height, std::uint32_t seed)
{
    // ARGB32 keeps all 32 bits as given, so the opaque alpha set below reaches the file unchanged.
    QImage picture(width, height, QImage::Format_ARGB32);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // This is one linear congruential step per pixel, so the same seed always gives the
            // same picture.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state become red, green and blue, and alpha is forced to
            // fully opaque.
            picture.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    return picture;
}

// Exactly (width - 1) * (height - 1) usable pixels: red and green follow x and y, so every pixel
// differs from its neighbours; blue keeps them from being grey.
QImage GradientPicture(int width, int height)
{
    // Red is 2x and green is 2y. Sizes up to 128 keep these values inside one byte, and 101 gives
    // at most 200. Blue is the odd 201 while red and green are always even, so no pixel has three
    // equal channels.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(2 * x) << 16 |
                                       static_cast<std::uint32_t>(2 * y) << 8 | 201u);
    return picture;
}

std::string ReadAll(const std::string &path)
{
    // A path that cannot be opened leaves the stream failed, so the iterator reads nothing and the
    // result is an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Bytes(std::size_t count, std::uint32_t seed)
{
    std::string text(count, '\0');
    for (char &c : text) {
        // Each byte is bits 16 to 23 of a linear congruential state, since the cast to char keeps
        // only the low byte of seed >> 16. Equal seeds give equal strings.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return text;
}

std::int64_t ModifiedSeconds(const std::string &path)
{
    // The zero-initialised struct and the ignored stat result mean a missing file reads as time 0.
    struct stat info{};
    stat(path.c_str(), &info);
    // st_mtim is the POSIX nanosecond field, and only its whole seconds are compared against the
    // value set in Carrier.
    return info.st_mtim.tv_sec;
}

} // namespace

// The fixture shares a temporary directory, one TStegForm with matching passwords, and the status,
// memo and message-box records kept by TStatusTest.
class StegTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Form = std::make_unique<TStegForm>();
        Form->PasswordEdit->setText(QStringLiteral("correct horse"));
        Form->ConfirmPasswordEdit->setText(QStringLiteral("correct horse"));
        // 100 iterations is lower than the 1000 a fresh form reports (see SettingsRoundTrip).
        // StegCraftedTest derives its key with this same 100.
        Form->UserKeyIterationsComboBox->setCurrentText(QStringLiteral("100"));
        // The out directory exists before any test, so every TakeOut has an existing destination.
        fs::create_directories(Dir / "out");
    }
    void TearDown() override
    {
        Form.reset();
        TStatusTest::TearDown();
    }
    // Saves a picture as PNG with an old last-write time.
    std::string Carrier(const QImage &picture, const std::string &name = "carrier.png")
    {
        // Dir / name gives the full path as a string, and the same path is returned for Hide and
        // TakeOut to use.
        const std::string path = Dir / name;
        picture.save(QString::fromStdString(path), "PNG");
        // Every carrier starts with a last-write time of 1,200,000,000 seconds, so a test can
        // check that steg-in, or a refused steg-in, leaves that time as it was.
        Platform::SetModifiedTime(path, 1200000000, 0);
        return path;
    }
    // The file is the source and the picture is the target, and StegIn's result is passed back
    // unchanged.
    bool Hide(const std::string &file, const std::string &carrier)
    {
        Form->SourceName = file;
        Form->TargetName = carrier;
        return Form->StegIn(-1);
    }
    // The TStegOutResult is thrown away, so callers learn only success or failure and read the
    // output files from disk.
    bool TakeOut(const std::string &picture, const std::string &directory, bool decrypt = true)
    {
        Form->SourceName = picture;
        Form->TargetName = directory;
        TStegOutResult result;
        return Form->StegOut(decrypt, nullptr, nullptr, false, result);
    }
    bool MemoHas(const std::string &text) const { return Window.Memo.find(text) != std::string::npos; }
    // The description of the failure behind each error shown.
    std::vector<std::string> Described() const
    {
        // Each memo is searched for the first `* Description: "` and the text up to the next quote
        // plus CR LF is taken. For example `* Description: "Failed to decrypt."\r\n` gives `Failed
        // to decrypt.`. Memos without that head are skipped. The list follows the order of
        // Window.Memos, so back() is the latest failure.
        std::vector<std::string> descriptions;
        const std::string head = "* Description: \"";
        for (const std::string &memo : Window.Memos) {
            const std::size_t start = memo.find(head);
            if (start == std::string::npos) continue;
            const std::size_t end = memo.find("\"\r\n", start + head.size());
            descriptions.push_back(memo.substr(start + head.size(), end - start - head.size()));
        }
        return descriptions;
    }

    TTempDir Dir;
    std::unique_ptr<TStegForm> Form;
};

// ---- The cipher ---------------------------------------------------------------------------

TEST(StegCipher, DecryptionUndoesEncryptionAndTheBufferChains)
{
    // Each word of block repeats one byte, for example i = 2 gives 0x02020202. s and k are spread
    // by two odd multipliers.
    TStegBlock s{}, k{}, block{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        s[i] = i * 0x9E3779B9u;
        k[i] = ~i * 0x85EBCA6Bu;
        block[i] = i * 0x01010101u;
    }
    TStegBlock b = block;
    EncryptStegBlock(b.data(), s.data(), k.data());
    EXPECT_NE(b, block);
    DecryptStegBlock(b.data(), s.data(), k.data());
    EXPECT_EQ(b, block);

    // Equal plain blocks come out different, and decryption needs the same starting keys.
    std::vector<std::uint8_t> bytes(64 * 4);
    // Four identical 64-byte blocks are stored one after another. If the chaining were missing,
    // the encrypted copies would also be identical.
    for (int i = 0; i < 4; ++i) StoreStegBlock(block, bytes.data() + 64 * i);
    const std::vector<std::uint8_t> plain = bytes;
    TStegForm form;
    // Encryption and decryption each start from their own copy of the original s and k, since
    // decrypting needs the same starting values that encrypting had.
    TStegBlock es = s, ek = k;
    ASSERT_TRUE(form.EncryptBuffer(bytes.data(), 4, ek, es));
    // The first two encrypted blocks differ although their plain text is equal.
    EXPECT_NE(std::memcmp(bytes.data(), bytes.data() + 64, 64), 0);
    TStegBlock ds = s, dk = k;
    form.DecryptBuffer(bytes.data(), 4, dk, ds);
    EXPECT_EQ(bytes, plain);
}

TEST(StegCipher, CompressingABlockIntoItselfSeesItsOwnWrites)
{
    // The words are 1 to 16. `same` is compressed with one block passed as both arguments, and `a`
    // with a distinct equal copy.
    TStegBlock a{};
    for (std::uint32_t i = 0; i < 16; ++i) a[i] = i + 1;
    TStegBlock same = a, copy = a;
    StegCompress(same.data(), same.data());
    StegCompress(a.data(), copy.data());
    // Giving one block for both arguments must change the outcome compared with two separate
    // blocks. Callers that alias their arguments rely on this order of reads and writes.
    EXPECT_NE(same, copy);
    // StegHash is deterministic and is not the identity on this block.
    EXPECT_EQ(StegHash(a), StegHash(a));
    EXPECT_NE(StegHash(a), a);
}

TEST(StegCipher, TheKeyIgnoresTheLowBitsButNotThePasswordOrTheIterations)
{
    const QImage picture = NoisePicture(40, 30, 7);
    QImage flipped = picture;
    // XOR with 0x00010101 flips only the lowest bit of red, green and blue in every pixel.
    for (int y = 0; y < flipped.height(); ++y)
        for (int x = 0; x < flipped.width(); ++x) flipped.setPixel(x, y, flipped.pixel(x, y) ^ 0x00010101u);
    std::uint8_t salt[64];
    // The salt is 64 bytes of i * 7.
    for (int i = 0; i < 64; ++i) salt[i] = static_cast<std::uint8_t>(i * 7);
    TStegBlock s1, k1, s2, k2, s3, k3, s4, k4;
    // Each later call changes one input: the low bits of the picture, the case of one password
    // letter, or the iterations from 10 to 11. Only the first change must leave s and k alone.
    StegPayloadKey(salt, "pw", picture, 10, s1, k1);
    StegPayloadKey(salt, "pw", flipped, 10, s2, k2);
    StegPayloadKey(salt, "pW", picture, 10, s3, k3);
    StegPayloadKey(salt, "pw", picture, 11, s4, k4);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(k1, k2);
    EXPECT_NE(s1, s3);
    EXPECT_NE(s1, s4);
    EXPECT_EQ(StegIntegrityCode(picture), StegIntegrityCode(flipped));
    // Below 10000 means the integrity code fits the four digits promised in the steg-in report.
    EXPECT_LT(StegIntegrityCode(picture), 10000);
}

TEST(StegPayload, SizesNamesAndAlgorithms)
{
    // There is one bit per usable pixel, rounded down to whole 64-byte blocks. 10000 bits are 1250
    // bytes, which gives 19 blocks or 1216 bytes. 511 bits are 63 bytes, which is no whole block,
    // so the result is 0.
    EXPECT_EQ(StegPayloadBytes(10000), 1216);
    EXPECT_EQ(StegPayloadBytes(511), 0);
    // A file is rounded up to whole 64-byte blocks and 576 bytes are added. 640 stays 640, 641
    // becomes 704, and an empty file still needs the 576.
    EXPECT_EQ(StegBitsNeeded(640), (640 + 576) * 8);
    EXPECT_EQ(StegBitsNeeded(641), (704 + 576) * 8);
    EXPECT_EQ(StegBitsNeeded(0), 576 * 8);
    // Case does not matter, and a number outside the known algorithms gives -1.
    EXPECT_EQ(StegAlgorithmNumber("kro3"), 3);
    EXPECT_EQ(StegAlgorithmNumber("KRO1"), 1);
    EXPECT_EQ(StegAlgorithmNumber("KRO4"), -1);
    // Empty names, "." and "..", both kinds of slash, and the characters : < > | " ? * are
    // refused.
    for (const char *bad : {"", ".", "..", "a:b", "a/b", "a\\b", "a<b", "a>b", "a|b", "a\"b", "a?b", "a*b"})
        EXPECT_FALSE(IsValidStegName(bad)) << bad;
    // Only the exact dot names are refused, so "..." and a leading dot are accepted, and so are
    // non-ASCII UTF-8 bytes.
    for (const char *good : {"notes.txt", "...", ".hidden", "naïve.png"}) EXPECT_TRUE(IsValidStegName(good)) << good;
}

TEST(StegPayload, UsablePixelsAndTheirBitsGoColumnByColumn)
{
    // fill(0u) also sets alpha to 0, so this picture is transparent black, not only black.
    QImage black(50, 50, QImage::Format_ARGB32);
    black.fill(0u);
    EXPECT_EQ(CountStegPixels(black), 0);
    QImage grey(20, 20, QImage::Format_ARGB32);
    grey.fill(0xFF808080u);
    EXPECT_EQ(CountStegPixels(grey), 0);
    QImage picture = GradientPicture(101, 101);
    // A 101 by 101 gradient gives 100 * 100 usable pixels, because the last row and column are
    // left out.
    EXPECT_EQ(CountStegPixels(picture), 10000);

    // Bit i lands in pixel (i / 100, i % 100), in blue, green, red by turns.
    std::vector<std::uint8_t> bits(1250, 0);
    // Bits are taken low bit first within each byte. Byte 0 = 0x07 sets bits 0 to 2, which go to
    // pixels (0,0), (0,1) and (0,2).
    bits[0] = 0x07;         // bits 0, 1, 2
    // Byte 12, bit 4 is bit 12 * 8 + 4 = 100. With 100 usable rows this is the first pixel of
    // column 1.
    bits[12] = 0x10;        // bit 100: pixel (1, 0), blue
    const QImage before = picture;
    WriteStegBits(picture, bits.data(), 8 * 1250);
    EXPECT_EQ(picture.pixel(0, 0) & 0x1u, 1u);
    EXPECT_EQ(picture.pixel(0, 1) & 0x100u, 0x100u);
    EXPECT_EQ(picture.pixel(0, 2) & 0x10000u, 0x10000u);
    EXPECT_EQ(picture.pixel(1, 0) & 0x1u, 1u);
    // Bit 3 is zero, so the blue low bit of pixel (0,3) must read 0 whatever the gradient held
    // before.
    EXPECT_EQ(picture.pixel(0, 3) & 0x1u, 0u);
    // Writing the low bits leaves the count at 10000, so ReadStegBits walks the same pixels that
    // WriteStegBits used.
    EXPECT_EQ(CountStegPixels(picture), 10000);
    // The buffer is pre-filled with 0xFF, so any bit ReadStegBits fails to write would show up as
    // a mismatch.
    std::vector<std::uint8_t> back(1250, 0xFF);
    ReadStegBits(picture, back.data(), 8 * 1250);
    EXPECT_EQ(back, bits);
    // The last row and column carry nothing.
    EXPECT_EQ(picture.pixel(100, 5), before.pixel(100, 5));
    EXPECT_EQ(picture.pixel(5, 100), before.pixel(5, 100));
}

// ---- Steg-in and steg-out -------------------------------------------------------------------

TEST_F(StegTest, AFileHiddenInAPictureComesOutWholeAndTheCarrierKeepsItsTime)
{
    const std::string secret = Bytes(3000, 1);
    Dir.WriteFile("secret.bin", secret);
    const std::string carrier = Carrier(NoisePicture(200, 160, 3));
    ASSERT_TRUE(Hide(Dir / "secret.bin", carrier)) << Window.Memo;
    // The integrity code is kept, so the failed steg-out below can be checked to report the same
    // code.
    const int integrity = Form->LastIntegrity;
    EXPECT_EQ(ModifiedSeconds(carrier), 1200000000);
    ASSERT_FALSE(Boxes.Shown.empty());
    const std::string report = Boxes.Shown.back().Text;
    // rfind(..., 0) == 0 checks that the report starts with this text.
    EXPECT_EQ(report.rfind("Source file has been stegged-in the carrier file.\nIntegrity (four digits): \"" +
                               std::to_string(integrity) + "\"\nThe storing space available is ",
                           0),
              0u)
        << report;
    // 3000 bytes round up to 3008, and 3008 + 576 = 3584 bytes, which is 28,672 bits.
    EXPECT_NE(report.find("The storing space required is 28,672 bits (3,584 bytes)."), std::string::npos) << report;
    EXPECT_NE(report.find("\n\nSteg-in VERIFICATION okay."), std::string::npos);

    ASSERT_TRUE(TakeOut(carrier, Dir / "out"));
    EXPECT_EQ(ReadAll(Dir / "out/secret.bin"), secret);

    // A wrong password: no file, and the integrity code of the steg-in.
    Form->PasswordEdit->setText(QStringLiteral("wrong"));
    EXPECT_FALSE(TakeOut(carrier, Dir / "out2"));
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to stegg-out file."}));
    EXPECT_EQ(Described(), (std::vector<std::string>{"Failed to decrypt."}));
    // The integrity code is written to the memo even when decryption fails.
    EXPECT_TRUE(MemoHas("Integrity: \"" + std::to_string(integrity) + "\"")) << Window.Memo;
    // A failed steg-out does not create its destination directory.
    EXPECT_FALSE(fs::exists(Dir / "out2"));
}

TEST_F(StegTest, NoDecryptionWritesTheEncryptedDataUnderTheHiddenName)
{
    const std::string secret(1000, 'a');
    Dir.WriteFile("plain.txt", secret);
    const std::string carrier = Carrier(NoisePicture(200, 100, 5));
    ASSERT_TRUE(Hide(Dir / "plain.txt", carrier));
    // With decrypt false the bytes are written still encrypted. 1000 is no multiple of 64, yet the
    // output has exactly 1000 bytes, so it is cut to the stored size.
    ASSERT_TRUE(TakeOut(carrier, Dir / "out", false));
    const std::string out = ReadAll(Dir / "out/plain.txt");
    EXPECT_EQ(out.size(), secret.size());
    EXPECT_NE(out, secret);
}

TEST_F(StegTest, AJpegCarrierBecomesAPngBesideIt)
{
    Dir.WriteFile("note.txt", "hello");
    const std::string jpeg = Dir / "photo.jpg";
    // Quality 95 is high, but JPEG is still lossy, so the low bits cannot be kept in the .jpg
    // itself.
    NoisePicture(100, 100, 9).save(QString::fromStdString(jpeg), "JPEG", 95);
    ASSERT_TRUE(Hide(Dir / "note.txt", jpeg)) << Window.Memo;
    // The stegged picture is written as photo.png next to photo.jpg, and steg-out reads that PNG.
    EXPECT_TRUE(fs::exists(Dir / "photo.png"));
    ASSERT_TRUE(TakeOut(Dir / "photo.png", Dir / "out"));
    EXPECT_EQ(ReadAll(Dir / "out/note.txt"), "hello");
}

TEST_F(StegTest, TheCapacityIsWholeBlocksOfTheUsablePixels)
{
    // The 10000 usable pixels give 1216 bytes, which is 9,728 bits.
    const std::string carrier = Carrier(GradientPicture(101, 101));
    Dir.WriteFile("fits.bin", std::string(640, 'x'));
    // 640 bytes need 640 + 576 = 1216 bytes, which is exactly the capacity.
    EXPECT_TRUE(Hide(Dir / "fits.bin", carrier)) << Window.Memo;
    Dir.WriteFile("big.bin", std::string(641, 'x'));
    // 641 bytes round up to 704, and 704 + 576 = 1280 bytes, or 10,240 bits, which is one block
    // too many.
    EXPECT_FALSE(Hide(Dir / "big.bin", carrier));
    EXPECT_EQ(Described().back(),
              "The carrier file must be bigger! The storing space available is 9,728 bits (1,216 bytes). The "
              "storing space required is 10,240 bits (1,280 bytes).");

    QImage grey(300, 300, QImage::Format_ARGB32);
    grey.fill(0xFF7F7F7Fu);
    const std::string flat = Carrier(grey, "grey.png");
    Dir.WriteFile("one.bin", "1");
    // A flat grey picture has no usable pixel. Even a 1-byte file needs 64 + 576 = 640 bytes.
    EXPECT_FALSE(Hide(Dir / "one.bin", flat));
    EXPECT_EQ(Described().back(),
              "The carrier file must be bigger! The storing space available is 0 bits (0 bytes). The storing space "
              "required is 5,120 bits (640 bytes).");
    // The refused steg-in did not rewrite the carrier, so its last-write time is still the one set
    // in Carrier.
    EXPECT_EQ(ModifiedSeconds(flat), 1200000000);
}

TEST_F(StegTest, BadFilesAndPicturesAreRefusedAndTheCarrierStaysAsItWas)
{
    // The picture is large so that "Invalid file size." comes from the file limit and not from
    // lack of room.
    const std::string carrier = Carrier(NoisePicture(1200, 900, 11));
    const std::string original = ReadAll(carrier);
    Dir.WriteFile("not-a-picture.png", "plain text, not a picture");
    // Half a PNG keeps a valid signature but lacks its end, so loading must fail and not be
    // accepted in part.
    std::string truncated = original.substr(0, original.size() / 2);
    Dir.WriteFile("truncated.png", truncated);
    // 1,000,001 bytes is one byte above the limit that the memo names as "Maximum 1000000".
    Dir.WriteFile("huge.bin", std::string(1000001, 'h'));
    Dir.WriteFile("ok.txt", "ok");
    // A named pipe exists on disk but is no regular file, so it tests the file-type check apart
    // from the missing-file case.
    mkfifo((Dir / "fifo").c_str(), 0600);
    struct TCase
    {
        std::string File, Carrier, Error;
    };
    const std::vector<TCase> cases = {
        {Dir / "ok.txt", Dir / "not-a-picture.png", "Failed to load picture."},
        {Dir / "ok.txt", Dir / "truncated.png", "Failed to load picture."},
        {Dir / "huge.bin", carrier, "Invalid file size."},
        {Dir / "fifo", carrier, "Only files can be stegged-in."},
        {Dir / "missing.txt", carrier, "Can not find file."},
    };
    for (const TCase &c : cases) {
        EXPECT_FALSE(Hide(c.File, c.Carrier)) << c.File;
        ASSERT_FALSE(ShownErrors().empty());
        // back() is the failure of the case just run, because each refusal adds one memo.
        EXPECT_EQ(Described().back(), c.Error) << c.File << " in " << c.Carrier;
    }
    bool named = false;
    for (const std::string &memo : Window.Memos) named |= memo.find("Maximum 1000000") != std::string::npos;
    EXPECT_TRUE(named);
    // None of the refused steg-ins rewrote the carrier or the truncated picture.
    EXPECT_EQ(ReadAll(carrier), original);
    EXPECT_EQ(ReadAll(Dir / "truncated.png"), truncated);
    // Nothing hidden there: steg-out of a plain picture is a decryption failure.
    EXPECT_FALSE(TakeOut(carrier, Dir / "out"));
    EXPECT_EQ(Described().back(), "Failed to decrypt.");
}

TEST_F(StegTest, AFullDiskLeavesTheOldCarrierWhole)
{
    // A 1 MB tmpfs lets the test fill the disk without touching the real file system.
    TSmallDisk disk(Dir / "small", "1m");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    NoisePicture(400, 400, 13).save(QString::fromStdString(Dir / "small/c.png"), "PNG");
    const std::string original = ReadAll(Dir / "small/c.png");
    Dir.WriteFile("note.txt", Bytes(5000, 2));
    // FillUp takes the remaining space, so saving the new picture has to fail.
    disk.FillUp();
    EXPECT_FALSE(Hide(Dir / "note.txt", Dir / "small/c.png"));
    EXPECT_EQ(Described().back(), "Failed to save picture.");
    EXPECT_EQ(ReadAll(Dir / "small/c.png"), original);
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(Dir / "small")) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // Exactly the picture and the filler are left. A failed save does not leave a partly written
    // file beside the carrier.
    EXPECT_EQ(left.size(), 2u); // the picture and the filler, no temporary file
}

TEST_F(StegTest, AKeptCarrierIsNotTouchedAndAnExistingOutputIsAskedFor)
{
    Dir.WriteFile("note.txt", "first");
    const std::string carrier = Carrier(NoisePicture(100, 100, 17));
    const std::string original = ReadAll(carrier);
    // The carrier is also the steg-in target, so every steg-in asks before overwriting it.
    // Answering No cancels the steg-in without an error.
    Boxes.Answer = MessageBoxAnswer::No;
    EXPECT_FALSE(Hide(Dir / "note.txt", carrier));
    EXPECT_EQ(Boxes.Shown.back().Text, "File already exists. OVERWRITE it?");
    EXPECT_EQ(ReadAll(carrier), original);
    EXPECT_TRUE(ShownErrors().empty());

    Boxes.Answer = MessageBoxAnswer::Yes;
    ASSERT_TRUE(Hide(Dir / "note.txt", carrier));
    // The pre-existing output makes steg-out ask as well, and No leaves that file as it was.
    Dir.WriteFile("out/note.txt", "already here");
    Boxes.Answer = MessageBoxAnswer::No;
    EXPECT_FALSE(TakeOut(carrier, Dir / "out"));
    EXPECT_EQ(ReadAll(Dir / "out/note.txt"), "already here");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(StegTest, TheHiddenFileReplacesASymbolicLinkOfItsNameAndNeverWritesThroughIt)
{
    Dir.WriteFile("note.txt", "hidden text");
    const std::string carrier = Carrier(NoisePicture(100, 100, 19));
    // Yes answers the overwrite question about the carrier itself.
    Boxes.Answer = MessageBoxAnswer::Yes;
    ASSERT_TRUE(Hide(Dir / "note.txt", carrier));
    Dir.WriteFile("victim.txt", "precious");
    // The link has the hidden file's name and points outside the output directory.
    fs::create_symlink(Dir / "victim.txt", Dir / "out/note.txt");
    ASSERT_TRUE(TakeOut(carrier, Dir / "out"));
    // The target of the link is untouched, and the link is replaced by a regular file holding the
    // hidden text.
    EXPECT_EQ(ReadAll(Dir / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(Dir / "out/note.txt"));
    EXPECT_EQ(ReadAll(Dir / "out/note.txt"), "hidden text");
}

TEST_F(StegTest, ADestinationWithoutWritePermissionIsReported)
{
    Dir.WriteFile("note.txt", "text");
    const std::string carrier = Carrier(NoisePicture(100, 100, 23));
    ASSERT_TRUE(Hide(Dir / "note.txt", carrier));
    fs::create_directories(Dir / "locked");
    // Others may read the directory and the carrier but not write into locked. So the user nobody
    // can load the picture, and only the save can fail.
    chmod(Dir.Path().c_str(), 0755);
    chmod(carrier.c_str(), 0644);
    chmod((Dir / "locked").c_str(), 0555);
    // The lambda returns a distinct code for each check that fails: 10 means steg-out succeeded,
    // 11 means the file appeared anyway, and 12 means the memo lacks the error. A negative result
    // means the switch to nobody failed.
    const int result = RunAsNobody([&] {
        TFunStatContext saved = FunStatContext;
        const bool got = TakeOut(carrier, Dir / "locked");
        if (got) return 10;
        if (fs::exists(Dir / "locked/note.txt")) return 11;
        return Window.Memo.find("Failed to save file.") != std::string::npos ? 0 : 12;
    });
    if (result < 0) GTEST_SKIP() << "this machine cannot switch to the user nobody";
    EXPECT_EQ(result, 0);
}

// A photograph of 16 bits per channel, saved as such.
std::string SixteenBitCarrier(const std::string &path, int width, int height)
{
    // RGBA64 keeps 16 bits per channel. The 64-bit linear congruential state gives red, green and
    // blue from bits 16, 32 and 48, with alpha at its maximum.
    QImage picture(width, height, QImage::Format_RGBA64);
    std::uint64_t state = 41;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            picture.setPixelColor(x,
                                  y,
                                  QColor::fromRgba64(static_cast<quint16>(state >> 16),
                                                     static_cast<quint16>(state >> 32),
                                                     static_cast<quint16>(state >> 48),
                                                     0xFFFF));
        }
    // PNG can store 16 bits per channel, which the depth check of 64 below confirms.
    picture.save(QString::fromStdString(path), "PNG");
    return path;
}

TEST_F(StegTest, ACarrierOfSixteenBitsIsReplacedOnlyWhenTheUserAcceptsEightBits)
{
    const std::string carrier = SixteenBitCarrier(Dir / "deep.png", 200, 160);
    ASSERT_EQ(QImage(QString::fromStdString(carrier)).depth(), 64);
    const std::string original = ReadAll(carrier);
    // One question joins the overwrite prompt and the warning about the lost depth.
    const std::string question =
        "File already exists. OVERWRITE it?\nThe picture has 16 bits per channel; it will be "
        "saved with 8.";
    Dir.WriteFile("note.txt", "hidden in a deep picture");
    Boxes.Answer = MessageBoxAnswer::No;
    // No refuses the steg-in without an error, and the carrier keeps its 16-bit bytes.
    EXPECT_FALSE(Hide(Dir / "note.txt", carrier));
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, question);
    EXPECT_EQ(ReadAll(carrier), original);
    EXPECT_TRUE(ShownErrors().empty());

    // Automatic steg-in asks no question for a text, but this one loses the depth.
    Boxes.Shown.clear();
    Form->ActivateAutoStegSpeedButton->setChecked(true);
    EXPECT_FALSE(Form->AutoStegIn(carrier, "diary.txt", "a text"));
    // Declining is not an error, so the status stays fsPerfect although AutoStegIn returns false.
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, question);
    EXPECT_EQ(ReadAll(carrier), original);

    Boxes.Answer = MessageBoxAnswer::Yes;
    ASSERT_TRUE(Hide(Dir / "note.txt", carrier)) << Window.Memo;
    // Accepting saves the picture at 32 bits per pixel, 8 per channel, and the payload still reads
    // back.
    EXPECT_EQ(QImage(QString::fromStdString(carrier)).depth(), 32);
    ASSERT_TRUE(TakeOut(carrier, Dir / "out"));
    EXPECT_EQ(ReadAll(Dir / "out/note.txt"), "hidden in a deep picture");
}

TEST_F(StegTest, APayloadDamagedAfterHidingIsReportedAndNothingIsWritten)
{
    const std::string secret = Bytes(3000, 43);
    Dir.WriteFile("secret.bin", secret);
    const std::string carrier = Carrier(NoisePicture(200, 160, 47));
    ASSERT_TRUE(Hide(Dir / "secret.bin", carrier)) << Window.Memo;
    const int integrity = Form->LastIntegrity;
    // 1,500 pixels of the data's part (the header lies in the first columns) lose their low bits.
    QImage damaged(QString::fromStdString(carrier));
    damaged = damaged.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    // x steps by 2 from 120 and y by 3 from 0 to 158, which gives 53 pixels per column. 1500
    // pixels then take 29 columns, so x reaches 176. Both loops stop once `changed` reaches 1500.
    for (int x = 120; x < 199 && changed < 1500; x += 2)
        for (int y = 0; y < 159 && changed < 1500; y += 3, ++changed)
            damaged.setPixel(x, y, damaged.pixel(x, y) ^ 0x00010101u);
    damaged.save(QString::fromStdString(carrier), "PNG");
    // The damage is reported as such: the description mentions "damaged", the integrity code is
    // still shown, and no output file is written.
    EXPECT_FALSE(TakeOut(carrier, Dir / "out"));
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to stegg-out file."}));
    ASSERT_FALSE(Described().empty());
    EXPECT_NE(Described().back().find("damaged"), std::string::npos) << Window.Memo;
    EXPECT_TRUE(MemoHas("Integrity: \"" + std::to_string(integrity) + "\"")) << Window.Memo;
    EXPECT_FALSE(fs::exists(Dir / "out/secret.bin"));

    // Automatic steg-out says so too, rather than showing a wrong text or nothing.
    Dir.WriteFile("diary.txt", std::string(2000, 'd'));
    const std::string notebook = Carrier(NoisePicture(200, 160, 53), "notebook.png");
    ASSERT_TRUE(Hide(Dir / "diary.txt", notebook));
    QImage page(QString::fromStdString(notebook));
    page = page.convertToFormat(QImage::Format_ARGB32);
    // Column 60 carries the text's middle (its first 29 columns carry the header).
    for (int y = 0; y < 150; ++y)
        page.setPixel(60, y, page.pixel(60, y) ^ 0x00010101u);
    page.save(QString::fromStdString(notebook), "PNG");
    Form->ActivateAutoStegSpeedButton->setChecked(true);
    std::string shown = notebook, name, text;
    bool isText = false;
    std::uint64_t size = 0;
    // The status is reset before the call, so IsError below can only come from AutoStegOut.
    FunStatContext.Reset(fsPerfect);
    EXPECT_FALSE(Form->AutoStegOut(shown, name, isText, &text, size));
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_NE(FunStatContext.description.find("damaged"), std::string::npos)
        << FunStatContext.description;
    // `text` starts empty and stays so, which means no part of the damaged text was handed back.
    EXPECT_TRUE(text.empty());
}

// A picture whose header is encrypted properly but holds what no steg-in writes.
class StegCraftedTest : public StegTest
{
protected:
    std::string Craft(const std::string &name, std::uint32_t size, std::uint32_t sizeHigh = 0)
    {
        // The picture is the same 100 by 100 noise each time, so the capacity and the key depend
        // only on the password and the iterations.
        QImage picture = NoisePicture(100, 100, 29);
        const std::int64_t capacity = StegPayloadBytes(CountStegPixels(picture));
        // The capacity is filled with random words first, so every byte outside the header fields
        // is noise, just as after a real steg-in.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(capacity / 4));
        Random.Fill(words.data(), words.size());
        auto *bytes = reinterpret_cast<std::uint8_t *>(words.data());
        // The name field is 256 bytes, zeroed, then overwritten with at most 256 bytes of the
        // name. A 256-character name therefore leaves no terminating zero.
        std::memset(bytes + StegLayout::Name, 0, 256);
        std::memcpy(bytes + StegLayout::Name, name.data(), std::min<std::size_t>(name.size(), 256));
        // Size and SizeHigh are written as little-endian 32-bit values, byte by byte.
        for (int i = 0; i < 4; ++i) {
            bytes[StegLayout::Size + i] = static_cast<std::uint8_t>(size >> (8 * i));
            bytes[StegLayout::SizeHigh + i] = static_cast<std::uint8_t>(sizeHigh >> (8 * i));
        }
        // The hash of the block at byte 64 is stored at byte 128, so the check value matches and
        // decryption gets past that check.
        StoreStegBlock(StegHash(LoadStegBlock(bytes + 64)), bytes + 128);
        TStegBlock s, k;
        // The first 64 random bytes act as the salt, with the fixture's password and 100
        // iterations.
        StegPayloadKey(bytes, "correct horse", picture, 100, s, k);
        // Encryption starts at byte 64 and covers capacity / 64 - 1 blocks, so the salt block
        // stays plain for the reader.
        EXPECT_TRUE(Form->EncryptBuffer(bytes + 64, capacity / 64 - 1, k, s));
        // All 8 * capacity bits are written, the unencrypted salt block included.
        WriteStegBits(picture, bytes, 8 * capacity);
        const std::string path = Dir / "crafted.png";
        picture.save(QString::fromStdString(path), "PNG");
        return path;
    }
};

TEST_F(StegCraftedTest, AHeaderNoSteginWritesIsRefusedAndNothingIsWritten)
{
    struct TCase
    {
        const char *Label;
        std::string Name;
        std::uint32_t Size, SizeHigh;
    };
    const std::vector<TCase> cases = {
        {"a size above the limit", "a.txt", 1000001, 0},
        {"a size beyond the payload", "a.txt", 5000, 0},
        {"a high size half", "a.txt", 10, 1},
        {"a path", "../escape.txt", 10, 0},
        {"a colon", "a:b.txt", 10, 0},
        {"dot-dot", "..", 10, 0},
        {"no name", "", 10, 0},
        {"no terminating zero", std::string(256, 'n'), 10, 0},
    };
    for (const TCase &c : cases) {
        const std::string picture = Craft(c.Name, c.Size, c.SizeHigh);
        EXPECT_FALSE(TakeOut(picture, Dir / "out")) << c.Label;
        ASSERT_FALSE(Described().empty()) << c.Label;
        // Every bad header gets the same message, "signature checked the first time", because the
        // check value from Craft is right and only the contents are refused.
        EXPECT_EQ(Described().back(), "Failed to decrypt (though signature checked the first time).") << c.Label;
    }
    // The output directory stays empty, and the name with a path did not create escape.txt one
    // level up.
    EXPECT_TRUE(fs::is_empty(Dir / "out"));
    EXPECT_FALSE(fs::exists(Dir / "escape.txt"));
    // The same crafting with a sound header does come out.
    EXPECT_TRUE(TakeOut(Craft("fine.txt", 10), Dir / "out"));
    EXPECT_EQ(ReadAll(Dir / "out/fine.txt").size(), 10u);
}

// ---- The format ---------------------------------------------------------------------------

// A picture stored by this program: whatever changes, it must still give the same file.
TEST_F(StegTest, TheStoredTestVectorStillReads)
{
    // The vector lives in the source tree and is read in place, never rewritten.
    const std::string folder = std::string(VELMORDIAN_SOURCE_DIR) + "/tests/data/steg/";
    // A non-ASCII password and 1000 iterations also pin how the password text is turned into
    // bytes.
    Form->PasswordEdit->setText(QString::fromUtf8("vector pässword"));
    Form->UserKeyIterationsComboBox->setCurrentText(QStringLiteral("1000"));
    ASSERT_TRUE(TakeOut(folder + "carrier.png", Dir / "out")) << Window.Memo;
    EXPECT_EQ(ReadAll(Dir / "out/hidden.txt"), ReadAll(folder + "hidden.txt"));
    // integrity.txt holds the expected code as decimal text.
    EXPECT_EQ(Form->LastIntegrity, std::stoi(ReadAll(folder + "integrity.txt")));
    // And the cipher's first steps on fixed inputs.
    TStegBlock x{};
    for (std::uint32_t i = 0; i < 16; ++i) x[i] = i * 0x01020304u;
    // One hash word on fixed input is compared with a stored constant, so any change to StegHash
    // shows up here.
    EXPECT_EQ(StegHash(x)[0], 3846266625u);
}

// ---- Automatic steg and the noise view ------------------------------------------------------

TEST_F(StegTest, AutomaticStegKeepsATextInAPngAndShowsAHiddenPictureFromAPrivateFolder)
{
    const std::string carrier = Carrier(NoisePicture(300, 200, 31), "notebook.png");
    std::string picture = carrier, name, text;
    bool isText = false;
    std::uint64_t size = 0;
    // Off: nothing, and no error.
    EXPECT_FALSE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_FALSE(Form->AutoStegIn(carrier, "notes.txt", "x"));
    EXPECT_EQ(FunStatContext.description, "Failed to auto steg-in because the function is not active.");
    // Each Reset clears the status, so the next description comes from the next call alone.
    FunStatContext.Reset(fsPerfect);

    Form->ActivateAutoStegSpeedButton->setChecked(true);
    // An ordinary picture gives nothing, silently.
    EXPECT_FALSE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_FALSE(FunStatContext.IsError());
    // The carrier already exists, yet automatic steg-in of a text shows no box at all.
    ASSERT_TRUE(Form->AutoStegIn(carrier, "notes.txt", "line one\nline two")) << FunStatContext.description;
    EXPECT_TRUE(Boxes.Shown.empty()); // no report in automatic mode
    ASSERT_TRUE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_TRUE(isText);
    EXPECT_EQ(name, "notes.txt");
    EXPECT_EQ(text, "line one\nline two");
    // For a text, the picture path given in is left unchanged.
    EXPECT_EQ(picture, carrier);

    // A wrong password gives nothing and says nothing.
    Form->PasswordEdit->setText(QStringLiteral("other"));
    EXPECT_FALSE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_FALSE(FunStatContext.IsError());
    Form->PasswordEdit->setText(QStringLiteral("correct horse"));

    // Only texts and a ".png" carrier.
    EXPECT_FALSE(Form->AutoStegIn(carrier, "notes.doc", "x"));
    EXPECT_EQ(FunStatContext.description, "Failed to auto steg-in because the source is not text.");
    FunStatContext.Reset(fsPerfect);
    EXPECT_FALSE(Form->AutoStegIn(Dir / "a.bmp", "notes.txt", "x"));
    EXPECT_EQ(FunStatContext.description, "Failed to auto steg-in because the carrier file is invalid.");
    FunStatContext.Reset(fsPerfect);
    // 296 characters plus ".txt" make a 300-character name, which is refused with its own message.
    EXPECT_FALSE(Form->AutoStegIn(carrier, std::string(296, 'n') + ".txt", "x"));
    EXPECT_EQ(FunStatContext.description, "File name too long.");
    FunStatContext.Reset(fsPerfect);

    // A hidden ".txt" holding a zero byte is no text, and no picture either: nothing.
    Dir.WriteFile("zero.txt", std::string("a\0b", 3));
    Form->SourceName = Dir / "zero.txt";
    Form->TargetName = carrier;
    Boxes.Answer = MessageBoxAnswer::Yes;
    // Yes answers the overwrite question, since StegIn, unlike automatic steg-in, asks about the
    // existing carrier.
    ASSERT_TRUE(Form->StegIn(-1));
    EXPECT_FALSE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_FALSE(FunStatContext.IsError());

    // A hidden picture comes out into the user's private folder, for the user alone.
    QImage small = NoisePicture(8, 8, 37);
    small.save(QString::fromStdString(Dir / "tiny.png"), "PNG");
    Form->SourceName = Dir / "tiny.png";
    Form->TargetName = carrier;
    Boxes.Answer = MessageBoxAnswer::Yes;
    ASSERT_TRUE(Form->StegIn(-1));
    picture = carrier;
    // For a picture, the path is changed to point at the extracted file.
    ASSERT_TRUE(Form->AutoStegOut(picture, name, isText, &text, size));
    EXPECT_FALSE(isText);
    EXPECT_NE(picture, carrier);
    EXPECT_EQ(fs::path(picture).filename(), "-Velmordian_AutoStegPicture.bmp");
    // The bytes are copied as they were, so the output is the PNG data although it is named .bmp.
    EXPECT_EQ(ReadAll(picture), ReadAll(Dir / "tiny.png"));
    // The file is readable and writable by its owner only (0600), and its folder is 0700.
    EXPECT_EQ(fs::status(picture).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(picture).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(StegTest, AnEmptyHiddenTextComesOutAsAnEmptyText)
{
    const std::string carrier = Carrier(NoisePicture(300, 200, 41), "empty.png");
    Form->ActivateAutoStegSpeedButton->setChecked(true);
    // An empty text replaces the carrier only when the user agrees.
    Boxes.Answer = MessageBoxAnswer::Yes;
    // Yes lets this empty text replace the carrier.
    ASSERT_TRUE(Form->AutoStegIn(carrier, "empty.txt", "")) << FunStatContext.description;
    // `text` and `size` start with leftover values, so the test shows that AutoStegOut sets both.
    std::string picture = carrier, name, text = "left from before";
    bool isText = false;
    std::uint64_t size = 99;
    ASSERT_TRUE(Form->AutoStegOut(picture, name, isText, &text, size)) << FunStatContext.description;
    EXPECT_TRUE(isText);
    EXPECT_EQ(name, "empty.txt");
    EXPECT_EQ(text, "");
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(picture, carrier);
}

TEST_F(StegTest, TheNoiseViewShowsTheLowBitsAsAPrivatePicture)
{
    // Each pixel tests a different mix of low bits: none, red only, green and blue, and all three.
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, 0xFF000000u);
    picture.setPixel(1, 0, 0xFF010000u);
    picture.setPixel(2, 0, 0xFF000101u);
    picture.setPixel(3, 0, 0xFFFFFFFFu);
    const std::string path = Form->ViewNoise(Carrier(picture, "bits.png"));
    ASSERT_FALSE(path.empty()) << FunStatContext.description;
    EXPECT_EQ(fs::path(path).filename(), "-Velmordian_StegNoisePicture.bmp");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const QImage noise(QString::fromStdString(path));
    ASSERT_EQ(noise.size(), QSize(4, 1));
    // Each channel whose low bit is 1 becomes 0x80 in the noise view, and one whose low bit is 0
    // becomes 0. So 0x000101 maps to 0x008080 and 0xFFFFFF to 0x808080.
    EXPECT_EQ(noise.pixel(0, 0) & 0xFFFFFFu, 0x000000u);
    EXPECT_EQ(noise.pixel(1, 0) & 0xFFFFFFu, 0x800000u);
    EXPECT_EQ(noise.pixel(2, 0) & 0xFFFFFFu, 0x008080u);
    EXPECT_EQ(noise.pixel(3, 0) & 0xFFFFFFu, 0x808080u);
    // A missing picture gives an empty path and sets the status description.
    EXPECT_TRUE(Form->ViewNoise(Dir / "none.png").empty());
    EXPECT_EQ(FunStatContext.description, "Failed to load picture.");
    FunStatContext.Reset(fsPerfect);
}

// ---- The dialog ---------------------------------------------------------------------------

TEST_F(StegTest, TheDialogChecksThePasswordsBeforeItRuns)
{
    Dir.WriteFile("note.txt", "dialog");
    const std::string carrier = Carrier(NoisePicture(100, 100, 41));
    Form->PasswordEdit->clear();
    Form->ConfirmPasswordEdit->clear();
    // Dialog blocks in its own event loop. A zero-delay single shot runs inside that loop, so it
    // can inspect and click the open dialog.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Form->windowTitle().toStdString(), "Steg-in");
        EXPECT_EQ(Form->OkayButton->text().toStdString(), "&Steg-in");
        EXPECT_TRUE(Form->ConfirmPasswordEdit->isEnabled());
        EXPECT_FALSE(Form->NoDecryptionSpeedButton->isEnabled());
        // With an empty password the click shows a message box and the dialog stays open for the
        // next attempt.
        Form->OkayButton->click();
        EXPECT_EQ(Boxes.Shown.back().Text, "The password is empty.");
        Form->PasswordEdit->setText(QStringLiteral("pw"));
        Form->ConfirmPasswordEdit->setText(QStringLiteral("pv"));
        Form->OkayButton->click();
        EXPECT_EQ(Boxes.Shown.back().Text, "The password is not confirmed.\nType again the confirmation password.");
        Form->ConfirmPasswordEdit->setText(QStringLiteral("pw"));
        // Matching passwords let the click close the dialog and start the steg-in.
        Form->OkayButton->click();
    });
    // The carrier exists, so the steg-in asks to overwrite it, and Yes lets it go ahead.
    Boxes.Answer = MessageBoxAnswer::Yes;
    EXPECT_TRUE(Form->Dialog(Dir / "note.txt", carrier, true));
    EXPECT_EQ(Boxes.Shown.back().Text.rfind("Source file has been stegged-in the carrier file.", 0), 0u);

    // In steg-out mode there is no confirmation field, and the no-decryption button can be used.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Form->windowTitle().toStdString(), "Steg-out");
        EXPECT_FALSE(Form->ConfirmPasswordEdit->isEnabled());
        EXPECT_TRUE(Form->NoDecryptionSpeedButton->isEnabled());
        Form->OkayButton->click();
    });
    EXPECT_TRUE(Form->Dialog(carrier, Dir / "out", false));
    EXPECT_EQ(ReadAll(Dir / "out/note.txt"), "dialog");

    // The automatic password dialog: Cancel leaves automatic steg off.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Form->windowTitle().toStdString(), "Auto steg");
        EXPECT_EQ(Form->OkayButton->text().toStdString(), "&Okay");
        Form->CancelButton->click();
    });
    // Cancel leaves automatic steg inactive, and Okay turns it on.
    EXPECT_FALSE(Form->Dialog(true));
    EXPECT_FALSE(Form->AutoStegActive());
    QTimer::singleShot(0, [&] { Form->OkayButton->click(); });
    EXPECT_TRUE(Form->Dialog(true));
    EXPECT_TRUE(Form->AutoStegActive());
}

TEST_F(StegTest, AnUnconfirmedPasswordIsAskedForBeforeAutomaticStegIn)
{
    const std::string carrier = Carrier(NoisePicture(200, 100, 43), "book.png");
    Form->ActivateAutoStegSpeedButton->setChecked(true);
    Form->ConfirmPasswordEdit->clear();
    // OnShow runs when a message box appears. Only the box about the unconfirmed password
    // schedules the confirming dialog, where the confirmation is typed to match and Confirm is
    // clicked.
    Boxes.OnShow = [&](const std::string &text) {
        if (text != "The password is empty or not confirmed.") return;
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(Form->windowTitle().toStdString(), "Confirm password");
            EXPECT_EQ(Form->OkayButton->text().toStdString(), "C&onfirm");
            Form->ConfirmPasswordEdit->setText(Form->PasswordEdit->text());
            Form->OkayButton->click();
        });
    };
    // Ok closes the message box, after which the confirm dialog opens.
    Boxes.Answer = MessageBoxAnswer::Ok;
    EXPECT_TRUE(Form->AutoStegIn(carrier, "a.txt", "confirmed")) << FunStatContext.description;

    Form->ConfirmPasswordEdit->clear();
    // The second time, any box leads to Cancel in the dialog that follows, so automatic steg-in
    // fails with its password message.
    Boxes.OnShow = [&](const std::string &) {
        QTimer::singleShot(0, [&] { Form->CancelButton->click(); });
    };
    EXPECT_FALSE(Form->AutoStegIn(carrier, "a.txt", "unconfirmed"));
    EXPECT_EQ(FunStatContext.description, "Failed to auto steg-in because the password is empty or not confirmed.");
    FunStatContext.Reset(fsPerfect);
}

TEST_F(StegTest, SettingsRoundTrip)
{
    TStoredTextList list;
    Form->UserKeyIterationsComboBox->setCurrentText(QStringLiteral("100000"));
    // WriteSettings stores the current iterations, 100000, in the list.
    Form->WriteSettings(list);
    TStegForm other;
    // A fresh form reports 1000 iterations before it reads any settings.
    EXPECT_EQ(other.UserKeyIterations(), 1000);
    other.ReadSettings(list);
    EXPECT_EQ(other.UserKeyIterations(), 100000);
    // The settings read from the list leave KRO3 selected as the algorithm.
    EXPECT_EQ(other.AlgorithmComboBox->currentText().toStdString(), "KRO3");
    TStoredTextList empty;
    // An empty list brings the iterations back to 1000, so a missing entry restores the default
    // and does not keep the last value.
    other.ReadSettings(empty);
    EXPECT_EQ(other.UserKeyIterations(), 1000);
}
