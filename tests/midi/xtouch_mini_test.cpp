// The tweak board on the fake library: what it sends for each operation and
// each message from the device, its ports, its lifetimes and its threads.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "board_rig.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/midi/xtouch_mini_dev_window.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Sends;
using RingLedMode = XTouchMini::RingLedMode;

// Holds one board on the fake library. The messages from its construction have already been moved
// to rig.construction, so a test sees only what its own calls cause.
class XTouchMiniTest : public ::testing::Test {
protected:
    // The board reference comes out of rig, so rig has to stay declared above board: members are
    // initialised in declaration order, whatever order this list has.
    XTouchMiniTest() : board(rig.Make()) {}

    // Delivers one device message and hands back what the board sent in answer. TakeSent also
    // empties the record, so a test that calls setters first takes their messages away before it
    // comes here, or they would be counted as part of the answer.
    Sends Input(Bytes message) {
        rig.midi.DeliverNow(std::move(message));
        return rig.midi.TakeSent();
    }
    // Returns a copy, so the result is a snapshot and does not follow later changes on the board.
    const XTouchMini::Encoder Encoder(u32 e, u32 layer) { return board.GetLayer(layer).m_encoders[e]; }

    test::BoardRig rig;
    XTouchMini& board;
};

// A layer takes 33 messages: its selection, 8 pairs of behaviour and ring value, then 16 buttons.
// Layer B therefore fills indices 0 to 32 and layer A 33 to 65. Ring values use controllers from
// 11 on for B and from 1 on for A; buttons use notes from 16 and from 0. A is sent last and is the
// layer left showing.
TEST_F(XTouchMiniTest, ConstructionOpensTheDeviceAndSendsLayerBThenLayerA) {
    EXPECT_EQ(rig.midi.openedOut, 0);
    EXPECT_EQ(rig.midi.openedIn, 0);
    const Sends& sent = rig.construction;
    ASSERT_EQ(sent.size(), test::kConstructionSends);
    EXPECT_EQ(sent[0], (Bytes{0xC0, 1}));
    // Layer B: behaviour then ring value per encoder, then its buttons off.
    EXPECT_EQ(sent[1], (Bytes{0xB0, 1, 0}));
    EXPECT_EQ(sent[2], (Bytes{0xBA, 11, 127}));
    EXPECT_EQ(sent[16], (Bytes{0xBA, 18, 127}));
    EXPECT_EQ(sent[17], (Bytes{0x8A, 16, 0}));
    EXPECT_EQ(sent[32], (Bytes{0x8A, 31, 0}));
    EXPECT_EQ(sent[33], (Bytes{0xC0, 0}));
    EXPECT_EQ(sent[35], (Bytes{0xBA, 1, 127}));
    EXPECT_EQ(sent[50], (Bytes{0x8A, 0, 0}));
    EXPECT_EQ(board.CurrentLayer(), 0u);
}

// The expected numbers are indices into the name lists. Output 1 lacks the last letter and is
// passed over, output 2 matches although more text follows the name, and output 3 comes too late.
// Input 0 fails because the match is case sensitive.
TEST(XTouchMiniPorts, OnlyPortsNamedForTheDeviceAreOpenedFirstOneWins) {
    test::BoardRig rig(false);
    rig.midi.outNames = {"Midi Through", "X-TOUCH MIN", "X-TOUCH MINI A", "X-TOUCH MINI B"};
    rig.midi.inNames = {"x-touch mini", "X-TOUCH MINI"};
    rig.Make();
    EXPECT_EQ(rig.midi.openedOut, 2);
    EXPECT_EQ(rig.midi.openedIn, 1);
}

// Setters must work with no port open: the values are stored and read back, and the absent device
// shows up only as an empty list of sent messages.
TEST(XTouchMiniPorts, WithoutTheDeviceValuesAreKeptAndNothingIsSent) {
    test::BoardRig rig(false);
    rig.midi.outNames = {"Keyboard"};
    XTouchMini& board = rig.Make();
    EXPECT_TRUE(rig.construction.empty());
    // Only the two layer selections were handed to the library.
    EXPECT_EQ(rig.midi.unrouted, 2);
    board.SetEncoderRange(2, 0, -1.0f, 1.0f);
    board.SetEncoderValue(2, 0, 0.5f);
    board.SetEncoderLedMode(2, 0, RingLedMode::All);
    board.SetButton(0, 1, 0, true, false);
    board.SetButtonLedMode(0, 1, 0, XTouchMini::ButtonLedMode::Blinking);
    EXPECT_FLOAT_EQ(board.GetEncoderValue(2, 0), 0.5f);
    EXPECT_TRUE(board.GetButton(0, 1, 0));
    EXPECT_TRUE(rig.midi.Sent().empty());
}

// The cases share one board and run in order, so each starts from the state the previous one left.
// For example, encoder 0 starts at 1; the range 2..4 lifts it to 2, which is sent as 0. Value 3 is
// then (3 - 2) / (4 - 2) = 0.5 of the way, 63.5 of 127, sent as 64.
TEST_F(XTouchMiniTest, ScriptOperationsSendWhatTheCurrentLayerShows) {
    using Blink = XTouchMini::ButtonLedMode;
    // An empty list in sent means the call must stay silent: the value did not change, the ring
    // mode does not show it, or it belongs to the layer not showing. Buttons are numbered row * 8
    // + column, so row 1, column 3 is note 11.
    struct Case {
        const char* what;
        void (*call)(XTouchMini&);
        Sends sent;
    } cases[] = {
        {"button on", [](XTouchMini& b) { b.SetButton(1, 3, 0, true, false); }, {{0x9A, 11, 127}}},
        {"same again", [](XTouchMini& b) { b.SetButton(1, 3, 0, true, true); }, {}},
        {"button off", [](XTouchMini& b) { b.SetButton(1, 3, 0, false, false); }, {{0x8A, 11, 0}}},
        {"layer B button", [](XTouchMini& b) { b.SetButton(0, 0, 1, true, false); }, {}},
        {"blinking", [](XTouchMini& b) { b.SetButtonLedMode(0, 2, 0, Blink::Blinking); }, {{0x90, 2, 2}}},
        {"normal, released", [](XTouchMini& b) { b.SetButtonLedMode(0, 2, 0, Blink::Normal); }, {{0x90, 2, 0}}},
        {"range 2..4", [](XTouchMini& b) { b.SetEncoderRange(0, 0, 2.0f, 4.0f); }, {{0xBA, 1, 0}}},
        {"value 3", [](XTouchMini& b) { b.SetEncoderValue(0, 0, 3.0f); }, {{0xBA, 1, 64}}},
        {"value 9 clamps", [](XTouchMini& b) { b.SetEncoderValue(0, 0, 9.0f); }, {{0xBA, 1, 127}}},
        {"mode All", [](XTouchMini& b) { b.SetEncoderLedMode(1, 0, RingLedMode::All); }, {{0xB0, 10, 27}}},
        {"value under All", [](XTouchMini& b) { b.SetEncoderValue(1, 0, 0.5f); }, {}},
        {"mode Value", [](XTouchMini& b) { b.SetEncoderLedMode(1, 0, RingLedMode::Value); }, {{0xBA, 2, 64}}},
        {"mode ValueBlinking",
         [](XTouchMini& b) { b.SetEncoderLedMode(1, 0, RingLedMode::ValueBlinking); },
         {{0xBA, 2, 64}, {0xB0, 10, 20}}},
        {"value under ValueBlinking",
         [](XTouchMini& b) { b.SetEncoderValue(1, 0, 1.0f); },
         {{0xBA, 2, 127}, {0xB0, 10, 26}}},
        {"mode AllBlinking",
         [](XTouchMini& b) { b.SetEncoderLedMode(1, 0, RingLedMode::AllBlinking); },
         {{0xB0, 10, 28}}},
        {"mode Off", [](XTouchMini& b) { b.SetEncoderLedMode(1, 0, RingLedMode::Off); }, {{0xB0, 10, 0}}},
        {"behaviour", [](XTouchMini& b) { b.SetEncoderBehavior(2, 0, XTouchMini::RingBehavior::Fan); }, {{0xB0, 3, 2}}},
        {"min = max = value", [](XTouchMini& b) { b.SetEncoderRange(3, 0, 1.0f, 1.0f); }, {{0xBA, 4, 0}}},
        {"layer 5 is B", [](XTouchMini& b) { b.SetEncoderValue(0, 5, 0.25f); }, {}},
        {"encoder 9 is 7", [](XTouchMini& b) { b.SetEncoderValue(9, 0, 0.0f); }, {{0xBA, 8, 0}}},
    };
    for (const Case& c : cases) {
        c.call(board);
        EXPECT_EQ(rig.midi.TakeSent(), c.sent) << c.what;
    }
    // These read the stored state behind the messages: 9 was clamped to the maximum of 4.
    EXPECT_FLOAT_EQ(Encoder(0, 0).m_control.m_value, 4.0f);
    // Layer 5 was taken as layer B, so the silent call did store its value.
    EXPECT_FLOAT_EQ(Encoder(0, 1).m_control.m_value, 0.25f);
    // A range of zero width normalises to 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(Encoder(3, 0).m_control.Normalized(), 0.0f);
    EXPECT_FLOAT_EQ(Encoder(7, 0).m_control.m_value, 0.0f);
    EXPECT_TRUE(board.GetButton(0, 0, 1));
    // Row and column 9 are clamped to the last button, row 1, column 7.
    EXPECT_TRUE(board.GetButton(9, 9, 0) == board.GetButton(1, 7, 0));
}

// No value is set beforehand: the encoder's starting value of 1 lies below the new minimum and is
// pulled up to it.
TEST_F(XTouchMiniTest, RangeFirstClampsTheValue) {
    board.SetEncoderRange(0, 0, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(Encoder(0, 0).m_control.m_value, 2.0f);
}

// The first message comes on channel 3 (0xB3) and still moves the encoder, so the channel does not
// matter. Controller 5 is layer A's encoder 4, since its encoders count from controller 1.
TEST_F(XTouchMiniTest, ControllersMoveEncodersOfTheCurrentLayer) {
    board.SetEncoderValue(4, 0, 0.0f);
    rig.midi.TakeSent();
    // Not pushed: the absolute position; a Value ring gets no override.
    EXPECT_EQ(Input({0xB3, 5, 127}), Sends{});
    EXPECT_FLOAT_EQ(Encoder(4, 0).m_control.m_value, 1.0f);
    board.SetEncoderLedMode(4, 0, RingLedMode::All);
    rig.midi.TakeSent();
    // The value goes from 1 to 1 here, yet under All the ring's override is sent again, on
    // controller 9 + 4 = 13.
    EXPECT_EQ(Input({0xB0, 5, 127}), (Sends{{0xB0, 13, 27}}));

    // Pushed, at min: a tenth of the way, shown on the ring.
    board.SetEncoderLedMode(4, 0, RingLedMode::Value);
    board.SetEncoderValue(4, 0, 0.0f);
    rig.midi.TakeSent();
    EXPECT_EQ(Input({0x90, 4, 1}), Sends{});
    EXPECT_TRUE(board.GetEncoderButton(4, 0));
    // The step leaves the value at 0.1, and 0.1 * 127 = 12.7 is sent as 13. The full controller
    // position of 127 is not taken over while the encoder is held down.
    EXPECT_EQ(Input({0xB0, 5, 127}), (Sends{{0xBA, 5, 13}}));
    EXPECT_NEAR(Encoder(4, 0).m_control.m_value, 0.1f, 1e-6f);
    EXPECT_EQ(Input({0x80, 4, 0}), Sends{});
    EXPECT_FALSE(board.GetEncoderButton(4, 0));

    // Sliders move whether or not their layer shows.
    EXPECT_EQ(Input({0xB0, 9, 0}), Sends{});
    EXPECT_FLOAT_EQ(board.GetSliderValue(0), 0.0f);
    EXPECT_FLOAT_EQ(board.GetCurrentLayerSliderValue(), 0.0f);
    // With the slider at 0 the encoder reads as its fade value and not as the 0.1 it holds: first
    // 0, then 0.25 once that is set.
    EXPECT_FLOAT_EQ(board.GetEncoderValue(4, 0), 0.0f);
    board.DevSetEncoderFadeValue(4, 0, 0.25f);
    EXPECT_FLOAT_EQ(board.GetEncoderValue(4, 0), 0.25f);

    // Controller 0 and 19 up are no controls.
    for (u8 controller : {0, 19, 127}) EXPECT_EQ(Input({0xB0, controller, 64}), Sends{}) << int(controller);
    EXPECT_EQ(board.CurrentLayer(), 0u);
}

// Touching a control of the layer not showing selects that layer and resends it whole. For an
// encoder the first touch does no more than that; a button's press is stored as well.
TEST_F(XTouchMiniTest, TheOtherLayersControlsSwitchTheBoard) {
    board.SetEncoderValue(1, 1, 0.5f);
    // Layer B's encoder 1 keeps its value; layer B is selected and resent.
    Sends sent = Input({0xB0, 12, 127});
    EXPECT_FLOAT_EQ(Encoder(1, 1).m_control.m_value, 0.5f);
    ASSERT_EQ(sent.size(), test::kLayerSends);
    EXPECT_EQ(sent[0], (Bytes{0xC0, 1}));
    EXPECT_EQ(sent[4], (Bytes{0xBA, 12, 64}));
    EXPECT_EQ(board.CurrentLayer(), 1u);

    // The cases run in order from layer B, where the encoder left the board. Program 7 and note 48
    // are outside what the board accepts, so they send nothing and the layer stays as the case
    // before set it.
    struct Case {
        Bytes message;
        u32 layer;
        size_t sends;
    } cases[] = {
        {{0xC0, 0}, 0, test::kLayerSends},
        {{0xC0, 5}, 1, test::kLayerSends},
        {{0xC0, 7}, 1, 0},
        {{0x90, 8, 0}, 0, test::kLayerSends},
        {{0x90, 48, 9}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Input(c.message).size(), c.sends) << int(c.message[0]) << " " << int(c.message[1]);
        EXPECT_EQ(board.CurrentLayer(), c.layer) << int(c.message[0]) << " " << int(c.message[1]);
    }
    // Note On 8 at velocity 0 still presses layer A's button 0.
    EXPECT_TRUE(board.GetButton(0, 0, 0));
    // Note On 47: layer B button 15, and layer B shows it pressed.
    sent = Input({0x90, 47, 100});
    // Note 47 is button 47 - 32 = 15, which is row 1, column 7. The press goes out as the last
    // message of the resent layer, not as an extra one.
    EXPECT_TRUE(board.GetButton(1, 7, 1));
    ASSERT_EQ(sent.size(), test::kLayerSends);
    EXPECT_EQ(sent.back(), (Bytes{0x9A, 31, 127}));
}

// Note 10 is layer A's button 2. Press and release both repeat the blink message, and neither
// sends a plain on or off.
TEST_F(XTouchMiniTest, APressedBlinkingButtonIsToldToBlinkAgain) {
    board.SetButtonLedMode(0, 2, 0, XTouchMini::ButtonLedMode::Blinking);
    rig.midi.TakeSent();
    EXPECT_EQ(Input({0x90, 10, 127}), (Sends{{0x90, 2, 2}}));
    EXPECT_TRUE(board.GetButton(0, 2, 0));
    EXPECT_EQ(Input({0x80, 10, 0}), (Sends{{0x90, 2, 2}}));
    EXPECT_FALSE(board.GetButton(0, 2, 0));
    // A resent layer has the blink after the button's value.
    Input({0xC0, 1});
    // Coming back from layer B makes this a change of layer, so all of A is sent. Index 17 is the
    // first button, after the selection and 16 encoder messages; the blink makes the layer one
    // message longer.
    Sends sent = Input({0xC0, 0});
    ASSERT_EQ(sent.size(), test::kLayerSends + 1);
    EXPECT_EQ(sent[17 + 2], (Bytes{0x8A, 2, 0}));
    EXPECT_EQ(sent[17 + 3], (Bytes{0x90, 2, 2}));
}

// The developer windows of that name now listed.
int ListedWindows() {
    // Tests compare counts from before and after, so other windows of the same name do no harm.
    int n = 0;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) { n += std::string(w.GetName()) == "XTouchMini"; });
    return n;
}

// Splits the board's memory from its resources: the object lives in holder, while its constructor
// is given parts. Each scope can thus be unwound on its own, in either order.
class XTouchMiniLifetime : public ::testing::Test {
protected:
    XTouchMiniLifetime() {
        midi.outNames = midi.inNames = {test::kDevicePort};
        board = holder.Get().New<XTouchMini>(parts->Get());
        midi.TakeSent();
    }

    test::FakeMidi midi;
    test::HeapScope holder{1 << 12};
    // Held by pointer so that a test can destroy the scope itself while the board still exists.
    std::unique_ptr<test::HeapScope> parts = std::make_unique<test::HeapScope>(1 << 16);
    XTouchMini* board = nullptr;
};

TEST_F(XTouchMiniLifetime, AnUnwoundConstructorScopeLeavesAStoreOfValues) {
    // Counted with the board's own window already listed, hence one fewer after the unwind.
    const int listed = ListedWindows();
    EXPECT_TRUE(midi.InputRunning());
    parts->Get().Unwind();
    EXPECT_FALSE(midi.InputRunning());
    EXPECT_EQ(ListedWindows(), listed - 1);
    // The input has stopped, so this message must reach nobody; the setters after it must work
    // without the released parts.
    midi.DeliverNow({0xB0, 1, 0});
    board->SetEncoderValue(0, 0, 0.5f);
    board->SetButton(0, 0, 0, true, false);
    board->DevSetEncoderFadeValue(0, 0, 0.3f);
    board->DevSetEncoderName(0, 0, "x");
    const char* names[] = {"a"};
    EXPECT_STREQ(board->DevSelectGroup(ArrayView<const char*>(names)), "");
    EXPECT_STREQ(board->DevSelectTweakSystem(ArrayView<const char*>(names)), "");
    EXPECT_FLOAT_EQ(board->GetEncoderValue(0, 0), 0.5f);
    EXPECT_TRUE(board->GetButton(0, 0, 0));
    EXPECT_TRUE(midi.Sent().empty());
    // The scope goes before the board does, so the board's later destruction must not reach into
    // it.
    parts.reset();
}

// The opposite order: the board goes first and stops the input, and its parts are released
// afterwards without a board to refer to.
TEST_F(XTouchMiniLifetime, ADestroyedBoardGetsNoMoreInput) {
    const int listed = ListedWindows();
    holder.Get().Unwind();
    EXPECT_FALSE(midi.InputRunning());
    midi.DeliverNow({0xB0, 1, 0});
    EXPECT_TRUE(midi.Sent().empty());
    parts->Get().Unwind();
    EXPECT_EQ(ListedWindows(), listed - 1);
}

// Three threads use one board at once: a script thread sets and reads values, a drawing thread
// shows the window, and the main thread queues device messages.
TEST(XTouchMiniThreads, InputScriptCallsAndReadersShareTheBoard) {
    test::BoardRig rig;
    XTouchMini& board = rig.Make();
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int i = 0; i < 2000; ++i) {
            board.SetEncoderValue(u32(i % 8), u32(i % 2), float(i % 100) / 100.0f);
            board.SetButton(0, u32(i % 8), 0, i % 3 == 0, false);
            (void)board.GetEncoderValue(u32(i % 8), 0);
        }
    });
    // The drawing thread: the window every frame, and a script's lists.
    XTouchMiniDevWindow& window = *board.DevWindow();
    // Opened before the drawing thread starts, so this write cannot overlap with Draw.
    window.SetOpen(true);
    std::thread drawing([&] {
        test::ImGuiHeadless gui;
        const char* names[] = {"b", "a"};
        while (!done.load()) {
            gui.Frame([&] {
                ImGuiLock lock;
                window.Draw(lock, 1.0f / 60, nullptr);
            });
            (void)board.GetButton(0, 1, 0);
            (void)board.DevSelectGroup(ArrayView<const char*>(names));
        }
    });
    // The messages sweep controllers 1 to 18, notes 0 to 47 and both layer selections, so the
    // layer changes while the other threads work.
    for (int i = 0; i < 500; ++i) {
        rig.midi.Deliver({u8(0xB0), u8(1 + i % 18), u8(i % 128)});
        rig.midi.Deliver({u8(i % 2 ? 0x90 : 0x80), u8(i % 48), 64});
        rig.midi.Deliver({0xC0, u8(i % 3 == 0)});
    }
    rig.midi.Flush();
    script.join();
    // The drawing loop ends only on this flag, so it has to be set before that thread is joined;
    // setting it after script.join() keeps drawing active for the whole of the script.
    done = true;
    drawing.join();
    EXPECT_LT(board.CurrentLayer(), 2u);
}

}  // namespace
}  // namespace tavik
