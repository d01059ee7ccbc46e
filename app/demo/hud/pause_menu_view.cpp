// The pause menu hologram's layouts from the scripts.
#include "hud/pause_menu.h"
#include "render/camera_data.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

// The fixed part of every page: which entry, which element, what shape. The
// scripts only place them.
constexpr PauseMenuV::LayoutItems kPauseLayouts[PauseMenuV::kNumLayouts] = {
    {{{-1, 7, {}, 1.0f}, {-1, 8, {}, 0.12f}, {-1, 9, {}, 0.1f}, {-1, 12, {}, 0.12f}}, 4},
    {{{0, 0, {}, 0.12f}, {1, 1, {}, 0.12f}, {2, 2, {}, 0.12f}, {3, 3, {}, 0.12f}}, 4},
    {{{-1, 7, {}, 1.0f}, {-1, 8, {}, 0.12f}, {-1, 10, {}, 0.1f}, {-1, 11, {}, 0.12f}}, 4},
    {{{-1, 0, {}, 0.12f}, {4, 6, {}, 0.12f}, {5, 5, {}, 0.12f}}, 3},
    {{{-1, 1, {}, 0.12f}, {4, 6, {}, 0.12f}, {5, 5, {}, 0.12f}}, 3},
};

template <u32 N>
struct PauseVectors {
    TVec4<float> v[N] = {};
};

// N vector results of a uidata function; all zero when anything fails.
template <u32 N>
PauseVectors<N> ReadPauseVectors(LuaState& lua, const LuaTableReference& uidata, const char* function) {
    if (uidata.Empty()) return {};
    return LuaPCallResult<0>(lua, LuaTableKey(&uidata, function), int(N), PauseVectors<N>{},
                             [](lua_State* L, int first, PauseVectors<N>& out, LuaErrorSink sink) {
                                 for (u32 i = 0; i < N; ++i)
                                     internal::FetchLuaVector(L, first + int(i), lua_type(L, first + int(i)),
                                                              out.v[i], sink);
                             });
}

struct PauseGlow {
    float selected = 0.0f;
    float unselected = 0.0f;
    TVec4<float> selectedColour{};
    TVec4<float> unselectedColour{};
};

}  // namespace

PauseMenuV::PauseMenuV() {
    for (u32 i = 0; i < kNumLayouts; ++i) m_layouts[i] = kPauseLayouts[i];
}

PauseMenuV::PauseMenuV(LuaState* lua, const LuaTableReference* uidata) : PauseMenuV() {
    if (lua && uidata) LoadLuaData(*lua, *uidata);
}

void PauseMenuV::LoadLuaData(LuaState& lua, const LuaTableReference& uidata) {
    tqPROFILE_ZONE("PauseMenuV_LoadLuaData");
    if (!lua.L) return;
    auto place = [&](Layout layout, const TVec4<float>* placements) {
        LayoutItems& page = m_layouts[layout];
        for (u32 i = 0; i < page.count; ++i) page.items[i].placement = placements[i];
    };
    const PauseVectors<4> pause = ReadPauseVectors<4>(lua, uidata, "PauseMenuData");
    const PauseVectors<4> tutorial = ReadPauseVectors<4>(lua, uidata, "TutorialMenuData");
    const PauseVectors<4> controls = ReadPauseVectors<4>(lua, uidata, "ControlsMenuData");
    const PauseVectors<3> quit = ReadPauseVectors<3>(lua, uidata, "QuitMenuData");
    place(kPause, pause.v);
    place(kTutorial, tutorial.v);
    place(kControls, controls.v);
    place(kConfirmReturnToPits, quit.v);
    place(kConfirmRestart, quit.v);

    const PauseGlow glow = LuaPCallResult<0>(
        lua, LuaGlobalKey("GetPauseGlow"), 4, PauseGlow{}, [](lua_State* L, int first, PauseGlow& out, LuaErrorSink sink) {
            internal::FetchNumber(L, first, lua_type(L, first), out.selected, sink);
            internal::FetchNumber(L, first + 1, lua_type(L, first + 1), out.unselected, sink);
            internal::FetchLuaVector(L, first + 2, lua_type(L, first + 2), out.selectedColour, sink);
            internal::FetchLuaVector(L, first + 3, lua_type(L, first + 3), out.unselectedColour, sink);
        });
    m_selectedGlow = glow.selected;
    m_unselectedGlow = glow.unselected;
    m_selectedColour = glow.selectedColour;
    m_unselectedColour = glow.unselectedColour;
}

void PauseMenuV::UpdateScene(gx::GpuContext&, const PauseMenuVisual*, const CameraData& view, gx::ModelGroup*,
                             const FrameTime&, MenuRenderer*) {
    tqPROFILE_ZONE("PauseMenuV_UpdateScene");
    m_sceneUpdates.Note(RenderTime{}, view.viewMask);
}

}  // namespace tavik
