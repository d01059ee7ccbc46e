/*
 * Gives a test a physics scene ticking at 300 Hz and ways to put ground planes and fully
 * configured vehicles into it. SetUp makes the API object, the scene and a road material in
 * m_scope; the test then adds Ground and Vehicle, uses Drain to apply queued vehicle changes
 * without a tick, and Step to run ticks. Scene objects belong to a Scope and go when it unwinds,
 * while the shape descriptions they were built from belong to the fixture's vectors. Two
 * process-wide values, the model's frame and the wet flag, are put back at the end.
 */
#pragma once
// A physics scene over the stand-in with the game's vehicle model, ground
// materials and chassis bodies built as the game builds them (a box and one
// sphere per wheel). The model's axes are process-wide: they are restored
// afterwards so the model's own tests keep their frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "vehicle/vd_vehicle.h"
#include "vehicle/wet_flag.h"
#include "physx/physx.h"
#include "tavik/phys/physx_actor.h"
#include "thread/support.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_car.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_surface.h"

namespace tavik::test {

class VdVehicleTest : public ::testing::Test {
protected:
    static constexpr double kTick = 1.0 / 300.0;

    void SetUp() override {
        m_savedWorld = g_vdWorld;
        m_api = m_scope.Get().New<PhysXApi>(nullptr, false);
        m_api->SetVehicleModel(&VehicleSurfaceHooks());
        m_scene = m_scope.Get().New<PhysXScene>(m_scope.Get(), *m_api, nullptr, kTick, 0, 0.0, 10);
        m_road = Material(PhysicsMaterialDesc::Road);
    }
    void TearDown() override {
        // The scope goes first: actors were built from shape groups holding raw pointers into the
        // vectors cleared below. The saved frame returns after that, so the vehicles are still
        // destroyed under the axes they ran with.
        m_scope.Get().Unwind();
        m_boxes.clear();
        m_spheres.clear();
        m_groups.clear();
        g_vdWorld = m_savedWorld;
        // Tests may set the flag to 1 and leave it; this reset keeps the next test dry.
        g_vehicleWetFlag = 0;
    }

    PhysicsMaterial* Material(PhysicsMaterialDesc::EffectType effect) {
        PhysicsMaterialDesc desc;
        desc.name = "ground";
        desc.staticFriction = desc.dynamicFriction = 1.0f;
        desc.bumpScale = 30.0f;
        desc.effect = effect;
        return m_scope.Get().New<PhysicsMaterial>(*m_api, desc);
    }
    // Taking the scope as a parameter lets a test destroy the ground while its vehicle lives on.
    PhysXActor* Ground(Scope& scope, PhysicsMaterial* material) {
        PhysicsPlane plane;
        auto* a = scope.New<PhysXActor>(*m_scene, plane, *material, Mat4Identity(), nullptr);
        a->SetEnabled(true);
        return a;
    }
    PhysXActor* Ground() { return Ground(m_scope.Get(), m_road); }

    // The body box and a sphere per wheel top, as the game's instantiation
    // makes them.
    PhysXDynamicActor* Chassis(Scope& scope, const VehicleConfig& c, const Mat4& pose) {
        auto group = std::make_unique<MovablePhysicsShapeGroup>();
        auto box = std::make_unique<PhysicsBox>();
        for (u32 i = 0; i < 3; ++i) box->halfExtents[i] = c.bodySize[i] * 0.5f;
        // Raised by half its height, so a body 1.2 high spans 0 to 1.2 above the chassis origin.
        box->localPose.position[1] = c.bodySize.y * 0.5f;
        group->shapes.push_back(box.get());
        m_boxes.push_back(std::move(box));
        for (u32 i = 0; i < 4; ++i) {
            // Wheels 0 and 1 use axle 0, wheels 2 and 3 axle 1, whatever numAxles says.
            const AxleConfig& a = c.axles[i / 2];
            auto sphere = std::make_unique<PhysicsSphere>();
            // Width 0.2, profile 0.5 and radius 0.5 give min(0.1, 0.25) = 0.1.
            sphere->radius = std::min(a.tyreWidth * 0.5f, (1.0f - a.tyreProfile) * a.tyreRadius);
            sphere->localPose.position[0] = c.wheelTopPositions[i].x;
            sphere->localPose.position[1] = c.wheelTopPositions[i].y;
            sphere->localPose.position[2] = c.wheelTopPositions[i].z;
            group->shapes.push_back(sphere.get());
            m_spheres.push_back(std::move(sphere));
        }
        auto* actor = scope.New<PhysXDynamicActor>(*m_scene, *group, *m_road, pose, c.bodyMass, nullptr, nullptr,
                                                   nullptr, nullptr);
        // Moving the unique_ptr leaves the group at the address the actor was given.
        m_groups.push_back(std::move(group));
        actor->SetEnabled(true);
        return actor;
    }
    VdVehicle* Vehicle(Scope& scope, const VehicleConfig& c, const Mat4& pose) {
        VdVehicle* v = VdVehicle::Create(scope, *m_scene, Chassis(scope, c, pose));
        v->Configure(c);
        return v;
    }
    VdVehicle* Vehicle(const VehicleConfig& c = DefaultVehicleConfig(), float height = 0.8f) {
        return Vehicle(m_scope.Get(), c, Mat4Translation(TVec3<float>{0.0f, height, 0.0f}));
    }
    VehicleSystemData& System() { return *m_scene->m_vehicleSystem; }
    CarManager& Manager() { return *static_cast<CarManager*>(System().model.model); }
    void Drain() { internal::VehicleSystemNoTickUpdate(System()); }
    // Ticks enough for the default car to settle on its wheels.
    static constexpr int kSettle = 150;

    // Forced ticks; the per-update scratch comes from a frame scope.
    int Step(int steps, const PhysicsStepCallbacks& callbacks = {}) {
        const int run = UpdatePhysics(*m_scene, m_frame.Get(), 0.0f, callbacks, false, steps);
        // Scratch from the update is gone once Step returns, so callbacks must not keep pointers
        // to it.
        m_frame.Get().Unwind();
        return run;
    }

    HeapScope m_scope{32u << 20};
    HeapScope m_frame{8u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
    PhysicsMaterial* m_road = nullptr;
    std::vector<std::unique_ptr<PhysicsBox>> m_boxes;
    std::vector<std::unique_ptr<PhysicsSphere>> m_spheres;
    std::vector<std::unique_ptr<MovablePhysicsShapeGroup>> m_groups;

private:
    VdWorldFrame m_savedWorld;
};

}  // namespace tavik::test
