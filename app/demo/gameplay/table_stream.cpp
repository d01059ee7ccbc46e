// The table stream: full images, skips, diffs and comparisons.
#include "gameplay/table_stream.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

namespace {

constexpr u32 kMaxTableCapacity = 0xFFFF;

// Every refusal stops the routine, so a damaged stream logs one line.
void RefuseTableStream(BitStreamBase& s, const char* check) {
    tqLogWarn("Replication", "Table stream refused: %s", check);
    s.SetError();
}

bool ExpectTableMarker(BitStream<0>& s, u64 marker, const char* check) {
    const u64 read = s.ReadBits(64);
    if (read == marker && !s.error) return true;
    RefuseTableStream(s, s.error && read == 0 ? "the stream ends inside the table" : check);
    return false;
}

// A read that ran past the end of the stream.
bool TableStreamEnded(BitStreamBase& s) {
    if (!s.error) return false;
    RefuseTableStream(s, "the stream ends inside the table");
    return true;
}

struct TableIndexSet {
    u32 size = 0;
    u32 capacity = 0;
    u16* indices = nullptr;  // size ascending slots
};

// Size, capacity and index set of one stream, checked whole before anyone
// uses them: capacity at most maxCapacity, size at most capacity, exactly
// size strictly ascending slots below capacity. With no scope the slots are
// checked but not kept.
bool ReadTableIndexSet(Scope* temp, BitStream<0>& in, u32 maxCapacity, TableIndexSet& set) {
    set.size = static_cast<u32>(in.ReadBits(16));
    set.capacity = static_cast<u32>(in.ReadBits(16));
    if (TableStreamEnded(in)) return false;
    if (set.capacity > maxCapacity) {
        RefuseTableStream(in, "rCapacity <= capacity");
        return false;
    }
    if (set.size > set.capacity) {
        RefuseTableStream(in, "size <= capacity");
        return false;
    }
    set.indices = temp ? temp->Alloc<u16>(set.size) : nullptr;
    u32 count = 0;
    if (ChooseIndexSetStrategy(set.size, set.capacity) == IndexSetStrategy::BitPerElement) {
        for (u32 first = 0; first < set.capacity; first += 64) {
            const u32 n = set.capacity - first < 64 ? set.capacity - first : 64;
            for (u64 bits = in.ReadBits(n); bits; bits &= bits - 1) {
                if (count < set.size && set.indices)
                    set.indices[count] = static_cast<u16>(first + __builtin_ctzll(bits));
                ++count;
            }
        }
    } else {
        u32 next = 0;  // the lowest slot the next gap can name
        for (; count < set.size; ++count) {
            const u32 index = next + static_cast<u32>(in.ReadBits(16));
            if (in.error) break;
            if (index >= set.capacity) {
                RefuseTableStream(in, "index < capacity");
                return false;
            }
            if (set.indices) set.indices[count] = static_cast<u16>(index);
            next = index + 1;
        }
    }
    if (TableStreamEnded(in)) return false;
    if (count != set.size) {
        RefuseTableStream(in, "count == rSize");
        return false;
    }
    return true;
}

bool SameTableIndexSets(const TableIndexSet& a, const TableIndexSet& b) {
    return a.size == b.size && (a.size == 0 || memcmp(a.indices, b.indices, a.size * sizeof(u16)) == 0);
}

// forEach(visit) calls visit(index) for each enabled slot in ascending order.
template <class ForEach>
void WriteTableIndexSet(BitStream<1>& out, u32 size, u32 capacity, ForEach&& forEach) {
    if (ChooseIndexSetStrategy(size, capacity) == IndexSetStrategy::BitPerElement) {
        u64 word = 0;
        u32 first = 0;
        const auto flush = [&] {
            out.WriteBits(word, capacity - first < 64 ? capacity - first : 64);
            word = 0;
            first += 64;
        };
        forEach([&](u32 index) {
            while (index >= first + 64) flush();
            word |= u64{1} << (index - first);
        });
        while (first < capacity) flush();
    } else {
        s64 prev = -1;
        forEach([&](u32 index) {
            const s64 offset = s64{index} - prev;
            tqAssertMsg(offset >= 1 && offset < (1 << 16), "offset >= 1 && offset < (1U<<16)");
            out.WriteBits(static_cast<u64>(offset - 1) & 0xFFFF, 16);
            prev = index;
        });
    }
}

const bind::ConstructorBinding* FindTableRowConstructor(const bind::TypeBinding& type) {
    for (const bind::ConstructorBinding& c : type.constructors)
        if (c.construct && c.name && strcmp(c.name, "[default]") == 0) return &c;
    return nullptr;
}

// The row a stream makes for a slot it enables; the diff writer makes its
// base the same way.
void MakeNewTableRow(u8* row, const bind::TypeBinding& type, TableNewRow how) {
    memset(row, 0, type.size);
    if (how.mode == TableNewRow::kZero && how.mend) how.mend(row);
    if (how != TableNewRow::Construct) return;
    if (const bind::ConstructorBinding* c = FindTableRowConstructor(type)) c->construct(row, nullptr);
}

// The framed image of a new row, in words from temp; null when the type's
// rows cannot be made.
const u64* NewTableRowImage(Scope& temp, const bind::TypeBinding& type, TableNewRow how, u32& words) {
    if (how == TableNewRow::Refuse) return nullptr;
    u8* row = static_cast<u8*>(temp.Alloc(type.size ? type.size : 1, type.alignment ? type.alignment : 16));
    MakeNewTableRow(row, type, how);
    words = 64 * ((type.size + 7) / 8 + 1) > 129 ? 64 * ((type.size + 7) / 8 + 1) : 129;
    u64* buffer = temp.Alloc<u64>(words);
    BitStream<1> s(buffer, words);
    SerializeObjectFramed(s, row, type);
    if (type.destroy) type.destroy(row);
    return s.error ? nullptr : buffer;
}

// The table's own layout, as its owner passes it; a mismatch is ours.
bool TableLayoutFits(BitStreamBase& in, const MaskedArrayBase& base, u32 capacity, u32 stride,
                     const bind::TypeBinding& type) {
    if (tqVerifyMsg(capacity == base.Size() && capacity <= kMaxTableCapacity && type.size <= stride,
                    "capacity == base.Size() && type.size <= stride"))
        return true;
    in.SetError();
    return false;
}

// Makes the enabled set exactly the read one: rows of newly enabled slots
// are made, rows of newly freed slots destroyed, the others kept. False,
// with nothing changed, when the type's rows cannot be made.
bool ReshapeTable(Scope& temp, BitStream<0>& in, MaskedArrayBase& base, u32 stride, u8* rows,
                  const bind::TypeBinding& type, TableNewRow how, const TableIndexSet& set) {
    if (how == TableNewRow::Refuse) {
        for (u32 k = 0; k < set.size; ++k) {
            if (base.Enabled(set.indices[k])) continue;
            tqLogWarn("Replication", "Table stream refused: rows of %s cannot be made", type.name ? type.name : "?");
            in.SetError();
            return false;
        }
    }
    const u32 words = (base.Size() + 63) / 64;
    u64* added = temp.Alloc<u64>(words);
    u64* removed = temp.Alloc<u64>(words);
    if (words) {
        memset(added, 0, words * sizeof(u64));
        memset(removed, 0, words * sizeof(u64));
    }
    base.EnableOnly(ArrayView<const u16>(set.indices, set.size), ArrayView<u64>(added, words),
                    ArrayView<u64>(removed, words));
    for (u32 m = 0; m < words; ++m) {
        tqAssertMsg((added[m] & removed[m]) == 0, "(enabled[m] & disabled[m]) == 0");
        for (u64 bits = added[m]; bits; bits &= bits - 1)
            MakeNewTableRow(rows + u64{m * 64 + __builtin_ctzll(bits)} * stride, type, how);
        if (type.destroy)
            for (u64 bits = removed[m]; bits; bits &= bits - 1)
                type.destroy(rows + u64{m * 64 + __builtin_ctzll(bits)} * stride);
    }
    return true;
}

// A row routine that flagged the stream: the rest cannot be trusted.
bool TableRowFailed(BitStreamBase& s) {
    if (!s.error) return false;
    RefuseTableStream(s, "a row does not read");
    return true;
}

}  // namespace

TableNewRow TableBase::NewRowOf(const bind::TypeBinding& type, bool defaultRefused, void (*mend)(void*)) {
    if (!defaultRefused && FindTableRowConstructor(type)) return TableNewRow::Construct;
    // Zeroed memory stands for a row only where its destructor finds valid
    // members: nothing to destroy, or the owned members mended.
    if (!type.destroy) return TableNewRow::Zero;
    return mend ? TableNewRow{TableNewRow::kZero, mend} : TableNewRow::Refuse;
}

void TableBase::SerializeTable(BitStream<1>& out, MaskedArrayIteratorBase it, u32 size, u32 capacity, u32 stride,
                               const void* rows, const bind::TypeBinding& type) {
    out.WriteBits(g_TableHeader, 64);
    if (!tqVerifyMsg(capacity < (1U << 16), "capacity < (1U<<16)")) {
        out.SetError();
        return;
    }
    tqAssertMsg(size <= capacity, "size <= capacity");
    // The image stays readable when the count disagrees with the masks.
    u32 dbgCount = 0;
    for (MaskedArrayIteratorBase count = it; !count.Ended(); count.Advance()) ++dbgCount;
    tqAssertMsg(size == dbgCount, "size == dbgCount");
    out.WriteBits(dbgCount, 16);
    out.WriteBits(capacity, 16);
    WriteTableIndexSet(out, dbgCount, capacity, [&](auto&& visit) {
        for (MaskedArrayIteratorBase walk = it; !walk.Ended(); walk.Advance()) visit(static_cast<u32>(walk.Index()));
    });
    out.WriteBits(g_TableMiddle, 64);
    const u8* base = static_cast<const u8*>(rows);
    for (; !it.Ended(); it.Advance()) SerializeObjectFramed(out, base + u64(it.Index()) * stride, type);
    out.WriteBits(g_TableFooter, 64);
}

namespace {

// The thread's block for reading tables and its allocator, remade larger
// between reads.
struct TableReadBlock {
    void* block = nullptr;
    StackAlloc* alloc = nullptr;
    TableReadBlock() = default;
    TableReadBlock(const TableReadBlock&) = delete;
    TableReadBlock& operator=(const TableReadBlock&) = delete;
    ~TableReadBlock() { Release(); }
    void Release() {
        if (alloc) {
            alloc->~StackAlloc();
            AlignedFree(alloc);
        }
        AlignedFree(block);
        alloc = nullptr;
        block = nullptr;
    }
};
thread_local TableReadBlock t_tableRead;

}  // namespace

StackAlloc& TableBase::ReadScratch(u32 capacity) {
    // The index set's slots and ReshapeTable's two masks, with room to align them.
    const u64 words = (u64(capacity) + 63) / 64;
    const u64 need = u64(capacity) * sizeof(u16) + 2 * words * sizeof(u64) + 64;
    TableReadBlock& kept = t_tableRead;
    if (kept.alloc && (kept.alloc->Capacity() >= need || kept.alloc->Owner())) return *kept.alloc;
    kept.Release();
    kept.block = AlignedMalloc(need, 16, GlobalHeapTag());
    void* place = AlignedMalloc(sizeof(StackAlloc), alignof(StackAlloc), GlobalHeapTag());
    if (!kept.block || !place) {
        AlignedFree(place);
        AlignedFree(kept.block);
        kept.block = nullptr;
        // A scope over an empty block takes an overflow block for each read.
        thread_local u8 s_none[16];
        thread_local StackAlloc s_empty(s_none, 0);
        return s_empty;
    }
    kept.alloc = new (place) StackAlloc(kept.block, need);
    return *kept.alloc;
}

void TableBase::DeserializeTable(Scope& scope, BitStream<0>& in, MaskedArrayBase& base, u32& size, u32 capacity,
                                 u32 stride, void* rows, const bind::TypeBinding& type, TableNewRow newRow) {
    if (in.error || !TableLayoutFits(in, base, capacity, stride, type)) return;
    Scope temp(scope, "temp");
    if (!ExpectTableMarker(in, g_TableHeader, "header == g_TableHeader")) return;
    TableIndexSet set;
    if (!ReadTableIndexSet(&temp, in, capacity, set)) return;
    u8* const data = static_cast<u8*>(rows);
    if (!ReshapeTable(temp, in, base, stride, data, type, newRow, set)) return;
    size = set.size;
    if (!ExpectTableMarker(in, g_TableMiddle, "middle == g_TableMiddle")) return;
    for (u32 k = 0; k < set.size; ++k) {
        DeserializeObjectFramed(in, data + u64{set.indices[k]} * stride, type);
        if (TableRowFailed(in)) return;
    }
    ExpectTableMarker(in, g_TableFooter, "footer == g_TableFooter");
}

void TableBase::SkipSerializedTable(BitStream<0>& in, const bind::TypeBinding& type) {
    if (in.error) return;
    if (!ExpectTableMarker(in, g_TableHeader, "header == g_TableHeader")) return;
    TableIndexSet set;
    if (!ReadTableIndexSet(nullptr, in, kMaxTableCapacity, set)) return;
    if (!ExpectTableMarker(in, g_TableMiddle, "middle == g_TableMiddle")) return;
    for (u32 k = 0; k < set.size; ++k) {
        SkipSerializedObjectFramed(in, type);
        if (TableRowFailed(in)) return;
    }
    ExpectTableMarker(in, g_TableFooter, "footer == g_TableFooter");
}

bool TableBase::WriteSerializedTableDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                                         const bind::TypeBinding& type, TableNewRow newRow) {
    // A diff that stops half-way must not be sent: out is flagged with the
    // input that was wrong.
    const auto fail = [&out] {
        out.SetError();
        return true;
    };
    if (a.error || b.error) return fail();
    Scope temp(scope, "temp");
    const bool headerA = ExpectTableMarker(a, g_TableHeader, "header == g_TableHeader");
    const bool headerB = ExpectTableMarker(b, g_TableHeader, "header == g_TableHeader");
    if (!headerA || !headerB) return fail();
    out.WriteBits(g_TableHeader, 64);

    TableIndexSet sa, sb;
    if (!ReadTableIndexSet(&temp, a, kMaxTableCapacity, sa) || !ReadTableIndexSet(&temp, b, kMaxTableCapacity, sb))
        return fail();
    const bool indicesChanged = !SameTableIndexSets(sa, sb);
    out.WriteBit(indicesChanged);
    if (indicesChanged) {
        out.WriteBits(sb.size, 16);
        out.WriteBits(sb.capacity, 16);
        WriteTableIndexSet(out, sb.size, sb.capacity, [&](auto&& visit) {
            for (u32 k = 0; k < sb.size; ++k) visit(sb.indices[k]);
        });
    }
    const bool middleA = ExpectTableMarker(a, g_TableMiddle, "middle == g_TableMiddle");
    const bool middleB = ExpectTableMarker(b, g_TableMiddle, "middle == g_TableMiddle");
    if (!middleA || !middleB) return fail();
    out.WriteBits(g_TableMiddle, 64);

    // Every row of a is consumed once, in order; a row new in b is written
    // against the row a reader makes for it.
    const u64* newRowImage = nullptr;
    u32 newRowWords = 0;
    bool differs = indicesChanged;
    u32 ai = 0;
    for (u32 k = 0; k < sb.size; ++k) {
        const u16 bIdx = sb.indices[k];
        for (; ai < sa.size && sa.indices[ai] < bIdx; ++ai) {
            SkipSerializedObjectFramed(a, type);
            if (TableRowFailed(a)) return fail();
        }
        if (ai < sa.size && sa.indices[ai] == bIdx) {
            differs = WriteSerializedObjectDiffFramed(temp, out, a, b, type) || differs;
            ++ai;
        } else {
            if (!newRowImage) newRowImage = NewTableRowImage(temp, type, newRow, newRowWords);
            if (!newRowImage) {
                RefuseTableStream(out, "rows of the type cannot be made");
                return true;
            }
            BitStream<0> base(newRowImage, newRowWords);
            differs = WriteSerializedObjectDiffFramed(temp, out, base, b, type) || differs;
        }
        if (TableRowFailed(a) || TableRowFailed(b)) return fail();
    }
    for (; ai < sa.size; ++ai) {
        SkipSerializedObjectFramed(a, type);
        if (TableRowFailed(a)) return fail();
    }
    const bool footerA = ExpectTableMarker(a, g_TableFooter, "footer == g_TableFooter");
    const bool footerB = ExpectTableMarker(b, g_TableFooter, "footer == g_TableFooter");
    if (!footerA || !footerB) return fail();
    out.WriteBits(g_TableFooter, 64);
    return differs;
}

int TableBase::ApplySerializedTableDiff(Scope& scope, BitStream<0>& in, MaskedArrayBase& base, u32 capacity, u32 stride,
                                        void* rows, const bind::TypeBinding& type, TableNewRow newRow) {
    if (in.error || !TableLayoutFits(in, base, capacity, stride, type)) return -1;
    Scope temp(scope, "temp");
    if (!ExpectTableMarker(in, g_TableHeader, "header == g_TableHeader")) return -1;
    const bool indicesChanged = in.ReadBit();
    if (TableStreamEnded(in)) return -1;
    u8* const data = static_cast<u8*>(rows);
    if (!indicesChanged) {
        if (!ExpectTableMarker(in, g_TableMiddle, "middle == g_TableMiddle")) return -1;
        for (MaskedArrayIteratorBase it(base.Size(), base.Masks()); !it.Ended(); it.Advance()) {
            ApplySerializedObjectDiffFramed(temp, in, data + u64(it.Index()) * stride, type);
            if (TableRowFailed(in)) return -1;
        }
        ExpectTableMarker(in, g_TableFooter, "footer == g_TableFooter");
        return -1;
    }
    TableIndexSet set;
    if (!ReadTableIndexSet(&temp, in, capacity, set)) return -1;
    if (!ReshapeTable(temp, in, base, stride, data, type, newRow, set)) return -1;
    // From here the table holds the new set: its size is the result.
    const int size = static_cast<int>(set.size);
    if (!ExpectTableMarker(in, g_TableMiddle, "middle == g_TableMiddle")) return size;
    for (u32 k = 0; k < set.size; ++k) {
        ApplySerializedObjectDiffFramed(temp, in, data + u64{set.indices[k]} * stride, type);
        if (TableRowFailed(in)) return size;
    }
    ExpectTableMarker(in, g_TableFooter, "footer == g_TableFooter");
    return size;
}

bool TableBase::ValidateSerializedTable(Scope& scope, BitStream<0>& a, BitStream<0>& b, const bind::TypeBinding& type) {
    if (a.error || b.error) return false;
    Scope temp(scope, "temp");
    const bool headerA = ExpectTableMarker(a, g_TableHeader, "header == g_TableHeader");
    const bool headerB = ExpectTableMarker(b, g_TableHeader, "header == g_TableHeader");
    if (!headerA || !headerB) return false;
    TableIndexSet sa, sb;
    if (!ReadTableIndexSet(&temp, a, kMaxTableCapacity, sa) || !ReadTableIndexSet(&temp, b, kMaxTableCapacity, sb))
        return false;
    const bool same = sa.capacity == sb.capacity && SameTableIndexSets(sa, sb);
    const bool middleA = ExpectTableMarker(a, g_TableMiddle, "middle == g_TableMiddle");
    const bool middleB = ExpectTableMarker(b, g_TableMiddle, "middle == g_TableMiddle");
    if (!middleA || !middleB) return false;
    const u32 common = sa.size < sb.size ? sa.size : sb.size;
    for (u32 k = 0; k < common; ++k) {
        // Differences inside rows flag a; only b going wrong puts the two out of step.
        ValidateSerializedObjectFramed(temp, a, b, type);
        if (TableRowFailed(b)) return false;
    }
    for (u32 k = common; k < sa.size; ++k) SkipSerializedObjectFramed(a, type);
    for (u32 k = common; k < sb.size; ++k) SkipSerializedObjectFramed(b, type);
    if (TableRowFailed(b)) return false;
    // a may carry the flag of a row difference: its footer is judged by value.
    const bool footerA = a.ReadBits(64) == g_TableFooter;
    const bool footerB = ExpectTableMarker(b, g_TableFooter, "footer == g_TableFooter");
    if (!footerA) RefuseTableStream(a, "footer == g_TableFooter");
    return same && footerA && footerB;
}

}  // namespace tavik
