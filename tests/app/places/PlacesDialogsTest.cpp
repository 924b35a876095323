// The places dialogs without any server: the typed address's problems, the password and
// question dialogs as a person answers them, the connection history in the options file, and
// the items that stay disabled without the services.
#include "app/places/PlacesDialogs.h"

#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "app/main/MainDialog.h"
#include "platform/RemovableMedia.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// Acts on the modal dialog once it shows.
void Later(const std::function<void()> &action)
{
    // With a zero delay the action is queued and runs once an event loop spins. Here that loop is
    // the one the modal Ask opens, so the action must close the dialog or the test never returns.
    QTimer::singleShot(0, action);
}

} // namespace

TEST(PlacesDialogsTest, TheTypedAddressIsCheckedBeforeAnythingIsMounted)
{
    // These are the schemes the check accepts. The gopher case expects them listed in this order,
    // and the last check passes an empty list.
    const std::vector<std::string> schemes = {"sftp", "smb", "davs", "ftp"};
    struct TCase
    {
        const char *Address;
        const char *Problem; // "" when the address can be connected
    };
    const TCase cases[] = {
        {"sftp://ann@host:2222/home/ann", ""},
        {"SFTP://host/", ""},
        {"smb://server/share", ""},
        {"davs://host/dav/", ""},
        {"", "Type the address of a remote location"},
        {"host:/folder", "Type the address of a remote location"},
        {"://host/", "Type the address of a remote location"},
        {"gopher://host/",
         "Addresses beginning with \"gopher://\" cannot be connected; use sftp://, smb://, "
         "davs://, ftp://."},
        {"sftp://", "The address names no server."},
        {"sftp:///etc", "The address names no server."},
        {"sftp://host/a\nb", "The address holds control characters."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Address);
        const std::string problem = RemoteAddressProblem(c.Address, schemes);
        // An empty Problem means the address must pass. Otherwise rfind(...,0)==0 compares only a
        // prefix, so the real message may go on with more detail.
        if (std::string(c.Problem).empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.rfind(c.Problem, 0), 0u) << problem;
    }
    // With no schemes available, even a well-formed address is refused, and the message says
    // something is not installed.
    EXPECT_NE(RemoteAddressProblem("sftp://host/", {}).find("not installed"), std::string::npos);
}

TEST(PlacesDialogsTest, ThePasswordDialogShowsOnlyWhatTheQuestionNeedsAndForgetsThePassword)
{
    // One form serves all three questions, so each Ask must again decide which fields show and
    // must start without the previous password.
    TMountPasswordForm form;
    TMountQuestion question;
    question.Message = "Enter password for \"ann\" on \"host\":";
    question.DefaultUser = "ann";
    question.NeedUser = true;
    question.NeedPassword = true;
    question.AnonymousAllowed = true;
    Later([&] {
        EXPECT_EQ(S(form.MessageLabel->text()), question.Message);
        EXPECT_TRUE(form.UserEdit->isVisibleTo(&form));
        EXPECT_FALSE(form.DomainEdit->isVisibleTo(&form));
        EXPECT_TRUE(form.AnonymousCheckBox->isVisibleTo(&form));
        EXPECT_EQ(S(form.UserEdit->text()), "ann");
        form.UserEdit->setText(QStringLiteral("bob"));
        // The bytes C3 A9 are the UTF-8 form of é. They check that non-ASCII text comes back from
        // the QString edit as the same UTF-8 bytes.
        form.PasswordEdit->setText(QString::fromUtf8("s3cret \xC3\xA9"));
        QTest::mouseClick(form.OkayButton, Qt::LeftButton);
    });
    // Ask does not return until the queued action has clicked a button.
    TMountAnswer answer = form.Ask(question);
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(answer.User, "bob");
    EXPECT_EQ(answer.Password, "s3cret \xC3\xA9");
    EXPECT_FALSE(answer.Anonymous);
    // After Ask returns, the password exists only in the returned answer.
    EXPECT_TRUE(form.PasswordEdit->text().isEmpty()) << "the dialog keeps no password";

    // An encrypted volume's passphrase: the password alone; Cancel declines.
    TMountQuestion passphrase;
    passphrase.Message = "Enter the passphrase";
    // Only NeedPassword is set, so the user and anonymous controls must be hidden while the
    // password edit shows.
    passphrase.NeedPassword = true;
    Later([&] {
        EXPECT_FALSE(form.UserEdit->isVisibleTo(&form));
        EXPECT_FALSE(form.AnonymousCheckBox->isVisibleTo(&form));
        EXPECT_TRUE(form.PasswordEdit->isVisibleTo(&form));
        form.PasswordEdit->setText(QStringLiteral("typed"));
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    answer = form.Ask(passphrase);
    // Cancel gives Answered false and an empty password, even though text was typed before the
    // click.
    EXPECT_FALSE(answer.Answered);
    EXPECT_EQ(answer.Password, "");

    // Anonymous: the named fields are off.
    Later([&] {
        // This reuses the first question, where AnonymousAllowed is true. Checking the box
        // disables the password edit, and the answer then carries Anonymous.
        QTest::mouseClick(form.AnonymousCheckBox, Qt::LeftButton);
        EXPECT_FALSE(form.PasswordEdit->isEnabled());
        QTest::mouseClick(form.OkayButton, Qt::LeftButton);
    });
    answer = form.Ask(question);
    EXPECT_TRUE(answer.Answered);
    EXPECT_TRUE(answer.Anonymous);
}

TEST(PlacesDialogsTest, TheQuestionDialogOffersTheServersChoicesAsTheyAreWritten)
{
    TMountQuestionForm form;
    TMountQuestion question;
    // For an mqChoice question the form makes one button per entry in Choices, held in
    // ChoiceButtons in the same order.
    question.Kind = TMountQuestion::mqChoice;
    question.Message = "The identity of the remote computer is unknown.";
    question.Choices = {"Log In Anyway", "Cancel & Go"};
    Later([&] {
        ASSERT_EQ(form.ChoiceButtons.size(), 2u);
        EXPECT_EQ(S(form.ChoiceButtons[0]->text()), "Log In Anyway");
        // In Qt button text a single & marks a keyboard accelerator. The form is therefore
        // expected to double it, so the server's text shows as written.
        EXPECT_EQ(S(form.ChoiceButtons[1]->text()), "Cancel && Go")
            << "no accelerator from the server's text";
        QTest::mouseClick(form.ChoiceButtons[1], Qt::LeftButton);
    });
    TMountAnswer answer = form.Ask(question);
    EXPECT_TRUE(answer.Answered);
    // Choice is the index of the clicked button, 1 for the second.
    EXPECT_EQ(answer.Choice, 1);

    // Closing the dialog declines; asking again makes the buttons anew.
    question.Choices = {"Yes"};
    Later([&] {
        EXPECT_EQ(form.ChoiceButtons.size(), 1u);
        // reject() is what closing the window does. The answer then reports Answered false.
        form.reject();
    });
    answer = form.Ask(question);
    EXPECT_FALSE(answer.Answered);
}

TEST(PlacesDialogsTest, TheAddressHistoryIsKeptInTheOptionsFile)
{
    // The first block saves and destroys its form and list. The second form therefore sees only
    // what reached the file.
    TTempDir dir;
    {
        TConnectPartitionForm form;
        form.AddressComboBox->addItem(QStringLiteral("sftp://ann@host/"));
        form.AddressComboBox->addItem(QStringLiteral("smb://server/share"));
        TStoredTextList list(dir / "Velmordian.ini");
        // Save calls OnSave, where the form writes its combo items. Load below calls OnLoad, where
        // a fresh form reads them back.
        list.OnSave = [&](TStoredTextList &target, bool) { form.WriteSettings(target); };
        ASSERT_TRUE(list.Save(false));
    }
    TConnectPartitionForm form;
    TStoredTextList list(dir / "Velmordian.ini");
    list.OnLoad = [&](TStoredTextList &source, bool) { form.ReadSettings(source); };
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(form.AddressComboBox->count(), 2);
    EXPECT_EQ(S(form.AddressComboBox->itemText(0)), "sftp://ann@host/");
    EXPECT_EQ(S(form.AddressComboBox->itemText(1)), "smb://server/share");
    // After loading, the first stored address is the current text, and the order is kept.
    EXPECT_EQ(S(form.AddressComboBox->currentText()), "sftp://ann@host/");
}

class PlacesItemsTest : public TStatusTest
{
};

TEST_F(PlacesItemsTest, WithoutTheServicesThePlacesItemsStayDisabledAndDoNothing)
{
    // The global services stay null unless the servers were started in this process. This test
    // needs them absent.
    ASSERT_EQ(RemoteMounts, nullptr);
    ASSERT_EQ(RemovableMedia, nullptr);
    TMainForm form;
    // The form is put in its ready state by hand, so the menu items' state is checked without
    // going through the form's own start-up.
    form.BusyCount = 0;
    form.Initialised = true;
    CreatePlacesForms(&form);
    form.EnablePlacesItems();
    EXPECT_FALSE(form.MenuItem("Connect partition")->isEnabled());
    EXPECT_FALSE(form.MenuItem("Disconnect partition")->isEnabled());
    form.Com_ConnectPartition(); // no dialog opens: the test would hang otherwise
    form.Com_DisconnectPartition();
    form.EnableFileMenuItems();
    EXPECT_FALSE(form.MenuItem("UnmountPartitionMenu")->isEnabled());
    EXPECT_FALSE(form.MenuItem("EjectPartitionMenu")->isEnabled());
    // Clicking the disabled item is expected to report false and to show no error.
    EXPECT_FALSE(form.ClickMenuItem("UnmountPartitionMenu"));
    EXPECT_TRUE(ShownErrors().empty());
    // This pairs with CreatePlacesForms above, before the local form is destroyed.
    ForgetPlacesForms();
}
