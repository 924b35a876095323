// The find-common-text dialog's plain part: the option items and their numbers, paragraphs
// and their words, the scores of words and paragraphs, the search, the sorting and the report.
#include "app/search/FindCommonTextDialog.h"

#include "Libraries/Error.h"
#include "Libraries/MyMath.h"
#include "Libraries/Text.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The single line separates each result's head from its matches and the matches from one another;
// the double line frames the report head and closes each result.
const std::string Separator50(50, '-');
const std::string DoubleSeparator50(50, '=');

// Ranks are summed in 64 bits; clamping makes a total past the 32-bit range saturate at its
// largest value instead of wrapping.
std::int32_t ClampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Decodes the UTF-8 text into code points, so a character written with several bytes counts as one
// position when finding and when counting differing characters.
std::u32string CharactersOf(const std::string &text)
{
    const QList<uint> units = QString::fromStdString(text).toUcs4();
    return std::u32string(units.cbegin(), units.cend());
}

// The fuzzy comparison of FuzzyCompare on characters: at most min((count + 1) / 2, tolerance)
// of them may differ.
bool SimilarCharacters(
    const char32_t *a, const char32_t *b, std::size_t count, int tolerance, int &mismatches)
{
    // At most half the characters, rounded up, and at most the tolerance; a negative tolerance
    // allows none. Example: count 5, tolerance 3 gives min(3, 3) = 3; count 1, tolerance 1 gives
    // 1, so a one-character word may differ entirely.
    const std::size_t limit =
        std::min((count + 1) / 2, static_cast<std::size_t>(std::max(0, tolerance)));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] == b[i]) continue;
        // Gives up at the first character past the limit, so mismatches is written only when the
        // comparison succeeds.
        if (++differing > limit) return false;
    }
    mismatches = static_cast<int>(differing);
    return true;
}

// FindPattern on characters: the first position of the pattern in the text, exactly when the
// tolerance is 0 or less, else by the fuzzy comparison; npos when none.
std::size_t FindCharacters(const std::u32string &pattern,
                           const std::u32string &text,
                           int tolerance,
                           int &mismatches)
{
    mismatches = 0;
    // An empty pattern never matches, and a pattern longer than the text has no position.
    if (pattern.empty() || text.size() < pattern.size()) return std::u32string::npos;
    // Exact search; mismatches stays 0, so an exact match loses no score.
    if (tolerance <= 0) return text.find(pattern);
    // Windows are tried left to right and the first within the limit wins, not the one with the
    // fewest differences: "AB" in "XBAB" with tolerance 1 gives position 0 with 1 mismatch, not
    // the exact match at 2.
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at)
        if (SimilarCharacters(
                pattern.data(), text.data() + at, pattern.size(), tolerance, mismatches))
            return at;
    // Keeps npos paired with 0 mismatches.
    mismatches = 0;
    return std::u32string::npos;
}

// Exact, case-sensitive lookup; -1 when the item is not in the list.
int ItemIndex(const std::vector<std::string> &items, const std::string &item)
{
    const auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

} // namespace

// ---- Settings ---------------------------------------------------------------------------------

const std::vector<std::string> &BeginExtractionItems()
{
    // The begin items have "Start" but no "End"; the end items have "End" but no "Start".
    static const std::vector<std::string> items = {
        "Start", "1", "2", "3", "4", "5", "6", "7", "Last - 3", "Last - 2", "Last - 1", "Last"};
    return items;
}

const std::vector<std::string> &EndExtractionItems()
{
    static const std::vector<std::string> items = {
        "1", "2", "3", "4", "5", "6", "7", "Last - 3", "Last - 2", "Last - 1", "Last", "End"};
    return items;
}

const std::vector<std::string> &NumbersItems()
{
    static const std::vector<std::string> items = {"Include", "Ignore", "Only"};
    return items;
}

const std::vector<std::string> &WholeMatchItems()
{
    static const std::vector<std::string> items = {"Word", "Left", "Right", "Any"};
    return items;
}

const std::vector<std::string> &MisspellingItems()
{
    static const std::vector<std::string> items = {"0", "1", "2", "3"};
    return items;
}

const std::vector<std::string> &MinimumMatchesItems()
{
    // The "All - n" items become 0 and negative values that MatchParagraphs counts back from the
    // source paragraph's word count.
    static const std::vector<std::string> items = {
        "1", "2", "3", "4", "5", "6", "7", "All - 3", "All - 2", "All - 1", "All"};
    return items;
}

int ExtractionValue(const std::string &item)
{
    if (item == "Start") return 0;
    if (item == "End") return -1;
    if (item == "Last") return -2;
    if (item == "Last - 1") return -3;
    if (item == "Last - 2") return -4;
    if (item == "Last - 3") return -5;
    // Any other text goes through atoi, so an unreadable item gives 0, the same value as "Start".
    return std::atoi(item.c_str());
}

int NumbersModeValue(const std::string &item)
{
    // An unknown item gives index -1, raised to 0 ("Include").
    return std::max(0, ItemIndex(NumbersItems(), item));
}

int WholeMatchValue(const std::string &item)
{
    // An unknown item falls back to 0, "Word".
    return std::max(0, ItemIndex(WholeMatchItems(), item));
}

int MinimumMatchesValue(const std::string &item)
{
    if (item == "All") return 0;
    if (item == "All - 1") return -1;
    if (item == "All - 2") return -2;
    if (item == "All - 3") return -3;
    // Unreadable text gives 0, the same value as "All".
    return std::atoi(item.c_str());
}

std::string ExtractionRangeError(int begin, int end, bool useDelimiter)
{
    // A non-negative value and a negative one are never compared, so begin 2 with end -1 ("End")
    // passes.
    const bool sameSign = (begin < 0) == (end < 0);
    if (!sameSign) return {};
    // With a delimiter the end must be strictly higher (begin 2, end 2 fails); without one, equal
    // values pass. Both negative: begin -2 ("Last") with end -1 ("End") passes, since -2 < -1.
    if (useDelimiter && begin >= end)
        return "The \"End extraction\" value must be higher than the \"Start extraction\" value.";
    if (!useDelimiter && end < begin)
        return "The \"End extraction\" value must be at least the \"Start extraction\" value.";
    return {};
}

bool FilesTooBigForMemory(std::uint64_t filesSize, std::uint64_t totalPhysicalMemory)
{
    // Integer half of the memory: with 8 GiB the limit is 4 GiB, and sizes equal to it still pass.
    return filesSize > totalPhysicalMemory / 2;
}

// ---- Paragraphs -------------------------------------------------------------------------------

std::vector<std::string> TextFileLines(const std::string &bytes)
{
    // The whole buffer is decoded only to learn whether it is valid UTF-8; on any error every byte
    // is read as Latin-1 and re-encoded as UTF-8, otherwise the bytes are kept unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString decoded = decoder.decode(view);
    Q_UNUSED(decoded)
    const std::string utf8 = decoder.hasError() ? QString::fromLatin1(view).toStdString() : bytes;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\nb\rc\n" gives "a", "b", "c"; two breaks in a row give an empty line, a final break
    // adds no empty line, and empty bytes give no lines.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\n' && utf8[i] != '\r') continue;
        lines.push_back(utf8.substr(start, i - start));
        // Consumes the LF of a CR LF pair so that it does not end a second, empty line.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The text after the last break, if any, is the last line.
    if (start < utf8.size()) lines.push_back(utf8.substr(start));
    return lines;
}

TCommonTextWords
ParagraphWords(const std::string &line, const TCommonTextSettings &settings, std::string &filter)
{
    // Cleared first, so a line with no words leaves an empty filter.
    filter.clear();
    TStringList list;
    GetWordListFromText(line,
                        list,
                        settings.NumbersMode,
                        settings.Delimiter,
                        settings.UseDelimiter,
                        settings.EndExtraction,
                        settings.BeginExtraction);
    TCommonTextWords words;
    words.reserve(list.size());
    for (const TStringListItem &item : list) {
        // "; " goes only between words, giving e.g. "A; B; C".
        if (!filter.empty()) filter += "; ";
        filter += item.Text;
        // Text is kept for the report and the exact equality test, Characters for scoring.
        words.push_back({item.Text, CharactersOf(item.Text)});
    }
    return words;
}

// ---- Matching ---------------------------------------------------------------------------------

std::int32_t
MatchWordScore(const std::u32string &x, const std::u32string &y, int wholeMatch, int tolerance)
{
    int mismatches = 0;
    std::int32_t score = 0;
    // Equal lengths score only as a whole match, whatever the whole-match mode: "HOUSE" against
    // "MOUSE" with tolerance 1 has limit min(3, 1) = 1 and 1 mismatch, giving 200 - 5 = 195.
    if (x.size() == y.size()) {
        if (tolerance > 0)
            score = FindCharacters(x, y, tolerance, mismatches) != std::u32string::npos ? 200 : 0;
        else
            score = x == y ? 200 : 0;
    } else {
        // In word mode, words of different lengths never match, and a longer x cannot lie inside
        // y; MatchParagraphs tries both directions.
        if (wholeMatch == wmWord || x.size() > y.size()) return 0;
        const std::size_t at = FindCharacters(x, y, tolerance, mismatches);
        if (at == std::u32string::npos) return 0;
        // Only the first position found decides the score: position 0 gives 150, the end counts
        // only in Right or Any mode, and the inside only in Any mode.
        if (at == 0)
            score = 150;
        else if (at + x.size() == y.size())
            score = wholeMatch == wmRight || wholeMatch == wmAny ? 100 : 0;
        else
            score = wholeMatch == wmAny ? 50 : 0;
    }
    if (score <= 0) return 0;
    // Example: 150 with 2 mismatches gives 140; the result never drops below 1 once the word
    // matched.
    return std::max(1, score - 5 * mismatches);
}

std::int32_t
MatchWordScore(const std::string &x, const std::string &y, int wholeMatch, int tolerance)
{
    // Converts both words on every call; MatchParagraphs uses the characters stored with each word
    // instead.
    return MatchWordScore(CharactersOf(x), CharactersOf(y), wholeMatch, tolerance);
}

std::int32_t MatchParagraphs(const TCommonTextWords &source,
                             const std::string &againstFile,
                             TMatchSourceInfo &info,
                             const std::string &againstFilter,
                             const TCommonTextWords &against,
                             const TCommonTextSettings &settings)
{
    // Every source word is scored against every against word in both directions, and the better
    // score counts. "CAT" against "CATS" in Left mode gives x = 150, y = 0 and the note "CAT ->
    // CATS"; the reverse pair gives "CATS <- CAT"; equal texts are noted once.
    int pairs = 0;
    std::int64_t total = 0;
    std::string matched;
    for (const TCommonTextWord &s : source) {
        for (const TCommonTextWord &a : against) {
            const std::int32_t x = MatchWordScore(
                s.Characters, a.Characters, settings.WholeMatch, settings.MisspellingTolerance);
            const std::int32_t y = MatchWordScore(
                a.Characters, s.Characters, settings.WholeMatch, settings.MisspellingTolerance);
            const std::int32_t best = std::max(x, y);
            if (best <= 0) continue;
            ++pairs;
            total += best;
            if (s.Text == a.Text)
                matched += s.Text + "; ";
            else if (x < y)
                matched += s.Text + " <- " + a.Text + "; ";
            else
                matched += s.Text + " -> " + a.Text + "; ";
        }
    }
    // A positive minimum is taken as it is; 0 or a negative value counts back from the source's
    // word count: "All - 1" with 5 source words needs 4 pairs. Pairs are counted per word pair, so
    // one source word matching two against words counts twice.
    const int minimum = settings.MinimumMatches > 0
                            ? settings.MinimumMatches
                            : static_cast<int>(source.size()) + settings.MinimumMatches;
    // Each matching pair adds at least 1, so a total below 1 means no pair at all; this also
    // rejects an empty match when the minimum works out to 0 or less.
    if (total < 1 || pairs < minimum) return 0;
    // At least one pair was added here, so the last two characters are the trailing "; ".
    matched.resize(matched.size() - 2);
    const std::int32_t rank = ClampToInt32(total);
    // Matches are a list keyed by the against filter, so equal filters from different files are
    // all kept.
    info.Matches.emplace_back(againstFilter,
                              TMatchAgainstInfo{againstFile, againstFilter, matched, rank});
    return rank;
}

TCommonTextEnd FindCommonText(const std::vector<TCommonTextFile> &files,
                              int activeIndex,
                              const TCommonTextSettings &settings,
                              std::vector<TMatchSourceInfo> &results,
                              int &matches,
                              const std::function<bool(const TCommonTextStep &)> &step)
{
    // Cleared even when the active index is out of range, which ends at once with ceDone and no
    // results.
    results.clear();
    matches = 0;
    if (activeIndex < 0 || activeIndex >= static_cast<int>(files.size())) return ceDone;
    const TCommonTextFile &active = files[static_cast<std::size_t>(activeIndex)];
    TCommonTextStep where;
    for (const TCommonTextParagraph &p : active.Paragraphs) {
        TMatchSourceInfo info;
        info.SourceFilter = p.Filter;
        std::int64_t rank = 0;
        where.File = 0;
        for (const TCommonTextFile &file : files) {
            // Every file titled like the active one is skipped, the active file included;
            // where.File still counts it, so it stays an index into files.
            if (file.Title != active.Title) {
                where.AgainstParagraph = 0;
                for (const TCommonTextParagraph &q : file.Paragraphs) {
                    rank += MatchParagraphs(p.Words, file.Title, info, q.Filter, q.Words, settings);
                    // A null step never stops. A stop discards the current source paragraph's
                    // partial matches, so results hold only finished source paragraphs.
                    const bool stop = step && step(where);
                    if (matches > MostCommonTextMatches) return ceTooManyMatches;
                    if (stop) return ceStopped;
                    ++where.AgainstParagraph;
                }
            }
            ++where.File;
        }
        // Summed in 64 bits over all against paragraphs, then clamped for the stored rank.
        if (rank >= 1) {
            info.Rank = ClampToInt32(rank);
            results.push_back(std::move(info));
            ++matches;
            // Checked here too: the last source paragraph has no against paragraph after it.
            if (matches > MostCommonTextMatches) return ceTooManyMatches;
        }
        // Counts every source paragraph, matched or not, so the progress line follows the active
        // file's paragraphs.
        ++where.SourceParagraph;
    }
    return ceDone;
}

bool SortCommonTextResults(std::vector<TMatchSourceInfo> &results,
                           const std::function<bool(int index)> &step)
{
    // A stable sort keeps source paragraphs of equal rank in file order.
    std::stable_sort(
        results.begin(), results.end(), [](const TMatchSourceInfo &a, const TMatchSourceInfo &b) {
            return a.Rank > b.Rank;
        });
    for (std::size_t j = 0; j < results.size(); ++j) {
        // A stop leaves the results in rank order, but the matches of this result and of later
        // ones unsorted; the index passed is 0-based.
        if (step && step(static_cast<int>(j))) return false;
        auto &matches = results[j].Matches;
        std::stable_sort(matches.begin(), matches.end(), [](const auto &a, const auto &b) {
            return a.second.Rank > b.second.Rank;
        });
    }
    return true;
}

bool CommonTextResultsText(const std::vector<TMatchSourceInfo> &results, std::string &text)
{
    text.clear();
    std::size_t characters = 0;
    for (std::size_t j = 0; j < results.size(); ++j) {
        // Checked before each piece is added, so the text can pass the limit by one whole piece;
        // false comes only when another result follows. Characters are counted as code points.
        if (characters > LongestCommonTextReport) return false;
        const TMatchSourceInfo &result = results[j];
        std::string piece = "Match index: " + std::to_string(j + 1) + "\nSource filter: \"" +
                            result.SourceFilter + "\"" +
                            "\nMatch count: " + std::to_string(result.Matches.size()) +
                            "\nRank: " + std::to_string(result.Rank) + "\n" + Separator50 + "\n";
        for (std::size_t k = 0; k < result.Matches.size(); ++k) {
            const TMatchAgainstInfo &match = result.Matches[k].second;
            // The separator goes only between matches, not before the first one.
            if (k > 0) piece += "\n    " + Separator50 + "\n";
            piece += "    Partial match index: " + std::to_string(k + 1) +
                     "\n    Against file: \"" + match.AgainstFile + "\"" +
                     "\n    Against filter: \"" + match.AgainstFilter + "\"" +
                     "\n    Matched filter: \"" + match.MatchedFilter + "\"" +
                     "\n    Rank: " + std::to_string(match.Rank);
        }
        piece += "\n" + DoubleSeparator50 + "\n";
        characters += CodePointCount(piece);
        text += piece;
    }
    return true;
}

std::string CommonTextReport(const std::string &sourceFile,
                             int matches,
                             double elapsedSeconds,
                             const std::string &resultsText)
{
    // The head is followed directly by the results' part, which already ends with its own
    // separator.
    return DoubleSeparator50 + "\nSource file: " + sourceFile +
           "\nMatch count: " + std::to_string(matches) +
           "\nElapsed time (seconds): " + AlignRealToTextPow(6, 0, elapsedSeconds) + "\n" +
           DoubleSeparator50 + "\n" + resultsText;
}

std::string CommonTextProgressText(
    int errors, double elapsedSeconds, int matches, const TCommonTextStep *step, int matchIndex)
{
    // Step positions are shown 1-based: step {0, 2, 4} gives "Source filter 1 | Against file 3 |
    // Against filter 5"; the match index is shown as passed.
    std::string text = "Errors " + std::to_string(errors) + " | " + "Time " +
                       AlignRealToTextPow(6, 1, elapsedSeconds) + " | " + "Matches " +
                       std::to_string(matches);
    if (step)
        text += " | Source filter " + std::to_string(step->SourceParagraph + 1) +
                " | Against file " + std::to_string(step->File + 1) + " | Against filter " +
                std::to_string(step->AgainstParagraph + 1);
    if (matchIndex >= 0) text += " | Match index " + std::to_string(matchIndex);
    return text;
}
