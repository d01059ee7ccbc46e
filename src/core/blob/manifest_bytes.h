#pragma once
// Bounds-checked access to a manifest buffer, shared by the two readers.
#include "tavik/core/blob/asset_manifest.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/hash.h"

namespace tavik::internal {

struct ManifestBytes : BlobReader {
    ManifestBytes(const u8* bytes, u32 length, u32 wordMask) : BlobReader{bytes, length}, mask(wordMask) {}

    u32 mask;  // exclusive-or of the scrambled words; 0 in the local form

    u32 Scrambled(u64 pos) const { return ReadLE32(data + pos) ^ mask; }
    u64 Scrambled64(u64 pos) const { return ReadLE64(data + pos) ^ (u64{mask} << 32 | mask); }
};

enum class NameRule { MayBeEmpty, NotEmpty };

// Checks the stored string at `pos`: inside the buffer, zero-terminated right
// after its characters with no zero among them, and usable as a path part.
inline ManifestFault CheckStoredString(const ManifestBytes& b, u64 pos, NameRule rule, const u8** at) {
    if (!b.Fits(pos, 1)) return ManifestFault::StringOutside;
    u32 length = b.data[pos];
    if (!b.Fits(pos, u64{length} + 2)) return ManifestFault::StringOutside;
    const char* text = reinterpret_cast<const char*>(b.data + pos + 1);
    if (b.data[pos + 1 + length] != 0) return ManifestFault::StringNotTerminated;
    for (u32 i = 0; i < length; ++i)
        if (text[i] == 0) return ManifestFault::StringHoldsZero;
    if (rule == NameRule::NotEmpty && length == 0) return ManifestFault::EmptyName;
    if (!IsSafeRelativeName(text, length)) return ManifestFault::UnsafeName;
    *at = b.data + pos;
    return ManifestFault::None;
}

// A StringOffset at `pos`: its hash must be that of the string it points to.
inline ManifestFault CheckStringOffset(const ManifestBytes& b, u64 pos, NameRule rule, const u8** at, u64* where) {
    *where = pos;
    if (!b.Fits(pos, archive::kStringOffsetSize)) return ManifestFault::StringOutside;
    u64 target;
    if (!b.Relative(pos, static_cast<s32>(b.Word(pos + 4)), &target)) return ManifestFault::StringOutside;
    *where = target;
    if (ManifestFault fault = CheckStoredString(b, target, rule, at); fault != ManifestFault::None) return fault;
    if (Fnv32a(reinterpret_cast<const char*>(*at + 1)) != b.Word(pos)) return ManifestFault::StringHashMismatch;
    return ManifestFault::None;
}

inline StoredString StringAt(const ManifestBytes& b, u64 stringOffsetPos) {
    return {b.data + stringOffsetPos + static_cast<s32>(b.Word(stringOffsetPos + 4))};
}

}  // namespace tavik::internal
