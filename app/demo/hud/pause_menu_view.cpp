// The pause menu's hologram: its layouts from the scripts, the markup pass,
// the model instances' initializers and the render-side placement.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "hud/menu_model_quads.h"
#include "hud/pause_menu.h"
#include "records/camera_data.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/state_group.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

namespace {

// Wrapping the array in a struct lets it be returned by value and handed over as the zeroed
// default of the Lua call.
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
                                 // Result i of the script function lies at stack index first + i,
                                 // so the order of the script's return values decides which layout
                                 // entry each vector places.
                                 for (u32 i = 0; i < N; ++i)
                                     internal::FetchLuaVector(L, first + int(i), lua_type(L, first + int(i)),
                                                              out.v[i], sink);
                             });
}

// The members follow the order in which GetPauseGlow returns its four results: two strengths, then
// two colours.
struct PauseGlow {
    float selected = 0.0f;
    float unselected = 0.0f;
    TVec4<float> selectedColour{};
    TVec4<float> unselectedColour{};
};

// Half the width and height, in world units, of the area that MenuDepth fits into the camera's
// view. The scripts' x and y placements are in the same units.
constexpr float kPauseRegionHalfWidth = 6.223465f;
constexpr float kPauseRegionHalfHeight = 3.473135f;
constexpr float kPauseCanvasWidth = 1920.0f;
constexpr float kPauseCanvasHeight = 1080.0f;

}  // namespace

// ---- Layouts -------------------------------------------------------------------

// The fixed part of every page: which entry, which element, what shape. The
// scripts only place them.
const PauseMenuV::LayoutTable PauseMenuLayouts::kFixed = {{
    {{{-1, 7, {}, 1.0f}, {-1, 8, {}, 0.12f}, {-1, 9, {}, 0.1f}, {-1, 12, {}, 0.12f}}, 4},
    {{{0, 0, {}, 0.12f}, {1, 1, {}, 0.12f}, {2, 2, {}, 0.12f}, {3, 3, {}, 0.12f}}, 4},
    {{{-1, 7, {}, 1.0f}, {-1, 8, {}, 0.12f}, {-1, 10, {}, 0.1f}, {-1, 11, {}, 0.12f}}, 4},
    {{{-1, 0, {}, 0.12f}, {4, 6, {}, 0.12f}, {5, 5, {}, 0.12f}}, 3},
    {{{-1, 1, {}, 0.12f}, {4, 6, {}, 0.12f}, {5, 5, {}, 0.12f}}, 3},
}};

// Shared by each view that is built without a table of its own, so placements published by one
// such view are seen by the others. Constant initialization makes it usable before any dynamic
// initializer runs.
constinit PauseMenuLayouts g_pauseMenuLayouts;

// ---- The view ------------------------------------------------------------------

const char* const PauseMenuV::kElementIds[kNumElements] = {
    "return_to_pits", "restart_race", "controls",       "get_back_to_racing", "continue",   "confirm",   "back",
    "controls_graphic_steam", "press", "confirm_button", "cancel_button", "to_go_back", "to_continue"};
// Parallel to kElementIds: the same index names the element and gives its kind. Layout rows refer
// to elements by this index, so inserting one means changing both arrays and the rows of kFixed.
const PauseMenuV::Kind PauseMenuV::kElementKinds[kNumElements] = {
    kText, kText, kText, kText, kText, kText, kText, kFullScreen, kText, kPicture, kPicture, kText, kText};

// The vendor is compared exactly, case included, and wins over a connected gamepad. A null vendor
// goes straight to the gamepad test.
const char* PauseMenuV::ControlsPicture(const char* vendor, bool gamepadConnected) {
    if (vendor && strcmp(vendor, "HTC") == 0) return kVivePicture;
    return gamepadConnected ? kGamepadPicture : kKeyboardPicture;
}

PauseMenuV::PauseMenuV() : PauseMenuV(nullptr, nullptr) {}

// The window is given the address of m_texture and not an id, since the texture is only created
// later, in InitializeGraphics. m_layoutTable must be set before the body runs, because
// LoadLuaData reads it and publishes to it.
PauseMenuV::PauseMenuV(LuaState* lua, const LuaTableReference* uidata, PauseMenuLayouts* layouts)
    : m_window(&m_texture), m_layoutTable(layouts ? layouts : &g_pauseMenuLayouts) {
    if (lua && uidata) LoadLuaData(*lua, *uidata);
}

PauseMenuV::~PauseMenuV() = default;

const PauseMenuV::LayoutTable& PauseMenuV::Layouts() const { return m_layoutTable->Current(); }

// Works on a copy of the current table and publishes it once after all five pages are placed, so a
// reader of the published table does not meet a half-placed one. Without a Lua state, placements
// and glow stay as they were.
void PauseMenuV::LoadLuaData(LuaState& lua, const LuaTableReference& uidata) {
    tqPROFILE_ZONE("PauseMenuV_LoadLuaData");
    if (!lua.L) return;
    LayoutTable table = m_layoutTable->Current();
    auto place = [&](Layout layout, const TVec4<float>* placements) {
        LayoutItems& page = table.layouts[layout];
        // Only the placement is replaced; id, element and aspect come from the copied table. The
        // array passed in must hold at least page.count vectors. A failed script call leaves
        // zeros, and since z is the scale, that page's elements shrink to nothing.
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
    // The two confirm pages share one set of placements. Their rows differ only in the title
    // element, so entry j means the same position in both.
    place(kConfirmRestart, quit.v);
    m_layoutTable->Publish(table);

    const PauseGlow glow = LuaPCallResult<0>(
        lua, LuaGlobalKey("GetPauseGlow"), 4, PauseGlow{}, [](lua_State* L, int first, PauseGlow& out, LuaErrorSink sink) {
            internal::FetchNumber(L, first, lua_type(L, first), out.selected, sink);
            internal::FetchNumber(L, first + 1, lua_type(L, first + 1), out.unselected, sink);
            internal::FetchLuaVector(L, first + 2, lua_type(L, first + 2), out.selectedColour, sink);
            internal::FetchLuaVector(L, first + 3, lua_type(L, first + 3), out.unselectedColour, sink);
        });
    // Unlike the placements, the glow belongs to this view and is not part of the shared table.
    m_selectedGlow = glow.selected;
    m_unselectedGlow = glow.unselected;
    m_selectedColour = glow.selectedColour;
    m_unselectedColour = glow.unselectedColour;
}

// ---- Markup and graphics set-up ------------------------------------------------

void PauseMenuV::InitializeMarkup(Scope& scope) {
    m_markup.Create(scope, kTextureSize, kTextureSize, "PauseMenuRML", "pausemenu.rml");
}

void PauseMenuV::InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels, MenuRenderer* menu) {
    // A texture that already exists is kept, so the id that was handed out before stays good.
    if (!m_texture.Get().IsValid())
        m_texture = device.CreateTexture(nullptr, {"PauseMenuRML", memory_tags::gpu::kMarkup}, kTextureFlags,
                                         kTextureSize, kTextureSize, 1, 1, gx::TextureFormat::RGBA8);
    // Scripts that name no in-game model leave the menu without instances.
    for (u32 i = 0; m_model && i < s_maxrmlmodels; ++i) {
        // The address of this array element becomes the user data of both initializers below, so
        // m_rmlModel must not move while the scene's models can still call them.
        RmlModel& instance = m_rmlModel[i];
        instance.index = s32(i);
        instance.owner = this;
        const gx::MeshInitializer mesh{&RMLMeshInitializer, &instance, 0};
        instance.modelId = s32(sceneModels.Add(m_model, gx::NodeInitializer{&RMLNodeInitializer, &instance},
                                               ArrayView<const gx::MeshInitializer>(&mesh, 1)));
    }
    // Materials need the renderer's shader pack.
    if (menu && menu->Quads().shaders.Storage())
        m_fullScreenMaterial = menu->AddMaterial(device, m_controlsTexture.Id(), "hologram_menu_unlit");
}

// Works on the one instance behind userData and deals with its two node ids, for text and for
// graphics, which UpdateScene later uses to show and place the quads.
u8 PauseMenuV::RMLNodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                  gx::CB_Object*, void* userData, u32 nodeId) {
    auto* model = static_cast<RmlModel*>(userData);
    if (!model) return 0;
    return menu_quads::InitializeNode(node, nodeId, model->modelId, model->textNodeId, model->graphicsNodeId);
}

// Needs the owner as well as the instance, because the materials and the markup texture are the
// view's and shared by its instances.
const gx::StateGroup* PauseMenuV::RMLMeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                     const gx::MdlNode*, const gx::MdlSubmesh* submesh,
                                                     void* userData, u32 nodeId, bool) {
    auto* model = static_cast<RmlModel*>(userData);
    if (!model || !model->owner) return nullptr;
    return menu_quads::InitializeMesh(scope, device, asset, submesh, nodeId, model->modelId, model->textNodeId,
                                      model->graphicsNodeId, model->index, model->owner->m_materials,
                                      model->owner->m_texture.Get());
}

// ---- Frame steps ---------------------------------------------------------------

void PauseMenuV::RenderMarkup(Scope& frameScope, MarkupDrawList& list, gx::GpuDevice* device,
                              const PauseMenuVisual& visual) {
    // Returning before the flag is touched keeps the request pending, so markup asked for while
    // the menu is hidden is drawn when a page first shows.
    if (!visual.visible) return;
    tqPROFILE_ZONE("PauseMenuV_RenderUi");
    if (!m_needsMarkup) return;
    // The page markup does not change with the selection, which is shown through material glow
    // alone, so one pass serves until the flag is set again.
    m_needsMarkup = false;
    MarkupDeferredContext* context = m_markup.context;
    if (!tqVerifyMsg(context, "m_context")) return;
    {
        // Laid out before measuring: a document never updated has no boxes yet.
        tqPROFILE_ZONE("RocketContext_Update");
        context->Update();
    }
    MarkupDocument* document = m_markup.document.Get();
    for (u32 e = 0; e < kNumElements; ++e) {
        MarkupElement* element = document ? MarkupDocument::GetElementById(document, kElementIds[e]) : nullptr;
        // A missing element keeps its former rectangle and the rest are still measured.
        if (!tqVerifyMsg(element, "element")) continue;
        // Pixels in the markup document: x and y are the offset, z and w the size. UpdateScene
        // turns them into texture coordinates.
        TVec4<float>& rect = m_elementRects[e];
        element->GetAbsoluteOffset(rect.x, rect.y);
        element->GetOffsetSize(rect.z, rect.w);
    }
    const TextureId texture = m_texture.Get();
    if (!texture.IsValid() || !device) return;
    const gx::TextureInfo info = device->GetTextureInfo(texture);
    context->Render(frameScope, list, texture, info.width, info.height, true);
}

// The distance at which the whole region fits in both directions. At depth d the view is d *
// tan(fovY / 2) high and aspect times that wide, both as halves. With aspect 16:9 and fovY 90
// degrees the width decides: 6.223465 / 1.7778 is about 3.50, more than 3.473, so the depth is
// 3.50. With aspect 2 the height decides and gives 3.473. Neither aspect nor fovY may be zero.
float PauseMenuV::MenuDepth(float aspect, float fovY) {
    return std::max(kPauseRegionHalfWidth / aspect, kPauseRegionHalfHeight) / tanf(fovY * 0.5f);
}

void PauseMenuV::HideAllNodes(gx::ModelGroup& group) {
    menu_quads::HideNodes(group, m_rmlModel);
}

// Hides the nodes first and then shows those the current page needs, so nothing of an earlier page
// or a closed menu remains. Placement depends on the camera's matrix, aspect and field of view, so
// it has to be done anew for each view.
void PauseMenuV::UpdateScene(gx::GpuContext& context, const PauseMenuVisual* visual, const CameraData& view,
                             gx::ModelGroup* group, const FrameTime&, MenuRenderer* menu) {
    tqPROFILE_ZONE("PauseMenuV_UpdateScene");
    m_sceneUpdates.Note(RenderTime{}, view.viewMask);
    if (group) HideAllNodes(*group);
    if (!visual || !visual->visible || visual->state < 0 || visual->state >= s32(kNumLayouts)) return;
    const LayoutItems& layout = Layouts().layouts[visual->state];
    // Entry j of the layout uses model instance j, so a page cannot have more entries than there
    // are instances.
    if (!tqVerifyMsg(layout.count <= s_maxrmlmodels, "numItems <= s_maxrmlmodels")) return;
    // Opened only after the early returns, and the loop below skips entries with continue rather
    // than return, so EndEdit is reached on each path.
    m_materials.BeginEdit(context);
    const float depth = MenuDepth(view.aspect, view.fovY);
    for (u32 j = 0; j < layout.count; ++j) {
        const PauseMenuV::MenuItem& item = layout.items[j];
        if (item.element < 0 || item.element >= s32(kNumElements)) continue;
        const Kind kind = kElementKinds[item.element];
        if (kind == kFullScreen) {
            // This picture does not use a model instance: it is a 2D quad over the whole canvas
            // with the full 0 to 1 texture range, drawn through the menu renderer with its own
            // material.
            if (!menu || m_fullScreenMaterial < 0) continue;
            HologramMaterialCollection& materials = menu->Materials();
            materials.SetEmissive(u32(m_fullScreenMaterial), 1.0f);
            materials.SetEmissiveRGB(u32(m_fullScreenMaterial), {1.0f, 1.0f, 1.0f});
            const MenuRendererQuad quad{0.0f, 0.0f, kPauseCanvasWidth, kPauseCanvasHeight, 0.0f, 0.0f, 1.0f, 1.0f,
                                        0xFFFFFFFFu};
            menu->AddQuad2D(view, m_fullScreenMaterial, ArrayView<const MenuRendererQuad>(&quad, 1), 0, 255);
            continue;
        }
        const TVec4<float>& rect = m_elementRects[item.element];
        const float size = float(kTextureSize);
        // Gives instance j two neighbouring material slots, one for text and one for pictures.
        // Instances stay apart only while those two kinds have the values 0 and 1.
        const u32 key = 2 * j + u32(kind);
        m_materials.SetUvOffsetScale(key, {rect.x / size, rect.y / size, rect.z / size, rect.w / size});
        s32 node;
        if (kind == kText) {
            // Entries with id -1 are titles and hints that cannot be selected, and they glow like
            // the selected one. On the Pause page with activeItemId 3, only the entry with id 3
            // gets the selected colour.
            const bool selected = item.id == visual->activeItemId || item.id == -1;
            const TVec4<float>& colour = selected ? m_selectedColour : m_unselectedColour;
            m_materials.SetEmissiveRGB(key, {colour.x, colour.y, colour.z});
            m_materials.SetEmissive(key, selected ? m_selectedGlow : m_unselectedGlow);
            node = m_rmlModel[j].textNodeId;
        } else {
            node = m_rmlModel[j].graphicsNodeId;
        }
        // Node id 0 counts as no node. The material values above are written even when there is
        // nothing to place.
        if (!group || node == 0) continue;
        // The third placement component is a scale and not a depth; the depth comes from
        // MenuDepth. The aspect applies to the height alone: scale 2 with aspect 0.12 gives
        // factors of 2 across and 0.24 up.
        const float x = item.placement.x, y = item.placement.y, scale = item.placement.z;
        const Mat4 local = MulMat4(Mat4Translation(TVec3<float>{x, y, depth}),
                                   Mat4Scale(TVec3<float>{scale, scale * item.aspect, scale}));
        group->SetNodeWorld(gx::NodeId(u32(node)), menu_quads::BeforeCamera(view.world, local), true);
        group->SetVisible(gx::NodeId(u32(node)), true);
    }
    m_materials.EndEdit(context);
}

// ---- Release -------------------------------------------------------------------

void PauseMenuV::DisposeMarkup() {
    if (!m_markup.context || !m_markup.document) return;
    tqPROFILE_ZONE("PauseMenuV_DisposeMarkup");
    m_markup.Dispose();
}

void PauseMenuV::DisposeGraphics(gx::GpuDevice& device) {
    m_materials.DisposeGraphics(device);
    const TextureId texture = m_texture.Get();
    // Cleared before the release, so whoever reads m_texture through its address does not pick up
    // a released id. A second call then finds no valid id and releases nothing.
    m_texture = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}

// ---- The owner -----------------------------------------------------------------

PauseMenu::PauseMenu(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
                     const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata)
    : m_view(scope.New<PauseMenuV>(lua, uidata)),
      m_model(scope.New<PauseMenuM>()),
      m_windowThread(windowThread),
      m_luaThread(luaThread),
      m_guiThread(guiThread) {}

}  // namespace tavik
