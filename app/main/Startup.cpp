// The program's start-up and the ends of a run that come from outside: termination signals and
// the session manager.
//
// It creates the platform's application object, message boxes and error window itself, as main
// would, so that a test can run the whole start-up in a child process.
#include "app/main/Startup.h"

#include "Libraries/Error.h"
#include "Libraries/Install.h"
#include "Libraries/PasswordGeneratorDialog.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/operations/CopyAsDialog.h"
#include "app/operations/FileDialog.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/main/CommandLine.h"
#include "app/main/MainDialog.h"
#include "app/main/ProgramIcon.h"
#include "app/main/SingleInstance.h"
#include "app/media/MediaPlayer.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/search/FindCommonTextDialog.h"
#include "app/streams/StegDialog.h"
#include "app/gizmos/TextToCodeDialog.h"
#include "app/search/LocateFileDialog.h"
#include "app/naming/ManualRunDialog.h"
#include "app/naming/MultiRenameDialog.h"
#include "app/naming/RenameDialog.h"
#include "app/naming/SelectionDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/search/SearchFileDialog.h"
#include "app/navigation/TreeNavigatorDialog.h"
#include "app/places/PlacesDialogs.h"
#include "app/appearance/SkinDialog.h"
#include "Libraries/ColorDialog.h"
#include "platform/CallerBridge.h"
#include "platform/IoWorkers.h"
#include "platform/SessionBus.h"
#include "platform/System.h"
#include "platform/TerminationSignals.h"
#include "platform/gio/GioRemoteMounts.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtErrorWindow.h"
#include "platform/qt/QtFileManagerService.h"
#include "platform/qt/QtMediaBackend.h"
#include "platform/qt/QtMpris.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/qt/QtRemovableMedia.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A request to end closes the main window the way the user does: its close saves the options
// once. The message loop then ends, and with it any modal window that is open.
void CloseOnTerminationSignal(int)
{
    if (MainForm && MainForm->isVisible()) MainForm->close();
    QCoreApplication::exit(0);
}

// The session manager asks for the user's data before the session ends; the program may be
// ended without a close afterwards.
void SaveOnSessionRequest(QGuiApplication &application)
{
#if QT_CONFIG(sessionmanager)
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [](QSessionManager &) {
        if (MainForm) MainForm->SessionCommitData();
    });
#else
    (void)application;
#endif
}

// With VELMORDIAN_REPORT_FIRST_PAINT set, "first paint" goes to standard output once the first
// column's list has been painted: the start-up benchmark waits for it.
class TFirstPaintReport : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint itself has run.
            QTimer::singleShot(0, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
            });
        }
        return false;
    }
};

// The options are saved when the window closes. A thread still held in the kernel by a file
// system (an I/O worker, or a file operation let go of after Cancel) or a session bus that does not answer would keep the process from ending in its
// clean-up (a pool or a bus waiting for its threads): the program then ends at once.
void EndAtOnceWhenWorkIsHeld()
{
    if (Platform::PendingIoJobs() == 0 && !Platform::SessionBusConnecting() && Platform::TCallerBridge::Held() == 0)
        return;
    Platform::StopIoDeliveries();
    std::fflush(nullptr);
    Platform::TerminateProcessNow(0);
}

void ReportFirstPaint(QWidget *list)
{
    if (qEnvironmentVariableIsEmpty("VELMORDIAN_REPORT_FIRST_PAINT")) return;
    static TFirstPaintReport report;
    list->installEventFilter(&report);
}

// Answers "--help", "--version" and an unknown option, which need no window; -1 to run.
int AnswerCommandLine(const TCommandLine &line)
{
    switch (line.Action) {
    case TCommandLine::clHelp:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case TCommandLine::clVersion:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case TCommandLine::clUnknownOption:
        std::fprintf(stderr, "velmordian: unknown option \"%s\"\n", line.UnknownOption.c_str());
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    case TCommandLine::clRun:
        break;
    }
    return -1;
}

// GIO answers through GLib's main context, which Qt's event loop runs on Linux; where Qt was told
// not to (QT_NO_GLIB), a timer of the window's thread runs it instead.
void KeepGioEventsFlowing()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || QByteArray(dispatcher->metaObject()->className()).contains("Glib")) return;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] { DispatchGioEvents(); });
    timer->start(50);
}

} // namespace

void (*OnDialogsCreated)() = nullptr;

int RunProgram(int argc, char **argv)
{
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (const int answered = AnswerCommandLine(line); answered >= 0) {
        std::fflush(nullptr);
        return answered;
    }
    Platform::ReturnLargeBlocksWhenFreed();
    // The FFmpeg media backend of this Qt crashes without an audio device.
    qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("gstreamer"));
    SetCommandLine(argc, argv);
    InstallTerminateHandler();
    TQtApplication application(argc, argv);
    RegisterColorNames();
    application.setApplicationName(QStringLiteral("Velmordian"));
    // Every window shows the program's icon, and the desktop matches them to its menu entry.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("velmordian"));
    const std::string firstParameter = argc > 1 ? argv[1] : "";
    const bool installer = IsInstallerMode(argc > 0 ? argv[0] : "", firstParameter);
    // One instance serves the session: a second start hands its locations over and ends. Two
    // starts at the same moment ask the bus for the name at once; it gives it to one of them.
    std::unique_ptr<TFileManagerService> service;
    if (!installer) {
        service = CreateQtFileManagerService();
        if (service->Claim() == TInstanceClaim::Taken && !line.NewInstance &&
            HandOverToServingInstance(
                *service, AddressesOfLocations(line.Locations, CurrentDirectory()), LaunchStartupId()))
            return 0;
    }
    TQtMessageBoxes messageBoxes;
    MessageBoxes = &messageBoxes;
    application.OnException = [](const std::string &message) {
        FunStatContext.OnApplicationException(message);
    };
    SaveOnSessionRequest(application);
    // The player's media control and its service on the session bus, made with the main window.
    PinQtMediaBackend();
    MediaBackendFactory = [] { return CreateQtMediaBackend(); };
    MprisFactory = [](TMprisRequests requests) { return CreateQtMprisService(std::move(requests)); };
    // Remote locations through the desktop's virtual file system, removable media through the
    // disk service: made with the main window, they answer from the event loop and outlive it.
    std::unique_ptr<TRemoteMounts> remoteMounts;
    std::unique_ptr<TRemovableMedia> removableMedia;
    {
        // Outside the guarded body: a failure that escapes it is shown by this dialog after the
        // body's locals are gone.
        TErrorForm errorForm(nullptr);
        TFunScope Fun("Main", "WinMain");
        Fun.Run([&] {
            QWidget *firstWindow = nullptr;
            if (installer) {
                InstallForm = new TInstallForm(IsUninstallParameter(firstParameter));
                firstWindow = InstallForm;
            } else {
                remoteMounts = CreateGioRemoteMounts();
                KeepGioEventsFlowing();
                removableMedia = CreateQtRemovableMedia();
                RemoteMounts = remoteMounts.get();
                RemovableMedia = removableMedia.get();
                firstWindow = new TMainForm;
            }
            // A child of the first window, which deletes it.
            errorForm.Window = new TQtErrorWindow(&errorForm, firstWindow);
            ErrorForm = &errorForm;
            if (!installer) {
                // The dialogs are children of the main window, which deletes them; the options
                // text file read by the start-up holds some of their settings.
                OverwriteForm = new TOverwriteForm(firstWindow);
                CopyAsForm = new TCopyAsForm(firstWindow);
                FileForm = new TFileForm(firstWindow);
                SearchFileForm = new TSearchFileForm(firstWindow);
                NewFileForm = new TNewFileForm(firstWindow);
                FileStreamsForm = new TFileStreamsForm(firstWindow);
                FindCommonTextForm = new TFindCommonTextForm(firstWindow);
                StegForm = new TStegForm(firstWindow);
                PasswordGeneratorForm = new TPasswordGeneratorForm(firstWindow);
                TPasswordGeneratorForm::OnHelp = &TMainForm::OpenHelp;
                TextToCodeForm = new TTextToCodeForm(firstWindow);
                RenameForm = new TRenameForm(firstWindow);
                SelectionForm = new TSelectionForm(firstWindow);
                LocateFileForm = new TLocateFileForm(firstWindow);
                ManualRunForm = new TManualRunForm(firstWindow);
                MultiRenameItemForm = new TMultiRenameItemForm(firstWindow);
                TreeNavigatorForm = new TTreeNavigatorForm(firstWindow);
                SkinForm = new TSkinForm(firstWindow);
                PackArchiveForm = new TPackArchiveForm(firstWindow);
                CreatePlacesForms(firstWindow);
            }
            if (OnDialogsCreated) OnDialogsCreated();
            if (installer) {
                InstallForm->Setup(
                    "Velmordian", "File manager", "Version 8.0.7, released on 19.03.2008");
                // Closing the installer's window, whichever way, ends the program.
                QObject::connect(InstallForm, &QDialog::finished, qApp, &QCoreApplication::quit);
                InstallForm->show();
            } else {
                MainForm->WatchPlaces();
                MainForm->StartMainForm();
                MainForm->CreateViewers();
                ReportFirstPaint(MainForm->Columns[0]->FileList);
                MainForm->show();
                if (!line.Locations.empty()) MainForm->ShowLocations(line.Locations, false);
                if (service) ServeWithMainWindow(*service, *MainForm, &BringWindowToFront);
            }
            // Only now: a request during start-up would save options that were not read yet.
            // Without the watch (no pipe to be had) a signal ends the program as any other.
            Platform::WatchTerminationSignals(&CloseOnTerminationSignal);
            QApplication::exec();
            Platform::StopWatchingTerminationSignals();
            EndAtOnceWhenWorkIsHeld();
            ErrorForm = nullptr;
            errorForm.Window = nullptr;
            if (service) service->Withdraw();
            if (!installer) delete MainForm;
            OverwriteForm = nullptr;
            CopyAsForm = nullptr;
            FileForm = nullptr;
            SearchFileForm = nullptr;
            NewFileForm = nullptr;
            FileStreamsForm = nullptr;
            FindCommonTextForm = nullptr;
            StegForm = nullptr;
            PasswordGeneratorForm = nullptr;
            TextToCodeForm = nullptr;
            RenameForm = nullptr;
            SelectionForm = nullptr;
            LocateFileForm = nullptr;
            ManualRunForm = nullptr;
            MultiRenameItemForm = nullptr;
            TreeNavigatorForm = nullptr;
            SkinForm = nullptr;
            ForgetPlacesForms();
            delete InstallForm;
            InstallForm = nullptr;
        });
        Fun.ShowIfFailed("");
        ErrorForm = nullptr;
        errorForm.Window = nullptr;
    }
    MessageBoxes = nullptr;
    RemoteMounts = nullptr;
    RemovableMedia = nullptr;
    return 0;
}
