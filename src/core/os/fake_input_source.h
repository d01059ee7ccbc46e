#pragma once
// An input source that tests script: devices plugged and unplugged, raw
// events as the OS would deliver them (through the same translator as the
// real source), and a record of every effect sent.
#include "core/os/input_event_translator.h"
#include "tavik/core/os_input_source.h"

namespace tavik {

class FakeInputSource : public OsInputSource {
public:
    static constexpr u32 kMaxEffects = 16;
    static constexpr u32 kMaxQueued = 512;
    struct Effect {
        OsForceEffect effect;
        bool used;
        bool playing;
        u32 plays;  // play requests so far
        u32 uploads;
    };

    FakeInputSource() = default;
    ~FakeInputSource() override;

    // A device that arrives at the next PollHotplug; returns its handle (0
    // when all are taken). Its driver's files, if a test makes them, are in
    // "<sysfs root>/class/input/event<handle>/device/device/".
    intptr_t Plug(const InputDeviceCaps& caps, const char* name, bool writable = true);
    // It departs at the next PollHotplug.
    void Unplug(intptr_t handle);
    // Raw events in the order the OS would deliver them; Report ends a report.
    void Push(intptr_t handle, u16 type, u16 code, s32 value);
    void Report(intptr_t handle);

    void PollHotplug() override;

    // The source's id of a plugged device, 0 before it arrived or after it left.
    u32 IdOf(intptr_t handle);
    // The device's effects (null for an unknown handle), gain and autocenter as sent.
    const Effect* Effects(intptr_t handle);
    u32 Gain(intptr_t handle);
    u32 Autocenter(intptr_t handle);

protected:
    bool ReadRaw(Slot& slot, u16* type, u16* code, s32* value) override;
    s32 UploadRaw(Slot& slot, const OsForceEffect& effect, s32 effectId) override;
    bool EraseRaw(Slot& slot, s32 effectId) override;
    bool WriteRaw(Slot& slot, u16 type, u16 code, s32 value) override;
    void CloseRaw(Slot& slot) override;
    s32 EventNode(const Slot& slot) const override;

private:
    struct Raw {
        u16 type, code;
        s32 value;
    };
    struct Device {
        InputDeviceCaps caps;
        char name[OsInputDeviceInfo::kNameLength];
        bool writable;
        bool plugged;  // by the script
        bool present;  // arrived at the source
        u32 id;
        Raw queue[kMaxQueued];
        u32 head, count;
        Effect effects[kMaxEffects];
        u32 gain, autocenter;
    };
    static constexpr u32 kMaxFakeDevices = 8;
    Device* Get(intptr_t handle);

    Futex m_scriptLock;
    Device m_devices[kMaxFakeDevices] = {};
};

}  // namespace tavik
