#pragma once
// Building an option word from a technique's named options. Free functions
// beside the OptionMask record, so the record's header stays as it is for
// everything that only carries option words.
#include "tavik/gx/shader_pack.h"

namespace tavik::gx {

// Sets technique's option of that exact name to value (clamped to the
// option's range); false when the technique has no such option.
bool OptionMaskTrySet(OptionMask& options, const Technique& technique, const char* name, s32 value);
// OptionMaskTrySet for an option the technique must have (asserts "ok").
void OptionMaskSet(OptionMask& options, const Technique& technique, const char* name, s32 value);

}  // namespace tavik::gx
