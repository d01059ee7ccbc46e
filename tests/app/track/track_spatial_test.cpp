// The path index over a data-built square loop: positions to locations,
// locations to distances and back, samples; and what a thin path gives.
#include "track/track_spatial.h"

#include <gtest/gtest.h>

#include "app/gameplay/track_fixture.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TEST(TrackSpatial, PositionsMapOntoTheNearestSegment) {
    SquareTrack sq;
    const TrackSpatial& t = sq.Spatial();
    ASSERT_EQ(t.SampleCount(), SquareTrack::kSamples);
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
        {"far outside the grid", {5000, 0, 5000, 0}, false, 0.0f},
        {"not a number", {NAN, 0, 0, 0}, false, 0.0f},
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

TEST(TrackSpatial, DistancesRoundTripAndWrap) {
    SquareTrack sq;
    const TrackSpatial& t = sq.Spatial();
    const struct {
        float loc;
        float distance;
    } cases[] = {{0.0f, 0.0f}, {2.5f, 125.0f}, {31.5f, 1575.0f}, {32.0f, 0.0f}, {-1.0f, 1550.0f}, {35.0f, 150.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(t.LocationToDistance(c.loc), c.distance, 1e-3f) << c.loc;
        const float back = t.DistanceToLocation(c.distance);
        EXPECT_NEAR(t.LocationToDistance(back), c.distance, 1e-3f) << c.loc;
    }
    EXPECT_NEAR(t.DistanceToLocation(-50.0f), 31.0f, 1e-4f);
    EXPECT_NEAR(t.DistanceToLocation(1650.0f), 1.0f, 1e-4f);
}

TEST(TrackSpatial, SamplesInterpolateWithTheSegmentsDirection) {
    SquareTrack sq;
    TVec4<float> p, d;
    sq.Spatial().ReadSample(8.5f, p, d);  // the second side starts at sample 8
    EXPECT_NEAR(p.x, 400.0f, 1e-4f);
    EXPECT_NEAR(p.z, 25.0f, 1e-4f);
    EXPECT_NEAR(d.z, 1.0f, 1e-6f);
    EXPECT_NEAR(d.x, 0.0f, 1e-6f);
    sq.Spatial().ReadSample(31.9f, p, d);  // towards the first point
    EXPECT_NEAR(d.z, -1.0f, 1e-6f);
}

TEST(TrackSpatial, AThinPathIsReportedNotRead) {
    alignas(16) u8 bytes[sizeof(u32) + sizeof(TVec4<float>)] = {};
    const u32 one = 1;
    memcpy(bytes, &one, sizeof(one));
    TrackPathData data{reinterpret_cast<const List<TVec4<float>>*>(bytes)};
    TrackSpatial t(data);
    TVec4<float> p, d;
    {
        ExpectAssertions expect;
        t.ReadSample(0.5f, p, d);
        EXPECT_TRUE(expect.Saw("pathCount > 1"));
    }
    EXPECT_EQ(t.EndDistance(), 0.0f);
    EXPECT_EQ(t.DistanceToLocation(10.0f), 0.0f);

    Track track;
    track.m_pathData = data;
    track.BuildTrackSpatial();
    EXPECT_EQ(track.GetTrackSpatial(), nullptr);
    TrackSpatial empty{TrackPathData{}};
    float loc = 0;
    EXPECT_FALSE(empty.PositionToLocation({0, 0, 0, 0}, loc));
    EXPECT_EQ(empty.LocationToDistance(3.0f), 0.0f);
}

}  // namespace
}  // namespace tavik::test
