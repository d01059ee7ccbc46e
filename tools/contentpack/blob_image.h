#pragma once
// The writing side of the engine's binary formats (blob_reader.h reads
// them): a growing little-endian image with self-relative offsets, string
// references and name lists sorted by hash. Positions are absolute.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tavik/core/blob/le_bytes.h"
#include "tavik/core/hash.h"

namespace tavik::content {

struct BlobImage {
    std::vector<u8> bytes;

    u64 Size() const { return bytes.size(); }
    u64 Reserve(u64 n) {
        u64 at = bytes.size();
        bytes.resize(at + n);
        return at;
    }
    void Align(u64 alignment) { bytes.resize((bytes.size() + alignment - 1) / alignment * alignment); }
    void Put32(u64 at, u32 v) { WriteLE32(bytes.data() + at, v); }
    void Put64(u64 at, u64 v) { WriteLE64(bytes.data() + at, v); }
    void Put16(u64 at, u16 v) { std::memcpy(bytes.data() + at, &v, 2); }
    // A self-relative offset stored at `field`, measured from `base`.
    void PutRelative(u64 field, u64 base, u64 target) {
        Put32(field, static_cast<u32>(static_cast<s32>(static_cast<s64>(target) - static_cast<s64>(base))));
    }
    void PutRelative(u64 field, u64 target) { PutRelative(field, field, target); }
    // A List<T> of n elements whose ListOffset is at `field`: the count placed
    // so that the elements start `elementAlignment`-aligned (8 by default, for
    // elements holding a pointer after loading). Returns the count's position.
    u64 List(u64 field, u64 n, u64 elementSize, u64 elementAlignment = 8) {
        Align(4);
        while ((Size() + 4) % elementAlignment != 0) Reserve(4);
        const u64 at = Reserve(4 + n * elementSize);
        Put32(at, static_cast<u32>(n));
        PutRelative(field, at);
        return at;
    }
    // {u8 length, characters, 0}; names over 255 bytes are the caller's to refuse.
    u64 PutString(const std::string& s) {
        u64 at = Reserve(s.size() + 2);
        bytes[at] = static_cast<u8>(s.size());
        memcpy(bytes.data() + at + 1, s.data(), s.size());
        return at;
    }
    // {hash, offset from the reference to the string}.
    void PutStringOffset(u64 field, const std::string& s) {
        Put32(field, Fnv32a(s.c_str()));
        PutRelative(field + 4, field, PutString(s));
    }
};

// The order in which a name list sorted by hash stores names: indices into
// names, by ascending FNV-1a hash, names of one hash by their bytes (equal
// names keep their order), so colliding names land the same way whatever
// order a source lists them in.
inline std::vector<u32> HashOrder(const std::vector<std::string>& names) {
    std::vector<u32> order(names.size());
    for (u32 i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) {
        const u32 ha = Fnv32a(names[a].c_str()), hb = Fnv32a(names[b].c_str());
        return ha != hb ? ha < hb : names[a] < names[b];
    });
    return order;
}

}  // namespace tavik::content
