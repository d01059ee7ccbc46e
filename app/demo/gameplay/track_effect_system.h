#pragma once
// The live track effects: pads, collars, beams and trails a track ability
// lays. Each is up to 16 capsules of the area-of-effect table and an icon;
// every tick the effects spawn, despawn and turn the tick's contacts into
// energy requests, transfers and forces.
#include "vehicle/vehicle_physics.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/component_ids.h"
#include "gameplay/energy_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/plasma_system.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "gameplay/track_effect_description.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class LuaState;
class PhysicsScene;
class Scope;
class TrackSpatial;

// The scripts' tuning of every track effect ("GetConfig" of "TrackEffects").
struct TrackEffectConfig {
    float giveRate = 25.0f;
    float drainRate = 25.0f;
    float stealRate = 25.0f;
    float boostForceMin = 25000.0f;   // at boostMaxSpeed and faster
    float boostForceMax = 100000.0f;  // at standstill
    float boostMaxSpeed = 600.0f;     // km/h
    float dragForce = 10000.0f;       // per m/s
    float singlePadRadius = 15.0f;
    float trackCollarRadius = 55.0f;
    float trackCollarProjectileKmh = 600.0f;
    float singleBeamRadius = 15.0f;
    float singleBeamLength = 100.0f;
    float curvingBeamRadius = 15.0f;
    float curvingBeamLength = 100.0f;
    float curvingBeamElevation = 3.0f;  // above the ground
    float curvingBeamMinSegmentLength = 7.0f;
    u32 curvingBeamNumSegments = 10;
    float trailRadius = 15.0f;
    float trailSegmentLength = 15.0f;
    u32 trailNumSegments = 10;
    float spawnTime[TrackEffectShape::COUNT] = {};    // per shape type, s
    float despawnTime[TrackEffectShape::COUNT] = {};  // per shape type, s
    float iconDistAboveVehicle = 6.0f;
    float iconRadius = 1.75f;
    float iconUnrevealedGreyscale = 0.1f;
    float iconRevealedAlpha = 0.9f;
    float iconUnrevealedAlpha = 0.8f;
    float iconEmissive = 10.0f;
    float iconRevealTime = 5.0f;  // the icon fades out over this window before the lifetime ends
};

// Calls the global function with "config/", "TrackEffects": a table sets the
// members it names, a config object is copied whole; the defaults on any
// failure.
TrackEffectConfig LoadTrackEffectConfig(LuaState& lua, const char* function);

struct TrackEffectComponent {
    static constexpr u32 kMaxShapes = 16;
    double spawnedAtTime = 0.0;
    float lifetimeLimit = 0.0f;   // 0: unlimited
    float usageTimeLimit = 0.0f;  // 0: unlimited
    float usageLimit = 0.0f;      // 0: unlimited
    float usageTime = 0.0f;       // contact time, or touch slices
    float usage = 0.0f;           // effect magnitude handed out
    u8 touchLimit = 0;            // 0: unlimited
    u8 touches = 0;
    double lastTouchTime = 0.0;
    float despawnAnimation = 0.0f;  // 0..1; above 0 while despawning
    float abilityMultiplier = 0.0f;
    float sizeMultiplier = 0.0f;
    TrackEffect::Type effectType = TrackEffect::GiveEnergy;
    TrackEffectShape::Type shapeType = TrackEffectShape::PadAttached;
    GameVehicleId ownerVehicle;
    EnergyComponentId ownerEnergy;  // receives StealEnergy
    u8 ownerTeam = 0;
    u32 numShapes = 0;  // 32 bits, the width it travels in
    AreaOfEffectComponentId shapes[kMaxShapes];
    BillboardInstanceId billboardInstance;
};

// One tick's output, each list with room for one entry per contact.
struct TrackEffectResults {
    PlasmaRequest* plasma = nullptr;
    u32 numPlasma = 0;
    EnergyRequest* energy = nullptr;
    u32 numEnergy = 0;
    VehicleForce* forces = nullptr;
    u32 numForces = 0;
    EnergyTransfer* eXfers = nullptr;
    u32 numEXfers = 0;
    u32 worstCase = 0;
};

// Where and for whom an effect is laid.
struct TrackEffectPlacement {
    double now = 0.0;
    u32 sectorKeyMask = 0;
    const VehiclePhysicsResult* state = nullptr;  // the owner's, this tick
    u8 team = 0;
    u8 teamMask = 0;
    EnergyComponentId ownerEnergy;
    GameVehicleId ownerVehicle;
};

class TrackEffectSystem : public Table<TrackEffectComponent, TrackEffectComponentId, TrackEffectSystem> {
public:
    TrackEffectSystem(Scope& scope, u32 capacity, bool tubeTrack = false)
        : Table(scope, capacity), m_tubeTrack(tubeTrack) {}

    // One effect with its capsules and icon; outId 0 (and nothing else) when
    // the table is full. spatial, physics may be null; colours[(team & 7) + 1]
    // colours the icon.
    void Allocate(TrackEffectComponentId& outId, const TrackEffectDescription& desc, const TrackEffectPlacement& where,
                  AreaOfEffectSystem& areas, BillboardQuads& billboards, const TrackSpatial* spatial,
                  const PhysicsScene* physics, ArrayView<const TVec4<float>> colours);
    void Release(TrackEffectComponentId id, AreaOfEffectSystem& areas, BillboardQuads& billboards);
    // The row is live, its capsules are live rows and its icon a live
    // billboard; false is also reported.
    bool DbgCheckPtrs(TrackEffectComponentId id, const AreaOfEffectSystem& areas,
                      ArrayView<const BillboardQuads::IconType> iconTypes) const;
    // Per tick, after the capsules' contact test.
    void PreTick(TrackEffectResults& out, Scope& frameScope, const FrameTimeSample& time,
                 ArrayView<const AoeResult> contacts, AreaOfEffectSystem& areas, const GameVehicleSystem& vehicles,
                 BillboardQuads& billboards, const TrackSpatial* spatial);
    // One contact of vehicle with c.
    void ApplyEffect(TrackEffectComponent& c, TrackEffectResults& out, const GameVehicleSystem& vehicles,
                     GameVehicleId vehicle, const FrameTimeSample& time);
    // Per frame: the icons of attached pads follow their owners.
    void ExportVisualData(BillboardQuads& billboards, const GameVehicleSystem& vehicles, const TrackSpatial* spatial);

    TrackEffectConfig m_config;
    bool m_tubeTrack = false;

private:
    void AnimateShapes(TrackEffectComponent& c, float scale, float despawn, float spawnWeight,
                       const FrameTimeSample& time, AreaOfEffectSystem& areas, const GameVehicleSystem& vehicles,
                       BillboardQuads& billboards, const TrackSpatial* spatial);
};

// Rows brought by a stream with a type, shape type, count or capsule id out
// of range are refused.
template <>
struct TableRowCheck<TrackEffectSystem> {
    static bool Check(BitStreamBase&, TrackEffectSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::TrackEffectConfig, "struct tavik::TrackEffectConfig", tqFIELD(giveRate), tqFIELD(drainRate),
          tqFIELD(stealRate), tqFIELD(boostForceMin), tqFIELD(boostForceMax), tqFIELD(boostMaxSpeed),
          tqFIELD(dragForce), tqFIELD(singlePadRadius), tqFIELD(trackCollarRadius), tqFIELD(trackCollarProjectileKmh),
          tqFIELD(singleBeamRadius), tqFIELD(singleBeamLength), tqFIELD(curvingBeamRadius), tqFIELD(curvingBeamLength),
          tqFIELD(curvingBeamElevation), tqFIELD(curvingBeamMinSegmentLength), tqFIELD(curvingBeamNumSegments),
          tqFIELD(trailRadius), tqFIELD(trailSegmentLength), tqFIELD(trailNumSegments), tqFIELD(spawnTime),
          tqFIELD(despawnTime), tqFIELD(iconDistAboveVehicle), tqFIELD(iconRadius), tqFIELD(iconUnrevealedGreyscale),
          tqFIELD(iconRevealedAlpha), tqFIELD(iconUnrevealedAlpha), tqFIELD(iconEmissive), tqFIELD(iconRevealTime),
          ::tavik::bind::LuaExposedWithTable());

// The byte-wide members travel in 32 bits; only numShapes ids follow the count.
tqREFLECT(tavik::TrackEffectComponent, "struct tavik::TrackEffectComponent",
          tqFIELD(spawnedAtTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(lifetimeLimit, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(usageTimeLimit, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(usageLimit, ::tavik::bind::DataFormatRaw(32)), tqFIELD(usageTime, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(usage, ::tavik::bind::DataFormatRaw(32)), tqFIELD(touchLimit, ::tavik::bind::DataFormatRaw(8)),
          tqFIELD(touches, ::tavik::bind::DataFormatRaw(8)),
          tqFIELD(despawnAnimation, ::tavik::bind::DataFormatFraction(0.0f, 1.0f, 8)),
          tqFIELD(abilityMultiplier, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(sizeMultiplier, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(effectType, ::tavik::bind::DataFormatIntRange(0, 4, 32)),
          tqFIELD(shapeType, ::tavik::bind::DataFormatIntRange(0, 8, 32)),
          tqFIELD(ownerVehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(ownerEnergy, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(ownerTeam, ::tavik::bind::DataFormatIntRange(0, 7, 32)),
          tqFIELD(numShapes, ::tavik::GameplayCountFormat(16)),
          tqFIELD(shapes, ::tavik::bind::DataFormatVarArray(::tavik::bind::DataFormatRaw(16))),
          tqFIELD(billboardInstance, ::tavik::bind::DataFormatSubObject()),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::TrackEffectComponent>>());
// No members of its own: its state travels in its rows.
tqREFLECT(tavik::TrackEffectSystem, "class tavik::TrackEffectSystem", ::tavik::bind::NotConstructible());
