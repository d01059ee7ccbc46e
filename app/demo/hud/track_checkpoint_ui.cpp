#include "hud/track_checkpoint_ui.h"

#include <cstdio>

#include "config/text_compare.h"
#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"

namespace tavik {

namespace {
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
    for (u32 i = 0; i < kNodes; ++i)
        if (EqualsIgnoringCase(self->m_nodeNames[i], name)) self->m_nodeIds[i] = nodeId;
    return 0;
}

}  // namespace tavik
