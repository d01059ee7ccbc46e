/*
 * Passes window input down an ordered list of layers, and carries it from a writer to a later
 * reader through a ring buffer. A layer is a set of function pointers with a user pointer; a true
 * result consumes the event and hides it from later layers. WindowMessageQueue::Layer() makes a
 * layer that pushes events into the queue, and Replay sends them through another set of layers on
 * the reading side. Queries can't wait for that, so each Replay stores an answer for them.
 */
#include "tavik/core/layered_input.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
// Walks the enabled layers that have the callback until one consumes.
template <class Fn, class... Args>
bool Dispatch(const LayeredInputHandler::Layers& layers, Fn LayeredInputHandler::Callbacks::*callback, Args... args) {
    // Earlier layers have priority. A layer that is disabled or lacks the callback is passed over,
    // and false means nobody consumed the event.
    for (const LayeredInputHandler::Callbacks& layer : layers) {
        if (!layer.enabled) continue;
        Fn fn = layer.*callback;
        if (fn && fn(layer.user, args...)) return true;
    }
    return false;
}

using C = LayeredInputHandler::Callbacks;
}  // namespace

bool LayeredInputHandler::Resize(const Layers& layers, int width, int height) {
    return Dispatch(layers, &C::resize, width, height);
}
bool LayeredInputHandler::MouseButton(const Layers& layers, int button, int action) {
    return Dispatch(layers, &C::mouseButton, button, action);
}
bool LayeredInputHandler::MouseMove(const Layers& layers, int x, int y, bool flag) {
    return Dispatch(layers, &C::mouseMove, x, y, flag);
}
bool LayeredInputHandler::Wheel(const Layers& layers, int delta) { return Dispatch(layers, &C::wheel, delta); }
bool LayeredInputHandler::Query(const Layers& layers) { return Dispatch(layers, &C::query); }
bool LayeredInputHandler::Key(const Layers& layers, int key, int action) {
    return Dispatch(layers, &C::key, key, action);
}
bool LayeredInputHandler::Character(const Layers& layers, int code, int action) {
    return Dispatch(layers, &C::character, code, action);
}

// Keeps the address of layer, which must outlive the callbacks. No resize function is set here,
// and the result of the others is one of the layer's capture flags.
LayeredInputHandler::Callbacks MakeInputLayer(BufferedInputLayer& layer) {
    C c;
    c.user = &layer;
    c.mouseButton = [](void* u, int b, int a) { return static_cast<BufferedInputLayer*>(u)->MouseButton(b, a); };
    c.mouseMove = [](void* u, int x, int y, bool f) { return static_cast<BufferedInputLayer*>(u)->MousePos(x, y, f); };
    c.wheel = [](void* u, int d) { return static_cast<BufferedInputLayer*>(u)->Wheel(d); };
    c.query = [](void* u) { return static_cast<BufferedInputLayer*>(u)->Query(); };
    c.key = [](void* u, int k, int a) { return static_cast<BufferedInputLayer*>(u)->Key(k, a); };
    c.character = [](void* u, int ch, int a) { return static_cast<BufferedInputLayer*>(u)->Char(ch, a); };
    return c;
}

WindowMessageQueue::WindowMessageQueue(Scope& scope) {
    // The buffer belongs to scope, so the queue must not be used after it unwinds.
    m_buffer = static_cast<WindowMessage*>(scope.Alloc(sizeof(WindowMessage) * kCapacity, 4));
    memset(static_cast<void*>(m_buffer), 0, sizeof(WindowMessage) * kCapacity);
}

bool WindowMessageQueue::Push(const WindowMessage& message) {
    const u32 write = static_cast<u32>(static_cast<int>(m_write));
    // One slot stays empty so that equal indices can only mean an empty queue; with a capacity of
    // 8, seven messages fit, and index 7 is followed by 0.
    const u32 next = write + 1 == m_capacity ? 0 : write + 1;
    if (next == static_cast<u32>(static_cast<int>(m_read))) {
        // Warns once per run of drops; the next successful push arms the warning again.
        if (!m_dropping)
            tqLogWarn("Global", "Window message queue full (%u events): input dropped until the input task reads it",
                      m_capacity - 1);
        m_dropping = true;
        return false;
    }
    m_dropping = false;
    m_buffer[write] = message;
    // Published after the message is in place, or the reader could take a slot not yet written.
    // Push moves m_write alone and Pop m_read alone, which suits one writer and one reader.
    m_write = static_cast<int>(next);
    return true;
}

bool WindowMessageQueue::Pop(WindowMessage* message) {
    const u32 read = static_cast<u32>(static_cast<int>(m_read));
    if (read == static_cast<u32>(static_cast<int>(m_write))) return false;
    *message = m_buffer[read];
    // Given back after the copy, since the writer may reuse the slot at once.
    m_read = static_cast<int>(read + 1 == m_capacity ? 0 : read + 1);
    return true;
}

u32 WindowMessageQueue::Replay(const LayeredInputHandler::Layers& layers) {
    u32 count = 0;
    WindowMessage m;
    while (Pop(&m)) {
        ++count;
        switch (m.type) {
            case WindowMessage::kResize:
                LayeredInputHandler::Resize(layers, m.a, m.b);
                break;
            case WindowMessage::kMouseButton:
                LayeredInputHandler::MouseButton(layers, m.a, m.b);
                break;
            case WindowMessage::kMouseMove:
                LayeredInputHandler::MouseMove(layers, m.a, m.b, m.c != 0);
                break;
            case WindowMessage::kWheel:
                LayeredInputHandler::Wheel(layers, m.a);
                break;
            case WindowMessage::kKey:
                LayeredInputHandler::Key(layers, m.a, m.b);
                break;
            case WindowMessage::kCharacter:
                LayeredInputHandler::Character(layers, m.a, m.b);
                break;
            default:
                break;
        }
    }
    // Asked after the queue is drained, so the layers have been offered these events when they
    // answer.
    m_queryAnswer = LayeredInputHandler::Query(layers) ? 1 : 0;
    return count;
}

LayeredInputHandler::Callbacks WindowMessageQueue::Layer() {
    using Q = WindowMessageQueue;
    C c;
    // The callbacks hold this queue's address. A push that fails returns false, so the event goes
    // on to later layers instead of being consumed.
    c.user = this;
    c.resize = [](void* u, int w, int h) { return static_cast<Q*>(u)->Push({WindowMessage::kResize, w, h, 0}); };
    c.mouseButton = [](void* u, int b, int a) {
        return static_cast<Q*>(u)->Push({WindowMessage::kMouseButton, b, a, 0});
    };
    c.mouseMove = [](void* u, int x, int y, bool f) {
        return static_cast<Q*>(u)->Push({WindowMessage::kMouseMove, x, y, f ? 1u : 0u});
    };
    c.wheel = [](void* u, int d) { return static_cast<Q*>(u)->Push({WindowMessage::kWheel, d, 0, 0}); };
    c.query = [](void* u) { return static_cast<Q*>(u)->QueryAnswer(); };
    c.key = [](void* u, int k, int a) { return static_cast<Q*>(u)->Push({WindowMessage::kKey, k, a, 0}); };
    c.character = [](void* u, int ch, int a) {
        return static_cast<Q*>(u)->Push({WindowMessage::kCharacter, ch, a, 0});
    };
    return c;
}

}  // namespace tavik
