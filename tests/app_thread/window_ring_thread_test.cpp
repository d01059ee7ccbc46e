// The window-event ring between its one producer (the window thread) and its
// one consumer (the input task): nothing lost while there is room, order kept.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "loop/window_messages.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

TEST(BufferedWindowMessagesThreads, ProducerAndConsumerKeepTheOrder) {
    Watchdog watchdog;
    LocalScope<32 << 10> scope;
    BufferedWindowMessages messages;
    messages.Init(scope);
    constexpr int kEvents = 20000;
    std::thread producer([&] {
        LayeredInputHandler::Callbacks layer = messages.Layer();
        for (int i = 0; i < kEvents;) {
            // A full ring refuses (and logs); the window thread tries the next event.
            if (messages.Size() < BufferedWindowMessages::kCapacity - 1) {
                ASSERT_TRUE(layer.mouseMove(layer.user, i, -i, (i & 1) != 0));
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<int> seen;
    seen.reserve(kEvents);
    while (int(seen.size()) < kEvents) {
        WindowEvent e;
        if (!messages.Pop(e)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(e.type, WindowEventType::MouseMove);
        ASSERT_EQ(e.b, -e.a);
        ASSERT_EQ(e.flag, u32(e.a & 1));
        seen.push_back(e.a);
    }
    producer.join();
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_EQ(messages.Dropped(), 0u);
}

}  // namespace
}  // namespace tavik::test
