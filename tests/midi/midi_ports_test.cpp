// The ports over the fake library: the built messages, the input filter,
// listing and opening, and the library's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_midi.h"
#include "support/harness.h"
#include "tavik/midi/midi.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Bytes = std::vector<u8>;

// The fake is declared first and so destroyed last: an input port calls back into it when it ends.
class MidiPortsTest : public ::testing::Test {
protected:
    test::FakeMidi fake;
    test::HeapScope scope{1 << 16};
};

TEST_F(MidiPortsTest, BuildersMaskAndReportTheirArguments) {
    MidiOut out(scope);
    fake.outNames = {"port"};
    ASSERT_TRUE(out.OpenPort(0));
    EXPECT_EQ(fake.outClient, "XTouchMini");
    EXPECT_EQ(fake.outPortName, "RtMidi Output");
    EXPECT_TRUE(out.SendNoteOn(3, 64, 127));
    EXPECT_TRUE(out.SendNoteOff(2, 5));
    EXPECT_TRUE(out.SendProgramChange(0, 1));
    EXPECT_TRUE(out.SendControlChange(15, 118, 0));
    // The status byte joins the message kind and the channel: 0x90 with channel 3 gives 0x93, and
    // 0xB0 with channel 15 gives 0xBF. A program change has two bytes, the others three.
    EXPECT_EQ(fake.TakeSent(),
              (std::vector<Bytes>{{0x93, 0x40, 0x7F}, {0x82, 0x05, 0x00}, {0xC0, 0x01}, {0xBF, 0x76, 0x00}}));

    // An argument out of range is reported, yet the message still goes out with the value masked.
    // Channel 17 keeps its low four bits and becomes 1, so the status is 0x91; note 200 keeps
    // seven bits and becomes 72, or 0x48. Controller 119 fits in seven bits and goes out unchanged
    // as 0x77.
    struct Case {
        const char* report;
        bool (*send)(MidiOut&);
        Bytes sent;
    } cases[] = {
        {"controller < 119", [](MidiOut& o) { return o.SendControlChange(0, 119, 1); }, {0xB0, 0x77, 0x01}},
        {"channel < 16", [](MidiOut& o) { return o.SendNoteOn(17, 1, 2); }, {0x91, 0x01, 0x02}},
        {"note < 128", [](MidiOut& o) { return o.SendNoteOff(0, 200); }, {0x80, 0x48, 0x00}},
        {"velocity < 128", [](MidiOut& o) { return o.SendNoteOn(0, 1, 128); }, {0x90, 0x01, 0x00}},
        {"value < 128", [](MidiOut& o) { return o.SendControlChange(0, 1, 255); }, {0xB0, 0x01, 0x7F}},
        {"program < 128", [](MidiOut& o) { return o.SendProgramChange(0, 129); }, {0xC0, 0x01}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the count of one covers this call alone.
        test::ExpectAssertions expect;
        EXPECT_TRUE(c.send(out)) << c.report;
        EXPECT_TRUE(expect.Saw(c.report)) << c.report;
        EXPECT_EQ(expect.Count(), 1) << c.report;
        EXPECT_EQ(fake.TakeSent(), std::vector<Bytes>{c.sent}) << c.report;
    }
    test::ExpectAssertions expect;
    // Missing data is refused outright, unlike the masked arguments above.
    EXPECT_FALSE(out.SendMessage(nullptr, 2));
    EXPECT_TRUE(expect.Saw("data && size"));
    EXPECT_TRUE(fake.Sent().empty());
}

TEST_F(MidiPortsTest, ListsPortsIntoTheCallersScopeAndNothingForNone) {
    MidiOut out(scope);
    MidiIn in(scope, nullptr, nullptr);
    {
        alignas(16) u8 block[4096];
        StackAlloc alloc(block, sizeof block);
        Scope names(alloc, "names");
        // Read after the scope is set up, so the comparison below shows just what the two empty
        // listings took from the block.
        u8* before = alloc.Cursor();
        EXPECT_TRUE(out.GetPortNames(names).Empty());
        EXPECT_TRUE(in.GetPortNames(names).Empty());
        EXPECT_EQ(alloc.Cursor(), before);
    }
    fake.outNames = {"X-TOUCH MINI:0", "Other"};
    fake.inNames = {"Keyboard"};
    test::HeapScope names{1 << 12};
    ArrayView<std::string> outs = out.GetPortNames(names);
    ASSERT_EQ(outs.Size(), 2u);
    EXPECT_EQ(outs[0], "X-TOUCH MINI:0");
    EXPECT_EQ(outs[1], "Other");
    ArrayView<std::string> ins = in.GetPortNames(names);
    ASSERT_EQ(ins.Size(), 1u);
    EXPECT_EQ(ins[0], "Keyboard");
    EXPECT_TRUE(in.OpenPort(0));
    EXPECT_EQ(fake.inPortName, "RtMidi Input");
}

TEST_F(MidiPortsTest, LibraryErrorsAreLoggedOnMidiAndGiveFalse) {
    fake.outNames = {"a"};
    fake.inNames = {"b"};
    MidiOut out(scope);
    MidiIn in(scope, nullptr, nullptr);
    test::LogCapture log;
    fake.faults.list = true;
    EXPECT_TRUE(out.GetPortNames(scope).Empty());
    EXPECT_TRUE(in.GetPortNames(scope).Empty());
    // Clears the listing fault first, so that opening is the only step that fails next.
    fake.faults = {};
    fake.faults.open = true;
    EXPECT_FALSE(out.OpenPort(0));
    EXPECT_FALSE(in.OpenPort(0));
    for (const char* text : {"fake: cannot count outputs", "fake: cannot count inputs", "fake: cannot open output",
                             "fake: cannot open input"}) {
        EXPECT_EQ(log.Count(std::string(" : INFO : Midi : ") + text), 1) << text;
    }
    fake.faults = {};
    ASSERT_TRUE(out.OpenPort(0));
    fake.faults.send = true;
    EXPECT_FALSE(out.SendNoteOn(0, 1, 1));
    // A failed send is told by the return value alone, whereas listing and opening errors are also
    // logged.
    EXPECT_EQ(log.Count("fake: send failed"), 0);
}

TEST_F(MidiPortsTest, AfterAFailedConstructionNothingReachesALibrary) {
    fake.faults.construct = true;
    fake.outNames = {"a"};
    fake.inNames = {"b"};
    test::LogCapture log;
    MidiOut out(scope);
    MidiIn in(scope, nullptr, nullptr);
    EXPECT_TRUE(log.Has("fake: no output client"));
    EXPECT_TRUE(log.Has("fake: no input client"));
    // With the fault lifted, the failures below can only come from ports that were left without a
    // library object.
    fake.faults = {};
    EXPECT_TRUE(out.GetPortNames(scope).Empty());
    EXPECT_TRUE(in.GetPortNames(scope).Empty());
    EXPECT_FALSE(out.OpenPort(0));
    EXPECT_FALSE(in.OpenPort(0));
    EXPECT_FALSE(out.IsPortOpen());
    EXPECT_FALSE(out.SendNoteOn(0, 1, 1));
    // Still -1, so the refused opens never got as far as the fake.
    EXPECT_EQ(fake.openedOut, -1);
    EXPECT_EQ(fake.openedIn, -1);
    // Stopping a port that has no library object must do nothing harmful.
    in.Stop();
}

struct Received {
    std::vector<Bytes> messages;
    static void Handler(double, const u8* message, void* user) {
        // Reads four bytes whatever the message length, so it depends on the port passing a buffer
        // of at least four. It runs on the fake's input thread; the test reads the list only after
        // DeliverNow has waited for the call to end.
        static_cast<Received*>(user)->messages.push_back(Bytes(message, message + 4));
    }
};

TEST_F(MidiPortsTest, TheCallbackPassesChannelMessagesInAZeroFilledBuffer) {
    Received received;
    fake.inNames = {"in"};
    MidiIn in(scope, &Received::Handler, &received);
    ASSERT_TRUE(in.OpenPort(0));
    // Dropped: empty, pitch bend, system, a stray data byte, channel pressure.
    for (Bytes dropped : std::vector<Bytes>{{}, {0xE0, 0, 64}, {0xF8}, {0xF0, 1, 2, 3, 4, 0xF7}, {0x40}, {0xD0, 5}})
        fake.DeliverNow(dropped);
    EXPECT_TRUE(received.messages.empty());

    fake.DeliverNow({0x9A, 8, 127});
    fake.DeliverNow({0x80, 47, 64});
    fake.DeliverNow({0xB0, 5, 127});
    fake.DeliverNow({0xC3, 1});
    EXPECT_EQ(received.messages,
              (std::vector<Bytes>{{0x9A, 8, 127, 0}, {0x80, 47, 64, 0}, {0xB0, 5, 127, 0}, {0xC3, 1, 0, 0}}));
    received.messages.clear();

    // A channel message of the wrong length is reported but still passed on. The short note
    // arrives with a zero velocity, and of the six-byte control change the handler copies the
    // first four bytes.
    test::ExpectAssertions expect;
    fake.DeliverNow({0x90, 12});
    fake.DeliverNow({0xC0, 1, 2});
    fake.DeliverNow({0xB0, 1, 2, 3, 4, 5});
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"size == 3", "size == 2", "size == 3"}));
    EXPECT_EQ(received.messages, (std::vector<Bytes>{{0x90, 12, 0, 0}, {0xC0, 1, 2, 0}, {0xB0, 1, 2, 3}}));

    in.Stop();
    fake.DeliverNow({0x90, 1, 1});
    // Three messages remain from the step before; the one delivered after Stop found no callback.
    EXPECT_EQ(received.messages.size(), 3u);
}

}  // namespace
}  // namespace tavik
