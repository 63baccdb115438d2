#include "storage/rsUtils.h"

#include <gtest/gtest.h>

namespace dvel {
namespace {

TEST(CodePage, EveryByteSurvivesNarrowWideNarrow) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(WideToNarrow(NarrowToWide(all)), all);
}

TEST(CodePage, EuroSignAndUndefinedBytes) {
  EXPECT_EQ(NarrowToWide("\x80"), u"\u20AC");
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(NarrowToWide(std::string(1, static_cast<char>(b)))[0], char16_t{b});
  EXPECT_EQ(NarrowToWide("\xF8\xFF"), u"\u00F8\u00FF");
}

TEST(CodePage, CharacterOutsideWindows1252IsAnErrorNotASubstitute) {
  EXPECT_THROW(WideToNarrow(u"a\u4E2Db"), CodePageError);
  EXPECT_FALSE(IsNarrowable(u"\u0100"));
  EXPECT_TRUE(IsNarrowable(u"\u20ACabc"));
}

TEST(NameComparison, IgnoresCaseButNotAccents) {
  EXPECT_EQ(CompareNames(u"Data", u"data"), 0);
  EXPECT_NE(CompareNames(u"resume", u"r\u00E9sum\u00E9"), 0);
  EXPECT_LT(CompareNames(u"alpha", u"Beta"), 0);
  EXPECT_LT(CompareNames(u"Beta", u"gamma"), 0);
}

}  // namespace
}  // namespace dvel
