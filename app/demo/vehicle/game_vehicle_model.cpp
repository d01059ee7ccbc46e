/*
 * Streams the models of one car through a shared pool, then shows, poses, fades and lights them
 * frame by frame. UpdateScene drives the rest: it has the models requested, looks up the loaded
 * group, resolves the rig's nodes and runs the dissolve, probe, aero, wheel and lamp steps on that
 * group. The request path and the frame path share the model and node ids under m_streamingIdLock,
 * and an id of 0 means the part is absent, so the pose steps test ids before using them. Node
 * lookup has to come before posing, and a model has to be placed before the pivots measured from
 * it.
 */
#include "vehicle/game_vehicle_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gameplay/vehicle_data.h"
#include "vehicle/clipping_planes_upload.h"
#include "vehicle/vehicle_disintegration.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/math/quat.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/model_group.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "vehicle/vehicle_dissolve.h"
#include "vehicle/vehicle_material.h"
#include "vehicle/vehicle_parts.h"
#include "vehicle/vehicle_probe_hooks.h"

namespace tavik {

namespace {

constexpr float kVehicleModelPi = 3.14159265358979f;
// Room of a car's streaming group: every body slot and corner part, with spares.
constexpr u32 kVehicleModelRoom = 510;
constexpr u32 kVehicleModelOpenFlags = 1;

// "Apply first, then second" in row-vector order.
Mat4 VehicleModelThen(const Mat4& first, const Mat4& second) { return MulMat4(second, first); }

// b's rotation eased from a's by t, with b's translation.
Mat4 VehicleModelBlend(const Mat4& a, const Mat4& b, float t) {
    // The matrix is rebuilt from a quaternion, so any scale in a or b is lost. With t 0 the result
    // has a's rotation at b's position, with t 1 b's own rotation.
    Mat4 m = Mat4::FromQuat(Slerp(Quat::FromMat4(a), Quat::FromMat4(b), t));
    m[3] = b[3];
    return m;
}

// A wing's two axes (byte 20 and byte 36 of its record).
TVec4<float> WingFirstAxis(const VehicleWing& w) { return {w.normal.x, w.normal.y, w.normal.z, 0.0f}; }
TVec4<float> WingSecondAxis(const VehicleWing& w) {
    return {w.chordDirection.x, w.chordDirection.y, w.chordDirection.z, 0.0f};
}

}  // namespace

GameVehicleModel::GameVehicleModel(Scope& scope, bool probeLighting)
    : m_probeLighting(probeLighting), m_materials(scope.New<VehicleMaterialCollection>()) {}

void GameVehicleModel::SetLightsAndPaint(const PaintGradients& paints, const VehicleLightsConfig& lights) {
    m_lights = lights;
    VehiclePaintConfig paint;
    paint.cosGradients = paints;
    DrawVehiclePaint(paint, m_tint);
}

// ---- Streaming ----

void GameVehicleModel::AcquireStreamingAssets(StreamingModelPool* pool, const CarConfig& config, VehicleParts* parts) {
    // Leaves before the hash is recorded, so a call without a pool does not count as a request.
    if (!pool) return;
    // Taken here and dropped on return. UpdateScene therefore calls this function before it takes
    // the same lock itself.
    FutexLock lock(m_streamingIdLock);
    // The same initializers for every model of the car.
    const gx::NodeInitializer node = RigNodeInitializer();
    // The initializers are built from this object, and the node one carries its address as user
    // data, so the model must stay where it is while its group loads.
    const gx::MeshInitializer meshInit[] = {VehicleMaterialInitializer(*this), VehicleDissolveInitializer(*this)};
    const ArrayView<const gx::MeshInitializer> meshes(meshInit, 2);

    // Three cases. A new hash drops the old group and goes on to request; the same hash with a
    // group has nothing to do; the same hash without a group falls through and tries again. For
    // example, if Open fails for hash 7, the next call finds 7 already recorded but no group id,
    // and opens once more.
    if (config.partsHash != m_requestedPartsHash) {
        m_requestedPartsHash = config.partsHash;
        if (StreamingGroupId()) _ReleaseStreamingAssets(pool);
        if (!tqVerifyMsg(!StreamingGroupId(), "!m_streamingIds[0]")) return;
    } else if (StreamingGroupId()) {
        return;
    }

    // No group to fill: left unrequested, so the next frame opens again.
    const StreamingModelId id = pool->Open("VehicleSystem", kVehicleModelRoom, kVehicleModelOpenFlags);
    if (!id.IsValid()) return;
    // Element 0 is what StreamingGroupId reads, so from here on the car counts as having a group,
    // even though its models are still to be requested.
    m_streamingIds[0] = int(id.Value());
    StreamingModelGroup* group = (*pool)[id];
    if (!group) return;

    auto bodySlot = [](s32 slot) {
        // The cast makes one comparison cover both ends: a slot of -1 becomes 4294967295 and fails
        // like one that is too large. A bad slot is skipped and the remaining entries still load.
        return tqVerifyMsg(u32(slot) < CarConfig::BodyPartModel_NumOf,
                           "iter->first < sizeof( ArraySize_( bodyModelIds ).elems )");
    };
    auto cornerPart = [](s32 part) { return tqVerify(u32(part) < CarConfig::CornerPartModel_NumOf); };
    // Catalogue models are named by the definition's asset; the name outlives the load.
    auto itemName = [parts](u32 itemDefId) -> const char* {
        const VehiclePartDef* def = parts->GetPartDef(itemDefId);
        // An item without a definition or without a model asset yields null, and the loops below
        // then leave its slot as it was.
        if (!def || !def->m_modelAsset) return nullptr;
        char text[256];
        // An asset named "wing" gives "wing.lua.mdl". Longer names are cut to 255 characters. The
        // buffer dies with this call, which is why the interned copy is returned.
        std::snprintf(text, sizeof(text), "%s.lua.mdl", def->m_modelAsset);
        return InternName(text);
    };

    for (const auto& entry : config.bodyAssets) {
        // A Wings entry among the plain assets is passed over, so that slot is filled only by a
        // catalogue item in the loop over bodyItems.
        if (entry.first == CarConfig::Wings || !bodySlot(entry.first)) continue;
        bodyModelIds[entry.first] = group->Request(entry.second, node, meshes);
    }
    // Every corner makes its own requests and keeps its own ids, because the four wheels are posed
    // separately: three corner assets lead to twelve requests.
    for (VehicleModelCorner& corner : m_corners)
        for (const auto& entry : config.cornerAssets)
            if (cornerPart(entry.first)) corner.partModelIds[entry.first] = group->Request(entry.second, node, meshes);
    if (parts) {
        // Runs after the plain assets, so where both name the same slot the catalogue item's id is
        // the one that stays and gets posed.
        for (const auto& entry : config.bodyItems) {
            const char* name = itemName(entry.second);
            if (!name || !bodySlot(entry.first)) continue;
            bodyModelIds[entry.first] = group->Request(AssetName(name), node, meshes);
        }
        for (VehicleModelCorner& corner : m_corners)
            for (const auto& entry : config.cornerItems) {
                const char* name = itemName(entry.second);
                if (name && cornerPart(entry.first))
                    corner.partModelIds[entry.first] = group->Request(AssetName(name), node, meshes);
            }
    }
    group->Close();
}

void GameVehicleModel::_ReleaseStreamingAssets(StreamingModelPool* pool) {
    tqAssertMsg(m_streamingIdLock.dbg_IsLocked(), "m_streamingIdLock.dbg_IsLocked()");
    for (Atomic& id : m_streamingIds) {
        // An id that could not be handed back, for want of a pool, is kept. AcquireStreamingAssets
        // checks for that afterwards and stops instead of overwriting it.
        if (!int(id) || !pool) continue;
        pool->Release(StreamingModelId(u32(int(id))));
        id = 0;
    }
    for (u32& id : bodyModelIds) id = 0;
    for (VehicleModelCorner& corner : m_corners) {
        for (u32 p = 0; p < CarConfig::CornerPartModel_NumOf; ++p) {
            // A part without a model has no root node to forget. The rest matrices are left alone,
            // since PoseWheels reads them only behind a nonzero node.
            if (!corner.partModelIds[p]) continue;
            corner.partModelIds[p] = 0;
            corner.partRootNodes[p] = gx::NodeId();
        }
        corner.chassisHingeNode = gx::NodeId();
        corner.hingeSwingarmNode = gx::NodeId();
    }
    // These nodes belong to the released models. Zeroing them makes the pose steps skip them until
    // they are found again in the next group.
    m_canopyNode = gx::NodeId();
    m_interiorSteeringWheel = gx::NodeId();
    m_exteriorSteeringWheel = gx::NodeId();
    m_innerPivotNodes[0] = m_innerPivotNodes[1] = gx::NodeId();
    m_spoilerPivotNode = gx::NodeId();
}

// False has two meanings, nothing requested or already loaded, so it does not by itself prove that
// the car can be drawn.
bool GameVehicleModel::IsStreaming(StreamingModelPool* pool) const {
    FutexLock lock(m_streamingIdLock);
    const u32 id = StreamingGroupId();
    if (!id || !pool) return false;
    const StreamingModelGroup* group = (*pool)[StreamingModelId(id)];
    return group && !group->Group();
}

// ---- Lamps ----

VehicleLightState GameVehicleModel::LightState(const VehicleData& vehicle, double time) const {
    // Starts with all bytes zero, including the filler, because UpdateLamps compares the whole
    // struct with memcmp.
    VehicleLightState s;
    const s32 indicator = vehicle.indicator;
    const bool allLamps = vehicle.heldButton != 0;
    s.flags[VehicleLightState::Brake] = vehicle.brake > 0.1f || vehicle.clutch > 0.1f;
    s.flags[VehicleLightState::Reverse] = vehicle.gear < 0;
    // Lit for the first half of each second: at time 3.2 the floor of 6.4 is 6, even, so lit; at
    // 3.7 it is 7, so dark. With the indicator off the flag stays 0, otherwise it would alter the
    // state twice a second and force needless material writes.
    s.flags[VehicleLightState::Blink] = indicator != 0 && (s64(std::floor(2.0 * time)) & 1) == 0;
    s.flags[VehicleLightState::IndicatorPlus] = indicator > 0;
    s.flags[VehicleLightState::IndicatorMinus] = indicator < 0;
    s.flags[VehicleLightState::DrivingLamp] = vehicle.engineRpm > 0.0f;
    // Mode 1 gives the headlight alone and mode 2 adds the high beam, while a held button lights
    // both in any mode.
    s.flags[VehicleLightState::Headlight] = vehicle.widgetMode > 0 || allLamps;
    s.flags[VehicleLightState::HighBeam] = vehicle.widgetMode > 1 || allLamps;
    s.tint = m_tint;
    s.wheelScale[0] = vehicle.axleRatios[VehicleData::RimRatio][0];
    s.wheelScale[1] = vehicle.axleRatios[VehicleData::RimRatio][1];
    s.wheelScale[2] = vehicle.axleRatios[VehicleData::RadiusRatio][0];
    s.wheelScale[3] = vehicle.axleRatios[VehicleData::RadiusRatio][1];
    return s;
}

void GameVehicleModel::UpdateLamps(gx::GpuContext& context, const VehicleLightState& state) {
    // Tint and axle ratios are part of the state, so a change of paint or wheel size gets through
    // as well as a change of lamps. A byte compare may see a difference between 0.0 and -0.0,
    // which costs one extra write and nothing more.
    if (std::memcmp(&state, &m_lightState, sizeof(state)) == 0 || !m_materials) return;
    VehicleMaterialCollection& materials = *m_materials;
    materials.BeginEdit(context);
    if (m_group) {
        for (u32 k = 0; k < 4; ++k) {
            const gx::NodeId tyre = m_corners[k].partRootNodes[CarConfig::Tyre];
            const gx::MdlNode* record = tyre.Value() ? m_group->NodeInfo(tyre) : nullptr;
            // An offset of 0 means the tyre node has no linked node, so there is nothing to scale.
            if (!record || record->parentOffset == 0) continue;
            // The link is asset data: followed only while it stays inside the model.
            const gx::ModelId model = gx::ModelOf(tyre);
            // The offset counts from the tyre's own index: index 7 with offset -2 leads to node 5.
            // Signed 64-bit arithmetic keeps a result below zero negative, so the range test
            // catches it.
            const s64 linked = s64(gx::NodeIndex(tyre)) + record->parentOffset;
            if (linked < 0 || linked >= s64(m_group->NodeCount(model))) continue;
            // Corners 0 and 1 use the first axle's ratios, corners 2 and 3 the second's.
            const float rim = state.wheelScale[k / 2], radius = state.wheelScale[2 + k / 2];
            // PoseWheels already scales the whole tyre by the rim ratio, so this is the factor
            // still needed to reach the radius ratio: rim 1.25 and radius 1.0 give 0.8. A rim
            // ratio of zero falls back to 1 instead of dividing.
            const float scale = rim != 0.0f ? radius / rim : 1.0f;
            materials.SetWheelScale(VehicleMaterialKey::Wheel + m_group->NodeAt(model, u32(linked)).Value(), scale,
                                    scale);
        }
    }
    materials.SetColor(VehicleMaterialKey::Body, {state.tint.x, state.tint.y, state.tint.z});
    // Holds references into m_lights, so the table must not outlive this call.
    struct Lamp {
        u32 key;
        bool lit;
        const TVec4<float>& on;
        const TVec4<float>& off;
    };
    const u8* f = state.flags;
    // An indicator needs both its side flag and this one, so it goes to its off values in the dark
    // half of the cycle.
    const bool blink = f[VehicleLightState::Blink] != 0;
    const Lamp lamps[] = {
        {VehicleMaterialKey::DrivingLamp, f[VehicleLightState::DrivingLamp] != 0, m_lights.drivingLampOn,
         m_lights.drivingLampOff},
        {VehicleMaterialKey::Headlight, f[VehicleLightState::Headlight] != 0, m_lights.headlightOn,
         m_lights.headlightOff},
        {VehicleMaterialKey::HighBeam, f[VehicleLightState::HighBeam] != 0, m_lights.highBeamOn,
         m_lights.highBeamOff},
        {VehicleMaterialKey::Brake, f[VehicleLightState::Brake] != 0, m_lights.brakeOn, m_lights.brakeOff},
        {VehicleMaterialKey::Reverse, f[VehicleLightState::Reverse] != 0, m_lights.reverseOn, m_lights.reverseOff},
        {VehicleMaterialKey::IndicatorPlus, f[VehicleLightState::IndicatorPlus] && blink, m_lights.indicatorOn,
         m_lights.indicatorOff},
        {VehicleMaterialKey::IndicatorMinus, f[VehicleLightState::IndicatorMinus] && blink, m_lights.indicatorOn,
         m_lights.indicatorOff},
    };
    for (const Lamp& lamp : lamps) {
        // One vector serves two settings: xyz is the colour and w the emissive strength.
        const TVec4<float>& v = lamp.lit ? lamp.on : lamp.off;
        materials.SetColor(lamp.key, {v.x, v.y, v.z});
        materials.SetEmissive(lamp.key, v.w);
    }
    materials.EndEdit(context);
    // Stored only after the writes, so an early return above never marks a state as delivered.
    m_lightState = state;
}

// ---- The scene update ----

void GameVehicleModel::UpdateScene(gx::GpuContext& context, TextureId target, double time, float timeStep,
                                   StreamingModelPool* pool, const VehicleData& vehicle, u8 cockpit,
                                   ArrayView<const VehicleViewpoint>, const CarConfig& config, VehicleParts* parts,
                                   ArrayView<const VehicleWing> wings, const SpoilerRotation& spoilerRotation,
                                   VehicleProbeHooks* probes, const VehicleDisintegrationEffectVisual* disintegration,
                                   const CB_ClippingPlanes& clippingSettings) {
    // One bit per view. A car that is active but hidden still streams its models and merely gets
    // an empty mask.
    u8 views = vehicle.activeVisual && !vehicle.hideVisuals ? 0xFF : 0;
    if (vehicle.activeVisual) {
        AcquireStreamingAssets(pool, config, parts);
    } else {
        // An inactive car requests nothing, but one that still has a group goes on, so that its
        // models get hidden below.
        if (!StreamingGroupId()) return;
        views = 0;
    }

    // The physics task writes the ids while it (re)requests the car.
    FutexLock idLock(m_streamingIdLock);
    // Looked up afresh each frame, as the group may have been released or replaced since the last
    // one.
    m_group = nullptr;
    if (const u32 id = StreamingGroupId(); id && pool)
        if (StreamingModelGroup* group = (*pool)[StreamingModelId(id)]) m_group = group->Group();
    // Makes the next group that arrives count as new, which restarts the fade further down.
    if (!m_group) m_initialised = false;

    bool force = false;
    if (disintegration) {
        const CB_ClippingPlanes& source = disintegration->clippingPlanes;
        // Clamped to 6 before the copy, so a larger count in the source cannot run past the planes
        // that are taken over.
        const u32 numPlanes = source.numPlanes < 6 ? source.numPlanes : 6;
        std::memcpy(m_clippingPlanes.planes, source.planes, sizeof(source.planes[0]) * numPlanes);
        m_clippingPlanes.numPlanes = numPlanes;
        m_fadeTarget = source.viewFade[0];
        // Target and buffer stay set after the effect is gone, so UpdateDissolve keeps easing in
        // later frames without it. This block comes before the group test so that the values are
        // taken even while the models load.
        m_clippingBuffer = disintegration->constantBuffer;
        force = disintegration->finished;
    }
    if (!m_group) return;
    gx::ModelGroup& group = *m_group;
    if (!m_initialised) {
        m_initialised = true;
        force = true;
    }

    ResolveRig(group);
    // Comes before the early return for hidden cars, so the fades still move towards their hidden
    // value when nothing is drawn.
    if (m_clippingBuffer.IsValid()) UpdateDissolve(context, views, force, timeStep, disintegration != nullptr,
                                                   clippingSettings);

    // The first hidden frame passes, because the last mask was nonzero, and writes the empty mask
    // to the models. Later hidden frames stop here.
    if (!views && !m_lastVisibleViews) return;
    m_lastVisibleViews = views;

    auto model = [this](u32 slot) { return gx::ModelId(bodyModelIds[slot]); };
    const Mat4& transform = vehicle.bodyTransform;
    static constexpr u32 kMainSlots[] = {CarConfig::Chassis, CarConfig::Exterior, CarConfig::Interior};
    for (u32 slot : kMainSlots)
        if (bodyModelIds[slot]) group.SetVisible(model(slot), views);
    // The first of chassis, exterior and interior that exists anchors the probe; 0 if the car has
    // none of them.
    const u32 root = bodyModelIds[CarConfig::Chassis]    ? bodyModelIds[CarConfig::Chassis]
                     : bodyModelIds[CarConfig::Exterior] ? bodyModelIds[CarConfig::Exterior]
                                                         : bodyModelIds[CarConfig::Interior];
    UpdateProbe(context, probes, root);

    // The Wings model gets its world matrix here, before PoseAero reads it back as the base of the
    // spoiler pivot.
    for (u32 slot = CarConfig::Wings; slot < CarConfig::BodyPartModel_NumOf; ++slot) {
        if (slot == CarConfig::Chassis || !bodyModelIds[slot]) continue;
        group.SetVisible(model(slot), views);
        if (views) group.SetNodeWorld(gx::FirstNode(model(slot)), transform, true);
    }
    if (views) PoseAero(group, wings, spoilerRotation);
    for (const VehicleModelCorner& corner : m_corners)
        for (u32 id : corner.partModelIds)
            if (id) group.SetVisible(gx::ModelId(id), views);
    for (u32 slot : kMainSlots)
        if (bodyModelIds[slot]) group.SetNodeWorld(gx::FirstNode(model(slot)), transform, true);

    // Full lock turns the wheel by half its range, in the opposite sense: steering 0.25 of a
    // maximum 0.5 with a range of 8 gives 0.5 * 8 * -0.5 = -2. A maximum of zero leaves the wheel
    // straight.
    const float angle = vehicle.maxSteeringAngle != 0.0f ? vehicle.steeringAngle / vehicle.maxSteeringAngle *
                                                               vehicle.steeringWheelRange * -0.5f
                                                         : 0.0f;
    // Combined with the matrix in the node's record, not with last frame's result, so the turns do
    // not add up.
    const Mat4 turn = Mat4RotationY(angle);
    for (gx::NodeId wheel : {m_interiorSteeringWheel, m_exteriorSteeringWheel})
        if (const gx::MdlNode* record = wheel.Value() ? group.NodeInfo(wheel) : nullptr)
            group.SetNodeLocal(wheel, VehicleModelThen(turn, record->world));

    PoseWheels(group, vehicle);

    // The canopy disappears just for views from inside this cockpit: mask 0xFF with cockpit bit 0
    // set leaves 0xFE.
    if (m_canopyNode.Value() && m_canopyGroup) m_canopyGroup->SetVisible(m_canopyNode, u8(views & ~cockpit));

    UpdateLamps(context, LightState(vehicle, time));
    (void)target;
}

// Eases one fade value per view and uploads the constants when needed. Views that show the car
// head for m_fadeTarget, the others for 1. With force each value starts from 1 instead of where it
// was.
void GameVehicleModel::UpdateDissolve(gx::GpuContext& context, u8 views, bool force, float timeStep, bool given,
                                      const CB_ClippingPlanes& settings) {
    bool shownBefore = false, shownNow = false, changed = false;
    for (u32 j = 0; j < 8; ++j) {
        const float v = m_clippingPlanes.viewFade[j];
        const float target = (views >> j) & 1 ? m_fadeTarget : 1.0f;
        float value = DampTowards(force ? 1.0f : v, target, 10.0f * timeStep);
        // Cuts a falling fade to exactly 0 once it is tiny, so that the tests for values above 0
        // can turn false. The second condition spares a rising fade, which may also be below
        // 0.001.
        if (double(value) < 0.001 && value < v) value = 0.0f;
        shownBefore |= v > 0.0f;
        shownNow |= value > 0.0f;
        changed |= value != v;
        m_clippingPlanes.viewFade[j] = value;
    }
    // While an effect is given its planes may have changed, so the upload happens even if no fade
    // moved.
    if (!changed && !given) return;
    // Draw items are rebuilt only when the car as a whole passes between no fade in any view and
    // some fade. A second view joining in does not count.
    if (shownBefore != shownNow) MarkModelsDirty(*m_group);
    // Settings are copied field by field because the planes, their count and the view fades in
    // this struct are the model's own and must survive.
    CB_ClippingPlanes& cb = m_clippingPlanes;
    cb.disintegrate_end = settings.disintegrate_end;
    cb.disintegrate_scale = 1.0f;
    cb.disintegrate_grid = settings.disintegrate_grid;
    // A zero grid would upload infinity.
    cb.disintegrate_gridInv = settings.disintegrate_grid != 0.0f ? 1.0f / settings.disintegrate_grid : 0.0f;
    cb.disintegrate_normal_detail = settings.disintegrate_normal_detail;
    cb.disintegrate_speedA = settings.disintegrate_speedA;
    cb.disintegrate_speedB = settings.disintegrate_speedB;
    cb.disintegrate_speedC = settings.disintegrate_speedC;
    cb.disintegrate_noise = settings.disintegrate_noise;
    UploadClippingPlanes(context, cb, m_clippingBuffer);
}

void GameVehicleModel::UpdateProbe(gx::GpuContext& context, VehicleProbeHooks* probes, u32 rootModel) {
    if (!(m_probeLighting && probes && rootModel)) {
        // The slot is kept and only its anchor is cleared to node 0, so the same probe can be used
        // again later.
        if (m_probeSlot && probes) probes->SetAnchor(m_probeSlot, 0, {0.0f, 0.0f, 0.0f, 1.0f});
        return;
    }
    if (!m_rootNode.Value()) {
        // A root model that failed to load has no node to anchor a probe to.
        if (m_group->NodeCount(gx::ModelId(rootModel)) == 0) return;
        m_rootNode = m_group->NodeAt(gx::ModelId(rootModel), 0);
    }
    // A probe is added once; from then on each call only renews its anchor, 4 units along y from
    // the root node.
    if (m_probeSlot) {
        probes->SetAnchor(m_probeSlot, m_rootNode.Value(), {0.0f, 4.0f, 0.0f, 1.0f});
        return;
    }
    m_probeSlot = probes->AddProbe(m_rootNode.Value());
    m_probeTexture = probes->ProbeTexture(m_probeSlot);
    tqAssertMsg(m_probeTexture.IsValid(), "m_probeTexture");
    const ResourceId item(m_probeTexture);
    // The list is created on first use and afterwards updated in place.
    if (!m_lightingList.Get().IsValid())
        m_lightingList = context.Device().CreateResourceList({"Vehicle Lighting"}, 1, 1, &item);
    else
        context.Update(m_lightingList.Get(), 1, &item);
}

void GameVehicleModel::PoseAero(gx::ModelGroup& group, ArrayView<const VehicleWing> wings,
                                const SpoilerRotation& rotation) {
    const u32 n = wings.Size();
    if (const u32 inner = bodyModelIds[CarConfig::AeroInner]) {
        const gx::ModelId model(inner);
        // Brings the hierarchy up to date first, since the world matrix read next was set earlier
        // in the same frame.
        group.FlushModelHierarchy(model);
        const Mat4 base = group.GetNodeWorld(gx::FirstNode(model));
        for (u32 i = 0; i < 2; ++i) {
            if (!m_innerPivotNodes[i].Value()) continue;
            const Mat4 rest = VehicleModelThen(m_innerPivotRest[i], base);
            // Each pivot is aimed along the second axis of the wing with the same index. With
            // fewer than two wings the aim is the identity and the pivot keeps its rest pose.
            const Mat4 aim = n >= 2 ? LookAtMatrix({0, 0, 0, 1}, WingSecondAxis(wings[i])) : Mat4Identity();
            const Mat4 x = VehicleModelThen(aim, rest);
            // Six or more wings give the pose directly. With fewer it is eased from rest by the
            // ground rotation, where 0 means rest.
            group.SetNodeWorld(m_innerPivotNodes[i], n >= 6 ? x : VehicleModelBlend(rest, x, rotation.innerAeroGroundRotation),
                               true);
        }
    }
    const u32 spoiler = bodyModelIds[CarConfig::Wings];
    if (!spoiler || !m_spoilerPivotNode.Value()) return;
    const gx::ModelId model(spoiler);
    group.FlushModelHierarchy(model);
    // Identity stands in for wings that are absent, so the product below needs no special cases.
    Mat4 m0 = Mat4Identity(), m1 = Mat4Identity(), m5 = Mat4Identity();
    auto axes = [](const TVec4<float>& a, const TVec4<float>& b, const TVec4<float>& c) {
        return Mat4(a, b, c, {0.0f, 0.0f, 0.0f, 1.0f});
    };
    if (n >= 2) {
        const TVec4<float> a0 = WingFirstAxis(wings[0]), b0 = WingSecondAxis(wings[0]);
        const TVec4<float> a1 = WingFirstAxis(wings[1]), b1 = WingSecondAxis(wings[1]);
        // The axes become matrix rows: a first axis of (0,1,0) and a second of (0,0,1) cross to
        // (1,0,0), which makes the identity and so leaves the rest pose unturned.
        m0 = axes(Cross(a0, b0), a0, b0);
        m1 = axes(Cross(a1, b1), a1, b1);
    }
    if (n >= 6) {
        const TVec4<float> a = Vec4Scale(WingFirstAxis(wings[5]), -1.0f), b = WingSecondAxis(wings[5]);
        m5 = axes(a, Cross(a, b), b);
    }
    const Mat4 rest = VehicleModelThen(m_spoilerPivotRest, group.GetNodeWorld(gx::FirstNode(model)));
    // The wing rotations have no translation and are applied before the rest matrix, so the
    // spoiler turns about its pivot without moving away from it.
    const Mat4 x = VehicleModelThen(VehicleModelThen(VehicleModelThen(m1, m0), m5), rest);
    group.SetNodeWorld(m_spoilerPivotNode, n >= 6 ? x : VehicleModelBlend(rest, x, rotation.rearSpoilerGroundRotation),
                       true);
}

void GameVehicleModel::PoseWheels(gx::ModelGroup& group, const VehicleData& vehicle) {
    const TVec4<float> up = vehicle.bodyTransform[1];
    for (u32 k = 0; k < 4; ++k) {
        VehicleModelCorner& corner = m_corners[k];
        const Mat4& w = vehicle.wheelTransforms[k];
        const u32 axle = k / 2;
        const gx::NodeId tyre = corner.partRootNodes[CarConfig::Tyre], rim = corner.partRootNodes[CarConfig::Rim];
        if (tyre.Value() || rim.Value()) {
            const float rimRatio = vehicle.axleRatios[VehicleData::RimRatio][axle];
            const float width = vehicle.axleRatios[VehicleData::WidthRatio][axle];
            // Scaling comes first, while the width still lies along the model's own z axis. The
            // quarter turn then brings that axis onto the wheel's x, with opposite signs for even
            // and odd corners so that the two sides face opposite ways.
            const Mat4 m = VehicleModelThen(
                VehicleModelThen(Mat4Scale({rimRatio, rimRatio, width}),
                                 Mat4RotationY(k % 2 == 0 ? kVehicleModelPi * 0.5f : -kVehicleModelPi * 0.5f)),
                w);
            // The inverse rest cancels the node's authored placement, so tyre and rim both end up
            // exactly at m.
            if (tyre.Value())
                group.SetNodeWorld(tyre, VehicleModelThen(corner.partInverseRest[CarConfig::Tyre], m), true);
            if (rim.Value()) group.SetNodeWorld(rim, VehicleModelThen(corner.partInverseRest[CarConfig::Rim], m), true);
        }
        const gx::NodeId hub = corner.partRootNodes[CarConfig::Hub];
        if (!hub.Value()) continue;
        // Selects the corners whose hub gets a half turn about y: 1 and 3 for a table-driven car,
        // otherwise 2 and 3.
        const bool turned = vehicle.tableDriven ? (k % 2) == 1 : k >= 2;
        const Mat4 w2 = turned ? VehicleModelThen(Mat4RotationY(kVehicleModelPi), w) : w;
        const TVec4<float> x = w2[0];
        // The hub frame is built from the wheel's x axis and the body's up direction alone, so it
        // follows steering and position but not the wheel's spin. With x (1,0,0) and up (0,1,0),
        // side is (0,0,1) and the frame is the identity.
        const TVec4<float> side = Cross(x, up);
        const Mat4 h(x, Cross(side, x), side, w2[3]);
        // Read from the inside out: undo the hub's rest, move the rim's place to the origin,
        // restore the hub's rest rotation, then apply the frame. The point where the rim sits thus
        // lands on the wheel's centre.
        const Mat4 place = VehicleModelThen(
            VehicleModelThen(VehicleModelThen(corner.partInverseRest[CarConfig::Hub], InverseMat4(corner.rimFromHub)),
                             corner.hubRestRotation),
            h);
        group.SetNodeWorld(hub, place, true);
    }
}

}  // namespace tavik
