// The self-installer: its window, the copy of the package with the record of what it made,
// the desktop entries, and the uninstall that removes what the record lists.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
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
// The program of an Exec key: as written when it holds no character that needs quotes (openers
// that split the line at spaces read it so), else as DesktopExecArgument quotes it.
std::string DesktopExecProgram(const std::string &program);
// True when the path holds a character that an Exec key must quote.
bool NeedsExecQuotes(const std::string &path);
// The menu entry of an installed program, started by command (the installed program, or a
// launcher that leads to it); its actions uninstall and open the readme. With folderHandler it
// registers the program for folders (inode/directory).
std::string InstalledDesktopEntry(const std::string &command, const std::string &readme, bool folderHandler);
// The name of the number-th choice (1, 2, ...) for the entries and the launcher of an
// installation: "velmordian", "velmordian-2", ...
std::string InstalledEntryStem(int number);
// A desktop entry file (not a link) whose Exec starts the program: the same file, links such as
// a launcher followed.
bool EntryStartsProgram(const std::string &entry, const std::string &program);
// A launcher that leads to the program: a symbolic link holding exactly its path.
bool LauncherLeadsTo(const std::string &launcher, const std::string &program);
// True when a desktop entry in one of the folders still shows the program's icon.
bool ProgramIconInUse(const std::vector<std::string> &folders);
// The user's desktop folder when it exists (never created); empty otherwise.
std::string ExistingDesktopDirectory();
// Where an installation puts its launcher (~/.local/bin/) and its icons (the user's hicolor
// icon theme folder, $XDG_DATA_HOME/icons/hicolor/), each with a trailing delimiter.
std::string UserLauncherDirectory();
std::string UserIconDirectory();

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
    // Whether the installed program registers itself for opening folders; off unless the user
    // ticks it.
    QCheckBox *FolderHandlerCheckBox;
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
