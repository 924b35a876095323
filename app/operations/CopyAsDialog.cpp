// The copy-as dialog: one file copied or moved under a new name, or given another name by a
// hard link.
#include "app/operations/CopyAsDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "Libraries/UtilitiesUi.h"
#include "app/operations/FileDialog.h"
#include "app/main/MainDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// The unit name given to each TFunScope in this file, so that its failures are reported under
// "CopyAsDialog".
constexpr const char *ThisUnit = "CopyAsDialog";

// File systems that keep a single name per file.
bool WithoutHardLinks(const std::string &directory, int code)
{
    // EOPNOTSUPP always counts as a file system without hard links. EPERM counts only when the
    // directory's file system type is one of the single-name types listed, because EPERM alone
    // does not tell that apart from a refused link. Any other code means an ordinary failure.
    if (code == EOPNOTSUPP) return true;
    if (code != EPERM) return false;
    const std::string type = Platform::FileSystemType(directory);
    return type == "vfat" || type == "msdos" || type == "exfat" || type == "iso9660" || type == "udf";
}

// The file has named streams that a copy to the directory would leave behind.
bool StreamsWouldStayBehind(const std::string &source, const std::string &directory)
{
    // A count of zero or below means there is nothing to leave behind. Each probe's status is
    // reset right after it, so a failed probe never turns into a failure of the copy.
    const std::int32_t count = GetFileStreamsCount(source);
    FunStatContext.Reset(fsPerfect);
    if (count <= 0) return false;
    const bool supported = SupportsNamedStreams(directory);
    FunStatContext.Reset(fsPerfect);
    return !supported;
}

} // namespace

// The one shared instance, or null before it is made.
TCopyAsForm *CopyAsForm = nullptr;

TCopyAsForm::TCopyAsForm(QWidget *parent) : QDialog(parent)
{
    // The name box and its three helper buttons sit above a read-only label with both paths. The
    // buttons row ends with "Copy as", which is the default button so that Enter confirms.
    auto *layout = new QVBoxLayout(this);
    NameGroupBox = new QGroupBox(QStringLiteral("New &name"));
    auto *nameLayout = new QGridLayout(NameGroupBox);
    NameComboBox = new QComboBox;
    NameComboBox->setEditable(true);
    // Typing Enter adds nothing to the list. Do puts a confirmed name into the history itself,
    // through AddComboHistory.
    NameComboBox->setInsertPolicy(QComboBox::NoInsert);
    NewPrefixByCurrentButton = new QPushButton(QStringLiteral("By current"));
    NewPrefixByCurrentButton->setToolTip(
        QStringLiteral("Replaces the selected text of the name with a unique prefix made of the current time."));
    NewPrefixByCreationButton = new QPushButton(QStringLiteral("By creation"));
    NewPrefixByCreationButton->setToolTip(QStringLiteral(
        "Replaces the selected text of the name with a unique prefix made of the source's creation time."));
    UseActiveFileNameButton = new QPushButton(QStringLiteral("Active"));
    UseActiveFileNameButton->setToolTip(QStringLiteral("Puts the name of the active file into the box."));
    nameLayout->addWidget(NameComboBox, 0, 0, 1, 3);
    nameLayout->addWidget(NewPrefixByCurrentButton, 1, 0);
    nameLayout->addWidget(NewPrefixByCreationButton, 1, 1);
    nameLayout->addWidget(UseActiveFileNameButton, 1, 2);
    layout->addWidget(NameGroupBox);
    PathsGroupBox = new QGroupBox(QStringLiteral("Paths"));
    auto *pathsLayout = new QVBoxLayout(PathsGroupBox);
    PathsLabel = new QLabel;
    PathsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathsLayout->addWidget(PathsLabel);
    layout->addWidget(PathsGroupBox);
    auto *buttons = new QHBoxLayout;
    CopyButton = new QPushButton(QStringLiteral("Copy as"));
    CopyButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(CopyButton, &QPushButton::clicked, this, &TCopyAsForm::CopyButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewPrefixByCurrentButton, &QPushButton::clicked, this,
            [this] { ReplaceSelectedName(TimeStampText() + "_"); });
    // The creation time comes from the source file on disk. When it cannot be read, the status is
    // cleared and the name is left as it was, with no message.
    connect(NewPrefixByCreationButton, &QPushButton::clicked, this, [this] {
        TFileInfo info;
        info.Load(source);
        if (FunStatContext.IsError()) {
            FunStatContext.Reset(fsPerfect);
            return;
        }
        ReplaceSelectedName(TimeStampText(info.created) + "_");
    });
    // Only the name part of the main window's active title is taken. Without a main window the
    // button does nothing.
    connect(UseActiveFileNameButton, &QPushButton::clicked, this, [this] {
        if (MainForm) NameComboBox->setEditText(Q(ExtractName(MainForm->ActiveColumn().ActiveTitle)));
    });
}

// QLineEdit::insert deletes the selected text before inserting. The prefix therefore replaces the
// selection, or goes in at the cursor when nothing is selected.
void TCopyAsForm::ReplaceSelectedName(const std::string &text)
{
    NameComboBox->lineEdit()->insert(Q(text));
}

std::string TCopyAsForm::Name() const
{
    return NameComboBox->currentText().toStdString();
}

// The modes are stored in fields, because Do reads them when the confirm button is pressed. A
// last-numbered run starts from proposedName; any other run starts from the source's own name.
bool TCopyAsForm::Dialog(const std::string &sourceTitle,
                         const std::string &destination,
                         bool lastNumbered,
                         bool move,
                         bool hardLink,
                         const std::string &proposedName)
{
    bool result = false;
    TFunScope Fun(ThisUnit, "TCopyAsForm::Dialog");
    Fun.Run([&] {
        source = sourceTitle;
        // With a trailing delimiter, Do can join destinationDirectory and the name directly.
        destinationDirectory = IncludeTrailingBackslash(destination);
        moveMode = move;
        lastNumberedMode = lastNumbered;
        hardLinkMode = hardLink;
        const std::string verb = move ? "Move as" : "Copy as";
        setWindowTitle(Q(hardLink ? std::string("Copy as hard-link") : verb + (lastNumbered ? " last numbered" : "")));
        CopyButton->setText(Q(verb + (lastNumbered ? " last" : "")));
        NameComboBox->setEditText(Q(lastNumbered ? proposedName : ExtractName(sourceTitle)));
        PathsLabel->setText(Q("* Source: " + sourceTitle + "\n* Destination: " + destinationDirectory));
        NewPrefixByCreationButton->setEnabled(!archiveMember);
        // Run once exec has started the dialog's event loop, so the focus and the whole-name
        // selection land on the shown box. The first key typed then replaces the entire name.
        QTimer::singleShot(0, NameComboBox, [this] {
            NameComboBox->setFocus();
            NameComboBox->lineEdit()->selectAll();
        });
        // Accepted only through CopyButtonClick, that is, only after Do returned true. Cancel and
        // closing the window give false.
        result = exec() == QDialog::Accepted;
    });
    Fun.ShowIfFailed("Failed to copy as.");
    return result;
}

void TCopyAsForm::CopyButtonClick()
{
    // A false Do keeps the dialog open, so the user can correct the name.
    if (Do()) accept();
}

bool TCopyAsForm::Do()
{
    // An invalid name is refused before anything else, and it does not enter the history.
    const std::string name = Name();
    if (IsInvalidFileName(name)) {
        ShowErrorMessage("Invalid name.\n\nChange the name !");
        return false;
    }
    AddComboHistory(NameComboBox, name);
    NameComboBox->setEditText(Q(name));
    // For an archive member, confirming the name is all Do does here.
    if (archiveMember) return true;
    Platform::TEntryStatus sourceStatus;
    // The status is read without following a link, since the link flag is taken from it. An
    // unreadable status counts as neither a directory nor a link, so the file branch handles the
    // source.
    const bool statusKnown = Platform::EntryStatus(source, sourceStatus, false);
    const bool sourceIsDirectory = statusKnown && sourceStatus.IsDirectory && !sourceStatus.IsSymbolicLink;
    const bool sourceIsLink = statusKnown && sourceStatus.IsSymbolicLink;
    bool done = false;
    TFunScope Fun(ThisUnit, "TCopyAsForm::Do");
    Fun.Run([&] {
        // destinationDirectory already ends with a delimiter, so this is the full target path.
        const std::string destination = destinationDirectory + name;
        // Also for a directory, which the caller copies or moves: onto itself it would be
        // merged with itself. The file system decides: where it ignores letter case, another
        // spelling of the name is the file itself.
        if (destination == ExcludeTrailingBackslash(source) || destination == source ||
            (PathExists(destination) && Platform::SameFileByFileSystem(source, destination))) {
            Fun.Raise("Source and destination are the same.", source, destination);
            return;
        }
        // A directory (never a link to one) is copied or moved by the caller.
        if (sourceIsDirectory && !hardLinkMode) {
            // Done without touching anything: returning true closes the dialog, and the caller
            // then works with Name().
            done = true;
            return;
        }
        Platform::TEntryStatus status;
        // This status follows links, so a link to a directory at the destination is refused too.
        if (Platform::EntryStatus(destination, status, true) && status.IsDirectory) {
            Fun.Raise("Failed to rename. \nA directory with that name already exists.", source, destination);
            return;
        }
        // Streams cannot follow a copy onto a file system without them (a move within one mount
        // is a rename and keeps them): the same question as the file dialog's.
        const bool leaveStreams = !hardLinkMode && !sourceIsLink &&
                                  (!moveMode || !SameRoot(source, destinationDirectory)) &&
                                  StreamsWouldStayBehind(source, destinationDirectory);
        // When the user declines, done stays false and nothing is raised, so the dialog stays
        // open.
        if (leaveStreams && !AskToLeaveStreams()) return;
        bool sourceNewer = true, existed = false, overwrite = false, abort = false;
        // The overwrite question fills overwrite, which each branch below passes on. Without that
        // dialog, an existing destination ends the step with done false and no message.
        if (OverwriteForm) {
            OverwriteForm->Reset();
            const bool proceed = OverwriteForm->Dialog(source, destination, sourceNewer, existed, overwrite, abort);
            // Either the question failed or the user chose not to go on.
            if (Fun.CalleeFailed() || !proceed) return;
        } else if (PathExists(destination)) {
            return;
        }
        // A hard link gets a new name without copying anything. The branches below either move,
        // copy the link itself, or copy the content.
        if (hardLinkMode) {
            if (!Platform::MakeHardLinkReplacing(source, destination, overwrite)) {
                // The error code is taken right after the failed call, before any other call can
                // change it.
                const int code = Platform::LastErrorCode();
                if (WithoutHardLinks(destinationDirectory, code))
                    Fun.Raise("Can't create hard-links with this version of the program.", source, destination, code);
                else
                    Fun.Raise("Failed to copy as hard-link.", source, destination, code);
                return;
            }
        } else if (moveMode) {
            // leaveStreams is true only when the user already agreed to lose the named streams.
            MyMoveFile(source, destination, overwrite, leaveStreams);
        } else if (sourceIsLink) {
            // A link is copied as a link, as everywhere else.
            CopyLinkItself(source, destination, overwrite);
        } else {
            MyCopyFile(source, destination, overwrite, false, leaveStreams);
        }
        // One check covers every branch: each of them reports its failure through the status that
        // CalleeFailed reads.
        if (Fun.CalleeFailed()) return;
        // Set only here and for a directory, so Dialog returns true only after a step that
        // succeeded.
        done = true;
    });
    // Any failure raised in the scope is shown once, and the dialog stays open.
    Fun.ShowIfFailed("Failed to copy as.");
    return done;
}
