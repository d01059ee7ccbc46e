#pragma once
// A headless race with the three tables of track effects: capsules, effects
// and abilities, the icon billboards with one icon type, a team colour table,
// and on demand a physics scene holding one ground plane at y = 0.
#include <cmath>
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_system.h"
#include "physx/physx.h"
#include "tavik/phys/physx_actor.h"
#include "thread/support.h"

namespace tavik::test {

class TrackEffectTest : public RaceTest {
protected:
    static constexpr const char* kIcon = "icon_pad.png";

    explicit TrackEffectTest(u32 capacity = 4) : RaceTest(capacity) {}

    void SetUp() override {
        RaceTest::SetUp();
        m_areas = m_scope.New<AreaOfEffectSystem>(m_scope, 512);
        m_effects = m_scope.New<TrackEffectSystem>(m_scope, 64);
        m_abilities = m_scope.New<TrackAbilitySystem>(m_scope, 8);
        m_billboards = m_scope.New<BillboardQuads>(m_scope);
        m_billboards->RegisterIconType(kIcon, 64);
        for (u32 i = 0; i < 9; ++i) m_colours[i] = {0.1f * float(i), 0.5f, 1.0f, 0.25f};
    }
    void TearDown() override {
        m_physics.Get().Unwind();
        RaceTest::TearDown();
    }

    // A ground plane at y = 0 under everything.
    const PhysicsScene* Ground() {
        if (m_scene) return m_scene;
        Scope& s = m_physics.Get();
        m_api = s.New<PhysXApi>(nullptr, false);
        m_scene = s.New<PhysXScene>(s, *m_api, nullptr, 1.0 / 60, 0, 0.0, 1);
        PhysicsMaterialDesc desc;
        desc.name = "ground";
        PhysicsMaterial* material = s.New<PhysicsMaterial>(*m_api, desc);
        PhysicsPlane plane;
        s.New<PhysXActor>(*m_scene, plane, *material, Mat4Identity(), nullptr)->SetEnabled(true);
        return m_scene;
    }

    static TrackEffectDescription Desc(TrackEffectShape::Type shape, TrackEffect::Type type = TrackEffect::GiveEnergy) {
        TrackEffectDescription d;
        d.shapeType = shape;
        d.effectType = type;
        d.iconTexture = kIcon;
        d.reactToCaptures = false;
        return d;
    }

    // An effect laid by vehicle at the current time, team 1, all keys.
    TrackEffectComponentId Lay(const TrackEffectDescription& desc, GameVehicleId vehicle,
                               const PhysicsScene* physics = nullptr, const TrackSpatial* spatial = nullptr) {
        TrackEffectPlacement where;
        where.now = m_time;
        where.sectorKeyMask = 0xFFFF;
        where.state = &Physics(vehicle);
        where.team = 1;
        where.teamMask = 0xFF;
        where.ownerEnergy = Vehicle(vehicle).m_energy.Get();
        where.ownerVehicle = vehicle;
        TrackEffectComponentId id;
        m_effects->Allocate(id, desc, where, *m_areas, *m_billboards, spatial, physics,
                            ArrayView<const TVec4<float>>(m_colours, 9));
        return id;
    }

    TrackEffectComponent& Effect(TrackEffectComponentId id) { return *m_effects->Find(id); }
    const AreaOfEffectShape& Capsule(TrackEffectComponentId id, u32 i) {
        return m_areas->Find(Effect(id).shapes[i])->shape;
    }

    // One effect tick at dt with the given contacts; the results live in
    // the frame scope until the next tick.
    TrackEffectResults Tick(std::vector<AoeResult> contacts = {}, float dt = 1.0f / 60.0f,
                            const TrackSpatial* spatial = nullptr) {
        m_frame.Get().Unwind();
        m_contactsKept = std::move(contacts);
        TrackEffectResults out;
        m_effects->PreTick(out, m_frame.Get(), NextTick(dt),
                           ArrayView<const AoeResult>(m_contactsKept.data(), u32(m_contactsKept.size())), *m_areas,
                           *m_vehicles, *m_billboards, spatial);
        return out;
    }

    TrackEffectResults Tick(float dt) { return Tick({}, dt); }

    // Places a vehicle at a position, facing +z, moving at velocity.
    void Place(GameVehicleId id, const TVec3<float>& at, const TVec3<float>& velocity = {}) {
        SetMotion(id, velocity, Mat4Translation(at));
    }

    AreaOfEffectSystem* m_areas = nullptr;
    TrackEffectSystem* m_effects = nullptr;
    TrackAbilitySystem* m_abilities = nullptr;
    BillboardQuads* m_billboards = nullptr;
    TVec4<float> m_colours[9];
    HeapScope m_frame{1u << 20};
    HeapScope m_physics{8u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
    std::vector<AoeResult> m_contactsKept;
};

}  // namespace tavik::test
