// Allocation at the edges of a scope's block, as the script glue's scratch
// and script-supplied scopes meet them: an exact fit, an aligned start past
// the end, and a start that fits without the object.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test::scratch_scope_alloc {
namespace {

constexpr u32 kAlignments[] = {4, 8, 16};

bool Aligned(const void* p, u32 alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(ScratchScopeAlloc, ExactFitEndsAtTheBlockEnd) {
    for (u32 a : kAlignments) {
        LocalScope<256> local;
        StackAlloc& block = local.Allocator();
        local->Alloc(224, 1);
        void* p = local->Alloc(32, a);
        EXPECT_EQ(p, block.Begin() + 224) << a;
        EXPECT_EQ(block.Cursor(), block.End()) << a;
        EXPECT_EQ(local->Capacity(), 256u) << a;
    }
}

// The request for a new block is the size plus the alignment: visible as the
// capacity gained when it is larger than the smallest block.
TEST(ScratchScopeAlloc, AlignedStartPastTheEndGrowsWithoutMovingTheCursor) {
    constexpr u64 kSize = 8192;
    for (u32 a : kAlignments) {
        LocalScope<250> local;
        StackAlloc& block = local.Allocator();
        local->Alloc(249, 1);
        void* p = local->Alloc(kSize, a);
        EXPECT_EQ(block.Cursor(), block.Begin() + 249) << a;
        EXPECT_FALSE(block.Contains(p)) << a;
        EXPECT_TRUE(Aligned(p, a)) << a;
        EXPECT_EQ(local->Capacity(), 250 + kSize + a) << a;
    }
}

TEST(ScratchScopeAlloc, AlignedStartThatLacksRoomStaysSpent) {
    for (u32 a : kAlignments) {
        LocalScope<256> local;
        StackAlloc& block = local.Allocator();
        local->Alloc(225, 1);
        void* p = local->Alloc(32, a);
        const u32 aligned = (225 + a - 1) / a * a;
        EXPECT_EQ(block.Cursor(), block.Begin() + aligned) << a;
        EXPECT_FALSE(block.Contains(p)) << a;
        EXPECT_TRUE(Aligned(p, a)) << a;
        EXPECT_GT(local->Capacity(), 256u) << a;
    }
}

// Memory from a sealed scope must not come from the block its parent owns
// again: the parent's next allocations would hand it out twice.
TEST(ScratchScopeAlloc, SealedScopeIsReportedOnceAndServedElsewhere) {
    LocalScope<256> parent;
    Scope child(parent.Get(), "child");
    child.Seal();
    ExpectAssertions expect;
    void* p = child.Alloc(16, 8);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(expect.Saw("!Sealed()"));
    EXPECT_FALSE(parent.Allocator().Contains(p));
    EXPECT_TRUE(Aligned(p, 8));
}

}  // namespace
}  // namespace tavik::test::scratch_scope_alloc
