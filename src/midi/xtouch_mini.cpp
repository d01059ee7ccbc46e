// The tweak board: its state, the messages it sends and the device's input.
#include "tavik/midi/xtouch_mini.h"

#include <atomic>
#include <cmath>

#include "midi/midi_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/futex.h"
#include "tavik/midi/xtouch_mini_dev_window.h"

namespace tavik {

// Ties the board to its constructor's scope: unwound first, it detaches the
// board from the ports and the window before they go.
class XTouchMini::Link {
public:
    explicit Link(XTouchMini* board) : m_board(board) {}
    ~Link() {
        // The pointer is null when Detach has already run, since Detach clears it. Without the
        // test, a board that was destroyed earlier would be called here.
        if (m_board) m_board->Detach();
    }
    XTouchMini* m_board;
};

// The board lock for the scope; none once the window is gone.
class XTouchMini::Locked {
public:
    // The futex is looked up once and kept, so the destructor unlocks the one locked here even if
    // m_devWindow is cleared in between.
    explicit Locked(const XTouchMini& board) : m_lock(board.BoardLock()) {
        if (m_lock) m_lock->Lock();
    }
    ~Locked() {
        if (m_lock) m_lock->Unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Futex* m_lock;
};

namespace {
constexpr float kInv127 = 1.0f / 127.0f;

// An index that is too large becomes the last one: 9 of 8 gives 7. The count must be at least 1,
// as 0 would wrap round.
u32 ClampIndex(u32 i, u32 count) { return i < count ? i : count - 1; }

// Into [0, 1]; not a number gives 0.
float ClampUnit(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

// Halves away from zero.
u32 Round(float y) { return u32(std::lround(y)); }

float ClampInto(float value, float min, float max) { return value < min ? min : (max < value ? max : value); }

bool Bit(u32 word, u32 bit) { return (word >> bit) & 1u; }

u16 LoadButtons(u16& word) { return std::atomic_ref<u16>(word).load(); }
// The read and the store are two steps, so two writers at once could lose a bit. SetButton and
// HandleInput come here after the board lock is taken; the atomic store is for GetButton, which
// reads without it.
void StoreButton(u16& word, u32 bit, bool on) {
    const u16 mask = u16(1u << bit);
    std::atomic_ref<u16>(word).store(on ? u16(word | mask) : u16(word & ~mask));
}

// Ports are tried in index order until one with the prefix opens; a matching port that does not
// open is passed over. With none, the function just returns.
template <class Port>
void OpenDevicePort(Port& port, Scope& temp) {
    const ArrayView<std::string> names = port.GetPortNames(temp);
    for (u32 i = 0; i < names.Size(); ++i)
        if (names[i].starts_with(midi_texts::kDevicePrefix) && port.OpenPort(i)) return;
}
}  // namespace

float XTouchMini::Control::Normalized() const {
    const float n = (m_value - m_min) / (m_max - m_min);
    // An empty range with the value on it is 0 / 0, which is NaN and would pass both comparisons
    // below. A reversed range works too: 2.5 between 10 and 0 is -7.5 / -10, so 0.75.
    if (std::isnan(n)) return 0.0f;
    return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
}

XTouchMini::XTouchMini(Scope& scope) : m_out(scope), m_in(scope, &XTouchMini::OnMidiInput, this) {
    m_devWindow = scope.New<XTouchMiniDevWindow>(scope, *this);
    // Last in the scope, so first to go when it unwinds.
    m_link = scope.New<Link>(this);
    Scope temp(scope, midi_texts::kTempScope);
    OpenDevicePort(m_out, temp);
    OpenDevicePort(m_in, temp);
    // Input may already arrive: the device is brought in line under the lock,
    // layer B first so that it ends on layer A.
    Locked lock(*this);
    // m_layer is set by hand because SetLayer sends nothing for a layer that is already current,
    // while here both must be sent.
    for (u32 layer : {1u, 0u}) {
        m_layer = layer;
        SelectLayer(layer);
        SendLayerState(layer);
    }
}

XTouchMini::~XTouchMini() {
    if (m_link) Detach();
}

void XTouchMini::Detach() {
    // Joins the input thread, which may be waiting for the lock: outside it.
    m_in.Stop();
    // Clearing the pointer under the window's lock keeps Draw, which holds that lock throughout,
    // from using the board halfway through its destruction.
    if (XTouchMiniDevWindow* window = m_devWindow.Get()) {
        FutexLock lock(window->m_lock);
        window->m_board = nullptr;
    }
    m_devWindow = nullptr;
    m_out.Drop();
    m_in.Drop();
    // The link may outlive the board; with its pointer cleared, its destructor does not call back.
    if (m_link) m_link->m_board = nullptr;
    m_link = nullptr;
}

// Board and window share one lock, which lives in the window, so a Draw and a locked board call
// exclude each other. That is why the board calls the window's _Locked variants.
Futex* XTouchMini::BoardLock() const {
    XTouchMiniDevWindow* window = m_devWindow.Get();
    return window ? &window->m_lock : nullptr;
}

void XTouchMini::SendRingBehavior(u32 encoder, RingBehavior behavior) {
    tqAssertMsg(encoder < 8, "encoder < 8");
    if (!m_out.IsPortOpen()) return;
    m_out.SendControlChange(m_globalChannel, encoder + 1, u32(behavior));
}

void XTouchMini::SendRingLedOverride(u32 encoder, RingLedMode mode, float x) {
    tqAssertMsg(encoder < 8, "encoder < 8");
    if (!m_out.IsPortOpen()) return;
    x = ClampUnit(x);
    u32 value = 0;
    switch (mode) {
        case RingLedMode::Value:
            // Thirteen steps: 1 to 13 steady, 14 to 26 blinking. With x at 0.5 that is 7 or 20.
            value = 1 + Round(12.0f * x);
            break;
        case RingLedMode::ValueBlinking:
            value = 14 + Round(12.0f * x);
            break;
        case RingLedMode::All:
            value = 27;
            break;
        case RingLedMode::AllBlinking:
            value = 28;
            break;
        default:
            value = 0;
            break;
    }
    m_out.SendControlChange(m_globalChannel, encoder + 9, value);
}

void XTouchMini::SendRingValue(u32 encoder, u32 layer, float x) {
    tqAssertMsg(encoder < 8 && layer < 2, "encoder < 8 && layer < 2");
    if (!m_out.IsPortOpen()) return;
    // Layer A's rings are controllers 1 to 8 and layer B's 11 to 18, the numbers HandleInput reads
    // for the same encoders. Half way is 63.5, which rounds to 64.
    m_out.SendControlChange(m_dataChannel, encoder + (layer == 0 ? 1 : 11), Round(127.0f * ClampUnit(x)));
}

void XTouchMini::SendButtonLedOverride(u32 column, u32 row, ButtonLedMode mode, bool on) {
    tqAssertMsg(column < 8 && row < 2, "column < 8 && row < 2");
    if (!m_out.IsPortOpen()) return;
    // Blinking wins over on. The note, 0 to 15, carries no layer, unlike the one in
    // SendButtonValue.
    m_out.SendNoteOn(m_globalChannel, 8 * row + column, mode == ButtonLedMode::Blinking ? 2 : (on ? 1 : 0));
}

void XTouchMini::SendButtonValue(u32 column, u32 row, u32 layer, bool on) {
    tqAssertMsg(column < 8 && row < 2 && layer < 2, "column < 8 && row < 2 && layer < 2");
    if (!m_out.IsPortOpen()) return;
    // Sent notes run 16 to a layer, so row 1, column 3 of layer 1 is 8 * 3 + 3 = 27. Received ones
    // run 24 to a layer, as HandleInput shows; the two numberings must not be mixed.
    const u32 note = 8 * (row + 2 * layer) + column;
    if (on)
        m_out.SendNoteOn(m_dataChannel, note, 127);
    else
        m_out.SendNoteOff(m_dataChannel, note);
}

void XTouchMini::SelectLayer(u32 layer) { m_out.SendProgramChange(m_globalChannel, layer); }

// Takes no lock: HandleInput calls it with the lock already taken. The new layer is stored and
// selected before its state is sent.
void XTouchMini::SetLayer(u32 layer) {
    if (!tqVerifyMsg(layer < 2, "layer < 2") || layer == m_layer) return;
    m_layer = layer;
    SelectLayer(layer);
    SendLayerState(layer);
}

void XTouchMini::SendLayerState(u32 layer) {
    const Layer& l = m_layers[ClampIndex(layer, kLayers)];
    for (u32 e = 0; e < kEncoders; ++e) {
        const Encoder& encoder = l.m_encoders[e];
        const float n = encoder.m_control.Normalized();
        SendRingBehavior(e, encoder.m_behavior);
        SendRingValue(e, layer, n);
        if (encoder.m_ledMode != RingLedMode::Value) SendRingLedOverride(e, encoder.m_ledMode, n);
    }
    for (u32 row = 0; row < kRows; ++row)
        for (u32 column = 0; column < kColumns; ++column) {
            const u32 bit = 8 * row + column;
            SendButtonValue(column, row, layer, Bit(l.m_buttons, bit));
            if (Bit(l.m_buttonLedModes, bit)) SendButtonLedOverride(column, row, ButtonLedMode::Blinking, true);
        }
}

// Sends nothing for a hidden layer, whose state goes out when SetLayer selects it, nor for modes
// whose message does not depend on the value. Both indices must be in range already.
void XTouchMini::UpdateRing(u32 encoder, u32 layer) {
    const Encoder& e = m_layers[layer].m_encoders[encoder];
    if (layer != m_layer || (e.m_ledMode != RingLedMode::Value && e.m_ledMode != RingLedMode::ValueBlinking)) return;
    const float n = e.m_control.Normalized();
    SendRingValue(encoder, layer, n);
    if (e.m_ledMode == RingLedMode::ValueBlinking) SendRingLedOverride(encoder, RingLedMode::ValueBlinking, n);
}

// The indices are references so that the caller's copies are clamped too; UpdateRing and the Send
// methods then get numbers in range.
XTouchMini::Encoder& XTouchMini::EncoderAt(u32& encoder, u32& layer) {
    encoder = ClampIndex(encoder, kEncoders);
    layer = ClampIndex(layer, kLayers);
    return m_layers[layer].m_encoders[encoder];
}

bool XTouchMini::GetButton(u32 row, u32 column, u32 layer) {
    const u32 bit = 8 * ClampIndex(row, kRows) + ClampIndex(column, kColumns);
    return Bit(LoadButtons(m_layers[ClampIndex(layer, kLayers)].m_buttons), bit);
}

void XTouchMini::SetButton(u32 row, u32 column, u32 layer, bool value, bool) {
    Locked lock(*this);
    row = ClampIndex(row, kRows);
    column = ClampIndex(column, kColumns);
    layer = ClampIndex(layer, kLayers);
    u16& buttons = m_layers[layer].m_buttons;
    const u32 bit = 8 * row + column;
    if (Bit(buttons, bit) == value) return;
    StoreButton(buttons, bit, value);
    if (layer == m_layer) SendButtonValue(column, row, layer, value);
}

void XTouchMini::SetButtonLedMode(u32 row, u32 column, u32 layer, ButtonLedMode mode) {
    Locked lock(*this);
    row = ClampIndex(row, kRows);
    column = ClampIndex(column, kColumns);
    layer = ClampIndex(layer, kLayers);
    Layer& l = m_layers[layer];
    const u32 bit = 8 * row + column;
    const bool blinking = mode == ButtonLedMode::Blinking;
    if (Bit(l.m_buttonLedModes, bit) == blinking) return;
    l.m_buttonLedModes = blinking ? u16(l.m_buttonLedModes | (1u << bit)) : u16(l.m_buttonLedModes & ~(1u << bit));
    // On leaving Blinking the LED goes back to the stored button state: a button that is on sends
    // 1, one that is off 0.
    if (layer == m_layer) SendButtonLedOverride(column, row, mode, blinking || Bit(l.m_buttons, bit));
}

void XTouchMini::SetEncoderRange(u32 encoder, u32 layer, float min, float max) {
    Locked lock(*this);
    Control& c = EncoderAt(encoder, layer).m_control;
    if (min == c.m_min && max == c.m_max) return;
    c.m_min = min;
    c.m_max = max;
    c.m_value = ClampInto(c.m_value, min, max);
    UpdateRing(encoder, layer);
}

void XTouchMini::SetEncoderValue(u32 encoder, u32 layer, float value) {
    Locked lock(*this);
    Control& c = EncoderAt(encoder, layer).m_control;
    if (value == c.m_value) return;
    c.m_value = ClampInto(value, c.m_min, c.m_max);
    UpdateRing(encoder, layer);
}

void XTouchMini::SetEncoderLedMode(u32 encoder, u32 layer, RingLedMode mode) {
    Locked lock(*this);
    Encoder& e = EncoderAt(encoder, layer);
    if (e.m_ledMode == mode) return;
    e.m_ledMode = mode;
    if (layer != m_layer) return;
    const float n = e.m_control.Normalized();
    if (mode == RingLedMode::Value || mode == RingLedMode::ValueBlinking) SendRingValue(encoder, layer, n);
    if (mode != RingLedMode::Value) SendRingLedOverride(encoder, mode, n);
}

void XTouchMini::SetEncoderBehavior(u32 encoder, u32 layer, RingBehavior behavior) {
    Locked lock(*this);
    Encoder& e = EncoderAt(encoder, layer);
    if (e.m_behavior == behavior) return;
    e.m_behavior = behavior;
    if (layer == m_layer) SendRingBehavior(encoder, behavior);
}

float XTouchMini::GetEncoderValue(u32 encoder, u32 layer) {
    Locked lock(*this);
    encoder = ClampIndex(encoder, kEncoders);
    layer = ClampIndex(layer, kLayers);
    // The blend follows the slider of the layer shown, whatever layer is asked for. At s = 0.25 a
    // fade value of 2 and an encoder value of 4 give 0.75 * 2 + 0.25 * 4 = 2.5. Without the window
    // the fade value counts as 0.
    const float s = m_layers[m_layer].m_slider.m_value;
    const XTouchMiniDevWindow* window = m_devWindow.Get();
    const float f = window ? window->m_fadeValues[layer][encoder] : 0.0f;
    return (1.0f - s) * f + s * m_layers[layer].m_encoders[encoder].m_control.m_value;
}

bool XTouchMini::GetEncoderButton(u32 encoder, u32 layer) {
    Locked lock(*this);
    return Bit(m_layers[ClampIndex(layer, kLayers)].m_encoderButtons, ClampIndex(encoder, kEncoders));
}

float XTouchMini::GetSliderValue(u32 layer) {
    Locked lock(*this);
    return m_layers[ClampIndex(layer, kLayers)].m_slider.m_value;
}

float XTouchMini::GetCurrentLayerSliderValue() {
    Locked lock(*this);
    return m_layers[m_layer].m_slider.m_value;
}

void XTouchMini::DevSetEncoderFadeValue(u32 encoder, u32 layer, float value) {
    Locked lock(*this);
    if (XTouchMiniDevWindow* window = m_devWindow.Get(); window && layer < kLayers && encoder < kEncoders)
        window->m_fadeValues[layer][encoder] = value;
}

void XTouchMini::DevSetEncoderName(u32 encoder, u32 layer, const char* name) {
    Locked lock(*this);
    if (XTouchMiniDevWindow* window = m_devWindow.Get(); window && layer < kLayers && encoder < kEncoders)
        window->m_encoderNames[layer][encoder] = name ? name : "";
}

const char* XTouchMini::DevSelectTweakSystem(ArrayView<const char*> systems) {
    Locked lock(*this);
    XTouchMiniDevWindow* window = m_devWindow.Get();
    // The pick is copied because the window's own string can change in Draw once the lock is
    // released. The pointer returned holds until the next call.
    m_systemPick = window ? window->SelectTweakSystem_Locked(systems) : "";
    return m_systemPick.c_str();
}

const char* XTouchMini::DevSelectGroup(ArrayView<const char*> groups) {
    Locked lock(*this);
    XTouchMiniDevWindow* window = m_devWindow.Get();
    m_groupPick = window ? window->SelectGroup_Locked(groups) : "";
    return m_groupPick.c_str();
}

XTouchMini::Layer XTouchMini::GetLayer(u32 layer) {
    Locked lock(*this);
    return m_layers[ClampIndex(layer, kLayers)];
}

u32 XTouchMini::CurrentLayer() {
    Locked lock(*this);
    return m_layer;
}

void XTouchMini::OnMidiInput(double, const u8* message, void* user) {
    auto* board = static_cast<XTouchMini*>(user);
    if (!tqVerifyMsg(board && message, "user && message")) return;
    Locked lock(*board);
    board->HandleInput(message);
}

void XTouchMini::HandleInput(const u8* message) {
    // The low four bits, the MIDI channel, are dropped, so input is taken from every channel.
    const u32 status = message[0] & 0xF0u;
    u32 layer = 0;
    if (status == 0x80 || status == 0x90) {
        const u32 note = message[1];
        if (note >= 48) return;
        layer = note >= 24 ? 1 : 0;
        // Within a layer's 24 notes the first 8 are the encoder buttons and the other 16 the two
        // rows. Note 35 is layer 1, i = 11 and so button bit 3: row 0, column 3.
        const u32 i = note - 24 * layer;
        const bool pressed = status == 0x90;
        Layer& l = m_layers[layer];
        if (i < 8) {
            l.m_encoderButtons = pressed ? u8(l.m_encoderButtons | (1u << i)) : u8(l.m_encoderButtons & ~(1u << i));
        } else {
            const u32 b = i - 8;
            StoreButton(l.m_buttons, b, pressed);
            // The device's own button handling has just replaced the blinking.
            if (Bit(l.m_buttonLedModes, b)) SendButtonLedOverride(b % 8, b / 8, ButtonLedMode::Blinking, true);
        }
    } else if (status == 0xB0) {
        const u32 controller = message[1];
        // Controller 0 is no control of the device.
        if (controller == 0 || controller >= 19) return;
        // A data byte with its top bit set is no position: the nearest one.
        const float v = float(message[2] < 128 ? message[2] : 127) * kInv127;
        // Controllers 1 to 8 are layer A's encoders, 9 and 10 the sliders of A and B, 11 to 18
        // layer B's encoders. Controller 13 is thus encoder 2 of layer B.
        layer = controller >= 10 ? 1 : 0;
        Layer& l = m_layers[layer];
        if (controller == 9 || controller == 10) {
            Control& slider = l.m_slider;
            slider.m_value = slider.m_min + (slider.m_max - slider.m_min) * v;
        } else {
            const u32 e = layer == 0 ? controller - 1 : controller - 11;
            Encoder& encoder = l.m_encoders[e];
            Control& c = encoder.m_control;
            // A turn that comes from the other layer leaves the value alone: it just switches
            // layers, and SetLayer below then sends the device the stored values.
            if (layer == m_layer) {
                if (Bit(l.m_encoderButtons, e)) {
                    // Fine adjustment: a tenth of the way towards the knob.
                    const float n = c.Normalized();
                    // From 0.5 with the knob at 0.6, the value moves to 0.51. It is sent back so
                    // that the ring gets the stored value and not the knob's position.
                    const float fine = n + (v - n) * 0.1f;
                    c.m_value = c.m_min + (c.m_max - c.m_min) * fine;
                    SendRingValue(e, layer, fine);
                } else {
                    c.m_value = c.m_min + (c.m_max - c.m_min) * v;
                }
            }
            if (encoder.m_ledMode != RingLedMode::Value) SendRingLedOverride(e, encoder.m_ledMode, c.Normalized());
        }
    } else if (status == 0xC0) {
        layer = message[1] != 0 ? 1 : 0;
    } else {
        // Leaving here matters: layer is still 0 and would switch a board on layer B to A.
        return;
    }
    if (layer != m_layer) SetLayer(layer);
}

}  // namespace tavik
