// The file streams editor on real files and real extended attributes: the stream list, loading
// and saving with their limits, the save question, adding, deleting and naming streams, a file
// system without streams, a refused save, the text tools, find, go to line and the keys.
#include "app/streams/FileStreamsDialog.h"

#include "Libraries/StoredTextList.h"
#include "app/main/MainDialog.h"
#include "app/operations/NewFileDialog.h"
#include "app/streams/StegDialog.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads a named stream of a file as the extended attribute "user." plus the stream name. It asks
// for the size first with a null buffer, then reads into a string of that size. nullopt means that
// first getxattr failed, for example because the attribute does not exist, while an empty string
// is a present but empty stream.
std::optional<std::string> XattrOf(const std::string &path, const std::string &stream)
{
    const std::string name = "user." + stream;
    const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // The second read can return fewer bytes than the first call reported, or fail. The string is
    // cut to what was read, and to nothing on failure, so no zero padding stays at its end.
    value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return value;
}

// Writes a stream the way the editor stores named ones, under the "user." prefix; flags 0 create
// it or replace it. A failing ASSERT ends only this helper and prints errno's text, and the
// calling test goes on to its later checks.
void SetXattr(const std::string &path, const std::string &stream, const std::string &value)
{
    const std::string name = "user." + stream;
    ASSERT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << std::strerror(errno);
}

std::string Text(const QPlainTextEdit *edit)
{
    // The edit's whole text as UTF-8 bytes, with its lines joined by "\n" as Qt's plain text gives
    // them.
    return edit->toPlainText().toStdString();
}

std::vector<std::string> Items(const QComboBox *box)
{
    // Keeps the shown order, so tests compare the whole list, order included.
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// The texts of the message boxes shown.
std::vector<std::string> Texts(const TFakeMessageBoxes &boxes)
{
    std::vector<std::string> texts;
    for (const auto &shown : boxes.Shown)
        texts.push_back(shown.Text);
    return texts;
}

// The question asked before leaving a changed Description stream, whether by switching streams or
// by closing; tests compare box texts with it exactly.
const char *const SaveQuestion =
    "The content of stream \"Description\" has changed.\nDo you want to save the stream?";

} // namespace

class FileStreamsDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        // MinimizeOnDeactivate is off so a test that moves focus elsewhere does not minimise the
        // window mid-check; only the deactivation test turns it on. Each test starts with
        // notes.txt holding two lines with a final line end.
        TStatusTest::SetUp();
        Form.MinimizeOnDeactivate = false;
        File = Root / "notes.txt";
        Root.WriteFile("notes.txt", "main text\nsecond line\n");
    }
    void TearDown() override
    {
        // Nothing left to ask about: the window closes without a question.
        Form.StreamContentRichEdit->document()->setModified(false);
        Form.close();
        TStatusTest::TearDown();
    }
    // Selects a display name in the list the way the user does, which loads it.
    void Choose(const std::string &displayName)
    {
        const int index = Form.FileStreamsComboBox->findText(QString::fromStdString(displayName));
        // findText matches exactly and with case by Qt's default, so the display name must be
        // given as it is listed, such as "Main".
        ASSERT_GE(index, 0) << displayName;
        // As a choice in the drop-down list: the selection changes, then the choice is told.
        Form.FileStreamsComboBox->setCurrentIndex(index);
        emit Form.FileStreamsComboBox->activated(index);
    }
    // Types through real key events, so the edit's key handling, the save status panel and the
    // modified flag all react as they do for a user.
    void Type(const QString &text) { QTest::keyClicks(Form.StreamContentRichEdit, text); }
    void PressInEdit(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Form.StreamContentRichEdit, static_cast<Qt::Key>(key), modifiers);
    }
    // Tests read this flag to see whether a save went through: a refused save leaves it set, a
    // successful one clears it.
    bool Modified() const { return Form.StreamContentRichEdit->document()->isModified(); }
    // The report of the last error dialog.
    std::string LastMemo() const
    {
        // An empty string when no error dialog was shown makes find() return npos, so the
        // EXPECT_NE checks fail and print the empty report.
        return Window.Memos.empty() ? std::string() : Window.Memos.back();
    }

    // Root is a fresh temporary directory for each test and File the path of notes.txt in it. Form
    // is declared last, so it is destroyed first, before Root.
    TTempDir Root;
    std::string File;
    TFileStreamsForm Form;
};

// ---- Names, captions and texts ------------------------------------------------------------------

TEST(FileStreamsNamesTest, TheListHasMainAndTheNamedStreamsSortedWithoutRegardToCase)
{
    // Each case gives the named streams found on a file, the list the editor should show, and
    // whether a named stream hides the main one.
    struct TCase
    {
        std::vector<std::string> Named, Listed;
        bool Shadowed;
    };
    // Main is always added and the list is sorted without regard to case, so "Description" falls
    // between "alpha" and "Zeta". A named stream called Main in any case, such as "MAIN", is not
    // listed twice and sets the shadowed flag, while "Mainly" is an ordinary name.
    const TCase cases[] = {
        {{}, {"Main"}, false},
        {{"Description", "alpha", "Zeta"}, {"alpha", "Description", "Main", "Zeta"}, false},
        {{"b", "B", "a"}, {"a", "B", "b", "Main"}, false},
        {{"Main", "x"}, {"Main", "x"}, true},
        {{"MAIN"}, {"Main"}, true},
        {{"Mainly"}, {"Main", "Mainly"}, false},
    };
    for (const TCase &c : cases) {
        bool shadowed = false;
        EXPECT_EQ(StreamDisplayNames(c.Named, shadowed), c.Listed);
        EXPECT_EQ(shadowed, c.Shadowed);
    }
    // The display name Main, in any letter case, maps to the empty stream name that stands for the
    // file's own content; any other name maps to itself.
    EXPECT_EQ(StreamNameOfDisplayName("Main"), "");
    EXPECT_EQ(StreamNameOfDisplayName("mAiN"), "");
    EXPECT_EQ(StreamNameOfDisplayName("Description"), "Description");
    // The caption shows the file name and, separately, its directory with the trailing slash kept.
    EXPECT_EQ(FileStreamsCaption("/home/ann/notes.txt"),
              "File streams editor - \"notes.txt\" (in \"/home/ann/\")");
}

TEST(FileStreamsNamesTest, GoToLineLimitsTheNumberAndKeepsTheLineForOtherTexts)
{
    struct TCase
    {
        // Typed is the text from the go-to-line box, Current the caret's line and Count the number
        // of lines, all counted from 1; Line is the line to go to.
        const char *Typed;
        int Current, Count, Line;
    };
    const TCase cases[] = {
        {"3", 1, 5, 3},
        {"5", 1, 5, 5},
        {"6", 1, 5, 5},
        {"0", 2, 5, 1},
        {"-4", 2, 5, 1},
        {"x", 4, 5, 4},
        {"", 4, 5, 4},
        {" 2 ", 1, 5, 2},
        {"99999999999", 1, 5, 5},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(GoToLineNumber(c.Typed, c.Current, c.Count), c.Line) << c.Typed;
}

TEST(FileStreamsNamesTest, TextToolsAndStreamBytes)
{
    // Separator lines are 50 repeats of the given character.
    EXPECT_EQ(SeparatorLine('='), std::string(50, '='));
    EXPECT_EQ(SeparatorLine('-'), std::string(50, '-'));
    // This generator returns length copies of 'r', so the template's 10-character user name and
    // 20-character password become predictable strings.
    const auto fixed = [](int length) {
        return std::string(static_cast<std::size_t>(length), 'r');
    };
    EXPECT_EQ(LoginTemplateText(20, fixed),
              "* Login URL = \n* Email address = \n* User name = rrrrrrrrrr\n* Password = " +
                  std::string(20, 'r') + "\n");
    // The random text has the asked length and only uppercase hex digits, for each length the menu
    // offers.
    for (int length : {10, 20, 40}) {
        const std::string random = StreamsRandomText(length);
        EXPECT_EQ(random.size(), static_cast<std::size_t>(length));
        EXPECT_EQ(random.find_first_not_of("0123456789ABCDEF"), std::string::npos) << random;
    }
    struct TCase
    {
        std::string Bytes;
        bool Latin1;
    };
    // Plain ASCII and valid UTF-8 are read as UTF-8. "caf\xe9" is not valid UTF-8, so it is read
    // as Latin-1, sets the flag and still shows as café.
    const TCase cases[] = {{"plain", false}, {"caf\xc3\xa9", false}, {"caf\xe9", true}};
    for (const TCase &c : cases) {
        bool latin1 = false;
        const QString text = StreamBytesToText(c.Bytes, latin1);
        EXPECT_EQ(latin1, c.Latin1) << c.Bytes;
        EXPECT_EQ(text, QStringLiteral("plain") == text ? text : QStringLiteral("café"));
        // Writing back with the flag that was read gives the original bytes: café goes out as one
        // byte for é when the flag is set, as two bytes otherwise.
        EXPECT_EQ(StreamTextToBytes(text, false, latin1), c.Bytes);
    }
    // The second argument turns each "\n" into "\r\n".
    EXPECT_EQ(StreamTextToBytes(QStringLiteral("a\nb\n"), true, false), "a\r\nb\r\n");
    // A character that Latin-1 cannot hold makes the text UTF-8.
    EXPECT_EQ(StreamTextToBytes(QStringLiteral("\u20ac"), false, true), "\xe2\x82\xac");
}

// ---- Opening ------------------------------------------------------------------------------------

TEST_F(FileStreamsDialogTest, OpensWithMainSelectedAndNothingLoaded)
{
    // Two named streams exist, so the list has three entries, with Main sorted last. Nothing is
    // loaded yet, so the edit is read-only and shows the hint.
    SetXattr(File, "Description", "about");
    SetXattr(File, "alpha", "a");
    Form.Dialog(File, omPlain);
    EXPECT_EQ(Form.windowTitle().toStdString(),
              "File streams editor - \"notes.txt\" (in \"" + Root.Path() + "/\")");
    EXPECT_EQ(Items(Form.FileStreamsComboBox),
              (std::vector<std::string>{"alpha", "Description", "Main"}));
    EXPECT_EQ(Form.FileStreamsComboBox->currentText(), QStringLiteral("Main"));
    EXPECT_TRUE(Form.Shown);
    EXPECT_TRUE(Form.StreamsSupported);
    EXPECT_TRUE(Form.LoadedStreamName.empty());
    EXPECT_TRUE(Form.StreamContentRichEdit->isReadOnly());
    EXPECT_EQ(Form.StreamContentRichEdit->placeholderText(),
              QStringLiteral("Before you can enter text, you must load a stream."));
    EXPECT_TRUE(Form.AddStreamMenu->isEnabled());
    EXPECT_TRUE(Form.Toolbar->toolTip().isEmpty());
    EXPECT_TRUE(Boxes.Shown.empty());

    // A second file while the first is held.
    Form.Dialog(Root / "other.txt", omPlain);
    // The window already holds notes.txt, so the request for other.txt is refused with a message,
    // and FileName keeps the first path.
    EXPECT_EQ(Texts(Boxes),
              (std::vector<std::string>{"The editor is already loaded with a file."}));
    EXPECT_EQ(Form.FileName, File);
}

TEST_F(FileStreamsDialogTest, ADirectoryHasNoStreamsAndANamedMainIsShadowed)
{
    // A directory is refused before the window is shown.
    Form.Dialog(Root.Path(), omPlain);
    EXPECT_EQ(Texts(Boxes), (std::vector<std::string>{"Directories don't have streams."}));
    EXPECT_FALSE(Form.Shown);

    Boxes.Shown.clear();
    // A named stream called Main cannot be reached: the list holds the one Main entry and a
    // message says so. omLoadMain then loads the file's own text, not the attribute's "hidden
    // away".
    SetXattr(File, "Main", "hidden away");
    Form.Dialog(File, omLoadMain);
    EXPECT_EQ(Items(Form.FileStreamsComboBox), (std::vector<std::string>{"Main"}));
    EXPECT_EQ(Texts(Boxes),
              (std::vector<std::string>{
                  "A secondary stream with the same name as the main stream already "
                  "exists.\nYou can't access the secondary stream with that name, "
                  "but only the main stream."}));
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "main text\nsecond line\n");
}

// ---- Loading and saving -------------------------------------------------------------------------

TEST_F(FileStreamsDialogTest, LoadsAndSavesTheMainAndTheDescriptionStreams)
{
    // The named stream exists before the dialog opens, so it is listed. Each case loads one
    // stream, appends text, saves with Ctrl+S in the edit and checks the bytes where that stream
    // lives.
    SetXattr(File, "Description", "first words");
    struct TCase
    {
        const char *DisplayName, *Before, *Stream;
    };
    const TCase cases[] = {
        {"Main", "main text\nsecond line\n", ""},
        {"Description", "first words", "Description"},
    };
    Form.Dialog(File, omPlain);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.DisplayName);
        Choose(c.DisplayName);
        EXPECT_EQ(Form.LoadedStreamName, c.DisplayName);
        EXPECT_EQ(Text(Form.StreamContentRichEdit), c.Before);
        EXPECT_FALSE(Form.StreamContentRichEdit->isReadOnly());
        // The name panel shows a leading space, the word Name and the display name in quotes.
        EXPECT_EQ(Form.LoadedStreamNamePanel->text().toStdString(),
                  std::string(" Name \"") + c.DisplayName + "\"");
        EXPECT_EQ(Form.SaveStatusPanel->text(), QStringLiteral("Saved"));
        // Typing at the end makes the expected content simply Before followed by "+more".
        Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
        Type(QStringLiteral("+more"));
        EXPECT_EQ(Form.SaveStatusPanel->text(), QStringLiteral("Modified"));
        PressInEdit(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(Modified());
        EXPECT_EQ(Form.SaveStatusPanel->text(), QStringLiteral("Saved"));
        const std::string after = std::string(c.Before) + "+more";
        // An empty Stream marks the main stream, which is the file's content; named streams are
        // read back from the attribute.
        if (*c.Stream)
            EXPECT_EQ(XattrOf(File, c.Stream), after);
        else
            EXPECT_EQ(Root.ReadFile("notes.txt"), after);
    }
    // Saving the main stream kept the named one.
    EXPECT_EQ(XattrOf(File, "Description"), "first words+more");
    // No error report and no message box came up during either save.
    EXPECT_TRUE(Window.Memos.empty());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(FileStreamsDialogTest, EditDescriptionCreatesAMissingDescriptionEmptyAndLoadsIt)
{
    struct TCase
    {
        const char *Existing;
        const char *Text;
    };
    // The first case has no Description stream, and the editor creates it empty. The second has
    // one holding "kept", which is loaded unchanged.
    const TCase cases[] = {{nullptr, ""}, {"kept", "kept"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // Only the second case writes a stream before the dialog opens.
        if (c.Existing) SetXattr(File, "Description", c.Existing);
        Form.Dialog(File, omDescription);
        EXPECT_EQ(XattrOf(File, "Description"), c.Text);
        EXPECT_EQ(Form.LoadedStreamName, "Description");
        EXPECT_EQ(Form.FileStreamsComboBox->currentText(), QStringLiteral("Description"));
        EXPECT_EQ(Text(Form.StreamContentRichEdit), c.Text);
        EXPECT_FALSE(Form.StreamContentRichEdit->isReadOnly());
        EXPECT_TRUE(Form.StreamContentRichEdit->placeholderText().isEmpty());
        Form.close();
        EXPECT_FALSE(Form.Shown);
        // The dialog created this stream in the first case; removing it lets the second case start
        // from a stream it set itself.
        removexattr(File.c_str(), "user.Description");
    }
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(FileStreamsDialogTest, TheLoadLimitIsOneMillionBytes)
{
    struct TCase
    {
        std::size_t Size;
        bool Loaded;
    };
    // The limit is inclusive: exactly 1,000,000 bytes loads, and one byte more is refused.
    const TCase cases[] = {{1000000, true}, {1000001, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Size);
        std::string content;
        // Builds 100-byte lines and cuts the last one to reach the exact size. 1,000,000 bytes is
        // 10,000 whole lines; 1,000,001 leaves a last line of one byte.
        while (content.size() < c.Size)
            content += std::string(99, 'x') + "\n";
        content.resize(c.Size);
        Root.WriteFile("notes.txt", content);
        Window.Memos.clear();
        Form.Dialog(File, omLoadMain);
        // characterCount() includes the paragraph separator QTextDocument keeps after the last
        // block, hence the minus one. A refused load leaves the edit empty.
        EXPECT_EQ(Form.StreamContentRichEdit->document()->characterCount() - 1,
                  c.Loaded ? static_cast<int>(c.Size) : 0);
        EXPECT_EQ(Form.StreamContentRichEdit->isReadOnly(), !c.Loaded);
        EXPECT_EQ(Form.LoadedStreamName, c.Loaded ? "Main" : "");
        if (c.Loaded) {
            EXPECT_TRUE(Window.Memos.empty());
            // The panel prints the count with thousands separators.
            EXPECT_EQ(Form.CharsCountInfoPanel->text(), QStringLiteral("Chars 1,000,000"));
        } else {
            // Only the short title is shown as the error; the reason goes into the memo of the
            // error dialog.
            EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to load stream."}));
            EXPECT_NE(LastMemo().find("* Description: \"Stream size too big.\""), std::string::npos)
                << LastMemo();
            // Nothing to save over the stream that was not read.
            PressInEdit(Qt::Key_A);
            // The refused load keeps the edit read-only, so the key press left the document
            // unmodified.
            EXPECT_FALSE(Modified());
        }
        Form.close();
    }
    // Neither the refused load nor closing the window touched the over-large file.
    EXPECT_EQ(Root.ReadFile("notes.txt").size(), 1000001u);
}

TEST_F(FileStreamsDialogTest, AZeroByteShowsTheTextBeforeItAndRefusesEditing)
{
    // The length 15 keeps the zero byte and the bytes after it; a plain literal would stop at the
    // zero.
    Root.WriteFile("notes.txt", std::string("readable\0binary", 15));
    SetXattr(File, "Data", std::string("ab\0cd", 5));
    struct TCase
    {
        const char *DisplayName, *Text;
    };
    // Each stream shows only the text before its zero byte: "readable" from the file, "ab" from
    // the attribute.
    const TCase cases[] = {{"Main", "readable"}, {"Data", "ab"}};
    Form.Dialog(File, omPlain);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.DisplayName);
        Window.Memos.clear();
        Choose(c.DisplayName);
        EXPECT_EQ(Text(Form.StreamContentRichEdit), c.Text);
        EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to load stream."}));
        EXPECT_NE(
            LastMemo().find("This stream contains binary data. You can't edit the data because "
                            "some of it would be lost during saving."),
            std::string::npos);
        EXPECT_TRUE(Form.StreamContentRichEdit->isReadOnly());
        // While the edit is read-only, neither a text tool nor Ctrl+S changes the text or writes
        // anything; the stored bytes are checked after the loop.
        Form.InsertSeparatorMenuClick('=');
        PressInEdit(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(Text(Form.StreamContentRichEdit), c.Text);
    }
    EXPECT_EQ(Root.ReadFile("notes.txt"), std::string("readable\0binary", 15));
    EXPECT_EQ(XattrOf(File, "Data"), std::string("ab\0cd", 5));
}

TEST_F(FileStreamsDialogTest, CrLfLineEndsAndLatin1BytesComeBackAsTheyWere)
{
    Root.WriteFile("notes.txt", "one\r\ntwo\r\n");
    SetXattr(File, "Old", "caf\xe9");
    Form.Dialog(File, omLoadMain);
    // CR LF pairs show as single line breaks.
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "one\ntwo\n");
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Type(QStringLiteral("three"));
    EXPECT_TRUE(Form.SaveStream());
    // The old lines keep CR LF, and the typed "three" at the end gets no line end because none was
    // typed.
    EXPECT_EQ(Root.ReadFile("notes.txt"), "one\r\ntwo\r\nthree");
    // After Choose the caret is at the start, so "!" goes in front. Every character still fits
    // Latin-1, so the stream is written back in Latin-1.
    Choose("Old");
    EXPECT_EQ(Form.StreamContentRichEdit->toPlainText(), QStringLiteral("café"));
    Type(QStringLiteral("!"));
    EXPECT_TRUE(Form.SaveStream());
    EXPECT_EQ(XattrOf(File, "Old"), "!caf\xe9");
}

TEST_F(FileStreamsDialogTest, ARefusedSaveKeepsTheTextAndSaysWhy)
{
    SetXattr(File, "Notes", "old value");
    // Every file system refuses a value above 64 KiB; ext4 keeps about 4 KiB per file.
    std::vector<std::pair<std::size_t, int>> cases = {{70000, E2BIG}};
    struct statfs info
    {
    };
    // The 5000-byte case, which fails for lack of room with ENOSPC, is added only when statfs
    // reports the file system type compared here.
    if (statfs(Root.Path().c_str(), &info) == 0 && info.f_type == 0xEF53)
        cases.push_back({5000, ENOSPC});
    Form.Dialog(File, omPlain);
    for (const auto &[size, code] : cases) {
        SCOPED_TRACE(size);
        Window.Memos.clear();
        Choose("Notes");
        // Selecting all and then inserting replaces the whole text with size 'y' characters.
        const QString typed(static_cast<qsizetype>(size), QLatin1Char('y'));
        Form.StreamContentRichEdit->selectAll();
        Form.StreamContentRichEdit->insertPlainText(typed);
        EXPECT_FALSE(Form.SaveStream());
        EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to save stream."}));
        EXPECT_NE(LastMemo().find("* Description: \"Failed to write data.\""), std::string::npos);
        // The memo carries the system's own text for the expected error code, so the reason
        // reaches the user.
        EXPECT_NE(LastMemo().find(std::strerror(code)), std::string::npos) << LastMemo();
        EXPECT_EQ(Form.StreamContentRichEdit->toPlainText(), typed);
        EXPECT_TRUE(Modified());
        EXPECT_EQ(XattrOf(File, "Notes"), "old value");
        // Cleared so that neither the next Choose nor the teardown close brings up the save
        // question.
        Form.StreamContentRichEdit->document()->setModified(false);
    }
}

TEST_F(FileStreamsDialogTest, AFullDiskKeepsTheMainStreamAndTheEditorsText)
{
    // TSmallDisk mounts a small tmpfs under Root; where that is not possible, the test is skipped
    // rather than failed.
    TSmallDisk disk(Root / "small");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a tmpfs";
    const std::string onDisk = disk.Path + "/full.txt";
    {
        std::ofstream(onDisk) << "kept whole";
    }
    // With the disk full, appending 20000 characters needs new space, so writing the main stream
    // fails with ENOSPC.
    disk.FillUp();
    Form.Dialog(onDisk, omLoadMain);
    const QString typed(20000, QLatin1Char('z'));
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Form.StreamContentRichEdit->insertPlainText(typed);
    EXPECT_FALSE(Form.SaveStream());
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to save stream."}));
    EXPECT_NE(LastMemo().find(std::strerror(ENOSPC)), std::string::npos) << LastMemo();
    EXPECT_EQ(Form.StreamContentRichEdit->toPlainText(), QStringLiteral("kept whole") + typed);
    EXPECT_TRUE(Modified());
    // The file still holds only its old text: the failed save neither shortened it nor partly
    // overwrote it.
    std::ifstream in(onDisk);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "kept whole");
    // Cleared before closing, so no save question comes up.
    Form.StreamContentRichEdit->document()->setModified(false);
    Form.close();
}

TEST_F(FileStreamsDialogTest, EveryByteTheUserDidNotEditComesBackAsItWas)
{
    // An edit: the text typed at a position of the edit's text (its lines joined by "\n"),
    // after the characters removed there; applied from the last position to the first.
    struct TEdit
    {
        int Position;
        const char *Typed;
        // Removed counts characters of the edit's text, where each stored line end of any kind
        // counts as one.
        int Removed = 0;
    };
    struct TCase
    {
        const char *Name;
        std::string Stored;
        std::vector<TEdit> Edits;
        std::string Saved;
    };
    // Positions count characters of the edit's text. In "l0\r\nl1\nl2\rl3\r\nl4\n" the lines start
    // at 0, 3, 6, 9 and 12, so position 14 is just before the last line end and ">" lands after
    // "l4". Likewise "a\xa0b café" shows as 8 characters, so position 8 is its end.
    const TCase cases[] = {
        {"no-break space",
         "a\xc2\xa0"
         "b",
         {{0, "x"}},
         "xa\xc2\xa0"
         "b"},
        {"Latin-1 no-break space",
         "a\xa0"
         "b caf\xe9",
         {{8, "x"}},
         "a\xa0"
         "b caf\xe9x"},
        {"line separator", "one\xe2\x80\xa8two", {{7, "!"}}, "one\xe2\x80\xa8two!"},
        {"paragraph separator", "one\xe2\x80\xa9two", {{0, "!"}}, "!one\xe2\x80\xa9two"},
        {"lone CR", "one\rtwo\r", {{0, "x"}}, "xone\rtwo\r"},
        {"mixed CR LF and LF", "a\r\nb\nc\r\nd\n", {{3, "x"}}, "a\r\nbx\nc\r\nd\n"},
        {"two edits far apart",
         "l0\r\nl1\nl2\rl3\r\nl4\n",
         {{0, "<"}, {14, ">"}},
         "<l0\r\nl1\nl2\rl3\r\nl4>\n"},
        {"a last line without its end", "a\r\nb", {{3, "\nc"}}, "a\r\nb\r\nc"},
        {"a new line takes the text's own end", "a\nb\n", {{1, "\nz"}}, "a\nz\nb\n"},
        {"a removed line end", "a\r\nb\nc", {{1, "", 1}}, "ab\nc"},
        {"a removed last line end", "a\r\nb\r\n", {{3, "", 1}}, "a\r\nb"},
        {"byte order mark", "\xef\xbb\xbfhello", {{6, "!"}}, "\xef\xbb\xbfhello!"},
        {"invalid UTF-8", "ok \xff\xfe end\r\nnext\n", {{0, "#"}}, "#ok \xff\xfe end\r\nnext\n"},
        {"tabs and control characters", "a\tb\x01\x1b[0m\n", {{0, "x"}}, "xa\tb\x01\x1b[0m\n"},
        {"a character the edit breaks lines at",
         "frame \xef\xb7\x90 marker",
         {{0, "x"}},
         "xframe \xef\xb7\x90 marker"},
    };
    // Creates an empty Description so it is listed when the dialog opens; each case then writes
    // its own bytes into it.
    SetXattr(File, "Description", "");
    Form.Dialog(File, omPlain);
    // Each case runs on the named stream and on the main stream. In "a\r\nb" the edit text is
    // "a\nb", so position 3 is its end; the inserted "\nc" is saved with CR LF like the line
    // before it, while in "a\nb\n" a new line gets LF.
    for (const char *stream : {"Description", "Main"}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(stream) + ": " + c.Name);
            if (std::string(stream) == "Main")
                Root.WriteFile("notes.txt", c.Stored);
            else
                SetXattr(File, stream, c.Stored);
            Form.LoadStream();
            Choose(stream);
            ASSERT_FALSE(Form.StreamContentRichEdit->isReadOnly());
            // Edits go from last to first, so each earlier position still counts from the
            // unchanged start: in the two-edit case ">" goes in at 14 before "<" shifts everything
            // by one.
            for (auto edit = c.Edits.rbegin(); edit != c.Edits.rend(); ++edit) {
                QTextCursor cursor(Form.StreamContentRichEdit->document());
                // The anchor at Position and the cursor Removed characters further select what is
                // replaced; with Removed 0 nothing is selected and the text is just inserted.
                cursor.setPosition(edit->Position);
                cursor.setPosition(edit->Position + edit->Removed, QTextCursor::KeepAnchor);
                cursor.insertText(QString::fromUtf8(edit->Typed));
            }
            // Every case makes a change, so the document must be marked modified before the save.
            EXPECT_TRUE(Modified());
            EXPECT_TRUE(Form.SaveStream());
            // The file's content is wrapped in an optional, so both branches of the conditional
            // have one type to compare with c.Saved.
            EXPECT_EQ(std::string(stream) == "Main"
                          ? std::optional<std::string>(Root.ReadFile("notes.txt"))
                          : XattrOf(File, stream),
                      c.Saved);
        }
    }
    EXPECT_TRUE(Window.Memos.empty());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(FileStreamsDialogTest, AMillionBytesWithEveryKindOfLineEndComeBackWithOnlyTheEdit)
{
    // The five pieces mix CR LF, LF and lone CR line ends with a no-break space, a line separator
    // and curly quotes; each piece is shorter than 64 bytes.
    const std::string pieces[] = {"line\xc2\xa0with a no-break space\r\n",
                                  "plain line\n",
                                  "old Mac line\r",
                                  "separated\xe2\x80\xa8within\n",
                                  "\xe2\x80\x9cquoted\xe2\x80\x9d\r\n"};
    std::string content;
    // Pieces are added while the text is below 1,000,000 minus 64. Since every piece is shorter
    // than 64 bytes, the text ends under a million, the padding count below cannot go negative,
    // and the z's bring it to exactly 1,000,000, the load limit.
    for (std::size_t i = 0; content.size() < 1000000 - 64; ++i)
        content += pieces[i % std::size(pieces)];
    content += std::string(1000000 - content.size(), 'z');
    ASSERT_EQ(content.size(), 1000000u);
    Root.WriteFile("notes.txt", content);
    Form.Dialog(File, omLoadMain);
    ASSERT_FALSE(Form.StreamContentRichEdit->isReadOnly());
    // The single edit is a "Z" at the very start, so every other byte must come back unchanged
    // after it.
    Form.StreamContentRichEdit->moveCursor(QTextCursor::Start);
    Type(QStringLiteral("Z"));
    EXPECT_TRUE(Form.SaveStream());
    // Compared without a printed difference of a million bytes: the first one that differs.
    const std::string saved = Root.ReadFile("notes.txt"), expected = "Z" + content;
    // With both ends given, std::mismatch stops at the shorter string, so a difference in size
    // also yields a position.
    const auto differing =
        std::mismatch(saved.begin(), saved.end(), expected.begin(), expected.end());
    EXPECT_TRUE(saved == expected)
        << "sizes " << saved.size() << " and " << expected.size() << ", first difference at byte "
        << (differing.first - saved.begin());
    EXPECT_TRUE(Window.Memos.empty());
}

TEST_F(FileStreamsDialogTest, ACharacterLatin1CannotHoldAsksBeforeTheTextBecomesUtf8)
{
    SetXattr(File, "Old", "caf\xe9");
    Form.Dialog(File, omPlain);
    struct TCase
    {
        int Answer;
        bool Saved;
        std::string Stored;
    };
    // No refuses the switch to UTF-8: the save fails, a second box says the stream was not saved,
    // and the Latin-1 bytes stay. Yes stores the whole text as UTF-8, café included, followed by a
    // space and the euro sign.
    const TCase cases[] = {{MessageBoxAnswer::No, false, "caf\xe9"},
                           {MessageBoxAnswer::Yes, true, "caf\xc3\xa9 \xe2\x82\xac"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Answer);
        Boxes.Shown.clear();
        Boxes.Answer = c.Answer;
        Choose("Old");
        // Reloads so the edit again holds the stored bytes. After the No answer the edit still
        // held the earlier " €", yet the Yes case stores it only once.
        Form.LoadStream();
        Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
        Form.StreamContentRichEdit->insertPlainText(QStringLiteral(" \u20ac"));
        EXPECT_EQ(Form.SaveStream(), c.Saved);
        // The first box is the question naming Latin-1; only the No answer adds a second box.
        ASSERT_EQ(Boxes.Shown.size(), c.Saved ? 1u : 2u);
        EXPECT_NE(Boxes.Shown[0].Text.find("Latin-1"), std::string::npos) << Boxes.Shown[0].Text;
        if (!c.Saved) {
            EXPECT_EQ(Boxes.Shown[1].Text, "The stream was not saved.");
        }
        EXPECT_EQ(XattrOf(File, "Old"), c.Stored);
        EXPECT_EQ(Modified(), !c.Saved);
        // Cleared so the next pass's Choose, and the teardown, ask nothing.
        Form.StreamContentRichEdit->document()->setModified(false);
    }
}

TEST_F(FileStreamsDialogTest, TheMainStreamOfAFileWithTwoLinksIsWrittenIntoTheFileItself)
{
    const std::string other = Root / "other name.txt";
    // A second hard link gives one inode two names.
    ASSERT_EQ(::link(File.c_str(), other.c_str()), 0) << std::strerror(errno);
    struct stat before
    {
    };
    // The inode number from before the save shows afterwards that the same file was written,
    // rather than a new one put in its place.
    ASSERT_EQ(::stat(File.c_str(), &before), 0);
    Form.Dialog(File, omLoadMain);
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Type(QStringLiteral("third line"));
    EXPECT_TRUE(Form.SaveStream());
    const std::string saved = "main text\nsecond line\nthird line";
    EXPECT_EQ(Root.ReadFile("notes.txt"), saved);
    // The other name sees the new text too, which happens only when the shared inode itself is
    // written.
    EXPECT_EQ(Root.ReadFile("other name.txt"), saved);
    struct stat after
    {
    };
    ASSERT_EQ(::stat(File.c_str(), &after), 0);
    // Same inode and still two links. A new file put in notes.txt's place would have a different
    // inode with one link, and the other name would keep the old text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_TRUE(Window.Memos.empty());
}

TEST_F(FileStreamsDialogTest, AFullDiskKeepsBothLinksOfAFileWhole)
{
    TSmallDisk disk(Root / "small");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a tmpfs";
    const std::string onDisk = disk.Path + "/shared.txt";
    const std::string other = disk.Path + "/shared link.txt";
    {
        std::ofstream(onDisk) << "kept whole";
    }
    // Both names exist before the disk is filled, so the failed save must leave the shared content
    // as it was under either name.
    ASSERT_EQ(::link(onDisk.c_str(), other.c_str()), 0);
    disk.FillUp();
    Form.Dialog(onDisk, omLoadMain);
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Form.StreamContentRichEdit->insertPlainText(QString(20000, QLatin1Char('z')));
    EXPECT_FALSE(Form.SaveStream());
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to save stream."}));
    EXPECT_NE(LastMemo().find(std::strerror(ENOSPC)), std::string::npos) << LastMemo();
    EXPECT_TRUE(Modified());
    // Both names are checked, since a change seen under one name and not the other would show
    // here.
    for (const std::string &path : {onDisk, other}) {
        std::ifstream in(path);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "kept whole")
            << path;
    }
    Form.StreamContentRichEdit->document()->setModified(false);
    Form.close();
}

TEST_F(FileStreamsDialogTest, AReadOnlyFileSystemRefusesTheSaveAndKeepsTheEdit)
{
    TSmallDisk disk(Root / "small");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a tmpfs";
    const std::string onDisk = disk.Path + "/fixed.txt";
    {
        std::ofstream(onDisk) << "fixed text";
    }
    // The Description stream is set while the file system is still writable.
    ASSERT_EQ(::setxattr(onDisk.c_str(), "user.Description", "about", 5, 0), 0);
    // After remounting read-only, writes to the file's content and to its attributes fail with
    // EROFS; the ASSERT stops the test if the remount itself is refused.
    ASSERT_EQ(::mount(nullptr, disk.Path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    Form.Dialog(onDisk, omPlain);
    // Both streams must fail the same way and keep the typed "!" as an unsaved change.
    for (const char *stream : {"Main", "Description"}) {
        SCOPED_TRACE(stream);
        Window.Memos.clear();
        Choose(stream);
        Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
        Type(QStringLiteral("!"));
        EXPECT_FALSE(Form.SaveStream());
        EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to save stream."}));
        EXPECT_NE(LastMemo().find(std::strerror(EROFS)), std::string::npos) << LastMemo();
        EXPECT_TRUE(Modified());
        Form.StreamContentRichEdit->document()->setModified(false);
    }
    // After both refused saves, the attribute and the file content are unchanged.
    EXPECT_EQ(XattrOf(onDisk, "Description"), "about");
    std::ifstream in(onDisk);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "fixed text");
    Form.close();
}

// ---- The save question --------------------------------------------------------------------------

TEST_F(FileStreamsDialogTest, SwitchingStreamsAsksToSaveAChangedOne)
{
    struct TCase
    {
        // Answer is the reply to the save question asked on leaving the changed Description for
        // Main; Stored is the attribute afterwards and Loaded the stream then shown.
        int Answer;
        const char *Stored, *Loaded;
    };
    // Yes saves "words!" and then loads Main. No drops the change and loads Main. Cancel stays on
    // Description and puts the list's selection back to it, as the currentText check shows.
    const TCase cases[] = {
        {MessageBoxAnswer::Yes, "words!", "Main"},
        {MessageBoxAnswer::No, "words", "Main"},
        {MessageBoxAnswer::Cancel, "words", "Description"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Answer);
        // Reset on each pass, so the No and Cancel cases start from "words" after the Yes case
        // saved "words!".
        SetXattr(File, "Description", "words");
        Form.Dialog(File, omDescription);
        Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
        Type(QStringLiteral("!"));
        Boxes.Shown.clear();
        Boxes.Answer = c.Answer;
        Choose("Main");
        EXPECT_EQ(Texts(Boxes), (std::vector<std::string>{SaveQuestion}));
        // Only the low four bits of the style are compared with YesNoCancel, so other flags set in
        // Style do not affect the check.
        EXPECT_EQ(Boxes.Shown[0].Style & 0xF, MessageBoxStyle::YesNoCancel);
        EXPECT_EQ(XattrOf(File, "Description"), c.Stored);
        EXPECT_EQ(Form.LoadedStreamName, c.Loaded);
        EXPECT_EQ(Form.FileStreamsComboBox->currentText().toStdString(), c.Loaded);
        // Without a change nothing is asked.
        Boxes.Shown.clear();
        // With the flag cleared, close() must show no box, and the next pass opens the window
        // afresh.
        Form.StreamContentRichEdit->document()->setModified(false);
        Form.close();
        EXPECT_TRUE(Boxes.Shown.empty());
    }
}

TEST_F(FileStreamsDialogTest, ClosingWithAChangeAsksAndCancelKeepsTheWindow)
{
    SetXattr(File, "Description", "words");
    Form.Dialog(File, omDescription);
    // The caret is at the start after loading, so the typed text goes in front: "new words".
    Type(QStringLiteral("new "));
    Boxes.Answer = MessageBoxAnswer::Cancel;
    // close() returns false when the close is refused, here by Cancel to the save question; the
    // window stays up and keeps the text.
    EXPECT_FALSE(Form.close());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.Shown);
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "new words");
    Boxes.Answer = MessageBoxAnswer::Yes;
    // Escape closes the window, and Yes saves the change first; the question has now been shown
    // twice in all.
    PressInEdit(Qt::Key_Escape);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_FALSE(Form.Shown);
    EXPECT_EQ(XattrOf(File, "Description"), "new words");
    EXPECT_EQ(Texts(Boxes), (std::vector<std::string>{SaveQuestion, SaveQuestion}));
    // Closed, the window takes the next file.
    Boxes.Shown.clear();
    // Reopening raises no box, since the window was closed rather than still holding a file.
    Form.Dialog(File, omLoadMain);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Form.LoadedStreamName, "Main");
}

// ---- Commands on streams ------------------------------------------------------------------------

TEST_F(FileStreamsDialogTest, AddsStreamsThroughTheNewFileDialog)
{
    TNewFileForm names;
    // The add command uses this local form through NewFileForm, which is reset to null at the end,
    // before names is destroyed.
    NewFileForm = &names;
    // Types the name into the new-file dialog once it is up.
    const auto answer = [&](const QString &typed) {
        // The callbacks run from the event loop while trigger() below is still inside the add
        // command, so the typed name reaches the dialog it opened.
        QTimer::singleShot(0, &names, [&, typed] {
            QTimer::singleShot(0, &names, [&, typed] {
                names.NewFileNameEdit->setText(typed);
                QTest::keyClick(names.NewFileNameEdit, Qt::Key_Return);
            });
        });
    };
    SetXattr(File, "existing.txt", "x");
    Form.Dialog(File, omPlain);
    struct TCase
    {
        const char *Typed;
        std::vector<std::string> Listed;
        std::vector<std::string> Shown;
    };
    // "notes" gets ".txt" and becomes "notes.txt". A trailing dot is dropped, so "plain." becomes
    // "plain". "existing" would become the present "existing.txt" and is refused. "Main." becomes
    // Main, which adds nothing and shows no message.
    const TCase cases[] = {
        {"notes", {"existing.txt", "Main", "notes.txt"}, {}},
        {"plain.", {"existing.txt", "Main", "notes.txt", "plain"}, {}},
        {"existing", {"existing.txt", "Main", "notes.txt", "plain"}, {"Stream already exists."}},
        {"Main.", {"existing.txt", "Main", "notes.txt", "plain"}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        Boxes.Shown.clear();
        answer(QString::fromLatin1(c.Typed));
        Form.AddStreamMenu->trigger();
        EXPECT_EQ(Items(Form.FileStreamsComboBox), c.Listed);
        EXPECT_EQ(Texts(Boxes), c.Shown);
        // Adding does not change the selection, which stays on Main throughout.
        EXPECT_EQ(Form.FileStreamsComboBox->currentText(), QStringLiteral("Main"));
    }
    // The added stream exists with empty content, the present one is untouched, and no attribute
    // named Main was made.
    EXPECT_EQ(XattrOf(File, "notes.txt"), "");
    EXPECT_EQ(XattrOf(File, "existing.txt"), "x");
    EXPECT_FALSE(XattrOf(File, "Main").has_value());
    NewFileForm = nullptr;
}

TEST_F(FileStreamsDialogTest, AFailedAddSaysWhyAndTheListShowsTheFile)
{
    // A 300-character name is longer than Linux's 255-byte limit on attribute names, so creating
    // the stream fails.
    Form.OnAskStreamName = [](const std::string &) { return std::string(300, 'n'); };
    Form.Dialog(File, omPlain);
    Form.AddStreamMenuClick();
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to add stream."}));
    // The list matches what the file holds: no stream was added.
    EXPECT_EQ(Items(Form.FileStreamsComboBox), (std::vector<std::string>{"Main"}));
}

TEST_F(FileStreamsDialogTest, DeletesNamedStreamsButNeverTheMainOne)
{
    SetXattr(File, "Description", "d");
    SetXattr(File, "Other", "o");
    Form.Dialog(File, omDescription);
    // The caret is at the start, so "unsaved " goes in front of Description's "d" and stays
    // unsaved through all cases.
    Type(QStringLiteral("unsaved "));
    struct TCase
    {
        const char *Selected;
        int Answer;
        std::vector<std::string> Shown, Listed;
    };
    const TCase cases[] = {
        {"Main",
         MessageBoxAnswer::Yes,
         {"You can't delete the main stream because the entire file would be deleted."},
         {"Description", "Main", "Other"}},
        {"Other",
         MessageBoxAnswer::No,
         {"Delete stream \"Other\"?"},
         {"Description", "Main", "Other"}},
        // The loaded stream with its unsaved change goes without a save question.
        {"Description",
         MessageBoxAnswer::Yes,
         {"Delete stream \"Description\"?"},
         {"Main", "Other"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Selected);
        Boxes.Shown.clear();
        Boxes.Answer = c.Answer;
        // Signals are blocked while the selection is set, so the change is not taken as the user's
        // choice, which would load the stream or ask to save the changed Description.
        Form.FileStreamsComboBox->blockSignals(true);
        Form.FileStreamsComboBox->setCurrentText(QString::fromLatin1(c.Selected));
        Form.FileStreamsComboBox->blockSignals(false);
        // Delete acts on the selected entry, not on the loaded stream.
        Form.DeleteStreamMenu->trigger();
        EXPECT_EQ(Texts(Boxes), c.Shown);
        EXPECT_EQ(Items(Form.FileStreamsComboBox), c.Listed);
    }
    // Description went away with its unsaved text; the editor then shows Main with the file's
    // content, and no error was reported.
    EXPECT_FALSE(XattrOf(File, "Description").has_value());
    EXPECT_EQ(XattrOf(File, "Other"), "o");
    EXPECT_EQ(Form.LoadedStreamName, "Main");
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "main text\nsecond line\n");
    EXPECT_TRUE(Window.Memos.empty());
}

TEST_F(FileStreamsDialogTest, ClipPutsTheStreamNameOnTheClipboard)
{
    SetXattr(File, "Description", "d");
    Form.Dialog(File, omDescription);
    // The name copied is that of the loaded stream.
    Form.ClipStreamNameMenu->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Description"));
}

// ---- A file system without streams --------------------------------------------------------------

TEST_F(FileStreamsDialogTest, AFileSystemWithoutStreamsSaysSoForItsFilesOnly)
{
    // ramfs holds no user extended attributes, so its files have no streams; where it cannot be
    // mounted, the test is skipped.
    TRamDisk ram(Root / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "this machine cannot mount a ramfs";
    const std::string onRam = ram.Path + "/plain.txt";
    {
        std::ofstream(onRam) << "on ram";
    }
    // omDescription cannot be honoured here. A message says streams are unsupported, only Main is
    // listed, the stream commands are disabled and the toolbar tooltip repeats the reason.
    Form.Dialog(onRam, omDescription);
    EXPECT_FALSE(Form.StreamsSupported);
    EXPECT_EQ(Texts(Boxes),
              (std::vector<std::string>{"Your operating system doesn't support file streams."}));
    EXPECT_EQ(Items(Form.FileStreamsComboBox), (std::vector<std::string>{"Main"}));
    EXPECT_FALSE(Form.AddStreamMenu->isEnabled());
    EXPECT_FALSE(Form.AddDescriptionStreamMenu->isEnabled());
    EXPECT_FALSE(Form.DeleteStreamMenu->isEnabled());
    EXPECT_EQ(Form.Toolbar->toolTip(),
              QStringLiteral("Toolbar. Your operating system doesn't support file streams."));
    // The missing support is told by a message only, without an error report.
    EXPECT_TRUE(Window.Memos.empty());
    // The main stream is still a text to edit.
    Choose("Main");
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Type(QStringLiteral(" edited"));
    EXPECT_TRUE(Form.SaveStream());
    Form.close();
    std::ifstream in(onRam);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "on ram edited");

    // The next file, on a file system with streams, has them.
    Boxes.Shown.clear();
    // StreamsSupported is worked out again for each file, so the next file gets its streams, with
    // Description loaded and no message.
    Form.Dialog(File, omDescription);
    EXPECT_TRUE(Form.StreamsSupported);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_TRUE(Form.AddStreamMenu->isEnabled());
    EXPECT_TRUE(Form.Toolbar->toolTip().isEmpty());
    EXPECT_EQ(Form.LoadedStreamName, "Description");
}

// ---- Text tools, find, go to line and keys ------------------------------------------------------

TEST_F(FileStreamsDialogTest, TextToolsInsertAboveTheCaretLineOrReplaceTheSelection)
{
    Form.Dialog(File, omLoadMain);
    QTextCursor cursor = Form.StreamContentRichEdit->textCursor();
    // The caret goes three characters into "second line", which is block 1.
    cursor.setPosition(Form.StreamContentRichEdit->document()->findBlockByNumber(1).position() + 3);
    Form.StreamContentRichEdit->setTextCursor(cursor);
    // The separator goes in as its own line above the caret's line rather than splitting that
    // line.
    Form.InsertSeparatorMenuClick('-');
    EXPECT_EQ(Text(Form.StreamContentRichEdit),
              "main text\n" + SeparatorLine('-') + "\nsecond line\n");
    // The login template also goes above the caret line, with a 40-character password. With the
    // closing equals separator, the text has nine lines: main text, the dash line, four template
    // lines, the equals line, second line, and the empty line after the final line end.
    Form.InsertLoginTemplate(40);
    const QStringList lines = Form.StreamContentRichEdit->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[2], QStringLiteral("* Login URL = "));
    EXPECT_EQ(lines[3], QStringLiteral("* Email address = "));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("* User name = ")));
    // "* User name = " is 14 characters plus 10 for the name; "* Password = " is 13 plus the 40
    // asked for.
    EXPECT_EQ(lines[4].size(), 14 + 10);
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("* Password = ")));
    EXPECT_EQ(lines[5].size(), 13 + 40);
    EXPECT_EQ(lines[6].toStdString(), SeparatorLine('='));
    EXPECT_EQ(lines[7], QStringLiteral("second line"));
    // The caret stayed in its line.
    EXPECT_EQ(Form.StreamContentRichEdit->textCursor().blockNumber(), 7);
    Form.StreamContentRichEdit->selectAll();
    // With everything selected, the 20 random characters replace the whole text.
    Form.InsertRandomTextMenuClick(20);
    EXPECT_EQ(Form.StreamContentRichEdit->toPlainText().size(), 20);
    EXPECT_TRUE(Modified());
}

TEST_F(FileStreamsDialogTest, FindsTheNextMatchAndGoesToLines)
{
    Root.WriteFile("notes.txt", "alpha\nbeta Alpha\ngamma\nalpha again\n");
    Form.Dialog(File, omLoadMain);
    QLineEdit *find = Form.FindTextComboBox->lineEdit();
    find->setText(QStringLiteral("alpha"));
    struct TCase
    {
        Qt::KeyboardModifiers Modifiers;
        int Line;
    };
    // From the caret at the start: each Enter the next match, case aside; Ctrl starts over.
    const TCase cases[] = {
        {Qt::NoModifier, 0}, {Qt::NoModifier, 1}, {Qt::NoModifier, 3}, {Qt::ControlModifier, 0}};
    for (const TCase &c : cases) {
        QTest::keyClick(find, Qt::Key_Return, c.Modifiers);
        EXPECT_EQ(Form.StreamContentRichEdit->textCursor().blockNumber(), c.Line);
        EXPECT_EQ(Form.StreamContentRichEdit->textCursor().selectedText().toLower(),
                  QStringLiteral("alpha"));
    }
    EXPECT_TRUE(Boxes.Shown.empty());
    PressInEdit(Qt::Key_F3);
    PressInEdit(Qt::Key_F3);
    PressInEdit(Qt::Key_F3);
    EXPECT_EQ(Texts(Boxes), (std::vector<std::string>{"There are no more text matches."}));
    // Repeated searches for the same text leave one history entry.
    EXPECT_EQ(Items(Form.FindTextComboBox), (std::vector<std::string>{"alpha"}));
    // F3 with nothing to find goes to the find box.
    find->clear();
    Form.StreamContentRichEdit->setFocus();
    PressInEdit(Qt::Key_F3);
    // Without an active window no widget has focus, so either outcome is accepted.
    EXPECT_TRUE(find->hasFocus() || QApplication::focusWidget() == nullptr);

    QLineEdit *line = Form.GoToLineComboBox->lineEdit();
    struct TLineCase
    {
        const char *Typed;
        int Block;
    };
    const TLineCase lines[] = {{"3", 2}, {"1000", 4}, {"0", 0}, {"x", 0}, {"2", 1}};
    for (const TLineCase &c : lines) {
        SCOPED_TRACE(c.Typed);
        line->setText(QString::fromLatin1(c.Typed));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(Form.StreamContentRichEdit->textCursor().blockNumber(), c.Block);
        EXPECT_EQ(Form.LinePosPanel->text(), QStringLiteral("Line %1").arg(c.Block + 1));
    }
    // The history lists the resolved line numbers newest first, once each: 3, 5, 1, 1, 2 become 2,
    // 1, 5, 3.
    EXPECT_EQ(Items(Form.GoToLineComboBox), (std::vector<std::string>{"2", "1", "5", "3"}));
    // The final line end counts as a fifth line.
    EXPECT_EQ(Form.LinesCountPanel->text(), QStringLiteral("Lines 5"));
}

TEST_F(FileStreamsDialogTest, CtrlAndAltLetOnlyTheirKeysThrough)
{
    // The file starts empty, so the edit holds exactly what is typed.
    Root.WriteFile("notes.txt", "");
    Form.Dialog(File, omLoadMain);
    Type(QStringLiteral("ab"));
    struct TCase
    {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char *Text;
    };
    // Ctrl+B, Ctrl+I, Ctrl+Return and Alt+X change nothing, and Tab inserts a tab. One Ctrl+Z then
    // takes back all the typing and leaves the edit empty, after which letters go in as usual.
    const TCase cases[] = {
        {Qt::Key_B, Qt::ControlModifier, "ab"},
        {Qt::Key_I, Qt::ControlModifier, "ab"},
        {Qt::Key_Return, Qt::ControlModifier, "ab"},
        {Qt::Key_X, Qt::AltModifier, "ab"},
        {Qt::Key_Tab, Qt::NoModifier, "ab\t"},
        // Undo works with Ctrl held.
        {Qt::Key_Z, Qt::ControlModifier, ""},
        {Qt::Key_A, Qt::NoModifier, "a"},
        {Qt::Key_B, Qt::NoModifier, "ab"},
        {Qt::Key_C, Qt::NoModifier, "abc"},
    };
    for (const TCase &c : cases) {
        PressInEdit(c.Key, c.Modifiers);
        EXPECT_EQ(Text(Form.StreamContentRichEdit), c.Text) << c.Key;
    }
    // Ctrl+A selects everything, Ctrl+C copies it with the clipboard routine, Ctrl+V pastes.
    PressInEdit(Qt::Key_A, Qt::ControlModifier);
    PressInEdit(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    // Ctrl+End moves the caret to the end, so the paste goes after the selected text rather than
    // replacing it.
    PressInEdit(Qt::Key_End, Qt::ControlModifier);
    PressInEdit(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "abcabc");
    // Alt+F reaches the "&Find text" label.
    PressInEdit(Qt::Key_F, Qt::AltModifier);
    // Alt+F types nothing into the edit. It moves focus to the control the label is for, which may
    // be the combo box or its line edit.
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "abcabc");
    QWidget *focused = Form.focusWidget();
    EXPECT_TRUE(focused == Form.FindTextComboBox || focused == Form.FindTextComboBox->lineEdit())
        << (focused ? focused->metaObject()->className() : "none");
}

TEST_F(FileStreamsDialogTest, TheEditHoldsAtMostOneMillionCharacters)
{
    std::string content;
    // 999,998 characters are loaded, so of the five inserted only "12" remain, giving exactly
    // 1,000,000.
    while (content.size() < 999998)
        content += std::string(99, 'x') + "\n";
    content.resize(999998);
    Root.WriteFile("notes.txt", content);
    Form.Dialog(File, omLoadMain);
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Form.StreamContentRichEdit->insertPlainText(QStringLiteral("12345"));
    // Lets queued handling run before the characters are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.StreamContentRichEdit->document()->characterCount() - 1, 1000000);
    EXPECT_TRUE(Form.StreamContentRichEdit->toPlainText().endsWith(QStringLiteral("x12")));
}

// ---- Steganography hooks, settings and the window -----------------------------------------------

TEST_F(FileStreamsDialogTest, APictureUnderAutomaticStegIsAnEncryptedNotebook)
{
    // The real steg form and this editor are made current through StegForm and FileStreamsForm
    // before InstallAutoSteg. Both are reset to null at the end, before these locals are
    // destroyed.
    TStegForm steg;
    StegForm = &steg;
    FileStreamsForm = &Form;
    TMainForm::InstallAutoSteg();
    QImage picture(160, 120, QImage::Format_ARGB32);
    std::uint32_t state = 99;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Each pixel takes the top 24 bits of a linear congruential state as an opaque colour,
            // so the picture is varied yet the same on every run.
            state = state * 1664525u + 1013904223u;
            picture.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    const std::string carrier = Root / "book.png";
    picture.save(QString::fromStdString(carrier), "PNG");
    // The password is entered twice and automatic steg is switched on before any text is hidden.
    steg.PasswordEdit->setText(QStringLiteral("notebook"));
    steg.ConfirmPasswordEdit->setText(QStringLiteral("notebook"));
    steg.UserKeyIterationsComboBox->setCurrentText(QStringLiteral("100"));
    steg.ActivateAutoStegSpeedButton->setChecked(true);
    // Hides "first entry\n" under the name diary.txt inside the picture.
    ASSERT_TRUE(steg.AutoStegIn(carrier, "diary.txt", "first entry\n"));

    // Loading the picture's main stream brings up the hidden text instead of the image bytes, and
    // SteggedOut records that.
    Form.Dialog(carrier, omLoadMain);
    EXPECT_TRUE(Form.SteggedOut);
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "first entry\n");
    Form.StreamContentRichEdit->moveCursor(QTextCursor::End);
    Type(QStringLiteral("second entry"));
    // Saving hides the edited text in the picture again; reading it back gives the typed text
    // after the first entry.
    EXPECT_TRUE(Form.SaveStream());
    EXPECT_TRUE(ShownErrors().empty());
    std::string name, text;
    std::string shown = carrier;
    bool isText = false;
    std::uint64_t size = 0;
    ASSERT_TRUE(steg.AutoStegOut(shown, name, isText, &text, size));
    EXPECT_EQ(name, "diary.txt");
    EXPECT_EQ(text, "first entry\nsecond entry");
    // The picture still loads as a 160-pixel-wide image after the text was hidden again.
    EXPECT_TRUE(QImage(QString::fromStdString(carrier)).width() == 160);
    Form.StreamContentRichEdit->document()->setModified(false);
    FileStreamsForm = nullptr;
    StegForm = nullptr;
}

TEST_F(FileStreamsDialogTest, AHiddenTextThatWasNotHiddenAgainStaysModifiedAndSaysSo)
{
    TStegForm steg;
    StegForm = &steg;
    FileStreamsForm = &Form;
    TMainForm::InstallAutoSteg();
    QImage picture(160, 120, QImage::Format_ARGB32);
    std::uint32_t state = 7;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            picture.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    const std::string carrier = Root / "book.png";
    picture.save(QString::fromStdString(carrier), "PNG");
    steg.PasswordEdit->setText(QStringLiteral("notebook"));
    steg.ConfirmPasswordEdit->setText(QStringLiteral("notebook"));
    steg.UserKeyIterationsComboBox->setCurrentText(QStringLiteral("100"));
    steg.ActivateAutoStegSpeedButton->setChecked(true);
    ASSERT_TRUE(steg.AutoStegIn(carrier, "diary.txt", "old entry"));
    // The picture's bytes before the save, to show afterwards that it was not rewritten.
    const std::string before = Root.ReadFile("book.png");

    Form.Dialog(carrier, omLoadMain);
    ASSERT_TRUE(Form.SteggedOut);
    // An empty text asks before the picture is replaced; the user keeps the picture.
    Form.StreamContentRichEdit->selectAll();
    Form.StreamContentRichEdit->textCursor().removeSelectedText();
    Boxes.Answer = MessageBoxAnswer::No;
    // Saving an empty text asks whether to overwrite, and No refuses. The text stays modified, the
    // panel says Modified, and a box says the stream was not saved, with no error report.
    EXPECT_FALSE(Form.SaveStream());
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Form.SaveStatusPanel->text(), QStringLiteral("Modified"));
    EXPECT_EQ(Texts(Boxes),
              (std::vector<std::string>{"File already exists. OVERWRITE it?",
                                        "The stream was not saved."}));
    EXPECT_EQ(Root.ReadFile("book.png"), before);
    EXPECT_TRUE(ShownErrors().empty());
    Form.StreamContentRichEdit->document()->setModified(false);
    FileStreamsForm = nullptr;
    StegForm = nullptr;
}

TEST_F(FileStreamsDialogTest, AHiddenTextIsEditedInPlaceAndHiddenAgain)
{
    std::string hiddenIn;
    int stegIns = 0;
    // This steg-out always reports hidden text named secret.txt, so loading the main stream shows
    // that text.
    Form.OnAutoStegOut = [](const std::string &,
                            std::string &hiddenName,
                            bool &isText,
                            std::string &text,
                            std::uint64_t &size) {
        hiddenName = "secret.txt";
        isText = true;
        text = "hidden words";
        size = text.size();
        return true;
    };
    // This steg-in records the text it would hide and counts its calls; the file itself must stay
    // unchanged.
    Form.OnAutoStegIn =
        [&](const std::string &file, const std::string &hiddenName, const std::string &text) {
            EXPECT_EQ(file, File);
            EXPECT_EQ(hiddenName, "secret.txt");
            hiddenIn = text;
            ++stegIns;
            return true;
        };
    Form.Dialog(File, omLoadMain);
    EXPECT_TRUE(Form.SteggedOut);
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "hidden words");
    // Typed at the start, so the hidden text becomes "more hidden words".
    Type(QStringLiteral("more "));
    EXPECT_TRUE(Form.SaveStream());
    EXPECT_EQ(stegIns, 1);
    EXPECT_EQ(hiddenIn, "more hidden words");
    EXPECT_EQ(Root.ReadFile("notes.txt"), "main text\nsecond line\n");

    // A steg-in that wrote nothing is no save.
    bool written = false;
    // A steg-in that returns false makes the save fail: the change stays, and only the not-saved
    // box appears. Setting written to true lets the next save go through.
    Form.OnAutoStegIn = [&](const std::string &, const std::string &, const std::string &) {
        ++stegIns;
        return written;
    };
    Type(QStringLiteral("x"));
    EXPECT_FALSE(Form.SaveStream());
    EXPECT_EQ(stegIns, 2);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Texts(Boxes), std::vector<std::string>{"The stream was not saved."});
    EXPECT_TRUE(ShownErrors().empty());
    written = true;
    EXPECT_TRUE(Form.SaveStream());
    EXPECT_FALSE(Modified());
    Boxes.Shown.clear();

    // A hidden picture is no text: the main stream is read as it is.
    Form.OnAutoStegOut =
        [](const std::string &, std::string &, bool &isText, std::string &, std::uint64_t &) {
            isText = false;
            return true;
        };
    // With steg-out reporting no text, reloading reads the file's own content and clears
    // SteggedOut.
    Form.LoadStream();
    EXPECT_FALSE(Form.SteggedOut);
    EXPECT_EQ(Text(Form.StreamContentRichEdit), "main text\nsecond line\n");
    Type(QStringLiteral("x"));
    EXPECT_TRUE(Form.SaveStream());
    // The count is still 3, from the save after written became true, so saving the plain main
    // stream did not call steg-in, and the "x" went into the file.
    EXPECT_EQ(stegIns, 3);
    EXPECT_EQ(Root.ReadFile("notes.txt"), "xmain text\nsecond line\n");

    // A steg-out state on another stream is a contradiction.
    SetXattr(File, "Description", "d");
    Form.FillStreamsList();
    Choose("Description");
    // SteggedOut is forced on while Description is loaded; the save is refused with the panic
    // message, and the attribute stays "d".
    Form.SteggedOut = true;
    Type(QStringLiteral("x"));
    EXPECT_FALSE(Form.SaveStream());
    EXPECT_EQ(ShownErrors(),
              (std::vector<std::string>{"PANIC: Contradictory steg-out status and stream name."}));
    EXPECT_EQ(XattrOf(File, "Description"), "d");
    Form.SteggedOut = false;
}

TEST_F(FileStreamsDialogTest, TheWindowBoundsAreStoredUnderItsOwnSection)
{
    TStoredTextList list;
    // All four bounds are stored under the FileStreamsEditor section, and reading them sets the
    // window's size.
    list.WriteInteger("FileStreamsEditor", "XPos", 40);
    list.WriteInteger("FileStreamsEditor", "YPos", 30);
    list.WriteInteger("FileStreamsEditor", "XSize", 700);
    list.WriteInteger("FileStreamsEditor", "YSize", 450);
    Form.ReadSettings(list);
    EXPECT_EQ(Form.width(), 700);
    EXPECT_EQ(Form.height(), 450);
    Form.resize(660, 410);
    TStoredTextList written;
    // Stores the current size, 660 by 410, under the same section.
    Form.WriteSettings(written);
    std::int32_t width = 0, height = 0;
    written.ReadInteger("FileStreamsEditor", "XSize", width, 0, 10000);
    written.ReadInteger("FileStreamsEditor", "YSize", height, 0, 10000);
    EXPECT_EQ(width, 660);
    EXPECT_EQ(height, 410);
    // Never below 650 x 400.
    Form.resize(100, 100);
    // The minimum of 650 by 400 holds for any smaller size asked.
    EXPECT_EQ(Form.size(), QSize(650, 400));
}

TEST_F(FileStreamsDialogTest, LosingTheFocusToAnotherWindowMinimisesIt)
{
    Form.MinimizeOnDeactivate = true;
    Form.Dialog(File, omLoadMain);
    QApplication::setActiveWindow(&Form);
    QCoreApplication::processEvents();
    // On platforms that never activate windows the test is skipped.
    if (!Form.isActiveWindow()) GTEST_SKIP() << "this platform does not activate windows";
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form.isMinimized());
    // Opening another file brings it back, saying it already holds one.
    Form.Dialog(File, omPlain);
    // Asking for another file restores the window from minimised, even though the request is
    // refused because a file is loaded.
    EXPECT_FALSE(Form.isMinimized());
}

TEST_F(FileStreamsDialogTest, TheWindowShowsEveryControlAndItsMenus)
{
    // The description has 26 + 1 + 18 = 45 characters on 2 lines, which the count panels must
    // show.
    SetXattr(File, "Description", "A file with a description.\nSecond line of it.");
    Form.resize(760, 460);
    Form.Dialog(File, omDescription);
    const std::vector<QWidget *> controls = {Form.FileStreamsComboBox,
                                             Form.StreamsMenuButton,
                                             Form.FindTextComboBox,
                                             Form.GoToLineComboBox,
                                             Form.StreamContentRichEdit,
                                             Form.SaveStatusPanel,
                                             Form.LinePosPanel,
                                             Form.LinesCountPanel,
                                             Form.CharsCountInfoPanel,
                                             Form.LoadedStreamNamePanel};
    for (QWidget *control : controls)
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    const auto captions = [](const QMenu *menu) {
        std::vector<std::string> texts;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator()) texts.push_back(action->text().toStdString());
        return texts;
    };
    // The captions helper leaves separators out, so only the command texts are compared, in order.
    EXPECT_EQ(
        captions(Form.FileStreamsPopupMenu),
        (std::vector<std::string>{"Add", "Add description", "Delete", "Clip", "Load", "Save"}));
    EXPECT_EQ(Form.SaveStreamMenu->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(captions(Form.PopupMenu),
              (std::vector<std::string>{"Copy to clipboard",
                                        "Cut to clipboard",
                                        "Paste from clipboard",
                                        "Insert separator =",
                                        "Insert separator -",
                                        "Insert 10 chars random text",
                                        "Insert 20 chars random text",
                                        "Insert 40 chars random text",
                                        "Insert 20 chars login template",
                                        "Insert 40 chars login template"}));
    EXPECT_EQ(Form.StreamLabel->text(), QStringLiteral("&Stream"));
    EXPECT_EQ(Form.FindTextLabel->text(), QStringLiteral("&Find text"));
    EXPECT_EQ(Form.GoToLineLabel->text(), QStringLiteral("&Go to line"));
    EXPECT_EQ(Form.LinesCountPanel->text(), QStringLiteral("Lines 2"));
    EXPECT_EQ(Form.CharsCountInfoPanel->text(), QStringLiteral("Chars 45"));
    // Under a real display the window stays up for the given seconds, for a look or a picture.
    const int seconds = qEnvironmentVariableIntValue("VELMORDIAN_SHOW_STREAMS_EDITOR_SECONDS");
    // An unset or non-numeric variable gives 0, so normally the test ends at once.
    if (seconds > 0) {
        // The timer ends the event loop after the given seconds, so exec() returns and the test
        // finishes.
        QTimer::singleShot(seconds * 1000, &Form, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}
