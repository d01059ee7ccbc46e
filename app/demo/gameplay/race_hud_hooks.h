#pragma once
// What the race asks of its drivers' HUDs: show them when the race starts,
// post and take back the capture countdowns, and draw the frame's widgets.
// The scene's HUD manager answers it; the race holds only this, so it never
// reaches the HUD's own code.
//
// Threads: the gameplay's, as the HUD manager's own calls.
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"

namespace tavik {

class ExpoCompetition;
class GuiContext;
class JoystickDatabase;
class LuaState;
class PlayerSystem;
class Scope;
struct FrameTimeSample;
struct GameVisual;
struct LeaderboardScore;
struct UserInputs;

class RaceHudHooks {
public:
    // The local drivers a race has HUDs for, and the longest notice text.
    static constexpr u32 kMaxLocalHuds = 4;
    static constexpr u32 kNoticeTextSize = 256;

    virtual void ShowRaceHuds() = 0;
    // A countdown notice on HUD hudIdx that pushes out what it showed; its id
    // is non-zero, 0 when that HUD takes no notices.
    virtual s32 AddHighPriorityNotification(u32 hudIdx, const char* text, float lifeTime, float endFlashTime,
                                            s32 team) = 0;
    virtual void RemoveHighPriorityNotification(u32 hudIdx, s32 id) = 0;
    virtual void UpdateGui(Scope& frameScope, LuaState& lua, ArrayView<Ptr<GuiContext>> contexts,
                           const FrameTimeSample& time, const GameVisual& visual, u32 numLaps,
                           const UserInputs& inputs, const JoystickDatabase* joysticks, ExpoCompetition* competition,
                           PlayerSystem* players, ArrayView<LeaderboardScore> leaderboard) = 0;

protected:
    ~RaceHudHooks() = default;
};

}  // namespace tavik
