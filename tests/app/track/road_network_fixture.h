#pragma once
// A lesson road network for tests: lanes are box triggers at hand-placed
// poses in a physics scene over the stand-in, linked by the test; the
// vehicles are the headless race fixture's, with poses and velocities the
// tests write.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "physx/physx.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "thread/support.h"
#include "track/vehicle_trigger_map.h"
#include "track/trigger_collection.h"

namespace tavik::test {

class RoadNetworkTest : public RaceTest {
protected:
    RoadNetworkTest() : RaceTest(8) {}

    void SetUp() override {
        RaceTest::SetUp();
        m_api = m_phys.Get().New<PhysXApi>(nullptr, false);
        m_scene = m_phys.Get().New<PhysXScene>(m_phys.Get(), *m_api, nullptr, 1.0 / 60, 0, 0.0, 1);
    }
    void TearDown() override {
        m_map.reset();
        RaceTest::TearDown();
        m_phys.Get().Unwind();
    }

    // A trigger centred at centre with half extents half, its z axis turned
    // by yaw radians about the world y axis (pi/2 turns z onto +x).
    u32 AddTrigger(const char* name, TVec3<float> centre, TVec3<float> half, float yaw = 0.0f) {
        const physx::PxTransform pose(physx::PxVec3(centre.x, centre.y, centre.z),
                                      physx::PxQuat(yaw, physx::PxVec3(0, 1, 0)));
        physx::PxRigidStatic* kit = m_api->GetPhysics()->createRigidStatic(pose);
        auto* t = m_phys.Get().New<PhysXTrigger>(*m_scene, kit, false);
        m_extents.push_back({-half.x, -half.y, -half.z});
        const float* mn = m_extents.back().data();
        m_extents.push_back({half.x, half.y, half.z});
        const float* mx = m_extents.back().data();
        m_triggers.Append(BoxTrigger{t, name, mn, mx});
        return m_triggers.Count() - 1;
    }

    // A lane 10 m long, 4 m wide and 2 m high on its own trigger.
    RoadLaneId AddLane(const char* name, TVec3<float> centre, float yaw = 0.0f, u32 tags = 0) {
        VehicleTriggerMap::Lane lane;
        lane.name = name;
        lane.triggerIndex = AddTrigger(name, centre, {2.0f, 1.0f, 5.0f}, yaw);
        lane.tags = tags;
        m_lanes.push_back(std::move(lane));
        m_next.emplace_back();
        m_previous.emplace_back();
        return RoadLaneId(u32(m_lanes.size()));
    }
    void Link(RoadLaneId from, RoadLaneId to) {
        m_next[from.Index()].push_back(to);
        m_previous[to.Index()].push_back(from);
    }
    VehicleTriggerMap::Lane& LaneRecord(RoadLaneId id) { return m_lanes[id.Index()]; }

    // The map over what was added; built once, after the links.
    VehicleTriggerMap& Map() {
        if (m_map) return *m_map;
        for (u32 i = 0; i < m_lanes.size(); ++i) {
            m_lanes[i].nextLanes = {m_next[i].data(), u32(m_next[i].size())};
            m_lanes[i].previousLanes = {m_previous[i].data(), u32(m_previous[i].size())};
        }
        m_touching.resize(m_capacity);
        m_map = std::make_unique<VehicleTriggerMap>(
            m_triggers, ArrayView<VehicleTriggerMap::Lane>(m_lanes.data(), u32(m_lanes.size())),
            ArrayView<VehicleTriggerMap::IntersectionData>(m_intersections.data(), u32(m_intersections.size())),
            ArrayView<KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>>(m_touching.data(),
                                                                                   u32(m_touching.size())));
        return *m_map;
    }

    // The vehicle touches the lane with those parts.
    void Touch(GameVehicleId id, RoadLaneId lane, u8 parts = VehicleTriggerMap::Body) {
        LaneRecord(lane).vehicles.push_back(VehicleTouch{u16(id.Index()), parts, 0});
        if (m_touching.size() < m_capacity) m_touching.resize(m_capacity);
        m_touching[id.Index()].push_back({lane, {parts}});
    }
    void Untouch(RoadLaneId lane) { LaneRecord(lane).vehicles.clear(); }

    HeapScope m_phys{8u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
    TriggerCollection m_triggers;
    std::deque<std::array<float, 3>> m_extents;
    std::vector<VehicleTriggerMap::Lane> m_lanes;
    std::deque<std::vector<RoadLaneId>> m_next, m_previous;
    std::vector<VehicleTriggerMap::IntersectionData> m_intersections;
    std::vector<KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>> m_touching;
    std::unique_ptr<VehicleTriggerMap> m_map;
};

}  // namespace tavik::test
