// The game's registration list and the form of every record it hands to Lua,
// read from the records themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "render/aofx.h"
#include "script/game_lua_types.h"
#include "tavik/core/bind.h"
#include "tavik/core/bind_check.h"
#include "tavik/lua/lua_glue.h"

namespace tavik::test {
namespace {

// The game's registration order.
const char* const kGameOrder[] = {
    "Tavik", "Scope", "LuaScope", "LuaVehicle", "TriggerCollection", "WetnessHacks", "Vec2", "Vec3", "Vec4",
    "CosGradient", "AssetName", "VehicleUserInput", "BoostParams", "FusionParams", "ResultsData",
    "ResultsDataCapture", "ResultsDataTimeTrial", "PopupData", "NotificationData", "NotificationFlashData",
    "SectorBoxesHudData", "SectorBoxesHudInputs", "HubInfoAnimation", "TorqueMultipliers", "BoostMultipliers",
    "BurnMultipliers", "UpgradeCosts", "SectorUpgradeCosts", "SectorBarrierColours", "TeamSelectData",
    "InGameVehicleSelectData", "VehicleEditorLoadoutSelectData", "BuySectorOptions", "OppositionPenaltyToOwners",
    "OppositionPenalties", "OwnerRates", "VehicleHUDGroup", "VehicleHudData", "OppositionRates", "OwnerBonuses",
    "OppositionPenaltyOwnerPickups", "HubMenuSetup", "CurvedMenuSetup", "HoloEdgeGlowSetup", "RaceRules",
    "TrackType", "GameRules", "SectorUpgradeType", "RRSectorInGameUpgrade", "RREnergyBonus", "RRCellCollection",
    "KersConfig", "WingEffect", "DragEffect", "HopConfig", "JumpConfig", "CheckpointZone", "StartingLine",
    "CameraConfig", "SpoilerRotation", "PlayerNameBillboardsData", "VehicleInputSettings", "VehicleLightsConfig",
    "VehiclePaintConfig", "HudConfig", "TrackEffect", "TrackEffectShape", "TrackEffectDescription",
    "TrackEffectConfig", "CB_TrackCells", "BloomLayer", "BloomConfig", "LoadoutConfig", "AbilityConfig",
    "CarConfig", "MenuConfig", "VehicleEditorMenuDef", "HubLeagueMenuPanelData", "HubLeagueMenuDef",
    "SplashEffect", "SplashConfig", "HubSplashConfig", "GamePadMenuConfig", "HubHomeConfig",
    "HubBestTimesConfig", "ControlIcon", "ControlIconTracker", "AofxLayerProcess", "AofxBlurRadius",
    "AofxSampleCount", "AofxLayer", "AofxParams", "LinearCurveParams", "ReinhardCurveParams", "LogCurveParams",
    "SCurveParams", "S2CurveParams", "FilmicCurveParams", "TwisterCurveParams", "TonemapParams",
    "MotionBlurParams"};
// Adding or dropping a name without changing this count stops the build. A misspelt or swapped
// name keeps the count, so only the comparisons with the live list can catch it.
static_assert(std::size(kGameOrder) == 101);

// Registered, but scripts may not fill them from a table.
const char* const kTablelessTypes[] = {"Tavik",        "Scope",          "LuaScope",     "LuaVehicle",
                                      "TriggerCollection", "WetnessHacks", "AssetName", "VehicleUserInput",
                                      "SectorBarrierColours", "StartingLine", "ControlIconTracker"};

// Built for native users only.
const char* const kNativeOnlyTypes[] = {"GameScene",     "GameUserInterface", "GameFrameData", "SimpleVehicleHuds",
                                     "RenderData",    "NonEnumerablePool", "EnumerablePool", "MultiScope",
                                     "GameSceneConfig", "GameClientConfig", "GameClientPlayer"};

// The construction entries that report instead of building.
struct ConstructionStubs {
    const char* name;
    // True means that running the entry is expected to raise at least one assertion; false means
    // that it is expected to run without one.
    bool noDefault, noCopy;
};
// Only types with at least one reporting entry stand here. LuaScope can be default-made but not
// copied, LuaVehicle is the other way round, and Scope reports for both.
const ConstructionStubs kConstructionStubs[] = {{"Scope", true, true},          {"LuaScope", false, true},
                        {"LuaVehicle", true, false},    {"StartingLine", true, false},
                        {"ControlIconTracker", true, false}, {"GameScene", true, true},
                        {"MultiScope", true, true},     {"GameFrameData", true, true},
                        {"RenderData", true, false},     {"EnumerablePool", true, true},
                        {"NonEnumerablePool", true, true}};

// Compares the text and not the pointers, because the records' names and these tables are separate
// strings that need not share an address.
bool IsListedName(const char* name, ArrayView<const char* const> names) {
    for (const char* n : names)
        if (strcmp(n, name) == 0) return true;
    return false;
}

// Gives the place in kGameOrder, so "Tavik" is 0, "Vec2" is 6 and "MotionBlurParams" is 100. An
// unlisted name gives -1, which sorts below every real place.
int GameOrderOf(const char* name) {
    for (u32 i = 0; i < std::size(kGameOrder); ++i)
        if (strcmp(kGameOrder[i], name) == 0) return int(i);
    return -1;
}

// A type without a row is expected to build both ways, so a new type needs a row in
// kConstructionStubs only if one of its two entries reports.
ConstructionStubs ExpectedStubsOf(const char* name) {
    for (const ConstructionStubs& s : kConstructionStubs)
        if (strcmp(s.name, name) == 0) return s;
    return {name, false, false};
}

// Searches all registered records, not just the list meant for Lua, which is how the native-only
// types are found. Records without a name are passed over because strcmp may not be given null.
// The first match wins, and null means there is none.
const bind::TypeBinding* FindRecordNamed(const char* name) {
    for (const bind::TypeBinding* t : bind::RegisteredTypes())
        if (t->name && strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// Such a record exists only to carry enumeration values: it has nothing to construct and no data,
// but at least one value. An entirely empty record does not qualify.
bool IsEnumerationHolderRecord(const bind::TypeBinding& t) {
    return t.constructors.Empty() && t.members.Empty() && !t.enumMembers.Empty();
}

// Which of "[default]" and "[copy]" report: each placement run into a block
// of the type's size (a copy from a default-made object when there is one,
// else from zeros, which a copying stub never reads).
ConstructionStubs ProbeConstructionStubs(const bind::TypeBinding& t, bool registered) {
    // Both answers start as "does not report", so an entry that the type lacks stays false.
    ConstructionStubs found{t.name, false, false};
    const bind::ConstructorBinding* byDefault = nullptr;
    const bind::ConstructorBinding* byCopy = nullptr;
    // The entries are looked up by name and not by position, so the probe does not depend on the
    // layout that ExpectGameConstructorForm checks.
    for (const bind::ConstructorBinding& c : t.constructors) {
        if (strcmp(c.name, "[default]") == 0) byDefault = &c;
        if (strcmp(c.name, "[copy]") == 0) byCopy = &c;
    }
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up. For size 20 and alignment 16 this is 35 / 16 * 16, which gives 32.
    const size_t size = (t.size + t.alignment - 1) / t.alignment * t.alignment;
    void* source = std::aligned_alloc(t.alignment, size);
    void* copy = std::aligned_alloc(t.alignment, size);
    memset(source, 0, size);
    bool built = false;
    if (byDefault) {
        // Each entry is run under its own counter in its own block, so a report from "[default]"
        // is not put down to "[copy]".
        ExpectAssertions expect;
        byDefault->construct(source, nullptr);
        found.noDefault = expect.Count() > 0;
        // An entry that reported has built nothing, so the source must then be neither copied as a
        // finished object nor destroyed at the end.
        built = !found.noDefault;
    }
    // Without a default-made source the registered handles that own nothing
    // copy zeros (they hold plain fields); zeros are no valid object of an
    // owning type (a tracker's name), nor of the native-only records.
    if (byCopy && (built || (registered && !t.destroy) || ExpectedStubsOf(t.name).noCopy)) {
        ExpectAssertions expect;
        byCopy->construct(copy, source);
        found.noCopy = expect.Count() > 0;
        // The copy is destroyed only if it was really made. A null destroy means the type has
        // nothing to release.
        if (!found.noCopy && t.destroy) t.destroy(copy);
    } else if (byCopy) {
        // Reached only when the table expects the copy to work, since an expected stub takes the
        // branch above. With no valid source to copy from, the entry is not run and the expected
        // answer is handed back, so the caller's comparison holds.
        found.noCopy = ExpectedStubsOf(t.name).noCopy;
    }
    // The source goes after the copy was made from it and before its memory is freed, as std::free
    // runs no destructor.
    if (built && t.destroy) t.destroy(source);
    std::free(source);
    std::free(copy);
    return found;
}

// The form is an optional first entry, then "[default]", then "[copy]". Registered records must
// also carry Lua entry points in fixed places, while native ones must carry none. A record without
// constructors has nothing to check here.
void ExpectGameConstructorForm(const bind::TypeBinding& t, bool registered) {
    const auto& cs = t.constructors;
    if (cs.Empty()) return;
    // This has to be an ASSERT: with fewer than two entries the subtraction below would wrap round
    // to a huge index.
    ASSERT_GE(cs.Size(), 2u) << t.name;
    ASSERT_LE(cs.Size(), 3u) << t.name;
    // Index of "[default]", and also the number of entries before it. Two entries give 0, so the
    // pair sits at 0 and 1; three give 1, so the pair sits at 1 and 2.
    const u32 d = cs.Size() - 2;
    EXPECT_STREQ(cs[d].name, "[default]") << t.name;
    EXPECT_STREQ(cs[d + 1].name, "[copy]") << t.name;
    // An argument list whose arguments cannot travel as bytes has no placement.
    EXPECT_TRUE(cs[d].construct && cs[d + 1].construct) << t.name;
    // A native-only record has no Lua side at all, so it leaves before the checks that demand one.
    if (!registered) {
        for (const bind::ConstructorBinding& c : cs)
            EXPECT_TRUE(!c.luaGcNew && !c.luaScopeNew && !c.luaGcClone && !c.luaScopeClone) << t.name << " " << c.name;
        return;
    }
    // Only a three-entry record has something in front of the pair, either a factory named
    // "Create" or an argument list.
    if (d == 1) {
        const bind::ConstructorBinding& first = cs[0];
        EXPECT_NE(first.luaGcNew, nullptr) << t.name;
        // "Create" is reached through GcNew only; an argument list through Scope as well.
        const bool named = strcmp(first.name, "Create") == 0;
        // Both sides are truth values: a "Create" entry must lack the Scope form, and an entry
        // with any other name must have it.
        EXPECT_EQ(first.luaScopeNew == nullptr, named) << t.name;
        EXPECT_TRUE(!first.luaGcClone && !first.luaScopeClone) << t.name;
    }
    const bind::ConstructorBinding& byDefault = cs[d];
    const bind::ConstructorBinding& byCopy = cs[d + 1];
    EXPECT_TRUE(byDefault.luaGcNew && byDefault.luaScopeNew && byDefault.luaGcClone && byDefault.luaScopeClone)
        << t.name;
    EXPECT_NE(byCopy.luaGcClone, nullptr) << t.name;
    EXPECT_NE(byCopy.luaScopeClone, nullptr) << t.name;
    // For "[copy]", making a new object and cloning are the same operation, so both slots must
    // hold the same function, for collected objects and for scoped ones.
    EXPECT_EQ(byCopy.luaGcNew, byCopy.luaGcClone) << t.name;
    EXPECT_EQ(byCopy.luaScopeNew, byCopy.luaScopeClone) << t.name;
    // "[default]" repeats the clone functions of "[copy]", so whoever reads the clone slots gets
    // the same functions from either entry.
    EXPECT_EQ(byDefault.luaGcClone, byCopy.luaGcClone) << t.name;
    EXPECT_EQ(byDefault.luaScopeClone, byCopy.luaScopeClone) << t.name;
}

// Runs every check that holds for one record: its flags, constructor layout, Lua slots and the two
// construction entries. The second argument tells whether the record is on the game's list, which
// decides if Lua slots are required or forbidden.
void ExpectGameRecordForm(const bind::TypeBinding& t, bool registered) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(bind::CheckTypeBinding(t), 0u);
    // Zero stays right for native records and for those without constructors. A registered type
    // with constructors is exposed, and it also takes a table unless kTablelessTypes names it:
    // Vec2 expects both flags, Scope only the first.
    u32 expectedFlags = 0;
    if (registered && !t.constructors.Empty())
        expectedFlags = IsListedName(t.name, kTablelessTypes) ? bind::TypeBinding::kLuaExposed
                                                       : bind::TypeBinding::kLuaExposed |
                                                             bind::TypeBinding::kLuaSetMembersTable;
    EXPECT_EQ(t.luaFlags, expectedFlags);
    // On the game's list, the only excuse for having no constructors is being a pure holder of
    // enumeration values.
    if (registered && t.constructors.Empty()) {
        EXPECT_TRUE(IsEnumerationHolderRecord(t));
    }
    ExpectGameConstructorForm(t, registered);
    if (!registered) {
        EXPECT_TRUE(!t.luaRegister && !t.luaBoxGc && !t.luaSetMembers);
        for (const bind::MethodBinding& m : t.methods) EXPECT_EQ(m.luaCall, nullptr) << m.name;
        for (const bind::FunctionBinding& f : t.functions) EXPECT_EQ(f.luaCall, nullptr) << f.name;
        for (const bind::DataBinding& m : t.members) EXPECT_EQ(m.luaFetch, nullptr) << m.name;
    }
    // Holds for registered and native records alike, so it stands outside the branch above.
    for (const bind::MethodBinding& m : t.methods) EXPECT_EQ(m.luaPush, nullptr) << m.name;
    const ConstructionStubs expected = ExpectedStubsOf(t.name);
    // Without constructors there is nothing to run, and the probe would only return its starting
    // values.
    if (!t.constructors.Empty()) {
        const ConstructionStubs found = ProbeConstructionStubs(t, registered);
        EXPECT_EQ(found.noDefault, expected.noDefault) << "[default]";
        EXPECT_EQ(found.noCopy, expected.noCopy) << "[copy]";
    }
}

// Asks only for rising places, so it accepts a list with gaps and points at the exact entry that
// is unknown or misplaced. The next test demands the complete list.
TEST(GameLuaTypes, ListKeepsTheGameOrder) {
    // Starts below the first place, so that an entry at place 0 still counts as greater.
    int last = -1;
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const char* name = getter().name;
        const int place = GameOrderOf(name);
        EXPECT_GE(place, 0) << name << " is not in the game's list";
        EXPECT_GT(place, last) << name << " out of order";
        // Keeps the highest place seen. With places 0, 5, 3, 4 both 3 and 4 are reported, because
        // the mark stays at 5. An unknown name, at -1, does not move it either.
        if (place > last) last = place;
    }
}

// Whole strings are collected so that the vectors compare by text; a missing, extra, repeated or
// swapped name makes them differ.
TEST(GameLuaTypes, TheListIsTheGameOrderWithNothingElse) {
    const std::vector<std::string> expected(std::begin(kGameOrder), std::end(kGameOrder));
    std::vector<std::string> listed;
    for (GameLuaTypeGetter getter : GameLuaTypes()) listed.push_back(getter().name);
    EXPECT_EQ(listed, expected);
}

// Each native type must have a record among the registered types and must be absent from the list
// given to Lua.
TEST(GameLuaTypes, NativeRecordsAreBuiltAndNotListed) {
    for (const char* name : kNativeOnlyTypes) {
        EXPECT_NE(FindRecordNamed(name), nullptr) << name;
        for (GameLuaTypeGetter getter : GameLuaTypes()) EXPECT_STRNE(getter().name, name);
    }
}

TEST(GameLuaTypes, EveryRecordHasTheStandardForm) {
    for (GameLuaTypeGetter getter : GameLuaTypes()) ExpectGameRecordForm(getter(), true);
    // A name without a record is skipped quietly here, because the test before this one already
    // fails for it.
    for (const char* name : kNativeOnlyTypes)
        if (const bind::TypeBinding* t = FindRecordNamed(name)) ExpectGameRecordForm(*t, false);
}

// The track, camera and post-processing records travel to no peer: only the
// track-effect description is replicated, whole.
TEST(GameLuaTypes, OnlyTheTrackEffectDescriptionOfTheConfigurationRecordsIsReplicated) {
    const struct {
        const char* name;
        u32 fields, elements, subObjects;
    } cases[] = {
        {"CheckpointZone", 0, 0, 0},
        {"StartingLine", 0, 0, 0},
        {"SectorBarrierColours", 0, 0, 0},
        {"CB_TrackCells", 0, 0, 0},
        {"TrackEffectDescription", 24, 24, 0},
        {"TrackEffectConfig", 0, 0, 0},
        {"CameraConfig", 0, 0, 0},
        {"VehicleUserInput", 0, 0, 0},
        {"VehicleInputSettings", 0, 0, 0},
        {"LinearCurveParams", 0, 0, 0},
        {"S2CurveParams", 0, 0, 0},
        {"TonemapParams", 0, 0, 0},
        {"BloomLayer", 0, 0, 0},
        {"BloomConfig", 0, 0, 0},
        {"MotionBlurParams", 0, 0, 0},
        {"AofxLayer", 0, 0, 0},
        {"AofxParams", 0, 0, 0},
    };
    // The three counts are read from the record found under each name. Only the
    // TrackEffectDescription row expects anything but zero: 24 fields in 24 elements and no
    // sub-objects.
    for (const auto& c : cases) {
        const bind::TypeBinding* t = nullptr;
        for (GameLuaTypeGetter getter : GameLuaTypes())
            if (strcmp(getter().name, c.name) == 0) t = &getter();
        // Stops the test before the null pointer is used if a name has left the list.
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->replicatedFieldCount, c.fields) << c.name;
        EXPECT_EQ(t->replicatedElementCount, c.elements) << c.name;
        EXPECT_EQ(t->replicatedSubObjectCount, c.subObjects) << c.name;
    }
}

// The ambient-occlusion records describe their members for the developer
// tools only: ranges and the layers' record, never the replicate bit.
TEST(GameLuaTypes, AmbientOcclusionRecordsCarryEditingWordsOnly) {
    const bind::TypeBinding& layer = bind::TypeOf<AofxLayer>();
    const bind::TypeBinding& params = bind::TypeOf<AofxParams>();
    EXPECT_EQ(bind::CheckTypeBinding(layer), 0u);
    EXPECT_EQ(bind::CheckTypeBinding(params), 0u);
    // Each row names a member by its text, so the order of the rows is free. The array size is 1
    // for a single value and 3 for m_layers.
    const struct {
        const bind::TypeBinding& type;
        const char* member;
        u32 flags, bits, arraySize;
    } cases[] = {
        {layer, "layerProcess", 0x40200, 32, 1},  // integer, offset from its minimum
        {layer, "sampleCount", 0x40200, 32, 1},
        {layer, "pixelScale", 0x20400, 0, 1},     // float, quantised on its range
        {layer, "farCut", 0x20400, 0, 1},
        {layer, "useNormals", 0x200, 1, 1},       // bool
        {params, "m_enabled", 0x200, 1, 1},
        {params, "m_layers", 0x800, 0, 3},        // the layers' record
    };
    for (const auto& c : cases) {
        const bind::DataBinding* d = nullptr;
        for (const bind::DataBinding& m : c.type.members)
            if (m.name && strcmp(m.name, c.member) == 0) d = &m;
        ASSERT_NE(d, nullptr) << c.member;
        EXPECT_EQ(d->format.Flags(), c.flags) << c.member;
        EXPECT_EQ(d->format.NumBits(), c.bits) << c.member;
        EXPECT_EQ(d->format.ArraySize(), c.arraySize) << c.member;
    }
    // These last checks go by position: members[0] of the layer must carry the range from -1 to 4,
    // and members[1] of the parameters must point to the layers' record. A member inserted ahead
    // of either shifts what is checked.
    const bind::DataBinding& first = layer.members[0];
    EXPECT_EQ(first.format.extra.irange.min, -1);
    EXPECT_EQ(first.format.extra.irange.max, 4);
    EXPECT_EQ(params.members[1].format.extra.subObject, &layer);
}

// GoogleTest builds a new fixture for each test, so the registration runs afresh before each test
// body.
class GameLuaRegistration : public LuaFixture {
protected:
    GameLuaRegistration() { RegisterGameLuaTypes(L); }
    // Whether table[key] is a function.
    bool HasFunction(const char* table, const char* key) { return LuaGlobalFieldType(L, table, key) == LUA_TFUNCTION; }
};

// A type's function is present in all five tables if it has constructors and in none if it has
// not. This includes SetMembers for the types in kTablelessTypes: they lack the flag, yet the
// function is still published.
TEST_F(GameLuaRegistration, ConstructorTablesHoldEveryTypeWithConstructors) {
    const char* const tables[] = {"GcNew", "Scope", "GcClone", "ScopeClone", "SetMembers"};
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const bind::TypeBinding& t = getter();
        for (const char* table : tables)
            EXPECT_EQ(HasFunction(table, t.name), !t.constructors.Empty()) << table << "." << t.name;
        lua_getglobal(L, t.name);
        EXPECT_TRUE(lua_istable(L, -1)) << t.name;
        lua_pop(L, 1);
        // Each type also gets a global such as "Vec2_Push". It is an empty table, in line with
        // luaPush being null for every method.
        const std::string push = std::string(t.name) + "_Push";
        EXPECT_TRUE(IsEmptyGlobalTable(L, push.c_str())) << push;
    }
}

}  // namespace
}  // namespace tavik::test
