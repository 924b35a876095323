// The archive dialogs: the name and format of a new archive, and the password of an encrypted
// member.
#pragma once

#include "platform/Archive.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The formats offered for a new archive, in the order of the format box, with the extension
// each one gives a name.
struct TArchiveFormatRow
{
    const char *Caption;
    const char *Extension;
    Platform::TArchiveFormat Format;
};
extern const TArchiveFormatRow ArchiveFormatRows[4];

// The name with the format's extension in place of any archive extension it has.
std::string NameWithFormat(const std::string &name, Platform::TArchiveFormat format);

// "Pack into archive": the new archive's name in the destination folder and its format, which
// follows the typed extension (and gives the name its extension when chosen).
class TPackArchiveForm : public QDialog
{
public:
    explicit TPackArchiveForm(QWidget *parent = nullptr);

    // True when the dialog closed with "&Pack"; Name and Format are then the archive's.
    bool Dialog(const std::string &proposedName);
    // The "&Pack" button's check; true when the name may be used.
    bool Do();

    std::string Name;
    Platform::TArchiveFormat Format = Platform::TArchiveFormat::Zip;

    QLineEdit *NameEdit;
    QComboBox *FormatComboBox;
    QPushButton *PackButton;
    QPushButton *CancelButton;

private:
    void NameEditChanged();
    void FormatComboBoxChanged(int index);
    bool Following = false;
};

extern TPackArchiveForm *PackArchiveForm;

// Asks for the password of an encrypted member; empty when the user gives up. Tests replace it.
extern std::function<std::string(const std::string &archive, const std::string &member)> AskArchivePassword;
