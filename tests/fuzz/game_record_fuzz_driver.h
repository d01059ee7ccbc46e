#pragma once
// One fuzz input as a whole game record file, written into the records
// folder of the user folder and loaded as playback loads it; every chunk it
// accepts is decompressed and searched. A header whose layout hash and
// checksum are zero gets this build's before the load. Used by the libFuzzer
// target and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the input cannot be written, a refused file changed the record,
// an accepted one disagrees with its header or its time range, a chunk
// decompresses into frames that do not add up, or the chunk search answers
// a chunk that does not hold the time.
bool RunGameRecordInput(const u8* data, size_t size);

// The fuzz target's folder: the user folder moves to a new temporary one,
// removed at exit, so that no run writes among the player's records.
void UseTemporaryUserFolder();

}  // namespace tavik::fuzz
