// The renderer's script bindings: one declaration per type, in the order
// scripts get them.
#include "tavik/imgui/imgui_lua_types.h"

#include <imgui.h>

#include "tavik/core/thread/thread.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

// The marker scripts know the ImGui namespace by: never built.
struct ImGuiLuaMarker {
    ImGuiLuaMarker() = delete;
    ImGuiLuaMarker(const ImGuiLuaMarker&) = delete;
};

// ImGui's constants as the scripts know them: the values of the GUI the
// scripts were written against, kept as data. Debian's ImGui numbers its
// keys from A on differently, so none of these is handed to the library.
enum class ImGuiLuaWindowFlags : s32 {};
enum class ImGuiLuaInputTextFlags : s32 {
    CharsDecimal = 1,
    CharsHexadecimal = 2,
    CharsUppercase = 4,
    CharsNoBlank = 8,
    AutoSelectAll = 16,
    EnterReturnsTrue = 32,
    CallbackCompletion = 64,
    CallbackHistory = 128,
    CallbackAlways = 256,
    CallbackCharFilter = 512,
    AllowTabInput = 1024,
    CtrlEnterForNewLine = 2048,
    NoHorizontalScroll = 4096,
    AlwaysInsertMode = 8192,
    ReadOnly = 16384,
    Password = 32768,
};
enum class ImGuiLuaSelectableFlags : s32 { DontClosePopups = 1, SpanAllColumns = 2, AllowDoubleClick = 4 };
enum class ImGuiLuaKey : s32 {
    Tab = 0,
    LeftArrow = 1,
    RightArrow = 2,
    UpArrow = 3,
    DownArrow = 4,
    PageUp = 5,
    PageDown = 6,
    Home = 7,
    End = 8,
    Delete = 10,
    Backspace = 11,
    Enter = 13,
    Escape = 14,
    A = 15,
    C = 16,
    V = 17,
    X = 18,
    Y = 19,
    Z = 20,
};

// Takes the renderer's lock and lets it go: running the script's function
// under it is not written yet, so the function is not called.
int ImGuiRenderer_Lock(lua_State* L) {
    LuaCheckArgCount(L, 2);
    ImGuiRenderer* self = FetchLuaPointer<ImGuiRenderer>(L, 1, lua_type(L, 1));
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    self->Lock();
    tqAssertMsg(false, "ImGuiRenderer:Lock does not run its function yet");
    self->Unlock();
    return 0;
}

// A number, cut to 16 bits.
template <>
inline void FetchLuaValue<TextureId>(lua_State* L, int index, int luaType, TextureId& out, Scope*,
                                     LuaErrorSink sink) {
    if (luaType != LUA_TNUMBER) LuaArgTypeError(L, index, TypeName<TextureId>::Get(), lua_typename(L, luaType), sink);
    out = TextureId(u16(u64(lua_tointeger(L, index))));
}
template <>
inline constexpr bool kLuaValue<TextureId> = true;

}  // namespace tavik

tqTYPE_NAME(tavik::ImGuiLuaMarker, "struct ImGui");
tqTYPE_NAME(tavik::ImGuiLuaWindowFlags, "enum ImGuiWindowFlags_");
tqTYPE_NAME(tavik::ImGuiLuaInputTextFlags, "enum ImGuiInputTextFlags_");
tqTYPE_NAME(tavik::ImGuiLuaSelectableFlags, "enum ImGuiSelectableFlags_");
tqTYPE_NAME(tavik::ImGuiLuaKey, "enum ImGuiKey_");
tqTYPE_NAME(ImVec2, "struct ImVec2");
tqTYPE_NAME(ImVec4, "struct ImVec4");

// clang-format off
tqREFLECT_NAMED(tavik::ImGuiRenderer,
                tqMETHOD(BeginFrame), tqMETHOD(EndFrame),
                tqMETHOD_AS(Render, void(tavik::internal::ThreadId&, tavik::gx::GpuContext&, tavik::TextureId)),
                tqLUA_METHOD("Lock", &tavik::ImGuiRenderer_Lock),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ImGuiLuaMarker, bind::ScriptName("ImGui"), bind::Opaque(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ImGuiLuaWindowFlags, bind::ScriptName("ImGuiWindowFlags"), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ImGuiLuaInputTextFlags, bind::ScriptName("ImGuiInputTextFlags"),
                tqENUMERATOR(CharsDecimal), tqENUMERATOR(CharsHexadecimal), tqENUMERATOR(CharsUppercase),
                tqENUMERATOR(CharsNoBlank), tqENUMERATOR(AutoSelectAll), tqENUMERATOR(EnterReturnsTrue),
                tqENUMERATOR(CallbackCompletion), tqENUMERATOR(CallbackHistory), tqENUMERATOR(CallbackAlways),
                tqENUMERATOR(CallbackCharFilter), tqENUMERATOR(AllowTabInput), tqENUMERATOR(CtrlEnterForNewLine),
                tqENUMERATOR(NoHorizontalScroll), tqENUMERATOR(AlwaysInsertMode), tqENUMERATOR(ReadOnly),
                tqENUMERATOR(Password), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ImGuiLuaSelectableFlags, bind::ScriptName("ImGuiSelectableFlags"),
                tqENUMERATOR(DontClosePopups), tqENUMERATOR(SpanAllColumns), tqENUMERATOR(AllowDoubleClick),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::ImGuiLuaKey, bind::ScriptName("ImGuiKey"),
                tqENUMERATOR(Tab), tqENUMERATOR(LeftArrow), tqENUMERATOR(RightArrow), tqENUMERATOR(UpArrow),
                tqENUMERATOR(DownArrow), tqENUMERATOR(PageUp), tqENUMERATOR(PageDown), tqENUMERATOR(Home),
                tqENUMERATOR(End), tqENUMERATOR(Delete), tqENUMERATOR(Backspace), tqENUMERATOR(Enter),
                tqENUMERATOR(Escape), tqENUMERATOR(A), tqENUMERATOR(C), tqENUMERATOR(V), tqENUMERATOR(X),
                tqENUMERATOR(Y), tqENUMERATOR(Z), bind::LuaExposed());
// Described for native readers only: scripts cannot make or read them.
tqREFLECT_NAMED(ImVec2, tqCONSTRUCTOR(float, float));
tqREFLECT_NAMED(ImVec4, tqCONSTRUCTOR(float, float, float, float));
// clang-format on

namespace tavik {

namespace {
const bind::TypeBinding* const kImGuiLuaTypes[] = {
    &LuaTypeOf<ImGuiRenderer>(),          &LuaTypeOf<ImGuiLuaMarker>(),          &LuaTypeOf<ImGuiLuaWindowFlags>(),
    &LuaTypeOf<ImGuiLuaInputTextFlags>(), &LuaTypeOf<ImGuiLuaSelectableFlags>(), &LuaTypeOf<ImGuiLuaKey>(),
    &LuaTypeOf<ImVec2>(),                 &LuaTypeOf<ImVec4>(),
};
}  // namespace

ArrayView<const bind::TypeBinding* const> ImGuiLuaTypes() {
    return {kImGuiLuaTypes, u32(std::size(kImGuiLuaTypes))};
}

void RegisterImGuiTypes(lua_State* L) {
    for (const bind::TypeBinding* type : ImGuiLuaTypes()) RegisterType(L, *type);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::ImGuiRenderer);
tqREGISTER_TYPE(tavik::ImGuiLuaMarker);
tqREGISTER_TYPE(tavik::ImGuiLuaWindowFlags);
tqREGISTER_TYPE(tavik::ImGuiLuaInputTextFlags);
tqREGISTER_TYPE(tavik::ImGuiLuaSelectableFlags);
tqREGISTER_TYPE(tavik::ImGuiLuaKey);
tqREGISTER_TYPE(ImVec2);
tqREGISTER_TYPE(ImVec4);
