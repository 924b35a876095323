// The file operation dialog: one operation on a column's selection, its focused item or its
// directory, in a counting pass and a performing pass.
#include "app/operations/FileDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/Text.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/viewers/ViewerPluginEntries.h"
#include "app/viewers/ViewerPlugins.h"
#include "platform/CallerBridge.h"
#include "platform/FileHandle.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <cmath>

namespace {

// The unit name given to each TFunScope in this file.
constexpr const char *ThisUnit = "FileDialog";

// An exact, case-sensitive match. The operation names compared with it are always the ones set in
// Prepare.
bool IsOneOf(const std::string &text, std::initializer_list<const char *> items)
{
    for (const char *item : items)
        if (text == item) return true;
    return false;
}

// The wildcard list of an extension list: "*.txt;*.log".
std::string WildcardsOf(const TExtensionList &list)
{
    // Each extension is prefixed with "*" and the results are joined with ";". An empty list gives
    // the empty text.
    std::string text;
    for (const std::string &extension : list.List()) {
        if (!text.empty()) text += ';';
        text += "*" + extension;
    }
    return text;
}

// True when any of the characters occurs in the text.
bool HoldsAnyOf(const std::string &text, const char *characters)
{
    return text.find_first_of(characters) != std::string::npos;
}

// The same text without regard to case, for names a case-blind file system takes as one.
std::string Folded(const std::string &text)
{
    // Qt's case folding is used instead of a byte-wise lower-casing, so letters beyond ASCII fold
    // too. The text goes through QString both ways.
    return QString::fromStdString(text).toCaseFolded().toStdString();
}

// The suggestions offered in both filter boxes. ResolveNamedFilter turns each one back into
// wildcards.
const char *const NamedFilters[] = {"All files", "Text files", "Picture files", "Movie files",
                                    "Music files", "No backup files"};

} // namespace

TFileForm *FileForm = nullptr;

// For example, 1 error, 2 directories, 5 files and a fileFraction of 0.456 end in " | File 45%". A
// negative fraction leaves the File part out, and anything above 1 shows as 100%.
std::string FileOperationInfoText(int errors,
                                  int directories,
                                  int files,
                                  std::uint64_t processedSize,
                                  double elapsedSeconds,
                                  double fileFraction)
{
    std::string text = "Errors " + std::to_string(errors) + " | Directories " + std::to_string(directories) +
                       " | Files " + std::to_string(files) + " | Size " + FileSizeText(6, 0, processedSize) +
                       " | Time " + SecondsToText(0, "/", ".", "hh:nn:ss", elapsedSeconds);
    if (fileFraction >= 0)
        text += " | File " + std::to_string(static_cast<int>(std::trunc(std::min(fileFraction, 1.0) * 100))) + "%";
    return text;
}

std::string ResolveNamedFilter(const std::string &filter)
{
    // Names match after trimming and without regard to case, so " text FILES " works. Any other
    // text is returned unchanged, as a wildcard list typed by the user.
    const QString name = Q(filter).trimmed();
    const auto is = [&name](const char *text) {
        return name.compare(QString::fromLatin1(text), Qt::CaseInsensitive) == 0;
    };
    if (is("All files")) return "*";
    if (is("Text files")) return WildcardsOf(TextFileExtensions);
    if (is("Picture files")) return WildcardsOf(PictureFileExtensions);
    // "Video files" and "Audio files" are accepted as other spellings of the two suggestions.
    if (is("Movie files") || is("Video files")) return WildcardsOf(VideoFileExtensions);
    if (is("Music files") || is("Audio files")) return WildcardsOf(AudioFileExtensions);
    // Build outputs and editor leftovers of both worlds.
    if (is("No backup files")) return "*.exe;*.dll;*.obj;*.pdb;*.tds;*.tmp;*.o;*.so;*.a;*~;*.swp;*.pyc";
    // The original text is returned here, not the trimmed one.
    return filter;
}

// True when the user agrees to continue without the named streams.
bool AskToLeaveStreams()
{
    return AskYesNo("There are file streams in the source files, but the destination partition\n"
                    "doesn't support file streams. Therefore streams will not be in the\n"
                    "destination files.\n\nClick \"Okay\" to CONTINUE.");
}

bool IsValidNamePrefix(const std::string &prefix)
{
    // The set is built with an explicit length of 2, so that it holds the NUL character; a plain
    // char pointer would end before it. The empty prefix passes here, and OnOkay refuses it only
    // for adding.
    return prefix.find_first_of(std::string("/\0", 2)) == std::string::npos && prefix != "." && prefix != "..";
}

bool OperationAllowsPrefix(const std::string &operation)
{
    // Only these operations make new names, so only they offer the prefix group and the prefix
    // buttons.
    return IsOneOf(operation, {"Copy", "Copy as link", "Move", "Compare", "Convert picture"});
}

// ---- The dialog ------------------------------------------------------------------------------

TFileForm::TFileForm(QWidget *parent) : QDialog(parent)
{
    // Prepare replaces this title on every opening.
    setWindowTitle(QStringLiteral("Copy"));
    auto *layout = new QVBoxLayout(this);

    auto *infoPanel = new QGroupBox;
    auto *info = new QVBoxLayout(infoPanel);
    CurrentInfoLabel = new QLabel;
    SourceLabel = new QLabel;
    DestinationLabel = new QLabel;
    TotalInfoLabel = new QLabel;
    // The same four labels first show the question, set by Prepare. RefreshInfo then overwrites
    // them with the running figures and paths.
    for (QLabel *label : {CurrentInfoLabel, SourceLabel, DestinationLabel, TotalInfoLabel}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        info->addWidget(label);
    }
    layout->addWidget(infoPanel);

    OptionsPanel = new QWidget;
    auto *options = new QGridLayout(OptionsPanel);
    options->setContentsMargins(0, 0, 0, 0);
    // Each filter box starts with an empty text, so the named filters are only suggestions and an
    // untouched box filters nothing.
    const auto filterBox = [] {
        auto *box = new QComboBox;
        box->setEditable(true);
        for (const char *name : NamedFilters) box->addItem(QString::fromLatin1(name));
        box->setEditText(QString());
        return box;
    };
    IncludeFilterComboBox = filterBox();
    IncludeFilterComboBox->setToolTip(QStringLiteral(
        "Only the files whose names match this filter are processed (for example *.txt;*.doc). Empty: all files."));
    ExcludeFilterComboBox = filterBox();
    ExcludeFilterComboBox->setToolTip(
        QStringLiteral("The files whose names match this filter are not processed. Empty: none is left out."));
    options->addWidget(new QLabel(QStringLiteral("Include")), 0, 0);
    options->addWidget(IncludeFilterComboBox, 0, 1);
    options->addWidget(new QLabel(QStringLiteral("Exclude")), 1, 0);
    options->addWidget(ExcludeFilterComboBox, 1, 1);

    PrefixGroupBox = new QGroupBox(QStringLiteral("File name prefix"));
    auto *prefixLayout = new QGridLayout(PrefixGroupBox);
    PrefixComboBox = new QComboBox;
    PrefixComboBox->setEditable(true);
    NewPrefixByCurrentButton = new QPushButton(QStringLiteral("By current"));
    NewPrefixByCurrentButton->setToolTip(QStringLiteral("Sets a unique prefix made of the current time."));
    NewPrefixByCreationButton = new QPushButton(QStringLiteral("By creation"));
    NewPrefixByCreationButton->setToolTip(
        QStringLiteral("Sets a unique prefix made of the creation time of the focused file."));
    RecurseSubdirectoriesCheckBox = new QCheckBox(QStringLiteral("Recurse subdirectories"));
    prefixLayout->addWidget(PrefixComboBox, 0, 0, 1, 2);
    prefixLayout->addWidget(NewPrefixByCurrentButton, 1, 0);
    prefixLayout->addWidget(NewPrefixByCreationButton, 1, 1);
    prefixLayout->addWidget(RecurseSubdirectoriesCheckBox, 2, 0, 1, 2);
    options->addWidget(PrefixGroupBox, 2, 0, 1, 2);

    StopAfterCountCheckBox = new QCheckBox(QStringLiteral("Stop after files are counted, and ask whether to continue"));
    IgnoreEncryptionCheckBox = new QCheckBox(QStringLiteral("Ignore encryption warnings"));
    options->addWidget(StopAfterCountCheckBox, 3, 0, 1, 2);
    options->addWidget(IgnoreEncryptionCheckBox, 4, 0, 1, 2);

    PictureGroupBox = new QGroupBox(QStringLiteral("Picture"));
    auto *picture = new QGridLayout(PictureGroupBox);
    PictureFormatComboBox = new QComboBox;
    std::vector<std::string> formats;
    LoadPictureConvertFilters(formats);
    for (const std::string &format : formats) PictureFormatComboBox->addItem(Q(format));
    PictureQualityComboBox = new QComboBox;
    PictureQualityComboBox->setEditable(true);
    // The steps run from 0 to 100 by 5. The box is editable, so other numbers can be typed; OnOkay
    // parses whatever text is there.
    for (int quality = 0; quality <= 100; quality += 5) PictureQualityComboBox->addItem(QString::number(quality));
    PictureQualityComboBox->setCurrentText(QStringLiteral("80"));
    NormalizeSizeCheckBox = new QCheckBox(QStringLiteral("Normalize size"));
    picture->addWidget(new QLabel(QStringLiteral("Format")), 0, 0);
    picture->addWidget(PictureFormatComboBox, 0, 1);
    picture->addWidget(new QLabel(QStringLiteral("Quality")), 1, 0);
    picture->addWidget(PictureQualityComboBox, 1, 1);
    picture->addWidget(NormalizeSizeCheckBox, 2, 0, 1, 2);
    options->addWidget(PictureGroupBox, 5, 0, 1, 2);
    layout->addWidget(OptionsPanel);

    auto *buttons = new QHBoxLayout;
    ShowOptionsSpeedButton = new QToolButton;
    ShowOptionsSpeedButton->setText(QStringLiteral("Options"));
    ShowOptionsSpeedButton->setCheckable(true);
    ShowOptionsConvertSpeedButton = new QToolButton;
    ShowOptionsConvertSpeedButton->setText(QStringLiteral("Convert"));
    ShowOptionsConvertSpeedButton->setCheckable(true);
    // Checked by default, so the options show for "Convert picture" even while the Options button
    // is off.
    ShowOptionsConvertSpeedButton->setChecked(true);
    OkayButton = new QPushButton(QStringLiteral("&Okay"));
    OkayNoErrorsButton = new QPushButton(QStringLiteral("O&kay (no errors)"));
    OkayAddPrefixButton = new QPushButton(QStringLiteral("Okay (add prefix)"));
    OkayReplacePrefixButton = new QPushButton(QStringLiteral("Okay (replace prefix)"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    OkayButton->setDefault(true);
    buttons->addWidget(ShowOptionsSpeedButton);
    buttons->addWidget(ShowOptionsConvertSpeedButton);
    buttons->addStretch(1);
    for (QPushButton *button :
         {OkayButton, OkayNoErrorsButton, OkayAddPrefixButton, OkayReplacePrefixButton, CancelButton})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // All four Okay buttons run the same OnOkay; only the kind passed in differs.
    connect(OkayButton, &QPushButton::clicked, this, [this] { OnOkay(okOkay); });
    connect(OkayNoErrorsButton, &QPushButton::clicked, this, [this] { OnOkay(okNoErrors); });
    connect(OkayAddPrefixButton, &QPushButton::clicked, this, [this] { OnOkay(okAddPrefix); });
    connect(OkayReplacePrefixButton, &QPushButton::clicked, this, [this] { OnOkay(okReplacePrefix); });
    connect(CancelButton, &QPushButton::clicked, this, &TFileForm::CancelButtonClick);
    connect(NewPrefixByCurrentButton, &QPushButton::clicked, this, &TFileForm::NewPrefixByCurrentButtonClick);
    connect(NewPrefixByCreationButton, &QPushButton::clicked, this, &TFileForm::NewPrefixByCreationButtonClick);
    // Either toggle recomputes whether the options panel shows.
    connect(ShowOptionsSpeedButton, &QToolButton::toggled, this, [this] { UpdateOptionsPanel(); });
    connect(ShowOptionsConvertSpeedButton, &QToolButton::toggled, this, [this] { UpdateOptionsPanel(); });
}

TFileForm::~TFileForm()
{
    // The shared pointer is cleared only when it points to this dialog.
    if (FileForm == this) FileForm = nullptr;
    // A pass let go of still works on this dialog; the program itself ends without waiting.
    if (heldPass) heldPass->WaitEnded(std::chrono::seconds(10));
}

void TFileForm::ReadSettings(TStoredTextList &list)
{
    // Each setting starts from the widget's current state and is then read over it.
    bool stopAfterCount = StopAfterCountCheckBox->isChecked();
    list.ReadBool("Main", "StopAfterCount", stopAfterCount);
    StopAfterCountCheckBox->setChecked(stopAfterCount);
    std::string format;
    list.ReadString("Main", "PictureConverterFormat", format, true, 31);
    const int formatIndex = PictureFormatComboBox->findText(Q(format));
    // A stored format that is not in the list gives index -1, which becomes the first format. An
    // empty list is left without a current item.
    if (PictureFormatComboBox->count() > 0) PictureFormatComboBox->setCurrentIndex(std::max(0, formatIndex));
    std::int32_t quality = 80;
    list.ReadInteger("Main", "PictureConverterQuality", quality, 0, 100);
    // Only a value found among the listed steps is selected by index.
    PictureQualityComboBox->setCurrentIndex(PictureQualityComboBox->findText(QString::number(quality)));
    bool normalize = false, showOptions = false, showConvert = true;
    list.ReadBool("Main", "NormalizePictureSize", normalize);
    list.ReadBool("Main", "ShowFileOptions", showOptions);
    list.ReadBool("Main", "ShowOptionsConvert", showConvert);
    NormalizeSizeCheckBox->setChecked(normalize);
    ShowOptionsSpeedButton->setChecked(showOptions);
    ShowOptionsConvertSpeedButton->setChecked(showConvert);
}

void TFileForm::WriteSettings(TStoredTextList &list)
{
    list.WriteBool("Main", "StopAfterCount", StopAfterCountCheckBox->isChecked());
    list.WriteString("Main", "PictureConverterFormat", S(PictureFormatComboBox->currentText()));
    bool valid = false;
    const int quality = PictureQualityComboBox->currentText().toInt(&valid);
    // Text that does not parse as a number is stored as 80.
    list.WriteInteger("Main", "PictureConverterQuality", valid ? quality : 80);
    list.WriteBool("Main", "NormalizePictureSize", NormalizeSizeCheckBox->isChecked());
    list.WriteBool("Main", "ShowFileOptions", ShowOptionsSpeedButton->isChecked());
    list.WriteBool("Main", "ShowOptionsConvert", ShowOptionsConvertSpeedButton->isChecked());
}

void TFileForm::UpdateOptionsPanel()
{
    // The panel shows when Options is pressed, or when Convert is pressed during a picture
    // conversion. adjustSize then resizes the dialog to fit.
    OptionsPanel->setVisible(ShowOptionsSpeedButton->isChecked() ||
                             (ShowOptionsConvertSpeedButton->isChecked() && operation == "Convert picture"));
    adjustSize();
}

void TFileForm::SetWorking(bool value)
{
    // While working, every Okay button, both toggles and the options are disabled. Cancel is never
    // touched here, so a run can always be stopped.
    working = value;
    for (QWidget *control : std::initializer_list<QWidget *>{OkayButton, OkayNoErrorsButton, OkayAddPrefixButton,
                                                             OkayReplacePrefixButton, ShowOptionsSpeedButton,
                                                             ShowOptionsConvertSpeedButton, OptionsPanel})
        control->setEnabled(!value);
    // On leaving the working state, the prefix buttons come back only for the operations that
    // allow a prefix.
    const bool prefixAllowed = OperationAllowsPrefix(operation);
    if (!value) {
        OkayAddPrefixButton->setEnabled(prefixAllowed);
        OkayReplacePrefixButton->setEnabled(prefixAllowed);
    }
}

void TFileForm::CancelButtonClick()
{
    // During a run this only raises stop. The walk checks stop between items, and the copy
    // progress callback returns !stop, so a copy in progress can end early.
    stop = true;
    if (!working) reject();
}

void TFileForm::closeEvent(QCloseEvent *event)
{
    // While working the window stays: closing it only asks the run to stop.
    if (working) {
        // The walk sees stop at its next check, and the window closes through the ending of
        // OnOkay.
        stop = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFileForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is routed to the same cancel. QDialog's own Escape handling would reject the dialog
    // even in the middle of a run.
    if (event->key() == Qt::Key_Escape) {
        CancelButtonClick();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        // Help topic 200 belongs to this dialog.
        TMainForm::OpenHelp(200);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFileForm::NewPrefixByCurrentButtonClick()
{
    // The time stamp ends in "_", so it stays apart from the name it prefixes.
    PrefixComboBox->setEditText(Q(TimeStampText() + "_"));
}

void TFileForm::NewPrefixByCreationButtonClick()
{
    TFunScope Fun(ThisUnit, "TFileForm::NewPrefixByCreationButtonClick");
    Fun.Run([&] {
        // The focused item is used when the column has one. Without a column, or with an empty
        // list, the source directory itself is used.
        const TFileListData *item = sourceColumn ? sourceColumn->Item(focusedIndex) : nullptr;
        const std::string focused = item && !sourceColumn->FileList->Empty ? item->Title : sourcePath;
        TFileInfo info;
        info.Load(focused);
        // A load failure is kept in Fun and shown by ShowIfFailed. The prefix is left as it was.
        if (Fun.CalleeFailed()) return;
        PrefixComboBox->setEditText(Q(TimeStampText(info.created) + "_"));
    });
    Fun.ShowIfFailed("Failed to set prefix.");
}

// ---- Opening ----------------------------------------------------------------------------------

bool TFileForm::Dialog(bool needsDestination,
                       const std::string &operationText,
                       bool fromDrop,
                       bool sourceItself,
                       const std::string &givenPrefix,
                       const std::string &destination,
                       const std::string &sourceDirectory,
                       int focused,
                       TColumn *column)
{
    // A missing column or an empty list refuses without any message.
    if (!column || column->FileList->Empty) return false;
    // A column backed by a container must match its container's items before any of them is worked
    // on.
    if (column->ContainerIndex >= 0 && !column->IsSynchronized()) {
        TFunScope Fun(ThisUnit, "TFileForm::Dialog");
        Fun.Panic("Column and container items are not synchronized. You must reload the column.");
        // The panic has been raised in Fun; its status is cleared so that later scopes start
        // clean.
        Fun.Local.Reset(fsPerfect);
        return false;
    }
    std::vector<TFileOperationItem> chosen;
    // Each item keeps its column index, so that OnItemDone can deselect exactly the items the run
    // finished.
    const auto itemOf = [column](int index) {
        const TFileListData *item = column->Item(index);
        return TFileOperationItem{item->Title, item->Kind == ikDirectory, index};
    };
    const int count = column->FileList->Count();
    // A selection always wins over the focus. With neither, chosen stays empty, and Prepare then
    // refuses unless the source directory itself is the item.
    if (column->SelectedCount > 0) {
        for (int i = 0; i < count; ++i)
            if (column->Item(i)->Selected) chosen.push_back(itemOf(i));
    } else if (focused >= 0 && focused < count) {
        chosen.push_back(itemOf(focused));
    }
    if (!Prepare(needsDestination, operationText, fromDrop, sourceItself, givenPrefix, destination,
                 sourceDirectory, chosen, column->SelectedCount > 0))
        return false;
    // These fields are set after Prepare, because Prepare clears archive and archiveInner.
    sourceColumn = column;
    archive = column->Archive;
    archiveInner = column->ArchiveInner;
    focusedIndex = focused;
    // Finished items are deselected as they are delivered, on the window's thread, by
    // DeliverDoneItems.
    OnItemDone = [column](int index) { column->SelectItem(index, false); };
    if (MainForm) {
        // Centred vertically on the main window.
        const QRect main = MainForm->frameGeometry();
        const QSize size = sizeHint();
        // The dialog is centred both ways. std::max keeps a dialog that is larger than the main
        // window at the main window's top-left corner. For example, a main window 800 wide and a
        // dialog 500 wide give a left edge 150 in from the main window.
        move(main.left() + std::max(0, (main.width() - size.width()) / 2),
             main.top() + std::max(0, (main.height() - size.height()) / 2));
    }
    // The last run left the focus on Cancel (the Okay buttons are disabled while working):
    // every opening starts on Okay, so that Enter confirms.
    OkayButton->setFocus(Qt::OtherFocusReason);
    // OnOkay accepts at the end of every run. Cancel rejects only when no run is going on.
    const bool accepted = exec() == QDialog::Accepted;
    // Both are cleared once the dialog closes, so nothing calls back into the column afterwards.
    OnItemDone = nullptr;
    sourceColumn = nullptr;
    return accepted;
}

bool TFileForm::Prepare(bool needsDestination,
                        const std::string &operationText,
                        bool fromDrop,
                        bool sourceItself,
                        const std::string &givenPrefix,
                        const std::string &destination,
                        const std::string &sourceDirectory,
                        const std::vector<TFileOperationItem> &chosen,
                        bool selected)
{
    // Each refusal here returns false without a message, and Dialog then never shows.
    if (needsDestination && destination.empty()) return false;
    if ((!sourceItself && chosen.empty()) || !OverwriteForm) return false;
    // heldPass is set only by ProcessAll, when its wait for a pass gave up.
    if (heldPass) {
        // The last run's pass, let go of while a file system held it, still works on this
        // dialog: a new run waits for it a moment, and is refused while it is held.
        if (!heldPass->WaitEnded(std::chrono::milliseconds(500))) {
            ShowWarningMessage("The last file operation still waits for the file system.");
            return false;
        }
        // The pass has ended, so its bridge can go.
        heldPass.reset();
    }
    // Everything one run reads is reset here. The counters, stop and the prefix choices start
    // fresh on every opening.
    items = chosen;
    itemsSelected = selected;
    archive.clear();
    archiveInner.clear();
    ResetCounters();
    // The first pass is a counting pass. OnOkay sets this again before each pass.
    counting = true;
    stop = false;
    suppressErrors = false;
    prefixMode = pmNone;
    prefixUsed = false;
    // operationAtStart is kept so that CheckOperation can detect that operation changed in the
    // middle of a run.
    operation = operationAtStart = operationText;
    processSourceItself = sourceItself;
    // sourcePath always ends with a delimiter. PrefixApplies and FindItemOntoItself depend on
    // that.
    sourcePath = IncludeTrailingBackslash(FullPath(sourceDirectory));
    destinationPath.clear();
    if (!destination.empty()) {
        // A dropped destination is first resolved through GetWhenReference.
        if (fromDrop) {
            const std::string dropped =
                IsDrivePath(destination) ? IncludeTrailingBackslash(destination.substr(1)) : destination;
            // The status of the resolution is cleared, so a failure there does not fail the
            // preparation.
            const std::string target = GetWhenReference(FullPath(dropped));
            FunStatContext.Reset(fsPerfect);
            destinationPath = IncludeTrailingBackslash(target);
        } else {
            // For a destination that was not dropped, only the directory part of its full path is
            // kept.
            destinationPath = ExtractDirectory(FullPath(destination));
        }
    }
    currentSource = currentDestination = {};
    clipboardText.Clear();
    // The remembered overwrite answer is forgotten at each opening.
    OverwriteForm->Reset();
    // Compare starts with ocOverwriteAllOlder as the remembered answer. ProcessFile counts each
    // compared file the question lets proceed as newer in the source.
    if (operation == "Compare") OverwriteForm->overwriteChoice = ocOverwriteAllOlder;
    setWindowTitle(Q(operation + (fromDrop ? " (from drop)" : "")));
    TotalInfoLabel->clear();
    // The question names the count for a selection, and the single item's path for the focused
    // item.
    if (selected) {
        CurrentInfoLabel->setText(Q(operation + " " + std::to_string(items.size()) + " selected files / directories?"));
        SourceLabel->setText(Q(sourcePath));
    } else {
        CurrentInfoLabel->setText(Q(operation + " focused file / directory?"));
        SourceLabel->setText(Q(sourceItself || items.empty() ? sourcePath : items.front().Title));
    }
    DestinationLabel->setText(Q(destinationPath));
    SetWorking(false);
    // Cancel is enabled explicitly, since SetWorking never enables or disables it.
    CancelButton->setEnabled(true);
    const bool prefixAllowed = OperationAllowsPrefix(operation);
    PrefixGroupBox->setEnabled(prefixAllowed);
    PictureGroupBox->setEnabled(operation == "Convert picture");
    IgnoreEncryptionCheckBox->setEnabled(operation == "Copy");
    IncludeFilterComboBox->setEditText(QString());
    ExcludeFilterComboBox->setEditText(QString());
    // A prefix that is not in the history list is dropped. A prefix given by the caller overrides
    // it.
    if (PrefixComboBox->findText(PrefixComboBox->currentText()) < 0) PrefixComboBox->setEditText(QString());
    if (!givenPrefix.empty()) PrefixComboBox->setEditText(Q(givenPrefix));
    UpdateOptionsPanel();
    return true;
}

void TFileForm::ResetCounters()
{
    // fileFraction -1 means that no file is in progress, so the info text leaves the File part
    // out.
    errors = directories = files = commonFiles = newerFiles = 0;
    processedSize = requiredSize = 0;
    fileFraction = -1;
}

// ---- The run ------------------------------------------------------------------------------------

bool TFileForm::FiltersInUse() const
{
    // A filter is in use when either resolved filter is non-empty.
    return !includeFilter.empty() || !excludeFilter.empty();
}

bool TFileForm::NeedsCounting() const
{
    // These three operations skip the counting pass, and with it the before and after looks at the
    // destination.
    if (IsOneOf(operation, {"Clip title of", "Compare", "Copy as link"})) return false;
    // An unfiltered recycle sends whole items to the trash without counting them first. With
    // filters in use, it is counted like the others.
    return operation != "Recycle" || FiltersInUse();
}


void TFileForm::OnOkay(TOkayKind kind)
{
    // A click that arrives while a run is going on is ignored.
    if (working) return;
    TFunScope Fun(ThisUnit, "TFileForm::OnOkay");
    bool ran = false;
    Fun.Run([&] {
        const std::string include = S(IncludeFilterComboBox->currentText());
        const std::string exclude = S(ExcludeFilterComboBox->currentText());
        prefix = S(PrefixComboBox->currentText());
        // The same set of characters is refused in both filters, before anything is touched.
        static const char *const filterRefused = "<>|\":\\/";
        if (HoldsAnyOf(include, filterRefused)) {
            ShowWarningMessage("Invalid include file name filter.");
            return;
        }
        if (HoldsAnyOf(exclude, filterRefused)) {
            ShowWarningMessage("Invalid exclude file name filter.");
            return;
        }
        if (!IsValidNamePrefix(prefix)) {
            ShowWarningMessage("Invalid file name prefix.");
            return;
        }
        // Replacing with an empty prefix is allowed. Only adding needs a prefix.
        if (kind == okAddPrefix && prefix.empty()) {
            ShowWarningMessage("Empty file name prefix.");
            return;
        }
        // A share that stopped answering refuses the run here, instead of holding the window at
        // the run's first look at it.
        for (const std::string &place : {archive.empty() ? sourcePath : archive, destinationPath}) {
            // For an archive, the archive file is checked instead of the source directory.
            if (FileSystemAnswers(Fun, place)) continue;
            // Marked as ran, so the dialog closes through the common ending below instead of
            // staying open for a correction.
            ran = true;
            return;
        }
        ran = true;
        // "Okay (no errors)" runs without asking about each failed item. The errors are still
        // counted.
        suppressErrors = kind == okNoErrors;
        prefixUsed = kind == okAddPrefix || kind == okReplacePrefix;
        prefixMode = kind == okAddPrefix ? pmAdd : (kind == okReplacePrefix ? pmReplace : pmNone);
        // An empty box stays empty. Any other text goes through ResolveNamedFilter, so a named
        // filter becomes its wildcards.
        includeFilter = include.empty() ? std::string() : ResolveNamedFilter(include);
        excludeFilter = exclude.empty() ? std::string() : ResolveNamedFilter(exclude);
        // From here on, every return reaches the ending below, which calls SetWorking(false)
        // again.
        SetWorking(true);
        if (operation == "Convert picture") {
            // The picture encoders fill the format list; without one there is nothing to
            // convert to.
            if (!GetPictureConverterID(
                    S(PictureFormatComboBox->currentText()), pictureExtension, pictureEncoder)) {
                Fun.Raise("Failed to get format information.", currentSource, currentDestination);
                return;
            }
            bool valid = false;
            // For example, "80" gives 0.8. Text that is not a number, or a value outside 0 to 100
            // such as "150", gives 1.
            const double quality = PictureQualityComboBox->currentText().toDouble(&valid) / 100;
            pictureQuality = valid && quality >= 0 && quality <= 1 ? quality : 1;
            // Normalizing needs at least one of the two normalize options to be set.
            if (NormalizeSizeCheckBox->isChecked() && !ProgramOptions.NormalizeThumbWidth &&
                !ProgramOptions.NormalizeThumbHeight) {
                ShowWarningMessage(
                    "The size of thumb pictures is not normalized.\nFirst, change this in the options dialog.");
                return;
            }
        }
        // The archive branch has no counting pass. The counters are reset so that the figures show
        // the extraction alone.
        if (!archive.empty()) {
            // An archive is read-only: its members are only copied out.
            if (operation != "Copy") {
                Fun.Raise("An archive is read-only: its members can only be copied out of it.", archive);
                return;
            }
            // counting is false, so errors are shown as they happen during the extraction.
            counting = false;
            ResetCounters();
            RefreshInfo();
            ExtractFromArchive();
            if (Fun.CalleeFailed()) return;
            fileFraction = -1;
            RefreshInfo();
            ReportErrorCount(errors);
            return;
        }
        // Only these three operations write file content to the destination.
        const bool transfers = IsOneOf(operation, {"Copy", "Convert picture", "Move"});
        // Reset for each run. destinationFree -1 means the free space is unknown, and the space
        // question is then skipped.
        leaveStreams = false;
        // The encryption question comes up only when the after step finds a destination without
        // encryption.
        destinationFree = -1;
        destinationEncrypts = true;
        // The looks at the destination run with the counting pass (every transfer counts), on its
        // thread: a share that stops answering holds that thread only.
        const auto before = [this, transfers] {
            // An item onto itself would be merged with itself and its directories removed: the
            // run is refused before anything is touched.
            std::string sameSource, sameDestination;
            // FindItemOntoItself compares each item with the name the walk would give it at the
            // destination.
            if (transfers && FindItemOntoItself(sameSource, sameDestination)) {
                TFunScope Same(ThisUnit, "TFileForm::OnOkay");
                Same.Raise("Source and destination are the same.", sameSource, sameDestination);
                return false;
            }
            // -1 means that the destination keeps named streams, so the counting pass does not
            // count them. 0 starts the count.
            if (transfers) streamsFound = SupportsNamedStreams(destinationPath) ? -1 : 0;
            // The probe's failure is cleared, so that it does not fail the pass.
            FunStatContext.Reset(fsPerfect);
            return true;
        };
        const auto after = [this, transfers] {
            // A move within one root is a rename that needs no space, so the free space is
            // measured only for the other transfers.
            if (transfers && (operation != "Move" || !SameRoot(sourcePath, destinationPath)))
                destinationFree = GetPartitionFreeSize(destinationPath);
            // encryptedFound is set by the counting pass, so the destination is probed only when
            // encrypted files were found.
            if (IsOneOf(operation, {"Copy", "Move"}) && encryptedFound)
                destinationEncrypts = SupportsEncryption(destinationPath);
            FunStatContext.Reset(fsPerfect);
        };
        FunStatContext.Reset(fsPerfect);
        // The counting pass fills requiredSize, encryptedFound and streamsFound for the checks
        // that follow.
        if (NeedsCounting()) {
            TotalInfoLabel->setText(QStringLiteral("Calculating total space..."));
            counting = true;
            ProcessAll(before, after);
            if (Fun.CalleeFailed() || stop) return;
            // A Cancel that came while counting is taken before anything is touched.
            QApplication::processEvents();
            // processEvents has just delivered any pending Cancel click.
            if (stop) return;
            // The totals of the counting pass stay shown while the questions below are asked.
            TotalInfoLabel->setText(Q(FileOperationInfoText(errors, directories, files, processedSize,
                                                            elapsedWatch.Elapsed(), -1)));
        }
        // The next pass performs the operation.
        counting = false;
        // Compare is never stopped after counting, because it skips counting.
        if (StopAfterCountCheckBox->isChecked() && operation != "Compare" &&
            !AskYesNo("Continue with processing?"))
            return;
        // For example, with 1000 bytes free and 1500 required, the user is asked. When free space
        // was not measured, there is no question.
        if (destinationFree >= 0 && static_cast<std::uint64_t>(destinationFree) < requiredSize &&
            !AskYesNo("There is not enough space at destination.\nClick \"Okay\" to CONTINUE."))
            return;
        // streamsFound is above zero only when the destination lacks named streams and the
        // counting pass found some.
        if (transfers && streamsFound > 0) {
            if (!AskToLeaveStreams()) return;
            leaveStreams = true;
        }
        if (IsOneOf(operation, {"Copy", "Move"}) && encryptedFound && !destinationEncrypts &&
            !IgnoreEncryptionCheckBox->isChecked()) {
            if (!AskYesNo("You are attempting to process encrypted files, but the destination partition\n"
                          "doesn't support encryption, and the \"Ignore encryption warnings\" check-box\n"
                          "is not checked.\n\nClick \"Okay\" to check the \"Ignore encryption warnings\" "
                          "check-box and CONTINUE."))
                return;
            // The box is checked, so the answer holds for the rest of this dialog's use.
            IgnoreEncryptionCheckBox->setChecked(true);
        }
        // The counters start again from zero, so the figures shown at the end are those of the
        // performing pass.
        ResetCounters();
        RefreshInfo();
        ProcessAll();
        if (Fun.CalleeFailed()) return;
        fileFraction = -1;
        if (stop) {
            RefreshInfo();
            ReportErrorCount(errors);
            return;
        }
        // Compare and "Clip title of" gather lines into clipboardText during the walk.
        if (IsOneOf(operation, {"Compare", "Clip title of"})) {
            // The terminating NUL lets the buffer's data be read as a C string.
            clipboardText.AddNull();
            const std::string text = reinterpret_cast<const char *>(clipboardText.Data());
            clipboardText.Clear();
            if (!text.empty()) CopyTextToClipboard(text);
            FunStatContext.Reset(fsPerfect);
        }
        RefreshInfo();
        // Compare ends with its own summary instead of the error count.
        if (operation == "Compare")
            ShowInfoMessage("There are " + std::to_string(newerFiles) + " newer files in source (" +
                            std::to_string(commonFiles) + " are common).\n" + InfoText());
        else
            ReportErrorCount(errors);
    });
    if (!ran && !Fun.Failed()) return; // a refused entry: the dialog stays for a correction
    // Each filter text enters its own history.
    AddComboHistory(IncludeFilterComboBox);
    AddComboHistory(ExcludeFilterComboBox);
    // Each box also gets the other box's text, so both lists offer both filters.
    AddComboHistory(IncludeFilterComboBox, S(ExcludeFilterComboBox->currentText()));
    AddComboHistory(ExcludeFilterComboBox, S(IncludeFilterComboBox->currentText()));
    // A prefix is remembered only when a prefix button was used.
    if (prefixUsed) AddComboHistory(PrefixComboBox);
    // The list is repainted to show the items deselected.
    if (sourceColumn) sourceColumn->FileList->update();
    SetWorking(false);
    Fun.ShowIfFailed("Failed to " + operation + ".");
    // Every run, whether it failed or was stopped, ends by accepting the dialog.
    accept();
}

bool TFileForm::WritesDestination() const
{
    // Only the performing pass of a transfer writes to the destination.
    return !counting && IsOneOf(operation, {"Copy", "Convert picture", "Move"});
}

void TFileForm::ProcessAll(const std::function<bool()> &before, const std::function<void()> &after)
{
    // These are read here, on the window's thread, so the pass works from plain fields instead of
    // widgets.
    recurseWithPrefix = RecurseSubdirectoriesCheckBox->isChecked();
    normalizePictures = NormalizeSizeCheckBox->isChecked();
    // A moved item is followed only in a column that is backed by a container.
    followMoves = operation == "Move" && sourceColumn && sourceColumn->ContainerIndex >= 0;
    doneItems.clear();
    // A progress the caller set is called on its thread (a test's person acts there); the
    // dialog's own is shown by the walk.
    const bool callersProgress = static_cast<bool>(FileUnitLoader.OnCopyProgress);
    // The status is shared instead of captured by reference, because the pass can outlive this
    // call when the wait for it gives up.
    const auto outcome = std::make_shared<TFunStatContext>();
    const auto pass = [this, callersProgress, outcome, before, after] {
        // The walk's copies call this with the fraction of the current file, and a false return
        // ends that copy.
        ThisThreadCopyProgress = [this, callersProgress](double fraction) {
            if (!callersProgress) {
                Progress(fraction);
                return !stop;
            }
            bool goOn = false;
            // The caller's own progress is called on the caller's thread. If it was unset in the
            // meantime, the copy goes on.
            Platform::OnCallerThread([&] {
                goOn = !FileUnitLoader.OnCopyProgress || FileUnitLoader.OnCopyProgress(fraction);
            });
            return goOn && !stop;
        };
        // A refused before step skips the walk, and with it the after step. A stop during the walk
        // also skips the after step.
        FunStatContext.Reset(fsPerfect);
        if (!before || before()) {
            WalkAll();
            if (after && !stop) after();
        }
        *outcome = FunStatContext;
        // The pass's status is carried back through outcome into the waiting thread's
        // FunStatContext.
        ThisThreadCopyProgress = nullptr;
    };
    // When copies stay on the calling thread, the pass runs inline and its results are taken over
    // at once.
    if (Platform::CopiesStayOnCallingThread()) {
        pass();
        FunStatContext = *outcome;
        DeliverDoneItems();
        return;
    }
    const auto bridge = std::make_shared<Platform::TCallerBridge>();
    // While the pass runs on its own thread, the window keeps taking events through the second
    // function. That function also reports whether to keep waiting, which it stops doing once stop
    // is raised.
    const bool ended = bridge->Run(pass, [this] {
        QApplication::processEvents();
        return !stop;
    });
    if (!ended) {
        // The pass still works on this dialog. It is kept so that Prepare and the destructor wait
        // for it, and stop tells it to end.
        heldPass = bridge;
        stop = true;
        TFunScope Fun(ThisUnit, "TFileForm::ProcessAll");
        Fun.Raise("The file system does not answer.", sourcePath, destinationPath);
        return;
    }
    FunStatContext = *outcome;
    DeliverDoneItems();
}

void TFileForm::DeliverDoneItems()
{
    // The list is moved out before the callbacks run. The clear makes sure doneItems is empty,
    // whatever state the move left it in.
    const std::vector<int> done = std::move(doneItems);
    doneItems.clear();
    if (OnItemDone)
        for (const int index : done) OnItemDone(index);
}

void TFileForm::FollowMoved(const std::string &source, const std::string &destination)
{
    // Only a move in a column backed by a container follows its items.
    if (!followMoves) return;
    // The column is a widget, so it is updated on the window's thread. sourceColumn is checked
    // there because it can be cleared in the meantime.
    Platform::OnCallerThread([&] {
        if (sourceColumn) sourceColumn->FollowMovedItem(source, destination);
    });
}

void TFileForm::WalkAll()
{
    // Both watches restart for each pass. lastEventsTime 0 lets the first Progress take events at
    // once.
    refreshWatch.Start();
    elapsedWatch.Start();
    lastEventsTime = 0;
    // Resolved once per pass. ProcessDir compares with it only for top-level directories.
    realDestination = RealOf(destinationPath);
    depth = 0;
    // The records of what was made belong to one pass, so Confirm knows only what the performing
    // pass itself made.
    ForgetMade();
    copiedFiles.clear();
    sweptFolders.clear();
    destinationWalk.Close();
    // The error from opening the destination is kept, so that each item written there can report
    // it.
    destinationError = 0;
    // The destination folder is held open for the whole run: what is made below it is named
    // relative to it, never through its path again.
    if (WritesDestination() && !destinationPath.empty()) {
        // The destination folder's own stale temporaries are swept once it is open.
        if (destinationWalk.Open(destinationPath)) SweepDestinationFolder();
        else destinationError = Platform::LastErrorCode();
    }
    // A run with no selection takes either the source directory itself or the single focused item.
    // A selection is taken item by item until stop.
    if (!itemsSelected) {
        if (processSourceItself) Choose(true, sourcePath, destinationPath);
        else if (!items.empty()) Choose(items.front().IsDirectory, items.front().Title, destinationPath);
    } else {
        for (const TFileOperationItem &item : items) {
            if (stop) break;
            Choose(item.IsDirectory, item.Title, destinationPath);
            // An item's index is recorded only in the performing pass, and only when the run was
            // not stopped during that item.
            if (!counting && !stop && item.Index >= 0) doneItems.push_back(item.Index);
        }
    }
    destinationWalk.Close();
    copiedFiles.clear();
}

void TFileForm::SweepDestinationFolder()
{
    // A copy killed earlier on a file system without unnamed files left its temporary here.
    if (!sweptFolders.insert({destinationWalk.Device(), destinationWalk.Inode()}).second) return;
    // sweptFolders holds the device and inode of each folder already swept, so a folder reached
    // through two names is swept only once per run.
    Platform::SweepStaleTemporariesAt(destinationWalk.Handle());
}

void TFileForm::ReportIfFailed(TFunScope &Fun, const std::string &message)
{
    // Each failure is reported once, where it happened, and cleared so that the callers go on;
    // a Panic has been shown already and stops the run.
    Fun.CalleeFailed();
    // Fun.CalleeFailed() first brings a failure left by a callee into Fun.Local, so that failure
    // is handled here too.
    if (!Fun.Local.IsError()) return;
    if (Fun.Local.status == fsPanic) {
        stop = true;
        return;
    }
    // A copy the user cancelled is no failure to show.
    if (!(stop && Fun.Local.systemErrorCode == ECANCELED)) ReportItemError(message, Fun.Local);
    // Both statuses are cleared, so the caller goes on with its next item.
    Fun.Local.Reset(fsPerfect);
    FunStatContext.Reset(fsPerfect);
}

void TFileForm::Choose(bool isDirectory, const std::string &path, const std::string &destination)
{
    TFunScope Fun(ThisUnit, "TFileForm::Choose");
    Fun.Run([&] {
        // A trailing delimiter is cut, except on a one-character path. For example, "/a/b/"
        // becomes "/a/b".
        const std::string title =
            path.size() > 1 && path.back() == PathDelimiter ? path.substr(0, path.size() - 1) : path;
        // The root, a drive path and the empty path are never worked on as items.
        if (IsDrivePath(title) || title.empty() || title == "/") {
            Fun.Raise("Can not find file.", path);
            return;
        }
        // The item's folder is the one the user chose; from there on nothing is followed.
        Platform::TWalkEntry entry;
        // The item is named relative to its parent folder, which sourceWalk holds open from here
        // on.
        entry.Name = ExtractName(title);
        // The status is read without following a link.
        if (!sourceWalk.Open(ExtractDirectory(title)) || !sourceWalk.Status(entry.Name, entry.Status, false)) {
            Fun.RaiseLastError("Failed to access file.", path);
            return;
        }
        // A link to a directory is one item: never entered.
        const bool directory = isDirectory && entry.Status.IsDirectory && !entry.Status.IsSymbolicLink;
        // "Copy as link" takes the item by its path. The other operations go through the walk's
        // handle and name.
        if (operation == "Copy as link") CopyAsLink(title, destination, directory);
        else if (directory) ProcessDir(entry.Name, destination);
        else ProcessFile(entry, destination);
    });
    // The walk is closed after each item, on success and on failure.
    sourceWalk.Close();
    // Each item's failure is reported here, so the next item still runs.
    ReportIfFailed(Fun, "Failed to " + operation + ".");
}

bool TFileForm::EnterDestinationFolder(TFunScope &Fun,
                                       const std::string &source,
                                       const std::string &name,
                                       const std::string &destination)
{
    // The same message is used for every failure below.
    const std::string failed = "Failed to " + operation + " directory.";
    // A path that is too long reports ENAMETOOLONG. A destination folder that is not open reports
    // the error from opening it, or EBADF when there was none.
    if (destination.size() > MaximumPathLength || !destinationWalk.IsOpen()) {
        Fun.Raise(failed, source, destination,
                  destination.size() > MaximumPathLength ? ENAMETOOLONG : (destinationError ? destinationError : EBADF));
        return false;
    }
    // Made private: it gets the source's mode once its content is there.
    const bool made = Platform::MakePrivateDirectoryAt(destinationWalk.Handle(), name);
    // EEXIST is accepted: the existing entry is merged into.
    if (!made && Platform::LastErrorCode() != EEXIST) {
        Fun.RaiseLastError(failed, source, destination);
        return false;
    }
    // An existing entry of that name is merged into only when it is a folder itself.
    if (!destinationWalk.Enter(name)) {
        // The code is taken before any other call can change it.
        const int code = Platform::LastErrorCode();
        // ELOOP means that the existing name is a link, which Enter does not follow. It is
        // reported as ENOTDIR, since the name belongs to something that is not a folder.
        Fun.Raise(failed, source, destination, code == ELOOP ? ENOTDIR : code);
        return false;
    }
    // A folder made here belongs to the run, and so does everything inside it.
    if (made) {
        RecordMadeDirectory(destination);
        return true;
    }
    // Merging into a directory this run made (another spelling of its name on a case-blind
    // file system): what lies inside is the run's own as well.
    Platform::TEntryStatus status;
    // The identity of the entered folder lets MadeByThisRun match it against the recorded device
    // and inode pairs.
    status.Device = destinationWalk.Device();
    status.Inode = destinationWalk.Inode();
    if (MadeByThisRun(destination, status)) RecordMadeDirectory(destination);
    // The merged folder is swept, the first time the run reaches it.
    SweepDestinationFolder();
    return true;
}

void TFileForm::ProcessDir(const std::string &name, const std::string &destinationParent)
{
    if (stop) return;
    // depth 1 is a top-level item. ProcessDir resolves real paths only there.
    ++depth;
    // The path is built before sourceWalk enters the folder.
    const std::string source = sourceWalk.PathOf(name);
    bool countDirectory = true;
    TFunScope Fun(ThisUnit, "TFileForm::ProcessDir");
    Fun.Run([&] {
        currentSource = source;
        currentDestination = destinationParent;
        // A changed operation is a panic, and it ends the whole run.
        CheckOperation();
        if (Fun.CalleeFailed()) {
            stop = true;
            return;
        }
        const bool performing = !counting;
        // Without filters, Recycle sends the whole directory at once. With filters, each file that
        // passes them is recycled by itself.
        if (performing && operation == "Recycle" && !FiltersInUse()) {
            RecycleFile(source);
            Fun.CalleeFailed();
            return;
        }
        const bool transfers = IsOneOf(operation, {"Copy", "Convert picture", "Move"});
        // A directory's own streams are carried like a file's.
        if (counting && streamsFound != -1) {
            // A directory's named streams add to the count like a file's.
            streamsFound += std::max(0, GetFileStreamsCount(source));
            FunStatContext.Reset(fsPerfect);
        }
        // Below the top directory the destination cannot lie inside unless it does at the top,
        // so the real paths are resolved only there.
        if ((transfers || operation == "Compare") &&
            (IsPathInside(source, destinationParent) ||
             (depth == 1 && IsPathInside(RealOf(source), realDestination)))) {
            // For example, a source of "/a" with a destination of "/a/b" is refused, as it would
            // copy into itself without end.
            Fun.Raise("Can not " + operation + " recursively.", source, destinationParent);
            return;
        }
        // topName, when set, renames only the top source directory.
        const std::string destinationName = !topName.empty() && source == topSource ? topName : name;
        const std::string destination = IncludeTrailingBackslash(destinationParent) + destinationName;
        // A taken name on a case-blind file system may be the source itself under another
        // spelling.
        const bool taken = transfers && Platform::PathTaken(destination);
        if (taken && Platform::SameFileByFileSystem(source, destination)) {
            Fun.Raise("Source and destination are the same.", source, destination);
            return;
        }
        // Both ends are named relative to their open folders.
        const TFileAt from{sourceWalk.Handle(), name, source};
        const TFileAt to{destinationWalk.Handle(), destinationName, destination};
        // The whole directory is renamed in one step only when nothing inside it needs handling
        // one by one: no filters, no existing target, and no prefix applied below the top.
        if (performing && operation == "Move" && !FiltersInUse() && !taken &&
            !(prefixUsed && recurseWithPrefix) && SameRoot(source, destinationParent)) {
            // The status is cleared before the move, so that CalleeFailed sees only the move's own
            // failure.
            FunStatContext.Reset(fsPerfect);
            MyMoveFileAt(from, to, false, leaveStreams);
            if (!Fun.CalleeFailed()) {
                RecordMadeDirectory(destination);
                FollowMoved(source, destination);
                return;
            }
            // Two mounts of one file system: the files move one by one.
            if (Fun.Local.systemErrorCode != EXDEV) return;
            // After EXDEV, the status is cleared and the directory is handled entry by entry
            // below.
            Fun.Local.Reset(fsPerfect);
            FunStatContext.Reset(fsPerfect);
        }
        // Entered without following a link: a folder swapped for a link since it was listed is
        // acted on as the link it now is.
        if (!sourceWalk.Enter(name)) {
            // The code is taken before the status call below changes it.
            const int code = Platform::LastErrorCode();
            Platform::TWalkEntry now;
            now.Name = name;
            if ((code == ELOOP || code == ENOTDIR) && sourceWalk.Status(name, now.Status, false) &&
                !now.Status.IsDirectory) {
                // The item is counted as a file instead, by ProcessFile.
                countDirectory = false;
                ProcessFile(now, destinationParent);
                return;
            }
            Fun.Raise("Can not find file.", source, {}, code);
            return;
        }
        // Its times before its entries are handled (a move takes them out).
        Platform::TEntryStatus before;
        // The times are read before any entry is handled, and CopyDirectoryMetadata later sets
        // them on the copy.
        Platform::EntryStatusAt(sourceWalk.Handle(), ".", before, false);
        // The destination folder is entered only during a performing transfer, and never when it
        // is the source itself.
        const bool entered = performing && transfers && destination != source &&
                             EnterDestinationFolder(Fun, source, destinationName, destination);
        // In the counting pass, and for operations that write nothing, entered is false without a
        // failure, and the entries are still walked.
        if (!entered && Fun.Failed()) {
            sourceWalk.Leave();
            return;
        }
        // The destination folder is open below destinationWalk only when entered is true.
        ProcessEntries(Fun, destination);
        // The copy's folder gets the source's owner, attributes, mode and times once its content
        // is done, also after a cancel or a failure: never more open than its source.
        if (entered) {
            // leaveStreams tells the metadata copy that the user agreed to lose named streams.
            const bool kept =
                Platform::CopyDirectoryMetadata(sourceWalk.Handle(), destinationWalk.Handle(), leaveStreams, &before);
            // The code is taken before Leave can change it.
            const int code = Platform::LastErrorCode();
            destinationWalk.Leave();
            // A failure raised earlier keeps priority over the metadata failure.
            if (!kept && !Fun.Failed()) Fun.Raise("Failed to " + operation + " directory.", source, destination, code);
        }
        sourceWalk.Leave();
        // The source directory is removed only after a performing pass that had no failure and no
        // stop.
        if (!performing || stop || Fun.Failed()) return;
        // Delete, Move and unfiltered Recycle remove the emptied directory.
        if (IsOneOf(operation, {"Delete", "Move"}) || (operation == "Recycle" && !FiltersInUse())) {
            // It is removed by name from its parent, which sourceWalk holds open.
            if (!sourceWalk.RemoveDirectory(name)) {
                const int code = Platform::LastErrorCode();
                // A filtered move leaves the directories that still hold files left out.
                if (!(operation == "Move" && FiltersInUse() && (code == ENOTEMPTY || code == EEXIST)))
                    Fun.Raise("Failed to " + operation + " directory.", source, {}, code);
            }
        }
    });
    // A directory counts even when it failed, but not when it turned out to be a link.
    if (countDirectory) ++directories;
    ReportIfFailed(Fun, "Failed to " + operation + " directory content.");
    // depth goes back to the parent's level on every way out.
    --depth;
}

void TFileForm::ProcessEntries(TFunScope &Fun, const std::string &destination)
{
    // The entries are read first: the directory changes while they are handled.
    std::vector<Platform::TWalkEntry> entries;
    // The whole listing is read before any entry is handled.
    if (!sourceWalk.List(entries)) {
        const int code = Platform::LastErrorCode();
        // When nothing at all could be listed, the directory counts as missing. A partial listing
        // is reported as a failure of its content.
        if (entries.empty()) Fun.Raise("Can not find file.", sourceWalk.Path(), {}, code);
        else Fun.Raise("Failed to " + operation + " directory content.", sourceWalk.Path(), {}, code);
        return;
    }
    for (const Platform::TWalkEntry &entry : entries) {
        if (stop) break;
        // The path is built through the open folder, so it names the entry as the walk reached it.
        const std::string path = sourceWalk.PathOf(entry.Name);
        // An entry that cannot be read, or whose path is longer than the program keeps, is one
        // counted failure; the run goes on.
        if (entry.Error != 0 || path.size() > MaximumPathLength) {
            // A separate status is used, so that the unreadable entry does not fail the whole
            // directory.
            TFunStatContext failure;
            failure.Raise(fsError, ThisUnit, "TFileForm::ProcessDir", __LINE__, "Failed to access file.", path, {},
                          entry.Error != 0 ? entry.Error : ENAMETOOLONG);
            // The failure is counted in errors, and shown unless errors are suppressed.
            ReportItemError("Failed to " + operation + " directory content.", failure);
            // The entry counts as a processed file.
            ++files;
            continue;
        }
        // Only a real directory is entered. Links, files and special files go to ProcessFile.
        if (entry.Status.IsDirectory && !entry.Status.IsSymbolicLink) ProcessDir(entry.Name, destination);
        else ProcessFile(entry, destination);
        // The status is cleared after each entry, so one entry's failure does not reach the next.
        FunStatContext.Reset(fsPerfect);
    }
}

// The path with every symbolic link resolved; the path itself when it cannot be resolved.
std::string TFileForm::RealOf(const std::string &path)
{
    // A path that resolves gets a trailing delimiter, the same form as sourcePath and
    // destinationPath.
    std::string resolved;
    return Platform::RealPath(path, resolved) ? IncludeTrailingBackslash(resolved) : path;
}

bool TFileForm::StartItem(const std::string &source, const std::string &destinationDirectory)
{
    // The paths are kept for RefreshInfo and for the panic message of CheckOperation.
    currentSource = source;
    currentDestination = destinationDirectory;
    const std::string name = ExtractName(source);
    // The include filter is always matched, and the exclude filter only when it is set. For
    // example, "a.txt" with include "*.txt" and exclude "a*" is left out.
    if (MatchesFilter(name, includeFilter) && (excludeFilter.empty() || !MatchesFilter(name, excludeFilter)))
        return true;
    // A name the filters leave out only moves the progress on.
    Progress(-1);
    return false;
}

bool TFileForm::PrefixApplies(const std::string &source) const
{
    // Without "Recurse subdirectories", only items directly inside the source directory get the
    // prefix.
    return prefixMode != pmNone && OperationAllowsPrefix(operation) &&
           (ExtractDirectory(source) == sourcePath || recurseWithPrefix);
}

std::string TFileForm::DestinationName(const std::string &name, const std::string &source) const
{
    if (!PrefixApplies(source)) return name;
    // pmAdd puts the prefix in front of the name. pmReplace has JoinAfterUnderscore combine the
    // two.
    return prefixMode == pmAdd ? prefix + name : JoinAfterUnderscore(name, prefix);
}

void TFileForm::ProcessFile(const Platform::TWalkEntry &entry, const std::string &destinationDirectory)
{
    if (stop) return;
    const std::string source = sourceWalk.PathOf(entry.Name);
    // The size comes from the walk's status, which for a link is the link's own size.
    const std::uint64_t size = entry.Status.Size;
    const bool isLink = entry.Status.IsSymbolicLink;
    TFunScope Fun(ThisUnit, "TFileForm::ProcessFile");
    Fun.Run([&] {
        // A name the filters leave out is not worked on, and its size is not added.
        if (!StartItem(source, destinationDirectory)) return;
        const std::string &name = entry.Name;
        // In a picture conversion, other files only move the progress on.
        if (operation == "Convert picture" && !IsConvertiblePicture(name)) {
            Progress(-1);
            return;
        }
        if (IsPathInside(source, destinationDirectory)) {
            Fun.Raise("Can not " + operation + " recursively.", source, destinationDirectory);
            return;
        }
        // The prefix, when it applies, is part of the destination name.
        const std::string destinationName = DestinationName(name, source);
        const std::string destination = IncludeTrailingBackslash(destinationDirectory) + destinationName;
        // A changed operation ends the whole run, as in ProcessDir.
        CheckOperation();
        if (Fun.CalleeFailed()) {
            stop = true;
            return;
        }
        // The counting pass skips all the work and only gathers the figures further below.
        if (!counting) {
            const TFileAt from{sourceWalk.Handle(), name, source};
            const TFileAt to{destinationWalk.Handle(), destinationName, destination};
            bool existed = false, overwrite = false;
            // A file counts as common only when it existed and the question let it proceed.
            const auto confirm = [&] {
                const bool proceed = Confirm(source, destination, existed, overwrite);
                if (proceed && existed) ++commonFiles;
                return proceed;
            };
            // Delete and Recycle never ask the overwrite question.
            if (operation == "Delete") {
                Progress(0);
                MyDeleteFileAt(from);
            } else if (operation == "Recycle") {
                Progress(0);
                RecycleEntry(entry, source);
            } else if (operation == "Clip title of") {
                clipboardText.AddText(source + "\n", false);
            } else if (operation == "Compare") {
                // Compare counts every existing file as common. A file the question lets proceed
                // counts as newer and is listed for the clipboard.
                const bool proceed = Confirm(source, destination, existed, overwrite);
                if (existed) ++commonFiles;
                if (proceed) {
                    ++newerFiles;
                    // A file missing at the destination is listed with a leading
                    // "NOT_AT_DESTINATION=" before its path.
                    clipboardText.AddText((existed ? "" : "NOT_AT_DESTINATION=") + source + "\n", false);
                }
            } else if (operation == "Convert picture") {
                // A pipe or a device is never opened for its content.
                if (!isLink && !entry.Status.IsRegular) Fun.Raise("Failed to open file.", source, {}, EOPNOTSUPP);
                else ConvertOnePicture(source, destination, existed, overwrite);
            } else if (IsOneOf(operation, {"Copy", "Move"}) && confirm()) {
                // Progress first takes waiting input, so a Cancel pressed at the question is seen
                // before the transfer.
                Progress(0);
                if (!stop) {
                    TransferFile(entry, from, to, overwrite);
                    // Only a successful transfer is recorded as made by the run.
                    if (!FunStatContext.IsError()) {
                        RecordMade(destination);
                        // The container item of a moved file follows it.
                        if (operation == "Move") FollowMoved(source, destination);
                    }
                }
            }
            // The failure goes back through Fun to ReportIfFailed, and processedSize does not
            // grow.
            if (Fun.CalleeFailed()) return;
        }
        // Once a file is finished, no fraction remains shown.
        fileFraction = -1;
        Progress(1);
        if (stop) return;
        // The counting pass gathers what the questions in OnOkay need.
        if (counting) {
            if (entry.Status.Encrypted) encryptedFound = true;
            // A link's own streams are not counted.
            if (streamsFound != -1 && !isLink) {
                streamsFound += std::max(0, GetFileStreamsCount(source));
                FunStatContext.Reset(fsPerfect);
            }
        }
        // For a move, requiredSize grows only in the counting pass and only across roots. A rename
        // within one root needs no space.
        processedSize += size;
        if (IsOneOf(operation, {"Copy", "Convert picture"}) ||
            (operation == "Move" && counting && !SameRoot(source, destinationDirectory)))
            requiredSize += size;
    });
    ++files;
    ReportIfFailed(Fun, "Failed to " + operation + " file.");
}

void TFileForm::TransferFile(const Platform::TWalkEntry &entry, const TFileAt &from, const TFileAt &to, bool overwrite)
{
    TFunScope Fun(ThisUnit, "TFileForm::TransferFile");
    Fun.Run([&] {
        const bool move = operation == "Move";
        const char *failed = move ? "Failed to move file." : "Failed to copy file.";
        // A negative folder means that the destination could not be opened. Its kept error, or
        // EBADF, is reported.
        if (to.Folder < 0) {
            Fun.Raise(failed, from.Path, to.Path, destinationError ? destinationError : EBADF);
            return;
        }
        const Platform::TEntryStatus &status = entry.Status;
        // A link is moved, or copied as the link itself, and never followed.
        if (status.IsSymbolicLink) {
            if (move) MyMoveFileAt(from, to, overwrite, leaveStreams);
            else CopyLinkItselfAt(from, to, overwrite);
            Fun.CalleeFailed();
            return;
        }
        // Pipes, sockets and devices have no content to copy and are never opened; on one
        // mount they move by a rename.
        if (!status.IsRegular && !move) {
            // Only a move reaches this point with a file that is not a regular file.
            Fun.Raise(failed, from.Path, to.Path, EOPNOTSUPP);
            return;
        }
        // The other names of a file this run copied already become names of that copy (a
        // move has taken the first names away by then, so the count of names may have fallen
        // to one; the size and time tell that it is still that file).
        const auto identity = std::make_pair(status.Device, status.Inode);
        // A file with more than one name may come up again under another name during this run.
        const bool shared = status.IsRegular && status.Links > 1;
        const auto copied = status.IsRegular ? copiedFiles.find(identity) : copiedFiles.end();
        // A match needs the same size and the same modification time, down to nanoseconds, as
        // recorded. A different file that later reused the same device and inode is then copied on
        // its own.
        if (copied != copiedFiles.end() && copied->second.Size == status.Size &&
            copied->second.ModifiedSeconds == status.ModifiedSeconds &&
            copied->second.ModifiedNanoseconds == status.ModifiedNanoseconds) {
            // A later name of an already-copied file becomes a link to that copy instead of a
            // second copy.
            if (move) MoveAsLinkToCopyAt(from, copied->second.Path, to, overwrite);
            else LinkToCopyAt(copied->second.Path, to, overwrite);
            Fun.CalleeFailed();
            return;
        }
        if (move) MyMoveFileAt(from, to, overwrite, leaveStreams);
        else MyCopyFileAt(from, to, overwrite, leaveStreams);
        // A failed transfer is never recorded, and neither is a file with only one name.
        if (Fun.CalleeFailed() || !shared) return;
        // A move within one mount keeps the names together by itself.
        Platform::TEntryStatus made;
        // A copy is always recorded. A move is recorded only when the new entry has a different
        // inode, that is, when it was copied across mounts rather than renamed.
        if (!move || (Platform::EntryStatusAt(to.Folder, to.Name, made, false) && made.Inode != status.Inode))
            copiedFiles[identity] = {to.Path, status.Size, status.ModifiedSeconds, status.ModifiedNanoseconds};
    });
}

void TFileForm::RecycleEntry(const Platform::TWalkEntry &entry, const std::string &source)
{
    TFunScope Fun(ThisUnit, "TFileForm::RecycleEntry");
    Fun.Run([&] {
        // The trash takes the entry by its path: that path must still lead to the entry the
        // walk found, not somewhere a swapped folder points.
        Platform::TEntryStatus now;
        // The entry's path is read again without following links, and its device and inode must
        // still match.
        if (!Platform::EntryStatus(source, now, false) || now.Device != entry.Status.Device ||
            now.Inode != entry.Status.Inode) {
            // ESTALE reports that the path now leads somewhere else.
            Fun.Raise("Failed to recycle.", source, {}, ESTALE);
            return;
        }
        RecycleFile(source);
        Fun.CalleeFailed();
    });
}

bool IsConvertiblePicture(const std::string &name)
{
    // A name without an extension is never converted.
    const std::string ext = ExtractExtension(name);
    // Either the built-in picture list or a viewer plugin must know the extension.
    return !ext.empty() &&
           (PictureFileExtensions.Has(ext) || ViewerPlugins.FindViewerPluginSlot(ext) >= 0);
}

void TFileForm::ConvertOnePicture(const std::string &source,
                                  const std::string &destination,
                                  bool &existed,
                                  bool &overwrite)
{
    // The destination's extension is cut off and pictureExtension is put in its place.
    const std::string converted =
        destination.substr(0, destination.size() - ExtractExtension(destination).size()) +
        pictureExtension;
    // The overwrite question is asked for the converted name, not for the original one.
    if (!Confirm(source, converted, existed, overwrite)) return;
    if (existed) ++commonFiles;
    Progress(0);
    // The question or Progress may have raised stop.
    if (stop) return;
    const TProgramOptions &o = ProgramOptions;
    const std::string ext = UpperCaseText(ExtractExtension(source));
    // Built-in formats use slot -1. Any other extension is loaded through its viewer plugin.
    const int slot = PictureFileExtensions.Has(ext) ? -1 : ViewerPlugins.FindViewerPluginSlot(ext);
    // The size used for normalizing is passed only when normalizing is on; otherwise -1 is passed.
    const bool normalize = normalizePictures;
    ConvertPicture(source,
                   converted,
                   overwrite,
                   SkinOptions.WindowTextColor,
                   SkinOptions.WindowBackColor,
                   slot >= 0 ? LoadFileEntry(ViewerPlugins, slot) : TPluginLoadFileFunction(),
                   slot >= 0 ? PictureSizeEntry(ViewerPlugins, slot) : TPluginPictureSizeFunction(),
                   slot >= 0,
                   o.FitSmallThumbsSize,
                   o.FitSmallThumbs,
                   normalize,
                   o.NormalizeThumbHeight,
                   o.NormalizeThumbWidth,
                   normalize ? o.NormalizeThumbHeightTo : -1,
                   normalize ? o.NormalizeThumbWidthTo : -1,
                   pictureQuality,
                   pictureEncoder,
                   pictureExtension);
    // The result is recorded and gets the source's named streams only after a conversion that
    // succeeded.
    if (FunStatContext.IsError()) return;
    RecordMade(converted);
    CopyFileStreams(source, converted);
}

void TFileForm::CopyAsLink(const std::string &source, const std::string &destinationDirectory, bool isDirectory)
{
    if (stop) return;
    TFunScope Fun(ThisUnit, "TFileForm::CopyAsLink");
    Fun.Run([&] {
        // A name the filters leave out is skipped, but it still counts.
        if (!StartItem(source, destinationDirectory)) return;
        const std::string name = ExtractName(source);
        // A link placed inside the source, or beside it in the same directory, is refused.
        if (IsPathInside(source, destinationDirectory) ||
            ExtractDirectory(source) == IncludeTrailingBackslash(destinationDirectory)) {
            Fun.Raise("You should not " + operation + " in the same directory.", source, destinationDirectory);
            return;
        }
        // A shortcut is never linked to again.
        if (IsShortcut(source)) {
            Fun.Raise("This operating system does not support chained links.", source);
            return;
        }
        const std::string extension = ShortcutExtension(source);
        // The link's name is the prefixed name followed by the link extension.
        const std::string shortcut =
            IncludeTrailingBackslash(destinationDirectory) + DestinationName(name, source) + extension;
        // The same directory reached by another path: the link would replace the file itself.
        if (PathExists(shortcut) && Platform::SameFileByFileSystem(source, shortcut)) {
            // Reached by another path, the same directory would have the link replace the file
            // itself.
            Fun.Raise("You should not " + operation + " in the same directory.", source, destinationDirectory);
            return;
        }
        // A changed operation ends the whole run.
        CheckOperation();
        if (Fun.CalleeFailed()) {
            stop = true;
            return;
        }
        if (!counting) {
            bool existed = false, overwrite = false;
            const bool proceed = Confirm(source, shortcut, existed, overwrite);
            // The link is made only when the question lets it proceed and no stop came in the
            // meantime.
            if (proceed && !stop) {
                CopyFileAsLink(source, shortcut, overwrite, false, true, "");
                if (!FunStatContext.IsError()) RecordMade(shortcut);
            }
            if (Fun.CalleeFailed()) return;
        }
        Progress(1);
    });
    // The item counts as a directory or as a file, according to how Choose took it.
    ++(isDirectory ? directories : files);
    ReportIfFailed(Fun, "Failed to " + operation + " file.");
}

bool TFileForm::Confirm(const std::string &source, const std::string &destination, bool &existed, bool &overwrite)
{
    bool sourceNewer = true, abort = false;
    // Only a remembered "overwrite" answer could replace what this run made without a question.
    bool again = false;
    // The answer remembered from earlier questions of this run.
    const int remembered = OverwriteForm->overwriteChoice;
    // The destination is looked at only when a remembered answer would overwrite and the run has
    // made something.
    if ((remembered == ocOverwriteAll || remembered == ocOverwriteAllOlder) &&
        (!madeNames.empty() || !madeDirectories.empty())) {
        Platform::TEntryStatus status;
        again = Platform::EntryStatus(destination, status, false) && MadeByThisRun(destination, status);
    }
    // again tells the question that the destination is something this run made itself.
    const bool proceed = OverwriteForm->Dialog(source, destination, sourceNewer, existed, overwrite, abort, again);
    FunStatContext.Reset(fsPerfect); // the question shows its own failure
    // "&Abort" ends the whole run.
    if (abort) stop = true;
    // true lets the caller write to the destination.
    return proceed;
}

void TFileForm::ForgetMade()
{
    // All four records are cleared together, so they always describe the same pass.
    madeFiles.clear();
    madeNames.clear();
    madeFoldedNames.clear();
    madeDirectories.clear();
}

void TFileForm::RecordMade(const std::string &destination)
{
    // Inside a directory the run made everything is the run's own already.
    if (InsideMadeDirectory(destination)) return;
    // Three records are kept: the exact path, its case-folded form and, below, the device and
    // inode, which catch the same file reached under another name.
    madeNames.insert(destination);
    madeFoldedNames.insert(Folded(destination));
    Platform::TEntryStatus status;
    // A destination whose status cannot be read is kept by name only.
    if (Platform::EntryStatus(destination, status, false)) madeFiles.insert({status.Device, status.Inode});
}

void TFileForm::RecordMadeDirectory(const std::string &directory)
{
    // A directory is recorded like a file, and is also recorded with a trailing delimiter, in the
    // form InsideMadeDirectory looks up.
    RecordMade(directory);
    madeDirectories.insert(IncludeTrailingBackslash(directory));
}

bool TFileForm::InsideMadeDirectory(const std::string &path) const
{
    // Without any made directory there is nothing to climb through.
    if (madeDirectories.empty()) return false;
    // The path itself is checked first, then each parent. For example, "/d/new/x" checks
    // "/d/new/x/", then "/d/new/", then "/d/".
    std::string at = ExcludeTrailingBackslash(path);
    while (!at.empty() && !IsDrivePath(at)) {
        if (madeDirectories.count(IncludeTrailingBackslash(at))) return true;
        const std::string parent = ExtractDirectory(at);
        // The climb stops when there is no parent, or when the parent is the path itself.
        if (parent.empty() || parent == IncludeTrailingBackslash(at)) break;
        at = ExcludeTrailingBackslash(parent);
    }
    return false;
}

bool TFileForm::MadeByThisRun(const std::string &destination, const Platform::TEntryStatus &status) const
{
    // Nothing has been made yet, so nothing can match.
    if (madeNames.empty() && madeDirectories.empty()) return false;
    // An exact name, a recorded file identity, or a place inside a made directory each decide at
    // once.
    if (madeNames.count(destination) || madeFiles.count({status.Device, status.Inode}) ||
        InsideMadeDirectory(destination))
        return true;
    // Without even a case-folded match, the destination was not made by this run.
    if (!madeFoldedNames.count(Folded(destination))) return false;
    // Another spelling of a name the run made: the same file unless the directory lists the
    // name as it is spelt (a case-blind file system keeps one name for both).
    const std::string name = ExtractName(destination);
    // For example, the run made "/d/Photo.jpg" and is asked about "/d/photo.jpg". If the directory
    // lists "photo.jpg" exactly, that is a different file. Otherwise the file system is case-blind
    // and the two names are one file.
    bool listed = false;
    // The callback returns false to stop the listing once the exact name is found.
    Platform::ReadDirectory(ExtractDirectory(destination), [&](const Platform::TDirectoryEntry &entry) {
        listed = entry.Name == name;
        return !listed;
    });
    return !listed;
}

bool TFileForm::FindItemOntoItself(std::string &source, std::string &destination) const
{
    const auto onto = [&](const std::string &title, bool isDirectory) {
        Platform::TEntryStatus status;
        const bool directory = isDirectory && Platform::EntryStatus(title, status, false) && status.IsDirectory &&
                               !status.IsSymbolicLink;
        // A directory takes topName when it is the top source. A file takes the prefixed name, as
        // the walk would give it.
        const std::string name = directory ? (!topName.empty() && title == topSource ? topName : ExtractName(title))
                                           : DestinationName(ExtractName(title), title);
        const std::string target = IncludeTrailingBackslash(destinationPath) + name;
        // Only the file system decides whether the target is the item itself.
        if (!Platform::SameFileByFileSystem(title, target)) return false;
        source = title;
        destination = target;
        return true;
    };
    if (!itemsSelected) {
        // The source directory is checked with its trailing delimiter cut off.
        if (processSourceItself)
            return sourcePath.size() > 1 && onto(sourcePath.substr(0, sourcePath.size() - 1), true);
        // Without a selection, only the single focused item is checked.
        return !items.empty() && onto(items.front().Title, items.front().IsDirectory);
    }
    // The first item found going onto itself is reported.
    for (const TFileOperationItem &item : items)
        if (onto(item.Title, item.IsDirectory)) return true;
    return false;
}

void TFileForm::CheckOperation()
{
    // Nothing happens while the operation is still the one the run started with.
    if (operation == operationAtStart) return;
    TFunScope Fun(ThisUnit, "TFileForm::CheckOperation");
    Fun.Panic("CATASTROPHIC FAILURE!!!\nThe current operation is not the same as the initial one.\n"
              "You should TERMINATE the program immediately.",
              currentSource,
              currentDestination);
}

void TFileForm::ReportItemError(const std::string &message, const TFunStatContext &context)
{
    // Errors are counted in both passes. Only the performing pass asks about them, and only while
    // errors are not suppressed.
    ++errors;
    if (counting || suppressErrors) return;
    bool accepted = false;
    // The message is shown on the window's thread, with the figures refreshed first.
    Platform::OnCallerThread([&] {
        RefreshInfo();
        TFunStatContext shown = context;
        shown.SetShowContext(ThisUnit, "TFileForm::ReportItemError", __LINE__);
        bool noErrors = false;
        accepted = shown.Show(message, &noErrors);
        // The message's "no errors" choice suppresses every later message of this run.
        if (noErrors) suppressErrors = true;
    });
    // Declining the message ends the run.
    if (!accepted) stop = true;
}

void TFileForm::Progress(double fraction)
{
    // A negative fraction keeps the current one and only gives the window its turn. StartItem and
    // the picture branch use it that way.
    if (fraction >= 0) fileFraction = fraction;
    // Current() is set only on the walk's own thread, when a bridge runs the pass.
    if (Platform::TCallerBridge::Current()) {
        // On the walk's thread: the window's thread takes waiting input itself, and shows the
        // figures once a second.
        if (refreshWatch.IsPeriod(1)) Platform::OnCallerThread([this] {
                // Finished items are also deselected once a second, while the walk goes on.
                RefreshInfo();
                DeliverDoneItems();
            });
        // On the walk's thread, events are never taken directly.
        return;
    }
    // On the window's own thread, the figures are refreshed at most once a second.
    if (refreshWatch.IsPeriod(1)) RefreshInfo();
    // Waiting input (the "&Cancel" button) is taken often enough to feel instant; taking it for
    // every small file of a tree would cost more than copying them.
    const double now = SecondsNow();
    // Events are taken at most every 0.02 seconds.
    if (now - lastEventsTime >= 0.02) {
        lastEventsTime = now;
        QApplication::processEvents();
    }
}

std::string TFileForm::InfoText() const
{
    // During counting no file fraction is shown.
    return FileOperationInfoText(errors, directories, files, processedSize, elapsedWatch.Elapsed(),
                                 counting ? -1 : fileFraction);
}

void TFileForm::RefreshInfo()
{
    // With showProgress off, the labels keep the question that Prepare set.
    if (!showProgress) return;
    CurrentInfoLabel->setText(Q(InfoText()));
    SourceLabel->setText(Q(currentSource));
    DestinationLabel->setText(Q(currentDestination));
}
