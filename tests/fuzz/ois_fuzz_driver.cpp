#include "fuzz/ois_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "fuzz/chunks.h"
#include "input/serial_devices_posix.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/input/ois_device.h"

namespace tavik::fuzz {

namespace {

// A serial line in memory: the bytes the driver lets arrive, read at most a
// buffer's worth at a time as the port reads them.
class LinePort : public IOisPort {
public:
    bool IsOpen() override { return m_open; }
    void Open() override { m_open = true; }
    void Close() override { m_open = false; }
    int Read(u8* buffer, int capacity) override {
        if (!m_open || capacity <= 0) return 0;
        const size_t n = m_in.size() - m_at < size_t(capacity) ? m_in.size() - m_at : size_t(capacity);
        if (n) memcpy(buffer, m_in.data() + m_at, n);
        m_at += n;
        return int(n);
    }
    int Write(const u8*, int size) override { return m_open ? size : 0; }

    void Arrive(const u8* bytes, size_t size) {
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(m_at));
        m_at = 0;
        m_in.insert(m_in.end(), bytes, bytes + size);
    }

private:
    std::vector<u8> m_in;
    size_t m_at = 0;
    bool m_open = true;
};

bool WithinBounds(const OisDevice& d) {
    return d.m_connectionState <= OisDevice::Connected && d.m_commandLength <= OisDevice::kBufferSize &&
           d.m_inputs.size() <= OisDevice::kMaxRegistrations && d.m_outputs.size() <= OisDevice::kMaxRegistrations &&
           d.m_commands.size() <= OisDevice::kMaxRegistrations && d.DisplayName() != nullptr;
}

}  // namespace

bool RunOisStreamInput(const u8* data, size_t size) {
    if (size < 2) return true;
    const bool websocket = (data[0] & 1) != 0;
    Chunks chunks(u32(data[0] >> 1) << 8 | data[1]);
    data += 2;
    size -= 2;
    LinePort line;
    OisWebsocketPort frames;
    IOisPort* port = websocket ? static_cast<IOisPort*>(&frames) : &line;
    OisDevice device(port, "fuzz");
    std::vector<OisWebsocketPort::Frame> sent;
    for (size_t at = 0; at < size;) {
        const size_t n = chunks.Next(size - at);
        if (websocket) {
            // Each piece is one frame's payload, as the host hands it over.
            auto* payload = static_cast<u8*>(AlignedMalloc(n, 8, memory_tags::kEngineCore));
            if (!payload) return false;
            memcpy(payload, data + at, n);
            frames.Received(payload, u32(n));
        } else {
            line.Arrive(data + at, n);
        }
        at += n;
        const u32 draw = chunks.Draw();
        // The game writes what it holds for the device's inputs, then updates it.
        for (u32 i = 0; i < device.m_inputs.size() && i < 8; ++i)
            device.SetInput(&device.m_inputs[i], draw >> (i * 4) & 0x8000000Fu);
        device.Update(float(draw & 63) * 0.002f);
        if (!WithinBounds(device)) return false;
        frames.TakeFramesToSend(sent);
        OisWebsocketPort::FreeFrames(sent);
    }
    // Time with nothing arriving: the handshake's delay and the reopening.
    for (int i = 0; i < 4; ++i) device.Update(0.5f);
    return WithinBounds(device);
}

}  // namespace tavik::fuzz
