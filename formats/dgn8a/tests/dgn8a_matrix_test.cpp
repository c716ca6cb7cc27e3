// The transform and its stack.
#include "dgn8a.h"

#include <gtest/gtest.h>

namespace {

TEST(Dgn8Matrix, Placeholder) { dgn8a::Matrix3D m; EXPECT_EQ(m.IsLinearPartZero(), 0); }

}  // namespace
