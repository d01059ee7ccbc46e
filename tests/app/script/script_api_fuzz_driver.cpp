// Script calls on the game's bound types from fuzz bytes: each call's entry,
// its argument count and every argument value come from the input.
#include "app/script/script_api_fuzz_driver.h"

#include <cmath>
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
#include "vehicle/wet_flag.h"

namespace tavik::fuzz {

namespace {

constexpr int kMaxCalls = 48;
constexpr int kMaxArguments = 6;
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
};

// Every Lua entry of every registered type, in record order.
std::vector<ApiEntry> ApiEntries() {
    std::vector<ApiEntry> entries;
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const bind::TypeBinding& t = getter();
        const auto add = [&](lua_CFunction f) {
            if (f) entries.push_back({f, &t});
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
    return entries;
}

// Texts scripts would pass: type, member, method and function names.
std::vector<const char*> ApiNames() {
    std::vector<const char*> names;
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const bind::TypeBinding& t = getter();
        names.push_back(t.name);
        for (const bind::DataBinding& d : t.members) names.push_back(d.name);
        for (const bind::MethodBinding& m : t.methods) names.push_back(m.name);
        for (const bind::FunctionBinding& f : t.functions) names.push_back(f.name);
    }
    return names;
}

struct ApiCatalogue {
    std::vector<ApiEntry> entries = ApiEntries();
    std::vector<const char*> names = ApiNames();
};
// Built once, before any input's heap count is taken.
const ApiCatalogue& TheApiCatalogue() {
    static const ApiCatalogue catalogue;
    return catalogue;
}

class ApiCalls {
public:
    ApiCalls(lua_State* L, Scope& scope, ApiBytes& in)
        : L(L), m_scope(scope), m_in(in), m_entries(TheApiCatalogue().entries), m_names(TheApiCatalogue().names) {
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
            const ApiEntry& entry = m_entries[(u32(op) << 8 | m_in.Byte()) % m_entries.size()];
            const int arguments = m_in.Byte() % (kMaxArguments + 1);
            lua_checkstack(L, kMaxArguments + 2);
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

    const bind::TypeBinding& TypeFrom(u8 b) {
        const ArrayView<const GameLuaTypeGetter> types = GameLuaTypes();
        return types[b % types.Size()]();
    }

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
                lua_pushstring(L, m_names[m_in.Bits(2) % m_names.size()]);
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
                lua_pushcfunction(L, m_entries[m_in.Bits(2) % m_entries.size()].function);
                return;
            case 13:
                OwnBox(hint);
                return;
            default:
                KeyedTable(depth, hint);
                return;
        }
    }

    // A default-made box of the record, a self for its methods and a source
    // for its copies; nil where it has none.
    void OwnBox(const bind::TypeBinding* type) {
        lua_CFunction make = nullptr;
        if (type)
            for (const bind::ConstructorBinding& c : type->constructors)
                if (!make && std::string_view(c.name) == "[default]") make = c.luaGcNew;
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
                lua_pushstring(L, m_names[pick % m_names.size()]);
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
    const std::vector<ApiEntry>& m_entries;
    const std::vector<const char*>& m_names;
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
        tqLogInfo("Fuzz", "%u script entries", u32(TheApiCatalogue().entries.size()));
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
