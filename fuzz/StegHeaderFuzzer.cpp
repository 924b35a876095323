// Fuzzes the header of a hidden file as steg-out finds it once decrypted: the check block and
// its hash, the name and the size. The parser of those bytes is the steg dialog's own, reached
// through TStegForm::StegOut: the input is laid into a carrier picture as steg-in lays a
// payload (encrypted with the dialog's password, written into the low bits, saved as PNG), so
// that steg-out decrypts exactly the input's bytes.
//
// Input: one control byte, then the decrypted payload from its byte 64 on (check block, hash,
// name, size, data). The control byte's bit 0 asks for no decryption, bit 1 for automatic
// steg-out, bit 2 for the hidden text to be taken as text. The hash of the check block is set
// to match before encryption: no mutation would find it, and without it nothing past the
// password check would run.
#include "app/options/OptionsDialog.h"
#include "app/streams/StegDialog.h"
#include "fuzz/FuzzSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TStegForm *Form = nullptr;
QImage Carrier;
std::int64_t Capacity = 0;
std::uint8_t Salt[64];
TStegBlock KeyS, KeyK;

// A carrier whose pixels nearly all carry a bit: coloured and unlike their neighbours.
QImage MakeCarrier(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = 0xFF000000u | (state >> 8 & 0x00FFFFFFu);
        }
    }
    return picture;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartOffscreenApplication(argc, argv);
    // Automatic steg-out shows a hidden file whose extension is a picture's.
    SetDefaultExtensionLists();
    Form = new TStegForm(nullptr);
    Form->PasswordEdit->setText(QStringLiteral("fuzz password"));
    Form->ConfirmPasswordEdit->setText(Form->PasswordEdit->text());
    // The fewest key iterations the dialog offers: the key is mixed once per input.
    Form->UserKeyIterationsComboBox->setCurrentIndex(0);
    Carrier = MakeCarrier(128, 128);
    Capacity = StegPayloadBytes(CountStegPixels(Carrier));
    if (Capacity < StegLayout::Data + 64) {
        std::fprintf(stderr, "velmordian fuzz: the carrier holds only %lld bytes\n",
                     static_cast<long long>(Capacity));
        std::abort();
    }
    for (int i = 0; i < 64; ++i) Salt[i] = static_cast<std::uint8_t>(i * 37 + 11);
    StegPayloadKey(Salt,
                   Form->PasswordEdit->text().toUtf8().toStdString(),
                   Carrier,
                   Form->UserKeyIterations(),
                   KeyS,
                   KeyK);
    std::filesystem::create_directories(FuzzDirectory() + "out");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    BeginFuzzInput();
    const std::uint8_t control = data[0];
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(Capacity), 0);
    std::copy(std::begin(Salt), std::end(Salt), payload.begin());
    std::copy_n(data + 1, std::min(size - 1, payload.size() - 64), payload.begin() + 64);
    std::uint8_t *bytes = payload.data();
    StoreStegBlock(StegHash(LoadStegBlock(bytes + StegLayout::Check)), bytes + StegLayout::CheckHash);
    TStegBlock s = KeyS, k = KeyK;
    if (!Form->EncryptBuffer(bytes + 64, Capacity / 64 - 1, k, s)) return 0;
    QImage picture = Carrier;
    WriteStegBits(picture, bytes, 8 * Capacity);
    static const std::string carrier = FuzzDirectory() + "carrier.png";
    // The least compression: the pixels are noise anyway.
    if (!picture.save(QString::fromStdString(carrier), "PNG", 100)) std::abort();

    Form->Algorithm = 3;
    Form->SourceName = carrier;
    Form->TargetName = FuzzDirectory() + "out";
    const bool decrypt = (control & 1) == 0;
    const bool autoMode = (control & 2) != 0;
    std::string text;
    TStegOutResult result;
    Form->StegOut(decrypt, nullptr, (control & 4) != 0 ? &text : nullptr, autoMode, result);
    for (const std::string &written : {result.OutputFile, result.Picture})
        if (!written.empty()) std::remove(written.c_str());
    BeginFuzzInput();
    return 0;
}
