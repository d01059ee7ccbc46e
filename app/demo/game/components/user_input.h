/*
 * Each context's inputs are written once, as a list macro that applies a given macro X to every
 * row. tqINPUT_RECORD turns such a list into a record type with a static kFields table, which both
 * the registration and the lookup in UserInputs read. A new input therefore takes one new row and
 * a raised count in the matching static_assert. Range rows carry their limit in maxValue, while
 * Action rows put 0.0f there.
 */
#pragma once
// The game's control contexts: one input record per context, its field
// table, and their registration for the controls editor.
#include <limits>

#include "tavik/input/input_context.h"

namespace tavik {

// Stands as maxValue for ranges without a finite limit; in these tables only the five free-camera
// axes use it. Clamping a finite value against infinity leaves it unchanged, but scaling by
// infinity does not give a usable number, so code that reads maxValue has to allow for it.
inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// X(key, "name", kind, mode, maxValue)
#define tqVEHICLE_INPUT_FIELDS(X)                                \
    X(accel, "Accelerator", Range, Unipolar, 1.0f)               \
    X(brake, "Brake", Range, Unipolar, 1.0f)                     \
    X(hmdReset, "VR Position Reset", Action, Pressed, 0.0f)      \
    X(gear_R, "gear_R", Action, Held, 0.0f)                      \
    X(gear_N, "gear_N", Action, Held, 0.0f)                      \
    X(gear_1, "gear_1", Action, Held, 0.0f)                      \
    X(gear_2, "gear_2", Action, Held, 0.0f)                      \
    X(gear_3, "gear_3", Action, Held, 0.0f)                      \
    X(gear_4, "gear_4", Action, Held, 0.0f)                      \
    X(gear_5, "gear_5", Action, Held, 0.0f)                      \
    X(gear_6, "gear_6", Action, Held, 0.0f)                      \
    X(gear_7, "gear_7", Action, Held, 0.0f)                      \
    X(gear_up, "gear_up", Action, Pressed, 0.0f)                 \
    X(gear_down, "gear_down", Action, Pressed, 0.0f)             \
    X(hbrake, "Hand Brake", Range, Unipolar, 1.0f)               \
    X(toMenu, "Pause / Menu", Action, Pressed, 0.0f)             \
    X(reverseCam, "Look Behind", Action, Held, 0.0f)             \
    X(toggleCamera, "Toggle Camera Mode", Action, Pressed, 0.0f) \
    X(steer, "Steer / Yaw", Range, Bipolar, 1.0f)                \
    X(steer_v, "Pitch", Range, Bipolar, 1.0f)                    \
    X(reset, "Reset", Action, Held, 0.0f)                        \
    X(aux_h, "Roll", Range, Bipolar, 1.0f)                       \
    X(aux_v, "Balance", Range, Bipolar, 1.0f)                    \
    X(downforce, "Downforce Reduction", Action, Held, 0.0f)      \
    X(airMode, "Air Mode / Jump", Action, Pressed, 0.0f)         \
    X(boost, "Boost", Action, Held, 0.0f)                        \
    X(fusion, "Fusion", Action, Held, 0.0f)                      \
    X(upgrade1, "Upgrade #1", Action, Pressed, 0.0f)             \
    X(upgrade2, "Upgrade #2", Action, Pressed, 0.0f)             \
    X(upgrade3, "Upgrade #3", Action, Pressed, 0.0f)             \
    X(upgrade4, "Upgrade #4", Action, Pressed, 0.0f)

// The rows are joined into one line before comments are removed, so a // comment on a row would
// swallow all rows after it. Every row but the last needs its trailing backslash. The five axes
// are Bipolar and unbounded, unlike the vehicle and menu ranges, which all stop at 1.0f.
#define tqDEV_INPUT_FIELDS(X)                                             \
    X(rx, "Free-Camera Yaw", Range, Bipolar, kUnbounded)                  \
    X(ry, "Free-Camera Pitch", Range, Bipolar, kUnbounded)                \
    X(x, "Free-Camera Strafe", Range, Bipolar, kUnbounded)                \
    X(y, "Free-Camera Up", Range, Bipolar, kUnbounded)                    \
    X(z, "Free-Camera Forward", Range, Bipolar, kUnbounded)               \
    X(fast, "Free-Camera Fast", Action, Held, 0.0f)                       \
    X(slow, "Free-Camera Slow", Action, Held, 0.0f)                       \
    X(dbgCamToggle, "Free-Camera Toggle", Action, Pressed, 0.0f)          \
    X(timeFast, "Time-scale Fast", Action, Held, 0.0f)                    \
    X(timeSlow, "Time-scale Slow", Action, Held, 0.0f)                    \
    X(doProfile, "Start Profiler", Action, Pressed, 0.0f)                 \
    X(dbgSaveHeroCam, "SaveHeroCam", Action, Pressed, 0.0f)               \
    X(dbgResetTrackCam, "ResetTrackCam", Action, Pressed, 0.0f)           \
    X(reloadVehicleConfig, "Reload Configs / Lua", Action, Pressed, 0.0f) \
    X(cheatSkipAhead, "Skip Ahead", Action, Pressed, 0.0f)                \
    X(cheatFreeDrive, "Free Drive", Action, Pressed, 0.0f)                \
    X(jump_to_checkpoint_next, "Next Checkpoint", Action, Pressed, 0.0f)  \
    X(jump_to_checkpoint_prev, "Prev Checkpoint", Action, Pressed, 0.0f)  \
    X(addboost, "Add Energy", Action, Pressed, 0.0f)                      \
    X(maxUpgrades, "Max Upgrades", Action, Pressed, 0.0f)                 \
    X(minUpgrades, "Min Upgrades", Action, Pressed, 0.0f)

// Only look is Bipolar here; zoom and moveIn are Unipolar. Among the actions, cheat is the one
// Held row and the rest are Pressed.
#define tqMENU_INPUT_FIELDS(X)                              \
    X(look, "Look", Range, Bipolar, 1.0f)                   \
    X(zoom, "Zoom", Range, Unipolar, 1.0f)                  \
    X(moveIn, "Move In", Range, Unipolar, 1.0f)             \
    X(left, "Left", Action, Pressed, 0.0f)                  \
    X(right, "Right", Action, Pressed, 0.0f)                \
    X(up, "Up", Action, Pressed, 0.0f)                      \
    X(down, "Down", Action, Pressed, 0.0f)                  \
    X(ok, "OK", Action, Pressed, 0.0f)                      \
    X(cancel, "Cancel", Action, Pressed, 0.0f)              \
    X(customise, "Customise", Action, Pressed, 0.0f)        \
    X(uninstall, "Uninstall", Action, Pressed, 0.0f)        \
    X(toggleFilter, "Toggle Filter", Action, Pressed, 0.0f) \
    X(toggleSort, "Toggle Sort", Action, Pressed, 0.0f)     \
    X(cheat, "Cheat", Action, Held, 0.0f)                   \
    X(unlockCell, "Cheat unlock", Action, Pressed, 0.0f)

// The list is passed by its bare name: a function-like macro without parentheses is not expanded
// at this point, so tqINPUT_RECORD can apply it to a row macro of its own.
tqINPUT_RECORD(VehicleInputs, tqVEHICLE_INPUT_FIELDS);
tqINPUT_RECORD(DevInputs, tqDEV_INPUT_FIELDS);
tqINPUT_RECORD(MenuInputs, tqMENU_INPUT_FIELDS);

// The counts catch a row added or dropped by accident: the build stops until the number is changed
// too. Vehicle has 7 Range and 24 Action rows, Dev 5 and 16, Menu 3 and 12. Reordering rows or
// changing a row's kind or mode leaves the counts equal and goes unnoticed here.
static_assert(std::size(VehicleInputs::kFields) == 31);
static_assert(std::size(DevInputs::kFields) == 21);
static_assert(std::size(MenuInputs::kFields) == 15);

// Adds "Vehicle", "Dev" and "Menu", in this order (indices 0, 1, 2).
void RegisterGameControlContexts(ControlContextRegistry& registry);

}  // namespace tavik
