// The rename dialog: the focused item of a column gets a new name (the file itself, or only a
// container item's title), and the dialog can walk up and down the column renaming one item
// after the other.
#include "app/naming/RenameDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/containers/Containers.h"
#include "app/operations/OverwriteDialog.h"
#include "platform/CallerBridge.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char *ThisUnit = "RenameDialog";

const char *const NameHint =
    "Click [Rename] or press [Enter] to rename the file and close the dialog. Press [Arrow up] to "
    "rename the file and load the previous file to be renamed. Press [Arrow down] to rename the "
    "file and load the next file to be renamed. You should not use both [Arrow up] and [Arrow "
    "down] (during the same session) because the list of file names is updated only when you exit "
    "this dialog (so you might rename the same file twice). If you want to skip renaming a file, "
    "just don't modify the name and press [Arrow up] or [Arrow down].";

// Another directory (a symbolic link to one counts) already has the new title. On a file
// system that keeps one spelling per name the old entry itself answers to the new title: that
// is a change of letter case, not another directory.
bool AnotherDirectoryThere(const std::string &oldTitle, const std::string &newTitle)
{
    Platform::TEntryStatus status;
    if (!Platform::EntryStatus(newTitle, status, true) || !status.IsDirectory) return false;
    return !Platform::SameEntryByFileSystem(oldTitle, newTitle);
}

} // namespace

TRenameForm *RenameForm = nullptr;

bool IsRefusedName(const std::string &name)
{
    return IsInvalidFileName(name) || name.size() > MaximumNameBytes;
}

TRenameForm::TRenameForm(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    NameGroupBox = new QGroupBox(QStringLiteral("New &name"));
    auto *nameLayout = new QGridLayout(NameGroupBox);
    NameComboBox = new QComboBox;
    NameComboBox->setEditable(true);
    NameComboBox->setInsertPolicy(QComboBox::NoInsert);
    NameComboBox->setMaxVisibleItems(20);
    NameComboBox->setMinimumWidth(420);
    // The byte limit of a name is checked on renaming; the box only stops a runaway paste.
    NameComboBox->lineEdit()->setMaxLength(static_cast<int>(MaximumNameBytes));
    NameComboBox->setToolTip(QString::fromLatin1(NameHint));
    // The keys reach the box or its edit, depending on where the focus went.
    NameComboBox->installEventFilter(this);
    NameComboBox->lineEdit()->installEventFilter(this);
    NewPrefixByCurrentButton = new QPushButton(QStringLiteral("By current"));
    NewPrefixByCurrentButton->setToolTip(
        QStringLiteral("Puts the current time in front of the name."));
    NewPrefixByCreationButton = new QPushButton(QStringLiteral("By creation"));
    NewPrefixByCreationButton->setToolTip(
        QStringLiteral("Puts the item's creation time in front of the name."));
    nameLayout->addWidget(NameComboBox, 0, 0, 1, 2);
    nameLayout->addWidget(NewPrefixByCurrentButton, 1, 0);
    nameLayout->addWidget(NewPrefixByCreationButton, 1, 1);
    layout->addWidget(NameGroupBox);
    PathGroupBox = new QGroupBox(QStringLiteral("Path"));
    auto *pathLayout = new QVBoxLayout(PathGroupBox);
    PathLabel = new QLabel;
    PathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLayout->addWidget(PathLabel);
    layout->addWidget(PathGroupBox);
    auto *buttons = new QHBoxLayout;
    RenameButton = new QPushButton(QStringLiteral("&Rename"));
    RenameButton->setToolTip(QStringLiteral("Rename the file / item and close the dialog"));
    RenameButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(RenameButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(RenameButton, &QPushButton::clicked, this, &TRenameForm::RenameButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewPrefixByCurrentButton, &QPushButton::clicked, this, [this] {
        PrefixName(TimeStampText() + "_");
    });
    connect(NewPrefixByCreationButton, &QPushButton::clicked, this, [this] {
        TFileInfo info;
        info.Load(itemTitle);
        if (FunStatContext.IsError()) {
            FunStatContext.Reset(fsPerfect);
            return;
        }
        PrefixName(TimeStampText(info.created) + "_");
    });
}

void TRenameForm::PrefixName(const std::string &prefix)
{
    NameComboBox->setEditText(Q(prefix) + NameComboBox->currentText());
    NameComboBox->setFocus();
}

std::string TRenameForm::NewName() const
{
    const std::string name = ExtractName(itemTitle);
    if (NameComboBox->currentText() == Q(name)) return name;
    return NameComboBox->currentText().toStdString();
}

void TRenameForm::LoadItem(int index)
{
    itemIndex = index;
    itemTitle = column->Item(index)->Title;
    PathLabel->setText(Q(ExtractDirectory(itemTitle)));
    NameComboBox->setEditText(Q(ExtractName(itemTitle)));
    NameComboBox->lineEdit()->selectAll();
    if (OverwriteForm) OverwriteForm->Reset();
}

bool TRenameForm::Dialog(TColumn &target, bool items, TContainer *itemContainer)
{
    TFunScope Fun(ThisUnit, "TRenameForm::Dialog");
    Fun.Run([&] {
        renamed = false;
        column = &target;
        itemMode = items;
        container = itemContainer;
        setWindowTitle(items ? QStringLiteral("Rename container item")
                             : QStringLiteral("Rename file"));
        if (target.FileList->Empty || target.FileList->Count() == 0) return;
        LoadItem(std::clamp(target.FileList->FocusIndex, 0, target.FileList->Count() - 1));
        QTimer::singleShot(0, NameComboBox, [this] {
            NameComboBox->setFocus();
            NameComboBox->lineEdit()->selectAll();
        });
        exec();
    });
    Fun.ShowIfFailed("Failed to rename.");
    return renamed;
}

void TRenameForm::RenameButtonClick()
{
    if (Do()) accept();
}

void TRenameForm::MoveOn(int step)
{
    Do();
    const int next = itemIndex + step;
    if (next < 0 || next >= column->FileList->Count()) {
        accept();
        return;
    }
    LoadItem(next);
}

bool TRenameForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched != NameComboBox && watched != NameComboBox->lineEdit()) ||
        event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held != Qt::NoModifier) return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        RenameButtonClick();
        return true;
    case Qt::Key_Up:
        MoveOn(-1);
        return true;
    case Qt::Key_Down:
        MoveOn(1);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

bool TRenameForm::Do()
{
    const std::string name = NewName();
    if (IsRefusedName(name)) {
        ShowWarningMessage("Invalid name.\n\nChange the name !");
        return false;
    }
    AddComboHistory(NameComboBox, NameComboBox->currentText().toStdString());
    const std::string newTitle = IncludeTrailingBackslash(ExtractDirectory(itemTitle)) + name;
    // A share that stopped answering is said so, instead of holding the window.
    if (!itemMode) {
        TFunScope Fun(ThisUnit, "TRenameForm::Do");
        if (!FileSystemAnswers(Fun, ExtractDirectory(itemTitle))) {
            Fun.ShowIfFailed("Failed to rename.");
            return false;
        }
    }
    if (newTitle == itemTitle) return true;
    // The file itself is renamed on a thread of its own: a share that stops answering now holds
    // only that thread, and a window with Cancel shows after a moment.
    struct TOutcome
    {
        bool Closes = false; // nothing more to do: the dialog closes
        bool Tried = false;  // the rename was asked of the file system
        bool Moved = false;
    };
    const auto outcome = std::make_shared<TOutcome>();
    if (!itemMode) {
        const auto rename = [outcome, from = itemTitle, to = newTitle] {
            if (AnotherDirectoryThere(from, to)) {
                ShowWarningMessage("Failed to rename.\nA directory with that name already exists.");
                outcome->Closes = true;
                return;
            }
            TFunScope Fun(ThisUnit, "TRenameForm::Do");
            Fun.Run([&] {
                bool overwrite = false;
                // Names that differ only in letter case are two files here: the question comes
                // whenever another entry holds the new name. Only the same entry (a file system
                // that keeps one spelling per name) is renamed without it.
                Platform::TEntryStatus status;
                const bool taken = Platform::EntryStatus(to, status, false);
                // After Cancel (a share that answered late) nothing more is asked or renamed.
                if (Platform::TCallerBridge::CancelledHere()) return;
                if (taken && !Platform::SameEntryByFileSystem(from, to)) {
                    if (!OverwriteForm) {
                        outcome->Closes = true;
                        return;
                    }
                    bool sourceNewer = true, existed = false, abort = false;
                    const bool proceed = OverwriteForm->Dialog(from, to, sourceNewer, existed, overwrite, abort, true);
                    if (Fun.CalleeFailed()) return;
                    if (!proceed || !overwrite) {
                        outcome->Closes = true;
                        return;
                    }
                }
                if (Platform::TCallerBridge::CancelledHere()) return;
                outcome->Tried = true;
                // Without the user's word to overwrite, a name taken meanwhile fails the rename
                // instead of being replaced.
                MyRenameFile(from, to, overwrite);
                if (Fun.CalleeFailed()) return;
                outcome->Moved = true;
            });
            Fun.ShowIfFailed("Failed to rename.");
        };
        if (!RunWithProgressWindow(this, QStringLiteral("Renaming\u2026"), rename)) {
            TFunScope Fun(ThisUnit, "TRenameForm::Do");
            Fun.Raise("The file system does not answer.", ExtractDirectory(itemTitle));
            Fun.ShowIfFailed("Failed to rename.");
            return false;
        }
        if (outcome->Tried) renamed = true;
        if (!outcome->Moved) return outcome->Closes;
    }
    bool done = false;
    TFunScope Fun(ThisUnit, "TRenameForm::Do");
    Fun.Run([&] {
        renamed = true;
        if (container) {
            container->RenameItem(itemIndex, newTitle, {});
            if (Fun.CalleeFailed()) return;
        }
        // The list keeps its order until the dialog closes, but walking back to this item
        // must find it under its new title.
        column->Item(itemIndex)->Title = newTitle;
        itemTitle = newTitle;
        done = true;
    });
    Fun.ShowIfFailed("Failed to rename.");
    return done;
}
