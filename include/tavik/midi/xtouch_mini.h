#pragma once
// The Behringer X-Touch Mini as a developer's tweak board: 8 encoders with
// LED rings and push buttons, 16 buttons in 2 rows of 8, one slider, two
// layers (A and B) that the device switches between. The board keeps both
// layers' state, follows the device's layer and sends the stored state back.
//
// Threads: the MIDI library's input thread (OnMidiInput), the Lua thread
// (script calls) and the developer tools' drawing thread come here. The
// developer window's lock guards all board state; every operation but
// GetButton holds it for its whole body, MIDI output included. The board's
// constructor scope is unwound on the thread that calls the board.
#include <string>

#include "tavik/core/bind.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"
#include "tavik/midi/midi.h"

namespace tavik {

class Futex;
class Scope;
class XTouchMiniDevWindow;

class XTouchMini {
public:
    enum class ButtonLedMode : u32 { Normal = 0, Blinking = 1 };
    enum class RingLedMode : u32 { Off = 0, ValueBlinking = 1, Value = 2, AllBlinking = 3, All = 4 };
    enum class RingBehavior : u32 { Single = 0, Pan = 1, Fan = 2, Spread = 3, Trim = 4 };

    static constexpr u32 kEncoders = 8;
    static constexpr u32 kColumns = 8;
    static constexpr u32 kRows = 2;
    static constexpr u32 kLayers = 2;

    struct Control {
        float m_min = 0.0f;
        float m_max = 1.0f;
        float m_value = 1.0f;
        // (value - min) / (max - min) in [0, 1]; 0 when that is not a number.
        float Normalized() const;
    };
    struct Encoder {
        Control m_control;
        RingLedMode m_ledMode = RingLedMode::Value;
        RingBehavior m_behavior = RingBehavior::Single;
    };
    struct Layer {
        u16 m_buttons = 0;  // bit 8 x row + column, set while pressed; stored atomically
        u8 m_encoderButtons = 0;
        Control m_slider;
        u16 m_buttonLedModes = 0;  // a set bit: that button blinks
        Encoder m_encoders[kEncoders];
    };

    explicit XTouchMini(Scope& scope);
    ~XTouchMini();
    XTouchMini(const XTouchMini&) = delete;
    XTouchMini& operator=(const XTouchMini&) = delete;

    // Lock-free: one 16-bit load.
    bool GetButton(u32 row, u32 column, u32 layer);
    void SetButton(u32 row, u32 column, u32 layer, bool value, bool flag);
    void SetButtonLedMode(u32 row, u32 column, u32 layer, ButtonLedMode mode);
    void SetEncoderRange(u32 encoder, u32 layer, float min, float max);
    void SetEncoderValue(u32 encoder, u32 layer, float value);
    void SetEncoderLedMode(u32 encoder, u32 layer, RingLedMode mode);
    void SetEncoderBehavior(u32 encoder, u32 layer, RingBehavior behavior);
    // The value cross-faded with its fade value by the current layer's slider.
    float GetEncoderValue(u32 encoder, u32 layer);
    bool GetEncoderButton(u32 encoder, u32 layer);
    float GetSliderValue(u32 layer);
    float GetCurrentLayerSliderValue();

    void DevSetEncoderFadeValue(u32 encoder, u32 layer, float value);
    // The returned text is the window's current pick; it stays valid until the pick changes.
    const char* DevSelectTweakSystem(ArrayView<const char*> systems);
    const char* DevSelectGroup(ArrayView<const char*> groups);
    // A null name stores the empty name.
    void DevSetEncoderName(u32 encoder, u32 layer, const char* name);

    // MIDI input: the library's thread, through MidiIn.
    static void OnMidiInput(double timeStamp, const u8* message, void* user);

    // A copy of the state, under the lock (tests, fuzzing).
    Layer GetLayer(u32 layer);
    u32 CurrentLayer();
    // Null once the board's constructor scope is gone.
    XTouchMiniDevWindow* DevWindow() const { return m_devWindow.Get(); }

private:
    tqREFLECT_FRIEND;
    friend class XTouchMiniDevWindow;
    class Link;
    class Locked;

    // Sends; none while the output port is closed. The caller holds the lock.
    void SendRingBehavior(u32 encoder, RingBehavior behavior);
    void SendRingLedOverride(u32 encoder, RingLedMode mode, float x);
    void SendRingValue(u32 encoder, u32 layer, float x);
    void SendButtonLedOverride(u32 column, u32 row, ButtonLedMode mode, bool on);
    void SendButtonValue(u32 column, u32 row, u32 layer, bool on);
    void SendLayerState(u32 layer);
    void SetLayer(u32 layer);
    void SelectLayer(u32 layer);
    void UpdateRing(u32 encoder, u32 layer);
    // Clamps both indices in place.
    Encoder& EncoderAt(u32& encoder, u32& layer);
    void HandleInput(const u8* message);
    // Ports and window are no longer the board's: input stopped, nothing reaches them.
    void Detach();
    Futex* BoardLock() const;

    Layer m_layers[kLayers];
    u32 m_layer = 0;
    u32 m_globalChannel = 0;
    u32 m_dataChannel = 10;
    MidiOut m_out;
    MidiIn m_in;
    Ptr<XTouchMiniDevWindow> m_devWindow;
    Link* m_link = nullptr;
    // The picks last handed to a script: only the script's calls write them,
    // so a returned text outlives the lock while the window's may change.
    std::string m_systemPick;
    std::string m_groupPick;
};

}  // namespace tavik

tqTYPE_NAME(tavik::MidiOut, "class tavik::MidiOut");
tqTYPE_NAME(tavik::MidiIn, "class tavik::MidiIn");
tqTYPE_NAME(tavik::XTouchMini, "class tavik::XTouchMini");
tqTYPE_NAME(tavik::XTouchMini::ButtonLedMode, "enum tavik::XTouchMini::ButtonLedMode");
tqTYPE_NAME(tavik::XTouchMini::RingLedMode, "enum tavik::XTouchMini::RingLedMode");
tqTYPE_NAME(tavik::XTouchMini::RingBehavior, "enum tavik::XTouchMini::RingBehavior");
