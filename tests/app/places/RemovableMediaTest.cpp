// Removable media against a real disk service on a private system bus: a loop device the test
// sets up is listed "(not mounted)", mounted by entering it, refused an unmount while a file on
// it is open, unmounted and ejected from the File and partitions menus; a file system that goes
// away while shown, and one that went away before it was entered.
#include "Libraries/File.h"
#include "Libraries/Places.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/places/PlacesDialogs.h"
#include "tests/app/places/PlacesServers.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool MountedAt(const std::string &path)
{
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path) return true;
    }
    return false;
}

} // namespace

class RemovableMediaTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        TDiskServers &disks = TDiskServers::Get();
        if (!disks.Running) GTEST_SKIP() << "no disk service: " << disks.Reason;
        static int made = 0;
        Label = "VT" + std::to_string(getpid() % 100000) + "x" + std::to_string(++made);
        MountPoint = "/media/root/" + Label;
        Image = Dir / "stick.img";
        std::ofstream(Image).close();
        fs::resize_file(Image, 32 * 1024 * 1024);
        ASSERT_EQ(RunProgram({"mkfs.ext4", "-q", "-F", "-L", Label, Image}), 0);
        std::string output;
        ASSERT_EQ(disks.Udisksctl({"loop-setup", "-f", Image}, &output), 0) << output;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(output, match, std::regex("(/dev/loop[0-9]+)"))) << output;
        Device = match[1];
        ASSERT_TRUE(WaitFor([&] { return IdleVolume(); }, 20000))
            << "the service lists " << Device << " not mounted";

        Saved = ProgramOptions;
        SetDefaultExtensionLists();
        Form = std::make_unique<TMainForm>();
        Form->resize(900, 600);
        Form->BusyCount = 0;
        Form->Initialised = true;
        Form->Reset(false);
        CreatePlacesForms(Form.get());
        Form->WatchPlaces();
    }
    void TearDown() override
    {
        if (RemovableMedia) RemovableMedia->OnChanged = nullptr;
        ForgetPlacesForms();
        Form.reset();
        if (!Device.empty()) {
            if (MountedAt(MountPoint)) RunProgram({"umount", MountPoint});
            if (TDiskServers::Get().Udisksctl({"loop-delete", "-b", Device}) != 0)
                RunProgram({"losetup", "-d", Device});
        }
        ProgramOptions = Saved;
        TStatusTest::TearDown();
    }
    // The volume of the test's device, known not mounted.
    bool IdleVolume()
    {
        for (const TBlockVolume &volume : UnmountedVolumes(RemovableMedia->Volumes()))
            if (volume.Device == Device) return true;
        return false;
    }
    bool Known()
    {
        for (const TBlockVolume &volume : RemovableMedia->Volumes())
            if (volume.Device == Device) return true;
        return false;
    }
    TColumn &Column(int index = 0) { return *Form->Columns[index]; }
    void Load(const std::string &title)
    {
        Column().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    const TFileListData *Row(const std::string &title)
    {
        if (Column().FileList->Empty) return nullptr;
        for (int i = 0; i < Column().FileList->Count(); ++i)
            if (Column().Item(i)->Title == title) return Column().Item(i);
        return nullptr;
    }
    // Enters the row of the test's device in the partitions list and waits for its folder.
    void EnterAndWait()
    {
        Load(":/");
        ASSERT_NE(Row(":" + Device), nullptr);
        Column().FocusByTitle(":" + Device, ikDirectory, true, false, "Name", -1, 0);
        Form->EnterDirectory(Column(), Qt::AltModifier, Column().ActiveTitle);
        ASSERT_TRUE(WaitFor(
            [&] { return ExtractDirectory(Column().ActiveTitle) == MountPoint + "/"; }, 20000))
            << Column().ActiveTitle << "\n"
            << Window.Memo;
        EXPECT_TRUE(MountedAt(MountPoint));
    }

    TTempDir Dir;
    std::string Label, MountPoint, Image, Device;
    TProgramOptions Saved;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(RemovableMediaTest, ListedNotMountedMountedByEnteringRefusedWhileBusyUnmountedAndEjected)
{
    // The partitions list names it by label with its size and the mark.
    Load(":/");
    const TFileListData *row = Row(":" + Device);
    ASSERT_NE(row, nullptr);
    const std::string name = ItemLook(*row, false, 0, false, false).NameText;
    EXPECT_NE(name.find(Label + " ("), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - std::string(" (not mounted)").size()), " (not mounted)")
        << name;
    EXPECT_NE(name.find("32.0 MB"), std::string::npos) << name;
    EXPECT_EQ(Row(":" + MountPoint), nullptr);

    EnterAndWait();
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
    // The File menu and the partitions menu offer Unmount and Eject.
    Form->EnableFileMenuItems();
    EXPECT_TRUE(Form->MenuItem("UnmountPartitionMenu")->isEnabled());
    EXPECT_TRUE(Form->MenuItem("EjectPartitionMenu")->isEnabled());
    Form->SetupPartitionsMenus();
    QMenu *partitions = Form->MenuItem("PartitionsMenu")->menu();
    QMenu *unmountMenu = nullptr;
    for (QAction *item : partitions->actions())
        if (item->menu() && item->text() == QStringLiteral("Unmount")) unmountMenu = item->menu();
    ASSERT_NE(unmountMenu, nullptr);
    std::vector<std::string> captions;
    for (QAction *item : unmountMenu->actions())
        captions.push_back(S(item->text()));
    EXPECT_NE(std::find(captions.begin(), captions.end(), MountPoint), captions.end());

    // A file open on it: the service refuses, in its own words, and it stays mounted.
    const int held = open((MountPoint + "/held.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(Form->ClickMenuItem("UnmountPartitionMenu"));
    ASSERT_TRUE(WaitFor([&] { return !ShownErrors().empty(); }, 20000));
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to unmount partition."});
    EXPECT_NE(Window.Memo.find("busy"), std::string::npos) << Window.Memo;
    EXPECT_TRUE(MountedAt(MountPoint));
    close(held);

    // Unmounted: the column on it falls back to the partitions list, where it is again "not
    // mounted".
    Window.Memos.clear();
    ASSERT_TRUE(Form->ClickMenuItem("UnmountPartitionMenu"));
    ASSERT_TRUE(
        WaitFor([&] { return !MountedAt(MountPoint) && IsDrivePath(Column().ActiveTitle); }, 20000))
        << Column().ActiveTitle;
    ASSERT_TRUE(WaitFor([&] { return Row(":" + Device) != nullptr; }, 20000));
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;

    // Ejected from the partitions menu: unmounted and the loop device detached from its file.
    EnterAndWait();
    Form->SetupPartitionsMenus();
    QAction *eject = nullptr;
    for (QAction *item : Form->MenuItem("PartitionsMenu")->menu()->actions())
        if (item->menu() && item->text() == QStringLiteral("Eject"))
            for (QAction *choice : item->menu()->actions())
                if (S(choice->text()) == MountPoint) eject = choice;
    ASSERT_NE(eject, nullptr);
    ASSERT_TRUE(eject->isEnabled());
    eject->trigger();
    ASSERT_TRUE(WaitFor([&] { return !MountedAt(MountPoint) && !Known(); }, 20000));
    ASSERT_TRUE(
        WaitFor([&] { return IsDrivePath(Column().ActiveTitle) && !Row(":" + Device); }, 20000));
    std::string attached;
    RunProgram({"losetup", "-j", Image}, &attached);
    EXPECT_EQ(attached, "");
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
}

TEST_F(RemovableMediaTest, AFileSystemThatGoesAwayWhileShownLeavesItsColumnForThePartitionsList)
{
    EnterAndWait();
    Load(MountPoint + "/lost+found");
    ASSERT_EQ(ExtractDirectory(Column().ActiveTitle), MountPoint + "/");
    // Pulled out: the system lets go of the mount and the device goes.
    ASSERT_EQ(RunProgram({"umount", "-l", MountPoint}), 0);
    ASSERT_EQ(TDiskServers::Get().Udisksctl({"loop-delete", "-b", Device}), 0);
    // Nobody touches the window: the service's news alone bring the column back.
    ASSERT_TRUE(WaitFor([&] { return IsDrivePath(Column().ActiveTitle) && !Known(); }, 20000))
        << Column().ActiveTitle;
    ASSERT_TRUE(WaitFor([&] { return !Row(":" + Device); }, 20000));
    EXPECT_EQ(Row(":" + MountPoint), nullptr);
    EXPECT_TRUE(ShownErrors().empty()) << Window.Memo;
}

TEST_F(RemovableMediaTest, EnteringAFileSystemThatWentAwayFailsWithTheServicesWords)
{
    Load(":/");
    ASSERT_NE(Row(":" + Device), nullptr);
    // Gone behind the service's back, before it could tell the window.
    ASSERT_EQ(RunProgram({"losetup", "-d", Device}), 0);
    Form->EnterDirectory(Column(), Qt::AltModifier, ":" + Device);
    ASSERT_TRUE(WaitFor([&] { return !ShownErrors().empty(); }, 20000));
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to mount partition."});
    EXPECT_NE(Window.Memo.find("Failed to mount."), std::string::npos) << Window.Memo;
    EXPECT_NE(Window.Memo.find(Device), std::string::npos) << Window.Memo;
    ASSERT_TRUE(WaitFor([&] { return !Row(":" + Device); }, 20000));
    EXPECT_TRUE(IsDrivePath(Column().ActiveTitle));
    EXPECT_FALSE(MountedAt(MountPoint));
}
