// The program's command line: its options, the locations it shows, its usage and version texts.
#include "app/main/CommandLine.h"

#include "Libraries/Install.h"

#include <QByteArray>
#include <QUrl>

#include <cctype>

#ifndef VELMORDIAN_VERSION
// Used when the version macro is not defined, so VersionText still has a value.
#define VELMORDIAN_VERSION "0"
#endif

namespace {

// The window toolkit's own options: taken by it from the command line, never locations. Those
// with a value take the next argument too.
struct TToolkitOption
{
    // The option's name without its leading dashes.
    const char *Name;
    // True when the option takes a value, given either after "=" or as the next argument.
    bool HasValue;
};

// Names are matched exactly, with case.
const TToolkitOption ToolkitOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},     {"display", true},            {"style", true},
    {"stylesheet", true}, {"session", true},            {"name", true},
    {"title", true},      {"geometry", true},           {"qwindowgeometry", true},
    {"qwindowicon", true}, {"qwindowtitle", true},      {"reverse", false},
    {"widgetcount", false}, {"nograb", false},          {"dograb", false},
    {"sync", false},
};

// The toolkit option named by the argument ("-style" or "--style", also "-style=NAME"), or null.
const TToolkitOption *ToolkitOption(const std::string &argument)
{
    // Drops two leading dashes when present, otherwise one, so "--style" and "-style" both give
    // "style".
    std::string name = argument.substr(argument.rfind("--", 0) == 0 ? 2 : 1);
    // An inline value counts only for options that take one, so "-reverse=x" matches nothing and
    // becomes an unknown option.
    const bool inlineValue = name.find('=') != std::string::npos;
    name = name.substr(0, name.find('='));
    for (const auto &option : ToolkitOptions)
        if (name == option.Name && (!inlineValue || option.HasValue)) return &option;
    return nullptr;
}

// "scheme://..." or "file:...": an address rather than a path.
bool IsAddress(const std::string &location)
{
    // "file:" is accepted with or without slashes.
    if (location.rfind("file:", 0) == 0) return true;
    std::size_t i = 0;
    while (i < location.size() &&
           (std::isalnum(static_cast<unsigned char>(location[i])) || location[i] == '+' ||
            location[i] == '-' || location[i] == '.'))
        ++i;
    return i > 0 && std::isalpha(static_cast<unsigned char>(location[0])) &&
           location.compare(i, 3, "://") == 0;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string> &arguments)
{
    TCommandLine line;
    bool optionsEnded = false, help = false, version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Only the first argument is checked for the uninstall parameter, and it is dropped rather
        // than kept as a location.
        if (i == 0 && IsUninstallParameter(argument)) continue;
        // A lone "-", anything not starting with a dash, and every argument after "--" are
        // locations.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            line.Locations.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--new-instance") {
            line.NewInstance = true;
        } else if (const auto *option = ToolkitOption(argument)) {
            // A toolkit option with a separate value also skips that value, so "-style Fusion"
            // adds no location. When the option is last, the loop simply ends.
            if (option->HasValue && argument.find('=') == std::string::npos) ++i;
        } else if (line.UnknownOption.empty()) {
            line.UnknownOption = argument;
        }
    }
    // "--help" anywhere wins, then an unknown option, then "--version".
    if (help)
        line.Action = TCommandLine::clHelp;
    else if (!line.UnknownOption.empty())
        line.Action = TCommandLine::clUnknownOption;
    else if (version)
        line.Action = TCommandLine::clVersion;
    return line;
}

std::string UsageText()
{
    return "Usage: velmordian [OPTION]... [FOLDER | FILE | file://ADDRESS]...\n"
           "Shows each folder (or the folder of each file, with the file focused) in a column\n"
           "of its own, from the active column on. A second start hands its locations to the\n"
           "program that already runs and ends.\n"
           "\n"
           "  -h, --help        print this usage and end\n"
           "      --version     print the program's name and version and end\n"
           "      --new-instance\n"
           "                    run as a separate program even when one already runs\n"
           "      --uninstall   (first) uninstall the installed program\n"
           "  --                every argument after it is a folder or file\n";
}

std::string VersionText()
{
    return std::string("Velmordian ") + VELMORDIAN_VERSION + "\n";
}

std::string AbsoluteLocation(const std::string &location, const std::string &currentDirectory)
{
    // Absolute paths, addresses and the empty string pass through unchanged. "docs" with the
    // current folder /tmp gives /tmp/docs.
    if (location.empty() || location.front() == '/' || IsAddress(location)) return location;
    std::string joined = currentDirectory;
    // A slash is added only when missing, so a current folder of "/" gives "/docs", not "//docs".
    if (joined.empty() || joined.back() != '/') joined += '/';
    return joined + location;
}

std::string LocalPathOfLocation(const std::string &location)
{
    // A plain absolute path is returned untouched, without decoding.
    if (!location.empty() && location.front() == '/') return location;
    if (location.rfind("file:", 0) != 0) return {};
    // An invalid result, or a scheme other than file, gives an empty path.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(location), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) return {};
    const QString host = url.host();
    // Any host other than none or "localhost" means the file is elsewhere, so there is no local
    // path.
    if (!host.isEmpty() && host != QStringLiteral("localhost")) return {};
    // The fully encoded path is decoded into raw bytes rather than a QString, so a percent-encoded
    // byte that is not valid UTF-8 stays exactly that byte.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // The decoded path must still be absolute. "file:relative" decodes to "relative" and is
    // refused.
    if (path.isEmpty() || path.front() != '/') return {};
    return path.toStdString();
}
