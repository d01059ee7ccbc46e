// The table stream: golden images, diffs that turn one table into another,
// skips and comparisons that stay in step, the owner's presence bit, and
// damaged streams that must leave the receiving table whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "support/harness.h"
#include "table_stream_fixture.h"
#include "thread/support.h"

namespace tavik::test {

// A system whose own members travel ahead of its table.
class OwnedStreamSystem : public Table<StreamRow, StreamRowId, OwnedStreamSystem> {
public:
    OwnedStreamSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    u32 m_epoch = 0;
};

// A system whose rows are checked after a read, with a post-read step.
class CheckedStreamSystem : public Table<StreamRow, StreamRowId, CheckedStreamSystem> {
public:
    CheckedStreamSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // Counts the reads and diffs that got as far as the post-read step; a refused stream must
    // leave the count as it was.
    void PostDeserializeTable() { ++m_postReads; }
    int m_postReads = 0;
    // Raised by the row check only while m_postReads is still 0. A value of 1 after the first read
    // therefore proves that the check ran ahead of the post-read step.
    int m_checksBeforePost = 0;
};

// Rows a stream cannot make: reflection refuses to build them and they
// have a destructor.
struct UnbuiltRow {
    // Lets a test build rows through Allocate(u16), while the missing default constructor and the
    // NotConstructible mark below keep a stream from doing so.
    explicit UnbuiltRow(u16 v) : value(v) {}
    ~UnbuiltRow() { value = 0; }
    u16 value;
};

}  // namespace tavik::test

// The one reflected member gives this system a framed part of 64 + 32 + 64 = 160 bits ahead of its
// table.
tqREFLECT(tavik::test::OwnedStreamSystem, "class tavik::test::OwnedStreamSystem",
          tqFIELD(m_epoch, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::NotConstructible());
tqREFLECT(tavik::test::UnbuiltRow, "struct tavik::test::UnbuiltRow", tqFIELD(value, ::tavik::bind::DataFormatRaw(16)),
          ::tavik::bind::NotConstructible());

namespace tavik {
// Has to be declared before anything instantiates the callbacks for CheckedStreamSystem, since a
// specialization may not follow an implicit instantiation of the same template.
template <>
struct TableRowCheck<test::CheckedStreamSystem> {
    // Values above 1000 name nothing.
    static bool Check(BitStreamBase&, test::CheckedStreamSystem& system) {
        // Counts calls, not rows, and stops counting once a post-read step has run.
        if (system.m_postReads == 0) ++system.m_checksBeforePost;
        for (const test::StreamRow& row : system)
            if (row.value > 1000) return false;
        // The check leaves the stream's error alone and only returns its verdict; the caller flags
        // the stream on false.
        return true;
    }
};

}  // namespace tavik

namespace tavik::test {

// Owners that hold a system through a pointer member, as the gameplay does.
struct StreamOwner {
    // A null pointer is a valid state here: it is written as a presence bit of 0 with no table
    // after it.
    StreamSystem* m_system = nullptr;
};
struct OwnedStreamOwner {
    OwnedStreamSystem* m_system = nullptr;
};
using OwnedCallbacks = TableReplicationCallbacks<StreamRow, StreamRowId, OwnedStreamSystem>;
using CheckedCallbacks = TableReplicationCallbacks<StreamRow, StreamRowId, CheckedStreamSystem>;

}  // namespace tavik::test

// The custom format hands the pointer member to the table callbacks, so the rows travel in the
// stream and not the address.
tqREFLECT(tavik::test::StreamOwner, "struct tavik::test::StreamOwner",
          tqFIELD(m_system, ::tavik::bind::DataFormatCustom(&::tavik::test::StreamCallbacks::kCallbacks)));
tqREFLECT(tavik::test::OwnedStreamOwner, "struct tavik::test::OwnedStreamOwner",
          tqFIELD(m_system, ::tavik::bind::DataFormatCustom(&::tavik::test::OwnedCallbacks::kCallbacks)));

namespace tavik::test {
namespace {

class TableStreamTest : public ::testing::Test {
protected:
    // The live count is static and outlasts a test, so a miscount in one test would otherwise
    // spoil the checks of the next.
    void SetUp() override { StreamRow::s_live = 0; }

    // A table of capacity with rows in the given slots, row value = slot + 100.
    StreamSystem& Make(u32 capacity, const std::vector<u32>& slots = {}) {
        StreamSystem* t = m_scope.Get().New<StreamSystem>(m_scope, capacity);
        // Fills the new table completely, so that the allocation numbered s lands in slot s, and
        // then releases the slots not asked for. Allocating just the wanted rows would put them in
        // the lowest slots instead. The order of slots does not matter, and an entry at or above
        // capacity is ignored.
        for (u32 s = 0; s < capacity; ++s) t->Allocate(static_cast<u16>(s + 100));
        for (u32 s = 0; s < capacity; ++s)
            if (std::find(slots.begin(), slots.end(), s) == slots.end()) t->Release(StreamRowId::FromIndex(s));
        return *t;
    }

    // Holds the tables that Make returns by reference, so they stay valid until the test ends.
    HeapScope m_scope{16u << 20};
};

// Reads n bits at any bit offset by stepping over whole words first, since a read takes at most 64
// bits. For offset 144 it skips 64, 64 and then 16. n itself may be at most 64.
u64 TableBitsAt(const Image& image, u64 offset, u32 n) {
    BitStream<0> s = ReadImage(image);
    for (; offset >= 64; offset -= 64) s.ReadBits(64);
    s.ReadBits(static_cast<u32>(offset));
    return s.ReadBits(n);
}

TEST_F(TableStreamTest, EmptyTableIsTwoHundredTwentyFourBits) {
    const Image image = WriteTableImage(Make(5));
    ASSERT_FALSE(image.error);
    // Header 64, size 16, capacity 16, middle 64 and footer 64 make 224. With no rows the gap form
    // costs nothing, so the capacity of 5 adds no bits.
    EXPECT_EQ(image.bits, 224u);
    // Each marker at a word boundary reads as its letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.words[0]), 8), "TABLDATA");
    EXPECT_EQ(TableBitsAt(image, 64, 16), 0u);
    EXPECT_EQ(TableBitsAt(image, 80, 16), 5u);
    EXPECT_EQ(TableBitsAt(image, 96, 64), g_TableMiddle);
    EXPECT_EQ(TableBitsAt(image, 160, 64), g_TableFooter);
}

// Gaps cost 16 bits a row and the mask one bit a slot. At 320 slots, 20 rows cost 320 bits either
// way and 21 rows would cost 336 as gaps, so the mask takes over there. One row in one slot is 16
// bits against 1.
TEST_F(TableStreamTest, IndexSetTakesTheSmallerForm) {
    const struct {
        u32 capacity, rows;
        IndexSetStrategy strategy;
    } cases[] = {
        {320, 20, IndexSetStrategy::DeltaPerElement},  // a tie takes the gaps
        {320, 21, IndexSetStrategy::BitPerElement},   {0, 0, IndexSetStrategy::DeltaPerElement},
        {1, 1, IndexSetStrategy::BitPerElement},      {0xFFFF, 0xFFFF, IndexSetStrategy::BitPerElement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " slots, " << c.rows << " rows");
        EXPECT_EQ(ChooseIndexSetStrategy(c.rows, c.capacity), c.strategy);
        // For the largest capacity only the choice is tested; no table of that size is built.
        if (c.capacity > 320) continue;
        std::vector<u32> slots;
        // Spreads the rows evenly and keeps them inside the table: 20 rows in 320 slots lie 16
        // apart, 21 rows lie 15 apart and end at slot 300.
        for (u32 s = 0; s < c.rows; ++s) slots.push_back(s * (c.capacity / (c.rows ? c.rows : 1)));
        const Image image = WriteTableImage(Make(c.capacity, slots));
        const u64 indexBits = c.strategy == IndexSetStrategy::BitPerElement ? c.capacity : 16u * c.rows;
        // A row takes 145 bits, so 20 rows come to 224 + 320 + 2900 = 3444 bits.
        EXPECT_EQ(image.bits, 224u + indexBits + c.rows * kStreamRowBits);
    }
}

TEST_F(TableStreamTest, GapsNameTheSlotsBetween) {
    StreamSystem& t = Make(64, {0, 1, 5});
    t.At(5u)->flag = true;
    const Image image = WriteTableImage(t);
    // Three rows cost 48 bits as gaps against a mask of 64, so the index part is three 16-bit gaps
    // starting at bit 96. Each gap counts the free slots since the row before: 0, 0, and 5 - 1 - 1
    // = 3.
    EXPECT_EQ(TableBitsAt(image, 64, 16), 3u);
    EXPECT_EQ(TableBitsAt(image, 96, 16), 0u);
    EXPECT_EQ(TableBitsAt(image, 112, 16), 0u);
    EXPECT_EQ(TableBitsAt(image, 128, 16), 3u);
    EXPECT_EQ(TableBitsAt(image, 144, 64), g_TableMiddle);
    // The third row: value 105, flag set.
    const u64 third = 208 + 2 * kStreamRowBits;
    // The rows start at bit 208, after the middle marker, and the third at 208 + 290 = 498.
    EXPECT_EQ(TableBitsAt(image, third, 64), kObjectBeginMarker);
    EXPECT_EQ(TableBitsAt(image, third + 64, 16), 105u);
    EXPECT_EQ(TableBitsAt(image, third + 80, 1), 1u);

    // Read into a table holding other rows: exactly these, with their values.
    StreamSystem& into = Make(64, {2, 5, 63});
    BitStream<0> in = ReadImage(image);
    StreamCallbacks::Deserialize(in, &into);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(in.BitPosition(), image.bits);
    // The receiver held slots 2, 5 and 63. Two of its rows must be destroyed, two built, and the
    // one in slot 5 kept and overwritten.
    EXPECT_EQ(EnabledSlots(into), (std::vector<u32>{0, 1, 5}));
    EXPECT_TRUE(into.At(5u)->flag);
    EXPECT_EQ(into.At(1u)->value, 101);
    // The rows of the sending table are alive too, so its 3 are taken off the static count.
    EXPECT_TRUE(TableIsWhole(into, 3));
    EXPECT_EQ(WriteTableImage(into), image);
}

// A table state for the property test: slots and values.
struct TableState {
    // Runs parallel to values and must ascend, because MutateTableState finds its insertion points
    // by binary search.
    std::vector<u32> slots;
    std::vector<u16> values;
};

// Expects an empty table, since it allocates once per slot before it releases the unwanted ones. A
// table that already held rows would run out of slots.
void FillTable(StreamSystem& t, const TableState& state) {
    for (u32 s = 0; s < t.Capacity(); ++s) t.Allocate(u16(0));
    for (u32 s = 0; s < t.Capacity(); ++s) {
        const auto at = std::find(state.slots.begin(), state.slots.end(), s);
        if (at == state.slots.end())
            t.Release(StreamRowId::FromIndex(s));
        else
            t.At(s)->value = state.values[at - state.slots.begin()];
    }
}

TableState RandomTableState(std::mt19937& rng, u32 capacity) {
    TableState state;
    const u32 density = rng() % 4;  // from empty to full
    for (u32 s = 0; s < capacity; ++s) {
        // Density 0 leaves the table empty, 1 keeps about a third of the slots, 2 about two
        // thirds, and 3 all of them, because rng() % 3 never reaches 3.
        if (density == 0 || rng() % 3 >= density) continue;
        state.slots.push_back(s);
        state.values.push_back(static_cast<u16>(rng() % 4));
    }
    return state;
}

// B from A: removals, inserts in the lowest free slots (below survivors),
// value changes, or nothing at all.
TableState MutateTableState(std::mt19937& rng, const TableState& a, u32 capacity) {
    TableState b = a;
    // Kind 0 returns an exact copy, so equal images occur as well. Bit 0 changes which slots are
    // used and bit 1 changes values, so kind 3 does both.
    const u32 kind = rng() % 4;
    if (kind == 0) return b;
    if (kind & 1) {
        // Goes backwards, so that an erase does not shift the entries still to be visited.
        for (size_t k = b.slots.size(); k-- > 0;) {
            if (rng() % 3) continue;
            b.slots.erase(b.slots.begin() + static_cast<long>(k));
            b.values.erase(b.values.begin() + static_cast<long>(k));
        }
        // Up to three inserts, fewer if the table is full. A slot freed just above can be taken
        // again, which leaves the same slots with perhaps another value.
        for (u32 n = rng() % 4, s = 0; n > 0 && s < capacity; ++s) {
            if (std::find(b.slots.begin(), b.slots.end(), s) != b.slots.end()) continue;
            const auto at = std::lower_bound(b.slots.begin(), b.slots.end(), s);
            // The value goes in first because inserting into slots invalidates at, which is still
            // needed here to work out the position.
            b.values.insert(b.values.begin() + (at - b.slots.begin()), static_cast<u16>(rng() % 4));
            b.slots.insert(at, s);
            --n;
        }
    }
    if (kind & 2)
        for (u16& v : b.values)
            if (rng() % 2) v = static_cast<u16>(rng() % 4);
    return b;
}

TEST_F(TableStreamTest, AppliedDiffRebuildsTheNewTableBitForBit) {
    // A fixed seed and plain remainders give the same rounds on every platform, so the round
    // number in a failure is enough to repeat it. The standard distributions would not promise
    // that.
    std::mt19937 rng(47);
    for (int round = 0; round < 400; ++round) {
        // 64 and 65 lie on both sides of a 64-bit word, 130 leaves a partly used third word, and
        // 320 fills five.
        const u32 capacity = std::array<u32, 6>{1, 7, 64, 65, 130, 320}[round % 6];
        const TableState stateA = RandomTableState(rng, capacity);
        const TableState stateB = MutateTableState(rng, stateA, capacity);
        SCOPED_TRACE(testing::Message() << "round " << round << ", capacity " << capacity << ", rows "
                                        << stateA.slots.size() << " -> " << stateB.slots.size());
        Scope roundScope(m_scope, "round");
        StreamRow::s_live = 0;
        // Declared after roundScope, so the tables are destroyed before the memory they were built
        // from goes away.
        StreamSystem a(roundScope, capacity), b(roundScope, capacity), receiver(roundScope, capacity);
        FillTable(a, stateA);
        FillTable(b, stateB);
        const Image imageA = WriteTableImage(a), imageB = WriteTableImage(b);

        // Skip and Deserialize end at the same bit.
        BitStream<0> read = ReadImage(imageA), skip = ReadImage(imageA);
        // Does two jobs: it tests the read, and it brings the receiver to state A, the base
        // against which the diff below is made.
        StreamCallbacks::Deserialize(read, &receiver);
        StreamCallbacks::Skip(skip);
        ASSERT_FALSE(read.error || skip.error);
        EXPECT_EQ(read.BitPosition(), imageA.bits);
        EXPECT_EQ(skip.BitPosition(), imageA.bits);

        // Sized from a completely full table and then doubled, because a diff can need more room
        // than a single image.
        std::vector<u64> diff(TableImageWords(capacity, capacity) * 2 + 8);
        BitStream<1> out(diff.data(), static_cast<u32>(diff.size()));
        BitStream<0> oldImage = ReadImage(imageA), newImage = ReadImage(imageB);
        const bool differs = StreamCallbacks::MakeDiff(roundScope, out, oldImage, newImage);
        ASSERT_FALSE(out.error || oldImage.error || newImage.error);
        // The return value must say exactly whether the images differ, also in the rounds where B
        // is a plain copy of A.
        EXPECT_EQ(differs, !(imageA == imageB));
        EXPECT_EQ(oldImage.BitPosition(), imageA.bits);
        EXPECT_EQ(newImage.BitPosition(), imageB.bits);

        BitStream<0> in(diff.data(), static_cast<u32>(diff.size()));
        StreamCallbacks::ApplyDiff(roundScope, in, &receiver);
        ASSERT_FALSE(in.error);
        // Whatever follows a diff in a larger stream starts at this bit, so reading must stop
        // exactly where writing did.
        EXPECT_EQ(in.BitPosition(), out.BitPosition());
        EXPECT_EQ(WriteTableImage(receiver), imageB);
        EXPECT_TRUE(TableIsWhole(receiver, static_cast<int>(a.Count() + b.Count())));

        // Validation: equal images agree silently; others do not.
        BitStream<0> x = ReadImage(imageA), y = ReadImage(imageB);
        // A mismatch flags the first stream, yet both are still read to their ends, so that a
        // comparison can go on with what follows.
        StreamCallbacks::ValidateMember(roundScope, x, y);
        EXPECT_EQ(x.error != 0, !(imageA == imageB));
        EXPECT_EQ(x.BitPosition(), imageA.bits);
        EXPECT_EQ(y.BitPosition(), imageB.bits);
    }
}

TEST_F(TableStreamTest, UnchangedIndexSetKeepsTheSizeAndPatchesEveryRow) {
    StreamSystem& a = Make(10, {1, 4});
    StreamSystem& b = Make(10, {1, 4});
    b.At(4u)->value = 7;
    StreamSystem& receiver = Make(10, {1, 4});
    const Image imageA = WriteTableImage(a), imageB = WriteTableImage(b);
    std::vector<u64> diff(64);
    BitStream<1> out(diff.data(), 64);
    BitStream<0> x = ReadImage(imageA), y = ReadImage(imageB);
    // Calls the table layer directly, because the callbacks do not return the size that this test
    // is about.
    ASSERT_TRUE(
        TableBase::WriteSerializedTableDiff(m_scope, out, x, y, bind::TypeOf<StreamRow>(), TableNewRow::Construct));
    EXPECT_EQ(TableBitsAt(Image{diff, out.BitPosition()}, 64, 1), 0u);  // indicesChanged
    BitStream<0> in(diff.data(), 64);
    const int size =
        TableBase::ApplySerializedTableDiff(m_scope, in, receiver.Base(), 10, sizeof(StreamRow), receiver.Rows(),
                                            bind::TypeOf<StreamRow>(), TableNewRow::Construct);
    // -1 says that the index set did not change and the caller keeps the row count it has. It must
    // not be stored as a size.
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(receiver.At(4u)->value, 7);
    EXPECT_EQ(receiver.Count(), 2u);
}

// The owner's pointer member: one presence bit, then the system's parts.
TEST_F(TableStreamTest, PresenceBitBothWays) {
    StreamSystem& sent = Make(4, {0, 2});
    StreamOwner with{&sent}, without{};
    const TypeBinding& ownerType = bind::TypeOf<StreamOwner>();
    const Image withImage = SerializeFramed(&with, ownerType, 64);
    const Image withoutImage = SerializeFramed(&without, ownerType, 64);
    EXPECT_EQ(withoutImage.bits, 64u + 1 + 64);
    // Four slots take a mask of 4 bits, as two gaps would cost 32. The sum is 64 + 1 + 224 + 4 +
    // 290 + 64 = 647.
    EXPECT_EQ(withImage.bits, 64u + 1 + 224 + 4 + 2 * kStreamRowBits + 64);
    EXPECT_EQ(TableBitsAt(withImage, 65, 64), g_TableHeader);  // a system without members starts with the table

    // A 1 for a system the receiver lacks flags the stream.
    StreamOwner lacking{};
    BitStream<0> in = ReadImage(withImage);
    DeserializeObjectFramed(in, &lacking, ownerType);
    // The receiver has nowhere to put the table, and a read does not create the system for it.
    EXPECT_TRUE(in.error);

    // A 0 for a system the receiver has leaves it untouched.
    StreamSystem& kept = Make(4, {1});
    StreamOwner having{&kept};
    BitStream<0> in0 = ReadImage(withoutImage);
    DeserializeObjectFramed(in0, &having, ownerType);
    EXPECT_FALSE(in0.error);
    EXPECT_EQ(EnabledSlots(kept), (std::vector<u32>{1}));

    // And the 1 reaches the system it names.
    BitStream<0> in1 = ReadImage(withImage);
    // Uses the same owner again, so the table that was just left alone is now changed from slot 1
    // to slots 0 and 2.
    DeserializeObjectFramed(in1, &having, ownerType);
    EXPECT_FALSE(in1.error);
    EXPECT_EQ(EnabledSlots(kept), (std::vector<u32>{0, 2}));
}

TEST_F(TableStreamTest, SystemMembersTravelFramedAheadOfTheTable) {
    OwnedStreamSystem sent(m_scope, 3), received(m_scope, 3);
    sent.Allocate(u16(9));
    sent.m_epoch = 0xC0FFEE;
    OwnedStreamOwner owner{&sent};
    const Image image = SerializeFramed(&owner, bind::TypeOf<OwnedStreamOwner>(), 64);
    EXPECT_EQ(TableBitsAt(image, 65, 64), kObjectBeginMarker);
    EXPECT_EQ(TableBitsAt(image, 65 + 64, 32), 0xC0FFEEu);
    // The framed members take 64 + 32 + 64 = 160 bits, and the table header follows at once.
    EXPECT_EQ(TableBitsAt(image, 65 + 160, 64), g_TableHeader);

    OwnedStreamOwner into{&received};
    BitStream<0> in = ReadImage(image);
    DeserializeObjectFramed(in, &into, bind::TypeOf<OwnedStreamOwner>());
    EXPECT_FALSE(in.error);
    EXPECT_EQ(received.m_epoch, 0xC0FFEEu);
    // Ids count from 1, so the row in slot 0 has the id 1.
    EXPECT_EQ(received.Find(StreamRowId(1))->value, 9);

    // Only the system's members changed: still a difference.
    const Image before = SerializeFramed(&owner, bind::TypeOf<OwnedStreamOwner>(), 64);
    sent.m_epoch = 1;
    const Image after = SerializeFramed(&owner, bind::TypeOf<OwnedStreamOwner>(), 64);
    std::vector<u64> diff(64);
    BitStream<1> out(diff.data(), 64);
    // The callbacks expect streams that stand at the system's own parts; the owner's framing and
    // presence bit must be consumed before they are called.
    BitStream<0> a = ReadImage(before), b = ReadImage(after);
    // Past the owner's marker and presence bit.
    a.ReadBits(64), a.ReadBits(1), b.ReadBits(64), b.ReadBits(1);
    EXPECT_TRUE(OwnedCallbacks::MakeDiff(m_scope, out, a, b));
    BitStream<0> apply(diff.data(), 64);
    OwnedCallbacks::ApplyDiff(m_scope, apply, &received);
    EXPECT_FALSE(apply.error);
    EXPECT_EQ(received.m_epoch, 1u);
}

// The row check runs after every read and diff, ahead of the post-read
// step, which a flagged stream does not reach.
TEST_F(TableStreamTest, RowsAreCheckedBeforeThePostReadStep) {
    CheckedStreamSystem sent(m_scope, 4), received(m_scope, 4);
    sent.Allocate(u16(5));
    // Writes whatever sent holds at the time of the call, so the same lambda gives both the good
    // and the bad image. One row in 4 slots needs 224 + 4 + 145 = 373 bits, well within 32 words.
    const auto image = [&] {
        Image i;
        i.words.assign(32, 0);
        BitStream<1> s(i.words.data(), 32);
        CheckedCallbacks::Serialize(s, &sent);
        i.bits = s.BitPosition();
        return i;
    };
    const Image good = image();
    BitStream<0> in = ReadImage(good);
    CheckedCallbacks::Deserialize(in, &received);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(received.m_checksBeforePost, 1);
    EXPECT_EQ(received.m_postReads, 1);

    // The smallest value the check refuses. The stream itself is well formed, so the error can
    // come from the row check alone.
    sent.At(0u)->value = 1001;
    const Image bad = image();
    BitStream<0> badIn = ReadImage(bad);
    CheckedCallbacks::Deserialize(badIn, &received);
    EXPECT_TRUE(badIn.error);
    EXPECT_EQ(received.m_postReads, 1);

    // The same through a diff.
    received.At(0u)->value = 5;
    std::vector<u64> diff(64);
    BitStream<1> out(diff.data(), 64);
    BitStream<0> a = ReadImage(good), b = ReadImage(bad);
    // The diff leads from good to bad, so received has to hold the good value 5 before it is
    // applied. The refused read had been free to leave 1001 there.
    EXPECT_TRUE(CheckedCallbacks::MakeDiff(m_scope, out, a, b));
    BitStream<0> apply(diff.data(), 64);
    CheckedCallbacks::ApplyDiff(m_scope, apply, &received);
    EXPECT_TRUE(apply.error);
    EXPECT_EQ(received.m_postReads, 1);
}

// A damaged image read into a table that holds rows: the stream is flagged
// and logged, and the table stays whole. Checks that fail before the
// enabled set changes leave the table exactly as it was.
TEST_F(TableStreamTest, DamagedStreamsAreRefusedAndLeaveTheTableWhole) {
    // Lets each case write its own broken stream bit by bit, then cuts the words to those used, so
    // a reader cannot run on into spare zero words.
    const auto rewrite = [](std::function<void(BitStream<1>&)> write) {
        Image i;
        i.words.assign(64, 0);
        BitStream<1> s(i.words.data(), 64);
        write(s);
        i.bits = s.BitPosition();
        i.words.resize((i.bits + 63) / 64);
        return i;
    };
    // A well-formed row of 145 bits with the flag clear, for the cases whose fault lies elsewhere.
    const auto row = [](BitStream<1>& s, u16 value) {
        s.WriteBits(kObjectBeginMarker, 64);
        s.WriteBits(value, 16);
        s.WriteBits(0, 1);
        s.WriteBits(kObjectEndMarker, 64);
    };
    // A table of 8 slots takes the mask form from one row up.
    const auto head = [](BitStream<1>& s, u32 size, u32 capacity) {
        s.WriteBits(g_TableHeader, 64);
        s.WriteBits(size, 16);
        s.WriteBits(capacity, 16);
    };
    const struct {
        const char* what;
        Image image;
        const char* logged;
        bool untouched;
    } cases[] = {
        {"capacity above the table's",
         rewrite([&](auto& s) { head(s, 0, 9), s.WriteBits(g_TableMiddle, 64), s.WriteBits(g_TableFooter, 64); }),
         "rCapacity <= capacity", true},
        {"size above capacity", rewrite([&](auto& s) { head(s, 9, 8), s.WriteBits(0xFF, 8); }), "size <= capacity",
         true},
        {"surplus mask bits", rewrite([&](auto& s) {
             // The head announces one row and the mask 0b101 names two. Counting the bits before
             // touching the table keeps it as it was.
             head(s, 1, 8), s.WriteBits(0b101, 8), s.WriteBits(g_TableMiddle, 64), row(s, 1);
             s.WriteBits(g_TableFooter, 64);
         }),
         "count == rSize", true},
        {"missing mask bits", rewrite([&](auto& s) {
             // The opposite mismatch: two rows announced, one bit set.
             head(s, 2, 8), s.WriteBits(0b100, 8), s.WriteBits(g_TableMiddle, 64), row(s, 1), row(s, 2);
             s.WriteBits(g_TableFooter, 64);
         }),
         "count == rSize", true},
        {"wrong header", rewrite([&](auto& s) { s.WriteBits(g_TableMiddle, 64), s.WriteBits(0, 32); }),
         "header == g_TableHeader", true},
        {"wrong middle",
         rewrite([&](auto& s) { head(s, 1, 8), s.WriteBits(0b1, 8), s.WriteBits(g_TableHeader, 64), row(s, 3); }),
         "middle == g_TableMiddle", false},
        {"wrong row marker", rewrite([&](auto& s) {
             head(s, 1, 8), s.WriteBits(0b1, 8), s.WriteBits(g_TableMiddle, 64), s.WriteBits(kObjectEndMarker, 64);
             // Value and flag in a single write: the low 16 bits hold 3 and the bit above them is
             // the clear flag. The row's length is right, so only its opening marker is wrong.
             s.WriteBits(3, 17), s.WriteBits(kObjectEndMarker, 64), s.WriteBits(g_TableFooter, 64);
         }),
         "a row does not read", false},
        {"wrong footer", rewrite([&](auto& s) {
             // The row is complete and already in the table by the time the footer is read, so
             // this case cannot ask for an untouched table.
             head(s, 1, 8), s.WriteBits(0b1, 8), s.WriteBits(g_TableMiddle, 64), row(s, 3);
             s.WriteBits(g_TableHeader, 64);
         }),
         "footer == g_TableFooter", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamRow::s_live = 0;
        Scope caseScope(m_scope, "case");
        StreamSystem t(caseScope, 8);
        t.Allocate(u16(1)), t.Allocate(u16(2)), t.Allocate(u16(3));
        // Leaves rows in slots 0 and 2. A mask of 0b1 must then destroy a row, so the late
        // failures really do strike a table whose set has changed.
        t.Release(StreamRowId(2));
        const Image before = WriteTableImage(t);
        LogCapture log;
        BitStream<0> in = ReadImage(c.image);
        StreamCallbacks::Deserialize(in, &t);
        EXPECT_TRUE(in.error);
        EXPECT_TRUE(log.Has(std::string("Table stream refused: ") + c.logged));
        EXPECT_TRUE(TableIsWhole(t));
        if (c.untouched) {
            EXPECT_EQ(WriteTableImage(t), before);
        }

        // Skip refuses it too (a bigger table could take the first), and
        // a diff is not written from it.
        BitStream<0> skip = ReadImage(c.image);
        StreamCallbacks::Skip(skip);
        // Skip is given no table and cannot compare capacities, so the first image passes as well
        // formed. Every other case must be flagged.
        EXPECT_NE(skip.error != 0, c.logged == std::string("rCapacity <= capacity"));
        std::vector<u64> diff(64);
        BitStream<1> out(diff.data(), 64);
        BitStream<0> a = ReadImage(before), b = ReadImage(c.image);
        StreamCallbacks::MakeDiff(caseScope, out, a, b);
        // If the damaged image could not be read, the output must be flagged too, so that nobody
        // applies a partial diff. The first case may leave both clear.
        EXPECT_TRUE(out.error || !b.error);
    }
}

TEST_F(TableStreamTest, GapPastCapacityIsRefused) {
    // Two rows in 64 slots: gaps 10 and 60 name slots 10 and 71.
    Image image;
    image.words.assign(8, 0);
    BitStream<1> s(image.words.data(), 8);
    s.WriteBits(g_TableHeader, 64);
    s.WriteBits(2, 16);
    s.WriteBits(64, 16);
    // The first gap names slot 10, the second 10 + 1 + 60 = 71, which is past the last slot, 63.
    s.WriteBits(10, 16);
    s.WriteBits(60, 16);
    // The image ends here without rows, as the refusal has to come while the gaps are being read.
    s.WriteBits(g_TableMiddle, 64);
    image.bits = s.BitPosition();
    StreamSystem& t = Make(64, {3});
    const Image before = WriteTableImage(t);
    LogCapture log;
    BitStream<0> in = ReadImage(image);
    StreamCallbacks::Deserialize(in, &t);
    EXPECT_TRUE(in.error);
    EXPECT_TRUE(log.Has("Table stream refused: index < capacity"));
    EXPECT_EQ(WriteTableImage(t), before);
}

// Every cut of a good image, read and applied as a diff: refused, and the
// table stays whole.
TEST_F(TableStreamTest, TruncatedStreamsAreRefusedAtEveryLength) {
    StreamSystem& a = Make(20, {0, 3, 19});
    StreamSystem& b = Make(20, {1, 3, 4});
    const Image imageA = WriteTableImage(a), imageB = WriteTableImage(b);
    std::vector<u64> diff(64);
    BitStream<1> out(diff.data(), 64);
    BitStream<0> x = ReadImage(imageA), y = ReadImage(imageB);
    StreamCallbacks::MakeDiff(m_scope, out, x, y);
    const u64 diffBits = out.BitPosition();
    // The rows of a and b stay alive throughout and are taken off the live count in each check.
    const int outside = static_cast<int>(a.Count() + b.Count());
    using Source = std::tuple<const char*, const u64*, u64>;
    for (const auto& [what, source, bits] :
         {Source{"image", imageB.words.data(), imageB.bits}, Source{"diff", diff.data(), diffBits}}) {
        for (u64 cut = 0; cut < bits; ++cut) {
            SCOPED_TRACE(testing::Message() << what << " cut at " << cut);
            // Exactly the bits before the cut, in words of their own.
            std::vector<u64> words((cut + 63) / 64);
            for (u64 w = 0; w < words.size(); ++w) words[w] = source[w];
            if (cut % 64) words.back() &= BitMask(static_cast<u32>(cut % 64));
            // The reader sees whole words: a cut inside one leaves zero bits,
            // which say the same as the cut ones when those were zero.
            bool dropped = false;
            // Looks for a set bit among those cut off. An error is demanded only if there was one,
            // since losing zeros may leave the same stream.
            for (u64 bit = cut; bit < bits && !dropped; ++bit) dropped = (source[bit / 64] >> (bit % 64)) & 1;
            Scope cutScope(m_scope, "cut");
            StreamSystem t(cutScope, 20);
            // The same slots and values as a. The diff was made against that state and can only be
            // applied to it.
            FillTable(t, {{0, 3, 19}, {100, 103, 119}});
            BitStream<0> in(words.data(), static_cast<u32>(words.size()));
            if (std::string(what) == "image")
                StreamCallbacks::Deserialize(in, &t);
            else
                StreamCallbacks::ApplyDiff(cutScope, in, &t);
            if (dropped) {
                EXPECT_TRUE(in.error);
            }
            // Holds for every cut, refused or not: no row may be built twice, leaked, or enabled
            // without being built.
            EXPECT_TRUE(TableIsWhole(t, outside));
        }
    }
}

TEST_F(TableStreamTest, RowsThatCannotBeMadeAreNotEnabledByAStream) {
    using UnbuiltSystem = Table<UnbuiltRow, StreamRowId, StreamSystem>;
    UnbuiltSystem sent(m_scope, 4), received(m_scope, 4);
    sent.Allocate(u16(1));
    sent.Allocate(u16(2));
    received.Allocate(u16(9));
    const bind::TypeBinding& type = bind::TypeOf<UnbuiltRow>();
    // The refusal is chosen from the type: a row with a destructor that reflection may not
    // construct cannot be started from raw memory.
    ASSERT_EQ(TableBase::NewRowOf(type, true), TableNewRow::Refuse);
    std::vector<u64> words(32);
    BitStream<1> out(words.data(), 32);
    TableBase::SerializeTable(out, MaskedArrayIteratorBase(4, sent.Base().Masks()), 2, 4, sizeof(UnbuiltRow),
                              sent.Rows(), type);
    BitStream<0> in(words.data(), 32);
    u32 size = received.Count();
    LogCapture log;
    TableBase::DeserializeTable(m_scope, in, received.Base(), size, 4, sizeof(UnbuiltRow), received.Rows(), type,
                                TableNewRow::Refuse);
    EXPECT_TRUE(in.error);
    EXPECT_TRUE(log.Has("Table stream refused: rows of UnbuiltRow cannot be made"));
    // The size is handed in for the read to update, and a refused read must leave it at the old
    // count.
    EXPECT_EQ(size, 1u);
    // The stream carries 1 for this row. Finding 9 shows that the refusal came before any row was
    // read.
    EXPECT_EQ(received.Find(StreamRowId(1))->value, 9);
    EXPECT_FALSE(received.IsLive(StreamRowId(2)));

    // Rows it already holds are read in place.
    received.Allocate(u16(0));
    BitStream<0> again(words.data(), 32);
    // Slots 0 and 1 are now both in use, so the same words need no new row and the Refuse policy
    // does not come into play.
    TableBase::DeserializeTable(m_scope, again, received.Base(), size, 4, sizeof(UnbuiltRow), received.Rows(), type,
                                TableNewRow::Refuse);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(received.Find(StreamRowId(1))->value, 1);
    EXPECT_EQ(received.Find(StreamRowId(2))->value, 2);
}

}  // namespace
}  // namespace tavik::test

// StreamRow has its record in table_stream_fixture.cpp, and CheckedStreamSystem is not reflected,
// so neither is listed here.
tqREGISTER_TYPE(tavik::test::OwnedStreamSystem);
tqREGISTER_TYPE(tavik::test::UnbuiltRow);
tqREGISTER_TYPE(tavik::test::StreamOwner);
tqREGISTER_TYPE(tavik::test::OwnedStreamOwner);
