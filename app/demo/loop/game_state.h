#pragma once
// A game state runs the game through frames: it prepares each frame on the
// worker that builds it (and names the state of the next frame), executes it
// on every worker, and hands the loop a destroyer that frees it once no frame
// in flight refers to it any more.
#include <cstdint>

#include "tavik/core/types.h"

namespace tavik {

// What a state prepared for a frame (pointer-sized).
using StateData = std::uintptr_t;

class ControllerTask;
class GameSystems;
class Scope;
struct FrameTime;
namespace internal {
struct ThreadId;
}

// {function, object}; an empty destroyer has no function.
struct GameStateDestroyer {
    void (*fn)(void* object, GameSystems& systems, internal::ThreadId& t) = nullptr;
    void* object = nullptr;
};

class GameState {
public:
    virtual ~GameState() = default;
    // previousData: what this state returned for the previous frame, null
    // after a change of state. *nextState is null on entry: write this state
    // to continue, a successor to hand over, or leave it null to end.
    virtual StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t,
                                   StateData previousData, GameState** nextState) = 0;
    virtual void ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                              ControllerTask& control, StateData data, bool devTools) = 0;
    virtual GameStateDestroyer GetDestroyer() = 0;
};

}  // namespace tavik
