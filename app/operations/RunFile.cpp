// The program runner: markers, the double-extension question, the history, play-lists and the
// start.
#include "app/operations/RunFile.h"

#include "app/media/MediaPlayer.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/History.h"
#include "Libraries/Program.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/Shell.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// When set, a play-list target is handed to this instead of being started.
std::function<void(const std::string &playList)> OnRunPlayList;

namespace {

constexpr const char *ThisUnit = "RunFile";

// The title without its extension.
std::string WithoutExtension(const std::string &title)
{
    // Whatever ExtractExtension returns is cut from the end. An empty extension leaves the title
    // whole.
    return title.substr(0, title.size() - ExtractExtension(title).size());
}

// Which value pair a marker reads, or which clipboard copy it requests.
enum TMarkerKind
{
    mkSource,
    mkDestination,
    mkClipTitles,
    mkClipReferences
};

struct TMarker
{
    const char *Text;
    TMarkerKind Kind;
    // Picks the text from the chosen side's title and reference.
    std::string (*Value)(const std::string &title, const std::string &reference);
};

// Each value function gets the chosen side's title and reference and uses only one of them.
std::string TitleOf(const std::string &t, const std::string &) { return t; }
std::string ReferenceOfTitle(const std::string &, const std::string &r) { return r; }
std::string ParentOf(const std::string &t, const std::string &) { return ExtractDirectory(t); }
std::string ReferenceParentOf(const std::string &, const std::string &r) { return ExtractDirectory(r); }
std::string TitleWithoutExtension(const std::string &t, const std::string &) { return WithoutExtension(t); }
std::string NameOf(const std::string &t, const std::string &) { return ExtractName(t); }
std::string NameWithoutExtension(const std::string &t, const std::string &) { return WithoutExtension(ExtractName(t)); }
std::string ExtensionOf(const std::string &t, const std::string &) { return ExtractExtension(t); }
// The clipboard markers insert no text; they only raise a flag in the result.
std::string Nothing(const std::string &, const std::string &) { return {}; }

// The first pass, in the order the markers are tried.
const TMarker Markers[] = {
    {"%t%", mkSource, TitleOf},
    {"%r%", mkSource, ReferenceOfTitle},
    {"%p%", mkSource, ParentOf},
    {"%rp%", mkSource, ReferenceParentOf},
    {"%t-e%", mkSource, TitleWithoutExtension},
    {"%n%", mkSource, NameOf},
    {"%n-e%", mkSource, NameWithoutExtension},
    {"%e%", mkSource, ExtensionOf},
    {"%dt%", mkDestination, TitleOf},
    {"%dr%", mkDestination, ReferenceOfTitle},
    {"%dp%", mkDestination, ParentOf},
    {"%drp%", mkDestination, ReferenceParentOf},
    {"%dt-e%", mkDestination, TitleWithoutExtension},
    {"%dn%", mkDestination, NameOf},
    {"%dn-e%", mkDestination, NameWithoutExtension},
    {"%de%", mkDestination, ExtensionOf},
    {"%t_cl%", mkClipTitles, Nothing},
    {"%r_cl%", mkClipReferences, Nothing},
};

// Desktop launchers' own codes for "the file goes here".
bool IsFileFieldCode(const std::string &word)
{
    // A link word equal to one of these codes becomes the source title as one whole argument, or
    // disappears when there is no source.
    return word == "%f" || word == "%F" || word == "%u" || word == "%U";
}

// Tried only after the markers and "%%". The column holders run from %phCol1% to %phCol10%.
std::vector<std::string> MakePathHolders()
{
    std::vector<std::string> holders{"%phOper%",
                                     "%SystemRoot%",
                                     "%phSys%",
                                     "%phTemp%",
                                     "%phDesk%",
                                     "%phDocs%",
                                     "%phProgLinks%",
                                     "%phProgFiles%",
                                     "%ProgramFiles%",
                                     "%phFavor%"};
    // "%phCol10%" before "%phCol1%" would not matter (the closing "%" differs); kept in order.
    for (int i = 1; i <= 10; ++i) holders.push_back("%phCol" + std::to_string(i) + "%");
    return holders;
}

// The value of a path holder for this program: the well-known folders and the directories of
// the board's columns.
std::string ProgramPathHolder(const std::string &holder)
{
    // These two holders give the same path.
    if (holder == "%phOper%" || holder == "%SystemRoot%") return GetOperatorPath();
    if (holder == "%phSys%") return GetSystemPath();
    if (holder == "%phTemp%") return GetTempPathA();
    const struct
    {
        const char *Holder;
        int Folder;
    } folders[] = {{"%phDesk%", sfDesktop},
                   {"%phDocs%", sfDocuments},
                   {"%phProgLinks%", sfStartMenuPrograms},
                   {"%phProgFiles%", sfProgramFiles},
                   {"%ProgramFiles%", sfProgramFiles},
                   {"%phFavor%", sfFavourites}};
    for (const auto &f : folders) {
        if (holder != f.Holder) continue;
        // The folder's path, made or not: a path holder never makes a folder.
        return GetSystemDirectoryPathIfPresent(f.Folder);
    }
    if (holder.rfind("%phCol", 0) == 0 && MainForm) {
        // The number starts after the six characters of "%phCol", and atoi stops at the closing
        // "%". For example, "%phCol3%" gives column index 2.
        const int column = std::atoi(holder.c_str() + 6) - 1;
        if (column < 0 || column >= 10) return {};
        return ExtractDirectory(MainForm->Columns[column]->ActiveTitle);
    }
    return {};
}

// The reset discards any failure status the lookup left behind, so an unresolvable reference gives
// only its own (possibly empty) text and never a reported error.
std::string QuietReference(const std::string &title)
{
    if (title.empty()) return {};
    const std::string reference = GetWhenReference(title);
    FunStatContext.Reset(fsPerfect);
    return reference;
}

// The titles (or references) of the drag source column's selection, else its active title,
// one a line on the clipboard.
void ClipSourceTitles(bool references)
{
    if (!MainForm) return;
    std::vector<std::string> titles;
    MainForm->DragSourceColumn().SelectedTitles(titles, false);
    std::string text;
    for (const std::string &title : titles)
        text += (text.empty() ? "" : "\n") + (references ? QuietReference(title) : title);
    if (!text.empty()) CopyTextToClipboard(text);
    FunStatContext.Reset(fsPerfect);
}

// Starts the program with exactly these arguments, or opens any other file with its desktop
// application.
void StartFile(TFunScope &Fun,
               const std::string &file,
               const std::vector<std::string> &arguments,
               const std::string &directory,
               const std::string &verb)
{
    // These two verbs go to RunVerb with the file and directory only. The arguments are not used.
    if (verb == "print" || verb == "properties") {
        RunVerb(file, verb, directory);
        Fun.CalleeFailed();
        return;
    }
    std::string program = file;
    // URLs and mailto: addresses are never searched for on the PATH or tested for existence.
    const bool address = file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
    // A bare name without "/" is looked up on the PATH. A path containing "/" is used as given.
    if (!address && file.find('/') == std::string::npos) program = Platform::FindInPath(file);
    if (program.empty()) {
        Fun.Raise("Failed to run file.", file, {}, ENOENT);
        return;
    }
    // A share that stopped answering is said so, instead of holding the window.
    for (const std::string &path : {address ? std::string() : program, directory})
        if (!FileSystemAnswers(Fun, path)) return;
    // A working directory that went away (a removed stick, say) gives the temporary directory.
    std::string workingDirectory = directory;
    // Falls back from the given directory to the program's working path, then to the temporary
    // directory.
    if (workingDirectory.empty() || !IsDirectoryPath(workingDirectory)) workingDirectory = ProgramWorkingPath();
    if (workingDirectory.empty() || !IsDirectoryPath(workingDirectory)) workingDirectory = TemporaryDirectory();
    if (!address && IsDirectlyExecutable(program)) {
        // The arguments reach the program one by one, with no shell splitting or expanding them.
        if (!Platform::StartDetached(program, arguments, workingDirectory))
            Fun.RaiseLastError("Failed to run file.", file);
        return;
    }
    // A file that is not executable must exist, and is then opened by the desktop's default
    // application without the arguments.
    if (!address && !PathExists(program)) {
        Fun.Raise("Failed to run file.", file, {}, ENOENT);
        return;
    }
    std::string failure;
    if (!Platform::OpenWithDefaultApplication(program, failure)) Fun.Raise("Failed to run file.", file, failure);
}

} // namespace

const std::vector<std::string> &RunPathHolders()
{
    // Built once, on the first call.
    static const std::vector<std::string> holders = MakePathHolders();
    return holders;
}

// The text is scanned once from left to right. Text produced by a substitution is never scanned
// again. At each "%", the markers are tried in table order, then "%%", then the path holders;
// otherwise the "%" is copied alone. For example, "%%t%" gives the literal text "%t%": "%t%" does
// not match at the first character, "%%" does, and then "t" and the last "%" are copied as they
// are.
TRunMarkerResult SubstituteRunMarkers(const std::string &text, const TRunMarkerValues &values)
{
    TRunMarkerResult result;
    const auto at = [&text](std::size_t i, const char *marker) {
        return text.compare(i, std::strlen(marker), marker) == 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            result.Text += text[i++];
            continue;
        }
        bool matched = false;
        for (const TMarker &marker : Markers) {
            if (!at(i, marker.Text)) continue;
            const std::size_t length = std::strlen(marker.Text);
            switch (marker.Kind) {
            case mkSource:
                result.Text += marker.Value(values.SourceTitle, values.SourceReference);
                result.UsedSource = true;
                break;
            case mkDestination:
                result.Text += marker.Value(values.DestinationTitle, values.DestinationReference);
                // A destination marker also sets UsedSource. RunArgumentsOf then adds neither the
                // parameters nor the destination.
                result.UsedSource = true;
                break;
            case mkClipTitles:
                // For example, "%t_cl% %t_cl%" gives " %t_cl%" with ClipTitles set.
                if (result.ClipTitles) result.Text += marker.Text; // only the first one goes
                result.ClipTitles = true;
                break;
            case mkClipReferences:
                if (result.ClipReferences) result.Text += marker.Text;
                result.ClipReferences = true;
                break;
            }
            i += length;
            matched = true;
            break;
        }
        if (matched) continue;
        if (at(i, "%%")) {
            result.Text += '%';
            i += 2;
            continue;
        }
        for (const std::string &holder : RunPathHolders()) {
            if (text.compare(i, holder.size(), holder) != 0) continue;
            // Without a PathHolder function, the holder stays in the text as it is.
            result.Text += values.PathHolder ? values.PathHolder(holder) : holder;
            i += holder.size();
            matched = true;
            break;
        }
        if (!matched) result.Text += text[i++];
    }
    return result;
}

std::string SubstituteProgramMarkers(const std::string &text, TRunMarkerValues values)
{
    // values is taken by copy so the program's own path holders can be set without touching the
    // caller's values.
    values.PathHolder = ProgramPathHolder;
    const TRunMarkerResult result = SubstituteRunMarkers(text, values);
    // The clipboard copies are a side effect that follows the substitution.
    if (result.ClipTitles) ClipSourceTitles(false);
    if (result.ClipReferences) ClipSourceTitles(true);
    return result.Text;
}

std::string DoubleExtensionQuestion(const std::string &title)
{
    // Only the name is examined, so dots in directory names never count.
    const std::string name = ExtractName(title);
    const std::string last = ExtractExtension(name);
    // For "Photo.jpg.exe", both the last extension and the one left after removing it are
    // non-empty, so the question is asked. For "archive.tar", the second check finds none and the
    // result is empty, meaning no question.
    if (last.empty() || ExtractExtension(WithoutExtension(name)).empty()) return {};
    return "File title \"" + title + "\".\n\nFile extension \"" +
           QString::fromStdString(last).toUpper().toStdString() +
           "\".\n\nThis file has more than one extension! Some computer viruses\n"
           "use double extension to make the users think that a file is, for\n"
           "example, an image, and thus start it. Examples: \"Photo.jpg.exe\",\n"
           "\"Song.mp3.exe\", \"Text.doc.exe\".\n\nSTART ANYWAY?";
}

std::vector<std::string> RunArgumentsOf(const std::vector<std::string> &linkWords,
                                        const std::string &parameters,
                                        bool quoteParameters,
                                        const TRunMarkerValues &values,
                                        bool &clipTitles,
                                        bool &clipReferences)
{
    std::vector<std::string> parameterWords;
    // quoteParameters keeps the whole text, spaces included, as a single argument. Otherwise it is
    // split like a command line.
    if (!parameters.empty())
        parameterWords = quoteParameters ? std::vector<std::string>{parameters}
                                         : Platform::SplitCommandLine(parameters);
    return RunArgumentsOf(linkWords, parameterWords, values, clipTitles, clipReferences);
}

// clipTitles and clipReferences are only ever raised, never cleared, so the caller must start them
// false.
std::vector<std::string> RunArgumentsOf(const std::vector<std::string> &linkWords,
                                        const std::vector<std::string> &parameterWords,
                                        const TRunMarkerValues &values,
                                        bool &clipTitles,
                                        bool &clipReferences)
{
    // For example, link words {"-v"}, parameter words {"a","b"} and destination "d" give
    // {"-v","a","b","d"}. Link words {"%t%"} give only the source title, and the parameters and
    // destination are dropped.
    std::vector<std::string> arguments;
    bool named = false;
    for (const std::string &word : linkWords) {
        if (IsFileFieldCode(word)) {
            if (!values.SourceTitle.empty()) arguments.push_back(values.SourceTitle);
            named = true;
            continue;
        }
        const TRunMarkerResult r = SubstituteRunMarkers(word, values);
        clipTitles = clipTitles || r.ClipTitles;
        clipReferences = clipReferences || r.ClipReferences;
        named = named || r.UsedSource;
        // A word that held only a clipboard marker disappears.
        if (!r.Text.empty() || (!r.ClipTitles && !r.ClipReferences)) arguments.push_back(r.Text);
    }
    if (named) return arguments;
    arguments.insert(arguments.end(), parameterWords.begin(), parameterWords.end());
    if (!values.DestinationTitle.empty()) arguments.push_back(values.DestinationTitle);
    return arguments;
}

namespace {

// The runner; words, when given, are the parameters as arguments already (parameters then is
// their text for a link's source markers).
void RunFileWith(const std::string &file,
                 const std::string &parameters,
                 const std::vector<std::string> *words,
                 const std::string &destination,
                 bool quoteParameters,
                 const std::string &verb,
                 const std::string &directory)
{
    TFunScope Fun(ThisUnit, "MyRunFileWithDest");
    Fun.Run([&] {
        if (file.empty()) {
            Fun.Raise("Failed to run file.", file, {}, ENOENT);
            return;
        }
        std::string target = file;
        std::string workingDirectory = directory;
        std::vector<std::string> arguments;
        bool clipTitles = false, clipReferences = false;
        if (IsLinkFile(file)) {
            TLinkFile link;
            link.Load(file, false);
            if (Fun.CalleeFailed()) return;
            // A link to a directory opens that directory. Its stored arguments and working
            // directory are not used.
            if (ReferenceIsDirectory(link)) {
                target = link.reference;
            } else {
                TRunMarkerValues values;
                // For a link, the run's parameters text stands for the source, so markers such as
                // "%t%" in the link's arguments receive it.
                values.SourceTitle = parameters;
                values.SourceReference = QuietReference(parameters);
                values.DestinationTitle = destination;
                values.DestinationReference = QuietReference(destination);
                values.PathHolder = ProgramPathHolder;
                arguments = words ? RunArgumentsOf(Platform::SplitCommandLine(link.arguments),
                                                   *words,
                                                   values,
                                                   clipTitles,
                                                   clipReferences)
                                  : RunArgumentsOf(Platform::SplitCommandLine(link.arguments),
                                                   parameters,
                                                   quoteParameters,
                                                   values,
                                                   clipTitles,
                                                   clipReferences);
                // Markers may also appear in the link's reference and working directory. The
                // link's working directory replaces the given one only when it is set.
                target = SubstituteRunMarkers(link.reference, values).Text;
                if (!link.workingDirectory.empty())
                    workingDirectory = SubstituteRunMarkers(link.workingDirectory, values).Text;
            }
        } else if (words) {
            arguments = *words;
            // Without a link, the destination always comes last, after the given words.
            if (!destination.empty()) arguments.push_back(destination);
        } else if (!parameters.empty()) {
            arguments = quoteParameters ? std::vector<std::string>{parameters} : Platform::SplitCommandLine(parameters);
            if (!destination.empty()) arguments.push_back(destination);
        }
        if (ProgramOptions.SecureDoubleExtension) {
            std::string question = DoubleExtensionQuestion(target);
            // The link file's own name is checked too when the link leads elsewhere. Answering No
            // stops the run before the history and the clipboard are touched.
            if (question.empty() && target != file) question = DoubleExtensionQuestion(file);
            if (!question.empty() && !AskYesNo(question)) return;
        }
        // The history records the file that was asked for (the link itself, for a link), and it
        // does so before the start, which may still fail.
        FilesHistory.AddFile(file, true);
        if (clipTitles) ClipSourceTitles(false);
        if (clipReferences) ClipSourceTitles(true);
        // A play-list goes to the hook only when one is set. Otherwise it is started like any
        // other file.
        if (IsPlayListFile(target) && OnRunPlayList) {
            OnRunPlayList(target);
            Fun.CalleeFailed();
            return;
        }
        StartFile(Fun, target, arguments, workingDirectory, verb);
    });
}

} // namespace

void MyRunFileWithDest(const std::string &file,
                       const std::string &parameters,
                       const std::string &destination,
                       bool quoteParameters,
                       bool maximized,
                       const std::string &verb,
                       const std::string &directory)
{
    (void)maximized; // the desktop decides how new windows open
    RunFileWith(file, parameters, nullptr, destination, quoteParameters, verb, directory);
}

void MyRunFileWithArguments(const std::string &file,
                            const std::vector<std::string> &arguments,
                            const std::string &directory)
{
    std::string text;
    for (const std::string &word : arguments)
        text += (text.empty() ? "" : " ") + word;
    // The joined text is used only for a link's source markers. The words themselves are passed as
    // arguments, so {"a b","c"} stays two arguments even though the text "a b c" could not be
    // split back.
    RunFileWith(file, text, &arguments, {}, false, {}, directory);
}

void MyRunFile(const std::string &file,
               const std::string &parameters,
               const std::string &directory,
               bool quoteParameters,
               bool maximized,
               const std::string &verb)
{
    // The directory is the third parameter here but the last one of MyRunFileWithDest. This call
    // passes no destination.
    MyRunFileWithDest(file, parameters, {}, quoteParameters, maximized, verb, directory);
}
