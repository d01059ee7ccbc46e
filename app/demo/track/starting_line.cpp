/*
 * Turns the countdown and the players' checkpoint records into visibility masks for the starting
 * line's scene nodes. The constructor copies node handles into fixed arrays, where 0 stands for no
 * node. UpdateScene gathers a fresh mask per node over the viewports and only then writes the
 * nodes, so nothing carries over between calls.
 */
#include "track/starting_line.h"

#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

template <u32 N>
void CopyGroup(s32 (&out)[N], const ArrayData<int>& in) {
    for (u32 i = 0; i < N && i < in.Length(); ++i) out[i] = in[i];
}

void SetNodeMask(gx::ModelGroup& world, s32 node, u8 mask) {
    if (node != 0) world.SetVisible(gx::NodeId(u32(node)), mask);
}

// The bit of a camera number; cameras from 8 on have none.
u8 CameraBit(s32 camera) { return camera >= 0 && camera < 8 ? u8(1u << camera) : u8(0); }

}  // namespace

StartingLine::StartingLine(const ArrayData<int>& first, const ArrayData<int>& second, const ArrayData<int>& lights) {
    CopyGroup(m_first, first);
    CopyGroup(m_second, second);
    CopyGroup(m_lights, lights);
}

void StartingLine::UpdateScene(s32 secondsLeft, ArrayView<const CheckpointData> checkpoints, u32 numLaps,
                               const PlayerVisual& players, gx::ModelGroup& world) const {
    tqPROFILE_ZONE("StartingLine_VisualTick");
    u8 first[kFirst] = {};
    u8 second[kSecond] = {};
    for (const PlayerVisual::Viewport& p : players.viewports) {
        const u8 bit = CameraBit(p.viewportIndex);
        // A viewport without a vehicle, or one past the records, shows nothing.
        if (!bit || p.vehicleIndex < 0 || u32(p.vehicleIndex) >= checkpoints.Size()) continue;
        const CheckpointData& c = checkpoints[u32(p.vehicleIndex)];
        // Laps count from 0: with numLaps 3 the last lap is c.lap 2. A numLaps of 0 never gives
        // state 1, and a finished player is in state 2 whatever the lap.
        const u32 state = c.finished ? 2u : (numLaps && c.lap >= s32(numLaps) - 1 ? 1u : 0u);
        // Viewports in the same state share a node: cameras 0 and 2 both racing give first[0] = 5.
        first[state] |= bit;
        const s32 lap = c.lap < 0 ? 0 : c.lap >= s32(kSecond) ? s32(kSecond) - 1 : c.lap;
        second[lap] |= bit;
    }
    for (u32 i = 0; i < kFirst; ++i) SetNodeMask(world, m_first[i], first[i]);
    for (u32 i = 0; i < kSecond; ++i) SetNodeMask(world, m_second[i], second[i]);
    const s32 step = ClampStep(secondsLeft);
    for (u32 i = 0; i < kLights; ++i) SetNodeMask(world, m_lights[i], s32(i) + 1 == step ? u8(255) : u8(0));
}

}  // namespace tavik
