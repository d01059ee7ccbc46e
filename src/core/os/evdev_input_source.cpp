/*
 * Reads game controllers from event nodes through libevdev and feeds them into the slots of
 * OsInputSource. The first PollHotplug sets up a listener, udev or else inotify, and scans the
 * folder; later calls drain that listener, and these paths end in Open or Depart with the node's
 * number as the handle. Open gives each accepted device an EvdevDevice, kept as the slot's
 * backend, which the Raw methods use and CloseRaw frees. TableLock is held for the whole of
 * PollHotplug, so Open and the readers run under it.
 */
#include "core/os/evdev_input_source.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os/os_input_source_slot.h"

namespace tavik {

namespace {

// Holds the descriptor next to the libevdev context because libevdev does not close it: both have
// to be released.
struct EvdevDevice {
    int fd;
    libevdev* dev;
};

// "event12" -> 12; -1 for any other name.
int EventNumber(const char* name) {
    if (strncmp(name, "event", 5) != 0 || !name[5]) return -1;
    int n = 0;
    for (const char* p = name + 5; *p; ++p) {
        // Testing n before each further digit caps the result at 1000009, far from int overflow.
        if (*p < '0' || *p > '9' || n > 100000) return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// Also records the present axis values and held keys, since a node only sends changes: a button
// already down when the device opens would otherwise go unseen.
void FillCaps(libevdev* dev, int fd, InputDeviceCaps& caps) {
    memset(&caps, 0, sizeof caps);
    for (u32 t = 0; t < 32; ++t)
        if (libevdev_has_event_type(dev, t)) caps.eventTypes |= 1u << t;
    for (u32 p = 0; p < 32; ++p)
        if (libevdev_has_property(dev, p)) caps.properties |= 1u << p;
    for (u32 c = 0; c < InputDeviceCaps::kAbsCodes; ++c) {
        const input_absinfo* abs = libevdev_has_event_code(dev, EV_ABS, c) ? libevdev_get_abs_info(dev, c) : nullptr;
        if (abs) caps.SetAbs(c, abs->minimum, abs->maximum, abs->value);
    }
    for (u32 c = 0; c < InputDeviceCaps::kKeyCodes; ++c)
        if (libevdev_has_event_code(dev, EV_KEY, c)) caps.SetKey(c, libevdev_get_event_value(dev, EV_KEY, c) != 0);
    for (u32 c = 0; c < InputDeviceCaps::kFfCodes; ++c)
        if (libevdev_has_event_code(dev, EV_FF, c)) caps.SetFf(c);
    caps.vendorId = static_cast<u16>(libevdev_get_id_vendor(dev));
    caps.productId = static_cast<u16>(libevdev_get_id_product(dev));
    caps.version = static_cast<u16>(libevdev_get_id_version(dev));
    int effects = 0;
    // Clamped because a plain cast to 16 bits would wrap: 70000 would become 4464.
    if (caps.eventTypes & (1u << EV_FF) && ioctl(fd, EVIOCGEFFECTS, &effects) == 0 && effects > 0)
        caps.maxEffects = static_cast<u16>(effects > 0xFFFF ? 0xFFFF : effects);
}

}  // namespace

EvdevInputSource::EvdevInputSource(const char* folder, bool useUdev) : m_useUdev(useUdev) {
    snprintf(m_folder, sizeof m_folder, "%s", folder);
}

EvdevInputSource::~EvdevInputSource() {
    // Has to run in this destructor: once it ends, virtual calls no longer reach this class's
    // CloseRaw.
    DepartAll();
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
    if (m_inotify >= 0) close(m_inotify);
}

void EvdevInputSource::PollHotplug() {
    FutexLock lock(TableLock());
    if (!m_started) {
        // Set before the setup, so a listener that fails to start is not tried again; devices
        // found by the scan still work.
        m_started = true;
        // Listen first, then scan, so a device plugged in between is not missed.
        if (m_useUdev && access("/run/udev/control", F_OK) == 0) {
            m_udev = udev_new();
            // The "udev" source sends events after the daemon has applied its rules, so the node's
            // permissions are already set.
            m_monitor = m_udev ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
            if (m_monitor && (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "input", nullptr) < 0 ||
                              udev_monitor_enable_receiving(m_monitor) < 0)) {
                udev_monitor_unref(m_monitor);
                m_monitor = nullptr;
            }
            if (m_monitor) {
                const int fd = udev_monitor_get_fd(m_monitor);
                // A blocking socket could make the receive loop in ReadUdev wait for the next
                // event while the table lock is held.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
        }
        if (!m_monitor) {
            m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_inotify >= 0 &&
                inotify_add_watch(m_inotify, m_folder,
                                  IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
                tqLogInfo("Input", "No game controllers hot-plug: cannot watch %s (%s)", m_folder, strerror(errno));
                close(m_inotify);
                m_inotify = -1;
            }
        }
        // A node that turns up both here and in a queued event is opened once, as Open ignores
        // handles it already has.
        ScanFolder();
        return;
    }
    if (m_monitor) ReadUdev();
    if (m_inotify >= 0) ReadInotify();
}

void EvdevInputSource::ScanFolder() {
    DIR* dir = opendir(m_folder);
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        const int n = EventNumber(e->d_name);
        if (n >= 0) Open(n);
    }
    closedir(dir);
}

void EvdevInputSource::ReadUdev() {
    const size_t folderLength = strlen(m_folder);
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        // The slash test keeps out /dev/input2/event5 when the folder is /dev/input.
        if (action && node && strncmp(node, m_folder, folderLength) == 0 && node[folderLength] == '/') {
            const int n = EventNumber(node + folderLength + 1);
            if (n >= 0 && strcmp(action, "remove") == 0)
                Depart(n);
            else if (n >= 0 && (strcmp(action, "add") == 0 || strcmp(action, "change") == 0))
                Open(n);
        }
        udev_device_unref(device);
    }
}

void EvdevInputSource::ReadInotify() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
        // a wait.
        const ssize_t got = read(m_inotify, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length, as len counts the padded name. The position moves on before
            // the record is used, so the continue below cannot repeat the same record.
            at += sizeof(inotify_event) + e->len;
            if (at > got) break;
            const int n = e->len ? EventNumber(e->name) : -1;
            if (n < 0) continue;
            if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                Depart(n);
            else
                Open(n);  // created, moved in, or its permissions changed
        }
    }
}

void EvdevInputSource::Open(int number) {
    // A change notice for a device already open.
    if (HasHandle(number)) return;
    char path[300];
    snprintf(path, sizeof path, "%s/event%d", m_folder, number);
    bool writable = true;
    // Write access is needed to upload and play effects. O_NONBLOCK lets ReadRaw return when no
    // event is waiting.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        writable = false;  // readable without effects
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    // One bit per node number: event70 is bit 6 of word 1. Numbers from 1024 up have no bit, so
    // their failures are not logged.
    const bool logged = number < 1024 && (m_reported[number >> 6] >> (number & 63)) & 1;
    if (fd < 0) {
        if (!logged && number < 1024) {
            m_reported[number >> 6] |= u64(1) << (number & 63);
            tqLogInfo("Input", "Cannot open %s: %s", path, strerror(errno));
        }
        return;
    }
    libevdev* dev = nullptr;
    // libevdev returns a negative errno value, hence strerror(-rc) below.
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
        if (!logged && number < 1024) {
            m_reported[number >> 6] |= u64(1) << (number & 63);
            tqLogInfo("Input", "Cannot read %s: %s", path, strerror(-rc));
        }
        close(fd);
        return;
    }
    InputDeviceCaps caps;
    FillCaps(dev, fd, caps);
    if (ClassifyInputDevice(caps) == OsInputDeviceClass::kOther) {
        libevdev_free(dev);
        close(fd);
        return;
    }
    auto* backend = new EvdevDevice{fd, dev};
    // On success the slot keeps the backend until CloseRaw; on failure it still belongs to this
    // method.
    if (!Arrive(&caps, libevdev_get_name(dev), writable, number, backend)) {
        libevdev_free(dev);
        close(fd);
        delete backend;
    }
}

// Returns one event per call, or false when none is waiting or the device is gone. After the
// kernel drops events, one call hands out the marker and sets syncing, the next ones return the
// differences libevdev finds, and the call that finds no more of them goes on to a normal read.
bool EvdevInputSource::ReadRaw(Slot& slot, u16* type, u16* code, s32* value) {
    auto* d = static_cast<EvdevDevice*>(slot.backend);
    if (!d) return false;
    input_event ev;
    if (slot.syncing) {
        // The changes that bring the state up to date after lost events.
        const int rc = libevdev_next_event(d->dev, LIBEVDEV_READ_FLAG_SYNC, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            *type = ev.type;
            *code = ev.code;
            *value = ev.value;
            return true;
        }
        slot.syncing = false;
    }
    const int rc = libevdev_next_event(d->dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
    if (rc == LIBEVDEV_READ_STATUS_SYNC) slot.syncing = true;  // ev is the lost-events marker
    if (rc != LIBEVDEV_READ_STATUS_SUCCESS && rc != LIBEVDEV_READ_STATUS_SYNC) return false;  // none, or gone
    *type = ev.type;
    *code = ev.code;
    *value = ev.value;
    return true;
}

s32 EvdevInputSource::UploadRaw(Slot& slot, const OsForceEffect& effect, s32 effectId) {
    auto* d = static_cast<EvdevDevice*>(slot.backend);
    if (!d) return -1;
    ff_effect e;
    memset(&e, 0, sizeof e);
    // An id of -1 asks the kernel for a new effect; any other id replaces the parameters of that
    // effect in place.
    e.id = static_cast<s16>(effectId < 0 ? -1 : effectId);
    e.direction = effect.direction;
    e.replay.length = effect.durationMs;
    e.replay.delay = effect.delayMs;
    switch (effect.type) {
        case OsForceEffect::kRumble:
            e.type = FF_RUMBLE;
            e.u.rumble.strong_magnitude = effect.strong;
            e.u.rumble.weak_magnitude = effect.weak;
            break;
        case OsForceEffect::kConstant:
            e.type = FF_CONSTANT;
            e.u.constant.level = effect.level;
            break;
        case OsForceEffect::kDamper:
        case OsForceEffect::kSpring:
            e.type = effect.type == OsForceEffect::kDamper ? FF_DAMPER : FF_SPRING;
            // Both axes alike: a wheel reads the first.
            for (ff_condition_effect& c : e.u.condition) {
                c.center = effect.center;
                c.deadband = effect.deadband;
                c.right_coeff = effect.rightCoefficient;
                c.left_coeff = effect.leftCoefficient;
                c.right_saturation = effect.rightSaturation;
                c.left_saturation = effect.leftSaturation;
            }
            break;
        case OsForceEffect::kPeriodic: {
            // Indexed by effect.waveform, so the order has to follow that enum; values past
            // kSawDown fall back to sine.
            static constexpr u16 kWaves[] = {FF_SQUARE, FF_TRIANGLE, FF_SINE, FF_SAW_UP, FF_SAW_DOWN};
            e.type = FF_PERIODIC;
            e.u.periodic.waveform = effect.waveform <= OsForceEffect::kSawDown ? kWaves[effect.waveform] : FF_SINE;
            e.u.periodic.period = effect.periodMs;
            e.u.periodic.magnitude = effect.magnitude;
            e.u.periodic.offset = effect.offset;
            e.u.periodic.phase = effect.phase;
            break;
        }
    }
    if (ioctl(d->fd, EVIOCSFF, &e) < 0) return -1;
    // For a new effect the kernel has written the id it assigned into e.
    return e.id;
}

bool EvdevInputSource::EraseRaw(Slot& slot, s32 effectId) {
    auto* d = static_cast<EvdevDevice*>(slot.backend);
    return d && ioctl(d->fd, EVIOCRMFF, effectId) == 0;
}

// To play an effect, the code is its id and the value the number of repeats, with 0 to stop it. A
// partial write counts as failure.
bool EvdevInputSource::WriteRaw(Slot& slot, u16 type, u16 code, s32 value) {
    auto* d = static_cast<EvdevDevice*>(slot.backend);
    if (!d) return false;
    input_event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return write(d->fd, &ev, sizeof ev) == ssize_t(sizeof ev);
}

void EvdevInputSource::CloseRaw(Slot& slot) {
    // Closing the descriptor ends its effects in the kernel.
    auto* d = static_cast<EvdevDevice*>(slot.backend);
    if (!d) return;
    libevdev_free(d->dev);
    close(d->fd);
    delete d;
    // With a null backend, later Raw calls on the slot fail instead of using the freed device.
    slot.backend = nullptr;
}

s32 EvdevInputSource::EventNode(const Slot& slot) const {
    // The handle is the node's number.
    return slot.handle >= 0 && slot.handle <= 0x7FFFFFFF ? s32(slot.handle) : -1;
}

OsInputSource& os::GetInputSource() {
    // Built on the first call; it opens no device until PollHotplug first runs.
    static EvdevInputSource source;
    return source;
}

}  // namespace tavik
