// Random passwords and text hashes, and the SHA-1 of a file checked against a pasted digest.
#include "Libraries/PasswordGeneratorDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Starts null.
TPasswordGeneratorForm *PasswordGeneratorForm = nullptr;
// Null leaves the Help button doing nothing.
void (*TPasswordGeneratorForm::OnHelp)(int context) = nullptr;

namespace {

constexpr const char *ThisUnit = "PasswordGeneratorDialog";
constexpr const char *SettingsSection = "PasswordGenerator";
constexpr int HelpContext = 204;

// Entries of the iterations box; GenerateHash turns the chosen text into a number with toInt.
const char *const IterationCounts[] = {"1",     "10",     "100",    "1000",    "10000",   "20000",
                                       "50000", "100000", "200000", "500000", "1000000", "2000000"};

QString Q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TPasswordGeneratorForm::TPasswordGeneratorForm(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    PasswordGroup = new QGroupBox(Q("&Password"));
    auto *group = new QVBoxLayout(PasswordGroup);
    PasswordEdit = new QLineEdit;
    // Caps typed or pasted text at 255 characters.
    PasswordEdit->setMaxLength(255);
    PasswordEdit->setToolTip(Q("Password created from random characters"));
    PasswordEdit->setMinimumWidth(420);
    HintLabel = new QLabel;
    HintLabel->setWordWrap(true);
    group->addWidget(PasswordEdit);
    group->addWidget(HintLabel);
    // The group's mnemonic goes to the edit box.
    auto *buddy = new QLabel(PasswordGroup);
    buddy->setBuddy(PasswordEdit);
    buddy->hide();
    layout->addWidget(PasswordGroup);

    auto *generate = new QHBoxLayout;
    Generate10Button = new QPushButton(Q("Generate &10"));
    Generate20Button = new QPushButton(Q("Generate &20"));
    Generate40Button = new QPushButton(Q("Generate &40"));
    GenerateHashButton = new QPushButton(Q("Generate &hash"));
    for (QPushButton *button : {Generate10Button, Generate20Button, Generate40Button, GenerateHashButton})
        generate->addWidget(button);
    layout->addLayout(generate);

    auto *hash = new QHBoxLayout;
    HashAlgorithmComboBox = new QComboBox;
    HashAlgorithmComboBox->addItem(Q("SHA160"));
    HashIterationsComboBox = new QComboBox;
    for (const char *count : IterationCounts) HashIterationsComboBox->addItem(Q(count));
    HashIterationsComboBox->setCurrentText(Q("10000"));
    hash->addWidget(new QLabel(Q("Algorithm")));
    hash->addWidget(HashAlgorithmComboBox);
    hash->addWidget(new QLabel(Q("Iterations")));
    hash->addWidget(HashIterationsComboBox);
    hash->addStretch(1);
    CancelButton = new QPushButton(Q("&Cancel"));
    HelpButton = new QPushButton(Q("&Help"));
    hash->addWidget(CancelButton);
    hash->addWidget(HelpButton);
    layout->addLayout(hash);
    // The dialog keeps the layout's size, so it resizes itself when the hint text changes with the
    // mode.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Length codes follow the button labels: "&10" passes 1, "&20" passes 2 and "&40" passes 0.
    connect(Generate10Button, &QPushButton::clicked, this, [this] { GenerateRandom(1); });
    connect(Generate20Button, &QPushButton::clicked, this, [this] { GenerateRandom(2); });
    connect(Generate40Button, &QPushButton::clicked, this, [this] { GenerateRandom(0); });
    connect(GenerateHashButton, &QPushButton::clicked, this, [this] { GenerateHash(); });
    // Cancel goes through the overridden reject, so it does not close the dialog in the middle of
    // hashing.
    connect(CancelButton, &QPushButton::clicked, this, &TPasswordGeneratorForm::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] {
        if (OnHelp) OnHelp(HelpContext);
    });
    // hashFile is empty at this point, so the dialog starts in password mode.
    SetModeTexts();
}

TPasswordGeneratorForm::~TPasswordGeneratorForm()
{
    // The text is wiped again when the form goes, in case it was filled after the last Dialog
    // call.
    WipeEditText();
}

// An empty hashFile means password mode. Hash mode disables the three generate buttons and the
// iteration count, but leaves the hash button and the algorithm choice enabled.
void TPasswordGeneratorForm::SetModeTexts()
{
    const bool password = hashFile.empty();
    setWindowTitle(Q(password ? "Password generator" : "Hash file"));
    PasswordGroup->setTitle(Q(password ? "&Password" : "File hash"));
    HintLabel->setText(Q(password
                             ? "The edit-box is cleared when you close the dialog, and so the password can't be "
                               "retrieved from the program anymore. WARNING: make sure you save, in an encrypted "
                               "file, each password you plan to use!"
                             : "Paste here the hash you want to check the file hash against. If there is no text / "
                               "hash, the calculated file hash will be pasted here. The edit-box is cleared when you "
                               "close the dialog."));
    for (QWidget *control : {static_cast<QWidget *>(Generate10Button), static_cast<QWidget *>(Generate20Button),
                             static_cast<QWidget *>(Generate40Button), static_cast<QWidget *>(HashIterationsComboBox)})
        control->setEnabled(password);
}

// An empty fileName opens password mode; a name opens file-hash mode. The flags are reset on each
// call, so a cancel left over from an earlier run does not close the dialog.
void TPasswordGeneratorForm::Dialog(const std::string &fileName)
{
    TFunScope Fun(ThisUnit, "TPasswordGeneratorForm::Dialog");
    Fun.Run([&] {
        hashFile = fileName;
        stopHashing = false;
        CancelAfterHashing = false;
        SetModeTexts();
        if (parentWidget()) {
            const QRect owner = parentWidget()->window()->geometry();
            // The size is settled first so that width and height give the true centre over the
            // owner window.
            adjustSize();
            move(owner.center() - QPoint(width() / 2, height() / 2));
        }
        exec();
        WipeEditText();
    });
    Fun.ShowIfFailed("Failed to show the password generator dialog.");
}

void TPasswordGeneratorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With the text selected, a paste or typing replaces the edit box's contents.
    PasswordEdit->setFocus();
    PasswordEdit->selectAll();
}

void TPasswordGeneratorForm::WipeEditText()
{
    // Qt may keep copies of its own; the text the program reads is overwritten before it goes.
    PasswordEdit->setText(QString(PasswordEdit->text().size(), QChar(0xFF)));
    PasswordEdit->clear();
}

void TPasswordGeneratorForm::GenerateRandom(int lengthCode)
{
    // The old text is wiped first, so it is gone even if generation fails.
    WipeEditText();
    TFunScope Fun(ThisUnit, "TPasswordGeneratorForm::GenerateRandom");
    Fun.Run([&] {
        const std::string password = RandomHashText(lengthCode);
        // Without the system's random numbers there is no password to give.
        if (Fun.CalleeFailed()) return;
        PasswordEdit->setText(QString::fromStdString(password));
    });
    Fun.ShowIfFailed("Failed to generate password.");
    PasswordEdit->setFocus();
}

void TPasswordGeneratorForm::GenerateHash()
{
    // Disabled while it runs, because processEvents during file hashing could otherwise start a
    // second run.
    GenerateHashButton->setEnabled(false);
    stopHashing = false;
    if (hashFile.empty()) {
        HashControlText(PasswordEdit,
                        HashAlgorithmComboBox->currentText().toStdString(),
                        HashIterationsComboBox->currentText().toInt());
    } else {
        // While set, reject only asks hashing to stop, and the dialog stays open until HashFile
        // returns.
        Hashing = true;
        const std::string digest = HashFile(hashFile, &TPasswordGeneratorForm::HashProgress, this);
        // The hashing's own failure is told only by the message below.
        FunStatContext.Reset(fsPerfect);
        Hashing = false;
        // A cancelled run also comes back empty and shows the same failure.
        if (digest.empty()) {
            ShowErrorMessage("Failed to generate file hash.");
        } else if (PasswordEdit->text().toUpper().toStdString() == digest) {
            ShowInfoMessage("The file hash is the same as the one from the edit-box.");
        } else {
            PasswordEdit->setText(QString::fromStdString(digest));
            ShowInfoMessage("The file hash is NOT the same as the one from the edit-box, so it has been put there.");
        }
    }
    PasswordEdit->setFocus();
    GenerateHashButton->setEnabled(true);
    // Restores the window title that HashProgress replaced with the byte count.
    SetModeTexts();
    // A Cancel or Escape that came during hashing closes the dialog only now, after the hashing
    // has returned.
    if (CancelAfterHashing) {
        CancelAfterHashing = false;
        QDialog::reject();
    }
}

// Static so it can be passed as a plain callback; dialog is the form given to HashFile.
// processEvents lets a Cancel reach reject, and true asks HashFile to stop.
bool TPasswordGeneratorForm::HashProgress(void *dialog, std::uint64_t done)
{
    auto *form = static_cast<TPasswordGeneratorForm *>(dialog);
    form->setWindowTitle(QString::fromStdString("File hashing progress " + FileSizeText(6, 0, done) + " bytes..."));
    QApplication::processEvents();
    return form->stopHashing;
}

// Escape and the close box also come here. During hashing they set the stop request, and
// GenerateHash closes the dialog afterwards.
void TPasswordGeneratorForm::reject()
{
    if (Hashing) {
        stopHashing = true;
        CancelAfterHashing = true;
        return;
    }
    QDialog::reject();
}

void TPasswordGeneratorForm::ReadSettings(const TStoredTextList &list)
{
    // Missing entries fall back to "SHA160" and "10000", the same values the constructor chooses.
    ReadComboBox(list, SettingsSection, "HashAlgorithm", "SHA160", HashAlgorithmComboBox);
    ReadComboBox(list, SettingsSection, "HashIterations", "10000", HashIterationsComboBox);
}

void TPasswordGeneratorForm::WriteSettings(TStoredTextList &list) const
{
    WriteComboBox(list, SettingsSection, "HashAlgorithm", HashAlgorithmComboBox);
    WriteComboBox(list, SettingsSection, "HashIterations", HashIterationsComboBox);
}
