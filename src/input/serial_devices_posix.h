#pragma once
// The serial device set on POSIX systems: serial ports through the OS
// layer's termios port, WebSocket connections through the web host's hooks.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/os/os_serial.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/input/joystick_raw_state.h"
#include "tavik/input/ois_device.h"
#include "tavik/input/serial_devices.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

using PortName = os::SerialPortName;

// A serial port at 9600 baud, 8N1.
class OisPortSerial : public IOisPort {
public:
    explicit OisPortSerial(const char* path) : m_path(path) {}
    bool IsOpen() override { return m_port.IsOpen(); }
    void Open() override;
    void Close() override { m_port.Close(); }
    int Read(u8* buffer, int capacity) override;
    int Write(const u8* bytes, int size) override;
    const char* Name() override { return m_path.c_str(); }

private:
    os::OsSerialPort m_port;
    s32 m_baudRate = 0;
    std::string m_path;
};

// The bytes of a WebSocket connection: frames received by the host's thread
// and read by the poll, frames written by the poll and sent by the host.
class OisWebsocketPort : public IOisPort {
public:
    struct Frame {
        u8* data;  // owned
        u32 size;
        u32 cursor;  // bytes already read
    };

    OisWebsocketPort() = default;
    ~OisWebsocketPort() override;
    OisWebsocketPort(const OisWebsocketPort&) = delete;
    OisWebsocketPort& operator=(const OisWebsocketPort&) = delete;

    bool IsOpen() override { return true; }
    void Open() override {}
    void Close() override {}
    int Read(u8* buffer, int capacity) override;
    int Write(const u8* bytes, int size) override;
    const char* Name() override { return "Websocket"; }

    // The host's side: a received payload (taken over), and the frames to
    // send (handed over; the caller frees them with FreeFrames).
    void Received(u8* data, u32 size);
    void TakeFramesToSend(std::vector<Frame>& out);
    static void FreeFrames(std::vector<Frame>& frames);

private:
    Futex m_lock;
    std::vector<Frame> m_received;
    std::vector<Frame> m_toSend;
};

class SerialDevicesPosix;

// A WebSocket connection's record: the host's callbacks, then ours.
struct OisConnection {
    WebsocketUserFunctions functions;
    OisWebsocketPort* port;
    bool closeRequest;
    SerialDevicesPosix* owner;  // null once the set is gone
};

class SerialDevicesPosix : public SerialDevices {
public:
    static constexpr float kAxisScale = 327.67f;
    static constexpr u32 kMinComPort = 2;  // Windows numbers only: see ListPorts

    struct Device {
        IOisPort* port = nullptr;
        OisDevice* device = nullptr;
        bool enumerated = false;
        OisConnection* connection = nullptr;  // WebSocket devices
        bool Free() const { return !port && !device; }
    };

    SerialDevicesPosix();
    ~SerialDevicesPosix();

    void Poll(float dt, void* jobPool);
    void CopyPublicState(float x);
    void SendFeedback(const ControllerFeedback& feedback);
    // The stable copy of a name; the device lock must be held.
    const char* Intern(const char* name);
    void EnumerateJob();
    static void ListPorts(std::vector<PortName>& out);

    // The WebSocket hooks.
    static WebsocketUserFunctions* Connect(WebbyConnection* connection, WebsocketHost* host, void* userData,
                                           const WebsocketHandlerType* entry);
    static int OnFrame(WebbyConnection* connection, const WebbyWsFrame* frame, WebsocketUserFunctions* record,
                       WebsocketHost* host);
    static int OnPoll(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);
    static void OnClosed(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);

    JoystickRawState m_raw[kMaxSlots];  // capabilities always zero
    bool m_polledConnected[kMaxSlots] = {};
    rde::vector<const char*> m_buttonNames[kMaxSlots];
    rde::vector<const char*> m_axisNames[kMaxSlots];
    WebsocketHandlerType m_handler;
    Futex m_devicesLock;
    std::vector<Device> m_devices;
    float m_handshakeTimeout = 1.0f;
    float m_enumerationTimer = 0.0f;
    bool m_periodicEnumeration = false;
    Atomic m_enumerationBusy{0};
    UserInputFieldLookup m_lookup = nullptr;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_set<std::string, NameHash, std::equal_to<>> m_names;

    // Under the lock: a free slot, else a new one; -1 when all 32 are taken.
    int TakeSlot();
    void DestroySlot(u32 slot);
    void ClearRaw(u32 slot);
    // Opens a device on the port; null (port destroyed) when it does not open.
    static OisDevice* OpenSerial(const PortName& port, OisPortSerial** outPort);
    void FillRaw(u32 slot, const OisDevice& device);
};

}  // namespace tavik
