#pragma once
// The reading side of the engine's binary formats. Blobs are little-endian
// and hold self-relative signed 32-bit offsets, counts, string references
// {FNV-1a hash, offset to {u8 length, characters, 0}} and name lists sorted
// by hash. Every loader checks a blob through one BlobReader before it
// patches or follows anything in it: positions, counts and their products
// are computed in 64 bits, so no file value can wrap a sum.
#include <cstring>
#include <type_traits>

#include "tavik/core/blob/le_bytes.h"
#include "tavik/core/hash.h"
#include "tavik/core/types.h"

namespace tavik {

// Words and pointers at any byte position: blob fields need not be aligned
// for their type, and memcpy keeps such access well defined.
template <class T>
T LoadUnaligned(const void* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
void StoreUnaligned(void* p, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof(T));
}

inline constexpr u32 kStringRefSize = 8;  // {u32 hash, s32 offset from the reference}

struct BlobReader {
    const u8* data;
    u32 size;

    bool Fits(u64 pos, u64 length) const { return pos <= size && length <= size - pos; }
    // count elements of elementSize bytes at pos; the product cannot wrap.
    bool FitsArray(u64 pos, u64 count, u64 elementSize) const {
        return elementSize == 0 || (count <= (u64(1) << 32) && Fits(pos, count * elementSize));
    }
    // The word at pos, which the caller has checked fits.
    u32 Word(u64 pos) const { return ReadLE32(data + pos); }

    // The target of a self-relative offset, measured from `base`; false when
    // it lies outside the blob.
    bool Relative(u64 base, s32 offset, u64* target) const {
        const s64 t = static_cast<s64>(base) + offset;
        if (t < 0 || t >= static_cast<s64>(size)) return false;
        *target = static_cast<u64>(t);
        return true;
    }
    // The target of the self-relative offset stored at `field`; a zero
    // offset (which would point at itself) means none.
    bool Offset(u64 field, u64* target) const {
        if (!Fits(field, 4)) return false;
        const s32 offset = static_cast<s32>(Word(field));
        return offset != 0 && Relative(field, offset, target);
    }
    // The string stored at pos: inside the blob, its zero right after its
    // characters, none of which is zero.
    bool String(u64 pos, const char** text, u32* length = nullptr) const {
        if (!Fits(pos, 1)) return false;
        const u32 n = data[pos];
        if (!Fits(pos, u64(n) + 2) || data[pos + 1 + n] != 0) return false;
        const char* t = reinterpret_cast<const char*>(data + pos + 1);
        if (std::memchr(t, 0, n)) return false;
        *text = t;
        if (length) *length = n;
        return true;
    }
    // The string reference at field: its string checked, and its hash that
    // of the string.
    bool StringRef(u64 field, const char** text, u32* length = nullptr) const {
        u64 at;
        if (!Fits(field, kStringRefSize) || !Relative(field, static_cast<s32>(Word(field + 4)), &at) ||
            !String(at, text, length))
            return false;
        return Fnv32a(*text) == Word(field);
    }
    // count u32 hashes at pos in ascending order (a name list sorted by hash).
    bool SortedHashes(u64 pos, u32 count) const {
        if (!FitsArray(pos, count, 4)) return false;
        for (u32 i = 1; i < count; ++i)
            if (Word(pos + 4 * u64(i - 1)) > Word(pos + 4 * u64(i))) return false;
        return true;
    }
    // The first index of hash in such a list; -1 when absent.
    s64 FindSortedHash(u64 pos, u32 count, u32 hash) const {
        u32 lo = 0, hi = count;
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            if (Word(pos + 4 * u64(mid)) < hash)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < count && Word(pos + 4 * u64(lo)) == hash ? s64(lo) : -1;
    }
};

// A damaged blob: one ERROR line on channel "Asset" naming the asset and
// what is wrong. Loaders then give the asset its failure value.
void ReportBadBlob(const char* asset, const char* what);

}  // namespace tavik
