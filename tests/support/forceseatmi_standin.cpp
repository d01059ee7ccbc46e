// Stands in for the ForceSeatMI SDK library in tests: the ten entry points,
// one SDK object, motion control that begins and ends on it, and every call
// reported to the sink the test installs.
// Variants: TAVIK_FSMI_NO_ENTRY leaves ForceSeatMI_SendTactileFeedbackEffects
// out; TAVIK_FSMI_NO_BEGIN refuses to begin motion control.
#include "forceseatmi/forceseatmi.h"
#include "support/forceseatmi_standin.h"

// C linkage keeps the exported names unmangled, so a lookup by plain name finds them; default
// visibility exports them even from a build that hides symbols.
#define tqSTANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ForceSeatStandinSink s_sink = nullptr;
int s_object = 0;
// Control begins only on a known handle; deleting that handle clears both flags, so a later Create
// starts without control.
bool s_created = false;
bool s_inControl = false;

void Report(const char* call, const void* record = nullptr, std::uint32_t size = 0) {
    if (s_sink) s_sink(call, record, size);
}

// Every Create returns the same address, so a handle kept from before a Delete counts as known
// again after the next Create.
bool Known(FSMI_Handle api) { return s_created && api == &s_object; }

}  // namespace

tqSTANDIN_EXPORT void ForceSeatStandin_SetSink(ForceSeatStandinSink sink) { s_sink = sink; }

tqSTANDIN_EXPORT FSMI_Handle ForceSeatMI_Create() {
    Report("Create");
    s_created = true;
    return &s_object;
}

tqSTANDIN_EXPORT void ForceSeatMI_Delete(FSMI_Handle api) {
    Report("Delete");
    if (Known(api)) s_created = s_inControl = false;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_BeginMotionControl(FSMI_Handle api) {
    Report("Begin");
#ifdef TAVIK_FSMI_NO_BEGIN
    (void)api;
    return 0;
#else
    // Assigned, not merely set: beginning on an unknown handle also drops control already held.
    s_inControl = Known(api);
    return s_inControl;
#endif
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_EndMotionControl(FSMI_Handle api) {
    Report("End");
    // Read before the flag is cleared, so a second End in a row returns 0. The flag is cleared for
    // an unknown handle too.
    const bool was = Known(api) && s_inControl;
    s_inControl = false;
    return was;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_GetPlatformInfoEx(FSMI_Handle, FSMI_PlatformInfo*, std::uint32_t,
                                                         std::uint32_t) {
    Report("GetPlatformInfoEx");
    return 0;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_SendTelemetry(FSMI_Handle api, const ForceSeatTelemetry* telemetry) {
    // The null test must come before structSize is read. A size that differs at all is refused,
    // and the sink then gets no record.
    if (!Known(api) || !s_inControl || !telemetry || telemetry->structSize != sizeof(ForceSeatTelemetry)) {
        Report("Send refused");
        return 0;
    }
    // The sink gets the caller's own pointer, not a copy.
    Report("Send", telemetry, sizeof(ForceSeatTelemetry));
    return 1;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_SendTopTablePosLog(FSMI_Handle, const FSMI_TopTablePositionLogical*) {
    Report("SendTopTablePosLog");
    return 0;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_SendTopTablePosPhy(FSMI_Handle, const FSMI_TopTablePositionPhysical*) {
    Report("SendTopTablePosPhy");
    return 0;
}

tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_SendTopTableMatrixPhy(FSMI_Handle, const FSMI_TopTableMatrixPhysical*) {
    Report("SendTopTableMatrixPhy");
    return 0;
}

#ifndef TAVIK_FSMI_NO_ENTRY
tqSTANDIN_EXPORT FSMI_Bool ForceSeatMI_SendTactileFeedbackEffects(FSMI_Handle, const FSMI_TactileFeedbackEffects*) {
    Report("SendTactileFeedbackEffects");
    return 0;
}
#endif
