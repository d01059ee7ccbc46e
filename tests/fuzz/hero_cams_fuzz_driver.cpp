/*
 * Parses the input as a hero-shot file and checks each shot of an accepted list. A refused file
 * passes, but an accepted one must hold at least one shot.
 */
#include "fuzz/hero_cams_fuzz_driver.h"

#include <cmath>

#include "camera/hero_shots.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::fuzz {
namespace {

bool HcFinite(const TVec4<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

}  // namespace

bool RunHeroCamsInput(const u8* data, size_t size) {
    // Files come whole from a pack, whose sizes are 32-bit.
    if (size > 0xFFFFFFFFu) return true;
    // The parser gets this scope for its list, so the shots are checked before the scope ends.
    LocalScope<1024> scope("hero fuzz");
    const camera::motion::HeroShotList* list =
        camera::motion::ParseHeroCams(scope, camera::motion::kHeroCamsFile, data, u32(size));
    if (!list) return true;
    if (list->count == 0 || !list->shots) return false;
    for (u32 i = 0; i < list->count; ++i) {
        const camera::motion::HeroShot& s = list->shots[i];
        // A duration has to be finite and above zero, so 0 and negative values fail here too.
        if (!HcFinite(s.Position) || !HcFinite(s.Offset) || !HcFinite(s.TargetA) || !HcFinite(s.TargetB) ||
            !HcFinite(s.Up) || !std::isfinite(s.FOV) || !std::isfinite(s.ShotDuration) || !(s.ShotDuration > 0.0f))
            return false;
    }
    return true;
}

}  // namespace tavik::fuzz
