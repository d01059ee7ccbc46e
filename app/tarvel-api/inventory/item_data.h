#pragma once
// One decoded game item: the fields of its token's ROM record. An item whose
// ROM could not be decoded keeps every number 0, a zero counter, the null
// address and no extra bytes.
#include "tarvel-api/chain/address.h"
#include "tarvel-api/chain/big_integer.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct ItemData {
    s64 itemId = 0;
    u32 romByte = 0;  // widened from one byte
    u32 romWord = 0;
    u32 season = 0;
    u32 timestamp = 0;
    u64 seed = 0;
    BigInteger counter;
    Address mintedFor;
    rde::vector<u8> extra;  // the payload of the item's kind
    u32 type = 0;
    // The timed window of kind 5 in version 2 records; 0 otherwise.
    u32 timedBegin = 0;
    u32 timedEnd = 0;
};

}  // namespace tavik
