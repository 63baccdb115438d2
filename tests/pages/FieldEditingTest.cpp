#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

class FieldEditingTest : public PageBookTest {
 protected:
  void SetUp() override { book.LoadTemplate("Form"); }
};

TEST_F(FieldEditingTest, WhichActionsMarkThePageModified) {
  struct Case {
    const char* action;
    std::function<void(PageBook&)> run;
    bool modified;
  };
  const Case cases[] = {
      {"text key, same text",
       [](PageBook& b) {
         b.ClickField(4);
         b.EditKeyUp(b.CurrentField()->Value);
       },
       true},
      {"memo key",
       [](PageBook& b) {
         b.ClickField(3);
         b.MemoKeyUp("a");
       },
       true},
      {"choice",
       [](PageBook& b) {
         b.ClickField(2);
         b.ChooseComboItem("07");
       },
       true},
      // What the page shows is what is saved: every change of a value marks the page.
      {"check box toggle", [](PageBook& b) { b.ClickField(1); }, true},
      {"check all", [](PageBook& b) { b.CheckAll(); }, true},
      {"uncheck all, an empty box becoming \"0\"", [](PageBook& b) { b.UncheckAll(); }, true},
      {"computed times", [](PageBook& b) { b.ComputeTimeFields(); }, false},
      {"clear line outside a list area: nothing changes",
       [](PageBook& b) {
         b.ClickField(4);
         b.ClearLine();
       },
       false},
      {"clear field of an empty field",
       [](PageBook& b) {
         b.ClickField(4);
         b.ClearField();
       },
       false},
      {"clear field of a title",
       [](PageBook& b) {
         b.ClickField(0);
         b.ClearField();
       },
       true},
  };
  for (const Case& c : cases) {
    book.ReleaseTemplate();
    book.LoadTemplate("Form");
    c.run(book);
    EXPECT_EQ(book.Template().PageModified, c.modified) << c.action;
  }
}

TEST_F(FieldEditingTest, EditorsCopyCleanValues) {
  book.ClickField(4);
  book.EditKeyUp("a|b\r\nc");
  EXPECT_EQ(book.CurrentField()->Value, "abc");
  book.ClickField(3);
  book.MemoKeyUp("one\ntwo|");
  EXPECT_EQ(book.CurrentField()->Value, "one\r\ntwo");
  book.ClickField(2);
  book.ChooseComboItem("2050");  // longer than the day field's two characters: stored whole
  EXPECT_EQ(book.CurrentField()->Value, "2050");
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(StoredRecord("Form.sho", "Form 1"), "Form 1|~|2050|one\r\ntwo|abc|");
}

TEST_F(FieldEditingTest, LoadingAnotherTemplateLeavesNoCurrentFieldForTheEditors) {
  book.ClickField(3);  // the memo of Form
  book.LoadTemplate("Car");
  EXPECT_EQ(book.CurrentField(), nullptr);
  const std::vector<std::string> before = Values();
  book.MemoKeyUp("typed after the switch");
  book.EditKeyUp("typed after the switch");
  book.ChooseComboItem("typed after the switch");
  EXPECT_EQ(Values(), before);
  EXPECT_FALSE(book.Template().PageModified);
}

TEST_F(FieldEditingTest, ClicksOpenEditorsByKind) {
  struct Case {
    std::int32_t x, y;
    std::vector<std::int32_t> hits;
  };
  const Case cases[] = {
      {10, 10, {0}}, {0, 10, {}}, {100, 10, {}}, {10, 18, {}}, {99, 17, {0}}, {10, 170, {4}},
  };
  for (const Case& c : cases) EXPECT_EQ(book.HitTest(c.x, c.y), c.hits) << c.x << "," << c.y;
  EXPECT_EQ(book.ClickField(0), FieldEditor::kText);
  EXPECT_EQ(book.ClickField(2), FieldEditor::kChoiceList);
  EXPECT_EQ(book.ClickField(3), FieldEditor::kMemo);
  EXPECT_EQ(book.ClickField(5), FieldEditor::kNone);
  EXPECT_EQ(book.ClickField(9), FieldEditor::kNone);
  EXPECT_EQ(book.CurrentField()->Index, 5);
  // The check box: "1" becomes "0", anything else "1".
  for (const char* before : {"", "1", "0", "x"}) {
    book.ClickField(1);
    const_cast<TemplateField*>(book.CurrentField())->Value = before;
    EXPECT_EQ(book.ClickField(1), FieldEditor::kToggled);
    EXPECT_EQ(book.CurrentField()->Value, std::string(before) == "1" ? "0" : "1") << before;
  }
}

TEST_F(FieldEditingTest, ChoiceLists) {
  struct Case {
    std::int32_t kind;
    const char* first;
    const char* last;
    std::size_t count;
  };
  // Hours and minutes are a clock's: 09:00 and 00:30 can be chosen.
  const Case cases[] = {{kKindDay, "01", "31", 31},
                        {kKindMonth, "Jan", "Dec", 12},
                        {kKindYear, "2000", "2050", 51},
                        {kKindHour, "00", "23", 24},
                        {kKindMinute, "00", "59", 60}};
  for (const Case& c : cases) {
    const std::vector<std::string> items = PageBook::ChoicesFor(c.kind);
    ASSERT_EQ(items.size(), c.count) << c.kind;
    EXPECT_EQ(items.front(), c.first) << c.kind;
    EXPECT_EQ(items.back(), c.last) << c.kind;
  }
  EXPECT_EQ(PageBook::ChoicesFor(kKindHour)[9], "09");
  EXPECT_EQ(book.TemplateChoices(), (std::vector<std::string>{"Car", "Form"}));
}

// Pages stored when the lists ran 01-24 may hold "24", and other writers anything: such a value
// is shown and kept as it is until the user chooses another.
TEST_F(FieldEditingTest, StoredValueOutsideTheChoicesIsKept) {
  WriteTemplate("Clock.sho", "Clock",
                {"1,0,0,100,18,0,0, ,20,0,0,0", "13,0,20,30,18,0,0, ,2,0,0,0",
                 "14,40,20,30,18,0,0, ,2,0,0,0", "1,0,40,100,18,0,0, ,5,0,0,0"});
  book.LoadTemplate("Clock");
  PutPage("Clock.sho", "Late", "Late|24|75|~|");
  ASSERT_TRUE(book.LoadPage("Late"));
  EXPECT_EQ(Values(), (std::vector<std::string>{"Late", "24", "75", ""}));
  // Opening the list and closing it without a choice changes nothing.
  EXPECT_EQ(book.ClickField(1), FieldEditor::kChoiceList);
  book.CloseEditor();
  book.ClickField(3);
  book.EditKeyUp("note");
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(StoredRecord("Clock.sho", "Late"), "Late|24|75|note|");
  book.ClickField(2);
  book.ChooseComboItem("00");
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(StoredRecord("Clock.sho", "Late"), "Late|24|00|note|");
}

// A check mark is a change like any other: switching pages saves it.
TEST_F(FieldEditingTest, CheckMarksAreSavedWhenSwitchingPages) {
  PutPage("Form.sho", "Other", "Other|0|~|~|~|");
  book.CheckAll();
  EXPECT_EQ(Values()[1], "1");
  ASSERT_TRUE(book.ShowPageTitled("Other"));
  EXPECT_EQ(StoredRecord("Form.sho", "Form 1"), "Form 1|1|~|~|~|");
  ASSERT_TRUE(book.ShowPageTitled("Form 1"));
  EXPECT_EQ(Values()[1], "1");
}

TEST_F(FieldEditingTest, ListCommandsWorkOnTheClickedRow) {
  // Rows of (check box, text) from field 1, stride 2, end 5: rows 1-2 and 3-4.
  WriteTemplate(
      "List.sho", "List",
      {"1,0,0,100,18,0,0, ,20,0,0,0", "6,0,20,20,18,0,0, ,1,0,0,0", "1,20,20,100,18,0,0, ,9,0,0,0",
       "6,0,40,20,18,0,0, ,1,0,0,0", "1,20,40,100,18,0,0, ,9,0,0,0"},
      "0,0,1,5,2");
  book.ReleaseTemplate();
  book.LoadTemplate("List");
  book.ClickField(1);
  book.ClickField(2);
  book.EditKeyUp("first");
  book.ClickField(4);
  book.EditKeyUp("second");
  book.ClickField(2);
  const std::vector<std::string> before = Values();
  book.MoveLineDown();
  EXPECT_EQ(Values(), (std::vector<std::string>{"List 1", "", "second", "1", "first"}));
  book.MoveLineDown();
  EXPECT_EQ(Values(), before);
  book.ClearLine();
  EXPECT_EQ(Values(), (std::vector<std::string>{"List 1", "0", "", "", "second"}));
}

// The keyboard reaching a field: it becomes the one the Edit and List commands work on, the
// editor open before lets go of its field, and nothing is toggled.
TEST_F(FieldEditingTest, SelectingAFieldMakesItCurrentWithoutActingOnIt) {
  book.ClickField(4);
  book.EditKeyUp("typed");
  book.SelectField(1);
  EXPECT_EQ(book.CurrentField()->Index, 1);
  EXPECT_EQ(Values()[1], "");
  book.EditKeyUp("late key of the old editor");
  EXPECT_EQ(Values()[4], "typed");
  book.CheckAll();
  book.ClearField();
  EXPECT_EQ(Values()[1], "0");
  book.SelectField(99);
  EXPECT_EQ(book.CurrentField()->Index, 1);
}

}  // namespace
}  // namespace dvel
