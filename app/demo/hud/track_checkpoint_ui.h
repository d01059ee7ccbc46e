#pragma once
// The upgrade markers at the track's sector checkpoints: 32 nodes of the
// track's models, 8 kinds by 4 sectors, found by name while the track's
// group is built. The render data owns the object and registers the node
// initializer on the world model list.
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"

namespace tavik {

struct SectorData;
namespace gx {
class ModelGroup;
}

class TrackCheckpointUI {
public:
    static constexpr u32 kSectors = 4;
    static constexpr u32 kKinds = 8;
    static constexpr u32 kNodes = kKinds * kSectors;
    static constexpr u32 kNameSize = 26;  // "TRACK_UPGRADE_UPGRADED_S1" and its end

    // "TRACK_UPGRADE_<KIND>_S<n>", the sector running fastest.
    TrackCheckpointUI();

    // Node initializer of the track's models (user data: this object):
    // records the node in every slot whose name it has, ignoring case;
    // claims no node and hides nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    gx::NodeInitializer Initializer() { return {&NodeInitializer, this}; }

    // Render task, every frame with sector data: hides every found marker,
    // then per sector shows "UPGRADED", the kind of its first upgraded slot
    // and that slot's stage. A stage outside 1..3 (replicated data) shows
    // no stage marker.
    void UpdateScene(gx::ModelGroup& track, const SectorData& sectors) const;

    char m_nodeNames[kNodes][kNameSize];
    u64 m_reserved = 0;
    u32 m_nodeIds[kNodes] = {};  // 0: the track has no such node
};

}  // namespace tavik
