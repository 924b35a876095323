// Type-to-find and the quick filter of a column: a find box over the list that focuses the item
// whose name starts with the typed text (else one that contains it), or, as a filter, shows
// only the matching items. It works on the list as loaded and never lists a folder itself.
#pragma once

#include <QFrame>
#include <QString>

#include <memory>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class TColumn;
struct TPanelItem;

// The names of a list and the matches of a typed text among them, case-blind by code point
// (Unicode's simple case folding). An ASCII name is compared byte by byte, folding A to Z on the
// way, so that a list of 100,000 names costs no allocation per name; other names are folded once.
class TNameMatcher
{
public:
    // Keeps its own copies of the names.
    void SetNames(const std::vector<std::string> &names);
    // The same a name at a time: Clear with the number to come, then Add each; the bytes must
    // stay where they are while the matcher is used (the titles of a list's items).
    void Clear(std::size_t count);
    void Add(const char *name, std::size_t length);
    // The same with a copy of its own.
    void AddCopy(std::string_view name);
    int Count() const { return static_cast<int>(Names.size()); }
    // The positions of the names that start with the text, in their order, then of those that
    // contain it further on, in their order; every position for an empty text. A text that
    // extends the previous one looks only among the previous matches.
    const std::vector<int> &Matches(const std::string &text);
    // The number of the first positions of Matches that start with the text.
    int PrefixCount() const { return Prefixes; }

private:
    struct TName
    {
        std::string_view Bytes;
        // Only for a name that is not ASCII: its folded text.
        int Folded = -1;
    };
    std::deque<std::string> Owned;
    std::vector<TName> Names;
    std::vector<QString> FoldedNames;
    QString LastText;
    bool HasLast = false;
    std::vector<int> Last;
    int Prefixes = 0;
};

// The find box and the filter of one column.
class TColumnFind : public QFrame
{
public:
    explicit TColumnFind(TColumn &column);
    ~TColumnFind() override;

    QLineEdit *FindEdit;
    QToolButton *FilterButton;
    QLabel *MatchesLabel;

    // Opens the box over the list with the focus in it; filter switches the filter on.
    void Open(bool filter);
    // Closes the box; the focus goes back to the list. The filter stays.
    void Close();
    // The list shows only the matching items (a list filled anew meanwhile drops the filter).
    bool Filtered();
    // The same without looking at the list: for the header.
    bool ShowsFilter() const { return !All.empty(); }
    const std::string &FilterText() const { return Text; }
    // Shows every item again (when the list still holds the filtered items).
    void ClearFilter();
    // The list was loaded anew: the items kept aside are gone.
    void Forget();
    // The match shown now among Matches; -1 when none.
    int CurrentMatch() const { return Current; }
    const std::vector<int> &CurrentMatches() const { return Matched; }

    // Handlers.
    void FindEditChange();
    void FilterButtonClick();
    // Up and Down go to the other matches, Enter keeps the focus there, Esc closes.
    bool FindEditKeyDown(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();
    void Search();
    void FocusMatch(int index);
    void ApplyFilter();
    void RestoreItems();
    void PrepareNames();
    bool StashIntact() const;
    void ShowMatchCount();
    TColumn &Column;
    TNameMatcher Matcher;
    std::string Text;
    std::vector<int> Matched;
    int Current = -1;
    // While filtered: every item of the list by its place, those shown moved out to the list,
    // and the places of the shown ones with their pointers, to see that the list still holds
    // them.
    bool FilterOn = false;
    std::vector<std::unique_ptr<TPanelItem>> All;
    std::vector<int> ShownPlaces;
    std::vector<const TPanelItem *> Shown;
    bool NamesReady = false;
};
