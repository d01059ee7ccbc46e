#include "tavik/vr/vr_system.h"

#include <cstring>

#include "core/os/os.h"
#include "fmod/fmod.hpp"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

float g_vrResolutionScale = 1.0f;

namespace {
constexpr const char* kChannel = "VR";

// Neither runtime exists on this platform: the answer of a machine without
// a headset.
bool RuntimeHasHeadset(s32 backEnd) {
    tqLogInfo(kChannel, "%s: no headset", backEnd == VrBackEnd::Oculus ? "Oculus" : "OpenVR");
    return false;
}

// An explicit back end asks until a headset appears or the user gives up.
bool PromptForHeadset(s32 backEnd) {
    while (!RuntimeHasHeadset(backEnd)) {
        if (!MessageBoxRetryCancel("VR headset not detected.", "VR Detection")) return false;
    }
    return true;
}

const VrDeviceImpl& Impl(const VrDevice* d) { return *static_cast<const VrDeviceImpl*>(d); }
VrDeviceImpl& Impl(VrDevice* d) { return *static_cast<VrDeviceImpl*>(d); }
}  // namespace

FakeVrDevice::FakeVrDevice(OsWindowParams* window) {
    m_width = m_height = kEyeSize;
    if (g_vrResolutionScale != 1.0f) {
        m_width = static_cast<u32>(static_cast<float>(m_width) * g_vrResolutionScale);
        m_height = static_cast<u32>(static_cast<float>(m_height) * g_vrResolutionScale);
    }
    if (window) {
        window->width = static_cast<int>(m_width / 2);
        window->height = static_cast<int>(m_height / 2);
        window->mode = WindowMode::Window;
    }
}

void VrDeviceImpl::GetVrModels(const VrModel** left, const VrModel** right) const {
    if (left) *left = nullptr;
    if (right) *right = nullptr;
}

VrDeviceImpl::VrDeviceImpl(s32 kind, FakeVrDevice* fake) : m_kind(kind), m_fake(fake) {
    tqAssertMsg(kind == VrBackEnd::FakeVr && fake, "false");
}

void VrDevice::GetRenderTargetSize(u32* width, u32* height) const {
    const VrDeviceImpl& d = Impl(this);
    if (!tqVerifyMsg(d.m_fake, "false")) {
        *width = *height = 0;
        return;
    }
    *width = d.m_fake->m_width;
    *height = d.m_fake->m_height;
}

u32 VrDevice::GetRenderTargetFlags() const { return FakeVrDevice::kTargetFlags; }

void VrDevice::GetAdapter(gx::GpuDeviceConfig& config) const {
    // The fake headset needs no particular adapter: {null, -1}.
    config.adapterLuid = nullptr;
    config.adapterIndex = -1;
}

void VrDevice::Attach(gx::GpuDevice&, OsWindow&, u16 backBuffer, u16 leftEye, u16 rightEye, int, int) {
    VrDeviceImpl& d = Impl(this);
    if (!tqVerifyMsg(d.m_fake, "false")) return;
    FutexLock lock(d.m_fake->m_lock);
    d.m_fake->m_monitorTarget = backBuffer;
    d.m_fake->m_leftTarget = leftEye;
    d.m_fake->m_rightTarget = rightEye;
}

bool VrDevice::AttachAudio(FMOD::System* system) { return Impl(this).Attach(system); }

const char* VrDeviceImpl::AudioDeviceName() const {
    // The runtimes that would name a device are not present on this platform.
    return m_kind == VrBackEnd::FakeVr ? FakeVrDevice::kAudioDeviceName : nullptr;
}

bool VrDeviceImpl::Attach(FMOD::System* system) {
    const char* wanted = AudioDeviceName();
    if (!system || !wanted) return false;
    int count = 0;
    if (system->getNumDrivers(&count) != FMOD_OK) return false;
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        if (system->getDriverInfo(i, name, int(sizeof(name)), nullptr, nullptr, nullptr, nullptr) != FMOD_OK) continue;
        if (strcmp(name, wanted) == 0) return system->setDriver(i) == FMOD_OK;
    }
    return false;
}

float VrDevice::GetFov() const {
    switch (Kind()) {
        case VrBackEnd::FakeVr:
            return 1.7453293f;  // 100 degrees
        case VrBackEnd::OpenVr:
        case VrBackEnd::Oculus:
            // Their eye projections come from runtimes this platform lacks.
            return 0.0f;
        default:
            tqAssertMsg(false, "false");
            return 0.0f;
    }
}

const char* VrDevice::Vendor() const {
    switch (Kind()) {
        case VrBackEnd::FakeVr:
            return "HTC";
        case VrBackEnd::Oculus:
            return "Oculus";
        case VrBackEnd::OpenVr:
            // The runtime's own string; no runtime is present on this platform.
            return nullptr;
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
}

s32 VrDevice::Kind() const { return Impl(this).m_kind; }

VrSystemImpl::VrSystemImpl(Scope&, s32 backEnd) : m_backEnd(backEnd) {
    internal::ReportServiceLife("VrSystem", this, true);
    tqAssertMsg(backEnd >= VrBackEnd::Auto && backEnd < VrBackEnd::Count, "false");
}

VrSystemImpl::~VrSystemImpl() { internal::ReportServiceLife("VrSystem", this, false); }

s32 VrSystem::BackEnd() const { return static_cast<const VrSystemImpl*>(this)->m_backEnd; }

VrDevice* VrSystem::CreateDevice(Scope& scope, gx::GpuInterface&, OsWindowParams* window) {
    VrSystemImpl& self = *static_cast<VrSystemImpl*>(this);
    switch (self.m_backEnd) {
        case VrBackEnd::Auto:
            // Never falls back to the fake headset.
            while (!RuntimeHasHeadset(VrBackEnd::Oculus) && !RuntimeHasHeadset(VrBackEnd::OpenVr)) {
                if (!MessageBoxRetryCancel("VR headset not detected.", "VR Detection")) return nullptr;
            }
            return nullptr;
        case VrBackEnd::OpenVr:
        case VrBackEnd::Oculus:
            PromptForHeadset(self.m_backEnd);
            return nullptr;
        case VrBackEnd::FakeVr: {
            FakeVrDevice* fake = scope.New<FakeVrDevice>(window);
            return scope.New<VrDeviceImpl>(VrBackEnd::FakeVr, fake);
        }
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
}

}  // namespace tavik
