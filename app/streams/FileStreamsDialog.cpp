// The file streams editor: the window, its stream list, loading and saving of streams and the
// commands on streams. The edit's text tools, keys, find and go to line are in
// FileStreamsDialogEdit.cpp.
#include "app/streams/FileStreamsDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyMath.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/MyControls.h"
#include "app/operations/NewFileDialog.h"
#include "platform/Xattr.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr const char *ThisUnit = "FileStreamsDialog";

const std::string DescriptionStream = "Description";
// What the window with Cancel says while a share keeps the file's streams waiting.
QString ReadingText()
{
    return QStringLiteral("Reading the file\u2026");
}
QString WritingText()
{
    return QStringLiteral("Writing the file\u2026");
}
const char *const NoStreamsText = "Your operating system doesn't support file streams.";
const char *const SettingsSection = "FileStreamsEditor";

} // namespace

const char *const MainStreamDisplayName = "Main";

TFileStreamsForm *FileStreamsForm = nullptr;

// ---- Names, captions and texts -----------------------------------------------------------------

bool IsMainDisplayName(const std::string &displayName)
{
    // Case-insensitive, so "main", "MAIN" and "Main" all name the main stream.
    return Q(displayName).compare(QLatin1String(MainStreamDisplayName), Qt::CaseInsensitive) == 0;
}

std::string StreamNameOfDisplayName(const std::string &displayName)
{
    // The main stream has the empty stream name: "main" gives "" and "Notes" gives "Notes".
    return IsMainDisplayName(displayName) ? std::string() : displayName;
}

std::vector<std::string> StreamDisplayNames(const std::vector<std::string> &namedStreams,
                                            bool &mainShadowed)
{
    // A named stream whose name matches the main stream's case-insensitively is dropped and
    // reported through mainShadowed, since selecting it would open the main stream.
    mainShadowed = false;
    std::vector<std::string> names;
    for (const std::string &name : namedStreams) {
        if (IsMainDisplayName(name)) {
            mainShadowed = true;
            continue;
        }
        names.push_back(name);
    }
    names.push_back(MainStreamDisplayName);
    // The sort is case-insensitive, with byte order breaking ties so that equal strings end up
    // next to each other for std::unique. Names {"b", "MAIN", "A"} give mainShadowed true and the
    // list "A", "b", "Main"; "a" and "A" both stay, "A" first.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const int order = Q(a).compare(Q(b), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Only exact duplicates are removed; names that differ only in case remain separate entries.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string FileStreamsCaption(const std::string &fileName)
{
    return "File streams editor - \"" + ExtractName(fileName) + "\" (in \"" +
           ExtractDirectory(fileName) + "\")";
}

// ---- The window ---------------------------------------------------------------------------------

TFileStreamsForm::TFileStreamsForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FileStreamsForm"));
    setWindowTitle(QStringLiteral("File streams editor"));
    setMinimumSize(650, 400);
    resize(750, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolbar();
    layout->addWidget(Toolbar);
    StreamContentRichEdit = new QPlainTextEdit;
    StreamContentRichEdit->setObjectName(QStringLiteral("StreamContentRichEdit"));
    StreamContentRichEdit->setTabChangesFocus(false);
    StreamContentRichEdit->setToolTip(QStringLiteral(
        "[LMB + wheel up] = increase the size of the font (until you exit the dialog). "
        "[LMB + wheel down] = decrease the size of the font."));
    StreamContentRichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    // The form's event filter gets events of both the edit and its viewport, which is where Qt's
    // scroll area delivers mouse and wheel events.
    StreamContentRichEdit->installEventFilter(this);
    StreamContentRichEdit->viewport()->installEventFilter(this);
    layout->addWidget(StreamContentRichEdit, 1);
    BuildPopupMenu();
    StatusBar = new QStatusBar;
    StatusBar->setSizeGripEnabled(true);
    SaveStatusPanel = new QLabel;
    LinePosPanel = new QLabel;
    LinesCountPanel = new QLabel;
    CharsCountInfoPanel = new QLabel;
    LoadedStreamNamePanel = new QLabel;
    for (QLabel *panel : {SaveStatusPanel, LinePosPanel, LinesCountPanel, CharsCountInfoPanel})
        StatusBar->addWidget(panel);
    StatusBar->addWidget(LoadedStreamNamePanel, 1);
    layout->addWidget(StatusBar);
    // The panels refresh on every edit, cursor move and change of the modified flag, and also
    // every half second while the window is shown.
    InfoTimer = new QTimer(this);
    InfoTimer->setInterval(500);
    connect(InfoTimer, &QTimer::timeout, this, &TFileStreamsForm::RefreshInfo);
    connect(
        StreamContentRichEdit, &QPlainTextEdit::textChanged, this, &TFileStreamsForm::RefreshInfo);
    connect(StreamContentRichEdit,
            &QPlainTextEdit::cursorPositionChanged,
            this,
            &TFileStreamsForm::RefreshInfo);
    connect(StreamContentRichEdit,
            &QPlainTextEdit::modificationChanged,
            this,
            &TFileStreamsForm::RefreshInfo);
    // The excess of an insertion beyond the edit's limit goes again once the insertion is over.
    connect(
        StreamContentRichEdit->document(),
        &QTextDocument::contentsChange,
        this,
        [this](int position, int, int added) { LimitEditLength(position, added); },
        Qt::QueuedConnection);
    // Unload leaves the edit read-only with its placeholder until a stream loads.
    ApplyStreamSupport();
    Unload();
}

void TFileStreamsForm::BuildToolbar()
{
    Toolbar = new QToolBar;
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    StreamLabel = new QLabel(QStringLiteral("&Stream"));
    FileStreamsComboBox = new QComboBox;
    FileStreamsComboBox->setObjectName(QStringLiteral("FileStreamsComboBox"));
    FileStreamsComboBox->setMinimumWidth(160);
    FileStreamsComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    StreamLabel->setBuddy(FileStreamsComboBox);
    StreamsMenuButton = new QToolButton;
    StreamsMenuButton->setObjectName(QStringLiteral("StreamsMenuButton"));
    StreamsMenuButton->setText(QStringLiteral("Menu"));
    StreamsMenuButton->setPopupMode(QToolButton::InstantPopup);
    FileStreamsPopupMenu = new QMenu(this);
    // Each row creates one menu action, connects it to its handler and stores it in the member its
    // Action field points to.
    struct TRow
    {
        QAction **Action;
        const char *Name, *Caption;
        void (TFileStreamsForm::*Handler)();
    };
    const TRow rows[] = {
        {&AddStreamMenu, "AddStreamMenu", "Add", &TFileStreamsForm::AddStreamMenuClick},
        {&AddDescriptionStreamMenu,
         "AddDescriptionStreamMenu",
         "Add description",
         &TFileStreamsForm::AddDescriptionStreamMenuClick},
        {&DeleteStreamMenu, "DeleteStreamMenu", "Delete", &TFileStreamsForm::DeleteStreamMenuClick},
        {&ClipStreamNameMenu,
         "ClipStreamNameMenu",
         "Clip",
         &TFileStreamsForm::ClipStreamNameMenuClick},
        {&LoadStreamMenu, "LoadStreamMenu", "Load", &TFileStreamsForm::LoadStreamMenuClick},
        {&SaveStreamMenu, "SaveStreamMenu", "Save", &TFileStreamsForm::SaveStreamMenuClick},
    };
    for (const TRow &row : rows) {
        QAction *action = FileStreamsPopupMenu->addAction(QString::fromLatin1(row.Caption));
        action->setObjectName(QString::fromLatin1(row.Name));
        connect(action, &QAction::triggered, this, row.Handler);
        *row.Action = action;
    }
    // Shown in the menu; the edit's key rules save with Ctrl+S, only when something changed.
    SaveStreamMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The shortcut only triggers while the action's own widget has the focus, so the key in the
    // window at large is left to the edit's key handling.
    SaveStreamMenu->setShortcutContext(Qt::WidgetShortcut);
    StreamsMenuButton->setMenu(FileStreamsPopupMenu);
    FindTextLabel = new QLabel(QStringLiteral("&Find text"));
    FindTextComboBox = new QComboBox;
    FindTextComboBox->setObjectName(QStringLiteral("FindTextComboBox"));
    FindTextComboBox->setEditable(true);
    FindTextComboBox->setInsertPolicy(QComboBox::NoInsert);
    FindTextComboBox->setMinimumWidth(150);
    FindTextLabel->setBuddy(FindTextComboBox);
    GoToLineLabel = new QLabel(QStringLiteral("&Go to line"));
    GoToLineComboBox = new QComboBox;
    GoToLineComboBox->setObjectName(QStringLiteral("GoToLineComboBox"));
    GoToLineComboBox->setEditable(true);
    GoToLineComboBox->setInsertPolicy(QComboBox::NoInsert);
    GoToLineComboBox->setMinimumWidth(80);
    GoToLineLabel->setBuddy(GoToLineComboBox);
    Toolbar->addWidget(StreamLabel);
    Toolbar->addWidget(FileStreamsComboBox);
    Toolbar->addWidget(StreamsMenuButton);
    Toolbar->addSeparator();
    Toolbar->addWidget(FindTextLabel);
    Toolbar->addWidget(FindTextComboBox);
    Toolbar->addSeparator();
    Toolbar->addWidget(GoToLineLabel);
    Toolbar->addWidget(GoToLineComboBox);
    connect(FileStreamsComboBox, &QComboBox::currentIndexChanged, this, [this] {
        // The flag is consumed by the activated signal that follows. When the user picks another
        // entry, currentIndexChanged loads it and activated only resets the flag. When the user
        // picks the same entry, only activated fires and loads it. SelectName blocks signals, so
        // changes made in code set no flag.
        SelectionJustChanged = true;
        FileStreamsComboBoxChange();
    });
    // A choice in the list comes after its change of selection, which has loaded it already;
    // choosing the selected stream again loads it when nothing is loaded.
    connect(FileStreamsComboBox, &QComboBox::activated, this, [this] {
        if (!std::exchange(SelectionJustChanged, false)) FileStreamsComboBoxChange();
    });
    // The form's event filter also sees the keys typed into the find and go-to-line fields.
    FindTextComboBox->lineEdit()->installEventFilter(this);
    GoToLineComboBox->lineEdit()->installEventFilter(this);
}

void TFileStreamsForm::ApplyStreamSupport()
{
    // Load, Save and Clip stay enabled, because the main stream can be read and written without
    // named stream support.
    for (QAction *action : {AddStreamMenu, AddDescriptionStreamMenu, DeleteStreamMenu})
        action->setEnabled(StreamsSupported);
    Toolbar->setToolTip(
        StreamsSupported ? QString() : QStringLiteral("Toolbar. ") + QLatin1String(NoStreamsText));
}

void TFileStreamsForm::SetEditorOptions(const TStreamsEditorLook &look)
{
    QPalette form = palette();
    form.setColor(QPalette::Window, ColorOf(look.FormColor));
    form.setColor(QPalette::WindowText, ColorOf(look.FormFontColor));
    setPalette(form);
    QPalette edit = StreamContentRichEdit->palette();
    edit.setColor(QPalette::Base, ColorOf(look.EditColor));
    edit.setColor(QPalette::Text, ColorOf(look.EditFontColor));
    StreamContentRichEdit->setPalette(edit);
    StreamContentRichEdit->setLineWrapMode(look.WordWrap ? QPlainTextEdit::WidgetWidth
                                                         : QPlainTextEdit::NoWrap);
    StreamContentRichEdit->setHorizontalScrollBarPolicy(look.WordWrap ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAsNeeded);
    StreamContentRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font(Q(look.FontName));
    // A size below 1 becomes 1. EditFontSize keeps this size so that closing the window undoes
    // changes made with the wheel.
    font.setPointSize(std::max(1, look.FontSize));
    font.setBold(look.FontBold);
    StreamContentRichEdit->setFont(font);
    EditFontSize = font.pointSize();
}

void TFileStreamsForm::ReadSettings(const TStoredTextList &list)
{
    ReadFormBounds(list, SettingsSection, "XPos", this, "YSize", "XSize", "YPos");
}

void TFileStreamsForm::WriteSettings(TStoredTextList &list) const
{
    WriteFormBounds(list, SettingsSection, "XPos", this, "YSize", "XSize", "YPos");
}

// ---- Opening and closing ------------------------------------------------------------------------

void TFileStreamsForm::Dialog(const std::string &fileName, int openMode)
{
    TFunScope Fun(ThisUnit, "TFileStreamsForm::Dialog");
    Fun.Run([&] {
        // While a file is shown, a second request only brings the window forward; the shown file
        // stays loaded.
        if (Shown) {
            if (isMinimized()) showNormal();
            raise();
            activateWindow();
            ShowInfoMessage("The editor is already loaded with a file.");
            return;
        }
        // A share that stopped answering is said so, instead of holding the window.
        if (!FileSystemAnswers(Fun, fileName)) return;
        // The file's looks, reads and writes run on a thread of their own: a share that stops
        // answering now holds only that thread, and a window with Cancel shows after a moment.
        struct TLooks
        {
            bool Directory = false, Streams = false;
        };
        // The results live in shared memory, so a call that is let go of still writes into memory
        // that exists.
        const auto looks = std::make_shared<TLooks>();
        RunCallOffTheWindow(this, ReadingText(), fileName, [looks, fileName] {
            looks->Directory = IsDirectoryPath(fileName);
            if (!looks->Directory) looks->Streams = Platform::UserAttributesSupported(fileName);
        });
        // When the checks failed or were cancelled, the window stays as it was.
        if (Fun.CalleeFailed()) return;
        if (looks->Directory) {
            ShowWarningMessage("Directories don't have streams.");
            return;
        }
        // File name, mode and stream support are set before the list is filled, because
        // FillStreamsList reads FileName and StreamsSupported.
        FileName = fileName;
        OpenMode = openMode;
        setWindowTitle(Q(FileStreamsCaption(fileName)));
        StreamsSupported = looks->Streams;
        ApplyStreamSupport();
        Unload();
        // A file system that stopped answering since is not asked again.
        const bool answered = FillStreamsList(MainStreamDisplayName);
        // When the names were read but the call reported a failure, the window still opens and
        // shows the main stream.
        if (Fun.CalleeFailed() && !answered) return;
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
        // The activation of the window may come later or, where the windowing system refuses
        // it, never: the first activation's work is done now.
        FormActivate();
    });
}

void TFileStreamsForm::FormActivate()
{
    // The first activation after each opening does the work, and once only, because Shown guards
    // it; calls from changeEvent after the one in Dialog do nothing.
    if (Shown || FileName.empty()) return;
    Shown = true;
    // FillStreamsList selected the main stream in Dialog, so this loads the main stream. Other
    // modes load nothing.
    if (OpenMode == omLoadMain) {
        LoadStream();
    } else if (OpenMode == omDescription) {
        if (!StreamsSupported) {
            ShowWarningMessage(NoStreamsText);
        } else if (!ListHolds(DescriptionStream)) {
            // Adds the Description stream, then selects and loads it.
            AddDescriptionStreamMenuClick();
        } else {
            SelectName(DescriptionStream);
            LoadStream();
        }
    }
    InfoTimer->start();
    // With nothing editable (nothing loaded, or a binary stream), the focus goes to the stream
    // list.
    if (StreamContentRichEdit->isReadOnly()) FileStreamsComboBox->setFocus();
}

void TFileStreamsForm::closeEvent(QCloseEvent *event)
{
    // A declined or failed save keeps the window open with its edits.
    if (!CheckSave()) {
        event->ignore();
        return;
    }
    Unload();
    StreamContentRichEdit->document()->setModified(false);
    // Signals are blocked so that clearing the list does not trigger a load of the now empty
    // selection.
    FileStreamsComboBox->blockSignals(true);
    FileStreamsComboBox->clear();
    FileStreamsComboBox->blockSignals(false);
    InfoTimer->stop();
    Shown = false;
    // Clearing the file name and Shown lets the next Dialog call start fresh, and makes
    // FormActivate do nothing until then.
    FileName.clear();
    SteggedOut = false;
    HiddenName.clear();
    // The font size chosen with the wheel lasts until the window closes.
    QFont font = StreamContentRichEdit->font();
    font.setPointSize(EditFontSize);
    StreamContentRichEdit->setFont(font);
    event->accept();
}

void TFileStreamsForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        FormActivate();
        return;
    }
    // Minimizing happens only when MinimizeOnDeactivate is set and the window is visible and not
    // already minimized.
    if (!MinimizeOnDeactivate || !isVisible() || isMinimized()) return;
    // The editor's own message boxes, questions, menus and dialogs take the focus for a while
    // and give it back: those leave the window as it is.
    QTimer::singleShot(0, this, [this] {
        if (isActiveWindow() || !isVisible() || isMinimized()) return;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
        showMinimized();
    });
}

// ---- The stream list ----------------------------------------------------------------------------

std::string TFileStreamsForm::SelectedName() const
{
    return FileStreamsComboBox->currentText().toStdString();
}

void TFileStreamsForm::SelectName(const std::string &displayName)
{
    // The match is exact and case-sensitive; an unknown name falls back to the main stream. If
    // neither is found, the index is -1 and nothing is selected. Signals are blocked, so selecting
    // here never loads.
    int index =
        FileStreamsComboBox->findText(Q(displayName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = FileStreamsComboBox->findText(QLatin1String(MainStreamDisplayName),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
    FileStreamsComboBox->blockSignals(true);
    FileStreamsComboBox->setCurrentIndex(index);
    FileStreamsComboBox->blockSignals(false);
}

bool TFileStreamsForm::ListHolds(const std::string &displayName) const
{
    return FileStreamsComboBox->findText(Q(displayName),
                                         Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

bool TFileStreamsForm::FillStreamsList(const std::string &select)
{
    bool answered = true;
    // An empty select keeps the current selection across the refill, or falls back to the main
    // stream if that name is gone.
    const std::string selected = select.empty() ? SelectedName() : select;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::FillStreamsList");
    Fun.Run([&] {
        std::vector<std::string> named;
        // A file system without named streams has the main stream alone.
        if (StreamsSupported) {
            const auto found = std::make_shared<std::vector<std::string>>();
            answered = RunCallOffTheWindow(this, ReadingText(), FileName,
                                           [found, file = FileName] { GetFileStreamNames(file, *found); });
            // The result is not acted on here: the list is still filled, with at least the main
            // stream.
            Fun.CalleeFailed();
            // A call let go of may still write its names.
            if (answered) named = std::move(*found);
        }
        bool mainShadowed = false;
        const std::vector<std::string> names = StreamDisplayNames(named, mainShadowed);
        FileStreamsComboBox->blockSignals(true);
        FileStreamsComboBox->clear();
        for (const std::string &name : names)
            FileStreamsComboBox->addItem(Q(name));
        FileStreamsComboBox->blockSignals(false);
        SelectName(selected);
        if (mainShadowed)
            ShowWarningMessage(
                "A secondary stream with the same name as the main stream already exists.\n"
                "You can't access the secondary stream with that name, but only the main "
                "stream.");
    });
    return answered;
}

void TFileStreamsForm::FileStreamsComboBoxChange()
{
    // Reselecting the stream that is loaded, editable and unmodified does nothing. A binary or
    // unloaded selection is read again.
    if (SelectedName() == LoadedStreamName && Editable() &&
        !StreamContentRichEdit->document()->isModified())
        return;
    // The user keeps the modified stream: the list shows it again.
    if (!CheckSave()) {
        SelectName(LoadedStreamName);
        return;
    }
    StreamContentRichEdit->document()->setModified(false);
    LoadStream();
}

// ---- Loading and saving -------------------------------------------------------------------------

bool TFileStreamsForm::Editable() const
{
    // A binary stream is loaded but read-only, so it does not count as editable; saving and the
    // save question skip it.
    return !LoadedStreamName.empty() && !StreamContentRichEdit->isReadOnly();
}

void TFileStreamsForm::Unload()
{
    LoadedStreamName.clear();
    // The loaded lines and the Latin-1 flag are what saving compares with and encodes by, so they
    // go with the text.
    LoadedLines = TStreamLines();
    LoadedAsLatin1 = false;
    StreamContentRichEdit->clear();
    StreamContentRichEdit->setReadOnly(true);
    StreamContentRichEdit->setPlaceholderText(
        QStringLiteral("Before you can enter text, you must load a stream."));
    StreamContentRichEdit->document()->setModified(false);
    LoadedStreamNamePanel->clear();
    RefreshInfo();
}

bool TFileStreamsForm::LoadStream()
{
    // The question comes before Unload, which would otherwise throw the edits away.
    if (!CheckSave()) return false;
    bool loaded = false;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::LoadStream");
    Fun.Run([&] {
        Unload();
        StreamContentRichEdit->document()->setDocumentMargin(5);
        const std::string name = SelectedName();
        LoadedStreamNamePanel->setText(Q(" Name \"" + name + "\""));
        if (name.empty()) {
            Fun.Raise("Empty internal name of stream.", FileName);
            return;
        }
        SteggedOut = false;
        HiddenName.clear();
        const std::string stream = StreamNameOfDisplayName(name);
        std::string bytes;
        bool binary = false;
        // A hidden text is looked for only in the main stream, and only when a steg-out handler is
        // set.
        if (stream.empty() && OnAutoStegOut) {
            std::string hidden, hiddenText;
            bool isText = false;
            std::uint64_t size = 0;
            const bool got = OnAutoStegOut(FileName, hidden, isText, hiddenText, size);
            // A failed extraction stops the load, leaving the edit unloaded and read-only.
            if (Fun.CalleeFailed()) return;
            // Only a hidden text is edited in place; a hidden picture leaves the main stream
            // to be read as it is, and saving then writes it as it is.
            if (got && isText) {
                SteggedOut = true;
                HiddenName = hidden;
                bytes = std::move(hiddenText);
            }
        }
        if (!SteggedOut) {
            const auto read = std::make_shared<std::string>();
            RunCallOffTheWindow(this, ReadingText(), FileName, [read, file = FileName, stream] {
                std::uint64_t size = 0;
                ReadFileStream(file, stream, true, StreamsEditorByteLimit, size, *read);
            });
            if (Fun.CalleeFailed()) return;
            bytes = std::move(*read);
            // A cut read is no stream to edit: saving it would lose the rest.
            if (FunStatContext.status == fsWarning) {
                // The warning becomes this scope's error, so the load counts as failed and loaded
                // stays false.
                Fun.Local = FunStatContext;
                Fun.Local.status = fsError;
                return;
            }
            // The text ends at the first NUL: "ab\0cd" shows as "ab" and is marked binary.
            const std::size_t zero = bytes.find('\0');
            binary = zero != std::string::npos;
            if (binary) bytes.resize(zero);
        }
        StreamContentRichEdit->setPlaceholderText(QString());
        // Text that does not survive the trip through the edit is treated as binary too.
        if (!ShowStreamBytes(bytes)) binary = true;
        LoadedStreamName = name;
        if (binary) {
            // Shown, but not editable: saving would lose what the edit cannot hold.
            Fun.Raise(
                "This stream contains binary data. You can't edit the data because some of it "
                "would be lost during saving.",
                FileName,
                stream);
            return;
        }
        // Only here does the edit become writable, so a failure at any earlier step leaves it
        // read-only.
        StreamContentRichEdit->setReadOnly(false);
        loaded = true;
    });
    StreamContentRichEdit->document()->setModified(false);
    RefreshInfo();
    Fun.ShowIfFailed("Failed to load stream.");
    return loaded;
}

bool TFileStreamsForm::ShowStreamBytes(const std::string &bytes)
{
    // The encoding found is kept in LoadedAsLatin1, so the comparison below and later saves use
    // the same one.
    LoadedLines = SplitStreamLines(StreamBytesToText(bytes, LoadedAsLatin1));
    QString shown;
    for (std::size_t i = 0; i < LoadedLines.Lines.size(); ++i) {
        if (i > 0) shown += QLatin1Char('\n');
        shown += LoadedLines.Lines[i];
    }
    StreamContentRichEdit->setPlainText(shown);
    // The edit keeps every character of every line, and the lines give the bytes back.
    return EditLines() == LoadedLines.Lines &&
           StreamTextToBytes(
               JoinStreamLines(LoadedLines, LoadedLines.Lines), false, LoadedAsLatin1) == bytes;
}

std::vector<QString> TFileStreamsForm::EditLines() const
{
    std::vector<QString> lines;
    const QTextDocument *document = StreamContentRichEdit->document();
    lines.reserve(static_cast<std::size_t>(document->blockCount()));
    // A block's own text keeps no-break spaces and line separators, which the plain text of
    // the whole document turns into spaces and line feeds.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text());
    return lines;
}

bool TFileStreamsForm::EditBytes(std::string &bytes, QString &text, bool &latin1)
{
    // The edit's lines are joined together with LoadedLines, so the result keeps what was loaded
    // alongside the lines the user typed.
    text = JoinStreamLines(LoadedLines, EditLines());
    latin1 = LoadedAsLatin1;
    // Latin-1 text that gained characters outside Latin-1 can only be saved as UTF-8. Declining
    // returns false, and nothing is saved.
    if (latin1 && !FitsLatin1(text)) {
        if (!AskYesNo("The stream holds Latin-1 text, which cannot hold every character typed.\n"
                      "Do you want to save the whole stream as UTF-8 text? (Its other "
                      "characters beyond ASCII then change their bytes.)"))
            return false;
        latin1 = false;
    }
    bytes = StreamTextToBytes(text, false, latin1);
    return true;
}

bool TFileStreamsForm::SaveStream()
{
    // With nothing editable there is nothing to save, and callers may go on.
    if (!Editable()) return true;
    bool saved = false, declined = false;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::SaveStream");
    Fun.Run([&] {
        std::string bytes;
        QString text;
        bool latin1 = false;
        if (!EditBytes(bytes, text, latin1)) {
            declined = true;
            return;
        }
        if (SteggedOut) {
            // A hidden text is only ever taken from the main stream, so any other name here means
            // the state does not match.
            if (!IsMainDisplayName(LoadedStreamName)) {
                Fun.Panic(
                    "Contradictory steg-out status and stream name.", FileName, LoadedStreamName);
                return;
            }
            if (!OnAutoStegIn) {
                Fun.Raise("Failed to save stream.", FileName, LoadedStreamName);
                return;
            }
            const bool written = OnAutoStegIn(FileName, HiddenName, bytes);
            if (Fun.CalleeFailed()) return;
            // The steg-in handler declined: the edit stays modified and the user is told it was
            // not saved.
            if (!written) {
                declined = true;
                return;
            }
        } else {
            RunCallOffTheWindow(this, WritingText(), FileName,
                                [file = FileName, stream = StreamNameOfDisplayName(LoadedStreamName), bytes] {
                                    WriteFileStream(file, stream, bytes.c_str(), -1);
                                });
            if (Fun.CalleeFailed()) return;
        }
        // What was written is what the next save compares with.
        LoadedLines = SplitStreamLines(text);
        // A save converted to UTF-8 keeps saving as UTF-8 afterwards.
        LoadedAsLatin1 = latin1;
        StreamContentRichEdit->document()->setModified(false);
        saved = true;
    });
    RefreshInfo();
    // A panic has been shown where it was found.
    if (Fun.Local.status == fsPanic) return false;
    Fun.ShowIfFailed("Failed to save stream.");
    // The text stays modified: nothing was written.
    if (declined && !Fun.Failed()) ShowInfoMessage("The stream was not saved.");
    return saved;
}

bool TFileStreamsForm::CheckSave()
{
    // Without an editable, modified stream there is nothing to ask about, and the caller may go
    // on.
    if (!Editable() || !StreamContentRichEdit->document()->isModified()) return true;
    const int answer = AskYesNoCancel("The content of stream \"" + LoadedStreamName +
                                      "\" has changed.\nDo you want to save the stream?");
    // A save that fails or is declined returns false, so the caller keeps the edit. Answers other
    // than these two also keep the edit.
    if (answer == 1) return SaveStream();
    return answer == 7;
}

// ---- Commands on streams ------------------------------------------------------------------------

std::string TFileStreamsForm::AskStreamName()
{
    const std::string directory = ExtractDirectory(FileName);
    // A set callback takes the place of the new-file dialog. An empty name means it was cancelled.
    if (OnAskStreamName) return OnAskStreamName(directory);
    if (!NewFileForm || !NewFileForm->Dialog(directory, nkFileStream)) return {};
    return ExtractName(NewFileForm->Title);
}

void TFileStreamsForm::AddStreamMenuClick()
{
    TFunScope Fun(ThisUnit, "TFileStreamsForm::AddStreamMenuClick");
    Fun.Run([&] {
        const std::string name = AskStreamName();
        FunStatContext.Reset(fsPerfect); // the dialog showed its own failure
        // An empty name or any spelling of the main stream's name adds nothing.
        if (name.empty() || IsMainDisplayName(name)) return;
        // The check is case-sensitive, like the list's matching.
        if (ListHolds(name)) {
            ShowWarningMessage("Stream already exists.");
            return;
        }
        RunCallOffTheWindow(this, WritingText(), FileName, [file = FileName, name] { AddFileStream(file, name); });
        if (Fun.CalleeFailed()) return;
    });
    // What the file really holds, also after a failure.
    FillStreamsList();
    Fun.ShowIfFailed("Failed to add stream.");
    FileStreamsComboBox->setFocus();
}

void TFileStreamsForm::AddDescriptionStreamMenuClick()
{
    TFunScope Fun(ThisUnit, "TFileStreamsForm::AddDescriptionStreamMenuClick");
    bool load = false;
    Fun.Run([&] {
        // The stream is added only when missing; an existing Description stream is just selected
        // and loaded.
        if (!ListHolds(DescriptionStream)) {
            RunCallOffTheWindow(this, WritingText(), FileName,
                                [file = FileName] { AddFileStream(file, DescriptionStream); });
            if (Fun.CalleeFailed()) return;
            FillStreamsList();
            if (Fun.CalleeFailed()) return;
        }
        // A kept modified stream cancels the switch, and nothing is loaded.
        if (!CheckSave()) return;
        StreamContentRichEdit->document()->setModified(false);
        SelectName(DescriptionStream);
        load = true;
    });
    // After a failure, the list is filled again to show what the file holds.
    if (Fun.Failed()) FillStreamsList();
    Fun.ShowIfFailed("Failed to add description stream.");
    // LoadStream runs after the failure message, so its own messages come afterwards.
    if (load) LoadStream();
    StreamContentRichEdit->setFocus();
}

void TFileStreamsForm::DeleteStreamMenuClick()
{
    const std::string name = SelectedName();
    // With no selection there is nothing to delete.
    if (name.empty()) return;
    if (IsMainDisplayName(name)) {
        ShowWarningMessage(
            "You can't delete the main stream because the entire file would be deleted.");
        return;
    }
    if (!AskYesNo("Delete stream \"" + name + "\"?")) return;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::DeleteStreamMenuClick");
    Fun.Run([&] {
        RunCallOffTheWindow(this, WritingText(), FileName, [file = FileName, name] { DeleteFileStream(file, name); });
        if (Fun.CalleeFailed()) return;
        // The user gave the deleted stream up, edits included.
        if (name == LoadedStreamName) Unload();
    });
    // If the deleted stream was selected, SelectName falls back to the main stream, and that is
    // what LoadStream then loads. Because a loaded deleted stream was unloaded, no save question
    // comes first.
    FillStreamsList();
    Fun.ShowIfFailed("Failed to delete stream.");
    LoadStream();
    FileStreamsComboBox->setFocus();
}

void TFileStreamsForm::ClipStreamNameMenuClick()
{
    CopyTextToClipboard(SelectedName(), "Failed to copy stream name to clipboard.");
}

void TFileStreamsForm::LoadStreamMenuClick()
{
    LoadStream();
}

void TFileStreamsForm::SaveStreamMenuClick()
{
    SaveStream();
}

// ---- Status panels ------------------------------------------------------------------------------

void TFileStreamsForm::RefreshInfo()
{
    const QTextDocument *document = StreamContentRichEdit->document();
    SaveStatusPanel->setText(document->isModified() ? QStringLiteral("Modified")
                                                    : QStringLiteral("Saved"));
    LinePosPanel->setText(
        Q("Line " + GroupedIntText(StreamContentRichEdit->textCursor().blockNumber() + 1)));
    LinesCountPanel->setText(Q("Lines " + GroupedIntText(document->blockCount())));
    CharsCountInfoPanel->setText(Q("Chars " + GroupedIntText(EditCharacterCount())));
}
