/*
 * Collects input events between frames so that a consumer can read them as one state with press
 * counts and movement sums. Event methods update m_input under the lock and return a capture flag,
 * which tells the sender whether the event was taken; those flags come from the consumer's last
 * EndFrame. EndFrame also clears the per-frame counts, while held keys and positions carry over.
 */
#include "tavik/core/buffered_input_layer.h"

#include "tavik/core/assert.h"

namespace tavik {

namespace {
class LayerLock {
public:
    explicit LayerLock(BufferedInputLayer& layer) : m_layer(layer) { m_layer.Lock(); }
    ~LayerLock() { m_layer.Unlock(); }
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;

private:
    BufferedInputLayer& m_layer;
};

// A press of something up counts a press, a release of something down a release.
void Transition(u8& state, u32& presses, u32& releases, int action) {
    // Press, release, press in one frame ends with state 1, two presses and one release; a
    // repeated press of a held key counts nothing.
    const bool press = action == InputAction::Press;
    if (press && !state) ++presses;
    if (!press && state) ++releases;
    state = press ? 1 : 0;
}
}  // namespace

BufferedInputLayer::BufferedInputLayer(bool useLock) : m_input(), m_useLock(useLock) {
    m_input.mouseX = -1;
    m_input.mouseY = -1;
}

void BufferedInputLayer::Lock() {
    // Without its own locking the layer relies on the caller, who must already hold m_lock.
    if (m_useLock)
        m_lock.Lock();
    else
        tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
}

void BufferedInputLayer::Unlock() {
    if (m_useLock) m_lock.Unlock();
}

bool BufferedInputLayer::Key(int key, int action) {
    LayerLock lock(*this);
    if (!tqVerifyMsg(key >= 0 && key <= Key::Last, "k >= 0 && k <= Key::Last")) return m_captureKeyboard;
    Transition(m_input.keys[key], m_input.keyPresses[key], m_input.keyReleases[key], action);
    return m_captureKeyboard;
}

bool BufferedInputLayer::MouseButton(int button, int action) {
    LayerLock lock(*this);
    if (!tqVerifyMsg(button >= 0 && button <= MouseInput::Last, "b >= 0 && b <= MouseInput::Last"))
        return m_captureMouse;
    Transition(m_input.buttons[button], m_input.buttonPresses[button], m_input.buttonReleases[button], action);
    return m_captureMouse;
}

bool BufferedInputLayer::Char(int character, int action) {
    LayerLock lock(*this);
    // Releases are ignored, and characters beyond kMaxCharacters are dropped until ResetFrame
    // empties the list.
    if (action == InputAction::Press && m_input.characterCount < BufferedInput::kMaxCharacters)
        m_input.characters[m_input.characterCount++] = static_cast<u16>(character);
    return m_captureText;
}

bool BufferedInputLayer::MousePos(int x, int y, bool locked) {
    LayerLock lock(*this);
    // Summed over the frame: several moves between two frames all count.
    m_input.mouseDx += x - m_input.mouseX;
    m_input.mouseDy += y - m_input.mouseY;
    m_input.mouseX = x;
    m_input.mouseY = y;
    m_input.mouseLocked = locked;
    return m_captureMouse;
}

bool BufferedInputLayer::Wheel(int position) {
    LayerLock lock(*this);
    // position is a running total: from 2, events of 3 and 5 add 1 and 2, so the frame sees 3.
    m_input.wheelDelta += position - m_input.wheelPosition;
    m_input.wheelPosition = position;
    return m_captureMouse;
}

bool BufferedInputLayer::Query() {
    // Under the lock: the consumer writes the flag at its frame's end.
    LayerLock lock(*this);
    return m_captureMouse;
}

// Takes no lock itself, nor does ResetFrame; the caller must hold it while other threads deliver
// events.
void BufferedInputLayer::EndFrame(bool captureMouse, bool captureKeyboard, bool captureText) {
    ResetFrame();
    m_captureMouse = captureMouse;
    m_captureKeyboard = captureKeyboard;
    m_captureText = captureText;
}

void BufferedInputLayer::ResetFrame() {
    m_input.characterCount = 0;
    for (int i = 0; i < BufferedInput::kKeys; ++i) m_input.keyPresses[i] = m_input.keyReleases[i] = 0;
    for (int i = 0; i < BufferedInput::kButtons; ++i) m_input.buttonPresses[i] = m_input.buttonReleases[i] = 0;
    // Saved before the sums are cleared, so the last frame's movement stays readable.
    m_input.previousMouseDx = m_input.mouseDx;
    m_input.previousMouseDy = m_input.mouseDy;
    m_input.previousWheelDelta = m_input.wheelDelta;
    m_input.mouseDx = m_input.mouseDy = m_input.wheelDelta = 0;
}

}  // namespace tavik
