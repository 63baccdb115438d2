/*
 * These tests check FilterEditorChange. It takes a field's text before and after an edit, the
 * cursor, a maximum length and a memo flag. It returns the filtered text, the cursor moved to
 * match, and the refused characters in the order they first appear.
 */
#include "pages/EditorText.h"

#include <gtest/gtest.h>

namespace dvel {
namespace {

// Cursors count UTF-16 units. For example, "a|\ab" with the cursor at 4 loses two units before the
// cursor, so the result is "ab" with the cursor at 2. In a memo a line break counts two against
// the limit: "abc\n" needs 5, so it fails a limit of 4 and fits a limit of 5. A refused key moves
// the cursor back before it: "abxc" at 3 becomes "abc" at 2.
TEST(EditorTextTest, InsertionsAreFilteredAndLimited) {
  struct Case {
    const char* name;
    std::u16string before, after;
    std::size_t cursor;
    std::int32_t max;
    bool memo;
    std::u16string text;
    std::size_t new_cursor;
  } cases[] = {
      {"plain typing", u"ab", u"abc", 3, 5, false, u"abc", 3},
      {"typing in the middle", u"ac", u"abc", 2, 5, false, u"abc", 2},
      {"separator and BEL dropped", u"a", u"a|\ab", 4, 0, false, u"ab", 2},
      {"characters Windows-1252 lacks dropped", u"", u"\u20ac\u0141x\U0001F600", 5, 0, false,
       u"\u20acx", 2},
      {"line breaks dropped from a one-line field", u"", u"a\r\nb\nc", 6, 0, false, u"abc", 3},
      {"line breaks of any kind become one in a memo", u"", u"a\r\nb\rc\nd", 8, 0, true,
       u"a\nb\nc\nd", 7},
      {"typing at the limit is refused", u"abc", u"abxc", 3, 3, false, u"abc", 2},
      {"a paste is cut to what fits", u"ab", u"a123b", 4, 4, false, u"a12b", 3},
      {"a memo line break counts two", u"abc", u"abc\nd", 5, 4, true, u"abc", 3},
      {"a memo line break fits exactly", u"abc", u"abc\n", 4, 5, true, u"abc\n", 4},
      {"a longer stored value is kept, typing refused", u"abcdef", u"abcdefg", 7, 3, false,
       u"abcdef", 6},
      {"a longer stored value can be shortened", u"abcdef", u"abcef", 3, 3, false, u"abcef", 3},
      {"replacing a selection within the limit", u"abcd", u"aXYd", 3, 4, false, u"aXYd", 3},
      {"no limit when MaxLength is 0", u"", u"abcdefgh", 8, 0, false, u"abcdefgh", 8},
      // "aa" to "aaa": where the new "a" went is told by the cursor.
      {"repeated characters follow the cursor", u"aa", u"aaa", 1, 0, false, u"aaa", 1},
  };
  // Text is compared with == because gtest cannot print u16string.
  for (const Case& c : cases) {
    const EditorChange change = FilterEditorChange(c.before, c.after, c.cursor, c.max, c.memo);
    EXPECT_TRUE(change.text == c.text) << c.name;
    EXPECT_EQ(change.cursor, c.new_cursor) << c.name;
  }
}

TEST(EditorTextTest, WhatIsDroppedIsToldOnceEachInOrder) {
  struct Case {
    const char* name;
    std::u16string after;
    bool memo;
    std::u16string refused;
  } cases[] = {
      {"nothing dropped", u"abc\u20ac", false, u""},
      {"separator, BEL and a character Windows-1252 lacks", u"a|\a\u03a9b", false, u"|\a\u03a9"},
      {"repeats told once", u"\u03a9x\u03a9|", false, u"\u03a9|"},
      {"a character beyond the first plane whole", u"\U0001F600", false, u"\U0001F600"},
      {"line breaks of a one-line field are not refusals", u"a\r\nb", false, u""},
  };
  for (const Case& c : cases) {
    // Each case starts from empty text with the cursor at the end and a limit of 0, so only
    // filtering can drop characters. The emoji case is two units and is reported whole, not as
    // half a pair.
    const EditorChange change = FilterEditorChange(u"", c.after, c.after.size(), 0, c.memo);
    EXPECT_TRUE(change.refused == c.refused) << c.name;
  }
}

}  // namespace
}  // namespace dvel
