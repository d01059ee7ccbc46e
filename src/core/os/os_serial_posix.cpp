/*
 * Drives a serial port through a non-blocking termios descriptor and lists USB serial adapters
 * through udev. Open configures the descriptor; Read asks Queued how much is waiting, and Write
 * polls for room until a deadline. A failure that shows the device is gone closes the port, so
 * later calls see it as closed until Open is called again. Listing turns each udev device into a
 * record, filters it with SerialPortFromRecord and sorts the result.
 */
#include <errno.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "core/os/os_serial.h"

namespace tavik::os {

namespace {

SerialPortLister s_lister = nullptr;

// Maps a plain rate to its termios constant. Other rates return false with out untouched, which
// Open reports as SetFailed.
bool BaudSpeed(u32 baud, speed_t* out) {
    switch (baud) {
        case 9600:
            *out = B9600;
            return true;
        case 19200:
            *out = B19200;
            return true;
        case 57600:
            *out = B57600;
            return true;
        case 115200:
            *out = B115200;
            return true;
        default:
            return false;
    }
}

u64 NowMs() {
    timespec t = {};
    // The monotonic clock keeps Write's deadline right when the wall clock is changed.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return u64(t.tv_sec) * 1000u + u64(t.tv_nsec) / 1000000u;
}

// The USB serial node names and where their number starts; 0 for others.
size_t NumberStart(const char* name) {
    static constexpr const char* kPrefixes[] = {"ttyUSB", "ttyACM"};
    for (const char* prefix : kPrefixes) {
        const size_t n = strlen(prefix);
        // The prefix length is never 0, so 0 is free to mean no match: "ttyUSB12" gives 6, "ttyS0"
        // gives 0.
        if (strncmp(name, prefix, n) == 0) return n;
    }
    return 0;
}

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

SerialOpenResult OsSerialPort::Open(const char* path, u32 baud) {
    Close();
    SerialOpenResult result;
    // O_NONBLOCK keeps open from waiting for a carrier and later reads and writes from blocking;
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    m_fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        result.error = errno;
        return result;
    }
    // Nobody else may open the port while the game has it.
    ioctl(m_fd, TIOCEXCL);
    termios t = {};
    if (tcgetattr(m_fd, &t) != 0) {
        result.stage = SerialOpenStage::GetFailed;
        // errno is saved before Close, which may change it.
        result.error = errno;
        Close();
        return result;
    }
    speed_t speed = B9600;
    cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, so a missing carrier does not matter; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // CSIZE is a field of several bits and must be cleared before CS8 is put in.
    t.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // The tests run in this order so that an unsupported rate fails before the device's parameters
    // are touched.
    if (!BaudSpeed(baud, &speed) || cfsetspeed(&t, speed) != 0 || tcsetattr(m_fd, TCSANOW, &t) != 0) {
        result.stage = SerialOpenStage::SetFailed;
        result.error = errno ? errno : EINVAL;
        Close();
        return result;
    }
    tcflush(m_fd, TCIOFLUSH);
    const int dtr = TIOCM_DTR;
    result.dtrRaised = ioctl(m_fd, TIOCMBIS, &dtr) == 0;
    // A refused DTR does not fail the open: the stage is still Opened, with the reason left in
    // error.
    if (!result.dtrRaised) result.error = errno;
    result.stage = SerialOpenStage::Opened;
    return result;
}

void OsSerialPort::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

u32 OsSerialPort::Queued() {
    if (m_fd < 0) return 0;
    int queued = 0;
    if (ioctl(m_fd, TIOCINQ, &queued) != 0) {
        Close();
        return 0;
    }
    // Waiting bytes are reported before any hang-up check, so the last data of a vanished device
    // can still be read.
    if (queued > 0) return u32(queued);
    // Nothing queued: a device that went away shows only as a hang-up.
    pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) Close();
    return 0;
}

s32 OsSerialPort::Read(void* buffer, u32 capacity) {
    const u32 queued = Queued();
    if (queued == 0 || capacity == 0) return 0;
    // With 40 bytes queued and a capacity of 16, this reads 16 and leaves 24 for the next call.
    const ssize_t n = read(m_fd, buffer, std::min(queued, capacity));
    if (n > 0) return s32(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    Close();  // EIO, or end of file: the device is gone
    return 0;
}

s32 OsSerialPort::Write(const void* bytes, u32 size) {
    if (m_fd < 0) return -1;
    // For 20 bytes the limit is 10 * 20 + 50 = 250 ms from now, shared by all the partial writes
    // below.
    const u64 deadline = NowMs() + 10u * u64(size) + 50u;
    const auto* p = static_cast<const u8*>(bytes);
    u32 sent = 0;
    while (sent < size) {
        const ssize_t n = write(m_fd, p + sent, size - sent);
        if (n > 0) {
            sent += u32(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Close();
            return -1;
        }
        const u64 now = NowMs();
        // Leaving here also keeps the unsigned subtraction below from wrapping, so poll gets a
        // positive time-out.
        if (now >= deadline) break;
        pollfd w = {m_fd, POLLOUT, 0};
        const int ready = poll(&w, 1, int(deadline - now));
        if (ready > 0 && (w.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            Close();
            return -1;
        }
    }
    // Counts the bytes the driver accepted, which may not have left the wire yet.
    return s32(sent);
}

bool SerialPortFromRecord(const SerialPortRecord& record, SerialPortName* out) {
    if (!record.node || !record.usbParent || strncmp(record.node, "/dev/", 5) != 0) return false;
    const char* name = BaseName(record.node);
    const size_t start = NumberStart(name);
    if (start == 0) return false;
    const char* digits = name + start;
    const size_t count = strlen(digits);
    // Nine digits at most: the number fits its 32 bits.
    if (count == 0 || count > 9 || strspn(digits, "0123456789") != count) return false;
    // An empty model counts as absent, so the product text gets its turn.
    const char* description = record.model && record.model[0] ? record.model : record.product;
    if (!description || !description[0]) return false;
    out->number = s32(strtol(digits, nullptr, 10));
    out->path = record.node;
    out->description = description;
    return true;
}

void SortSerialPorts(std::vector<SerialPortName>& ports) {
    std::sort(ports.begin(), ports.end(), [](const SerialPortName& a, const SerialPortName& b) {
        // The length of the path without its number, 11 for "/dev/ttyUSB10". Comparing numbers as
        // values puts ttyUSB2 before ttyUSB10, which plain text order would not.
        const size_t ka = a.path.find_last_not_of("0123456789") + 1;
        const size_t kb = b.path.find_last_not_of("0123456789") + 1;
        const int byName = a.path.compare(0, ka, b.path, 0, kb);
        if (byName != 0) return byName < 0;
        return a.number < b.number;
    });
}

void ListSerialPorts(std::vector<SerialPortName>& out) {
    out.clear();
    if (s_lister) {
        // A replacement's list is returned as it stands, without the sort below.
        s_lister(out);
        return;
    }
    udev* u = udev_new();
    if (!u) return;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e && udev_enumerate_add_match_subsystem(e, "tty") >= 0 && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* device = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
            if (!device) continue;
            // The parent belongs to the device and goes with it.
            udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
            SerialPortRecord record;
            // These texts belong to udev's objects. SerialPortFromRecord copies them into strings,
            // so it must run before the device is released.
            record.node = udev_device_get_devnode(device);
            record.model = udev_device_get_property_value(device, "ID_MODEL");
            record.product = usb ? udev_device_get_sysattr_value(usb, "product") : nullptr;
            record.usbParent = usb != nullptr;
            SerialPortName port;
            if (SerialPortFromRecord(record, &port)) out.push_back(std::move(port));
            udev_device_unref(device);
        }
    }
    if (e) udev_enumerate_unref(e);
    udev_unref(u);
    SortSerialPorts(out);
}

void SetSerialPortListerForTest(SerialPortLister lister) { s_lister = lister; }

}  // namespace tavik::os
