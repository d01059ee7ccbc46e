// Scripts making, copying and filling track-effect descriptions and the
// track-effect tuning.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gameplay/track_effect_lua.h"
#include "lua/lua_support.h"
#include "member_rows.h"

namespace tavik::test {
namespace {

// The constructor adds the track-effect types to the Lua state L, so that scripts can use GcNew,
// GcClone, SetMembers and Scope on them. Registration belongs to one state: a test that calls Open
// must register again before it runs a script.
class TrackEffectLua : public LuaFixture {
public:
    TrackEffectLua() { RegisterTrackEffectLuaTypes(L); }

    template <class T>
    T* Global(const char* name) {
        // The global is pushed, read at index -1 and popped, so the stack ends as it began. The
        // object still belongs to Lua: the pointer holds only while the script's global keeps it
        // from being collected.
        lua_getglobal(L, name);
        T* object = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        return object;
    }
};

TEST_F(TrackEffectLua, RecordsCarryTheirGlue) {
    for (const bind::TypeBinding* t : {&LuaRecord<TrackEffectDescription>::Get(), &LuaRecord<TrackEffectConfig>::Get()}) {
        SCOPED_TRACE(t->name);
        EXPECT_EQ(t->luaFlags, 10u);
        EXPECT_NE(t->luaRegister, nullptr);
        EXPECT_NE(t->luaSetMembers, nullptr);
        ASSERT_EQ(t->constructors.Size(), 2u);
        const bind::ConstructorBinding& byDefault = t->constructors[0];
        const bind::ConstructorBinding& copy = t->constructors[1];
        EXPECT_NE(byDefault.luaGcNew, nullptr);
        EXPECT_NE(byDefault.luaScopeNew, nullptr);
        // "[copy]" holds the clone entries in all four places.
        EXPECT_NE(copy.luaGcClone, nullptr);
        EXPECT_NE(copy.luaScopeClone, nullptr);
        EXPECT_EQ(copy.luaGcNew, copy.luaGcClone);
        EXPECT_EQ(copy.luaScopeNew, copy.luaScopeClone);
        EXPECT_EQ(byDefault.luaGcClone, copy.luaGcClone);
    }
    // Only the description owns storage (its icon name) for a box to release.
    EXPECT_NE(LuaRecord<TrackEffectDescription>::Get().luaBoxGc, nullptr);
    EXPECT_EQ(LuaRecord<TrackEffectConfig>::Get().luaBoxGc, nullptr);

    // Every member of both records has its reader.
    for (const bind::TypeBinding* t : {&LuaRecord<TrackEffectDescription>::Get(), &LuaRecord<TrackEffectConfig>::Get()})
        for (const bind::DataBinding& d : t->members) EXPECT_NE(d.luaFetch, nullptr) << t->name << "::" << d.name;
}

// The icon name lives in the heap: a collected box releases it, a pointer
// userdata (whose object belongs to its scope) has no finaliser.
TEST_F(TrackEffectLua, BoxesReleaseTheIconNameAndPointersDoNot) {
    Run("d = GcNew.TrackEffectDescription(); SetMembers.TrackEffectDescription(d, {iconTexture = string.rep('i', 64)})");
    lua_getglobal(L, "d");
    auto* header = static_cast<LuaBoxHeader*>(lua_touserdata(L, -1));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->object, nullptr);
    EXPECT_EQ(static_cast<TrackEffectDescription*>(header->object)->iconTexture.length(), 64u);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, -1, "__gc");
    EXPECT_EQ(lua_tocfunction(L, -1), LuaRecord<TrackEffectDescription>::Get().luaBoxGc);
    lua_pop(L, 3);

    TrackEffectDescription owned;
    // Lua gets only a pointer to an object on the C++ stack. With a finaliser on it, the name
    // would be released once by the collector and again when owned goes out of scope.
    LuaPushPointer(L, &owned);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, -1, "__gc");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 3);
    // The first collection after the last reference is gone runs the finaliser, the second frees
    // the userdata itself. Doing it here makes the release happen inside this test.
    Run("d = nil; collectgarbage(); collectgarbage()");
}

// A row can carry both an error and a check, for scripts that do part of their work before they
// fail. The check gets the fixture so that it can read the script's globals.
struct LuaCase {
    const char* what;
    const char* script;
    const char* error;  // a part of the error the script raises; null when it runs
    int reports;        // assertion reports expected
    std::function<void(TrackEffectLua&)> check;
};

// Only the members named change; compared member by member through the records.
void ExpectConfig(const TrackEffectConfig& got, const std::function<void(TrackEffectConfig&)>& change) {
    // The expected tuning is a default one with the change applied, so a script that writes one
    // member too many fails as surely as one that misses its own. Comparing raw bytes works
    // because the tuning owns no storage.
    TrackEffectConfig expected;
    change(expected);
    EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0);
}

TEST_F(TrackEffectLua, ScriptsMakeCopyAndFillTheRecords) {
    const auto config = [](TrackEffectLua& f) { return f.Global<TrackEffectConfig>("c"); };
    // Fills spawnTime from the front and leaves the rest at the defaults: {1, 2, 3} sets entries 0
    // to 2.
    const auto times = [](std::vector<float> values) {
        return [values](TrackEffectConfig& c) {
            u32 i = 0;
            for (float v : values) c.spawnTime[i++] = v;
        };
    };
    // The clone from a partial table expects 28 reports: 29 members less the one it names. {[0] =
    // 1, 2, 3} puts 1 at key 0, 2 at key 1 and 3 at key 2, and must give the same array as {1, 2,
    // 3}, which starts at key 1. Of twelve times given for nine shapes, the first nine are kept.
    const LuaCase cases[] = {
        {"defaults", "d = GcNew.TrackEffectDescription()", nullptr, 0,
         [](TrackEffectLua& f) {
             const TrackEffectDescription* d = f.Global<TrackEffectDescription>("d");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->shapeType, TrackEffectShape::PadCentered);
             EXPECT_EQ(d->energyCost, 25.0f);
         }},
        {"an argument too many", "d = GcNew.TrackEffectDescription(1)", "Expected 0 args, received 1", 1, nullptr},
        {"a clone from a partial table", "c = GcClone.TrackEffectConfig({giveRate = 3})", nullptr, 28,
         [&](TrackEffectLua& f) { ExpectConfig(*config(f), [](TrackEffectConfig& c) { c.giveRate = 3; }); }},
        {"only the member named", "d = GcNew.TrackEffectDescription(); SetMembers.TrackEffectDescription(d, {cooldown = 4})",
         nullptr, 0,
         [](TrackEffectLua& f) {
             TrackEffectDescription expected;
             expected.cooldown = 4.0f;
             const bind::TypeBinding& t = bind::TypeOf<TrackEffectDescription>();
             // The description holds its icon name on the heap, so two equal ones can differ in
             // their raw bytes. Images built through the type binding are compared instead.
             const MemberImage got(f.Global<TrackEffectDescription>("d"), t), want(&expected, t);
             EXPECT_EQ(memcmp(got.words, want.words, sizeof got.words), 0);
         }},
        {"a number for the table", "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, 5)",
         "This type does not support conversion from a table", 0, nullptr},
        {"no scope", "Scope.TrackEffectDescription(nil)", "Argument 1 is a NULL reference (class tavik::Scope &)", 0,
         nullptr},
        {"0-based times", "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, {spawnTime = {[0] = 1, 2, 3}})",
         nullptr, 0, [&](TrackEffectLua& f) { ExpectConfig(*config(f), times({1, 2, 3})); }},
        {"1-based times", "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, {spawnTime = {1, 2, 3}})",
         nullptr, 0, [&](TrackEffectLua& f) { ExpectConfig(*config(f), times({1, 2, 3})); }},
        {"more times than shapes",
         "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, {spawnTime = {1,2,3,4,5,6,7,8,9,10,11,12}})",
         nullptr, 0, [&](TrackEffectLua& f) { ExpectConfig(*config(f), times({1, 2, 3, 4, 5, 6, 7, 8, 9})); }},
        {"a nil array", "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, {spawnTime = nil, giveRate = 2})",
         nullptr, 0, [&](TrackEffectLua& f) { ExpectConfig(*config(f), [](TrackEffectConfig& c) { c.giveRate = 2; }); }},
        {"an effect type's low byte",
         "d = GcNew.TrackEffectDescription(); SetMembers.TrackEffectDescription(d, {effectType = 300, shapeType = 6.9})",
         nullptr, 0,
         [](TrackEffectLua& f) {
             // Only the low byte is kept: 300 is 256 + 44, so the type reads 44. The fraction of
             // 6.9 is no error either.
             EXPECT_EQ(u8(f.Global<TrackEffectDescription>("d")->effectType), 44);
             EXPECT_EQ(f.Global<TrackEffectDescription>("d")->shapeType, TrackEffectShape::CurvingBeam);
         }},
        {"an effect type that is text",
         "d = GcNew.TrackEffectDescription(); SetMembers.TrackEffectDescription(d, {effectType = 'x'})",
         "Expected enum tavik::TrackEffect::Type, received string", 0, nullptr},
        // Mended: a value that is not a table leaves the array as it was.
        {"times that are not a table",
         "c = GcNew.TrackEffectConfig(); SetMembers.TrackEffectConfig(c, {spawnTime = {4}}); "
         "SetMembers.TrackEffectConfig(c, {spawnTime = 5})",
         "Expected table", 0, [&](TrackEffectLua& f) { ExpectConfig(*config(f), times({4})); }},
        // Mended: a table as the target stops the call with the reason.
        {"a table as the target", "SetMembers.TrackEffectConfig({}, {giveRate = 1})",
         "if a scratch scope is provided", 1, nullptr},
    };
    for (const LuaCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state keeps the globals c and d of one case from reaching the next. The types
        // have to be registered anew in it.
        Open(nullptr);
        RegisterTrackEffectLuaTypes(L);
        // Made after registration and before the script, so it counts the script's own assertion
        // reports.
        ExpectAssertions reported;
        const std::string error = Error(c.script);
        if (c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(reported.Count(), c.reports);
        // This runs after a failed script too: the case that sets spawnTime to 5 checks that the
        // earlier {4} is still there.
        if (c.check) c.check(*this);
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

// A table naming all 29 members fills all of them, by name.
TEST_F(TrackEffectLua, AFullTableFillsEveryMember) {
    std::string script = "c = GcClone.TrackEffectConfig({";
    TrackEffectConfig expected;
    // Values count up from 100, so no two members share one and a value stored in the wrong place
    // is noticed.
    float next = 100.0f;
    const bind::TypeBinding& t = bind::TypeOf<TrackEffectConfig>();
    for (const bind::DataBinding& d : t.members) {
        script += std::string(d.name) + " = ";
        // Name and offset both come from the binding, so a member added to the record is covered
        // without a change here, provided it is an array of nine floats, a u32 or a float.
        unsigned char* at = reinterpret_cast<unsigned char*>(&expected) + d.offset;
        if (d.size == 36) {
            script += "{";
            for (u32 i = 0; i < 9; ++i) {
                const float v = next++;
                memcpy(at + 4 * i, &v, 4);
                script += std::to_string(int(v)) + ",";
            }
            script += "}";
        } else if (d.primitive == bind::DataBinding::U32) {
            // An integer member needs the integer's own bits: 100 as a u32 and 100.0f differ in
            // memory.
            const u32 v = u32(next++);
            memcpy(at, &v, 4);
            script += std::to_string(v);
        } else {
            const float v = next++;
            memcpy(at, &v, 4);
            // Whole numbers this small are exact as floats, so printing them as int loses nothing
            // and the parsed value matches byte for byte.
            script += std::to_string(int(v));
        }
        script += ", ";
    }
    script += "})";
    Run(script.c_str());
    const TrackEffectConfig* got = Global<TrackEffectConfig>("c");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(memcmp(got, &expected, sizeof expected), 0);
}

}  // namespace
}  // namespace tavik::test
