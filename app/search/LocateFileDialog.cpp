// The locate dialog: moves the focus of a column to an item by name filter or by position, and
// the ends of a numbered series (files whose names differ only in a trailing number).
#include "app/search/LocateFileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/operations/FileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The unit name that TFunScope receives for failures raised in this file.
constexpr const char *ThisUnit = "LocateFileDialog";

bool SameStem(const std::string &a, const std::string &b)
{
    // Stems are compared without regard to case, so "Img" and "IMG" belong to the same series.
    return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

// The trailing number of a name's stem without its leading zeros; "" when it has none.
std::string SeriesNumber(const std::string &name)
{
    // The extension is dropped first. If SplitTrailingNumber gives the digits "007", the number is
    // "7"; all zeros give "0".
    const std::string base = name.substr(0, name.size() - ExtractExtension(name).size());
    std::string digits, prefix;
    int width = 0;
    SplitTrailingNumber(base, digits, width, prefix);
    const std::size_t nonZero = digits.find_first_not_of('0');
    return digits.empty()                 ? std::string()
           : nonZero == std::string::npos ? std::string("0")
                                          : digits.substr(nonZero);
}

// Compares two numbers of any length written without leading zeros; no number is the smallest.
int CompareNumbers(const std::string &a, const std::string &b)
{
    // Without leading zeros, a longer number is larger: "9" < "10" by length, where plain string
    // comparison would put "10" first.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

TLocateFileForm *LocateFileForm = nullptr;

std::string SeriesStem(const std::string &name)
{
    // The part of the stem before its trailing number, with the extension dropped.
    const std::string base = name.substr(0, name.size() - ExtractExtension(name).size());
    std::string digits, prefix;
    int width = 0;
    SplitTrailingNumber(base, digits, width, prefix);
    return prefix;
}

int NumberedEnd(const TColumn &column, bool first)
{
    const MyTPanel &list = *column.FileList;
    // A list with fewer than two items has no series ends to find.
    if (list.Empty || list.Count() < 2) return -1;
    const std::string stem = SeriesStem(ExtractName(column.ActiveTitle));
    // The whole list is searched: a name sort puts "a10" between "a1" and "a2", and other
    // names may stand inside a series, so the ends are the smallest and the largest number.
    int best = std::clamp(list.FocusIndex, 0, list.Count() - 1);
    std::string bestNumber = SeriesNumber(ExtractName(column.Item(best)->Title));
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = ExtractName(column.Item(i)->Title);
        if (!SameStem(SeriesStem(name), stem)) continue;
        const int order = CompareNumbers(SeriesNumber(name), bestNumber);
        // first looks for the smallest number, otherwise for the largest.
        if (first ? order < 0 : order > 0) {
            best = i;
            bestNumber = SeriesNumber(name);
        }
    }
    return best;
}

bool IsValidLocateFilter(const std::string &text)
{
    return !text.empty() && text.find_first_of("<>|\":\\/") == std::string::npos;
}

std::string EffectiveLocateFilter(const std::string &text, bool similar)
{
    // A named filter such as "Text files" is replaced by ResolveNamedFilter, and a changed result
    // marks it as a preset. Only typed text gets the leading "*": "ab" becomes "*ab*" when similar
    // names are wanted and "ab*" otherwise, while "*" stays "*".
    std::string filter = ResolveNamedFilter(text);
    const bool preset = filter != text;
    if (similar && !preset && text != "*" && filter.front() != '*') filter.insert(0, "*");
    if (filter.back() != '*') filter += "*";
    return filter;
}

bool LocateByName(TColumn &column, const std::string &filter, bool downward)
{
    const MyTPanel &list = *column.FileList;
    if (list.Empty) return false;
    const int step = downward ? 1 : -1;
    // The search starts next to the focus and never wraps, so the focused item itself is not
    // tested; a focus of -1 going down starts at item 0.
    for (int i = list.FocusIndex + step; i >= 0 && i < list.Count(); i += step) {
        if (!MatchesFilter(ExtractName(column.Item(i)->Title), filter)) continue;
        column.FocusIndex(i);
        return true;
    }
    return false;
}

TLocateFileForm::TLocateFileForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Locate file"));
    auto *layout = new QVBoxLayout(this);
    NameFilterGroupBox = new QGroupBox;
    auto *filterLayout = new QVBoxLayout(NameFilterGroupBox);
    auto *filterRow = new QHBoxLayout;
    FileNameFilterComboBox = new QComboBox;
    FileNameFilterComboBox->setEditable(true);
    // Nothing is inserted when Enter is pressed; history entries are added by AddComboHistory only
    // when the text is used.
    FileNameFilterComboBox->setInsertPolicy(QComboBox::NoInsert);
    FileNameFilterComboBox->setMinimumWidth(320);
    FileNameFilterComboBox->addItems({QStringLiteral("Text files"),
                                      QStringLiteral("Picture files"),
                                      QStringLiteral("Movie files"),
                                      QStringLiteral("Music files"),
                                      QStringLiteral("No backup files"),
                                      QStringLiteral("All files")});
    // Cleared, so the presets are there to choose from but none is filled in.
    FileNameFilterComboBox->setEditText({});
    NewPrefixByCurrentButton = new QPushButton(QStringLiteral("By current"));
    NewPrefixByCurrentButton->setToolTip(
        QStringLiteral("Replaces the selected text with the current time prefix."));
    filterRow->addWidget(FileNameFilterComboBox, 1);
    filterRow->addWidget(NewPrefixByCurrentButton);
    filterLayout->addLayout(filterRow);
    LocateSimilarCheckBox = new QCheckBox(QStringLiteral("Locate &similar names"));
    LocateSimilarCheckBox->setToolTip(QStringLiteral(
        "A \"*\" is added internally before the filter; a \"*\" is always added after it."));
    filterLayout->addWidget(LocateSimilarCheckBox);
    layout->addWidget(NameFilterGroupBox);
    auto *buttons = new QHBoxLayout;
    LocateNextByNameButton = new QPushButton(QStringLiteral("Locate &next"));
    LocateNextByNameButton->setToolTip(
        QStringLiteral("The search starts from the name after the focused one, downwards"));
    LocateNextByNameButton->setDefault(true);
    LocatePreviousByNameButton = new QPushButton(QStringLiteral("Locate &previous"));
    LocatePreviousByNameButton->setToolTip(
        QStringLiteral("The search starts from the name before the focused one, upwards"));
    LocateByIndexButton = new QPushButton(QStringLiteral("Locate by &index"));
    LocateByIndexButton->setToolTip(QStringLiteral(
        "The file name filter edit-box must contain a number: the index of the item to be focused, "
        "in the column (from top downward)"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addWidget(LocateNextByNameButton);
    buttons->addWidget(LocatePreviousByNameButton);
    buttons->addWidget(LocateByIndexButton);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(LocateNextByNameButton, &QPushButton::clicked, this, [this] {
        LocateButtonClick(true, true);
    });
    connect(LocatePreviousByNameButton, &QPushButton::clicked, this, [this] {
        LocateButtonClick(true, false);
    });
    connect(LocateByIndexButton, &QPushButton::clicked, this, [this] {
        LocateButtonClick(false, true);
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewPrefixByCurrentButton, &QPushButton::clicked, this, [this] {
        // The time prefix is inserted at the cursor and replaces the selected text.
        FileNameFilterComboBox->lineEdit()->insert(Q(TimeStampText() + "_"));
        FileNameFilterComboBox->setFocus();
    });
}

void TLocateFileForm::ReadSettings(const TStoredTextList &list)
{
    bool similar = false;
    list.ReadBool("LocateFile", "LocateSimilar", similar);
    LocateSimilarCheckBox->setChecked(similar);
}

void TLocateFileForm::WriteSettings(TStoredTextList &list) const
{
    list.WriteBool("LocateFile", "LocateSimilar", LocateSimilarCheckBox->isChecked());
}

bool TLocateFileForm::Dialog(TColumn &target)
{
    // An empty column opens no dialog.
    if (target.FileList->Empty || target.FileList->Count() == 0) return false;
    column = &target;
    NameFilterGroupBox->setTitle(
        Q("File name filter or index (1..." + std::to_string(target.FileList->Count()) + ")"));
    // The zero-delay timer runs once exec has started its event loop, so the focus and the
    // selection take effect on the shown dialog.
    QTimer::singleShot(0, FileNameFilterComboBox, [this] {
        FileNameFilterComboBox->setFocus();
        FileNameFilterComboBox->lineEdit()->selectAll();
    });
    // True only when a locate found its item, since only LocateButtonClick accepts.
    return exec() == QDialog::Accepted;
}

void TLocateFileForm::LocateButtonClick(bool byName, bool downward)
{
    // The dialog stays open when nothing was found, so the filter can be changed.
    if (Do(byName, downward)) accept();
}

bool TLocateFileForm::Do(bool byName, bool downward)
{
    bool found = false;
    const std::string text = FileNameFilterComboBox->currentText().toStdString();
    TFunScope Fun(ThisUnit, "TLocateFileForm::Do");
    Fun.Run([&] {
        if (byName) {
            if (!IsValidLocateFilter(text)) {
                Fun.Raise("Invalid filter.", text);
                return;
            }
            // The filter enters the history before the search, even when nothing matches.
            AddComboHistory(FileNameFilterComboBox, text);
            found = LocateByName(
                *column, EffectiveLocateFilter(text, LocateSimilarCheckBox->isChecked()), downward);
            if (!found) ShowInfoMessage("There are no more file name matches.");
            return;
        }
        if (text.empty()) {
            Fun.Raise("Empty index.");
            return;
        }
        std::int32_t index = 0;
        // Both bounds are checked here: 1 through the column's item count.
        const bool valid =
            CheckIntFromText(text, 1, column->FileList->Count(), index, 0) && index >= 1;
        // The status left by the number check is reset; invalid input is reported by the Raise
        // below as "Invalid index.".
        FunStatContext.Reset(fsPerfect);
        if (!valid) {
            Fun.Raise("Invalid index.", text);
            return;
        }
        AddComboHistory(FileNameFilterComboBox, text);
        // The typed index counts from 1, the focus from 0.
        column->FocusIndex(index - 1);
        found = true;
    });
    Fun.ShowIfFailed("Failed to locate.");
    return found;
}

void TLocateFileForm::LocateNext(TColumn &target, bool downward)
{
    const std::string text = FileNameFilterComboBox->currentText().toStdString();
    // An empty or invalid filter opens the dialog instead of searching.
    if (!IsValidLocateFilter(text)) {
        Dialog(target);
        return;
    }
    // Remembered, so a later Do from the dialog works on this column.
    column = &target;
    if (!LocateByName(
            target, EffectiveLocateFilter(text, LocateSimilarCheckBox->isChecked()), downward))
        ShowInfoMessage("There are no more file name matches.");
}
