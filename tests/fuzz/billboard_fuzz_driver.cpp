/*
 * Reads a word stream into a fixed set of billboards, as a full image or as a diff, and checks the
 * state it leaves. An accepted stream is serialized again, read into a second set, and diffed in
 * both directions against the image taken at the start. A refused stream passes as long as the
 * tables are still whole. The sets and the serializing routines of one run share a single Scope
 * over a 1 MiB block.
 */
#include "fuzz/billboard_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "gameplay/billboard_quads.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/replication/serialize.h"

// The fuzz binaries have no developer windows: the billboard tables' property
// grid, which their reflection names, draws nothing here.
namespace tavik::internal {
void DrawTablePropertyGrid(const char*, void*, const bind::TypeBinding*, u32, const MaskedArrayBase&, const u8*, u32,
                           const bind::TypeBinding*, bool) {}
}  // namespace tavik::internal

namespace tavik::fuzz {

namespace {

using test::Image;

// Two precached icon types, some of their slots live, as a race has them.
struct FuzzBillboards {
    explicit FuzzBillboards(Scope& scope) : quads(scope) {
        quads.RegisterIconType("icon_give.png", 4);
        quads.RegisterIconType("icon_take.png", 6);
        // Even i (0, 2, 4) go to icon_take.png and odd i (1, 3) to icon_give.png. The steps are
        // fixed, so a kept diff input meets the same starting state on each run.
        for (u32 i = 0; i < 5; ++i)
            quads.Spawn({float(i), 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 0.5f, 0}, i % 2 ? "icon_give.png" : "icon_take.png");
        quads.Remove(BillboardInstanceId{1, 0});
    }
    BillboardQuads quads;
};

const bind::TypeBinding& BillboardsType() { return bind::TypeOf<BillboardQuads>(); }

std::vector<u64> BillboardWords(const u8* data, size_t size) {
    // Rounds up to whole words, and the vector starts zeroed: 9 bytes become 2 words, the last 7
    // bytes zero.
    std::vector<u64> words((size + 7) / 8);
    if (size) std::memcpy(words.data(), data, size);
    return words;
}

// The stream gets a pointer into the vector, which must therefore outlive it.
BitStream<0> BillboardReader(const std::vector<u64>& words) { return {words.data(), static_cast<u32>(words.size())}; }

// Every icon type keeps its table, and each table's live rows are within
// its capacity and as many as it counts.
bool BillboardsWhole(const BillboardQuads& quads) {
    for (const BillboardQuads::IconType& t : quads.IconTypes()) {
        if (!t.billboards) return false;
        u32 live = 0;
        for (auto it = t.billboards->begin(); it != t.billboards->end(); ++it) {
            if (it.Index() >= t.billboards->Capacity()) return false;
            ++live;
        }
        // The rows are counted by walking them, so a stored count of 3 over two live rows fails.
        if (live != t.billboards->Count()) return false;
    }
    return true;
}

Image BillboardImage(BillboardQuads& quads) { return test::SerializeFramed(&quads, BillboardsType(), 4096); }

// The diff from `from` to `to`, applied to billboards holding `from`, gives `to`.
bool BillboardDiffRoundTrip(Scope& scope, const Image& from, const Image& to) {
    std::vector<u64> diff(from.words.size() + to.words.size() + 8);
    BitStream<1> out(diff.data(), static_cast<u32>(diff.size()));
    BitStream<0> a = BillboardReader(from.words), b = BillboardReader(to.words);
    const bool changed = WriteSerializedObjectDiffFramed(scope, out, a, b, BillboardsType());
    // The writer must report a change exactly when the images differ: equal images with changed
    // true, or different ones with changed false, make the last comparison true.
    if (out.error || a.error || b.error || changed == (from == to)) return false;
    FuzzBillboards target(scope);
    BitStream<0> read = BillboardReader(from.words);
    // A diff holds only against the state it was taken from, so the target is first brought from
    // its starting rows to `from`.
    DeserializeObjectFramed(read, &target.quads, BillboardsType());
    BitStream<0> in(diff.data(), static_cast<u32>(diff.size()));
    ApplySerializedObjectDiffFramed(scope, in, &target.quads, BillboardsType());
    return !read.error && !in.error && BillboardImage(target.quads) == to;
}

bool RunBillboardsIn(Scope& scope, const std::vector<u64>& words, bool diff) {
    FuzzBillboards b(scope);
    const Image before = BillboardImage(b.quads);
    if (before.error) return false;
    BitStream<0> in = BillboardReader(words);
    if (diff)
        ApplySerializedObjectDiffFramed(scope, in, &b.quads, BillboardsType());
    else
        DeserializeObjectFramed(in, &b.quads, BillboardsType());
    // Checked before the stream's error, because a refused stream must leave whole tables too.
    if (!BillboardsWhole(b.quads)) return false;
    if (in.error) return true;
    const Image after = BillboardImage(b.quads);
    if (after.error) return false;
    if (!diff) {
        // Each routine gets its own reader over the same words, and Validate takes two. All must
        // stop at the bit where the real read stopped.
        BitStream<0> skip = BillboardReader(words), x = BillboardReader(words), y = BillboardReader(words);
        SkipSerializedObjectFramed(skip, BillboardsType());
        ValidateSerializedObjectFramed(scope, x, y, BillboardsType());
        if (skip.error || skip.BitPosition() != in.BitPosition()) return false;
        if (x.error || y.error || x.BitPosition() != in.BitPosition()) return false;
    }
    // What was read writes, and reads back to the same image.
    FuzzBillboards again(scope);
    BitStream<0> reread = BillboardReader(after.words);
    DeserializeObjectFramed(reread, &again.quads, BillboardsType());
    if (reread.error || !(BillboardImage(again.quads) == after)) return false;
    return BillboardDiffRoundTrip(scope, before, after) && BillboardDiffRoundTrip(scope, after, before);
}

}  // namespace

bool RunBillboardInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const std::vector<u64> words = BillboardWords(data + 1, size - 1);
    std::vector<u8> block(1u << 20);
    StackAlloc alloc(block.data(), block.size());
    // Locals are destroyed in reverse order, so the scope ends while the allocator and its block
    // still exist.
    Scope scope(alloc, "fuzz");
    return RunBillboardsIn(scope, words, data[0] & 1);
}

}  // namespace tavik::fuzz
