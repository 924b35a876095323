// The menus filled from the program's folders ("Send", "Locations", "Tools", the File-drag menu's
// "Send"), the system and program locations, and the special paths.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Places.h"
#include "Libraries/Program.h"
#include "Libraries/UtilitiesUi.h"
#include "app/menus/OpenWithMenu.h"
#include "app/operations/RunFile.h"
#include "platform/FileHandle.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>

namespace {

// The unit name under which the menu handlers report their errors.
constexpr const char *ThisUnit = "MainDialog";
// The settings key under which the chosen options folder is kept as "OptionsPath".
constexpr const char *OptionsPathKey = "Software\\Velmordian\\";

// A location item: the folder it shows (empty when the desktop has none) and whether the folder
// itself is shown (else its parent with it focused).
struct TLocationRow
{
    // The object name and FileMenuItems key of the item.
    const char *Name;
    const char *Caption;
    // Called at each click, so the path is worked out when the item is used, not when the menu is
    // made.
    std::string (*Target)();
    // Passed to GoToPath; false for the rows whose target is a file (Recent, Host files) or is
    // given without its delimiter (This Program).
    bool AddDelimiter;
    // The well-known folder the item shows; the item is left out of the menu while it is
    // missing. -1 for the items that are always there.
    int SystemFolder = -1;
};

std::string Folder(int folder)
{
    // The shared status is set back to fsPerfect after the lookup, whatever state the lookup left
    // it in.
    const std::string path = GetSystemDirectoryPath(folder);
    FunStatContext.Reset(fsPerfect);
    return path;
}

std::string ProgramFolder(const char *name)
{
    // The names passed in end with "/", so the result is a folder path with its delimiter.
    return OptionsDirectory() + name;
}

// clang-format off
const TLocationRow SystemLocationRows[] = {
    {"SysLocMenu_Trash", "Trash", [] { return std::string(TrashTitle); }, true},
    {"SysLocMenu_Desktop", "Desktop", [] { return Folder(sfDesktop); }, true, sfDesktop},
    {"SysLocMenu_Documents", "Documents", [] { return Folder(sfDocuments); }, true, sfDocuments},
    {"SysLocMenu_SharedDocuments", "Documents", [] { return Folder(sfCommonDocuments); }, true, sfCommonDocuments},
    {"SysLocMenu_Movies", "Movies", [] { return Folder(sfVideos); }, true, sfVideos},
    {"SysLocMenu_Music", "Music", [] { return Folder(sfMusic); }, true, sfMusic},
    {"SysLocMenu_Pictures", "Pictures", [] { return Folder(sfPictures); }, true, sfPictures},
    {"SysLocMenu_ProgramFiles", "Program Files", [] { return Folder(sfProgramFiles); }, true, sfProgramFiles},
    {"SysLocMenu_ProgramLinks", "Program Links", [] { return Folder(sfStartMenuPrograms); }, true, sfStartMenuPrograms},
    {"SysLocMenu_SharedProgramLinks", "Program Links", [] { return Folder(sfCommonStartMenuPrograms); }, true, sfCommonStartMenuPrograms},
    {"SysLocMenu_Recent", "Recent", [] { return Folder(sfRecentDocuments) + "recently-used.xbel"; }, false, sfRecentDocuments},
    {"SysLocMenu_Temporary", "Temporary", [] { return GetTempPathA(); }, true},
    {"SysLocMenu_ApplicationData", "Application Data", [] { return Folder(sfApplicationData); }, true, sfApplicationData},
    {"SysLocMenu_CommonFiles", "Common Files", [] { return Folder(sfCommonProgramFiles); }, true, sfCommonProgramFiles},
    {"SysLocMenu_Fonts", "Fonts", [] { return Folder(sfFonts); }, true, sfFonts},
    {"SysLocMenu_HostFiles", "Host files", [] { return HostsFilePath(); }, false},
    {"SysLocMenu_InternetCacheMenu", "Internet Cache", [] { return Folder(sfInternetCache); }, true, sfInternetCache},
    {"SysLocMenu_OperatingSystem", "Operating System", [] { return GetOperatorPath(); }, true},
    {"SysLocMenu_Startup", "Startup", [] { return Folder(sfStartUp); }, true, sfStartUp},
    {"SysLocMenu_SharedStartup", "Startup", [] { return Folder(sfCommonStartUp); }, true, sfCommonStartUp},
};

// These rows keep SystemFolder at -1, so the visibility check never hides them.
const TLocationRow ProgramLocationRows[] = {
    {"SysLocMenu_Containers", "Containers", [] { return ProgramFolder("Containers/"); }, true},
    {"SysLocMenu_Locations", "Locations", [] { return ProgramFolder("Locations/"); }, true},
    {"SysLocMenu_Plugins", "Plugins", [] { return PluginsDirectory(); }, true},
    {"SysLocMenu_Send", "Send", [] { return ProgramFolder("Send/"); }, true},
    {"SysLocMenu_SendDrag", "Send Drag", [] { return ProgramFolder("SendDrag/"); }, true},
    {"SysLocMenu_Skins", "Skins", [] { return ProgramFolder("Skins/"); }, true},
    {"SysLocMenu_Tools", "Tools", [] { return ProgramFolder("Tools/"); }, true},
    {"SysLocMenu_ThisProgram", "This Program", [] { return ExcludeTrailingBackslash(ProgramDirectory()); }, false},
};
// clang-format on

std::string StoredOptionsPath()
{
    std::string path;
    // A failed read gives an empty path, which the menus take as the default folder.
    if (!Platform::SettingsStoreRead(OptionsPathKey, "OptionsPath", path)) path.clear();
    return path;
}

// The path without its trailing delimiter; the root stays "/".
std::string WithoutTrailingDelimiter(const std::string &path)
{
    // "" and "/" are returned as they are; "/home/a/" becomes "/home/a", and only one delimiter is
    // removed.
    if (path.size() <= 1) return path;
    return path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

} // namespace

std::string SendMenuTitle(const std::string &title, bool isLocations, Qt::KeyboardModifiers shift)
{
    // For Locations: Ctrl+Shift "Automove and open", Ctrl "Automove to left", Shift "Autoopen to
    // right", nothing else adds no text.
    const bool ctrl = shift.testFlag(Qt::ControlModifier), shiftHeld = shift.testFlag(Qt::ShiftModifier);
    if (isLocations)
        return title + (ctrl && shiftHeld ? ": Automove and open"
                        : ctrl            ? ": Automove to left"
                        : shiftHeld       ? ": Autoopen to right"
                                          : "");
    // Shift wins over Ctrl, matching SetupSendMenu, where the Shift parameter replaces the Ctrl
    // one: "Send" with Ctrl+Shift becomes "Send: Parent directory".
    return title + (shiftHeld ? ": Parent directory" : ctrl ? ": Active reference" : ": Active title");
}

void TMainForm::CreateFolderMenus()
{
    // Each row's action is registered under its name in FileMenuItems, in WiredFileMenuItems and
    // in Actions, and its click goes to GoToPath with the row's target and delimiter flag.
    const auto addRows = [this](const char *menuName, const TLocationRow *rows, std::size_t count) {
        QAction *submenu = FileMenuItems.at(menuName);
        for (std::size_t i = 0; i < count; ++i) {
            const TLocationRow &row = rows[i];
            QAction *action = submenu->menu()->addAction(MenuCaptionText(row.Caption));
            action->setObjectName(QString::fromUtf8(row.Name));
            FileMenuItems[row.Name] = action;
            WiredFileMenuItems.insert(action);
            Actions.push_back(action);
            const auto target = row.Target;
            const bool addDelimiter = row.AddDelimiter;
            connect(action, &QAction::triggered, this, [this, target, addDelimiter] {
                GoToPath(target(), addDelimiter);
            });
        }
        WiredFileMenuItems.insert(submenu);
    };
    addRows("SystemLocationsMenu", SystemLocationRows, std::size(SystemLocationRows));
    // A well-known folder the user does not have is simply not offered, and never made.
    connect(FileMenuItems.at("SystemLocationsMenu")->menu(), &QMenu::aboutToShow, this, [this] {
        for (const TLocationRow &row : SystemLocationRows)
            if (row.SystemFolder >= 0)
                FileMenuItems.at(row.Name)->setVisible(!ExistingSystemDirectoryPath(row.SystemFolder).empty());
    });
    addRows("ProgramLocationsMenu", ProgramLocationRows, std::size(ProgramLocationRows));
    // Made checkable so that SetupFileMenuFolders can mark which options-folder choice is in
    // force.
    for (const char *name : {"MarkSpecialPath_Options", "DefaultSpecialPath_Options"})
        FileMenuItems.at(name)->setCheckable(true);

    // "Open with" shows our own chooser of the desktop's applications.
    OnOpenWith = [](const std::string &file, const std::string &directory) {
        ChooseApplicationFor(file, directory, QApplication::activeWindow());
    };

    // "Tools" of the Work button: every file of the folder, started without parameters.
    for (QAction *action : WorkPopupMenu->actions()) {
        // The submenu is found by its caption; each opening of the Work menu refills it from the
        // options folder's "Tools/" with the modifiers held at that moment.
        if (!action->menu() || action->text() != MenuCaptionText("Tools")) continue;
        QMenu *tools = action->menu();
        connect(WorkPopupMenu, &QMenu::aboutToShow, this, [this, tools] {
            SetupSendMenu(tools, "", false, false, "*", OptionsDirectory() + "Tools/",
                          QGuiApplication::queryKeyboardModifiers());
        });
    }
}

void TMainForm::SetupFileMenuFolders(Qt::KeyboardModifiers modifiers)
{
    // Only enabled menus are refilled; both list the ".desktop" files of their folder.
    if (FileMenuItems.at("LocationsMenu")->isEnabled())
        SetupSendMenu(FileMenuItems.at("LocationsMenu")->menu(), "", true, false, "*.desktop",
                      OptionsDirectory() + "Locations/", modifiers);
    if (FileMenuItems.at("SendFileMenu")->isEnabled())
        SetupSendMenu(FileMenuItems.at("SendFileMenu")->menu(), "Send", false, true, "*.desktop",
                      OptionsDirectory() + "Send/", modifiers);
    // Default is checked when no folder is stored; Mark is checked when the stored folder is the
    // active title's folder, both given a trailing delimiter so that "/a" and "/a/" compare equal.
    const std::string stored = StoredOptionsPath();
    const std::string here = ExtractDirectory(ActiveColumn().ActiveTitle);
    FileMenuItems.at("DefaultSpecialPath_Options")->setChecked(stored.empty());
    FileMenuItems.at("MarkSpecialPath_Options")
        ->setChecked(!stored.empty() && !here.empty() &&
                     IncludeTrailingBackslash(stored) == IncludeTrailingBackslash(here));
    // The status is set back to fsPerfect whatever the menu filling above left in it.
    FunStatContext.Reset(fsPerfect);
}

void TMainForm::SetupSendMenu(QMenu *menu,
                              const std::string &title,
                              bool isLocations,
                              bool sendsParameter,
                              const std::string &pattern,
                              const std::string &folder,
                              Qt::KeyboardModifiers shift)
{
    TFunScope Fun(ThisUnit, "TMainForm::SetupSendMenu");
    Fun.Run([&] {
        menu->clear();
        const TColumn &source = DragSourceColumn();
        // Alt, or a sending menu whose drag source column has no files, leaves the menu empty with
        // both it and its action disabled.
        if (shift.testFlag(Qt::AltModifier) || (sendsParameter && source.FileList->Empty)) {
            menu->setEnabled(false);
            menu->menuAction()->setEnabled(false);
            return;
        }
        bool enabled = true;
        if (isLocations) {
            // The menu and modifiers are kept for the click handlers, which use the parameter and
            // destination worked out here, so a menu must be set up before one of its items is
            // clicked.
            LocationsMenu = menu;
            LocationsShift = shift;
        } else {
            SendMenu = menu;
            SendDirectory = IncludeTrailingBackslash(folder);
            SendShift = shift;
            SendParameter.clear();
            SendDestination.clear();
            SendsParameter = sendsParameter;
            const TColumn &a = ActiveColumn();
            const int focus = a.FileList->FocusIndex;
            // A destination is sent when the drag source is another column, or when the active
            // column's focus is a valid item other than the drag focus; sending is then only
            // allowed when the active column's ContainerIndex is negative.
            WithDestination = sendsParameter &&
                              (source.Index != a.Index ||
                               (DragFocusIndex != focus && focus >= 0 && focus < a.FileList->Count()));
            if (WithDestination) enabled = a.ContainerIndex < 0;
            if (enabled && sendsParameter) {
                SendParameter = DragActiveTitle;
                if (shift.testFlag(Qt::ControlModifier)) {
                    // Ctrl sends GetWhenReference of the title in place of the title; Shift,
                    // tested after it, replaces either with the title's folder without its
                    // delimiter.
                    SendParameter = GetWhenReference(DragActiveTitle);
                    FunStatContext.Reset(fsPerfect);
                }
                if (shift.testFlag(Qt::ShiftModifier))
                    SendParameter = WithoutTrailingDelimiter(ExtractDirectory(DragActiveTitle));
            }
            if (enabled && WithDestination) SendDestination = a.ActiveTitle;
        }
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
        if (!enabled) return;
        const auto click = [this, isLocations](const std::string &file) {
            if (isLocations)
                LocationsMenuClick(file);
            else
                SendMenuClick(file);
        };
        LoadMenuWithFiles(menu, folder, pattern, click, "", pattern != "*", false, false);
        // On a failure while loading the files, the partly filled menu is emptied.
        if (Fun.CalleeFailed()) {
            menu->clear();
            return;
        }
        if (title.empty()) return;
        // The bold heading is created with the menu as its parent and becomes its default item,
        // inserted before the first entry, or added alone when the menu has none.
        QAction *item = new QAction(MenuCaptionText(SendMenuTitle(title, isLocations, shift)), menu);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().front(), item);
        menu->setDefaultAction(item);
    });
}

void TMainForm::SendMenuClick(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TMainForm::SendMenuClick");
    Fun.Run([&] {
        // When a parameter or a destination would be passed, the chosen file must be a link to a
        // program; the error names the destination and parameter.
        if ((SendsParameter || WithDestination) && !IsLinkToProgram(file)) {
            FunStatContext.Reset(fsPerfect);
            Fun.Raise("The file must be a link to a program.", SendDestination, SendParameter);
            return;
        }
        const std::string parameter = WithoutTrailingDelimiter(SendParameter);
        // With a destination, the working folder is the destination's folder; with only a
        // parameter, the parameter's folder; otherwise the file runs with no parameter and no
        // folder.
        if (WithDestination)
            MyRunFileWithDest(file, parameter, SendDestination, true, false, {},
                              ExtractDirectory(SendDestination));
        else if (SendsParameter)
            MyRunFile(file, parameter, ExtractDirectory(parameter), true, false, {});
        else
            MyRunFile(file, {}, {}, false, false, {});
        // A failure left by the run is checked so that ShowIfFailed reports it.
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to run file.");
}

void TMainForm::LocationsMenuClick(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TMainForm::LocationsMenuClick");
    Fun.Run([&] {
        TLinkFile link;
        link.Load(file, false);
        // Only a link whose reference is a directory is followed; any other location file does
        // nothing.
        if (Fun.CalleeFailed() || !ReferenceIsDirectory(link)) return;
        LocationsShift |= Qt::AltModifier;
        EnterDirectory(ActiveColumn(), LocationsShift, IncludeTrailingBackslash(link.reference));
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to go to location.");
}

void TMainForm::MarkSpecialPath_OptionsClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::MarkSpecialPath_OptionsClick");
    Fun.Run([&] {
        const std::string path = ExtractDirectory(ActiveColumn().ActiveTitle);
        // With no folder in the active title nothing is stored.
        if (path.empty()) return;
        if (!Platform::SettingsStoreWrite(OptionsPathKey, "OptionsPath", path))
            Fun.RaiseLastError("Failed to set registry value.", "OptionsPath", path);
    });
    Fun.ShowIfFailed("Failed to mark the options folder.");
}

void TMainForm::DefaultSpecialPath_OptionsClick()
{
    TFunScope Fun(ThisUnit, "TMainForm::DefaultSpecialPath_OptionsClick");
    Fun.Run([&] {
        // Storing an empty path makes StoredOptionsPath return empty, which checks Default at the
        // next menu setup.
        if (!Platform::SettingsStoreWrite(OptionsPathKey, "OptionsPath", ""))
            Fun.RaiseLastError("Failed to set registry value.", "OptionsPath");
    });
    Fun.ShowIfFailed("Failed to mark the options folder.");
}

void TMainForm::GoToSpecialPath_OptionsClick()
{
    // The delimiter is removed before the existence check; GoToPath is then told to add it back.
    std::string path = WithoutTrailingDelimiter(StoredOptionsPath());
    if (path.empty()) path = WithoutTrailingDelimiter(OptionsDirectory());
    if (!Platform::DirectoryExists(path)) {
        ShowWarningMessage("There is no such directory.");
        return;
    }
    GoToPath(path, true);
}
