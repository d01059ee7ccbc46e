// Backups of a whole race: input slots, then the framed gameplay object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "app/gameplay/race_fixture.h"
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
        m_quads->Spawn({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 1.5f, {1, 0, 0, 1}, "hud_shield.png");
        m_quads->Spawn({4, 5, 6}, {1, 0, 0}, {0, 1, 0}, 0.5f, {0, 1, 0, 1}, "hud_boost.png");
        UserInputs& in = Inputs(2);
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
        m_quads->Spawn({7, 7, 7}, {0, 0, 1}, {0, 1, 0}, 2.0f, {0, 0, 1, 1}, "hud_shield.png");
        Inputs().users[0].vehicle.accel.value = 0.0f;
        Inputs().users[1].vehicle.boost.presses = 0;
    }

    bool Write(BackupBuffer& b, double time = 2.0) {
        return WriteGameplayBackup(b.backup, m_scratch, Inputs(), Data(), time);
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
    BackupBuffer first;
    ASSERT_TRUE(Write(first, 2.5));
    EXPECT_EQ(first.backup.simTime, 2.5);
    EXPECT_EQ(first.words[0] & 0xFF, 2u);  // the slot count leads

    Disturb();
    FixedTimeStepper clock(1.0 / 60.0, 0, 0.0);
    ASSERT_TRUE(ReadGameplayBackup(first.backup, m_scratch, Inputs(), Data(), &clock));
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
    EXPECT_EQ(Inputs().users[0].vehicle.accel.value, 1.0f);
    EXPECT_EQ(Inputs().users[1].vehicle.boost.presses, 1);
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
// the bare gameplay is its phase and 22 presence bits.
TEST_F(GameplayBackupTest, AnAbsentSystemIsOneZeroBitAndStaysNull) {
    GameplayData bare;
    bare.m_state = GameSceneState::Waiting;
    std::vector<u64> words(8);
    BitStream<1> out(words.data(), u32(words.size()));
    SerializeObjectFramed(out, &bare, bind::TypeOf<GameplayData>());
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.BitPosition(), 64 + 1 + 32 + 20 + 1 + 64u);
    BitStream<0> in(words.data(), u32(words.size()));
    in.ReadBits(64);
    EXPECT_EQ(in.ReadBits(1), 0u);   // no race state
    EXPECT_EQ(in.ReadBits(32), 1u);  // Waiting
    EXPECT_EQ(in.ReadBits(21), 0u);  // no system, no billboards

    // Without a wind table here: its bit is 0 and restoring leaves it null.
    Populate();
    Data().m_windSystem = nullptr;
    BackupBuffer b;
    ASSERT_TRUE(Write(b));
    Disturb();
    EXPECT_TRUE(ReadGameplayBackup(b.backup, m_scratch, Inputs(), Data(), nullptr));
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
        EXPECT_FALSE(ReadGameplayBackup(cut, m_scratch, Inputs(), Data(), nullptr));
    }
    // A length that is no whole word count or above 1 MiB is refused.
    for (u32 bytes : {full - 3, GameplayBackup::kBytes + 8}) {
        GameplayBackup odd = b.backup;
        odd.usedBytes = bytes;
        EXPECT_FALSE(ReadGameplayBackup(odd, m_scratch, Inputs(), Data(), nullptr));
    }

    // Two slots stored, one user here: nothing is read into the user.
    Inputs(1).users[0].vehicle.accel.value = 0.0f;
    FixedTimeStepper clock(1.0 / 60.0, 0, 0.0);
    EXPECT_FALSE(ReadGameplayBackup(b.backup, m_scratch, Inputs(), Data(), &clock));
    EXPECT_EQ(Inputs().users[0].vehicle.accel.value, 0.0f);
    EXPECT_EQ(clock.m_time.simulatedTime, 0.0);
    // The count is outside data: any value above the users fails.
    b.words[0] = (b.words[0] & ~u64{0xFF}) | 0xFF;
    EXPECT_FALSE(ReadGameplayBackup(b.backup, m_scratch, Inputs(4), Data(), nullptr));
}

// A state too large for 1 MiB must not replace the last good backup with a
// cut one; neither may more users than the slots hold.
TEST_F(GameplayBackupTest, AFailedWriteKeepsThePreviousBackup) {
    Populate();
    BackupBuffer b;
    ASSERT_TRUE(Write(b, 1.0));
    const std::vector<u64> kept = b.Used();

    // 24000 live icons of 448 bits each: about 1.3 MiB.
    BillboardQuads huge(m_scope);
    for (char t = 'a'; t < 'a' + 12; ++t) {
        const char name[] = {t, '.', 'p', 'n', 'g', 0};
        huge.RegisterIconType(name, 2000);
        for (u32 i = 0; i < 2000; ++i) huge.Spawn({float(i), 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1, 1}, name);
    }
    Data().m_trackIconBillboards = &huge;
    EXPECT_FALSE(Write(b, 7.0));
    EXPECT_EQ(b.Used(), kept);
    EXPECT_EQ(b.backup.simTime, 1.0);

    Data().m_trackIconBillboards = m_quads;
    Inputs().numUsers = UserInputs::kMaxUsers + 1;
    EXPECT_FALSE(Write(b, 7.0));
    EXPECT_EQ(b.Used(), kept);
    Inputs().numUsers = 2;
}

}  // namespace
}  // namespace tavik
