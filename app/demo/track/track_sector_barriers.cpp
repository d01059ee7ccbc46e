/*
 * Sorts track nodes into per-sector groups by name and answers which group a node is in and how a
 * group looks. NodeInitializer passes each node to ClassifyNode, which fills m_sectorNodes;
 * FindGroup later searches those lists, so it finds a group only for nodes classified before.
 * GroupId gives both the list index and the key, which keeps the two in step. LookOf is
 * independent of this state and works from its arguments alone.
 */
#include "track/track_sector_barriers.h"

#include <cstring>
#include <regex>
#include <string>

#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"
#include "track/track.h"

namespace tavik {

namespace {

// The sector number's digit; 0 (reported) outside 1 to 4.
u32 BarrierSectorOf(const std::csub_match& digit) {
    // The pattern captures one digit, so the value is 0 to 9. 0 can stand for "no sector" because
    // valid numbers start at 1.
    const int sector = digit.str()[0] - '0';
    if (!tqVerifyMsg(1 <= sector, "1 <= sector") || !tqVerifyMsg(4 >= sector, "4 >= sector")) return 0;
    return u32(sector);
}

// A set must hold nine colours: owner 0 reads set[1], owner 7 and above read set[8], and a
// negative owner reads set[0].
TVec4<float> BarrierTeamColour(const TVec4<float>* set, s32 owner) {
    if (owner < 0) return set[0];
    return set[u32(owner > 7 ? 7 : owner) + 1];
}

}  // namespace

TrackSectorBarriers::TrackSectorBarriers(Scope&, LuaState* lua) {
    if (lua) m_cells = LoadTrackCellsConfig(*lua);
}

u32 TrackSectorBarriers::GroupId(u32 sectorIndex, int type) {
    // Negative types are caught as well and, like those too large, become the last type.
    // sectorIndex is not checked: it must be below 4 where the result indexes m_sectorNodes.
    // Sector index 2 with type 1 gives 9.
    if (!tqVerifyMsg(type >= 0 && u32(type) < SectorMaterialKey::TYPE_COUNT, "type < SectorMaterialKey::TYPE_COUNT"))
        type = int(SectorMaterialKey::TYPE_COUNT) - 1;
    return sectorIndex * 4 + u32(type);
}

void TrackSectorBarriers::ClassifyNode(const char* name, u32 nodeId) {
    if (!name || std::strstr(name, "_label")) return;
    // Function statics: the expressions are compiled on the first call that gets here and reused
    // for every later node.
    static const std::regex barrier("barrier_s([[:digit:]]).*");
    static const std::regex parallax("track_centre_parallax_s([[:digit:]])");
    static const std::regex surface("track_s([[:digit:]])_(top|bottom).*");
    std::cmatch m;
    u32 type = 0, sector = 0;
    if (std::regex_search(name, m, barrier) && m.size() == 2) {
        type = SectorMaterialKey::Barrier;
        sector = BarrierSectorOf(m[1]);
    } else if (std::regex_search(name, m, parallax) && m.size() == 2) {
        type = kCentreParallax;
        sector = BarrierSectorOf(m[1]);
    } else if (std::regex_search(name, m, surface) && m.size() == 3) {
        sector = BarrierSectorOf(m[1]);
        const std::string which = m[2].str();
        if (which.find("bottom") != std::string::npos)
            type = SectorMaterialKey::TrackBottom;
        else if (which.find("top") != std::string::npos)
            type = SectorMaterialKey::TrackTop;
        else if (!tqVerifyMsg(false, "false"))
            return;
    } else {
        return;
    }
    // BarrierSectorOf has already reported this case. Without the return, sector - 1 would wrap to
    // a huge index.
    if (sector == 0) return;
    // Ids are appended without a search for duplicates; a node classified twice is listed twice,
    // which does not change what FindGroup returns.
    m_sectorNodes[GroupId(sector - 1, int(type))].push_back(nodeId);
}

u8 TrackSectorBarriers::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node,
                                        gx::StateGroupWriter*, gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<TrackSectorBarriers*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    self->ClassifyNode(node->Name(), nodeId);
    return 0;
}

bool TrackSectorBarriers::FindGroup(u32 nodeId, bool trackMesh, u32& key) const {
    static constexpr u32 kOrder[kTypes] = {SectorMaterialKey::Barrier, kCentreParallax, SectorMaterialKey::TrackBottom,
                                           SectorMaterialKey::TrackTop};
    // A linear search through all lists, so the cost grows with the number of classified nodes.
    // key stays untouched when the result is false.
    for (u32 j = 0; j < kSectors; ++j) {
        for (u32 type : kOrder) {
            for (u32 id : m_sectorNodes[GroupId(j, int(type))]) {
                if (id != nodeId) continue;
                key = GroupId(j, int(type));
                return true;
            }
        }
    }
    if (!trackMesh) return false;
    // Group keys run from 0 to 15, so this value cannot be mistaken for a sector's group.
    key = kTrackRestKey;
    return true;
}

TrackSectorBarriers::KeyLook TrackSectorBarriers::LookOf(u32 type, s32 owner, u32 level,
                                                         const TVec4<float>* barrierColours, float barrierEmissive,
                                                         const TVec4<float>* trackColours, float trackEmissive,
                                                         bool noUpgradeHighlight) {
    KeyLook look;
    // The barrier look is the starting point for every type, and with noUpgradeHighlight it is
    // also the final one, never highlighted.
    look.colour1 = BarrierTeamColour(barrierColours, owner);
    look.colour2 = barrierColours[0];
    look.emissive = barrierEmissive;
    if (noUpgradeHighlight) return look;
    switch (type) {
        case SectorMaterialKey::TrackBottom:
        case SectorMaterialKey::TrackTop:
            look.colour1 = BarrierTeamColour(trackColours, owner);
            look.colour2 = trackColours[0];
            look.emissive = trackEmissive;
            // Parts light up one after another as the level rises: barriers from 1, the top
            // surface from 2, the bottom from 3. At level 2 the bottom is still plain.
            look.highlight = type == SectorMaterialKey::TrackBottom ? level > 2 : level > 1;
            break;
        case SectorMaterialKey::Barrier:
            look.highlight = level != 0;
            break;
        // Reached by the centre strips: the team colour comes from the track set, while colour2
        // and emissive keep the barrier values set above.
        default:
            look.colour1 = BarrierTeamColour(trackColours, owner);
            look.highlight = level != 0;
            break;
    }
    return look;
}

}  // namespace tavik
