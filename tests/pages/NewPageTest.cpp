#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

class NewPageTest : public PageBookTest {
 protected:
  void SetUp() override {
    clock.SetToday(std::chrono::year{2005} / 12 / 14);
    book.LoadTemplate("Car");
  }
};

TEST_F(NewPageTest, CreatesAnEmptyPageWithTheTitle) {
  book.ClickField(2);
  book.EditKeyUp("old");  // unsaved edit of the page shown: saved first
  ui.title_answers = {std::string("Diary 14/12/2005")};
  EXPECT_TRUE(book.CreateNewPage());
  ASSERT_EQ(ui.title_suggestions.size(), 1u);
  EXPECT_EQ(ui.title_suggestions[0],
            (std::vector<std::string>{"Car", "Car 14/12/2005", "14/12/2005", "W/c 12/12/2005",
                                      "W/e 18/12/2005"}));
  EXPECT_EQ(StoredRecord("Car.sho", "Car 1"), "Car 1|old|~|");
  EXPECT_EQ(StoredRecord("Car.sho", "Diary 14_12_2005"), "Diary 14/12/2005|~|~|");
  EXPECT_EQ(Values(), (std::vector<std::string>{"Diary 14/12/2005", "", "", ""}));
  EXPECT_EQ(book.RecordList(), (std::vector<std::string>{"Car 1", "Diary 14/12/2005"}));
  EXPECT_FALSE(book.Template().PageModified);
}

TEST_F(NewPageTest, ExistingEmptyAndCancelledTitles) {
  PutPage("Car.sho", "W/c 12/12/2005", "W/c 12/12/2005|");
  ui.title_answers = {std::string("W/c 12/12/2005"), std::string("w_C 12\\12/2005"),
                      std::string(""), std::string("|"), std::nullopt};
  EXPECT_FALSE(book.CreateNewPage());
  ASSERT_EQ(ui.messages.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(ui.messages[i].text, "That page already exists\nPlease choose another name");
    EXPECT_EQ(ui.messages[i].caption, "Page Exists");
    EXPECT_EQ(ui.messages[i].icon, MsgIcon::kNone);
    EXPECT_EQ(ui.messages[i].buttons, kMsgOk);
  }
  for (int i : {2, 3}) {
    EXPECT_EQ(ui.messages[i].text, "Please enter a title for this page");
    EXPECT_EQ(ui.messages[i].caption, "New Page");
  }
  EXPECT_EQ(ui.title_suggestions.size(), 5u);  // the dialog came back each time
  EXPECT_EQ(Sections("Car.sho"), (std::vector<std::string>{"Car 1", "W_c 12_12_2005"}));
}

// A title longer than the title field holds is refused with the reason, never cut: a cut title
// could name an existing page, and the user would not find the page under the title typed.
TEST_F(NewPageTest, ALongTitleIsRefusedNotCut) {
  PutPage("Car.sho", "12345678901234567890", "12345678901234567890|keep|~|");
  ui.title_answers = {std::string("12345678901234567890 and more"), std::string("x")};
  EXPECT_TRUE(book.CreateNewPage());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, TitleTooLongText(20));
  EXPECT_EQ(ui.title_suggestions.size(), 2u);
  EXPECT_EQ(StoredRecord("Car.sho", "12345678901234567890"), "12345678901234567890|keep|~|");
  EXPECT_EQ(Values()[0], "x");
  EXPECT_EQ(Sections("Car.sho"), (std::vector<std::string>{"12345678901234567890", "Car 1", "x"}));
}

TEST_F(NewPageTest, NewPageButtonOnANeverOpenedTemplate) {
  const IndexNode node{"Form", std::nullopt};
  index.Select(&node);
  ui.title_answers = {std::nullopt, std::string("Second")};
  EXPECT_FALSE(index.NewPage());  // cancelled: the first page exists all the same
  EXPECT_EQ(Sections("Form.sho"), std::vector<std::string>{"Form 1"});
  EXPECT_TRUE(index.NewPage());
  EXPECT_EQ(Sections("Form.sho"), (std::vector<std::string>{"Form 1", "Second"}));
  EXPECT_EQ(book.TemplateName(), "Form");
}

}  // namespace
}  // namespace dvel
