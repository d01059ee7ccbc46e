/*
 * Shows on the track model which upgrade a sector has and at what stage, by switching named nodes
 * on and off. The constructor builds the node names, NodeInitializer matches them against the
 * model's nodes to collect ids, and UpdateScene uses those ids, so it has an effect only after the
 * model's nodes have been visited. Names and ids share one index: group times kSectors plus
 * sector.
 */
#include "hud/track_checkpoint_ui.h"

#include <cstdio>

#include "config/text_compare.h"
#include "tavik/core/assert.h"
#include "gameplay/sector_upgrade_system.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {
// Groups of four, one node per sector: the marker, the four slots' kinds,
// the three stages.
constexpr u32 kKindGroup = 1;
constexpr u32 kStageGroup = 4;  // stage L is group kStageGroup + L
constexpr u32 kMaxStage = 3;

// The order is tied to the group constants: entries 1 to 4 follow the upgrade slots and 5 to 7 are
// stages 1 to 3.
constexpr const char* kCheckpointUiKinds[TrackCheckpointUI::kKinds] = {
    "UPGRADED", "GIFT", "GIVE", "STEAL", "TAKE", "STAGE1", "STAGE2", "STAGE3"};
}  // namespace

TrackCheckpointUI::TrackCheckpointUI() {
    for (u32 k = 0; k < kKinds; ++k)
        for (u32 s = 0; s < kSectors; ++s)
            snprintf(m_nodeNames[k * kSectors + s], kNameSize, "TRACK_UPGRADE_%s_S%u", kCheckpointUiKinds[k], s + 1);
}

u8 TrackCheckpointUI::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                      gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<TrackCheckpointUI*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    const char* name = node->Name();
    // The comparison ignores case, and a later node with the same name replaces the earlier id.
    for (u32 i = 0; i < kNodes; ++i)
        if (EqualsIgnoringCase(self->m_nodeNames[i], name)) self->m_nodeIds[i] = nodeId;
    return 0;
}

void TrackCheckpointUI::UpdateScene(gx::ModelGroup& track, const SectorData& sectors) const {
    tqPROFILE_ZONE("TrackCheckpointUI_UpdateScene");
    // Everything is hidden first, so nodes of an upgrade that was lowered or removed don't linger;
    // id 0 counts as not found.
    for (u32 id : m_nodeIds)
        if (id) track.SetVisible(gx::NodeId(id), false);
    auto show = [&](u32 index) {
        if (index < kNodes && m_nodeIds[index]) track.SetVisible(gx::NodeId(m_nodeIds[index]), true);
    };
    for (u32 i = 0; i < kSectors; ++i) {
        for (u32 j = 0; j < kSectors; ++j) {
            // The first slot with a level wins. If stages[2] is {0, 2, 0, 0}, nodes 2, 10 and 26
            // are shown: the marker, GIVE and STAGE2 of S3.
            const u32 level = sectors.stages[i][j];
            if (!level) continue;
            show(i);
            show((kKindGroup + j) * kSectors + i);
            // A level above 3 has no stage node, so only the marker and the kind appear.
            if (level <= kMaxStage) show((kStageGroup + level) * kSectors + i);
            break;
        }
    }
}

}  // namespace tavik
