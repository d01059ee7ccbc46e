/*
 * Builds a fixed-size record from the vehicle readout and offers it by two routes: a queue that a
 * pipe drains through Pop, and a direct copy into a mapped view. Push caches the pose and centre
 * of mass, and Pause resends them with zero velocities, so a paused rig keeps its last attitude.
 * Both finish with the pipe's Update, after any new sample is queued.
 */
#include "motion/motum_output.h"

#include <cstdio>
#include <cstring>

#include "motion/motion_frame.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/service_life.h"
#include "tavik/core/shared_memory.h"

namespace tavik {

bool MotumDataSource::Pop(PopCallback callback, void* context) {
    Sample sample;
    if (!m_queue.TryPop(sample)) return false;
    callback(sizeof(sample), &sample, context);
    return true;
}

MotumOutput::MotumOutput(Scope& scope, s32 mode, JobPool& jobPool, const char* name) : m_mode(mode) {
    internal::ReportServiceLife("MotumOutput", this, true);
    m_whrQueue = scope.New<MotumDataSource>(scope);
    if (mode == MotionMode::Motum_PipeNoWait || mode == MotionMode::Motum_PipeLowLatency) {
        // The pipe holds a reference to the queue as its producer, so the queue has to exist
        // first.
        if (m_whrQueue)
            m_pipe = NamedPipeOutput::New(scope, name, jobPool, *m_whrQueue, mode == MotionMode::Motum_PipeLowLatency);
    } else if (mode == MotionMode::Motum_SharedMemory) {
        m_mapping = SharedMemory::New(scope, name, sizeof(MotumDataSource::Sample));
        if (m_mapping && !m_mapping->view) printf("Could not create file mapping object (%d).\n", m_mapping->error);
    }
}

MotumOutput::~MotumOutput() { internal::ReportServiceLife("MotumOutput", this, false); }

// A pipe counts as producing while it is connected or has just sent, so no sample is queued for an
// absent client. The mapping has no such status and is written on every tick.
bool MotumOutput::Producing() const {
    if (m_mode == MotionMode::Motum_SharedMemory) return true;
    if (!m_pipe) return false;
    const PipeStatus status = m_pipe->GetStatus();
    return status == PipeStatus::Connected || status == PipeStatus::Sent;
}

void MotumOutput::Send(const TVec4<float>& linear, const TVec4<float>& angular, double time) {
    MotumDataSource::Sample s;
    memset(&s, 0, sizeof(s));
    // Four bytes are copied without the terminator; a reader must not treat the tag as a C string.
    memcpy(s.tag, m_mode == MotionMode::Motum_PipeLowLatency ? "MER2" : "MERV", 4);
    const TVec4<float>* vectors[3] = {&linear, &angular, &m_lastCenterOfMass};
    float* outs[3] = {s.linearVelocity, s.angularVelocity, s.centerOfMass};
    for (int i = 0; i < 3; ++i) {
        outs[i][0] = vectors[i]->x;
        outs[i][1] = vectors[i]->y;
        outs[i][2] = vectors[i]->z;
    }
    memcpy(s.pose, m_lastPose.rows, sizeof(s.pose));
    s.time = time;
    tqAssertMsg(m_mode != 0, "g_motionMode");
    // The push result is ignored: a full queue drops the sample, while a mapped view still
    // receives it.
    if (tqVerifyMsg(m_whrQueue, "m_whrQueue")) m_whrQueue->Push(s);
    if (m_mapping && m_mapping->view) memcpy(m_mapping->view, &s, sizeof(s));
}

void MotumOutput::Push(const MotionOutputVehicleData& data, const TVec3<float>&, double time) {
    if (Producing() && data.readout) {
        const MotionVehicleReadout& r = *data.readout;
        m_lastPose = r.pose;
        const Mat4 inverse = InverseMat4(r.pose);
        m_lastCenterOfMass = {r.centerOfMass.x, r.centerOfMass.y, r.centerOfMass.z, 0.0f};
        Send(motion::ToVehicleFrame(inverse, r.linearVelocity), motion::ToVehicleFrame(inverse, r.angularVelocity),
             time);
    }
    if (m_pipe) m_pipe->Update();
}

void MotumOutput::Pause(double time) {
    if (Producing()) Send({}, {}, time);
    if (m_pipe) m_pipe->Update();
}

}  // namespace tavik
