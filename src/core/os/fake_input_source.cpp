/*
 * Simulates controllers with devices scripted by the caller. Plug, Unplug, Push and Report change
 * the script under m_scriptLock; PollHotplug compares plugged with present and turns a difference
 * into Arrive or Depart, so a plug or unplug shows only at the next poll. The Raw methods serve
 * reads from the device's queue and record effects, gain and autocenter for inspection. Where both
 * locks are needed, TableLock is taken first.
 */
#include "core/os/fake_input_source.h"

#include <cstring>

#include "core/os/os_input_source_slot.h"

namespace tavik {

FakeInputSource::~FakeInputSource() { DepartAll(); }

FakeInputSource::Device* FakeInputSource::Get(intptr_t handle) {
    // Handles are the index plus 1, which leaves 0 to mean no device.
    return handle >= 1 && handle <= intptr_t(kMaxFakeDevices) ? &m_devices[handle - 1] : nullptr;
}

intptr_t FakeInputSource::Plug(const InputDeviceCaps& caps, const char* name, bool writable) {
    FutexLock lock(m_scriptLock);
    for (u32 i = 0; i < kMaxFakeDevices; ++i) {
        Device& d = m_devices[i];
        // An unplugged slot that is still present waits for PollHotplug, so its handle is not
        // given to a new device before the old one has departed.
        if (d.plugged || d.present) continue;
        // Clears the previous device's queue, effects and counters. It also supplies the name's
        // terminating zero, as strncpy below leaves the last byte alone.
        memset(static_cast<void*>(&d), 0, sizeof d);
        d.caps = caps;
        strncpy(d.name, name, sizeof d.name - 1);
        d.writable = writable;
        d.plugged = true;
        return intptr_t(i + 1);
    }
    return 0;
}

void FakeInputSource::Unplug(intptr_t handle) {
    FutexLock lock(m_scriptLock);
    if (Device* d = Get(handle)) d->plugged = false;
}

void FakeInputSource::Push(intptr_t handle, u16 type, u16 code, s32 value) {
    FutexLock lock(m_scriptLock);
    Device* d = Get(handle);
    // A full queue drops the new event and keeps the older ones.
    if (!d || d->count == kMaxQueued) return;
    // With a ring of 8, head 6 and count 3, the event goes to (6 + 3) % 8 = 1.
    d->queue[(d->head + d->count++) % kMaxQueued] = Raw{type, code, value};
}

// Type 0 with code 0 is the input protocol's SYN_REPORT, which closes a group of events.
void FakeInputSource::Report(intptr_t handle) { Push(handle, 0, 0, 0); }

void FakeInputSource::PollHotplug() {
    FutexLock table(TableLock());
    for (u32 i = 0; i < kMaxFakeDevices; ++i) {
        Device& d = m_devices[i];
        bool arrive, depart;
        {
            // The script lock is released again before Arrive and Depart, because overrides such
            // as CloseRaw take it themselves.
            FutexLock lock(m_scriptLock);
            arrive = d.plugged && !d.present;
            depart = !d.plugged && d.present;
        }
        if (arrive) {
            const u32 id = Arrive(&d.caps, d.name, d.writable, intptr_t(i + 1), nullptr);
            FutexLock lock(m_scriptLock);
            // A refused device stays not present and is offered again at the next poll.
            d.present = id != 0;
            d.id = id;
        } else if (depart) {
            Depart(intptr_t(i + 1));
            FutexLock lock(m_scriptLock);
            d.present = false;
            d.id = 0;
        }
    }
}

u32 FakeInputSource::IdOf(intptr_t handle) {
    FutexLock lock(m_scriptLock);
    const Device* d = Get(handle);
    return d && d->present ? d->id : 0;
}

// Points into the live record, so later uploads show through it, and Plug clears it when the slot
// is reused.
const FakeInputSource::Effect* FakeInputSource::Effects(intptr_t handle) {
    const Device* d = Get(handle);
    return d ? d->effects : nullptr;
}

u32 FakeInputSource::Gain(intptr_t handle) {
    const Device* d = Get(handle);
    return d ? d->gain : 0;
}

u32 FakeInputSource::Autocenter(intptr_t handle) {
    const Device* d = Get(handle);
    return d ? d->autocenter : 0;
}

bool FakeInputSource::ReadRaw(Slot& slot, u16* type, u16* code, s32* value) {
    FutexLock lock(m_scriptLock);
    Device* d = Get(slot.handle);
    if (!d || !d->count) return false;
    const Raw r = d->queue[d->head];
    d->head = (d->head + 1) % kMaxQueued;
    --d->count;
    *type = r.type;
    *code = r.code;
    *value = r.value;
    return true;
}

namespace {
u32 EffectBit(OsForceEffect::Type type) {
    switch (type) {
        case OsForceEffect::kRumble:
            return kEffectRumble;
        case OsForceEffect::kConstant:
            return kEffectConstant;
        case OsForceEffect::kDamper:
            return kEffectDamper;
        case OsForceEffect::kSpring:
            return kEffectSpring;
        case OsForceEffect::kPeriodic:
            return kEffectPeriodic;
    }
    return 0;
}
}  // namespace

s32 FakeInputSource::UploadRaw(Slot& slot, const OsForceEffect& effect, s32 effectId) {
    // As the kernel does: an effect the device does not have is refused.
    if (!(slot.info.effects & EffectBit(effect.type))) return -1;
    FutexLock lock(m_scriptLock);
    Device* d = Get(slot.handle);
    if (!d) return -1;
    // A negative id takes the lowest free index; any other must name an effect in use. Updating
    // leaves playing as it was.
    if (effectId < 0) {
        for (u32 i = 0; i < kMaxEffects; ++i)
            if (!d->effects[i].used) {
                effectId = s32(i);
                break;
            }
        if (effectId < 0) return -1;
    } else if (effectId >= s32(kMaxEffects) || !d->effects[effectId].used) {
        return -1;
    }
    Effect& e = d->effects[effectId];
    e.effect = effect;
    e.used = true;
    ++e.uploads;
    return effectId;
}

bool FakeInputSource::EraseRaw(Slot& slot, s32 effectId) {
    FutexLock lock(m_scriptLock);
    Device* d = Get(slot.handle);
    if (!d || effectId >= s32(kMaxEffects) || !d->effects[effectId].used) return false;
    // The parameters and the upload and play counts stay readable after erasing.
    d->effects[effectId].used = false;
    d->effects[effectId].playing = false;
    return true;
}

bool FakeInputSource::WriteRaw(Slot& slot, u16 type, u16 code, s32 value) {
    FutexLock lock(m_scriptLock);
    Device* d = Get(slot.handle);
    if (!d || type != kRawFf) return false;
    if (code == kRawFfGain) {
        d->gain = u32(value);
    } else if (code == kRawFfAutocenter) {
        d->autocenter = u32(value);
    } else {
        // Gain and autocenter have codes of their own, tested first; any other code is an effect
        // index.
        if (code >= kMaxEffects || !d->effects[code].used) return false;
        d->effects[code].playing = value > 0;
        // Counts starts, not repeats: a value of 3 adds one.
        if (value > 0) ++d->effects[code].plays;
    }
    return true;
}

void FakeInputSource::CloseRaw(Slot& slot) {
    // A closed device's effects end, as the kernel ends them.
    FutexLock lock(m_scriptLock);
    // Only playing is cleared; the uploaded effects stay for inspection.
    if (Device* d = Get(slot.handle))
        for (Effect& e : d->effects) e.playing = false;
}

s32 FakeInputSource::EventNode(const Slot& slot) const {
    // Scripted devices stand at "event<handle>" of the test's sysfs folder.
    return slot.handle >= 1 && slot.handle <= intptr_t(kMaxFakeDevices) ? s32(slot.handle) : -1;
}

}  // namespace tavik
