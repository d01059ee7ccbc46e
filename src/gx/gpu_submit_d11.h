#pragma once
// Draw and dispatch submission on a Direct3D 11 context: render targets,
// compiled draw and dispatch items, and debug markers. Each context caches
// what it has bound (gpu_context_d11.h) and issues only the kit calls whose
// state changed. All of it runs on the context's owner thread.
#include "gx/gpu_context_d11.h"

namespace tavik::gx {

struct DrawItem;
struct ResourceTable;

// Binds the pass's colour and depth targets, clears what the command asks
// for and sets the viewport. An empty pass unbinds every target.
void Submit_RenderTargets(GpuContextD11& ctx, const RenderPass& pass, const ClearCommand& clear);
// Resolves the render targets bound on a context and unbinds them.
void Submit_Resolve(BaseContextD11& ctx);

// Executes one compiled draw item: binds what differs from the cache, then
// draws. A draw that would read outside its buffers, or that lacks a slot
// its program requires, is logged once and skipped.
void Submit_Draw(GpuContextD11& ctx, const DrawItem& item);

// Dispatch items, in this order per item. A compute or graphics context.
// A program or binding fault marks the dispatch to be skipped; the next
// Submit_Dispatch consumes the mark.
void Submit_ComputeShaderPrograms(BaseContextD11& ctx, ShaderProgramsId id);
// Binds the table's constant buffers, samplers and resource lists for the
// compute stage; returns the table's size in bytes.
u32 Submit_ComputeResources_(BaseContextD11& ctx, u64 header, const ResourceTable& table);
// args: x, y, z (u32 each), or for indirect a u16 buffer id followed by a
// u32 byte offset (unaligned). False when the dispatch was skipped.
bool Submit_Dispatch(BaseContextD11& ctx, bool indirect, const void* args);

// The program sets bound last; null after a reset.
const ShaderBinding* CurrentGraphicsShader(const GpuContextD11& ctx);
const ComputeBinding* CurrentComputeShader(const BaseContextD11& ctx);

// Debug markers: a name pushes, null pops. The frame profiler (immediate
// context) and PIX (immediate context, when attached) see them; every
// context remembers the last name for its messages.
void Submit_DebugMarker_(GpuContextD11& ctx, const char* name);
void Submit_DebugMarker(BaseContextD11& ctx, const char* name);

// Pushes a marker and pops it when the scope ends; inactive when default made.
class DebugMarkerScope {
public:
    DebugMarkerScope() = default;
    DebugMarkerScope(BaseContextD11& ctx, const char* name);
    ~DebugMarkerScope();
    DebugMarkerScope(const DebugMarkerScope&) = delete;
    DebugMarkerScope& operator=(const DebugMarkerScope&) = delete;

    BaseContextD11* context = nullptr;
    bool active = false;
};

// Copies a pass's read-write targets into a context's block; true when any
// copied value changed.
bool CopyRwTargets(RwTargetsCache& context, const RenderPass::RwTargets& pass);

}  // namespace tavik::gx
