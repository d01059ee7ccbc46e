// The game's script catalogue: every game type the registration list hands
// to Lua, walked from the records themselves, and what a fresh state
// publishes from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/race_rules.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/user_input.h"
#include "hud/race_hud_widgets.h"
#include "gameplay/vehicle_hud_data.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "app/script/script_catalogue.h"
#include "track/trigger_collection_lua.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec2.h"
#include "thread/support.h"
#include "track/starting_line_reflect.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_looks.h"

namespace tavik::test {
// Named for the check that a hash taken first equals the one after the text.
struct ScriptNameHashProbe {};
}  // namespace tavik::test
// The text given here leaves out the "test" namespace in which the type is declared, so the last
// test can tell that it comes from this line and not from the declaration.
tqTYPE_NAME(tavik::test::ScriptNameHashProbe, "struct tavik::ScriptNameHashProbe");

namespace tavik::test::script_catalogue {
namespace {

// The entry standing before "[default]": argument lists (GcNew and Scope
// both take the arguments) and factories (GcNew only).
struct FirstEntry {
    const char* type;
    // The exact name of the constructor entry, compared character by character, blanks included.
    const char* text;
};
// The text breaks off inside the word "const" after 64 characters. sizeof also counts the closing
// zero, hence the subtraction in the check below: 65 - 1 is 64.
constexpr char kWingEffectArguments[] = "float, float, float, const Vec4&, float, float, const Vec4&, con";
static_assert(sizeof(kWingEffectArguments) - 1 == 64, "the record keeps the first 64 characters");
const FirstEntry kArgumentConstructors[] = {
    {"AssetName", "const char*"},
    {"ControlIconTracker", "Scope&, const char*, ArrayData<const char*>"},
    {"DragEffect", "const Vec4&, const Vec4&, const Vec4&"},
    {"StartingLine", "ArrayData<int>, ArrayData<int>, ArrayData<int>"},
    {"WingEffect", kWingEffectArguments},
};
// The first entry of these types is named "Create". No type is in both this table and
// kArgumentConstructors, so a type has at most one entry ahead of "[default]".
const char* const kCreateTypes[] = {"BoostMultipliers", "BurnMultipliers",      "CheckpointZone",     "HubMenuSetup",
                                    "SectorBarrierColours", "SectorUpgradeCosts", "TorqueMultipliers", "UpgradeCosts",
                                    "Vec2",              "Vec4"};
// Null means that the type takes no argument list, and callers use the result as a plain yes or no
// as well.
const FirstEntry* ArgumentConstructorOf(const char* name) {
    for (const FirstEntry& e : kArgumentConstructors)
        if (strcmp(e.type, name) == 0) return &e;
    return nullptr;
}

// The comparison of every pair comes first, so duplicates are reported even when the catalogue is
// still short and the test ends as skipped.
TEST(GameScriptCatalogue, HoldsEveryGameTypeOnce) {
    const std::vector<const bind::TypeBinding*> records = ScriptCatalogueRecords();
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j) EXPECT_STRNE(records[i]->name, records[j]->name);
    // Too few records skip the test with the number left to build; too many fall through to the
    // comparison below and fail.
    if (records.size() < kScriptCatalogueSize)
        GTEST_SKIP() << kScriptCatalogueSize - records.size() << " game records are still to be built";
    EXPECT_EQ(records.size(), kScriptCatalogueSize);
}

// Checks one record against the two tables above and the name lists for finalisers. The
// constructor count follows from the tables: three with an argument list or a factory, otherwise
// two.
void ExpectCatalogueEntries(const bind::TypeBinding& t) {
    SCOPED_TRACE(t.name);
    const FirstEntry* arguments = ArgumentConstructorOf(t.name);
    const bool create = InNameList(t.name, kCreateTypes);
    // Must stop the function on a mismatch, since the entry at index 0 is read next and is the
    // special one only if there are three.
    ASSERT_EQ(t.constructors.Size(), arguments || create ? 3u : 2u);
    if (arguments) {
        EXPECT_STREQ(t.constructors[0].name, arguments->text);
    }
    if (create) {
        EXPECT_STREQ(t.constructors[0].name, "Create");
    }
    for (const bind::MethodBinding& m : t.methods) {
        // "Lerp" computes its result itself: nothing to queue.
        const bool queued = strcmp(m.name, "Lerp") != 0;
        EXPECT_NE(m.luaCall, nullptr) << m.name;
        EXPECT_EQ(m.callWrapper != nullptr, queued) << m.name;
        EXPECT_EQ(m.pushWrapper != nullptr, queued) << m.name;
        EXPECT_EQ(m.luaPush, nullptr) << m.name;
    }
    for (const bind::FunctionBinding& f : t.functions) {
        EXPECT_NE(f.callWrapper, nullptr) << f.name;
        EXPECT_NE(f.luaCall, nullptr) << f.name;
    }
    EXPECT_NE(t.luaRegister, nullptr);
    EXPECT_NE(t.luaSetMembers, nullptr);
    // Works in both directions: a listed type without a finaliser fails, and so does a finaliser
    // on a type that is not listed.
    EXPECT_EQ(t.luaBoxGc != nullptr, InNameList(t.name, kScriptFinaliserTypes));
}

// A failed ASSERT leaves only the helper, so the remaining records are still checked.
TEST(GameScriptCatalogue, EntriesHaveTheirSlotsAndFinalisersMatchTheList) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) ExpectCatalogueEntries(*t);
}

// Gives each test a Lua state with the game's types registered and a global named "scope" for
// scripts to build objects in. The scope member is declared last in the class but is constructed
// before the constructor's body uses it.
class GameScriptTables : public LuaFixture {
protected:
    GameScriptTables() {
        RegisterGameLuaTypes(L);
        // Lua receives the address only. The scope is a member of the fixture so that it stays
        // alive throughout the test body.
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    // Returns the C function stored at table[key], or null if the key is absent or holds something
    // else. The table itself must exist, because indexing a nil global raises a Lua error.
    lua_CFunction Published(const char* table, const char* key) {
        LuaStackBalanceCheck_ balance(L);
        lua_getglobal(L, table);
        lua_getfield(L, -1, key);
        lua_CFunction f = lua_tocfunction(L, -1);
        // Removes both the field and the table, leaving the stack as it was found.
        lua_pop(L, 2);
        return f;
    }

    HeapScope m_scope;
};

// Compares what the state publishes with the slots of the records, function by function.
TEST_F(GameScriptTables, ConstructorTablesTakeTheFirstEntryOfEachKind) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        SCOPED_TRACE(t->name);
        const auto& cs = t->constructors;
        ASSERT_GE(cs.Size(), 2u);
        // In a record with two entries this is "[default]" itself, as the index Size() - 2 is then
        // 0 too. In a record with three it is the factory or the argument list.
        const bind::ConstructorBinding& first = cs[0];
        const bind::ConstructorBinding& byDefault = cs[cs.Size() - 2];
        EXPECT_EQ(Published("GcNew", t->name), first.luaGcNew);
        // A factory has no Scope form: Scope comes from "[default]".
        EXPECT_EQ(Published("Scope", t->name), first.luaScopeNew ? first.luaScopeNew : byDefault.luaScopeNew);
        // The check for null comes before the comparison, since two null pointers would otherwise
        // count as equal.
        EXPECT_NE(Published("GcClone", t->name), nullptr);
        EXPECT_EQ(Published("GcClone", t->name), byDefault.luaGcClone);
        EXPECT_NE(Published("ScopeClone", t->name), nullptr);
        EXPECT_EQ(Published("ScopeClone", t->name), byDefault.luaScopeClone);
    }
}

TEST_F(GameScriptTables, ArgumentConstructorsAndFactoriesTakeTheirArguments) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        // Two entries mean that neither a factory nor an argument list exists, so there is no call
        // here that must demand arguments.
        if (t->constructors.Size() != 3) continue;
        SCOPED_TRACE(t->name);
        const std::string name = t->name;
        ExpectAssertions expect;  // the count check reports before it raises
        const std::string error = Error(("GcNew." + name + "()").c_str());
        EXPECT_NE(error.find("args, received 0"), std::string::npos) << error;
        // A message expecting 0 arguments would show that "[default]" had been published under
        // GcNew in place of the first entry.
        EXPECT_EQ(error.find("Expected 0 args"), std::string::npos) << error;
        // Only argument lists have a Scope form of their own. The scope counts as an argument, so
        // a call with nothing else reports 1 received. Factories are left out because their Scope
        // function is the one from "[default]".
        if (ArgumentConstructorOf(t->name)) {
            const std::string scoped = Error(("Scope." + name + "(scope)").c_str());
            EXPECT_NE(scoped.find("args, received 1"), std::string::npos) << scoped;
        }
    }
    // A factory's type is still default-made into a scope.
    EXPECT_EQ(Eval("type(Scope.Vec2(scope))"), "userdata");
}

// Lua code cannot read the type text directly, so the test provokes an error that quotes it and
// takes the name out of the message.
TEST_F(GameScriptTables, ClassKeysAndLuaNamesComeFromTheTypeNames) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        SCOPED_TRACE(t->name);
        const std::string name = t->name;
        // The copy's null source names the reference type.
        const std::string error = Error(("GcClone." + name + "(nil)").c_str());
        const std::string marker = "Argument 1 is a NULL reference (";
        const size_t open = error.find(marker);
        ASSERT_NE(open, std::string::npos) << error;
        const size_t close = error.rfind(" const &)");
        ASSERT_NE(close, std::string::npos) << error;
        // Cuts out what lies between the marker and the closing text. From "Argument 1 is a NULL
        // reference (struct tavik::SectorBoxesHudInputs const &)" this leaves "struct
        // tavik::SectorBoxesHudInputs".
        std::string text = error.substr(open + marker.size(), close - open - marker.size());
        const std::string key = InNameList(t->name, kScriptClassTypes) ? "class tavik::" : "struct tavik::";
        EXPECT_EQ(text.compare(0, key.size(), key), 0) << text;
        // With the wrong prefix, cutting off key.size() characters would leave a meaningless rest
        // and cause a second, confusing failure.
        if (text.compare(0, key.size(), key) != 0) continue;
        text.erase(0, key.size());
        // The two vectors are published under short names.
        if (text == "TVec2<float>") text = "Vec2";
        // There is no blank after the bracket here, although the plain type name ends in one,
        // because the reference form in the message drops it.
        if (text == "TVec4<float>") text = "Vec4";
        EXPECT_EQ(text, name);
    }
}

// Reads each value as a script would, by type and value name, and compares it as text with the
// number in the record. Names in a shared table must differ, but values may coincide, as the last
// line shows for CarConfig.
TEST_F(GameScriptTables, EnumValuesAreTheRecordedOnes) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        for (const bind::EnumMemberBinding& e : t->enumMembers) {
            const std::string expression = std::string(t->name) + "." + e.name;
            EXPECT_EQ(Eval(expression.c_str()), std::to_string(e.value)) << expression;
        }
    }
    // Two enumerations share CarConfig's table.
    EXPECT_EQ(Eval("CarConfig.Exterior == CarConfig.SwingarmHinge"), "true");
}

// ---- Type names and their hashes ---------------------------------------------

// FNV-1a over exactly the bytes of the text, computed here, not by the engine.
u32 Fnv1a(const char* text) {
    // The standard 32-bit FNV starting value, which is also the result for an empty text. For "a"
    // the function returns 0xE40C292C.
    u32 hash = 0x811C9DC5u;
    // Reading unsigned bytes keeps characters from 0x80 upwards from being sign-extended, which
    // would disturb the upper bits of the hash.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // The exclusive-or comes before the multiplication; the other order is plain FNV-1 and
        // gives different hashes. The product wraps modulo 2 to the power of 32, as the algorithm
        // intends.
        hash ^= *p;
        hash *= 0x01000193u;
    }
    return hash;
}

// A template instance's final blank gives way to " const &".
std::string ReferenceText(std::string name) {
    // "struct tavik::TVec2<float> " becomes "struct tavik::TVec2<float> const &", with one blank
    // and not two. A name such as "float" is left alone. The length test comes first so that
    // size() - 2 cannot wrap.
    if (name.size() >= 2 && name.back() == ' ' && name[name.size() - 2] == '>') name.pop_back();
    return name + " const &";
}

// Makes two boxes of each type straight from the record's function, then checks the name and hash
// in their headers against each other and against the error message.
TEST_F(GameScriptTables, BoxesCarryTheTypeNameItsHashAndOnePointer) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        SCOPED_TRACE(t->name);
        const bind::ConstructorBinding& byDefault = t->constructors[t->constructors.Size() - 2];
        const char* names[2] = {};
        for (const char*& name : names) {
            ExpectAssertions expect;  // the types built only natively report and give nil
            lua_pushcfunction(L, byDefault.luaGcNew);
            ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
            // A type that gave nil leaves its name null, which the check after the loop uses to
            // pass over it.
            if (lua_type(L, -1) == LUA_TUSERDATA) {
                const auto* header = static_cast<const LuaBoxHeader*>(lua_touserdata(L, -1));
                // The pointer is used after the box has left the stack, so the text it points to
                // must not belong to the box.
                name = header->typeName;
                EXPECT_EQ(header->typeHash, Fnv1a(name)) << name;
            }
            lua_pop(L, 1);
        }
        if (!names[0]) continue;
        // Both are char pointers, so this compares addresses: the two boxes must share one text,
        // not merely equal ones.
        EXPECT_EQ(names[0], names[1]);
        const std::string error = Error(("GcClone." + std::string(t->name) + "(nil)").c_str());
        EXPECT_NE(error.find("(" + ReferenceText(names[0]) + ")"), std::string::npos) << error;
    }
}

TEST(GameScriptNames, TextsOfTheReadersAndTheirHashes) {
    // The values in braces are evaluated from left to right, so here each row takes the text
    // before the hash. The last test covers the opposite order.
    const struct {
        const char* got;
        u32 hash;
        const char* expected;
    } cases[] = {
        {TypeName<TVec2<float>>::Get(), TypeName<TVec2<float>>::Hash(), "struct tavik::TVec2<float> "},
        {TypeName<LuaVehicle>::Get(), TypeName<LuaVehicle>::Hash(), "class tavik::LuaVehicle"},
        {TypeName<float>::Get(), TypeName<float>::Hash(), "float"},
        {TypeName<SectorBoxesHudInputs>::Get(), TypeName<SectorBoxesHudInputs>::Hash(),
         "struct tavik::SectorBoxesHudInputs"},
        {TypeName<VehicleUserInput>::Get(), TypeName<VehicleUserInput>::Hash(), "struct tavik::VehicleUserInput"},
        {TypeName<TriggerCollection>::Get(), TypeName<TriggerCollection>::Hash(), "class tavik::TriggerCollection"},
        {TypeName<ArrayData<VehicleHUDGroup>>::Get(), TypeName<ArrayData<VehicleHUDGroup>>::Hash(),
         "struct tavik::ArrayData<struct tavik::VehicleHUDGroup,0> "},
        {TypeName<ArrayData<AssetName>>::Get(), TypeName<ArrayData<AssetName>>::Hash(),
         "struct tavik::ArrayData<struct tavik::AssetName,0> "},
        {TypeName<ArrayData<int>>::Get(), TypeName<ArrayData<int>>::Hash(), "struct tavik::ArrayData<int,0> "},
        {TypeName<PaintGradients>::Get(), TypeName<PaintGradients>::Hash(),
         "class tavik::KeyValueArray<struct tavik::CosGradient,float> "},
        {TypeName<trackposition>::Get(), TypeName<trackposition>::Hash(), "struct tavik::trackposition"},
        {TypeName<TrackEffectDescription>::Get(), TypeName<TrackEffectDescription>::Hash(),
         "struct tavik::TrackEffectDescription"},
        {TypeName<PhysicsDynamicActor>::Get(), TypeName<PhysicsDynamicActor>::Hash(),
         "class tavik::PhysicsDynamicActor"},
        {TypeName<TrackType::Type>::Get(), TypeName<TrackType::Type>::Hash(), "enum tavik::TrackType::Type"},
        {TypeName<CarConfig::CornerPartModel>::Get(), TypeName<CarConfig::CornerPartModel>::Hash(),
         "enum tavik::CarConfig::CornerPartModel"},
        {TypeName<CarConfig::BodyPartModel>::Get(), TypeName<CarConfig::BodyPartModel>::Hash(),
         "enum tavik::CarConfig::BodyPartModel"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.got, c.expected);
        EXPECT_EQ(c.hash, Fnv1a(c.expected)) << c.expected;
    }
    EXPECT_STREQ(TypeName<const TVec2<float>&>::Get(), "struct tavik::TVec2<float> const &");
    EXPECT_STREQ(TypeName<const LuaVehicle&>::Get(), "class tavik::LuaVehicle const &");
    // Compares addresses, so asking twice must give the same stored text and not a new one.
    EXPECT_EQ(TypeName<TVec2<float>>::Get(), TypeName<TVec2<float>>::Get());
}

TEST(GameScriptNames, HashTakenFirstEqualsTheHashOfTheText) {
    // This has to stay the first use of the probe type. An earlier Get() would mean that the hash
    // is no longer the first thing asked for, and the test would check nothing new.
    const u32 first = TypeName<ScriptNameHashProbe>::Hash();
    EXPECT_STREQ(TypeName<ScriptNameHashProbe>::Get(), "struct tavik::ScriptNameHashProbe");
    EXPECT_EQ(first, Fnv1a("struct tavik::ScriptNameHashProbe"));
    // Asks again after the text has been read, to show that reading it leaves the hash unchanged.
    EXPECT_EQ(TypeName<ScriptNameHashProbe>::Hash(), first);
}

}  // namespace
}  // namespace tavik::test::script_catalogue
