#pragma once
// The web API's "nft_data" reply: one member per token, its name the id in
// Base64 and its value the ROM text. Members whose value is not a string are
// skipped, and so are names that decode to more than an id's 32 bytes; a
// name that is no Base64 decodes to nothing and so names the id 0.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct NftDataEntry {
    rde::string id;  // decimal
    rde::string rom;
};

// False (logged) when the text is no JSON object.
bool ReadNftDataReply(const char* text, u64 length, rde::vector<NftDataEntry>& entries);

}  // namespace tavik
