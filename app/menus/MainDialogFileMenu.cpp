// The File menu: its table, the enabling pass, its showing and its commands, and the "System"
// menu of the active item.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/History.h"
#include "Libraries/HistoryDialog.h"
#include "Libraries/ShiftStateUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/menus/SystemMenu.h"
#include "app/properties/PropertiesDialog.h"
#include "Libraries/Places.h"
#include "platform/RemovableMedia.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <limits>

namespace {

// Unit name given to every TFunScope in this file, so that each failure reported through one of
// them is tagged with this unit as well as the method name.
constexpr const char *ThisUnit = "MainDialog";

// Row kinds decide how CreateFileMenu builds each row. Submenu and filled rows become a QMenu that
// the next deeper rows go into. Title rows become the default action of their parent. Filled and
// title rows count as wired even without a command, so the enabling pass can enable them.
enum TFileRowKind
{
    // A plain action. It is wired, and so can be enabled, only when its row has a command.
    rkItem,
    // A submenu whose rows follow at the next depth. It counts as wired only when some item inside
    // it is wired.
    rkSubmenu,
    rkFilled, // a submenu whose items are made each time it opens
    rkTitle   // the bold first item of its submenu, without a command
};

// A row of the File menu: its depth (0 for the menu itself, else inside the last submenu one
// level up), object name, caption, key label and command.
struct TFileMenuRow
{
    // CreateFileMenu trims its stack of open menus to Depth+1 entries. So a row may be at most one
    // level deeper than the row before it, and only directly after a submenu or filled row, which
    // opens that level.
    int Depth;
    // The action's object name and its key in FileMenuItems. EnablingRows, FileMenuHints,
    // ValueItems and KeysWithAnyModifiers refer to rows by this name, and FileMenuItems.at throws
    // std::out_of_range for a name that is not here.
    const char *Name;
    // Passed through MenuCaptionText before it becomes the action text.
    const char *Caption;
    // Parsed with QKeySequence::PortableText, so "Num" stands for the keypad modifier; an empty
    // string gives an empty shortcut. FileMenuItemOfKey compares key events with the first key of
    // this sequence only.
    const char *Keys;
    TFileRowKind Kind;
    // A null command leaves an item-kind row unwired, and the enabling pass then keeps it disabled
    // whatever its rule says.
    void (TMainForm::*Command)();
};

using F = TMainForm;

// clang-format off
const TFileMenuRow FileMenuRows[] = {
    {0, "AttributesMenu", "Attributes", "", rkSubmenu, nullptr},
    {1, "FixedAttrMenu", "Fixed", "F10", rkItem, &F::Com_ToggleFixed},
    {1, "ThumbAttrMenu", "Thumbnails", "Ctrl+F10", rkItem, &F::Com_ToggleThumb},
    {1, "WidthAttrMenu", "Width", "", rkSubmenu, nullptr},
    {1, "SubcolumnsAttrMenu", "Subcolumns", "", rkSubmenu, nullptr},
    {1, "ThumbHeightMenu", "Thumbnail height", "", rkSubmenu, nullptr},
    {2, "ThumbHeightTitleMenu", "This", "", rkTitle, nullptr},
    {1, "SortModeMenu", "Sort", "", rkSubmenu, nullptr},
    {1, "RenameContainerMenu", "Rename container", "", rkItem, &F::Com_RenameContainer},
    {1, "ShowPathsInContainerMenu", "Paths in container", "Shift+F10", rkItem,
     &F::Com_ToggleContainerPaths},
    {1, "SpecialPathsMenu", "Special paths", "", rkSubmenu, nullptr},
    {2, "MarkSpecialPath_Options", "Mark options folder", "", rkItem, &F::MarkSpecialPath_OptionsClick},
    {2, "DefaultSpecialPath_Options", "Default options folder", "", rkItem, &F::DefaultSpecialPath_OptionsClick},
    {2, "GoToSpecialPath_Options", "Go to options folder", "", rkItem, &F::GoToSpecialPath_OptionsClick},
    {1, "EditBoardPropertiesMenu", "Edit board properties", "B", rkItem,
     &F::Com_EditBoardProperties},
    {0, "NavigateMenu", "Navigate", "", rkSubmenu, nullptr},
    {1, "ProgramLocationsMenu", "Program locations", "", rkSubmenu, nullptr},
    {1, "LocationsMenu", "Locations", "", rkFilled, nullptr},
    {1, "HistoryMenu", "History", "", rkFilled, nullptr},
    {1, "TreeNavigatorMenu", "Tree navigator dialog", "I", rkItem, &F::Com_TreeNavigatorDialog},
    {1, "NavigateToDirectoryMenu", "Navigate to directory", "Ctrl+I", rkItem,
     &F::Com_NavigateToDirectory},
    {1, "PreviousDirectoryMenu", "Previous directory", "\\", rkItem, &F::Com_PreviousDirectory},
    {1, "SysLocMenu_PartitionRoot", "Partition root", "Ctrl+\\", rkItem, &F::Com_PartitionRoot},
    {1, "SysLocMenu_TerminalRoot", "Terminal root", "Shift+\\", rkItem, &F::Com_TerminalRoot},
    {1, "DefaultDirectoryMenu", "Default directory", "Num+/", rkItem, &F::Com_DefaultDirectory},
    {1, "ParentDirectoryMenu", "Parent directory", "Backspace", rkItem, &F::Com_ParentDirectory},
    {1, "LoadDirectoryMenu", "Load directory", "L", rkItem, &F::Com_LoadDirectory},
    {1, "BrowseArchiveMenu", "Browse archive", "Ctrl+Shift+B", rkItem, &F::Com_BrowseArchive},
    {1, "LoadAllDirectoriesMenu", "Load all directories", "Ctrl+L", rkItem,
     &F::Com_LoadAllDirectories},
    {1, "SetAsActiveFileMenu", "Set as active file", "Shift+L", rkItem, &F::Com_SetAsActiveFile},
    {1, "FindInColumnMenu", "Find in column", "J", rkItem, &F::Com_FindInColumn},
    {1, "FilterColumnMenu", "Filter column", "Ctrl+J", rkItem, &F::Com_FilterColumn},
    {0, "PartitionsMenu", "Partitions", "", rkFilled, nullptr},
    {0, "UnmountPartitionMenu", "Unmount", "", rkItem, &F::Com_UnmountPartition},
    {0, "EjectPartitionMenu", "Eject", "", rkItem, &F::Com_EjectPartition},
    {0, "SystemLocationsMenu", "System locations", "", rkSubmenu, nullptr},
    {0, "TrashMenu", "Trash", "", rkSubmenu, nullptr},
    {1, "RestoreTrashItemMenu", "Restore", "", rkItem, &F::Com_RestoreTrashItem},
    {1, "DeleteTrashItemMenu", "Delete", "", rkItem, &F::Com_DeleteTrashItem},
    {1, "EmptyTrashMenu", "Empty trash", "", rkItem, &F::Com_EmptyTrash},
    {0, "VisibleColumnsMenu", "Visible columns", "", rkSubmenu, nullptr},
    {0, "GroupOfColumnsMenu", "Group of columns", "", rkSubmenu, nullptr},
    {1, "InsertColumnAtEndMenu", "Insert column at end", "Ctrl+Right", rkItem,
     &F::Com_InsertColumnAtEnd},
    {1, "DeleteLastColumnMenu", "Delete last column", "Ctrl+Left", rkItem,
     &F::Com_DeleteLastColumn},
    {1, "InsertColumnHereMenu", "Insert column here", "Shift+Right", rkItem,
     &F::Com_InsertColumnHere},
    {1, "DeleteThisColumnMenu", "Delete this column", "Shift+Left", rkItem,
     &F::Com_DeleteThisColumn},
    {1, "RotateColumnsToRightMenu", "Rotate columns to right", "Alt+Right", rkItem,
     &F::Com_RotateColumnsToRight},
    {1, "RotateColumnsToLeftMenu", "Rotate columns to left", "Alt+Left", rkItem,
     &F::Com_RotateColumnsToLeft},
    {0, "FileMenu_DropToDir", "Drop to directory", "", rkSubmenu, nullptr},
    {1, "FileMenu_CopyToDir", "Copy *", "", rkFilled, nullptr},
    {1, "FileMenu_MoveToDir", "Move *", "", rkFilled, nullptr},
    {1, "FileMenu_ConvertPictureToDir", "Convert picture *", "", rkFilled, nullptr},
    {0, "SendFileMenu", "Send", "", rkFilled, nullptr},
    {0, "FileSystemMenuMenu", "System menu", "", rkItem, &F::Com_SystemMenu},
    {0, "InterBoardMenu", "Inter-board", "", rkSubmenu, nullptr},
    {1, "IBTitleMenu", "No marked column", "", rkTitle, nullptr},
    {1, "MarkIBSourceColumnMenu", "Mark source column", "", rkItem, &F::Com_MarkInterBoardSource},
    {1, "ShowIBFileDragMenu", "Show File-drag menu", "", rkItem, &F::Com_ShowInterBoardFileDragMenu},
    {1, "SetWithIBSourceColumnMenu", "Set with source column", "", rkItem, &F::Com_SetWithInterBoardSource},
    {1, "IBCopyFileMenu", "Copy *", "", rkItem, &F::Com_InterBoardCopy},
    {1, "IBConvertPictureMenu", "Convert picture *", "", rkItem, &F::Com_InterBoardConvertPicture},
    {1, "IBMoveFileMenu", "Move *", "", rkItem, &F::Com_InterBoardMove},
    {0, "OftenMenu", "Often", "", rkSubmenu, nullptr},
    {1, "RecycleFileMenu", "Recycle file *", "F11", rkItem, &F::Com_RecycleFile},
    {1, "DeleteFileMenu", "Delete file *", "F12", rkItem, &F::Com_DeleteFile},
    {1, "NewDirectoryMenu", "New directory", "D", rkItem, &F::Com_NewDirectory},
    {1, "NewFileMenu", "New file", "F", rkItem, &F::Com_NewFile},
    {1, "RenameFileMenu", "Rename file", "N", rkItem, &F::Com_RenameFile},
    {1, "MultiRenameFileMenu", "Multi-rename file *", "Ctrl+N", rkItem, &F::Com_MultiRenameFile},
    {1, "FilePropertiesMenu", "Properties", "P", rkItem, &F::Com_FileProperties},
    {1, "ReferencePropertiesMenu", "Reference properties", "Ctrl+P", rkItem,
     &F::Com_ReferenceProperties},
    {0, "MiscellaneousMenu", "Miscellaneous", "", rkSubmenu, nullptr},
    {1, "AssociateExtensionMenu", "Associate extension", "", rkSubmenu, nullptr},
    {2, "AssociateExtensionMenu_Program", "Program", "", rkItem, &F::Com_AssociateProgram},
    {2, "AssociateExtensionMenu_Document", "Document", "X", rkItem, &F::Com_AssociateDocument},
    {2, "AssociateExtensionMenu_Generic", "Generic", "Ctrl+X", rkItem, &F::Com_AssociateGeneric},
    {2, "AssociateExtensionMenu_Audio", "Audio", "", rkItem, &F::Com_AssociateAudio},
    {2, "AssociateExtensionMenu_Video", "Video", "", rkItem, &F::Com_AssociateVideo},
    {2, "AssociateExtensionMenu_Text", "Text", "", rkItem, &F::Com_AssociateText},
    {2, "AssociateExtensionMenu_NoViewer", "None", "", rkItem, &F::Com_AssociateNoViewer},
    {2, "AssociateExtensionMenu_SaveUpdate", "Save and update", "Shift+X", rkItem,
     &F::Com_AssociateSaveUpdate},
    {1, "LinkAsMenu", "Link as item in", "", rkSubmenu, nullptr},
    {2, "LinkAsStartupItemMenu", "Startup", "Ctrl+Shift+A", rkItem, &F::Com_LinkAsStartupItem},
    {2, "LinkAsDesktopMenu", "Desktop", "Ctrl+Shift+D", rkItem, &F::Com_LinkAsDesktop},
    {2, "LinkAsSendDragMenu", "Send Drag", "Ctrl+Shift+E", rkItem, &F::Com_LinkAsSendDrag},
    {2, "LinkAsLocationMenu", "Location", "Ctrl+Shift+L", rkItem, &F::Com_LinkAsLocation},
    {2, "LinkAsQuickLaunchMenu", "Quick Launch", "Ctrl+Shift+Q", rkItem, nullptr},
    {2, "LinkAsSendMenu", "Send", "Ctrl+Shift+S", rkItem, &F::Com_LinkAsSend},
    {2, "LinkAsToolMenu", "Tool", "Ctrl+Shift+T", rkItem, &F::Com_LinkAsTool},
    {1, "ClipActiveFileMenu", "Clip active file", "", rkSubmenu, nullptr},
    {2, "ClipActiveNameMenu", "Name", "F2", rkItem, &F::Com_ClipActiveName},
    {2, "ClipActivePathMenu", "Path", "Ctrl+F2", rkItem, &F::Com_ClipActivePath},
    {2, "ClipActiveTitleMenu", "Title", "Shift+F2", rkItem, &F::Com_ClipActiveTitle},
    {2, "ClipActiveReferenceMenu", "Reference", "Alt+F2", rkItem, &F::Com_ClipActiveReference},
    {1, "ClipFileTitlesMenu", "Clip titles *", "C", rkItem, &F::Com_ClipFileTitles},
    {1, "GoToReferenceMenu", "Go to reference", "G", rkItem, &F::Com_GoToReference},
    {1, "OpenFileWithMenu", "Open with", "Q", rkItem, &F::Com_OpenFileWith},
    {1, "OpenTerminalHereMenu", "Open terminal here", "", rkItem, &F::Com_OpenTerminalHere},
    {1, "PrintFileMenu", "Print", "", rkItem, &F::Com_PrintFile},
    {1, "ManualRunMenu", "Manual run", "R", rkItem, &F::Com_ManualRun},
    {1, "SetAsBackgroundPicture", "Set as background", "W", rkItem, &F::Com_SetAsBackground},
    {1, "SetAsWallpaperMenu", "Set as wallpaper", "Ctrl+W", rkItem, &F::Com_SetAsWallpaper},
    {1, "PasteClipboardPictureMenu", "Paste picture", "U", rkItem, &F::Com_PasteClipboardPicture},
    {1, "HashFileMenu", "Hash file", "", rkItem, &F::Com_HashFile},
    {0, "ViewMenu", "View & Edit", "", rkSubmenu, nullptr},
    {1, "ViewNextMenu", "View next", "F3", rkItem, &F::Com_ViewNext},
    {1, "ViewPreviousMenu", "View previous", "F4", rkItem, &F::Com_ViewPrevious},
    {1, "ViewFileMenu", "View", "F5", rkItem, &F::Com_ViewFile},
    {1, "ViewClipboardPictureMenu", "View clipboard picture", "Ctrl+F5", rkItem, &F::Com_ViewClipboardPicture},
    {1, "ViewStegNoiseMenu", "View steg noise", "Shift+F5", rkItem, &F::Com_ViewStegNoise},
    {1, "ViewMediaInDirMenu", "View media in directory", "F6", rkItem, &F::Com_ViewMediaInDirectory},
    {1, "ViewThisMediaInDirMenu", "View this media in directory", "Ctrl+F6", rkItem, &F::Com_ViewThisMediaInDirectory},
    {1, "EditFileMenu", "Edit", "E", rkItem, &F::Com_EditFile},
    {1, "EditFileStreamsMenu", "Edit streams", "A", rkItem, &F::Com_EditStreams},
    {1, "EditFileStreamsAutoloadMenu", "Edit streams (autoload)", "Ctrl+A", rkItem, &F::Com_EditStreamsAutoload},
    {1, "EditFileDescriptionMenu", "Edit description", "Shift+A", rkItem, &F::Com_EditDescription},
    {1, "ActivateAutoStegOutMenu", "Activate auto steg-out", "", rkItem, &F::Com_ActivateAutoStegOut},
    {0, "SearchMenu", "Search", "", rkSubmenu, nullptr},
    {1, "LocateFileMenu", "Locate file", "T", rkItem, &F::Com_LocateFile},
    {1, "LocateNextFileMenu", "Locate next file", "Ctrl+T", rkItem, &F::Com_LocateNextFile},
    {1, "LocatePreviousFileMenu", "Locate previous file", "Shift+T", rkItem, &F::Com_LocatePreviousFile},
    {1, "LocateFirstNumberedMenu", "Locate first numbered", "Ctrl+Alt+T", rkItem, &F::Com_LocateFirstNumbered},
    {1, "LocateLastNumberedMenu", "Locate last numbered", "Alt+T", rkItem, &F::Com_LocateLastNumbered},
    {1, "SearchHistoryMenu", "Search history", "H", rkItem, &F::Com_SearchHistory},
    {1, "SearchFileMenu", "Search file *", "S", rkItem, &F::Com_SearchFile},
    {1, "SearchFileInHomeMenu", "Search file in home *", "Ctrl+S", rkItem, &F::Com_SearchFileInHome},
    {1, "SearchFileInHome2Menu", "Search file in home 2 *", "Shift+S", rkItem, &F::Com_SearchFileInHome2},
    {1, "FindCommonTextMenu", "Find common text *", "Alt+S", rkItem, &F::Com_FindCommonText},
    {0, "SelectMenu", "Select", "", rkSubmenu, nullptr},
    {1, "FilteredSelectMenu", "Filtered select", "Num++", rkItem, &F::Com_FilteredSelect},
    {1, "FilteredDeselectMenu", "Filtered deselect", "Num+-", rkItem, &F::Com_FilteredDeselect},
    {0, "ContainerModeMenu", "Show container", "", rkFilled, nullptr},
    {0, "CopyToContainerMenu", "Copy to container *", "", rkFilled, nullptr},
    {0, "ContainerOperationsMenu", "Container operations", "", rkSubmenu, nullptr},
    {1, "GoToContainerItemTargetMenu", "Go to file", "Ctrl+G", rkItem, &F::Com_GoToContainerItemTarget},
    {1, "ClearContainerMenu", "Clear", "", rkItem, &F::Com_ClearContainer},
    {1, "RemoveDuplicateContainerItemsMenu", "Remove duplicates", "", rkItem, &F::Com_RemoveDuplicateContainerItems},
    {1, "RecycleContainerItemMenu", "Recycle item *", "Delete", rkItem, &F::Com_RecycleContainerItem},
    {1, "RenameContainerItemMenu", "Rename item", "M", rkItem, &F::Com_RenameContainerItem},
    {1, "MultiRenameItemMenu", "Multi-rename item *", "Ctrl+M", rkItem, &F::Com_MultiRenameContainerItem},
    {1, "AddClipboardToContainerMenu", "Add from clipboard *", "", rkItem, &F::Com_AddClipboardToContainer},
};
// clang-format on

const char *const SortModes[] = {"Name",
                                 "Modified, new-old",
                                 "Modified, old-new",
                                 "Created, new-old",
                                 "Created, old-new",
                                 "Size, big-small",
                                 "Size, small-big"};

// The items of a submenu of values, First to Last, each calling the command with its value.
struct TValueItems
{
    // Name of a submenu row of FileMenuRows; the items are appended to it after all rows exist.
    const char *Menu;
    // First and Last are inclusive, and each value becomes one checkable item whose data holds the
    // value. For example, 1 to 10 gives ten items.
    int First;
    int Last;
    // Indexed by the value itself, not by value minus First. So the array must reach index Last:
    // SortModes has seven entries for the values 0 to 6.
    const char *const *Captions; // the captions by value, or null for the numbers ("Fill" for 0)
    // Receives the item's value when the item is triggered.
    void (TMainForm::*Command)(int value);
};

// Rows may share a menu, and their items are appended in table order. ThumbHeightMenu therefore
// shows its "This" title row, then Fill and 1 to 25 from the first row, then 30 from the second,
// which is 27 value items in all.
const TValueItems ValueItems[] = {
    {"WidthAttrMenu", 1, 10, nullptr, &F::Com_SetWidthAttribute},
    {"SubcolumnsAttrMenu", 1, 10, nullptr, &F::Com_SetSubcolumns},
    {"ThumbHeightMenu", 0, 25, nullptr, &F::Com_SetThumbHeight},
    {"ThumbHeightMenu", 30, 30, nullptr, &F::Com_SetThumbHeight},
    {"SortModeMenu", 0, 6, SortModes, &F::Com_SetSortMode},
    {"VisibleColumnsMenu", 1, 10, nullptr, &F::Com_SetVisibleColumns},
};

// Status tips that CreateFileMenu puts on the named actions. They reach MyTPanel::OnHint when the
// item is hovered.
const struct
{
    // Must be a name in FileMenuRows, since it is looked up with at().
    const char *Name;
    const char *Hint;
} FileMenuHints[] = {
    {"FileSystemMenuMenu",
     "Show the \"System\" menu. You can also display this menu using the \"Mouse\" menu, or with a "
     "right-click on the file type field."},
    {"DefaultDirectoryMenu",
     "Go to the default directory (the directory which this column had when the program "
     "started). If you rotate the columns (or insert / delete columns), the default directory "
     "doesn't move with the columns."},
    {"TreeNavigatorMenu", "View the directory which you select from a directory tree"},
    {"NavigateToDirectoryMenu",
     "Expand the directory tree navigator to view the directory displayed in the active column"},
};

// Items whose key works whatever modifiers are held with it.
const char *const KeysWithAnyModifiers[] = {"ParentDirectoryMenu",
                                            "ClipFileTitlesMenu",
                                            "NewFileMenu",
                                            "PasteClipboardPictureMenu",
                                            "ViewNextMenu",
                                            "ViewPreviousMenu",
                                            "RecycleFileMenu",
                                            "DeleteFileMenu",
                                            "RecycleContainerItemMenu"};

// What the enabling rules know about the active column.
struct TFileMenuFacts
{
    // Starts true, so facts built for nothing count as an empty list, and every rule that needs
    // Item is false.
    bool Empty = true;
    bool Many = false;
    // Set when the active title is a drive path according to IsDrivePath.
    bool Partition = false;
    // The active item's focus kind, compared with ikDirectory, ikProgram, ikDocument, ikGeneric
    // and ikLink by the rules.
    int Kind = ikGeneric;
    bool Container = false;
    bool Archive = false;
    bool Trash = false;
    // Forced false on an empty list, so a selection count left over from the column does not
    // count. Selected2 follows the same rule for two or more.
    bool Selected = false;
    bool Selected2 = false;
    // Compared against "Name", the caption of sort mode 0 in SortModes, and used only by
    // ManyByName.
    bool SortByName = false;
    // The active title's extension, looked up in the picture, audio, video and text extension
    // lists.
    std::string Ext;
};

// Reads the column once, so the rules and the association checks all work from the same snapshot.
TFileMenuFacts FileMenuFactsOf(const TColumn &column)
{
    TFileMenuFacts facts;
    // Either the panel's Empty flag or a zero count makes the list empty.
    facts.Empty = column.FileList->Empty || column.FileList->Count() == 0;
    facts.Many = !facts.Empty && column.FileList->Count() > 1;
    facts.Partition = IsDrivePath(column.ActiveTitle);
    facts.Kind = column.FocusKind;
    facts.Container = column.ContainerIndex >= 0;
    facts.Archive = column.InArchive();
    facts.Trash = column.TrashShown;
    facts.Selected = !facts.Empty && column.SelectedCount > 0;
    facts.Selected2 = !facts.Empty && column.SelectedCount >= 2;
    facts.SortByName = column.SortMode == "Name";
    facts.Ext = ExtractExtension(column.ActiveTitle);
    return facts;
}

// The rules of the enabling pass, each computed once from the facts.
struct TFileMenuRules
{
    bool Item;              // the list has items
    bool File;              // ... and the active item is not a partition
    bool FileSelected;      // ... and there is a selection
    bool NotDirectory;      // ... and the active item is no directory
    bool Picture;           // ... and it has a picture extension
    bool Associable;        // a file item that is a program, a document or a generic file
    bool NotProgram;        // the active item is no program
    bool Link;              // an item that is a link
    bool LinkFile;          // ... and not a partition
    bool CommonText;        // at least two selected, no partition, no directory
    bool Many;              // more than one item
    bool ManyByName;        // ... sorted by name
    bool NewHere;           // a directory is shown, not the partitions or a container
    bool Container;         // a container is shown
    bool ContainerItem;     // ... and it has items
    bool ContainerSelected; // ... and there is a selection
    // Neither a container nor the trash is shown.
    bool NotContainer;
    bool Changing;          // a file item that is a file (not a member of an archive)
    bool ChangingSelected;  // ... and there is a selection
    bool ChangingFile;      // ... and the active item is no directory
    bool ChangingHere;      // a new item can be made here
    bool Browsable;         // a file item outside an archive that is no directory
    // NotContainer, and the column is not inside an archive.
    bool NotContainerOrArchive;
    bool FileItem;          // the list has items that are files (not members of an archive)
    bool Plain;             // the list has items and is no trash
    bool Trash;             // the trash is shown
    bool TrashItem;         // ... and it has items
};

// Each rule is built from facts and from the rules above it. For example, a focused directory in a
// plain folder with three items and one of them selected gives true for Item, File, FileSelected
// and Changing. It gives false for NotDirectory, and therefore for Picture, ChangingFile and
// Browsable.
TFileMenuRules FileMenuRulesOf(const TFileMenuFacts &f)
{
    // Value-initialised, so every rule starts false before it is set.
    TFileMenuRules r{};
    r.Item = !f.Empty;
    // The trash is read-only but for its own items: its entries are never worked on in place.
    r.File = r.Item && !f.Partition && !f.Trash;
    r.FileSelected = r.File && f.Selected;
    r.NotDirectory = r.File && f.Kind != ikDirectory;
    // Picture needs NotDirectory, so a directory whose name ends in a picture extension never
    // qualifies.
    r.Picture = r.NotDirectory && PictureFileExtensions.Has(f.Ext);
    r.Associable = r.File && (f.Kind == ikProgram || f.Kind == ikDocument || f.Kind == ikGeneric);
    // Does not depend on Item, so it holds on an empty list too.
    r.NotProgram = f.Kind != ikProgram;
    r.Link = r.Item && f.Kind == ikLink && !f.Trash;
    r.LinkFile = r.Link && !f.Partition;
    // Selected2 already implies a non-empty list, so Item is not checked again.
    r.CommonText = f.Selected2 && !f.Partition && f.Kind != ikDirectory && !f.Trash;
    r.Many = f.Many;
    r.ManyByName = f.Many && f.SortByName;
    // Needs no items: a new directory or file can be made in an empty directory.
    r.NewHere = !f.Partition && !f.Container && !f.Trash;
    r.Container = f.Container;
    r.ContainerItem = f.Container && r.Item;
    r.ContainerSelected = r.ContainerItem && f.Selected;
    r.NotContainer = !f.Container && !f.Trash;
    r.Plain = r.Item && !f.Trash && !f.Archive;
    r.Trash = f.Trash;
    r.TrashItem = f.Trash && r.Item;
    // These rules read File, FileSelected, NotDirectory, NewHere and NotContainer, so they must
    // stay after the lines that set those rules.
    r.Changing = r.File && !f.Archive;
    r.ChangingSelected = r.FileSelected && !f.Archive;
    r.ChangingFile = r.NotDirectory && !f.Archive;
    r.ChangingHere = r.NewHere && !f.Archive;
    r.Browsable = r.NotDirectory && !f.Archive;
    r.NotContainerOrArchive = r.NotContainer && !f.Archive;
    r.FileItem = r.Item && !f.Archive;
    return r;
}

using R = TFileMenuRules;

// The items the enabling pass names, each with its rule; every other item is always enabled.
// An item without a command stays disabled whatever its rule.
const struct
{
    const char *Name;
    // A pointer to one bool member of TFileMenuRules, read as rules.*Rule during the enabling
    // pass.
    bool TFileMenuRules::*Rule;
} EnablingRows[] = {
    {"SendFileMenu", &R::FileItem},
    {"SearchFileMenu", &R::FileItem},
    {"SelectMenu", &R::Item},
    {"FilteredSelectMenu", &R::Item},
    {"FilteredDeselectMenu", &R::Item},
    {"ClipFileTitlesMenu", &R::Item},
    {"FilePropertiesMenu", &R::FileItem},
    {"CopyToContainerMenu", &R::FileItem},
    {"FileSystemMenuMenu", &R::Plain},
    {"RecycleFileMenu", &R::Changing},
    {"DeleteFileMenu", &R::Changing},
    {"RenameFileMenu", &R::Changing},
    {"EditFileMenu", &R::Changing},
    {"LinkAsMenu", &R::Changing},
    {"TrashMenu", &R::Trash},
    {"RestoreTrashItemMenu", &R::TrashItem},
    {"DeleteTrashItemMenu", &R::TrashItem},
    {"EmptyTrashMenu", &R::Trash},
    {"RecycleContainerItemMenu", &R::File},
    {"FileMenu_CopyToDir", &R::File},
    {"FileMenu_ConvertPictureToDir", &R::Changing},
    {"FileMenu_MoveToDir", &R::Changing},
    {"ViewNextMenu", &R::File},
    {"ViewPreviousMenu", &R::File},
    {"ViewFileMenu", &R::File},
    {"ViewMediaInDirMenu", &R::Changing},
    {"MultiRenameFileMenu", &R::ChangingSelected},
    {"PrintFileMenu", &R::ChangingFile},
    {"HashFileMenu", &R::ChangingFile},
    {"EditFileStreamsMenu", &R::ChangingFile},
    {"EditFileStreamsAutoloadMenu", &R::ChangingFile},
    {"EditFileDescriptionMenu", &R::ChangingFile},
    {"OpenFileWithMenu", &R::ChangingFile},
    {"SetAsWallpaperMenu", &R::Picture},
    {"SetAsBackgroundPicture", &R::Picture},
    {"ViewStegNoiseMenu", &R::Picture},
    {"AssociateExtensionMenu", &R::Associable},
    {"AssociateExtensionMenu_Audio", &R::NotProgram},
    {"AssociateExtensionMenu_Video", &R::NotProgram},
    {"ClipActiveReferenceMenu", &R::Link},
    {"GoToReferenceMenu", &R::LinkFile},
    {"ReferencePropertiesMenu", &R::LinkFile},
    {"FindCommonTextMenu", &R::CommonText},
    {"LocateFileMenu", &R::Many},
    {"LocateNextFileMenu", &R::Many},
    {"LocatePreviousFileMenu", &R::Many},
    {"LocateFirstNumberedMenu", &R::ManyByName},
    {"LocateLastNumberedMenu", &R::ManyByName},
    {"NewDirectoryMenu", &R::ChangingHere},
    {"NewFileMenu", &R::ChangingHere},
    {"RenameContainerMenu", &R::Container},
    {"ShowPathsInContainerMenu", &R::Container},
    {"AddClipboardToContainerMenu", &R::Container},
    {"ClearContainerMenu", &R::ContainerItem},
    {"RemoveDuplicateContainerItemsMenu", &R::ContainerItem},
    {"RenameContainerItemMenu", &R::ContainerItem},
    {"GoToContainerItemTargetMenu", &R::ContainerItem},
    {"MultiRenameItemMenu", &R::ContainerSelected},
    {"SortModeMenu", &R::NotContainer},
    {"BrowseArchiveMenu", &R::Browsable},
    {"PasteClipboardPictureMenu", &R::NotContainerOrArchive},
};

// The title an item command works on: the active title, or the column's directory when the
// list has no items.
std::string ItemTitleOf(const TColumn &column)
{
    // Only the panel's Empty flag is checked here. FileMenuFactsOf also treats a zero count as
    // empty.
    if (!column.FileList->Empty) return column.ActiveTitle;
    // With no items, the command works on the directory of the active title. If that directory is
    // empty, it works on the title itself.
    const std::string directory = ExtractDirectory(column.ActiveTitle);
    return directory.empty() ? column.ActiveTitle : directory;
}

// A partition title stands for its mount point with a trailing delimiter.
std::string FileOfTitle(const std::string &title)
{
    // Drops the first character of a drive-path title and adds a trailing delimiter. Other titles
    // are returned unchanged.
    return IsDrivePath(title) ? IncludeTrailingBackslash(title.substr(1)) : title;
}

// A desktop entry's or symbolic link's target, else the title itself; a link that cannot be
// read stands for itself.
std::string ReferenceOf(const std::string &title)
{
    // GetWhenReference gives the link's target, or the title itself when there is none.
    const std::string reference = GetWhenReference(title);
    // Resets the shared FunStatContext to fsPerfect. A link that can't be read then leaves no
    // failure behind for the caller's CalleeFailed check, and the title stands for itself.
    FunStatContext.Reset(fsPerfect);
    return reference;
}

// The key as the File menu's key labels spell it: keypad keys keep "Num" only where the
// keyboard has the same key twice, and Shift+\ arrives as "|" on most layouts.
QKeyCombination KeyOfEvent(const QKeyEvent *event)
{
    // Only Shift, Ctrl and Alt are kept, so any other held modifier such as Meta does not stop a
    // match.
    Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = event->key();
    // These four keys exist both on the main keyboard and on the keypad. Only for them is the
    // keypad flag kept, so a "Num+/" label matches the keypad key and not the main one.
    const bool twice = key == Qt::Key_Slash || key == Qt::Key_Asterisk || key == Qt::Key_Plus ||
                       key == Qt::Key_Minus;
    if (twice && (event->modifiers() & Qt::KeypadModifier)) held |= Qt::KeypadModifier;
    if (key == Qt::Key_Bar && (held & Qt::ShiftModifier)) key = Qt::Key_Backslash;
    return QKeyCombination(held, static_cast<Qt::Key>(key));
}

} // namespace

// The menu is built from the tables in a fixed order. First come the rows, then the value items,
// then the wired mark on each submenu, then the checkable items, hints and hover hooks, and last
// the container and history callbacks. The submenu pass must come after the value items, because
// those are what wire menus such as WidthAttrMenu.
void TMainForm::CreateFileMenu()
{
    // Index d of this stack holds the menu that rows of depth d are added to.
    std::vector<QMenu *> parents{FileMenu};
    for (const TFileMenuRow &row : FileMenuRows) {
        // Drops the menus deeper than this row. After WidthAttrMenu (depth 1) the stack is File,
        // Attributes, Width; the next row, SubcolumnsAttrMenu (depth 1), trims it back to File,
        // Attributes and is added to Attributes.
        parents.resize(static_cast<std::size_t>(row.Depth) + 1);
        QMenu *parent = parents.back();
        const QString caption = MenuCaptionText(row.Caption);
        QAction *action = nullptr;
        if (row.Kind == rkSubmenu || row.Kind == rkFilled) {
            QMenu *submenu = parent->addMenu(caption);
            parents.push_back(submenu);
            action = submenu->menuAction();
        } else {
            action = parent->addAction(caption);
            // Qt shows a menu's default action in bold, which makes this row stand out as the
            // submenu's title.
            if (row.Kind == rkTitle) parent->setDefaultAction(action);
        }
        action->setObjectName(QString::fromUtf8(row.Name));
        action->setShortcut(
            QKeySequence::fromString(QString::fromUtf8(row.Keys), QKeySequence::PortableText));
        // Keyed by row name, so a repeated name would replace the earlier action in the map while
        // both stay in the menu.
        FileMenuItems[row.Name] = action;
        Actions.push_back(action);
        if (row.Command) {
            const auto command = row.Command;
            // The member pointer is copied into the lambda and called on this main form when the
            // action fires.
            connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
        }
        // Only actions in WiredFileMenuItems can ever be enabled. Title rows and filled submenus
        // are wired even though they have no command.
        if (row.Command || row.Kind == rkTitle || row.Kind == rkFilled)
            WiredFileMenuItems.insert(action);
    }
    for (const TValueItems &values : ValueItems) {
        QMenu *menu = FileMenuItems.at(values.Menu)->menu();
        for (int value = values.First; value <= values.Last; ++value) {
            // With no caption array, 0 reads "Fill" and any other value shows its number.
            const std::string caption = values.Captions ? values.Captions[value]
                                        : value == 0    ? std::string("Fill")
                                                        : std::to_string(value);
            QAction *action = menu->addAction(MenuCaptionText(caption));
            action->setCheckable(true);
            // SetFileMenuChecks compares this data with the column's current setting to decide
            // which value item is checked.
            action->setData(value);
            const auto command = values.Command;
            connect(action, &QAction::triggered, this, [this, command, value] {
                (this->*command)(value);
            });
            // Every value item has a command, so every one is wired.
            WiredFileMenuItems.insert(action);
        }
    }
    // A submenu has a command when one of its items has one.
    for (auto row = std::rbegin(FileMenuRows); row != std::rend(FileMenuRows); ++row) {
        const QAction *action = FileMenuItems.at(row->Name);
        // Rows without a submenu have nothing to pass on.
        if (!action->menu()) continue;
        for (const QAction *item : action->menu()->actions())
            if (WiredFileMenuItems.count(item) != 0) WiredFileMenuItems.insert(action);
    }
    // Value items were already made checkable when they were created. These are the remaining
    // items whose check state SetFileMenuChecks or EnableFileMenuItems sets.
    for (const char *name : {"FixedAttrMenu",
                             "ThumbAttrMenu",
                             "ShowPathsInContainerMenu",
                             "AssociateExtensionMenu_Program",
                             "AssociateExtensionMenu_Document",
                             "AssociateExtensionMenu_Generic",
                             "AssociateExtensionMenu_Audio",
                             "AssociateExtensionMenu_Video",
                             "AssociateExtensionMenu_Text",
                             "AssociateExtensionMenu_NoViewer"})
        FileMenuItems.at(name)->setCheckable(true);
    for (const auto &hint : FileMenuHints)
        FileMenuItems.at(hint.Name)->setStatusTip(QString::fromUtf8(hint.Hint));
    // An action without a hint sends an empty string, so the hint shown follows whatever item the
    // pointer is over.
    const auto showHint = [](QAction *action) {
        if (MyTPanel::OnHint) MyTPanel::OnHint(action->statusTip().toStdString());
    };
    // QMenu::hovered is emitted only by the menu that holds the action. So the top menu and every
    // submenu need their own connection.
    connect(FileMenu, &QMenu::hovered, this, showHint);
    for (const auto &[name, action] : FileMenuItems)
        if (action->menu()) connect(action->menu(), &QMenu::hovered, this, showHint);

    // "Properties" opens the program's own dialog.
    OnShowProperties = [this](const std::string &file) { ShowFileProperties(file, this); };
    // Container submenu choices are routed to the active column, or to the copy command, with the
    // container's number.
    Containers.OnContainerMode = [this](int number) { ActiveColumn().ShowContainer(number); };
    Containers.OnCopyTo = [this](int number) { CopyToContainerMenuClick(number); };
    // Kept as fields for code that fills these submenus. Each is looked up once here from the
    // built rows.
    HistoryMenu = FileMenuItems.at("HistoryMenu")->menu();
    VisibleColumnsMenu = FileMenuItems.at("VisibleColumnsMenu")->menu();
    // The 20 newest visited directories, loaded into the active column when chosen.
    CreateFolderMenus();
    // The dialog works on PathsHistory. Choosing an entry reloads the active column with that
    // entry's key, row, kind and title, then focuses it.
    PathsHistoryDialog = std::make_unique<THistoryDialog>(PathsHistory);
    PathsHistoryDialog->OnSelect =
        [this](const std::string &title, std::int32_t kind, std::int64_t key, std::int32_t row) {
            ActiveColumn().LoadDirectory(true, -1, key, row, kind, title);
            FocusColumn(-1, false);
        };
    // HistoryMenu is a filled submenu, so its items are made anew each time it is about to open.
    connect(
        HistoryMenu, &QMenu::aboutToShow, this, [this] { PathsHistoryDialog->Setup(HistoryMenu); });
}

// Enables the item only when the rule holds and the item is wired. An unknown name throws from
// at().
void TMainForm::EnableFileMenuItem(const char *name, bool rule)
{
    QAction *action = FileMenuItems.at(name);
    action->setEnabled(rule && WiredFileMenuItems.count(action) != 0);
}

// First every item is reset to its wired state. Then the items named in EnablingRows, the
// inter-board items and the partition items are narrowed by their rules. Any other wired item ends
// up enabled.
void TMainForm::EnableFileMenuItems()
{
    // The work runs inside TFunScope::Run, and ShowIfFailed reports the given message when that
    // scope recorded a failure.
    TFunScope Fun(ThisUnit, "TMainForm::EnableFileMenuItems");
    Fun.Run([&] {
        for (const auto &[name, action] : FileMenuItems)
            action->setEnabled(WiredFileMenuItems.count(action) != 0);
        const TFileMenuFacts f = FileMenuFactsOf(ActiveColumn());
        const TFileMenuRules rules = FileMenuRulesOf(f);
        for (const auto &row : EnablingRows)
            EnableFileMenuItem(row.Name, rules.*row.Rule);

        // The container submenus are refilled for the active column's current container index each
        // time the menu is prepared.
        Containers.SetupContainerMode(FileMenuItems.at("ContainerModeMenu")->menu(), ActiveColumn().ContainerIndex);
        Containers.SetupCopyToContainer(FileMenuItems.at("CopyToContainerMenu")->menu(), ActiveColumn().ContainerIndex,
                                        nullptr);
        // The inter-board items follow their own rules, and the title row shows the text from
        // InterBoardTitle.
        const TInterBoardRules ib = InterBoardRulesOf();
        EnableFileMenuItem("ShowIBFileDragMenu", ib.Show);
        EnableFileMenuItem("SetWithIBSourceColumnMenu", ib.SetWith);
        EnableFileMenuItem("IBCopyFileMenu", ib.Copy);
        EnableFileMenuItem("IBConvertPictureMenu", ib.Convert);
        EnableFileMenuItem("IBMoveFileMenu", ib.Move);
        FileMenuItems.at("IBTitleMenu")->setText(MenuCaptionText(InterBoardTitle()));
        // Unmount needs a removable volume for the active column. Eject also needs CanEjectVolume
        // to accept that volume.
        TBlockVolume removable;
        const bool mountedRemovable = ActiveRemovableVolume(removable);
        EnableFileMenuItem("UnmountPartitionMenu", mountedRemovable);
        EnableFileMenuItem("EjectPartitionMenu", mountedRemovable && CanEjectVolume(removable));

        // Program, Document and Generic mirror the focus kind, while Audio, Video and Text come
        // from the extension lists. An extension in none of the three lists checks NoViewer
        // instead.
        const bool audio = AudioFileExtensions.Has(f.Ext), video = VideoFileExtensions.Has(f.Ext);
        const bool text = TextFileExtensions.Has(f.Ext);
        FileMenuItems.at("AssociateExtensionMenu_Program")->setChecked(f.Kind == ikProgram);
        FileMenuItems.at("AssociateExtensionMenu_Document")->setChecked(f.Kind == ikDocument);
        FileMenuItems.at("AssociateExtensionMenu_Generic")->setChecked(f.Kind == ikGeneric);
        FileMenuItems.at("AssociateExtensionMenu_Audio")->setChecked(audio);
        FileMenuItems.at("AssociateExtensionMenu_Video")->setChecked(video);
        FileMenuItems.at("AssociateExtensionMenu_Text")->setChecked(text);
        FileMenuItems.at("AssociateExtensionMenu_NoViewer")->setChecked(!audio && !video && !text);
    });
    Fun.ShowIfFailed("Failed to prepare the File menu.");
}

// Sets the check marks of the File menu from the active column and the visible column count.
void TMainForm::SetFileMenuChecks()
{
    const TColumn &a = ActiveColumn();
    // Checks the one checkable item whose data equals the value and unchecks the others. The
    // uncheckable title row of ThumbHeightMenu is skipped, and a value outside the submenu's range
    // leaves every item unchecked.
    const auto checkValue = [this](const char *menu, int value) {
        for (QAction *action : FileMenuItems.at(menu)->menu()->actions())
            if (action->isCheckable()) action->setChecked(action->data().toInt() == value);
    };
    checkValue("VisibleColumnsMenu", VisibleColumnCount);
    checkValue("WidthAttrMenu", a.WidthAttribute);
    checkValue("SubcolumnsAttrMenu", a.Subcolumns);
    // A negative thumbnail height is shown as 0, the "Fill" item.
    checkValue("ThumbHeightMenu", std::max(a.ThumbHeight, 0));
    // Sort items are matched by caption text, with both sides passed through MenuCaptionText,
    // since the column stores the mode as its caption string.
    for (QAction *action : FileMenuItems.at("SortModeMenu")->menu()->actions())
        action->setChecked(action->text() == MenuCaptionText(a.SortMode));
    FileMenuItems.at("FixedAttrMenu")->setChecked(a.Fixed);
    FileMenuItems.at("ThumbAttrMenu")->setChecked(a.Thumb);
    FileMenuItems.at("ShowPathsInContainerMenu")->setChecked(a.ShowContainerPaths);
}

// Enabling, checks, partition menus and folder menus are all refreshed before the popup, so the
// menu reflects the active column at this moment. A negative x or y means the position is taken
// from the active list.
void TMainForm::ShowFileMenu(int x, int y, Qt::KeyboardModifiers modifiers)
{
    TFunScope Fun(ThisUnit, "TMainForm::ShowFileMenu");
    Fun.Run([&] {
        EnableFileMenuItems();
        SetFileMenuChecks();
        SetupPartitionsMenus();
        SetupFileMenuFolders(modifiers);
        // Holding Ctrl makes a thumbnail height chosen from this menu apply to every column.
        // Com_SetThumbHeight reads this flag later, when the item is triggered.
        ThumbHeightForAll = modifiers.testFlag(Qt::ControlModifier);
        QAction *title = FileMenuItems.at("ThumbHeightTitleMenu");
        title->setText(ThumbHeightForAll ? QStringLiteral("All") : QStringLiteral("This"));
        title->setStatusTip(
            ThumbHeightForAll ? QStringLiteral("Set the thumb height for all columns of this board")
                              : QStringLiteral("Set the thumb height for this column"));
        const MyTPanel *list = ActiveColumn().FileList;
        // With no x given, the menu is centred on the list's horizontal middle.
        if (x < 0) x = list->mapToGlobal(QPoint(list->width() / 2, 0)).x();
        if (y < 0) {
            // The menu drops just below the focused row. When that row's rectangle has a negative
            // top, it drops below the first row position instead: border width plus one item
            // height.
            const QRect row = list->ItemRect(list->FocusIndex);
            const int bottom =
                row.top() >= 0 ? row.bottom() + 1 : list->BorderWidth + list->EffectiveItemHeight();
            y = list->mapToGlobal(QPoint(0, bottom)).y();
        }
        // The menu's left edge is x minus half its width. For example, x = 500 with a menu 240
        // wide gives a left edge of 380.
        FileMenu->popup(QPoint(x - FileMenu->sizeHint().width() / 2, y));
    });
    Fun.ShowIfFailed("Failed to show the File menu.");
}

void TMainForm::ShowFileMenuAtFocus()
{
    // The same as being called with no modifiers held.
    ShowFileMenuAtFocus(Qt::NoModifier);
}

// Records the drag state from the active column. This is the source column, the modifiers, the
// focused row and the title, with the destination set to the same row. Com_SystemMenu and the drop
// commands read this state later.
void TMainForm::ShowFileMenuAtFocus(Qt::KeyboardModifiers modifiers)
{
    const TColumn &a = ActiveColumn();
    DragSourcePosition = a.Index;
    DragShift = modifiers;
    DragFocusIndex = a.FileList->FocusIndex;
    DragActiveTitle = a.ActiveTitle;
    DragDestinationIndex = DragFocusIndex;
    ShowFileMenu(-1, -1, modifiers);
}

// Table order decides: the first row whose first shortcut key matches the key and its modifiers
// exactly is returned. Only when none matches do the KeysWithAnyModifiers items match on the key
// alone. For example, Shift+F11 matches no row exactly and so finds RecycleFileMenu. Value items
// are never found here.
QAction *TMainForm::FileMenuItemOfKey(const QKeyEvent *event) const
{
    const QKeyCombination key = KeyOfEvent(event);
    for (const TFileMenuRow &row : FileMenuRows) {
        QAction *action = FileMenuItems.at(row.Name);
        if (!action->shortcut().isEmpty() && action->shortcut()[0] == key) return action;
    }
    for (const char *name : KeysWithAnyModifiers) {
        QAction *action = FileMenuItems.at(name);
        // Every name in KeysWithAnyModifiers must have a key in its row, since the first key of
        // its shortcut is read without a check.
        if (action->shortcut()[0].key() == key.key()) return action;
    }
    return nullptr;
}

// ---- The System menu --------------------------------------------------------------------------

void TMainForm::ShowContextMenu(int index, int x, bool drag, Qt::KeyboardModifiers modifiers, int y)
{
    // Shows the System menu for the active item of the recorded drag source column, placed over
    // the active column's list.
    TFunScope Fun(ThisUnit, "TMainForm::ShowContextMenu");
    // BeginBusy and EndBusy bracket the whole call, and a return inside the lambda still reaches
    // EndBusy.
    BeginBusy();
    Fun.Run([&] {
        // With Alt held no menu is shown, but the reload flag and the monitor check below still
        // run.
        if (modifiers.testFlag(Qt::AltModifier)) return;
        const TColumn &a = ActiveColumn();
        if (drag && a.ContainerIndex >= 0) {
            ShowWarningMessage("The destination can't be a container.");
            return;
        }
        // The recorded source position is clamped to 0 to 11 before it indexes Columns.
        const TColumn &source =
            *Columns[static_cast<std::size_t>(std::clamp(DragSourcePosition, 0, 11))];
        std::string title = ItemTitleOf(source);
        // Ctrl first replaces the title with its reference, then Shift takes the directory of the
        // result. So Ctrl+Shift gives the reference's directory, while the caption names Shift
        // alone: "System: Parent directory".
        const bool parent = modifiers.testFlag(Qt::ShiftModifier);
        const bool reference = modifiers.testFlag(Qt::ControlModifier);
        if (reference) title = ReferenceOf(title);
        if (parent) title = ExcludeTrailingBackslash(ExtractDirectory(title));
        const std::string caption =
            std::string(drag ? "System drag" : "System") + (parent      ? ": Parent directory"
                                                            : reference ? ": Active reference"
                                                                        : ": Active title");

        const MyTPanel *list = a.FileList;
        // The visible row of the source list's focused item, measured in the active list's item
        // height.
        const int row = source.FileList->FocusIndex - source.FileList->TopIndex;
        const int height = list->EffectiveItemHeight();
        // The bottom of that row inside the list. For example, a border of 2, an item height of 20
        // and row 3 give 2 + 20 × 4 = 82.
        const int rowBottom = list->BorderWidth + height * (row + 1);
        if (x < 0) x = list->mapToGlobal(QPoint(list->width() / 2, 0)).x();
        QRect exclusion;
        // The unsigned cast turns a negative index into a huge value, so one comparison covers
        // both ends of the range. In list mode the menu goes under the row, and the row's
        // rectangle is excluded so the menu does not cover it.
        if (!list->Empty && static_cast<unsigned>(index) < static_cast<unsigned>(list->Count()) &&
            !a.Thumb) {
            y = list->mapToGlobal(QPoint(0, rowBottom)).y();
            exclusion = QRect(list->mapToGlobal(QPoint(list->BorderWidth, rowBottom - height)),
                              list->mapToGlobal(QPoint(list->width() - 1, rowBottom - 1)));
        } else if (y < 0) {
            y = list->mapToGlobal(QPoint(0, rowBottom)).y();
        }
        ShowSystemMenu(caption, title, exclusion, y, x, ExtractDirectory(title));
        // Records whether ShowSystemMenu left a failure, so that ShowIfFailed below can report it.
        Fun.CalleeFailed();
    });
    // The menu's commands work on the files themselves: the check that follows at once reads
    // again the columns they changed.
    ReloadOnNextCheck = true;
    EndBusy();
    Fun.ShowIfFailed("Failed to show \"System\" menu.");
    // Runs after EndBusy, with the reload flag already set by the line above.
    CheckDirMonitor(false);
}

void TMainForm::ShowSystemMenu(const std::string &caption,
                               const std::string &title,
                               QRect exclusion,
                               int y,
                               int x,
                               const std::string &directory)
{
    TFunScope Fun(ThisUnit, "TMainForm::ShowSystemMenu");
    Fun.Run([&] {
        // A drive-path title is turned into its mount point, and the folder defaults to the file's
        // directory when none is given.
        const std::string file = FileOfTitle(title);
        const std::string folder = directory.empty() ? ExtractDirectory(file) : directory;
        const TColumn &a = ActiveColumn();
        bool renameChosen = false;
        std::vector<std::string> removed;
        // With a selection, the menu covers the active column's selected titles from the directory
        // of its active title. Without one, it covers just the one file.
        if (a.SelectedCount > 0 && !a.FileList->Empty) {
            std::vector<std::string> names;
            a.SelectedTitles(names, true);
            DisplayContextMenuList(ExtractDirectory(a.ActiveTitle),
                                   names,
                                   this,
                                   QPoint(x, y),
                                   exclusion,
                                   caption,
                                   renameChosen,
                                   &removed);
        } else {
            DisplayContextMenu(
                file, this, QPoint(x, y), exclusion, folder, caption, renameChosen, &removed);
        }
        // Entries the menu removed are marked as changed before the failure check, so they are
        // recorded even when the menu failed.
        for (const std::string &entry : removed)
            MarkChangedEntry(entry);
        if (Fun.CalleeFailed()) return;
        // Choosing rename in the System menu runs the program's own rename item, which starts only
        // after the System menu has closed.
        if (renameChosen) ClickMenuItem("RenameFileMenu");
    });
}

// ---- Commands
// -------------------------------------------------------------------------------------

void TMainForm::Com_ToggleFixed()
{
    ActiveColumn().ToggleFixed();
}

void TMainForm::Com_ToggleThumb()
{
    ActiveColumn().ToggleThumb();
}

void TMainForm::Com_SetWidthAttribute(int value)
{
    ActiveColumn().SetWidthAttribute(value);
}

void TMainForm::Com_SetSubcolumns(int value)
{
    ActiveColumn().SetSubcolumns(value);
}

void TMainForm::Com_SetThumbHeight(int value)
{
    // ThumbHeightForAll was set from Ctrl by the last ShowFileMenu.
    ActiveColumn().SetThumbHeight(value, ThumbHeightForAll);
}

void TMainForm::Com_SetSortMode(int index)
{
    // An index outside SortModes is ignored.
    if (index >= 0 && index < static_cast<int>(std::size(SortModes)))
        ActiveColumn().SetSortMode(SortModes[index]);
}

void TMainForm::Com_ToggleContainerPaths()
{
    ActiveColumn().ToggleContainerPaths();
}

// Chooses the target column within the group. Alt loads the directory here, and Ctrl first moves
// the group's columns left and then loads here. With neither, it loads into the next column, or
// moves left at the group's end. For example, in a group of columns 0 to 3 at column 1, the target
// is 2; at column 3, columns 0 to 2 take the contents of 1 to 3 and the target is 3.
void TMainForm::EnterDirectory(TColumn &column,
                               Qt::KeyboardModifiers modifiers,
                               const std::string &path)
{
    // A file system that is not mounted is mounted first, and entered when it is.
    if (EnterUnmountedVolume(column, modifiers, path)) return;
    const int here = column.Index;
    const int end = GroupEnd(here);
    const auto automoveLeft = [&] {
        // Each column from the group start up to here takes the content of its right-hand
        // neighbour, which frees the current column.
        for (int i = GroupStart(here); i < here; ++i)
            Columns[i]->SetWithColumnContent(*Columns[i + 1], false, true, true, true);
        return here;
    };
    int target = here;
    if (modifiers.testFlag(Qt::ControlModifier))
        target = automoveLeft();
    else if (!modifiers.testFlag(Qt::AltModifier))
        target = here < end ? here + 1 : automoveLeft();
    // The trash is shown through ShowTrash and not loaded as a directory.
    if (path == TrashTitle) {
        Columns[target]->ShowTrash();
        ActiveColumnIndex = target;
        FocusColumn(target, false);
        return;
    }
    // The history lookup brings back the kind, title, key and row last seen for this directory.
    // When it is not found, these are reset to the "nothing known" values and the title becomes
    // the directory itself.
    const std::string directory = IncludeTrailingBackslash(FileOfTitle(path));
    std::int32_t kind = -1, row = std::numeric_limits<int>::min();
    std::int64_t key = -1;
    std::string title;
    int found = -1;
    PathsHistory.FindDirectory(directory, kind, title, found, key, row);
    if (found < 0) {
        kind = -1;
        key = -1;
        row = std::numeric_limits<int>::min();
        title = directory;
    }
    Columns[target]->LoadDirectory(true, -1, key, row, kind, title);
    ActiveColumnIndex = target;
    FocusColumn(target, false);
}

void TMainForm::EnterParentDirectory(TColumn &column, Qt::KeyboardModifiers modifiers)
{
    // The trash is a place of the partitions list: its parent is that list, the trash focused.
    const std::string shown = column.TrashShown ? std::string(TrashTitle) : column.ActiveTitle;
    // A title with no directory part has no parent to go to, except for the trash, whose parent is
    // the partitions list.
    if (ExtractDirectory(column.ActiveTitle).empty() && !column.TrashShown) return;
    const int here = column.Index;
    const int start = GroupStart(here);
    const auto automoveRight = [&] {
        // Mirrors the left move in EnterDirectory. Each column from the group end down to here+1
        // takes the content of its left-hand neighbour.
        for (int i = GroupEnd(here); i > here; --i)
            Columns[i]->SetWithColumnContent(*Columns[i - 1], false, true, true, true);
        return here;
    };
    std::int32_t kind = ikDirectory, row = std::numeric_limits<int>::min();
    std::int64_t key = -1;
    std::string focus;
    int found = -1;
    PathsHistory.FindParentDirectory(shown, kind, focus, found, key, row);
    // Coming up from the trash focuses the trash entry in the list that is loaded.
    if (column.TrashShown) focus = TrashTitle;
    if (found < 0) {
        kind = ikDirectory;
        key = -1;
        row = std::numeric_limits<int>::min();
    }
    int target = here;
    if (modifiers.testFlag(Qt::ControlModifier))
        target = automoveRight();
    else if (!modifiers.testFlag(Qt::AltModifier))
        target = here > start ? here - 1 : automoveRight();
    Columns[target]->LoadDirectory(true, -1, key, row, kind, focus);
    ActiveColumnIndex = target;
    FocusColumn(target, false);
}

// Alt is always added to the recorded drag modifiers, so the path loads into the active column
// itself. Ctrl still moves the group left first.
void TMainForm::GoToPath(const std::string &path, bool addDelimiter)
{
    TFunScope Fun(ThisUnit, "TMainForm::GoToPath");
    Fun.Run([&] {
        // An empty path does nothing.
        if (path.empty()) return;
        const Qt::KeyboardModifiers held = DragShift | Qt::AltModifier;
        if (addDelimiter) {
            // With addDelimiter set, EnterDirectory handles the load, including unmounted volumes,
            // the trash and the history lookup.
            EnterDirectory(ActiveColumn(), held, path);
            return;
        }
        TColumn &a = ActiveColumn();
        if (held.testFlag(Qt::ControlModifier)) {
            for (int i = GroupStart(a.Index); i < a.Index; ++i)
                Columns[i]->SetWithColumnContent(*Columns[i + 1], false, true, true, true);
        }
        // Without a delimiter the path is loaded as given, with no history lookup.
        a.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, path);
        FocusColumn(a.Index, false);
    });
    Fun.ShowIfFailed("Failed to load path.");
}

void TMainForm::RunActiveItem(Qt::KeyboardModifiers modifiers)
{
    // One run for every key and button: the column's, with autoopen and the launched files.
    ActiveColumn().RunActiveItem(ShiftStateOf(modifiers));
}

void TMainForm::Com_PreviousDirectory()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_PreviousDirectory");
    Fun.Run([&] {
        TColumn &a = ActiveColumn();
        // Swapping the two titles makes repeated use switch back and forth between two places.
        std::swap(a.ActiveTitle, a.PreviousTitle);
        std::int32_t kind = -1, row = std::numeric_limits<int>::min();
        std::int64_t key = -1;
        std::string title;
        int found = -1;
        PathsHistory.FindDirectory(ExtractDirectory(a.ActiveTitle), kind, title, found, key, row);
        // A title with no directory, or one that is not in the history, is loaded with the default
        // values and its own title.
        if (found < 0 || ExtractDirectory(a.ActiveTitle).empty()) {
            kind = -1;
            key = -1;
            row = std::numeric_limits<int>::min();
            title = a.ActiveTitle;
        }
        a.LoadDirectory(false, -1, key, row, kind, title);
        FocusColumn(-1, false);
    });
    Fun.ShowIfFailed("Failed to load the previous directory.");
}

void TMainForm::Com_PartitionRoot()
{
    // The first character of the partition title is dropped, and EnterDirectory adds the
    // delimiter.
    const std::string partition = PartitionTitleOf(FileOfTitle(ActiveColumn().ActiveTitle));
    GoToPath(partition.substr(1), true);
}

void TMainForm::Com_TerminalRoot()
{
    // Unlike Com_PartitionRoot, this passes the partition title whole and loads it as given.
    GoToPath(PartitionTitleOf(FileOfTitle(ActiveColumn().ActiveTitle)), false);
}

void TMainForm::Com_DefaultDirectory()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_DefaultDirectory");
    Fun.Run([&] {
        TColumn &a = ActiveColumn();
        // DefaultTitle stays with the column whatever rotations or inserts happen, as the item's
        // hint says.
        const std::string directory = ExtractDirectory(a.DefaultTitle);
        std::int32_t kind = ikDirectory, row = std::numeric_limits<int>::min();
        std::int64_t key = -1;
        std::string title;
        int found = -1;
        PathsHistory.FindDirectory(directory, kind, title, found, key, row);
        if (found < 0 || directory.empty()) {
            kind = -1;
            key = -1;
            row = std::numeric_limits<int>::min();
            title = a.DefaultTitle;
        }
        a.LoadDirectory(true, -1, key, row, kind, title);
        FocusColumn(-1, false);
    });
    Fun.ShowIfFailed("Failed to load the default directory.");
}

void TMainForm::Com_ParentDirectory()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_ParentDirectory");
    // The current KeyModifiers are converted to the column's shift state, and the column chooses
    // its own target.
    Fun.Run([&] { ActiveColumn().EnterParentDirectory(ShiftStateOf(KeyModifiers)); });
    Fun.ShowIfFailed("Failed to load the parent directory.");
}

void TMainForm::Com_LoadDirectory()
{
    TColumn &a = ActiveColumn();
    // The focus is recorded before the reload that replaces the list.
    a.RecordFocus();
    a.LoadDirectory(false);
    FocusColumn(-1, false);
}

void TMainForm::Com_BrowseArchive()
{
    TColumn &a = ActiveColumn();
    // Repeats the conditions of the Browsable rule, so the command does nothing when it is called
    // while they don't hold.
    if (a.FileList->Empty || a.InArchive() || a.FocusKind == ikDirectory || IsDrivePath(a.ActiveTitle)) return;
    a.RecordFocus();
    // The archive's members are listed in this column, as its folder's files were.
    EnterDirectory(a, Qt::AltModifier, a.ActiveTitle);
}

void TMainForm::Com_LoadAllDirectories()
{
    // Each visible column records its focus and reloads, in order, and then the active column is
    // focused.
    for (int i = 0; i < VisibleColumnCount; ++i) {
        Columns[i]->RecordFocus();
        Columns[i]->LoadDirectory(false);
    }
    FocusColumn(-1, false);
}

void TMainForm::Com_SystemMenu()
{
    // Uses the focus row and modifiers recorded by the last ShowFileMenuAtFocus.
    ShowContextMenu(DragFocusIndex, -1, false, DragShift, -1);
}

void TMainForm::Com_RecycleFile()
{
    // The column's delete routine takes the action's verb; recycle, delete and clip titles all go
    // through it.
    ActiveColumn().OnDelete("Recycle");
}

void TMainForm::Com_DeleteFile()
{
    ActiveColumn().OnDelete("Delete");
}

void TMainForm::Com_ClipFileTitles()
{
    ActiveColumn().OnDelete("Clip title of");
}

void TMainForm::Com_NewDirectory()
{
    // Argument 0 makes a directory and 1 a file.
    ActiveColumn().Com_NewFile(0);
}

void TMainForm::Com_NewFile()
{
    ActiveColumn().Com_NewFile(1);
}

void TMainForm::Com_FileProperties()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_FileProperties");
    Fun.Run([&] {
        // An empty list works on its directory, and a partition on its mount point.
        const std::string file = FileOfTitle(ItemTitleOf(ActiveColumn()));
        RunVerb(file, "properties", ExtractDirectory(file));
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to show properties.");
}

void TMainForm::Com_ReferenceProperties()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_ReferenceProperties");
    Fun.Run([&] {
        // The properties are those of the link's target, or of the title itself when it has none.
        const std::string reference = ReferenceOf(ActiveColumn().ActiveTitle);
        RunVerb(reference, "properties", ExtractDirectory(reference));
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to show properties.");
}

void TMainForm::Com_ClipActiveName()
{
    // Name, path and title all come from ItemTitleOf, so an empty list gives its directory.
    CopyTextToClipboard(ExtractName(ItemTitleOf(ActiveColumn())),
                        "Failed to copy active name to clipboard.");
}

void TMainForm::Com_ClipActivePath()
{
    CopyTextToClipboard(ExtractDirectory(ItemTitleOf(ActiveColumn())),
                        "Failed to copy active path to clipboard.");
}

void TMainForm::Com_ClipActiveTitle()
{
    CopyTextToClipboard(ItemTitleOf(ActiveColumn()), "Failed to copy active title to clipboard.");
}

void TMainForm::Com_ClipActiveReference()
{
    CopyTextToClipboard(ReferenceOf(ItemTitleOf(ActiveColumn())),
                        "Failed to copy active reference to clipboard.");
}

void TMainForm::Com_OpenFileWith()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_OpenFileWith");
    Fun.Run([&] {
        // Open with, print and reference properties all act on the link target when there is one.
        const std::string reference = ReferenceOf(ActiveColumn().ActiveTitle);
        OpenWith(reference, ExtractDirectory(reference));
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to show dialog.");
}

void TMainForm::Com_PrintFile()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_PrintFile");
    Fun.Run([&] {
        const std::string reference = ReferenceOf(ActiveColumn().ActiveTitle);
        RunVerb(reference, "print", ExtractDirectory(reference));
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to print.");
}

void TMainForm::Com_EditStreams()
{
    // The first flag selects autoload and the second selects the description.
    ActiveColumn().Com_EditStreams(false, false);
}

void TMainForm::Com_EditStreamsAutoload()
{
    ActiveColumn().Com_EditStreams(true, false);
}

void TMainForm::Com_EditDescription()
{
    ActiveColumn().Com_EditStreams(false, true);
}

void TMainForm::Com_FindCommonText()
{
    ActiveColumn().Com_FindCommonText();
}

void TMainForm::Com_SearchFile()
{
    ActiveColumn().Com_Search();
}

// Switches to the search board when it is another board. Then the column is clamped to the visible
// range; for example, column 1 with one visible column becomes 0.
void TMainForm::SearchFile(int column)
{
    TFunScope Fun(ThisUnit, "TMainForm::SearchFile");
    Fun.Run([&] {
        const int board = Boards.FindSearchBoard();
        if (board >= 0 && board != Boards.ActiveBoard) Boards.ShowBoard(board);
        // Stops when showing the board failed or no column is visible, since clamping into an
        // empty range is not possible.
        if (Fun.CalleeFailed() || VisibleColumnCount <= 0) return;
        ActiveColumnIndex = std::clamp(column, 0, VisibleColumnCount - 1);
        FocusColumn(ActiveColumnIndex, false);
        column = ActiveColumnIndex;
        Columns[static_cast<std::size_t>(column)]->Com_Search();
    });
    Fun.ShowIfFailed("Failed to search.");
}

void TMainForm::Com_SearchFileInHome()
{
    SearchFile(0);
}

void TMainForm::Com_SearchFileInHome2()
{
    SearchFile(1);
}

void TMainForm::Com_SearchHistory()
{
    ActiveColumn().Com_Search({}, true);
}

void TMainForm::SetFileStreamsEditorOptions()
{
    // Does nothing until the streams editor exists.
    if (!FileStreamsForm) return;
    const TSkinOptions &s = SkinOptions;
    const TViewerOptions &o = ViewerOptions;
    // The editor's look is filled from the skin colours and the viewer's font and wrap settings.
    TStreamsEditorLook look;
    look.FormColor = s.FillingColor;
    look.FormFontColor = s.ButtonTextColor;
    look.EditColor = s.WindowBackColor;
    look.EditFontColor = s.WindowTextColor;
    look.WordWrap = o.TextWordWrap;
    look.FontName = o.FontName;
    look.FontSize = o.FontSize;
    look.FontBold = o.FontBold;
    FileStreamsForm->SetEditorOptions(look);
}
