// The properties dialog of a file or folder: what the item is and where, its size, times, owner,
// permissions, access control entries and streams, and the changes applied on "&Okay".
#include "app/properties/PropertiesDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "app/properties/FolderSizeCount.h"
#include "app/streams/FileStreamsDialog.h"
#include "platform/CallerBridge.h"
#include "platform/DesktopApplications.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/IoWorkers.h"
#include "platform/System.h"
#include "platform/Xattr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace {

// Unit name given to every TFunScope here, so a failure report tells which dialog raised it.
constexpr const char *ThisUnit = "PropertiesDialog";
// The dialog's result when "&Streams" closed it to open the streams editor.
constexpr int StreamsResult = 2;
// The files a failure report names; the rest are counted.
constexpr std::size_t ListedFailures = 20;
// The head of a file that the type is guessed from, with its name.
constexpr std::size_t TypeHeadSize = 4096;
// How often the running figure of a count is shown.
constexpr int CountRefreshMilliseconds = 100;
// How long the dialog waits for a file system to tell the item's facts.
constexpr int FactsPatienceMilliseconds = 1000;
// How long applying changes works before its window with Cancel shows.
constexpr int ChangePatienceMilliseconds = 300;

// Twelve captions in the order BitOf numbers the boxes: the three special bits, then read, write
// and execute for owner, group and others; the constructor places box i at row i / 3, column i % 3
// + 1, so each grid row is one of the four row captions.
const char *const PermissionCaptions[12] = {"Set user ID", "Set group ID", "Sticky",
                                            "Read", "Write", "Execute",
                                            "Read", "Write", "Execute",
                                            "Read", "Write", "Execute"};

// The bit of check box i: 04000, 02000, 01000, then 0400 down to 01.
std::uint32_t BitOf(std::size_t box)
{
    // Examples: box 1 gives 04000 >> 1 = 02000 (set group ID); box 7 gives 0400 >> 4 = 020 (group
    // write); box 11 gives 0400 >> 8 = 01 (others execute).
    return box < 3 ? 04000u >> box : 0400u >> (box - 3);
}

std::string TimeText(std::int64_t seconds, std::uint32_t nanoseconds)
{
    // The raw seconds and nanoseconds are first turned into the program's own time value, then its
    // long date and long time texts are joined with one space.
    const double time = ConvertFileTime(RawFileTime(seconds, nanoseconds));
    return LongDateText(time) + " " + LongTimeText(time);
}

// A partition title stands for its mount point.
// Everything the dialog shows of the item that its file system tells; runs on an I/O worker.
void ReadFacts(const std::string &path, TPropertiesForm::TFacts &facts)
{
    // On failure the errno is kept in the record and Read stays false, so Load can report the
    // worker's error on the window's thread.
    if (!Platform::ReadFileProperties(path, facts.Properties)) {
        facts.Error = errno;
        return;
    }
    facts.Read = true;
    // Nothing more is read for a link: its head, access control and streams stay empty, and
    // ShowStreams treats a link as having none.
    if (facts.Properties.IsSymbolicLink) {
        Platform::ReadSymbolicLink(path, facts.LinkTarget);
        return;
    }
    if (!facts.Properties.IsDirectory) {
        // A FIFO or a device is never opened.
        const int handle = Platform::OpenForReading(path);
        // An item that cannot be opened leaves Head empty, so ShowType guesses its type with no
        // data.
        if (handle >= 0) {
            facts.Head.assign(TypeHeadSize, '\0');
            const std::int64_t read = Platform::ReadFully(handle, facts.Head.data(), facts.Head.size());
            // The buffer is cut to what actually arrived: a 100-byte file leaves 100 bytes, and a
            // failed read (zero or negative) leaves none.
            facts.Head.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
            Platform::CloseHandle(handle);
        }
    }
    Platform::AccessControlEntries(path, facts.AccessControl);
    // StreamsListed records whether listing worked at all, so ShowStreams can tell a count of zero
    // from a file system that keeps no streams.
    facts.StreamsListed = Platform::ListUserAttributes(path, facts.Streams);
}

// A drive title loses its first character; longer titles go through ExcludeTrailingBackslash,
// while a one-character title such as "/" is kept as it is, so the root stays "/".
std::string PathOfTitle(const std::string &title)
{
    if (IsDrivePath(title)) return title.substr(1);
    return title.size() > 1 ? ExcludeTrailingBackslash(title) : title;
}

// Values can be selected and copied with the mouse, and they wrap, so a long path or link target
// grows the row downwards instead of widening the dialog.
QLabel *ValueLabel()
{
    auto *label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The one properties dialog, made lazily by ShowFileProperties and set back to null when Qt
// destroys it.
TPropertiesForm *PropertiesForm = nullptr;

TPropertiesForm::TPropertiesForm(QWidget *parent)
    : QDialog(parent), NameLabel(ValueLabel()), TypeLabel(ValueLabel()), LocationLabel(ValueLabel()),
      SizeLabel(ValueLabel()), CancelCountButton(new QPushButton(QStringLiteral("Cancel"))),
      CreatedLabel(ValueLabel()), ModifiedLabel(ValueLabel()), AccessedLabel(ValueLabel()),
      LinkTargetLabel(ValueLabel()), OwnerComboBox(new QComboBox), GroupComboBox(new QComboBox),
      OctalEdit(new QLineEdit), ApplyToContentsCheckBox(new QCheckBox(QStringLiteral("Apply to the folder's contents"))),
      AclLabel(new QLabel(QStringLiteral("Access control:"))), AclMemo(new QPlainTextEdit),
      StreamsLabel(ValueLabel()), StreamsButton(new QPushButton(QStringLiteral("&Streams"))),
      OpensWithLabel(ValueLabel()), OkayButton(new QPushButton(QStringLiteral("&Okay"))),
      CancelButton(new QPushButton(QStringLiteral("&Cancel"))), CountTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    // Caption in column 0, aligned to the top so it stays level with the first line of a wrapped
    // value; value in column 1; an optional button in column 2; then the next row.
    const auto addRow = [&](const char *caption, QWidget *value, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow("Name:", NameLabel);
    addRow("Type:", TypeLabel);
    addRow("Location:", LocationLabel);
    addRow("Size:", SizeLabel, CancelCountButton);
    addRow("Created:", CreatedLabel);
    addRow("Modified:", ModifiedLabel);
    addRow("Accessed:", AccessedLabel);
    addRow("Link target:", LinkTargetLabel);
    addRow("Owner:", OwnerComboBox);
    addRow("Group:", GroupComboBox);
    addRow("Streams:", StreamsLabel, StreamsButton);
    addRow("Opens with:", OpensWithLabel);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *permissions = new QGroupBox(QStringLiteral("Permissions"));
    auto *boxes = new QGridLayout(permissions);
    const char *const rows[] = {"Special:", "Owner:", "Group:", "Others:"};
    for (int r = 0; r < 4; ++r) boxes->addWidget(new QLabel(QString::fromUtf8(rows[r])), r, 0);
    // Each box reports clicks to PermissionCheckBoxClick, which keeps the octal field in step with
    // the boxes.
    for (std::size_t i = 0; i < PermissionCheckBoxes.size(); ++i) {
        PermissionCheckBoxes[i] = new QCheckBox(QString::fromUtf8(PermissionCaptions[i]));
        boxes->addWidget(PermissionCheckBoxes[i], static_cast<int>(i / 3), static_cast<int>(i % 3) + 1);
        connect(PermissionCheckBoxes[i], &QCheckBox::clicked, this, &TPropertiesForm::PermissionCheckBoxClick);
    }
    boxes->addWidget(new QLabel(QStringLiteral("Octal:")), 4, 0);
    // Four digits are enough for the largest mode the boxes can hold, 07777.
    OctalEdit->setMaxLength(4);
    boxes->addWidget(OctalEdit, 4, 1);
    boxes->addWidget(ApplyToContentsCheckBox, 5, 0, 1, 4);
    layout->addWidget(permissions);
    AclMemo->setReadOnly(true);
    AclMemo->setMaximumHeight(90);
    layout->addWidget(AclLabel);
    layout->addWidget(AclMemo);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkayButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    OkayButton->setDefault(true);
    // Okay accepts and Cancel rejects; together with StreamsButton's done(StreamsResult), these
    // are the three results Dialog tells apart.
    connect(OkayButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(OctalEdit, &QLineEdit::textEdited, this, &TPropertiesForm::OctalEditChange);
    connect(CancelCountButton, &QPushButton::clicked, this, &TPropertiesForm::CancelCountButtonClick);
    connect(StreamsButton, &QPushButton::clicked, this, &TPropertiesForm::StreamsButtonClick);
    // While a folder is counted, CountTimerTimer shows the running totals every 100 ms.
    CountTimer->setInterval(CountRefreshMilliseconds);
    connect(CountTimer, &QTimer::timeout, this, &TPropertiesForm::CountTimerTimer);
    resize(520, 640);
}

TPropertiesForm::~TPropertiesForm() = default;

bool TPropertiesForm::Dialog(const std::string &title)
{
    int result = QDialog::Rejected;
    {
        TFunScope Fun(ThisUnit, "TPropertiesForm::Dialog");
        Fun.Run([&] {
            Load(title);
            if (Fun.CalleeFailed()) return;
            // exec blocks until the dialog closes; then the timer stops and Count is reset, and
            // destroying the counter asks its walk to stop without waiting for it.
            result = exec();
            CountTimer->stop();
            Count.reset();
        });
        Fun.ShowIfFailed("Failed to show properties.");
    }
    // The streams editor opens only after the properties dialog has closed, on the same Path;
    // false is returned because nothing was applied here.
    if (result == StreamsResult && FileStreamsForm) {
        TFunScope Fun(ThisUnit, "TPropertiesForm::StreamsButtonClick");
        Fun.Run([&] {
            FileStreamsForm->Dialog(Path, omPlain);
            Fun.CalleeFailed();
        });
        Fun.ShowIfFailed("Failed to edit the streams of the file.");
        return false;
    }
    // A closing by Cancel, Escape or a failed Load gives Rejected and changes nothing.
    if (result != QDialog::Accepted) return false;
    TFunScope Fun(ThisUnit, "TPropertiesForm::OkayButtonClick");
    Fun.Run([&] {
        ApplyChanges();
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to apply properties.");
    // True once Okay was pressed, even when applying failed; the failure has already been shown by
    // ShowIfFailed.
    return true;
}

void TPropertiesForm::Load(const std::string &title)
{
    TFunScope Fun(ThisUnit, "TPropertiesForm::Load");
    Fun.Run([&] {
        // A new Load drops any count left from before, so an old walk cannot write into the new
        // item's Size line.
        Path = PathOfTitle(title);
        Count.reset();
        CountTimer->stop();
        // The facts are read on an I/O worker: a file system that does not answer leaves the
        // window answering, and the dialog says so instead of opening.
        auto facts = std::make_shared<TFacts>();
        // The worker writes into its own shared record rather than into the dialog, so a job
        // dropped after the wait can still finish without touching a dialog that has moved on.
        const std::shared_ptr<Platform::TIoJob> job = Platform::RunOnIoWorker(
            [facts, path = Path] { ReadFacts(path, *facts); }, nullptr, FactsPatienceMilliseconds);
        // After 1000 ms with no answer the job is abandoned and the dialog does not open.
        if (!job->Wait(FactsPatienceMilliseconds)) {
            job->Drop();
            Fun.Raise("The file system does not answer.", Path);
            return;
        }
        // The job is dropped on success too, and the facts are copied out of the shared record
        // only after it has answered.
        job->Drop();
        Facts = *facts;
        if (!Facts.Read) {
            // The worker's errno is put back so RaiseLastError describes the worker's failure and
            // not some later call's.
            errno = Facts.Error;
            Fun.RaiseLastError("Failed to open file.", Path);
            return;
        }
        Properties = Facts.Properties;
        setWindowTitle(Q("Properties of \"" + ExtractName(Path == "/" ? std::string("/") : Path) + "\""));
        // The root shows "/" as its name and an empty location; any other path is split into name
        // and folder.
        NameLabel->setText(Q(Path == "/" ? Path : ExtractName(Path)));
        LocationLabel->setText(Q(Path == "/" ? std::string() : ExtractDirectory(Path)));
        ShowType();
        ShowSize();
        ShowTimes();
        ShowOwners();
        ShowPermissions();
        ShowAccessControl();
        ShowStreams();
        OkayButton->setFocus();
    });
}

void TPropertiesForm::ShowType()
{
    const QMimeDatabase database;
    QMimeType type;
    if (Properties.IsSymbolicLink)
        type = database.mimeTypeForName(QStringLiteral("inode/symlink"));
    else if (Properties.IsDirectory)
        type = database.mimeTypeForName(QStringLiteral("inode/directory"));
    else if (!Properties.IsRegular) {
        // A pipe, socket or device is told by its kind, never by its name.
        const mode_t mode = Properties.Mode;
        // The kind comes from the mode bits alone; anything that is not a FIFO, socket or block
        // device is taken as a character device.
        type = database.mimeTypeForName(QString::fromLatin1(S_ISFIFO(mode)   ? "inode/fifo"
                                                            : S_ISSOCK(mode) ? "inode/socket"
                                                            : S_ISBLK(mode)  ? "inode/blockdevice"
                                                                             : "inode/chardevice"));
    } else {
        // The name and the head of the file (a name need not be UTF-8).
        type = database.mimeTypeForFileNameAndData(Q(ExtractName(Path)), QByteArray::fromStdString(Facts.Head));
    }
    // Shown as the type's description followed by its name in parentheses, for example "...
    // (text/plain)".
    TypeLabel->setText(type.comment() + QStringLiteral(" (") + type.name() + QStringLiteral(")"));
    LinkTargetLabel->setText(QString());
    if (Properties.IsSymbolicLink) LinkTargetLabel->setText(Q(Facts.LinkTarget));
    // The type and all its ancestors are asked for, so an application registered only for a parent
    // type is still found; the first application returned is shown.
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString &ancestor : type.allAncestors()) types.push_back(ancestor.toStdString());
    const auto applications = Platform::ApplicationsForMimeTypes(types);
    OpensWithLabel->setText(applications.empty() ? QStringLiteral("No application")
                                                 : Q(applications.front().Name));
}

void TPropertiesForm::ShowSize()
{
    // A folder's size comes from a background count; any other item shows its size at once, with
    // the count's Cancel button hidden.
    if (Properties.IsDirectory) {
        StartCount();
        return;
    }
    CancelCountButton->setVisible(false);
    SizeLabel->setText(Q(SizeText(Properties.Size)));
}

void TPropertiesForm::ShowTimes()
{
    // Files on a file system that keeps no birth time say so instead of showing a made-up date.
    CreatedLabel->setText(Properties.HasBirthTime
                              ? Q(TimeText(Properties.BornSeconds, Properties.BornNanoseconds))
                              : QStringLiteral("Not kept by this file system"));
    ModifiedLabel->setText(Q(TimeText(Properties.ModifiedSeconds, Properties.ModifiedNanoseconds)));
    AccessedLabel->setText(Q(TimeText(Properties.AccessedSeconds, Properties.AccessedNanoseconds)));
}

void TPropertiesForm::ShowOwners()
{
    // The superuser is offered every user and group; the owner is offered the groups it belongs
    // to; anyone else gets only the current values, with both boxes disabled.
    const std::uint32_t me = Platform::EffectiveUser();
    const bool root = me == 0;
    OwnerComboBox->clear();
    GroupComboBox->clear();
    // Only the superuser gives a file away; its owner picks among the groups it belongs to.
    std::vector<Platform::TAccount> users, groups;
    if (root) users = Platform::AllUsers();
    if (root) groups = Platform::AllGroups();
    else if (me == Properties.Owner)
        for (const std::uint32_t group : Platform::OwnGroups()) groups.push_back({group, Platform::GroupName(group)});
    // If the current id is missing from the offered list it is put first, so the selection always
    // matches the file; a user with no list sees just the current owner and group.
    const auto fill = [](QComboBox *box, std::vector<Platform::TAccount> accounts, std::uint32_t current,
                         const std::string &currentName) {
        if (std::none_of(accounts.begin(), accounts.end(), [&](const auto &a) { return a.Id == current; }))
            accounts.insert(accounts.begin(), {current, currentName});
        for (const Platform::TAccount &account : accounts)
            box->addItem(Q(account.Name), QVariant::fromValue(account.Id));
        // The current owner or group is selected by its id stored as item data, not by its name.
        box->setCurrentIndex(box->findData(QVariant::fromValue(current)));
    };
    fill(OwnerComboBox, users, Properties.Owner, Platform::UserName(Properties.Owner));
    fill(GroupComboBox, groups, Properties.Group, Platform::GroupName(Properties.Group));
    OwnerComboBox->setEnabled(root);
    GroupComboBox->setEnabled(root || me == Properties.Owner);
}

void TPropertiesForm::ShowPermissions()
{
    // Only the superuser or the file's owner may edit the permission boxes and the octal field.
    const bool mine = Platform::EffectiveUser() == 0 || Platform::EffectiveUser() == Properties.Owner;
    // A symbolic link has no permissions of its own.
    const bool changeable = mine && !Properties.IsSymbolicLink;
    // While Syncing is set, PermissionCheckBoxClick and OctalEditChange return at once, so loading
    // the mode is not copied back into the other control.
    Syncing = true;
    for (std::size_t i = 0; i < PermissionCheckBoxes.size(); ++i) {
        PermissionCheckBoxes[i]->setChecked((Properties.Mode & BitOf(i)) != 0);
        PermissionCheckBoxes[i]->setEnabled(changeable);
    }
    // Masking with 07777 drops the file type bits and keeps only what the boxes and the octal
    // field show.
    OctalEdit->setText(Q(OctalText(Properties.Mode & 07777)));
    OctalEdit->setEnabled(changeable);
    Syncing = false;
    ApplyToContentsCheckBox->setChecked(false);
    // Apply to the contents starts unchecked on every load and can be ticked only for a folder.
    ApplyToContentsCheckBox->setEnabled(Properties.IsDirectory);
}

void TPropertiesForm::ShowAccessControl()
{
    const std::vector<std::string> &entries = Facts.AccessControl;
    std::string text;
    // Entries are shown one per line; the label and the memo are both hidden when there are no
    // entries.
    for (const std::string &entry : entries) text += (text.empty() ? "" : "\n") + entry;
    AclMemo->setPlainText(Q(text));
    AclLabel->setVisible(!entries.empty());
    AclMemo->setVisible(!entries.empty());
}

void TPropertiesForm::ShowStreams()
{
    const std::vector<std::string> &names = Facts.Streams;
    const bool listed = !Properties.IsSymbolicLink && Facts.StreamsListed;
    // A count of 0 means listing worked and found no streams; a link, or a failed listing, says
    // the file system has none.
    StreamsLabel->setText(listed ? Q(std::to_string(names.size()) + (names.size() == 1 ? " named stream" : " named streams"))
                                 : QStringLiteral("None on this file system"));
    // The streams editor works on files.
    StreamsButton->setEnabled(Properties.IsRegular && FileStreamsForm != nullptr);
}

// Assigning Count destroys any earlier counter, which asks its walk to stop before the new one
// begins.
void TPropertiesForm::StartCount()
{
    SizeLabel->setText(QStringLiteral("Counting..."));
    CancelCountButton->setVisible(true);
    CancelCountButton->setEnabled(true);
    Count = std::make_unique<TFolderSizeCount>(Path);
    CountTimer->start();
}

// With no counter, an empty total is returned.
Platform::TTreeCount TPropertiesForm::CountSoFar() const
{
    return Count ? Count->Snapshot().Count : Platform::TTreeCount();
}

// True only while a counter exists and its walk has not ended; a cancelled walk counts as running
// until its thread returns.
bool TPropertiesForm::Counting() const
{
    return Count && !Count->Snapshot().Finished;
}

void TPropertiesForm::CountTimerTimer()
{
    if (!Count) return;
    const TFolderSizeCount::TSnapshot snapshot = Count->Snapshot();
    // An error replaces the totals entirely; otherwise " (cancelled)" or " (counting...)" is
    // added, in that order of precedence.
    std::string text = CountText(snapshot.Count);
    if (snapshot.Error != 0)
        text = "The folder could not be read: " + Platform::SystemErrorText(snapshot.Error);
    else if (snapshot.Cancelled)
        text += " (cancelled)";
    else if (!snapshot.Finished)
        text += " (counting...)";
    SizeLabel->setText(Q(text));
    // The timer keeps running until the walk ends, even after Cancel, because a cancelled walk
    // only stops at its next entry.
    if (!snapshot.Finished) return;
    CountTimer->stop();
    CancelCountButton->setEnabled(false);
}

// Cancel asks the walk to stop and marks it cancelled; the totals already counted stay on screen.
void TPropertiesForm::CancelCountButtonClick()
{
    if (Count) Count->Cancel();
    CancelCountButton->setEnabled(false);
}

void TPropertiesForm::StreamsButtonClick()
{
    // Closes the dialog with StreamsResult, so Dialog opens the streams editor once this dialog
    // has closed.
    done(StreamsResult);
}

// Rebuilds the mode from the twelve boxes; for example, Read, Write and Execute for the owner plus
// Read for the group and for others give 0744.
std::uint32_t TPropertiesForm::CheckedMode() const
{
    std::uint32_t mode = 0;
    for (std::size_t i = 0; i < PermissionCheckBoxes.size(); ++i)
        if (PermissionCheckBoxes[i]->isChecked()) mode |= BitOf(i);
    return mode;
}

void TPropertiesForm::PermissionCheckBoxClick()
{
    // Setting Syncing here stops OctalEditChange from reacting to the text set on the next line.
    if (Syncing) return;
    Syncing = true;
    OctalEdit->setText(Q(OctalText(CheckedMode())));
    Syncing = false;
}

void TPropertiesForm::OctalEditChange()
{
    if (Syncing) return;
    std::uint32_t mode = 0;
    // When ParseOctal rejects the text, the boxes keep their state until the field holds a valid
    // mode.
    if (!ParseOctal(S(OctalEdit->text()), mode)) return;
    Syncing = true;
    for (std::size_t i = 0; i < PermissionCheckBoxes.size(); ++i)
        PermissionCheckBoxes[i]->setChecked((mode & BitOf(i)) != 0);
    Syncing = false;
}

std::uint32_t TPropertiesForm::SelectedOwner() const
{
    // The owner id is stored as item data by ShowOwners; the group id is read the same way.
    return OwnerComboBox->currentData().toUInt();
}

std::uint32_t TPropertiesForm::SelectedGroup() const
{
    return GroupComboBox->currentData().toUInt();
}

void TPropertiesForm::ApplyChanges()
{
    TFunScope Fun(ThisUnit, "TPropertiesForm::ApplyChanges");
    Fun.Run([&] {
        // An owner or group left as it was becomes NoChange, so ChangeOwner does not touch it.
        const std::uint32_t owner = SelectedOwner() == Properties.Owner ? Platform::NoChange : SelectedOwner();
        const std::uint32_t group = SelectedGroup() == Properties.Group ? Platform::NoChange : SelectedGroup();
        const std::uint32_t oldMode = Properties.Mode & 07777;
        const bool link = Properties.IsSymbolicLink;
        // A link keeps its old mode, so the mode step below never runs for it.
        const std::uint32_t newMode = link ? oldMode : CheckedMode();
        const bool owners = owner != Platform::NoChange || group != Platform::NoChange;
        // The contents are changed only for a folder with the box ticked and with a new mode or a
        // new owner or group to apply.
        const bool contents =
            Properties.IsDirectory && ApplyToContentsCheckBox->isChecked() && (newMode != oldMode || owners);
        // The changes are made on a thread of their own: a file system that does not answer, or
        // a large tree below the folder, never holds the window, which offers Cancel after a
        // moment.
        const auto failures = std::make_shared<std::vector<Platform::TPathFailure>>();
        const auto bridge = std::make_shared<Platform::TCallerBridge>();
        // Everything the change needs is captured by value or through shared_ptr, so the thread
        // can keep running after the window has stopped waiting for it.
        const auto change = [failures, bridge, path = Path, owner, group, oldMode, newMode, link, owners, contents] {
            if (owners && !Platform::ChangeOwner(path, owner, group)) failures->push_back({path, errno});
            // A change of owner clears the set-id bits: the mode is set again afterwards.
            if (!link && (newMode != oldMode || (owners && (oldMode & 06000))) && !Platform::ChangeMode(path, newMode))
                failures->push_back({path, errno});
            if (contents)
                Platform::ChangeTreeContents(path, ContentsChangeOf(oldMode, newMode, owner, group), *failures,
                                             [bridge] { return !bridge->Cancelled.load(); });
        };
        // Minimum and maximum of 0 make a busy indicator without a percentage; with a minimum
        // duration of 300 ms, changes that end sooner never show the window.
        QProgressDialog progress(QStringLiteral("Changing properties\u2026"), QStringLiteral("&Cancel"), 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(ChangePatienceMilliseconds);
        // RunWithProgressWindow returns false when the change did not end, which is reported as a
        // file system that does not answer.
        const bool ended = RunWithProgressWindow(bridge, change, progress);
        if (!ended) {
            Fun.Raise("The file system does not answer.", Path);
            return;
        }
        if (failures->empty()) return;
        // The report names the first 20 failed files and counts the rest; the first failure's
        // error is passed with it.
        Fun.Raise("Some files could not be changed.", FailuresText(*failures, ListedFailures), {},
                  failures->front().Error);
    });
}

void ShowFileProperties(const std::string &title, QWidget *parent)
{
    // The form is made once, with the first caller's parent, and reused afterwards; the destroyed
    // handler resets the pointer so a later call makes a new one.
    if (!PropertiesForm) {
        PropertiesForm = new TPropertiesForm(parent);
        QObject::connect(PropertiesForm, &QObject::destroyed, [] { PropertiesForm = nullptr; });
    }
    PropertiesForm->Dialog(title);
}
