// The game mode select page's graphics as the menu renderer records them,
// and the edge-glow values read from the scripts.
#include "menu/game_mode_select_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "gx/resource_list_d11.h"
#include "lua/lua_support.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/hash.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"

namespace tavik::test {
namespace {

// Byte offsets in the sample "cb_hologram" of the edge-glow technique.
constexpr u32 kEmissive = 16, kEdgeGlow = 32, kFxTint = 48;

// The zones fn opens under a profiler capture.
template <class F>
std::vector<std::string> ZonesOf(F&& fn) {
    // Declared outside the block so that it outlives the profiler: the names are read only after
    // the capture has ended and the profiler is gone.
    FrameZoneJournal journal;
    {
        ProfilerSetup profiler;
        journal.Attach();
        HeapScope scratch{1 << 20};
        // Without a capture fn is not run at all. The marker takes the place of the zone names, so
        // a test that expects a zone fails and the list, if printed, tells why.
        if (!ProfileBegin()) return {"(no capture)"};
        fn();
        ProfileEnd(scratch.Get());
    }
    std::vector<std::string> names;
    for (const FrameZoneJournal::Zone& z : journal.Copy()) names.push_back(z.name);
    return names;
}
// Compares whole names, not parts of them.
bool Has(const std::vector<std::string>& zones, const char* name) {
    return std::find(zones.begin(), zones.end(), name) != zones.end();
}

class GameModeSelectGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // The textures get the ids 40, 41 and 42, in the order background, clouds, image; the
        // tests look for these numbers in the resource lists.
        for (u32 i = 0; i < 3; ++i) m_storage3[i].m_data = TextureFactory::DataOf(TextureId(u16(40 + i)));
    }
    // The pages live in the fixture's scope, but their resource lists belong to the device and
    // have to be given back to it. The id is copied and the page's own cleared first, so no page
    // keeps an id that has been released; a page that got no list is passed over.
    void DisposeOwnGraphics() override {
        for (GameModeSelectMenu* p : m_pages) {
            const ResourceListId id = p->m_resourceList.Get();
            p->m_resourceList = ResourceListId();
            if (id.IsValid()) m_device->ReleaseResourceList(id);
        }
    }
    // The three textures must be set before InitializeGraphics, which asserts on them and
    // otherwise makes nothing. The page is then entered in m_pages so that its list is released at
    // the end.
    GameModeSelectMenu& Page() {
        GameModeSelectMenu* p = GetScope().New<GameModeSelectMenu>();
        p->m_background = &m_textures[0];
        p->m_clouds = &m_textures[1];
        p->m_image = &m_textures[2];
        p->InitializeGraphics(GetScope(), *m_device, *m_menu);
        m_pages.push_back(p);
        return *p;
    }
    // Pages hold their material key unsigned, the base fixture takes it signed. The offset is in
    // bytes, the count in floats.
    std::vector<float> Constants(u32 key, u32 offset, u32 count) {
        return MenuFrameFixture::Constants(s32(key), offset, count);
    }

    AssetStorage m_storage3[3];
    // Each asset points at the storage entry of the same index, whose data SetUp fills in.
    TextureAsset m_textures[3] = {TextureAsset(&m_storage3[0]), TextureAsset(&m_storage3[1]),
                                  TextureAsset(&m_storage3[2])};
    std::vector<GameModeSelectMenu*> m_pages;
};

TEST_F(GameModeSelectGraphics, EachPageGetsItsOwnListAndEdgeGlowMaterial) {
    GameModeSelectMenu& page = Page();
    GameModeSelectMenu& layout = Page();
    // Keys are handed out in the order in which the materials are added, so 0 is a valid key and
    // cannot stand for "no material".
    EXPECT_EQ(page.m_materialKey, 0u);
    EXPECT_EQ(layout.m_materialKey, 1u);
    ASSERT_NE(page.m_resourceList.Get(), layout.m_resourceList.Get());
    for (GameModeSelectMenu* p : {&page, &layout}) {
        const gx::ResourceListImpl* list = D11().m_resourceLists[p->m_resourceList.Get().Value()];
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->name, "GameMode");
        // Only background and clouds are in the page's own list. The image, id 42, reaches the
        // material through list slot 0 of the merged state group, while the page's list sits in
        // slot 1.
        EXPECT_EQ(Items(p->m_resourceList.Get()), (std::vector<u16>{40, 41, 0}));
        const gx::StateGroup* merged = m_menu->Quads().materials[p->m_materialKey].stateGroup.Get();
        EXPECT_EQ(gx::GetResList(*merged, 1), p->m_resourceList.Get().Value());
        EXPECT_EQ(gx::GetResList(*merged, 0), gx::AsResourceList(TextureId(42)).Value()) << "the image";
    }
}

TEST_F(GameModeSelectGraphics, AHiddenRecordDrawsAndSetsNothingAndOpensNoZone) {
    GameModeSelectMenu& page = Page();
    MenuRendererQuad quad{0, 0, 1, 1, 0, 0, 1, 1, ~0u};
    // The group only points at the quad, and the visual only at the group, so both must live until
    // the last RenderGraphics call.
    GameModeSelectQuadGroup group{page.m_materialKey, {&quad, 1}};
    GameModeSelectVisual visual;
    visual.quadGroups = {&group, 1};
    // The record's visible flag keeps its default here. The emissive value is set all the same, so
    // that a hidden page that wrote its constants would be noticed against the value read
    // beforehand.
    visual.glow.emissive = 3.0f;
    const std::vector<float> before = Constants(page.m_materialKey, kEmissive, 1);
    const std::vector<std::string> hidden = ZonesOf([&] { page.RenderGraphics(0.0f, visual, *m_menu); });
    EXPECT_FALSE(Has(hidden, "GameModeSelectMenu_RenderGraphics"));
    EXPECT_TRUE(m_ring->m_batches.empty());
    EXPECT_EQ(Constants(page.m_materialKey, kEmissive, 1), before);

    // Shown without groups: the three values, still nothing drawn.
    visual.visible = true;
    // The emissive 3 from the hidden step is still in the record and must arrive now, although
    // there is no quad to draw.
    visual.quadGroups = {};
    visual.glow.holoFxTint = {1, 2, 3, 4};
    visual.glow.edgeGlow = {5, 6, 7, 8};
    const std::vector<std::string> shown = ZonesOf([&] { page.RenderGraphics(0.0f, visual, *m_menu); });
    EXPECT_TRUE(Has(shown, "GameModeSelectMenu_RenderGraphics"));
    EXPECT_TRUE(m_ring->m_batches.empty());
    EXPECT_EQ(Constants(page.m_materialKey, kEmissive, 1), (std::vector<float>{3}));
    EXPECT_EQ(Constants(page.m_materialKey, kFxTint, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Constants(page.m_materialKey, kEdgeGlow, 4), (std::vector<float>{5, 6, 7, 8}));
}

// Each group is drawn with its own key, the band's rotation in radians and
// its bevels, no radius offset.
TEST_F(GameModeSelectGraphics, GroupsAreDrawnOnTheBandWithTheirKeys) {
    GameModeSelectMenu& page = Page();
    // A second material, so that drawing every group with the page's own key would show up as a
    // wrong state group.
    const s32 other = m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_unlit");
    MenuRendererQuad quad{0, 0, 0.5f, 0.25f, 0, 0, 1, 1, ~0u};
    // Both groups use the same quad; the one with the other material comes last, so its batch is
    // the one at the back.
    GameModeSelectQuadGroup groups[2] = {{page.m_materialKey, {&quad, 1}}, {u32(other), {&quad, 1}}};
    GameModeSelectVisual visual;
    visual.visible = true;
    visual.quadGroups = {groups, 2};
    visual.setup.radiusBase = visual.setup.radiusSecondary = 2.0f;
    visual.setup.up = {0, 1, 0};
    // The setup holds degrees; the direct call below takes radians, so 180 here has to match pi
    // there.
    visual.setup.rotation = 180.0f;
    visual.setup.curveSegmentSize = 0.1f;
    visual.setup.innerBevel = 0.05f;
    visual.setup.outerBevel = 0.02f;
    page.RenderGraphics(0.0f, visual, *m_menu);
    ASSERT_EQ(m_ring->m_batches.size(), 2u);
    // A copy, not a reference: the direct draw below appends to the same vector, which may move
    // its elements.
    const PrimitiveRingBuffer::Batch drawn = m_ring->m_batches.back();

    MenuRenderer::CurvedPlacement direct;
    direct.quads = {&quad, 1};
    direct.radiusBase = direct.radiusSecondary = 2.0f;
    direct.circlePosition = {0, 0, 0, 1};
    direct.rotation = float(3.14159265358979323846);
    // The expected geometry is drawn by the renderer itself with the same quad and material, so
    // the test checks what the page passes on and needs no vertex numbers of its own.
    m_menu->AddQuadsCurved3D(other, direct, 0.1f, 0.05f, 0.02f);
    const PrimitiveRingBuffer::Batch expected = m_ring->m_batches.back();
    ASSERT_EQ(drawn.primitiveCount, expected.primitiveCount);
    EXPECT_EQ(drawn.stateGroup, expected.stateGroup) << "the group's own material";
    const auto* v = static_cast<const MenuVertex*>(m_ring->m_vertices->m_lock.data);
    // Both batches lie in the same vertex buffer, each from its own base vertex. As up is the y
    // axis, radius and rotation act on x and z, the two that are compared.
    for (u32 i = 0; i < 2 * drawn.primitiveCount; ++i) {
        EXPECT_EQ(v[drawn.baseVertex + i].x, v[expected.baseVertex + i].x) << i;
        EXPECT_EQ(v[drawn.baseVertex + i].z, v[expected.baseVertex + i].z) << i;
    }
}

TEST_F(GameModeSelectGraphics, APageWithoutItsTexturesMakesNothing) {
    // Made on the stack and left out of m_pages: it ends up with no list, so there is nothing to
    // release.
    GameModeSelectMenu page;
    ExpectAssertions expect;
    page.InitializeGraphics(GetScope(), *m_device, *m_menu);
    EXPECT_TRUE(expect.Saw("m_background && m_clouds && m_image"));
    EXPECT_FALSE(page.m_resourceList.Get().IsValid());
    EXPECT_EQ(page.m_materialKey, GameModeSelectMenu::kNoMaterial);
}

// ---- From the scripts -------------------------------------------------------------

class HoloEdgeGlowLua : public LuaFixture {
protected:
    // The types are registered before any of the functions is called, since one of them builds its
    // result through GcNew and SetMembers. The functions return, in turn, a full table, a typed
    // value, a table without emissive, and a plain number.
    HoloEdgeGlowLua() {
        RegisterGameLuaTypes(L);
        Run(R"(
            HubMenu = {
                GetHoloEdgeGlowSetup = function(i)
                    return { emissive = 2 + i, holoFxTint = {1, 2, 3, 4}, edgeGlow = {5, 6, 7, 8} }
                end,
                GetSelectedHoloEdgeGlowSetup = function()
                    local g = GcNew.HoloEdgeGlowSetup()
                    SetMembers.HoloEdgeGlowSetup(g, { emissive = 9, holoFxTint = {0, 0, 0, 1}, edgeGlow = {0, 0, 0, 2} })
                    return g
                end,
                TrackHoloEdgeGlow = function() return { holoFxTint = {1, 1, 1, 1}, edgeGlow = {2, 2, 2, 2} } end,
                TrackSelectedHoloEdgeGlow = function() return 5 end,
            }
        )");
        TryGetGlobal(m_hub, L, LuaGlobalKey("HubMenu", true));
    }
    // Whatever a call returned or failed with, it must leave the Lua stack as it found it. The
    // table reference is released while the Lua state still exists.
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 0);
        m_hub.Release(L);
    }
    // The last argument becomes i in the script, so GetHoloEdgeGlowSetup answers with emissive 2 +
    // 0 = 2.
    HoloEdgeGlowSetup Call(const char* name) { return LuaCallHoloEdgeGlow(*state, LuaTableFunction(&m_hub, name), 0); }
    static void ExpectZero(const HoloEdgeGlowSetup& g) {
        EXPECT_EQ(g.emissive, 0.0f);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(g.holoFxTint[i], 0.0f);
            EXPECT_EQ(g.edgeGlow[i], 0.0f);
        }
    }

    LuaTableReference m_hub;
};

TEST_F(HoloEdgeGlowLua, ATableOrAValue) {
    const HoloEdgeGlowSetup table = Call("GetHoloEdgeGlowSetup");
    EXPECT_EQ(table.emissive, 2.0f) << "argument 0";
    EXPECT_EQ(table.holoFxTint.w, 4.0f);
    EXPECT_EQ(table.edgeGlow.x, 5.0f);
    const HoloEdgeGlowSetup value = Call("GetSelectedHoloEdgeGlowSetup");
    EXPECT_EQ(value.emissive, 9.0f);
    EXPECT_EQ(value.edgeGlow.w, 2.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(HoloEdgeGlowLua, FailuresGiveTheZeroRecord) {
    {
        SCOPED_TRACE("missing function");
        ExpectAssertions expect;
        ExpectZero(Call("NoSuchGlow"));
        EXPECT_EQ(expect.Count(), 1);
    }
    // Set between the two cases because they fail in different ways: the missing function raises
    // an assertion, the wrong type goes to the error handler.
    errors.answers = {1};
    {
        SCOPED_TRACE("a number");
        ExpectZero(Call("TrackSelectedHoloEdgeGlow"));
    }
    // The count covers both cases, so the missing function added no error. It is an ASSERT because
    // the next line reads the first message.
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("Expected struct tavik::HoloEdgeGlowSetup, received number"), std::string::npos)
        << errors.messages[0];
}

// A table lacking emissive is reported; emissive stays 0, the rest is read.
TEST_F(HoloEdgeGlowLua, AMissingEmissiveIsReportedAndStaysZero) {
    ExpectAssertions expect;
    LogCapture log;
    const HoloEdgeGlowSetup g = Call("TrackHoloEdgeGlow");
    // One assertion for the one missing member; the two that are present add none.
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(log.Has("emissive was missing from the table"));
    EXPECT_EQ(g.emissive, 0.0f);
    EXPECT_EQ(g.holoFxTint.x, 1.0f);
    EXPECT_EQ(g.edgeGlow.w, 2.0f);
}

TEST(HoloEdgeGlowSetupType, PrintableNameAndHash) {
    EXPECT_STREQ(TypeName<HoloEdgeGlowSetup>::Get(), "struct tavik::HoloEdgeGlowSetup");
    // The hash is taken over the printed name, "struct " and namespace included, so a change in
    // that spelling changes the hash too. The same name appears in the error message for a wrong
    // type.
    EXPECT_EQ(TypeName<HoloEdgeGlowSetup>::Hash(), Fnv32a("struct tavik::HoloEdgeGlowSetup"));
    EXPECT_STREQ(TypeName<CurvedMenuSetup>::Get(), "struct tavik::CurvedMenuSetup");
}

}  // namespace
}  // namespace tavik::test
