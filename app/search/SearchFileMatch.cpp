// The file search's matching and ranking: filter lists, name filters, the scoring of a text
// with its word boundaries, stems and near detection, and the limit fields.
#include "app/search/SearchFileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/MyTime.h"
#include "Libraries/Text.h"
#include "app/operations/FileDialog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The unit name each TFunScope below is given, so that its errors name this unit.
constexpr const char *ThisUnit = "SearchFileDialog";
// Texts longer than this show their progress while they are scanned.
constexpr std::size_t LongText = 100000;
// Bytes on each side of an occurrence in which other filters count as near.
constexpr std::size_t NearWindow = 100;

// Built at compile time: every byte from 0x80 up counts as a word byte, so each byte of a
// multi-byte UTF-8 character joins the word around it, while blanks, punctuation and control bytes
// separate words.
constexpr std::array<bool, 256> MakeWordTable()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = c >= 0x80 || (c >= 'A' && c <= 'Z') ||
                                             (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                             c == '_';
    return table;
}
constexpr std::array<bool, 256> WordTable = MakeWordTable();

// at must lie inside text; no bound is checked here.
inline bool IsWord(const char *text, std::size_t at)
{
    return WordTable[static_cast<unsigned char>(text[at])];
}

// The boundaries of an occurrence inside [start, end).
inline bool LeftBoundary(const char *text, std::size_t start, std::size_t at)
{
    // An occurrence starts a word when its first byte is a word byte that opens the range or
    // follows a non-word byte. In "A FOOBAR" the filter "FOO" at 2 has a left boundary but not a
    // right one, since "B" follows.
    return IsWord(text, at) && (at == start || !IsWord(text, at - 1));
}
inline bool RightBoundary(const char *text, std::size_t end, std::size_t last)
{
    // last is the index of the occurrence's last byte and end is exclusive.
    return IsWord(text, last) && (last + 1 == end || !IsWord(text, last + 1));
}

// The occurrence counters of one filter, by boundaries.
struct TCounters
{
    int Both = 0, Left = 0, Right = 0, Neither = 0;
    int Total() const { return Both + Left + Right + Neither; }
    // Each occurrence lands in exactly one counter, Both being a whole-word occurrence.
    void Count(bool left, bool right)
    {
        if (left && right)
            ++Both;
        else if (left)
            ++Left;
        else if (right)
            ++Right;
        else
            ++Neither;
    }
};

const char *Find(const char *from, const char *end, const std::string &filter)
{
    // Searching resumes after each hit, so hits never overlap: "AA" is found once in "AAA".
    if (filter.empty() || static_cast<std::size_t>(end - from) < filter.size()) return nullptr;
    return static_cast<const char *>(
        ::memmem(from, static_cast<std::size_t>(end - from), filter.data(), filter.size()));
}

// The proximity value of the occurrence of filter anchor at p: the other filters in the window
// around it and the anchor's own counters so far.
int NearValue(const char *text,
              std::size_t length,
              std::size_t p,
              std::size_t anchor,
              const std::vector<TSearchFilter> &filters,
              const TCounters &own)
{
    // The window runs from 100 bytes before the anchor occurrence to 100 bytes after its end,
    // clipped to the text.
    const std::size_t size = filters[anchor].Text.size();
    const std::size_t windowStart = p > NearWindow ? p - NearWindow : 0;
    const std::size_t windowEnd = std::min(p + size + NearWindow, length);
    int both = 0, left = 0, right = 0, other = 0;
    // Starts at the largest value; it is read only when some other filter occurred, which also
    // sets it.
    std::size_t nearest = static_cast<std::size_t>(-1);
    // Each other non-excluded filter counts once, by the best boundary class of its occurrences in
    // the window (both, then left, then right, then neither).
    for (std::size_t f = 0; f < filters.size(); ++f) {
        if (f == anchor || filters[f].Excluded) continue;
        const std::string &filter = filters[f].Text;
        bool anyBoth = false, anyLeft = false, anyRight = false, any = false;
        const char *end = text + windowEnd;
        for (const char *hit = Find(text + windowStart, end, filter); hit;
             hit = Find(hit + filter.size(), end, filter)) {
            const auto at = static_cast<std::size_t>(hit - text);
            // Boundaries are judged within the window, so an occurrence at the window's first byte
            // always has a left boundary when that byte is a word byte.
            const bool l = LeftBoundary(text, windowStart, at);
            const bool r = RightBoundary(text, windowEnd, at + filter.size() - 1);
            anyBoth |= l && r;
            anyLeft |= l && !r;
            anyRight |= r && !l;
            any = true;
            std::size_t distance = 0;
            // The gap between the two occurrences; overlapping ones have distance 0.
            if (at + filter.size() <= p)
                distance = p - (at + filter.size());
            else if (at >= p + size)
                distance = at - (p + size);
            nearest = std::min(nearest, distance);
        }
        if (anyBoth)
            ++both;
        else if (anyLeft)
            ++left;
        else if (anyRight)
            ++right;
        else if (any)
            ++other;
    }
    // For example one other filter found as a whole word 3 bytes away gives 50, then 25 + 25 + 20
    // for its nearness, that is 120.
    int score = (both > 0 ? both * 10 + 40 : 0) + (left > 0 ? left * 5 + 15 : 0) +
                (right > 0 ? right * 2 + 8 : 0) + (other > 0 ? other + 4 : 0);
    if (score > 0) {
        if (nearest <= 10) score += 25;
        if (nearest <= 4) score += 25;
        score += 20;
    }
    // The anchor's own counters already hold the current occurrence, so a whole-word anchor adds
    // 20 even when no other filter is near.
    if (own.Both > 0) {
        score += 20;
    } else {
        if (own.Left > 0) score += 10;
        if (own.Right > 0) score += 5;
    }
    return score;
}

// Whether an occurring filter passes the stem rule.
bool PassesStem(const std::string &filter, const TCounters &counters, int stem)
{
    // Stem 0 passes every filter; 1 needs a left or right boundary, 2 a left boundary, 3 a whole
    // word.
    if (stem <= 0) return true;
    // The filter is never empty here, since it occurred. A filter that begins or ends with a
    // non-word byte, such as "-X", passes every stem, as its boundary cannot be judged.
    if (counters.Both > 0 || !WordTable[static_cast<unsigned char>(filter.front())] ||
        !WordTable[static_cast<unsigned char>(filter.back())])
        return true;
    if (stem <= 2 && counters.Left > 0) return true;
    return stem == 1 && counters.Right > 0;
}

int BaseRank(const TCounters &counters)
{
    // The best occurrence sets the rank; more than one occurrence adds a bonus. Two whole-word
    // hits give 220; one whole-word hit with three left-only hits gives 200 + 10 = 210.
    int rank = counters.Both > 0 ? 200 : counters.Left > 0 ? 150 : counters.Right > 0 ? 120 : 100;
    if (counters.Total() > 1) {
        if (counters.Both > 1) {
            rank += 20;
        } else {
            if (counters.Left > 1) rank += 10;
            if (counters.Right > 1) rank += 5;
        }
    }
    return rank;
}

std::string Trimmed(const std::string &text)
{
    // Only blanks are trimmed; text of blanks alone gives an empty string.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Wildcard matching with one backtrack point, the last "*" seen: on a mismatch that star takes one
// more byte and matching resumes after it. "*.TXT" against "a.txt" fails on "a", lets the star
// take it, then matches ".txt" without regard to case.
bool MatchesPattern(const char *name, std::size_t length, const std::string &pattern)
{
    std::size_t n = 0, p = 0, starPattern = std::string::npos, starName = 0;
    while (n < length) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first matches nothing; starName is where its run begins.
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            // A "?" takes one whole UTF-8 character.
            if (pattern[p] == '?')
                while (n + 1 < length && (static_cast<unsigned char>(name[n + 1]) & 0xC0u) == 0x80u)
                    ++n;
            ++p;
            ++n;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool IsSearchWordByte(unsigned char c)
{
    return WordTable[c];
}

void UpperCaseSearchText(char *text, std::size_t length)
{
    auto *bytes = reinterpret_cast<unsigned char *>(text);
    std::size_t i = 0;
    // Sixteen bytes at a time (the compiler's vector extension: SSE2 on x86-64).
    typedef unsigned char TBytes __attribute__((vector_size(16)));
    // Comparisons of the vector give all bits set in each true lane, so masking with 0x20
    // subtracts 32 only from a to z; "q" (0x71) becomes "Q" (0x51). Bytes from 0x80 up are above
    // "z" and stay, so UTF-8 text keeps its bytes.
    for (; i + 16 <= length; i += 16) {
        TBytes block;
        // Copying in and out needs no alignment of the text.
        std::memcpy(&block, bytes + i, 16);
        const auto lower = (block >= 'a') & (block <= 'z');
        block -= reinterpret_cast<TBytes>(lower) & 0x20;
        std::memcpy(bytes + i, &block, 16);
    }
    for (; i < length; ++i) {
        const unsigned char c = bytes[i];
        // The unsigned difference is below 26 only for a to z.
        bytes[i] =
            static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26u ? 32 : 0));
    }
}

std::vector<TSearchFilter> MakeSearchFilters(const std::string &text, bool freeHand, bool &hasShort)
{
    TStringList list;
    // The blank is the separator in free-hand mode, ";" otherwise; its return value goes to
    // hasShort.
    hasShort = GetListFromMultipleFilter(text, list, freeHand ? ' ' : ';', '~', '!', '&');
    std::vector<TSearchFilter> filters;
    // An error left in FunStatContext gives no filters at all.
    if (FunStatContext.IsError()) return filters;
    // One filter per list entry, in list order, with its two marks.
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        filters.push_back({list[static_cast<std::size_t>(i)].Text,
                           IsRequiredItem(list, i),
                           IsExcludedItem(list, i)});
    return filters;
}

bool IsPredefinedNameFilter(const std::string &text)
{
    static const char *const names[] = {"All files",
                                        "Text files",
                                        "Picture files",
                                        "Movie files",
                                        "Video files",
                                        "Music files",
                                        "Audio files",
                                        "No backup files"};
    const std::string trimmed = Trimmed(text);
    // Trimmed text compared without regard to ASCII case, so " text FILES " is predefined.
    return std::any_of(std::begin(names), std::end(names), [&](const char *name) {
        return trimmed.size() == std::strlen(name) &&
               std::equal(trimmed.begin(), trimmed.end(), name, [](char a, char b) {
                   return AsciiLower(a) == AsciiLower(b);
               });
    });
}

std::string ExpandNameFilter(const std::string &text, bool searchSimilar)
{
    // A predefined name ignores searchSimilar.
    if (IsPredefinedNameFilter(text)) return ResolveNamedFilter(text);
    std::string filter = text;
    // "report" becomes "*report*" and "*.txt" becomes "*.txt*"; "*" and an empty filter stay as
    // they are.
    if (searchSimilar && filter != "*" && !filter.empty()) {
        if (filter.front() != '*') filter.insert(filter.begin(), '*');
        if (filter.back() != '*') filter.push_back('*');
    }
    return filter;
}

bool IsValidNameFilter(const std::string &filter)
{
    // An empty filter is invalid too.
    return !filter.empty() && filter.find_first_of("<>|\":\\/") == std::string::npos;
}

TTextRanks MatchTextInBuffer(const char *text,
                             std::size_t length,
                             std::size_t nameStart,
                             const std::vector<TSearchFilter> &filters,
                             const TTextMatchOptions &options,
                             const TTextProgress *progress)
{
    TTextRanks ranks;
    // Progress is reported only for long texts with a hook that holds a function.
    const bool longText = length > LongText && progress && *progress;
    auto lastProgress = std::chrono::steady_clock::now();
    // Set once any filter occurs at or after nameStart; without such an occurrence the text ranks
    // 0, so hits in the path alone never count.
    bool outsidePath = false;
    const char *end = text + length;
    for (std::size_t f = 0; f < filters.size(); ++f) {
        const TSearchFilter &filter = filters[f];
        const bool required = options.AllFilters || filter.Required;
        TCounters counters;
        const std::size_t size = filter.Text.size();
        for (const char *hit = Find(text, end, filter.Text); hit;
             hit = Find(hit + size, end, filter.Text)) {
            // Any occurrence of an excluded filter gives the whole text rank 0.
            if (filter.Excluded) return {};
            const auto at = static_cast<std::size_t>(hit - text);
            if (at >= nameStart) outsidePath = true;
            counters.Count(LeftBoundary(text, 0, at), RightBoundary(text, length, at + size - 1));
            // With near detection the proximity is the highest value over every occurrence of
            // every filter.
            if (options.NearDetection)
                ranks.Proximity =
                    std::max(ranks.Proximity, NearValue(text, length, at, f, filters, counters));
            // Two whole-word occurrences give the filter its highest base rank: without near
            // detection the rest of the text can change nothing.
            else if (counters.Both >= 2 && outsidePath)
                break;
            // The clock is read only after an occurrence; a text with few hits reports little.
            if (longText) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastProgress >= std::chrono::seconds(1)) {
                    lastProgress = now;
                    // An occurrence at 250,000 of 1,000,000 bytes gives 250.
                    const int perMille = static_cast<int>(static_cast<double>(at) * 1000.0 /
                                                          static_cast<double>(length));
                    // A false answer stops the scan and gives zero ranks with Stopped set.
                    if (!(*progress)(perMille, static_cast<int>(f) + 1)) {
                        TTextRanks stopped;
                        stopped.Stopped = true;
                        return stopped;
                    }
                }
            }
        }
        // A missing required filter zeroes the text; a missing excluded one costs nothing, even
        // when AllFilters is on.
        if (counters.Total() == 0) {
            if (required && !filter.Excluded) return {};
            continue;
        }
        // A required filter that fails the stem zeroes the text; any other ends the filter loop,
        // so later filters add nothing to the base.
        if (!PassesStem(filter.Text, counters, options.Stem)) {
            if (required) return {};
            break;
        }
        // For example one whole-word hit of one filter (200) and two left-only hits of another
        // (160) give a base of 360.
        ranks.Base += BaseRank(counters);
    }
    if (!outsidePath) return {};
    return ranks;
}

// With ranks {300, 200, 200, 100}, rank 200 goes to index 3, after the items of equal rank; an
// empty list gives 0.
std::size_t FoundInsertIndex(const std::vector<int> &ranks, int rank)
{
    // Descending ranks: the first item of a smaller rank.
    return static_cast<std::size_t>(
        std::upper_bound(
            ranks.begin(), ranks.end(), rank, [](int value, int item) { return value > item; }) -
        ranks.begin());
}

void TNameFilter::Assign(const std::string &filter)
{
    Patterns.clear();
    // An empty filter matches all; a filter of ";" alone keeps no patterns and matches nothing.
    All = filter.empty();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = filter.find(';', start);
        const std::string pattern = Trimmed(
            filter.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Blank alternatives are dropped: "*.c; ;*.h" keeps "*.c" and "*.h".
        if (!pattern.empty()) Patterns.push_back(pattern);
        // One "*" alternative makes every name match, whatever the others say.
        if (pattern == "*") All = true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

bool TNameFilter::Matches(const char *name, std::size_t length) const
{
    if (All) return true;
    for (const std::string &pattern : Patterns)
        if (MatchesPattern(name, length, pattern)) return true;
    return false;
}

double GetTimeFromText(const std::string &text, const std::string &unit, bool &isDate)
{
    double result = 0;
    isDate = false;
    TFunScope Fun(ThisUnit, "TSearchFileForm::GetTimeFromText");
    Fun.Run([&] {
        const std::string value = Trimmed(text);
        if (LooksLikeDate(value)) {
            isDate = true;
            result = ConvertTextToDate(value, "d/m/yy");
            Fun.CalleeFailed();
            return;
        }
        char *stop = nullptr;
        errno = 0;
        // Base 10, and the whole trimmed text must be read: "1.5" and "" are invalid.
        const long long number = std::strtoll(value.c_str(), &stop, 10);
        if (value.empty() || *stop != '\0' || errno == ERANGE) {
            Fun.Raise("Invalid time limit.", text);
            return;
        }
        // The result is in days: "90" minutes give 0.0625, "2" weeks give 14; a unit without
        // minute, hour or week counts as days.
        double factor = 1;
        if (unit.find("minute") != std::string::npos)
            factor = 1.0 / 1440;
        else if (unit.find("hour") != std::string::npos)
            factor = 1.0 / 24;
        else if (unit.find("week") != std::string::npos)
            factor = 7;
        result = static_cast<double>(number) * factor;
    });
    return result;
}

std::int64_t GetSizeFromText(const std::string &text, const std::string &unit)
{
    std::int64_t result = 0;
    TFunScope Fun(ThisUnit, "TSearchFileForm::GetSizeFromText");
    Fun.Run([&] {
        const std::string value = Trimmed(text);
        char *stop = nullptr;
        // A real number is taken, so "1.5" MB gives 1,572,864 bytes; infinities and NaN are
        // refused.
        const double number = std::strtod(value.c_str(), &stop);
        if (value.empty() || *stop != '\0' || !std::isfinite(number)) {
            Fun.Raise("Invalid size limit.", text);
            return;
        }
        double factor = 1;
        // The unit must match exactly; any other counts as bytes.
        if (unit == "KB")
            factor = 1024.0;
        else if (unit == "MB")
            factor = 1048576.0;
        else if (unit == "GB")
            factor = 1073741824.0;
        else if (unit == "TB")
            factor = 1099511627776.0;
        const double bytes = std::trunc(number * factor);
        // Values beyond about 9.2e18 are clamped before the conversion, since a double outside the
        // int64 range cannot be converted.
        result = bytes >= 9.2e18    ? INT64_MAX
                 : bytes <= -9.2e18 ? INT64_MIN
                                    : static_cast<std::int64_t>(bytes);
    });
    return result;
}

std::string SearchInfoText(int errors,
                           int directories,
                           int files,
                           int jumped,
                           double seconds,
                           int perMille,
                           int filterNumber)
{
    std::string text = "Errors " + std::to_string(errors) + " | Directories " +
                       std::to_string(directories) + " | Files " + std::to_string(files) +
                       " | Jumped files " + std::to_string(jumped) + " | Time " +
                       SecondsToText(0, "/", ".", "hh:nn:ss", seconds);
    if (perMille >= 0)
        text += " | Progress " + std::to_string(perMille) + "\u2030 | Text filter " +
                std::to_string(filterNumber);
    return text;
}
