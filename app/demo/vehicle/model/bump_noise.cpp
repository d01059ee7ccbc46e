/*
 * Builds a square, repeating tile of smooth random bumps and samples it at any position. The
 * constructor does all the work once, in a fixed order: clear, add bumps, smooth. Sampling
 * afterwards only reads the cells, blending the four nearest. The generator's seed is constant, so
 * each table has the same contents.
 */
#include "vehicle/model/bump_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavik {

namespace {
constexpr float kAmplitudeScale = 0.001001001f;
constexpr s32 kSmoothRadius = 5;
// The inverse of kSmoothRadius: the weight falls from 1 at the centre to 0 at distance 5. Change
// the two together.
constexpr float kSmoothFalloff = 0.2f;

struct BumpGroup {
    s32 count;
    s32 amplitudeRange;
    s32 radius;
};
// The first group is 10 bumps of radius 20 cells, with amplitudes from 0 to 1999 *
// kAmplitudeScale, about 2.0.
constexpr BumpGroup kBumpGroups[] = {{10, 2000, 20}, {20, 1500, 15}, {50, 600, 5}};
}  // namespace

s32 BumpNoiseTable::Wrap(s32 k, s32 n) {
    // The negative branch is one cell off a true wrap (-1 -> n - 2); the
    // table's contents were tuned with it, so it stays.
    if (k >= 0) return k % n;
    // The result stays in 0 to n - 1: with n = 8, -7 gives 0 and -8 gives 7. The 64-bit cast keeps
    // the negation of the lowest s32 from overflowing.
    return n - static_cast<s32>(-static_cast<s64>(k) % n) - 1;
}

BumpNoiseTable::BumpNoiseTable() {
    std::fill(std::begin(m_cells), std::end(m_cells), 0.0f);
    LcgRandom random(0);
    for (const BumpGroup& g : kBumpGroups) {
        for (s32 i = 0; i < g.count; ++i) {
            // Column, row and amplitude are drawn in this order; swapping the draws or the groups
            // would change the whole table.
            const s32 column = random.Next() % kSize;
            const s32 row = random.Next() % kSize;
            const float amplitude = static_cast<float>(random.Next() % g.amplitudeRange) * kAmplitudeScale;
            AddBump(column, row, amplitude, g.radius);
        }
    }
    Smooth();
}

void BumpNoiseTable::AddBump(s32 column, s32 row, float amplitude, s32 radius) {
    for (s32 i = row - radius; i <= row + radius; ++i) {
        for (s32 j = column - radius; j <= column + radius; ++j) {
            const float di = static_cast<float>(i - row), dj = static_cast<float>(j - column);
            const float g = std::sqrt(di * di + dj * dj) / static_cast<float>(radius);
            // The height falls off as a parabola: with radius 5, a cell 3 away has g = 0.6 and
            // gets 0.64 of the amplitude. Overlapping bumps add up, and wrapping carries a bump
            // over the tile's edge.
            if (g <= 1.001f) m_cells[Wrap(i, kSize) * kSize + Wrap(j, kSize)] += (1.0f - g * g) * amplitude;
        }
    }
}

void BumpNoiseTable::Smooth() {
    // A separate buffer is needed because neighbours must still be read unsmoothed.
    std::vector<float> smoothed(kSize * kSize);
    for (s32 r = 0; r < kSize; ++r) {
        for (s32 q = 0; q < kSize; ++q) {
            float sum = 0.0f, weight = 0.0f;
            for (s32 i = r - kSmoothRadius; i <= r + kSmoothRadius; ++i) {
                for (s32 j = q - kSmoothRadius; j <= q + kSmoothRadius; ++j) {
                    const float di = static_cast<float>(i - r), dj = static_cast<float>(j - q);
                    const float d = std::sqrt(di * di + dj * dj);
                    // Skips the corners of the square, whose weights would be negative: at offset
                    // (5, 5) d is about 7.07 and w about -0.41.
                    if (kSmoothFalloff * d > 1.001f) continue;
                    const float w = 1.0f - kSmoothFalloff * d;
                    sum += w * m_cells[Wrap(i, kSize) * kSize + Wrap(j, kSize)];
                    weight += w;
                }
            }
            // The centre cell weighs 1, so the divisor is never 0. The cap flattens peaks above 1.
            smoothed[r * kSize + q] = std::min(sum / weight, 1.0f);
        }
    }
    std::copy(smoothed.begin(), smoothed.end(), m_cells);
}

float BumpNoiseTable::Cell(s32 row, s32 column) const {
    return m_cells[Wrap(row, kSize) * kSize + Wrap(column, kSize)];
}

namespace {
// v is inside the 32-bit range.
s32 FloorToInt(float v) {
    // The cast truncates towards zero, so negatives need the step down: -2.5 becomes -2, then -3.
    s32 i = static_cast<s32>(v);
    if (static_cast<float>(i) > v) --i;
    return i;
}
}  // namespace

float BumpNoiseTable::Sample(float x, float y, const BumpSampling& p) const {
    const float n = static_cast<float>(kSize);
    // The half-cell shift puts values at cell centres: x = originX gives u = -0.5, halfway between
    // two cells. extentX is the far edge's position, not a width.
    float u = ((x - p.originX) / (p.extentX - p.originX) - 0.5f / n) * n;
    float v = ((y - p.originY) / (p.extentY - p.originY) - 0.5f / n) * n;
    // Beyond the 32-bit range the interpolation weights would overflow:
    // fold such coordinates onto the tile, which repeats anyway.
    const auto fold = [n](float t) {
        if (!std::isfinite(t)) return 0.0f;
        return std::fabs(t) < 2147483648.0f ? t : std::fmod(t, n);
    };
    u = fold(u);
    v = fold(v);
    const s32 c0 = FloorToInt(u), r0 = FloorToInt(v);
    const float fu = u - static_cast<float>(c0), fv = v - static_cast<float>(r0);
    const s32 c1 = c0 == std::numeric_limits<s32>::max() ? c0 : c0 + 1;
    const s32 r1 = r0 == std::numeric_limits<s32>::max() ? r0 : r0 + 1;
    // Bilinear blend whose weights sum to 1: with fu = 0.25 and fv = 0.5, both c0 cells weigh
    // 0.375 and both c1 cells 0.125.
    const float value = ((1.0f - fv) * Cell(r0, c0) + fv * Cell(r1, c0)) * (1.0f - fu) +
                        ((1.0f - fv) * Cell(r0, c1) + fv * Cell(r1, c1)) * fu;
    return p.bumpMin + (p.bumpMax - p.bumpMin) * value;
}

}  // namespace tavik
