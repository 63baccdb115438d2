#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pages/ListLines.h"

namespace dvel {
namespace {

// Field 0 the title, field 1 a check box outside the list; rows of three fields (check box,
// text, kind-0 label) start at 2, 5 and 8; ListEnd 11.
PageTemplate ListPage() {
  PageTemplate page;
  page.HeaderIntegers[2] = 2;
  page.HeaderIntegers[3] = 11;
  page.HeaderIntegers[4] = 3;
  page.Fields.resize(12);
  const int kinds[] = {1, 6, 6, 1, 0, 6, 1, 0, 6, 1, 0, 1};
  for (std::size_t i = 0; i < page.Fields.size(); ++i) {
    page.Fields[i].Index = int(i);
    page.Fields[i].Kind = kinds[i];
    page.Fields[i].MaxLength = kinds[i] == 0 ? 0 : 20;
    page.Fields[i].Value = "v" + std::to_string(i);
  }
  return page;
}

std::vector<std::string> Values(const PageTemplate& page) {
  std::vector<std::string> values;
  for (const TemplateField& f : page.Fields) values.push_back(f.Value);
  return values;
}

TEST(ListLines, Rows) {
  PageTemplate page = ListPage();
  EXPECT_EQ(ListRowStarts(page), (std::vector<std::int32_t>{2, 5, 8}));
  EXPECT_EQ(ListRowOf(page, 6), 5);
  EXPECT_EQ(ListRowOf(page, 10), 8);
  EXPECT_EQ(ListRowOf(page, 11), -1);
  EXPECT_EQ(ListRowOf(page, 1), -1);
  page.HeaderIntegers[4] = 0;
  EXPECT_TRUE(ListRowStarts(page).empty());
  page.HeaderIntegers[4] = 3;
  page.HeaderIntegers[2] = 11;
  EXPECT_TRUE(ListRowStarts(page).empty());
}

TEST(ListLines, ClearLine) {
  PageTemplate page = ListPage();
  ClearLine(page, 6);
  EXPECT_EQ(page.Fields[5].Value, "0");
  EXPECT_EQ(page.Fields[6].Value, "");
  EXPECT_EQ(page.Fields[7].Value, "v7");
  EXPECT_EQ(page.Fields[8].Value, "v8");
  EXPECT_FALSE(page.PageModified);
  const auto before = Values(page);
  ClearLine(page, 1);  // outside the list area
  EXPECT_EQ(Values(page), before);
}

TEST(ListLines, MoveLines) {
  const auto original = Values(ListPage());
  {
    PageTemplate page = ListPage();
    MoveLineDown(page, 3);
    EXPECT_EQ(page.Fields[2].Value, "v5");
    EXPECT_EQ(page.Fields[5].Value, "v2");
    EXPECT_EQ(page.Fields[3].Value, "v6");
    EXPECT_EQ(page.Fields[4].Value, "v4");  // kind 0 stays
    MoveLineDown(page, 3);                  // same row position: back as it was
    EXPECT_EQ(Values(page), original);
  }
  {
    PageTemplate page = ListPage();
    MoveLineUp(page, 9);
    EXPECT_EQ(page.Fields[5].Value, "v8");
    EXPECT_EQ(page.Fields[9].Value, "v6");
    EXPECT_FALSE(page.PageModified);
  }
  for (auto move : {+1, -1}) {  // the partner row lies outside the list area: nothing moves
    PageTemplate page = ListPage();
    if (move > 0)
      MoveLineDown(page, 8);
    else
      MoveLineUp(page, 2);
    EXPECT_EQ(Values(page), original);
  }
}

// The commands walk the fields there are, not every index a row could span: a row step of
// 2147483647 made "Clear Line" spin for seconds.
TEST(ListLines, AHugeRowStepCostsNothing) {
  PageTemplate page = ListPage();
  page.HeaderIntegers[2] = 2;
  page.HeaderIntegers[3] = 3;
  page.HeaderIntegers[4] = INT32_MAX;
  ClearLine(page, 6);
  EXPECT_EQ(page.Fields[5].Value, "0");
  EXPECT_EQ(page.Fields[11].Value, "");
  EXPECT_EQ(page.Fields[1].Value, "v1");
  MoveLineDown(page, 6);  // one row only: nothing to move to
  EXPECT_EQ(page.Fields[5].Value, "0");
}

TEST(ListLines, CheckAllReachesOutsideTheListButNotTheTitle) {
  PageTemplate page = ListPage();
  page.Fields[0].Kind = kKindCheckBox;
  page.Fields[0].Value = "title";
  CheckAll(page);
  for (std::size_t i : {1u, 2u, 5u, 8u}) EXPECT_EQ(page.Fields[i].Value, "1") << i;
  EXPECT_EQ(page.Fields[0].Value, "title");
  EXPECT_EQ(page.Fields[3].Value, "v3");
  UncheckAll(page);
  for (std::size_t i : {1u, 2u, 5u, 8u}) EXPECT_EQ(page.Fields[i].Value, "0") << i;
  EXPECT_FALSE(page.PageModified);
}

}  // namespace
}  // namespace dvel
