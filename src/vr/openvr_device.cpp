/*
 * Starts the OpenVR runtime and drives the headset's frame on top of it. Create repeats Init and
 * Construct until a device stands or the user gives up, and Attach then supplies the GPU device
 * and the target textures. A frame runs from BeginFrame, which waits for the poses and reads
 * controllers and models, through GetViewData, which builds the views from the head pose kept
 * there, to SubmitToCompositor. m_frameStarted links the two ends, so a frame that did not begin
 * is not submitted. These calls hold m_lock for their whole length, the wait for the poses
 * included.
 */
#include "vr/openvr_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/vr/vr_system.h"
#include "vr/vr_matrix.h"

namespace tavik {

namespace {

constexpr const char* kOpenVrChannel = "OpenVrDeviceImpl";
// The system object whose Init succeeded, and so the one that must shut the runtime down; null
// before that and after its destructor.
OpenVrSystemImpl* g_openVrSystem = nullptr;

// a × b: a applied first (row vectors).
using vr_internal::Product;

// One axis of the monitor copy: where the eye lands and which part of it.
struct Span {
    u32 dst, srcMin, srcMax;
};
// Centres one axis without scaling. An eye of 1000 on a monitor of 1920 lands at 460 with its
// whole width; an eye of 1513 on 1080 lands at 0 and shows 216 to 1296.
Span Centre(u32 eye, u32 monitor) {
    if (eye < monitor) return {(monitor - eye) / 2, 0, eye};
    // Cropped on both sides; an odd surplus loses its extra pixel at the end.
    const u32 crop = (eye - monitor) / 2;
    return {0, crop, crop + monitor};
}

}  // namespace

bool OpenVrSystemImpl::Init() {
    tqAssertMsg(g_openVrSystem == nullptr, "g_singleton == 0");
    vr::EVRInitError error = vr::VRInitError_None;
    VR_InitInternal(&error, vr::VRApplication_Scene);
    vr::COpenVRContext& cache = vr::OpenVRInternal_ModuleContext();
    // Interface pointers cached from an earlier start would be stale, so the cache is emptied
    // before VRSystem fetches a new one.
    cache.Clear();
    cache.CheckClear();
    if (error == vr::VRInitError_None) {
        if (VR_IsInterfaceVersionValid(vr::IVRSystem_Version)) {
            m_system = cache.VRSystem();
        } else {
            // The runtime did start here, so it has to be stopped before the failure is reported;
            // otherwise a retry would start it a second time.
            VR_ShutdownInternal();
            error = vr::VRInitError_Init_InterfaceNotFound;
        }
    }
    if (error != vr::VRInitError_None) {
        m_system = nullptr;
        char text[1024];
        snprintf(text, sizeof(text), "Unable to init VR runtime: %s", VR_GetVRInitErrorAsEnglishDescription(error));
        tqLogError("OpenVrSystemImpl", "VR_Init Failed: %s\n", text);
        return false;
    }
    g_openVrSystem = this;
    return true;
}

bool OpenVrSystemImpl::IsSingleton() const { return g_openVrSystem == this; }

OpenVrSystemImpl::~OpenVrSystemImpl() {
    // An object whose Init failed or never ran has no runtime to stop.
    if (g_openVrSystem != this) return;
    VR_ShutdownInternal();
    g_openVrSystem = nullptr;
}

OpenVrDeviceImpl* OpenVrDeviceImpl::Create(OpenVrSystemImpl& system, Scope& scope, OsWindowParams* window,
                                           bool noPrompt) {
    // Held through the message box as well, so a second caller waits until the user has answered.
    FutexLock lock(system.m_lock);
    for (;;) {
        // Once Init has worked, a retry repeats just the device construction. Calling Init again
        // would trip its assertion.
        if (system.IsSingleton() || system.Init()) {
            OpenVrDeviceImpl* d = scope.New<OpenVrDeviceImpl>(system.m_system);
            if (d->Construct(window)) return d;
            // The device was never attached, so its destructor takes the path that needs no GPU
            // device.
            scope.Delete(d);
        }
        if (noPrompt || !MessageBoxRetryCancel("VR headset not detected.", "VR Detection")) return nullptr;
    }
}

bool OpenVrDeviceImpl::Construct(OsWindowParams* window) {
    // WaitGetPoses already paces the frame to the headset; waiting for the monitor in Present as
    // well would hold it back.
    gx::SetVsyncOption(false);
    vr::COpenVRContext& cache = vr::OpenVRInternal_ModuleContext();
    m_renderModels = cache.VRRenderModels();
    // The render models may be missing, in which case the controllers are simply not drawn. The
    // system and the compositor are required.
    if (!m_system || !cache.VRCompositor()) return false;
    m_system->GetRecommendedRenderTargetSize(&m_width, &m_height);
    if (g_vrResolutionScale != 1.0f) {
        // The product is truncated: 1511 at a scale of 0.5 gives 755.
        m_width = u32(float(m_width) * g_vrResolutionScale);
        m_height = u32(float(m_height) * g_vrResolutionScale);
    }
    if (window) {
        // The window gets half of one eye's scaled size, so an eye of 1512 by 1680 opens a window
        // of 756 by 840.
        window->width = int(m_width / 2);
        window->height = int(m_height / 2);
        window->mode = WindowMode::Window;
    }
    m_hands = &VrHandsShared::Get();
    vr::TrackedDeviceIndex_t hmd = 0;
    // The fallback, kept when no headset is listed or the runtime reports a frequency of 0.
    g_hmdRefreshRate = 90.0f;
    if (m_system->GetSortedTrackedDeviceIndicesOfClass(vr::TrackedDeviceClass_HMD, &hmd, 1, 0) >= 1) {
        const float frequency = m_system->GetFloatTrackedDeviceProperty(hmd, vr::Prop_DisplayFrequency_Float);
        if (frequency != 0.0f) g_hmdRefreshRate = frequency;
    }
    vr::ETrackedPropertyError error = vr::TrackedProp_Success;
    m_system->GetStringTrackedDeviceProperty(hmd, vr::Prop_ManufacturerName_String, m_manufacturer,
                                             sizeof(m_manufacturer), &error);
    if (error != vr::TrackedProp_Success) m_manufacturer[0] = 0;
    return true;
}

void OpenVrDeviceImpl::Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right) {
    FutexLock lock(m_lock);
    m_gpu = &device;
    m_monitorTarget = monitor;
    m_leftTarget = left;
    m_rightTarget = right;
    // The native handles are stored here and used at every submission, so replaced eye textures
    // need another Attach. An index of 0 gives a null handle.
    m_eyeTextures[0].handle = left ? device.GetNativeTexture(TextureId(left)) : nullptr;
    m_eyeTextures[1].handle = right ? device.GetNativeTexture(TextureId(right)) : nullptr;
    for (vr::VRTextureBounds_t& bounds : m_eyeBounds) bounds = {0, 0, 1, 1};
}

float OpenVrDeviceImpl::GetFov() const {
    // The larger tangent is doubled, so a symmetric angle covers an asymmetric view: -1.2 up and
    // 1.1 down give 2·atan(1.2), about 1.75 radians.
    float fov = 0.0f;
    for (vr::EVREye eye : {vr::Eye_Left, vr::Eye_Right}) {
        float l = 0, r = 0, t = 0, b = 0;
        m_system->GetProjectionRaw(eye, &l, &r, &t, &b);
        // The runtime gives the top tangent as a negative value.
        fov = std::max({fov, 2.0f * std::atan(std::fabs(t)), 2.0f * std::atan(std::fabs(b))});
    }
    return fov;
}

s32 OpenVrDeviceImpl::AdapterIndex() {
    FutexLock lock(m_lock);
    int32_t index = -1;
    m_system->GetDXGIOutputInfo(&index);
    return index;
}

}  // namespace tavik

namespace tavik {

OpenVrDeviceImpl::~OpenVrDeviceImpl() {
    if (!m_gpu) {
        // Never attached (or construction failed): nothing reached the GPU.
        for (OpenVrRenderModel& model : m_models) {
            // FreeRenderModel asserts that no load is pending, so the flag is cleared first.
            model.m_loading = false;
            model.FreeRenderModel(m_renderModels);
        }
        return;
    }
    // The models' state groups refer to the cached textures, so the models go first. Both must be
    // disposed of in this body, because the members' own destructors assert that nothing is left.
    for (OpenVrRenderModel& model : m_models) model.Dispose(*m_gpu, m_renderModels);
    m_textures.Dispose(*m_gpu, m_renderModels);
}

bool OpenVrDeviceImpl::BeginFrame(bool recenter) {
    FutexLock lock(m_lock);
    // Done before the poses are fetched, so this frame already uses the new origin.
    if (recenter) m_system->ResetSeatedZeroPose();
    vr::IVRCompositor* compositor = vr::VRCompositor();
    if (!compositor || !compositor->CanRenderScene()) {
        m_frameStarted = false;
        return false;
    }
    compositor->SetTrackingSpace(vr::TrackingUniverseSeated);
    vr::VREvent_t event;
    // The events are not used, but the queue has to be drained so that it does not fill up.
    while (m_system->PollNextEvent(&event, sizeof(event))) {
    }
    {
        tqPROFILE_ZONE("WaitGetPoses");
        // Blocks until the compositor wants the next frame started. An error is logged and the
        // frame goes on.
        LogCompositorError(compositor->WaitGetPoses(m_poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0));
    }
    for (u32 i = 0; i < vr::k_unMaxTrackedDeviceCount; ++i)
        if (m_poses[i].bPoseIsValid) m_lastValidPoses[i] = m_poses[i].mDeviceToAbsoluteTracking;
    // Device 0 is the headset. When its tracking drops out, m_head keeps the last valid pose and
    // the view stays where it was.
    if (m_poses[0].bPoseIsValid) m_head = OpenVrRowForm(m_lastValidPoses[0]);
    const vr::TrackedDeviceIndex_t left = m_system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand);
    const vr::TrackedDeviceIndex_t right =
        m_system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand);
    if (m_renderModels && m_gpu) UpdateModels(*m_gpu, left, right);
    PollControllerInputs(left, right);
    m_frameStarted = true;
    return true;
}

void OpenVrDeviceImpl::GetViewData(float nearZ, float farZ, VrEyeViewData (&eyes)[2]) {
    FutexLock lock(m_lock);
    tqPROFILE_ZONE("GetViewData");
    // Half a turn about y in single precision, then the x mirror: z negated.
    const Mat4 mirror({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    const Mat4 w = Product(Mat4RotationY(3.14159265358979f), mirror);
    for (u32 eye = 0; eye < 2; ++eye) {
        const vr::HmdMatrix44_t p = m_system->GetProjectionMatrix(vr::EVREye(eye), nearZ, farZ);
        Mat4 projection;
        // The runtime's matrices are for column vectors, so each of its columns becomes a row
        // here.
        for (u32 r = 0; r < 4; ++r) projection.rows[r] = {p.m[0][r], p.m[1][r], p.m[2][r], p.m[3][r]};
        const Mat4 e = OpenVrRowForm(m_system->GetEyeToHeadTransform(vr::EVREye(eye)));
        // Eye to head, head to tracking space, then the z flip. The inverse of that chain takes
        // the world into the eye.
        eyes[eye].eyeTransform = InverseMat4(Product(Product(e, m_head), w));
        eyes[eye].projection = projection;
    }
}

void OpenVrDeviceImpl::GetViewports(VrViewport (&eyes)[2]) {
    FutexLock lock(m_lock);
    // Each eye has its own texture, so both viewports start at 0. The sizes are narrowed to 16
    // bits.
    for (VrViewport& eye : eyes) eye = {0, u16(m_width), 0, u16(m_height)};
}

bool OpenVrDeviceImpl::LogCompositorError(vr::EVRCompositorError error) {
    // In the order of the runtime's codes from IncompatibleVersion on, because the code's offset
    // is the index.
    static const char* const kNames[] = {
        "VRCompositorError_IncompatibleVersion",        "VRCompositorError_DoNotHaveFocus",
        "VRCompositorError_InvalidTexture",             "VRCompositorError_IsNotSceneApplication",
        "VRCompositorError_TextureIsOnWrongDevice",     "VRCompositorError_TextureUsesUnsupportedFormat",
        "VRCompositorError_SharedTexturesNotSupported", "VRCompositorError_IndexOutOfRange",
    };
    if (error == vr::VRCompositorError_None) return false;
    // Unsigned, so a code below the first name wraps to a huge index and fails the range test.
    // Such a code is not logged but still returns true.
    const u32 index = u32(error) - vr::VRCompositorError_IncompatibleVersion;
    if (index < std::size(kNames)) {
        if (error == vr::VRCompositorError_DoNotHaveFocus) tqLogWarn(kOpenVrChannel, "%s", kNames[index]);
        else tqLogError(kOpenVrChannel, "%s", kNames[index]);
    }
    return true;
}

bool OpenVrDeviceImpl::SubmitToCompositor() {
    FutexLock lock(m_lock);
    if (!m_frameStarted) return false;
    // Cleared before anything can fail, so one BeginFrame allows one attempt at submission.
    m_frameStarted = false;
    vr::IVRCompositor* compositor = vr::VRCompositor();
    if (!compositor) return false;
    {
        tqPROFILE_ZONE("SubmitToCompositor");
        // Both results are stored before they are tested, so the right eye is submitted even if
        // the left one fails.
        const bool left = LogCompositorError(compositor->Submit(vr::Eye_Left, &m_eyeTextures[0], nullptr));
        const bool right = LogCompositorError(compositor->Submit(vr::Eye_Right, &m_eyeTextures[1], nullptr));
        if (left || right) return false;
    }
    {
        tqPROFILE_ZONE("SubmitToMonitor");
        const TextureId eyeId(m_leftTarget), monitorId(m_monitorTarget);
        gx::GpuContext* context = m_gpu ? m_gpu->GetImmediateContext() : nullptr;
        if (context && eyeId.IsValid() && monitorId.IsValid()) {
            const gx::TextureInfo eye = m_gpu->GetTextureInfo(eyeId);
            const gx::TextureInfo monitor = m_gpu->GetTextureInfo(monitorId);
            const Span x = Centre(eye.width, monitor.width), y = Centre(eye.height, monitor.height);
            if (eye.width < monitor.width && eye.height < monitor.height) {
                const float zero[4] = {0, 0, 0, 0};
                context->ClearTexture(monitorId, zero);
            }
            const gx::CopyArea area{{x.srcMin, y.srcMin, 0}, {x.srcMax, y.srcMax, 1}};
            // A size of 0 leaves an empty span and nothing to copy: an eye of 800 on a monitor of
            // 0 gives 400 to 400.
            if (x.srcMax > x.srcMin && y.srcMax > y.srcMin)
                context->Copy(ResourceId(monitorId), gx::CopyPoint{x.dst, y.dst, 0}, ResourceId(eyeId), &area);
        }
        if (m_gpu) m_gpu->Present();
    }
    {
        tqPROFILE_ZONE("PostPresentHandoff");
        // Tells the compositor that presenting is done, so it can start on the submitted eyes
        // without waiting for the next WaitGetPoses. It therefore has to follow Present.
        compositor->PostPresentHandoff();
    }
    return true;
}

}  // namespace tavik
