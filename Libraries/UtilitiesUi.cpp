// General helpers with a user interface: clipboard, typed numbers, combo boxes, trees, lists,
// text drawing, menus filled with files, dropped files and text hashing.
#include "Libraries/UtilitiesUi.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/QtText.h"
#include "Libraries/Utilities.h"
#include "platform/CallerBridge.h"
#include "platform/FileHandle.h"
#include "platform/IoWorkers.h"
#include "platform/MessageBoxes.h"
#include "platform/System.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeWidgetItem>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace {

// The same unit name as the helpers without a user interface, so errors from both report under one
// unit.
constexpr const char *ThisUnit = "Utilities";
// The cap on the items of one menu level, counting the sub-menus and files added. Skipped names do
// not count.
constexpr int MaximumMenuLevelItems = 30;
// Exact, case-sensitive matching for every findText of the combo box helpers.
constexpr Qt::MatchFlags ExactMatch = Qt::MatchExactly | Qt::MatchCaseSensitive;
const char *const NoClipboardText = "The clipboard is not available.";

QColor ColorOfRef(TColorRef color)
{
    // Red is the lowest byte, green the next and blue the third, and the top byte is ignored.
    // 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(static_cast<int>(color & 0xFFu),
                  static_cast<int>((color >> 8) & 0xFFu),
                  static_cast<int>((color >> 16) & 0xFFu));
}

// The text of the controls that hold one: combo boxes, line edits and the two text edits.
QString ControlText(const QWidget *control)
{
    // Checked in this order. Any other widget, or null, gives an empty text.
    if (const auto *combo = qobject_cast<const QComboBox *>(control)) return combo->currentText();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control)) return edit->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(control))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(control)) return rich->toPlainText();
    return {};
}

// Any other kind of widget is left as it is.
void SetControlText(QWidget *control, const QString &text)
{
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        combo->setCurrentText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->setPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        rich->setPlainText(text);
    }
}

// A typed number that cannot stand: the user is told, and the box gets the default.
void RejectTypedNumber(QWidget *control, const std::string &warning, const QString &defaultText)
{
    // The warning comes first, then focus moves to the box before its text is replaced.
    ShowWarningMessage(warning);
    FocusControl(control);
    SetControlText(control, defaultText);
}

QClipboard *ClipboardOrRaise(TFunScope &fun)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A missing clipboard raises the fixed message and returns null, which each caller checks
    // before use.
    if (!clipboard) fun.Raise(NoClipboardText);
    return clipboard;
}

void Beep()
{
    // The message-box object beeps when it exists; otherwise Qt's beep is used.
    if (MessageBoxes) {
        MessageBoxes->Beep(0);
    } else {
        QApplication::beep();
    }
}

// A file's title: no trailing delimiter, except for the root "/" itself.
std::string FileTitle(std::string path)
{
    while (path.size() > 1 && path.back() == PathDelimiter) path.pop_back();
    return path;
}

void AddLocalFile(const QUrl &url, std::vector<std::string> &list)
{
    // Remote URLs are dropped, so only local files become paths.
    if (!url.isLocalFile()) return;
    const std::string path = url.toLocalFile().toStdString();
    if (!path.empty()) list.push_back(FileTitle(path));
}

std::vector<std::string> LocalFilesOf(const QMimeData *data)
{
    std::vector<std::string> files;
    // Null data, or data without URLs, gives an empty list.
    if (!data || !data->hasUrls()) return files;
    for (const QUrl &url : data->urls())
        AddLocalFile(url, files);
    return files;
}

// The absolute paths and file URLs among the lines of a text.
std::vector<std::string> PathLinesOf(const QString &text)
{
    std::vector<std::string> files;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A '\r' left by Windows line ends is removed before the line is tested.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Lines that are neither file URLs nor absolute paths are ignored, so plain prose on the
        // clipboard gives no files.
        if (line.startsWith(QStringLiteral("file://"))) {
            AddLocalFile(QUrl(line), files);
        } else if (line.startsWith(QLatin1Char('/'))) {
            files.push_back(FileTitle(line.toStdString()));
        }
    }
    return files;
}

// A menu caption as shown: "&&" is one "&", a single "&" marks the mnemonic and is dropped.
QString ShownCaption(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips each '&' that has a character after it and keeps that character. "&File" gives
        // "File" and "A&&B" gives "A&B", while a final lone '&' stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

QString MenuCaptionText(const QString &caption)
{
    QString text = caption;
    // Every '&' is doubled, so a file named "R&D" shows its ampersand instead of a mnemonic.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Without regard to case; texts that differ only in case keep one order by their code units.
int CompareCaptions(const QString &a, const QString &b)
{
    const int blind = a.compare(b, Qt::CaseInsensitive);
    // "A" and "a" compare equal without case and are then ordered by code unit, so "A" (65) sorts
    // before "a" (97).
    return blind != 0 ? blind : a.compare(b, Qt::CaseSensitive);
}

int ItemTag(const QAction *item)
{
    // An action without data reads as 0.
    return item->data().toInt();
}

std::string NameWithoutExtension(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    // Cuts at the last dot, so "a.tar.gz" gives "a.tar". A name with no dot keeps all of it, and
    // so does a name whose last dot is its first character, as in ".bashrc".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsSymbolicLink(const std::string &path)
{
    std::error_code ignored;
    // Errors are ignored: a path that cannot be examined counts as no link.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
}

// The directory's names in the order a menu level takes them: without regard to case.
void SortNamesForMenu(std::vector<std::string> &names)
{
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string &name : names)
        keyed.emplace_back(Q(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return CompareCaptions(a.first, b.first) < 0;
    });
    names.clear();
    for (auto &entry : keyed)
        names.push_back(std::move(entry.second));
}

QAction *ActionAt(const QMenu *menu, int index)
{
    const QList<QAction *> items = menu->actions();
    // Null past the end, which insertAction and insertMenu take as "append".
    return index < items.size() ? items[index] : nullptr;
}

struct TMenuFill
{
    // All references into the arguments and locals of the LoadMenuWithFiles call that built it, so
    // a TMenuFill must not outlive that call.
    const std::string &Filter;
    const std::function<void(const std::string &)> &OnClick;
    const std::string &Hint;
    bool HideExtension, CheckFiles, CheckLinks;
};

void AddFileItem(QMenu *menu,
                 const std::string &name,
                 const std::string &path,
                 const TMenuFill &fill)
{
    // Any of the three flags hides the extension: "notes.txt" shows as "notes".
    const bool plainName = !fill.HideExtension && !fill.CheckFiles && !fill.CheckLinks;
    const std::string caption = plainName ? name : NameWithoutExtension(name);
    // Parented to the menu, which deletes it along with itself.
    auto *item = new QAction(MenuCaptionText(Q(caption)), menu);
    item->setData(FileMenuTag);
    item->setStatusTip(Q(fill.Hint));
    // The path is kept on the action, for MenuItemFilePath to read back.
    item->setProperty(MenuFilePathProperty, Q(path));
    // The handler is copied into the lambda, because fill only refers to the caller's handler,
    // which goes away with the call.
    QObject::connect(item, &QAction::triggered, item, [onClick = fill.OnClick, path] {
        if (onClick) onClick(path);
    });
    // Inserted at its sorted place among the file items, after the directory block.
    menu->insertAction(ActionAt(menu, MenuInsertIndex(caption, menu, false, true)), item);
}

// Fills a sub-menu with the directory; it stays only when something was added to it. True
// when it stays.
bool AddDirectoryItem(QMenu *menu,
                      const std::string &name,
                      const std::string &path,
                      const TMenuFill &fill)
{
    auto *subMenu = new QMenu(MenuCaptionText(Q(name)), menu);
    // Recurses. Each sub-menu gets its own cap on items and its own sorting.
    LoadMenuWithFiles(subMenu,
                      path,
                      fill.Filter,
                      fill.OnClick,
                      fill.Hint,
                      fill.HideExtension,
                      fill.CheckFiles,
                      fill.CheckLinks);
    // An empty sub-menu, from an empty or fully filtered directory, is deleted and not shown.
    if (subMenu->isEmpty()) {
        delete subMenu;
        return false;
    }
    QAction *item =
        menu->insertMenu(ActionAt(menu, MenuInsertIndex(name, menu, true, true)), subMenu);
    // The sub-menu's action carries the directory tag and the path, as a file item does.
    item->setData(DirectoryMenuTag);
    item->setProperty(MenuFilePathProperty, Q(path));
    return true;
}

} // namespace

QString MenuCaptionText(const std::string &caption)
{
    return MenuCaptionText(Q(caption));
}

// ---- Clipboard ------------------------------------------------------------------------------

bool CopyTextToClipboard(const std::string &text,
                         const std::string &failMessage,
                         bool beep,
                         bool append)
{
    TFunScope Fun(ThisUnit, "CopyTextToClipboard");
    // An empty text only warns and returns false, before the clipboard is touched.
    if (text.empty()) {
        ShowWarningMessage("There is no text to copy to clipboard.");
        return false;
    }
    Fun.Run([&] {
        QClipboard *clipboard = ClipboardOrRaise(Fun);
        if (!clipboard) return;
        // With append, the new text follows what the clipboard holds now.
        clipboard->setText(append ? clipboard->text() + Q(text) : Q(text));
        if (beep) Beep();
    });
    // Shows failMessage only if the clipboard step failed, and the function still returns true
    // then.
    Fun.ShowIfFailed(failMessage);
    return true;
}

std::string CopyTextFromClipboard()
{
    TFunScope Fun(ThisUnit, "CopyTextFromClipboard");
    std::string text;
    Fun.Run([&] {
        const QClipboard *clipboard = ClipboardOrRaise(Fun);
        // A null clipboard leaves the text empty.
        if (clipboard) text = clipboard->text().toStdString();
    });
    Fun.ShowIfFailed("Failed to get text from clipboard.");
    return text;
}

void ClipboardFilesToList(std::vector<std::string> &list)
{
    TFunScope Fun(ThisUnit, "ClipboardFilesToList");
    // Cleared first, so a failure leaves an empty list.
    list.clear();
    Fun.Run([&] {
        const QClipboard *clipboard = ClipboardOrRaise(Fun);
        if (!clipboard) return;
        const QMimeData *data = clipboard->mimeData();
        list = LocalFilesOf(data);
        // The lines of the plain text are read as paths only when no local file URL was found.
        if (list.empty() && data) list = PathLinesOf(data->text());
    });
    Fun.ShowIfFailed("Failed to get text from clipboard.");
}

// ---- Numbers typed into boxes -----------------------------------------------------------------

std::int32_t GetIntFromComboBox(QWidget *control,
                                std::int32_t minimum,
                                std::int32_t maximum,
                                std::int32_t defaultValue)
{
    TFunScope Fun(ThisUnit, "GetIntFromComboBox");
    std::int32_t value = defaultValue;
    Fun.Run([&] {
        const std::string text = ControlText(control).toStdString();
        // An empty box keeps the default, without a warning.
        if (text.empty()) return;
        // Within the limits, value holds the typed number and nothing is shown.
        if (CheckIntFromText(text, minimum, maximum, value, defaultValue)) return;
        Fun.CalleeFailed();
        value = defaultValue;
        // A non-number and an out-of-range number end alike: the default is taken, the limits are
        // shown, and the box gets the default back.
        RejectTypedNumber(control,
                          IntegerLimitsWarning(minimum, maximum, defaultValue),
                          QString::number(defaultValue));
    });
    return value;
}

double GetRealFromComboBox(QWidget *control, double defaultValue, double maximum, double minimum)
{
    TFunScope Fun(ThisUnit, "GetRealFromComboBox");
    double value = defaultValue;
    Fun.Run([&] {
        const std::string text = ControlText(control).toStdString();
        if (text.empty()) return;
        bool invalid = false;
        value = GetRealFromText(text, invalid, defaultValue, maximum, minimum);
        const bool conversionFailed = Fun.CalleeFailed();
        if (!invalid && !conversionFailed) return;
        if (!conversionFailed) {
            // Outside the limits, or no number at all: only the latter is a failure.
            bool notNumber = false;
            // A second parse with the widest limits tells the cases apart. For limits 0..10, "12"
            // is merely out of range and only warns, while "abc" fails both times and also raises.
            GetRealFromText(text, notNumber);
            if (!Fun.CalleeFailed() && notNumber)
                Fun.Raise("Unhandled exception: '" + text +
                          "' is not a valid floating point value.");
        }
        value = defaultValue;
        RejectTypedNumber(control,
                          RealLimitsWarning(minimum, maximum, defaultValue),
                          QString::number(defaultValue, 'g', 15));
    });
    return value;
}

// ---- Combo boxes, trees and lists -----------------------------------------------------------

void SelectComboItem(QComboBox *comboBox, const std::string &text, const std::string &fallback)
{
    if (!comboBox) return;
    // An empty text looks for the fallback at once.
    int index = comboBox->findText(Q(text.empty() ? fallback : text), ExactMatch);
    if (index < 0) index = comboBox->findText(Q(fallback), ExactMatch);
    // When neither text is found, the first item is chosen. An empty box gets index -1, which
    // means no selection.
    if (index < 0 && comboBox->count() > 0) index = 0;
    comboBox->setCurrentIndex(index);
}

void AddComboHistory(QComboBox *comboBox, const std::string &text)
{
    if (!comboBox || text.empty()) return;
    const QString item = Q(text);
    const int index = comboBox->findText(item, ExactMatch);
    // Already at the top, so there is nothing to move.
    if (index == 0) return;
    // Read before the list changes, because removing or inserting items can change the current
    // text.
    const QString editText = comboBox->currentText();
    // The box shows the same text afterwards, so its handlers hear nothing of the reordering.
    const QSignalBlocker blocker(comboBox);
    // An existing copy is removed, so the text appears once, at the top.
    if (index > 0) comboBox->removeItem(index);
    comboBox->insertItem(0, item);
    // The index of the saved text, or -1 when it is no item.
    comboBox->setCurrentIndex(comboBox->findText(editText, ExactMatch));
    // An editable box gets its typed text back even when that text is not in the list.
    if (comboBox->isEditable()) comboBox->setEditText(editText);
}

void AddComboHistory(QComboBox *comboBox)
{
    if (comboBox) AddComboHistory(comboBox, comboBox->currentText().toStdString());
}

std::string TreeNodePath(const QTreeWidgetItem *node, const QTreeWidgetItem *root)
{
    std::vector<const QTreeWidgetItem *> chain;
    // Walks up to root inclusive, or to the top-level node when root is not an ancestor.
    for (const QTreeWidgetItem *item = node; item; item = item->parent()) {
        chain.push_back(item);
        if (item == root) break;
    }
    std::string path;
    for (auto item = chain.rbegin(); item != chain.rend(); ++item)
        path = IncludeTrailingBackslash(path + (*item)->text(0).toStdString());
    return path;
}

void RefreshListBoxSelection(QListWidget *listBox)
{
    if (!listBox) return;
    if (QListWidgetItem *item = listBox->currentItem()) {
        // Deselecting and reselecting the current item makes the view repaint it as selected.
        item->setSelected(false);
        item->setSelected(true);
    }
    listBox->viewport()->update();
}

int SelectListBoxItemAt(QListWidget *listBox, int x, int y)
{
    if (!listBox) return -1;
    // x and y are in the viewport's coordinates. A point on no item leaves the selection as it is
    // but repaints it.
    QListWidgetItem *item = listBox->itemAt(x, y);
    if (!item) {
        RefreshListBoxSelection(listBox);
        return -1;
    }
    const int row = listBox->row(item);
    // The row becomes current, and its number is returned; -1 means no item.
    listBox->setCurrentRow(row);
    return row;
}

// ---- Windows and controls -------------------------------------------------------------------

void ShowNormal(QWidget *form)
{
    if (!form) return;
    // Restored from minimised or maximised, brought to the front, then given the input focus.
    form->showNormal();
    form->raise();
    form->activateWindow();
}

void FocusControl(QWidget *control)
{
    if (control) control->setFocus(Qt::OtherFocusReason);
}

bool IsMouseOver(const QWidget *control)
{
    return IsPointOver(QCursor::pos(), control);
}

bool IsPointOver(QPoint screenPoint, const QWidget *control)
{
    if (!control) return false;
    // Qt reports the innermost child (a list's viewport, a combo box's line edit).
    for (const QWidget *under = QApplication::widgetAt(screenPoint); under;
         under = under->parentWidget()) {
        if (under == control) return true;
        // The walk stops at the first window, so a control in a separate top-level window never
        // counts as over a control of the window behind it.
        if (under->isWindow()) break;
    }
    return false;
}

bool RunWithProgressWindow(const std::shared_ptr<Platform::TCallerBridge> &bridge,
                           std::function<void()> work,
                           QProgressDialog &progress,
                           const std::function<void()> &update)
{
    QElapsedTimer started;
    started.start();
    // The callback returns false once Cancel was pressed. The result here is whatever the bridge
    // reports for the work.
    const bool ended = bridge->Run(std::move(work), [&] {
        if (update) update();
        // Shown after its delay even while nothing is done yet (a share that does not answer),
        // and answering from then on: it keeps the rest of the window out meanwhile.
        if (!progress.isVisible() && started.elapsed() >= progress.minimumDuration()) progress.show();
        if (progress.isVisible()) QApplication::processEvents();
        return !progress.wasCanceled();
    });
    // reset closes the dialog and clears its cancelled flag, whether the work ended or not.
    progress.reset();
    return ended;
}

bool RunWithProgressWindow(QWidget *parent, const QString &text, std::function<void()> work)
{
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    QProgressDialog progress(text, QStringLiteral("&Cancel"), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    // It appears only after 300 ms, so quick work shows no window.
    progress.setMinimumDuration(300);
    return RunWithProgressWindow(std::make_shared<Platform::TCallerBridge>(), std::move(work), progress);
}

bool FileSystemAnswers(TFunScope &Fun, const std::string &path)
{
    // A path that does not answer raises and gives false, so the caller can stop.
    if (Platform::PathAnswers(path)) return true;
    Fun.Raise("The file system does not answer.", path);
    return false;
}

bool RunCallOffTheWindow(QWidget *parent, const QString &text, const std::string &path, std::function<void()> call)
{
    // The status comes back through a shared object that the work's lambda keeps alive for as long
    // as the lambda itself exists.
    const auto context = std::make_shared<TFunStatContext>();
    const bool ended = RunWithProgressWindow(parent, text, [context, call = std::move(call)] {
        // The call's outcome as it leaves it, a warning included.
        FunStatContext.Reset(fsPerfect);
        try {
            call();
        } catch (...) {
            // Any exception the call throws is turned into a raised error instead of escaping the
            // work.
            TFunScope Fun(ThisUnit, "RunCallOffTheWindow");
            Fun.Raise("Unhandled generic exception.");
        }
        *context = FunStatContext;
    });
    if (ended) {
        // Only a finished call hands its status back to this thread.
        FunStatContext = *context;
        return true;
    }
    TFunScope Fun(ThisUnit, "RunCallOffTheWindow");
    // A cancelled or unfinished call is reported as a file system that does not answer, for the
    // given path.
    Fun.Raise("The file system does not answer.", path);
    return false;
}

// ---- Text drawing and pictures ----------------------------------------------------------------

int GetFontHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

void DrawTextInRect(const std::string &text,
                    QPainter &canvas,
                    bool transparent,
                    TColorRef shadowColor,
                    TColorRef textColor,
                    int shadowOffsetY,
                    int shadowOffsetX,
                    bool withShadow,
                    int *width,
                    int *height,
                    bool verticalCenter,
                    bool horizontalCenter,
                    int format,
                    QRect rect)
{
    if (width) *width = 0;
    if (height) *height = 0;
    if (text.empty()) return;
    const bool measuring = width || height;
    const QString value = Q(text);
    // Format 0 means a single line. Any other value is taken as Qt flags as given.
    int flags = format == 0 ? static_cast<int>(Qt::TextSingleLine) : format;
    if (horizontalCenter) flags |= Qt::AlignHCenter;
    if (verticalCenter) flags |= Qt::AlignVCenter;
    const bool centring = horizontalCenter || verticalCenter;
    const QRect extent =
        measuring || centring ? canvas.fontMetrics().boundingRect(rect, flags, value) : QRect();
    if (measuring) {
        if (width) *width = extent.width();
        if (height) *height = extent.height();
        // When measuring, nothing is drawn.
        return;
    }
    canvas.save();
    // The rectangle is painted with the painter's current brush first.
    if (!transparent) canvas.fillRect(rect, canvas.brush());
    // Text wider than the rectangle is not centred but starts at its left edge.
    if (horizontalCenter && extent.width() > rect.width())
        flags &= ~static_cast<int>(Qt::AlignHCenter);
    if (verticalCenter && extent.height() < rect.height()) {
        const int margin = (rect.height() - extent.height()) / 2;
        // The spare height is split above and below: a 100-pixel rectangle with 20-pixel text
        // loses 40 pixels at each end.
        rect.adjust(0, margin, 0, -margin);
    }
    canvas.setBackgroundMode(Qt::TransparentMode);
    if (withShadow) {
        canvas.setPen(ColorOfRef(shadowColor));
        // The shadow is drawn first, offset, so the text covers it. Without a shadow, the text
        // uses the painter's current pen.
        canvas.drawText(rect.translated(shadowOffsetX, shadowOffsetY), flags, value);
        canvas.setPen(ColorOfRef(textColor));
    }
    canvas.drawText(rect, flags, value);
    // restore undoes the pen and background mode changes.
    canvas.restore();
}

void DrawFrame(QPainter &canvas, int x, int y, TColorRef color, int height, int width)
{
    // NoColorRef means no frame.
    if (color == NoColorRef) return;
    const QColor pen = ColorOfRef(color);
    // A one-pixel frame just outside the rectangle. At x 10, y 10, width 5 and height 3, the lines
    // lie on rows 9 and 13 and columns 9 and 15.
    const int outerWidth = width + 2;
    const int outerHeight = height + 2;
    canvas.fillRect(x - 1, y - 1, outerWidth, 1, pen);
    canvas.fillRect(x - 1, y + height, outerWidth, 1, pen);
    canvas.fillRect(x - 1, y - 1, 1, outerHeight, pen);
    canvas.fillRect(x + width, y - 1, 1, outerHeight, pen);
}

void CopyPixelsToBitmap(const std::uint8_t *pixels, QImage &bitmap, int width, int height)
{
    if (bitmap.depth() != 32) throw std::runtime_error("Invalid bitmap pixel format (not 32 bit).");
    // Null pixels or a zero size copy nothing, but only once the depth check has passed.
    if (!pixels || width <= 0 || height <= 0) return;
    const int rows = std::min(height, bitmap.height());
    // The source stride is width * 4 bytes, and rows and columns beyond the bitmap are cut. 100
    // source pixels into an 80-pixel bitmap copy 320 of every 400 bytes.
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    const auto copiedBytes = static_cast<std::size_t>(std::min(width, bitmap.width())) * 4;
    for (int row = 0; row < rows; ++row)
        std::memcpy(
            bitmap.scanLine(row), pixels + static_cast<std::size_t>(row) * rowBytes, copiedBytes);
}

// ---- Menus filled with files ------------------------------------------------------------------

void LoadMenuWithFiles(QMenu *menu,
                       const std::string &directory,
                       const std::string &filter,
                       std::function<void(const std::string &path)> onClick,
                       const std::string &hint,
                       bool hideExtension,
                       bool checkFiles,
                       bool checkLinks)
{
    TFunScope Fun(ThisUnit, "LoadMenuWithFiles");
    Fun.Run([&] {
        // A filter with path or reserved characters raises before anything is listed.
        if (filter.find_first_of("<>|\":\\/") != std::string::npos) {
            Fun.Raise("Invalid file name filter.");
            return;
        }
        if (!menu) return;
        // No filter matches every name.
        const std::string pattern = filter.empty() ? std::string("*") : filter;
        std::vector<std::string> names;
        if (!Platform::ListDirectoryNames(directory, names)) {
            const int code = Platform::LastErrorCode();
            // IsEndOfSearch codes mean there is nothing to list, and the level ends quietly empty.
            if (IsEndOfSearch(code)) return;
            // The listing reads the whole directory: names read before the failure mean that
            // it failed on a following entry.
            Fun.Raise(names.empty() ? "Can not find first item." : "Can not find next item.",
                      directory,
                      {},
                      code);
            return;
        }
        SortNamesForMenu(names);
        const TMenuFill fill{pattern, onClick, hint, hideExtension, checkFiles, checkLinks};
        const std::string base = IncludeTrailingBackslash(directory);
        int added = 0;
        for (const std::string &name : names) {
            // The cap counts only added items and is checked before each name.
            if (added >= MaximumMenuLevelItems) break;
            // Hidden names, which start with '.', are never offered.
            if (name.empty() || name.front() == '.') continue;
            const std::string path = base + name;
            // A linked directory is offered as an item of its own, never entered.
            if (Platform::DirectoryExists(path) && !IsSymbolicLink(path)) {
                if (AddDirectoryItem(menu, name, path, fill)) ++added;
                // A failure in a sub-level stops this level too.
                if (Fun.CalleeFailed()) return;
                continue;
            }
            // The filter applies to files only; directories are entered whatever their names.
            if (!MatchesFilter(name, pattern)) continue;
            const bool exists = Platform::FileExists(path) || Platform::DirectoryExists(path);
            // With either check on, a name that is now neither file nor directory, such as a
            // dangling link, is left out.
            if ((checkFiles || checkLinks) && !exists) continue;
            AddFileItem(menu, name, path, fill);
            ++added;
        }
    });
}

int MenuInsertIndex(const std::string &caption,
                    const QMenu *menu,
                    bool isDirectory,
                    bool directoriesFirst)
{
    if (!menu) return 0;
    const QList<QAction *> items = menu->actions();
    const int count = static_cast<int>(items.size());
    int first = 0;
    int last = count;
    if (directoriesFirst) {
        int directories = 0;
        // The leading run of items with a nonzero tag forms the directory block. Directories go
        // inside it, and files go after it.
        while (directories < count && ItemTag(items[directories]) != 0)
            ++directories;
        if (isDirectory) {
            last = directories;
        } else {
            first = directories;
        }
    }
    const QString text = Q(caption);
    for (int index = first; index < last; ++index)
        if (CompareCaptions(ShownCaption(items[index]->text()), text) > 0) return index;
    return last;
}

QAction *FindMenuItemByTag(const QMenu *menu, int tag)
{
    if (!menu) return nullptr;
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && ItemTag(item) == tag) return item;
    return nullptr;
}

std::string MenuItemFilePath(const QAction *item)
{
    // Empty for null, or for an action without the path property.
    return item ? item->property(MenuFilePathProperty).toString().toStdString() : std::string();
}

// ---- Dropped files and hashing ------------------------------------------------------------------

void DroppedFilesToList(const QMimeData *data, std::vector<std::string> &list)
{
    // Only local files are taken here; unlike the clipboard, text lines are not read as paths.
    list = LocalFilesOf(data);
}

int DroppedFilesCount(const QMimeData *data)
{
    return static_cast<int>(LocalFilesOf(data).size());
}

void HashControlText(QWidget *control, const std::string &algorithm, int iterations)
{
    TFunScope Fun(ThisUnit, "HashControlText");
    Fun.Run([&] {
        QString typed = ControlText(control);
        if (typed.isEmpty()) {
            ShowWarningMessage("There is no text to hash.");
            return;
        }
        std::string text = typed.toStdString();
        std::string digest;
        // known is false when the algorithm was not recognised, and no digest is made then.
        const bool known = HashText(text, algorithm, iterations, digest);
        // A wipe the compiler keeps, though the text is never read again.
        explicit_bzero(text.data(), text.size());
        if (Fun.CalleeFailed()) return;
        if (!known) {
            ShowErrorMessage("Unknown hash algorithm.");
            return;
        }
        // The typed text is overwritten in the control before it goes.
        const auto characters = static_cast<qsizetype>(typed.toUcs4().size());
        // The local copy of the text is overwritten as well.
        typed.fill(QChar(u'\u00FF'));
        // The control gets the same number of U+00FF characters, then an empty text, and only then
        // the digest.
        SetControlText(control, QString(characters, QChar(u'\u00FF')));
        SetControlText(control, QString());
        SetControlText(control, Q(digest));
    });
}
