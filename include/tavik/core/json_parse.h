#pragma once
// The one way the program parses JSON it did not write itself (user files,
// caches, replies, content sources): iteratively, so no nesting reaches the
// stack, and refusing a text over a size cap or nested deeper than a depth
// cap, so no walk of an accepted document goes deeper than the cap either.
#include <rapidjson/document.h>

#include "tavik/core/types.h"

namespace tavik {

// Many times the deepest file the program reads (nine levels).
inline constexpr u32 kJsonMaxDepth = 64;
// Replies and caches may be this large; readers of smaller files cap lower.
inline constexpr u64 kJsonMaxBytes = 64ull << 20;

// The refusals' texts, in the place of the parser's own in the readers' lines.
namespace json_texts {
inline constexpr const char* kTooDeep = "Arrays and objects nested too deeply.";
inline constexpr const char* kTooLarge = "The text is too large.";
}  // namespace json_texts

struct JsonLimits {
    u64 maxBytes = kJsonMaxBytes;  // longer texts are refused unread
    u32 maxDepth = kJsonMaxDepth;  // arrays and objects inside each other
};

struct JsonParseResult {
    bool ok = false;
    u64 offset = 0;          // of the refusal, in bytes
    const char* error = "";  // why, in English; empty when ok
    explicit operator bool() const { return ok; }
};

// Parses size bytes of text (no terminator needed; null reads as empty).
// On a refusal the document is null.
JsonParseResult ParseJson(rapidjson::Document& document, const char* text, u64 size, JsonLimits limits = {});
// Parses zero-ended text in place: the document's strings then point into it.
JsonParseResult ParseJsonInsitu(rapidjson::Document& document, char* text, JsonLimits limits = {});

// The member called key, or null when there is none or value is no object.
inline const rapidjson::Value* JsonMember(const rapidjson::Value& value, const char* key) {
    if (!value.IsObject()) return nullptr;
    const auto found = value.FindMember(key);
    return found != value.MemberEnd() ? &found->value : nullptr;
}

}  // namespace tavik
