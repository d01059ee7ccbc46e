#include "track/track_spatial.h"

#include <algorithm>
#include <cmath>

#include "tavik/core/assert.h"

namespace tavik {

TrackSpatial::TrackSpatial(const TrackPathData& path) {
    const u32 n = path.points ? path.points->Count() : 0;
    if (n == 0) return;
    m_points.Allocate(n, MemoryTag());
    for (u32 i = 0; i < n; ++i) m_points[i] = (*path.points)[i];

    m_startDistance.Allocate(n, MemoryTag());
    float d = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        m_startDistance[i] = d;
        d += Length(Vec4Sub(m_points[(i + 1) % n], m_points[i]));
    }
    m_endDistance = d;

    // A grid over x and z, one cell of margin around the path.
    float minX = m_points[0].x, maxX = minX, minZ = m_points[0].z, maxZ = minZ;
    for (const TVec4<float>& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    m_minX = minX - kCellSize;
    m_minZ = minZ - kCellSize;
    m_cellsX = std::min(kMaxCellsPerAxis, u32((maxX + kCellSize - m_minX) / kCellSize) + 1);
    m_cellsZ = std::min(kMaxCellsPerAxis, u32((maxZ + kCellSize - m_minZ) / kCellSize) + 1);
    const u32 cells = m_cellsX * m_cellsZ;
    m_cellStart.Allocate(cells + 1, MemoryTag());

    // Two passes: count, then fill, each over the cells of a segment's
    // bounds grown by one cell.
    auto visit = [&](auto&& fn) {
        for (u32 s = 0; s < n; ++s) {
            const TVec4<float>& a = m_points[s];
            const TVec4<float>& b = m_points[(s + 1) % n];
            const auto clampCell = [](float v, u32 count) {
                return u32(std::clamp(v / kCellSize, 0.0f, float(count - 1)));
            };
            const u32 x0 = clampCell(std::min(a.x, b.x) - kCellSize - m_minX, m_cellsX);
            const u32 x1 = clampCell(std::max(a.x, b.x) + kCellSize - m_minX, m_cellsX);
            const u32 z0 = clampCell(std::min(a.z, b.z) - kCellSize - m_minZ, m_cellsZ);
            const u32 z1 = clampCell(std::max(a.z, b.z) + kCellSize - m_minZ, m_cellsZ);
            for (u32 z = z0; z <= z1; ++z)
                for (u32 x = x0; x <= x1; ++x) fn(z * m_cellsX + x, s);
        }
    };
    visit([&](u32 cell, u32) { ++m_cellStart[cell + 1]; });
    for (u32 c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
    m_cellSegments.Allocate(m_cellStart[cells], MemoryTag());
    ArrayData<u32> fill(cells, MemoryTag());
    visit([&](u32 cell, u32 s) { m_cellSegments[m_cellStart[cell] + fill[cell]++] = s; });
}

bool TrackSpatial::CellOf(float x, float z, u32& cell) const {
    if (m_cellsX == 0 || !std::isfinite(x) || !std::isfinite(z)) return false;
    const float fx = (x - m_minX) / kCellSize;
    const float fz = (z - m_minZ) / kCellSize;
    if (fx < 0.0f || fz < 0.0f || fx >= float(m_cellsX) || fz >= float(m_cellsZ)) return false;
    cell = u32(fz) * m_cellsX + u32(fx);
    return true;
}

bool TrackSpatial::PositionToLocation(const TVec4<float>& position, float& loc) const {
    u32 cell = 0;
    if (!CellOf(position.x, position.z, cell)) return false;
    const u32 n = SampleCount();
    float best = INFINITY;
    float bestLoc = 0.0f;
    for (u32 k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
        const u32 s = m_cellSegments[k];
        const TVec4<float>& a = m_points[s];
        const TVec4<float> ab = Vec4Sub(m_points[(s + 1) % n], a);
        const float len2 = LengthSquared(ab);
        const float t = len2 > 0.0f ? std::clamp(Dot(Vec4Sub(position, a), ab) / len2, 0.0f, 1.0f) : 0.0f;
        const float d2 = LengthSquared(Vec4Sub(position, Vec4Add(a, Vec4Scale(ab, t))));
        if (d2 < best) {
            best = d2;
            bestLoc = float(s) + t;
        }
    }
    if (best == INFINITY) return false;
    loc = bestLoc >= float(n) ? bestLoc - float(n) : bestLoc;
    return true;
}

void TrackSpatial::Split(float loc, u32& index, float& fraction) const {
    const float n = float(SampleCount());
    float w = std::isfinite(loc) ? std::fmod(loc, n) : 0.0f;
    if (w < 0.0f) w += n;
    const float f = std::floor(w);
    index = std::min(u32(f), SampleCount() - 1);
    fraction = w - f;
}

float TrackSpatial::LocationToDistance(float loc) const {
    if (SampleCount() == 0) return 0.0f;
    u32 i = 0;
    float f = 0.0f;
    Split(loc, i, f);
    const float next = i + 1 < SampleCount() ? m_startDistance[i + 1] : m_endDistance;
    return m_startDistance[i] + (next - m_startDistance[i]) * f;
}

float TrackSpatial::DistanceToLocation(float distance) const {
    const u32 n = SampleCount();
    if (n == 0 || !(m_endDistance > 0.0f)) return 0.0f;
    float d = std::isfinite(distance) ? std::fmod(distance, m_endDistance) : 0.0f;
    if (d < 0.0f) d += m_endDistance;
    // The last sample starting at or before d.
    const float* first = m_startDistance.begin();
    const float* last = m_startDistance.end();
    const u32 i = u32(std::upper_bound(first, last, d) - first) - 1;
    const float next = i + 1 < n ? m_startDistance[i + 1] : m_endDistance;
    const float len = next - m_startDistance[i];
    return float(i) + (len > 0.0f ? (d - m_startDistance[i]) / len : 0.0f);
}

void TrackSpatial::ReadSample(float loc, TVec4<float>& position, TVec4<float>& direction) const {
    const u32 n = SampleCount();
    if (!tqVerifyMsg(n > 1, "pathCount > 1")) {
        position = n ? m_points[0] : TVec4<float>();
        direction = TVec4<float>();
        return;
    }
    u32 i = 0;
    float f = 0.0f;
    Split(loc, i, f);
    const TVec4<float>& a = m_points[i];
    const TVec4<float> ab = Vec4Sub(m_points[(i + 1) % n], a);
    position = Vec4Add(a, Vec4Scale(ab, f));
    direction = NormalizeOr(ab, TVec4<float>());
}

}  // namespace tavik
