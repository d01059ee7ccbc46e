// Debug markers: names on GPU work for the frame profiler (immediate context)
// and for PIX (immediate context, while a capture tool is attached).
#include "d3d9perf/d3d9perf.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

namespace tavik::gx {

namespace {

constexpr D3DCOLOR kMarkerColour = 0x00FF0000;
// The longest name handed to PIX; longer ones are cut to it.
constexpr u32 kMarkerChars = 254;

constinit Atomic s_perDrawMarkers{0};

bool IsImmediate(const BaseContextD11& ctx) { return &ctx == &ctx.m_owner->m_immediate; }

// The PIX half of a marker: only the immediate context talks to the
// capture tool, and only while it is attached.
void PixMarker(const BaseContextD11& ctx, const char* name) {
    if (!IsImmediate(ctx) || !D3DPERF_GetStatus()) return;
    if (!name) {
        D3DPERF_EndEvent();
        return;
    }
    // On the stack: deferred work on other threads never shares it.
    WCHAR wide[kMarkerChars + 1];
    u32 n = 0;
    for (; n < kMarkerChars && name[n]; ++n) wide[n] = WCHAR(u8(name[n]));
    wide[n] = 0;
    D3DPERF_BeginEvent(kMarkerColour, wide);
}

}  // namespace

bool PerDrawMarkersEnabled() { return s_perDrawMarkers != 0; }
void SetPerDrawMarkersEnabled(bool enabled) { s_perDrawMarkers = enabled ? 1 : 0; }

void Submit_DebugMarker_(GpuContextD11& ctx, const char* name) {
    if (name) ctx.lastMarker = name;
    if (FrameProfilerD11* profiler = ctx.activeProfiler) {
        // Only the immediate context times its markers.
        if (tqVerifyMsg(IsImmediate(ctx), "(void*)&output == (void*)output.m_owner.m_immediate")) {
            if (name)
                profiler->PushEvent(ctx, name);
            else
                profiler->PopEvent(ctx);
        }
    }
    PixMarker(ctx, name);
}

void Submit_DebugMarker(BaseContextD11& ctx, const char* name) {
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Graphics:
            Submit_DebugMarker_(static_cast<GpuContextD11&>(ctx), name);
            return;
        case ContextType::Compute:
        case ContextType::Dma:
            if (name) ctx.lastMarker = name;
            PixMarker(ctx, name);
            return;
    }
    tqAssertMsg(false, "false");
}

DebugMarkerScope::DebugMarkerScope(BaseContextD11& ctx, const char* name) : context(&ctx), active(true) {
    // A null name would pop instead of push: the scope's end would then pop
    // what an outer scope opened.
    Submit_DebugMarker(ctx, name ? name : "");
}

DebugMarkerScope::~DebugMarkerScope() {
    if (active) Submit_DebugMarker(*context, nullptr);
}

}  // namespace tavik::gx

// --- Markers of renderers ------------------------------------------------------

namespace tavik::gx {

void Submit_DebugMarker_(GpuContext& context, const char* name) {
    Submit_DebugMarker(static_cast<BaseContextD11&>(context), name);
}

GpuMarkerScope::GpuMarkerScope(GpuContext& context, const char* name) : m_context(context) {
    // A null name would pop what an outer scope pushed.
    Submit_DebugMarker_(context, name ? name : "");
}

GpuMarkerScope::~GpuMarkerScope() { Submit_DebugMarker_(m_context, nullptr); }

}  // namespace tavik::gx
