#pragma once
// Element animations of the results screens: one record per animated
// element, in the screens' element order. Constant tables, no start-up code.
#include <array>

#include "tavik/core/types.h"

namespace tavik {

struct ElementAnimation {
    float start = 0.0f;  // starting value of the element's offset
    float rate = 8.0f;
    float scale = 1.0f;
    float time = 0.12f;  // seconds
    u8 flags[2] = {0, 0};
};

namespace internal {
struct AnimationRun {
    float start;
    u32 count;
};
// Runs of plain records, then the six flagged records every table ends with.
template <u32 kCount, u32 kRuns>
constexpr std::array<ElementAnimation, kCount> BuildResultsAnimation(const AnimationRun (&runs)[kRuns]) {
    constexpr u8 kTailFlags[6][2] = {{1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}};
    std::array<ElementAnimation, kCount> out{};
    u32 k = 0;
    for (const AnimationRun& run : runs)
        for (u32 i = 0; i < run.count; ++i) out[k++].start = run.start;
    for (u32 i = 0; i < 6; ++i, ++k) {
        out[k].start = -1.0f;
        out[k].flags[0] = kTailFlags[i][0];
        out[k].flags[1] = kTailFlags[i][1];
        if (i == 1 || i == 4) out[k].time = 0.1f;
    }
    if (k != kCount) throw "the runs and the flagged tail do not fill the table";
    return out;
}
}  // namespace internal

inline constexpr auto kResultsAnimationFirst =
    internal::BuildResultsAnimation<19>({{1.0f, 1}, {0.5f, 2}, {0.0f, 4}, {-0.5f, 2}, {-1.0f, 4}});
inline constexpr auto kResultsAnimationSecond =
    internal::BuildResultsAnimation<25>({{1.0f, 2}, {0.5f, 2}, {0.0f, 6}, {1.0f, 9}});
inline constexpr auto kResultsAnimationThird =
    internal::BuildResultsAnimation<23>({{1.0f, 13}, {-0.5f, 2}, {-1.0f, 2}});

}  // namespace tavik
