/*
 * Builds the motion output chosen by mode, plus an optional web output, and passes each vehicle
 * update and pause on to whichever of the two exist. Both can run side by side, and either may be
 * absent.
 */
#include "tavik/motion/motion_output.h"

#include "motion/forceseat.h"
#include "motion/motum_output.h"
#include "motion/shared_memory_motion_output.h"
#include "motion/vjoy_motion_output.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/service_life.h"

namespace tavik {

MotionOutputImpl::MotionOutputImpl(Scope& scope, s32 mode, JobPool& jobPool, bool withWeb) : m_mode(mode) {
    if (withWeb) m_web = scope.New<MotionOutputWeb>();
    // None leaves m_output empty, which Push and Pause test for. An unknown mode asserts and
    // creates no output either.
    switch (mode) {
        case MotionMode::None:
            break;
        case MotionMode::SharedMemory:
            m_output = scope.New<SharedMemoryMotionOutput>(scope);
            break;
        case MotionMode::Motum_PipeNoWait:
        case MotionMode::Motum_PipeLowLatency:
        case MotionMode::Motum_SharedMemory:
            m_output = scope.New<MotumOutput>(scope, mode, jobPool);
            break;
        case MotionMode::ForceSeat:
            m_output = scope.New<ForceSeat>();
            break;
        case MotionMode::vJoy_2DOF:
            // The converter has to exist before the vJoy output, whose constructor takes its
            // callables.
            m_converter = scope.New<Telemetry2Motor_2DOF_KorvoVehicleEffects>();
            m_output = scope.New<VJoyMotionOutput>(m_converter->Callables());
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
    // Reported once whole: its outputs, made first, are released after it.
    internal::ReportServiceLife("MotionOutput", this, true);
}

MotionOutputImpl::~MotionOutputImpl() { internal::ReportServiceLife("MotionOutput", this, false); }

// The cast is valid only while the object really is a MotionOutputImpl, so no other class may
// derive from MotionOutput and use these methods.
void MotionOutput::Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) {
    auto* self = static_cast<MotionOutputImpl*>(this);
    if (self->m_output) self->m_output->Push(data, camera, time);
    if (self->m_web) self->m_web->Push(data, camera, time);
}

void MotionOutput::Pause(double time) {
    auto* self = static_cast<MotionOutputImpl*>(this);
    if (self->m_output) self->m_output->Pause(time);
    if (self->m_web) self->m_web->Pause(time);
}

// Null when the web output was not requested. Otherwise the pointer refers to the web output's own
// handler and is valid no longer than that.
const WebHandlerType* MotionOutput::GetWebHandler() const {
    const MotionOutputWeb* web = GetWebOutput();
    return web ? &web->WebHandler() : nullptr;
}

MotionOutputWeb* MotionOutput::GetWebOutput() const { return static_cast<const MotionOutputImpl*>(this)->m_web.Get(); }

}  // namespace tavik
