#include "tavik/motion/motion_output.h"

#include "motion/forceseat.h"
#include "motion/vjoy_motion_output.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/service_life.h"
#include "tavik/motion/motor_converters.h"

namespace tavik {

MotionOutputWeb::MotionOutputWeb() { internal::ReportServiceLife("MotionOutputWeb", this, true); }
MotionOutputWeb::~MotionOutputWeb() { internal::ReportServiceLife("MotionOutputWeb", this, false); }

void MotionOutputWeb::Push(const MotionOutputVehicleData&, const TVec3<float>&, double time) {
    ++m_pushes;
    m_paused = false;
    m_lastTime = time;
}

void MotionOutputWeb::Pause(double time) {
    m_paused = true;
    m_lastTime = time;
}

void MotionOutputWeb::SetPendingConfig(const char* text) {
    FutexLock lock(m_lock);
    m_pendingConfig = text ? text : "";
}

bool MotionOutputWeb::TakePendingConfig(rde::string& out) {
    FutexLock lock(m_lock);
    if (m_pendingConfig.empty()) return false;
    out = m_pendingConfig;
    m_pendingConfig = "";
    return true;
}

void MotionOutputWeb::PostMessage(const char* text) {
    FutexLock lock(m_lock);
    m_outgoing.push_back(rde::string(text));
}

void MotionOutputWeb::TakeMessages(rde::vector<rde::string>& out) {
    FutexLock lock(m_lock);
    out.clear();
    out.swap(m_outgoing);
}

MotionOutputImpl::MotionOutputImpl(Scope& scope, s32 mode, JobPool&, bool withWeb) : m_mode(mode) {
    if (withWeb) m_web = scope.New<MotionOutputWeb>();
    tqAssertMsg(mode >= MotionMode::None && mode <= MotionMode::vJoy_2DOF, "false");
    if (mode == MotionMode::ForceSeat) m_output = scope.New<ForceSeat>();
    if (mode == MotionMode::vJoy_2DOF) {
        m_converter = scope.New<Telemetry2Motor_2DOF_KorvoVehicleEffects>();
        m_output = scope.New<VJoyMotionOutput>(m_converter->Callables());
    }
    // Reported once whole: its outputs, made first, are released after it.
    internal::ReportServiceLife("MotionOutput", this, true);
}

MotionOutputImpl::~MotionOutputImpl() { internal::ReportServiceLife("MotionOutput", this, false); }

void MotionOutput::Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) {
    auto* self = static_cast<MotionOutputImpl*>(this);
    if (self->m_output) self->m_output->Push(data, camera, time);
}

void MotionOutput::Pause(double time) {
    auto* self = static_cast<MotionOutputImpl*>(this);
    if (self->m_output) self->m_output->Pause(time);
}

MotionOutputWeb* MotionOutput::GetWebOutput() const { return static_cast<const MotionOutputImpl*>(this)->m_web.Get(); }

}  // namespace tavik
