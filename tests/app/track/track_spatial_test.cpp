// The path index: positions to locations over a square loop, the location and
// distance conversions of a lap of N + 1 entries, samples, the tie between
// equally near segments, long paths, and paths refused before any cell is
// visited.
#include "track/track_spatial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/gameplay/track_fixture.h"
#include "contentpack/model_writer.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TrackSpatial TspSpatialOf(const std::vector<TVec4<float>>& points) { return TrackSpatial({points.data(), u32(points.size())}); }

// Sides 3, 4 and 5: cumulative distances 0, 3, 7, 12.
const std::vector<TVec4<float>> kTspTriangle = {{0, 0, 0, 1}, {3, 0, 0, 2}, {3, 0, 4, 6}};

TEST(TrackSpatial, PositionsMapOntoTheNearestSegment) {
    SquareTrack sq;
    const TrackSpatial& t = sq.Spatial();
    ASSERT_EQ(t.NumSamples(), SquareTrack::kSamples);
    EXPECT_FLOAT_EQ(t.EndDistance(), 1600.0f);
    struct Case {
        const char* what;
        TVec4<float> position;
        bool found;
        float loc;
    };
    const Case cases[] = {
        {"on the path", {125, 0, 0, 0}, true, 2.5f},
        {"beside the path, off to the side", {125, 3, -20, 0}, true, 2.5f},
        {"second side", {400, 0, 60, 0}, true, 9.2f},
        {"last segment closes the loop", {0, 0, 25, 0}, true, 31.5f},
        {"inside the square, nearer the first side", {200, 0, 30, 0}, true, 4.0f},
        {"more than a cell from every segment", {5000, 0, 5000, 0}, false, 0.0f},
        {"above the path by more than a cell", {125, 200, 0, 0}, false, 0.0f},
        {"not a number", {NAN, 0, 0, 0}, false, 0.0f},
        {"infinite", {0, 0, INFINITY, 0}, false, 0.0f},
        {"cell beyond 32 bits", {1e30f, 0, 0, 0}, false, 0.0f},
    };
    for (const Case& c : cases) {
        float loc = -7.0f;
        EXPECT_EQ(t.PositionToLocation(c.position, loc), c.found) << c.what;
        if (c.found)
            EXPECT_NEAR(loc, c.loc, 1e-4f) << c.what;
        else
            EXPECT_EQ(loc, -7.0f) << c.what;
    }
}

TEST(TrackSpatial, ATrianglesDistancesAndTheConversionsOfALap) {
    const TrackSpatial t = TspSpatialOf(kTspTriangle);
    ASSERT_EQ(t.NumSamples(), 3u);
    EXPECT_FLOAT_EQ(t.EndDistance(), 12.0f);
    const struct {
        float loc;
        float distance;
    } toDistance[] = {
        {0.0f, 0.0f}, {1.0f, 3.0f}, {2.0f, 7.0f}, {3.0f, 12.0f},  // the four entries
        {2.5f, 9.5f},                                             // N - 0.5: halfway along the closing segment
        {-0.5f, 0.0f},                                            // the fraction is limited to 0
        {-1.5f, 12.0f},                                           // wraps to location N
        {3.5f, 12.0f},                                            // N to N + 1 stays at the end
        {4.25f, 0.75f},                                           // M = N + 1 wraps to 0.25
        {NAN, 0.0f},
        {INFINITY, 0.0f},
    };
    for (const auto& c : toDistance) EXPECT_NEAR(t.LocationToDistance(c.loc), c.distance, 1e-5f) << c.loc;

    const struct {
        float distance;
        float loc;
    } toLocation[] = {
        {0.0f, 0.0f},  {-5.0f, 0.0f},  {12.0f, 3.0f},  {1.5f, 0.5f}, {13.5f, 0.5f},  // E + x as x
        {24.0f, 3.0f}, {9.5f, 2.5f},   {NAN, 0.0f},    {-INFINITY, 0.0f},
    };
    for (const auto& c : toLocation) EXPECT_NEAR(t.DistanceToLocation(c.distance), c.loc, 1e-5f) << c.distance;

    // Far beyond a few laps: a remainder, not a subtraction per lap.
    const float far = t.DistanceToLocation(1e30f);
    EXPECT_TRUE(far >= 0.0f && far <= 3.0f) << far;
    const float huge = t.LocationToDistance(-3e9f);
    EXPECT_TRUE(huge >= 0.0f && huge <= 12.0f) << huge;
}

TEST(TrackSpatial, SamplesInterpolateAndCarryTheChangeOfW) {
    const TrackSpatial t = TspSpatialOf(kTspTriangle);
    TVec4<float> p, d;
    t.ReadSample(1.25f, p, d);  // 3/4 of p1 and 1/4 of p2
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
    EXPECT_FLOAT_EQ(d.w, 4.0f);  // not normalised
    t.ReadSample(2.5f, p, d);    // the closing segment, towards p0
    EXPECT_FLOAT_EQ(d.x, -0.6f);
    EXPECT_FLOAT_EQ(d.z, -0.8f);
    t.ReadSample(3.5f, p, d);  // N to N + 1: both ends are p0
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
}

TEST(TrackSpatial, APositionEquallyNearTwoSegmentsTakesTheOneListedFirst) {
    // Segments 0 (z = 0) and 2 (z = 10, driven back) are both 5 away.
    const TrackSpatial t = TspSpatialOf({{0, 0, 0, 0}, {30, 0, 0, 0}, {30, 0, 10, 0}, {0, 0, 10, 0}});
    float loc = -1.0f;
    ASSERT_TRUE(t.PositionToLocation({15, 0, 5, 0}, loc));
    EXPECT_FLOAT_EQ(loc, 0.5f);
}

TEST(TrackSpatial, APathOfMoreThan65536EntriesKeepsItsIndex) {
    // A circle of 3,000 samples 10 apart: every segment fills 27 cells or more.
    constexpr u32 n = 3000;
    const float r = 10.0f * n / (2.0f * float(M_PI));
    std::vector<TVec4<float>> points;
    for (u32 i = 0; i < n; ++i) {
        const float a = 2.0f * float(M_PI) * float(i) / float(n);
        points.push_back({r * std::cos(a), 0.0f, r * std::sin(a), 0.0f});
    }
    const TrackSpatial t = TspSpatialOf(points);
    ASSERT_EQ(t.NumSamples(), n);
    EXPECT_GT(t.NumEntries(), 65536u);
    for (u32 i = 0; i < n; i += 97) {
        const TVec4<float>& a = points[i];
        const TVec4<float>& b = points[(i + 1) % n];
        float loc = -1.0f;
        ASSERT_TRUE(t.PositionToLocation({(a.x + b.x) / 2, 0, (a.z + b.z) / 2, 0}, loc)) << i;
        EXPECT_NEAR(loc, float(i) + 0.5f, 1e-2f) << i;
    }
}

TEST(TrackSpatial, DamagedOrOversizedPathsAreRefusedBeforeAnyCellIsVisited) {
    std::vector<TVec4<float>> tooLong(TrackSpatial::kMaxSamples);
    for (u32 i = 0; i < tooLong.size(); ++i) tooLong[i] = {float(i), 0, 0, 0};
    const struct {
        const char* what;
        std::vector<TVec4<float>> points;
    } cases[] = {
        {"no samples", {}},
        {"one sample", {{0, 0, 0, 0}}},
        {"65,535 samples", tooLong},
        {"a sample not a number", {{0, 0, 0, 0}, {NAN, 0, 0, 0}, {5, 0, 5, 0}}},
        {"a sample beyond 32-bit cells", {{0, 0, 0, 0}, {1e30f, 0, 0, 0}}},
        // Finite, but a segment across 2.7e7 cells: billions of entries.
        {"a damaged coordinate", {{0, 0, 0, 0}, {2e9f, 0, 0, 0}, {5, 0, 5, 0}}},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        LogCapture log;
        EXPECT_FALSE(TrackSpatial::Accepts({c.points.data(), u32(c.points.size())})) << c.what;
        EXPECT_TRUE(log.Has("ERROR")) << c.what;
        const TrackSpatial t = TspSpatialOf(c.points);
        EXPECT_EQ(t.NumSamples(), 0u) << c.what;
        EXPECT_EQ(t.NumCells(), 0u) << c.what;
        float loc = 0.0f;
        EXPECT_FALSE(t.PositionToLocation({0, 0, 0, 0}, loc)) << c.what;
        EXPECT_EQ(t.DistanceToLocation(10.0f), 0.0f) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    }
}

TEST(TrackSpatial, AnEmptyIndexReportsReadsItCannotAnswer) {
    const TrackSpatial t = TspSpatialOf({});
    TVec4<float> p{1, 1, 1, 1}, d{1, 1, 1, 1};
    ExpectAssertions expect;
    EXPECT_EQ(t.EndDistance(), 0.0f);
    EXPECT_EQ(t.LocationToDistance(3.0f), 0.0f);
    t.ReadSample(0.5f, p, d);
    EXPECT_TRUE(expect.Saw("pathCount > 0"));
    EXPECT_TRUE(expect.Saw("pathCount > 1"));
    EXPECT_EQ(p.x, 0.0f);

    alignas(16) u8 bytes[sizeof(u32) + sizeof(TVec4<float>)] = {};
    const u32 one = 1;
    memcpy(bytes, &one, sizeof(one));
    Track track;
    track.m_pathData.points = reinterpret_cast<const List<TVec4<float>>*>(bytes);
    track.BuildTrackSpatial();
    EXPECT_EQ(track.GetTrackSpatial(), nullptr);
}

// The sample track's grid and gates, read through its path as the race reads
// them. The race's first result places every car at the start of the lap, so
// a grid behind the line loses a lap of track distance on crossing it; a
// respawn point equal to its gate is none, so every reset went back to the
// grid; and the physics refuses a pose whose axes are not unit length.
TEST(TrackSpatial, TheSampleRingsGridLiesPastTheLineAndEachGateHasItsOwnRespawnPoint) {
    content::ModelDescription ring;
    std::string error;
    ASSERT_TRUE(content::ParseModelJson(ReadFile(TAVIK_SAMPLE_SOURCE "/src/ring.model.json"), ring, error)) << error;
    ASSERT_TRUE(ring.model);
    ASSERT_FALSE(ring.geometries.empty());
    ASSERT_FALSE(ring.geometries[0].curvedPaths.empty());
    std::vector<TVec4<float>> path;
    for (const auto& p : ring.geometries[0].curvedPaths[0].points) path.push_back({p[0], p[1], p[2], p[3]});
    const TrackSpatial spatial = TspSpatialOf(path);
    std::map<std::string, content::Matrix> nodes;
    for (const content::NodeSource& n : ring.model->nodes) nodes[n.name] = n.local;

    const auto location = [&](const content::Matrix& m) {
        float loc = -1.0f;
        EXPECT_TRUE(spatial.PositionToLocation({m[12], m[13], m[14], 1.0f}, loc));
        return loc;
    };
    const auto checkAxes = [](const std::string& name, const content::Matrix& m) {
        for (u32 row = 0; row < 3; ++row)
            EXPECT_NEAR(std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] +
                                  m[row * 4 + 2] * m[row * 4 + 2]),
                        1.0f, 1e-5f)
                << name << " row " << row;
    };
    const float quarter = float(spatial.NumSamples()) / 4.0f;
    // The grid of a full race: each slot on the road, past the line, in the
    // first sector, and no two centres within a body length (4.1 m) of each other.
    const auto spawnName = [](u32 i) {
        char name[16];
        snprintf(name, sizeof(name), "spawn_%02u", i + 1);
        return std::string(name);
    };
    u32 spawns = 0;
    for (; nodes.count(spawnName(spawns)); ++spawns) {
        const std::string name = spawnName(spawns);
        checkAxes(name, nodes[name]);
        const float loc = location(nodes[name]);
        EXPECT_GT(loc, 0.0f) << name;
        EXPECT_LT(loc, quarter) << name << ": in the first sector";
        const content::Matrix& m = nodes[name];
        for (u32 other = 0; other < spawns; ++other) {
            const content::Matrix& o = nodes[spawnName(other)];
            const float dx = m[12] - o[12], dz = m[14] - o[14];
            EXPECT_GT(std::sqrt(dx * dx + dz * dz), 4.2f) << name << " and " << spawnName(other);
        }
    }
    EXPECT_EQ(spawns, 20u);
    u32 gates = 0;
    for (; nodes.count("checkpoint_0" + std::to_string(gates + 1)); ++gates) {
        const std::string n = std::to_string(gates + 1);
        ASSERT_TRUE(nodes.count("respawn_0" + n)) << n;
        const content::Matrix& gate = nodes["checkpoint_0" + n];
        const content::Matrix& respawn = nodes["respawn_0" + n];
        checkAxes("respawn_0" + n, respawn);
        EXPECT_NE(gate, respawn) << n;
        // Just past its gate, within the gate's sector.
        const float lap = float(spatial.NumSamples());
        const float ahead = std::fmod(location(respawn) - location(gate) + lap, lap);
        EXPECT_GT(ahead, 0.0f) << n;
        EXPECT_LT(ahead, quarter) << n;
    }
    EXPECT_EQ(gates, 4u);
}

}  // namespace
}  // namespace tavik::test
