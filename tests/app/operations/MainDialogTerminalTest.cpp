// "Open terminal here": the terminal chosen by TERMINAL, else x-terminal-emulator, else a common
// one in PATH, started in the active column's folder without a shell; a clear message when
// there is none.
#include "tests/app/main/MainWindowTestFixture.h"

#include <QElapsedTimer>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

class MainDialogTerminalTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        for (const char *name : {"PATH", "TERMINAL"}) {
            const char *value = std::getenv(name);
            Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(Bin);
        ::setenv("PATH", Bin.c_str(), 1);
        ::unsetenv("TERMINAL");
        // A folder whose name a shell would read as commands.
        Folder = Dir / "it's $(touch pwned) ; here";
        fs::create_directories(Folder);
        Dir.WriteFile("it's $(touch pwned) ; here/a.txt", "a");
        Col().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Folder + "/a.txt");
    }
    void TearDown() override
    {
        for (const auto &[name, value] : Saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        TMainWindowTest::TearDown();
    }
    // A stand-in terminal that writes where it started and its arguments, one a line.
    void MakeTerminal(const std::string &name)
    {
        const std::string path = Bin + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n{ pwd; echo \"" << name << "\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                            << Dir.Path() << "/started'\n";
        ::chmod(path.c_str(), 0755);
    }
    std::string Started()
    {
        QElapsedTimer watch;
        watch.start();
        while (!fs::exists(Dir / "started") && watch.elapsed() < 5000) QCoreApplication::processEvents();
        // The file is written in one go by the stand-in.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100) QCoreApplication::processEvents();
        const std::string text = fs::exists(Dir / "started") ? Dir.ReadFile("started") : "";
        fs::remove(Dir / "started");
        return text;
    }
    TTempDir Dir;
    std::string Bin = Dir / "bin";
    std::string Folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(MainDialogTerminalTest, TheTerminalStartsInTheFolderChosenByTerminalThenTheDesktopsThenACommonOne)
{
    MakeTerminal("xterm");
    EXPECT_TRUE(Main->ClickMenuItem("OpenTerminalHereMenu"));
    EXPECT_EQ(Started(), Folder + "\nxterm\n");
    MakeTerminal("x-terminal-emulator");
    Main->Com_OpenTerminalHere();
    EXPECT_EQ(Started(), Folder + "\nx-terminal-emulator\n");
    // TERMINAL wins, with its arguments.
    MakeTerminal("my-term");
    ::setenv("TERMINAL", "my-term --hold \"two words\"", 1);
    Main->Com_OpenTerminalHere();
    EXPECT_EQ(Started(), Folder + "\nmy-term\n--hold\ntwo words\n");
    // A TERMINAL that names nothing installed falls back.
    ::setenv("TERMINAL", "no-such-terminal", 1);
    Main->Com_OpenTerminalHere();
    EXPECT_EQ(Started(), Folder + "\nx-terminal-emulator\n");
    EXPECT_FALSE(fs::exists(Folder + "/pwned"));
    EXPECT_FALSE(fs::exists(Dir / "pwned"));
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogTerminalTest, WithoutATerminalItSaysSo)
{
    Main->Com_OpenTerminalHere();
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to open a terminal."});
    EXPECT_NE(Window.Memo.find("No terminal was found"), std::string::npos) << Window.Memo;
}
