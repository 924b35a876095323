// The self-installer on real folders: the package copied with its modes and links, the desktop
// entries, the record, the settings store's entry, and the uninstall that removes only what the
// installation made.
#include "Libraries/Install.h"

#include "Libraries/FileLink.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// checks below then compare against the expected content.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

namespace {

// A user whose home has a space and a letter beyond ASCII in its path, with a desktop folder.
class InstallTest : public TStatusTest
{
protected:
    // Gives each test a private home under the temporary root, a package folder and an empty Apps
    // folder, and records the environment so TearDown can put it back.
    void SetUp() override
    {
        TStatusTest::SetUp();
        // XDG_DATA_DIRS is saved even though only the last test sets it, so that test's change is
        // undone as well.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char *value = std::getenv(name);
            Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // Puts a space and a non-ASCII name into the home path, so every entry and command written
        // from it must survive quoting.
        Home = Root / "h\xC3\xB4me dir";
        fs::create_directories(Home + "/Desktop");
        setenv("HOME", Home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Home + "/.local/share").c_str(), 1);
        // The package: the program file named "Install", a help page, a link that points out of
        // it, and a readme.
        Package = Root / "pkg/Velmordian 8";
        fs::create_directories(Package + "/Help");
        // The package's program file is a tiny shell script; after installing it is expected under
        // the program's name, not as "Install".
        WriteFile(Package + "/Install", "#!/bin/sh\nexit 0\n");
        fs::permissions(Package + "/Install", fs::perms(0755));
        WriteFile(Package + "/Help/help.html", "<html></html>");
        WriteFile(Package + "/Readme.txt", "Read me.");
        // The absolute link points outside the package so the copy can show that links are copied
        // as links and that uninstalling never reaches their target.
        fs::create_symlink("/etc/hostname", Package + "/outside");
        Apps = Root / "Apps";
        fs::create_directories(Apps);
        // Install() appends the package folder's name to the chosen folder, so installing into
        // Apps lands here.
        Target = Apps + "/Velmordian 8";
        Started.clear();
        // StartProgram is a plain function pointer, so only a captureless lambda fits; it records
        // the started program in the static Started instead of running it, and reports success.
        TInstallForm::StartProgram = [](const std::string &program, const std::string &) {
            Started.push_back(program);
            return true;
        };
        // By default every message box is answered Yes; tests that need another answer set OnShow.
        Boxes.Answer = MessageBoxAnswer::Yes;
    }
    void TearDown() override
    {
        // SavedStart was filled by its member initializer when the fixture was built, before SetUp
        // replaced the pointer, so it holds the form's own starter.
        TInstallForm::StartProgram = SavedStart;
        // Variables that were unset before the test are unset again rather than set to an empty
        // value.
        for (const auto &[name, value] : Saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        TStatusTest::TearDown();
    }
    static void WriteFile(const std::string &path, const std::string &content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Drives the form in install mode (false) the way a user would: a trailing slash on both
    // folders, the destination typed into the edit, and the folder-handler box set from
    // FolderHandler.
    void Install(const std::string &into = {})
    {
        TInstallForm form(false);
        form.PackageDirectory = Package + "/";
        form.PackageProgramFile = "Install";
        form.Setup("Velmordian", "File manager", "Version");
        form.InstallToEdit->setText(QString::fromStdString((into.empty() ? Apps : into) + "/"));
        EXPECT_FALSE(form.FolderHandlerCheckBox->isChecked()) << "off unless the user ticks it";
        form.FolderHandlerCheckBox->setChecked(FolderHandler);
        form.Install();
    }
    // Uninstall mode (true) takes the installed copy as its package folder; the destination field
    // must then be read-only, since an uninstall has no choice of folder.
    void Uninstall(const std::string &installed = {})
    {
        TInstallForm form(true);
        form.PackageDirectory = (installed.empty() ? Target : installed) + "/";
        form.Setup("Velmordian", "File manager", "Version");
        EXPECT_TRUE(form.InstallToEdit->isReadOnly());
        form.Uninstall();
    }
    std::string MenuEntry() const { return Home + "/.local/share/applications/velmordian.desktop"; }
    std::string DesktopEntry() const { return Home + "/Desktop/velmordian.desktop"; }
    std::string UninstallCommand() const
    {
        // The value starts empty, and the tests expect an empty result once the uninstall has
        // removed the settings entry.
        std::string value;
        Platform::SettingsStoreRead("Software\\Velmordian\\Uninstall\\Velmordian", "UninstallString", value);
        return value;
    }

    TTempDir Root;
    std::string Home, Package, Apps, Target;
    bool FolderHandler = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
    // Static so the captureless StartProgram lambda can reach it; SetUp clears it for each test.
    static inline std::vector<std::string> Started;
    bool (*SavedStart)(const std::string &, const std::string &) = TInstallForm::StartProgram;
};

TEST(InstallFiles, ExecArgumentsAreQuotedAndEscapedForTheDesktopEntry)
{
    struct TCase
    {
        const char *Argument;
        const char *Value;
    };
    // Each pair is an argument and its quoted form in the entry file, which has two escape layers.
    // For example "$" becomes backslash-dollar inside the quotes, and that backslash is doubled
    // again by the string layer, giving two backslashes before "$". A single backslash ends up as
    // four, "%" is doubled to "%%", and a newline becomes the two characters backslash and n.
    const TCase cases[] = {
        {"/opt/v/Velmordian", "\"/opt/v/Velmordian\""},
        {"/home/a b/Velmordian", "\"/home/a b/Velmordian\""},
        {"/x/$HOME/`id`/\"q\"", "\"/x/\\\\$HOME/\\\\`id\\\\`/\\\\\"q\\\\\"\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"/x/100%", "\"/x/100%%\""},
        {"/x/new\nline", "\"/x/new\\nline\""},
    };
    for (const TCase &c : cases) EXPECT_EQ(DesktopExecArgument(c.Argument), c.Value) << c.Argument;
}

TEST(InstallFiles, TheRecordKeepsEveryNameAndRefusesACutOrForeignText)
{
    // The names include a newline and a byte beyond ASCII, so the record must not be a simple
    // line-per-name list.
    const std::vector<std::string> paths = {"/a/b", "/a/new\nline", "/a/\xFF"};
    std::vector<std::string> back;
    ASSERT_TRUE(ParseInstallRecord(InstallRecordText(paths), back));
    EXPECT_EQ(back, paths);
    const std::string text = InstallRecordText(paths);
    // Dropping the last character must fail, so a record cut short is never taken as a shorter
    // list of files to delete.
    EXPECT_FALSE(ParseInstallRecord(text.substr(0, text.size() - 1), back)) << "cut short";
    EXPECT_FALSE(ParseInstallRecord("something else", back));
    EXPECT_FALSE(ParseInstallRecord("", back));
    // Relative names are no part of it.
    ASSERT_TRUE(ParseInstallRecord(InstallRecordText({"relative", "/abs"}), back));
    EXPECT_EQ(back, std::vector<std::string>{"/abs"});
}

TEST_F(InstallTest, InstallingCopiesThePackageMakesTheEntriesAndUninstallingTakesAllAway)
{
    FolderHandler = true;
    Install();
    ASSERT_TRUE(ShownErrors().empty()) << ShownErrors().front();
    // The first box shown is the confirmation, naming the full destination with the package
    // folder's name appended.
    EXPECT_EQ(Boxes.Shown.front().Text, "Install the program in directory \"" + Target + "\"?");
    const std::string program = Target + "/Velmordian";
    struct stat info{};
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    // Every execute bit must be set on the copied program, as it was on the package's "Install"
    // (0755).
    EXPECT_EQ(info.st_mode & 0111, 0111u) << "executable";
    EXPECT_FALSE(fs::exists(Target + "/Install"));
    EXPECT_TRUE(fs::is_directory(Target + "/Options"));
    EXPECT_TRUE(fs::exists(Target + "/Help/help.html"));
    // The link is copied as a link, never followed.
    ASSERT_TRUE(fs::is_symlink(Target + "/outside"));
    EXPECT_EQ(fs::read_symlink(Target + "/outside"), "/etc/hostname");
    // The installed program is started exactly once after a successful install, under its new
    // name.
    EXPECT_EQ(Started, std::vector<std::string>{program});
    // The uninstall command quotes the program path because the path holds spaces.
    EXPECT_EQ(UninstallCommand(), "\"" + program + "\" --uninstall");
    // The entries: in the menu and on the desktop, with the path quoted.
    std::ifstream in(MenuEntry());
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The menu entry starts the quoted program with %U, so a folder opened with it is passed as
    // the argument.
    EXPECT_NE(entry.find("Exec=\"" + program + "\" %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=inode/directory;\n"), std::string::npos);
    // A second Exec line in the same entry runs the uninstall.
    EXPECT_NE(entry.find("Exec=\"" + program + "\" --uninstall\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(DesktopEntry()));
    // The validator is optional on the test machine; without it the entry is only checked by the
    // searches above.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        const std::string validate = "desktop-file-validate '" + MenuEntry() + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << "desktop-file-validate refuses the entry";
    } else {
        std::printf("desktop-file-validate is missing: the entry is not validated\n");
    }

    // The program's own settings go too; a start-up entry the options made as well, but not
    // another program's entry of the other usual name.
    WriteFile(Target + "/Options/Velmordian.ini", "[Main]\r\n");
    fs::create_directories(Home + "/.config/autostart");
    // Creates the autostart entry the program's options would make, named "Velmordian.desktop";
    // the lowercase file written next is another program's and must survive.
    MakeLinkByStatus(Home + "/.config/autostart", program, "", true, true, "Velmordian", "velmordian");
    ASSERT_TRUE(fs::exists(Home + "/.config/autostart/Velmordian.desktop"));
    const std::string another = "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\n";
    WriteFile(Home + "/.config/autostart/velmordian.desktop", another);
    Boxes.Shown.clear();
    Uninstall();
    EXPECT_TRUE(ShownErrors().empty());
    // Exactly two boxes: the deletion question and the success report, with no extra note about
    // foreign files.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Delete directory \"" + Target + "\" (and all contained files)?");
    EXPECT_EQ(Boxes.Shown[1].Text, "Uninstallation successful.");
    EXPECT_FALSE(fs::exists(Target));
    EXPECT_FALSE(fs::exists(MenuEntry()));
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    EXPECT_FALSE(fs::exists(Home + "/.config/autostart/Velmordian.desktop"));
    // The foreign entry with the other usual name is kept byte for byte.
    EXPECT_EQ(ReadText(Home + "/.config/autostart/velmordian.desktop"), another);
    EXPECT_EQ(UninstallCommand(), "");
    EXPECT_TRUE(fs::exists("/etc/hostname")) << "the link's target is untouched";
    EXPECT_TRUE(fs::exists(Package + "/Install")) << "the package stays";
}

TEST_F(InstallTest, AFolderHoldingAnotherProgramIsAskedAboutAndItsFilesOutliveTheUninstall)
{
    fs::create_directories(Target);
    WriteFile(Target + "/theirs.txt", "not ours");
    // No: nothing is installed.
    Boxes.OnShow = [&](const std::string &text) {
        Boxes.Answer = text.find("already holds files") != std::string::npos ? MessageBoxAnswer::No
                                                                              : MessageBoxAnswer::Yes;
    };
    Install();
    EXPECT_FALSE(fs::exists(Target + "/Velmordian"));
    EXPECT_TRUE(Started.empty());
    // Yes: installed beside them, and the uninstall leaves them.
    Boxes.OnShow = nullptr;
    Boxes.Answer = MessageBoxAnswer::Yes;
    Install();
    ASSERT_TRUE(fs::exists(Target + "/Velmordian"));
    Uninstall();
    EXPECT_TRUE(ShownErrors().empty());
    // The success text gains a note because theirs.txt, absent from the record, was left in place.
    EXPECT_EQ(Boxes.Shown.back().Text,
              "Uninstallation successful. Some files that the installation did not create were not deleted.");
    EXPECT_TRUE(fs::exists(Target + "/theirs.txt"));
    EXPECT_FALSE(fs::exists(Target + "/Velmordian"));
    // Folders the installation created go even though the installation folder itself stays.
    EXPECT_FALSE(fs::exists(Target + "/Help"));
}

TEST_F(InstallTest, ReinstallingKeepsTheSettingsAndAFolderWithoutRecordIsNotUninstalled)
{
    Install();
    // Marks the settings file as changed, so the second install can show it keeps existing
    // settings.
    WriteFile(Target + "/Options/Velmordian.ini", "[Main]\r\nFirstRun=FALSE\r\n");
    Boxes.Shown.clear();
    Install();
    // The second install into its own earlier copy shows only the confirmation, since the folder
    // holds only what the first install made.
    EXPECT_EQ(Boxes.Shown.size(), 1u) << "no question about foreign files";
    EXPECT_TRUE(fs::exists(Target + "/Options/Velmordian.ini"));
    // A copy that no installation made is never deleted.
    fs::remove(InstallRecordPath(Target));
    Uninstall();
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors().front(), "Failed to uninstall program.");
    EXPECT_TRUE(fs::exists(Target + "/Velmordian"));
}

TEST_F(InstallTest, AFolderTheUserCannotWriteIsReportedAndNothingIsLeftBehind)
{
    // The temporary tree is opened up so the user nobody can read the package: folders 0755, files
    // 0644, and the execute bits kept on "Install". Links are skipped because setting permissions
    // through them would change their target.
    fs::permissions(Root.Path(), fs::perms(0755));
    for (const auto &entry : fs::recursive_directory_iterator(Root.Path()))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644) |
                                                                  (entry.path().filename() == "Install"
                                                                       ? fs::perms(0111) : fs::perms::none));
    // The lambda runs as nobody and returns a code; each check that fails returns its own number
    // (2 to 5), so the parent can tell which one failed, while a negative code means the machine
    // has no such user.
    const int code = RunAsNobody([&] {
        // The user's own home is elsewhere; only the installation folder is refused.
        const std::string own = "/tmp/velmordian-nobody-home-" + std::to_string(getpid());
        fs::create_directories(own);
        setenv("HOME", own.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (own + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (own + "/.local/share").c_str(), 1);
        Install();
        const std::vector<std::string> errors = ShownErrors();
        if (errors.size() != 1) return 2;
        if (errors.front() !=
            "Failed to install program. Check to see if you have rights to write in the installation directory.")
            return 3;
        if (!Started.empty()) return 4;
        // A failed copy must not leave a menu entry behind in the user's home.
        if (fs::exists(own + "/.local/share/applications/velmordian.desktop")) return 5;
        return 0;
    });
    std::error_code ignored;
    // The homes made for nobody are removed by name prefix, ignoring errors so cleanup never fails
    // the test.
    for (const auto &entry : fs::directory_iterator("/tmp"))
        if (entry.path().filename().string().rfind("velmordian-nobody-home-", 0) == 0) fs::remove_all(entry.path(), ignored);
    if (code < 0) GTEST_SKIP() << "this machine has no user nobody";
    EXPECT_EQ(code, 0);
    // The refused install must leave Apps exactly as empty as it was.
    EXPECT_TRUE(fs::is_empty(Apps)) << "nothing half-installed";
}

TEST_F(InstallTest, ThePackageIsNeverInstalledOntoOrIntoItself)
{
    fs::create_directory_symlink(Root / "pkg", Root / "pkg-link");
    // Installing into the package's parent would make the destination the package itself; the link
    // names the same parent by another path; Help is inside the package; and new/deeper does not
    // exist yet, so the refusal has to be decided before any folder is made.
    std::vector<std::string> places = {Root / "pkg", Root / "pkg-link", Package + "/Help", Package + "/new/deeper"};
    // The same folder through a bind mount: another path, the same device and inode.
    fs::create_directory(Root / "bound");
    // A bind mount usually needs privileges; when it fails that case is simply left out.
    const bool bound = ::mount((Root / "pkg").c_str(), (Root / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (bound) places.push_back(Root / "bound");
    // The package's own parent (also through a link or a bind) names the package itself; a
    // folder inside it would hold a copy of itself.
    for (const std::string &into : places) {
        SCOPED_TRACE(into);
        // Cleared so that back() below is the memo of this attempt, not of an earlier place.
        Window.Memos.clear();
        Install(into);
        ASSERT_EQ(ShownErrors().size(), 1u);
        EXPECT_NE(Window.Memos.back().find("The program can not be installed inside its own package directory."),
                  std::string::npos);
        EXPECT_TRUE(Started.empty());
    }
    // None of the attempts created a folder or file inside the package, not even the missing
    // new/deeper.
    EXPECT_FALSE(fs::exists(Package + "/new"));
    EXPECT_FALSE(fs::exists(Package + "/Velmordian"));
    EXPECT_FALSE(fs::exists(Package + "/Help/Velmordian 8"));
    EXPECT_FALSE(fs::exists(MenuEntry()));
    // A lazy detach, so a mount still busy does not leave the temporary root undeletable.
    if (bound) ::umount2((Root / "bound").c_str(), MNT_DETACH);
}

TEST_F(InstallTest, AFullDiskLeavesNothingHalfInstalled)
{
    // A 128 KiB tmpfs; the 400 KiB page added to the package cannot fit, so the copy fails part
    // way through.
    TSmallDisk disk(Root / "small", "128k");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    WriteFile(Package + "/Help/big.html", std::string(400 * 1024, 'x'));
    Install(disk.Path);
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors().front(),
              "Failed to install program. Check to see if you have rights to write in the installation directory.");
    // After the failure the partly copied files are gone, leaving the small disk empty.
    EXPECT_TRUE(fs::is_empty(disk.Path)) << "nothing half-installed";
    EXPECT_FALSE(fs::exists(MenuEntry()));
    EXPECT_TRUE(Started.empty());
    EXPECT_TRUE(fs::exists(Package + "/Help/big.html")) << "the package is untouched";
}

} // namespace


TEST_F(InstallTest, ARecordedFolderReplacedByALinkNeverLeadsTheUninstallIntoTheUsersFiles)
{
    // After a normal install the user swaps the recorded Help and Options folders for links into
    // his own files.
    Install();
    ASSERT_TRUE(fs::exists(Target + "/Help/help.html"));
    // The user keeps his own pages, one of the same name, and puts a link in the folder's place.
    const std::string mine = Home + "/my pages";
    fs::create_directories(mine + "/deeper");
    WriteFile(mine + "/help.html", "my page");
    WriteFile(mine + "/deeper/notes.txt", "my notes");
    fs::remove_all(Target + "/Help");
    fs::create_directory_symlink(mine, Target + "/Help");
    // The options folder the same way.
    fs::remove_all(Target + "/Options");
    fs::create_directory_symlink(mine + "/deeper", Target + "/Options");
    Uninstall();
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(ReadText(mine + "/help.html"), "my page");
    EXPECT_EQ(ReadText(mine + "/deeper/notes.txt"), "my notes");
    // The links were removed as names from the record, while nothing was deleted through them in
    // the folders they point to.
    EXPECT_FALSE(fs::exists(Target)) << "the links themselves were the installation's names";
}

TEST_F(InstallTest, AUsersOwnPlugInOutlivesTheUninstallWhileThePackagesGo)
{
    // A plug-in shipped in the package is recorded; one the user drops in afterwards is not.
    fs::create_directories(Package + "/Plugins");
    WriteFile(Package + "/Plugins/shipped.so", "shipped");
    Install();
    ASSERT_TRUE(fs::exists(Target + "/Plugins/shipped.so"));
    WriteFile(Target + "/Plugins/mine.so", "mine");
    Uninstall();
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(Boxes.Shown.back().Text,
              "Uninstallation successful. Some files that the installation did not create were not deleted.");
    // The user's plug-in is kept, so the Plugins folder and the installation folder stay too.
    EXPECT_EQ(ReadText(Target + "/Plugins/mine.so"), "mine");
    EXPECT_FALSE(fs::exists(Target + "/Plugins/shipped.so"));
    EXPECT_FALSE(fs::exists(Target + "/Velmordian"));
}

TEST_F(InstallTest, TwoInstalledCopiesNeverRemoveEachOthersEntries)
{
    struct TCase
    {
        const char *Answer; // to the question about the first copy's entry
        const char *SecondEntry;
    };
    // Answering No keeps the first copy's entry and gives the second copy a numbered name;
    // answering Yes lets the second copy take over the usual name.
    const TCase cases[] = {{"No", "velmordian-2.desktop"}, {"Yes", "velmordian.desktop"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Answer);
        // Each case uses its own second folder; the first copy reuses Apps, since the previous
        // case uninstalled it.
        const std::string first = Apps + "/Velmordian 8", otherApps = Root / (std::string("Other ") + c.Answer);
        const std::string second = otherApps + "/Velmordian 8";
        fs::create_directories(otherApps);
        Install();
        std::vector<std::string> questions;
        Boxes.OnShow = [&](const std::string &text) {
            const bool aboutEntry = text.find("does not start this installation") != std::string::npos;
            if (aboutEntry) questions.push_back(text);
            // Only the question about an entry that starts another installation is answered with
            // the case's answer.
            Boxes.Answer = aboutEntry && std::string(c.Answer) == "No" ? MessageBoxAnswer::No : MessageBoxAnswer::Yes;
        };
        Install(otherApps);
        Boxes.OnShow = nullptr;
        Boxes.Answer = MessageBoxAnswer::Yes;
        // The second install must ask about the first copy's menu entry exactly once, naming its
        // file.
        ASSERT_EQ(questions.size(), 1u) << "asked once, never replaced silently";
        EXPECT_NE(questions.front().find(MenuEntry()), std::string::npos) << questions.front();
        const std::string apps = Home + "/.local/share/applications/";
        EXPECT_NE(ReadText(apps + c.SecondEntry).find(second + "/Velmordian"), std::string::npos);
        ASSERT_TRUE(ShownErrors().empty()) << ShownErrors().front();
        // The first copy goes; what starts the second stays, with its uninstall entry.
        Uninstall(first);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_NE(ReadText(apps + c.SecondEntry).find(second + "/Velmordian"), std::string::npos);
        EXPECT_NE(ReadText(Home + "/Desktop/" + c.SecondEntry).find(second + "/Velmordian"), std::string::npos);
        EXPECT_EQ(UninstallCommand(), "\"" + second + "/Velmordian\" --uninstall");
        if (std::string(c.Answer) == "No") {
            // With No, the first copy's own entry still pointed to it and is removed; with Yes it
            // already belonged to the second copy.
            EXPECT_FALSE(fs::exists(MenuEntry())) << "the first copy's own entry goes";
        }
        // Then the second; nothing of either is left.
        Uninstall(second);
        EXPECT_TRUE(ShownErrors().empty());
        // Every file left in the applications folder must be the desktop's mime cache; any entry
        // of either copy would fail here.
        for (const auto &file : fs::directory_iterator(apps))
            EXPECT_EQ(file.path().filename(), "mimeinfo.cache") << "only the desktop's cache is left";
        EXPECT_EQ(UninstallCommand(), "");
        EXPECT_FALSE(fs::exists(second));
    }
}

TEST_F(InstallTest, AUsersOwnEntryOfTheSameNameIsAskedAboutAndKept)
{
    const std::string apps = Home + "/.local/share/applications/";
    fs::create_directories(apps);
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n";
    // A hand-made entry under the name the installer would use.
    WriteFile(apps + "velmordian.desktop", own);
    Boxes.OnShow = [&](const std::string &text) {
        Boxes.Answer = text.find("does not start this installation") != std::string::npos ? MessageBoxAnswer::No
                                                                                         : MessageBoxAnswer::Yes;
    };
    Install();
    Boxes.OnShow = nullptr;
    Boxes.Answer = MessageBoxAnswer::Yes;
    ASSERT_TRUE(ShownErrors().empty());
    // Answering No keeps the user's entry unchanged; the installation writes its own under the
    // numbered name.
    EXPECT_EQ(ReadText(apps + "velmordian.desktop"), own);
    EXPECT_NE(ReadText(apps + "velmordian-2.desktop").find("Exec=\"" + Target + "/Velmordian\" %U\n"),
              std::string::npos);
    // Reinstalling the same copy asks nothing more: its own entry is simply renewed.
    Boxes.Shown.clear();
    Install();
    // The reinstall recognises velmordian-2.desktop as its own and asks only the confirmation.
    EXPECT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Text;
    Uninstall();
    EXPECT_EQ(ReadText(apps + "velmordian.desktop"), own);
    // The uninstall removes only the numbered entry it wrote, leaving the user's.
    EXPECT_FALSE(fs::exists(apps + "velmordian-2.desktop"));
}

// A user whose home path needs no quotes: the entries start the program through a launcher in
// ~/.local/bin, which the desktop's openers read alike, and the package's icons go into his
// icon theme folder.
TEST_F(InstallTest, TheLauncherTheIconsAndTheFolderHandlerWorkWithTheDesktopsOwnTools)
{
    // A home without spaces, so the entry can name the launcher unquoted although the installation
    // folder's name still has one.
    Home = Root / "home";
    const std::string data = Home + "/.local/share", system = Root / "system";
    fs::create_directories(Home);
    fs::create_directories(system);
    setenv("HOME", Home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // No other folder handler of this machine stands in the way.
    setenv("XDG_DATA_DIRS", system.c_str(), 1);
    // The package's program notes how it was started.
    WriteFile(Package + "/Install", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/started.txt\"\n");
    for (const char *size : {"16x16", "256x256"}) {
        fs::create_directories(Package + "/share/icons/hicolor/" + size + "/apps");
        WriteFile(Package + "/share/icons/hicolor/" + size + "/apps/velmordian.png", size);
    }
    fs::create_directories(Package + "/share/icons/hicolor/scalable/apps");
    WriteFile(Package + "/share/icons/hicolor/scalable/apps/velmordian.svg", "<svg/>");
    FolderHandler = true;
    Install();
    ASSERT_TRUE(ShownErrors().empty()) << ShownErrors().front();
    const std::string program = Target + "/Velmordian", launcher = Home + "/.local/bin/velmordian";
    ASSERT_TRUE(fs::is_symlink(launcher));
    EXPECT_EQ(fs::read_symlink(launcher), program);
    const std::string entry = ReadText(data + "/applications/velmordian.desktop");
    // The Exec line names the launcher in ~/.local/bin, with no quotes, and passes %U.
    EXPECT_NE(entry.find("\nExec=" + launcher + " %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=velmordian\n"), std::string::npos);
    EXPECT_NE(entry.find("\nCategories=System;FileTools;FileManager;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=inode/directory;\n"), std::string::npos);
    for (const char *icon : {"16x16/apps/velmordian.png", "256x256/apps/velmordian.png", "scalable/apps/velmordian.svg"})
        EXPECT_TRUE(fs::exists(data + "/icons/hicolor/" + icon)) << icon;
    if (HaveCommand("desktop-file-validate")) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + data + "/applications/velmordian.desktop'").c_str()), 0);
    }
    // When the tool is present the mime cache must map folders to this entry, which requires
    // MimeType in the entry.
    if (HaveCommand("update-desktop-database")) {
        EXPECT_NE(ReadText(data + "/applications/mimeinfo.cache").find("inode/directory=velmordian.desktop;"),
                  std::string::npos);
    }
    // env -i clears the environment, so gio and xdg-open see only this home, these data folders
    // and the empty system folder.
    const std::string environment = "env -i PATH=/usr/bin:/bin HOME='" + Home + "' XDG_DATA_HOME='" + data +
                                    "' XDG_CONFIG_HOME='" + Home + "/.config' XDG_DATA_DIRS='" + system + "' ";
    if (HaveCommand("gio")) {
        const std::string mime = CommandOutput(environment + "gio mime inode/directory 2>&1");
        EXPECT_NE(mime.find("Registered applications:\n\tvelmordian.desktop"), std::string::npos) << mime;
    }
    // The desktop's opener starts the installed program with the folder, although the
    // installation folder's name has a space.
    const std::string folder = Root / "a folder";
    fs::create_directories(folder);
    if (HaveCommand("xdg-open") && HaveCommand("file")) {
        // A generic desktop name makes xdg-open use its own lookup of the folder handler rather
        // than a desktop session's opener.
        EXPECT_EQ(std::system((environment + "DISPLAY=:0 XDG_CURRENT_DESKTOP=X-Generic xdg-open '" + folder +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        // The program was started with the folder path as its only argument.
        EXPECT_EQ(ReadText(Home + "/started.txt"), folder + "\n");
    } else {
        std::printf("xdg-open or file is missing: the opener is not tried\n");
    }
    Uninstall();
    EXPECT_TRUE(ShownErrors().empty());
    // symlink_status sees the launcher itself, so even a link whose target is already gone would
    // count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(launcher)));
    // ~/.local/bin was created by the installation and, empty again, is removed with the launcher.
    EXPECT_FALSE(fs::exists(Home + "/.local/bin")) << "the folder the installation made, empty again";
    EXPECT_FALSE(fs::exists(data + "/icons")) << "the icons and the folders made for them";
    if (HaveCommand("gio")) {
        // After the uninstall gio no longer lists the entry for folders.
        EXPECT_EQ(CommandOutput(environment + "gio mime inode/directory 2>&1").find("velmordian.desktop"),
                  std::string::npos);
    }
}
