// The serial device set: serial ports found through a test listing, devices
// fed through their WebSocket ports, the public joystick records, the
// feedback pass and the WebSocket endpoint on a live web host.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/serial_devices_posix.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/web/websocket_host.h"
#include "thread/task_support.h"
#include "web/web_peer.h"

namespace tavik::test {
namespace {

// Holds what the test listing reports. The lister is a plain function pointer and can carry no
// state, so the list is global: each SerialRig overwrites it, and a test may change it later to
// make a port appear.
std::vector<os::SerialPortName> g_ports;
void TestPorts(std::vector<os::SerialPortName>& out) { out = g_ports; }

// A set whose listing names the given ports (none by default).
class SerialRig {
public:
    explicit SerialRig(std::vector<os::SerialPortName> ports = {}) : m_scope(4 << 20) {
        g_ports = std::move(ports);
        // The list and the lister must be in place before New, which already looks for ports; the
        // tests find the listed devices right after construction.
        os::SetSerialPortListerForTest(&TestPorts);
        set = static_cast<SerialDevicesPosix*>(SerialDevices::New(m_scope.Get()));
    }
    ~SerialRig() {
        // Closes what the test left open while the set and its heap still exist, since members are
        // destroyed only after this body.
        for (OisConnection* c : m_open) SerialDevicesPosix::OnClosed(nullptr, &c->functions, nullptr);
        os::SetSerialPortListerForTest(nullptr);
    }

    // A WebSocket device as the host's connect makes it; closed at the end
    // unless the test closes it.
    OisConnection* Connect() {
        // No host is involved, so the first two arguments are null and the set is passed as user
        // data. The result is read as the start of an OisConnection, whose functions member is
        // what OnClosed gets back. A refused connection is null and is not recorded.
        auto* c = reinterpret_cast<OisConnection*>(
            SerialDevicesPosix::Connect(nullptr, nullptr, set, &set->GetInputSocketHandler()));
        if (c) m_open.push_back(c);
        return c;
    }
    // The host's closed hook.
    void Close(OisConnection* c) {
        // Taken off the list first, or the destructor would close the same connection a second
        // time.
        std::erase(m_open, c);
        SerialDevicesPosix::OnClosed(nullptr, &c->functions, nullptr);
    }
    static void Say(OisConnection* c, const std::string& bytes) {
        // The block is not freed here: it passes to the port with Received. The device acts on the
        // bytes only at the next Poll.
        auto* data = static_cast<u8*>(AlignedMalloc(bytes.size(), 8, memory_tags::kEngineCore));
        memcpy(data, bytes.data(), bytes.size());
        c->port->Received(data, u32(bytes.size()));
    }
    static std::string Heard(OisConnection* c) {
        std::vector<OisWebsocketPort::Frame> frames;
        // Takes the queued frames out of the port, so a second call returns just what was sent
        // since. The frames are joined and their borders lost, and they must be freed here once
        // copied.
        c->port->TakeFramesToSend(frames);
        std::string all;
        for (const auto& f : frames) all.append(reinterpret_cast<const char*>(f.data), f.size);
        OisWebsocketPort::FreeFrames(frames);
        return all;
    }
    // Poll runs the devices and CopyPublicState then brings m_valid and m_states up to date, so a
    // test reads those after both.
    void Frame(float dt = 0.016f) {
        set->Poll(dt, nullptr);
        set->CopyPublicState(0.0f);
    }
    // The index found here also serves m_valid, m_states and m_raw. A connection that holds no
    // slot gives -1, so check it where that can happen.
    int SlotOf(OisConnection* c) const {
        for (u32 i = 0; i < set->m_devices.size(); ++i)
            if (set->m_devices[i].port == c->port) return int(i);
        return -1;
    }

    SerialDevicesPosix* set = nullptr;

private:
    HeapScope m_scope;
    std::vector<OisConnection*> m_open;
};

// Copies into strings so that a comparison looks at the text and not at the pointers.
std::vector<std::string> Names(const rde::vector<const char*>& names) {
    std::vector<std::string> out;
    for (const char* n : names) out.emplace_back(n);
    return out;
}

TEST(SerialDevices, OutputsBecomeAxesAndButtonsByName) {
    SerialRig rig;
    OisConnection* c = rig.Connect();
    ASSERT_NE(c, nullptr);
    std::string lines = "SYN=2\nNOB=A,100\nNOB=B,101\n";
    // Ten numbers for eight axes: N8 and N9 get no axis. The buttons sit on channels 100 and 101,
    // so their order cannot be mistaken for the channel number.
    for (int i = 0; i < 10; ++i) lines += "NON=N" + std::to_string(i) + "," + std::to_string(i) + "\n";
    lines += "ACT\n";
    SerialRig::Say(c, lines);
    rig.Frame();
    const int slot = rig.SlotOf(c);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(rig.set->m_valid[slot]);
    const JoystickState& s = rig.set->m_states[slot];
    EXPECT_EQ(Names(s.axisNames), (std::vector<std::string>{"N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7"}));
    EXPECT_EQ(Names(s.buttonNames), (std::vector<std::string>{"A", "B"}));
    // No PID: the protocol's own identity and the port's name.
    EXPECT_EQ(s.vendorId, 0x0053494Fu);
    EXPECT_EQ(s.productId, 0x4C4C554Eu);
    EXPECT_STREQ(s.name, "WebSocket");

    // 50 is half of the full 100, and 50 * 32767 / 100 cut to an integer is 16383. The 30000 sent
    // to N8 and N9 would drive an axis to its end if it landed on one, which the loop below would
    // notice.
    SerialRig::Say(c, "101=1\n1=50\n8=30000\n9=30000\n");
    rig.Frame();
    EXPECT_FALSE(s.held.Test(0));
    EXPECT_TRUE(s.held.Test(1));
    EXPECT_TRUE(s.pressed.Test(1));
    EXPECT_EQ(rig.set->m_raw[slot].current.lY, 16383);
    EXPECT_FLOAT_EQ(s.axes[1], 16383.0f / 32767.0f);
    // Outputs past the eighth axis are nowhere.
    for (float a : s.axes) EXPECT_LT(a, 0.9f);
    EXPECT_EQ(s.hats[0].directions, 0u);
}

TEST(SerialDevices, FractionsScaleToTheAxisRange) {
    SerialRig rig;
    OisConnection* c = rig.Connect();
    // The text carries hundredths, so 10000 is 100.0 and reaches the end of the axis. 15000 and
    // -32768 go past it and are held at 32767 and -32767; the low end is not -32768, which would
    // put the axis below -1.
    SerialRig::Say(c, "SYN=2\nNOF=F0,0\nNOF=F1,1\nNOF=F2,2\nNOF=F3,3\nACT\n0=10000\n1=-10000\n2=15000\n3=-32768\n");
    rig.Frame();
    const JoystickRawState& raw = rig.set->m_raw[rig.SlotOf(c)];
    EXPECT_EQ(raw.current.lX, 32767);
    EXPECT_EQ(raw.current.lY, -32767);
    EXPECT_EQ(raw.current.lZ, 32767);
    EXPECT_EQ(raw.current.lRx, -32767);
    const JoystickState& s = rig.set->m_states[rig.SlotOf(c)];
    EXPECT_FLOAT_EQ(s.axes[0], 1.0f);
    EXPECT_FLOAT_EQ(s.axes[1], -1.0f);
}

TEST(SerialDevices, AConnectionPastThirtyTwoDevicesIsRefused) {
    LogCapture log;
    SerialRig rig;
    std::vector<OisConnection*> all;
    for (u32 i = 0; i < SerialDevices::kMaxSlots; ++i) all.push_back(rig.Connect());
    for (OisConnection* c : all) ASSERT_NE(c, nullptr);
    // Every slot is taken, so this one gets null and a log line.
    EXPECT_EQ(rig.Connect(), nullptr);
    EXPECT_TRUE(log.Has("WebSocket input device refused"));
    // A closed one frees its slot for the next.
    rig.Close(all[5]);
    OisConnection* again = rig.Connect();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rig.SlotOf(again), 5);
    // Replaces the closed pointer, so that the loop below closes each connection once.
    all[5] = again;
    for (OisConnection* c : all) rig.Close(c);
    // Closing does not shrink the list: the slots stay and are marked free for reuse.
    for (const SerialDevicesPosix::Device& d : rig.set->m_devices) EXPECT_TRUE(d.Free());
}

// The feedback's user inputs: one record with one field.
struct FieldRecord {
    // Has to stay first. The field's offset counts from the start of FieldRecord, while the lookup
    // hands out the address of header.
    UserInputStructure header;
    InputSlot slot;
};
FieldRecord g_record;
const InputField g_field = {
    "Accelerator", "accel", InputField::kRange, offsetof(FieldRecord, slot), InputField::kUnipolar, 1.0f, 0};
// Knows a single field and ignores the user inputs it is given. For another name, such as Nothing,
// the empty reference means there is no value to send.
InputFieldRef FindTestField(UserInputs&, const char* name) {
    if (strcmp(name, g_field.name) != 0) return {};
    return {&g_record.header, &g_field};
}

TEST(SerialDevices, FeedbackWritesTheGameValueOfTheSameName) {
    SerialRig rig;
    rig.set->SetUserInputLookup(&FindTestField);
    OisConnection* c = rig.Connect();
    // Horn and Gauge exist both as outputs and as inputs, so the values set on the joystick record
    // return to the device under the same name. Accelerator matches no output and is found through
    // the lookup.
    SerialRig::Say(c,
                   "SYN=2\nNOB=Horn,1\nNOF=Gauge,2\nNIB=Horn,11\nNIF=Gauge,12\nNIN=Accelerator,13\nNIN=Nothing,14\n"
                   "ACT\n");
    rig.Frame();
    // Drops the handshake answer, so that the later comparison sees the feedback alone.
    SerialRig::Heard(c);
    const int slot = rig.SlotOf(c);
    rig.set->m_states[slot].outputButtons[0] = 1.0f;
    rig.set->m_states[slot].outputAxes[0] = 0.25f;
    g_record.slot.output = 2.5f;  // rounds away from zero

    auto feedback = std::make_unique<ControllerFeedback>();
    int anything = 0;
    // The lookup never uses this pointer, so any address that is not null will do to say that user
    // inputs exist.
    feedback->inputs = reinterpret_cast<UserInputs*>(&anything);
    // Queues the values; the Frame after it sends them. Horn's 1.0 goes out as 1, Gauge's 0.25 as
    // 25 hundredths, and 2.5 as 3.
    rig.set->SendFeedback(*feedback);
    rig.Frame();
    EXPECT_EQ(SerialRig::Heard(c), "11=1\n12=25\n13=3\n");
    // Nothing changed: nothing sent; without user inputs the field is not written.
    rig.set->SendFeedback(*feedback);
    // Changed just before the inputs are taken away: were the field still read, a 13=7 would show
    // up.
    g_record.slot.output = 7.0f;
    feedback->inputs = nullptr;
    rig.set->SendFeedback(*feedback);
    rig.Frame();
    EXPECT_EQ(SerialRig::Heard(c), "");
}

TEST(SerialDevices, ABusyDeviceLockSkipsTheFrame) {
    SerialRig rig;
    OisConnection* c = rig.Connect();
    SerialRig::Say(c, "SYN=2\n");
    // Held on this same thread, so a Poll or SendFeedback that waited for the lock would hang the
    // test. Both have to give up for the frame instead.
    rig.set->m_devicesLock.Lock();
    rig.set->Poll(0.016f, nullptr);
    auto feedback = std::make_unique<ControllerFeedback>();
    rig.set->SendFeedback(*feedback);
    rig.set->m_devicesLock.Unlock();
    EXPECT_EQ(SerialRig::Heard(c), "");
    // The bytes received during the skipped frame were kept, and the handshake is answered now.
    rig.Frame();
    EXPECT_EQ(SerialRig::Heard(c), "ACK=1,Zindra\n");
}

TEST(SerialDevices, SerialPortsAreListedOpenedAndASilentOneDropped) {
    char name[128] = {};
    int master = -1, slave = -1;
    // A pseudo terminal stands in for the serial port: the slave's path goes into the listing, and
    // the test holds the master end.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SetOisDeviceLogging(true);
    LogCapture log;
    {
        // In a scope of its own, because the listing and the lister are shared: its destructor
        // would otherwise clear the lister under the next rig.
        SerialRig none;
        EXPECT_TRUE(log.Has("No serial devices connected"));
    }
    // The second path cannot be opened, so the listing has two entries but the set holds one
    // device.
    SerialRig rig({{7, name, "Test Panel"}, {8, "/nonexistent/ttyUSB8", "Gone"}});
    SetOisDeviceLogging(false);
    EXPECT_TRUE(log.Has("Serial devices:"));
    EXPECT_TRUE(log.Has("\t7 : Test Panel"));
    ASSERT_EQ(rig.set->m_devices.size(), 1u);
    EXPECT_TRUE(rig.set->m_devices[0].enumerated);
    EXPECT_STREQ(rig.set->m_devices[0].port->Name(), name);
    // Nothing is ever written to the master. After 0.6 s the silent device is still kept; after
    // 1.2 s its slot is free.
    rig.Frame(0.6f);
    EXPECT_FALSE(rig.set->m_devices[0].Free());
    rig.Frame(0.6f);
    EXPECT_TRUE(rig.set->m_devices[0].Free());
    EXPECT_FALSE(rig.set->m_valid[0]);
    close(master);
    close(slave);
}

TEST(SerialDevices, ASerialDeviceIsNamedAfterItsPort) {
    char name[128] = {};
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialRig rig({{7, name, "Test Panel"}});
    const std::string hello = "SYN=2\nNOB=A,1\nACT\n";
    ASSERT_EQ(write(master, hello.data(), hello.size()), ssize_t(hello.size()));
    // The terminal delivers in real time, so the loop sleeps between tries. The device sees only 1
    // ms per frame, 0.2 s in all, which keeps it well short of being dropped as silent.
    for (int i = 0; i < 200 && !rig.set->m_valid[0]; ++i) {
        rig.Frame(0.001f);
        usleep(2000);
    }
    ASSERT_TRUE(rig.set->m_valid[0]);
    // Without a PID the listing's description is the name, not the path that the port itself
    // reports.
    EXPECT_STREQ(rig.set->m_states[0].name, "Test Panel");
    EXPECT_EQ(rig.set->m_states[0].vendorId, 0x0053494Fu);
    close(master);
    close(slave);
}

TEST(SerialDevices, ThePeriodicListingAddsNewPortsOnce) {
    SerialRig rig;
    char name[128] = {};
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Set after the rig was built, so the port was not there for the first listing.
    g_ports = {{3, name, "Late Panel"}};
    rig.set->m_periodicEnumeration = true;
    rig.Frame(1.5f);
    EXPECT_TRUE(rig.set->m_devices.empty());
    rig.Frame(1.0f);  // past 2 s: listed on this thread, there being no pool
    ASSERT_EQ(rig.set->m_devices.size(), 1u);
    // The busy mark is down again, so the job has run to its end within the frame.
    EXPECT_EQ(int(rig.set->m_enumerationBusy), 0);
    // A port already held is not opened again.
    rig.set->EnumerateJob();
    ASSERT_EQ(rig.set->m_devices.size(), 1u);
    EXPECT_FALSE(rig.set->m_devices[0].Free());
    close(master);
    close(slave);
}

// The "input" endpoint on a live host.
class HostRig {
public:
    HostRig() : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker), m_scope(4 << 20) {
        Owner<FilePack> none;
        // Port 0 lets the system choose a free port, which the peers ask the host for. This keeps
        // parallel runs from colliding.
        host = WebsocketHost::New(m_scope.Get(), TaskSection::FromMask(1), "127.0.0.1", 0, none);
        host->AddWebsocketHandler(serial.set->GetInputSocketHandler());
    }
    // One round of host, devices and public records, all on the calling thread. The peers run it
    // while they wait, as nothing else drives the host. It holds this, so it must not outlive the
    // rig.
    std::function<void()> Pump() {
        return [this] {
            host->Poll(m_worker);
            serial.set->Poll(0.016f, nullptr);
            serial.set->CopyPublicState(0.0f);
        };
    }

    // Declared first and so destroyed last: the heap the host was made from goes before it, and
    // closing hooks still find the set.
    SerialRig serial;
    WebsocketHost* host = nullptr;

private:
    internal::ThreadId m_worker;
    AsWorker m_as;
    HeapScope m_scope;
};

TEST(SerialDevices, WebSocketDevicesSpeakThroughTheHost) {
    Watchdog watchdog;
    HostRig rig;
    {
        WebPeer other(rig.host->Port(), rig.Pump());
        // The endpoint's name has to match as a whole; a longer path that begins with it is not
        // upgraded. The rfind at position 0 tests how the reply starts.
        EXPECT_NE(other.Upgrade("/inputx").rfind("HTTP/1.1 101 ", 0), 0u);
    }
    WebPeer peer(rig.host->Port(), rig.Pump());
    ASSERT_EQ(peer.Upgrade("/input").rfind("HTTP/1.1 101 ", 0), 0u);
    // The commands are spread over a binary and a text frame; both kinds feed the same device.
    peer.SendFrame(WEBBY_WS_OP_BINARY_FRAME, true, "SYN=2\nNOB=Horn,1\n");
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, "ACT\n1=1\n");
    const WsFrame ack = peer.ReadFrame();
    EXPECT_EQ(ack.opcode, WEBBY_WS_OP_BINARY_FRAME);
    EXPECT_EQ(ack.payload, "ACK=1,Zindra\n");
    const WsFrame end = peer.ReadFrame();
    EXPECT_TRUE(end.fin);
    EXPECT_TRUE(peer.PumpUntil([&] { return rig.serial.set->m_valid[0] != 0; }));
    EXPECT_TRUE(rig.serial.set->m_states[0].held.Test(0));

    peer.Close();
    EXPECT_TRUE(peer.PumpUntil([&] { return rig.serial.set->m_devices[0].Free(); }));
    // The wait can end as soon as the slot is free, so one more round brings the public records up
    // to date before they are checked.
    rig.serial.set->Poll(0.016f, nullptr);
    rig.serial.set->CopyPublicState(0.0f);
    EXPECT_FALSE(rig.serial.set->m_valid[0]);
}

TEST(SerialDevices, AStalledWebSocketDeviceClosesAtItsDeadlineAndFreesItsSlot) {
    Watchdog watchdog;
    HeldClock clock;
    HostRig rig;
    WebPeer stalled(rig.host->Port(), rig.Pump());
    ASSERT_EQ(stalled.Upgrade("/input").rfind("HTTP/1.1 101 ", 0), 0u);
    // A frame that claims 1 MiB, and nothing of it.
    ASSERT_TRUE(stalled.Send(WebPeer::Frame(WEBBY_WS_OP_BINARY_FRAME, true, std::string(1 << 20, 'z')).substr(0, 14)));
    WebPeer device(rig.host->Port(), rig.Pump());
    ASSERT_EQ(device.Upgrade("/input").rfind("HTTP/1.1 101 ", 0), 0u);
    ASSERT_EQ(rig.serial.set->m_devices.size(), 2u);
    // The other device is heard and answered meanwhile, and no poll waits.
    double longest = 0.0;
    // Restarts the count of silent time, so that the rounds already pumped cannot get the device
    // dropped before it speaks.
    rig.serial.set->m_devices[1].device->m_timeWithoutHandshake = 0.0f;
    device.SendFrame(WEBBY_WS_OP_BINARY_FRAME, true, "SYN=2\n");
    EXPECT_TRUE(device.PumpUntil([&] {
        const auto start = std::chrono::steady_clock::now();
        // Pumped inside the condition to time a single round: a host that blocked on the half-sent
        // frame would show up in longest.
        rig.Pump()();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return rig.serial.set->m_devices[1].device->m_connectionState == OisDevice::Handshaking;
    }));
    EXPECT_EQ(device.ReadFrame().payload, "ACK=1,Zindra\n");
    EXPECT_LT(longest, 50.0);
    EXPECT_FALSE(stalled.ClosedNow());
    // The clock is held, so the deadline passes only here. The second device has no unfinished
    // frame and stays open through the same step.
    clock.Advance(WEBBY_DEADLINE_MS);
    EXPECT_TRUE(stalled.WaitClosed(nullptr, 1000));
    EXPECT_TRUE(rig.serial.set->m_devices[0].Free());
    EXPECT_FALSE(rig.serial.set->m_devices[1].Free());
    EXPECT_FALSE(device.ClosedNow());
}

TEST(SerialDevices, AHostThatOutlivesTheSetClosesItsConnectionsSafely) {
    Watchdog watchdog;
    internal::ThreadId worker = FakeWorker(nullptr, 0, 1);
    AsWorker as(worker);
    HeapScope hostScope(4 << 20);
    Owner<FilePack> none;
    WebsocketHost* host = WebsocketHost::New(hostScope.Get(), TaskSection::FromMask(1), "127.0.0.1", 0, none);
    // On the heap so that it can be destroyed in the middle of the test, before the host. Its
    // destructor does not close this connection, which the host made and m_open does not list.
    auto serial = std::make_unique<SerialRig>();
    host->AddWebsocketHandler(serial->set->GetInputSocketHandler());
    // Pumps the host alone, because this function is still called after the set is gone.
    WebPeer peer(host->Port(), [&] { host->Poll(worker); });
    ASSERT_EQ(peer.Upgrade("/input").rfind("HTTP/1.1 101 ", 0), 0u);
    peer.SendFrame(WEBBY_WS_OP_BINARY_FRAME, true, "SYN=2\n");
    EXPECT_TRUE(peer.PumpUntil([&] { return serial->set->m_devices.size() == 1; }));
    serial.reset();
    // The connection's hooks now find no set; the host's shutdown frees its record.
    peer.DrainFor(50);
}

TEST(GameInputDevices, HandsOutTheInputEndpoint) {
    SerialRig rig;
    const WebsocketHandlerType& h = rig.set->GetInputSocketHandler();
    EXPECT_STREQ(h.name, "input");
    // The set travels as the handler's user data, the argument through which Connect finds it.
    EXPECT_EQ(h.userData, rig.set);
}

}  // namespace
}  // namespace tavik::test
