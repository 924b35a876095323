// The password generator: random texts, text hashes, the file hash check and the wipe.
#include "Libraries/PasswordGeneratorDialog.h"

#include "Libraries/StoredTextList.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <fstream>
#include <string>

namespace {

class PasswordGeneratorTest : public TStatusTest
{
protected:
    // The one dialog every test drives; the settings test also makes a second form to read the
    // stored values back.
    TPasswordGeneratorForm Dialog;
    // Temporary folder holding the files that the file-mode tests hash.
    TTempDir Dir;
    // The edit box's content, where generated texts, typed-text digests and file hashes all end
    // up.
    QString Text() const { return Dialog.PasswordEdit->text(); }
    // Runs the dialog of the mode; work is what the user does while it is open.
    void Open(const std::string &file, const std::function<void()> &work)
    {
        // A zero timeout queues the lambda until an event loop runs, here the one inside
        // Dialog.Dialog. Work then acts on the open dialog, and the reject closes it if work left
        // it open, so the call below can return and the test goes on.
        QTimer::singleShot(0, &Dialog, [&] {
            work();
            if (Dialog.isVisible()) Dialog.reject();
        });
        // An empty name opens the password mode and a path opens the file hash mode, as the
        // file-hash test checks through the window title.
        Dialog.Dialog(file);
    }
};

TEST_F(PasswordGeneratorTest, RandomTextsHaveTheirLengthAndDifferEachTime)
{
    // Generated texts may hold only upper-case hexadecimal characters; a lower-case letter or any
    // other sign fails the match.
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]+$"));
    struct TCase
    {
        QPushButton *Button;
        int Length;
    };
    // Each button is clicked twice. Both results must have the button's length and must differ, so
    // a generator that repeats its output fails.
    for (const TCase &c : {TCase{Dialog.Generate10Button, 10}, TCase{Dialog.Generate20Button, 20},
                           TCase{Dialog.Generate40Button, 40}}) {
        c.Button->click();
        const QString first = Text();
        c.Button->click();
        EXPECT_EQ(first.size(), c.Length);
        EXPECT_EQ(Text().size(), c.Length);
        EXPECT_TRUE(hex.match(first).hasMatch()) << first.toStdString();
        // Text() is now the second click's result, compared with the first.
        EXPECT_NE(Text(), first);
    }
}

TEST_F(PasswordGeneratorTest, TheHashOfTheTypedTextIsIteratedSha1OfItsUtf8Bytes)
{
    struct TCase
    {
        const char *Typed;
        const char *Iterations;
        const char *Digest;
    };
    // One iteration each; the expected digests are written in upper-case hexadecimal, as the box
    // shows them.
    const TCase cases[] = {
        {"abc", "1", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"p\xC3\xA4ssw\xC3\xB6rd", "1", "F517DDF1D32A112FF1AD55C66D1B12CB38E7E8F7"},
    };
    for (const TCase &c : cases) {
        Dialog.PasswordEdit->setText(QString::fromUtf8(c.Typed));
        // On a non-editable combo box, setCurrentText selects the item with that text; "1" is one
        // of the offered items.
        Dialog.HashIterationsComboBox->setCurrentText(QString::fromUtf8(c.Iterations));
        Dialog.GenerateHashButton->click();
        EXPECT_EQ(Text().toStdString(), c.Digest) << c.Typed;
    }
    // Twelve iteration choices are offered.
    EXPECT_EQ(Dialog.HashIterationsComboBox->count(), 12);
    EXPECT_TRUE(Dialog.GenerateHashButton->isEnabled());
    // An empty box is refused with a warning.
    Dialog.PasswordEdit->clear();
    Dialog.GenerateHashButton->click();
    // ASSERT so that back() is never called on an empty list.
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "There is no text to hash.");
}

TEST_F(PasswordGeneratorTest, TwoIterationsHashTheFirstDigest)
{
    Dialog.PasswordEdit->setText(QStringLiteral("abc"));
    // The list holds 1, 10, 100 ...; 2 is not among them, so the count comes from the box's text
    // as the user's setting would give it.
    Dialog.HashIterationsComboBox->setEditable(true);
    // Without the setEditable call above, the box would have no line edit for setEditText to fill,
    // and the count would stay at the list's current choice.
    Dialog.HashIterationsComboBox->setEditText(QStringLiteral("2"));
    Dialog.GenerateHashButton->click();
    // The expected value is the hash taken again over the first round's digest, as the test's name
    // states.
    EXPECT_EQ(Text().toStdString(), "0D3CED9BEC10A777AEC23CCC353A8C08A633045E");
}

TEST_F(PasswordGeneratorTest, TheFileHashIsComparedWithThePastedOneWhateverItsCase)
{
    // The file holds the same three letters as the first typed-text case, so its hash is that
    // case's digest.
    Dir.WriteFile("abc.txt", "abc");
    const std::string file = Dir / "abc.txt";
    struct TCase
    {
        const char *Pasted;
        const char *Message;
        const char *Left;
    };
    // A matching hash pasted in lower case is left as pasted. An empty box and a wrong hash both
    // get the file's hash written in, in upper case, and the message says so.
    const TCase cases[] = {
        {"a9993e364706816aba3e25717850c26c9cd0d89d", "The file hash is the same as the one from the edit-box.",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "The file hash is NOT the same as the one from the edit-box, so it has been put there.",
         "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"0000", "The file hash is NOT the same as the one from the edit-box, so it has been put there.",
         "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    };
    for (const TCase &c : cases) {
        std::string left;
        // Checked while the dialog is open: file mode retitles the window and turns off the
        // generators and the iteration choice. The box is read before closing because closing
        // wipes it.
        Open(file, [&] {
            EXPECT_EQ(Dialog.windowTitle().toStdString(), "Hash file");
            EXPECT_FALSE(Dialog.Generate10Button->isEnabled());
            EXPECT_FALSE(Dialog.HashIterationsComboBox->isEnabled());
            Dialog.PasswordEdit->setText(QString::fromUtf8(c.Pasted));
            Dialog.GenerateHashButton->click();
            left = Text().toStdString();
        });
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_EQ(Boxes.Shown.back().Text, c.Message) << c.Pasted;
        EXPECT_EQ(left, c.Left);
        EXPECT_TRUE(Text().isEmpty()) << "wiped on close";
    }
    // A file that is gone.
    Open(Dir / "gone.txt", [&] { Dialog.GenerateHashButton->click(); });
    // A missing file yields a message box only; nothing reaches the error list that ShownErrors
    // reads.
    EXPECT_EQ(Boxes.Shown.back().Text, "Failed to generate file hash.");
    EXPECT_TRUE(ShownErrors().empty());
    // Back in password mode the generators are on again.
    Open("", [&] {
        // Reopening with an empty name restores the password mode's title and generators after a
        // file-mode run.
        EXPECT_EQ(Dialog.windowTitle().toStdString(), "Password generator");
        EXPECT_TRUE(Dialog.Generate10Button->isEnabled());
    });
}

TEST_F(PasswordGeneratorTest, CancelDuringAFileHashStopsItReportsAndThenCloses)
{
    {
        // Twenty blocks of 1 << 20 bytes make a 20 MiB file, so the hash is still running when the
        // queued Cancel is handled. The inner scope closes the stream, so the data is written
        // before the dialog opens the file.
        std::ofstream big(Dir / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 20; ++i) big << block;
    }
    bool closedBeforeMessage = false;
    // Records, at the moment a message box appears, whether the dialog was already hidden; the
    // test wants the message first and the close after it.
    Boxes.OnShow = [&](const std::string &) { closedBeforeMessage = !Dialog.isVisible(); };
    Open(Dir / "big.bin", [&] {
        Dialog.PasswordEdit->setText(QStringLiteral("pasted"));
        // The user presses Cancel while the hash runs.
        QTimer::singleShot(0, &Dialog, [&] { Dialog.CancelButton->click(); });
        // The Cancel click is queued before this click, so it can only be handled while the hash
        // that this click starts is running.
        Dialog.GenerateHashButton->click();
    });
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Text, "Failed to generate file hash.");
    EXPECT_FALSE(closedBeforeMessage);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_TRUE(Text().isEmpty());
    // After the cancelled hash the window keeps the file mode's title.
    EXPECT_EQ(Dialog.windowTitle().toStdString(), "Hash file");
}

TEST_F(PasswordGeneratorTest, TheSettingsGoToTheirSection)
{
    TStoredTextList list;
    // With nothing written to the list yet, ReadSettings yields the defaults SHA160 and 10000.
    Dialog.ReadSettings(list);
    EXPECT_EQ(Dialog.HashAlgorithmComboBox->currentText().toStdString(), "SHA160");
    EXPECT_EQ(Dialog.HashIterationsComboBox->currentText().toStdString(), "10000");
    Dialog.HashIterationsComboBox->setCurrentText(QStringLiteral("100"));
    Dialog.WriteSettings(list);
    // A second form reading the same list shows that the value went through the list and not
    // through the first dialog.
    TPasswordGeneratorForm other;
    other.ReadSettings(list);
    EXPECT_EQ(other.HashIterationsComboBox->currentText().toStdString(), "100");
    std::string stored;
    // Reads the raw stored value under section PasswordGenerator and key HashIterations.
    list.ReadString("PasswordGenerator", "HashIterations", stored, false, 100);
    EXPECT_EQ(stored, "100");
}

} // namespace
