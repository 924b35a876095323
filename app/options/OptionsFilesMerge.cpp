// Two instances of the program save the same options files: each save keeps what another
// instance wrote where this one changed nothing.
#include "app/options/OptionsFilesMerge.h"

#include "Libraries/Error.h"
#include "Libraries/History.h"
#include "Libraries/MemoryStorage.h"
#include "app/boards/Boards.h"
#include "app/containers/Containers.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// Unit name used in the failure reports of SaveChangedContainers.
constexpr const char *ThisUnit = "OptionsFilesMerge";

// Lower-cases ASCII only; the unsigned char cast keeps negative char values away from tolower.
std::string Folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

using TEntries = std::vector<std::pair<std::string, std::string>>;

// Linear and case-insensitive, so "count" finds "Count"; the first match wins, and nullopt tells a
// missing key apart from an empty value.
std::optional<std::string> ValueOf(const TEntries &entries, const std::string &key)
{
    const std::string folded = Folded(key);
    for (const auto &[name, value] : entries)
        if (Folded(name) == folded) return value;
    return std::nullopt;
}

// Order and key case are ignored; equal sizes plus every key of a having the same value in b count
// as the same.
bool SameEntries(const TEntries &a, const TEntries &b)
{
    if (a.size() != b.size()) return false;
    for (const auto &[key, value] : a)
        if (ValueOf(b, key) != value) return false;
    return true;
}

// A section with a "Count" key is treated as a list.
bool IsListSection(const TEntries &entries)
{
    return ValueOf(entries, "Count").has_value();
}

void PutAll(TStoredTextList &list, const std::string &section, const TEntries &entries)
{
    for (const auto &[key, value] : entries) list.WriteString(section, key, value);
}

// The sections of both, theirs in their order first.
std::vector<std::string> SectionsOfBoth(const TStoredTextList &theirs, const TStoredTextList &ours)
{
    // Sections found only in base are dropped, since neither instance still has them.
    std::vector<std::string> names = theirs.SectionNames();
    for (const std::string &name : ours.SectionNames())
        if (!theirs.SectionExists(name)) names.push_back(name);
    return names;
}

void MergeSection(const std::string &section,
                  const TEntries &base,
                  const TEntries &ours,
                  const TEntries &theirs,
                  TStoredTextList &merged)
{
    // A list holds together: ours when this instance changed it, else theirs.
    if (IsListSection(base) || IsListSection(ours) || IsListSection(theirs)) {
        // For example, base Count=2 and ours Count=3 writes the whole of ours; an unchanged list
        // takes theirs, or ours when theirs lacks the section.
        if (!SameEntries(ours, base))
            PutAll(merged, section, ours);
        else
            PutAll(merged, section, theirs.empty() ? ours : theirs);
        return;
    }
    // Keys come in theirs' order, followed by keys that only ours has.
    TEntries keys = theirs;
    for (const auto &entry : ours)
        if (!ValueOf(theirs, entry.first)) keys.push_back(entry);
    for (const auto &[key, unused] : keys) {
        const std::optional<std::string> mine = ValueOf(ours, key), before = ValueOf(base, key),
                                         other = ValueOf(theirs, key);
        // A key this instance changed, added or removed wins; a removal writes nothing, so the key
        // is dropped. For example, base A=1, ours A=1, theirs A=2 gives 2, while ours A=3 gives 3.
        if (mine != before) {
            if (mine) merged.WriteString(section, key, *mine);
        } else if (other) {
            merged.WriteString(section, key, *other);
        } else if (mine) {
            merged.WriteString(section, key, *mine);
        }
    }
}

} // namespace

void MergeOptionsText(const TStoredTextList &base,
                      const TStoredTextList &ours,
                      const TStoredTextList &theirs,
                      TStoredTextList &merged)
{
    // Cleared first, so merged holds only the result of this merge.
    merged.Clear();
    for (const std::string &section : SectionsOfBoth(theirs, ours))
        MergeSection(section, base.SectionEntries(section), ours.SectionEntries(section),
                     theirs.SectionEntries(section), merged);
}

std::string BoardRecordBytes(const TBoardData &board)
{
    TStreamStorage storage;
    board.Write(storage);
    // The board's serialized text, used to compare board records.
    return storage.Text();
}

std::string FileBytes(const std::string &path)
{
    std::uint64_t size = 0;
    const int handle = Platform::OpenRegularForReading(path, size);
    // An unopenable file gives empty bytes, the same as an empty file.
    if (handle < 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::int64_t read = Platform::ReadFully(handle, bytes.data(), bytes.size());
    Platform::CloseHandle(handle);
    // Trimmed to the bytes actually read; a failed read gives empty bytes.
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
}

std::vector<std::string> ContainerTexts(const TContainerDialog &containers)
{
    std::vector<std::string> texts;
    for (const TContainer &container : containers.containers)
        texts.push_back(ContainerFileText(container.Titles()));
    return texts;
}

void SaveChangedContainers(TContainerDialog &containers,
                           const std::string &directory,
                           std::vector<std::string> &base)
{
    std::string failed;
    if (!Platform::MakeDirectories(directory, failed)) {
        TFunScope Fun(ThisUnit, "SaveChangedContainers");
        Fun.RaiseLastError("Failed to save container.", failed);
        Fun.ShowIfFailed("Failed to save container.");
        return;
    }
    // New containers get an empty base entry and are therefore saved; extra entries for removed
    // containers are dropped.
    base.resize(containers.containers.size());
    for (std::size_t i = 0; i < containers.containers.size(); ++i) {
        TContainer &container = containers.containers[i];
        const std::string text = ContainerFileText(container.Titles());
        // Unchanged containers are skipped only while their file exists, so a deleted file is
        // written again.
        if (text == base[i] && Platform::PathTaken(directory + container.FileName())) continue;
        container.Save(directory);
        if (FunStatContext.IsError()) {
            FunStatContext.SetShowContext(ThisUnit, "SaveChangedContainers", __LINE__);
            FunStatContext.Show("Failed to save container.");
            // The status is reset so the next container starts clean; base keeps its old text, so
            // this container is saved again next time.
            FunStatContext.Reset(fsPerfect);
            continue;
        }
        base[i] = text;
    }
}
