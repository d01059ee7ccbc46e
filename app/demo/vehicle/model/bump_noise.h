#pragma once
// The road-surface bump noise of the vehicle model: a 128 x 128 tile of
// values in 0..1 that repeats over the ground plane, built once before main
// from a fixed seed, so every run and machine gets the same table.
#include "tavik/core/math/random.h"
#include "tavik/core/types.h"

namespace tavik {

// Where one tile of the table lies on the ground plane and the range its
// values map to. Passed with every sample, so wheels on several threads can
// sample at once.
struct BumpSampling {
    float originX = 0.0f, originY = 0.0f;
    float extentX = 30.0f, extentY = 30.0f;
    float bumpMin = 0.0f, bumpMax = 1.0f;
};

class BumpNoiseTable {
public:
    static constexpr s32 kSize = 128;

    // Builds the table (fixed seed 0).
    BumpNoiseTable();

    // Wraps both indices: k >= 0 -> k mod n; k < 0 -> n - ((-k) mod n) - 1.
    float Cell(s32 row, s32 column) const;
    // A value between bumpMin and bumpMax, bilinear over the wrapped cells.
    float Sample(float x, float y, const BumpSampling& sampling) const;

    static s32 Wrap(s32 k, s32 n);

    const float* Cells() const { return m_cells; }

private:
    void AddBump(s32 column, s32 row, float amplitude, s32 radius);
    void Smooth();

    float m_cells[kSize * kSize];
};

// The process's table.
const BumpNoiseTable& GetBumpNoiseTable();
float SampleBumpNoise(float x, float y, const BumpSampling& sampling);
float BumpNoiseCell(s32 row, s32 column);

}  // namespace tavik
