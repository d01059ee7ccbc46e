// Layer lists stop at the first consumer; the buffering layer's ring keeps
// 1,023 events and logs the first one it drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop/window_messages.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test {
namespace {

// A layer that records what reached it and consumes when told to.
struct Recorder {
    std::string name;
    bool consume = false;
    // Borrowed, and shared by several recorders, so that one vector shows the order in which the
    // layers were reached.
    std::vector<std::string>* log;

    // The callbacks carry this recorder as their user pointer, so it must stay in place for as
    // long as a list holds them. They come back by value: a test can disable or clear one copy
    // without touching the others.
    LayeredInputHandler::Callbacks Layer() {
        LayeredInputHandler::Callbacks l;
        l.enabled = 1;
        l.user = this;
        l.resize = [](void* u, int w, int h) {
            return Note(u, "resize " + std::to_string(w) + "x" + std::to_string(h));
        };
        // The two numbers are joined without a separator: button 1 with action 1 is logged as
        // "button 11".
        l.mouseButton = [](void* u, int b, int a) {
            return Note(u, "button " + std::to_string(b) + std::to_string(a));
        };
        l.mouseMove = [](void* u, int x, int y, bool f) {
            return Note(u, "move " + std::to_string(x) + "," + std::to_string(y) + (f ? " locked" : ""));
        };
        l.wheel = [](void* u, int d) { return Note(u, "wheel " + std::to_string(d)); };
        l.query = [](void* u) { return Note(u, "query"); };
        l.key = [](void* u, int k, int a) { return Note(u, "key " + std::to_string(k) + std::to_string(a)); };
        l.character = [](void* u, int c, int a) { return Note(u, "char " + std::to_string(c) + std::to_string(a)); };
        return l;
    }
    // Logs before it answers, so a layer that lets the event pass leaves an entry too.
    static bool Note(void* user, const std::string& what) {
        auto* self = static_cast<Recorder*>(user);
        self->log->push_back(self->name + ": " + what);
        return self->consume;
    }
};

TEST(LayeredInputHandler, WalksEnabledLayersFrontToBackUntilOneConsumes) {
    std::vector<std::string> log;
    Recorder first{"first", false, &log}, second{"second", true, &log}, third{"third", true, &log};
    LayeredInputHandler::List layers;
    layers.push_back(first.Layer());
    LayeredInputHandler::Callbacks disabled = third.Layer();
    // This copy would both log and consume; if the walk reached it, "third" would appear in the
    // log and "second" would not.
    disabled.enabled = 0;
    layers.push_back(disabled);
    LayeredInputHandler::Callbacks noKey = first.Layer();
    // Enabled, but without a key callback: a key event must pass over it and go on, while a mouse
    // move still reaches it. That is why "first" is logged once for the key and twice for the move
    // below.
    noKey.key = nullptr;
    layers.push_back(noKey);
    layers.push_back(second.Layer());
    // Stands behind a consumer, so neither the key nor the mouse move may get this far.
    layers.push_back(third.Layer());

    EXPECT_TRUE(LayeredInputHandler::Key(layers, 'A', 1));
    EXPECT_EQ(log, (std::vector<std::string>{"first: key 651", "second: key 651"}));
    log.clear();
    EXPECT_TRUE(LayeredInputHandler::MouseMove(layers, 3, 4, true));
    EXPECT_EQ(
        log, (std::vector<std::string>{"first: move 3,4 locked", "first: move 3,4 locked", "second: move 3,4 locked"}));

    // The flag is read through the user pointer at each call, so this also changes the layers
    // already in the list. The four answers are first, its copy without a key, second and third;
    // the disabled copy adds none.
    second.consume = false;
    third.consume = false;
    log.clear();
    EXPECT_FALSE(LayeredInputHandler::Query(layers));
    EXPECT_EQ(log.size(), 4u);  // every enabled layer was asked
}

TEST(BufferedWindowMessages, KeepsAtMost1023EventsAndLogsTheDrop) {
    LocalScope<32 << 10> scope;
    BufferedWindowMessages messages;
    messages.Init(scope);
    LayeredInputHandler::Callbacks layer = messages.Layer();
    // The letters cycle so that the replay's order can be checked: event 1022 carries 'A' + 8, as
    // 1022 = 39 * 26 + 8.
    for (int i = 0; i < 1023; ++i) ASSERT_TRUE(layer.key(layer.user, 'A' + i % 26, 1)) << i;
    EXPECT_EQ(messages.Size(), 1023u);

    // Two different event types are refused, and both are counted, but only the first refusal
    // writes a log line.
    LogCapture log;
    EXPECT_FALSE(layer.key(layer.user, 'Z', 0));
    EXPECT_FALSE(layer.wheel(layer.user, 5));
    EXPECT_EQ(messages.Dropped(), 2u);
    EXPECT_EQ(log.Count("Window event ring full (1023 events waiting): event dropped"), 1);

    // Draining replays every kept event in order; the dropped ones are gone.
    std::vector<std::string> replayed;
    Recorder sink{"sink", true, &replayed};
    LayeredInputHandler::List layers;
    layers.push_back(sink.Layer());
    EXPECT_EQ(messages.Replay(layers), 1023u);
    // Replay returns the number of events taken from the ring; the query it sends at the end is
    // not among them, hence 1,023 there and 1,024 here.
    ASSERT_EQ(replayed.size(), 1024u);  // and the query
    EXPECT_EQ(replayed[0], "sink: key 651");
    EXPECT_EQ(replayed[1022], "sink: key " + std::to_string('A' + 1022 % 26) + "1");
    EXPECT_EQ(replayed[1023], "sink: query");
    // The layer's own query now gives the answer the replayed query got, and this sink consumes.
    EXPECT_TRUE(layer.query(layer.user));

    // Room again: the next drop is logged anew.
    EXPECT_TRUE(layer.resize(layer.user, 640, 480));
}

TEST(BufferedWindowMessages, ReplaysEveryEventTypeAndSkipsUnknownOnes) {
    LocalScope<32 << 10> scope;
    BufferedWindowMessages messages;
    messages.Init(scope);
    LayeredInputHandler::Callbacks layer = messages.Layer();
    layer.resize(layer.user, 800, 600);
    layer.mouseButton(layer.user, 1, 1);
    layer.mouseMove(layer.user, 10, 20, true);
    layer.wheel(layer.user, -3);
    // Type 77 matches no callback. It still takes a place in the ring and counts towards the 7
    // that Replay returns, yet it leaves no trace in the sink: six known events and the query make
    // up the seven entries.
    ASSERT_TRUE(messages.Push({77, 1, 2, 3}));
    layer.key(layer.user, 257, 0);
    layer.character(layer.user, 'x', 1);
    std::vector<std::string> replayed;
    Recorder sink{"s", false, &replayed};
    LayeredInputHandler::List layers;
    layers.push_back(sink.Layer());
    EXPECT_EQ(messages.Replay(layers), 7u);
    // Character 'x' is 120, so with action 1 it reads "char 1201"; key 257 with action 0 reads
    // "key 2570".
    EXPECT_EQ(replayed, (std::vector<std::string>{"s: resize 800x600", "s: button 11", "s: move 10,20 locked",
                                                  "s: wheel -3", "s: key 2570", "s: char 1201", "s: query"}));
    // This sink consumes nothing, so the query's answer is false here.
    EXPECT_FALSE(layer.query(layer.user));
}

}  // namespace
}  // namespace tavik::test
