// The file operation dialog's walks and copies on real trees, as a careful user and an attacker
// try them: folders swapped for links while a run goes, what `cp -a` and `mv` keep (checked
// against the tools themselves), holes, hard links, private folders, sources that change,
// temporaries left by killed processes, and bad input.
#include "app/operations/FileDialog.h"

#include "Libraries/File.h"
#include "Libraries/FileStream.h"
#include "app/operations/OverwriteDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/FileCopy.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the command through the shell with all output discarded and is true only on exit status 0.
// The string goes to the shell as it is, so the callers wrap each path in single quotes
// themselves.
bool Shell(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Every extended attribute of an entry (links not followed), "name=hex" in name order.
std::string AttributesOf(const std::string &path)
{
    // Both buffers are 64 KiB. llistxattr returns the total length of the NUL-separated names, or
    // -1 on failure. A length of -1 fails the loop test at once, so an unreadable entry yields an
    // empty string.
    std::vector<char> names(65536);
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    std::vector<std::string> found;
    for (ssize_t at = 0; at > -1 && at < length;) {
        // Each name ends at its NUL, so skipping size+1 lands on the next one. For
        // "user.a\0trusted.b\0" (length 17): "user.a" moves at to 7, "trusted.b" moves it to 17,
        // and the loop stops.
        const std::string name = names.data() + at;
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        // On failure got is -1, the byte loop writes nothing, and the entry reads just "name=".
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        std::ostringstream text;
        text << name << "=";
        // Each byte is printed in hex without padding and followed by a dot, so bytes 0x0a and
        // 0x41 become "a.41.". The dots keep bytes apart although leading zeros are dropped.
        for (ssize_t i = 0; i < got; ++i) text << std::hex << static_cast<int>(static_cast<unsigned char>(value[static_cast<std::size_t>(i)])) << ".";
        found.push_back(text.str());
    }
    // Sorting makes the text independent of the order in which the file system lists attributes.
    // Each item is followed by a space.
    std::sort(found.begin(), found.end());
    std::string all;
    for (const std::string &item : found) all += item + " ";
    return all;
}

// What a tree keeps besides names: per entry its kind, mode, owner, group, size, modification
// time, link target, extended attributes (ACLs included) and which entries are one file.
std::string DescribeTree(const std::string &root)
{
    // The map is keyed by relative path, so the output is in name order whatever order the
    // directory iterator yields.
    std::map<std::string, std::string> lines;
    // Each file of several names is named by its first name in name order.
    std::map<std::uint64_t, std::string> firstNameOfInode;
    // First pass: for each non-directory with two or more names, it keeps the smallest relative
    // name per inode. For hard1 and sub/hard2, "hard1" < "sub/hard2", so both lines say "one with
    // hard1". Two trees can then be compared without their inode numbers.
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        struct stat info{};
        const std::string relative = fs::relative(item.path(), root).string();
        // Directories are skipped because their link count also counts their subfolders. Entries
        // that lstat cannot read are skipped too.
        if (::lstat(item.path().c_str(), &info) != 0 || info.st_nlink < 2 || S_ISDIR(info.st_mode)) continue;
        const auto [at, added] = firstNameOfInode.try_emplace(info.st_ino, relative);
        if (!added && relative < at->second) at->second = relative;
    }
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        const std::string path = item.path().string();
        const std::string relative = fs::relative(item.path(), root).string();
        struct stat info{};
        ::lstat(path.c_str(), &info);
        std::ostringstream line;
        // The mode is printed in octal and includes the file type bits. Owner and group are
        // printed as numeric ids.
        line << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid;
        // Directories print no size and links print no modification time. Trees that differ only
        // there still describe the same.
        if (!S_ISDIR(info.st_mode)) line << " size " << info.st_size;
        if (!S_ISLNK(info.st_mode)) line << " mtime " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
        if (S_ISLNK(info.st_mode)) line << " -> " << fs::read_symlink(item.path()).string();
        // Only regular files get this note. The first pass recorded every such file with two or
        // more names, so the lookup finds its smallest name.
        if (S_ISREG(info.st_mode) && info.st_nlink > 1) line << " one with " << firstNameOfInode[info.st_ino];
        line << " " << AttributesOf(path);
        lines[relative] = line.str();
    }
    std::string text;
    for (const auto &[name, line] : lines) text += name + ": " + line + "\n";
    return text;
}

// A tree with everything `cp -a` keeps: other owners, set-id bits, ACLs (a default one too),
// a file capability, trusted and user attributes, a link, hard links, a hole, a private folder.
void MakeRichTree(const std::string &src)
{
    fs::create_directories(src + "/sub/deeper");
    fs::create_directories(src + "/private");
    // Each write opens a temporary stream in binary mode, truncates the file and closes it at the
    // end of the statement.
    const auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(src + "/" + name, std::ios::binary) << content;
    };
    write("plain.txt", "plain");
    write("setuid.bin", "program");
    write("acl.txt", "for some eyes only");
    write("cap.bin", "capable");
    write("tagged.txt", "tagged");
    write("hard1", "one file, two names");
    write("private/secret", "secret");
    write("sub/deeper/deep.txt", "deep");
    // The second name is made after the content is written and lives in a different folder, so the
    // walk meets one file under two paths.
    fs::create_hard_link(src + "/hard1", src + "/sub/hard2");
    // The link target is relative, so a copied link resolves inside the copied tree.
    fs::create_symlink("plain.txt", src + "/link");
    ::chown((src + "/plain.txt").c_str(), 65534, 65534);
    ::lchown((src + "/link").c_str(), 65534, 65534);
    ::chown((src + "/setuid.bin").c_str(), 65534, 0);
    ::chmod((src + "/setuid.bin").c_str(), 04755);
    ::chmod((src + "/plain.txt").c_str(), 0640);
    ::chmod((src + "/private").c_str(), 0700);
    ::chmod((src + "/sub").c_str(), 0750);
    // Adds a named user entry with no rights and a named group entry with read rights. The ACL
    // appears among the extended attributes that DescribeTree compares.
    Shell("setfacl -m u:65534:---,g:65534:r-- '" + src + "/acl.txt'");
    // A default ACL on sub. It is set after sub's content was made (at 101, 113 and 114), so
    // nothing inside inherits it and only sub carries it.
    Shell("setfacl -d -m u:65534:rwx '" + src + "/sub'");
    // The value has embedded zero bytes, so the call below passes its length, 20, explicitly
    // instead of relying on the terminator.
    const char capability[] = "\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
    ::setxattr((src + "/cap.bin").c_str(), "security.capability", capability, 20, 0);
    ::setxattr((src + "/tagged.txt").c_str(), "trusted.note", "kept", 4, 0);
    ::setxattr((src + "/tagged.txt").c_str(), "user.Description", "words", 5, 0);
    {
        // Seeking 1 MiB (1 << 20 = 1048576) past the start of an empty file before writing leaves
        // a hole. The file ends up 1048576 + 17 bytes long. The block closes the stream so the
        // data is on disk before the times are set.
        std::ofstream sparse(src + "/sparse.bin", std::ios::binary);
        sparse.seekp(1 << 20);
        sparse << "data after a hole";
    }
    // Times last, the folders' after their content.
    for (const auto &item : fs::recursive_directory_iterator(src)) {
        // Every entry gets access time 1100000000 and modification time 1200000000.123456789.
        // AT_SYMLINK_NOFOLLOW stamps the link itself rather than plain.txt.
        const timespec times[2] = {{1100000000, 0}, {1200000000, 123456789}};
        ::utimensat(AT_FDCWD, item.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // The folders then get a second, distinct time, after all entries exist. Creating anything
    // inside a folder would reset its modification time. The flag 0 follows links, but these are
    // all real folders.
    for (const std::string &folder : {src + "/sub/deeper", src + "/sub", src + "/private", src}) {
        const timespec times[2] = {{1100000000, 0}, {1300000000, 5}};
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
    }
}

bool CanMakeRichTrees()
{
    // Root is needed for the chown and lchown to other ids and for the trusted and security
    // attributes MakeRichTree sets. The shell must also find setfacl and cp.
    return ::getuid() == 0 && Shell("command -v setfacl") && Shell("command -v cp");
}

} // namespace

// Each test gets a fresh Root and its own forms. The forms are owned here and published through
// the FileForm and OverwriteForm pointers while the test runs.
class FileDialogWalkTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Overwrite = std::make_unique<TOverwriteForm>();
        Form = std::make_unique<TFileForm>();
        OverwriteForm = Overwrite.get();
        FileForm = Form.get();
        // Progress reaches the form, and the copy continues only while Form->stop is false.
        // Setting stop therefore cancels a running copy at its next chunk.
        FileUnitLoader.OnCopyProgress = [this](double fraction) {
            Form->Progress(fraction);
            return !Form->stop;
        };
        Boxes.Answer = MessageBoxAnswer::Yes; // the questions before the performing pass
    }
    void TearDown() override
    {
        // The callback captures this and Form, so it is cleared first. The global pointers are
        // cleared next, before the objects they point to are destroyed.
        FileUnitLoader.OnCopyProgress = nullptr;
        FileForm = nullptr;
        OverwriteForm = nullptr;
        Form.reset();
        Overwrite.reset();
        TStatusTest::TearDown();
    }
    // Runs the operation on one item (a directory or a file) without showing the dialog.
    void Run(const std::string &operation, const std::string &item, const std::string &destination,
             TOkayKind kind = okNoErrors)
    {
        // The directory flag comes from symlink_status, so a link to a folder is passed as a
        // non-directory. An empty destination tells Prepare there is none (its first argument).
        // The source folder is the item's own parent. ASSERT_TRUE returns from Run, so OnOkay is
        // never reached after a failed Prepare.
        std::vector<TFileOperationItem> items = {{item, fs::is_directory(fs::symlink_status(item)), -1}};
        ASSERT_TRUE(Form->Prepare(!destination.empty(), operation, false, false, "", destination,
                                  ExtractDirectory(item), items, false));
        Form->OnOkay(kind);
    }

    TTempDir Root;
    std::unique_ptr<TOverwriteForm> Overwrite;
    std::unique_ptr<TFileForm> Form;
};

// ---- Walks that cannot be redirected ----------------------------------------------------------

namespace {

// Swaps folders of the tree that the run has not reached yet for links to the victim, as soon
// as the run's performing pass has begun (started() says so).
class TSwapper
{
public:
    // The names of top's entries are listed once, before the thread starts. The thread is started
    // last, so every member it reads is already set.
    TSwapper(const std::string &top, const std::string &aside, const std::string &victim,
             std::function<bool()> started)
        : Top(top), Aside(aside), Victim(victim), Started(std::move(started))
    {
        fs::create_directories(aside);
        for (const auto &entry : fs::directory_iterator(top)) Folders.push_back(entry.path().filename());
        Thread = std::thread([this] { Swap(); });
    }
    ~TSwapper()
    {
        // Done ends both the wait for Started and the swap loop. join therefore returns even if
        // the run never reached its performing pass.
        Done = true;
        Thread.join();
    }
    int Swapped = 0;

private:
    // Busy-waits until the run has begun, then walks the listing backwards. Each folder still
    // holding f0 is moved into Aside and a link to Victim is put under its name. If the rename
    // fails the folder is left alone. If only the symlink fails the folder is simply gone from the
    // tree.
    void Swap()
    {
        while (!Done && !Started()) std::this_thread::yield();
        // From the end of the listing: those the run meets last.
        for (auto name = Folders.rbegin(); name != Folders.rend() && !Done; ++name) {
            const std::string folder = Top + "/" + *name;
            // Only a Delete removes f0, so for Copy and Move every folder is a candidate.
            if (!fs::exists(folder + "/f0")) continue; // reached already
            if (::rename(folder.c_str(), (Aside + "/" + *name).c_str()) != 0) continue;
            if (::symlink(Victim.c_str(), folder.c_str()) == 0) ++Swapped;
        }
    }
    std::string Top, Aside, Victim;
    std::function<bool()> Started;
    std::vector<std::string> Folders;
    std::atomic<bool> Done{false};
    std::thread Thread;
};

void MakeSwapTree(const std::string &top)
{
    // Makes 60 folders, d0 to d59, each with f0, f1 and f2 holding "file": 180 files in all.
    // Repeating create_directories for the same folder does nothing.
    for (int d = 0; d < 60; ++d)
        for (int f = 0; f < 3; ++f) {
            const std::string folder = top + "/d" + std::to_string(d);
            fs::create_directories(folder);
            std::ofstream(folder + "/f" + std::to_string(f)) << "file";
        }
}

std::vector<std::string> VictimState(const std::string &victim)
{
    // Lists the victim's top-level entries as sorted "name=content" strings, so a before/after
    // comparison shows any change, addition or removal.
    std::vector<std::string> state;
    for (const auto &entry : fs::directory_iterator(victim)) {
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        state.push_back(entry.path().filename().string() + "=" + content);
    }
    std::sort(state.begin(), state.end());
    return state;
}

} // namespace

TEST_F(FileDialogWalkTest, AFolderSwappedForALinkDuringARunNeverLetsItReachTheVictim)
{
    // A separate mount, so Move has to copy and delete instead of renaming. That case runs only if
    // the mount succeeded.
    TSmallDisk other(Root / "other", "8m");
    const std::string victim = Root / "victim";
    fs::create_directories(victim);
    for (int i = 0; i < 5; ++i) Root.WriteFile("victim/v" + std::to_string(i), "precious " + std::to_string(i));
    const auto before = VictimState(victim);
    struct TCase
    {
        const char *Operation;
        bool AcrossMounts;
    };
    std::vector<TCase> cases = {{"Delete", false}, {"Copy", false}};
    if (other.Mounted) cases.push_back({"Move", true});
    int swaps = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Operation);
        // The swap is a race with the run, so each operation is tried 50 times. swaps counts how
        // often a link actually went in.
        for (int round = 0; round < 50; ++round) {
            const std::string top = Root / "top";
            const std::string destination = c.AcrossMounts ? other.Path : Root / "dst";
            // Everything from the last round is cleared, including the folders moved aside, so
            // each round starts from a fresh tree.
            fs::remove_all(top);
            fs::remove_all(Root / "aside");
            fs::remove_all(destination + "/top");
            fs::create_directories(destination);
            MakeSwapTree(top);
            // The performing pass has begun once the tree changes or its copy appears.
            const auto started = [&] {
                // Delete has begun once f0 is gone from any of d0 to d2. Copy and Move have begun
                // once top appears under the destination.
                return std::string(c.Operation) == "Delete" ? !fs::exists(top + "/d0/f0") || !fs::exists(top + "/d1/f0") ||
                                                                  !fs::exists(top + "/d2/f0")
                                                            : fs::exists(destination + "/top");
            };
            {
                TSwapper swapper(top, Root / "aside", victim, started);
                // Delete gets an empty destination. The others get the destination folder with a
                // trailing slash.
                Run(c.Operation, top, std::string(c.Operation) == "Delete" ? "" : destination + "/");
                swaps += swapper.Swapped;
            }
            ASSERT_EQ(VictimState(victim), before) << "round " << round;
            // Nothing of the victim's was copied either: a swapped folder went as a link.
            for (const auto &entry : fs::recursive_directory_iterator(destination))
                ASSERT_EQ(entry.path().filename().string().rfind('v', 0), std::string::npos) << entry.path();
        }
    }
    EXPECT_GT(swaps, 0) << "the swaps never came in time";
}

TEST_F(FileDialogWalkTest, ALinkedFolderInATreeIsOneItemForTheClipboardWalkToo)
{
    fs::create_directories(Root / "tree/real");
    Root.WriteFile("tree/real/r.txt", "r");
    fs::create_directories(Root / "victim");
    Root.WriteFile("victim/v.txt", "v");
    fs::create_directory_symlink(Root / "victim", Root / "tree/swapped");
    // The link tree/swapped must be counted as one entry and not walked, so files is 2, not 3.
    Run("Clip title of", Root / "tree", "");
    EXPECT_EQ(Form->errors, 0);
    EXPECT_EQ(Form->files, 2); // r.txt and the link itself
}

// ---- Metadata as cp -a and mv keep it ---------------------------------------------------------

TEST_F(FileDialogWalkTest, ACopyKeepsWhatCpDashAKeeps)
{
    if (!CanMakeRichTrees()) GTEST_SKIP() << "needs root and setfacl (package acl)";
    MakeRichTree(Root / "src");
    fs::create_directories(Root / "oracle");
    fs::create_directories(Root / "dst");
    // cp -a of the same source serves as the oracle. The dialog's copy must describe exactly the
    // same through DescribeTree.
    ASSERT_TRUE(Shell("cp -a '" + Root / "src" + "' '" + Root / "oracle/" + "'"));
    Run("Copy", Root / "src", Root / "dst/");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    EXPECT_EQ(DescribeTree(Root / "dst/src"), DescribeTree(Root / "oracle/src"));
    // The hole stayed a hole.
    struct stat info{};
    ASSERT_EQ(::stat((Root / "dst/src/sparse.bin").c_str(), &info), 0);
    // st_blocks counts 512-byte units. Under 256 KiB allocated for a file of just over 1 MiB shows
    // the hole was not filled in.
    EXPECT_LT(info.st_blocks * 512, 256 * 1024);
}

TEST_F(FileDialogWalkTest, AMoveAcrossMountsLeavesWhatMvLeaves)
{
    if (!CanMakeRichTrees()) GTEST_SKIP() << "needs root and setfacl (package acl)";
    TLoopDisk disk(Root / "disk", "ext4");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot loop-mount an ext4 image";
    MakeRichTree(Root / "a/src");
    fs::create_directories(Root / "b");
    // The oracle is a cp -a copy of an identical tree moved by mv onto the same ext4 disk. Both
    // results live on one file system, so their descriptions can be compared line for line.
    ASSERT_TRUE(Shell("cp -a '" + Root / "a/src" + "' '" + Root / "b/" + "'"));
    fs::create_directories(disk.Path + "/oracle");
    fs::create_directories(disk.Path + "/dst");
    ASSERT_TRUE(Shell("mv '" + Root / "b/src" + "' '" + disk.Path + "/oracle/'"));
    Run("Move", Root / "a/src", disk.Path + "/dst/");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    // A move across mounts must also remove the source.
    EXPECT_FALSE(fs::exists(Root / "a/src"));
    EXPECT_EQ(DescribeTree(disk.Path + "/dst/src"), DescribeTree(disk.Path + "/oracle/src"));
}

TEST_F(FileDialogWalkTest, AnUnprivilegedCopyKeepsTheGroupWherePermittedAsCpDashPDoes)
{
    fs::create_directories(Root / "src");
    fs::create_directories(Root / "dst");
    fs::create_directories(Root / "oracle");
    Root.WriteFile("src/root.txt", "root's");
    ::chmod((Root / "src/root.txt").c_str(), 06755);
    for (const char *folder : {"", "/src", "/dst", "/oracle"}) ::chmod((Root.Path() + folder).c_str(), 0777);
    // RunAsNobody returns the child's exit code, or a negative number if it could not switch. The
    // body returns 100 if it is still root. cp -p, run by the same user, is the oracle for what
    // the dialog's copy keeps.
    const int code = RunAsNobody([&] {
        if (::getuid() == 0) return 100;
        if (!Shell("cp -p '" + Root / "src/root.txt" + "' '" + Root / "oracle/" + "'")) return 1;
        Run("Copy", Root / "src/root.txt", Root / "dst/");
        return Form->errors == 0 ? 0 : 2;
    });
    if (code < 0 || code == 100) GTEST_SKIP() << "cannot switch to the user nobody on this machine";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(DescribeTree(Root / "dst"), DescribeTree(Root / "oracle"));
}

TEST_F(FileDialogWalkTest, AnAclThatDeniesAUserStaysOnTheCopy)
{
    if (!CanMakeRichTrees()) GTEST_SKIP() << "needs root and setfacl (package acl)";
    fs::create_directories(Root / "src");
    fs::create_directories(Root / "dst");
    Root.WriteFile("src/report.txt", "not for nobody");
    ::chmod((Root / "src/report.txt").c_str(), 0644);
    ::chmod(Root.Path().c_str(), 0755);
    ASSERT_TRUE(Shell("setfacl -m u:65534:--- '" + Root / "src/report.txt" + "'"));
    Run("Copy", Root / "src/report.txt", Root / "dst/");
    const int readable = RunAsNobody([&] {
        // Returns 1 only if the other user can open the copy for reading.
        const int handle = ::open((Root / "dst/report.txt").c_str(), O_RDONLY);
        return handle >= 0 ? 1 : 0;
    });
    if (readable < 0) GTEST_SKIP() << "cannot switch to the user nobody on this machine";
    EXPECT_EQ(readable, 0) << "nobody can read the copy";
    // The access ACL is an extended attribute, so equal attribute strings mean the copy carries
    // the same entries.
    EXPECT_EQ(AttributesOf(Root / "dst/report.txt"), AttributesOf(Root / "src/report.txt"));
}

TEST_F(FileDialogWalkTest, ANewMainStreamKeepsTheOwnerAclsAndAttributesOfTheOldFile)
{
    if (!CanMakeRichTrees()) GTEST_SKIP() << "needs root and setfacl (package acl)";
    Root.WriteFile("doc.txt", "old words");
    ::chown((Root / "doc.txt").c_str(), 65534, 65534);
    ::chmod((Root / "doc.txt").c_str(), 0640);
    ASSERT_TRUE(Shell("setfacl -m u:1234:r-- '" + Root / "doc.txt" + "'"));
    ::setxattr((Root / "doc.txt").c_str(), "trusted.note", "kept", 4, 0);
    // Owner, mode, ACL and attributes are captured before the content is replaced and must all be
    // the same afterwards.
    const std::string attributes = AttributesOf(Root / "doc.txt");
    WriteFileStream(Root / "doc.txt", "", std::string("new words"));
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(Root.ReadFile("doc.txt"), "new words");
    struct stat info{};
    ASSERT_EQ(::stat((Root / "doc.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(AttributesOf(Root / "doc.txt"), attributes);
}

TEST_F(FileDialogWalkTest, ACopyOntoAFileSystemWithoutOwnersOrModesGoesOn)
{
    TCaseBlindDisk stick(Root / "stick");
    if (!stick.Mounted) GTEST_SKIP() << "this machine cannot mount an exFAT image through FUSE";
    fs::create_directories(Root / "src/sub");
    Root.WriteFile("src/sub/a.txt", "a");
    Root.WriteFile("src/b.txt", "b");
    ::chown((Root / "src/sub/a.txt").c_str(), 65534, 65534);
    ::chmod((Root / "src/sub").c_str(), 0750);
    // The ACL is added only where root and setfacl are present. Either way, the copy must finish
    // with no errors and both files must arrive.
    if (CanMakeRichTrees()) Shell("setfacl -m u:65534:r-- '" + Root / "src/b.txt" + "'");
    Run("Copy", Root / "src", stick.Path + "/");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    EXPECT_EQ(Root.ReadFile("stick/src/sub/a.txt"), "a");
    EXPECT_EQ(Root.ReadFile("stick/src/b.txt"), "b");
}

// ---- Space and structure ---------------------------------------------------------------------

TEST_F(FileDialogWalkTest, ASparseFileKeepsItsHolesOnASmallDisk)
{
    // The file below is 10 GiB long, so on a 128 MiB disk only a copy that keeps the holes can
    // succeed.
    TSmallDisk small(Root / "small", "128m");
    if (!small.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    fs::create_directories(Root / "src");
    {
        // Data sits at offset 0, at 5 GiB (5 << 30 = 5368709120) and in the last 4 bytes before 10
        // GiB (10737418240). Everything else is hole.
        std::ofstream sparse(Root / "src/huge.img", std::ios::binary);
        sparse << "head";
        sparse.seekp(5ll << 30);
        sparse << "middle";
        sparse.seekp((10ll << 30) - 4);
        sparse << "tail";
    }
    Run("Copy", Root / "src/huge.img", small.Path + "/");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    struct stat info{};
    ASSERT_EQ(::stat((small.Path + "/huge.img").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 10ll << 30);
    // Less than 1 MiB allocated for a 10 GiB file shows the holes were kept.
    EXPECT_LT(info.st_blocks * 512, 1 << 20);
    std::ifstream copy(small.Path + "/huge.img", std::ios::binary);
    // Seven zeroed bytes leave room for a terminator after the six-byte "middle".
    char text[7] = {};
    copy.read(text, 4);
    EXPECT_STREQ(text, "head");
    copy.seekg(5ll << 30);
    copy.read(text, 6);
    EXPECT_STREQ(text, "middle");
    copy.seekg((10ll << 30) - 4);
    // Without clearing, "tail" read over "middle" would leave "taille".
    std::memset(text, 0, sizeof text);
    copy.read(text, 4);
    EXPECT_STREQ(text, "tail");
}

TEST_F(FileDialogWalkTest, HardLinksInACopiedOrMovedTreeStayOneFile)
{
    TSmallDisk other(Root / "other", "8m");
    struct TCase
    {
        const char *Operation;
        std::string Destination;
    };
    // The copy stays on one disk. The move goes to another mount if there is one, so it also has
    // to rebuild the links.
    std::vector<TCase> cases = {{"Copy", Root / "dst"}};
    if (other.Mounted) cases.push_back({"Move", other.Path});
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Operation);
        fs::remove_all(Root / "src");
        fs::create_directories(Root / "src/sub");
        fs::create_directories(c.Destination);
        Root.WriteFile("src/a", "shared");
        fs::create_hard_link(Root / "src/a", Root / "src/b");
        fs::create_hard_link(Root / "src/a", Root / "src/sub/c");
        Root.WriteFile("src/alone", "alone");
        Run(c.Operation, Root / "src", c.Destination + "/");
        EXPECT_EQ(Form->errors, 0) << Window.Memo;
        struct stat a{}, b{}, sub{};
        ASSERT_EQ(::stat((c.Destination + "/src/a").c_str(), &a), 0);
        ASSERT_EQ(::stat((c.Destination + "/src/b").c_str(), &b), 0);
        ASSERT_EQ(::stat((c.Destination + "/src/sub/c").c_str(), &sub), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(a.st_ino, sub.st_ino);
        // Three names and a link count of exactly 3: the three paths share one file and no extra
        // links were made.
        EXPECT_EQ(a.st_nlink, 3u);
    }
}

// ---- Never exposed, never torn, never left behind ---------------------------------------------

TEST_F(FileDialogWalkTest, ACopiedFolderIsPrivateUntilDoneAndGetsItsModeAlsoWhenCancelled)
{
    fs::create_directories(Root / "src/open");
    fs::create_directories(Root / "private");
    // 20 MiB files, so the copy reports progress and the callback gets a chance to look.
    Root.WriteFile("src/open/a.bin", std::string(20u << 20, 'a'));
    Root.WriteFile("private/a.bin", std::string(20u << 20, 'p'));
    Root.WriteFile("private/b.txt", "b");
    ::chmod((Root / "src/open").c_str(), 0755);
    ::chmod((Root / "private").c_str(), 0700);
    fs::create_directories(Root / "dst");
    // While the copy runs its folder is the owner's alone.
    mode_t during = 0;
    FileUnitLoader.OnCopyProgress = [&](double) {
        struct stat info{};
        // Records the mode of the copied folder the first time the callback finds it. The check
        // expects owner-only access while the content is still being copied.
        if (during == 0 && ::stat((Root / "dst/open").c_str(), &info) == 0) during = info.st_mode & 07777;
        return true;
    };
    Run("Copy", Root / "src/open", Root / "dst/");
    EXPECT_EQ(during, 0700u);
    struct stat info{};
    ASSERT_EQ(::stat((Root / "dst/open").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // A cancelled copy of a private folder leaves it private.
    FileUnitLoader.OnCopyProgress = [this](double) {
        Form->stop = true;
        return false;
    };
    Run("Copy", Root / "private", Root / "dst/");
    ASSERT_EQ(::stat((Root / "dst/private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(FileDialogWalkTest, ASourceThatChangesWhileCopiedFailsAndLeavesNoTornCopy)
{
    fs::create_directories(Root / "src");
    fs::create_directories(Root / "dst");
    Root.WriteFile("src/growing.log", std::string(40u << 20, 'g'));
    Root.WriteFile("src/steady.txt", "steady");
    bool appended = false;
    // The source changes between two chunks of its copy.
    Platform::KeepCopiesOnCallingThread(true);
    FileUnitLoader.OnCopyProgress = [&](double) {
        if (!appended) {
            std::ofstream(Root / "src/growing.log", std::ios::app) << "one more line";
            appended = true;
        }
        return true;
    };
    // okOkay, and exactly one counted failure: the changed log is not kept and the steady file is
    // copied.
    Run("Copy", Root / "src", Root / "dst/", okOkay);
    Platform::KeepCopiesOnCallingThread(false);
    EXPECT_EQ(Form->errors, 1);
    EXPECT_FALSE(fs::exists(Root / "dst/src/growing.log"));
    EXPECT_EQ(Root.ReadFile("dst/src/steady.txt"), "steady");
    EXPECT_NE(Window.Memo.find("The source file changed while it was being copied."), std::string::npos) << Window.Memo;
    // No temporary of the program may stay behind in the destination.
    for (const auto &entry : fs::directory_iterator(Root / "dst/src"))
        EXPECT_FALSE(Platform::IsProgramTemporaryName(entry.path().filename().string())) << entry.path();
}

namespace {

// Runs body in a child process that kills itself at its first copy progress; returns after the
// child is gone.
void KilledMidCopy(const std::function<void()> &body)
{
    // The child kills itself at its first progress report, so no destructors or cleanup handlers
    // run. If the body finishes without a report, _exit ends the child. The parent only waits,
    // without checking the status.
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed between two chunks of the copy.
        Platform::KeepCopiesOnCallingThread(true);
        FileUnitLoader.OnCopyProgress = [](double) {
            ::raise(SIGKILL);
            return true;
        };
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

std::vector<std::string> TemporariesIn(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".velmordian", 0) == 0) found.push_back(entry.path().filename());
    return found;
}

} // namespace

TEST_F(FileDialogWalkTest, AKilledCopyLeavesNothingOrATemporaryTheNextRunSweeps)
{
    fs::create_directories(Root / "src");
    fs::create_directories(Root / "dst");
    Root.WriteFile("src/big.bin", std::string(40u << 20, 'k'));
    // Where the file system takes unnamed files, nothing is left at all.
    KilledMidCopy([&] { MyCopyFile(Root / "src/big.bin", Root / "dst/big.bin", false); });
    EXPECT_TRUE(TemporariesIn(Root / "dst").empty());
    // Elsewhere a temporary stays; a run of a later process into that folder removes it.
    Platform::ForceNamedTemporaries(true);
    KilledMidCopy([&] { MyCopyFile(Root / "src/big.bin", Root / "dst/big.bin", false); });
    Platform::ForceNamedTemporaries(false);
    ASSERT_EQ(TemporariesIn(Root / "dst").size(), 1u);
    ::sleep(1); // the later process starts a clear second after the temporary was written
    // A later process copies one small file into dst with the walk on its own thread. It exits 0
    // only if the stale temporary is gone. The parent checks both that exit status and the folder
    // itself.
    const pid_t later = ::fork();
    if (later == 0) {
        // A forked child starts no threads: the walk stays on this one.
        Platform::KeepCopiesOnCallingThread(true);
        Root.WriteFile("src/small.txt", "small");
        std::vector<TFileOperationItem> items = {{Root / "src/small.txt", false, -1}};
        Form->Prepare(true, "Copy", false, false, "", Root / "dst/", Root / "src/", items, false);
        Form->OnOkay(okNoErrors);
        ::_exit(TemporariesIn(Root / "dst").empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(later, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(TemporariesIn(Root / "dst").empty());
}

TEST_F(FileDialogWalkTest, AKilledSaveLeavesNothingAndALiveWritersTemporaryIsKept)
{
    Root.WriteFile("notes.txt", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        // The callback writes half the content into the handle and dies. The old content must
        // survive and no temporary may remain.
        Platform::ReplaceFileContent(Root / "notes.txt", [](int handle) {
            ::write(handle, "half", 4);
            ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Root.ReadFile("notes.txt"), "old");
    EXPECT_TRUE(TemporariesIn(Root.Path()).empty());
    // A writer still at work (stopped, not dead) keeps its temporary through a sweep.
    int ready[2];
    // The writer sends a byte through the pipe once it is inside the callback, so the parent knows
    // the temporary exists. pause then keeps the writer alive until it is killed.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        Platform::ForceNamedTemporaries(true);
        Platform::ReplaceFileContent(Root / "notes.txt", [&](int) {
            ::write(ready[1], "x", 1);
            ::pause();
            return true;
        });
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::sleep(1);
    const pid_t sweeper = ::fork();
    // Each sweep runs in its own process and exits 0 if it removed the expected count: none while
    // the writer lives, one after it is dead.
    if (sweeper == 0) ::_exit(Platform::SweepStaleTemporaries(Root.Path()) == 0 ? 0 : 1);
    ::waitpid(sweeper, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the live writer's file stays";
    EXPECT_EQ(TemporariesIn(Root.Path()).size(), 1u);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, &status, 0);
    ::sleep(1);
    const pid_t again = ::fork();
    if (again == 0) ::_exit(Platform::SweepStaleTemporaries(Root.Path()) == 1 ? 0 : 1);
    ::waitpid(again, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dead writer's file goes";
    EXPECT_TRUE(TemporariesIn(Root.Path()).empty());
    ::close(ready[0]);
    ::close(ready[1]);
}

// ---- Bad input ----------------------------------------------------------------------------------

TEST_F(FileDialogWalkTest, LongAndNonUtf8NamesArePassedOnByteExact)
{
    // 255 bytes is the usual largest name Linux file systems take. The other name holds bytes that
    // are not valid UTF-8. Both must arrive unchanged and be deletable.
    const std::string longName(255, 'n');
    const std::string latin1 = "caf\xE9-\xFF\xFE.txt";
    fs::create_directories(Root / ("src/" + longName));
    Root.WriteFile("src/" + longName + "/" + latin1, "bytes");
    Root.WriteFile("src/" + latin1, "more bytes");
    fs::create_directories(Root / "dst");
    Run("Copy", Root / "src", Root / "dst/");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    EXPECT_EQ(Root.ReadFile("dst/src/" + longName + "/" + latin1), "bytes");
    EXPECT_EQ(Root.ReadFile("dst/src/" + latin1), "more bytes");
    Run("Delete", Root / "dst/src", "");
    EXPECT_EQ(Form->errors, 0) << Window.Memo;
    EXPECT_FALSE(fs::exists(Root / "dst/src"));
}

TEST_F(FileDialogWalkTest, APathLongerThanTheProgramKeepsIsOneCountedFailureAndTheRunGoesOn)
{
    // A chain of folders reached only relative to each other: about 4,600 bytes deep.
    fs::create_directories(Root / "src");
    Root.WriteFile("src/first.txt", "first");
    // The chain is built with mkdirat and openat relative to the open parent folder, since a full
    // path this long would fail. 20 levels of 231 bytes (name plus slash) come to 4620 bytes
    // beneath src.
    int folder = ::open((Root / "src").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(230, 'd');
    for (int level = 0; level < 20; ++level) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    const int file = ::openat(folder, "deepest.txt", O_WRONLY | O_CREAT, 0644);
    ::close(file);
    ::close(folder);
    fs::create_directories(Root / "dst");
    Run("Copy", Root / "src", Root / "dst/", okOkay);
    // Only the deepest part fails, as one error with the ENAMETOOLONG text. first.txt must still
    // be copied.
    EXPECT_EQ(Form->errors, 1);
    EXPECT_EQ(Root.ReadFile("dst/src/first.txt"), "first");
    EXPECT_NE(Window.Memo.find(SystemErrorText(ENAMETOOLONG)), std::string::npos) << Window.Memo;
    // Deleting goes as deep as the program's paths reach; the folders on the way that stay
    // full are counted, the rest goes.
    Run("Delete", Root / "src", "");
    EXPECT_GE(Form->errors, 1);
    EXPECT_FALSE(fs::exists(Root / "src/first.txt"));
    EXPECT_TRUE(fs::exists(Root / "src"));
    // rm -rf clears what both runs left behind.
    Shell("rm -rf '" + Root / "src" + "' '" + Root / "dst" + "'");
}

TEST_F(FileDialogWalkTest, PipesAndDevicesInATreeAreCountedAndNeverOpened)
{
    fs::create_directories(Root / "src");
    Root.WriteFile("src/plain.txt", "plain");
    ASSERT_EQ(::mkfifo((Root / "src/pipe").c_str(), 0644), 0);
    // mknod of a device works only with privilege, so the expected error count depends on whether
    // it succeeded.
    const bool device = ::mknod((Root / "src/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_directories(Root / "dst");
    // IN_OPEN reports the name of each entry opened inside src. The non-blocking read below
    // returns whatever was queued during the run.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, (Root / "src").c_str(), IN_OPEN), 0);
    Run("Copy", Root / "src", Root / "dst/");
    EXPECT_EQ(Form->errors, device ? 2 : 1);
    EXPECT_EQ(Root.ReadFile("dst/src/plain.txt"), "plain");
    alignas(inotify_event) char events[8192];
    const ssize_t got = ::read(watch, events, sizeof events);
    // Events vary in length: a header plus len bytes of name. An event on src itself has no name.
    for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
        const std::string opened = event->len ? event->name : "";
        EXPECT_NE(opened, "pipe");
        EXPECT_NE(opened, "null");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    ::close(watch);
}

TEST_F(FileDialogWalkTest, ADestinationRemovedMidRunFailsTheRestAndWritesNowhereElse)
{
    fs::create_directories(Root / "src/sub");
    for (int i = 0; i < 20; ++i) Root.WriteFile("src/f" + std::to_string(i), "content");
    Root.WriteFile("src/sub/g", "content");
    fs::create_directories(Root / "dst");
    int calls = 0;
    FileUnitLoader.OnCopyProgress = [&](double) {
        // At the fifth progress report the destination disappears. The remaining files must fail
        // without dst being recreated and without anything written elsewhere.
        if (++calls == 5) fs::remove_all(Root / "dst");
        return true;
    };
    Run("Copy", Root / "src", Root / "dst/");
    EXPECT_GE(Form->errors, 1);
    EXPECT_FALSE(fs::exists(Root / "dst"));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Root.Path())) names.push_back(entry.path().filename());
    // Root may hold exactly one entry, src, so no copy landed beside it.
    EXPECT_EQ(names, std::vector<std::string>{"src"});
}

TEST_F(FileDialogWalkTest, ATreeOfAHundredThousandEntriesCopiesAndDeletes)
{
    // 100 folders of 999 empty files: 99900 files. The count of 101 folders includes src itself.
    for (int d = 0; d < 100; ++d) {
        const std::string folder = Root / ("src/d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 999; ++f) {
            const int handle =
                ::open((folder + "/" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ::close(handle);
        }
    }
    fs::create_directories(Root / "dst");
    Run("Copy", Root / "src", Root / "dst/");
    EXPECT_EQ(Form->errors, 0);
    EXPECT_EQ(Form->files, 99900);
    EXPECT_EQ(Form->directories, 101);
    Run("Delete", Root / "dst/src", "");
    EXPECT_EQ(Form->errors, 0);
    EXPECT_FALSE(fs::exists(Root / "dst/src"));
}
