// How the script glue turns a Lua value into the address of a game object:
// the nullable, strict and core readers side by side on one table of values,
// and the physics handles that scripts may hold but never copy.
#include <gtest/gtest.h>

#include <string>

#include "camera/camera_config.h"
#include "gameplay/boost_params.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "track/trigger_collection_lua.h"
#include "tavik/core/alloc/scope_reflect.h"

namespace tavik::test::script_pointer_readers {
namespace {

using Reader = void* (*)(lua_State* L, int index, int luaType, LuaErrorSink sink);
// Gives the three pointer readers one signature, so that a single table of Lua values can be run
// through each of them. Read evaluates an expression and hands the value to RunRead, which calls
// the chosen reader inside a protected call; a ReadCall on the C++ stack carries the reader in and
// the pointer out. The outcome is either an error text or an address, which the tests compare with
// the object they placed behind the global. This first form drops the sink, since its reader takes
// none.
template <class T>
void* Nullable(lua_State* L, int index, int luaType, LuaErrorSink) {
    return FetchLuaPointer<T>(L, index, luaType);
}
template <class T>
void* Strict(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    return FetchLuaStrictPointer<T>(L, index, luaType, sink);
}
template <class T>
void* Core(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    return internal::FetchLuaUserdataCore<T>(L, index, luaType, sink);
}

// Filled partly by Read and partly by RunRead, which reaches it through a light userdata upvalue.
// If the reader raises, the last two fields keep their starting values.
struct ReadCall {
    Reader reader;
    LuaErrorSink sink;
    void* result;
    int depthChange;
};
int RunRead(lua_State* L) {
    auto* call = static_cast<ReadCall*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int top = lua_gettop(L);
    // A raised Lua error leaves the function here and surfaces as the failed lua_pcall in Read.
    call->result = call->reader(L, 1, lua_type(L, 1), call->sink);
    call->depthChange = lua_gettop(L) - top;
    return 0;
}

// Sets up one global for each way a script can hold an object: boxes, which contain it, handles,
// which point to a typed C++ object, and a bare light userdata with no type at all.
class ScriptPointerReaders : public LuaFixture {
protected:
    ScriptPointerReaders() {
        RegisterGameLuaTypes(L);
        Run("box_boost = GcNew.BoostParams() box_camera = GcNew.CameraConfig()");
        SetPointer("handle_camera", &m_camera);
        // Deliberately the address of a BoostParams: asked for a CameraConfig, the readers still
        // hand it back, as there is no type to compare.
        lua_pushlightuserdata(L, &m_boost);
        lua_setglobal(L, "light");
        LuaNewBox<PhysicsDynamicActor>(L);  // never built: nothing reads it
        lua_setglobal(L, "actor_box");
        LuaPushPointer(L, reinterpret_cast<PhysicsDynamicActor*>(&m_actorStandIn));
        lua_setglobal(L, "actor_handle");
    }
    template <class T>
    void SetPointer(const char* global, T* object) {
        LuaPushPointer(L, object);
        lua_setglobal(L, global);
    }
    // The object inside the box held by global.
    void* BoxObject(const char* global) {
        lua_getglobal(L, global);
        // The pointer outlives the pop below because the global still refers to the box and keeps
        // it from being collected.
        void* object = static_cast<LuaBoxHeader*>(lua_touserdata(L, -1))->object;
        lua_pop(L, 1);
        return object;
    }
    // Reads the value of expression; the error text, or "" with *result set.
    std::string Read(Reader reader, const char* expression, void** result, LuaErrorSink sink = nullptr) {
        const int top = lua_gettop(L);
        ReadCall call{reader, sink, nullptr, 0};
        lua_pushlightuserdata(L, &call);
        // Pushed before the chunk so that it ends up beneath the chunk's result: the stack goes
        // from closure, chunk to closure, value, and the second lua_pcall then calls the closure
        // with that value as its one argument.
        lua_pushcclosure(L, &RunRead, 1);
        const std::string source = std::string("return ") + expression;
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || lua_pcall(L, 1, 0, 0) != 0) {
            // Copied before the stack is cut back, since the text belongs to Lua and may be
            // collected once it is off the stack. The cut also removes the closure, which is still
            // there if loading or running the chunk failed.
            std::string message = lua_tostring(L, -1);
            lua_settop(L, top);
            return message;
        }
        EXPECT_EQ(lua_gettop(L), top) << expression;
        EXPECT_EQ(call.depthChange, 0) << expression;
        *result = call.result;
        return "";
    }

    CameraConfig m_camera;
    BoostParams m_boost;
    u64 m_actorStandIn[4] = {};
};

constexpr const char* kUnknown = "Unknown userdata type";
// Stops at the bracket, and since the texts are matched with find, whatever follows it is not
// compared.
constexpr const char* kFromBoost = "Expected struct tavik::CameraConfig, received struct tavik::BoostParams (";

TEST_F(ScriptPointerReaders, EachFormOnEachKindOfValue) {
    // The values double as indices into the wanted array below, so the two must keep the same
    // order.
    enum Want { kError, kNull, kBox, kHandle, kLight };
    struct Expect {
        Want want;
        const char* error;
    };
    const struct {
        const char* expression;
        Expect nullable, strict, core;
    } cases[] = {
        {"nil",
         {kNull, nullptr},
         {kError, "Expected struct tavik::CameraConfig, received nil ((null))"},
         {kError, kUnknown}},
        {"'text'",
         {kError, "Expected struct tavik::CameraConfig, received string (text)"},
         {kError, "Expected struct tavik::CameraConfig, received string (text)"},
         {kError, kUnknown}},
        {"{}", {kError, "received table"}, {kError, "received table"}, {kError, kUnknown}},
        // Another library's userdata, with a metatable of its own.
        {"io.stdout", {kError, kUnknown}, {kError, kUnknown}, {kError, kUnknown}},
        {"box_boost", {kError, kFromBoost}, {kError, kFromBoost}, {kError, kFromBoost}},
        {"box_camera", {kBox, nullptr}, {kBox, nullptr}, {kBox, nullptr}},
        {"handle_camera", {kHandle, nullptr}, {kHandle, nullptr}, {kHandle, nullptr}},
        // A light userdata carries no type: taken as it is, whatever it holds.
        {"light", {kLight, nullptr}, {kLight, nullptr}, {kLight, nullptr}},
    };
    const Reader readers[] = {&Nullable<CameraConfig>, &Strict<CameraConfig>, &Core<CameraConfig>};
    for (const auto& c : cases) {
        // Same order as readers: form picks the reader and its expectation together.
        const Expect expects[] = {c.nullable, c.strict, c.core};
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(c.expression) + " form " + std::to_string(form));
            void* got = nullptr;
            const std::string error = Read(readers[form], c.expression, &got);
            const Expect& e = expects[form];
            if (e.want == kError) {
                EXPECT_NE(error.find(e.error), std::string::npos) << error;
                // Leaves before got is compared, because Read does not set it when there is an
                // error.
                continue;
            }
            ASSERT_EQ(error, "");
            void* const wanted[] = {nullptr, nullptr, BoxObject("box_camera"), &m_camera, &m_boost};
            EXPECT_EQ(got, wanted[e.want]);
        }
    }
}

TEST_F(ScriptPointerReaders, ListedCompatibleTypesPassAndEqualHashesOfOtherNamesDoNot) {
    LuaPushPointer(L, &m_boost);
    const u32 cameraHash = TypeName<CameraConfig>::Hash();
    // The list points to cameraHash and the handle's header points to the list, so both locals
    // have to outlive the read.
    const TypeHashList compatible{1, &cameraHash};
    static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->compatible = &compatible;
    lua_setglobal(L, "boost_as_camera");
    void* got = nullptr;
    EXPECT_EQ(Read(&Nullable<CameraConfig>, "boost_as_camera", &got), "");
    // The address comes back unchanged: a listed type is accepted as it is, without any
    // conversion.
    EXPECT_EQ(got, &m_boost);

    LuaPushPointer(L, &m_camera);
    // Only the name is replaced, so the hash still equals that of CameraConfig. The comparison of
    // names is what then tells the two apart, with an assertion as well as an error.
    static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->typeName = "struct tavik::CameraImpostor";
    lua_setglobal(L, "impostor");
    ExpectAssertions expect;
    const std::string error = Read(&Nullable<CameraConfig>, "impostor", &got);
    EXPECT_NE(error.find("received struct tavik::CameraImpostor"), std::string::npos) << error;
    EXPECT_TRUE(expect.Saw("0==strcmp(typeName,expectedName)"));
}

// A report that the sink's handler lets pass gives null, never the object of
// another type, and leaves the stack as it was.
TEST_F(ScriptPointerReaders, ReportsThatGoOnGiveNull) {
    LuaRetryPoint retry;
    // One answer for each of the three expressions, each of which makes one report.
    errors.answers = {1, 1, 1};
    void* got = &m_camera;
    for (const char* expression : {"box_boost", "io.stdout", "nil"}) {
        // Set to a real address again each time, so that the null checked below must have come
        // from this read and not from the one before. The stack depth is checked inside Read.
        got = &m_camera;
        EXPECT_EQ(Read(&Core<CameraConfig>, expression, &got, &retry), "") << expression;
        EXPECT_EQ(got, nullptr) << expression;
    }
    // Stops the test if a report is missing, as the lines below index the messages.
    ASSERT_EQ(errors.Calls(), 3);
    EXPECT_NE(errors.messages[0].find(kFromBoost), std::string::npos);
    EXPECT_EQ(errors.messages[1], kUnknown);
    EXPECT_EQ(errors.messages[2], kUnknown);
}

// A handle passes and a box of the very same type is refused as unknown, by the core reader too.
// Handles to other types are still turned away by name, while a light userdata passes here as it
// does for any other type.
TEST_F(ScriptPointerReaders, PhysicsActorsAreTakenAsHandlesOnly) {
    void* got = nullptr;
    EXPECT_EQ(Read(&Nullable<PhysicsDynamicActor>, "actor_handle", &got), "");
    EXPECT_EQ(got, &m_actorStandIn);
    EXPECT_NE(Read(&Nullable<PhysicsDynamicActor>, "actor_box", &got).find(kUnknown), std::string::npos);
    EXPECT_NE(Read(&Core<PhysicsDynamicActor>, "actor_box", &got).find(kUnknown), std::string::npos);
    EXPECT_NE(Read(&Nullable<PhysicsDynamicActor>, "handle_camera", &got)
                  .find("Expected class tavik::PhysicsDynamicActor, received struct tavik::CameraConfig"),
              std::string::npos);
    EXPECT_EQ(Read(&Nullable<PhysicsDynamicActor>, "light", &got), "");
    EXPECT_EQ(got, &m_boost);
}

}  // namespace
}  // namespace tavik::test::script_pointer_readers
