/*
 * Exercises the path from window messages and fake devices to the state the game reads. Events go
 * through WindowMessageQueue into AddLayer(), which walks the caller's layers first and the
 * devices' own layer last. Poll() and UpdatePublicState() then publish the frame, and
 * StatePollReset() ends it by clearing the press counts. VR hands take a separate way: a writer
 * fills VrHandsShared and Poll() collects from it, while feedback flows back through the same
 * record as a haptic pulse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os_window.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "support/input_rig.h"
#include "tavik/core/layered_input.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/serial_devices.h"
#include "tavik/input/vr_hands_devices.h"
#include "thread/support.h"
#include "thread/test_pool.h"
#include "xinput/xinput.h"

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
        // Hands out the raw this, so the recorder must keep its address and outlive the list that
        // holds the layer.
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
        // Callbacks not set here stay empty, and the walk treats such a layer as not consuming,
        // which is why Wheel() below returns false.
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
    // A disabled layer is skipped and its consumeKeys with it, so the key now reaches c and is
    // reported unconsumed.
    layers[1].enabled = 0;
    EXPECT_FALSE(LayeredInputHandler::Key(layers, 'A', 0));
    EXPECT_EQ(trace, (std::vector<std::string>{"a key 65/0", "c key 65/0"}));
    EXPECT_FALSE(LayeredInputHandler::Wheel(layers, 3)) << "no layer has the callback";

    EXPECT_FALSE(LayeredInputHandler::Query(layers));
    c.wants = true;
    EXPECT_TRUE(LayeredInputHandler::Query(layers));
}

// The queue is full at kCapacity - 1 events. The order of steps matters: fill it, overflow twice,
// free one slot, fill it again and overflow once more, so that two separate runs of drops are
// logged.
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
    // C went in and ended the first run of drops, so losing D starts a second one and logs a
    // second line.
    EXPECT_FALSE(layer.key(layer.user, 'D', 1));
    EXPECT_EQ(log.Count("Window message queue full"), 2);
    // Starts at 1 for the message popped above. After it kCapacity - 2 were left, C made kCapacity
    // - 1, and these plus the first give kCapacity.
    u32 count = 1;
    WindowMessage last{};
    while (queue.Pop(&m)) {
        last = m;
        ++count;
    }
    EXPECT_EQ(count, WindowMessageQueue::kCapacity);
    EXPECT_EQ(last.a, 'C');
}

// Runs the device aggregate as the controller task does, with feed as the window thread's end of
// the queue and vrHands as the runtime's. Frame() and Reset() are separate so that a test can look
// at presses and edges before they are cleared.
class GameInputDevicesTest : public ::testing::Test {
public:
    GameInputDevicesTest() {
        window = test::NewHeadlessWindow(scope);
        devices = scope.Get().New<GameInputDevices>(scope, *window, vrHands);
    }
    ~GameInputDevicesTest() override { scope.Get().Unwind(); }

    // The GUI layer in front of the devices, as the game lists them.
    LayeredInputHandler::Layers GuiLayers() {
        LayeredInputHandler::Layers layers;
        layers.push_back(gui.Layer());
        return layers;
    }
    Futex& Lock() { return devices->GetBasicInputs().GetFutex(); }
    bool AddLayer(LayeredInputHandler::Layers& layers, bool* wants = nullptr) {
        FutexLock lock(Lock());
        return devices->AddLayer(layers, queue, wants);
    }
    // One frame of the controller task: poll, publish, then the reset.
    void Frame(float x = 0.0f) {
        FutexLock lock(Lock());
        // Poll() gathers and UpdatePublicState() publishes, both under one hold of the lock, so
        // that no reader taking it sees the step between them.
        devices->Poll(x);
        devices->UpdatePublicState(x);
    }
    void Reset() {
        FutexLock lock(Lock());
        devices->StatePollReset();
    }
    const BufferedInput& Basic() { return devices->GetBasicInputs().Input(); }

    FakeInputSource source;
    test::KitsOnSource kits{source};
    VrHandsShared vrHands;  // the VR runtime's side
    test::HeapScope scope;
    OsWindow* window = nullptr;
    GameInputDevices* devices = nullptr;
    WindowMessageQueue queue{scope};
    std::vector<std::string> trace;
    Recorder gui{"gui", &trace};
    // Initialised from queue, so it has to be declared after it.
    LayeredInputHandler::Callbacks feed = queue.Layer();
};

TEST_F(GameInputDevicesTest, AddLayerStopsAtTheFirstConsumerAndKeepsOrder) {
    LayeredInputHandler::Layers layers = GuiLayers();
    feed.key(feed.user, 'W', 1);
    feed.mouseMove(feed.user, 10, 20, true);
    queue.Push({99, 1, 2, 3});  // an unknown type is skipped
    feed.key(feed.user, 'S', 1);
    EXPECT_FALSE(AddLayer(layers));
    EXPECT_EQ(trace, (std::vector<std::string>{"gui key 87/1", "gui move 10,20 locked", "gui key 83/1"}));
    EXPECT_EQ(layers.size(), 1u) << "the devices' layer is taken off again";
    EXPECT_EQ(Basic().keys['W'], 1);
    EXPECT_EQ(Basic().keyPresses['S'], 1u);
    EXPECT_EQ(Basic().mouseX, 10);
    EXPECT_TRUE(Basic().mouseLocked);

    // The GUI takes the keyboard: the devices no longer see keys.
    trace.clear();
    gui.consumeKeys = true;
    feed.key(feed.user, 'X', 1);
    AddLayer(layers);
    // Clears the press counts and leaves the held state: S loses its count, while W has had no
    // release and stays 1.
    Reset();
    EXPECT_EQ(Basic().keys['X'], 0);
    EXPECT_EQ(Basic().keyPresses['S'], 0u) << "presses count until the reset";
    EXPECT_EQ(Basic().keys['W'], 1) << "held keys stay held";
}

TEST_F(GameInputDevicesTest, AddLayerHandsBackTheQueryAnswerAndReportsQuit) {
    LayeredInputHandler::Layers layers = GuiLayers();
    bool wants = false;
    gui.wants = true;
    AddLayer(layers, &wants);
    EXPECT_TRUE(wants);
    // AddLayer() leaves the list's answer in the queue, so the window thread's layer can answer
    // without walking the list.
    EXPECT_TRUE(feed.query(feed.user)) << "the window thread reads the list's answer back";
    gui.wants = false;
    AddLayer(layers, &wants);
    EXPECT_FALSE(wants);
    EXPECT_FALSE(feed.query(feed.user));

    queue.Quit() = 1;
    EXPECT_TRUE(AddLayer(layers));
}

TEST_F(GameInputDevicesTest, ListsEachConnectedClassOnce) {
    Frame();
    {
        FutexLock lock(Lock());
        rde::vector<UserInputDeviceId> ids;
        // The first flag asks for the keyboard and the second for the mouse; both are left out
        // unless asked for, while other classes are listed when connected.
        devices->GetConnectedDevices(ids, false, false, nullptr);
        EXPECT_EQ(ids.size(), 0u) << "nothing connected, nothing asked for";
        devices->GetConnectedDevices(ids, true, true, nullptr);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_STREQ(ids[0].name.c_str(), "Keyboard");
        EXPECT_EQ(ids[1].deviceClass, InputDeviceClass::Mouse);
    }

    source.Plug(test::PadCaps(), "Pad one");
    source.Plug(test::PadCaps(), "Pad two");
    source.Plug(test::WheelCaps(), "Wheel");
    // Bound before the poll that fills it; the slot keeps its address, so the pointer comparison
    // below holds.
    const JoystickState& wheel = devices->Joysticks().m_states[0];
    Frame();
    ASSERT_TRUE(devices->Gamepads().Connected(1));
    // As the serial set's copy leaves a connected device.
    JoystickState& box = devices->Serial().m_states[0];
    box.vendorId = 0x046D;
    box.productId = 0xC29B;
    box.name = "Box";
    devices->Serial().m_valid[0] = 1;

    FutexLock lock(Lock());
    rde::vector<UserInputDeviceId> ids;
    devices->GetConnectedDevices(ids, false, true, nullptr);
    // Mouse, one entry for both pads, the wheel and the box. Wheel and box share their vendor and
    // product ids but are not merged.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_STREQ(ids[1].name.c_str(), "Gamepad") << "two pads, one entry";
    EXPECT_EQ(ids[1].deviceClass, InputDeviceClass::Gamepad);
    EXPECT_STREQ(ids[2].name.c_str(), "Wheel");
    EXPECT_EQ(ids[2].vendorId, 0x046Du);
    EXPECT_STREQ(ids[3].name.c_str(), "Box");
    rde::vector<u64> keys;
    devices->GetDeviceKeys(keys, true, false);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], DeviceClassKey(InputDeviceClass::Keyboard));
    EXPECT_EQ(keys[1], DeviceClassKey(InputDeviceClass::Gamepad));
    // Vendor id 0x046D in the upper half, product id 0xC29B in the lower. The box has the same key
    // and still takes a fourth place.
    EXPECT_EQ(keys[2], 0x0000046D0000C29Bu);
    EXPECT_EQ(devices->FindJoystickState(0x046D, 0xC29B), &wheel) << "joysticks before serial slots";
    // An invalid slot is skipped, so the same ids now lead to the serial device.
    devices->Joysticks().m_valid[0] = 0;
    EXPECT_EQ(devices->FindJoystickState(0x046D, 0xC29B), &box);
    EXPECT_EQ(devices->FindJoystickState(1, 2), nullptr);
    EXPECT_EQ(devices->FindVrHandsByName("Vive"), nullptr);
    EXPECT_EQ(devices->FindVrHandsByKey(VrHandsDeviceKey("Vive")), nullptr);
}

TEST_F(GameInputDevicesTest, TheDatabaseNamesANewDeviceAfterTheLiveOne) {
    InputDeviceCaps caps = test::WheelCaps();
    caps.vendorId = 0x1234;
    caps.productId = 0x0001;
    source.Plug(caps, "Pro Racer USB");
    Frame();
    JoystickDatabase& db = *scope.Get().New<JoystickDatabase>(scope, "");
    FutexLock lock(Lock());
    EXPECT_STREQ(db.GetDeviceName(0x0000123400000001u, devices->LiveDevices()), "Pro Racer USB");
    // No live device has product id 2, so the name is made from the ids in hex, padded to four
    // digits.
    EXPECT_STREQ(db.GetDeviceName(0x0000123400000002u, devices->LiveDevices()), "1234 / 0002");
    rde::vector<UserInputDeviceId> ids;
    devices->GetConnectedDevices(ids, false, false, &db);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_STREQ(ids[0].name.c_str(), "Pro Racer USB");
}

TEST_F(GameInputDevicesTest, MouseDeltasSmooth) {
    LayeredInputHandler::Layers layers;
    auto move = [&](int x, bool enabled) {
        feed.mouseMove(feed.user, x, 0, enabled);
        AddLayer(layers);
    };
    move(0, true);
    Reset();
    move(10, true);
    Frame(0.0f);
    EXPECT_EQ(Basic().smoothedMouseDx, 10.0f) << "x = 0: the raw value";
    Reset();
    move(14, true);
    Frame(1.0f);
    // The raw delta is 14 - 10 = 4. With x = 1 old and new weigh half each: 0.5 * 4 + 0.5 * 10 =
    // 7.
    EXPECT_EQ(Basic().smoothedMouseDx, 7.0f) << "half the raw 4, half the old 10";
    Reset();

    // Disabled, the smoothed value decays by e each update and snaps to 0.
    move(14, false);
    float last = Basic().smoothedMouseDx;
    int updates = 0;
    while (Basic().smoothedMouseDx != 0.0f && updates < 100) {
        Frame(1.0f);
        Reset();
        ++updates;
        const float now = Basic().smoothedMouseDx;
        if (now != 0.0f) {
            EXPECT_EQ(now, last * 0.5f);
        }
        last = now;
    }
    EXPECT_EQ(Basic().smoothedMouseDx, 0.0f);
    // 7 / 2^12 is about 0.0017 and is kept; 7 / 2^13 is about 0.00085 and becomes 0.
    EXPECT_EQ(updates, 13) << "7 halves below 0.001 at the 13th update";
    EXPECT_EQ(Basic().previousMouseDx, 0);
}

TEST_F(GameInputDevicesTest, FeedbackOffAPoolIsDoneOnReturn) {
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    // The button press gives the pad a new packet, without which its vibration would be left as it
    // is.
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    Frame();
    ControllerFeedback feedback;
    feedback.effects[0].active = 1;
    feedback.effects[0].skid = 1000;
    // An old count of 7 must not survive: the call sets the counter itself, and off a pool the
    // work is done before it returns.
    Atomic working{7};
    devices->SendFeedback(scope, 0.0f, feedback, &working);
    EXPECT_EQ(int(working), 0);
    EXPECT_TRUE(source.Effects(pad)[0].playing) << "the pad rumbles";

    test::ExpectAssertions asserts;
    // The counter is required; a null one trips an assertion that names it, which asserts collects
    // here.
    devices->SendFeedback(scope, 0.0f, feedback, nullptr);
    EXPECT_TRUE(asserts.Saw("working"));
}

// Poll and feedback from a worker of a pool with two named workers: the four
// classes run as jobs and the counter reaches 0.
TEST_F(GameInputDevicesTest, PollAndFeedbackOnAPool) {
    test::Watchdog watchdog(60);
    test::TestPool pool(2);
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    test::Send(source, pad, {{EV_ABS, ABS_RZ, 255}});

    // Lives until the end of the test, as the job and the feedback jobs it starts use it from
    // other threads. working starts at -1 so that the wait below can't take work not yet started
    // for finished.
    struct Work {
        GameInputDevicesTest* self;
        ControllerFeedback feedback;
        Atomic working{-1};
        Atomic polled{0};
        test::HeapScope frame;
    };
    VrHandsFrame hands;
    hands.modelName = "Knuckles";
    vrHands.Write(hands);
    auto work = std::make_unique<Work>();
    work->self = this;
    work->feedback.effects[0].active = 1;
    work->feedback.effects[0].steeringTorque = 1000;
    JobPool::Job job;
    job.data = work.get();
    job.fn = [](void* data, internal::ThreadId*) {
        auto* w = static_cast<Work*>(data);
        w->self->Frame();
        w->polled = 1;
        w->self->devices->SendFeedback(w->frame, 0.0f, w->feedback, &w->working);
    };
    pool.Get().PushJob(job);
    for (int i = 0; i < 20000 && (work->polled == 0 || work->working != 0); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_EQ(int(work->polled), 1);
    EXPECT_EQ(int(work->working), 0);
    EXPECT_FLOAT_EQ(devices->Gamepads().State(0).rightTrigger, 1.0f);
    // Torque 1000 gives 5 percent of 65535, which is 3276.75, cut to 3276.
    EXPECT_EQ(source.Effects(pad)[0].effect.strong, 3276);
    EXPECT_TRUE(devices->VrHands().IsValid(0)) << "the VR hands job ran";
}

// One runtime frame of a Vive with button 3 and axis 0 as given.
VrHandsFrame ViveFrame(bool held, bool pressed, bool released, float axis) {
    VrHandsFrame f;
    f.model = VrHandsState::kVive;
    f.modelName = "Vive";
    f.axes[0] = axis;
    if (held) f.held.Set(3);
    if (pressed) f.pressed.Set(3);
    if (released) f.released.Set(3);
    return f;
}

TEST_F(GameInputDevicesTest, VrHandsAreListedFromTheRuntimesFirstWrite) {
    source.Plug(test::PadCaps(), "Pad");
    // Asks for the keyboard and not for the mouse, and copies the names out before the lock and
    // the ids go away.
    auto listed = [&] {
        FutexLock lock(Lock());
        rde::vector<UserInputDeviceId> ids;
        devices->GetConnectedDevices(ids, true, false, nullptr);
        std::vector<std::string> names;
        for (const UserInputDeviceId& id : ids) names.push_back(id.name.c_str());
        return names;
    };
    Frame();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Keyboard", "Gamepad"})) << "no runtime write yet";
    EXPECT_EQ(devices->FindVrHandsByName("Vive"), nullptr);

    // Pressed and released between two polls; the axis moved from 0.2 to 1.
    vrHands.Write(ViveFrame(true, true, false, 0.2f));
    vrHands.Write(ViveFrame(false, false, true, 1.0f));
    // One poll covers both writes: the press from the first and the release from the second are
    // kept, while held comes from the last.
    Frame(1.0f);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Keyboard", "Gamepad", "Vive"}));
    {
        FutexLock lock(Lock());
        rde::vector<UserInputDeviceId> ids;
        devices->GetConnectedDevices(ids, false, false, nullptr);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[1].deviceClass, InputDeviceClass::VrHands);
        EXPECT_EQ(ids[1].productId, u32(VrHandsState::kVive)) << "the model number";
        EXPECT_EQ(ids[1].vendorId, 0u);
        rde::vector<u64> keys;
        devices->GetDeviceKeys(keys, false, false);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[1], VrHandsDeviceKey("Vive"));
    }
    const VrHandsState* vive = devices->FindVrHandsByName("vIVE");
    ASSERT_NE(vive, nullptr);
    EXPECT_EQ(devices->FindVrHandsByKey(VrHandsDeviceKey("Vive")), vive);
    EXPECT_EQ(devices->FindVrHandsByName("Oculus"), nullptr);
    EXPECT_EQ(devices->FindVrHandsByKey(VrHandsDeviceKey("Oculus")), nullptr);
    EXPECT_TRUE(vive->pressed.Test(3));
    EXPECT_TRUE(vive->released.Test(3));
    EXPECT_FALSE(vive->held.Test(3));
    // 0.5 * 1 + 0.5 * 0.2 = 0.6. The old value is the one from the earlier write, though no poll
    // ran between the two.
    EXPECT_FLOAT_EQ(vive->smoothed[0], 0.6f) << "smoothed over the runtime's previous value";

    // The next poll has no new edges; the device stays listed.
    Frame();
    EXPECT_FALSE(vive->pressed.Test(3));
    EXPECT_FALSE(vive->released.Test(3));
    EXPECT_EQ(devices->FindVrHandsByName("Vive"), vive);
}

// The pulse reaches the runtime's record for both hands; an inactive record
// leaves what is pending alone.
TEST_F(GameInputDevicesTest, FeedbackWritesTheVrHapticPulse) {
    // Each round starts with 5 pending for both hands. An inactive record leaves the 5, an active
    // one with no effect overwrites it with 0, and 0.5 + 0.25 gives 0.75 * 12 = 9. A sum of 3 is
    // held at 1, hence 12.
    const struct {
        u8 active;
        float abs, skid;
        u16 pulse;
    } cases[] = {{0, 1, 1, 5}, {1, 0.5f, 0.25f, 9}, {1, 0, 0, 0}, {1, 3, 0, 12}};
    for (const auto& c : cases) {
        vrHands.SetHapticPulses(5, 5);
        auto feedback = std::make_unique<ControllerFeedback>();
        feedback->effects[0].active = c.active;
        feedback->effects[0].abs = c.abs;
        feedback->effects[0].skid = c.skid;
        Atomic working{0};
        devices->SendFeedback(scope, 0.0f, *feedback, &working);
        u16 left = 0, right = 0;
        vrHands.TakeHapticPulses(&left, &right);
        EXPECT_EQ(left, c.pulse) << c.abs << " " << c.skid;
        EXPECT_EQ(right, c.pulse);
    }
}

// A runtime still writing while an aggregate goes away reaches only its own
// record; the set drops its hand-tracking kit reference with its scope.
TEST_F(GameInputDevicesTest, VrHandsSetGoesAwayWhileTheRuntimeWrites) {
    test::Watchdog watchdog(60);
    const int before = GlobalInitializer<SixenseDevices>::count;
    Atomic stop{0};
    std::thread runtime([&] {
        for (u32 b = 0; stop == 0; ++b) {
            VrHandsFrame f = ViveFrame(false, false, false, 0.5f);
            f.pressed.Set(b % VrHandsState::MAX_BUTTONS);
            vrHands.Write(f);
        }
    });
    {
        // From the thread's start to its join the checks are EXPECTs: an ASSERT would return with
        // the std::thread still joinable, and its destructor would then end the process.
        test::HeapScope other;
        auto* more = other.Get().New<GameInputDevices>(other, *window, vrHands);
        EXPECT_EQ(GlobalInitializer<SixenseDevices>::count, before + 1);
        for (int i = 0; i < 10000 && !more->FindVrHandsByName("Vive"); ++i) {
            FutexLock lock(more->GetBasicInputs().GetFutex());
            more->Poll(0.0f);
            more->UpdatePublicState(0.0f);
        }
        EXPECT_NE(more->FindVrHandsByName("Vive"), nullptr);
        // The aggregate is destroyed while the runtime is still writing, and its kit reference has
        // to be gone right after.
        other.Get().Unwind();
        EXPECT_EQ(GlobalInitializer<SixenseDevices>::count, before);
    }
    const u32 written = vrHands.WriteCount();
    // Waits for 100 more writes, which shows that the writer goes on after the set is gone.
    for (int i = 0; i < 20000 && vrHands.WriteCount() < written + 100; ++i) std::this_thread::yield();
    Frame();
    EXPECT_NE(devices->FindVrHandsByName("Vive"), nullptr) << "the other set polls on";
    stop = 1;
    runtime.join();
}

TEST(VrHapticPulse, IsTwelfthsOfAbsAndSkid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -1 means that no pulse is to be set, while 0 sets one of zero. Sums are limited to 0 to 1
    // before the scaling, so 2 gives 12 and -1 gives 0; NaN and infinity both give 0. Fractions
    // are cut: 0.0833 * 12 = 0.9996 gives 0.
    struct Case {
        u8 active;
        float abs, skid;
        s32 expected;
    } cases[] = {{0, 1, 1, -1},     {1, 0.5f, 0.25f, 9}, {1, 2, 0, 12},
                 {1, -1, 0, 0},     {1, nan, 0, 0},      {1, std::numeric_limits<float>::infinity(), 0, 0},
                 {1, 0, 0.0833f, 0}};
    for (const Case& c : cases) {
        VehicleFeedbackEffects r;
        r.active = c.active;
        r.abs = c.abs;
        r.skid = c.skid;
        EXPECT_EQ(VrHapticPulse(r), c.expected) << c.abs << " " << c.skid;
    }
}

}  // namespace
}  // namespace tavik
