// The new archive's name and format: the typed extension chooses the format and a chosen format
// gives the name its extension.
#include "app/archives/ArchiveDialogs.h"

#include "Libraries/QtText.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Each case's name gets the chosen format's extension. A known archive ending is replaced, matched
// without regard to case ("TAR.ZST" becomes ".tar.xz"). An ending that isn't a known format stays
// and the extension is appended: the ".2" of "v1.2", or a name that is only ".zip".
TEST(ArchiveDialogsTest, NamesTakeTheFormatsExtension)
{
    struct TCase
    {
        const char *Name;
        Platform::TArchiveFormat Format;
        const char *Expected;
    };
    const TCase cases[] = {
        {"photos", Platform::TArchiveFormat::Zip, "photos.zip"},
        {"photos.zip", Platform::TArchiveFormat::SevenZip, "photos.7z"},
        {"photos.TAR.ZST", Platform::TArchiveFormat::TarXz, "photos.tar.xz"},
        {"v1.2", Platform::TArchiveFormat::TarZstd, "v1.2.tar.zst"},
        {".zip", Platform::TArchiveFormat::TarXz, ".zip.tar.xz"},
    };
    for (const TCase &c : cases) {
        // The trace adds the case's name to any failure report, so a failing case can be told
        // apart from the others in the loop.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NameWithFormat(c.Name, c.Format), c.Expected);
    }
}

class ArchiveDialogsFormTest : public TStatusTest
{
};

TEST_F(ArchiveDialogsFormTest, TheFormatFollowsTheTypedNameAndAnInvalidNameIsRefused)
{
    TPackArchiveForm form;
    form.NameEdit->clear();
    // keyClicks types one character at a time, so the form reacts to each edit as it would to a
    // user's typing; the combo box follows the typed extension.
    QTest::keyClicks(form.NameEdit, QStringLiteral("backup.tar.xz"));
    EXPECT_EQ(form.FormatComboBox->currentText(), QStringLiteral("tar.xz"));
    // Index 3 is the 7z entry, so choosing it rewrites the name's extension from tar.xz to 7z.
    form.FormatComboBox->setCurrentIndex(3);
    EXPECT_EQ(S(form.NameEdit->text()), "backup.7z");
    ASSERT_TRUE(form.Do());
    EXPECT_EQ(form.Name, "backup.7z");
    EXPECT_EQ(form.Format, Platform::TArchiveFormat::SevenZip);
    form.NameEdit->setText(QStringLiteral("plain"));
    // Index 1 gives tar.zst; a name without an extension simply gets it appended when the form is
    // accepted.
    form.FormatComboBox->setCurrentIndex(1);
    ASSERT_TRUE(form.Do());
    EXPECT_EQ(form.Name, "plain.tar.zst");
    // A name with a slash is refused: Do returns false and one message box is recorded in Boxes.
    form.NameEdit->setText(QStringLiteral("a/b.zip"));
    EXPECT_FALSE(form.Do());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "Invalid name.\n\nChange the name !");
}
