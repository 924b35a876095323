// The program runner: markers filled in, the double-extension question, and real programs started
// with their arguments exactly as given.
#include "app/operations/RunFile.h"

#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/History.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Fixed marker values shared by the marker tests. The titles and references lie in different
// directories, so a case such as "%p%" against "%rp%" shows which of the two a marker read.
TRunMarkerValues Values()
{
    TRunMarkerValues v;
    v.SourceTitle = "/home/ann/photo.jpg";
    v.SourceReference = "/data/pictures/photo.jpg";
    v.DestinationTitle = "/media/usb/notes.txt";
    v.DestinationReference = "/media/usb/real/notes.txt";
    // The resolver gives directories for two holders and echoes any other holder inside angle
    // brackets. The expected text therefore shows which names the substitution handed to it:
    // "%phOper%" becomes "<%phOper%>".
    v.PathHolder = [](const std::string &holder) {
        if (holder == "%phCol2%") return std::string("/srv/second/");
        if (holder == "%phTemp%") return std::string("/tmp/");
        return std::string("<") + holder + ">";
    };
    return v;
}

// A program that writes its arguments (each ended by a NUL byte) and its working directory,
// then renames the record into place so that a reader never sees half of it.
std::string WriteRecorder(const TTempDir &dir, const std::string &name)
{
    const std::string path = dir / name;
    // The record path is written into the script, so the record lands in the test directory
    // whatever working directory the runner gives. pwd goes first as one line, and quoting "$@"
    // keeps every argument whole even with spaces or newlines.
    dir.WriteFile(name,
                  "#!/bin/sh\n"
                  "out=\"" + dir.Path() + "/record\"\n"
                  "{ pwd; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\"\n"
                  "mv \"$out.part\" \"$out\"\n");
    // Without the execute bits the runner could not start the script directly.
    chmod(path.c_str(), 0755);
    return path;
}

// The record of the started program: the working directory, then the arguments; waits for the
// child to write it.
bool ReadRecord(const TTempDir &dir, std::string &workingDirectory, std::vector<std::string> &arguments)
{
    const std::string path = dir / "record";
    // The child runs on its own, so this polls up to 1000 times at 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Only the first newline counts: pwd ends there, and an argument such as "new\nline" comes
    // after it and keeps its newline.
    const std::size_t line = text.find('\n');
    workingDirectory = text.substr(0, line);
    arguments.clear();
    std::string rest = text.substr(line + 1);
    // Every argument was written with a trailing NUL. "a\0b c\0" splits into "a" and "b c", and
    // the loop stops at the end of the text.
    for (std::size_t start = 0; start < rest.size();) {
        const std::size_t end = rest.find('\0', start);
        arguments.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    // Removing the record makes the next wait see only the next run's record, since several tests
    // read more than once from one directory.
    std::filesystem::remove(path);
    return true;
}

// A desktop entry written by the program itself for the target with the argument text.
std::string WriteEntry(const TTempDir &dir, const std::string &name, const std::string &target, const std::string &arguments)
{
    TLinkFile link;
    link.reference = target;
    link.arguments = arguments;
    const std::string path = dir / name;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(link.Save(path, true));
    return path;
}

} // namespace

class RunFileTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // The double-extension question is asked only with this option on, and the tests that
        // expect a message box rely on it.
        ProgramOptions.SecureDoubleExtension = true;
    }
    TTempDir Dir;
};

TEST(RunMarkers, EveryMarkerOfBothPasses)
{
    // A doubled percent gives one literal percent, so "%%t%" ends as the text "%t%" and not as a
    // title. An unknown name or a lone percent stays as written.
    const struct
    {
        const char *Text, *Expected;
    } cases[] = {
        {"%t%", "/home/ann/photo.jpg"},
        {"%r%", "/data/pictures/photo.jpg"},
        {"%p%", "/home/ann/"},
        {"%rp%", "/data/pictures/"},
        {"%t-e%", "/home/ann/photo"},
        {"%n%", "photo.jpg"},
        {"%n-e%", "photo"},
        {"%e%", ".jpg"},
        {"%dt%", "/media/usb/notes.txt"},
        {"%dr%", "/media/usb/real/notes.txt"},
        {"%dp%", "/media/usb/"},
        {"%drp%", "/media/usb/real/"},
        {"%dt-e%", "/media/usb/notes"},
        {"%dn%", "notes.txt"},
        {"%dn-e%", "notes"},
        {"%de%", ".txt"},
        {"%dt% %t%", "/media/usb/notes.txt /home/ann/photo.jpg"},
        {"100%%", "100%"},
        {"%%t%", "%t%"},
        {"%phCol2%x", "/srv/second/x"},
        {"%phTemp%%n%", "/tmp/photo.jpg"},
        {"%phOper% %SystemRoot%", "<%phOper%> <%SystemRoot%>"},
        {"%unknown% 5%", "%unknown% 5%"},
        {"a%t_cl%b%t_cl%", "ab%t_cl%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubstituteRunMarkers(c.Text, Values()).Text, c.Expected) << c.Text;
    // Clipboard markers set flags rather than text: "%r_cl%" asks for references only. The table's
    // last row shows only the first "%t_cl%" removed, while a second one stays as text.
    EXPECT_TRUE(SubstituteRunMarkers("%r_cl%", Values()).ClipReferences);
    EXPECT_FALSE(SubstituteRunMarkers("%r_cl%", Values()).ClipTitles);
}

TEST(RunMarkers, AValuePutInIsNeverReadAgain)
{
    TRunMarkerValues v = Values();
    // The value holds a marker and a doubled percent. It must come out unchanged, not as
    // "/x/aphoto.jpgb%", so a value put in is never scanned again.
    v.SourceTitle = "/x/a%n%b%%";
    EXPECT_EQ(SubstituteRunMarkers("%t%", v).Text, "/x/a%n%b%%");
}

TEST(RunMarkers, ArgumentsFollowTheLinkOrComeAfterIt)
{
    bool clipT = false, clipR = false;
    const TRunMarkerValues v = Values();
    // With markers in the link's words, each word is substituted in place and nothing is appended.
    EXPECT_EQ(RunArgumentsOf({"%dt%", "%t%"}, v.SourceTitle, true, v, clipT, clipR),
              (std::vector<std::string>{"/media/usb/notes.txt", "/home/ann/photo.jpg"}));
    // No marker: the parameter, then the destination, come after the link's own words.
    EXPECT_EQ(RunArgumentsOf({"-v"}, "a b", true, v, clipT, clipR),
              (std::vector<std::string>{"-v", "a b", "/media/usb/notes.txt"}));
    // "%f" counts as a marker too. It becomes the source title from the values rather than the
    // parameter "a b", and nothing is appended.
    EXPECT_EQ(RunArgumentsOf({"%f"}, "a b", true, v, clipT, clipR),
              (std::vector<std::string>{"/home/ann/photo.jpg"}));
}

TEST(RunMarkers, DoubleExtensionQuestion)
{
    const struct
    {
        const char *Title;
        const char *Extension; // in the question; null: no question
    } cases[] = {{"/d/photo.jpg.sh", "\".SH\""},
                 {"/d/Photo.jpg.exe", "\".EXE\""},
                 {"/d/archive.tar", nullptr},
                 {"/d/.bashrc", nullptr},
                 {"/d/noextension", nullptr},
                 {"/d/my.dir/file", nullptr}};
    for (const auto &c : cases) {
        // An empty question means no prompt. The rows show that a leading dot as in ".bashrc", a
        // single extension, and a dot in a directory name all yield none.
        const std::string question = DoubleExtensionQuestion(c.Title);
        if (!c.Extension) {
            EXPECT_EQ(question, "") << c.Title;
            continue;
        }
        // rfind from position 0 is a starts-with check: the question must open with the title and
        // then the upper-cased last extension in quotes.
        EXPECT_EQ(question.rfind(std::string("File title \"") + c.Title + "\".\n\nFile extension " + c.Extension, 0), 0u)
            << question;
        EXPECT_NE(question.find("Examples: \"Photo.jpg.exe\",\n\"Song.mp3.exe\", \"Text.doc.exe\".\n\nSTART ANYWAY?"),
                  std::string::npos);
    }
}

TEST_F(RunFileTest, SendDragEntryGetsDestinationAndSourceInItsWorkingDirectory)
{
    const std::string recorder = WriteRecorder(Dir, "recorder");
    // The entry uses a destination marker, a source marker and a doubled percent, so the program
    // receives destination, source and "100%" in that order.
    const std::string entry = WriteEntry(Dir, "Compare.desktop", recorder, "%dt% %t% 100%%");
    std::filesystem::create_directories(Dir / "work");
    // The last argument is the working directory, checked through the record's pwd line.
    MyRunFileWithDest(entry, Dir / "a.txt", Dir / "b.txt", true, false, {}, Dir / "work");
    ASSERT_FALSE(FunStatContext.IsError()) << FunStatContext.description;
    std::string cwd;
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(Dir, cwd, args));
    EXPECT_EQ(cwd, Dir / "work");
    EXPECT_EQ(args, (std::vector<std::string>{Dir / "b.txt", Dir / "a.txt", "100%"}));
}

TEST_F(RunFileTest, AwkwardNamesArriveAsOneArgumentByteForByte)
{
    const std::string recorder = WriteRecorder(Dir, "recorder");
    const std::string entry = WriteEntry(Dir, "Send.desktop", recorder, "");
    // Each name carries shell syntax, quotes, a newline or a marker. It must arrive as one
    // argument byte for byte: no shell splitting and no substitution inside the parameter.
    const std::string names[] = {"two words", "quo\"te's", "$HOME", "a;rm -rf x", "back`tick`", "new\nline",
                                 "%t% literal"};
    for (const std::string &name : names) {
        const std::string title = Dir / name;
        // Straight to the program, and through a link that adds the parameter.
        for (const std::string &file : {recorder, entry}) {
            // Reset each time so an error from an earlier run cannot mask or fake this one.
            FunStatContext.Reset(fsPerfect);
            MyRunFile(file, title, Dir.Path(), true, false, {});
            ASSERT_FALSE(FunStatContext.IsError()) << FunStatContext.description;
            std::string cwd;
            std::vector<std::string> args;
            ASSERT_TRUE(ReadRecord(Dir, cwd, args)) << name;
            // The entry has no argument text and no destination is given, so the parameter is the
            // only argument, just as when the program is started directly.
            EXPECT_EQ(args, std::vector<std::string>{title}) << name;
        }
    }
}

TEST_F(RunFileTest, DoubleExtensionAsksAndNoStopsWithoutError)
{
    const std::string program = WriteRecorder(Dir, "photo.jpg.sh");
    // No must stop the start quietly: no error, one box naming ".SH", and no record because the
    // program never ran.
    Boxes.Answer = MessageBoxAnswer::No;
    FilesHistory.Clear();
    MyRunFile(program, {}, Dir.Path(), false, false, {});
    EXPECT_FALSE(FunStatContext.IsError());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].Text.find("File extension \".SH\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Dir / "record"));

    Boxes.Answer = MessageBoxAnswer::Yes;
    MyRunFile(program, "x", Dir.Path(), true, false, {});
    std::string cwd;
    std::vector<std::string> args;
    ASSERT_TRUE(ReadRecord(Dir, cwd, args));
    EXPECT_EQ(args, std::vector<std::string>{"x"});

    // One extension: no question.
    const std::string tar = WriteRecorder(Dir, "archive.tar");
    // The answer is still Yes here. The empty list of boxes proves no question was asked, and the
    // record proves the program ran.
    Boxes.Shown.clear();
    MyRunFile(tar, {}, Dir.Path(), false, false, {});
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_TRUE(ReadRecord(Dir, cwd, args));
}

TEST_F(RunFileTest, PlayListsGoToThePlayer)
{
    Dir.WriteFile("songs.mpl", "a.mp3\n");
    std::string played;
    // A ".mpl" file goes to the play-list hook with its full path instead of being started.
    OnRunPlayList = [&played](const std::string &list) { played = list; };
    MyRunFile(Dir / "songs.mpl", {}, {}, false, false, {});
    // The hook is cleared before the checks so no later test calls a lambda that refers to this
    // test's local.
    OnRunPlayList = nullptr;
    EXPECT_EQ(played, Dir / "songs.mpl");
    EXPECT_FALSE(FunStatContext.IsError());
}

TEST_F(RunFileTest, BadEntriesFail)
{
    // One entry has an unterminated quote in Exec, the other names a program that cannot be found;
    // both must end in an error.
    Dir.WriteFile("Broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\nExec=\"unterminated\n");
    Dir.WriteFile("Missing.desktop",
                  "[Desktop Entry]\nType=Application\nName=Missing\nExec=no-such-program-velmordian %f\n");
    for (const char *name : {"Broken.desktop", "Missing.desktop"}) {
        FunStatContext.Reset(fsPerfect);
        MyRunFile(Dir / name, Dir / "a", Dir.Path(), true, false, {});
        EXPECT_TRUE(FunStatContext.IsError()) << name;
    }
    FunStatContext.Reset(fsPerfect);
    MyRunFile(Dir / "nothing-here", {}, {}, false, false, {});
    EXPECT_TRUE(FunStatContext.IsError());
    EXPECT_EQ(FunStatContext.description, "Failed to run file.");
}

TEST_F(RunFileTest, ADesktopEntryNamedLikeAPictureAsksToo)
{
    const std::string recorder = WriteRecorder(Dir, "recorder");
    // ".desktop" is the last extension of "Photo.jpg.desktop", so this entry is questioned like
    // any double extension.
    const std::string entry = WriteEntry(Dir, "Photo.jpg.desktop", recorder, "");
    Boxes.Answer = MessageBoxAnswer::No;
    MyRunFile(entry, {}, Dir.Path(), false, false, {});
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].Text.find("File extension \".DESKTOP\""), std::string::npos);
    EXPECT_FALSE(FunStatContext.IsError());
}

TEST_F(RunFileTest, AProgramTheUserMayNotStartFails)
{
    // The directory must be enterable by others, so that only the program's 0700 mode refuses the
    // run.
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    const std::string program = WriteRecorder(Dir, "private");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    // RunAsNobody gives -1 when it cannot switch users. Inside, each return code names the check
    // that failed.
    const int result = RunAsNobody([&] {
        // A process still running as root ignores mode bits, so 100 makes the test skip rather
        // than fail.
        if (::geteuid() == 0) return 100;
        FunStatContext.Reset(fsPerfect);
        MyRunFile(program, "x", "/", true, false, {});
        if (!FunStatContext.IsError()) return 1;
        if (FunStatContext.description != "Failed to run file.") return 2;
        return 0;
    });
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
    // The refused program never ran, so there is no record.
    EXPECT_FALSE(std::filesystem::exists(Dir / "record"));
}
