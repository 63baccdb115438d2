/*
 * Checks that a window's placement round-trips through the registry file, and that a value stored
 * with the wrong type makes the whole placement read as missing. It then checks FitOnScreens,
 * which takes a saved rectangle and a list of screen work areas and returns where the window
 * should open. All rectangles here are left, top, width, height.
 */
#include "user/FormPlacement.h"

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"
#include "user/ScreenFit.h"

namespace dvel {
namespace {

TEST(FormPlacementTest, RoundTripThroughTheRegistryFile) {
  TempDir dir;
  {
    RegistryStore store(dir.path());
    // A fresh store holds no placement, so the read returns nothing.
    EXPECT_FALSE(ReadFormPlacement(store));
    // A negative left edge of -20 has to be stored and read back as negative.
    ASSERT_TRUE(WriteFormPlacement(store, {-20, 40, 246, 310, FormPlacement::kMaximized, true}));
  }
  // A second store on the same folder reads what the first one wrote, so the values went through
  // the file.
  RegistryStore store(dir.path());
  const std::optional<FormPlacement> p = ReadFormPlacement(store);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Left, -20);
  EXPECT_EQ(p->Top, 40);
  EXPECT_EQ(p->Width, 246);
  EXPECT_EQ(p->Height, 310);
  EXPECT_EQ(p->WindowState, FormPlacement::kMaximized);
  EXPECT_TRUE(p->Topmost);
}

TEST(FormPlacementTest, ValuesOfTheWrongTypeCountAsMissing) {
  TempDir dir;
  RegistryStore store(dir.path());
  ASSERT_TRUE(WriteFormPlacement(store, {1, 2, 3, 4, 0, false}));
  // Left is overwritten with the string "10" instead of a number. That one bad value makes
  // ReadFormPlacement return nothing at all.
  store.OpenKey(RegRoot::kLocalMachine, kFormPlacementKey)
      ->SetValue(u"Left", kRegSz, RegStringData(u"10"));
  EXPECT_FALSE(ReadFormPlacement(store));
}

TEST(FitOnScreensTest, PutsTheWindowWholeOnAScreenMovingItNoFurtherThanItMust) {
  const ScreenRect primary{0, 0, 1024, 740};    // 1024 by 768 less a panel at the bottom
  const ScreenRect right{1024, 0, 1280, 1024};  // a second screen to its right
  const ScreenRect half{0, 0, 512, 370};        // the primary screen at scale factor 2
  const struct {
    const char* what;
    ScreenRect saved;
    std::vector<ScreenRect> areas;
    ScreenRect expected;
  } cases[] = {
      {"whole on the screen: exactly where it was",
       {498, 440, 248, 290},
       {primary},
       {498, 440, 248, 290}},
      {"whole on the second screen",
       {1500, 600, 248, 331},
       {primary, right},
       {1500, 600, 248, 331}},
      {"touching the corner of the area", {776, 409, 248, 331}, {primary}, {776, 409, 248, 331}},
      {"past the right and bottom edges", {900, 600, 248, 331}, {primary}, {776, 409, 248, 331}},
      {"above and left of the screen", {-100, -30, 248, 331}, {primary}, {0, 0, 248, 331}},
      {"saved at scale 1, opened at scale 2", {700, 400, 248, 331}, {half}, {264, 39, 248, 331}},
      {"taller than the area: the title bar in reach",
       {100, 200, 248, 500},
       {half},
       {100, 0, 248, 500}},
      {"its screen is gone: onto the primary one",
       {2500, 300, 248, 331},
       {primary},
       {776, 300, 248, 331}},
      {"on the second screen's left edge: onto the one it overlaps most",
       {950, 100, 248, 331},
       {primary, right},
       {1024, 100, 248, 331}},
      {"no screens known", {-5000, 9, 248, 331}, {}, {-5000, 9, 248, 331}},
  };
  // Past the edges: 1024 - 248 = 776 and 740 - 331 = 409 put the window against the area's corner.
  // At scale 2 the same sums give 512 - 248 = 264 and 370 - 331 = 39. A window 500 high cannot fit
  // in 370, so its top goes to 0. A window at 950 overlaps the primary area by 74 pixels and the
  // second by 174, so it moves to 1024.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitOnScreens(c.saved, c.areas), c.expected);
  }
}

}  // namespace
}  // namespace dvel
