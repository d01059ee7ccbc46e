#pragma once
// Named GPU markers around work a renderer records on a graphics context:
// the frame profiler times them on the immediate context and capture tools
// show them. Passes already mark themselves; these name a group of passes.
#include "tavik/gx/dma_context.h"

namespace tavik::gx {

// A name pushes a marker, null pops the last one.
void Submit_DebugMarker_(GpuContext& context, const char* name);

// Pushes a marker and pops it when the scope ends.
class GpuMarkerScope {
public:
    GpuMarkerScope(GpuContext& context, const char* name);
    ~GpuMarkerScope();
    GpuMarkerScope(const GpuMarkerScope&) = delete;
    GpuMarkerScope& operator=(const GpuMarkerScope&) = delete;

private:
    GpuContext& m_context;
};

}  // namespace tavik::gx
