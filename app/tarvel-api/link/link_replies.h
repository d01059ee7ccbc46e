#pragma once
// The readers of the platform client's replies. Replies are outside data:
// each is checked for its terminator and read with its length, parsed
// iteratively under the reader's caps, and every member is checked for its
// kind before it is used.
#include "tarvel-api/api/tarvel_api_impl.h"
#include "tavik/core/array.h"
#include "tavik/core/json_parse.h"

namespace tavik {

inline constexpr u32 kBootSignatureBytes = 32;

// The boot process's replies: the protocol version (at least 4 bytes, the
// first 4 little-endian), a path (ends in NUL; the text up to the first NUL)
// and the signature (exactly 32 bytes).
bool ReadBootVersion(ArrayView<const u8> reply, s32* version);
bool ReadBootPath(ArrayView<const u8> reply, rde::string* path);
bool ReadBootSignature(ArrayView<const u8> reply, u8 (&signature)[kBootSignatureBytes]);

// A UI message: compact JSON ending in one NUL. False for an empty or
// unterminated message, text that is not JSON, or JSON that is no object.
bool ParseLinkMessage(ArrayView<const u8> message, rapidjson::Document& document);
// A reply with an "error" member that is anything but null.
bool IsFailureReply(const rapidjson::Value& reply);

// A signed 64-bit decimal: leading blanks and a sign taken, stopping at the
// first other character, clamped to the limits.
s64 ParseDecimal64(const char* text);

// The inventory reply, every field present and of its kind; out is
// untouched on a refusal.
bool ReadLinkInventory(const rapidjson::Value& reply, TarvelApiImpl::Inventory* out);
// The item RAM reply: false when "ram" or "meta" is no object. A member whose
// value is no text is skipped and sets *skipped.
bool ReadLinkInventoryMeta(const rapidjson::Value& reply, TarvelApiImpl::InventoryMeta* out, bool* skipped);
// The reply's member of that name as an int32.
bool ReadInt32Member(const rapidjson::Value& reply, const char* name, s32* value);
// The reply's member of that name as text.
const char* TextMember(const rapidjson::Value& reply, const char* name);

}  // namespace tavik
