// The multi-rename dialog: many items of a column renamed at once by a pattern (prefix,
// counter, suffix, original name, extension) and by text replacement, with a preview; and the
// rename plan behind it, which never replaces a file.
#include "app/naming/MultiRenameDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyMath.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "app/columns/Column.h"
#include "app/containers/Containers.h"
#include "app/naming/RenameDialog.h"
#include "platform/FileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace {

// Unit name given to every TFunScope of this file for its error reports.
constexpr const char *ThisUnit = "MultiRenameDialog";
// Shared by three checks: a replacement giving a refused name, a built name that is refused, and
// clashing new names.
constexpr const char *InvalidNames = "Invalid filters: some names would be invalid.";

std::string WithoutExtension(const std::string &name)
{
    // The length of ExtractExtension's result is cut from the end, so the result followed by that
    // extension is the name again.
    return name.substr(0, name.size() - ExtractExtension(name).size());
}

// The name before its last dot ("report" of "report.txt", "" of ".txt").
std::string NameStem(const std::string &name)
{
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and a name without a dot is returned
    // whole.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool HasNul(const std::string &text)
{
    return text.find('\0') != std::string::npos;
}

// Pattern texts become part of one name.
bool FitsInName(const std::string &text)
{
    // The set is built with an explicit length of 2 so that the NUL byte is part of it; built from
    // the literal alone, the string would end at the NUL and only '/' would be searched for.
    return text.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// A whole title a container item may take: absolute, its name a valid one.
bool IsValidItemTitle(const std::string &title)
{
    // The front must be PathDelimiter and no NUL byte may appear anywhere; only the last component
    // is tested with IsRefusedName.
    return !title.empty() && title.front() == PathDelimiter && !HasNul(title) &&
           !IsRefusedName(ExtractName(title));
}

bool IsDirectoryTitle(const std::string &title)
{
    Platform::TEntryStatus status;
    // A symbolic link to a directory does not count as a directory here, and a status that cannot
    // be read gives false.
    return Platform::EntryStatus(title, status, false) && status.IsDirectory &&
           !status.IsSymbolicLink;
}

std::string Joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : "\n") + name;
    return text;
}

// One rename of a plan: from and to; pair is the item it completes, or -1 for a move to a
// temporary name.
struct TStep
{
    std::string From, To;
    // Index of the item whose rename this step completes; -1 marks the move of a ring's first item
    // to its temporary name, which completes no item.
    int Pair = -1;
};

// A free temporary name in the directory of title.
std::string TemporaryNameBeside(const std::string &title, int serial)
{
    const std::string directory = IncludeTrailingBackslash(ExtractDirectory(title));
    // The attempt number climbs until a free name is found, with no upper bound; serial keeps the
    // temporary names of the rings of one run apart, and the leading dot gives a hidden name.
    for (int attempt = 0;; ++attempt) {
        const std::string candidate = directory + ".velmordian-rename-" + std::to_string(serial) +
                                      "-" + std::to_string(attempt);
        if (!Platform::PathTaken(candidate)) return candidate;
    }
}

// Every occurrence of what in text, left to right.
std::string ReplaceAll(const std::string &text, const std::string &what, const std::string &with)
{
    std::string result;
    std::size_t from = 0;
    // Matches do not overlap: replacing "aa" in "aaa" with "b" gives "ba". Callers here pass a
    // non-empty what.
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        result.append(text, from, at - from).append(with);
    return result.append(text, from, std::string::npos);
}

// Never replaces an entry; on a file system that keeps one spelling per name a change of
// letter case meets the entry itself, which is renamed in place.
bool RenameStep(const TStep &step)
{
    // The first attempt passes false; a failure other than EEXIST, or an EEXIST where To is a
    // different entry, fails the step.
    if (Platform::RenamePath(step.From, step.To, false)) return true;
    // errno is read straight after the failing call, before any other call can change it.
    if (errno != EEXIST || !Platform::SameEntry(step.From, step.To)) return false;
    // Only a To that is the same entry as From, a change of letter case alone, is renamed again
    // with true.
    return Platform::RenamePath(step.From, step.To, true);
}

} // namespace

// Null until the dialog is created; MultiRenameInColumn tests it before use.
TMultiRenameItemForm *MultiRenameItemForm = nullptr;

// ---- The plan ----------------------------------------------------------------------------

bool IsValidMultiRenamePattern(const TMultiRenamePattern &p)
{
    // Prefix, suffix and extension become part of one name, so '/' and NUL are refused in them;
    // the replacement texts may hold '/', as in item mode they act on whole titles.
    if (!FitsInName(p.Prefix) || !FitsInName(p.Suffix) || !FitsInName(p.Extension)) return false;
    if (HasNul(p.OriginalText) || HasNul(p.NewText)) return false;
    // With an empty original text the build skips the replacement, so a new text would be silently
    // ignored; with a container given, that combination is refused instead.
    if (p.ContainerGiven && p.OriginalText.empty() && !p.NewText.empty()) return false;
    // At least one of prefix, suffix, extension or original text must be given: ticking only
    // "Append original name" is refused.
    return !(p.Prefix.empty() && p.Suffix.empty() && p.Extension.empty() && p.OriginalText.empty());
}

void BuildMultiRenameTitles(const TMultiRenamePattern &p,
                            const std::vector<std::string> &originals,
                            std::vector<std::string> &titles)
{
    TFunScope Fun(ThisUnit, "BuildMultiRenameTitles");
    Fun.Run([&] {
        // On a raise the titles hold only the names built so far, so callers check for failure
        // before using them.
        titles.clear();
        // Equal texts, both empty included, switch the replacement off.
        const bool replaceOn = p.OriginalText != p.NewText;
        // The typed extension gets its dot here: "jpg" becomes ".jpg".
        const std::string typedExtension = p.Extension.empty() ? std::string() : "." + p.Extension;
        // 64 bits, as start and step may each reach 1000000 and the counter grows once per item,
        // which can pass the range of a 32-bit int.
        std::int64_t counter = p.Start;
        for (const std::string &title : originals) {
            std::string directory = ExtractDirectory(title);
            // In file mode the replacement acts on the name only; in item mode it acts on the
            // whole title, directory included.
            std::string work = p.RenameFiles ? ExtractName(title) : title;
            if (replaceOn && !p.OriginalText.empty()) {
                // The stem is taken before the replacement, so the check below can tell a name
                // that lost its whole stem from one that never had a stem.
                const bool hadStem = !NameStem(ExtractName(work)).empty();
                work = ReplaceAll(work, p.OriginalText, p.NewText);
                // A file name must not be refused; an item title must stay absolute with a valid
                // last name.
                const bool valid = p.RenameFiles ? !IsRefusedName(work) : IsValidItemTitle(work);
                // "report.txt" must not become ".txt"; ".bashrc" may become ".profile".
                if (!valid || (hadStem && NameStem(ExtractName(work)).empty())) {
                    Fun.RaiseAt(fsError, __LINE__, InvalidNames, work);
                    return;
                }
            }
            // The replacement may have changed the directory part, so the title is split again:
            // "/a/x" with "a" replaced by "b" gives the directory "/b/" and the name "x".
            if (!p.RenameFiles) {
                directory = ExtractDirectory(work);
                work = ExtractName(work);
            }
            // Any of prefix, suffix or appended name builds the whole name around the counter; an
            // extension given alone only swaps the extension.
            if (!p.Prefix.empty() || !p.Suffix.empty() || p.AppendOriginalName) {
                const std::string extension =
                    typedExtension.empty() ? ExtractExtension(work) : typedExtension;
                // With prefix "img_", digits 3, start 1, step 1 and "cat.jpg", the first name is
                // "img_001.jpg"; with "Append original name" and the suffix "-" it is
                // "img_001-cat.jpg".
                const std::string number = ZeroPaddedIntText(counter, p.Digits);
                if (p.AppendOriginalName) {
                    std::string base = WithoutExtension(work);
                    // The prefix is cut only for entries that are not directories.
                    if (p.CutOriginalPrefix && !IsDirectoryTitle(title))
                        base = TextAfterUnderscore(base);
                    work = p.Prefix + number + p.Suffix + base + extension;
                } else {
                    work = p.Prefix + number + p.Suffix + extension;
                }
                // The pattern is the same for every item, so the counter advances once per item,
                // in the order of the originals.
                counter += p.Step;
            } else if (!typedExtension.empty()) {
                work = ReplaceExtension(work, typedExtension);
            }
            // Checked in both modes, on the name as finally built.
            if (IsRefusedName(work)) {
                Fun.RaiseAt(fsError, __LINE__, InvalidNames, work);
                return;
            }
            // New titles keep the order of the originals, which the rename and the container
            // update rely on.
            titles.push_back(IncludeTrailingBackslash(directory) + work);
        }
    });
}

std::vector<std::string> MultiRenameCollisions(const std::vector<std::string> &oldTitles,
                                               const std::vector<std::string> &newTitles)
{
    // leaving holds the old titles of items that change; targets counts how many changing items
    // head to each new title.
    std::unordered_set<std::string> leaving;
    std::unordered_map<std::string, int> targets;
    for (std::size_t i = 0; i < oldTitles.size(); ++i) {
        // An unchanged item neither leaves nor targets; its name stays taken, so another item
        // heading to it is reported as a clash.
        if (oldTitles[i] == newTitles[i]) continue;
        leaving.insert(oldTitles[i]);
        ++targets[newTitles[i]];
    }
    std::vector<std::string> clashes;
    std::unordered_set<std::string> listed;
    for (std::size_t i = 0; i < oldTitles.size(); ++i) {
        const std::string &target = newTitles[i];
        // listed reports each clashing name once, however many items aim at it.
        if (oldTitles[i] == target || listed.count(target)) continue;
        // A swap or chain does not clash: with a.txt to b.txt and b.txt to c.txt, b.txt is leaving
        // and so is not taken; a.txt and b.txt both to c.txt clash as twice.
        const bool twice = targets[target] > 1;
        // A name held by an entry that stays; the item's own entry under another spelling (a
        // file system that keeps one spelling per name) is no other entry.
        const bool taken = !leaving.count(target) && Platform::PathTaken(target) &&
                           !Platform::SameEntry(oldTitles[i], target);
        if (twice || taken) {
            // Only the name is reported, without its directory.
            clashes.push_back(ExtractName(target));
            listed.insert(target);
        }
    }
    return clashes;
}

void RenameAllTitles(const std::vector<std::string> &oldTitles,
                     const std::vector<std::string> &newTitles,
                     const std::function<bool(int done, int total)> &progress,
                     TMultiRenameOutcome &outcome)
{
    TFunScope Fun(ThisUnit, "RenameAllTitles");
    Fun.Run([&] {
        const int count = static_cast<int>(oldTitles.size());
        // The outcome starts fresh; unchanged items are marked renamed at once but counted in
        // neither RenamedCount nor ChangedCount.
        outcome = TMultiRenameOutcome();
        outcome.Renamed.assign(oldTitles.size(), false);
        // next[i]: the item whose old title is item i's new one, which must move first. New
        // titles are distinct and so are old ones, so every item waits for at most one other
        // and is waited for by at most one: the items form chains and rings.
        std::unordered_map<std::string, int> bySource;
        for (int i = 0; i < count; ++i) {
            if (oldTitles[i] == newTitles[i])
                outcome.Renamed[i] = true;
            else {
                // Only changing items are indexed by their old title, so a new title that merely
                // equals an unchanged item's title gives no wait.
                bySource.emplace(oldTitles[i], i);
                ++outcome.ChangedCount;
            }
        }
        std::vector<int> next(oldTitles.size(), -1);
        for (int i = 0; i < count; ++i) {
            if (outcome.Renamed[i]) continue;
            const auto found = bySource.find(newTitles[i]);
            if (found != bySource.end() && found->second != i) next[i] = found->second;
        }
        std::vector<bool> planned(oldTitles.size(), false);
        const auto report = [&](const TStep &failed, int code) {
            Fun.Raise("Failed to rename.",
                      failed.From + " -> " + failed.To,
                      "Renamed " + std::to_string(outcome.RenamedCount) + " of " +
                          std::to_string(outcome.ChangedCount) +
                          " items; the others keep their names.",
                      code);
        };
        // Counts the rings met so far and names their temporary entries apart.
        int serial = 0;
        for (int first = 0; first < count; ++first) {
            if (outcome.Renamed[first] || planned[first]) continue;
            // The walk follows next until a chain's end, an item planned earlier, or the start
            // again, which makes a ring.
            std::vector<int> path{first};
            int k = next[first];
            // An item planned earlier has already been renamed, so its old title is free and the
            // walk may stop there.
            while (k >= 0 && !planned[k] && !outcome.Renamed[k] && k != first) {
                path.push_back(k);
                k = next[k];
            }
            // With a.txt to b.txt and b.txt to a.txt, next leads from the first back to it: a
            // ring. With a.txt to b.txt and b.txt to c.txt the walk ends at -1: a chain.
            const bool ring = k == first;
            // Marked before running, so no later walk takes these items into a second group.
            for (int item : path)
                planned[item] = true;
            // A chain is renamed from its end, whose new name is free; each rename frees the
            // name the one before it needs. A ring first moves one of its items aside.
            std::vector<TStep> steps;
            std::string aside;
            if (ring) {
                // The ring's first item is moved aside, which frees the name the last item of the
                // path needs.
                aside = TemporaryNameBeside(oldTitles[first], serial++);
                steps.push_back({oldTitles[first], aside, -1});
            }
            // Descends from the path's end down to index 0 for a chain, or to 1 for a ring, whose
            // first item is completed from its temporary name.
            for (std::size_t s = path.size(); s-- > (ring ? 1u : 0u);)
                steps.push_back({oldTitles[path[s]], newTitles[path[s]], path[s]});
            // For the ring a.txt, b.txt the steps are a.txt to the temporary name, b.txt to a.txt,
            // then the temporary name to b.txt.
            if (ring) steps.push_back({aside, newTitles[first], first});
            for (std::size_t s = 0; s < steps.size(); ++s) {
                // A ring begun is finished before a cancel counts, so no item keeps the
                // temporary name.
                if ((!ring || s == 0) && progress &&
                    !progress(outcome.RenamedCount, outcome.ChangedCount)) {
                    outcome.Cancelled = true;
                    return;
                }
                if (!RenameStep(steps[s])) {
                    // Saved before the undo calls below, which may change errno.
                    const int code = errno;
                    // Turn a begun ring back, last rename first.
                    for (std::size_t back = s; back-- > 0;) {
                        if (!Platform::RenamePath(steps[back].To, steps[back].From, false))
                            continue;
                        // The move aside completes no item, so undoing it changes no count.
                        if (steps[back].Pair >= 0) {
                            outcome.Renamed[steps[back].Pair] = false;
                            --outcome.RenamedCount;
                        }
                    }
                    report(steps[s], code);
                    return;
                }
                // Only steps that complete an item count; the move aside does not.
                if (steps[s].Pair >= 0) {
                    outcome.Renamed[steps[s].Pair] = true;
                    ++outcome.RenamedCount;
                }
            }
        }
        // A last call with the final counts lets the display reach its end; its return value is
        // ignored, as nothing is left to cancel.
        if (progress) progress(outcome.RenamedCount, outcome.ChangedCount);
    });
}

// ---- The dialog --------------------------------------------------------------------------

namespace {

QLineEdit *LabelledEdit(QGridLayout *grid, int row, const char *caption, int maxLength = 0)
{
    auto *edit = new QLineEdit;
    // A maxLength of 0 leaves QLineEdit's own limit.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    auto *label = new QLabel(QString::fromLatin1(caption));
    // The buddy makes the '&' letter of the caption move the focus to the edit.
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

QComboBox *LabelledCombo(QGridLayout *grid, int row, const char *caption, const QStringList &items)
{
    auto *box = new QComboBox;
    // Editable, so values outside the list can be typed; ReadPattern checks their range.
    box->setEditable(true);
    box->addItems(items);
    auto *label = new QLabel(QString::fromLatin1(caption));
    label->setBuddy(box);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

const char *const PatternHint =
    "Pattern parameters. The new file name is created from \"Prefix\" + \"Counter\" + \"Suffix\" + "
    "\"Original name\" + \".\" + \"Extension\". If \"Prefix\", \"Suffix\" and \"Extension\" are "
    "empty, "
    "the name is not changed.";

} // namespace

TMultiRenameItemForm::TMultiRenameItemForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Multi-rename"));
    setMinimumSize(780, 520);
    auto *layout = new QVBoxLayout(this);
    // The three option groups share one panel so EnableControls can switch them all at once.
    OptionsPanel = new QWidget;
    auto *options = new QHBoxLayout(OptionsPanel);
    options->setContentsMargins(0, 0, 0, 0);

    auto *counter = new QGroupBox(QStringLiteral("Counter"));
    auto *counterGrid = new QGridLayout(counter);
    CounterDigitsComboBox = LabelledCombo(counterGrid,
                                          0,
                                          "&Digits",
                                          {QStringLiteral("1"),
                                           QStringLiteral("2"),
                                           QStringLiteral("3"),
                                           QStringLiteral("4"),
                                           QStringLiteral("5"),
                                           QStringLiteral("6"),
                                           QStringLiteral("7"),
                                           QStringLiteral("8"),
                                           QStringLiteral("9")});
    CounterStartValueComboBox = LabelledCombo(counterGrid,
                                              1,
                                              "S&tart",
                                              {QStringLiteral("0"),
                                               QStringLiteral("1"),
                                               QStringLiteral("10"),
                                               QStringLiteral("100"),
                                               QStringLiteral("1000"),
                                               QStringLiteral("10000"),
                                               QStringLiteral("100000"),
                                               QStringLiteral("1000000")});
    CounterStepValueComboBox = LabelledCombo(counterGrid,
                                             2,
                                             "St&ep",
                                             {QStringLiteral("1"),
                                              QStringLiteral("10"),
                                              QStringLiteral("100"),
                                              QStringLiteral("1000"),
                                              QStringLiteral("10000"),
                                              QStringLiteral("100000"),
                                              QStringLiteral("1000000")});
    CounterDigitsComboBox->setToolTip(
        QStringLiteral("Digits of the counter, padded with zeros (1 to 9)"));
    CounterStartValueComboBox->setToolTip(
        QStringLiteral("The first value of the counter (0 to 1000000)"));
    // Start values of the fields; ReadSettings may set another digit count afterwards.
    CounterDigitsComboBox->setEditText(QStringLiteral("4"));
    CounterStartValueComboBox->setEditText(QStringLiteral("1"));
    CounterStepValueComboBox->setEditText(QStringLiteral("1"));
    CounterStepValueComboBox->setToolTip(
        QStringLiteral("How much the counter grows from item to item (1 to 1000000)"));
    options->addWidget(counter);

    auto *name = new QGroupBox(QStringLiteral("New item name"));
    auto *nameGrid = new QGridLayout(name);
    NewNamePrefixEdit = LabelledEdit(nameGrid, 0, "&Prefix");
    NewNameSuffixEdit = LabelledEdit(nameGrid, 1, "&Suffix");
    NewNameExtensionEdit = LabelledEdit(nameGrid, 2, "&Extension");
    NewNameAppendOriginalNameCheckBox = new QCheckBox(QStringLiteral("Append original name"));
    NewNameCutOriginalPrefixCheckBox = new QCheckBox(QStringLiteral("Cut original name prefix"));
    nameGrid->addWidget(NewNameAppendOriginalNameCheckBox, 3, 0, 1, 2);
    nameGrid->addWidget(NewNameCutOriginalPrefixCheckBox, 4, 0, 1, 2);
    const QString patternHint = QString::fromLatin1(PatternHint);
    name->setToolTip(patternHint);
    NewNamePrefixEdit->setToolTip(patternHint);
    NewNameSuffixEdit->setToolTip(patternHint);
    NewNameExtensionEdit->setToolTip(QStringLiteral(
        "The extension of the new names, without the dot; empty keeps each item's own extension"));
    NewNameAppendOriginalNameCheckBox->setToolTip(
        QStringLiteral("Append the original name (without its extension) after the suffix"));
    NewNameCutOriginalPrefixCheckBox->setToolTip(
        QStringLiteral("Before appending the original name, remove its time prefix (the text up to "
                       "the first \"_\")"));
    options->addWidget(name);

    auto *replace = new QGroupBox(QStringLiteral("Replace text (item path and name)"));
    auto *replaceGrid = new QGridLayout(replace);
    // Both replacement texts are limited to 31 characters.
    OriginalTextEdit = LabelledEdit(replaceGrid, 0, "&Original text", 31);
    NewTextEdit = LabelledEdit(replaceGrid, 1, "&New text", 31);
    OriginalTextEdit->setToolTip(
        QStringLiteral("Every occurrence of this text (exact letter case) is replaced"));
    NewTextEdit->setToolTip(QStringLiteral("The text that replaces the original text"));
    options->addWidget(replace);
    layout->addWidget(OptionsPanel);

    auto *lists = new QHBoxLayout;
    OriginalListBox = new QListWidget;
    NewListBox = new QListWidget;
    for (QListWidget *list : {OriginalListBox, NewListBox}) {
        // The lists only show names and take no keyboard focus.
        list->setFocusPolicy(Qt::NoFocus);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSpacing(0);
        lists->addWidget(list, 1);
    }
    layout->addLayout(lists, 1);

    auto *buttons = new QHBoxLayout;
    PreviewButton = new QPushButton(QStringLiteral("Pre&view"));
    RenameButton = new QPushButton(QStringLiteral("&Rename"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(PreviewButton);
    buttons->addWidget(RenameButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(PreviewButton, &QPushButton::clicked, this, &TMultiRenameItemForm::PreviewButtonClick);
    connect(RenameButton, &QPushButton::clicked, this, &TMultiRenameItemForm::RenameButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TMultiRenameItemForm::FillList(QListWidget *list,
                                    const std::vector<std::string> &titles,
                                    const char *hintHead)
{
    list->clear();
    for (const std::string &title : titles) {
        // Files show their name only; container items show the whole title.
        auto *entry = new QListWidgetItem(Q(renameFiles ? ExtractName(title) : title));
        // The exact bytes: a name that is not valid UTF-8 is shown approximately but renamed
        // exactly.
        entry->setData(Qt::UserRole, QByteArray::fromStdString(title));
        entry->setToolTip(QString::fromLatin1(hintHead) + QStringLiteral("\"") + Q(title) +
                          QStringLiteral("\"."));
        list->addItem(entry);
    }
}

std::vector<std::string> TMultiRenameItemForm::ListTitles(const QListWidget *list) const
{
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i)
        titles.push_back(list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    return titles;
}

void TMultiRenameItemForm::EnableControls(bool enable)
{
    // Cancel is not in the list and stays usable while the rest is disabled.
    OptionsPanel->setEnabled(enable);
    PreviewButton->setEnabled(enable);
    RenameButton->setEnabled(enable);
}

bool TMultiRenameItemForm::Dialog(TColumn &target, TContainer *itemContainer, bool files)
{
    bool result = false;
    TFunScope Fun(ThisUnit, "TMultiRenameItemForm::Dialog");
    Fun.Run([&] {
        // Nothing to rename: the dialog is not opened and the result stays false.
        if (target.FileList->Empty || target.FileList->Count() == 0) return;
        // Kept for ReadPattern, Preview and Rename, which run from the buttons while exec is
        // waiting.
        column = &target;
        container = itemContainer;
        renameFiles = files;
        // Renaming items without files needs a container to rename them in.
        if (!files && !itemContainer) {
            Fun.RaiseAt(fsError,
                        __LINE__,
                        "If you don't rename the files then you must replace some text in the "
                        "names of the container "
                        "items.");
            return;
        }
        setWindowTitle(files ? QStringLiteral("Multi-rename files")
                             : QStringLiteral("Multi-rename container items"));
        if (itemContainer && !target.IsSynchronized()) {
            Fun.Panic(
                "Column and container items are not synchronized. You must reload the column.");
            return;
        }
        std::vector<std::string> titles;
        // The list order must match the selected items, or the focused one when none is selected,
        // that Rename finds again by index in the column.
        target.SelectedTitles(titles, false);
        FillList(OriginalListBox, titles, "Original file titles. File title ");
        OriginalListBox->setCurrentRow(0);
        NewListBox->clear();
        // A field left empty by an earlier use gets its default back.
        if (CounterDigitsComboBox->currentText().isEmpty())
            CounterDigitsComboBox->setEditText(QStringLiteral("4"));
        if (CounterStartValueComboBox->currentText().isEmpty())
            CounterStartValueComboBox->setEditText(QStringLiteral("1"));
        if (CounterStepValueComboBox->currentText().isEmpty())
            CounterStepValueComboBox->setEditText(QStringLiteral("1"));
        EnableControls(true);
        // RenameButtonClick is the only place that accepts the dialog.
        result = exec() == QDialog::Accepted;
        // The lists are emptied after the dialog closes, whether or not it was accepted.
        OriginalListBox->clear();
        NewListBox->clear();
    });
    Fun.ShowIfFailed("Failed to multi-rename items.");
    return result;
}

void TMultiRenameItemForm::ReadSettings(const TStoredTextList &list)
{
    ReadFormBounds(list, "MultiRename", "XPos", this, "YSize", "XSize", "YPos");
    std::int32_t digits = 4;
    // The digit count is read within 1 to 9; 4 stands when no value is read.
    list.ReadInteger("MultiRename", "CounterDigits", digits, 1, 9);
    CounterDigitsComboBox->setEditText(QString::number(digits));
}

void TMultiRenameItemForm::WriteSettings(TStoredTextList &list) const
{
    WriteFormBounds(list, "MultiRename", "XPos", this, "YSize", "XSize", "YPos");
    std::int32_t digits = 4;
    // A digit text that does not read as 1 to 9 is stored as 4; the status this check leaves is
    // then cleared.
    if (!CheckIntFromText(
            CounterDigitsComboBox->currentText().trimmed().toStdString(), 1, 9, digits, 4))
        digits = 4;
    FunStatContext.Reset(fsPerfect);
    list.WriteInteger("MultiRename", "CounterDigits", digits);
}

bool TMultiRenameItemForm::ReadPattern(TMultiRenamePattern &p) const
{
    std::int32_t digits = 4, start = 1, step = 1;
    const auto read = [](const QComboBox *box,
                         std::int32_t minimum,
                         std::int32_t maximum,
                         std::int32_t &value,
                         std::int32_t fallback) {
        // An empty field takes its fallback and counts as valid; any other text must fall within
        // the range: "12" digits fails, and Preview then warns "Invalid counter values.".
        const std::string text = box->currentText().trimmed().toStdString();
        if (text.empty()) {
            value = fallback;
            return true;
        }
        const bool ok = CheckIntFromText(text, minimum, maximum, value, fallback);
        FunStatContext.Reset(fsPerfect);
        return ok;
    };
    if (!read(CounterDigitsComboBox, 1, 9, digits, 4) ||
        !read(CounterStartValueComboBox, 0, 1000000, start, 1) ||
        !read(CounterStepValueComboBox, 1, 1000000, step, 1))
        return false;
    p.Digits = digits;
    p.Start = start;
    p.Step = step;
    p.Prefix = NewNamePrefixEdit->text().toStdString();
    p.Suffix = NewNameSuffixEdit->text().toStdString();
    p.Extension = NewNameExtensionEdit->text().toStdString();
    p.OriginalText = OriginalTextEdit->text().toStdString();
    p.NewText = NewTextEdit->text().toStdString();
    p.AppendOriginalName = NewNameAppendOriginalNameCheckBox->isChecked();
    p.CutOriginalPrefix = NewNameCutOriginalPrefixCheckBox->isChecked();
    // The mode comes from the dialog's state set by Dialog, not from the fields.
    p.RenameFiles = renameFiles;
    p.ContainerGiven = container != nullptr;
    return true;
}

bool TMultiRenameItemForm::Preview()
{
    TMultiRenamePattern pattern;
    if (!ReadPattern(pattern)) {
        ShowWarningMessage("Invalid counter values.");
        return false;
    }
    if (!IsValidMultiRenamePattern(pattern)) {
        ShowWarningMessage("Invalid filters.");
        return false;
    }
    // Kept in members for Rename, which reads them after Preview.
    replaceOn = pattern.OriginalText != pattern.NewText;
    containerMode = container != nullptr;
    bool complete = false;
    TFunScope Fun(ThisUnit, "TMultiRenameItemForm::Preview");
    Fun.Run([&] {
        // Hidden while it refills and shown again below whatever the outcome.
        NewListBox->hide();
        NewListBox->clear();
        const std::vector<std::string> originals = ListTitles(OriginalListBox);
        std::vector<std::string> titles;
        BuildMultiRenameTitles(pattern, originals, titles);
        // On a failed build the new list stays empty.
        if (Fun.CalleeFailed()) return;
        FillList(NewListBox, titles, "File titles after rename. File title ");
        if (titles.size() != originals.size()) {
            Fun.RaiseAt(fsError, __LINE__, "The numbers of original and new names are not equal.");
            return;
        }
        // Two items with one new name, or a name another entry keeps: renaming would lose a
        // file, so nothing is renamed.
        if (renameFiles) {
            const std::vector<std::string> clashes = MultiRenameCollisions(originals, titles);
            if (!clashes.empty()) {
                Fun.RaiseAt(fsError, __LINE__, InvalidNames, Joined(clashes));
                return;
            }
        }
        complete = true;
    });
    NewListBox->show();
    Fun.ShowIfFailed("Failed to preview multi-rename items.");
    return complete;
}

void TMultiRenameItemForm::PreviewButtonClick()
{
    // The controls stay off while the preview runs, so neither button can start it again
    // meanwhile.
    EnableControls(false);
    Preview();
    EnableControls(true);
}

void TMultiRenameItemForm::RenameButtonClick()
{
    EnableControls(false);
    // The preview is run again, so the new list matches the fields at the moment Rename is
    // pressed.
    if (!Preview()) {
        EnableControls(true);
        return;
    }
    const std::string count = std::to_string(OriginalListBox->count());
    if (!AskYesNo("Do you want to rename " + count +
                  (renameFiles ? " files?" : " container items?"))) {
        EnableControls(true);
        return;
    }
    Rename();
    // The dialog is accepted even after a failure or a cancel; MultiRenameInColumn still reloads
    // when some items were renamed.
    accept();
}

void TMultiRenameItemForm::Rename()
{
    TFunScope Fun(ThisUnit, "TMultiRenameItemForm::Rename");
    Fun.Run([&] {
        const std::vector<std::string> originals = ListTitles(OriginalListBox);
        // The new titles come from the preview just run by RenameButtonClick.
        const std::vector<std::string> titles = ListTitles(NewListBox);
        lastOutcome = TMultiRenameOutcome();
        // Without file renames every item counts as renamed, so all container titles follow; in
        // file mode RenameAllTitles resets the outcome itself.
        lastOutcome.Renamed.assign(originals.size(), !renameFiles);
        if (renameFiles) {
            QProgressDialog progress(QStringLiteral("Renaming..."),
                                     QStringLiteral("&Cancel"),
                                     0,
                                     static_cast<int>(originals.size()),
                                     this);
            progress.setWindowTitle(windowTitle());
            progress.setWindowModality(Qt::WindowModal);
            // For 200 items or more the progress shows at once; for fewer, only after a second.
            progress.setMinimumDuration(originals.size() >= 200 ? 0 : 1000);
            RenameAllTitles(
                originals,
                titles,
                [&](int done, int total) {
                    // A maximum of at least 1 keeps the range valid when no item changes.
                    progress.setMaximum(std::max(total, 1));
                    progress.setValue(done);
                    // Events are processed every 16 renames, from the first one on, so a click on
                    // Cancel is seen.
                    if (done % 16 == 0) QCoreApplication::processEvents();
                    return !progress.wasCanceled();
                },
                lastOutcome);
            const bool failed = Fun.CalleeFailed();
            progress.reset();
            if (lastOutcome.Cancelled)
                ShowInfoMessage("Renamed " + std::to_string(lastOutcome.RenamedCount) + " of " +
                                std::to_string(lastOutcome.ChangedCount) +
                                " items; the others keep their names.");
            // A file failure with no container to update ends here; the failure is shown below.
            if (failed && !containerMode) return;
        }
        // Only container items remain to rename, and they need the container and the column.
        if (!containerMode || !container || !column) return;
        // Container titles follow the files that were renamed; without files, all of them.
        // The column is in step with the container, so the items of the list in order are the
        // originals.
        std::vector<int> indexes;
        // Selected items, or the focused one when none is selected, in column order: the same
        // items and order as the original list.
        for (int i = 0; i < column->FileList->Count(); ++i)
            if (column->SelectedCount > 0 ? column->Item(i)->Selected
                                          : i == column->FileList->FocusIndex)
                indexes.push_back(i);
        // When the file renames failed, each container rename's status is cleared and the loop
        // goes on, so items whose files were renamed still get their new titles; otherwise the
        // first failing container rename ends the loop.
        const bool filesFailed = Fun.Failed();
        for (std::size_t at = 0; at < indexes.size() && at < titles.size(); ++at) {
            // Index at matches the originals, so an item whose file kept its name, or whose title
            // does not change, is skipped.
            if (!lastOutcome.Renamed[at] || titles[at] == originals[at]) continue;
            container->RenameItem(indexes[at], titles[at], {});
            if (filesFailed)
                FunStatContext.Reset(fsPerfect);
            else if (Fun.CalleeFailed())
                return;
        }
    });
    Fun.ShowIfFailed("Failed to multi-rename items.");
}
