// The main window's menus, keyboard table and menu commands.
#include "app/main/MainDialog.h"

#include "app/appearance/SkinDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/History.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "Libraries/UtilitiesUi.h"
#include "app/options/OptionsDialog.h"
#include "app/main/WizardDialog.h"
#include "app/navigation/TreeNavigator.h"
#include "platform/FileHandle.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Unit name under which the TFunScope guards in this file report their failures.
constexpr const char *ThisUnit = "MainDialog";
constexpr const char *OnlineHelpAddress = "https://velmordian.org/help/";
// Help context of the window itself. CreateMenus sets it as the window's property, and
// HelpContextAt falls back to it, so a point with no context of its own still opens the main page.
constexpr int MainWindowHelpContext = 100;

// Each row names a submenu (empty for the top level), a caption and a command. BuildMenu merges
// rows that name the same submenu. A row with no caption leaves its submenu as a disabled entry,
// and a row with no command becomes a disabled item.
const TMenuRow WorkMenuRows[] = {
    {"Tools", nullptr, nullptr},
    {"Media play-lists", nullptr, nullptr},
    {"Gizmos", "Password generator", &TMainForm::Com_PasswordGenerator},
    {"Gizmos", "Text to code", &TMainForm::Com_TextToCode},
    {"", "Connect partition", &TMainForm::Com_ConnectPartition},
    {"", "Disconnect partition", &TMainForm::Com_DisconnectPartition},
    {"", "Options", &TMainForm::Com_Options},
    {"Layout", "Toggle media play-list", &TMainForm::Com_ToggleMediaPlayList},
    {"Layout", "Close viewer", &TMainForm::Com_CloseViewer},
    {"Layout", "Hide viewer", &TMainForm::Com_HideViewer},
    {"Layout", "Maximize viewer height", &TMainForm::Com_MaximizeViewerHeight},
    {"Layout", "Maximize columns height", &TMainForm::Com_MaximizeColumnsHeight},
    {"Layout", "Toggle hint bar", &TMainForm::Com_ToggleHintBar},
    {"Layout", "Toggle file info bar", &TMainForm::Com_ToggleFileInfoBar},
    {"Layout", "Toggle column info bar", &TMainForm::Com_ToggleColumnInfoBar},
    {"Layout", "Toggle boards bar", &TMainForm::Com_ToggleBoardsBar},
    {"Layout", "Toggle tree navigator", &TMainForm::Com_ToggleTreeNavigator},
    {"Layout", "Toggle hover info", &TMainForm::Com_ToggleHoverInfo},
    {"", "Statistics", &TMainForm::Com_Statistics},
    {"", "Hide", &TMainForm::Com_Hide},
    {"", "Close program", &TMainForm::Com_CloseProgram},
};

// Every row sits at the top level of the Help button's menu.
const TMenuRow HelpMenuRows[] = {
    {"", "Wizard", &TMainForm::Com_Wizard},
    {"", "Main", &TMainForm::Com_HelpMain},
    {"", "Keyboard, mouse", &TMainForm::Com_HelpKeyboardMouse},
    {"", "Online", &TMainForm::Com_HelpOnline},
    {"", "About", &TMainForm::Com_About},
};

// Modifier rules of the keyboard table.
enum TKeyModifiers
{
    kmNone,
    kmCtrl,
    kmShift,
    kmAlt,
    // Matches with or without modifiers, unlike kmAnyOther, which needs at least one.
    kmAny,
    kmAnyOther // any modifier, but not none
};

struct TKeyRow
{
    // Qt key code, compared with QKeyEvent::key().
    int Key;
    TKeyModifiers Modifiers;
    // Looked up with MenuItem, so it must equal an object name of the File menu or the caption of
    // a built item.
    const char *Caption;
};

// The window's keys: each clicks the menu item of its caption. A key whose item has no command
// yet goes on to the controls. Space, Alt+F1 and the context-menu key are handled on their own;
// the media keys ("-", "=", "[", "]" and the media and volume keys) are the media player's.
const TKeyRow KeyRows[] = {
    {Qt::Key_Escape, kmNone, "Hide"},
    {Qt::Key_Escape, kmAnyOther, "Hide viewer"},
    {Qt::Key_B, kmNone, "Edit board properties"},
    {Qt::Key_B, kmCtrl, "Mark source column"},
    {Qt::Key_B, kmShift, "Show File-drag menu"},
    {Qt::Key_H, kmNone, "Search history"},
    {Qt::Key_O, kmAny, "Options"},
    {Qt::Key_R, kmAny, "Manual run"},
    {Qt::Key_Z, kmNone, "Password generator"},
    {Qt::Key_Z, kmCtrl, "Text to code"},
    {Qt::Key_F4, kmAlt, "Close program"},
    {Qt::Key_F7, kmNone, "Toggle media play-list"},
    {Qt::Key_F7, kmCtrl, "Close viewer"},
    {Qt::Key_F7, kmShift, "Maximize viewer height"},
    {Qt::Key_F8, kmNone, "Toggle hint bar"},
    {Qt::Key_F8, kmCtrl, "Toggle file info bar"},
    {Qt::Key_F8, kmShift, "Toggle column info bar"},
    {Qt::Key_F8, kmAlt, "Toggle boards bar"},
    {Qt::Key_F9, kmAny, "Toggle tree navigator"},
};

// The comparison is exact, so extra held modifiers break a kmCtrl, kmShift or kmAlt rule. For
// example, Ctrl+Shift+F8 matches no F8 row except a kmAny one.
bool ModifiersMatch(TKeyModifiers rule, Qt::KeyboardModifiers held)
{
    // Only Shift, Ctrl and Alt count. Meta and the keypad flag are dropped, so they do not stop a
    // kmNone row from matching.
    held &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    switch (rule) {
    case kmNone:
        return held == Qt::NoModifier;
    case kmCtrl:
        return held == Qt::ControlModifier;
    case kmShift:
        return held == Qt::ShiftModifier;
    case kmAlt:
        return held == Qt::AltModifier;
    case kmAny:
        return true;
    case kmAnyOther:
        return held != Qt::NoModifier;
    }
    // Reached only for a value outside the enum.
    return false;
}

// The help context of the control under the point, or of the nearest control around it that has
// one.
int HelpContextAt(QPoint global)
{
    // Walks from the widget under the point up through its parents; the first one that carries a
    // HelpContext property decides.
    for (const QWidget *widget = QApplication::widgetAt(global); widget;
         widget = widget->parentWidget()) {
        const QVariant context = widget->property("HelpContext");
        if (context.isValid()) return context.toInt();
    }
    // No widget is under the point, or none on the way up has the property.
    return MainWindowHelpContext;
}

} // namespace

// rows points at count entries. Each created item is kept in Actions so that MenuItem can find it
// by text. Items with a command are also noted in WiredFileMenuItems, which tells FormKeyDown
// whether a key should be taken.
void TMainForm::BuildMenu(QMenu *menu, const TMenuRow *rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const TMenuRow &row = rows[i];
        QMenu *target = menu;
        // The submenu is looked up among the menu's entries by its shown title and reused, so rows
        // of one submenu need not be adjacent. When several entries share the title, the last one
        // found is used.
        if (row.Submenu[0] != '\0') {
            const QString title = MenuCaptionText(row.Submenu);
            target = nullptr;
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == title) target = action->menu();
            if (!target) target = menu->addMenu(title);
            // A row without a caption only creates its submenu and greys it out.
            if (!row.Caption) {
                target->setEnabled(false);
                continue;
            }
        }
        QAction *action = target->addAction(MenuCaptionText(row.Caption));
        action->setEnabled(row.Command != nullptr);
        if (row.Command) {
            const auto command = row.Command;
            // The member pointer is copied into the lambda, so the command runs on this window
            // whenever the item is triggered.
            connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
        }
        if (row.Command) WiredFileMenuItems.insert(action);
        Actions.push_back(action);
    }
}

void TMainForm::CreateMenus()
{
    // Ends HelpContextAt's walk at the window, giving every child without a context of its own the
    // main page.
    setProperty("HelpContext", MainWindowHelpContext);
    WorkPopupMenu = new QMenu(this);
    BuildMenu(WorkPopupMenu, WorkMenuRows, std::size(WorkMenuRows));
    // The enabled state is set once now and again each time the menu opens, right after the
    // last-played list is rebuilt.
    EnablePlacesItems();
    connect(WorkPopupMenu, &QMenu::aboutToShow, this, [this] {
        SetupLastPlayedMenu();
        EnablePlacesItems();
    });
    HelpPopupMenu = new QMenu(this);
    BuildMenu(HelpPopupMenu, HelpMenuRows, std::size(HelpMenuRows));

    FileMenu = new QMenu(this);
    // The loop below covers the actions that are in Actions at that point, so it must follow these
    // two calls.
    CreateFileMenu();
    CreateFileDragMenu();
    // The labels are shown; the window's own key handling runs the commands.
    for (QAction *action : Actions)
        action->setShortcutContext(Qt::WidgetShortcut);

    const auto popup = [](MyTPanel *button, QMenu *menu) {
        // The menu opens on a press of any mouse button. The button and the menu are captured as
        // raw pointers.
        button->OnMouseDown = [button, menu](QMouseEvent *) { button->PopupAt(menu, 0); };
    };
    popup(WorkButton, WorkPopupMenu);
    popup(HelpButton, HelpPopupMenu);
    // Ctrl loads only the colours of a skin.
    SkinsButton->OnMouseDown = [this](QMouseEvent *event) {
        // Nothing happens before SkinForm exists, or for buttons other than the left one. The
        // second argument is false while Ctrl is held.
        if (SkinForm && event->button() == Qt::LeftButton)
            SkinForm->ShowMenu(SkinsButton, !(event->modifiers() & Qt::ControlModifier));
    };

    // Both dialogs are children of the window and are deleted with it.
    WizardForm = new TWizardForm(this);
    AboutForm = new QDialog(this);
    AboutForm->setWindowTitle(QStringLiteral("About"));
    AboutProgramLabel = new QLabel(AboutForm);
    AboutVersionLabel = new QLabel(AboutForm);
    auto *layout = new QVBoxLayout(AboutForm);
    layout->addWidget(AboutProgramLabel);
    layout->addWidget(AboutVersionLabel);
}

QAction *TMainForm::MenuItem(const std::string &caption) const
{
    // Object names of the File menu are tried first, then the shown text of the built actions in
    // the order they were created. Captions pass through MenuCaptionText so they compare in the
    // same form as the labels.
    const auto named = FileMenuItems.find(caption);
    if (named != FileMenuItems.end()) return named->second;
    const QString text = MenuCaptionText(caption);
    for (QAction *action : Actions)
        if (action->text() == text) return action;
    return nullptr;
}

bool TMainForm::ClickMenuItem(const std::string &caption)
{
    // A drag operation is validated by the File-drag menu's own enabling pass.
    if (caption.rfind("FileDragMenu_", 0) == 0) return ClickFileDragItem(caption);
    // Every command is validated by the enabled state the active item gives its item.
    EnableFileMenuItems();
    // The enabling pass above runs first, so the check below sees the state that the active item
    // gives at this moment.
    QAction *action = MenuItem(caption);
    // Missing, disabled and submenu entries are refused with false, which lets callers such as
    // FormKeyDown fall back to something else.
    if (!action || !action->isEnabled() || action->menu()) return false;
    action->trigger();
    return true;
}

bool TMainForm::FormKeyDown(QKeyEvent *event)
{
    // Stays false when Fun.Run fails before setting it, so a failing handler leaves the key
    // unhandled.
    bool handled = false;
    TFunScope Fun(ThisUnit, "TMainForm::FormKeyDown");
    Fun.Run([&] {
        const int key = event->key();
        // Modifier keys pressed alone are taken with no further step, so pressing Ctrl neither
        // restores the window nor closes the hover info.
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
            key == Qt::Key_Meta) {
            handled = true;
            return;
        }
        // Any other key first restores a minimized window.
        if (isMinimized()) showNormal();
        // Media keys take precedence over every row of the keyboard table.
        if (MediaKeyDown(event)) {
            handled = true;
            return;
        }
        if (OnCloseFileHover) OnCloseFileHover();
        const Qt::KeyboardModifiers held =
            event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Shift+F10 is "Paths in container" in a container column and the context-menu key
        // everywhere else.
        const bool shiftF10 = key == Qt::Key_F10 && held == Qt::ShiftModifier;
        // When the container item cannot be clicked (it is missing, disabled or a submenu),
        // Shift+F10 falls through to the context menu, like the Menu key.
        if (key == Qt::Key_Menu || (shiftF10 && !ClickMenuItem("ShowPathsInContainerMenu"))) {
            ShowFileMenuAtFocus(held);
            handled = true;
            return;
        }
        // Reaching this point means the container item was clicked, so the key is done.
        if (shiftF10) {
            handled = true;
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunActiveItem(held);
            handled = true;
            return;
        }
        // Clicks the item of the caption; an item without a command leaves the key alone.
        const auto clickFromKey = [this, &handled](const char *caption) {
            const QAction *item = MenuItem(caption);
            if (!item || WiredFileMenuItems.count(item) == 0) return;
            ClickFromKey = true;
            ClickMenuItem(caption);
            ClickFromKey = false;
            handled = true;
        };
        if (key == Qt::Key_Space) {
            // Away from the list, Space goes to the tree navigator's selected directory, which
            // comes with the tree navigator.
            if (ActiveColumn().FileList->hasFocus()) {
                clickFromKey("Navigate to directory");
                return;
            }
            // Not handled when the active board hides the tree navigator or the navigator has no
            // selection, so Space is then left to the controls.
            if (!Boards.Active().ShowTreeNavigator || !TreeNavigator->SelectedNode()) return;
            GoToPath(Boards.Active().TreePath, true);
            handled = true;
            return;
        }
        if (key == Qt::Key_F1 && held == Qt::AltModifier) {
            // The help page is chosen by the mouse position, not by the focused control.
            OpenHelp(HelpContextAt(QCursor::pos()));
            handled = true;
            return;
        }
        // Rows are tried in table order and only the first match counts. For example, Escape alone
        // hits "Hide", while Escape with a modifier hits "Hide viewer". After any match no
        // File-menu key is tried, even when the row's item has no command.
        for (const TKeyRow &row : KeyRows) {
            if (row.Key == key && ModifiersMatch(row.Modifiers, event->modifiers())) {
                clickFromKey(row.Caption);
                return;
            }
        }
        // The keys shown beside the File menu's items click them; a disabled item leaves the
        // key to the list.
        if (const QAction *item = FileMenuItemOfKey(event)) {
            // The held modifiers are exposed to the command only during the click and cleared
            // afterwards.
            KeyModifiers = held;
            // handled follows the click result, so a disabled item leaves the key to the list.
            handled = ClickMenuItem(item->objectName().toStdString());
            KeyModifiers = Qt::NoModifier;
        }
    });
    Fun.ShowIfFailed("Failed to handle the key.");
    return handled;
}

// Shared by the bar toggles below. SetViewerHeight runs only when the option has just been turned
// on, not when it is turned off.
void TMainForm::ToggleOption(bool &option)
{
    option = !option;
    Reset(false);
    if (option) SetViewerHeight(false, 0);
    FocusColumn(-1, false);
}

void TMainForm::Com_Hide()
{
    showMinimized();
}

void TMainForm::Com_CloseProgram()
{
    close();
}

void TMainForm::Com_ToggleHintBar()
{
    ToggleOption(ProgramOptions.ShowHintBar);
}

void TMainForm::Com_ToggleFileInfoBar()
{
    ToggleOption(ProgramOptions.ShowFileInfo);
}

void TMainForm::Com_ToggleColumnInfoBar()
{
    ToggleOption(ProgramOptions.ShowColumnInfo);
}

void TMainForm::Com_ToggleBoardsBar()
{
    ToggleOption(ProgramOptions.ShowBoardsBar);
}

void TMainForm::Com_MaximizeColumnsHeight()
{
    // Turns off five bars at once. ShowFileInfo and the board's play list keep their state.
    ProgramOptions.ShowBoardsBar = false;
    ProgramOptions.ShowColumnInfo = false;
    ProgramOptions.ShowFileDesc = false;
    ProgramOptions.ShowReferenceInfo = false;
    ProgramOptions.ShowHintBar = false;
    Reset(false);
    FocusColumn(-1, false);
}

void TMainForm::Com_ToggleMediaPlayList()
{
    // Unlike the bar toggles, this flag belongs to the active board rather than to ProgramOptions,
    // and the viewer height is set whether the list is shown or hidden.
    TBoardData &board = Boards.Active();
    board.ShowPlayList = !board.ShowPlayList;
    PlayListPanel->setVisible(board.ShowPlayList);
    Reset(false);
    SetViewerHeight(true, 0);
    FocusColumn(-1, false);
}

void TMainForm::Com_MaximizeViewerHeight()
{
    SetViewerHeight(false, MaximumViewerHeight());
}

void TMainForm::Com_ToggleHoverInfo()
{
    // Only flips the flag; no Reset or refocus follows.
    ProgramOptions.FileHoverActive = !ProgramOptions.FileHoverActive;
}

void TMainForm::Com_Statistics()
{
    ShowInfoMessage(
        StatisticsText(PictureCache.Count(),
                       FileSizeText(6, 0, static_cast<std::uint64_t>(PictureCache.GetSize())),
                       PathsHistory.count(),
                       FilesHistory.count()));
}

void TMainForm::OpenHelp(int context)
{
    TFunScope Fun(ThisUnit, "TMainForm::OpenHelp");
    Fun.Run([&] {
        const std::string page = HelpDirectory() + "help.html";
        // Checked first so that a missing page raises an error naming its path instead of relying
        // on the desktop's opener.
        if (!Platform::FileExists(page)) {
            Fun.Raise("Failed to open help.", page);
            return;
        }
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
        // The context becomes the page anchor; for example, 301 opens help.html#ctx301.
        url.setFragment(QStringLiteral("ctx") + QString::number(context));
        if (!QDesktopServices::openUrl(url)) Fun.Raise("Failed to open help.", page);
    });
    Fun.ShowIfFailed("Failed to open help.");
}

void TMainForm::Com_Wizard()
{
    if (WizardForm->exec() == QDialog::Accepted) {
        // grew tells whether the choices raised the column count. Reset receives it, and only then
        // are the visible columns loaded.
        const bool grew =
            WizardForm->ApplyChoices(ProgramOptions, Boards.Active(), VisibleColumnCount);
        Reset(grew);
        SetViewerHeight(true, 0);
        if (grew) LoadVisibleColumns();
        ExpandTreeToBoardPath();
    }
    // Refocuses whether the wizard was accepted or cancelled.
    FocusColumn(-1, false);
}

void TMainForm::Com_HelpMain()
{
    // The same number as MainWindowHelpContext.
    OpenHelp(100);
}

void TMainForm::Com_HelpKeyboardMouse()
{
    OpenHelp(301);
}

void TMainForm::Com_HelpOnline()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_HelpOnline");
    Fun.Run([&] {
        if (!QDesktopServices::openUrl(QUrl(QString::fromUtf8(OnlineHelpAddress))))
            Fun.Raise("Failed to open site.", OnlineHelpAddress);
    });
    Fun.ShowIfFailed("Failed to open site.");
}

void TMainForm::Com_About()
{
    AboutForm->exec();
}

void TMainForm::Com_SetVisibleColumns(int count)
{
    // Out-of-range counts fall back to 2, so 0 or 11 both give two columns, while 1 to 10 are
    // kept. This matches the ten columns of a board.
    VisibleColumnCount = (count >= 1 && count <= 10) ? count : 2;
    Reset(true);
    LoadVisibleColumns();
    FocusColumn(-1, false);
}

void TMainForm::Com_InsertColumnAtEnd()
{
    const int end = GroupEnd(ActiveColumnIndex);
    // Adds a column after the active column's group only when a visible column follows that group.
    // For example, with 4 visible columns and a group ending at index 3, nothing happens.
    if (end < VisibleColumnCount - 1) Columns[end + 1]->InsertColumn(false);
}

void TMainForm::Com_DeleteLastColumn()
{
    // Cuts the last column of the active column's group, not the last column of the board.
    Columns[GroupEnd(ActiveColumnIndex)]->CutColumn();
}

void TMainForm::Com_InsertColumnHere()
{
    ActiveColumn().InsertColumn(true);
}

void TMainForm::Com_DeleteThisColumn()
{
    ActiveColumn().CutColumn();
}

void TMainForm::Com_RotateColumnsToRight()
{
    TColumn::Com_RotateColumnsToRight(*this);
}

void TMainForm::Com_RotateColumnsToLeft()
{
    TColumn::Com_RotateColumnsToLeft(*this);
}
