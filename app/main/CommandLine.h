// The program's command line: its options, the locations it shows, its usage and version texts.
#pragma once

#include <string>
#include <vector>

// What a command line asks for.
struct TCommandLine
{
    enum TAction
    {
        // Start the file manager (or the installer) with the locations.
        clRun,
        // Print the usage to standard output and end with 0.
        clHelp,
        // Print the program's name and version to standard output and end with 0.
        clVersion,
        // An option the program does not know: the usage to standard error, end with 2.
        clUnknownOption
    };
    TAction Action = clRun;
    // "--new-instance": run as a separate instance even when one already serves the session.
    bool NewInstance = false;
    // The folders, files and "file://" addresses, in their order.
    std::vector<std::string> Locations;
    // The option that was not understood.
    std::string UnknownOption;
};

// Reads the arguments after the program's name. "--help" and "-h", "--version" and
// "--new-instance" are the program's options, "--" ends the options, and the options of the
// window toolkit ("-platform NAME", "-session ID", ...) are left to it; any other argument that
// begins with "-" is an unknown option. A first argument that asks the installer to uninstall
// ("/Uninstall", "--uninstall") is no location.
TCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The usage text, ending with a line feed.
std::string UsageText();
// "Velmordian " and the version, ending with a line feed.
std::string VersionText();

// A location as a running instance can use it from any folder: a relative path joined to the
// folder it was given in, an address as it is.
std::string AbsoluteLocation(const std::string &location, const std::string &currentDirectory);
// The local path of a location: a path as it is; a "file://" address (of no host or
// "localhost") decoded byte for byte, so that a name that is not UTF-8 still names its file;
// empty for an address of another scheme or host.
std::string LocalPathOfLocation(const std::string &location);
// The most locations one request shows, one a column.
constexpr int MaximumShownLocations = 10;
