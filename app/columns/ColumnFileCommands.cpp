// The File menu's column commands that work on the active item's file: going to a link's target,
// links made in the program's and the desktop's folders, the editor, the wallpaper, the
// clipboard picture and the clipboard's title.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Program.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/operations/RunFile.h"
#include "platform/FileHandle.h"
#include "platform/Shell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <limits>

namespace {

constexpr const char *ThisUnit = "Column";
constexpr std::size_t TitleLimit = 4095;

std::string EditLinkTitle()
{
    return OptionsDirectory() + "Edit.desktop";
}

// The name a "Link as" prefix gives the parent directory: its own name, "root" for a mount's
// top folder.
std::string PrefixNameOf(const std::string &object)
{
    // For example, an object "/home/a/b.txt" gives the parent "/home/a" and so "a"; when the
    // parent trims to empty or is a mount's top folder, the name is "root" instead.
    const std::string parent = ExcludeTrailingBackslash(ExtractDirectory(object));
    if (parent.empty() || IsDrivePath(parent)) return "root";
    return ExtractName(parent);
}

// Creates the directory and any missing parents only when it does not yet exist; on failure it
// raises the last error with the path that MakeDirectories reports as failed, so callers must
// check Fun.Failed() afterwards.
void MakeFolder(TFunScope &Fun, const std::string &directory)
{
    std::string failed;
    if (!Platform::DirectoryExists(directory) && !Platform::MakeDirectories(directory, failed))
        Fun.RaiseLastError("Failed to create directory.", failed);
}

} // namespace

// Acts only on a focused link item that is not a mount's top folder: it loads the link, reloads
// this column with the link's target as the title, and then activates and focuses this column.
void TColumn::Com_GoToReference()
{
    TFunScope Fun(ThisUnit, "TColumn::Com_GoToReference");
    Fun.Run([&] {
        if (FileList->Empty || FocusKind != ikLink || IsDrivePath(ActiveTitle)) return;
        TLinkFile link;
        link.Load(ActiveTitle, true);
        if (Fun.CalleeFailed()) return;
        LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, ExcludeTrailingBackslash(link.reference));
        if (Fun.CalleeFailed()) return;
        // The column becomes active only after both the link and the directory loaded, so a failed
        // step leaves focus where it was.
        Form.ActiveColumnIndex = Index;
        Form.FocusColumn(Index, false);
    });
    Fun.ShowIfFailed("Failed to go to reference.");
}

// parent chooses between the active file and its containing directory, prefix puts the parent's
// name before the link's name, and an empty linkExtension keeps the full name.
void TColumn::Com_LinkAs(const std::string &typeName,
                         const std::string &directory,
                         bool parent,
                         bool prefix,
                         const std::string &linkExtension)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_LinkAs");
    Fun.Run([&] {
        if (FileList->Empty || directory.empty()) return;
        const std::string object = parent ? ExcludeTrailingBackslash(ExtractDirectory(ActiveTitle)) : ActiveTitle;
        // Nothing happens for a mount's top folder, for example with parent set for a file that
        // lies directly under one.
        if (object.empty() || IsDrivePath(object)) return;
        if (!AskYesNo(std::string(parent ? "Link parent directory as " : "Link active file as ") + typeName + " ?"))
            return;
        MakeFolder(Fun, directory);
        if (Fun.Failed()) return;
        const std::string name = ExtractName(object);
        // A symbolic link keeps the whole name; a desktop entry stands for the file by its stem.
        const std::string stem = linkExtension.empty() ? name : name.substr(0, name.size() - ExtractExtension(name).size());
        const std::string link = IncludeTrailingBackslash(directory) + (prefix ? PrefixNameOf(object) + " - " : "") +
                                 (stem.empty() ? name : stem) + linkExtension;
        // An existing link is replaced only after the overwrite dialog confirms it without
        // aborting; with no dialog available, the command stops.
        if (PathExists(link)) {
            bool newer = false, info = false, overwrite = false, abort = false;
            if (!OverwriteForm) return;
            OverwriteForm->Reset();
            if (!OverwriteForm->Dialog(object, link, newer, info, overwrite, abort) || abort) return;
        }
        CopyFileAsLinkWithParam(object, link, {}, true);
        if (Fun.CalleeFailed()) return;
        // Columns that show the target directory are reloaded so the new link appears in them.
        ReloadColumnsOfDirectory(Form, IncludeTrailingBackslash(directory));
    });
    Fun.ShowIfFailed("Failed to link as.");
}

// A link is resolved first, so the editor opens its target, run in the target's directory; an edit
// entry in the options directory takes precedence over the user's editor.
void EditFile(const std::string &title)
{
    TFunScope Fun(ThisUnit, "EditFile");
    Fun.Run([&] {
        const std::string reference = GetWhenReference(title);
        if (Fun.CalleeFailed()) return;
        const std::string directory = ExtractDirectory(reference);
        if (PathExists(EditLinkTitle())) {
            MyRunFile(EditLinkTitle(), reference, directory, true, false, {});
            // The lambda returns here whether or not the run failed; any failure is reported
            // through Fun's check.
            Fun.CalleeFailed();
            return;
        }
        std::string failure;
        // The platform's failure text is attached to the raised error together with the file.
        if (!Platform::EditInUsersEditor(reference, directory, failure)) Fun.Raise("Failed to run file.", reference, failure);
    });
    Fun.ShowIfFailed("Failed to edit file.");
}

void TColumn::Com_Edit()
{
    // Nothing is edited in an empty list or on a mount's top folder.
    if (FileList->Empty || IsDrivePath(ActiveTitle)) return;
    EditFile(ActiveTitle);
}

void TColumn::Com_SetFileAsWallpaper(int mode)
{
    (void)mode; // the desktop keeps its own placement of the picture
    TFunScope Fun(ThisUnit, "TColumn::Com_SetFileAsWallpaper");
    Fun.Run([&] {
        if (FileList->Empty || IsDrivePath(ActiveTitle)) return;
        const std::string reference = GetWhenReference(ActiveTitle);
        if (Fun.CalleeFailed()) return;
        // The extension is checked on the resolved target, so a link that points to a picture
        // passes.
        if (!PictureFileExtensions.Has(ExtractExtension(reference))) {
            ShowWarningMessage("File must be a picture.");
            return;
        }
        // The picture is always set through one BMP file in the application data folder, which
        // each run overwrites.
        const std::string folder = GetSystemDirectoryPath(sfApplicationData) + "Velmordian/";
        if (Fun.CalleeFailed()) return;
        MakeFolder(Fun, folder);
        if (Fun.Failed()) return;
        const std::string bitmap = folder + "Velmordian_Wallpaper.bmp";
        // When the active file is that BMP itself, it is set directly, so the file is not read and
        // written over at once.
        if (!SamePath(reference, bitmap)) {
            if (!QImageWriter::supportedImageFormats().contains("bmp")) {
                Fun.Raise("Failed to get filter information.", "bmp");
                return;
            }
            QImage picture(QString::fromStdString(reference));
            if (picture.isNull()) {
                Fun.Raise("Failed to load picture.", reference);
                return;
            }
            // Only pictures larger than the primary screen in device pixels are scaled down, and
            // smaller ones are not enlarged. For example, a 1920x1080 screen at ratio 2 gives
            // 3840x2160, so a 4000x3000 picture becomes 2880x2160. With no primary screen, the
            // picture is saved at full size.
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                const QSize size = screen->size() * screen->devicePixelRatio();
                if (picture.width() > size.width() || picture.height() > size.height())
                    picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            if (!picture.save(QString::fromStdString(bitmap), "BMP")) {
                Fun.Raise("Failed to save picture.", bitmap);
                return;
            }
        }
        SetFileAsWallpaper(bitmap);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to set wallpaper.");
}

// Saves the clipboard's picture as a BMP under a fixed name built from the active title's
// directory; inside a container (ContainerIndex of 0 or more) nothing happens.
void TColumn::Com_PasteClipboardPicture()
{
    TFunScope Fun(ThisUnit, "TColumn::Com_PasteClipboardPicture");
    Fun.Run([&] {
        if (ContainerIndex >= 0) return;
        const std::string directory = ExtractDirectory(ActiveTitle);
        if (directory.empty()) return;
        const std::string file = directory + "-Velmordian_ClipboardPicture.bmp";
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            Fun.Raise("The clipboard is not available.");
            return;
        }
        const QImage picture = clipboard->image();
        if (picture.isNull()) {
            Fun.Raise("There is no picture in the clipboard.");
            return;
        }
        // The clipboard is checked for a picture before asking about overwriting, so no question
        // is asked when there is nothing to save.
        if (PathExists(file) && !AskYesNo("File already exists. OVERWRITE it?")) return;
        if (!picture.save(QString::fromStdString(file), "BMP")) {
            Fun.Raise("Failed to save picture.", file);
            return;
        }
        ReloadColumnsOfDirectory(Form, directory);
        // After the other columns reload, this column is reloaded with the new file as the title
        // so that it shows up there.
        LoadDirectory(false, -2, -1, std::numeric_limits<int>::min(), -1, file);
    });
    Fun.ShowIfFailed("Failed to paste clipboard picture.");
}

void TColumn::Com_LoadActiveTitle()
{
    TFunScope Fun(ThisUnit, "TColumn::Com_LoadActiveTitle");
    Fun.Run([&] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            Fun.Raise("The clipboard is not available.");
            return;
        }
        QString text = clipboard->text();
        // A title is one line of at most the path limit; anything longer is no title.
        if (text.size() > static_cast<qsizetype>(TitleLimit) * 2) {
            Fun.Raise("The clipboard does not hold a title.");
            return;
        }
        text = text.trimmed();
        if (text.startsWith(QStringLiteral("file://"))) text = QUrl(text).toLocalFile();
        std::string title = text.toStdString();
        // A title must be absolute, within TitleLimit bytes and on one line with no NUL; only its
        // first 200 characters go into the error.
        if (title.empty() || title.size() > TitleLimit || title.front() != '/' ||
            title.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
            Fun.Raise("The clipboard does not hold a title.", title.substr(0, 200));
            return;
        }
        title = FullPath(title);
        // The trailing separator is dropped except from "/" itself, so "/home/a/" loads as the
        // item "/home/a".
        if (title.size() > 1 && title.back() == '/') title.pop_back();
        if (!AskYesNo("Set \"" + title + "\" as active file ?")) return;
        LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
        if (Fun.CalleeFailed()) return;
        Form.ActiveColumnIndex = Index;
        Form.FocusColumn(Index, false);
    });
    Fun.ShowIfFailed("Failed to load as active title.");
}

// Puts the selected titles on the clipboard both as newline-separated text and as file URLs; with
// references set, each link is replaced by its target.
void TColumn::Com_ClipSelectedFiles(bool references)
{
    TFunScope Fun(ThisUnit, "TColumn::Com_ClipSelectedFiles");
    Fun.Run([&] {
        if (FileList->Empty) return;
        std::vector<std::string> titles;
        SelectedTitles(titles, false);
        std::string text;
        QList<QUrl> addresses;
        for (std::string title : titles) {
            if (references) {
                title = GetWhenReference(title);
                // The shared status is reset after each resolution, so a failed lookup does not
                // make the whole command report failure.
                FunStatContext.Reset(fsPerfect);
            }
            text += (text.empty() ? "" : "\n") + title;
            // Mount tops stay in the text but are left out of the URL list.
            if (!IsDrivePath(title)) addresses.push_back(QUrl::fromLocalFile(QString::fromStdString(title)));
        }
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            Fun.Raise("The clipboard is not available.");
            return;
        }
        auto *data = new QMimeData;
        data->setText(QString::fromStdString(text));
        data->setUrls(addresses);
        // The clipboard takes ownership of the allocated data.
        clipboard->setMimeData(data);
    });
    Fun.ShowIfFailed("Failed to copy selected file names to clipboard.");
}

// ---- The main window's commands on the active column -------------------------------------------

void TMainForm::Com_GoToReference()
{
    ActiveColumn().Com_GoToReference();
}

void TMainForm::Com_EditFile()
{
    ActiveColumn().Com_Edit();
}

void TMainForm::Com_SetAsWallpaper()
{
    // The mode argument is ignored by the column command.
    ActiveColumn().Com_SetFileAsWallpaper(0);
}

void TMainForm::Com_PasteClipboardPicture()
{
    ActiveColumn().Com_PasteClipboardPicture();
}

void TMainForm::Com_SetAsActiveFile()
{
    ActiveColumn().Com_LoadActiveTitle();
}

void TMainForm::Com_LinkAsStartupItem()
{
    // Startup items are created as .desktop entries in the system's startup folder.
    ActiveColumn().Com_LinkAs("startup item", GetSystemDirectoryPath(sfStartUp), false, false, ".desktop");
}

void TMainForm::Com_LinkAsDesktop()
{
    const std::string title = ActiveColumn().ActiveTitle;
    // The extension depends on the active title; an empty one gives a link that keeps the full
    // name.
    ActiveColumn().Com_LinkAs("desktop item", GetSystemDirectoryPath(sfDesktop), false, false, ShortcutExtension(title));
}

void TMainForm::Com_LinkAsSendDrag()
{
    ActiveColumn().Com_LinkAs("send-drag item", OptionsDirectory() + "SendDrag/", false, false, ".desktop");
}

void TMainForm::Com_LinkAsLocation()
{
    // Only locations link the parent directory and prefix its name.
    ActiveColumn().Com_LinkAs("location", OptionsDirectory() + "Locations/", true, true, ".desktop");
}

void TMainForm::Com_LinkAsSend()
{
    ActiveColumn().Com_LinkAs("send item", OptionsDirectory() + "Send/", false, false, ".desktop");
}

void TMainForm::Com_LinkAsTool()
{
    ActiveColumn().Com_LinkAs("tool", OptionsDirectory() + "Tools/", false, false, ".desktop");
}
