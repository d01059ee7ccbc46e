// The home page: its graphics over the menu renderer on the Direct3D 11
// stand-in (per item a markup target, a "GameMode" list and an edge-glow
// material, all given back by the release; what is drawn near the
// selection); the page's two screen textures from the sample content; the
// selection, the accept chain and the child pages; the look from the scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loop/systems_rig.h"
#include "app/render/menu_frame_fixture.h"
#include "lua/lua_support.h"
#include "menu/hub_home.h"
#include "menu/hub_textures.h"
#include "menu/rml_quad.h"
#include "render/menu_depth_states.h"
#include "script/game_lua_types.h"
#include "steamworks/steam_api.h"
#include "support/harness.h"
#include "thread/support.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {
namespace {

// The two ids are compared literally: an item's resource list must read {40, 41, 0}, in this
// order.
constexpr u16 kBackground = 40, kClouds = 41;

// Graphics tests on pages built without a script state, so the tests write the look by hand.
// Page() records what it makes in m_pages, and the disposal step releases those pages whatever
// state the test left them in.
class HubHomeGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // A TextureAsset built over this storage resolves to the id packed here, so the pages get
        // textures without an asset load. The same ids come back out in the lists' items.
        m_storage[0].m_data = TextureFactory::DataOf(TextureId(kBackground));
        m_storage[1].m_data = TextureFactory::DataOf(TextureId(kClouds));
    }
    void DisposeOwnGraphics() override {
        // Also reaches pages a test has released itself, or that were refused their graphics. That
        // relies on a repeated release doing nothing, which
        // ReleaseEmptiesEverySlotAndASecondSetUpWorks checks.
        for (HubHome* page : m_pages) page->ReleaseGraphics(*m_device);
    }
    // A page of the documents, its textures set as LoadTextures leaves them.
    HubHome& Page(std::vector<rde::string> names, u32 width, u32 height, bool textures = true) {
        // names is a local copy that ends with this call, so the page has to take its own copies
        // of the documents during construction.
        HubHome* page = GetScope().New<HubHome>(GetScope(), nullptr, width, height, -0.5f, 8.25f, "CurvedMenuSetup",
                                                "LevelSelectQuad", ArrayView<const rde::string>(names.data(), u32(names.size())),
                                                HubHomeUpdates(), HubHomePresses(), HubHomeNames(), ArrayView<const HubHomeChildNames>(), ArrayView<const HubHomeChildUpdates>(), -1);
        // With textures false both handles stay empty, which is the precondition failure that
        // WithoutItsTexturesThePageMakesNothing needs.
        if (textures) {
            page->m_background = TextureAsset(&m_storage[0]);
            page->m_clouds = TextureAsset(&m_storage[1]);
        }
        m_pages.push_back(page);
        return *page;
    }
    // Every item's target, list and material as the set-up should leave them.
    void ExpectItemGraphics(const HubHome& page) {
        std::vector<u32> materials;
        // m_items, m_resourceLists and m_materials run in parallel: index i in each belongs to the
        // same item.
        for (u32 i = 0; i < page.m_items.size(); ++i) {
            SCOPED_TRACE(i);
            const HubInfoItem& item = *page.m_items[i];
            const TextureId texture = item.m_texture.Get();
            // A fatal assertion leaves this helper but not the test that called it, so the caller
            // goes on to its next check.
            ASSERT_TRUE(texture.IsValid());
            const gx::TextureInfo info = m_device->GetTextureInfo(texture);
            EXPECT_STREQ(info.name, "HubInfoItemRML");
            EXPECT_EQ(info.width, item.m_width);
            EXPECT_EQ(info.height, item.m_height);
            // Masking first and then comparing with the full mask asks for every markup flag while
            // allowing others. A plain non-zero test would pass with one flag of several.
            EXPECT_EQ(info.flags & RMLQuad::kTextureFlags, RMLQuad::kTextureFlags) << "a markup target";

            const ResourceListId list = page.m_resourceLists[i].Get();
            ASSERT_TRUE(list.IsValid());
            const gx::ResourceListImpl* impl = D11().m_resourceLists[list.Value()];
            ASSERT_NE(impl, nullptr);
            EXPECT_STREQ(impl->name, "GameMode");
            // The comparison covers order and length, so the closing 0 entry is part of what is
            // expected.
            EXPECT_EQ(Items(list), (std::vector<u16>{kBackground, kClouds, 0}));

            const u32 key = page.m_materials[i];
            // The material key is an index into the quad renderer's materials, so it is range
            // checked before it is used below.
            ASSERT_LT(key, m_menu->Quads().materials.size());
            materials.push_back(key);
            // The merged state group is where the parts meet: the technique, the item's own
            // texture in resource slot 0, the "GameMode" list in slot 1 and the depth state.
            // Swapping the two slots would still give a valid group, so each slot is compared
            // separately.
            const gx::StateGroup* merged = m_menu->Quads().materials[key].stateGroup.Get();
            EXPECT_EQ(merged->Technique(), TechniqueState("hologram_menu_unlit_edgeglow")->Technique());
            EXPECT_EQ(gx::GetResList(*merged, 0), gx::AsResourceList(texture).Value()) << "the item's texture";
            EXPECT_EQ(gx::GetResList(*merged, 1), list.Value());
            EXPECT_EQ(merged->DepthStencil(), MenuDepthTestedStates(GetScope(), *m_device)->DepthStencil());
        }
        // Starts at 1 because each key is compared with the one before it; a page with a single
        // item has nothing to compare here.
        for (u32 i = 1; i < materials.size(); ++i) EXPECT_NE(materials[i], materials[i - 1]) << "one per item";
    }
    // A released page and one whose set-up was refused must look the same: no texture, no list,
    // and kNoMaterial as the key.
    static void ExpectNoGraphics(const HubHome& page) {
        for (u32 i = 0; i < page.m_items.size(); ++i) {
            EXPECT_FALSE(page.m_items[i]->m_texture.Get().IsValid()) << i;
            EXPECT_FALSE(page.m_resourceLists[i].Get().IsValid()) << i;
            EXPECT_EQ(page.m_materials[i], HubHome::kNoMaterial) << i;
        }
    }

    // The pages' texture handles point into this array, so it is a member of the fixture and not a
    // local of the test.
    AssetStorage m_storage[2];
    std::vector<HubHome*> m_pages;
};

// The sizes differ between the pages and between width and height, so a swapped dimension or one
// taken from the other page shows up.
TEST_F(HubHomeGraphics, EachItemGetsATargetOfItsSizeAListAndAnEdgeGlowMaterial) {
    HubHome& page = Page({"a.rml", "b.rml", "c.rml"}, 80, 50);
    HubHome& other = Page({"d.rml"}, 120, 20);
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    other.InitializeGraphics(GetScope(), *m_device, *m_menu);
    ExpectItemGraphics(page);
    ExpectItemGraphics(other);
    // ExpectItemGraphics compares keys within one page; this covers two pages that share one menu
    // renderer.
    EXPECT_NE(page.m_materials[0], other.m_materials[0]);
}

// The fixture fails on ids left on the device and on any leak report.
TEST_F(HubHomeGraphics, ReleaseEmptiesEverySlotAndASecondSetUpWorks) {
    HubHome& page = Page({"a.rml", "b.rml"}, 64, 32);
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    std::vector<ResourceListId> lists;
    // The ids are copied out before the release, because afterwards the page's slots are empty and
    // could not tell which lists to look for.
    for (u32 i = 0; i < 2; ++i) lists.push_back(page.m_resourceLists[i].Get());
    page.ReleaseGraphics(*m_device);
    ExpectNoGraphics(page);
    // Empty slots alone would also result from dropping the ids, so the device's own table is
    // asked whether each list is gone.
    for (ResourceListId list : lists) EXPECT_FALSE(D11().m_resourceLists.IsValidId(list.Value())) << "given back";
    page.ReleaseGraphics(*m_device);  // nothing left to release

    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    ExpectItemGraphics(page);
}

TEST_F(HubHomeGraphics, WithoutItsTexturesThePageMakesNothing) {
    HubHome& page = Page({"a.rml"}, 64, 32, false);
    // Counted before the attempt, so that a target made and then forgotten would show up as a
    // changed number even though the page's slots are empty.
    const u32 idsBefore = m_device->NumLiveIds();
    ExpectAssertions expect;
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    // The text matched is the source of the asserted condition, so rewording that condition means
    // changing this string too.
    EXPECT_TRUE(expect.Saw("m_background && m_clouds"));
    ExpectNoGraphics(page);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
}

// A page whose scope ends with its lists still held reports each one.
TEST_F(HubHomeGraphics, ListsNeverReleasedAreReportedWhenThePageEnds) {
    // Declared outside both blocks: the ids must outlive the page, since the test gives the lists
    // back itself at the end.
    std::vector<ResourceListId> lists;
    {
        // Has to enclose the page's scope, because the reports are raised while that scope is
        // being destroyed.
        ExpectAssertions expect;
        {
            // The page gets a scope of its own that ends in mid-test, while the graphics set-up
            // below allocates from the fixture's scope and is not cut short with it.
            HeapScope pageScope(1 << 16);
            const rde::string names[2] = {"a.rml", "b.rml"};
            HubHome* page = pageScope.Get().New<HubHome>(pageScope.Get(), nullptr, 64, 32, 0.0f, 1.0f, "", "",
                                                         ArrayView<const rde::string>(names),
                                                         HubHomeUpdates(), HubHomePresses(), HubHomeNames(), ArrayView<const HubHomeChildNames>(), ArrayView<const HubHomeChildUpdates>(), -1);
            page->m_background = TextureAsset(&m_storage[0]);
            page->m_clouds = TextureAsset(&m_storage[1]);
            page->InitializeGraphics(GetScope(), *m_device, *m_menu);
            for (u32 i = 0; i < 2; ++i) {
                lists.push_back(page->m_resourceLists[i].Get());
                // The textures are taken out and released by hand so that the lists are the one
                // thing the page still holds. The item's slot is cleared before the device
                // releases the id, so the item does not keep an id that is gone.
                const TextureId texture = page->m_items[i]->m_texture.Get();
                page->m_items[i]->m_texture = TextureId();
                m_device->ReleaseTexture(texture);
            }
        }
        // An exact comparison: two items hold two lists, so two reports are expected, and a third
        // from anything else would fail.
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"p == T(0)", "p == T(0)"}));
    }
    // The device still owns the lists after the report; without this the fixture would find them
    // as leaked ids.
    for (ResourceListId list : lists) m_device->ReleaseResourceList(list);
}

// Byte offset of g_emissive in the sample edge-glow technique's "cb_hologram".
constexpr u32 kHomeEmissive = 16;

// Seven items in a row, selection at either end: the items up to 4 places
// away are drawn, the 4th at half glow, the selected one with its own.
TEST_F(HubHomeGraphics, OnlyItemsNearTheSelectionAreDrawnTheFarthestAtHalfGlow) {
    std::vector<rde::string> names;
    for (int i = 0; i < 7; ++i) names.push_back(rde::string(("i" + std::to_string(i) + ".rml").c_str()));
    HubHome& page = Page(names, 16, 16);
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    // Glows of 4 and 2 keep the three outcomes apart: 4 for the selected item, 2 for a near one
    // and 2 * 0.5 = 1 for one at the edge.
    page.m_look.selectedGlow.emissive = 4.0f;
    page.m_look.unselectedGlow.emissive = 2.0f;
    // Brings the items into the row, which the update then turns into quads.
    page.SlideUp(page.Names());  // the look's lengths are 0: in place at the next update
    struct Case {
        s32 selected;
        std::vector<float> emissive;  // per item; -1 not drawn
    };
    // With item 0 selected, item 4 is 4 places away and gets 1, while 5 and 6 are left out. With
    // item 6 selected, item 2 is the one at 6 - 2 = 4. The distance does not wrap as the input
    // does: item 6 is not a neighbour of item 0 here.
    for (const Case& c : {Case{0, {4, 2, 2, 2, 1, -1, -1}}, Case{6, {-1, -1, 1, 2, 2, 2, 4}}}) {
        SCOPED_TRACE(c.selected);
        page.Activate(c.selected);
        HubHomeVisual visual;
        page.Update(visual, GetScope(), MenuUserInput{}, FrameTimeSample{}, false);
        // The update records all seven items, so leaving out the far ones is the work of
        // RenderGraphics.
        ASSERT_EQ(visual.quads.Size(), 7u);
        // Writes a value no glow uses into every material. Drawing overwrites it, so an item that
        // still reads -1 was not drawn, and nothing carries over from the previous case.
        for (u32 m : page.m_materials) m_menu->Materials().SetEmissive(m, -1.0f);
        const size_t before = m_ring->m_batches.size();
        // A fresh visual has shown unset, and its seven records must then add no batch.
        page.RenderGraphics(visual, *m_menu);
        EXPECT_EQ(m_ring->m_batches.size(), before) << "not shown";
        visual.shown = true;
        page.RenderGraphics(visual, *m_menu);
        // The selected item and the four on its one side make five; at either end of the row there
        // is no other side.
        EXPECT_EQ(m_ring->m_batches.size(), before + 5);
        for (u32 i = 0; i < 7; ++i)
            EXPECT_EQ(Constants(s32(page.m_materials[i]), kHomeEmissive, 1)[0], c.emissive[i]) << i;
    }
}

// ---- The sample content ------------------------------------------------------------

TEST(HubHomeTextures, BothScreenTexturesLoadFromTheSampleContent) {
    Watchdog watchdog;
    SystemsRig rig;
    // One worker thread is enough for the two textures this test waits for.
    rig.workers = 1;
    HeapScope owner(1 << 16);
    // Filled in by the first callback and read by the second. Both capture it by reference and run
    // inside rig.Run(), while these locals are still alive.
    HubHome* page = nullptr;
    // Set in the second callback and checked after the run. If the load never finished, none of
    // the expectations in that callback would run and the test would pass without having looked at
    // anything.
    bool checked = false;
    rig.frame = LoadAssetsOnce(
        owner.Get(), "hub home",
        [&](AssetScope& assets, GameSystems& systems) {
            // No documents are needed: the two screen textures belong to the page and not to its
            // items.
            page = owner.Get().New<HubHome>(owner.Get(), nullptr, 64, 32, 0.0f, 1.0f, "", "",
                                            ArrayView<const rde::string>(), HubHomeUpdates(), HubHomePresses(),
                                            HubHomeNames(), ArrayView<const HubHomeChildNames>(),
                                            ArrayView<const HubHomeChildUpdates>(), -1);
            page->LoadTextures(assets, *systems.m_textureFactory);
        },
        [&](bool loaded, AssetScope& assets, GameSystems& systems) {
            checked = true;
            EXPECT_TRUE(loaded);
            // Comparing storage pointers with what the asset scope finds under each name also
            // catches the two handles being swapped, which the format check below could not, as
            // both textures share one format.
            EXPECT_EQ(page->m_background.Storage(), assets.Find(kHoloScreenBackground.Asset()));
            EXPECT_EQ(page->m_clouds.Storage(), assets.Find(kHoloClouds.Asset()));
            for (const TextureAsset* texture : {&page->m_background, &page->m_clouds}) {
                const TextureId id = texture->Id();
                EXPECT_TRUE(id.IsValid());
                // The device is asked about the texture only when the id is valid; the failed
                // expectation above has already reported the other case.
                if (id.IsValid()) {
                    EXPECT_EQ(systems.m_gpuDevice->GetTextureInfo(id).format, u32(gx::TextureFormat::DXT5));
                }
            }
        });
    rig.Run();
    EXPECT_TRUE(checked);
}

// ---- Selection, accept and child pages ---------------------------------------------

using Button = decltype(MenuUserInput::left) MenuUserInput::*;

// One page's documents per child page.
using ChildPages = std::vector<std::vector<rde::string>>;

// The receiver for accept presses. PressedData pairs an object with a function, so On gets back
// the Presses it was bound with and counts there.
struct Presses {
    int count = 0;
    static void On(void* self) { ++static_cast<Presses*>(self)->count; }
};

// Drives pages through single frames with neither a device nor a script state: state, selection
// and the active rows are read straight from the page.
class HubHomeInput : public ::testing::Test {
protected:
    // The overlay page last opened is kept outside the fixture, so it is cleared to keep it from
    // reaching the next test.
    void TearDown() override { steamworks_shim::Reset(); }
    // The views only need to last the construction: the page copies them.
    HubHome& Page(const std::vector<rde::string>& names, const std::vector<rde::string>& links = {},
                  const std::vector<PressedData>& presses = {}, const std::vector<ChildPages>& children = {}) {
        // Builds the nested views from the inside out: first a view per child page, then a view
        // per item over that item's pages. For children {{}, {{"child.rml"}}}, item 0 gets an
        // empty view and item 1 a view of one page with one name.
        std::vector<std::vector<HubHomeNames>> pageViews;
        for (const ChildPages& pages : children) {
            pageViews.emplace_back();
            for (const std::vector<rde::string>& page : pages)
                pageViews.back().push_back(HubHomeNames(page.data(), u32(page.size())));
        }
        std::vector<HubHomeChildNames> itemViews;
        // A second pass, because these views point into the inner vectors of pageViews. Taken
        // while such a vector was still growing, a view would be left pointing at freed memory.
        for (const auto& views : pageViews) itemViews.push_back(HubHomeChildNames(views.data(), u32(views.size())));
        HubHome* page = m_scope.Get().New<HubHome>(
            m_scope.Get(), nullptr, 16, 16, -0.5f, 8.25f, "C", "Q", HubHomeNames(names.data(), u32(names.size())),
            HubHomeUpdates(), HubHomePresses(presses.data(), u32(presses.size())),
            HubHomeNames(links.data(), u32(links.size())),
            ArrayView<const HubHomeChildNames>(itemViews.data(), u32(itemViews.size())),
            ArrayView<const HubHomeChildUpdates>(), -1);
        // Puts the page's own documents into the active row; a page under test starts from there.
        page->SlideUp(page->Names());
        return *page;
    }
    // Runs one update in which every listed button was pressed once and no time passes. The arrays
    // in the returned visual come from m_frame, which lasts as long as the fixture, so visuals of
    // earlier frames stay readable.
    HubHomeVisual Frame(HubHome& page, const std::vector<Button>& pressed = {}) {
        MenuUserInput input{};
        for (Button b : pressed) (input.*b).presses = 1;
        HubHomeVisual visual;
        page.Update(visual, m_frame.Get(), input, FrameTimeSample{}, true);
        return visual;
    }
    // Activated at selected and through its activation frame.
    void Open(HubHome& page, s32 selected) {
        page.Activate(selected);
        // Activation takes a frame of its own, which ignores input. After it the page is kActive
        // and the next Frame's buttons count.
        Frame(page);
        ASSERT_EQ(page.m_state, HubHome::kActive);
    }

    // The pages live in the first scope, what the updates allocate in the second.
    HeapScope m_scope{1 << 20};
    HeapScope m_frame{1 << 20};
};

TEST_F(HubHomeInput, LeftAndRightWrapAroundTheRowAndASelectionOutsideIsWrappedIn) {
    // In a row of three, right from 2 goes to 0 and left from 0 to 2. An index outside is brought
    // in even without a button: -1 becomes 2 and 5 becomes 2. Right from -1 lands on 0, so the
    // step is taken before the wrap. Left and right in one frame cancel out.
    const struct {
        s32 selected;
        std::vector<Button> pressed;
        s32 expected;
    } cases[] = {
        {2, {&MenuUserInput::right}, 0},
        {0, {&MenuUserInput::left}, 2},
        {-1, {}, 2},
        {-1, {&MenuUserInput::right}, 0},
        {1, {&MenuUserInput::left, &MenuUserInput::right}, 1},
        {5, {}, 2},
    };
    HubHome& page = Page({"a.rml", "b.rml", "c.rml"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        page.Activate(c.selected);
        // The same buttons are already pressed in the activation frame, to show that they are
        // ignored there.
        Frame(page, c.pressed);
        EXPECT_EQ(page.m_selectedIdx, c.selected) << "no input in the activation frame";
        Frame(page, c.pressed);
        EXPECT_EQ(page.m_selectedIdx, c.expected);
    }
    HubHome& empty = Page({"a.rml"});
    // The page still has its item, but the active row is empty, and that row is what the selection
    // wraps in.
    empty.SetActiveItems(HubHomeNames());
    Open(empty, -1);
    Frame(empty, {&MenuUserInput::right});
    EXPECT_EQ(empty.m_selectedIdx, -1) << "no row to wrap into";
    // Cancel does not depend on a selection, so an empty page can still be left.
    Frame(empty, {&MenuUserInput::cancel});
    EXPECT_FALSE(empty.IsActive());
}

// A link opens first, then the item goes on as one without: its press, or
// else its child pages, or else nothing.
TEST_F(HubHomeInput, AcceptOpensTheLinkThenRunsThePressOrOpensTheChildPages) {
    Presses presses;
    const PressedData press{&presses, &Presses::On};
    // The items cover the combinations: link and press, link and child page, press and child page,
    // nothing. The press table has three entries for four items, and item 3 is expected to behave
    // as one without a press.
    HubHome& page = Page({"a.rml", "b.rml", "c.rml", "d.rml"}, {"https://a.invalid", "https://b.invalid", "", ""},
                         {press, PressedData(), press}, {{}, {{"child.rml"}}, {{"other.rml"}}, {}});
    // The links go through the Steam friends interface, which is there only between this call and
    // the shutdown below.
    ASSERT_TRUE(SteamAPI_Init());
    const struct {
        s32 selected;
        const char* overlay;
        int presses;
        s32 state;
    } cases[] = {
        {0, "https://a.invalid", 1, HubHome::kActive},
        {1, "https://b.invalid", 0, HubHome::kChildOpen},
        {2, "", 1, HubHome::kActive},  // a press wins over child pages
        {3, "", 0, HubHome::kActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Clears the overlay page of the case before; otherwise item 2, which has no link, would
        // still show the one of item 1.
        steamworks_shim::Reset();
        presses.count = 0;
        // Item 1 leaves its child page open. Opening the page again for item 2 must bring it back
        // to kActive, which Open asserts.
        Open(page, c.selected);
        Frame(page, {&MenuUserInput::ok});
        EXPECT_STREQ(steamworks_shim::LastOverlayPage(), c.overlay);
        EXPECT_EQ(presses.count, c.presses);
        EXPECT_EQ(page.m_state, c.state);
    }
    SteamAPI_Shutdown();

    steamworks_shim::Reset();
    presses.count = 0;
    Open(page, 0);
    // With Steam shut down the link is skipped, and the press after it still has to run.
    Frame(page, {&MenuUserInput::ok});
    EXPECT_STREQ(steamworks_shim::LastOverlayPage(), "") << "no friends interface before the start-up";
    EXPECT_EQ(presses.count, 1);

    for (s32 outside : {-1, 4}) {
        SCOPED_TRACE(outside);
        // Activation leaves the index as given and wrapping waits for the next frame. Accept in
        // that very frame still meets -1 or 4, outside the row of four, and the page must report
        // it and do nothing.
        Open(page, outside);
        ExpectAssertions expect;
        Frame(page, {&MenuUserInput::ok});
        EXPECT_TRUE(expect.Saw("0 <= m_selectedIdx && m_selectedIdx < m_numRMLs"));
        // Still the one press from the frame after the shutdown; the count is not reset in this
        // loop.
        EXPECT_EQ(presses.count, 1);
        EXPECT_EQ(page.m_state, HubHome::kActive);
    }
}

TEST_F(HubHomeInput, DownAndUpPageThroughThreeChildPagesWithThePromptShown) {
    // Item 0 has three child pages and item 1 has one, so one page shows both behaviours: paging
    // with the prompt, and a single child page without it.
    HubHome& page = Page({"a.rml", "b.rml"}, {}, {}, {{{"p0.rml"}, {"p1.rml", "q1.rml"}, {"p2.rml"}}, {{"only.rml"}}});
    ASSERT_NE(page.m_layerPrompt, nullptr);
    EXPECT_STREQ(page.m_layerPrompt->m_documentName.c_str(), "HomeLayerPrompt.rml");
    EXPECT_STREQ(page.m_layerPrompt->m_setupFunction.c_str(), "CurvedHomeLayerPromptSetup");
    EXPECT_STREQ(page.m_layerPrompt->m_quadFunction.c_str(), "HomeLayerPromptQuad");
    EXPECT_EQ(page.m_layerPrompt->m_width, 1200u);
    EXPECT_EQ(page.m_layerPrompt->m_height, 60u);
    const ArrayView<HubHome* const> pages = page.m_children[0];
    ASSERT_EQ(pages.Size(), 3u);
    EXPECT_EQ(pages[1]->m_numRMLs, 2u);
    // The prompt belongs to the page that owns the child pages; a child page without children of
    // its own has none.
    EXPECT_EQ(pages[0]->m_layerPrompt, nullptr);

    Open(page, 0);
    HubHomeVisual visual = Frame(page, {&MenuUserInput::ok});
    EXPECT_EQ(page.m_state, HubHome::kChildOpen);
    EXPECT_TRUE(visual.promptShown);
    EXPECT_EQ(page.m_activeCount, 0u) << "its own items left upwards";
    // The child page is activated in the frame of the accept but stays in kActivating, so that
    // same press cannot act on it too.
    EXPECT_EQ(pages[0]->m_state, HubHome::kActivating);
    EXPECT_EQ(pages[0]->m_activeCount, 1u);
    // The visual has an entry per item and not just for the open one, each as long as that item's
    // list of child pages.
    ASSERT_EQ(visual.children.Size(), 2u);
    EXPECT_EQ(visual.children[0].Size(), 3u);
    EXPECT_EQ(visual.children[1].Size(), 1u);

    // Paging stops at the ends, unlike the row's selection: a third down stays on page 2 and a
    // third up on page 0.
    const struct {
        Button button;
        s32 childPage;
    } steps[] = {
        {&MenuUserInput::down, 1}, {&MenuUserInput::down, 2}, {&MenuUserInput::down, 2},
        {&MenuUserInput::up, 1},   {&MenuUserInput::up, 0},   {&MenuUserInput::up, 0},
    };
    for (const auto& step : steps) {
        Frame(page, {step.button});
        EXPECT_EQ(page.m_childPage, step.childPage);
        // At each step exactly one child page is active, so changing pages must close the one
        // before.
        for (u32 p = 0; p < 3; ++p) EXPECT_EQ(pages[p]->IsActive(), s32(p) == step.childPage) << p;
    }
    // Page 0 has its item back in the row and page 2 has lost its own, so paging moves the items
    // as well as the active state.
    EXPECT_EQ(pages[0]->m_activeCount, 1u);
    EXPECT_EQ(pages[2]->m_activeCount, 0u);

    // The page opened last frame takes no input in its activation frame.
    Frame(page, {&MenuUserInput::down});
    ASSERT_EQ(page.m_childPage, 1);
    // The press of down has just opened page 1, so this cancel falls into its activation frame and
    // is ignored. The next one closes it.
    Frame(page, {&MenuUserInput::cancel});
    EXPECT_TRUE(pages[1]->IsActive());
    EXPECT_EQ(page.m_state, HubHome::kChildOpen);
    visual = Frame(page, {&MenuUserInput::cancel});
    EXPECT_FALSE(pages[1]->IsActive());
    // Closing the child page makes the parent active in the same frame. It goes through no
    // activation frame, which is why right already counts in the next one.
    EXPECT_EQ(page.m_state, HubHome::kActive);
    EXPECT_FALSE(visual.promptShown);
    EXPECT_EQ(page.m_activeCount, 2u) << "its items came back";
    EXPECT_EQ(pages[1]->m_activeCount, 0u);

    // One child page: no prompt, up and down do nothing.
    Frame(page, {&MenuUserInput::right});
    ASSERT_EQ(page.m_selectedIdx, 1);
    visual = Frame(page, {&MenuUserInput::ok});
    EXPECT_EQ(page.m_state, HubHome::kChildOpen);
    for (Button b : {&MenuUserInput::down, &MenuUserInput::up}) {
        visual = Frame(page, {b});
        EXPECT_EQ(page.m_childPage, 0);
        EXPECT_FALSE(visual.promptShown);
        EXPECT_TRUE(page.m_children[1][0]->IsActive());
    }

    // Called while the child page is open: both the selected item and the child page index go back
    // to -1.
    page.ResetSelection();
    EXPECT_EQ(page.m_selectedIdx, -1);
    EXPECT_EQ(page.m_childPage, -1);
}

TEST_F(HubHomeInput, MismatchedTablesAreReportedAndLeftOut) {
    // Must exist before the page does, since the constructor is what compares the table sizes.
    ExpectAssertions expect;
    HubHome& page = Page({"a.rml", "b.rml"}, {"https://a.invalid"}, {}, {{{"c.rml"}}});
    EXPECT_TRUE(expect.Saw("links->Size() == m_numRMLs"));
    EXPECT_TRUE(expect.Saw("childRMLs->Size() == m_numRMLs"));
    // Item 0 did have an entry in each short table. A table of the wrong length is dropped as a
    // whole and not used for the items it covers.
    EXPECT_TRUE(page.m_links[0].empty());
    EXPECT_TRUE(page.m_children[0].Empty());
}

// ---- The look from the scripts -----------------------------------------------------

class HubHomeLua : public LuaFixture {
protected:
    HubHomeLua() {
        RegisterGameLuaTypes(L);
        // The numbers are chosen to show where a value came from. The offsets run from 1 to 6, the
        // base radius is 3 for the page and 9 for the prompt, and the rate function adds its
        // argument to a global, so a result of 6 also proves that the argument was 0. The global
        // lets a test change the rate later.
        Run(R"(
            rate = 6
            HubMenu = {
                CurvedMenuSetup = function() return { circlePosition = {0, 0, 0}, up = {0, 1, 0}, radiusBase = 3,
                    radiusSecondary = 3, heightSecondary = 0, rotation = 0, curveSegmentSize = 1, innerBevel = 0,
                    outerBevel = 0 } end,
                LevelSelectQuad = function() return {-1, -1, 1, 1} end,
                GetSelectedHoloEdgeGlowSetup = function() return { emissive = 2, holoFxTint = {1, 1, 1, 1}, edgeGlow = {1, 1, 1, 1} } end,
                GetHoloEdgeGlowSetup = function() return { emissive = 1, holoFxTint = {1, 1, 1, 1}, edgeGlow = {1, 1, 1, 1} } end,
                HubInfoAnimation = function() return { upOutOffset = 1, upInOffset = 2, downOutOffset = 3, downInOffset = 4,
                    rightOffset = 5, leftOffset = 6, verticalOutTime = 0.5, horizontalOutTime = 0.5, verticalInTime = 0.5,
                    horizontalInTime = 0.5 } end,
                HubHomeAnimationRate = function(a) return rate + a end,
                CurvedHomeLayerPromptSetup = function() return { circlePosition = {0, 0, 0}, up = {0, 1, 0}, radiusBase = 9,
                    radiusSecondary = 9, heightSecondary = 0, rotation = 0, curveSegmentSize = 1, innerBevel = 0,
                    outerBevel = 0 } end,
                HomeLayerPromptQuad = function() return {0, 0, 2, 1} end,
            }
        )");
    }
    // One item with two child pages: enough for the page to have a prompt and for the look to be
    // passed on to more than one child.
    HubHome& Page() {
        const rde::string names[1] = {"a.rml"};
        const rde::string p0[1] = {"c.rml"}, p1[1] = {"d.rml"};
        const HubHomeNames pages[2] = {HubHomeNames(p0), HubHomeNames(p1)};
        const HubHomeChildNames children[1] = {HubHomeChildNames(pages)};
        return *m_scope.Get().New<HubHome>(m_scope.Get(), state.get(), 16, 16, -0.5f, 8.25f, "CurvedMenuSetup",
                                           "LevelSelectQuad", HubHomeNames(names), HubHomeUpdates(), HubHomePresses(),
                                           HubHomeNames(), ArrayView<const HubHomeChildNames>(children),
                                           ArrayView<const HubHomeChildUpdates>(), -1);
    }
    HeapScope m_scope{1 << 20};
};

TEST_F(HubHomeLua, TheLookAndRateReachTheChildPagesAndThePrompt) {
    HubHome& page = Page();
    // One call on the parent must reach its own items, both child pages and the prompt; the child
    // pages are not reloaded separately.
    page.ReloadLuaData(*state);
    EXPECT_EQ(page.m_animationRate, 6.0f) << "called with 0";
    EXPECT_EQ(page.m_look.quad.x, -1.0f);
    EXPECT_EQ(page.m_look.animation.leftOffset, 6.0f);
    EXPECT_TRUE(page.m_items[0]->m_reloadRequested);
    for (HubHome* child : page.m_children[0]) {
        EXPECT_EQ(child->m_animationRate, 6.0f);
        EXPECT_EQ(child->m_look.selectedGlow.emissive, 2.0f);
        EXPECT_TRUE(child->m_items[0]->m_reloadRequested);
    }
    ASSERT_NE(page.m_layerPrompt, nullptr);
    EXPECT_EQ(page.m_layerPrompt->m_setup.radiusBase, 9.0f);
    // z is the third number of HomeLayerPromptQuad, {0, 0, 2, 1}; the page's own quad has 1 there.
    EXPECT_EQ(page.m_layerPrompt->m_quad.z, 2.0f);
    EXPECT_TRUE(page.m_layerPrompt->m_reloadRequested);
    EXPECT_EQ(errors.Calls(), 0);
    // The reload has to pop everything it pushed while reading the tables, or the Lua stack would
    // grow with each reload.
    EXPECT_EQ(lua_gettop(L), 0);

    // Slides use the look: up leaves by upOutOffset over verticalOutTime.
    page.SlideUp(page.Names());
    // Sliding up to an empty list has nothing to bring in, so the item just leaves and its
    // animation shows the outgoing side alone.
    page.SlideUp(HubHomeNames());
    const HubAnimation& a = *page.m_items[0]->m_animation;
    EXPECT_EQ(a.endPosition.y, 1.0f);
    EXPECT_EQ(a.endPosition.x, 0.0f) << "one item rests at 0";
    EXPECT_EQ(a.duration, 0.5f);
    page.SlideSideways(page.Names(), true);
    EXPECT_EQ(a.startPosition.x, 5.0f) << "towards the left: in from the right";

    // The function now returns 0 + 0 = 0, which the page's check for a positive rate must report.
    Run("rate = 0");
    ExpectAssertions expect;
    page.ReloadLuaData(*state);
    EXPECT_TRUE(expect.Saw("0.0f < m_animationRate"));
}

}  // namespace
}  // namespace tavik::test
