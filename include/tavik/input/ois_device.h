#pragma once
// The OIS device protocol: a control panel, button box or dashboard
// registers named channels (values it reports, values it wants to receive)
// and commands over a byte port, reports its values and receives the game's.
// Version 1 is text lines; version 2 adds a compact binary form.
//
// Threads: one thread uses a device at a time (the device set's lock).
// Everything it receives and sends is logged on the "OisDevice" channel
// while SetOisDeviceLogging is on (off at start).
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// The "OisDevice" log channel.
void SetOisDeviceLogging(bool enabled);
bool OisDeviceLogging();

// A byte port; the device set owns it, not the device.
class IOisPort {
public:
    virtual ~IOisPort() = default;
    virtual bool IsOpen() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Copies at most capacity bytes already there; never waits. 0 when none
    // (or closed).
    virtual int Read(u8* buffer, int capacity) = 0;
    // Below 1: failed.
    virtual int Write(const u8* bytes, int size) = 0;
    virtual const char* Name() { return ""; }
};

struct OisState {
    enum NumericType : u32 { Boolean = 0, Number = 1, Fraction = 2 };

    // One registered channel; value holds a bool (low byte), an s32 or a
    // float by type.
    struct NumericValue {
        rde::string name;
        u16 channel = 0;
        NumericType type = Boolean;
        u32 value = 0;
    };
    struct Event {
        u16 id = 0;
        rde::string name;
    };
    // A channel queued for sending and its list position then (a hint).
    struct ChannelIndex {
        u16 channel;
        u16 index;
    };

    static const char* TypeName(u32 type);
    // Boolean 1/0; Number clamped to 16 bits; Fraction times 100, truncated
    // and clamped (0 when not finite).
    static s16 ToRawValue(u32 type, u32 value);
    static u32 FromRawValue(u32 type, s16 raw);

    static u32 Bits(bool v) { return v ? 1u : 0u; }
    static u32 Bits(s32 v) { return static_cast<u32>(v); }
    static u32 Bits(float v);
    static s32 AsInt(u32 bits) { return static_cast<s32>(bits); }
    static float AsFloat(u32 bits);
};

class OisDevice {
public:
    enum ConnectionState : u32 { Disconnected = 0, Handshaking = 1, Connected = 2 };
    static constexpr u32 kBufferSize = 286;
    // Registrations kept per list; a device past it is logged once and its
    // further registrations dropped.
    static constexpr u32 kMaxRegistrations = 1024;

    OisDevice(IOisPort* port, const char* deviceName);
    OisDevice(const OisDevice&) = delete;
    OisDevice& operator=(const OisDevice&) = delete;

    // Once per poll: reads and handles what arrived, then sends the queued
    // inputs.
    void Update(float dt);
    // input: an element of m_inputs. Queues it when the 32 bits change;
    // false (nothing changed) for a record not in the list.
    bool SetInput(OisState::NumericValue* input, u32 value);
    void Reset();
    void ReadCommands(float dt);

    // The product name when given, else the device name.
    const char* DisplayName() const { return m_productName.length() ? m_productName.c_str() : m_deviceName.c_str(); }

    rde::vector<OisState::NumericValue> m_inputs;   // the game writes these
    rde::vector<OisState::NumericValue> m_outputs;  // the device reports these
    rde::vector<OisState::Event> m_commands;
    IOisPort* m_port;
    rde::string m_deviceName;
    rde::string m_gameName;
    u32 m_gameVersion = 1;
    u32 m_protocolVersion = 1;
    u32 m_productId = 0;
    u32 m_vendorId = 0;
    float m_ackDelay = 0.0f;
    float m_timeWithoutHandshake = 0.0f;
    u32 m_reopenAttempts = 0;
    u32 m_connectionState = Disconnected;
    u32 m_commandLength = 0;
    u8 m_commandBuffer[kBufferSize];
    bool m_binary = false;
    rde::string m_productName;
    rde::vector<OisState::ChannelIndex> m_dirtyInputs;

private:
    // Handles the buffered bytes; the count consumed, or -1 to restart.
    int ProcessCommands();
    void ProcessAscii(char* line);
    // The length of the command handled, 0 to wait for more (or refused),
    // -1 for a handshake line that restarts the device.
    int ProcessBinary(const u8* bytes, u32 size);
    bool ExpectState(u32 mask, const char* command, u32 minVersion);
    void Handshake(u32 version, bool binary, const char* line);
    void Register(u32 list, OisState::NumericType type, const char* name, u32 length, u16 channel, const char* what);
    // Whether a list of size entries takes one more (logged once when not).
    bool HasRoom(u32 list, u32 size);
    void RegisterCommand(u16 id, const char* name, u32 length);
    void ReportValue(u32 channel, s16 raw);
    void Execute(u32 id, const char* prefix);
    void Toggle(u32 channel, bool enable, const char* prefix);
    void SetProduct(u32 product, u32 vendor, const char* name, u32 length);
    void End();
    void Send(const void* bytes, u32 size);
    void SendText(const char* text);
    void SendInputs();

    bool m_listFull[3] = {};  // inputs, outputs, commands: logged once
};

}  // namespace tavik
