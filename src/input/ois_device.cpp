/*
 * Runs the OIS protocol with one device over an IOisPort. Update first reads: bytes gather in
 * m_commandBuffer, ProcessCommands cuts them into text lines or binary commands, and these carry
 * out the handshake, register inputs, outputs and commands, and report output values. SendInputs
 * then writes the inputs that SetInput has queued. A text SYN can switch the connection to binary,
 * and Reset brings it back to disconnected, version 1 and text. ExpectState checks a command
 * against the connection state and may itself reset the device, so after a refusal the lists and
 * the mode are gone.
 */
#include "tavik/input/ois_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

namespace {

constexpr const char* kOisChannel = "OisDevice";
constinit Atomic s_oisLogging{0};

// The loop that runs once makes the macro a single statement, so it can stand in an if/else
// without braces, as in Register. The arguments are not evaluated while logging is off.
#define tqOIS_LOG(...)                                              \
    do {                                                            \
        if (s_oisLogging != 0) tqLogInfo(kOisChannel, __VA_ARGS__); \
    } while (0)

// The values index both kListNames and m_listFull, so the three must keep the same order and size.
enum DeviceList : u32 { kInputs = 0, kOutputs = 1, kCommands = 2 };
constexpr const char* kListNames[] = {"inputs", "outputs", "commands"};

// Optional sign and decimal digits from the start; 0 without digits.
// Saturates instead of overflowing.
s64 ParseDecimal(const char* s) {
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    s64 v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Further digits are read but ignored once the value has reached 2^40. The largest
        // possible result is about 1.1e13, far from overflowing 64 bits, so the negation is fine
        // too.
        if (v < (s64(1) << 40)) v = v * 10 + (*s - '0');
    }
    return negative ? -v : v;
}

// Hexadecimal digits from the start, saturating at 32 bits.
u32 ParseHex(const char* s) {
    u64 v = 0;
    for (;; ++s) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            break;
        v = v * 16 + u64(d);
        // Clamping after each digit keeps the next multiplication by 16 within 64 bits, however
        // many digits follow.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return u32(v);
}

// Little-endian and read byte by byte, so the pointer needs no alignment: the bytes 0x34 0x12 give
// 0x1234.
u16 U16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 U32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// The length of a command whose zero-terminated text starts at start: up to
// and including the zero; 0 while the zero has not arrived.
u32 WithText(const u8* bytes, u32 size, u32 start) {
    if (size <= start) return 0;
    const void* zero = memchr(bytes + start, 0, size - start);
    return zero ? u32(static_cast<const u8*>(zero) - bytes) + 1 : 0;
}

// The text up to the first ',' (or all of it) and what follows the ','.
struct Split {
    explicit Split(const char* args) : head(args) {
        const char* comma = strchr(args, ',');
        headLength = comma ? u32(comma - args) : u32(strlen(args));
        tail = comma ? comma + 1 : args + headLength;
    }
    const char* head;
    u32 headLength;
    const char* tail;
};

}  // namespace

void SetOisDeviceLogging(bool enabled) { s_oisLogging = enabled ? 1 : 0; }
bool OisDeviceLogging() { return s_oisLogging != 0; }

const char* OisState::TypeName(u32 type) {
    switch (type) {
        case Number:
            return "Number";
        case Fraction:
            return "Fraction";
        default:
            return "Boolean";
    }
}

// Values of all types are kept as 32 raw bits; copying the bytes is the defined way to reinterpret
// a float.
u32 OisState::Bits(float v) {
    u32 bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

float OisState::AsFloat(u32 bits) {
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Converts a stored value to the 16 bits that are sent. Numbers are clamped, so 40000 becomes
// 32767. Fractions are sent in hundredths, cut towards zero: 1.239 becomes 123. Infinity and NaN
// become 0.
s16 OisState::ToRawValue(u32 type, u32 value) {
    switch (type) {
        case Boolean:
            // A Boolean is held in the low byte; the higher bits do not count.
            return (value & 0xFF) ? 1 : 0;
        case Number: {
            const s32 v = AsInt(value);
            return s16(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
        case Fraction: {
            const float f = AsFloat(value);
            if (!std::isfinite(f)) return 0;
            // Clamped before the conversion, which is undefined out of range.
            double v = std::trunc(double(f) * 100.0);
            v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
            return s16(v);
        }
        default:
            tqAssertMsg(false, "false");
            return (value & 0xFF) ? 1 : 0;
    }
}

// The reverse for received values: a raw 150 gives the Number 150 or the Fraction 1.5. It needs
// the registered type, because the message itself does not carry one.
u32 OisState::FromRawValue(u32 type, s16 raw) {
    switch (type) {
        case Boolean:
            return Bits(raw != 0);
        case Number:
            return Bits(s32(raw));
        case Fraction:
            return Bits(float(double(raw) * 0.01));
        default:
            tqAssertMsg(false, "false");
            return Bits(raw != 0);
    }
}

OisDevice::OisDevice(IOisPort* port, const char* deviceName)
    : m_port(port), m_deviceName(deviceName ? deviceName : ""), m_gameName("Zindra") {
    memset(m_commandBuffer, 0, sizeof m_commandBuffer);
    Reset();
}

// Forgets all that the device has told us. The port stays as it is, and ReadCommands can go on
// with bytes it has already read, since it keeps their length in a local variable.
void OisDevice::Reset() {
    // Has to come before the state is overwritten. The clock restarts when a connection is lost,
    // but keeps running through resets while already disconnected.
    if (m_connectionState != Disconnected) m_timeWithoutHandshake = 0.0f;
    m_reopenAttempts = 0;
    m_connectionState = Disconnected;
    m_protocolVersion = 1;
    m_binary = false;
    m_productId = 0x4C4C554E;  // "NULL"
    m_vendorId = 0x0053494F;   // "OIS"
    m_productName = "";
    m_commandLength = 0;
    m_ackDelay = 0.0f;
    m_inputs.clear();
    m_outputs.clear();
    m_commands.clear();
    m_dirtyInputs.clear();
    // Lets the warning about a full list appear again for the next connection.
    for (bool& full : m_listFull) full = false;
}

// Reading comes first, so inputs go out in the mode just negotiated, and a reset during the read
// also empties the queue before anything is sent.
void OisDevice::Update(float dt) {
    ReadCommands(dt);
    SendInputs();
}

// The pointer must point into m_inputs; a null or foreign one returns false. An unchanged value
// returns true but queues nothing.
bool OisDevice::SetInput(OisState::NumericValue* input, u32 value) {
    if (m_inputs.empty() || input < m_inputs.begin() || input >= m_inputs.end()) return false;
    if (input->value == value) return true;
    input->value = value;
    // The entry names the input and not the value. Setting 1 and then 2 before the next Update
    // queues two entries, and both send 2.
    m_dirtyInputs.push_back({input->channel, u16(input - m_inputs.begin())});
    return true;
}

// A failed write closes the port. The state is left alone here; the next ReadCommands finds the
// port closed and resets it.
void OisDevice::Send(const void* bytes, u32 size) {
    if (m_port->Write(static_cast<const u8*>(bytes), int(size)) < 1) m_port->Close();
}

void OisDevice::SendText(const char* text) { Send(text, u32(strlen(text))); }

void OisDevice::End() {
    // Resetting first restarts the clock, so reopening waits its full interval after the device
    // has said goodbye.
    if (m_connectionState != Disconnected) Reset();
    m_port->Close();
}

void OisDevice::ReadCommands(float dt) {
    if (m_connectionState == Disconnected) m_timeWithoutHandshake += dt;
    if (!m_port->IsOpen()) {
        if (m_connectionState != Disconnected) Reset();
        // One attempt per second spent without a handshake.
        if (float(m_reopenAttempts) + 1.0f < m_timeWithoutHandshake) {
            ++m_reopenAttempts;
            m_port->Open();
        }
        return;
    }
    // Reads until the port has nothing more, so several buffers can be handled in one update.
    for (;;) {
        if (!tqVerifyMsg(m_commandLength <= sizeof(m_commandBuffer),
                         "m_commandLength <= sizeof( ArraySize_( m_commandBuffer ).elems )"))
            m_commandLength = 0;
        // Never 0: a buffer that is full and holds no complete command is emptied below before the
        // next read.
        const int capacity = int(kBufferSize - m_commandLength);
        int n = m_port->Read(m_commandBuffer + m_commandLength, capacity);
        if (n <= 0) break;
        if (n > capacity) n = capacity;
        const u32 length = m_commandLength + u32(n);
        m_commandLength = length;
        const int consumed = ProcessCommands();
        // A text handshake arrived while the connection was binary. Everything buffered is
        // dropped, that line included, and reading goes on in text mode.
        if (consumed < 0) {
            Reset();
            m_commandLength = 0;
            continue;
        }
        // No command was finished and no room is left for the rest of one, so waiting for more
        // bytes could never help.
        if (consumed == 0 && length == kBufferSize) {
            tqOIS_LOG("OisDevice command buffer is full without a valid command present! Ending...");
            tqOIS_LOG("-> END");
            SendText("END\n");
            Reset();
            m_commandLength = 0;
            continue;
        }
        // A reset while handling drops nothing that had not been handled.
        memmove(m_commandBuffer, m_commandBuffer + consumed, length - u32(consumed));
        m_commandLength = length - u32(consumed);
    }
    // A delay of 0 means that no answer is pending. Handshake sets 1 second for "451". At 0.25
    // seconds per update the answer goes out in the fourth one, counting the update that read the
    // line, provided the device is still in the handshake.
    if (m_ackDelay != 0.0f) {
        m_ackDelay -= dt;
        // Reaching 0 is due too: a delay spent exactly would never answer.
        if (m_ackDelay <= 0.0f) {
            m_ackDelay = 0.0f;
            if (m_connectionState == Handshaking) {
                SendText("452\r\n");
                tqOIS_LOG("-> 452");
            }
        }
    }
}

// Returns how many bytes were handled, or -1 when the handshake has to start over. Unhandled bytes
// belong to an unfinished command. The outer loop exists because a command can change the mode,
// and the bytes after it must then be read in the other one.
int OisDevice::ProcessCommands() {
    const u32 length = m_commandLength;
    u32 pos = 0;
    for (;;) {
        if (m_binary) {
            if (pos >= length) break;
            const int r = ProcessBinary(m_commandBuffer + pos, length - pos);
            // The caller resets on a negative result, so the position no longer matters.
            if (r < 0) return -1;
            if (r == 0) {
                // A refused command put the device back in text mode: the
                // rest is text.
                if (m_binary) break;
                continue;
            }
            pos += u32(r);
            continue;
        }
        u32 lineStart = pos;
        bool handled = false;
        for (u32 i = pos; i < length; ++i) {
            if (m_commandBuffer[i] != '\n') continue;
            // Ends the line in place, so ProcessAscii can treat it as a C string without a copy.
            m_commandBuffer[i] = 0;
            ProcessAscii(reinterpret_cast<char*>(m_commandBuffer + lineStart));
            lineStart = i + 1;
            handled = true;
        }
        pos = lineStart;
        // Binary negotiated in this pass: what follows the last line is binary.
        if (handled && m_binary && pos < length) continue;
        break;
    }
    return int(pos);
}

// The mask has one bit for each state number: 2 accepts state 1, 4 accepts state 2 and 6 accepts
// both. Too low a version is just logged. A wrong state resets the device unless it is already
// disconnected.
bool OisDevice::ExpectState(u32 mask, const char* command, u32 minVersion) {
    if (m_protocolVersion < minVersion)
        tqOIS_LOG("Did not expect command under version #%d: %s", int(m_protocolVersion), command);
    if (mask & (1u << m_connectionState)) return true;
    tqOIS_LOG("Did not expect command at this time: %s", command);
    if (m_connectionState == Disconnected) return false;
    // Saved because Reset sets the version back to 1, and "END" is sent from version 2 on.
    const u32 version = m_protocolVersion;
    Reset();
    if (version >= 2) {
        tqOIS_LOG("-> END");
        SendText("END\n");
    }
    return false;
}

void OisDevice::Handshake(u32 version, bool binary, const char* line) {
    const bool is451 = strcmp(line, "451") == 0;
    if (m_connectionState != Disconnected) {
        // A running version 2 connection ignores a version 1 handshake. The same or a higher
        // version starts over.
        if (m_protocolVersion > version) {
            tqOIS_LOG("Ignoring command: %s", line);
            return;
        }
        tqOIS_LOG("Restarting handshake");
        Reset();
    }
    // Version 1 has no binary mode, and versions above 2 are not supported: "SYN=1,B" and
    // "SYN=3,A" are both denied.
    if ((version == 1 && binary) || version > 2) {
        tqOIS_LOG("-> DEN");
        SendText("DEN\n");
        Reset();
        return;
    }
    m_binary = binary;
    m_protocolVersion = version;
    m_connectionState = Handshaking;
    m_timeWithoutHandshake = 0.0f;
    if (is451) {
        // This form is answered later, by the countdown in ReadCommands, and gets "452" instead of
        // "ACK".
        m_ackDelay = 1.0f;
        return;
    }
    m_ackDelay = 0.0f;
    if (version == 1) {
        SendText("ACK\n");
    } else {
        // Version 2 also learns the game's version and name.
        char ack[64];
        snprintf(ack, sizeof ack, "ACK=%u,%s\n", m_gameVersion, m_gameName.c_str());
        SendText(ack);
    }
    tqOIS_LOG("-> ACK");
}

// Appends without looking for duplicates. When two outputs share a channel, ReportValue updates
// the first one. The name is copied, since it points into the command buffer. A null what marks a
// binary registration and just selects the log text.
void OisDevice::Register(u32 list, OisState::NumericType type, const char* name, u32 length, u16 channel,
                         const char* what) {
    rde::vector<OisState::NumericValue>& values = list == kInputs ? m_inputs : m_outputs;
    if (!HasRoom(list, values.size())) return;
    OisState::NumericValue v;
    v.name = rde::string(name, length);
    v.channel = channel;
    v.type = type;
    v.value = 0;
    values.push_back(std::move(v));
    if (what)
        tqOIS_LOG("<- %s: %d %s", what, int(channel), values.back().name.c_str());
    else
        tqOIS_LOG("<- NIO: %d %s (%s %s)", int(channel), values.back().name.c_str(), list == kInputs ? "In" : "Out",
                  OisState::TypeName(type));
}

// Bounds what a device can make us store. The flag limits the warning to one for each list until
// the next Reset.
bool OisDevice::HasRoom(u32 list, u32 size) {
    if (size < kMaxRegistrations) return true;
    if (!m_listFull[list])
        tqLogWarn(kOisChannel, "OIS device %s registered more than %u %s; dropping the rest", DisplayName(),
                  kMaxRegistrations, kListNames[list]);
    m_listFull[list] = true;
    return false;
}

void OisDevice::RegisterCommand(u16 id, const char* name, u32 length) {
    if (!HasRoom(kCommands, m_commands.size())) return;
    OisState::Event e;
    e.id = id;
    e.name = rde::string(name, length);
    m_commands.push_back(std::move(e));
    tqOIS_LOG("<- CMD: %d %s", int(id), m_commands.back().name.c_str());
}

// The channel is wider than the 16 bits stored with a value, so that callers can pass 0x10000 as a
// number that matches nothing.
void OisDevice::ReportValue(u32 channel, s16 raw) {
    OisState::NumericValue* found = nullptr;
    for (OisState::NumericValue& v : m_outputs)
        if (v.channel == channel) {
            found = &v;
            break;
        }
    if (!found) {
        tqOIS_LOG("Received key/value message for unregistered channel %d", int(channel));
        return;
    }
    found->value = OisState::FromRawValue(found->type, raw);
    switch (found->type) {
        case OisState::Number:
            tqOIS_LOG("<- %d(%s) = %d", int(channel), found->name.c_str(), OisState::AsInt(found->value));
            break;
        case OisState::Fraction:
            tqOIS_LOG("<- %d(%s) = %.2f", int(channel), found->name.c_str(), double(OisState::AsFloat(found->value)));
            break;
        default:
            tqOIS_LOG("<- %d(%s) = %s", int(channel), found->name.c_str(), (found->value & 0xFF) ? "true" : "false");
            break;
    }
}

void OisDevice::Execute(u32 id, const char* prefix) {
    const char* name = "INVALID CHANNEL";
    for (const OisState::Event& e : m_commands)
        if (e.id == id) {
            name = e.name.c_str();
            break;
        }
    tqOIS_LOG("%sEXC: %d (%s)", prefix, int(id), name);
}

void OisDevice::Toggle(u32 channel, bool, const char* prefix) {
    const char* name = "UNKNOWN CHANNEL";
    for (const OisState::NumericValue& v : m_inputs)
        if (v.channel == channel) {
            name = v.name.c_str();
            break;
        }
    tqOIS_LOG("%sTNI %d (%s)", prefix, int(channel), name);
}

void OisDevice::SetProduct(u32 product, u32 vendor, const char* name, u32 length) {
    m_productId = product;
    m_vendorId = vendor;
    m_productName = rde::string(name, length);
    tqOIS_LOG("<- PID: %d/%d %s", int(product), int(vendor), m_productName.c_str());
}

void OisDevice::ProcessAscii(char* line) {
    if (!line[0]) return;
    // Tested before the digits below, which would otherwise take "451" for a value message on
    // channel 451.
    if (strcmp(line, "451") == 0) {
        tqOIS_LOG("<- 451 (SYN)");
        Handshake(1, false, line);
        return;
    }
    // "12=5" reports 5 for channel 12. Without a '=' the value is 0.
    if (line[0] >= '0' && line[0] <= '9') {
        const s64 channel = ParseDecimal(line);
        const char* equals = strchr(line, '=');
        const s64 value = equals ? ParseDecimal(equals + 1) : 0;
        if (!ExpectState(4, line, 2)) return;
        // Channels are 16-bit: a larger number names none.
        ReportValue(channel >= 0 && channel <= 0xFFFF ? u32(channel) : 0x10000u, s16(u16(u64(value) & 0xFFFF)));
        return;
    }
    if (strcmp(line, "ACT") == 0) {
        ExpectState(2, line, 1);
        m_connectionState = Connected;
        tqOIS_LOG("<- ACT");
        return;
    }
    if (strcmp(line, "END") == 0) {
        tqOIS_LOG("<- END");
        End();
        return;
    }
    const char* args = line + 4;
    // Guards args, which for a shorter line would point past the terminating zero.
    if (strlen(line) < 4) {
        tqOIS_LOG("Unknown command: %s", line);
        return;
    }
    // In version 1, registrations are accepted during the handshake; from version 2 on, also while
    // connected.
    const u32 registration = m_protocolVersion == 1 ? 2u : 6u;
    if (strncmp(line, "SYN=", 4) == 0) {
        const Split s(args);
        s64 version = ParseDecimal(args);
        // A missing or zero version counts as 1. The upper limit keeps the number small; Handshake
        // denies it anyway.
        version = version < 1 ? 1 : (version > 1000 ? 1000 : version);
        // The first test is true when there was a comma. "SYN=2,B" asks for version 2 in binary,
        // while "SYN=2" stays in text.
        const bool binary = s.tail != args + s.headLength && s.tail[0] == 'B';
        tqOIS_LOG("<- SYN: %d/%s", int(version), binary ? "B" : "A");
        Handshake(u32(version), binary, line);
    } else if (strncmp(line, "CMD=", 4) == 0) {
        if (!ExpectState(registration, line, 1)) return;
        const Split s(args);
        // "CMD=Fire,7" registers "Fire" with id 7. The id is cut to 16 bits, so 65537 would become
        // 1.
        RegisterCommand(u16(ParseDecimal(s.tail)), s.head, s.headLength);
    } else if (line[0] == 'N' && (line[1] == 'I' || line[1] == 'O') &&
               (line[2] == 'B' || line[2] == 'N' || line[2] == 'F') && line[3] == '=') {
        // The letters give direction and type: "NIB=Gear,3" is a Boolean input on channel 3, and
        // "NOF" begins a Fraction output.
        const bool output = line[1] == 'O';
        if (!ExpectState(registration, line, output ? 2 : 1)) return;
        const OisState::NumericType type =
            line[2] == 'B' ? OisState::Boolean : (line[2] == 'N' ? OisState::Number : OisState::Fraction);
        const Split s(args);
        const char what[4] = {line[0], line[1], line[2], 0};
        Register(output ? kOutputs : kInputs, type, s.head, s.headLength, u16(ParseDecimal(s.tail)), what);
    } else if (strncmp(line, "EXC=", 4) == 0) {
        ExpectState(4, line, 1);
        Execute(u32(u16(ParseDecimal(args))), "<- ");
    } else if (strncmp(line, "PID=", 4) == 0) {
        ExpectState(2, line, 2);
        const Split product(args);
        const Split vendor(product.tail);
        // ParseHex stops at the comma, so it can start from the unsplit text. The name is all that
        // follows the second comma and may contain commas itself.
        SetProduct(ParseHex(args), ParseHex(product.tail), vendor.tail, u32(strlen(vendor.tail)));
    } else if (strncmp(line, "DBG=", 4) == 0) {
        tqOIS_LOG("<- DBG: %s", args);
    } else if (strncmp(line, "TNI=", 4) == 0) {
        ExpectState(6, line, 2);
        const Split s(args);
        Toggle(u32(u16(ParseDecimal(args))), ParseDecimal(s.tail) != 0, "<- ");
    } else {
        tqOIS_LOG("Unknown command: %s", line);
    }
}

// Returns the size of the command at b, or -1 for a text handshake. 0 means that bytes are still
// missing, or, if m_binary has been turned off meanwhile, that the command was refused.
// ProcessCommands tells these two apart by the mode.
int OisDevice::ProcessBinary(const u8* b, u32 size) {
    if (size == 0) return 0;
    const u8 b0 = b[0];
    // Text letters are tested before the switch, because their low four bits are also command
    // codes: 'E' is 0x45 and would be read as case 5, 'S' is 0x53 and '4' is 0x34.
    if (b0 == 'E') {
        if (size < 4) return 0;
        tqOIS_LOG("<- END");
        End();
        return 4;
    }
    if (b0 == 'S' || b0 == '4') {
        const void* newline = memchr(b, '\n', size);
        if (!newline) return 0;
        const u32 length = u32(static_cast<const u8*>(newline) - b) + 1;
        // The device has started over in text mode, perhaps after a restart of its own.
        if (length > 3 && (memcmp(b, "SYN", 3) == 0 || memcmp(b, "451", 3) == 0)) return -1;
        if (b0 == 'S') {
            ExpectState(2, "ACT", 2);
            m_connectionState = Connected;
            tqOIS_LOG("<- ACT");
        } else {
            // The length includes the leading '4' and the newline, so the text between them is two
            // bytes shorter.
            tqOIS_LOG("<- DBG: %.*s", int(length - 2), reinterpret_cast<const char*>(b + 1));
        }
        return int(length);
    }
    // The low four bits select the command. The high four carry flags, a small value, or the top
    // bits of a value, channel or id.
    const u32 hi = b0 >> 4;
    switch (b0 & 15) {
        case 1: {  // CMD
            const u32 length = WithText(b, size, 3);
            if (!length) return 0;
            if (!ExpectState(6, "CMD", 2)) return 0;
            RegisterCommand(U16(b + 1), reinterpret_cast<const char*>(b + 3), length - 4);
            return int(length);
        }
        case 2: {  // NIO
            const u32 length = WithText(b, size, 3);
            if (!length) return 0;
            if (!ExpectState(6, "NIO", 2)) return 0;
            const OisState::NumericType type =
                (b0 & 0x20) ? OisState::Fraction : ((b0 & 0x10) ? OisState::Number : OisState::Boolean);
            Register((b0 & 0x40) ? kOutputs : kInputs, type, reinterpret_cast<const char*>(b + 3), length - 4,
                     U16(b + 1), nullptr);
            return int(length);
        }
        case 3:  // ACT
            ExpectState(2, "ACT", 2);
            m_connectionState = Connected;
            tqOIS_LOG("<- ACT");
            return 1;
        case 4: {  // DBG
            const u32 length = WithText(b, size, 1);
            if (!length) return 0;
            tqOIS_LOG("<- DBG: %s", reinterpret_cast<const char*>(b + 1));
            return int(length);
        }
        case 5:  // TNI
            if (size < 3) return 0;
            ExpectState(6, "TNI", 2);
            Toggle(U16(b + 1), (b0 & 0x10) != 0, "<- ");
            return 3;
        case 6: {  // PID
            const u32 length = WithText(b, size, 9);
            if (!length) return 0;
            ExpectState(2, "PID", 2);
            SetProduct(U32(b + 1), U32(b + 5), reinterpret_cast<const char*>(b + 9), length - 10);
            return int(length);
        }
        case 8:  // VAL, 4-bit value
            if (size < 2) return 0;
            if (!ExpectState(4, "VAL", 2)) return 0;
            // Shifting up and back down extends the sign of the 4-bit value: 15 becomes -1, and 7
            // stays 7.
            ReportValue(b[1], s16(s32(hi << 28) >> 28));
            return 2;
        case 9:  // VAL, 12-bit value
            if (size < 3) return 0;
            if (!ExpectState(4, "VAL", 2)) return 0;
            // The same for 12 bits, with the top four from the first byte: 0xF9 0xFE gives 0xFFE,
            // which is -2.
            ReportValue(b[2], s16(s32(((hi << 8) | b[1]) << 20) >> 20));
            return 3;
        case 10:  // VAL, 12-bit channel
            if (size < 4) return 0;
            if (!ExpectState(4, "VAL", 2)) return 0;
            // Here the high bits extend the channel: a first byte of 0x2A and a last byte of 5
            // mean channel 0x205, or 517.
            ReportValue((hi << 8) | b[3], s16(U16(b + 1)));
            return 4;
        case 11:  // VAL, 16-bit channel
            if (size < 5) return 0;
            if (!ExpectState(4, "VAL", 2)) return 0;
            ReportValue(U16(b + 3), s16(U16(b + 1)));
            return 5;
        case 12:
            ExpectState(4, "EXC", 2);
            // Cases 12 to 14 differ in the width of the id: 4, 12 or 16 bits. 0x3C runs id 3, and
            // 0x1D 0x02 runs id 258.
            Execute(hi, "<- ");
            return 1;
        case 13:
            if (size < 2) return 0;
            ExpectState(4, "EXC", 2);
            Execute((hi << 8) | b[1], "<- ");
            return 2;
        case 14:
            if (size < 3) return 0;
            ExpectState(4, "EXC", 2);
            Execute(U16(b + 1), "<- ");
            return 3;
        default:
            tqOIS_LOG("Unknown command: 0x%x", unsigned(b0));
            // Skips one byte and tries again from the next, so an unknown code cannot stall the
            // buffer.
            return 1;
    }
}

void OisDevice::SendInputs() {
    for (u32 i = 0; i < m_dirtyInputs.size(); ++i) {
        const OisState::ChannelIndex entry = m_dirtyInputs[i];
        const OisState::NumericValue* input = nullptr;
        // The index is a shortcut that counts as long as the channel still matches. Otherwise the
        // channel is searched for, and an entry whose input is gone is skipped.
        if (entry.index < m_inputs.size() && m_inputs[entry.index].channel == entry.channel) {
            input = &m_inputs[entry.index];
        } else {
            for (const OisState::NumericValue& v : m_inputs)
                if (v.channel == entry.channel) {
                    input = &v;
                    break;
                }
        }
        if (!input) continue;
        const s16 raw = OisState::ToRawValue(input->type, input->value);
        switch (input->type) {
            case OisState::Number:
                tqOIS_LOG("-> %d(%s) = %d", int(input->channel), input->name.c_str(), OisState::AsInt(input->value));
                break;
            case OisState::Fraction:
                tqOIS_LOG("-> %d(%s) = %.2f", int(input->channel), input->name.c_str(),
                          double(OisState::AsFloat(input->value)));
                break;
            default:
                tqOIS_LOG("-> %d(%s) = %s", int(input->channel), input->name.c_str(),
                          (input->value & 0xFF) ? "true" : "false");
                break;
        }
        if (!m_binary) {
            char text[32];
            // The longest text, "65535=-32768" and its newline, is 13 characters, so the buffer
            // cannot be cut short.
            const int n = snprintf(text, sizeof text, "%d=%d\n", int(input->channel), int(raw));
            Send(text, u32(n));
            continue;
        }
        // As unsigned, a negative value is at least 32768, so it never fits the two short forms
        // and is sent with all 16 bits.
        const u16 r = u16(raw);
        const u16 ch = input->channel;
        u8 bytes[5];
        u32 n;
        // The low three bits of the first byte number the form, 1 to 4; the other five carry the
        // top bits of the value or channel. The shortest form that fits is used. Value 5 on a
        // channel below 256 takes two bytes, the first being 5 * 8 + 1 = 41.
        if (ch < 256 && r < 32) {
            bytes[0] = u8((r << 3) | 1);
            bytes[1] = u8(ch);
            n = 2;
        } else if (ch < 256 && r < 8192) {
            // Five and eight bits hold values up to 8191: 1000 is 0x3E8, sent as 3 * 8 + 2 = 26
            // and then 0xE8.
            bytes[0] = u8(((r >> 8) << 3) | 2);
            bytes[1] = u8(r & 0xFF);
            bytes[2] = u8(ch);
            n = 3;
        } else if (ch < 8192) {
            // The spare bits now extend the channel: 300 is 0x12C, so the first byte is 1 * 8 + 3
            // = 11 and the last 0x2C.
            bytes[0] = u8(((ch >> 8) << 3) | 3);
            bytes[1] = u8(r & 0xFF);
            bytes[2] = u8(r >> 8);
            bytes[3] = u8(ch & 0xFF);
            n = 4;
        } else {
            bytes[0] = 4;
            bytes[1] = u8(r & 0xFF);
            bytes[2] = u8(r >> 8);
            bytes[3] = u8(ch & 0xFF);
            bytes[4] = u8(ch >> 8);
            n = 5;
        }
        Send(bytes, n);
    }
    m_dirtyInputs.clear();
}

}  // namespace tavik
