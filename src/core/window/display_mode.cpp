/*
 * Finds the display mode closest to a wanted size and colour depth, or -1 for an empty list.
 */
#include "tavik/core/os_window.h"

namespace tavik {

int PickDisplayMode(const DisplayMode* modes, u32 count, int width, int height, int currentBitsPerPixel,
                    int desiredRefreshRate) {
    int best = -1;
    u64 bestScore = 0;
    for (u32 i = 0; i < count; ++i) {
        const DisplayMode& m = modes[i];
        const s64 depth = m.bitsPerPixel > currentBitsPerPixel ? m.bitsPerPixel - currentBitsPerPixel
                                                               : currentBitsPerPixel - m.bitsPerPixel;
        const s64 dw = m.width - width;
        const s64 dh = m.height - height;
        // Depth outweighs size here: for 1920x1080 at 32 bits, 1280x720 at 32 scores 539,200 and
        // beats 1920x1080 at 24, which scores 8 << 25, or 268,435,456.
        const u64 score = (static_cast<u64>(depth) << 25) | static_cast<u64>(dw * dw + dh * dh);
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        } else if (score == bestScore && desiredRefreshRate > 0) {
            const s64 mine = m.refreshRate - desiredRefreshRate;
            const s64 theirs = modes[best].refreshRate - desiredRefreshRate;
            // Equal scores go to the nearer refresh rate; for 60, 59 replaces 75, but 61 doesn't
            // replace 59.
            if (mine * mine < theirs * theirs) best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace tavik
