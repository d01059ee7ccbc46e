// The growable locked buffer over a recording memory: exact capacities, the
// zeros of new bytes, and that every block is wiped before it is let go and
// every lock is undone exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "support/harness.h"
#include "tarvel-api/buffers/locked_buffer.h"

namespace tavik {
namespace {

// Blocks come from the heap prefilled with 0xCD, so bytes that were never
// written show; a freed block's bytes are kept as they were when freed.
class RecordingMemory final : public LockedBufferMemory {
public:
    // The name is noted before the failure switch is read, so a refused request counts as an
    // attempt too. With the switch set, the allocator itself is not touched.
    void* Allocate(rde::allocator& allocator, u32 size) override {
        allocatorNames.push_back(allocator.get_name());
        if (failAllocations) return nullptr;
        void* block = allocator.allocate(size);
        // Fresh heap memory is often zero by chance, which would hide a buffer that forgot to
        // clear its new bytes. With this fill such a byte reads 0xCD and the comparison with zeros
        // fails.
        memset(block, 0xCD, size);
        return block;
    }
    void Free(rde::allocator& allocator, void* block, u32 size) override {
        const u8* bytes = static_cast<const u8*>(block);
        // The copy has to come before the deallocation, since the block may not be read
        // afterwards. It lets AllFreedBlocksReadZero judge the block at any later time, even from
        // the fixture's destructor.
        freed.emplace_back(bytes, bytes + size);
        allocator.deallocate(block, size);
    }
    void Lock(void* block, u32 size) override {
        ++locks;
        EXPECT_EQ(locked.count(block), 0u) << "locked twice";
        locked[block] = size;
    }
    void WipeAndUnlock(void* block, u32 size) override {
        // The wipe comes before the bookkeeping because ASSERT_NE returns from this method on
        // failure; the block is cleared even when its lock is not found.
        memset(block, 0, size);
        ++unlocks;
        auto it = locked.find(block);
        ASSERT_NE(it, locked.end()) << "unlocked without a lock";
        EXPECT_EQ(it->second, size) << "unlocked another size than was locked";
        // The entry must go, as the heap may hand out the same address again and Lock would then
        // report a second lock.
        locked.erase(it);
    }
    // Clears bytes without touching the lock map or the counters, so a wipe inside a block that
    // stays in use does not count as an unlock.
    void Wipe(void* block, u32 size) override { memset(block, 0, size); }

    // With nothing freed this is true as well, so tests that rely on it for a certain block also
    // check how many blocks were freed.
    bool AllFreedBlocksReadZero() const {
        for (const auto& block : freed)
            for (const u8 b : block)
                if (b != 0) return false;
        return true;
    }

    std::vector<const char*> allocatorNames;
    std::vector<std::vector<u8>> freed;
    // Block address to locked size. An entry lives from Lock to WipeAndUnlock, so the map holds
    // exactly the blocks locked at the moment.
    std::map<const void*, u32> locked;
    int locks = 0;
    int unlocks = 0;
    bool failAllocations = false;
};

template <class T>
class LockedBufferTest : public ::testing::Test {
protected:
    using Buffer = LockedBuffer<T>;

    // The buffers are locals of the test body and have ended by the time this runs, while the
    // memory member is destroyed after it. That makes it the one place where the releases done by
    // the buffers' own destructors are checked.
    ~LockedBufferTest() override {
        // Every lock met its unlock once every buffer has ended.
        EXPECT_TRUE(memory.locked.empty());
        EXPECT_EQ(memory.locks, memory.unlocks);
        EXPECT_TRUE(memory.AllFreedBlocksReadZero());
    }

    // Writes Size() elements counting up from first: size 3 and first 7 give 7, 8, 9. Spare
    // capacity past the size is left alone.
    static void Fill(Buffer& buffer, u8 first) {
        for (u32 i = 0; i < buffer.Size(); ++i) buffer.Data()[i] = T(first + i);
    }
    // Reading through u8 lets the char and the u8 runs share the same expected vectors. An empty
    // buffer gives an empty vector.
    static std::vector<u8> Bytes(const Buffer& buffer) {
        const u8* data = reinterpret_cast<const u8*>(buffer.Data());
        return std::vector<u8>(data, data + buffer.Size());
    }
    // Asks both sides: the buffer must say it is locked and the memory must have a lock of the
    // full capacity. A buffer of size 2 in a block of 4 needs a recorded size of 4, because the
    // spare bytes may have held data.
    bool IsLockedWhole(const Buffer& buffer) const {
        auto it = memory.locked.find(buffer.Data());
        return buffer.IsLocked() && it != memory.locked.end() && it->second == buffer.Capacity();
    }

    RecordingMemory memory;
};

using ByteTypes = ::testing::Types<char, u8>;
// Each test below runs once for char and once for u8. The fixture is a dependent base there, which
// is why its members are reached through this.
TYPED_TEST_SUITE(LockedBufferTest, ByteTypes);

TYPED_TEST(LockedBufferTest, ResizingAnEmptyBufferGivesZerosInAnExactLockedBlock) {
    typename TestFixture::Buffer buffer(this->memory);
    EXPECT_EQ(buffer.Data(), nullptr);
    ASSERT_TRUE(buffer.Resize(5));
    EXPECT_EQ(this->Bytes(buffer), std::vector<u8>(5, 0));
    EXPECT_EQ(buffer.Capacity(), 5u);
    EXPECT_TRUE(this->IsLockedWhole(buffer));
    // One request for one Resize: the block is made at its final size at once, with no trial block
    // before it.
    ASSERT_EQ(this->memory.allocatorNames.size(), 1u);
    EXPECT_STREQ(this->memory.allocatorNames[0], "DEFAULT");
    EXPECT_STREQ(buffer.AllocatorName(), "DEFAULT");
}

TYPED_TEST(LockedBufferTest, CutAndRegrownBytesReadZeroInTheSameBlock) {
    typename TestFixture::Buffer buffer(this->memory);
    ASSERT_TRUE(buffer.Resize(5));
    this->Fill(buffer, 1);
    const void* block = buffer.Data();
    // The cut has to clear bytes 4 and 5, or the regrowth has to; otherwise the old values would
    // come back into view, as no new block is made for either step.
    ASSERT_TRUE(buffer.Resize(3));
    ASSERT_TRUE(buffer.Resize(5));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Capacity(), 5u);
    EXPECT_EQ(this->Bytes(buffer), (std::vector<u8>{1, 2, 3, 0, 0}));
    // One lock from the first Resize serves all three sizes, since it covers the capacity and not
    // the size.
    EXPECT_EQ(this->memory.locks, 1);
    EXPECT_EQ(this->memory.unlocks, 0);
}

TYPED_TEST(LockedBufferTest, GrowthKeepsTheContentsWithZerosAfterAndAnExactCapacity) {
    typename TestFixture::Buffer buffer(this->memory);
    ASSERT_TRUE(buffer.Resize(3));
    this->Fill(buffer, 7);
    // Each step is one past or more than the capacity, so both need a new block: 3, then 4, then
    // 9. The final capacity of 9 rules out growth by a factor, and 7, 8, 9 must survive two
    // copies.
    ASSERT_TRUE(buffer.Resize(4));
    ASSERT_TRUE(buffer.Resize(9));
    EXPECT_EQ(this->Bytes(buffer), (std::vector<u8>{7, 8, 9, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(buffer.Capacity(), 9u);
    EXPECT_TRUE(this->IsLockedWhole(buffer));
    // The two blocks let go were wiped and unlocked first.
    EXPECT_EQ(this->memory.freed.size(), 2u);
    EXPECT_TRUE(this->memory.AllFreedBlocksReadZero());
    EXPECT_EQ(this->memory.unlocks, 2);
}

TYPED_TEST(LockedBufferTest, AssignReplacesTheBlockOnlyWhenTheContentsDoNotFit) {
    using Buffer = typename TestFixture::Buffer;
    Buffer large(this->memory), small(this->memory), target(this->memory);
    ASSERT_TRUE(large.Resize(8));
    this->Fill(large, 20);
    // Size and capacity are made to differ so that the later copy shows which one the target takes
    // over: it ends with capacity 8 and size 6.
    ASSERT_TRUE(large.Resize(6));  // capacity 8, size 6
    ASSERT_TRUE(small.Resize(2));
    this->Fill(small, 40);
    ASSERT_TRUE(target.Resize(4));
    this->Fill(target, 60);

    const void* block = target.Data();
    ASSERT_TRUE(target.Assign(small));
    EXPECT_EQ(target.Data(), block);
    EXPECT_EQ(target.Capacity(), 4u);
    EXPECT_EQ(this->Bytes(target), (std::vector<u8>{40, 41}));
    EXPECT_TRUE(this->IsLockedWhole(target));
    // What the shorter copy left of the old contents was wiped.
    EXPECT_EQ(u8(target.Data()[2]), 0);

    // Six bytes do not fit in the target's block of 4, so this time the block is replaced and the
    // old one is freed wiped.
    ASSERT_TRUE(target.Assign(large));
    EXPECT_NE(target.Data(), block);
    EXPECT_EQ(target.Capacity(), 8u);
    EXPECT_EQ(this->Bytes(target), (std::vector<u8>{20, 21, 22, 23, 24, 25}));
    // Index 7 lies past the size of 6 but inside the capacity of 8. The new block came filled with
    // 0xCD, so a zero here shows that the tail was cleared too.
    EXPECT_EQ(u8(target.Data()[7]), 0);
    EXPECT_TRUE(this->IsLockedWhole(target));
    EXPECT_TRUE(this->memory.AllFreedBlocksReadZero());

    // Copying itself changes nothing.
    ASSERT_TRUE(target.Assign(target));
    EXPECT_EQ(this->Bytes(target), (std::vector<u8>{20, 21, 22, 23, 24, 25}));
}

TYPED_TEST(LockedBufferTest, CutToZeroThenReleasedIsWipedAndUnlocked) {
    typename TestFixture::Buffer buffer(this->memory);
    ASSERT_TRUE(buffer.Resize(16));
    this->Fill(buffer, 1);
    // The block stays locked at 16 bytes while the size is 0. Release therefore has to work by the
    // capacity; unlocking by the size would fail the size check in WipeAndUnlock.
    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_TRUE(buffer.Empty());
    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0u);
    ASSERT_EQ(this->memory.freed.size(), 1u);
    EXPECT_TRUE(this->memory.AllFreedBlocksReadZero());
    EXPECT_TRUE(this->memory.locked.empty());
    buffer.Release();  // a second release has nothing to do
    EXPECT_EQ(this->memory.freed.size(), 1u);
}

TYPED_TEST(LockedBufferTest, AssigningEmptinessUnlocksAndRegrowthLocksAgain) {
    using Buffer = typename TestFixture::Buffer;
    Buffer buffer(this->memory), empty(this->memory);
    ASSERT_TRUE(buffer.Resize(4));
    this->Fill(buffer, 1);
    // The block of 4 is kept but its lock is given up, so a buffer can have capacity and yet be
    // unlocked. The Resize(3) that follows fits without an allocation and must still take the lock
    // again.
    ASSERT_TRUE(buffer.Assign(empty));
    EXPECT_FALSE(buffer.IsLocked());
    EXPECT_EQ(buffer.Capacity(), 4u);
    EXPECT_EQ(this->memory.unlocks, 1);
    // Data written after this regrowth lies in a locked block again.
    ASSERT_TRUE(buffer.Resize(3));
    EXPECT_TRUE(this->IsLockedWhole(buffer));
    EXPECT_EQ(this->Bytes(buffer), std::vector<u8>(3, 0));
}

TYPED_TEST(LockedBufferTest, TextKeepsItsNulAndMovesHandTheBlockOver) {
    using Buffer = typename TestFixture::Buffer;
    Buffer text("secret", this->memory);
    // Six letters and the terminating NUL. The memcmp over 7 bytes covers the NUL as well.
    EXPECT_EQ(text.Size(), 7u);
    EXPECT_EQ(memcmp(text.Data(), "secret", 7), 0);
    EXPECT_TRUE(this->IsLockedWhole(text));
    EXPECT_TRUE(Buffer(nullptr, this->memory).Empty());
    // An empty text is no secret: no block at all.
    const Buffer none("", this->memory);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.Data(), nullptr);

    const void* block = text.Data();
    // The lock belongs to the block's address, so the move passes it along without a new Lock
    // call. The source must end up null, or two destructors would unlock and free the same block.
    Buffer moved(std::move(text));
    EXPECT_EQ(moved.Data(), block);
    EXPECT_TRUE(moved.IsLocked());
    EXPECT_EQ(text.Data(), nullptr);
    EXPECT_FALSE(text.IsLocked());
    Buffer other("x", this->memory);
    other = std::move(moved);
    EXPECT_EQ(other.Data(), block);
    EXPECT_EQ(this->memory.freed.size(), 1u);  // "x"'s block, wiped
}

TYPED_TEST(LockedBufferTest, AFailedAllocationLeavesTheBufferAsItWas) {
    using Buffer = typename TestFixture::Buffer;
    Buffer buffer(this->memory), large(this->memory);
    ASSERT_TRUE(buffer.Resize(2));
    this->Fill(buffer, 5);
    ASSERT_TRUE(large.Resize(10));
    // Set after the setup, which needs real blocks, and left on to the end: giving blocks back
    // does not ask for memory.
    this->memory.failAllocations = true;
    {
        test::ExpectAssertions expect;
        // Both calls need more than the capacity of 2, so both reach the allocator. Each returns
        // false and raises one assertion, and the old block may not be let go before the new one
        // exists.
        EXPECT_FALSE(buffer.Resize(3));
        EXPECT_FALSE(buffer.Assign(large));
        EXPECT_EQ(expect.Count(), 2);
    }
    EXPECT_EQ(this->Bytes(buffer), (std::vector<u8>{5, 6}));
    EXPECT_TRUE(this->IsLockedWhole(buffer));
}

// The OS layer's own calls under the sanitizers.
TEST(LockedBufferOs, GrowsAssignsAndReleasesThroughTheOsLayer) {
    LockedBuffer<u8> a, b;
    ASSERT_TRUE(a.Resize(3));
    a.Data()[0] = 9;
    // Moves the contents to a block larger than a 4096-byte page, so the real lock call has to
    // span pages. The 9 written before must arrive in it.
    ASSERT_TRUE(a.Resize(5000));
    EXPECT_EQ(a.Data()[0], 9);
    EXPECT_TRUE(a.IsLocked());
    ASSERT_TRUE(b.Assign(a));
    EXPECT_EQ(b.Capacity(), 5000u);
    a.Release();
    EXPECT_FALSE(a.IsLocked());
}

}  // namespace
}  // namespace tavik
