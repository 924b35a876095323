// The file operation dialog: one operation ("Copy", "Move", "Delete", "Recycle", "Convert
// picture", "Copy as link", "Compare", "Clip title of") on a column's selection, its focused
// item or its directory, in a counting pass and a performing pass.
#pragma once

#include "Libraries/MemoryStorage.h"
#include "Libraries/MyTime.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TColumn;
class TStoredTextList;
class TFunScope;
class TFunStatContext;
struct TFileAt;
namespace Platform {
class TCallerBridge;
}
#include "platform/Archive.h"
#include "platform/TreeWalk.h"

#include <map>

// The information line of a run: the counters, the size, the elapsed time and, when known,
// the fraction of the current file (negative: none).
std::string FileOperationInfoText(int errors,
                                  int directories,
                                  int files,
                                  std::uint64_t processedSize,
                                  double elapsedSeconds,
                                  double fileFraction);
// The wildcard list a named filter stands for ("All files", "Text files", ...); any other text
// is the filter as typed.
std::string ResolveNamedFilter(const std::string &filter);
// The question before files go where their named streams cannot follow; true to go on.
bool AskToLeaveStreams();
// A prefix a file name may begin with: without "/" or a NUL byte, and neither "." nor "..".
bool IsValidNamePrefix(const std::string &prefix);
// The operations that put a prefix before the names they make.
bool OperationAllowsPrefix(const std::string &operation);
// A file "Convert picture" takes: one a decoder or a viewer plug-in reads.
bool IsConvertiblePicture(const std::string &name);

// One item the operation starts from: a title, whether it is a directory to enter, and its
// position in the source column (-1 for none).
struct TFileOperationItem
{
    std::string Title;
    bool IsDirectory = false;
    int Index = -1;
};

enum TPrefixMode
{
    pmNone,
    pmAdd,
    pmReplace
};

// Which of the four Okay buttons started the run.
enum TOkayKind
{
    okOkay,
    okNoErrors,
    okAddPrefix,
    okReplacePrefix
};

class TFileForm : public QDialog
{
public:
    explicit TFileForm(QWidget *parent = nullptr);
    ~TFileForm() override;

    // Opens the dialog on the column's selection (or its focused item, or its directory when
    // processSourceItself); true when it closed with OK.
    bool Dialog(bool needsDestination,
                const std::string &operation,
                bool fromDrop,
                bool processSourceItself,
                const std::string &prefix,
                const std::string &destination,
                const std::string &sourceDirectory,
                int focusedIndex,
                TColumn *column);
    // Sets up a run on the items (the selection when selected, else the one focused item)
    // without a column; Dialog does the same for its column. False when there is nothing to do.
    bool Prepare(bool needsDestination,
                 const std::string &operation,
                 bool fromDrop,
                 bool processSourceItself,
                 const std::string &prefix,
                 const std::string &destination,
                 const std::string &sourceDirectory,
                 const std::vector<TFileOperationItem> &items,
                 bool selected);
    // The work behind the Okay buttons: validation, the counting pass, the questions, the
    // performing pass and the summary.
    void OnOkay(TOkayKind kind);

    // The run.
    std::string operation, operationAtStart;
    TColumn *sourceColumn = nullptr;
    int focusedIndex = -1;
    std::string sourcePath, destinationPath;
    bool processSourceItself = false;
    std::string currentSource, currentDestination;
    TPrefixMode prefixMode = pmNone;
    bool suppressErrors = false;
    bool counting = false;
    // Set on the window's thread (Cancel, Abort) and read by the walk on its own.
    std::atomic<bool> stop{false};
    int errors = 0, directories = 0, files = 0, commonFiles = 0, newerFiles = 0;
    std::uint64_t processedSize = 0, requiredSize = 0;
    bool encryptedFound = false;
    int streamsFound = 0;
    // The user agreed that streams the destination cannot keep stay behind.
    bool leaveStreams = false;
    std::string includeFilter, excludeFilter;
    std::string prefix;
    std::string pictureExtension, pictureEncoder;
    double pictureQuality = 1;
    TMemoryStorage clipboardText;
    TCrono refreshWatch, elapsedWatch;
    // The fraction of the current file copied; negative when none is being copied.
    double fileFraction = -1;
    // The items the run starts from, and whether they are the column's selection.
    std::vector<TFileOperationItem> items;
    bool itemsSelected = false;
    // Called after the performing pass handled a selected item (the column deselects it).
    std::function<void(int index)> OnItemDone;
    // The top directory of the run is made under this name instead of its own ("Copy as" of a
    // directory); empty for none. Set by the caller around Dialog.
    std::string topSource, topName;
    // The archive whose members the run copies out (empty for files), and the inner folder the
    // items lie in; set by Dialog from its column, or by the caller around Prepare.
    std::string archive, archiveInner;
    // False keeps the information labels as they are while the run goes on (the benchmark
    // measures the run with and without them).
    bool showProgress = true;

    // The settings kept in the options text file.
    void ReadSettings(TStoredTextList &list);
    void WriteSettings(TStoredTextList &list);

    // Controls.
    QLabel *CurrentInfoLabel;
    QLabel *SourceLabel;
    QLabel *DestinationLabel;
    QLabel *TotalInfoLabel;
    QWidget *OptionsPanel;
    QComboBox *IncludeFilterComboBox;
    QComboBox *ExcludeFilterComboBox;
    QGroupBox *PrefixGroupBox;
    QComboBox *PrefixComboBox;
    QPushButton *NewPrefixByCurrentButton;
    QPushButton *NewPrefixByCreationButton;
    QCheckBox *RecurseSubdirectoriesCheckBox;
    QCheckBox *StopAfterCountCheckBox;
    QCheckBox *IgnoreEncryptionCheckBox;
    QGroupBox *PictureGroupBox;
    QComboBox *PictureFormatComboBox;
    QComboBox *PictureQualityComboBox;
    QCheckBox *NormalizeSizeCheckBox;
    QPushButton *OkayButton;
    QPushButton *OkayNoErrorsButton;
    QPushButton *OkayAddPrefixButton;
    QPushButton *OkayReplacePrefixButton;
    QPushButton *CancelButton;
    QToolButton *ShowOptionsSpeedButton;
    QToolButton *ShowOptionsConvertSpeedButton;

    // Runs the counting or performing pass on a thread of its own; the window's thread keeps the
    // dialog answering and asks the questions. A pass that a file system holds after Cancel is
    // let go of: the run ends with "The file system does not answer.", and the next run waits
    // for it to end.
    // before and after run on the pass's thread around the walk; before may refuse it (false).
    void ProcessAll(const std::function<bool()> &before = {}, const std::function<void()> &after = {});
    void Choose(bool isDirectory, const std::string &path, const std::string &destination);
    // The folder `name` of the source walk's current folder; the destination walk (for the
    // operations that write) stands in the folder destinationParent names.
    void ProcessDir(const std::string &name, const std::string &destinationParent);
    // Converts the picture into the chosen format beside the destination's name, after the
    // overwrite question, and copies its streams.
    void ConvertOnePicture(const std::string &source,
                           const std::string &destination,
                           bool &existed,
                           bool &overwrite);
    // One entry (not a folder, or a link to one) of the source walk's current folder.
    void ProcessFile(const Platform::TWalkEntry &entry, const std::string &destinationDirectory);
    void CopyAsLink(const std::string &source, const std::string &destinationDirectory, bool isDirectory);
    void CheckOperation();
    // Counts the failure of one item and, unless counting or suppressed, shows it; "&Cancel"
    // in the error dialog stops the run.
    void ReportItemError(const std::string &message, const TFunStatContext &context);
    // The fraction of the current file; on the window's thread it also takes waiting input.
    void Progress(double fraction);
    void RefreshInfo();
    std::string InfoText() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool working = false;
    // The pass over the items, on the walk's thread.
    void WalkAll();
    // What the walk reads of the dialog's controls, taken on the window's thread before it.
    bool recurseWithPrefix = false, normalizePictures = false, followMoves = false;
    // What the counting pass found of the destination: its free bytes (negative: unknown) and
    // whether it keeps encryption.
    std::int64_t destinationFree = -1;
    bool destinationEncrypts = true;
    // The selected items the walk has done, handed to OnItemDone on the window's thread.
    std::vector<int> doneItems;
    void DeliverDoneItems();
    // The container item of a moved entry follows it (on the window's thread).
    void FollowMoved(const std::string &source, const std::string &destination);
    // A pass let go of while a file system held it; it still works on this dialog's state.
    std::shared_ptr<Platform::TCallerBridge> heldPass;
    bool prefixUsed = false;
    void ReportIfFailed(TFunScope &Fun, const std::string &message);
    bool NeedsCounting() const;
    bool FiltersInUse() const;
    bool PrefixApplies(const std::string &source) const;
    static std::string RealOf(const std::string &path);
    // Asks the overwrite question; "&Abort" stops the run. A destination this run made is asked
    // about again whatever was answered before.
    bool Confirm(const std::string &source, const std::string &destination, bool &existed, bool &overwrite);
    // What the performing pass made: files and links by device and inode, by name and by name
    // without regard to case (a case-blind file system reaches one file by several names), and
    // the directories it created or moved in whole (everything inside them is its own).
    std::set<std::pair<std::uint64_t, std::uint64_t>> madeFiles;
    std::unordered_set<std::string> madeNames, madeFoldedNames, madeDirectories;
    void ForgetMade();
    void RecordMade(const std::string &destination);
    void RecordMadeDirectory(const std::string &directory);
    bool InsideMadeDirectory(const std::string &path) const;
    bool MadeByThisRun(const std::string &destination, const Platform::TEntryStatus &status) const;
    // The first item whose destination is the item itself; false when none.
    bool FindItemOntoItself(std::string &source, std::string &destination) const;
    // The destination with its links resolved, and how deep ProcessDir is in the tree.
    std::string realDestination;
    int depth = 0;
    // The walk over the current item's tree and the one over the destination (its folder and
    // the folders made below it); destinationError is why the destination could not be opened.
    Platform::TTreeWalk sourceWalk, destinationWalk;
    int destinationError = 0;
    // The copy this run made of each file that has several names (device and inode of the
    // source), so that its other names become names of the copy as well.
    struct TCopiedFile
    {
        std::string Path;
        std::uint64_t Size;
        std::int64_t ModifiedSeconds;
        std::uint32_t ModifiedNanoseconds;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, TCopiedFile> copiedFiles;
    // The existing destination folders already cleared of stale temporaries in this run.
    std::set<std::pair<std::uint64_t, std::uint64_t>> sweptFolders;
    bool WritesDestination() const;
    void SweepDestinationFolder();
    // Copies or moves one file (or link) of the source walk to the destination walk.
    void TransferFile(const Platform::TWalkEntry &entry, const TFileAt &from, const TFileAt &to, bool overwrite);
    // Makes (or finds, when merging) the copy's folder and enters it; false with the failure
    // raised.
    bool EnterDestinationFolder(TFunScope &Fun, const std::string &source, const std::string &name,
                                const std::string &destination);
    // Sends one entry to the trash by its path, once that path is checked to lead to it.
    void RecycleEntry(const Platform::TWalkEntry &entry, const std::string &source);
    // Handles the entries of the source walk's current folder, whose copy is destination.
    void ProcessEntries(TFunScope &Fun, const std::string &destination);
    // Shows the item as the current one; false when the filters leave its name out.
    bool StartItem(const std::string &source, const std::string &destinationDirectory);
    std::string DestinationName(const std::string &name, const std::string &source) const;
    void ResetCounters();
    void UpdateOptionsPanel();
    void SetWorking(bool value);
    void CancelButtonClick();
    void NewPrefixByCurrentButtonClick();
    void NewPrefixByCreationButtonClick();
    double lastEventsTime = 0;
    // The copy out of an archive (FileDialogArchive.cpp): the chosen members below the inner
    // folder, the decision about one member, and the extraction.
    std::uint64_t memberSize = 0;
    std::vector<std::string> ChosenMembers() const;
    Platform::TExtractDecision DecideMember(const Platform::TArchiveMember &member, const std::string &relative,
                                            bool exists);
    void ExtractFromArchive();
};

// The file operation dialog; made by the start-up.
extern TFileForm *FileForm;
