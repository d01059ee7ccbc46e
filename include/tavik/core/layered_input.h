#pragma once
// Input layers and the window-message queue between the window thread and
// the input task.
//
// The window's callbacks walk the window's own layer list; its last layer
// queues every event in a WindowMessageQueue. The input task later replays
// the queue through the game's layer list (developer GUI first, then the
// input devices) and stores that list's query answer, which the window
// thread reads back through the queue's layer. One producer, one consumer.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class BufferedInputLayer;
class Scope;

struct LayeredInputHandler {
    // One layer. Each callback returns true when it consumed the input; a
    // missing callback is skipped.
    struct Callbacks {
        u32 enabled = 1;
        void* user = nullptr;
        bool (*resize)(void* user, int width, int height) = nullptr;
        bool (*mouseButton)(void* user, int button, int action) = nullptr;
        bool (*mouseMove)(void* user, int x, int y, bool flag) = nullptr;
        bool (*wheel)(void* user, int delta) = nullptr;
        bool (*query)(void* user) = nullptr;  // does the layer want the input?
        bool (*key)(void* user, int key, int action) = nullptr;
        bool (*character)(void* user, int code, int action) = nullptr;
    };
    using Layers = rde::vector<Callbacks>;

    // Front to back until a layer consumes; true when one did.
    static bool Resize(const Layers& layers, int width, int height);
    static bool MouseButton(const Layers& layers, int button, int action);
    static bool MouseMove(const Layers& layers, int x, int y, bool flag);
    static bool Wheel(const Layers& layers, int delta);
    static bool Query(const Layers& layers);
    static bool Key(const Layers& layers, int key, int action);
    static bool Character(const Layers& layers, int code, int action);
};

// A buffered input layer as a layer of a list (resize is not handled).
LayeredInputHandler::Callbacks MakeInputLayer(BufferedInputLayer& layer);

// One queued window event: types follow the order of the layer callbacks.
struct WindowMessage {
    enum Type : u32 { kResize = 0, kMouseButton = 1, kMouseMove = 2, kWheel = 3, kKey = 4, kCharacter = 5 };
    u32 type;
    s32 a;
    s32 b;
    u32 c;  // mouse move: the flag
};
static_assert(sizeof(WindowMessage) == 16);

class WindowMessageQueue {
public:
    static constexpr u32 kCapacity = 1024;  // holds at most kCapacity - 1 events

    // The ring comes from scope.
    explicit WindowMessageQueue(Scope& scope);
    WindowMessageQueue(const WindowMessageQueue&) = delete;
    WindowMessageQueue& operator=(const WindowMessageQueue&) = delete;

    // Window thread. False when the ring is full: the event is dropped and
    // the first drop of a run of them is logged.
    bool Push(const WindowMessage& message);
    // Input task. False when empty.
    bool Pop(WindowMessage* message);

    // Input task: replays every queued event through layers in order (types
    // above kCharacter are skipped) and stores the list's query answer.
    // Returns the number of events replayed.
    u32 Replay(const LayeredInputHandler::Layers& layers);

    // The buffering layer: each event callback queues one event and reports
    // it consumed (not consumed when dropped); the query returns the stored
    // answer.
    LayeredInputHandler::Callbacks Layer();

    Atomic& Quit() { return m_quit; }
    bool QueryAnswer() const { return m_queryAnswer != 0; }
    u32 EventsPerPoll() const { return m_eventsPerPoll; }

private:
    WindowMessage* m_buffer;
    u32 m_capacity = kCapacity;
    Atomic m_read{0};
    Atomic m_write{0};
    Atomic m_quit{0};
    u32 m_eventsPerPoll = kCapacity;
    Atomic m_queryAnswer{0};
    bool m_dropping = false;  // window thread only
};

}  // namespace tavik
