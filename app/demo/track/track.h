#pragma once
// The scene's track: what the vehicles read of it so far, the sector key of
// every per-sector surface material it made.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "script/physics_material_list.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"
#include "track/track_point_clouds.h"
#include "track/track_spatial.h"

#include <memory>

namespace tavik {

class PhysicsApi;
class PhysicsMaterial;
class Scope;
class PhysicsStaticTrigger;
namespace gx {
class ModelAsset;
}

// Where a surface lies: its kind and its sector.
struct SectorMaterialKey {
    enum Type : u32 { TrackBottom = 0, TrackTop = 1, Barrier = 2 };
    static constexpr u32 TYPE_COUNT = 4;

    u32 type = 0;
    u32 sector = 0;

    friend bool operator==(const SectorMaterialKey& a, const SectorMaterialKey& b) {
        return a.type == b.type && a.sector == b.sector;
    }
};

// --- Sector surfaces as bits and the upgrade pads (sector systems) ---
// A u32 with bit 4 x sector + type per surface; bits 16-31 name no sector
// of the track.
struct SectorKeyMask {
    using Type = u32;
    static constexpr u32 kSectors = 4;
    static constexpr u32 kTeams = 8;  // a mask per racing team
    // Every key of the sectors next to a sector with any bit set, the four
    // sectors forming a ring.
    static constexpr Type Neighboring(Type mask) {
        Type out = 0;
        for (u32 s = 0; s < kSectors; ++s) {
            if (((mask >> (4 * s)) & 0xFu) == 0) continue;
            out |= 0xFu << (4 * ((s + 1) % kSectors));
            out |= 0xFu << (4 * ((s + kSectors - 1) % kSectors));
        }
        return out;
    }
};

// An upgrade pad: sector 0 to 3, pad 0 or 1.
struct Pad {
    u32 sector = 0;
    u32 padIdx = 0;
};
using PadMap = rde::hash_map<const PhysicsStaticTrigger*, Pad>;
// --- end of the sector additions ---

using SectorMaterialMap = rde::hash_map<const PhysicsMaterial*, SectorMaterialKey>;

// The scene's physics materials by script name; the default and asphalt
// materials are the entries at their indices.
struct PhysicsMaterialTable {
    struct Entry {
        rde::string name;
        PhysicsMaterial* material = nullptr;
    };
    ArrayView<Entry> entries;
    u32 defaultIndex = 0;
    u32 asphaltIndex = 0;
};

class Track {
public:
    // The name-to-material table from the scripts' descriptions; once per
    // scene, before InstantiateScene.
    static void CreatePhysicsMaterials(PhysicsMaterialTable& table, Scope& scope, PhysicsApi& api,
                                       const PhysicsMaterialList& descriptions);
    SectorMaterialMap m_materialSectorKeys;
    PadMap m_pads;  // each pad node's trigger
    // Every model of the scene's "World" group, set by the world step.
    ArrayData<const gx::ModelAsset*> m_models;

    // The driving path; no points when the track has none.
    TrackPathData m_pathData;
    // Indexes the current path data; none without a path of two points or more.
    void BuildTrackSpatial() {
        m_spatial.reset();
        if (m_pathData.points && m_pathData.points->Count() > 1) m_spatial = std::make_unique<TrackSpatial>(m_pathData);
    }
    TrackSpatial* GetTrackSpatial() const { return m_spatial.get(); }

    // --- Death zones ---
    // The trigger of every track node whose name contains "deathtrigger".
    rde::vector<PhysicsStaticTrigger*> m_deathTriggers;
    // --- Point clouds by surface (track_point_clouds.h) ---
    TrackPointClouds m_pointClouds;

private:
    std::unique_ptr<TrackSpatial> m_spatial;
};

}  // namespace tavik
