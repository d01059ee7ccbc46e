// A field of cars driven side by side over uneven ground for some seconds at
// the game's tick, its every tick folded into one digest. Records and
// replays rely on these bits: a change to how the wheel rays or the
// suspension are worked out that moves a single bit shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {
namespace {

// FNV-1a over 64 bits.
struct Digest {
    // The starting value is FNV-1a's offset basis. It is not 0, so leading zero bytes change the
    // digest too.
    u64 value = 0xCBF29CE484222325ull;
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const u8*>(p);
        // The xor comes before the multiply, which wraps at 64 bits. Each step depends on the one
        // before, so the order in which values are added is part of the digest.
        for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 0x100000001B3ull;
    }
    template <class T>
    void Add(const T& v) {
        // Takes the value's raw bytes, so +0 and -0 differ. A type with padding would bring in
        // bytes that have no fixed value.
        Add(&v, sizeof(v));
    }
};

enum class GroundKind : u32 {
    BumpyMesh,   // a triangle grid with kerb boxes across it
    PlaneRamps,  // a plane with box ramps and a ball
};

struct Case {
    const char* name;
    GroundKind ground;
    u32 cars;
    int frames;  // at 60 Hz, 5 ticks each
    u64 digest;
};

// Each case runs 300 frames of 5 ticks: 1500 ticks, or five seconds. Changing the ground, the car
// count or the inputs changes its digest.
constexpr Case kCases[] = {
    {"bumpy mesh", GroundKind::BumpyMesh, 5, 300, 0x08a09371e77ba081ull},
    {"plane and ramps", GroundKind::PlaneRamps, 4, 300, 0xf1ab29ac9cedaaacull},
};

// Drive() builds the ground, starts a row of cars, steers them by formulas without any randomness
// and returns the digest. It also leaves the shortest distance driven in m_travelled, which shows
// that the digest is of cars that really moved.
class VehicleFieldDriveTest : public test::VehicleSceneTest, public ::testing::WithParamInterface<Case> {
protected:
    VehicleFieldDriveTest() : VehicleSceneTest(6) {}

    // Used for the mesh points and for the kerbs, so the kerbs follow the ground's height at x =
    // 0.
    float Height(float x, float z) const { return 0.25f * std::sin(0.31f * x) * std::cos(0.23f * z) + 0.01f * x; }

    void BumpyMesh() {
        constexpr int kCells = 24;
        // Centres the grid on the origin: 24 cells of 8 m run from -96 to 96 on both axes.
        constexpr float kCell = 8.0f, kOrigin = -0.5f * kCells * kCell;
        Scope& s = m_scope.Get();
        auto* points = s.Alloc<physx::PxVec3>((kCells + 1) * (kCells + 1));
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                const float x = kOrigin + float(i) * kCell, z = kOrigin + float(j) * kCell;
                points[j * (kCells + 1) + i] = {x, Height(x, z), z};
            }
        auto* indices = s.Alloc<u32>(kCells * kCells * 6);
        u32* at = indices;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                // With 25 points to a row, cell (0, 0) has corners 0, 1, 25 and 26. Its triangles
                // are (0, 25, 26) and (0, 26, 1), wound the same way so that they face the same
                // side.
                const u32 p00 = u32(j * (kCells + 1) + i), p10 = p00 + 1, p01 = p00 + kCells + 1, p11 = p01 + 1;
                for (u32 v : {p00, p01, p11, p00, p11, p10}) *at++ = v;
            }
        // The 12 and the 4 are the byte strides of a point and of an index.
        auto* mesh = s.New<PhysXTriMesh>(s, *m_api, u32((kCells + 1) * (kCells + 1)), 12u, points,
                                         u32(kCells * kCells * 2), 4u, indices, false);
        ASSERT_TRUE(mesh->frontMesh);
        s.New<PhysXActor>(*m_scene, *mesh, *m_road, Mat4Identity(), nullptr)->SetEnabled(true);
        for (float z : {-14.0f, 9.0f, 21.0f}) Block({40.0f, 0.12f, 0.6f}, {0.0f, Height(0.0f, z), z});
    }

    void PlaneRamps() {
        Ground();
        for (float z : {-12.0f, 12.0f}) Block({6.0f, 0.3f, 3.0f}, {4.0f, 0.0f, z}, 0.12f);
        Block({30.0f, 0.1f, 0.5f}, {0.0f, 0.0f, 20.0f});
        // The vector holds pointers, so a shape stays at its address when more are added, and the
        // actors can go on referring to it.
        auto* ball = m_spheres.emplace_back(std::make_unique<PhysicsSphere>()).get();
        ball->radius = 0.8f;
        // With its centre at -0.4 and a radius of 0.8, the ball reaches up to y = 0.4.
        m_scope.Get().New<PhysXActor>(*m_scene, *ball, *m_road, Mat4Translation(TVec3<float>{-6.0f, -0.4f, 8.0f}),
                                      nullptr)->SetEnabled(true);
    }

    // A static box of half extents half centred at at, tilted about x.
    void Block(TVec3<float> half, TVec3<float> at, float tilt = 0.0f) {
        auto* box = m_boxes.emplace_back(std::make_unique<PhysicsBox>()).get();
        for (u32 i = 0; i < 3; ++i) box->halfExtents[i] = half[i];
        Mat4 pose = Mat4RotationX(tilt);
        // Replaces just the position row after the rotation is made, so the box tilts about its
        // own centre.
        pose[3] = {at.x, at.y, at.z, 1.0f};
        m_scope.Get().New<PhysXActor>(*m_scene, *box, *m_road, pose, nullptr)->SetEnabled(true);
    }

    u64 Drive(const Case& c) {
        if (c.ground == GroundKind::BumpyMesh)
            BumpyMesh();
        else
            PlaneRamps();
        std::vector<GameVehicleId> ids;
        for (u32 i = 0; i < c.cars; ++i) ids.push_back(AddVehicle());
        Instantiate();
        std::vector<VehicleTeleport> starts(c.cars);
        for (u32 i = 0; i < c.cars; ++i) {
            m_system->SetVehicleActive(ids[i], true, true);
            starts[i].vehicle = ids[i];
            // Close enough to rub when they steer.
            const float x = 2.6f * (float(i) - 0.5f * float(c.cars - 1));
            // Cars stand 2.6 m apart and centred on x = 0: five of them at -5.2, -2.6, 0, 2.6 and
            // 5.2. They start at y = 1 and drop to the ground.
            starts[i].transform = Mat4Translation(TVec3<float>{x, 1.0f, 0.0f});
        }
        m_system->PlaceVehicles(ArrayView<const VehicleTeleport>(starts.data(), c.cars));

        const PhysicsStepCallbacks callbacks = GameplayTickHooks();
        const VehicleInputSettings settings;
        Digest digest;
        for (int frame = 0; frame < c.frames; ++frame) {
            for (u32 i = 0; i < c.cars; ++i) {
                VehicleUserInput input{};
                // The car's index shifts the time by whole seconds, so neighbours steer out of
                // step and can touch.
                const float t = float(frame) / 60.0f + float(i);
                input.accel.value = i % 2 ? 1.0f : 0.7f;
                // Half brake for frames 81 to 89 of every 90, with the throttle still held.
                input.brake.value = frame % 90 > 80 ? 0.5f : 0.0f;
                input.steer.value = 0.4f * std::sin(1.3f * t);
                m_system->ApplyUserInputs(ids[i], input, nullptr, settings, 1.0f / 60.0f, true, Data().m_gliderSystem,
                                          Data().m_droneTilt);
            }
            // The inputs are set once, then five ticks run on them, and the results are folded in
            // after the fifth.
            Step(5, callbacks);
            // Rows go in by table order, so a change to that order changes the digest even if each
            // car drives the same.
            for (GameVehicle& v : *m_system) {
                const VehiclePhysicsResult& p = v.m_physicsResult;
                digest.Add(p.transform);
                digest.Add(p.velocity);
                digest.Add(p.avelocity);
                digest.Add(p.speed);
                digest.Add(p.wheelsOnGround);
                for (float probe : p.wheelProbes) digest.Add(probe);
            }
        }
        for (u32 i = 0; i < c.cars; ++i) {
            const TVec4<float> at = Row(ids[i]).m_physicsResult.transform[3];
            // Height is left out, so the drop at the start does not count as driving.
            const float dx = at.x - starts[i].transform[3].x, dz = at.z - starts[i].transform[3].z;
            m_travelled = std::min(m_travelled, std::sqrt(dx * dx + dz * dz));
        }
        return digest.value;
    }
    // Starts at infinity so that the first car's distance always replaces it.
    float m_travelled = INFINITY;  // by the car that drove least
};

TEST_P(VehicleFieldDriveTest, KeepsItsBits) {
    // Comes before Drive(), which passes the drone tilt data along with every car's inputs.
    Data().AllocateDroneTilt(m_scope.Get(), m_capacity);
    const Case& c = GetParam();
    const u64 digest = Drive(c);
    // Every car drove off: the rays found the ground all along.
    EXPECT_GT(m_travelled, 5.0f) << c.name;
    // Prints the new digest in hex, in the form used in kCases.
    EXPECT_EQ(digest, c.digest) << c.name << ": 0x" << std::hex << digest;
}

INSTANTIATE_TEST_SUITE_P(Grounds, VehicleFieldDriveTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The name comes from the ground alone. Test names have to be unique,
                             // so a second case on the same ground would need more in its name.
                             return info.param.ground == GroundKind::BumpyMesh ? "BumpyMesh" : "PlaneRamps";
                         });

}  // namespace
}  // namespace tavik
