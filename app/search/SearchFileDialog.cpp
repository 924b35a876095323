// The search dialog: its controls and settings, starting a search over the column or the
// history, the progress while it runs, and the found list's actions.
#include "app/search/SearchFileDialog.h"
#include "app/search/SearchFoundList.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/History.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/containers/Containers.h"
#include "app/main/MainDialog.h"
#include "app/operations/RunFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <set>

namespace {

// The unit name that each TFunScope in this file reports under, and that the error context carries
// when a running search asks about an error.
constexpr const char *ThisUnit = "SearchFileDialog";
// Every key that ReadSettings and WriteSettings handle lives under this one section, so a key name
// only has to be unique within the dialog.
constexpr const char *SettingsSection = "SearchFile";
// The most items a time-limit drop-down keeps: TrimHistory cuts each box to this after every
// search, and ReadSettings stops adding items at it.
constexpr int TimeHistoryLength = 31;
// Input is looked at this often while a search runs.
constexpr auto InputSlice = std::chrono::milliseconds(20);

// Builds a combo box from the given texts in order. An editable box gets its own edit line, and
// the completer created for it is set up below.
QComboBox *MakeCombo(bool editable, const std::vector<const char *> &items)
{
    auto *box = new QComboBox;
    box->setEditable(editable);
    if (editable) {
        // Pressing Enter in the edit line does not add its text as an item. Items come only from
        // the list given here, from ReadSettings and from AddComboHistory in Do.
        box->setInsertPolicy(QComboBox::NoInsert);
        // A history entry is offered in a list the user picks from, never typed into the box
        // for the user: "*" must stay "*" when "*.txt" was searched before.
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    }
    // The first item added to an empty box becomes current. The constructor then overrides that
    // with setCurrentText where a different default is wanted.
    for (const char *item : items)
        box->addItem(QString::fromUtf8(item));
    return box;
}

// Removes items from the bottom until TimeHistoryLength remain. For example, 33 items lose the
// last two and keep those at indices 0 through 30.
void TrimHistory(QComboBox *box)
{
    while (box->count() > TimeHistoryLength)
        box->removeItem(box->count() - 1);
}

// The digit 0..9 of a digit-row key (physical key), or -1.
int DigitKey(const QKeyEvent &event)
{
    // Digits from the keypad are rejected, so only the digit row can put found items into a
    // container.
    if (event.modifiers() & Qt::KeypadModifier) return -1;
    // The scan code names the physical key, whatever the keyboard layout. Codes 10 to 19 map
    // through (scan - 10 + 1) % 10: code 10 gives 1, code 18 gives 9, and code 19 gives 0.
    const quint32 scan = event.nativeScanCode();
    if (scan >= 10 && scan <= 19) return static_cast<int>((scan - 10 + 1) % 10);
    // Without a scan code, the key code is used instead. It matches only when the key reports one
    // of Qt::Key_0 to Qt::Key_9.
    if (scan == 0 && event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    return -1;
}

} // namespace

// Null until the form is created and assigned elsewhere. The code here only reads it through the
// form's own members.
TSearchFileForm *SearchFileForm = nullptr;

// Builds the three tabs, the found list and its label, and the two button rows. It then connects
// the buttons and installs the Search callbacks that keep the dialog responsive while a search
// runs inside Do.
TSearchFileForm::TSearchFileForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Search file"));
    auto *layout = new QVBoxLayout(this);
    LookingInLabel = new QLabel;
    // Plain text, so a path containing characters such as "<" is shown literally rather than read
    // as rich text.
    LookingInLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(LookingInLabel);

    PageControl = new QTabWidget;
    NameTextPage = new QWidget;
    auto *nameGrid = new QGridLayout(NameTextPage);
    // These preset texts are what Do passes to ExpandNameFilter, so the item texts must stay as
    // ExpandNameFilter knows them. "Text files" is also what Do puts in an empty box for a content
    // search.
    NameFilterComboBox = MakeCombo(true,
                                   {"All files",
                                    "Text files",
                                    "Picture files",
                                    "Movie files",
                                    "Video files",
                                    "Music files",
                                    "Audio files",
                                    "No backup files"});
    NameFilterComboBox->setToolTip(
        QStringLiteral("File name filter (\"*\" any text, \"?\" any character, \";\" "
                       "between alternatives)."));
    TextFilterComboBox = MakeCombo(true, {});
    TextFilterComboBox->setToolTip(
        QStringLiteral("Text filters: \"&\" = required, \"!\" = excluded, \"~\" = take the next "
                       "character literally."));
    // Do passes the chosen text itself as options.FileParts, so these item texts are read by the
    // search and must not be reworded independently.
    FilePartsComboBox =
        MakeCombo(false, {"Name", "Name, content", "Name, text", "Content", "Description"});
    // Do passes the current index as options.Match.Stem, so the order of these items is part of
    // the setting's meaning.
    StemComboBox = MakeCombo(false, {"Any", "Right", "Left", "Word"});
    SearchSimilarCheckBox = new QCheckBox(QStringLiteral("Similar names"));
    RecursiveCheckBox = new QCheckBox(QStringLiteral("Recursive"));
    FindDirsCheckBox = new QCheckBox(QStringLiteral("Find directories"));
    FindFilesCheckBox = new QCheckBox(QStringLiteral("Find files"));
    ConsiderAllSelectedCheckBox = new QCheckBox(QStringLiteral("Consider all selected"));
    FreeHandFilterCheckBox = new QCheckBox(QStringLiteral("Free-hand filter"));
    NearDetectionCheckBox = new QCheckBox(QStringLiteral("Near detection"));
    AllFiltersCheckBox = new QCheckBox(QStringLiteral("All filters"));
    // These defaults hold only until ReadSettings loads the stored state for each box.
    RecursiveCheckBox->setChecked(true);
    FindDirsCheckBox->setChecked(true);
    FindFilesCheckBox->setChecked(true);
    FilePartsComboBox->setCurrentText(QStringLiteral("Name, text"));
    // A label names its box's key only with the box as its buddy.
    auto *nameLabel = new QLabel(QStringLiteral("&Name filter"));
    // The buddy lets the "&N" mnemonic move the focus into the name filter box; the text label
    // below does the same for its box.
    nameLabel->setBuddy(NameFilterComboBox);
    auto *textLabel = new QLabel(QStringLiteral("&Text filter"));
    textLabel->setBuddy(TextFilterComboBox);
    nameGrid->addWidget(nameLabel, 0, 0);
    nameGrid->addWidget(NameFilterComboBox, 0, 1, 1, 3);
    nameGrid->addWidget(textLabel, 1, 0);
    nameGrid->addWidget(TextFilterComboBox, 1, 1, 1, 3);
    nameGrid->addWidget(new QLabel(QStringLiteral("File parts")), 2, 0);
    nameGrid->addWidget(FilePartsComboBox, 2, 1);
    nameGrid->addWidget(new QLabel(QStringLiteral("Stem")), 2, 2);
    nameGrid->addWidget(StemComboBox, 2, 3);
    const QCheckBox *order[] = {SearchSimilarCheckBox,
                                RecursiveCheckBox,
                                FindDirsCheckBox,
                                FindFilesCheckBox,
                                ConsiderAllSelectedCheckBox,
                                FreeHandFilterCheckBox,
                                NearDetectionCheckBox,
                                AllFiltersCheckBox};
    // Eight boxes fill grid rows 3 and 4, four per row. For example, i = 5 lands at row 4, column
    // 1.
    for (int i = 0; i < 8; ++i)
        nameGrid->addWidget(const_cast<QCheckBox *>(order[i]), 3 + i / 4, i % 4);
    PageControl->addTab(NameTextPage, QStringLiteral("Name and text"));

    TimeSizePage = new QWidget;
    auto *timeGrid = new QGridLayout(TimeSizePage);
    // Creates one limit row, a check box with an editable combo beside it, and stores both through
    // the member references it is given.
    const auto limitRow = [&](int row, const char *caption, QCheckBox *&check, QComboBox *&box) {
        check = new QCheckBox(QString::fromUtf8(caption));
        box = MakeCombo(true, {});
        timeGrid->addWidget(check, row, 0);
        timeGrid->addWidget(box, row, 1);
    };
    limitRow(0, "Creation minimum", CreationMinCheckBox, CreationMinTimeComboBox);
    limitRow(1, "Creation maximum", CreationMaxCheckBox, CreationMaxTimeComboBox);
    limitRow(2, "Modified minimum", ModifiedMinCheckBox, ModifiedMinTimeComboBox);
    limitRow(3, "Modified maximum", ModifiedMaxCheckBox, ModifiedMaxTimeComboBox);
    TimeMeasurementUnitComboBox = MakeCombo(false, {"minutes", "hours", "days", "weeks"});
    TimeMeasurementUnitComboBox->setCurrentText(QStringLiteral("days"));
    // The unit box sits beside the first time row, but ReadLimits reads it once and applies it to
    // all four time rows.
    timeGrid->addWidget(TimeMeasurementUnitComboBox, 0, 2);
    limitRow(4, "Size from", SizeMinCheckBox, SizeMinComboBox);
    limitRow(5, "Size up to", SizeMaxCheckBox, SizeMaxComboBox);
    SizeMeasurementUnitComboBox = MakeCombo(false, {"bytes", "KB", "MB", "GB", "TB"});
    SizeMeasurementUnitComboBox->setCurrentText(QStringLiteral("KB"));
    // The size unit box likewise serves both size rows.
    timeGrid->addWidget(SizeMeasurementUnitComboBox, 4, 2);
    // ReadLimits enforces this rule. Checked time rows that mix dates and numbers make it show an
    // error.
    TimeSizePage->setToolTip(QStringLiteral("Times are dates (d/m/yy) or numbers of units back "
                                            "from the start of the search, never both."));
    PageControl->addTab(TimeSizePage, QStringLiteral("Time and size"));

    OptionsPage = new QWidget;
    auto *optionsGrid = new QGridLayout(OptionsPage);
    AlwaysFocusThisCheckBox = new QCheckBox(QStringLiteral("Always focus in this column"));
    ReuseContainerCheckBox = new QCheckBox(QStringLiteral("Show the container in column"));
    UseColumnForContainerComboBox =
        MakeCombo(false, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    // The default "3" matches the default that ComboSettings gives for this key.
    UseColumnForContainerComboBox->setCurrentText(QStringLiteral("3"));
    ShowSearchBoardCheckBox = new QCheckBox(QStringLiteral("Show the \"Search\" board"));
    SwitchMouseOperationsCheckBox = new QCheckBox(QStringLiteral("Switch mouse operations"));
    optionsGrid->addWidget(AlwaysFocusThisCheckBox, 0, 0, 1, 2);
    optionsGrid->addWidget(ReuseContainerCheckBox, 1, 0);
    optionsGrid->addWidget(UseColumnForContainerComboBox, 1, 1);
    optionsGrid->addWidget(ShowSearchBoardCheckBox, 2, 0, 1, 2);
    optionsGrid->addWidget(SwitchMouseOperationsCheckBox, 3, 0, 1, 2);
    PageControl->addTab(OptionsPage, QStringLiteral("Results"));
    layout->addWidget(PageControl);

    // The list shows Search.Found through its model. The model is told about changes only through
    // Cleared, AddedInBatches and Flush, so any other change to Found would not reach the view.
    FoundItemsListBox = new TFoundListBox(Search.Found);
    // Mouse tracking is needed for the list to emit entered, which the hover tooltip handler below
    // relies on.
    FoundItemsListBox->setMouseTracking(true);
    FoundItemsListBox->installEventFilter(this);
    // The filter is installed on both the list and its viewport. Key presses go to the list, while
    // mouse presses in a scroll area arrive at the viewport; eventFilter tells them apart by the
    // watched object.
    FoundItemsListBox->viewport()->installEventFilter(this);
    FoundItemsListBox->setToolTip(Q(FoundListHint()));
    layout->addWidget(FoundItemsListBox, 1);
    InfoLabel = new QLabel;
    layout->addWidget(InfoLabel);

    auto *searchButtons = new QHBoxLayout;
    SearchNamesButton = new QPushButton(QStringLiteral("&Search names"));
    SearchContentButton = new QPushButton(QStringLiteral("Search co&ntent"));
    SearchNamesSelectButton = new QPushButton(QStringLiteral("Search names, select"));
    SearchContentSelectButton = new QPushButton(QStringLiteral("Search content, select"));
    StopButton = new QPushButton(QStringLiteral("S&top"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    for (QPushButton *button : {SearchNamesButton,
                                SearchContentButton,
                                SearchNamesSelectButton,
                                SearchContentSelectButton,
                                StopButton,
                                CancelButton}) {
        // No button becomes the dialog's default, so Enter in a filter box or in the list never
        // presses a search or result button. Enter in the list is handled by FoundListKeyDown
        // instead.
        button->setAutoDefault(false);
        searchButtons->addWidget(button);
    }
    layout->addLayout(searchButtons);
    auto *resultButtons = new QHBoxLayout;
    PutInFoundContainerButton = new QPushButton(QStringLiteral("&Put in \"Found\" container"));
    PutInContainerButton = new QPushButton(QStringLiteral("Put in container"));
    ClipAllTitlesButton = new QPushButton(QStringLiteral("Clip all titles"));
    ClipActiveTitleButton = new QPushButton(QStringLiteral("Clip active title"));
    for (QPushButton *button : {PutInFoundContainerButton,
                                PutInContainerButton,
                                ClipAllTitlesButton,
                                ClipActiveTitleButton}) {
        button->setAutoDefault(false);
        resultButtons->addWidget(button);
    }
    layout->addLayout(resultButtons);

    // Do takes (select, content). The four search buttons cover each pairing: names or content,
    // each with or without selecting.
    connect(SearchNamesButton, &QPushButton::clicked, this, [this] { Do(false, false); });
    connect(SearchContentButton, &QPushButton::clicked, this, [this] { Do(false, true); });
    connect(SearchNamesSelectButton, &QPushButton::clicked, this, [this] { Do(true, false); });
    connect(SearchContentSelectButton, &QPushButton::clicked, this, [this] { Do(true, true); });
    // Only sets a flag. The running search sees it through Search.Stop, the history loop in Do,
    // SearchColumnItems and the return value of OnTextProgress.
    connect(StopButton, &QPushButton::clicked, this, [this] { Search.Stop = true; });
    // Goes through the overridden reject, which during a search only asks the search to stop.
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(PutInFoundContainerButton, &QPushButton::clicked, this, [this] {
        // Without a main form, container 0 is used. Holding Ctrl while clicking passes keepItems
        // as true.
        const int found = MainForm ? MainForm->Containers.FindFoundContainer() : 0;
        PutInContainer(found, QApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    connect(PutInContainerButton,
            &QPushButton::clicked,
            this,
            &TSearchFileForm::PutInContainerButtonClick);
    connect(ClipAllTitlesButton, &QPushButton::clicked, this, [this] {
        // Each title is followed by a newline, the last one included. Two titles "a" and "b" give
        // "a\nb\n".
        std::string text;
        for (const TFoundItem &item : Search.Found)
            text += item.Title + "\n";
        CopyTextToClipboard(text, "Failed to copy title to clipboard.");
        // The shared status is reset to fsPerfect after the copy, so whatever the copy left in it
        // is not seen later by code that checks FunStatContext.IsError, as ReadLimits does.
        FunStatContext.Reset(fsPerfect);
    });
    connect(ClipActiveTitleButton, &QPushButton::clicked, this, [this] {
        const int row = FoundItemsListBox->currentRow();
        // currentRow is -1 with no current row. Both that and any row past the end of Found are
        // ignored.
        if (row < 0 || row >= static_cast<int>(Search.Found.size())) return;
        CopyTextToClipboard(Search.Found[static_cast<std::size_t>(row)].Title,
                            "Failed to copy title to clipboard.");
        FunStatContext.Reset(fsPerfect);
    });
    connect(FoundItemsListBox, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click counts as doubleClick with no Ctrl, the same as Enter in
        // FoundListKeyDown.
        UserAction(index.row(), true, false);
    });
    // The hint depends on the switch box and on whether the current row is a directory, so it is
    // rebuilt whenever either changes.
    connect(SwitchMouseOperationsCheckBox, &QCheckBox::toggled, this, [this] {
        FoundItemsListBox->setToolTip(Q(FoundListHint()));
    });
    connect(FoundItemsListBox->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        FoundItemsListBox->setToolTip(Q(FoundListHint()));
    });
    connect(FoundItemsListBox, &QListView::entered, this, [this](const QModelIndex &index) {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(Search.Found.size())) return;
        const TFoundItem &found = Search.Found[static_cast<std::size_t>(row)];
        // For a hovered row, the hint gains the item's name and rank, for example ' Current file
        // "a.txt" (rank 3)'.
        FoundItemsListBox->setToolTip(Q(FoundListHint() + " Current file \"" +
                                        ExtractName(found.Title) + "\" (rank " +
                                        std::to_string(found.Rank) + ")"));
    });

    // Called for each item the search looks at. The label and counters are refreshed at most once
    // a second, while pending input is taken every InputSlice through ProcessPendingInput.
    Search.OnCandidate = [this](const std::string &candidate) {
        const auto now = std::chrono::steady_clock::now();
        if (now - LastShown >= std::chrono::seconds(1)) {
            LastShown = now;
            LookingInLabel->setText(Q(candidate));
            ShowInfo();
        }
        ProcessPendingInput();
    };
    // Called while file contents are scanned. Events are processed on every call, and LastInput is
    // moved forward so the next ProcessPendingInput waits a full slice. The callback returns false
    // once Stop has been set.
    Search.OnTextProgress = [this](int perMille, int filterNumber) {
        ShowInfo(perMille, filterNumber);
        QCoreApplication::processEvents();
        LastInput = std::chrono::steady_clock::now();
        return !Search.Stop;
    };
    // Each new found index is passed to the model's batched add. Do calls Flush once the search
    // has ended.
    Search.OnFound = [this](std::size_t index) { FoundItemsListBox->Model->AddedInBatches(index); };
}

TSearchFileForm::~TSearchFileForm() = default;

// Builds the hint from the current row's kind and the switch box. Both widget pointers are
// checked, so the hint can be built whatever state construction has reached.
std::string TSearchFileForm::FoundListHint() const
{
    std::string assignment;
    const int row = FoundItemsListBox ? FoundItemsListBox->currentRow() : -1;
    const bool directory = row >= 0 && row < static_cast<int>(Search.Found.size()) &&
                           Search.Found[static_cast<std::size_t>(row)].IsDirectory;
    // A directory row gets the same text whatever the switch box says, just as UserAction ignores
    // the switch for directories.
    if (directory)
        assignment = "[Double LMB] / [Enter] = enter directory. [Ctrl + LMB] = run directory.";
    else if (SwitchMouseOperationsCheckBox && SwitchMouseOperationsCheckBox->isChecked())
        assignment =
            "[Double LMB] / [Enter] = focus file (in current column). [Ctrl + LMB] = run file.";
    else
        assignment =
            "[Double LMB] / [Enter] = run file. [Ctrl + LMB] = focus file (in current column).";
    return "Found files. Directories are displayed with bold text. " + assignment +
           " [RMB] = show context menu. [MMB] or [E] = edit file. [F2] = clip current file name "
           "([Ctrl] = clip "
           "current file path; [Shift] = clip current file title).";
}

// ---- Settings -------------------------------------------------------------------------------

namespace {

// Pairs a settings key with a pointer to a form member, so ReadSettings and WriteSettings walk one
// table and always use the same keys in both directions.
struct TCheckSetting
{
    const char *Key;
    QCheckBox *TSearchFileForm::*Box;
};
// Adding a persisted check box takes only a row here; no other code needs to change.
const TCheckSetting CheckSettings[] = {
    {"SearchSimilar", &TSearchFileForm::SearchSimilarCheckBox},
    {"Recursive", &TSearchFileForm::RecursiveCheckBox},
    {"FindDirs", &TSearchFileForm::FindDirsCheckBox},
    {"FindFiles", &TSearchFileForm::FindFilesCheckBox},
    {"ConsiderAllSelected", &TSearchFileForm::ConsiderAllSelectedCheckBox},
    {"FreeHandFilter", &TSearchFileForm::FreeHandFilterCheckBox},
    {"NearDetection", &TSearchFileForm::NearDetectionCheckBox},
    {"AllFilters", &TSearchFileForm::AllFiltersCheckBox},
    {"AlwaysFocusThis", &TSearchFileForm::AlwaysFocusThisCheckBox},
    {"ReuseContainer", &TSearchFileForm::ReuseContainerCheckBox},
    {"ShowSearchBoard", &TSearchFileForm::ShowSearchBoardCheckBox},
    {"SwitchMouseOperations", &TSearchFileForm::SwitchMouseOperationsCheckBox},
};

struct TComboSetting
{
    const char *Key;
    const char *Default;
    QComboBox *TSearchFileForm::*Box;
};
// The default is used by ReadComboBox when the key is missing. The size limits default to empty
// text.
const TComboSetting ComboSettings[] = {
    {"FileParts", "Name, text", &TSearchFileForm::FilePartsComboBox},
    {"Stem", "Any", &TSearchFileForm::StemComboBox},
    {"UseColumnForContainer", "3", &TSearchFileForm::UseColumnForContainerComboBox},
    {"TimeMeasurementUnit", "days", &TSearchFileForm::TimeMeasurementUnitComboBox},
    {"SizeMeasurementUnit", "KB", &TSearchFileForm::SizeMeasurementUnitComboBox},
    {"SizeMin", "", &TSearchFileForm::SizeMinComboBox},
    {"SizeMax", "", &TSearchFileForm::SizeMaxComboBox},
};

// The drop-down histories: the current text first, the items after it, joined by "|".
const std::pair<const char *, QComboBox * TSearchFileForm::*> HistorySettings[] = {
    {"CreationMinTime", &TSearchFileForm::CreationMinTimeComboBox},
    {"CreationMaxTime", &TSearchFileForm::CreationMaxTimeComboBox},
    {"ModifiedMinTime", &TSearchFileForm::ModifiedMinTimeComboBox},
    {"ModifiedMaxTime", &TSearchFileForm::ModifiedMaxTimeComboBox},
};

} // namespace

// Loads the check boxes, then the combo boxes, then the four time histories. The stored texts
// replace whatever the constructor set up.
void TSearchFileForm::ReadSettings(const TStoredTextList &list)
{
    for (const TCheckSetting &row : CheckSettings)
        ReadCheckBox(list, SettingsSection, row.Key, this->*row.Box);
    for (const TComboSetting &row : ComboSettings)
        ReadComboBox(list, SettingsSection, row.Key, row.Default, this->*row.Box);
    for (const auto &[key, member] : HistorySettings) {
        std::string value;
        list.ReadString(SettingsSection, key, value, true, 4000);
        QComboBox *box = this->*member;
        // The box is emptied first, so the stored history replaces the current items rather than
        // adding to them.
        box->clear();
        // Part 0 is the edit text and the rest are items. Empty parts are skipped, and adding
        // stops at TimeHistoryLength. For example, "2|5||30" gives the edit text "2" and the items
        // "5" and "30".
        const QStringList items = Q(value).split(QLatin1Char('|'));
        for (qsizetype i = 1; i < items.size() && box->count() < TimeHistoryLength; ++i)
            if (!items[i].isEmpty()) box->addItem(items[i]);
        box->setEditText(items.value(0));
    }
}

// Writes what ReadSettings reads. For each history it writes the current text first, then every
// item in order, joined by "|".
void TSearchFileForm::WriteSettings(TStoredTextList &list) const
{
    for (const TCheckSetting &row : CheckSettings)
        WriteCheckBox(list, SettingsSection, row.Key, this->*row.Box);
    for (const TComboSetting &row : ComboSettings)
        WriteComboBox(list, SettingsSection, row.Key, this->*row.Box);
    for (const auto &[key, member] : HistorySettings) {
        const QComboBox *box = this->*member;
        QStringList items{box->currentText()};
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        list.WriteString(SettingsSection, key, S(items.join(QLatin1Char('|'))));
    }
}

// ---- The history -------------------------------------------------------------------------------

std::vector<THistoryCandidate> HistorySearchCandidates(const THistory &paths, const THistory &files)
{
    // Builds the list a history search walks. The paths history comes first, then the files
    // history, each from its last entry to its first, and only the first occurrence of each title
    // is kept.
    std::vector<THistoryCandidate> candidates;
    std::set<std::string> taken;
    // The set is shared by both histories, so a title found in both is kept once, with the kind it
    // had in the paths history.
    const auto add = [&](std::string title, bool isDirectory) {
        // A directory is named without its trailing delimiter, as the search shows it.
        if (isDirectory && title.size() > 1 && title.back() == PathDelimiter) title.pop_back();
        // insert returns false in second for a title already taken, so empty titles and repeats
        // are both dropped here.
        if (title.empty() || !taken.insert(title).second) return;
        candidates.push_back({std::move(title), isDirectory});
    };
    // An entry holds the item that was active in the visited directory, not the directory.
    for (int i = paths.count() - 1; i >= 0; --i) {
        // Each paths entry yields its directory first, then the entry itself when it has a name
        // part. The entry is marked as a directory only when its focusKind is ikDirectory.
        const THistoryEntry &entry = paths.Entry(i);
        add(ExtractDirectory(entry.title), true);
        if (!ExtractName(entry.title).empty()) add(entry.title, entry.focusKind == ikDirectory);
    }
    // Every files-history entry is added as a non-directory.
    for (int i = files.count() - 1; i >= 0; --i)
        add(files.Entry(i).title, false);
    return candidates;
}

// ---- Opening ----------------------------------------------------------------------------------

bool TSearchFileForm::Dialog(TColumn *column, const std::string &duplicateReference, bool history)
{
    // Stays false unless the run body reaches its last step, where it is set after the dialog
    // closes.
    bool result = false;
    TFunScope Fun(ThisUnit, "TSearchFileForm::Dialog");
    Fun.Run([&] {
        // Every opening starts from fresh state: the target column, the mode, no action, no chosen
        // name, no cancel request, and a restarted search with default options.
        Column = column;
        DuplicateReference = duplicateReference;
        HistoryMode = history;
        Action = saNone;
        ChosenName.clear();
        CancelRequested = false;
        Search.Options = TSearchOptions();
        Search.Start();
        // The model is told the list was emptied, so the view drops the rows of an earlier
        // opening.
        FoundItemsListBox->Model->Cleared();
        // The limit check boxes are cleared on each opening, while their texts and histories are
        // kept.
        for (QCheckBox *box : {CreationMinCheckBox,
                               CreationMaxCheckBox,
                               ModifiedMinCheckBox,
                               ModifiedMaxCheckBox,
                               SizeMinCheckBox,
                               SizeMaxCheckBox})
            box->setChecked(false);
        // A non-empty reference selects duplicates mode. The name filter is set to "All files",
        // and SetWorking disables both filter boxes.
        const bool duplicates = !duplicateReference.empty();
        if (duplicates) {
            setWindowTitle(
                Q("Search duplicate files of \"" + ExtractName(duplicateReference) + "\""));
            NameFilterComboBox->setEditText(QStringLiteral("All files"));
        } else {
            setWindowTitle(history ? QStringLiteral("Search navigation history")
                                   : QStringLiteral("Search file"));
        }
        SetWorking(false);
        // Shows the folder of the column's active item, or nothing without a column.
        LookingInLabel->setText(column ? Q(ExtractDirectory(column->ActiveTitle)) : QString());
        // No search has run in this opening yet: no time has gone by.
        StartTime = SecondsNow();
        ShowInfo();
        // A zero-delay timer runs only once exec has started the event loop, so the automatic
        // duplicate search and the focus change happen with the dialog already shown.
        if (duplicates)
            QTimer::singleShot(0, this, [this] { Do(false, false); });
        else
            QTimer::singleShot(0, this, [this, history] {
                // History mode focuses the text filter, since SetWorking disables the name filter
                // in that mode.
                QComboBox *box = history ? TextFilterComboBox : NameFilterComboBox;
                FocusControl(box);
                // Typing replaces the last filter, as in any search box.
                if (box->lineEdit()) box->lineEdit()->selectAll();
            });
        exec();
        // True only when the dialog closed through CloseWith, which sets Action, and something was
        // found. Cancel and reject leave Action as saNone.
        result = Action != saNone && !Search.Found.empty();
    });
    Fun.ShowIfFailed("Failed to search.");
    return result;
}

// Sets every control's enabled state from three things: whether a search is running, duplicates
// mode and history mode. For example, an idle history dialog has its name filter, time page and
// content buttons disabled. While a history search runs, both Stop and Cancel are disabled.
void TSearchFileForm::SetWorking(bool working)
{
    Searching = working;
    const bool duplicates = !DuplicateReference.empty();
    const bool found = !Search.Found.empty();
    NameFilterComboBox->setEnabled(!working && !duplicates && !HistoryMode);
    TextFilterComboBox->setEnabled(!working && !duplicates);
    FilePartsComboBox->setEnabled(!working && !HistoryMode);
    // The page's state also gates ReadLimits, which treats a limit as on only while the page is
    // enabled.
    TimeSizePage->setEnabled(!working && !duplicates && !HistoryMode);
    for (QWidget *control : std::initializer_list<QWidget *>{StemComboBox,
                                                             SearchSimilarCheckBox,
                                                             RecursiveCheckBox,
                                                             FindDirsCheckBox,
                                                             FindFilesCheckBox,
                                                             ConsiderAllSelectedCheckBox,
                                                             FreeHandFilterCheckBox,
                                                             NearDetectionCheckBox,
                                                             AllFiltersCheckBox,
                                                             OptionsPage,
                                                             SearchNamesButton,
                                                             SearchNamesSelectButton})
        control->setEnabled(!working);
    SearchContentButton->setEnabled(!working && !duplicates && !HistoryMode);
    SearchContentSelectButton->setEnabled(!working && !duplicates && !HistoryMode);
    StopButton->setEnabled(working && !HistoryMode);
    CancelButton->setEnabled(!working || !HistoryMode);
    for (QPushButton *button : {PutInFoundContainerButton,
                                PutInContainerButton,
                                ClipAllTitlesButton,
                                ClipActiveTitleButton})
        button->setEnabled(!working && found);
}

// The elapsed time is measured from StartTime, which Dialog and Do each reset.
void TSearchFileForm::ShowInfo(int perMille, int filterNumber)
{
    InfoLabel->setText(Q(SearchInfoText(Search.Errors,
                                        Search.Directories,
                                        Search.Files,
                                        Search.Jumped,
                                        SecondsNow() - StartTime,
                                        perMille,
                                        filterNumber)));
}

void TSearchFileForm::ProcessPendingInput()
{
    // Input is taken in slices: a full pass of the event loop for every file would cost more
    // than the file itself.
    const auto now = std::chrono::steady_clock::now();
    // At most one pass of the event loop runs per InputSlice. Calls inside the slice return at
    // once.
    if (now - LastInput < InputSlice) return;
    LastInput = now;
    QCoreApplication::processEvents();
}

// ---- Searching --------------------------------------------------------------------------------

bool TSearchFileForm::ReadLimits(TSearchLimits &limits)
{
    // Ties each time row's widgets to its on flag and value in the limits, so one loop fills all
    // four.
    struct TTimeRow
    {
        QCheckBox *Check;
        QComboBox *Box;
        bool *On;
        double *Value;
    };
    const TTimeRow rows[] = {
        {CreationMinCheckBox, CreationMinTimeComboBox, &limits.CreationMinOn, &limits.CreationMin},
        {CreationMaxCheckBox, CreationMaxTimeComboBox, &limits.CreationMaxOn, &limits.CreationMax},
        {ModifiedMinCheckBox, ModifiedMinTimeComboBox, &limits.ModifiedMinOn, &limits.ModifiedMin},
        {ModifiedMaxCheckBox, ModifiedMaxTimeComboBox, &limits.ModifiedMaxOn, &limits.ModifiedMax},
    };
    const std::string unit = S(TimeMeasurementUnitComboBox->currentText());
    int dates = 0, numbers = 0;
    for (const TTimeRow &row : rows) {
        *row.On = row.Check->isChecked() && row.Check->isEnabled() && TimeSizePage->isEnabled();
        if (!*row.On) continue;
        bool isDate = false;
        *row.Value = GetTimeFromText(S(row.Box->currentText()), unit, isDate);
        if (FunStatContext.IsError()) return false;
        ++(isDate ? dates : numbers);
    }
    if (dates > 0 && numbers > 0) {
        ShowErrorMessage("All time limits must be either absolute or relative.");
        return false;
    }
    // Relative numbers become absolute times measured back from one Now() call. A relative minimum
    // therefore needs the larger number: minimum 10 and maximum 2 days give start-10 before
    // start-2.
    if (numbers > 0) {
        const double start = Now();
        for (const TTimeRow &row : rows)
            if (*row.On) *row.Value = start - *row.Value;
    }
    // The comparison runs after the conversion, so relative minimum 2 and maximum 10 fail here,
    // because start-2 is later than start-10.
    if (limits.CreationMinOn && limits.CreationMaxOn && limits.CreationMin > limits.CreationMax) {
        ShowErrorMessage("\"Creation minimum\" is bigger than \"Creation maximum\".");
        return false;
    }
    if (limits.ModifiedMinOn && limits.ModifiedMaxOn && limits.ModifiedMin > limits.ModifiedMax) {
        ShowErrorMessage("\"Modified minimum\" is bigger than \"Modified maximum\".");
        return false;
    }
    const std::string sizeUnit = S(SizeMeasurementUnitComboBox->currentText());
    // Each size limit is on only when its box is checked and the time page is enabled.
    limits.SizeMinOn = SizeMinCheckBox->isChecked() && TimeSizePage->isEnabled();
    limits.SizeMaxOn = SizeMaxCheckBox->isChecked() && TimeSizePage->isEnabled();
    if (limits.SizeMinOn) {
        limits.SizeMin = GetSizeFromText(S(SizeMinComboBox->currentText()), sizeUnit);
        if (FunStatContext.IsError()) return false;
    }
    if (limits.SizeMaxOn) {
        limits.SizeMax = GetSizeFromText(S(SizeMaxComboBox->currentText()), sizeUnit);
        if (FunStatContext.IsError()) return false;
    }
    if (limits.SizeMinOn && limits.SizeMaxOn && limits.SizeMin > limits.SizeMax) {
        ShowErrorMessage("\"Size from\" is bigger than \"Size up to\".");
        return false;
    }
    return true;
}

void TSearchFileForm::Do(bool select, bool content)
{
    // Input is processed during a search, so a second click could re-enter. While Searching is
    // true, such a call returns at once.
    if (Searching) return;
    TFunScope Fun(ThisUnit, "TSearchFileForm::Do");
    Fun.Run([&] {
        const bool duplicates = !DuplicateReference.empty();
        // A content search with an empty name filter falls back to the "Text files" preset, which
        // also appears in the box.
        if (content && !HistoryMode && NameFilterComboBox->currentText().trimmed().isEmpty())
            NameFilterComboBox->setEditText(QStringLiteral("Text files"));
        const std::string nameText = S(NameFilterComboBox->currentText());
        const std::string textFilter = S(TextFilterComboBox->currentText());
        // A content search needs at least a text filter; a name search does not read it.
        if (content && textFilter.empty()) {
            ShowErrorMessage("Text filter can't be empty.");
            return;
        }
        TSearchOptions options;
        if (!HistoryMode) {
            // The name filter is expanded, with the similar flag, before it is checked, so presets
            // and similar names are validated in their final form.
            options.NameFilter = ExpandNameFilter(nameText, SearchSimilarCheckBox->isChecked());
            if (!IsValidNameFilter(options.NameFilter)) {
                ShowErrorMessage("File name filter is invalid.");
                return;
            }
            if (!FindDirsCheckBox->isChecked() && !FindFilesCheckBox->isChecked()) {
                ShowErrorMessage("You must search either directories or files.");
                return;
            }
        }
        // The name buttons search names only; in the history they search its texts.
        if ((content || HistoryMode) && !duplicates) {
            bool hasShort = false;
            options.TextFilters =
                MakeSearchFilters(textFilter, FreeHandFilterCheckBox->isChecked(), hasShort);
            if (Fun.CalleeFailed()) return;
            // When any filter has only one or two characters, the search goes on only if the user
            // agrees.
            if (hasShort &&
                !AskYesNo(
                    "There are filters containing only one or two characters.\nSuch filters are "
                    "very common so they may significantly\nslow down the search.\n\nDo you "
                    "want to CONTINUE anyway?"))
                return;
        }
        // Limits are read only in normal mode. ReadLimits has already shown its own message when
        // it fails.
        if (!HistoryMode && !duplicates && !ReadLimits(options.Limits)) {
            Fun.CalleeFailed();
            return;
        }
        // The text extension filter is always the "Text files" preset, whatever the name filter
        // is.
        options.TextExtensionFilter = ExpandNameFilter("Text files", false);
        options.Match.AllFilters = AllFiltersCheckBox->isChecked();
        options.Match.NearDetection = NearDetectionCheckBox->isChecked();
        options.Match.Stem = StemComboBox->currentIndex();
        options.FileParts = S(FilePartsComboBox->currentText());
        options.FindDirectories = FindDirsCheckBox->isChecked();
        options.FindFiles = FindFilesCheckBox->isChecked();
        // A select search never recurses, whatever the Recursive box says.
        options.Recursive = RecursiveCheckBox->isChecked() && !select;
        options.DuplicateReference = DuplicateReference;

        // Controls are disabled before anything else changes, so nothing the user does while input
        // is processed can alter the options or start another search.
        SetWorking(true);
        AddComboHistory(NameFilterComboBox, nameText);
        AddComboHistory(TextFilterComboBox, textFilter);
        for (QComboBox *box : {CreationMinTimeComboBox,
                               CreationMaxTimeComboBox,
                               ModifiedMinTimeComboBox,
                               ModifiedMaxTimeComboBox}) {
            // Each time box's text is added to its history, and the history is then cut to
            // TimeHistoryLength.
            AddComboHistory(box);
            TrimHistory(box);
        }
        FoundItemsListBox->Model->Cleared();
        StartTime = SecondsNow();
        LastShown = std::chrono::steady_clock::now();
        // Input that came before the search (a click on "S&top") is taken at the first candidate.
        LastInput = LastShown - InputSlice;
        Search.Options = options;
        Search.Start();
        bool askErrors = true;
        // askErrors is captured by reference. OnError is cleared after the search, before that
        // local goes out of scope.
        Search.OnError = [this, &askErrors](const std::string &message) {
            if (!askErrors) return true;
            ShowInfo();
            // The error context is set on a copy, so the shared status is not changed by it.
            TFunStatContext shown = FunStatContext;
            shown.SetShowContext(ThisUnit, "TSearchFileForm::ProcessFile", __LINE__);
            bool noErrors = false;
            const bool accepted = shown.Show(message, &noErrors);
            // Once the user chooses not to be asked again, later errors return true without
            // showing anything.
            if (noErrors) askErrors = false;
            return accepted;
        };
        if (!Fun.CalleeFailed()) {
            if (HistoryMode) {
                for (const THistoryCandidate &candidate :
                     HistorySearchCandidates(PathsHistory, FilesHistory)) {
                    if (Search.Stop) break;
                    Search.ProcessHistoryItem(candidate.Title, candidate.IsDirectory);
                }
            } else if (Column && !Column->FileList->Empty) {
                SearchColumnItems();
            }
        }
        // This cleanup runs whether the search finished, was stopped or failed, so the list and
        // the controls always return to the idle state.
        Search.OnError = nullptr;
        FoundItemsListBox->Model->Flush();
        LookingInLabel->setText(QStringLiteral("Search complete."));
        ShowInfo();
        SetWorking(false);
        if (Fun.Failed()) return;
        // A cancel made during the search closes the dialog only now, once the cleanup has run.
        if (CancelRequested) {
            QDialog::reject();
            return;
        }
        if (Search.Found.empty()) {
            ShowInfoMessage("No matches found.");
            return;
        }
        // The first found item becomes current. A select search then closes with saSelectFiles,
        // while other searches move the focus to the list for the keyboard.
        FoundItemsListBox->setCurrentRow(0);
        if (select)
            CloseWith(saSelectFiles);
        else
            FoundItemsListBox->setFocus();
    });
    Fun.ShowIfFailed("Failed to search.");
}

// Searches the selected items. With none selected it searches every item if the "Consider all
// selected" box is checked, and otherwise only the active item.
void TSearchFileForm::SearchColumnItems()
{
    // The main window's periodic work waits while input is processed inside the search, and
    // the items are taken first: nothing reloads the column under the walk.
    std::optional<TBusyScope> busy;
    if (MainForm) busy.emplace(*MainForm);
    const bool all = Column->SelectedCount == 0 && ConsiderAllSelectedCheckBox->isChecked();
    if (Column->SelectedCount == 0 && !all) {
        Search.ProcessItem(Column->ActiveTitle);
        return;
    }
    // Indices and titles are copied before the walk begins, so the walk goes through a fixed list.
    std::vector<std::pair<int, std::string>> items;
    for (int i = 0; i < Column->FileList->Count(); ++i)
        if (all || Column->Item(i)->Selected) items.emplace_back(i, Column->Item(i)->Title);
    for (const auto &[index, title] : items) {
        if (Search.Stop) break;
        Search.ProcessItem(title);
        // An item is deselected only if the same title still sits at its index and is still
        // selected. A list that changed meanwhile keeps its selection untouched.
        if (index < Column->FileList->Count() && Column->Item(index)->Title == title &&
            Column->Item(index)->Selected)
            Column->SelectItem(index, false);
    }
    // Asks the file list to update its display after the deselections.
    Column->FileList->update();
}

// ---- The found list ---------------------------------------------------------------------------

void TSearchFileForm::CloseWith(int action)
{
    // Records the action that Dialog's result and the caller read, then closes the dialog as
    // accepted.
    Action = action;
    accept();
}

void TSearchFileForm::UserAction(int row, bool doubleClick, bool ctrl)
{
    // Rows out of range are ignored, and so is every action while a search runs.
    if (row < 0 || row >= static_cast<int>(Search.Found.size()) || Searching) return;
    const TFoundItem &item = Search.Found[static_cast<std::size_t>(row)];
    TFunScope Fun(ThisUnit, "TSearchFileForm::UserAction");
    Fun.Run([&] {
        bool run = false;
        // For a directory, a double click or Enter closes the dialog to enter it, and Ctrl+click
        // runs it; the switch box plays no part.
        if (item.IsDirectory) {
            if (doubleClick) {
                ChosenName = item.Title;
                CloseWith(saEnterDirectory);
                return;
            }
            run = ctrl;
        } else {
            // Unswitched, a double click runs a file and Ctrl+click focuses it. Switched, the two
            // are swapped.
            const bool switched = SwitchMouseOperationsCheckBox->isChecked();
            const bool focus = switched ? doubleClick : ctrl;
            run = switched ? ctrl : doubleClick;
            if (focus) {
                ChosenName = item.Title;
                CloseWith(saFocusFile);
                return;
            }
        }
        if (run) RunFile(item.Title, "", ExtractDirectory(item.Title), false, false);
    });
    Fun.ShowIfFailed("Failed to run file.");
}

void TSearchFileForm::PutInContainer(int number, bool keepItems)
{
    // Container numbers run from 0 to 19, matching the 20 entries of the container menu. Nothing
    // happens with no results or while a search runs.
    if (Search.Found.empty() || Searching || number < 0 || number >= 20) return;
    ContainerNumber = number;
    KeepContainerItems = keepItems;
    CloseWith(saPutInContainer);
}

void TSearchFileForm::PutInContainerButtonClick()
{
    if (!MainForm) return;
    QMenu menu(this);
    // Each entry carries its container number as data, so the chosen action maps straight back to
    // PutInContainer.
    for (int i = 0; i < 20; ++i) {
        QAction *item = menu.addAction(MenuCaptionText(MainForm->Containers.Caption(i)));
        item->setData(i);
    }
    QAction *chosen =
        menu.exec(PutInContainerButton->mapToGlobal(QPoint(0, PutInContainerButton->height())));
    if (chosen)
        PutInContainer(chosen->data().toInt(),
                       QApplication::keyboardModifiers() & Qt::ControlModifier);
}

// Handles the keys that eventFilter passes on from the found list. Each key acts on the current
// row.
void TSearchFileForm::FoundListKeyDown(QKeyEvent *event)
{
    const int row = FoundItemsListBox->currentRow();
    // The keypad flag is removed, so keypad Enter matches the same way as the main Enter key, and
    // E still counts as having no modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int digit = DigitKey(*event);
    if (digit >= 0 && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Digits 1 to 9 reach containers 0 to 8, and 0 reaches container 9. Shift keeps items
        // while Ctrl alone does not: Ctrl+3 fills container 2, and Shift+0 fills container 9
        // keeping its items.
        PutInContainer(digit == 0 ? 9 : digit - 1, modifiers & Qt::ShiftModifier);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        UserAction(row, true, false);
        return;
    }
    if (event->key() == Qt::Key_E && modifiers == Qt::NoModifier && row >= 0 &&
        row < static_cast<int>(Search.Found.size())) {
        EditFile(Search.Found[static_cast<std::size_t>(row)].Title);
        return;
    }
    if (event->key() == Qt::Key_F2 && row >= 0 && row < static_cast<int>(Search.Found.size())) {
        const std::string &title = Search.Found[static_cast<std::size_t>(row)].Title;
        // Shift copies the name part and Ctrl the directory part, with Shift winning when both are
        // held. Without either, the full title is copied.
        const std::string text = modifiers & Qt::ShiftModifier     ? ExtractName(title)
                                 : modifiers & Qt::ControlModifier ? ExtractDirectory(title)
                                                                   : title;
        CopyTextToClipboard(text, "Failed to copy file title to clipboard.");
        FunStatContext.Reset(fsPerfect);
    }
}

bool TSearchFileForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the listed keys are consumed here; every other key keeps the list's own handling.
    if (watched == FoundItemsListBox && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_F2 || key->key() == Qt::Key_E || DigitKey(*key) >= 0) {
            FoundListKeyDown(key);
            return true;
        }
    }
    if (watched == FoundItemsListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = FoundItemsListBox->RowAt(mouse->position().toPoint());
        const bool item = row >= 0 && row < static_cast<int>(Search.Found.size());
        // Ctrl+left click is consumed before the list sees it, so the press acts on the row
        // without passing through the list's own click handling.
        if (item && mouse->button() == Qt::LeftButton &&
            (mouse->modifiers() & Qt::ControlModifier)) {
            UserAction(row, false, true);
            return true;
        }
        if (item && mouse->button() == Qt::MiddleButton) {
            FoundItemsListBox->setCurrentRow(row);
            EditFile(Search.Found[static_cast<std::size_t>(row)].Title);
            return true;
        }
        // The right button shows the main window's system menu for the item, at the cursor.
        if (item && mouse->button() == Qt::RightButton && MainForm) {
            FoundItemsListBox->setCurrentRow(row);
            const std::string title = Search.Found[static_cast<std::size_t>(row)].Title;
            const QPoint at = mouse->globalPosition().toPoint();
            MainForm->ShowSystemMenu(
                "System", title, QRect(at, at), at.y(), at.x(), ExtractDirectory(title));
            return true;
        }
    }
    // Everything not consumed above goes to the base handler.
    return QDialog::eventFilter(watched, event);
}

// Escape and Cancel both arrive here. During a search they only stop it and record the request,
// and Do closes the dialog after its cleanup.
void TSearchFileForm::reject()
{
    if (Searching) {
        Search.Stop = true;
        CancelRequested = true;
        return;
    }
    QDialog::reject();
}

void TSearchFileForm::closeEvent(QCloseEvent *event)
{
    // Closing the window during a search is refused the same way, and Do closes the dialog once
    // the search has stopped.
    if (Searching) {
        Search.Stop = true;
        CancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
