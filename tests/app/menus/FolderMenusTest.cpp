// The menus filled from the program's folders, the system locations, the special paths and the
// column commands on the active file, with real desktop entries and real started programs.
#include "app/main/MainDialog.h"

#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Places.h"
#include "Libraries/Program.h"
#include "Libraries/TrashPlace.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/operations/RunFile.h"
#include "app/menus/SystemMenu.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

namespace {

std::string Visible(const QString &text)
{
    std::string shown;
    const std::string raw = text.toStdString();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&' && i + 1 < raw.size()) ++i;
        else if (raw[i] == '&') continue;
        shown += raw[i];
    }
    return shown;
}

std::vector<std::string> Captions(const QMenu *menu)
{
    std::vector<std::string> captions;
    for (const QAction *action : menu->actions()) captions.push_back(Visible(action->text()));
    return captions;
}

QAction *ItemOf(const QMenu *menu, const std::string &caption)
{
    for (QAction *action : menu->actions())
        if (Visible(action->text()) == caption) return action;
    return nullptr;
}

} // namespace

class FolderMenusTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP"}) {
            const char *value = std::getenv(name);
            Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        std::filesystem::create_directories(Root / "home");
        setenv("HOME", (Root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        std::filesystem::create_directories(Root / "tree/sub");
        Root.WriteFile("tree/note.txt", "note");
        Root.WriteFile("tree/other.txt", "other");
        std::filesystem::create_symlink(Root / "tree/sub", Root / "tree/sublink");
        Recorder = Root / "recorder";
        Root.WriteFile("recorder",
                       "#!/bin/sh\nout=\"" + Root.Path() +
                           "/record\"\n{ pwd; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\"\n"
                           "mv \"$out.part\" \"$out\"\n");
        chmod(Recorder.c_str(), 0755);
        UsePortableProgramFolder(Home.Path());
        OverwriteForm = &Overwrite;
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        Options = OptionsDirectory();
        Show(0, Root / "tree/note.txt");
    }
    void TearDown() override
    {
        Form.reset();
        OverwriteForm = nullptr;
        SetProgramDirectoryOverride("");
        for (const auto &[name, value] : Saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        TStatusTest::TearDown();
    }
    TColumn &Column(int index) { return *Form->Columns[index]; }
    void Show(int index, const std::string &title)
    {
        Column(index).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        Form->FocusColumn(index, true);
        Form->ActiveColumnIndex = index;
    }
    // What the File menu knows when it opens from the active column with the modifiers.
    void OpenFileMenu(Qt::KeyboardModifiers modifiers)
    {
        const TColumn &a = Form->ActiveColumn();
        Form->DragSourcePosition = a.Index;
        Form->DragShift = modifiers;
        Form->DragFocusIndex = a.FileList->FocusIndex;
        Form->DragActiveTitle = a.ActiveTitle;
        Form->EnableFileMenuItems();
        Form->SetupFileMenuFolders(modifiers);
    }
    QMenu *Submenu(const char *name) { return Form->MenuItem(name)->menu(); }
    std::string WriteEntry(const std::string &path, const std::string &target, const std::string &arguments)
    {
        std::filesystem::create_directories(ExtractDirectory(path));
        TLinkFile link;
        link.reference = target;
        link.arguments = arguments;
        EXPECT_TRUE(link.Save(path, true));
        return path;
    }
    bool ReadRecord(std::vector<std::string> &arguments, std::string *cwd = nullptr)
    {
        const std::string path = Root / "record";
        for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const std::size_t line = text.find('\n');
        if (cwd) *cwd = text.substr(0, line);
        arguments.clear();
        const std::string rest = text.substr(line + 1);
        for (std::size_t start = 0; start < rest.size();) {
            const std::size_t end = rest.find('\0', start);
            arguments.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        std::filesystem::remove(path);
        return true;
    }

    TTempDir Root;
    TTempDir Home;
    std::string Recorder;
    std::string Options;
    TOverwriteForm Overwrite;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
    std::unique_ptr<TMainForm> Form;
};

// Each case opens the File menu with one modifier set and triggers the Record entry. The recorded
// start folder is the one holding the parameter: Root/tree/note.txt gives Root/tree, and Root/tree
// gives Root. With Control the reference of note.txt is the file itself, because it is no link.
// Alt leaves the submenu and its parent item disabled and unfilled.
TEST_F(FolderMenusTest, SendPassesTheActiveTitleItsParentOrNothingWithAlt)
{
    WriteEntry(Options + "Send/Record.desktop", Recorder, "");
    const struct
    {
        Qt::KeyboardModifiers Modifiers;
        const char *Title;        // the bold first item; null: the menu is disabled
        std::string Parameter;
    } cases[] = {
        {Qt::NoModifier, "Send: Active title", Root / "tree/note.txt"},
        {Qt::ShiftModifier, "Send: Parent directory", Root / "tree"},
        {Qt::ControlModifier, "Send: Active reference", Root / "tree/note.txt"},
        {Qt::AltModifier, nullptr, ""},
    };
    for (const auto &c : cases) {
        OpenFileMenu(c.Modifiers);
        QMenu *send = Submenu("SendFileMenu");
        if (!c.Title) {
            EXPECT_FALSE(send->isEnabled());
            EXPECT_FALSE(Form->MenuItem("SendFileMenu")->isEnabled());
            EXPECT_TRUE(send->actions().isEmpty());
            continue;
        }
        ASSERT_TRUE(send->isEnabled());
        EXPECT_EQ(Captions(send), (std::vector<std::string>{c.Title, "Record"}));
        // The title item is the menu's default action, which is what renders it bold.
        EXPECT_EQ(send->defaultAction(), send->actions().front());
        ItemOf(send, "Record")->trigger();
        std::vector<std::string> args;
        std::string cwd;
        ASSERT_TRUE(ReadRecord(args, &cwd)) << c.Title;
        EXPECT_EQ(args, std::vector<std::string>{c.Parameter}) << c.Title;
        // ExtractDirectory keeps a trailing separator, so it is stripped before comparing with the
        // pwd line the recorder wrote.
        EXPECT_EQ(cwd, ExcludeTrailingBackslash(ExtractDirectory(c.Parameter)));
    }
    EXPECT_TRUE(ShownErrors().empty());
}

// The Send entry points at a text document rather than a program. Triggering it shows exactly one
// error, and the memo holds both the reason and the general failure line.
TEST_F(FolderMenusTest, SendToALinkToADocumentIsRefused)
{
    WriteEntry(Options + "Send/Notes.desktop", Root / "tree/other.txt", "");
    OpenFileMenu(Qt::NoModifier);
    ItemOf(Submenu("SendFileMenu"), "Notes")->trigger();
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_NE(Window.Memo.find("The file must be a link to a program."), std::string::npos);
    EXPECT_NE(Window.Memo.find("Failed to run file."), std::string::npos);
}

// The Tools folder holds a subfolder with a copied script and a desktop entry. The subfolder
// becomes a submenu listed before the entry. Unlike Send items, the entry keeps its ".desktop"
// suffix in the caption.
TEST_F(FolderMenusTest, ToolsStartWithoutParameters)
{
    std::filesystem::create_directories(Options + "Tools/Scripts");
    std::filesystem::copy_file(Recorder, Options + "Tools/Scripts/record.sh");
    WriteEntry(Options + "Tools/Recorder.desktop", Recorder, "");
    QMenu *tools = nullptr;
    // The Tools submenu has no object name to look up, so it is found by its visible caption among
    // the work popup's submenus.
    for (QAction *action : Form->WorkPopupMenu->actions())
        if (action->menu() && Visible(action->text()) == "Tools") tools = action->menu();
    ASSERT_TRUE(tools);
    // The submenu is only filled when its parent popup is about to show, so the signal is emitted
    // by hand before reading the captions.
    emit Form->WorkPopupMenu->aboutToShow();
    EXPECT_TRUE(tools->isEnabled());
    // Tools keep their whole file names.
    ASSERT_EQ(Captions(tools), (std::vector<std::string>{"Scripts", "Recorder.desktop"}));
    ItemOf(tools, "Recorder.desktop")->trigger();
    std::vector<std::string> args;
    ASSERT_TRUE(ShownErrors().empty()) << Window.Memo;
    ASSERT_TRUE(ReadRecord(args));
    EXPECT_TRUE(args.empty());
    // The script still writes Root/record, because the recorder bakes that absolute path into its
    // text. Both the entry and the script must receive no arguments at all.
    ItemOf(tools->actions().front()->menu(), "record.sh")->trigger();
    ASSERT_TRUE(ReadRecord(args));
    EXPECT_TRUE(args.empty());
}

// This mimics a drag from column 0 onto column 1 with a SendDrag entry whose arguments are "%dt%
// %t%". %dt% becomes the drop target's title, Root/tree/other.txt, and %t% becomes the source
// title, Root/tree/note.txt. The program starts in Root/tree.
TEST_F(FolderMenusTest, SendDragEntryGetsTheDropTargetAndTheSource)
{
    WriteEntry(Options + "SendDrag/Compare.desktop", Recorder, "%dt% %t%");
    Show(1, Root / "tree/other.txt");
    // The Drag fields are set here by hand, the way OpenFileMenu sets them, because
    // EnableFileDragMenuItems works from them rather than from the active column.
    Form->DragSourcePosition = 0;
    Form->DragFocusIndex = Column(0).FileList->FocusIndex;
    Form->DragActiveTitle = Column(0).ActiveTitle;
    Form->DragSourceItem = -1;
    Form->EnableFileDragMenuItems(Qt::NoModifier);
    QMenu *send = Form->FileDragItems.at("FileDragMenu_Send")->menu();
    ASSERT_TRUE(send->isEnabled());
    ItemOf(send, "Compare")->trigger();
    std::vector<std::string> args;
    std::string cwd;
    ASSERT_TRUE(ReadRecord(args, &cwd));
    EXPECT_EQ(args, (std::vector<std::string>{Root / "tree/other.txt", Root / "tree/note.txt"}));
    EXPECT_EQ(cwd, Root / "tree");
}

// Send is replaced by a symbolic link to itself. Filling the menu must neither recurse nor report
// an error; it just leaves the submenu empty.
TEST_F(FolderMenusTest, ASendFolderThatLoopsLeavesTheMenuEmpty)
{
    std::filesystem::remove_all(Options + "Send");
    // The link is created at the same path it points to, so any walk into it leads back to itself.
    std::filesystem::create_symlink(Options + "Send", Options + "Send");
    OpenFileMenu(Qt::NoModifier);
    EXPECT_TRUE(Submenu("SendFileMenu")->actions().isEmpty());
    EXPECT_TRUE(ShownErrors().empty());
}

// With Root/tree/sub active, the saved location entry is named after tree and the folder above it.
// The Locations menu shows that name without ".desktop". Triggering it while column 1 is active
// enters the location there.
TEST_F(FolderMenusTest, LocationsSavedAndEntered)
{
    Show(0, Root / "tree/sub");
    // The Yes answer is set in case saving the location asks a question, so the save is not
    // cancelled.
    Boxes.Answer = MessageBoxAnswer::Yes;
    Form->Com_LinkAsLocation();
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_TRUE(std::filesystem::exists(Options + "Locations/" + ExtractName(Root.Path()) + " - tree.desktop"));
    Show(0, Root / "tree/note.txt");
    OpenFileMenu(Qt::NoModifier);
    QMenu *locations = Submenu("LocationsMenu");
    ASSERT_EQ(Captions(locations), std::vector<std::string>{ExtractName(Root.Path()) + " - tree"});
    Show(1, Root / "tree/other.txt");
    locations->actions().front()->trigger();
    // Entered in the active column, which stays where it is.
    EXPECT_EQ(Form->ActiveColumnIndex, 1);
    EXPECT_EQ(ExtractDirectory(Column(1).ActiveTitle), Root / "tree/");
}

// The terminal root sets the column to the partition title itself, which has no directory part.
// Going to the partition root from a file makes the directory equal to that title without its
// first character, plus a trailing separator.
TEST_F(FolderMenusTest, TerminalRootAndPartitionRoot)
{
    const std::string partition = PartitionTitleOf(Root / "tree/note.txt");
    Form->Com_TerminalRoot();
    EXPECT_EQ(Column(0).ActiveTitle, partition);
    EXPECT_TRUE(ExtractDirectory(Column(0).ActiveTitle).empty());
    Show(0, Root / "tree/note.txt");
    Form->Com_PartitionRoot();
    EXPECT_EQ(ExtractDirectory(Column(0).ActiveTitle), IncludeTrailingBackslash(partition.substr(1)));
}

// Each System locations item is triggered from the same starting point, column 0 on note.txt. The
// startup and application folders follow XDG_CONFIG_HOME and XDG_DATA_HOME from SetUp. The hosts
// item and the program item also focus a specific entry inside their folder.
TEST_F(FolderMenusTest, SystemAndProgramLocations)
{
    const struct
    {
        const char *Name;
        std::string Directory; // of the active title afterwards
        std::string Focused;   // the active title, when a file is focused
    } cases[] = {
        {"SysLocMenu_Startup", Root / "config/autostart/", ""},
        {"SysLocMenu_ProgramLinks", Root / "data/applications/", ""},
        {"SysLocMenu_HostFiles", "/etc/", "/etc/hosts"},
        {"SysLocMenu_Send", Options + "Send/", ""},
        {"SysLocMenu_ThisProgram", ExtractDirectory(ExcludeTrailingBackslash(ProgramDirectory())),
         ExcludeTrailingBackslash(ProgramDirectory())},
    };
    for (const auto &c : cases) {
        // Column 0 is reset before every case so each item starts from the same place.
        Show(0, Root / "tree/note.txt");
        Form->MenuItem(c.Name)->trigger();
        EXPECT_EQ(ExtractDirectory(Column(0).ActiveTitle), c.Directory) << c.Name;
        if (!c.Focused.empty()) {
            EXPECT_EQ(Column(0).ActiveTitle, c.Focused) << c.Name;
        }
    }
    // SetUp never makes the autostart folder, so its existence here shows that visiting the
    // startup location created it.
    EXPECT_TRUE(std::filesystem::is_directory(Root / "config/autostart"));
    // Folders without a counterpart are left out.
    EXPECT_EQ(Form->MenuItem("SysLocMenu_Cookies"), nullptr);
    EXPECT_EQ(Form->MenuItem("SysLocMenu_QuickLaunch"), nullptr);
}

// Mark stores the active directory, Root/tree/, in the settings store. After that the File menu
// checks Mark and not Default, and Go to moves column 1 there. A stored path that no longer exists
// gives a message box and leaves the column untouched. Choosing Default afterwards makes Default
// the checked item.
TEST_F(FolderMenusTest, SpecialPathsMarkDefaultAndAMissingFolder)
{
    Form->MenuItem("MarkSpecialPath_Options")->trigger();
    std::string stored;
    ASSERT_TRUE(Platform::SettingsStoreRead("Software\\Velmordian\\", "OptionsPath", stored));
    EXPECT_EQ(stored, Root / "tree/");
    // Check marks are refreshed when the File menu is set up, so it is reopened before the items
    // are read.
    OpenFileMenu(Qt::NoModifier);
    EXPECT_TRUE(Form->MenuItem("MarkSpecialPath_Options")->isChecked());
    EXPECT_FALSE(Form->MenuItem("DefaultSpecialPath_Options")->isChecked());

    Show(1, Root / "tree/other.txt");
    Form->GoToSpecialPath_OptionsClick();
    EXPECT_EQ(ExtractDirectory(Column(1).ActiveTitle), Root / "tree/");

    // The stored path is overwritten directly with a folder that was never created.
    Platform::SettingsStoreWrite("Software\\Velmordian\\", "OptionsPath", Root / "gone");
    Show(1, Root / "tree/sub");
    const std::string before = Column(1).ActiveTitle;
    Form->GoToSpecialPath_OptionsClick();
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "There is no such directory.");
    EXPECT_EQ(Column(1).ActiveTitle, before);

    Form->MenuItem("DefaultSpecialPath_Options")->trigger();
    OpenFileMenu(Qt::NoModifier);
    EXPECT_TRUE(Form->MenuItem("DefaultSpecialPath_Options")->isChecked());
}

// With a plain file active, Go to reference changes nothing. With the symbolic link tree/sublink
// active, it moves to the link's target tree/sub without any error.
TEST_F(FolderMenusTest, GoToReferenceOnlyForLinks)
{
    Form->Com_GoToReference();
    EXPECT_EQ(Column(0).ActiveTitle, Root / "tree/note.txt");
    Show(0, Root / "tree/sublink");
    Form->Com_GoToReference();
    EXPECT_EQ(Column(0).ActiveTitle, Root / "tree/sub");
    EXPECT_TRUE(ShownErrors().empty());
}

// An 8×6 picture on the clipboard is saved as a bitmap with a fixed name in the active folder, and
// that file is then focused. The first paste asks nothing. The second paste finds the same name
// and asks once about overwriting.
TEST_F(FolderMenusTest, ClipboardPicturePastedTwiceAsksTheSecondTime)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QApplication::clipboard()->setImage(picture);
    Boxes.Answer = MessageBoxAnswer::Yes;
    Form->Com_PasteClipboardPicture();
    const std::string file = Root / "tree/-Velmordian_ClipboardPicture.bmp";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(QImage(QString::fromStdString(file)).size(), QSize(8, 6));
    EXPECT_EQ(Column(0).ActiveTitle, file);
    Form->Com_PasteClipboardPicture();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "File already exists. OVERWRITE it?");
    EXPECT_TRUE(ShownErrors().empty());
}

// The clipboard text is trimmed of its surrounding spaces and newline before use as a path.
// Setting it asks a confirmation whose text quotes the trimmed path. Oversized text is refused
// with an error, and the previous active title is kept.
TEST_F(FolderMenusTest, SetAsActiveFileFromTheClipboard)
{
    Boxes.Answer = MessageBoxAnswer::Yes;
    QApplication::clipboard()->setText(QString::fromStdString("  " + Root / "tree/other.txt" + "\n"));
    Form->Com_SetAsActiveFile();
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "Set \"" + Root / "tree/other.txt" + "\" as active file ?");
    EXPECT_EQ(Column(0).ActiveTitle, Root / "tree/other.txt");
    // 50 MB of text is no title.
    QApplication::clipboard()->setText(QString(50 * 1024 * 1024, QLatin1Char('a')));
    Form->Com_SetAsActiveFile();
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_NE(Window.Memo.find("Failed to load as active title."), std::string::npos);
    EXPECT_EQ(Column(0).ActiveTitle, Root / "tree/other.txt");
}

// Edit.desktop lies directly in the options folder, not in a subfolder. Editing starts it with the
// active title as the single argument, in the folder that holds that file.
TEST_F(FolderMenusTest, EditRunsTheEditLinkWithTheReference)
{
    WriteEntry(Options + "Edit.desktop", Recorder, "");
    Form->Com_EditFile();
    std::vector<std::string> args;
    std::string cwd;
    ASSERT_TRUE(ReadRecord(args, &cwd));
    EXPECT_EQ(args, std::vector<std::string>{Root / "tree/note.txt"});
    EXPECT_EQ(cwd, Root / "tree");
}

// EditFile is called with a path that no column has loaded. The Edit link must still receive that
// exact path.
TEST_F(FolderMenusTest, EditingAFileOfTheSearchResultsRunsTheEditLinkToo)
{
    // The found list's E key and middle button edit a file that no column shows.
    WriteEntry(Options + "Edit.desktop", Recorder, "");
    EditFile(Root / "tree/other.txt");
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(args, nullptr));
    EXPECT_EQ(args, std::vector<std::string>{Root / "tree/other.txt"});
    EXPECT_TRUE(ShownErrors().empty());
}

// PATH is pointed at a folder that does not exist, so no desktop tool for setting the wallpaper
// can be found. The picture is still written as a bitmap under XDG_DATA_HOME before the attempt
// fails with one error. A non-picture file is refused earlier, with a message box instead.
TEST_F(FolderMenusTest, WallpaperWithoutAnyMechanismFails)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(QString::fromStdString(Root / "tree/blue.png"));
    Show(0, Root / "tree/blue.png");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (Root / "nothing").c_str(), 1); // no desktop tools
    Form->Com_SetAsWallpaper();
    // PATH is restored right after the call, so later steps and tests search the usual folders
    // again.
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(std::filesystem::exists(Root / "data/Velmordian/Velmordian_Wallpaper.bmp"));
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_NE(Window.Memo.find("Failed to set wallpaper."), std::string::npos);

    Show(0, Root / "tree/note.txt");
    Form->Com_SetAsWallpaper();
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "File must be a picture.");
}

// Column 1 shows Root/recorder, so %phCol2% expands to that column's directory, Root plus a
// separator. %t_cl% gives the active title and also puts it on the clipboard. The clipboard is
// cleared first, so the text found afterwards proves the link wrote it.
TEST_F(FolderMenusTest, PathHoldersAndTheClipboardMarkerInASendEntry)
{
    WriteEntry(Options + "Send/Holders.desktop", Recorder, "%phCol2% %t_cl%");
    Show(1, Root / "recorder");
    Show(0, Root / "tree/note.txt");
    QApplication::clipboard()->clear();
    OpenFileMenu(Qt::NoModifier);
    ItemOf(Submenu("SendFileMenu"), "Holders")->trigger();
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(args));
    // No source marker: the active title follows the link's own words.
    EXPECT_EQ(args, (std::vector<std::string>{Root.Path() + "/", Root / "tree/note.txt"}));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Root / "tree/note.txt");
}

// With no Edit link, editing falls back to the VISUAL variable. PATH is prefixed with Root/bin,
// which holds recorder copies named as a terminal, vim and another editor. For "vim -n" the copy
// named x-terminal-emulator is started with "-e vim -n" and the file. For "myeditor -n" the editor
// is started directly with "-n" and the file.
TEST_F(FolderMenusTest, EditWithoutAnEditLinkUsesTheUsersEditorInATerminalWhenItNeedsOne)
{
    std::filesystem::create_directories(Root / "bin");
    std::filesystem::copy_file(Recorder, Root / "bin/x-terminal-emulator");
    std::filesystem::copy_file(Recorder, Root / "bin/vim");
    std::filesystem::copy_file(Recorder, Root / "bin/myeditor");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char *visual = std::getenv("VISUAL");
    const std::string savedVisual = visual ? visual : "";
    setenv("PATH", (Root / "bin:" + path).c_str(), 1);
    const std::string note = Root / "tree/note.txt";
    const struct
    {
        const char *Visual;
        std::vector<std::string> Arguments; // what the started program got
    } cases[] = {
        {"vim -n", {"-e", "vim", "-n", note}},   // a terminal editor goes into a terminal
        {"myeditor -n", {"-n", note}},           // any other opens its own window
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Visual);
        setenv("VISUAL", c.Visual, 1);
        Form->Com_EditFile();
        std::vector<std::string> args;
        std::string cwd;
        ASSERT_TRUE(ReadRecord(args, &cwd)) << Window.Memo;
        EXPECT_EQ(args, c.Arguments);
        EXPECT_EQ(cwd, Root / "tree");
    }
    // PATH and VISUAL are put back as they were, and VISUAL is unset again if it was unset before.
    setenv("PATH", path.c_str(), 1);
    if (visual) setenv("VISUAL", savedVisual.c_str(), 1);
    else unsetenv("VISUAL");
}

// XDG_DATA_DIRS is narrowed to one folder that has the machine's MIME database but no
// applications. Only the three entries written under XDG_DATA_HOME can then take part. The entry
// for text/plain is listed as registered for note.txt, the image/png one goes under Other
// applications, and the entry with an unbalanced quote and no MimeType is absent.
TEST_F(FolderMenusTest, OpenWithOffersTheRegisteredApplicationsFirst)
{
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    const std::string savedDirs = dirs ? dirs : "";
    // A shared data folder with the machine's MIME database and no applications.
    std::filesystem::create_directories(Root / "shared");
    std::filesystem::create_directory_symlink("/usr/share/mime", Root / "shared/mime");
    setenv("XDG_DATA_DIRS", (Root / "shared").c_str(), 1);
    std::filesystem::create_directories(Root / "data/applications");
    Root.WriteFile("data/applications/rec.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/plain;\nExec=" + Recorder +
                       " --open %f\n");
    Root.WriteFile("data/applications/other.desktop",
                   "[Desktop Entry]\nType=Application\nName=Another\nMimeType=image/png;\nExec=" + Recorder + " %U\n");
    Root.WriteFile("data/applications/broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\nExec=\"x\n");
    std::vector<std::string> shown;
    const TMenuChooser saved = ChooseFromSystemMenu;
    // The chooser is replaced so no menu is actually shown. The lambda records every caption,
    // indenting submenu items by two spaces, and returns the Recorder item as if the user had
    // picked it.
    ChooseFromSystemMenu = [&shown](QMenu &menu, QPoint) -> QAction * {
        for (const QAction *action : menu.actions()) {
            shown.push_back(Visible(action->text()));
            if (action->menu())
                for (const QAction *inner : action->menu()->actions()) shown.push_back("  " + Visible(inner->text()));
        }
        return ItemOf(&menu, "Recorder");
    };
    Form->Com_OpenFileWith();
    ChooseFromSystemMenu = saved;
    if (dirs) setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(shown, (std::vector<std::string>{"Open with", "Recorder", "", "Other applications", "  Another", "",
                                               "Desktop chooser..."}));
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(args)) << Window.Memo;
    // The entry's Exec line is "--open %f", so the recorder gets "--open" followed by the file
    // path in place of %f.
    EXPECT_EQ(args, (std::vector<std::string>{"--open", Root / "tree/note.txt"}));
}

// Answering No to the Send question creates nothing; answering Yes writes recorder.desktop, a link
// to a program. Linking a document to the desktop instead makes a symbolic link with the
// document's own name. The desktop folder is resolved from HOME as Root/home/Desktop/.
TEST_F(FolderMenusTest, LinkAsAsksAndMakesTheLinkInTheFolder)
{
    Show(0, Recorder);
    Boxes.Answer = MessageBoxAnswer::No;
    Form->Com_LinkAsSend();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Link active file as send item ?");
    EXPECT_FALSE(std::filesystem::exists(Options + "Send/recorder.desktop"));
    Boxes.Answer = MessageBoxAnswer::Yes;
    Form->Com_LinkAsSend();
    ASSERT_TRUE(std::filesystem::exists(Options + "Send/recorder.desktop"));
    EXPECT_TRUE(IsLinkToProgram(Options + "Send/recorder.desktop"));
    // A document on the desktop is a symbolic link named as the original.
    Show(0, Root / "tree/note.txt");
    Form->Com_LinkAsDesktop();
    const std::string desktop = GetSystemDirectoryPath(sfDesktop);
    EXPECT_EQ(desktop, Root / "home/Desktop/");
    EXPECT_TRUE(std::filesystem::is_symlink(desktop + "note.txt"));
    EXPECT_EQ(std::filesystem::read_symlink(desktop + "note.txt"), Root / "tree/note.txt");
    EXPECT_TRUE(ShownErrors().empty());
}

// Every list item except the one named sub is selected. The clipboard then receives three paths,
// one per line in the column's list order, and the same items as local-file URLs.
TEST_F(FolderMenusTest, ClipSelectedFilesInListOrder)
{
    Show(0, Root / "tree/other.txt");
    for (int i = 0; i < Column(0).FileList->Count(); ++i)
        if (ExtractName(Column(0).Item(i)->Title) != "sub") Column(0).SelectItem(i, true);
    Column(0).Com_ClipSelectedFiles(true);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text().toStdString(),
              Root / "tree/sub" + "\n" + Root / "tree/note.txt" + "\n" + Root / "tree/other.txt");
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls().front().toLocalFile().toStdString(), Root / "tree/sub");
}

// The nested zero-delay timers run only once Com_NewFile is waiting in the dialog's event loop,
// the inner one a turn later. That way the name is typed and New clicked while the dialog is up.
// The new file is created in the active folder and handed to the Edit link.
TEST_F(FolderMenusTest, ANewFileOpensInTheEditLink)
{
    WriteEntry(Options + "Edit.desktop", Recorder, "");
    TNewFileForm dialog;
    // The global dialog pointer is set to this stack dialog for the duration of the call, then
    // cleared before the dialog goes out of scope.
    NewFileForm = &dialog;
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.NewFileNameEdit->setText(QStringLiteral("fresh.txt"));
            dialog.NewButton->click();
        });
    });
    Form->Com_NewFile();
    NewFileForm = nullptr;
    ASSERT_TRUE(std::filesystem::exists(Root / "tree/fresh.txt")) << Window.Memo;
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(args));
    EXPECT_EQ(args, std::vector<std::string>{Root / "tree/fresh.txt"});
}

// Without locations, Shift takes precedence over Control, so both together still give the parent
// directory title. With locations, each of the four modifier combinations has its own title.
TEST(SendMenuTitle, ByModifiers)
{
    const struct
    {
        bool Locations;
        Qt::KeyboardModifiers Modifiers;
        const char *Expected;
    } cases[] = {
        {false, Qt::NoModifier, "Send: Active title"},
        {false, Qt::ControlModifier, "Send: Active reference"},
        {false, Qt::ShiftModifier, "Send: Parent directory"},
        {false, Qt::ShiftModifier | Qt::ControlModifier, "Send: Parent directory"},
        {true, Qt::NoModifier, "Send"},
        {true, Qt::ControlModifier, "Send: Automove to left"},
        {true, Qt::ShiftModifier, "Send: Autoopen to right"},
        {true, Qt::ShiftModifier | Qt::ControlModifier, "Send: Automove and open"},
    };
    for (const auto &c : cases) EXPECT_EQ(SendMenuTitle("Send", c.Locations, c.Modifiers), c.Expected);
}

// Three items are recycled: two files and a folder whose parent is then removed. note.txt is
// recreated with new content so that restoring it collides with an existing name. The trash opened
// from System locations lists all three, with their original folder shown in each item's text.
TEST_F(FolderMenusTest, TheTrashLocationListsRestoresDeletesAndEmptiesWithTheQuestionsAnswered)
{
    namespace fs = std::filesystem;
    std::filesystem::create_directories(Root / "tree/gone/deeper");
    Root.WriteFile("tree/gone/deeper/x", "x");
    for (const char *name : {"tree/note.txt", "tree/other.txt", "tree/gone/deeper"}) RecycleFile(Root / name);
    fs::remove_all(Root / "tree/gone");
    Root.WriteFile("tree/note.txt", "taken meanwhile");
    // From the System locations menu into the active column.
    OpenFileMenu(Qt::NoModifier);
    Form->MenuItem("SysLocMenu_Trash")->trigger();
    // The Trash item shows the trash in the active column, so that column is kept for all later
    // checks.
    TColumn &trash = Form->ActiveColumn();
    ASSERT_TRUE(trash.TrashShown);
    EXPECT_EQ(trash.HeaderCaption(), "Trash");
    ASSERT_EQ(trash.FileList->Count(), 3);
    EXPECT_NE(trash.TrashItemText(*trash.Item(0)).find("(from " + Root.Path() + "/tree/"), std::string::npos);
    // Read-only but for its own commands.
    Form->EnableFileMenuItems();
    // Commands that would change ordinary files are disabled while the trash is shown; only the
    // three trash commands stay enabled.
    for (const char *name : {"RenameFileMenu", "DeleteFileMenu", "RecycleFileMenu", "FileMenu_MoveToDir",
                             "NewFileMenu", "FileSystemMenuMenu", "PasteClipboardPictureMenu"})
        EXPECT_FALSE(Form->MenuItem(name)->isEnabled()) << name;
    for (const char *name : {"RestoreTrashItemMenu", "DeleteTrashItemMenu", "EmptyTrashMenu"})
        EXPECT_TRUE(Form->MenuItem(name)->isEnabled()) << name;
    // Items are looked up by their original names, because their titles inside the trash differ
    // from them.
    const auto focus = [&](const std::string &name) {
        for (int i = 0; i < trash.FileList->Count(); ++i)
            if (TrashItemName(trash.TrashItems.at(trash.Item(i)->Title)) == name) trash.FocusIndex(i);
    };
    // Restoring over a name taken meanwhile asks through the overwrite dialog.
    focus("note.txt");
    // The timer clicks the overwrite dialog's button only when that dialog is the active modal
    // widget, answering the question the restore asks.
    QTimer::singleShot(0, [] {
        if (QApplication::activeModalWidget() == OverwriteForm) OverwriteForm->OverThisButton->click();
    });
    EXPECT_TRUE(Form->ClickMenuItem("RestoreTrashItemMenu"));
    EXPECT_EQ(Root.ReadFile("tree/note.txt"), "note");
    // Restoring deeper recreates its removed parent folder tree/gone along with the file inside
    // it.
    focus("deeper");
    EXPECT_TRUE(Form->ClickMenuItem("RestoreTrashItemMenu"));
    EXPECT_EQ(Root.ReadFile("tree/gone/deeper/x"), "x");
    ASSERT_EQ(trash.FileList->Count(), 1);
    // Deleting and emptying after their questions; "No" keeps everything.
    Boxes.Answer = MessageBoxAnswer::No;
    EXPECT_TRUE(Form->ClickMenuItem("DeleteTrashItemMenu"));
    EXPECT_EQ(trash.FileList->Count(), 1);
    Boxes.Answer = MessageBoxAnswer::Yes;
    // The earlier No answer left other.txt in place; this Yes deletes it after the question that
    // names it.
    EXPECT_TRUE(Form->ClickMenuItem("DeleteTrashItemMenu"));
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "Delete \"other.txt\" from the trash for good?");
    EXPECT_TRUE(trash.FileList->Empty);
    // "Empty trash" empties every trash of the user: only where the test's home trash is the
    // only one, so that the trash of another test's mount is left alone.
    RecycleFile(Root / "tree/note.txt");
    // The column is reloaded so that the newly recycled note.txt appears in the list.
    trash.LoadDirectory(false);
    EXPECT_EQ(trash.FileList->Count(), 1);
    if (Platform::UserTrashFolders().size() == 1) {
        EXPECT_TRUE(Form->ClickMenuItem("EmptyTrashMenu"));
        EXPECT_TRUE(trash.FileList->Empty);
        EXPECT_TRUE(fs::is_empty(Root / "data/Trash/files"));
    }
    EXPECT_TRUE(ShownErrors().empty());
    // Its parent is the partitions list with the trash focused; entering that item shows it again.
    Form->EnterParentDirectory(trash, Qt::AltModifier);
    EXPECT_FALSE(trash.TrashShown);
    EXPECT_EQ(trash.ActiveTitle, TrashTitle);
    Form->EnterDirectory(trash, Qt::AltModifier, trash.ActiveTitle);
    EXPECT_TRUE(trash.TrashShown);
}
