#pragma once
// An input layer that keeps what the window's callbacks report between two
// frames, for a consumer that reads it once per frame (the developer GUI,
// the input debug window). Callbacks run on the window thread, the consumer
// on another task; both sides go through the layer's Futex.
#include "tavik/core/keys.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

namespace tavik {

// What the consumer reads under the lock.
struct BufferedInput {
    static constexpr u32 kMaxCharacters = 256;
    static constexpr int kButtons = MouseInput::Last + 1;
    static constexpr int kKeys = Key::Last + 1;

    // Typed since the last frame; characters past the cap are dropped.
    u16 characters[kMaxCharacters];
    u32 characterCount;

    int mouseDx, mouseDy, wheelDelta;  // since the last frame
    int previousMouseDx, previousMouseDy, previousWheelDelta;
    // The deltas smoothed over frames by their owner (the input devices).
    float smoothedMouseDx, smoothedMouseDy, smoothedWheelDelta;
    int mouseX, mouseY;  // -1 until the first position
    int wheelPosition;
    bool mouseLocked;      // the mouse is enabled (held by the window)
    u8 buttons[kButtons];  // 1 down
    u32 buttonPresses[kButtons];
    u32 buttonReleases[kButtons];

    u8 keys[kKeys];  // 1 down
    u32 keyPresses[kKeys];
    u32 keyReleases[kKeys];
};

class BufferedInputLayer {
public:
    // Without useLock the owner holds GetFutex() around every call.
    explicit BufferedInputLayer(bool useLock);
    BufferedInputLayer(const BufferedInputLayer&) = delete;
    BufferedInputLayer& operator=(const BufferedInputLayer&) = delete;

    // Each returns its capture flag (keyboard, mouse, text, mouse, mouse): a
    // chain of layers stops at the first one that captures the event.
    bool Key(int key, int action);
    bool MouseButton(int button, int action);
    bool Char(int character, int action);
    bool MousePos(int x, int y, bool locked);
    bool Wheel(int position);
    // Whether the layer captures the mouse (the window shows no cursor for it).
    bool Query();

    void Lock();
    void Unlock();
    Futex& GetFutex() { return m_lock; }

    // The consumer, under the lock: read, then end the frame, which clears
    // the characters and counts, moves the deltas to the previous-frame
    // fields and sets the capture flags for the next one.
    const BufferedInput& Input() const { return m_input; }
    // The input mapping clears what it consumes.
    BufferedInput& Input() { return m_input; }
    void EndFrame(bool captureMouse, bool captureKeyboard, bool captureText);
    // The consumer's outputs, under the lock: what it captures for the next
    // frame, and whether the system cursor should show over it.
    void SetCaptures(bool captureMouse, bool captureKeyboard, bool captureText) {
        m_captureMouse = captureMouse;
        m_captureKeyboard = captureKeyboard;
        m_captureText = captureText;
    }
    bool CaptureKeyboard() const { return m_captureKeyboard; }
    void SetShowSystemCursor(bool show) { m_showSystemCursor = show; }
    bool ShowSystemCursor() const { return m_showSystemCursor; }
    // EndFrame's reset without touching the capture flags.
    void ResetFrame();

private:
    BufferedInput m_input;
    bool m_captureMouse = false;
    bool m_captureKeyboard = false;
    bool m_captureText = false;
    bool m_showSystemCursor = true;
    bool m_useLock;
    Futex m_lock;
};

}  // namespace tavik
