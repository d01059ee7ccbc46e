// Slot pools behind the GPU ids: reuse order, the used list, and lookups
// that name no slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/gpu_pool.h"

namespace tavik {
namespace {

using gx::PoolBase;

// Does not stop when the pool is full: each failed Alloc adds -1, so the result has n entries
// whatever happens.
template <int E>
std::vector<s32> AllocN(PoolBase<E>& pool, int n) {
    std::vector<s32> got;
    for (int i = 0; i < n; ++i) got.push_back(pool.Alloc());
    return got;
}

// The size check bounds the walk. If the links ever formed a ring, the result would come out
// longer than the capacity and fail its comparison instead of looping for ever.
std::vector<s32> UsedList(const PoolBase<1>& pool) {
    std::vector<s32> out;
    for (s32 i = pool.First(); i >= 0 && out.size() <= pool.Capacity(); i = pool.Next(i)) out.push_back(i);
    return out;
}

// The first Alloc takes the last slot, so it succeeds and reports the pool as filled in the same
// call. Only the second fails, with -1, and a release makes slot 0 available again.
TEST(GpuPool, CapacityOneFillsRefusesAndReuses) {
    LocalScope<4096> scope;
    PoolBase<1> pool(scope.Get(), 1);
    test::LogCapture log;
    EXPECT_EQ(pool.Alloc(), 0);
    EXPECT_TRUE(log.Has("Pool filled"));
    EXPECT_EQ(pool.Alloc(), -1);
    EXPECT_TRUE(log.Has("Alloc fail - Pool full"));
    pool.Release(0);
    EXPECT_EQ(pool.Alloc(), 0);
}

TEST(GpuPool, TheChannelSwitchSilencesFullAndFilled) {
    LocalScope<4096> scope;
    PoolBase<0> pool(scope.Get(), 1);
    test::LogCapture log;
    g_logPool = 0;
    EXPECT_EQ(pool.Alloc(), 0);
    EXPECT_EQ(pool.Alloc(), -1);
    // Switched back on before the check, so that the pools of later tests log again.
    g_logPool = 1;
    EXPECT_FALSE(log.Has("Pool"));
}

// Releasing 3 and then 5 puts both ahead of the untouched slots: the free list reads 5, 3, 6, 7,
// and the next three allocations take 5, 3 and 6. Each goes to the head of the used list, turning
// 4, 2, 1, 0 into 6, 3, 5, 4, 2, 1, 0.
TEST(GpuPool, FreeListIsLastInFirstOutAndUsedListNewestFirst) {
    LocalScope<4096> scope;
    PoolBase<1> pool(scope.Get(), 8);
    EXPECT_EQ(AllocN(pool, 6), (std::vector<s32>{0, 1, 2, 3, 4, 5}));
    pool.Release(3);
    pool.Release(5);
    EXPECT_EQ(UsedList(pool), (std::vector<s32>{4, 2, 1, 0}));
    EXPECT_EQ(AllocN(pool, 3), (std::vector<s32>{5, 3, 6}));
    EXPECT_EQ(UsedList(pool), (std::vector<s32>{6, 3, 5, 4, 2, 1, 0}));
    // Unlinking the head, the middle and the tail.
    for (s32 i : {6, 2, 0}) pool.Release(i);
    EXPECT_EQ(UsedList(pool), (std::vector<s32>{3, 5, 4, 1}));
    EXPECT_EQ(pool.Count(), 4u);
}

TEST(GpuPool, ReleasingAFreeSlotIsRefused) {
    LocalScope<4096> scope;
    PoolBase<0> pool(scope.Get(), 4);
    AllocN(pool, 2);
    pool.Release(1);
    {
        test::ExpectAssertions asserts;
        pool.Release(1);  // twice
        pool.Release(3);  // never allocated: the free list's tail
        pool.Release(9);  // past the end
        EXPECT_EQ(asserts.Count(), 3);
    }
    // The free list is intact: every free slot exactly once.
    std::vector<s32> got = AllocN(pool, 4);
    // Slot 0 is still held, so three slots are left and the fourth Alloc fails. Had the second
    // release of slot 1 been accepted, 1 would be handed out twice.
    EXPECT_EQ(got, (std::vector<s32>{1, 2, 3, -1}));
}

struct PoolRecord {
    int value;
    u64 payload;
};

TEST(GpuPool, LookupsThatNameNoRecordGetADeadOne) {
    LocalScope<8192> scope;
    gx::RecordPool<PoolRecord> pool(scope.Get(), 4);
    PoolRecord* a = pool.Alloc();
    ASSERT_NE(a, nullptr);
    a->value = 7;
    // An id is the slot index plus one, which leaves 0 free to mean no record; the first record,
    // in slot 0, has id 1.
    const u32 id = u32(pool.Index(a)) + 1;
    EXPECT_EQ(pool[id].value, 7);
    pool.Alloc();
    // Slot 1 stays in use while slot 2 is taken and given back at once. Below, id 3 therefore
    // names a released slot, id 4 the never used slot 3, and id 5 lies just past the four slots.
    pool.Release(pool.Alloc());
    const struct {
        u32 id;
        const char* assertion;
    } cases[] = {{0, "i != 0"},
                 {3, "m_offsNextFreeMinusOne[i] == -1"},
                 {4, "m_offsNextFreeMinusOne[i] == -1"},
                 {5, "i < m_size"},
                 {0x10000, "i < m_size"}};
    for (const auto& c : cases) {
        test::ExpectAssertions asserts;
        PoolRecord& r = pool[c.id];
        // Still 0 in every later case, although the case before wrote 99 through its own
        // reference.
        EXPECT_EQ(r.value, 0) << c.id;
        r.value = 99;  // a caller writing into it harms nothing
        EXPECT_TRUE(asserts.Saw(c.assertion)) << c.id;
        EXPECT_FALSE(pool.IsValidId(c.id)) << c.id;
    }
    EXPECT_EQ(pool[id].value, 7);
}

// Buffers and textures share one 16-bit value, told apart by the top bit: buffer 5 becomes 0x8005
// and texture 5 stays 0x0005. A default ResourceId has the bit clear and so counts as a texture.
TEST(GpuPool, ResourceIdConversions) {
    const ResourceId buffer(BufferId(5)), texture(TextureId(5));
    EXPECT_EQ(buffer.Value(), 0x8005);
    EXPECT_TRUE(buffer.IsBuffer());
    EXPECT_EQ(BufferId(buffer), BufferId(5));
    EXPECT_EQ(texture.Value(), 0x0005);
    EXPECT_TRUE(texture.IsTexture());
    EXPECT_EQ(TextureId(texture), TextureId(5));
    EXPECT_TRUE(ResourceId().IsTexture());
    test::ExpectAssertions asserts;
    // 0x4000 falls on a reserved bit, so the conversion asserts and yields 0.
    EXPECT_EQ(ResourceId(TextureId(0x4000)).Value(), 0);
    EXPECT_TRUE(asserts.Saw("(((Type)id) & reserved)==0"));
    // Converting to the wrong kind gives the null id, not a texture that happens to share the
    // number 5.
    EXPECT_EQ(TextureId(buffer), TextureId());
    EXPECT_TRUE(asserts.Saw("IsTexture()"));
}

// The requested 0x10000 entries are cut to 0x7FFF. Ids start at 1, so the highest is 0x7FFF and
// none reaches 0x8000, the bit that marks a buffer in a ResourceId.
TEST(GpuPool, LockedPoolIdsStayBelowTheBufferBit) {
    auto scope = std::make_unique<LocalScope<1 << 20>>();
    gx::LockedPool<int*> pool(scope->Get(), 0x10000);
    EXPECT_EQ(pool.Capacity(), 0x7FFFu);
    int x = 0;
    const u32 first = pool.Alloc(&x);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(pool[first], &x);
    int** entry = &pool[first];
    u32 last = 0;
    while (u32 id = pool.Alloc()) last = id;
    EXPECT_EQ(last, 0x7FFFu);
    // Made up front: filling the pool moved no entry a reader may hold.
    EXPECT_EQ(&pool[first], entry);
    pool.Release(first);
    test::ExpectAssertions asserts;
    EXPECT_EQ(pool[first], nullptr);
}

TEST(GpuPool, ConcurrentAllocationsAreUnique) {
    LocalScope<65536> scope;
    // Four threads holding 16 ids each need 64 at most, and the pool has 256. An id of 0 can't be
    // blamed on a full pool, so it is counted as a clash.
    gx::LockedPool<int> pool(scope.Get(), 4 * 64);
    constexpr int kThreads = 4, kRounds = 300, kHeld = 16;
    // One more than the capacity, because ids run from 1 up to the capacity and are used as the
    // index directly.
    std::vector<std::atomic<int>> holders(pool.Capacity() + 1);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                u32 ids[kHeld];
                for (u32& id : ids) {
                    id = pool.Alloc(false);
                    if (id == 0 || holders[id].fetch_add(1) != 0) ++clashes;
                }
                for (u32 id : ids) {
                    // The count must drop before the id is released. In the other order another
                    // thread could be given the id while it still counts as held, and a clash
                    // would be reported where there was none.
                    holders[id].fetch_sub(1);
                    pool.Release(id);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
}

}  // namespace
}  // namespace tavik
