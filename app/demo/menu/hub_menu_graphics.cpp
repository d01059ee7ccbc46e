// The hub's assets, GPU objects and markup over a scene's life: each step
// serves the pages in a fixed order, then the hub itself.
#include <initializer_list>

#include "config/startup_options.h"
#include "config/game_systems.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_home.h"
#include "menu/hub_league_menu.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_textures.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/vehicle_editor_menu.h"
#include "menu/stacked_menu.h"
#include "render/menu_config.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

namespace {

// Takes the hub menu and its pages through a scene's life: Precache loads models and textures,
// InitializeGraphics makes the GPU objects, InitializeMarkup the documents, and DisposeMarkup and
// DisposeGraphics undo the last two. Precache has to come before InitializeGraphics, which
// registers only the models that were loaded by then. Most pages are optional and are skipped when
// null, so a hub with few pages takes the same path. The hub's own texture and markup share one
// width and height, and its own objects are released after those of the pages.
constexpr TextureName kGameModeSplash = GetTextureRaw("Korvo_splash.png");
// A name that was cut would ask for another asset, so the build stops here instead of the load
// failing at run time.
static_assert(!kGameModeSplash.cut);

// The pages' quads, each null-checked: the least pages may lack some.
template <class F>
void ForEachVehicleSelectQuad(VehicleSelectMenu* page, F&& f) {
    // A null page counts as a page with no quads, so callers pass m_vehicleSelectMenu.Get()
    // without a check of their own.
    if (!page) return;
    for (u32 i = 0; i < VehicleSelectMenu::kQuads; ++i)
        if (RMLQuad* quad = page->Quad(i)) f(*quad);
}

// Gives null both for a missing menu and for a menu without a quad, so one test at the call covers
// the two cases.
RMLQuad* StackedQuad(StackedMenu* menu) { return menu ? menu->m_quad : nullptr; }

// Empties the slot before handing the id to the device, so the member no longer names a texture
// that is gone. A second call finds an invalid id and does nothing, which lets DisposeGraphics run
// on a hub whose texture was not created.
void ReleaseTexture(gx::GpuDevice& device, OwnId<TextureId>& slot) {
    const TextureId texture = slot.Get();
    slot = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}

// Follows the same order as ReleaseTexture: copy the id, clear the slot, then release if the id
// was valid.
void ReleaseList(gx::GpuDevice& device, OwnId<ResourceListId>& slot) {
    const ResourceListId list = slot.Get();
    slot = ResourceListId();
    if (list.IsValid()) device.ReleaseResourceList(list);
}

}  // namespace

// Unpacks the systems for the overload below. The asset scope is a reference here, so on this path
// a load is skipped only for a missing Lua state, factory or page.
void HubMenu::Precache(Scope& scope, GameSystems& systems, AssetScope& assets) {
    Precache(scope, systems.m_lua.Get(), systems.m_modelFactory.Get(), systems.m_textureFactory.Get(), &assets);
}

// Loads what the existing pages need and picks the first vehicles of the select page. Lua, the
// factories and the asset scope may each be null; the parts that depend on them are then left out
// and the rest still runs. The vehicle names come from InitializeLua and the preferences, so both
// must be read before this call.
void HubMenu::Precache(Scope& scope, LuaState* lua, ModelFactory* models, TextureFactory* textures,
                       AssetScope* assets) {
    // Without an asset scope nothing can be loaded, so both factories are dropped too. This is the
    // rule the lines below lean on: a non-null textures or models means that assets may be
    // dereferenced. The thumbnail renderer does not go through a factory check and so tests assets
    // itself.
    if (!assets) models = nullptr, textures = nullptr;
    tqPROFILE_ZONE("HubMenu_Precache");
    // The configuration is read anew for each page that loads from it.
    const bool loadModels = lua && lua->L && models;
    // A configuration that names no model leaves m_model as it was, and InitializeGraphics then
    // adds no hub model if it is null.
    if (loadModels) {
        const MenuConfig config = ReadMenuConfig(*lua);
        if (NamesAsset(config.geo)) m_model = models->Load(config.geo, *assets);
    }
    if (m_hubSplash && textures)
        for (FullscreenControlsLayout& layout : m_hubSplash->m_layouts) layout.LoadTexture(*assets, *textures);
    // The platform gets the configuration by a fresh read and decides for itself which models to
    // load from it.
    if (loadModels && m_hubPlatform) m_hubPlatform->LoadModels(ReadMenuConfig(*lua), *models, *assets);
    if (loadModels && m_vehicleSelectMenu) {
        const MenuConfig config = ReadMenuConfig(*lua);
        if (NamesAsset(config.vehicleSelectGeo))
            m_vehicleSelectMenu->m_info->m_model = models->Load(config.vehicleSelectGeo, *assets);
    }

    // Needs no assets, so it runs even when nothing could be loaded.
    if (m_vehicleSelectMenu) {
        const StartupOptions& options = GetStartupOptions();
        // The competition wins over the tutorial when both are set. In these two cases the second
        // and third names are empty, so the player's stored fixed and built vehicles play no part;
        // only the last case passes the three stored choices.
        if (options.CompetitionSet())
            m_vehicleSelectMenu->SetInitialVehicles(m_competitionVehicle.c_str(), "", "");
        else if (options.tutorial)
            m_vehicleSelectMenu->SetInitialVehicles(m_tutorialVehicle.c_str(), "", "");
        else
            m_vehicleSelectMenu->SetInitialVehicles(m_preferences.preDefinedVehicle.c_str(),
                                                    m_preferences.fixedVehicle.c_str(),
                                                    m_preferences.builtVehicle.c_str());
    }

    // The renderer is looked up through the editor page and stays null without one. Only assets is
    // required here: textures is passed on as it is and may be null.
    if (VehicleThumbnailRenderer* thumbnails = m_vehicleEditorMenu ? m_vehicleEditorMenu->m_thumbnailRenderer : nullptr;
        thumbnails && assets)
        thumbnails->Precache(scope, *assets, textures);

    if (textures && m_hubLeagueMenu && m_hubLeagueMenu->m_panel)
        m_hubLeagueMenu->m_panel->LoadTextures(*assets, *textures);
    // The tutorial and track pages receive the raw pointers, null included, and are called even
    // when there is nothing to load from. They therefore have to stay above the return for missing
    // textures.
    if (m_tutorialSelect) m_tutorialSelect->Precache(textures, assets);
    if (m_vehicleEditorMenu && textures) m_vehicleEditorMenu->LoadTextures(*assets, *textures);
    for (TrackSelectMenu* tracks : {m_trackSelectMenu.Get(), m_modTrackSelectMenu.Get()})
        if (tracks) tracks->Precache(lua, textures, assets);
    // From here on everything is a texture load, so a missing factory ends the work. A step that
    // can do without textures belongs above this line.
    if (!textures) return;
    if (m_hubHome) m_hubHome->LoadTextures(*assets, *textures);
    if (m_hubInfo) m_hubInfo->LoadTextures(*assets, *textures);
    // The three texture assets are allocated in the scope, so the page's pointers to them are good
    // only as long as that scope lives.
    if (m_gameModeSelectMenu) {
        m_gameModeSelectMenu->m_background = scope.New<TextureAsset>(textures->Load(*assets, kHoloScreenBackground.Asset()));
        m_gameModeSelectMenu->m_clouds = scope.New<TextureAsset>(textures->Load(*assets, kHoloClouds.Asset()));
        m_gameModeSelectMenu->m_image = scope.New<TextureAsset>(textures->Load(*assets, kGameModeSplash.Asset()));
    }
    // The two controls arrays run in parallel: entry i of m_fullscreenControlsMenus belongs to pad
    // i. The fullscreen entry may be null, the pad entry may not. The same pairing holds in the
    // other steps of this file.
    if (m_gamePadMenus) {
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
            (*m_gamePadMenus)[i]->m_layout->LoadTextures(scope, *assets, *textures);
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i])
                full->m_layout.LoadTexture(*assets, *textures);
        }
    }
}

// Creates the hub's render target, registers the models that Precache loaded and then sets up the
// pages. With a null menu renderer it stops after the models, so the texture and the model indices
// exist but no page has graphics.
void HubMenu::InitializeGraphics(Scope& scope, gx::ModelList& models, gx::GpuDevice& device, MenuRenderer* menu) {
    tqPROFILE_ZONE("HubMenu_InitializeGraphics");
    // One level: with a mip chain the texture would pass the device's
    // largest resource.
    m_menuTexture = device.CreateTexture(nullptr, {"HubMenu", memory_tags::gpu::kMarkup},
                                         gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead, u32(m_markupWidth),
                                         u32(m_markupHeight), 1, 1, gx::TextureFormat::RGBA8);

    // The callbacks get this hub as their user data, so it must stay at the same address for as
    // long as the model list may call them.
    if (m_model) {
        gx::NodeInitializer node;
        node.function = &HubMenu::NodeInitializer;
        node.userData = this;
        gx::MeshInitializer mesh;
        mesh.function = &HubMenu::MeshInitializer;
        mesh.userData = this;
        mesh.cached = 1;  // one state group per mesh, however often the group compiles
        m_modelId = s32(models.Add(m_model, node, ArrayView<const gx::MeshInitializer>(&mesh, 1)));
        tqLogInfo("HubMenu", "modelMenu is now index: %d", m_modelId);
    }
    // Comes before the check for the renderer, because the pages' models do not depend on it.
    AddPageModels(models);
    if (!menu) return;

    // Layouts and quads share an index, and the count is taken from the quads, so there must be at
    // least as many layouts. Each layout is set up before the quad of the same index.
    if (m_hubSplash) {
        for (u32 i = 0; i < m_hubSplash->m_quads.Size(); ++i) {
            m_hubSplash->m_layouts[i].InitializeGraphics(device, *menu);
            m_hubSplash->m_quads[i]->InitializeGraphics(device, *menu, nullptr);
        }
    }
    ForEachVehicleSelectQuad(m_vehicleSelectMenu.Get(), [&](RMLQuad& q) { q.InitializeGraphics(scope, device, *menu); });
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->InitializeGraphics(scope, device, *menu);
    if (m_hubLeagueMenu) {
        if (RMLQuad* quad = StackedQuad(m_hubLeagueMenu->m_stackedMenu)) quad->InitializeGraphics(scope, device, *menu);
        if (m_hubLeagueMenu->m_panel) m_hubLeagueMenu->m_panel->InitializeGraphics(scope, device, *menu);
    }
    if (m_tutorialSelect) m_tutorialSelect->InitializeGraphics(scope, device, *menu);
    if (m_hubHome) m_hubHome->InitializeGraphics(scope, device, *menu);
    if (m_hubInfo) m_hubInfo->InitializeGraphics(scope, device, *menu);
    for (TrackSelectMenu* tracks : {m_trackSelectMenu.Get(), m_modTrackSelectMenu.Get()})
        if (tracks) tracks->InitializeGraphics(scope, device, *menu);
    if (m_gameModeSelectMenu) m_gameModeSelectMenu->InitializeGraphics(scope, device, *menu);
    if (m_readyWarningQuad) m_readyWarningQuad->InitializeGraphics(scope, device, *menu);
    if (m_hubError) m_hubError->m_quad->InitializeGraphics(device, *menu, nullptr);
    if (m_gamePadMenus) {
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
            GamePadMenu& pad = *(*m_gamePadMenus)[i];
            pad.m_layout->InitializeGraphics(scope, device, *menu);
            pad.m_quad->InitializeGraphics(scope, device, *menu);
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) {
                full->m_layout.InitializeGraphics(device, *menu);
                full->m_quad->InitializeGraphics(device, *menu, nullptr);
            }
        }
    }
}

// Registers the callbacks of the platform, the vehicle and the vehicle select page. Most go
// straight into the list's own initializer arrays; the select page's info model is added with a
// node and a mesh callback of its own. The pages are passed as raw user data and must outlive the
// list's use of them.
void HubMenu::AddPageModels(gx::ModelList& models) {
    // One state group per mesh, however often a group compiles: the
    // callbacks run once.
    auto mesh = [](gx::MeshInitializer::Function function, void* page) {
        gx::MeshInitializer init;
        init.function = function;
        init.userData = page;
        init.cached = 1;
        return init;
    };
    if (m_hubPlatform) {
        m_hubPlatform->AddModels(models);
        models.m_nodeInitializers.Append({&HubPlatform::FindPlatformNode, m_hubPlatform.Get()}, 0);
    }
    if (m_hubVehicle) models.m_nodeInitializers.Append({&HubVehicle::FindSpawnNode, m_hubVehicle.Get()}, 0);
    // The remaining entries all belong to the select page, so code for another page has to go
    // above this return.
    if (!m_vehicleSelectMenu) return;
    models.m_nodeInitializers.Append({&VehicleSelectMenu::NodeInitializer, m_vehicleSelectMenu.Get()}, 0);
    models.m_meshInitializers.Append(mesh(&VehicleSelectMenu::MeshInitializer, m_vehicleSelectMenu.Get()), 0);
    VehicleSelectInfo& info = *m_vehicleSelectMenu->m_info;
    // Without a loaded model the index is not written and keeps its earlier value.
    if (!info.m_model) return;
    const gx::NodeInitializer node{&VehicleSelectInfo::NodeInitializer, &info};
    const gx::MeshInitializer infoMesh = mesh(&VehicleSelectInfo::MeshInitializer, &info);
    info.m_modelIndex = s32(models.Add(info.m_model, node, ArrayView<const gx::MeshInitializer>(&infoMesh, 1)));
}

// Builds the pages' documents first and the hub's own last. The game mode page has no step here,
// although it has one in InitializeGraphics.
void HubMenu::InitializeMarkup(Scope& scope) {
    tqPROFILE_ZONE("HubMenu_InitializeMarkup");
    if (m_hubSplash)
        for (RMLQuad2D* quad : m_hubSplash->m_quads) quad->InitializeMarkup(scope);
    ForEachVehicleSelectQuad(m_vehicleSelectMenu.Get(), [&](RMLQuad& q) { q.InitializeMarkup(scope); });
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->InitializeMarkup(scope);
    if (m_hubLeagueMenu) {
        if (RMLQuad* quad = StackedQuad(m_hubLeagueMenu->m_stackedMenu)) quad->InitializeMarkup(scope);
        if (m_hubLeagueMenu->m_panel) m_hubLeagueMenu->m_panel->InitializeMarkup(scope);
    }
    if (m_tutorialSelect) m_tutorialSelect->InitializeMarkup(scope);
    if (m_hubHome) m_hubHome->InitializeMarkup(scope);
    if (m_hubInfo) m_hubInfo->InitializeMarkup(scope);
    for (TrackSelectMenu* tracks : {m_trackSelectMenu.Get(), m_modTrackSelectMenu.Get()})
        if (tracks) tracks->InitializeMarkup(scope);
    if (m_readyWarningQuad) m_readyWarningQuad->InitializeMarkup(scope);
    if (m_hubError) m_hubError->m_quad->InitializeMarkup(scope);
    if (m_gamePadMenus) {
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
            (*m_gamePadMenus)[i]->m_quad->InitializeMarkup(scope);
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) full->m_quad->InitializeMarkup(scope);
        }
    }
    // A new context each time: the one before stays with the scope that made it.
    m_markup.context = nullptr;
    // Uses the same width and height as m_menuTexture in InitializeGraphics. Change the two
    // together, or the layout and its render target differ in size.
    m_markup.Create(scope, u32(m_markupWidth), u32(m_markupHeight), "HubMenu", "hubmenu.rml");
}

// Takes the documents down in the order InitializeMarkup built them. The pages are served whether
// or not the hub has a document of its own.
void HubMenu::DisposeMarkup() {
    if (m_hubSplash)
        for (RMLQuad2D* quad : m_hubSplash->m_quads) quad->DisposeMarkup();
    ForEachVehicleSelectQuad(m_vehicleSelectMenu.Get(), [](RMLQuad& q) { q.DisposeMarkup(); });
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->DisposeMarkup();
    if (m_hubLeagueMenu) {
        if (RMLQuad* quad = StackedQuad(m_hubLeagueMenu->m_stackedMenu)) quad->DisposeMarkup();
        if (m_hubLeagueMenu->m_panel) m_hubLeagueMenu->m_panel->DisposeMarkup();
    }
    if (m_tutorialSelect) m_tutorialSelect->DisposeMarkup();
    if (m_hubHome) m_hubHome->DisposeMarkup();
    if (m_hubInfo) m_hubInfo->DisposeMarkup();
    for (TrackSelectMenu* tracks : {m_trackSelectMenu.Get(), m_modTrackSelectMenu.Get()})
        if (tracks) tracks->DisposeMarkup();
    if (m_readyWarningQuad) m_readyWarningQuad->DisposeMarkup();
    if (m_hubError) m_hubError->m_quad->DisposeMarkup();
    if (m_gamePadMenus) {
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
            (*m_gamePadMenus)[i]->m_quad->DisposeMarkup();
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) full->m_quad->DisposeMarkup();
        }
    }
    // Stops here when the hub's own markup was not created, as after a scene that ended before
    // InitializeMarkup.
    if (!m_markup.context || !m_markup.document) return;
    tqPROFILE_ZONE("HubMenu_DisposeMarkup");
    MarkupView::Unload(m_markup.context, m_markup.document);
    {
        tqPROFILE_ZONE("RocketContext_Update");
        // The library only queues an unloaded document and frees it in the context's next update.
        // Without this call the document would linger until somebody else updated the context.
        m_markup.context->Update();
    }
}

// Gives back the GPU objects of the pages and the hub. The device must still be alive, since the
// releases go through it.
void HubMenu::DisposeGraphics(gx::GpuDevice& device) {
    tqPROFILE_ZONE("HubMenu_DisposeGraphics");
    if (m_hubSplash)
        for (RMLQuad2D* quad : m_hubSplash->m_quads) quad->DisposeGraphics(device);
    if (m_vehicleSelectMenu) m_vehicleSelectMenu->DisposeGraphics(device);
    ForEachVehicleSelectQuad(m_vehicleSelectMenu.Get(), [&](RMLQuad& q) { q.DisposeGraphics(device); });
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->ReleaseGraphics(device);
    if (m_hubLeagueMenu) {
        if (RMLQuad* quad = StackedQuad(m_hubLeagueMenu->m_stackedMenu)) quad->DisposeGraphics(device);
        if (m_hubLeagueMenu->m_panel) m_hubLeagueMenu->m_panel->ReleaseGraphics(device);
    }
    if (m_tutorialSelect) m_tutorialSelect->DisposeGraphics(device);
    if (m_hubHome) m_hubHome->ReleaseGraphics(device);
    if (m_hubInfo) m_hubInfo->ReleaseGraphics(device);
    for (TrackSelectMenu* tracks : {m_trackSelectMenu.Get(), m_modTrackSelectMenu.Get()})
        if (tracks) tracks->ShutdownGraphics(device);
    // The key goes back to kNoMaterial together with the list, so that it does not go on
    // describing a list that was released.
    if (m_gameModeSelectMenu) {
        ReleaseList(device, m_gameModeSelectMenu->m_resourceList);
        m_gameModeSelectMenu->m_materialKey = GameModeSelectMenu::kNoMaterial;
    }
    if (m_readyWarningQuad) m_readyWarningQuad->DisposeGraphics(device);
    if (m_hubError) m_hubError->m_quad->DisposeGraphics(device);
    if (m_gamePadMenus) {
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
            (*m_gamePadMenus)[i]->m_layout->DisposeGraphics(device);
            (*m_gamePadMenus)[i]->m_quad->DisposeGraphics(device);
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) full->m_quad->DisposeGraphics(device);
        }
    }
    m_hologramMaterials.DisposeGraphics(device);
    // Also clears m_menuTexture, which the developer window reads through its address, so the
    // window sees an invalid id afterwards and not a stale one.
    ReleaseTexture(device, m_menuTexture);
}

}  // namespace tavik
