// Remote locations against a real SSH server on 127.0.0.1 through the desktop's virtual file
// system: "Connect partition" with the password answered in the program's dialog, the partitions
// list, a tree copied both ways by the file operation dialog, "Disconnect partition", a wrong
// password, a closed port, a server that never answers, and where GIO's results arrive.
#include "Libraries/File.h"
#include "Libraries/Places.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/operations/FileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/places/PlacesDialogs.h"
#include "tests/app/places/PlacesServers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every file below the root with its content ("dir/" for a folder), in order.
std::vector<std::string> TreeWithContents(const std::string &root)
{
    std::vector<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            line += "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            line += "=" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A socket that takes connections and never says a word.
class TSilentServer
{
public:
    TSilentServer()
    {
        Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(Socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        listen(Socket, 16); // the kernel completes the connections; nobody answers them
        getsockname(Socket, reinterpret_cast<sockaddr *>(&address), &length);
        Port = ntohs(address.sin_port);
    }
    ~TSilentServer() { close(Socket); }
    TSilentServer(const TSilentServer &) = delete;
    TSilentServer &operator=(const TSilentServer &) = delete;
    int Socket = -1;
    int Port = 0;
};

} // namespace

// GIO's results come from Qt's own event loop, on the window's thread, after the call returned:
// this holds with or without the servers, so it never skips.
TEST(RemoteLocationsThreadTest, ResultsArriveOnTheWindowThreadFromQtsEventLoop)
{
    TSessionServers &session = TSessionServers::Get();
    ASSERT_NE(RemoteMounts, nullptr);
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_NE(std::string(dispatcher->metaObject()->className()).find("Glib"), std::string::npos)
        << "Qt runs GLib's main loop here: " << dispatcher->metaObject()->className();

    const std::thread::id window = std::this_thread::get_id();
    std::thread::id arrivedOn;
    bool arrived = false;
    TMountResult result;
    const int closed = FreePort();
    RemoteMounts->Mount(
        "sftp://nobody@127.0.0.1:" + std::to_string(closed) + "/", {}, [&](const TMountResult &r) {
            arrived = true;
            arrivedOn = std::this_thread::get_id();
            result = r;
        });
    EXPECT_FALSE(arrived) << "the result comes later, from the event loop";
    ASSERT_TRUE(WaitFor([&] { return arrived; }, 30000));
    EXPECT_EQ(arrivedOn, window);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Message.empty());
    if (session.Running) {
        EXPECT_EQ(result.Code, ECONNREFUSED) << result.Message;
    }
}

class RemoteLocationsTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        TSessionServers &session = TSessionServers::Get();
        if (!session.Running)
            GTEST_SKIP() << "no session bus with the virtual file system: " << session.Reason;
        TSshServer &ssh = TSshServer::Get();
        if (!ssh.Running) GTEST_SKIP() << "no SSH server: " << ssh.Reason;
        if (RemoteMounts->Schemes().empty())
            GTEST_SKIP() << "the virtual file system offers no remote scheme";
        Saved = ProgramOptions;
        SetDefaultExtensionLists();
        Form = std::make_unique<TMainForm>();
        Form->resize(900, 600);
        Form->BusyCount = 0;
        Form->Initialised = true;
        Form->Reset(false);
        CreatePlacesForms(Form.get());
        Overwrite = std::make_unique<TOverwriteForm>();
        Files = std::make_unique<TFileForm>();
        OverwriteForm = Overwrite.get();
        FileForm = Files.get();
        FileUnitLoader.OnCopyProgress = [this](double fraction) {
            Files->Progress(fraction);
            return !Files->stop;
        };
        Form->WatchPlaces();
    }
    void TearDown() override
    {
        Person.OnDialog = nullptr;
        if (RemoteMounts) {
            for (const TRemoteMount &mount : RemoteMounts->Mounts()) {
                bool done = false;
                RemoteMounts->Unmount(
                    mount.Address, {}, [&](const TMountResult &) { done = true; });
                WaitFor([&] { return done; }, 20000);
            }
            RemoteMounts->OnChanged = nullptr;
        }
        FileUnitLoader.OnCopyProgress = nullptr;
        FileForm = nullptr;
        OverwriteForm = nullptr;
        Files.reset();
        Overwrite.reset();
        ForgetPlacesForms();
        Form.reset();
        ProgramOptions = Saved;
        TStatusTest::TearDown();
    }
    TSshServer &Ssh() { return TSshServer::Get(); }
    // The person types the address into "Connect partition" and answers the password questions
    // with the passwords in turn (the last one again when they run out).
    void ConnectWith(const std::string &address, const std::vector<std::string> &passwords)
    {
        Person.OnDialog = [this, address, passwords](QDialog *dialog) {
            if (dialog == ConnectPartitionForm && !ConnectPartitionForm->Connecting) {
                ConnectPartitionForm->AddressComboBox->setEditText(Q(address));
                QTest::mouseClick(ConnectPartitionForm->ConnectButton, Qt::LeftButton);
            } else if (dialog == MountPasswordForm) {
                Questions.push_back(S(MountPasswordForm->MessageLabel->text()));
                UserFieldShown = MountPasswordForm->UserEdit->isVisibleTo(MountPasswordForm);
                const std::size_t index = std::min(Questions.size(), passwords.size()) - 1;
                MountPasswordForm->PasswordEdit->setText(Q(passwords[index]));
                QTest::mouseClick(MountPasswordForm->OkayButton, Qt::LeftButton);
            }
        };
        // The dialog stays open while the server is asked, and closes itself on success; a
        // failure leaves it open, and the person then closes it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (ConnectPartitionForm->isVisible() && !ConnectPartitionForm->Connecting &&
                (!ShownErrors().empty() || !ConnectPartitionForm->StatusLabel->text().isEmpty()))
                ConnectPartitionForm->reject();
        });
        closer.start(100);
        emit Form->WorkPopupMenu->aboutToShow(); // the Work menu opens
    ASSERT_TRUE(Form->ClickMenuItem("Connect partition"));
    }
    TColumn &Column(int index = 0) { return *Form->Columns[index]; }
    const TFileListData *Row(int column, const std::string &title)
    {
        if (Column(column).FileList->Empty) return nullptr;
        for (int i = 0; i < Column(column).FileList->Count(); ++i)
            if (Column(column).Item(i)->Title == title) return Column(column).Item(i);
        return nullptr;
    }
    void Load(int column, const std::string &title)
    {
        Column(column).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    std::string MountRoot() const { return TSshServer::Get().LocalPath(""); }

    TPerson Person;
    std::vector<std::string> Questions;
    bool UserFieldShown = true;
    TProgramOptions Saved;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<TOverwriteForm> Overwrite;
    std::unique_ptr<TFileForm> Files;
    TTempDir Dir;
};

TEST_F(RemoteLocationsTest,
       ConnectsWithThePasswordAnsweredInTheDialogCopiesATreeBothWaysAndDisconnects)
{
    ConnectWith(Ssh().Address(Ssh().Home), {Ssh().Password});
    ASSERT_TRUE(ShownErrors().empty()) << Window.Memo;
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions.front().find(Ssh().User), std::string::npos) << Questions.front();
    EXPECT_FALSE(UserFieldShown) << "the address names the user";
    // The active column shows the location through its local folder.
    const std::string home = Ssh().LocalPath(Ssh().Home);
    EXPECT_EQ(ExtractDirectory(Column().ActiveTitle), home + "/");

    // The partitions list: scheme and host, the address and the network mark.
    const std::string title = ":" + MountRoot();
    EXPECT_EQ(PartitionShownName(title), "sftp: 127.0.0.1");
    EXPECT_EQ(GetPartitionSuffix(title), " (Remote: \"" + Ssh().Address("/") + "\") (network)");
    EXPECT_EQ(GetPartitionType(title), ptRemote);
    EXPECT_EQ(PartitionTitleOf(home + "/x"), title);
    Load(1, title);
    const TFileListData *row = nullptr;
    for (int i = 0; i < Column(1).FileList->Count(); ++i)
        if (Column(1).Item(i)->Title == title) row = Column(1).Item(i);
    ASSERT_NE(row, nullptr);
    const std::string shown = "sftp: 127.0.0.1 (Remote: \"" + Ssh().Address("/") + "\") (network)";
    const std::string name = ItemLook(*row, false, 0, false, false).NameText;
    ASSERT_GE(name.size(), shown.size());
    EXPECT_EQ(name.substr(name.size() - shown.size()), shown) << name;

    // A tree to the server and back, by the file operation dialog.
    fs::create_directories(Dir / "src/sub folder/deep");
    Dir.WriteFile("src/a.txt", "alpha");
    Dir.WriteFile("src/sub folder/b c.txt", "bravo charlie");
    Dir.WriteFile("src/sub folder/deep/big.bin", std::string(3 * 1024 * 1024 + 17, 'z'));
    Dir.WriteFile("src/empty", "");
    ASSERT_TRUE(Files->Prepare(
        true, "Copy", false, false, "", home + "/", Dir / "", {{Dir / "src", true, -1}}, false));
    Files->OnOkay(okOkay);
    EXPECT_EQ(Files->errors, 0) << Window.Memo;
    // What the server holds, read in the user's real home on this machine.
    EXPECT_EQ(TreeWithContents(Ssh().Home + "/src"), TreeWithContents(Dir / "src"));

    fs::create_directories(Dir / "back");
    ASSERT_TRUE(Files->Prepare(true,
                               "Copy",
                               false,
                               false,
                               "",
                               Dir / "back/",
                               home + "/",
                               {{home + "/src", true, -1}},
                               false));
    Files->OnOkay(okOkay);
    EXPECT_EQ(Files->errors, 0) << Window.Memo;
    EXPECT_EQ(TreeWithContents(Dir / "back/src"), TreeWithContents(Dir / "src"));
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;

    // "Disconnect partition": the column on the location falls back to the partitions list.
    Load(0, home + "/src/a.txt");
    ASSERT_EQ(ExtractDirectory(Column().ActiveTitle), home + "/src/");
    Person.OnDialog = [](QDialog *dialog) {
        if (dialog != DisconnectPartitionForm) return;
        ASSERT_EQ(DisconnectPartitionForm->LocationsListBox->count(), 1);
        EXPECT_NE(
            S(DisconnectPartitionForm->LocationsListBox->item(0)->text()).find("sftp: 127.0.0.1"),
            std::string::npos);
        QTest::mouseClick(DisconnectPartitionForm->DisconnectButton, Qt::LeftButton);
    };
    emit Form->WorkPopupMenu->aboutToShow(); // the Work menu opens
    ASSERT_TRUE(Form->ClickMenuItem("Disconnect partition"));
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
    EXPECT_TRUE(RemoteMounts->Mounts().empty());
    EXPECT_TRUE(IsDrivePath(Column().ActiveTitle)) << Column().ActiveTitle;
    // The FUSE folder hears of the unmount a moment later.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(home); }, 10000));
    std::vector<std::string> partitions;
    int count = 0;
    LogicalDrives(partitions, count);
    EXPECT_EQ(std::find(partitions.begin(), partitions.end(), title), partitions.end());
}

TEST_F(RemoteLocationsTest, AWrongPasswordFailsWithTheServersWordsAndMountsNothing)
{
    ConnectWith(Ssh().Address("/"), {"not-" + Ssh().Password});
    ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to connect partition."});
    EXPECT_NE(Window.Memo.find("Failed to mount remote location."), std::string::npos)
        << Window.Memo;
    EXPECT_NE(Window.Memo.find("Permission denied"), std::string::npos) << Window.Memo;
    EXPECT_GE(Questions.size(), 1u);
    EXPECT_LE(Questions.size(), 6u) << "the server gives up after a few tries";
    EXPECT_TRUE(RemoteMounts->Mounts().empty());
    EXPECT_FALSE(fs::exists(MountRoot()));
}

TEST_F(RemoteLocationsTest, DecliningThePasswordQuestionIsNoFailure)
{
    Person.OnDialog = [this](QDialog *dialog) {
        if (dialog == ConnectPartitionForm && !ConnectPartitionForm->Connecting &&
            ConnectPartitionForm->StatusLabel->text().isEmpty()) {
            ConnectPartitionForm->AddressComboBox->setEditText(Q(Ssh().Address("/")));
            QTest::mouseClick(ConnectPartitionForm->ConnectButton, Qt::LeftButton);
        } else if (dialog == MountPasswordForm) {
            QTest::mouseClick(MountPasswordForm->CancelButton, Qt::LeftButton);
            QTimer::singleShot(1000, ConnectPartitionForm, [] { ConnectPartitionForm->reject(); });
        }
    };
    emit Form->WorkPopupMenu->aboutToShow(); // the Work menu opens
    ASSERT_TRUE(Form->ClickMenuItem("Connect partition"));
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
    EXPECT_TRUE(RemoteMounts->Mounts().empty());
}

TEST_F(RemoteLocationsTest, AClosedPortFailsAtOnceWithTheServicesWords)
{
    const int closed = FreePort();
    ConnectWith("sftp://" + Ssh().User + "@127.0.0.1:" + std::to_string(closed) + "/",
                {Ssh().Password});
    ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to connect partition."});
    EXPECT_NE(Window.Memo.find("Connection refused"), std::string::npos) << Window.Memo;
    EXPECT_TRUE(Questions.empty());
}

TEST_F(RemoteLocationsTest, ABadAddressIsRefusedBeforeAnythingIsAsked)
{
    struct TCase
    {
        const char *Address;
        const char *Words;
    };
    const TCase cases[] = {
        {"", "Type the address of a remote location"},
        {"host.example/share", "Type the address of a remote location"},
        {"gopher://host/", "cannot be connected"},
        {"sftp:///home", "The address names no server."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Address);
        Boxes.Shown.clear();
        Person.OnDialog = [&](QDialog *dialog) {
            if (dialog != ConnectPartitionForm) return;
            ConnectPartitionForm->AddressComboBox->setEditText(QString::fromUtf8(c.Address));
            QTest::mouseClick(ConnectPartitionForm->ConnectButton, Qt::LeftButton);
            EXPECT_FALSE(ConnectPartitionForm->Connecting);
            ConnectPartitionForm->reject();
        };
        emit Form->WorkPopupMenu->aboutToShow(); // the Work menu opens
    ASSERT_TRUE(Form->ClickMenuItem("Connect partition"));
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown.front().Text.find(c.Words), std::string::npos)
            << Boxes.Shown.front().Text;
    }
    EXPECT_TRUE(ShownErrors().empty());
}

// A server that takes the connection and never answers: the window keeps answering while GIO
// waits, cancelling closes the dialog at once, and waiting on ends with GIO's own time-out.
TEST_F(RemoteLocationsTest, AServerThatNeverAnswersLeavesTheWindowAnsweringUntilGiosTimeOut)
{
    // Two servers: the virtual file system may still be waiting on the first one after the
    // program stopped caring.
    TSilentServer silent, silent2;
    const std::string address =
        "sftp://" + Ssh().User + "@127.0.0.1:" + std::to_string(silent.Port) + "/";
    const std::string address2 =
        "sftp://" + Ssh().User + "@127.0.0.1:" + std::to_string(silent2.Port) + "/";
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(100);

    // Cancelled by the person after a second.
    QElapsedTimer watch;
    Person.OnDialog = [&](QDialog *dialog) {
        if (dialog != ConnectPartitionForm) return;
        ConnectPartitionForm->AddressComboBox->setEditText(Q(address));
        QTest::mouseClick(ConnectPartitionForm->ConnectButton, Qt::LeftButton);
        watch.start();
        QTimer::singleShot(1000, ConnectPartitionForm, [] {
            EXPECT_TRUE(ConnectPartitionForm->Connecting);
            QTest::mouseClick(ConnectPartitionForm->CancelButton, Qt::LeftButton);
        });
    };
    emit Form->WorkPopupMenu->aboutToShow(); // the Work menu opens
    ASSERT_TRUE(Form->ClickMenuItem("Connect partition"));
    EXPECT_LT(watch.elapsed(), 5000) << "Cancel closes the dialog at once";
    EXPECT_GE(ticks, 5) << "the window answered while the server was silent";
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;

    // Waited for: GIO gives up on its own and says why.
    ticks = 0;
    watch.invalidate();
    ConnectWith(address2, {Ssh().Password});
    ASSERT_EQ(ShownErrors(), std::vector<std::string>{"Failed to connect partition."});
    EXPECT_NE(Window.Memo.find("Timed out"), std::string::npos) << Window.Memo;
    EXPECT_GE(ticks, 50) << "the window answered all the while";
    EXPECT_TRUE(RemoteMounts->Mounts().empty());
}

// Mounted and unmounted by another program: the volume monitor tells the window, and the
// partitions list and a column on the location follow without a touch.
TEST_F(RemoteLocationsTest, ALocationMountedByAnotherProgramShowsAndItsUnmountTakesTheColumnBack)
{
    if (access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "no gio tool (package libglib2.0-bin)";
    const std::string title = ":" + MountRoot();
    Load(1, ":/");
    ASSERT_EQ(Row(1, title), nullptr);
    std::string output;
    ASSERT_EQ(RunProgram({"gio", "mount", Ssh().Address("/")}, &output, Ssh().Password + "\n"), 0)
        << output;
    ASSERT_TRUE(WaitFor([&] { return Row(1, title) != nullptr; }, 20000));
    const std::string home = Ssh().LocalPath(Ssh().Home);
    Load(0, home + "/");
    ASSERT_EQ(ExtractDirectory(Column().ActiveTitle), home + "/");
    ASSERT_EQ(RunProgram({"gio", "mount", "-u", Ssh().Address("/")}, &output), 0) << output;
    ASSERT_TRUE(WaitFor([&] { return IsDrivePath(Column().ActiveTitle) && !Row(1, title); }, 20000))
        << Column().ActiveTitle;
    EXPECT_TRUE(RemoteMounts->Mounts().empty());
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
}
