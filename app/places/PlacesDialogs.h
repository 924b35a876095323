// The dialogs of places beyond the local disks: "Connect partition" (an address with its
// history), "Disconnect partition" (the mounted remote locations), and the questions a server or
// an encrypted volume asks (user, domain, password or passphrase; a choice such as an unknown
// host key).
#pragma once

#include "platform/RemoteMounts.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TStoredTextList;

// What is wrong with a typed address, in words for the user; empty when it can be connected.
// schemes are those the service mounts.
std::string RemoteAddressProblem(const std::string &address,
                                 const std::vector<std::string> &schemes);

// "Connect partition": mounts the location of the typed address through the remote locations
// service and stays open, answering, until the service has answered.
class TConnectPartitionForm : public QDialog
{
public:
    explicit TConnectPartitionForm(QWidget *parent = nullptr);

    // Opens the dialog; the local folder of the address connected, empty when none was.
    std::string Execute();
    // Starts connecting the typed address. Warning shown: the address's problem; shown:
    // "Failed to connect partition." (description "Failed to mount remote location.", the
    // address and the service's words).
    void ConnectButtonClick();
    // Cancels a connection under way, else closes the dialog.
    void CancelButtonClick();
    void ReadSettings(TStoredTextList &list);
    void WriteSettings(TStoredTextList &list);

    QLabel *AddressLabel;
    QComboBox *AddressComboBox;
    QLabel *ExamplesLabel;
    QLabel *StatusLabel;
    QPushButton *ConnectButton;
    QPushButton *CancelButton;

    // A connection is under way; each has its own number, so a late result of one the person
    // cancelled is not taken for the next one's.
    bool Connecting = false;
    int Session = 0;
    // The local folder of the address connected last.
    std::string LocalPath;

    // Closing the dialog cancels a connection under way.
    void reject() override;

private:
    void Finished(int session, const std::string &address, const TMountResult &result);
};

// "Disconnect partition": the mounted remote locations, one of which is unmounted.
class TDisconnectPartitionForm : public QDialog
{
public:
    explicit TDisconnectPartitionForm(QWidget *parent = nullptr);

    // Lists the mounted remote locations and opens the dialog; true when one was unmounted.
    // Information shown when there is none: "No remote location is connected."
    bool Execute();
    // Unmounts the chosen location. Shown: "Failed to disconnect partition." (description
    // "Failed to unmount remote location.", the address and the service's words).
    void DisconnectButtonClick();

    QListWidget *LocationsListBox;
    QLabel *StatusLabel;
    QPushButton *DisconnectButton;
    QPushButton *CancelButton;

    std::vector<TRemoteMount> Locations;
    bool Disconnecting = false;
    // The local folder of the location unmounted last.
    std::string DisconnectedPath;

    void reject() override;
};

// The password question of a server, or the passphrase of an encrypted volume: only the fields
// the question needs are shown.
class TMountPasswordForm : public QDialog
{
public:
    explicit TMountPasswordForm(QWidget *parent = nullptr);

    TMountAnswer Ask(const TMountQuestion &question);
    void AnonymousCheckBoxClick();

    QLabel *MessageLabel;
    QLabel *UserLabel;
    QLineEdit *UserEdit;
    QLabel *DomainLabel;
    QLineEdit *DomainEdit;
    QLabel *PasswordLabel;
    QLineEdit *PasswordEdit;
    QCheckBox *AnonymousCheckBox;
    QPushButton *OkayButton;
    QPushButton *CancelButton;
};

// A question with the server's own choices, one button each; closing the dialog declines.
class TMountQuestionForm : public QDialog
{
public:
    explicit TMountQuestionForm(QWidget *parent = nullptr);

    TMountAnswer Ask(const TMountQuestion &question);

    QLabel *MessageLabel;
    std::vector<QPushButton *> ChoiceButtons;

private:
    int Chosen = -1;
};

// The questions of a mount or unmount, answered in the two dialogs above; unanswered when they
// do not exist.
TMountAnswer AskMountQuestion(const TMountQuestion &question);

extern TConnectPartitionForm *ConnectPartitionForm;
extern TDisconnectPartitionForm *DisconnectPartitionForm;
extern TMountPasswordForm *MountPasswordForm;
extern TMountQuestionForm *MountQuestionForm;

// Makes the four dialogs as children of the window, which deletes them; forgets them again.
void CreatePlacesForms(QWidget *parent);
void ForgetPlacesForms();
