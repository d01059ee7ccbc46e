#pragma once
// The MIDI area's own texts, in one place.

namespace tavik::midi_texts {

constexpr const char* kChannel = "Midi";
constexpr const char* kErrorLine = "%s\n";
constexpr const char* kClientName = "XTouchMini";
constexpr const char* kOutPortName = "RtMidi Output";
constexpr const char* kInPortName = "RtMidi Input";

// The board's device and its developer window.
constexpr const char* kDevicePrefix = "X-TOUCH MINI";
constexpr const char* kTempScope = "temp";
constexpr const char* kWindowName = "XTouchMini";
constexpr const char* kWindowCategory = "Hardware";

}  // namespace tavik::midi_texts
