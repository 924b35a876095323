// The main window's options files: the stored text lists and the options data file, the
// options command and the wiring of the boards.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/PasswordGeneratorDialog.h"
#include "Libraries/History.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "Libraries/StoredTextListUi.h"
#include "app/boards/BoardPropertiesDialog.h"
#include "app/operations/FileDialog.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/search/FindCommonTextDialog.h"
#include "app/streams/StegDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/navigation/TreeNavigatorDialog.h"
#include "app/places/PlacesDialogs.h"
#include "app/search/SearchFileDialog.h"
#include "app/search/LocateFileDialog.h"
#include "app/naming/MultiRenameDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/viewers/ViewerPlugins.h"
#include "app/options/OptionsFilesMerge.h"
#include "app/containers/Containers.h"

#include <QMouseEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr const char *ThisUnit = "MainDialog";
// The options folder path is joined directly with this name and with "Containers/", so
// OptionsFilesDirectory must already end with a separator.
constexpr const char *OptionsTextFileName = "Velmordian.ini";
constexpr const char *OptionsDataFileName = "Velmordian.vdo";
// Readers clamp a stored version into 0 to this value: files of versions 1 to 3 start with the old
// block, and only versions 3 and up carry the histories.
constexpr std::int32_t OptionsDataVersion = 4;
// The bytes that files of versions 1 to 3 keep in front of the boards; nothing reads them.
constexpr std::int32_t OldBlockSize = 400;

// Binds the two files to the window's loaders and savers, in the folder of the options files.
void BindOptionsFiles(TMainForm &form)
{
    form.StoredTexts.OnLoad = [&form](TStoredTextList &list, bool) { form.ReadOptionsText(list); };
    // The current state is written into the list first, and only then merged with what the file on
    // disk holds now; the other order would merge stale values.
    form.StoredTexts.OnSave = [&form](TStoredTextList &list, bool) {
        form.WriteOptionsText(list);
        form.MergeOptionsTextWithFile(list);
    };
    // A file that cannot be read holds the user's boards, histories and settings: the first
    // save after such a load keeps it as "Velmordian.vdo.bad" or "Velmordian.ini.bad".
    form.StoredTexts.keepDamagedFile = true;
    // Both file names are rebuilt from OptionsFilesDirectory on every bind, so binding again is
    // what moves the two files to a newly chosen options folder.
    form.OptionsStorage.keepDamagedFile = true;
    form.OptionsStorage.signature = "Velmordian Options";
    form.OptionsStorage.version = OptionsDataVersion;
    form.OptionsStorage.fileName = form.OptionsFilesDirectory + OptionsDataFileName;
    form.OptionsStorage.OnLoad = [&form](TStreamStorage &storage, std::int32_t version) {
        form.ReadOptionsData(storage, version);
    };
    form.OptionsStorage.OnSave = [&form](TStreamStorage &storage) {
        form.WriteOptionsData(storage);
    };
}

// The histories as stored: for the visited directories a count and per entry the title, the
// focus kind, row and key; for the launched files a count and the titles.
void ReadHistories(TStorageReader &reader, THistory &paths, THistory &files)
{
    // These bounds span the whole int32 range (-all - 1 is its minimum), so the focus fields
    // accept any stored value and only a short read fails.
    constexpr std::int32_t all = std::numeric_limits<std::int32_t>::max();
    std::int32_t count = 0;
    // The count is bounded by the history's capacity; the loop stops at the first failed read, and
    // entries read before it have already been added.
    reader.Int(count, 0, THistory::Capacity);
    for (std::int32_t i = 0; i < count && !reader.Failed; ++i) {
        THistoryEntry entry;
        reader.Text(entry.title, BoardPathLength, true);
        reader.Int(entry.focusKind, -all - 1, all);
        reader.Int(entry.focusRow, -all - 1, all);
        reader.Int64(entry.focusKey, 0, std::numeric_limits<std::int64_t>::max());
        // The stored order is kind, row, key, but AddPath takes the key before the row, so the
        // argument order here differs from the read order on purpose.
        if (!reader.Failed)
            paths.AddPath(
                entry.title, entry.focusKind, true, false, entry.focusKey, entry.focusRow);
    }
    // Reset so a failed count read cannot reuse the visited-paths count to drive the
    // launched-files loop.
    count = 0;
    reader.Int(count, 0, THistory::Capacity);
    for (std::int32_t i = 0; i < count && !reader.Failed; ++i) {
        std::string title;
        reader.Text(title, BoardPathLength, true);
        if (!reader.Failed) files.AddFile(title, false);
    }
}

// Writes exactly the layout that ReadHistories reads: the visited paths with their focus data,
// then the launched-file titles.
void WriteHistories(TStreamStorage &storage)
{
    storage.WriteInt(PathsHistory.count());
    for (int i = 0; i < PathsHistory.count(); ++i) {
        const THistoryEntry &entry = PathsHistory.Entry(i);
        storage.WriteText(entry.title);
        storage.WriteInt(entry.focusKind);
        storage.WriteInt(entry.focusRow);
        storage.WriteInt64(entry.focusKey);
    }
    storage.WriteInt(FilesHistory.count());
    for (int i = 0; i < FilesHistory.count(); ++i)
        storage.WriteText(FilesHistory.Entry(i).title);
}

// The histories in their stored form; comparing these bytes with the remembered base tells whether
// this instance changed either history.
std::string HistoriesBytes()
{
    TStreamStorage storage;
    WriteHistories(storage);
    return storage.Text();
}

// Reads four bytes starting at at, with the byte at at+3 as the most significant: bytes 01 02 03
// 04 give 0x04030201. The caller must keep at+3 inside bytes.
std::uint32_t LittleEndian32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The boards and histories of an options data file's bytes, read without a word to the user;
// false for a damaged file or one of another kind.
struct TOptionsDataRecords
{
    // One record per board, indexed like Boards.Items.
    std::vector<TBoardData> Boards = std::vector<TBoardData>(TBoards::Count);
    THistory Paths, Files;
};

bool ReadOptionsDataQuietly(const std::string &bytes, const std::string &signature, TOptionsDataRecords &records)
{
    constexpr std::size_t header = TFileStorage::HeaderSize, signatureAt = 4, versionAt = 36;
    // In the header, the checksum sits at offset 0, the signature field at 4 and the version at
    // 36. A file no longer than the header has no payload and is rejected.
    if (bytes.size() <= header) return false;
    const std::string field = bytes.substr(signatureAt, TFileStorage::SignatureFieldSize);
    // The signature field is compared only up to its first NUL byte.
    if (field.substr(0, field.find('\0')) != signature) return false;
    const auto payload = static_cast<std::uint32_t>(bytes.size() - header);
    // The payload checksum, seeded from the signature, must equal the stored checksum, so any
    // change to the payload bytes rejects the file.
    if (PayloadChecksum(bytes.data() + header, payload, SignatureSeed(signature)) != LittleEndian32(bytes, 0))
        return false;
    // A version above 4 reads as 4. A stored value too large for int turns negative on the cast
    // and then clamps to 0.
    const int version = std::clamp(static_cast<int>(LittleEndian32(bytes, versionAt)), 0, OptionsDataVersion);
    TStreamStorage storage;
    // The payload is copied into a stream storage so the same board and history readers serve both
    // this quiet read and the normal load.
    storage.WriteObject(bytes.data() + header, static_cast<std::int32_t>(payload));
    bool read = false;
    {
        // Failures stay inside this scope; nothing here calls ShowIfFailed, so nothing reaches the
        // user.
        TFunScope Fun(ThisUnit, "ReadOptionsDataQuietly");
        Fun.Run([&] {
            TStorageReader reader(storage, Fun);
            if (version >= 1 && version <= 3) reader.Skip(OldBlockSize);
            // Boards are read from the highest index down to 0.
            for (int i = TBoards::Count - 1; i >= 0 && !reader.Failed; --i)
                records.Boards[static_cast<std::size_t>(i)].Read(reader, version);
            if (version >= 3) ReadHistories(reader, records.Paths, records.Files);
            // Files below version 3 carry no histories, so they count as unreadable and a merge
            // never takes anything from them.
            read = !reader.Failed && version >= 3;
        });
    }
    // Clears the status this read left behind, so a quiet failure does not surface in the caller's
    // scope.
    FunStatContext.Reset(fsPerfect);
    return read;
}

} // namespace

// The base is remembered only after both files are loaded, so a later save can compare what this
// instance changed against what another instance wrote to the files meanwhile.
void TMainForm::LoadOptionsFiles()
{
    BindOptionsFiles(*this);
    // Each file shows its own failure; the program starts with what could be read.
    StoredTexts.LoadFrom(OptionsFilesDirectory + OptionsTextFileName);
    // The status is reset between the two loads so one file's failure does not carry over into the
    // next step.
    FunStatContext.Reset(0);
    OptionsStorage.Load();
    FunStatContext.Reset(0);
    PictureCache.ByteLimit = ProgramOptions.MaxPictureCacheSize;
    RememberOptionsBase();
}

// The text file goes first, then the data file; after saving, the data file's new bytes become the
// base for the next comparison.
void TMainForm::SaveOptionsFiles()
{
    SaveOptionsText();
    OptionsStorage.Save(false);
    FunStatContext.Reset(0);
    OptionsBase.DataFileName = OptionsStorage.fileName;
    OptionsBase.DataFileBytes = FileBytes(OptionsStorage.fileName);
}

void TMainForm::SaveOptionsText()
{
    // Binds again so an OptionsFilesDirectory changed since the last bind takes effect for both
    // files at this save.
    BindOptionsFiles(*this);
    StoredTexts.SetFileName(OptionsFilesDirectory + OptionsTextFileName);
    // Each file shows its own failure; the other one is still written.
    StoredTexts.Save(false);
    FunStatContext.Reset(0);
    OptionsBase.TextFileName = StoredTexts.FileName();
    OptionsBase.TextFileBytes = FileBytes(StoredTexts.FileName());
}

// Records the base of the three-way merge: the file names and bytes, the text this instance would
// write, the bytes of each board and of the histories, and the container texts. Merging starts off
// here.
void TMainForm::RememberOptionsBase()
{
    OptionsBase.TextFileName = StoredTexts.FileName();
    OptionsBase.TextFileBytes = FileBytes(StoredTexts.FileName());
    OptionsBase.DataFileName = OptionsStorage.fileName;
    OptionsBase.DataFileBytes = FileBytes(OptionsStorage.fileName);
    OptionsBase.Merging = false;
    // The text this instance would write now, made without writing anything but the list.
    TStoredTextList own = StoredTexts;
    // Without the callbacks, writing the copy triggers no save and no merge with the file.
    own.OnLoad = nullptr;
    own.OnSave = nullptr;
    // FirstRun and SkinOptions are kept aside and put back afterwards, so writing the base copy
    // leaves them as they were.
    const bool firstRun = ProgramOptions.FirstRun;
    const TSkinOptions skin = SkinOptions;
    // While this flag is set, WriteOptionsText passes false to WriteProgramOptions and saves no
    // container files.
    WritingOptionsBase = true;
    WriteOptionsText(own);
    WritingOptionsBase = false;
    ProgramOptions.FirstRun = firstRun;
    SkinOptions = skin;
    FunStatContext.Reset(0);
    OptionsBase.Text = own;
    for (int i = 0; i < TBoards::Count; ++i)
        OptionsBase.Boards[static_cast<std::size_t>(i)] = BoardRecordBytes(Boards.Items[i]);
    OptionsBase.Histories = HistoriesBytes();
    OptionsBase.Containers = ContainerTexts(Containers);
}

// Runs during a text save. Once the file differs from the bytes remembered at the base, Merging
// stays set until RememberOptionsBase runs again. The list then becomes the three-way merge of the
// base, our text and the file's current text.
void TMainForm::MergeOptionsTextWithFile(TStoredTextList &list)
{
    const std::string now = FileBytes(list.FileName());
    // Only the same file counts: after a change of options folder nothing is merged.
    if (list.FileName() == OptionsBase.TextFileName && now != OptionsBase.TextFileBytes) OptionsBase.Merging = true;
    const TStoredTextList ours = list;
    if (OptionsBase.Merging && list.FileName() == OptionsBase.TextFileName) {
        TStoredTextList theirs, merged;
        theirs.SetText(now);
        MergeOptionsText(OptionsBase.Text, ours, theirs, merged);
        list.SetText(merged.Text());
    }
    // The next base is our own text before the merge, not the merged result, with its callbacks
    // cleared.
    OptionsBase.Text = ours;
    OptionsBase.Text.OnLoad = nullptr;
    OptionsBase.Text.OnSave = nullptr;
}

// For each board whose bytes still equal the base, and for the histories only when both are
// unchanged, the file's current content replaces ours. Whatever this instance changed wins. If the
// quiet read fails, all of our data is kept.
void TMainForm::MergeOptionsDataWithFile()
{
    const bool sameFile = OptionsStorage.fileName == OptionsBase.DataFileName;
    const std::string now = FileBytes(OptionsStorage.fileName);
    if (sameFile && now != OptionsBase.DataFileBytes) OptionsBase.Merging = true;
    TOptionsDataRecords theirs;
    if (OptionsBase.Merging && sameFile && ReadOptionsDataQuietly(now, OptionsStorage.signature, theirs)) {
        // What this instance left as it was takes what the file holds now.
        for (int i = 0; i < TBoards::Count; ++i)
            if (BoardRecordBytes(Boards.Items[i]) == OptionsBase.Boards[static_cast<std::size_t>(i)])
                Boards.Items[i].TakeContent(theirs.Boards[static_cast<std::size_t>(i)]);
        if (HistoriesBytes() == OptionsBase.Histories) {
            PathsHistory = theirs.Paths;
            FilesHistory = theirs.Files;
        }
    }
    // The base is updated after any merge, so the next save compares against what is about to be
    // written.
    for (int i = 0; i < TBoards::Count; ++i)
        OptionsBase.Boards[static_cast<std::size_t>(i)] = BoardRecordBytes(Boards.Items[i]);
    OptionsBase.Histories = HistoriesBytes();
}

void TMainForm::SessionCommitData()
{
    // Before initialisation there is nothing to save; afterwards the session commit takes the same
    // path as closing the window.
    if (!Initialised) return;
    FormCloseQuery();
}

void TMainForm::ReadOptionsText(TStoredTextList &list)
{
    TFunScope Fun(ThisUnit, "TMainForm::ReadOptionsText");
    Fun.Run([&] {
        ReadFormBounds(list, "Main", "XPos", this, "YSize", "XSize", "YPos");
        // The width stays between 100 and 45% of the window width, with the upper bound never
        // below 100. For a width of 1000 the range is 100 to 450; for a width of 200 it is exactly
        // 100.
        list.ReadInteger("Main",
                         "TreeNavigatorWidth",
                         TreeNavigatorWidth,
                         100,
                         std::max(100, static_cast<int>(0.45 * width())));
        list.ReadInteger("Main",
                         "MPLWidth",
                         PlayListWidth,
                         100,
                         std::max(100, static_cast<int>(0.35 * width())));
        list.ReadInteger("Main", "ViewerHeight", ViewerHeight, 50, std::max(50, height()));
        ReadProgramOptions(list);
        // Each dialog reads its settings only if it has already been created.
        if (FileForm) FileForm->ReadSettings(list);
        if (FileStreamsForm) FileStreamsForm->ReadSettings(list);
        if (FindCommonTextForm) FindCommonTextForm->ReadSettings(list);
        if (StegForm) StegForm->ReadSettings(list);
        if (SearchFileForm) SearchFileForm->ReadSettings(list);
        if (PasswordGeneratorForm) PasswordGeneratorForm->ReadSettings(list);
        if (LocateFileForm) LocateFileForm->ReadSettings(list);
        if (MultiRenameItemForm) MultiRenameItemForm->ReadSettings(list);
        if (TreeNavigatorForm) TreeNavigatorForm->ReadSettings(list);
        if (ConnectPartitionForm) ConnectPartitionForm->ReadSettings(list);
        if (SkinForm) SkinForm->ReadSkin(list, false);
        Containers.ReadTitles(list);
        Containers.LoadAll(OptionsFilesDirectory + "Containers/");
        std::int32_t active = 0;
        // The active board is clamped to a valid index before it is applied.
        list.ReadInteger("Main", "ActiveBoard", active, 0, TBoards::Count - 1);
        Boards.SetActiveBoard(active);
        ReadMediaPlayerOptions(list);
        ReadExtensionLists(list);
    });
}

void TMainForm::WriteOptionsText(TStoredTextList &list)
{
    TFunScope Fun(ThisUnit, "TMainForm::WriteOptionsText");
    Fun.Run([&] {
        // Sections and keys written by other parts of the program stay as they were read.
        WriteFormBounds(list, "Main", "XPos", this, "YSize", "XSize", "YPos");
        list.WriteInteger("Main", "TreeNavigatorWidth", TreeNavigatorWidth);
        list.WriteInteger("Main", "MPLWidth", PlayListWidth);
        list.WriteInteger("Main", "ViewerHeight", ViewerHeight);
        // The second argument is false only while the base copy is being written.
        WriteProgramOptions(list, !WritingOptionsBase);
        if (FileForm) FileForm->WriteSettings(list);
        if (FileStreamsForm) FileStreamsForm->WriteSettings(list);
        if (FindCommonTextForm) FindCommonTextForm->WriteSettings(list);
        if (StegForm) StegForm->WriteSettings(list);
        if (SearchFileForm) SearchFileForm->WriteSettings(list);
        if (PasswordGeneratorForm) PasswordGeneratorForm->WriteSettings(list);
        if (LocateFileForm) LocateFileForm->WriteSettings(list);
        if (MultiRenameItemForm) MultiRenameItemForm->WriteSettings(list);
        if (TreeNavigatorForm) TreeNavigatorForm->WriteSettings(list);
        if (ConnectPartitionForm) ConnectPartitionForm->WriteSettings(list);
        if (SkinForm) SkinForm->WriteSkin(list, false);
        Containers.WriteTitles(list);
        // The containers another instance saved meanwhile keep their files unless this one
        // changed them.
        if (!WritingOptionsBase)
            SaveChangedContainers(Containers, OptionsFilesDirectory + "Containers/", OptionsBase.Containers);
        list.WriteInteger("Main", "ActiveBoard", Boards.ActiveBoard);
        WriteMediaPlayerOptions(list);
        WriteExtensionLists(list);
    });
}

// The boards are copied before reading and put back if the file proves damaged. The histories are
// replaced only after a successful read of a version 3 or later file.
void TMainForm::ReadOptionsData(TStreamStorage &storage, std::int32_t version)
{
    TFunScope Fun(ThisUnit, "TMainForm::ReadOptionsData");
    Fun.Run([&] {
        const int fileVersion = std::clamp(version, 0, OptionsDataVersion);
        TStorageReader reader(storage, Fun);
        if (fileVersion >= 1 && fileVersion <= 3) reader.Skip(OldBlockSize);
        const std::vector<TBoardData> before(Boards.Items, Boards.Items + TBoards::Count);
        Boards.ReadBoards(reader, fileVersion);
        THistory paths;
        THistory files;
        if (fileVersion >= 3) ReadHistories(reader, paths, files);
        if (reader.Failed) {
            // A damaged file leaves the boards as they were before it was read.
            std::copy(before.begin(), before.end(), Boards.Items);
            return;
        }
        if (fileVersion >= 3) {
            PathsHistory = paths;
            FilesHistory = files;
        }
        // Each board's active title becomes its default title after a good load.
        for (TBoardData &board : Boards.Items)
            std::copy(std::begin(board.ActiveTitle),
                      std::end(board.ActiveTitle),
                      std::begin(board.DefaultTitle));
        Boards.LoadColumns(false);
    });
}

void TMainForm::WriteOptionsData(TStreamStorage &storage)
{
    TFunScope Fun(ThisUnit, "TMainForm::WriteOptionsData");
    Fun.Run([&] {
        // The columns are stored into the boards first, so the merge compares their current bytes.
        // The merge then runs before writing, so the file gets the merged content.
        Boards.StoreColumns();
        MergeOptionsDataWithFile();
        Boards.WriteBoards(storage);
        WriteHistories(storage);
    });
}

void TMainForm::Com_Options()
{
    TFunScope Fun(ThisUnit, "TMainForm::Com_Options");
    Fun.Run([&] {
        if (!OptionsForm) {
            OptionsForm = new TOptionsForm(this);
            // The pointer is cleared when the dialog is destroyed, so the next call creates a
            // fresh one.
            QObject::connect(OptionsForm, &QObject::destroyed, [] { OptionsForm = nullptr; });
        }
        // If the dialog returns false, nothing is applied.
        if (!OptionsForm->Dialog(Boards.Active().ShowTreeNavigator)) return;
        PictureCache.ByteLimit = ProgramOptions.MaxPictureCacheSize;
        Reset(false);
        ExpandTreeToBoardPath();
        Boards.LayoutButtons(ProgramOptions.VisibleBoards, ProgramOptions.BoardsBarRows, -1, -1);
        ViewerPlugins.LoadViewerPlugins(ProgramOptions.ActivatePlugins,
                                        ProgramOptions.ViewerPluginActive,
                                        ProgramOptions.ViewerPluginName,
                                        PluginsDirectory());
        // If loading the viewer plugins failed, the focus is left alone and the scope shows the
        // failure.
        if (Fun.CalleeFailed()) return;
        FocusColumn(-1, false);
    });
    Fun.ShowIfFailed("Failed to apply options.");
}

void TMainForm::SetupBoards()
{
    Boards.Setup(*this, BoardButtonsBar);
    BoardsButton->OnMouseDown = [this](QMouseEvent *event) {
        // Only the left button opens the boards menu.
        if (event->button() == Qt::LeftButton) Boards.ShowMenu(BoardsButton, event->modifiers());
    };
}

bool TMainForm::ShowBoardByShortcut(char key)
{
    const int index = Boards.FindBoardByShortcut(key);
    // A negative index means no board has this shortcut; the false result tells the caller the key
    // was not handled.
    if (index < 0) return false;
    Boards.ShowBoard(index);
    return true;
}

void TMainForm::Com_EditBoardProperties()
{
    Boards.EditBoardProperties();
}
