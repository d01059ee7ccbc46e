// The board through the real library: two virtual ports under the device's
// client name stand for the device. Skipped where the ALSA sequencer does
// not open.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tavik/midi/xtouch_mini.h"
#include "thread/support.h"

namespace tavik {
namespace {

TEST(XTouchMiniRtMidi, TheBoardTalksToTheDeviceThroughTheLibrary) {
    std::unique_ptr<RtMidiOut> deviceOut;
    std::unique_ptr<RtMidiIn> deviceIn;
    try {
        deviceOut = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "X-TOUCH MINI");
        deviceIn = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "X-TOUCH MINI");
        deviceOut->openVirtualPort("controls");
        deviceIn->openVirtualPort("leds");
    } catch (const RtMidiError& error) {
        GTEST_SKIP() << "no ALSA sequencer: " << error.what();
    }
    test::HeapScope scope{1 << 16};
    XTouchMini* board = scope.Get().New<XTouchMini>(scope.Get());

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<std::vector<u8>> received;
    std::vector<u8> message;
    while (received.size() < 66 && Clock::now() < deadline) {
        deviceIn->getMessage(&message);
        if (message.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            received.push_back(message);
    }
    ASSERT_EQ(received.size(), 66u);
    EXPECT_EQ(received.front(), (std::vector<u8>{0xC0, 1}));
    EXPECT_EQ(received[33], (std::vector<u8>{0xC0, 0}));

    board->SetEncoderValue(0, 0, 0.5f);
    const std::vector<u8> turn = {0xB0, 1, 0};
    deviceOut->sendMessage(&turn);
    while (board->GetLayer(0).m_encoders[0].m_control.m_value != 0.0f && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(board->GetLayer(0).m_encoders[0].m_control.m_value, 0.0f);
    scope.Get().Unwind();
}

// Whether or not a sequencer opens, a board without its device is a store
// of values.
TEST(XTouchMiniRtMidi, WithoutTheDeviceTheBoardKeepsItsValues) {
    test::HeapScope scope{1 << 16};
    XTouchMini* board = scope.Get().New<XTouchMini>(scope.Get());
    board->SetEncoderRange(1, 1, 0.0f, 10.0f);
    board->SetEncoderValue(1, 1, 7.0f);
    EXPECT_FLOAT_EQ(board->GetEncoderValue(1, 1), 7.0f);
    scope.Get().Unwind();
}

}  // namespace
}  // namespace tavik
