/*
 * Builds the small world the camera tests run in: SetUp makes a vehicle table with one car and an
 * empty glider table, links both into m_context and seeds the random sources. Tests pose the car
 * through Place, Body and Glide, pass m_context and m_config to a camera, and check its output
 * with the free helpers at the top. There is no physics scene until MakePhysics runs, and AddBox
 * depends on it. SplineBlob stands apart from the rig and lays out a curved path in raw bytes.
 */
#pragma once
// A vehicle table with one car whose physics result the tests write, a glider
// table, and on demand a physics scene with static and dynamic boxes for the
// cameras' ray tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/camera_motion.h"
#include "gameplay/glider_system.h"
#include "support/harness.h"
#include "tavik/core/math/random.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

inline bool FiniteVec(const TVec4<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
inline bool FiniteOutput(const camera::Motion& m) {
    return FiniteVec(m.m_position) && FiniteVec(m.m_target) && FiniteVec(m.m_up) && std::isfinite(m.m_fov) &&
           std::isfinite(m.m_blackout) && std::isfinite(m.m_edgeFade) && std::isfinite(m.m_weight);
}
// Leaves w out, so a point and a direction with equal x, y and z pass as the same. A tolerance of
// 0 asks for exact equality.
inline void ExpectNearVec(const TVec4<float>& a, const TVec4<float>& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A curved path blob: the counted key list 4 bytes after the path's offset.
class SplineBlob {
public:
    // A 16-byte header, 16 bytes per key and 16 spare bytes for the alignment shift in Base. With
    // 3 keys that is 80 bytes, of which 64 are used after a shift of at most 15.
    explicit SplineBlob(const std::vector<TVec4<float>>& keys) : m_bytes(16 + 16 * keys.size() + 16) {
        const s32 offset = 4;  // from the offset field (byte 8) to the count (byte 12)
        std::memcpy(Base() + 8, &offset, 4);
        const u32 count = u32(keys.size());
        std::memcpy(Base() + 12, &count, 4);
        for (size_t i = 0; i < keys.size(); ++i) std::memcpy(Base() + 16 + 16 * i, &keys[i], 16);
    }
    const gx::GeoCurvedPath* Path() const { return reinterpret_cast<const gx::GeoCurvedPath*>(Base()); }

private:
    // Rounds the buffer's address up to a multiple of 16: 0x1008 becomes 0x1010, and an aligned
    // address stays as it is.
    u8* Base() const {
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_bytes.data());
        return reinterpret_cast<u8*>((p + 15) & ~uintptr_t(15));
    }
    mutable std::vector<u8> m_bytes;
};

class CameraRig : public ::testing::Test {
protected:
    void SetUp() override {
        m_vehicles = std::make_unique<GameVehicleSystem>(m_scope.Get(), 4, nullptr, nullptr, false);
        m_gliders = std::make_unique<GliderSystem>(m_scope.Get(), 4);
        m_car = m_vehicles->CreateVehicle(m_scope.Get());
        Body().valid = true;
        m_context.m_vehicleSystem = m_vehicles.get();
        m_context.m_gliderSystem = m_gliders.get();
        m_context.m_state = camera::kSituationRacing;
        // Both random sources start from a fixed seed, so a test's draws do not depend on which
        // tests ran before it.
        GetThreadRandom().seed(7);
        SeedRand(7);
    }
    void TearDown() override {
        // The car gives up its glider while both tables still exist; only then are the tables
        // destroyed, gliders first.
        if (GameVehicle* v = m_vehicles->Find(m_car)) v->m_glider = GliderComponentId();
        m_gliders.reset();
        m_vehicles.reset();
        m_physics.reset();
    }

    VehiclePhysicsResult& Body() { return m_vehicles->Find(m_car)->m_physicsResult; }
    // The car at position facing along the heading (radians about +Y, 0 = +Z).
    void Place(const TVec3<float>& position, float heading = 0.0f) {
        // Only the transform is replaced; a velocity written through Body stays. The position goes
        // in the fourth row, after the rotation is built.
        Mat4 t = Mat4RotationY(heading);
        t[3] = {position.x, position.y, position.z, 1.0f};
        Body().transform = t;
    }
    // The car's glider row, in air mode or not.
    void Glide(bool airmode) {
        GameVehicle& v = *m_vehicles->Find(m_car);
        // The row is created on the first call only; later calls find the same row and just switch
        // its air mode.
        if (v.m_glider.Get() == GliderComponentId()) v.m_glider = m_gliders->Create(m_car, EnergyComponentId(), 0, "");
        m_gliders->Find(v.m_glider.Get())->isAirmode = airmode;
    }

    // ---- Physics ----
    void MakePhysics() {
        // The new Physics is built before the assignment releases an old one, so a test that wants
        // a second scene resets m_physics first.
        m_physics = std::make_unique<Physics>();
        m_context.m_physicsScene = m_physics->scene;
    }
    // A box of the half extents at the centre; static or a dynamic body.
    void AddBox(const TVec3<float>& centre, const TVec3<float>& half, bool dynamic) {
        // Half extents reach both ways from the centre: {50, 50, 1} at z = 40 fills z from 39 to
        // 41. MakePhysics must have run.
        PhysicsBox box;
        box.halfExtents[0] = half.x, box.halfExtents[1] = half.y, box.halfExtents[2] = half.z;
        const Mat4 pose = Mat4Translation(centre);
        Scope& s = m_physics->scope.Get();
        if (dynamic) {
            s.New<PhysXDynamicActor>(*m_physics->scene, box, *m_physics->material, pose, 10.0f, nullptr, nullptr,
                                     nullptr, nullptr)
                ->SetEnabled(true);
        } else {
            s.New<PhysXActor>(*m_physics->scene, box, *m_physics->material, pose, nullptr)->SetEnabled(true);
        }
    }

    struct Physics {
        Physics() {
            api = scope.Get().New<PhysXApi>(nullptr, false);
            scene = scope.Get().New<PhysXScene>(scope.Get(), *api, nullptr, 1.0 / 60, 0, 0.0, 1);
            PhysicsMaterialDesc desc;
            desc.name = "ground";
            material = scope.Get().New<PhysicsMaterial>(*api, desc);
        }
        // Owns the api, scene and material, which the raw pointers below merely refer to; the
        // boxes from AddBox are allocated here too.
        HeapScope scope{8u << 20};
        PhysXApi* api = nullptr;
        PhysXScene* scene = nullptr;
        PhysicsMaterial* material = nullptr;
    };

    // Comes first among the members so that it outlives the vehicle and glider tables built from
    // it.
    HeapScope m_scope{4u << 20};
    std::unique_ptr<GameVehicleSystem> m_vehicles;
    std::unique_ptr<GliderSystem> m_gliders;
    std::unique_ptr<Physics> m_physics;
    GameVehicleId m_car;
    camera::UpdateContext m_context;
    CameraConfig m_config;
};

}  // namespace tavik::test
