// The file search's run: the column's items, the walk over directories, each candidate's name,
// limits and text, the navigation history and the duplicates of a reference file.
#include "app/search/SearchFileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileStream.h"
#include "platform/FileCopy.h"
#include "platform/FileHandle.h"
#include "platform/System.h"
#include "platform/Xattr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char *ThisUnit = "SearchFileDialog";
// Fifty line breaks end each part of a searched text, so that no match and no proximity
// window spans two parts.
constexpr std::size_t BreaksLength = 100;
constexpr char Breaks[] =
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
// The literal's size counts its terminating zero, so it holds 100 characters plus one;
// AppendBreaks copies just BreaksLength bytes, so that zero never reaches the buffer.
static_assert(sizeof Breaks == BreaksLength + 1);
// The bytes compared before a whole duplicate candidate is read.
constexpr std::size_t HeadSize = 1000;
// Each read in SameContentOfFiles takes up to 262,144 bytes per file, and the shared compare
// buffer holds two such chunks (524,288 bytes): the candidate's in the first half, the reference's
// in the second.
constexpr std::size_t CompareChunk = 1 << 18;
// Passed as the limit to GetFileDescription when the description is the searched part.
constexpr std::int64_t DescriptionLimit = 1 << 20;

// Closes a handle at the end of a scope.
struct THandleGuard
{
    int Handle;
    // Only non-negative handles are closed, so a guard made from a failed open or from -1 does
    // nothing when it goes out of scope.
    ~THandleGuard()
    {
        if (Handle >= 0) Platform::CloseHandle(Handle);
    }
};

// Gives the index just past the last delimiter, or 0 when there is none. For example, "/a/b.txt"
// gives 3 and "b.txt" gives 0, while "/" gives 1, which equals its size, so the name part is
// empty.
std::size_t NameOffsetOf(const std::string &title)
{
    const std::size_t slash = title.rfind(PathDelimiter);
    return slash == std::string::npos ? 0 : slash + 1;
}

// Clears the shared status context after the conversion, so a status left by the conversion does
// not carry into later checks of that context, such as the error test after reading a description.
double DateTimeOf(std::int64_t seconds, std::uint32_t nanoseconds)
{
    const double value = ConvertFileTime(RawFileTime(seconds, nanoseconds));
    FunStatContext.Reset(fsPerfect);
    return value;
}

} // namespace

// The entries of one directory level, kept between directories so that a walk makes no
// allocations once its levels have grown.
struct TFileSearch::TLevel
{
    // One listed name. NameStart and NameLength index into Names, not into a pointer, because
    // Names may reallocate as later names are appended. Valid is set only when the listing gave a
    // status.
    struct TEntry
    {
        std::size_t NameStart, NameLength;
        Platform::TEntryStatus Status;
        bool Valid;
        Platform::TEntryKind Kind;
    };
    std::string Names;
    std::vector<TEntry> Entries;
};

TFileSearch::TFileSearch() = default;
TFileSearch::~TFileSearch() = default;

// Resets the counters, the result lists, the visited directories and the stop flag, and derives
// the matchers and part flags that MatchFile and MatchFileText read. It runs before any item of a
// run is processed.
void TFileSearch::Start()
{
    Found.clear();
    Ranks.clear();
    Errors = Directories = Files = Jumped = 0;
    Stop = false;
    AskErrors = true;
    Visited.clear();
    NameMatcher.Assign(Options.NameFilter);
    TextNameMatcher.Assign(Options.TextExtensionFilter);
    // With the name filter "*", MatchFile skips the name matcher. When the name filter equals the
    // text extension filter, the content of a "Name, text" search is read for every named file
    // without a second match.
    NameFilterIsAll = Options.NameFilter == "*";
    NameFilterIsTextFilter = Options.NameFilter == Options.TextExtensionFilter;
    const std::string &parts = Options.FileParts;
    // The parts string selects the searched parts. For example, "Name, text" sets PartName,
    // PartContent and PartTextOnly, while "Description" sets only PartDescription.
    PartName = parts == "Name" || parts == "Name, content" || parts == "Name, text";
    PartDescription = parts == "Description";
    PartContent = parts == "Content" || parts == "Name, content" || parts == "Name, text";
    PartTextOnly = parts == "Name, text";
    DuplicateMode = !Options.DuplicateReference.empty();
    // The main stream's own size decides a jump where the content is always read.
    LeanListing = !Options.Limits.AnyTime() && !Options.Limits.AnySize() && !DuplicateMode &&
                  (Options.TextFilters.empty() || parts == "Content" || parts == "Name, content");
    // Only a duplicate search needs the reference file: its size, identity and first bytes are
    // read once here for every candidate.
    if (!DuplicateMode) return;
    TFunScope Fun(ThisUnit, "TFileSearch::Start");
    Fun.Run([&] {
        const std::string &reference = Options.DuplicateReference;
        std::uint64_t size = 0;
        THandleGuard file{Platform::OpenRegularForReading(reference, size)};
        Platform::TEntryStatus status;
        // The status follows links, so device and inode belong to the file the reference path
        // finally names. Candidates with the same pair are its other names.
        if (file.Handle < 0 || !Platform::EntryStatus(reference, status, true)) {
            Fun.RaiseLastError("Failed to open file.", reference);
            return;
        }
        ReferenceSize = size;
        ReferenceDevice = status.Device;
        ReferenceInode = status.Inode;
        // The head is zero-filled before reading, so a reference shorter than 1,000 bytes has a
        // zero-padded head. For example, a 10-byte reference gives 10 bytes followed by 990 zeros,
        // which matches the zero-filled head read from a 10-byte candidate.
        ReferenceHead.assign(HeadSize, '\0');
        if (Platform::ReadFully(file.Handle, ReferenceHead.data(), HeadSize) < 0)
            Fun.RaiseLastError("Failed to read file.", reference);
    });
}

void TFileSearch::ProcessItem(const std::string &title)
{
    // A partition of the partitions list stands for its mount point.
    Title = IsDrivePath(title) ? title.substr(1) : title;
    // Trailing delimiters are stripped, but one character is kept, so "/home/x//" becomes
    // "/home/x" and "/" stays "/".
    while (Title.size() > 1 && Title.back() == PathDelimiter)
        Title.pop_back();
    // A candidate made from a chosen item uses the working-folder handle, so OpenCandidate opens
    // it by its whole path.
    TCandidate candidate{&Title, NameOffsetOf(Title), {}, false, false, Platform::WorkingFolderHandle, false};
    // The first status does not follow links, so a link is seen as one; a target that cannot be
    // read leaves the link's own status in place.
    candidate.Stated = Platform::EntryStatus(Title, candidate.Status, false);
    if (!candidate.Stated) {
        CandidateFailed("TSearchFileForm::ProcessFile",
                        "Failed to process file.",
                        Title,
                        Platform::LastErrorCode());
        ReportError("Failed to process file.");
        return;
    }
    const bool link = candidate.Status.IsSymbolicLink;
    candidate.IsLink = link;
    if (link) {
        Platform::TEntryStatus target;
        if (Platform::EntryStatus(Title, target, true)) candidate.Status = target;
    }
    candidate.IsDirectory = candidate.Status.IsDirectory;
    if (candidate.IsDirectory) {
        if (Options.FindDirectories) ProcessFile(candidate);
        // A folder the user chose is searched also when it is reached through a link; the
        // links met inside it are never entered.
        if (Options.Recursive && !Stop) WalkFrom(Title, link);
    } else if (Options.FindFiles) {
        ProcessFile(candidate);
    }
}

// The directory must resolve through links before the walk starts. The walk then opens it with
// followTop set, so a directory given by a linked path is searched.
void TFileSearch::ProcessDir(const std::string &directory)
{
    Platform::TEntryStatus status;
    std::string path = directory;
    while (path.size() > 1 && path.back() == PathDelimiter)
        path.pop_back();
    if (!Platform::EntryStatus(path, status, true)) {
        CandidateFailed("TSearchFileForm::ProcessDir",
                        "Failed to find first file.",
                        path,
                        Platform::LastErrorCode());
        ReportError("Failed to search in directory.");
        return;
    }
    WalkFrom(path, true);
}

// With followTop, or with no name after the last delimiter (as for "/"), the whole path is opened.
// Otherwise the parent and the last name go apart to OpenChild; for example, "/a/b" gives "/a/"
// and "b".
void TFileSearch::WalkFrom(const std::string &path, bool followTop)
{
    const std::size_t nameOffset = NameOffsetOf(path);
    const bool opened = followTop || nameOffset >= path.size()
                            ? Walk.Open(path)
                            : Walk.OpenChild(path.substr(0, nameOffset), path.substr(nameOffset));
    if (!opened) {
        CandidateFailed("TSearchFileForm::ProcessDir", "Failed to find first file.", path, Platform::LastErrorCode());
        ReportError("Failed to search in directory.");
        return;
    }
    // WalkDirectory extends and then restores the string it gets, so it works on a copy rather
    // than on the caller's path.
    std::string text = path;
    WalkDirectory(text, 0);
    Walk.Close();
}

// Visited lives for the whole run and is cleared only in Start, so a directory reached from two
// chosen items, or twice within one, is walked only once.
void TFileSearch::WalkDirectory(std::string &path, std::size_t depth)
{
    // A bind mount or a loop of mounts leads back to a directory already seen.
    if (!Visited.insert({Walk.Device(), Walk.Inode()}).second) return;
    // Levels grows by one per new depth and is reused afterwards; its names and entries are
    // cleared, not freed.
    if (Levels.size() <= depth) Levels.push_back(std::make_unique<TLevel>());
    TLevel &level = *Levels[depth];
    level.Names.clear();
    level.Entries.clear();
    // The lambda captures nothing; it reaches the level through the context pointer. A missing
    // status becomes a default status with Valid false.
    const auto add = [](void *context, const char *name, std::size_t length, Platform::TEntryKind kind,
                        const Platform::TEntryStatus *status, int) {
        TLevel &into = *static_cast<TLevel *>(context);
        into.Entries.push_back({into.Names.size(), length, status ? *status : Platform::TEntryStatus(),
                                status != nullptr, kind});
        into.Names.append(name, length);
    };
    // Statuses are asked from the listing only when LeanListing is off.
    const bool listed = Walk.List(add, &level, !LeanListing);
    // Without statuses every entry is valid: the status of those that need one is read below.
    if (LeanListing)
        for (TLevel::TEntry &entry : level.Entries) entry.Valid = true;
    // A listing that fails partway still leaves the entries gathered before the failure, and these
    // are processed. The message tells apart a failure before any entry from one after some
    // entries.
    if (!listed) {
        const int code = Platform::LastErrorCode();
        CandidateFailed("TSearchFileForm::ProcessDir",
                        level.Entries.empty() ? "Failed to find first file."
                                              : "Failed to look in directory.",
                        path,
                        code);
        ReportError("Failed to search in directory.");
        if (Stop) return;
    }
    // The length is kept so that the path can be cut back at the end. A delimiter is added unless
    // one is already there, so "/" plus "etc" gives "/etc" and "/home" plus "etc" gives
    // "/home/etc".
    const std::size_t base = path.size();
    if (path.back() != PathDelimiter) path.push_back(PathDelimiter);
    const std::size_t nameOffset = path.size();
    for (std::size_t i = 0; i < level.Entries.size() && !Stop; ++i) {
        // The level's vectors stay put while deeper levels are walked: each depth has its own.
        const TLevel::TEntry &entry = Levels[depth]->Entries[i];
        path.resize(nameOffset);
        path.append(Levels[depth]->Names, entry.NameStart, entry.NameLength);
        // The candidate's folder is the walk's open folder, so OpenCandidate opens it by name
        // relative to that folder, not by the whole path.
        TCandidate candidate{&path, nameOffset, entry.Status, entry.Status.IsDirectory, true, Walk.Handle(), false};
        const char *name = path.c_str() + nameOffset;
        bool valid = entry.Valid;
        if (LeanListing) {
            const Platform::TEntryKind kind = entry.Kind;
            // In a lean listing, regular and other entries take their kind from the listing
            // without a status. Stated becomes false, so the JumpSize test in MatchFileText skips
            // them and AppendContent checks the size once the file is open. Any other kind has its
            // status read without following links.
            if (kind == Platform::TEntryKind::Regular || kind == Platform::TEntryKind::Other) {
                candidate.Status.IsRegular = kind == Platform::TEntryKind::Regular;
                candidate.Stated = false;
            } else {
                valid = Walk.Status(name, candidate.Status, false);
            }
        }
        // A link counts as a directory when it points to one; it is never entered.
        if (valid && candidate.Status.IsSymbolicLink) {
            Platform::TEntryStatus target;
            candidate.Status.IsDirectory = Walk.Status(name, target, true) && target.IsDirectory;
        }
        // Only a stated candidate takes IsDirectory from its status, which may just have been set
        // from a link's target.
        if (candidate.Stated) candidate.IsDirectory = candidate.Status.IsDirectory;
        if (!valid) {
            // The listing keeps no error code of its own for an entry it could not read.
            const int code = LeanListing ? Platform::LastErrorCode() : 0;
            CandidateFailed("TSearchFileForm::ProcessFile", "Failed to process file.", path, code);
            ReportError("Failed to process file.");
            continue;
        }
        const bool link = candidate.Status.IsSymbolicLink;
        candidate.IsLink = link;
        // A link's target status replaces its own only when it is a file, or when directories are
        // reported; IsLink keeps the fact that it was a link.
        if (link && (!candidate.IsDirectory || Options.FindDirectories)) {
            Platform::TEntryStatus target;
            if (Walk.Status(name, target, true)) candidate.Status = target;
        }
        if (candidate.IsDirectory) {
            if (Options.FindDirectories) ProcessFile(candidate);
            // Recursion never enters a linked directory, nor one swapped for a link since the
            // listing: the walk enters without following.
            if (Options.Recursive && !link && !Stop) {
                // An entry that can no longer be entered because it became a link (ELOOP) or a
                // non-directory (ENOTDIR) since the listing is skipped without an error.
                if (Walk.Enter(name)) {
                    WalkDirectory(path, depth + 1);
                    // After a failed Leave, the rest of this level is not processed. The path is
                    // still cut back to its length on entry.
                    if (!Walk.Leave()) {
                        CandidateFailed("TSearchFileForm::ProcessDir", "Failed to look in directory.", path,
                                        Platform::LastErrorCode());
                        ReportError("Failed to search in directory.");
                        break;
                    }
                } else if (Platform::LastErrorCode() != ELOOP && Platform::LastErrorCode() != ENOTDIR) {
                    CandidateFailed("TSearchFileForm::ProcessDir", "Failed to find first file.", path,
                                    Platform::LastErrorCode());
                    ReportError("Failed to search in directory.");
                }
            }
        } else if (Options.FindFiles) {
            ProcessFile(candidate);
        }
    }
    path.resize(base);
}

// CandidateError is cleared first because CandidateFailed, called from within MatchFile, sets it.
// An error is counted and reported instead of a match. Every candidate, matched or not, reaches
// OnCandidate.
void TFileSearch::ProcessFile(const TCandidate &candidate)
{
    CandidateError = false;
    const int rank = MatchFile(candidate);
    if (CandidateError) {
        ReportError("Failed to process file.");
    } else if (rank > 0) {
        if (candidate.IsDirectory)
            ++Directories;
        else
            ++Files;
        AddFoundItem(*candidate.Title, rank, candidate.IsDirectory);
    }
    if (OnCandidate) OnCandidate(*candidate.Title);
}

// Returns -1 for no match, 0 for a file passed over (too large, empty or stopped), and a positive
// rank for a match. A duplicate search checks kind, size and identity before opening anything.
int TFileSearch::MatchFile(const TCandidate &candidate)
{
    const std::string &title = *candidate.Title;
    if (DuplicateMode) {
        if (candidate.IsDirectory || !candidate.Status.IsRegular ||
            candidate.Status.Size != ReferenceSize)
            return -1;
        // The reference and its other names are not duplicates of it.
        if (candidate.Status.Device == ReferenceDevice && candidate.Status.Inode == ReferenceInode)
            return -1;
        std::uint64_t size = 0;
        THandleGuard file{OpenCandidate(candidate, size)};
        if (file.Handle < 0) {
            CandidateFailed("TSearchFileForm::SameContentOfFiles", "Failed to open file.", title, Platform::LastErrorCode());
            return -1;
        }
        return SameContentOfFiles(title, file.Handle) ? 1 : -1;
    }
    const bool nameBypassed =
        NameFilterIsAll || (candidate.IsDirectory && !Options.TextFilters.empty());
    if (!nameBypassed && !NameMatcher.Matches(title.data() + candidate.NameOffset,
                                              title.size() - candidate.NameOffset))
        return -1;
    const TSearchLimits &limits = Options.Limits;
    // Limits are checked only when some are set; sizes apply to files only.
    if ((limits.AnyTime() || (!candidate.IsDirectory && limits.AnySize())) &&
        !WithinLimits(candidate))
        return -1;
    return MatchFileText(candidate);
}

// Each bound is inclusive: with SizeMin 100, a 100-byte file passes and a 99-byte file fails.
// Dates are compared as converted values; sizes are compared as signed 64-bit numbers.
bool TFileSearch::WithinLimits(const TCandidate &candidate) const
{
    const TSearchLimits &limits = Options.Limits;
    const Platform::TEntryStatus &status = candidate.Status;
    if (limits.CreationMinOn || limits.CreationMaxOn) {
        const double created = DateTimeOf(status.BornSeconds, status.BornNanoseconds);
        if (limits.CreationMinOn && created < limits.CreationMin) return false;
        if (limits.CreationMaxOn && created > limits.CreationMax) return false;
    }
    if (limits.ModifiedMinOn || limits.ModifiedMaxOn) {
        const double modified = DateTimeOf(status.ModifiedSeconds, status.ModifiedNanoseconds);
        if (limits.ModifiedMinOn && modified < limits.ModifiedMin) return false;
        if (limits.ModifiedMaxOn && modified > limits.ModifiedMax) return false;
    }
    if (!candidate.IsDirectory) {
        const auto size = static_cast<std::int64_t>(status.Size);
        if (limits.SizeMinOn && size < limits.SizeMin) return false;
        if (limits.SizeMaxOn && size > limits.SizeMax) return false;
    }
    return true;
}

int TFileSearch::MatchFileText(const TCandidate &candidate)
{
    if (Options.TextFilters.empty()) return 1;
    // A stated file larger than JumpSize is counted as jumped without being opened.
    if (!candidate.IsDirectory && candidate.Stated && candidate.Status.Size > JumpSize) {
        ++Jumped;
        return 0;
    }
    const std::string &title = *candidate.Title;
    BufferLength = 0;
    // The buffer is laid out as the title, breaks, the description, breaks, the content, breaks,
    // and then each named stream followed by breaks, depending on the selected parts. nameStart
    // marks where the name begins within the title.
    std::size_t nameStart = 0;
    if (PartName) {
        AppendText(title.data(), title.size());
        nameStart = candidate.NameOffset;
        AppendBreaks();
    }
    if (!candidate.IsDirectory) {
        if (PartDescription) {
            const std::string description = GetFileDescription(title, DescriptionLimit);
            if (FunStatContext.IsError()) {
                CandidateError = true;
                return -1;
            }
            AppendText(description.data(), description.size());
            AppendBreaks();
        }
        if (PartContent) {
            // In a "Name, text" search, the main stream is read only when the name passes the text
            // extension filter; named streams are read in every case.
            const bool mainStream = !PartTextOnly || NameFilterIsTextFilter ||
                                    TextNameMatcher.Matches(title.data() + candidate.NameOffset,
                                                            title.size() - candidate.NameOffset);
            JumpedNow = false;
            if (!AppendContent(candidate, mainStream, true)) return -1;
            if (JumpedNow) {
                ++Jumped;
                return 0;
            }
        }
    }
    // A zero byte ends the text; an empty file (no buffer yet) has none.
    if (BufferLength == 0) return 0;
    // Text after the first zero byte is not searched; a buffer that begins with a zero counts as
    // empty and gives 0.
    const char *zero = static_cast<const char *>(std::memchr(Buffer.get(), 0, BufferLength));
    const std::size_t length = zero ? static_cast<std::size_t>(zero - Buffer.get()) : BufferLength;
    if (length == 0) return 0;
    UpperCaseSearchText(Buffer.get(), length);
    const TTextRanks ranks = MatchTextInBuffer(
        Buffer.get(), length, nameStart, Options.TextFilters, Options.Match, &OnTextProgress);
    // A match stopped through the progress callback stops the whole run.
    if (ranks.Stopped) {
        Stop = true;
        return 0;
    }
    return ranks.Rank();
}

// Returns false only after CandidateFailed. A main stream over JumpSize sets JumpedNow and returns
// true before any named stream is read.
bool TFileSearch::AppendContent(const TCandidate &candidate, bool mainStream, bool namedStreams)
{
    const std::string &title = *candidate.Title;
    THandleGuard file{-1};
    if (mainStream && candidate.Status.IsRegular) {
        std::uint64_t size = 0;
        file.Handle = OpenCandidate(candidate, size);
        if (file.Handle < 0) {
            CandidateFailed("TSearchFileForm::MatchFileText",
                            "Failed to open file.",
                            title,
                            Platform::LastErrorCode());
            return false;
        }
        if (size > JumpSize) {
            JumpedNow = true;
            return true;
        }
        // The reserve includes room for the breaks, so AppendBreaks after the read does not grow
        // the buffer again.
        Reserve(BufferLength + size + BreaksLength);
        const std::int64_t got =
            Platform::ReadFully(file.Handle, Buffer.get() + BufferLength, size);
        if (got < 0) {
            CandidateFailed("TSearchFileForm::MatchFileText",
                            "Failed to read file.",
                            title,
                            Platform::LastErrorCode());
            return false;
        }
        // The count actually read is added, so a file that shrank after it was opened adds only
        // the bytes it still has.
        BufferLength += static_cast<std::size_t>(got);
        AppendBreaks();
    }
    if (!namedStreams) return true;
    // Through the open file where there is one: no second walk down the path.
    const bool listed =
        file.Handle >= 0 ? Platform::ListUserAttributes(file.Handle, AttributeBuffer, StreamNames)
                         : Platform::ListUserAttributes(title, AttributeBuffer, StreamNames);
    if (!listed) {
        const int code = Platform::LastErrorCode();
        // No streams where the file system keeps none, and none behind a dangling link.
        if (code == ENOTSUP || code == ENOENT || code == ELOOP) return true;
        CandidateFailed(
            "TSearchFileForm::MatchFileText", "Failed to read file streams.", title, code);
        return false;
    }
    for (const std::string &name : StreamNames) {
        const bool read = file.Handle >= 0
                              ? Platform::ReadUserAttribute(file.Handle, name, StreamValue)
                              : Platform::ReadUserAttribute(title, name, StreamValue);
        if (!read) {
            const int code = Platform::LastErrorCode();
            // A stream removed between listing and reading is skipped (ENODATA).
            if (code == ENODATA) continue; // removed in between
            CandidateFailed(
                "TSearchFileForm::MatchFileText", "Failed to read file stream.", title, code);
            return false;
        }
        AppendText(StreamValue.data(), StreamValue.size());
        AppendBreaks();
    }
    return true;
}

void TFileSearch::Reserve(std::size_t length)
{
    // Capacity grows to the largest of the need, twice the old capacity, and 65,536. For example,
    // from 0 a need of 100 gives 65,536; from 65,536 a need of 70,000 gives 131,072 and a need of
    // 300,000 gives 300,000. Only BufferLength bytes are copied over.
    if (length <= BufferCapacity) return;
    const std::size_t capacity =
        std::max(length, std::max<std::size_t>(BufferCapacity * 2, 1 << 16));
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (BufferLength > 0) std::memcpy(grown.get(), Buffer.get(), BufferLength);
    Buffer = std::move(grown);
    BufferCapacity = capacity;
}

void TFileSearch::AppendText(const char *text, std::size_t length)
{
    Reserve(BufferLength + length);
    if (length > 0) std::memcpy(Buffer.get() + BufferLength, text, length);
    BufferLength += length;
}

void TFileSearch::AppendBreaks()
{
    AppendText(Breaks, BreaksLength);
}

// The working-folder handle stands for a candidate named by its whole path. Any other folder is a
// walk folder, opened with the name part only.
int TFileSearch::OpenCandidate(const TCandidate &candidate, std::uint64_t &size) const
{
    if (candidate.Folder == Platform::WorkingFolderHandle)
        return Platform::OpenRegularForReading(*candidate.Title, size);
    // Relative to the walk's folder; a link is read through, as the file it points to.
    return Platform::OpenRegularAt(candidate.Folder, candidate.Title->substr(candidate.NameOffset), size,
                                   candidate.IsLink);
}

// Uses the handle it is given, or opens the path itself when the handle is negative. Only a handle
// it opens itself is closed here, through owned. The reference is reopened and read from its start
// on each call.
bool TFileSearch::SameContentOfFiles(const std::string &candidate, int openHandle)
{
    const auto fail = [&](const char *description, const std::string &file) {
        CandidateFailed(
            "TSearchFileForm::SameContentOfFiles", description, file, Platform::LastErrorCode());
    };
    std::uint64_t size = 0;
    THandleGuard owned{openHandle >= 0 ? -1 : Platform::OpenRegularForReading(candidate, size)};
    const int handle = openHandle >= 0 ? openHandle : owned.Handle;
    if (handle < 0) {
        fail("Failed to open file.", candidate);
        return false;
    }
    // The compare buffer is made on first use and kept for later candidates.
    if (!CompareBuffer) CompareBuffer.reset(new char[2 * CompareChunk]);
    char *mine = CompareBuffer.get();
    char *theirs = mine + CompareChunk;
    // The quick test: the first 1,000 bytes, zero-filled when shorter.
    std::memset(mine, 0, HeadSize);
    const std::int64_t head = Platform::ReadFully(handle, mine, HeadSize);
    if (head < 0) {
        fail("Failed to read file.", candidate);
        return false;
    }
    if (std::memcmp(mine, ReferenceHead.data(), HeadSize) != 0) return false;
    // Then the whole contents, up to the first difference.
    std::uint64_t referenceSize = 0;
    THandleGuard reference{
        Platform::OpenRegularForReading(Options.DuplicateReference, referenceSize)};
    if (reference.Handle < 0) {
        fail("Failed to open file.", Options.DuplicateReference);
        return false;
    }
    // done serves only to tell the first round, whose candidate chunk already begins with the
    // head, from the later rounds.
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t a = Platform::ReadFully(reference.Handle, theirs, CompareChunk);
        if (a < 0) {
            fail("Failed to read file.", Options.DuplicateReference);
            return false;
        }
        std::int64_t b = 0;
        if (done == 0) {
            // The candidate's head is already read.
            const std::int64_t rest = Platform::ReadFully(
                handle, mine + head, CompareChunk - static_cast<std::size_t>(head));
            b = rest < 0 ? -1 : head + rest;
        } else {
            b = Platform::ReadFully(handle, mine, CompareChunk);
        }
        if (b < 0) {
            fail("Failed to read file.", candidate);
            return false;
        }
        // A reference chunk shorter than a full chunk means its end was reached. With equal counts
        // and bytes, both files ended together and match. For example, two 300,000-byte files
        // compare 262,144 bytes and then 37,856, and the loop then ends with true.
        if (a != b || std::memcmp(mine, theirs, static_cast<std::size_t>(a)) != 0) return false;
        if (a < static_cast<std::int64_t>(CompareChunk)) break;
        done += a;
    }
    return true;
}

// A history item is matched by text on its title alone: no status is read, and trailing delimiters
// are stripped only from directories.
void TFileSearch::ProcessHistoryItem(const std::string &title, bool isDirectory)
{
    Title = title;
    if (isDirectory)
        while (Title.size() > 1 && Title.back() == PathDelimiter)
            Title.pop_back();
    const int rank = MatchHistoryItem(Title);
    if (rank > 0) {
        if (isDirectory)
            ++Directories;
        else
            ++Files;
        AddFoundItem(Title, rank, isDirectory);
    }
    if (OnCandidate) OnCandidate(Title);
}

int TFileSearch::MatchHistoryItem(const std::string &title)
{
    // Without text filters every history item matches with rank 1. Otherwise the buffer holds the
    // title and the breaks, upper-cased, with the name start taken from the title's last
    // delimiter.
    if (Options.TextFilters.empty()) return 1;
    BufferLength = 0;
    AppendText(title.data(), title.size());
    AppendBreaks();
    UpperCaseSearchText(Buffer.get(), BufferLength);
    const TTextRanks ranks = MatchTextInBuffer(Buffer.get(),
                                               BufferLength,
                                               NameOffsetOf(title),
                                               Options.TextFilters,
                                               Options.Match,
                                               &OnTextProgress);
    return ranks.Rank();
}

// Ranks runs parallel to Found, and FoundInsertIndex picks the position from the ranks. Both lists
// get the item at the same index, and OnFound receives that index.
void TFileSearch::AddFoundItem(const std::string &title, int rank, bool isDirectory)
{
    const std::size_t index = FoundInsertIndex(Ranks, rank);
    Ranks.insert(Ranks.begin() + static_cast<std::ptrdiff_t>(index), rank);
    Found.insert(Found.begin() + static_cast<std::ptrdiff_t>(index),
                 TFoundItem{title, rank, isDirectory});
    if (OnFound) OnFound(index);
}

void TFileSearch::CandidateFailed(const char *function,
                                  const std::string &description,
                                  const std::string &title,
                                  int code)
{
    {
        // The error is raised inside its own scope, which ends before CandidateError is set.
        TFunScope Fun(ThisUnit, function);
        Fun.Raise(description, title, {}, code);
    }
    CandidateError = true;
}

// Every error is counted, but OnError is asked only while AskErrors is set; a false answer stops
// the run. The status context is reset so that the next candidate starts with no error.
void TFileSearch::ReportError(const std::string &message)
{
    ++Errors;
    if (AskErrors && OnError && !OnError(message)) Stop = true;
    FunStatContext.Reset(fsPerfect);
}
