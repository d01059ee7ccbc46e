// Car configurations from the scripts: the two orderings of the names, the
// choice per vehicle, applying one configuration, the parts hash, the parts
// lists of an assembled car and the loadouts.
#include "vehicle/vehicle_configs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "config/game_scene_config.h"
#include "gameplay/player_system.h"
#include "support/harness.h"
#include "vehicle/loadout.h"
#include "app/vehicle/vehicle_configs_fixture.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {
namespace {

CarConfigNames Names(std::initializer_list<const char*> list) {
    CarConfigNames out;
    for (const char* s : list) out.push_back(s);
    return out;
}
std::vector<std::string> Strings(const CarConfigNames& list) {
    std::vector<std::string> out;
    for (const rde::string& s : list) out.emplace_back(s.c_str());
    return out;
}
// The range is half open and unchecked, so v must hold at least `to` entries. A multiset ignores
// order but still counts duplicates, which lets a test pin down which names fill a stretch of
// places while the draw decides their order.
std::multiset<std::string> Bag(const std::vector<std::string>& v, size_t from, size_t to) {
    return std::multiset<std::string>(v.begin() + from, v.begin() + to);
}

TEST(VehicleConfigOrder, RandomIndexCoversTheWholeRange) {
    const struct {
        u32 random, m, index;
    } cases[] = {{0, 5, 0}, {0xFFFFFFFFu, 5, 4}, {0xFFFFFFFFu, 1, 0}, {0x7FFFFFFFu, 2, 0}, {0x80000000u, 2, 1},
                 {0, 0, 0}};
    // The expected indices are those of random * m / 2^32 rounded down: 0x80000000 with 2 gives
    // exactly 1, and 0xFFFFFFFF with 5 gives 4. A remainder would fail here, since 0x7FFFFFFF is
    // odd and would give 1 for 2 entries. With m = 0 the result must still be 0.
    for (const auto& c : cases) EXPECT_EQ(RandomConfigIndex(c.random, c.m), c.index) << c.random << " " << c.m;
}

TEST(VehicleConfigOrder, ShuffleConfigsKeepsThePlayerFirstAndFiltersToTheTail) {
    for (u32 seed = 1; seed <= 20; ++seed) {
        // Seeding the thread's generator makes each round repeatable. What is checked below must
        // hold for every seed, so places left to chance are compared as bags and only fixed places
        // by index.
        GetThreadRandom().seed(seed);
        // The first A is dropped; A then leads, B and A follow in some order.
        CarConfigNames list = Names({"A", "B", "A"});
        GameVehicleSystem::ShuffleConfigs(list, "A", nullptr);
        std::vector<std::string> s = Strings(list);
        EXPECT_EQ(s[0], "A");
        EXPECT_EQ(Bag(s, 1, 3), (std::multiset<std::string>{"A", "B"}));

        // "all" takes no place of its own; names without the filter follow
        // the shuffled ones in list order.
        list = Names({"x_F1", "y", "x_F2", "z"});
        GameVehicleSystem::ShuffleConfigs(list, "all", "F");
        s = Strings(list);
        EXPECT_EQ(Bag(s, 0, 2), (std::multiset<std::string>{"x_F1", "x_F2"}));
        EXPECT_EQ(s[2], "y");
        EXPECT_EQ(s[3], "z");

        // A result shorter than the list repeats; a longer one is cut.
        list = Names({"B", "C", "D", "E"});
        GameVehicleSystem::ShuffleConfigs(list, "P", "C");
        s = Strings(list);
        // Only "C" holds the filter, so the shuffle has nothing to choose and the whole list can
        // be compared. P, C, B, D, E would be five names for four places, so E falls off the end.
        EXPECT_EQ(s, (std::vector<std::string>{"P", "C", "B", "D"}));
    }
    // Nothing at all to place: the list stays as it was.
    CarConfigNames empty = Names({"", ""});
    GameVehicleSystem::ShuffleConfigs(empty, "", nullptr);
    EXPECT_EQ(Strings(empty), (std::vector<std::string>{"", ""}));
}

TEST(VehicleConfigOrder, ShuffleConfigsDrawsEveryOrder) {
    std::set<std::vector<std::string>> seen;
    for (u32 seed = 1; seed <= 60; ++seed) {
        GetThreadRandom().seed(seed);
        CarConfigNames list = Names({"A", "B", "C"});
        // Every name contains the empty filter, so all three are shuffled and there are 3! = 6
        // possible orders. Sixty draws leave ample room to meet each one, and the fixed seeds give
        // the same outcome on each run.
        GameVehicleSystem::ShuffleConfigs(list, "all", "");
        seen.insert(Strings(list));
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(VehicleConfigOrder, AlternateTeamsTakeTurnsFromThePlayersRivals) {
    for (u32 seed = 1; seed <= 20; ++seed) {
        GetThreadRandom().seed(seed);
        // The player is in team 2: team 1 (A, B, C) starts, team 2 (D) next,
        // then what is left of team 1; neutral and other cars last.
        CarConfigNames list = Names({"L_t1_A", "L_t2_P", "L_t1_B", "L_t2_D", "other", "L_t1_C", "L_n"});
        // The names carrying "L_" but no team come before those without "L_", which is why "L_n"
        // ends up ahead of "other" although the input has them the other way round.
        GameVehicleSystem::ShuffleAlternateTeams(list, "L_t2_P", "L_", "t1", "t2");
        const std::vector<std::string> s = Strings(list);
        EXPECT_EQ(s[0], "L_t2_P");
        EXPECT_EQ(s[2], "L_t2_D");
        // Place 1 must belong to a rival, and D, the only other car of team 2, is fixed at place
        // 2. Together with the bag over places 1 to 4, this leaves A, B and C for places 1, 3 and
        // 4 in whatever order was drawn.
        EXPECT_EQ(Bag(s, 1, 2).count("L_t2_D"), 0u);
        EXPECT_EQ(Bag(s, 1, 5), (std::multiset<std::string>{"L_t1_A", "L_t1_B", "L_t1_C", "L_t2_D"}));
        EXPECT_EQ(s[5], "L_n");
        EXPECT_EQ(s[6], "other");
    }
}

TEST(VehicleConfigOrder, AlternateTeamsReportsMissingTextsAndAShortResult) {
    {
        // The player twice: the result is one short and fills what both have.
        CarConfigNames list = Names({"P_t1", "Q_t2", "P_t1"});
        ExpectAssertions expect;
        GameVehicleSystem::ShuffleAlternateTeams(list, "P_t1", "_", "t1", "t2");
        // The string is the text of the asserted condition, so renaming a variable in that
        // condition means changing this test as well.
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"shuffled.size() == carConfigs.Size()"}));
        const std::vector<std::string> s = Strings(list);
        EXPECT_EQ(s[0], "P_t1");
        EXPECT_EQ(s[1], "Q_t2");
        // Both copies of the player are taken out and one is put in front, giving P_t1, Q_t2 for
        // three places. Nothing is written to the third place, so it still holds the P_t1 it had
        // before the call.
        EXPECT_EQ(s[2], "P_t1");
    }
    {
        // Missing texts count as empty: every name holds "", so all sort into
        // team 1 and the player's rivals are team 2, which is empty.
        CarConfigNames list = Names({"A", "B"});
        ExpectAssertions expect;
        GameVehicleSystem::ShuffleAlternateTeams(list, "P", nullptr, nullptr, "");
        EXPECT_TRUE(expect.Saw("0 != filter && 0 < strlen(filter)"));
        EXPECT_TRUE(expect.Saw("0 != teamFilter1 && 0 < strlen(teamFilter1)"));
        EXPECT_TRUE(expect.Saw("0 != teamFilter2 && 0 < strlen(teamFilter2)"));
        EXPECT_TRUE(expect.Saw("0 != strcmp(teamFilter1, teamFilter2)"));
        EXPECT_TRUE(expect.Saw("shuffled.size() == carConfigs.Size()"));
        const std::vector<std::string> s = Strings(list);
        EXPECT_EQ(s[0], "P");
        // No seed is set in this test, so either name may follow the player.
        EXPECT_TRUE(s[1] == "A" || s[1] == "B") << s[1];
    }
}

TEST(VehicleConfigPartsHash, IsFnv1aFromZeroOverTheFourLists) {
    CarConfig c;
    // Hashing starts from 0 and not from the usual FNV offset basis, so a car without parts has
    // the hash 0. ApplyConfig's test relies on this for a configuration that lists no parts.
    EXPECT_EQ(CarConfigPartsHash(c), 0u);
    c.bodyAssets.push_back({CarConfig::Wings, AssetName()});
    // The four bytes of the name differ from each other, so the expected hash also fixes their
    // order: the lowest byte goes in first.
    c.bodyAssets[0].second.name = 0x01020304u;
    c.bodyItems.push_back({CarConfig::Chassis, 1u});
    c.cornerItems.push_back({CarConfig::Tyre, 0x20u});
    // Bytes 02 04 03 02 01, 03 01 00 00 00, 04 20 00 00 00 from h = 0.
    EXPECT_EQ(CarConfigPartsHash(c), 0x2CE2DCD2u);
    // A slot is one byte of the entry: the lists are not interchangeable.
    CarConfig moved;
    moved.cornerAssets.push_back({CarConfig::CornerPartModel(2), AssetName()});
    moved.cornerAssets[0].second.name = 0x01020304u;
    moved.bodyItems = c.bodyItems;
    moved.cornerItems = c.cornerItems;
    // The corner asset in slot 2 gives the same bytes as the wings asset in slot 2, and both asset
    // lists are hashed before the item lists. Nothing in the hash marks which list an entry came
    // from, so equal hashes do not prove that two cars have equal lists.
    EXPECT_EQ(CarConfigPartsHash(moved), 0x2CE2DCD2u);
}

class VehicleConfigs : public VehicleConfigsFixture {};

// A catalogue of one definition per slot a test fills.
struct PartTree {
    // A definition names either a body slot or a corner slot; the NumOf value in the other field
    // stands for none. Corner definitions therefore pass BodyPartModel_NumOf as their body slot.
    VehiclePartDef Def(u32 item, s32 body, s32 corner = CarConfig::CornerPartModel_NumOf) {
        VehiclePartDef d;
        d.m_itemDefId = item;
        d.m_bodyPartId = CarConfig::BodyPartModel(body);
        d.m_cornerPartId = CarConfig::CornerPartModel(corner);
        return d;
    }
    // The order of defs matters to the code below and to the tests: 0 is the chassis (item 1), 1
    // to 4 are wings, inner aero, main aero and kers (items 100 + slot), and 5 to 9 are the corner
    // parts (items 300 to 304).
    PartTree() {
        defs.push_back(Def(1, CarConfig::Chassis));
        for (s32 slot : {CarConfig::Wings, CarConfig::AeroInner, CarConfig::AeroMain, CarConfig::Kers})
            defs.push_back(Def(100 + slot, slot));
        for (s32 corner = 0; corner < 5; ++corner) defs.push_back(Def(300 + corner, CarConfig::BodyPartModel_NumOf, corner));
        // Parts refer to their definition instead of copying it: a test changes an entry of defs
        // and the part follows. All definitions must be in the vector before the first part is
        // made, because a later push_back could move them and leave the parts pointing at freed
        // memory.
        chassis = std::make_unique<VehiclePart>(defs[0], ItemInstanceId(), VehicleParts::kChassisSlots, "");
        chassis->m_loadout = "chassis_loadout";
        // Each body part sits in the child slot that equals its own body part id, so the order in
        // which the parts are created here does not decide the order in which they are found.
        for (u32 i = 1; i <= 4; ++i) chassis->m_children[defs[i].m_bodyPartId] = new VehiclePart(defs[i], {}, 0, "");
        // The corner chain hangs from slot 31, one child each; slot 32 is
        // never read.
        VehiclePart* link = nullptr;
        // Builds a chain five deep: item 300 hangs from the chassis, 301 from 300, and so on down
        // to 304. The first four parts get one child slot each and the last gets none, which ends
        // the chain.
        for (u32 k = 0; k < 5; ++k) {
            VehiclePart* part = new VehiclePart(defs[5 + k], {}, k < 4 ? 1 : 0, "");
            if (link)
                link->m_children[0] = part;
            else
                chassis->m_children[CarConfig::BodyPartModel_NumOf] = part;
            link = part;
        }
        // A decoy carrying item 300 again. If this slot were read, the corner list would show an
        // extra entry.
        chassis->m_children[CarConfig::BodyPartModel_NumOf + 1] = new VehiclePart(defs[5], {}, 0, "");
    }
    // Frees everything below the chassis. The chassis itself belongs to the unique_ptr and goes
    // afterwards, with its child slots already empty.
    ~PartTree() { Free(*chassis); }
    // Owners give their nodes back before they end.
    static void Free(VehiclePart& node) {
        for (u32 i = 0; i < node.ChildSlots(); ++i) {
            VehiclePart* child = node.Child(i);
            if (!child) continue;
            Free(*child);
            node.m_children[i] = nullptr;
            delete child;
        }
    }
    // Declared before chassis on purpose to be kept: members are destroyed in reverse order, so
    // the definitions outlive the parts that refer to them.
    std::vector<VehiclePartDef> defs;
    std::unique_ptr<VehiclePart> chassis;
};

TEST_F(VehicleConfigs, UpdatePartsCountsFittedSlotsAndFollowsTheCornerChain) {
    MakeSystem(1);
    GameVehicle& v = Row(0);
    PartTree tree;
    v.UpdateParts(tree.chassis.get());
    EXPECT_EQ(v.m_wingsFitted, 1.0f);
    EXPECT_EQ(v.m_aeroFitted, 0.33333334f);
    EXPECT_EQ(v.m_kersFitted, 1.0f);
    EXPECT_EQ(v.m_boostFitted, 0.0f);
    EXPECT_TRUE(v.m_partsDirty);
    std::vector<std::pair<int, u32>> body, corners;
    for (const auto& e : v.m_carConfig.bodyItems) body.emplace_back(e.first, e.second);
    for (const auto& e : v.m_carConfig.cornerItems) corners.emplace_back(e.first, e.second);
    // The chassis comes first and its children follow by ascending slot. Main aero (11) therefore
    // precedes inner aero (12), although the tree creates them the other way round.
    EXPECT_EQ(body, (std::vector<std::pair<int, u32>>{{CarConfig::Chassis, 1},
                                                      {CarConfig::Wings, 102},
                                                      {CarConfig::AeroMain, 111},
                                                      {CarConfig::AeroInner, 112},
                                                      {CarConfig::Kers, 123}}));
    EXPECT_EQ(corners, (std::vector<std::pair<int, u32>>{{0, 300}, {1, 301}, {2, 302}, {3, 303}, {4, 304}}));

    // A body part naming no slot is reported and left out.
    tree.defs[3].m_bodyPartId = CarConfig::BodyPartModel_NumOf;
    {
        ExpectAssertions expect;
        v.UpdateParts(tree.chassis.get());
        EXPECT_EQ(expect.Expressions(),
                  (std::vector<std::string>{"CarConfig::BodyPartModel_NumOf != bodyPart->m_partDef->m_bodyPartId"}));
    }
    EXPECT_EQ(v.m_carConfig.bodyItems.size(), 4u);
    // The inner aero part is still fitted, so the third seen earlier came from the main aero part
    // alone.
    EXPECT_EQ(v.m_aeroFitted, 0.0f);

    // No chassis: the lists empty, the factors stay.
    v.m_carConfig.bodyAssets.push_back({CarConfig::Exterior, AssetName()});
    v.UpdateParts(nullptr);
    EXPECT_TRUE(v.m_carConfig.bodyAssets.empty() && v.m_carConfig.bodyItems.empty() &&
                v.m_carConfig.cornerItems.empty());
    EXPECT_EQ(v.m_wingsFitted, 1.0f);
    EXPECT_EQ(v.m_kersFitted, 1.0f);
}

TEST_F(VehicleConfigs, ApplyConfigAsksForDefaultUnderAll) {
    Run("cars.default = { bodyItems = { [3] = 1 }, cornerItems = { [4] = 32 }, booster = 'b', aero = 'a',"
        "  hasSeparateCapacitor = true }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    Apply(v, "all");
    // "all" is translated only for the request to the script; the vehicle keeps the name it was
    // given.
    EXPECT_EQ(List("asked"), (std::vector<std::string>{"default"}));
    EXPECT_STREQ(v.m_configName.c_str(), "all");
    EXPECT_TRUE(v.m_configLoaded);
    EXPECT_TRUE(v.m_partsDirty);
    EXPECT_TRUE(v.m_hasSeparateCapacitor);
    CarConfig lists;
    lists.bodyItems = v.m_carConfig.bodyItems;
    lists.cornerItems = v.m_carConfig.cornerItems;
    // Without this check the comparison below would also pass if both hashes were 0.
    EXPECT_NE(v.m_carConfig.partsHash, 0u);
    EXPECT_EQ(v.m_carConfig.partsHash, CarConfigPartsHash(lists));
    // Each entry is the physics name, a bar and the track variant. This configuration has no
    // variant, so nothing follows the bar.
    EXPECT_EQ(List("physicsAsked"), (std::vector<std::string>{"road|"}));

    // The loadout: its texts and slots from the scripts, empty slots asked
    // for nothing.
    ASSERT_TRUE(v.m_loadout);
    EXPECT_STREQ(v.m_loadout->name.c_str(), "standard");
    EXPECT_STREQ(v.m_loadout->infoRML.c_str(), "info");
    EXPECT_EQ(List("abilitiesAsked"), (std::vector<std::string>{"abilities/engine", "abilities/boost"}));
    EXPECT_STREQ(v.m_loadout->slots[0].displayName, "ENGINE");
    EXPECT_STREQ(v.m_loadout->slots[3].hudIconTexture, "icon_boost");
    EXPECT_EQ(v.m_loadout->slots[0].abilityType, AbilityConfig::VehicleEngine);
    for (u32 k : {1u, 2u, 4u}) {
        EXPECT_STREQ(v.m_loadout->slots[k].displayName, "");
        EXPECT_EQ(v.m_loadout->slots[k].abilityType, AbilityConfig::None);
    }

    // A configuration without part lists hashes to 0.
    Apply(v, "plain");
    EXPECT_EQ(v.m_carConfig.partsHash, 0u);
    EXPECT_STREQ(v.m_configName.c_str(), "plain");
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(VehicleConfigs, LoadoutNamesFromTheOptionTheChassisAndTheRules) {
    Run("cars.expo = { loadout = 'expo_race' }; cars.street = { loadout = 'standard' }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    // The option and the rules act at different points. With expoloadout on, expo_race is kept but
    // standard is replaced by expomultiplayer, and that choice is stored in m_carConfig. A forced
    // loadout changes only the loadout that is built: in the last case forced_one is made while
    // m_carConfig keeps expomultiplayer.
    const struct {
        bool expo;
        const char* config;
        const char* forced;
        const char* loadout;     // the loadout made
        const char* carLoadout;  // what m_carConfig keeps
    } cases[] = {
        {true, "expo", "", "expo_race", "expo_race"},
        {true, "street", "", "expomultiplayer", "expomultiplayer"},
        {false, "street", "", "standard", "standard"},
        {false, "street", "forced_one", "forced_one", "standard"},
        {true, "street", "forced_one", "forced_one", "expomultiplayer"},
    };
    for (const auto& c : cases) {
        GetStartupOptions().expoloadout = c.expo;
        RaceRules rules;
        rules.forcedLoadout = c.forced;
        // All cases go through the same vehicle, so each one also shows that a new loadout
        // replaces that of the case before.
        Apply(v, c.config, rules);
        ASSERT_TRUE(v.m_loadout);
        EXPECT_STREQ(v.m_loadout->name.c_str(), c.loadout) << c.config << " " << c.forced;
        EXPECT_STREQ(v.m_carConfig.loadout.c_str(), c.carLoadout) << c.config << " " << c.forced;
    }

    // With a chassis: the assembled configuration, the chassis' loadout and
    // its parts; the hash is of the script's lists.
    GetStartupOptions().expoloadout = false;
    Run("cars.assembled = { bodyItems = { [0] = 7 } }");
    PartTree tree;
    // The chassis overrides the name passed in: "street" is not requested from the script.
    Apply(v, "street", RaceRules(), tree.chassis.get());
    EXPECT_STREQ(v.m_configName.c_str(), kAssembledVehicleConfig);
    EXPECT_EQ(List("asked").back(), kAssembledVehicleConfig);
    EXPECT_STREQ(v.m_loadout->name.c_str(), "chassis_loadout");
    EXPECT_STREQ(v.m_carConfig.loadout.c_str(), "standard");
    // The chassis and its four body parts have replaced the script's single item.
    EXPECT_EQ(v.m_carConfig.bodyItems.size(), 5u);
    CarConfig scripts;
    scripts.bodyItems.push_back({CarConfig::Exterior, 7u});
    // The hash still describes the script's one item in slot 0, not the five items now in
    // bodyItems. Hashing m_carConfig of an assembled car again would therefore not give its
    // partsHash.
    EXPECT_EQ(v.m_carConfig.partsHash, CarConfigPartsHash(scripts));
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(VehicleConfigs, APhysicsOverrideTakesTheDefaultsTrackVariants) {
    Run("cars.street = { physics = 'street', trackPhysics = { [1] = 'street_tube' } };"
        "cars.default = { trackPhysics = { [1] = 'tube' } }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    RaceRules rules;
    rules.physicsOverride = "override";
    v.ApplyConfig(*state, m_data, nullptr, "street", nullptr, nullptr, TrackType::Type::Tube, rules);
    // The second request is for the track variants alone. The override replaces the physics of
    // "street", so its street_tube variant is dropped as well and entry 1 of "default", the one
    // for a tube track, is used: "override|tube".
    EXPECT_EQ(List("asked"), (std::vector<std::string>{"street", "default"}));
    EXPECT_STREQ(v.m_carConfig.physics.c_str(), "override");
    ASSERT_EQ(v.m_carConfig.trackPhysics.size(), 1u);
    EXPECT_STREQ(v.m_carConfig.trackPhysics[0].second.c_str(), "tube");
    EXPECT_EQ(List("physicsAsked"), (std::vector<std::string>{"override|tube"}));
}

TEST_F(VehicleConfigs, ComponentsTakeTheBoosterAndAeroNames) {
    Run("cars.street = { booster = 'fast', aero = 'wide' }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    FusionSystem fusion(m_scope, 2);
    BoosterSystem booster(m_scope, 2);
    GliderSystem glider(m_scope, 2);
    // ApplyConfig reaches the components through m_data, so the systems have to be set there and
    // the vehicle's ids allocated before the configuration is applied.
    m_data.m_fusionSystem = &fusion;
    m_data.m_boosterSystem = &booster;
    m_data.m_gliderSystem = &glider;
    v.m_fusion = fusion.Allocate();
    v.m_booster = booster.Allocate();
    v.m_glider = glider.Allocate();
    Apply(v, "street");
    // The one booster name goes to both the fusion and the booster component; the glider takes the
    // aero name.
    EXPECT_STREQ(fusion.Find(v.m_fusion.Get())->fusionName.c_str(), "fast");
    EXPECT_STREQ(booster.Find(v.m_booster.Get())->boostName.c_str(), "fast");
    EXPECT_STREQ(glider.Find(v.m_glider.Get())->aeroConfigName.c_str(), "wide");
    // The three systems are locals and end with this test, while the vehicle belongs to the
    // fixture's table and lives longer. Its ids are given up while the systems still exist.
    v.m_fusion = FusionComponentId();
    v.m_booster = BoosterComponentId();
    v.m_glider = GliderComponentId();
}

TEST_F(VehicleConfigs, PaintsAndLampsAreAskedForOnlyWhenNamed) {
    // Both script functions log their calls in looks, so the test can tell a look that was not
    // requested from one that was requested and came back empty.
    Run("looks = {};"
        "function GetVehiclePaints(name) looks[#looks + 1] = 'paint ' .. name;"
        "  return { cosGradients = { [{ offset = { 0.5, 0.25, 0 }, amp = {}, freq = {}, phase = {} }] = 1 } } end;"
        "function GetVehicleLights(name) looks[#looks + 1] = 'lights ' .. name;"
        "  return { brakeOn = { 1, 2, 3, 4 }, brakeOff = {}, reverseOn = {}, reverseOff = {}, indicatorOn = {},"
        "    indicatorOff = {}, drivingLampOn = {}, drivingLampOff = {}, headlightOn = {}, headlightOff = {},"
        "    highBeamOn = {}, highBeamOff = { 0, 0, 0, 9 } } end;"
        "cars.plain = {}; cars.painted = { paint = 'red', lights = 'bright' }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    Apply(v, "plain");
    EXPECT_TRUE(List("looks").empty());
    EXPECT_EQ(v.m_model.m_tint.x, 1.0f);
    EXPECT_EQ(v.m_model.m_lights.brakeOn.x, 0.0f);

    Apply(v, "painted");
    EXPECT_EQ(List("looks"), (std::vector<std::string>{"paint red", "lights bright"}));
    const TVec4<float> tint = v.m_model.m_tint;
    // The tint takes its three colours from the gradient's offset, and the fourth component
    // becomes 1.
    EXPECT_EQ((std::vector<float>{tint.x, tint.y, tint.z, tint.w}), (std::vector<float>{0.5f, 0.25f, 0.0f, 1.0f}));
    // The fourth component of the first and of the last lamp list in the script is checked, so a
    // list read short or in the wrong order shows up.
    EXPECT_EQ(v.m_model.m_lights.brakeOn.w, 4.0f);
    EXPECT_EQ(v.m_model.m_lights.highBeamOff.w, 9.0f);

    // No paint: the tint stays, the lamps go back to zero.
    Apply(v, "plain");
    EXPECT_EQ(v.m_model.m_tint.x, 0.5f);
    EXPECT_EQ(v.m_model.m_lights.brakeOn.w, 0.0f);
}

TEST_F(VehicleConfigs, TheAudioScriptMakesTheVehiclesObjectOnce) {
    // The stub writes its arguments down as one line per call and returns a newly numbered object
    // each time, so a result that replaced the first object would be seen as object2.
    Run("calls = {};"
        "GameAudio = { New = function(self) return { name = 'audio' } end,"
        "  NewVehicle = function(audio, vehicle, flag, audioName, freeDrive)"
        "    calls[#calls + 1] = table.concat({ audio.name, vehicle and vehicle.n or 'none', tostring(flag),"
        "                                       audioName, tostring(freeDrive) }, ' ');"
        "    return { n = 'object' .. #calls, Dispose = function() end } end }");
    Run("cars.loud = { audio = 'v8' }");
    MakeSystem(1);
    GameVehicle& v = Row(0);
    AudioSystem audio(*state, UnusedLoader(), nullptr, nullptr, 60.0f);
    ASSERT_TRUE(audio.LoadScript());
    RaceRules race;
    race.winCondition = GameRules::TimeTrial;
    v.ApplyConfig(*state, m_data, &audio, "loud", nullptr, nullptr, TrackType::Type::Flat, RaceRules());
    v.ApplyConfig(*state, m_data, &audio, "loud", nullptr, nullptr, TrackType::Type::Flat, race);
    // The first call gets no vehicle object and the second gets the one the first call returned.
    // The last word differs because default rules count as free driving and a time trial does not.
    EXPECT_EQ(List("calls"), (std::vector<std::string>{"audio none false v8 true", "audio object1 false v8 false"}));
    lua_State* L = state->L;
    internal::PushValue(L, v.m_script);
    lua_getfield(L, -1, "n");
    // The second call returned object2, but the vehicle still holds object1: the result is stored
    // only when there was no object yet.
    EXPECT_STREQ(lua_tostring(L, -1), "object1");
    // Takes off both the field and the vehicle's table, leaving the Lua stack as it was.
    lua_pop(L, 2);
}

TEST_F(VehicleConfigs, WinConditionZeroLeavesVehiclesBeyondTheNamesUnconfigured) {
    Run("function GetCarConfigs(set) return { 'A', 'B', 'C' } end");
    for (GameRules win : {GameRules::MainMenu, GameRules::FreeForAll}) {
        MakeSystem(5);
        RaceRules rules;
        rules.winCondition = win;
        m_system->LoadConfigs(*state, m_data, nullptr, nullptr, nullptr, "all", "", false, rules, "", "", nullptr);
        std::vector<std::string> names;
        for (u32 i = 0; i < 5; ++i) names.emplace_back(Row(i).m_configLoaded ? Row(i).m_configName.c_str() : "-");
        if (win == GameRules::MainMenu) {
            EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "-", "-"}));
        } else {
            // The shuffled list again from its start.
            EXPECT_EQ(Bag(names, 0, 3), (std::multiset<std::string>{"A", "B", "C"}));
            // Five vehicles share three names, so vehicle i takes name i % 3: vehicle 3 gets the
            // first name again and vehicle 4 the second. This can be checked for whatever order
            // was drawn.
            EXPECT_EQ(names[3], names[0]);
            EXPECT_EQ(names[4], names[1]);
        }
    }
}

TEST_F(VehicleConfigs, AForcedVehicleReachesTheLocalDriverOnly) {
    Run("sets = {}; function GetCarConfigs(set) sets[#sets + 1] = set; return { 'A', 'B', 'C' } end");
    MakeSystem(0, 3);
    // This machine's driver, another machine's driver and an AI driver.
    GameSceneConfig cfg;
    cfg.numClients = 2;
    cfg.clients[1].clientId = 5;
    cfg.clients[1].numPlayers = 1;
    cfg.raceRules.numRacers = 3;
    GameClient* noClient = nullptr;
    PlayerSystem players(m_scope.Get(), m_data, cfg, noClient, *m_system);
    // Vehicles are handed out in reverse, so the local driver, player 0, has slot 2. The forced
    // name has to be found through the player's vehicle id; giving it to the first slot would fail
    // the checks below.
    for (int i = 0; i < 3; ++i) players.GetPlayer(i)->vehicle = GameVehicleId::FromIndex(2 - i);  // local: slot 2
    RaceRules rules;
    rules.winCondition = GameRules::FreeForAll;
    rules.forcedVehicle = "forced";
    rules.forcedVehicleSet = "set";
    PartTree tree;
    m_system->LoadConfigs(*state, m_data, nullptr, tree.chassis.get(), nullptr, "mine", "", false, rules, "", "",
                          &players);
    // The set named in the rules replaces the "mine" passed as an argument, and the script is
    // asked just once.
    EXPECT_EQ(List("sets"), (std::vector<std::string>{"set"}));
    // Unshuffled, and no vehicle takes the chassis.
    EXPECT_STREQ(Row(0).m_configName.c_str(), "A");
    EXPECT_STREQ(Row(1).m_configName.c_str(), "B");
    // By list order this slot would have taken "C".
    EXPECT_STREQ(Row(2).m_configName.c_str(), "forced");
    EXPECT_EQ(m_system->m_trackType, 0);
}

TEST_F(VehicleConfigs, TheHubPutsItsVehicleFirstForTutorialsAndCompetitions) {
    Run("function GetCarConfigs(set) return { set } end;"
        "HubMenu = { GetTutorialVehicle = function() return 'tutor' end,"
        "            GetCompetitionVehicle = function() return 'comp' end }");
    MakeSystem(2);
    // The script returns one name, the set it was asked for. A hub vehicle is put in front of it,
    // so the second car gets "cars"; without one the second car stays unconfigured. A competition
    // wins over a tutorial, and a forced set keeps the hub out altogether.
    const struct {
        bool tutorial;
        const char* comp;
        const char* forcedSet;
        const char* first;
        const char* second;
    } cases[] = {
        {true, "", "", "tutor", "cars"},
        {false, "event", "", "comp", "cars"},
        {true, "event", "", "comp", "cars"},
        {false, "event", "forced", "forced", "-"},
        {false, "", "", "cars", "-"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh table: a second vehicle configured by an earlier case would hide
        // the "-" expected later.
        MakeSystem(2);
        GetStartupOptions().tutorial = c.tutorial;
        GetStartupOptions().comp = c.comp;
        RaceRules rules;
        rules.forcedVehicleSet = c.forcedSet;
        m_system->LoadConfigs(*state, m_data, nullptr, nullptr, nullptr, "cars", "", false, rules, "", "", nullptr);
        EXPECT_STREQ(Row(0).m_configName.c_str(), c.first) << c.first;
        EXPECT_STREQ(Row(1).m_configLoaded ? Row(1).m_configName.c_str() : "-", c.second) << c.first;
    }
    // No hub table: an empty name goes first, after one report.
    Run("HubMenu = nil");
    MakeSystem(2);
    // comp is still empty from the last case, so this takes the tutorial path.
    GetStartupOptions().tutorial = true;
    ExpectAssertions expect;
    m_system->LoadConfigs(*state, m_data, nullptr, nullptr, nullptr, "cars", "", false, RaceRules(), "", "", nullptr);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_STREQ(Row(0).m_configName.c_str(), "");
    EXPECT_STREQ(Row(1).m_configName.c_str(), "cars");
}

TEST_F(VehicleConfigs, NoNamesConfigureNothing) {
    Run("function GetCarConfigs(set) return {} end");
    MakeSystem(2);
    ExpectAssertions expect;
    m_system->LoadConfigs(*state, m_data, nullptr, nullptr, nullptr, nullptr, "", false, RaceRules(), "", "", nullptr);
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"carConfigs.length"}));
    EXPECT_FALSE(Row(0).m_configLoaded);
    // Loading stops before the script is asked for a single configuration, not even the default
    // one.
    EXPECT_TRUE(List("asked").empty());
}

TEST_F(VehicleConfigs, ReloadAndHubLoadsApplyOnlyToVehiclesOfTheTable) {
    MakeSystem(2, 4);
    // A reload is given neither rules nor a track. It takes the rules from m_data and the track
    // type remembered in m_trackType, so both are set beforehand.
    m_data.m_raceRules.forcedLoadout = "rules_loadout";
    m_system->m_trackType = s32(TrackType::Type::Tube);
    Run("cars.red = { trackPhysics = { [1] = 'first', [0] = 'flat' } }");
    m_system->ReloadConfig(GameVehicleId::FromIndex(1), *state, m_data, nullptr, nullptr, "red");
    EXPECT_STREQ(Row(1).m_configName.c_str(), "red");
    EXPECT_STREQ(Row(1).m_loadout->name.c_str(), "rules_loadout");
    // The track type was set to Tube, so entry 1 is chosen and not the flat one.
    EXPECT_EQ(List("physicsAsked"), (std::vector<std::string>{"road|first"}));

    // Id 0, an id beyond the table: nothing applied. A free slot: nothing.
    for (u16 id : {u16(0), u16(5), u16(400)}) {
        ExpectAssertions expect;
        m_system->ReloadConfig(GameVehicleId(id), *state, m_data, nullptr, nullptr, "red");
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"id"})) << id;
    }
    m_system->ReloadConfig(GameVehicleId::FromIndex(2), *state, m_data, nullptr, nullptr, "red");
    // The one request is from the successful reload above. A slot inside the table without a
    // vehicle is passed over without a report, unlike in HackLoadConfig below, which reports it.
    EXPECT_EQ(List("asked").size(), 1u);

    {
        ExpectAssertions expect;
        m_system->HackLoadConfig(*state, m_data, nullptr, nullptr, nullptr, GameVehicleId::FromIndex(3));
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"vehicleId"}));
    }
    m_system->HackLoadConfig(*state, m_data, nullptr, nullptr, nullptr, GameVehicleId::FromIndex(0));
    EXPECT_STREQ(Row(0).m_configName.c_str(), "all");
    EXPECT_EQ(List("asked").back(), "default");
}

TEST_F(VehicleConfigs, ReloadLuaDataReloadsLoadoutsAndInstallsTrackAbilities) {
    MakeSystem(2);
    Apply(Row(0), "street");
    TrackAbilityComponent effect;
    // The component is passed to Lua as a bare pointer, so the script can return it as an
    // ability's trackAbility. Lua does not own it, and it must live as long as the loadout may
    // refer to it.
    lua_pushlightuserdata(L, &effect);
    lua_setglobal(L, "effect");
    Run("loadouts.standard = { slot1 = 'ability', slot2 = 'broken', slot3 = '', slot4 = '', slotFusion = '',"
        "  infoRML = 'new', slotsRML = '' };"
        "function GetConfig(folder, name)"
        "  return { displayName = name, hudIconTexture = '', abilityType = 9,"
        "           trackAbility = name == 'ability' and effect or nil } end");
    TrackAbilitySystem abilities(m_scope, 4);
    GameVehicle& v = Row(0);
    v.m_trackAbilities[0] = abilities.Allocate();
    v.m_trackAbilities[1] = abilities.Allocate();
    abilities.Find(v.m_trackAbilities[0].Get())->vehicle = GameVehicleId::FromIndex(0);
    // The vehicle differs from the one in the allocated row, so a plain copy of the whole
    // component would be noticed below.
    effect.vehicle = GameVehicleId::FromIndex(1);
    HeapScope texts;
    {
        ExpectAssertions expect;
        m_system->ReloadLuaData(texts, *state, &abilities, nullptr);
        // The single report is for "broken" in slot2, whose configuration has no trackAbility. The
        // empty slots cause none.
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"effect"}));
    }
    EXPECT_STREQ(v.m_loadout->infoRML.c_str(), "new");
    EXPECT_STREQ(v.m_loadout->slots[0].displayName, "ability");
    EXPECT_EQ(v.m_loadout->slots[0].trackAbility, &effect);
    // The row keeps its vehicle.
    EXPECT_EQ(abilities.Find(v.m_trackAbilities[0].Get())->vehicle, GameVehicleId::FromIndex(0));
    // The unconfigured vehicle has no loadout and is skipped.
    EXPECT_FALSE(Row(1).m_loadout);
    // The ability system is local to this test and ends before the vehicle table, so the vehicle
    // lets go of its rows first.
    for (auto& a : v.m_trackAbilities) a = TrackAbilityComponentId();
}

}  // namespace
}  // namespace tavik::test
