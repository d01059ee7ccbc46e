// The hub model's callbacks (its node slots, camera spots and hologram
// materials), what the hub models' callbacks share, and the hub's developer
// window.
#include <cstring>

#include "config/text_compare.h"
#include "menu/hub_menu.h"
#include "menu/hub_menu_window.h"
#include "menu/hub_model_nodes.h"
#include "menu/hub_platform.h"
#include "menu/hub_vehicle.h"
#include "menu/vehicle_select_menu.h"
#include "render/menu_depth_states.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/state_group.h"

namespace tavik {

// Ties the hub model's nodes and meshes to the menu by comparing node names without regard to
// case. NodeInitializer and MeshInitializer are static callbacks that get the menu back through a
// void pointer: one records node ids and camera spots, the other returns render states for
// hologram meshes. Positions in the name tables carry meaning, as a slot indexes m_nodeIds, serves
// as the material key and decides which meshes are menu faces. The tables must keep their order in
// step with the slot and camera constants.
const char* const HubMenu::kNodeNames[kNodeSlots] = {
    "Holo_01", "Holo_02", "Holo_03",   "Menu_Main",     "Menu_Race",   "Menu_Quick_Race",    "Menu_1",       "Menu_2", "Menu_3",
    "Menu_4",  "Menu_5",  "Menu_6",    "Menu_0-11",     "Menu_Template", "Menu_Events", "Menu_Not_Available", "Menu_Confirm",
};
// Entry k here, entry k of the target names and m_cameraPositions[k] describe the same camera, so
// the three have to keep the same order.
const char* const HubMenu::kCameraOriginNodes[kCameraCount] = {"Camera_Main_Menu", "Camera_Vehicle",
                                                                "Camera_Vehicle_Customise", "Camera_Home_Menu"};
const char* const HubMenu::kCameraTargetNodes[kCameraCount] = {
    "Camera_Pits_Interest", "Camera_Vehicle_Interest", "Camera_Vehicle_Customise_Interest", "Camera_Home_Interest"};

// The xor is zero in the bits where both ids agree, and the shift drops the node's own low bits,
// which leaves the model part to compare. With a shift of 16, for example, 0x30005 and 0x30000
// give 5, and 5 >> 16 is 0: the same model.
bool NodeOfModel(u32 nodeId, s32 modelId) { return ((nodeId ^ u32(modelId)) >> gx::kModelShift) == 0; }

// A null name finds nothing and gives -1. With duplicate names the first position wins.
s32 FindNodeName(const char* const* names, u32 count, const char* name) {
    for (u32 i = 0; name && i < count; ++i)
        if (EqualsIgnoringCase(names[i], name)) return s32(i);
    return -1;
}

void WarnUnknownNode(const char* channel, const gx::MdlNode& node, u32 nodeId) {
    const gx::MdlNode* parent = node.Parent();
    tqLogWarn(channel, "Node:%x : Unknown node %s under %s ", nodeId, node.Name(), parent ? parent->Name() : "<none>");
}

const gx::StateGroup* HologramMeshStates(Scope& scope, gx::GpuDevice& device, HologramMaterialCollection& materials,
                                         const gx::ModelAsset& asset, const gx::MdlSubmesh& submesh, u32 key,
                                         TextureId texture, bool depthTested) {
    const char* material = asset.MaterialName(submesh.materialIndex);
    // Compares the first eight characters, case included: "hologram_blue" passes, "Hologram" does
    // not. Other materials get null before a writer is opened.
    if (!material || std::strncmp(material, "hologram", 8) != 0) return nullptr;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    // Begin has been called by now, so the writer is closed with End on this way out too, and its
    // result is dropped.
    if (!materials.Register(device, asset, submesh, key, &writer)) {
        writer.End();
        return nullptr;
    }
    if (texture.IsValid()) writer.SetResourceList(0, texture);
    if (depthTested) writer.SetDepthStencil(MenuDepthTestedDesc());
    return writer.End();
}

namespace {

constexpr const char* kZoomedInTargetNode = "Camera_Vehicle_Look";

}  // namespace

s32 HubMenu::NodeSlot(const char* name) { return FindNodeName(kNodeNames, kNodeSlots, name); }

namespace {
// Nodes of the hub model that other walkers take: the model's own root, the
// platform's and the vehicle's places, the scanner's parts, and every node
// that carries a mesh (the mesh initialiser's).
bool UsedElsewhere(const gx::ModelAsset* asset, const gx::MdlNode& node) {
    const char* name = node.Name();
    // A node without a parent is the model's root. The name checks come first because they are
    // cheaper than the mesh search below.
    if (!node.Parent() || EqualsIgnoringCase(name, HubPlatform::kPlatformNode) ||
        EqualsIgnoringCase(name, HubVehicle::kSpawnNode) ||
        FindNodeName(VehicleSelectMenu::kScannerNodeNames, VehicleSelectMenu::kScannerNodes, name) >= 0)
        return true;
    if (!asset) return false;
    // Submeshes refer to their node by index, so the node's index is looked up once and compared
    // across the submeshes of the detail levels present.
    const u32 index = asset->GetNodeIndex(&node);
    for (u32 l = 0; l < asset->NumLods(); ++l) {
        const gx::MdlLod* lod = asset->Lods(l);
        if (!lod) continue;
        const gx::List<gx::MdlSubmesh>& meshes = *lod->meshes.Get();
        for (u32 m = 0; m < meshes.count; ++m)
            if (meshes.Items()[m].parentNode == index) return true;
    }
    return false;
}
}  // namespace

u8 HubMenu::NodeInitializer(Scope&, const gx::ModelAsset* asset, const gx::MdlNode* node, gx::StateGroupWriter*,
                            gx::CB_Object*, void* hub, u32 nodeId) {
    auto* self = static_cast<HubMenu*>(hub);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    tqAssertMsg(NodeOfModel(nodeId, self->m_modelId), "NodeInModel(nodeId, self.m_modelId)");
    const char* name = node->Name();
    const s32 slot = NodeSlot(name);
    // Slot nodes are done at this point: the id is stored for later use, and they are not tried as
    // camera spots.
    if (slot >= 0) {
        self->m_nodeIds[slot] = s32(nodeId);
        return 0;
    }
    // Row 3 of the world matrix holds the translation, so this is the node's place in the model's
    // world space.
    const TVec4<float> position = node->world.rows[3];
    bool known = false;
    // Goes on after a match, so a node named for more than one camera, or as both origin and
    // target, fills all of those entries.
    for (u32 k = 0; k < kCameraCount; ++k) {
        CameraPosition& camera = self->m_cameraPositions[k];
        if (EqualsIgnoringCase(kCameraOriginNodes[k], name)) {
            camera.origin = position;
            camera.foundOrigin = known = true;
        }
        if (EqualsIgnoringCase(kCameraTargetNodes[k], name)) {
            camera.target = position;
            camera.foundTarget = known = true;
        }
    }
    if (EqualsIgnoringCase(kZoomedInTargetNode, name)) {
        self->m_zoomedInTarget = position;
        self->m_foundzoomedInTarget = known = true;
    }
    // UsedElsewhere comes second, so its search through the meshes is made only for names that
    // nothing above recognised.
    if (!known && !UsedElsewhere(asset, *node)) WarnUnknownNode("HubMenu", *node, nodeId);
    return 0;
}

const gx::StateGroup* HubMenu::MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                               const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* hub,
                                               u32 nodeId, bool rerun) {
    auto* self = static_cast<HubMenu*>(hub);
    if (!tqVerify(self) || !asset || !node || !submesh) return nullptr;
    tqAssertMsg(!rerun && NodeOfModel(nodeId, self->m_modelId), "!rerun && NodeInModel(nodeId, self.m_modelId)");
    const s32 slot = NodeSlot(node->Name());
    if (slot < 0) return nullptr;
    // Slots from kFirstMenuSlot to kLastMenuSlot are the faces that show the menu: they get the
    // texture RenderUi draws into and the depth test. Other slots get their hologram material
    // without either. The cast is fine because negative slots have returned.
    const bool face = u32(slot) >= kFirstMenuSlot && u32(slot) <= kLastMenuSlot;
    return HologramMeshStates(scope, device, self->m_hologramMaterials, *asset, *submesh, u32(slot),
                              face ? self->m_menuTexture.Get() : TextureId(), face);
}

// ---- Developer window ---------------------------------------------------------

const char* ImGuiHubMenuWindow::GetCategory(int level) const {
    switch (level) {
        case 0: return "Game";
        case 1: return "Menu";
        default: return nullptr;
    }
}

}  // namespace tavik
