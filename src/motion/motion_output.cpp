#include "tavik/motion/motion_output.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/service_life.h"

namespace tavik {

MotionOutputWeb::MotionOutputWeb() { internal::ReportServiceLife("MotionOutputWeb", this, true); }
MotionOutputWeb::~MotionOutputWeb() { internal::ReportServiceLife("MotionOutputWeb", this, false); }

MotionOutputImpl::MotionOutputImpl(Scope& scope, s32 mode, JobPool&, bool withWeb) : m_mode(mode) {
    if (withWeb) m_web = scope.New<MotionOutputWeb>();
    tqAssertMsg(mode >= MotionMode::None && mode <= MotionMode::vJoy_2DOF, "false");
    // Reported once whole: its outputs, made first, are released after it.
    internal::ReportServiceLife("MotionOutput", this, true);
}

MotionOutputImpl::~MotionOutputImpl() { internal::ReportServiceLife("MotionOutput", this, false); }

void MotionOutput::Pause(double time) {
    auto* self = static_cast<MotionOutputImpl*>(this);
    if (self->m_output) self->m_output->Pause(time);
}

MotionOutputWeb* MotionOutput::GetWebOutput() const { return static_cast<const MotionOutputImpl*>(this)->m_web.Get(); }

}  // namespace tavik
