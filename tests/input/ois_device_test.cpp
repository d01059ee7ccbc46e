// The OIS protocol on an in-memory port: the handshake, text and binary
// commands, the value conversions and the game-to-device encodings. Every
// case but the mixed one runs twice: with each read taking all that is
// there, and with each read taking one byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/input/ois_device.h"

namespace tavik::test {
namespace {

// Carries the traffic between a test and the device without hardware. Bytes appended to in are
// handed out by Read, and each Write adds one entry to sent, which the tests compare with the
// exact protocol text. The flags pick the failures: reads of one byte, a reopen that does not
// work, a write that takes nothing.
class MemoryPort : public IOisPort {
public:
    bool IsOpen() override { return open; }
    void Open() override {
        // Counts attempts, not successes: with reopenWorks left false the port stays closed, so
        // the reopen rate can be measured over several tries.
        ++opens;
        open = reopenWorks;
    }
    void Close() override { open = false; }
    int Read(u8* buffer, int capacity) override {
        if (!open || in.empty() || capacity <= 0) return 0;
        const size_t n = oneByte ? 1 : std::min(in.size(), size_t(capacity));
        memcpy(buffer, in.data(), n);
        in.erase(0, n);
        return int(n);
    }
    int Write(const u8* bytes, int size) override {
        // Recorded before failure is reported, so sent holds what the device tried to write even
        // when failWrites makes the result 0.
        sent.emplace_back(reinterpret_cast<const char*>(bytes), size_t(size));
        return failWrites ? 0 : size;
    }

    std::string in;
    std::vector<std::string> sent;
    bool open = true;
    bool oneByte = false;
    bool reopenWorks = false;
    bool failWrites = false;
    int opens = 0;
};

struct Rig {
    explicit Rig(bool oneByte) { port.oneByte = oneByte; }
    // One Update per call, and the cases expect everything fed to be worked off by it, in one-byte
    // reads too. An empty string only lets dt pass and lets queued values go out.
    void Feed(const std::string& bytes, float dt = 0.016f) {
        port.in += bytes;
        device.Update(dt);
    }
    // Everything sent since the last call, in one text.
    std::string Sent() {
        std::string all;
        for (const std::string& s : port.sent) all += s;
        port.sent.clear();
        return all;
    }
    // The pointer goes into the device's own list, which SetInput insists on, so fetch it after
    // the registrations are done. An unknown name gives null.
    OisState::NumericValue* Input(const char* name) {
        for (OisState::NumericValue& v : device.m_inputs)
            if (v.name == name) return &v;
        return nullptr;
    }
    const OisState::NumericValue* Output(const char* name) {
        for (const OisState::NumericValue& v : device.m_outputs)
            if (v.name == name) return &v;
        return nullptr;
    }

    // Declared before device, whose initializer takes its address; in the other order the device
    // would be built on a port not yet constructed and would outlive it.
    MemoryPort port;
    OisDevice device{&port, "Panel"};
};

// Builds the string byte by byte, so zero bytes survive; a plain literal turned into a string
// would end at the first one.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// A binary NIO: 0x02, plus 0x40 for an output, 0x10 Number, 0x20 Fraction.
std::string Nio(int flags, u16 channel, const char* name) {
    // The channel goes low byte first: 2055 is 0x0807 and is sent as 07 08.
    std::string s = Bytes({0x02 | flags, channel & 0xFF, channel >> 8});
    s += name;
    // The zero byte ends the name. Without it the device goes on waiting for the rest of the
    // command, which the full buffer case uses.
    s += '\0';
    return s;
}

class OisDeviceFeed : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Reads, OisDeviceFeed, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("OneByte") : std::string("Whole"); });

// Version 0 is answered like version 1, and ",B" is accepted with version 2 but denied with
// version 1. A number too long for any integer is denied too, not wrapped into a valid version.
// 451 starts a handshake but gets no answer in the same update.
TEST_P(OisDeviceFeed, HandshakeAnswers) {
    struct Case {
        const char* line;
        const char* answer;
        u32 state;
        u32 version;
        bool binary;
    };
    const Case cases[] = {
        {"SYN=2,B\n", "ACK=1,Zindra\n", OisDevice::Handshaking, 2, true},
        {"SYN=2\n", "ACK=1,Zindra\n", OisDevice::Handshaking, 2, false},
        {"SYN=1\n", "ACK\n", OisDevice::Handshaking, 1, false},
        {"SYN=0\n", "ACK\n", OisDevice::Handshaking, 1, false},
        {"SYN=1,B\n", "DEN\n", OisDevice::Disconnected, 1, false},
        {"SYN=3\n", "DEN\n", OisDevice::Disconnected, 1, false},
        {"SYN=99999999999999999999999\n", "DEN\n", OisDevice::Disconnected, 1, false},
        {"451\n", "", OisDevice::Handshaking, 1, false},
    };
    for (const Case& c : cases) {
        Rig rig(GetParam());
        rig.Feed(c.line);
        EXPECT_EQ(rig.Sent(), c.answer) << c.line;
        EXPECT_EQ(rig.device.m_connectionState, c.state) << c.line;
        EXPECT_EQ(rig.device.m_protocolVersion, c.version) << c.line;
        EXPECT_EQ(rig.device.m_binary, c.binary) << c.line;
    }
}

TEST_P(OisDeviceFeed, TheVersionOneHandshakeIsAnsweredASecondLaterUnlessActivated) {
    Rig rig(GetParam());
    // Steps of 0.25 add up to 1.0 without rounding. The update that reads 451 counts as well, so
    // the fourth call is the one that completes the second.
    rig.Feed("451\n", 0.25f);
    rig.Feed("", 0.25f);
    rig.Feed("", 0.25f);
    EXPECT_EQ(rig.Sent(), "");
    // The second spent to the last bit answers.
    rig.Feed("", 0.25f);
    EXPECT_EQ(rig.Sent(), "452\r\n");
    // The answer is sent once; another full second brings no repeat.
    rig.Feed("", 1.0f);
    EXPECT_EQ(rig.Sent(), "");

    Rig activated(GetParam());
    activated.Feed("451\n", 0.2f);
    // ACT arrives 0.4 s in, before the delayed answer is due, and cancels it for good.
    activated.Feed("ACT\n", 0.2f);
    activated.Feed("", 1.0f);
    EXPECT_EQ(activated.Sent(), "");
    EXPECT_EQ(activated.device.m_connectionState, OisDevice::Connected);
}

TEST_P(OisDeviceFeed, ALowerVersionWhileConnectedIsIgnored) {
    Rig rig(GetParam());
    // After ACT both SYN=1 and 451 ask for version 1 on a version 2 connection. Neither is
    // answered, and the Horn output stays registered.
    rig.Feed("SYN=2\nNOB=Horn,4\nACT\nSYN=1\n451\n");
    EXPECT_EQ(rig.Sent(), "ACK=1,Zindra\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    EXPECT_EQ(rig.device.m_protocolVersion, 2u);
    EXPECT_EQ(rig.device.m_outputs.size(), 1u);
    // The same version restarts.
    rig.Feed("SYN=2\n");
    EXPECT_EQ(rig.Sent(), "ACK=1,Zindra\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Handshaking);
    EXPECT_TRUE(rig.device.m_outputs.empty());
}

TEST_P(OisDeviceFeed, RegistrationsWhileConnectedInVersionOneResetWithoutEnd) {
    Rig rig(GetParam());
    rig.Feed("SYN=1\nNIB=Led,3\nACT\n");
    ASSERT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    rig.Sent();
    // In version 1 a late registration drops the connection and the list, Led included, and Lamp
    // is not added either. The port stays open and no END is sent.
    rig.Feed("NIB=Lamp,4\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Disconnected);
    EXPECT_TRUE(rig.device.m_inputs.empty());
    EXPECT_EQ(rig.Sent(), "");
    EXPECT_TRUE(rig.port.open);
}

TEST_P(OisDeviceFeed, ATogglingLeavesTheChannelWritten) {
    Rig rig(GetParam());
    // TNI for channel 3 does not stop later writes to it, and TNI for the unregistered 77 leaves
    // the device connected.
    rig.Feed("SYN=2\nNIB=Led,3\nNIN=Gear,300\nACT\nTNI=3,0\nTNI=77,1\n");
    rig.Sent();
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    // SetInput only stores and queues the value. The text goes out with the next Update, here in
    // the order the values were set.
    EXPECT_TRUE(rig.device.SetInput(rig.Input("Led"), OisState::Bits(true)));
    EXPECT_TRUE(rig.device.SetInput(rig.Input("Gear"), OisState::Bits(s32(-5))));
    rig.Feed("");
    EXPECT_EQ(rig.Sent(), "3=1\n300=-5\n");
    // The same bits again queue nothing; a record of another list is refused.
    EXPECT_TRUE(rig.device.SetInput(rig.Input("Led"), OisState::Bits(true)));
    OisState::NumericValue stranger;
    EXPECT_FALSE(rig.device.SetInput(&stranger, 1));
    rig.Feed("");
    EXPECT_EQ(rig.Sent(), "");
}

// The low four bits of the first byte give the form, the high four carry extra bits. In 98 05 the
// high 9 is -7 as a signed four-bit value, for channel 5. In 8A 10 00 07 the value is 0x0010 and
// the high 8 extends channel 07 to 0x807, which is 2055.
TEST_P(OisDeviceFeed, BinaryValuesReachTheirOutputs) {
    Rig rig(GetParam());
    rig.Feed("SYN=2,B\n");
    rig.Feed(Nio(0x40 | 0x10, 5, "Five") + Nio(0x40 | 0x10, 2055, "Far") + Nio(0x40 | 0x10, 9, "Nine") +
             Nio(0x40, 700, "Wide") + Bytes({0x03}));
    ASSERT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    rig.Feed(Bytes({0x98, 0x05}));
    EXPECT_EQ(OisState::AsInt(rig.Output("Five")->value), -7);
    rig.Feed(Bytes({0x8A, 0x10, 0x00, 0x07}));
    EXPECT_EQ(OisState::AsInt(rig.Output("Far")->value), 16);
    // 12 bits with the sign in b0's top bits; 16-bit channel form.
    rig.Feed(Bytes({0xF9, 0xFE, 0x09}));
    EXPECT_EQ(OisState::AsInt(rig.Output("Nine")->value), -2);
    // Value 0x0001 and channel 0x02BC, which is 700, both low byte first.
    rig.Feed(Bytes({0x0B, 0x01, 0x00, 0xBC, 0x02}));
    EXPECT_EQ(rig.Output("Wide")->value, 1u);
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    EXPECT_EQ(rig.Sent(), "ACK=1,Zindra\n");
}

// In this direction the low three bits give the form and the high five extend the value or the
// channel. For 1000, 0x1A is form 2 with 3 on top, and 3 * 256 + 0xE8 is 1000. For channel 300,
// 0x0B is form 3 with 1 on top, and 256 + 0x2C is 300. Channel 9000 is past the 8191 that 13 bits
// hold, so it takes two bytes of its own. A negative number is sent as a full 16-bit value, even
// -1.
TEST_P(OisDeviceFeed, GameValuesAreEncodedInTheShortestForm) {
    struct Case {
        int nioFlags;
        u16 channel;
        u32 value;
        std::string bytes;
    };
    const Case cases[] = {
        {0x00, 3, OisState::Bits(true), Bytes({0x09, 0x03})},
        {0x10, 3, OisState::Bits(s32(1000)), Bytes({0x1A, 0xE8, 0x03})},
        {0x10, 3, OisState::Bits(s32(-1)), Bytes({0x03, 0xFF, 0xFF, 0x03})},
        {0x10, 300, OisState::Bits(s32(5)), Bytes({0x0B, 0x05, 0x00, 0x2C})},
        {0x10, 9000, OisState::Bits(s32(5)), Bytes({0x04, 0x05, 0x00, 0x28, 0x23})},
        {0x20, 3, OisState::Bits(0.5f), Bytes({0x02, 0x32, 0x03})},
    };
    for (const Case& c : cases) {
        Rig rig(GetParam());
        rig.Feed("SYN=2,B\n");
        // Flags without 0x40 register an input, the kind of value the game writes and the device
        // shows.
        rig.Feed(Nio(c.nioFlags, c.channel, "In") + Bytes({0x03}));
        rig.Sent();
        ASSERT_TRUE(rig.device.SetInput(rig.Input("In"), c.value));
        rig.Feed("");
        EXPECT_EQ(rig.Sent(), c.bytes) << c.channel;
    }
}

TEST_P(OisDeviceFeed, FractionsTravelInHundredths) {
    Rig rig(GetParam());
    rig.Feed("SYN=2\nNIF=Dial,7\nNOF=Gauge,8\nACT\n8=50\n");
    EXPECT_FLOAT_EQ(OisState::AsFloat(rig.Output("Gauge")->value), 0.5f);
    rig.Sent();
    rig.device.SetInput(rig.Input("Dial"), OisState::Bits(0.5f));
    rig.Feed("");
    EXPECT_EQ(rig.Sent(), "7=50\n");
}

TEST_P(OisDeviceFeed, ACarriageReturnStaysInTheLine) {
    Rig rig(GetParam());
    // The id parse stops at the carriage return and still gives 3, but "ACT\r" does not match ACT,
    // so the device stays in the handshake.
    rig.Feed("SYN=2\nCMD=Horn,3\r\nACT\r\n");
    ASSERT_EQ(rig.device.m_commands.size(), 1u);
    EXPECT_EQ(rig.device.m_commands[0].id, 3);
    EXPECT_EQ(rig.device.m_commands[0].name, "Horn");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Handshaking);
}

TEST_P(OisDeviceFeed, ABinaryActivationWhileConnectedResetsAndConnects) {
    Rig rig(GetParam());
    rig.Feed("SYN=2,B\n");
    rig.Feed(Nio(0x40, 4, "Horn") + Bytes({0x03}));
    rig.Sent();
    // A second 0x03 on a live binary connection sends END and clears the outputs, the binary mode
    // and the version, and then still counts as an activation. The device ends up connected with
    // nothing registered.
    rig.Feed(Bytes({0x03}));
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    EXPECT_TRUE(rig.device.m_outputs.empty());
    EXPECT_FALSE(rig.device.m_binary);
    EXPECT_EQ(rig.device.m_protocolVersion, 1u);
    EXPECT_EQ(rig.Sent(), "END\n");
}

TEST_P(OisDeviceFeed, AFullBufferWithoutACommandEndsTheDevice) {
    Rig rig(GetParam());
    rig.Feed("SYN=2,B\n");
    rig.Sent();
    // A name that never ends.
    rig.Feed(Bytes({0x42, 0x05, 0x00}) + std::string(282, 'a'));
    EXPECT_EQ(rig.Sent(), "");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Handshaking);
    // The three header bytes and 282 letters make 285, which is still waited on; this one is the
    // 286th and ends the device. Text without a newline meets the same limit below.
    rig.Feed("a");
    EXPECT_EQ(rig.Sent(), "END\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Disconnected);
    EXPECT_EQ(rig.device.m_commandLength, 0u);

    Rig text(GetParam());
    text.Feed(std::string(286, 'x'));
    EXPECT_EQ(text.Sent(), "END\n");
}

TEST_P(OisDeviceFeed, IdentityAndOddInputs) {
    Rig rig(GetParam());
    EXPECT_EQ(rig.device.m_vendorId, 0x0053494Fu);
    EXPECT_EQ(rig.device.m_productId, 0x4C4C554Eu);
    EXPECT_STREQ(rig.device.DisplayName(), "Panel");
    // Both ids are hexadecimal in either case, product first. The first is too long for 32 bits
    // and is held at the largest value. The name is all that follows the second comma, so it may
    // hold commas itself.
    rig.Feed("SYN=2\nPID=FFFFFFFFFFFF,1a2B,Dash, Mk 2\n");
    EXPECT_EQ(rig.device.m_productId, 0xFFFFFFFFu);
    EXPECT_EQ(rig.device.m_vendorId, 0x1A2Bu);
    EXPECT_STREQ(rig.device.DisplayName(), "Dash, Mk 2");
    // Numbers past every width, unknown commands and channels change nothing.
    rig.Feed("NON=Big,99999999999999999999\nBOGUS\nXY\n\nACT\nEXC=1\n-5=3\n999999999999=1\n65536=1\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
    // A line holding just a zero byte; Bytes is needed to get it into the string.
    rig.Feed(Bytes({0x00}) + "\n");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Connected);
}

TEST_P(OisDeviceFeed, EndClosesThePortAndTheDeviceReopensOncePerSecond) {
    Rig rig(GetParam());
    rig.Feed("SYN=2\nACT\nEND\n");
    EXPECT_FALSE(rig.port.open);
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Disconnected);
    // 1.5 s and then 2.5 s in all: both checks fall midway between whole seconds, so the rounding
    // of the 0.1 steps cannot shift a try across them.
    for (int i = 0; i < 15; ++i) rig.Feed("", 0.1f);
    EXPECT_EQ(rig.port.opens, 1);
    for (int i = 0; i < 10; ++i) rig.Feed("", 0.1f);
    EXPECT_EQ(rig.port.opens, 2);
}

TEST(OisDevice, TextAndBinaryInOneReadAreSplitAtNewlines) {
    Rig rig(false);
    // The device is already binary after the first line, yet the two text lines from the same read
    // are still taken as text. The NIO at the end has no newline and is decoded as well.
    rig.Feed("SYN=2,B\nNIB=Led,3\nDBG=x\n" + Nio(0x40, 9, "Horn"));
    EXPECT_TRUE(rig.device.m_binary);
    ASSERT_EQ(rig.device.m_inputs.size(), 1u);
    EXPECT_EQ(rig.device.m_inputs[0].name, "Led");
    ASSERT_EQ(rig.device.m_outputs.size(), 1u);
    EXPECT_EQ(rig.device.m_outputs[0].channel, 9);
}

TEST(OisDevice, AFailedWriteClosesThePort) {
    Rig rig(false);
    rig.port.failWrites = true;
    rig.Feed("SYN=2\n");
    EXPECT_FALSE(rig.port.open);
    // The port is closed within the update whose write failed; the state is checked after one more
    // update.
    rig.Feed("");
    EXPECT_EQ(rig.device.m_connectionState, OisDevice::Disconnected);
}

TEST(OisDevice, RegistrationsStopAtTheCapAndSayItOnce) {
    LogCapture log;
    Rig rig(false);
    rig.Feed("SYN=2\n");
    std::string lines;
    for (u32 i = 0; i < OisDevice::kMaxRegistrations + 10; ++i)
        lines += "NIB=L" + std::to_string(i) + "," + std::to_string(i) + "\n";
    // Slices of 200 bytes stay below the device's buffer limit and cut lines at arbitrary places,
    // so a partial line has to be kept for the next update.
    for (size_t at = 0; at < lines.size(); at += 200) rig.Feed(lines.substr(at, 200));
    EXPECT_EQ(rig.device.m_inputs.size(), OisDevice::kMaxRegistrations);
    // Ten registrations are past the cap, but only the first of them may log.
    EXPECT_EQ(log.Count("registered more than"), 1);
}

TEST(OisDevice, EveryLineGoesToItsChannelOnlyWhileSwitchedOn) {
    {
        LogCapture log;
        Rig rig(false);
        rig.Feed("SYN=2,B\n");
        EXPECT_FALSE(log.Has("-> ACK"));
    }
    // The switch is global, so it is turned off again before the checks; left on, it would change
    // what later tests log.
    SetOisDeviceLogging(true);
    LogCapture log;
    Rig rig(false);
    rig.Feed("SYN=2,B\n");
    // All in one read: the registration of channel 4, the activation, the value -7 as -0.07, and a
    // byte that is no known command.
    rig.Feed(Nio(0x40 | 0x20, 4, "Speed") + Bytes({0x03, 0x98, 0x04, 0x07}));
    SetOisDeviceLogging(false);
    EXPECT_TRUE(log.Has("<- SYN: 2/B"));
    EXPECT_TRUE(log.Has("-> ACK"));
    EXPECT_TRUE(log.Has("<- NIO: 4 Speed (Out Fraction)"));
    EXPECT_TRUE(log.Has("<- 4(Speed) = -0.07"));
    EXPECT_TRUE(log.Has("Unknown command: 0x7"));
}

// Numbers saturate at the 16-bit limits. Fractions are multiplied by 100 and cut toward zero, so
// -0.019 gives -1.9 and then -1. Infinity and NaN become 0, where a merely huge fraction
// saturates.
TEST(OisState, RawValues) {
    struct Case {
        u32 type;
        u32 value;
        s16 raw;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {OisState::Boolean, OisState::Bits(true), 1},
        {OisState::Boolean, 0x100u, 0},  // only the low byte is the bool
        {OisState::Number, OisState::Bits(s32(40000)), 32767},
        {OisState::Number, OisState::Bits(s32(-40000)), -32768},
        {OisState::Fraction, OisState::Bits(0.5f), 50},
        {OisState::Fraction, OisState::Bits(-0.019f), -1},
        {OisState::Fraction, OisState::Bits(1e30f), 32767},
        {OisState::Fraction, OisState::Bits(-1e30f), -32768},
        {OisState::Fraction, OisState::Bits(inf), 0},
        {OisState::Fraction, OisState::Bits(std::nanf("")), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(OisState::ToRawValue(c.type, c.value), c.raw) << c.type << " " << c.value;
    // Going this way the whole raw value counts: -256 is 0xFF00, whose low byte is zero, and it
    // still reads as true.
    EXPECT_EQ(OisState::FromRawValue(OisState::Boolean, s16(-256)), 1u);
    EXPECT_EQ(OisState::AsInt(OisState::FromRawValue(OisState::Number, s16(-7))), -7);
    EXPECT_FLOAT_EQ(OisState::AsFloat(OisState::FromRawValue(OisState::Fraction, s16(50))), 0.5f);
}

}  // namespace
}  // namespace tavik::test
