/*
 * Checks the zoom steps and how the zoom is kept in the registry. ZoomedIn and ZoomedOut move
 * between steps from 100 to 300 and stop at either end. ReadPageZoom gives 100 when nothing usable
 * is stored and clamps a stored DWORD into the range 100 to 300.
 */
#include "user/PageZoom.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace dvel {
namespace {

TEST(PageZoomTest, StepsRunFrom100To300AndStopAtEitherEnd) {
  const struct {
    int from, in, out;
  } cases[] = {
      {100, 125, 100}, {125, 150, 100}, {200, 250, 175}, {250, 300, 200},
      {300, 300, 250}, {180, 200, 175},  // a value between steps goes to the next one each way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ZoomedIn(c.from), c.in);
    EXPECT_EQ(ZoomedOut(c.from), c.out);
  }
}

TEST(PageZoomTest, RememberedInTheRegistryAndReadWithinItsRange) {
  TempDir dir;
  {
    RegistryStore registry(dir.path());
    // With nothing stored yet, the zoom reads as 100.
    EXPECT_EQ(ReadPageZoom(registry), 100);
    ASSERT_TRUE(WritePageZoom(registry, 175));
  }
  RegistryStore registry(dir.path());
  EXPECT_EQ(ReadPageZoom(registry), 175);

  // Bad values are written straight into the key. A value that is too large or too small is
  // clamped, while a string or a DWORD only two bytes long reads as the default 100.
  auto key = registry.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
  const struct {
    std::uint32_t type;
    std::string data;
    int read;
  } cases[] = {
      {kRegDword, std::string("\x58\x02\0\0", 4), 300},  // 600: too large
      {kRegDword, std::string("\x0A\0\0\0", 4), 100},    // 10: too small
      {kRegDword, std::string("\xFF\xFF\xFF\xFF", 4), 300},
      {kRegSz, RegStringData(u"200"), 100},  // not a DWORD
      {kRegDword, std::string("\xC8\0", 2), 100},
  };
  for (const auto& c : cases) {
    key->SetValue(u"PageZoom", c.type, c.data);
    EXPECT_EQ(ReadPageZoom(registry), c.read);
  }
}

}  // namespace
}  // namespace dvel
