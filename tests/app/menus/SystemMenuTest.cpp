// The "System" menu: application entries and mimeapps lists from fixture folders, Exec command
// lines, the menu's items and commands, and the main window's System menu.
#include "app/menus/SystemMenu.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/DesktopApplications.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Sets environment variables for a test and puts the old values back.
class TScopedEnvironment
{
public:
    void Set(const char *name, const std::string &value)
    {
        // Records the old value, or its absence, before changing the variable. An empty value
        // unsets the variable rather than setting it empty; the fixture relies on this for
        // XDG_CURRENT_DESKTOP and the locale variables.
        const char *old = std::getenv(name);
        Saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    ~TScopedEnvironment()
    {
        // Restores in reverse order, so a name set twice ends with the value it had before the
        // first Set, not the one in between.
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    // Each pair holds a variable name and its old value, or nullopt if it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

std::string
EntryText(const std::string &name, const std::string &exec, const std::string &more = {})
{
    // Builds a minimal Application entry. more is appended unchanged, so each of its lines needs
    // its own newline; it may also open further groups, such as a desktop action.
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

// The text of a file once it holds a whole line, waiting up to five seconds for it.
std::string WaitForLine(const std::string &path)
{
    // 100 attempts of 50 ms each give about five seconds, with pending events processed between
    // attempts. The text only counts once it ends in a newline, so a half written line is never
    // returned. On timeout the result is empty, which fails the callers' comparisons.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            std::ifstream in(path);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            if (!text.empty() && text.back() == '\n') return text;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

} // namespace

// Fixture folders: the user's and the system's application entries, a mimeapps list choosing
// the default, and a marker script the entries run.
class SystemMenuTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // Saved so TearDown can restore the global chooser that ChooseNext replaces.
        SavedChooser = ChooseFromSystemMenu;
        // The system's MIME database stays in reach of the fixture data folders.
        const std::string mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("mime"),
                                                        QStandardPaths::LocateDirectory)
                                     .toStdString();
        // The mime folder was located above, while these variables still held the machine's own
        // folders; from here on, data, config and system lookups point into Root.
        Environment.Set("XDG_DATA_HOME", Root / "data");
        Environment.Set("XDG_DATA_DIRS", Root / "system");
        Environment.Set("XDG_CONFIG_HOME", Root / "config");
        Environment.Set("XDG_CONFIG_DIRS", Root / "etc");
        // Empty values unset the variable: no desktop name, so only the plain mimeapps.list
        // applies, and locale settings are the same on every machine.
        Environment.Set("XDG_CURRENT_DESKTOP", "");
        Environment.Set("LANG", "C");
        Environment.Set("LC_ALL", "");
        Environment.Set("LC_MESSAGES", "");
        // Creates the user data folder with a vendor subfolder, the system data folder, config and
        // docs.
        for (const char *folder :
             {"data/applications/vendor", "system/applications", "config", "docs"})
            std::filesystem::create_directories(Root / folder);
        // The link is made only if the machine has a mime folder; it keeps MIME detection of the
        // docs working.
        if (!mime.empty()) std::filesystem::create_directory_symlink(mime, Root / "system/mime");
        // mark.sh appends its arguments as one line to the marker file. Each entry's Exec passes a
        // word naming itself, so the marker shows which command ran and on which files.
        Root.WriteFile("mark.sh", "#!/bin/sh\necho \"$@\" >> " + Marker() + "\n");
        // owner_all gives the owner read, write and execute, so the script can run.
        std::filesystem::permissions(Root / "mark.sh", std::filesystem::perms::owner_all);
        const std::string mark = Root / "mark.sh";
        // The user's editor has one defined action. The "missing" action listed in Actions has no
        // group and is dropped when the entry is read.
        Root.WriteFile(
            "data/applications/fixture-editor.desktop",
            EntryText("Fixture Editor",
                      mark + " editor %f",
                      "MimeType=text/plain;\nComment=Edits text\nActions=new-window;missing;\n"
                      "[Desktop Action new-window]\nName=New window\nExec=" +
                          mark + " action %f\n"));
        // Under the desktop entry rules, a file in a subfolder gets the id
        // "vendor-viewer.desktop", which is the name the mimeapps list uses.
        Root.WriteFile("data/applications/vendor/viewer.desktop",
                       EntryText("Fixture Viewer",
                                 mark + " viewer %F",
                                 "MimeType=text/plain;inode/directory;\n"));
        // Same id as the user's editor. The user folder is searched first, so "Shadowed Editor"
        // never shows.
        Root.WriteFile(
            "system/applications/fixture-editor.desktop",
            EntryText("Shadowed Editor", mark + " shadowed %f", "MimeType=text/plain;\n"));
        // Taken off text/plain by the [Removed Associations] group below.
        Root.WriteFile("system/applications/removed.desktop",
                       EntryText("Removed Editor", mark + " removed %f", "MimeType=text/plain;\n"));
        // gone.desktop does not exist, so the default falls to the viewer, which is then listed
        // first.
        Root.WriteFile("config/mimeapps.list",
                       "[Default Applications]\ntext/plain=gone.desktop;vendor-viewer.desktop;\n"
                       "[Removed Associations]\ntext/plain=removed.desktop;\n");
        WriteBrokenEntries();
        Root.WriteFile("docs/note.txt", "note\n");
        Root.WriteFile("docs/other.txt", "other\n");
    }

    // Entries that must never reach a menu.
    void WriteBrokenEntries()
    {
        // Every entry here sits in the user folder and claims text/plain, so only the reader's
        // checks keep it off the menus. The set covers binary bytes wrapped around a desktop group
        // and followed by every byte value, a name that is not valid UTF-8, an unclosed group
        // header, an unbalanced quote, a missing Exec, a Link type, the Hidden, Terminal and
        // NoDisplay keys, a TryExec program that does not exist, garbage lines and an empty file.
        const std::string mark = Root / "mark.sh";
        std::string binary = "\x7f"
                             "ELF\x02\x01\x01";
        binary += std::string(3, '\0') +
                  "[Desktop Entry]\nType=Application\nName=Binary\nExec=x\nMimeType=text/plain;";
        for (int i = 0; i < 256; ++i)
            binary += static_cast<char>(i);
        const std::pair<const char *, std::string> entries[] = {
            {"binary.desktop", binary},
            {"latin1.desktop", EntryText("Caf\xe9", mark + " latin1 %f", "MimeType=text/plain;\n")},
            {"unclosed.desktop",
             "[Desktop Entry\nType=Application\nName=Unclosed\nExec=x %f\nMimeType=text/plain;"},
            {"quote.desktop", EntryText("Quote", "\"" + mark + " %f", "MimeType=text/plain;\n")},
            {"noexec.desktop",
             "[Desktop Entry]\nType=Application\nName=No Exec\nMimeType=text/plain;\n"},
            {"link.desktop",
             "[Desktop Entry]\nType=Link\nName=Link\nURL=file:///tmp\nMimeType=text/plain;\n"},
            {"hidden.desktop",
             EntryText("Hidden", mark + " %f", "Hidden=true\nMimeType=text/plain;\n")},
            {"terminal.desktop",
             EntryText("Terminal", mark + " %f", "Terminal=true\nMimeType=text/plain;\n")},
            {"nodisplay.desktop",
             EntryText("No Display", mark + " %f", "NoDisplay=true\nMimeType=text/plain;\n")},
            {"tryexec.desktop",
             EntryText(
                 "Try", mark + " %f", "TryExec=/nonexistent/program\nMimeType=text/plain;\n")},
            {"garbage.desktop", "\n\n=\n[]\n[Desktop Entry]\n==\nName\nType=Application=\n"},
            {"empty.desktop", ""},
        };
        for (const auto &[name, text] : entries)
            Root.WriteFile("data/applications/" + std::string(name), text);
    }

    // The file that mark.sh appends to.
    std::string Marker() const { return Root / "marker"; }

    // Chooses the item of that caption the next time a System menu is shown; the shown menus'
    // captions are kept.
    void ChooseNext(const std::string &caption)
    {
        // Replaces the real menu loop. It records the point and the captions of all non-separator
        // actions of each menu shown, and whether the default action is the first action. It then
        // returns the first action whose text equals caption, or nullptr, which the callers treat
        // as nothing chosen.
        ChooseFromSystemMenu = [this, caption](QMenu &menu, QPoint at) -> QAction * {
            ShownAt = at;
            Shown.emplace_back();
            for (QAction *action : menu.actions())
                if (!action->isSeparator()) Shown.back().push_back(action->text().toStdString());
            IsDefaultFirst = menu.defaultAction() == menu.actions().value(0);
            for (QAction *action : menu.actions())
                if (action->text().toStdString() == caption) return action;
            return nullptr;
        };
    }
    void TearDown() override
    {
        // Puts back the chooser saved in SetUp.
        ChooseFromSystemMenu = SavedChooser;
        TStatusTest::TearDown();
    }

    TTempDir Root;
    TScopedEnvironment Environment;
    // The captions of each menu shown, in the order the menus appeared.
    std::vector<std::vector<std::string>> Shown;
    QPoint ShownAt; // the top left corner of the last menu
    bool IsDefaultFirst = false;
    TMenuChooser SavedChooser;
};

TEST_F(SystemMenuTest, ApplicationsForTextFilesDefaultFirstBrokenEntriesLeftOut)
{
    // text/plain must come first among the types detected for note.txt.
    const std::vector<std::string> types = MimeTypesOfPath(Root / "docs/note.txt");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "text/plain");
    std::vector<std::string> names;
    for (const Platform::TDesktopApplication &application :
         Platform::ApplicationsForMimeTypes(types))
        names.push_back(application.Name);
    // The viewer comes first as the default from mimeapps.list. The shadowed editor, the removed
    // entry and every broken entry are absent.
    EXPECT_EQ(names, (std::vector<std::string>{"Fixture Viewer", "Fixture Editor"}));

    const std::vector<TSystemMenuItem> items = SystemMenuItems({Root / "docs/note.txt"});
    std::vector<std::string> captions;
    for (const TSystemMenuItem &item : items)
        captions.push_back(item.Caption);
    // The applications come in the same order, each desktop action follows as "Application:
    // Action", and the fixed file commands come last.
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Fixture Viewer",
                                        "Fixture Editor",
                                        "Fixture Editor: New window",
                                        "Open with...",
                                        "Rename",
                                        "Move to Trash",
                                        "Delete",
                                        "Properties"}));
    // The hint is taken from the editor's Comment key.
    EXPECT_EQ(items[1].Hint, "Edits text");
}

TEST_F(SystemMenuTest, ReadingEntriesCopesWithEveryBrokenFile)
{
    struct TCase
    {
        const char *File;
        bool Read;
    };
    // nodisplay.desktop reads successfully even though the first test keeps it off the list. A
    // missing file and a folder both read as false.
    const TCase cases[] = {{"data/applications/fixture-editor.desktop", true},
                           {"data/applications/binary.desktop", false},
                           {"data/applications/latin1.desktop", false},
                           {"data/applications/unclosed.desktop", false},
                           {"data/applications/quote.desktop", false},
                           {"data/applications/noexec.desktop", false},
                           {"data/applications/link.desktop", false},
                           {"data/applications/hidden.desktop", false},
                           {"data/applications/terminal.desktop", false},
                           {"data/applications/nodisplay.desktop", true},
                           {"data/applications/tryexec.desktop", false},
                           {"data/applications/garbage.desktop", false},
                           {"data/applications/empty.desktop", false},
                           {"data/applications/absent.desktop", false},
                           {"data/applications", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        // A fresh value for each case, so no earlier read leaks into the next.
        Platform::TDesktopApplication application;
        EXPECT_EQ(Platform::ReadDesktopApplication(Root / c.File, application), c.Read);
    }
    Platform::TDesktopApplication editor;
    ASSERT_TRUE(Platform::ReadDesktopApplication(Root / "data/applications/fixture-editor.desktop",
                                                 editor));
    ASSERT_EQ(editor.Actions.size(), 1u) << "an action without its group is left out";
    EXPECT_EQ(editor.Actions[0].Name, "New window");
    EXPECT_EQ(editor.MimeTypes, std::vector<std::string>{"text/plain"});
}

TEST_F(SystemMenuTest, ListsLookedUpInTheirOrder)
{
    // The user data folder comes before the system one.
    EXPECT_EQ(Platform::ApplicationDirectories(),
              (std::vector<std::string>{Root / "data/applications", Root / "system/applications"}));
    // Only list files that exist appear: etc holds none, and no desktop name is set yet.
    EXPECT_EQ(Platform::MimeAppsListFiles(),
              std::vector<std::string>{Root / "config/mimeapps.list"});
    // With the desktop list "Fixture:GNOME", a list named after a desktop in lower case,
    // fixture-mimeapps.list, is looked up before mimeapps.list. No gnome-mimeapps.list exists, so
    // none is listed.
    Environment.Set("XDG_CURRENT_DESKTOP", "Fixture:GNOME");
    Root.WriteFile("config/fixture-mimeapps.list",
                   "[Default Applications]\ntext/plain=fixture-editor.desktop\n");
    EXPECT_EQ(Platform::MimeAppsListFiles(),
              (std::vector<std::string>{Root / "config/fixture-mimeapps.list",
                                        Root / "config/mimeapps.list"}));
    // The desktop list's default now wins over the viewer default from mimeapps.list.
    EXPECT_EQ(Platform::ApplicationsForMimeTypes({"text/plain"}).front().Name, "Fixture Editor");
    // Added associations come before the entries' own types; the chosen one shows even when
    // it asks not to be displayed.
    Root.WriteFile("config/fixture-mimeapps.list",
                   "[Added Associations]\ntext/plain=nodisplay.desktop;\n");
    std::vector<std::string> names;
    // The type is matched regardless of case. Expected order: the default viewer from
    // mimeapps.list, then the added No Display entry, then the editor, which claims the type in
    // its own entry.
    for (const auto &application : Platform::ApplicationsForMimeTypes({"TEXT/Plain"}))
        names.push_back(application.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Fixture Viewer", "No Display", "Fixture Editor"}));
}

TEST(SystemMenuExecTest, CommandLinesOfExecFields)
{
    using TLines = std::vector<std::vector<std::string>>;
    struct TCase
    {
        const char *Exec;
        std::vector<std::string> Files;
        TLines Lines;
    };
    // %f and %u give one command line per file, while %F and %U put all files on one line. %i, %c,
    // %k and %m are dropped, and with no files the field code is left out. An Exec without a field
    // code runs once without the files. Inside quotes, a backslash escapes the quote and the
    // dollar sign; %% gives %. Spaces and tabs separate arguments. An unclosed quote, an empty
    // Exec, or a lone %f with no files give no command at all.
    const TCase cases[] = {
        {"prog %f", {"/a b"}, {{"prog", "/a b"}}},
        {"prog %F", {"/a", "/b"}, {{"prog", "/a", "/b"}}},
        {"prog %U", {"/a", "/b"}, {{"prog", "/a", "/b"}}},
        {"prog %f", {"/a", "/b"}, {{"prog", "/a"}, {"prog", "/b"}}},
        {"prog --file=%u", {"/a", "/b"}, {{"prog", "--file=/a"}, {"prog", "--file=/b"}}},
        {"prog %i %c %k %m %F", {"/a"}, {{"prog", "/a"}}},
        {"prog %f", {}, {{"prog"}}},
        {"prog", {"/a"}, {{"prog"}}},
        {"\"/opt/my app/run\" \"say \\\"hi\\\" \\$HOME\" 100%%",
         {},
         {{"/opt/my app/run", "say \"hi\" $HOME", "100%"}}},
        {"  prog\t-x  ", {}, {{"prog", "-x"}}},
        {"\"prog", {"/a"}, {}},
        {"", {"/a"}, {}},
        {"%f", {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Exec);
        // Each result is a list of argument vectors, one for each command to start.
        EXPECT_EQ(Platform::ExecCommandLines(c.Exec, c.Files), c.Lines);
    }
}

TEST_F(SystemMenuTest, PathsOfTheMenu)
{
    // A real file whose name contains a star.
    Root.WriteFile("docs/a*b", "a literal star");
    struct TCase
    {
        std::string Path;
        std::vector<std::string> Paths;
    };
    // ":/" and "/" both give the root, and a trailing slash is dropped. "*.TXT" matches the lower
    // case .txt files, giving note.txt and then other.txt. The file named a*b comes back once.
    // Paths that don't exist, a relative path and the empty string give nothing.
    const TCase cases[] = {
        {":/", {"/"}},
        {"/", {"/"}},
        {Root / "docs/", {Root / "docs"}},
        {Root / "docs/note.txt", {Root / "docs/note.txt"}},
        {Root / "docs/*.TXT", {Root / "docs/note.txt", Root / "docs/other.txt"}},
        {Root / "docs/a*b", {Root / "docs/a*b"}},
        {Root / "docs/missing.txt", {}},
        {Root / "gone/*.txt", {}},
        {"docs/note.txt", {}},
        {"", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(SystemMenuPaths(c.Path), c.Paths);
    }
}

TEST(SystemMenuPositionTest, CentredBelowOrAboveTheExclusion)
{
    // A 1000 by 800 screen for every case.
    const QRect screen(0, 0, 1000, 800);
    struct TCase
    {
        QPoint Point;
        QSize Size;
        QRect Exclusion;
        QPoint Corner;
    };
    // x is point.x - width/2, e.g. 500-100 = 400, clamped to the screen: 50-100 gives 0, and
    // 990-100 = 890 would end at 1090, so it becomes 1000-200 = 800. The menu goes below the point
    // when 300 fits: 500+300 = 800 fits exactly, but from 501 it goes above, at 501-300 = 201.
    // With an exclusion at 680..699 below point 700, the menu goes above the exclusion's top:
    // 680-300 = 380.
    const TCase cases[] = {
        {{500, 100}, {200, 300}, {}, {400, 100}},
        {{500, 100}, {200, 300}, {QPoint(300, 80), QPoint(700, 99)}, {400, 100}},
        {{500, 700}, {200, 300}, {QPoint(300, 680), QPoint(700, 699)}, {400, 380}},
        {{500, 500}, {200, 300}, {}, {400, 500}},
        {{500, 501}, {200, 300}, {}, {400, 201}},
        {{50, 100}, {200, 300}, {}, {0, 100}},
        {{990, 100}, {200, 300}, {}, {800, 100}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Point.x()) + "," + std::to_string(c.Point.y()));
        EXPECT_EQ(SystemMenuPosition(c.Point, c.Size, c.Exclusion, screen), c.Corner);
    }
}

TEST_F(SystemMenuTest, ChoosingTheDefaultApplicationStartsItWithTheFile)
{
    ChooseNext("Fixture Viewer");
    bool renameChosen = true;
    const std::string note = Root / "docs/note.txt";
    // renameChosen starts true to show that the call clears it when another item is chosen. The
    // title passed in becomes the menu's first caption.
    EXPECT_TRUE(DisplayContextMenu(
        note, nullptr, {10, 10}, {}, Root / "docs/", "System: Active title", renameChosen));
    EXPECT_FALSE(renameChosen);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].at(0), "System: Active title");
    EXPECT_EQ(Shown[0].at(1), "Fixture Viewer");
    EXPECT_TRUE(IsDefaultFirst);
    // The viewer's %F gets the single file.
    EXPECT_EQ(WaitForLine(Marker()), "viewer " + note + "\n");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(SystemMenuTest, DesktopActionsAndListsStartTheirOwnCommands)
{
    // The action's own Exec runs, not the editor's main one.
    ChooseNext("Fixture Editor: New window");
    bool renameChosen = false;
    EXPECT_TRUE(DisplayContextMenu(
        Root / "docs/note.txt", nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_EQ(WaitForLine(Marker()), "action " + Root / "docs/note.txt\n");
    // The marker is removed so the next wait sees only the list command's line.
    std::filesystem::remove(Marker());

    // Several names: the list command gets them all at once, and there is no "Rename".
    ChooseNext("Fixture Viewer");
    // missing.txt is left out. The two existing files go to one viewer command, because %F takes
    // them all at once.
    EXPECT_TRUE(DisplayContextMenuList(Root / "docs/",
                                       {"note.txt", "other.txt", "missing.txt"},
                                       nullptr,
                                       {},
                                       {},
                                       "System",
                                       renameChosen));
    EXPECT_EQ(WaitForLine(Marker()),
              "viewer " + Root / "docs/note.txt " + Root / "docs/other.txt\n");
    EXPECT_EQ(std::count(Shown.back().begin(), Shown.back().end(), "Rename"), 0);
}

TEST_F(SystemMenuTest, RenameTrashDeleteAndNothingChosen)
{
    bool renameChosen = false;
    const std::string note = Root / "docs/note.txt";
    ChooseNext("Rename");
    // Choosing Rename only sets the flag; the file stays in place for the caller to rename.
    EXPECT_TRUE(DisplayContextMenu(note, nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_TRUE(renameChosen);
    EXPECT_TRUE(std::filesystem::exists(note));

    // With an empty caption the chooser returns nullptr, and the flag is cleared.
    ChooseNext("");
    EXPECT_TRUE(DisplayContextMenu(note, nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_FALSE(renameChosen);

    ChooseNext("Delete");
    // Answering No keeps the file; the question names it.
    Boxes.Answer = MessageBoxAnswer::No;
    EXPECT_TRUE(DisplayContextMenu(note, nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Delete \"note.txt\" permanently?");
    EXPECT_TRUE(std::filesystem::exists(note));
    Boxes.Answer = MessageBoxAnswer::Yes;
    EXPECT_TRUE(DisplayContextMenu(note, nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_FALSE(std::filesystem::exists(note));

    ChooseNext("Move to Trash");
    // The file goes to XDG_DATA_HOME's Trash/files folder, here under Root/data.
    EXPECT_TRUE(DisplayContextMenu(
        Root / "docs/other.txt", nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_FALSE(std::filesystem::exists(Root / "docs/other.txt"));
    EXPECT_TRUE(std::filesystem::exists(Root / "data/Trash/files/other.txt"));

    // A missing entry: no menu, no error.
    const std::size_t menus = Shown.size();
    // note.txt was deleted above, so the call returns false without showing a menu or setting an
    // error.
    EXPECT_FALSE(DisplayContextMenu(note, nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_EQ(Shown.size(), menus);
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(SystemMenuTest, AnApplicationThatCannotStartIsAFailure)
{
    // An entry whose program cannot be found on PATH.
    Root.WriteFile(
        "data/applications/absent.desktop",
        EntryText("Absent Program", "velmordian-no-such-program %f", "MimeType=text/plain;\n"));
    ChooseNext("Absent Program");
    bool renameChosen = false;
    // The menu call itself still returns true; the failure goes to FunStatContext, with the
    // program name as its first parameter.
    EXPECT_TRUE(DisplayContextMenu(
        Root / "docs/note.txt", nullptr, {}, {}, Root / "docs/", "System", renameChosen));
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description, "Failed to run file.");
    EXPECT_EQ(FunStatContext.parameter1, "velmordian-no-such-program");
}

// The main window's System menu for its drag source item.
class MainSystemMenuTest : public SystemMenuTest
{
protected:
    void SetUp() override
    {
        // The program's folder points into a temporary Home. Column 0 loads the docs with note.txt
        // as its title and gets the focus. The drag source is column 0 and its focus index, which
        // ShowContextMenu uses below.
        SystemMenuTest::SetUp();
        UsePortableProgramFolder(Home.Path());
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        Form->Columns[0]->LoadDirectory(
            true, -1, -1, std::numeric_limits<int>::min(), -1, Root / "docs/note.txt");
        Form->FocusColumn(0, true);
        Form->DragSourcePosition = 0;
        Form->DragFocusIndex = Form->Columns[0]->FileList->FocusIndex;
    }
    void TearDown() override
    {
        Form.reset();
        // Undoes the program folder override before the base fixture restores the environment and
        // chooser.
        SetProgramDirectoryOverride("");
        SystemMenuTest::TearDown();
    }
    TTempDir Home;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainSystemMenuTest, TheActiveItemItsParentAndTheModifiers)
{
    ASSERT_EQ(Form->Columns[0]->ActiveTitle, Root / "docs/note.txt");
    ChooseNext("Fixture Viewer");
    // Without modifiers, the menu covers the active title, and the viewer gets note.txt.
    // Afterwards the form is no longer busy, and the reload flag has been consumed.
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::NoModifier, -1);
    EXPECT_EQ(WaitForLine(Marker()), "viewer " + Root / "docs/note.txt\n");
    EXPECT_FALSE(Form->ReloadOnNextCheck) << "the check that follows the menu took it";
    EXPECT_FALSE(Form->IsBusy());

    ChooseNext("");
    // Shift shows the parent directory's menu. Its applications are those for a folder; the viewer
    // also claims inode/directory.
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::ShiftModifier, -1);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[1].at(0), "System: Parent directory");
    EXPECT_EQ(Shown[1].at(1), "Fixture Viewer") << "the directory's own applications";
    // Control gives the active reference's menu, the drag flag gives a "System drag:" title, and
    // Alt shows nothing.
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::ControlModifier, -1);
    EXPECT_EQ(Shown.at(2).at(0), "System: Active reference");
    Form->ShowContextMenu(Form->DragFocusIndex, -1, true, Qt::NoModifier, -1);
    EXPECT_EQ(Shown.at(3).at(0), "System drag: Active title");
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::AltModifier, -1);
    EXPECT_EQ(Shown.size(), 4u) << "nothing with Alt";
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainSystemMenuTest, TheFileMenuItemAndTheSelection)
{
    ChooseNext("Fixture Viewer");
    // Opens and hides the file menu so its System menu item can be clicked by object name.
    Form->ShowFileMenuAtFocus(Qt::NoModifier);
    Form->FileMenu->hide();
    EXPECT_TRUE(Form->ClickMenuItem("FileSystemMenuMenu"));
    EXPECT_EQ(WaitForLine(Marker()), "viewer " + Root / "docs/note.txt\n");
    std::filesystem::remove(Marker());

    // With a selection the menu covers the selected items, whatever item was the source.
    TColumn &column = *Form->Columns[0];
    // Every item is marked selected, with the count set to match.
    for (int i = 0; i < column.FileList->Count(); ++i)
        column.Item(i)->Selected = true;
    column.SelectedCount = column.FileList->Count();
    Form->ShowContextMenu(-1, 10, false, Qt::NoModifier, 10);
    EXPECT_EQ(WaitForLine(Marker()),
              "viewer " + Root / "docs/note.txt " + Root / "docs/other.txt\n");
}

TEST_F(MainSystemMenuTest, DragFormOverAContainerIsRefused)
{
    ChooseNext("Fixture Viewer");
    // Marks column 0 as showing a container. The drag form then warns and shows no menu. The index
    // is reset at the end of the test.
    Form->Columns[0]->ContainerIndex = 0;
    Form->ShowContextMenu(Form->DragFocusIndex, -1, true, Qt::NoModifier, -1);
    EXPECT_TRUE(Shown.empty());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Warning");
    EXPECT_EQ(Boxes.Shown[0].Text, "The destination can't be a container.");
    Form->Columns[0]->ContainerIndex = -1;
}

TEST_F(SystemMenuTest, RunningAFileTheDesktopCannotOpenSaysWhy)
{
    const std::string blob = Root / "docs/blob.qqq";
    // Five bytes that no registered application handles; the expected reason reports them as
    // application/octet-stream.
    Root.WriteFile("docs/blob.qqq", std::string("\x01\x02\x00\xff\xfe", 5));
    // A stand-in opener that would leave a mark; it must not be reached for either file.
    std::filesystem::create_directories(Root / "bin");
    std::filesystem::create_directories(Root / "nothing");
    // An xdg-open in Root/bin that would append "opened" to the marker. The final check shows that
    // neither case reaches it.
    Root.WriteFile("bin/xdg-open", "#!/bin/sh\necho opened \"$@\" >> " + Marker() + "\n");
    std::filesystem::permissions(Root / "bin/xdg-open", std::filesystem::perms::owner_all);
    // In the first case PATH holds the opener, but no application exists for the blob's type. In
    // the second, PATH holds only an empty folder, so the opener is missing.
    const struct
    {
        std::string path, file, reason;
    } cases[] = {
        {Root / "bin",
         blob,
         "No application is registered for this type of file (application/octet-stream)."},
        {Root / "nothing", Root / "docs/note.txt", "The desktop's opener \"xdg-open\" is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Scoped to one iteration, so PATH is restored at the end of each.
        TScopedEnvironment path;
        path.Set("PATH", c.path);
        // Clears the status before each run, so each check sees only this run's error.
        FunStatContext.Reset(fsPerfect);
        RunFile(c.file, {}, Root / "docs", false, false);
        EXPECT_TRUE(FunStatContext.IsError());
        EXPECT_EQ(FunStatContext.description, "Failed to run file.");
        EXPECT_EQ(FunStatContext.parameter1, c.file);
        // rfind(reason, 0) == 0 checks that parameter2 starts with reason, so extra detail after
        // it is allowed.
        EXPECT_EQ(FunStatContext.parameter2.rfind(c.reason, 0), 0u) << FunStatContext.parameter2;
        EXPECT_EQ(FunStatContext.systemErrorCode, 0) << "no system call failed";
    }
    EXPECT_FALSE(std::filesystem::exists(Marker()));
}

TEST_F(SystemMenuTest, AnyRegisteredApplicationCountsForTheDesktopsOpener)
{
    // Hidden entries don't count. Terminal and NoDisplay entries do count for the opener, although
    // ApplicationsForMimeTypes leaves them out; a list of one application is expected only for the
    // plain entry, the one without "=true".
    const struct
    {
        const char *name;
        std::string entry; // a desktop entry for image/png, or none
        bool found;
    } cases[] = {
        {"no entry", "", false},
        {"a plain entry", EntryText("Png", "png %f", "MimeType=image/png;\n"), true},
        {"a terminal program",
         EntryText("Png", "png %f", "Terminal=true\nMimeType=image/png;\n"),
         true},
        {"an entry not displayed",
         EntryText("Png", "png %f", "NoDisplay=true\nMimeType=image/png;\n"),
         true},
        {"a hidden entry", EntryText("Png", "png %f", "Hidden=true\nMimeType=image/png;\n"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so each case sees only its own entry; removing a file that isn't there
        // just returns false.
        std::filesystem::remove(Root / "data/applications/png.desktop");
        if (!c.entry.empty()) Root.WriteFile("data/applications/png.desktop", c.entry);
        EXPECT_EQ(Platform::HasApplicationForMimeTypes({"image/png"}), c.found);
        EXPECT_EQ(Platform::ApplicationsForMimeTypes({"image/png"}).size(),
                  c.found && c.entry.find("=true") == std::string::npos ? 1u : 0u);
    }
    // One type with an application is enough; text/plain has several.
    EXPECT_TRUE(Platform::HasApplicationForMimeTypes({"application/x-none", "text/plain"}));
}

TEST_F(MainSystemMenuTest, RightClickOnTheTypeFieldAndOnTheHeaderShowTheSystemMenu)
{
    // Saved here and restored at the end of the test.
    const TProgramOptions saved = ProgramOptions;
    // The type zone's default operation, taken from freshly built options.
    ProgramOptions.RMBTypeOperation = TProgramOptions().RMBTypeOperation;
    ASSERT_EQ(ProgramOptions.RMBTypeOperation, "System menu");
    ProgramOptions.RMBNameOperation = "None";
    // A right click on the header opens the parent directory's System menu.
    ProgramOptions.RMBColumnHeaderOperation = "Parent System menu";
    ProgramOptions.FirstRun = false;
    Form->show();
    TColumn &column = *Form->Columns[0];
    const int other = column.IndexOfName("other.txt");
    ASSERT_GE(other, 0);
    const QRect item = column.FileList->ItemRect(other);

    // The name zone has its own operation; the type zone shows the pressed item's menu.
    ChooseNext("Fixture Viewer");
    const int typeWidth = column.GetTypeFieldWidth(true);
    // A click in the name zone, whose operation is "None", shows no menu.
    QTest::mouseClick(column.FileList,
                      Qt::RightButton,
                      Qt::NoModifier,
                      QPoint(item.left() + typeWidth + 8, item.top() + 2));
    EXPECT_TRUE(Shown.empty());
    // One pixel into the type zone, the menu is for the pressed item, other.txt, not the active
    // note.txt.
    QTest::mouseClick(
        column.FileList, Qt::RightButton, Qt::NoModifier, QPoint(item.left() + 1, item.top() + 2));
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].at(0), "System: Active title");
    EXPECT_EQ(WaitForLine(Marker()), "viewer " + Root / "docs/other.txt\n");
    std::filesystem::remove(Marker());

    // The header's right button: the column's directory, below the header at the mouse's x.
    QTest::mouseClick(column.HeaderButton, Qt::RightButton, Qt::NoModifier, QPoint(20, 4));
    // The header menu covers the column's directory and opens at the header's bottom edge, in
    // global coordinates. The viewer gets the folder without a trailing slash.
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[1].at(0), "System: Parent directory");
    EXPECT_EQ(ShownAt.y(),
              column.HeaderButton->mapToGlobal(QPoint(0, column.HeaderButton->height())).y());
    EXPECT_EQ(WaitForLine(Marker()), "viewer " + Root / "docs\n");
    EXPECT_TRUE(ShownErrors().empty());
    ProgramOptions = saved;
}

TEST_F(MainSystemMenuTest, TrashAndDeleteFromTheMenuReloadTheColumnsAtOnce)
{
    std::filesystem::create_directory(Root / "docs/sub");
    Root.WriteFile("docs/sub/inner.txt", "inner\n");
    TColumn &first = *Form->Columns[0], &second = *Form->Columns[1];
    // Loads the title into the column and makes that column both the active one and the drag
    // source.
    const auto show = [&](TColumn &column, const std::string &title) {
        column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        Form->ActiveColumnIndex = column.Index;
        Form->DragSourcePosition = column.Index;
        Form->DragFocusIndex = column.FileList->FocusIndex;
    };
    show(second, Root / "docs/note.txt");
    show(first, Root / "docs/note.txt");

    // The active item to the trash: both columns showing its directory lose it.
    ChooseNext("Move to Trash");
    // The active note.txt goes to the trash. Both columns drop it at once, other.txt stays, and
    // the header's StrikeOut flag stays off.
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::NoModifier, -1);
    ASSERT_TRUE(std::filesystem::exists(Root / "data/Trash/files/note.txt"));
    EXPECT_LT(first.IndexOfName("note.txt"), 0);
    EXPECT_LT(second.IndexOfName("note.txt"), 0);
    EXPECT_GE(first.IndexOfName("other.txt"), 0);
    EXPECT_FALSE(first.HeaderButton->StrikeOut);

    // Deleted for good.
    show(first, Root / "docs/other.txt");
    ChooseNext("Delete");
    Boxes.Answer = MessageBoxAnswer::Yes;
    // Yes confirms the deletion, and both columns lose other.txt.
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::NoModifier, -1);
    ASSERT_FALSE(std::filesystem::exists(Root / "docs/other.txt"));
    EXPECT_LT(first.IndexOfName("other.txt"), 0);
    EXPECT_LT(second.IndexOfName("other.txt"), 0);

    // The parent directory of the second column's item to the trash: the second column leaves
    // it, the first no longer lists it.
    show(second, Root / "docs/sub/inner.txt");
    show(first, Root / "docs/sub");
    ASSERT_GE(first.IndexOfName("sub"), 0);
    Form->ActiveColumnIndex = 1;
    Form->DragSourcePosition = 1;
    ChooseNext("Move to Trash");
    // Shift with no item index takes the parent of column 1's item, docs/sub, which goes to the
    // trash whole. Column 1 moves up to docs/, and column 0 no longer lists sub.
    Form->ShowContextMenu(-1, -1, false, Qt::ShiftModifier, -1);
    ASSERT_EQ(Shown.back().at(0), "System: Parent directory");
    ASSERT_TRUE(std::filesystem::exists(Root / "data/Trash/files/sub/inner.txt"));
    EXPECT_LT(first.IndexOfName("sub"), 0);
    EXPECT_EQ(ExtractDirectory(second.ActiveTitle), Root / "docs/");

    // Nothing chosen: only a directory that changed meanwhile is read again.
    Root.WriteFile("docs/late.txt", "late\n");
    // late.txt appeared after the last load, so docs has changed. Even with nothing chosen, column
    // 0 reads the folder again and lists late.txt.
    ChooseNext("");
    Form->ShowContextMenu(Form->DragFocusIndex, -1, false, Qt::NoModifier, -1);
    EXPECT_GE(first.IndexOfName("late.txt"), 0);
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_FALSE(Form->IsBusy());
}
