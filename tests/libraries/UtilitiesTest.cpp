// Numbers from texts, truth texts, registry texts, fitting, hashes and the shift-state tests.
#include "Libraries/Utilities.h"

#include "Libraries/MyRandom.h"
#include "Libraries/Program.h"
#include "Libraries/Sha1.h"
#include "platform/Locale.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using UtilitiesTest = TStatusTest;

TEST_F(UtilitiesTest, IntegersFromTexts)
{
    struct TCase
    {
        const char *Text;
        std::int32_t Value;
        bool Ok;
        bool ConversionFailed;
    };
    // Limits 1..10 and default 5 apply to every case. In-range numbers are returned as they are;
    // out-of-range numbers give the default and false with no error; empty text gives the default
    // and true; anything malformed or beyond int32 gives the default, false, and an error message.
    const TCase cases[] = {
        {"7", 7, true, false},
        {"+7", 7, true, false},
        {"-3", 5, false, false},
        {"11", 5, false, false},
        {"10", 10, true, false},
        {"", 5, true, false},
        {"12a", 5, false, true},
        {"2147483648", 5, false, true},
        {"-2147483649", 5, false, true},
        {" 7", 5, false, true},
        {"+-5", 5, false, true},
        {"+-0", 5, false, true},
        {"-+5", 5, false, true},
        {"++5", 5, false, true},
        {"+", 5, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // value starts at 0 and every expected value is nonzero, so each case shows that the
        // output is always written.
        std::int32_t value = 0;
        EXPECT_EQ(CheckIntFromText(c.Text, 1, 10, value, 5), c.Ok);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(FunStatContext.IsError(), c.ConversionFailed);
        if (c.ConversionFailed) {
            EXPECT_EQ(FunStatContext.description,
                      "Unhandled exception: '" + std::string(c.Text) + "' is not a valid integer value.");
        }
        // GetIntFromText returns the same value as CheckIntFromText for every case.
        EXPECT_EQ(GetIntFromText(c.Text, 1, 10, 5), c.Value);
    }
    std::int32_t value = 0;
    // Empty text falls back to the default, but a default of 50 outside 1..10 still makes the
    // check fail.
    EXPECT_FALSE(CheckIntFromText("", 1, 10, value, 50)) << "a default outside the limits";
    // With no limits, INT32_MIN is accepted, while one below it is rejected as a conversion
    // failure in the cases above.
    EXPECT_EQ(GetIntFromText("-2147483648"), INT32_MIN);
    EXPECT_EQ(IntegerLimitsWarning(1, 10, 5),
              "Integer value outside limits.\nIt will be set to default.\n    * Minimum = 1\n    * "
              "Maximum = 10\n    * Default = 5");
}

TEST_F(UtilitiesTest, RealsReadWithAPointWhateverTheLocale)
{
    // The locale name is copied into a std::string because a later setlocale call may overwrite
    // the text the returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A German numeric locale uses a comma as decimal separator, so these checks show that the
    // reading ignores it.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Platform::SetLocaleName("de_DE");
    bool invalid = true;
    EXPECT_DOUBLE_EQ(GetRealFromText("2.5", invalid), 2.5);
    EXPECT_FALSE(invalid);
    // In each failing case the result equals the third argument, as it does for the empty text,
    // which alone among them leaves invalid false.
    EXPECT_DOUBLE_EQ(GetRealFromText("2,5", invalid, 1, 10, 0), 1);
    EXPECT_TRUE(invalid);
    EXPECT_DOUBLE_EQ(GetRealFromText("11", invalid, 1, 10, 0), 1);
    EXPECT_TRUE(invalid);
    EXPECT_DOUBLE_EQ(GetRealFromText("", invalid, 3, 10, 0), 3);
    EXPECT_FALSE(invalid);
    // 1e400 overflows a double, so the result is 0 and invalid is set even without limits.
    EXPECT_DOUBLE_EQ(GetRealFromText("1e400", invalid), 0);
    EXPECT_TRUE(invalid);
    EXPECT_DOUBLE_EQ(GetRealFromText("+-2.5", invalid, 1, 10, -10), 1);
    EXPECT_TRUE(invalid);
    std::setlocale(LC_NUMERIC, saved.c_str());
    Platform::SetLocaleName("en_US");
    EXPECT_EQ(RealLimitsWarning(0.5, 2, 1),
              "Real value outside limits.\nIt will be set to default.\n    * Minimum = 0.5\n    * "
              "Maximum = 2\n    * Default = 1");
    // Truth texts are exact and upper-case, so "true" reads as false.
    EXPECT_EQ(BoolText(true), "TRUE");
    EXPECT_TRUE(TextBool("TRUE"));
    EXPECT_FALSE(TextBool("true"));
}

TEST_F(UtilitiesTest, FitSizeAndScaleToFixed)
{
    struct TCase
    {
        const char *Name;
        int SourceWidth, SourceHeight, BoxWidth, BoxHeight;
        bool Enlarge, Stretch;
        double Tolerance;
        int MinimumSize;
        int Width, Height;
        bool Stretched;
    };
    // Worked values: 400x300 into 100x100 scales by 0.25 to 100x75, and 300x600 gives 50x100.
    // Enlarging 50x40 takes the smaller factor, 2, for 100x80. Stretching fills the box and
    // returns true, while a 4:1 source beyond tolerance 1.5 stays proportional at 100x25.
    const TCase cases[] = {
        {"shrink", 400, 300, 100, 100, false, false, 0, 0, 100, 75, false},
        {"small stays", 50, 40, 100, 100, false, false, 0, 0, 50, 40, false},
        {"enlarge", 50, 40, 100, 100, true, false, 0, 0, 100, 80, false},
        {"tall", 300, 600, 100, 100, false, false, 0, 0, 50, 100, false},
        {"stretch", 400, 300, 100, 100, false, true, 0, 0, 100, 100, true},
        {"skew beyond tolerance", 400, 100, 100, 100, false, true, 1.5, 0, 100, 25, false},
        {"too small to enlarge", 50, 40, 100, 100, true, false, 0, 60, 50, 40, false},
        {"empty source", 0, 40, 100, 100, true, false, 0, 0, 0, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        double ratio = 0;
        // Outputs start at -1, so the 0x0 of the empty source shows that they were written.
        int width = -1, height = -1;
        EXPECT_EQ(FitSize(c.SourceWidth, c.SourceHeight, c.BoxWidth, ratio, height, width, c.Enlarge,
                          c.Stretch, c.Tolerance, c.MinimumSize, c.BoxHeight),
                  c.Stretched);
        EXPECT_EQ(width, c.Width);
        EXPECT_EQ(height, c.Height);
    }
    int width = 0, height = 0;
    EXPECT_TRUE(ScaleToFixed(400, 300, 200, height, width, false, 0, true, false, true));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_TRUE(ScaleToFixed(400, 300, 0, height, width, false, 30, true, true, false));
    // 40 is 400*30/300, the width that keeps 4:3 at a height of 30.
    EXPECT_EQ(width, 40);
    EXPECT_TRUE(ScaleToFixed(400, 300, 100, height, width, false, 100, true, true, true));
    // 75 is 300*100/400, the height that keeps 4:3 at a width of 100.
    EXPECT_EQ(height, 75);
    EXPECT_FALSE(ScaleToFixed(400, 300, 100, height, width, false, 100, false, true, true));
}

TEST_F(UtilitiesTest, Hashes)
{
    std::string digest;
    // One SHA160 pass over "abc" gives the well-known SHA-1 digest of that text in upper-case hex.
    ASSERT_TRUE(HashText("abc", "SHA160", 1, digest));
    EXPECT_EQ(digest, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // An empty algorithm name with 2 must give the same text as Sha1HexText over the raw digest of
    // one SHA-1 pass. MD5 is refused.
    ASSERT_TRUE(HashText("abc", "", 2, digest));
    const TSha1Digest once = [] {
        TSha1 hasher;
        hasher.Update("abc", 3);
        return hasher.Final();
    }();
    EXPECT_EQ(digest, Sha1HexText(once.data(), once.size()));
    EXPECT_FALSE(HashText("abc", "MD5", 1, digest));
    const std::regex hex10("[0-9A-F]{10}"), hex20("[0-9A-F]{20}"), hex40("[0-9A-F]{40}");
    // The lengths are 10, 20 and 40 upper-case hex characters for 1, 2 and 3, and two calls must
    // differ.
    EXPECT_TRUE(std::regex_match(RandomHashText(1), hex10));
    EXPECT_TRUE(std::regex_match(RandomHashText(2), hex20));
    EXPECT_TRUE(std::regex_match(RandomHashText(3), hex40));
    EXPECT_NE(RandomHashText(3), RandomHashText(3));
}

// From now on getrandom fails in this process with ENOSYS, as on a kernel without it; false
// where the kernel refuses the filter.
static bool BreakTheKernelsRandomGenerator()
{
    // Loads the system call number. A match on getrandom falls through to return ENOSYS as the
    // error; any other call skips one step to ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // sock_fprog counts its filter steps in an unsigned short, hence the cast.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // PR_SET_NO_NEW_PRIVS must come first, since without it an unprivileged process may not
    // install a seccomp filter.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(UtilitiesTest, NoPasswordComesFromTheClockWhenTheKernelGivesNoRandomNumbers)
{
    // The filter cannot be removed once installed, so it goes into a forked child. Exit code 99
    // means that the kernel refused it, and 1 to 4 name the check that failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves the child without running the test framework's exit handlers.
        if (!BreakTheKernelsRandomGenerator()) _exit(99);
        FunStatContext.Reset(fsPerfect);
        // Without getrandom, RandomHashText must return empty text and report ENOSYS rather than
        // produce a password.
        const std::string password = RandomHashText(1);
        if (!password.empty()) _exit(1);
        if (FunStatContext.description != "Failed to get random numbers from the system.") _exit(2);
        if (FunStatContext.systemErrorCode != ENOSYS) _exit(3);
        std::uint32_t words[4] = {};
        FunStatContext.Reset(fsPerfect);
        // Random.Fill must report an error in the same situation.
        Random.Fill(words, 4);
        _exit(FunStatContext.IsError() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "this kernel refuses a system call filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UtilitiesTest, RegistryTextsAndTheUninstallEntry)
{
    TTempDir config;
    // Registry texts go to a temporary config folder; a missing value reads as empty text with no
    // error.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    EXPECT_EQ(GetProgramRegistryText("Velmordian", "", "OptionsPath"), "");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    SetProgramRegistryText("Velmordian", "", "OptionsPath", "/data/options");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(GetProgramRegistryText("Velmordian", "", "OptionsPath"), "/data/options");
    SetUninstallRegistry("Velmordian", "Velmordian", "/opt/v/Velmordian --uninstall");
    // The uninstall entry is readable under LocalMachine. Deleting it empties DisplayName but
    // leaves the program's own value in place.
    EXPECT_EQ(GetRegistryText(TRegistryRoot::LocalMachine, "Software\\Velmordian\\Uninstall\\Velmordian",
                              "UninstallString"),
              "/opt/v/Velmordian --uninstall");
    DeleteUninstallerRegistry("Velmordian");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(GetRegistryText(TRegistryRoot::LocalMachine, "Software\\Velmordian\\Uninstall\\Velmordian",
                              "DisplayName"),
              "");
    EXPECT_EQ(GetProgramRegistryText("Velmordian", "", "OptionsPath"), "/data/options");

    // A store the user may not write: checked without root's privileges.
    const int code = RunAsNobody([&] {
        SetProgramRegistryText("Velmordian", "", "OptionsPath", "/elsewhere");
        return FunStatContext.description == "Failed to write registry value." &&
                       FunStatContext.systemErrorCode != 0
                   ? 0
                   : 1;
    });
    if (code < 0) GTEST_SKIP() << "cannot switch to the user nobody on this machine";
    EXPECT_EQ(code, 0);
    // The test unsets XDG_CONFIG_HOME afterwards instead of restoring an earlier value.
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(UtilitiesTest, WallpaperOfAMissingFileFails)
{
    // A missing picture must fail with its path in parameter1.
    SetFileAsWallpaper("/nonexistent/picture.jpg");
    EXPECT_EQ(FunStatContext.description, "Failed to set wallpaper.");
    EXPECT_EQ(FunStatContext.parameter1, "/nonexistent/picture.jpg");
}

TEST_F(UtilitiesTest, ShiftStateKeepsOnlyTheKeyboardPart)
{
    // Mouse buttons such as ssLeft are dropped from the keyboard part, but ssDouble is not, so
    // shift with double is not shift only.
    const TShiftState ctrlLeft = ShiftBit(ssCtrl) | ShiftBit(ssLeft);
    EXPECT_TRUE(ShiftIsOnly(ctrlLeft, ssCtrl));
    EXPECT_TRUE(ShiftHas(ctrlLeft, ssCtrl));
    EXPECT_FALSE(ShiftHas(ctrlLeft, ssLeft)) << "buttons are not part of it";
    EXPECT_TRUE(ShiftIsEmpty(ShiftBit(ssRight) | ShiftBit(ssMiddle)));
    // The pair may be given in either order, but both keys must be present.
    EXPECT_TRUE(ShiftIsOnlyPair(ShiftBit(ssShift) | ShiftBit(ssAlt), ssAlt, ssShift));
    EXPECT_FALSE(ShiftIsOnlyPair(ShiftBit(ssShift), ssAlt, ssShift));
    EXPECT_FALSE(ShiftIsOnly(ShiftBit(ssShift) | ShiftBit(ssDouble), ssShift));
}

TEST_F(UtilitiesTest, MemoryAndProgramPaths)
{
    std::uint64_t total = 0, available = 0, pageTotal = 0, pageAvailable = 0;
    MemoryStatus(total, available, pageTotal, pageAvailable);
    // Available memory never exceeds the total, and the page total includes at least the physical
    // total.
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_GE(pageTotal, total);
    EXPECT_EQ(ProgramDirectoryFile("Errors.log"), ProgramDirectory() + "Errors.log");
    EXPECT_EQ(ProgramFileName(), "velmordian_libraries_tests");

    TTempDir dir;
    // Given a file path, the working path becomes its folder with a trailing '/'. A missing folder
    // fails and falls back to TemporaryDirectory().
    SetProgramWorkingPath(dir / "file.txt");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(ProgramWorkingPath(), dir.Path() + "/");
    SetProgramWorkingPath("/nonexistent/dir/file.txt");
    EXPECT_EQ(FunStatContext.description, "Failed to set working path.");
    EXPECT_EQ(ProgramWorkingPath(), TemporaryDirectory());
}
