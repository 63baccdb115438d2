#include "user/FormPlacement.h"

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

TEST(FormPlacementTest, RoundTripThroughTheRegistryFile) {
  TempDir dir;
  {
    RegistryStore store(dir.path());
    EXPECT_FALSE(ReadFormPlacement(store));
    ASSERT_TRUE(WriteFormPlacement(store, {-20, 40, 246, 310, FormPlacement::kMaximized, true}));
  }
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
  store.OpenKey(RegRoot::kLocalMachine, kFormPlacementKey)
      ->SetValue(u"Left", kRegSz, RegStringData(u"10"));
  EXPECT_FALSE(ReadFormPlacement(store));
}

}  // namespace
}  // namespace dvel
