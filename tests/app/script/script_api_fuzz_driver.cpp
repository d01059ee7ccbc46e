// Script calls on the game's bound types from fuzz bytes: each call's entry,
// its argument count and every argument value come from the input.
#include "app/script/script_api_fuzz_driver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "scene/game_scene.h"
#include "script/game_lua_types.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/bind.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/lua/bindlua.h"
#include "tutorial/tutorial_lua_types.h"
#include "vehicle/wet_flag.h"

namespace tavik::fuzz {

namespace {

constexpr int kMaxCalls = 48;
constexpr int kMaxArguments = 6;
// Up to one past the longest tutorial constructor's count (13).
constexpr int kMaxTutorialArguments = 14;
constexpr int kMaxDepth = 4;
constexpr int kMaxTableEntries = 6;
constexpr int kPoolSize = 32;

class ApiBytes {
public:
    ApiBytes(const u8* data, size_t size) : m_data(data), m_left(size) {}
    bool Empty() const { return m_left == 0; }
    // 0 once the input is used up, so every value still ends.
    u8 Byte() {
        if (!m_left) return 0;
        --m_left;
        return *m_data++;
    }
    u32 Bits(int bytes) {
        u32 value = 0;
        for (int i = 0; i < bytes; ++i) value |= u32(Byte()) << (8 * i);
        return value;
    }
    void Copy(void* out, size_t size) {
        u8* o = static_cast<u8*>(out);
        for (size_t i = 0; i < size; ++i) o[i] = Byte();
    }

private:
    const u8* m_data;
    size_t m_left;
};

// The numbers at the edges of every conversion: integer truncation, the
// 32-bit range, single precision and the values no integer holds.
constexpr double kApiEdgeNumbers[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.5,
                                      -0.5,
                                      2147483647.0,
                                      2147483648.0,
                                      -2147483649.0,
                                      4294967295.0,
                                      4294967296.0,
                                      9223372036854775808.0,
                                      -9223372036854775808.0,
                                      1e300,
                                      -1e300,
                                      3.5e38,
                                      1e-320,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};

struct ApiEntry {
    lua_CFunction function;
    const bind::TypeBinding* type;
    // The count its call wants, where known: most tutorial constructors take
    // more arguments than a call picked at random would give.
    int arguments = -1;
};

// What one kind of call is built from: its entries, the texts its arguments
// may be, the records whose member names keyed tables take and those whose
// default boxes may stand as arguments.
struct ApiVocabulary {
    std::vector<ApiEntry> entries;
    std::vector<const char*> names;
    std::vector<const bind::TypeBinding*> types;
    std::vector<const bind::TypeBinding*> boxTypes;
};

// Every Lua entry of each record, in record order.
void AddEntries(ApiVocabulary& v, const bind::TypeBinding& t) {
    const auto add = [&](lua_CFunction f) {
        if (f) v.entries.push_back({f, &t});
    };
    for (const bind::ConstructorBinding& c : t.constructors) {
        add(c.luaGcNew);
        add(c.luaScopeNew);
        add(c.luaGcClone);
        add(c.luaScopeClone);
    }
    add(t.luaSetMembers);
    for (const bind::MethodBinding& m : t.methods) add(m.luaCall);
    for (const bind::FunctionBinding& f : t.functions) add(f.luaCall);
}

// Texts scripts would pass: type, member, method and function names.
void AddNames(ApiVocabulary& v, const bind::TypeBinding& t) {
    v.names.push_back(t.name);
    for (const bind::DataBinding& d : t.members) v.names.push_back(d.name);
    for (const bind::MethodBinding& m : t.methods) v.names.push_back(m.name);
    for (const bind::FunctionBinding& f : t.functions) v.names.push_back(f.name);
}

lua_CFunction DefaultBoxMaker(const bind::TypeBinding& t) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (std::string_view(c.name) == "[default]") return c.luaGcNew;
    return nullptr;
}

ApiVocabulary GameVocabulary() {
    ApiVocabulary v;
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const bind::TypeBinding& t = getter();
        AddEntries(v, t);
        AddNames(v, t);
        v.types.push_back(&t);
    }
    return v;
}

// Their constructors and methods want the running game's vehicle system,
// triggers, models or markup, which no input can make: a stand-in would
// only find faults of the stand-in.
bool WantsEngineObjects(const bind::TypeBinding& t) {
    constexpr std::string_view kEngineBound[] = {
        "TutorialModule",        "TrafficSpawner",     "TrafficAi",          "TutorialActivity",
        "InstructionalActivity", "SimulationActivity", "ObjectiveUiOverlay", "HeldInAir"};
    for (std::string_view name : kEngineBound)
        if (name == t.name) return true;
    return false;
}

// Each entry called with nothing names the count it wants in its refusal;
// one that takes nothing answers. Those refusals are expected reports. Only
// the records whose default box is made stay box types: the others refuse.
void Probe(ApiVocabulary& v) {
    LuaState state(nullptr, nullptr);
    lua_State* L = state.L;
    RegisterGameLuaTypes(L);
    RegisterTutorialLuaTypes(L);
    std::erase_if(v.boxTypes, [&](const bind::TypeBinding* t) {
        lua_pushcfunction(L, DefaultBoxMaker(*t));
        const bool made = lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TUSERDATA;
        lua_pop(L, 1);
        return !made;
    });
    for (ApiEntry& entry : v.entries) {
        lua_pushcfunction(L, entry.function);
        if (lua_pcall(L, 0, 1, 0) == 0) {
            entry.arguments = 0;
        } else if (const char* error = lua_tostring(L, -1)) {
            int wanted = -1, given = -1;
            const char* count = strstr(error, "Expected ");
            if (count && sscanf(count, "Expected %d args, received %d", &wanted, &given) == 2 && given == 0 &&
                wanted >= 0 && wanted <= kMaxTutorialArguments)
                entry.arguments = wanted;
        }
        lua_pop(L, 1);
    }
}

// The tutorial's objectives, ids, popup lines, tracks and spawner settings;
// the game's names too, for the vectors and configurations they take.
ApiVocabulary TutorialVocabulary(const ApiVocabulary& game) {
    ApiVocabulary v;
    for (GameLuaTypeGetter getter : TutorialLuaTypes()) {
        const bind::TypeBinding& t = getter();
        if (WantsEngineObjects(t)) continue;
        AddEntries(v, t);
        AddNames(v, t);
        v.types.push_back(&t);
        if (DefaultBoxMaker(t)) v.boxTypes.push_back(&t);
    }
    // Only ever tables inside other arguments: their names and fields, no entries.
    for (GameLuaTypeGetter getter : TutorialTableOnlyTypes()) {
        AddNames(v, getter());
        v.types.push_back(&getter());
    }
    v.names.insert(v.names.end(), game.names.begin(), game.names.end());
    Probe(v);
    return v;
}

struct ApiCatalogue {
    ApiVocabulary game = GameVocabulary();
    ApiVocabulary tutorial = TutorialVocabulary(game);
};
// Built once, before any input's heap count is taken.
const ApiCatalogue& TheApiCatalogue() {
    static const ApiCatalogue catalogue;
    return catalogue;
}

// The call byte that picks a tutorial entry; every other byte but the
// collection's starts a call on the game's types.
constexpr u8 kTutorialCall = 0xFE;

class ApiCalls {
public:
    ApiCalls(lua_State* L, Scope& scope, ApiBytes& in)
        : L(L), m_scope(scope), m_in(in), m_v(&TheApiCatalogue().game) {
        lua_createtable(L, kPoolSize, 0);
        m_pool = lua_gettop(L);
    }

    void All() {
        for (int call = 0; call < kMaxCalls && !m_in.Empty(); ++call) {
            const u8 op = m_in.Byte();
            if (op == 0xFF) {
                // Boxes only earlier calls held are finalised now, while
                // handles into them may still be in the pool.
                lua_pushnil(L);
                lua_rawseti(L, m_pool, 1 + m_in.Byte() % kPoolSize);
                lua_gc(L, LUA_GCCOLLECT, 0);
                continue;
            }
            const ApiCatalogue& catalogue = TheApiCatalogue();
            m_v = op == kTutorialCall ? &catalogue.tutorial : &catalogue.game;
            const u32 pick = op == kTutorialCall ? m_in.Bits(2) : u32(op) << 8 | m_in.Byte();
            const ApiEntry& entry = m_v->entries[pick % m_v->entries.size()];
            const u8 count = m_in.Byte();
            int arguments = count % (kMaxArguments + 1);
            if (op == kTutorialCall)
                arguments = entry.arguments >= 0 && !(count & 1) ? entry.arguments
                                                                  : (count >> 1) % (kMaxTutorialArguments + 1);
            lua_checkstack(L, kMaxTutorialArguments + 2);
            lua_pushcfunction(L, entry.function);
            for (int i = 0; i < arguments; ++i) Value(0, entry.type);
            if (lua_pcall(L, arguments, 1, 0) == 0) Keep();
            lua_pop(L, 1);
        }
    }

private:
    // A result that later calls may take as an argument.
    void Keep() {
        const int type = lua_type(L, -1);
        if (type != LUA_TUSERDATA && type != LUA_TTABLE && type != LUA_TSTRING) return;
        lua_pushvalue(L, -1);
        lua_rawseti(L, m_pool, 1 + m_kept++ % kPoolSize);
    }

    const bind::TypeBinding& TypeFrom(u8 b) { return *m_v->types[b % m_v->types.size()]; }

    // Pushes one value; hint is the record whose member names a keyed table
    // uses unless the bytes pick another.
    void Value(int depth, const bind::TypeBinding* hint) {
        lua_checkstack(L, 4);
        const u8 kind = m_in.Byte();
        switch (kind % 15) {
            case 0:
                lua_pushnil(L);
                return;
            case 1:
                lua_pushboolean(L, kind >> 7);
                return;
            case 2:
                lua_pushinteger(L, s8(m_in.Byte()));
                return;
            case 3: {
                double d;
                m_in.Copy(&d, sizeof d);
                lua_pushnumber(L, d);
                return;
            }
            case 4:
                lua_pushnumber(L, kApiEdgeNumbers[m_in.Byte() % std::size(kApiEdgeNumbers)]);
                return;
            case 5: {
                char text[32];
                const size_t length = m_in.Byte() % sizeof text;
                m_in.Copy(text, length);
                lua_pushlstring(L, text, length);
                return;
            }
            case 6:
                lua_pushstring(L, m_v->names[m_in.Bits(2) % m_v->names.size()]);
                return;
            case 7:
                lua_rawgeti(L, m_pool, 1 + m_in.Byte() % kPoolSize);
                return;
            case 8:
                LuaPushPointer(L, &m_scope);
                return;
            case 9:
                lua_pushinteger(L, lua_Integer(s32(m_in.Bits(4))));
                return;
            case 10:
                ArrayTable(depth, hint);
                return;
            case 11:
                MemberTable(depth, (kind & 0x80) ? &TypeFrom(m_in.Byte()) : hint);
                return;
            case 12:
                // A function, for scope:OnUnwind: an entry, called with nothing.
                lua_pushcfunction(L, m_v->entries[m_in.Bits(2) % m_v->entries.size()].function);
                return;
            case 13:
                // Tutorial calls take ids and lines from any of their records.
                OwnBox((kind & 0x80) && !m_v->boxTypes.empty()
                           ? m_v->boxTypes[m_in.Byte() % m_v->boxTypes.size()]
                           : hint);
                return;
            default:
                KeyedTable(depth, hint);
                return;
        }
    }

    // A default-made box of the record, a self for its methods and a source
    // for its copies; nil where it has none.
    void OwnBox(const bind::TypeBinding* type) {
        const lua_CFunction make = type ? DefaultBoxMaker(*type) : nullptr;
        if (!make) {
            lua_pushnil(L);
            return;
        }
        lua_pushcfunction(L, make);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
    }

    // Entries 1..n; past the depth limit an empty table.
    void ArrayTable(int depth, const bind::TypeBinding* hint) {
        const int count = depth < kMaxDepth ? m_in.Byte() % (kMaxTableEntries + 1) : 0;
        lua_createtable(L, count, 0);
        for (int i = 0; i < count; ++i) {
            Value(depth + 1, hint);
            lua_rawseti(L, -2, i + 1);
        }
    }

    // Keys named after the record's members, values of any kind.
    void MemberTable(int depth, const bind::TypeBinding* type) {
        const int count = depth < kMaxDepth ? m_in.Byte() % (kMaxTableEntries + 1) : 0;
        lua_createtable(L, 0, count);
        for (int i = 0; i < count; ++i) {
            const u8 pick = m_in.Byte();
            if (type && type->members.Size())
                lua_pushstring(L, type->members[pick % type->members.Size()].name);
            else
                lua_pushstring(L, m_v->names[pick % m_v->names.size()]);
            const bind::DataBinding* member =
                type && type->members.Size() ? &type->members[pick % type->members.Size()] : nullptr;
            Value(depth + 1, member && member->type ? member->type : type);
            lua_rawset(L, -3);
        }
    }

    // Keys of any kind but nil and NaN, which no table takes.
    void KeyedTable(int depth, const bind::TypeBinding* hint) {
        const int count = depth < kMaxDepth ? m_in.Byte() % (kMaxTableEntries + 1) : 0;
        lua_createtable(L, 0, count);
        for (int i = 0; i < count; ++i) {
            Value(depth + 1, hint);
            const bool usable =
                !lua_isnil(L, -1) && !(lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)));
            Value(depth + 1, hint);
            if (usable)
                lua_rawset(L, -3);
            else
                lua_pop(L, 2);
        }
    }

    lua_State* L;
    Scope& m_scope;
    ApiBytes& m_in;
    // The vocabulary of the call being built.
    const ApiVocabulary* m_v;
    int m_pool;
    u32 m_kept = 0;
};

// One run in a fresh state and scope; Tavik's and WetnessHacks' functions
// set flags of the running game, which are put back.
void RunCalls(const u8* data, size_t size) {
    const int reload = dbg_reloadVehicleConfig, wet = g_vehicleWetFlag;
    {
        LuaState state(nullptr, nullptr);
        RegisterGameLuaTypes(state.L);
        RegisterTutorialLuaTypes(state.L);
        // Unwound while the state still runs, as a frame's scope is: its
        // scripts' unwind functions are called, and the handles into it
        // that Lua still holds are never used again.
        auto scope = std::make_unique<LocalScope<1 << 14>>("script");
        ApiBytes in(data, size);
        ApiCalls(state.L, scope->Get(), in).All();
    }
    dbg_reloadVehicleConfig = reload;
    g_vehicleWetFlag = wet;
}

}  // namespace

bool IsExpectedScriptApiAssertion(const char* expression, const char* function) {
    const std::string_view e = expression;
    std::string_view f = function ? function : "";
    // clang's name of a function returning a reference keeps the '&'.
    if (f.starts_with('&')) f.remove_prefix(1);
    // The objectives report a script's unknown input names and empty lists
    // (a target angle about no axis among x, y and z) as they are built, then go
    // on without them.
    struct Report {
        std::string_view function, expression;
    };
    constexpr Report kObjectiveReports[] = {
        {"tavik::DisableInputObjective::DisableInputObjective", "disabledInputs.length > 0"},
        {"tavik::DisableInputObjective::DisableInputObjective", "found || 0==strcmp(disabledInputs[0],\"begin\")"},
        {"tavik::NoInputPopupObjective::NoInputPopupObjective", "button"},
        {"tavik::NoInputPopupObjective::NoInputPopupObjective", "found"},
        {"tavik::StartHeldInAirObjective::StartHeldInAirObjective", "startNodes.length > 0"},
        {"tavik::TargetAnglePopupObjective::TargetAnglePopupObjective", "targetAngle.axis < 3"},
        {"tavik::SetActionInputObjective::SetActionInputObjective", "0"},
        {"tavik::SetRangeInputObjective::SetRangeInputObjective", "0"},
    };
    for (const Report& r : kObjectiveReports)
        if (f == r.function && e == r.expression) return true;
    // A table where no scratch scope is, from SetMembers' generic and
    // hand-written forms alike.
    if (e == "scratch") return true;
    if (e != "false") return false;
    return f == "tavik::LuaCallWrapper" || f == "tavik::LuaFnCallWrapper" || f == "tavik::LuaGcNewWrapper" ||
           f == "tavik::LuaCheckArgCount" || f == "tavik::FetchLuaTableToValueViaReflection" ||
           (f.starts_with("tavik::LuaCopyTable<") && f.ends_with(">::ToMembers")) ||
           f.starts_with("tavik::bind::DefaultConstructorWrapper<");
}

bool RunScriptApiInput(const u8* data, size_t size) {
    // The catalogue, and this thread's log buffer by its first line, are
    // made once and kept.
    static const bool prepared = [] {
        const ApiCatalogue& catalogue = TheApiCatalogue();
        u32 counted = 0;
        for (const ApiEntry& entry : catalogue.tutorial.entries) counted += entry.arguments >= 0;
        tqLogInfo("Fuzz", "%u game and %u tutorial script entries, %u of these with a known count",
                  u32(catalogue.game.entries.size()), u32(catalogue.tutorial.entries.size()), counted);
        return true;
    }();
    (void)prepared;
    // The first run fills what the process keeps for good (the interned
    // asset names); the second must give back all it takes. The recent-lines
    // log keeps what the reports said, up to its cap: it goes before and
    // after, so the count is the calls' alone.
    RunCalls(data, size);
    ReleaseMemoryLog();
    const s64 heapBefore = GetTotalMemoryUsage();
    RunCalls(data, size);
    ReleaseMemoryLog();
    return GetTotalMemoryUsage() == heapBefore;
}

}  // namespace tavik::fuzz
