// Play-list files, the last played play-lists and the rules of the player's video fitting and
// volume steps.
#include "app/media/MediaPlayer.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/Text.h"
#include "app/viewers/FileViewer.h"
#include "platform/FileSystem.h"
#include "platform/Links.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// The unit name under which ReadPlayListFile reports its errors.
constexpr const char *ThisUnit = "PlayLists";

bool EndsWithCaseBlind(const std::string &text, const std::string &end)
{
    // Compares the last end.size() bytes letter by letter after tolower, casting to unsigned char
    // so that bytes above 127 are never passed as negative values; "Song.M3U" ends with ".m3u",
    // but "a.m3u8" does not.
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(),
                      end.end(),
                      text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The line as UTF-8: kept when it is valid UTF-8, else read as Latin-1.
std::string Utf8Line(const std::string &line)
{
    const QByteArray bytes = QByteArray::fromStdString(line);
    // Decoding invalid UTF-8 replaces the bad sequences, so the round trip only gives back the
    // same bytes when the line was valid; otherwise each byte becomes one Latin-1 character, so a
    // lone byte 0xE9 becomes two UTF-8 bytes.
    if (QString::fromUtf8(bytes).toUtf8() == bytes) return line;
    return QString::fromLatin1(bytes).toStdString();
}

// The title a line of the list stands for; empty when it is none of this system.
std::string TitleOfLine(const std::string &line, const std::string &listFolder, bool m3u)
{
    std::string title = line;
    if (title.rfind("file://", 0) == 0) {
        const QUrl url(QString::fromStdString(title));
        if (!url.isLocalFile()) return {};
        title = url.toLocalFile().toStdString();
    } else if (title.find("://") != std::string::npos) {
        return {};
    }
    // A Windows title ("C:\Music\a.mp3", "\\server\share") names nothing here.
    if (title.find('\\') != std::string::npos || (title.size() > 1 && title[1] == ':')) return {};
    // Relative lines only count in ".m3u"/".m3u8" lists, joined to the list's folder, which
    // already ends with a delimiter; in ".mpl" they are left out.
    if (title[0] != '/') {
        if (!m3u) return {};
        title = listFolder + title;
    }
    // The reader compares the result with FullPath of the list itself, so both sides come out in
    // the same form.
    return FullPath(title);
}

} // namespace

bool IsPlayListFile(const std::string &file)
{
    // ".m3u8" needs its own test because ".m3u" does not match the end of "x.m3u8".
    return EndsWithCaseBlind(file, ".mpl") || EndsWithCaseBlind(file, ".m3u") ||
           EndsWithCaseBlind(file, ".m3u8");
}

TPlayListContent ReadPlayListFile(const std::string &file)
{
    TPlayListContent content;
    TFunScope Fun(ThisUnit, "ReadPlayListFile");
    Fun.Run([&] {
        // At most PlayListByteLimit bytes: a huge file (a log named ".mpl") is not read whole.
        std::string bytes;
        if (!Platform::ReadFileHead(file, PlayListByteLimit, bytes)) {
            // errno is taken right after the failing read, before any other call can change it;
            // the content then holds no titles.
            const int error = errno;
            Fun.Raise("Failed to read play-list.", file, {}, error);
            return;
        }
        // A last line cut by the limit names nothing.
        if (bytes.size() >= PlayListByteLimit) {
            const std::size_t end = bytes.find_last_of('\n');
            bytes.resize(end == std::string::npos ? 0 : end + 1);
            ++content.LeftOut;
        }
        std::istringstream stream(std::move(bytes));
        // Every file not ending in ".mpl" is read by the M3U rules.
        const bool m3u = !EndsWithCaseBlind(file, ".mpl");
        const std::string folder = IncludeTrailingBackslash(ExtractDirectory(file));
        const std::string self = FullPath(file);
        std::string line;
        bool first = true;
        while (std::getline(stream, line)) {
            // getline splits on LF, so the CR of a CR LF line is removed here.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A byte-order mark before the first line.
            if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            first = false;
            if (line.empty()) continue;
            // M3U comments and directives such as "#EXTINF" are not titles and are not counted as
            // left out.
            if (m3u && line[0] == '#') continue;
            // The length is measured in bytes, before the Latin-1 conversion can lengthen the
            // line.
            if (line.size() > PlayListLineLimit) {
                ++content.LeftOut;
                continue;
            }
            const std::string title = TitleOfLine(Utf8Line(line), folder, m3u);
            // The list itself, under its own name or another (a link, another spelling of the
            // folder): a play-list never plays itself.
            if (title.empty() || title == self || (IsPlayListFile(title) && Platform::SameFile(title, file))) {
                ++content.LeftOut;
                continue;
            }
            content.Titles.push_back(title);
        }
    });
    return content;
}

std::string LeftOutLinesText(int count)
{
    // Zero or a negative count gives no warning; 1 gives "holds 1 line that is ...", 3 gives
    // "holds 3 lines that are ...".
    if (count <= 0) return {};
    return "The play-list holds " + std::to_string(count) +
           (count == 1 ? " line that is" : " lines that are") +
           " not a media title of this system (a Windows path, an address or the play-list "
           "itself); left out.";
}

QRect FitMovieRect(int sourceWidth, int sourceHeight, const QRect &space, bool fit, bool centre)
{
    // A video or space without area gives an empty rectangle.
    if (sourceWidth <= 0 || sourceHeight <= 0 || space.width() <= 0 || space.height() <= 0)
        return {};
    int width = sourceWidth, height = sourceHeight;
    const bool larger = width > space.width() || height > space.height();
    if (larger || fit) {
        // With source 1920x1080 in an 800x600 space at (10,20): ratio = min(0.4167, 0.5556),
        // giving 800x450, centred at (10,95); a 320x240 source without fit stays 320x240, centred
        // at (250,200).
        const double ratio = std::min(space.width() / static_cast<double>(sourceWidth),
                                      space.height() / static_cast<double>(sourceHeight));
        // At least one pixel each way; the min below cuts a rounding overshoot back to the space.
        width = std::max(1, static_cast<int>(std::lround(sourceWidth * ratio)));
        height = std::max(1, static_cast<int>(std::lround(sourceHeight * ratio)));
        width = std::min(width, space.width());
        height = std::min(height, space.height());
    }
    if (!centre) return {space.left(), space.top(), width, height};
    return {space.left() + (space.width() - width) / 2,
            space.top() + (space.height() - height) / 2,
            width,
            height};
}

double SteppedVolume(double volume, double step)
{
    // Rounded to whole percents, so that twenty steps of 5 % land exactly on the ends.
    const double stepped = std::round((volume + step) * 100) / 100;
    // 0.1 − 0.05 gives 0.05, and 0.05 − 0.05 gives 0, which is raised to 0.05, so the volume never
    // reaches silence.
    return std::clamp(stepped, 0.05, 1.0);
}

void TLastPlayedMPL::Setup(QMenu *menu)
{
    // The menu is rebuilt on each call; the arrays are oldest first, so walking from Count−1 puts
    // the newest on top.
    menu->clear();
    for (int i = Count - 1; i >= 0; --i) {
        QAction *action = menu->addAction(
            QString::fromStdString(MPL[i]).replace(QStringLiteral("&"), QStringLiteral("&&")));
        // The entry's values are copied when the menu is built, so later changes to the arrays do
        // not change what an existing item passes to OnChoose, which is looked up only when the
        // item is triggered.
        const std::string file = MPL[i], title = LastTitle[i];
        const std::int64_t position = LastPosition[i];
        QObject::connect(action, &QAction::triggered, menu, [this, file, title, position] {
            if (OnChoose) OnChoose(file, title, position);
        });
    }
    menu->setEnabled(Count > 0);
}

int TLastPlayedMPL::IndexOf(const std::string &title) const
{
    for (int i = 0; i < Count; ++i)
        if (MPL[i] == title) return i;
    return -1;
}

int TLastPlayedMPL::RegisterPlayList(const std::string &title)
{
    // An entry already present moves to the newest place, keeping its last title and position, and
    // a new one starts empty at 0; when the newest is registered again, -1 is returned and its
    // resume values stay as they are.
    if (title.empty() || IsDrivePath(title)) return -1;
    if (Count > 0 && MPL[Count - 1] == title) return -1;
    std::string lastTitle;
    std::int32_t lastPosition = 0;
    const int old = IndexOf(title);
    const auto removeAt = [this](int index) {
        for (int i = index; i + 1 < Count; ++i) {
            MPL[i] = MPL[i + 1];
            LastTitle[i] = LastTitle[i + 1];
            LastPosition[i] = LastPosition[i + 1];
        }
        --Count;
    };
    if (old >= 0) {
        lastTitle = LastTitle[old];
        lastPosition = LastPosition[old];
        removeAt(old);
    }
    // Full at 30: the oldest, at index 0, is dropped, so the new entry goes at 29 and 29 is
    // returned.
    if (Count == Capacity) removeAt(0);
    MPL[Count] = title;
    LastTitle[Count] = lastTitle;
    LastPosition[Count] = lastPosition;
    return Count++;
}

void TLastPlayedMPL::ForgetPlayList(const std::string &title)
{
    // Walking backwards lets the shifts happen without skipping entries, and every entry with the
    // title is removed.
    for (int i = Count - 1; i >= 0; --i) {
        if (MPL[i] != title) continue;
        for (int k = i; k + 1 < Count; ++k) {
            MPL[k] = MPL[k + 1];
            LastTitle[k] = LastTitle[k + 1];
            LastPosition[k] = LastPosition[k + 1];
        }
        --Count;
    }
}

void TLastPlayedMPL::SetResume(const std::string &title, std::int64_t position)
{
    // The resume point always belongs to the newest entry; the position is clamped to 0..2^31−1
    // milliseconds to fit the stored int32.
    if (Count <= 0) return;
    LastTitle[Count - 1] = title;
    LastPosition[Count - 1] =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, 2147483647));
}

void TLastPlayedMPL::Read(const TStoredTextList &list)
{
    // Entries are rebuilt through RegisterPlayList in stored order, so empty and drive titles are
    // skipped and repeats collapse; the resume values are read under the stored key i but written
    // into the entry index that was returned.
    Count = 0;
    std::int32_t count = 0;
    list.ReadInteger("LastPlayedMPL_MPL", "Count", count, 0, Capacity);
    for (int i = 0; i < count; ++i) {
        const std::string key = std::to_string(i);
        std::string title;
        list.ReadString("LastPlayedMPL_MPL", key, title, false, MaximumPathLength);
        if (title.empty()) continue;
        const int entry = RegisterPlayList(FullPath(title));
        if (entry < 0) continue;
        list.ReadString("LastPlayedMPL_LastTitle", key, LastTitle[entry], true, MaximumPathLength);
        list.ReadInteger("LastPlayedMPL_LastPosition", key, LastPosition[entry], 0, 2147483647);
    }
}

void TLastPlayedMPL::Write(TStoredTextList &list) const
{
    // Keys "0" to Count−1 are written oldest first in the three sections that Read takes back in
    // the same order.
    list.WriteInteger("LastPlayedMPL_MPL", "Count", Count);
    for (int i = 0; i < Count; ++i) {
        const std::string key = std::to_string(i);
        list.WriteString("LastPlayedMPL_MPL", key, MPL[i]);
        list.WriteString("LastPlayedMPL_LastTitle", key, LastTitle[i]);
        list.WriteInteger("LastPlayedMPL_LastPosition", key, LastPosition[i]);
    }
}
