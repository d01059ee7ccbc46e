#pragma once
// One vehicle slot's visual record of a frame: what rendering, the HUD, audio
// and the lessons know of a vehicle once the frame's simulation is done. The
// vehicle post-update allocates one per slot in the frame's scope and fills
// the vehicle's own state; the component systems then add their members.
// Records of slots without a vehicle keep the defaults.
#include "vehicle/vehicle_physics.h"
#include "gameplay/ability_config.h"
#include "gameplay/component_ids.h"
#include "tavik/core/array.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"
#include "vehicle/car_config.h"

namespace tavik {

class GameVehicleModel;

struct alignas(16) VehicleData {
    static constexpr u32 kNumAbilities = 5;
    // axleRatios rows, each {front axle, rear axle}.
    enum AxleRatio : u32 { RimRatio = 0, RadiusRatio = 1, WidthRatio = 2 };

    GameVehicleId id;    // 0: no enabled vehicle in this slot
    s32 viewport = -1;   // the first driving player's viewport
    float speed = 0.0f;  // km/h
    float engineRpm = 0.0f;
    float steeringAngle = 0.0f;       // radians
    float maxSteeringAngle = 0.0f;    // radians
    float steeringWheelRange = 0.0f;  // radians, also without a physics vehicle
    float brake = 0.0f;
    float clutch = 0.0f;
    float skidFront = 0.0f;
    float skidSide = 0.0f;
    float engineLoad = 0.0f;
    float wind = 0.0f;        // 0..1
    float tyreHeat[2] = {};   // wheels 2 and 3
    float wheelSkid[2] = {};  // wheels 2 and 3
    s32 gear = 0;             // -1 reverse, 0 neutral
    // The driver's cockpit widgets.
    s32 indicator = 0;  // -1 left, 0 off, +1 right
    s32 widgetMode = 0;
    s32 heldButton = 0;
    float headPan = 0.0f;
    bool isAirmode = false;
    bool airmodeFromJumpZone = false;
    bool isDrsActive = false;  // the downforce input is held and wings are fitted
    bool drsHidden = true;     // no glider row, or no wings fitted: nothing to show
    bool isBoosting = false;
    bool isFusionOn = false;
    bool tractionControlOff = false;
    bool activeVisual = false;
    bool collisionTimerFull = false;  // in contact for a second or more
    bool resetCut = false;            // true in exactly one frame per reset
    bool wrongWay = false;
    bool hideVisuals = false;
    bool tableDriven = false;  // a drone: rpm and load come from its copter record
    float fusionTime = 0.0f;
    bool hasSeparateCapacitor = false;
    // Tyre over drawn size of the front and the rear axle; 1 where the axle
    // is missing or the drawn size is 0.
    float axleRatios[3][2] = {};
    Mat4 wheelTransforms[4];
    Mat4 bodyTransform;
    TVec4<float> linearVelocity;        // world, w 0
    TVec4<float> localAngularVelocity;  // body axes, w 0
    s32 sectorMenu = 0;
    s32 abilityMenu = 0;
    bool heldInAir = false;  // a lesson holds the vehicle in the air
    float mirrorTest = 0.0f;  // the mirrors turn only while this is at most 0.5 either way
    s32 disintegrationEffect = -1;  // index into the frame's dissolve visuals
    s32 team = 0;
    bool modelPending = false;  // the model is still streaming in
    u32 raceNumber = 0;
    // Both stay as they are until the frame's scope is unwound; no copy on
    // the heap per frame.
    const CarConfig* carConfig = nullptr;  // the vehicle's published configuration
    ArrayView<const VehicleWing> wings;    // in the frame's scope
    PlasmaComponentId plasma;
    EnergyComponentId energy;
    UpgradesComponentId upgrades;
    CheckpointComponentId checkpoint;
    AbilityConfig::AbilityType abilityType[kNumAbilities] = {};
    float abilityEnergyCost[kNumAbilities] = {};
    float abilityReadiness[kNumAbilities] = {};
    Ptr<GameVehicleModel> model;
};

// The record of a row's vehicle in a per-vehicle view (index vehicle - 1);
// null, after a report, for a row with no vehicle or one past the view.
template <class T>
T* VehicleRecord(ArrayView<T> records, GameVehicleId vehicle) {
    if (!tqVerifyMsg(vehicle.IsValid(), "c->vehicle")) return nullptr;
    const u32 index = vehicle.Index();
    if (!tqVerifyMsg(index < records.Size(), "i<size")) return nullptr;
    return &records[index];
}

}  // namespace tavik
