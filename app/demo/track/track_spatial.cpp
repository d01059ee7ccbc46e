/*
 * Indexes a closed path in a hashed grid of cells and converts between positions, path locations
 * and distances. The constructors copy the points, have Accepts vet them, and only then call
 * Build, which fills the cumulative distances and the segment list of each cell.
 * PositionToLocation reads the cell lists; LocationToDistance, DistanceToLocation and ReadSample
 * need only the points and distances. The queries are const and change no member, so the index
 * stays as built.
 */
#include "track/track_spatial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/rde/vector.h"

namespace tavik {
namespace {

// Cell coordinates beyond this cannot come from a real track and would not
// convert to an integer safely.
constexpr double kTsMaxCellCoord = 2147483647.0;

// The cell range a segment touches per axis, one cell of margin each side.
struct TsCellRange {
    // Whole cell numbers, kept as doubles so that a range can be counted before anything is
    // converted to an integer.
    double low[3];
    double high[3];
};

TsCellRange TsSegmentCells(const TVec4<float>& a, const TVec4<float>& b) {
    const double s = double(TrackSpatial::kCellScale);
    const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
    TsCellRange r;
    for (int k = 0; k < 3; ++k) {
        // The range covers the segment's bounding box plus the margin. With x from 30 to 90, low
        // is floor(0.4 - 1) = -1 and high is floor(1.2 + 1) = 2. The margin lets a position up to
        // 75 units off the box on each axis still find the segment in its own cell.
        r.low[k] = std::floor(double(std::min(av[k], bv[k])) * s - 1.0);
        r.high[k] = std::floor(double(std::max(av[k], bv[k])) * s + 1.0);
    }
    return r;
}

// w is not tested; it plays no part in cells or distances.
bool TsFinite(const TVec4<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

bool TrackSpatial::Accepts(ArrayView<const TVec4<float>> points) {
    const u32 n = points.Size();
    if (n < 2) {
        tqLogError("TrackSpatial", "Track spline of %u samples has no index", n);
        return false;
    }
    if (n >= kMaxSamples) {
        tqLogError("TrackSpatial", "Track spline of %u samples is too long to index", n);
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        const TVec4<float>& p = points[i];
        const float m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        // Finiteness has its own test because std::max can drop a NaN, depending on the order of
        // its arguments. The 2.0 leaves room for the margin cell and the rounding by floor.
        if (!TsFinite(p) || double(m) * double(kCellScale) + 2.0 >= kTsMaxCellCoord) {
            tqLogError("TrackSpatial", "Track spline sample %u is damaged", i);
            return false;
        }
    }
    // Has to follow the coordinate checks: a NaN count would compare false here and let the path
    // through.
    if (EntryCount(points) > kMaxEntries) {
        tqLogError("TrackSpatial", "Track spline of %u samples lists too many cells", n);
        return false;
    }
    return true;
}

double TrackSpatial::EntryCount(ArrayView<const TVec4<float>> points) {
    // Counted in double before any list is filled: a damaged coordinate
    // would otherwise visit billions of cells.
    const u32 n = points.Size();
    double entries = 0.0;
    for (u32 i = 0; i < n && entries <= kMaxEntries; ++i) {
        const TsCellRange r = TsSegmentCells(points[i], points[(i + 1) % n]);
        // Both ends are inclusive, hence the + 1. Even a segment of zero length counts 3 * 3 * 3 =
        // 27 cells.
        entries += (r.high[0] - r.low[0] + 1.0) * (r.high[1] - r.low[1] + 1.0) * (r.high[2] - r.low[2] + 1.0);
    }
    return entries;
}

TrackSpatial::TrackSpatial(ArrayView<const TVec4<float>> points) {
    if (!Accepts(points)) return;
    m_points.Allocate(points.Size(), MemoryTag());
    for (u32 i = 0; i < points.Size(); ++i) m_points[i] = points[i];
    Build();
}

TrackSpatial::TrackSpatial(const TrackPathData& path) {
    // A null or empty list returns before Accepts, so unlike the other constructor this one logs
    // nothing for an empty path.
    const u32 n = path.points ? path.points->Count() : 0;
    if (n == 0) return;
    m_points.Allocate(n, MemoryTag());
    for (u32 i = 0; i < n; ++i) m_points[i] = (*path.points)[i];
    if (!Accepts({m_points.begin(), n})) {
        m_points.Free();
        return;
    }
    Build();
}

TrackSpatial::~TrackSpatial() = default;

void TrackSpatial::Build() {
    const u32 n = m_points.Length();
    // One entry more than there are points: entry i is the distance at point i, and entry n, after
    // the closing segment, is the length of the lap. A square of side 10 gives 0, 10, 20, 30, 40.
    m_distances.Allocate(n + 1, MemoryTag());
    m_distances[0] = 0.0f;

    rde::hash_map<SpatialCell, rde::vector<u16>> lists;
    u32 total = 0;
    for (u32 i = 0; i < n; ++i) {
        const TVec4<float>& a = m_points[i];
        const TVec4<float>& b = m_points[(i + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        m_distances[i + 1] = m_distances[i] + std::sqrt(dx * dx + dy * dy + dz * dz);
        // Accepts bounded every coordinate, so the casts are exact.
        const TsCellRange r = TsSegmentCells(a, b);
        for (s64 cx = s64(r.low[0]); cx <= s64(r.high[0]); ++cx)
            for (s64 cy = s64(r.low[1]); cy <= s64(r.high[1]); ++cy)
                for (s64 cz = s64(r.low[2]); cz <= s64(r.high[2]); ++cz) {
                    // Indexing creates the list on first use. CellKey keeps only the low bits, so
                    // x cells -1 and 2047 share a list. As i only rises, a repeat of it can stand
                    // nowhere but at the back, and total never exceeds the count that Accepts
                    // limited.
                    rde::vector<u16>& list = lists[CellKey(cx, cy, cz)];
                    // Cells that share a key through the wrap list a segment once.
                    if (list.empty() || list.back() != u16(i)) {
                        list.push_back(u16(i));
                        ++total;
                    }
                }
    }

    m_entries.Allocate(total, MemoryTag());
    u32 offset = 0;
    // Packs the lists end to end into one array. Lists of 3 and 2 segments become the spans {0, 3}
    // and {3, 2}; the order in which the map yields cells does not matter, since each span records
    // its own offset.
    for (const auto& cell : lists) {
        const rde::vector<u16>& list = cell.second;
        tqAssertMsg(!list.empty(), "vecSize");
        std::copy(list.begin(), list.end(), m_entries.begin() + offset);
        m_cells.insert(cell.first, Span{offset, u32(list.size())});
        offset += u32(list.size());
    }
    // The console's lines end CR LF, as the log's do.
    printf("%d cells, %d entries, %d samples\r\n", int(m_cells.size()), int(total), int(n));
}

float TrackSpatial::EndDistance() const {
    const u32 n = NumSamples();
    if (!tqVerifyMsg(n > 0, "pathCount > 0")) return 0.0f;
    // Includes the closing segment from the last point back to the first.
    return m_distances[n];
}

bool TrackSpatial::PositionToLocation(const TVec4<float>& position, float& loc) const {
    const u32 n = NumSamples();
    if (n < 2 || !TsFinite(position)) return false;
    const double s = double(kCellScale);
    // Must use the same scale and rounding as TsSegmentCells, or the key would name a different
    // cell from the one Build filled.
    const double c[3] = {std::floor(double(position.x) * s), std::floor(double(position.y) * s),
                         std::floor(double(position.z) * s)};
    // Tested before the casts below, since converting a double outside the range of s64 is
    // undefined.
    for (double v : c)
        if (std::fabs(v) > kTsMaxCellCoord) return false;
    const auto found = m_cells.find(CellKey(s64(c[0]), s64(c[1]), s64(c[2])));
    if (found == m_cells.end()) return false;

    bool have = false;
    float best = 0.0f;
    float bestLoc = 0.0f;
    const Span& span = found->second;
    for (u32 e = span.start; e < span.start + span.count; ++e) {
        const u32 k = m_entries[e];
        const TVec4<float>& a = m_points[k % n];
        const TVec4<float>& b = m_points[(k + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float len2 = dx * dx + dy * dy + dz * dz;
        float t = 0.0f;
        // Two equal neighbouring points would divide by zero; t stays 0 and the segment counts as
        // its start point.
        if (len2 != 0.0f) {
            // Projects the position onto the segment. From (0,0,0) to (10,0,0), position (4,3,0)
            // gives t = 40 / 100 = 0.4 and a squared distance of 9; on segment 5 that is location
            // 5.4.
            t = ((position.x - a.x) * dx + (position.y - a.y) * dy + (position.z - a.z) * dz) / len2;
            if (!(t >= 0.0f)) t = 0.0f;  // negative or not a number
            if (t > 1.0f) t = 1.0f;
        }
        const float ox = a.x + t * dx - position.x, oy = a.y + t * dy - position.y, oz = a.z + t * dz - position.z;
        const float d2 = ox * ox + oy * oy + oz * oz;
        // Strictly closer only: a tie keeps the earliest listed segment.
        if (!have || d2 < best) {
            have = true;
            best = d2;
            bestLoc = float(k) + t;
        }
    }
    if (!have) return false;
    loc = bestLoc;
    return true;
}

void TrackSpatial::SplitLocation(float loc, u32& index, float& fraction) const {
    // Locations repeat every N + 1, not N. With four points, 5.25 wraps to index 0, fraction 0.25.
    // Callers must pass a finite location, because a NaN would reach the integer conversion below.
    const double m = double(NumSamples()) + 1.0;
    // Truncation towards zero; the integer part wraps by a modulo so a huge
    // location never reaches an integer conversion out of range.
    const double whole = std::trunc(double(loc));
    float t = float(double(loc) - whole);
    fraction = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    double i = std::fmod(whole, m);
    // fmod keeps the sign of its first argument, so whole = -1 with four points becomes index 4.
    if (i < 0.0) i += m;
    index = std::min(u32(i), NumSamples());
}

float TrackSpatial::LocationToDistance(float loc) const {
    const u32 n = NumSamples();
    if (!tqVerifyMsg(n + 1 > 1, "pathCount > 1")) return 0.0f;
    if (!std::isfinite(loc)) return 0.0f;
    u32 i = 0;
    float t = 0.0f;
    SplitLocation(loc, i, t);
    // From index N the next entry is 0, and adding the lap length makes both ends equal. Every
    // location from N up to N + 1 therefore gives the full lap: on the square of side 10, 4.5
    // gives 40, while 1.5 gives 15.
    const u32 j = (i + 1) % (n + 1);
    const float dA = m_distances[i];
    const float dB = m_distances[j] + (j < i ? m_distances[n] : 0.0f);
    return (1.0f - t) * dA + t * dB;
}

float TrackSpatial::DistanceToLocation(float distance) const {
    const u32 n = NumSamples();
    if (n == 0 || !std::isfinite(distance)) return 0.0f;
    const float e = m_distances[n];
    // A loop of zero length has one location.
    if (!(e > 0.0f)) return 0.0f;
    // Subtracting laps one by one never ends for a huge distance.
    for (int laps = 0; distance > e && laps < 8; ++laps) distance -= e;
    // Only reached after eight laps have been taken off. An exact multiple of e becomes e instead
    // of 0, as in the loop, which also stops at e; both then end at location N.
    if (distance > e) {
        distance = std::fmod(distance, e);
        if (distance == 0.0f) distance = e;
    }
    const float* first = m_distances.begin();
    const float* last = first + n + 1;
    // Finds the first entry not below the distance. On the square of side 10, 25 finds entry 3,
    // and (25 - 20) / (30 - 20) gives location 2.5. Zero and negative distances stop at the first
    // entry and return 0.
    const float* at = std::lower_bound(first, last, distance);
    if (at == first || at == last) return 0.0f;
    const u32 k = u32(at - first);
    const float dA = m_distances[k - 1], dB = m_distances[k];
    tqAssertMsg(distance >= dA && distance <= dB, "distance >= distA && distance <= distB");
    // The divisor is above zero even where points repeat: lower_bound stops at the first of equal
    // entries, so dA is strictly less than distance, which is at most dB.
    float f = (distance - dA) / (dB - dA);
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    return float(k - 1) + f;
}

void TrackSpatial::ReadSample(float loc, TVec4<float>& position, TVec4<float>& direction) const {
    const u32 n = NumSamples();
    if (!tqVerifyMsg(n + 1 > 1, "pathCount > 1")) {
        position = TVec4<float>();
        direction = TVec4<float>();
        return;
    }
    u32 i = 0;
    float t = 0.0f;
    // A location that is not finite reads as the start of the path, which also meets
    // SplitLocation's precondition.
    SplitLocation(std::isfinite(loc) ? loc : 0.0f, i, t);
    const TVec4<float>& a = m_points[i % n];
    // The inner modulo wraps the location, the outer one maps entry N to point 0. Index N - 1 thus
    // runs from the last point to the first, and index N stays on the first.
    const TVec4<float>& b = m_points[((i + 1) % (n + 1)) % n];
    position = {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y, (1.0f - t) * a.z + t * b.z, 0.0f};
    // t does not enter here: the direction is constant along a segment and jumps at the samples.
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // From N to N + 1 both ends are the first sample: no direction.
    if (len > 0.0f)
        direction = {dx / len, dy / len, dz / len, b.w - a.w};
    else
        direction = {0.0f, 0.0f, 0.0f, b.w - a.w};
}

}  // namespace tavik
