// The find-common-text dialog: its controls, its settings and the run behind "&Find".
#include "app/search/FindCommonTextDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

// Names this unit in every TFunScope below; Section is the settings section shared by
// ReadSettings, WriteSettings and ReadItem.
constexpr const char *ThisUnit = "FindCommonTextDialog";
constexpr const char *Section = "FindCommonText";
// Caps both the delimiter edit and the stored delimiter read back in ReadSettings.
constexpr int DelimiterLength = 31;

// Adds the given texts in order as the box's items; the box gets its parent only when a layout
// places it.
QComboBox *NewItemsBox(const std::vector<std::string> &items)
{
    auto *box = new QComboBox;
    for (const std::string &item : items)
        box->addItem(Q(item));
    return box;
}

// The box selects the stored value when it is one of its items, else the fallback.
void ReadItem(const TStoredTextList &list,
              const char *key,
              const std::string &fallback,
              QComboBox *box)
{
    std::string value = fallback;
    list.ReadString(Section, key, value, false, std::numeric_limits<std::int32_t>::max());
    int index = box->findText(Q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When neither the stored text nor the fallback is an item, findText returns -1 and the box is
    // left with no selection.
    if (index < 0) index = box->findText(Q(fallback), Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
}

// The whole content of a file. Error: "Failed to open file.", "Failed to read data." (path,
// errno)
std::string ReadWholeFile(TFunScope &Fun, const std::string &path)
{
    std::string bytes;
    const int handle = Platform::OpenForReading(path);
    if (handle < 0) {
        Fun.RaiseLastError("Failed to open file.", path);
        return bytes;
    }
    // Closes the handle on every return after a successful open, including the failed size and
    // read paths below.
    const std::unique_ptr<int, void (*)(int *)> closer(new int(handle), [](int *h) {
        Platform::CloseHandle(*h);
        delete h;
    });
    const std::int64_t size = Platform::HandleSize(handle);
    if (size < 0) {
        Fun.RaiseLastError("Failed to read data.", path);
        return bytes;
    }
    // The buffer is sized from the handle's size and then trimmed to what was actually read, so a
    // file that shrank in between comes back shorter.
    bytes.resize(static_cast<std::size_t>(size));
    const std::int64_t got = Platform::ReadFully(handle, bytes.data(), bytes.size());
    if (got < 0) {
        Fun.RaiseLastError("Failed to read data.", path);
        // A failed read returns empty content alongside the raised error, never a partly filled
        // buffer.
        bytes.clear();
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

} // namespace

TFindCommonTextForm *FindCommonTextForm = nullptr;

TFindCommonTextForm::TFindCommonTextForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find common text"));
    auto *layout = new QVBoxLayout(this);
    OptionsGroupBox = new QGroupBox(QStringLiteral("Options"));
    auto *options = new QGridLayout(OptionsGroupBox);
    BeginExtractionComboBox = NewItemsBox(BeginExtractionItems());
    EndExtractionComboBox = NewItemsBox(EndExtractionItems());
    UseDelimiterCheckBox = new QCheckBox(QStringLiteral("Use delimiter"));
    DelimiterEdit = new QLineEdit;
    DelimiterEdit->setMaxLength(DelimiterLength);
    NumbersComboBox = NewItemsBox(NumbersItems());
    WholeMatchComboBox = NewItemsBox(WholeMatchItems());
    MisspellingComboBox = NewItemsBox(MisspellingItems());
    MinimumMatchesComboBox = NewItemsBox(MinimumMatchesItems());
    // Puts the caption at the given column and its control at the next one, with the label made
    // the control's buddy.
    const auto addRow = [options](int row, int column, const char *caption, QWidget *control) {
        auto *label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(control);
        options->addWidget(label, row, column);
        options->addWidget(control, row, column + 1);
    };
    addRow(0, 0, "Begin extraction", BeginExtractionComboBox);
    addRow(1, 0, "End extraction", EndExtractionComboBox);
    // The delimiter check box stands in the caption column of row 2, so that row has no label.
    options->addWidget(UseDelimiterCheckBox, 2, 0);
    options->addWidget(DelimiterEdit, 2, 1);
    addRow(0, 2, "Numbers", NumbersComboBox);
    addRow(1, 2, "Whole match", WholeMatchComboBox);
    addRow(2, 2, "Misspelling", MisspellingComboBox);
    addRow(3, 2, "Minimum matches", MinimumMatchesComboBox);
    layout->addWidget(OptionsGroupBox);
    ProgressLabel = new QLabel;
    ProgressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(ProgressLabel);
    ReportMemo = new QPlainTextEdit;
    ReportMemo->setReadOnly(true);
    ReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Lets eventFilter catch Escape pressed while the report has focus.
    ReportMemo->installEventFilter(this);
    // Stretch factor 1 gives the report all the height the other rows leave.
    layout->addWidget(ReportMemo, 1);
    auto *buttons = new QHBoxLayout;
    FindButton = new QPushButton(QStringLiteral("&Find"));
    FindButton->setDefault(true);
    StopButton = new QPushButton(QStringLiteral("Sto&p"));
    StopButton->setToolTip(QStringLiteral("Stop the operation (don't close the dialog)"));
    // Stays disabled until SetWorking(true) enables it for a run.
    StopButton->setEnabled(false);
    CopyReportButton = new QPushButton(QStringLiteral("Copy report to clipboard"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    buttons->addWidget(FindButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(CopyReportButton);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons);
    // "&Find" runs the whole search synchronously in Do; the dialog stays responsive only through
    // the processEvents calls in StepEvents.
    connect(FindButton, &QPushButton::clicked, this, &TFindCommonTextForm::Do);
    connect(StopButton, &QPushButton::clicked, this, &TFindCommonTextForm::StopButtonClick);
    connect(
        CopyReportButton, &QPushButton::clicked, this, &TFindCommonTextForm::CopyReportButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFindCommonTextForm::CancelButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TFindCommonTextForm::HelpButtonClick);
    // The fallbacks of the settings.
    BeginExtractionComboBox->setCurrentText(QStringLiteral("Start"));
    // On these non-editable boxes, setCurrentText selects an item only when one with that exact
    // text exists.
    EndExtractionComboBox->setCurrentText(QStringLiteral("End"));
    UseDelimiterCheckBox->setChecked(true);
    DelimiterEdit->setText(QStringLiteral("|"));
    resize(720, 520);
}

// ---- Settings ---------------------------------------------------------------------------------

void TFindCommonTextForm::ReadSettings(const TStoredTextList &list)
{
    // Each fallback here matches the constructor's, so a missing or unknown stored value leaves
    // the same selection as a fresh dialog.
    ReadItem(list, "BeginExtraction", "Start", BeginExtractionComboBox);
    ReadItem(list, "EndExtraction", "End", EndExtractionComboBox);
    bool useDelimiter = true;
    list.ReadBool(Section, "UseDelimiter", useDelimiter);
    UseDelimiterCheckBox->setChecked(useDelimiter);
    // The locals start at the fallbacks and are passed by reference to the list readers.
    std::string delimiter = "|";
    list.ReadString(Section, "WordDelimiter", delimiter, false, DelimiterLength);
    DelimiterEdit->setText(Q(delimiter));
    ReadItem(list, "UseNumbers", "Include", NumbersComboBox);
    ReadItem(list, "WholeMatch", "Word", WholeMatchComboBox);
    ReadItem(list, "MisspellingTolerance", "0", MisspellingComboBox);
    ReadItem(list, "MinimumMatches", "1", MinimumMatchesComboBox);
}

void TFindCommonTextForm::WriteSettings(TStoredTextList &list) const
{
    // Stores the visible item texts under the same keys ReadSettings reads, so a round trip
    // restores each selection by its text.
    list.WriteString(Section, "BeginExtraction", S(BeginExtractionComboBox->currentText()));
    list.WriteString(Section, "EndExtraction", S(EndExtractionComboBox->currentText()));
    list.WriteBool(Section, "UseDelimiter", UseDelimiterCheckBox->isChecked());
    list.WriteString(Section, "WordDelimiter", S(DelimiterEdit->text()));
    list.WriteString(Section, "UseNumbers", S(NumbersComboBox->currentText()));
    list.WriteString(Section, "WholeMatch", S(WholeMatchComboBox->currentText()));
    list.WriteString(Section, "MisspellingTolerance", S(MisspellingComboBox->currentText()));
    list.WriteString(Section, "MinimumMatches", S(MinimumMatchesComboBox->currentText()));
}

TCommonTextSettings TFindCommonTextForm::SettingsFromControls() const
{
    TCommonTextSettings settings;
    // The run uses converted values rather than the texts, taken once per run in Do.
    settings.BeginExtraction = ExtractionValue(S(BeginExtractionComboBox->currentText()));
    settings.EndExtraction = ExtractionValue(S(EndExtractionComboBox->currentText()));
    settings.UseDelimiter = UseDelimiterCheckBox->isChecked();
    const std::string delimiter = S(DelimiterEdit->text());
    // The word list cuts at one byte: the delimiter's first.
    settings.Delimiter = delimiter.empty() ? '\0' : delimiter.front();
    settings.NumbersMode = NumbersModeValue(S(NumbersComboBox->currentText()));
    settings.WholeMatch = WholeMatchValue(S(WholeMatchComboBox->currentText()));
    // The tolerance is the integer value of the item text, so "2" gives 2 and a text that isn't
    // numeric gives 0.
    settings.MisspellingTolerance =
        std::atoi(MisspellingComboBox->currentText().toLatin1().constData());
    settings.MinimumMatches = MinimumMatchesValue(S(MinimumMatchesComboBox->currentText()));
    return settings;
}

// ---- Opening and buttons ----------------------------------------------------------------------

void TFindCommonTextForm::Dialog(TColumn *column)
{
    // Column is set only for the modal run of exec and then cleared, so Do sees null when the
    // dialog is shown without a column.
    Column = column;
    ProgressLabel->clear();
    exec();
    Column = nullptr;
}

void TFindCommonTextForm::CancelButtonClick()
{
    reject();
}

void TFindCommonTextForm::reject()
{
    // Escape, the window's close button and "&Cancel" all land here, so a search running under
    // processEvents sees Stop at its next StepEvents and winds down while the dialog hides.
    Stop = true;
    QDialog::reject();
}

void TFindCommonTextForm::StopButtonClick()
{
    // Only raises the flag; the run ends at its next StepEvents check and the dialog stays open
    // with what was reported so far.
    Stop = true;
}

void TFindCommonTextForm::CopyReportButtonClick()
{
    CopyTextToClipboard(S(ReportMemo->toPlainText()), "Failed to copy text to clipboard.");
}

void TFindCommonTextForm::HelpButtonClick()
{
    TMainForm::OpenHelp(205);
}

bool TFindCommonTextForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape pressed in the report closes the dialog through CancelButtonClick, and returning true
    // keeps the memo from handling that key further.
    if (watched == ReportMemo && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        CancelButtonClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFindCommonTextForm::keyPressEvent(QKeyEvent *event)
{
    // F1 anywhere in the dialog opens the same help page as "&Help".
    if (event->key() == Qt::Key_F1) {
        HelpButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFindCommonTextForm::SetWorking(bool working)
{
    // Working blocks a second Do from starting while a run is inside processEvents; the options,
    // "&Find" and the report stay disabled until the run ends.
    Working = working;
    OptionsGroupBox->setEnabled(!working);
    FindButton->setEnabled(!working);
    ReportMemo->setEnabled(!working);
    StopButton->setEnabled(working);
}

void TFindCommonTextForm::RefreshProgress(const TCommonTextStep *step, int matchIndex)
{
    // Builds the line from the run's counters and elapsed time; the step and match index describe
    // where the current phase is.
    ProgressLabel->setText(
        Q(CommonTextProgressText(Errors, ElapsedWatch.Elapsed(), Matches, step, matchIndex)));
}

bool TFindCommonTextForm::StepEvents(const TCommonTextStep *step, int matchIndex)
{
    // Waiting input ("Sto&p", "&Cancel") is taken often enough to feel instant; taking it after
    // every pair of short paragraphs would cost more than comparing them.
    const double now = SecondsNow();
    // Events are taken at most about fifty times a second, and the progress label is redrawn only
    // when RefreshWatch reports its one-second period.
    if (now - LastEventsTime >= 0.02) {
        LastEventsTime = now;
        if (RefreshWatch.IsPeriod(1)) RefreshProgress(step, matchIndex);
        QApplication::processEvents();
    }
    // Stop is set by the "Sto&p" and cancel handlers, which can only run inside the processEvents
    // call above; returning it tells the finder or sorter to abort.
    return Stop;
}

void TFindCommonTextForm::AddReportLine(const std::string &line)
{
    ReportMemo->appendPlainText(Q(line));
}

// ---- The run ----------------------------------------------------------------------------------

void TFindCommonTextForm::Do()
{
    // Guards against re-entry from events delivered while a run is still in progress.
    if (Working) return;
    // Rejected before any state is reset, so the previous report stays visible.
    if (UseDelimiterCheckBox->isChecked() && DelimiterEdit->text().isEmpty()) {
        ShowErrorMessage("Empty delimiter.");
        return;
    }
    SetWorking(true);
    Results.clear();
    ParsedFiles.clear();
    ReportMemo->clear();
    Matches = 0;
    Errors = 0;
    Stop = false;
    // Settings are read once here; the controls are disabled for the rest of the run.
    Settings = SettingsFromControls();
    TFunScope Fun(ThisUnit, "TFindCommonTextForm::Do");
    // A return inside this lambda ends only the run; the cleanup after it always restores the
    // controls and shows any failure.
    Fun.Run([&] {
        const std::string rangeError = ExtractionRangeError(
            Settings.BeginExtraction, Settings.EndExtraction, Settings.UseDelimiter);
        // An invalid begin/end extraction range is raised as the failure, so it is shown through
        // ShowIfFailed at the end.
        if (!rangeError.empty()) {
            Fun.Raise(rangeError);
            return;
        }
        ElapsedWatch.Start();
        RefreshWatch.Start();
        AddReportLine("Checking resources availability...");
        // The selected documents and generic files, in list order; the active one among them.
        std::vector<std::string> titles;
        int activeIndex = -1;
        std::string activeTitle;
        if (Column) {
            const int focus = Column->FileList->FocusIndex;
            activeTitle = Column->ActiveTitle;
            for (int i = 0; !Column->FileList->Empty && i < Column->FileList->Count(); ++i) {
                const TFileListData *item = Column->Item(i);
                // activeTitle follows the focused item even when it is not eligible, so the error
                // below can name it.
                if (i == focus) activeTitle = item->Title;
                if (!item->Selected || (item->Kind != ikDocument && item->Kind != ikGeneric))
                    continue;
                // activeIndex counts only eligible items: with a selected document at 0, a
                // selected folder at 1 and a focused selected document at 2, titles has two
                // entries and activeIndex is 1.
                if (i == focus) activeIndex = static_cast<int>(titles.size());
                titles.push_back(item->Title);
            }
        }
        // Also reached with no column, since activeIndex then stays -1.
        if (activeIndex < 0) {
            ShowErrorMessage("The active file is not selected or it's not a document: \"" +
                             activeTitle + "\".");
            return;
        }
        std::uint64_t size = 0;
        for (const std::string &title : titles)
            size += GetFileSize(title);
        FunStatContext.Reset(fsPerfect);
        // The OnTotalPhysicalMemory hook, when set, replaces the system figure for the size check.
        const std::uint64_t memory =
            OnTotalPhysicalMemory ? OnTotalPhysicalMemory() : TotalPhysicalMemory();
        if (FilesTooBigForMemory(size, memory)) {
            ShowErrorMessage("The size of the files to use is too big.");
            return;
        }
        AddReportLine("Parsing files and filters...");
        // Sized before parsing so each ParseFile index passes its range check and fills its own
        // slot.
        ParsedFiles.resize(titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            ParseFile(titles[i], static_cast<int>(i));
            // The first file that fails ends the run; its error is shown at the end.
            if (Fun.CalleeFailed()) return;
        }
        AddReportLine("Looking for common text...");
        // Zeroing the time makes the first step take events at once.
        LastEventsTime = 0;
        const TCommonTextEnd end =
            FindCommonText(ParsedFiles,
                           activeIndex,
                           Settings,
                           Results,
                           Matches,
                           [this](const TCommonTextStep &step) { return StepEvents(&step, -1); });
        // A run aborted for too many matches shows a warning and no report; a stopped run ends
        // quietly with only the progress lines.
        if (end == ceTooManyMatches) {
            AddReportLine("The operation has been automatically aborted.");
            ShowWarningMessage("Too many matches. The operation has been aborted.\nChange the "
                               "options to restrict the matches.");
            return;
        }
        if (end == ceStopped) return;
        AddReportLine("Sorting found text...");
        // Sorting reports the index of the match it is at; a false result means it was stopped.
        const bool sorted = SortCommonTextResults(
            Results, [this](int index) { return StepEvents(nullptr, index); });
        if (!sorted) return;
        AddReportLine("Generating report...");
        std::string text;
        // A report that is too large is not shown, only noted in the memo.
        if (!CommonTextResultsText(Results, text)) {
            AddReportLine("Report too big.");
            return;
        }
        // Replaces the progress lines with the final report, headed by the active file's title.
        ReportMemo->setPlainText(
            Q(CommonTextReport(ParsedFiles[static_cast<std::size_t>(activeIndex)].Title,
                               Matches,
                               ElapsedWatch.Elapsed(),
                               text)));
        if (Matches == 0) ShowInfoMessage("No matches found.");
    });
    // The results and parsed files are dropped after every ending, successful or not.
    Results.clear();
    ParsedFiles.clear();
    RefreshProgress();
    SetWorking(false);
    ReportMemo->setFocus();
    // Shown after the controls are restored, so the message appears over a usable dialog.
    Fun.ShowIfFailed("Failed to find common text.");
}

void TFindCommonTextForm::ParseFile(const std::string &file, int index)
{
    TFunScope Fun(ThisUnit, "TFindCommonTextForm::ParseFile");
    Fun.Run([&] {
        // The index must address a slot that Do has already sized; any other index is a panic, not
        // a file error.
        if (index < 0 || index >= static_cast<int>(ParsedFiles.size())) {
            Fun.Panic("Invalid index.", std::to_string(index));
            return;
        }
        const std::string bytes = ReadWholeFile(Fun, file);
        if (Fun.Failed()) return;
        TCommonTextFile &parsed = ParsedFiles[static_cast<std::size_t>(index)];
        parsed.Title = file;
        parsed.Paragraphs.clear();
        // Each line is one paragraph split into words and a filter; lines that yield no words are
        // skipped, so paragraph positions need not match line numbers.
        for (const std::string &line : TextFileLines(bytes)) {
            std::string filter;
            TCommonTextWords words = ParsePara(line, filter);
            if (Fun.CalleeFailed()) return;
            if (!words.empty()) parsed.Paragraphs.push_back({filter, std::move(words)});
        }
    });
}

TCommonTextWords TFindCommonTextForm::ParsePara(const std::string &line, std::string &filter)
{
    TCommonTextWords words;
    TFunScope Fun(ThisUnit, "TFindCommonTextForm::ParsePara");
    Fun.Run([&] {
        words = ParagraphWords(line, Settings, filter);
        // On failure the words are emptied, and ParseFile then stops through CalleeFailed.
        if (Fun.CalleeFailed()) words.clear();
    });
    return words;
}

std::int32_t TFindCommonTextForm::FindTextA(const TCommonTextWords &sourceWords,
                                            const std::string &againstFile,
                                            TMatchSourceInfo &sourceInfo,
                                            const std::string &againstFilter,
                                            const TCommonTextWords &againstWords)
{
    // The rank stays 0 when the match fails before assigning it; unlike MatchText, nothing is
    // shown here.
    std::int32_t rank = 0;
    TFunScope Fun(ThisUnit, "TFindCommonTextForm::FindTextA");
    Fun.Run([&] {
        rank = MatchParagraphs(
            sourceWords, againstFile, sourceInfo, againstFilter, againstWords, Settings);
    });
    return rank;
}

std::int32_t TFindCommonTextForm::MatchText(const std::string &x, const std::string &y)
{
    std::int32_t score = 0;
    TFunScope Fun(ThisUnit, "TFindCommonTextForm::MatchText");
    Fun.Run(
        [&] { score = MatchWordScore(x, y, Settings.WholeMatch, Settings.MisspellingTolerance); });
    // A failed match is shown to the user at once and scores 0.
    Fun.ShowIfFailed("Failed to match text.");
    return score;
}
