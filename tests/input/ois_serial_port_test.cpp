// Serial ports without hardware: the OS layer's port and the OIS serial port
// over a pseudo-terminal pair, and the listing rule over udev-like records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/os/os_serial.h"
#include "input/serial_devices_posix.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Both ends of a pseudo-terminal; the test speaks on the master side.
struct PtyPair {
    PtyPair() {
        char name[128] = {};
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    ~PtyPair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void Say(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What arrives on the master side within a second, up to size bytes.
    std::string Hear(size_t size) const {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (out.size() < size && std::chrono::steady_clock::now() < end) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, size_t(n));
        }
        return out;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// Bytes written on the master side reach the slave's queue a moment later.
int ReadWithin(os::OsSerialPort& port, char* buffer, u32 capacity) {
    for (int i = 0; i < 100; ++i) {
        const int n = port.Read(buffer, capacity);
        if (n != 0 || !port.IsOpen()) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

TEST(OsSerialPort, RawBytesBothWaysAndAHangUpCloses) {
    PtyPair pty;
    os::OsSerialPort port;
    const os::SerialOpenResult r = port.Open(pty.path.c_str(), 9600);
    ASSERT_EQ(r.stage, os::SerialOpenStage::Opened);
    EXPECT_FALSE(r.dtrRaised);  // a pty has no modem lines
    // Raw: no echo, no line editing, no newline translation.
    pty.Say("ab\r\n\x03");
    char buffer[16] = {};
    int got = 0;
    for (int i = 0; i < 100 && got < 5; ++i) got += ReadWithin(port, buffer + got, sizeof buffer - u32(got));
    EXPECT_EQ(std::string(buffer, size_t(got)), "ab\r\n\x03");
    EXPECT_EQ(port.Write("xy\n", 3), 3);
    EXPECT_EQ(pty.Hear(3), "xy\n");
    EXPECT_EQ(pty.Hear(1), "");  // nothing echoed back

    close(pty.master);
    pty.master = -1;
    close(pty.slave);
    pty.slave = -1;
    EXPECT_EQ(ReadWithin(port, buffer, sizeof buffer), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write("x", 1), -1);
}

TEST(OisPortSerial, PortsThatAreNoTerminalsAreRefusedAndLogged) {
    SetOisDeviceLogging(true);
    LogCapture log;
    const std::string missing = UserFolder() + "/no-such-port";
    OisPortSerial absent(missing.c_str());
    absent.Open();
    EXPECT_FALSE(absent.IsOpen());
    EXPECT_TRUE(log.Has("ERROR opening serial port " + missing + " : "));

    const std::string fifo = UserFolder() + "/serial-fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OisPortSerial pipe(fifo.c_str());
    pipe.Open();
    EXPECT_FALSE(pipe.IsOpen());
    EXPECT_TRUE(log.Has("failed to get current serial parameters"));
    unlink(fifo.c_str());
    SetOisDeviceLogging(false);
}

TEST(OisPortSerial, AHandshakeIsAnsweredThroughThePort) {
    PtyPair pty;
    OisPortSerial port(pty.path.c_str());
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_STREQ(port.Name(), pty.path.c_str());
    OisDevice device(&port, "Panel");
    pty.Say("SYN=2,B\n");
    for (int i = 0; i < 100 && device.m_connectionState == OisDevice::Disconnected; ++i) {
        device.Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(device.m_connectionState, OisDevice::Handshaking);
    EXPECT_TRUE(device.m_binary);
    EXPECT_EQ(pty.Hear(13), "ACK=1,Zindra\n");
}

TEST(SerialPortListing, OnlyUsbSerialNodesInNodeOrder) {
    struct Case {
        os::SerialPortRecord record;
        bool kept;
    };
    const Case cases[] = {
        {{"/dev/ttyS0", "Legacy", "Legacy", true}, false},
        {{"/dev/ttyS1", "Legacy", nullptr, false}, false},
        {{"/dev/ttyUSB10", "Dash", nullptr, true}, true},
        {{"/dev/ttyUSB0", nullptr, "Button Box", true}, true},
        {{"/dev/ttyACM0", "Panel", "Ignored", true}, true},
        {{"/dev/ttyUSB2", "", "Wheel Rim", true}, true},
        {{"/dev/ttyUSB3", "Unplugged", nullptr, false}, false},
        {{"/dev/ttyUSB4", nullptr, nullptr, true}, false},
        {{"/dev/ttyUSBx", "Odd", nullptr, true}, false},
        {{"/dev/ttyUSB", "Odd", nullptr, true}, false},
        {{"/dev/ttyUSB99999999999", "Long", nullptr, true}, false},
        {{"/dev/lp0", "Printer", nullptr, true}, false},
        {{"ttyUSB5", "Relative", nullptr, true}, false},
        {{nullptr, "None", nullptr, true}, false},
    };
    std::vector<os::SerialPortName> ports;
    for (const Case& c : cases) {
        os::SerialPortName p;
        EXPECT_EQ(os::SerialPortFromRecord(c.record, &p), c.kept) << (c.record.node ? c.record.node : "null");
        if (c.kept) ports.push_back(p);
    }
    os::SortSerialPorts(ports);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].path, "/dev/ttyACM0");
    EXPECT_EQ(ports[0].description, "Panel");
    EXPECT_EQ(ports[1].path, "/dev/ttyUSB0");
    EXPECT_EQ(ports[1].description, "Button Box");
    EXPECT_EQ(ports[2].path, "/dev/ttyUSB2");
    EXPECT_EQ(ports[2].description, "Wheel Rim");
    EXPECT_EQ(ports[3].path, "/dev/ttyUSB10");
    EXPECT_EQ(ports[3].number, 10);
}

}  // namespace
}  // namespace tavik::test
