/*
 * Builds a complete small traffic world in one object and drives it without stepping the physics.
 * The constructor lays out lanes, links and the crossing's path, wraps them in the map, then adds
 * cars, inputs, the Lua signal and the AI, each relying on what came before. A caller puts drivers
 * on the road with Place(); in each frame MoveCar() turns one car's inputs into a new pose and
 * speed. Touches() derives lane occupancy from the poses, so it belongs after all cars have moved.
 * Much of the shared state is held as views into member vectors, which must not grow after
 * construction.
 */
#pragma once
// A lesson traffic world without a test framework, for the end-to-end test
// and the benchmark: the player's car, a pool of traffic cars with chassis
// bodies on the physics stand-in, and a straight road through a signalled
// crossing and a roundabout: "S0" (spawn road), "A1", the crossing "X",
// "B1", the roundabout's "R_in", "ring" and "R_out", and "end". A Lua
// signal answers the global "phase". The cars move by a small kinematic
// model driven by the inputs the traffic AI writes; the triggers' inside
// lists and the lane graph's touching records follow them frame by frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "app/vehicle/component_tables_fixture.h"
#include "gameplay/controller_task.h"
#include "physx/physx.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "tutorial/roundabout_prop.h"
#include "track/vehicle_trigger_map.h"
#include "tutorial/traffic_vehicle_read.h"
#include "tutorial/trafficai.h"
#include "tutorial/trafficspawner.h"
#include "track/trigger_collection.h"

namespace tavik::test {

class TrafficWorld {
public:
    // Has to agree with lane "X" in the constructor, whose centre 66 and half length 6 span z = 60
    // to 72.
    static constexpr float kStopLine = 60.0f;  // z where the crossing begins
    static constexpr float kCrossingEnd = 72.0f;

    // capacity vehicles in the table: the player and capacity - 1 pooled cars.
    explicit TrafficWorld(u32 capacity) : m_capacity(capacity) {
        tables = m_scope.New<ComponentTables>(m_scope, capacity);
        vehicles = m_scope.New<GameVehicleSystem>(m_scope, capacity, nullptr, nullptr, false);
        // Component tables and vehicle system refer to each other, so this link can only be made
        // once both exist.
        tables->data.m_vehicles = vehicles;
        api = m_phys.New<PhysXApi>(nullptr, false);
        scene = m_phys.New<PhysXScene>(m_phys, *api, nullptr, 1.0 / 60, 0, 0.0, 1);
        PhysicsMaterialDesc desc;
        desc.name = "car";
        material = m_phys.New<PhysicsMaterial>(*api, desc);

        // Centre and half length make the lanes meet without gaps: S0 spans -20 to 20, A1 20 to
        // 60, X 60 to 72, B1 72 to 112, R_in 112 to 132, ring 132 to 142, R_out 142 to 152, and
        // end 152 to 192. Moving one lane means moving its neighbours as well.
        s0 = Lane("S0", 0.0f, 20.0f, VehicleTriggerMap::SpawnPoint);
        a1 = Lane("A1", 40.0f, 20.0f);
        x = Lane("X", 66.0f, 6.0f, VehicleTriggerMap::Intersection | VehicleTriggerMap::Signalled);
        b1 = Lane("B1", 92.0f, 20.0f);
        rin = Lane("R_in", 122.0f, 10.0f, VehicleTriggerMap::RoundaboutEntry);
        ring = Lane("ring", 137.0f, 5.0f, VehicleTriggerMap::Roundabout);
        rout = Lane("R_out", 147.0f, 5.0f, VehicleTriggerMap::RoundaboutExit);
        end = Lane("end", 172.0f, 20.0f);
        const RoadLaneId chain[] = {s0, a1, x, b1, rin, ring, rout, end};
        for (u32 i = 0; i + 1 < std::size(chain); ++i) {
            m_next[chain[i].Index()].push_back(chain[i + 1]);
            m_previous[chain[i + 1].Index()].push_back(chain[i]);
        }
        // The views are taken only after all links are in, because a push into one of these
        // vectors could move its elements.
        for (u32 i = 0; i < m_lanes.size(); ++i) {
            m_lanes[i].nextLanes = {m_next[i].data(), u32(m_next[i].size())};
            m_lanes[i].previousLanes = {m_previous[i].data(), u32(m_previous[i].size())};
        }
        // Steps of 2 m from 60 to 72 give seven points. The extra 0.01 keeps the last one in
        // should the sum be rounded upwards.
        for (float z = kStopLine; z <= kCrossingEnd + 0.01f; z += 2.0f) m_crossingPoints.push_back({0, -0.75f, z, 1});
        m_geometry.waypoints = {m_crossingPoints.data(), u32(m_crossingPoints.size())};
        VehicleTriggerMap::Path path;
        // The entering lane's index goes into the upper bits and the leaving lane's into the lower
        // ones. Here these are 1 for A1 and 3 for B1.
        path.key = (a1.Index() << VehicleTriggerMap::PathEnterShift) | b1.Index();
        path.geometry = &m_geometry;
        path.priority = 1;
        m_paths.push_back(path);
        m_intersections.push_back({{m_paths.data(), u32(m_paths.size())}});
        m_lanes[x.Index()].intersectionIndex = 0;
        // One list per vehicle slot, sized before the map takes its view, since a later resize
        // could move the lists.
        m_touching.resize(capacity);
        map = std::make_unique<VehicleTriggerMap>(
            m_triggers, ArrayView<VehicleTriggerMap::Lane>(m_lanes.data(), u32(m_lanes.size())),
            ArrayView<VehicleTriggerMap::IntersectionData>(m_intersections.data(), u32(m_intersections.size())),
            ArrayView<KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>>(m_touching.data(),
                                                                                   u32(m_touching.size())));
        // The roundabout needs the finished map, so the lanes get their pointers to it only
        // afterwards. The entry and the ring carry one, the exit does not.
        m_prop = std::make_unique<RoundaboutProp>(*map, *vehicles);
        m_lanes[rin.Index()].roundabout = m_prop.get();
        m_lanes[ring.Index()].roundabout = m_prop.get();

        // Player and pool are parked at z = -500, far off the road. The pooled cars stand 30 m
        // apart from x = -230 on and stay inactive until Place() brings one in.
        player = AddCar(500.0f, -500.0f);
        for (u32 i = 1; i < capacity; ++i) {
            const GameVehicleId id = AddCar(-200.0f - 30.0f * float(i), -500.0f);
            vehicles->Find(id)->SetActive(false, false);
            pool.push_back(id);
        }
        inputs = m_scope.New<UserInputs>(m_scope, capacity);

        // The script keeps its three arguments in a global and returns whatever phase holds at
        // that moment. It starts at 0, which the speed planner takes as red.
        LuaDoString(lua, "phase = 0; function signal(a, b, c) names = a .. ',' .. b .. ',' .. c; return phase end",
                    "signal");
        lua_getglobal(lua.L, "signal");
        // The reference is taken from the function on top of the stack, so the pop has to wait
        // until after it.
        signal.Acquire(lua.L, LuaStackSlot{lua.L, -1, 0});
        lua_pop(lua.L, 1);
        ai = std::make_unique<TrafficAi>(*vehicles, m_triggers);
    }
    ~TrafficWorld() {
        // Torn down by hand because these pointers are declared before the storage they refer to
        // and would otherwise be destroyed after it. Users go before what they use: spawner and
        // AI, then the roundabout, then its map. The signal and the vehicles' components are
        // released while Lua is still open, and the physics objects go last.
        spawner.reset();
        ai.reset();
        m_prop.reset();
        map.reset();
        if (!signal.Empty()) signal.Release(lua.L);
        for (GameVehicle& v : *vehicles) v.ReleaseComponents(tables->data, lua);
        m_phys.Unwind();
    }
    // Views, allocators and scopes point into this object's own members, so a copy would still
    // refer to the original.
    TrafficWorld(const TrafficWorld&) = delete;
    TrafficWorld& operator=(const TrafficWorld&) = delete;

    GameVehicle& Vehicle(GameVehicleId id) { return *vehicles->Find(id); }
    // Lanes are added only in the constructor, so the address stays valid afterwards and can be
    // kept in a driver's course.
    const BoxTrigger* Trigger(RoadLaneId lane) const { return &m_triggers.Triggers()[m_lanes[lane.Index()].triggerIndex]; }
    PhysicsDynamicActor& Body(GameVehicleId id) { return *Vehicle(id).m_body.Get(); }

    void SetPhase(int phase) {
        // The script reads the global at each call, so a change takes effect the next time a
        // driver asks the signal.
        lua_pushinteger(lua.L, phase);
        lua_setglobal(lua.L, "phase");
    }

    // A traffic driver placed at z on the road, standing, its course the
    // whole road.
    TrafficAiState& Place(GameVehicleId id, float z) {
        Vehicle(id).SetActive(true, true);
        Pose(id, z, 0.0f);
        // The limit is in km/h: 36 is 10 m/s.
        TrafficAiState& s = ai->AddDriver(id, 36.0f);
        const RoadLaneId all[] = {s0, a1, x, b1, rin, ring, rout, end};
        s.course.Allocate(u32(std::size(all)), MemoryTag());
        // The course stores bare pointers to triggers owned by the world, in driving order.
        for (u32 i = 0; i < std::size(all); ++i) s.course[i] = Trigger(all[i]);
        return s;
    }

    // The kinematic car: pedals and steering into speed and heading.
    void MoveCar(GameVehicleId id, float dt) {
        PhysicsDynamicActor& body = Body(id);
        const Mat4 pose = body.GetTransform();
        physx::PxRigidDynamic* kit = body.KitActor()->isRigidDynamic();
        const physx::PxVec3 vel = kit->getLinearVelocity();
        const TVec4<float> z = pose.rows[2];
        // Only the part of the velocity along the car's forward axis counts. Sideways motion is
        // dropped and rolling backwards is treated as standing.
        float speed = std::max(vel.x * z.x + vel.y * z.y + vel.z * z.z, 0.0f);
        const VehicleUserInput& in = inputs->users[id.Index()].vehicle;
        // The constant 0.2 slows a coasting car until it stops. Full throttle gives 3.5 - 0.2 =
        // 3.3 m/s² and full brake -9.2 m/s².
        const float accel = in.accel.value * 3.5f - in.brake.value * 9.0f - in.hbrake.value * 5.0f - 0.2f;
        // Clamped so that braking ends in a standstill and never turns into reversing.
        speed = std::max(speed + accel * dt, 0.0f);
        // Positive steering turns towards the car's negative x.
        const float yaw = std::atan2(z.x, z.z) - speed * std::tan(in.steer.value * 0.5f) / 2.6f * dt;
        // The car moves along the new heading at the new speed. The heading changes in proportion
        // to speed, so a standing car cannot turn; at 10 m/s a steering input of 1 gives 10 *
        // tan(0.5) / 2.6, about 2.1 rad/s.
        const float c = std::cos(yaw), s = std::sin(yaw);
        const float px = pose.rows[3].x + s * speed * dt, pz = pose.rows[3].z + c * speed * dt;
        SetPose(id, px, pz, yaw, speed);
    }

    // Inside lists and touching records as the physics step and the lane
    // graph's update would leave them.
    void Touches() {
        // A car counts as in a lane with its body and all four wheels at once, because only its
        // origin is tested; partly entered lanes do not occur.
        constexpr u8 kAll = VehicleTriggerMap::Body | VehicleTriggerMap::W0 | VehicleTriggerMap::W1 |
                            VehicleTriggerMap::W2 | VehicleTriggerMap::W3;
        // The lane lists and touching records are rebuilt from nothing on each call, while the
        // triggers' inside lists keep their state and only receive changes.
        for (VehicleTriggerMap::Lane& l : m_lanes) l.vehicles.clear();
        for (auto& t : m_touching) t.clear();
        for (u32 index = 0; index < m_lanes.size(); ++index) {
            const RoadLaneId lane = RoadLaneId::FromIndex(index);
            const BoxTrigger* box = Trigger(lane);
            auto* trigger = static_cast<PhysXTrigger*>(box->trigger);
            // The player is not in the pool, so it never shows up in a lane's records.
            for (GameVehicleId id : pool) {
                PhysicsActor* body = &Body(id);
                const bool was = TrafficActorInside(box, body);
                // An inactive car counts as outside everywhere, so one taken off the road still
                // gets its touch end.
                const bool is = Vehicle(id).m_activeVisual && box->ContainsPoint(body->GetTransform().rows[3], 0.05f);
                // Begin and end are sent only when the state flips; a car that stays inside causes
                // no second begin.
                if (is && !was) trigger->OnTouchBegin(body);
                if (!is && was) trigger->OnTouchEnd(body);
                if (!is) continue;
                m_lanes[lane.Index()].vehicles.push_back(VehicleTouch{u16(id.Index()), kAll, 0});
                VehicleTriggerMap::TouchingInfo info;
                info.parts = kAll;
                // The crossing has a single path, so every car in it is on that one. Elsewhere 0
                // stands for no path.
                info.pathKey = lane == x ? m_paths[0].key : 0;
                m_touching[id.Index()].push_back({lane, info});
            }
        }
    }

    ComponentTables* tables = nullptr;
    GameVehicleSystem* vehicles = nullptr;
    PhysXApi* api = nullptr;
    PhysXScene* scene = nullptr;
    PhysicsMaterial* material = nullptr;
    std::unique_ptr<VehicleTriggerMap> map;
    LuaState lua{nullptr, nullptr};
    LuaFunctionReference signal;
    UserInputs* inputs = nullptr;
    std::unique_ptr<TrafficAi> ai;
    // Left empty by the constructor, for callers that want cars spawned for them. The destructor
    // drops it first.
    std::unique_ptr<TrafficSpawner> spawner;
    GameVehicleId player;
    std::vector<GameVehicleId> pool;
    RoadLaneId s0, a1, x, b1, rin, ring, rout, end;

private:
    RoadLaneId Lane(const char* name, float z, float halfLength, u32 tags = 0) {
        const physx::PxTransform pose(physx::PxVec3(0, 0, z));
        physx::PxRigidStatic* kit = api->GetPhysics()->createRigidStatic(pose);
        auto* t = m_phys.New<PhysXTrigger>(*scene, kit, false);
        // The trigger keeps pointers to these corners, so they live in a deque, whose earlier
        // elements stay in place when more are added. They are relative to the lane's centre: 2 m
        // to each side, 1 m up and down.
        m_extents.push_back({-2.0f, -1.0f, -halfLength});
        const float* mn = m_extents.back().data();
        m_extents.push_back({2.0f, 1.0f, halfLength});
        const float* mx = m_extents.back().data();
        m_triggers.Append(BoxTrigger{t, name, mn, mx});
        VehicleTriggerMap::Lane lane;
        lane.name = name;
        lane.triggerIndex = m_triggers.Count() - 1;
        lane.tags = tags;
        m_lanes.push_back(std::move(lane));
        // Both link lists get a slot for each lane, so the same index fits the lane and its links.
        m_next.emplace_back();
        m_previous.emplace_back();
        // The size is read after the push, so the first lane gets id 1 and Index() 0. That leaves
        // the default id free to mean no lane.
        return RoadLaneId(u32(m_lanes.size()));
    }
    GameVehicleId AddCar(float px, float pz) {
        const GameVehicleId id = vehicles->CreateVehicle(m_scope);
        GameVehicle& v = Vehicle(id);
        v.m_configLoaded = true;
        tables->AddRaceRows(v, id, 0);
        PhysicsBox box;
        auto* body = m_phys.New<PhysXDynamicActor>(*scene, box, *material, Mat4Identity(), 1.0f, nullptr, nullptr,
                                                   nullptr, nullptr);
        body->SetEnabled(true);
        // Has to be set before SetPose(), which reaches the body through the vehicle.
        v.m_body = body;
        SetPose(id, px, pz, 0.0f, 0.0f);
        return id;
    }
    void Pose(GameVehicleId id, float z, float speed) { SetPose(id, 0.0f, z, 0.0f, speed); }
    // Body, body velocity and physics result at once; the chassis rides at
    // the height of the lane centres.
    void SetPose(GameVehicleId id, float px, float pz, float yaw, float speed) {
        const float c = std::cos(yaw), s = std::sin(yaw);
        Mat4 m = Mat4Identity();
        // Row 0 is the sideways axis and row 2 the forward one. Yaw 0 faces +z and a quarter turn
        // faces +x.
        m.rows[0] = {c, 0.0f, -s, 0.0f};
        m.rows[2] = {s, 0.0f, c, 0.0f};
        m.rows[3] = {px, 0.0f, pz, 1.0f};
        PhysicsDynamicActor& body = Body(id);
        body.SetTransform(m);
        body.KitActor()->isRigidDynamic()->setLinearVelocity(physx::PxVec3(s * speed, 0, c * speed), true);
        VehiclePhysicsResult& r = Vehicle(id).m_physicsResult;
        r.valid = true;
        r.vehicle = id;
        r.transform = m;
        r.velocity = {s * speed, 0.0f, c * speed};
        // Forward only, since this model never slides.
        r.localVelocity = {0.0f, 0.0f, speed};
        // In km/h, unlike the velocities, which stay in m/s: 10 m/s is stored as 36.
        r.speed = speed * 3.6f;
    }

    u32 m_capacity;
    // Members are initialised in the order of declaration, so the block must come before the
    // allocator that uses it, and that before the scope.
    std::vector<u8> m_block = std::vector<u8>(16u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "traffic world"};
    // A second block of its own lets the destructor unwind the physics objects separately from the
    // vehicles and tables.
    std::vector<u8> m_physBlock = std::vector<u8>(16u << 20);
    StackAlloc m_physAlloc{m_physBlock.data(), m_physBlock.size()};
    Scope m_phys{m_physAlloc, "traffic physics"};
    TriggerCollection m_triggers;
    std::deque<std::array<float, 3>> m_extents;
    std::vector<VehicleTriggerMap::Lane> m_lanes;
    std::deque<std::vector<RoadLaneId>> m_next, m_previous;
    std::vector<TVec4<float>> m_crossingPoints;
    PathGeometry m_geometry;
    std::vector<VehicleTriggerMap::Path> m_paths;
    std::vector<VehicleTriggerMap::IntersectionData> m_intersections;
    std::vector<KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>> m_touching;
    std::unique_ptr<RoundaboutProp> m_prop;
};

}  // namespace tavik::test
