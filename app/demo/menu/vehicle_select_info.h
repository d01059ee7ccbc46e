#pragma once
// The vehicle select's info panel beside the vehicle: the "menu_vehicle_select"
// model (two background screens turning slowly in opposite directions) and
// two detail panels (make, model, name, loadout) that swing in on the curve
// when the vehicle changes. Panel 0 shows the current vehicle and swings in
// from the waiting angle; panel 1 shows the previous one and swings out,
// taking over from wherever panel 0 was, so nothing jumps.
//
// Threads: construction and Update (which calls the scripts) on the Lua
// thread in the hub's update; UpdateScene on the render side and
// RenderMarkup in the markup pass, each reading only the frame's visual.
#include "menu/rml_quad.h"
#include "render/hologram_material.h"
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
struct FrameTimeSample;
namespace gx {
struct CB_Object;
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class StateGroupWriter;
struct MdlNode;
struct MdlSubmesh;
struct StateGroup;
}  // namespace gx

// A vehicle's four display texts, in frame memory.
struct VehicleSelectTexts {
    const char* make = "";
    const char* model = "";
    const char* name = "";
    const char* loadout = "";
};

// The numbers of "GetVehicleSelectDetails", angles in radians.
struct VehicleSelectDetailsData {
    float waitAngle = 0.0f;   // where an incoming panel starts
    float shownAngle = 0.0f;  // where it rests
    float exitAngle = 0.0f;   // where an outgoing panel goes
    float swingRate = 0.0f;   // progress per second
    float inDelay = 0.0f;     // seconds before the incoming panel moves
    float outDelay = 0.0f;    // seconds before a resting outgoing panel moves
};
// The i-th number of a script list; past its end 0, reported ("i<length").
float ListNumber(const ArrayData<float>& list, u32 i);
// A list shorter than six reads 0 for the missing numbers. list holds the
// scripts' numbers, kept by the caller from call to call.
VehicleSelectDetailsData ReadVehicleSelectDetails(LuaState* lua, ArrayData<float>& list);

struct VehicleSelectNodeData {
    u32 index = 0;  // the row
    bool visible = false;
    float angle = 0.0f;  // radians about the model's vertical axis
    u32 hologram = 0;
    float alpha = 0.0f;
    float scale = 1.0f;   // horizontal
    float height = 0.0f;  // vertical offset
};
static_assert(sizeof(VehicleSelectNodeData) == 28);

class VehicleSelectDetails {
public:
    struct Details {
        s32 nodeIndex = -1;  // the node row driven; < 0 none
        float startAngle = 0.0f;
        float targetAngle = 0.0f;
        float progress = 1.0f;
        float angle = 0.0f;
        float delay = 0.0f;  // seconds left before the progress moves
    };
    static_assert(sizeof(Details) == 24);

    void AddDetails(LuaState* lua, s32 row);
    void SetDetails(u32 i, float start, float target, float delay);
    void Update(const FrameTimeSample& time, LuaState* lua, s32 activeVehicle, ArrayView<VehicleSelectNodeData> nodes);
    // The swing with the scripts' numbers already read.
    void Update(const FrameTimeSample& time, const VehicleSelectDetailsData& data, s32 activeVehicle,
                ArrayView<VehicleSelectNodeData> nodes);

    rde::vector<Details> m_details;
    ArrayData<float> m_numbers;  // the scripts' numbers, read every frame
    s32 m_activeVehicle = -1;
    bool m_verbose = false;  // the INFO line of each change
};

struct VehicleSelectInfoVisual {
    RMLQuadVisual details[2];
    bool showDetails0 = false;
    bool showDetails1 = false;
    bool active = false;
    ArrayView<VehicleSelectNodeData> nodes;  // frame memory
};

class VehicleSelectInfo {
public:
    static constexpr u32 kNodes = 35;
    static constexpr u32 kDetailsRow0 = 33;
    static constexpr u32 kDetailsRow1 = 34;
    static const char* const kNodeNames[kNodes];
    using NodeData = VehicleSelectNodeData;

    VehicleSelectInfo(Scope& scope, LuaState* lua);
    VehicleSelectInfo(const VehicleSelectInfo&) = delete;
    VehicleSelectInfo& operator=(const VehicleSelectInfo&) = delete;

    // The model's callbacks: node ids by row, and the hologram materials of
    // the two background screens keyed by their rows.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* info, u32 nodeId);
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* info,
                                                 u32 nodeId, bool rerun);

    // mode: 0 opening or open, 1 closed, 2 and 3 closing; progress that
    // transition's 0..1.
    void Update(VehicleSelectInfoVisual& out, Scope& frameScope, const FrameTimeSample& time, LuaState* lua,
                s32 activeVehicle, u32 mode, float progress);
    void UpdateScene(gx::GpuContext& context, const VehicleSelectInfoVisual& visual, MenuRenderer& menu,
                     gx::ModelGroup& group);
    void HideNodes(gx::ModelGroup& group) const;
    // Panel 0 with the current vehicle's texts, panel 1 with the previous'.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleSelectTexts& current,
                      const VehicleSelectTexts& previous);
    static void RenderDetails(Scope& scratch, MarkupDrawList& list, RMLQuad& panel, MarkupCache& cache,
                              const VehicleSelectTexts& texts);

    Ptr<RMLQuad> m_details[2];
    MarkupCache m_caches[2];
    u32 m_nodeIds[kNodes] = {};  // 0: not found
    HologramMaterialCollection m_materials;
    s32 m_modelIndex = -1;
    const gx::ModelAsset* m_model = nullptr;
    NodeData m_nodes[kNodes];
    Ptr<VehicleSelectDetails> m_vehicleSelectDetails;
};

}  // namespace tavik
