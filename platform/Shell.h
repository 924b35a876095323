// Starting programs and handing files and addresses to the desktop.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// Splits a command line into arguments: spaces separate, double quotes group, a tripled quote
// stands for a quote character.
std::vector<std::string> SplitCommandLine(const std::string &text);
// The full path of a program name found in PATH; empty when none.
std::string FindInPath(const std::string &name);
// Starts a program detached from this one; false when it could not start (errno).
bool StartDetached(const std::string &program,
                   const std::vector<std::string> &arguments,
                   const std::string &directory);
// Opens a file or an address with the desktop's default application through the desktop's
// opener. False, with the reason in words for the user in failure, when the opener is missing,
// when no application is registered for the file's MIME type, or when the opener does not start.
bool OpenWithDefaultApplication(const std::string &pathOrAddress, std::string &failure);
// Lets the user choose the application for a file (the desktop portal's chooser).
bool OpenWithChooser(const std::string &path);

// Opens the file in the user's editor: $VISUAL, else $EDITOR, in a terminal emulator (those
// editors work in a terminal), else the default application for plain text. False, with the
// reason in words, when none of them could be started.
bool EditInUsersEditor(const std::string &file, const std::string &directory, std::string &failure);
// The terminal emulator found in PATH and the arguments that make it run a command after them;
// empty when there is none.
std::vector<std::string> TerminalCommandPrefix();
// The user's terminal as a command: $TERMINAL (a program, with arguments), else
// x-terminal-emulator, else the first of the common terminal emulators found in PATH; the
// program's full path comes first. Empty when none is found.
std::vector<std::string> UsersTerminal();

} // namespace Platform
