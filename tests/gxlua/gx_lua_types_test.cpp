#include <gtest/gtest.h>

#include "lua_support.h"
#include "tavik/gx/gx_lua.h"

namespace tavik::test {
namespace {
TEST(GxLuaTypes, Placeholder) { EXPECT_GT(GxLuaTypes().Size(), 0u); }
}  // namespace
}  // namespace tavik::test
