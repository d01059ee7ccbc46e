// The results' state machine: when the prompt shows, and what the player chose.
#include <cstdio>

#include "gameplay/user_input.h"
#include "hud/results_menu.h"
#include "records/frame_time.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

bool ResultsActionPressed(const InputSlot& slot) { return slot.presses != 0; }

}  // namespace

// Advances the state by at most one step per call. Null means there is nothing to show; otherwise
// the record comes from the frame scope and must not be kept beyond it.
ResultsMenuVisual* ResultsMenuM::Update(const ResultsMenuInput& input) {
    // An unchecked cast: menuInput must point to a UserInputRecord or be null, which counts as no
    // key pressed.
    const auto* user = static_cast<const UserInputRecord*>(input.menuInput);
    const bool ok = user && ResultsActionPressed(user->menu.ok);
    const bool customise = user && ResultsActionPressed(user->menu.customise);
    const float dt = input.time ? input.time->delta : 0.0f;

    switch (state) {
    case kIdle:
        if (input.skipResults) {
            if (input.raceOver) state = kContinue;
            return nullptr;
        }
        if (!input.vehicleFinished) return nullptr;
        state = kFinished;
        break;
    case kFinished:
        if (input.raceOver) {
            // A failed or missing call gives no wait.
            timer = input.lua && input.rules
                        ? LuaPCallFloat<0>(*input.lua, LuaTableKey(input.rules, "ResultsWaitTime"))
                        : 0.0f;
            state = kWaiting;
        }
        break;
    case kWaiting:
        timer -= dt;
        // The negated test also ends the wait for a timer that is NaN, which would never compare
        // as finished.
        if (!(timer > 0.0f)) state = kAwaitingConfirm;
        break;
    case kAwaitingConfirm:
        if (ok) {
            state = kConfirmed;
            // Presses during this lock are ignored, so the press that confirmed cannot also choose
            // what follows.
            timer = kConfirmLockSeconds;
        }
        break;
    case kConfirmed:
        timer -= dt;
        if (!(timer > 0.0f)) {
            // Ok wins if both are pressed in the same frame.
            if (ok)
                state = kContinue;
            else if (customise)
                state = kRematch;
        }
        break;
    default:
        return nullptr;
    }

    // Comes after the switch, so the state and the timer have advanced even when no record can be
    // made.
    if (!input.frameScope) return nullptr;
    ResultsMenuVisual* visual = input.frameScope->New<ResultsMenuVisual>();
    visual->playerIndex = s32(input.playerIndex);
    visual->vehicleId = input.vehicleId;
    visual->isWinner = input.winner;
    std::snprintf(visual->winnerName, sizeof(visual->winnerName), "%s", input.winnerName ? input.winnerName : "");
    visual->winningTeam = input.counters[1];
    visual->position = s32(input.racePosition);
    visual->splitScreen = input.splitScreen;
    visual->rules = input.gameRules;
    visual->awaitingConfirm = state == kAwaitingConfirm;
    visual->confirmed = state == kConfirmed;
    return visual;
}

}  // namespace tavik
