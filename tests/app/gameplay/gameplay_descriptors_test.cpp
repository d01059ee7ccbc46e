// The member descriptors of the gameplay data, the race state and the player
// row, and the images the generic writer makes from them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gameplay/billboard_quads.h"
#include "gameplay/game_scene_state.h"
#include "gameplay/gameplay_reflect.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {
namespace {

using bind::DataBinding;

// One expected member of a descriptor table. The count is the array length, so a plain member has
// 1, and refersTo is null for members without a described type of their own.
struct GameplayDescriptorRow {
    const char* name;
    s32 kind;
    u32 elementBytes, count;
    u32 word;
    s32 min, max;  // the integer range (default or declared), where the word has one
    const bind::TypeBinding* refersTo;
};

constexpr s32 kDescPointer = DataBinding::Pointer, kDescStructure = DataBinding::Structure,
              kDescBool = DataBinding::Bool, kDescDouble = DataBinding::Double, kDescS32 = DataBinding::S32;

// Compares a type's members with the expected rows, position by position, so the order is checked
// as well as the content. The sizes are compared first with an assertion that returns, since the
// loop indexes both lists by the same number.
void ExpectGameplayDescriptors(const bind::TypeBinding& t, const std::vector<GameplayDescriptorRow>& rows) {
    ASSERT_EQ(t.members.Size(), rows.size()) << t.name;
    for (u32 i = 0; i < rows.size(); ++i) {
        const GameplayDescriptorRow& r = rows[i];
        const DataBinding& d = t.members[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.primitive, r.kind);
        EXPECT_EQ(d.elementSize, r.elementBytes);
        EXPECT_EQ(d.format.ArraySize(), r.count);
        // A pointer member takes 8 bytes whatever it points to. For the others the size is element
        // times count, so a 2-byte member with count 1 has to report 2.
        EXPECT_EQ(d.size, r.kind == kDescPointer ? 8u : r.elementBytes * r.count);
        EXPECT_EQ(d.format.word, r.word);
        EXPECT_EQ(d.memberPointer, s64(d.offset));
        // Raw members carry the default range, declared ones their own.
        if (d.format.IsDefaultFormat()) {
            // The range shares its storage with other extra data, such as the sub-object's type or
            // the custom callbacks, so it is compared just for the formats that use it.
            EXPECT_EQ(d.format.extra.irange.min, r.min);
            EXPECT_EQ(d.format.extra.irange.max, r.max);
        }
        EXPECT_EQ(d.type, r.refersTo);
        if (d.format.IsSubObject()) {
            EXPECT_EQ(d.format.extra.subObject, r.refersTo);
        }
        if (d.format.IsCustom()) {
            EXPECT_NE(d.format.extra.customCallbacks, nullptr);
        }
        // The member's own function rebuilds the same descriptor, every time.
        ASSERT_NE(d.source, nullptr);
        for (int call = 0; call < 2; ++call) {
            DataBinding copy;
            // The copy is filled with a pattern first, so that any byte the function leaves
            // unwritten, padding included, shows up in the comparison. The second call would catch
            // a function that gives a different result once it has run.
            memset(static_cast<void*>(&copy), 0x5A, sizeof copy);
            d.source(&copy);
            EXPECT_EQ(memcmp(&copy, &d, sizeof d), 0);
        }
    }
}

TEST(GameplayDescriptors, GameplayDataInStreamOrder) {
    // Pointer members come with two different format words. The systems share the first one; the
    // race state and the billboards use the second.
    const u32 kSystem = 0x85100, kObjectPointer = 0x81900;
    const auto system = [&](const char* name, const bind::TypeBinding& type) {
        return GameplayDescriptorRow{name, kDescPointer, 8, 1, kSystem, 0, 0, &type};
    };
    ExpectGameplayDescriptors(
        bind::TypeOf<GameplayData>(),
        {
            {"m_gameplay", kDescPointer, 8, 1, kObjectPointer, 0, 0, &bind::TypeOf<RaceState>()},
            {"m_state", kDescStructure, 4, 1, 0xC0320, 0, 3, &bind::TypeOf<GameSceneState>()},
            system("m_vehicles", bind::TypeOf<GameVehicleSystem>()),
            system("m_playerSystem", bind::TypeOf<PlayerSystem>()),
            system("m_energySystem", bind::TypeOf<EnergySystem>()),
            system("m_boosterSystem", bind::TypeOf<BoosterSystem>()),
            system("m_kersSystem", bind::TypeOf<KersSystem>()),
            system("m_fusionSystem", bind::TypeOf<FusionSystem>()),
            system("m_plasmaSystem", bind::TypeOf<PlasmaSystem>()),
            system("m_sectorUpgradeSystem", bind::TypeOf<SectorUpgradeSystem>()),
            system("m_wrongWaySystem", bind::TypeOf<WrongWaySystem>()),
            system("m_windSystem", bind::TypeOf<WindSystem>()),
            system("m_gliderSystem", bind::TypeOf<GliderSystem>()),
            system("m_sectorCellsSystem", bind::TypeOf<SectorCellsSystem>()),
            system("m_sectorPadSystem", bind::TypeOf<SectorPadSystem>()),
            system("m_upgradesSystem", bind::TypeOf<UpgradesSystem>()),
            system("m_checkpointSystem", bind::TypeOf<CheckpointSystem>()),
            system("m_deathzoneSystem", bind::TypeOf<DeathzoneSystem>()),
            system("m_trackAbilitySystem", bind::TypeOf<TrackAbilitySystem>()),
            system("m_trackEffectSystem", bind::TypeOf<TrackEffectSystem>()),
            system("m_areaOfEffectSystem", bind::TypeOf<AreaOfEffectSystem>()),
            {"m_trackIconBillboards", kDescPointer, 8, 1, kObjectPointer, 0, 0, &bind::TypeOf<BillboardQuads>()},
        });
    // The stream order is not the declaration order: the race state and the
    // phase are declared after every system.
    const bind::TypeBinding& t = bind::TypeOf<GameplayData>();
    // Index 0 is m_gameplay, 2 is m_vehicles and 3 is m_playerSystem. Sorting the table by offset
    // would therefore change the stream, and images written before could no longer be read.
    EXPECT_GT(t.members[0].offset, t.members[2].offset);
    EXPECT_LT(t.members[3].offset, t.members[2].offset);
}

TEST(GameplayDescriptors, RaceStateAndPlayer) {
    // The names in these two templates stay empty because the loops below supply them. The rows
    // are pushed in stream order: two flags, six times, then the owning team and the owning
    // player, at the indices 8 and 9.
    const GameplayDescriptorRow flag{"", kDescBool, 1, 1, 0x80301, 0, 1, nullptr};
    const GameplayDescriptorRow time{"", kDescDouble, 8, 1, 0x80340, 0, 0, nullptr};
    std::vector<GameplayDescriptorRow> race;
    for (const char* name : {"m_anyoneFinished", "m_raceStarted"})
        race.push_back({name, flag.kind, 1, 1, flag.word, 0, 1, nullptr});
    for (const char* name : {"m_raceStartTime", "m_scheduledRaceFinishTime", "m_scheduledCaptureRaceFinishTime",
                             "m_raceFinishingTime", "m_raceFinishTime", "m_raceResultsFinishedTime"})
        race.push_back({name, time.kind, 8, 1, time.word, 0, 0, nullptr});
    race.push_back({"m_owningTeam", kDescS32, 4, 1, 0xC0320, -1, 7, nullptr});
    // The owning player is a 2-byte structure in memory, yet it has the same format word as the
    // 4-byte team. The image test further down shows the result: both travel as 32 bits.
    race.push_back({"m_owningPlayer", kDescStructure, 2, 1, 0xC0320, -1, 63, nullptr});
    ExpectGameplayDescriptors(bind::TypeOf<RaceState>(), race);
    // The owning player is declared before the owning team.
    const bind::TypeBinding& t = bind::TypeOf<RaceState>();
    EXPECT_LT(t.members[9].offset, t.members[8].offset);

    ExpectGameplayDescriptors(bind::TypeOf<Player>(), {{"ready", kDescBool, 1, 1, 0x80301, 0, 1, nullptr}});
}

// A generic write of an object into words, and its length in bits.
struct GameplayImage {
    // The words start as zeros, so two images can be compared over the whole array and the part
    // behind the last written bit does not matter. An object may take up to 4096 bits with its
    // markers.
    u64 words[64] = {};
    u64 bits = 0;
    GameplayImage(const void* object, const bind::TypeBinding& type) {
        BitStream<1> out(words, 64);
        SerializeObjectFramed(out, object, type);
        EXPECT_FALSE(out.error);
        bits = out.BitPosition();
    }
    // The reader works on this image's own words, so the image has to outlive it.
    BitStream<0> Reader() const { return BitStream<0>(words, 64); }
};

TEST(GameplayImages, MemberlessSystemIsTheTwoMarkers) {
    // The type describes no members, so nothing is taken from the object and a block of plain
    // bytes can stand in for a system. Two markers of 64 bits make the 128.
    alignas(16) unsigned char anything[64] = {};
    const GameplayImage image(anything, bind::TypeOf<EnergySystem>());
    EXPECT_EQ(image.bits, 128u);
    EXPECT_EQ(image.words[0], kObjectBeginMarker);
    EXPECT_EQ(image.words[1], kObjectEndMarker);
}

// The null arguments are enough here because these tests write and read the state's own values and
// run no race with it.
RaceState MakeBareRaceState() { return RaceState(nullptr, nullptr, nullptr, nullptr, nullptr); }

TEST(GameplayImages, RaceStateCarriesItsOwnersAs32BitValues) {
    RaceState state = MakeBareRaceState();
    state.m_raceStarted = true;
    state.m_raceStartTime = 3.25;
    state.m_owningTeam = -1;
    state.m_owningPlayer = GameVehicleId(0xFFFF);
    const GameplayImage image(&state, bind::TypeOf<RaceState>());
    // The 450 bits are 2 for the flags, 6 * 64 = 384 for the times and 2 * 32 = 64 for the owners.
    EXPECT_EQ(image.bits, 128u + 450u);
    BitStream<0> in = image.Reader();
    EXPECT_EQ(in.ReadBits(64), kObjectBeginMarker);
    // The first member lands in the lowest bit. With m_anyoneFinished at 0 and m_raceStarted at 1,
    // the two bits read as 2.
    EXPECT_EQ(in.ReadBits(2), 2u);  // m_raceStarted only
    u64 start = in.ReadBits(64);
    double startTime;
    memcpy(&startTime, &start, 8);
    EXPECT_EQ(startTime, 3.25);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(in.ReadBits(64), 0u);
    // The two owners are widened differently. The team is a signed -1 and fills all 32 bits, while
    // the 16-bit id 0xFFFF gets zeros above it and does not turn into -1.
    EXPECT_EQ(in.ReadBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(in.ReadBits(32), 0x0000FFFFu);
    EXPECT_EQ(in.ReadBits(64), kObjectEndMarker);

    RaceState back = MakeBareRaceState();
    BitStream<0> reread = image.Reader();
    DeserializeObjectFramed(reread, &back, bind::TypeOf<RaceState>());
    EXPECT_FALSE(reread.error);
    EXPECT_EQ(back.m_owningTeam, -1);
    u16 player;
    memcpy(&player, &back.m_owningPlayer, 2);
    EXPECT_EQ(player, 0xFFFF);
    EXPECT_TRUE(back.m_raceStarted);
    EXPECT_EQ(back.m_raceStartTime, 3.25);
}

// The generic writer calls the race state's hook once per object, before
// its members; the record's own invoker runs it.
int g_raceStateHookCalls = 0;
// It counts the call and then runs the hook as usual, so the object goes through the same steps as
// without the counter.
void CountRaceStateHook(void* object, const bind::MethodSlot& slot) {
    ++g_raceStateHookCalls;
    bind::InvokeMethod(object, slot);
}

TEST(GameplayImages, GenericWriterRunsTheRaceStateHookOnce) {
    // The test changes a copy, so the shared record of the type stays as it is for the other
    // tests.
    bind::TypeBinding counted = bind::TypeOf<RaceState>();
    counted.invokeMethod = &CountRaceStateHook;
    counted.serializeCustom = nullptr;  // the member walk; the record's own writer runs no hook
    RaceState state = MakeBareRaceState();
    state.m_raceFinishTime = 8.0;
    g_raceStateHookCalls = 0;
    const GameplayImage counting(&state, counted), plain(&state, bind::TypeOf<RaceState>());
    EXPECT_EQ(g_raceStateHookCalls, 1);
    // The counted image comes from the walk over the members and the plain one from the type's own
    // writer. Equal words mean that the two ways produce the same stream and can replace each
    // other.
    EXPECT_EQ(memcmp(counting.words, plain.words, sizeof plain.words), 0);
    EXPECT_EQ(state.m_raceFinishTime, 8.0);
}

// A declared range is not enforced on the way out.
TEST(GameplayImages, TeamOutsideItsRangeTravelsUnchanged) {
    RaceState state = MakeBareRaceState();
    // The declared range is -1 to 7, but the value has 32 bits in the stream, so 9 fits and comes
    // back as 9. No warning is logged either, unlike for the flag in the next test.
    state.m_owningTeam = 9;
    LogCapture log;
    const GameplayImage image(&state, bind::TypeOf<RaceState>());
    RaceState back = MakeBareRaceState();
    BitStream<0> in = image.Reader();
    DeserializeObjectFramed(in, &back, bind::TypeOf<RaceState>());
    EXPECT_EQ(back.m_owningTeam, 9);
    EXPECT_EQ(log.Count("out of declared replication"), 0);
}

TEST(GameplayImages, BoolByteAboveOneIsWrittenMaskedWithAWarning) {
    const struct {
        u8 byte;
        u64 bit;
        int warnings;
    } cases[] = {{2, 0, 1}, {1, 1, 0}};
    for (const auto& c : cases) {
        RaceState state = MakeBareRaceState();
        // The byte is copied in because assigning 2 to a bool would store 1. Its lowest bit is 0,
        // so the flag is written as false, and the message names the 2 bits the value needs
        // against the 1 it has.
        memcpy(&state.m_anyoneFinished, &c.byte, 1);
        LogCapture log;
        const GameplayImage image(&state, bind::TypeOf<RaceState>());
        BitStream<0> in = image.Reader();
        in.ReadBits(64);
        EXPECT_EQ(in.ReadBits(1), c.bit) << int(c.byte);
        EXPECT_EQ(log.Count("Member m_anyoneFinished (2 - 2 bits) out of declared replication bit limit 1"),
                  c.warnings);
    }
}

TEST(GameplayImages, RaceStatePointerIsABitThenTheFramedState) {
    GameplayData data;
    const bind::TypeBinding& t = bind::TypeOf<GameplayData>();
    const GameplayImage empty(&data, t);
    // Markers, the presence bit, the phase, 19 system bits and the billboards' bit.
    EXPECT_EQ(empty.bits, 128u + 1 + 32 + 19 + 1);
    BitStream<0> in = empty.Reader();
    in.ReadBits(64);
    EXPECT_EQ(in.ReadBits(1), 0u);

    RaceState state = MakeBareRaceState();
    const GameplayImage race(&state, bind::TypeOf<RaceState>());
    data.m_gameplay = &state;
    const GameplayImage full(&data, t);
    // The presence bit is already part of the empty image, so the attached state adds exactly its
    // own framed length, 128 + 450 = 578 bits, and the total becomes 759.
    EXPECT_EQ(full.bits, empty.bits + race.bits);
    BitStream<0> with = full.Reader();
    with.ReadBits(64);
    EXPECT_EQ(with.ReadBits(1), 1u);
    EXPECT_EQ(with.ReadBits(64), kObjectBeginMarker);
    // The state is declared after the data and is destroyed before it, so the pointer is cleared
    // while both still exist.
    data.m_gameplay = nullptr;
}

}  // namespace
}  // namespace tavik::test
