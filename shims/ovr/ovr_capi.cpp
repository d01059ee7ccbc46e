// The Oculus runtime stand-in: one process-wide runtime whose headset,
// tracking, input and results tests set; swap chains and the mirror are
// textures of the Direct3D 11 stand-in.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3d11/d3d11.h"
#include "ovr/ovr_standin.h"
#include "tavik/core/thread/futex.h"

// Declared ahead because the session points at a mirror whose definition comes further down.
struct ovrMirrorTextureData;

// A session holds nothing but its mirror; headset, tracking and input live in the process-wide
// runtime, so all sessions see the same ones. The mirror pointer is borrowed: ovr_Destroy deletes
// the session and leaves the mirror to ovr_DestroyMirrorTexture.
struct ovrHmdStruct {
    ovrMirrorTextureData* mirror;
};

// A ring of textures, one reference held on each. The application draws into current;
// ovr_SubmitFrame reads committed. Both move only in ovr_CommitTextureSwapChain.
struct ovrTextureSwapChainData {
    ID3D11Texture2D* buffers[3];
    int length;
    int current;
    int committed;  // -1 before the first commit
};

// Owns one reference to the texture and one to the device. The device is kept so that
// ovr_SubmitFrame can reach its immediate context for the copy.
struct ovrMirrorTextureData {
    ID3D11Texture2D* texture;
    ID3D11Device* device;
    int width, height;
};

namespace {

// Must equal the size of ovrTextureSwapChainData::buffers: creation and destruction walk the whole
// array, while index checks and the commit's wrap use length.
constexpr int kOvrChainLength = 3;

// Both names are needed before the struct's body, since its constructor calls OvrDefaults, which
// is defined further down once the members are known.
struct OvrRuntime;
void OvrDefaults(OvrRuntime& r);

struct OvrRuntime {
    OvrRuntime() { OvrDefaults(*this); }

    // Taken by the public entry points. OvrFail and OvrLiveSession do not take it, so they can be
    // called while it is held.
    tavik::Futex lock;
    bool installed = false;
    bool initialized = false;
    bool headsetPresent = false;
    ovrStandInHeadset headset{};
    ovrTrackingState tracking{};
    ovrSessionStatus status{};
    bool inputAvailable = false;
    ovrInputState input{};
    GUID audio{};
    // What ovr_SubmitFrame returns after it has recorded the frame; a failure set here does not
    // stop the recording.
    ovrResult submitResult = ovrSuccess;
    ovrLogCallback log = nullptr;
    uintptr_t logUser = 0;
    ovrErrorInfo lastError{};
    ovrStandInCounts counts{};
    // Simulated seconds: only ovr_GetTimeInSeconds moves it, so times depend on the number of
    // calls and not on the wall clock.
    double clock = 0.0;
    bool hasLayer = false;
    ovrLayerEyeFov layer{};
    // Borrowed pointers into the chains' buffers, with no reference added;
    // ovr_DestroyTextureSwapChain nulls those that belong to the chain it deletes.
    ID3D11Texture2D* images[ovrEye_Count] = {};
};

// Built on first use, which runs OvrDefaults. Nothing reached from that constructor may call
// OvrState, as re-entering the initialisation of a local static is undefined.
OvrRuntime& OvrState() {
    static OvrRuntime runtime;
    return runtime;
}

// Records the error for ovr_GetLastErrorInfo and hands the code back, so callers can fail in one
// return statement. Text longer than ErrorString is cut, still terminated. Successful calls leave
// the previous error in place.
ovrResult OvrFail(ovrResult result, const char* text) {
    OvrRuntime& r = OvrState();
    r.lastError.Result = result;
    snprintf(r.lastError.ErrorString, sizeof(r.lastError.ErrorString), "%s", text);
    return result;
}

// Tests for a non-null handle and an initialised runtime only; it cannot tell a deleted session
// from a live one. After ovr_Shutdown every handle counts as not live until the next successful
// ovr_Initialize.
bool OvrLiveSession(ovrSession session) { return session && OvrState().initialized; }

// Expects a unit quaternion. A quarter turn about y, q = (0, 0.7071, 0, 0.7071), takes v = (0.032,
// 0, 0) to (0, 0, -0.032): cz is -0.0226, ccx is -0.016, so x becomes 0.032 - 0.032 and z becomes
// 2 * 0.7071 * -0.0226.
ovrVector3f OvrRotate(const ovrQuatf& q, const ovrVector3f& v) {
    // v + 2w(u x v) + 2u x (u x v), u the vector part.
    const float cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
    const float ccx = q.y * cz - q.z * cy, ccy = q.z * cx - q.x * cz, ccz = q.x * cy - q.y * cx;
    return {v.x + 2 * (q.w * cx + ccx), v.y + 2 * (q.w * cy + ccy), v.z + 2 * (q.w * cz + ccz)};
}

// A new reference to the device d3d is, or null.
ID3D11Device* OvrDeviceOf(IUnknown* d3d) {
    ID3D11Device* device = nullptr;
    if (!d3d || d3d->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&device)) < 0) return nullptr;
    return device;
}

// Makes a single-level, single-sample texture and returns it with one reference for the caller to
// release. Null means that d3d is no Direct3D 11 device or that it refused the description.
ID3D11Texture2D* OvrNewTexture(IUnknown* d3d, int width, int height, DXGI_FORMAT format, UINT bind) {
    ID3D11Device* device = OvrDeviceOf(d3d);
    if (!device) return nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bind;
    ID3D11Texture2D* texture = nullptr;
    if (device->CreateTexture2D(&desc, nullptr, &texture) < 0) texture = nullptr;
    // Drops the reference OvrDeviceOf added, whether or not the texture was made.
    device->Release();
    return texture;
}

// Gives out a chain or mirror texture with a reference of its own, which the caller releases; the
// owner keeps its own. Once out is known to be non-null it is cleared, so a later failure leaves
// null there.
ovrResult OvrBuffer(ID3D11Texture2D* texture, const char* iid, void** out) {
    if (!out) return OvrFail(ovrError_InvalidParameter, "null out parameter");
    *out = nullptr;
    if (!texture) return OvrFail(ovrError_InvalidParameter, "no texture");
    // The Direct3D stand-in's textures answer only IUnknown by query.
    if (iid && strcmp(iid, IID_ID3D11Texture2D) == 0) {
        // QueryInterface would have added this reference; the shortcut has to do the same, or the
        // caller's Release would take the owner's.
        texture->AddRef();
        *out = texture;
        return ovrSuccess;
    }
    return texture->QueryInterface(iid, out) < 0 ? OvrFail(ovrError_InvalidParameter, "unknown interface") : ovrSuccess;
}

}  // namespace

namespace {
// Resets field by field and leaves the lock alone, because ovr_StandIn_Reset holds it meanwhile.
// It must set every other member, so a field added to OvrRuntime needs a line here too.
void OvrDefaults(OvrRuntime& r) {
    r.installed = r.initialized = r.headsetPresent = r.inputAvailable = r.hasLayer = false;
    r.headset = ovr_StandIn_DefaultHeadset();
    r.tracking = {};
    // A zeroed pose has an all-zero quaternion, which is no rotation; w = 1 makes it the identity.
    // The hands below need the same.
    r.tracking.HeadPose.ThePose.Orientation.w = 1.0f;
    r.tracking.HandPoses[0].ThePose.Orientation.w = r.tracking.HandPoses[1].ThePose.Orientation.w = 1.0f;
    r.status = {};
    // This status is independent of headsetPresent: ovr_GetSessionStatus reports HmdPresent as set
    // here even when ovr_StandIn_SetHeadset says otherwise.
    r.status.IsVisible = r.status.HmdPresent = r.status.HmdMounted = 1;
    r.input = {};
    r.audio = {};
    r.submitResult = ovrSuccess;
    r.log = nullptr;
    r.logUser = 0;
    r.lastError = {};
    // The live counts restart at zero as well, so destroy sessions, chains and mirrors before a
    // reset; one destroyed afterwards would take its count to -1.
    r.counts = {};
    r.clock = 0.0;
    r.layer = {};
    r.images[0] = r.images[1] = nullptr;
}
}  // namespace

void ovr_StandIn_Reset() {
    tavik::FutexLock lock(OvrState().lock);
    OvrDefaults(OvrState());
}

// Builds its value without touching OvrState, which it has to, since the runtime's constructor
// calls it through OvrDefaults.
ovrStandInHeadset ovr_StandIn_DefaultHeadset() {
    ovrStandInHeadset h{};
    h.desc.Type = ovrHmd_CV1;
    snprintf(h.desc.ProductName, sizeof(h.desc.ProductName), "Oculus Rift");
    snprintf(h.desc.Manufacturer, sizeof(h.desc.Manufacturer), "Oculus VR");
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // Order is up, down, left, right. Each eye sees further outwards than towards the nose:
        // the left eye has 1.1 to the left and 0.9 to the right, the right eye the reverse.
        h.desc.DefaultEyeFov[eye] = {1.3f, 1.3f, eye == 0 ? 1.1f : 0.9f, eye == 0 ? 0.9f : 1.1f};
        h.desc.MaxEyeFov[eye] = h.desc.DefaultEyeFov[eye];
        h.eyeSize[eye] = {1344, 1600};
        h.hmdToEyeOffset[eye] = {eye == 0 ? -0.032f : 0.032f, 0.0f, 0.0f};
    }
    h.desc.Resolution = {2160, 1200};
    h.desc.DisplayRefreshRate = 90.0f;
    memcpy(h.luid.Reserved, "\x11\x22\x33\x44\x55\x66\x77\x08", 8);
    return h;
}

// Read by ovr_Initialize alone, so clearing it later does not end a runtime that is already
// initialised.
void ovr_StandIn_SetInstalled(bool installed) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().installed = installed;
}

// Takes effect at once, also for sessions already open: they read the new sizes and offsets on
// their next call. Absence only makes ovr_Create fail and hides the description from callers
// without a session.
void ovr_StandIn_SetHeadset(bool present, const ovrStandInHeadset& headset) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().headsetPresent = present;
    OvrState().headset = headset;
}

void ovr_StandIn_SetHmdType(ovrHmdType type) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().headset.desc.Type = type;
}

void ovr_StandIn_SetTracking(const ovrTrackingState& state) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().tracking = state;
}

void ovr_StandIn_SetSessionStatus(const ovrSessionStatus& status) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().status = status;
}

void ovr_StandIn_SetInput(bool available, const ovrInputState& state) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().inputAvailable = available;
    OvrState().input = state;
}

void ovr_StandIn_SetAudioGuid(const GUID& guid) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().audio = guid;
}

void ovr_StandIn_SetSubmitResult(ovrResult result) {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().submitResult = result;
}

// Plays a runtime log message to the callback given to ovr_Initialize; silent before
// initialisation, after shutdown, or when none was given.
void ovr_StandIn_Log(int level, const char* text) {
    ovrLogCallback log;
    uintptr_t user;
    {
        tavik::FutexLock lock(OvrState().lock);
        log = OvrState().initialized ? OvrState().log : nullptr;
        user = OvrState().logUser;
    }
    // Called after the lock is released, so the callback can itself call functions here that take
    // the lock.
    if (log) log(user, level, text);
}

ovrStandInCounts ovr_StandIn_Counts() {
    tavik::FutexLock lock(OvrState().lock);
    return OvrState().counts;
}

// False, with the outputs untouched, until a frame has been submitted. Either output may be null.
// The images carry no added reference, and an entry is null when that eye had no committed chain.
bool ovr_StandIn_LastLayer(ovrLayerEyeFov* layer, ID3D11Texture2D* images[ovrEye_Count]) {
    tavik::FutexLock lock(OvrState().lock);
    if (!OvrState().hasLayer) return false;
    if (layer) *layer = OvrState().layer;
    if (images) images[0] = OvrState().images[0], images[1] = OvrState().images[1];
    return true;
}

// The attempt is counted even if it fails. A failure for want of an installation leaves an earlier
// initialisation and its callback as they were.
ovrResult ovr_Initialize(const ovrInitParams* params) {
    OvrRuntime& r = OvrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.initialize;
    if (!r.installed) return OvrFail(ovrError_LibLoad, "LibOVRRT not found: the Oculus runtime is not installed.");
    // A flag, not a count: after two successful calls a single ovr_Shutdown ends the runtime.
    r.initialized = true;
    r.log = params ? params->LogCallback : nullptr;
    r.logUser = params ? params->UserData : 0;
    return ovrSuccess;
}

// Open sessions are not freed and still count as live; each still needs its ovr_Destroy, which
// works without an initialised runtime.
void ovr_Shutdown() {
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.shutdown;
    OvrState().initialized = false;
    OvrState().log = nullptr;
}

void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo) {
    tavik::FutexLock lock(OvrState().lock);
    if (errorInfo) *errorInfo = OvrState().lastError;
}

ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid) {
    OvrRuntime& r = OvrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.create;
    if (!session) return OvrFail(ovrError_InvalidParameter, "null session");
    *session = nullptr;
    // Checked before the headset, so a call made too early reports ovrError_NotInitialized even
    // when no headset is present either.
    if (!r.initialized) return OvrFail(ovrError_NotInitialized, "ovr_Initialize was not called.");
    if (!r.headsetPresent) return OvrFail(ovrError_NoHmd, "No HMD detected.");
    *session = new ovrHmdStruct{nullptr};
    if (luid) *luid = r.headset.luid;
    ++r.counts.liveSessions;
    return ovrSuccess;
}

void ovr_Destroy(ovrSession session) {
    if (!session) return;
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.destroy;
    --OvrState().counts.liveSessions;
    delete session;
}

ovrHmdDesc ovr_GetHmdDesc(ovrSession session) {
    tavik::FutexLock lock(OvrState().lock);
    // Stays zeroed when there is neither a live session nor a headset. A live session gets the
    // description even after the headset was set absent.
    ovrHmdDesc desc{};
    // Without a session the kit still answers whether a headset is there.
    if (OvrLiveSession(session) || OvrState().headsetPresent) desc = OvrState().headset.desc;
    return desc;
}

ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort, float pixelsPerDisplayPixel) {
    tavik::FutexLock lock(OvrState().lock);
    // Written as a negated comparison so that a NaN density is refused along with zero and
    // negative ones.
    if (!OvrLiveSession(session) || eye < 0 || eye >= ovrEye_Count || !(pixelsPerDisplayPixel > 0.0f)) return {0, 0};
    const ovrSizei s = OvrState().headset.eyeSize[eye];
    // The field of view is ignored; only the density scales the size. At 0.7 the default 1344 x
    // 1600 gives 941 x 1120, as 940.8 rounds up.
    return {int(std::lround(s.w * pixelsPerDisplayPixel)), int(std::lround(s.h * pixelsPerDisplayPixel))};
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov) {
    tavik::FutexLock lock(OvrState().lock);
    ovrEyeRenderDesc desc{};
    if (!OvrLiveSession(session) || eye < 0 || eye >= ovrEye_Count) return desc;
    desc.Eye = eye;
    desc.Fov = fov;
    desc.HmdToEyeOffset = OvrState().headset.hmdToEyeOffset[eye];
    return desc;
}

ovrResult ovr_CreateTextureSwapChainDX(ovrSession session, IUnknown* d3dPtr, const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* outChain) {
    if (!outChain || !desc) return OvrFail(ovrError_InvalidParameter, "null parameter");
    *outChain = nullptr;
    if (!OvrLiveSession(session)) return OvrFail(ovrError_NotInitialized, "no session");
    // Only a plain sRGB colour chain is taken: one slice, one level, one sample, not static. A
    // static image would have no use for the ring of buffers.
    if (desc->Type != ovrTexture_2D || desc->Format != OVR_FORMAT_R8G8B8A8_UNORM_SRGB || desc->ArraySize != 1 ||
        desc->MipLevels != 1 || desc->SampleCount != 1 || desc->Width <= 0 || desc->Height <= 0 || desc->StaticImage)
        return OvrFail(ovrError_InvalidParameter, "unsupported swap chain description");
    // A typeless texture lets the application make both linear and sRGB views of the same buffer,
    // which a fully typed one does not allow.
    const DXGI_FORMAT format = (desc->MiscFlags & ovrTextureMisc_DX_Typeless) ? DXGI_FORMAT_R8G8B8A8_TYPELESS
                                                                               : DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    const UINT bind = D3D11_BIND_SHADER_RESOURCE |
                      ((desc->BindFlags & ovrTextureBind_DX_RenderTarget) ? UINT(D3D11_BIND_RENDER_TARGET) : 0u);
    // The buffers start null, so that after a failure part-way the cleanup can tell created
    // textures from those never reached.
    auto* chain = new ovrTextureSwapChainData{{}, kOvrChainLength, 0, -1};
    for (ID3D11Texture2D*& buffer : chain->buffers) {
        buffer = OvrNewTexture(d3dPtr, desc->Width, desc->Height, format, bind);
        if (buffer) continue;
        // Must run without the lock, as the destroy call takes it. The null buffer also tells that
        // call not to lower liveChains, which has not been raised yet.
        ovr_DestroyTextureSwapChain(session, chain);
        return OvrFail(ovrError_InvalidParameter, "the device refused the swap chain's textures");
    }
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.liveChains;
    *outChain = chain;
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* outLength) {
    if (!OvrLiveSession(session) || !chain || !outLength) return OvrFail(ovrError_InvalidParameter, "bad swap chain call");
    *outLength = chain->length;
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* outIndex) {
    if (!OvrLiveSession(session) || !chain || !outIndex) return OvrFail(ovrError_InvalidParameter, "bad swap chain call");
    *outIndex = chain->current;
    return ovrSuccess;
}

// Any buffer of the ring can be fetched, not just the current one. A bad chain or index, negative
// ones included, fails before outBuffer is touched.
ovrResult ovr_GetTextureSwapChainBufferDX(ovrSession session, ovrTextureSwapChain chain, int index, const char* iid,
                                          void** outBuffer) {
    if (!OvrLiveSession(session) || !chain || index < 0 || index >= chain->length)
        return OvrFail(ovrError_InvalidParameter, "bad swap chain buffer");
    return OvrBuffer(chain->buffers[index], iid, outBuffer);
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) {
    if (!OvrLiveSession(session) || !chain) return OvrFail(ovrError_InvalidParameter, "bad swap chain commit");
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.commits;
    // Has to be stored before current moves on. From the start, three commits give committed 0, 1,
    // 2 and current 1, 2, 0.
    chain->committed = chain->current;
    chain->current = (chain->current + 1) % chain->length;
    return ovrSuccess;
}

void ovr_DestroyTextureSwapChain(ovrSession, ovrTextureSwapChain chain) {
    if (!chain) return;
    // Turns false if any buffer is null, the mark of a chain whose creation failed and which was
    // never counted.
    bool counted = true;
    for (ID3D11Texture2D* buffer : chain->buffers) {
        if (buffer) buffer->Release();
        else counted = false;
    }
    tavik::FutexLock lock(OvrState().lock);
    if (counted) --OvrState().counts.liveChains;
    // The runtime's images are borrowed, so those pointing into this chain are nulled before
    // ovr_StandIn_LastLayer or a mirror copy could use them. Only addresses are compared here.
    for (ID3D11Texture2D*& image : OvrState().images)
        for (ID3D11Texture2D* buffer : chain->buffers)
            if (image == buffer) image = nullptr;
    delete chain;
}

ovrResult ovr_CreateMirrorTextureDX(ovrSession session, IUnknown* d3dPtr, const ovrMirrorTextureDesc* desc,
                                    ovrMirrorTexture* outMirror) {
    if (!outMirror || !desc) return OvrFail(ovrError_InvalidParameter, "null parameter");
    *outMirror = nullptr;
    if (!OvrLiveSession(session)) return OvrFail(ovrError_NotInitialized, "no session");
    if (desc->Format != OVR_FORMAT_R8G8B8A8_UNORM_SRGB || desc->Width <= 0 || desc->Height <= 0)
        return OvrFail(ovrError_InvalidParameter, "unsupported mirror description");
    ID3D11Texture2D* texture =
        OvrNewTexture(d3dPtr, desc->Width, desc->Height, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_BIND_SHADER_RESOURCE);
    if (!texture) return OvrFail(ovrError_InvalidParameter, "the device refused the mirror texture");
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.liveMirrors;
    *outMirror = new ovrMirrorTextureData{texture, OvrDeviceOf(d3dPtr), desc->Width, desc->Height};
    // A session shows its view in one mirror, the latest created; an earlier one stays valid but
    // is no longer updated.
    session->mirror = *outMirror;
    return ovrSuccess;
}

ovrResult ovr_GetMirrorTextureBufferDX(ovrSession session, ovrMirrorTexture mirror, const char* iid, void** outBuffer) {
    if (!OvrLiveSession(session) || !mirror) return OvrFail(ovrError_InvalidParameter, "bad mirror");
    return OvrBuffer(mirror->texture, iid, outBuffer);
}

// Uses the session if one is given, so destroy the mirror before its session or pass null.
void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror) {
    if (!mirror) return;
    // Destroying an older mirror must not detach the newer one that replaced it.
    if (session && session->mirror == mirror) session->mirror = nullptr;
    mirror->texture->Release();
    if (mirror->device) mirror->device->Release();
    delete mirror;
    tavik::FutexLock lock(OvrState().lock);
    --OvrState().counts.liveMirrors;
}

// Validates the origin but does not store it; tracking poses come back just as tests set them,
// whichever origin was chosen.
ovrResult ovr_SetTrackingOriginType(ovrSession session, ovrTrackingOrigin origin) {
    if (!OvrLiveSession(session) || (origin != ovrTrackingOrigin_EyeLevel && origin != ovrTrackingOrigin_FloorLevel))
        return OvrFail(ovrError_InvalidParameter, "bad tracking origin");
    return ovrSuccess;
}

// Counted only: the tracking state does not move, so a test sees the request and not its effect.
ovrResult ovr_RecenterTrackingOrigin(ovrSession session) {
    if (!OvrLiveSession(session)) return OvrFail(ovrError_InvalidParameter, "no session");
    tavik::FutexLock lock(OvrState().lock);
    ++OvrState().counts.recenter;
    return ovrSuccess;
}

// Reads the clock without advancing it. With the clock at 0, frame 0 gives 0.011 and frame 9 gives
// 0.11.
double ovr_GetPredictedDisplayTime(ovrSession, long long frameIndex) {
    tavik::FutexLock lock(OvrState().lock);
    return OvrState().clock + 0.011 * double(frameIndex + 1);
}

// Each call steps the clock before reading it: 0.011 on the first call after a reset, then 0.022.
double ovr_GetTimeInSeconds() {
    tavik::FutexLock lock(OvrState().lock);
    OvrState().clock += 0.011;
    return OvrState().clock;
}

// The requested time and the latency marker are ignored, so no prediction takes place. Without a
// live session the state is all zero, orientation w included.
ovrTrackingState ovr_GetTrackingState(ovrSession session, double, ovrBool) {
    tavik::FutexLock lock(OvrState().lock);
    if (!OvrLiveSession(session)) return {};
    return OvrState().tracking;
}

void ovr_CalcEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2]) {
    if (!hmdToEyeOffset || !outEyePoses) return;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // The offset is in head space and has to be turned before it is added. With the head at
        // (0, 1.7, 0) and a quarter turn about y, a right eye at 0.032 lands at (0, 1.7, -0.032).
        const ovrVector3f d = OvrRotate(headPose.Orientation, hmdToEyeOffset[eye]);
        outEyePoses[eye].Orientation = headPose.Orientation;
        outEyePoses[eye].Position = {headPose.Position.x + d.x, headPose.Position.y + d.y, headPose.Position.z + d.z};
    }
}

ovrResult ovr_GetSessionStatus(ovrSession session, ovrSessionStatus* status) {
    if (!OvrLiveSession(session) || !status) return OvrFail(ovrError_InvalidParameter, "bad session status call");
    tavik::FutexLock lock(OvrState().lock);
    *status = OvrState().status;
    return ovrSuccess;
}

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType type, ovrInputState* state) {
    if (!OvrLiveSession(session) || !state) return OvrFail(ovrError_InvalidParameter, "bad input call");
    tavik::FutexLock lock(OvrState().lock);
    // The type must be exactly Touch; a mask combining it with other controllers fails like a
    // disconnected one. The state is zeroed so that no stale buttons remain.
    if (type != ovrControllerType_Touch || !OvrState().inputAvailable) {
        *state = {};
        return OvrFail(ovrError_InvalidParameter, "controller not connected");
    }
    *state = OvrState().input;
    // Overrides whatever type the test put in its input state.
    state->ControllerType = ovrControllerType_Touch;
    return ovrSuccess;
}

// Records the layer and each eye's committed image, refreshes the session's mirror, and only then
// answers with the result tests set.
ovrResult ovr_SubmitFrame(ovrSession session, long long, const ovrViewScaleDesc*, ovrLayerHeader const* const* layerPtrList,
                          unsigned int layerCount) {
    if (!OvrLiveSession(session)) return OvrFail(ovrError_NotInitialized, "no session");
    if (layerCount != 1 || !layerPtrList || !layerPtrList[0] || layerPtrList[0]->Type != ovrLayerType_EyeFov)
        return OvrFail(ovrError_InvalidParameter, "the stand-in takes one eye layer");
    // The cast relies on the type check above and on the header being the layer's first member.
    const auto& layer = *reinterpret_cast<const ovrLayerEyeFov*>(layerPtrList[0]);
    OvrRuntime& r = OvrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.submits;
    r.hasLayer = true;
    r.layer = layer;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        const ovrTextureSwapChain chain = layer.ColorTexture[eye];
        // Takes the committed buffer, not current, which is the one to be drawn next. A missing or
        // never committed chain gives null.
        r.images[eye] = chain && chain->committed >= 0 ? chain->buffers[chain->committed] : nullptr;
    }
    // The desktop view: the left eye's image, as much as fits.
    if (ovrMirrorTextureData* mirror = session->mirror; mirror && mirror->device && r.images[0]) {
        D3D11_TEXTURE2D_DESC eye{};
        r.images[0]->GetDesc(&eye);
        // Cropped from the top left, never scaled: an eye of 1344 x 1600 fills an 800 x 900
        // mirror, but covers only 1344 x 1080 of one of 1920 x 1080. The box's right and bottom
        // edges are exclusive.
        const D3D11_BOX box{0, 0, 0, eye.Width < UINT(mirror->width) ? eye.Width : UINT(mirror->width),
                            eye.Height < UINT(mirror->height) ? eye.Height : UINT(mirror->height), 1};
        ID3D11DeviceContext* context = nullptr;
        mirror->device->GetImmediateContext(&context);
        if (context) {
            // Direct3D copies only between formats of one family; typeless and sRGB chains both
            // share the mirror's R8G8B8A8.
            context->CopySubresourceRegion(mirror->texture, 0, 0, 0, 0, r.images[0], 0, &box);
            context->Release();
        }
    }
    // By now the frame is recorded and counted, so tests can inspect a submission that was told to
    // fail. Non-error codes other than ovrSuccess are returned too, without touching the last
    // error.
    if (!OVR_SUCCESS(r.submitResult)) {
        r.lastError.Result = r.submitResult;
        snprintf(r.lastError.ErrorString, sizeof(r.lastError.ErrorString), "Submit failed (%d).", r.submitResult);
    }
    return r.submitResult;
}

ovrResult ovr_GetAudioDeviceOutGuid(GUID* deviceOutGuid) {
    if (!deviceOutGuid) return OvrFail(ovrError_InvalidParameter, "null GUID");
    tavik::FutexLock lock(OvrState().lock);
    // Needs an initialised runtime but no session, so the audio device can be asked for before
    // ovr_Create.
    if (!OvrState().initialized) return OvrFail(ovrError_NotInitialized, "ovr_Initialize was not called.");
    *deviceOutGuid = OvrState().audio;
    return ovrSuccess;
}

// Maps the tangent window to -1..1. The width and height sums must not be zero, and near must
// differ from far. Flags other than ovrProjection_LeftHanded have no effect.
ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, unsigned int projectionModFlags) {
    // Column vectors; depth 0 at near and 1 at far.
    const float handedness = (projectionModFlags & ovrProjection_LeftHanded) ? 1.0f : -1.0f;
    const float xScale = 2.0f / (fov.LeftTan + fov.RightTan);
    const float xOffset = (fov.LeftTan - fov.RightTan) * xScale * 0.5f;
    const float yScale = 2.0f / (fov.UpTan + fov.DownTan);
    const float yOffset = (fov.UpTan - fov.DownTan) * yScale * 0.5f;
    ovrMatrix4f m{};
    m.M[0][0] = xScale;
    // Shifts the off-centre window to the middle. For tangents of 1.1 left and 0.9 right, xScale
    // is 1 and xOffset 0.1; right-handed at z = -1, x = -1.1 gives -1.1 + 0.1 = -1 and x = 0.9
    // gives 1.
    m.M[0][2] = handedness * xOffset;
    m.M[1][1] = yScale;
    m.M[1][2] = -handedness * yOffset;
    // With near 0.1 and far 100, right-handed, this is -1.001 and the next term -0.1001: z = -0.1
    // gives depth 0, and z = -100 gives 100, which the divide by w turns into 1.
    m.M[2][2] = -handedness * zfar / (znear - zfar);
    m.M[2][3] = zfar * znear / (znear - zfar);
    // Makes w the positive distance ahead of the eye in either handedness: -z when right-handed, z
    // when left-handed.
    m.M[3][2] = handedness;
    return m;
}
