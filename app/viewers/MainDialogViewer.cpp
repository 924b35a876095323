// The main window's viewers: the viewer panel's viewer, the hover window with the logic that
// opens and closes it, and the viewer commands of the "View & Edit" menu.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Text.h"
#include "app/viewers/FileHoverDialog.h"
#include "app/viewers/FileViewer.h"
#include "app/media/MediaPlayer.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/viewers/ViewerPlugins.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// The unit name that the TFunScopes here report with.
constexpr const char *ThisUnit = "MainDialog";

} // namespace

// Creates each viewer only when none exists yet and wires it to this window; both are global
// objects.
void TMainForm::CreateViewers()
{
    if (!FileViewer) {
        FileViewer = new TFileViewer(ViewerClient);
        FileViewer->SetOptions(ViewerOptions);
        FileViewer->IsViewerPanelVisible = [this] { return ViewerVisible; };
        // Shows the panel only when it is hidden, then lays out and focuses again the same way
        // Com_HideViewer does when hiding it.
        FileViewer->OnShowViewerPanel = [this] {
            if (ViewerVisible) return;
            ViewerVisible = true;
            Reset(false);
            FocusColumn(-1, false);
        };
        // The viewer's information goes to the items' hint bar whenever a hint handler is set.
        FileViewer->OnInfo = [](const std::string &text) {
            if (MyTPanel::OnHint) MyTPanel::OnHint(text);
        };
    }
    if (!FileHoverForm) {
        FileHoverForm = new TFileHoverForm(this);
        FileHoverForm->OnHasThumbnail = [this](const std::string &title) {
            return HasThumbnail(title);
        };
        // Hover thumbnails go through PaintThumb with no control, so small pictures are not fitted
        // and the scrolling checks are off.
        FileHoverForm->OnPaintThumb = [this](const std::string &file,
                                             QRect display,
                                             QRect info,
                                             QPainter &canvas,
                                             std::int64_t modified,
                                             std::int64_t size) {
            PaintThumb(file, nullptr, display, info, canvas, modified, size);
        };
    }
    // Set on every call, whether or not the viewers were just created.
    OnCloseFileHover = [this] { CloseFileHover(); };
}

void TMainForm::DestroyViewers()
{
    // Cleared first, so nothing calls CloseFileHover while the viewers are torn down.
    OnCloseFileHover = nullptr;
    // Only the viewers of this window.
    if (FileViewer && FileViewer->Client == ViewerClient) {
        // The global is set to null again, so a later CreateViewers makes a new viewer.
        delete FileViewer;
        FileViewer = nullptr;
    }
    // A hover window that belongs to another parent is left alone.
    if (FileHoverForm && FileHoverForm->parentWidget() == this) {
        delete FileHoverForm;
        FileHoverForm = nullptr;
    }
}

// ---- Hover ----------------------------------------------------------------------------------

bool TMainForm::HasThumbnail(const std::string &title) const
{
    // Pictures, programs and cursors, texts and plug-in extensions have thumbnails, which matches
    // the cases PaintThumb can render.
    const std::string extension = ExtractExtension(title);
    const std::string upper = UpperCaseText(extension);
    if (PictureFileExtensions.Has(extension)) return true;
    if (upper == ".EXE" || upper == ".CUR") return true;
    if (TextFileExtensions.Has(extension)) return true;
    return ViewerPlugins.FindViewerPluginSlot(extension) >= 0;
}

void TMainForm::SetHotItem(int column, int index)
{
    // A negative index, or both hot tracking and hover switched off, leaves everything unchanged.
    if (index < 0 || (!ProgramOptions.HotTrackColumnItems && !ProgramOptions.FileHoverActive))
        return;
    const TColumnItem item{column, index};
    // The old hot item is redrawn as normal and the new one as hot; HotItemPainted starts again as
    // false.
    if (item != HotItem) {
        if (HotItem.Column >= 0)
            Columns[HotItem.Column]->DrawAnItem(nullptr, HotItem.Index, true, false);
        HotItem = item;
        HotItemPainted = false;
        Columns[column]->DrawAnItem(nullptr, index, false, true);
    } else {
        // On the same item, while the mouse stays over its type field, the watch keeps running, so
        // the hover delay can pass.
        QRect rect;
        QPoint mouse, origin;
        int lineHeight = 0;
        if (IsMouseOverHotType(rect, mouse, lineHeight, origin)) return;
    }
    // Restarting the watch makes the hover wait its full delay again.
    ItemHoverWatch.Start();
}

void TMainForm::ClearHotItem()
{
    // Does nothing when there is no hot item.
    if (HotItem.Column < 0) return;
    Columns[HotItem.Column]->DrawAnItem(nullptr, HotItem.Index, true, false);
    HotItem = {};
}

// Fills all four out values once there is a hot item, even when the answer is false;
// CheckItemHotTrack uses them to place the hover window.
bool TMainForm::IsMouseOverHotType(QRect &itemRect,
                                   QPoint &mouse,
                                   int &lineHeight,
                                   QPoint &listOrigin)
{
    if (HotItem.Column < 0 || HotItem.Index < 0) return false;
    const TColumn &column = *Columns[HotItem.Column];
    const MyTPanel *list = column.FileList;
    itemRect = list->ItemRectInside(HotItem.Index);
    mouse = QCursor::pos();
    // The origin skips the list's border, so the item rectangle is measured from the list's
    // inside.
    listOrigin = list->mapToGlobal(QPoint(0, 0)) + QPoint(list->BorderWidth, list->BorderWidth);
    lineHeight = list->LineHeight();
    if (itemRect.isEmpty()) return false;
    // Only the right and bottom edges are tested: with the item's left at 0, an origin x of 100
    // and a type field 40 wide, a mouse x of 130 gives 30, which is under 40.
    return mouse.x() - itemRect.left() - listOrigin.x() < column.GetTypeFieldWidth(true) &&
           mouse.y() - itemRect.top() - listOrigin.y() < lineHeight;
}

void TMainForm::CloseFileHover()
{
    // A hover media play is stopped only when the hover, or the player's hover, started it.
    if (HoverItem.Column >= 0) {
        if ((HoverPlaying || (Player && Player->HoverPlaying)) && MediaPlayer) MediaPlayer->Stop();
        HoverPlaying = false;
        if (FileHoverForm) FileHoverForm->HideHover();
    }
    // Setting HoverItem to the hot item stops the hover from opening again for this same item;
    // callers that want it to reopen clear HoverItem afterwards.
    HoverItem = HotItem;
}

void TMainForm::CheckHoverMove(int column, int index, int x, int y)
{
    // Does nothing unless the hover window is shown.
    if (!FileHoverForm || !FileHoverForm->Shown) return;
    // On the hovered item the window closes only once the mouse has moved further than the
    // sensitivity allows; any other item closes it at once.
    if (TColumnItem{column, index} == HoverItem && index >= 0) {
        const MyTPanel *list = Columns[column]->FileList;
        const QPoint at = list->mapToGlobal(QPoint(0, 0)) + QPoint(x, y);
        if (HoverMovedAway(HoverStartPoint, at, ProgramOptions.FileHoverSensitivity))
            CloseFileHover();
    } else {
        CloseFileHover();
        // Cleared so that the next item can open the hover again.
        HoverItem = {};
    }
}

void TMainForm::CheckItemHotTrack()
{
    TFunScope Fun(ThisUnit, "TMainForm::CheckItemHotTrack");
    Fun.Run([&] {
        const TProgramOptions &o = ProgramOptions;
        int i = -1;
        if (HotItem.Column >= 0) i = Columns[HotItem.Column]->FileList->ItemUnderMouse();
        // An empty list's item does not count as being under the mouse.
        if (i >= 0 && Columns[HotItem.Column]->FileList->Empty) i = -1;
        // With nothing under the mouse the hover closes and can reopen later.
        if (i < 0) {
            CloseFileHover();
            HoverItem = {};
        }
        if (HotItem.Column < 0 || (!o.HotTrackColumnItems && !o.FileHoverActive)) return;
        // The hover needs the type field to be shown or simulated, because the mouse has to rest
        // over it.
        if (i >= 0 && o.FileHoverActive && (o.ShowFileType || o.SimulateFileType)) {
            QRect rect;
            QPoint mouse, origin;
            int lineHeight = 0;
            THoverFacts facts;
            facts.HoverDiffersFromHot = HoverItem != HotItem;
            facts.WindowShown = FileHoverForm && FileHoverForm->Shown;
            facts.MouseButtonHeld = (QGuiApplication::mouseButtons() &
                                     (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) != 0;
            // The delay option is scaled by 0.1 before it is checked: a delay of 5 gives 0.5.
            facts.DelayPassed = [&] { return ItemHoverWatch.IsPeriod(o.FileHoverDelay * 0.1); };
            facts.MainWindowActive = isActiveWindow();
            // Evaluated only if HoverOpens asks for it; it fills rect, mouse, lineHeight and
            // origin, which are used below.
            facts.MouseOverHotType = [&] {
                return IsMouseOverHotType(rect, mouse, lineHeight, origin);
            };
            if (!FileHoverForm || !HoverOpens(facts)) return;
            const TFileListData *item = Columns[HotItem.Column]->Item(HotItem.Index);
            if (!item) return;
            HoverItem = HotItem;
            HoverStartPoint = mouse;
            // With "don't play when already playing" set, a play the hover did not start keeps the
            // hover from playing media.
            const bool playMedia =
                o.FileHoverPlayMedia && !(o.FileHoverDontPlayAlready && MediaPlayer &&
                                          MediaPlayer->IsPlaying() && !HoverPlaying);
            // The window is placed at the item's left edge, one line below the item's top, in
            // screen coordinates.
            FileHoverForm->Display(playMedia,
                                   o.FileHoverShowVideoThumbnail,
                                   item->Kind == ikDirectory,
                                   item->Created,
                                   item->Modified,
                                   item->Size,
                                   item->Title,
                                   origin.y() + rect.top() + lineHeight,
                                   origin.x() + rect.left(),
                                   SkinOptions.GridColor,
                                   SkinOptions.MouseMenuTextColor,
                                   SkinOptions.MouseMenuBackColor,
                                   lineHeight,
                                   o.ItemsFontSize,
                                   o.ItemsFontName,
                                   o.FileHoverGenericWidth,
                                   o.FileHoverMovieHeight,
                                   o.FileHoverMovieWidth,
                                   o.FileHoverPictureHeight,
                                   o.FileHoverPictureWidth);
            Fun.CalleeFailed();
        } else if (i < 0) {
            ClearHotItem();
        }
    });
    // Problems in hot tracking are reset, never reported.
    FunStatContext.Reset(fsPerfect);
}

// ---- Commands ---------------------------------------------------------------------------------

void TMainForm::ViewTitleOf(const TColumn &column)
{
    // Archive members are read through DoMember; every other title is viewed as a file.
    if (column.InArchive()) FileViewer->DoMember(column.ActiveTitle, column.Archive);
    else FileViewer->Do(column.ActiveTitle);
}

void TMainForm::Com_ViewFile()
{
    // Directories are not viewed.
    if (!FileViewer || ActiveColumn().FocusKind == ikDirectory) return;
    // The options are handed over again before each view, so changes made since creation apply.
    FileViewer->SetOptions(ViewerOptions);
    ViewTitleOf(ActiveColumn());
}

namespace {

// Moves the focus by step and views the new item; step is 1 or -1.
void ViewNeighbour(TMainForm &form, int step)
{
    TColumn &column = form.ActiveColumn();
    MyTPanel *list = column.FileList;
    if (!list->Empty && list->Count() > 0) {
        // The index is clamped: at the last of ten items, +1 gives 9 again, so the same item is
        // viewed again.
        const int index = std::clamp(list->FocusIndex + step, 0, list->Count() - 1);
        column.FocusIndex(index);
        column.RecordFocus();
        column.ShowInfo();
    }
    // The focus moves even when there is no viewer.
    if (!FileViewer) return;
    FileViewer->SetOptions(ViewerOptions);
    form.ViewTitleOf(column);
}

} // namespace

void TMainForm::Com_ViewNext()
{
    ViewNeighbour(*this, 1);
}

void TMainForm::Com_ViewPrevious()
{
    ViewNeighbour(*this, -1);
}

void TMainForm::Com_ViewClipboardPicture()
{
    if (!FileViewer) return;
    FileViewer->SetOptions(ViewerOptions);
    FileViewer->ViewClipboardPicture();
}

// Inside a container the play-list gets no caption.
void TMainForm::Com_ViewMediaInDirectory()
{
    if (!FileViewer) return;
    TColumn &column = ActiveColumn();
    const std::string caption =
        column.ContainerIndex >= 0 ? std::string() : ExtractDirectory(column.ActiveTitle);
    // The play starts at position 0 with no start title.
    FileViewer->ViewMediaInDirectory(caption, column.FileList, 0, std::string());
}

void TMainForm::Com_ViewThisMediaInDirectory()
{
    if (!FileViewer) return;
    TColumn &column = ActiveColumn();
    // Starts the directory's media at the active title.
    FileViewer->ViewMediaInDirectory(
        ExtractDirectory(column.ActiveTitle), column.FileList, 0, column.ActiveTitle);
}

void TMainForm::Com_HideViewer()
{
    if (!ViewerVisible) return;
    // The panel stays while a play-list with video is playing.
    if (MediaPlayer && MediaPlayer->IsPlaying() && MediaPlayer->PlayListHasVideo()) return;
    ViewerVisible = false;
    // The viewer is emptied before the layout changes.
    if (FileViewer) FileViewer->Clear();
    Reset(false);
    FocusColumn(-1, false);
}

void TMainForm::Com_CloseViewer()
{
    // Acts when the viewer is visible or media is playing.
    const bool playing = MediaPlayer && MediaPlayer->IsPlaying();
    if (!ViewerVisible && !playing) return;
    // Stop runs before Com_HideViewer, whose check refuses to hide while a video play-list is
    // playing.
    if (MediaPlayer) MediaPlayer->Stop();
    if (ViewerVisible) Com_HideViewer();
}
