#pragma once
// How window input crosses from the window thread to the input task.
//
// The OS window calls one list of layers on the window thread (the GPU
// device's resize layer, then the buffering layer below). The buffering layer
// queues each event in a ring; the input task later replays the queued
// events, in order, through the game's own list of layers and hands the
// answer to the cursor query back. A list is walked front to back and stops
// at the first layer that consumes the event.
//
// Threads: the ring has one producer (the window thread) and one consumer
// (the input task); each index has one writer. Nothing here allocates after
// Init, takes a lock or does I/O, except the log line of a full ring.
#include "tavik/core/os_window.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class BufferedInputLayer;
class Scope;

struct LayeredInputHandler {
    // One layer; each callback returns true when it consumed the input.
    struct Callbacks {
        u32 enabled = 0;  // 1 when active
        void* user = nullptr;
        bool (*resize)(void* user, int width, int height) = nullptr;
        bool (*mouseButton)(void* user, int button, int action) = nullptr;
        bool (*mouseMove)(void* user, int x, int y, bool locked) = nullptr;
        bool (*wheel)(void* user, int delta) = nullptr;
        // No event: whether the layer wants the input (the cursor).
        bool (*query)(void* user) = nullptr;
        bool (*key)(void* user, int key, int action) = nullptr;
        bool (*character)(void* user, int code, int action) = nullptr;
    };
    using List = rde::vector<Callbacks>;

    static bool Resize(const List& layers, int width, int height);
    static bool MouseButton(const List& layers, int button, int action);
    static bool MouseMove(const List& layers, int x, int y, bool locked);
    static bool Wheel(const List& layers, int delta);
    static bool Query(const List& layers);
    static bool Key(const List& layers, int key, int action);
    static bool Character(const List& layers, int code, int action);

    // A layer over a buffered input layer (the developer GUI's, the input
    // devices'): it keeps what it is told and consumes what it captures.
    static Callbacks Buffered(BufferedInputLayer& layer);

    // The OS window's callbacks over a list (user = the list).
    static OsWindowCallbacks WindowCallbacks(const List* layers);
};

// Event types follow the order of the layer callbacks.
namespace WindowEventType {
enum : u32 { Resize = 0, MouseButton = 1, MouseMove = 2, Wheel = 3, Key = 4, Character = 5 };
}

struct WindowEvent {
    u32 type;
    s32 a;
    s32 b;
    u32 flag;  // mouse move only: the cursor is locked
};
static_assert(sizeof(WindowEvent) == 16);

// The buffering layer and its ring.
class BufferedWindowMessages {
public:
    static constexpr u32 kCapacity = 1024;  // holds at most kCapacity - 1 events

    BufferedWindowMessages() = default;
    BufferedWindowMessages(const BufferedWindowMessages&) = delete;
    BufferedWindowMessages& operator=(const BufferedWindowMessages&) = delete;

    // Takes the ring from scope (zeroed).
    void Init(Scope& scope);

    // Window thread. False when the ring is full: the event is dropped and
    // the first drop of a run of drops is logged.
    bool Push(const WindowEvent& event);
    // Input task. False when the ring is empty.
    bool Pop(WindowEvent& event);
    // Input task: every queued event, in order, through layers; types above
    // 5 are skipped. Then stores the layers' answer to the query. Returns
    // the number of events replayed.
    u32 Replay(const LayeredInputHandler::List& layers);

    // The layer the OS window's list ends with.
    LayeredInputHandler::Callbacks Layer();

    u32 Size() const;
    u32 Dropped() const { return u32(int(m_dropped)); }

    WindowEvent* buffer = nullptr;
    u32 capacity = 0;
    Atomic readIndex{0};
    Atomic writeIndex{0};
    Atomic quit{0};  // set once the window or the developer menu asks to quit
    u32 eventsPerPoll = kCapacity;
    Atomic queryAnswer{0};

private:
    Atomic m_dropped{0};
    Atomic m_dropping{0};  // window thread: inside a run of drops
};

}  // namespace tavik
