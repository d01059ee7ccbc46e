#pragma once
// The track's driving path as a spatial index: positions to path locations
// (segment index plus fraction), locations to distances along the path and
// back. The path is closed: the last point is followed by the first, and a
// lap of locations runs over N + 1 entries (the closing sample counted).
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/hash_map.h"

namespace tavik {

// The path points in driving order, as the track's data holds them.
struct TrackPathData {
    const List<TVec4<float>>* points = nullptr;
};

class TrackSpatial {
public:
    // Cell key: x in the low 11 bits, y in the next 11, z in the top 10.
    using SpatialCell = u32;
    // The cell's segments: m_entries[start .. start + count).
    struct Span {
        u32 start = 0;  // 32 bits: long paths list far more than 65,536 entries
        u32 count = 0;
    };

    static constexpr float kCellScale = 1.0f / 75.0f;
    // Segment indices are 16-bit.
    static constexpr u32 kMaxSamples = 0xFFFF;
    // More entries than this means a damaged path, not a track.
    static constexpr double kMaxEntries = 16.0 * 1024 * 1024;

    // Whether points can be indexed: two or more, all finite, within the
    // sample and entry limits. Logs an ERROR naming the reason when not.
    static bool Accepts(ArrayView<const TVec4<float>> points);
    // The entries an index of the points would list (cells per segment,
    // margin included); counting stops once past kMaxEntries. Non-finite
    // points give a non-finite count.
    static double EntryCount(ArrayView<const TVec4<float>> points);

    // Copies the points; a path that Accepts refuses gets no cells (an
    // empty path when it has fewer than two points).
    explicit TrackSpatial(ArrayView<const TVec4<float>> points);
    explicit TrackSpatial(const TrackPathData& path);
    ~TrackSpatial();
    TrackSpatial(const TrackSpatial&) = delete;
    TrackSpatial& operator=(const TrackSpatial&) = delete;

    static SpatialCell CellKey(s64 cx, s64 cy, s64 cz) {
        return SpatialCell(u64(cx) & 2047u) | SpatialCell((u64(cy) & 2047u) << 11) | SpatialCell((u64(cz) & 1023u) << 22);
    }

    u32 NumSamples() const { return m_points.Length(); }
    u32 SampleCount() const { return NumSamples(); }
    u32 NumCells() const { return u32(m_cells.size()); }
    u32 NumEntries() const { return m_entries.Length(); }

    // False, with loc untouched, when the position's cell lists no segment.
    bool PositionToLocation(const TVec4<float>& position, float& loc) const;
    float LocationToDistance(float loc) const;
    float DistanceToLocation(float distance) const;
    float EndDistance() const;
    // The interpolated point (w = 0) and the unit direction of its segment
    // (w the change of w along it).
    void ReadSample(float loc, TVec4<float>& position, TVec4<float>& direction) const;

private:
    void Build();
    // Segment index in [0, N] and fraction of a location, M = N + 1 wrapped.
    void SplitLocation(float loc, u32& index, float& fraction) const;

    ArrayData<TVec4<float>> m_points;
    ArrayData<float> m_distances;  // N + 1 cumulative distances
    ArrayData<u16> m_entries;
    rde::hash_map<SpatialCell, Span> m_cells;
};

}  // namespace tavik
