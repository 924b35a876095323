// Text to code: every character of the text becomes its HTML character reference.
#include "app/gizmos/TextToCodeDialog.h"

#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class TextToCodeTest : public TStatusTest
{
protected:
    TTextToCodeForm Dialog;
    // Sets the text, clicks Generate and returns the edit's new contents, so each call encodes
    // whatever the edit holds.
    std::string Generated(const std::string &text)
    {
        Dialog.TextEdit->setText(QString::fromStdString(text));
        Dialog.GenerateButton->click();
        return Dialog.TextEdit->text().toStdString();
    }
};

TEST_F(TextToCodeTest, EachCharacterBecomesItsReferenceByCodePoint)
{
    struct TCase
    {
        const char *Text;
        const char *Code;
    };
    // References use the code point in uppercase hexadecimal with at least two digits, so a
    // newline gives &#x0A; and a multi-byte UTF-8 character gives one reference.
    const TCase cases[] = {
        {"Ab:", "&#x41;&#x62;&#x3A;"},
        {"", ""},
        {"\xC3\xA9", "&#xE9;"},
        {"\xE2\x82\xAC", "&#x20AC;"},
        {"\xF0\x9F\x98\x80", "&#x1F600;"},
        {"\n", "&#x0A;"},
    };
    for (const TCase &c : cases) EXPECT_EQ(Generated(c.Text), c.Code) << c.Text;
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(TextToCodeTest, GeneratingTwiceEncodesTheReferencesAndALongTextIsNeverCut)
{
    Generated("A");
    // The second click encodes the first result, "&#x41;", one reference per character, six in
    // all.
    Dialog.GenerateButton->click();
    EXPECT_EQ(Dialog.TextEdit->text().toStdString(), "&#x26;&#x23;&#x78;&#x34;&#x31;&#x3B;");
    const std::string code = Generated(std::string(10000, 'x'));
    // Each 'x' becomes "&#x78;", six characters, so 10,000 of them give 60,000 with none dropped.
    EXPECT_EQ(code.size(), 60000u);
    EXPECT_EQ(Dialog.TextEdit->selectedText().size(), 60000) << "the whole result selected";
}

} // namespace
