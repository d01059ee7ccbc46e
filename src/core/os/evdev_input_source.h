#pragma once
// The OS's game controllers through the kernel's event devices: nodes under
// a folder (normally "/dev/input") read with libevdev, hot-plug from a udev
// monitor, or from inotify on the folder where no udev daemon runs.
#include "tavik/core/os_input_source.h"

struct udev;
struct udev_monitor;

namespace tavik {

class EvdevInputSource : public OsInputSource {
public:
    // folder: where the "event*" nodes are; useUdev: listen to udev when its
    // daemon runs (else, and in tests, inotify on the folder).
    explicit EvdevInputSource(const char* folder = "/dev/input", bool useUdev = true);
    ~EvdevInputSource() override;

    // The first call opens every present node.
    void PollHotplug() override;

protected:
    bool ReadRaw(Slot& slot, u16* type, u16* code, s32* value) override;
    s32 UploadRaw(Slot& slot, const OsForceEffect& effect, s32 effectId) override;
    bool EraseRaw(Slot& slot, s32 effectId) override;
    bool WriteRaw(Slot& slot, u16 type, u16 code, s32 value) override;
    void CloseRaw(Slot& slot) override;
    s32 EventNode(const Slot& slot) const override;

private:
    void Open(int number);
    void ScanFolder();
    void ReadUdev();
    void ReadInotify();

    char m_folder[256];
    bool m_useUdev;
    bool m_started = false;
    ::udev* m_udev = nullptr;
    ::udev_monitor* m_monitor = nullptr;
    int m_inotify = -1;
    // Nodes already reported unreadable: one log line each.
    u64 m_reported[16] = {};
};

}  // namespace tavik
