// Settings kept as text in a file of sections and key-value lines, with typed accessors.
#include "Libraries/StoredTextList.h"

#include "Libraries/Error.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <utility>

// Asked first by ColorFromStoredText when set; while it is null, only the built-in table and
// numbers are recognised.
bool (*LookUpColorName)(const std::string &name, std::uint32_t &color) = nullptr;

namespace {

constexpr const char *ThisUnit = "StoredTextList";
// Text ends every line with CR LF; Parse accepts CR, LF or both.
const char *const CrLf = "\r\n";

char AsciiLower(char c)
{
    // Only ASCII letters are folded; bytes of UTF-8 sequences stay as they are, so section and key
    // matching ignores case only for ASCII.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(const std::string &text)
{
    // Folded copies serve as the keys of sectionIndex and of each section's Index.
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(), AsciiLower);
    return folded;
}

// Without the spaces and control bytes around it.
std::string Trimmed(const std::string &text)
{
    // Every byte up to and including space counts as blank, including tab, CR and LF; bytes above
    // 127 never do.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For an all-blank text, first ends at the end and last at the start, so the test gives an
    // empty result.
    return first < last ? std::string(first, last) : std::string();
}

// A value as the file holds it: a backslash, a carriage return and a line feed are written as
// "\\", "\r" and "\n", so that every value stays on its line.
std::string EscapedValue(const std::string &value)
{
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        // A value made of a backslash followed by a line feed is written as four characters: two
        // backslashes, then a backslash and "n".
        if (c == '\\')
            text += "\\\\";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text;
}

// The value of a file's line. Any other backslash stays as it is, so a value of an older file
// that holds one (such as "a\b") reads as it was written.
std::string UnescapedValue(const std::string &text)
{
    std::string value;
    value.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Past the end the sentinel '\0' matches no escape, so a lone trailing backslash is kept.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Only the three escapes that EscapedValue writes are decoded; a backslash followed by "t"
        // stays as two characters.
        if (text[i] == '\\' && (next == '\\' || next == 'r' || next == 'n')) {
            value += next == 'r' ? '\r' : (next == 'n' ? '\n' : '\\');
            ++i;
            continue;
        }
        value += text[i];
    }
    return value;
}

// A whole decimal integer of 32 bits, spaces around it allowed.
bool ParseInt32(const std::string &text, std::int32_t &value)
{
    // Trimmed first, so " 42 " reads as 42.
    const std::string digits = Trimmed(text);
    const char *begin = digits.data();
    const char *end = begin + digits.size();
    // from_chars does not accept a leading '+', so one is skipped here; a '-' is handled by
    // from_chars itself.
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The rest must be all digits and fit 32 bits; begin != end rejects empty text and a lone "+".
    return error == std::errc() && stop == end && begin != end;
}

// The colour identifiers of the user-interface framework: its named colours, the two special
// values, and the system colours as 0x80000000 + the platform's colour index.
struct TColorIdentifier
{
    const char *Name;
    std::uint32_t Value;
};
// A system colour is this bit plus the platform's index, so clWindow is 0x80000005.
constexpr std::uint32_t SystemColor = 0x80000000u;
// Values keep red in the low byte (clRed is 0x0000FF); some names share a value, such as clSilver
// and clLtGray.
constexpr TColorIdentifier ColorIdentifiers[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", SystemColor + 0},
    {"clBackground", SystemColor + 1},
    {"clActiveCaption", SystemColor + 2},
    {"clInactiveCaption", SystemColor + 3},
    {"clMenu", SystemColor + 4},
    {"clWindow", SystemColor + 5},
    {"clWindowFrame", SystemColor + 6},
    {"clMenuText", SystemColor + 7},
    {"clWindowText", SystemColor + 8},
    {"clCaptionText", SystemColor + 9},
    {"clActiveBorder", SystemColor + 10},
    {"clInactiveBorder", SystemColor + 11},
    {"clAppWorkSpace", SystemColor + 12},
    {"clHighlight", SystemColor + 13},
    {"clHighlightText", SystemColor + 14},
    {"clBtnFace", SystemColor + 15},
    {"clBtnShadow", SystemColor + 16},
    {"clGrayText", SystemColor + 17},
    {"clBtnText", SystemColor + 18},
    {"clInactiveCaptionText", SystemColor + 19},
    {"clBtnHighlight", SystemColor + 20},
    {"cl3DDkShadow", SystemColor + 21},
    {"cl3DLight", SystemColor + 22},
    {"clInfoText", SystemColor + 23},
    {"clInfoBk", SystemColor + 24},
    {"clHotLight", SystemColor + 26},
    {"clGradientActiveCaption", SystemColor + 27},
    {"clGradientInactiveCaption", SystemColor + 28},
    {"clMenuHighlight", SystemColor + 29},
    {"clMenuBar", SystemColor + 30},
};

// A colour number: signed or unsigned decimal, or up to eight hexadecimal digits after "$" or
// "0x".
bool ParseColorNumber(const std::string &text, std::uint32_t &color)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    int base = 10;
    // "$" needs at least one character after it; a lone "$" stays decimal and then fails to parse.
    if (end - begin > 1 && *begin == '$') {
        ++begin;
        base = 16;
    } else if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    // Only decimal may be negative; the 32-bit value keeps its bits, so "-16777216" gives
    // 0xFF000000. This is how WriteColor's signed text reads back.
    if (base == 10 && begin != end && *begin == '-') {
        std::int32_t value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || stop != end) return false;
        color = static_cast<std::uint32_t>(value);
        return true;
    }
    if (base == 10 && begin != end && *begin == '+') ++begin;
    std::uint32_t value = 0;
    // Unsigned parsing makes more than eight hexadecimal digits, or a decimal above 4294967295,
    // fail as out of range.
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (begin == end || error != std::errc() || stop != end) return false;
    color = value;
    return true;
}

// The file a save replaces: the target of a symbolic link rather than the link itself.
std::string SaveTarget(const std::string &path)
{
    std::string resolved;
    // The path is resolved only when it exists and resolution succeeds; otherwise the path itself
    // is used, so a new file is created under the given name.
    return Platform::PathTaken(path) && Platform::RealPath(path, resolved) ? resolved : path;
}

// Reads a whole file to its end; a missing file reads as empty. 0, or the system error code of
// a failure.
int ReadWholeFile(const std::string &path, std::string &text)
{
    text.clear();
    const int handle = Platform::OpenForReading(path);
    if (handle < 0) {
        const int code = Platform::LastErrorCode();
        // A missing file (ENOENT) counts as success with empty text; any other open failure
        // returns its code.
        return code == ENOENT ? 0 : code;
    }
    const std::int64_t size = Platform::HandleSize(handle);
    // A negative size means the size could not be found; nothing is read, and the error code is
    // returned.
    bool read = size >= 0;
    // The size is only a first guess: a file that grows meanwhile is read to its end.
    std::size_t done = 0;
    // One byte more than the size, so a short read ends the loop. For size 100, the buffer holds
    // 101 bytes, 100 arrive, and 100 < 101 stops; a full buffer means the file grew.
    text.resize(read ? static_cast<std::size_t>(size) + 1 : 0);
    while (read) {
        const std::int64_t got =
            Platform::ReadFully(handle, text.data() + done, text.size() - done);
        if (got < 0) {
            read = false;
            break;
        }
        done += static_cast<std::size_t>(got);
        if (done < text.size()) break;
        // A filled buffer is doubled and reading continues at done.
        text.resize(text.size() * 2);
    }
    // The error code is taken before CloseHandle can change it.
    const int code = read ? 0 : Platform::LastErrorCode();
    Platform::CloseHandle(handle);
    // On failure the text is emptied, so a partial read is never parsed.
    text.resize(read ? done : 0);
    return code;
}

} // namespace

// ---- Bounds and colours ---------------------------------------------------------------------

TFormBounds FitFormBounds(const TFormBounds &stored, const TFormBounds &workArea)
{
    TFormBounds fitted = stored;
    // A left edge before the work area, or beyond 90% of its width, moves to the area's left. With
    // left 0 and width 1000, left 950 becomes 0 and left 900 stays.
    if (fitted.Left < workArea.Left || fitted.Left > workArea.Left + 0.9 * workArea.Width)
        fitted.Left = workArea.Left;
    if (fitted.Top < workArea.Top || fitted.Top > workArea.Top + 0.9 * workArea.Height)
        fitted.Top = workArea.Top;
    // Sizes are fitted apart from the position: a negative or too-large width takes the area's
    // width, so the window can still reach past the right edge.
    if (fitted.Width < 0 || fitted.Width > workArea.Width) fitted.Width = workArea.Width;
    if (fitted.Height < 0 || fitted.Height > workArea.Height) fitted.Height = workArea.Height;
    return fitted;
}

bool ColorFromStoredText(const std::string &text, std::uint32_t &color)
{
    if (text.empty()) return false;
    // The hook's answer, when it has one, wins over the table.
    if (LookUpColorName && LookUpColorName(text, color)) return true;
    const std::string folded = Folded(text);
    for (const TColorIdentifier &identifier : ColorIdentifiers) {
        // Both sides are folded, so "CLRED" matches clRed.
        if (Folded(identifier.Name) == folded) {
            color = identifier.Value;
            return true;
        }
    }
    // The number is parsed untrimmed; ReadColor trims before calling.
    return ParseColorNumber(text, color);
}

// ---- Lifecycle ------------------------------------------------------------------------------

TStoredTextList::TStoredTextList(const std::string &name) : fileName(name) {}

bool TStoredTextList::Load(bool parameter)
{
    TFunScope Fun(ThisUnit, "TStoredTextList::Load");
    bool done = false;
    // damagedFile is cleared so that only a failure of this load marks the file for Save.
    loading = true;
    damagedFile.clear();
    std::string message = "Failed to load file.";
    Fun.Run([&] {
        std::string text;
        // Parse runs even after a read failure and, given the emptied text, leaves no sections.
        const int code = ReadWholeFile(fileName, text);
        // On a failure the content is left empty, as for a missing file.
        Parse(text);
        if (code != 0) {
            Fun.Raise("Failed to read.", fileName, {}, code);
            // The resolved target is remembered only when keepDamagedFile is set and something
            // exists at the path; Save moves it aside as ".bad" before writing.
            if (keepDamagedFile && Platform::PathTaken(fileName)) {
                damagedFile = SaveTarget(fileName);
                message += "\r\nThe damaged file will be kept as \"" + damagedFile + ".bad\".";
            }
            // On failure, OnLoad is skipped, modified stays as it was, and Load returns false.
            return;
        }
        if (OnLoad) {
            OnLoad(*this, parameter);
            // The owner's own failures have been dealt with by the owner.
            FunStatContext.Reset(fsPerfect);
        }
        modified = false;
        done = true;
    });
    loading = false;
    FunStatContext.Reset(fsPerfect);
    Fun.ShowIfFailed(message);
    return done;
}

bool TStoredTextList::LoadFrom(const std::string &newFileName, bool parameter)
{
    // The name changes even when the load then fails.
    fileName = newFileName;
    return Load(parameter);
}

bool TStoredTextList::Save(bool askBeforeOverwrite, bool parameter)
{
    TFunScope Fun(ThisUnit, "TStoredTextList::Save");
    bool saved = false;
    Fun.Run([&] {
        // Resolved once, so the overwrite question, the damaged-file test and the write all use
        // the link's target.
        const std::string target = SaveTarget(fileName);
        // Answering no returns before OnSave runs, writing nothing and leaving saved false.
        if (askBeforeOverwrite && Platform::FileExists(target) &&
            !AskYesNo("File \"" + fileName + "\"already exists.\nOverwrite it?"))
            return;
        if (OnSave) {
            // OnSave runs before Text is built, so whatever it puts ends up in the file.
            OnSave(*this, parameter);
            FunStatContext.Reset(fsPerfect);
        }
        Platform::TEntryStatus status;
        // Read-only status is taken before the write; an entry whose status cannot be read counts
        // as writable.
        const bool readOnly = Platform::EntryStatus(target, status, true) && !status.OwnerCanWrite;
        const std::string text = Text();
        // A file that could not be read goes aside before anything replaces it.
        if (target == damagedFile && !Platform::RenamePath(target, target + ".bad", true) &&
            Platform::LastErrorCode() != ENOENT) {
            Fun.RaiseLastError("Failed to write.", target + ".bad");
            return;
        }
        // Cleared once handled, so a later save does not move the new file aside.
        damagedFile.clear();
        // The old file is replaced only by a complete, flushed new one.
        if (!Platform::WriteWholeFile(target, text.data(), text.size())) {
            Fun.RaiseLastError("Failed to write.", fileName);
            return;
        }
        // The new file keeps the old one's permissions; a read-only file loses its protection,
        // as a save over it means. Where that fails the content has been written anyway.
        if (readOnly) Platform::AddOwnerWrite(target);
        modified = false;
        saved = true;
    });
    FunStatContext.Reset(fsPerfect);
    Fun.ShowIfFailed("Failed to save file.");
    return saved;
}

bool TStoredTextList::SaveAs(const std::string &newFileName,
                             bool askBeforeOverwrite,
                             bool parameter)
{
    fileName = newFileName;
    return Save(askBeforeOverwrite, parameter);
}

void TStoredTextList::SetFileName(const std::string &newFileName)
{
    fileName = newFileName;
}

// ---- Content --------------------------------------------------------------------------------

void TStoredTextList::Clear()
{
    // Clearing an already empty list leaves modified unchanged.
    if (!sections.empty()) modified = true;
    sections.clear();
    // Both are cleared together, because the index holds positions into sections.
    sectionIndex.clear();
}

std::vector<std::string> TStoredTextList::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(sections.size());
    for (const TSection &section : sections) names.push_back(section.Name);
    return names;
}

std::vector<std::pair<std::string, std::string>>
TStoredTextList::SectionEntries(const std::string &section) const
{
    std::vector<std::pair<std::string, std::string>> entries;
    // An unknown section gives an empty list; entries come in file order with their stored key
    // spelling.
    const auto place = sectionIndex.find(Folded(section));
    if (place == sectionIndex.end()) return entries;
    for (const TEntry &entry : sections[place->second].Entries) entries.emplace_back(entry.Key, entry.Value);
    return entries;
}

void TStoredTextList::SetText(const std::string &text)
{
    Parse(text);
    modified = true;
}

void TStoredTextList::EraseSection(const std::string &section)
{
    // The content is marked modified even when no section of that name exists.
    modified = true;
    const auto found = sectionIndex.find(Folded(section));
    if (found == sectionIndex.end()) return;
    // Erasing shifts later sections down, so the whole index is rebuilt from the names.
    sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(found->second));
    sectionIndex.clear();
    for (std::size_t i = 0; i < sections.size(); ++i)
        sectionIndex[Folded(sections[i].Name)] = i;
}

bool TStoredTextList::SectionExists(const std::string &section) const
{
    return sectionIndex.count(Folded(section)) != 0;
}

bool TStoredTextList::ValueExists(const std::string &section, const std::string &key) const
{
    return Find(section, key) != nullptr;
}

std::string TStoredTextList::Text() const
{
    std::string text;
    for (const TSection &section : sections) {
        // A section without entries is still written as its header, and each section ends with a
        // blank line.
        text += "[" + section.Name + "]" + CrLf;
        for (const TEntry &entry : section.Entries) {
            text += entry.Key;
            text += '=';
            text += EscapedValue(entry.Value);
            text += CrLf;
        }
        text += CrLf;
    }
    return text;
}

void TStoredTextList::Parse(const std::string &text)
{
    sections.clear();
    sectionIndex.clear();
    TSection *current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        // A CR LF pair yields an empty piece between the two bytes, which the empty-line test
        // skips.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(start, end - start);
        const std::string line = Trimmed(raw);
        start = end + 1;
        // Comments are lines whose first non-blank byte is ';'.
        if (line.empty() || line.front() == ';') continue;
        // The bracketed name is not trimmed, so "[ a ]" gives " a ". A repeated header, in any
        // case, continues the first section with that folded name.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &SectionFor(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = raw.find('=');
        // Lines before any section header, and lines without '=', are dropped.
        if (!current || equals == std::string::npos) continue;
        // Spaces around the key are the file's layout; the value is every byte after "=", so a
        // text with spaces at either end comes back as it was written.
        std::string key = Trimmed(raw.substr(0, equals));
        if (key.empty()) continue;
        // The first occurrence of a key wins; later duplicates, compared without case, are
        // dropped.
        if (!current->Index.emplace(Folded(key), current->Entries.size()).second) continue;
        current->Entries.push_back({std::move(key), UnescapedValue(raw.substr(equals + 1))});
    }
}

const std::string *TStoredTextList::Find(const std::string &section, const std::string &key) const
{
    const auto place = sectionIndex.find(Folded(section));
    if (place == sectionIndex.end()) return nullptr;
    // The position is valid because every change that removes sections rebuilds the index.
    const TSection &found = sections[place->second];
    const auto entry = found.Index.find(Folded(key));
    // The returned pointer is valid only until the content changes, as Put may grow Entries and
    // Parse clears everything.
    return entry == found.Index.end() ? nullptr : &found.Entries[entry->second].Value;
}

TStoredTextList::TSection &TStoredTextList::SectionFor(const std::string &section)
{
    // The section keeps the spelling of its first use; "Main" and "MAIN" share one section.
    const auto [place, added] = sectionIndex.emplace(Folded(section), sections.size());
    if (added) sections.push_back({section, {}, {}});
    return sections[place->second];
}

void TStoredTextList::Put(const std::string &section,
                          const std::string &key,
                          const std::string &value)
{
    // Marked modified even when the value is already the same.
    modified = true;
    TSection &place = SectionFor(section);
    const auto [entry, added] = place.Index.emplace(Folded(key), place.Entries.size());
    // An existing key keeps its original spelling; only its value is replaced.
    if (added)
        place.Entries.push_back({key, value});
    else
        place.Entries[entry->second].Value = value;
}

// ---- Typed accessors --------------------------------------------------------------------------

void TStoredTextList::ReadString(const std::string &section,
                                 const std::string &key,
                                 std::string &target,
                                 bool acceptEmpty,
                                 std::int32_t maximumLength) const
{
    const std::string *value = Find(section, key);
    // A missing key, or an empty value when acceptEmpty is false, leaves target unchanged.
    if (!value || (value->empty() && !acceptEmpty)) return;
    // The length is counted by CodePointCount, not in bytes; a value over maximumLength leaves
    // target unchanged.
    if (maximumLength < 0 || CodePointCount(*value) > static_cast<std::size_t>(maximumLength))
        return;
    target = *value;
}

void TStoredTextList::WriteString(const std::string &section,
                                  const std::string &key,
                                  const std::string &value)
{
    Put(section, key, value);
}

void TStoredTextList::ReadInteger(const std::string &section,
                                  const std::string &key,
                                  std::int32_t &target,
                                  std::int32_t minimum,
                                  std::int32_t maximum) const
{
    const std::string *value = Find(section, key);
    std::int32_t read = 0;
    // target changes only when the text is a whole 32-bit integer within minimum and maximum, both
    // inclusive.
    if (value && ParseInt32(*value, read) && read >= minimum && read <= maximum) target = read;
}

void TStoredTextList::WriteInteger(const std::string &section,
                                   const std::string &key,
                                   std::int32_t value)
{
    Put(section, key, std::to_string(value));
}

void TStoredTextList::ReadBool(const std::string &section,
                               const std::string &key,
                               bool &target) const
{
    // Whenever the key exists, even with an empty value, target is set from TextBool of the
    // trimmed value.
    if (const std::string *value = Find(section, key)) target = TextBool(Trimmed(*value));
}

void TStoredTextList::WriteBool(const std::string &section, const std::string &key, bool value)
{
    Put(section, key, BoolText(value));
}

void TStoredTextList::ReadColor(const std::string &section,
                                const std::string &key,
                                std::uint32_t &target) const
{
    const std::string *value = Find(section, key);
    std::uint32_t color = 0;
    // A value that names no colour and parses as no number leaves target unchanged.
    if (value && ColorFromStoredText(Trimmed(*value), color)) target = color;
}

void TStoredTextList::WriteColor(const std::string &section,
                                 const std::string &key,
                                 std::uint32_t value)
{
    // Stored as signed decimal, so system colours look negative: 0x80000005 is written as
    // -2147483643, which ParseColorNumber reads back to the same bits.
    Put(section, key, std::to_string(static_cast<std::int32_t>(value)));
}

void TStoredTextList::ReadComboItem(const std::string &section,
                                    const std::string &key,
                                    std::string &target,
                                    const std::vector<std::string> &items) const
{
    // The value starts from target, so when nothing usable is stored, the current target is
    // checked against the items.
    std::string value = target;
    // A choice, like a number, ignores spaces around it.
    if (const std::string *stored = Find(section, key); stored && !Trimmed(*stored).empty())
        value = Trimmed(*stored);
    // The match is exact and case-sensitive; with no match the first item is taken, and with no
    // items target stays.
    if (std::find(items.begin(), items.end(), value) != items.end())
        target = value;
    else if (!items.empty())
        target = items.front();
}

void TStoredTextList::ReadComboNumber(const std::string &section,
                                      const std::string &key,
                                      std::int32_t &target,
                                      const std::vector<std::string> &items) const
{
    // With items "8" and "16", target 12 and nothing stored, "12" is not an item, so the text
    // becomes "8" and target becomes 8.
    std::string text = std::to_string(target);
    ReadComboItem(section, key, text, items);
    std::int32_t number = 0;
    // An item that is not a number leaves target unchanged.
    if (ParseInt32(text, number)) target = number;
}

void TStoredTextList::ReadList(const std::string &section,
                               std::vector<std::string> &list,
                               bool lowerCase,
                               std::int32_t maximum) const
{
    list.clear();
    std::int32_t count = 0;
    // A missing, negative or unparsable Count reads as 0 and gives an empty list.
    ReadInteger(section, "Count", count, 0, std::numeric_limits<std::int32_t>::max());
    // A maximum below 1 means no limit; a larger count is warned about and cut down to the
    // maximum.
    if (maximum >= 1 && count > maximum) {
        ShowWarningMessage("Too many items in the list (" + std::to_string(count) + ")");
        count = maximum;
    }
    const auto place = sectionIndex.find(Folded(section));
    if (count == 0 || place == sectionIndex.end()) return;
    // The items are the keys "0" to count - 1 that exist; walking the section's entries finds
    // them without trying every number up to a count that may be huge.
    std::vector<std::pair<std::int32_t, const std::string *>> items;
    for (const TEntry &entry : sections[place->second].Entries) {
        std::int32_t index = 0;
        const char *end = entry.Key.data() + entry.Key.size();
        const auto [stop, error] = std::from_chars(entry.Key.data(), end, index);
        // A key must be exactly the decimal form of an index in range: "01" parses as 1 but fails
        // the next comparison. Empty values are skipped, so with count 3, keys "0" and "2" give
        // two items.
        if (error != std::errc() || stop != end || index < 0 || index >= count) continue;
        if (std::to_string(index) != entry.Key || entry.Value.empty()) continue;
        items.emplace_back(index, &entry.Value);
    }
    // Sorting by index restores list order, whatever order the keys had in the file.
    std::sort(items.begin(), items.end());
    for (const auto &[index, value] : items) {
        // lowerCase folds ASCII letters only.
        list.push_back(lowerCase ? Folded(*value) : *value);
    }
}

void TStoredTextList::WriteList(const std::string &section, const std::vector<std::string> &list)
{
    // An empty list writes nothing, not even Count 0, so what the section held stays. Keys past
    // the new Count also stay, but ReadList ignores them.
    if (list.empty()) return;
    WriteInteger(section, "Count", static_cast<std::int32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        WriteString(section, std::to_string(i), list[i]);
}

TFormBounds TStoredTextList::ReadFormBounds(const std::string &section,
                                            const std::string &leftKey,
                                            const TFormBounds &form,
                                            const std::string &heightKey,
                                            const std::string &widthKey,
                                            const std::string &topKey,
                                            const TFormBounds &workArea) const
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // Each key that is missing or not an integer keeps the form's value; any 32-bit value is
    // accepted, then fitted to the work area.
    TFormBounds stored = form;
    ReadInteger(section, leftKey, stored.Left, lowest, highest);
    ReadInteger(section, topKey, stored.Top, lowest, highest);
    ReadInteger(section, widthKey, stored.Width, lowest, highest);
    ReadInteger(section, heightKey, stored.Height, lowest, highest);
    return FitFormBounds(stored, workArea);
}

void TStoredTextList::WriteFormBounds(const std::string &section,
                                      const std::string &leftKey,
                                      const TFormBounds &form,
                                      const std::string &heightKey,
                                      const std::string &widthKey,
                                      const std::string &topKey)
{
    // The key parameters come as left, height, width and top; the writes go left, top, width and
    // height, the file order of keys that are new.
    WriteInteger(section, leftKey, form.Left);
    WriteInteger(section, topKey, form.Top);
    WriteInteger(section, widthKey, form.Width);
    WriteInteger(section, heightKey, form.Height);
}
