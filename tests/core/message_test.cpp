/*
 * Checks a call buffer that records method calls now and runs them later, together with the
 * helpers that pack arguments, push calls and unpack them again. A test inserts calls into a
 * CallBuffer over scoped memory, walks the list from First() through next, and compares the sizes,
 * indices and offsets in the records. The packing tests take the whole path: PackMethodArgs builds
 * a block, PushWrapper queues it, and execute later reads it and writes a result into the caller's
 * storage at the recorded offset. Refused input must raise an assertion and leave the counts as
 * they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bind_fixture.h"
#include "support/harness.h"
#include "tavik/core/message.h"

namespace tavik {
namespace {

using test::Boost;

void Execute(void*, const void*, void*) {}

struct CallBufferTest : ::testing::Test {
    // Members are built in declaration order, so the scope has to stand before the buffer that
    // takes it.
    LocalScope<4096> scope;
    CallBuffer buffer{scope.Get()};
};

// The first result fills bytes 0 to 8, the middle call has none, and the last result moves up from
// 8 to offset 16. Its 4 bytes end at 20, which is the expected ResultBytes(): nothing is padded
// after the last result.
TEST_F(CallBufferTest, ResultSlotsStartOnSixteenBytesAndOnlyResultsCount) {
    struct Case {
        u32 argSize, resultSize;
        u32 offset;
        u16 index;
    } cases[] = {{24, 8, 0, 0}, {0, 0, CallBuffer::kNoResultOffset, CallBuffer::kNoResult}, {16, 4, 16, 1}};
    int marker = 0;
    for (const Case& c : cases) {
        CallBuffer::Call* call = buffer.Insert(&Execute, &marker, c.argSize, c.resultSize, 1, 0);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->resultOffset, c.offset);
        EXPECT_EQ(call->resultIndex, c.index);
        EXPECT_EQ(call->resultSize, c.resultSize);
        EXPECT_EQ(call->argSize, c.argSize);
        EXPECT_EQ(call->user, &marker);
        EXPECT_EQ(call->execute, &Execute);
        EXPECT_STREQ(call->debugName, "Lua - todo");
        // The argument copy exists exactly when there are arguments.
        EXPECT_EQ(call->args != nullptr, c.argSize != 0);
        // A null args passes this too, since its address gives remainder 0.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(call->args) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(call) % 8, 0u);
    }
    EXPECT_EQ(buffer.ResultBytes(), 20u);
    EXPECT_EQ(buffer.CallCount(), 3u);
    EXPECT_EQ(buffer.ResultCount(), 2u);
    // Appended in order.
    std::vector<u32> order;
    for (CallBuffer::Call* c = buffer.First(); c; c = c->next) order.push_back(c->argSize);
    EXPECT_EQ(order, (std::vector<u32>{24, 0, 16}));
    EXPECT_EQ(buffer.Last()->next, nullptr);
}

TEST_F(CallBufferTest, SizesThatDoNotFitTheirFieldsAreRefused) {
    test::ExpectAssertions expect;
    // 0x10000 is 65,536, one more than 16 bits can hold. Cut down to 16 bits it would become 0 and
    // look like a call without arguments.
    EXPECT_EQ(buffer.Insert(&Execute, nullptr, 0x10000, 0, 1, 0), nullptr);
    EXPECT_EQ(buffer.Insert(&Execute, nullptr, 16, 0x10000, 1, 0), nullptr);
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_EQ(buffer.CallCount(), 0u);
    EXPECT_EQ(buffer.First(), nullptr);
}

// Index 0xFFFF means "no result": the 65,536th result is refused instead of
// being handed an index nobody can tell from "none".
TEST(CallBufferLimitTest, ResultIndicesNeverReachTheNoneValue) {
    // 8 MiB gives each of the 65,536 calls up to 128 bytes, so the refusal below comes from the
    // index limit and not from running out of memory.
    std::vector<u8> memory(8u << 20);
    StackAlloc alloc(memory.data(), memory.size());
    Scope scope(alloc, "calls");
    CallBuffer buffer(scope);
    // Hands out indices 0 to 0xFFFE, which leaves 0xFFFF as the next one.
    for (u32 i = 0; i < 0xFFFF; ++i) {
        CallBuffer::Call* call = buffer.Insert(&Execute, nullptr, 0, 1, 1, 0);
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(call->resultIndex, i);
    }
    test::ExpectAssertions expect;
    EXPECT_EQ(buffer.Insert(&Execute, nullptr, 0, 1, 1, 0), nullptr);
    EXPECT_TRUE(expect.Saw("resultCount < 0xFFFF"));
    // Calls without results still go in.
    CallBuffer::Call* call = buffer.Insert(&Execute, nullptr, 0, 0, 1, 0);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->resultIndex, CallBuffer::kNoResult);
    EXPECT_EQ(buffer.ResultCount(), 0xFFFFu);
}

using AddLayout = bind::MethodTraits<decltype(&Boost::Add)>::Layout;

TEST_F(CallBufferTest, PackedCallRunsLaterWithItsArgumentsAndResult) {
    // The text pointer follows the 16-byte header, the 32-bit value after it.
    static_assert(AddLayout::kLayout.offsets[0] == 16 && AddLayout::kLayout.offsets[1] == 24);
    static_assert(AddLayout::kSize == 28);
    const char* why = "pickup";
    auto block = bind::PackMethodArgs<&Boost::Add>(why, 5u);
    const char* atSixteen;
    u32 atTwentyFour;
    // The fields are copied out by byte offset, so the test checks the block's raw layout and not
    // the packer's own view of it.
    memcpy(&atSixteen, block.bytes + 16, 8);
    memcpy(&atTwentyFour, block.bytes + 24, 4);
    EXPECT_EQ(atSixteen, why);
    EXPECT_EQ(atTwentyFour, 5u);

    Boost boost;
    boost.added = 10;
    const u16 first = bind::PushWrapper<&Boost::Add>(buffer, &boost, &block, sizeof(block));
    auto second = bind::PackMethodArgs<&Boost::Add>("again", 1u);
    const u16 next = bind::PushWrapper<&Boost::Add>(buffer, &boost, &second, sizeof(second));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(boost.added, 10u);  // nothing runs until the buffer is run

    alignas(16) u8 results[64] = {};
    ASSERT_LE(buffer.ResultBytes(), sizeof(results));
    // Adding resultOffset is valid here because both calls have a result; a call without one
    // carries kNoResultOffset instead.
    for (CallBuffer::Call* c = buffer.First(); c; c = c->next) c->execute(c->user, c->args, results + c->resultOffset);
    u32 r0, r1;
    memcpy(&r0, results + buffer.First()->resultOffset, 4);
    memcpy(&r1, results + buffer.Last()->resultOffset, 4);
    // Add returns the new total: 10 + 5 = 15, then 15 + 1 = 16. Running the calls in the other
    // order would give 12 for the first record.
    EXPECT_EQ(r0, 15u);
    EXPECT_EQ(r1, 16u);
    EXPECT_STREQ(boost.lastWhy, "again");
}

TEST_F(CallBufferTest, PackerRefusesBlocksShorterThanTheArguments) {
    test::ExpectAssertions expect;
    Boost boost;
    auto block = bind::PackMethodArgs<&Boost::Add>("x", 1u);
    EXPECT_EQ(bind::PushWrapper<&Boost::Add>(buffer, &boost, &block, 8), CallBuffer::kNoResult);
    // 24 bytes cover the header and the text pointer but not the 32-bit value, which ends at byte
    // 28.
    EXPECT_EQ(bind::PushWrapper<&Boost::Add>(buffer, &boost, &block, 24), CallBuffer::kNoResult);
    EXPECT_EQ(bind::PushWrapper<&Boost::Add>(buffer, &boost, nullptr, 32), CallBuffer::kNoResult);
    EXPECT_EQ(expect.Count(), 3);
    EXPECT_EQ(buffer.CallCount(), 0u);
    // A method without arguments takes the bare header; it has no result.
    ArgHeader header{};
    // kNoResult comes back both for a refused call and for a queued call without a result, so only
    // CallCount() tells the two apart.
    EXPECT_EQ(bind::PushWrapper<&Boost::Reset>(buffer, &boost, &header, sizeof(header)), CallBuffer::kNoResult);
    EXPECT_EQ(buffer.CallCount(), 1u);
    EXPECT_EQ(buffer.ResultCount(), 0u);
}

struct Target {
    int seen = 0;
    void Take(const int& v) { seen = v; }
};

TEST(CallWrapperTest, MissingObjectBlockOrReferenceTakeTheSafePath) {
    Boost boost;
    boost.added = 3;
    // 99 marks the result as untouched, so a stopped call can be told from one that wrote 0.
    u32 result = 99;
    {
        test::ExpectAssertions expect;
        auto block = bind::PackMethodArgs<&Boost::Add>("x", 1u);
        bind::CallWrapper<&Boost::Add>(nullptr, &block, &result);
        EXPECT_TRUE(expect.Saw("user"));
        EXPECT_EQ(result, 99u);
    }
    // No block: the arguments read as zeros.
    bind::CallWrapper<&Boost::Add>(&boost, nullptr, &result);
    // Adding a zero to 3 leaves 3, and seeing 3 in place of 99 proves that the call ran.
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(boost.lastWhy, nullptr);
    // A result nobody keeps.
    bind::CallWrapper<&Boost::Add>(&boost, nullptr, nullptr);

    // A reference argument travels as a pointer; a null one stops the call.
    Target target;
    int seven = 7;
    // The block holds the address of seven, not its value, so seven must outlive the call.
    auto block = bind::PackMethodArgs<&Target::Take>(seven);
    bind::CallWrapper<&Target::Take>(&target, &block, nullptr);
    EXPECT_EQ(target.seen, 7);
    test::ExpectAssertions expect;
    bind::CallWrapper<&Target::Take>(&target, nullptr, nullptr);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(target.seen, 7);
}

}  // namespace
}  // namespace tavik
