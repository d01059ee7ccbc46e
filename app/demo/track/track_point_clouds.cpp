/*
 * Files point clouds into one list per sector and type and hands out track-wide point ids. Add
 * makes all its checks before it touches a list or m_numPoints, so a refused cloud changes
 * nothing. The Clouds overloads return views into the lists, which a later Add to the same list
 * can invalidate.
 */
#include "track/track_point_clouds.h"

#include "tavik/core/assert.h"
#include "track/track.h"

namespace tavik {

bool TrackPointClouds::Add(const SectorMaterialKey& key, const Mat4& transform,
                           ArrayView<const gx::PointCloudCluster> clusters,
                           ArrayView<const TVec4<float>> clusterSpheres) {
    if (!tqVerifyMsg(key.type < kNumTypes && key.sector < kNumSectors, "key.sector < 4")) return false;
    if (!tqVerifyMsg(clusters.Size() == clusterSpheres.Size(), "numClusters == numSpheres")) return false;
    // Ids are reserved up to the highest idEnd, not by adding up points: clusters holding ids 0 to
    // 9 and 20 to 29 reserve 30.
    u32 end = 0;
    for (const gx::PointCloudCluster& c : clusters) {
        if (c.numPoints == 0) continue;
        const u32 idEnd = c.IdEnd();
        // The ids must run without gaps for the per-point arrays to hold them.
        if (!tqVerifyMsg(c.IdBegin() < idEnd && idEnd - c.IdBegin() == c.numPoints, "idEnd - idBegin == numPoints"))
            return false;
        if (idEnd > end) end = idEnd;
    }
    // Summed in 64 bits, because a 32-bit sum would wrap and pass the test.
    if (!tqVerifyMsg(u64(m_numPoints) + end <= 0xFFFFFFFFull, "numPoints")) return false;
    TrackPointCloud cloud;
    cloud.transform = transform;
    cloud.clusters = clusters;
    cloud.clusterSpheres = clusterSpheres;
    cloud.firstPointId = m_numPoints;
    m_clouds[key.sector * kNumTypes + key.type].push_back(cloud);
    m_numPoints += end;
    return true;
}

ArrayView<TrackPointCloud> TrackPointClouds::Clouds(u32 keyBit) {
    if (keyBit >= kNumKeys) return {};
    rde::vector<TrackPointCloud>& list = m_clouds[keyBit];
    return {list.data(), u32(list.size())};
}

ArrayView<const TrackPointCloud> TrackPointClouds::Clouds(u32 keyBit) const {
    return const_cast<TrackPointClouds*>(this)->Clouds(keyBit);
}

ArrayView<const TrackPointCloud> TrackPointClouds::Clouds(const SectorMaterialKey& key) const {
    // Both parts are tested: type 5 of sector 0 would otherwise become bit 5, the list of sector
    // 1, type 1.
    if (key.type >= kNumTypes || key.sector >= kNumSectors) return {};
    return Clouds(key.sector * kNumTypes + key.type);
}

}  // namespace tavik
