// Shortcuts: the symbolic-link and desktop-entry forms, the desktop-entry reader and writer,
// the functions built on them, and the thumbnails of the freedesktop thumbnail cache.
#include "Libraries/FileLink.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyTime.h"
#include "platform/Links.h"
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr const char *ThisUnit = "File";
// The group that Has, Value, Set and Remove act on; keys in any other group are only carried
// through unchanged.
constexpr const char *MainGroup = "Desktop Entry";
// A desktop entry is a small text; a larger file is not one.
constexpr std::size_t DesktopEntryLimit = 1u << 20;
// Steps along a chain of symbolic links before it counts as a loop, as the kernel counts.
constexpr int SymbolicLinkSteps = 40;
// The start of a thumbnail that is read for its text chunks.
constexpr std::size_t ThumbnailHeadLimit = 1u << 16;
// 1601-01-01 00:00 UTC, the raw file time 0, in Unix seconds.
constexpr std::int64_t RawTimeZeroSeconds = -11644473600LL;

// ---- Small texts ----------------------------------------------------------------------------

bool IsAsciiSpace(char c)
{
    // A fixed ASCII test that reads no locale and takes any char value, including those above
    // 0x7F.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsAsciiAlphanumeric(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when c is one of the characters of the set; never for the terminating NUL.
bool IsOneOf(char c, const char *set)
{
    // std::strchr finds the terminating NUL when asked for '\0', which is why that case is
    // excluded first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool EqualIgnoringAsciiCase(const std::string &a, const std::string &b)
{
    // The four-iterator std::equal is false for texts of different lengths, so "file" never
    // matches "file:".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// A whole decimal number in range; false for anything else.
template <class TNumber> bool ParseNumber(const std::string &text, TNumber &value)
{
    std::int64_t wide = 0;
    const char *end = text.data() + text.size();
    // std::from_chars takes an optional leading minus but no plus sign or spaces, so "+5" and " 5"
    // fail, and stop != end rejects trailing text such as "12a".
    const auto [stop, failure] = std::from_chars(text.data(), end, wide);
    if (text.empty() || failure != std::errc() || stop != end) return false;
    // The value must also fit the target type: for a 16-bit type "70000" fails rather than
    // wrapping.
    if (wide < static_cast<std::int64_t>(std::numeric_limits<TNumber>::min()) ||
        wide > static_cast<std::int64_t>(std::numeric_limits<TNumber>::max()))
        return false;
    value = static_cast<TNumber>(wide);
    return true;
}

int HexValue(char c)
{
    // -1 marks a byte that is not a hex digit; PathOfFileUri then rejects the escape.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ---- Desktop entry values -------------------------------------------------------------------

// Bytes a value can carry: control characters other than tab, line feed and carriage return
// have no escape in the format.
bool IsStorableInValue(const std::string &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
    });
}

// The value-level escapes of string values: \s \n \t \r \\. Spaces become \s only at the ends,
// where a reader would trim them.
std::string EscapeValue(const std::string &text)
{
    // first is npos for a text of only spaces, and then every space is escaped: "  " becomes
    // "\s\s", while " a b " becomes "\sa b\s" with the inner space kept.
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' && (first == std::string::npos || i < first || i > last))
            result += "\\s";
        else if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else if (c == '\r')
            result += "\\r";
        else
            result += c;
    }
    return result;
}

// Undoes EscapeValue; other backslash pairs stay as written, for the Exec rules to read.
std::string UnescapeValue(const std::string &raw)
{
    std::string result;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            result += raw[i];
            continue;
        }
        // Any pair other than the five escapes stays two characters: raw "\$" comes out as "\$" so
        // that SplitExec can still see the escape inside quotes.
        const char next = raw[++i];
        if (next == 's')
            result += ' ';
        else if (next == 'n')
            result += '\n';
        else if (next == 't')
            result += '\t';
        else if (next == 'r')
            result += '\r';
        else if (next == '\\')
            result += '\\';
        else
            result += {'\\', next};
    }
    return result;
}

// ---- Exec command lines ---------------------------------------------------------------------

// Characters that make an Exec argument need quotes.
constexpr const char *ExecReserved = " \t\n\"'\\><~|&;$*?#()`";

// One Exec argument: "%" doubled, quoted when it holds a reserved character, with " ` $ and
// \ escaped inside the quotes.
std::string ExecWord(const std::string &word)
{
    // An empty word is quoted so it survives as an empty argument instead of vanishing between
    // spaces.
    bool quote = word.empty();
    std::string body;
    for (const char c : word) {
        if (c == '%') {
            body += "%%";
            continue;
        }
        // Example: "My App$" gives My App\$ wrapped in double quotes, while "50%" gives 50%%
        // without quotes because "%" is not reserved.
        if (IsOneOf(c, ExecReserved)) quote = true;
        if (IsOneOf(c, "\"`$\\")) body += '\\';
        body += c;
    }
    return quote ? "\"" + body + "\"" : body;
}

std::string ExecText(const std::vector<std::string> &words)
{
    // Words are joined by single spaces; ExecWord has already quoted any word that holds one.
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : " ") + ExecWord(word);
    return text;
}

// Drops the field codes a launcher fills in (%f, %U, ...) and turns "%%" into "%"; false when
// the word held only field codes and disappears.
bool ExpandFieldCodes(const std::string &word, std::string &result)
{
    result.clear();
    bool dropped = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // A "%" as the last character has no code after it and is kept.
        if (word[i] != '%' || i + 1 == word.size()) {
            result += word[i];
            continue;
        }
        // Any character after "%" other than "%" is a field code and is dropped: "--file=%f"
        // becomes "--file=", "100%%" becomes "100%", and a lone "%U" empties the word, so false
        // tells SplitExec to drop it.
        if (word[++i] == '%')
            result += '%';
        else
            dropped = true;
    }
    return !(dropped && result.empty());
}

// The words of an unescaped Exec value; false for an unterminated quote or a quote that does
// not end its argument.
bool SplitExec(const std::string &text, std::vector<std::string> &words)
{
    words.clear();
    std::size_t i = 0;
    for (;;) {
        // Only spaces and tabs separate words here; a line feed from an unescaped \n stays part of
        // a word.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i == text.size()) return true;
        std::string word;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Inside quotes a backslash escapes only " ` $ and \, so a\"b gives a"b while a\xb
                // keeps its backslash.
                if (text[i] == '\\' && i + 1 < text.size() && IsOneOf(text[i + 1], "\"`$\\")) ++i;
                word += text[i];
            }
            // Reaching the end inside quotes means the closing quote is missing.
            if (i == text.size()) return false;
            ++i;
            // The closing quote must end the word: "ab"c is refused rather than glued together.
            if (i < text.size() && text[i] != ' ' && text[i] != '\t') return false;
        } else {
            // An unquoted word is taken literally, backslashes and stray quotes included.
            while (i < text.size() && text[i] != ' ' && text[i] != '\t')
                word += text[i++];
        }
        std::string expanded;
        // Field codes are expanded in quoted and unquoted words alike; a word of only codes leaves
        // no argument.
        if (ExpandFieldCodes(word, expanded)) words.push_back(expanded);
    }
}

// ---- Argument texts -------------------------------------------------------------------------

// The words of the record's argument text: white space separates, double quotes group, and
// three double quotes in a row stand for one.
std::vector<std::string> SplitArgumentText(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    // quotes counts the current run of double quotes; inQuote says whether the text is inside a
    // quoted group.
    int quotes = 0;
    bool inQuote = false;
    for (const char c : text) {
        if (c == '"') {
            // Every third quote of a run adds one literal quote and restarts the count, so three
            // quotes in a row are one quote character inside or outside a group.
            if (++quotes == 3) {
                quotes = 0;
                word += c;
            }
            continue;
        }
        // A run is judged at the next other character: one quote left over opens or closes a
        // group, two left over are an empty pair and change nothing.
        if (quotes == 1) inQuote = !inQuote;
        quotes = 0;
        if (!inQuote && IsAsciiSpace(c)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // A quote run at the very end has no following character and toggles nothing; an empty word,
    // such as one written as "", is never added.
    if (!word.empty()) words.push_back(word);
    return words;
}

// The argument text that SplitArgumentText splits into the words.
std::string JoinArgumentText(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty()) text += ' ';
        // A word needs quotes when it is empty or holds a quote or white space; other words go out
        // bare.
        const bool quote = word.empty() || std::any_of(word.begin(), word.end(), [](char c) {
                               return c == '"' || IsAsciiSpace(c);
                           });
        if (!quote) {
            text += word;
            continue;
        }
        // Example: the word a"b is written "a"""b"; SplitArgumentText reads the opening quote as a
        // toggle, the three quotes as one literal quote, and gets back a"b.
        text += '"';
        for (const char c : word)
            text += c == '"' ? std::string("\"\"\"") : std::string(1, c);
        text += '"';
    }
    return text;
}

// ---- File URIs ------------------------------------------------------------------------------

bool IsUriPathByte(char c)
{
    // These characters are copied into a file URI as they are; FileUriOfPath percent-encodes every
    // other byte.
    return IsAsciiAlphanumeric(c) || IsOneOf(c, "-._~!$&'()*+,=:@/");
}

// The path of a "file:" URI (no host or "localhost"); false for any other URI.
bool PathOfFileUri(const std::string &uri, std::string &path)
{
    // The scheme is matched without regard to case, so "FILE:/tmp" is accepted.
    if (uri.size() < 5 || !EqualIgnoringAsciiCase(uri.substr(0, 5), "file:")) return false;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return false;
        rest = rest.substr(slash);
    }
    // After the host the path must be absolute; "file:x" is refused.
    if (rest.empty() || rest.front() != '/') return false;
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape needs two more characters: "%4" at the end fails, while "%41" as the last
        // three characters passes since i + 2 is then the final index.
        if (i + 2 >= rest.size()) return false;
        const int high = HexValue(rest[i + 1]), low = HexValue(rest[i + 2]);
        // "%00" is refused so that a decoded path never holds a NUL; "%20" gives a space.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// ---- The desktop entry document -------------------------------------------------------------

// A desktop entry as lines, so that a rewrite keeps every comment, group and key it does not
// change exactly as it was.
class TDesktopDocument
{
public:
    // False for a file that is not a desktop entry: a control character, a line that is
    // neither comment, group header nor key, a key before the first group, a repeated group,
    // or no "Desktop Entry" group.
    bool Parse(const std::string &content);
    // A document with only the "Desktop Entry" header.
    void Reset();
    // Looks only in the main group, as Value, Set and Remove do.
    bool Has(const std::string &key) const { return Find(key) != Lines.end(); }
    // The unescaped value of a key of the main group; empty when it is missing.
    std::string Value(const std::string &key) const;
    // Sets a key of the main group to a raw value; its localized variants go.
    void Set(const std::string &key, const std::string &rawValue);
    // Sets the escaped text, or removes the key when the text is empty.
    void SetOrRemove(const std::string &key, const std::string &text);
    void Remove(const std::string &key);
    std::string Text() const;

private:
    struct TLine
    {
        std::string Text;  // the line as read, or as built
        std::string Group; // the group the line belongs to ("" before the first)
        std::string Key;   // empty for comments, blank lines and headers
        std::string Value; // the raw value after "="
    };
    // The lines in file order; Text writes them back in this order.
    std::vector<TLine> Lines;

    bool ParseLine(const std::string &text, std::string &group, std::vector<std::string> &groups);
    std::vector<TLine>::const_iterator Find(const std::string &key) const;
    bool IsVariant(const TLine &line, const std::string &key) const;
};

// Checks a key name and an optional locale suffix: "Name" and "Name[de_DE@euro]" pass, while
// "Name[]", "Name[de]x", "[de]" and "Na me" fail.
bool IsValidKey(const std::string &key)
{
    const std::size_t bracket = key.find('[');
    const std::string base = key.substr(0, bracket);
    if (base.empty()) return false;
    for (const char c : base)
        if (!IsAsciiAlphanumeric(c) && !IsOneOf(c, "-_.")) return false;
    if (bracket == std::string::npos) return true;
    // The bracket part must end with "]" and hold at least one character, hence at least bracket +
    // 3 characters in all.
    if (key.back() != ']' || key.size() < bracket + 3) return false;
    for (std::size_t i = bracket + 1; i + 1 < key.size(); ++i)
        if (!IsAsciiAlphanumeric(key[i]) && !IsOneOf(key[i], "_@.-")) return false;
    return true;
}

bool TDesktopDocument::Parse(const std::string &content)
{
    Lines.clear();
    std::string group;
    std::vector<std::string> groups;
    std::size_t start = 0;
    while (start < content.size()) {
        // Lines end at "\n"; a last line without one is still read, and a final "\n" makes no
        // empty extra line because the loop stops at the end of the text.
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(start, end - start);
        start = end + 1;
        // One trailing carriage return is dropped, so CRLF files parse; Text writes plain "\n"
        // back.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!ParseLine(text, group, groups)) return false;
    }
    // Empty content and a file with only other groups are refused here.
    return std::find(groups.begin(), groups.end(), MainGroup) != groups.end();
}

bool TDesktopDocument::ParseLine(const std::string &text,
                                 std::string &group,
                                 std::vector<std::string> &groups)
{
    // Tab is the only control character a line may hold; any other, or DEL, rejects the whole
    // file.
    if (!std::all_of(text.begin(), text.end(), [](char c) {
            return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }))
        return false;
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank and comment lines are kept with the group they sit in, so Set can tell where a group's
    // keys end.
    if (first == std::string::npos || text[first] == '#') {
        Lines.push_back({text, group, {}, {}});
        return true;
    }
    if (text[first] == '[') {
        const std::size_t last = text.find_last_not_of(" \t");
        const std::string name = text.substr(first + 1, last - first - 1);
        // A header must start in the first column and may only have white space after "]": "[A]  "
        // passes, while " [A]", "[A] x", a name holding a bracket and a group seen before all
        // fail.
        if (first != 0 || text[last] != ']' || name.empty() ||
            name.find_first_of("[]") != std::string::npos ||
            std::find(groups.begin(), groups.end(), name) != groups.end())
            return false;
        group = name;
        groups.push_back(name);
        Lines.push_back({text, group, {}, {}});
        return true;
    }
    const std::size_t equals = text.find('=');
    // A key line before any header, or any other line without "=", rejects the file.
    if (group.empty() || equals == std::string::npos) return false;
    std::string key = text.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    // Trailing white space before "=" is trimmed but leading white space is not, so "  Name=x"
    // fails IsValidKey.
    if (!IsValidKey(key)) return false;
    const std::size_t valueStart = text.find_first_not_of(" \t", equals + 1);
    const std::size_t valueEnd = text.find_last_not_of(" \t");
    // White space around the value is trimmed: "Name = Foo  " gives key "Name" and value "Foo",
    // and "Name=" gives an empty value.
    const std::string value = valueStart == std::string::npos || valueEnd < valueStart
                                  ? std::string()
                                  : text.substr(valueStart, valueEnd - valueStart + 1);
    // Duplicate keys are accepted; Find and Value see the first one.
    Lines.push_back({text, group, key, value});
    return true;
}

void TDesktopDocument::Reset()
{
    // Starts over with only the main header, used when an existing file cannot be read or parsed.
    Lines = {{std::string("[") + MainGroup + "]", MainGroup, {}, {}}};
}

std::vector<TDesktopDocument::TLine>::const_iterator
TDesktopDocument::Find(const std::string &key) const
{
    return std::find_if(Lines.begin(), Lines.end(), [&](const TLine &line) {
        return line.Group == MainGroup && line.Key == key;
    });
}

bool TDesktopDocument::IsVariant(const TLine &line, const std::string &key) const
{
    // "Name[de]" is a variant of "Name", while "Name" itself and "NameX" are not.
    return line.Group == MainGroup && line.Key.size() > key.size() &&
           line.Key.compare(0, key.size(), key) == 0 && line.Key[key.size()] == '[';
}

std::string TDesktopDocument::Value(const std::string &key) const
{
    const auto line = Find(key);
    // A missing key and an empty value both give an empty text.
    return line == Lines.end() ? std::string() : UnescapeValue(line->Value);
}

void TDesktopDocument::Set(const std::string &key, const std::string &rawValue)
{
    // The line is rebuilt as key=value, so the spacing and exact text of the old line are not kept
    // for a key that is set.
    const TLine built{key + "=" + rawValue, MainGroup, key, rawValue};
    auto line = std::find_if(Lines.begin(), Lines.end(), [&](const TLine &each) {
        return each.Group == MainGroup && each.Key == key;
    });
    if (line != Lines.end()) {
        *line = built;
    } else {
        // New keys follow the last key (or the header) of the main group, before blank lines.
        std::size_t after = 0;
        // after ends one past the last key or the header of the main group, so trailing blank
        // lines and comments stay behind the new key: with "[Desktop Entry]", "Type=Link", "" and
        // "[Other]", a new key goes in at index 2, before the blank line.
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i].Group == MainGroup &&
                (!Lines[i].Key.empty() || Lines[i].Text.compare(0, 1, "[") == 0))
                after = i + 1;
        line = Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(after), built);
    }
    // The position is taken before erasing so the kept line can be told apart from other copies of
    // the key and its localized variants, which all go; index counts the lines as erase_if passes
    // them.
    const std::ptrdiff_t kept = line - Lines.begin();
    std::ptrdiff_t index = 0;
    std::erase_if(Lines, [&](const TLine &each) {
        const bool drop =
            index != kept && (IsVariant(each, key) || (each.Group == MainGroup && each.Key == key));
        ++index;
        return drop;
    });
}

void TDesktopDocument::SetOrRemove(const std::string &key, const std::string &text)
{
    // An empty text removes the key with its variants, so no "Key=" line with an empty value is
    // written.
    if (text.empty())
        Remove(key);
    else
        Set(key, EscapeValue(text));
}

void TDesktopDocument::Remove(const std::string &key)
{
    std::erase_if(Lines, [&](const TLine &line) {
        // Removes the key and every localized variant of it in the main group; keys of other
        // groups with the same name stay.
        return IsVariant(line, key) || (line.Group == MainGroup && line.Key == key);
    });
}

std::string TDesktopDocument::Text() const
{
    std::string text;
    // Every line, the last included, ends with "\n".
    for (const TLine &line : Lines)
        text += line.Text + "\n";
    return text;
}

// ---- The record -----------------------------------------------------------------------------

// The date-time ConvertFileTime gives for the raw file time 0, worked out without running an
// operation, so that making or clearing a record never changes the status context.
double ClearedReferenceTime()
{
    // Mirrors ConvertFileTime for raw time 0 with a zero fraction: -11644473600 / 86400 is -134774
    // days, giving -109205.0 without local time.
    if (!FileUnitLoader.convertTimesToLocal)
        return static_cast<double>(RawTimeZeroSeconds) / 86400.0 + 25569.0;
    Platform::TLocalTime local;
    // When local time cannot be worked out the result is 0, where ConvertFileTime would raise.
    if (!Platform::LocalTimeOf(RawTimeZeroSeconds, local)) return 0;
    return EncodeDateTime(
        local.year, local.month, local.day, local.hour, local.minute, local.second);
}

// Takes the target's facts from the file system; a missing target leaves them cleared.
void ReadReferenceFacts(TLinkFile &record)
{
    Platform::TLinkEntryFacts facts;
    // A reference without a delimiter, such as a program name not found in the search path, is not
    // looked up, and neither is one whose followed entry cannot be read; the reference fields stay
    // cleared.
    if (record.reference.find(PathDelimiter) == std::string::npos ||
        !Platform::LinkEntryFacts(record.reference, true, facts))
        return;
    TFileInfo info;
    info.Load(record.reference);
    if (!info.exists) {
        // The status is reset after Load so that a target missing at this point only leaves
        // referenceFound false.
        FunStatContext.Reset(fsPerfect); // a target that went away is only not found
        return;
    }
    record.referenceFound = true;
    record.referenceAttributes = info.attributes;
    record.referenceCreated = info.created;
    record.referenceAccessed = info.accessed;
    record.referenceModified = info.modified;
    record.referenceSize = info.size;
}

// The path a relative name stands for in a directory.
std::string TakenAgainst(const std::string &directory, const std::string &name)
{
    // An empty name stays empty, so a missing Path key gives an empty working directory rather
    // than the entry's folder.
    if (name.empty()) return {};
    // An absolute name ignores the directory: "/opt/x" stays "/opt/x", while "bin/x" in "/home/u"
    // becomes "/home/u/bin/x", both through FullPath.
    if (name.front() == PathDelimiter) return FullPath(name);
    return FullPath(IncludeTrailingBackslash(directory) + name);
}

// Follows a dangling chain of symbolic links by their texts to the name it ends at; false
// when the chain is a loop.
bool FollowLinkTexts(const std::string &start, std::string &end)
{
    std::string current = start;
    // At most SymbolicLinkSteps + 1 entries are looked at; a chain still made of links after that
    // counts as a loop.
    for (int step = 0; step <= SymbolicLinkSteps; ++step) {
        Platform::TLinkEntryFacts facts;
        std::string text;
        // The walk ends at the first name that is missing, not a link, or has no readable text;
        // that name is the dangling end.
        if (!Platform::LinkEntryFacts(current, false, facts) || !facts.IsSymbolicLink ||
            !Platform::ReadLinkText(current, text) || text.empty()) {
            end = current;
            return true;
        }
        // Each link's text is taken against the folder of the link that holds it, not the folder
        // of the start.
        current = TakenAgainst(ExtractDirectory(current), text);
    }
    return false;
}

void LoadSymbolicLink(TFunScope &Fun, const std::string &path, bool resolve, TLinkFile &record)
{
    std::string text;
    // The link's own text is read first, so an empty link or one naming itself is caught before
    // any resolution.
    if (!Platform::ReadLinkText(path, text)) {
        Fun.RaiseLastError("Failed to get reference path.", path);
        return;
    }
    if (text.empty()) {
        Fun.Raise("Empty reference path.", path);
        return;
    }
    const std::string linkPath = FullPath(path);
    // Catches a link whose text names itself, such as "/tmp/a" holding "a".
    if (TakenAgainst(ExtractDirectory(linkPath), text) == linkPath) {
        Fun.Raise("This file is most probably a virus because it links to itself.", path);
        return;
    }
    // On success reference is the canonical target and nothing else is read.
    if (Platform::CanonicalLinkTarget(path, record.reference)) return;
    const int code = Platform::LastErrorCode();
    // With resolve set, any failure is an error; without it, only a missing target or a non-folder
    // in its path is tolerated, and the chain is then followed by its texts, failing with ELOOP on
    // a loop.
    if (resolve || (code != ENOENT && code != ENOTDIR)) {
        Fun.Raise("Failed to resolve link file.", path, {}, code);
        return;
    }
    // Without resolving, a dangling link still names its target.
    if (!FollowLinkTexts(linkPath, record.reference))
        Fun.Raise("Failed to resolve link file.", path, {}, ELOOP);
}

// The target and arguments of an entry: the first Exec word of a program, the URL's path of a
// link; false when the entry names no file.
bool EntryTarget(const TDesktopDocument &entry,
                 bool &program,
                 std::string &target,
                 std::vector<std::string> &execArguments)
{
    // Only "Application" entries are programs; "Link" entries need a file URL or none, and any
    // other Type gives false.
    const std::string type = entry.Value("Type");
    program = type == "Application";
    if (program) {
        std::vector<std::string> words;
        if (!SplitExec(entry.Value("Exec"), words)) return false;
        // An empty Exec leaves target empty, which LoadDesktopEntry then reports as an empty
        // reference.
        if (!words.empty()) {
            target = words.front();
            execArguments.assign(words.begin() + 1, words.end());
        }
        return true;
    }
    const std::string url = entry.Value("URL");
    // An empty URL passes here and later fails as an empty reference; a URL of another scheme,
    // such as http, fails here.
    return type == "Link" && (url.empty() || PathOfFileUri(url, target));
}

void LoadDesktopEntry(TFunScope &Fun, const std::string &path, bool resolve, TLinkFile &record)
{
    std::string content;
    // Reading one byte past the limit is how an oversize file is told apart from one of exactly
    // the limit.
    if (!Platform::ReadFileHead(path, DesktopEntryLimit + 1, content)) {
        Fun.RaiseLastError("Failed to load link file.", path);
        return;
    }
    TDesktopDocument entry;
    if (content.size() > DesktopEntryLimit || !entry.Parse(content) || !entry.Has("Type")) {
        // EFBIG is given only for an oversize file; a file that fails to parse or has no Type
        // raises with code 0.
        Fun.Raise(
            "Failed to load link file.", path, {}, content.size() > DesktopEntryLimit ? EFBIG : 0);
        return;
    }
    bool program = false;
    std::string target;
    std::vector<std::string> execArguments;
    if (!EntryTarget(entry, program, target, execArguments)) {
        Fun.Raise("Failed to get reference path.", path);
        return;
    }
    const std::string entryDirectory = ExtractDirectory(FullPath(path));
    // Path is taken against the entry's own folder, so "bin" in "/home/u/apps/x.desktop" gives
    // "/home/u/apps/bin".
    record.workingDirectory = TakenAgainst(entryDirectory, entry.Value("Path"));
    // Our own argument text wins while the Exec line still says the same.
    const std::string stored = entry.Value("X-Velmordian-Arguments");
    // The stored argument text is used only while its split equals the Exec arguments, so an Exec
    // line edited elsewhere wins; for a Link entry the stored text is used whenever the key
    // exists.
    const bool storedHolds = entry.Has("X-Velmordian-Arguments") &&
                             (!program || SplitArgumentText(stored) == execArguments);
    record.arguments = storedHolds ? stored : JoinArgumentText(execArguments);
    record.description = entry.Value("Comment");
    const std::string icon = entry.Value("Icon");
    // An icon with no delimiter is an icon name kept as written; one holding a path is taken
    // against the entry's folder.
    record.iconPath =
        icon.find(PathDelimiter) == std::string::npos ? icon : TakenAgainst(entryDirectory, icon);
    // Working directory, arguments, description and icon are filled before this check, but a
    // failure here still ends in a cleared record through TLinkFile::Load.
    if (target.empty()) {
        Fun.Raise("Empty reference path.", path);
        return;
    }
    // A bare program name is looked up in the search path; if it is not found the bare name is
    // kept, and ReadReferenceFacts later skips it.
    if (program && target.find(PathDelimiter) == std::string::npos) {
        const std::string found = Platform::FindProgramInSearchPath(target);
        record.reference = found.empty() ? target : FullPath(found);
    } else {
        // A relative program path is taken against Path when the entry has one, otherwise against
        // the entry's folder; a link target always uses the entry's folder.
        const bool inWorkingDirectory = program && !record.workingDirectory.empty();
        record.reference =
            TakenAgainst(inWorkingDirectory ? record.workingDirectory : entryDirectory, target);
    }
    const std::string hotKey = entry.Value("X-Velmordian-HotKey");
    // A hot key or show command that is not a whole number in range fails the load instead of
    // being ignored.
    if (!hotKey.empty() && !ParseNumber(hotKey, record.hotKey)) {
        Fun.Raise("Failed to get hot key.", path);
        return;
    }
    const std::string showCommand = entry.Value("X-Velmordian-ShowCommand");
    if (!showCommand.empty() && !ParseNumber(showCommand, record.showCommand)) {
        Fun.Raise("Failed to get show command.", path);
        return;
    }
    // Refuses an entry that names itself, for example a Link whose URL is the entry's own file.
    if (record.reference == FullPath(path)) {
        Fun.Raise("This file is most probably a virus because it links to itself.", path);
        return;
    }
    // Without resolve a missing target is accepted; with it, a bare name not found in the search
    // path fails with ENOENT and a path must exist.
    if (!resolve) return;
    Platform::TLinkEntryFacts facts;
    if (record.reference.find(PathDelimiter) == std::string::npos)
        Fun.Raise("Failed to resolve link file.", path, {}, ENOENT);
    else if (!Platform::LinkEntryFacts(record.reference, true, facts))
        Fun.RaiseLastError("Failed to resolve link file.", path);
}

// The Name of a new entry: the file name without ".desktop", control characters shown as "?".
std::string EntryName(const std::string &path)
{
    std::string name = ExtractName(path);
    // The extension is cut off, so "My App.desktop" gives "My App".
    name.resize(name.size() - ExtractExtension(name).size());
    // Each byte is tested alone, so control characters a value cannot carry become "?", while tab
    // and line feed stay and are escaped later by EscapeValue.
    for (char &c : name)
        if (!IsStorableInValue(std::string(1, c))) c = '?';
    return name;
}

bool SaveDesktopEntry(TFunScope &Fun, const std::string &path, const TLinkFile &record)
{
    // The entry type follows the target as it is now: an executable file gives an Application
    // entry with Exec, anything else a Link entry with a file URL.
    const bool program = IsExecutableFile(record.reference);
    // The reference is checked only for programs because a Link entry stores it as a file URI,
    // where FileUriOfPath percent-encodes control bytes.
    const std::pair<const std::string *, const char *> fields[] = {
        {program ? &record.reference : nullptr, "Failed to set reference path."},
        {&record.workingDirectory, "Failed to set working path."},
        {&record.arguments, "Failed to set arguments."},
        {&record.description, "Failed to set description."},
        {&record.iconPath, "Failed to set icon path."}};
    for (const auto &[text, failure] : fields) {
        if (text && !IsStorableInValue(*text)) {
            Fun.Raise(failure, path, {}, EINVAL);
            return false;
        }
    }
    TDesktopDocument entry;
    std::string existing;
    // An existing entry is edited in place so its other keys, comments and groups survive; a
    // missing, oversize or unparsable file is replaced by a fresh entry.
    if (!Platform::ReadFileHead(path, DesktopEntryLimit + 1, existing) ||
        existing.size() > DesktopEntryLimit || !entry.Parse(existing))
        entry.Reset();
    entry.Set("Type", program ? "Application" : "Link");
    // An existing Name is kept; only an entry without one gets a name from the file name.
    if (!entry.Has("Name")) entry.Set("Name", EscapeValue(EntryName(path)));
    if (program) {
        // The argument text is split by its own rules and requoted by the Exec rules with the
        // reference first; EscapeValue then doubles each backslash, so a target "/opt/my $app"
        // becomes "/opt/my \$app" in quotes, stored as "/opt/my \\$app", which UnescapeValue and
        // SplitExec turn back into the path.
        std::vector<std::string> words = SplitArgumentText(record.arguments);
        words.insert(words.begin(), record.reference);
        entry.Set("Exec", EscapeValue(ExecText(words)));
        entry.SetOrRemove("Path", record.workingDirectory);
        entry.Remove("URL");
    } else {
        // A Link entry carries no Exec or Path and a program entry no URL, so switching the target
        // type leaves no keys of the other kind.
        entry.Set("URL", EscapeValue(FileUriOfPath(record.reference)));
        entry.Remove("Exec");
        entry.Remove("Path");
    }
    entry.Remove("TryExec"); // it would hide the entry once the target changes
    entry.SetOrRemove("Comment", record.description);
    entry.SetOrRemove("Icon", record.iconPath);
    entry.SetOrRemove("X-Velmordian-Arguments", record.arguments);
    // A zero show command or hot key removes its key, as empty argument text does.
    entry.SetOrRemove("X-Velmordian-ShowCommand",
                      record.showCommand ? std::to_string(record.showCommand) : "");
    entry.SetOrRemove("X-Velmordian-HotKey", record.hotKey ? std::to_string(record.hotKey) : "");
    if (!Platform::ReplaceFileContent(path, entry.Text(), program)) {
        Fun.RaiseLastError("Failed to save link file.", path);
        return false;
    }
    return true;
}

// ---- MD5 ------------------------------------------------------------------------------------

constexpr std::uint32_t Md5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int Md5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

std::uint32_t RotateLeft(std::uint32_t value, int count)
{
    // Every shift in Md5Shifts lies between 4 and 23, so neither half of the rotation shifts by
    // 32.
    return (value << count) | (value >> (32 - count));
}

// One MD5 compression of a 64-byte block: the block is read as sixteen little-endian words, run
// through four rounds of sixteen steps that each use their own mixing function and word order, and
// the result is added into state.
void Md5Block(const unsigned char *block, std::uint32_t state[4])
{
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(block[4 * i]) |
                   static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(block[4 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t mixed = 0;
        int word = 0;
        if (i < 16) {
            mixed = (b & c) | (~b & d);
            word = i;
        } else if (i < 32) {
            mixed = (d & b) | (~d & c);
            word = (5 * i + 1) % 16;
        } else if (i < 48) {
            mixed = b ^ c ^ d;
            word = (3 * i + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * i) % 16;
        }
        mixed += a + Md5Sines[i] + words[word];
        a = d;
        d = c;
        c = b;
        // The shift is picked by round and by position within a group of four: step 17 is round 1,
        // position 1, so entry 5.
        b += RotateLeft(mixed, Md5Shifts[(i / 16) * 4 + i % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---- Thumbnails -----------------------------------------------------------------------------

std::uint32_t BigEndian32(const std::string &bytes, std::size_t at)
{
    // Reads four bytes as a big-endian number; the caller makes sure at + 4 lies within the bytes.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The tEXt chunks before the picture data of a PNG file; false when the bytes are not PNG.
bool PngTexts(const std::string &bytes, std::vector<std::pair<std::string, std::string>> &texts)
{
    // The eight-byte PNG signature must open the bytes.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    std::size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte check, 12 bytes plus the
    // data; the loop stops when not even an empty chunk fits.
    while (bytes.size() >= at + 12) {
        const std::size_t length = BigEndian32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // Text chunks are read only up to the first picture data or the end, and a chunk cut off
        // by the 64 KiB head also stops the walk; the length test subtracts instead of adding so
        // it cannot overflow, since the size is at least at + 12 here.
        if (type == "IDAT" || type == "IEND" || length > bytes.size() - at - 12) break;
        if (type == "tEXt") {
            const std::string data = bytes.substr(at + 8, length);
            // A tEXt chunk holds a keyword, a NUL and the text; a chunk without a NUL is skipped.
            const std::size_t nul = data.find('\0');
            if (nul != std::string::npos)
                texts.emplace_back(data.substr(0, nul), data.substr(nul + 1));
        }
        at += 12 + length;
    }
    return true;
}

// A PNG thumbnail whose own record of the URI and modification time, where it keeps one,
// matches the file.
bool IsThumbnailOf(const std::string &candidate, const std::string &uri, std::int64_t modified)
{
    std::string head;
    std::vector<std::pair<std::string, std::string>> texts;
    if (!Platform::ReadFileHead(candidate, ThumbnailHeadLimit, head) || !PngTexts(head, texts))
        return false;
    for (const auto &[key, value] : texts) {
        std::int64_t time = 0;
        // Missing keys do not disqualify a thumbnail; only a URI or modification time that differs
        // does, and an MTime that is not a whole number counts as different.
        if (key == "Thumb::URI" && value != uri) return false;
        if (key == "Thumb::MTime" && (!ParseNumber(value, time) || time != modified)) return false;
    }
    return true;
}

std::string ThumbnailCacheDirectory()
{
    // A relative or empty XDG_CACHE_HOME falls back to HOME, giving "$HOME/.cache/thumbnails/".
    std::string cache = Platform::Environment("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != PathDelimiter)
        cache = Platform::Environment("HOME") + "/.cache";
    return IncludeTrailingBackslash(cache) + "thumbnails/";
}

} // namespace

// ---- TLinkFile ------------------------------------------------------------------------------

TLinkFile::TLinkFile()
{
    // The reference times start as the dates of raw time 0, like a cleared TFileInfo, without
    // running an operation.
    referenceCreated = referenceAccessed = referenceModified = ClearedReferenceTime();
}

void ClearLinkFile(TLinkFile &record)
{
    // Clearing is a fresh construction, so every field, times included, matches a new record.
    record = TLinkFile();
}

bool ReferenceIsDirectory(const TLinkFile &record)
{
    // Only a found target can count as a directory; a missing one never does.
    return record.referenceFound && (record.referenceAttributes & FileAttribute::Directory) != 0;
}

void TLinkFile::Load(const std::string &path, bool resolve)
{
    ClearLinkFile(*this);
    TFunScope Fun(ThisUnit, "TLinkFile::Load");
    Fun.Run([&] {
        // The length limit is checked before touching the file system, failing with ENAMETOOLONG.
        if (path.size() > MaximumPathLength) {
            Fun.Raise("Failed to load link file.", path, {}, ENAMETOOLONG);
            return;
        }
        Platform::TLinkEntryFacts facts;
        // The entry itself is examined without following; a symbolic link takes precedence, so a
        // link named "x.desktop" is read as a link, not as a desktop entry.
        if (Platform::LinkEntryFacts(path, false, facts) && facts.IsSymbolicLink)
            LoadSymbolicLink(Fun, path, resolve, *this);
        else if (IsShortcut(path))
            LoadDesktopEntry(Fun, path, resolve, *this);
        else
            Fun.Raise("File is not a link.", path);
        if (Fun.Failed()) return;
        // Target facts are gathered only after the link has loaded; a missing target does not fail
        // the load.
        ReadReferenceFacts(*this);
    });
    // Any failure leaves a cleared record rather than a half-filled one.
    if (Fun.Failed()) ClearLinkFile(*this);
}

bool TLinkFile::Save(const std::string &path, bool overwrite)
{
    bool written = true;
    TFunScope Fun(ThisUnit, "TLinkFile::Save");
    Fun.Run([&] {
        // The reference is made a full path first, and the record keeps that form even when
        // nothing is written.
        reference = FullPath(reference);
        // A target that is itself a shortcut is refused, so a link never points at another link.
        if (IsShortcut(reference)) {
            Fun.Raise("This operating system does not support chained links.", path);
            return;
        }
        // An existing path without overwrite returns true with nothing written and no failure
        // raised.
        if (PathExists(path) && !overwrite) return;
        written = false;
        if (path.empty() || path.size() > MaximumPathLength ||
            reference.size() > MaximumPathLength) {
            Fun.Raise("Failed to save link file.", path, {}, path.empty() ? ENOENT : ENAMETOOLONG);
            return;
        }
        // An empty reference fails with code 0; one equal to the link's own path fails with ELOOP.
        if (reference.empty() || reference == FullPath(path)) {
            Fun.Raise(
                "Failed to set reference path.", path, reference, reference.empty() ? 0 : ELOOP);
            return;
        }
        // IsLinkFile on the shortcut path chooses a desktop entry; otherwise a symbolic link is
        // made, with PathExists(path) passed along, and it keeps only the target, not arguments,
        // description, icon or working directory.
        if (IsLinkFile(path)) {
            written = SaveDesktopEntry(Fun, path, *this);
        } else if (Platform::CreateSymbolicLink(reference, path, PathExists(path))) {
            written = true; // a symbolic link holds only the target
        } else {
            Fun.RaiseLastError("Failed to save link file.", path);
        }
    });
    // A failed save clears the whole record, including the fields the caller filled in.
    if (Fun.Failed()) ClearLinkFile(*this);
    return written;
}

// ---- Functions on shortcuts -----------------------------------------------------------------

std::string GetWhenReference(
    const std::string &path, bool *isDirectory, bool *isLink, TLinkFile *record, bool resolve)
{
    // result starts as the path itself, so a plain file, or a link that fails to load, returns its
    // own path; isLink is false then and isDirectory and record are left untouched.
    std::string result = path;
    TFunScope Fun(ThisUnit, "GetWhenReference");
    Fun.Run([&] {
        if (isLink) *isLink = false;
        Platform::TLinkEntryFacts facts;
        const bool symbolic = Platform::LinkEntryFacts(path, false, facts) && facts.IsSymbolicLink;
        if (!symbolic && !IsShortcut(path)) return;
        TLinkFile local;
        local.Load(path, resolve);
        // A failed load stops here, before any out parameter but isLink is written.
        if (Fun.CalleeFailed()) return;
        if (record) *record = local;
        if (isDirectory) *isDirectory = ReferenceIsDirectory(local);
        if (isLink) *isLink = true;
        result = local.reference;
    });
    return result;
}

void CopyFileAsLink(const std::string &source,
                    const std::string &shortcutPath,
                    bool overwrite,
                    bool minimized,
                    bool withWorkingDirectory,
                    const std::string &arguments)
{
    TFunScope Fun(ThisUnit, "CopyFileAsLink");
    Fun.Run([&] {
        TLinkFile record;
        record.reference = source;
        if (withWorkingDirectory) record.workingDirectory = ExtractDirectory(source);
        record.arguments = arguments;
        // Only the minimized case sets a show command; otherwise it keeps the value of a new
        // record.
        if (minimized) record.showCommand = ShowCommandMinimized;
        record.Save(shortcutPath, overwrite);
        Fun.CalleeFailed();
    });
}

void CopyFileAsLinkWithParam(const std::string &source,
                             const std::string &shortcutPath,
                             const std::string &arguments,
                             bool overwrite)
{
    TFunScope Fun(ThisUnit, "CopyFileAsLinkWithParam");
    Fun.Run([&] {
        // Keeps the source's folder as working directory and never asks for a minimized window.
        CopyFileAsLink(source, shortcutPath, overwrite, false, true, arguments);
        Fun.CalleeFailed();
    });
}

void MakeLinkByStatus(const std::string &directory,
                      const std::string &target,
                      const std::string &arguments,
                      bool status,
                      bool minimized,
                      const std::string &description,
                      const std::string &icon)
{
    TFunScope Fun(ThisUnit, "MakeLinkByStatus");
    Fun.Run([&] {
        const std::string name = ExtractName(target);
        // The shortcut's name is the target's name with its extension replaced by ".desktop", in
        // the given folder.
        const std::string shortcut = IncludeTrailingBackslash(directory) +
                                     name.substr(0, name.size() - ExtractExtension(name).size()) +
                                     ".desktop";
        if (!status) {
            // Turning the link off deletes the entry; an entry already missing (ENOENT) is not an
            // error.
            if (!Platform::DeleteLinkEntry(shortcut) && Platform::LastErrorCode() != ENOENT)
                Fun.RaiseLastError("Failed to delete link file.", shortcut);
            return;
        }
        TLinkFile record;
        if (PathExists(shortcut)) {
            // An existing entry is loaded without resolving, so a missing target does not stop the
            // comparison.
            record.Load(shortcut, false);
            if (Fun.CalleeFailed()) return;
        }
        // Nothing is written when the stored entry already matches; an empty icon accepts and
        // keeps any stored icon.
        if (record.reference == target && record.arguments == arguments &&
            record.description == description && (icon.empty() || record.iconPath == icon) &&
            (record.showCommand == ShowCommandMinimized) == minimized)
            return;
        record.reference = target;
        record.arguments = arguments;
        record.description = description;
        if (!icon.empty()) record.iconPath = icon;
        record.showCommand = minimized ? ShowCommandMinimized : ShowCommandNormal;
        record.Save(shortcut, true);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to create link.");
}

bool IsLinkToProgram(const std::string &path)
{
    bool result = false;
    TFunScope Fun(ThisUnit, "IsLinkToProgram");
    Fun.Run([&] {
        // Only link files are loaded; anything else, and a link that fails to load, gives false.
        if (!IsLinkFile(path)) return;
        TLinkFile record;
        record.Load(path, false);
        if (Fun.CalleeFailed()) return;
        result = IsExecutableFile(record.reference);
    });
    return result;
}

bool IsExecutableFile(const std::string &path)
{
    bool result = false;
    TFunScope Fun(ThisUnit, "IsExecutableFile");
    Fun.Run([&] {
        Platform::TLinkEntryFacts facts;
        std::string head;
        // A program is a regular file, links followed, that may be executed and whose first bytes
        // are the ELF signature or "#!"; a file holding only "#!" still counts.
        if (path.empty() || !Platform::LinkEntryFacts(path, true, facts) || !facts.IsRegular ||
            !Platform::MayExecute(path) || !Platform::ReadFileHead(path, 4, head))
            return;
        result = head.compare(0,
                              4,
                              "\x7f"
                              "ELF") == 0 ||
                 head.compare(0, 2, "#!") == 0;
    });
    return result;
}

bool IsDosProgram(const std::string &)
{
    TFunScope Fun(ThisUnit, "IsDosProgram");
    return false;
}

std::string ShortcutExtension(const std::string &path)
{
    // Only executable targets get ".desktop" as the extension for their shortcut; others get none.
    return IsExecutableFile(path) ? ".desktop" : "";
}

// ---- Thumbnails -----------------------------------------------------------------------------

std::string
GetSysThumbnailFromFile(const std::string &path, std::int32_t width, std::int32_t height)
{
    std::string result;
    TFunScope Fun(ThisUnit, "GetSysThumbnailFromFile");
    Fun.Run([&] {
        const std::string full = FullPath(path);
        Platform::TLinkEntryFacts facts;
        // A path that cannot be looked up with links followed has no thumbnail; its modification
        // time is needed below.
        if (full.empty() || !Platform::LinkEntryFacts(full, true, facts)) return;
        struct TFolder
        {
            const char *Name;
            std::int32_t Size;
        };
        static const TFolder folders[] = {
            {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
        constexpr std::size_t count = std::size(folders);
        // The folder that fits the size, then the larger ones, then the smaller ones.
        std::size_t fit = 0;
        // fit is the first folder at least as large as the bigger requested side, or the last one
        // when none is.
        while (fit + 1 < count && folders[fit].Size < std::max(width, height))
            ++fit;
        // Example: 200 by 100 gives fit 1, so the order is large, x-large, xx-large, then normal;
        // 2000 by 10 gives xx-large, x-large, large, normal.
        std::vector<std::size_t> order;
        for (std::size_t i = fit; i < count; ++i)
            order.push_back(i);
        for (std::size_t i = fit; i-- > 0;)
            order.push_back(i);
        const std::string uri = FileUriOfPath(full);
        // Cache files are named by the MD5 of the file URI in lowercase hex plus ".png", as the
        // freedesktop thumbnail cache names them.
        const std::string name = Md5HexDigest(uri) + ".png";
        const std::string cache = ThumbnailCacheDirectory();
        for (const std::size_t i : order) {
            const std::string candidate = cache + folders[i].Name + "/" + name;
            // The first candidate whose recorded URI and seconds match the file wins; a stale
            // thumbnail in a better-sized folder is passed over.
            if (IsThumbnailOf(candidate, uri, facts.ModifiedSeconds)) {
                result = candidate;
                return;
            }
        }
    });
    return result;
}

std::string FileUriOfPath(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : FullPath(path)) {
        if (IsUriPathByte(c)) {
            uri += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        uri += {'%', digits[byte >> 4], digits[byte & 0xFu]};
    }
    return uri;
}

std::string Md5HexDigest(const std::string &bytes)
{
    // The standard MD5 starting state.
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::string message = bytes;
    // Padding is a 0x80 byte, zeros up to 56 bytes past a multiple of 64, then the bit length as 8
    // little-endian bytes: a 3-byte input fills one 64-byte block, while a 56-byte input needs
    // two.
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56)
        message += '\0';
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        message += static_cast<char>((bits >> (8 * i)) & 0xFFu);
    for (std::size_t at = 0; at < message.size(); at += 64)
        Md5Block(reinterpret_cast<const unsigned char *>(message.data() + at), state);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The digest is the four state words, each written low byte first, as 32 lowercase hex digits.
    for (const std::uint32_t word : state)
        for (int i = 0; i < 4; ++i) {
            const auto byte = (word >> (8 * i)) & 0xFFu;
            text += {digits[byte >> 4], digits[byte & 0xFu]};
        }
    return text;
}
