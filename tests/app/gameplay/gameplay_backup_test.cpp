// Backups of a whole race: input slots, then the framed gameplay object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "app/gameplay/oversized_icons.h"
#include "app/gameplay/race_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/gameplay_reflect.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {
namespace {

// Backup storage the test owns, as the scene and the game record would.
struct BackupBuffer {
    std::vector<u64> words = std::vector<u64>(GameplayBackup::kWords);
    GameplayBackup backup{words.data(), 0, 0.0};
    std::vector<u64> Used() const { return {words.begin(), words.begin() + backup.usedBytes / 8}; }
};

class GameplayBackupTest : public test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        m_vehicles->m_gameplay = &Data();  // the row check reads the tables' sizes here
        m_race = m_scope.New<RaceState>(nullptr, m_vehicles, &m_tables->checkpoint, &m_tables->sectorUpgrade, nullptr);
        m_quads = m_scope.New<BillboardQuads>(m_scope);
        m_quads->RegisterIconType("hud_boost.png", 4);
        m_quads->RegisterIconType("hud_shield.png", 2);
    }

    // Three vehicles with distinct rows, a running race, two icons and
    // two users' inputs.
    void Populate() {
        for (s32 c = 0; c < 3; ++c) {
            const GameVehicleId id = AddVehicle(c);
            Energy(id).energystore = 0.5f * float(c + 1);
            Vehicle(id).m_teamId = c;
            m_ids.push_back(id);
        }
        Data().m_gameplay = m_race;
        Data().m_state = GameSceneState::Gameplay;
        m_race->m_raceStarted = true;
        m_race->m_raceStartTime = 12.25;
        m_race->m_scheduledRaceFinishTime = 372.25;
        m_race->m_owningTeam = 1;
        m_race->m_owningPlayer = GameVehicleId(2);
        Data().m_trackIconBillboards = m_quads;
        m_quads->Spawn({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 1.5f, {1, 0, 0}, "hud_shield.png");
        m_quads->Spawn({4, 5, 6}, {1, 0, 0}, {0, 1, 0}, 0.5f, {0, 1, 0}, "hud_boost.png");
        UserInputs& in = Users();
        in.users[0].vehicle.accel.value = 1.0f;
        in.users[1].vehicle.boost.presses = 1;
    }

    // Changes something in every part the backup carries.
    void Disturb() {
        for (GameVehicleId id : m_ids) {
            Energy(id).energystore = 3.0f;
            Vehicle(id).m_teamId = 5;
        }
        Data().m_state = GameSceneState::Outro;
        m_race->m_raceStarted = false;
        m_race->m_raceStartTime = 99.0;
        m_race->m_owningPlayer = GameVehicleId();
        m_quads->Get({1, 1})->pos = {9, 9, 9};
        m_quads->Spawn({7, 7, 7}, {0, 0, 1}, {0, 1, 0}, 2.0f, {0, 0, 1}, "hud_shield.png");
        Users().users[0].vehicle.accel.value = 0.0f;
        Users().users[1].vehicle.boost.presses = 0;
    }

    // The fixture's inputs, two users unless a test says otherwise.
    UserInputs& Users() {
        if (!m_inputs) Inputs(2);
        return *m_inputs;
    }

    bool Write(BackupBuffer& b, double time = 2.0) {
        return WriteGameplayBackup(b.backup, m_scratch, Users(), Data(), time);
    }

    std::vector<GameVehicleId> m_ids;
    RaceState* m_race = nullptr;
    BillboardQuads* m_quads = nullptr;
    std::vector<u8> m_scratchBlock = std::vector<u8>(4 * 1024 * 1024);
    StackAlloc m_scratchAlloc{m_scratchBlock.data(), m_scratchBlock.size()};
    Scope m_scratch{m_scratchAlloc, "scratch"};
};

TEST_F(GameplayBackupTest, APopulatedRaceRoundTripsToIdenticalWords) {
    Populate();
    // The vehicle rows pack their physics results lossily: settle the state
    // on what a stream can hold first, as any received state already is.
    BackupBuffer settle;
    ASSERT_TRUE(Write(settle));
    ASSERT_TRUE(ReadGameplayBackup(settle.backup, m_scratch, Users(), Data(), nullptr));

    BackupBuffer first;
    ASSERT_TRUE(Write(first, 2.5));
    EXPECT_EQ(first.backup.simTime, 2.5);
    EXPECT_EQ(first.words[0] & 0xFF, 2u);  // the slot count leads

    Disturb();
    FixedTimeStepper clock(1.0 / 60.0, 0, 0.0);
    ASSERT_TRUE(ReadGameplayBackup(first.backup, m_scratch, Users(), Data(), &clock));
    EXPECT_EQ(clock.m_time.simulatedTime, 2.5);
    EXPECT_EQ(clock.m_time.totalSteps, 150u);

    BackupBuffer second;
    ASSERT_TRUE(Write(second, 2.5));
    EXPECT_EQ(second.backup.usedBytes, first.backup.usedBytes);
    EXPECT_EQ(second.Used(), first.Used());

    // Spot checks that the words stand for the race, not for an empty one.
    EXPECT_EQ(Data().m_state, GameSceneState::Gameplay);
    EXPECT_TRUE(m_race->m_raceStarted);
    EXPECT_EQ(m_race->m_raceStartTime, 12.25);
    EXPECT_EQ(m_race->m_owningPlayer, GameVehicleId(2));
    EXPECT_NEAR(Energy(m_ids[2]).energystore, 1.5f, 0.01f);  // 9 bits over [0, 4]
    EXPECT_EQ(Vehicle(m_ids[1]).m_teamId, 1);
    EXPECT_EQ(m_quads->Get({1, 1})->pos.x, 1.0f);
    EXPECT_EQ(m_quads->IconTypes()[1].billboards->Count(), 1u);
    EXPECT_EQ(Users().users[0].vehicle.accel.value, 1.0f);
    EXPECT_EQ(Users().users[1].vehicle.boost.presses, 1);
}

// The descriptors fix the stream: member order and format words as peers
// and stored records expect them.
TEST(GameplayBackupRecords, MembersInStreamOrderWithTheirFormats) {
    const char* const systems[] = {
        "m_vehicles",        "m_playerSystem",     "m_energySystem",      "m_boosterSystem",   "m_kersSystem",
        "m_fusionSystem",    "m_plasmaSystem",     "m_sectorUpgradeSystem", "m_wrongWaySystem", "m_windSystem",
        "m_gliderSystem",    "m_sectorCellsSystem", "m_sectorPadSystem",  "m_upgradesSystem",  "m_checkpointSystem",
        "m_deathzoneSystem", "m_trackAbilitySystem", "m_trackEffectSystem", "m_areaOfEffectSystem"};
    const bind::TypeBinding& gameplay = bind::TypeOf<GameplayData>();
    ASSERT_EQ(gameplay.members.Size(), 22u);
    EXPECT_STREQ(gameplay.members[0].name, "m_gameplay");
    EXPECT_EQ(gameplay.members[0].format.word, 0x81900u);
    EXPECT_EQ(gameplay.members[0].type, &bind::TypeOf<RaceState>());
    EXPECT_STREQ(gameplay.members[1].name, "m_state");
    EXPECT_EQ(gameplay.members[1].format.word, 0xC0320u);
    EXPECT_EQ(gameplay.members[1].type, &bind::TypeOf<GameSceneState>());
    for (u32 i = 0; i < std::size(systems); ++i) {
        const bind::DataBinding& d = gameplay.members[2 + i];
        EXPECT_STREQ(d.name, systems[i]);
        EXPECT_EQ(d.format.word, 0x85100u) << systems[i];
        EXPECT_EQ(d.primitive, bind::DataBinding::Pointer) << systems[i];
        EXPECT_NE(d.type, nullptr) << systems[i];
    }
    EXPECT_STREQ(gameplay.members[21].name, "m_trackIconBillboards");
    EXPECT_EQ(gameplay.members[21].format.word, 0x81900u);
    EXPECT_EQ(gameplay.members[21].type, &bind::TypeOf<BillboardQuads>());

    const struct {
        const char* name;
        u32 word;
    } race[] = {{"m_anyoneFinished", 0x80301},
                {"m_raceStarted", 0x80301},
                {"m_raceStartTime", 0x80340},
                {"m_scheduledRaceFinishTime", 0x80340},
                {"m_scheduledCaptureRaceFinishTime", 0x80340},
                {"m_raceFinishingTime", 0x80340},
                {"m_raceFinishTime", 0x80340},
                {"m_raceResultsFinishedTime", 0x80340},
                {"m_owningTeam", 0xC0320},
                {"m_owningPlayer", 0xC0320}};
    const bind::TypeBinding& raceState = bind::TypeOf<RaceState>();
    ASSERT_EQ(raceState.members.Size(), std::size(race));
    for (u32 i = 0; i < std::size(race); ++i) {
        EXPECT_STREQ(raceState.members[i].name, race[i].name);
        EXPECT_EQ(raceState.members[i].format.word, race[i].word) << race[i].name;
    }
    EXPECT_EQ(raceState.members[9].format.extra.irange.min, -1);
    EXPECT_EQ(raceState.members[9].format.extra.irange.max, 63);
}

// Stream order and widths of the race state: 450 bits between the markers,
// the owners as zero-extended 32-bit values.
TEST_F(GameplayBackupTest, TheRaceStateTravelsInFourHundredFiftyBits) {
    m_race->m_anyoneFinished = true;
    m_race->m_raceFinishTime = 3.0;
    m_race->m_owningTeam = -1;
    m_race->m_owningPlayer = GameVehicleId(0xFFFF);
    std::vector<u64> words(16);
    BitStream<1> out(words.data(), u32(words.size()));
    SerializeObjectFramed(out, m_race, bind::TypeOf<RaceState>());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.BitPosition(), 64 + 450 + 64u);

    BitStream<0> in(words.data(), u32(words.size()));
    EXPECT_EQ(in.ReadBits(64), kObjectBeginMarker);
    EXPECT_EQ(in.ReadBits(2), 1u);  // anyone finished, not started
    for (double expected : {0.0, 0.0, 0.0, 0.0, 3.0, 0.0}) {
        const u64 bits = in.ReadBits(64);
        double value;
        memcpy(&value, &bits, 8);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(in.ReadBits(32), 0xFFFFFFFFu);  // team -1
    EXPECT_EQ(in.ReadBits(32), 0x0000FFFFu);  // player "none"
    EXPECT_EQ(in.ReadBits(64), kObjectEndMarker);

    RaceState back(nullptr, nullptr, nullptr, nullptr, nullptr);
    back.m_owningTeam = 4;
    BitStream<0> again(words.data(), u32(words.size()));
    DeserializeObjectFramed(again, &back, bind::TypeOf<RaceState>());
    EXPECT_FALSE(again.error);
    EXPECT_EQ(back.m_owningTeam, -1);
    EXPECT_EQ(back.m_owningPlayer.Value(), 0xFFFF);
    EXPECT_TRUE(back.m_anyoneFinished);
    EXPECT_EQ(back.m_raceFinishTime, 3.0);
}

// A scene without a system carries it as one 0 bit and restores it as null;
// the bare gameplay is its phase and 21 presence bits.
TEST_F(GameplayBackupTest, AnAbsentSystemIsOneZeroBitAndStaysNull) {
    GameplayData bare;
    bare.m_state = GameSceneState::Waiting;
    std::vector<u64> words(8);
    BitStream<1> out(words.data(), u32(words.size()));
    SerializeObjectFramed(out, &bare, bind::TypeOf<GameplayData>());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.BitPosition(), 64 + 1 + 32 + 19 + 1 + 64u);
    BitStream<0> in(words.data(), u32(words.size()));
    in.ReadBits(64);
    EXPECT_EQ(in.ReadBits(1), 0u);   // no race state
    EXPECT_EQ(in.ReadBits(32), 1u);  // Waiting
    EXPECT_EQ(in.ReadBits(20), 0u);  // no system, no billboards
    EXPECT_EQ(in.ReadBits(64), kObjectEndMarker);

    // Without a wind table here: its bit is 0 and restoring leaves it null.
    Populate();
    Data().m_windSystem = nullptr;
    BackupBuffer b;
    ASSERT_TRUE(Write(b));
    Disturb();
    EXPECT_TRUE(ReadGameplayBackup(b.backup, m_scratch, Users(), Data(), nullptr));
    EXPECT_EQ(Data().m_windSystem, nullptr);
    EXPECT_NEAR(Energy(m_ids[0]).energystore, 0.5f, 0.01f);
}

// Faults in the gameplay object flag the stream for the caller.
TEST_F(GameplayBackupTest, BrokenObjectsSetTheErrorFlag) {
    Populate();
    const bind::TypeBinding& type = bind::TypeOf<GameplayData>();
    std::vector<u64> image(4096);
    BitStream<1> out(image.data(), u32(image.size()));
    SerializeObjectFramed(out, &Data(), type);
    ASSERT_FALSE(out.error);
    const u32 used = out.cursor + 1;

    struct Case {
        const char* what;
        std::function<void(std::vector<u64>&)> breakImage;
        std::function<void()> breakTarget;
    };
    const Case cases[] = {
        {"first marker", [](std::vector<u64>& w) { w[0] ^= 1; }, [] {}},
        {"end marker", [&](std::vector<u64>& w) { w[used - 1] = 0; w[used - 2] = 0; }, [] {}},
        {"cut short", [&](std::vector<u64>& w) { w.resize(used / 2); }, [] {}},
        {"system present, none here", [](std::vector<u64>&) {}, [&] { Data().m_kersSystem = nullptr; }},
        {"race state present, none here", [](std::vector<u64>&) {}, [&] { Data().m_gameplay = nullptr; }},
        {"another set of icon types", [](std::vector<u64>&) {},
         [&] { m_quads->RegisterIconType("hud_extra.png", 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u64> words(image.begin(), image.begin() + used);
        c.breakImage(words);
        c.breakTarget();
        BitStream<0> in(words.data(), u32(words.size()));
        GameplayData_Restore(Data(), m_scratch, in);
        EXPECT_TRUE(in.error);
        Data().m_kersSystem = &m_tables->kers;
        Data().m_gameplay = m_race;
    }
}

TEST_F(GameplayBackupTest, TruncatedBackupsAndSurplusSlotsFail) {
    Populate();
    BackupBuffer b;
    ASSERT_TRUE(Write(b));
    const u32 full = b.backup.usedBytes;
    for (u32 bytes : {0u, 8u, 16u, full / 2 & ~7u, full - 8}) {
        SCOPED_TRACE(bytes);
        GameplayBackup cut = b.backup;
        cut.usedBytes = bytes;
        EXPECT_FALSE(ReadGameplayBackup(cut, m_scratch, Users(), Data(), nullptr));
    }
    // A length that is no whole word count or above 1 MiB is refused.
    for (u32 bytes : {full - 3, GameplayBackup::kBytes + 8}) {
        GameplayBackup odd = b.backup;
        odd.usedBytes = bytes;
        EXPECT_FALSE(ReadGameplayBackup(odd, m_scratch, Users(), Data(), nullptr));
    }

    // Two slots stored, one user here: nothing is read into the user.
    Users().numUsers = 1;
    Users().users[0].vehicle.accel.value = 0.0f;
    FixedTimeStepper clock(1.0 / 60.0, 0, 0.0);
    EXPECT_FALSE(ReadGameplayBackup(b.backup, m_scratch, Users(), Data(), &clock));
    EXPECT_EQ(Users().users[0].vehicle.accel.value, 0.0f);
    EXPECT_EQ(clock.m_time.simulatedTime, 0.0);
    // The count is outside data: any value above the users fails.
    b.words[0] = (b.words[0] & ~u64{0xFF}) | 0xFF;
    Users().numUsers = Users().Capacity();
    EXPECT_FALSE(ReadGameplayBackup(b.backup, m_scratch, Users(), Data(), nullptr));
}

// A state too large for 1 MiB must not replace the last good backup with a
// cut one; neither may more users than the slots hold.
TEST_F(GameplayBackupTest, AFailedWriteKeepsThePreviousBackup) {
    Populate();
    BackupBuffer b;
    ASSERT_TRUE(Write(b, 1.0));
    const std::vector<u64> kept = b.Used();

    BillboardQuads huge(m_scope);
    test::SpawnOversizedIconSet(huge);
    Data().m_trackIconBillboards = &huge;
    EXPECT_FALSE(Write(b, 7.0));
    EXPECT_EQ(b.Used(), kept);
    EXPECT_EQ(b.backup.simTime, 1.0);

    Data().m_trackIconBillboards = m_quads;
    Users().numUsers = UserInputs::kMaxUsers + 1;
    EXPECT_FALSE(Write(b, 7.0));
    EXPECT_EQ(b.Used(), kept);
    Users().numUsers = 2;
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// The icon list's diff brings the old image to the new one; a diff that
// changes the number of icon types is refused, as the types are fixed.
TEST_F(GameplayBackupTest, IconListDiffsPatchTheOldState) {
    const bind::TypeBinding& type = bind::TypeOf<BillboardQuads>();
    auto image = [&](std::vector<u64>& words) {
        words.assign(256, 0);
        BitStream<1> out(words.data(), u32(words.size()));
        SerializeObjectFramed(out, m_quads, type);
        ASSERT_FALSE(out.error);
    };
    std::vector<u64> before, after, diff(256), patched;
    const BillboardInstanceId moved =
        m_quads->Spawn({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, "hud_boost.png");
    image(before);
    m_quads->Get(moved)->radius = 4.0f;
    m_quads->Spawn({5, 5, 5}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, "hud_shield.png");
    image(after);

    BitStream<0> a(before.data(), u32(before.size())), b(after.data(), u32(after.size()));
    BitStream<1> out(diff.data(), u32(diff.size()));
    EXPECT_TRUE(WriteSerializedObjectDiffFramed(m_scratch, out, a, b, type));
    ASSERT_FALSE(out.error || a.error || b.error);

    BitStream<0> back(before.data(), u32(before.size()));
    DeserializeObjectFramed(back, m_quads, type);
    ASSERT_FALSE(back.error);
    EXPECT_EQ(m_quads->Get(moved)->radius, 1.0f);
    BitStream<0> patch(diff.data(), u32(diff.size()));
    ApplySerializedObjectDiffFramed(m_scratch, patch, m_quads, type);
    EXPECT_FALSE(patch.error);
    image(patched);
    EXPECT_EQ(patched, after);

    // A diff that changes the number of types (one bit, then 2 ^ 3).
    const bind::CustomCallbacks& list = *type.members[0].format.extra.customCallbacks;
    void* types = reinterpret_cast<u8*>(m_quads) + type.members[0].offset;
    const u64 grownDiff[2] = {1u | (1u << 1), 0};
    BitStream<0> grown(grownDiff, 2);
    list.fnApplyDiff(m_scratch, grown, types);
    EXPECT_TRUE(grown.error);
    EXPECT_EQ(m_quads->IconTypes().Size(), 2u);
}

// A race's progress: each car's gates crossed, lap and sector times, and the
// finishes with their places and race times, on a circuit of four sectors
// and three laps.
class GameplayBackupProgressTest : public GameplayBackupTest {
protected:
    static constexpr s32 kSectors = 4;

    void SetUp() override {
        GameplayBackupTest::SetUp();
        CheckpointZone zones[kSectors];
        for (s32 s = 0; s < kSectors; ++s) zones[s].t_pos = {-1, s, 0};
        Checkpoints().SetCheckpointZones(ArrayView<const CheckpointZone>(zones, kSectors), nullptr);
        Populate();
    }

    CheckpointSystem& Checkpoints() { return m_tables->checkpoint; }
    CheckpointResults& Results(u32 car) { return Checkpoint(m_ids[car]).checkpoints_crossed; }
    // The start gate, then n more crossings 10 s apart, from zone 0 round.
    void Cross(u32 car, s32 n, double from = 0.0) {
        for (s32 i = 0; i <= n; ++i)
            Checkpoints().AddCheckpointResult(Results(car), i % kSectors, from + 10.0 * i + car);
    }
    void Finish(u32 car) { Checkpoints().SetRaceFinished(&Checkpoint(m_ids[car])); }

    struct Progress {
        s32 lap = 0, sector = 0;
        float sectorTimes[kSectors] = {};  // of the first lap
        bool finished = false;
        u32 place = 0;
        double raceTime = 0.0;
        bool operator==(const Progress&) const = default;
    };
    Progress Of(u32 car) {
        const CheckpointComponentId id = Vehicle(m_ids[car]).m_checkpoint.Get();
        Progress p;
        p.lap = Checkpoints().GetCurrentLap(id);
        p.sector = Checkpoints().GetCurrentSector(Results(car));
        for (s32 s = 0; s < kSectors; ++s) p.sectorTimes[s] = Checkpoints().GetSectorTime(id, 1, s + 1);
        p.finished = Checkpoints().IsFinished(id);
        p.place = Checkpoints().GetRacePosition(id);
        p.raceTime = Checkpoints().GetRaceTime(id);
        return p;
    }
};

TEST_F(GameplayBackupProgressTest, ARoundTripKeepsLapsSectorsAndFinishes) {
    // Car 0 has finished its three laps, car 1 is in its second lap, car 2
    // has crossed the start only.
    Cross(0, 3 * kSectors);
    Finish(0);
    Cross(1, kSectors + 2);
    Cross(2, 0);
    const Progress kept[] = {Of(0), Of(1), Of(2)};
    ASSERT_TRUE(kept[0].finished);
    EXPECT_EQ(kept[0].place, 1u);
    EXPECT_EQ(kept[0].raceTime, 120.0);
    EXPECT_EQ(kept[1].lap, 2);
    EXPECT_EQ(kept[1].sector, 3);  // counted from 1
    EXPECT_EQ(kept[1].sectorTimes[2], 10.0f);
    BackupBuffer backup;
    ASSERT_TRUE(Write(backup));

    // The race goes on past the backup: car 1 finishes second, car 0's
    // results are cut back.
    Results(1).clear();
    Cross(1, 3 * kSectors, 0.5);
    Finish(1);
    Results(0).resize(2);
    ASSERT_TRUE(ReadGameplayBackup(backup.backup, m_scratch, Users(), Data(), nullptr));
    for (u32 car = 0; car < 3; ++car) EXPECT_EQ(Of(car), kept[car]) << "car " << car;

    // Run on from the backup, car 2 finishes before car 1: second.
    Results(2).clear();
    Cross(2, 3 * kSectors, 0.25);
    Finish(2);
    EXPECT_EQ(Of(2).place, 2u);
    Results(1).clear();
    Cross(1, 3 * kSectors, 0.5);
    Finish(1);
    EXPECT_EQ(Of(1).place, 3u);
}

// A race restored ahead of the table that takes it (a record played on from
// its middle): the next car to finish takes the place after the restored ones.
TEST_F(GameplayBackupProgressTest, AFinishAfterARestoreFollowsTheRestoredPlaces) {
    Cross(0, 3 * kSectors);
    Finish(0);
    Cross(1, 3 * kSectors, 0.5);
    Finish(1);
    BackupBuffer backup;
    ASSERT_TRUE(Write(backup));

    // The table of a race that has seen no finish yet.
    for (u32 car = 0; car < 2; ++car) {
        Checkpoint(m_ids[car]).finishRacePos = 0;
        Results(car).clear();
    }
    Checkpoints().m_nextFinishPos = 1;
    ASSERT_TRUE(ReadGameplayBackup(backup.backup, m_scratch, Users(), Data(), nullptr));
    EXPECT_EQ(Of(0).place, 1u);
    EXPECT_EQ(Of(1).place, 2u);
    Cross(2, 3 * kSectors, 0.25);
    Finish(2);
    EXPECT_EQ(Of(2).place, 3u);
}

}  // namespace
}  // namespace tavik
