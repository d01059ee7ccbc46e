#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/os_window.h"
#include "support/harness.h"
#include "tavik/core/layered_input.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/input/game_input_devices.h"
#include "thread/support.h"

namespace tavik {
namespace {

// A layer that records what reaches it and consumes what it is told to.
struct Recorder {
    std::string name;
    std::vector<std::string>* trace;
    bool consumeKeys = false;
    bool wants = false;

    LayeredInputHandler::Callbacks Layer() {
        LayeredInputHandler::Callbacks c;
        c.user = this;
        c.key = [](void* u, int k, int a) {
            auto* r = static_cast<Recorder*>(u);
            r->trace->push_back(r->name + " key " + std::to_string(k) + "/" + std::to_string(a));
            return r->consumeKeys;
        };
        c.mouseMove = [](void* u, int x, int y, bool f) {
            auto* r = static_cast<Recorder*>(u);
            r->trace->push_back(r->name + " move " + std::to_string(x) + "," + std::to_string(y) +
                                (f ? " locked" : ""));
            return false;
        };
        c.query = [](void* u) { return static_cast<Recorder*>(u)->wants; };
        return c;
    }
};

TEST(LayeredInput, DispatchWalksEnabledLayersUntilOneConsumes) {
    std::vector<std::string> trace;
    Recorder a{"a", &trace}, b{"b", &trace}, c{"c", &trace};
    b.consumeKeys = true;
    LayeredInputHandler::Layers layers;
    layers.push_back(a.Layer());
    layers.push_back(b.Layer());
    layers.push_back(c.Layer());
    EXPECT_TRUE(LayeredInputHandler::Key(layers, 'A', 1));
    EXPECT_EQ(trace, (std::vector<std::string>{"a key 65/1", "b key 65/1"}));

    trace.clear();
    layers[1].enabled = 0;
    EXPECT_FALSE(LayeredInputHandler::Key(layers, 'A', 0));
    EXPECT_EQ(trace, (std::vector<std::string>{"a key 65/0", "c key 65/0"}));
    EXPECT_FALSE(LayeredInputHandler::Wheel(layers, 3)) << "no layer has the callback";

    EXPECT_FALSE(LayeredInputHandler::Query(layers));
    c.wants = true;
    EXPECT_TRUE(LayeredInputHandler::Query(layers));
}

TEST(WindowMessageQueue, HoldsOneEventLessThanItsSlotsAndLogsTheDrop) {
    test::HeapScope scope;
    WindowMessageQueue queue(scope);
    LayeredInputHandler::Callbacks layer = queue.Layer();
    for (u32 i = 0; i < WindowMessageQueue::kCapacity - 1; ++i) ASSERT_TRUE(layer.key(layer.user, 'A', int(i & 1)));
    test::LogCapture log;
    EXPECT_FALSE(layer.key(layer.user, 'B', 1)) << "a dropped event is not reported consumed";
    EXPECT_FALSE(layer.wheel(layer.user, 1));
    EXPECT_EQ(log.Count("Window message queue full"), 1) << "one line per run of drops";

    WindowMessage m;
    ASSERT_TRUE(queue.Pop(&m));
    EXPECT_EQ(m.type, u32(WindowMessage::kKey));
    EXPECT_TRUE(layer.key(layer.user, 'C', 1)) << "room again after one read";
    EXPECT_FALSE(layer.key(layer.user, 'D', 1));
    EXPECT_EQ(log.Count("Window message queue full"), 2);
    u32 count = 1;
    WindowMessage last{};
    while (queue.Pop(&m)) {
        last = m;
        ++count;
    }
    EXPECT_EQ(count, WindowMessageQueue::kCapacity);
    EXPECT_EQ(last.a, 'C');
}

class GameInputDevicesTest : public ::testing::Test {
protected:
    GameInputDevicesTest() {
        OsWindowParams params;
        params.width = 320;
        params.height = 200;
        params.system = WindowSystemKind::Headless;
        window = OsWindow::New(scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{});
        devices = scope.Get().New<GameInputDevices>(scope, *window);
    }
    ~GameInputDevicesTest() override {
        scope.Get().Unwind();
        os::GetHeadlessScreen().Reset();
    }

    // The GUI layer in front of the devices, as the game lists them.
    LayeredInputHandler::Layers GuiLayers() {
        LayeredInputHandler::Layers layers;
        layers.push_back(gui.Layer());
        return layers;
    }
    // One input task's poll and publication; the keyboard's state then.
    const KeyboardState& PollKeyboard() {
        devices->Poll(nullptr, 0.f);
        devices->UpdatePublicState(0.f, 1.f);
        FutexLock lock(devices->GetLock());
        const KeyboardState* keyboard = nullptr;
        devices->GetConnectedDevices(&keyboard, nullptr);
        return *keyboard;
    }

    test::HeapScope scope;
    OsWindow* window = nullptr;
    GameInputDevices* devices = nullptr;
    WindowMessageQueue queue{scope};
    std::vector<std::string> trace;
    Recorder gui{"gui", &trace};
    LayeredInputHandler::Callbacks feed = queue.Layer();
};

TEST_F(GameInputDevicesTest, ReplayStopsAtTheFirstConsumerAndKeepsOrder) {
    LayeredInputHandler::Layers layers = GuiLayers();
    feed.key(feed.user, 'W', 1);
    feed.mouseMove(feed.user, 10, 20, true);
    queue.Push({99, 1, 2, 3});  // an unknown type is skipped
    feed.key(feed.user, 'S', 1);
    EXPECT_FALSE(devices->ReplayWindowMessages(layers, queue));
    EXPECT_EQ(trace, (std::vector<std::string>{"gui key 87/1", "gui move 10,20 locked", "gui key 83/1"}));
    EXPECT_EQ(layers.size(), 1u) << "the devices' layer is taken off again";

    EXPECT_EQ(PollKeyboard().keys['W'], 1);
    {
        FutexLock lock(devices->GetLock());
        const KeyboardState* keyboard = nullptr;
        const MouseState* mouse = nullptr;
        devices->GetConnectedDevices(&keyboard, &mouse);
        ASSERT_TRUE(keyboard && mouse);
        EXPECT_EQ(keyboard->presses['S'], 1u);
        EXPECT_EQ(mouse->x, 10);
        rde::vector<u64> ids;
        devices->GetConnectedDevices(ids);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0] >> 61, InputDeviceClass::Keyboard);
        EXPECT_EQ(ids[1] >> 61, InputDeviceClass::Mouse);
    }

    // The GUI takes the keyboard: the devices no longer see keys.
    trace.clear();
    gui.consumeKeys = true;
    feed.key(feed.user, 'X', 1);
    devices->ReplayWindowMessages(layers, queue);
    const KeyboardState& keyboard = PollKeyboard();
    EXPECT_EQ(keyboard.keys['X'], 0);
    EXPECT_EQ(keyboard.presses['S'], 0u) << "presses count per poll";
}

TEST_F(GameInputDevicesTest, ReplayStoresTheQueryAnswerAndReportsQuit) {
    LayeredInputHandler::Layers layers = GuiLayers();

    gui.wants = true;
    devices->ReplayWindowMessages(layers, queue);
    EXPECT_TRUE(feed.query(feed.user)) << "the window thread reads the list's answer back";
    gui.wants = false;
    devices->ReplayWindowMessages(layers, queue);
    EXPECT_FALSE(feed.query(feed.user));

    queue.Quit() = 1;
    EXPECT_TRUE(devices->ReplayWindowMessages(layers, queue));
}

}  // namespace
}  // namespace tavik
