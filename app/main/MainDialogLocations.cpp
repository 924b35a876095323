// Folders and files that the command line, a second start or another program asks the window to
// show, each in a column of its own.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/main/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/IoWorkers.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr const char *ThisUnit = "MainDialog";
// The failures one message lists by name; the others are counted.
constexpr std::size_t ListedFailures = 10;
constexpr int BoardColumns = 10;

// The title a column loads for the path: a folder listed with its first item focused, a file
// (or, for an item, a folder too) in its folder with it focused.
std::string TitleOfPath(const std::string &shown, bool directory, bool itemFocused)
{
    if (!itemFocused && directory) return IncludeTrailingBackslash(shown);
    if (shown == "/") return ":/";
    return shown;
}

// Whether the path exists and is a folder, looked at on an I/O worker: a path on a share that
// does not answer in time is taken as given (a folder when it ends with "/"), and its column
// waits for it.
std::pair<bool, bool> LocationFacts(const std::string &path, const std::string &shown)
{
    auto facts = std::make_shared<std::pair<bool, bool>>();
    const auto job = Platform::RunOnIoWorker(
        [shown, facts] { *facts = {Platform::PathTaken(shown), IsDirectoryPath(shown)}; }, {});
    if (!job->Wait(IoPatienceFor(shown))) {
        NoteIoOverdue(shown);
        return {true, path.back() == '/'};
    }
    job->Drop();
    return *facts;
}

} // namespace

std::vector<std::string> TMainForm::ShownTitlesOf(const std::vector<std::string> &locations,
                                                  bool itemsFocused,
                                                  std::vector<TLocationFailure> &failures)
{
    std::vector<std::string> titles;
    for (const std::string &location : locations) {
        if (titles.size() == static_cast<std::size_t>(MaximumShownLocations)) break;
        if (location.empty()) continue;
        const std::string path = LocalPathOfLocation(AbsoluteLocation(location, CurrentDirectory()));
        if (path.empty()) {
            failures.push_back({"Only files of this computer can be shown.", location, 0});
            continue;
        }
        const std::string shown = path == "/" ? path : ExcludeTrailingBackslash(path);
        const auto [taken, directory] = LocationFacts(path, shown);
        if (!taken) {
            failures.push_back({"Can not find file.", shown, ENOENT});
            continue;
        }
        titles.push_back(TitleOfPath(shown, directory, itemsFocused));
    }
    return titles;
}

void TMainForm::ShowLocations(const std::vector<std::string> &locations, bool itemsFocused)
{
    TFunScope Fun(ThisUnit, "TMainForm::ShowLocations");
    Fun.Run([&] {
        std::vector<TLocationFailure> failures;
        const std::vector<std::string> titles = ShownTitlesOf(locations, itemsFocused, failures);
        const int count = static_cast<int>(titles.size());
        if (count > 0) {
            // From the active column on; the last ones shift the start left where the board ends.
            const int first = std::min(ActiveColumnIndex, BoardColumns - count);
            if (first + count > VisibleColumnCount) Com_SetVisibleColumns(first + count);
            for (int i = 0; i < count; ++i) {
                TColumn &column = *Columns[first + i];
                column.ContainerIndex = -1;
                column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1,
                                     titles[static_cast<std::size_t>(i)]);
                // A location that cannot be listed is told with the others.
                if (FunStatContext.IsError())
                    failures.push_back({FunStatContext.description, titles[static_cast<std::size_t>(i)],
                                        FunStatContext.systemErrorCode});
                FunStatContext.Reset(fsPerfect);
            }
            FocusColumn(first, false);
        }
        if (failures.empty()) return;
        if (failures.size() == 1) {
            const TLocationFailure &failure = failures.front();
            Fun.Raise(failure.Description, failure.Location, {}, failure.Error);
            return;
        }
        std::string listed;
        for (std::size_t i = 0; i < failures.size() && i < ListedFailures; ++i)
            listed += (i ? "\n" : "") + failures[i].Location + ": " + failures[i].Description;
        if (failures.size() > ListedFailures)
            listed += "\n(" + std::to_string(failures.size() - ListedFailures) + " more)";
        Fun.Raise("Some locations could not be shown.", listed);
    });
    Fun.ShowIfFailed("Failed to load path.");
}
