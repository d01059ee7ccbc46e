#pragma once
// The script GUI as scripts see it: GuiContext, CurrentGuiWindow, GuiCanvas,
// GuiAssetScope, nk_user_font and GuiFontName. Every call runs at once on
// the thread that runs the Lua state.
#include "nuklear/nuklear.h"
#include "tavik/core/array.h"
#include "tavik/core/array_names.h"
#include "tavik/core/typeinfo.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_font_name.h"

struct lua_State;

namespace tavik {

// The canvas scripts draw on: no data of its own, its address is the open
// window's command buffer.
struct GuiLuaCanvas {
    nk_command_buffer* Buffer() { return reinterpret_cast<nk_command_buffer*>(this); }
    static GuiLuaCanvas* Of(GuiCanvas* canvas) { return reinterpret_cast<GuiLuaCanvas*>(canvas); }

    enum Alignment : s32 {
        TopLeft,
        TopCenter,
        TopRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        BottomLeft,
        BottomCenter,
        BottomRight
    };

    void StrokeLine(float x0, float y0, float x1, float y1, float thickness, u32 colour);
    void StrokeCurve(float ax, float ay, float c0x, float c0y, float c1x, float c1y, float bx, float by,
                     float thickness, u32 colour);
    void StrokeRect(float x, float y, float w, float h, float rounding, float thickness, u32 colour);
    void StrokeCircle(float x, float y, float w, float h, float thickness, u32 colour);
    void StrokeArc(float cx, float cy, float radius, float a0, float a1, float thickness, u32 colour);
    void StrokeTriangle(float x0, float y0, float x1, float y1, float x2, float y2, float thickness, u32 colour);
    // Points: x, y pairs, moved by the canvas origin in place.
    void StrokePolyline(ArrayData<float>& points, float thickness, u32 colour);
    void StrokePolygon(ArrayData<float>& points, float thickness, u32 colour);
    void FillRect(float x, float y, float w, float h, float rounding, u32 colour);
    void FillRectMultiColor(float x, float y, float w, float h, u32 left, u32 top, u32 right, u32 bottom);
    void FillCircle(float x, float y, float w, float h, u32 colour);
    void FillArc(float cx, float cy, float radius, float a0, float a1, u32 colour);
    void FillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, u32 colour);
    void FillPolygon(ArrayData<float>& points, u32 colour);
    void DrawImage(float x, float y, float w, float h, const nk_image* image, u32 colour);
    void DrawText(float x, float y, float w, float h, const char* text, const nk_user_font* font, u32 colour);
    void DrawTextAligned(float x, float y, float w, float h, const char* text, const nk_user_font* font, u32 colour,
                         s32 alignment);
    void EnableScissor(float x, float y, float w, float h);
    void DisableScissor();
};

namespace bind {
struct TypeBinding;
}

template <class T>
struct LuaRecord;
// GuiFontName's record: a table stands for one member by member, the name
// as a string and the sizes as a table of numbers or an ArrayData<float>
// (copied). Every reader of a font list converts through it.
template <>
struct LuaRecord<GuiFontName> {
    static const bind::TypeBinding& Get();
};

// The six records with their Lua hooks, in registration order.
ArrayView<const bind::TypeBinding* const> GuiLuaTypes();
// Once per state, after the game's types and before game.lua.
void RegisterGuiTypes(lua_State* L);

}  // namespace tavik

tqTYPE_NAME(tavik::GuiContext, "class GuiContext");
tqTYPE_NAME(tavik::CurrentGuiWindow, "struct CurrentGuiWindow");
tqTYPE_NAME(tavik::GuiLuaCanvas, "struct GuiCanvas");
tqTYPE_NAME(tavik::GuiLuaCanvas::Alignment, "enum GuiCanvas::Alignment");
tqTYPE_NAME(nk_user_font, "struct nk_user_font");
tqTYPE_NAME(nk_image, "struct nk_image");
tqTYPE_NAME(tavik::GuiAssetScope, "class GuiAssetScope");
