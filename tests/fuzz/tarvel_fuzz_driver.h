#pragma once
// One fuzz input through the platform glue's inventory decode and the
// leaderboard completion, used by the libFuzzer target and by the corpus
// regression test. Byte 0..2: the item, definition and RAM answers (signed:
// -1 busy, -2 failed, else a count, at most 15); byte 3: the completion's row
// count (signed). Then per item: id text, rom text, 8-byte counter, item id,
// seed, 4-byte season and type; per definition: 8-byte id, text; per RAM
// record: id text (or, when its length byte is 0xFE, the text of item n),
// RAM text; per row: nickname, address, a score count byte and that many
// 4-byte scores, 4-byte rank. A text is a length byte and its bytes, 0xFF
// for null. Input that runs out ends the records early.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a result breaks its rules: a download that succeeds without
// every item, a RAM longer than its text allows, more than 16 rows, a row
// count other than the completion's.
bool RunTarvelInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
