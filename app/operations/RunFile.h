// The program runner behind every "run": a link's command line with its markers filled in, the
// double-extension question, the launched-files history, play-lists for the media player, and
// the start itself (never through a shell: each argument reaches the program as it stands).
#pragma once

#include <functional>
#include <string>
#include <vector>

// What the markers of a command line stand for.
struct TRunMarkerValues
{
    std::string SourceTitle;
    std::string SourceReference;
    std::string DestinationTitle;
    std::string DestinationReference;
    // The value of a path holder ("%phTemp%", "%phCol2%", ...); asked only for holders the
    // text holds. Null: holders stay as written.
    std::function<std::string(const std::string &holder)> PathHolder;
};

// One text after substitution, and what its clipboard markers asked for.
struct TRunMarkerResult
{
    std::string Text;
    bool ClipTitles = false;     // "%t_cl%" was present
    bool ClipReferences = false; // "%r_cl%" was present
    bool UsedSource = false;      // a source or destination marker was present
};

// Replaces the markers of one text: the source and destination markers ("%t%", "%r%", "%p%",
// "%rp%", "%t-e%", "%n%", "%n-e%", "%e%" and their "%d...%" forms), the clipboard markers
// (their first occurrence is removed), the path holders and "%%" (a percent sign). The text is
// read once from left to right, so a value put in is never read again as a marker.
TRunMarkerResult SubstituteRunMarkers(const std::string &text, const TRunMarkerValues &values);
// Every path holder the runner knows, in the order it tries them.
const std::vector<std::string> &RunPathHolders();
// SubstituteRunMarkers with this program's path holders (the well-known folders, the board's
// column directories); a clipboard marker puts the titles (or references) of the drag source
// column's selection on the clipboard.
std::string SubstituteProgramMarkers(const std::string &text, TRunMarkerValues values);

// The question asked before running a title whose name without its last extension still has
// an extension; empty when the name has at most one extension.
std::string DoubleExtensionQuestion(const std::string &title);

// Runs a play-list in the media player; the player sets it when it exists. Without it a play-list
// opens with its desktop application.
extern std::function<void(const std::string &playList)> OnRunPlayList;

// Runs the file (a desktop entry's target, with its arguments filled in from the parameters and
// the destination title): asks about a double extension when the option asks for it, adds the
// file to the launched-files history, hands a play-list to the player, else starts it (ELF files
// and "#!" scripts directly, in the working directory; anything else with its desktop
// application). With quoteParameters the parameters are one argument, else they are split like
// a command line. verb "print" and "properties" go to the desktop. Errors: those of the link
// reader, "Failed to run file." (file, errno or reason).
void MyRunFileWithDest(const std::string &file,
                       const std::string &parameters,
                       const std::string &destination,
                       bool quoteParameters,
                       bool maximized,
                       const std::string &verb,
                       const std::string &directory);
void MyRunFile(const std::string &file,
               const std::string &parameters,
               const std::string &directory,
               bool quoteParameters,
               bool maximized,
               const std::string &verb);

// MyRunFile with the parameters as arguments already: each reaches the program as it stands,
// never split again.
void MyRunFileWithArguments(const std::string &file,
                            const std::vector<std::string> &arguments,
                            const std::string &directory);

// The argument vector started for a program and its arguments: the words of a link's argument
// text, each with its markers filled in; when none of them names the source, the parameters (as
// one argument with quoteParameters, else split) and the destination follow. Pure: the
// references and path holders come from values.
std::vector<std::string> RunArgumentsOf(const std::vector<std::string> &linkWords,
                                        const std::string &parameters,
                                        bool quoteParameters,
                                        const TRunMarkerValues &values,
                                        bool &clipTitles,
                                        bool &clipReferences);
// The same with the parameters as arguments already.
std::vector<std::string> RunArgumentsOf(const std::vector<std::string> &linkWords,
                                        const std::vector<std::string> &parameterWords,
                                        const TRunMarkerValues &values,
                                        bool &clipTitles,
                                        bool &clipReferences);

// Opens the file (a link's target) with the "Edit.desktop" entry of the options folder, else in
// the user's editor. Shown: "Failed to edit file."
void EditFile(const std::string &title);
