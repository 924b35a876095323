// "Open with": our own chooser of the applications from the desktop entries and the mimeapps
// lists.
#pragma once

#include <string>
#include <vector>

class QWidget;

// An application the chooser offers.
struct TOpenWithChoice
{
    std::string Name;
    std::string Exec;
    std::string WorkingDirectory;
};

// The applications registered for the file's MIME types (the default first), and every other
// application that asks to be displayed, sorted by name without regard to case.
void OpenWithChoices(const std::string &file,
                     std::vector<TOpenWithChoice> &registered,
                     std::vector<TOpenWithChoice> &others);
// Starts the application's command for the file in the directory (the application's own folder
// when it names one). Error: "Failed to run file." (program, errno)
void StartChosenApplication(const TOpenWithChoice &choice, const std::string &file, const std::string &directory);
// Shows the chooser for the file below the mouse (through ChooseFromSystemMenu) and starts the
// chosen application; "Desktop chooser..." hands the file to the desktop's own chooser.
// Errors: those of StartChosenApplication; "Failed to run file." (file) from the desktop chooser.
void ChooseApplicationFor(const std::string &file, const std::string &directory, QWidget *owner);
