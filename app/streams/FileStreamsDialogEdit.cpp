// The file streams editor's edit: its menu and text tools, its key rules, find and go to line.
#include "app/streams/FileStreamsDialog.h"

#include "Libraries/Error.h"
#include "Libraries/QtText.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

// The unit name that each TFunScope of this file reports its failures under.
constexpr const char *ThisUnit = "FileStreamsDialog";
constexpr int SeparatorLength = 50;

// The keys that work in the edit while Ctrl is held: select all, undo, and moving the caret.
bool CtrlKeyAllowed(int key)
{
    // Ctrl keys outside this list are discarded by StreamContentRichEditKeyDown, so for example
    // Ctrl+Y, Ctrl+B or Ctrl+Shift+C do nothing in the edit. The modifier keys themselves are
    // listed so that pressing Ctrl together with another modifier is not swallowed.
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_Z:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

// The keys that work while Alt is held: the labels' "&Stream", "&Find text" and "&Go to line".
bool AltKeyAllowed(int key)
{
    // The modifier keys are listed so that Alt held with them still passes through to the edit; S,
    // F and G are handled by the caller.
    return key == Qt::Key_S || key == Qt::Key_F || key == Qt::Key_G || key == Qt::Key_Alt ||
           key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Meta;
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

std::string SeparatorLine(char character)
{
    return std::string(SeparatorLength, character);
}

std::string LoginTemplateText(int passwordLength, const std::function<std::string(int)> &randomText)
{
    return "* Login URL = \n* Email address = \n* User name = " + randomText(10) +
           "\n* Password = " + randomText(passwordLength) + "\n";
}

std::string StreamsRandomText(int length)
{
    // The length picks the generator's kind: 10 asks for 1, 20 for 2, and any other length, 40
    // included, asks for 0.
    return RandomHashText(length == 10 ? 1 : (length == 20 ? 2 : 0));
}

int GoToLineNumber(const std::string &typed, int currentLine, int lineCount)
{
    bool isNumber = false;
    const qlonglong number = Q(typed).trimmed().toLongLong(&isNumber);
    const qlonglong line = isNumber ? number : currentLine;
    return static_cast<int>(std::clamp<qlonglong>(line, 1, std::max(1, lineCount)));
}

void TFileStreamsForm::BuildPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    struct TRow
    {
        const char *Caption;
        std::function<void()> Handler;
    };
    const TRow rows[] = {
        {"Copy to clipboard", [this] { CopyMenuClick(); }},
        {"Cut to clipboard", [this] { CutMenuClick(); }},
        {"Paste from clipboard", [this] { PasteMenuClick(); }},
        {nullptr, nullptr},
        {"Insert separator =", [this] { InsertSeparatorMenuClick('='); }},
        {"Insert separator -", [this] { InsertSeparatorMenuClick('-'); }},
        {nullptr, nullptr},
        {"Insert 10 chars random text", [this] { InsertRandomTextMenuClick(10); }},
        {"Insert 20 chars random text", [this] { InsertRandomTextMenuClick(20); }},
        {"Insert 40 chars random text", [this] { InsertRandomTextMenuClick(40); }},
        {nullptr, nullptr},
        {"Insert 20 chars login template", [this] { InsertLoginTemplate(20); }},
        {"Insert 40 chars login template", [this] { InsertLoginTemplate(40); }},
    };
    // A row with a null caption becomes a separator; every other row becomes an action bound to
    // its handler, with the form as the connection's context.
    for (const TRow &row : rows) {
        if (!row.Caption) {
            PopupMenu->addSeparator();
            continue;
        }
        QAction *action = PopupMenu->addAction(QString::fromLatin1(row.Caption));
        connect(action, &QAction::triggered, this, row.Handler);
    }
    connect(StreamContentRichEdit,
            &QWidget::customContextMenuRequested,
            this,
            [this](const QPoint &at) {
                // The request carries a position in the edit's viewport, so it is mapped from the
                // viewport to screen coordinates.
                PopupMenu->popup(StreamContentRichEdit->viewport()->mapToGlobal(at));
            });
}

// ---- Clipboard and text tools -------------------------------------------------------------------

void TFileStreamsForm::CopyMenuClick()
{
    // There is no Editable check here, so the selection of a read-only text can still be copied.
    CopyTextToClipboard(
        StreamContentRichEdit->textCursor().selection().toPlainText().toStdString());
}

void TFileStreamsForm::CutMenuClick()
{
    if (!Editable()) return;
    QTextCursor cursor = StreamContentRichEdit->textCursor();
    // The selection is removed only after the clipboard reports success, so a failed copy loses no
    // text.
    if (!CopyTextToClipboard(cursor.selection().toPlainText().toStdString(),
                             "Failed to cut text to clipboard."))
        return;
    cursor.removeSelectedText();
}

void TFileStreamsForm::PasteMenuClick()
{
    if (!Editable()) return;
    const std::string text = CopyTextFromClipboard();
    // An empty clipboard leaves the edit untouched.
    if (!text.empty()) StreamContentRichEdit->insertPlainText(Q(text));
}

void TFileStreamsForm::InsertAboveCaretLine(const QString &lines)
{
    QTextCursor cursor = StreamContentRichEdit->textCursor();
    // Only the copy's selection is cleared, and the insertion goes at the start of the caret's
    // block. Lines ending in "\n" therefore stand above the caret's line without splitting it.
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.insertText(lines);
}

void TFileStreamsForm::InsertSeparatorMenuClick(char character)
{
    if (!Editable()) return;
    InsertAboveCaretLine(Q(SeparatorLine(character) + "\n"));
}

void TFileStreamsForm::InsertRandomTextMenuClick(int length)
{
    if (!Editable()) return;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::InsertRandomTextMenuClick");
    Fun.Run([&] {
        const std::string text = StreamsRandomText(length);
        // When the generator reports a failure, nothing is inserted, and the scope shows its
        // message.
        if (Fun.CalleeFailed()) return;
        StreamContentRichEdit->insertPlainText(Q(text));
    });
    Fun.ShowIfFailed("Failed to insert random text.");
}

void TFileStreamsForm::InsertLoginTemplate(int passwordLength)
{
    if (!Editable()) return;
    TFunScope Fun(ThisUnit, "TFileStreamsForm::InsertLoginTemplate");
    Fun.Run([&] {
        bool failed = false;
        TFunStatContext failure;
        // The callback runs twice, once for the user name and once for the password. Only the
        // first failure's context is kept, because the second call could overwrite FunStatContext
        // before the template is built.
        const std::string lines = LoginTemplateText(passwordLength, [&](int length) {
            const std::string text = StreamsRandomText(length);
            if (!failed && FunStatContext.IsError()) {
                failed = true;
                failure = FunStatContext;
            }
            return text;
        });
        // No template with a password that is no secret.
        if (failed) {
            // The saved failure is restored before CalleeFailed, so the message shown reports the
            // call that failed first.
            FunStatContext = failure;
            Fun.CalleeFailed();
            return;
        }
        InsertAboveCaretLine(Q(lines));
        // Each insertion starts again from the caret's line, which the first insertion pushed
        // down. The separator therefore lands between the template and that line.
        InsertAboveCaretLine(Q(SeparatorLine('=') + "\n"));
    });
    Fun.ShowIfFailed("Failed to insert login template.");
}

void TFileStreamsForm::LimitEditLength(int, int added)
{
    QTextDocument *document = StreamContentRichEdit->document();
    // characterCount includes the document's closing paragraph separator, hence the minus one.
    // Example: a paste that makes the text 1000005 characters long gives an over of 5.
    const int over = document->characterCount() - 1 - static_cast<int>(StreamsEditorByteLimit);
    // Edits that only delete are never trimmed.
    if (over <= 0 || added <= 0) return;
    // The insertion ended at the caret: its last characters go.
    QTextCursor cursor = StreamContentRichEdit->textCursor();
    const int end = cursor.position();
    // Trimming starts at position 0 when the caret is closer to the start than over. Example: a
    // caret at 3 with an over of 5 removes only 3 characters.
    cursor.setPosition(std::max(0, end - over));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (document->characterCount() - 1 > StreamsEditorByteLimit) {
        // Nothing before the caret to take: the end of the text goes.
        cursor.movePosition(QTextCursor::End);
        // The selection runs from the end of the text back to the limit, so whatever was still
        // over, 2 in the example above, is cut from the end.
        cursor.setPosition(static_cast<int>(StreamsEditorByteLimit), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

std::int64_t TFileStreamsForm::EditCharacterCount() const
{
    const QString text = StreamContentRichEdit->toPlainText();
    std::int64_t count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate()) ++count;
    return count;
}

// ---- Find and go to line ------------------------------------------------------------------------

void TFileStreamsForm::FindNext(bool fromStart)
{
    const QString text = FindTextComboBox->currentText();
    // An empty find box searches for nothing and adds nothing to its history.
    if (text.isEmpty()) return;
    AddComboHistory(FindTextComboBox, text.toStdString());
    FindTextComboBox->setEditText(text);
    QTextCursor from = StreamContentRichEdit->textCursor();
    if (fromStart) from.movePosition(QTextCursor::Start);
    // The search starts after the current selection, so a match that is already selected is
    // skipped. With fromStart, moving to Start drops the selection and the search begins at 0. The
    // default flags make the search ignore letter case, and it does not wrap around.
    const QTextCursor found = StreamContentRichEdit->document()->find(text, from.selectionEnd());
    if (found.isNull()) {
        ShowInfoMessage("There are no more text matches.");
        return;
    }
    StreamContentRichEdit->setTextCursor(found);
    StreamContentRichEdit->ensureCursorVisible();
}

void TFileStreamsForm::GoToLine()
{
    // blockNumber is 0-based. A wrapped paragraph counts as one line, since lines are the
    // document's blocks.
    const int current = StreamContentRichEdit->textCursor().blockNumber() + 1;
    const int line = GoToLineNumber(GoToLineComboBox->currentText().toStdString(),
                                    current,
                                    StreamContentRichEdit->document()->blockCount());
    // The history keeps the clamped number, so typing "abc" records the current line.
    AddComboHistory(GoToLineComboBox, std::to_string(line));
    GoToLineComboBox->setEditText(QString::number(line));
    const QTextBlock block = StreamContentRichEdit->document()->findBlockByNumber(line - 1);
    QTextCursor cursor = StreamContentRichEdit->textCursor();
    cursor.setPosition(block.position());
    StreamContentRichEdit->setTextCursor(cursor);
    StreamContentRichEdit->ensureCursorVisible();
    StreamContentRichEdit->setFocus();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool TFileStreamsForm::StreamContentRichEditKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // F3 is handled before any modifier check. Ctrl+F3 searches from the start, and an empty find
    // box receives the focus instead.
    if (key == Qt::Key_F3) {
        if (FindTextComboBox->currentText().isEmpty())
            FindTextComboBox->setFocus();
        else
            FindNext(ctrl);
        return true;
    }
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // Ctrl+C, X and V go through the form's own handlers, so they keep the Editable checks and use
    // the shared clipboard helpers. Ctrl+S writes only a modified stream but is taken either way.
    if (ctrl && !(modifiers & (Qt::AltModifier | Qt::ShiftModifier))) {
        switch (key) {
        case Qt::Key_C:
            CopyMenuClick();
            return true;
        case Qt::Key_X:
            CutMenuClick();
            return true;
        case Qt::Key_V:
            PasteMenuClick();
            return true;
        case Qt::Key_S:
            if (StreamContentRichEdit->document()->isModified()) SaveStream();
            return true;
        default:
            break;
        }
    }
    // Every other Ctrl key that CtrlKeyAllowed rejects is swallowed. Ctrl+Alt+S is one of them, so
    // it never reaches the Alt branch.
    if (ctrl && !CtrlKeyAllowed(key)) return true;
    if (modifiers & Qt::AltModifier) {
        // The labels' keys, where the label's own shortcut did not take them first.
        if (key == Qt::Key_S) FileStreamsComboBox->setFocus();
        if (key == Qt::Key_F) FindTextComboBox->setFocus();
        if (key == Qt::Key_G) GoToLineComboBox->setFocus();
        // S, F and G are taken after moving the focus. Other Alt keys are discarded, except the
        // modifier keys, which return false and reach the edit.
        return !AltKeyAllowed(key) || key == Qt::Key_S || key == Qt::Key_F || key == Qt::Key_G;
    }
    return false;
}

bool TFileStreamsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The edit's key rules decide alone. A false result lets the edit handle the key as usual.
        if (watched == StreamContentRichEdit) return StreamContentRichEditKeyDown(key);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Enter in the find box searches on from the caret; Ctrl+Enter searches from the start.
        if (watched == FindTextComboBox->lineEdit() && IsEnter(key->key())) {
            FindNext(ctrl);
            return true;
        }
        if (watched == GoToLineComboBox->lineEdit() && IsEnter(key->key())) {
            GoToLine();
            return true;
        }
    }
    // The left button held while the wheel turns sizes the edit's font.
    if (event->type() == QEvent::Wheel && watched == StreamContentRichEdit->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->buttons() & Qt::LeftButton) {
            // Each wheel event moves the size by one point, whatever its delta. Example: 9 points
            // and one turn up give 10, clamped to 4..96.
            const int step =
                wheel->angleDelta().y() > 0 ? 1 : (wheel->angleDelta().y() < 0 ? -1 : 0);
            QFont font = StreamContentRichEdit->font();
            font.setPointSize(std::clamp(font.pointSize() + step, 4, 96));
            StreamContentRichEdit->setFont(font);
            // Taking the event keeps the edit from scrolling while the font is sized.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFileStreamsForm::keyPressEvent(QKeyEvent *event)
{
    // Escape pressed in any child that passes the key up closes the window. The edit's own Escape
    // is already handled by the filter.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
