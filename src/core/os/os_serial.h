#pragma once
// Serial ports: a tty opened for this process alone, raw 8N1 at a fixed
// baud rate, read only as far as bytes are queued and written within a
// time-out. The listing names the USB serial adapters (ttyUSB*, ttyACM*);
// the legacy on-board ports (ttyS*) are never listed.
//
// Threads: one thread uses a port at a time.
#include <string>
#include <vector>

#include "tavik/core/types.h"

namespace tavik::os {

// How far an Open got.
enum class SerialOpenStage : u8 {
    Opened,
    OpenFailed,  // the node could not be opened (error holds errno)
    GetFailed,   // not a terminal, or its parameters could not be read
    SetFailed,   // the parameters were refused
};

struct SerialOpenResult {
    SerialOpenStage stage = SerialOpenStage::OpenFailed;
    s32 error = 0;           // errno of the failed step
    bool dtrRaised = false;  // false also for terminals without modem lines (a pty)
};

class OsSerialPort {
public:
    OsSerialPort() = default;
    ~OsSerialPort() { Close(); }
    OsSerialPort(const OsSerialPort&) = delete;
    OsSerialPort& operator=(const OsSerialPort&) = delete;

    // Closes any port held, then opens path without sharing: raw, 8 data
    // bits, no parity, one stop bit, both queues purged, DTR raised. A port
    // that fails a step is closed again.
    SerialOpenResult Open(const char* path, u32 baud);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();
    // Bytes queued for reading; a failure or a hang-up closes the port and
    // gives 0.
    u32 Queued();
    // Copies what is already queued, at most capacity bytes; never waits.
    // 0 when nothing is there or the port is (or gets) closed.
    s32 Read(void* buffer, u32 capacity);
    // Sends size bytes within 10 ms per byte plus 50 ms: the count sent (less
    // than size at the time-out), or -1 on a failure, which closes the port.
    s32 Write(const void* bytes, u32 size);

private:
    s32 m_fd = -1;
};

// One listed port: its number (from the node name), the device node and a
// description of the device.
struct SerialPortName {
    s32 number = 0;
    std::string path;
    std::string description;
};

// What the listing learns of one tty device; null texts are absent.
struct SerialPortRecord {
    const char* node = nullptr;     // "/dev/ttyUSB0"
    const char* model = nullptr;    // the ID_MODEL property
    const char* product = nullptr;  // the USB parent's "product" attribute
    bool usbParent = false;
};

// The listing rule: a USB serial node "/dev/ttyUSB<n>" or "/dev/ttyACM<n>"
// with a USB parent and a description (the model, else the product). False,
// with out untouched, for anything else.
bool SerialPortFromRecord(const SerialPortRecord& record, SerialPortName* out);
// Node order: by the node's name without its number, then by the number.
void SortSerialPorts(std::vector<SerialPortName>& ports);

// The present ports, sorted; empty when udev is not there.
void ListSerialPorts(std::vector<SerialPortName>& out);

// Tests: replaces the listing (null restores it).
using SerialPortLister = void (*)(std::vector<SerialPortName>& out);
void SetSerialPortListerForTest(SerialPortLister lister);

}  // namespace tavik::os
