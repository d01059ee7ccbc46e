// The byte ports of OIS devices: serial ports and WebSocket connections.
#include <cstring>

#include "core/os/os_error.h"
#include "input/serial_devices_posix.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

namespace {
constexpr const char* kPortsChannel = "OisDevice";
constexpr u32 kBaudRate = 9600;
}  // namespace

// Closes any earlier port first, so a second call reopens the path. On a failed stage it returns
// with m_baudRate unchanged, and callers learn the result from IsOpen.
void OisPortSerial::Open() {
    m_port.Close();
    const os::SerialOpenResult r = m_port.Open(m_path.c_str(), kBaudRate);
    const bool logging = OisDeviceLogging();
    switch (r.stage) {
        case os::SerialOpenStage::OpenFailed: {
            const char* text = os::ErrorText(r.error);
            if (logging)
                tqLogInfo(kPortsChannel, "ERROR opening serial port %s : %s", m_path.c_str(), text ? text : "");
            return;
        }
        case os::SerialOpenStage::GetFailed:
            if (logging) tqLogInfo(kPortsChannel, "failed to get current serial parameters");
            return;
        case os::SerialOpenStage::SetFailed:
            if (logging) tqLogInfo(kPortsChannel, "could not set Serial port parameters");
            return;
        case os::SerialOpenStage::Opened:
            break;
    }
    m_baudRate = s32(kBaudRate);
    // Terminals without modem lines (a pty) refuse DTR; they work all the same.
    if (!r.dtrRaised && logging) tqLogInfo(kPortsChannel, "serial port %s has no DTR line", m_path.c_str());
}

int OisPortSerial::Read(u8* buffer, int capacity) {
    // Guards the cast below: a negative capacity would become a huge unsigned count.
    if (capacity <= 0) return 0;
    return m_port.Read(buffer, u32(capacity));
}

int OisPortSerial::Write(const u8* bytes, int size) {
    if (size <= 0) return 0;
    return m_port.Write(bytes, u32(size));
}

OisWebsocketPort::~OisWebsocketPort() {
    FreeFrames(m_received);
    FreeFrames(m_toSend);
}

void OisWebsocketPort::FreeFrames(std::vector<Frame>& frames) {
    for (Frame& f : frames) AlignedFree(f.data);
    frames.clear();
}

// Serves the oldest frame only, so one call never joins two. A 10-byte frame read with capacity 4
// comes out as 4, 4 and 2 bytes, and the last read frees it.
int OisWebsocketPort::Read(u8* buffer, int capacity) {
    if (capacity <= 0) return 0;
    FutexLock lock(m_lock);
    if (m_received.empty()) return 0;
    Frame& f = m_received.front();
    // A cursor past the size would make the unsigned subtraction below wrap; pulled back, it gives
    // a zero-byte read that drops the frame.
    if (!tqVerifyMsg(f.cursor <= f.size, "f.cursor <= f.size")) f.cursor = f.size;
    const u32 n = std::min(u32(capacity), f.size - f.cursor);
    memcpy(buffer, f.data + f.cursor, n);
    f.cursor += n;
    if (f.cursor == f.size) {
        AlignedFree(f.data);
        m_received.erase(m_received.begin());
    }
    return int(n);
}

// Queues a copy, so the caller may reuse its buffer at once. A failed allocation returns 0.
int OisWebsocketPort::Write(const u8* bytes, int size) {
    tqAssertMsg(size >= 0, "size >= 0");
    if (size <= 0) return 0;
    auto* data = static_cast<u8*>(AlignedMalloc(u64(size), 8, memory_tags::kEngineCore));
    if (!data) return 0;
    memcpy(data, bytes, size_t(size));
    FutexLock lock(m_lock);
    m_toSend.push_back({data, u32(size), 0});
    return size;
}

// Takes ownership of data, which must come from AlignedMalloc because it is released with
// AlignedFree.
void OisWebsocketPort::Received(u8* data, u32 size) {
    FutexLock lock(m_lock);
    m_received.push_back({data, size, 0});
}

void OisWebsocketPort::TakeFramesToSend(std::vector<Frame>& out) {
    FutexLock lock(m_lock);
    // Pass an empty vector, since the swap moves its old content into the queue. The caller then
    // owns the frames.
    out.swap(m_toSend);
}

}  // namespace tavik
