#pragma once
// A vehicle's power to lay track effects: the ability rows with their
// cooldown clocks and live effects, readiness, firing from activation
// requests, and the release of effects whose despawn has ended.
#include "vehicle/vehicle_physics.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "gameplay/track_effect_description.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class AreaOfEffectSystem;
class PhysicsScene;
class TrackEffectSystem;
class TrackSpatial;

// Requests to fire a vehicle's track ability. The fusion and the upgrade
// purchases make them; the pre-tick completes the vehicle's fields and hands
// them to the track abilities.
struct TrackAbilityActivation {
    TrackAbilityComponentId ability;
    GameVehicleId vehicle;
    EnergyComponentId energy;
    u8 vehicleTeam = 0;                                  // below 8
    u32 sectorKeyMask = 0;                               // the sector keys under the vehicle's wheels
    const VehiclePhysicsResult* vehicleState = nullptr;  // must be set before activation
};

struct TrackAbilityComponent {
    static constexpr u32 MAX_INSTANCES = 32;
    GameVehicleId vehicle;
    TrackEffectDescription desc;
    double lastUseTime = 0.0;  // game time of the last activation
    u32 numInstances = 0;
    TrackEffectComponentId instances[MAX_INSTANCES];  // live effects in any slots; 0 free
};

// What Activate hands on to the effects it lays; any pointer may be null but
// the effect and area tables and the billboards.
struct TrackAbilityServices {
    TrackEffectSystem* effects = nullptr;
    AreaOfEffectSystem* areas = nullptr;
    BillboardQuads* billboards = nullptr;
    const TrackSpatial* spatial = nullptr;
    const PhysicsScene* physics = nullptr;
    ArrayView<const TVec4<float>> colours;  // entry (team & 7) + 1 colours a team's icons
};

class TrackAbilitySystem : public Table<TrackAbilityComponent, TrackAbilityComponentId, TrackAbilitySystem> {
public:
    static constexpr u32 kTeams = 8;

    TrackAbilitySystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // Copies an ability's effect description into a live row, which keeps
    // its vehicle, cooldown clock and live effects; nothing for an id of no
    // row.
    void SetComponent(TrackAbilityComponentId id, const TrackEffectDescription& desc);
    void SetComponent(TrackAbilityComponentId id, const TrackAbilityComponent& effect) {
        SetComponent(id, effect.desc);
    }
    // A fresh row for vehicle from a copy of desc; 0 when the table is full.
    TrackAbilityComponentId Create(GameVehicleId vehicle, const TrackEffectDescription& desc);
    // Readiness in [0, 1]: fire only at 1. 0 for an id of no row, and for an
    // ability that may keep no effect at all.
    float CanActivate(double now, TrackAbilityComponentId id, bool wheelsDown) const;
    // Fires the requests in order; teamSectorKeyMask[t] holds the sector
    // keys team t owns.
    void Activate(double now, ArrayView<const TrackAbilityActivation> requests, const TrackAbilityServices& services,
                  const u32 (&teamSectorKeyMask)[kTeams]);
    // Once per tick: releases the effects whose despawn has ended or whose
    // capsules or icon are gone.
    void PreTick(TrackEffectSystem& effects, AreaOfEffectSystem& areas, BillboardQuads& billboards);
};

// The sector key mask an effect acts on (the Activate steps between the
// request's mask and the effect): spread, then the neutral-key filter.
u32 TrackAbilitySectorKeyMask(const TrackEffectDescription& desc, u32 requestMask, u8 team,
                              const u32 (&teamSectorKeyMask)[TrackAbilitySystem::kTeams]);
// The 8-bit mask of teams an effect of team acts on.
u8 TrackAbilityTeamMask(const TrackEffectDescription& desc, u8 team);

// A replicated row with more than 32 live effects is refused.
template <>
struct TableRowCheck<TrackAbilitySystem> {
    static bool Check(BitStreamBase&, TrackAbilitySystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::TrackAbilityComponent, "struct tavik::TrackAbilityComponent",
          tqFIELD(desc, ::tavik::bind::DataFormatSubObject()), tqFIELD(lastUseTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(numInstances, ::tavik::GameplayCountFormat(32)),
          tqFIELD(instances, ::tavik::bind::DataFormatVarArray(::tavik::bind::DataFormatRaw(16))),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::TrackAbilityComponent>>());
// No members of its own: its state travels in its rows.
tqREFLECT(tavik::TrackAbilitySystem, "class tavik::TrackAbilitySystem", ::tavik::bind::NotConstructible());
