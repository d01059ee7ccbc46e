#pragma once
// The scene's track: what the vehicles read of it so far, the sector key of
// every per-sector surface material it made.
#include "config/race_rules.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"
#include "track/physics_material_list.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"
#include "track/track_point_clouds.h"
#include "track/track_spatial.h"

#include <memory>

namespace tavik {

class CollisionGroup;
class PhysicsApi;
class PhysicsMaterial;
class PhysicsScene;
class Scope;
class PhysicsStaticTrigger;
class TriggerCollection;
struct GameSystems;
namespace gx {
class GpuDevice;
class ModelAsset;
struct GeoCurvedPath;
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

}  // namespace tavik

namespace rde {
template <>
struct hash<tavik::SectorMaterialKey> {
    hash_value_t operator()(const tavik::SectorMaterialKey& k) const {
        return hash<tavik::u32>()((k.sector * 16777619u) ^ k.type);
    }
};
}  // namespace rde

namespace tavik {

// --- Sector surfaces as bits and the upgrade pads (sector systems) ---
// A u32 with bit 4 x sector + type per surface; bits 16-31 name no sector
// of the track.
struct SectorKeyMask {
    using Type = u32;
    static constexpr u32 kSectors = 4;
    static constexpr u32 kTeams = 8;  // a mask per racing team
    // The keys next to those of the mask: the other surfaces of the same
    // sector and, when the mask holds one sector, the same surfaces of the
    // sectors before and after it (the four sectors forming a ring). The
    // mask's own bits appear only when another bit adds them.
    static Type Neighboring(Type mask);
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

// The range of track-wide point numbers a model's sector point clouds cover.
struct TrackModelPointCloudRange {
    const gx::ModelAsset* model = nullptr;
    u32 begin = 0;
    u32 end = 0;
};

class Track {
public:
    Track();
    // The scene's track; its trigger collection lives in the scope.
    explicit Track(Scope& scope);
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // The name-to-material table from the scripts' descriptions; once per
    // scene, before InstantiateScene.
    static void CreatePhysicsMaterials(PhysicsMaterialTable& table, Scope& scope, PhysicsApi& api,
                                       const PhysicsMaterialList& descriptions);
    // Builds the track's static physics, triggers, sector materials, point
    // clouds, spline, spatial index and bounds from the names in m_models;
    // once, after m_models is set and the materials are made.
    void InstantiateScene(Scope& scope, PhysicsApi& api, PhysicsScene& scene, const PhysicsMaterialTable& table,
                          CollisionGroup* barrierGroup, TrackType::Type trackType);
    // The world transform of the first node of that exact name.
    bool FindNodeTransform(const rde::string& name, Mat4& out) const;

    SectorMaterialMap m_materialSectorKeys;
    PadMap m_pads;  // each pad node's trigger
    // Every model of the scene's "World" group, set by the world step.
    ArrayData<const gx::ModelAsset*> m_models;

    // The driving path; no points when the track has none.
    TrackPathData m_pathData;
    // Indexes the current path data; none without a path of two points or more.
    void BuildTrackSpatial();
    TrackSpatial* GetTrackSpatial() const { return m_spatial.get(); }

    // --- Death zones ---
    // The trigger of every track node whose name contains "deathtrigger".
    rde::vector<PhysicsStaticTrigger*> m_deathTriggers;
    // --- Point clouds by surface (track_point_clouds.h) ---
    TrackPointClouds m_pointClouds;

    // --- The scene's triggers, spline and bounds ---
    TriggerCollection* m_triggers = nullptr;
    // The spline's record in its geometry; null when the scene has none.
    const gx::GeoCurvedPath* m_spline = nullptr;
    rde::vector<TrackModelPointCloudRange> m_modelPointRanges;
    float m_boundsMin[3] = {};
    float m_boundsMax[3] = {};
    u32 m_numPoints = 0;
    // GPU buffers that draw physics meshes; the track adds none itself.
    struct PhysicsTriMeshGraphics {
        BufferId vertexBuffer;
        BufferId indexBuffer;
        ConstantBufferId constantBuffer;
    };
    rde::vector<PhysicsTriMeshGraphics*> m_triMeshGraphics;

private:
    std::unique_ptr<TrackSpatial> m_spatial;
    std::unique_ptr<TriggerCollection> m_ownTriggers;  // a track made without a scope
};

// Releases the GPU resources of the physics mesh graphics.
void DisposePhysicsTriMeshGraphics(Track& track, gx::GpuDevice& device);

}  // namespace tavik
