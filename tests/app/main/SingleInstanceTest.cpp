// The program on a private session bus: the desktop's file-manager calls made with dbus-send,
// a second start's hand-over, and the bad input a caller may send.
#include "app/main/SingleInstance.h"

#include "app/main/CommandLine.h"
#include "app/properties/PropertiesDialog.h"
#include "platform/FileManagerService.h"
#include "platform/qt/QtFileManagerService.h"
#include "tests/app/main/MainWindowTestFixture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The condition is checked before each wait. Between checks a nested event loop runs for 5 ms, so
// D-Bus messages and timers of this same process are delivered. The function gives up after the
// limit, 10 s by default, and returns false.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer watch;
    watch.start();
    while (!condition()) {
        if (watch.elapsed() > milliseconds) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The address of one absolute path, resolved against the root.
std::string Address(const std::string &path)
{
    return AddressesOfLocations({path}, "/").front();
}

} // namespace

class SingleInstanceTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // The tests need a private dbus-daemon; without one they skip rather than fail.
        if (Bus.Address.empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
        Service = CreateQtFileManagerService(Bus.Address);
        // The fixture's service is the first on the private bus, so it must get the name.
        ASSERT_EQ(Service->Claim(), TInstanceClaim::Serving);
        // Each startup id a call carries is recorded, so tests can check which ids arrived.
        ServeWithMainWindow(*Service, *Main, [this](QWidget *, const std::string &id) { StartupIds.push_back(id); });
        // Calls are sent only once the name is owned; a call sent before then would find no
        // destination on the bus.
        ASSERT_TRUE(WaitFor([this] { return Service->OwnsFileManagerName(); }));
    }
    void TearDown() override
    {
        Service.reset();
        // connectToBus returns an existing connection of the same name. Dropping "test-caller"
        // keeps the next test from reusing a connection to this test's bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-caller"));
        TMainWindowTest::TearDown();
    }
    // dbus-send as another program calls: true when the call was answered.
    bool DbusSend(const std::string &method, const std::vector<std::string> &uris, const std::string &id)
    {
        std::string list;
        // The URIs are joined with commas, as dbus-send's array:string: syntax takes them.
        for (const std::string &uri : uris) list += (list.empty() ? "" : ",") + uri;
        QProcess send;
        // With --print-reply, dbus-send waits for the answer and exits with a nonzero code on an
        // error reply, so exit code 0 means the call was answered.
        send.start(QStringLiteral("dbus-send"),
                   {QString::fromStdString("--bus=" + Bus.Address), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                    QString::fromStdString("org.freedesktop.FileManager1." + method),
                    QString::fromStdString("array:string:" + list), QString::fromStdString("string:" + id)});
        if (!send.waitForStarted(5000)) return false;
        // The wait goes through the event loop rather than waitForFinished. Blocking here would
        // stop the service in this process from answering the very call being awaited.
        WaitFor([&] { return send.state() == QProcess::NotRunning; });
        return send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
    }
    // A caller of our own, for lists that no command line holds.
    QDBusMessage Call(const QString &method, const QStringList &uris, const QString &signature = QStringLiteral("ass"))
    {
        QDBusConnection caller = QDBusConnection::connectToBus(QString::fromStdString(Bus.Address), QStringLiteral("test-caller"));
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                              QStringLiteral("/org/freedesktop/FileManager1"),
                                                              QStringLiteral("org.freedesktop.FileManager1"), method);
        // "ass" sends the URI array and an empty startup id. Any other signature sends the list as
        // one comma-joined string, which the service must refuse.
        if (signature == QStringLiteral("ass"))
            message << uris << QStringLiteral("");
        else
            message << uris.join(QLatin1Char(','));
        // The call is asynchronous and awaited through the event loop, so this process's own
        // service can answer. After the 5 s timeout, reply() holds an error message.
        QDBusPendingCall pending = caller.asyncCall(message, 5000);
        WaitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }
    // The private session bus. An empty Address means no daemon could start.
    TPrivateBus Bus;
    std::unique_ptr<TFileManagerService> Service;
    // The startup ids in the order the service reported them.
    std::vector<std::string> StartupIds;
    TTempDir Dir;
};

TEST_F(SingleInstanceTest, DbusSendShowsTheFolderAndTheFocusedItem)
{
    fs::create_directories(Dir / "sub dir");
    Dir.WriteFile("sub dir/b.txt", "b");
    Dir.WriteFile("sub dir/a.txt", "a");
    // The startup id must pass through to the callback unchanged.
    ASSERT_TRUE(DbusSend("ShowItems", {Address(Dir / "sub dir/b.txt")}, "launcher_TIME1234"));
    ASSERT_TRUE(WaitFor([&] { return Col().ActiveTitle == Dir / "sub dir/b.txt"; })) << Col().ActiveTitle;
    EXPECT_EQ(StartupIds, std::vector<std::string>{"launcher_TIME1234"});

    ASSERT_TRUE(DbusSend("ShowFolders", {Address(Dir / "sub dir")}, ""));
    // b.txt was written before a.txt, so the focus on a.txt does not follow creation order.
    EXPECT_TRUE(WaitFor([&] { return Col().ActiveTitle == Dir / "sub dir/a.txt"; })) << Col().ActiveTitle;

    // An item that is a folder is shown in its folder, focused.
    ASSERT_TRUE(DbusSend("ShowItems", {Address(Dir / "sub dir")}, ""));
    // A folder given as an item ends up as the active title itself.
    EXPECT_TRUE(WaitFor([&] { return Col().ActiveTitle == Dir / "sub dir"; })) << Col().ActiveTitle;

    // Several go to the columns from the active one on.
    Main->ActiveColumnIndex = 1;
    // With column 1 active, the two items fill columns 1 and 2, and the visible column count grows
    // to 3.
    ASSERT_TRUE(DbusSend("ShowItems", {Address(Dir / "sub dir/a.txt"), Address(Dir / "sub dir/b.txt")}, ""));
    ASSERT_TRUE(WaitFor([&] { return Main->Columns[2]->ActiveTitle == Dir / "sub dir/b.txt"; }));
    EXPECT_EQ(Main->Columns[1]->ActiveTitle, Dir / "sub dir/a.txt");
    EXPECT_EQ(Main->VisibleColumnCount, 3);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(SingleInstanceTest, AddressesOfOtherComputersAndMissingFilesAreToldAndTheRestShown)
{
    Dir.WriteFile("here.txt", "x");
    ASSERT_TRUE(DbusSend("ShowItems",
                         {"https://example.org/a.txt", "file://otherhost/etc/passwd", Address(Dir / "gone.txt"),
                          Address(Dir / "here.txt")},
                         ""));
    ASSERT_TRUE(WaitFor([&] { return !ShownErrors().empty(); }));
    EXPECT_EQ(Col().ActiveTitle, Dir / "here.txt");
    // Three bad addresses bring a single shown message. Each one is named in the error window's
    // memo, which the loop below checks.
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to load path."});
    for (const char *named : {"https://example.org/a.txt", "otherhost", "gone.txt"})
        EXPECT_NE(Window.Memo.find(named), std::string::npos) << named << " in " << Window.Memo;

    // Nothing that can be shown: one message, the columns stay.
    ASSERT_TRUE(DbusSend("ShowFolders", {"ftp://example.org/"}, ""));
    // The second call adds a second message, and the column keeps its earlier title.
    ASSERT_TRUE(WaitFor([&] { return ShownErrors().size() == 2; }));
    EXPECT_EQ(Col().ActiveTitle, Dir / "here.txt");
}

TEST_F(SingleInstanceTest, TenThousandAddressesAreAnsweredAtOnceAndFillAtMostTenColumns)
{
    for (int i = 0; i < 12; ++i) Dir.WriteFile("f" + std::to_string(i) + ".txt", "x");
    QStringList uris;
    for (int i = 0; i < 10000; ++i)
        uris << QString::fromStdString(Address(Dir / ("f" + std::to_string(i % 12) + ".txt")));
    QElapsedTimer watch;
    watch.start();
    // Item i goes to column i, and only the first ten are shown: column 0 gets f0 and column 9
    // gets f9 (i % 12). The other 9,990 are dropped without an error.
    const QDBusMessage reply = Call(QStringLiteral("ShowItems"), uris);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_LT(watch.elapsed(), 5000);
    ASSERT_TRUE(WaitFor([&] { return Main->Columns[9]->ActiveTitle == Dir / "f9.txt"; }));
    EXPECT_EQ(Main->VisibleColumnCount, 10);
    EXPECT_EQ(Col().ActiveTitle, Dir / "f0.txt");
    EXPECT_TRUE(ShownErrors().empty());

    // A call with the wrong arguments is refused with the bus's standard error.
    const QDBusMessage wrong = Call(QStringLiteral("ShowFolders"), uris.mid(0, 2), QStringLiteral("s"));
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(wrong.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(SingleInstanceTest, ANameThatIsNotUtf8ArrivesByteForByte)
{
    // The name holds bytes that do not form UTF-8. ActiveTitle must equal them exactly after the
    // address round trip.
    const std::string name = std::string("caf\xE9 \xFF.txt");
    Dir.WriteFile(name, "latin-1 name");
    ASSERT_TRUE(DbusSend("ShowItems", {Address(Dir / name)}, ""));
    ASSERT_TRUE(WaitFor([&] { return Col().ActiveTitle == Dir / name; })) << Col().ActiveTitle;
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsItsLocationsOverAndTheFirstShowsThem)
{
    fs::create_directories(Dir / "wanted");
    Dir.WriteFile("wanted/x.txt", "x");
    // A second service on the same bus stands for a second start of the program.
    auto second = CreateQtFileManagerService(Bus.Address);
    // The name is taken: the second start hands over.
    ASSERT_EQ(second->Claim(), TInstanceClaim::Taken);
    // "wanted" is relative and resolved against the temporary folder.
    EXPECT_TRUE(HandOverToServingInstance(*second, AddressesOfLocations({"wanted"}, Dir.Path()), "second_TIME9"));
    ASSERT_TRUE(WaitFor([&] { return Col().ActiveTitle == Dir / "wanted/x.txt"; })) << Col().ActiveTitle;
    EXPECT_EQ(StartupIds, std::vector<std::string>{"second_TIME9"});
    second.reset();

    // Once the first gives the name up (its window closes), the next start serves.
    Service->Withdraw();
    // The program's own name is polled until the bus no longer lists it. Only then can a new claim
    // succeed.
    QDBusConnection watcher = QDBusConnection::connectToBus(QString::fromStdString(Bus.Address), QStringLiteral("test-caller"));
    ASSERT_TRUE(WaitFor([&] {
        return !watcher.interface()->isServiceRegistered(QStringLiteral("org.velmordian.Velmordian")).value();
    }));
    // The first service is released before the third claims.
    Service.reset();
    auto third = CreateQtFileManagerService(Bus.Address);
    EXPECT_EQ(third->Claim(), TInstanceClaim::Serving);
}

TEST_F(SingleInstanceTest, ShowItemPropertiesOpensTheProgramsOwnDialog)
{
    Dir.WriteFile("notes.txt", "hello");
    std::string shownName;
    QTimer responder;
    // Rejecting the dialog ends its modal loop, so control returns to the test's waits. The name
    // is read first.
    QObject::connect(&responder, &QTimer::timeout, [&] {
        // Ticks before the properties dialog is the active modal widget do nothing.
        if (!PropertiesForm || QApplication::activeModalWidget() != PropertiesForm) return;
        shownName = PropertiesForm->NameLabel->text().toStdString();
        PropertiesForm->reject();
    });
    responder.start(10);
    ASSERT_TRUE(DbusSend("ShowItemProperties", {Address(Dir / "notes.txt")}, ""));
    EXPECT_TRUE(WaitFor([&] { return !shownName.empty(); }));
    EXPECT_EQ(shownName, "notes.txt");
    EXPECT_TRUE(ShownErrors().empty());
}
