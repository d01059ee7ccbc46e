/*
 * Tests the record checker: sound records must give no fault, and a copy with one defect must give
 * exactly the fault for that defect. Damaged holds the copy, so the shared constant records stay
 * unchanged, and its Faults method collects what CheckTypeBinding reports through a callback. A
 * case therefore has to adjust the sizes and counts that its defect would otherwise upset, or a
 * second fault would appear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/bind_fixture.h"
#include "support/bind_records.h"
#include "support/harness.h"
#include "tavik/core/bind_check.h"

namespace tavik {
namespace {

using bind::DataBinding;
using bind::DataFormat;
using bind::RecordFault;
using bind::TypeBinding;

TEST(BindCheckTest, EveryRegisteredRecordIsConsistent) {
    // The lower bound keeps the next check from passing on an empty list.
    EXPECT_GE(bind::RegisteredTypes().Size(), 8u);
    test::ExpectConsistentRecords();
}

TEST(BindCheckTest, KnownFormatCombinations) {
    // A bit count of 7 and an array size of 3 are mixed in, since the verdict must depend on the
    // flag bits and not on these.
    for (u32 flags :
         {0x300u, 0x40300u, 0x20500u, 0x40500u, 0x900u, 0x1900u, 0x5100u, 0x2100u, 0x8300u, 0x8900u, 0x50300u})
        EXPECT_TRUE(bind::IsKnownFormat(flags | 7 | (3u << DataFormat::kArraySizeShift))) << std::hex << flags;
    // Quantised integers and quantised variable arrays are not read by anyone.
    for (u32 flags : {0x100u, 0x20300u, 0x60300u, 0x28500u, 0xA00u, 0x10300u}) EXPECT_FALSE(bind::IsKnownFormat(flags));
}

// A copy of a good record whose members a case may damage.
struct Damaged {
    TypeBinding type;
    std::vector<DataBinding> members;

    // Copying the record copies only the view of its members, which still points at the original
    // table, so it is redirected to the copied vector. The view holds a pointer and a length: a
    // case that adds or removes members has to set it again.
    explicit Damaged(const TypeBinding& from) : type(from), members(from.members.begin(), from.members.end()) {
        type.members = ArrayView<const DataBinding>(members.data(), u32(members.size()));
    }
    std::vector<RecordFault> Faults() {
        std::vector<RecordFault> faults;
        // The callback captures nothing; the result vector reaches it as the context pointer.
        bind::CheckTypeBinding(
            type,
            [](void* context, const TypeBinding&, const DataBinding*, RecordFault fault) {
                static_cast<std::vector<RecordFault>*>(context)->push_back(fault);
            },
            &faults);
        return faults;
    }
};

TEST(BindCheckTest, EachBrokenRuleIsReported) {
    const TypeBinding& component = bind::TypeOf<TestComponent>();
    const TypeBinding& boost = bind::TypeOf<test::Boost>();
    struct Case {
        const char* what;
        const TypeBinding& base;
        std::function<void(Damaged&)> damage;
        RecordFault fault;
    } cases[] = {
        {"member past the end", component,
         [](Damaged& d) {
             // One byte at offset 28 lies just past the 28-byte type. The member pointer must
             // equal the offset, so it moves too.
             d.members[6].offset = 28;
             d.members[6].memberPointer = 28;
         },
         RecordFault::OutsideType},
        {"size not elements x count", component, [](Damaged& d) { d.members[1].size = 8; }, RecordFault::BadSize},
        {"bool of 2 bytes", component,
         [](Damaged& d) {
             // Both sizes change, so size still equals one element of 2 bytes and only the kind
             // disagrees.
             d.members[6].elementSize = 2;
             d.members[6].size = 2;
         },
         RecordFault::BadElementSize},
        {"kind 14", component, [](Damaged& d) { d.members[0].primitive = 14; }, RecordFault::BadPrimitive},
        {"quantised integer", component, [](Damaged& d) { d.members[3].format.word |= DataFormat::kIsQuantized; },
         RecordFault::UnknownFormat},
        {"17 bits in a bool", component, [](Damaged& d) { d.members[6].format.word += 16; }, RecordFault::BadNumBits},
        {"no bits", component, [](Damaged& d) { d.members[3].format.word &= ~DataFormat::kNumBitsMask; },
         RecordFault::BadNumBits},
        {"empty array", component,
         [](Damaged& d) {
             // With no elements the size is 4 x 0 = 0, and the record has one replicated element
             // fewer, 6 instead of 7.
             d.members[3].format.word &= ~DataFormat::kArraySizeMask;
             d.members[3].size = 0;
             d.type.replicatedElementCount -= 1;
         },
         RecordFault::BadArraySize},
        {"inverted float range", component,
         [](Damaged& d) {
             d.members[1].format.extra.frange = {4, 0};
         },
         RecordFault::BadFloatRange},
        {"inverted integer range", component,
         [](Damaged& d) {
             d.members[3].format.extra.irange = {1, -1};
         },
         RecordFault::BadIntRange},
        {"counts", component, [](Damaged& d) { d.type.replicatedElementCount = 6; }, RecordFault::BadCounts},
        {"member pointer", component, [](Damaged& d) { d.members[2].memberPointer = 0; },
         RecordFault::BadMemberPointer},
        {"no member name", component, [](Damaged& d) { d.members[2].name = nullptr; }, RecordFault::MemberNoName},
        {"no name", component, [](Damaged& d) { d.type.name = nullptr; }, RecordFault::NoName},
        {"alignment 3", component, [](Damaged& d) { d.type.alignment = 3; }, RecordFault::BadAlignment},
        {"null member table", component, [](Damaged& d) { d.type.members = {}; }, RecordFault::NullArray},
        {"variable array first", boost,
         [](Damaged& d) {
             // Member 2 is count, the header that has to stand before history. Erasing shortens
             // the vector, so the view needs the new length.
             d.members.erase(d.members.begin() + 2);
             // Counts follow the removed header, so only the missing header shows.
             d.type.members = ArrayView<const DataBinding>(d.members.data(), u32(d.members.size()));
             d.type.replicatedFieldCount -= 1;
             d.type.replicatedElementCount -= 1;
         },
         RecordFault::VarArrayWithoutHeader},
        {"header that is not an integer", boost, [](Damaged& d) { d.members[2].primitive = DataBinding::Structure; },
         RecordFault::BadVarArrayHeader},
        {"sub-object without record", boost, [](Damaged& d) { d.members[4].format.extra.subObject = nullptr; },
         RecordFault::BadSubObject},
        {"sub-object of the wrong size", boost,
         [](Damaged& d) {
             // 4 x 4 = 16 keeps the total consistent, while a Wheel takes 8 bytes per element.
             d.members[4].elementSize = 4;
             d.members[4].size = 16;
         },
         RecordFault::BadSubObject},
        {"pointer of 4 bytes", boost,
         [](Damaged& d) {
             // As a 4-byte U32 the element is consistent in itself; the format word is left alone
             // and still marks a pointer.
             d.members[5].elementSize = 4;
             d.members[5].size = 4;
             d.members[5].primitive = DataBinding::U32;
         },
         RecordFault::BadPointer},
        {"custom without callbacks", bind::TypeOf<test::Holder>(),
         [](Damaged& d) { d.members[1].format.extra.customCallbacks = nullptr; }, RecordFault::BadCustom},
        {"string of 16-bit characters", bind::TypeOf<test::Named>(), [](Damaged& d) { d.members[0].format.word += 8; },
         RecordFault::BadString},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Damaged d(c.base);
        // Shows that the fault found below comes from the damage and not from the base record.
        EXPECT_TRUE(d.Faults().empty());
        c.damage(d);
        const std::vector<RecordFault> faults = d.Faults();
        // The message tests for an empty list because it is also built when no fault was reported.
        ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? "" : bind::RecordFaultText(faults[0]));
        EXPECT_EQ(faults[0], c.fault) << bind::RecordFaultText(faults[0]);
    }
}

TEST(BindCheckTest, ReferenceMembersHaveNoPlaceInTheObject) {
    // Hand-made, as generated code writes them: size 0, offset marker -1.
    DataBinding ref{};
    ref.name = "scope";
    ref.primitive = DataBinding::Reference;
    ref.offset = DataBinding::kNoOffset;
    ref.memberPointer = -1;
    ref.format.word = 1u << DataFormat::kArraySizeShift;
    Damaged d(bind::TypeOf<TestComponent>());
    // The counts stay as they are, since the format has no replicate flag. Growing the vector can
    // move its storage, so the view is set again.
    d.members.push_back(ref);
    d.type.members = ArrayView<const DataBinding>(d.members.data(), u32(d.members.size()));
    EXPECT_TRUE(d.Faults().empty());

    d.members.back().size = 8;
    EXPECT_EQ(d.Faults(), std::vector<RecordFault>{RecordFault::BadReference});
    // Restored so that the offset is the only defect left.
    d.members.back().size = 0;
    d.members.back().offset = 4;
    EXPECT_EQ(d.Faults(), std::vector<RecordFault>{RecordFault::BadReference});
}

TEST(BindCheckTest, FaultTextsComeFromOneTable) {
    EXPECT_STREQ(bind::RecordFaultText(RecordFault::OutsideType), "offset + size outside the type");
    // Count has no text of its own and takes the fallback.
    EXPECT_STREQ(bind::RecordFaultText(RecordFault::Count), "unknown fault");
}

}  // namespace
}  // namespace tavik
