// The dialogs of remote locations and of the questions that mounting asks.
#include "app/places/PlacesDialogs.h"

#include "Libraries/Error.h"
#include "Libraries/Places.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/UtilitiesUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace {

constexpr const char *ThisUnit = "PlacesDialogs";
// Settings section that holds the address history.
constexpr const char *ConnectSection = "ConnectPartition";
// Number of history slots read and written, from "Address0" to "Address19".
constexpr int HistoryCount = 20;

std::string Trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // The length runs from the first to the last non-blank character inclusive, hence the +1.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lowercases ASCII letters only; other bytes, including those of UTF-8 sequences, pass through
// unchanged.
std::string LowerAscii(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The button is created without a parent; the layout it is added to gives it one.
QPushButton *Button(const char *caption)
{
    return new QPushButton(QString::fromUtf8(caption));
}

} // namespace

// Single instances, created by CreatePlacesForms and set back to null by ForgetPlacesForms; the
// code shown checks them for null before use.
TConnectPartitionForm *ConnectPartitionForm = nullptr;
TDisconnectPartitionForm *DisconnectPartitionForm = nullptr;
TMountPasswordForm *MountPasswordForm = nullptr;
TMountQuestionForm *MountQuestionForm = nullptr;

// Returns an empty string when the address may be connected, otherwise the text to show; the
// checks run in order and the first problem found is returned.
std::string RemoteAddressProblem(const std::string &address,
                                 const std::vector<std::string> &schemes)
{
    if (schemes.empty())
        return "Remote locations cannot be connected: the desktop's virtual file system (gvfs) is "
               "not "
               "installed.";
    std::string offered;
    for (const std::string &scheme : schemes)
        offered += (offered.empty() ? "" : ", ") + scheme + "://";
    const std::size_t colon = address.find("://");
    // A scheme of at least one character must come before "://", so "://host" is refused.
    if (address.empty() || colon == std::string::npos || colon == 0)
        return "Type the address of a remote location, such as sftp://user@host/folder or "
               "smb://server/share.";
    const std::string scheme = LowerAscii(address.substr(0, colon));
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end())
        return "Addresses beginning with \"" + address.substr(0, colon) +
               "://\" cannot be connected; use " + offered + ".";
    if (address.size() == colon + 3 || address[colon + 3] == '/')
        return "The address names no server.";
    // The cast keeps bytes of UTF-8 text, which are negative as plain char, from being taken for
    // control characters.
    if (std::any_of(address.begin(), address.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        }))
        return "The address holds control characters.";
    return {};
}

// ---- Connect partition -------------------------------------------------------------------------

TConnectPartitionForm::TConnectPartitionForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connect partition"));
    auto *layout = new QVBoxLayout(this);
    // "&" marks the Alt accelerator, and setBuddy sends that accelerator's focus to the combo box.
    AddressLabel = new QLabel(QStringLiteral("&Address"));
    AddressComboBox = new QComboBox;
    AddressComboBox->setEditable(true);
    // Pressing Enter does not add typed text to the list; history is added only on a valid
    // connect, through AddComboHistory.
    AddressComboBox->setInsertPolicy(QComboBox::NoInsert);
    AddressComboBox->setMinimumWidth(420);
    AddressLabel->setBuddy(AddressComboBox);
    ExamplesLabel =
        new QLabel(QStringLiteral("For example sftp://user@host:port/folder, smb://server/share, "
                                  "davs://host/folder or ftp://host/"));
    StatusLabel = new QLabel;
    ConnectButton = Button("&Connect");
    // Default, so Enter in the address field presses Connect.
    ConnectButton->setDefault(true);
    CancelButton = Button("Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ConnectButton);
    buttons->addWidget(CancelButton);
    layout->addWidget(AddressLabel);
    layout->addWidget(AddressComboBox);
    layout->addWidget(ExamplesLabel);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    connect(ConnectButton, &QPushButton::clicked, this, &TConnectPartitionForm::ConnectButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TConnectPartitionForm::CancelButtonClick);
}

// Shows the dialog modally and returns the local path of the mounted location, or an empty string
// when it was cancelled. LocalPath is cleared first so that an earlier result cannot be returned
// again.
std::string TConnectPartitionForm::Execute()
{
    LocalPath.clear();
    StatusLabel->clear();
    AddressComboBox->setFocus();
    // Selects the previous address, so typing replaces it.
    if (AddressComboBox->lineEdit()) AddressComboBox->lineEdit()->selectAll();
    return exec() == QDialog::Accepted ? LocalPath : std::string();
}

// Validates the address, records it in the history, then starts an asynchronous mount; the dialog
// stays open and Finished handles the result.
void TConnectPartitionForm::ConnectButtonClick()
{
    // Clicks while a mount is under way are ignored.
    if (Connecting || !RemoteMounts) return;
    const std::string address = Trimmed(S(AddressComboBox->currentText()));
    const std::string problem = RemoteAddressProblem(address, RemoteMounts->Schemes());
    if (!problem.empty()) {
        ShowWarningMessage(problem);
        AddressComboBox->setFocus();
        return;
    }
    // Recorded before the mount, so an address that then fails to mount still stays in the
    // history.
    AddComboHistory(AddressComboBox, address);
    Connecting = true;
    ConnectButton->setEnabled(false);
    AddressComboBox->setEnabled(false);
    StatusLabel->setText(Q("Connecting to " + address + " ..."));
    QPointer<TConnectPartitionForm> self(this);
    // Each request gets a new session number, and Finished drops results of older ones, e.g. the
    // result of request 1 arriving after request 2 has started.
    const int session = ++Session;
    RemoteMounts->Mount(
        address, &AskMountQuestion, [self, session, address](const TMountResult &result) {
            if (self) self->Finished(session, address, result);
        });
}

void TConnectPartitionForm::Finished(int session,
                                     const std::string &address,
                                     const TMountResult &result)
{
    if (session != Session) return;
    // reject() clears Connecting, so a result that arrives after Cancel only re-enables the
    // controls.
    const bool wanted = Connecting && isVisible();
    Connecting = false;
    ConnectButton->setEnabled(true);
    AddressComboBox->setEnabled(true);
    StatusLabel->clear();
    if (!wanted) return; // cancelled, and the dialog closed
    if (result.Ok) {
        LocalPath = result.LocalPath;
        // Ends exec() in Execute, which then returns LocalPath.
        accept();
        return;
    }
    // Declining a question is the person's own choice, not a failure to report.
    if (result.Code == ECANCELED) {
        StatusLabel->setText(QStringLiteral("Not connected."));
        return;
    }
    // Reported under the name of the click handler, where the request began.
    TFunScope Fun(ThisUnit, "TConnectPartitionForm::ConnectButtonClick");
    Fun.Raise("Failed to mount remote location.", address, result.Message, result.Code);
    Fun.ShowIfFailed("Failed to connect partition.");
    // The dialog stays open for another attempt.
    AddressComboBox->setFocus();
}

void TConnectPartitionForm::CancelButtonClick()
{
    reject();
}

void TConnectPartitionForm::reject()
{
    // The service is asked to stop; a result that still arrives is dropped in Finished because
    // Connecting is already false.
    if (Connecting && RemoteMounts) RemoteMounts->CancelMounts();
    Connecting = false;
    ConnectButton->setEnabled(true);
    AddressComboBox->setEnabled(true);
    QDialog::reject();
}

void TConnectPartitionForm::ReadSettings(TStoredTextList &list)
{
    AddressComboBox->clear();
    for (int i = 0; i < HistoryCount; ++i) {
        std::string address;
        // Each slot holds at most 4095 characters; empty slots are skipped, so the list has no
        // blank entries.
        list.ReadString(ConnectSection, "Address" + std::to_string(i), address, true, 4095);
        if (!address.empty()) AddressComboBox->addItem(Q(address));
    }
    // The newest entry is put in the edit field, or an empty one when there is no history.
    AddressComboBox->setEditText(AddressComboBox->count() > 0 ? AddressComboBox->itemText(0)
                                                              : QString());
}

void TConnectPartitionForm::WriteSettings(TStoredTextList &list)
{
    // All slots are written, empty past the combo's count, so entries left from a longer earlier
    // history are overwritten.
    for (int i = 0; i < HistoryCount; ++i)
        list.WriteString(ConnectSection,
                         "Address" + std::to_string(i),
                         i < AddressComboBox->count() ? S(AddressComboBox->itemText(i)) : "");
}

// ---- Disconnect partition ----------------------------------------------------------------------

TDisconnectPartitionForm::TDisconnectPartitionForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Disconnect partition"));
    auto *layout = new QVBoxLayout(this);
    LocationsListBox = new QListWidget;
    LocationsListBox->setMinimumWidth(420);
    StatusLabel = new QLabel;
    DisconnectButton = Button("&Disconnect");
    DisconnectButton->setDefault(true);
    CancelButton = Button("Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(DisconnectButton);
    buttons->addWidget(CancelButton);
    layout->addWidget(LocationsListBox);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    connect(DisconnectButton,
            &QPushButton::clicked,
            this,
            &TDisconnectPartitionForm::DisconnectButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TDisconnectPartitionForm::reject);
    // Double-clicking an entry disconnects it, just like the button does.
    connect(LocationsListBox,
            &QListWidget::itemDoubleClicked,
            this,
            &TDisconnectPartitionForm::DisconnectButtonClick);
}

// Returns true only when a location was disconnected. When none is connected, it says so and
// returns false without showing the dialog. Locations is a snapshot whose rows match the list.
bool TDisconnectPartitionForm::Execute()
{
    DisconnectedPath.clear();
    Locations = RemoteMounts ? RemoteMounts->Mounts() : std::vector<TRemoteMount>();
    if (Locations.empty()) {
        ShowInfoMessage("No remote location is connected.");
        return false;
    }
    LocationsListBox->clear();
    for (const TRemoteMount &mount : Locations)
        LocationsListBox->addItem(Q(RemoteLocationName(mount) + " (" + mount.Address + ")"));
    LocationsListBox->setCurrentRow(0);
    LocationsListBox->setFocus();
    StatusLabel->clear();
    return exec() == QDialog::Accepted;
}

void TDisconnectPartitionForm::DisconnectButtonClick()
{
    const int row = LocationsListBox->currentRow();
    // The row is checked against the snapshot; clicks while disconnecting or with no selection do
    // nothing.
    if (Disconnecting || !RemoteMounts || row < 0 || row >= static_cast<int>(Locations.size()))
        return;
    // A copy held by the callback, so the result names this location even if Locations is refilled
    // meanwhile.
    const TRemoteMount mount = Locations[static_cast<std::size_t>(row)];
    Disconnecting = true;
    DisconnectButton->setEnabled(false);
    StatusLabel->setText(Q("Disconnecting " + RemoteLocationName(mount) + " ..."));
    QPointer<TDisconnectPartitionForm> self(this);
    RemoteMounts->Unmount(
        mount.Address, &AskMountQuestion, [self, mount](const TMountResult &result) {
            if (!self) return;
            self->Disconnecting = false;
            self->DisconnectButton->setEnabled(true);
            self->StatusLabel->clear();
            if (result.Ok) {
                self->DisconnectedPath = mount.LocalPath;
                self->accept();
                return;
            }
            // A declined question leaves the dialog open without a report.
            if (result.Code == ECANCELED) return;
            TFunScope Fun(ThisUnit, "TDisconnectPartitionForm::DisconnectButtonClick");
            Fun.Raise(
                "Failed to unmount remote location.", mount.Address, result.Message, result.Code);
            Fun.ShowIfFailed("Failed to disconnect partition.");
        });
}

void TDisconnectPartitionForm::reject()
{
    // An unmount under way finishes on its own; the dialog only stops waiting for it.
    Disconnecting = false;
    DisconnectButton->setEnabled(true);
    QDialog::reject();
}

// ---- Questions ---------------------------------------------------------------------------------

TMountPasswordForm::TMountPasswordForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Password"));
    auto *layout = new QVBoxLayout(this);
    MessageLabel = new QLabel;
    MessageLabel->setWordWrap(true);
    auto *fields = new QFormLayout;
    UserLabel = new QLabel(QStringLiteral("&User"));
    UserEdit = new QLineEdit;
    DomainLabel = new QLabel(QStringLiteral("&Domain"));
    DomainEdit = new QLineEdit;
    PasswordLabel = new QLabel(QStringLiteral("&Password"));
    PasswordEdit = new QLineEdit;
    // Typed characters are masked.
    PasswordEdit->setEchoMode(QLineEdit::Password);
    UserLabel->setBuddy(UserEdit);
    DomainLabel->setBuddy(DomainEdit);
    PasswordLabel->setBuddy(PasswordEdit);
    fields->addRow(UserLabel, UserEdit);
    fields->addRow(DomainLabel, DomainEdit);
    fields->addRow(PasswordLabel, PasswordEdit);
    AnonymousCheckBox = new QCheckBox(QStringLiteral("Connect &anonymously"));
    OkayButton = Button("OK");
    OkayButton->setDefault(true);
    CancelButton = Button("Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkayButton);
    buttons->addWidget(CancelButton);
    layout->addWidget(MessageLabel);
    layout->addLayout(fields);
    layout->addWidget(AnonymousCheckBox);
    layout->addLayout(buttons);
    // OK and Cancel only close the dialog; Ask reads the fields after exec() returns.
    connect(OkayButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(
        AnonymousCheckBox, &QCheckBox::clicked, this, &TMountPasswordForm::AnonymousCheckBoxClick);
}

// Checking "anonymously" disables the user, domain and password fields, and unchecking enables
// them again.
void TMountPasswordForm::AnonymousCheckBoxClick()
{
    const bool named = !AnonymousCheckBox->isChecked();
    UserEdit->setEnabled(named);
    DomainEdit->setEnabled(named);
    PasswordEdit->setEnabled(named);
}

// Fills the fields from the question, shows only the ones it asks for, and waits modally. The
// answer's fields are set only when accepted, and User and Domain only when they were asked for.
TMountAnswer TMountPasswordForm::Ask(const TMountQuestion &question)
{
    MessageLabel->setText(Q(question.Message));
    UserEdit->setText(Q(question.DefaultUser));
    DomainEdit->setText(Q(question.DefaultDomain));
    // The password is cleared before showing and again after reading, so no typed password stays
    // in the dialog between questions.
    PasswordEdit->clear();
    const std::pair<QWidget *, bool> shown[] = {{UserLabel, question.NeedUser},
                                                {UserEdit, question.NeedUser},
                                                {DomainLabel, question.NeedDomain},
                                                {DomainEdit, question.NeedDomain},
                                                {PasswordLabel, question.NeedPassword},
                                                {PasswordEdit, question.NeedPassword},
                                                {AnonymousCheckBox, question.AnonymousAllowed}};
    for (const auto &[widget, visible] : shown)
        widget->setVisible(visible);
    AnonymousCheckBox->setChecked(false);
    // Called directly because setChecked does not emit clicked, so the fields would otherwise keep
    // the enabled state from the last question.
    AnonymousCheckBoxClick();
    // Focus goes to the user field only when a user is asked for and none is proposed.
    if (question.NeedUser && question.DefaultUser.empty())
        UserEdit->setFocus();
    else
        PasswordEdit->setFocus();
    TMountAnswer answer;
    answer.Answered = exec() == QDialog::Accepted;
    if (answer.Answered) {
        answer.Anonymous = AnonymousCheckBox->isChecked();
        if (question.NeedUser) answer.User = S(UserEdit->text());
        if (question.NeedDomain) answer.Domain = S(DomainEdit->text());
        answer.Password = S(PasswordEdit->text());
    }
    PasswordEdit->clear();
    return answer;
}

TMountQuestionForm::TMountQuestionForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Question"));
    auto *layout = new QVBoxLayout(this);
    MessageLabel = new QLabel;
    MessageLabel->setWordWrap(true);
    layout->addWidget(MessageLabel);
    // Empty row, item 1 of the layout, that Ask fills with the choice buttons.
    layout->addLayout(new QHBoxLayout);
}

TMountAnswer TMountQuestionForm::Ask(const TMountQuestion &question)
{
    MessageLabel->setText(Q(question.Message));
    // The previous question's buttons are deleted, so each question shows only its own choices.
    for (QPushButton *button : ChoiceButtons)
        delete button;
    ChoiceButtons.clear();
    // Item 0 is MessageLabel and item 1 is the row added in the constructor.
    auto *row = static_cast<QHBoxLayout *>(layout()->itemAt(1)->layout());
    std::vector<std::string> choices = question.Choices;
    // A question without choices gets a single "OK".
    if (choices.empty()) choices.push_back("OK");
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The server's texts are shown as they are: "&" is no accelerator here.
        auto *button =
            new QPushButton(Q(choices[i]).replace(QStringLiteral("&"), QStringLiteral("&&")));
        row->addWidget(button);
        ChoiceButtons.push_back(button);
        const int choice = static_cast<int>(i);
        // Chosen is set before accept, so once exec() returns Accepted it holds the index.
        connect(button, &QPushButton::clicked, this, [this, choice] {
            Chosen = choice;
            accept();
        });
    }
    if (!ChoiceButtons.empty()) ChoiceButtons.front()->setFocus();
    // Reset after the buttons are built; closing the window without a button leaves -1, so
    // Answered is false.
    Chosen = -1;
    TMountAnswer answer;
    answer.Answered = exec() == QDialog::Accepted && Chosen >= 0;
    // Never negative: 0 when unanswered, so callers must test Answered before using Choice.
    answer.Choice = std::max(Chosen, 0);
    return answer;
}

// Choice questions go to the button dialog and all others to the password dialog; without that
// dialog, a default-constructed answer is returned.
TMountAnswer AskMountQuestion(const TMountQuestion &question)
{
    if (question.Kind == TMountQuestion::mqChoice)
        return MountQuestionForm ? MountQuestionForm->Ask(question) : TMountAnswer();
    return MountPasswordForm ? MountPasswordForm->Ask(question) : TMountAnswer();
}

// Each dialog gets parent as its Qt parent and is deleted with it.
void CreatePlacesForms(QWidget *parent)
{
    ConnectPartitionForm = new TConnectPartitionForm(parent);
    DisconnectPartitionForm = new TDisconnectPartitionForm(parent);
    MountPasswordForm = new TMountPasswordForm(parent);
    MountQuestionForm = new TMountQuestionForm(parent);
}

// Only clears the pointers; the dialogs are owned by the parent passed to CreatePlacesForms.
void ForgetPlacesForms()
{
    ConnectPartitionForm = nullptr;
    DisconnectPartitionForm = nullptr;
    MountPasswordForm = nullptr;
    MountQuestionForm = nullptr;
}
