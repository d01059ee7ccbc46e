#pragma once
// A fresh Lua state per test, with an error callback that answers from a list
// and records what it was asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua.h"

namespace tavik::test {

// The strings of the global array name, joined by spaces.
inline std::string JoinLuaStrings(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::string out;
    for (int i = 1; lua_istable(L, -1) && i <= int(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        if (!out.empty()) out += " ";
        out += lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

// The Lua type of the global table's field table[key]; LUA_TNONE without the table.
inline int LuaGlobalFieldType(lua_State* L, const char* table, const char* key) {
    lua_getglobal(L, table);
    int type = LUA_TNONE;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, key);
        type = lua_type(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return type;
}

// Whether the global name is a table with no entries.
inline bool IsEmptyGlobalTable(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    bool empty = false;
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        empty = lua_next(L, -2) == 0;
        if (!empty) lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return empty;
}

// Answers onError from a list; 1 (go on) once the list is used up.
struct ErrorAnswers {
    std::vector<int> answers;
    std::vector<std::string> messages;

    static int OnError(LuaState*, void* user, const char* message) {
        auto* self = static_cast<ErrorAnswers*>(user);
        self->messages.emplace_back(message ? message : "(null)");
        const size_t i = self->messages.size() - 1;
        return i < self->answers.size() ? self->answers[i] : 1;
    }
    int Calls() const { return int(messages.size()); }
};

// The message of a protected run of source on L; "" when it succeeded.
inline std::string LuaRunError(lua_State* L, const char* source) {
    LuaStackBalanceCheck_ balance(L);
    if (luaL_loadstring(L, source) != 0 || LuaProtectedCall(L, 0, 0) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    return "";
}

// The value of a Lua expression as text (tostring); "error: ..." when it fails.
inline std::string LuaEvalText(lua_State* L, const char* expression) {
    LuaStackBalanceCheck_ balance(L);
    std::string source = std::string("return tostring(") + expression + ")";
    if (luaL_loadstring(L, source.c_str()) != 0 || LuaProtectedCall(L, 0, 1) != 0) {
        std::string message = std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
}

// The global name as a handle to object.
template <class T>
void LuaSetGlobalPointer(lua_State* L, const char* name, T* object) {
    LuaPushPointer(L, object);
    lua_setglobal(L, name);
}

// The object of the handle, or (Header LuaBoxHeader) of the box, at a stack
// index; null for none.
template <class T, class Header = LuaPointerHeader>
T* LuaStackObject(lua_State* L, int index) {
    void* p = lua_touserdata(L, index);
    return p ? static_cast<T*>(static_cast<Header*>(p)->object) : nullptr;
}
// The same of a global.
template <class T, class Header = LuaPointerHeader>
T* LuaGlobalObject(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    T* object = LuaStackObject<T, Header>(L, -1);
    lua_pop(L, 1);
    return object;
}

class LuaFixture : public ::testing::Test {
protected:
    explicit LuaFixture(PackageLoader* loader = nullptr) { Open(loader); }
    void Open(PackageLoader* loader) {
        state.reset();
        state = std::make_unique<LuaState>(loader, &handler);
        L = state->L;
    }

    // Runs source that must not fail.
    void Run(const char* source) { ASSERT_TRUE(LuaDoString(*state, source, "test")) << source; }
    // The message of a protected run of source; "" when it succeeded.
    std::string Error(const char* source) { return LuaRunError(L, source); }
    // The value of a Lua expression as text (tostring).
    std::string Eval(const char* expression) { return LuaEvalText(L, expression); }

    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> state;
    lua_State* L = nullptr;
};

}  // namespace tavik::test
