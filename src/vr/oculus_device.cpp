/*
 * Drives a headset through LibOVR and Direct3D 11, from runtime start-up to the submitted frame. A
 * working OculusSystemImpl comes first, then Create opens the session, and Attach makes the swap
 * chains that the frame calls need. In each frame GetOvrState stores the eye poses and points the
 * engine's eye targets at the current swap chain buffers, GetViewData turns those poses into
 * matrices, and SubmitFrame hands the images over with the same poses. SubmitFrame also updates
 * m_visible and m_lost, which decide whether the next GetOvrState lets a frame begin. The frame
 * calls share this state under m_lock.
 */
#include "vr/oculus_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/os/os.h"
#include "fmod/fmod.hpp"
#include "gx/gpu_device_d11.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/os_window.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/vr/vr_system.h"
#include "vr/vr_matrix.h"

namespace tavik {

namespace {

constexpr const char* kDeviceChannel = "OculusDeviceImpl";
// Doubles as the success flag: Initialized and the destructor compare it with this, so an instance
// whose ovr_Initialize failed never calls ovr_Shutdown.
OculusSystemImpl* g_oculusSystem = nullptr;

// Levels other than debug, info and error are dropped. The message goes through "%s" so that a
// percent sign in it is not read as a format.
void OvrLog(uintptr_t, int level, const char* message) {
    if (level == ovrLogLevel_Debug || level == ovrLogLevel_Info) tqLogInfo("Ovr", "%s", message);
    else if (level == ovrLogLevel_Error) tqLogError("Ovr", "%s", message);
}

// The returned text lies inside info, so the caller supplies the struct and must keep it alive
// while using the string.
const char* LastOvrError(ovrErrorInfo& info) {
    ovr_GetLastErrorInfo(&info);
    return info.ErrorString;
}

// Row-vector matrix from a pose: the rotation, then the translation.
Mat4 PoseMatrix(const ovrPosef& pose) {
    const ovrQuatf& q = pose.Orientation;
    Mat4 m = Mat4::FromQuat({q.x, q.y, q.z, q.w});
    // In row-vector form the translation sits in the last row: a head at (0, 1.6, 0) gives {0,
    // 1.6, 0, 1}.
    m.rows[3] = {pose.Position.x, pose.Position.y, pose.Position.z, 1.0f};
    return m;
}

Mat4 Diagonal(float x, float y, float z) { return Mat4({x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}); }

// a × b: a applied first.
using vr_internal::Product;

// An unchecked downcast, so the device must be the Direct3D 11 one. The pointer is borrowed: no
// reference is added, and callers must not release it.
ID3D11Device* NativeDevice(gx::GpuDevice& device) { return static_cast<gx::GpuDeviceD11&>(device).m_device; }

}  // namespace

OculusSystemImpl::OculusSystemImpl() {
    tqAssertMsg(g_oculusSystem == nullptr, "g_singleton == 0");
    ovrInitParams params{};
    params.LogCallback = &OvrLog;
    if (!OVR_SUCCESS(ovr_Initialize(&params))) {
        ovrErrorInfo info{};
        tqLogError("OculusSystemImpl", "ovr_Initialize failed: %s", LastOvrError(info));
        return;
    }
    g_oculusSystem = this;
}

OculusSystemImpl::~OculusSystemImpl() {
    if (g_oculusSystem != this) return;
    ovr_Shutdown();
    g_oculusSystem = nullptr;
}

bool OculusSystemImpl::Initialized() const { return g_oculusSystem == this; }

OculusDeviceImpl* OculusDeviceImpl::Create(OculusSystemImpl& system, Scope& scope, OsWindowParams* window,
                                           bool noPrompt) {
    // Held through the whole loop, including while the retry box is open.
    FutexLock lock(system.m_lock);
    OculusDeviceImpl* d = scope.New<OculusDeviceImpl>();
    d->m_hands = &VrHandsShared::Get();
    for (;;) {
        const char* message = "Oculus Rift not detected.";
        // A session from an earlier pass is reused. After "display not enabled" a retry therefore
        // only reads the headset description again and does not open a second session.
        if (d->m_session || OVR_SUCCESS(ovr_Create(&d->m_session, reinterpret_cast<ovrGraphicsLuid*>(&d->m_adapterLuid)))) {
            d->m_hmdDesc = ovr_GetHmdDesc(d->m_session);
            if (d->m_hmdDesc.Type != ovrHmd_None) {
                for (int eye = 0; eye < 2; ++eye) {
                    const ovrFovPort fov = d->m_hmdDesc.DefaultEyeFov[eye];
                    d->m_eyeTextureSize[eye] =
                        ovr_GetFovTextureSize(d->m_session, ovrEyeType(eye), fov, g_vrResolutionScale);
                    d->m_eyeRenderDesc[eye] = ovr_GetRenderDesc(d->m_session, ovrEyeType(eye), fov);
                    d->m_viewports[eye] = {{0, 0}, d->m_eyeTextureSize[eye]};
                }
                // Both swap chains are made at this common size, the larger of each dimension:
                // eyes of 1000x1200 and 1040x1180 give 1040x1200. Each viewport keeps its own
                // eye's size, so the smaller eye uses only part of its texture.
                d->m_renderTargetSize = {std::max(d->m_eyeTextureSize[0].w, d->m_eyeTextureSize[1].w),
                                         std::max(d->m_eyeTextureSize[0].h, d->m_eyeTextureSize[1].h)};
                if (window) {
                    window->width = d->m_hmdDesc.Resolution.w;
                    window->height = d->m_hmdDesc.Resolution.h;
                }
                g_hmdRefreshRate = d->m_hmdDesc.DisplayRefreshRate;
                // The headset runtime paces the frames; waiting for the desktop monitor in Present
                // as well would hold them back.
                gx::SetVsyncOption(false);
                return d;
            }
            message = "Rift detected, display not enabled.";
        }
        if (noPrompt || !MessageBoxRetryCancel(message, "Oculus Rift Detection")) break;
    }
    // Runs the destructor, which closes a session that was opened while the display was not
    // enabled.
    scope.Delete(d);
    return nullptr;
}

// The session goes last, because the swap chains and the mirror were created from it and need it
// to be destroyed. Null checks and the view counts make this work for a device that was never
// attached.
OculusDeviceImpl::~OculusDeviceImpl() {
    for (u32 eye = 0; eye < 2; ++eye) {
        for (u32 i = 0; i < m_viewCount[eye]; ++i) m_views[eye][i]->Release();
        if (m_swapChains[eye]) ovr_DestroyTextureSwapChain(m_session, m_swapChains[eye]);
    }
    if (m_mirror) ovr_DestroyMirrorTexture(m_session, m_mirror);
    if (m_session) ovr_Destroy(m_session);
}

void OculusDeviceImpl::Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right, int windowWidth,
                              int windowHeight) {
    FutexLock lock(m_lock);
    m_monitorTarget = monitor;
    m_leftTarget = left;
    m_rightTarget = right;
    ID3D11Device* native = NativeDevice(device);
    ovrErrorInfo info{};
    for (int eye = 0; eye < 2; ++eye) {
        ovrTextureSwapChainDesc desc{};
        desc.Type = ovrTexture_2D;
        desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
        desc.ArraySize = 1;
        desc.Width = m_renderTargetSize.w;
        desc.Height = m_renderTargetSize.h;
        desc.MipLevels = 1;
        desc.SampleCount = 1;
        desc.StaticImage = 0;
        // A typeless texture allows a view in another format of the same family. The views below
        // use plain UNORM, so shader output is stored without an sRGB conversion, while the
        // runtime reads the buffers as sRGB.
        desc.MiscFlags = ovrTextureMisc_DX_Typeless;
        desc.BindFlags = ovrTextureBind_DX_RenderTarget;
        // A failure is logged and leaves the chain null. The loop below skips such an eye, and
        // GetOvrState then returns false.
        if (!tqVerifyMsg(OVR_SUCCESS(ovr_CreateTextureSwapChainDX(m_session, native, &desc, &m_swapChains[eye])), "false"))
            tqLogError(kDeviceChannel, "%s", LastOvrError(info));
    }
    ovrMirrorTextureDesc mirror{};
    mirror.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    // SubmitFrame copies the mirror with CopyResource, which needs equal dimensions, so the window
    // size given here has to match the monitor target.
    mirror.Width = windowWidth;
    mirror.Height = windowHeight;
    const ovrResult result = ovr_CreateMirrorTextureDX(m_session, native, &mirror, &m_mirror);
    tqAssertMsg(result >= 0, "(result >= 0)");

    const u16 targets[2] = {left, right};
    for (u32 eye = 0; eye < 2; ++eye) {
        int length = 0;
        if (!m_swapChains[eye] || !OVR_SUCCESS(ovr_GetTextureSwapChainLength(m_session, m_swapChains[eye], &length)))
            continue;
        // m_views has room for kMaxViews entries per eye. With a chain of 5 buffers, 4 get views,
        // and GetOvrState skips the frame whenever the fifth is current.
        if (length > int(kMaxViews)) {
            tqLogError(kDeviceChannel, "a swap chain of %d buffers; the first %u are used", length, kMaxViews);
            length = int(kMaxViews);
        }
        for (int i = 0; i < length; ++i) {
            ID3D11Texture2D* texture = nullptr;
            if (!OVR_SUCCESS(ovr_GetTextureSwapChainBufferDX(m_session, m_swapChains[eye], i, IID_ID3D11Texture2D,
                                                             reinterpret_cast<void**>(&texture))) ||
                !texture)
                continue;
            D3D11_RENDER_TARGET_VIEW_DESC rtv{};
            rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            rtv.Texture2D.MipSlice = 0;
            ID3D11RenderTargetView* view = nullptr;
            if (native->CreateRenderTargetView(texture, &rtv, &view) >= 0 && view) m_views[eye][m_viewCount[eye]++] = view;
            // Drops the reference that the buffer query added; the view holds its own on the
            // texture.
            texture->Release();
        }
        // Gives the eye target a swap chain buffer from the start; GetOvrState changes it to the
        // current one each frame.
        if (m_viewCount[eye]) internal::Dx11Device_PatchRtv(&device, TextureId(targets[eye]), m_views[eye][0]);
    }
}

// Finds the FMOD driver whose GUID equals the headset's and selects it. Without a match it returns
// false and leaves the selected driver as it was.
bool OculusDeviceImpl::AttachAudio(FMOD::System* system) {
    GUID headset{};
    if (!system || !OVR_SUCCESS(ovr_GetAudioDeviceOutGuid(&headset))) return false;
    int count = 0;
    if (system->getNumDrivers(&count) != FMOD_OK) return false;
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        FMOD_GUID guid{};
        if (system->getDriverInfo(i, name, int(sizeof(name)), &guid, nullptr, nullptr, nullptr) != FMOD_OK) continue;
        // GUID and FMOD_GUID are separate types with the same fields, hence the comparison field
        // by field.
        if (guid.Data1 == headset.Data1 && guid.Data2 == headset.Data2 && guid.Data3 == headset.Data3 &&
            memcmp(guid.Data4, headset.Data4, sizeof(guid.Data4)) == 0)
            return system->setDriver(i) == FMOD_OK;
    }
    return false;
}

bool OculusDeviceImpl::GetOvrState(gx::GpuDevice& device, bool recenter) {
    FutexLock lock(m_lock);
    tqPROFILE_ZONE("GetOvrState");
    ovr_SetTrackingOriginType(m_session, ovrTrackingOrigin_EyeLevel);
    if (recenter) ovr_RecenterTrackingOrigin(m_session);
    const double displayTime = ovr_GetPredictedDisplayTime(m_session, 0);
    // Taken right beside the tracking read, then passed on in the layer, where the runtime uses it
    // to measure motion-to-photon latency.
    m_sensorSampleTime = ovr_GetTimeInSeconds();
    m_trackingState = ovr_GetTrackingState(m_session, displayTime, 1);
    const ovrVector3f offsets[2] = {m_eyeRenderDesc[0].HmdToEyeOffset, m_eyeRenderDesc[1].HmdToEyeOffset};
    // Moves the head pose out to each eye by its offset. GetViewData and SubmitFrame both use the
    // result, so the image is submitted with the pose it was drawn for.
    ovr_CalcEyePoses(m_trackingState.HeadPose.ThePose, offsets, m_eyeRenderPose);
    // While visible, SubmitFrame keeps the status current. A hidden session submits nothing, so it
    // has to be polled here or it would never notice becoming visible again.
    if (!m_visible) {
        ovrSessionStatus status{};
        ovr_GetSessionStatus(m_session, &status);
        m_visible = status.IsVisible != 0;
        m_lost |= status.ShouldQuit != 0;
        if (!m_visible) return false;
    }
    if (m_lost) return false;
    const u16 targets[2] = {m_leftTarget, m_rightTarget};
    for (u32 eye = 0; eye < 2; ++eye) {
        int index = 0;
        if (!m_swapChains[eye] || !OVR_SUCCESS(ovr_GetTextureSwapChainCurrentIndex(m_session, m_swapChains[eye], &index)))
            return false;
        // A buffer without a view would leave the eye drawing into last
        // frame's image: skip the frame instead.
        if (!tqVerifyMsg(index >= 0 && u32(index) < m_viewCount[eye], "i < size()")) return false;
        // The runtime moves through the chain's buffers, so the engine's fixed texture id has to
        // be pointed at a different view as the index changes.
        internal::Dx11Device_PatchRtv(&device, TextureId(targets[eye]), m_views[eye][index]);
    }
    // Runs only for frames that go ahead. Over skipped frames m_held stays as it was, so a button
    // let go meanwhile is reported as released at the next read.
    ReadTouchInput();
    return true;
}

void OculusDeviceImpl::ReadTouchInput() {
    ovrInputState input{};
    const bool ok = OVR_SUCCESS(ovr_GetInputState(m_session, ovrControllerType_Touch, &input));
    const unsigned* hands = m_trackingState.HandStatusFlags;
    // With neither input nor a tracked hand nothing is written, and the held buttons stay. If a
    // hand is still tracked, the input is zeroed instead, so its pose goes on and the held buttons
    // are released.
    if (!ok && !hands[0] && !hands[1]) return;
    if (!ok) input = {};

    // A half turn about y, which is its own inverse. Applied on both sides it re-expresses a pose
    // in the turned axes: a position of (1, 2, 3) becomes (-1, 2, -3).
    const Mat4 s = Diagonal(-1.0f, 1.0f, -1.0f);
    const Mat4 left = Product(Product(s, PoseMatrix(m_trackingState.HandPoses[0].ThePose)), s);
    const Mat4 right = Product(Product(s, PoseMatrix(m_trackingState.HandPoses[1].ThePose)), s);

    VrHandsFrame frame;
    frame.model = VrHandsState::kOculus;
    frame.modelName = "Oculus";
    // Null marks an untracked hand. The pointers refer to the local matrices above, so they are
    // valid only until this method returns.
    frame.leftPose = hands[0] ? &left.rows[0].x : nullptr;
    frame.rightPose = hands[1] ? &right.rows[0].x : nullptr;
    // Triggers run from 0 to 1 and are stretched to the sticks' range of -1 to 1: 0.25 becomes
    // -0.5, and a released trigger reads -1.
    const float axes[8] = {input.Thumbstick[0].x,           input.Thumbstick[0].y,           input.Thumbstick[1].x,
                           input.Thumbstick[1].y,           input.IndexTrigger[0] * 2 - 1,   input.IndexTrigger[1] * 2 - 1,
                           input.HandTrigger[0] * 2 - 1,    input.HandTrigger[1] * 2 - 1};
    memcpy(frame.axes, axes, sizeof(axes));

    const unsigned b = input.Buttons, t = input.Touches;
    const float lx = input.Thumbstick[0].x, ly = input.Thumbstick[0].y;
    const float rx = input.Thumbstick[1].x, ry = input.Thumbstick[1].y;
    // The position in this array is the bit number, so entries must not be reordered. Hand
    // triggers appear at two thresholds: a half squeeze of 0.5 on the left sets bit 23 (above
    // 0.02) but not bit 21 (above 0.9).
    const bool bits[33] = {
        (b & ovrButton_LThumb) != 0,        (b & ovrButton_RThumb) != 0,         (t & ovrTouch_LThumb) != 0,
        (t & ovrTouch_RThumb) != 0,         (b & ovrButton_A) != 0,              (b & ovrButton_B) != 0,
        (b & ovrButton_X) != 0,             (b & ovrButton_Y) != 0,              (t & ovrTouch_A) != 0,
        (t & ovrTouch_B) != 0,              (t & ovrTouch_X) != 0,               (t & ovrTouch_Y) != 0,
        (t & ovrTouch_LIndexTrigger) != 0,  (t & ovrTouch_RIndexTrigger) != 0,   (b & ovrButton_Enter) != 0,
        (t & ovrTouch_LIndexPointing) != 0, (t & ovrTouch_RIndexPointing) != 0,  (t & ovrTouch_LThumbUp) != 0,
        (t & ovrTouch_RThumbUp) != 0,       input.IndexTrigger[0] > 0.9f,        input.IndexTrigger[1] > 0.9f,
        input.HandTrigger[0] > 0.9f,        input.HandTrigger[1] > 0.9f,         input.HandTrigger[0] > 0.02f,
        input.HandTrigger[1] > 0.02f,       ly > 0.75f || (b & ovrButton_Up),    ly < -0.75f || (b & ovrButton_Down),
        lx > 0.75f || (b & ovrButton_Right), lx < -0.75f || (b & ovrButton_Left), ry > 0.75f,
        ry < -0.75f,                        rx > 0.75f,                          rx < -0.75f,
    };
    VrHandsState::Bits now{};
    for (u32 i = 0; i < std::size(bits); ++i)
        if (bits[i]) now.Set(i);
    for (u32 w = 0; w < std::size(now.words); ++w) {
        // Edges come from comparing with the last read, so m_held may only be replaced after this
        // loop. With 0110 held before and 0011 now, pressed is 0001 and released is 0100.
        frame.pressed.words[w] = now.words[w] & ~m_held.words[w];
        frame.released.words[w] = m_held.words[w] & ~now.words[w];
    }
    frame.held = m_held = now;
    (m_hands ? *m_hands : VrHandsShared::Get()).Write(frame);
}

void OculusDeviceImpl::GetViewData(float nearZ, float farZ, VrEyeViewData (&eyes)[2]) {
    FutexLock lock(m_lock);
    const Mat4 d = Diagonal(-1.0f, -1.0f, 1.0f);
    for (u32 eye = 0; eye < 2; ++eye) {
        const ovrMatrix4f p = ovrMatrix4f_Projection(m_eyeRenderDesc[eye].Fov, nearZ, farZ, ovrProjection_LeftHanded);
        Mat4 projection;
        // Transposes the runtime's column-vector projection into row-vector form.
        for (u32 r = 0; r < 4; ++r) projection.rows[r] = {p.M[0][r], p.M[1][r], p.M[2][r], p.M[3][r]};
        const ovrPosef& pose = m_eyeRenderPose[eye];
        // The rotation's rows are the runtime's column-vector matrix: the
        // inverse rotation in our row-vector form.
        const Mat4 q = Transpose(Mat4::FromQuat(
            {pose.Orientation.x, pose.Orientation.y, pose.Orientation.z, pose.Orientation.w}));
        const Mat4 t = Mat4Translation(TVec3<float>{pose.Position.x, pose.Position.y, pose.Position.z});
        // The first flip turns an engine point (x, y, z) into (-x, -y, z), the negative of the
        // runtime's (x, y, -z). That is why the eye position is added and not subtracted; the last
        // flip restores the signs of x and y. With no rotation and the eye at (0, 1.6, 0), the
        // point (0, 1.6, 5) becomes (0, -1.6, 5), then (0, 0, 5): five units straight ahead.
        eyes[eye].eyeTransform = Product(Product(Product(d, t), q), d);
        eyes[eye].projection = projection;
    }
}

void OculusDeviceImpl::GetViewports(VrViewport (&eyes)[2]) {
    FutexLock lock(m_lock);
    for (u32 eye = 0; eye < 2; ++eye) {
        const ovrRecti& v = m_viewports[eye];
        // The order is x, width, y, height, not position followed by size.
        eyes[eye] = {u16(v.Pos.x), u16(v.Size.w), u16(v.Pos.y), u16(v.Size.h)};
    }
}

bool OculusDeviceImpl::SubmitFrame(gx::GpuDevice& device) {
    // Locked by hand and not with FutexLock, because the lock is released in the middle; every
    // return below has to unlock it.
    m_lock.Lock();
    {
        tqPROFILE_ZONE("CommitTextureSwapChain");
        // Must precede the submit, which shows the buffer each chain committed last.
        for (ovrTextureSwapChain chain : m_swapChains)
            if (chain) ovr_CommitTextureSwapChain(m_session, chain);
    }
    ovrResult result;
    {
        tqPROFILE_ZONE("SubmitFrame");
        ovrLayerEyeFov layer{};
        layer.Header = {ovrLayerType_EyeFov, ovrLayerFlag_HighQuality};
        for (u32 eye = 0; eye < 2; ++eye) {
            layer.ColorTexture[eye] = m_swapChains[eye];
            layer.Viewport[eye] = m_viewports[eye];
            layer.Fov[eye] = m_hmdDesc.DefaultEyeFov[eye];
            layer.RenderPose[eye] = m_eyeRenderPose[eye];
        }
        layer.SensorSampleTime = m_sensorSampleTime;
        const ovrLayerHeader* layers = &layer.Header;
        // The runtime may block until it takes the frame.
        m_lock.Unlock();
        result = ovr_SubmitFrame(m_session, 0, nullptr, &layers, 1);
        m_lock.Lock();
    }
    // A success code, so it hides the session without marking it lost.
    if (result == ovrSuccess_NotVisible) m_visible = false;
    if (result == ovrError_DisplayLost) {
        m_visible = false;
        m_lost = true;
        m_lock.Unlock();
        // The loss is not reported by this return value, which is true here as well as at the end;
        // the caller learns of it when the next GetOvrState returns false.
        return true;
    }
    if (!OVR_SUCCESS(result)) m_lost = true;
    {
        tqPROFILE_ZONE("GetSessionStatus");
        ovrSessionStatus status{};
        ovr_GetSessionStatus(m_session, &status);
        m_visible = status.IsVisible != 0;
        m_lost |= status.ShouldQuit != 0;
        if (status.ShouldRecenter) ovr_RecenterTrackingOrigin(m_session);
    }
    if (m_mirror) {
        tqPROFILE_ZONE("CopyMirror");
        ID3D11Texture2D* mirror = nullptr;
        auto* monitor = static_cast<ID3D11Resource*>(device.GetNativeTexture(TextureId(m_monitorTarget)));
        if (OVR_SUCCESS(ovr_GetMirrorTextureBufferDX(m_session, m_mirror, IID_ID3D11Texture2D,
                                                     reinterpret_cast<void**>(&mirror))) &&
            mirror) {
            ID3D11DeviceContext* context = nullptr;
            NativeDevice(device)->GetImmediateContext(&context);
            // The context and the mirror texture were both handed out with an added reference, so
            // each is released after the copy.
            if (context && monitor) context->CopyResource(monitor, mirror);
            if (context) context->Release();
            mirror->Release();
        }
        device.Present();
    }
    m_lock.Unlock();
    return true;
}

float OculusDeviceImpl::GetFov() const {
    float fov = 0.0f;
    // Gives one vertical angle in radians that covers both eyes, by doubling the largest half
    // angle. For an eye with UpTan 1.0 and DownTan 1.2 the result is 2 * atan(1.2), about 1.75.
    for (const ovrFovPort& eye : m_hmdDesc.DefaultEyeFov)
        fov = std::max({fov, 2.0f * std::atan(eye.UpTan), 2.0f * std::atan(eye.DownTan)});
    return fov;
}

}  // namespace tavik
