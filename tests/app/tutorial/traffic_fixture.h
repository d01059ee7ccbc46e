#pragma once
// Lesson traffic over a hand-built lane graph: traffic cars with chassis
// boxes on the physics stand-in (their inside-lists filled as the trigger
// events would), courses over the lanes and a signal function in Lua.
#include <cmath>
#include <string>
#include <vector>

#include "app/track/road_network_fixture.h"
#include "tavik/lua/lua.h"
#include "tutorial/trafficai.h"

namespace tavik::test {

class TrafficTest : public RoadNetworkTest {
protected:
    void SetUp() override {
        RoadNetworkTest::SetUp();
        m_lua.errorUserData = &m_luaErrors;
        m_lua.onError = [](LuaState*, void* errors, const char* message) {
            static_cast<std::vector<std::string>*>(errors)->push_back(message ? message : "");
            return 1;  // go on with the call's fallback
        };
    }
    void TearDown() override {
        if (!m_signal.Empty()) m_signal.Release(m_lua.L);
        m_lua.onError = nullptr;
        m_lua.errorUserData = nullptr;
        RoadNetworkTest::TearDown();
    }

    // Pose at centre with the z axis turned by yaw about +y.
    static Mat4 YawPose(TVec3<float> at, float yaw) {
        Mat4 m = Mat4Identity();
        const float c = std::cos(yaw), s = std::sin(yaw);
        m.rows[0] = {c, 0.0f, -s, 0.0f};
        m.rows[2] = {s, 0.0f, c, 0.0f};
        m.rows[3] = {at.x, at.y, at.z, 1.0f};
        return m;
    }

    // A lane of any length (half length along its z axis).
    RoadLaneId AddLongLane(const char* name, TVec3<float> centre, float halfLength, float yaw = 0.0f, u32 tags = 0) {
        const RoadLaneId id = AddLane(name, centre, yaw, tags);
        LaneRecord(id).triggerIndex = AddTrigger(name, centre, {2.0f, 1.0f, halfLength}, yaw);
        return id;
    }
    const BoxTrigger* Trigger(RoadLaneId lane) { return &m_triggers.Triggers()[LaneRecord(lane).triggerIndex]; }

    // A traffic car with a chassis box, at pose, driving forward at kmh.
    GameVehicleId AddCar(TVec3<float> at, float kmh = 0.0f, float yaw = 0.0f) {
        const GameVehicleId id = AddVehicle();
        if (!m_material) {
            PhysicsMaterialDesc desc;
            desc.name = "car";
            m_material = m_phys.Get().New<PhysicsMaterial>(*m_api, desc);
        }
        PhysicsBox box;
        auto* body = m_phys.Get().New<PhysXDynamicActor>(*m_scene, box, *m_material, YawPose(at, yaw), 1.0f, nullptr,
                                                         nullptr, nullptr, nullptr);
        body->SetEnabled(true);
        Vehicle(id).m_body = body;
        Drive(id, at, kmh, yaw);
        return id;
    }
    // A vehicle the traffic only sees through its physics result.
    GameVehicleId AddOther(TVec3<float> at, float kmh = 0.0f, float yaw = 0.0f) {
        const GameVehicleId id = AddVehicle();
        Drive(id, at, kmh, yaw);
        return id;
    }
    void Drive(GameVehicleId id, TVec3<float> at, float kmh, float yaw = 0.0f) {
        const Mat4 pose = YawPose(at, yaw);
        if (PhysicsDynamicActor* body = Vehicle(id).m_body.Get()) body->SetTransform(pose);
        const TVec4<float> z = pose.rows[2];
        SetMotion(id, {z.x * kmh / 3.6f, 0.0f, z.z * kmh / 3.6f}, pose);
    }
    // The lane's trigger reports the car's chassis inside it.
    void Inside(GameVehicleId id, RoadLaneId lane) {
        static_cast<PhysXTrigger*>(Trigger(lane)->trigger)->OnTouchBegin(Vehicle(id).m_body.Get());
    }

    // A path through a crossing, priority 1, crossing the paths of the mask.
    static VehicleTriggerMap::Path PathOf(RoadLaneId from, RoadLaneId to, u64 overlaps) {
        VehicleTriggerMap::Path p;
        p.key = (from.Index() << VehicleTriggerMap::PathEnterShift) | to.Index();
        p.overlapMask = overlaps;
        p.priority = 1;
        return p;
    }

    void SetCourse(TrafficAiState& state, std::initializer_list<RoadLaneId> lanes) {
        state.course.Allocate(u32(lanes.size()), MemoryTag());
        u32 i = 0;
        for (RoadLaneId l : lanes) state.course[i++] = Trigger(l);
    }

    // signal(entry, at, exit) returns the global answer and keeps the names.
    void MakeSignal(const char* body = "names = a .. ',' .. b .. ',' .. c; return answer") {
        if (!m_signal.Empty()) m_signal.Release(m_lua.L);
        const std::string script = std::string("function signal(a, b, c) ") + body + " end";
        ASSERT_TRUE(LuaDoString(m_lua, script.c_str(), "signal"));
        lua_getglobal(m_lua.L, "signal");
        m_signal.Acquire(m_lua.L, LuaStackSlot{m_lua.L, -1, 0});
        lua_pop(m_lua.L, 1);
    }
    void SetAnswer(const char* luaValue) {
        const std::string script = std::string("answer = ") + luaValue;
        ASSERT_TRUE(LuaDoString(m_lua, script.c_str(), "answer"));
    }
    std::string GlobalText(const char* name) {
        lua_getglobal(m_lua.L, name);
        const char* s = lua_tostring(m_lua.L, -1);
        std::string out = s ? s : "";
        lua_pop(m_lua.L, 1);
        return out;
    }

    PhysicsMaterial* m_material = nullptr;
    rde::vector<QueueEvent> m_events;
    std::vector<std::string> m_luaErrors;  // messages the script calls reported
    LuaFunctionReference m_signal;
};

}  // namespace tavik::test
