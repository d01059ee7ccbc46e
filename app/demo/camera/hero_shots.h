#pragma once
// The cinematic shot list the Hero motions share: read once from the game
// pack's JSON file. The parse is a function of the bytes alone.
#include "tavik/core/log_switch.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {
class FilePack;
class Scope;
}  // namespace tavik

namespace tavik::camera::motion {

// One camera move in vehicle space: the eye travels from Position + Offset to
// Position while the aim goes from TargetB to TargetA.
struct HeroShot {
    TVec4<float> Position;
    TVec4<float> Offset;
    TVec4<float> TargetA;
    TVec4<float> TargetB;
    TVec4<float> Up;
    float FOV = 0.0f;           // degrees
    float ShotDuration = 0.0f;  // seconds, above 0 in every accepted list
    u8 m_padding[8] = {};
};
static_assert(sizeof(HeroShot) == 96);

// The shots live on the engine heap; the list, made in a scope, frees them.
struct HeroShotList {
    u32 count = 0;
    HeroShot* shots = nullptr;

    HeroShotList() = default;
    ~HeroShotList();
    HeroShotList(const HeroShotList&) = delete;
    HeroShotList& operator=(const HeroShotList&) = delete;
};

inline constexpr const char* kHeroCamsFile = "hero_cams.json";
inline constexpr const char* kHeroCamsVrFile = "hero_cams_vr.json";

// The loader's INFO lines; off unless a developer turns it on.
extern constinit LogSwitch g_heroCamsLog;

// The shots of a JSON document (size bytes, not terminated); null when any
// shot is missing a member, holds a number that is no double or not a finite
// float, or lasts no time. A rejected list may stay allocated in scope.
HeroShotList* ParseHeroCams(Scope& scope, const char* fileName, const u8* data, u32 size);
// "hero_cams.json", or "hero_cams_vr.json" for a headset, from the pack;
// null when the pack lacks it or rejects it (then one WARN names the file).
HeroShotList* LoadHeroCams(Scope& scope, FilePack* pack, bool headset);

}  // namespace tavik::camera::motion
