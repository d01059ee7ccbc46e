#include "fuzz/track_fuzz_driver.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "track/track_names.h"
#include "track/track_spatial.h"

namespace tavik::fuzz {
namespace {

// Float sums of many segments round: a small relative slack.
bool TfWithin(float v, float lo, float hi) {
    const float slack = 1e-3f * (std::fabs(lo) + std::fabs(hi)) + 1e-3f;
    return std::isfinite(v) && v >= lo - slack && v <= hi + slack;
}

bool TfQueries(const TrackSpatial& t, const std::vector<TVec4<float>>& points, const std::vector<float>& q) {
    const u32 n = t.NumSamples();
    if (n == 0) {
        float loc = 0.0f;
        for (float v : q)
            if (t.PositionToLocation({v, v, v, 0}, loc) || t.DistanceToLocation(v) != 0.0f) return false;
        return true;
    }
    const float e = t.EndDistance();
    if (!std::isfinite(e) || e < 0.0f) return false;
    auto checkLoc = [&](float loc) {
        if (!TfWithin(t.LocationToDistance(loc), 0.0f, e)) return false;
        TVec4<float> p, d;
        t.ReadSample(loc, p, d);
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.w == 0.0f;
    };
    // Every sample lies on the path: its own cell lists its segment.
    for (const TVec4<float>& p : points) {
        float loc = -1.0f;
        if (!t.PositionToLocation(p, loc) || !TfWithin(loc, 0.0f, float(n))) return false;
    }
    for (size_t i = 0; i < q.size(); ++i) {
        const float v = q[i];
        if (!checkLoc(v)) return false;
        const float loc = t.DistanceToLocation(v);
        if (!TfWithin(loc, 0.0f, float(n)) || !checkLoc(loc)) return false;
        float found = -1.0f;
        const TVec4<float> at{v, i + 1 < q.size() ? q[i + 1] : 0.0f, i + 2 < q.size() ? q[i + 2] : 0.0f, 0};
        if (t.PositionToLocation(at, found) && !TfWithin(found, 0.0f, float(n))) return false;
    }
    return true;
}

bool TfNames(const u8* data, size_t size) {
    static const TrackNamePatterns patterns;
    const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    u32 sector = 99, index = 99, type = 99;
    if (patterns.MatchPad(name.c_str(), sector, index) && (sector > 9 || index > 9)) return false;
    if (patterns.MatchSectorMaterial(name.c_str(), sector, type) && (sector > 9 || type > 2)) return false;
    TrackCloudName cloud;
    if (patterns.MatchPointCloud(name.c_str(), cloud) && (cloud.sector > 9 || cloud.type > 2)) return false;
    const char* suffix = PhysicsMaterialSuffix(name.c_str());
    if (suffix && (suffix < name.c_str() + 8 || suffix > name.c_str() + name.size())) return false;
    (void)IsDeathTriggerName(name.c_str()), (void)IsPadBoxName(name.c_str());
    return true;
}

}  // namespace

bool RunTrackInput(const u8* data, size_t size) {
    if (size == 0) return true;
    if (!TfNames(data, size)) return false;
    const size_t queries = std::min<size_t>(data[0] % 32, (size - 1) / 4);
    const size_t pointBytes = size - 1 - queries * 4;
    std::vector<TVec4<float>> points(pointBytes / sizeof(TVec4<float>));
    if (!points.empty()) memcpy(points.data(), data + 1, points.size() * sizeof(TVec4<float>));
    std::vector<float> q(queries);
    if (queries) memcpy(q.data(), data + size - queries * 4, queries * 4);

    const ArrayView<const TVec4<float>> view{points.data(), u32(points.size())};
    const bool accepted = TrackSpatial::Accepts(view);
    // Accepted paths of millions of entries are sound but too slow to fuzz.
    if (accepted && TrackSpatial::EntryCount(view) > 20000.0) return true;
    const TrackSpatial t(view);
    if (accepted != (t.NumSamples() == points.size() && t.NumSamples() > 1)) return false;
    if (!accepted) return TfQueries(t, {}, q);
    return TfQueries(t, points, q);
}

}  // namespace tavik::fuzz
