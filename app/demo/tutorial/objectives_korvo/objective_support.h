#pragma once
// What the lesson objectives share: the vehicle input fields by name, the
// rows of a vehicle, its local HUD's popups with their line-by-line feed,
// and putting the car somewhere.
#include "gameplay/user_input.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/lesson.h"
#include "tutorial/tutorial_module.h"

namespace tavik {

class HudManager;
class PopupsModel;
struct CheckpointComponent;
class GameVehicle;
struct ResetComponent;

// Channel of the objectives' own warnings.
inline constexpr const char* kObjectiveChannel = "TutorialObjective";
// km/h as given by the scripts to the m/s the objectives keep.
inline constexpr float kObjectiveKmhToMs = 0.2777778f;

// Declares the check every objective implements.
#define tqOBJECTIVE_CHECK                                                                                         \
    Result Check(Scope& scope, TutorialModule& module, ObjectiveContext& context, GameplayData& gameplay,        \
                 GameSystems* systems, const FrameTimeSample& time, const VehicleUserInput& input,              \
                 const TutorialCallbacks& hooks) override

// One line of a lesson popup as a script gives it: the text is borrowed for
// the call; whatever keeps a line copies it (CopyPopupLines).
struct PopupLine {
    const char* message = nullptr;
    float displayDelay = 0.0f;       // after the popup opened, or after the previous line
    float invisibleDuration = 0.0f;  // handed to the popup model
    float fadeInDuration = 0.0f;
};

// The objective's own copy, which lives as long as the objective, in a box
// as in a scope; the elements' own pointers are kept as they are.
template <class T>
ArrayData<T> CopyOwnedList(ArrayView<const T> from) {
    ArrayData<T> out(from.Size(), MemoryTag());
    for (u32 i = 0; i < from.Size(); ++i) out[i] = from[i];
    return out;
}

// The lines with their texts copied into texts: a script may build a text at
// run time and drop it, and the collector frees it once the call returns.
ArrayData<PopupLine> CopyPopupLines(ArrayView<const PopupLine> from, ArrayData<rde::string>& texts);

// A vehicle input field found by its name: its position in the field list
// and the member of the one kind it is (the other stays null).
struct VehicleInputLookup {
    s32 index = -1;  // -1: no field has the name
    VehicleInputMember action = nullptr;
    VehicleInputMember range = nullptr;
    bool Found() const { return index >= 0; }
};
// The first field, in list order, whose name is exactly name.
VehicleInputLookup FindVehicleInput(const char* name);

// Null when the table or the row is missing; reports nothing.
GameVehicle* FindVehicleRow(const GameplayData& gameplay, GameVehicleId vehicle);
CheckpointComponent* FindCheckpointRow(const GameplayData& gameplay, GameVehicleId vehicle);
ResetComponent* FindResetRow(const GameplayData& gameplay, GameVehicleId vehicle);

// The local HUD of the player driving vehicle; -1 when no local player
// drives it.
s32 FindLocalHudIndex(const GameplayData& gameplay, GameVehicleId vehicle);
// The popups of that HUD (assertions "hud" and "popups"); null without a
// local HUD, so such a vehicle gets no popup.
PopupsModel* FindVehiclePopups(const GameplayData& gameplay, GameVehicleId vehicle);
// The popup's id, -1 when none could be opened.
s32 OpenVehiclePopup(const GameplayData& gameplay, GameVehicleId vehicle, bool large, bool high, bool highPriority,
                     u32 numLines);
// Removes popupId (a model ignores -1) and sets it to -1.
void RemoveVehiclePopup(const GameplayData& gameplay, GameVehicleId vehicle, s32& popupId, bool fade);
// Appends every line whose delay has run out (timer at 0 or less), each
// next one waiting its own delay without the overshoot; true once the last
// line went in.
bool AddDueLines(const GameplayData& gameplay, GameVehicleId vehicle, s32 popupId,
                 ArrayView<const PopupLine> lines, u32& nextLine, float& timer);

// The HUD manager and the local HUD of the vehicle's player; null when no
// local player drives it (or there is no HUD manager). The index is
// asserted within the manager's HUDs.
HudManager* FindVehicleHud(const GameplayData& gameplay, GameVehicleId vehicle, u32& hud);

// A popup shown line by line that closes after a delay: states 0 waiting to
// open, 1 adding lines, 2 waiting for the owner's dismissal, 3 closing.
struct PopupSequence {
    ArrayData<rde::string> texts;  // the lines' own, before them
    ArrayData<PopupLine> lines;
    bool large = false;
    bool high = false;  // the popup model's second flag
    bool highPriority = false;
    float closeDelay = 0.0f;
    s32 state = 0;
    float timer = 0.0f;  // starts at the open delay
    u32 nextLine = 0;
    s32 popupId = -1;
    GameVehicleId vehicle;

    PopupSequence() = default;
    PopupSequence(GameVehicleId popupVehicle, bool isLarge, bool isHigh, bool isHighPriority, float openDelay,
                  ArrayView<const PopupLine> popupLines, float close)
        : lines(CopyPopupLines(popupLines, texts)),
          large(isLarge),
          high(isHigh),
          highPriority(isHighPriority),
          closeDelay(close),
          timer(openDelay),
          vehicle(popupVehicle) {}

    // States 0, 1 and 3; after the last line, state 2 when the owner waits
    // for a dismissal, else closing. Pass once closed.
    TutorialObjective::Result Step(const GameplayData& gameplay, float dt, bool waitsForDismissal);
    void Dismiss() {
        timer = closeDelay;
        state = 3;
    }
};

// A named point of the track: its node transform and, when the track's
// spatial index places it (assertion "trackSpatial"), its track location.
// Assertion "0" with "<owner> Failed to find node <name>" or "<owner>
// Failed to find closest location on track to <name>" (assertion "track"
// without one).
struct TrackPoint {
    bool found = false;    // the node
    bool located = false;  // its track location
    Mat4 transform;
    float location = 0.0f;
    u32 samples = 0;  // of the spatial index
    float Progress() const { return location / float(samples); }
};
TrackPoint FindTrackPoint(const GameplayData& gameplay, const rde::string& name, const char* owner);

// The car at transform with a velocity (m/s), reset and not kinematic; the
// camera cuts and the checkpoint row takes the time as its respawn time.
void PlaceLessonVehicle(const GameplayData& gameplay, GameVehicleId vehicle, const Mat4& transform,
                        const TVec3<float>& velocity, double time);
// The third row (the forward axis) scaled by speed.
TVec3<float> ForwardVelocity(const Mat4& transform, float speed);

}  // namespace tavik

tqTYPE_NAME(tavik::PopupLine, "struct tavik::PopupLine");
tqREFLECT_NAMED(tavik::PopupLine, tqFIELD(message), tqFIELD(displayDelay), tqFIELD(invisibleDuration),
                tqFIELD(fadeInDuration), bind::LuaExposedWithTable());
