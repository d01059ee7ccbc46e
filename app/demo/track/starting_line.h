#pragma once
// The track's starting line: the scene-node handles of its model, which the
// render task lights from the race countdown and each local player's race
// state. A track script builds it with StartingLine(first, second, third)
// from its "GetStartingLine"; it lives in the scope the script was given.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"

namespace tavik {

struct CheckpointData;
struct PlayerVisual;
namespace gx {
class ModelGroup;
}

class StartingLine {
public:
    static constexpr u32 kFirst = 3;
    static constexpr u32 kSecond = 5;
    static constexpr u32 kLights = 5;
    static constexpr s32 kMaxStep = 5;

    // Up to 3, 5 and 5 values of the three arrays; missing ones are 0 (no
    // node) and surplus ones are ignored.
    StartingLine(const ArrayData<int>& first, const ArrayData<int>& second, const ArrayData<int>& lights);
    StartingLine(const StartingLine&) = default;
    StartingLine& operator=(const StartingLine&) = default;

    // Profiler zone "StartingLine_VisualTick". The step is the seconds left,
    // clamped to 0..5: light k (1 to 5) is on alone at step k, all are off at
    // step 0. The first two groups show, per local viewport (one mask bit per
    // camera number), that player's race state: node s of the first group
    // while the state is s (0 racing, 1 last lap, 2 finished), node l of the
    // second while the player is on lap l (laps past 4 show on node 4).
    void UpdateScene(s32 secondsLeft, ArrayView<const CheckpointData> checkpoints, u32 numLaps,
                     const PlayerVisual& players, gx::ModelGroup& world) const;

    static s32 ClampStep(s32 secondsLeft) { return secondsLeft < 0 ? 0 : secondsLeft > kMaxStep ? kMaxStep : secondsLeft; }

    s32 m_first[kFirst] = {};
    s32 m_second[kSecond] = {};
    s32 m_lights[kLights] = {};
};

}  // namespace tavik

tqTYPE_NAME(tavik::StartingLine, "class tavik::StartingLine");
