// The archive dialogs: a new archive's name and format, an encrypted member's password.
#include "app/archives/ArchiveDialogs.h"

#include "Libraries/File.h"
#include "Libraries/QtText.h"
#include "Libraries/Error.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

// Provides the pack dialog for a new archive's name and format, and the hook that asks for an
// encrypted member's password. The two fields follow each other: typing a known extension moves
// the format box through NameEditChanged, and choosing a format rewrites the extension through
// FormatComboBoxChanged, with Following keeping the second from answering the first. Dialog fills
// in the name and runs exec, and the Pack button's Do settles Name and Format before the dialog
// accepts.
TPackArchiveForm *PackArchiveForm = nullptr;

// Row i is item i of the format box; NameEditChanged and FormatComboBoxChanged both rely on this.
const TArchiveFormatRow ArchiveFormatRows[4] = {
    {"zip", ".zip", Platform::TArchiveFormat::Zip},
    {"tar.zst", ".tar.zst", Platform::TArchiveFormat::TarZstd},
    {"tar.xz", ".tar.xz", Platform::TArchiveFormat::TarXz},
    {"7z", ".7z", Platform::TArchiveFormat::SevenZip},
};

namespace {

// Compares the tail while ignoring ASCII case, so "Photos.ZIP" ends with ".zip".
bool EndsWithCaseBlind(const std::string &text, const std::string &suffix)
{
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

std::string NameWithFormat(const std::string &name, Platform::TArchiveFormat format)
{
    std::string base = name;
    // Longer extensions are tried first, so ".tar.zst" is cut whole before anything shorter; only
    // one extension is cut, and a name that is nothing but the extension is kept. Example:
    // "Photos.TAR.XZ" with Zip gives "Photos.zip".
    for (const char *extension : {".tar.zst", ".tzst", ".tar.xz", ".txz", ".zip", ".7z"})
        if (EndsWithCaseBlind(base, extension) && base.size() > std::string(extension).size()) {
            base.resize(base.size() - std::string(extension).size());
            break;
        }
    for (const TArchiveFormatRow &row : ArchiveFormatRows)
        if (row.Format == format) return base + row.Extension;
    // A format that no row has gets the bare base back.
    return base;
}

std::function<std::string(const std::string &, const std::string &)> AskArchivePassword =
    [](const std::string &archive, const std::string &member) {
        bool given = false;
        const QString password = QInputDialog::getText(
            nullptr, QStringLiteral("Password"),
            Q("\"" + member + "\" in \"" + ExtractName(archive) + "\" is encrypted.\nPassword:"),
            QLineEdit::Password, QString(), &given);
        // given stays false when the dialog is cancelled, and an empty string is then returned.
        return given ? S(password) : std::string();
    };

TPackArchiveForm::TPackArchiveForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pack into archive"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    NameEdit = new QLineEdit;
    NameEdit->setMinimumWidth(360);
    FormatComboBox = new QComboBox;
    for (const TArchiveFormatRow &row : ArchiveFormatRows) FormatComboBox->addItem(QString::fromLatin1(row.Caption));
    grid->addWidget(new QLabel(QStringLiteral("Archive &name:")), 0, 0);
    grid->addWidget(NameEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("&Format:")), 1, 0);
    grid->addWidget(FormatComboBox, 1, 1);
    // The labels get buddies so that their & shortcuts move focus to the fields.
    qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget())->setBuddy(NameEdit);
    qobject_cast<QLabel *>(grid->itemAtPosition(1, 0)->widget())->setBuddy(FormatComboBox);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    PackButton = new QPushButton(QStringLiteral("&Pack"));
    PackButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(PackButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // textEdited fires only for the user's typing, so FormatComboBoxChanged's setText does not
    // come back here.
    connect(NameEdit, &QLineEdit::textEdited, this, [this] { NameEditChanged(); });
    // currentIndexChanged also fires for setCurrentIndex in code, which is why Following exists.
    connect(FormatComboBox, &QComboBox::currentIndexChanged, this, [this](int index) { FormatComboBoxChanged(index); });
    connect(PackButton, &QPushButton::clicked, this, [this] {
        if (Do()) accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TPackArchiveForm::NameEditChanged()
{
    const Platform::TArchiveFormat typed = Platform::ArchiveFormatOfName(S(NameEdit->text()));
    if (typed == Platform::TArchiveFormat::Unknown) return;
    for (int i = 0; i < 4; ++i)
        if (ArchiveFormatRows[i].Format == typed && FormatComboBox->currentIndex() != i) {
            // Following is set around the change so FormatComboBoxChanged does not rewrite the
            // name the user is typing.
            Following = true;
            FormatComboBox->setCurrentIndex(i);
            Following = false;
        }
}

void TPackArchiveForm::FormatComboBoxChanged(int index)
{
    if (Following || index < 0 || index >= 4) return;
    NameEdit->setText(Q(NameWithFormat(S(NameEdit->text()), ArchiveFormatRows[index].Format)));
}

bool TPackArchiveForm::Dialog(const std::string &proposedName)
{
    // setText does not emit textEdited, so NameEditChanged is called by hand to bring the box in
    // line with the name.
    NameEdit->setText(Q(NameWithFormat(proposedName, ArchiveFormatRows[std::max(0, FormatComboBox->currentIndex())].Format)));
    NameEditChanged();
    // Queued to run once exec shows the dialog. It selects the name up to the first dot, "Photos"
    // of "Photos.tar.zst", or the whole text when there is no dot or the dot comes first.
    QTimer::singleShot(0, NameEdit, [this] {
        NameEdit->setFocus();
        const QString text = NameEdit->text();
        const int dot = text.indexOf(QLatin1Char('.'));
        NameEdit->setSelection(0, dot > 0 ? dot : static_cast<int>(text.size()));
    });
    return exec() == QDialog::Accepted;
}

bool TPackArchiveForm::Do()
{
    std::string name = S(NameEdit->text());
    const int index = std::max(0, FormatComboBox->currentIndex());
    // A name without a known extension gets the box's extension; Format is then taken from the
    // final name, so a typed extension wins over the box.
    if (Platform::ArchiveFormatOfName(name) == Platform::TArchiveFormat::Unknown)
        name = NameWithFormat(name, ArchiveFormatRows[index].Format);
    if (IsInvalidFileName(name)) {
        // After the warning the dialog stays open, since Pack accepts only when this returns true.
        ShowWarningMessage("Invalid name.\n\nChange the name !");
        return false;
    }
    Name = name;
    Format = Platform::ArchiveFormatOfName(name);
    return true;
}
