#include "core/os/os_input_source_slot.h"

#include <cmath>
#include <cstring>

namespace tavik {

OsInputSource::OsInputSource() : m_slots(new Slot[kMaxDevices]) {}

OsInputSource::~OsInputSource() { delete[] m_slots; }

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
    if (id == 0 || s.info.id != id) return false;
    *out = s.translator.State();
    return true;
}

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
    if (id == 0 || s.info.id != id || !s.info.writable || !(s.info.effects & kEffectGain)) return false;
    return WriteRaw(s, kRawFf, kRawFfGain, ToMagnitude(gain));
}

bool OsInputSource::SetAutocenter(u32 id, float autocenter) {
    Slot& s = m_slots[id % kMaxDevices];
    FutexLock lock(s.lock);
    if (id == 0 || s.info.id != id || !s.info.writable || !(s.info.effects & kEffectAutocenter)) return false;
    return WriteRaw(s, kRawFf, kRawFfAutocenter, ToMagnitude(autocenter));
}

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

void OsInputSource::RemoveListener(PlugCallback callback, void* user) {
    FutexLock lock(m_tableLock);
    for (Listener& l : m_listeners)
        if (l.callback == callback && l.user == user) l = {};
}

void OsInputSource::Tell(const OsInputDeviceInfo& info, bool arrived) {
    for (const Listener& l : m_listeners)
        if (l.callback) l.callback(l.user, info, arrived);
}

u32 OsInputSource::Arrive(const void* caps, const char* name, bool writable, intptr_t handle, void* backend) {
    tqAssertMsg(m_tableLock.dbg_IsLocked(), "m_tableLock.dbg_IsLocked()");
    const InputDeviceCaps& c = *static_cast<const InputDeviceCaps*>(caps);
    for (u32 attempt = 0; attempt < kMaxDevices; ++attempt) {
        const u32 id = m_nextId++;
        Slot& s = m_slots[id % kMaxDevices];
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
            strncpy(info.name, name ? name : "", OsInputDeviceInfo::kNameLength - 1);
            info.id = id;
            s.handle = handle;
            s.backend = backend;
            s.syncing = false;
            s.info = info;
        }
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
    for (u32 i = 0; i < kMaxDevices; ++i)
        if (m_slots[i].info.id) Depart(m_slots[i].handle);
}

}  // namespace tavik
