/*
 * Exercises a bump allocator and the scopes stacked on it. A scope takes memory by moving the
 * cursor of a StackAlloc, goes on in heap blocks when that runs out, and on Unwind or at its end
 * runs the registered destructors and rewinds. Ownership of the allocator passes from parent to
 * child and returns when the child ends or seals itself, so several tests fill memory with a byte
 * pattern and check that it survives the other scope's work. Misuse is provoked under a
 * test::ExpectAssertions, whose Saw looks for the text of the failed check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {
namespace {

const MemoryTag s_testTag = RegisterMemoryTag("ScopeTest");

// A heap block with an allocator over it, for scopes bigger than a stack frame.
struct Arena {
    // Members are initialised in declaration order, so block must stay declared above alloc, which
    // is built from it. A scope over alloc has to end before the Arena does, because the
    // destructor frees the block.
    explicit Arena(u64 size) : block(AlignedMalloc(size, 16, MemoryTag())), alloc(block, size) {}
    ~Arena() { AlignedFree(block); }
    void* block;
    StackAlloc alloc;
};

// Bytes in overflow blocks: the heap's count for the "Scope" tag. The
// process-wide count also moves with gtest's and the log's own allocations.
s64 ScopeBlockBytes() {
    // Tags are found by name because the slot depends on registration. A missing tag fails the
    // test and gives 0, so a before and after comparison cannot pass unnoticed.
    for (int slot = 0; slot < GetMemoryTagCount(); ++slot)
        if (std::string(GetMemoryTagName(static_cast<u32>(slot))) == "Scope")
            return GetMemoryUsage(static_cast<u32>(slot));
    ADD_FAILURE() << "no Scope tag";
    return 0;
}

// Bytes used so far, including alignment padding.
u64 Offset(const StackAlloc& a) { return static_cast<u64>(a.Cursor() - a.Begin()); }

void Fill(void* p, u8 value, u64 n) { memset(p, value, n); }
bool Holds(const void* p, u8 value, u64 n) {
    for (u64 i = 0; i < n; ++i)
        if (static_cast<const u8*>(p)[i] != value) return false;
    return true;
}

// Records its id into a shared list when destroyed.
struct Tracker {
    // The log is held by reference, so it must be declared before the scope that holds the
    // Tracker; otherwise the scope's end would write to a dead vector.
    Tracker(std::vector<int>& log, int id) : log(log), id(id) {}
    ~Tracker() { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

TEST(Scope, AllocationsAreBumpedAndRewoundByTheDestructor) {
    alignas(16) u8 buffer[1024];
    StackAlloc alloc(buffer, sizeof(buffer));
    {
        Scope scope(alloc, "local");
        for (int i = 0; i < 3; ++i) scope.Alloc(100, 16);
        // Each start is rounded up to 16: the blocks lie at 0 to 100, 112 to 212 and 224 to 324.
        // The last one has no padding after it.
        EXPECT_EQ(Offset(alloc), 324u);
        EXPECT_EQ(alloc.Owner(), &scope);
    }
    EXPECT_EQ(Offset(alloc), 0u);
    EXPECT_EQ(alloc.Owner(), nullptr);

    LocalScope<1024> local;
    EXPECT_STREQ(local->Name(), "local");
    for (int i = 0; i < 3; ++i) local->Alloc(100, 16);
    EXPECT_EQ(Offset(local.Allocator()), 324u);
}

TEST(Scope, AlignmentMayBeAnyPositiveValue) {
    LocalScope<1024> scope;
    // 3, 24, 48 and 100 are not powers of two, so rounding with a bit mask would fail here. The
    // one-byte allocation before each request pushes the cursor off any alignment it happened to
    // have.
    for (u32 alignment : {1u, 3u, 8u, 24u, 48u, 100u}) {
        scope->Alloc(1, 1);
        auto p = reinterpret_cast<uintptr_t>(scope->Alloc(5, alignment));
        EXPECT_EQ(p % alignment, 0u) << alignment;
    }
    // 0 means 16.
    scope->Alloc(1, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scope->Alloc(4, 0)) % 16, 0u);
}

struct OverflowCase {
    // arena is the size of the first buffer, chunk the size of each request, and blocks the
    // expected growth in capacity for each of the overflows.
    u64 arena;
    u64 chunk;
    int overflows;
    std::vector<u64> blocks;
};

TEST(Scope, OverflowBlocksDoubleUpToFourMebibytes) {
    const OverflowCase cases[] = {
        {1000, 2000, 1, {4096}},  // request with alignment is 2,016: the 4 KiB floor wins
        {64 << 10, 1 << 10, 3, {64 << 10, 128 << 10, 256 << 10}},  // the capacity so far
        {8 << 20, 1 << 20, 2, {4 << 20, 4 << 20}},                 // capped at 4 MiB
        {8 << 20, 6 << 20, 1, {(6 << 20) + 16}},                   // a larger request gets its own size
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.arena);
        Arena arena(c.arena);
        const s64 heapBefore = ScopeBlockBytes();
        std::vector<u64> blocks;
        {
            Scope scope(arena.alloc, "test");
            u64 capacity = scope.Capacity();
            while (static_cast<int>(blocks.size()) < c.overflows) {
                // Writing the whole chunk makes a block that is too small show up as an overrun.
                // Capacity changes just when a block is added, so the difference is that block's
                // usable size.
                Fill(scope.Alloc(c.chunk, 16), 0xAB, c.chunk);
                if (scope.Capacity() != capacity) blocks.push_back(scope.Capacity() - capacity);
                capacity = scope.Capacity();
            }
            EXPECT_GT(ScopeBlockBytes(), heapBefore);
        }
        EXPECT_EQ(blocks, c.blocks);
        // The inner braces end the scope before this check, so its blocks must already be back on
        // the heap.
        EXPECT_EQ(ScopeBlockBytes(), heapBefore);
    }
}

TEST(Scope, DestructorsRunNewestFirstInUnwindAndInTheDestructor) {
    std::vector<int> log;
    alignas(16) u8 buffer[4096];
    StackAlloc alloc(buffer, sizeof(buffer));
    {
        Scope scope(alloc, "test");
        for (int i = 1; i <= 3; ++i) scope.New<Tracker>(log, i);
        scope.Alloc(5000, 16);  // an overflow block must not disturb the order
        scope.New<Tracker>(log, 4);
        scope.Unwind();
        EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 1}));
        EXPECT_EQ(Offset(alloc), 0u);
        // Unwind also drops the overflow block, which leaves the original 4096 bytes as the
        // capacity.
        EXPECT_EQ(scope.Capacity(), sizeof(buffer));

        // The scope stays usable after Unwind. The second batch gives 3, 2, 1 and nothing from the
        // first, so the old entries are gone from the list.
        log.clear();
        for (int i = 1; i <= 3; ++i) scope.New<Tracker>(log, i);
    }
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

TEST(Scope, ArrayNewDestroysElementsLastToFirst) {
    struct Element {
        // log starts as null and is followed without a check, so each element must be assigned
        // before the scope ends.
        ~Element() { (*log).push_back(id); }
        std::vector<int>* log = nullptr;
        int id = 0;
    };
    std::vector<int> log;
    {
        LocalScope<1024> scope;
        Element* e = scope->New<Element[]>(3);
        for (int i = 0; i < 3; ++i) e[i] = Element{&log, i};
        log.clear();  // the temporaries above
        // A count of zero gives null and registers nothing to destroy, as the final log shows.
        EXPECT_EQ(scope->New<Element[]>(0), nullptr);
        int* ints = scope->New<int[]>(4);
        EXPECT_EQ(ints[0] | ints[1] | ints[2] | ints[3], 0);
    }
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
}

TEST(Scope, TaggedAllocationsAreCountedAndGivenBack) {
    ASSERT_NE(s_testTag.id, 0u);
    // Slots count from 0 and ids from 1. An id of 0 would wrap to the largest u32 here, hence the
    // check above.
    const u32 slot = s_testTag.id - 1;
    const s64 before = GetMemoryUsage(slot);
    {
        LocalScope<1024> scope;
        scope->Alloc(100, 16, s_testTag);
        scope->Alloc(50, 16, s_testTag);
        // Usage counts the bytes asked for, 100 + 50, and not the 12 bytes of padding between the
        // two blocks.
        EXPECT_EQ(GetMemoryUsage(slot), before + 150);
        EXPECT_EQ(scope->TagUsage(slot), 150u);
        scope->Unwind();
        EXPECT_EQ(GetMemoryUsage(slot), before);
        EXPECT_EQ(scope->TagUsage(slot), 0u);
        scope->Alloc(2000, 16, s_testTag);  // in an overflow block
        EXPECT_EQ(GetMemoryUsage(slot), before + 2000);
    }
    EXPECT_EQ(GetMemoryUsage(slot), before);
}

TEST(Scope, TaggedNewCountsTheObjectAndDestroysItAtTheEnd) {
    const u32 slot = s_testTag.id - 1;
    struct Logged {
        Logged(std::vector<int>* l, int i) : log(l), id(i) {}
        ~Logged() { log->push_back(id); }
        std::vector<int>* log;
        int id;
    };
    std::vector<int> log;
    {
        LocalScope<1024> scope;
        Logged* e = scope->NewTagged<Logged>(s_testTag, &log, 7);
        EXPECT_EQ(e->id, 7);
        // The match is exact, so the destructor entry that goes with the object is not charged to
        // the tag.
        EXPECT_EQ(scope->TagUsage(slot), sizeof(Logged));
    }
    EXPECT_EQ(log, (std::vector<int>{7}));
}

void Nothing(void*) {}

TEST(Scope, DeleteGivesMemoryBackOnlyAtTheCursor) {
    std::vector<int> log;
    LocalScope<1024> scope;
    StackAlloc& alloc = scope.Allocator();

    // The usual order, object then entry: destroyed and unlinked, memory kept.
    Tracker* t = scope->New<Tracker>(log, 1);
    // The entry lies between the object and the cursor, so rewinding to the object would also
    // discard the entry's memory.
    u8* cursor = alloc.Cursor();
    scope->Delete(t);
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(alloc.Cursor(), cursor);

    // Entry first, then the object: the object ends at the cursor.
    auto* entry = scope->Alloc<Scope::DestructorEntry>();
    u8* object = static_cast<u8*>(scope->Alloc(64, 16));
    // The size passed here tells Delete where the object ends. Since object + 64 equals the
    // cursor, the cursor can go back to object, while the entry below it stays allocated.
    scope->AddDestructor(entry, object, &Nothing, 64);
    scope->Delete(object);
    EXPECT_EQ(alloc.Cursor(), object);

    // Not the newest entry: nothing comes back.
    auto* older = scope->Alloc<Scope::DestructorEntry>();
    u8* first = static_cast<u8*>(scope->Alloc(32, 16));
    scope->AddDestructor(older, first, &Nothing, 32);
    // The Tracker's entry is now the newest and its memory lies above first, so rewinding to first
    // would free a live object.
    scope->New<Tracker>(log, 2);
    cursor = alloc.Cursor();
    scope->Delete(first);
    EXPECT_EQ(alloc.Cursor(), cursor);

    scope->Delete(nullptr);
    {
        test::ExpectAssertions expect;
        int unknown = 0;
        scope->Delete(&unknown);
        EXPECT_TRUE(expect.Saw("false"));
        // A pointer with no entry is reported and the cursor does not move.
        EXPECT_EQ(alloc.Cursor(), cursor);
    }
    // Deleted objects are not destroyed again.
    scope->Unwind();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

// A parent that allocates while its child owns the allocator is reported and
// must still never be overwritten once the child rewinds.
TEST(Scope, ParentAllocatingUnderALiveChildIsReportedAndKeptSafe) {
    LocalScope<4096> parent;
    u8* x;
    {
        Scope child(parent, "child");
        Fill(child.Alloc(100, 16), 0xCC, 100);
        {
            test::ExpectAssertions expect;
            // The child owns the allocator, and its end will rewind to where it began. Memory
            // taken from there for the parent would be handed out again, so x has to come from
            // elsewhere.
            x = static_cast<u8*>(parent->Alloc(64, 16));
            EXPECT_TRUE(expect.Saw("!Sealed()"));
        }
        Fill(x, 0xAA, 64);
        EXPECT_FALSE(parent.Allocator().Contains(x));
    }
    // These 256 bytes cover the space the child has just given back, so x would be overwritten if
    // it lay there.
    Fill(parent->Alloc(256, 16), 0xBB, 256);
    EXPECT_TRUE(Holds(x, 0xAA, 64));
}

TEST(Scope, SealedChildLeavesTheParentFreeToAllocate) {
    LocalScope<4096> parent;
    StackAlloc& alloc = parent.Allocator();
    u8* p;
    {
        Scope child(parent, "child");
        Fill(child.Alloc(100, 16), 0xCC, 100);
        // Sealing gives the allocator back to the parent with the cursor left above the child's
        // 100 bytes, which stay valid until the child ends.
        child.Seal();
        EXPECT_TRUE(child.Sealed());
        EXPECT_FALSE(parent->Sealed());
        p = static_cast<u8*>(parent->Alloc(64, 16));  // no report
        Fill(p, 0xAA, 64);
    }
    // The sealed child's end does not rewind below the parent's object.
    EXPECT_GE(alloc.Cursor(), p + 64);
    Fill(parent->Alloc(64, 16), 0xBB, 64);
    EXPECT_TRUE(Holds(p, 0xAA, 64));
}

TEST(Scope, SealingWithOverflowBlocksKeepsTheBlocksToTheChild) {
    const s64 heapBefore = ScopeBlockBytes();
    std::vector<int> log;
    {
        LocalScope<1024> parent;
        u8* p;
        u8* q;
        {
            Scope child(parent, "child");
            // 3000 bytes do not fit in the 1024-byte parent, so the child works in a heap block
            // while the parent's own buffer still has room.
            u8* big = static_cast<u8*>(child.Alloc(3000, 16));  // overflow block
            Fill(big, 0xCC, 3000);
            child.New<Tracker>(log, 1);
            child.Seal();
            // The parent gets its own allocator back, not the child's block.
            p = static_cast<u8*>(parent->Alloc(64, 16));
            EXPECT_TRUE(parent.Allocator().Contains(p));
            Fill(p, 0xAA, 64);
            // A sealed child that allocates anyway is reported and served
            // from a block of its own.
            {
                test::ExpectAssertions expect;
                Fill(child.Alloc(32, 16), 0xDD, 32);
                EXPECT_TRUE(expect.Saw("!Sealed()"));
            }
            q = static_cast<u8*>(parent->Alloc(2000, 16));  // the parent's own overflow block
            Fill(q, 0xAB, 2000);
        }
        // Sealing does not cancel destructors: the Tracker made before Seal is destroyed when the
        // child ends.
        EXPECT_EQ(log, std::vector<int>{1});
        EXPECT_TRUE(Holds(p, 0xAA, 64));
        EXPECT_TRUE(Holds(q, 0xAB, 2000));
    }
    EXPECT_EQ(ScopeBlockBytes(), heapBefore);
}

// A parent that ends or unwinds while a child still works in the parent's
// overflow block is reported; the block stays until the child ends.
TEST(Scope, OverflowBlockLentToAChildOutlivesItsParent) {
    enum class ParentDoes { End, Unwind, UnwindUnderASealedChild, EndUnderAGrandchild };
    const s64 heapBefore = ScopeBlockBytes();
    for (ParentDoes what :
         {ParentDoes::End, ParentDoes::Unwind, ParentDoes::UnwindUnderASealedChild, ParentDoes::EndUnderAGrandchild}) {
        SCOPED_TRACE(static_cast<int>(what));
        auto parent = std::make_unique<LocalScope<1024>>();
        (*parent)->Alloc(2000, 16);  // the parent now allocates from an overflow block
        // The child borrows the parent's current allocator, here the overflow block, and the block
        // counts its borrowers.
        auto child = std::make_unique<Scope>(parent->Get(), "child");
        u8* p = static_cast<u8*>(child->Alloc(100, 16));
        Fill(p, 0xCC, 100);
        std::unique_ptr<Scope> grandchild;
        // A sealed child no longer allocates from the block but its 100 bytes still lie there, so
        // it must go on counting as a borrower.
        if (what == ParentDoes::UnwindUnderASealedChild) child->Seal();
        if (what == ParentDoes::EndUnderAGrandchild) grandchild = std::make_unique<Scope>(*child, "grandchild");
        {
            test::ExpectAssertions expect;
            if (what == ParentDoes::Unwind || what == ParentDoes::UnwindUnderASealedChild)
                (*parent)->Unwind();
            else
                parent.reset();
            // The parent finds a borrower left and reports it. Freeing the block now would leave p
            // dangling.
            EXPECT_TRUE(expect.Saw("node->borrowers == 0"));
        }
        EXPECT_TRUE(Holds(p, 0xCC, 100));
        if (grandchild) {
            Fill(grandchild->Alloc(100, 16), 0xDD, 100);
            grandchild.reset();
            EXPECT_TRUE(Holds(p, 0xCC, 100));
        }
        // The child still owns the lent block and can go on allocating from it. The sealed child
        // is left out because its allocation would be reported.
        if (what != ParentDoes::UnwindUnderASealedChild) Fill(child->Alloc(100, 16), 0xDD, 100);
        // The child goes first, since it may hold the last claim on the block. For the two cases
        // that ended the parent early, the next reset does nothing.
        child.reset();
        parent.reset();
    }
    EXPECT_EQ(ScopeBlockBytes(), heapBefore);
}

TEST(Scope, UnwindOfASealedScopeSkipsTheRewind) {
    std::vector<int> log;
    LocalScope<4096> parent;
    Scope child(parent, "child");
    child.New<Tracker>(log, 1);
    child.Seal();
    u8* p = static_cast<u8*>(parent->Alloc(64, 16));
    Fill(p, 0xAA, 64);
    {
        test::ExpectAssertions expect;
        // The destructors still run, but the cursor belongs to the parent again. Rewinding it
        // would put the next allocation on top of p.
        child.Unwind();
        EXPECT_TRUE(expect.Saw("alloc->Owner() == this"));
    }
    EXPECT_EQ(log, std::vector<int>{1});
    Fill(parent->Alloc(64, 16), 0xBB, 64);
    EXPECT_TRUE(Holds(p, 0xAA, 64));
}

TEST(Scope, ChildOfAScopeThatDoesNotOwnItsAllocatorStartsSealed) {
    LocalScope<4096> parent;
    Scope child(parent, "child");
    child.Seal();
    u8* p = static_cast<u8*>(parent->Alloc(64, 16));
    Fill(p, 0xAA, 64);
    {
        test::ExpectAssertions expect;
        // The sealed child has no allocator to lend. Taking it anyway would let the grandchild's
        // end rewind the parent's cursor below p.
        Scope grandchild(child, "grandchild");
        EXPECT_TRUE(expect.Saw("from==owner"));
        EXPECT_TRUE(grandchild.Sealed());
        Fill(grandchild.Alloc(128, 16), 0xCC, 128);
    }
    EXPECT_EQ(parent.Allocator().Owner(), &parent.Get());
    Fill(parent->Alloc(64, 16), 0xBB, 64);
    EXPECT_TRUE(Holds(p, 0xAA, 64));
}

TEST(Scope, ChildrenNestAndHandTheAllocatorBack) {
    LocalScope<4096> parent;
    StackAlloc& alloc = parent.Allocator();
    parent->Alloc(16, 16);
    u8* mark = alloc.Cursor();
    {
        Scope child(parent, "child");
        EXPECT_TRUE(parent->Sealed());
        child.Alloc(100, 16);
        {
            Scope grandchild(child, "grandchild");
            EXPECT_EQ(alloc.Owner(), &grandchild);
            grandchild.Alloc(100, 16);
        }
        EXPECT_EQ(alloc.Owner(), &child);
    }
    EXPECT_EQ(alloc.Owner(), &parent.Get());
    // Both children have given back their bytes, so the cursor is at the parent's first 16 bytes
    // again.
    EXPECT_EQ(alloc.Cursor(), mark);

    // A child borrows the parent's current allocator, an overflow block too.
    parent->Alloc(5000, 16);
    Scope child(parent, "child");
    // Equal capacity shows that the child shares the parent's block and adds none of its own.
    EXPECT_EQ(child.Capacity(), parent->Capacity());
    EXPECT_FALSE(child.Sealed());
    child.Alloc(64, 16);
}

TEST(Scope, EntryWithoutAFunctionIsReportedNotCalled) {
    LocalScope<1024> scope;
    auto* entry = scope->Alloc<Scope::DestructorEntry>();
    int object = 0;
    scope->AddDestructor(entry, &object, &Nothing, 0);
    entry->fn = nullptr;  // corrupted
    // expect is declared after scope and so ends before it. The report must come from the explicit
    // Unwind, not from the scope's destructor.
    test::ExpectAssertions expect;
    scope->Unwind();
    EXPECT_TRUE(expect.Saw("list->fn"));
}

TEST(StackAlloc, ChecksItsBounds) {
    alignas(16) u8 buffer[64];
    // The allocator is given 56 of the 64 bytes. From offset 50, aligning to 16 would reach 64 and
    // is refused with the cursor unmoved, while aligning to 3 moves it by at most 2.
    StackAlloc alloc(buffer, 56);
    EXPECT_EQ(alloc.Alloc(50), buffer);
    EXPECT_FALSE(alloc.Align(16));  // would pass the end
    EXPECT_EQ(alloc.Cursor(), buffer + 50);
    EXPECT_TRUE(alloc.Align(3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alloc.Cursor()) % 3, 0u);
    EXPECT_LE(alloc.Cursor(), buffer + 52);
    u8* cursor = alloc.Cursor();
    test::ExpectAssertions expect;
    // The cursor is at 50 to 52, so 8 more bytes would end at 58 or later, past 56.
    EXPECT_EQ(alloc.Alloc(8), nullptr);
    EXPECT_TRUE(expect.Saw("allocation"));
    // Unwind may only move the cursor down. A higher target is reported and ignored.
    alloc.Unwind(cursor + 1);  // above the cursor
    EXPECT_TRUE(expect.Saw("p>=begin && p<end && p<=cursor"));
    EXPECT_EQ(alloc.Cursor(), cursor);
    alloc.Unwind(buffer + 4);
    EXPECT_EQ(alloc.Cursor(), buffer + 4);
}

TEST(ScopeDeathTest, RequestBeyondFourGibibytesIsFatal) {
    // The threadsafe style runs the test again in a fresh process, so threads alive in this one
    // cannot upset the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LocalScope<256> scope;
            scope->Alloc(u64(5) << 30, 16);
        },
        "");
}

}  // namespace
}  // namespace tavik
