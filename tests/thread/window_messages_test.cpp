#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support.h"
#include "tavik/core/layered_input.h"

namespace tavik {
namespace {

// The window thread queues while the input task replays: every event
// arrives once and in order, across many wraps of the ring.
TEST(WindowMessageQueueThreads, ProducerAndConsumerKeepOrder) {
    test::Watchdog watchdog;
    test::HeapScope scope;
    WindowMessageQueue queue(scope);
    constexpr int kEvents = 20000;

    struct Seen {
        std::vector<int> keys;
    } seen;
    LayeredInputHandler::Layers layers;
    LayeredInputHandler::Callbacks sink;
    sink.user = &seen;
    sink.key = [](void* u, int k, int) {
        static_cast<Seen*>(u)->keys.push_back(k);
        return true;
    };
    layers.push_back(sink);

    std::thread window([&] {
        LayeredInputHandler::Callbacks feed = queue.Layer();
        for (int i = 0; i < kEvents;) {
            if (feed.key(feed.user, i, 1))
                ++i;
            else
                std::this_thread::yield();  // full: wait for the reader
        }
    });
    for (int rounds = 0; int(seen.keys.size()) < kEvents && rounds < 10000000; ++rounds) {
        if (!queue.Replay(layers)) std::this_thread::yield();
    }
    window.join();
    ASSERT_EQ(seen.keys.size(), size_t(kEvents));
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(seen.keys[i], i);
}

}  // namespace
}  // namespace tavik
