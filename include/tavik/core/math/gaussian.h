#pragma once
#include "tavik/core/types.h"

namespace tavik {

class Scope;

// Taps of a Gaussian blur that samples between texel pairs with bilinear
// filtering: coefficient and texel offset per tap, the centre tap first. The
// centre plus every side tap counted twice sums to 1.
struct GaussianWeights {
    float* coefficients;
    float* offsets;
    u32 size;
};

// (kernelSize + 1) / 2 + 1 taps allocated in scope. A sigma of 0 or less is a
// single centre texel.
GaussianWeights GetBilinearFilterGaussianWeights(Scope& scope, int kernelSize, float sigma);

}  // namespace tavik
