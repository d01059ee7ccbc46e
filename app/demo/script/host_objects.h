#pragma once
// The engine's own services as scripts see them: the engine object Tavik
// (build query, log lines, script errors, assertions), WetnessHacks (a dry
// or a wet track) and LuaScope, a scratch scope a script owns. Beside them
// the records of the scope set and the two index pools, which only native
// code reads.
#include "tavik/core/alloc/multi_scope.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/bind.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

struct Tavik {
    static bool IsRetailBuild();
    // One log line "file(line) : level : channel : text", the file cut after
    // its last separator; a null level, channel or text is written as "".
    static void DebugOutput(int line, const char* file, const char* level, const char* channel, const char* text);
    // Asks the running scene to reload its scripts at its next update. From
    // a script it then raises the text as the script's error.
    static void LuaError(const char* text);
    // Scripts call it with what failed; there is nothing to do with it.
    static void AssertionFailure(const char* text, int value);
};

struct WetnessHacks {
    // Store the process's wet flag; the vehicle model sets the default
    // surface's grip from it (1 dry, 0.65 wet) as each of its jobs starts,
    // so a script never changes a surface during a step.
    static void Dry();
    static void Wet();
};

// A local scope with its own block, for what a script builds for a while.
struct LuaScope {
    static constexpr u32 kBlockSize = 4096;
    LocalScope<kBlockSize> l;

    Scope* GetScope() { return &l.Get(); }
};

// The scope set a scene allocates its workers' scopes from.
using GameMultiScope = MultiScope<4194304>;

}  // namespace tavik

tqREFLECT(tavik::Tavik, "struct tavik::Tavik", tqFUNCTION(IsRetailBuild), tqFUNCTION(DebugOutput), tqFUNCTION(LuaError),
          tqFUNCTION(AssertionFailure), bind::LuaExposed());
tqREFLECT(tavik::WetnessHacks, "struct tavik::WetnessHacks", tqFUNCTION(Dry), tqFUNCTION(Wet), bind::LuaExposed());
tqREFLECT(tavik::LuaScope, "struct tavik::LuaScope", tqFIELD(l), tqMETHOD(GetScope), bind::RefuseCopy(),
          bind::LuaStrictSelf(), bind::LuaExposed());
// The set is a pointer and a count: one member over both.
tqREFLECT((tavik::GameMultiScope), "class tavik::MultiScope<4194304>",
          ::tavik::bind::FieldItem<Self, ::tavik::ArrayView<::tavik::LocalScope<4194304>>>{
              nullptr, "a", 0, ::tavik::bind::DataFormatNone()},
          bind::ScriptName("MultiScope"), bind::NotConstructible());
tqREFLECT((tavik::gx::PoolBase<1>), "class tavik::gx::PoolBase<1>", bind::ScriptName("EnumerablePool"),
          bind::NotConstructible());
tqREFLECT((tavik::gx::PoolBase<0>), "class tavik::gx::PoolBase<0>", bind::ScriptName("NonEnumerablePool"),
          bind::NotConstructible());

namespace tavik {

// Tavik's record with the two functions that take the Lua state: the log
// line refuses a nil file, and the error call raises its text.
template <>
struct LuaRecord<Tavik> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik
