// The hub's graphics and markup over a scene's life, from the sample hub
// script on the Direct3D 11 stand-in and libRocket over documents in memory:
// what each step leaves on every page, and that the two releases give back
// every id and document.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "app/ui/markup_fixture.h"
#include "lua/lua_support.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_home.h"
#include "menu/hub_league_menu.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/vehicle_editor_menu.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/gx/model_list.h"
#include "tavik/input/game_input_devices.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Takes a complete HubMenu, built from the sample Lua script, through Precache,
// InitializeGraphics, InitializeMarkup, DisposeMarkup and DisposeGraphics, and checks its pages
// after the steps. The fixture supplies documents from memory and three ready textures, which must
// be handed to the pages before graphics are set up. Small collectors flatten the pages' quads,
// panel items and track captions into lists, so one loop can check a whole kind after a step. The
// hub lives in a heap scope and holds a pointer to the Lua state, so release runs markup,
// graphics, scope, then Lua.
constexpr u16 kHubBackground = 40, kHubClouds = 41, kHubSplash = 42;
// Served under each document name listed in SetUp, so the tests depend on documents being loaded
// and released, not on what a page contains.
constexpr const char* kLifecyclePage = "<rml><body><div id=\"t\">page</div></body></rml>";

// The macro has to expand to a string literal, because it is joined to the path by literal
// concatenation.
std::string LifecycleHubScript() { return ReadFile(TAVIK_SAMPLE_DATA "/game/hub.lua"); }

UserInputDeviceId LifecycleDevice(const char* name, InputDeviceClass::Type kind) {
    UserInputDeviceId d;
    d.name = name;
    d.deviceClass = kind;
    return d;
}

// The defaults describe the unmodified sample hub, so a test may give only a name, as in
// Hub({"order"}), and a table row states just what differs.
struct HubCase {
    const char* name;
    bool hasVr = false;
    // Running last lets it replace a function of the sample or wrap the existing one.
    const char* script = "";  // run after the sample script
    // expected
    bool splash = true;
    u32 tutorials = 1;
    std::vector<bool> fullscreen = {true, true};  // per controls page
};

class HubLifecycle : public MenuFrameFixture {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so the failure is
    // checked here before going on without a device.
    void SetUp() override {
        MenuFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        g_hubSplashRun.Renew();  // each hub here is the run's first
        // The interfaces are installed before Initialise because libRocket needs its system
        // interface by then, and without a file interface of ours it would fall back to reading
        // from disk. It keeps the raw pointers, so these members must outlive Shutdown.
        Rocket::Core::SetSystemInterface(&m_system);
        Rocket::Core::SetRenderInterface(&m_render);
        Rocket::Core::SetFileInterface(&m_files);
        ASSERT_TRUE(Rocket::Core::Initialise());
        // Reached only when Initialise succeeded, which keeps TearDown from shutting down a
        // library that never started.
        m_rocket = true;
        // A name left out of this list cannot be opened, and its page ends up with a null
        // document. The test without hubmenu.rml brings about exactly that by erasing one entry.
        for (const char* name : {"hubmenu.rml", TutorialSelectMenuItem::kDocument, "racereadywarning.rml",
                                 "vehicleeditorerror.rml", "controls.rml", "controlsfull.rml", "splash.rml",
                                 "VehicleSelectVehicleDetails.rml", "VehicleSelectPrompt.rml",
                                 "VehicleSelectCustomisePrompt.rml", "vehicleeditormenu.rml",
                                 "VehicleEditorVehicleDetails.rml", "VehicleEditorPartClosePrompt.rml", "leaguemenu.rml",
                                 "league_panel.rml", "home_league.rml", "home_tutorial.rml", "home_events.rml",
                                 "home_besttimes.rml", "info_default.rml", "info_race.rml", "info_vehicle.rml",
                                 "info_home.rml", TrackSelectMenuItem::kDocument, GridQuads::kDocument,
                                 VehicleEditorPartDetails::kDocument, "VehicleEditorPartPrompts.rml",
                                 "VehicleEditorLookZoomPrompt.rml", "VehicleEditorPartWarning.rml"})
            m_files.files[name] = kLifecyclePage;
        // Each asset is built on the address of a fixture member, so the storage stays in place
        // for as long as any hub made here uses it.
        for (u32 i = 0; i < 3; ++i) m_assets[i] = TextureAsset(&m_storage[i]);
        m_storage[0].m_data = TextureFactory::DataOf(TextureId(kHubBackground));
        m_storage[1].m_data = TextureFactory::DataOf(TextureId(kHubClouds));
        m_storage[2].m_data = TextureFactory::DataOf(TextureId(kHubSplash));
    }
    // The order matters. Documents go first, while libRocket is still running; the base then
    // releases graphics through DisposeOwnGraphics, which reads m_hub, so the pointer is cleared
    // only afterwards. The scope holding the hub goes before the Lua state the hub points to, and
    // libRocket is shut down last.
    void TearDown() override {
        if (m_hub) m_hub->DisposeMarkup();
        MenuFrameFixture::TearDown();
        m_hub = nullptr;
        m_scope.reset();
        m_lua.reset();
        if (m_rocket) Rocket::Core::Shutdown();
    }
    // The hub may be null here, since teardown also runs when SetUp stopped early or a test made
    // no hub.
    void DisposeOwnGraphics() override {
        if (m_hub) m_hub->DisposeGraphics(*m_device);
    }

    // A fresh hub from the sample script and the case's changes, with a
    // keyboard and a gamepad.
    HubMenu& Hub(const HubCase& c) {
        // The previous hub gives back its documents and graphics ids before its memory goes. Any
        // reference returned by an earlier call is dead from here on.
        if (m_hub) {
            m_hub->DisposeMarkup();
            m_hub->DisposeGraphics(*m_device);
        }
        m_hub = nullptr;
        m_scope.reset();
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        RegisterGameLuaTypes(m_lua->L);
        // Kept in a local because the list below holds only its character pointer, which would
        // dangle if the string were a temporary.
        const std::string sample = LifecycleHubScript();
        // Order counts: the HubMenu table has to exist before functions are added to it, and the
        // case's script comes last so that it sees the sample's functions and can override them.
        for (const char* source : {"HubMenu = {}", sample.c_str(),
                                   "function TryGetGlobal(name) return rawget(_G, name) end",
                                   "function HubMenu.GetTutorialVehicle() return 'tutor' end "
                                   "function HubMenu.GetCompetitionVehicle() return 'rally' end",
                                   c.script})
            EXPECT_TRUE(LuaDoString(*m_lua, source, "hub"));
        m_scope = std::make_unique<HeapScope>(8 << 20);
        // The third device, a joystick named Wheel, is the one that a case script picks out by
        // name. Its position makes it index 2 in the lists of controls pages.
        const UserInputDeviceId devices[] = {LifecycleDevice("Keyboard", InputDeviceClass::Keyboard),
                                             LifecycleDevice("Pad", InputDeviceClass::Gamepad),
                                             LifecycleDevice("Wheel", InputDeviceClass::Joystick)};
        m_hub = m_scope->Get().New<HubMenu>(*m_scope, nullptr, HubTaskSections(), nullptr, m_lua.get(), c.hasVr,
                                            nullptr, ArrayView<const UserInputDeviceId>(devices));
        return *m_hub;
    }
    // What the precache would have loaded: the screen pair on every page
    // that draws it, and the game-mode page's picture.
    // A page and its child pages, as LoadTextures would.
    void GiveTextures(HubHome& page) {
        page.m_background = m_assets[0];
        page.m_clouds = m_assets[1];
        // The children are a list of lists, hence two loops. The recursion ends at pages without
        // children and dereferences each child, so none may be null.
        for (ArrayView<HubHome* const> children : page.m_children)
            for (HubHome* child : children) GiveTextures(*child);
    }
    void GiveTextures(HubMenu& hub) {
        // The league panel is used without a null check, so it must have been made by the time
        // this runs.
        for (HubHome* page : {hub.m_hubHome.Get(), hub.m_hubLeagueMenu->m_panel}) GiveTextures(*page);
        hub.m_tutorialSelect->m_view->m_background = m_assets[0];
        hub.m_tutorialSelect->m_view->m_clouds = m_assets[1];
        hub.m_hubInfo->m_background = m_assets[0];
        hub.m_hubInfo->m_clouds = m_assets[1];
        for (TrackSelectMenu* tracks : {hub.m_trackSelectMenu.Get(), hub.m_modTrackSelectMenu.Get()}) {
            tracks->m_view->m_background = m_assets[0];
            tracks->m_view->m_clouds = m_assets[1];
        }
        // These pages take the address of an asset where the ones above are assigned the asset
        // itself, so m_assets has to outlive the hub.
        hub.m_gameModeSelectMenu->m_background = &m_assets[0];
        hub.m_gameModeSelectMenu->m_clouds = &m_assets[1];
        hub.m_gameModeSelectMenu->m_image = &m_assets[2];
        for (u32 i = 0; i < hub.m_gamePadMenus->Size(); ++i) {
            GamePadLayout& layout = *(*hub.m_gamePadMenus)[i]->m_layout;
            layout.m_background = &m_assets[0];
            layout.m_clouds = &m_assets[1];
            layout.m_image = &m_assets[2];
        }
    }
    void ExpectTexture(TextureId id, const char* name, u32 width, u32 height) {
        SCOPED_TRACE(name);
        // Stops before the device is asked about an invalid id. It returns from this helper only;
        // the calling test carries on.
        ASSERT_TRUE(id.IsValid());
        const gx::TextureInfo info = m_device->GetTextureInfo(id);
        EXPECT_STREQ(info.name, name);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
    }
    // No context gives -1, not 0, so a check for 0 documents also proves that the context still
    // exists.
    static int Documents(const MarkupDeferredContext* context) {
        return context && context->Native() ? context->Native()->GetNumDocuments() : -1;
    }

    // Every quad of every page, in the order the hub serves them.
    static std::vector<RMLQuad*> Quads(HubMenu& hub) {
        std::vector<RMLQuad*> quads;
        for (u32 i = 0; i < VehicleSelectMenu::kQuads; ++i) quads.push_back(hub.m_vehicleSelectMenu->Quad(i));
        // Pointers tested here and below are optional and skipped when null. The others are pushed
        // unchecked, so the loops over this list rely on those quads existing.
        if (RMLQuad* q = hub.m_vehicleEditorMenu->m_stackedMenu->m_quad) quads.push_back(q);
        quads.push_back(hub.m_vehicleEditorMenu->m_vehicleDetails->m_quad.Get());
        for (RMLQuad* q : {hub.m_vehicleEditorMenu->m_loadoutSelect->m_infoQuad,
                           hub.m_vehicleEditorMenu->m_loadoutSelect->m_slotsQuad})
            if (q) quads.push_back(q);
        quads.push_back(hub.m_vehicleEditorMenu->m_closePrompt.Get());
        if (RMLQuad* q = hub.m_hubLeagueMenu->m_stackedMenu->m_quad) quads.push_back(q);
        quads.push_back(hub.m_readyWarningQuad.Get());
        for (u32 i = 0; i < hub.m_gamePadMenus->Size(); ++i) quads.push_back((*hub.m_gamePadMenus)[i]->m_quad.Get());
        return quads;
    }
    // Leaves out the splash when the hub has none, as with a headset, and the null slots of
    // devices without a full-screen page.
    static std::vector<RMLQuad2D*> Quads2D(HubMenu& hub) {
        std::vector<RMLQuad2D*> quads;
        if (hub.m_hubSplash)
            for (RMLQuad2D* q : hub.m_hubSplash->m_quads) quads.push_back(q);
        quads.push_back(hub.m_vehicleEditorMenu->m_messagePopup.Get());
        quads.push_back(hub.m_hubError->m_quad.Get());
        for (u32 i = 0; i < hub.m_fullscreenControlsMenus->Size(); ++i)
            if (FullscreenControlsMenu* full = (*hub.m_fullscreenControlsMenus)[i]) quads.push_back(full->m_quad.Get());
        return quads;
    }
    // The panel items of the home page, the league panel and the info page.
    static std::vector<HubInfoItem*> HomeItems(HubMenu& hub) {
        std::vector<HubInfoItem*> items(hub.m_hubHome->m_items.begin(), hub.m_hubHome->m_items.end());
        for (HubInfoItem* item : hub.m_hubLeagueMenu->m_panel->m_items) items.push_back(item);
        for (HubInfoItem* item : hub.m_hubInfo->Items()) items.push_back(item);
        return items;
    }
    // The track carousel's captions (the sample has no mod tracks).
    static std::vector<TrackSelectMenuItem*> TrackItems(HubMenu& hub) {
        std::vector<TrackSelectMenuItem*> items;
        // Both carousels are walked, but callers look up an item's m_index in the first one's
        // resource lists. That holds only while the mod carousel is empty.
        for (TrackSelectMenu* tracks : {hub.m_trackSelectMenu.Get(), hub.m_modTrackSelectMenu.Get()})
            for (u32 i = 0; i < tracks->m_view->m_count; ++i) items.push_back(tracks->m_view->m_items[i]);
        return items;
    }

    QuietMarkupSystem m_system;
    QuietMarkupRender m_render;
    RocketMemoryFiles m_files;
    bool m_rocket = false;
    ErrorAnswers m_errors;
    // Holds the address of m_errors, which is declared just above and so is constructed earlier
    // and destroyed later.
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    // Declared before m_scope, so even plain member destruction frees the hub's memory before the
    // Lua state it points to.
    std::unique_ptr<LuaState> m_lua;
    std::unique_ptr<HeapScope> m_scope;
    HubMenu* m_hub = nullptr;
    AssetStorage m_storage[3];
    TextureAsset m_assets[3];
};

TEST_F(HubLifecycle, EachStepServesEveryPageAndTheReleasesGiveEverythingBack) {
    // The third row keeps the sample's GetControlMenu in a local and changes only the table for
    // Wheel; with Keyboard at 0 and Pad at 1, slot 2 is the one expected to be null. The last row
    // empties both tutorial functions, so the tutorial loops below run zero times and the other
    // pages are still checked.
    const HubCase cases[] = {
        {"the sample hub"},
        {"with a headset: no splash", true, "", false},
        {"a device without a full-screen page",
         false,
         R"(local menu = HubMenu.GetControlMenu
            function HubMenu.GetControlMenu(name, second, first)
              local c = menu(name, second, first)
              if name == 'Wheel' then c.fullscreenImage = '' end
              return c
            end)",
         true,
         1,
         {true, true, false}},
        {"no tutorials", false,
         "function HubMenu.GetTutorialLabels() return {} end function HubMenu.GetTutorialIds() return {} end", true, 0},
    };
    for (const HubCase& c : cases) {
        SCOPED_TRACE(c.name);
        HubMenu& hub = Hub(c);
        ASSERT_EQ(hub.m_hubSplash.Get() != nullptr, c.splash);
        ASSERT_EQ(hub.m_tutorialSelect->m_view->m_count, c.tutorials);
        if (c.fullscreen.size() == 3) {
            ASSERT_EQ(hub.m_fullscreenControlsMenus->Size(), 3u);
            EXPECT_EQ((*hub.m_fullscreenControlsMenus)[2], nullptr);
        }
        gx::ModelList models(1, 4);

        hub.Precache(m_scope->Get(), m_lua.get(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(hub.m_tutorialSelect->dbg_precached);
        EXPECT_TRUE(hub.m_trackSelectMenu->dbg_precached);
        EXPECT_TRUE(hub.m_modTrackSelectMenu->dbg_precached);
        ASSERT_EQ(hub.m_hubInfo->m_count, 4u);
        ASSERT_EQ(TrackItems(hub).size(), 2u);  // the sample tracks
        // Has to come before InitializeGraphics, which makes the materials checked below from
        // these pictures.
        GiveTextures(hub);

        hub.InitializeGraphics(m_scope->Get(), models, *m_device, m_menu);
        ExpectTexture(hub.m_menuTexture.Get(), "HubMenu", 8192, 4096);
        EXPECT_EQ(models.NumModels(), 0u) << "no hub model without a model factory";
        // This reference is reused after both releases. It stays valid because disposing empties
        // the pages' slots but leaves the page objects in the scope until the next Hub call.
        const TutorialSelectMenuV& tutorials = *hub.m_tutorialSelect->m_view;
        for (u32 i = 0; i < tutorials.m_count; ++i) {
            ExpectTexture(tutorials.m_items[i]->m_texture.Get(), "TutorialSelectMenuItemRML", 800, 450);
            EXPECT_TRUE(tutorials.m_resourceLists[i].Get().IsValid());
            EXPECT_NE(tutorials.m_materials[i], TutorialSelectMenuV::kNoMaterial);
        }
        for (RMLQuad* q : Quads(hub)) EXPECT_TRUE(q->m_rmlTextureId.Get().IsValid()) << q->m_documentName.c_str();
        for (RMLQuad2D* q : Quads2D(hub)) EXPECT_TRUE(q->m_rmlTextureId.Get().IsValid()) << q->Document();
        for (HubInfoItem* item : HomeItems(hub)) EXPECT_TRUE(item->m_texture.Get().IsValid()) << item->m_rml.c_str();
        for (TrackSelectMenuItem* item : TrackItems(hub)) {
            ExpectTexture(item->m_texture.Get(), "TrackSelectMenuItemRML", 800, 450);
            EXPECT_TRUE(hub.m_trackSelectMenu->m_view->m_resourceLists[item->m_index].Get().IsValid());
        }
        EXPECT_TRUE(hub.m_gameModeSelectMenu->m_resourceList.Get().IsValid());
        EXPECT_NE(hub.m_gameModeSelectMenu->m_materialKey, GameModeSelectMenu::kNoMaterial);
        // Each prompts page's picture its screen list and edge-glow material;
        // each full-screen page's and splash page's picture its menu material.
        for (u32 i = 0; i < hub.m_gamePadMenus->Size(); ++i) {
            const GamePadLayout& layout = *(*hub.m_gamePadMenus)[i]->m_layout;
            EXPECT_TRUE(layout.m_resourceList.Get().IsValid()) << i;
            EXPECT_NE(layout.m_materialKey, GamePadLayout::kNoMaterial) << i;
            // The two lists run in parallel: index i is the same device in both, and a null here
            // means that device has no full-screen page.
            if (const FullscreenControlsMenu* full = (*hub.m_fullscreenControlsMenus)[i]) {
                EXPECT_NE(full->m_layout.m_materialKey, FullscreenControlsLayout::kNoMaterial) << i;
            }
        }
        if (hub.m_hubSplash) {
            for (const FullscreenControlsLayout& layout : hub.m_hubSplash->m_layouts) {
                EXPECT_NE(layout.m_materialKey, FullscreenControlsLayout::kNoMaterial);
            }
        }

        hub.InitializeMarkup(m_scope->Get());
        ASSERT_NE(hub.m_markup.context, nullptr);
        EXPECT_EQ(Documents(hub.m_markup.context), 1);
        EXPECT_NE(hub.m_markup.document.Get(), nullptr);
        for (u32 i = 0; i < tutorials.m_count; ++i) {
            const TutorialSelectMenuItem& item = *tutorials.m_items[i];
            ASSERT_NE(item.m_context, nullptr);
            // The context has to match the 800 by 450 texture checked after the graphics step,
            // since the page is laid out in the one and drawn into the other.
            EXPECT_EQ(item.m_context->Native()->GetDimensions().x, 800);
            EXPECT_EQ(item.m_context->Native()->GetDimensions().y, 450);
            // rfind with position 0 can match only at the start, so this is a prefix test: a name
            // with a suffix, such as TutorialSelectMenuItemRML0, passes too.
            EXPECT_EQ(item.m_context->Native()->GetName().rfind("TutorialSelectMenuItemRML", 0), 0u);
            EXPECT_NE(item.m_document.Get(), nullptr);
            EXPECT_FALSE(item.m_reloadRequested);
        }
        // For these quads only a context is required at this point, while the 2D quads and the
        // info page's items must already have a loaded document.
        for (RMLQuad* q : Quads(hub)) EXPECT_NE(q->m_context, nullptr) << q->m_documentName.c_str();
        for (RMLQuad2D* q : Quads2D(hub)) EXPECT_NE(q->m_document.Get(), nullptr) << q->Document();
        for (HubInfoItem* item : HomeItems(hub)) EXPECT_NE(item->m_context, nullptr) << item->m_rml.c_str();
        for (HubInfoItem* item : hub.m_hubInfo->Items()) EXPECT_NE(item->Document(), nullptr) << item->m_rml.c_str();
        for (TrackSelectMenuItem* item : TrackItems(hub)) EXPECT_NE(item->m_document.Get(), nullptr);

        hub.DisposeMarkup();
        EXPECT_EQ(hub.m_markup.document.Get(), nullptr);
        EXPECT_EQ(Documents(hub.m_markup.context), 0) << "the context stays, empty";
        for (u32 i = 0; i < tutorials.m_count; ++i) {
            EXPECT_EQ(tutorials.m_items[i]->m_document.Get(), nullptr);
            EXPECT_EQ(Documents(tutorials.m_items[i]->m_context), 0);
        }
        for (RMLQuad* q : Quads(hub)) EXPECT_EQ(q->m_document.Get(), nullptr) << q->m_documentName.c_str();
        for (RMLQuad2D* q : Quads2D(hub)) EXPECT_EQ(q->m_document.Get(), nullptr) << q->Document();
        for (HubInfoItem* item : HomeItems(hub)) EXPECT_EQ(item->m_document.Get(), nullptr) << item->m_rml.c_str();
        for (TrackSelectMenuItem* item : TrackItems(hub)) EXPECT_EQ(Documents(item->m_context), 0);

        hub.DisposeGraphics(*m_device);
        // Taken between the first and second release. It need not be zero, because ids held by the
        // menu renderer are still alive; what matters is that the second release leaves the count
        // unchanged.
        const u32 idsAfterGraphicsRelease = m_device->NumLiveIds();
        EXPECT_FALSE(hub.m_menuTexture.Get().IsValid());
        for (u32 i = 0; i < tutorials.m_count; ++i) {
            EXPECT_FALSE(tutorials.m_items[i]->m_texture.Get().IsValid());
            EXPECT_FALSE(tutorials.m_resourceLists[i].Get().IsValid());
        }
        for (RMLQuad* q : Quads(hub)) EXPECT_FALSE(q->m_rmlTextureId.Get().IsValid());
        for (RMLQuad2D* q : Quads2D(hub)) EXPECT_FALSE(q->m_rmlTextureId.Get().IsValid());
        for (HubInfoItem* item : HomeItems(hub)) EXPECT_FALSE(item->m_texture.Get().IsValid());
        for (TrackSelectMenuItem* item : TrackItems(hub)) {
            EXPECT_FALSE(item->m_texture.Get().IsValid());
            EXPECT_FALSE(hub.m_trackSelectMenu->m_view->m_resourceLists[item->m_index].Get().IsValid());
        }
        EXPECT_FALSE(hub.m_gameModeSelectMenu->m_resourceList.Get().IsValid());
        for (u32 i = 0; i < hub.m_gamePadMenus->Size(); ++i)
            EXPECT_FALSE((*hub.m_gamePadMenus)[i]->m_layout->m_resourceList.Get().IsValid()) << i;
        // Emptied slots make a second release a no-op.
        hub.DisposeGraphics(*m_device);
        hub.DisposeMarkup();
        // The menu materials' own ids go with the menu renderer, which the
        // fixture disposes and then counts every id.
        EXPECT_EQ(m_device->NumLiveIds(), idsAfterGraphicsRelease);
    }
}

// Markup never set up, or the hub's document missing: the pages are still
// disposed and the hub's context is left as it is.
TEST_F(HubLifecycle, DisposeMarkupWithoutTheHubsDocumentTouchesOnlyThePages) {
    HubMenu& hub = Hub({"never set up"});
    hub.DisposeMarkup();
    EXPECT_EQ(hub.m_markup.context, nullptr);

    // This call frees the first hub, so the reference named hub must not be used below.
    HubMenu& missing = Hub({"no hub document"});
    // Erased after the hub is built but before InitializeMarkup, the step that opens documents.
    // The context is still created and only the hub's own document stays null.
    m_files.files.erase("hubmenu.rml");
    missing.InitializeMarkup(m_scope->Get());
    ASSERT_NE(missing.m_markup.context, nullptr);
    EXPECT_EQ(missing.m_markup.document.Get(), nullptr);
    // Item 0 exists because the unmodified sample has one tutorial. Its document loads despite the
    // hub's missing one, which gives DisposeMarkup something to release.
    const TutorialSelectMenuItem& item = *missing.m_tutorialSelect->m_view->m_items[0];
    ASSERT_NE(item.m_document.Get(), nullptr);
    missing.DisposeMarkup();
    EXPECT_EQ(item.m_document.Get(), nullptr);
    EXPECT_EQ(Documents(missing.m_markup.context), 0);
}

TEST_F(HubLifecycle, TheTutorialPageAssertsAgainstABrokenOrder) {
    HubMenu& hub = Hub({"order"});
    TutorialSelectMenu& page = *hub.m_tutorialSelect;
    // Textures are given although Precache was skipped, so the missing precache is what the page
    // has to complain about.
    GiveTextures(hub);
    {
        // The inner block ends this watcher before the calls below, so the second watcher sees
        // only the repeated Precache.
        ExpectAssertions expect;
        page.InitializeGraphics(m_scope->Get(), *m_device, *m_menu);
        EXPECT_TRUE(expect.Saw("dbg_precached"));
    }
    page.DisposeGraphics(*m_device);
    // The first Precache is in order and sets the flag; it is the repeat, with the flag already
    // set, that must trip the opposite assertion.
    page.Precache(nullptr, nullptr);
    ExpectAssertions expect;
    page.Precache(nullptr, nullptr);
    EXPECT_TRUE(expect.Saw("!dbg_precached"));
}

}  // namespace
}  // namespace tavik::test
