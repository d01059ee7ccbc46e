#pragma once
// What one local player's results menu reads in a frame: the scene's
// pre-update fills it from the race, the results menu steps on it.
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;
struct FrameTime;

struct ResultsMenuInput {
    Scope* frameScope = nullptr;
    LuaState* lua = nullptr;
    const void* menuInput = nullptr;     // the player's menu input block
    const void* vehicleInput = nullptr;  // and its vehicle input block
    const FrameTime* time = nullptr;
    const void* raceInfo = nullptr;  // the gameplay data
    bool vehicleFinished = false;
    bool raceFinished = false;
    bool captureMode = false;
    u32 playerIndex = 0;
    u16 vehicleId = 0;
    bool raceOver = false;
    bool cleared = false;
    bool winner = false;
    const char* winnerName = "";
    s32 counters[2] = {};  // handed through from the race state
    u32 racePosition = 0;
    bool splitScreen = false;
    // The race's rules class, whose "ResultsWaitTime" gives the seconds from
    // the race's end to the prompt; null: no wait.
    const LuaTableReference* rules = nullptr;
    bool skipResults = false;  // rules with no results screen
    s32 gameRules = 0;         // the GameRules value, copied into the record
};

}  // namespace tavik
