/*
 * Drives a motion seat through the ForceSeatMI SDK. The constructor loads the SDK, creates its
 * object and starts motion control; if loading or creation fails, m_api is not set. While m_active
 * is set, Push turns the vehicle's readout into a running record and Pause makes a paused one, and
 * both send it at once. The destructor undoes the steps in reverse: end control, delete the
 * object, release the SDK.
 */
#include "motion/forceseat.h"

#include <algorithm>
#include <cmath>

#include "motion/motion_frame.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/service_life.h"

namespace tavik {
namespace {

// Truncated towards zero; out of range (or not a number) saturates, 0 for NaN.
std::uint32_t TruncatedU32(double v) {
    if (!(v > 0.0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(v);
}

std::uint8_t Pedal(float v) {
    // std::clamp lets NaN through, and converting that to an integer is undefined. Otherwise 0.256
    // becomes 26.1 and is cut to 26.
    if (std::isnan(v)) return 0;
    return std::uint8_t(std::clamp(v * 100.0f + 0.5f, 0.0f, 100.0f));
}

ForceSeatTelemetry Record(std::uint32_t mask, std::uint8_t state, double time) {
    // Zeroed first, so the fields a paused record does not fill are 0.
    ForceSeatTelemetry r{};
    r.structSize = sizeof(ForceSeatTelemetry);
    r.mask = mask;
    r.state = state;
    r.timeMs = TruncatedU32(time * 1000.0);
    return r;
}

}  // namespace

ForceSeat::ForceSeat() {
    internal::ReportServiceLife("ForceSeat", this, true);
    auto api = std::make_unique<ForceSeatApi>();
    if (!ForceSeatMI_LoadApi(*api)) return;
    api->handle = api->ForceSeatMI_Create();
    // Without an SDK object nothing can be sent or ended.
    if (!api->handle) {
        ForceSeatMI_ReleaseApi(*api);
        return;
    }
    m_api = std::move(api);
    m_active = m_api->ForceSeatMI_BeginMotionControl(m_api->handle) != 0;
}

ForceSeat::~ForceSeat() {
    if (m_api) {
        if (m_api->ForceSeatMI_EndMotionControl) m_api->ForceSeatMI_EndMotionControl(m_api->handle);
        if (m_api->ForceSeatMI_Delete) m_api->ForceSeatMI_Delete(m_api->handle);
        ForceSeatMI_ReleaseApi(*m_api);
    }
    internal::ReportServiceLife("ForceSeat", this, false);
}

ForceSeatTelemetry ForceSeat::RunningRecord(const MotionVehicleReadout& vehicle, double time) {
    ForceSeatTelemetry r = Record(FSMI_TEL_RUNNING_MASK, FSMI_STATE_RUNNING, time);
    r.rpm = TruncatedU32(vehicle.rpm);
    r.maxRpm = TruncatedU32(vehicle.maxRpm);
    const Mat4 inversePose = InverseRigid(vehicle.pose);
    const TVec4<float> w = motion::ToVehicleFrame(inversePose, vehicle.angularVelocity);
    const TVec4<float> v = motion::ToVehicleFrame(inversePose, vehicle.linearVelocity);
    // Angular velocity goes in as y, x, z, linear velocity below as x, y, z.
    r.angularVelocity[0] = w.y;
    r.angularVelocity[1] = w.x;
    r.angularVelocity[2] = w.z;
    r.velocity[0] = v.x;
    r.velocity[1] = v.y;
    r.velocity[2] = v.z;
    r.throttle = Pedal(vehicle.throttle);
    r.brake = Pedal(vehicle.brake);
    r.clutch = Pedal(vehicle.clutch);
    // The low byte alone is kept: a gear of -1 is sent as 255.
    r.gear = std::uint8_t(vehicle.gear & 0xFF);
    const TVec4<float>& position = vehicle.pose.rows[3];
    r.position[0] = position.x;
    r.position[1] = position.y;
    r.position[2] = position.z;
    return r;
}

ForceSeatTelemetry ForceSeat::PausedRecord(double time) {
    return Record(FSMI_TEL_PAUSED_MASK, FSMI_STATE_PAUSED, time);
}

void ForceSeat::Push(const MotionOutputVehicleData& data, const TVec3<float>&, double time) {
    // The constructor sets m_active after m_api, so this one test also covers the m_api pointer
    // used below.
    if (!m_active || !data.readout) return;
    const ForceSeatTelemetry record = RunningRecord(*data.readout, time);
    m_api->ForceSeatMI_SendTelemetry(m_api->handle, &record);
}

void ForceSeat::Pause(double time) {
    if (!m_active) return;
    const ForceSeatTelemetry record = PausedRecord(time);
    m_api->ForceSeatMI_SendTelemetry(m_api->handle, &record);
}

}  // namespace tavik
