/*
 * Builds cluster headers and their point data in a single allocation, so that code reading baked
 * geometry can run on hand-written points. The constructor sizes the block, then fills each header
 * and its x, y, z and id arrays in turn while a cursor moves through the space behind the headers.
 * Readers get views into the object, so it must outlive them.
 */
#pragma once
// Point clouds laid out as a geometry blob holds them: the clusters'
// self-relative offsets point into one block.
#include <vector>

#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/gx/geometry_asset.h"

namespace tavik::test {

class PointCloudBlock {
public:
    struct Cluster {
        std::vector<TVec3<float>> points;
        TVec4<float> sphere;
        std::vector<u32> ids = {};  // empty: ids run on over the clusters from 0
    };
    explicit PointCloudBlock(const std::vector<Cluster>& clusters) {
        // Counted in 4-byte words: the headers, then four words a point. Clusters of 3 and 2
        // points add 20.
        u64 words = clusters.size() * sizeof(gx::PointCloudCluster) / 4;
        for (const Cluster& c : clusters) words += 4 * c.points.size();
        // Sized once, before any pointer into it is taken; growing it later would leave those
        // pointers dangling.
        m_block.assign(words, 0);
        auto* out = reinterpret_cast<gx::PointCloudCluster*>(m_block.data());
        u32* cursor = m_block.data() + clusters.size() * sizeof(gx::PointCloudCluster) / 4;
        u32 nextId = 0;
        for (size_t k = 0; k < clusters.size(); ++k) {
            const std::vector<TVec3<float>>& p = clusters[k].points;
            const std::vector<u32>& given = clusters[k].ids;
            const u32 n = u32(p.size());
            gx::PointCloudCluster& c = out[k];
            c.numPoints = n;
            auto* xs = reinterpret_cast<float*>(cursor);
            auto* ys = xs + n;
            auto* zs = ys + n;
            auto* ids = reinterpret_cast<u32*>(zs + n);
            for (u32 i = 0; i < n; ++i) {
                xs[i] = p[i].x;
                ys[i] = p[i].y;
                zs[i] = p[i].z;
                // A given list needs an id for every point. The running id advances only in
                // clusters without one.
                ids[i] = given.empty() ? nextId++ : given[i];
            }
            // Each offset counts bytes from its own field, not from the header or the block.
            c.xs.offset = s32(reinterpret_cast<u8*>(xs) - reinterpret_cast<u8*>(&c.xs));
            c.ys.offset = s32(reinterpret_cast<u8*>(ys) - reinterpret_cast<u8*>(&c.ys));
            c.zs.offset = s32(reinterpret_cast<u8*>(zs) - reinterpret_cast<u8*>(&c.zs));
            c.id.offset = s32(reinterpret_cast<u8*>(ids) - reinterpret_cast<u8*>(&c.id));
            cursor = ids + n;
            m_spheres.push_back(clusters[k].sphere);
        }
        m_clusters = ArrayView<const gx::PointCloudCluster>(out, u32(clusters.size()));
    }
    // A copy's m_clusters would still point into the source's block.
    PointCloudBlock(const PointCloudBlock&) = delete;
    PointCloudBlock& operator=(const PointCloudBlock&) = delete;

    ArrayView<const gx::PointCloudCluster> Clusters() const { return m_clusters; }
    ArrayView<const TVec4<float>> Spheres() const { return {m_spheres.data(), u32(m_spheres.size())}; }

private:
    std::vector<u32> m_block;
    std::vector<TVec4<float>> m_spheres;
    ArrayView<const gx::PointCloudCluster> m_clusters;
};

}  // namespace tavik::test
