// The traffic AI's frame: a round-robin share of the drivers think, every
// driver acts, and drivers whose course is done or whose vehicle has gone
// are released back to the pool.
#include <cmath>

#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tutorial/road_network_analysis.h"
#include "tutorial/traffic_vehicle_read.h"
#include "tutorial/trafficai.h"

namespace tavik {

namespace {

// Far above any frame's share; keeps the conversion to a count defined.
constexpr float kTrafficMaxThinks = 100000.0f;
constexpr float kTrafficKmhToMs = 0.2777778f;

}  // namespace

u32 TrafficAi::ThinksPerFrame(u32 drivers, float dt) {
    if (!std::isfinite(dt)) return 1;  // a count from it would be undefined
    // Ten thinks per driver per second, written as the rate it derives from.
    const float thinks = 10.0f / (1.0f / (float(drivers) * dt));
    if (!(thinks >= 1.0f)) return 1;  // dt 0 or negative
    return u32(std::ceil(thinks < kTrafficMaxThinks ? thinks : kTrafficMaxThinks));
}

void TrafficAi::ReleaseDriver(u32 index) {
    if (!tqVerifyMsg(index < m_vehicleState.size(), "index < m_vehicleState.size()")) return;
    const size_t next = m_nextToThink ? size_t(m_nextToThink - m_vehicleState.begin()) : m_vehicleState.size();
    m_vehicles->SetVehicleActive(m_vehicleState[index].vehicleId, false, false);
    m_vehicleState.erase(m_vehicleState.begin() + index);
    if (!m_nextToThink) return;
    // A later driver moved up by one; the erased one's place now holds its
    // follower (or is the end).
    m_nextToThink = m_vehicleState.begin() + (next > index ? next - 1 : next);
}

void TrafficAi::Clear() {
    for (const TrafficAiState& s : m_vehicleState) m_vehicles->SetVehicleActive(s.vehicleId, false, false);
    m_vehicleState.clear();
    m_nextToThink = nullptr;
}

void TrafficAi::Update(float dt, UserInputs& inputs, VehicleTriggerMap* map, LuaState& lua,
                       const LuaFunctionReference* signal, RoadNetworkAnalysis* analysis) {
    if (m_vehicleState.empty() || !map) return;
    GameVehicleSystem& vehicles = *m_vehicles;
    m_queueEvents.clear();
    // A frame time that is not a number runs no timers.
    const float stepDt = std::isfinite(dt) ? dt : 0.0f;

    const u32 thinks = ThinksPerFrame(u32(m_vehicleState.size()), dt);
    for (u32 n = 0; n < thinks; ++n) {
        tqPROFILE_ZONE("AiTrafficPlan");
        if (m_vehicleState.empty()) break;
        if (!m_nextToThink || m_nextToThink >= m_vehicleState.end()) m_nextToThink = m_vehicleState.begin();
        if (!tqVerifyMsg(m_nextToThink >= m_vehicleState.begin() && m_nextToThink < m_vehicleState.end(),
                         "m_nextToThink >= m_vehicleState.begin() && m_nextToThink < m_vehicleState.end()"))
            break;
        const u32 index = u32(m_nextToThink - m_vehicleState.begin());
        TrafficAiState& state = *m_nextToThink;
        if (!vehicles.IsVehicleVisible(state.vehicleId) || state.course.Length() == 0) {
            ReleaseDriver(index);
            continue;
        }
        if (state.thinkCount % 4 == 0 || !state.initialised)
            TrafficAiState::GenerateLookAhead(state, state.speedLimit, *map, vehicles);
        if (state.thinkCount % 2 == 0 || !state.initialised)
            TrafficAiState::AdjustLookAhead(state, *map, lua, signal, vehicles, m_queueEvents);
        TrafficAiState::AdjustForOtherVehicles(state, stepDt, vehicles, m_vehicleState, m_queueEvents);
        state.thinkCount += 1;
        if (!state.initialised) {
            state.initialised = true;
            PhysicsDynamicActor* body = vehicles.GetDynamicActor(state.vehicleId);
            if (!body) {
                ReleaseDriver(index);
                continue;
            }
            TrafficSetVelocity(*body, body->GetTransform().rows[2], state.adjustedSpeed * kTrafficKmhToMs);
        } else {
            state.age += stepDt;
        }
        m_nextToThink = m_vehicleState.begin() + index + 1;
    }

    if (analysis && !m_queueEvents.empty())
        analysis->ReportQueueEvents(ArrayView<const QueueEvent>(m_queueEvents.begin(), u32(m_queueEvents.size())));

    tqPROFILE_ZONE("AiTrafficAct");
    for (u32 i = 0; i < m_vehicleState.size();) {
        TrafficAiState& state = m_vehicleState[i];
        const GameVehicle* v = vehicles.Find(state.vehicleId);
        if (v && v->m_activeVisual && state.course.Length() != 0 &&
            TrafficAiState::React(state, stepDt, inputs, vehicles)) {
            ++i;
            continue;
        }
        ReleaseDriver(i);
    }
}

}  // namespace tavik
