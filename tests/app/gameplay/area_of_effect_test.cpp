// Track-effect capsules: the wheel test with its priorities, allocation and
// release with their changed keys, the cyclic repaint of one key per frame,
// the chains and buffers a tiny point cloud gets, and the paint job beside a
// renderer on a pool of two workers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/gameplay/point_cloud_fixture.h"
#include "app/gameplay/race_fixture.h"
#include "gameplay/area_of_effect_system.h"
#include "support/harness.h"
#include "thread/support.h"
#include "track/track.h"
#include "vehicle/model/car_body.h"

namespace tavik::test {
namespace {

constexpr float kAoeInf = std::numeric_limits<float>::infinity();

// What the system reads of the owning effect row.
struct AoeEffectStub {
    double spawnedAtTime = 0.0;
    TrackEffect::Type effectType = TrackEffect::GiveEnergy;
    u8 ownerTeam = 0;
};

AreaOfEffectShape AoeCapsule(TVec3<float> a, TVec3<float> b, float radius) {
    AreaOfEffectShape s;
    s.pointA = a;
    s.pointB = b;
    s.radius = radius;
    return s;
}
void AoeRelease(AreaOfEffectSystem& aoe, const std::vector<AreaOfEffectComponentId>& ids) {
    aoe.Release(ArrayView<const AreaOfEffectComponentId>(ids.data(), u32(ids.size())));
}

AreaOfEffectShape AoeSphere(TVec3<float> centre, float radius) { return AoeCapsule(centre, centre, radius); }

class AreaOfEffectTest : public RaceTest {
protected:
    AreaOfEffectTest() : RaceTest(8) {}
    void SetUp() override {
        RaceTest::SetUp();
        m_carState.wheels[0].cur_spring_len = 0.3f;
        m_carState.wheels[0].loadedRadius = 0.2f;  // touches within 0.5 of the mount
    }

    AreaOfEffectSystem& Aoe(u32 capacity = 512) {
        if (!m_aoe) m_aoe = m_scope.New<AreaOfEffectSystem>(m_scope, capacity);
        return *m_aoe;
    }
    // Sizes the system for the clouds added so far.
    void InitializeScene() { Aoe().InitializeScene(m_scope, m_track); }
    const PointCloudBlock& AddCloud(u32 keyBit, const Mat4& transform, const std::vector<PointCloudBlock::Cluster>& c) {
        m_clouds.push_back(std::make_unique<PointCloudBlock>(c));
        const PointCloudBlock& block = *m_clouds.back();
        EXPECT_TRUE(m_track.m_pointClouds.Add(SectorMaterialKey{keyBit % 4, keyBit / 4}, transform,
                                              block.Clusters(), block.Spheres()));
        return block;
    }

    AreaOfEffectComponentId Add(const AreaOfEffectShape* shape, u32 keys, double spawned, bool high = false,
                                u8 teamMask = 0xFF, u16 owner = 1, u8 team = 0,
                                TrackEffect::Type type = TrackEffect::GiveEnergy) {
        AreaOfEffectComponentId id;
        Aoe().Allocate(id, TrackEffectComponentId(owner), AoeEffectStub{spawned, type, team}, keys, teamMask, high,
                       shape);
        return id;
    }
    AreaOfEffectComponentId Add(const AreaOfEffectShape& shape, u32 keys, double spawned, bool high = false,
                                u8 teamMask = 0xFF, u16 owner = 1) {
        return Add(&shape, keys, spawned, high, teamMask, owner);
    }

    // A vehicle whose wheel 0 mount sits at pos, on the given sector keys.
    GameVehicleId VehicleAt(TVec3<float> pos, u32 keys, s32 team = 0) {
        const GameVehicleId id = AddVehicle();
        SetMotion(id, {0.0f, 0.0f, 0.0f}, Mat4Translation(pos));
        SetContacts(id, {Contact(0, 0.0f, 0.0f)});
        Physics(id).stateBackup = &m_carState;
        Physics(id).surfaceMask = keys;
        Vehicle(id).m_wheelTopPositions[0] = {0.0f, 0.0f, 0.0f, 1.0f};
        Vehicle(id).m_teamId = team;
        return id;
    }

    std::vector<AoeResult> Touches() {
        Scope frame(m_scope, "tick");
        const ArrayView<AoeResult> r = Aoe().PreTick(frame, *m_vehicles);
        return std::vector<AoeResult>(r.begin(), r.end());
    }
    // The owner the vehicle reports, 0 for none.
    u16 TouchedOwner() {
        const std::vector<AoeResult> r = Touches();
        return r.empty() ? 0 : u16(r[0].effect.Index() + 1);
    }

    // One frame's painting, run on this thread (no pool), then handed back
    // as the renderer would.
    bool PaintFrame() {
        Scope frame(m_scope, "frame");
        LockedView<AreaOfEffectVisual*> view = Aoe().PostUpdate(frame);
        if (!view.Get()) {
            EXPECT_FALSE(view.IsLocked());
            return false;
        }
        EXPECT_TRUE(view.IsLocked());
        EXPECT_EQ(*view.Get()->jobRunning, 0);
        EXPECT_EQ(view.Get()->pointWords.Data(), Aoe().PointWords().Data());
        return true;
    }

    CarState m_carState{};
    Track m_track;
    std::vector<std::unique_ptr<PointCloudBlock>> m_clouds;
    AreaOfEffectSystem* m_aoe = nullptr;
};

// ---- The wheel test ----

TEST_F(AreaOfEffectTest, PreTickIsEmptyWithoutTrackOrRows) {
    VehicleAt({0, 0, 0}, 1);
    Add(AoeSphere({0, 0, 0}, 1), 1, 0.0);
    EXPECT_TRUE(Touches().empty()) << "no track set";
    InitializeScene();
    AoeRelease(Aoe(), {AreaOfEffectComponentId::FromIndex(0)});
    EXPECT_TRUE(Touches().empty()) << "no rows";
    EXPECT_FALSE(PaintFrame()) << "nothing left to paint";
}

TEST_F(AreaOfEffectTest, WheelDistanceTable) {
    struct Case {
        const char* name;
        std::optional<AreaOfEffectShape> shape;
        TVec3<float> wheel;
        u32 capsuleKeys, wheelKeys;
        u8 teamMask;
        s32 team;
        bool touched;
    };
    const Case cases[] = {
        {"inside the sphere", AoeSphere({0, 0, 0}, 1), {0.5f, 0, 0}, 1, 1, 0xFF, 0, true},
        {"within the wheel's reach", AoeSphere({0, 0, 0}, 1), {1.45f, 0, 0}, 1, 1, 0xFF, 0, true},
        {"just out of reach", AoeSphere({0, 0, 0}, 1), {1.55f, 0, 0}, 1, 1, 0xFF, 0, false},
        {"beside the axis", AoeCapsule({0, 0, 0}, {10, 0, 0}, 1), {5, 1.4f, 0}, 1, 1, 0xFF, 0, true},
        {"before end A", AoeCapsule({0, 0, 0}, {10, 0, 0}, 1), {-1.6f, 0, 0}, 1, 1, 0xFF, 0, false},
        {"past end B", AoeCapsule({0, 0, 0}, {10, 0, 0}, 1), {11.4f, 0, 0}, 1, 1, 0xFF, 0, true},
        {"not laid yet", std::nullopt, {0, 0, 0}, 1, 1, 0xFF, 0, false},
        {"not laid, wheel far out", std::nullopt, {kAoeInf, kAoeInf, kAoeInf}, 1, 1, 0xFF, 0, false},
        {"another key", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 0x2, 0x1, 0xFF, 0, false},
        {"one shared key", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 0x6, 0x3, 0xFF, 0, true},
        {"team not in mask", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 1, 1, 0x7F, 7, false},
        {"team in mask", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 1, 1, 0x80, 7, true},
        {"team 8", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 1, 1, 0xFF, 8, false},
        {"team 40", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 1, 1, 0xFF, 40, false},
        {"team -1", AoeSphere({0, 0, 0}, 1), {0, 0, 0}, 1, 1, 0xFF, -1, false},
    };
    InitializeScene();
    const GameVehicleId v = VehicleAt({0, 0, 0}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMotion(v, {0, 0, 0}, Mat4Translation(c.wheel));
        Physics(v).surfaceMask = c.wheelKeys;
        Vehicle(v).m_teamId = c.team;
        const AreaOfEffectComponentId id = Add(c.shape ? &*c.shape : nullptr, c.capsuleKeys, 0.0, false, c.teamMask, 9);
        const std::vector<AoeResult> r = Touches();
        ASSERT_EQ(r.size(), c.touched ? 1u : 0u);
        if (c.touched) {
            EXPECT_EQ(r[0].effect, TrackEffectComponentId(9));
            EXPECT_EQ(r[0].vehicle, v);
        }
        AoeRelease(Aoe(), {id});
    }
}

TEST_F(AreaOfEffectTest, VehiclesThatAreNotTested) {
    InitializeScene();
    Add(AoeSphere({0, 0, 0}, 5), 1, 0.0, false, 0xFF, 4);
    const GameVehicleId hidden = VehicleAt({0, 0, 0}, 1);
    Vehicle(hidden).m_activeVisual = false;
    const GameVehicleId airborne = VehicleAt({0, 0, 0}, 1);
    SetContacts(airborne, {});
    const GameVehicleId noState = VehicleAt({0, 0, 0}, 1);
    Physics(noState).stateBackup = nullptr;
    const GameVehicleId noPhysics = VehicleAt({0, 0, 0}, 1);
    ClearPhysics(noPhysics);
    const GameVehicleId touching = VehicleAt({0, 0, 0}, 1);
    const std::vector<AoeResult> r = Touches();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].vehicle, touching);
}

TEST_F(AreaOfEffectTest, TheWheelMarkerFollowsTheVehiclePose) {
    InitializeScene();
    Add(AoeSphere({0, 0, 0}, 1), 1, 0.0, false, 0xFF, 4);
    const GameVehicleId v = VehicleAt({0, 0, 0}, 1);
    // The mount 3 m to the vehicle's right: moved 3 m away by the pose, a
    // yaw of 180 degrees brings it back over the capsule.
    Vehicle(v).m_wheelTopPositions[0] = {3.0f, 0.0f, 0.0f, 1.0f};
    SetMotion(v, {0, 0, 0}, Mat4Translation(TVec3<float>{3, 0, 0}));
    EXPECT_EQ(TouchedOwner(), 0);
    Mat4 pose = Mat4RotationY(3.14159265f);
    pose[3] = {3, 0, 0, 1};
    SetMotion(v, {0, 0, 0}, pose);
    EXPECT_EQ(TouchedOwner(), 4);
}

TEST_F(AreaOfEffectTest, OverlappingCapsulePriorityTable) {
    struct Row {
        bool high;
        double spawned;
    };
    struct Case {
        const char* name;
        Row first, second;
        u16 winner;  // owner 1 = first, 2 = second
    };
    const Case cases[] = {
        {"high beats older normal", {false, 1}, {true, 2}, 2},
        {"high beats newer normal", {true, 1}, {false, 2}, 1},
        {"older of two normal", {false, 1}, {false, 2}, 1},
        {"newer of two high", {true, 1}, {true, 2}, 2},
        // Replays need one answer: the later row.
        {"tie", {false, 1}, {false, 1}, 2},
    };
    InitializeScene();
    VehicleAt({0, 0, 0}, 1);
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", rows reversed" : ""));
            const AreaOfEffectShape s = AoeSphere({0, 0, 0}, 2);
            std::vector<AreaOfEffectComponentId> ids;
            if (!reversed) {
                ids.push_back(Add(s, 1, c.first.spawned, c.first.high, 0xFF, 1));
                ids.push_back(Add(s, 1, c.second.spawned, c.second.high, 0xFF, 2));
            } else {
                ids.push_back(Add(s, 1, c.second.spawned, c.second.high, 0xFF, 2));
                ids.push_back(Add(s, 1, c.first.spawned, c.first.high, 0xFF, 1));
            }
            const bool tie = c.first.high == c.second.high && c.first.spawned == c.second.spawned;
            EXPECT_EQ(TouchedOwner(), tie ? (reversed ? 1 : 2) : c.winner);
            AoeRelease(Aoe(), ids);
        }
    }
}

// ---- Rows ----

TEST_F(AreaOfEffectTest, AllocateFillsTheRowAndCollectsKeys) {
    AreaOfEffectSystem& aoe = Aoe(2);
    const AreaOfEffectShape s = AoeCapsule({1, 2, 3}, {4, 5, 6}, 7);
    AreaOfEffectComponentId a;
    aoe.Allocate(a, TrackEffectComponentId(5), AoeEffectStub{2.5, TrackEffect::StealEnergy, 6}, 0x30008, 0x0F, true,
                 &s);
    const AreaOfEffectComponent& row = *aoe.Find(a);
    EXPECT_EQ(row.owner, TrackEffectComponentId(5));
    EXPECT_EQ(row.spawnedAtTime, 2.5);
    EXPECT_EQ(row.effectType, TrackEffect::StealEnergy);
    EXPECT_EQ(row.ownerTeam, 6);
    EXPECT_EQ(row.teamMask, 0x0F);
    EXPECT_EQ(row.flags, 1);
    EXPECT_EQ(row.sectorKeyMask, 0x30008u);
    EXPECT_EQ(row.shape.radius, 7.0f);
    EXPECT_EQ(row.shape.pointB.z, 6.0f);
    EXPECT_EQ(row.shape.shaderData, 6u | 8u);
    // Bits 16-31 are no key: they never reach the repaint mask.
    EXPECT_EQ(aoe.ChangedKeys(), 0x8u);

    AreaOfEffectComponentId b;
    aoe.Allocate(b, TrackEffectComponentId(6), AoeEffectStub{0, TrackEffect::Boost, 9}, 0x10, 0, false, nullptr);
    const AreaOfEffectComponent& unlaid = *aoe.Find(b);
    EXPECT_EQ(unlaid.shape.shaderData, 1u) << "team 9 keeps its low three bits; Boost does no damage";
    EXPECT_EQ(unlaid.shape.radius, -kAoeInf);
    EXPECT_EQ(unlaid.shape.pointA.x, kAoeInf);
    EXPECT_EQ(unlaid.shape.pointB.y, kAoeInf);
    EXPECT_EQ(unlaid.flags, 0);
    EXPECT_EQ(aoe.ChangedKeys(), 0x18u);

    // Full: id 0 and no key collected.
    AreaOfEffectComponentId c = AreaOfEffectComponentId::FromIndex(7);
    {
        ExpectAssertions expect;
        aoe.Allocate(c, TrackEffectComponentId(7), AoeEffectStub{}, 0x100, 0xFF, false, &s);
    }
    EXPECT_EQ(c, AreaOfEffectComponentId());
    EXPECT_EQ(aoe.ChangedKeys(), 0x18u);
}

TEST_F(AreaOfEffectTest, DamagingEffectsMarkTheShader) {
    const struct {
        TrackEffect::Type type;
        u32 bit;
    } cases[] = {{TrackEffect::GiveEnergy, 0},
                 {TrackEffect::DrainEnergy, 8},
                 {TrackEffect::StealEnergy, 8},
                 {TrackEffect::Boost, 0},
                 {TrackEffect::Drag, 8}};
    for (const auto& c : cases) {
        const AreaOfEffectComponentId id = Add(nullptr, 1, 0.0, false, 0xFF, 1, 3, c.type);
        EXPECT_EQ(Aoe().Find(id)->shape.shaderData, 3u | c.bit) << int(c.type);
        AoeRelease(Aoe(), {id});
    }
}

TEST_F(AreaOfEffectTest, ReleaseCollectsKeysAndSkipsZeroIds) {
    AreaOfEffectSystem& aoe = Aoe();
    const AreaOfEffectComponentId a = Add(nullptr, 0x4, 0.0);
    const AreaOfEffectComponentId b = Add(nullptr, 0x10020, 0.0);
    InitializeScene();
    while (PaintFrame()) {
    }
    ASSERT_EQ(aoe.ChangedKeys(), 0u);
    AoeRelease(aoe, {AreaOfEffectComponentId(), b, AreaOfEffectComponentId()});
    EXPECT_EQ(aoe.ChangedKeys(), 0x20u);
    EXPECT_EQ(aoe.Count(), 1u);
    {
        ExpectAssertions expect;
        AoeRelease(aoe, {b});
        EXPECT_TRUE(expect.Saw("m_data.IndexIsValid(idx)"));
    }
    EXPECT_EQ(aoe.Count(), 1u);
    EXPECT_TRUE(aoe.IsLive(a));
}

// ---- Repainting ----

TEST_F(AreaOfEffectTest, OneChangedKeyIsRepaintedPerFrameInCyclicOrder) {
    InitializeScene();
    AreaOfEffectSystem& aoe = Aoe();
    const AreaOfEffectComponentId k3 = Add(nullptr, 1u << 3, 0.0);
    Add(nullptr, 1u << 7, 0.0);
    g_areaOfEffectLog.Set(true);
    LogCapture log;
    EXPECT_TRUE(PaintFrame());
    EXPECT_EQ(aoe.LastUpdatedBit(), 3u);
    EXPECT_EQ(aoe.ChangedKeys(), 1u << 7);
    EXPECT_TRUE(PaintFrame());
    EXPECT_EQ(aoe.LastUpdatedBit(), 7u);
    EXPECT_EQ(aoe.ChangedKeys(), 0u);
    EXPECT_FALSE(PaintFrame()) << "nothing changed";
    g_areaOfEffectLog.Set(false);
    EXPECT_EQ(log.Count("Updating bit #3"), 1);
    EXPECT_EQ(log.Count("Updating bit #7"), 1);

    // From bit 7 the search wraps past bit 31 to bit 1, then finds bit 3.
    AoeRelease(aoe, {k3});
    Add(nullptr, 1u << 1, 0.0);
    EXPECT_TRUE(PaintFrame());
    EXPECT_EQ(aoe.LastUpdatedBit(), 1u);
    EXPECT_TRUE(PaintFrame());
    EXPECT_EQ(aoe.LastUpdatedBit(), 3u);
}

// Cloud on key 1 (top surface, sector 0), placed 100 m along +x: local
// points at x 0, 50, 100 and 200 in one cluster, and `far` at 1000 in a
// cluster its sphere keeps out of reach. Each key's chain list has room for
// one node per track point, so the far points set the room.
class AreaOfEffectPaintTest : public AreaOfEffectTest {
protected:
    static constexpr u32 kKey = 1;
    void Build(u32 far) {
        AddCloud(kKey, Mat4Translation(TVec3<float>{100, 0, 0}),
                 {{{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {100, 0, 0, 100}},
                  {std::vector<TVec3<float>>(far, {1000, 0, 0}), {1000, 0, 0, 1}}});
        InitializeScene();
    }
    std::vector<u32> Words() const {
        const ArrayView<const u32> w = m_aoe->PointWords();
        return std::vector<u32>(w.begin(), w.end());
    }
    static void ExpectShape(const AreaOfEffectShape& got, const AreaOfEffectComponent& row) {
        EXPECT_EQ(0, memcmp(&got, &row.shape, sizeof got));
    }
};

TEST_F(AreaOfEffectPaintTest, GoldenPointWordsAndSharedShapes) {
    Build(4);
    // Lowest priority first: the newer normal, the older normal, the high one.
    const AreaOfEffectShape near = AoeSphere({100, 0, 0}, 5);  // local 0: points 0 and 50
    const AreaOfEffectShape mid = AoeSphere({150, 0, 0}, 5);   // local 50: points 0, 50 and 100
    const AreaOfEffectShape far = AoeSphere({300, 0, 0}, 1);   // local 200: point 200
    const AreaOfEffectComponentId older = Add(near, 1u << kKey, 1.0);
    const AreaOfEffectComponentId newer = Add(mid, 1u << kKey, 2.0);
    const AreaOfEffectComponentId high = Add(far, 1u << kKey, 0.0, true);
    // Highest of all, but not laid yet: it must not show up anywhere.
    Add(nullptr, 1u << kKey, 5.0, true);

    ASSERT_TRUE(PaintFrame());
    EXPECT_EQ(Words(), (std::vector<u32>{0x02000000, 0x02000000, 0x01000002, 0x01000003, 0, 0, 0, 0}));
    const ArrayView<const AreaOfEffectShape> shapes = m_aoe->ShapeBuffer();
    ExpectShape(shapes[0], *m_aoe->Find(older));
    ExpectShape(shapes[1], *m_aoe->Find(newer));
    ExpectShape(shapes[2], *m_aoe->Find(newer));
    ExpectShape(shapes[3], *m_aoe->Find(high));

    // Released: the key repaints and the points it alone covered go dark.
    AoeRelease(*m_aoe, {older, high});
    ASSERT_TRUE(PaintFrame());
    EXPECT_EQ(Words(), (std::vector<u32>{0x01000000, 0x01000000, 0x01000000, 0, 0, 0, 0, 0}));
    ExpectShape(m_aoe->ShapeBuffer()[0], *m_aoe->Find(newer));
}

TEST_F(AreaOfEffectPaintTest, AFullChainListDropsFurtherNodes) {
    Build(1);  // room for 5 nodes
    const AreaOfEffectComponentId mid = Add(AoeSphere({150, 0, 0}, 5), 1u << kKey, 2.0);  // 3 nodes
    Add(AoeSphere({100, 0, 0}, 5), 1u << kKey, 1.0);                                      // 2 nodes
    Add(AoeSphere({300, 0, 0}, 1), 1u << kKey, 0.0, true);                                // no room
    ASSERT_TRUE(PaintFrame());
    EXPECT_EQ(m_aoe->TrackVisuals(kKey).count, 5u);
    EXPECT_EQ(Words(), (std::vector<u32>{0x02000000, 0x02000000, 0x01000002, 0, 0}));
    ExpectShape(m_aoe->ShapeBuffer()[2], *m_aoe->Find(mid));
}

TEST_F(AreaOfEffectPaintTest, KeysOtherThanTheCloudsPaintNothing) {
    Build(1);
    // Reaches every point, but on key 0 and on a bit above the 16 keys.
    Add(AoeSphere({100, 0, 0}, 500), 0x1 | 0x20000, 0.0);
    ASSERT_TRUE(PaintFrame());
    EXPECT_EQ(m_aoe->LastUpdatedBit(), 0u);
    EXPECT_EQ(Words(), (std::vector<u32>(5, 0)));
    EXPECT_FALSE(PaintFrame());
}

TEST_F(AreaOfEffectPaintTest, AChainKeepsAtMost255Capsules) {
    Build(1000);  // room for all 600 nodes
    for (u32 i = 0; i < 300; ++i) Add(AoeSphere({100, 0, 0}, 1), 1u << kKey, double(i));
    ASSERT_TRUE(PaintFrame());
    // Points 0 and 50 carry every capsule; the count byte stops at 255.
    EXPECT_EQ(Words()[0], 255u << 24);
    EXPECT_EQ(Words()[1], 255u << 24);
    // The oldest normal row has the highest priority and comes first.
    ExpectShape(m_aoe->ShapeBuffer()[0], *m_aoe->Find(AreaOfEffectComponentId::FromIndex(0)));
}

TEST(AreaOfEffectChainTest, ANodeWhoseBackLinkDoesNotFitIsDropped) {
    // Point 0 gets its first node, then 65536 nodes of other points follow
    // before its next one: a link of 65537 would wrap to 1 and splice point
    // 0 onto the chain of point 65536.
    std::vector<TVec3<float>> points(65537, TVec3<float>{200, 0, 0});
    points[0] = {0, 0, 0};
    // Unreached points: the chain list has room to spare.
    PointCloudBlock cloud({{points, {100, 0, 0, 200}}, {std::vector<TVec3<float>>(16, {5000, 0, 0}), {5000, 0, 0, 1}}});
    Track track;
    ASSERT_TRUE(track.m_pointClouds.Add(SectorMaterialKey{1, 0}, Mat4Identity(), cloud.Clusters(), cloud.Spheres()));
    HeapScope scope(16 << 20);
    AreaOfEffectSystem aoe(scope, 8);
    aoe.InitializeScene(scope, track);
    AreaOfEffectComponentId first, others, last;
    const AreaOfEffectShape a = AoeSphere({-50, 0, 0}, 0), b = AoeSphere({200, 0, 0}, 0), c = AoeSphere({-60, 0, 0}, 0);
    // All normal: the newest paints first.
    aoe.Allocate(first, TrackEffectComponentId(1), AoeEffectStub{3.0}, 2, 0xFF, false, &a);
    aoe.Allocate(others, TrackEffectComponentId(2), AoeEffectStub{2.0}, 2, 0xFF, false, &b);
    aoe.Allocate(last, TrackEffectComponentId(3), AoeEffectStub{1.0}, 2, 0xFF, false, &c);
    {
        Scope frame(scope, "frame");
        LockedView<AreaOfEffectVisual*> view = aoe.PostUpdate(frame);
        ASSERT_TRUE(view.Get());
    }
    EXPECT_EQ(aoe.TrackVisuals(1).count, 65537u);
    ASSERT_GT(aoe.TrackVisuals(1).capacity, 65537u);
    EXPECT_EQ(aoe.PointWords()[0], 1u << 24);
    EXPECT_EQ(memcmp(&aoe.ShapeBuffer()[aoe.PointWords()[0] & 0xFFFFFF], &aoe.Find(first)->shape,
                     sizeof(AreaOfEffectShape)),
              0);
    EXPECT_EQ(aoe.PointWords()[65536] >> 24, 1u);
}

// ---- The job beside the renderer ----

// The renderer's side: takes each frame's view, reads the buffers once the
// job is done, then releases the render lock.
class AoeRendererStandIn {
public:
    struct Frame {
        LockedView<AreaOfEffectVisual*> view;
        u32 expectedWord0;
    };
    AoeRendererStandIn() : m_thread([this] { Run(); }) {}
    ~AoeRendererStandIn() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Submit(Frame frame) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(std::move(frame));
        }
        m_wake.notify_all();
    }
    int Read() const { return m_read.load(); }
    int Wrong() const { return m_wrong.load(); }

private:
    void Run() {
        for (;;) {
            Frame frame;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_frames.empty(); });
                if (m_frames.empty()) return;
                frame = std::move(m_frames.front());
                m_frames.erase(m_frames.begin());
            }
            const AreaOfEffectVisual& v = *frame.view.Get();
            while (*v.jobRunning != 0) std::this_thread::yield();
            u32 sum = 0;
            for (u32 w : v.pointWords) sum += w >> 24;
            if (v.pointWords[0] != frame.expectedWord0 || sum == 0) ++m_wrong;
            ++m_read;
            frame.view.Release();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Frame> m_frames;
    bool m_stop = false;
    std::atomic<int> m_read{0};
    std::atomic<int> m_wrong{0};
    std::thread m_thread;
};

TEST(AreaOfEffectJobTest, JobRendererAndNextFrameOnTwoWorkers) {
    Watchdog watchdog(60);
    std::vector<TVec3<float>> points;
    for (u32 i = 0; i < 512; ++i) points.push_back({float(i), 0, 0});
    PointCloudBlock cloud({{points, {256, 0, 0, 300}}});
    Track track;
    ASSERT_TRUE(track.m_pointClouds.Add(SectorMaterialKey{1, 0}, Mat4Identity(), cloud.Clusters(), cloud.Spheres()));
    HeapScope scope(4 << 20);
    AreaOfEffectSystem aoe(scope, 16);
    aoe.InitializeScene(scope, track);
    // Always there, reaching the far end only; the toggled one covers point 0
    // on even frames and nothing on odd ones.
    const AreaOfEffectShape keep = AoeSphere({511, 0, 0}, 0), on = AoeSphere({0, 0, 0}, 1), off = AoeSphere({-1000, 0, 0}, 0);
    AreaOfEffectComponentId fixed, toggled;
    aoe.Allocate(fixed, TrackEffectComponentId(1), AoeEffectStub{}, 2, 0xFF, false, &keep);

    constexpr int kFrames = 300;
    int painted = 0;
    // Outlive the renderer, which reads the last visual after the pool ends.
    std::unique_ptr<HeapScope> frames[2];
    {
        AoeRendererStandIn renderer;
        RunWithPool(2, [&](internal::ThreadId&) {
            for (int f = 0; f < kFrames; ++f) {
                aoe.WaitForJob();
                // The job of two frames ago read this scope; it has ended.
                frames[f % 2] = std::make_unique<HeapScope>(64 << 10);
                if (toggled != AreaOfEffectComponentId()) AoeRelease(aoe, {toggled});
                aoe.Allocate(toggled, TrackEffectComponentId(2), AoeEffectStub{double(f)}, 2, 0xFF, false,
                             f % 2 == 0 ? &on : &off);
                LockedView<AreaOfEffectVisual*> view = aoe.PostUpdate(*frames[f % 2]);
                if (!view.Get()) continue;
                ++painted;
                renderer.Submit({std::move(view), f % 2 == 0 ? 0x01000000u : 0u});
            }
            aoe.WaitForJob();
        });
        // The renderer ends once it has released every frame.
        while (renderer.Read() < painted) std::this_thread::yield();
        EXPECT_EQ(renderer.Wrong(), 0);
    }
    EXPECT_EQ(painted, kFrames);
    EXPECT_FALSE(aoe.RenderLock().dbg_IsLocked());
    EXPECT_FALSE(aoe.JobRunning());
}

}  // namespace
}  // namespace tavik::test
