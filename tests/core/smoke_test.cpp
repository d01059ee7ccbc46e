/*
 * Passes unconditionally, so a run shows that the test binary links and starts.
 */
#include <gtest/gtest.h>
TEST(Smoke, Runs) { SUCCEED(); }
