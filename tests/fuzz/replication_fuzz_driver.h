#pragma once
// One fuzz input through the bit-stream readers and the diff applier, used by
// the libFuzzer target and by the corpus regression tests. Byte 0 picks the
// record (bit 3: the whole gameplay of a populated race; else bit 0: the
// reference record, else one with every kind of member), the use (bit 1: a
// diff applied to an object, else a full image) and whether the object's
// pointer member has a target (bit 2); the rest is the stream, as
// little-endian words. The gameplay needs the whole game, which only the
// target and app_tests link.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

inline bool IsGameplayReplicationInput(const u8* data, size_t size) { return size != 0 && (data[0] & 8); }

// False when the routines disagree: an image read without error that Skip
// or Validate see differently, or a diff between two readable images that
// does not turn one into the other. RunReplicationInput takes the records'
// inputs, RunGameplayReplicationInput the gameplay's.
bool RunReplicationInput(const u8* data, size_t size);
bool RunGameplayReplicationInput(const u8* data, size_t size);

// The reports a gameplay image may rightly trip. Each table takes its own
// rows from the image: a vehicle row it drops still holds its component
// handles (the leak check), and a vehicle it keeps may name a row another
// table's image dropped, which releasing it then refuses.
bool IsExpectedReplicationAssertion(const char* expression);

}  // namespace tavik::fuzz
