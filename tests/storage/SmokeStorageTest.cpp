// Placeholder until the first real tests of this subsystem land; remove it then.
#include <gtest/gtest.h>

TEST(StorageSmoke, Builds) {
  SUCCEED();
}
