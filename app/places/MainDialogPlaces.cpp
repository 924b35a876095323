// The main window's places commands: "Connect partition", "Disconnect partition", entering a
// file system that is not mounted, "Unmount" and "Eject", and the columns that follow what the
// services report.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Places.h"
#include "Libraries/QtText.h"
#include "Libraries/UtilitiesUi.h"
#include "app/places/PlacesDialogs.h"
#include "platform/RemoteMounts.h"
#include "platform/RemovableMedia.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <memory>

namespace {

constexpr const char *ThisUnit = "MainDialogPlaces";
// A column reload put off while the window is busy is tried again after this many milliseconds.
constexpr int BusyRetryDelay = 300;

// One request of a sequence to the disk service, and the words of its failure.
struct TMediaStep
{
    const char *Failure;
    std::function<void(TMediaDone done)> Run;
};
using TMediaSteps = std::shared_ptr<std::vector<TMediaStep>>;
// Gets the failure's words and the service's result; no words when every step succeeded.
using TMediaStepsDone = std::function<void(const char *failure, const TMediaResult &result)>;

void RunMediaSteps(const TMediaSteps &steps, std::size_t index, const TMediaStepsDone &finished)
{
    if (index == steps->size()) {
        TMediaResult success;
        success.Ok = true;
        finished(nullptr, success);
        return;
    }
    (*steps)[index].Run([steps, index, finished](const TMediaResult &result) {
        if (!result.Ok) {
            finished((*steps)[index].Failure, result);
            return;
        }
        RunMediaSteps(steps, index + 1, finished);
    });
}

// The volume of an object among those the service knows; false when it knows none.
bool VolumeOfObject(const std::string &object, TBlockVolume &volume)
{
    if (!RemovableMedia) return false;
    for (const TBlockVolume &known : RemovableMedia->Volumes())
        if (known.Object == object) {
            volume = known;
            return true;
        }
    return false;
}

// The steps that unmount a volume's file system and, to eject it, end with its drive: an
// unlocked encrypted volume is locked again, and its drive is the encrypted volume's.
TMediaSteps UnmountSteps(const TBlockVolume &volume, bool eject)
{
    auto steps = std::make_shared<std::vector<TMediaStep>>();
    const std::string object = volume.Object;
    steps->push_back({"Failed to unmount.",
                      [object](TMediaDone done) { RemovableMedia->Unmount(object, done); }});
    TBlockVolume base = volume;
    if (!volume.CryptoBacking.empty()) {
        const std::string encrypted = volume.CryptoBacking;
        VolumeOfObject(encrypted, base);
        steps->push_back({"Failed to lock.",
                          [encrypted](TMediaDone done) { RemovableMedia->Lock(encrypted, done); }});
    }
    if (!eject) return steps;
    const std::string drive = base.Drive, loop = base.Object;
    switch (EjectKindOf(base)) {
    case ekPowerOff:
        steps->push_back({"Failed to power off.",
                          [drive](TMediaDone done) { RemovableMedia->PowerOff(drive, done); }});
        break;
    case ekEject:
        steps->push_back(
            {"Failed to eject.", [drive](TMediaDone done) { RemovableMedia->Eject(drive, done); }});
        break;
    case ekDeleteLoop:
        steps->push_back({"Failed to detach loop device.",
                          [loop](TMediaDone done) { RemovableMedia->DeleteLoop(loop, done); }});
        break;
    case ekNone:
        break;
    }
    return steps;
}

// The steps that mount a volume's file system: an encrypted volume is unlocked first with the
// passphrase, and its unlocked device holds the file system. The mount point arrives in
// mountPoint.
TMediaSteps MountSteps(const TBlockVolume &volume,
                       const std::string &passphrase,
                       const std::shared_ptr<std::string> &mountPoint)
{
    auto steps = std::make_shared<std::vector<TMediaStep>>();
    auto mounted = std::make_shared<std::string>(volume.Object);
    if (volume.Encrypted) {
        const std::string object = volume.Object;
        auto secret = std::make_shared<std::string>(passphrase);
        steps->push_back({"Failed to unlock.", [object, secret, mounted](TMediaDone done) {
                              RemovableMedia->Unlock(
                                  object, *secret, [secret, mounted, done](const TMediaResult &r) {
                                      std::fill(secret->begin(), secret->end(), '\0');
                                      if (r.Ok) *mounted = r.Path;
                                      done(r);
                                  });
                          }});
    }
    steps->push_back({"Failed to mount.", [mounted, mountPoint](TMediaDone done) {
                          RemovableMedia->Mount(*mounted,
                                                [mountPoint, done](const TMediaResult &r) {
                                                    *mountPoint = r.Path;
                                                    done(r);
                                                });
                      }});
    return steps;
}

// The mount point of the partition the column shows or has focused.
std::string PartitionMountPointOf(const TColumn &column)
{
    if (column.ContainerIndex >= 0) return {};
    const std::string &title = column.ActiveTitle;
    const std::string partition =
        IsDrivePath(title) ? title : PartitionTitleOf(ExtractDirectory(title));
    return partition.size() > 1 ? partition.substr(1) : std::string();
}

// Reports a failed request of the disk service under the command's message; a request the
// person declined (authentication dismissed) is no failure.
void ReportMediaFailure(const char *function,
                        const char *failure,
                        const std::string &what,
                        const TMediaResult &result,
                        const char *message)
{
    if (result.Code == ECANCELED) return;
    TFunScope Fun(ThisUnit, function);
    Fun.Raise(failure, what, result.Message, result.Code);
    Fun.ShowIfFailed(message);
}

} // namespace

// ---- Remote locations --------------------------------------------------------------------------

void TMainForm::Com_ConnectPartition()
{
    if (!RemoteMounts || !ConnectPartitionForm) return;
    const std::string folder = ConnectPartitionForm->Execute();
    if (folder.empty()) return;
    ReloadPlacesColumns();
    GoToDirectory(folder);
}

void TMainForm::Com_DisconnectPartition()
{
    if (!RemoteMounts || !DisconnectPartitionForm) return;
    if (DisconnectPartitionForm->Execute()) ReloadPlacesColumns();
    FocusColumn(-1, false);
}

void TMainForm::EnablePlacesItems()
{
    const bool service = RemoteMounts != nullptr;
    if (QAction *item = MenuItem("Connect partition"))
        item->setEnabled(service && !RemoteMounts->Schemes().empty());
    if (QAction *item = MenuItem("Disconnect partition"))
        item->setEnabled(service && !RemoteMounts->Mounts().empty());
}

// ---- File systems of the disk service ----------------------------------------------------------

bool TMainForm::EnterUnmountedVolume(TColumn &column,
                                     Qt::KeyboardModifiers modifiers,
                                     const std::string &path)
{
    TBlockVolume volume;
    if (!RemovableMedia || !FindUnmountedVolume(path, volume)) return false;
    std::string passphrase;
    if (volume.Encrypted) {
        TMountQuestion question;
        question.Message = "Enter the passphrase of the encrypted volume \"" +
                           PartitionShownName(path) + "\" (" + volume.Device + ").";
        question.NeedPassword = true;
        TMountAnswer answer = AskMountQuestion(question);
        if (!answer.Answered) return true;
        passphrase = std::move(answer.Password);
    }
    auto mountPoint = std::make_shared<std::string>();
    QPointer<TMainForm> self(this);
    const int index = column.Index;
    const std::string device = volume.Device;
    RunMediaSteps(
        MountSteps(volume, passphrase, mountPoint),
        0,
        [self, index, modifiers, device, mountPoint](const char *failure, const TMediaResult &r) {
            if (!self) return;
            if (failure)
                ReportMediaFailure("TMainForm::EnterUnmountedVolume",
                                   failure,
                                   device,
                                   r,
                                   "Failed to mount partition.");
            TColumn &shown = *self->Columns[index];
            // Only while the column still shows the partitions list: the person may have gone on.
            if (!failure && shown.ContainerIndex < 0 && IsDrivePath(shown.ActiveTitle) &&
                !mountPoint->empty())
                self->EnterDirectory(shown, modifiers, ":" + *mountPoint);
            self->ReloadPlacesColumns();
        });
    std::fill(passphrase.begin(), passphrase.end(), '\0');
    return true;
}

bool TMainForm::ActiveRemovableVolume(TBlockVolume &volume) const
{
    if (!RemovableMedia) return false;
    const std::string point = PartitionMountPointOf(*Columns[ActiveColumnIndex]);
    return !point.empty() && FindMountedVolume(point, volume) && IsRemovableVolume(volume);
}

bool TMainForm::CanEjectVolume(const TBlockVolume &volume)
{
    TBlockVolume base = volume;
    if (!volume.CryptoBacking.empty()) VolumeOfObject(volume.CryptoBacking, base);
    return EjectKindOf(base) != ekNone;
}

void TMainForm::UnmountVolume(const TBlockVolume &volume, bool eject)
{
    if (!RemovableMedia) return;
    QPointer<TMainForm> self(this);
    const std::string point =
        volume.MountPoints.empty() ? volume.Device : volume.MountPoints.front();
    RunMediaSteps(UnmountSteps(volume, eject),
                  0,
                  [self, point, eject](const char *failure, const TMediaResult &r) {
                      if (!self) return;
                      if (failure)
                          ReportMediaFailure(eject ? "TMainForm::Com_EjectPartition"
                                                   : "TMainForm::Com_UnmountPartition",
                                             failure,
                                             point,
                                             r,
                                             eject ? "Failed to eject partition."
                                                   : "Failed to unmount partition.");
                      self->ReloadPlacesColumns();
                  });
}

void TMainForm::Com_UnmountPartition()
{
    TBlockVolume volume;
    if (ActiveRemovableVolume(volume)) UnmountVolume(volume, false);
}

void TMainForm::Com_EjectPartition()
{
    TBlockVolume volume;
    if (ActiveRemovableVolume(volume)) UnmountVolume(volume, true);
}

void TMainForm::SetupPlacesPartitionsMenu(QMenu *menu)
{
    if (!menu || !RemovableMedia) return;
    std::vector<TBlockVolume> removable;
    for (const TBlockVolume &volume : RemovableMedia->Volumes())
        if (IsRemovableVolume(volume)) removable.push_back(volume);
    if (removable.empty()) return;
    menu->addSeparator();
    QMenu *unmount = menu->addMenu(QStringLiteral("Unmount"));
    QMenu *eject = menu->addMenu(QStringLiteral("Eject"));
    for (const TBlockVolume &volume : removable) {
        const QString caption = MenuCaptionText(volume.MountPoints.front());
        connect(unmount->addAction(caption), &QAction::triggered, this, [this, volume] {
            UnmountVolume(volume, false);
        });
        QAction *item = eject->addAction(caption);
        item->setEnabled(CanEjectVolume(volume));
        connect(item, &QAction::triggered, this, [this, volume] { UnmountVolume(volume, true); });
    }
}

// ---- Columns that follow the services ----------------------------------------------------------

void TMainForm::WatchPlaces()
{
    QPointer<TMainForm> self(this);
    const auto changed = [self] {
        if (self) self->ReloadPlacesColumns();
    };
    if (RemoteMounts) RemoteMounts->OnChanged = changed;
    if (RemovableMedia) RemovableMedia->OnChanged = changed;
}

void TMainForm::ReloadPlacesColumns()
{
    if (IsBusy()) {
        QTimer::singleShot(BusyRetryDelay, this, [this] { ReloadPlacesColumns(); });
        return;
    }
    TFunScope Fun(ThisUnit, "TMainForm::ReloadPlacesColumns");
    TBusyScope busy(*this);
    Fun.Run([&] {
        for (int i = 0; i < VisibleColumnCount; ++i) {
            TColumn &column = *Columns[i];
            if (column.ContainerIndex >= 0) continue;
            // The partitions list shows what was mounted or unmounted; a column on a partition
            // that went away falls back to the list.
            if (!IsDrivePath(column.ActiveTitle) && PartitionExists(column.ActiveTitle)) continue;
            if (!column.FileList->Empty) column.RecordFocus();
            column.LoadDirectory(false);
            FunStatContext.Reset(fsPerfect);
        }
    });
    Fun.ShowIfFailed("Failed to reload directory.");
}
