// The self-installer: its window, the copy of the package with the record of what it made,
// the desktop entries, and the uninstall that removes what the record lists.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// True when the first command-line parameter asks to uninstall ("/Uninstall" or
// "--uninstall", any letter case).
bool IsUninstallParameter(const std::string &parameter);
// True when the program file (argv[0]'s last component) is named "Install" in any letter
// case, or the first parameter asks to uninstall.
bool IsInstallerMode(const std::string &programFile, const std::string &firstParameter);

// ---- What an installation leaves ----------------------------------------------------------

// The installed program file's name, and the name of its desktop entries.
extern const char *const InstalledProgramName;
extern const char *const InstalledEntryName;
// The record of an installation in its directory: every path it created, in creation order.
std::string InstallRecordPath(const std::string &directory);
std::string InstallRecordText(const std::vector<std::string> &paths);
// The paths of a record's text; false for a text that is not a record.
bool ParseInstallRecord(const std::string &text, std::vector<std::string> &paths);
// An argument of a desktop entry's Exec key: quoted, with the characters that need it escaped,
// and as the entry's string value (backslashes doubled, "%" as "%%").
std::string DesktopExecArgument(const std::string &argument);
// The menu entry of an installed program; its actions uninstall and open the readme.
std::string InstalledDesktopEntry(const std::string &program, const std::string &readme);
// The user's desktop folder when it exists (never created); empty otherwise.
std::string ExistingDesktopDirectory();

// ---- The window -----------------------------------------------------------------------------

class TInstallForm : public QDialog
{
public:
    TInstallForm(bool uninstalling, QWidget *parent = nullptr);
    // Names the program being installed and sets the window's texts.
    void Setup(const std::string &name, const std::string &description, const std::string &version);
    // The work behind the main button. Shown: "Failed to install program. Check to see if you
    // have rights to write in the installation directory.", "Failed to uninstall program."
    void Install();
    void Uninstall();

    // The package: the running program's folder and file (tests give others).
    std::string PackageDirectory;
    std::string PackageProgramFile;
    // Starts the installed program (tests record the request instead).
    static bool (*StartProgram)(const std::string &program, const std::string &directory);

    QLabel *MainPanel;
    QLabel *DescriptionLabel;
    QLabel *VersionLabel;
    QLabel *InstructionsLabel;
    QLabel *InstallToLabel;
    QLineEdit *InstallToEdit;
    QPushButton *BrowseButton;
    QPushButton *InstallButton;
    QPushButton *CancelButton;
    QPlainTextEdit *ReadmeMemo;

private:
    void BrowseButtonClick();
    void InstallButtonClick();
    bool Uninstalling;
    std::string ProgramName;
};

extern TInstallForm *InstallForm;
