// The vehicle table's per-frame output: each row's visual record, the dissolve
// visuals, the trails and their samples, and the hand-over to the models on
// the render task.
#include "vehicle/vehicle_export.h"

#include <cmath>
#include <cstring>

#include "vehicle/vd_vehicle.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "physx/physx.h"
#include "vehicle/vehicle_trail.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/copter.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

// Slots whose vehicles have a copter record.
constexpr u32 kExportDroneSlots = CopterStates::kCount;
// A second of uninterrupted contact counts as scraping.
constexpr float kExportScrapeSeconds = 1.0f;

// A frame-scope array filled up to its capacity.
template <class T>
struct ExportList {
    // A capacity of 0 allocates nothing and leaves data null. The items are raw storage until the
    // caller writes them, which is why PostUpdate builds its visuals in place.
    ExportList(Scope& scope, u32 capacity) : data(capacity ? scope.Alloc<T>(capacity) : nullptr), capacity(capacity) {}
    // Null, after the report, when full.
    T* Append() {
        if (!tqVerifyMsg(size < capacity, "Size() < Capacity()")) return nullptr;
        return data + size++;
    }
    // Covers the items appended so far, so it is taken after the last Append; a later one would
    // not show in it.
    ArrayView<T> View() const { return ArrayView<T>(data, size); }

    T* data;
    u32 capacity;
    u32 size = 0;
};

// Tyre over drawn size; 1 when nothing is drawn.
float ExportRatio(float tyre, float drawn) { return drawn != 0.0f ? tyre / drawn : 1.0f; }

// Order matters: the same pairs in another sequence count as different, which costs an extra copy
// in ExportConfig but never hides a change.
template <class T>
bool SameItems(const rde::vector<T>& a, const rde::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (u32 i = 0; i < u32(a.size()); ++i)
        if (!(a[i].first == b[i].first && a[i].second == b[i].second)) return false;
    return true;
}

// Every member: a new one must join the comparison or the records go stale.
static_assert(sizeof(CarConfig) == 640, "compare the new CarConfig member in SameCarConfig");
bool SameCarConfig(const CarConfig& a, const CarConfig& b) {
    return SameItems(a.bodyAssets, b.bodyAssets) && SameItems(a.cornerAssets, b.cornerAssets) &&
           SameItems(a.bodyItems, b.bodyItems) && SameItems(a.cornerItems, b.cornerItems) && a.make == b.make &&
           a.model == b.model && a.name == b.name && a.raceName == b.raceName && a.raceNumber == b.raceNumber &&
           a.loadout == b.loadout && a.physics == b.physics && a.teamColour == b.teamColour &&
           a.teamIcon == b.teamIcon && a.paint == b.paint && a.lights == b.lights && a.audio == b.audio &&
           a.aero == b.aero && a.booster == b.booster && a.hud == b.hud && a.trails == b.trails &&
           a.cockpitFov == b.cockpitFov && SameItems(a.trackPhysics, b.trackPhysics) &&
           a.hasSeparateCapacitor == b.hasSeparateCapacitor && a.firstPersonHudOffset == b.firstPersonHudOffset &&
           a.partsHash == b.partsHash;
}

}  // namespace

// Gives the frame's record a configuration that stays put while m_carConfig goes on changing. An
// unchanged configuration returns the same copy, so the pointer is stable from frame to frame. A
// changed one goes into the next copy, and a pointer handed out earlier keeps its contents until
// the ring comes round to it again. The very first call fills the current copy without stepping
// on.
const CarConfig& GameVehicle::ExportConfig() {
    if (m_exportConfigTaken && SameCarConfig(m_exportConfigs[m_exportConfig], m_carConfig))
        return m_exportConfigs[m_exportConfig];
    // The next copy in the ring: its strings and lists keep their storage.
    if (m_exportConfigTaken) m_exportConfig = u8((m_exportConfig + 1) % kExportConfigCopies);
    m_exportConfigTaken = true;
    m_exportConfigs[m_exportConfig] = m_carConfig;
    return m_exportConfigs[m_exportConfig];
}

// Fills one slot's record from the row's physics, configuration and gameplay state. A row whose
// configuration has not loaded leaves the record untouched, and its pending reset flag too. Not a
// pure read: it consumes that flag and may step the configuration ring, so it runs once per row
// and frame.
void GameVehicle::ExportVisualData(Scope& frameScope, double time, VehicleData& out, const GameplayData& data,
                                   u32 slot) {
    if (!m_configLoaded) return;
    const VdVehicle* pv = static_cast<const VdVehicle*>(m_physicsVehicle.Get());

    if (m_body) {
        out.bodyTransform = m_body->GetInterpolatedTransform();
        // An actor that is not dynamic has no velocities to read, so the record keeps the ones it
        // came with.
        if (physx::PxRigidActor* kit = m_body->KitActor(); kit && kit->isRigidDynamic()) {
            const physx::PxRigidDynamic& d = *kit->isRigidDynamic();
            const physx::PxVec3 lin = d.getLinearVelocity();
            const physx::PxVec3 ang = d.getAngularVelocity();
            out.linearVelocity = {lin.x, lin.y, lin.z, 0.0f};
            // The angular velocity is turned into the body's own frame, while the linear one above
            // stays in world space. The w of 0 makes it a direction, so the body's position does
            // not enter.
            const Mat4 inverse = InverseRigid(m_body->GetTransform());
            const TVec4<float> local = TransformVec4(inverse, TVec4<float>{ang.x, ang.y, ang.z, 0.0f});
            out.localAngularVelocity = {local.x, local.y, local.z, 0.0f};
        }
    }
    if (pv) {
        for (u32 w = 0; w < 4; ++w) pv->GetWheelGraphicsMatrix(w, out.wheelTransforms[w]);
        out.speed = pv->speed;
        // The sign is dropped: -3000 is exported as 3000.
        out.engineRpm = std::fabs(pv->rpm);
        out.steeringAngle = pv->steerAngle;
        out.maxSteeringAngle = DegToRad(pv->config.maxSteering);
        out.brake = pv->brake;
        out.clutch = pv->clutch;
        out.engineLoad = pv->engineLoad;
        out.gear = pv->gear;
        out.skidFront = pv->meanSkidLong;
        out.skidSide = pv->meanSkidLat;
        out.tractionControlOff = !pv->tractionControlOn;
    }
    out.steeringWheelRange = DegToRad(m_vehicleConfig.physicalWheelRange);

    if (m_driverWidgets) {
        out.indicator = m_driverWidgets->indicator;
        out.widgetMode = m_driverWidgets->mode;
        out.heldButton = m_driverWidgets->heldButton;
        if (m_driverWidgets->headPan) out.headPan = m_driverWidgets->headPan->headPan;
    }
    out.activeVisual = m_activeVisual;
    out.collisionTimerFull = m_collisionTimer && m_collisionTimer->contactTime >= kExportScrapeSeconds;
    // Each reset reaches one frame's visuals.
    out.resetCut = (m_resetFlags & 2) != 0;
    // Clears bit 1 alone; flags of 3 become 1, so the other bits wait for their own readers.
    m_resetFlags &= u8(~2u);
    out.hideVisuals = m_hideVisuals;
    out.tableDriven = m_vehicleConfig.drone;
    out.hasSeparateCapacitor = m_hasSeparateCapacitor;

    const u32 axles =
        m_vehicleConfig.numAxles < VehicleConfig::MAX_AXLES ? m_vehicleConfig.numAxles : VehicleConfig::MAX_AXLES;
    // Two axles are written whatever the vehicle has. One beyond the configured count keeps ratios
    // of 1: with numAxles at 1, the second axle is drawn at its own size.
    for (u32 axle = 0; axle < 2; ++axle) {
        float rim = 1.0f, radius = 1.0f, width = 1.0f;
        if (axle < axles) {
            const AxleConfig& a = m_vehicleConfig.axles[axle];
            width = ExportRatio(a.tyreWidth, a.visualTyreWidth);
            radius = ExportRatio(a.tyreRadius, a.visualTyreRadius);
            // The physics rim is what the tyre's profile leaves of its radius: profile 0.4 and
            // radius 0.35 give 0.6 * 0.35 = 0.21, and over a drawn rim of 0.2 that is a ratio of
            // 1.05.
            rim = ExportRatio((1.0f - a.tyreProfile) * a.tyreRadius, a.visualRimRadius);
        }
        out.axleRatios[VehicleData::RimRatio][axle] = rim;
        out.axleRatios[VehicleData::RadiusRatio][axle] = radius;
        out.axleRatios[VehicleData::WidthRatio][axle] = width;
    }

    out.team = m_teamId;
    // The ring's copy, not m_carConfig, because the render task follows this pointer later in the
    // frame.
    out.carConfig = &ExportConfig();
    out.raceNumber = out.carConfig->raceNumber;
    // Copied into the frame's scope so that the record does not point into a vector the row may
    // resize. Without wings nothing is allocated and the view is left alone.
    if (const u32 wings = u32(m_wings.size())) {
        VehicleWing* copy = frameScope.Alloc<VehicleWing>(wings);
        std::memcpy(static_cast<void*>(copy), m_wings.data(), sizeof(VehicleWing) * wings);
        out.wings = ArrayView<const VehicleWing>(copy, wings);
    }
    out.plasma = m_plasma;
    out.energy = m_energy;
    out.upgrades = m_upgrades;
    out.checkpoint = m_checkpoint;
    const bool onSurface = m_physicsResult.surfaceMask != 0;
    for (u32 i = 0; i < VehicleData::kNumAbilities; ++i) {
        if (m_loadout) {
            const AbilityConfig& a = m_loadout->slots[i];
            out.abilityType[i] = a.abilityType;
            // A slot without a track ability costs 0, while its type is still exported.
            out.abilityEnergyCost[i] = a.trackAbility ? a.trackAbility->desc.energyCost : 0.0f;
        }
        // Readiness is asked for just when the system exists and the slot's handle is valid;
        // otherwise the record's value stands.
        if (data.m_trackAbilitySystem && m_trackAbilities[i].Get().IsValid())
            out.abilityReadiness[i] = data.m_trackAbilitySystem->CanActivate(time, m_trackAbilities[i], onSurface);
    }
    out.model = &m_model;

    // Comes after the physics block because it replaces the engine values set there. An inputT of
    // 0, 0.5 and 1 gives 5000, 7000 and 9000 rpm; the load is the mean of the four outputs, so
    // 0.2, 0.4, 0.6 and 0.8 give 0.5. The slot test keeps the lookup within the slots that have a
    // record.
    if (m_vehicleConfig.drone && slot < kExportDroneSlots) {
        if (const CopterState* drone = FindCopterState(GameVehicleId::FromIndex(slot))) {
            out.engineRpm = 5000.0f + 4000.0f * drone->inputT;
            const float* o = drone->effectiveOutputs;
            out.engineLoad = (o[0] + o[1] + o[2] + o[3]) * 0.25f;
        }
    }
}

// Builds the frame's visuals in two passes over the table. The first fills every live row's
// record; the second runs dissolves and trails for the visible rows and may correct what the first
// wrote, so their order matters. All arrays come from frameScope, and the result must not outlive
// it.
VehicleVisuals* GameVehicleSystem::PostUpdate(Scope& frameScope, const FrameTimeSample& time, const GameplayData& data,
                                              ArrayView<const TVec4<float>> teamColours, const ResetSystem* resets,
                                              bool trailsEnabled) {
    tqPROFILE_ZONE("GameVehicleSystem_PostUpdate");
    const u32 capacity = Capacity();
    // One entry per slot is enough, as a row appends at most once to each list. With trails
    // disabled the second pass skips before appending, so no room is needed.
    ExportList<const VehicleTrail*> trails(frameScope, trailsEnabled ? capacity : 0);
    ExportList<VehicleDisintegrationEffectVisual> disintegrations(frameScope, capacity);
    VehicleData* vehicles = frameScope.New<VehicleData[]>(capacity);
    const u32 changed = u32(m_activityChanged.size());
    GameVehicleId* activityChanged = frameScope.Alloc<GameVehicleId>(changed);

    for (Iterator it = begin(); it != end(); ++it) {
        // Indexed by slot, not by order of visit: free slots leave gaps whose records stay as
        // constructed.
        VehicleData& out = vehicles[it.Index()];
        it->ExportVisualData(frameScope, time.time, out, data, it.Index());
        out.id = it.GetId();
        out.modelPending = it->m_model.IsStreaming(m_streamingModelPool);
    }

    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        if (!v.m_activeVisual) continue;
        VehicleData& out = vehicles[it.Index()];
        if (v.m_disintegration) {
            VehicleDisintegrationEffectVisual visual;
            const Mat4 transform = v.m_body ? v.m_body->GetInterpolatedTransform() : Mat4();
            UpdateDisintegration(*v.m_disintegration, visual, transform, time.time);
            if (visual.finished) {
                // Gone for good: nothing here brings it back. The record says
                // so too, or the model would show whole for this frame.
                v.SetActive(false, false);
                out.activeVisual = false;
                continue;
            }
            // The record keeps an index into the list, 0 for the first, which
            // UpdateVehicleModelScenes turns back into a pointer. A vehicle whose effect is idle
            // gets an entry as well, with no planes in it.
            if (VehicleDisintegrationEffectVisual* slot = disintegrations.Append()) {
                new (slot) VehicleDisintegrationEffectVisual(visual);
                out.disintegrationEffect = s32(disintegrations.size - 1);
            }
        }
        VehicleTrail* trail = v.m_trail.Get();
        if (!trailsEnabled || v.m_carConfig.trails <= 0 || !trail || !trail->enabled) continue;
        tqPROFILE_ZONE("VehicleTrail");
        // With no time passed the trail gets neither a new colour nor a sample, yet it is still
        // listed below and drawn from the samples it has.
        if (time.dt != 0.0f) {
            // The mask keeps the index within 0..7, so team 9 takes colour 1; teamColours needs
            // eight entries to cover every result.
            TVec4<float> colour = teamColours[u32(v.m_teamId) & 7u];
            colour.w = VehicleTrail::kAlpha;
            trail->colour = colour;
            // Without a physics vehicle there are no wheel contacts to print.
            if (const VdVehicle* pv = static_cast<const VdVehicle*>(v.m_physicsVehicle.Get())) {
                // Both the reset system and the vehicle's component may be absent; either way the
                // sample counts as not reset.
                const ResetComponent* reset = resets ? resets->Find(v.m_reset) : nullptr;
                trail->Push(pv->wheelContacts, pv->speed, time.time, reset && reset->reset);
            }
        }
        // The list holds the row's own trail, not a copy, so the trail must stay alive and
        // unchanged until it has been drawn.
        if (const VehicleTrail** slot = trails.Append()) *slot = trail;
    }

    for (u32 i = 0; i < changed; ++i) new (activityChanged + i) GameVehicleId(m_activityChanged[i]);
    m_activityChanged.clear();

    VehicleVisuals* visuals = frameScope.New<VehicleVisuals>();
    visuals->trails = trails.View();
    visuals->disintegrations = disintegrations.View();
    // Spans the whole table, free slots included, so that a slot number remains a valid index;
    // readers have to skip the empty records.
    visuals->vehicles = ArrayView<VehicleData>(vehicles, capacity);
    visuals->activityChanged = ArrayView<GameVehicleId>(activityChanged, changed);
    visuals->modelPool = m_streamingModelPool;
    visuals->vehicleParts = m_vehicleParts;
    visuals->spoilerRotation = m_spoilerRotation;
    visuals->clippingPlanes = m_disintegrate;
    return visuals;
}

u8 CockpitViews(ArrayView<const CockpitViewMask> masks, GameVehicleId vehicle) {
    u8 cockpit = 0;
    // No early exit, since a later mask overrides an earlier one: cockpit bytes 1 and then 2 for
    // the same vehicle give 2.
    for (const CockpitViewMask& mask : masks)
        if (mask.vehicle == vehicle) cockpit = mask.cockpit;
    return cockpit;
}

// Hands each record to its own model, together with the shared pool, parts and planes. The
// record's pointers lead into the table's rows and the frame's scope, so both must still be there
// when this runs.
void UpdateVehicleModelScenes(gx::GpuContext& context, TextureId target, const VehicleVisuals& visuals, double time,
                              float timeStep, ArrayView<const VehicleViewpoint> viewpoints, VehicleProbeHooks* probes,
                              ArrayView<const CockpitViewMask> cockpits) {
    for (const VehicleData& vehicle : visuals.vehicles) {
        // Passes over free slots and rows whose configuration had not loaded, as ExportVisualData
        // sets neither pointer for them.
        if (!vehicle.model || !vehicle.carConfig) continue;
        // The index is good just for the list in the same visuals; a negative one means no
        // dissolve and passes null.
        const VehicleDisintegrationEffectVisual* disintegration =
            vehicle.disintegrationEffect >= 0 ? &visuals.disintegrations[u32(vehicle.disintegrationEffect)] : nullptr;
        vehicle.model->UpdateScene(context, target, time, timeStep, visuals.modelPool, vehicle,
                                   CockpitViews(cockpits, vehicle.id), viewpoints, *vehicle.carConfig,
                                   visuals.vehicleParts, vehicle.wings, visuals.spoilerRotation, probes, disintegration,
                                   visuals.clippingPlanes);
    }
}

}  // namespace tavik
