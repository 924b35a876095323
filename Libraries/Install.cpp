// The self-installer's window: installing copies the package into a folder of the user's
// choice and makes the desktop entries; uninstalling removes what the installation recorded.
#include "Libraries/Install.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "Libraries/Utilities.h"
#include "platform/DesktopRegistration.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/Links.h"
#include "platform/SafeRemove.h"
#include "platform/Shell.h"

#include <QCheckBox>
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
      FolderHandlerCheckBox(new QCheckBox(QStringLiteral("Open &folders with Velmordian"))), InstallButton(new QPushButton(QStringLiteral("&Install"))), CancelButton(new QPushButton(QStringLiteral("&Cancel"))),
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
    // Taking over the desktop's folders is the user's choice, never made for him.
    FolderHandlerCheckBox->setChecked(false);
    layout->addWidget(FolderHandlerCheckBox);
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
        FolderHandlerCheckBox->hide();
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

namespace {

// The name of the installation's entries: the one its entries already have, else the usual
// one, unless an entry of that name starts something else; then the user says whether it is
// replaced or this installation's entries take the next free name.
std::string ChooseEntryName(const std::vector<std::string> &folders, const std::string &program)
{
    constexpr int Choices = 100;
    for (int number = 1; number < Choices; ++number) {
        const std::string name = InstalledEntryStem(number) + ".desktop";
        for (const std::string &folder : folders)
            if (!folder.empty() && EntryStartsProgram(folder + name, program)) return name;
    }
    for (int number = 1; number < Choices; ++number) {
        const std::string name = InstalledEntryStem(number) + ".desktop";
        std::string foreign;
        for (const std::string &folder : folders)
            if (!folder.empty() && foreign.empty() && Platform::PathTaken(folder + name)) foreign = folder + name;
        if (foreign.empty()) return name;
        if (number == 1 && AskYesNo("The entry \"" + foreign +
                                    "\" is already there and does not start this installation. Replace it? (No keeps "
                                    "it, and this installation's entries get another name.)"))
            return name;
    }
    return InstalledEntryStem(Choices) + ".desktop";
}

// The launcher in ~/.local/bin that the entries start: a link to the program whose path needs
// no quotes, so that every opener reads the entries' Exec alike. Empty where that folder's own
// path needs quotes (the entries then name the program itself).
std::string MakeLauncher(TFunScope &Fun, TInstallRun &run, const std::string &program, std::vector<std::string> &record)
{
    const std::string folder = UserLauncherDirectory();
    if (NeedsExecQuotes(folder)) return {};
    for (int number = 1; number < 1000; ++number) {
        const std::string launcher = folder + InstalledEntryStem(number);
        if (LauncherLeadsTo(launcher, program)) {
            record.push_back(launcher);
            return launcher;
        }
        if (TInstallRun::Exists(launcher)) continue; // someone else's command of that name
        const std::size_t made = run.Made.size();
        if (!run.MakeFolder(folder)) return {};
        record.insert(record.end(), run.Made.begin() + static_cast<std::ptrdiff_t>(made), run.Made.end());
        if (!Platform::CreateSymbolicLink(program, launcher, false)) {
            Fun.RaiseLastError("Failed to create link.", launcher);
            return {};
        }
        run.Made.push_back(launcher);
        record.push_back(launcher);
        return launcher;
    }
    return {};
}

// Copies the package's icons into the user's icon theme folder; the folders made and the icons
// go into the record.
bool InstallIcons(TFunScope &Fun, TInstallRun &run, const std::string &target, std::vector<std::string> &record)
{
    const std::string source = target + "/share/icons/hicolor/";
    std::vector<std::string> sizes;
    if (!Platform::ListDirectoryNames(source, sizes)) return true; // a package without icons
    std::sort(sizes.begin(), sizes.end());
    for (const std::string &size : sizes) {
        for (const char *name : {"velmordian.png", "velmordian.svg"}) {
            const std::string icon = source + size + "/apps/" + name;
            if (!Platform::FileExists(icon)) continue;
            const std::string folder = UserIconDirectory() + size + "/apps";
            const std::size_t made = run.Made.size();
            if (!run.MakeFolder(folder)) return false;
            record.insert(record.end(), run.Made.begin() + static_cast<std::ptrdiff_t>(made), run.Made.end());
            const std::string copy = folder + "/" + name;
            const bool existed = TInstallRun::Exists(copy);
            if (!Platform::CopyRegularFile(icon, copy, true, nullptr)) {
                Fun.RaiseLastError("Failed to copy file.", icon, copy);
                return false;
            }
            if (!existed) run.Made.push_back(copy);
            record.push_back(copy);
        }
    }
    return true;
}

// Every path once, in the order first met.
std::vector<std::string> Unique(const std::vector<std::string> &paths)
{
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string &path : paths)
        if (seen.insert(path).second) unique.push_back(path);
    return unique;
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
        for (const std::string &path : run.Installed) recorded.push_back(path);
        recorded.push_back(target + "/Options");
        if (!InstallIcons(Fun, run, target, recorded)) return;
        const std::string launcher = MakeLauncher(Fun, run, program, recorded);
        if (Fun.Failed()) return;
        const std::string menus = GetSystemDirectoryPath(sfStartMenuPrograms);
        if (Fun.CalleeFailed()) return;
        const std::string desktop = ExistingDesktopDirectory();
        const std::string name = ChooseEntryName({menus, desktop}, program);
        const std::string entry = InstalledDesktopEntry(launcher.empty() ? program : launcher, target + "/Readme.txt",
                                                        FolderHandlerCheckBox->isChecked());
        if (!run.WriteFile(menus + name, entry, 0644)) return;
        recorded.push_back(menus + name);
        // A desktop launcher must be executable to be trusted by the desktop.
        if (!desktop.empty() && !run.WriteFile(desktop + name, entry, 0755)) return;
        if (!desktop.empty()) recorded.push_back(desktop + name);
        if (!run.WriteFile(recordFile, InstallRecordText(Unique(recorded)), 0644)) return;
        installed = true;
        // The openers find the types the entry registers only in the folder's cache; without
        // the tool they read the entries themselves.
        Platform::UpdateDesktopDatabase(menus);
        SetUninstallRegistry(UninstallName, UninstallName, "\"" + program + "\" --uninstall");
        FunStatContext.Reset(fsPerfect);
        if (!StartProgram(program, target)) Fun.RaiseLastError("Failed to run file.", program);
    });
    // Nothing half-installed stays; a program that is whole but did not start stays installed.
    if ((Fun.CalleeFailed() || Fun.Failed()) && !installed) run.Undo();
    Fun.ShowIfFailed("Failed to install program. Check to see if you have rights to write in the installation directory.");
}

namespace {

// What an installation made outside its folder, each removed only while it still belongs to
// this installation: its entries and launcher while they start its program, its icons while no
// other entry shows them, and the folders it made when they are empty.
bool RemoveOwnOutside(const std::vector<std::string> &recorded, const std::string &program)
{
    const std::string menus = GetSystemDirectoryPathIfPresent(sfStartMenuPrograms);
    const std::string desktop = GetSystemDirectoryPathIfPresent(sfDesktop);
    const std::string autostart = GetSystemDirectoryPathIfPresent(sfStartUp);
    const std::string launchers = UserLauncherDirectory(), icons = UserIconDirectory();
    bool menuChanged = false;
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        const std::string folder = ExtractDirectory(*it), name = ExtractName(*it);
        const bool entry = (folder == menus || folder == desktop) && name.rfind("velmordian", 0) == 0 && IsShortcut(name);
        if (entry && EntryStartsProgram(*it, program) && Platform::RemoveFile(*it)) menuChanged |= folder == menus;
        if (folder == launchers && name.rfind("velmordian", 0) == 0 && LauncherLeadsTo(*it, program))
            Platform::RemoveFile(*it);
    }
    // The start-up entry that the options make.
    for (const std::string &name : {std::string(InstalledProgramName) + ".desktop", std::string(InstalledEntryName)})
        if (EntryStartsProgram(autostart + name, program)) Platform::RemoveFile(autostart + name);
    const bool iconShown = ProgramIconInUse({menus, desktop});
    // A folder is the installation's when it made it on the way to its icons or its launcher.
    const auto onTheWayTo = [](const std::string &folder, const std::string &to) {
        return to.rfind(folder + "/", 0) == 0;
    };
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        const bool own = it->rfind(icons, 0) == 0 || onTheWayTo(*it, icons) || onTheWayTo(*it, launchers);
        if (!own) continue;
        const std::string name = ExtractName(*it);
        if (name == "velmordian.png" || name == "velmordian.svg") {
            if (!iconShown) Platform::RemoveFile(*it);
        } else {
            Platform::RemoveDirectory(*it); // only when empty
        }
    }
    return menuChanged;
}

// Removes what the record lists inside the installed folder, newest first, through the folder's
// handle: a recorded folder that is now a link is never entered, and a folder that holds files
// the installation did not make stays. The program's own settings and log go whole.
void RemoveOwnInside(int folder, const std::vector<std::string> &recorded, const std::string &inside)
{
    Platform::RemoveBelow(folder, "Options", true);
    Platform::RemoveBelow(folder, "Errors.log", false);
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        if (it->compare(0, inside.size(), inside) != 0 || it->size() == inside.size()) continue;
        const std::string relative = it->substr(inside.size());
        if (relative == "Options") continue;
        Platform::RemoveBelow(folder, relative, false);
    }
    Platform::RemoveBelow(folder, ExtractName(InstallRecordPath("/")), false);
}

} // namespace

void TInstallForm::Uninstall()
{
    TFunScope Fun(ThisUnit, "TInstallForm::Uninstall");
    Fun.Run([&] {
        const std::string directory = ExcludeTrailingBackslash(InstallToEdit->text().toStdString());
        if (!AskYesNo("Delete directory \"" + directory + "\" (and all contained files)?")) return;
        const int folder = Platform::OpenFolderNoFollow(directory);
        if (folder < 0) {
            Fun.RaiseLastError("Can not find directory.", directory);
            return;
        }
        std::string text;
        std::vector<std::string> recorded;
        if (!Platform::ReadFileBelow(folder, ExtractName(InstallRecordPath("/")), text) ||
            !ParseInstallRecord(text, recorded)) {
            Platform::CloseHandle(folder);
            // Without its record nothing here is known to be the installation's.
            Fun.Raise("No installation record found.", InstallRecordPath(directory), {}, ENOENT);
            return;
        }
        const std::string program = directory + "/" + InstalledProgramName;
        // Outside first, while the program that the entries name is still there to compare.
        const bool menuChanged = RemoveOwnOutside(recorded, program);
        RemoveOwnInside(folder, recorded, directory + "/");
        Platform::CloseHandle(folder);
        const bool removed = Platform::RemoveDirectory(directory) || !TInstallRun::Exists(directory);
        if (menuChanged) Platform::UpdateDesktopDatabase(GetSystemDirectoryPathIfPresent(sfStartMenuPrograms));
        // Another installation's uninstall entry stays.
        const std::string own = "\"" + program + "\" --uninstall";
        if (GetRegistryText(TRegistryRoot::LocalMachine, "Software\\Velmordian\\Uninstall\\" + std::string(UninstallName),
                            "UninstallString") == own)
            DeleteUninstallerRegistry(UninstallName);
        if (Fun.CalleeFailed()) return;
        ShowInfoMessage(removed ? "Uninstallation successful."
                                : "Uninstallation successful. Some files that the installation did not create were "
                                  "not deleted.");
    });
    Fun.ShowIfFailed("Failed to uninstall program.");
}
