#pragma once
// The GPU device: the configuration it is created with (filled by the
// start-up configuration, completed by GameSystems), and the device itself,
// made by GpuInterface::CreateDevice.
//
// Threads: resources are created and released from any worker (each pool
// has its own lock); Present, Resize and the immediate context belong to
// the window thread.
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/layered_input.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/shader_ids.h"

namespace tavik {

class JobPool;
class Timer;
struct OsWindowParams;
struct tag_ResourceHeapId;
using ResourceHeapId = tag_ResourceHeapId*;

namespace gx {

// The device's process-wide record; the device defines it.
struct GpuProcessRecord;
struct CreateResourceDesc;
struct ResourceHeapCompletion;
class ShaderPackPool;

// Feature levels as the device names them: 0x20 up to 0x52.
namespace FeatureLevel {
enum : u32 { Lowest = 0x20, Level10 = 0x40, Level11 = 0x50, Highest = 0x52 };
}

// A shader model packed as major * 16 + minor.
enum class GpuFeatureLevel : u32 {
    Model2_0 = 0x20,
    Model2_1 = 0x21,
    Model2_2 = 0x22,
    Model3_0 = 0x30,
    Model3_1 = 0x31,
    Model4_0 = 0x40,
    Model4_1 = 0x41,
    Model5_0 = 0x50,
    Model5_1 = 0x51,
    Model5_2 = 0x52,
    Min = Model2_0,
    Max = Model5_2,
};
// "Model 2_0" .. "Model 5_2"; "<unknown>" for other numbers.
const char* GpuFeatureLevelName(u32 level);

// Bits of GpuCapabilities::flags.
namespace GpuCapabilityFlags {
enum : u32 {
    multicoreResources = 1u << 0,  // the driver creates resources concurrently
    multicoreCommands = 1u << 1,   // driver command lists
    cpuGpuSignals = 1u << 2,
    gpuCpuWaiting = 1u << 3,
    typedUavFormats = 1u << 4,
    logicBlendModes = 1u << 5,
    psStencilRefOut = 1u << 6,
    rasterOrderedViews = 1u << 7,
    depthBoundsTest = 1u << 8,
    multiDrawIndirect = 1u << 9,
    uavOverlap = 1u << 10,
    lowPriorityCompute = 1u << 11,
    highPriorityCompute = 1u << 12,
    dmaHardware = 1u << 13,
};
// The developer tools' text of one bit; null past the last.
const char* Name(u32 bit);
}  // namespace GpuCapabilityFlags

struct GpuDeviceConfig {
    bool debug = false;                                // = false   // debug layer (option gpudebug)
    bool profile = false;                              // = false   // GPU profiling (option gpuprofile)
    bool reference = false;                            // = false   // reference device (option gpureference)
    bool extensions = true;                            // = true    // vendor driver extensions; also given to physics
    s32 hdr = 0;                                       // = 0       // HDR output setting (option hdr)
    u32 maxTextures = 4096;                            // = 4096    // texture pool, 4..0x3FFF (3 are the device's)
    u32 maxGpuEvents = 1024;                           // = 1024    // GPU query pool, 3..0xFFFE
    u32 maxDeferredResourceTasks = 16384;              // = 16384   // resource-task queue, at least 2
    u32 maxShaderPacks = 4;                            // = 4       // at most 4
    u32 maxStreamFormatPacks = 4;                      // = 4       // at most 7
    u32 maxBuffers = 1024;                             // = 1024    // buffer pool capacity, 1..0x3FFF
    u32 maxStateGroups = 1024;                         // = 1024    // device limit
    u32 maxRenderPasses = 1024;                        // = 1024    // device limit
    u32 maxStateObjects = 16384;                       // = 16384   // device limit
    u32 frameLatency = 1;                              // = 1       // frames queued, 0..3
    u32 multiGpuFrameLatency = 3;                      // = 3       // 0..3
    u32 numDeferredContexts = 7;                       // = 7       // at most 7
    u32 numComputeContexts = 1;                        // = 1       // at most 1
    u32 numCopyContexts = 1;                           // = 1
    u32 minFeatureLevel = FeatureLevel::Lowest;        // = 0x20    // start-up forces 0x40
    u32 maxFeatureLevel = FeatureLevel::Highest;       // = 0x52    // highest level tried (option featurelevel)
    const OsWindowParams* fullScreenWindow = nullptr;  //         // the window section, in full screen
    const u64* adapterLuid = nullptr;                  //           // the VR headset's adapter: LUID high << 32 | low
    s32 outputIndex = -1;                              // = -1
    s32 adapterIndex = -1;                             // = -1      // adapter to use by enumeration index
    GpuProcessRecord* processRecord = nullptr;         //           // the program's GPU record, set by the device
    JobPool* pool = nullptr;                           //           // the background pool, set by GameSystems

    // Reports (assertion) and clamps every value outside its limits, so ids
    // fit their fields and every pool can work.
    void Validate();
};

// A constant buffer's record as shader packs embed it: the CPU copy follows
// 16 bytes in.
struct ConstantBufferNative {
    void* buffer;  // the kit's buffer; null in the file
    u32 bytes;     // multiple of 16
    u32 mapFlags;  // UsageFlags, with magicFlag_InPlaceHeader
};

struct GpuCapabilities {
    u32 featureLevel;  // GpuFeatureLevel of the device
    u32 vendorId;      // PCI ids of its adapter
    u32 deviceId;
    u32 deferredContexts;  // context counts after clamping
    u32 computeContexts;
    u32 dmaContexts;
    u32 flags;          // GpuCapabilityFlags
    u32 displayMode;    // HDR mode in force (a DisplayFlags HDR bit; 256, SDR, when none)
    u32 displayFormat;  // texture format of the back buffer
};

// Estimated bytes of GPU memory a texture takes (drivers round sizes up);
// saturates at 0xFFFFFFFF.
u32 EstimateTextureMemory(u32 width, u32 height, u32 depth, u32 mips, u32 bitsPerPixel, bool withMetadata);

// The largest texture side the texture loader keeps (0: no limit). Set from
// the start-up option; when still 0 at device creation the device picks one
// from the adapter's video memory.
void SetMaxTextureSize(u32 size);
u32 GetMaxTextureSize();
// Start-up option "integrated": whether the chosen adapter counts as
// integrated, the low-power one: 1 it does, 0 it does not, -1 (the start)
// as its record says (Intel's, and a software rasteriser).
void SetIntegratedGpuOption(s32 choice);
s32 GetIntegratedGpuOption();

// The frame statistics of the last present (GpuDevice::GetStats); the
// developer tools print the fields under their names.
struct GpuStats {
    u32 physicalMemory;      // "physical memory", MiB
    u32 maximumMemory;       // "maximum memory", MiB
    u32 safeMemory;          // "safe memory", MiB
    u32 currentMemoryUsage;  // "current memory usage", MiB
    u32 triCount, lineCount, pointCount, vertCount, drawCount, texturesCount, constantsCount, samplersCount,
        renderTargetsCount, vertexBuffersCount, indexBufferCount, shaderCount, cbUpdateCount, inputAssemblerCount,
        rasterCount, depthTestCount, blendCount;
    u32 cbCacheHit, cbUploads;  // 0 on this device
};

// The developer tools' "Enable per-draw markers": every submitted draw item
// gets a debug marker and a profiler event named after it. Off at start;
// any thread.
bool PerDrawMarkersEnabled();
void SetPerDrawMarkersEnabled(bool enabled);

// The trace writer a GPU profile reports into (the profiler's output).
struct GpuProfileOutput {
    void (*begin)(void* user, int disjoint);
    void (*end)(void* user);
    void (*event)(void* user, int tid, int pid, const char* name, double time, int phase);
    void* user;
};

class GpuDevice : public Interface<GpuDevice> {
public:
    // info.name is interned (empty: "Unnamed"). format: the view elements
    // (required for Structured and typed views). recycle: an id to recreate
    // in place. 0 when the kit refuses the buffer (logged).
    BufferId CreateBuffer(const GpuResourceInfo& info, const void* data, u32 size, u32 bindFlags, u32 usage,
                          const BufferViewFormat* format = nullptr, bool useExistingAllocation = false,
                          BufferId recycle = BufferId(), const BufferCreatedCallback* callback = nullptr);
    // A buffer id without storage, to be recreated later through recycle.
    BufferId CreateNullBuffer(BufferId recycle = BufferId());
    // info is not used. The record keeps a CPU copy of the contents; 0 when
    // refused (logged).
    ConstantBufferId CreateConstantBuffer(const GpuResourceInfo& info, const void* data, u32 size, u32 usage,
                                          ConstantBufferId recycle = ConstantBufferId());
    // A constant buffer whose record lies in a loaded shader pack.
    ConstantBufferId CreateConstantBuffer(ConstantBufferNative* record);
    // The CPU copy, written without lock or synchronisation; reaches the GPU
    // at the next Synchronize or Unmap of the id.
    void* MapPersistentUnsynchronized(ConstantBufferId id);
    u32 GetConstantBufferSize(ConstantBufferId id);
    // A texture from a description (flags: TextureFlags; format: a
    // TextureFormat). data, when given, is the one subresource of a texture
    // of one mip and one slice. recycle: an id rebuilt in place. The first
    // request that matches the back buffer (its format, flags 9, its size,
    // depth 1) gets the back buffer's id. The id is also written to *out
    // (may be null); 0 when refused (logged). vram must be null.
    TextureId CreateTexture(TextureId* out, const GpuResourceInfo& info, u32 flags, u32 width, u32 height, u32 depth,
                            u32 mipLevels, TextureFormat format, const void* data = nullptr,
                            TextureId recycle = TextureId(), const TextureCreatedCallback* callback = nullptr,
                            void* vram = nullptr, u32 vramSize = 0);
    // A texture from a whole DDS file (a separate header is not used on this
    // device). With a callback and the device's job pool the id comes back
    // at once as a null texture and the texture is made on the pool; data
    // must stay valid until the callback. Damaged data gives a null texture's
    // id, out of memory 0.
    TextureId CreateTexture(TextureId* out, const GpuResourceInfo& info, const void* header, const void* data, u32 size,
                            bool headerIsSeparate, u32 flags, TextureId recycle = TextureId(),
                            const TextureCreatedCallback* callback = nullptr);
    // A record without native objects (flags Recyclable), to be made later
    // through recycle.
    TextureId CreateNullTexture(TextureId recycle = TextureId());
    // Views onto part of source's resource (no memory of its own).
    TextureId CreateTextureAlias(TextureId* out, const GpuResourceInfo& info, TextureId source, u32 firstSlice,
                                 u32 firstMip, u32 flags, u32 width, u32 height, u32 sliceCount, u32 mipCount,
                                 TextureFormat format, TextureId recycle = TextureId());
    bool IsTextureNull(TextureId id);
    // All zero for 0 or an id that names no texture.
    TextureInfo GetTextureInfo(TextureId id);

    // Each id once; a second release is reported and ignored. Buffers go at
    // once, textures once the next frame has started (null textures at
    // once; the back buffer's id is only handed back).
    void ReleaseConstantBuffer(ConstantBufferId id);
    void ReleaseBuffer(BufferId id);
    void ReleaseTexture(TextureId id);

    // GPU thread: finishes the frame, presents with vertical sync (null:
    // the start-up option) and starts the next frame. A lost device is fatal.
    void Present(const bool* vsync = nullptr);
    // GPU thread: the frame being recorded is left undrawn on purpose (an
    // unwatched run draws one frame in N); its finish does not call it empty.
    void SkipFrame();
    GpuStats GetStats() const;
    // The swap chain's new size; ids of the back buffer stay valid. False
    // when the kit refuses (logged; the old size stays) or when minimised.
    bool Resize(int width, int height);
    // Resizes the swap chain to the window; false while shutting down or
    // when the kit refuses.
    static bool OnWindowResize(void* device, int width, int height);
    // The device's layer for the window: resizes, and leaves the event to
    // the layers after it.
    LayeredInputHandler::Callbacks GetWindowCallbacks();

    // A deferred graphics context owned by the calling thread; waits while
    // all are in use (callers must not hold more than the device has on
    // threads that wait for each other).
    GpuContext* AcquireDeferredContext();
    // GPU thread: executes a finished context and gives it back. Fences
    // are not supported: only the empty one is accepted and returned.
    GpuFence Submit(DmaContext& context, GpuFence fence = {});
    GpuFence Submit(DmaContext* const* contexts, u32 count, GpuFence fence = {});
    // Throws away what a context recorded and gives it back.
    void AbortContext(DmaContext& context);
    // GPU thread: times the next frame's debug markers into output; false
    // when a capture is already running or no queries are free.
    bool BeginGpuProfile(const GpuProfileOutput& output);

    // Resource lists and heaps (resource_list.h). A list keeps info.name as
    // given; items past initCount are empty. recycle: a live list to
    // recreate under its id (anything else is refused: 0).
    ResourceListId CreateResourceList(const GpuResourceInfo& info, u32 numItems, u32 initCount = 0,
                                      const ResourceId* initialData = nullptr,
                                      ResourceListId recycle = ResourceListId());
    void ReleaseResourceList(ResourceListId id);
    // With a completion callback and the device's job pool the heap is
    // filled on the pool and its arrays must not be read before the
    // callback; otherwise it is filled before this returns. descs are
    // copied; what they point at must live until the heap is filled.
    ResourceHeapId CreateResourceHeap(const GpuResourceInfo& info, ArrayView<const CreateResourceDesc> descs,
                                      const ResourceHeapCompletion* completion = nullptr);
    // Waits for the heap's job, when it has one (so never from the heap's own
    // completion), and releases everything in it.
    void ReleaseResourceHeap(ResourceHeapId heap);

    // Stream formats of the loaded ".sfmt" packs: the newest pack's format of
    // that name hash; 0 (logged, a data error) for a name no pack has.
    u32 FindStreamFormat(u32 nameHash);
    // The input layout of a stream format for the vertex format a program
    // set reads (vertexFormatName must be the set's); 0 when the format has
    // none for it, or programs names no loaded set (reported).
    u32 FindInputAssemblerLayout(u32 streamFormat, u32 vertexFormatName, ShaderProgramsId programs);

    // Shader packs (shader_pack.h). Technique techniqueRef (bit 31: compute,
    // low bits: index) of the loaded pack with that name hash; 0, reported,
    // when no loaded pack has it.
    ShaderTechniqueId GetTechnqiue(u32 packNameHash, u32 techniqueRef);
    // The program set of the pass's first permutation whose features are all
    // in options.value, and its required masks; 0 (logged) when there is
    // none. Any thread, no lock; out parameters may be null.
    ShaderProgramsId GetGraphicsProgram(GraphicsTechniqueId technique, u32 passIdx, OptionMask options,
                                        u16* allCbSlotsValid, u8* allResListSlotsValid, u8* allSamplerSlotsValid,
                                        u32* vertexFormatName);
    ShaderProgramsId GetComputeProgram(ComputeTechniqueId technique, u32 passIdx, OptionMask options, u16* cbufferMask,
                                       u8* resListMask, u8* samplerMask, u8* rwResListMask);
    // The program set an id names; null (reported) for any other id.
    const ShaderBinding* GetShaderBinding(ShaderProgramsId id);
    const ComputeBinding* GetComputeBinding(ShaderProgramsId id);
    ShaderPackPool& GetShaderPackPool();

    // The kit's texture (ID3D11Texture2D), for headset runtimes.
    void* GetNativeTexture(TextureId id);

    GpuContext* GetImmediateContext();
    u32 GetBackBufferWidth() const;
    u32 GetBackBufferHeight() const;
    GpuFormat GetSwapChainFormat() const;
    // The manifest layers of the device's feature level, best first.
    ArrayView<const char* const> GetAssetLayers() const;
    const GpuCapabilities& GetCapabilities() const;
    // The adapter's description, UTF-8.
    const char* GetAdapterDescription() const;
    // Signed estimate of the GPU memory in use, in bytes.
    s64 GetMemoryUsage() const;

    // Ids currently held by callers, of every kind (not the device's own
    // placeholder textures, nor released textures waiting for the next frame).
    u32 NumLiveIds() const;

protected:
    GpuDevice() = default;
    ~GpuDevice() = default;
};

class GpuDeviceD11;

// While a timer is set, Present measures the time spent presenting and logs
// the rate ("Startup GPU rate") about once a second. Set when the game
// systems are built, cleared when the start-up hands over.
void SetStartupTimer(const Timer* timer);
// Start-up option "vsync": what Present does when its caller says nothing.
void SetVsyncOption(bool vsync);
bool GetVsyncOption();

}  // namespace gx

namespace internal {
// Replaces the render-target view (ID3D11RenderTargetView) of a texture
// made for middleware; the view is stored as given, without a reference.
void Dx11Device_PatchRtv(gx::GpuDevice* device, TextureId id, void* view);
// Tests: the clock Present measures with (null: the start-up timer's).
void SetPresentClockForTest(double (*now)());
}  // namespace internal

template <>
struct Implementation<gx::GpuDevice> {
    using Type = gx::GpuDeviceD11;
};

}  // namespace tavik
