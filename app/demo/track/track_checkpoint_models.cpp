/*
 * Ties upgrade models to marker nodes of the track. The constructor writes the names to look for,
 * the node initializer notes which node id carries each, and UpdateScene copies those nodes' world
 * matrices onto the model instances. m_nodes links the two halves, so the initializer has to run
 * first: while its entries are 0, UpdateScene hides every instance.
 */
#include "track/track_checkpoint_models.h"

#include <cstdio>

#include "config/text_compare.h"
#include "gameplay/sector_upgrade_system.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_group.h"

namespace tavik {

TrackCheckpointModels::TrackCheckpointModels() {
    // Names count from 1, the array from 0: "TRACK_UPGRADE_S2_3" sits at 1 * 3 + 2 = 5. Its 18
    // characters and the terminator fill the 19-byte row exactly.
    for (u32 s = 0; s < kSectors; ++s)
        for (u32 m = 0; m < kSlots; ++m)
            snprintf(m_nodeNames[s * kSlots + m], sizeof(m_nodeNames[0]), "TRACK_UPGRADE_S%u_%u", s + 1, m + 1);
}

u8 TrackCheckpointModels::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node,
                                          gx::StateGroupWriter*, gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<TrackCheckpointModels*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    const char* name = node->Name();
    for (u32 i = 0; i < kNodes; ++i)
        if (EqualsIgnoringCase(self->m_nodeNames[i], name)) self->m_nodes[i] = nodeId;
    return 0;
}

void TrackCheckpointModels::UpdateScene(gx::GpuContext&, gx::ModelGroup& instances, const gx::ModelGroup& track,
                                        const SectorData& sectors) {
    tqPROFILE_ZONE("TrackCheckpointModels_UpdateScene");
    for (u32 s = 0; s < kSectors; ++s) {
        for (u32 k = 0; k < kStages; ++k) {
            const u32 level = sectors.stages[s][k];
            // Level 2 shows slots 0 and 1, and a level above 3 shows no more than three. The node
            // does not depend on k, so all stages share it.
            for (u32 m = 0; m < kSlots; ++m) {
                const gx::ModelId instance(m_instances[InstanceIndex(s, k, m)]);
                const u32 slotNode = m_nodes[s * kSlots + m];
                // A node of another group reads as none (reported).
                const gx::MdlNode* place = m < level && slotNode ? track.NodeInfo(gx::NodeId(slotNode)) : nullptr;
                instances.SetVisible(instance, place != nullptr);
                if (!place) continue;
                const u32 count = instances.NodeCount(instance);
                for (u32 n = 0; n < count; ++n) instances.SetNodeWorld(instances.NodeAt(instance, n), place->world, true);
            }
        }
    }
}

}  // namespace tavik
