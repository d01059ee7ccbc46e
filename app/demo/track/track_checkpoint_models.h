#pragma once
// The sector upgrades bought, shown on the track: per sector and upgrade
// stage one model per level reached (up to three), standing on the track
// nodes "TRACK_UPGRADE_S<sector>_<slot>". The render data owns the object,
// loads the four stage models, creates the 48 instances, registers the node
// initializer on the track's models and calls UpdateScene every frame.
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"

namespace tavik {

struct SectorData;
namespace gx {
class GpuContext;
class ModelAsset;
class ModelGroup;
}  // namespace gx

class TrackCheckpointModels {
public:
    static constexpr u32 kSectors = 4;
    static constexpr u32 kStages = 4;
    static constexpr u32 kSlots = 3;
    static constexpr u32 kNodes = kSectors * kSlots;
    static constexpr u32 kInstances = kSectors * kStages * kSlots;
    // The model of each stage: gift, give, steal, take.
    static constexpr const char* kModelNames[kStages] = {
        "track_upgrade_gift_01.dae.mdl",
        "track_upgrade_give_01.dae.mdl",
        "track_upgrade_steal_01.dae.mdl",
        "track_upgrade_take_01.dae.mdl",
    };

    TrackCheckpointModels();

    // Instance of sector s, stage k and slot m.
    static constexpr u32 InstanceIndex(u32 s, u32 k, u32 m) { return 12 * s + 3 * k + m; }

    // Node initializer of the track's models (user data: this object):
    // remembers the node of each slot name, ignoring case; a later node of
    // the same name wins. Hides nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    gx::NodeInitializer Initializer() { return {&NodeInitializer, this}; }

    // Shows the instances of the levels reached, each on its slot's node,
    // and hides the others.
    void UpdateScene(gx::GpuContext& context, gx::ModelGroup& instances, const gx::ModelGroup& track,
                     const SectorData& sectors);

    // "TRACK_UPGRADE_S1_1" .. "TRACK_UPGRADE_S4_3", slot running fastest.
    char m_nodeNames[kNodes][19];
    u32 m_nodes[kNodes] = {};  // 0: the track has no such node
    Ptr<const gx::ModelAsset> m_models[kStages];
    u32 m_instances[kInstances] = {};  // model ids, at InstanceIndex
};

}  // namespace tavik
