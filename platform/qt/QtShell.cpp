// Starting programs and handing files and addresses to the desktop, through Qt.
#include "platform/Shell.h"

#include "platform/DesktopApplications.h"

#include "platform/qt/QtSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>

namespace Platform {
namespace {

// The freedesktop program that opens a file or an address with the user's application.
constexpr const char *DesktopOpener = "xdg-open";

// Text that starts with '/' becomes a file URL, so "/home/a b.txt" is read as a path containing a
// space. Anything else is parsed as an address in tolerant mode.
QUrl UrlOf(const std::string &pathOrAddress)
{
    const QString text = QString::fromStdString(pathOrAddress);
    if (!text.isEmpty() && text.front() == QLatin1Char('/')) return QUrl::fromLocalFile(text);
    return QUrl(text, QUrl::TolerantMode);
}

// Reports true only when a normal method reply comes back. An unconnected bus, an error reply or a
// timeout all give false. Connecting and the call are each bounded by SessionBusTimeout.
bool CallSessionBus(QDBusMessage call)
{
    // A bus that does not answer costs the window half a second at most.
    QDBusConnection bus = SessionBusWithin(SessionBusTimeout);
    if (!bus.isConnected()) return false;
    return bus.call(call, QDBus::Block, SessionBusTimeout).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Splits with Qt's shell-like quoting, so quoted words stay whole: 'code --wait "my file"' gives
// code, --wait and my file. Empty text gives an empty list.
std::vector<std::string> SplitCommandLine(const std::string &text)
{
    std::vector<std::string> arguments;
    for (const QString &argument : QProcess::splitCommand(QString::fromStdString(text)))
        arguments.push_back(argument.toStdString());
    return arguments;
}

// Returns the executable's full path, or an empty string when it is not found. Callers treat empty
// as "not installed".
std::string FindInPath(const std::string &name)
{
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

// Starts the program without waiting for it. On failure errno is set to ENOEXEC, so callers that
// report through errno always have a value to show.
bool StartDetached(const std::string &program,
                   const std::vector<std::string> &arguments,
                   const std::string &directory)
{
    QStringList list;
    for (const std::string &argument : arguments) list << QString::fromStdString(argument);
    const bool started = QProcess::startDetached(
        QString::fromStdString(program), list, QString::fromStdString(directory));
    if (!started) errno = ENOEXEC;
    return started;
}

// The checks run in order: the opener must be present, then (for local files only) an application
// must exist for the file's type, then the open itself. Each failure leaves its own message.
// failure is cleared first, so on success it is empty.
bool OpenWithDefaultApplication(const std::string &pathOrAddress, std::string &failure)
{
    failure.clear();
    const QUrl url = UrlOf(pathOrAddress);
    if (FindInPath(DesktopOpener).empty()) {
        failure = std::string("The desktop's opener \"") + DesktopOpener +
                  "\" is missing, so files and addresses cannot be opened with their applications "
                  "(it comes with the package xdg-utils).";
        return false;
    }
    // The file's type and all its ancestors are offered together, so a file whose own type has no
    // application still passes when an application handles a parent type. Addresses skip this
    // check.
    if (url.isLocalFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
        std::vector<std::string> types{type.name().toStdString()};
        for (const QString &ancestor : type.allAncestors())
            types.push_back(ancestor.toStdString());
        if (!HasApplicationForMimeTypes(types)) {
            failure = "No application is registered for this type of file (" + types.front() + ").";
            return false;
        }
    }
    if (QDesktopServices::openUrl(url)) return true;
    failure = std::string("The desktop's opener \"") + DesktopOpener + "\" could not be started.";
    return false;
}

// Asks the desktop portal to open the file, with "ask" set so the user picks the application. The
// empty first argument is the parent window identifier. Any failure of the bus or the portal sets
// errno to ENOTSUP.
bool OpenWithChooser(const std::string &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenURI"));
    QVariantMap options;
    options.insert(QStringLiteral("ask"), true);
    call << QString() << UrlOf(path).toString(QUrl::FullyEncoded) << options;
    const bool called = CallSessionBus(call);
    if (!called) errno = ENOTSUP;
    return called;
}

// Returns the first installed terminal, in the listed order, with the option it uses to run a
// command, e.g. {"/usr/bin/xterm", "-e"}. Appending a command to this prefix runs it inside the
// terminal. Returns empty when none is found.
std::vector<std::string> TerminalCommandPrefix()
{
    const struct
    {
        const char *Program;
        const char *RunOption;
    } terminals[] = {{"x-terminal-emulator", "-e"},
                     {"gnome-terminal", "--"},
                     {"konsole", "-e"},
                     {"xfce4-terminal", "-x"},
                     {"xterm", "-e"}};
    for (const auto &terminal : terminals) {
        const std::string found = FindInPath(terminal.Program);
        if (!found.empty()) return {found, terminal.RunOption};
    }
    return {};
}

std::vector<std::string> UsersTerminal()
{
    static const char *const knownTerminals[] = {
        "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal",
        "lxterminal", "qterminal", "tilix", "terminator", "alacritty", "kitty", "foot",
        "wezterm", "xterm", "urxvt", "rxvt", "st"};
    // TERMINAL wins when its first word resolves. A word with '/' must itself be executable; a
    // bare name is looked up in PATH. The resolved path then replaces that word, and the other
    // words stay as arguments.
    const QByteArray chosen = qgetenv("TERMINAL").trimmed();
    if (!chosen.isEmpty()) {
        std::vector<std::string> command = SplitCommandLine(chosen.toStdString());
        if (!command.empty()) {
            const std::string found = command.front().find('/') != std::string::npos
                                          ? (QFileInfo(QString::fromStdString(command.front())).isExecutable()
                                                 ? command.front()
                                                 : std::string())
                                          : FindInPath(command.front());
            if (!found.empty()) {
                command.front() = found;
                return command;
            }
        }
    }
    // Fallback: the first known terminal found in PATH, returned as the program path alone,
    // without a run option.
    for (const char *terminal : knownTerminals) {
        const std::string found = FindInPath(terminal);
        if (!found.empty()) return {found};
    }
    return {};
}

namespace {

// Whether the editor command runs inside a terminal: the editors that only draw on a terminal,
// and an Emacs told not to open a window. Anything else ("gedit", "code --wait") opens a window
// of its own.
bool IsTerminalEditor(const std::vector<std::string> &editor)
{
    static const char *const terminalEditors[] = {"vi",  "vim", "nvim", "view", "nano", "pico", "micro",
                                                  "joe", "jed", "ne",   "mcedit", "ed", "ex",   "kak",
                                                  "hx",  "helix", "mg", "le",  "jove", "dte", "tilde"};
    // Compares the base name. "/usr/bin/vim" has its last '/' at index 8, so substr(9) gives
    // "vim". For "nano", rfind returns npos, and npos + 1 wraps to 0, giving the whole word. The
    // caller must pass a non-empty editor.
    const std::string name = editor.front().substr(editor.front().rfind('/') + 1);
    for (const char *terminal : terminalEditors)
        if (name == terminal) return true;
    // For Emacs every word is checked, including the program word itself.
    if (name == "emacs" || name == "emacsclient")
        for (const std::string &option : editor)
            if (option == "-nw" || option == "-t" || option == "--tty" || option == "--no-window-system")
                return true;
    return false;
}

} // namespace

bool EditInUsersEditor(const std::string &file, const std::string &directory, std::string &failure)
{
    failure.clear();
    // VISUAL is tried before EDITOR, and the desktop's plain-text applications come last. The
    // first candidate that starts wins.
    for (const char *variable : {"VISUAL", "EDITOR"}) {
        const QByteArray value = qgetenv(variable);
        if (value.trimmed().isEmpty()) continue;
        std::vector<std::string> editor = SplitCommandLine(value.toStdString());
        // A variable is skipped when it is blank, splits into nothing, or its first word is not
        // found in PATH.
        if (editor.empty() || FindInPath(editor.front()).empty()) continue;
        std::vector<std::string> command;
        // Example: EDITOR="nano -w" with the terminal prefix {"/usr/bin/xterm", "-e"} gives
        // program "/usr/bin/xterm" and arguments {"-e", "nano", "-w", file}. A windowed editor
        // starts directly, with the file last.
        if (IsTerminalEditor(editor)) {
            command = TerminalCommandPrefix();
            if (command.empty()) continue; // a terminal editor without a terminal
        }
        command.insert(command.end(), editor.begin(), editor.end());
        command.push_back(file);
        const std::string program = command.front();
        command.erase(command.begin());
        if (StartDetached(program, command, directory)) return true;
    }
    // Only the first command line of each Exec expansion is used. A bare program name is resolved
    // through PATH, and the application's own working directory is preferred over the caller's.
    const std::vector<TDesktopApplication> editors = ApplicationsForMimeTypes({"text/plain"});
    for (const TDesktopApplication &application : editors) {
        const auto lines = ExecCommandLines(application.Exec, {file});
        if (lines.empty() || lines.front().empty()) continue;
        std::vector<std::string> arguments(lines.front().begin() + 1, lines.front().end());
        std::string program = lines.front().front();
        if (program.find('/') == std::string::npos) program = FindInPath(program);
        if (program.empty()) continue;
        const std::string where = application.WorkingDirectory.empty() ? directory : application.WorkingDirectory;
        if (StartDetached(program, arguments, where)) return true;
    }
    // This is reached only when every candidate was skipped or failed to start.
    failure = "No editor was found: set VISUAL or EDITOR, or install an application for plain text.";
    return false;
}

} // namespace Platform
