// The track carousel: the clamped selection, locked and disabled entries,
// the farthest-first records and the scroll; its graphics and drawing over
// the menu renderer on the Direct3D 11 stand-in; the captions over libRocket
// with documents in memory; what it reads from the scripts, and the sample
// track's picture from the sample content.
#include "menu/track_select_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/loop/systems_rig.h"
#include "app/menu/markup_pass_fixture.h"
#include "app/menu/menu_time.h"
#include "app/render/menu_frame_fixture.h"
#include "lua/lua_support.h"
#include "menu/hub_menu.h"
#include "menu/hub_textures.h"
#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/state_group.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

using Flags = std::vector<bool>;

// The menu's constructor takes the project's own array type. These helpers build a fresh one for
// every call, so tests can write plain lists.
ArrayData<rde::string> TrackNames(const std::vector<const char*>& names) {
    ArrayData<rde::string> out(u32(names.size()), MemoryTag());
    for (u32 i = 0; i < names.size(); ++i) out[i] = names[i];
    return out;
}

// A std::vector<bool> packs its flags into bits and has no bool array to view, so they are copied
// one at a time.
ArrayData<bool> TrackFlags(const Flags& flags) {
    ArrayData<bool> out(u32(flags.size()), MemoryTag());
    for (u32 i = 0; i < flags.size(); ++i) out[i] = flags[i];
    return out;
}

// n may be at most 6, the length of the table; the range constructor does not check it. The names
// are literals with static storage, so the returned pointers stay valid.
std::vector<const char*> Tracks(u32 n) {
    static const char* const names[] = {"t0", "t1", "t2", "t3", "t4", "t5"};
    return std::vector<const char*>(names, names + n);
}

// The arguments are press counts for one frame, not held states, so a value of 2 means two steps.
MenuUserInput Presses(u8 left, u8 right) {
    MenuUserInput input{};
    input.left.presses = left;
    input.right.presses = right;
    return input;
}

// Carousels without scripts: no captions' texts, the look set by hand.
class TrackSelect : public ::testing::Test {
protected:
    // Missing lock flags are filled up with false, so a test may leave them out altogether. Every
    // call makes another menu in m_scope, which lets a table loop start each case from an
    // untouched one.
    TrackSelectMenu& Menu(u32 count, const Flags& locked = {}) {
        Flags flags = locked;
        flags.resize(count, false);
        return *m_scope.Get().New<TrackSelectMenu>(m_scope.Get(), nullptr, HubTaskSections(), TrackNames(Tracks(count)),
                                                   TrackFlags(flags));
    }
    // A new visual is used every time, so nothing from an earlier frame can satisfy a check. With
    // the default dt of 0 the scroll goes straight to the selection, which suits tests that do not
    // look at movement.
    TrackSelectMenuVisual Frame(TrackSelectMenu& menu, const MenuUserInput& input = {}, float dt = 0.0f) {
        TrackSelectMenuVisual visual;
        menu.Update(m_frame.Get(), input, MenuDt(dt), visual);
        return visual;
    }
    // Turns records back into entry indices by looking up their materials. It needs
    // NumberMaterials first: with equal ids, one record would match several entries.
    static std::vector<u32> Order(const TrackSelectMenu& menu, const TrackSelectMenuVisual& visual) {
        std::vector<u32> order;
        for (const TrackQuad& q : visual.quads)
            for (u32 i = 0; i < menu.m_view->m_count; ++i)
                if (menu.m_view->m_materials[i] == q.material) order.push_back(i);
        return order;
    }
    // Distinct material ids, so a record tells its entry.
    static void NumberMaterials(TrackSelectMenu& menu) {
        // Entry i gets 100 + i, so the tests can also recover the index as material - 100.
        for (u32 i = 0; i < menu.m_view->m_count; ++i) menu.m_view->m_materials[i] = 100 + i;
    }

    HeapScope m_scope{1 << 20};
    // Kept apart from m_scope: Update is given this scope for its frame, while the menus live in
    // the other.
    HeapScope m_frame{1 << 20};
};

TEST_F(TrackSelect, LeftAndRightMoveTheSelectionAndStopAtTheEnds) {
    // Both counts are applied in one frame and the result is held to the list: from 1, two rights
    // give 3; from 1, three lefts give -2, which becomes 0; one of each leaves 1.
    const struct {
        u32 tracks;
        s32 from;
        u8 left, right;
        s32 expected;
    } cases[] = {
        {1, 0, 0, 1, 0}, {1, 0, 1, 0, 0}, {3, 0, 0, 1, 1}, {3, 2, 0, 1, 2}, {3, 0, 1, 0, 0},
        {3, 1, 1, 1, 1},  // both in one frame
        {5, 1, 0, 2, 3},  // the input's press counts
        {5, 1, 3, 0, 0},  {5, 4, 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tracks << " tracks from " << c.from << " L" << int(c.left) << " R"
                                        << int(c.right));
        TrackSelectMenu& menu = Menu(c.tracks);
        // The start is written into the model directly, so the case does not depend on earlier
        // presses.
        menu.m_model->m_selectedIdx = c.from;
        const TrackSelectMenuVisual visual = Frame(menu, Presses(c.left, c.right));
        EXPECT_EQ(menu.m_model->m_selectedIdx, c.expected);
        EXPECT_EQ(visual.selectedIdx, c.expected);
        EXPECT_TRUE(visual.valid);
        EXPECT_EQ(visual.quads.Size(), c.tracks);
    }
}

TEST_F(TrackSelect, AnEmptyCarouselKeepsSelectionZeroAndDrawsNothing) {
    TrackSelectMenu& menu = Menu(0);
    // With no tracks the last index would be -1. The right press must leave the selection at 0 and
    // not follow that bound.
    const TrackSelectMenuVisual visual = Frame(menu, Presses(0, 1));
    EXPECT_EQ(menu.m_model->m_selectedIdx, 0);
    EXPECT_EQ(visual.quads.Size(), 0u);
    ExpectAssertions expect;
    EXPECT_STREQ(menu.SelectedTrackName(), "");
    // Saw looks for the text of the asserted expression, so rewording that assertion in the menu
    // means changing the string here too.
    EXPECT_TRUE(expect.Saw("(int)m_trackNames.Size() > m_selectedIdx"));
}

// Locked by the scripts or disabled by the race mode: either way the lock
// shows, the entry is drawn as locked and cannot be accepted; a new
// activation recomputes it, and the selection stays where it was.
TEST_F(TrackSelect, LockedAndDisabledEntriesAcrossActivations) {
    // Entry 1 is locked at construction and stays locked through all activations. The flags given
    // to Activate are combined with that by "or": disabling entry 2 gives {no, yes, yes}, and the
    // next activation without flags opens entry 2 again but not entry 1.
    TrackSelectMenu& menu = Menu(3, {false, true, false});
    const struct {
        Flags disabled;
        Flags locked;  // per entry, items and records alike
    } activations[] = {
        {{false, false, true}, {false, true, true}},
        {{false, false, false}, {false, true, false}},
        {{true, false, true}, {true, true, true}},
    };
    menu.m_model->m_selectedIdx = 2;
    for (const auto& a : activations) {
        menu.Activate(TrackFlags(a.disabled));
        EXPECT_TRUE(menu.IsActive());
        EXPECT_EQ(menu.m_model->m_selectedIdx, 2);
        // The loop moves the selection through every entry and ends on 2. The check after the next
        // Activate and the name "t2" at the end both rely on that.
        for (s32 i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            menu.m_model->m_selectedIdx = i;
            EXPECT_EQ(menu.SelectedTrackLocked(), bool(a.locked[i]));
            // The lock is read in two places, the model's answer for the selection and the flag on
            // the caption item; they have to agree for every entry.
            EXPECT_EQ(menu.m_view->m_items[i]->locked, bool(a.locked[i]));
        }
        NumberMaterials(menu);
        const TrackSelectMenuVisual visual = Frame(menu);
        // Records come in drawing order, so the entry is recovered from the material and not from
        // the record's position.
        for (const TrackQuad& q : visual.quads) EXPECT_EQ(q.locked, bool(a.locked[q.material - 100]));
        menu.Close();
        EXPECT_FALSE(menu.IsActive());
    }
    EXPECT_STREQ(menu.SelectedTrackName(), "t2");
}

TEST_F(TrackSelect, FlagsOfAnotherLengthAreReported) {
    TrackSelectMenu& menu = Menu(2);
    {
        ExpectAssertions expect;
        // The disabled flags arrive with Activate. Before it there is no flag to read, so the
        // lookup asserts and the answer is locked.
        EXPECT_TRUE(menu.SelectedTrackLocked()) << "no disabled flags before an activation";
        EXPECT_TRUE(expect.Saw("i<length"));
    }
    ExpectAssertions expect;
    // One flag for two tracks. Two separate size checks report it, told apart by the order of
    // their operands.
    menu.Activate(TrackFlags({true}));
    EXPECT_TRUE(expect.Saw("trackDisabled.Size() == m_trackNames.Size()"));
    EXPECT_TRUE(expect.Saw("m_trackNames.Size() == trackDisabled.Size()"));
    menu.m_model->m_selectedIdx = 1;
    // Unlike the case before any activation, a list that is too short leaves the remaining entries
    // open.
    EXPECT_FALSE(menu.SelectedTrackLocked()) << "a missing flag is clear";
}

// Five entries: the farthest from the scroll first, at a tie the higher
// index; the selected entry last, on top.
TEST_F(TrackSelect, RecordsRunFromTheFarthestEntryToTheNearest) {
    // At scroll 2.5 the distances of entries 0 to 4 are 2.5, 1.5, 0.5, 0.5 and 1.5. Sorted from
    // the farthest, with the higher index first at a tie, that gives 0, 4, 1, 3, 2.
    const struct {
        float scrollBefore;
        s32 selected;
        float scroll;
        std::vector<u32> order;
    } cases[] = {
        {3.0f, 2, 2.5f, {0, 4, 1, 3, 2}},  // half way: one step at rate 1 over a second
        {2.0f, 2, 2.0f, {4, 0, 3, 1, 2}},
        {0.0f, 0, 0.0f, {4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        TrackSelectMenu& menu = Menu(5);
        NumberMaterials(menu);
        // The rate has to be set: at rate 0 the scroll would jump to the selection and the
        // half-way case could not occur.
        menu.m_view->m_itemData.scrollRate = 1.0f;
        menu.m_view->m_scroll = c.scrollBefore;
        menu.m_model->m_selectedIdx = c.selected;
        const TrackSelectMenuVisual visual = Frame(menu, {}, 1.0f);
        EXPECT_EQ(menu.m_view->m_scroll, c.scroll);
        EXPECT_EQ(Order(menu, visual), c.order);
        ASSERT_EQ(visual.quads.Size(), 5u);
        for (u32 k = 0; k < 4; ++k) EXPECT_FALSE(visual.quads[k].selected) << k;
        // The last record is drawn over the others, so the selected entry has to be this one and
        // no other may carry the mark.
        EXPECT_TRUE(visual.quads[4].selected);
    }
}

TEST_F(TrackSelect, EachRecordIsOneOpaqueQuadSpreadAndPushedBackByItsDistance) {
    TrackSelectMenu& menu = Menu(3);
    NumberMaterials(menu);
    TrackSelectMenuV& view = *menu.m_view;
    // The values are whole numbers and binary fractions, so the sums below are exact in float and
    // can be compared for equality.
    view.m_quad = {-2, 1, 2, -1};
    // In order: spacing per entry, radius offset per entry, scroll rate. Entry 2 is 1.5 from the
    // scroll, so its left edge is -2 + 1.5 x 3 = 2.5 and its radius offset 1.5 x 0.5 = 0.75.
    view.m_itemData = {3.0f, 0.5f, 1.0f};
    view.m_setup.radiusBase = 9.0f;
    view.m_selectedGlow.emissive = 2.0f;
    view.m_unselectedGlow.emissive = 0.25f;
    view.m_scroll = 1.0f;
    menu.m_model->m_selectedIdx = 0;
    const TrackSelectMenuVisual visual = Frame(menu, {}, 1.0f);  // scroll 0.5
    // The expected positions are computed from a scroll of 0.5, so a different scroll ends the
    // test here instead of failing every record.
    ASSERT_EQ(view.m_scroll, 0.5f);
    EXPECT_EQ(visual.setup.radiusBase, 9.0f);
    EXPECT_EQ(visual.selectedGlow.emissive, 2.0f);
    EXPECT_EQ(visual.unselectedGlow.emissive, 0.25f);
    ASSERT_EQ(visual.quads.Size(), 3u);
    for (const TrackQuad& record : visual.quads) {
        const u32 i = record.material - 100;
        SCOPED_TRACE(i);
        const float fromScroll = float(i) - 0.5f;
        ASSERT_EQ(record.quads.Size(), 1u);
        const MenuRendererQuad& q = record.quads[0];
        EXPECT_EQ(q.x0, -2.0f + fromScroll * 3.0f);
        EXPECT_EQ(q.x1, 2.0f + fromScroll * 3.0f);
        EXPECT_EQ(q.y0, 1.0f);
        EXPECT_EQ(q.y1, -1.0f);
        EXPECT_EQ(q.u0, 0.0f);
        // The v coordinate runs against y: the quad's y0 of 1 takes v 1, and its y1 of -1 takes v
        // 0.
        EXPECT_EQ(q.v0, 1.0f);
        EXPECT_EQ(q.u1, 1.0f);
        EXPECT_EQ(q.v1, 0.0f);
        EXPECT_EQ(q.colour, 0xFFFFFFFFu);
        // The absolute distance is used, so entries to the left and right of the scroll are offset
        // the same way; only x keeps the sign.
        EXPECT_EQ(record.radiusOffset, std::fabs(fromScroll) * 0.5f);
        EXPECT_FALSE(record.locked);
    }
}

// The scroll damps towards the selection; at rate 0 it takes the selection
// at once, as the engine's damping does when it would not move.
TEST_F(TrackSelect, TheScrollFollowsTheSelectionAtTheScriptsRate) {
    // The scroll starts at 0 and the selection is 4. Rate times dt is 1 in the third case and
    // covers half the gap, giving 2; in the second it is so large that the result is exactly 4.
    // The last case differs from the stacked menu's depth, which stays put when dt is 0.
    const struct {
        float rate, dt;
        float expected;
    } cases[] = {
        {0.0f, 0.016f, 4.0f},
        {1e9f, 0.016f, 4.0f},
        {2.0f, 0.5f, 2.0f},  // half way
        {2.0f, 0.0f, 4.0f},  // a frame without time: no step to take
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TrackSelectMenu& menu = Menu(5);
        menu.m_view->m_itemData.scrollRate = c.rate;
        menu.m_model->m_selectedIdx = 4;
        Frame(menu, {}, c.dt);
        EXPECT_EQ(menu.m_view->m_scroll, c.expected);
    }
}

TEST_F(TrackSelect, APrecacheRunsOnce) {
    TrackSelectMenu& menu = Menu(1);
    // Without scripts, texture factory and assets the call still sets the flag that
    // InitializeGraphics asserts.
    menu.Precache(nullptr, nullptr, nullptr);
    EXPECT_TRUE(menu.dbg_precached);
    ExpectAssertions expect;
    menu.Precache(nullptr, nullptr, nullptr);
    EXPECT_TRUE(expect.Saw("!dbg_precached"));
}

// The number given to the item ends up in its window's name, which keeps the windows of several
// entries apart. The category list is ended by a null, so a caller can walk it without a count.
TEST(TrackSelectMenuItemWindow, NameCategoriesAndFlags) {
    HeapScope scope(1 << 16);
    TrackSelectMenuItem item("t", false, scope.Get(), nullptr, 12);
    ImGuiTrackSelectMenuItemWindow& w = *item.m_window;
    EXPECT_STREQ(w.GetName(), "TrackSelectMenuItem 12");
    EXPECT_STREQ(w.GetCategory(0), "Game");
    EXPECT_STREQ(w.GetCategory(1), "Menu");
    EXPECT_EQ(w.GetCategory(2), nullptr);
    EXPECT_EQ(w.GetWindowFlags(), 64);
    EXPECT_EQ(w.m_item, &item);
    EXPECT_STREQ(w.m_details, "TrackSelectMenuItem details");
}

// ---- Graphics and drawing --------------------------------------------------------

constexpr u16 kTrackBackground = 40, kTrackClouds = 41, kTrackPicture = 42;
// Byte offsets in the sample "cb_hologram" of the edge-glow technique.
constexpr u32 kTrackEmissive = 16, kTrackEdgeGlow = 32, kTrackFxTint = 48;

class TrackSelectGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        const u16 ids[3] = {kTrackBackground, kTrackClouds, kTrackPicture};
        // Gives each storage the data that the factory makes for a plain texture id, so an asset
        // over it has a valid id without any file being loaded.
        for (u32 i = 0; i < 3; ++i) m_storage[i].m_data = TextureFactory::DataOf(TextureId(ids[i]));
    }
    void DisposeOwnGraphics() override {
        // Tests that fail before making a menu leave the pointer null. A test that has already
        // shut its graphics down comes here a second time, which the menu has to allow.
        if (m_menuPage) m_menuPage->ShutdownGraphics(*m_device);
    }
    // Three entries, the middle one locked, set up as the precache leaves them.
    TrackSelectMenu& Menu() {
        m_menuPage = GetScope().New<TrackSelectMenu>(GetScope(), nullptr, HubTaskSections(), TrackNames(Tracks(3)),
                                                     TrackFlags({false, true, false}));
        TrackSelectMenuV& view = *m_menuPage->m_view;
        // The precache comes first because InitializeGraphics asserts that it has run. With null
        // arguments it brings no textures, so they are put in by hand afterwards. Only entry 0
        // gets a picture, which lets one menu cover both cases.
        m_menuPage->Precache(nullptr, nullptr, nullptr);
        view.m_background = TextureAsset(&m_storage[0]);
        view.m_clouds = TextureAsset(&m_storage[1]);
        view.m_menuTextures[0] = TextureAsset(&m_storage[2]);
        return *m_menuPage;
    }

    // The assets are made from the addresses of these storages, so they belong to the fixture and
    // not to the function that builds the menu.
    AssetStorage m_storage[3];
    TrackSelectMenu* m_menuPage = nullptr;
};

TEST_F(TrackSelectGraphics, EachEntryGetsACaptionTargetAListAndAMaterialOverItsPicture) {
    TrackSelectMenu& menu = Menu();
    // The menu renderer is needed as well as the device, because the materials checked below are
    // added to its quads.
    menu.InitializeGraphics(GetScope(), *m_device, *m_menu);
    const TrackSelectMenuV& view = *menu.m_view;
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TextureId caption = view.m_items[i]->m_texture.Get();
        ASSERT_TRUE(caption.IsValid());
        const gx::TextureInfo info = m_device->GetTextureInfo(caption);
        EXPECT_STREQ(info.name, "TrackSelectMenuItemRML");
        EXPECT_EQ(info.width, 800u);
        EXPECT_EQ(info.height, 450u);
        const ResourceListId list = view.m_resourceLists[i].Get();
        ASSERT_TRUE(list.IsValid());
        EXPECT_STREQ(D11().m_resourceLists[list.Value()]->name, "GameMode");
        // The order in the list matters: background, clouds, then the entry's own caption target.
        // The first two are shared, and the third is why every entry needs a list of its own.
        EXPECT_EQ(Items(list), (std::vector<u16>{kTrackBackground, kTrackClouds, u16(caption.Value())}));

        // Checked fatally because the id is used as an index on the next line.
        ASSERT_LT(view.m_materials[i], m_menu->Quads().materials.size());
        const gx::StateGroup* merged = m_menu->Quads().materials[view.m_materials[i]].stateGroup.Get();
        EXPECT_EQ(merged->Technique(), TechniqueState("hologram_menu_unlit_edgeglow")->Technique());
        // Slot 0 holds the picture as a resource list and slot 1 the list checked above. Entries 1
        // and 2 have no picture, so their slot 0 is expected to be 0.
        const u16 picture = i == 0 ? gx::AsResourceList(TextureId(kTrackPicture)).Value() : 0;
        EXPECT_EQ(gx::GetResList(*merged, 0), picture) << "the track's picture, none for the others";
        EXPECT_EQ(gx::GetResList(*merged, 1), list.Value());
        // The merged state must carry the menu's depth-tested state.
        EXPECT_EQ(merged->DepthStencil(), MenuDepthTestedStates(GetScope(), *m_device)->DepthStencil());
    }

    menu.ShutdownGraphics(*m_device);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FALSE(view.m_items[i]->m_texture.Get().IsValid());
        EXPECT_FALSE(view.m_resourceLists[i].Get().IsValid());
    }
    menu.ShutdownGraphics(*m_device);  // nothing left
}

TEST_F(TrackSelectGraphics, WithoutTheScreenTexturesNothingIsMade) {
    TrackSelectMenu& menu = Menu();
    // One of the two shared textures is enough to stop the setup. The count of live ids shows that
    // no caption target or list was made before the check.
    menu.m_view->m_clouds = TextureAsset();
    const u32 before = m_device->NumLiveIds();
    ExpectAssertions expect;
    menu.InitializeGraphics(GetScope(), *m_device, *m_menu);
    EXPECT_TRUE(expect.Saw("m_background && m_clouds"));
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

TEST_F(TrackSelectGraphics, GraphicsBeforeThePrecacheAreReported) {
    // Built without the Menu helper, because that one runs the precache. It is still stored in
    // m_menuPage so that the fixture shuts it down.
    m_menuPage = GetScope().New<TrackSelectMenu>(GetScope(), nullptr, HubTaskSections(), TrackNames(Tracks(1)),
                                                 TrackFlags({false}));
    ExpectAssertions expect;
    m_menuPage->InitializeGraphics(GetScope(), *m_device, *m_menu);
    EXPECT_TRUE(expect.Saw("dbg_precached"));
}

// Selected and open: the selected glow. Selected but locked: the
// unselected brightness and tint with the selected edge. Otherwise the
// unselected glow. A record never made valid draws nothing.
TEST_F(TrackSelectGraphics, TheGlowTellsTheSelectionAndTheLock) {
    TrackSelectMenu& menu = Menu();
    // Has to come before the drawing below: it makes the materials whose constants are read back.
    menu.InitializeGraphics(GetScope(), *m_device, *m_menu);
    TrackSelectMenuV& view = *menu.m_view;
    view.m_quad = {-1, 1, 1, -1};
    view.m_setup.radiusBase = 4.0f;
    view.m_setup.curveSegmentSize = 0.5f;
    view.m_itemData = {2.0f, 0.1f, 1.0f};
    // The values are emissive, a member left empty, tint and edge glow. All differ between the two
    // glows, so a constant read back tells which glow it came from.
    view.m_selectedGlow = {3.0f, {}, {1, 1, 1, 1}, {5, 5, 5, 5}};
    view.m_unselectedGlow = {0.5f, {}, {2, 2, 2, 2}, {6, 6, 6, 6}};
    // Nothing is disabled here, so the lock on entry 1 comes from construction alone.
    menu.Activate(TrackFlags({false, false, false}));

    // This visual has not been through Update and so is not valid. It must add no batch.
    TrackSelectMenuVisual never;
    const size_t before = m_ring->m_batches.size();
    view.UpdateScene(never, *m_menu);
    EXPECT_EQ(m_ring->m_batches.size(), before);

    const struct {
        s32 selected;
        std::vector<float> emissive, tint, edge;  // per entry: x of the vectors
    } cases[] = {
        {0, {3, 0.5f, 0.5f}, {1, 2, 2}, {5, 6, 6}},
        {1, {0.5f, 0.5f, 0.5f}, {2, 2, 2}, {6, 5, 6}},  // the locked one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        menu.m_model->m_selectedIdx = c.selected;
        TrackSelectMenuVisual visual;
        menu.Update(GetScope(), MenuUserInput{}, MenuDt(1.0f), visual);
        const size_t drawn = m_ring->m_batches.size();
        view.UpdateScene(visual, *m_menu);
        // One batch for each of the three entries, whether locked or not.
        EXPECT_EQ(m_ring->m_batches.size(), drawn + 3);
        for (u32 i = 0; i < 3; ++i) {
            const s32 m = s32(view.m_materials[i]);
            // The constants are read from the entry's own material at byte offsets into the sample
            // buffer, so those offsets have to match the sample technique's layout.
            EXPECT_EQ(Constants(m, kTrackEmissive, 1)[0], c.emissive[i]) << i;
            EXPECT_EQ(Constants(m, kTrackFxTint, 1)[0], c.tint[i]) << i;
            EXPECT_EQ(Constants(m, kTrackEdgeGlow, 1)[0], c.edge[i]) << i;
        }
    }
}

// ---- Captions ----------------------------------------------------------------------

constexpr const char* kCaption =
    "<rml><body><div id=\"track\"></div><div id=\"location\"></div><div id=\"difficulty\"></div>"
    "<div id=\"lock\">locked</div></body></rml>";

class TrackSelectCaption : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // Stored under the path the items load from, and before any item is made. A test that
        // wants other markup replaces this entry before it calls Item.
        m_files.files[TrackSelectMenuItem::kDocument] = kCaption;
    }
    // Covers the items made through Item. Both the document and the target made for it have to be
    // given back, since the item does not make its own target here.
    void DisposeMarkupOwners() override {
        for (TrackSelectMenuItem* item : m_items) {
            item->DisposeMarkup();
            Release(item->m_texture);
        }
    }
    // There is no Lua state, so the three texts are set by hand. The target is smaller than the
    // 800 x 450 one used by the menu, as these tests look at the texts and the number of renders
    // and not at pixels.
    TrackSelectMenuItem& Item(bool locked) {
        TrackSelectMenuItem* item = m_scope.New<TrackSelectMenuItem>("t", locked, m_scope, nullptr, 0);
        item->m_name = "Ring";
        item->m_location = "Coast";
        item->m_difficulty = "Easy";
        item->m_texture = rml_quad::CreateTarget(*m_device, "TrackSelectMenuItemRML", 80, 45);
        item->InitializeMarkup(m_scope);
        m_items.push_back(item);
        return *item;
    }
    // The result is how many renders the pass made, so 0 means that the item found nothing to
    // redraw. Of the visual, only the valid flag is set.
    u32 Pass(TrackSelectMenuItem& item, bool valid = true) {
        TrackSelectMenuVisual visual;
        visual.valid = valid;
        return MarkupPassFixture::Pass([&](Scope& s, MarkupDrawList& l) { item.RenderMarkup(s, l, visual); });
    }
    static std::string Text(const TrackSelectMenuItem& item, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(item.m_document.Get(), id);
        // A missing element gives a text of its own, so it cannot be mistaken for an element that
        // is empty.
        return e ? e->GetInnerRML() : "(none)";
    }
    static bool LockShown(const TrackSelectMenuItem& item) {
        MarkupElement* e = MarkupDocument::GetElementById(item.m_document.Get(), "lock");
        return e && e->IsVisible();
    }

    std::vector<TrackSelectMenuItem*> m_items;
};

TEST_F(TrackSelectCaption, TextsAndLockRenderOnlyWhenTheyChange) {
    TrackSelectMenuItem& item = Item(false);
    // This pass must not mark the texts as written: the valid pass that follows still has them to
    // render.
    EXPECT_EQ(Pass(item, false), 0u) << "no valid record: nothing";
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_EQ(Text(item, "track"), "Track: Ring");
    EXPECT_EQ(Text(item, "location"), "Location: Coast");
    EXPECT_EQ(Text(item, "difficulty"), "Difficulty: Easy");
    // The document's own markup shows the lock, so an open entry has to hide it on the first pass.
    EXPECT_FALSE(LockShown(item));
    EXPECT_EQ(Pass(item), 0u) << "nothing changed";

    // Locked again at an activation: the lock shows again; open once more: it goes.
    for (bool locked : {true, false}) {
        item.locked = locked;
        EXPECT_EQ(Pass(item), 1u) << locked;
        EXPECT_EQ(LockShown(item), locked);
        EXPECT_EQ(Pass(item), 0u);
    }

    item.m_name = "Ring II";
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_EQ(Text(item, "track"), "Track: Ring II");

    // The new document holds "x" as its track text while the item's name is unchanged. The text is
    // only corrected if a reload also forgets what was last written.
    m_files.files[TrackSelectMenuItem::kDocument] =
        "<rml><body><div id=\"track\">x</div><div id=\"location\"></div><div id=\"difficulty\"></div>"
        "<div id=\"lock\"></div></body></rml>";
    item.m_reloadRequested = true;
    EXPECT_EQ(Pass(item), 1u) << "a reloaded document is written and rendered afresh";
    EXPECT_FALSE(item.m_reloadRequested);
    EXPECT_EQ(Text(item, "track"), "Track: Ring II");
    EXPECT_EQ(Pass(item), 0u);
}

// A freshly loaded document of a locked entry keeps its lock shown.
TEST_F(TrackSelectCaption, ALockedEntryShowsItsLock) {
    TrackSelectMenuItem& item = Item(true);
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_TRUE(LockShown(item));
}

TEST_F(TrackSelectCaption, ADocumentWithoutTheLockIsReportedAndItsTextsStillWritten) {
    // The location and difficulty elements are missing too. The track text must be written
    // whatever else the document lacks.
    m_files.files[TrackSelectMenuItem::kDocument] = "<rml><body><div id=\"track\"></div></body></rml>";
    TrackSelectMenuItem& item = Item(false);
    ExpectAssertions expect;
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_TRUE(expect.Saw("element"));
    EXPECT_EQ(Text(item, "track"), "Track: Ring");
}

TEST_F(TrackSelectCaption, WithoutMarkupNothingIsWrittenOrDisposed) {
    TrackSelectMenuItem* item = m_scope.New<TrackSelectMenuItem>("t", false, m_scope, nullptr, 0);
    // InitializeMarkup was not called and the item is not in m_items, so this is the one disposal
    // it gets. It has to cope with having no document.
    item->DisposeMarkup();
    EXPECT_EQ(Pass(*item), 0u);
    // A reload needs a context to load into. Without one the request is reported and nothing is
    // rendered.
    item->m_reloadRequested = true;
    ExpectAssertions expect;
    EXPECT_EQ(Pass(*item), 0u);
    EXPECT_TRUE(expect.Saw("m_context && &doc"));
    m_files.files.erase(TrackSelectMenuItem::kDocument);
    // The file was erased first, so this initialization finds nothing to load. The item is still
    // in m_items, so the fixture also disposes an item whose load failed.
    TrackSelectMenuItem& missing = Item(false);
    EXPECT_EQ(missing.m_document.Get(), nullptr);
    EXPECT_EQ(Pass(missing), 0u) << "a document that failed to load renders nothing";
}

// ---- The scripts -------------------------------------------------------------------

class TrackSelectLua : public LuaFixture {
protected:
    TrackSelectLua() {
        RegisterGameLuaTypes(L);
        // HubMenu has to exist as a table before tests add functions to it. TryGetGlobal uses
        // rawget, so a name that is not there gives nil without running a metamethod on the
        // globals.
        Run("HubMenu = {} function TryGetGlobal(name) return rawget(_G, name) end");
    }
    TrackSelectMenu& Menu(const std::vector<const char*>& names) {
        return *m_scope.Get().New<TrackSelectMenu>(m_scope.Get(), state.get(), HubTaskSections(), TrackNames(names),
                                                   TrackFlags(Flags(names.size(), false)));
    }

    HeapScope m_scope{1 << 20};
};

TEST_F(TrackSelectLua, CaptionsReadTheirTrackTablesTrackInfo) {
    // Three kinds of track table: complete, without the function, and with a function that raises
    // an error. TrackInfo returns name, location and difficulty in that order.
    Run(R"(
        coast = { TrackInfo = function() return 'Coast', 'North', 'Hard' end }
        bare = {}
        broken = { TrackInfo = function() error('no info') end }
    )");
    TrackSelectMenu* menu = nullptr;
    {
        // The captions are read while the menu is being built, so the construction itself has to
        // lie inside this block. The menu is kept by pointer to be used after it.
        ExpectAssertions expect;  // bare's missing function
        menu = &Menu({"coast", "bare", "broken"});
        EXPECT_EQ(expect.Count(), 1);
    }
    const TrackSelectMenuV& view = *menu->m_view;
    EXPECT_EQ(view.m_items[0]->m_name, "Coast");
    EXPECT_EQ(view.m_items[0]->m_location, "North");
    EXPECT_EQ(view.m_items[0]->m_difficulty, "Hard");
    for (u32 i : {1u, 2u}) {
        EXPECT_EQ(view.m_items[i]->m_name, "") << i;
        EXPECT_EQ(view.m_items[i]->m_difficulty, "") << i;
    }
    // Only the function that raised an error reaches the error handler; a missing one is an
    // assertion. The two are therefore counted separately.
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("no info"), std::string::npos) << errors.messages[0];
    // The Lua stack must be balanced after all three tables, including the one whose call failed.
    EXPECT_EQ(lua_gettop(L), 0);

    ExpectAssertions expect;
    // No global of this name exists, so there is no table to hold a reference to and the registry
    // key stays 0.
    Menu({"nowhere"});
    EXPECT_TRUE(expect.Saw("m_registryKey != 0")) << "a track without its table";
}

TEST_F(TrackSelectLua, TheLookComesFromFiveFunctionsOfTheHub) {
    // Every function logs its name and argument, so the test pins the order of the calls and how
    // they are made: CurvedMenuSetup gets no argument, logged as nil, and the other four get 0.
    Run(R"(
        calls = {}
        local function Log(name, arg) calls[#calls + 1] = name .. '(' .. tostring(arg) .. ')' end
        local glow = function(e) return { emissive = e, holoFxTint = { 1, 2, 3, 4 }, edgeGlow = { e, e, e, e } } end
        function HubMenu.CurvedMenuSetup(a) Log('CurvedMenuSetup', a)
            return { circlePosition = { 0, 1, 0 }, up = { 0, 1, 0 }, radiusBase = 6, radiusSecondary = 6,
                     heightSecondary = 0, rotation = 10, curveSegmentSize = 1, innerBevel = 0, outerBevel = 0 } end
        function HubMenu.TrackSelectQuad(a) Log('TrackSelectQuad', a) return { -2, 1, 2, -1 } end
        function HubMenu.TrackSelectedHoloEdgeGlow(a) Log('TrackSelectedHoloEdgeGlow', a) return glow(3) end
        function HubMenu.TrackHoloEdgeGlow(a) Log('TrackHoloEdgeGlow', a) return glow(1) end
        function HubMenu.TrackItemData(a) Log('TrackItemData', a) return 3.5, 0.25, 8 end
    )");
    // With no tracks there are no captions to read, so the log holds the calls for the look alone.
    TrackSelectMenu& menu = Menu({});
    menu.ReloadLuaData(*state);
    EXPECT_EQ(JoinLuaStrings(L, "calls"),
              "CurvedMenuSetup(nil) TrackSelectQuad(0) TrackSelectedHoloEdgeGlow(0) TrackHoloEdgeGlow(0) "
              "TrackItemData(0)");
    const TrackSelectMenuV& view = *menu.m_view;
    EXPECT_EQ(view.m_setup.rotation, 10.0f);
    // The quad's four numbers land in x, y, z and w in order, so z is the third, the right edge.
    EXPECT_EQ(view.m_quad.z, 2.0f);
    EXPECT_EQ(view.m_selectedGlow.emissive, 3.0f);
    EXPECT_EQ(view.m_unselectedGlow.edgeGlow.w, 1.0f);
    EXPECT_EQ(view.m_itemData.itemSpacing, 3.5f);
    EXPECT_EQ(view.m_itemData.radiusPerItem, 0.25f);
    EXPECT_EQ(view.m_itemData.scrollRate, 8.0f);
    EXPECT_EQ(errors.Calls(), 0);

    // The first result is a good number and the second is not. All values are dropped together:
    // the spacing becomes 0 and not 1, and the rate does not keep its earlier 8. One script error
    // is reported.
    Run("function HubMenu.TrackItemData() return 1, 'far' end");
    menu.ReloadLuaData(*state);
    EXPECT_EQ(view.m_itemData.itemSpacing, 0.0f) << "a wrong result gives zeros";
    EXPECT_EQ(view.m_itemData.scrollRate, 0.0f);
    EXPECT_EQ(errors.Calls(), 1);
}

// The sample track's picture and the screen textures load from the sample
// content through the precache.
TEST(TrackSelectTextures, TheSampleTracksPictureLoads) {
    Watchdog watchdog;
    SystemsRig rig;
    rig.workers = 1;
    HeapScope owner(1 << 20);
    // The handler points at errors and the Lua state is given the handler. Declared in this order,
    // each is still alive when the one that uses it goes.
    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> lua;
    TrackSelectMenu* menu = nullptr;
    bool checked = false;
    // The first callback asks for the assets and the second runs once loading has ended. Both
    // capture these locals by reference and run inside rig.Run, so the locals have to outlive that
    // call.
    rig.frame = LoadAssetsOnce(
        owner.Get(), "track select",
        [&](AssetScope& assets, GameSystems& systems) {
            lua = std::make_unique<LuaState>(nullptr, &handler);
            RegisterGameLuaTypes(lua->L);
            // The scripts have to be in place before the menu is made, because its constructor
            // already reads the caption from the global "ring".
            EXPECT_TRUE(LuaDoString(*lua, ReadFile(TAVIK_SAMPLE_DATA "/game/hub.lua").c_str(), "hub"));
            EXPECT_TRUE(LuaDoString(*lua, "function TryGetGlobal(name) return rawget(_G, name) end", "t"));
            menu = owner.Get().New<TrackSelectMenu>(owner.Get(), lua.get(), HubTaskSections(), TrackNames({"ring"}),
                                                    TrackFlags({false}));
            // Run with real arguments here, unlike the other tests, so the textures come from the
            // asset scope and are not put in by hand.
            menu->Precache(lua.get(), systems.m_textureFactory.Get(), &assets);
        },
        [&](bool loaded, AssetScope& assets, GameSystems&) {
            // Without this flag the test would pass when the second callback did not run at all.
            checked = true;
            EXPECT_TRUE(loaded);
            TrackSelectMenuV& view = *menu->m_view;
            // The asset is looked up by its own name and compared by storage, which shows that the
            // entry holds this very picture and not merely a valid texture.
            EXPECT_EQ(view.m_menuTextures[0].Storage(), assets.Find(GetTextureRaw("track_ring.png").Asset()));
            EXPECT_EQ(view.m_background.Storage(), assets.Find(kHoloScreenBackground.Asset()));
            for (const TextureAsset* texture : {&view.m_menuTextures[0], &view.m_background, &view.m_clouds})
                EXPECT_TRUE(texture->Id().IsValid());
            EXPECT_EQ(view.m_items[0]->m_name, "Ring");
        });
    rig.Run();
    EXPECT_TRUE(checked);
    EXPECT_EQ(errors.Calls(), 0);
    // The state is closed here by hand, after the error count was read and while its handler still
    // exists.
    lua.reset();
}

}  // namespace
}  // namespace tavik::test
