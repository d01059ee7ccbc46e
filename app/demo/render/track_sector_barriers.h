#pragma once
// The track's per-sector hologram look: which track nodes belong to which
// sector group (top and bottom surfaces, barriers, centre parallax strips of
// sectors 1 to 4), the group keys the hologram materials are registered
// under, the colours each key shows for the sectors' owners and upgrade
// stages, and the "Track" constants' CPU copy.
//
// The track's point clouds are gathered into one cloud while the models'
// meshes are initialised; every track model gets small per-point buffers
// (cell value, area-of-effect status, area records) that the renderer
// rewrites every frame.
//
// Threads: the initializers and InitializeScene run while the scene loads;
// the updates and DisposeGraphics on the render task.
#include "tavik/core/array.h"
#include "tavik/core/hash.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/vector.h"
#include "track/track_cells.h"

namespace tavik {

class HologramMaterialCollection;
class LuaState;
class Scope;
struct AreaOfEffectVisual;
struct AssetStorage;
struct TrackModelPointCloudRange;
namespace gx {
class GpuContext;
class GpuDevice;
struct StateGroup;
}  // namespace gx

// A colour override of one point-cloud material of the track.
struct PointCloudMaterial {
    u32 nameHash = 0;  // Fnv32a of the overridden material's name
    TVec4<float> colour;
    u32 mode = 0;
};

// The whole track cloud as the renderer draws it: positions (w 30, or 0 for
// a model's placeholder point), the owning cloud of each point and the
// clouds' transforms.
struct PointCloudScene {
    ArrayView<const gx::ModelAsset* const> models;
    u32 numClusters = 0;
    u32 numPoints = 0;
    OwnId<BufferId> pointCloudL;  // u32 per point, written by the GPU
    OwnId<BufferId> pointCloudP;  // 4 floats per point
    OwnId<BufferId> pointCloudN;  // u32 per point: its cloud
    OwnId<BufferId> pointCloudW;  // Mat4 per cloud, read as four RGBA32F texels
    gx::StateGroup* stateGroup = nullptr;
    rde::vector<PointCloudMaterial> materials;  // rebuilt by every UpdateMaterials
    bool resetLighting = true;                  // a new cloud: the probes clear the lighting left by the last one
};

class TrackSectorBarriers {
public:
    static constexpr u32 kSectors = 4;
    static constexpr u32 kTypes = 4;           // SectorMaterialKey types 0-2, then the centre strips
    static constexpr u32 kCentreParallax = 3;  // the type only this class uses
    static constexpr u32 kTrackRestKey = 19;   // track meshes of no sector group

    // Meshes are told apart by the Fnv32a of their material's technique.
    static constexpr u32 kHologramTechnique = Fnv32a("hologram");
    static constexpr u32 kTrackTechnique = Fnv32a("track_hologram");
    static constexpr u32 kSecondTrackTechnique = 0xB118CA40u;  // the pack's other track technique

    // The per-point buffers of one track model.
    struct CloudBuffers {
        u32 numPoints = 0;                  // reserved for the model, at least 1
        OwnId<BufferId> pointCloudE;        // "PointCloudE": float per point
        OwnId<BufferId> pointCloudS;        // "PointCloudS": u32 per point
        OwnId<BufferId> pointCloudH;        // "PointCloudH": 32-byte area records
        OwnId<ResourceListId> pointClouds;  // "PointClouds": E, S, H
        bool valid = false;
    };
    struct ModelCloud {
        const gx::ModelAsset* model = nullptr;
        CloudBuffers* buffers = nullptr;  // in the constructor's scope
    };

    // m_cells from the script's "TrackEffectsVisual" configuration; the
    // hologram materials in scope.
    TrackSectorBarriers(Scope& scope, LuaState* lua);
    // DisposeGraphics must have run.
    ~TrackSectorBarriers();
    TrackSectorBarriers(const TrackSectorBarriers&) = delete;
    TrackSectorBarriers& operator=(const TrackSectorBarriers&) = delete;

    // Sector index x 4 + type; a type of 4 or more is reported and clamped.
    static u32 GroupId(u32 sectorIndex, int type);

    // Node initializer of the track's models (user data: this object): sorts
    // named nodes into the sector groups. "_label" nodes never join one;
    // "barrier_sN", then "track_centre_parallax_sN", then
    // "track_sN_(top|bottom)" anywhere in the name, first match wins. Hides
    // nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData, u32 nodeId);
    gx::NodeInitializer Initializer() { return {&NodeInitializer, this}; }
    // Sorts one node by its name, as the node initializer does.
    void ClassifyNode(const char* name, u32 nodeId);

    // The node's group key: sectors in order, in each the types 2, 3, 0, 1;
    // kTrackRestKey for a track mesh in none; false for another mesh in none.
    bool FindGroup(u32 nodeId, bool trackMesh, u32& key) const;

    // Mesh initializer of the track's models (user data: this object). The
    // first mesh of a model adds the model's clouds (one placeholder point
    // without any) and makes its buffers; a "hologram" or track-technique
    // mesh registers its material under its group key and gets a state
    // group (a track mesh also the "Track" constants and its model's
    // buffers). Null for other meshes and for a hologram mesh of no group.
    // A mesh after InitializeScene is reported and skipped.
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* userData,
                                                 u32 nodeId, bool rerun);
    gx::MeshInitializer GetMeshInitializer() {
        gx::MeshInitializer init;
        init.function = &MeshInitializer;
        init.userData = this;
        init.cached = 1;
        return init;
    }

    // The cloud's scene and GPU buffers, once all track meshes exist.
    void InitializeScene(Scope& scope, gx::GpuDevice& device);
    // Per frame: every model's slice of the cell values, of the area status
    // words (once the area job is done) and the area records into its
    // buffers. Copies stop at each view's end.
    void UpdateScene(gx::GpuContext& context, ArrayView<const float> cellValues, const AreaOfEffectVisual& cellStatus,
                     ArrayView<const TrackModelPointCloudRange> ranges);
    // Per camera: team colours into the "Track" constants, the hologram
    // materials' colours and the centre strips' cloud colours from the
    // sectors' owners and first stage levels. The colour sets hold the
    // neutral colour, teams 0..7, then the emissive scale in [9].x.
    void UpdateMaterials(gx::GpuContext& context, int view, const s32 (&owners)[4], const u32 (&stages)[4][4],
                         const TVec4<float> (&barrierColours)[10], const TVec4<float> (&trackColours)[10],
                         bool noUpgradeHighlight);
    // Releases every GPU object; the scene keeps released ids.
    void DisposeGraphics(gx::GpuDevice& device);

    // Reported when there is none yet.
    PointCloudScene* CloudScene() const;
    const CloudBuffers* BuffersOf(const gx::ModelAsset* model) const;

    // What one key shows.
    struct KeyLook {
        bool highlight = false;
        TVec4<float> colour1;   // the team colour; the emissive colour when highlighted
        TVec4<float> colour2;   // the emissive colour otherwise
        float emissive = 0.0f;  // "g_upgrade" when highlighted
    };
    // Colour sets: index 0 neutral, team t at t + 1 (owners past 7 take 7,
    // negative ones the neutral colour); level: the sector's first stage.
    static KeyLook LookOf(u32 type, s32 owner, u32 level, const TVec4<float>* barrierColours, float barrierEmissive,
                          const TVec4<float>* trackColours, float trackEmissive, bool noUpgradeHighlight);

    rde::vector<u32> m_sectorNodes[kSectors * kTypes];  // at GroupId(sector, type)
    HologramMaterialCollection* m_holoMaterials = nullptr;
    // "ability_overlay_circle_01.tga" and "ability_overlay_hex_01.tga", as the
    // render data's precache requested them.
    TextureAsset m_overlayTextures[2];
    OwnId<ConstantBufferId> m_trackConstants;  // "Track"
    CB_TrackCells m_cells;
    AssetStorage* m_circleOverlay = nullptr;  // bound as fxSteal
    AssetStorage* m_hexOverlay = nullptr;     // bound as fxGive
    PointCloudScene* m_cloudScene = nullptr;
    rde::vector<ModelCloud> m_pointCloudBuffers;
    struct InitData {
        rde::vector<const gx::ModelAsset*> models;  // stays: the scene views it
        rde::vector<float> positions;               // x, y, z, w per point
        rde::vector<u32> parents;                   // global cloud index per point
        rde::vector<Mat4> clouds;                   // cloud transforms
    } m_init;

private:
    const gx::StateGroup* InitializeMesh(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset& asset,
                                         const gx::MdlSubmesh& submesh, u32 nodeId);
    // The model's clouds into m_init and its buffers.
    CloudBuffers* AddModelCloud(gx::GpuDevice& device, const gx::ModelAsset& asset);
    CloudBuffers* FindBuffers(const gx::ModelAsset* model) const;

    Scope* m_scope;
};

}  // namespace tavik
