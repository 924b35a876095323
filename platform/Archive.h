// Archives (zip, tar with its compressions, 7z, iso9660, cpio, rar, ...) read and written
// through libarchive: the members listed in one pass over the headers, one member read into
// memory, members extracted into a folder, and files packed into a new archive. Every call is a
// plain function of its arguments, safe on any thread; failures come back as texts and errno.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

enum class TArchiveMemberKind : unsigned char
{
    Regular,
    Directory,
    SymbolicLink,
    HardLink,
    Other // FIFO, socket or device node: listed, never extracted
};

// One member as its header tells it.
struct TArchiveMember
{
    // The inner path, "/"-separated, without a leading "/" or "./" and without a trailing "/";
    // the archive's own bytes where they are not UTF-8. A path the archive stored absolute or
    // with ".." keeps them here, so that the listing shows it; extraction refuses it.
    std::string Path;
    TArchiveMemberKind Kind = TArchiveMemberKind::Regular;
    std::uint64_t Size = 0; // expanded size
    std::int64_t ModifiedSeconds = 0;
    std::uint32_t ModifiedNanoseconds = 0;
    std::uint32_t Mode = 0644; // permission bits
    std::string LinkTarget;    // a symbolic link's target, or a hard link's member path
    bool Encrypted = false;
    // The member's named streams ("user." extended attributes, kept by tar formats): the name
    // without "user." and the value.
    std::vector<std::pair<std::string, std::string>> Streams;
};

// What one pass over an archive's headers found.
struct TArchiveListing
{
    std::vector<TArchiveMember> Members;
    std::string Format;      // libarchive's name of the format ("ZIP 2.0 (deflation)", ...)
    bool Complete = true;    // false when the archive could not be read to its end
    std::string Error;       // what stopped the listing early
    // Members whose names could not be read (flagged as UTF-8 without being UTF-8): left out.
    std::uint64_t UnreadableNames = 0;
    std::uint64_t ArchiveSize = 0;
};

// Lists the members in their order. A damaged or truncated archive gives what could be read,
// Complete false and Error. False (with error) when the file cannot be opened or is not an
// archive of a known format.
bool ListArchive(const std::string &path, TArchiveListing &listing, std::string &error);

// True when the file starts like an archive of a format libarchive reads (a plain compressed
// file, ".gz" alone, is no archive).
bool LooksLikeArchive(const std::string &path);

// Reads at most limit bytes of the regular member at the inner path (fewer at its end). False
// with error when the member is missing, not a regular file, damaged, or encrypted without one
// of the passwords fitting.
bool ReadArchiveMember(const std::string &archive,
                       const std::string &member,
                       std::size_t limit,
                       std::string &data,
                       std::string &error,
                       const std::vector<std::string> &passwords = {});

// ---- Extraction ---------------------------------------------------------------------------

// What becomes of one member that would be written.
enum class TExtractDecision : unsigned char
{
    Write,   // write it; an existing entry of that name stays unless Replace
    Replace, // write it over an existing entry of that name
    Skip,
    Cancel // stop the whole extraction
};

// The members wanted and where they go.
struct TExtractRequest
{
    std::string Archive;
    // The inner folder shown: it is cut from the front of every member's path ("" for the
    // archive's top).
    std::string InnerFolder;
    // The inner paths chosen (below InnerFolder); a folder brings everything below it. Empty:
    // everything below InnerFolder.
    std::vector<std::string> Chosen;
    // With exactly one path chosen: the one name it arrives under in the destination (a copy
    // under a new name); everything below it follows. Empty: its own name.
    std::string TopName;
    // The folder the members are written into; nothing is ever written outside it.
    std::string Destination;
    std::vector<std::string> Passwords;
    // A member larger than this many times the compressed bytes read for it (once it is past
    // RatioFloor bytes) is taken for a decompression bomb and stopped.
    std::uint64_t RatioLimit = 1000;
    std::uint64_t RatioFloor = 1u << 20;
};

// The engine's side of an extraction. Every callback is optional.
struct TExtractCallbacks
{
    // Asked before a regular file, link or folder is written; relative is its path below the
    // destination, exists whether an entry of that name is there already.
    std::function<TExtractDecision(const TArchiveMember &member, const std::string &relative, bool exists)>
        Decide;
    // Bytes written of the current member and of all; false cancels (ECANCELED).
    std::function<bool(std::uint64_t memberDone, std::uint64_t allDone)> Progress;
    // A member refused or failed, with a clear message and the errno where one applies. The
    // extraction goes on with the next member.
    std::function<void(const TArchiveMember &member, const std::string &message, int code)> Failed;
    // A password for an encrypted member; empty gives up on it.
    std::function<std::string(const TArchiveMember &member)> AskPassword;
};

struct TExtractTotals
{
    std::uint64_t Files = 0, Directories = 0, Links = 0, Bytes = 0, Failed = 0, Skipped = 0;
    bool Cancelled = false;
};

// Extracts the request's members in one pass. Times, permission bits (never the set-user and
// set-group bits) and named streams are kept; symbolic links are made as links; device nodes and FIFOs are
// refused. A member is refused when its path is absolute or climbs with "..", when a folder on
// its way is a link, when a link would point outside the destination, when a hard link's
// target lies outside the archive's members written here, and when its expanded size passes
// the destination's free space or the ratio limit. Each file takes its name only when complete.
// False with error when the archive cannot be read at all; a damaged one extracts what it can
// and fails with the reason.
bool ExtractArchive(const TExtractRequest &request,
                    const TExtractCallbacks &callbacks,
                    TExtractTotals &totals,
                    std::string &error);

// ---- Packing -------------------------------------------------------------------------------

enum class TArchiveFormat : unsigned char
{
    Zip,
    TarZstd,
    TarXz,
    SevenZip,
    Unknown
};

// The format a typed archive name asks for by its extension (case-blind): ".zip", ".tar.zst"
// (".tzst"), ".tar.xz" (".txz"), ".7z"; Unknown otherwise.
TArchiveFormat ArchiveFormatOfName(const std::string &name);

struct TPackRequest
{
    std::string Archive; // the archive to create; an existing file is never replaced
    TArchiveFormat Format = TArchiveFormat::Zip;
    // Files and folders to pack, each stored under its own name; folders with everything
    // below them, links as links; tar formats keep the named streams too.
    std::vector<std::string> Sources;
};

struct TPackCallbacks
{
    // Bytes read of all sources and their total; false cancels.
    std::function<bool(std::uint64_t done, std::uint64_t total)> Progress;
    // An entry that could not be packed; the packing goes on.
    std::function<void(const std::string &path, const std::string &message, int code)> Failed;
};

// Packs the sources into a temporary file beside the archive, renamed to the archive's name
// only when complete: a cancel or a failure (a full disk) leaves nothing. False with error.
bool PackArchive(const TPackRequest &request,
                 const TPackCallbacks &callbacks,
                 std::uint64_t &entries,
                 std::string &error);

} // namespace Platform
