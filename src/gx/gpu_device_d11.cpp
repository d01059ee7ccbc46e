/*
 * Builds and tears down the Direct3D 11 device object and answers the simple queries of the public
 * GpuDevice interface, whose methods reach the concrete object through Impl. Construction sets up
 * the pools, then the state caches, then the default states made with them. The destructor drains
 * the queued releases before it counts leaks, then frees what is still held. Textures, buffers,
 * constant buffers and resource lists take their ids from separate pools, and both the leak check
 * and NumLiveIds add up those four counts.
 */
#include "gx/gpu_device_d11.h"

#include <atomic>

#include "gx/dxgi_common.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/service_life.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/asset_layers.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

// Format uses the DXGI numbers, so a cast converts between the two without a table. Renumbering
// one of these entries stops the build here.
static_assert(Format::RGBA16Float == u32(DXGI_FORMAT_R16G16B16A16_FLOAT) &&
              Format::RGB10A2 == u32(DXGI_FORMAT_R10G10B10A2_UNORM) &&
              Format::RGBA8 == u32(DXGI_FORMAT_R8G8B8A8_UNORM) &&
              Format::RGBA8Srgb == u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB) &&
              Format::D24S8 == u32(DXGI_FORMAT_D24_UNORM_S8_UINT) && Format::R8 == u32(DXGI_FORMAT_R8_UNORM) &&
              Format::BC1 == u32(DXGI_FORMAT_BC1_UNORM) && Format::BC3 == u32(DXGI_FORMAT_BC3_UNORM) &&
              Format::BGRA8 == u32(DXGI_FORMAT_B8G8R8A8_UNORM));

namespace {


}  // namespace

// Members initialise in the order the class declares them, so m_immediate receives *this before
// the caps, pools and caches exist. Its constructor may keep the reference but must not reach
// those members through it.
GpuDeviceD11::GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, const GpuDeviceCreation& creation)
    : m_device(creation.device),
      m_swapChain(creation.swapChain),
      m_immediate(*this, creation.immediate, 0, ContextType::Graphics),
      m_caps(creation.caps),
      // GpuDeviceConfig::Validate has brought the capacities within 1..0x3FFF.
      m_textures(scope, config.maxTextures),
      m_buffers(scope, config.maxBuffers),
      m_constantBuffers(scope),
      m_resourceLists(scope),
      m_resourceTasks(scope, config.maxDeferredResourceTasks),
      m_streams(creation.device, scope, config.maxStreamFormatPacks),
      m_shaderPacks(*this, scope, config.maxShaderPacks) {
    m_pool = config.pool;
    const std::span<const char* const> layers = AssetLayersForFeatureLevel(m_caps.featureLevel);
    m_assetLayers = ArrayView<const char* const>(layers.data(), u32(layers.size()));
    m_swapChain->GetDesc(&m_swapDesc);
    m_states.Init(scope);
    FinishCreation(config, creation);
    MakeDefaultStates();
    ::tavik::internal::ReportServiceLife("GpuDevice", this, true);
}

// Queued tasks wait for a later frame and no present comes any more, so the drain loop advances
// m_frame by hand until ExecuteResourceTasks reports an empty queue. Counting before that would
// report textures whose holders had already released them.
GpuDeviceD11::~GpuDeviceD11() {
    ::tavik::internal::ReportServiceLife("GpuDevice", this, false);
    BeginShutdown();
    // Releases still queued run now, each frame's in turn.
    while (!ExecuteResourceTasks()) ++m_frame;
    // Packs hold constant buffers: let go of them before counting leaks.
    m_shaderPacks.ReleaseAll();
    // Whatever is still held is a leak of its owner; the kit's objects are
    // given back all the same.
    const u32 live = m_textures.Count() + m_buffers.Count() + m_constantBuffers.Count() + m_resourceLists.Count();
    tqAssertMsg(live == 0, "m_live == 0");
    m_textures.ForEachUsed([this](u32 id, NativeTextureStore& t) {
        tqLogError("GpuDevice", "Leak detected with ID %u (%s)\n", id, t.name);
        ReleaseTextureRecord(t);
    });
    m_buffers.ForEachUsed([this](u32 id, GxBuffer& b) {
        tqLogError("GpuDevice", "Leak detected with ID %u (%s)\n", id, b.info.name);
        GxBuffer::ImmediateRelease(b, this);
    });
    // Ids start at 1, hence the inclusive bound. Take fails for an id not in use and otherwise
    // removes the entry, so each leaked buffer is released once.
    for (u32 id = 1; id <= m_constantBuffers.Capacity(); ++id) {
        ConstantBufferD11* cb = nullptr;
        if (!m_constantBuffers.Take(id, &cb)) continue;
        tqLogError("GpuDevice", "Leak detected with ID %u (constant buffer)\n", id);
        ReleaseConstantBufferRecord(cb);
    }
    ReleaseLeakedResourceLists();
    FreeDefaultStates();
    m_streams.ReleaseAll();
    m_states.Release();
    EndShutdown();
}

void GpuDeviceD11::MakeDefaultStates() {
    StateGroupWriter writer;
    writer.Begin(*this, nullptr);
    // The three descriptors are passed as default-constructed, so changing a default in one of
    // them changes what every pass without its own state falls back on.
    writer.SetDepthStencil(DepthStencilDesc());  // depth test and write, greater-or-equal
    writer.SetRaster(RasterDesc());              // back faces culled, solid
    writer.SetBlend(BlendDesc());                // off, all channels written
    m_defaultStateGroup = writer.End();
    RenderPassWriter passes;
    passes.Begin(*this);
    m_defaultPassState = passes.CreatePassState(m_defaultStateGroup, nullptr);
    passes.End();
}

void GpuDeviceD11::FreeDefaultStates() {
    // The pass state points to draw and compute groups of its own, apart from m_defaultStateGroup.
    // They go first because their pointers are read from the pass state's memory.
    if (m_defaultPassState) {
        AlignedFree(const_cast<StateGroup*>(m_defaultPassState->draw));
        AlignedFree(const_cast<StateGroup*>(m_defaultPassState->compute));
        AlignedFree(const_cast<PassState*>(m_defaultPassState));
    }
    AlignedFree(const_cast<StateGroup*>(m_defaultStateGroup));
    m_defaultPassState = nullptr;
    m_defaultStateGroup = nullptr;
}

void GpuDeviceD11::CountMemory(s64 bytes, GpuMemoryTag tag) {
    // The tag counters take unsigned amounts, so the sign picks the call: -4096 subtracts 4096
    // from the tag and lowers m_memoryUsage by 4096. With a zero tag only the total changes.
    if (tag && bytes >= 0)
        Internal_AddTagUsage(tag, u64(bytes));
    else if (tag)
        Internal_SubTagUsage(tag, u64(-bytes));
    m_memoryUsage += bytes;
}

GpuContext* GpuDevice::GetImmediateContext() { return &Impl(this).m_immediate; }

void GpuDevice::SkipFrame() { Impl(this).m_immediate.frameSkipped = true; }
// Size and format come from the cached m_swapDesc, not from the swap chain, so a resize has to
// refresh that copy.
u32 GpuDevice::GetBackBufferWidth() const { return Impl(this).m_swapDesc.BufferDesc.Width; }
u32 GpuDevice::GetBackBufferHeight() const { return Impl(this).m_swapDesc.BufferDesc.Height; }
GpuFormat GpuDevice::GetSwapChainFormat() const { return Impl(this).m_swapDesc.BufferDesc.Format; }
ArrayView<const char* const> GpuDevice::GetAssetLayers() const { return Impl(this).m_assetLayers; }
const GpuCapabilities& GpuDevice::GetCapabilities() const { return Impl(this).m_caps; }
const char* GpuDevice::GetAdapterDescription() const { return Impl(this).m_adapterName; }
s64 GpuDevice::GetMemoryUsage() const { return Impl(this).m_memoryUsage; }

u32 GpuDevice::FindStreamFormat(u32 nameHash) { return Impl(this).m_streams.FindStreamFormat(nameHash); }

AssetStorage* LoadStreamFormats(GpuDevice& device, AssetScope& scope, AssetName name) {
    return static_cast<GpuDeviceD11&>(device).m_streams.Load(scope, name);
}

// Returns 0 when the programs have no binding. The lookup uses the caller's vertex format name;
// the binding serves only to check that both agree.
u32 GpuDevice::FindInputAssemblerLayout(u32 streamFormat, u32 vertexFormatName, ShaderProgramsId programs) {
    const ShaderBinding* binding = GetShaderBinding(programs);
    if (!binding) return 0;
    tqAssertMsg(binding->vertexFormatName == vertexFormatName, "programs->vertexFormatName == v");
    return Impl(this).m_streams.GetInputLayoutId(streamFormat, vertexFormatName);
}

bool IsResourceQueueEmpty(const GpuDevice& device) { return Impl(&device).m_resourceTasks.Empty(); }

// Counts the ids held by users of the device. Textures queued for release still occupy the pool,
// so they are subtracted along with the device's own ids; a handed-out back buffer is added back.
// With 17 pool entries, 3 own ids, 2 queued releases and the back buffer given out, the result is
// 17 - 3 - 2 + 1 = 13.
u32 GpuDevice::NumLiveIds() const {
    const auto& self = Impl(this);
    return self.m_textures.Count() + self.m_buffers.Count() + self.m_constantBuffers.Count() +
           self.m_resourceLists.Count() - self.m_ownIds - u32(int(self.m_queuedTextureReleases)) +
           u32(int(self.m_backBufferHandedOut));
}

}  // namespace tavik::gx
