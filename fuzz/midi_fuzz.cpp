// Messages from the device into the tweak board. Only a message of the wrong
// length may trip a report.
#include "fuzz/fuzz_entry.h"
#include "fuzz/midi_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunMidiInput, &tavik::fuzz::MidiExpectedReport};
