// The streams editor's text and a stream's bytes: decoding, the lines with their own line ends,
// and the edited lines put back together so that every line end the user did not touch stays.
#include "app/streams/FileStreamsDialog.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// At most this many differing lines are matched up one by one; beyond it the lines between the
// unchanged beginning and end count as one change.
constexpr int MostLineDifferences = 1000;

bool IsBlockBreak(QChar c)
{
    // The characters where Qt's text document starts a new block.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Appends the pairs (i, j) of loaded line i and edited line j of a longest run of lines that
// stayed as they were, aBegin..aEnd against bBegin..bEnd, in order (Myers' difference method);
// false, appending nothing, when there are more than MostLineDifferences differences.
bool CommonLines(const std::vector<QString> &a,
                 std::size_t aBegin,
                 std::size_t aEnd,
                 const std::vector<QString> &b,
                 std::size_t bBegin,
                 std::size_t bEnd,
                 std::vector<std::pair<std::size_t, std::size_t>> &pairs)
{
    const int n = static_cast<int>(aEnd - aBegin), m = static_cast<int>(bEnd - bBegin);
    const int most = std::min(n + m, MostLineDifferences);
    // v[k + offset]: the furthest x on diagonal k = x - y; trace[d]: v's diagonals -d..d as
    // step d found them.
    const int offset = most + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    const auto at = [&](int k) -> int & { return v[static_cast<std::size_t>(k + offset)]; };
    const auto down = [](int d, int k, const auto &x) { // the step came from diagonal k + 1
        return k == -d || (k != d && x(k - 1) < x(k + 1));
    };
    int found = -1;
    for (int d = 0; d <= most && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = down(d, k, at) ? at(k + 1) : at(k - 1) + 1;
            int y = x - k;
            while (x < n && y < m &&
                   a[aBegin + static_cast<std::size_t>(x)] ==
                       b[bBegin + static_cast<std::size_t>(y)])
                ++x, ++y;
            at(k) = x;
            if (x >= n && y >= m) found = d;
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (found < 0) return false;
    std::vector<std::pair<std::size_t, std::size_t>> reversed;
    int x = n, y = m;
    for (int d = found; d >= 0; --d) {
        int startX = 0, previousX = 0, previousK = 0;
        const int k = x - y;
        if (d > 0) {
            const std::vector<int> &before = trace[static_cast<std::size_t>(d - 1)];
            const auto was = [&](int diagonal) {
                return before[static_cast<std::size_t>(diagonal + d - 1)];
            };
            previousK = down(d, k, was) ? k + 1 : k - 1;
            previousX = was(previousK);
            startX = previousK == k + 1 ? previousX : previousX + 1;
        }
        while (x > startX && y > startX - k) {
            --x, --y;
            reversed.emplace_back(aBegin + static_cast<std::size_t>(x),
                                  bBegin + static_cast<std::size_t>(y));
        }
        x = previousX;
        y = previousX - previousK;
    }
    pairs.insert(pairs.end(), reversed.rbegin(), reversed.rend());
    return true;
}

// The loaded lines that the edited lines still are, in order.
std::vector<std::pair<std::size_t, std::size_t>> UnchangedLines(const std::vector<QString> &a,
                                                                const std::vector<QString> &b)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) {
        pairs.emplace_back(front, front);
        ++front;
    }
    std::size_t back = 0;
    while (back < a.size() - front && back < b.size() - front &&
           a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    CommonLines(a, front, a.size() - back, b, front, b.size() - back, pairs);
    for (std::size_t i = back; i > 0; --i)
        pairs.emplace_back(a.size() - i, b.size() - i);
    return pairs;
}

} // namespace

QString StreamBytesToText(const std::string &bytes, bool &latin1)
{
    // A byte order mark at the start is the stream's own and comes back on saving.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless |
                               QStringDecoder::Flag::ConvertInitialBom);
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    latin1 = decoder.hasError();
    if (latin1) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

std::string StreamTextToBytes(const QString &text, bool crLf, bool latin1)
{
    QString lines = text;
    if (crLf) lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray bytes = latin1 && FitsLatin1(lines) ? lines.toLatin1() : lines.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool FitsLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 256; });
}

TStreamLines SplitStreamLines(const QString &text)
{
    TStreamLines split;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsBlockBreak(text[i])) continue;
        split.Lines.push_back(text.mid(start, i - start));
        const bool crLf =
            text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
        split.Ends.push_back(text.mid(i, crLf ? 2 : 1));
        if (crLf) ++i;
        start = i + 1;
    }
    split.Lines.push_back(text.mid(start));
    split.Ends.emplace_back();
    return split;
}

QString NewLineEnd(const TStreamLines &loaded)
{
    const auto count = [&](const QString &end) {
        return std::count(loaded.Ends.begin(), loaded.Ends.end(), end);
    };
    const auto crLf = count(QStringLiteral("\r\n")), lf = count(QStringLiteral("\n")),
               cr = count(QStringLiteral("\r"));
    if (crLf == 0 && lf == 0 && cr == 0) return QStringLiteral("\n");
    if (crLf >= lf && crLf >= cr) return QStringLiteral("\r\n");
    return lf >= cr ? QStringLiteral("\n") : QStringLiteral("\r");
}

QString JoinStreamLines(const TStreamLines &loaded, const std::vector<QString> &edited)
{
    const QString newEnd = NewLineEnd(loaded);
    std::vector<QString> ends(edited.size(), newEnd);
    // Lines that stayed keep their end; among the lines changed between two of them, the last
    // ones take the ends of the last loaded ones there: typing in a line keeps its end, a line
    // broken in two ends with the old end, two lines joined end with the second one's.
    auto pairs = UnchangedLines(loaded.Lines, edited);
    pairs.emplace_back(loaded.Lines.size(), edited.size());
    std::size_t i = 0, j = 0;
    for (const auto &[unchangedI, unchangedJ] : pairs) {
        for (std::size_t a = unchangedI, b = unchangedJ; a > i && b > j; --a, --b)
            ends[b - 1] = loaded.Ends[a - 1];
        if (unchangedJ < edited.size()) ends[unchangedJ] = loaded.Ends[unchangedI];
        i = unchangedI + 1;
        j = unchangedJ + 1;
    }
    QString text;
    for (std::size_t line = 0; line < edited.size(); ++line) {
        text += edited[line];
        // The last line has no end; any other needs one, also where it was the last before.
        if (line + 1 < edited.size()) text += ends[line].isEmpty() ? newEnd : ends[line];
    }
    return text;
}
