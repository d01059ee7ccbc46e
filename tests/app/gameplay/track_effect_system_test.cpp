// Track effects: the scripts' configuration, the capsules each shape lays
// over a ground plane, spawn and despawn, the icon's fade, contacts turned
// into energy and forces, touch limits, beams and trails.
#include "gameplay/track_effect_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/gameplay/track_effect_fixture.h"
#include "app/gameplay/track_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Radius of a curving-beam or trail segment that has not started yet. Equal infinities compare
// equal, but their difference is NaN, so radii that may hold this value are compared with
// EXPECT_EQ and not with EXPECT_NEAR.
constexpr float kUnlaidRadius = -std::numeric_limits<float>::infinity();

// ---- Configuration -----------------------------------------------------------

class TrackEffectConfigTest : public LuaFixture {};

TEST_F(TrackEffectConfigTest, ATableSetsOnlyTheMembersItNames) {
    // The script records its two arguments in Asked, which shows that the loader passes the folder
    // first and then the name.
    Run("function GetConfig(folder, name) Asked = folder .. name; return { giveRate = 7 } end");
    const TrackEffectConfig got = LoadTrackEffectConfig(*state, "GetConfig");
    EXPECT_EQ(Eval("Asked"), "config/TrackEffects");
    TrackEffectConfig expected;
    expected.giveRate = 7.0f;
    EXPECT_EQ(memcmp(&got, &expected, sizeof(got)), 0);
}

TEST_F(TrackEffectConfigTest, ShapeTimesComeAsOneNumberPerShapeType) {
    // spawnTime starts at key 1 and despawnTime at key 0. Both must land at entry 0 of their
    // arrays, so spawnTime[i] reads i + 1.
    Run("function GetConfig() return { spawnTime = {1, 2, 3, 4, 5, 6, 7, 8, 9}, despawnTime = {[0] = 0.5} } end");
    const TrackEffectConfig got = LoadTrackEffectConfig(*state, "GetConfig");
    for (u32 i = 0; i < TrackEffectShape::COUNT; ++i) EXPECT_EQ(got.spawnTime[i], float(i + 1));
    EXPECT_EQ(got.despawnTime[0], 0.5f);
    EXPECT_EQ(got.despawnTime[1], 0.0f);
    EXPECT_EQ(got.trailNumSegments, 10u);
}

TEST_F(TrackEffectConfigTest, EveryFailureGivesTheDefaults) {
    const struct {
        const char* script;
        const char* function;
    } cases[] = {
        {"", "GetConfig"},                                                    // no such function
        {"GetConfig = 5", "GetConfig"},                                       // not a function
        {"function GetConfig() error('broken') end", "GetConfig"},            // the call fails
        {"function GetConfig() return 12 end", "GetConfig"},                  // neither table nor config
        {"function GetConfig() return { giveRate = 'x' } end", "GetConfig"},  // a member of the wrong type
        {"function GetConfig() return { spawnTime = 3 } end", "GetConfig"},
    };
    const TrackEffectConfig defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A new state for each row, so that a GetConfig defined by one script cannot answer for
        // the next. In the first row nothing is defined at all.
        Open(nullptr);
        if (*c.script) Run(c.script);
        ExpectAssertions reported;
        const TrackEffectConfig got = LoadTrackEffectConfig(*state, c.function);
        // The script with giveRate = 'x' fails while its table is being read. The result must
        // still be a whole default config and not a half-filled one.
        EXPECT_EQ(memcmp(&got, &defaults, sizeof(got)), 0);
        // A failed call must not leave its error or its return value on the stack.
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

// ---- Laying the capsules -------------------------------------------------------

struct GoldenCapsule {
    // A capsule with a equal to b is a sphere, which is how pads and collars are laid.
    TVec3<float> a, b;
    float radius;
};

void ExpectCapsules(const TrackEffectSystem& effects, const AreaOfEffectSystem& areas, TrackEffectComponentId id,
                    const std::vector<GoldenCapsule>& golden) {
    const TrackEffectComponent& c = *effects.Find(id);
    // Asserted, not merely expected: the loop below reads golden and the shapes by the same index.
    ASSERT_EQ(c.numShapes, golden.size());
    for (u32 i = 0; i < golden.size(); ++i) {
        SCOPED_TRACE(i);
        const AreaOfEffectShape& s = areas.Find(c.shapes[i])->shape;
        EXPECT_NEAR(s.pointA.x, golden[i].a.x, 1e-3f);
        EXPECT_NEAR(s.pointA.y, golden[i].a.y, 1e-3f);
        EXPECT_NEAR(s.pointA.z, golden[i].a.z, 1e-3f);
        EXPECT_NEAR(s.pointB.x, golden[i].b.x, 1e-3f);
        EXPECT_NEAR(s.pointB.y, golden[i].b.y, 1e-3f);
        EXPECT_NEAR(s.pointB.z, golden[i].b.z, 1e-3f);
        EXPECT_EQ(s.radius, golden[i].radius);
    }
}

std::vector<GoldenCapsule> RepeatCapsule(u32 n, GoldenCapsule c) { return std::vector<GoldenCapsule>(n, c); }

TEST_F(TrackEffectTest, EachShapeLaysItsCapsulesOverTheGround) {
    // The vehicle stands 2 m above the plane facing +z without wheel
    // contacts: the behind point of a pad is 3 + 15 + 15 m back.
    std::vector<GoldenCapsule> beam;
    // The beam runs 3 m above the plane as ten segments end to end: segment 0 covers z from 0 to
    // 10, segment 9 from 90 to 100.
    for (u32 i = 0; i < 10; ++i)
        beam.push_back({{0, 3, 10.0f * float(i)}, {0, 3, 10.0f * float(i + 1)}, kUnlaidRadius});
    // With the plane below, pads drop to 0.5 m above it, while collars, the single beam and the
    // trails stay at the vehicle's height of 2. The single beam starts 0.1 m long, which gives it
    // a direction before it grows. No tick has run yet, so the radii are either 0 or unlaid.
    const struct {
        TrackEffectShape::Type shape;
        std::vector<GoldenCapsule> golden;
    } cases[] = {
        {TrackEffectShape::PadAttached, {{{0, 0.5f, 0}, {0, 0.5f, 0}, 0}}},
        {TrackEffectShape::PadCentered, {{{0, 0.5f, 0}, {0, 0.5f, 0}, 0}}},
        {TrackEffectShape::PadBehind, {{{0, 0.5f, -33}, {0, 0.5f, -33}, 0}}},
        {TrackEffectShape::TrackCollar, {{{0, 2, 0}, {0, 2, 0}, 0}}},
        {TrackEffectShape::TrackCollarProjectile, {{{0, 2, 0}, {0, 2, 0}, 0}}},
        {TrackEffectShape::SingleBeam, {{{0, 2, 0}, {0, 2, 0.1f}, 0}}},
        {TrackEffectShape::CurvingBeam, beam},  // grounded, 3 m up, 10 segments of 10 m
        {TrackEffectShape::TrailBehind, RepeatCapsule(10, {{0, 2, -33}, {0, 2, -33}, kUnlaidRadius})},
        {TrackEffectShape::TrailCentered, RepeatCapsule(10, {{0, 2, 0}, {0, 2, 0}, kUnlaidRadius})},
    };
    const PhysicsScene* ground = Ground();
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 2, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.shape));
        const TrackEffectComponentId id = Lay(Desc(c.shape), v, ground);
        ASSERT_TRUE(id.IsValid());
        ExpectCapsules(*m_effects, *m_areas, id, c.golden);
        EXPECT_TRUE(m_effects->DbgCheckPtrs(id, *m_areas, m_billboards->IconTypes()));
    }
}

TEST_F(TrackEffectTest, WheelContactsAndTheSpawnTimePlaceThePads) {
    // The pad is laid where the vehicle will be once the pad has spawned: 10 m/s for 2 s puts it
    // at z = 20. No physics scene is passed, so its height stays at 2.
    m_effects->m_config.spawnTime[TrackEffectShape::PadCentered] = 2.0f;
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 2, 0}, {0, 0, 10});
    WheelContact wheel;
    wheel.bottom = {0, 0, 2, 1};  // 2.83 m from the vehicle: the behind point moves back by 2 x that
    SetContacts(v, {wheel});
    ExpectCapsules(*m_effects, *m_areas, Lay(Desc(TrackEffectShape::PadCentered), v), {{{0, 2, 20}, {0, 2, 20}, 0}});
    // The wheel's bottom is 2 m below and 2 m ahead of the vehicle, sqrt(4 + 4) = 2.83 m away, so
    // the pad lies 5.66 + 30 = 35.66 m back. The 20 m lead of the centred pad has no part in it.
    const float back = 2.0f * std::sqrt(8.0f) + 15.0f + 15.0f;
    ExpectCapsules(*m_effects, *m_areas, Lay(Desc(TrackEffectShape::PadBehind), v),
                   {{{0, 2, -back}, {0, 2, -back}, 0}});
}

TEST_F(TrackEffectTest, CollarsSitOnTheNearestPathSample) {
    SquareTrack square;
    const GameVehicleId v = AddVehicle();
    // The nearest sample to (100, 2, 3) is (100, 0, 0), so the collar takes the path's height and
    // sideways place instead of the vehicle's.
    Place(v, {100, 2, 3});
    ExpectCapsules(*m_effects, *m_areas, Lay(Desc(TrackEffectShape::TrackCollar), v, nullptr, &square.Spatial()),
                   {{{100, 0, 0}, {100, 0, 0}, 0}});
}

TEST_F(TrackEffectTest, CurvingBeamSegmentsFollowTheSizeCappedAtSixteen) {
    const struct {
        float size;
        // Ten times the size gives the count, held between 1 and 16: size 2 asks for 20 and gets
        // 16 segments of 12.5 m, and 0.01 gets a single one of 1 m.
        u32 segments;
    } cases[] = {{1.0f, 10}, {2.0f, 16}, {0.01f, 1}, {0.04f, 1}};
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 2, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TrackEffectDescription d = Desc(TrackEffectShape::CurvingBeam);
        d.sizeMultiplier = c.size;
        const TrackEffectComponentId id = Lay(d, v);
        ASSERT_EQ(Effect(id).numShapes, c.segments);
        // Without a physics scene the segments run straight ahead, the
        // whole beam size x 100 m long.
        const float segment = c.size * 100.0f / float(c.segments);
        const AreaOfEffectShape& last = Capsule(id, c.segments - 1);
        EXPECT_NEAR(last.pointB.z, segment * float(c.segments), 1e-3f);
        EXPECT_NEAR(last.pointB.z - last.pointA.z, segment, 1e-3f);
    }
}

TEST_F(TrackEffectTest, AFullTableLaysNothing) {
    // A second table with one row, sharing the fixture's capsule and icon tables, so its first
    // effect already fills it.
    TrackEffectSystem small(m_scope, 1);
    const GameVehicleId v = AddVehicle();
    TrackEffectPlacement where;
    where.state = &Physics(v);
    TrackEffectComponentId first, second;
    small.Allocate(first, Desc(TrackEffectShape::PadCentered), where, *m_areas, *m_billboards, nullptr, nullptr, {});
    const u32 capsules = m_areas->Count();
    {
        ExpectAssertions reported;
        small.Allocate(second, Desc(TrackEffectShape::PadCentered), where, *m_areas, *m_billboards, nullptr, nullptr,
                       {});
    }
    EXPECT_TRUE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    // A refused effect must not leave capsules behind, since it has no valid id to release them
    // by.
    EXPECT_EQ(m_areas->Count(), capsules);
    small.Release(first, *m_areas, *m_billboards);
    // Release gives back the capsule and the icon as well. With the only effect gone, both tables
    // are empty.
    EXPECT_EQ(m_areas->Count(), 0u);
    EXPECT_EQ(m_billboards->IconTypes()[0].billboards->Count(), 0u);
}

TEST_F(TrackEffectTest, TheIconTakesTheTeamColourAboveTheVehicle) {
    const GameVehicleId v = AddVehicle();
    Place(v, {5, 2, 0});
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::PadCentered), v);
    const BillboardTypeComponent* icon = m_billboards->Get(Effect(id).billboardInstance);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pos.y, 2.0f + 6.0f);
    EXPECT_EQ(icon->radius, 1.75f);
    // Entry 2 of the fixture's table has red 0.1 x 2 = 0.2, which becomes 51. The entry's alpha of
    // 0.25 is not taken over: the icon starts opaque.
    EXPECT_EQ(icon->colour[0], u8(0.2f * 255 + 0.5f));  // team 1: entry 2
    EXPECT_EQ(icon->colour[3], 255);
}

// ---- Spawning, despawning and the icon's fade ---------------------------------

TEST_F(TrackEffectTest, ZeroSpawnAndDespawnTimesActInOneTick) {
    m_effects->m_config.despawnTime[TrackEffectShape::PadCentered] = 0.0f;
    const GameVehicleId v = AddVehicle();
    TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
    d.lifetimeLimit = 0.04f;
    d.sizeMultiplier = 2.0f;
    const TrackEffectComponentId id = Lay(d, v);
    // Ticks of 1/60 s bring the age to 0.017, 0.033 and 0.05 s, so only the third one passes the
    // lifetime of 0.04.
    Tick();
    // The pad's radius of 15 m times the size multiplier of 2.
    EXPECT_EQ(Capsule(id, 0).radius, 30.0f);  // full size on the first tick
    EXPECT_EQ(Effect(id).despawnAnimation, 0.0f);
    Tick();
    Tick();  // age 0.05: the lifetime has run out
    EXPECT_EQ(Effect(id).despawnAnimation, 1.0f);
    EXPECT_EQ(Capsule(id, 0).radius, 0.0f);
}

TEST_F(TrackEffectTest, SpawnAndDespawnScaleThePadOverTheirTimes) {
    m_effects->m_config.spawnTime[TrackEffectShape::PadCentered] = 1.0f;
    m_effects->m_config.despawnTime[TrackEffectShape::PadCentered] = 1.0f;
    const GameVehicleId v = AddVehicle();
    TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
    d.lifetimeLimit = 2.0f;
    const TrackEffectComponentId id = Lay(d, v);
    Tick(0.5f);
    // Half of the 1 s spawn time has passed, and 0.5 x 0.5 = 0.25 of 15 m is 3.75 m.
    EXPECT_FLOAT_EQ(Capsule(id, 0).radius, 15.0f * 0.25f);  // spawn 0.5 squared
    Tick(1.5f);                                             // age 2: despawn starts
    // The tick that reaches the lifetime also advances the despawn by its own length: 1.5 s over a
    // despawn time of 1 s, capped at 1.
    EXPECT_FLOAT_EQ(Effect(id).despawnAnimation, 1.0f);
    EXPECT_EQ(Capsule(id, 0).radius, 0.0f);
}

TEST_F(TrackEffectTest, TheIconFadesOverTheRevealWindowAndAZeroWindowIsAStep) {
    const struct {
        // Alpha is the life left over the window. At 8 s of 10 that is 2 / 4 = 0.5, and 127.5 is
        // cut to 127; at 1 s, 9 / 4 is capped to full. A window of 0 would make 0 / 0 at age 10,
        // so it has to act as a step.
        float revealTime;
        float age;
        u8 alpha;
    } cases[] = {
        {4.0f, 1.0f, 255}, {4.0f, 8.0f, 127}, {4.0f, 10.0f, 0}, {0.0f, 1.0f, 255},
        {0.0f, 9.9f, 255}, {0.0f, 10.0f, 0},  {0.0f, 11.0f, 0},
    };
    const GameVehicleId v = AddVehicle();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.revealTime << " at " << c.age);
        m_effects->m_config.iconRevealTime = c.revealTime;
        TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
        d.lifetimeLimit = 10.0f;
        const TrackEffectComponentId id = Lay(d, v);
        Tick(c.age);
        EXPECT_EQ(m_billboards->Get(Effect(id).billboardInstance)->colour[3], c.alpha);
        m_effects->Release(id, *m_areas, *m_billboards);
    }
}

TEST_F(TrackEffectTest, ASingleBeamKeepsItsDirectionThroughZeroLength) {
    m_effects->m_config.spawnTime[TrackEffectShape::SingleBeam] = 1.0f;
    m_effects->m_config.despawnTime[TrackEffectShape::SingleBeam] = 1.0f;
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 0, 0});
    TrackEffectDescription d = Desc(TrackEffectShape::SingleBeam);
    d.lifetimeLimit = 3.0f;
    const TrackEffectComponentId id = Lay(d, v);
    Tick(1e-6f);  // scale 0: the beam is as short as it gets
    Tick(1.0f);   // fully grown along +z
    // This is a reference to the live capsule, so the checks after the later ticks read its new
    // points.
    const AreaOfEffectShape& s = Capsule(id, 0);
    EXPECT_NEAR(s.pointB.z - s.pointA.z, 100.0f, 1e-3f);
    EXPECT_EQ(s.radius, 15.0f);
    Tick(2.0f);  // lifetime over: despawn 1 in one tick, shrunk to its end
    // A beam shrunk to zero length has no direction of its own. Normalising pointB - pointA there
    // would give NaN, which would spread to both ends.
    EXPECT_TRUE(std::isfinite(s.pointA.z) && std::isfinite(s.pointB.z));
    Tick(1.0f);
    EXPECT_TRUE(std::isfinite(s.pointA.z));
    EXPECT_NEAR(s.pointA.x, 0.0f, 1e-6f);
    // The beam shrinks towards its far end, so pointB stays at 100.
    EXPECT_NEAR(s.pointB.z, 100.0f, 1e-3f);
}

TEST_F(TrackEffectTest, CurvingBeamSegmentsAppearInTurn) {
    m_effects->m_config.spawnTime[TrackEffectShape::CurvingBeam] = 1.0f;
    const GameVehicleId v = AddVehicle();
    TrackEffectDescription d = Desc(TrackEffectShape::CurvingBeam);
    d.sizeMultiplier = 0.4f;  // 4 segments
    const TrackEffectComponentId id = Lay(d, v);
    Tick(std::sqrt(0.625f));  // W = 0.625: H = 2.5
    // H = 2.5 is the number of segments grown so far: two are full at 15 m, the third is half
    // grown at 7.5 and the fourth has not begun.
    const float expected[4] = {15.0f, 15.0f, 7.5f, 0.0f};
    for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(Capsule(id, i).radius, expected[i], 1e-3f) << i;
}

// ---- Contacts ---------------------------------------------------------------------

TEST_F(TrackEffectTest, EachTypeTurnsAContactIntoItsRecord) {
    const float dt = 0.5f;
    const float kmh = 1.0f / 3.6f;
    // The amounts follow from an ability multiplier of 2 and a dt of 0.5: 25 per second gives a
    // usage of 25 and an energy of 0.01 x 25 = 0.25. Boost falls from 100000 at rest through 62500
    // at 300 km/h to 25000 at 600, and is still 25000 at 900. Drag grows with speed and points
    // backwards: -2 x 10000 x 10 = -200000. A zero means that no such record is expected.
    const struct {
        TrackEffect::Type type;
        float speed;   // forward, m/s
        float energy;  // request amount, 0 for none
        float transfer;
        float force;  // along z of the body frame
        u32 kind;
        float usage;
    } cases[] = {
        {TrackEffect::GiveEnergy, 0, 0.01f * 2 * 25 * dt, 0, 0, 0, 2 * 25 * dt},
        {TrackEffect::DrainEnergy, 0, -0.01f * 2 * 25 * dt, 0, 0, 0, 2 * 25 * dt},
        {TrackEffect::StealEnergy, 0, 0, 0.01f * 2 * 25 * dt, 0, 0, 2 * 25 * dt},
        {TrackEffect::Boost, 0, 0, 0, 2 * 100000.0f, VehicleForce::LocalForce, 2 * 100000.0f * dt},
        {TrackEffect::Boost, 300 * kmh, 0, 0, 2 * 62500.0f, VehicleForce::LocalForce, 2 * 62500.0f * dt},
        {TrackEffect::Boost, 600 * kmh, 0, 0, 2 * 25000.0f, VehicleForce::LocalForce, 2 * 25000.0f * dt},
        {TrackEffect::Boost, 900 * kmh, 0, 0, 2 * 25000.0f, VehicleForce::LocalForce, 2 * 25000.0f * dt},
        {TrackEffect::Drag, 10, 0, 0, -2 * 10000.0f * 10, VehicleForce::AeroForce, 10 * 2 * 10000.0f * dt},
    };
    const GameVehicleId owner = AddVehicle();
    const GameVehicleId touched = AddVehicle();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " at " << c.speed);
        SetForwardSpeed(touched, c.speed);
        TrackEffectDescription d = Desc(TrackEffectShape::PadCentered, c.type);
        d.abilityMultiplier = 2.0f;
        const TrackEffectComponentId id = Lay(d, owner);
        const TrackEffectResults r = Tick({{id, touched}}, dt);
        EXPECT_EQ(r.numPlasma, 0u);
        EXPECT_EQ(r.numEnergy, c.energy != 0 ? 1u : 0u);
        EXPECT_EQ(r.numEXfers, c.transfer != 0 ? 1u : 0u);
        EXPECT_EQ(r.numForces, c.force != 0 ? 1u : 0u);
        if (r.numEnergy) {
            EXPECT_EQ(r.energy[0].energyComponent, Vehicle(touched).m_energy.Get());
            EXPECT_FLOAT_EQ(r.energy[0].energyAdd, c.energy);
        }
        if (r.numEXfers) {
            // Stealing is one transfer from the touched vehicle to the owner, not a pair of energy
            // requests.
            EXPECT_EQ(r.eXfers[0].to, Vehicle(owner).m_energy.Get());
            EXPECT_EQ(r.eXfers[0].from, Vehicle(touched).m_energy.Get());
            EXPECT_FLOAT_EQ(r.eXfers[0].energy, c.transfer);
        }
        if (r.numForces) {
            EXPECT_EQ(r.forces[0].vehicle, touched);
            EXPECT_EQ(r.forces[0].kind, c.kind);
            // The tolerance scales with the force, 1 for a force of 100000, since a float carries
            // only about seven digits.
            EXPECT_NEAR(r.forces[0].force.z, c.force, 1e-5f * std::fabs(c.force));
            EXPECT_EQ(r.forces[0].force.x, 0.0f);
        }
        EXPECT_NEAR(Effect(id).usage, c.usage, 1e-5f * c.usage);
        EXPECT_FLOAT_EQ(Effect(id).usageTime, dt);
        m_effects->Release(id, *m_areas, *m_billboards);
    }
}

TEST_F(TrackEffectTest, ForcesNeedThePhysicsOfTheTouchedVehicle) {
    const GameVehicleId owner = AddVehicle();
    const GameVehicleId touched = AddVehicle();
    // Only the touched vehicle loses its physics; the owner's is needed to lay the effect. A boost
    // that cannot act must not be charged as usage either.
    ClearPhysics(touched);
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::PadCentered, TrackEffect::Boost), owner);
    const TrackEffectResults r = Tick({{id, touched}});
    EXPECT_EQ(r.numForces, 0u);
    EXPECT_EQ(Effect(id).usage, 0.0f);
}

TEST_F(TrackEffectTest, ATouchLimitCountsTouchesAtLeastATenthApart) {
    const GameVehicleId owner = AddVehicle();
    const GameVehicleId a = AddVehicle();
    const GameVehicleId b = AddVehicle();
    TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
    d.touchLimit = 3;
    Tick(1.0f);
    const TrackEffectComponentId id = Lay(d, owner);
    // Two vehicles in one tick count once: the second is inside the window.
    TrackEffectResults r = Tick({{id, a}, {id, b}}, 0.05f);
    EXPECT_EQ(Effect(id).touches, 1);
    EXPECT_EQ(r.numEnergy, 1u);
    // A touch is worth a fixed slice of 1/3 s whatever the tick's length: 25 / 3 = 8.33 of usage
    // and 0.083 of energy, though this tick lasts only 0.05 s.
    EXPECT_FLOAT_EQ(r.energy[0].energyAdd, 0.01f * 25.0f / 3.0f);
    r = Tick({{id, b}}, 0.05f);  // 0.05 s later: still inside
    EXPECT_EQ(Effect(id).touches, 1);
    EXPECT_EQ(r.numEnergy, 0u);
    // This comes 0.15 s after the first counted touch, so it counts. The next one follows 0.2 s
    // later and is the third.
    Tick({{id, b}}, 0.1f);
    Tick({{id, a}}, 0.2f);
    EXPECT_EQ(Effect(id).touches, 3);
    EXPECT_EQ(Effect(id).despawnAnimation, 0.0f);
    r = Tick({{id, a}}, 0.2f);  // the limit starts the despawn and takes no more
    EXPECT_GT(Effect(id).despawnAnimation, 0.0f);
    EXPECT_EQ(Effect(id).touches, 3);
    EXPECT_EQ(r.numEnergy, 0u);
    EXPECT_FLOAT_EQ(Effect(id).usageTime, 1.0f);  // three slices of a third
}

TEST_F(TrackEffectTest, UsageLimitsStopTheEffect) {
    const GameVehicleId owner = AddVehicle();
    const GameVehicleId touched = AddVehicle();
    TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
    // A tick of 0.25 s uses 6.25, so the total is 12.5 after the second one. That tick still gives
    // its energy although it passes the limit of 10; only the third is refused.
    d.usageLimit = 10.0f;  // 25 per second: reached in the second half-second tick
    const TrackEffectComponentId id = Lay(d, owner);
    EXPECT_EQ(Tick({{id, touched}}, 0.25f).numEnergy, 1u);
    EXPECT_EQ(Tick({{id, touched}}, 0.25f).numEnergy, 1u);
    EXPECT_EQ(Tick({{id, touched}}, 0.25f).numEnergy, 0u);
    EXPECT_EQ(Effect(id).despawnAnimation, 1.0f);
}

// ---- Moving shapes ------------------------------------------------------------------

TEST_F(TrackEffectTest, ATrailGrowsBehindItsOwnerAndStopsWhenFull) {
    m_effects->m_config.trailNumSegments = 3;
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 0, 0});
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::TrailCentered), v);
    // Twelve steps of 5 m cover 60 m, 15 more than the three segments hold, so the last three
    // steps must change nothing.
    for (u32 step = 1; step <= 12; ++step) {
        Place(v, {0, 0, 5.0f * float(step)});
        Tick();
    }
    // Three 15 m segments end to end from the start, the last one ending
    // where the owner was when it filled.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(Capsule(id, i).pointA.z, 15.0f * float(i), 1e-4f) << i;
        EXPECT_NEAR(Capsule(id, i).pointB.z, 15.0f * float(i + 1), 1e-4f) << i;
        EXPECT_EQ(Capsule(id, i).radius, 15.0f);
    }
}

TEST_F(TrackEffectTest, ABehindTrailWaitsWhileItsOwnerIsAirborne) {
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 0, 0});
    WheelContact wheel;
    wheel.bottom = {0, 0, 0, 1};
    SetContacts(v, {wheel});
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::TrailBehind), v);
    // A copy, since the capsule itself may change in the ticks below.
    const TVec3<float> start = Capsule(id, 0).pointA;
    // Without wheel contacts the owner counts as airborne. It moves on by 10 m, yet the first
    // segment must stay unlaid.
    SetContacts(v, {});
    Place(v, {0, 0, 10});
    Tick();
    EXPECT_EQ(Capsule(id, 0).pointB.z, start.z);
    EXPECT_EQ(Capsule(id, 0).radius, kUnlaidRadius);
    // The contact point is still at the origin, now 10 m behind the vehicle. The behind point adds
    // twice that distance to 15 + 15, so the segment ends at 10 - 50 = -40.
    SetContacts(v, {wheel});
    Tick();
    // The segment's end is the behind point for its own radius: 15 m more.
    EXPECT_NEAR(Capsule(id, 0).pointB.z, 10.0f - (0.0f + 15.0f + 15.0f + 2.0f * 10.0f), 1e-3f);
    EXPECT_EQ(Capsule(id, 0).radius, 15.0f);
}

TEST_F(TrackEffectTest, AProjectileCollarTravelsAlongThePath) {
    SquareTrack square;
    const GameVehicleId v = AddVehicle();
    Place(v, {100, 0, 0});
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::TrackCollarProjectile), v, nullptr, &square.Spatial());
    // The path is passed to Lay and to the tick alike: laying puts the collar on it, and the tick
    // moves the collar along it.
    Tick({}, 0.5f, &square.Spatial());
    // 600 km/h for half a second from 100 m along the first side, lifted
    // along the icon's up; the icon rides with it facing back along the path.
    const AreaOfEffectShape& s = Capsule(id, 0);
    // 600 km/h is 166.67 m/s, so half a second adds 83.33 m and the collar reaches x = 183.33.
    EXPECT_NEAR(s.pointA.x, 100.0f + 600.0f / 3.6f * 0.5f, 1e-2f);
    EXPECT_NEAR(s.pointA.y, 6.0f, 1e-4f);
    EXPECT_EQ(s.radius, 55.0f);
    const BillboardTypeComponent* icon = m_billboards->Get(Effect(id).billboardInstance);
    EXPECT_NEAR(icon->pos.x, s.pointA.x, 1e-4f);
    EXPECT_NEAR(icon->fwd.x, -1.0f, 1e-5f);
}

TEST_F(TrackEffectTest, AnAttachedPadFollowsItsOwnerAndItsIconStaysWithoutABody) {
    const GameVehicleId v = AddVehicle();
    Place(v, {0, 0, 0});
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::PadAttached), v);
    const TVec3<float> iconAt = m_billboards->Get(Effect(id).billboardInstance)->pos;
    Place(v, {40, 0, 0});
    Tick();
    EXPECT_EQ(Capsule(id, 0).pointA.x, 40.0f);
    EXPECT_EQ(Capsule(id, 0).pointB.x, 40.0f);
    m_effects->ExportVisualData(*m_billboards, *m_vehicles, nullptr);
    // The tick carries the pad 40 m with its owner, but the export finds no body for the icon to
    // follow, so the icon keeps the place it was laid at.
    EXPECT_EQ(m_billboards->Get(Effect(id).billboardInstance)->pos.x, iconAt.x);
}

TEST_F(TrackEffectTest, ChecksRefuseRowsOutOfRange) {
    const GameVehicleId v = AddVehicle();
    const TrackEffectComponentId id = Lay(Desc(TrackEffectShape::PadCentered), v);
    // A count of 17 is one past the cap of sixteen capsules, 9 is one past the last of the nine
    // shape types, and 8 lies outside the eight teams numbered from 0. A centred pad uses one
    // capsule, so a valid id in shapes[1] lies past its count.
    const struct {
        const char* what;
        void (*spoil)(TrackEffectComponent&);
    } cases[] = {
        {"effect type", [](TrackEffectComponent& c) { c.effectType = TrackEffect::Type(5); }},
        {"shape type", [](TrackEffectComponent& c) { c.shapeType = TrackEffectShape::Type(9); }},
        {"team", [](TrackEffectComponent& c) { c.ownerTeam = 8; }},
        {"count", [](TrackEffectComponent& c) { c.numShapes = 17; }},
        {"id past the count", [](TrackEffectComponent& c) { c.shapes[1] = AreaOfEffectComponentId(3); }},
    };
    BitStream<0> stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackEffectComponent saved = Effect(id);
        // The check has to pass before each spoiling. That shows the restored row is accepted
        // again, so the refusal below comes from this case's own change.
        EXPECT_TRUE(TableRowCheck<TrackEffectSystem>::Check(stream, *m_effects));
        c.spoil(Effect(id));
        EXPECT_FALSE(TableRowCheck<TrackEffectSystem>::Check(stream, *m_effects));
        Effect(id) = saved;
    }
}

}  // namespace
}  // namespace tavik::test
