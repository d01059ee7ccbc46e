/*
 * Keeps one staging record and copies it whole into a named shared-memory view whenever game time
 * reaches a new millisecond. Push feeds the readout through the motion helpers, whose filters,
 * skid values and flight timer live in m_state, then converts the results to the record's compact
 * units. Pause rewrites the same staging record, so fields it leaves alone, such as pose, gear and
 * rpm, keep their last driven values. Both return early unless the staging record and the view
 * exist, which is what lets Publish copy without checks.
 */
#include "motion/shared_memory_motion_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "motion/motion_values.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/service_life.h"
#include "tavik/core/shared_memory.h"
#include "tavik/input/controller_feedback.h"

namespace tavik {

namespace {

void Put3(float (&out)[3], const TVec4<float>& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Without feedback each of these fields is zeroed, because the staging record would otherwise
// repeat the last effect.
void WriteFeedback(MotionSample& s, const VehicleFeedbackEffects* feedback) {
    if (!feedback) {
        s.smallVibration = s.bigVibration = 0.0f;
        s.steeringForce = 0;
        s.steeringDamping = s.steeringSlip = s.steeringBumpy = 0;
        s.steeringSquareWaveMagnitude = s.steeringSquareWavePeriod = 0;
        return;
    }
    const motion::FeedbackValues f = motion::ReadFeedback(*feedback);
    s.smallVibration = motion::Clamp(f.smallVibration, 0.0f, 1.0f);
    // The sum can exceed the range: bumpiness 0.7 and square wave 0.6 make 1.3, which is stored as
    // 1.
    s.bigVibration = motion::Clamp(f.bumpiness + f.squareWaveMagnitude, 0.0f, 1.0f);
    // Clamped before the cast, since converting a float outside the range of s8 is undefined; the
    // cast then drops the fraction, so 63.9 becomes 63.
    s.steeringForce = s8(motion::Clamp(f.steeringForce, -127.0f, 127.0f));
    s.steeringDamping = motion::Byte(f.steeringDamping * 100.0f);
    s.steeringSlip = motion::Byte(f.steeringSlip * 100.0f);
    s.steeringBumpy = motion::Byte(f.bumpiness * 100.0f);
    s.steeringSquareWaveMagnitude = motion::Byte(f.squareWaveMagnitude * 100.0f);
    s.steeringSquareWavePeriod = motion::Byte(f.squareWavePeriod);
}

}  // namespace

SharedMemoryMotionOutput::SharedMemoryMotionOutput(Scope& scope, const char* mappingName) {
    internal::ReportServiceLife("SharedMemoryMotionOutput", this, true);
    m_sample = scope.New<MotionSample>();
    m_mapping = SharedMemory::New(scope, mappingName, MotionSample::kSize);
    if (m_mapping && !m_mapping->view) printf("Could not create file mapping object (%d).\n", m_mapping->error);
    if (!m_sample || !m_mapping || !m_mapping->view) return;
    MotionSample& s = *m_sample;
    memset(&s, 0, sizeof(s));
    s.size = MotionSample::kSize;
    memcpy(s.tag, "KOv1", 4);
    // A reader that opens the mapping before the first tick finds a complete, paused record with
    // identity axes instead of zero-length ones.
    s.flags = motion_flags::Paused;
    s.xAxis[0] = s.yAxis[1] = s.zAxis[2] = 1.0f;
    Publish();
}

SharedMemoryMotionOutput::~SharedMemoryMotionOutput() {
    internal::ReportServiceLife("SharedMemoryMotionOutput", this, false);
}

void SharedMemoryMotionOutput::Publish() { memcpy(m_mapping->view, m_sample.Get(), MotionSample::kSize); }

void SharedMemoryMotionOutput::Pause(double time) {
    if (!m_sample || !m_mapping || !m_mapping->view) return;
    // Runs ahead of the duplicate test so that the filter state learns of the pause even when no
    // record is written.
    m_state.Pause(time);
    MotionSample& s = *m_sample;
    const u64 ms = motion::Milliseconds(time);
    // A repeated pause in the same millisecond adds nothing. If the last record was a driven one,
    // the flag still has to change, so that case goes on.
    if (ms == s.timeMs && (s.flags & motion_flags::Paused)) return;
    s.timeMs = ms;
    s.timeAfterResumeMs = 0;
    s.flags |= motion_flags::Paused;
    // Velocities and accelerations: offsets 20 to 67.
    memset(s.localLinearVelocity, 0,
           offsetof(MotionSample, localCenterOfMass) - offsetof(MotionSample, localLinearVelocity));
    s.throttle = s.brake = s.clutch = 0;
    s.smallVibration = s.bigVibration = 0.0f;
    Publish();
}

void SharedMemoryMotionOutput::Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) {
    if (!m_sample || !m_mapping || !m_mapping->view || !data.readout) return;
    const MotionVehicleReadout& r = *data.readout;
    // The frame is stepped before the millisecond test, so the smoothing sees ticks that publish
    // nothing. StepSkids and StepFlight come after it and advance with published records.
    const motion::Frame f = motion::StepFrame(m_state, data, r, camera, time);

    MotionSample& s = *m_sample;
    const u64 ms = motion::Milliseconds(time);
    if (ms == s.timeMs) return;
    s.timeMs = ms;
    // Whole milliseconds, fraction dropped: 0.0625 s is 62.5 ms and is stored as 62.
    s.timeAfterResumeMs = motion::Int32(std::trunc(double(f.afterResume) * 1000.0));
    s.flags &= ~motion_flags::Paused;
    Put3(s.localLinearVelocity, f.localLinearVelocity);
    Put3(s.localAngularVelocity, f.localAngularVelocity);
    Put3(s.localLinearAcceleration, m_state.smoothedLinearAcceleration);
    Put3(s.localAngularAcceleration, m_state.smoothedAngularAcceleration);
    Put3(s.localCenterOfMass, f.localCenterOfMass);
    Put3(s.localCameraPosition, f.localCamera);
    Put3(s.xAxis, f.pose.rows[0]);
    Put3(s.yAxis, f.pose.rows[1]);
    Put3(s.zAxis, f.pose.rows[2]);
    Put3(s.position, f.pose.rows[3]);
    s.throttle = motion::Percent(r.throttle);
    s.brake = motion::Percent(r.brake);
    s.clutch = motion::Percent(r.clutch);
    s.gear = u8(r.gear);
    s.rpm = r.rpm;
    s.maxRpm = r.maxRpm;
    s.kmh = r.speed;
    s.downforceReduction = motion::Percent(data.air);
    s.rocketBooster = motion::Percent(data.boost);
    s.maxSteerAngle = motion::SteerMaxRadians(r.maxSteerDegrees);
    s.steerInput = r.steerInput;
    s.steerAngle = r.steerAngle;
    s.wheelBase = f.wheelBase;

    s.leftGround = u8(f.left);
    s.rightGround = u8(f.right);
    motion::StepSkids(m_state, r, f);
    for (u32 i = 0; i < 4; ++i) s.skid[i] = motion::Byte(std::trunc(m_state.skid[i]));

    // Plain assignment discards the previous record's flags, so RaceDataValid must be set again
    // below on each tick that has race data.
    s.flags = motion::Flags(r, f) | motion_flags::FrontWheelDrive | motion_flags::RearWheelDrive;
    WriteFeedback(s, data.feedback);

    // Without race data the race fields keep their last values.
    if (const MotionOutputRaceData* race = data.race) {
        s.flags |= motion_flags::RaceDataValid;
        s.racePosition = u8(race->position);
        s.numCompetitors = u8(race->competitors);
        s.currentLap = u8(race->lap);
        s.numLaps = u8(race->laps);
        s.currentLapTimeMs = motion::LapMilliseconds(race->currentLapTime);
        s.bestLapTimeMs = motion::LapMilliseconds(race->bestLapTime);
        s.lastLapTimeMs = motion::LapMilliseconds(race->lastLapTime);
    }

    // One elapsed time serves both fields: 1.5 s with airMode set gives 1500 flying and 0 since
    // landing, and without it the two swap.
    const s32 since = motion::Int32(std::trunc(motion::StepFlight(m_state, data.airMode, time) * 1000.0));
    s.timeFlyingMs = data.airMode ? since : 0;
    s.timeSinceLandingMs = data.airMode ? 0 : since;
    Publish();
}

}  // namespace tavik
