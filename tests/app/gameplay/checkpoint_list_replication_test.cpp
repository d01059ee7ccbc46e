// The checkpoint results of a progress row as a replicated list: images,
// diffs, skip, comparison, counts a stream cannot hold, and the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/checkpoint_system.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "app/gameplay/written_image.h"
#include "support/replication_records.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

using ResultList = CheckpointResults;
using Callbacks = CheckpointResultsReplication;

// Builds n distinct elements whose lap, time and zone shift with the seed. Results(4, 1) starts
// with lap 1, time 1.0 and zone 1, where Results(2) starts with lap 0, time 0.0 and zone 0, so no
// element of one equals its counterpart in the other.
ResultList Results(u32 n, s32 seed = 0) {
    ResultList list;
    for (u32 i = 0; i < n; ++i)
        list.push_back({{seed + s32(i), s32(i % 4), s32(i % 2)}, 1.5 * i + seed, s32((i + u32(seed)) % 16)});
    return list;
}

bool Same(const ResultList& a, const ResultList& b) {
    if (a.size() != b.size()) return false;
    for (u32 i = 0; i < a.size(); ++i)
        if (!(a[i].pos == b[i].pos) || a[i].time != b[i].time || a[i].zoneid != b[i].zoneid) return false;
    return true;
}


class CheckpointList : public ::testing::Test {
protected:
    static Image ImageOf(const ResultList& list) { return WrittenImage([&](BitStream<1>& out) { Callbacks::VecTSerialize(out, &list); }); }
    // Writes the diff that turns a into b. Both images have to be read exactly to their end
    // whether or not they differ, because in a real row further members follow the list in the
    // same stream.
    Image DiffOf(const ResultList& a, const ResultList& b, bool& differs) {
        const Image x = ImageOf(a), y = ImageOf(b);
        return WrittenImage([&](BitStream<1>& out) {
            BitStream<0> sa = ImageReader(x), sb = ImageReader(y);
            differs = Callbacks::VecTMakeDiff(m_scratch.Get(), out, sa, sb);
            EXPECT_FALSE(sa.error || sb.error);
            EXPECT_EQ(sa.BitPosition(), x.bits);
            EXPECT_EQ(sb.BitPosition(), y.bits);
        });
    }
    // Scratch heap for the diff, apply and comparison calls; gtest builds the fixture anew for
    // each test, so nothing carries over.
    HeapScope m_scratch{1u << 20};
};

TEST_F(CheckpointList, ImagesAreACountThenFramedElements) {
    const Image empty = ImageOf(ResultList());
    EXPECT_EQ(empty.bits, 32u);
    EXPECT_EQ(ImageBitsAt(empty, 0, 32), 0u);
    const Image three = ImageOf(Results(3));
    // The count takes 32 bits and the elements follow with no padding, so the first element's
    // begin marker sits at bit 32.
    EXPECT_EQ(three.bits, 32 + 3 * bind::VectorTraits<checkpoint_result>::kElementBits);
    EXPECT_EQ(ImageBitsAt(three, 32, 64), kObjectBeginMarker);
    // The fewest bits of an element is the whole image of a default one.
    checkpoint_result zero{};
    EXPECT_EQ(SerializeFramed(&zero, bind::TypeOf<checkpoint_result>()).bits,
              bind::VectorTraits<checkpoint_result>::kElementBits);

    const struct {
        u32 had, read;
    } cases[] = {{2, 0}, {3, 5}, {5, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.had << " read from " << c.read);
        // Seed 40 keeps the old contents apart from the source, so an element left over from
        // before the read would fail the comparison.
        ResultList list = Results(c.had, 40);
        const ResultList source = Results(c.read);
        const Image image = ImageOf(source);
        // Two readers over one image: skipping has to end on the same bit as reading, or the
        // members after a skipped list would be misread.
        BitStream<0> in = ImageReader(image), skip = ImageReader(image);
        Callbacks::VecTDeserialize(in, &list);
        Callbacks::VecTSkip(skip);
        EXPECT_FALSE(in.error || skip.error);
        EXPECT_TRUE(Same(list, source));
        EXPECT_EQ(in.BitPosition(), image.bits);
        EXPECT_EQ(skip.BitPosition(), image.bits);
    }
}

TEST_F(CheckpointList, GrownListDiffsItsNewElementsAgainstTheDefault) {
    const ResultList from = Results(2), to = Results(4, 1);
    bool differs = false;
    const Image diff = DiffOf(from, to, differs);
    EXPECT_TRUE(differs);
    EXPECT_EQ(ImageBitsAt(diff, 0, 1), 1u);
    // The count travels as old xor new: 2 ^ 4 = 6. The elements start at bit 33, after the change
    // bit and these 32 bits.
    EXPECT_EQ(ImageBitsAt(diff, 1, 32), 6u);
    EXPECT_EQ(ImageBitsAt(diff, 33, 64), kObjectBeginMarker);
    // A diff only makes sense on the list it was made from: the receiver's own count of 2 xor 6
    // gives the 4 elements to end up with.
    ResultList list = from;
    BitStream<0> in = ImageReader(diff);
    Callbacks::VecTApplyDiff(m_scratch.Get(), in, &list);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(in.BitPosition(), diff.bits);
    EXPECT_TRUE(Same(list, to));
    // And back: the surplus elements are dropped.
    const Image back = DiffOf(to, from, differs);
    // The xor works both ways: the list now holds 4, and 4 ^ 6 = 2 cuts it back.
    BitStream<0> again = ImageReader(back);
    Callbacks::VecTApplyDiff(m_scratch.Get(), again, &list);
    EXPECT_FALSE(again.error);
    EXPECT_TRUE(Same(list, from));
}

TEST_F(CheckpointList, EqualCountsWriteOneBitAndAnElementDiffEach) {
    const ResultList a = Results(3);
    ResultList b = a;
    // The order of the cases matters: the second one edits b, and that edit stays, so the
    // unchanged case has to run first.
    const struct {
        const char* what;
        bool change;
    } cases[] = {{"unchanged", false}, {"one time changed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.change) b[1].time = 99.0;
        // Starts as true so that the unchanged case passes only if the call itself writes false.
        bool differs = true;
        const Image diff = DiffOf(a, b, differs);
        EXPECT_EQ(differs, c.change);
        EXPECT_EQ(ImageBitsAt(diff, 0, 1), 0u);
        // With equal counts no count is written, so the first element's diff begins right after
        // the single zero bit, even when nothing changed.
        EXPECT_EQ(ImageBitsAt(diff, 1, 64), kObjectBeginMarker);
        ResultList list = a;
        BitStream<0> in = ImageReader(diff);
        Callbacks::VecTApplyDiff(m_scratch.Get(), in, &list);
        EXPECT_EQ(in.BitPosition(), diff.bits);
        EXPECT_TRUE(Same(list, b));
    }
}

TEST_F(CheckpointList, ComparisonReportsUnequalCountsAndSkipsTheSurplus) {
    const Image two = ImageOf(Results(2)), three = ImageOf(Results(3)), other = ImageOf(Results(2, 7));
    {
        BitStream<0> x = ImageReader(two), y = ImageReader(two);
        EXPECT_TRUE(Callbacks::VecTValidate(m_scratch.Get(), x, y));
        EXPECT_FALSE(x.error || y.error);
    }
    {
        // Unequal counts raise an assertion, which has to be captured before the call. The third
        // element of the longer image is still consumed, so both streams end where the next member
        // would begin.
        ExpectAssertions expect;
        BitStream<0> x = ImageReader(two), y = ImageReader(three);
        EXPECT_FALSE(Callbacks::VecTValidate(m_scratch.Get(), x, y));
        EXPECT_TRUE(expect.Saw("ok"));
        EXPECT_EQ(x.BitPosition(), two.bits);
        EXPECT_EQ(y.BitPosition(), three.bits);
    }
    {
        // Here the counts match and only the contents differ. ValidateMember returns no result to
        // the test; the mismatch shows as an error on x.
        BitStream<0> x = ImageReader(two), y = ImageReader(other);
        Callbacks::ValidateMember(m_scratch.Get(), x, y);
        EXPECT_TRUE(x.error) << "element differences flag the first image";
    }
}

// A count no stream of this size can hold: every reader refuses it before
// the list grows.
TEST_F(CheckpointList, CountsTheStreamCannotHoldAreRefusedUnchanged) {
    const Image one = ImageOf(Results(1));
    const struct {
        const char* what;
        u64 count;
    } counts[] = {{"all ones", 0xFFFFFFFFu}, {"one too many", 2}, {"a large one", 1u << 24}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.what);
        Image image = one;
        // The count is the low half of the first word. Only that half is replaced, so the bits of
        // one real element still follow it.
        image.words[0] = (image.words[0] & ~0xFFFFFFFFull) | c.count;
        // An apply diff: the change bit, then current ^ count.
        const Image diff = WrittenImage([&](BitStream<1>& out) {
            out.WriteBit(true);
            // The list below holds three elements, so applying 3 ^ count yields count again. For
            // count 2 the field is 1, and the single marker after it is too short for two
            // elements.
            out.WriteBits(3 ^ c.count, 32);
            out.WriteBits(kObjectBeginMarker, 64);
        });
        ResultList list = Results(3);
        // Kept to show that a refusal comes before any reservation; equal contents alone would not
        // reveal a list that had grown its storage.
        const u32 capacity = list.capacity();
        BitStream<0> in = ImageReader(image);
        Callbacks::VecTDeserialize(in, &list);
        EXPECT_TRUE(in.error);
        BitStream<0> skip = ImageReader(image);
        Callbacks::VecTSkip(skip);
        EXPECT_TRUE(skip.error);
        // Only a carries the bad count. It goes in as the second image, so the error has to appear
        // on that stream; the diff written on the way is dropped.
        BitStream<0> a = ImageReader(image), b = ImageReader(one);
        WrittenImage([&](BitStream<1>& out) { Callbacks::VecTMakeDiff(m_scratch.Get(), out, b, a); });
        EXPECT_TRUE(a.error);
        // Reuses the list from the failed read above. That read must have left three elements, or
        // the xor would give another count.
        BitStream<0> d = ImageReader(diff);
        Callbacks::VecTApplyDiff(m_scratch.Get(), d, &list);
        EXPECT_TRUE(d.error);
        EXPECT_TRUE(Same(list, Results(3)));
        EXPECT_EQ(list.capacity(), capacity);
    }
}

TEST_F(CheckpointList, GridDrawsEachElementAsItsRecord) {
    ImGuiHeadless gui;
    CheckpointComponent row;
    row.checkpoints_crossed = Results(2);
    // Keeps the address of the descriptor found by name. The loop binds by reference for this
    // reason; a copy would leave the pointer dangling after the loop.
    const bind::DataBinding* member = nullptr;
    for (const bind::DataBinding& d : bind::TypeOf<CheckpointComponent>().members)
        if (std::string(d.name) == "checkpoints_crossed") member = &d;
    ASSERT_TRUE(member);
    const std::string shown =
        gui.GridFrame("ListGrid", [&] { ImGui::PropertyGridFieldEx(&row, *member, nullptr, false); });
    size_t n = 0;
    // Counts the type label in the drawn text, resuming one character past each hit, so two
    // elements have to give exactly two.
    for (size_t at = shown.find("> checkpoint_result"); at != std::string::npos;
         at = shown.find("> checkpoint_result", at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << shown;
}

}  // namespace
}  // namespace tavik::test
