// The main window's areas, layout, start, focus, caption and lifecycle.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/HistoryDialog.h"
#include "Libraries/MyTime.h"
#include "Libraries/Program.h"
#include "app/main/ProgramIcon.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/RunFile.h"
#include "app/appearance/SkinDialog.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/viewers/FileViewer.h"
#include "app/media/MediaPlayer.h"
#include "platform/FileCopy.h"
#include "platform/MediaBackend.h"
#include "platform/Mpris.h"
#include "app/viewers/ViewerPlugins.h"
#include "app/menus/PartitionsMenu.h"
#include "app/navigation/TreeNavigator.h"
#include "platform/FileHandle.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"

#include <QLineEdit>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Set by the constructor; the destructor clears it only while it still points at that form.
TMainForm *MainForm = nullptr;

namespace {

constexpr const char *ThisUnit = "MainDialog";
// Used as the window title before the first caption update; CaptionText also compares the player's
// ApplicationTitle against it.
constexpr const char *ProgramName = "Velmordian";

const char *const TreeSplitterHint =
    "Drag this bar horizontally to set a new width for the columns and directory tree navigator. "
    "[RMB] = hide the directory tree navigator. [F9] = show / hide the directory tree navigator.";
const char *const PlayListSplitterHint =
    "Drag this bar horizontally to set a new width for the columns and media play-list. [RMB] = "
    "hide the media play-list. [F7] = show / hide the media play-list.";
const char *const ViewerSplitterHint =
    "Drag this bar vertically to set a new height for the columns and viewer. [RMB] or [Esc] = "
    "hide the viewer panel. [Ctrl + F7] = close the viewer.";

// One list per info bar, in the order column, file, description, reference. Each list holds the
// percentages of all fields but the last, which takes the remainder: 86 %, 71 %, nothing and 92 %
// are listed, leaving 14 %, 29 %, 100 % and 8 %.
const std::vector<int> InfoBarPercentages[4] = {
    {10, 13, 13, 16, 16, 18}, {7, 9, 7, 4, 4, 40}, {}, {5, 9, 6, 34, 29, 9}};

MyTPanel *NewPanel(QWidget *parent, int faceStyle, int border, const std::string &hint = {})
{
    auto *panel = new MyTPanel(parent);
    // The window's areas let the background picture show through their translucent faces.
    panel->Transparent = true;
    panel->FaceStyle = faceStyle;
    panel->BorderWidth = border;
    panel->Hint = hint;
    return panel;
}

// The toolbar button shape of the skin: 0 rounded rectangle, 1 single oval, 2 double oval.
int ToolbarButtonShape()
{
    const std::string &style = SkinOptions.ToolbarButtonsStyle;
    // Any other style name, an empty one included, gives the rounded rectangle.
    return style == "Single oval" ? 1 : (style == "Double oval" ? 2 : 0);
}

MyTPanel *NewButton(QWidget *parent, const std::string &caption)
{
    auto *button = NewPanel(parent, 0, 3);
    button->SetCaptions(caption, caption);
    button->CenterH = true;
    button->ButtonFace = true;
    button->HotTrack = true;
    // Read at creation only; Reset reads the shape again on every layout, so a skin change reaches
    // the buttons.
    button->ButtonShape = ToolbarButtonShape();
    return button;
}

MyTPanel *NewSplitter(QWidget *parent, bool vertical, const std::string &hint)
{
    // A vertical splitter is an upright bar dragged sideways, hence the horizontal split cursor;
    // the tree and play-list splitters are vertical, the viewer's is not.
    auto *splitter = new MyTPanel(parent, MyTPanel::RoleSplitter);
    splitter->Vertical = vertical;
    splitter->Transparent = true;
    splitter->Framed = false;
    splitter->FaceStyle = 0;
    splitter->Hint = hint;
    splitter->setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    return splitter;
}

// A right click on a splitter hides its panel.
void HideOnRightClick(MyTPanel *splitter, std::function<void()> hide)
{
    // Replaces any earlier mouse-down handler of the splitter; buttons other than the right one do
    // nothing.
    splitter->OnMouseDown = [hide = std::move(hide)](QMouseEvent *event) {
        if (event->button() == Qt::RightButton) hide();
    };
}

} // namespace

std::string OptionsFilesLocation()
{
    std::string path;
    // When the setting cannot be read, path stays empty and the default directory is used.
    if (Platform::SettingsStoreRead("Software\\Velmordian\\", "OptionsPath", path))
        path = ExcludeTrailingBackslash(path);
    // A stored path counts only if it names an existing directory. It is checked without its
    // trailing separator and returned with one.
    if (!path.empty() && Platform::DirectoryExists(path)) return IncludeTrailingBackslash(path);
    return OptionsDirectory();
}

// Each field gets its truncated share and the last field the rest. For width 333 and the first
// bar: 33, 43, 43, 53, 53, 59 sum to 284, so the last field is 49. An empty list gives one field
// of the whole width.
std::vector<int> InfoBarFieldWidths(const std::vector<int> &percentages, int width)
{
    std::vector<int> widths;
    int used = 0;
    for (const int percentage : percentages) {
        widths.push_back(width * percentage / 100);
        used += widths.back();
    }
    // The max keeps the last field at 0 rather than negative when the shares exceed the width.
    widths.push_back(std::max(0, width - used));
    return widths;
}

std::string MemoryText(std::uint64_t bytes)
{
    return FileSizeText(3, 0, bytes);
}

std::string StatisticsText(int pictures, const std::string &size, int directories, int files)
{
    return "Thumbnail picture cache:\n    * Pictures: " + std::to_string(pictures) +
           "\n    * Size: " + size + "\n\nNavigation history:\n    * Visited directories: " +
           std::to_string(directories) + "\n    * Launched files: " + std::to_string(files);
}

TMainForm::TMainForm(QWidget *parent) : QWidget(parent), MainTimer(new QTimer(this))
{
    MainForm = this;
    GMyPanelOptions.MainWindow = this;
    setWindowTitle(QString::fromUtf8(ProgramName));
    setWindowIcon(ProgramIcon());
    setMinimumSize(300, 200);
    resize(1000, 700);
    // The window counts as busy from construction. StartMainForm clears the count, so layouts and
    // focus changes during start-up are not taken as user actions.
    BusyCount = 1;
    VisibleColumnCount = 2;
    ActiveColumnIndex = 0;
    // The areas come first: each column is built inside ColumnsArea, and the menus and player are
    // created after the columns exist.
    CreateAreas();
    for (int i = 0; i < 12; ++i) Columns[i] = std::make_unique<TColumn>(*this, ColumnsArea, i);
    CreateMenus();
    CreateMediaPlayer();
    // Started only at the first activation, in ApplicationEventsActivate.
    MainTimer->setInterval(200);
    connect(MainTimer, &QTimer::timeout, this, [this] { MainTimerTimer(); });
    MyTPanel::OnHint = [this](const std::string &hint) {
        HintBar->SetCaptions(hint, hint);
    };
    // An application-wide filter, so key presses on any child widget reach FormKeyDown. The
    // destructor removes it before anything else is torn down.
    qApp->installEventFilter(this);
    SetupBoards();
    InstallThumbnailPainter();
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    DestroyViewers();
    Mpris.reset();
    OnRunPlayList = nullptr;
    Player.reset();
    MyTPanel::OnHint = nullptr;
    for (auto &column : Columns) column.reset();
    // Three viewer plugin slots are unloaded, matching the slots the plugin loader is given at
    // start-up.
    for (int slot = 0; slot < 3; ++slot) ViewerPlugins.UnloadViewerPlugin(slot);
    if (MainForm == this) MainForm = nullptr;
    if (GMyPanelOptions.MainWindow == this) GMyPanelOptions.MainWindow = nullptr;
    // Each global is cleared only if it still refers to this form or its picture, so another
    // registration is left in place.
    if (GMyPanelOptions.BackPicture == &BackPicture) GMyPanelOptions.BackPicture = nullptr;
}

void TMainForm::CreateAreas()
{
    // The one child of the window. Every other area hangs below it, and resizeEvent keeps it
    // covering the window.
    ClientPanel = NewPanel(this, 2, 0);
    ClientPanel->Framed = false;
    Toolbar = NewPanel(ClientPanel, 2, 3, "Toolbar");
    WorkButton = NewButton(Toolbar, "Work");
    BoardsButton = NewButton(Toolbar, "Boards");
    SkinsButton = NewButton(Toolbar, "Skins");
    HelpButton = NewButton(Toolbar, "Help");
    UserLogo = NewPanel(Toolbar, 2, 0);
    UserLogo->Framed = false;
    UserLogo->OnDrawCaption = [this](QPainter &canvas, const QRect &inside) {
        UserLogoPaint(canvas, inside);
    };
    BoardButtonsBar = NewPanel(ClientPanel, 2, 3);
    WorkArea = NewPanel(ClientPanel, 2, 0);
    WorkArea->Framed = false;

    TreeNavigatorPanel = NewPanel(WorkArea, 2, 0);
    TreeNavigatorTitle = NewPanel(TreeNavigatorPanel, 0, 3);
    TreeNavigatorTitle->SetCaptions("Directory tree navigator", "Directory tree navigator");
    TreeNavigatorSplitter = NewSplitter(TreeNavigatorPanel, true, TreeSplitterHint);
    CreateTreeNavigator();
    TreeNavigatorSplitter->OnSplitterValidate = [this](int &delta) {
        // Keeps the tree at least 50 pixels wide. At width 200, a drag of -180 becomes -150,
        // leaving 50.
        delta = std::max(delta, 50 - TreeNavigatorWidth);
    };
    TreeNavigatorSplitter->OnSplitterMoved = [this](int delta) {
        // The stored width may grow past what Reset shows; Reset caps only the shown width.
        TreeNavigatorWidth += delta;
        Reset(false);
    };

    PlayListPanel = NewPanel(WorkArea, 2, 0);
    PlayListSplitter = NewSplitter(PlayListPanel, true, PlayListSplitterHint);
    PlayListTitle = NewPanel(PlayListPanel, 0, 3);
    PlayListTitle->SetCaptions("Media play-list", "Media play-list");
    PlayListSplitter->OnSplitterValidate = [this](int &delta) {
        // The play-list sits at the right with its splitter on its left edge, so a drag to the
        // right narrows it. At width 200, a drag of +180 becomes +150, leaving 50.
        delta = std::min(delta, PlayListWidth - 50);
    };
    PlayListSplitter->OnSplitterMoved = [this](int delta) {
        PlayListWidth -= delta;
        Reset(false);
    };

    HideOnRightClick(TreeNavigatorSplitter, [this] {
        // The flag belongs to the active board, so each board keeps its own choice. Focus then
        // goes back to the active column.
        Boards.Active().ShowTreeNavigator = false;
        Reset(false);
        FocusColumn(-1, false);
    });
    HideOnRightClick(PlayListSplitter, [this] {
        Boards.Active().ShowPlayList = false;
        Reset(false);
        FocusColumn(-1, false);
    });

    CentreArea = NewPanel(WorkArea, 2, 0);
    CentreArea->Framed = false;
    ViewerPanel = NewPanel(CentreArea, 2, 0);
    ViewerSplitter = NewSplitter(ViewerPanel, false, ViewerSplitterHint);
    ViewerClient = NewPanel(ViewerPanel, 1, 2);
    // The splitter is the viewer's top edge: dragging down by delta makes the viewer that much
    // shorter. SetViewerHeight clamps the result and refits the viewer.
    ViewerSplitter->OnSplitterMoved = [this](int delta) { SetViewerHeight(true, ViewerHeight - delta); };
    HideOnRightClick(ViewerSplitter, [this] {
        ViewerVisible = false;
        // Hiding also empties the viewer's content.
        if (FileViewer) FileViewer->Clear();
        Reset(false);
        FocusColumn(-1, false);
    });
    ColumnsArea = NewPanel(CentreArea, 2, 0);
    ColumnsArea->Framed = false;

    InfoBarsArea = NewPanel(ClientPanel, 2, 1);
    InfoBarsArea->Framed = false;
    for (int bar = 0; bar < 4; ++bar) {
        InfoBars[bar] = NewPanel(InfoBarsArea, 2, 1);
        InfoBars[bar]->Framed = false;
        const std::size_t fields = InfoBarPercentages[bar].size() + 1;
        // Each bar gets one field panel more than it has percentages, matching the count
        // InfoBarFieldWidths returns.
        for (std::size_t f = 0; f < fields; ++f) InfoFields[bar].push_back(NewPanel(InfoBars[bar], 1, 2));
    }
    HintBar = NewPanel(ClientPanel, 1, 3);
    HintBar->CenterV = false;
    // Its lines hold a long hint broken between words.
    HintBar->WordWrap = true;
}

TColumn *TMainForm::ColumnOfList(const QWidget *list) const
{
    // Only the first ten columns are searched. A widget that is no column's list gives nullptr.
    for (int i = 0; i < 10; ++i)
        if (Columns[i]->FileList == list) return Columns[i].get();
    return nullptr;
}

// Walks left to the nearest Fixed column, which starts the group; column 0 always starts one. With
// Fixed columns 3 and 6, index 5 gives 3, index 3 gives 3 and index 2 gives 0.
int TMainForm::GroupStart(int index) const
{
    for (int i = std::min(index, 9); i > 0; --i)
        if (Columns[i]->Fixed) return i;
    return 0;
}

// Walks right to the next Fixed column and ends the group just before it, or at the last visible
// column. With Fixed columns 3 and 6 and eight visible, index 3 gives 5 and index 6 gives 7.
int TMainForm::GroupEnd(int index) const
{
    for (int i = index + 1; i < VisibleColumnCount; ++i)
        if (Columns[i]->Fixed) return i - 1;
    return VisibleColumnCount - 1;
}

void TMainForm::BeginBusy()
{
    ++BusyCount;
}

void TMainForm::EndBusy()
{
    // Never goes below zero, so an unmatched EndBusy cannot leave the window in a state that a
    // later BeginBusy does not mark as busy.
    if (BusyCount > 0) --BusyCount;
}

void TMainForm::LayoutToolbar(int &nextTop)
{
    const std::string &style = SkinOptions.ToolbarButtonsStyle;
    const bool oval = style == "Single oval" || style == "Double oval";
    // Fonts at or below 9 points keep the base widths. At 12 points the scale is 1.333, giving
    // widths 60, 73, 67 and 60, 260 in all.
    double textScale = std::max(1.0, ProgramOptions.CaptionFontSize / 9.0);
    int buttonHeight = WorkButton->TextHeight() + 2 * WorkButton->BorderWidth;
    if (oval) {
        // Oval buttons are a quarter taller, and their widths grow by a further factor of 1.4.
        buttonHeight = static_cast<int>(std::lround(buttonHeight * 1.25));
        textScale *= 1.4;
    }
    Toolbar->setGeometry(0, 0, ClientPanel->width(), buttonHeight + 2 * Toolbar->BorderWidth);
    MyTPanel *const buttons[] = {WorkButton, BoardsButton, SkinsButton, HelpButton};
    const int factors[] = {45, 55, 50, 45};
    int total = 0;
    for (const int factor : factors) total += static_cast<int>(std::lround(factor * textScale));

    const int logoHeight = Toolbar->InsideHeight();
    // UserLogoWidth is a percentage of the logo's height: 200 at a height of 30 gives 60 pixels.
    // The geometry is set even while the logo is hidden.
    const int logoWidth = logoHeight * ProgramOptions.UserLogoWidth / 100;
    const bool logoLeft = ProgramOptions.ShowTopLeftUserLogo;
    UserLogo->setVisible(ProgramOptions.ShowUserLogo);
    UserLogo->setGeometry(logoLeft ? Toolbar->BorderWidth : Toolbar->width() - Toolbar->BorderWidth - logoWidth,
                          Toolbar->BorderWidth,
                          logoWidth,
                          logoHeight);
    int x = Toolbar->BorderWidth;
    if (ProgramOptions.ShowUserLogo && logoLeft) x += logoWidth;
    // Centring uses the whole toolbar width but never moves the buttons over a logo shown at the
    // left.
    if (ProgramOptions.CenterToolbarButtons) x = std::max(x, (Toolbar->width() - total) / 2);
    for (int i = 0; i < 4; ++i) {
        const int width = static_cast<int>(std::lround(factors[i] * textScale));
        buttons[i]->setGeometry(x, Toolbar->BorderWidth, width, buttonHeight);
        x += width;
    }
    // Reports the bottom of the toolbar, plus the boards bar when it is shown, as the top of the
    // work area.
    nextTop = Toolbar->height();

    BoardButtonsBar->setVisible(ProgramOptions.ShowBoardsBar);
    if (ProgramOptions.ShowBoardsBar) {
        const int height = ProgramOptions.BoardsBarRows * buttonHeight + 2 * BoardButtonsBar->BorderWidth;
        BoardButtonsBar->setGeometry(0, nextTop, ClientPanel->width(), height);
        nextTop += height;
    }
}

void TMainForm::LayoutInfoBars(int bottom, int &infoTop)
{
    const bool shown[4] = {ProgramOptions.ShowColumnInfo,
                           ProgramOptions.ShowFileInfo,
                           ProgramOptions.ShowFileDesc,
                           ProgramOptions.ShowReferenceInfo};
    int height = 0;
    for (int bar = 0; bar < 4; ++bar)
        if (shown[bar]) height += InfoBars[bar]->TextHeight() + 2 * InfoBars[bar]->BorderWidth;
    // With no bar shown, the area is hidden and the work area reaches down to bottom.
    if (height == 0) {
        InfoBarsArea->hide();
        infoTop = bottom;
        return;
    }
    height += 2 * InfoBarsArea->BorderWidth;
    // The area sits right above bottom, and its shown bars are stacked from its top. Hidden bars
    // take no height.
    infoTop = bottom - height;
    InfoBarsArea->setGeometry(0, infoTop, ClientPanel->width(), height);
    InfoBarsArea->show();
    int y = InfoBarsArea->BorderWidth;
    for (int bar = 0; bar < 4; ++bar) {
        InfoBars[bar]->setVisible(shown[bar]);
        if (!shown[bar]) continue;
        const int barHeight = InfoBars[bar]->TextHeight() + 2 * InfoBars[bar]->BorderWidth;
        InfoBars[bar]->setGeometry(InfoBarsArea->BorderWidth, y, InfoBarsArea->InsideWidth(), barHeight);
        y += barHeight;
        const std::vector<int> widths =
            InfoBarFieldWidths(InfoBarPercentages[bar], InfoBars[bar]->InsideWidth());
        int x = InfoBars[bar]->BorderWidth;
        for (std::size_t f = 0; f < widths.size(); ++f) {
            InfoFields[bar][f]->setGeometry(x, InfoBars[bar]->BorderWidth, widths[f], InfoBars[bar]->InsideHeight());
            x += widths[f];
        }
    }
}

// Lays out from the edges inward: toolbar at the top, then hint bar and info bars from the bottom,
// and the work area between them. In the work area the tree goes left, the play-list right, and
// the centre between; in the centre the viewer goes at the bottom and the columns above it.
void TMainForm::Reset(bool clearLists)
{
    TFunScope Fun(ThisUnit, "TMainForm::Reset");
    BeginBusy();
    Fun.Run([&] {
        // An out-of-range count is raised and the layout is abandoned, yet EndBusy, ResetAll and
        // the failure message after Run still run.
        if (VisibleColumnCount < 1 || VisibleColumnCount > 10) {
            Fun.Raise("Invalid number of columns.", std::to_string(VisibleColumnCount));
            return;
        }
        if (clearLists)
            for (int i = 0; i < 10; ++i) Columns[i]->ClearColumn();
        ClientPanel->setGeometry(rect());

        int top = 0;
        LayoutToolbar(top);

        int bottom = ClientPanel->height();
        HintBar->setVisible(ProgramOptions.ShowHintBar);
        if (ProgramOptions.ShowHintBar) {
            const int height = ProgramOptions.HintLines * HintBar->TextHeight() + 2 * HintBar->BorderWidth;
            bottom -= height;
            HintBar->setGeometry(0, bottom, ClientPanel->width(), height);
        }
        int infoTop = bottom;
        LayoutInfoBars(bottom, infoTop);

        WorkArea->setGeometry(0, top, ClientPanel->width(), std::max(0, infoTop - top));
        const int clientWidth = ClientPanel->width();
        const TBoardData &board = Boards.Active();
        int left = 0;
        int right = WorkArea->width();
        TreeNavigatorPanel->setVisible(board.ShowTreeNavigator);
        if (board.ShowTreeNavigator) {
            // The shown tree is at most 45 % of the client width: 1000 pixels wide and a stored
            // 600 give 450. The last 14 pixels are its splitter.
            const int width = std::min(TreeNavigatorWidth, static_cast<int>(std::lround(clientWidth * 0.45)));
            TreeNavigatorPanel->setGeometry(0, 0, width, WorkArea->height());
            const int titleHeight = TreeNavigatorTitle->TextHeight() + 2 * TreeNavigatorTitle->BorderWidth;
            TreeNavigatorTitle->setGeometry(0, 0, std::max(0, width - 14), titleHeight);
            TreeNavigatorSplitter->setGeometry(std::max(0, width - 14), 0, 14, WorkArea->height());
            ResetTreeNavigator(width, titleHeight);
            left = width;
        }
        PlayListPanel->setVisible(board.ShowPlayList);
        if (board.ShowPlayList) {
            // The shown play-list is at most 35 %: 350 of 1000. Its splitter takes its first 14
            // pixels, and the title sits right of it.
            const int width = std::min(PlayListWidth, static_cast<int>(std::lround(clientWidth * 0.35)));
            PlayListPanel->setGeometry(right - width, 0, width, WorkArea->height());
            PlayListSplitter->setGeometry(0, 0, 14, WorkArea->height());
            const int titleHeight = PlayListTitle->TextHeight() + 2 * PlayListTitle->BorderWidth;
            PlayListTitle->setGeometry(14, 0, std::max(0, width - 14), titleHeight);
            LayoutPlayList(width, titleHeight);
            right -= width;
        }
        CentreArea->setGeometry(left, 0, std::max(0, right - left), WorkArea->height());

        ViewerPanel->setVisible(ViewerVisible);
        int columnsHeight = CentreArea->height();
        if (ViewerVisible) {
            // The viewer never takes more than the centre's height; the columns get what is left,
            // never less than zero.
            const int height = std::min(ViewerHeight, CentreArea->height());
            ViewerPanel->setGeometry(0, CentreArea->height() - height, CentreArea->width(), height);
            ViewerSplitter->setGeometry(0, 0, CentreArea->width(), 14);
            ViewerClient->setGeometry(0, 14, CentreArea->width(), std::max(0, height - 14));
            columnsHeight -= height;
        }
        ColumnsArea->setGeometry(0, 0, CentreArea->width(), std::max(0, columnsHeight));
        ResetColumnsArea();
        // Pulls the active column back into range when the visible count shrank.
        ActiveColumnIndex = std::clamp(ActiveColumnIndex, 0, VisibleColumnCount - 1);
        for (MyTPanel *button : {WorkButton, BoardsButton, SkinsButton, HelpButton})
            button->ButtonShape = ToolbarButtonShape();
    });
    EndBusy();
    // The translucent faces are composited once per layout.
    MyTPanel::ResetAll(this);
    Fun.ShowIfFailed("Invalid number of columns.");
}

void TMainForm::FocusColumn(int index, bool force)
{
    // After start-up nothing happens while the columns are hidden; before it, focus is still set.
    // Unless forced, nothing happens while busy.
    if (!ColumnsArea->isVisible() && Initialised) return;
    if (!force && IsBusy()) return;
    // An index of -1 keeps the current column. Every visible list is then repainted.
    if (index >= 0) ActiveColumnIndex = index;
    ActiveColumnIndex = std::clamp(ActiveColumnIndex, 0, VisibleColumnCount - 1);
    ActiveColumn().FileList->setFocus();
    for (int i = 0; i < VisibleColumnCount; ++i) Columns[i]->FileList->update();
}

std::string TMainForm::CaptionText() const
{
    std::string caption = std::string(ProgramName) + " - \"" + Boards.Active().DisplayName() + "\"";
    // While media plays the task bar shows what plays, as the application title.
    if (Player && Player->ApplicationTitle != ProgramName)
        caption = Player->ApplicationTitle + " - " + caption;
    if (ProgramOptions.ShowSystemInfo) {
        const double now = Now();
        caption += " | " + LongDateText(now) + " " + LongTimeText(now);
        std::uint64_t available = 0, total = 0;
        // The memory figures appear only when they can be read. The main timer refreshes the
        // caption every 5 seconds.
        if (Platform::PhysicalMemory(available, total))
            caption += " | RAM " + MemoryText(available) + " (" + MemoryText(total) + ")";
    }
    return caption;
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(QString::fromStdString(CaptionText()));
}

int TMainForm::MaximumViewerHeight() const
{
    const MyTPanel *list = Columns[0]->FileList;
    const QPoint firstRowBottom =
        list->mapTo(CentreArea, QPoint(0, list->BorderWidth + list->EffectiveItemHeight()));
    // The height left in the centre below the first row of column 0's list, less borders, with the
    // current viewer height added back when the viewer is shown.
    return CentreArea->height() - 2 * CentreArea->BorderWidth - firstRowBottom.y() -
           3 * list->BorderWidth + (ViewerVisible ? ViewerPanel->height() : 0);
}

void TMainForm::SetViewerHeight(bool refit, int height)
{
    if (!ViewerVisible) return;
    // A height of 0 or less re-clamps the current one, as resizeEvent does after the window
    // changes size.
    if (height <= 0) height = ViewerHeight;
    // Clamped to at least 50 and at most the maximum, itself never below 50. With a maximum of
    // 400, asking 600 gives 400 and asking 20 gives 50.
    height = std::min(std::max(height, 50), std::max(50, MaximumViewerHeight()));
    // An unchanged height skips the layout and the refit.
    if (height == ViewerHeight) return;
    ViewerHeight = height;
    Reset(false);
    FocusColumn(-1, false);
    if (refit && FileViewer) FileViewer->Refit();
}

void TMainForm::ShowBoard()
{
    Boards.LoadColumns(true);
    UpdateCaption();
}

void TMainForm::LoadVisibleColumns()
{
    // Only the visible columns load.
    for (int i = 0; i < VisibleColumnCount; ++i) Columns[i]->LoadDirectory(true);
}

void TMainForm::CreateProgramFolders()
{
    const std::string options = OptionsDirectory();
    std::vector<std::string> folders = {PluginsDirectory(), options};
    for (const char *sub :
         {"Containers/", "Locations/", "Send/", "SendDrag/", "Tools/", "Skins/", "BackPictures/"})
        folders.push_back(options + sub);
    const std::string log = ErrorLogFileName();
    // The log's folder is the text up to and including its last '/'. With no '/' this is empty,
    // since npos + 1 wraps to 0.
    folders.push_back(log.substr(0, log.rfind('/') + 1));
    for (const std::string &folder : folders) {
        // Each folder has its own scope, so one failure is shown and the remaining folders are
        // still made.
        TFunScope Fun(ThisUnit, "TMainForm::CreateProgramFolders");
        Fun.Run([&] {
            // Parents too, so an XDG folder below a missing ~/.local is made.
            std::string failed;
            if (!Platform::MakeDirectories(folder, failed))
                Fun.RaiseLastError("Failed to create directory.", failed);
        });
        Fun.ShowIfFailed("Failed to create a folder of the program.");
    }
}

void TMainForm::StartMainForm()
{
    TFunScope Fun(ThisUnit, "StartMainForm");
    Fun.Run([&] {
        AboutProgramLabel->setText(QString::fromUtf8(ProgramName));
        AboutVersionLabel->setText(QStringLiteral("Version 8.0.7, released on 19.03.2008"));
        if (ErrorForm) {
            ErrorForm->HelpContext = 203;
            ErrorForm->OnHelp = &TMainForm::OpenHelp;
        }
        CreateProgramFolders();
        setAcceptDrops(true);
        InstallAutoSteg();

        // The options location must be known before the skin hook and before LoadOptionsFiles
        // reads from it.
        OptionsFilesDirectory = OptionsFilesLocation();
        if (SkinForm)
            SkinForm->OnSkinLoaded = [this] {
                if (ViewerVisible) SetViewerHeight(true, ViewerHeight);
                SetFileStreamsEditorOptions();
                FocusColumn(-1, false);
            };
        LoadOptionsFiles();

        ShowBoard();
        SetupBackPicture("");
        Reset(false);
        // The count drops only after the first layout. FocusColumn, unless forced, does nothing
        // while busy, so the focus below needs this.
        BusyCount = 0;
        DirCheckWatch.start();
        LoadVisibleColumns();
        LoadTreeWithPartitions(TreeNavigator);
        ExpandTreeToBoardPath();
        ViewerPlugins.LoadViewerPlugins(ProgramOptions.ActivatePlugins,
                                        ProgramOptions.ViewerPluginActive,
                                        ProgramOptions.ViewerPluginName,
                                        PluginsDirectory());
        // A failure anywhere above skips the focus and the sweep for stale temporaries.
        if (Fun.CalleeFailed()) return;
        FocusColumn(-1, false);
        // Saves cut short by a crash, where the file system takes no unnamed files, left
        // temporaries beside the options and containers; their writers are gone.
        for (const std::string &folder : {OptionsFilesDirectory, OptionsFilesDirectory + "Containers"})
            Platform::SweepStaleTemporaries(folder);
    });
    // The start-up's busy state ends on every path, a failure that cut the start short too.
    BusyCount = 0;
    // Until here resizeEvent only sizes the client panel, and FocusColumn works even with the
    // columns hidden.
    Initialised = true;
    Fun.ShowIfFailed("Failed to start the program.");
}

void TMainForm::FormCloseQuery()
{
    // The options folder may have been marked meanwhile: it takes effect at this save.
    if (Player) Player->SaveResumePoint();
    OptionsFilesDirectory = OptionsFilesLocation();
    SaveOptionsFiles();
}

namespace {

// With the main timer's 200 ms ticks, a check happens once 150 ms have passed since the last one.
constexpr int DirCheckInterval = 200;

} // namespace

void TMainForm::MainTimerTimer()
{
    TFunScope Fun(ThisUnit, "TMainForm::MainTimerTimer");
    Fun.Run([&] {
        // The hot-track and player checks run on every tick, even when busy or inactive. The
        // directory and caption checks run only when active and not busy.
        CheckItemHotTrack();
        if (Player) Player->TimerCheck();
        if (IsBusy() || !isActiveWindow()) return;
        // Consuming the notifications costs no disk access: every tick, so that a change shows
        // within a fraction of a second. The timer may come a little early: a tick that just
        // misses the interval must not put the check off to the next one.
        if (!DirCheckWatch.isValid() || DirCheckWatch.elapsed() >= DirCheckInterval * 3 / 4) {
            DirCheckWatch.start();
            CheckDirMonitor(false);
        }
        // The caption is rebuilt at most every 5000 ms.
        if (!CaptionWatch.isValid() || CaptionWatch.elapsed() >= 5000) {
            UpdateCaption();
            CaptionWatch.start();
        }
    });
    Fun.ShowIfFailed("Failed to run the main timer.");
}

void TMainForm::CheckDirMonitor(bool reload)
{
    TFunScope Fun(ThisUnit, "TMainForm::CheckDirMonitor");
    Fun.Run([&] {
        const bool listFocused = ActiveColumn().FileList->hasFocus();
        // A plain tick looks only when the active list has focus and nothing is busy. A reload, or
        // one pending since the last activation, always goes ahead.
        if (!reload && !ReloadOnNextCheck && (!listFocused || IsBusy())) return;
        BeginBusy();
        reload = reload || ReloadOnNextCheck;
        ReloadOnNextCheck = false;
        bool any = false;
        for (int i = 0; i < VisibleColumnCount; ++i) {
            TColumn &column = *Columns[i];
            // Columns showing a container or a drive path are never checked.
            if (column.ContainerIndex >= 0 || IsDrivePath(column.ActiveTitle)) continue;
            TFunScope Check(ThisUnit, "TMainForm::CheckDirMonitor");
            Check.Run([&] {
                // Changes on removable, optical and network partitions, and where no watch could
                // be had, are looked at only when the user comes back to the program.
                const TDirectoryMonitor &monitor = column.DirMonitor;
                const bool watched = (monitor.PartitionType == ptFixed || monitor.PartitionType == ptRAM) &&
                                     !monitor.LimitReached;
                if (!reload && !watched) return;
                // A directory that cannot be watched any more counts as changed.
                const bool changed = column.DirMonitor.Next();
                FunStatContext.Reset(fsPerfect);
                // Returns when nothing changed, unless this is a reload and the header is still
                // struck out from an earlier tick. A plain tick only strikes the header out; the
                // directory is read again at the next reload.
                if (!changed && !(reload && column.HeaderButton->StrikeOut)) return;
                any = true;
                column.HeaderButton->StrikeOut = true;
                column.HeaderButton->update();
                if (!reload) return;
                const std::string shown = ExtractDirectory(column.ActiveTitle);
                column.RecordFocus();
                column.LoadDirectory(false);
                // A directory that went away is left for its nearest parent: no failure.
                if (ExtractDirectory(column.ActiveTitle) != shown) FunStatContext.Reset(fsPerfect);
                if (Check.CalleeFailed()) return;
                // After a reload, later columns showing the same directory take its new content.
                CheckRestDirMonitor(i, i + 1);
            });
            Check.ShowIfFailed("Failed to reload directory.");
        }
        EndBusy();
        if (any) FocusColumn(-1, false);
    });
    Fun.ShowIfFailed("Failed to check directories.");
}

void TMainForm::CheckRestDirMonitor(int source, int first)
{
    TColumn &from = *Columns[source];
    const std::string directory = ExtractDirectory(from.ActiveTitle);
    // Only columns from first on are looked at; the source column and containers, drive paths and
    // other directories are skipped.
    for (int k = first; k < VisibleColumnCount; ++k) {
        TColumn &column = *Columns[k];
        if (k == source || column.ContainerIndex >= 0 || IsDrivePath(column.ActiveTitle) ||
            ExtractDirectory(column.ActiveTitle) != directory)
            continue;
        TFunScope Fun(ThisUnit, "TMainForm::CheckRestDirMonitor");
        Fun.Run([&] {
            column.RecordFocus();
            // The list is shared only in the same order; another sort reads the directory.
            if (column.SortMode == from.SortMode)
                column.SetWithColumnContent(from, false, false, false, true);
            else
                column.LoadDirectory(false);
            // Consumes the notification of the change just loaded, so the column is not counted as
            // changed again; its strike-out is cleared.
            column.DirMonitor.Next();
            FunStatContext.Reset(fsPerfect);
            column.HeaderButton->StrikeOut = false;
            Fun.CalleeFailed();
        });
        Fun.ShowIfFailed("Failed to reload directory.");
    }
}

void TMainForm::MarkChangedEntry(const std::string &entry)
{
    const std::string directory = ExtractDirectory(entry);
    // With the separator added, an entry matches directories inside it and not those whose names
    // only begin with its name.
    const std::string inside = IncludeTrailingBackslash(entry);
    for (int i = 0; i < VisibleColumnCount; ++i) {
        TColumn &column = *Columns[i];
        if (column.ContainerIndex >= 0 || IsDrivePath(column.ActiveTitle)) continue;
        const std::string shown = ExtractDirectory(column.ActiveTitle);
        // Only a pending flag is set: the columns showing the entry's parent or anything inside it
        // pick the change up at their next check.
        if (shown == directory || shown.rfind(inside, 0) == 0) column.DirMonitor.ChangePending = true;
    }
}

void TMainForm::ApplicationEventsActivate()
{
    TFunScope Fun(ThisUnit, "TMainForm::ApplicationEventsActivate");
    Fun.Run([&] {
        LastActivationTime.start();
        // What other programs did meanwhile is read at the next directory check.
        ReloadOnNextCheck = true;
        // Everything below runs at the first activation only.
        if (!FirstActivation) return;
        FirstActivation = false;
        if (ProgramOptions.FirstRun) {
            // Shown once a run until the options are saved for the first time.
            ProgramOptions.FirstRun = false;
            Com_Wizard();
        }
        // An invalid watch counts as 5 seconds gone: the first tick refreshes the caption.
        CaptionWatch.invalidate();
        MainTimer->start();
        // Runs one tick at once instead of waiting the first 200 ms.
        MainTimerTimer();
    });
    Fun.ShowIfFailed("Failed to activate the program.");
}

void TMainForm::ApplicationEventsDeactivate()
{
    if (OnCloseFileHover) OnCloseFileHover();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A text box of the window (a column's find box) takes the characters typed into it.
        if (qobject_cast<QLineEdit *>(watched)) return QWidget::eventFilter(watched, event);
        // Only key presses for widgets of this window, while it is active, go to FormKeyDown,
        // whose result decides whether the key is consumed.
        if (widget && widget->window() == this && widget->isActiveWindow())
            return FormKeyDown(static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ClientPanel->setGeometry(rect());
    if (!Initialised) return;
    // One resize can be swallowed whole: the flag is cleared and that resize does no layout.
    if (SkipNextResize) {
        SkipNextResize = false;
        return;
    }
    SetupBackPicture("");
    Reset(false);
    // Re-clamps the viewer to the new size without refitting it.
    SetViewerHeight(false, 0);
    FocusColumn(-1, false);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The streams editor asks about an unsaved stream first; a cancel keeps the program open.
    if (FileStreamsForm && FileStreamsForm->isVisible() && !FileStreamsForm->close()) {
        event->ignore();
        return;
    }
    FormCloseQuery();
    if (Player) Player->Stop();
    event->accept();
}

void TMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation changes are the only events handled here; gaining and losing activation go to the
    // two handlers.
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) ApplicationEventsActivate();
    else ApplicationEventsDeactivate();
}
