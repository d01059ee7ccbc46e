#pragma once
// The track's point clouds by surface: per (type, sector) pair the clouds of
// that surface, each placed by a rigid transform, its points in clusters with
// a bounding sphere each. Every point of the track has one global id, the
// cloud's first id plus the point's id inside the cloud; the total sizes the
// per-point arrays of the gameplay systems.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct SectorMaterialKey;

struct TrackPointCloud {
    Mat4 transform = Mat4Identity();  // local to world, rotation and translation only
    ArrayView<const gx::PointCloudCluster> clusters;
    ArrayView<const TVec4<float>> clusterSpheres;  // local centre and radius, one per cluster
    u32 firstPointId = 0;
    bool enabled = true;  // set by the sector cells
};

class TrackPointClouds {
public:
    static constexpr u32 kNumTypes = 4;  // SectorMaterialKey::TYPE_COUNT
    static constexpr u32 kNumSectors = 4;
    // One list per sector-key bit: bit 4 * sector + type.
    static constexpr u32 kNumKeys = kNumTypes * kNumSectors;

    // Appends a cloud under key and gives it the next free ids; false, with
    // nothing added, for a key outside the sectors or a cloud whose spheres
    // do not match its clusters.
    bool Add(const SectorMaterialKey& key, const Mat4& transform, ArrayView<const gx::PointCloudCluster> clusters,
             ArrayView<const TVec4<float>> clusterSpheres);
    bool Add(const SectorMaterialKey& key, const gx::PointCloudDesc& cloud) {
        return Add(key, cloud.transform, cloud.clusters, cloud.clusterSpheres);
    }

    // The clouds of a sector-key bit (k = bit % 4 the type, s = bit / 4 the
    // sector); empty past the 16 bits.
    ArrayView<TrackPointCloud> Clouds(u32 keyBit);
    ArrayView<const TrackPointCloud> Clouds(u32 keyBit) const;
    ArrayView<const TrackPointCloud> Clouds(const SectorMaterialKey& key) const;
    u32 NumPoints() const { return m_numPoints; }

private:
    rde::vector<TrackPointCloud> m_clouds[kNumKeys];
    u32 m_numPoints = 0;
};

}  // namespace tavik
