// The properties dialog: what it shows of a file or folder, a folder's size counted on a worker,
// and the owner, group and mode changes it applies, also to a folder's contents, as the
// superuser and refused as an unprivileged user.
#include "app/properties/PropertiesDialog.h"

#include "app/properties/FolderSizeCount.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the mode with lstat, so a symbolic link reports its own mode and not its target's. The
// mask 07777 keeps the nine permission bits plus the set-user, set-group and sticky bits, and
// drops the file type. If lstat fails, the zero-initialised status gives 0.
std::uint32_t ModeOf(const std::string &path)
{
    struct stat status{};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Also uses lstat, so a link reports its own owner. On failure the zeroed status gives 0.
uid_t OwnerOf(const std::string &path)
{
    struct stat status{};
    ::lstat(path.c_str(), &status);
    return status.st_uid;
}

} // namespace

// Each row pairs a mode with its nine letters and its four-digit octal text. A special bit shows
// as a lowercase s or t when the execute bit under it is set, and as an uppercase S or T when it
// is not: 04755 gives "rws", but 04644 gives "rwS". Each octal text must also parse back to the
// same mode.
TEST(PropertiesFactsTest, PermissionLettersAndOctalNumbers)
{
    const struct
    {
        std::uint32_t Mode;
        const char *Letters;
        const char *Octal;
    } cases[] = {
        {0644, "rw-r--r--", "0644"}, {0755, "rwxr-xr-x", "0755"}, {0, "---------", "0000"},
        {04755, "rwsr-xr-x", "4755"}, {04644, "rwSr--r--", "4644"}, {02750, "rwxr-s---", "2750"},
        {01777, "rwxrwxrwt", "1777"}, {01666, "rw-rw-rwT", "1666"}, {07777, "rwsrwsrwt", "7777"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Octal);
        EXPECT_EQ(PermissionText(c.Mode), c.Letters);
        EXPECT_EQ(OctalText(c.Mode), c.Octal);
        // Seeded with 99 so that a ParseOctal that returned true without writing the value would
        // fail the equality check below.
        std::uint32_t parsed = 99;
        EXPECT_TRUE(ParseOctal(c.Octal, parsed));
        EXPECT_EQ(parsed, c.Mode);
    }
    std::uint32_t mode = 0;
    // Each input is refused: empty, a digit that is not octal, a hex prefix, trailing characters,
    // a value above 07777, a sign and a leading space.
    for (const char *bad : {"", "8", "0x1", "07777x", "17777", "-1", " 644"}) EXPECT_FALSE(ParseOctal(bad, mode)) << bad;
    // One digit is enough, so no leading zero or fixed width is needed: "7" reads as 07.
    EXPECT_TRUE(ParseOctal("7", mode));
    EXPECT_EQ(mode, 07u);
}

// ContentsChangeOf compares the folder's old and new modes and keeps only the bits that moved.
// From 0754 to 0770 the group gains write (0020) and others lose read (0004). The unchanged owner
// bits and the group's read and execute appear in neither mask.
TEST(PropertiesFactsTest, AFolderContentsGetOnlyTheBitsThatWereSwitched)
{
    // Group write on, others read off.
    const Platform::TContentsChange change = ContentsChangeOf(0754, 0770, Platform::NoChange, Platform::NoChange);
    EXPECT_EQ(change.Set, 0020u);
    EXPECT_EQ(change.Clear, 0004u);
    // ChangedMode applies a Set/Clear pair to one entry's full st_mode, so the type bits decide
    // the execute rule. For example, set 0011 on a file at 0744: the owner already executes, so
    // group and others gain execute, giving 0755. Set 0111 on a file at 0644 changes nothing,
    // because nobody executes.
    const struct
    {
        std::uint32_t Mode, Set, Clear, Expected;
    } cases[] = {
        {S_IFREG | 0600, 0020, 0, S_IFREG | 0620},
        // Execute is set on folders and on files someone may already execute ...
        {S_IFREG | 0644, 0111, 0, S_IFREG | 0644},
        {S_IFREG | 0744, 0011, 0, S_IFREG | 0755},
        {S_IFDIR | 0700, 0011, 0, S_IFDIR | 0711},
        // ... and taken from files only, so that folders stay open.
        {S_IFREG | 0755, 0, 0111, S_IFREG | 0644},
        {S_IFDIR | 0755, 0, 0111, S_IFDIR | 0755},
        {S_IFDIR | 0755, 0, 0022, S_IFDIR | 0755},
        {S_IFDIR | 0775, 0, 0020, S_IFDIR | 0755},
    };
    for (const auto &c : cases) {
        // Labels each row with its octal mode and its kind, so a failing row can be told apart
        // among the eight.
        SCOPED_TRACE(OctalText(c.Mode) + (S_ISDIR(c.Mode) ? " folder" : " file"));
        EXPECT_EQ(Platform::ChangedMode(c.Mode, {c.Set, c.Clear}), c.Expected);
    }
}

// TearDown deletes the global PropertiesForm that ShowFileProperties leaves behind after each
// test.
class PropertiesDialogTest : public TStatusTest
{
protected:
    void TearDown() override
    {
        delete PropertiesForm;
        TStatusTest::TearDown();
    }
    // Opens the dialog on the title; the person acts, then presses the button (Okay when true).
    bool Show(const std::string &title, const std::function<void(TPropertiesForm &)> &act, bool okay = true)
    {
        // Stays false when the timer fires but finds no visible form. A false return therefore
        // tells the caller that the dialog never opened.
        bool acted = false;
        // Gone with the call: a dialog that never opens leaves no person behind.
        QTimer person;
        person.setSingleShot(true);
        QObject::connect(&person, &QTimer::timeout, [&] {
            // A missing file gives no visible form, so the person does nothing and lets the call
            // return with acted false.
            if (!PropertiesForm || !PropertiesForm->isVisible()) return;
            act(*PropertiesForm);
            acted = true;
            (okay ? PropertiesForm->OkayButton : PropertiesForm->CancelButton)->click();
        });
        // Started before ShowFileProperties, so the pending shot is already queued when the
        // dialog's event loop begins.
        person.start(0);
        ShowFileProperties(title, nullptr);
        return acted;
    }
    TTempDir Dir;
};

TEST_F(PropertiesDialogTest, ItShowsNameTypeLocationSizeTimesAndTheStreams)
{
    // 2000 bytes so the size label reads "2,000 bytes". The two user.* attributes set next make
    // the streams label count "2 named streams".
    Dir.WriteFile("notes.txt", std::string(2000, 'a'));
    ::setxattr((Dir / "notes.txt").c_str(), "user.Description", "d", 1, 0);
    ::setxattr((Dir / "notes.txt").c_str(), "user.Other", "o", 1, 0);
    // The link target is relative and is read back as stored, "notes.txt", not as a resolved path.
    fs::create_symlink("notes.txt", Dir / "link");
    std::string name, type, location, size, streams, modified, target;
    // Every label is copied inside the act callback, while the form is open. Passing false closes
    // with Cancel, so the file is left as it was.
    ASSERT_TRUE(Show(Dir / "notes.txt", [&](TPropertiesForm &form) {
        name = form.NameLabel->text().toStdString();
        type = form.TypeLabel->text().toStdString();
        location = form.LocationLabel->text().toStdString();
        size = form.SizeLabel->text().toStdString();
        streams = form.StreamsLabel->text().toStdString();
        modified = form.ModifiedLabel->text().toStdString();
    }, false));
    EXPECT_EQ(name, "notes.txt");
    EXPECT_NE(type.find("text/plain"), std::string::npos) << type;
    EXPECT_EQ(location, Dir.Path() + "/");
    EXPECT_NE(size.find("2,000 bytes"), std::string::npos) << size;
    EXPECT_EQ(streams, "2 named streams");
    EXPECT_FALSE(modified.empty());
    ASSERT_TRUE(Show(Dir / "link", [&](TPropertiesForm &form) {
        target = form.LinkTargetLabel->text().toStdString();
        type = form.TypeLabel->text().toStdString();
        EXPECT_FALSE(form.PermissionCheckBoxes[3]->isEnabled()) << "a link has no mode of its own";
    }, false));
    EXPECT_EQ(target, "notes.txt");
    EXPECT_NE(type.find("inode/symlink"), std::string::npos) << type;
    // A pipe named like a text is told by its kind, without waiting on it.
    ASSERT_EQ(::mkfifo((Dir / "pipe.txt").c_str(), 0600), 0);
    ASSERT_TRUE(Show(Dir / "pipe.txt", [&](TPropertiesForm &form) { type = form.TypeLabel->text().toStdString(); }, false));
    EXPECT_NE(type.find("inode/fifo"), std::string::npos) << type;
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(PropertiesDialogTest, ANameThatIsNotUtf8AndAMissingFile)
{
    // The name holds the byte 0xE9 on its own, which is not valid UTF-8. The dialog must still
    // open and show no error.
    const std::string odd = "caf\xE9.txt";
    Dir.WriteFile(odd, "x");
    EXPECT_TRUE(Show(Dir / odd, [](TPropertiesForm &) {}, false));
    EXPECT_TRUE(ShownErrors().empty());
    // For a missing file no form becomes visible, so Show returns false. The shown error is paired
    // with the system's message in the memo.
    EXPECT_FALSE(Show(Dir / "gone.txt", [](TPropertiesForm &) {}, false));
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to show properties."});
    EXPECT_NE(Window.Memo.find("No such file or directory"), std::string::npos) << Window.Memo;
}

TEST_F(PropertiesDialogTest, CheckBoxesAndTheOctalNumberFollowEachOtherAndOkayChangesTheMode)
{
    Dir.WriteFile("a.sh", "#!/bin/sh\n");
    ::chmod((Dir / "a.sh").c_str(), 0644);
    std::string octal;
    // The boxes and the octal edit follow each other. Clicking owner execute turns 0644 into 0744
    // in the edit, and typing 750 unchecks group write and others read and checks group execute.
    // Okay then writes 0750 to the file.
    ASSERT_TRUE(Show(Dir / "a.sh", [&](TPropertiesForm &form) {
        EXPECT_EQ(form.OctalEdit->text().toStdString(), "0644");
        form.PermissionCheckBoxes[5]->click(); // owner execute
        octal = form.OctalEdit->text().toStdString();
        form.OctalEdit->setText(QStringLiteral("750"));
        // QLineEdit::setText does not emit textEdited, which Qt emits only for user edits. The
        // signal is emitted by hand so the form's handler runs as if the person had typed.
        emit form.OctalEdit->textEdited(form.OctalEdit->text());
        EXPECT_TRUE(form.PermissionCheckBoxes[8]->isChecked()); // group execute
        EXPECT_FALSE(form.PermissionCheckBoxes[7]->isChecked()); // group write
        EXPECT_FALSE(form.PermissionCheckBoxes[9]->isChecked()); // others read
    }));
    EXPECT_EQ(octal, "0744");
    EXPECT_EQ(ModeOf(Dir / "a.sh"), 0750u);
    // "&Cancel" changes nothing.
    ASSERT_TRUE(Show(Dir / "a.sh", [](TPropertiesForm &form) { form.PermissionCheckBoxes[4]->click(); }, false));
    EXPECT_EQ(ModeOf(Dir / "a.sh"), 0750u);
    EXPECT_TRUE(ShownErrors().empty());
}

// The folder goes from 0700 to 0750 with apply-to-contents on, so Set is 0050. The subfolder takes
// execute and becomes 0750. The files at 0600 take group read but not group execute, because
// nobody executes them, so they become 0640.
TEST_F(PropertiesDialogTest, AFolderContentsChangeThroughTheWalkWhichNeverFollowsALink)
{
    fs::create_directories(Dir / "top/sub");
    Dir.WriteFile("top/a.txt", "a");
    Dir.WriteFile("top/sub/b.txt", "b");
    Dir.WriteFile("outside.txt", "o");
    ::chmod((Dir / "outside.txt").c_str(), 0600);
    // An absolute link out of the tree. If the walk followed it, outside.txt would become 0640
    // instead of staying at 0600.
    fs::create_symlink(Dir / "outside.txt", Dir / "top/link");
    for (const char *path : {"top/a.txt", "top/sub/b.txt"}) ::chmod((Dir / path).c_str(), 0600);
    ::chmod((Dir / "top").c_str(), 0700);
    ::chmod((Dir / "top/sub").c_str(), 0700);
    ASSERT_TRUE(Show(Dir / "top", [](TPropertiesForm &form) {
        form.PermissionCheckBoxes[6]->click(); // group read
        form.PermissionCheckBoxes[8]->click(); // group execute
        form.ApplyToContentsCheckBox->setChecked(true);
    }));
    EXPECT_EQ(ModeOf(Dir / "top"), 0750u);
    EXPECT_EQ(ModeOf(Dir / "top/sub"), 0750u);
    // Files get the read bit; execute only where someone may already execute.
    EXPECT_EQ(ModeOf(Dir / "top/a.txt"), 0640u);
    EXPECT_EQ(ModeOf(Dir / "top/sub/b.txt"), 0640u);
    EXPECT_EQ(ModeOf(Dir / "outside.txt"), 0600u);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(PropertiesDialogTest, TheSuperuserGivesAFileAwayAndThatUserCannotChangeItBack)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives files away";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    ::chmod(Dir.Path().c_str(), 0755);
    // The temporary folder is opened to 0755 first so that the user nobody can reach root.txt in
    // the second half. given.txt goes from 0600 to 0604 once others read is added.
    Dir.WriteFile("given.txt", "x");
    Dir.WriteFile("root.txt", "x");
    ::chmod((Dir / "given.txt").c_str(), 0600);
    ::chmod((Dir / "root.txt").c_str(), 0644);
    ASSERT_TRUE(Show(Dir / "given.txt", [&](TPropertiesForm &form) {
        EXPECT_TRUE(form.OwnerComboBox->isEnabled());
        form.OwnerComboBox->setCurrentIndex(form.OwnerComboBox->findData(QVariant::fromValue(std::uint32_t(nobody->pw_uid))));
        form.PermissionCheckBoxes[9]->click(); // others read
    }));
    EXPECT_EQ(OwnerOf(Dir / "given.txt"), nobody->pw_uid);
    EXPECT_EQ(ModeOf(Dir / "given.txt"), 0604u);
    EXPECT_TRUE(ShownErrors().empty());

    // As that user: the owner box is closed, and a mode of root's file is refused by the system,
    // said file by file.
    const int result = RunAsNobody([&] {
        // Runs in the callback passed to RunAsNobody, whose result is an int. A nonzero code names
        // the first check that failed, and 100 means the effective user id is still 0.
        if (::geteuid() == 0) return 100;
        bool ownerOpen = true;
        Show(Dir / "root.txt", [&](TPropertiesForm &form) {
            ownerOpen = form.OwnerComboBox->isEnabled();
            // Not offered; as if the person had forced it.
            for (QCheckBox *box : form.PermissionCheckBoxes) box->setEnabled(true);
            // Okay then asks the system to change the mode of a file owned by root. The check
            // expects "Operation not permitted" and the file name in the memo, and the mode still
            // at 0644.
            form.PermissionCheckBoxes[10]->click(); // others write
        });
        if (ownerOpen) return 1;
        if (ShownErrors() != std::vector<std::string>{"Failed to apply properties."}) {
            for (const std::string &shown : ShownErrors()) std::fprintf(stderr, "shown: %s\n", shown.c_str());
            std::fprintf(stderr, "memo: %s\n", Window.Memo.c_str());
            return 2;
        }
        if (Window.Memo.find("Operation not permitted") == std::string::npos) return 3;
        if (Window.Memo.find("root.txt") == std::string::npos) return 4;
        if (ModeOf(Dir / "root.txt") != 0644) return 5;
        return 0;
    });
    // Both -1 and 100 mean that no check ran as an unprivileged user, so the test is skipped
    // rather than failed.
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
    // The refused run must not have changed ownership: root.txt still belongs to uid 0.
    EXPECT_EQ(OwnerOf(Dir / "root.txt"), 0u);
}

// plain.txt has only the base entries, so the memo stays hidden. shared.txt gets named user and
// group entries, after which setfacl shows a mask of rw-, the union of the group-class entries, in
// getfacl's textual form.
TEST_F(PropertiesDialogTest, TheAccessControlEntriesAreShownWhenThereAreAny)
{
    Dir.WriteFile("plain.txt", "x");
    Dir.WriteFile("shared.txt", "x");
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty()) GTEST_SKIP() << "setfacl is missing";
    const std::string command = "setfacl -m u:nobody:r,g:root:rw '" + (Dir / "shared.txt") + "' 2>/dev/null";
    // Skips when setfacl fails, for instance on a file system that takes no entries. Its error
    // output is discarded by the command line.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "this file system takes no access control entries";
    std::string entries;
    // Starts true, so a form that never opened cannot pass the hidden-memo check.
    bool shown = true;
    ASSERT_TRUE(Show(Dir / "plain.txt", [&](TPropertiesForm &form) { shown = !form.AclMemo->isHidden(); }, false));
    EXPECT_FALSE(shown);
    ASSERT_TRUE(Show(Dir / "shared.txt", [&](TPropertiesForm &form) {
        entries = form.AclMemo->toPlainText().toStdString();
    }, false));
    for (const char *entry : {"user::rw-", "user:nobody:r--", "group:root:rw-", "mask::rw-", "other::r--"})
        EXPECT_NE(entries.find(entry), std::string::npos) << entry << " in " << entries;
}

// The tree holds 50 files of 100 bytes and one of 5000 bytes, 10,000 bytes in all. The link to
// /usr is counted as a 52nd file that adds no bytes. The folders counted are a and b, not the tree
// itself. 10,000 / 1024 rounds to "9.8 KB".
TEST_F(PropertiesDialogTest, AFolderIsCountedOffTheWindowsThreadWithARunningFigureAndCancel)
{
    fs::create_directories(Dir / "tree/a/b");
    for (int i = 0; i < 50; ++i) Dir.WriteFile("tree/a/f" + std::to_string(i), std::string(100, 'x'));
    Dir.WriteFile("tree/a/b/big", std::string(5000, 'y'));
    fs::create_symlink("/usr", Dir / "tree/to-usr");
    {
        TFolderSizeCount count(Dir / "tree");
        QElapsedTimer watch;
        watch.start();
        while (!count.Snapshot().Finished && watch.elapsed() < 10000) QCoreApplication::processEvents();
        // Polled in a loop that pumps events for up to ten seconds, since the count runs off the
        // calling thread; the snapshot is then checked once the loop ends.
        const auto snapshot = count.Snapshot();
        ASSERT_TRUE(snapshot.Finished);
        EXPECT_FALSE(snapshot.Cancelled);
        // The link counts as a file and is not entered.
        EXPECT_EQ(snapshot.Count.Files, 52u);
        EXPECT_EQ(snapshot.Count.Folders, 2u);
        EXPECT_EQ(snapshot.Count.Bytes, 50u * 100u + 5000u);
        EXPECT_EQ(CountText(snapshot.Count), "52 files, 2 folders: 9.8 KB (10,000 bytes)");
    }
    // A count cancelled at once keeps what it had.
    TFolderSizeCount cancelled(Dir / "tree");
    cancelled.Cancel();
    QElapsedTimer watch;
    watch.start();
    while (!cancelled.Snapshot().Finished && watch.elapsed() < 10000) QCoreApplication::processEvents();
    // Cancel may arrive after the worker has already finished. Either the snapshot is marked
    // cancelled, or the count is complete with all 52 files.
    EXPECT_TRUE(cancelled.Snapshot().Cancelled || cancelled.Snapshot().Count.Files == 52u);
    // The dialog shows the figure and its Cancel.
    std::string figure;
    ASSERT_TRUE(Show(Dir / "tree", [&](TPropertiesForm &form) {
        EXPECT_TRUE(form.CancelCountButton->isVisible());
        QElapsedTimer wait;
        wait.start();
        while (form.Counting() && wait.elapsed() < 10000) QCoreApplication::processEvents();
        // Called by hand so that the size label takes the final figure without waiting for the
        // next timer tick. Once counting has ended, the count's Cancel button is disabled.
        form.CountTimerTimer();
        figure = form.SizeLabel->text().toStdString();
        EXPECT_FALSE(form.CancelCountButton->isEnabled());
    }, false));
    EXPECT_EQ(figure, "52 files, 2 folders: 9.8 KB (10,000 bytes)");
}
