#pragma once
// One fuzz input as messages from the device, through the input port's
// callback into a tweak board whose output records what it sends; used by
// the libFuzzer target and by the corpus regression test. Each message is a
// length byte (taken modulo 9) and that many bytes.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the board left its layers or its ranges, or sent a byte no
// MIDI message may hold.
bool RunMidiInput(const u8* data, size_t size);
// The reports a message of the wrong length rightly makes.
bool MidiExpectedReport(const char* expression);

}  // namespace tavik::fuzz
