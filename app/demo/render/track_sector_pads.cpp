/*
 * Sorts the track's pad nodes by kind and sector as the scene reports them, then switches their
 * visibility from the sector stages. FindUpgradePads must have filed the nodes before UpdateScene
 * can show any. While the object is inactive the pads are hidden at initialization and both
 * updates return early.
 */
#include "render/track_sector_pads.h"

#include <cstring>
#include <regex>

#include "gameplay/sector_upgrade_system.h"
#include "render/hologram_material.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

// In kind order: the first that matches decides.
const std::regex* SectorPadPatterns() {
    // Built once, on the first call, since compiling a regex is costly.
    static const std::regex patterns[TrackSectorPads::kKinds] = {
        std::regex("upgrade_pad_s([[:digit:]])_charge.*"),
        std::regex("upgrade_pad_s([[:digit:]])_discharge.*"),
        std::regex("upgrade_pad_s([[:digit:]])_plasma.*"),
    };
    return patterns;
}

}  // namespace

TrackSectorPads::TrackSectorPads(HologramMaterialCollection* materials, bool active)
    : m_materials(materials), m_active(active) {}

// "upgrade_pad_s3_discharge_a" gives kind 1 and sector 3. Text before the pattern is accepted, but
// a two-digit sector is not. On false both outputs keep their old values.
bool TrackSectorPads::ClassifyPadName(const char* name, u32& kind, u32& sectorNumber) {
    if (!name) return false;
    // Looks one character past the limit, enough to tell a name that is too long without scanning
    // all of it.
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength) {
        tqLogWarn("TrackSectorPads", "node name of more than %u characters not matched: %.64s...", kMaxNameLength,
                  name);
        return false;
    }
    const std::regex* patterns = SectorPadPatterns();
    std::cmatch match;
    for (u32 k = 0; k < kKinds; ++k) {
        if (!std::regex_search(name, name + length, match, patterns[k]) || match.size() != 2) continue;
        kind = k;
        sectorNumber = u32(*match[1].first - '0');
        return true;
    }
    return false;
}

u8 TrackSectorPads::FindUpgradePads(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                    gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<TrackSectorPads*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    u32 kind = 0, sector = 0;
    if (!ClassifyPadName(node->Name(), kind, sector)) return 0;
    // Lists are grouped by kind: kind 1 in sector 3 goes to index 1 * 4 + 3 - 1 = 6.
    tqAssertMsg(1 <= sector, "1 <= sector");
    tqAssertMsg(4 >= sector, "4 >= sector");
    // Past the sectors there is no list to file it in; it still hides with
    // the other pads.
    if (sector >= 1 && sector <= kSectors) self->m_padNodes[kind * kSectors + sector - 1].push_back(gx::NodeId(nodeId));
    return self->m_active ? 0 : 0xFF;
}

void TrackSectorPads::UpdateScene(gx::ModelGroup& trackGroup, const SectorData& sectors) {
    tqPROFILE_ZONE("TrackSectorPads_UpdateScene");
    if (!m_active) return;
    for (u32 s = 0; s < kSectors; ++s) {
        for (u32 k = 0; k < kKinds; ++k) {
            // The stages are indexed by sector first, the node lists by kind first.
            const bool visible = sectors.stages[s][k] != 0;
            for (gx::NodeId node : m_padNodes[k * kSectors + s]) trackGroup.SetVisible(node, visible);
        }
    }
}

void TrackSectorPads::UpdateMaterials(gx::GpuContext& context) {
    tqPROFILE_ZONE("TrackSectorPads_UpdateScene");
    // The active test comes first, so inactive pads may have no material collection.
    if (!m_active || !tqVerifyMsg(m_materials, "m_materials")) return;
    m_materials->BeginEdit(context);
    m_materials->EndEdit(context);
}

}  // namespace tavik
