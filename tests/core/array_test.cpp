/*
 * Exercises the array types in range and at their limits. Out-of-range access must raise an
 * assertion, which ExpectAssertions collects, and then land in a harmless sink instead of
 * neighbouring memory. Tests on owning containers compare total memory usage before and after to
 * catch leaks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/harness.h"
#include "tavik/core/array.h"

namespace tavik {
namespace {

// An array between two guard words: an out-of-range write must reach neither.
struct Guarded {
    u32 before = 0xDEADBEEF;
    u32 items[4] = {1, 2, 3, 4};
    u32 after = 0xDEADBEEF;
    bool Intact() const { return before == 0xDEADBEEF && after == 0xDEADBEEF; }
};

TEST(Array, OutOfRangeAccessIsReportedAndGoesToTheSink) {
    Guarded g;
    ArrayView<u32> view(g.items);
    ArrayPtr<u32> ptr(g.items, 4);
    test::ExpectAssertions expect;

    // Index 4 is one past the end, where an unchecked write would hit the guard word behind the
    // array.
    view[4] = 77;
    view[u32(-1)] = 77;
    EXPECT_EQ(view[4], 0u);  // the sink reads zero, whatever was written before
    EXPECT_TRUE(expect.Saw("i<size"));
    ptr[4] = 77;
    EXPECT_TRUE(expect.Saw("i<dbg_size"));
    EXPECT_TRUE(g.Intact());

    ArrayData<u32> data(4, MemoryTag());
    data[4] = 77;
    EXPECT_TRUE(expect.Saw("i<length"));
    // The elements start at zero, and the stray write to index 4 did not reach the last one.
    EXPECT_EQ(data[3], 0u);
}

TEST(Array, InRangeAccess) {
    u32 items[3] = {5, 6, 7};
    ArrayView<u32> view(items);
    ArrayView<const u32> constView = view;
    EXPECT_EQ(constView.Size(), 3u);
    u32 sum = 0;
    for (u32 v : constView) sum += v;
    EXPECT_EQ(sum, 18u);
    view[1] = 60;
    EXPECT_EQ(items[1], 60u);
}

TEST(ArrayData, OwnsAndFreesItsElements) {
    const s64 before = GetTotalMemoryUsage();
    {
        ArrayData<std::string> names(3, MemoryTag());
        names[0] = "track";
        // Too long for the string's in-object storage, so this element owns heap memory that its
        // destructor must release.
        names[2] = std::string(100, 'x');
        ArrayData<std::string> moved(std::move(names));
        // The source gives up its pointer, so only the new owner frees the elements.
        EXPECT_EQ(names.Data(), nullptr);
        EXPECT_EQ(moved.Length(), 3u);
        EXPECT_EQ(moved[0], "track");
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved.Data()) % 16, 0u);
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

TEST(Vector, StaysWithinItsCapacity) {
    LocalScope<1024> scope;
    Vector<u32> v(scope, 3);
    EXPECT_NE(v.PushBack(1u), nullptr);
    EXPECT_NE(v.PushBack(2u), nullptr);
    EXPECT_NE(v.PushBack(3u), nullptr);
    {
        test::ExpectAssertions expect;
        EXPECT_EQ(v.PushBack(4u), nullptr);
        EXPECT_TRUE(expect.Saw("Size() < Capacity()"));
        EXPECT_FALSE(v.Resize(4));
        EXPECT_TRUE(expect.Saw("newSize <= Capacity()"));
        EXPECT_EQ(v.Size(), 3u);
        v[3] = 9;
        EXPECT_TRUE(expect.Saw("i<used"));
    }
    // Erasing moves the last element into the gap instead of shifting: 1, 2, 3 becomes 3, 2.
    v.EraseUnordered(v.Begin());
    EXPECT_EQ(v.Size(), 2u);
    EXPECT_EQ(v[0], 3u);
    EXPECT_EQ(v[1], 2u);
    {
        test::ExpectAssertions expect;
        v.EraseUnordered(v.Begin() + 2);  // inside the storage, past the used part
        EXPECT_TRUE(expect.Saw("(it - storage.Begin()) < used"));
        u32 outside = 0;
        v.EraseUnordered(&outside);
        EXPECT_TRUE(expect.Saw("it >= storage.Begin() && it < storage.End()"));
        EXPECT_EQ(v.Size(), 2u);
    }
    // Growing again clears slot 2, so the 3 stored there before the erase does not reappear.
    EXPECT_TRUE(v.Resize(3));
    EXPECT_EQ(v[2], 0u);
}

TEST(Vector, ConstructsAndDestroysElements) {
    const s64 before = GetTotalMemoryUsage();
    {
        LocalScope<1024> scope;
        Vector<std::string> v(scope, 4);
        v.PushBack(std::string(100, 'a'));
        v.PushBack("b");
        v.EraseUnordered(v.Begin());
        EXPECT_EQ(v[0], "b");
        // Grows from one string to three; the vector must destroy the added ones too.
        v.Resize(3);
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

TEST(List, ReadsPackedUnalignedElements) {
    // A u32 count at an odd offset, then three packed u64 values.
    alignas(8) u8 blob[1 + 4 + 3 * 8] = {};
    // Copied with memcpy because the odd address is not aligned for a u32.
    const u32 count = 3;
    memcpy(blob + 1, &count, 4);
    for (u64 i = 0; i < 3; ++i) {
        const u64 v = 0x1111111100000000ull * (i + 1) + i;
        memcpy(blob + 5 + i * 8, &v, 8);
    }
    const auto* list = reinterpret_cast<const List<u64>*>(blob + 1);
    EXPECT_EQ(list->Count(), 3u);
    // The 4-byte count plus three 8-byte values; the leading pad byte is not part of the list.
    EXPECT_EQ(list->ByteSize(), 28u);
    EXPECT_EQ((*list)[2], 0x3333333300000002ull);
    test::ExpectAssertions expect;
    EXPECT_EQ((*list)[3], 0u);
    EXPECT_TRUE(expect.Saw("i < count"));
}

// The string member makes this type unsuitable for a shared zero sink, so a bad index has to end
// the program.
struct NotPlain {
    std::string name;
};

TEST(ArrayDeathTest, TypesWithoutASinkEndInAFatalError) {
    // This style runs the death test in a freshly started process, which is more dependable when
    // threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NotPlain items[2];
    ArrayView<NotPlain> view(items);
    EXPECT_DEATH(view[2].name = "x", "");
}

}  // namespace
}  // namespace tavik
