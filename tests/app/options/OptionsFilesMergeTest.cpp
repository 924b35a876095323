// Two instances saving the same options files: the text merged key by key (a list as a whole),
// and the boards and containers that this instance left as they were keeping what another one
// wrote.
#include "app/options/OptionsFilesMerge.h"

#include "app/containers/Containers.h"
#include "tests/app/main/MainWindowTestFixture.h"

#include <filesystem>

namespace {

// Builds a stored list from raw text so each case can be written as file contents.
TStoredTextList ListOf(const std::string &text)
{
    TStoredTextList list;
    list.SetText(text);
    return list;
}

} // namespace

// Base is the text as loaded, ours what this instance would save, theirs what is on disk now. A
// key ours left as in base takes theirs; one ours changed keeps ours, even against a change in
// theirs. A Count list moves whole, and every merged section ends in a blank line.
TEST(OptionsFilesMergeTest, TheirsStaysWhereOursIsAsItWasAndOursWinsWhereItChanged)
{
    const struct
    {
        const char *Name;
        std::string Base, Ours, Theirs, Merged;
    } cases[] = {
        {"nobody changed anything",
         "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n\r\n"},
        {"they changed a key, we another",
         "[Main]\r\nA=1\r\nB=1\r\n", "[Main]\r\nA=2\r\nB=1\r\n", "[Main]\r\nA=1\r\nB=3\r\n",
         "[Main]\r\nA=2\r\nB=3\r\n\r\n"},
        {"both changed one key: the later save wins",
         "[Main]\r\nA=1\r\n", "[Main]\r\nA=2\r\n", "[Main]\r\nA=3\r\n", "[Main]\r\nA=2\r\n\r\n"},
        {"keys and sections only they have stay",
         "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\nNew=x\r\n[Theirs]\r\nK=v\r\n",
         "[Main]\r\nA=1\r\nNew=x\r\n\r\n[Theirs]\r\nK=v\r\n\r\n"},
        {"keys only we have are added",
         "", "[Main]\r\nA=1\r\n", "[Other]\r\nK=v\r\n", "[Other]\r\nK=v\r\n\r\n[Main]\r\nA=1\r\n\r\n"},
        {"a key we removed goes",
         "[Main]\r\nA=1\r\nB=1\r\n", "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\nB=1\r\n", "[Main]\r\nA=1\r\n\r\n"},
        {"keys compare without regard to case",
         "[main]\r\nshowgrid=FALSE\r\n", "[Main]\r\nShowGrid=FALSE\r\n", "[MAIN]\r\nSHOWGRID=TRUE\r\n",
         "[MAIN]\r\nSHOWGRID=TRUE\r\n\r\n"},
        {"a list they changed stays whole",
         "[L]\r\nCount=2\r\n0=a\r\n1=b\r\n", "[L]\r\nCount=2\r\n0=a\r\n1=b\r\n", "[L]\r\nCount=1\r\n0=z\r\n",
         "[L]\r\nCount=1\r\n0=z\r\n\r\n"},
        {"a list we changed is ours whole",
         "[L]\r\nCount=2\r\n0=a\r\n1=b\r\n", "[L]\r\nCount=1\r\n0=a\r\n", "[L]\r\nCount=3\r\n0=a\r\n1=b\r\n2=c\r\n",
         "[L]\r\nCount=1\r\n0=a\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TStoredTextList merged;
        // Arguments are base, ours, theirs, then the list that receives the result.
        MergeOptionsText(ListOf(c.Base), ListOf(c.Ours), ListOf(c.Theirs), merged);
        EXPECT_EQ(merged.Text(), c.Merged);
    }
}

class OptionsFilesMergeWindowTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        // A portable program folder under Home keeps the options files inside the temporary
        // directory.
        UsePortableProgramFolder(Home.Path());
    }
    void TearDown() override
    {
        UsePortableProgramFolder("");
        TMainWindowTest::TearDown();
    }
    // Each window loads the files when made, and that is the base it later merges against.
    std::unique_ptr<TMainForm> NewWindow()
    {
        auto form = std::make_unique<TMainForm>();
        form->OptionsFilesDirectory = Home.Path() + "/Options/";
        form->LoadOptionsFiles();
        return form;
    }
    TTempDir Home;
};

TEST_F(OptionsFilesMergeWindowTest, TwoWindowsOnOneOptionsFolderKeepEachOthersChanges)
{
    Main.reset();
    // A first run writes the files.
    NewWindow()->SaveOptionsFiles();
    auto first = NewWindow();
    auto second = NewWindow();
    // Each changes something of its own: an option, a board, a container.
    ProgramOptions.ShowGrid = true;
    first->Boards.Items[5].Name = "Changed by the first";
    first->Containers[3].AddItem("/first/item", 0);
    first->SaveOptionsFiles();
    ProgramOptions.ShowGrid = false; // the second window has its own idea of the options
    ProgramOptions.ShowHintBar = false;
    second->Boards.Items[7].Name = "Changed by the second";
    second->SaveOptionsFiles();
    const std::string text = Home.ReadFile("Options/Velmordian.ini");
    EXPECT_NE(text.find("ShowGrid=TRUE"), std::string::npos) << "the first window's option";
    EXPECT_NE(text.find("ShowHintBar=FALSE"), std::string::npos) << "the second window's option";
    // Container 3 is stored in the file numbered 04.
    EXPECT_EQ(Home.ReadFile("Options/Containers/04.txt"), "/first/item\r\n");
    // A third window loads the merged files and must see both board names.
    auto third = NewWindow();
    EXPECT_EQ(third->Boards.Items[5].Name, "Changed by the first");
    EXPECT_EQ(third->Boards.Items[7].Name, "Changed by the second");
    EXPECT_TRUE(ShownErrors().empty());
}
