#pragma once
// Render passes: where drawing goes (up to 8 colour targets and a depth
// target), under which pass-wide state, with an optional viewport and
// read-write targets for compute. Renderers build them once with a
// RenderPassWriter, keep them, swap their targets when the textures are
// recreated, and submit them each frame with a clear command.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/gx/gpu_device.h"

namespace tavik::gx {

struct StateGroup;

// The pass-wide state every item of a pass is merged with; either may be null.
struct PassState {
    const StateGroup* compute;
    const StateGroup* draw;
};

struct RenderPassViewport {
    u16 x, width, y, height;
    float minDepth, maxDepth;  // 0..0 means 0..1
};

// The read-write targets a caller gives: lists by slot (0: none).
struct RwTargetList {
    ResourceListId lists[8];
    u8 resetCounters;  // non-zero: the next binding resets the views' counters
};

struct RenderPass {
    static constexpr u32 kMaxTargets = 8;
    static constexpr u8 kNoDepthFormat = 0xFF;

    struct RwTargets {
        u16 rwResListMask;        // bit i: slot i is provided
        u16 rwResListCount;       // bits set in the mask
        ResourceListId lists[8];  // packed in slot order
        u8 resetCounters;
    };
    struct Format {
        u8 numRenderTargets;
        u8 depth;             // TextureFormat of depth; kNoDepthFormat without
        u8 renderTargets[8];  // TextureFormats of the targets
    };

    const char* name;  // not owned
    const PassState* passState;
    u8 shaderPassIdx;
    u8 numTargets;
    u8 hasViewport;
    u8 hasRwTargets;
    TextureId depth;
    TextureId targets[kMaxTargets];
    RenderPassViewport viewport;
    RwTargets rwTargets;  // all zero without read-write targets
    Format format;
    bool ignorePassState;

    // New textures of the same formats in place of the targets (numTargets
    // 0 keeps the colour targets). Another target count is refused.
    void ReplaceTargets(GpuDevice& gpu, u32 numTargets, const TextureId* newTargets, TextureId depthStencil);
    // Null clears the viewport.
    void SetViewport(const RenderPassViewport* vp);
};

// Storage for one pass in scope, 8-aligned, its size charged to tag.
RenderPass* AllocRenderPass(Scope& scope, MemoryTag tag);

// A copy in scope, or on the engine heap without one.
RenderPass* RenderPass_Clone(const RenderPass& pass, Scope* scope);

class RenderPassWriter {
public:
    RenderPassWriter() = default;
    ~RenderPassWriter();
    RenderPassWriter(const RenderPassWriter&) = delete;
    RenderPassWriter& operator=(const RenderPassWriter&) = delete;

    // Passes come from scope, or from the engine heap (freed by their owner).
    void Begin(GpuDevice& gpu, Scope& scope);
    void Begin(GpuDevice& gpu);
    void End();

    // Draw groups are merged with the device's default state group; one
    // compute group is copied, several are merged. Null without a begun writer.
    const PassState* CreatePassState(ArrayView<const StateGroup* const> drawGroups,
                                     ArrayView<const StateGroup* const> computeGroups);
    const PassState* CreatePassState(const StateGroup* drawGroup, const StateGroup* computeGroup);

    // passState null: the device's default. Null (reported) without a begun
    // writer or with more than 8 targets.
    RenderPass* Create(const char* name, u32 shaderPassIdx, const PassState* passState, u32 numTargets,
                       const TextureId* targets, TextureId depth, const RenderPassViewport* viewport = nullptr,
                       const RwTargetList* rwTargets = nullptr);
    RenderPass* Create(const char* name, u32 shaderPassIdx, const PassState* passState, TextureId target,
                       TextureId depth, const RenderPassViewport* viewport = nullptr);

    // A fresh writer's scope: no scope chosen yet (null means the heap).
    static Scope* NoScope() { return reinterpret_cast<Scope*>(uintptr_t(0x7FFFFFFFFFFFFFFFull)); }

    GpuDevice* m_gpu = nullptr;
    Scope* m_alloc = NoScope();
    bool m_ignorePassState = false;

private:
    void* Allocate(u32 size);
};

// How a clear command treats a target's contents.
enum class ClearMode : u32 {
    Restore = 0,    // keep
    DontCare = 1,   // neither kept nor cleared
    Clear = 2,      // clear to the value
    ClearBits = 3,  // colour only: one 32-bit value; the second word must be 0xFFFFFFFF
};

union ClearColour {
    float rgba[4];
    u32 bits[4];
};

// One colour for every target.
struct ClearSettings {
    ClearMode colorMode;
    ClearColour color;
    ClearMode depthMode;
    float depth;
    u8 flags;
    ClearMode stencilMode;
    u8 stencil;
};

// One colour per target.
struct ClearSettingsMrt {
    struct Target {
        ClearMode mode;
        union {
            float rgba[4];
            u32 bits[4];
        };
    };
    u8 numTargets;
    Target color[8];
    ClearMode depthMode;
    float depth;
    u8 flags;
    ClearMode stencilMode;
    u8 stencil;
};

// The clear description pass submission reads: 4 header bytes, then 32-bit
// words: the depth (when cleared), the stencil (when cleared), 4 per
// cleared colour in target order.
struct ClearCommand {
    enum Bits : u8 { ClearDepthBit = 1, ClearStencilBit = 2, RestoreDepthBit = 4, RestoreStencilBit = 8 };

    u8 bits;          // Bits, and numColours in 4-7
    u8 restoreColor;  // bit i: target i keeps its contents
    u8 clearColor;    // bit i: target i is cleared
    u8 flags;         // handed to the render-target binding

    bool ClearDepth() const { return bits & ClearDepthBit; }
    bool ClearStencil() const { return bits & ClearStencilBit; }
    bool RestoreDepth() const { return bits & RestoreDepthBit; }
    bool RestoreStencil() const { return bits & RestoreStencilBit; }
    u32 NumColours() const { return bits >> 4; }
    u32 Size() const { return 4 + 4 * (ClearDepth() + ClearStencil() + 4 * NumColours()); }
    const u32* Words() const { return reinterpret_cast<const u32*>(this + 1); }
};
static_assert(sizeof(ClearCommand) == 4);

ClearCommand* MakeClearCommand(Scope& scope, const ClearSettings& cs);
ClearCommand* MakeClearCommand(Scope& scope, const ClearSettingsMrt& cs);

}  // namespace tavik::gx
