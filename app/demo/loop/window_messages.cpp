/*
 * Carries window events from the code that polls the window to the code that handles input.
 * WindowCallbacks connects the window to a list of layers, and Dispatch offers an event to them in
 * order. The layer made by Layer() stores events in a ring instead of handling them, and Replay
 * later takes them out and dispatches them to another list. The cursor question travels the other
 * way: Replay stores the answer and the ring's layer returns it. Init must run before the first
 * push, and the ring allows one pushing and one popping thread.
 */
#include "loop/window_messages.h"

#include <cstring>

#include "loop/game_systems_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
// Walks the enabled layers that have the callback until one consumes.
template <auto Member, class... A>
bool Dispatch(const LayeredInputHandler::List& layers, A... args) {
    // Index 0 is asked first, so the order of the list is the priority. If layer 0 returns false,
    // layer 1 is disabled and layer 2 returns true, layer 3 never sees the event.
    for (u32 i = 0; i < layers.size(); ++i) {
        const LayeredInputHandler::Callbacks& layer = layers[i];
        if (layer.enabled && layer.*Member && (layer.*Member)(layer.user, args...)) return true;
    }
    return false;
}

const LayeredInputHandler::List& ListOf(void* user) { return *static_cast<const LayeredInputHandler::List*>(user); }

BufferedWindowMessages& MessagesOf(void* user) { return *static_cast<BufferedWindowMessages*>(user); }
}  // namespace

bool LayeredInputHandler::Resize(const List& layers, int width, int height) {
    return Dispatch<&Callbacks::resize>(layers, width, height);
}
bool LayeredInputHandler::MouseButton(const List& layers, int button, int action) {
    return Dispatch<&Callbacks::mouseButton>(layers, button, action);
}
bool LayeredInputHandler::MouseMove(const List& layers, int x, int y, bool locked) {
    return Dispatch<&Callbacks::mouseMove>(layers, x, y, locked);
}
bool LayeredInputHandler::Wheel(const List& layers, int delta) { return Dispatch<&Callbacks::wheel>(layers, delta); }
bool LayeredInputHandler::Query(const List& layers) { return Dispatch<&Callbacks::query>(layers); }
bool LayeredInputHandler::Key(const List& layers, int key, int action) {
    return Dispatch<&Callbacks::key>(layers, key, action);
}
bool LayeredInputHandler::Character(const List& layers, int code, int action) {
    return Dispatch<&Callbacks::character>(layers, code, action);
}

// The lambdas capture nothing, so they can be plain function pointers and reach the input through
// user. The input must therefore outlive the layer.
LayeredInputHandler::Callbacks LayeredInputHandler::Buffered(BufferedInputLayer& input) {
    Callbacks l;
    l.enabled = 1;
    l.user = &input;
    l.mouseButton = [](void* u, int b, int a) { return static_cast<BufferedInputLayer*>(u)->MouseButton(b, a); };
    l.mouseMove = [](void* u, int x, int y, bool f) { return static_cast<BufferedInputLayer*>(u)->MousePos(x, y, f); };
    l.wheel = [](void* u, int d) { return static_cast<BufferedInputLayer*>(u)->Wheel(d); };
    l.key = [](void* u, int k, int a) { return static_cast<BufferedInputLayer*>(u)->Key(k, a); };
    l.character = [](void* u, int c, int a) { return static_cast<BufferedInputLayer*>(u)->Char(c, a); };
    return l;
}

// Keeps a pointer to the list, not a copy, so the list must outlive the callbacks and later
// changes to its layers take effect. The cast only fits the void pointer; ListOf makes it const
// again.
OsWindowCallbacks LayeredInputHandler::WindowCallbacks(const List* layers) {
    OsWindowCallbacks cb;
    cb.user = const_cast<List*>(layers);
    cb.size = [](void* user, int width, int height, int) { Resize(ListOf(user), width, height); };
    cb.mouseButton = [](void* user, int button, int action) { MouseButton(ListOf(user), button, action); };
    cb.mousePos = [](void* user, int x, int y, bool locked) { MouseMove(ListOf(user), x, y, locked); };
    cb.wheel = [](void* user, int position) { Wheel(ListOf(user), position); };
    // The one callback here that passes the layers' answer back to the window.
    cb.cursorWanted = [](void* user) { return Query(ListOf(user)); };
    cb.key = [](void* user, int key, int action) { Key(ListOf(user), key, action); };
    cb.character = [](void* user, int code, int action) { Character(ListOf(user), code, action); };
    return cb;
}

void BufferedWindowMessages::Init(Scope& scope) {
    // The ring belongs to the scope and must not be used after it ends.
    buffer = static_cast<WindowEvent*>(scope.Alloc(sizeof(WindowEvent) * kCapacity, 4));
    memset(buffer, 0, sizeof(WindowEvent) * kCapacity);
    capacity = kCapacity;
    // Equal indices mean an empty ring.
    readIndex = 0;
    writeIndex = 0;
    eventsPerPoll = kCapacity;
}

bool BufferedWindowMessages::Push(const WindowEvent& event) {
    if (!tqVerifyMsg(buffer && capacity, "buffer")) return false;
    const u32 write = u32(int(writeIndex));
    // One slot stays free to tell full from empty. With capacity 8, write 7 and read 0, next wraps
    // to 0 and equals read, so the ring is full with 7 events.
    const u32 next = write + 1 == capacity ? 0 : write + 1;
    if (next == u32(int(readIndex))) {
        ++m_dropped;
        // One line per run of drops: a stalled input task must not flood the log.
        if (m_dropping.Swap(1) == 0)
            tqLogWarn(game_systems_texts::kChannel, game_systems_texts::kWindowRingFull, capacity - 1);
        return false;
    }
    // The event is stored before writeIndex moves; the other way round, Pop could read a slot that
    // is not filled yet.
    buffer[write] = event;
    writeIndex = int(next);
    // Ends the run of drops, so the next full ring logs again.
    m_dropping = 0;
    return true;
}

bool BufferedWindowMessages::Pop(WindowEvent& event) {
    if (!buffer || !capacity) return false;
    const u32 read = u32(int(readIndex));
    if (read == u32(int(writeIndex))) return false;
    // Copied out before readIndex moves, because Push may reuse the slot from then on.
    event = buffer[read];
    readIndex = int(read + 1 == capacity ? 0 : read + 1);
    return true;
}

u32 BufferedWindowMessages::Replay(const LayeredInputHandler::List& layers) {
    u32 count = 0;
    WindowEvent e;
    // Goes on until the ring is empty, so events pushed during the replay are handled too. The
    // count includes events that no layer consumed.
    while (Pop(e)) {
        ++count;
        switch (e.type) {
            case WindowEventType::Resize:
                LayeredInputHandler::Resize(layers, e.a, e.b);
                break;
            case WindowEventType::MouseButton:
                LayeredInputHandler::MouseButton(layers, e.a, e.b);
                break;
            case WindowEventType::MouseMove:
                LayeredInputHandler::MouseMove(layers, e.a, e.b, e.flag != 0);
                break;
            case WindowEventType::Wheel:
                LayeredInputHandler::Wheel(layers, e.a);
                break;
            case WindowEventType::Key:
                LayeredInputHandler::Key(layers, e.a, e.b);
                break;
            case WindowEventType::Character:
                LayeredInputHandler::Character(layers, e.a, e.b);
                break;
            default:
                break;
        }
    }
    // Asked after the events, so the answer reflects what they changed, and also refreshed when
    // there were none.
    queryAnswer = LayeredInputHandler::Query(layers) ? 1 : 0;
    return count;
}

u32 BufferedWindowMessages::Size() const {
    const u32 read = u32(int(readIndex)), write = u32(int(writeIndex));
    // The second case is a wrapped ring: capacity 8, read 6 and write 2 give 8 - 6 + 2 = 4. With
    // the other thread running, the result is only a snapshot.
    return write >= read ? write - read : capacity - read + write;
}

LayeredInputHandler::Callbacks BufferedWindowMessages::Layer() {
    LayeredInputHandler::Callbacks layer;
    layer.enabled = 1;
    layer.user = this;
    layer.resize = [](void* user, int width, int height) {
        // The result of Push tells whether the event was consumed: with a full ring it is false,
        // and Dispatch offers the event to the layers after this one.
        return MessagesOf(user).Push({WindowEventType::Resize, width, height, 0});
    };
    layer.mouseButton = [](void* user, int button, int action) {
        return MessagesOf(user).Push({WindowEventType::MouseButton, button, action, 0});
    };
    layer.mouseMove = [](void* user, int x, int y, bool locked) {
        return MessagesOf(user).Push({WindowEventType::MouseMove, x, y, locked ? 1u : 0u});
    };
    layer.wheel = [](void* user, int delta) { return MessagesOf(user).Push({WindowEventType::Wheel, delta, 0, 0}); };
    // Answered at once from the last Replay, since a question cannot wait in the ring.
    layer.query = [](void* user) { return int(MessagesOf(user).queryAnswer) != 0; };
    layer.key = [](void* user, int key, int action) {
        return MessagesOf(user).Push({WindowEventType::Key, key, action, 0});
    };
    layer.character = [](void* user, int code, int action) {
        return MessagesOf(user).Push({WindowEventType::Character, code, action, 0});
    };
    return layer;
}

}  // namespace tavik
