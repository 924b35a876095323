// The command line: options, locations, and the addresses a second start hands over.
#include "app/main/CommandLine.h"
#include "app/main/SingleInstance.h"

#include <gtest/gtest.h>

namespace {

// One row gives the arguments, the expected action, the new-instance flag, the locations in order
// and the unknown option recorded.
struct TCase
{
    std::vector<std::string> Arguments;
    TCommandLine::TAction Action;
    bool NewInstance;
    std::vector<std::string> Locations;
    std::string UnknownOption;
};

} // namespace

TEST(CommandLineTest, OptionsAndLocations)
{
    using L = TCommandLine;
    // In these rows help beats an unknown option, which beats version; the unknown option is still
    // recorded when help wins, and a location given before an option is kept.
    const TCase cases[] = {
        {{}, L::clRun, false, {}, ""},
        {{"--help"}, L::clHelp, false, {}, ""},
        {{"-h"}, L::clHelp, false, {}, ""},
        {{"/tmp", "--help"}, L::clHelp, false, {"/tmp"}, ""},
        {{"--version"}, L::clVersion, false, {}, ""},
        {{"--bogus"}, L::clUnknownOption, false, {}, "--bogus"},
        {{"-x"}, L::clUnknownOption, false, {}, "-x"},
        // An unknown option wins over "--version", "--help" over both.
        {{"--version", "--bogus"}, L::clUnknownOption, false, {}, "--bogus"},
        {{"--bogus", "--help"}, L::clHelp, false, {}, "--bogus"},
        {{"--new-instance", "/a", "b c"}, L::clRun, true, {"/a", "b c"}, ""},
        // After "--" everything is a location, even "--help"; "-" alone is one too.
        {{"--", "--help", "-x"}, L::clRun, false, {"--help", "-x"}, ""},
        {{"-"}, L::clRun, false, {"-"}, ""},
        // The window toolkit's own options and their values are not locations.
        {{"-platform", "offscreen", "/a"}, L::clRun, false, {"/a"}, ""},
        {{"--style=fusion", "-session", "1234", "/a"}, L::clRun, false, {"/a"}, ""},
        {{"-reverse", "file:///a"}, L::clRun, false, {"file:///a"}, ""},
        // The installer's first parameter is no location.
        {{"/Uninstall"}, L::clRun, false, {}, ""},
        {{"--uninstall"}, L::clRun, false, {}, ""},
        {{"/a", "/Uninstall"}, L::clRun, false, {"/a", "/Uninstall"}, ""},
    };
    for (const TCase &c : cases) {
        std::string shown;
        // Brackets around each argument make empty arguments and ones holding spaces visible in
        // the trace.
        for (const std::string &a : c.Arguments) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const TCommandLine line = ParseCommandLine(c.Arguments);
        EXPECT_EQ(line.Action, c.Action);
        EXPECT_EQ(line.NewInstance, c.NewInstance);
        EXPECT_EQ(line.Locations, c.Locations);
        EXPECT_EQ(line.UnknownOption, c.UnknownOption);
    }
}

TEST(CommandLineTest, UsageAndVersionTexts)
{
    // The version text starts with the program's name and a space, ends with a newline and holds
    // at least one digit.
    EXPECT_EQ(VersionText().rfind("Velmordian ", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
    EXPECT_NE(VersionText().find_first_of("0123456789"), std::string::npos);
    // The usage text must name each of the three options.
    for (const char *option : {"--help", "--version", "--new-instance"})
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
}

TEST(CommandLineTest, LocationsBecomeAbsoluteAndLocal)
{
    const struct
    {
        // A relative location is joined to the folder with a single slash whether or not the
        // folder ends in one; a file URL stays as given and is decoded only when made local, %20
        // turning into a space; another host or scheme gives an empty local path.
        std::string Location, Folder, Absolute, Local;
    } cases[] = {
        {"/a/b", "/x", "/a/b", "/a/b"},
        {"b c", "/x", "/x/b c", "/x/b c"},
        {"b", "/x/", "/x/b", "/x/b"},
        {"file:///a/b%20c", "/x", "file:///a/b%20c", "/a/b c"},
        {"file://localhost/a", "/x", "file://localhost/a", "/a"},
        // A name that is not UTF-8 keeps its bytes.
        {"file:///a/%FF%FE.txt", "/x", "file:///a/%FF%FE.txt", "/a/\xFF\xFE.txt"},
        // Not a file of this computer.
        {"file://otherhost/a", "/x", "file://otherhost/a", ""},
        {"https://example.org/a", "/x", "https://example.org/a", ""},
        {"smb://server/share", "/x", "smb://server/share", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Location);
        const std::string absolute = AbsoluteLocation(c.Location, c.Folder);
        EXPECT_EQ(absolute, c.Absolute);
        EXPECT_EQ(LocalPathOfLocation(absolute), c.Local);
    }
}

TEST(CommandLineTest, ASecondStartHandsItsLocationsOverAsAddressesThatKeepEveryByte)
{
    // A relative location is made absolute under the folder and percent-encoded into a file URL,
    // so a space becomes %20 and each byte of a non-ASCII name becomes its own escape, while a URL
    // with another scheme passes through unchanged.
    const std::vector<std::string> addresses =
        AddressesOfLocations({"rel dir/é", "/abs/\xFF name", "https://example.org/x"}, "/home/ann");
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[0], "file:///home/ann/rel%20dir/%C3%A9");
    EXPECT_EQ(addresses[1], "file:///abs/%FF%20name");
    EXPECT_EQ(addresses[2], "https://example.org/x");
    // Decoding the address gives back the raw byte, so nothing is lost in the hand-over.
    EXPECT_EQ(LocalPathOfLocation(addresses[1]), "/abs/\xFF name");
}
