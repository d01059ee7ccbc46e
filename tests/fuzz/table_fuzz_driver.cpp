/*
 * Runs one stream into a partly filled table and checks both the table and the routines that read
 * the stream. RunTableInput picks the use and capacity and provides the memory; RunTableInputIn
 * does the read, compares Skip, Validate and the writer with it, and finishes with diffs between
 * the states before and after. A rejected stream passes as long as the table is still whole.
 */
#include "fuzz/table_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "app/gameplay/table_stream_fixture.h"
#include "tavik/core/alloc/stack.h"

namespace tavik::fuzz {

namespace {

using test::Image;
using test::StreamCallbacks;
using test::StreamRow;
using test::StreamSystem;

constexpr u32 kTableFuzzCapacities[] = {8, 64, 65, 320};

// Every slot but each third, row value = slot.
void FillTableFuzzRows(StreamSystem& t) {
    for (u32 s = 0; s < t.Capacity(); ++s) t.Allocate(static_cast<u16>(s));
    // Frees slots 1, 4, 7 and so on; a table of 8 keeps 0, 2, 3, 5 and 6, so the stream meets both
    // used and free slots.
    for (u32 s = 1; s < t.Capacity(); s += 3) t.Release(test::StreamRowId::FromIndex(s));
}

// An image that failed to write equals nothing, not even another failed one.
bool SameTableImages(const Image& a, const Image& b) { return !a.error && !b.error && a == b; }

// A diff from `from` to `to`, applied to a table holding `from`, gives `to`.
bool TableDiffRoundTrip(Scope& scope, const Image& from, const Image& to, u32 capacity) {
    std::vector<u64> diff(test::TableImageWords(capacity, capacity) * 2 + 8);
    BitStream<1> out(diff.data(), static_cast<u32>(diff.size()));
    BitStream<0> a = test::ReadImage(from), b = test::ReadImage(to);
    const bool differs = StreamCallbacks::MakeDiff(scope, out, a, b);
    // MakeDiff must return true exactly when the two images differ.
    if (out.error || a.error || b.error || differs == (from == to)) return false;
    StreamSystem t(scope, capacity);
    BitStream<0> read = test::ReadImage(from);
    // The fresh table must hold `from` before the diff is applied, since the diff describes
    // changes to that state.
    StreamCallbacks::Deserialize(read, &t);
    BitStream<0> in(diff.data(), static_cast<u32>(diff.size()));
    StreamCallbacks::ApplyDiff(scope, in, &t);
    return !read.error && !in.error && SameTableImages(test::WriteTableImage(t), to);
}

bool RunTableInputIn(Scope& scope, const std::vector<u64>& words, bool diff, u32 capacity) {
    StreamSystem t(scope, capacity);
    FillTableFuzzRows(t);
    const Image before = test::WriteTableImage(t);
    BitStream<0> in(words.data(), static_cast<u32>(words.size()));
    if (diff)
        StreamCallbacks::ApplyDiff(scope, in, &t);
    else
        StreamCallbacks::Deserialize(in, &t);
    // Comes before the error test on purpose: a stream rejected halfway must still leave a
    // consistent table.
    if (!test::TableIsWhole(t)) return false;
    if (in.error) return true;
    const Image after = test::WriteTableImage(t);
    if (!diff) {
        BitStream<0> skip(words.data(), static_cast<u32>(words.size()));
        StreamCallbacks::Skip(skip);
        if (skip.error || skip.BitPosition() != in.BitPosition()) return false;
        BitStream<0> x(words.data(), static_cast<u32>(words.size())), y(words.data(), static_cast<u32>(words.size()));
        if (!StreamCallbacks::Validate(scope, x, y) || x.error || y.error) return false;
        if (x.BitPosition() != in.BitPosition()) return false;
        // A stream of the table's own capacity is the image the table writes.
        if (words.size() >= 2) {
            BitStream<0> head(words.data(), static_cast<u32>(words.size()));
            // The stream's capacity is read from the 16 bits after the first 80, which is why at
            // least two words are needed.
            head.ReadBits(64);
            head.ReadBits(16);
            if (head.ReadBits(16) == capacity) {
                if (after.bits != in.BitPosition()) return false;
                for (u64 bit = 0; bit < after.bits; bit += 64) {
                    // A partial last word is masked on the input side only, so the written image
                    // must have zeros above its last bit.
                    const u64 mask = after.bits - bit >= 64 ? ~u64{0} : BitMask(static_cast<u32>(after.bits - bit));
                    if ((words[bit / 64] & mask) != after.words[bit / 64]) return false;
                }
            }
        }
    }
    // Both directions are tried, so rows that appear in one diff disappear in the other.
    return TableDiffRoundTrip(scope, before, after, capacity) && TableDiffRoundTrip(scope, after, before, capacity);
}

}  // namespace

bool RunTableInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const u8 mode = data[0];
    std::vector<u64> words((size - 1 + 7) / 8);
    if (size > 1) memcpy(words.data(), data + 1, size - 1);
    // One block for every input: zeroing a fresh one would cost more than the input.
    alignas(16) static u8 block[256 << 10];
    // Each call starts again at the beginning of the static block, so calls must not overlap.
    StackAlloc alloc(block, sizeof(block));
    bool ok;
    {
        // The inner block ends the scope, and the tables built in it, before the live count is
        // read below.
        Scope scope(alloc, "table fuzz");
        StreamRow::s_live = 0;
        // Mode 5 has bit 0 set and index 2, so it applies a diff to a table of 65 slots.
        ok = RunTableInputIn(scope, words, mode & 1, kTableFuzzCapacities[(mode >> 1) & 3]);
    }
    // Every row built was destroyed.
    return ok && StreamRow::s_live == 0;
}

}  // namespace tavik::fuzz
