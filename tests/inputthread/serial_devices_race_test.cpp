// The serial device set between the web host's thread (connections come,
// speak and go) and the game's (poll, public copy, feedback pass): the
// device lock and each WebSocket port's lock keep them apart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os_serial.h"
#include "input/serial_devices_posix.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/input/controller_feedback.h"
#include "thread/support.h"

namespace tavik {
namespace {

void NoPorts(std::vector<os::SerialPortName>& out) { out.clear(); }

void Say(OisConnection* c, const std::string& bytes) {
    auto* data = static_cast<u8*>(AlignedMalloc(bytes.size(), 8, memory_tags::kEngineCore));
    memcpy(data, bytes.data(), bytes.size());
    c->port->Received(data, u32(bytes.size()));
}

TEST(SerialDevicesRace, ConnectionsComeAndGoWhileTheGamePollsAndFeedsBack) {
    test::Watchdog watchdog(120);
    os::SetSerialPortListerForTest(&NoPorts);
    test::HeapScope scope(4 << 20);
    auto* set = static_cast<SerialDevicesPosix*>(SerialDevices::New(scope.Get()));
    os::SetSerialPortListerForTest(nullptr);
    Atomic done{0};
    constexpr int kRounds = 200;
    constexpr int kConnections = 4;

    // The game: two threads in all, this one and the host's.
    std::thread game([&] {
        auto feedback = std::make_unique<ControllerFeedback>();
        while (done == 0) {
            set->Poll(0.016f, nullptr);
            set->CopyPublicState(0.0f);
            for (u32 i = 0; i < SerialDevices::kMaxSlots; ++i)
                if (set->m_valid[i])
                    set->m_states[i].outputButtons[0] = set->m_states[i].outputButtons[0] ? 0.0f : 1.0f;
            set->SendFeedback(*feedback);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        OisConnection* open[kConnections] = {};
        for (OisConnection*& c : open) {
            c = reinterpret_cast<OisConnection*>(
                SerialDevicesPosix::Connect(nullptr, nullptr, set, &set->GetInputSocketHandler()));
            ASSERT_NE(c, nullptr);
            Say(c, "SYN=2\nNOB=Lamp,1\nNIB=Lamp,2\nACT\n1=1\n");
        }
        for (OisConnection* c : open) {
            std::vector<OisWebsocketPort::Frame> frames;
            c->port->TakeFramesToSend(frames);
            OisWebsocketPort::FreeFrames(frames);
            Say(c, "1=0\n");
        }
        for (OisConnection* c : open) SerialDevicesPosix::OnClosed(nullptr, &c->functions, nullptr);
    }
    done = 1;
    game.join();
    for (const SerialDevicesPosix::Device& d : set->m_devices) EXPECT_TRUE(d.Free());
}

}  // namespace
}  // namespace tavik
