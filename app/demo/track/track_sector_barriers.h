#pragma once
// The track's per-sector hologram look: which track nodes belong to which
// sector group (top and bottom surfaces, barriers, centre parallax strips of
// sectors 1 to 4), the group keys the hologram materials are registered
// under, the colours each key shows for the sectors' owners and upgrade
// stages, and the "Track" constants' CPU copy.
//
// Threads: the node initializer runs while the scene loads; the rest on the
// render task.
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"
#include "tavik/rde/vector.h"
#include "track/track_cells.h"

namespace tavik {

class LuaState;
class Scope;

class TrackSectorBarriers {
public:
    static constexpr u32 kSectors = 4;
    static constexpr u32 kTypes = 4;            // SectorMaterialKey types 0-2, then the centre strips
    static constexpr u32 kCentreParallax = 3;   // the type only this class uses
    static constexpr u32 kTrackRestKey = 19;    // track meshes of no sector group

    // m_cells from the script's "TrackEffectsVisual" configuration.
    TrackSectorBarriers(Scope& scope, LuaState* lua);

    // Sector index x 4 + type; a type of 4 or more is reported and clamped.
    static u32 GroupId(u32 sectorIndex, int type);

    // Node initializer of the track's models (user data: this object): sorts
    // named nodes into the sector groups. "_label" nodes never join one;
    // "barrier_sN", then "track_centre_parallax_sN", then
    // "track_sN_(top|bottom)" anywhere in the name, first match wins. Hides
    // nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    gx::NodeInitializer Initializer() { return {&NodeInitializer, this}; }
    // Sorts one node by its name, as the node initializer does.
    void ClassifyNode(const char* name, u32 nodeId);

    // The node's group key: sectors in order, in each the types 2, 3, 0, 1;
    // kTrackRestKey for a track mesh in none; false for another mesh in none.
    bool FindGroup(u32 nodeId, bool trackMesh, u32& key) const;

    // What one key shows.
    struct KeyLook {
        bool highlight = false;
        TVec4<float> colour1;  // the team colour; the emissive colour when highlighted
        TVec4<float> colour2;  // the emissive colour otherwise
        float emissive = 0.0f; // "g_upgrade" when highlighted
    };
    // Colour sets: index 0 neutral, team t at t + 1 (owners past 7 take 7,
    // negative ones the neutral colour); level: the sector's first stage.
    static KeyLook LookOf(u32 type, s32 owner, u32 level, const TVec4<float>* barrierColours,
                          float barrierEmissive, const TVec4<float>* trackColours, float trackEmissive,
                          bool noUpgradeHighlight);

    rde::vector<u32> m_sectorNodes[kSectors * kTypes];  // at GroupId(sector, type)
    CB_TrackCells m_cells;
};

}  // namespace tavik
