// The main window's media player: the play-list panel, the media keys, the title, the stored
// play-lists and the player on a private session bus.
#include "app/main/MainDialog.h"

#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/viewers/FileViewer.h"
#include "app/media/MediaPlayer.h"
#include "app/options/OptionsDialog.h"
#include "platform/MediaBackend.h"
#include "platform/Mpris.h"
#include "platform/qt/QtMediaBackend.h"
#include "platform/qt/QtMpris.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Builds a complete in-memory WAV file: a 44-byte RIFF header for 16-bit mono PCM at 8000 Hz, then
// a sine tone. For 3000 ms this gives 24000 samples, a data chunk of 48000 bytes and a RIFF size
// field of 48036. The product 8000 × milliseconds is computed in 32 bits, so it must stay below
// 2^32.
std::string WavBytes(int milliseconds)
{
    const std::uint32_t rate = 8000;
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::string out;
    // Appends v as `bytes` little-endian bytes, the byte order that RIFF headers and PCM samples
    // use.
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out += "RIFF";
    put(36 + samples * 2, 4);
    out += "WAVEfmt ";
    put(16, 4);
    // Format tag 1 (PCM), then channel count 1. The byte rate is rate × 2 and the block align is
    // 2, because each mono sample takes two bytes at 16 bits.
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(samples * 2, 4);
    // The amplitude 6000 fits in int16. Casting through uint16 keeps the two's-complement bits, so
    // `put` writes negative samples correctly.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(6000 * std::sin(i * 0.25))), 2);
    return out;
}

// Polls `condition` and runs a nested event loop for 10 ms between checks, so timers, D-Bus
// replies and player signals are handled while it waits. Returns false once the budget has passed.
// The condition is checked first, so one that already holds returns at once. Callers pass an
// always-false condition to pause while the loop keeps running.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer watch;
    watch.start();
    while (!condition()) {
        if (watch.elapsed() > milliseconds) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

// Each test gets a fresh temporary home that holds the media files and the program's stored
// settings. Start builds the window, and TearDown destroys it before restoring the global options
// and factories.
class MainDialogMediaTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // The tests change the global ProgramOptions (FirstRun among them), so a copy is kept and
        // TearDown restores it.
        Saved = ProgramOptions;
        UsePortableProgramFolder(Home.Path());
        // The factory is read when the window is built, so a test can clear it before Start to get
        // a player without a backend.
        MediaBackendFactory = [] { return CreateQtMediaBackend(); };
    }
    void Start()
    {
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        // StartMainForm runs before CreateViewers. The FirstRun flag is cleared between the two
        // calls.
        Form->StartMainForm();
        // No first-run wizard when the window becomes active.
        ProgramOptions.FirstRun = false;
        Form->CreateViewers();
    }
    void TearDown() override
    {
        // The window, with its player and its MPRIS service, is destroyed before the factories and
        // options it used are reset.
        Form.reset();
        MediaBackendFactory = nullptr;
        MprisFactory = nullptr;
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        TStatusTest::TearDown();
    }
    // Hands a key-press event straight to the window's key handler and returns whether the handler
    // took it, so no window focus is needed. `text` lets a test pass the character separately from
    // the key code.
    bool Press(int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return Form->FormKeyDown(&event);
    }
    // Writes a tone of the given length into the temporary home and returns its full path.
    std::string Wav(const std::string &name, int milliseconds)
    {
        Home.WriteFile(name, WavBytes(milliseconds));
        return Home / name;
    }
    // Waits up to the default 10 s for the backend to report Playing. Playback starts
    // asynchronously, so checking right after a call would race.
    bool Started()
    {
        return WaitFor([this] { return Form->Player->Backend().Mode() == TMediaMode::Playing; });
    }
    TTempDir Home;
    std::unique_ptr<TMainForm> Form;
    TProgramOptions Saved;
};

TEST_F(MainDialogMediaTest, ThePanelHoldsTheListBarsAndNineButtons)
{
    Start();
    // Turning on the play-list panel only takes effect after Reset lays the window out again.
    Form->Boards.Active().ShowPlayList = true;
    Form->Reset(false);
    MyTMediaPlayer &player = *Form->Player;
    EXPECT_EQ(MediaPlayer, &player);
    const QRect list = player.PlayListListBox->geometry();
    // The list is inset 14 pixels from the left and begins one pixel below the bottom of the
    // play-list title.
    EXPECT_EQ(list.left(), 14);
    EXPECT_EQ(list.top(), Form->PlayListTitle->geometry().bottom() + 1);
    EXPECT_EQ(player.ProgressBar->width(), 20);
    EXPECT_EQ(player.VolumeBar->geometry().right(), Form->PlayListPanel->width() - 1);
    const std::vector<std::string> captions = {
        "Play", "Pause", "Stop", "Next", "Prev", "Rand", "Clip", "Repeat", "Fit"};
    const MyTPanel *buttons[] = {player.PlayButton,
                                 player.PauseButton,
                                 player.StopButton,
                                 player.NextButton,
                                 player.PrevButton,
                                 player.RandButton,
                                 player.ClipButton,
                                 player.RepeatButton,
                                 player.FitButton};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(captions[static_cast<std::size_t>(i)]);
        EXPECT_EQ(buttons[i]->Caption(), captions[static_cast<std::size_t>(i)]);
        // i / 3 * 3 is the first button of i's row of three. For example, i = 7 (Repeat) gives 6
        // (Clip), so Clip, Repeat and Fit must share one top edge.
        EXPECT_EQ(buttons[i]->geometry().top(), buttons[i / 3 * 3]->geometry().top());
        EXPECT_GE(buttons[i]->geometry().top(), list.bottom());
    }
    // These are the toggle defaults of a new player: Fit on and Repeat off.
    EXPECT_TRUE(player.FitPressed());
    EXPECT_FALSE(player.RepeatPressed());
}

TEST_F(MainDialogMediaTest, TheMediaKeysChangeTheVolumeAndPlayAndTheTitleFollows)
{
    Start();
    MyTMediaPlayer &player = *Form->Player;
    EXPECT_TRUE(Press(Qt::Key_Minus, QStringLiteral("-")));
    // The volume starts at 1.0 and "-" lowers it by 0.05.
    EXPECT_DOUBLE_EQ(player.Volume, 0.95);
    EXPECT_TRUE(Press(Qt::Key_VolumeUp));
    EXPECT_DOUBLE_EQ(player.Volume, 1.0);
    // "=" is found by the character, whatever key gives it.
    EXPECT_TRUE(Press(Qt::Key_Plus, QStringLiteral("="), Qt::ShiftModifier));
    // The volume is already at 1.0, so "=" leaves it there: the volume does not go above 1.0.
    EXPECT_DOUBLE_EQ(player.Volume, 1.0);

    const std::string a = Wav("a.wav", 3000), b = Wav("b.wav", 3000);
    player.PlayTextList({a, b}, "", Home.Path(), 0);
    ASSERT_TRUE(Started());
    // The title shows the 1-based position and the item count, "#1 (2)", before the file name.
    EXPECT_EQ(Form->windowTitle().toStdString(), "#1 (2) a.wav - Velmordian - \"Main\"");
    EXPECT_TRUE(Press(Qt::Key_MediaTogglePlayPause));
    ASSERT_TRUE(WaitFor([&] { return player.Backend().Mode() == TMediaMode::Paused; }));
    EXPECT_TRUE(Press(Qt::Key_MediaPlay));
    ASSERT_TRUE(Started());
    EXPECT_TRUE(Press(Qt::Key_MediaNext));
    EXPECT_EQ(player.CurrentIndex, 1);
    ASSERT_TRUE(Started());
    // "]" is one of the player's own jumps within the track; here the test only checks that the
    // key is handled.
    EXPECT_TRUE(Press(Qt::Key_BracketRight, QStringLiteral("]")));
    EXPECT_TRUE(Press(Qt::Key_MediaStop));
    EXPECT_FALSE(player.Playing);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Velmordian - \"Main\"");
    // The directory's play-list was not registered here, so the resume point has no entry.
    EXPECT_EQ(player.LastPlayed.Count, 0);
}

TEST_F(MainDialogMediaTest, StoredPlayListsAndTheToggleButtonsComeBackAndFillTheMenu)
{
    Start();
    const std::string a = Wav("a.wav", 2000);
    // A stored play-list file holds one path per CRLF-terminated line.
    Home.WriteFile("one.mpl", a + "\r\n" + Wav("b.wav", 300) + "\r\n");
    MyTMediaPlayer &player = *Form->Player;
    player.SetRepeat(true);
    player.SetFit(false);
    player.PlayMPL(Home / "one.mpl", "", 0);
    ASSERT_TRUE(Started());
    // Waits until playback is past 300 ms, so the stored resume point is clearly not the start.
    ASSERT_TRUE(WaitFor([&] { return player.Position() > 300; }));
    // Closing stores the resume point.
    Form->FormCloseQuery();
    Form.reset();

    // The second window reads the settings that the first one stored in the same temporary home.
    Start();
    MyTMediaPlayer &again = *Form->Player;
    EXPECT_TRUE(again.RepeatPressed());
    EXPECT_FALSE(again.FitPressed());
    ASSERT_EQ(again.LastPlayed.Count, 1);
    EXPECT_EQ(again.LastPlayed.LastTitle[0], a);
    EXPECT_GT(again.LastPlayed.LastPosition[0], 300);

    Form->SetupLastPlayedMenu();
    QMenu *menu = nullptr;
    // Finds the submenu by its caption, because its index in the work menu is not fixed.
    for (QAction *action : Form->WorkPopupMenu->actions())
        if (action->menu() && action->text() == QStringLiteral("Media play-lists"))
            menu = action->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), Home / "one.mpl");
    // Choosing the entry reopens the play-list file and starts again at its first item.
    menu->actions()[0]->trigger();
    ASSERT_TRUE(Started());
    EXPECT_EQ(again.CurrentIndex, 0);
    EXPECT_GE(again.Position(), 0);
}

TEST_F(MainDialogMediaTest, AStoredDirectoryResumesAtItsTitleThroughTheSpareColumn)
{
    Start();
    std::filesystem::create_directories(Home / "music");
    const std::string a = Wav("music/a.wav", 2000), b = Wav("music/b.wav", 2000);
    // A non-media file in the directory must not become a play-list entry.
    Home.WriteFile("music/notes.txt", "not media");
    MyTMediaPlayer &player = *Form->Player;
    // Registering the directory (with its trailing slash) and a resume title is what lets the menu
    // click start at b.
    player.LastPlayed.RegisterPlayList(Home / "music/");
    player.LastPlayed.SetResume(b, 0);
    Form->LastPlayedMPLMenuClick(Home / "music/", b, 0);
    ASSERT_TRUE(Started());
    EXPECT_EQ(player.Titles(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(player.CurrentIndex, 1);
    // Opening a directory play-list does not fill the spare column's file list.
    EXPECT_TRUE(Form->SpareColumn().FileList->Empty);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogMediaTest, APlayListItemDroppedOnAColumnBecomesItsActiveFile)
{
    Start();
    std::filesystem::create_directories(Home / "music");
    const std::string a = Wav("music/a.wav", 300), b = Wav("music/b.wav", 300);
    TColumn &column = *Form->Columns[1];
    // Dropping an item selects it in column 1 and makes that column the active one.
    column.DropPlayListItem(b);
    EXPECT_EQ(column.ActiveTitle, b);
    EXPECT_EQ(Form->ActiveColumnIndex, 1);
    // In the directory the column shows, the item is focused.
    column.DropPlayListItem(a);
    EXPECT_EQ(column.ActiveTitle, a);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MainDialogMediaTest, EnterInThePlayListPlaysTheFocusedItem)
{
    Start();
    MyTMediaPlayer &player = *Form->Player;
    const std::string a = Wav("a.wav", 2000), b = Wav("b.wav", 2000);
    player.PlayTextList({a, b}, "", Home.Path(), 0);
    // Stopping keeps the loaded list, so Enter has something to play.
    player.Stop();
    Form->Boards.Active().ShowPlayList = true;
    Form->Reset(false);
    Form->show();
    Form->activateWindow();
    QApplication::setActiveWindow(Form.get());
    player.PlayListListBox->setFocus();
    player.PlayListListBox->SetFocusIndex(1);
    // Some environments do not let the list take the focus. Without focus, Enter would go
    // elsewhere, so the test is skipped.
    if (!player.PlayListListBox->hasFocus()) GTEST_SKIP() << "The list cannot take the focus here.";
    EXPECT_TRUE(Press(Qt::Key_Return));
    ASSERT_TRUE(Started());
    // Enter plays the focused item (index 1), not the one played last.
    EXPECT_EQ(player.CurrentIndex, 1);
}

TEST_F(MainDialogMediaTest, WithoutAMediaBackendTheProgramStartsAndThePlayerSaysSo)
{
    // With no factory the window still starts. Playing a file then fails and shows the message in
    // the hint bar.
    MediaBackendFactory = nullptr;
    Start();
    const std::string a = Wav("a.wav", 300);
    Form->Player->PlayFile(a);
    EXPECT_FALSE(Form->Player->Playing);
    EXPECT_EQ(Form->HintBar->Caption(),
              "The media player is not available. No media backend was set up.");
}

TEST_F(MainDialogMediaTest, PlayPauseAndNextOverAPrivateSessionBus)
{
    // Runs a private session bus, so the test neither needs nor disturbs the user's own bus.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"),
                  QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon is not installed.";
    ASSERT_TRUE(WaitFor([&] { return daemon.canReadLine(); }));
    // With --print-address, the daemon writes its bus address as the first line of its output.
    const std::string address = daemon.readLine().trimmed().toStdString();
    // The address is captured by value, so the factory is still valid after this scope while the
    // window uses it.
    MprisFactory = [address](TMprisRequests requests) {
        return CreateQtMprisService(std::move(requests), address);
    };
    Start();
    // Published from the event loop, without waiting for the bus.
    ASSERT_TRUE(WaitFor([&] { return Form->Mpris && Form->Mpris->Published(); }));
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                           QStringLiteral("mpris-test-client"));
    ASSERT_TRUE(client.isConnected());
    // Sends a method call to the player's well-known name and waits through WaitFor. This keeps
    // the event loop running, so the service in this same process can answer. A failed call
    // returns an error reply with no arguments.
    const auto call =
        [&](const QString &interface, const QString &member, const QList<QVariant> &arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.velmordian"),
                                               QStringLiteral("/org/mpris/MediaPlayer2"),
                                               interface,
                                               member);
            message.setArguments(arguments);
            QDBusPendingCall pending = client.asyncCall(message);
            WaitFor([&] { return pending.isFinished(); });
            return pending.reply();
        };
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // Properties.Get wraps the value in a D-Bus variant; this unwraps it. Any failure gives an
    // invalid QVariant.
    const auto property = [&](const QString &name) {
        const QDBusMessage reply = call(properties, QStringLiteral("Get"), {player, name});
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments()[0].value<QDBusVariant>().variant();
    };
    const auto title = [&]() {
        const QVariant metadata = property(QStringLiteral("Metadata"));
        // Metadata arrives as a D-Bus dictionary of strings to variants, so it must be read from
        // the QDBusArgument into a QVariantMap.
        const QDBusArgument argument = metadata.value<QDBusArgument>();
        QVariantMap map;
        argument >> map;
        return map.value(QStringLiteral("xesam:title")).toString().toStdString();
    };
    const std::string a = Wav("a.wav", 3000), b = Wav("b.wav", 3000);
    // A loaded but stopped list gives "Stopped" and a track for Play to start.
    Form->Player->PlayTextList({a, b}, "", Home.Path(), 0);
    Form->Player->Stop();
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString().toStdString(), "Stopped");

    call(player, QStringLiteral("Play"), {});
    ASSERT_TRUE(Started());
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString().toStdString(), "Playing");
    EXPECT_EQ(title(), "a.wav");
    call(player, QStringLiteral("Pause"), {});
    EXPECT_TRUE(Form->Player->Paused);
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString().toStdString(), "Paused");
    call(player, QStringLiteral("Next"), {});
    EXPECT_EQ(Form->Player->CurrentIndex, 1);
    ASSERT_TRUE(Started());
    EXPECT_EQ(title(), "b.wav");
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString().toStdString(), "Playing");
    {
        const QDBusArgument argument = property(QStringLiteral("Metadata")).value<QDBusArgument>();
        QVariantMap map;
        argument >> map;
        // mpris:length is in microseconds. Divided by 1000 it gives milliseconds: 3000 for the
        // 3000 ms file, within 100 ms of encoding slack.
        EXPECT_NEAR(map.value(QStringLiteral("mpris:length")).toLongLong() / 1000.0, 3000, 100);
    }
    EXPECT_GT(property(QStringLiteral("Volume")).toDouble(), 0.0);
    call(player, QStringLiteral("Stop"), {});
    EXPECT_TRUE(Form->Player->Stopped);
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString().toStdString(), "Stopped");
    Form.reset();

    // Another program holding the name (a second copy): this copy takes an instance name.
    ASSERT_TRUE(client.registerService(QStringLiteral("org.mpris.MediaPlayer2.velmordian")));
    {
        // The service is created with empty requests; only its bus name is checked.
        const auto second = CreateQtMprisService({}, address);
        ASSERT_TRUE(WaitFor([&] { return second->Published(); }));
        const QString instance = QStringLiteral("org.mpris.MediaPlayer2.velmordian.instance") +
                                 QString::number(QCoreApplication::applicationPid());
        EXPECT_TRUE(client.interface()->isServiceRegistered(instance).value());
    }
    // Drops both named connections, so a later test that uses the same connection names starts
    // fresh.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmordian-mpris"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

namespace {

// The output and exit code of a tool run against the bus, while the window goes on.
struct TToolRun
{
    int Code = -1;
    std::string Output;
};

TToolRun RunTool(const std::string &address, const QString &program, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool at the private bus instead of the user's session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(address));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForStarted(5000)) return {};
    // Waits through the event loop, so this process's MPRIS service can answer the tool's calls
    // while the tool runs. A blocking wait would leave the tool without replies.
    WaitFor([&] { return tool.state() == QProcess::NotRunning; });
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            (tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed().toStdString()};
}

} // namespace

TEST_F(MainDialogMediaTest, PlayerctlOpensSetsThePositionLoopsShufflesAndEverySeekIsSignalled)
{
    TPrivateBus bus;
    if (bus.Address.empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty()) GTEST_SKIP() << "playerctl is not installed";
    const std::string address = bus.Address;
    MprisFactory = [address](TMprisRequests requests) { return CreateQtMprisService(std::move(requests), address); };
    Start();
    ASSERT_TRUE(WaitFor([&] { return Form->Mpris && Form->Mpris->Published(); }));
    // Each call targets the player by name, so other players on the bus are ignored.
    const auto playerctl = [&](QStringList arguments) {
        arguments.prepend(QStringLiteral("--player=velmordian"));
        return RunTool(address, QStringLiteral("playerctl"), arguments);
    };
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("mpris-test-client"));
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const auto property = [&](const QString &name) {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.velmordian"),
                                                          QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << player << name;
        QDBusPendingCall pending = client.asyncCall(get);
        WaitFor([&] { return pending.isFinished(); });
        const QDBusMessage reply = pending.reply();
        // Same unwrapping as in the earlier bus test: an error reply gives an invalid QVariant.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments()[0].value<QDBusVariant>().variant();
    };
    const auto metadata = [&] {
        QVariantMap map;
        property(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    };
    QProcess monitor;
    // The monitor records every Seeked signal on the bus, so the test can count the seeks at the
    // end.
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), QString::fromStdString(address),
                   QStringLiteral("type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'")});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    // The monitor needs time to register its match rule. Without this pause, early Seeked signals
    // could be missed.
    WaitFor([] { return false; }, 500); // the monitor takes its place on the bus

    // Nothing loaded: nothing to play, pause or seek.
    for (const char *name : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_FALSE(property(QString::fromUtf8(name)).toBool()) << name;

    // "open" plays the file; its address is fully encoded.
    const std::string song = Wav("my songé 1.wav", 3000);
    // Percent-encodes everything except "/", so the space and the UTF-8 "é" in the file name
    // become %20 and %C3%A9.
    const std::string songAddress = "file://" + QByteArray::fromStdString(song).toPercentEncoding("/").toStdString();
    EXPECT_EQ(playerctl({QStringLiteral("open"), QString::fromStdString(songAddress)}).Code, 0);
    ASSERT_TRUE(Started());
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:url")).toString().toStdString(), songAddress);
    EXPECT_NE(songAddress.find("my%20song%C3%A9%201.wav"), std::string::npos);
    for (const char *name : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_TRUE(property(QString::fromUtf8(name)).toBool()) << name;
    // Once a file is loaded, the track id must be a real track path and not the NoTrack
    // placeholder.
    const QString track = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    EXPECT_NE(track.toStdString(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");

    // "position" sets the position of the current track, and a seek goes from there.
    EXPECT_EQ(playerctl({QStringLiteral("position"), QStringLiteral("2")}).Code, 0);
    // "position 2" means 2 seconds, so the player should reach at least 1900 ms.
    EXPECT_TRUE(WaitFor([&] { return Form->Player->Position() >= 1900; })) << Form->Player->Position();
    // "1-" moves one second back from the current position, which brings it below 1800 ms.
    EXPECT_EQ(playerctl({QStringLiteral("position"), QStringLiteral("1-")}).Code, 0);
    EXPECT_TRUE(WaitFor([&] { return Form->Player->Position() < 1800; })) << Form->Player->Position();
    // A position for a track that is no longer the current one is left alone.
    const std::int64_t before = Form->Player->Position();
    // SetPosition is given a track id that is not the current one, with 2500000 µs (2.5 s). The
    // call succeeds, but the position must not move.
    const TToolRun stale = RunTool(address, QStringLiteral("dbus-send"),
                                   {QStringLiteral("--print-reply"), QStringLiteral("--dest=org.mpris.MediaPlayer2.velmordian"),
                                    QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
                                    QStringLiteral("objpath:/org/velmordian/Velmordian/Track/999"), QStringLiteral("int64:2500000")});
    EXPECT_EQ(stale.Code, 0) << stale.Output;
    WaitFor([] { return false; }, 200);
    // The 1000 ms margin leaves room for normal playback during the 200 ms pause.
    EXPECT_LT(Form->Player->Position(), before + 1000);
    // A jump of the player's own ("]", the progress bar) too.
    Form->Player->SeekBy(0.05);

    // "loop" mirrors and sets "Repeat"; the player repeats a track, not the play-list.
    EXPECT_EQ(playerctl({QStringLiteral("loop"), QStringLiteral("Track")}).Code, 0);
    EXPECT_TRUE(WaitFor([&] { return Form->Player->RepeatPressed(); }));
    EXPECT_EQ(playerctl({QStringLiteral("loop")}).Output, "Track");
    // Only track repeat is offered, so asking for Playlist fails and Repeat stays on.
    EXPECT_NE(playerctl({QStringLiteral("loop"), QStringLiteral("Playlist")}).Code, 0);
    EXPECT_TRUE(Form->Player->RepeatPressed());
    Form->Player->SetRepeat(false);
    // Turning Repeat off inside the program shows up as "None" through the bus.
    EXPECT_EQ(playerctl({QStringLiteral("loop")}).Output, "None");

    // "shuffle" mirrors and sets "Rand"; switching it off brings the order back.
    std::vector<std::string> list;
    // Eight files, so that shuffling is very likely to change the order.
    for (int i = 0; i < 8; ++i) list.push_back(Wav("s" + std::to_string(i) + ".wav", 3000));
    Form->Player->PlayTextList(list, "", Home.Path(), 0);
    ASSERT_TRUE(Started());
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}).Output, "Off");
    EXPECT_EQ(playerctl({QStringLiteral("shuffle"), QStringLiteral("On")}).Code, 0);
    EXPECT_TRUE(WaitFor([&] { return Form->Player->Shuffled; }));
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}).Output, "On");
    EXPECT_EQ(playerctl({QStringLiteral("shuffle"), QStringLiteral("Off")}).Code, 0);
    EXPECT_TRUE(WaitFor([&] { return !Form->Player->Shuffled; }));
    // Turning shuffle off restores the list exactly in its original order.
    EXPECT_EQ(Form->Player->Titles(), list);
    // Shuffling from the program's own button is reported through the bus as well.
    Form->Player->MediaRandomizeButtonClick();
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}).Output, "On");

    // A play-list file opens as a play-list.
    Home.WriteFile("list.m3u", "#EXTM3U\n" + list[0] + "\n" + list[1] + "\n");
    EXPECT_EQ(playerctl({QStringLiteral("open"), QString::fromStdString("file://" + Home.Path() + "/list.m3u")}).Code, 0);
    // A play-list file opens as its two entries rather than as a single track.
    EXPECT_TRUE(WaitFor([&] { return Form->Player->ItemCount() == 2; }));
    // An address of another computer is refused.
    EXPECT_NE(playerctl({QStringLiteral("open"), QStringLiteral("https://example.org/a.wav")}).Code, 0);

    // Setting a read-only property fails with the bus's standard error.
    const TToolRun readOnly = RunTool(address, QStringLiteral("dbus-send"),
                                      {QStringLiteral("--print-reply"), QStringLiteral("--dest=org.mpris.MediaPlayer2.velmordian"),
                                       QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                       QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:PlaybackStatus"),
                                       QStringLiteral("variant:string:Playing")});
    // PlaybackStatus is read-only, so dbus-send exits non-zero and prints the standard error name.
    EXPECT_NE(readOnly.Code, 0);
    EXPECT_NE(readOnly.Output.find("org.freedesktop.DBus.Error.PropertyReadOnly"), std::string::npos) << readOnly.Output;

    // Every jump was signalled once: two positions, one seek, one key; not the stale one.
    WaitFor([] { return false; }, 300);
    monitor.terminate();
    monitor.waitForFinished(5000);
    const QString seen = QString::fromUtf8(monitor.readAllStandardOutput());
    // Exactly three Seeked signals are expected. The stale SetPosition must not have sent one.
    EXPECT_EQ(seen.count(QStringLiteral("member=Seeked")), 3) << seen.toStdString();
    Form.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmordian-mpris"));
}
