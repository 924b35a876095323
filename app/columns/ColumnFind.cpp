// Type-to-find and the quick filter of a column, over the list as loaded.
#include "app/columns/ColumnFind.h"

#include "Libraries/File.h"
#include "Libraries/QtText.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

// ---- Matching ---------------------------------------------------------------------------------

namespace {

// True when every byte is below 0x80; an empty view counts as ASCII, because all_of holds over no
// elements.
bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lowers only the bytes A to Z and leaves every other byte as it is, so the needle compared
// against it must already be folded.
char FoldedAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the ASCII name holds the folded ASCII needle at the offset.
bool AsciiMatchAt(std::string_view name, std::size_t at, std::string_view needle)
{
    // No bounds check is made here: the caller must ensure that at plus the needle's length does
    // not exceed the name's length.
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (FoldedAscii(name[at + i]) != needle[i]) return false;
    return true;
}

// 1 when the name starts with the needle, 2 when it holds it further on, 0 otherwise.
int AsciiMatch(std::string_view name, std::string_view needle)
{
    // The length test comes first, so the offset-zero try can never read past the name. An empty
    // needle passes it and matches at offset zero, so every ASCII name counts as a prefix match.
    if (needle.size() > name.size()) return 0;
    if (AsciiMatchAt(name, 0, needle)) return 1;
    // Offset zero was already tried, so the scan starts at one. For example, the name "readme" and
    // the needle "me" try offsets 1 to 4 and match at 4, which gives 2.
    for (std::size_t at = 1; at + needle.size() <= name.size(); ++at)
        if (AsciiMatchAt(name, at, needle)) return 2;
    return 0;
}

} // namespace

// Clear empties Owned before the copies are made. Each entry of Names then views a string held in
// Owned, so those strings must stay put for as long as the matcher is used.
void TNameMatcher::SetNames(const std::vector<std::string> &names)
{
    Clear(names.size());
    Owned.assign(names.begin(), names.end());
    for (const std::string &name : Owned) Add(name.data(), name.size());
}

// Owned is a deque, so adding at its back leaves the earlier strings in place, and the views
// already in Names keep pointing at live bytes.
void TNameMatcher::AddCopy(std::string_view name)
{
    Owned.emplace_back(name);
    Add(Owned.back().data(), Owned.back().size());
}

// Clearing HasLast makes the next Matches call scan every name instead of narrowing from the
// results of an old list. The count only reserves room.
void TNameMatcher::Clear(std::size_t count)
{
    Owned.clear();
    Names.clear();
    Names.reserve(count);
    FoldedNames.clear();
    HasLast = false;
    Last.clear();
}

// An ASCII name is kept as a view alone. Any other name is also case-folded once into FoldedNames,
// and its index there goes into Folded.
void TNameMatcher::Add(const char *name, std::size_t length)
{
    TName entry{std::string_view(name, length)};
    if (!IsAscii(entry.Bytes)) {
        entry.Folded = static_cast<int>(FoldedNames.size());
        FoldedNames.push_back(QString::fromUtf8(name, static_cast<qsizetype>(length)).toCaseFolded());
    }
    Names.push_back(entry);
}

const std::vector<int> &TNameMatcher::Matches(const std::string &text)
{
    const QString needle = QString::fromStdString(text).toCaseFolded();
    // A folded needle of ASCII alone can be looked for byte by byte in ASCII names; one that
    // is not can only lie in names that are not ASCII.
    const QByteArray latin = needle.toLatin1();
    // The needle counts as ASCII only if its Latin-1 form has no byte of 0x80 or above and also
    // converts back to the same text. A character outside Latin-1 does not survive the round trip,
    // so such a needle fails.
    const bool asciiNeedle = IsAscii(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size()))) &&
                             QString::fromLatin1(latin) == needle;
    const std::string_view asciiText(latin.constData(), static_cast<std::size_t>(latin.size()));
    // The matches of a longer text lie among those of the text it extends; they are looked at
    // in the list's order.
    std::vector<int> candidates;
    // Narrowing needs an earlier non-empty text that the new folded needle extends. For example,
    // "re" followed by "rea" looks only among the hits for "re". Deleting a character, as in going
    // from "rea" back to "re", scans every name again.
    const bool narrowing = HasLast && !LastText.isEmpty() && needle.startsWith(LastText);
    if (narrowing) {
        // Last lists the prefix hits before the containing hits, so it is sorted back into list
        // order. Each group of the new result then keeps the list's order.
        candidates = Last;
        std::sort(candidates.begin(), candidates.end());
    }
    std::vector<int> prefixes, containing;
    const auto look = [&](int position) {
        const TName &name = Names[static_cast<std::size_t>(position)];
        int found = 0;
        // An ASCII name cannot hold a folded needle that is not ASCII, so such a name gets 0
        // without any comparison.
        if (name.Folded < 0) {
            found = asciiNeedle ? AsciiMatch(name.Bytes, asciiText) : 0;
        } else {
            const QString &folded = FoldedNames[static_cast<std::size_t>(name.Folded)];
            // The prefix test is tried before the containment test, so a name that starts with the
            // needle always lands in the first group.
            found = folded.startsWith(needle) ? 1 : folded.contains(needle) ? 2 : 0;
        }
        if (found == 1)
            prefixes.push_back(position);
        else if (found == 2)
            containing.push_back(position);
    };
    if (narrowing)
        for (const int position : candidates) look(position);
    else
        for (int position = 0; position < Count(); ++position) look(position);
    // The prefix count is taken before the two groups are joined, so PrefixCount can tell where
    // the first group ends.
    Prefixes = static_cast<int>(prefixes.size());
    // For the names ["abc", "xab", "ab"] and the needle "ab", the prefixes are [0, 2] and the
    // containing group is [1]. The result is [0, 2, 1] with Prefixes equal to 2.
    prefixes.insert(prefixes.end(), containing.begin(), containing.end());
    Last = std::move(prefixes);
    LastText = needle;
    HasLast = true;
    // The reference is to the member Last, which the next Matches call replaces. Search therefore
    // copies it into Matched.
    return Last;
}

// ---- The box ----------------------------------------------------------------------------------

TColumnFind::TColumnFind(TColumn &column)
    : QFrame(column.ColumnPanel), FindEdit(new QLineEdit), FilterButton(new QToolButton),
      MatchesLabel(new QLabel), Column(column)
{
    setFrameShape(QFrame::StyledPanel);
    // With a filled background, the box hides the list items that lie under it.
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    FindEdit->setPlaceholderText(QStringLiteral("Find"));
    FindEdit->setToolTip(QStringLiteral(
        "Type a part of a name: the first item whose name starts with it (else one that contains "
        "it) gets the focus. [Up] / [Down] = other matches. [Enter] = keep the focus there. [Esc] = "
        "close."));
    FilterButton->setText(QStringLiteral("Filter"));
    FilterButton->setCheckable(true);
    // The button never takes the focus, so clicking it does not trigger the focus-out from the
    // edit, which would hide the box.
    FilterButton->setFocusPolicy(Qt::NoFocus);
    FilterButton->setToolTip(QStringLiteral("Show only the matching items (entering another folder shows all again)"));
    layout->addWidget(FindEdit, 1);
    layout->addWidget(MatchesLabel);
    layout->addWidget(FilterButton);
    // textEdited fires only for edits made by the user, so the setText call in Open does not start
    // a search.
    connect(FindEdit, &QLineEdit::textEdited, this, &TColumnFind::FindEditChange);
    connect(FilterButton, &QToolButton::clicked, this, &TColumnFind::FilterButtonClick);
    // The box watches the edit for keys and loss of focus, and it watches the list for resizes and
    // moves so it can place itself again.
    FindEdit->installEventFilter(this);
    Column.FileList->installEventFilter(this);
    hide();
}

TColumnFind::~TColumnFind() = default;

// The box covers the bottom strip of the list, across its full width, at the box's hinted height.
// With a list top of 0, a list bottom of 399 and a height of 24, the top is 400 - 24 = 376. The
// max keeps the box from rising above a list that is shorter than the box.
void TColumnFind::Place()
{
    const QRect list = Column.FileList->geometry();
    const int height = sizeHint().height();
    setGeometry(list.left(), std::max(list.top(), list.bottom() + 1 - height), list.width(), height);
}

void TColumnFind::Open(bool filter)
{
    // Calling Filtered first drops the stash and the find state left from a list that was filled
    // anew after the last filter.
    if (!Filtered() && !All.empty()) Forget();
    // The names are read again only after Forget has cleared NamesReady.
    PrepareNames();
    Place();
    show();
    raise();
    // setChecked does not emit clicked, so the handler is called directly, and only when the
    // filter is not already on.
    if (filter && !FilterButton->isChecked()) {
        FilterButton->setChecked(true);
        FilterButtonClick();
    }
    // The last text comes back fully selected, so the first key typed replaces it.
    FindEdit->setText(QString::fromStdString(Text));
    FindEdit->selectAll();
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    ShowMatchCount();
}

void TColumnFind::Close()
{
    // A hidden box does not move the focus to the list.
    if (!isVisible()) return;
    hide();
    Column.FileList->setFocus(Qt::OtherFocusReason);
}

// Each matcher position is the index of an item in the list as it stands when the names are read.
// ApplyFilter and FocusMatch use Matched as indexes into that full list.
void TColumnFind::PrepareNames()
{
    if (NamesReady) return;
    const auto &items = Column.FileList->Items;
    // A list flagged Empty gives the matcher no names, so every search finds nothing.
    Matcher.Clear(Column.FileList->Empty ? 0 : items.size());
    if (!Column.FileList->Empty)
        for (const auto &item : items) {
            const auto *entry = static_cast<const TFileListData *>(item.get());
            // The name is the last component; a partition is found by its mount point.
            const TItemTitle &title = entry->Title;
            // The leading colon is dropped, so the name matches the mount point from its first
            // character. This name is stored as a copy, while every other name is a view into its
            // item's title.
            if (title.size() >= 2 && title.StartsWith(":")) {
                Matcher.AddCopy(std::string_view(title.Full()).substr(1));
            } else {
                const std::string_view name = title.Name();
                Matcher.Add(name.data(), name.size());
            }
        }
    NamesReady = true;
}

void TColumnFind::FindEditChange()
{
    Text = FindEdit->text().toStdString();
    Search();
}

void TColumnFind::FilterButtonClick()
{
    FilterOn = FilterButton->isChecked();
    if (FilterOn) {
        Search();
    } else {
        // Switching the filter off restores every item before the search, so the matches index the
        // full list again.
        RestoreItems();
        Search();
    }
    FindEdit->setFocus(Qt::OtherFocusReason);
}

void TColumnFind::Search()
{
    PrepareNames();
    Matched = Matcher.Matches(Text);
    // Matching starts at the first hit, which is a prefix hit whenever there is one.
    Current = Matched.empty() ? -1 : 0;
    // An empty text matches every item, so without the filter the focus stays where it is rather
    // than jumping to item 0.
    if (FilterOn)
        ApplyFilter();
    else if (Current >= 0 && !Text.empty())
        FocusMatch(0);
    ShowMatchCount();
}

void TColumnFind::FocusMatch(int index)
{
    if (index < 0 || index >= static_cast<int>(Matched.size())) return;
    Current = index;
    // FocusMatch is called only while the list is unfiltered, so the stored position indexes the
    // item directly.
    Column.FocusIndex(Matched[static_cast<std::size_t>(index)]);
    Column.FileList->update();
}

void TColumnFind::ShowMatchCount()
{
    if (Text.empty()) {
        MatchesLabel->clear();
        return;
    }
    if (FilterOn) {
        MatchesLabel->setText(QString::number(Matched.size()) + QStringLiteral(" shown"));
        return;
    }
    // With Current at 2 among 5 matches, the label reads "3 of 5".
    MatchesLabel->setText(Matched.empty() ? QStringLiteral("No match")
                                          : QString::number(Current + 1) + QStringLiteral(" of ") +
                                                QString::number(Matched.size()));
}

// ---- The filter -------------------------------------------------------------------------------

namespace {

// The selection counts of what the list shows now.
void RecountSelection(TColumn &column)
{
    // The counts are rebuilt from the items the list holds now. While filtered, they cover only
    // the items shown.
    column.SelectedCount = 0;
    column.SelectedSize = 0;
    if (column.FileList->Empty) return;
    for (const auto &item : column.FileList->Items) {
        const auto *data = dynamic_cast<const TFileListData *>(item.get());
        if (!data || !data->Selected) continue;
        ++column.SelectedCount;
        column.SelectedSize += data->Size;
    }
}

} // namespace

bool TColumnFind::StashIntact() const
{
    if (All.empty()) return false;
    const auto &items = Column.FileList->Items;
    // A filter that matched nothing moved no items out, so the stash still holds only while the
    // list reports Empty.
    if (Shown.empty()) return Column.FileList->Empty;
    // The pointers are compared item by item, so any item the list has replaced since the filter
    // was applied breaks the match.
    return items.size() == Shown.size() &&
           std::equal(items.begin(), items.end(), Shown.begin(),
                      [](const auto &item, const TPanelItem *shown) { return item.get() == shown; });
}

bool TColumnFind::Filtered()
{
    // No stash means no filter, and this test needs no look at the list.
    if (All.empty()) return false;
    // The list was filled anew meanwhile: what was kept aside is gone with the old listing.
    if (!StashIntact()) {
        Forget();
        return false;
    }
    return true;
}

void TColumnFind::ApplyFilter()
{
    // Restoring first lets the positions in Matched index the full list. An empty text or an empty
    // list then leaves every item shown and keeps nothing aside.
    RestoreItems();
    if (Text.empty() || Column.FileList->Empty) {
        Column.UpdateHeader();
        return;
    }
    std::vector<int> places = Matched;
    // The positions are sorted so the shown items keep the list's order, not the order of prefix
    // hits before containing hits.
    std::sort(places.begin(), places.end());
    auto &items = Column.FileList->Items;
    All = std::move(items);
    // A vector that has been moved from is valid but unspecified, so it is cleared before
    // refilling.
    items.clear();
    items.reserve(places.size());
    // Each pointer is recorded before its owner moves out, which leaves an empty slot at that
    // place in All. For example, Matched [4, 1] becomes places [1, 4], and the list then shows
    // All[1] followed by All[4].
    for (const int place : places) {
        Shown.push_back(All[static_cast<std::size_t>(place)].get());
        items.push_back(std::move(All[static_cast<std::size_t>(place)]));
    }
    ShownPlaces = std::move(places);
    // The old scroll and focus indexes may lie beyond the shorter list, so both are reset before
    // ItemsChanged.
    Column.FileList->TopIndex = 0;
    Column.FileList->FocusIndex = 0;
    Column.FileList->ItemsChanged();
    RecountSelection(Column);
    if (!Column.FileList->Empty) Column.FocusIndex(0);
    Column.UpdateHeader();
    Column.FileList->update();
}

void TColumnFind::RestoreItems()
{
    // Filtered may find the stash stale and drop it, and then nothing is put back.
    if (!Filtered()) return;
    auto &items = Column.FileList->Items;
    // The focused item keeps the focus among all.
    const int focused = Column.FileList->Empty ? -1 : Column.FileList->FocusIndex;
    // The focused index of the filtered list maps back to a place in the full list. With
    // ShownPlaces [1, 4], a focus of 1 becomes place 4. An index out of range falls back to 0.
    const int place = focused >= 0 && focused < static_cast<int>(ShownPlaces.size())
                          ? ShownPlaces[static_cast<std::size_t>(focused)]
                          : 0;
    // Each shown item goes back into the empty slot it left. A filter that showed nothing has no
    // slots to refill.
    if (!Shown.empty())
        for (std::size_t k = 0; k < ShownPlaces.size(); ++k)
            All[static_cast<std::size_t>(ShownPlaces[k])] = std::move(items[k]);
    items = std::move(All);
    All.clear();
    ShownPlaces.clear();
    Shown.clear();
    Column.FileList->ItemsChanged();
    RecountSelection(Column);
    Column.FocusIndex(place);
    Column.UpdateHeader();
    Column.FileList->update();
}

void TColumnFind::ClearFilter()
{
    RestoreItems();
    FilterOn = false;
    FilterButton->setChecked(false);
}

void TColumnFind::Forget()
{
    // Nothing is put back into the list: the items kept aside are dropped. NamesReady is cleared
    // so the next search reads the names of the new list.
    All.clear();
    ShownPlaces.clear();
    Shown.clear();
    NamesReady = false;
    FilterOn = false;
    FilterButton->setChecked(false);
    Matched.clear();
    Current = -1;
    Text.clear();
    if (isVisible()) hide();
}

// ---- Keys -------------------------------------------------------------------------------------

bool TColumnFind::FindEditKeyDown(int key)
{
    // Returning true consumes the key, so the edit does not also move its cursor.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Up ? -1 : 1;
        // While filtered, the list shows only matches, so Up and Down step the list's focus within
        // its bounds.
        if (Filtered()) {
            const int count = Column.FileList->Count();
            Column.FocusIndex(std::clamp(Column.FileList->FocusIndex + step, 0, count - 1));
            Column.FileList->update();
        } else if (!Matched.empty()) {
            const int count = static_cast<int>(Matched.size());
            // The step wraps around. With 5 matches and Current at 0, Up gives (0 - 1 + 5) % 5 =
            // 4.
            FocusMatch(((Current < 0 ? 0 : Current) + step + count) % count);
            ShowMatchCount();
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Enter and Esc both close the box, and the item focused last keeps the focus.
        Close();
        return true;
    default:
        return false;
    }
}

bool TColumnFind::eventFilter(QObject *watched, QEvent *event)
{
    // Keys that FindEditKeyDown does not handle return false and reach the edit.
    if (watched == FindEdit && event->type() == QEvent::KeyPress)
        return FindEditKeyDown(static_cast<QKeyEvent *>(event)->key());
    // Loss of focus to a popup, such as the edit's own context menu, leaves the box open.
    if (watched == FindEdit && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && isVisible()) {
        // Clicking elsewhere closes the box; the filter stays.
        hide();
        return false;
    }
    // The box follows the list whenever the list is resized or moved.
    if (watched == Column.FileList && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible())
        Place();
    return QFrame::eventFilter(watched, event);
}

// ---- The commands -----------------------------------------------------------------------------

void TMainForm::Com_FindInColumn()
{
    // Opens the find box of the active column without switching the filter on.
    ActiveColumn().FindBox().Open(false);
}

void TMainForm::Com_FilterColumn()
{
    // Opens the same box with the filter switched on.
    ActiveColumn().FindBox().Open(true);
}
