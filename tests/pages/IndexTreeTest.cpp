/*
 * Tests ParseIndexTree and LoadIndexTree, which turn index file text into templates with their
 * pages. Show flattens a tree onto one line so that each case compares a single string, including
 * the image number of every node.
 */
#include "pages/IndexTree.h"

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// The tree as "T[p,q] U[]" text, with each node's image.
std::string Show(const IndexTree& tree) {
  std::string out;
  for (const IndexTreeNode& t : tree) {
    if (!out.empty()) out += ' ';
    // A template's image is taken with false and a page's with true. In these cases a template
    // with pages shows 1, one without pages 0, and a page 3.
    out += t.text + "(" + std::to_string(int(t.Image(false))) + ")[";
    for (std::size_t i = 0; i < t.children.size(); ++i) {
      if (i > 0) out += ',';
      out += t.children[i].text + "(" + std::to_string(int(t.children[i].Image(true))) + ")";
    }
    out += ']';
  }
  return out;
}

TEST(IndexTreeTest, LevelsOrderAndImages) {
  struct Case {
    const char* name;
    std::string file;
    std::string tree;
  } cases[] = {
      {"sorted per level whatever the file order",
       "Tasks\r\nNotes\r\n\tShopping\r\n\tideas\r\n\tCar/Van\r\n",
       "Notes(1)[Car/Van(3),ideas(3),Shopping(3)] Tasks(0)[]"},
      // A title's own leading blanks and tabs are its text, not a deeper level.
      {"leading blanks and tabs of a title stay its text", "Notes\r\n\t\tTabbed\r\n\t  Blank\r\n",
       "Notes(1)[\tTabbed(3),  Blank(3)]"},
      {"lone LF lines, empty lines and no final line break", "A\n\n\tx\r\n\r\nB",
       "A(1)[x(3)] B(0)[]"},
      {"a page line first is a template of its own", "\tOrphan\r\nA\r\n", "A(0)[] Orphan(0)[]"},
      {"missing titles are listed as the file has them", "A\r\n\t?\r\n\t?\r\n", "A(1)[?(3),?(3)]"},
      {"empty file", "", ""},
  };
  // Each case is parsed on its own, and its name is printed if the shown tree differs.
  for (const Case& c : cases) EXPECT_EQ(Show(ParseIndexTree(c.file)), c.tree) << c.name;
}

TEST(IndexTreeTest, EqualNamesKeepTheFileOrder) {
  // The three titles differ only in case, so they keep the order they have in the file.
  const IndexTree tree = ParseIndexTree("A\r\n\tcar\r\n\tCar\r\n\tCAR\r\n");
  ASSERT_EQ(tree.at(0).children.size(), 3u);
  EXPECT_EQ(tree[0].children[0].text, "car");
  EXPECT_EQ(tree[0].children[2].text, "CAR");
  // The count covers templates and pages together: one template and three pages make four.
  EXPECT_EQ(CountIndexNodes(tree), 4u);
}

TEST(IndexTreeTest, UnreadableFileIsNamedInTheError) {
  TempDir dir;
  const auto file = dir.path() / "Pages.idx";
  EXPECT_THROW(
      {
        try {
          LoadIndexTree(file);
        } catch (const IndexFileError& e) {
          EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
          throw;
        }
      },
      IndexFileError);
  WriteFileAtomically(file, "Notes\r\n\tIdeas\r\n");
  EXPECT_EQ(Show(LoadIndexTree(file)), "Notes(1)[Ideas(3)]");
}

}  // namespace
}  // namespace dvel
