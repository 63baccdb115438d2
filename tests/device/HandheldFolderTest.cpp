/*
 * Tests where the handheld folder comes from. A string value "Handheld" under the registry key
 * gives the folder: an absolute path is kept as it is, a relative one goes under the data
 * directory, and a missing, empty or non-string value falls back to data/Handheld.
 */
#include "device/handheld/HandheldFolder.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// Each character becomes two bytes, low byte first, followed by a terminating zero character, as a
// REG_SZ value holds it.
std::string Utf16Data(std::u16string_view text) {
  std::string data;
  for (const char16_t c : text) {
    data.push_back(static_cast<char>(c & 0xFF));
    data.push_back(static_cast<char>(c >> 8));
  }
  return data + std::string(2, '\0');
}

TEST(HandheldFolderTest, ComesFromTheRegistryOrDefaultsToTheDataDirectory) {
  TempDir dir;
  RegistryStore registry(dir.path() / "reg");
  const std::filesystem::path data = dir.path() / "data";
  EXPECT_EQ(HandheldFolder(registry, data), data / "Handheld");

  auto key = registry.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
  ASSERT_TRUE(key);
  struct Case {
    std::u16string value;
    std::filesystem::path folder;
  };
  const Case cases[] = {
      {u"/srv/handheld", "/srv/handheld"},
      {u"sim", data / "sim"},
      {u"", data / "Handheld"},
  };
  for (const Case& c : cases) {
    key->SetValue(u"Handheld", kRegSz, Utf16Data(c.value));
    EXPECT_EQ(HandheldFolder(registry, data), c.folder);
  }
  // A DWORD value is ignored even though the key exists.
  key->SetValue(u"Handheld", kRegDword, std::string(4, '\1'));
  EXPECT_EQ(HandheldFolder(registry, data), data / "Handheld");
}

}  // namespace
}  // namespace dvel
