// The script GUI's bindings: one declaration per type, in the order scripts
// get them.
#include "tavik/ui/gui_lua_types.h"

#include <cstring>

#include "tavik/core/memory_tags.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

// ---- Canvas ---------------------------------------------------------------------

void GuiLuaCanvas::StrokeLine(float x0, float y0, float x1, float y1, float t, u32 c) {
    // The gui_canvas:: qualifier is needed in each of these forwards: inside a member, a bare
    // StrokeLine would find the member itself. Buffer() is asked again on every call, and no
    // pointer to it is kept here.
    gui_canvas::StrokeLine(Buffer(), x0, y0, x1, y1, t, c);
}
void GuiLuaCanvas::StrokeCurve(float ax, float ay, float c0x, float c0y, float c1x, float c1y, float bx, float by,
                               float t, u32 c) {
    gui_canvas::StrokeCurve(Buffer(), ax, ay, c0x, c0y, c1x, c1y, bx, by, t, c);
}
void GuiLuaCanvas::StrokeRect(float x, float y, float w, float h, float r, float t, u32 c) {
    gui_canvas::StrokeRect(Buffer(), x, y, w, h, r, t, c);
}
// Takes a bounding box, where StrokeArc takes a centre and radius. By that box, a circle centred
// on (50, 50) with radius 10 is passed as x 40, y 40, w 20, h 20.
void GuiLuaCanvas::StrokeCircle(float x, float y, float w, float h, float t, u32 c) {
    gui_canvas::StrokeCircle(Buffer(), x, y, w, h, t, c);
}
void GuiLuaCanvas::StrokeArc(float cx, float cy, float r, float a0, float a1, float t, u32 c) {
    gui_canvas::StrokeArc(Buffer(), cx, cy, r, a0, a1, t, c);
}
void GuiLuaCanvas::StrokeTriangle(float x0, float y0, float x1, float y1, float x2, float y2, float t, u32 c) {
    gui_canvas::StrokeTriangle(Buffer(), x0, y0, x1, y1, x2, y2, t, c);
}
// The parameter must stay exactly ArrayData<float>&. Fetch compares the declared type, so a const
// reference or a value would miss FetchPoints, and with it the plain tables it accepts. The length
// passed on counts floats: {0, 0, 10, 0, 10, 5} gives 6.
void GuiLuaCanvas::StrokePolyline(ArrayData<float>& p, float t, u32 c) {
    gui_canvas::StrokePolyline(Buffer(), p.Data(), p.Length(), t, c);
}
void GuiLuaCanvas::StrokePolygon(ArrayData<float>& p, float t, u32 c) {
    gui_canvas::StrokePolygon(Buffer(), p.Data(), p.Length(), t, c);
}
void GuiLuaCanvas::FillRect(float x, float y, float w, float h, float r, u32 c) {
    gui_canvas::FillRect(Buffer(), x, y, w, h, r, c);
}
void GuiLuaCanvas::FillRectMultiColor(float x, float y, float w, float h, u32 l, u32 t, u32 r, u32 b) {
    gui_canvas::FillRectMultiColor(Buffer(), x, y, w, h, l, t, r, b);
}
void GuiLuaCanvas::FillCircle(float x, float y, float w, float h, u32 c) {
    gui_canvas::FillCircle(Buffer(), x, y, w, h, c);
}
void GuiLuaCanvas::FillArc(float cx, float cy, float r, float a0, float a1, u32 c) {
    gui_canvas::FillArc(Buffer(), cx, cy, r, a0, a1, c);
}
void GuiLuaCanvas::FillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, u32 c) {
    gui_canvas::FillTriangle(Buffer(), x0, y0, x1, y1, x2, y2, c);
}
void GuiLuaCanvas::FillPolygon(ArrayData<float>& p, u32 c) { gui_canvas::FillPolygon(Buffer(), p.Data(), p.Length(), c); }
void GuiLuaCanvas::DrawImage(float x, float y, float w, float h, const nk_image* image, u32 c) {
    gui_canvas::DrawImage(Buffer(), x, y, w, h, image, c);
}
void GuiLuaCanvas::DrawText(float x, float y, float w, float h, const char* text, const nk_user_font* font, u32 c) {
    gui_canvas::DrawText(Buffer(), x, y, w, h, text, font, c);
}
void GuiLuaCanvas::DrawTextAligned(float x, float y, float w, float h, const char* text, const nk_user_font* font,
                                   u32 c, s32 alignment) {
    // Scripts hand over a signed number, while the canvas takes unsigned bits. The cast keeps the
    // bit pattern, so no range check happens here: -1 arrives as 0xFFFFFFFF.
    gui_canvas::DrawTextAligned(Buffer(), x, y, w, h, text, font, c, u32(alignment));
}
void GuiLuaCanvas::EnableScissor(float x, float y, float w, float h) {
    gui_canvas::EnableScissor(Buffer(), x, y, w, h);
}
void GuiLuaCanvas::DisableScissor() { gui_canvas::DisableScissor(Buffer()); }

namespace gui_lua {

// GetWidth(font, text): the font's width function over the text's bytes at
// the font's height. A font without one (made by GcNew or Scope) is refused.
int FontGetWidth(lua_State* L) {
    LuaCheckArgCount(L, 2);
    const nk_user_font* font = FetchLuaPointer<nk_user_font>(L, 1, lua_type(L, 1));
    // luaL_argerror does not return, so below this line both the font and its width function are
    // set.
    if (!font || !font->width) luaL_argerror(L, 1, lua_texts::kNullSelf);
    size_t length = 0;
    const char* text = internal::FetchString(L, 2, lua_type(L, 2), nullptr);
    // A null text measures as length 0. Otherwise strlen stops at the first zero byte, so a Lua
    // string "ab\0c" is measured as two bytes.
    if (text) length = std::strlen(text);
    lua_pushnumber(L, lua_Number(font->width(font->userdata, font->height, text, int(length))));
    return 1;
}

// True when the userdata at index is a value box of T: the placeholders
// GcNew and Scope make of the window and canvas markers.
template <class T>
bool IsBox(lua_State* L, int index) {
    // With no metatable lua_getmetatable pushes nothing, so this exit has nothing to pop. Past it,
    // the metatable and the registry entry are both on the stack, and the single lua_pop of 2
    // restores it.
    if (!lua_getmetatable(L, index)) return false;
    // The address of boxId serves as the registry key, so each T has its own key without any name
    // to clash. The raw lookup and raw comparison run no metamethods.
    lua_pushlightuserdata(L, const_cast<void*>(static_cast<const void*>(&LuaTypeId<T>::boxId)));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool box = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return box;
}

// A point list: a table of numbers becomes a temporary in the call's
// scratch scope; an ArrayData<float> userdata is used (and moved) in place.
ArrayData<float>& FetchPoints(LuaArgCursor& cursor) {
    lua_State* L = cursor.L;
    // The cursor advances as it is read, so the next Fetch sees the following argument. Both
    // branches below use this absolute index, which stays valid while elements are pushed.
    const int index = int(cursor.index++);
    const int type = lua_type(L, index);
    using Points = ArrayData<float>;
    if (type == LUA_TTABLE) {
        const u32 n = u32(lua_objlen(L, index));
        // The array lives in the scratch scope owned by MarkerCall, which outlasts the method
        // call. The returned reference must not be kept beyond that, and changes the method makes
        // to it do not reach the script's table.
        Points* points = cursor.scratch->New<Points>(n, memory_tags::kGui);
        for (u32 i = 0; i < n; ++i) {
            // Lua counts from 1 and the array from 0, so element i comes from slot i + 1. Popping
            // each element keeps the stack level; a long list would otherwise run out of Lua
            // stack.
            lua_rawgeti(L, index, int(i + 1));
            internal::FetchNumber(L, -1, lua_type(L, -1), (*points)[i], nullptr);
            lua_pop(L, 1);
        }
        return *points;
    }
    // Nil skips the fetch and joins the null case below, since a reference result cannot stand for
    // "no list".
    Points* points = type == LUA_TNIL ? nullptr : FetchLuaPointer<Points>(L, index, type);
    if (!points) internal::LuaNullReferenceError(L, index, TypeName<Points&>::Get());
    return *points;
}

// decltype(auto) keeps the reference that FetchPoints returns. Plain auto would copy the array,
// and changes to a script's own ArrayData would then be lost.
template <class A>
decltype(auto) Fetch(LuaArgCursor& cursor) {
    if constexpr (std::is_same_v<A, ArrayData<float>&>)
        return FetchPoints(cursor);
    else
        return FetchLuaArgument<A>(cursor);
}

// Results: rectangles and vectors as their numbers, the canvas as a
// GuiCanvas reference, anything else as the generic glue pushes it.
template <class R>
int Push(lua_State* L, R&& value) {
    using V = std::remove_cvref_t<R>;
    // The return value tells Lua how many of the pushed numbers are results, so it must match the
    // pushes in each branch. A rectangle {10, 20, 100, 50} reaches the script as four separate
    // values, x first.
    if constexpr (std::is_same_v<V, struct nk_rect>) {
        for (float f : {value.x, value.y, value.w, value.h}) lua_pushnumber(L, f);
        return 4;
    } else if constexpr (std::is_same_v<V, struct nk_vec2>) {
        lua_pushnumber(L, value.x);
        lua_pushnumber(L, value.y);
        return 2;
    } else if constexpr (std::is_same_v<V, GuiViewportAndLayout>) {
        for (u32 n : {value.x, value.y, value.width, value.height, value.layoutWidth, value.layoutHeight})
            lua_pushnumber(L, lua_Number(n));
        return 6;
    } else if constexpr (std::is_same_v<V, GuiCanvas*>) {
        // Scripts get the GuiLuaCanvas wrapper and not the raw GuiCanvas, because the drawing
        // methods are bound on the wrapper.
        LuaPushPointer(L, GuiLuaCanvas::Of(value));
        return 1;
    } else {
        // R is passed on unstripped, so the generic glue still sees whether the method returned a
        // reference or a value. V, without const and reference, serves only the comparisons above.
        LuaPushResult<R>(L, std::forward<R>(value));
        return 1;
    }
}

// The last parameter is a null pointer used only to deduce the method's argument types A; it is
// never read.
template <class R, class Self, auto M, class... A>
int FetchCallPush(LuaArgCursor& cursor, Self* self, std::tuple<A...>*) {
    // The braces matter: a braced list is evaluated left to right, while call parentheses leave
    // the order open. Each Fetch advances the shared cursor, so another order would hand arguments
    // to the wrong parameters. The decltype element types keep references as references.
    std::tuple<decltype(Fetch<A>(cursor))...> args{Fetch<A>(cursor)...};
    auto call = [self](auto&&... a) -> decltype(auto) { return (self->*M)(std::forward<decltype(a)>(a)...); };
    if constexpr (std::is_void_v<R>) {
        std::apply(call, args);
        return 0;
    } else {
        return Push<R>(cursor.L, std::apply(call, args));
    }
}

// A method of a context, window or canvas: the object must be a reference
// (nil and other values are type errors naming the type; so are the
// placeholder boxes, which are no window or canvas).
template <auto M, class Self>
int MarkerCall(lua_State* L) {
    using S = internal::Signature<decltype(M)>;
    // One more than the method's own parameters, for the object at index 1. StrokeLine has six
    // parameters and checks for 7; DisableScissor has none and checks for 1.
    LuaCheckArgCount(L, S::kCount + 1);
    const int type = lua_type(L, 1);
    if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA)
        LuaArgTypeError(L, 1, TypeName<Self>::Get(), lua_typename(L, type), nullptr);
    // This comes before FetchLuaPointer so that a placeholder is reported as one and its contents
    // are never used as a window or canvas.
    if (type == LUA_TUSERDATA && IsBox<Self>(L, 1))
        LuaArgTypeError(L, 1, TypeName<Self>::Get(), "placeholder", nullptr);
    Self* self = FetchLuaPointer<Self>(L, 1, type);
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    // Declared before the cursor and alive until the method has returned and its result is pushed,
    // since point lists fetched from tables live in it.
    LocalScope<256> scratch("local");
    LuaArgCursor cursor{L, &scratch.Get(), 2, 0};
    return FetchCallPush<typename S::Result, Self, M>(cursor, self, static_cast<typename S::Args*>(nullptr));
}

// True for the methods of the three types that go through MarkerCall. The requires test comes
// first because a free function's signature may have no Class, and naming it would not compile.
// GuiAssetScope is not in the list, so its methods keep the default entry.
template <auto M>
constexpr bool kMarkerMethod = [] {
    if constexpr (requires { typename internal::Signature<decltype(M)>::Class; }) {
        using C = std::remove_const_t<typename internal::Signature<decltype(M)>::Class>;
        return std::is_same_v<C, GuiContext> || std::is_same_v<C, CurrentGuiWindow> || std::is_same_v<C, GuiLuaCanvas>;
    } else {
        return false;
    }
}();

// GuiFontName's members from a table: the name as a string, the sizes as a
// table of numbers or an ArrayData<float>, copied.
template <class M>
struct FontNameFetch {
    // A member type without a specialization below gets a null fetcher.
    static constexpr bind::LuaFetchFn kFetch = nullptr;
};
template <>
struct FontNameFetch<rde::basic_string<char>> {
    static void Fetch(lua_State* L, int index, int type, void* out, Scope*, LuaErrorSink sink) {
        const char* text = internal::FetchString(L, index, type, sink);
        *static_cast<rde::basic_string<char>*>(out) = text ? text : "";
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};
template <>
struct FontNameFetch<rde::vector<float>> {
    static void Fetch(lua_State* L, int index, int type, void* out, Scope*, LuaErrorSink sink) {
        auto& sizes = *static_cast<rde::vector<float>*>(out);
        // Cleared first, so that filling the same record again replaces the sizes and does not
        // append to them.
        sizes.clear();
        // Turns an index relative to the top into an absolute one: with 5 values on the stack, -1
        // becomes 5. LUA_REGISTRYINDEX and anything below it are pseudo-indices that do not count
        // from the top, so they are left alone.
        if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
        if (type == LUA_TTABLE) {
            const int n = int(lua_objlen(L, index));
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, index, i);
                // Starts at 0 so that push_back has a defined value whatever the fetch does with
                // the element.
                float size = 0.0f;
                internal::FetchNumber(L, -1, lua_type(L, -1), size, sink);
                lua_pop(L, 1);
                sizes.push_back(size);
            }
        } else if (const ArrayData<float>* array = FetchLuaUserdataPointer<ArrayData<float>>(L, index, type, sink)) {
            // Reached only for a non-null array; a null one leaves the list empty after the clear.
            for (float size : *array) sizes.push_back(size);
        }
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace gui_lua

namespace lua_glue {
// Routes the matching methods to MarkerCall. It has to stand above the reflection entries, because
// a specialization must be declared before anything instantiates the template for the same method.
template <auto M>
requires gui_lua::kMarkerMethod<M>
struct MethodOverride<M> {
    static constexpr bool kHas = true;
    static constexpr bind::LuaCFunction kEntry =
        &gui_lua::MarkerCall<M, std::remove_const_t<typename internal::Signature<decltype(M)>::Class>>;
};
}  // namespace lua_glue

}  // namespace tavik

// clang-format off
tqREFLECT_NAMED(nk_user_font,
                tqLUA_METHOD("GetWidth", &tavik::gui_lua::FontGetWidth),
                tavik::bind::LuaExposed());
tqREFLECT_NAMED(tavik::GuiContext,
                tqMETHOD(Window), tqMETHOD(ThinWindow), tqMETHOD(FullWindow),
                tqMETHOD(GetDisplayViewportAndLayoutSize),
                tavik::bind::NotConstructible(), tavik::bind::LuaExposed());
tqREFLECT_NAMED(tavik::GuiAssetScope,
                tqMETHOD(GetFont), tqMETHOD(LoadFont), tqMETHOD(FinishFontLoading), tqMETHOD(LoadUiImage),
                tqMETHOD(LoadUserImage),
                tavik::bind::NotConstructible(), tavik::bind::LuaStrictSelf(), tavik::bind::LuaExposed());
// Unlike GuiContext this entry has no NotConstructible, and neither has the canvas below, so
// scripts can hold placeholders of both; IsBox is what turns those away.
tqREFLECT_NAMED(tavik::CurrentGuiWindow,
                tqMETHOD(End), tqMETHOD(GetBounds), tqMETHOD(GetPosition), tqMETHOD(GetSize), tqMETHOD(GetWidth),
                tqMETHOD(GetHeight), tqMETHOD(GetContentRegion), tqMETHOD(GetContentRegionMin),
                tqMETHOD(GetContentRegionMax), tqMETHOD(GetContentRegionSize), tqMETHOD(GetCanvas),
                tqMETHOD(HasFocus), tqMETHOD(IsHovered),
                tavik::bind::LuaExposed());
// Scripts know this wrapper as GuiCanvas, the name of the C++ type that Push converts from.
tqREFLECT_NAMED(tavik::GuiLuaCanvas, tavik::bind::ScriptName("GuiCanvas"),
                tqMETHOD(StrokeLine), tqMETHOD(StrokeCurve), tqMETHOD(StrokeRect), tqMETHOD(StrokeCircle),
                tqMETHOD(StrokeArc), tqMETHOD(StrokeTriangle), tqMETHOD(StrokePolyline), tqMETHOD(StrokePolygon),
                tqMETHOD(FillRect), tqMETHOD(FillRectMultiColor), tqMETHOD(FillCircle), tqMETHOD(FillArc),
                tqMETHOD(FillTriangle), tqMETHOD(FillPolygon), tqMETHOD(DrawImage), tqMETHOD(DrawText),
                tqMETHOD(DrawTextAligned), tqMETHOD(EnableScissor), tqMETHOD(DisableScissor),
                tqENUMERATOR(TopLeft), tqENUMERATOR(TopCenter), tqENUMERATOR(TopRight), tqENUMERATOR(MiddleLeft),
                tqENUMERATOR(MiddleCenter), tqENUMERATOR(MiddleRight), tqENUMERATOR(BottomLeft),
                tqENUMERATOR(BottomCenter), tqENUMERATOR(BottomRight),
                tavik::bind::LuaExposed());
tqREFLECT_NAMED(tavik::GuiFontName,
                tqFIELD(name), tqFIELD(sizes),
                tavik::bind::LuaExposedWithTable());
// clang-format on

namespace tavik {

// Supplies FontNameFetch as the source of member fetchers, so name and sizes are read by the two
// specializations above.
const bind::TypeBinding& LuaRecord<GuiFontName>::Get() {
    return LuaRecordWith<GuiFontName, gui_lua::FontNameFetch>::value;
}

namespace {
// Registration follows this order. GuiFontName goes through LuaRecord and not LuaTypeOf, as that
// is the binding that carries its fetchers.
const bind::TypeBinding* const kGuiLuaTypes[] = {
    &LuaTypeOf<nk_user_font>(),     &LuaTypeOf<GuiContext>(),   &LuaTypeOf<GuiAssetScope>(),
    &LuaTypeOf<CurrentGuiWindow>(), &LuaTypeOf<GuiLuaCanvas>(), &LuaRecord<GuiFontName>::Get(),
};
}  // namespace

// The view points at a static array, so callers may keep it.
ArrayView<const bind::TypeBinding* const> GuiLuaTypes() { return {kGuiLuaTypes, u32(std::size(kGuiLuaTypes))}; }

void RegisterGuiTypes(lua_State* L) {
    for (const bind::TypeBinding* type : GuiLuaTypes()) RegisterType(L, *type);
}

}  // namespace tavik

// The same six types appear in the reflection entries and in kGuiLuaTypes, so adding one touches
// all three places.
tqREGISTER_TYPE(nk_user_font);
tqREGISTER_TYPE(tavik::GuiContext);
tqREGISTER_TYPE(tavik::GuiAssetScope);
tqREGISTER_TYPE(tavik::CurrentGuiWindow);
tqREGISTER_TYPE(tavik::GuiLuaCanvas);
tqREGISTER_TYPE(tavik::GuiFontName);
