// The steganography dialog: hiding a file in a picture, taking it out, automatic steg for the
// viewer and the streams editor, and the noise view.
#include "app/streams/StegDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/MyMath.h"
#include "Libraries/MyRandom.h"
#include "Libraries/Program.h"
#include "Libraries/Sha1.h"
#include "Libraries/StoredTextListUi.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstring>

// The single dialog that the main window and the streams editor use; callers check it for null
// before use.
TStegForm *StegForm = nullptr;

// Sixteen bytes that no writer puts there by chance (2^-128).
const std::uint8_t StegDigestMark[StegLayout::DigestMarkBytes] = {
    0x56, 0x6D, 0x64, 0x53, 0x74, 0x65, 0x67, 0x44, 0x69, 0x67, 0x65, 0x73, 0x74, 0xA7, 0x3C, 0x91};

// Hashes the payload's bytes from Name up to DigestMark, then the size hidden bytes from Data. A
// changed name field, size field or hidden byte therefore changes the result, which is the SHA-1
// digest copied into a DigestBytes array.
std::array<std::uint8_t, StegLayout::DigestBytes> StegDataDigest(const std::uint8_t *payload,
                                                                 std::uint64_t size)
{
    TSha1 sha;
    sha.Update(payload + StegLayout::Name,
               static_cast<std::size_t>(StegLayout::DigestMark - StegLayout::Name));
    sha.Update(payload + StegLayout::Data, static_cast<std::size_t>(size));
    const TSha1Digest digest = sha.Final();
    std::array<std::uint8_t, StegLayout::DigestBytes> result{};
    std::copy(digest.begin(), digest.end(), result.begin());
    return result;
}

// Gives the bits per colour channel of the format as the picture was read. LoadPicture records
// this before converting to 8-bit ARGB32, so StegIn can warn that a deeper carrier will lose
// depth. Any format not listed counts as 8.
int PictureChannelBits(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return 16;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return 32;
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        return 10;
    default:
        return 8;
    }
}

namespace {

constexpr const char *ThisUnit = "StegDialog";
constexpr const char *SettingsSection = "Steg";
constexpr const char *AutoStegPictureName = "-Velmordian_AutoStegPicture.bmp";
constexpr const char *NoisePictureName = "-Velmordian_StegNoisePicture.bmp";

std::string Grouped(std::int64_t n)
{
    return GroupedIntText(n);
}

std::string IntegrityText(int code)
{
    return "Integrity: \"" + std::to_string(code) + "\"";
}

// Reads four bytes as a little-endian word whatever the host's byte order; for example, bytes 04
// 03 02 01 give 0x01020304.
std::uint32_t LoadWord(const std::uint8_t *bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Does the inverse of LoadWord: the lowest byte is stored first, so a value stored here reads back
// the same on any host.
void StoreWord(std::uint32_t value, std::uint8_t *bytes)
{
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The payload's words with byte access; whole blocks, so the words fill it exactly.
struct TPayload
{
    // Integer division rounds the size down to whole words; for example, 130 bytes give 32 words
    // (128 bytes). Holding uint32 words keeps the buffer word-aligned, which lets Random.Fill fill
    // it word by word.
    explicit TPayload(std::int64_t bytes) : Words(static_cast<std::size_t>(bytes / 4), 0) {}
    std::uint8_t *Bytes() { return reinterpret_cast<std::uint8_t *>(Words.data()); }
    const std::uint8_t *Bytes() const { return reinterpret_cast<const std::uint8_t *>(Words.data()); }
    std::int64_t Size() const { return static_cast<std::int64_t>(Words.size() * 4); }
    // Counts the 64-byte cipher blocks; for example, 256 bytes give 4. The cipher calls skip the
    // first block, so they are passed Blocks() - 1.
    std::int64_t Blocks() const { return Size() / 64; }
    std::vector<std::uint32_t> Words;
};

// The words the user sees when the hidden data does not match its digest.
constexpr const char *DamagedWords =
    "The hidden data is damaged: it does not match the digest stored with it.";

// A plain payload that carries the mark holds data that matches its digest.
bool DataMatchesDigest(const std::uint8_t *bytes, std::uint64_t size)
{
    // A payload without the mark has no digest to check, so it counts as matching.
    if (std::memcmp(bytes + StegLayout::DigestMark, StegDigestMark, StegLayout::DigestMarkBytes) !=
        0)
        return true;
    // Recomputes the digest over the decrypted name fields and data, and compares it with the one
    // stored at Digest.
    const auto digest = StegDataDigest(bytes, size);
    return std::memcmp(bytes + StegLayout::Digest, digest.data(), digest.size()) == 0;
}

// The header decrypted: the check block's hash, and a size and a name that can be used.
bool HeaderIsValid(const TPayload &payload, std::string &name, std::uint64_t &size)
{
    const std::uint8_t *bytes = payload.Bytes();
    // A wrong password or a picture with nothing hidden almost never passes this hash test, so it
    // fails first.
    if (StegHash(LoadStegBlock(bytes + StegLayout::Check)) != LoadStegBlock(bytes + StegLayout::CheckHash))
        return false;
    const auto *field = reinterpret_cast<const char *>(bytes + StegLayout::Name);
    const void *end = std::memchr(field, 0, StegLayout::NameBytes);
    // Without a terminating zero inside NameBytes, there is no usable name; StegIn refuses names
    // that long.
    if (!end) return false;
    name.assign(field, static_cast<const char *>(end));
    // The size is kept as a 32-bit low word with a high word that must be zero.
    size = LoadWord(bytes + StegLayout::Size);
    // The check Data + size <= payload.Size() keeps the later copy of size bytes from Data inside
    // the payload; IsValidStegName screens the name before it becomes part of an output path.
    return LoadWord(bytes + StegLayout::SizeHigh) == 0 && size <= StegLayout::MaximumSize &&
           StegLayout::Data + static_cast<std::int64_t>(size) <= payload.Size() && IsValidStegName(name);
}

// Encodes into memory in the given Qt format name, so nothing reaches the disk unless encoding
// succeeds; returns false when the writer fails.
bool Encode(const QImage &picture, const std::string &format, QByteArray &encoded)
{
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray::fromStdString(format));
    return writer.write(picture);
}

// A busy cursor while the pixels are worked on.
class TWaitCursor
{
public:
    // The override cursor is pushed here and popped in the destructor, so every return path and
    // every exception restores it. Copying is deleted so each push has exactly one pop.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Returns an unparented button that the layout takes over once it is added.
QToolButton *NewToggle(const char *caption, const char *hint)
{
    auto *button = new QToolButton;
    button->setText(QString::fromUtf8(caption));
    button->setToolTip(QString::fromUtf8(hint));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QLineEdit *NewPasswordEdit()
{
    auto *edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return edit;
}

} // namespace

// ---- The window -----------------------------------------------------------------------------

TStegForm::TStegForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Steg"));
    auto *layout = new QGridLayout(this);
    PasswordEdit = NewPasswordEdit();
    ConfirmPasswordEdit = NewPasswordEdit();
    PasswordEdit->setToolTip(QStringLiteral("The password that encrypts the hidden file"));
    ConfirmPasswordEdit->setToolTip(QStringLiteral("Type the password again"));
    AlgorithmComboBox = new QComboBox;
    AlgorithmComboBox->addItem(QStringLiteral("KRO3"));
    AlgorithmComboBox->setToolTip(QStringLiteral("The encryption algorithm; steg-out needs the one of the steg-in"));
    UserKeyIterationsComboBox = new QComboBox;
    for (const char *count : {"100", "1000", "10000", "100000", "1000000"})
        UserKeyIterationsComboBox->addItem(QString::fromUtf8(count));
    UserKeyIterationsComboBox->setToolTip(QStringLiteral(
        "How many times the key is mixed: more is harder to guess and slower. Raise it in steps to see what it "
        "costs. Steg-out needs the value of the steg-in."));
    ActivateAutoStegSpeedButton = NewToggle(
        "Activate auto steg",
        "While it is down, the viewer shows the file hidden in a \".png\" picture and the streams editor edits a "
        "hidden \".txt\" text in place, with this password");
    NoDecryptionSpeedButton = NewToggle("No decryption", "Steg-out writes the hidden file still encrypted");
    auto addRow = [&](int row, const char *caption, QWidget *field) {
        auto *label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(field);
        layout->addWidget(label, row, 0);
        layout->addWidget(field, row, 1);
    };
    addRow(0, "&Password", PasswordEdit);
    addRow(1, "Con&firm password", ConfirmPasswordEdit);
    addRow(2, "&Algorithm", AlgorithmComboBox);
    addRow(3, "&Key iterations", UserKeyIterationsComboBox);
    auto *toggles = new QHBoxLayout;
    toggles->addWidget(ActivateAutoStegSpeedButton);
    toggles->addWidget(NoDecryptionSpeedButton);
    toggles->addStretch(1);
    layout->addLayout(toggles, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    OkayButton = new QPushButton(QStringLiteral("&Okay"));
    OkayButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    buttons->addStretch(1);
    buttons->addWidget(OkayButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons, 5, 0, 1, 2);
    // Index 1 is "1000" in the list above, the same value ReadSettings falls back to.
    UserKeyIterationsComboBox->setCurrentIndex(1);
    connect(OkayButton, &QPushButton::clicked, this, &TStegForm::OkayButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The help button opens the main window's help; the dialog stays open.
    connect(HelpButton, &QPushButton::clicked, this, [] { TMainForm::OpenHelp(208); });
}

TStegForm::~TStegForm()
{
    // Qt keeps copies of its own; what is ours is overwritten before it goes.
    for (QLineEdit *edit : {PasswordEdit, ConfirmPasswordEdit}) {
        edit->setText(QString(edit->text().size(), QChar(0xFF)));
        edit->clear();
    }
}

void TStegForm::ReadSettings(const TStoredTextList &list)
{
    // Both values are stored under the "Steg" section; a missing entry falls back to the default
    // given here.
    ReadComboBox(list, SettingsSection, "Algorithm", "KRO3", AlgorithmComboBox);
    ReadComboBox(list, SettingsSection, "UserKeyIterations", "1000", UserKeyIterationsComboBox);
}

void TStegForm::WriteSettings(TStoredTextList &list) const
{
    WriteComboBox(list, SettingsSection, "Algorithm", AlgorithmComboBox);
    WriteComboBox(list, SettingsSection, "UserKeyIterations", UserKeyIterationsComboBox);
}

std::int32_t TStegForm::UserKeyIterations() const
{
    // Reads the number in the box. It feeds StegPayloadKey, so a steg-out derives the same key
    // only with the iteration count used for the steg-in.
    return UserKeyIterationsComboBox->currentText().toInt();
}

std::string TStegForm::Password() const
{
    // Gives the password as UTF-8 bytes, so the same characters give the same key bytes on every
    // platform.
    return PasswordEdit->text().toUtf8().toStdString();
}

bool TStegForm::AutoStegActive() const
{
    // Both the toggle and a non-empty password are needed; otherwise AutoStegOut returns without
    // doing anything.
    return ActivateAutoStegSpeedButton->isChecked() && !PasswordEdit->text().isEmpty();
}

bool TStegForm::Dialog(const std::string &source, const std::string &target, bool stegIn)
{
    // Sets SourceName, TargetName and StegInMode for OkayButtonClick, which does the work while
    // exec() runs. Returns true only when the dialog is accepted.
    bool result = false;
    TFunScope Fun(ThisUnit, "TStegForm::Dialog");
    Fun.Run([&] {
        SourceName = source;
        TargetName = target;
        StegInMode = stegIn;
        setWindowTitle(stegIn ? QStringLiteral("Steg-in") : QStringLiteral("Steg-out"));
        OkayButton->setText(stegIn ? QStringLiteral("&Steg-in") : QStringLiteral("&Steg-out"));
        // The confirmation field is used only when hiding, and "No decryption" only when taking
        // out.
        ConfirmPasswordEdit->setEnabled(stegIn);
        NoDecryptionSpeedButton->setEnabled(!stegIn);
        PasswordEdit->setFocus();
        PasswordEdit->selectAll();
        result = exec() == QDialog::Accepted;
    });
    Fun.ShowIfFailed("Failed to steg.");
    return result;
}

bool TStegForm::Dialog(bool autoMode)
{
    // Clears both names so OkayButtonClick only accepts, keeping the typed password for automatic
    // steg. AutoStegIn passes false to have the password confirmed.
    bool result = false;
    TFunScope Fun(ThisUnit, "TStegForm::Dialog");
    Fun.Run([&] {
        SourceName.clear();
        TargetName.clear();
        setWindowTitle(autoMode ? QStringLiteral("Auto steg") : QStringLiteral("Confirm password"));
        OkayButton->setText(autoMode ? QStringLiteral("&Okay") : QStringLiteral("C&onfirm"));
        ConfirmPasswordEdit->setEnabled(true);
        NoDecryptionSpeedButton->setEnabled(false);
        // Cancel leaves automatic steg as it was.
        const bool wasActive = ActivateAutoStegSpeedButton->isChecked();
        // The toggle is shown down while the dialog is open, so accepting activates automatic
        // steg.
        ActivateAutoStegSpeedButton->setChecked(true);
        PasswordEdit->setFocus();
        PasswordEdit->selectAll();
        result = exec() == QDialog::Accepted;
        if (!result) ActivateAutoStegSpeedButton->setChecked(wasActive);
    });
    Fun.ShowIfFailed("Failed to activate the auto steg-out function.");
    return result;
}

void TStegForm::OkayButtonClick()
{
    // The algorithm is read before any branch, so even a password-only accept stores the current
    // choice.
    Algorithm = StegAlgorithmNumber(AlgorithmComboBox->currentText().toStdString());
    // Both names are empty only after Dialog(bool), which needs no file work.
    if (SourceName.empty() && TargetName.empty()) {
        accept();
        return;
    }
    if (PasswordEdit->text().isEmpty()) {
        ShowErrorMessage("The password is empty.");
        return;
    }
    // Steg-in must have a confirmed password, since a typo here would hide data under a password
    // nobody knows; steg-out needs only the password.
    if (StegInMode && ConfirmPasswordEdit->text() != PasswordEdit->text()) {
        ShowErrorMessage("The password is not confirmed.\nType again the confirmation password.");
        return;
    }
    // The dialog is hidden during the work and accepted whatever the outcome, because StegIn and
    // StegOut show their own reports and errors.
    hide();
    if (StegInMode) {
        StegIn(-1);
    } else {
        TStegOutResult result;
        // With no buffer and autoMode false, TakeOut writes the hidden file into TargetName's
        // directory, and StegOut shows any failure.
        StegOut(!NoDecryptionSpeedButton->isChecked(), nullptr, nullptr, false, result);
    }
    accept();
}

// ---- Pictures -------------------------------------------------------------------------------

bool TStegForm::LoadPicture(const std::string &name)
{
    TFunScope Fun(ThisUnit, "TStegForm::LoadPicture");
    Fun.Run([&] {
        // Cleared first, so a failed load leaves Bitmap null rather than holding the previous
        // picture.
        Bitmap = QImage();
        TPictureFile file;
        QImage picture = file.Open(name) ? file.Read() : QImage();
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
            Fun.Raise("Failed to load picture.", name);
            return;
        }
        LoadedChannelBits = PictureChannelBits(picture.format());
        // Never premultiplied: that would lose the low bits of translucent pixels.
        Bitmap = picture.convertToFormat(QImage::Format_ARGB32);
        // Format conversion returns a null image when it fails; that case is raised here.
        if (Bitmap.isNull()) Fun.Raise("Failed to lock bitmap.", name);
    });
    return !Fun.Failed();
}

// Encodes Bitmap as PNG or BMP under name with the converter's extension. savedName stays empty
// unless the file is written, so success with an empty savedName means the user declined to
// overwrite.
bool TStegForm::SavePicture(const std::string &name,
                            bool asBmp,
                            std::string &savedName,
                            bool keepTime,
                            bool askOverwrite,
                            const std::string &lossNote)
{
    TFunScope Fun(ThisUnit, "TStegForm::SavePicture");
    Fun.Run([&] {
        savedName.clear();
        std::string extension, format;
        // Gets the file extension and the Qt format name of the chosen picture type.
        if (!GetPictureConverterID(asBmp ? "BMP" : "PNG", extension, format)) {
            Fun.Raise("Failed to get filter information.");
            return;
        }
        // The path may differ from name, and an existing file there decides whether the user is
        // asked and whether its time is kept.
        const std::string path = ReplaceExtension(name, extension);
        Platform::TEntryStatus old;
        const bool exists = Platform::EntryStatus(path, old, true);
        const bool taken = exists || Platform::PathTaken(path);
        // Asks only when the path is taken and either askOverwrite is set or there is a loss note.
        // Declining returns without an error.
        if ((askOverwrite || !lossNote.empty()) && taken &&
            !AskYesNo("File already exists. OVERWRITE it?" +
                      (lossNote.empty() ? std::string() : "\n" + lossNote)))
            return;
        // A name that is taken but cannot be read (a dangling link) has no time to keep.
        if (keepTime && taken && !exists) {
            Fun.RaiseLastError("Failed open file.", path);
            return;
        }
        QByteArray encoded;
        if (!Encode(Bitmap, format, encoded)) {
            Fun.Raise("Failed to save picture.", path);
            return;
        }
        // An existing carrier is replaced whole or not at all, keeping its streams, mode and owner.
        const auto write = [&](int handle) {
            return Platform::WriteAtEnd(handle, encoded.constData(), static_cast<std::size_t>(encoded.size()));
        };
        // An existing regular file has its content replaced through the write callback; any other
        // path gets a whole new file.
        const bool written = exists && old.IsRegular
                                 ? Platform::ReplaceFileContent(path, write)
                                 : Platform::WriteWholeFile(path, encoded.constData(),
                                                            static_cast<std::size_t>(encoded.size()));
        if (!written) {
            Fun.RaiseLastError("Failed to save picture.", path);
            return;
        }
        savedName = path;
        std::string real;
        // The old modification time is set again through the real path, and only for a file that
        // existed. A failure here is raised after savedName is already set.
        if (keepTime && exists &&
            !(Platform::RealPath(path, real) &&
              Platform::SetModifiedTime(real, old.ModifiedSeconds, old.ModifiedNanoseconds)))
            Fun.RaiseLastError("Failed to set time.", path);
    });
    return !Fun.Failed();
}

// Builds a picture of the lowest bit of each colour channel, writes it as a BMP in the private
// temporary folder, and returns its path, or an empty string on any failure.
std::string TStegForm::ViewNoise(const std::string &picture)
{
    std::string path;
    TFunScope Fun(ThisUnit, "TStegForm::ViewNoise");
    Fun.Run([&] {
        TWaitCursor wait;
        if (!LoadPicture(picture)) {
            Fun.CalleeFailed();
            return;
        }
        QImage noise(Bitmap.size(), QImage::Format_ARGB32);
        for (int y = 0; y < Bitmap.height(); ++y) {
            const auto *from = reinterpret_cast<const std::uint32_t *>(Bitmap.constScanLine(y));
            auto *to = reinterpret_cast<std::uint32_t *>(noise.scanLine(y));
            // The mask keeps bit 0 of red, green and blue, and the multiplication by 128 turns
            // each kept bit into 128. For example, 0xFF123457 masks to 0x00000001 and gives
            // 0x00000080 (blue 128). The alpha byte always comes out 0.
            for (int x = 0; x < Bitmap.width(); ++x) to[x] = (from[x] & 0x00010101u) * 128;
        }
        // The loaded picture is released as soon as the noise has been built from it.
        Bitmap = QImage();
        // Written opaque: a noise picture that other viewers show transparent shows nothing.
        QByteArray encoded;
        if (!Encode(noise.convertToFormat(QImage::Format_RGB32), "bmp", encoded)) {
            Fun.Raise("Failed to save picture.", NoisePictureName);
            return;
        }
        const std::string folder = PrivateTemporaryDirectory();
        if (Fun.CalleeFailed()) return;
        const std::string file = folder + NoisePictureName;
        // Uses mode 0600, so only the owner can read the noise picture in the shared temporary
        // area.
        if (!Platform::WriteWholeFile(file, encoded.constData(), static_cast<std::size_t>(encoded.size()), 0600)) {
            Fun.RaiseLastError("Failed to save picture.", file);
            return;
        }
        path = file;
    });
    // Bitmap is also cleared on every failure path inside Run.
    Bitmap = QImage();
    return path;
}

// ---- The cipher over whole payloads ---------------------------------------------------------

bool TStegForm::EncryptBuffer(std::uint8_t *blocks, std::int64_t count, TStegBlock &k, TStegBlock &s)
{
    // Chains the blocks: before each block, StegMix mixes the previous block's plaintext into s,
    // starting from s itself, and then the block is encrypted with s and k. Both keys are advanced
    // in place, so callers that need them again keep copies.
    TFunScope Fun(ThisUnit, "TStegForm::EncryptBuffer");
    Fun.Run([&] {
        TStegBlock v = s;
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint8_t *bytes = blocks + 64 * i;
            StegMix(v.data(), s.data(), k.data());
            v = LoadStegBlock(bytes);
            TStegBlock block = v;
            EncryptStegBlock(block.data(), s.data(), k.data());
            // A block that comes out equal to its plaintext is refused, and the block index is
            // reported.
            if (block == v) {
                Fun.Raise("The current data block is not encrypted. Try to steg-in again.",
                          "Block index " + std::to_string(i));
                return;
            }
            StoreStegBlock(block, bytes);
        }
    });
    return !Fun.Failed();
}

void TStegForm::DecryptBuffer(std::uint8_t *blocks, std::int64_t count, TStegBlock &k, TStegBlock &s)
{
    // Mirrors EncryptBuffer step for step and mixes each decrypted plaintext in turn. It must
    // start at the same block with the same s and k; count sets how far decryption goes.
    TStegBlock v = s;
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t *bytes = blocks + 64 * i;
        StegMix(v.data(), s.data(), k.data());
        v = LoadStegBlock(bytes);
        DecryptStegBlock(v.data(), s.data(), k.data());
        StoreStegBlock(v, bytes);
    }
}

// ---- Steg-in --------------------------------------------------------------------------------

bool TStegForm::StegIn(std::int64_t length, const std::string &text)
{
    // A length of zero or more selects auto mode with the bytes in text. OkayButtonClick passes
    // -1, which reads the file SourceName instead.
    const bool autoMode = length >= 0;
    bool done = false;
    std::string report;
    TFunScope Fun(ThisUnit, "TStegForm::StegIn");
    Fun.Run([&] {
        TWaitCursor wait;
        // Only algorithm number 3 is handled; TakeOut has the same check.
        if (Algorithm != 3) {
            Fun.Raise("Invalid encryption algorithm.");
            return;
        }
        // Auto mode takes only ".txt" names, the ones WriteHidden gives back as text.
        if (autoMode && !HasExtension(SourceName, ".txt")) {
            Fun.Raise("Failed to auto steg-in because the source is not text.", SourceName);
            return;
        }
        std::int64_t size = length;
        if (!autoMode) {
            Platform::TEntryStatus status;
            if (!Platform::EntryStatus(SourceName, status, true)) {
                Fun.RaiseLastError("Can not find file.", SourceName);
                return;
            }
            // A device or a pipe would block or never end.
            if (!status.IsRegular) {
                Fun.Raise("Only files can be stegged-in.", SourceName);
                return;
            }
            size = static_cast<std::int64_t>(status.Size);
        }
        // Rejects a negative auto length as well as anything above MaximumSize; the size fits in
        // the Size word.
        if (size < 0 || size > StegLayout::MaximumSize) {
            Fun.Raise("Invalid file size.", std::to_string(size), "Maximum " + std::to_string(StegLayout::MaximumSize));
            return;
        }
        if (!LoadPicture(TargetName)) {
            Fun.CalleeFailed();
            return;
        }
        // Capacity is in bytes and needed is in bits, which is why capacity is multiplied by 8 for
        // the comparison and the messages.
        const std::int64_t capacity = StegPayloadBytes(CountStegPixels(Bitmap));
        const std::int64_t needed = StegBitsNeeded(size);
        if (8 * capacity < needed) {
            Fun.Raise("The carrier file must be bigger! The storing space available is " + Grouped(8 * capacity) +
                      " bits (" + Grouped(capacity) + " bytes). The storing space required is " + Grouped(needed) +
                      " bits (" + Grouped(needed / 8) + " bytes).");
            return;
        }
        TPayload payload(capacity);
        std::uint8_t *bytes = payload.Bytes();
        // The whole payload is random before the fields are written, so the bytes past the hidden
        // data are never constant.
        Random.Fill(payload.Words.data(), payload.Words.size());
        const std::string name = ExtractName(SourceName);
        // At most NameBytes - 1 characters are allowed, which leaves room for the terminating zero
        // that HeaderIsValid looks for.
        if (name.size() >= StegLayout::NameBytes) {
            Fun.Raise("File name too long.", name);
            return;
        }
        std::memcpy(bytes + StegLayout::Name, name.c_str(), name.size() + 1);
        StoreWord(static_cast<std::uint32_t>(size), bytes + StegLayout::Size);
        StoreWord(0, bytes + StegLayout::SizeHigh);
        // The hash of the random Check block is what TakeOut tests after decrypting only the first
        // two encrypted blocks.
        StoreStegBlock(StegHash(LoadStegBlock(bytes + StegLayout::Check)), bytes + StegLayout::CheckHash);
        if (autoMode) {
            if (size > 0)
                std::memcpy(bytes + StegLayout::Data, text.data(), static_cast<std::size_t>(size));
        } else {
            const int handle = Platform::OpenForReading(SourceName);
            const std::int64_t got =
                handle < 0 ? -1 : Platform::ReadFully(handle, bytes + StegLayout::Data, static_cast<std::size_t>(size));
            if (handle >= 0) Platform::CloseHandle(handle);
            if (got != size) {
                Fun.RaiseLastError("Failed to read file.", SourceName);
                return;
            }
        }
        // The mark and digest are written last, because the digest covers the name and size fields
        // and the data already in place.
        std::memcpy(bytes + StegLayout::DigestMark, StegDigestMark, StegLayout::DigestMarkBytes);
        const auto digest = StegDataDigest(bytes, static_cast<std::uint64_t>(size));
        std::memcpy(bytes + StegLayout::Digest, digest.data(), digest.size());
        // A plain copy is kept to compare against the payload that verification reads back.
        const TPayload plain = payload;
        TStegBlock s, k;
        // TakeOut derives s and k from the read payload and the stegged picture before decrypting.
        // EncryptBuffer starts at byte 64, so the first block is written as it is.
        StegPayloadKey(bytes, Password(), Bitmap, UserKeyIterations(), s, k);
        if (!EncryptBuffer(bytes + 64, payload.Blocks() - 1, k, s)) {
            Fun.CalleeFailed();
            return;
        }
        // Writes all 8 * capacity bits into the pixels, padding included.
        WriteStegBits(Bitmap, bytes, 8 * capacity);
        // Saved here because the verifying TakeOut overwrites LastIntegrity; it is put back below.
        LastIntegrity = StegIntegrityCode(Bitmap);
        // A carrier deeper than 8 bits per channel loses its depth when it is replaced.
        std::string lossNote;
        // The loss note is added only when the ".png" name is the carrier itself, which means the
        // deeper file is the one being replaced.
        if (LoadedChannelBits > 8 &&
            Platform::SameFile(ReplaceExtension(TargetName, ".png"), TargetName))
            lossNote = "The picture has " + std::to_string(LoadedChannelBits) +
                       " bits per channel; it will be saved with 8.";
        std::string saved;
        // The time is kept. Manual steg-in always asks before overwriting, while auto mode asks
        // only for an empty text.
        if (!SavePicture(TargetName, false, saved, true, !autoMode || size == 0, lossNote)) {
            Fun.CalleeFailed();
            return;
        }
        Bitmap = QImage();
        // An overwrite the user declined ends the work without an error, and done stays false.
        if (saved.empty()) return;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity));
        TStegOutResult verified;
        const int integrity = LastIntegrity;
        // Reads the saved file back, decrypts the whole payload and compares all of it, random
        // padding included, with the plain copy.
        if (!TakeOut(saved, true, &out, nullptr, false, verified) ||
            std::memcmp(out.data(), plain.Bytes(), out.size()) != 0) {
            FunStatContext.Reset(fsPerfect);
            Fun.Raise("Failed steg-in verification.", saved);
            return;
        }
        LastIntegrity = integrity;
        done = true;
        if (autoMode) return;
        std::uint64_t fileSize = 0;
        Platform::FileSize(saved, fileSize);
        report = "Source file has been stegged-in the carrier file.\nIntegrity (four digits): \"" +
                 std::to_string(integrity) + "\"\nThe storing space available is " + Grouped(8 * capacity) +
                 " bits (" + Grouped(capacity) + " bytes)." + "\nThe storing space required is " + Grouped(needed) +
                 " bits (" + Grouped(needed / 8) + " bytes)." +
                 "\nThe maximum storing density is 1 bit of hidden data to " +
                 Grouped(static_cast<std::int64_t>(fileSize) / capacity) + " bits of resulted picture file." +
                 "\n\nSteg-in VERIFICATION okay.";
    });
    Bitmap = QImage();
    // Auto mode shows no report or error; the caller acts on the result.
    if (autoMode) return done;
    if (!report.empty()) {
        LastReport = report;
        ShowInfoMessage(report);
    }
    Fun.ShowIfFailed("Failed to stegg-in file.");
    return done;
}

// ---- Steg-out -------------------------------------------------------------------------------

bool TStegForm::StegOut(bool decrypt, std::vector<std::uint8_t> *buffer, std::string *text, bool autoMode,
                        TStegOutResult &result)
{
    // Adds the wait cursor around TakeOut. Errors are shown only for a manual steg-out into a
    // file; verification and auto callers handle failure themselves.
    bool got = false;
    TFunScope Fun(ThisUnit, "TStegForm::StegOut");
    Fun.Run([&] {
        TWaitCursor wait;
        got = TakeOut(SourceName, decrypt, buffer, text, autoMode, result);
    });
    if (!autoMode && !buffer) Fun.ShowIfFailed("Failed to stegg-out file.");
    return got;
}

bool TStegForm::TakeOut(const std::string &picture, bool decrypt, std::vector<std::uint8_t> *buffer,
                        std::string *text, bool autoMode, TStegOutResult &result)
{
    bool got = false;
    TFunScope Fun(ThisUnit, "TStegForm::StegOut");
    Fun.Run([&] {
        // The result is reset, so fields from an earlier call never leak into a failed one.
        result = TStegOutResult();
        if (Algorithm != 3) {
            Fun.Raise("Invalid encryption algorithm.");
            return;
        }
        if (!LoadPicture(picture)) {
            // In auto mode a picture that fails to load is not passed up as this call's failure.
            if (autoMode) FunStatContext.Reset(fsPerfect);
            else Fun.CalleeFailed();
            return;
        }
        const std::int64_t capacity = StegPayloadBytes(CountStegPixels(Bitmap));
        // Computed from the pixels before Bitmap is released below.
        LastIntegrity = StegIntegrityCode(Bitmap);
        const std::string integrity = IntegrityText(LastIntegrity);
        // Too small to hold even the header: nothing was hidden here.
        if (capacity < StegLayout::Data) {
            if (!autoMode) Fun.Raise("Failed to decrypt.", integrity);
            return;
        }
        TPayload payload(capacity);
        std::uint8_t *bytes = payload.Bytes();
        ReadStegBits(Bitmap, bytes, 8 * capacity);
        // A raw copy and copies of the keys are kept, because the quick test decrypts in place and
        // advances s and k.
        const TPayload raw = payload;
        TStegBlock s, k;
        StegPayloadKey(bytes, Password(), Bitmap, UserKeyIterations(), s, k);
        Bitmap = QImage();
        const TStegBlock keyS = s, keyK = k;
        // Decrypting only two blocks is enough to test the password before paying for the full
        // payload.
        DecryptBuffer(bytes + 64, 2, k, s);
        if (StegHash(LoadStegBlock(bytes + StegLayout::Check)) != LoadStegBlock(bytes + StegLayout::CheckHash)) {
            if (!autoMode) Fun.Raise("Failed to decrypt.", integrity);
            return;
        }
        // Restarts from the stored bytes and the fresh keys, because the chain must run again from
        // the first encrypted block.
        payload = raw;
        s = keyS;
        k = keyK;
        // Without decryption only 8 blocks are decrypted, enough to read the header, and the rest
        // of the payload stays encrypted.
        DecryptBuffer(bytes + 64, decrypt ? payload.Blocks() - 1 : 8, k, s);
        if (!HeaderIsValid(payload, result.Name, result.Size)) {
            Fun.Raise("Failed to decrypt (though signature checked the first time).", integrity);
            return;
        }
        // Pixels changed after hiding change the data; only data still encrypted goes unchecked.
        if (decrypt && !DataMatchesDigest(bytes, result.Size)) {
            Fun.Raise(DamagedWords, integrity);
            return;
        }
        if (buffer) {
            // The buffer must be exactly capacity bytes, and the whole payload is copied into it;
            // StegIn sizes its buffer this way.
            if (static_cast<std::int64_t>(buffer->size()) != capacity) {
                Fun.Raise("Invalid buffer size.", std::to_string(buffer->size()), std::to_string(capacity));
                return;
            }
            std::memcpy(buffer->data(), bytes, buffer->size());
            got = true;
            return;
        }
        // Copies the hidden bytes from Data to Data + Size; HeaderIsValid has already kept that
        // range inside the payload.
        got = WriteHidden(std::vector<std::uint8_t>(bytes + StegLayout::Data, bytes + StegLayout::Data + result.Size),
                          autoMode, text, result);
    });
    Bitmap = QImage();
    return got;
}

// In manual mode writes the hidden bytes into TargetName's directory. In auto mode returns a
// ".txt" without zero bytes as text, writes a picture to the temporary folder, and otherwise gives
// false without an error.
bool TStegForm::WriteHidden(const std::vector<std::uint8_t> &hidden, bool autoMode, std::string *text,
                            TStegOutResult &result)
{
    bool got = false;
    TFunScope Fun(ThisUnit, "TStegForm::StegOut");
    Fun.Run([&] {
        if (!autoMode) {
            // The output path is the target directory with the hidden name added, a name that
            // HeaderIsValid has checked.
            const std::string path = IncludeTrailingBackslash(TargetName) + result.Name;
            if (Platform::PathTaken(path) && !AskYesNo("File already exists. OVERWRITE it?")) return;
            // Through a new file renamed into place: a symbolic link of that name is replaced,
            // never followed.
            if (!Platform::WriteWholeFile(path, hidden.data(), hidden.size())) {
                Fun.RaiseLastError("Failed to save file.", path);
                return;
            }
            result.OutputFile = path;
            got = true;
            return;
        }
        // An empty text has no bytes to look through: memchr must not see its null data.
        if (text && HasExtension(result.Name, ".txt") &&
            (hidden.empty() || std::memchr(hidden.data(), 0, hidden.size()) == nullptr)) {
            text->assign(hidden.begin(), hidden.end());
            result.IsText = true;
            got = true;
            return;
        }
        // Other hidden files are not shown in auto mode, and the call returns false without an
        // error.
        if (!ExtensionInList(result.Name, &PictureFileExtensions.List())) return;
        const std::string folder = PrivateTemporaryDirectory();
        if (Fun.CalleeFailed()) return;
        const std::string path = folder + AutoStegPictureName;
        // Uses mode 0600, so only the owner can read the hidden picture in the temporary area.
        if (!Platform::WriteWholeFile(path, hidden.data(), hidden.size(), 0600)) {
            Fun.RaiseLastError("Failed to save file.", path);
            return;
        }
        result.Picture = path;
        got = true;
    });
    return got;
}

// ---- Automatic steg -------------------------------------------------------------------------

bool TStegForm::AutoStegIn(const std::string &carrier, const std::string &hiddenName, const std::string &text)
{
    // Needs the toggle down, a confirmed password and a ".png" carrier. It then runs StegIn in
    // auto mode with the edited text and the hidden name.
    bool done = false;
    TFunScope Fun(ThisUnit, "TStegForm::AutoStegIn");
    Fun.Run([&] {
        if (!ActivateAutoStegSpeedButton->isChecked()) {
            Fun.Raise("Failed to auto steg-in because the function is not active.");
            return;
        }
        const auto confirmed = [this] {
            return !PasswordEdit->text().isEmpty() && ConfirmPasswordEdit->text() == PasswordEdit->text();
        };
        if (!confirmed()) {
            ShowErrorMessage("The password is empty or not confirmed.");
            // The dialog's result is not used; the password is checked again afterwards, so a
            // cancel still fails here.
            Dialog(false);
            if (!confirmed()) {
                Fun.Raise("Failed to auto steg-in because the password is empty or not confirmed.");
                return;
            }
        }
        if (!HasExtension(carrier, ".png")) {
            Fun.Raise("Failed to auto steg-in because the carrier file is invalid.", carrier);
            return;
        }
        // The algorithm is read again, since the box may have changed since the last dialog.
        Algorithm = StegAlgorithmNumber(AlgorithmComboBox->currentText().toStdString());
        SourceName = hiddenName;
        TargetName = carrier;
        // A length of zero or more puts StegIn in auto mode, and StegIn refuses a hidden name
        // without ".txt".
        done = StegIn(static_cast<std::int64_t>(text.size()), text);
        // Passes any failure inside StegIn up as this call's failure.
        Fun.CalleeFailed();
    });
    return done;
}

bool TStegForm::AutoStegOut(std::string &carrier, std::string &hiddenName, bool &isText, std::string *text,
                            std::uint64_t &size)
{
    // Returns false without an error when automatic steg is off or the carrier is not ".png". On
    // success carrier becomes the temporary picture's path when the hidden file is a picture.
    bool got = false;
    TFunScope Fun(ThisUnit, "TStegForm::AutoStegOut");
    Fun.Run([&] {
        isText = false;
        // The outputs are reset first, so a caller never reads stale values after a false return.
        size = 0;
        if (!AutoStegActive() || !HasExtension(carrier, ".png")) return;
        Algorithm = StegAlgorithmNumber(AlgorithmComboBox->currentText().toStdString());
        SourceName = carrier;
        TargetName.clear();
        TStegOutResult result;
        // Runs with decryption and in auto mode, so text comes back in text, a picture comes back
        // as a path, and nothing is shown.
        got = StegOut(true, nullptr, text, true, result);
        if (Fun.CalleeFailed() || !got) return;
        hiddenName = result.Name;
        isText = result.IsText;
        size = result.Size;
        if (!result.Picture.empty()) carrier = result.Picture;
    });
    // A call that found data but failed afterwards still reports false.
    return got && !Fun.Failed();
}
