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

namespace {

// The name a list item is found by: the last component of its title; a partition by its mount
// point.
std::string NameOf(const TPanelItem *item)
{
    const auto *data = dynamic_cast<const TFileListData *>(item);
    if (!data) return {};
    if (IsDrivePath(data->Title)) return data->Title.substr(1);
    return ExtractName(data->Title);
}

} // namespace

// ---- Matching ---------------------------------------------------------------------------------

void TNameMatcher::SetNames(const std::vector<std::string> &names)
{
    Folded.clear();
    Folded.reserve(names.size());
    for (const std::string &name : names) Folded.push_back(QString::fromStdString(name).toCaseFolded());
    HasLast = false;
    Last.clear();
}

const std::vector<int> &TNameMatcher::Matches(const std::string &text)
{
    const QString needle = QString::fromStdString(text).toCaseFolded();
    // The matches of a longer text lie among those of the text it extends; they are looked at
    // in the list's order.
    std::vector<int> candidates;
    const bool narrowing = HasLast && !LastText.isEmpty() && needle.startsWith(LastText);
    if (narrowing) {
        candidates = Last;
        std::sort(candidates.begin(), candidates.end());
    }
    std::vector<int> prefixes, containing;
    const auto look = [&](int position) {
        const QString &name = Folded[static_cast<std::size_t>(position)];
        if (name.startsWith(needle))
            prefixes.push_back(position);
        else if (name.contains(needle))
            containing.push_back(position);
    };
    if (narrowing)
        for (const int position : candidates) look(position);
    else
        for (int position = 0; position < Count(); ++position) look(position);
    Prefixes = static_cast<int>(prefixes.size());
    prefixes.insert(prefixes.end(), containing.begin(), containing.end());
    Last = std::move(prefixes);
    LastText = needle;
    HasLast = true;
    return Last;
}

// ---- The box ----------------------------------------------------------------------------------

TColumnFind::TColumnFind(TColumn &column)
    : QFrame(column.ColumnPanel), FindEdit(new QLineEdit), FilterButton(new QToolButton),
      MatchesLabel(new QLabel), Column(column)
{
    setFrameShape(QFrame::StyledPanel);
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
    FilterButton->setFocusPolicy(Qt::NoFocus);
    FilterButton->setToolTip(QStringLiteral("Show only the matching items (entering another folder shows all again)"));
    layout->addWidget(FindEdit, 1);
    layout->addWidget(MatchesLabel);
    layout->addWidget(FilterButton);
    connect(FindEdit, &QLineEdit::textEdited, this, &TColumnFind::FindEditChange);
    connect(FilterButton, &QToolButton::clicked, this, &TColumnFind::FilterButtonClick);
    FindEdit->installEventFilter(this);
    Column.FileList->installEventFilter(this);
    hide();
}

TColumnFind::~TColumnFind() = default;

void TColumnFind::Place()
{
    const QRect list = Column.FileList->geometry();
    const int height = sizeHint().height();
    setGeometry(list.left(), std::max(list.top(), list.bottom() + 1 - height), list.width(), height);
}

void TColumnFind::Open(bool filter)
{
    if (!Filtered() && !All.empty()) Forget();
    PrepareNames();
    Place();
    show();
    raise();
    if (filter && !FilterButton->isChecked()) {
        FilterButton->setChecked(true);
        FilterButtonClick();
    }
    FindEdit->setText(QString::fromStdString(Text));
    FindEdit->selectAll();
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    ShowMatchCount();
}

void TColumnFind::Close()
{
    if (!isVisible()) return;
    hide();
    Column.FileList->setFocus(Qt::OtherFocusReason);
}

void TColumnFind::PrepareNames()
{
    if (NamesReady) return;
    std::vector<std::string> names;
    if (!Column.FileList->Empty) {
        names.reserve(Column.FileList->Items.size());
        for (const auto &item : Column.FileList->Items) names.push_back(NameOf(item.get()));
    }
    Matcher.SetNames(names);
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
        RestoreItems();
        Search();
    }
    FindEdit->setFocus(Qt::OtherFocusReason);
}

void TColumnFind::Search()
{
    PrepareNames();
    Matched = Matcher.Matches(Text);
    Current = Matched.empty() ? -1 : 0;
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
    MatchesLabel->setText(Matched.empty() ? QStringLiteral("No match")
                                          : QString::number(Current + 1) + QStringLiteral(" of ") +
                                                QString::number(Matched.size()));
}

// ---- The filter -------------------------------------------------------------------------------

namespace {

// The selection counts of what the list shows now.
void RecountSelection(TColumn &column)
{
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
    if (Shown.empty()) return Column.FileList->Empty;
    return items.size() == Shown.size() &&
           std::equal(items.begin(), items.end(), Shown.begin(),
                      [](const auto &item, const TPanelItem *shown) { return item.get() == shown; });
}

bool TColumnFind::Filtered()
{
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
    RestoreItems();
    if (Text.empty() || Column.FileList->Empty) {
        Column.UpdateHeader();
        return;
    }
    std::vector<int> places = Matched;
    std::sort(places.begin(), places.end());
    auto &items = Column.FileList->Items;
    All = std::move(items);
    items.clear();
    items.reserve(places.size());
    for (const int place : places) {
        Shown.push_back(All[static_cast<std::size_t>(place)].get());
        items.push_back(std::move(All[static_cast<std::size_t>(place)]));
    }
    ShownPlaces = std::move(places);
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
    if (!Filtered()) return;
    auto &items = Column.FileList->Items;
    // The focused item keeps the focus among all.
    const int focused = Column.FileList->Empty ? -1 : Column.FileList->FocusIndex;
    const int place = focused >= 0 && focused < static_cast<int>(ShownPlaces.size())
                          ? ShownPlaces[static_cast<std::size_t>(focused)]
                          : 0;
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
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Up ? -1 : 1;
        if (Filtered()) {
            const int count = Column.FileList->Count();
            Column.FocusIndex(std::clamp(Column.FileList->FocusIndex + step, 0, count - 1));
            Column.FileList->update();
        } else if (!Matched.empty()) {
            const int count = static_cast<int>(Matched.size());
            FocusMatch(((Current < 0 ? 0 : Current) + step + count) % count);
            ShowMatchCount();
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return false;
    }
}

bool TColumnFind::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FindEdit && event->type() == QEvent::KeyPress)
        return FindEditKeyDown(static_cast<QKeyEvent *>(event)->key());
    if (watched == FindEdit && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && isVisible()) {
        // Clicking elsewhere closes the box; the filter stays.
        hide();
        return false;
    }
    if (watched == Column.FileList && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible())
        Place();
    return QFrame::eventFilter(watched, event);
}

// ---- The commands -----------------------------------------------------------------------------

void TMainForm::Com_FindInColumn()
{
    ActiveColumn().FindBox().Open(false);
}

void TMainForm::Com_FilterColumn()
{
    ActiveColumn().FindBox().Open(true);
}
