/*
 * Keeps a fixed table of input devices and gives callers access to them by id. Back ends add and
 * remove devices through Arrive and Depart with m_tableLock held, and listeners are told under
 * that same lock. An id picks its slot by remainder, and per-device calls then take just the
 * slot's lock and check that the id still matches. A slot's info changes only with both locks
 * held, so either one is enough to read it. Where both are needed, m_tableLock is taken first.
 */
#include "core/os/os_input_source_slot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tavik {

OsInputSource::OsInputSource() : m_slots(new Slot[kMaxDevices]) {}

// Frees the slots only; CloseRaw is called from Depart, not from here.
OsInputSource::~OsInputSource() { delete[] m_slots; }

// Callers hold m_tableLock. Ids that differ by kMaxDevices share a slot, so the full id is
// compared: with 8 slots, ids 3 and 11 both land in slot 3, and the older one is no longer found
// once the newer has it.
OsInputSource::Slot* OsInputSource::Find(u32 id) {
    if (id == 0) return nullptr;
    Slot& s = m_slots[id % kMaxDevices];
    return s.info.id == id ? &s : nullptr;
}

u32 OsInputSource::ListDevices(OsInputDeviceInfo* out, u32 capacity) {
    FutexLock lock(m_tableLock);
    u32 n = 0;
    for (u32 i = 0; i < kMaxDevices && n < capacity; ++i)
        if (m_slots[i].info.id) out[n++] = m_slots[i].info;
    return n;
}

bool OsInputSource::GetInfo(u32 id, OsInputDeviceInfo* out) {
    FutexLock lock(m_tableLock);
    const Slot* s = Find(id);
    if (!s) return false;
    *out = s->info;
    return true;
}

bool OsInputSource::GetState(u32 id, OsInputState* out) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    // A free slot has info.id 0, so id 0 would match one; it has to be refused separately.
    if (id == 0 || s.info.id != id) return false;
    *out = s.translator.State();
    return true;
}

// Returns when out is full or ReadRaw has nothing more to give. Changes that do not fit stay in
// the translator and come first in the next call.
u32 OsInputSource::ReadEvents(u32 id, OsInputEvent* out, u32 capacity) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id) return 0;
    u32 n = 0;
    // Raw events are read only once the last report's changes are out, so a
    // report never overflows the translator's queue.
    while (n < capacity) {
        if (s.translator.Ready()) {
            n += s.translator.Take(out + n, capacity - n);
            continue;
        }
        u16 type, code;
        s32 value;
        if (!ReadRaw(s, &type, &code, &value)) break;
        s.translator.Feed(type, code, value);
    }
    return n;
}

namespace {
// Scales 0..1 to 0..65535, dropping the fraction: 0.5 gives 32767. The range checks come before
// the cast, which is undefined for a float outside the target type.
u16 ToMagnitude(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 0xFFFF;
    return static_cast<u16>(v * 65535.0f);
}
}  // namespace

s32 OsInputSource::Upload(u32 id, const OsForceEffect& effect, s32 effectId) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable) return -1;
    return UploadRaw(s, effect, effectId);
}

bool OsInputSource::Play(u32 id, s32 effectId, u32 count) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable || effectId < 0) return false;
    // The raw value is signed, so a larger count would turn negative. A count of 0 writes the same
    // event as Stop.
    return WriteRaw(s, kRawFf, static_cast<u16>(effectId), static_cast<s32>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
}

bool OsInputSource::Stop(u32 id, s32 effectId) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable || effectId < 0) return false;
    return WriteRaw(s, kRawFf, static_cast<u16>(effectId), 0);
}

bool OsInputSource::Erase(u32 id, s32 effectId) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable || effectId < 0) return false;
    return EraseRaw(s, effectId);
}

bool OsInputSource::SetGain(u32 id, float gain) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    // A device that does not list the gain effect is refused here and nothing is written to it.
    if (id == 0 || s.info.id != id || !s.info.writable || !(s.info.effects & kEffectGain)) return false;
    return WriteRaw(s, kRawFf, kRawFfGain, ToMagnitude(gain));
}

bool OsInputSource::SetAutocenter(u32 id, float autocenter) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable || !(s.info.effects & kEffectAutocenter)) return false;
    return WriteRaw(s, kRawFf, kRawFfAutocenter, ToMagnitude(autocenter));
}

namespace {

// Writes text to an existing regular file (a sysfs attribute): never creates
// one, never follows a link at the end, never waits on a FIFO.
bool WriteAttribute(const char* path, const char* text) {
    // O_NOFOLLOW guards just the last part of the path; links among the parent folders are still
    // followed, which sysfs device paths depend on.
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const size_t length = strlen(text);
    // The check is made on the open descriptor, so the file checked is the file written. A short
    // write counts as a failure.
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && write(fd, text, length) == ssize_t(length);
    close(fd);
    return ok;
}

// The LED number of a folder named "<device>::RPM<n>", 0 for any other name.
u32 RpmLedNumber(const char* name) {
    const char* tag = strstr(name, "::RPM");
    // "::RPM" is five characters, so tag[5] is the digit and tag[6] has to be the end: "x::RPM3"
    // gives 3, while "x::RPM", "x::RPM0" and "x::RPM12" give 0.
    if (!tag || !tag[5] || tag[6]) return 0;
    return tag[5] >= '1' && tag[5] <= '9' ? u32(tag[5] - '0') : 0;
}

}  // namespace

void OsInputSource::SetSysfsRoot(const char* root) {
    FutexLock lock(m_tableLock);
    // A null root selects "/sys"; a root longer than the field is cut.
    snprintf(m_sysfsRoot, sizeof m_sysfsRoot, "%s", root ? root : "/sys");
}

bool OsInputSource::HidFolder(const Slot& slot, char* out, u32 capacity) const {
    const s32 node = EventNode(slot);
    if (node < 0) return false;
    // The event node's input device, and its parent, the HID device.
    const int n = snprintf(out, capacity, "%s/class/input/event%d/device/device", m_sysfsRoot, node);
    // snprintf returns the length it wanted, so a path that was cut is reported as a failure and
    // not used.
    return n > 0 && u32(n) < capacity;
}

bool OsInputSource::SetWheelRange(u32 id, u32 degrees) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || degrees == 0 || degrees > 0xFFFF) return false;
    char path[512];
    // The 8 bytes held back leave room for the "/range" appended below: at most 503 characters, 6
    // more and the terminator fit in 512.
    if (!HidFolder(s, path, sizeof path - 8)) return false;
    strcat(path, "/range");
    char text[16];
    snprintf(text, sizeof text, "%u\n", degrees);
    return WriteAttribute(path, text);
}

bool OsInputSource::SetRpmLeds(u32 id, u32 mask) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id) return false;
    if (mask == s.rpmLeds) return true;
    char folder[512];
    if (!HidFolder(s, folder, sizeof folder - 8)) return false;
    strcat(folder, "/leds");
    DIR* dir = opendir(folder);
    if (!dir) return false;
    u32 found = 0, failed = 0;
    while (const dirent* e = readdir(dir)) {
        const u32 led = RpmLedNumber(e->d_name);
        if (!led || led > 32) continue;
        ++found;
        // LED 3 is bit 2. Going from 0b0011 to 0b0110 the xor is 0b0101, so LED 1 is written "0",
        // LED 3 is written "1" and LED 2 is skipped.
        const u32 bit = 1u << (led - 1);
        // Only the LEDs that change are written.
        if (s.rpmLeds != ~0u && !((s.rpmLeds ^ mask) & bit)) continue;
        char path[1024];
        snprintf(path, sizeof path, "%s/%s/brightness", folder, e->d_name);
        if (!WriteAttribute(path, (mask & bit) ? "1\n" : "0\n")) ++failed;
    }
    closedir(dir);
    // A device with no RPM LEDs fails and leaves the remembered mask as it was.
    if (!found) return false;
    // After a failure every LED is written again next time.
    s.rpmLeds = failed ? ~0u : mask;
    return failed == 0;
}

// Takes the first free entry, or returns false when all are in use. The devices already present
// are announced before this returns, and since the lock is held throughout, none can arrive in
// between and be missed or told twice.
bool OsInputSource::AddListener(PlugCallback callback, void* user) {
    FutexLock lock(m_tableLock);
    for (Listener& l : m_listeners) {
        if (l.callback) continue;
        l = {callback, user};
        for (u32 i = 0; i < kMaxDevices; ++i)
            if (m_slots[i].info.id) callback(user, m_slots[i].info, true);
        return true;
    }
    return false;
}

// Clears every entry with this pair, so one call undoes repeated registrations. Callbacks run
// under m_tableLock, so once this returns the callback is not running on another thread.
void OsInputSource::RemoveListener(PlugCallback callback, void* user) {
    FutexLock lock(m_tableLock);
    for (Listener& l : m_listeners)
        if (l.callback == callback && l.user == user) l = {};
}

void OsInputSource::Tell(const OsInputDeviceInfo& info, bool arrived) {
    for (const Listener& l : m_listeners)
        if (l.callback) l.callback(l.user, info, arrived);
}

// The caller holds m_tableLock, and caps must point to an InputDeviceCaps, as the cast is
// unchecked. Handles already in use are not looked for here; HasHandle answers that. Returns the
// new id, or 0 when no slot is free.
u32 OsInputSource::Arrive(const void* caps, const char* name, bool writable, intptr_t handle, void* backend) {
    tqAssertMsg(m_tableLock.dbg_IsLocked(), "m_tableLock.dbg_IsLocked()");
    const InputDeviceCaps& c = *static_cast<const InputDeviceCaps*>(caps);
    for (u32 attempt = 0; attempt < kMaxDevices; ++attempt) {
        const u32 id = m_nextId++;
        Slot& s = m_slots[id % kMaxDevices];
        // Successive ids step through successive slots, so the loop passes over taken ones. Id 0
        // means "no device" and is skipped when the counter wraps.
        if (id == 0 || s.info.id) continue;
        OsInputDeviceInfo info{};
        {
            FutexLock lock(s.lock);
            s.translator.Reset(c);
            s.translator.FillInfo(info);
            info.vendorId = c.vendorId;
            info.productId = c.productId;
            info.version = c.version;
            info.writable = writable;
            // info starts zeroed and the copy stops one short of kNameLength, so a long name is
            // cut and still terminated.
            strncpy(info.name, name ? name : "", OsInputDeviceInfo::kNameLength - 1);
            info.id = id;
            s.handle = handle;
            s.backend = backend;
            s.syncing = false;
            // Forgets what the slot's former device was last sent, so its LEDs are not compared
            // with the new device's.
            s.rpmLeds = ~0u;
            s.info = info;
        }
        // The slot's lock is released by now, so a listener can call GetState or Upload with the
        // new id.
        Tell(info, true);
        return id;
    }
    tqLogWarn("Input", "More than %u game controllers: '%s' is left out", kMaxDevices, name ? name : "");
    return 0;
}

void OsInputSource::Depart(intptr_t handle) {
    tqAssertMsg(m_tableLock.dbg_IsLocked(), "m_tableLock.dbg_IsLocked()");
    for (u32 i = 0; i < kMaxDevices; ++i) {
        Slot& s = m_slots[i];
        if (!s.info.id || s.handle != handle) continue;
        OsInputDeviceInfo info;
        {
            // Readers of the device finish first; after this they find no device.
            FutexLock lock(s.lock);
            // Copied before the id is cleared, because listeners need the id of the device that
            // left.
            info = s.info;
            CloseRaw(s);
            s.info.id = 0;
            s.handle = -1;
            s.backend = nullptr;
        }
        Tell(info, false);
    }
}

bool OsInputSource::HasHandle(intptr_t handle) {
    tqAssertMsg(m_tableLock.dbg_IsLocked(), "m_tableLock.dbg_IsLocked()");
    for (u32 i = 0; i < kMaxDevices; ++i)
        if (m_slots[i].info.id && m_slots[i].handle == handle) return true;
    return false;
}

void OsInputSource::DepartAll() {
    FutexLock lock(m_tableLock);
    // Depart takes the handle by value, so its resetting of the slot's handle does not disturb its
    // own search.
    for (u32 i = 0; i < kMaxDevices; ++i)
        if (m_slots[i].info.id) Depart(m_slots[i].handle);
}

}  // namespace tavik
