// Wrong way on the square test track: the direction from the vehicle to the
// point after its nearest, the -0.6 threshold, the wrap at the path's end,
// and the rows that keep their flag.
#include "gameplay/wrong_way_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "app/gameplay/track_fixture.h"
#include "gameplay/vehicle_data.h"

namespace tavik::test {
namespace {

class WrongWayTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        Ways().m_checkpoints = &m_tables->checkpoint;
        Ways().m_vehicleSystem = m_vehicles;
    }

    WrongWaySystem& Ways() { return m_tables->wrongWay; }
    GameVehicleId AddRacer() {
        const GameVehicleId id = AddVehicle();
        GameVehicle& v = Vehicle(id);
        v.m_wrongWay = Ways().Allocate();
        Row(id).vehicle = id;
        Row(id).checkpointId = v.m_checkpoint.Get();
        return id;
    }
    WrongWayComponent& Row(GameVehicleId id) { return *Ways().Find(Vehicle(id).m_wrongWay.Get()); }
    // At position, its forward axis (the orientation's third row) as given.
    void Place(GameVehicleId id, TVec3<float> position, TVec3<float> forward) {
        Mat4 m = Mat4Identity();
        m[2] = {forward.x, forward.y, forward.z, 0.0f};
        m[3] = {position.x, position.y, position.z, 1.0f};
        SetMotion(id, {0.0f, 0.0f, 0.0f}, m);
    }
    const TrackPathData& Path() const { return m_square.track.m_pathData; }

    SquareTrack m_square;
};

struct HeadingCase {
    const char* name;
    TVec3<float> position;
    TVec3<float> forward;
    bool wrongWay;
};

// The path runs +x from the origin, a point every 50: (100, 0, 0) is point
// 2, the corner (400, 0, 0) point 8, and (0, 0, 50) the last point.
TEST_F(WrongWayTest, FlagsAForwardAxisAgainstTheWayToTheNextPoint) {
    const HeadingCase cases[] = {
        {"along", {100, 0, 0}, {1, 0, 0}, false},
        {"reversed", {100, 0, 0}, {-1, 0, 0}, true},
        {"across", {100, 0, 0}, {0, 0, 1}, false},
        {"a short forward axis", {100, 0, 0}, {-0.5f, 0, 0}, true},
        // (-3, 4, 0) / 5: a product of exactly -0.6.
        {"exactly -0.6", {100, 0, 0}, {-3, 4, 0}, false},
        {"just below -0.6", {100, 0, 0}, {-0.601f, 0.8f, 0}, true},
        // The way to point 3 from beside point 2 leads back towards the
        // path: facing +z is then against it, though across the path.
        {"beside the path", {120, 0, 30}, {0, 0, 1}, true},
        // Points 7, 8 and 9 are equally near: the first wins, and the way
        // to point 8 leads towards -z.
        {"equally near points", {375, 0, 25}, {0, 0, 1}, true},
        {"at the last point, towards the first", {0, 0, 50}, {0, 0, -1}, false},
        {"at the last point, away from the first", {0, 0, 50}, {0, 0, 1}, true},
        {"a forward axis of zero length", {100, 0, 0}, {0, 0, 0}, true},
    };
    const GameVehicleId id = AddRacer();
    for (const HeadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(id, c.position, c.forward);
        Row(id).wrongWay = !c.wrongWay;
        Ways().PostUpdate(Path());
        EXPECT_EQ(Row(id).wrongWay, c.wrongWay);
    }
}

TEST_F(WrongWayTest, RowsWithNothingToCompareKeepTheirFlag) {
    const GameVehicleId finished = AddRacer();
    const GameVehicleId cleared = AddRacer();
    const GameVehicleId far = AddRacer();
    const GameVehicleId driving = AddRacer();
    Checkpoint(finished).finishRacePos = 3;
    Place(finished, {100, 0, 0}, {1, 0, 0});
    Place(cleared, {100, 0, 0}, {1, 0, 0});
    ClearPhysics(cleared);
    // Beyond |(9999, 9999, 9999)| of every point.
    Place(far, {20000, 0, 0}, {1, 0, 0});
    Place(driving, {100, 0, 0}, {1, 0, 0});
    for (GameVehicleId id : {finished, cleared, far, driving}) Row(id).wrongWay = true;
    Ways().PostUpdate(Path());
    EXPECT_TRUE(Row(finished).wrongWay);
    EXPECT_TRUE(Row(cleared).wrongWay);
    EXPECT_TRUE(Row(far).wrongWay);
    EXPECT_FALSE(Row(driving).wrongWay);

    // A finished vehicle keeps a false flag too.
    Row(finished).wrongWay = false;
    Place(finished, {100, 0, 0}, {-1, 0, 0});
    Ways().PostUpdate(Path());
    EXPECT_FALSE(Row(finished).wrongWay);

    // A track without path points, or with an empty list, changes nothing.
    Place(driving, {100, 0, 0}, {-1, 0, 0});
    Row(driving).wrongWay = false;
    alignas(16) const u8 noPoints[16] = {};
    for (const TrackPathData& path :
         {TrackPathData{}, TrackPathData{reinterpret_cast<const List<TVec4<float>>*>(noPoints)}}) {
        Ways().PostUpdate(path);
        EXPECT_FALSE(Row(driving).wrongWay);
    }
}

TEST_F(WrongWayTest, ExportCopiesEachRowsFlag) {
    const GameVehicleId a = AddRacer();
    const GameVehicleId b = AddRacer();
    Row(a).wrongWay = true;
    Row(b).wrongWay = false;
    std::vector<VehicleData> records(m_capacity);
    records[b.Index()].wrongWay = true;
    Ways().ExportVisualData(ArrayView<VehicleData>(records.data(), u32(records.size())));
    EXPECT_TRUE(records[a.Index()].wrongWay);
    EXPECT_FALSE(records[b.Index()].wrongWay);
}

TEST(WrongWaySign, OneForNonNegativeElseMinusOne) {
    const struct {
        float v;
        float sign;
    } cases[] = {{2.5f, 1.0f},
                 {0.0f, 1.0f},
                 {-0.0f, 1.0f},
                 {-1e-30f, -1.0f},
                 {-3.0f, -1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), -1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& c : cases) EXPECT_EQ(WrongWaySystem::Sign(c.v), c.sign) << c.v;
}

}  // namespace
}  // namespace tavik::test
