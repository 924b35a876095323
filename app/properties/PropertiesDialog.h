// The properties dialog of a file or folder: its name, type, location, size (a folder's counted
// on a worker, with a running figure and "Cancel"), its three times, a link's target, the owner
// and group, the permissions as check boxes and as an octal number, the access control entries,
// the named streams and the application that opens it. Changes apply on "&Okay".
#pragma once

#include "platform/FileProperties.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TFolderSizeCount;

// "rwxr-x---" with "s", "S", "t" and "T" for the set-id and sticky bits, as ls shows them.
std::string PermissionText(std::uint32_t mode);
// The four octal digits of the permission bits ("0755").
std::string OctalText(std::uint32_t mode);
// The permission bits of an octal text of one to four digits; false for anything else.
bool ParseOctal(const std::string &text, std::uint32_t &mode);
// What applying a new mode to a folder's contents changes: the bits the person switched on and
// off, nothing else.
Platform::TContentsChange ContentsChangeOf(std::uint32_t oldMode,
                                           std::uint32_t newMode,
                                           std::uint32_t owner,
                                           std::uint32_t group);
// The running figure of a count: "1,234 files, 56 folders: 1.2 MB (1,234,567 bytes)".
std::string CountText(const Platform::TTreeCount &count);
// A size as the dialog shows it: "1.2 MB (1,234,567 bytes)".
std::string SizeText(std::uint64_t bytes);
// Per-file failures, at most the first limit of them named, one a line ("path: reason").
std::string FailuresText(const std::vector<Platform::TPathFailure> &failures, std::size_t limit);

class TPropertiesForm : public QDialog
{
public:
    explicit TPropertiesForm(QWidget *parent = nullptr);
    ~TPropertiesForm() override;

    QLabel *NameLabel;
    QLabel *TypeLabel;
    QLabel *LocationLabel;
    QLabel *SizeLabel;
    QPushButton *CancelCountButton;
    QLabel *CreatedLabel, *ModifiedLabel, *AccessedLabel;
    QLabel *LinkTargetLabel;
    QComboBox *OwnerComboBox;
    QComboBox *GroupComboBox;
    // Owner, group and others, each read, write and execute; then set-user-id, set-group-id and
    // sticky, in the order of the bits from 04000 down.
    std::array<QCheckBox *, 12> PermissionCheckBoxes;
    QLineEdit *OctalEdit;
    QCheckBox *ApplyToContentsCheckBox;
    QLabel *AclLabel;
    QPlainTextEdit *AclMemo;
    QLabel *StreamsLabel;
    QPushButton *StreamsButton;
    QLabel *OpensWithLabel;
    QPushButton *OkayButton;
    QPushButton *CancelButton;

    // Shows the item's properties modally; on "&Okay" applies what changed. True for "&Okay".
    // Shown: "Failed to show properties." (after "Failed to open file." and the errno text);
    // "Failed to apply properties." (after "Some files could not be changed." with each file
    // and its reason).
    bool Dialog(const std::string &title);
    // The path shown and what it was when the dialog opened.
    std::string Path;
    Platform::TFileProperties Properties;
    // The folder's count so far; done when finished or cancelled.
    Platform::TTreeCount CountSoFar() const;
    bool Counting() const;
    // Applies the controls' owner, group and mode to the item, and to a folder's contents when
    // asked; raises the failures (see Dialog).
    void ApplyChanges();
    // The mode the check boxes give.
    std::uint32_t CheckedMode() const;

    // Handlers.
    void PermissionCheckBoxClick();
    void OctalEditChange();
    void CancelCountButtonClick();
    void StreamsButtonClick();
    void CountTimerTimer();

    // What the dialog reads of the item, read on an I/O worker.
    struct TFacts
    {
        bool Read = false;
        int Error = 0;
        Platform::TFileProperties Properties;
        std::string Head;       // the first bytes of a file, for its type
        std::string LinkTarget; // a link's target, when it could be read
        std::vector<std::string> AccessControl;
        std::vector<std::string> Streams;
        bool StreamsListed = false;
    };

private:
    void Load(const std::string &title);
    TFacts Facts;
    void ShowType();
    void ShowSize();
    void ShowTimes();
    void ShowOwners();
    void ShowPermissions();
    void ShowAccessControl();
    void ShowStreams();
    void StartCount();
    std::uint32_t SelectedOwner() const;
    std::uint32_t SelectedGroup() const;
    std::unique_ptr<TFolderSizeCount> Count;
    QTimer *CountTimer;
    bool Syncing = false;
};

// The program's properties dialog; made at its first use.
extern TPropertiesForm *PropertiesForm;
// Shows the properties of the file or folder in the program's dialog (made with the parent when
// missing). A partition title stands for its mount point. Error: as TPropertiesForm::Dialog.
void ShowFileProperties(const std::string &title, QWidget *parent);
