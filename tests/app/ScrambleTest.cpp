#include "app/Scramble.h"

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
