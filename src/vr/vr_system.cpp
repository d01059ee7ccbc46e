/*
 * Picks the VR runtime, makes its device and answers the engine's questions about it. A fixed back
 * end gets its runtime system when VrSystemImpl is built; Auto waits until CreateDevice, which
 * tries Oculus, then OpenVR, and records the one it found. The device found is wrapped in a
 * VrDeviceImpl, and the VrDevice queries branch on which of its runtime pointers is set. Systems
 * and devices live in the scopes passed in, so those scopes decide when they end.
 */
#include "tavik/vr/vr_system.h"

#include "core/os/os.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "vr/oculus_device.h"
#include "vr/openvr_device.h"

namespace tavik {

// The fake headset reads this only when it is built; a later change does not resize an existing
// one.
float g_vrResolutionScale = 1.0f;
float g_hmdRefreshRate = 60.0f;
bool g_vrHandsEnabled = true;

namespace {

// A child scope of parent that lives as long as the parent once sealed.
Scope& NewChildScope(Scope& parent, const char* name) {
    // Placement new leaves the child without an owner to destroy it; through this entry the parent
    // runs its destructor. It is registered only after the child is fully built.
    auto* entry = parent.Alloc<Scope::DestructorEntry>();
    void* memory = parent.Alloc(sizeof(Scope), alignof(Scope));
    Scope* child = new (memory) Scope(parent, name);
    parent.AddDestructor(entry, child, &Scope::DestructorCallback<Scope>, sizeof(Scope));
    return *child;
}

}  // namespace

FakeVrDevice::FakeVrDevice(OsWindowParams* window) {
    m_width = m_height = kEyeSize;
    if (g_vrResolutionScale != 1.0f) {
        // The cast drops the fraction: 1001 × 0.5 = 500.5 becomes 500.
        m_width = static_cast<u32>(static_cast<float>(m_width) * g_vrResolutionScale);
        m_height = static_cast<u32>(static_cast<float>(m_height) * g_vrResolutionScale);
    }
    // Changes the caller's parameters, so they take effect only on a window made afterwards. The
    // window gets half the eye size each way: eyes of 1000×1200 give 500×600.
    if (window) {
        window->width = static_cast<int>(m_width / 2);
        window->height = static_cast<int>(m_height / 2);
        window->mode = WindowMode::Window;
    }
}

// The device comes untyped and the casts check nothing: kind must name the type it really has.
VrDeviceImpl::VrDeviceImpl(s32 kind, void* device) : m_kind(kind) {
    switch (kind) {
        case VrBackEnd::OpenVr:
            m_openVr = static_cast<OpenVrDeviceImpl*>(device);
            break;
        case VrBackEnd::Oculus:
            m_oculus = static_cast<OculusDeviceImpl*>(device);
            break;
        case VrBackEnd::FakeVr:
            m_fake = static_cast<FakeVrDevice*>(device);
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
}

void VrDeviceImpl::GetVrModels(gx::DmaContext& context, const Mat4& frame, const VrModel** left,
                               const VrModel** right) const {
    // Models come from OpenVR alone; for other runtimes both results are null. Either output
    // pointer may be null if the caller wants one hand only.
    const VrModel* models[2] = {};
    if (m_openVr) m_openVr->GetVrModels(context, frame, &models[0], &models[1]);
    if (left) *left = models[0];
    if (right) *right = models[1];
}

void VrDeviceImpl::GetVrModels(const VrModel** left, const VrModel** right) const {
    // Without a context from the caller this needs the device's GPU and its immediate context;
    // lacking either, both results are null instead of stale.
    gx::GpuContext* context = m_openVr && m_openVr->m_gpu ? m_openVr->m_gpu->GetImmediateContext() : nullptr;
    if (context) return GetVrModels(*context, Mat4Identity(), left, right);
    if (left) *left = nullptr;
    if (right) *right = nullptr;
}

void VrDevice::GetRenderTargetSize(u32* width, u32* height) const {
    const VrDeviceImpl& d = DeviceImpl(*this);
    u32 w = 0, h = 0;
    if (d.m_openVr) {
        // Held over both reads, so width and height belong together.
        FutexLock lock(d.m_openVr->m_lock);
        w = d.m_openVr->m_width;
        h = d.m_openVr->m_height;
    } else if (d.m_oculus) {
        FutexLock lock(d.m_oculus->m_lock);
        w = u32(d.m_oculus->m_renderTargetSize.w);
        h = u32(d.m_oculus->m_renderTargetSize.h);
    } else if (d.m_fake) {
        w = d.m_fake->m_width;
        h = d.m_fake->m_height;
    } else {
        tqAssertMsg(false, "false && \"VrDeviceImpl::GetRenderTargetSize\"");
    }
    if (width) *width = w;
    if (height) *height = h;
}

u32 VrDevice::GetRenderTargetFlags() const {
    const VrDeviceImpl& d = DeviceImpl(*this);
    if (d.m_oculus) return gx::TextureFlags::MiddlewareGlue;
    // OpenVR shares the fake's flags: changing FakeVrDevice::kTargetFlags also changes the targets
    // of a real headset.
    if (d.m_openVr || d.m_fake) return FakeVrDevice::kTargetFlags;
    tqAssertMsg(false, "false && \"VrDeviceImpl::GetRenderTargetFlags\"");
    return 0;
}

void VrDevice::GetAdapter(gx::GpuDeviceConfig& config) const {
    const VrDeviceImpl& d = DeviceImpl(*this);
    // Reset first, so at most one way of naming the adapter is left set: an index for OpenVR, a
    // LUID for Oculus. The fake headset leaves both unset and so asks for no particular adapter.
    config.adapterLuid = nullptr;
    config.adapterIndex = -1;
    if (d.m_openVr) {
        config.adapterIndex = d.m_openVr->AdapterIndex();
    } else if (d.m_oculus) {
        FutexLock lock(d.m_oculus->m_lock);
        // Points into the Oculus device and is no copy, so the config's LUID must not be used
        // after that device is gone.
        config.adapterLuid = &d.m_oculus->m_adapterLuid;
    } else if (!d.m_fake) {
        tqAssertMsg(false, "false && \"VrDeviceImpl::GetAdapter\"");
    }
}

void VrDevice::Attach(gx::GpuDevice& device, OsWindow&, u16 backBuffer, u16 leftEye, u16 rightEye, int width,
                      int height) {
    VrDeviceImpl& d = DeviceImpl(*this);
    if (d.m_openVr) {
        d.m_openVr->Attach(device, backBuffer, leftEye, rightEye);
    } else if (d.m_oculus) {
        d.m_oculus->Attach(device, backBuffer, leftEye, rightEye, width, height);
    } else if (d.m_fake) {
        // VrEndFrame reads these ids to fill the monitor; without a valid left eye and monitor it
        // copies nothing. Only the Oculus path uses width and height.
        FutexLock lock(d.m_fake->m_lock);
        d.m_fake->m_monitorTarget = backBuffer;
        d.m_fake->m_leftTarget = leftEye;
        d.m_fake->m_rightTarget = rightEye;
    } else {
        tqAssertMsg(false, "false && \"VrDeviceImpl::Attach\"");
    }
}

bool VrDevice::AttachAudio(FMOD::System* system) { return DeviceImpl(*this).Attach(system); }

// Only Oculus takes the sound system. False is the normal answer for OpenVR and the fake, and the
// assert fires only when there is no runtime at all.
bool VrDeviceImpl::Attach(FMOD::System* system) {
    if (m_oculus) return m_oculus->AttachAudio(system);
    tqAssertMsg(m_openVr || m_fake, "false && \"VrDeviceImpl::Attach\"");
    return false;
}

float VrDevice::GetFov() const {
    const VrDeviceImpl& d = DeviceImpl(*this);
    if (d.m_openVr) return d.m_openVr->GetFov();
    if (d.m_oculus) return d.m_oculus->GetFov();
    if (d.m_fake) return 1.7453293f;  // 100 degrees; its projection uses 110
    tqAssertMsg(false, "false && \"VrDeviceImpl::GetFov\"");
    return 0.0f;
}

const char* VrDevice::Vendor() const {
    const VrDeviceImpl& d = DeviceImpl(*this);
    if (d.m_openVr) return d.m_openVr->m_manufacturer;
    if (d.m_oculus) return "Oculus";
    // The fake gives a real maker's name; use Kind() to tell it from a real headset.
    if (d.m_fake) return "HTC";
    tqAssertMsg(false, "false && \"VrDeviceImpl::Vendor\"");
    return "";
}

s32 VrDevice::Kind() const { return DeviceImpl(*this).m_kind; }

VrSystemImpl::VrSystemImpl(Scope& scope, s32 backEnd) : m_backEnd(backEnd) {
    internal::ReportServiceLife("VrSystem", this, true);
    switch (backEnd) {
        case VrBackEnd::Auto:
            break;
        case VrBackEnd::OpenVr:
            m_openVr = scope.New<OpenVrSystemImpl>();
            m_openVr->Init();  // a failure is retried when the device is made
            break;
        case VrBackEnd::Oculus:
            m_oculus = scope.New<OculusSystemImpl>();
            break;
        case VrBackEnd::FakeVr:
            m_fakeSystem = scope.New<FakeVrSystem>();
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
}

// Only reports the end: the runtime systems belong to the scope that made them.
VrSystemImpl::~VrSystemImpl() { internal::ReportServiceLife("VrSystem", this, false); }

s32 VrSystem::BackEnd() const { return static_cast<const VrSystemImpl*>(this)->m_backEnd; }

VrDevice* VrSystem::CreateDevice(Scope& scope, gx::GpuInterface&, OsWindowParams* window) {
    VrSystemImpl& self = *static_cast<VrSystemImpl*>(this);
    void* device = nullptr;
    switch (self.m_backEnd) {
        case VrBackEnd::Auto: {
            // Each attempt allocates in a scope of its own, so a failed one can be undone whole
            // without touching what the caller's scope already holds.
            Scope& loop = NewChildScope(scope, "loop");
            for (;;) {
                self.m_oculus = loop.New<OculusSystemImpl>();
                if ((device = OculusDeviceImpl::Create(*self.m_oculus, loop, window, true))) {
                    // Replacing Auto makes BackEnd() and the wrapper below name the real runtime.
                    // A later CreateDevice then skips the search and reuses this system, which
                    // lives in the scope of this call, so that scope must still be alive.
                    self.m_backEnd = VrBackEnd::Oculus;
                    break;
                }
                // Ends the Oculus system before OpenVR starts. The pointer is cleared because the
                // object it named is gone.
                loop.Unwind();
                self.m_oculus = nullptr;
                self.m_openVr = loop.New<OpenVrSystemImpl>();
                // The result is not looked at here: whether a device can be created decides if
                // OpenVR is taken.
                self.m_openVr->Init();
                if ((device = OpenVrDeviceImpl::Create(*self.m_openVr, loop, window, true))) {
                    self.m_backEnd = VrBackEnd::OpenVr;
                    break;
                }
                loop.Unwind();
                self.m_openVr = nullptr;
                // Never the fake headset: it is for explicit use only.
                if (!MessageBoxRetryCancel("VR headset not detected.", "VR Detection")) break;
            }
            // Reached on success and on cancel alike, before the wrapper is allocated from the
            // parent scope below.
            loop.Seal();
            break;
        }
        case VrBackEnd::OpenVr:
            // A fixed back end gets one attempt, with no message box and no fallback to another
            // runtime.
            if (tqVerifyMsg(self.m_openVr, "m_system")) device = OpenVrDeviceImpl::Create(*self.m_openVr, scope, window, false);
            break;
        case VrBackEnd::Oculus:
            if (tqVerifyMsg(self.m_oculus, "m_system")) device = OculusDeviceImpl::Create(*self.m_oculus, scope, window, false);
            break;
        case VrBackEnd::FakeVr:
            device = scope.New<FakeVrDevice>(window);
            break;
        default:
            tqAssertMsg(false, "false && \"VrSystemImpl::CreateDevice\"");
            return nullptr;
    }
    // Null means no headset, and callers must expect it. The wrapper shares the caller's scope and
    // takes the back end as it stands after the search.
    return device ? scope.New<VrDeviceImpl>(self.m_backEnd, device) : nullptr;
}

}  // namespace tavik
