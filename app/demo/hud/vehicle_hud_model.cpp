// The vehicle HUD's model: streaming it, binding its nodes and meshes to the
// parts, hiding it each frame and placing its nodes for the chosen HUD.
#include <cmath>
#include <cstring>

#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/reset_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "records/tutorial_hud_record.h"
#include "hud/vehicle_hud.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {


// A null on either side never matches, not even against another null, so callers can pass a
// missing node name straight in.
bool SameIgnoringCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The display mode a part's node gets; 0 for the rest.
HudDisplayMode::Type ModeOfPart(u32 part) {
    // Parts with a mode of their own are listed one by one; the two marker families below are
    // mapped as ranges.
    switch (part) {
        case VehicleHud::TYRE_HEAT_RL:
        case VehicleHud::TYRE_HEAT_RR:
        case VehicleHud::RESET_TEXT:
        case VehicleHud::RESET_XBOX360:
        case VehicleHud::RESET_XBOXONE:
        case VehicleHud::RESET_KEYBOARD: return HudDisplayMode::FaceCamera;
        case VehicleHud::GRAVITY_ARROW:
        case VehicleHud::GRAVITY_ARROW_3D: return HudDisplayMode::UprightFaceCamera;
        case VehicleHud::GRAVITY_TEXT: return HudDisplayMode::AimAtCamera;
        case VehicleHud::STEERING_WHEEL: return HudDisplayMode::SteeringWheel;
        default: break;
    }
    // The offset within the part range becomes the offset within the mode range, so both enums
    // must keep their four markers consecutive and in the same order. VEHICLE_POSITION_MARKER_3
    // gives PositionMarker + 2, which PlaceNode turns back into marker index 2.
    if (part >= VehicleHud::VEHICLE_POSITION_MARKER_1 && part <= VehicleHud::VEHICLE_POSITION_MARKER_4)
        return HudDisplayMode::Type(HudDisplayMode::PositionMarker + s32(part - VehicleHud::VEHICLE_POSITION_MARKER_1));
    if (part >= VehicleHud::VEHICLE_FUSION_MARKER_1 && part <= VehicleHud::VEHICLE_FUSION_MARKER_4)
        return HudDisplayMode::Type(HudDisplayMode::FusionMarker + s32(part - VehicleHud::VEHICLE_FUSION_MARKER_1));
    return HudDisplayMode::Rigid;
}

// XOR cancels the bits the two ids share, so nothing remains above kModelShift when both carry the
// same model. The node bits below the shift are ignored, and a model id of 0 means no model and
// matches nothing.
bool NodeInModel(u32 nodeId, u32 modelId) { return modelId && ((nodeId ^ modelId) >> gx::kModelShift) == 0; }

// Reads a row as a direction with w cleared. Rows 0 to 2 are the axes; PlaceNode also reads row 3
// this way to get a position.
TVec4<float> Axis(const Mat4& m, u32 row) { return {m.rows[row].x, m.rows[row].y, m.rows[row].z, 0.0f}; }

// The game's writes: the HUD model's nodes in its group, the parts'
// materials in the HUD's collection.
class ModelGroupWrites final : public VehicleHudWrites {
public:
    // Keeps references and owns nothing, so the group and the materials must outlive it.
    // UpdateScene builds one on its stack for each call.
    ModelGroupWrites(gx::ModelGroup& group, gx::ModelId model, HologramMaterialCollection& materials)
        : m_group(group), m_model(model), m_materials(materials) {}

    void SetNodeVisible(u32 nodeIndex, u8 mask) override { m_group.SetVisible(m_group.NodeAt(m_model, nodeIndex), mask); }
    // Checks both indices before reading the visibility table directly, so an index out of range
    // reads as hidden. Any nonzero mask counts as visible.
    bool IsNodeVisible(u32 nodeIndex) const override {
        const u32 model = gx::ModelIndex(m_model);
        if (model >= m_group.NumModels() || nodeIndex >= m_group.NodeCount(m_model)) return false;
        return m_group.m_nodeVisible[model][nodeIndex] != 0;
    }
    // The source's hierarchy is flushed before its world matrix is read, because PlaceNode's
    // markers and steering wheel are written as local matrices, and a world matrix read too early
    // could predate them.
    void CopyNodeWorld(u32 fromNode, u32 toNode) override {
        const gx::NodeId from = m_group.NodeAt(m_model, fromNode);
        m_group.FlushModelHierarchy(from);
        m_group.ApplyNodeWorld(m_group.NodeAt(m_model, toNode), m_group.GetNodeWorld(from), true);
    }
    void SetEmissive(u32 key, float level) override { m_materials.SetEmissive(key, level); }
    void SetEmissiveRGB(u32 key, const TVec4<float>& colour) override {
        m_materials.SetEmissiveRGB(key, Vec3FromVec4(colour));
    }
    void SetOpacity(u32 key, float opacity) override { m_materials.SetOpacity(key, opacity); }
    void SetReveal(u32 key, float reveal) override { m_materials.SetReveal(key, reveal); }
    void SetUnrevealedTint(u32 key, const TVec4<float>& tint) override { m_materials.SetUnrevealedTint(key, tint); }
    void SetUvClippingRect(u32 key, const TVec4<float>& rect) override { m_materials.SetUvClippingRect(key, rect); }
    void SetUvOffsetScale(u32 key, const TVec4<float>& rect) override { m_materials.SetUvOffsetScale(key, rect); }
    void SetDiffuseTexture(u32 key, TextureId texture) override { m_materials.SetDiffuseTexture(key, texture); }
    void AnimateEmissive(u32 key, float time, float rest, float peak, float attack, float hold, float release,
                         float gap) override {
        m_materials.AnimateEmissive(key, time, rest, peak, attack, hold, release, gap);
    }
    void AnimateEmissiveRGB(u32 key, float time, const TVec4<float>& rest, const TVec4<float>& peak, float attack,
                            float hold, float release, float gap) override {
        m_materials.AnimateEmissiveRGB(key, time, rest, peak, attack, hold, release, gap);
    }

private:
    gx::ModelGroup& m_group;
    // Node indices passed to this class are relative to this model; NodeAt joins the two into a
    // full id.
    gx::ModelId m_model;
    HologramMaterialCollection& m_materials;
};

}  // namespace

// Can be called repeatedly: while the configured name stays the same it returns without touching
// the pool. When the name changes, the old model is released before the new one is requested.
void VehicleHud::AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool) {
    if (!pool) return;
    // A list without this HUD's type requests nothing; the precache reports it.
    if (m_hudtype < 0 || u32(m_hudtype) >= config.geo.Length()) return;
    const AssetName& model = config.geo[u32(m_hudtype)];
    if (model.name == m_modelName.name) return;
    // A streaming id of 0 means no model is held. The part nodes go back to -1 because they are
    // indices into the model being released.
    if (m_streamingId) {
        pool->Release(StreamingModelId(m_streamingId));
        m_streamingId = 0;
        m_modelId = 0;
        m_modelName = AssetName();
        for (s32& node : m_partNodes) node = -1;
    }
    // Stored before the early returns below, so a later call with the same name stops at the
    // comparison above. This also keeps the warning to one per change of name instead of one per
    // call.
    m_modelName = model;
    // A default-constructed AssetName stands for no model.
    if (model.name == AssetName().name) {
        tqLogWarn("VehicleHud", "The HUD configuration names no model for HUD type %d", m_hudtype);
        return;
    }
    const StreamingModelId id = pool->Open("VehicleHud", 1, 0);
    StreamingModelGroup* group = id.IsValid() ? (*pool)[id] : nullptr;
    // A full pool: asked again once the name changes.
    if (!group) return;
    m_streamingId = id.Value();
    tqAssertMsg(!group->Closed(), "!m_closed");
    // The HUD passes itself as user data and both callbacks cast it back, so it must stay at this
    // address for as long as they can be called.
    const gx::MeshInitializer mesh{&VehicleHud::MeshInitializer, this, 0};
    // The returned id must be in m_modelId before either initializer runs, since both assert that
    // their node belongs to it.
    m_modelId = group->Request(m_modelName, gx::NodeInitializer{&VehicleHud::NodeInitializer, this},
                               ArrayView<const gx::MeshInitializer>(&mesh, 1));
    // One model is all this group gets, so it is closed right after the request.
    group->Close();
}

// Gives every node of the model a zero mask. Run ahead of UpdateScene, it leaves the nodes hidden
// whenever that method returns early, for instance for a vehicle with hideVisuals set.
void VehicleHud::UpdateSceneHidden(StreamingModelPool* pool) {
    tqPROFILE_ZONE("VehicleHud_UpdateScene");
    if (!pool || !m_streamingId || !m_modelId) return;
    StreamingModelGroup* group = (*pool)[StreamingModelId(m_streamingId)];
    gx::ModelGroup* models = group ? group->Group() : nullptr;
    if (!models) return;
    tqPROFILE_ZONE("SetDefaults");
    const gx::ModelId model(m_modelId);
    const u32 count = models->NodeCount(model);
    for (u32 n = 0; n < count; ++n) models->SetVisible(models->NodeAt(model, n), u8(0));
}

// Binds a node to the first part whose name it carries, ignoring case. A node matching no part is
// left unbound and later placed as Rigid or by its parent.
u8 VehicleHud::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                               gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<VehicleHud*>(userData);
    if (!self || !node) return 0;
    tqAssertMsg(NodeInModel(nodeId, self->m_modelId), "NodeInModel(nodeId, self.m_modelIndex)");
    const char* name = node->Name();
    for (u32 p = 0; p < kNumParts; ++p) {
        if (!SameIgnoringCase(kPartNames[p], name)) continue;
        // The index within the model is stored, not the full id, which is the form
        // VehicleHudWrites takes. If two nodes share a part's name, the one initialized last is
        // the one the part points to.
        const u32 index = gx::NodeIndex(gx::NodeId(nodeId));
        self->m_partNodes[p] = s32(index);
        const HudDisplayMode::Type mode = ModeOfPart(p);
        if (mode != HudDisplayMode::Rigid) {
            // Grows just far enough to hold this node: index 12 in an empty list gives 13 entries,
            // with the gaps filled as Rigid. NodeMode reads indices past the end as 0, so the list
            // need not cover the whole model.
            if (self->m_nodeModes.size() < index + 1) self->m_nodeModes.resize(index + 1, HudDisplayMode::Rigid);
            self->m_nodeModes[index] = mode;
        }
        break;
    }
    return 0;
}

// Registers a material for each hologram or unlit submesh that sits on a named part, and returns
// null for everything else. The part is found by name again instead of through m_partNodes, so
// this does not depend on NodeInitializer having run for the node.
const gx::StateGroup* VehicleHud::MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                  const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                  void* userData, u32 nodeId, bool rerun) {
    auto* self = static_cast<VehicleHud*>(userData);
    if (!self || !asset || !node || !submesh) return nullptr;
    tqAssertMsg(!rerun && NodeInModel(nodeId, self->m_modelId), "!rerun && NodeInModel(nodeId, self.m_modelIndex)");
    const char* technique = asset->MaterialShaderTechnique(submesh->materialIndex);
    // Prefix tests: 8 and 5 are the lengths of the two words, so technique names with a suffix
    // also pass.
    if (!technique || (strncmp(technique, "hologram", 8) != 0 && strncmp(technique, "unlit", 5) != 0))
        return nullptr;
    s32 part = -1;
    // The scan runs on after a match, while NodeInitializer stops at the first; the two agree as
    // long as the part names are distinct.
    for (u32 p = 0; p < kNumParts; ++p)
        if (SameIgnoringCase(kPartNames[p], node->Name())) part = s32(p);
    if (part < 0) return nullptr;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    // The key is derived from the part alone, so submeshes of one part share it. UpdateScene
    // builds its keys with the same MaterialKey call, which is how its writes find these
    // materials.
    BaseMaterial* material = self->m_materials.Register(device, *asset, *submesh, MaterialKey(u32(part)), &writer);
    self->m_device = &device;
    const char* materialName = asset->MaterialName(submesh->materialIndex);
    // The length is capped at 256 characters, and a missing name counts as empty.
    const size_t length = materialName ? strnlen(materialName, 256) : 0;
    // Compares the last four characters: for "screen_rml", length 10, the test starts at offset 6.
    // The length check keeps the pointer from landing before the start of a shorter name.
    if (material && length >= 4 && strncasecmp(materialName + length - 4, "_rml", 4) == 0)
        writer.SetResourceList(kRmlResourceSlot, self->m_rmlTexture.Get());
    // End is called even when registration failed, so every Begin is matched; the group is then
    // dropped and null returned.
    const gx::StateGroup* group = writer.End();
    return material ? group : nullptr;
}

s32 VehicleHud::NodeMode(u32 nodeIndex) const {
    s32 mode = nodeIndex < m_nodeModes.size() ? s32(m_nodeModes[nodeIndex]) : 0;
    // PlaceNode treats whatever lies past its marker ranges as the steering wheel, so a mode
    // beyond SteeringWheel must not get through. It asserts and falls back to 0.
    if (mode < 0 || mode > HudDisplayMode::SteeringWheel) {
        tqAssertMsg(false, "false");
        mode = 0;
    }
    return mode;
}

// Works out one node's matrix without writing anything. A result with placed unset tells
// UpdateScene to leave the node alone; isWorld tells it whether the matrix is a world or a local
// one.
VehicleHud::Placement VehicleHud::PlaceNode(s32 mode, const gx::MdlNode& node, const Mat4& anchor,
                                            const Mat4& viewWorld, const VehicleHudState& state) const {
    Placement out;
    switch (mode) {
        case HudDisplayMode::Rigid:
            // A rigid child needs no matrix of its own, as it follows its parent through the
            // hierarchy. Just the roots are attached to the anchor.
            if (node.Parent()) return out;
            out.placed = out.isWorld = true;
            out.matrix = MulMat4(anchor, node.world);
            return out;
        case HudDisplayMode::FaceCamera:
        case HudDisplayMode::UprightFaceCamera:
        case HudDisplayMode::AimAtCamera: {
            // Where the node would be if it were rigid. The camera modes take its position from
            // here and replace its orientation.
            const Mat4 w = MulMat4(anchor, node.world);
            const TVec4<float> camera = Axis(viewWorld, 3);
            // Points from the camera to the node. If the two coincide there is no direction, and
            // the camera's own third axis is used.
            TVec4<float> f = NormalizeOr(Vec4Sub(Axis(w, 3), camera), Axis(viewWorld, 2));
            // FaceCamera rolls with the camera; the other two modes start from world up.
            TVec4<float> u = mode == HudDisplayMode::FaceCamera ? Axis(viewWorld, 1) : TVec4<float>{0, 1, 0, 0};
            const TVec4<float> r = NormalizeOr(Cross(u, f), u);
            // One axis must give way to make the basis square. AimAtCamera keeps f and tilts u;
            // the others keep u and level f. With the camera at (0,1,0) and the node at (0,0,1), f
            // is (0,-0.71,0.71) and r is (1,0,0): aiming gives u = (0,0.71,0.71), while upright
            // keeps u = (0,1,0) and turns f into (0,0,1).
            if (mode == HudDisplayMode::AimAtCamera)
                u = NormalizeOr(Cross(f, r), u);
            else
                f = NormalizeOr(Cross(r, u), f);
            // The node's bind rotation and scale are kept and turned by the camera basis; its
            // position is then taken from w.
            Mat4 rotation = node.world;
            rotation.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
            const Mat4 basis(r, u, f, {0.0f, 0.0f, 0.0f, 1.0f});
            out.matrix = MulMat4(basis, rotation);
            out.matrix.rows[3] = w.rows[3];
            out.placed = out.isWorld = true;
            return out;
        }
        // The marker modes are ranges and are tested below. NodeMode limits the mode to
        // SteeringWheel, so that is what remains after both tests.
        default: break;
    }
    if (mode >= HudDisplayMode::PositionMarker && mode < HudDisplayMode::FusionMarker) {
        const u32 k = u32(mode - HudDisplayMode::PositionMarker);
        if (k >= state.markerCount || !state.markers[k].exists) return out;
        // Progress round the lap in sectors, with a negative sector counted as 0. Each sector
        // takes a quarter turn off the angle: sector 1 at fraction 0.5 gives s = 1.5 and (4 - 1.5)
        // * 90 = 225 degrees.
        const float s = float(state.markers[k].sector < 0 ? 0 : state.markers[k].sector) + state.markers[k].sectorFraction;
        out.matrix = MulMat4(node.local, Mat4RotationY((4.0f - s) * kVehicleHudPi * 0.5f));
        out.placed = true;
        return out;
    }
    if (mode >= HudDisplayMode::FusionMarker && mode < HudDisplayMode::SteeringWheel) {
        const u32 k = u32(mode - HudDisplayMode::FusionMarker);
        if (k >= state.vehicleCount) return out;
        out.placed = true;
        const VehicleHudState::Vehicle& v = state.vehicles[k];
        if (!v.fusionActive) {
            out.matrix = node.local;
            return out;
        }
        const VehicleHudData& d = m_vehicleHudData;
        const float t = v.fusionTime, period = d.fusionIconAnimationTime;
        float s = d.fusionIconMinScale;
        // Half a sine wave: from the minimum scale up to the maximum at half the period and back.
        // With scales 1 and 2 and a period of 2, time 0.5 gives 1.71 and time 1 gives 2. From the
        // end of the period on, the minimum stays. A zero period never reaches the division for
        // times of zero or more.
        if (t < period) s += (d.fusionIconMaxScale - d.fusionIconMinScale) * std::fabs(std::sin(kVehicleHudPi * t / period));
        // The icon grows along x and z; its y size is unchanged.
        out.matrix = MulMat4(node.local, Mat4Scale({s, 1.0f, s}));
        return out;
    }
    // The steering wheel turns about its own z axis, keeping its scale.
    const Mat4& bind = node.local;
    // The scale is taken out and applied before the spin, so an uneven scale turns with the wheel
    // instead of shearing it.
    const TVec3<float> scale{Length(Axis(bind, 0)), Length(Axis(bind, 1)), Length(Axis(bind, 2))};
    Mat4 unit = bind;
    // Row 3, the position, is left as it is. A row of zero length falls back to itself.
    for (u32 row = 0; row < 3; ++row) unit.rows[row] = NormalizeOr(unit.rows[row], unit.rows[row]);
    // The wheel turns by twice the steering value: 0.5 becomes 1.0.
    const Mat4 spin = Mat4RotationAxis({0.0f, 0.0f, 1.0f}, 2.0f * state.steering);
    out.matrix = MulMat4(unit, MulMat4(spin, Mat4Scale(scale)));
    out.placed = true;
    return out;
}

// Copies the game's records into the flat state that the placing and the rules read. The vehicle
// index must be within vehicles, which UpdateScene checks first. Each other source may be missing
// or shorter; its fields then keep the values s came in with, so s should be freshly constructed.
void GatherVehicleHudState(VehicleHudState& s, const GameVisual& visual, ArrayView<const VehicleData> vehicles,
                           u32 vehicle, u32 vehicleCount) {
    const VehicleData& v = vehicles[vehicle];
    s.viewIndex = v.viewport;
    s.steering = v.steeringAngle;
    s.tyreHeat[0] = v.tyreHeat[0];
    s.tyreHeat[1] = v.tyreHeat[1];
    s.boosting = v.isBoosting;
    s.drsHidden = v.drsHidden;
    s.drsOpen = v.isDrsActive;
    s.wrongWay = v.wrongWay;
    s.resetting = v.resetCut;
    s.selectedPanel = v.abilityMenu;
    s.team = v.team;
    for (u32 j = 0; j < 4; ++j) {
        s.panels[j].type = s32(v.abilityType[j]);
        s.panels[j].abilityCost = v.abilityEnergyCost[j];
        s.panels[j].abilityAvailability = v.abilityReadiness[j];
    }
    if (vehicle < visual.resets.Size()) s.resetPrompt = visual.resets[vehicle].resetRequestedTimer > 0.0f;
    if (vehicle < visual.checkpoints.Size()) {
        const CheckpointData& c = visual.checkpoints[vehicle];
        s.hasCheckpoint = true;
        s.lap = c.lap;
        s.currentSector = c.sector;  // already 1-based
        s.sinceSectorBoundary = c.sectorElapsed;
    }
    if (vehicle < visual.energies.Size()) {
        const EnergyData& e = visual.energies[vehicle];
        s.energy = e.held;
        s.energyFlow = e.gain;
        s.sectorBonus = e.recentSectorGain;
    }
    if (vehicle < visual.plasmas.Size()) s.plasmaFill = visual.plasmas[vehicle].held;
    if (visual.sectorUpgrades.Size()) {
        // A vehicle without a record of its own uses the first one.
        const SectorUpgradeData& u = visual.sectorUpgrades[vehicle < visual.sectorUpgrades.Size() ? vehicle : 0];
        s.hasSectorUpgrades = true;
        for (u32 sector = 0; sector < 4; ++sector) {
            // One flag covers all four sectors, and without sector data they count as selectable.
            s.sectorUpgrades.selectable[sector] = !visual.sectorData || visual.sectorData->sectorCaptureAllowed;
            for (u32 k = 0; k < 4; ++k) s.sectorUpgrades.stages[sector][k] = s32(u.ownedStages[sector][k]);
        }
        for (u32 k = 0; k < 4; ++k) {
            s.sectorUpgrades.kindCost[k] = s32(u.cheapestCost[k]);
            s.sectorUpgrades.kindFill[k] = u.cheapestProgress[k];
        }
    }
    if (const SectorData* d = visual.sectorData) {
        for (u32 sector = 0; sector < 4; ++sector) {
            s.ownerTeam[sector] = d->ownerTeam[sector];
            for (u32 k = 0; k < 4; ++k) s.sectorStages[sector][k] = s32(d->stages[sector][k]);
        }
        for (u32 t = 0; t < 8; ++t) s.teamColours[t] = d->hudColours[t];
    }
    s.markerEmissive = 1.0f;
    if (const UpgradesVisual* u = visual.upgrades; u && u->components.Size()) {
        // Starts from the first component, so there is always one to read even when none names
        // this vehicle. With components for vehicles 2 and 3, vehicle 1 gets the one for vehicle
        // 2.
        const UpgradesComponentVisual* c = &u->components[0];
        for (u32 i = 0; i < u->components.Size(); ++i)
            if (u->components[i].vehicle.IsValid() && u->components[i].vehicle.Index() == vehicle) c = &u->components[i];
        s.hasUpgrades = true;
        s.upgradesShown = c->showOnVehicle;
        for (u32 j = 0; j < 4; ++j) s.slots[j] = {c->types[j], s32(c->levels[j]), c->progress[j]};
    }
    // The smallest of the requested count, the records present and 4: a count of 6 with 5 records
    // ends as 4. PlaceNode tests fusion markers against this number before indexing.
    s.vehicleCount = vehicleCount < vehicles.Size() ? vehicleCount : vehicles.Size();
    if (s.vehicleCount > 4) s.vehicleCount = 4;
    for (u32 k = 0; k < s.vehicleCount; ++k) {
        s.vehicles[k] = {vehicles[k].team, vehicles[k].isFusionOn, vehicles[k].fusionTime};
    }
    // Position markers follow the checkpoint records, not vehicleCount, so the two counts can
    // differ.
    s.markerCount = visual.checkpoints.Size() < 4 ? visual.checkpoints.Size() : 4;
    for (u32 k = 0; k < s.markerCount; ++k) {
        const CheckpointData& c = visual.checkpoints[k];
        // A sector is taken as a quarter of the track: 4000 long with a sector position of 250
        // gives 250 / 1000 = 0.25. A track length of zero or less gives fraction 0 instead of a
        // division by zero.
        const float length = c.trackLength > 0.0f ? c.trackLength * 0.25f : 0.0f;
        float fraction = length > 0.0f ? c.lastKnownSectorPos / length : 0.0f;
        fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
        s.markers[k] = {true, c.lastKnownSector, fraction};
    }
}

// Gathers the state, places the nodes, then lets the rules and the tutorial write on top. It
// returns early if the model, its group or the vehicle's record is not there.
void VehicleHud::UpdateScene(gx::GpuContext& context, gx::DrawItemScene*, StreamingModelPool* pool,
                             const RenderTime& time, const GameVisual& visual, u32 vehicle, const Mat4& viewWorld,
                             float forwardOffset, u32 vehicleCount, bool raceOver,
                             const TutorialModuleVisual* tutorial) {
    // Noted before the early returns, so these three are updated even when nothing is placed.
    m_sceneUpdates.Note(time, 0);
    m_lastSceneVehicle = vehicle;
    m_lastRaceOver = raceOver;
    if (!pool || !m_streamingId || !m_modelId) return;
    StreamingModelGroup* streaming = (*pool)[StreamingModelId(m_streamingId)];
    gx::ModelGroup* group = streaming ? streaming->Group() : nullptr;
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!group || !vehicles || vehicle >= vehicles->vehicles.Size()) return;
    const ArrayView<const VehicleData> records(vehicles->vehicles);
    const VehicleData& record = records[vehicle];
    // Leaves before the model is made visible or a material edit is opened.
    if (record.hideVisuals) return;

    VehicleHudState state;
    GatherVehicleHudState(state, visual, records, vehicle, vehicleCount);
    tqPROFILE_ZONE("VehicleHud_UpdateScene");
    // The offset runs along the vehicle body's own z axis, so the HUD moves and turns with the
    // body.
    const Mat4 anchor = MulMat4(record.bodyTransform, Mat4Translation(TVec3<float>{0.0f, 0.0f, forwardOffset}));
    state.up = Axis(anchor, 1);

    const gx::ModelId model(m_modelId);
    group->SetVisible(model, true);
    ModelGroupWrites groupWrites(*group, model, m_materials);
    // An override receives the writes made through out. Node placement and the material edit
    // itself still go to the real group and materials.
    VehicleHudWrites& out = m_writesOverride ? *m_writesOverride : groupWrites;
    // Opened after the last early return, so it is always closed by the EndEdit at the end.
    // Material writes belong between the two.
    m_materials.BeginEdit(context);
    // Parts drawn from an element get its rectangle again on every update, ahead of the rules, so
    // a later write to the same key can still replace it.
    for (u32 p = 0; p < kNumParts; ++p)
        if (m_partElements[p].element) out.SetUvOffsetScale(MaterialKey(p), m_partElements[p].rect);
    {
        tqPROFILE_ZONE("SetNodeWorld");
        const u32 count = group->NodeCount(model);
        for (u32 n = 0; n < count; ++n) {
            const gx::NodeId id = group->NodeAt(model, n);
            const gx::MdlNode* node = group->NodeInfo(id);
            if (!node) continue;
            // The placing loop comes before the rules, so a CopyNodeWorld called from them reads
            // this update's positions.
            const Placement placed = PlaceNode(NodeMode(n), *node, anchor, viewWorld, state);
            if (!placed.placed) continue;
            if (placed.isWorld)
                group->ApplyNodeWorld(id, placed.matrix, true);
            else
                group->SetNodeLocal(id, placed.matrix);
        }
    }
    const float now = float(time.time);
    ApplyRules(out, state, now, time.deltaTime, raceOver);
    // Runs after the rules, so where both write the same value the tutorial's stands.
    if (tutorial) ApplyTutorial(out, *tutorial, now);
    m_materials.EndEdit(context);
}

}  // namespace tavik
