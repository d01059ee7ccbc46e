/*
 * Presents OIS devices, reached over serial ports or WebSocket connections, as joystick slots.
 * Poll updates the devices and turns their outputs into raw joystick state, CopyPublicState passes
 * that state on to the public joysticks, and SendFeedback carries game values back to the device
 * inputs. Slots are filled by the constructor, by a periodic enumeration job and by new WebSocket
 * connections, with m_devicesLock guarding the slot table. Poll and SendFeedback only try that
 * lock and skip a pass when it is taken, while the other users wait for it.
 */
#include "input/serial_devices_posix.h"

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/input/controller_feedback.h"

namespace tavik {

namespace {

constexpr const char* kSerialChannel = "OisDevice";
constexpr float kEnumerationPeriod = 2.0f;

// The arguments are evaluated only while device logging is on, so they must not have side effects
// the program needs.
#define tqSERIAL_LOG(...)                                               \
    do {                                                                \
        if (OisDeviceLogging()) tqLogInfo(kSerialChannel, __VA_ARGS__); \
    } while (0)

}  // namespace

namespace {

// The downcast is unchecked; it holds because New creates a SerialDevicesPosix.
SerialDevicesPosix& Impl(SerialDevices* p) { return *static_cast<SerialDevicesPosix*>(p); }
const SerialDevicesPosix& Impl(const SerialDevices* p) { return *static_cast<const SerialDevicesPosix*>(p); }

// An output as an axis: value x 327.67, clamped before the conversion.
s32 AxisRaw(const OisState::NumericValue& v) {
    const float value = v.type == OisState::Number ? float(OisState::AsInt(v.value)) : OisState::AsFloat(v.value);
    float a = value * SerialDevicesPosix::kAxisScale;
    // NaN is the one value unequal to itself. It would pass both clamps below, and converting it
    // to an integer is undefined.
    if (!(a == a)) a = 0.0f;
    a = a < -32767.0f ? -32767.0f : (a > 32767.0f ? 32767.0f : a);
    return s32(a);
}

// A game value as a device input of the given type.
u32 InputBits(u32 type, float value) {
    switch (type) {
        case OisState::Number: {
            if (!(value == value)) return OisState::Bits(s32(0));
            const float r = std::round(value);  // half away from zero
            // The largest s32 has no exact float: 2147483647.0f is really 2147483648, which
            // overflows the cast. Such values become 2147483520, the next float below. Ordinary
            // values just round, so 2.5 gives 3 and -2.5 gives -3.
            const float c = r < -2147483648.0f ? -2147483648.0f : (r >= 2147483647.0f ? 2147483520.0f : r);
            return OisState::Bits(s32(c));
        }
        case OisState::Fraction:
            return OisState::Bits(value);
        default:
            return OisState::Bits(value != 0.0f);
    }
}

// Returns the first match or -1. The limit keeps the index inside the value array that runs
// parallel to the names, even if the list is longer.
int FindName(const rde::vector<const char*>& names, const char* name, u32 limit) {
    const u32 n = names.size() < limit ? names.size() : limit;
    for (u32 i = 0; i < n; ++i)
        if (names[i] && strcmp(names[i], name) == 0) return int(i);
    return -1;
}

}  // namespace

SerialDevices::SerialDevices() {
    for (JoystickState& s : m_states) s = JoystickState();
}

SerialDevices* SerialDevices::New(Scope& scope) { return scope.New<SerialDevicesPosix>(); }

void SerialDevices::Poll(float dt, void* jobPool) { Impl(this).Poll(dt, jobPool); }
void SerialDevices::CopyPublicState(float x) { Impl(this).CopyPublicState(x); }
void SerialDevices::SendFeedback(const ControllerFeedback& feedback) { Impl(this).SendFeedback(feedback); }
const WebsocketHandlerType& SerialDevices::GetInputSocketHandler() const { return Impl(this).m_handler; }
void SerialDevices::SetUserInputLookup(UserInputFieldLookup lookup) { Impl(this).m_lookup = lookup; }

// The handler carries this as its user data, which Connect casts back to reach the slot table.
SerialDevicesPosix::SerialDevicesPosix() : m_handler{&Connect, "input", this} {
    for (u32 i = 0; i < kMaxSlots; ++i) ClearRaw(i);
    std::vector<PortName> ports;
    ListPorts(ports);
    if (ports.empty()) {
        tqSERIAL_LOG("No serial devices connected");
        return;
    }
    tqSERIAL_LOG("Serial devices:");
    for (const PortName& p : ports) tqSERIAL_LOG("\t%d : %s", p.number, p.description.c_str());
    FutexLock lock(m_devicesLock);
    for (const PortName& p : ports) {
        // Ports beyond the last slot are not even opened. A port that fails to open uses up no
        // slot, so slot numbers can differ from positions in the listing.
        if (m_devices.size() >= kMaxSlots) break;
        OisPortSerial* port = nullptr;
        OisDevice* device = OpenSerial(p, &port);
        if (device) m_devices.push_back({port, device, true, nullptr});
    }
}

SerialDevicesPosix::~SerialDevicesPosix() {
    FutexLock lock(m_devicesLock);
    // Also cuts the link from open WebSocket connections to this object, so a later OnClosed only
    // frees its record.
    for (u32 i = 0; i < m_devices.size(); ++i) DestroySlot(i);
    m_devices.clear();
}

void SerialDevicesPosix::ListPorts(std::vector<PortName>& out) {
    // Windows keeps COM1 (kMinComPort) out as the on-board port; its
    // counterparts here are the ttyS ports, which the listing never names.
    os::ListSerialPorts(out);
}

// On success the caller owns both the port and the device. On failure outPort is left untouched,
// which is why callers start it at null.
OisDevice* SerialDevicesPosix::OpenSerial(const PortName& p, OisPortSerial** outPort) {
    auto* port = new OisPortSerial(p.path.c_str());
    port->Open();
    if (!port->IsOpen()) {
        delete port;
        return nullptr;
    }
    *outPort = port;
    return new OisDevice(port, p.description.c_str());
}

// Call with m_devicesLock held. The device goes before the port because it was built on that port.
void SerialDevicesPosix::DestroySlot(u32 slot) {
    Device& d = m_devices[slot];
    delete d.device;
    delete d.port;
    // The connection's record outlives the device until the host closes it.
    if (d.connection) {
        // With the port null, OnFrame and OnPoll return 1 from then on; with the owner null,
        // OnClosed skips the slot search.
        d.connection->port = nullptr;
        d.connection->owner = nullptr;
    }
    // The entry is emptied rather than erased, so other devices keep their slot numbers and
    // TakeSlot can reuse this one.
    d = Device();
    if (slot < kMaxSlots) {
        m_polledConnected[slot] = false;
        ClearRaw(slot);
    }
}

void SerialDevicesPosix::ClearRaw(u32 slot) {
    // A new device in the slot starts from released buttons and centred hats.
    JoystickRawState& raw = m_raw[slot];
    memset(&raw, 0, sizeof raw);
    // The memset leaves the hats at 0, which in the DirectInput convention means pointing up, so
    // the centred value has to be written after it.
    for (u32 h = 0; h < 4; ++h) raw.current.rgdwPOV[h] = raw.previous.rgdwPOV[h] = 0xFFFFFFFFu;
}

// Prefers a gap to growing the table: with slots 0 and 2 in use, it returns 1. The slot is not
// reserved, so the caller must fill it under the same lock before anyone asks again.
int SerialDevicesPosix::TakeSlot() {
    for (u32 i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].Free()) return int(i);
    if (m_devices.size() >= kMaxSlots) return -1;
    m_devices.push_back(Device());
    return int(m_devices.size() - 1);
}

// Equal names share one stored string, and nothing here removes entries. A null name is stored as
// an empty one.
const char* SerialDevicesPosix::Intern(const char* name) {
    tqAssertMsg(m_devicesLock.dbg_IsLocked(), "m_devicesLock.dbg_IsLocked()");
    const std::string_view key(name ? name : "");
    auto it = m_names.find(key);
    if (it == m_names.end()) it = m_names.emplace(key).first;
    return it->c_str();
}

// Maps outputs by type in the order the device lists them. Number, boolean, Fraction become lX,
// button 0 and lY, and the name lists grow in step, so a name's index is also its axis or button
// index.
void SerialDevicesPosix::FillRaw(u32 slot, const OisDevice& device) {
    JoystickRawState& raw = m_raw[slot];
    m_buttonNames[slot].clear();
    m_axisNames[slot].clear();
    raw.vendorId = device.m_vendorId;
    raw.productId = device.m_productId;
    // Interned: the name outlives the device, which a closed connection frees.
    raw.name = Intern(device.DisplayName());
    // Must come before the new values are written, or previous and current would be equal and
    // changes would be lost.
    raw.previous = raw.current;
    s32* axis[JoystickState::kAxes] = {&raw.current.lX,           &raw.current.lY,          &raw.current.lZ,
                                       &raw.current.lRx,          &raw.current.lRy,         &raw.current.lRz,
                                       &raw.current.rglSlider[0], &raw.current.rglSlider[1]};
    u32 axes = 0, buttons = 0;
    for (const OisState::NumericValue& v : device.m_outputs) {
        if (v.type == OisState::Number || v.type == OisState::Fraction) {
            if (axes >= JoystickState::kAxes) continue;
            *axis[axes++] = AxisRaw(v);
            m_axisNames[slot].push_back(Intern(v.name.c_str()));
        } else {
            // Surplus buttons are dropped, but the loop goes on because later outputs may still be
            // axes.
            if (buttons >= JoystickState::kButtons) continue;
            raw.current.rgbButtons[buttons++] = u8(v.value & 0xFF);
            m_buttonNames[slot].push_back(Intern(v.name.c_str()));
        }
    }
    for (u32& pov : raw.current.rgdwPOV) pov = 0xFFFFFFFFu;
}

void SerialDevicesPosix::Poll(float dt, void* jobPool) {
    tqPROFILE_ZONE("SerialDevices_Poll");
    // Another thread may hold the lock, so the frame goes on without waiting and the last raw
    // state stays in place.
    if (!m_devicesLock.TryLock()) return;
    for (u32 i = 0; i < kMaxSlots; ++i) {
        if (i >= m_devices.size() || !m_devices[i].device) {
            m_polledConnected[i] = false;
            continue;
        }
        OisDevice& device = *m_devices[i].device;
        device.Update(dt);
        const bool connected = device.m_connectionState == OisDevice::Connected;
        m_polledConnected[i] = connected;
        if (!connected) {
            // Only enumerated ports time out, which closes them and frees the slot for another
            // device. WebSocket devices stay until their connection closes.
            if (m_devices[i].enumerated && device.m_timeWithoutHandshake > m_handshakeTimeout) DestroySlot(i);
            continue;
        }
        FillRaw(i, device);
    }
    bool runNow = false;
    if (m_periodicEnumeration) {
        m_enumerationTimer += dt;
        // With dt at 0.5 the sum 2.0 is not yet enough, so the fifth pass starts a job. The timer
        // keeps running while a job is busy, so the next may start on the first pass after it
        // ends.
        if (m_enumerationTimer > kEnumerationPeriod && m_enumerationBusy == 0) {
            // Set before the job is queued, so later passes cannot start a second one.
            m_enumerationBusy = 1;
            m_enumerationTimer = 0.0f;
            runNow = true;
        }
    }
    m_devicesLock.Unlock();
    // The job takes the lock itself: it starts only after it is released.
    if (runNow) {
        if (jobPool) {
            JobPool::Job job{
                [](void* self, internal::ThreadId*) { static_cast<SerialDevicesPosix*>(self)->EnumerateJob(); }, this};
            static_cast<JobPool*>(jobPool)->PushJob(job);
        } else {
            // Without a pool the ports are listed and opened on the calling thread.
            EnumerateJob();
        }
    }
}

// Works in three steps: check for room under the lock, list and open ports without it, then store
// the results under it again. Opening a port can be slow, and holding the lock meanwhile would
// make Poll and SendFeedback skip their passes.
void SerialDevicesPosix::EnumerateJob() {
    tqPROFILE_ZONE("SerialDevices_EnumerateJob");
    {
        FutexLock lock(m_devicesLock);
        bool anyFree = false;
        for (const Device& d : m_devices) anyFree = anyFree || d.Free();
        if (!anyFree && m_devices.size() >= kMaxSlots) {
            // Each way out has to clear the flag, or Poll would never start another enumeration.
            m_enumerationBusy = 0;
            return;
        }
    }
    std::vector<PortName> ports;
    ListPorts(ports);
    std::vector<Device> found;
    for (const PortName& p : ports) {
        bool known = false;
        {
            FutexLock lock(m_devicesLock);
            for (const Device& d : m_devices)
                if (d.port && p.path == d.port->Name()) known = true;
        }
        // A port already held in a slot must not be opened a second time.
        if (known) continue;
        OisPortSerial* port = nullptr;
        OisDevice* device = OpenSerial(p, &port);
        if (!device) continue;
        tqSERIAL_LOG("Connected to serial device %d : %s", p.number, p.description.c_str());
        found.push_back({port, device, true, nullptr});
    }
    {
        FutexLock lock(m_devicesLock);
        for (Device& d : found) {
            const int slot = TakeSlot();
            // WebSocket connections may have taken the free slots while the lock was released, so
            // a freshly opened device can find no room and is closed again.
            if (slot < 0) {
                delete d.device;
                delete d.port;
                continue;
            }
            m_devices[u32(slot)] = d;
        }
    }
    m_enumerationBusy = 0;
}

void SerialDevicesPosix::CopyPublicState(float x) {
    // The hooks of the web host change slots meanwhile.
    FutexLock lock(m_devicesLock);
    u8 present[kMaxSlots];
    // Uses the result of the last Poll rather than the live connection state, so the flags match
    // the raw data filled in that pass.
    for (u32 i = 0; i < kMaxSlots; ++i) present[i] = m_polledConnected[i] ? 1 : 0;
    const JoystickCopySlots slots{kMaxSlots, m_raw, present, m_axisNames, m_buttonNames, m_settings, m_states, m_valid};
    CopyJoystickPublicState(slots, x);
}

void SerialDevicesPosix::SendFeedback(const ControllerFeedback& feedback) {
    tqPROFILE_ZONE("SerialDevices_SendFeedback");
    // A busy lock skips this frame's pass: a closing connection may be
    // freeing a device.
    if (!m_devicesLock.TryLock()) return;
    tqAssertMsg(m_devices.size() <= kMaxSlots,
                "m_devices.size() <= sizeof( ArraySize_( m_publicState.joysticks ).elems )");
    UserInputs* inputs = feedback.inputs.Get();
    const u32 count = m_devices.size() < kMaxSlots ? m_devices.size() : kMaxSlots;
    for (u32 i = 0; i < count; ++i) {
        OisDevice* device = m_devices[i].device;
        if (!device || device->m_connectionState != OisDevice::Connected) continue;
        const JoystickState& s = m_states[i];
        // Each input is matched by name, first to a button, then to an axis, then to a game input
        // field, so a button wins over an axis of the same name.
        for (OisState::NumericValue& input : device->m_inputs) {
            const char* name = input.name.c_str();
            float value;
            if (const int b = FindName(s.buttonNames, name, JoystickBits::kBits); b >= 0) {
                value = s.outputButtons[b];
            } else if (const int a = FindName(s.axisNames, name, JoystickState::kAxes); a >= 0) {
                value = s.outputAxes[a];
            } else if (InputFieldRef ref = inputs && m_lookup ? m_lookup(*inputs, name) : InputFieldRef(); ref) {
                value = ref.field->GetBaseInput(*ref.record).output;
            } else {
                // No source has this name, so the input keeps its present value.
                continue;
            }
            // The input's own type decides the encoding: 0.6 is sent as 1 to a Number, as 0.6 to a
            // Fraction and as true to a boolean.
            device->SetInput(&input, InputBits(input.type, value));
        }
    }
    m_devicesLock.Unlock();
}

// Builds the record, port and device first and takes the lock only to claim a slot. A null result
// means no device was added.
WebsocketUserFunctions* SerialDevicesPosix::Connect(WebbyConnection*, WebsocketHost*, void* userData,
                                                    const WebsocketHandlerType*) {
    auto* self = static_cast<SerialDevicesPosix*>(userData);
    if (!self) return nullptr;
    auto* record = static_cast<OisConnection*>(
        AlignedMalloc(sizeof(OisConnection), alignof(OisConnection), memory_tags::kGlobalHeap));
    if (!record) return nullptr;
    *record = {};
    record->functions.frame = &OnFrame;
    record->functions.closed = &OnClosed;
    record->functions.poll = &OnPoll;
    record->owner = self;
    record->port = new OisWebsocketPort();
    auto* device = new OisDevice(record->port, "WebSocket");
    FutexLock lock(self->m_devicesLock);
    const int slot = self->TakeSlot();
    // Nothing points to the three objects yet, so they can be released here directly.
    if (slot < 0) {
        tqLogWarn(kSerialChannel, "WebSocket input device refused: all %u device slots are taken", kMaxSlots);
        delete device;
        delete record->port;
        AlignedFree(record);
        return nullptr;
    }
    // The false marks the device as not enumerated, which exempts it from the handshake timeout in
    // Poll. The record is kept so that DestroySlot can detach it.
    self->m_devices[u32(slot)] = {record->port, device, false, record};
    // The other callbacks cast this pointer back to the whole record, so functions has to stay the
    // first member of OisConnection.
    return &record->functions;
}

int SerialDevicesPosix::OnFrame(WebbyConnection* connection, const WebbyWsFrame* frame, WebsocketUserFunctions* r,
                                WebsocketHost*) {
    auto* record = reinterpret_cast<OisConnection*>(r);
    if (!record || !record->port || !frame) return 1;
    // Empty frames are ignored without an error; the test also keeps a negative length out of the
    // unsigned cast.
    if (frame->payload_length <= 0) return 0;
    const u32 size = u32(frame->payload_length);
    // Checked before allocating, so the length announced by the peer cannot demand more than the
    // limit.
    if (size > kMaxWebsocketMessage) {
        tqLogWarn(kSerialChannel, "WebSocket input frame of %u bytes refused", size);
        return 1;
    }
    auto* data = static_cast<u8*>(AlignedMalloc(size, 8, memory_tags::kEngineCore));
    if (!data) return 1;
    if (!ReadWebsocketPayload(connection, data, size)) {
        AlignedFree(data);
        return 1;
    }
    // The port owns the buffer from here on, so it must not be freed in this function.
    record->port->Received(data, size);
    return 0;
}

int SerialDevicesPosix::OnPoll(WebbyConnection* connection, WebsocketUserFunctions* r, WebsocketHost*) {
    auto* record = reinterpret_cast<OisConnection*>(r);
    if (!record || !record->port) return 1;
    std::vector<OisWebsocketPort::Frame> frames;
    record->port->TakeFramesToSend(frames);
    // Frames go out in queue order. After the first failed write the rest are not attempted, yet
    // all of them are freed below.
    bool sent = true;
    for (const OisWebsocketPort::Frame& f : frames)
        sent = sent && WriteWebsocketMessage(connection, WEBBY_WS_OP_BINARY_FRAME, f.data, f.size);
    OisWebsocketPort::FreeFrames(frames);
    // A close request is reported only after the queued frames have been written.
    return sent ? (record->closeRequest ? 1 : 0) : 1;
}

void SerialDevicesPosix::OnClosed(WebbyConnection*, WebsocketUserFunctions* r, WebsocketHost*) {
    auto* record = reinterpret_cast<OisConnection*>(r);
    if (!record) return;
    // The owner is null when the slot was destroyed earlier, for example by the destructor; then
    // only the record is left to free.
    if (SerialDevicesPosix* self = record->owner) {
        FutexLock lock(self->m_devicesLock);
        bool found = false;
        for (u32 i = 0; i < self->m_devices.size(); ++i) {
            if (self->m_devices[i].port != record->port) continue;
            self->DestroySlot(i);
            found = true;
            // DestroySlot has just set record->port to null, so searching on would compare the
            // remaining slots with null.
            break;
        }
        tqAssertMsg(found, "false");
    }
    // Has to come last, since DestroySlot still writes to the record.
    AlignedFree(record);
}

}  // namespace tavik
