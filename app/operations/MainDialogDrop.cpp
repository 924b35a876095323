// Files dropped onto the window by other programs: the dropped titles in the spare column and
// the File-drop menu of what can be done with them in the column under the mouse.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "platform/FileSystem.h"
#include "platform/IoWorkers.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/containers/Containers.h"
#include "app/options/OptionsDialog.h"

#include <QAction>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <limits>

namespace {

// Every TFunScope in these drop handlers is opened under this unit name, so failures raised here
// are reported as coming from the main window.
constexpr const char *ThisUnit = "MainDialog";

// The local file an address names, its bytes as they were encoded (a name that is not valid
// UTF-8 survives); empty for an address of another kind or another host.
std::string LocalFileOf(const QUrl &url)
{
    // Only file addresses are taken; any other scheme yields the empty string that
    // ProcessDroppedFiles counts as refused.
    if (url.scheme() != QStringLiteral("file")) return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QStringLiteral("localhost")) return {};
    // The path is taken still percent-encoded and decoded straight to bytes, never through
    // QString, so "/tmp/a%20b" becomes "/tmp/a b" and bytes that are not valid UTF-8 reach the
    // file system unchanged.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // An empty or relative path is refused in the same way as a foreign address.
    if (path.isEmpty() || path.front() != '/') return {};
    return path.toStdString();
}

using F = TMainForm;

// What the enabling rules of the File-drop menu look at.
struct TDropFacts
{
    // Number of dropped local files; the Single rules enable only for a count below 2.
    std::size_t Count = 0;
    // True when the active column shows a container, that is, its ContainerIndex is 0 or more.
    bool ActiveIsContainer = false;
    bool ActiveIsDirectory = false; // a directory column, not the partitions list
    // True only for exactly one dropped file that is neither a drive nor a directory and whose
    // extension is in the picture list.
    bool SinglePicture = false;
};

// A row of the File-drop menu: the object name it is stored under, its caption, the command run on
// a click (null for the title and for the container submenu), and the rule that enables it at each
// drop.
struct TDropRow
{
    const char *Name;
    const char *Caption;
    void (TMainForm::*Command)();
    // Called at every drop with freshly gathered facts, so a row's state never carries over from
    // an earlier drop.
    bool (*Rule)(const TDropFacts &);
};

bool Always(const TDropFacts &)
{
    return true;
}
// Enables for zero or one file; ProcessDroppedFiles never opens the menu with an empty list, so in
// practice this means exactly one.
bool Single(const TDropFacts &f)
{
    return f.Count < 2;
}
bool IntoContainer(const TDropFacts &f)
{
    return f.ActiveIsContainer;
}
bool IntoDirectory(const TDropFacts &f)
{
    return f.ActiveIsDirectory;
}
// Both conditions are needed because "as" commands ask for a single new name inside a directory
// column.
bool SingleIntoDirectory(const TDropFacts &f)
{
    return f.ActiveIsDirectory && f.Count < 2;
}
bool Picture(const TDropFacts &f)
{
    return f.SinglePicture;
}

// clang-format off
const TDropRow DropRows[] = {
    {"ExternalFileDragMenu_Title", "File-drop", nullptr, Always},
    {"ExternalFileDragMenu_GoToFile", "Go to file", &F::ExternalFileDragMenu_GoToFileClick, Single},
    {"ExternalFileDragMenu_CopyToContainer", "Copy to container *", nullptr, Always},
    {"ExternalFileDragMenu_CopyToThisContainer", "Copy to this container *", &F::ExternalFileDragMenu_CopyToThisContainerClick, IntoContainer},
    {"ExternalFileDragMenu_Copy", "Copy *", &F::ExternalFileDragMenu_CopyClick, IntoDirectory},
    {"ExternalFileDragMenu_Move", "Move *", &F::ExternalFileDragMenu_MoveClick, IntoDirectory},
    {"ExternalFileDragMenu_ConvertPicture", "Convert picture *", &F::ExternalFileDragMenu_ConvertPictureClick, IntoDirectory},
    {"ExternalFileDragMenu_CopyAs", "Copy as", &F::ExternalFileDragMenu_CopyAsClick, SingleIntoDirectory},
    {"ExternalFileDragMenu_MoveAs", "Move as", &F::ExternalFileDragMenu_MoveAsClick, SingleIntoDirectory},
    {"ExternalFileDragMenu_SetAsBackgroundPicture", "Set as background", &F::ExternalFileDragMenu_SetAsBackgroundPictureClick, Picture},
};
// clang-format on

} // namespace

// Built once, at the first drop. The table fixes the order and captions, and every action is
// stored by its object name in ExternalFileDragItems, where ProcessDroppedFiles and
// SetupDropContainerMenu look it up.
void TMainForm::CreateExternalFileDragMenu()
{
    ExternalFileDragMenu = new QMenu(this);
    ExternalFileDragMenu->setToolTip(QStringLiteral("The operations are performed in the column in which drop occurs"));
    for (const TDropRow &row : DropRows) {
        QAction *action = nullptr;
        // The container row gets a submenu instead of a plain action; SetupDropContainerMenu
        // refills it at each drop.
        if (std::string(row.Name) == "ExternalFileDragMenu_CopyToContainer") {
            action = ExternalFileDragMenu->addMenu(MenuCaptionText(row.Caption))->menuAction();
        } else {
            action = ExternalFileDragMenu->addAction(MenuCaptionText(row.Caption));
        }
        action->setObjectName(QString::fromUtf8(row.Name));
        ExternalFileDragItems[row.Name] = action;
        if (row.Command) {
            const auto command = row.Command;
            // After the command returns, the dropped list is cleared so a later click cannot act
            // on an old drop; a command must therefore use DroppedFiles before it returns.
            connect(action, &QAction::triggered, this, [this, command] {
                (this->*command)();
                DroppedFiles.clear();
            });
        }
    }
    // The title row is made the default action, so the menu opens with it highlighted.
    ExternalFileDragMenu->setDefaultAction(ExternalFileDragItems.at("ExternalFileDragMenu_Title"));
}

void TMainForm::ProcessDroppedFiles(const QMimeData *dropped, TColumn *target)
{
    TFunScope Fun(ThisUnit, "TMainForm::ProcessDroppedFiles");
    Fun.Run([&] {
        if (!ExternalFileDragMenu) CreateExternalFileDragMenu();
        // Each drop starts from an empty list; titles from an earlier drop are never mixed in.
        DroppedFiles.clear();
        std::size_t refused = 0;
        // A null mime data is treated as no addresses, and that ends in the "No files are
        // dropped." failure below.
        for (const QUrl &url : dropped ? dropped->urls() : QList<QUrl>()) {
            std::string file = LocalFileOf(url);
            // A folder's address may end with "/": the folder itself is dropped, not what it
            // holds.
            while (file.size() > 1 && file.back() == '/')
                file.pop_back();
            if (file.empty()) ++refused;
            else DroppedFiles.push_back(std::move(file));
        }
        // One warning covers every refused address; the local files among them still go on to the
        // menu.
        if (refused > 0)
            ShowWarningMessage(std::to_string(refused) +
                               " of the dropped items are not files of this computer and are left out.");
        if (DroppedFiles.empty()) {
            Fun.Raise("No files are dropped.");
            return;
        }
        const std::size_t n = DroppedFiles.size();
        // This sets the drag state that the shared File-drag commands read: DragSourceColumn will
        // pick Columns[10], source item -1 makes DragSourceIndex fall back to the focused row, and
        // no modifiers are held.
        DragSourcePosition = 10;
        DragSourceItem = -1;
        DragShift = Qt::NoModifier;
        DragFocusIndex = 0;
        DragActiveTitle = DroppedFiles.front();
        TColumn &spare = SpareColumn();
        spare.ContainerIndex = -1;
        // The spare column is filled with the dropped titles; if that fails, the menu is not shown
        // at all.
        spare.SetWithList(DroppedFiles, n > 1);
        if (Fun.CalleeFailed()) return;
        spare.RecordFocus();
        // A drop onto a column makes it the active column, so the rules and commands act where the
        // mouse was. dropEvent passes null, which leaves the active column as it is.
        if (target) ActiveColumnIndex = target->Index;
        const TColumn &d = ActiveColumn();
        TDropFacts facts;
        facts.Count = n;
        facts.ActiveIsContainer = d.ContainerIndex >= 0;
        facts.ActiveIsDirectory = d.ContainerIndex < 0 && !IsDrivePath(d.ActiveTitle);
        const std::string &first = DroppedFiles.front();
        facts.SinglePicture = n == 1 && !IsDrivePath(first) && !IsDirectoryPath(first) &&
                              ExtensionInList(first, &PictureFileExtensions.List());
        // Every row's enabled state is recomputed from the facts of this drop, in table order.
        for (const TDropRow &row : DropRows) ExternalFileDragItems.at(row.Name)->setEnabled(row.Rule(facts));
        // The container submenu is refilled only after the rules have run, so its items always
        // list the current containers.
        SetupDropContainerMenu();
        ExternalFileDragItems.at("ExternalFileDragMenu_Title")
            ->setText(QString::fromStdString("File-drop (" + std::to_string(n) + " items)"));
        // The popup does not block; a command runs later, on a click, while DroppedFiles still
        // holds this drop.
        ExternalFileDragMenu->popup(QCursor::pos());
    });
    Fun.ShowIfFailed("Failed to setup the \"File-drop\" menu.");
}

void TMainForm::SetupDropContainerMenu()
{
    // clear drops the items made for the previous drop before one item is added for each container
    // number, from 0 to Count-1.
    QMenu *menu = ExternalFileDragItems.at("ExternalFileDragMenu_CopyToContainer")->menu();
    menu->clear();
    for (int number = 0; number < TContainer::Count; ++number) {
        QAction *item = menu->addAction(MenuCaptionText(Containers.Caption(number)));
        // Each item captures its container number by value, so clicking it always targets the same
        // container however the list changes.
        connect(item, &QAction::triggered, this, [this, number] {
            TFunScope Fun(ThisUnit, "TMainForm::ExternalFileDragMenu_CopyToContainerClick");
            Fun.Run([&] {
                TContainer &container = Containers[number];
                // Every dropped title is added to the chosen container. The list is then cleared
                // even on failure, and every column showing that container is reloaded.
                for (const std::string &title : DroppedFiles) container.AddItem(title, 0);
            });
            DroppedFiles.clear();
            Fun.ShowIfFailed("Failed to paste in container.");
            TColumn::ReloadAllShowing(*this, number);
            FocusColumn(-1, false);
        });
    }
}

void TMainForm::ExternalFileDragMenu_GoToFileClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::ExternalFileDragMenu_GoToFileClick");
    Fun.Run([&] {
        // Nothing is done when the list is already empty, for example when a command has already
        // used it.
        if (DroppedFiles.empty()) return;
        TColumn &column = ActiveColumn();
        // The column leaves container mode before loading, so it shows a directory in which the
        // first dropped title can be found.
        column.ContainerIndex = -1;
        column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, DroppedFiles.front());
    });
    Fun.ShowIfFailed("Failed to go to file.");
    FocusColumn(-1, false);
}

void TMainForm::ExternalFileDragMenu_CopyToThisContainerClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::ExternalFileDragMenu_CopyToThisContainerClick");
    {
        // The busy scope covers only the work itself; the error is shown after the window is no
        // longer busy.
        TBusyScope busy(*this);
        Fun.Run([&] {
            TColumn &column = ActiveColumn();
            // The container test is repeated here because the command can also run when its menu
            // rule did not enable it.
            if (column.ContainerIndex < 0) return;
            column.AddListToContainer(DroppedFiles, false);
        });
    }
    Fun.ShowIfFailed("Failed to paste in container.");
}

// These forward to the File-drag commands, which find the dropped files through the drag source
// state that ProcessDroppedFiles set.
void TMainForm::ExternalFileDragMenu_CopyClick()
{
    FileDragMenu_CopyClick();
}

void TMainForm::ExternalFileDragMenu_MoveClick()
{
    FileDragMenu_MoveClick();
}

void TMainForm::ExternalFileDragMenu_ConvertPictureClick()
{
    FileDragMenu_ConvertPictureClick();
}

// Com_CopyAs takes (last numbered, move); (false, false) gives a plain "Copy as" and (false, true)
// gives "Move as".
void TMainForm::ExternalFileDragMenu_CopyAsClick()
{
    Com_CopyAs(false, false);
}

void TMainForm::ExternalFileDragMenu_MoveAsClick()
{
    Com_CopyAs(false, true);
}

void TMainForm::ExternalFileDragMenu_SetAsBackgroundPictureClick()
{
    // Only the first dropped file is used; the Picture rule enables this row only for a single
    // picture.
    if (!DroppedFiles.empty()) SetAsBackground(DroppedFiles.front());
}

void TMainForm::ShowCommandLinePath(const std::string &parameter)
{
    // An empty parameter shows nothing and clears the error status, so it does not read as a
    // failure.
    if (parameter.empty()) {
        FunStatContext.Reset(fsPerfect);
        return;
    }
    ShowLocations({parameter}, false);
}

// A drop is accepted only when the dragging program offers a copy. The action is then forced to
// copy, so that program is told its files were copied, not moved.
bool AcceptDroppedFilesAsCopy(QDropEvent *event)
{
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

// The same test is made on enter and on move, so the cursor shows a copy only over data that
// carries addresses.
void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        AcceptDroppedFilesAsCopy(event);
    else
        event->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        AcceptDroppedFilesAsCopy(event);
    else event->ignore();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    // Data without addresses, or a drag that offers no copy, is refused before anything in the
    // window changes.
    if (!event->mimeData() || !event->mimeData()->hasUrls() || !AcceptDroppedFilesAsCopy(event)) {
        event->ignore();
        return;
    }
    ProcessDroppedFiles(event->mimeData(), nullptr);
}

// ---- Dragging column items out to other programs ---------------------------------------------

Qt::DropAction ExternalDragAction(Qt::KeyboardModifiers modifiers)
{
    // Only Shift, Ctrl and Alt count. Ctrl+Shift or Alt alone give a link, Shift alone gives a
    // move, and anything else gives a copy; for example, Alt+Shift gives a copy because it matches
    // neither link case.
    const Qt::KeyboardModifiers keys = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Alt rarely reaches the program (the window manager takes it): Ctrl+Shift links too.
    if (keys == Qt::AltModifier || keys == (Qt::ControlModifier | Qt::ShiftModifier)) return Qt::LinkAction;
    if (keys == Qt::ShiftModifier) return Qt::MoveAction;
    return Qt::CopyAction;
}

QMimeData *ExternalDragData(const std::vector<std::string> &titles, Qt::DropAction action)
{
    // The caller owns the returned data; ActivateExternalDrag hands it to the QDrag, which takes
    // it over.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // The block starts with "cut" for a move and "copy" otherwise, then has one encoded address
    // per line.
    QByteArray copied = action == Qt::MoveAction ? "cut" : "copy";
    QString text;
    for (const std::string &title : titles) {
        // Byte for byte: a name that is not UTF-8 stays the same file.
        const QByteArray encoded = "file://" + QByteArray::fromStdString(title).toPercentEncoding("/");
        urls.push_back(QUrl::fromEncoded(encoded));
        copied += "\n" + encoded;
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(title);
    }
    data->setUrls(urls);
    // What file managers that paste from their own format look for.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    // Plain text lists the paths one per line, for programs that accept only text.
    data->setText(text);
    return data;
}

void TMainForm::ActivateExternalDrag()
{
    TFunScope Fun(ThisUnit, "TMainForm::ActivateExternalDrag");
    Fun.Run([&] {
        // The column drag ends here, without a drop.
        DragActive = false;
        LeftButtonDown = false;
        Boards.EndColumnDrag();
        TColumn &s = DragSourceColumn();
        // An empty source column has nothing to drag.
        if (s.FileList->Empty) return;
        // Members of an archive are no files another program could take.
        if (s.InArchive()) {
            Fun.Raise("Members of an archive can only be dragged to a column of this program, which copies them out.",
                      s.Archive);
            return;
        }
        std::vector<std::string> selected, titles;
        s.SelectedTitles(selected, false);
        // Drive entries are skipped and trailing separators are removed; if nothing is left, no
        // drag starts.
        for (const std::string &title : selected)
            if (!IsDrivePath(title)) titles.push_back(ExcludeTrailingBackslash(title));
        if (titles.empty()) return;
        const Qt::DropAction action = ExternalDragAction(DragShift);
        // The drag object is parented to the source list widget.
        auto *drag = new QDrag(s.FileList);
        drag->setMimeData(ExternalDragData(titles, action));
        // The program that takes the drop does the work, a move included.
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, action);
    });
    Fun.ShowIfFailed("Failed to drag files out.");
}
