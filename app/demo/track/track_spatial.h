#pragma once
// The track's driving path as a spatial index: positions to path locations
// (sample index plus fraction), locations to distances along the path and
// back. The path is closed: the last point is followed by the first.
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

// The path points in driving order, as the track's data holds them.
struct TrackPathData {
    const List<TVec4<float>>* points = nullptr;
};

class TrackSpatial {
public:
    // Positions farther than about one cell from the path find no location.
    static constexpr float kCellSize = 64.0f;
    static constexpr u32 kMaxCellsPerAxis = 512;

    // Copies the points; an empty or missing list gives an empty path.
    explicit TrackSpatial(const TrackPathData& path);

    // The number of path samples; locations run from 0 up to it.
    u32 SampleCount() const { return m_points.Length(); }
    // False, with loc untouched, when the position's cell lists no segment.
    bool PositionToLocation(const TVec4<float>& position, float& loc) const;
    // Any location, wrapped onto the path.
    float LocationToDistance(float loc) const;
    float DistanceToLocation(float distance) const;
    float EndDistance() const { return m_endDistance; }
    // The interpolated point and the unit direction of its segment.
    void ReadSample(float loc, TVec4<float>& position, TVec4<float>& direction) const;

private:
    // Sample index and fraction of a location wrapped into [0, count).
    void Split(float loc, u32& index, float& fraction) const;
    bool CellOf(float x, float z, u32& cell) const;

    ArrayData<TVec4<float>> m_points;
    ArrayData<float> m_startDistance;  // distance at each sample
    float m_endDistance = 0.0f;
    // Per cell the segments near it: m_cellSegments[m_cellStart[c] .. m_cellStart[c + 1]).
    ArrayData<u32> m_cellStart;
    ArrayData<u32> m_cellSegments;
    float m_minX = 0.0f;
    float m_minZ = 0.0f;
    u32 m_cellsX = 0;
    u32 m_cellsZ = 0;
};

}  // namespace tavik
