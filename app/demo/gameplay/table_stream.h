#pragma once
// The stream form of a component table: a full image, its skip, its
// difference against an older image, and a comparison of two images.
//
//   "TABLDATA", size (16), capacity (16), index set, "MIDLEBIT",
//   one framed row per enabled slot in ascending order, "ENDTABLE".
//
// The index set has no tag: both ends derive its form from size and
// capacity. Images arrive from snapshots and game records, so the readers
// check the whole index set before they touch the table, and stop at the
// first wrong marker or count with the stream's error flag set; the caller
// then restores its backup. A table is never left with rows built outside
// its enabled set, nor with a size that disagrees with its masks.
#include "tavik/core/bind.h"
#include "tavik/core/masked_array.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class StackAlloc;

// Markers, each one 64-bit field: at a word boundary they read as their
// letters in memory order.
constexpr u64 g_TableHeader = 0x415441444C424154ull;  // "TABLDATA"
constexpr u64 g_TableMiddle = 0x544942454C44494Dull;  // "MIDLEBIT"
constexpr u64 g_TableFooter = 0x454C424154444E45ull;  // "ENDTABLE"

enum class IndexSetStrategy : u8 {
    BitPerElement,    // one bit per slot
    DeltaPerElement,  // per enabled slot, 16 bits: index - previous index - 1
};

// Whichever is smaller; a tie and an empty table take the gaps.
constexpr IndexSetStrategy ChooseIndexSetStrategy(u32 size, u32 capacity) {
    return u64{capacity} < 16 * u64{size} ? IndexSetStrategy::BitPerElement : IndexSetStrategy::DeltaPerElement;
}

// How a stream makes the row of a slot it enables. A diff is written
// against the image of a row made the same way, so both ends agree.
struct TableNewRow {
    enum Mode : u8 {
        kConstruct,  // zeroed memory, then the type's "[default]" entry
        kZero,       // zeroed memory, then mend (when set) makes the owned members valid and empty
        kRefuse,     // cannot be made: a stream that enables a free slot is refused
    };
    Mode mode = kConstruct;
    void (*mend)(void* row) = nullptr;

    static const TableNewRow Construct, Zero, Refuse;
    friend constexpr bool operator==(const TableNewRow&, const TableNewRow&) = default;
};
inline constexpr TableNewRow TableNewRow::Construct{TableNewRow::kConstruct};
inline constexpr TableNewRow TableNewRow::Zero{TableNewRow::kZero};
inline constexpr TableNewRow TableNewRow::Refuse{TableNewRow::kRefuse};

class TableBase {
public:
    // defaultRefused: the type's "[default]" entry only reports (the record
    // cannot tell, its owner's type can); such rows are zero-built, with
    // mend making what they own valid. A type that owns storage and has no
    // mend cannot be made.
    static TableNewRow NewRowOf(const bind::TypeBinding& type, bool defaultRefused, void (*mend)(void*) = nullptr);

    // it: positioned on the first enabled slot of the table.
    static void SerializeTable(BitStream<1>& out, MaskedArrayIteratorBase it, u32 size, u32 capacity, u32 stride,
                               const void* rows, const bind::TypeBinding& type);
    // Reads one image into the table; size receives the new row count once
    // the enabled set has been reshaped (and not before).
    static void DeserializeTable(Scope& scope, BitStream<0>& in, MaskedArrayBase& base, u32& size, u32 capacity,
                                 u32 stride, void* rows, const bind::TypeBinding& type, TableNewRow newRow);
    // The allocator a scope for DeserializeTable of this capacity goes on: a
    // block the thread keeps for its next read, so a recorded or played-back
    // frame reads its tables without the heap. It grows only while no scope
    // uses it; a nested read past its room takes an overflow block.
    static StackAlloc& ReadScratch(u32 capacity);
    static void SkipSerializedTable(BitStream<0>& in, const bind::TypeBinding& type);
    // The diff that turns image a (old) into image b (new); true when
    // anything differs.
    static bool WriteSerializedTableDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                                         const bind::TypeBinding& type, TableNewRow newRow);
    // Applies a diff to a table that holds image a: the new size when the
    // diff carries an index set, -1 when the enabled set is unchanged (also
    // when it is refused before any change).
    static int ApplySerializedTableDiff(Scope& scope, BitStream<0>& in, MaskedArrayBase& base, u32 capacity, u32 stride,
                                        void* rows, const bind::TypeBinding& type, TableNewRow newRow);
    // True when both images hold the same slots; row differences flag a.
    static bool ValidateSerializedTable(Scope& scope, BitStream<0>& a, BitStream<0>& b, const bind::TypeBinding& type);
};

}  // namespace tavik
