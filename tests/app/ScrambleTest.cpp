#include "user/Scramble.h"

#include <gtest/gtest.h>

namespace dvel {
namespace {

TEST(Scramble, RoundTripsEveryPrintableTextAndSkipsEveryNinthPosition) {
  std::string all;
  for (int c = 0x20; c < 0x7F; ++c) all.push_back(static_cast<char>(c));
  std::string s = all;
  ASSERT_TRUE(ScrambleText(s, kDefaultScrambleKey));
  for (std::size_t j = 7; j < s.size(); j += 9) EXPECT_EQ(s[j], all[j]) << j;
  EXPECT_NE(s[0], all[0]);
  ASSERT_TRUE(UnscrambleText(s, kDefaultScrambleKey));
  EXPECT_EQ(s, all);
}

TEST(Scramble, FirstByteTakesTheKeysSecondCharacterAndCycleRestartsPerCall) {
  std::string a = "AA";
  ScrambleText(a, kDefaultScrambleKey);
  EXPECT_EQ(static_cast<unsigned char>(a[0]), static_cast<unsigned char>('A' + 0xF9));
  std::string b = "AA";
  ScrambleText(b, kDefaultScrambleKey);
  EXPECT_EQ(a, b);
}

TEST(Scramble, EmptyTextIsUnchanged) {
  std::string s;
  EXPECT_TRUE(ScrambleText(s, kDefaultScrambleKey));
  EXPECT_TRUE(UnscrambleText(s, kDefaultScrambleKey));
  EXPECT_EQ(s, "");
}

TEST(Scramble, AByteBecomingZeroEndsTheText) {
  // 0x07 + 0xF9 = 0x100: the first byte becomes zero.
  char buf[] = "\x07xyz";
  ScrambleText(buf, kDefaultScrambleKey);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  std::string s = "\x07xyz";
  EXPECT_FALSE(ScrambleText(s, kDefaultScrambleKey));
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace dvel

namespace dvel {
namespace {

// With the default key the only bytes that scramble to zero are 0x00..0x08: no printable
// character, tab, CR or LF can end a stored text early.
TEST(Scramble, DefaultKeyNeverTurnsPrintableTextOrLineBreaksIntoZero) {
  for (int b = 1; b < 256; ++b) {
    const bool printable_or_break = b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b != 0x7F);
    for (std::size_t position = 0; position < 9; ++position) {
      std::string s(position, 'a');
      s.push_back(static_cast<char>(b));
      const bool whole = ScrambleText(s, kDefaultScrambleKey);
      if (printable_or_break) {
        EXPECT_TRUE(whole) << "byte " << b << " at position " << position;
      }
      if (!whole) {
        EXPECT_LE(b, 0x08);
      }
    }
  }
}

}  // namespace
}  // namespace dvel
