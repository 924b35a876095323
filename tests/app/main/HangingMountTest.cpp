// The window on a share that stops answering: the tree, a thumbnail column and the hover
// preview hand their reading to the I/O workers and the window answers within a second; what
// the share says when it answers again fills in.
#include "Libraries/File.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/archives/ArchiveDialogs.h"
#include "app/naming/RenameDialog.h"
#include "app/navigation/TreeNavigator.h"
#include "app/operations/FileDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/operations/RunFile.h"
#include "app/menus/SystemMenu.h"
#include "app/properties/PropertiesDialog.h"
#include "app/streams/FileStreamsDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/viewers/FileHoverDialog.h"
#include "app/viewers/FileViewer.h"
#include "platform/FileCopy.h"
#include "tests/support/HangingMount.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>
#include <tuple>

namespace fs = std::filesystem;

namespace {

bool WaitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

qint64 Milliseconds(const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

} // namespace

class HangingMountTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Saved = ProgramOptions;
        UsePortableProgramFolder(Home.Path());
        ProgramOptions.FirstRun = false;
        fs::create_directories(Dir / "backing/share/inner/deep");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(QString::fromStdString(Dir / "backing/share/a.png"));
        Dir.WriteFile("backing/share/b.txt", "some text");
        fs::create_directories(Dir / "mnt");
        Mount = std::make_unique<THangingMount>(Dir / "backing", Dir / "mnt");
        if (!Mount->Mounted()) GTEST_SKIP() << "no hanging mount: " << Mount->Unavailable();
        PictureCache.Clear();
        FileForm = &Files;
        OverwriteForm = &Overwrite;
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        Form->CreateViewers();
    }
    void TearDown() override
    {
        if (Mount) Mount->Abort();
        QTest::qWait(300);
        QApplication::processEvents();
        Form.reset();
        FileForm = nullptr;
        OverwriteForm = nullptr;
        PictureCache.Clear();
        Mount.reset();
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        TStatusTest::TearDown();
    }
    std::string Share() { return Dir / "mnt/share/"; }
    // The column lists the path's folder with the focus on its name.
    static void Show(TColumn &column, const std::string &path)
    {
        column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, path);
    }
    // A board key switches the board and back at once.
    void ExpectBoardKeysAnswer()
    {
        EXPECT_LT(Milliseconds([&] {
                      Form->ShowBoardByShortcut('2');
                      Form->ShowBoardByShortcut('1');
                  }),
                  1000);
        EXPECT_EQ(Form->Boards.ActiveBoard, 0);
    }
    // A person who runs a long operation: act answers its dialogs and says when the work shows
    // progress; then the share stops answering, and cancel comes 300 ms later. The operation
    // must end within a second of the cancel, the window answering.
    void RunStoppedMidWay(const std::function<bool()> &act, const std::function<void()> &cancel,
                          const std::function<void()> &operation)
    {
        QElapsedTimer sinceCancel;
        bool hung = false;
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!act() || hung) return;
            Mount->Hang("/");
            hung = true;
            QTimer::singleShot(300, [&] {
                sinceCancel.start();
                cancel();
            });
        });
        person.start(10);
        operation();
        const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        person.stop();
        EXPECT_TRUE(hung);
        EXPECT_GE(afterCancel, 0);
        EXPECT_LT(afterCancel, 1000) << "the operation ended " << afterCancel << " ms after Cancel";
        ExpectBoardKeysAnswer();
    }
    // The share's b.txt to be renamed c.txt in the column, and a new folder "made" in the share.
    void PrepareRename(TRenameForm &rename, TColumn &column)
    {
        rename.column = &column;
        rename.itemMode = false;
        rename.container = nullptr;
        rename.LoadItem(column.IndexOfName("b.txt"));
        rename.NameComboBox->setEditText(QStringLiteral("c.txt"));
    }
    void PrepareNewFolder(TNewFileForm &newFolder)
    {
        newFolder.Directory = Share();
        newFolder.Kind = nkDirectory;
        newFolder.NewFileNameEdit->setText(QStringLiteral("made"));
    }
    // Runs the operation while a person cancels the first window with Cancel that shows: the
    // operation must end within a second of it.
    static void ExpectCancelledWithinASecond(const std::function<void()> &operation)
    {
        QElapsedTimer sinceCancel;
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (progress && !sinceCancel.isValid()) {
                sinceCancel.start();
                progress->cancel();
            }
        });
        person.start(10);
        operation();
        ASSERT_TRUE(sinceCancel.isValid()) << "no window with Cancel showed";
        EXPECT_LT(sinceCancel.elapsed(), 1000);
    }
    TTempDir Home, Dir;
    TProgramOptions Saved;
    std::unique_ptr<THangingMount> Mount;
    std::unique_ptr<TMainForm> Form;
    TOverwriteForm Overwrite;
    TFileForm Files;
};

TEST_F(HangingMountTest, TheTreeReadsAHungBranchOnAWorkerAndGoesOnWhenItComes)
{
    // A link into the share, as a saved tree path may hold one.
    fs::create_directory_symlink(Dir / "mnt/share", Dir / "link");
    TTreeNavigatorView tree;
    tree.resize(400, 600);
    TMountEntry entry;
    entry.MountPoint = Dir.Path();
    LoadTreeWithMounts(&tree, {entry});
    tree.show();
    Mount->Hang("/share");
    EXPECT_LT(Milliseconds([&] { NavigateToTreeDirectory(&tree, Dir / "link/inner"); }), 1000);
    // The root waits for its branch, which follows the link: painting reads nothing.
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_TRUE(root->child(0)->data(0, TreeRolePlaceholder).toBool());
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Waiting for the file system\u2026"));
    EXPECT_LT(Milliseconds([&] { tree.grab(); }), 1000);
    ExpectBoardKeysAnswer();

    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return TreeNodePath(tree.currentItem()) == Dir / "link/inner"; }, 10000));
    // "Has sub-folders" came with each branch.
    EXPECT_TRUE(tree.currentItem()->data(0, TreeRoleHasChildren).toBool());
}

TEST_F(HangingMountTest, AThumbnailColumnAndTheHoverOfAHungShareNeverHoldTheWindow)
{
    TColumn &column = *Form->Columns[0];
    column.Thumb = true;
    Show(column, Share() + "a.png");
    ASSERT_GE(column.FileList->Count(), 3);
    Form->show();
    Mount->Hang("/share");
    PictureCache.Clear();
    EXPECT_LT(Milliseconds([&] { column.FileList->grab(); }), 1000);
    EXPECT_EQ(PictureCache.Count(), 0);
    EXPECT_GE(PictureCache.PendingRenderings(), 1);

    const TFileListData *picture = nullptr;
    for (int i = 0; i < column.FileList->Count(); ++i)
        if (ExtractName(column.Item(i)->Title) == "a.png") picture = column.Item(i);
    ASSERT_NE(picture, nullptr);
    // The column is listed again when its board comes back: the item's title is kept here.
    const std::string pictureTitle = picture->Title;
    EXPECT_LT(Milliseconds([&] {
                  FileHoverForm->Display(true, false, false, picture->Created, picture->Modified,
                                         picture->Size, picture->Title, 400, 600,
                                         SkinOptions.GridColor, SkinOptions.MouseMenuTextColor,
                                         SkinOptions.MouseMenuBackColor, 18, 9, "DejaVu Sans", 300,
                                         8, 250, 8, 260);
                  FileHoverForm->grab();
              }),
              1000);
    ExpectBoardKeysAnswer();

    // The share answers: the thumbnails come and the column paints them.
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return PictureCache.PendingRenderings() == 0 && PictureCache.Count() >= 2; }, 10000));
    bool pictureMade = false;
    for (int i = 0; i < PictureCache.Count(); ++i)
        if (PictureCache.Entry(i).FileName == pictureTitle) pictureMade = PictureCache.Entry(i).NaturalWidth == 64;
    EXPECT_TRUE(pictureMade);
}

TEST_F(HangingMountTest, ACopyThatTheShareStopsAnsweringMidFileIsCancelledWithinASecond)
{
    fs::create_directories(Dir / "local");
    const auto makeBig = [](const std::string &path) {
        std::ofstream big(path, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) big << block;
    };
    makeBig(Dir / "local/big.bin");
    makeBig(Dir / "backing/share/remote.bin");
    // Into the share, and out of it: the share stops answering once the data flows.
    // And out of an archive into the share (uncompressed: a member of one repeated letter would
    // be taken for a decompression bomb).
    ASSERT_EQ(std::system(("bsdtar -cf " + Dir / "local/big.tar" + " -C " + Dir / "local" + " big.bin").c_str()), 0);
    const std::tuple<std::string, std::string, std::string> cases[] = {{Dir / "local/", "big.bin", Share()},
                                                                       {Share(), "remote.bin", Dir / "local/out/"},
                                                                       {Dir / "local/big.tar/", "big.bin", Share()}};
    fs::create_directories(Dir / "local/out");
    for (const auto &[from, name, to] : cases) {
        SCOPED_TRACE(from + " -> " + to);
        Mount->Answer();
        TColumn &source = *Form->Columns[0];
        TColumn &destination = *Form->Columns[1];
        Show(source, from + name);
        Show(destination, to);
        ASSERT_TRUE(WaitUntil([&, name = name] { return source.IndexOfName(name) >= 0 && !destination.ListingPending(); }, 10000));
        // The person: Okay, and once the data flows the share stops answering.
        RunStoppedMidWay(
            [&] {
                if (QApplication::activeModalWidget() != &Files) return false;
                if (Files.OkayButton->isEnabled()) {
                    // Clicked after the timer's turn: the copy runs inside the click.
                    QTimer::singleShot(0, Files.OkayButton, &QPushButton::click);
                    return false;
                }
                return Files.fileFraction > 0;
            },
            [&] { Files.CancelButton->click(); },
            [&] {
                Files.Dialog(true, "Copy", false, false, "", destination.ActiveTitle, from,
                                source.IndexOfName(name), &source);
            });
    }
    // Nothing took the file's name, even once the share's requests are let go.
    Mount->Abort();
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(Dir / "backing/share/big.bin"));
    EXPECT_FALSE(fs::exists(Dir / "local/out/remote.bin"));
}

TEST_F(HangingMountTest, AShareThatStopsAnsweringBetweenSmallFilesHoldsOnlyTheWalk)
{
    fs::create_directories(Dir / "local/small");
    const std::string content(1000, 's');
    for (int i = 0; i < 2000; ++i) Dir.WriteFile("local/small/f" + std::to_string(i), content);
    TColumn &source = *Form->Columns[0];
    TColumn &destination = *Form->Columns[1];
    Show(source, Dir / "local/small");
    Show(destination, Share() + "b.txt");
    ASSERT_TRUE(WaitUntil([&] { return source.IndexOfName("small") >= 0 && !destination.ListingPending(); }, 10000));
    const auto copy = [&] {
        return Files.Dialog(true, "Copy", false, false, "", destination.ActiveTitle, Dir / "local/",
                               source.IndexOfName("small"), &source);
    };
    // The person: Okay, and once some files arrived the share stops answering (the walk is then
    // held in a folder's making, a file's opening or its first write, never in a large file).
    RunStoppedMidWay(
        [&] {
            if (QApplication::activeModalWidget() != &Files) return false;
            if (Files.OkayButton->isEnabled()) {
                QTimer::singleShot(0, Files.OkayButton, &QPushButton::click);
                return false;
            }
            return fs::exists(Dir / "backing/share/small/f20");
        },
        [&] { Files.CancelButton->click(); }, copy);
    EXPECT_NE(Window.Memo.find("The file system does not answer."), std::string::npos) << Window.Memo;
    // The walk it let go of still works on the dialog: a new run is refused, not started.
    Boxes.Shown.clear();
    EXPECT_FALSE(copy());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "The last file operation still waits for the file system.");
    // Once the share answers, the walk ends without another file and the dialog runs again.
    Mount->Answer();
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &Files) Files.CancelButton->click();
    });
    cancel.start(10);
    Boxes.Shown.clear();
    copy();
    cancel.stop();
    EXPECT_TRUE(Boxes.Shown.empty());
    int arrived = 0;
    for (const auto &entry : fs::directory_iterator(Dir / "backing/share/small")) {
        ++arrived;
        if (!Platform::IsProgramTemporaryName(entry.path().filename().string())) {
            EXPECT_EQ(fs::file_size(entry.path()), content.size()) << entry.path();
        }
    }
    EXPECT_LT(arrived, 2000);
}

TEST_F(HangingMountTest, AContainerWithItemsOnAHungShareShowsThemAtOnceAndTheirFactsWhenTheyCome)
{
    Dir.WriteFile("local.txt", "four");
    Form->Containers[3].Clear();
    for (const std::string &title : {Share() + "b.txt", Dir / "local.txt"}) Form->Containers[3].AddItem(title, 0);
    TColumn &column = *Form->Columns[0];
    Mount->Hang("/share");
    EXPECT_LT(Milliseconds([&] { column.LoadDirectory(true, 3); }), 1000);
    ASSERT_EQ(column.FileList->Count(), 2);
    EXPECT_EQ(column.Item(0)->Title, Share() + "b.txt");
    EXPECT_EQ(column.Item(0)->Size, 0);
    EXPECT_TRUE(column.ListingPending());
    ExpectBoardKeysAnswer();
    // The share answers: the items take their facts.
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return column.Item(column.IndexOfName("b.txt"))->Size == 9; }, 10000));
    EXPECT_EQ(column.Item(column.IndexOfName("local.txt"))->Size, 4);
    EXPECT_EQ(column.TotalSize, 13);
    // Back to a folder while the facts are still on their way: the folder is listed, not
    // taken for the answer that is awaited.
    const auto show = [&](int container) {
        column.LoadDirectory(true, container, -1, std::numeric_limits<int>::min(), -1, Dir / "local.txt");
    };
    show(-1);
    ASSERT_GE(column.IndexOfName("local.txt"), 0);
    Mount->Hang("/share");
    show(3);
    show(-1);
    // The workers the hung share holds (the look-up, the information bars) may keep the listing
    // waiting for a spare thread a moment; it comes all the same.
    EXPECT_TRUE(WaitUntil([&] { return column.IndexOfName("local.txt") >= 0; }, 5000));
}

TEST_F(HangingMountTest, ALongTextOnAShareThatStopsAnsweringAfterItsFirstScreenLeavesTheWindowAnswering)
{
    const std::string text(6 << 20, 't');
    Dir.WriteFile("backing/share/long.txt", text);
    ASSERT_NE(FileViewer, nullptr);
    FileViewer->MaxTextSize = -1;
    // The first screen is read at once; the share stops answering before the next chunk.
    FileViewer->Do(Share() + "long.txt");
    Mount->Hang("/");
    EXPECT_FALSE(FileViewer->TextComplete());
    EXPECT_LT(Milliseconds([&] {
                  QTest::qWait(300);
                  Form->ShowBoardByShortcut('2');
                  Form->ShowBoardByShortcut('1');
              }),
              1000);
    EXPECT_FALSE(FileViewer->TextComplete());
    // The share answers: the rest of the text comes.
    Mount->Answer();
    ASSERT_TRUE(WaitUntil([&] { return FileViewer->TextComplete(); }, 10000));
    EXPECT_EQ(FileViewer->TextBox->toPlainText().size(), static_cast<qsizetype>(text.size()));
}

TEST_F(HangingMountTest, ThePropertiesOfAnItemOnAHungShareSaySoInsteadOfHoldingTheWindow)
{
    Mount->Hang("/share");
    const qint64 waited = Milliseconds([&] { ShowFileProperties(Share() + "b.txt", Form.get()); });
    EXPECT_LT(waited, 2000);
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_NE(Window.Memo.find("The file system does not answer."), std::string::npos) << Window.Memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, ChangingThePropertiesOfAnItemOnAShareThatStopsAnsweringLeavesTheWindowAnswering)
{
    // The person ticks a permission; the share stops answering as Okay applies it, and the
    // person cancels once the window with Cancel shows.
    bool applied = false;
    QElapsedTimer sinceCancel;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!applied && modal == PropertiesForm && PropertiesForm->isVisible()) {
            PropertiesForm->PermissionCheckBoxes[0]->click();
            Mount->Hang("/");
            applied = true;
            QTimer::singleShot(0, PropertiesForm->OkayButton, &QPushButton::click);
            return;
        }
        auto *progress = qobject_cast<QProgressDialog *>(modal);
        if (progress && !sinceCancel.isValid()) {
            sinceCancel.start();
            progress->cancel();
        }
    });
    person.start(10);
    ShowFileProperties(Share() + "b.txt", Form.get());
    person.stop();
    ASSERT_TRUE(applied);
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_NE(Window.Memo.find("The file system does not answer."), std::string::npos) << Window.Memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, ARenameANewFolderTheStreamsEditorOrTheViewerOnAHungShareSaySoInsteadOfHoldingTheWindow)
{
    TColumn &column = *Form->Columns[0];
    Show(column, Share() + "b.txt");
    ASSERT_TRUE(WaitUntil([&] { return column.IndexOfName("b.txt") >= 0; }, 10000));
    TRenameForm rename;
    PrepareRename(rename, column);
    TNewFileForm newFolder;
    PrepareNewFolder(newFolder);
    TFileStreamsForm streams;
    FileStreamsForm = &streams;
    Mount->Hang("/");
    EXPECT_LT(Milliseconds([&] { EXPECT_FALSE(rename.Do()); }), 2000);
    EXPECT_LT(Milliseconds([&] { newFolder.Do(); }), 2000);
    EXPECT_FALSE(newFolder.Created);
    EXPECT_LT(Milliseconds([&] { column.Com_EditStreams(false, false); }), 2000);
    EXPECT_FALSE(streams.isVisible());
    ASSERT_NE(FileViewer, nullptr);
    EXPECT_LT(Milliseconds([&] { FileViewer->Do(Share() + "b.txt"); }), 2000);
    EXPECT_EQ(FileViewer->Info, "ERROR: The file system does not answer.");
    FileStreamsForm = nullptr;
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to rename.", "Failed to create new directory.",
                                                       "Failed to edit the streams of the file."}));
    for (const std::string &memo : Window.Memos)
        EXPECT_NE(memo.find("The file system does not answer."), std::string::npos) << memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, TheStreamsEditorTheViewerAPlayListANewFolderOrARenameThatTheShareStopsAnsweringDuringAreCancelled)
{
    TColumn &column = *Form->Columns[0];
    Show(column, Share() + "b.txt");
    ASSERT_TRUE(WaitUntil([&] { return column.IndexOfName("b.txt") >= 0; }, 10000));
    TFileStreamsForm streams;
    FileStreamsForm = &streams;
    TNewFileForm newFolder;
    PrepareNewFolder(newFolder);
    TRenameForm rename;
    PrepareRename(rename, column);
    // The share still answers the look before each; what comes after it does not.
    // Their status looks answer; their streams and contents do not.
    Mount->HangContent("/share/b.txt");
    ExpectCancelledWithinASecond([&] { column.Com_EditStreams(false, false); });
    EXPECT_FALSE(streams.isVisible());
    // Only the names of its streams do not come: the editor stays closed and asks nothing more.
    Mount->HangStreamList("/share/b.txt");
    ExpectCancelledWithinASecond([&] { column.Com_EditStreams(true, false); });
    EXPECT_FALSE(streams.isVisible());
    Mount->HangContent("/share/b.txt");
    ASSERT_NE(FileViewer, nullptr);
    ExpectCancelledWithinASecond([&] { FileViewer->Do(Share() + "b.txt"); });
    EXPECT_EQ(FileViewer->Info, "ERROR: The file system does not answer.");
    Dir.WriteFile("backing/share/list.mpl", Share() + "b.txt\r\n");
    Mount->HangContent("/share/list.mpl");
    ExpectCancelledWithinASecond([&] { FileViewer->Do(Share() + "list.mpl"); });
    // The share's folder answers; the new name and the file to rename do not.
    Mount->Hang("/share/made");
    ExpectCancelledWithinASecond([&] { newFolder.Do(); });
    EXPECT_FALSE(newFolder.Created);
    Mount->Hang("/share/b.txt");
    ExpectCancelledWithinASecond([&] { EXPECT_FALSE(rename.Do()); });
    FileStreamsForm = nullptr;
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to edit the streams of the file.",
                                                       "Failed to edit the streams of the file.", "Failed to play.",
                                                       "Failed to create new directory.", "Failed to rename."}));
    for (const std::string &memo : Window.Memos)
        EXPECT_NE(memo.find("The file system does not answer."), std::string::npos) << memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, RunningOrDraggingAFileOfAHungShareSaysSoInsteadOfHoldingTheWindow)
{
    fs::create_directories(Dir / "local");
    TColumn &source = *Form->Columns[0];
    Show(source, Share() + "b.txt");
    Show(*Form->Columns[1], Dir / "local/");
    ASSERT_TRUE(WaitUntil([&] { return source.IndexOfName("b.txt") >= 0; }, 10000));
    Form->show();
    Form->BusyCount = 0;
    Form->DragSourcePosition = 0;
    Form->DragSourceItem = source.IndexOfName("b.txt");
    Form->ActiveColumnIndex = 1;
    Form->EnableFileDragMenuItems(Qt::NoModifier);
    ASSERT_TRUE(Form->FileDragItems.at("FileDragMenu_Copy")->isEnabled());
    Mount->Hang("/");
    // The run's failure is its caller's to show.
    EXPECT_LT(Milliseconds([&] { MyRunFile(Share() + "b.txt", "", Share(), true, false, {}); }), 2000);
    EXPECT_EQ(FunStatContext.description, "The file system does not answer.");
    FunStatContext.Reset(fsPerfect);
    EXPECT_LT(Milliseconds([&] { Form->FileDragItems.at("FileDragMenu_Copy")->trigger(); }), 2000);
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to Copy."}));
    for (const std::string &memo : Window.Memos)
        EXPECT_NE(memo.find("The file system does not answer."), std::string::npos) << memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, TheSystemMenuOnAHungShareOrItsTrashThatTheShareStopsAnsweringDuringSaySo)
{
    const TMenuChooser saved = ChooseFromSystemMenu;
    ChooseFromSystemMenu = [](QMenu &menu, QPoint) -> QAction * {
        for (QAction *action : menu.actions())
            if (action->text() == QStringLiteral("Move to Trash")) return action;
        return nullptr;
    };
    bool renameChosen = false;
    Mount->Hang("/");
    EXPECT_LT(Milliseconds([&] {
                  DisplayContextMenu(Share() + "b.txt", nullptr, {}, {}, Share(), "System", renameChosen);
              }),
              2000);
    EXPECT_EQ(FunStatContext.description, "The file system does not answer.");
    FunStatContext.Reset(fsPerfect);
    // The entry still answers its looks; moving it does not.
    Mount->HangContent("/share/b.txt");
    std::vector<std::string> removed;
    ExpectCancelledWithinASecond([&] {
        DisplayContextMenu(Share() + "b.txt", nullptr, {}, {}, Share(), "System", renameChosen, &removed);
    });
    ChooseFromSystemMenu = saved;
    EXPECT_EQ(FunStatContext.description, "The file system does not answer.");
    FunStatContext.Reset(fsPerfect);
    EXPECT_TRUE(removed.empty());
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, ACopyIntoAShareThatAlreadyStoppedAnsweringIsRefusedAtOkay)
{
    fs::create_directories(Dir / "local");
    Dir.WriteFile("local/a.txt", "a");
    TColumn &source = *Form->Columns[0];
    Show(source, Dir / "local/a.txt");
    ASSERT_TRUE(WaitUntil([&] { return source.IndexOfName("a.txt") >= 0; }, 10000));
    Mount->Hang("/share");
    QTimer okay;
    QObject::connect(&okay, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &Files && Files.OkayButton->isEnabled())
            QTimer::singleShot(0, Files.OkayButton, &QPushButton::click);
    });
    okay.start(10);
    const qint64 waited = Milliseconds([&] {
        Files.Dialog(true, "Copy", false, false, "", Share() + "b.txt", Dir / "local/", source.IndexOfName("a.txt"),
                        &source);
    });
    okay.stop();
    EXPECT_LT(waited, 3000);
    EXPECT_NE(Window.Memo.find("The file system does not answer."), std::string::npos) << Window.Memo;
    ExpectBoardKeysAnswer();
}

TEST_F(HangingMountTest, PackingIntoAShareThatStopsAnsweringIsCancelledWithinASecond)
{
    TPackArchiveForm packForm;
    PackArchiveForm = &packForm;
    fs::create_directories(Dir / "local");
    {
        // Random bytes, so that the archive is as large as the file.
        std::ofstream big(Dir / "local/random.bin", std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 512; ++i) {
            for (std::uint64_t &word : block) word = random();
            big.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    TColumn &source = *Form->Columns[0];
    TColumn &destination = *Form->Columns[1];
    Show(source, Dir / "local/random.bin");
    Show(destination, Share() + "b.txt");
    ASSERT_TRUE(WaitUntil([&] { return source.IndexOfName("random.bin") >= 0 && !destination.ListingPending(); }, 10000));
    Form->show();
    Form->BusyCount = 0;
    Form->DragSourcePosition = 0;
    Form->DragSourceItem = source.IndexOfName("random.bin");
    Form->ActiveColumnIndex = 1;
    Form->EnableFileDragMenuItems(Qt::NoModifier);
    ASSERT_TRUE(Form->FileDragItems.at("FileDragMenu_PackIntoArchive")->isEnabled());
    // The person names the archive; once the packing shows its progress the share stops
    // answering.
    QProgressDialog *progress = nullptr;
    RunStoppedMidWay(
        [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == &packForm && packForm.isVisible()) {
                packForm.NameEdit->setText(QStringLiteral("random.tar.zst"));
                QTimer::singleShot(0, packForm.PackButton, &QPushButton::click);
                return false;
            }
            progress = qobject_cast<QProgressDialog *>(modal);
            return progress && progress->value() > 0;
        },
        [&] {
            if (progress) progress->cancel();
        },
        [&] { Form->FileDragItems.at("FileDragMenu_PackIntoArchive")->trigger(); });
    Mount->Abort();
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(Dir / "backing/share/random.tar.zst"));
    PackArchiveForm = nullptr;
}
