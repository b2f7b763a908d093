#include "store/Secret.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kagirio::store {
namespace {

// A password short enough to live inside the string object itself: moving it into a secret
// copies its bytes, and the string it came in must not keep them.
TEST(SecretTest, TakingAShortStringWipesTheStringItCameIn) {
    std::string typed = "hunter2pass";
    const char* const inside = typed.data();
    ASSERT_TRUE(inside >= reinterpret_cast<const char*>(&typed) &&
                inside < reinterpret_cast<const char*>(&typed + 1));
    const Secret secret(std::move(typed));
    EXPECT_EQ(secret.view(), "hunter2pass");
    EXPECT_EQ(std::string_view(inside, 11), std::string_view("\0\0\0\0\0\0\0\0\0\0\0", 11));
}

}  // namespace
}  // namespace kagirio::store
