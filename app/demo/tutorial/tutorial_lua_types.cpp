/*
 * Keeps two constant tables of getters, one entry per Lua-bound tutorial type, and hands the first
 * table to a Lua state in table order. An entry is the address of a function that returns the
 * type's binding record, so no record is fetched until the entry is called. Two accessors expose
 * the tables as views, while the second table is never walked here when a state is set up. The
 * macro lines at the end name the types of both tables again, in the same order.
 */
#include "tutorial/tutorial_lua_types.h"

#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {
// Gives each T a function of its own with one common signature, which lets unrelated types share a
// single constexpr array. Taking the address calls nothing.
template <class T>
const bind::TypeBinding& TutorialRecordOf() {
    return LuaRecord<T>::Get();
}

// The order scripts' tables are made in.
constexpr GameLuaTypeGetter kTutorialLuaTypes[] = {
    &TutorialRecordOf<TutorialModule>,
    &TutorialRecordOf<TrafficSpawner>,
    &TutorialRecordOf<TrafficAi>,
    &TutorialRecordOf<TrafficSpawnerConfig>,
    &TutorialRecordOf<ObjectiveTrack>,
    &TutorialRecordOf<TutorialActivity>,
    &TutorialRecordOf<InstructionalActivity>,
    &TutorialRecordOf<SimulationActivity>,
    &TutorialRecordOf<TutorialObjective>,
    &TutorialRecordOf<ObjectiveUiOverlay>,
    &TutorialRecordOf<HeldInAir>,
    &TutorialRecordOf<PopupObjective>,
    &TutorialRecordOf<NoInputPopupObjective>,
    &TutorialRecordOf<TargetAnglePopupObjective>,
    &TutorialRecordOf<PopupLine>,
    &TutorialRecordOf<DisableInputObjective>,
    &TutorialRecordOf<SetRangeInputObjective>,
    &TutorialRecordOf<SetActionInputObjective>,
    &TutorialRecordOf<StartRaceObjective>,
    &TutorialRecordOf<StartSectorObjective>,
    &TutorialRecordOf<FillEnergyObjective>,
    &TutorialRecordOf<FillPlasmaObjective>,
    &TutorialRecordOf<FillUpgradesObjective>,
    &TutorialRecordOf<SetSpeedObjective>,
    &TutorialRecordOf<ResetVehicleObjective>,
    &TutorialRecordOf<HideHUDNodesObjective>,
    &TutorialRecordOf<HideHUDGroupsObjective>,
    &TutorialRecordOf<FinishLapObjective>,
    &TutorialRecordOf<ShowHUDGroupsObjective>,
    &TutorialRecordOf<WrongWayObjective>,
    &TutorialRecordOf<EnableNotificationsObjective>,
    &TutorialRecordOf<PastTrackPointObjective>,
    &TutorialRecordOf<TeleportToTrackPointObjective>,
    &TutorialRecordOf<TimeoutObjective>,
    &TutorialRecordOf<StartHeldInAirObjective>,
    &TutorialRecordOf<EndHeldInAirObjective>,
    &TutorialRecordOf<EnableSectorHUDObjective>,
    &TutorialRecordOf<EnableLapTimeHUDObjective>,
    &TutorialRecordOf<SpawnBillboardIconObjective>,
    &TutorialRecordOf<RemoveBillboardIconObjective>,
    &TutorialRecordOf<RoadLaneId>,
    &TutorialRecordOf<GameVehicleId>,
};

// Scripts give these only as tables inside other arguments.
constexpr GameLuaTypeGetter kTutorialTableOnlyTypes[] = {
    &TutorialRecordOf<TargetAngle>,
    &TutorialRecordOf<DismissButton>,
};
}  // namespace

// The view points at a table with static storage, so it stays valid for the whole run and the
// caller has nothing to free. Its length comes from std::size and follows the table when an entry
// is added.
ArrayView<const GameLuaTypeGetter> TutorialLuaTypes() {
    return {kTutorialLuaTypes, u32(std::size(kTutorialLuaTypes))};
}
// Same kind of view, over records that RegisterTutorialLuaTypes skips.
ArrayView<const GameLuaTypeGetter> TutorialTableOnlyTypes() {
    return {kTutorialTableOnlyTypes, u32(std::size(kTutorialTableOnlyTypes))};
}

// Registration order is array order, TutorialModule first and GameVehicleId last, so moving an
// entry changes the order for scripts too. Nothing is remembered between calls, so each new
// lua_State needs its own call.
void RegisterTutorialLuaTypes(lua_State* L) {
    for (GameLuaTypeGetter record : kTutorialLuaTypes) RegisterType(L, record());
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TutorialModule);
tqREGISTER_TYPE(tavik::TrafficSpawner);
tqREGISTER_TYPE(tavik::TrafficAi);
tqREGISTER_TYPE(tavik::TrafficSpawnerConfig);
tqREGISTER_TYPE(tavik::ObjectiveTrack);
// The two bases, this one and TutorialObjective, take the abstract form of the macro. They still
// have entries in the main table, so RegisterType receives their records as well.
tqREGISTER_ABSTRACT_TYPE(tavik::TutorialActivity);
tqREGISTER_TYPE(tavik::InstructionalActivity);
tqREGISTER_TYPE(tavik::SimulationActivity);
tqREGISTER_ABSTRACT_TYPE(tavik::TutorialObjective);
tqREGISTER_TYPE(tavik::ObjectiveUiOverlay);
tqREGISTER_TYPE(tavik::HeldInAir);
tqREGISTER_TYPE(tavik::PopupObjective);
tqREGISTER_TYPE(tavik::NoInputPopupObjective);
tqREGISTER_TYPE(tavik::TargetAnglePopupObjective);
tqREGISTER_TYPE(tavik::PopupLine);
tqREGISTER_TYPE(tavik::DisableInputObjective);
tqREGISTER_TYPE(tavik::SetRangeInputObjective);
tqREGISTER_TYPE(tavik::SetActionInputObjective);
tqREGISTER_TYPE(tavik::StartRaceObjective);
tqREGISTER_TYPE(tavik::StartSectorObjective);
tqREGISTER_TYPE(tavik::FillEnergyObjective);
tqREGISTER_TYPE(tavik::FillPlasmaObjective);
tqREGISTER_TYPE(tavik::FillUpgradesObjective);
tqREGISTER_TYPE(tavik::SetSpeedObjective);
tqREGISTER_TYPE(tavik::ResetVehicleObjective);
tqREGISTER_TYPE(tavik::HideHUDNodesObjective);
tqREGISTER_TYPE(tavik::HideHUDGroupsObjective);
tqREGISTER_TYPE(tavik::FinishLapObjective);
tqREGISTER_TYPE(tavik::ShowHUDGroupsObjective);
tqREGISTER_TYPE(tavik::WrongWayObjective);
tqREGISTER_TYPE(tavik::EnableNotificationsObjective);
tqREGISTER_TYPE(tavik::PastTrackPointObjective);
tqREGISTER_TYPE(tavik::TeleportToTrackPointObjective);
tqREGISTER_TYPE(tavik::TimeoutObjective);
tqREGISTER_TYPE(tavik::StartHeldInAirObjective);
tqREGISTER_TYPE(tavik::EndHeldInAirObjective);
tqREGISTER_TYPE(tavik::EnableSectorHUDObjective);
tqREGISTER_TYPE(tavik::EnableLapTimeHUDObjective);
tqREGISTER_TYPE(tavik::SpawnBillboardIconObjective);
tqREGISTER_TYPE(tavik::RemoveBillboardIconObjective);
tqREGISTER_TYPE(tavik::RoadLaneId);
tqREGISTER_TYPE(tavik::GameVehicleId);
// The last two types belong to kTutorialTableOnlyTypes: named here like the others, but not passed
// to a Lua state.
tqREGISTER_TYPE(tavik::TargetAngle);
tqREGISTER_TYPE(tavik::DismissButton);
