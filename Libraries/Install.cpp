// The self-installer's window: installing copies the package into a folder of the user's
// choice and makes the desktop entries; uninstalling removes what the installation recorded.
#include "Libraries/Install.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "Libraries/Utilities.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

TInstallForm *InstallForm = nullptr;

bool (*TInstallForm::StartProgram)(const std::string &program, const std::string &directory) =
    [](const std::string &program, const std::string &directory) {
        return Platform::StartDetached(program, {}, directory);
    };

namespace {

constexpr const char *ThisUnit = "Install";
// The uninstall entry of the settings store.
constexpr const char *UninstallName = "Velmordian";

std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return text;
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files and folders one installation run makes, so that a failure takes them away again
// and the record lists them.
class TInstallRun
{
public:
    explicit TInstallRun(TFunScope &fun) : Fun(fun) {}

    // Makes the folder and every missing parent, each new one noted.
    bool MakeFolder(const std::string &folder)
    {
        std::vector<std::string> missing;
        for (std::string at = ExcludeTrailingBackslash(folder); !at.empty() && at != "/" && !Exists(at);
             at = ExcludeTrailingBackslash(ExtractDirectory(at)))
            missing.push_back(at);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!Platform::MakeDirectory(*it)) {
                Fun.RaiseLastError("Failed to create directory.", *it);
                return false;
            }
            Made.push_back(*it);
        }
        return true;
    }
    // Copies the package tree below from into to: regular files with their mode, symbolic links
    // as links (never followed), folders with their mode. The program file itself becomes
    // the installed program; the package's own options and log are no part of it.
    bool CopyTree(const std::string &from, const std::string &to, bool top, const std::string &programFile)
    {
        std::vector<std::pair<std::string, Platform::TEntryStatus>> entries;
        const bool listed = Platform::ListDirectoryWithStatus(
            from, [&](const char *name, std::size_t length, const Platform::TEntryStatus &status, bool valid) {
                if (valid) entries.emplace_back(std::string(name, length), status);
            });
        if (!listed) {
            Fun.RaiseLastError("Failed to find first file.", from);
            return false;
        }
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[name, status] : entries) {
            if (top && (name == "Options" || name == "Errors.log" || name == ExtractName(InstallRecordPath("/"))))
                continue;
            const std::string source = from + "/" + name;
            std::string target = to + "/" + name;
            if (top && name == programFile) target = to + "/" + InstalledProgramName;
            if (!CopyEntry(source, target, status, programFile)) return false;
        }
        return true;
    }
    // A file the run writes itself (a desktop entry, the record).
    bool WriteFile(const std::string &path, const std::string &content, int mode)
    {
        const bool existed = Exists(path);
        if (!Platform::WriteWholeFile(path, content.data(), content.size(), mode)) {
            Fun.RaiseLastError("Failed to save.", path);
            return false;
        }
        if (!existed) Made.push_back(path);
        return true;
    }
    // Takes away what this run made, newest first; what was there before stays.
    void Undo()
    {
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            if (!Platform::RemoveFile(*it)) Platform::RemoveDirectory(*it);
        Made.clear();
    }
    static bool Exists(const std::string &path) { return Platform::PathTaken(path); }

    // Every path this run made or replaced, in order.
    std::vector<std::string> Made, Installed;

private:
    bool CopyEntry(const std::string &source, const std::string &target, const Platform::TEntryStatus &status,
                   const std::string &programFile)
    {
        const bool existed = Exists(target);
        bool done = false;
        if (status.IsSymbolicLink) {
            done = Platform::CopySymbolicLink(source, target, true);
        } else if (status.IsDirectory) {
            Platform::TEntryStatus present;
            const bool isFolder = Platform::EntryStatus(target, present, false) && present.IsDirectory &&
                                  !present.IsSymbolicLink;
            done = (isFolder || Platform::MakeDirectory(target));
            if (done && !existed) Made.push_back(target);
            Installed.push_back(target);
            if (!done) {
                Fun.RaiseLastError("Failed to create directory.", target);
                return false;
            }
            Platform::CopyDirectoryAttributes(source, target, true);
            return CopyTree(source, target, false, programFile);
        } else if (status.IsRegular) {
            done = Platform::CopyRegularFile(source, target, true, nullptr, {true, false});
            // The program must stay a program whatever the package's bits.
            if (done && ExtractName(target) == InstalledProgramName)
                done = Platform::SetMode(target, (status.Mode & 07777) | 0755);
        } else {
            return true; // devices, sockets and pipes are no part of a package
        }
        if (!done) {
            Fun.RaiseLastError("Failed to copy file.", source, target);
            return false;
        }
        if (!existed) Made.push_back(target);
        Installed.push_back(target);
        return true;
    }

    TFunScope &Fun;
};

// The entries a record may name outside the installation folder: only these are removed.
std::set<std::string> OwnEntriesOutside()
{
    std::set<std::string> entries = {GetSystemDirectoryPathIfPresent(sfStartMenuPrograms) + InstalledEntryName};
    const std::string desktop = GetSystemDirectoryPathIfPresent(sfDesktop);
    if (!desktop.empty()) entries.insert(desktop + InstalledEntryName);
    return entries;
}

} // namespace

bool IsUninstallParameter(const std::string &parameter)
{
    const std::string lower = AsciiLower(parameter);
    return lower == "/uninstall" || lower == "--uninstall";
}

bool IsInstallerMode(const std::string &programFile, const std::string &firstParameter)
{
    const auto slash = programFile.rfind('/');
    const std::string name = slash == std::string::npos ? programFile : programFile.substr(slash + 1);
    return AsciiLower(name) == "install" || IsUninstallParameter(firstParameter);
}

// ---- The window -----------------------------------------------------------------------------

TInstallForm::TInstallForm(bool uninstalling, QWidget *parent)
    : QDialog(parent), PackageDirectory(ProgramDirectory()), PackageProgramFile(ProgramFileName()),
      MainPanel(new QLabel), DescriptionLabel(new QLabel), VersionLabel(new QLabel), InstructionsLabel(new QLabel),
      InstallToLabel(new QLabel), InstallToEdit(new QLineEdit), BrowseButton(new QPushButton(QStringLiteral("&Browse"))),
      InstallButton(new QPushButton(QStringLiteral("&Install"))), CancelButton(new QPushButton(QStringLiteral("&Cancel"))),
      ReadmeMemo(new QPlainTextEdit), Uninstalling(uninstalling)
{
    auto *layout = new QVBoxLayout(this);
    QFont greeting = MainPanel->font();
    greeting.setPointSizeF(greeting.pointSizeF() * 1.6);
    greeting.setBold(true);
    MainPanel->setFont(greeting);
    layout->addWidget(MainPanel);
    layout->addWidget(DescriptionLabel);
    layout->addWidget(VersionLabel);
    InstructionsLabel->setWordWrap(true);
    InstructionsLabel->setText(QStringLiteral(
        "The program can be reinstalled without the need to uninstall its previous version. The existing options "
        "file will be preserved. If you want to repair the installed package, simply reinstall the program. Before "
        "continuing, close any running instances of the program."));
    layout->addWidget(InstructionsLabel);
    layout->addWidget(InstallToLabel);
    auto *target = new QHBoxLayout;
    target->addWidget(InstallToEdit, 1);
    target->addWidget(BrowseButton);
    layout->addLayout(target);
    ReadmeMemo->setReadOnly(true);
    ReadmeMemo->setMinimumSize(520, 200);
    layout->addWidget(ReadmeMemo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(InstallButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    InstallButton->setDefault(true);
    InstallToEdit->setText(Q(GetSystemDirectoryPathIfPresent(sfProgramFiles)));
    // A package without a readme shows none; nothing to report.
    ReadmeMemo->setPlainText(Q(ReadWholeFile(IncludeTrailingBackslash(PackageDirectory) + "Readme.txt")));
    connect(BrowseButton, &QPushButton::clicked, this, &TInstallForm::BrowseButtonClick);
    connect(InstallButton, &QPushButton::clicked, this, &TInstallForm::InstallButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TInstallForm::Setup(const std::string &name,
                         const std::string &description,
                         const std::string &version)
{
    ProgramName = name;
    DescriptionLabel->setText(Q(description));
    VersionLabel->setText(Q(version));
    if (Uninstalling) {
        setWindowTitle(Q("Uninstall " + name));
        MainPanel->setText(Q("Bye from " + name));
        InstallToLabel->setText(QStringLiteral("The following directory will be deleted:"));
        InstallButton->setText(QStringLiteral("Un&install"));
        InstallToEdit->setText(Q(PackageDirectory));
        InstallToEdit->setReadOnly(true);
        BrowseButton->setEnabled(false);
    } else {
        setWindowTitle(Q("Install " + name));
        MainPanel->setText(Q("Welcome to " + name));
        InstallToLabel->setText(QStringLiteral("The program's installation directory will be put in directory:"));
        InstallButton->setText(QStringLiteral("&Install"));
    }
}

void TInstallForm::BrowseButtonClick()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), InstallToEdit->text());
    if (!chosen.isEmpty()) InstallToEdit->setText(Q(IncludeTrailingBackslash(chosen.toStdString())));
}

void TInstallForm::InstallButtonClick()
{
    InstallButton->setEnabled(false);
    if (!InstallToEdit->text().isEmpty()) {
        if (Uninstalling) Uninstall();
        else Install();
    }
    InstallButton->setEnabled(true);
    accept();
}

namespace {

// Whether the folder is the package folder or lies inside it. Each folder on the way up is
// compared by device and inode, so that the package reached through a link or a bind mount is
// the package too; the parts that do not exist yet are none of it.
bool IsSameOrInside(const std::string &folder, const std::string &package)
{
    std::string path = ExcludeTrailingBackslash(folder);
    while (!path.empty() && path.front() != ':') {
        if (Platform::SameFile(path, package)) return true;
        const std::string parent = ExcludeTrailingBackslash(ExtractDirectory(path));
        if (parent == path) break;
        path = parent;
    }
    return false;
}

} // namespace

void TInstallForm::Install()
{
    TFunScope Fun(ThisUnit, "TInstallForm::Install");
    TInstallRun run(Fun);
    bool installed = false;
    Fun.Run([&] {
        const std::string package = ExcludeTrailingBackslash(PackageDirectory);
        std::string target = IncludeTrailingBackslash(InstallToEdit->text().toStdString()) + ExtractName(package);
        if (!AskYesNo("Install the program in directory \"" + target + "\"?")) return;
        if (IsSameOrInside(target, package)) {
            // Copying the package into itself would never end, and onto itself would replace
            // the files being read.
            Fun.Raise("The program can not be installed inside its own package directory.", target, {}, EINVAL);
            return;
        }
        std::vector<std::string> recorded;
        const std::string recordFile = InstallRecordPath(target);
        if (TInstallRun::Exists(recordFile)) {
            ParseInstallRecord(ReadWholeFile(recordFile), recorded);
        } else {
            std::vector<std::string> present;
            if (Platform::ListDirectoryNames(target, present) && !present.empty() &&
                !AskYesNo("The directory \"" + target +
                          "\" already holds files that were not installed there. Files of the program replace those "
                          "of the same name; the others stay, and uninstalling leaves them. Install anyway?"))
                return;
        }
        if (!run.MakeFolder(target)) return;
        // The record names the folder as the installed program will see itself.
        std::string resolved;
        if (Platform::RealPath(target, resolved)) target = resolved;
        if (!run.CopyTree(package, target, true, PackageProgramFile)) return;
        const std::string program = target + "/" + InstalledProgramName;
        if (!TInstallRun::Exists(program)) {
            Fun.Raise("Can not find file.", program, {}, ENOENT);
            return;
        }
        // The folder that makes the installed copy portable: its settings live with it.
        if (!run.MakeFolder(target + "/Options")) return;
        const std::string entry = InstalledDesktopEntry(program, target + "/Readme.txt");
        std::string menus = GetSystemDirectoryPath(sfStartMenuPrograms);
        if (Fun.CalleeFailed()) return;
        if (!run.WriteFile(menus + InstalledEntryName, entry, 0644)) return;
        const std::string desktop = ExistingDesktopDirectory();
        // A desktop launcher must be executable to be trusted by the desktop.
        if (!desktop.empty() && !run.WriteFile(desktop + InstalledEntryName, entry, 0755)) return;
        // What uninstalling removes: the earlier record's paths and this run's.
        for (const std::string &path : run.Installed) recorded.push_back(path);
        recorded.push_back(target + "/Options");
        recorded.push_back(menus + InstalledEntryName);
        if (!desktop.empty()) recorded.push_back(desktop + InstalledEntryName);
        std::vector<std::string> unique;
        std::set<std::string> seen;
        for (const std::string &path : recorded)
            if (seen.insert(path).second) unique.push_back(path);
        if (!run.WriteFile(recordFile, InstallRecordText(unique), 0644)) return;
        installed = true;
        SetUninstallRegistry(UninstallName, UninstallName, "\"" + program + "\" --uninstall");
        FunStatContext.Reset(fsPerfect);
        if (!StartProgram(program, target)) Fun.RaiseLastError("Failed to run file.", program);
    });
    // Nothing half-installed stays; a program that is whole but did not start stays installed.
    if ((Fun.CalleeFailed() || Fun.Failed()) && !installed) run.Undo();
    Fun.ShowIfFailed("Failed to install program. Check to see if you have rights to write in the installation directory.");
}

void TInstallForm::Uninstall()
{
    TFunScope Fun(ThisUnit, "TInstallForm::Uninstall");
    Fun.Run([&] {
        const std::string directory = ExcludeTrailingBackslash(InstallToEdit->text().toStdString());
        if (!AskYesNo("Delete directory \"" + directory + "\" (and all contained files)?")) return;
        const std::string recordFile = InstallRecordPath(directory);
        std::vector<std::string> recorded;
        if (!ParseInstallRecord(ReadWholeFile(recordFile), recorded)) {
            // Without its record nothing here is known to be the installation's.
            Fun.Raise("No installation record found.", recordFile, {}, ENOENT);
            return;
        }
        const std::set<std::string> outside = OwnEntriesOutside();
        const std::string inside = directory + "/";
        // The installed program's own settings, plug-ins and log go with it.
        for (const char *own : {"Options", "Plugins"})
            if (Platform::DirectoryExists(inside + own)) {
                DeleteDirectoryNoErrors(inside + own);
                FunStatContext.Reset(fsPerfect);
            }
        Platform::RemoveFile(inside + "Errors.log");
        for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
            const std::string &path = *it;
            // A record edited by hand cannot reach anything else.
            if (path.compare(0, inside.size(), inside) != 0 && outside.count(path) == 0) continue;
            if (path.find("/../") != std::string::npos) continue;
            if (!Platform::RemoveFile(path) && errno != ENOENT) Platform::RemoveDirectory(path);
        }
        Platform::RemoveFile(recordFile);
        const std::string autostart = GetSystemDirectoryPathIfPresent(sfStartUp);
        for (const std::string &name : {std::string(InstalledProgramName) + ".desktop", std::string(InstalledEntryName)})
            Platform::RemoveFile(autostart + name);
        const bool removed = Platform::RemoveDirectory(directory) || !TInstallRun::Exists(directory);
        DeleteUninstallerRegistry(UninstallName);
        if (Fun.CalleeFailed()) return;
        ShowInfoMessage(removed ? "Uninstallation successful."
                                : "Uninstallation successful. Some files that the installation did not create were "
                                  "not deleted.");
    });
    Fun.ShowIfFailed("Failed to uninstall program.");
}
