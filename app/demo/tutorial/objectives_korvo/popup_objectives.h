#pragma once
// Objectives that show a text popup on the player's HUD and wait for the
// player: dismissed by named inputs, shown only after an input went unused
// for a while, or dismissed once the car reaches a target orientation.
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/objectives_korvo/objective_support.h"

namespace tavik {

// A vehicle input that dismisses a popup. A range asks for a push beyond
// the dead zone in direction's sign, either way when direction lies within
// it; an action ignores direction.
struct DismissButton {
    const char* button = nullptr;
    float direction = 0.0f;
};

// A wanted angle about one axis (0, 1 or 2), degrees.
struct TargetAngle {
    u32 axis = 0;
    float angle = 0.0f;
    float tolerance = 0.0f;
};

class PopupObjective : public TutorialObjective, NonCopyable {
public:
    struct DismissInput {
        VehicleInputMember actionInput = nullptr;
        VehicleInputMember rangeInput = nullptr;
        float direction = 0.0f;
        bool seen = false;
        bool IsSet() const { return actionInput || rangeInput; }
    };

    // all: every input active in one tick; any: one of them; each: every
    // input active at some tick. The objective keeps its own copies of the
    // lists and lines.
    PopupObjective(GameVehicleId vehicle, bool large, bool high, bool highPriority, float openDelay,
                   ArrayView<const PopupLine> lines, ArrayView<const DismissButton> all,
                   ArrayView<const DismissButton> any, ArrayView<const DismissButton> each, float closeDelay);
    // A script's lists, which live only during the call.
    PopupObjective(GameVehicleId vehicle, bool large, bool high, bool highPriority, float openDelay,
                   const ArrayData<PopupLine>& lines, const ArrayData<DismissButton>& all,
                   const ArrayData<DismissButton>& any, const ArrayData<DismissButton>& each, float closeDelay)
        : PopupObjective(vehicle, large, high, highPriority, openDelay, lines.View(), all.View(), any.View(),
                         each.View(), closeDelay) {}
    // Not final, and boxes and scopes destroy it through its own type.
    virtual ~PopupObjective() = default;

    const char* GetTypeName() override { return "Popup"; }
    tqOBJECTIVE_CHECK;
    // The popup goes at once.
    void Abort(GameplayData& gameplay) override { RemovePopup(gameplay, false); }
    void RemovePopup(GameplayData& gameplay, bool fade);

    // In the all list a range's magnitude equal to the dead zone counts.
    static bool IsActive(const DismissInput& d, const VehicleUserInput& input, float deadZone, bool allList);

    ArrayData<DismissInput> m_allInputs;
    ArrayData<DismissInput> m_anyInputs;
    ArrayData<DismissInput> m_eachInputs;
    PopupSequence m_popup;

private:
    bool IsDismissed(const VehicleUserInput& input, float deadZone);
};

class NoInputPopupObjective final : public PopupObjective {
public:
    // button names the watched input; the popup shows only when it went
    // unused for noInputTime seconds through the whole open delay.
    NoInputPopupObjective(GameVehicleId vehicle, const char* button, float noInputTime, bool large, bool high,
                          bool highPriority, float openDelay, ArrayView<const PopupLine> lines,
                          ArrayView<const DismissButton> all, ArrayView<const DismissButton> any,
                          ArrayView<const DismissButton> each, float closeDelay);
    NoInputPopupObjective(GameVehicleId vehicle, const char* button, float noInputTime, bool large, bool high,
                          bool highPriority, float openDelay, const ArrayData<PopupLine>& lines,
                          const ArrayData<DismissButton>& all, const ArrayData<DismissButton>& any,
                          const ArrayData<DismissButton>& each, float closeDelay)
        : NoInputPopupObjective(vehicle, button, noInputTime, large, high, highPriority, openDelay, lines.View(),
                                all.View(), any.View(), each.View(), closeDelay) {}

    const char* GetTypeName() override { return "NoInputPopup"; }
    tqOBJECTIVE_CHECK;

    s32 m_inputIndex = -1;  // -1: no field has the name, the popup shows as a plain one
    float m_noInputTime = 0.0f;
};

class TargetAnglePopupObjective final : public TutorialObjective, NonCopyable {
public:
    // node names the track node whose frame the targets are measured in.
    TargetAnglePopupObjective(GameVehicleId vehicle, bool large, bool high, bool highPriority, float openDelay,
                              ArrayView<const PopupLine> lines, const char* node,
                              ArrayView<const TargetAngle> targets, float closeDelay);
    TargetAnglePopupObjective(GameVehicleId vehicle, bool large, bool high, bool highPriority, float openDelay,
                              const ArrayData<PopupLine>& lines, const char* node,
                              const ArrayData<TargetAngle>& targets, float closeDelay)
        : TargetAnglePopupObjective(vehicle, large, high, highPriority, openDelay, lines.View(), node,
                                    targets.View(), closeDelay) {}

    const char* GetTypeName() override { return "TargetAnglePopup"; }
    void Initialize(ObjectiveContext& context, GameplayData& gameplay) override;
    tqOBJECTIVE_CHECK;
    void Abort(GameplayData& gameplay) override { RemovePopup(gameplay, false); }
    void RemovePopup(GameplayData& gameplay, bool fade);

    // The vehicle's orientation against the node's, per target axis within
    // its tolerance; true without targets.
    bool IsWithinTargetAngles(const Mat4& vehicleTransform) const;
    // Where the ghost car shows the pose to reach.
    Mat4 GhostPose(const TutorialModule& module) const;

    ArrayData<TargetAngle> m_targets;
    rde::string m_nodeName;
    PopupSequence m_popup;
    Mat4 m_nodeTransform;    // zero until Initialize finds the node
    Mat4 m_targetRotation;
};

}  // namespace tavik

tqTYPE_NAME(tavik::DismissButton, "struct tavik::DismissButton");
tqTYPE_NAME(tavik::TargetAngle, "struct tavik::TargetAngle");
tqTYPE_NAME(tavik::PopupObjective, "class tavik::PopupObjective");
tqBASE_TYPE_LIST(tavik::PopupObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::NoInputPopupObjective, "class tavik::NoInputPopupObjective");
tqBASE_TYPE_LIST(tavik::NoInputPopupObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::TargetAnglePopupObjective, "class tavik::TargetAnglePopupObjective");
tqBASE_TYPE_LIST(tavik::TargetAnglePopupObjective, tavik::TutorialObjective);

tqREFLECT_NAMED(tavik::DismissButton, tqFIELD(button), tqFIELD(direction), bind::LuaExposedWithTable());
tqREFLECT_NAMED(tavik::TargetAngle, tqFIELD(axis), tqFIELD(angle), tqFIELD(tolerance), bind::LuaExposedWithTable());
tqREFLECT_NAMED(tavik::PopupObjective,
                tqCONSTRUCTOR(GameVehicleId, bool, bool, bool, float, ArrayData<PopupLine>, ArrayData<DismissButton>,
                              ArrayData<DismissButton>, ArrayData<DismissButton>, float),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::NoInputPopupObjective,
                tqCONSTRUCTOR(GameVehicleId, const char*, float, bool, bool, bool, float, ArrayData<PopupLine>,
                              ArrayData<DismissButton>, ArrayData<DismissButton>, ArrayData<DismissButton>, float),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::TargetAnglePopupObjective,
                tqCONSTRUCTOR(GameVehicleId, bool, bool, bool, float, ArrayData<PopupLine>, const char*,
                              ArrayData<TargetAngle>, float),
                bind::NotConstructible(), bind::LuaExposed());
