#include <gtest/gtest.h>

#include "platform/Hex.h"
#include "platform/Unicode.h"

namespace dvel {
namespace {

// One rule for every conversion: what is not well formed is refused, never replaced, so that
// two different texts can never become one.
TEST(Unicode, IllFormedTextIsRefusedNotReplaced) {
  EXPECT_EQ(Utf8ToWide("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"),
            u"Gr\u00FC\u00DF \u20AC \U0001F600");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  for (const std::string_view bad :
       {"\xFF", "a\xC3", "\xC0\xAF" /* overlong "/" */, "\xED\xA0\x80" /* a surrogate */}) {
    EXPECT_THROW(Utf8ToWide(bad), EncodingError) << bad;
  }
  for (const std::u16string& bad :
       {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z"), std::u16string(u"\xDC00\xD800")}) {
    EXPECT_THROW(WideToUtf8(bad), EncodingError);
  }
  // Messages still show what they name.
  EXPECT_EQ(WideToDisplayUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
}

TEST(Hex, OneWayToWriteAndReadBytes) {
  EXPECT_EQ(ToHex(std::string("\x00\x7F\xAB", 3)), "007fab");
  EXPECT_EQ(ToHex("\xAB", HexCase::kUpper), "AB");
  EXPECT_EQ(HexNumber(0x12345678u), "12345678");
  EXPECT_EQ(HexNumber(7, 8), "00000007");
  EXPECT_EQ(FromHex("00 7f,AB", " ,"), std::string("\x00\x7F\xAB", 3));
  EXPECT_EQ(FromHex("", ""), "");
  EXPECT_EQ(FromHex("abc"), std::nullopt);
  EXPECT_EQ(FromHex("ag"), std::nullopt);
  EXPECT_EQ(FromHex("a b"), std::nullopt);
}

}  // namespace
}  // namespace dvel
