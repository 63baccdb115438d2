// velctl's settings and registry commands in-process, on a registry and a data directory of
// their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "tests/app/VelctlFixture.h"
#include "tests/support/TempDir.h"
#include "tools/velctl/Numbers.h"
#include "tools/velctl/Velctl.h"

namespace dvel::velctl {
namespace {

// Each row gives a text, whether hexadecimal is allowed, and the value expected, or none for a
// refusal. "010" is ten, not octal eight. "0x10" is refused when hex is not allowed. Only one
// leading minus counts as a sign, so "+5", "--5" and "-+5" are refused. Spaces at either end are
// refused, as are the empty text and "0x" with no digits. Twenty nines overflow an int64 and are
// refused rather than cut short.
TEST(VelctlNumbers, OneWayToReadANumber) {
  const struct {
    const char* text;
    bool hex;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"5", false, 5},    {"-5", false, -5},  {"010", false, 10},
      {"0x10", true, 16}, {"0X1f", true, 31}, {"0x10", false, std::nullopt},
      {"--5", false, {}}, {"+5", false, {}},  {"-+5", false, {}},
      {" 5", false, {}},  {"5 ", false, {}},  {"", false, {}},
      {"0x", true, {}},   {"0x-1", true, {}}, {"99999999999999999999", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber<std::int64_t>(c.text, c.hex), c.value) << c.text;
  }
  // The target type sets the range: an unsigned type refuses any minus, and 2147483648 is one past
  // the int32 maximum.
  EXPECT_EQ(ParseNumber<std::uint32_t>("-1"), std::nullopt);
  EXPECT_EQ(ParseNumber<std::int32_t>("2147483648"), std::nullopt);
}

using VelctlSettingsTest = VelctlFixture;

// Numbers read one way: decimal unless "0x" says hexadecimal, never octal.
TEST_F(VelctlSettingsTest, RegistryDwordsAreDecimalOrHex) {
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Test";
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {{"010", "10"}, {"0x10", "16"}, {"-1", "4294967295"}, {"4294967295", "4294967295"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Run({"registry", "set", key, "n", "dword", c.text}).code, 0);
    EXPECT_EQ(Run({"registry", "get", key, "n"}).out, std::string(c.stored) + "\n");
  }
  // Each of these exits 1: 4294967296 and 0x100000000 are 2^32, -2147483649 is one below the int32
  // minimum, "1e3" has no exponent form, and "0x" has no digits.
  for (const char* bad : {"4294967296", "0x100000000", "-2147483649", "1e3", "0x"}) {
    EXPECT_EQ(Run({"registry", "set", key, "n", "dword", bad}).code, 1) << bad;
  }
  // The refused sets left the value stored by the last case that succeeded.
  EXPECT_EQ(Run({"registry", "get", key, "n"}).out, "4294967295\n");
  // A key path the registry does not take exits 64, as a usage error does; a value name that is
  // absent exits 3.
  EXPECT_EQ(Run({"registry", "get", "HKLM\\x", "n"}).code, 64);
  EXPECT_EQ(Run({"registry", "get", key, "missing"}).code, 3);
}

TEST_F(VelctlSettingsTest, ColoursAreDecimalOrHex) {
  const std::string data = (dir.path() / "data").string();
  // 0x00ff00 is 65280, the fieldColor of slot 1; "010" is ten, the borderColor of slot 2.
  ASSERT_EQ(Run({"--data-dir", data, "settings", "set-color", "1", "0x00ff00"}).code, 0);
  ASSERT_EQ(Run({"--data-dir", data, "settings", "set-color", "2", "010"}).code, 0);
  const Result shown = Run({"--data-dir", data, "settings", "show"});
  EXPECT_NE(shown.out.find("\"fieldColor\":65280,\"borderColor\":10,"), std::string::npos)
      << shown.out;
  // "--" stops "-5" from being read as an option, so it reaches the number check. 0x1ffffffff
  // needs 33 bits.
  for (const char* bad : {"-5", "0x1ffffffff", "12z"}) {
    EXPECT_EQ(Run({"--data-dir", data, "settings", "set-color", "1", "--", bad}).code, 1) << bad;
  }
  // Slot 4 is refused with exit 1.
  EXPECT_EQ(Run({"--data-dir", data, "settings", "set-color", "4", "1"}).code, 1);
}

}  // namespace
}  // namespace dvel::velctl
