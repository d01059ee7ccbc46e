// The OpenVR stand-in: one process-wide runtime whose headset tests set.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

#include "d3d11/d3d11.h"
#include "openvr/openvr_standin.h"
#include "tavik/core/thread/futex.h"

namespace {

// The working headset's values stay filled in, so only the installed flag keeps VR_InitInternal
// from succeeding.
VrStandInRuntime OpenVrUninstalled() {
    VrStandInRuntime r = VR_StandIn_Headset();
    r.installed = false;
    return r;
}

// A delivered model or texture map with the storage its record points at.
struct DeliveredModel {
    // Holds raw pointers into data's vectors, so the two must live and die together.
    vr::RenderModel_t record;
    VrStandInModel data;
};
struct DeliveredMap {
    vr::RenderModel_TextureMap_t record;
    VrStandInTextureMap data;
};

struct OpenVrRuntime {
    tavik::Futex lock;
    VrStandInRuntime state = OpenVrUninstalled();
    bool initialized = false;
    uint32_t token = 0;
    VrStandInCounts counts = FreshCounts();
    std::map<std::string, VrStandInModel> models;
    std::map<vr::TextureID_t, VrStandInTextureMap> maps;
    std::map<const void*, std::unique_ptr<DeliveredModel>> liveModels;
    std::map<const void*, std::unique_ptr<DeliveredMap>> liveMaps;
    std::vector<VrStandInPulse> pulses;
    VrStandInSubmit submitted[2];
    vr::IVRSystem system;
    vr::IVRCompositor compositor;
    vr::IVRRenderModels renderModels;

    static VrStandInCounts FreshCounts() {
        VrStandInCounts c{};
        // Stays -1 until SetTrackingSpace stores an origin, so a test can tell that none was set.
        c.trackingSpace = -1;
        return c;
    }
};

// Built on first use, which makes it usable from other files' static initialisers.
OpenVrRuntime& OpenVrState() {
    static OpenVrRuntime runtime;
    return runtime;
}

// Takes no lock, as its callers already hold it. Clearing headset through VR_StandIn_Set deadens
// an initialised session, and setting it again revives the session without a new init.
bool OpenVrLive() { return OpenVrState().initialized && OpenVrState().state.headset; }

}  // namespace

// A complete working headset with no controllers, meant as a base that a test alters and passes to
// VR_StandIn_Set.
VrStandInRuntime VR_StandIn_Headset() {
    VrStandInRuntime r{};
    r.installed = r.headset = true;
    r.systemValid = r.compositorValid = r.renderModelsValid = true;
    r.width = 1512;
    r.height = 1680;
    r.frequency = 90.0f;
    snprintf(r.manufacturer, sizeof(r.manufacturer), "HTC");
    r.adapterIndex = 0;
    // Left, right, top, bottom for each eye, in the order GetProjectionRaw reads them. The eyes
    // mirror each other: the left reaches 1.39 outwards and 1.24 inwards.
    const float eye[2][4] = {{-1.39f, 1.24f, -1.47f, 1.46f}, {-1.24f, 1.39f, -1.47f, 1.46f}};
    memcpy(r.projection, eye, sizeof(eye));
    // The eyes sit 0.032 to either side of the head's centre, 0.064 apart.
    for (int i = 0; i < 2; ++i) r.eyeToHead[i] = {{{1, 0, 0, i ? 0.032f : -0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0.015f}}};
    for (vr::TrackedDeviceIndex_t& role : r.roles) role = vr::k_unTrackedDeviceIndexInvalid;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Only the headset's slot gets a valid pose; the others stay zeroed and so report themselves
    // invalid.
    r.poses[0] = VR_StandIn_Pose(identity, {0, 0, 0});
    r.canRenderScene = true;
    return r;
}

// r is read row by row and t fills the fourth column: r[5] lands in m[1][2], t[1] in m[1][3].
vr::TrackedDevicePose_t VR_StandIn_Pose(const float (&r)[9], const float (&t)[3]) {
    vr::TrackedDevicePose_t pose{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) pose.mDeviceToAbsoluteTracking.m[row][col] = r[row * 3 + col];
        pose.mDeviceToAbsoluteTracking.m[row][3] = t[row];
    }
    pose.eTrackingResult = vr::TrackingResult_Running_OK;
    pose.bPoseIsValid = pose.bDeviceIsConnected = true;
    return pose;
}

// Returns to the uninstalled start. Records still held by the program are freed here, so their
// pointers must not be used afterwards. The token is kept, so the next init still yields a new
// number.
void VR_StandIn_Reset() {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    r.state = OpenVrUninstalled();
    r.initialized = false;
    r.counts = OpenVrRuntime::FreshCounts();
    r.models.clear();
    r.maps.clear();
    r.liveModels.clear();
    r.liveMaps.clear();
    r.pulses.clear();
    for (VrStandInSubmit& eye : r.submitted) eye = {};
}

// Returns a copy. Changing it has no effect until it is passed back to VR_StandIn_Set, and
// pendingEvents in it shows how many events are still unpolled.
VrStandInRuntime VR_StandIn_Get() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().state;
}

// Replaces a model already stored under the name, including its remaining polls. Copies delivered
// earlier keep their own data. The mesh is checked on loading, not here, so tests can store a
// broken one.
void VR_StandIn_SetModel(const char* name, const VrStandInModel& model) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().models[name ? name : ""] = model;
}

void VR_StandIn_SetTextureMap(vr::TextureID_t id, const VrStandInTextureMap& map) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().maps[id] = map;
}

std::vector<VrStandInPulse> VR_StandIn_Pulses() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().pulses;
}

// Any value other than Eye_Right reads the left eye's slot.
VrStandInSubmit VR_StandIn_Submitted(vr::EVREye eye) {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().submitted[eye == vr::Eye_Right ? 1 : 0];
}

// Swaps the configuration only: the session, counts, stored models and recorded pulses carry on.
void VR_StandIn_Set(const VrStandInRuntime& runtime) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().state = runtime;
}

// The live figures are taken from the maps at this moment, so a test can compare them before and
// after to find records that were never freed.
VrStandInCounts VR_StandIn_Counts() {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    r.counts.liveModels = int(r.liveModels.size());
    r.counts.liveTextures = int(r.liveMaps.size());
    return r.counts;
}

// Every call is counted, even a failing one. Failure returns 0 and leaves an existing session as
// it was; success returns a token that starts at 1 and grows with each init.
uint32_t VR_InitInternal(vr::EVRInitError* error, vr::EVRApplicationType type) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.init;
    vr::EVRInitError result = vr::VRInitError_None;
    // The first obstacle wins: a missing runtime is reported before a missing headset, and that
    // before an unsupported application type.
    if (!r.state.installed) result = vr::VRInitError_Init_InstallationNotFound;
    else if (!r.state.headset) result = vr::VRInitError_Init_HmdNotFound;
    else if (type != vr::VRApplication_Scene && type != vr::VRApplication_Other) result = vr::VRInitError_Init_NotInitialized;
    if (error) *error = result;
    if (result != vr::VRInitError_None) return 0;
    r.initialized = true;
    return ++r.token;
}

void VR_ShutdownInternal() {
    tavik::FutexLock lock(OpenVrState().lock);
    ++OpenVrState().counts.shutdown;
    OpenVrState().initialized = false;
}

// True only during a session. The separate valid flags let a test withhold one interface while the
// others stay available.
bool VR_IsInterfaceVersionValid(const char* version) {
    tavik::FutexLock lock(OpenVrState().lock);
    const VrStandInRuntime& s = OpenVrState().state;
    if (!version || !OpenVrState().initialized) return false;
    return (s.systemValid && strcmp(version, vr::IVRSystem_Version) == 0) ||
           (s.compositorValid && strcmp(version, vr::IVRCompositor_Version) == 0) ||
           (s.renderModelsValid && strcmp(version, vr::IVRRenderModels_Version) == 0);
}

// The result points into the static runtime, so the caller never frees it and it keeps its address
// across sessions.
void* VR_GetGenericInterface(const char* version, vr::EVRInitError* error) {
    OpenVrRuntime& r = OpenVrState();
    void* found = nullptr;
    if (VR_IsInterfaceVersionValid(version)) {
        // Only three version strings pass the check above, so the last branch can only be the
        // render models.
        if (strcmp(version, vr::IVRSystem_Version) == 0) found = &r.system;
        else if (strcmp(version, vr::IVRCompositor_Version) == 0) found = &r.compositor;
        else found = &r.renderModels;
    }
    // Tells a caller who has not initialised apart from one who asked for an interface that is not
    // offered.
    if (error)
        *error = found ? vr::VRInitError_None
                       : (r.initialized ? vr::VRInitError_Init_InterfaceNotFound : vr::VRInitError_Init_NotInitialized);
    return found;
}

// 0 until the first successful init. A changed value tells a caller that interface pointers it
// cached belong to an earlier session.
uint32_t VR_GetInitToken() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().token;
}

// Returns string literals, so the caller has nothing to free. A value outside the listed ones
// falls through to the last line.
const char* VR_GetVRInitErrorAsEnglishDescription(vr::EVRInitError error) {
    switch (error) {
        case vr::VRInitError_None: return "No error (0)";
        case vr::VRInitError_Init_InstallationNotFound: return "The VR runtime is not installed (100)";
        case vr::VRInitError_Init_InterfaceNotFound: return "An interface the application needs was not found (105)";
        case vr::VRInitError_Init_HmdNotFound: return "No headset was found (108)";
        case vr::VRInitError_Init_NotInitialized: return "The VR runtime is not initialised (110)";
    }
    return "Unknown error";
}

namespace vr {

// Outside a live session both sizes are 0. Either pointer may be null.
void IVRSystem::GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (width) *width = OpenVrLive() ? OpenVrState().state.width : 0;
    if (height) *height = OpenVrLive() ? OpenVrState().state.height : 0;
}

void IVRSystem::GetProjectionRaw(EVREye eye, float* left, float* right, float* top, float* bottom) {
    tavik::FutexLock lock(OpenVrState().lock);
    const bool ok = OpenVrLive() && (eye == Eye_Left || eye == Eye_Right);
    // The index is always 0 or 1, so even a bad eye forms a valid pointer; ok then decides whether
    // it is read.
    const float* p = OpenVrState().state.projection[eye == Eye_Right ? 1 : 0];
    if (left) *left = ok ? p[0] : 0.0f;
    if (right) *right = ok ? p[1] : 0.0f;
    if (top) *top = ok ? p[2] : 0.0f;
    if (bottom) *bottom = ok ? p[3] : 0.0f;
}

void IVRSystem::GetDXGIOutputInfo(int32_t* adapterIndex) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (adapterIndex) *adapterIndex = OpenVrLive() ? OpenVrState().state.adapterIndex : -1;
}

// Only the headset class is answered, and the relative device is ignored. The result is the number
// of matches, so 1 comes back even when the array is null or has no room.
uint32_t IVRSystem::GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass deviceClass, TrackedDeviceIndex_t* indices,
                                                         uint32_t indexCount, TrackedDeviceIndex_t) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (!OpenVrLive() || deviceClass != TrackedDeviceClass_HMD) return 0;
    if (indices && indexCount >= 1) indices[0] = k_unTrackedDeviceIndex_Hmd;
    return 1;
}


namespace {

// A tracked device other than the headset, null past the table or when not
// connected. The caller holds the lock.
const VrStandInDevice* Controller(TrackedDeviceIndex_t device) {
    // The upper bound is tested before the table is indexed. The headset is excluded because its
    // properties live in the runtime state itself.
    if (!OpenVrLive() || device == k_unTrackedDeviceIndex_Hmd || device >= k_unMaxTrackedDeviceCount) return nullptr;
    const VrStandInDevice& d = OpenVrState().state.devices[device];
    return d.connected ? &d : nullptr;
}

// Finds a property of one type: error set, value written only on success.
template <class T>
T TypedProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop, ETrackedPropertyError* error) {
    // T selects one branch at compile time, so each type knows only its own properties. Asking for
    // a known property with the wrong type gives UnknownProperty, and any error returns zero.
    tavik::FutexLock lock(OpenVrState().lock);
    ETrackedPropertyError e = TrackedProp_Success;
    T value{};
    const VrStandInRuntime& s = OpenVrState().state;
    const VrStandInDevice* c = Controller(device);
    const bool hmd = OpenVrLive() && device == k_unTrackedDeviceIndex_Hmd;
    if (!hmd && !c) {
        e = TrackedProp_InvalidDevice;
    } else if constexpr (std::is_same_v<T, float>) {
        if (hmd && prop == Prop_DisplayFrequency_Float) value = s.frequency;
        else e = TrackedProp_UnknownProperty;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        if (c && prop == Prop_SupportedButtons_Uint64) value = c->supportedButtons;
        else e = TrackedProp_UnknownProperty;
    } else {
        // Relies on the five axis properties being numbered consecutively: Prop_Axis0Type_Int32 +
        // 2 reads axisTypes[2].
        if (c && prop >= Prop_Axis0Type_Int32 && prop <= Prop_Axis4Type_Int32) value = c->axisTypes[prop - Prop_Axis0Type_Int32];
        else e = TrackedProp_UnknownProperty;
    }
    if (error) *error = e;
    return value;
}

}  // namespace

float IVRSystem::GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                               ETrackedPropertyError* error) {
    return TypedProperty<float>(device, prop, error);
}

int32_t IVRSystem::GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                                 ETrackedPropertyError* error) {
    return TypedProperty<int32_t>(device, prop, error);
}

uint64_t IVRSystem::GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                                   ETrackedPropertyError* error) {
    return TypedProperty<uint64_t>(device, prop, error);
}

// Follows OpenVR's two-call pattern: the length returned includes the terminator and is also given
// when the buffer is too small. For a three-letter text, a buffer of 3 yields BufferTooSmall and
// 4, while a buffer of 4 receives the text.
uint32_t IVRSystem::GetStringTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop, char* value,
                                                   uint32_t bufferSize, ETrackedPropertyError* error) {
    tavik::FutexLock lock(OpenVrState().lock);
    ETrackedPropertyError e = TrackedProp_Success;
    uint32_t length = 0;
    // Leaves an empty string behind on every failure, provided there is room for one character.
    if (value && bufferSize) value[0] = 0;
    const char* text = nullptr;
    const VrStandInDevice* c = Controller(device);
    if (OpenVrLive() && device == k_unTrackedDeviceIndex_Hmd) {
        if (prop == Prop_ManufacturerName_String) text = OpenVrState().state.manufacturer;
    } else if (c) {
        if (prop == Prop_ModelNumber_String) text = c->modelNumber;
        else if (prop == Prop_RenderModelName_String) text = c->renderModelName;
        else if (prop == Prop_ManufacturerName_String) text = c->manufacturer;
        // A test that leaves a controller's field empty gets UnknownProperty, not an empty string.
        if (text && !text[0]) text = nullptr;
    } else {
        e = TrackedProp_InvalidDevice;
    }
    if (e == TrackedProp_Success && !text) e = TrackedProp_UnknownProperty;
    if (text) {
        // Looks at no more than 63 characters, so the length with its terminator is at most 64.
        length = uint32_t(strnlen(text, 63)) + 1;
        if (!value || bufferSize < length) {
            e = TrackedProp_BufferTooSmall;
        } else {
            memcpy(value, text, length - 1);
            value[length - 1] = 0;
        }
    }
    if (error) *error = e;
    return e == TrackedProp_Success || e == TrackedProp_BufferTooSmall ? length : 0;
}

// Takes no lock here because GetProjectionRaw does so itself.
HmdMatrix44_t IVRSystem::GetProjectionMatrix(EVREye eye, float nearZ, float farZ) {
    float l = 0, r = 0, t = 0, b = 0;
    GetProjectionRaw(eye, &l, &r, &t, &b);
    HmdMatrix44_t m{};
    // Guards the divisions below. A dead session or a bad eye gives four zeros and so also ends
    // here, with an all-zero matrix.
    if (r == l || b == t || nearZ == farZ) return m;
    // Column vectors, right-handed, depth 0..1 (the DirectX convention).
    m.m[0][0] = 2.0f / (r - l);
    // Shifts the centre for an off-axis eye. The default left eye has l -1.39 and r 1.24, so the
    // scale is 2 / 2.63 = 0.76 and the shift -0.15 / 2.63 = -0.057.
    m.m[0][2] = (r + l) / (r - l);
    m.m[1][1] = 2.0f / (b - t);
    m.m[1][2] = (b + t) / (b - t);
    // Maps the near plane to 0 and the far plane to 1. With 0.1 and 100, a point at z -100 gets
    // 100.1 - 0.1 = 100, and dividing by w = 100 gives 1.
    m.m[2][2] = farZ / (nearZ - farZ);
    m.m[2][3] = nearZ * farZ / (nearZ - farZ);
    // Makes w equal to -z, since the view looks down the negative z axis.
    m.m[3][2] = -1.0f;
    return m;
}

HmdMatrix34_t IVRSystem::GetEyeToHeadTransform(EVREye eye) {
    tavik::FutexLock lock(OpenVrState().lock);
    // Rejects a bad eye before it is used as an index; the answer is then the identity, an eye at
    // the head's centre.
    if (!OpenVrLive() || (eye != Eye_Left && eye != Eye_Right)) return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    return OpenVrState().state.eyeToHead[eye];
}

void IVRSystem::ResetSeatedZeroPose() {
    tavik::FutexLock lock(OpenVrState().lock);
    if (OpenVrLive()) ++OpenVrState().counts.seatedResets;
}

TrackedDeviceIndex_t IVRSystem::GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole role) {
    tavik::FutexLock lock(OpenVrState().lock);
    // The role indexes the table directly, so anything outside the two hands is turned away first.
    if (!OpenVrLive() || role < TrackedControllerRole_LeftHand || role > TrackedControllerRole_RightHand)
        return k_unTrackedDeviceIndexInvalid;
    return OpenVrState().state.roles[role];
}

// Each success uses up one pending event: with pendingEvents at 2, two calls return true and the
// third false. A size other than this VREvent_t's fails without using one up.
bool IVRSystem::PollNextEvent(VREvent_t* event, uint32_t eventSize) {
    tavik::FutexLock lock(OpenVrState().lock);
    uint32_t& pending = OpenVrState().state.pendingEvents;
    if (!OpenVrLive() || !event || eventSize != sizeof(VREvent_t) || !pending) return false;
    --pending;
    ++OpenVrState().counts.eventsPolled;
    *event = {};
    event->eventType = 100;  // a button press; the contents are the stand-in's own
    return true;
}

// On failure the caller's state is left unwritten. The headset counts as a failure too, since
// Controller excludes it.
bool IVRSystem::GetControllerState(TrackedDeviceIndex_t device, VRControllerState_t* state) {
    tavik::FutexLock lock(OpenVrState().lock);
    const VrStandInDevice* c = Controller(device);
    if (!c || !state) return false;
    *state = c->state;
    return true;
}

// Records the pulse for VR_StandIn_Pulses. One for the headset, an unconnected device or an axis
// out of range is dropped silently.
void IVRSystem::TriggerHapticPulse(TrackedDeviceIndex_t device, uint32_t axis, unsigned short durationMicroSec) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (Controller(device) && axis < k_unControllerStateAxisCount)
        OpenVrState().pulses.push_back({device, axis, durationMicroSec});
}

void IVRCompositor::SetTrackingSpace(ETrackingUniverseOrigin origin) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (OpenVrLive()) OpenVrState().counts.trackingSpace = int(origin);
}

// Does not pace the caller to a frame rate. Both arrays get the same configured poses, so there is
// no prediction between them.
EVRCompositorError IVRCompositor::WaitGetPoses(TrackedDevicePose_t* renderPoses, uint32_t renderCount,
                                               TrackedDevicePose_t* gamePoses, uint32_t gameCount) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    if (!OpenVrLive()) return VRCompositorError_RequestFailed;
    // A null array is accepted when its count is 0; a count beyond the pose table is refused
    // before anything is copied or counted.
    if ((renderCount && !renderPoses) || (gameCount && !gamePoses) || renderCount > k_unMaxTrackedDeviceCount ||
        gameCount > k_unMaxTrackedDeviceCount)
        return VRCompositorError_IndexOutOfRange;
    ++r.counts.waits;
    for (uint32_t i = 0; i < renderCount; ++i) renderPoses[i] = r.state.poses[i];
    for (uint32_t i = 0; i < gameCount; ++i) gamePoses[i] = r.state.poses[i];
    // The configured result is returned after the poses are written, so a test can pair an error
    // with filled arrays.
    return r.state.waitResult;
}

// Keeps the pixels for VR_StandIn_Submitted instead of showing them. Bounds and flags are ignored,
// so the whole subresource is kept.
EVRCompositorError IVRCompositor::Submit(EVREye eye, const Texture_t* texture, const VRTextureBounds_t*,
                                         EVRSubmitFlags) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    if (!OpenVrLive()) return VRCompositorError_RequestFailed;
    if (eye != Eye_Left && eye != Eye_Right) return VRCompositorError_IndexOutOfRange;
    // A failure set by the test comes before any look at the texture, and such a submit is not
    // counted.
    if (r.state.submitResult[eye] != VRCompositorError_None) return r.state.submitResult[eye];
    if (!texture || !texture->handle || texture->eType != TextureType_DirectX) return VRCompositorError_InvalidTexture;
    VrStandInSubmit& kept = r.submitted[eye];
    d3d11shim::RegionKind kind{};
    if (!d3d11shim::ReadSubresource(static_cast<const ID3D11Resource*>(texture->handle), 0, 0, &kept.pixels, &kind))
        return VRCompositorError_InvalidTexture;
    kept.handle = texture->handle;
    ++kept.count;
    return VRCompositorError_None;
}

// Counted only while live, so a handoff after shutdown leaves no trace.
void IVRCompositor::PostPresentHandoff() {
    tavik::FutexLock lock(OpenVrState().lock);
    if (OpenVrLive()) ++OpenVrState().counts.handoffs;
}

bool IVRCompositor::CanRenderScene() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrLive() && OpenVrState().state.canRenderScene;
}

namespace {

// One poll of an asynchronous load: Loading while polls remain, then the
// entry's own result. The caller holds the lock.
template <class Entry>
EVRRenderModelError Poll(Entry* entry) {
    // The countdown is kept in the stored entry: pendingPolls of 2 answers Loading twice, then the
    // entry's error, and later loads of that entry skip the wait. Null stands for a name or id
    // that was never registered.
    if (!entry) return VRRenderModelError_InvalidArg;
    if (entry->pendingPolls > 0) {
        --entry->pendingPolls;
        return VRRenderModelError_Loading;
    }
    return entry->error;
}

}  // namespace

// Meant to be called repeatedly until it stops returning Loading. Each call counts as a load,
// polls included, and each success delivers a separate copy that needs its own FreeRenderModel.
EVRRenderModelError IVRRenderModels::LoadRenderModel_Async(const char* name, RenderModel_t** model) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.modelLoads;
    if (!model) return VRRenderModelError_InvalidArg;
    *model = nullptr;
    if (!OpenVrLive() || !name) return VRRenderModelError_InvalidArg;
    auto found = r.models.find(name);
    const EVRRenderModelError e = Poll(found == r.models.end() ? nullptr : &found->second);
    if (e != VRRenderModelError_None) return e;
    const VrStandInModel& m = found->second;
    // Three indices make a triangle, so a remainder means a broken mesh. The loop below then keeps
    // every index inside the vertex array, so the program never receives one that points past it.
    if (m.indices.size() % 3) return VRRenderModelError_InvalidModel;
    for (uint16_t i : m.indices)
        if (i >= m.vertices.size()) return VRRenderModelError_InvalidModel;
    auto delivered = std::make_unique<DeliveredModel>();
    // Copied first, so that the record's pointers lead into the delivered copy and survive a later
    // VR_StandIn_SetModel. The record counts triangles, not indices: 36 indices become 12.
    delivered->data = m;
    delivered->record = {delivered->data.vertices.data(), uint32_t(delivered->data.vertices.size()),
                         delivered->data.indices.data(), uint32_t(delivered->data.indices.size() / 3), m.textureId};
    *model = &delivered->record;
    // Moving the unique_ptr does not move the object, so the pointer already given to the caller
    // stays good.
    r.liveModels[*model] = std::move(delivered);
    return VRRenderModelError_None;
}

// The pointer serves only as a key and is not followed, so null or a repeated free does nothing.
// Freeing a known record also frees the vertices and indices it points at.
void IVRRenderModels::FreeRenderModel(RenderModel_t* model) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().liveModels.erase(model);  // an unknown record is ignored
}

// Works as LoadRenderModel_Async does, with an id as the key: the output is cleared first, then
// polled, checked and delivered as an owned copy.
EVRRenderModelError IVRRenderModels::LoadTexture_Async(TextureID_t id, RenderModel_TextureMap_t** texture) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.textureLoads;
    if (!texture) return VRRenderModelError_InvalidArg;
    *texture = nullptr;
    if (!OpenVrLive()) return VRRenderModelError_InvalidArg;
    auto found = r.maps.find(id);
    const EVRRenderModelError e = Poll(found == r.maps.end() ? nullptr : &found->second);
    if (e != VRRenderModelError_None) return e;
    const VrStandInTextureMap& m = found->second;
    // Four bytes per pixel, so a 2 by 2 map must hold exactly 16. The cast widens the width before
    // multiplying.
    if (!m.width || !m.height || m.rgba.size() != size_t(m.width) * m.height * 4) return VRRenderModelError_InvalidTexture;
    auto delivered = std::make_unique<DeliveredMap>();
    delivered->data = m;
    delivered->record = {m.width, m.height, delivered->data.rgba.data()};
    *texture = &delivered->record;
    r.liveMaps[*texture] = std::move(delivered);
    return VRRenderModelError_None;
}

// Releases the record together with its pixels; an unknown pointer or null is ignored.
void IVRRenderModels::FreeTexture(RenderModel_TextureMap_t* texture) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().liveMaps.erase(texture);
}

}  // namespace vr
