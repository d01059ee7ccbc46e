// Present, the start of the next frame, resizing and device loss.
#include <atomic>

#include "gx/dxgi_common.h"
#include "gx/dxgi_text.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/timer/timer.h"

namespace tavik::gx {

namespace {

// The timer is borrowed: it must outlive each Present that may read it, or be replaced first.
std::atomic<const Timer*> s_startupTimer{nullptr};
std::atomic<bool> s_vsync{false};
std::atomic<double (*)()> s_presentClock{nullptr};


const char* RemovedReasonText(HRESULT reason) {
    switch (reason) {
        case DXGI_ERROR_DEVICE_REMOVED:
            return "Device removed";
        case DXGI_ERROR_DEVICE_HUNG:
            return "Device hung";
        case DXGI_ERROR_DEVICE_RESET:
            return "Device reset";
        case DXGI_ERROR_DRIVER_INTERNAL_ERROR:
            return "Driver internal error";
        default:
            return "Unknown reason";
    }
}

// Seconds on the start-up timer; negative when it is not set.
double PresentClock() {
    // A clock set for tests takes precedence over the timer.
    if (double (*now)() = s_presentClock.load()) return now();
    const Timer* timer = s_startupTimer.load();
    return timer ? timer->Seconds() : -1.0;
}

// The layer callback: the window's next layers see the size too.
bool ResizeLayer(void* device, int width, int height) {
    GpuDevice::OnWindowResize(device, width, height);
    return false;
}

}  // namespace

void SetStartupTimer(const Timer* timer) { s_startupTimer = timer; }
void SetVsyncOption(bool vsync) { s_vsync = vsync; }
bool GetVsyncOption() { return s_vsync; }

// Closes the frame on the immediate context, shows it, then opens the next one through NextFrame.
// A non-null vsync overrides the global option for this call only.
void GpuDevice::Present(const bool* vsync) {
    auto& self = Impl(this);
    tqPROFILE_ZONE("GpuDevice_Present");
    GpuContextD11& immediate = self.m_immediate;
    immediate.ValidateThread();
    immediate.ReleasePendingResources();
    // The caller may have finished the context already; NextFrame lowers the flag again.
    if (!immediate.finished) immediate.Finish();

    if (FrameProfilerD11* active = immediate.activeProfiler) active->EndFrame(immediate);
    FrameProfilerD11& profiler = *self.m_profiler;
    if (profiler.m_state == 3 || profiler.m_state == 4) {
        // When the results are not ready the profiler is not reset, and the next Present can ask
        // again.
        if (profiler.GetResults(immediate)) {
            tqAssertMsg(profiler.ReadyToReset(), "self.m_profiler->ReadyToReset()");
            profiler.Reset();
        }
    }
    // Copied before NextFrame starts recording again, so GetStats describes the last presented
    // frame and not the one under way.
    self.m_stats = immediate.counters;

    const bool sync = vsync ? *vsync : GetVsyncOption();
    // Raised before NextFrame runs the resource tasks: a task pushed without a later frame of its
    // own during frame 41 is stamped 42 and comes due in the call below.
    ++self.m_frame;
    const double before = PresentClock();
    // A sync interval of 1 waits for the next vertical blank, 0 does not wait.
    const HRESULT hr = self.m_swapChain->Present(sync ? 1 : 0, 0);
    if (before >= 0.0) {
        // Only the time spent inside the swap chain's Present is summed, not the whole frame.
        self.m_presentTime += PresentClock() - before;
        ++self.m_presents;
        // The count limit brings a report after 501 presents even if the calls return almost at
        // once. For 1.002 seconds over 60 presents the average is 0.0167, logged as 60 FPS and 17
        // ms.
        if (self.m_presentTime > 1.0 || self.m_presents > 500) {
            const double average = self.m_presentTime / self.m_presents;
            tqLogInfo("GameLoop", "Startup GPU rate: %dFPS / %dms\n", average > 0.0 ? int(1.0 / average + 0.5) : 0,
                      int(average * 1000.0 + 0.5));
            self.m_presentTime = 0.0;
            self.m_presents = 0;
            // Only here: the frame itself does no file I/O.
            FlushLogFile();
        }
    }
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DEVICE_RESET) {
        // The result of Present says only that the device is gone; the device itself is asked for
        // the cause.
        const HRESULT reason = self.m_device->GetDeviceRemovedReason();
        tqFatalError("GPU driver was reset! %s", RemovedReasonText(reason));
    }
    self.NextFrame();
}

void GpuDeviceD11::NextFrame() {
    m_immediate.ValidateThread();
    BOOL fullscreen = 0;
    m_swapChain->GetFullscreenState(&fullscreen, nullptr);
    // Compared with the remembered state because DXGI can switch modes by itself, for instance on
    // Alt+Enter.
    if ((fullscreen != 0) != m_fullscreen) {
        tqLogInfo("GpuDevice", "Changing fullscreen state\n");
        m_fullscreen = fullscreen != 0;
        DXGI_SWAP_CHAIN_DESC desc{};
        m_swapChain->GetDesc(&desc);
        // The display goes back to SDR before the buffers are rebuilt, and to m_hdrMode only if
        // the window is fullscreen afterwards.
        if (m_hdrDisplay) m_hdrOutput = m_hdrDisplay->hdr.setHdrMode(DisplayFlags::Sdr);
        // Size and format are the current ones. The call matters all the same, since flip-model
        // swap chains need ResizeBuffers after a switch to fullscreen.
        ResizeSwapChain(desc.BufferCount, desc.BufferDesc.Width, desc.BufferDesc.Height, desc.BufferDesc.Format,
                        desc.Flags);
        m_swapChain->GetFullscreenState(&fullscreen, nullptr);
        m_fullscreen = fullscreen != 0;
        if (m_fullscreen && m_hdrDisplay) m_hdrOutput = m_hdrDisplay->hdr.setHdrMode(m_hdrMode);
    }

    FrameProfilerD11* next = m_immediate.pendingProfiler;
    // A request counts for one frame: it is consumed even when BeginFrame refuses, and that frame
    // then runs without a profiler.
    m_immediate.pendingProfiler = nullptr;
    m_immediate.activeProfiler = next && next->BeginFrame(m_immediate) ? next : nullptr;

    m_immediate.finished = false;
    m_immediate.StartRecording();
    ExecuteResourceTasks();
    // Exchanges the native objects behind the two ids once a frame, so m_missing names each of
    // them on alternate frames.
    SwapTextures(m_missing, m_missing2);
}

GpuStats GpuDevice::GetStats() const {
    const auto& self = Impl(this);
    const GpuContextCounters& c = self.m_stats;
    GpuStats s{};
    s.physicalMemory = self.m_videoMemory[0];
    s.maximumMemory = self.m_videoMemory[1];
    s.safeMemory = self.m_videoMemory[2];
    const s64 usage = self.m_memoryUsage;
    // Bytes to MiB: 300,000,000 gives 286. A usage below zero is shown as 0, because the unsigned
    // cast would turn it into a huge number.
    s.currentMemoryUsage = usage > 0 ? u32(usage >> 20) : 0;
    s.triCount = c.triCount;
    s.lineCount = c.lineCount;
    s.pointCount = c.pointCount;
    s.vertCount = c.vertCount;
    s.drawCount = c.drawCount;
    s.texturesCount = c.texturesCount;
    s.constantsCount = c.constantsCount;
    s.samplersCount = c.samplersCount;
    s.renderTargetsCount = c.renderTargetsCount;
    s.vertexBuffersCount = c.vertexBuffersCount;
    s.indexBufferCount = c.indexBufferCount;
    s.shaderCount = c.shaderCount;
    s.cbUpdateCount = c.cbUpdateCount;
    s.inputAssemblerCount = c.inputAssemblerCount;
    s.rasterCount = c.rasterCount;
    s.depthTestCount = c.depthTestCount;
    s.blendCount = c.blendCount;
    return s;
}

// ---------------------------------------------------------------------------
// Resizing

bool GpuDeviceD11::ResizeSwapChain(u32 bufferCount, u32 width, u32 height, DXGI_FORMAT format, u32 flags) {
    // The kit refuses while anything holds the buffer: the immediate
    // context's bindings, the device's view, the back-buffer ids.
    Submit_Resolve(m_immediate);
    m_immediate.ResetCache();
    DetachBackBuffer();
    // D3D11 may put off destroying released objects; the flush makes it let go of the old buffer's
    // views before ResizeBuffers checks for them.
    m_immediate.context->Flush();
    const HRESULT hr = m_swapChain->ResizeBuffers(bufferCount, width, height, format, flags);
    if (FAILED(hr)) tqLogError("GpuDevice", "ResizeBuffers to %ux%u failed (%s)\n", width, height, HResultText(hr));
    // Needed after a failure too, since DetachBackBuffer has already dropped the device's hold on
    // the buffer.
    AttachBackBuffer();
    return SUCCEEDED(hr);
}

bool GpuDevice::Resize(int width, int height) {
    auto& self = Impl(this);
    if (width <= 0 || height <= 0) return false;  // minimised: keep the buffers
    const DXGI_SWAP_CHAIN_DESC& d = self.m_swapDesc;
    // Only the size is new; buffer count, format and flags come from the stored description.
    return self.ResizeSwapChain(d.BufferCount, u32(width), u32(height), d.BufferDesc.Format, d.Flags);
}

bool GpuDevice::OnWindowResize(void* device, int width, int height) {
    tqLogInfo("GpuDevice", "Resizing window\n");
    if (!tqVerifyMsg(device, "device")) return false;
    auto& self = Impl(static_cast<GpuDevice*>(device));
    if (self.m_shuttingDown) return false;
    if (self.m_hdrDisplay) self.m_hdrOutput = self.m_hdrDisplay->hdr.setHdrMode(DisplayFlags::Sdr);
    const bool resized = self.Resize(width, height);
    BOOL fullscreen = 0;
    self.m_swapChain->GetFullscreenState(&fullscreen, nullptr);
    // Updating the remembered state here keeps NextFrame from seeing the same change and resizing
    // a second time.
    self.m_fullscreen = fullscreen != 0;
    if (self.m_fullscreen && self.m_hdrDisplay) self.m_hdrOutput = self.m_hdrDisplay->hdr.setHdrMode(self.m_hdrMode);
    return resized;
}

LayeredInputHandler::Callbacks GpuDevice::GetWindowCallbacks() {
    LayeredInputHandler::Callbacks layer;
    layer.enabled = 1;
    // Stored as a GpuDevice pointer, the exact type OnWindowResize casts the void pointer back to.
    // The device must outlive the layer's use.
    layer.user = this;
    layer.resize = &ResizeLayer;
    return layer;
}

// ---------------------------------------------------------------------------
// Textures the device hands to others

void* GpuDevice::GetNativeTexture(TextureId id) {
    auto& self = Impl(this);
    tqAssertMsg(id.Value() != 0, "i != 0");
    if (!self.m_textures.IsValidId(id.Value())) return nullptr;
    // SwapTextures can put another resource behind the same id, so callers should fetch this again
    // instead of keeping it.
    return self.m_textures[id.Value()].resource;
}

}  // namespace tavik::gx

namespace tavik {

void internal::SetPresentClockForTest(double (*now)()) { gx::s_presentClock = now; }

void internal::Dx11Device_PatchRtv(gx::GpuDevice* device, TextureId id, void* view) {
    using namespace gx;
    if (!tqVerifyMsg(device, "device")) return;
    auto& self = Impl(device);
    tqAssertMsg(id.Value() != 0, "i != 0");
    if (!self.m_textures.IsValidId(id.Value())) return;
    NativeTextureStore& t = self.m_textures[id.Value()];
    // Only a texture carrying the MiddlewareGlue flag takes a view from outside; other textures
    // are left unchanged.
    if (!tqVerifyMsg(t.flags & TextureFlags::MiddlewareGlue,
                     "0!=(self.m_textures[tex].flags & TextureFlags::MiddlewareGlue)"))
        return;
    t.rtv = static_cast<ID3D11RenderTargetView*>(view);
}

}  // namespace tavik

namespace tavik::gx {

// Ids and the records' other fields stay in place while the native objects change hands, so
// whoever holds a then reaches what b named. Returns false with nothing changed if an id is
// invalid or the textures differ.
bool GpuDeviceD11::SwapTextures(TextureId a, TextureId b) {
    m_immediate.ValidateThread();
    if (!m_textures.IsValidId(a.Value()) || !m_textures.IsValidId(b.Value())) return false;
    NativeTextureStore& ta = m_textures[a.Value()];
    NativeTextureStore& tb = m_textures[b.Value()];
    // Both must have a resource or both lack one; otherwise a valid id could end up with nothing
    // behind it.
    const bool same = ta.format == tb.format && ta.flags == tb.flags && ta.width == tb.width &&
                      ta.height == tb.height && ta.depth == tb.depth && ta.mipCount == tb.mipCount &&
                      (ta.resource != nullptr) == (tb.resource != nullptr);
    // Exchanging textures that differ would leave ids naming objects their
    // records do not describe.
    if (!tqVerifyMsg(same,
                     "a.format == b.format && a.flags == b.flags && a.width == b.width && "
                     "a.height == b.height && a.depth == b.depth && a.mipCount == b.mipCount"))
        return false;
    // The views go with their resource (and a middleware view with its id).
    std::swap(static_cast<NativeTexture&>(ta), static_cast<NativeTexture&>(tb));
    return true;
}

}  // namespace tavik::gx
