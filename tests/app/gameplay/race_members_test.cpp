// The replicated members of race progress: checkpoints and their results,
// sectors and their capture, upgrades and the wrong-way flag.
#include <gtest/gtest.h>

#include <cstring>

#include "gameplay/checkpoint_system.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wrong_way_system.h"
#include "member_rows.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test {
namespace {

using namespace member_rows;
using bind::DataBinding;

// The rows are compared in the order the members are written, which need not be the order of
// declaration. Moving, adding or resizing a member therefore changes the stream layout and has to
// be matched here.
TEST(RaceMembers, DescriptorsInStreamOrder) {
    const MemberRow vector4{"", DataBinding::Structure, 4, 4, 0x200320, 0, -1, nullptr};
    // Returns a renamed copy, so the shared template for four-float members stays as it is.
    const auto floats = [&](const char* name) {
        MemberRow r = vector4;
        r.name = name;
        return r;
    };
    // The list names no element record: its entries go through custom callbacks, checked below.
    const MemberRow list{"checkpoints_crossed", DataBinding::Structure, 32, 1, 0x84100, 0, 0, nullptr};
    ExpectMemberRows(
        bind::TypeOf<CheckpointComponent>(),
        {list,
         floats("position"),
         floats("prevPos"),
         Id("vehicle"),
         Time("spawnTime"),
         Id("energyComponent"),
         Whole("timeInLead", DataBinding::Float),
         Quantised("lastKnownTrackPos", 0, 1, 16),
         Ranged("lastKnownSector", DataBinding::S32, 4, 0, 3),
         Quantised("lastKnownSectorPos", -0.5, 1.5, 7),
         Ranged("lastKnownLap", DataBinding::S32, 4, 0, 100),
         Whole("controllerId", DataBinding::S32),
         Ranged("bestLap", DataBinding::S32, 4, -1, 100),
         Ranged("prevbestLap", DataBinding::S32, 4, -1, 100),
         Flag("lapChange"),
         Ranged("spawningat", DataBinding::S32, 4, -1, 16),
         Ranged("finishRacePos", DataBinding::U32, 4, 0, 16),
         Ranged("currentRacePos", DataBinding::U32, 4, 0, 16),
         Time("raceTimeElapsed"),
         Whole("m_topSpeed", DataBinding::Float),
         Whole("m_airTime", DataBinding::Float),
         Quantised("m_statCollectionWindow", 0, 0.25, 7),
         Whole("m_minSpeedWindowed", DataBinding::Float)});
    // Index 0 relies on the results list being the first member in the stream.
    const DataBinding& results = bind::TypeOf<CheckpointComponent>().members[0];
    // Asserted, because the next line reads through the pointer.
    ASSERT_NE(results.format.extra.customCallbacks, nullptr);
    EXPECT_NE(results.format.extra.customCallbacks->fnSerialize, nullptr);

    ExpectMemberRows(bind::TypeOf<trackposition>(),
                     {Ranged("lap", DataBinding::S32, 4, 0, 999), Ranged("sector", DataBinding::S32, 4, 0, 3),
                      Ranged("subsector", DataBinding::S32, 4, 0, 1)});
    ExpectMemberRows(bind::TypeOf<checkpoint_result>(), {Object("pos", bind::TypeOf<trackposition>()), Time("time"),
                                                         Ranged("zoneid", DataBinding::S32, 4, 0, 15)});
    ExpectMemberRows(bind::TypeOf<SectorPadComponent>(),
                     {Id("vehicle"), Id("checkpointId"), Ranged("teamId", DataBinding::S32, 4, 0, 16),
                      Ranged("lastLapTouchedPad", DataBinding::S32, 4, 0, 100, 8)});
    ExpectMemberRows(bind::TypeOf<SectorCellComponent>(), {Id("vehicle")});
    ExpectMemberRows(bind::TypeOf<SectorUpgradeComponent>(),
                     {Id("vehicle"), Id("checkpoint"), Object("captureData", bind::TypeOf<CaptureData>()),
                      Whole("sectorOwnershipTime", DataBinding::Float), Ranged("teamId", DataBinding::S32, 4, 0, 16)});
    // Four values like the vectors above, but bound as plain floats instead of a structure.
    MemberRow nextTimes = floats("nextBestSectorTimes");
    nextTimes.kind = DataBinding::Float;
    ExpectMemberRows(bind::TypeOf<CaptureData>(), {Ranged("mostBattledSector", DataBinding::S32, 4, -1, 3),
                                                   Ranged("mostSectorOwners", DataBinding::S32, 4, -1, 64), nextTimes});
    ExpectMemberRows(bind::TypeOf<BestSectorTime>(),
                     {Id("fastestVehicle"), Id("fastestSectorComponent"), Time("sectorTime"), Time("lastSectorTime"),
                      Whole("lastUpgradeLap", DataBinding::S32), Id("ownerVehicle"), Id("ownerSectorComponent"),
                      Ranged("ownerTeam", DataBinding::S32, 4, -1, 16), Ranged("stage", DataBinding::U32, 4, 0, 3, 4),
                      Quantised("collectedEnergy", 0, 400, 10), Whole("ownerTeamCount", DataBinding::U32),
                      Time("ownerVehicleTime")});
    ExpectMemberRows(bind::TypeOf<SectorUpgradeSystem>(),
                     {Object("m_bestSectorTimes", bind::TypeOf<BestSectorTime>(), 4)});
    ExpectMemberRows(bind::TypeOf<UpgradesComponent>(),
                     {Object("installedUpgrades", bind::TypeOf<VehicleUpgrade>(), 4),
                      Object("links", bind::TypeOf<UpgradableComponents>())});
    // An array of four ids: the count and the format word both differ from those of a single id.
    MemberRow abilities = Id("trackAbility");
    abilities.count = 4;
    abilities.word = 0x200310;
    ExpectMemberRows(bind::TypeOf<UpgradableComponents>(),
                     {Id("energy"), Id("booster"), abilities, Id("kers"), Id("vehicle")});
    // The upgrade kind is the scripts' ability type, whose record it names.
    MemberRow kind = Ranged("type", DataBinding::Structure, 4, 0, 9);
    kind.refersTo = &bind::TypeOf<AbilityConfig::AbilityType>();
    ExpectMemberRows(bind::TypeOf<VehicleUpgrade>(),
                     {kind, Ranged("upgradeLevel", DataBinding::U32, 4, 0, 3),
                      Quantised("energyCostPercentage", 0, 400, 12)});
    ExpectMemberRows(bind::TypeOf<WrongWayComponent>(), {Id("vehicle"), Id("checkpointId"), Flag("wrongWay")});

    // The links are declared vehicle first; the stream puts it last.
    const bind::TypeBinding& links = bind::TypeOf<UpgradableComponents>();
    // Index 4 is the vehicle in the rows above, and offset 0 makes it the first field of the
    // struct.
    EXPECT_EQ(links.members[4].offset, 0u);
}

// The sizes add up from the members: an id takes 16 bits, a time 64, a flag 1, a whole or ranged
// number 32 and a quantised one its code width. Each nested object adds 128 bits to its own
// members. So VehicleUpgrade is 32 + 32 + 12 = 76, and checkpoint_result is 96 + 128 for its
// position, 64 for the time and 32 for the zone, 320 in all.
TEST(RaceMembers, ImagesInBits) {
    const struct {
        const bind::TypeBinding* record;
        u64 bits;
    } cases[] = {
        {&bind::TypeOf<trackposition>(), 96},
        {&bind::TypeOf<checkpoint_result>(), 320},
        {&bind::TypeOf<SectorPadComponent>(), 320},
        {&bind::TypeOf<SectorCellComponent>(), 16},
        {&bind::TypeOf<SectorUpgradeComponent>(), 416},
        {&bind::TypeOf<CaptureData>(), 192},
        {&bind::TypeOf<BestSectorTime>(), 490},
        {&bind::TypeOf<SectorUpgradeSystem>(), 2472},
        {&bind::TypeOf<UpgradesComponent>(), 1072},
        {&bind::TypeOf<UpgradableComponents>(), 128},
        {&bind::TypeOf<VehicleUpgrade>(), 76},
        {&bind::TypeOf<WrongWayComponent>(), 33},
    };
    // The larger records build on the smaller: SectorUpgradeSystem is 4 * (490 + 128) = 2472, so a
    // changed member in BestSectorTime moves both figures.
    for (const auto& c : cases) EXPECT_EQ(ZeroImageBits(*c.record), c.bits) << c.record->name;

    // The results list writes its count, then the 831 bits of the rest.
    CheckpointComponent row;
    const MemberImage image(&row, bind::TypeOf<CheckpointComponent>());
    EXPECT_FALSE(image.failed);
    // An empty list still writes its 32-bit count.
    EXPECT_EQ(image.bits, 32u + 831u);
}

TEST(RaceMembers, QuantisedValuesAndTheirCodes) {
    const bind::TypeBinding* checkpoint = &bind::TypeOf<CheckpointComponent>();
    const bind::TypeBinding* best = &bind::TypeOf<BestSectorTime>();
    const bind::TypeBinding* upgrade = &bind::TypeOf<VehicleUpgrade>();
    // A code is the value's share of the range times the highest code, rounded to nearest. For
    // lastKnownSectorPos, 0 lies 0.5 into a range of 2, so 0.25 * 127 = 31.75 becomes 32, which
    // reads back as 32 / 127 * 2 - 0.5 = 0.003937. Zero is therefore not exact in this member,
    // while both ends of the range are.
    const QuantisedCase cases[] = {
        {checkpoint, "lastKnownSectorPos", 0.0f, 32, 0.0039370f, false},
        {checkpoint, "lastKnownSectorPos", -0.5f, 0, -0.5f, false},
        {checkpoint, "lastKnownSectorPos", 1.5f, 127, 1.5f, false},
        {checkpoint, "lastKnownSectorPos", 1.0f, 95, 0.99606299f, false},
        {checkpoint, "lastKnownTrackPos", 0.5f, 32768, 0.50000763f, false},
        {best, "collectedEnergy", 100.0f, 256, 100.09776f, false},
        {best, "collectedEnergy", 400.0f, 1023, 400.0f, false},
        {upgrade, "energyCostPercentage", 100.0f, 1024, 100.02442f, false},
    };
    for (const QuantisedCase& c : cases) ExpectQuantisedCase(c);
}

// Declared integer ranges are not enforced: the value goes out whole.
TEST(RaceMembers, DeclaredRangesTravelUnchecked) {
    CheckpointComponent row;
    // -1 lies inside the declared range of -1 to 100. Were the range used to shift the value, it
    // would travel as 0; all 32 bits set show that it goes out as it is.
    row.bestLap = -1;
    // Created before any image is written, so it covers both the writing and the reading below.
    LogCapture log;
    // A binding cut down to this member puts its bits at the very start of the stream.
    const MemberImage best(&row, OneMemberOf(bind::TypeOf<CheckpointComponent>(), "bestLap"));
    BitStream<0> in = best.Reader();
    EXPECT_EQ(in.ReadBits(32), 0xFFFFFFFFu);

    // Lap 1000 is one past the declared maximum of 999 and must come back unclamped.
    trackposition pos{1000, 2, 1}, back{};
    const MemberImage image(&pos, bind::TypeOf<trackposition>());
    BitStream<0> reread = image.Reader();
    DeserializeObject(reread, &back, bind::TypeOf<trackposition>());
    EXPECT_FALSE(reread.error);
    EXPECT_EQ(back, pos);
    EXPECT_EQ(log.Count("out of declared replication"), 0);
}

// The subsector is fixed at 0; the tests tell entries apart by the other values.
checkpoint_result RaceResult(s32 lap, s32 sector, double time, s32 zone) { return {{lap, sector, 0}, time, zone}; }

// Sizes are compared first, so indexing b by a's length stays in range. Times are compared
// exactly, which holds because they travel as whole 64-bit values.
bool SameResults(const CheckpointResults& a, const CheckpointResults& b) {
    if (a.size() != b.size()) return false;
    for (u32 i = 0; i < a.size(); ++i)
        if (!(a[i].pos == b[i].pos) || a[i].time != b[i].time || a[i].zoneid != b[i].zoneid) return false;
    return true;
}

// The results list through a whole row: written, read back, diffed against
// a shorter list and applied.
TEST(RaceMembers, ResultsListTravelsWithItsRow) {
    const bind::TypeBinding& t = bind::TypeOf<CheckpointComponent>();
    CheckpointComponent older, newer;
    // The newer row keeps this entry and adds a second one, so the diff has to carry a longer list
    // as well as a changed plain member.
    older.checkpoints_crossed.push_back(RaceResult(1, 0, 2.5, 3));
    newer.checkpoints_crossed = older.checkpoints_crossed;
    newer.checkpoints_crossed.push_back(RaceResult(1, 1, 7.25, 4));
    newer.bestLap = 1;

    const MemberImage a(&older, t), b(&newer, t);
    ASSERT_FALSE(b.failed);
    // The count, two entries of 448 bits (the 320 of a checkpoint_result plus 128 for a nested
    // object) and the 831 bits of the other members: 1759 in all.
    EXPECT_EQ(b.bits, 32u + 2 * 448 + 831);
    CheckpointComponent read;
    BitStream<0> in = b.Reader();
    DeserializeObject(in, &read, t);
    EXPECT_FALSE(in.error);
    EXPECT_TRUE(SameResults(read.checkpoints_crossed, newer.checkpoints_crossed));
    EXPECT_EQ(read.bestLap, 1);

    LocalScope<4096> scope{"diff"};
    // 64 words give 4096 bits, more than twice the full image of the newer row.
    u64 diff[64] = {};
    BitStream<1> out(diff, 64);
    // Fresh readers, because reading moves a reader forward and both images must be walked from
    // their first bit. The older image goes first, as the base.
    BitStream<0> ia = a.Reader(), ib = b.Reader();
    EXPECT_TRUE(WriteSerializedObjectDiff(scope.Get(), out, ia, ib, t));
    ASSERT_FALSE(out.error);
    // A diff only makes sense on top of the row it was made against, so the target starts as a
    // copy of the older one.
    CheckpointComponent applied = older;
    BitStream<0> din(diff, 64);
    ApplySerializedObjectDiff(scope.Get(), din, &applied, t);
    EXPECT_FALSE(din.error);
    EXPECT_TRUE(SameResults(applied.checkpoints_crossed, newer.checkpoints_crossed));
    EXPECT_EQ(applied.bestLap, 1);
}

// A count no stream of this size can hold is refused before the list grows.
TEST(RaceMembers, ResultsListRefusesAnImpossibleCount) {
    const bind::CustomCallbacks& list = *bind::TypeOf<CheckpointComponent>().members[0].format.extra.customCallbacks;
    // Four words hold 256 bits, of which 224 remain after the count, less than one entry of 448.
    // Even 3 is thus impossible here, and the largest count would overflow a 32-bit product of
    // count and entry size.
    for (u64 count : {u64(3), u64(0x10000), u64(0xFFFFFFFF)}) {
        u64 words[4] = {};
        BitStream<1> out(words, 4);
        out.WriteBits(count, 32);
        CheckpointResults results;
        BitStream<0> in(words, 4);
        list.fnDeserialize(in, &results);
        EXPECT_TRUE(in.error) << count;
        // The list is still empty, so the refusal comes before anything is added.
        EXPECT_TRUE(results.empty()) << count;
        // Skipping reads the same count and has to refuse it too; it needs its own reader, since
        // the first has already moved and failed.
        BitStream<0> skip(words, 4);
        list.fnSkip(skip);
        EXPECT_TRUE(skip.error) << count;
    }
}

}  // namespace
}  // namespace tavik::test
