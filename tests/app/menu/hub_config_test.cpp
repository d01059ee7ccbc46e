// The records the hub and its scripts exchange: their defaults, their trips
// through Lua (tables, objects, arrays), their printable names and hashes,
// and who owns their texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "menu/hub_config.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_call.h"

namespace tavik::test {
namespace {

// Checks the records that the hub and Lua exchange: default values, bound names and hashes,
// reading from scripts, and ownership of texts. The plain tests build records directly, while
// those on the HubConfigLua fixture define a Lua function, call it and compare what arrives. The
// fixture's Array and Record helpers fetch the results, starting from a default value that a
// failed or partial read leaves standing. Counters for reported assertions and script errors let a
// test tell a silent default from a reported one. The fixture also demands a level Lua stack at
// the end, so a test must pop what it pushes.
u32 Fnv1a(const char* text) {
    u32 h = 2166136261u;
    for (const char* c = text; *c; ++c) h = (h ^ u8(*c)) * 16777619u;
    return h;
}

// The name must match to the character, and the hash must be the 32-bit FNV-1a of that same text,
// so a renamed type fails both checks. The hash line prints the name because two differing numbers
// alone would not tell which type failed.
template <class T>
void ExpectName(const char* expected) {
    EXPECT_STREQ(TypeName<T>::Get(), expected);
    EXPECT_EQ(TypeName<T>::Hash(), Fnv1a(expected)) << expected;
}

TEST(HubConfig, PrintableNamesAndTheirHashes) {
    ExpectName<RaceRules>("struct tavik::RaceRules");
    ExpectName<HubMenuSetup>("struct tavik::HubMenuSetup");
    ExpectName<GamePadMenuConfig>("struct tavik::GamePadMenuConfig");
    ExpectName<HubHomeConfig>("struct tavik::HubHomeConfig");
    ExpectName<HubSplashConfig>("struct tavik::HubSplashConfig");
    ExpectName<HubBestTimesConfig>("struct tavik::HubBestTimesConfig");
    ExpectName<GameRules>("enum tavik::GameRules::Type");
    // The array names end in a space after the closing bracket. The space is part of the text and
    // is hashed with it, so trimming it would change both the name and the hash.
    ExpectName<ArrayData<float>>("struct tavik::ArrayData<float,0> ");
    ExpectName<ArrayData<bool>>("struct tavik::ArrayData<bool,0> ");
    ExpectName<ArrayData<GameRules>>("struct tavik::ArrayData<enum tavik::GameRules::Type,0> ");
    ExpectName<ArrayData<HubSplashConfig>>("struct tavik::ArrayData<struct tavik::HubSplashConfig,0> ");
    ExpectName<ArrayData<HubBestTimesConfig>>("struct tavik::ArrayData<struct tavik::HubBestTimesConfig,0> ");
    ExpectName<ArrayData<HubHomeConfig>>("struct tavik::ArrayData<struct tavik::HubHomeConfig,0> ");
}

TEST(HubConfig, RaceRulesDefaults) {
    const RaceRules r;
    EXPECT_EQ(r.numLaps, 3u);
    EXPECT_EQ(r.difficulty, 1u);
    EXPECT_EQ(r.winCondition, GameRules::MainMenu);
    // The rates are compared exactly: default and expectation come from the same float literal,
    // with no arithmetic between them that could round.
    EXPECT_EQ(r.cellOwnerDrainRate, 0.02f);
    EXPECT_EQ(r.cellFreeDrainRate, 0.02f);
    EXPECT_EQ(r.oppositionRates3, -0.015f);
    EXPECT_EQ(r.plasmaRateStage3, 0.009f);
    EXPECT_EQ(r.energyBonus.checkpoint, 25u);
    EXPECT_EQ(r.energyBonus.lap, 75u);
    EXPECT_EQ(r.fixedThirdPersonFrom[1], 60.0f);
    EXPECT_EQ(r.fixedThirdPersonTo[2], -61.0f);
    EXPECT_EQ(r.fixedThirdPersonFov, 90.0f);
    EXPECT_TRUE(r.collision && r.inGameTeamSelect && r.inGameVehicleSelect);
    EXPECT_TRUE(r.vehicleTrails);  // a race outside any event
    // The 16-byte alignment is a rule for whoever allocates the record; the pointer test at the
    // end checks that a scratch scope honours it.
    EXPECT_EQ(alignof(RaceRules), 16u);

    const HubMenuSetup setup;
    EXPECT_EQ(alignof(HubMenuSetup), 16u);
    // A second setup with zero in all thirteen members, the two colours given as four zeros each,
    // serves as the pattern that the default constructor must match.
    const HubMenuSetup zero = HubMenuSetup(0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Goes through the bound members rather than comparing the two objects whole, since padding
    // bytes between members may hold anything. The comparison is by bytes, so a default of -0.0f
    // would fail against 0.0f although the two compare equal as numbers.
    for (const bind::DataBinding& m : bind::TypeOf<HubMenuSetup>().members)
        EXPECT_EQ(memcmp(reinterpret_cast<const u8*>(&setup) + m.offset, reinterpret_cast<const u8*>(&zero) + m.offset,
                         m.size),
                  0)
            << m.name;
    const GamePadMenuConfig pad;
    EXPECT_TRUE(!pad.menuId && !pad.menuImage && !pad.menuRml && !pad.fullscreenImage && !pad.fullscreenRml);
}

TEST(HubConfig, RaceRulesMemberListInScriptOrder) {
    // The 49 names stand in binding order, and the index is compared along with the text. Moving a
    // member in the binding therefore fails here even if no name changes, and a new member must be
    // added at its own place in the list.
    const char* const names[] = {
        "numRacers", "numLaps", "difficulty", "winCondition", "trackType", "timeLimit", "finishCountdown",
        "raceEndsDisplayTime", "sectorCaptureRaceCountdown", "vehicleTier", "vehicleUpgradesAllowed",
        "sectorCaptureAllowed", "sectorUpgradeType", "sectorEnergy", "cellEnergy", "cellRegenRate",
        "cellOwnerDrainRate", "cellOpponentDrainRate", "cellFreeDrainRate", "overrideSectorRates", "ownerRates1",
        "ownerRates2", "ownerRates3", "oppositionRates1", "oppositionRates2", "oppositionRates3", "plasma",
        "plasmaRateStage0", "plasmaRateStage1", "plasmaRateStage2", "plasmaRateStage3", "sectorStage0",
        "sectorStage1", "sectorStage2", "sectorStage3", "sectorInGameUpgrade", "energyBonus", "forcedLoadout",
        "forcedVehicle", "forcedVehicleSet", "isCompetition", "cheats", "collision", "inGameTeamSelect",
        "inGameVehicleSelect", "fixedThirdPersonCamera", "fixedThirdPersonFrom", "fixedThirdPersonTo",
        "fixedThirdPersonFov"};
    const bind::TypeBinding& t = LuaRecord<RaceRules>::Get();
    // Stops the test on a differing count, because the loop below indexes the members by the
    // length of the list of names.
    ASSERT_EQ(t.members.Size(), std::size(names));
    for (u32 i = 0; i < std::size(names); ++i) {
        EXPECT_STREQ(t.members[i].name, names[i]);
        // Every member a script sees can be filled from a table.
        EXPECT_NE(t.members[i].luaFetch, nullptr) << names[i];
    }
    EXPECT_EQ(t.luaFlags, 10u);
}

// Copies a RaceRules table member by member; the strings are owned copies.
TEST(HubConfig, RaceRulesCopyOwnsItsStrings) {
    // The source is changed after the copy is made. A copy that merely shared the text would then
    // read "other" instead of "kestrel".
    RaceRules a;
    a.forcedVehicle = "kestrel";
    // Built from the bare number and read back as a number, so the check does not depend on 1
    // having a named win condition.
    a.winCondition = GameRules(1);
    RaceRules b = a;
    a.forcedVehicle = "other";
    EXPECT_STREQ(b.forcedVehicle.c_str(), "kestrel");
    EXPECT_EQ(u32(b.winCondition), 1u);
    // Different addresses confirm that the two records hold separate buffers, not just texts that
    // happen to differ.
    EXPECT_NE(a.forcedVehicle.c_str(), b.forcedVehicle.c_str());
}

// Gives a test a Lua state with the game's types registered, and two ways to call a global script
// function and take its result as C++ data.
class HubConfigLua : public LuaFixture {
public:
    HubConfigLua() {
        RegisterGameLuaTypes(L);
        // Taken after registration, so anything registration leaves on the stack belongs to the
        // baseline, and TearDown measures only what the test itself left behind.
        m_top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }

    // Calls the named global under protection for one result and unpacks that result into an
    // array. The empty array passed in is what the caller gets back when the call or an element
    // fails, which is why the error tests expect length 0.
    template <class T>
    ArrayData<T> Array(const char* function) {
        return LuaPCallResult<0>(*state, LuaGlobalKey(function), 1, ArrayData<T>(),
                                 [](lua_State* S, int first, ArrayData<T>& out, LuaErrorSink sink) {
                                     FetchLuaTableArray(S, first, out, sink);
                                 });
    }
    // Reads one record from the function's result. It starts from T(), so a member that the
    // script's table omits keeps the default of the C++ constructor.
    template <class T>
    T Record(const char* function) {
        return LuaCallForRecord(*state, function, T());
    }

    // Stack height that the test must restore before it ends.
    int m_top = 0;
};

// A table fills the members scripts see and leaves the others alone.
TEST_F(HubConfigLua, RaceRulesTableLeavesTheHiddenMembers) {
    // The table holds all 49 members that scripts see, so none is reported as missing. The six
    // keys at its end, from physicsOverride to vehicleTrails, are hidden from scripts, and their
    // values are the opposite of the defaults: if one slipped through, the last checks would show
    // it.
    Run("function Rules() return { numRacers = 8, numLaps = 5, difficulty = 2, winCondition = 3, trackType = 1,"
        " timeLimit = 0, finishCountdown = 10, raceEndsDisplayTime = 0, sectorCaptureRaceCountdown = 0,"
        " vehicleTier = 2, vehicleUpgradesAllowed = true, sectorCaptureAllowed = false, sectorUpgradeType = 4,"
        " sectorEnergy = 1, cellEnergy = true, cellRegenRate = 0.5, cellOwnerDrainRate = 0,"
        " cellOpponentDrainRate = 0, cellFreeDrainRate = 0, overrideSectorRates = false, ownerRates1 = 0,"
        " ownerRates2 = 0, ownerRates3 = 0, oppositionRates1 = 0, oppositionRates2 = 0, oppositionRates3 = 0,"
        " plasma = false, plasmaRateStage0 = 0, plasmaRateStage1 = 0, plasmaRateStage2 = 0, plasmaRateStage3 = 0,"
        " sectorStage0 = { top = 2, bottom = 0, barrier = 1 }, sectorStage1 = { top = 0, bottom = 0, barrier = 0 },"
        " sectorStage2 = { top = 0, bottom = 0, barrier = 0 }, sectorStage3 = { top = 0, bottom = 0, barrier = 0 },"
        " sectorInGameUpgrade = { recaptureCountdown = 30, captureCost = 100 },"
        " energyBonus = { raceStart = 1, checkpoint = 2, lap = 3 }, forcedLoadout = 'upgrades',"
        " forcedVehicle = 'kestrel', forcedVehicleSet = '', isCompetition = false, cheats = false,"
        " collision = false, inGameTeamSelect = true, inGameVehicleSelect = true, fixedThirdPersonCamera = true,"
        " fixedThirdPersonFrom = { 1, 2, 3, 4 }, fixedThirdPersonTo = { 5, 6, 7, 8 }, fixedThirdPersonFov = 70,"
        " physicsOverride = 'x', leaderboardName = 'y', leaderboardWithoutSeason = true, isCoop = true, isTutorial = true,"
        " vehicleTrails = false } end");
    // Must exist before the call, as it counts the assertions reported from then on.
    ExpectAssertions expect;
    const RaceRules r = Record<RaceRules>("Rules");
    // Zero also shows that the six unknown keys are passed over in silence, not reported.
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(errors.Calls(), 0);
    EXPECT_EQ(r.numRacers, 8u);
    EXPECT_EQ(r.numLaps, 5u);
    EXPECT_EQ(r.winCondition, GameRules::FreeForAll);
    EXPECT_EQ(r.sectorUpgradeType, SectorUpgradeType::Pads);
    // The three positions get three different values, 2, 0 and 1, so a mix-up between top, bottom
    // and barrier cannot pass.
    EXPECT_EQ(r.sectorStage0.top, RRCellAccess::AnyOne);
    EXPECT_EQ(r.sectorStage0.bottom, RRCellAccess::NoOne);
    EXPECT_EQ(r.sectorStage0.barrier, RRCellAccess::Owner);
    EXPECT_EQ(r.sectorInGameUpgrade.captureCost, 100u);
    EXPECT_EQ(r.energyBonus.lap, 3u);
    EXPECT_STREQ(r.forcedLoadout.c_str(), "upgrades");
    EXPECT_STREQ(r.forcedVehicle.c_str(), "kestrel");
    EXPECT_FALSE(r.collision);
    // Lua numbers the list from 1 and the vector from 0: the fourth entry of { 5, 6, 7, 8 } lands
    // at index 3.
    EXPECT_EQ(r.fixedThirdPersonTo[3], 8.0f);
    EXPECT_EQ(r.fixedThirdPersonFov, 70.0f);
    // What the hub alone sets.
    EXPECT_TRUE(r.vehicleTrails);
    // The table offered 'x' and 'y' for these; empty texts prove that neither was taken.
    EXPECT_TRUE(r.physicsOverride.empty() && r.leaderboardName.empty());
    EXPECT_FALSE(r.leaderboardWithoutSeason || r.isCoop || r.isTutorial);
}

// Each member a table leaves out is reported and keeps its default.
TEST_F(HubConfigLua, MissingMembersKeepTheirDefaults) {
    Run("function Rules() return { numLaps = 9 } end");
    ExpectAssertions expect;
    LogCapture log;
    const RaceRules r = Record<RaceRules>("Rules");
    // Of the 49 bound members only numLaps is given, which leaves 48 reports. A nested record such
    // as energyBonus counts once when it is absent as a whole; its inner members add nothing. A
    // new bound member raises this number by one.
    EXPECT_EQ(expect.Count(), 48);
    EXPECT_TRUE(log.Has("RaceRules::forcedVehicle was missing from the table"));
    EXPECT_EQ(r.numLaps, 9u);
    EXPECT_EQ(r.difficulty, 1u);
    // A nested record left out keeps its own inner defaults, here 25, and is not cleared to zero.
    EXPECT_EQ(r.energyBonus.checkpoint, 25u);
}

// The hub stores 1 in the win condition itself: no check may drop it.
TEST_F(HubConfigLua, WinConditionOneSurvivesATripThroughLua) {
    // The global r keeps the object reachable for Lua between this script and the later call of
    // Copy. Since Copy returns a clone of an object and not a table, the value passes through
    // table assignment, cloning and the read back into C++.
    Run("r = GcNew.RaceRules() SetMembers.RaceRules(r, { winCondition = 1 }) "
        "function Copy() return GcClone.RaceRules(r) end");
    const RaceRules r = Record<RaceRules>("Copy");
    EXPECT_EQ(errors.Calls(), 0);
    EXPECT_EQ(u32(r.winCondition), 1u);
}

TEST_F(HubConfigLua, CellAccessValuesOnTheCollectionType) {
    // Eval returns the result as text, hence the numbers in quotes. The access values are looked
    // up on RRCellCollection, the name that scripts use for them.
    EXPECT_EQ(Eval("RRCellCollection.NoOne"), "0");
    EXPECT_EQ(Eval("RRCellCollection.Owner"), "1");
    EXPECT_EQ(Eval("RRCellCollection.AnyOne"), "2");
    EXPECT_EQ(Eval("GameRules.TeamSectorsCaptured"), "7");
    EXPECT_EQ(Eval("TrackType.Sprint"), "4");
    EXPECT_EQ(Eval("SectorUpgradeType.Loadout"), "5");
}

TEST_F(HubConfigLua, HubMenuSetupCreateTakesItsThirteenMembersInOrder) {
    // The arguments count from 1 to 19 without a repeat, so a swapped pair of members shows at
    // once. The two vectors take 3 to 10 and stand for one argument each: 2 + 2 + 9 makes the
    // thirteen.
    Run("function Setup() return GcNew.HubMenuSetup(1, 2, GcNew.Vec4(3, 4, 5, 6), GcNew.Vec4(7, 8, 9, 10),"
        " 11, 12, 13, 14, 15, 16, 17, 18, 19) end");
    const HubMenuSetup s = Record<HubMenuSetup>("Setup");
    EXPECT_EQ(errors.Calls(), 0);
    // Jumps from 2 to 11 because 3 to 10 went into the two colours, which are checked after the
    // loop by one component each.
    const float expected[] = {1, 2, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const float got[] = {s.ActiveEmissive, s.InactiveEmissive, float(s.MenuItemSpacing), s.MenuBaseY, s.MenuOffset,
                         s.MenuAnimTime,   s.MenuTransitionTime, s.FadeTime, s.MenuScaleIn, s.MenuXZScale,
                         s.MenuRotation};
    for (u32 i = 0; i < std::size(expected); ++i) EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(s.ActiveRGB[0], 3.0f);
    EXPECT_EQ(s.InactiveRGB[3], 10.0f);
}

// Covers two kinds of refusal. The first and last calls pass 12 and 0 arguments and fail on the
// count. The middle one passes all 13, so it gets beyond the count and fails on the nil in place
// of the second vector, which the message numbers from 1 as argument 4.
TEST_F(HubConfigLua, HubMenuSetupCreateChecksItsArguments) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"GcNew.HubMenuSetup(1, 2, GcNew.Vec4(0, 0, 0, 0), GcNew.Vec4(0, 0, 0, 0), 7, 1, 2, 3, 4, 5, 6, 7)",
         "Expected 13 args, received 12"},
        {"GcNew.HubMenuSetup(1, 2, GcNew.Vec4(0, 0, 0, 0), nil, 7, 1, 2, 3, 4, 5, 6, 7, 8)",
         "Argument 4 is a NULL reference (struct tavik::TVec4<float> const &)"},
        {"GcNew.HubMenuSetup()", "Expected 13 args, received 0"},
    };
    ExpectAssertions counts;  // a wrong count is also reported
    for (const auto& c : cases) {
        const std::string error = Error(c.source);
        // Searches for the expected text instead of comparing the whole, so Lua may put a position
        // or other words around it.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
    }
}

// Text pointers become null for nil, without a report.
TEST_F(HubConfigLua, ControlsMenuTextsNilIsNull) {
    // The table leaves out menuImage and both full-screen texts. Unlike the members of RaceRules,
    // a missing text pointer counts as a valid nil, so the assertion count must stay at zero.
    Run("function Pad() return { menuId = 'Gamepad', menuRml = 'pad.rml' } end");
    ExpectAssertions expect;
    const GamePadMenuConfig pad = Record<GamePadMenuConfig>("Pad");
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(errors.Calls(), 0);
    // The texts live in Lua's strings, still held by nobody but interned.
    EXPECT_STREQ(pad.menuId, "Gamepad");
    EXPECT_STREQ(pad.menuRml, "pad.rml");
    EXPECT_EQ(pad.menuImage, nullptr);
    EXPECT_EQ(pad.fullscreenRml, nullptr);
}

// Scripts may start arrays at 0 or at 1; holes read as empty strings.
TEST_F(HubConfigLua, ArraysFromTables) {
    // Strings, Flags and Modes begin at key 0 and the other filled tables at key 1. In both forms
    // the first entry becomes element 0: { [0] = 'a', 'b', 'c', 'd' } gives four elements, and {
    // 'b', 'c' } gives two.
    Run("function Strings() return { [0] = 'a', 'b', 'c', 'd' } end "
        "function FromOne() return { 'b', 'c' } end "
        "function Flags() return { [0] = true, false } end "
        "function Numbers() return { 1.5, 2.5, 3.5 } end "
        "function Modes() return { [0] = 1, 4, 7 } end "
        "function Empty() return {} end");
    ArrayData<rde::string> strings = Array<rde::string>("Strings");
    ASSERT_EQ(strings.Length(), 4u);
    EXPECT_STREQ(strings[0].c_str(), "a");
    EXPECT_STREQ(strings[1].c_str(), "b");
    EXPECT_STREQ(strings[2].c_str(), "c");
    EXPECT_STREQ(strings[3].c_str(), "d");
    EXPECT_EQ(Array<rde::string>("FromOne").Length(), 2u);
    ArrayData<bool> flags = Array<bool>("Flags");
    // The second flag is false and must still count: an element reader that took false for an
    // absent entry would stop at length 1.
    ASSERT_EQ(flags.Length(), 2u);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    ArrayData<float> numbers = Array<float>("Numbers");
    ASSERT_EQ(numbers.Length(), 3u);
    // The table starts at key 1, so its third number is element 2.
    EXPECT_EQ(numbers[2], 3.5f);
    ArrayData<GameRules> modes = Array<GameRules>("Modes");
    ASSERT_EQ(modes.Length(), 3u);
    EXPECT_EQ(u32(modes[0]), 1u);
    EXPECT_EQ(modes[2], GameRules::TeamSectorsCaptured);
    // An empty table is a valid empty array, even for a record type, and causes no error.
    EXPECT_EQ(Array<HubHomeConfig>("Empty").Length(), 0u);
    EXPECT_EQ(errors.Calls(), 0);
}

// A wrong element is reported naming its type; on continue the array is empty.
TEST_F(HubConfigLua, WrongElementsAreTypeErrors) {
    // Each case carries its own reader because the element type is a template argument, fixed when
    // compiling; the std::function hides that type so the cases can share one table.
    const struct {
        const char* source;
        const char* message;
        std::function<u32(HubConfigLua&)> read;
    } cases[] = {
        {"function F() return { true, 'x' } end", "Expected bool, received string",
         [](HubConfigLua& t) { return t.Array<bool>("F").Length(); }},
        {"function F() return { 1, 'x' } end", "Expected float, received string",
         [](HubConfigLua& t) { return t.Array<float>("F").Length(); }},
        {"function F() return { 'TeamRace' } end", "Expected enum tavik::GameRules::Type, received string",
         [](HubConfigLua& t) { return t.Array<GameRules>("F").Length(); }},
        {"function F() return { 5 } end", "Expected struct tavik::HubSplashConfig, received number",
         [](HubConfigLua& t) { return t.Array<HubSplashConfig>("F").Length(); }},
        {"function F() return 5 end",
         "Expected struct tavik::ArrayData<struct tavik::HubBestTimesConfig,0> , received number",
         [](HubConfigLua& t) { return t.Array<HubBestTimesConfig>("F").Length(); }},
        {"function F() return { 1 } end", "Expected string",
         [](HubConfigLua& t) { return t.Array<rde::string>("F").Length(); }},
    };
    for (const auto& c : cases) {
        Run(c.source);
        // Without this the messages of earlier cases would stay in the list, and neither the count
        // of 1 nor messages[0] would belong to the present case.
        errors.messages.clear();
        // The first two cases hold a good element before the bad one and still give length 0: what
        // was read up to the error is thrown away, not returned as a shorter array.
        EXPECT_EQ(c.read(*this), 0u) << c.source;
        // Stops here if no message came, since the next line indexes the first one.
        ASSERT_EQ(errors.Calls(), 1) << c.source;
        EXPECT_NE(errors.messages[0].find(c.message), std::string::npos) << errors.messages[0];
    }
}

// Records with texts and lists of texts: read from tables and from objects,
// copied deep and destroyed with everything they hold (ASan watches).
TEST_F(HubConfigLua, PageRecordsOwnTheirTexts) {
    // Mixes both array forms at both levels: the outer Home table and the first page's childRMLs
    // start at 0, while trackNames starts at 1. The second page has an empty list, which the
    // assignment below needs.
    Run("function Home() return { [0] = { name = 'besttimes', rml = 'bt.rml', linkURL = '',"
        " childRMLs = { [0] = 'c0', 'c1' } }, { name = 'news', rml = 'n.rml', linkURL = 'https://x',"
        " childRMLs = {} } } end "
        "function Splash() return { { continueTime = 1.5, promptTime = 2, texture = 't.dds', rml = 's.rml' } } end "
        "function Best() return { { season = 3, trackNames = { 'a', 'b', 'c' } } } end");
    ArrayData<HubHomeConfig> home = Array<HubHomeConfig>("Home");
    ASSERT_EQ(home.Length(), 2u);
    EXPECT_STREQ(home[0].name.c_str(), "besttimes");
    ASSERT_EQ(home[0].childRMLs.Length(), 2u);
    EXPECT_STREQ(home[0].childRMLs[1].c_str(), "c1");
    EXPECT_STREQ(home[1].linkURL.c_str(), "https://x");
    {
        // Copies a page with two child texts, then changes the original. The copy must still read
        // "c0", so the list inside the record is copied with its texts and not shared.
        HubHomeConfig copy = home[0];
        home[0].childRMLs[0] = "changed";
        EXPECT_STREQ(copy.childRMLs[0].c_str(), "c0");
        // Assigning over a filled record has to release its two child texts and take over the
        // empty list; a leftover element would show in the length.
        copy = home[1];
        EXPECT_EQ(copy.childRMLs.Length(), 0u);
    }
    ArrayData<HubSplashConfig> splash = Array<HubSplashConfig>("Splash");
    ASSERT_EQ(splash.Length(), 1u);
    EXPECT_EQ(splash[0].continueTime, 1.5f);
    EXPECT_STREQ(splash[0].texture.c_str(), "t.dds");
    ArrayData<HubBestTimesConfig> best = Array<HubBestTimesConfig>("Best");
    ASSERT_EQ(best.Length(), 1u);
    EXPECT_EQ(best[0].season, 3);
    ASSERT_EQ(best[0].trackNames.Length(), 3u);
    EXPECT_STREQ(best[0].trackNames[2].c_str(), "c");
    EXPECT_EQ(errors.Calls(), 0);
}

// A script's own object is copied into the array element.
TEST_F(HubConfigLua, ObjectElementsAreCopied) {
    // The element is an object that Lua owns through the global s, not a table. The array holds a
    // record of its own with the same continueTime, and Lua's object stays with Lua.
    Run("s = GcNew.HubSplashConfig() SetMembers.HubSplashConfig(s, { continueTime = 4 }) function Splash() return { s } end");
    ArrayData<HubSplashConfig> splash = Array<HubSplashConfig>("Splash");
    ASSERT_EQ(splash.Length(), 1u);
    EXPECT_EQ(splash[0].continueTime, 4.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

// A table where a RaceRules pointer is asked for becomes a record of the
// scratch scope, destroyed with it; without one it is refused.
TEST_F(HubConfigLua, RaceRulesPointerFromATable) {
    Run("function Rules() return { numLaps = 7, forcedVehicle = 'kestrel' } end");
    lua_getglobal(L, "Rules");
    // Called directly and not through the helpers, so the returned table stays on top of the
    // stack, where both blocks below read it at index -1.
    lua_call(L, 0, 1);
    {
        ExpectAssertions expect;
        // With no scope there is nowhere to build a record from the table, so the result is null
        // and exactly one assertion is reported.
        EXPECT_EQ(FetchLuaResultPointer<RaceRules>(L, -1, nullptr, nullptr), nullptr);
        EXPECT_EQ(expect.Count(), 1);
    }
    {
        // Owns the record built from the table. Leaving the block destroys it along with its text,
        // so r must not be used past the closing brace.
        LocalScope<4096> scratch;
        ExpectAssertions missing;  // the table leaves most members out
        RaceRules* r = FetchLuaResultPointer<RaceRules>(L, -1, &scratch.Get(), nullptr);
        ASSERT_NE(r, nullptr);
        // Memory from the scope must meet the record's alignment of 16; an address such as 0x1008
        // would leave a remainder of 8.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
        EXPECT_EQ(r->numLaps, 7u);
        EXPECT_STREQ(r->forcedVehicle.c_str(), "kestrel");
        EXPECT_EQ(r->difficulty, 1u);
    }
    // Drops the table so that nil can take its place at the top. For nil the answer is null as
    // well, and no scope is needed.
    lua_pop(L, 1);
    lua_pushnil(L);
    EXPECT_EQ(FetchLuaResultPointer<RaceRules>(L, -1, nullptr, nullptr), nullptr);
    // Brings the stack back to the height that TearDown compares with.
    lua_pop(L, 1);
}

}  // namespace
}  // namespace tavik::test
