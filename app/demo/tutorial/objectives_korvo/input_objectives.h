#pragma once
// Objectives that change the player's inputs or HUD and pass at once:
// disabling, forcing and releasing vehicle inputs, hiding and showing HUD
// nodes and groups, and switching the notifications, sector and lap-time
// HUDs of the vehicle's local HUD.
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/objectives_korvo/objective_support.h"

namespace tavik {

class DisableInputObjective final : public TutorialObjective, NonCopyable {
public:
    // Names that match no field leave both entries unset.
    DisableInputObjective(ArrayView<const char* const> inputs, bool enable);
    // A script's list, which lives only during the call.
    DisableInputObjective(const ArrayData<const char*>& inputs, bool enable)
        : DisableInputObjective(inputs.View(), enable) {}
    const char* GetTypeName() override { return "DisableInput"; }
    tqOBJECTIVE_CHECK;

    // The objective's own: a box holds it as well as a scope.
    ArrayData<VehicleInputMember> m_actions;
    ArrayData<VehicleInputMember> m_ranges;
    bool m_enable;
};

class SetRangeInputObjective final : public TutorialObjective, NonCopyable {
public:
    // value 0.0 removes the module's override of the input.
    SetRangeInputObjective(const char* input, float value);
    const char* GetTypeName() override { return "SetRangeInput"; }
    tqOBJECTIVE_CHECK;

    VehicleInputMember m_input = nullptr;
    float m_value;
};

class SetActionInputObjective final : public TutorialObjective, NonCopyable {
public:
    // on forces the action pressed, off releases it.
    SetActionInputObjective(const char* input, bool on);
    const char* GetTypeName() override { return "SetActionInput"; }
    tqOBJECTIVE_CHECK;

    VehicleInputMember m_input = nullptr;
    bool m_on;
};

class HideHUDNodesObjective final : public TutorialObjective, NonCopyable {
public:
    HideHUDNodesObjective(ArrayView<const rde::string> names, bool hide);
    // A script's list, which lives only during the call.
    HideHUDNodesObjective(const ArrayData<rde::string>& names, bool hide) : HideHUDNodesObjective(names.View(), hide) {}
    const char* GetTypeName() override { return "HideHUDNode"; }
    tqOBJECTIVE_CHECK;

    ArrayData<rde::string> m_names;  // the objective's own
    bool m_hide;
};

class HideHUDGroupsObjective final : public TutorialObjective, NonCopyable {
public:
    HideHUDGroupsObjective(ArrayView<const rde::string> names, bool hide);
    // A script's list, which lives only during the call.
    HideHUDGroupsObjective(const ArrayData<rde::string>& names, bool hide)
        : HideHUDGroupsObjective(names.View(), hide) {}
    const char* GetTypeName() override { return "HideHUDGroups"; }
    tqOBJECTIVE_CHECK;

    ArrayData<rde::string> m_names;  // the objective's own
    bool m_hide;
};

class ShowHUDGroupsObjective final : public TutorialObjective, NonCopyable {
public:
    // Each group flips to show after delay seconds (0: at once).
    ShowHUDGroupsObjective(ArrayView<const rde::string> names, bool show, float delay);
    ShowHUDGroupsObjective(const ArrayData<rde::string>& names, bool show, float delay)
        : ShowHUDGroupsObjective(names.View(), show, delay) {}
    const char* GetTypeName() override { return "ShowHUDGroups"; }
    tqOBJECTIVE_CHECK;

    ArrayData<rde::string> m_names;  // the objective's own
    bool m_show;
    float m_delay;
};

// The three switches of a vehicle's local HUD; a vehicle that no local
// player drives passes without change.
class EnableNotificationsObjective final : public TutorialObjective, NonCopyable {
public:
    EnableNotificationsObjective(GameVehicleId vehicle, bool enable) : m_vehicle(vehicle), m_enable(enable) {}
    const char* GetTypeName() override { return "EnableNotifications"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    bool m_enable;
};

class EnableSectorHUDObjective final : public TutorialObjective, NonCopyable {
public:
    EnableSectorHUDObjective(GameVehicleId vehicle, bool enable) : m_vehicle(vehicle), m_enable(enable) {}
    const char* GetTypeName() override { return "EnableSectorHUD"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    bool m_enable;
};

class EnableLapTimeHUDObjective final : public TutorialObjective, NonCopyable {
public:
    EnableLapTimeHUDObjective(GameVehicleId vehicle, bool enable) : m_vehicle(vehicle), m_enable(enable) {}
    const char* GetTypeName() override { return "EnableLapTimeHUD"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    bool m_enable;
};

}  // namespace tavik

tqTYPE_NAME(tavik::DisableInputObjective, "class tavik::DisableInputObjective");
tqBASE_TYPE_LIST(tavik::DisableInputObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::SetRangeInputObjective, "class tavik::SetRangeInputObjective");
tqBASE_TYPE_LIST(tavik::SetRangeInputObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::SetActionInputObjective, "class tavik::SetActionInputObjective");
tqBASE_TYPE_LIST(tavik::SetActionInputObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::HideHUDNodesObjective, "class tavik::HideHUDNodesObjective");
tqBASE_TYPE_LIST(tavik::HideHUDNodesObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::HideHUDGroupsObjective, "class tavik::HideHUDGroupsObjective");
tqBASE_TYPE_LIST(tavik::HideHUDGroupsObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::ShowHUDGroupsObjective, "class tavik::ShowHUDGroupsObjective");
tqBASE_TYPE_LIST(tavik::ShowHUDGroupsObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::EnableNotificationsObjective, "class tavik::EnableNotificationsObjective");
tqBASE_TYPE_LIST(tavik::EnableNotificationsObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::EnableSectorHUDObjective, "class tavik::EnableSectorHUDObjective");
tqBASE_TYPE_LIST(tavik::EnableSectorHUDObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::EnableLapTimeHUDObjective, "class tavik::EnableLapTimeHUDObjective");
tqBASE_TYPE_LIST(tavik::EnableLapTimeHUDObjective, tavik::TutorialObjective);

tqREFLECT_NAMED(tavik::DisableInputObjective, tqCONSTRUCTOR(ArrayData<const char*>, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::SetRangeInputObjective, tqCONSTRUCTOR(const char*, float), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::SetActionInputObjective, tqCONSTRUCTOR(const char*, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::HideHUDNodesObjective, tqCONSTRUCTOR(ArrayData<rde::string>, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::HideHUDGroupsObjective, tqCONSTRUCTOR(ArrayData<rde::string>, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::ShowHUDGroupsObjective, tqCONSTRUCTOR(const ArrayData<rde::string>, bool, float),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::EnableNotificationsObjective, tqCONSTRUCTOR(GameVehicleId, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::EnableSectorHUDObjective, tqCONSTRUCTOR(GameVehicleId, bool), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::EnableLapTimeHUDObjective, tqCONSTRUCTOR(GameVehicleId, bool), bind::NotConstructible(),
                bind::LuaExposed());
