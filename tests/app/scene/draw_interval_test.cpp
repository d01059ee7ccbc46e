#include <gtest/gtest.h>

#include "scene/game_scene.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// The launch option holds only where no display shows the run, and says
// which it did once; 1 leaves the interval alone and says nothing.
TEST(UnwatchedDrawInterval, TheLaunchOptionHoldsOnlyWhereNoDisplayShowsTheRun) {
    struct Case {
        s32 every;
        bool onDisplay;
        int interval;
        const char* line;
    };
    const Case cases[] = {
        {4, false, 4, "it draws one frame in 4"},
        {4, true, 1, "drawevery 4 ignored"},
        {1, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        g_unwatchedDrawInterval = 1;
        LogCapture log;
        SetUnwatchedDrawInterval(c.every, c.onDisplay);
        EXPECT_EQ(int(g_unwatchedDrawInterval), c.interval) << c.every << (c.onDisplay ? " on a display" : "");
        EXPECT_EQ(log.Lines().size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1) << c.line;
        }
    }
    g_unwatchedDrawInterval = 1;
}

}  // namespace
}  // namespace tavik::test
