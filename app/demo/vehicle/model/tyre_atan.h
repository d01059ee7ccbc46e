#pragma once
// Arc tangent equal, bit for bit, to the C library's atanf on every float
// (in the default mode and with flush-to-zero and denormals-are-zero), so the
// tyre formula can take four at once and still give the results it gave one
// call at a time.
namespace tavik {

float TyreAtan(float x);
// out[i] = TyreAtan(in[i]); in and out may be the same array.
void TyreAtan4(const float in[4], float out[4]);

}  // namespace tavik
