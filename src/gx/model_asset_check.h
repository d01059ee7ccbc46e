#pragma once
// The checks model, geometry and material-pack blobs pass before anything in
// them is patched or followed: every offset, count and string (its hash that
// of its text) inside the blob, every index in range, records holding a Mat4
// or TVec4 16-byte aligned (others 4), and nothing a later step rewrites
// overlapping anything read after it. A refusal is one ERROR line on
// channel "Asset".
#include <vector>

#include "tavik/core/blob/blob_reader.h"

namespace tavik::gx {

// Byte ranges of one blob: those read after patching starts and those
// patching rewrites.
class BlobRanges {
public:
    void Read(u64 begin, u64 size) {
        if (size) m_read.push_back({begin, begin + size});
    }
    void Written(u64 begin, u64 size) {
        if (size) m_written.push_back({begin, begin + size});
    }
    // No two written ranges share a byte, nor does a written and a read one.
    bool Disjoint();

private:
    struct Range {
        u64 begin, end;
    };
    std::vector<Range> m_read, m_written;
};

// One blob's checks: each helper reports the first fault and returns false.
class BlobCheck {
public:
    BlobCheck(const void* data, u32 size, const char* name, const char* kind)
        : m_r{static_cast<const u8*>(data), size}, m_name(name), m_kind(kind) {}

    const BlobReader& Reader() const { return m_r; }
    BlobRanges& Ranges() { return m_ranges; }
    u32 Word(u64 pos) const { return m_r.Word(pos); }

    // Logs "<kind>: <what>" once and returns false.
    bool Bad(const char* what);
    // The blob starts 16-byte aligned (alignment checks are relative to it).
    bool Start(u32 headerSize);
    // The string reference at field: inside the blob, hash equal to its
    // text, its bytes read later.
    bool String(u64 field, const char* what);
    // A ListOffset at field: 0 is the empty list. Its count and the first
    // element's position (aligned to `align`), all count elements inside.
    bool List(u64 field, u64 elementSize, u32 align, u64* items, u32* count, const char* what);
    // An ArrayOffset at field to count elements; 0 allowed only for none.
    bool Array(u64 field, u64 count, u64 elementSize, u32 align, u64* items, const char* what);
    // Written ranges overlap nothing.
    bool Finish();

private:
    BlobReader m_r;
    BlobRanges m_ranges;
    const char* m_name;
    const char* m_kind;
};

bool CheckModelBlob(const void* data, u32 size, const char* name);
// The patch blob's groups are checked further as they are unpacked.
bool CheckGeometryBlobs(const void* const* blobs, const u32* sizes, const char* name);
// Only what this engine reads of a pack: shader and texture links, the
// materials, their ids, names and state offsets, and the state block.
bool CheckMaterialPackBlob(const void* data, u32 size, const char* name);

}  // namespace tavik::gx
