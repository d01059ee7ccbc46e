// The pause menu hologram's layouts and glow, and the reset prompt's times,
// from the scripts: what a full script gives, and what a missing, failing or
// wrongly typed function leaves; then the pages' nodes before the camera and
// the one markup pass, and the sample model wired as the pages expect.
#include <gtest/gtest.h>

#include "app/track/track_node_models.h"
#include "app/ui/markup_fixture.h"
#include "contentpack/model_writer.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "loop/game_loop.h"
#include "lua/lua_support.h"
#include "records/camera_data.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

class PauseMenuScripts : public LuaFixture {
protected:
    PauseMenuScripts() { RegisterGameLuaTypes(L); }
    ~PauseMenuScripts() override {
        if (!m_uidata.Empty()) m_uidata.Release(L);
    }
    void UiData(const char* source) {
        Run(source);
        TryGetGlobal(m_uidata, L, LuaGlobalKey("uidata", true));
        ASSERT_FALSE(m_uidata.Empty());
    }
    LuaTableReference m_uidata;
    PauseMenuLayouts m_layouts;  // the process's table stays out of these tests
};

constexpr const char* kFullPauseScript = R"(
uidata = {}
local function column(x) return { x, 1, 0.5, 0 }, { x, 2, 0.5, 0 }, { x, 3, 0.5, 0 }, { x, 4, 0.5, 0 } end
function uidata.PauseMenuData() return column(10) end
function uidata.TutorialMenuData() return column(20) end
function uidata.ControlsMenuData() return column(30) end
function uidata.QuitMenuData() return { 40, 1, 1, 0 }, GcNew.Vec4(41, 2, 1, 0), { 42, 3, 1, 0 } end
function GetPauseGlow() return 0.75, 0.25, { 1, 0, 0, 1 }, { 0, 0, 1, 1 } end
function uidata.ResetHudStateTimes() return 1.5, 0.25 end
)";

TEST_F(PauseMenuScripts, EveryPageIsPlacedFromItsFunction) {
    UiData(kFullPauseScript);
    ExpectAssertions none;
    PauseMenuV view(state.get(), &m_uidata, &m_layouts);
    EXPECT_EQ(none.Count(), 0);
    struct Row {
        PauseMenuV::Layout layout;
        u32 item;
        float x, y;
        s32 id, element;
        float aspect;
    } rows[] = {
        {PauseMenuV::kPause, 0, 10, 1, 0, 0, 0.12f},
        {PauseMenuV::kPause, 3, 10, 4, 3, 3, 0.12f},
        {PauseMenuV::kTutorial, 0, 20, 1, -1, 7, 1.0f},
        {PauseMenuV::kTutorial, 3, 20, 4, -1, 12, 0.12f},
        {PauseMenuV::kControls, 2, 30, 3, -1, 10, 0.1f},
        {PauseMenuV::kConfirmReturnToPits, 1, 41, 2, 4, 6, 0.12f},
        {PauseMenuV::kConfirmRestart, 0, 40, 1, -1, 1, 0.12f},
        {PauseMenuV::kConfirmRestart, 2, 42, 3, 5, 5, 0.12f},
    };
    for (const Row& r : rows) {
        const PauseMenuV::MenuItem& item = view.Layouts().layouts[r.layout].items[r.item];
        SCOPED_TRACE(testing::Message() << "layout " << r.layout << " item " << r.item);
        EXPECT_EQ(item.placement.x, r.x);
        EXPECT_EQ(item.placement.y, r.y);
        EXPECT_EQ(item.id, r.id);
        EXPECT_EQ(item.element, r.element);
        EXPECT_EQ(item.aspect, r.aspect);
    }
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kPause].items[1].placement.z, 0.5f);
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kConfirmRestart].count, 3u);
    EXPECT_EQ(view.m_selectedGlow, 0.75f);
    EXPECT_EQ(view.m_unselectedGlow, 0.25f);
    EXPECT_EQ(view.m_selectedColour.x, 1.0f);
    EXPECT_EQ(view.m_unselectedColour.z, 1.0f);

    // A reload by any view takes the scripts' new answers for every view; a
    // pass still holding the table it started with keeps reading it whole.
    PauseMenuV other(nullptr, nullptr, &m_layouts);
    const PauseMenuV::LayoutTable& before = view.Layouts();
    Run("function uidata.PauseMenuData() return {5,0,0,0}, {6,0,0,0}, {7,0,0,0}, {8,0,0,0} end");
    other.LoadLuaData(*state, m_uidata);
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kPause].items[3].placement.x, 8.0f);
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kTutorial].items[0].placement.x, 20.0f);
    EXPECT_EQ(before.layouts[PauseMenuV::kPause].items[3].placement.x, 10.0f);
}

TEST_F(PauseMenuScripts, WhatAScriptLacksReadsAsZero) {
    UiData(kFullPauseScript);
    PauseMenuV view(state.get(), &m_uidata, &m_layouts);
    ASSERT_EQ(view.Layouts().layouts[PauseMenuV::kPause].items[0].placement.x, 10.0f);
    Run(R"(
uidata.PauseMenuData = nil
function uidata.TutorialMenuData() error('tutorial layout broken') end
function uidata.ControlsMenuData() return { 1, 2 }, 'not a vector', { 3 }, { 4 } end
uidata.QuitMenuData = 7
GetPauseGlow = nil
)");
    {
        ExpectAssertions failedCalls;
        LogCapture log;
        view.LoadLuaData(*state, m_uidata);
        EXPECT_TRUE(log.Has("tutorial layout broken"));
    }
    for (PauseMenuV::Layout layout : {PauseMenuV::kPause, PauseMenuV::kTutorial, PauseMenuV::kControls,
                                      PauseMenuV::kConfirmReturnToPits, PauseMenuV::kConfirmRestart}) {
        const PauseMenuV::LayoutItems& page = view.Layouts().layouts[layout];
        for (u32 i = 0; i < page.count; ++i)
            EXPECT_EQ(page.items[i].placement.x, 0.0f) << "layout " << layout << " item " << i;
    }
    EXPECT_EQ(view.m_selectedGlow, 0.0f);
    EXPECT_EQ(view.m_unselectedColour.z, 0.0f);
    // The fixed parts of the pages stay.
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kControls].items[3].element, 11);
}

TEST_F(PauseMenuScripts, NoScriptsLeaveTheFixedLayouts) {
    PauseMenuV view(nullptr, nullptr, &m_layouts);
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kPause].count, 4u);
    EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kPause].items[2].placement.x, 0.0f);
    LuaTableReference none;
    ExpectAssertions quiet;
    view.LoadLuaData(*state, none);  // the global glow is still asked for
    EXPECT_EQ(view.m_selectedGlow, 0.0f);
}

TEST_F(PauseMenuScripts, TheResetPromptTakesItsTwoTimes) {
    UiData(kFullPauseScript);
    ResetHud reset;
    reset.LoadLua(*state, m_uidata);
    EXPECT_EQ(reset.m_delay, 1.5f);
    EXPECT_EQ(reset.m_slideTime, 0.25f);
    EXPECT_TRUE(reset.m_quad.m_reloadRequested);

    Run("function uidata.ResetHudStateTimes() error('reset times broken') end");
    reset.m_quad.m_reloadRequested = false;
    {
        ExpectAssertions failed;
        LogCapture log;
        reset.LoadLua(*state, m_uidata);
        EXPECT_TRUE(log.Has("reset times broken"));
    }
    EXPECT_EQ(reset.m_delay, 0.0f);
    EXPECT_EQ(reset.m_slideTime, 0.0f);
    EXPECT_TRUE(reset.m_quad.m_reloadRequested) << "the prompt is drawn again even without times";
}

// Only the exact vendor "HTC" gets the Vive picture; otherwise the gamepad's
// when one is connected, else the keyboard's.
TEST(PauseMenuPicture, TheHeadsetThenTheConnectedDevicesChooseIt) {
    struct Row {
        const char* vendor;
        bool gamepad;
        const char* picture;
    } rows[] = {
        {"HTC", false, PauseMenuV::kVivePicture},        {"HTC", true, PauseMenuV::kVivePicture},
        {"HTC Vive", true, PauseMenuV::kGamepadPicture}, {"htc", false, PauseMenuV::kKeyboardPicture},
        {"Oculus", true, PauseMenuV::kGamepadPicture},   {nullptr, true, PauseMenuV::kGamepadPicture},
        {nullptr, false, PauseMenuV::kKeyboardPicture},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(PauseMenuV::ControlsPicture(r.vendor, r.gamepad), r.picture)
            << (r.vendor ? r.vendor : "none") << " " << r.gamepad;
}

TEST(PauseMenuPlacement, TheMenuRegionFillsTheViewAtItsDepth) {
    const float kDegrees = 3.14159265f / 180.0f;
    // 16:9 at 90 degrees: the width term wins, slightly.
    EXPECT_NEAR(PauseMenuV::MenuDepth(16.0f / 9.0f, 90.0f * kDegrees), 3.500699f, 1e-5f);
    // A narrow view backs off further to fit the width, a wide one is held by the height.
    EXPECT_NEAR(PauseMenuV::MenuDepth(1.0f, 90.0f * kDegrees), 6.223465f, 1e-5f);
    EXPECT_NEAR(PauseMenuV::MenuDepth(3.0f, 90.0f * kDegrees), 3.473135f, 1e-5f);
}

// ---- The scene step ------------------------------------------------------------

class PauseMenuScene : public TrackNodeModelsRig {
protected:
    void Build(const std::vector<Child>& children) {
        Describe("pause.mdl", children);
        m_view.m_model = LoadOne("pause.mdl");
        ASSERT_NE(m_view.m_model, nullptr);
        gx::ModelList list(Scene().AllocLayer(), PauseMenuV::s_maxrmlmodels);
        m_view.InitializeGraphics(*m_device, list, nullptr);
        m_group = AddGroup(list, 0, true);
        ASSERT_NE(m_group, nullptr);
        // Every entry j of every page at (j, -j) with scale 2.
        PauseMenuV::LayoutTable table = PauseMenuLayouts::kFixed;
        for (PauseMenuV::LayoutItems& page : table.layouts)
            for (u32 j = 0; j < page.count; ++j) page.items[j].placement = {float(j), -float(j), 2.0f, 0.0f};
        m_layouts.Publish(table);
        m_camera.aspect = 16.0f / 9.0f;
        m_camera.fovY = 3.14159265f / 2.0f;
        m_camera.world = Mat4Translation(TVec3<float>{0.0f, 10.0f, 0.0f});
    }
    void TearDown() override {
        if (m_device) m_view.DisposeGraphics(*m_device);
        TrackNodeModelsRig::TearDown();
    }
    void Update(const PauseMenuVisual* visual) {
        m_view.UpdateScene(*m_device->GetImmediateContext(), visual, m_camera, m_group, FrameTime{}, nullptr);
    }
    // "t" for a shown text node, "g" a shown picture node, "-" neither, per instance.
    std::string Shown() const {
        std::string out;
        for (const PauseMenuV::RmlModel& m : m_view.m_rmlModel) {
            const bool text = m.textNodeId && NodeShown(*m_group, gx::NodeId(u32(m.textNodeId)));
            const bool picture = m.graphicsNodeId && NodeShown(*m_group, gx::NodeId(u32(m.graphicsNodeId)));
            out += text && picture ? '+' : text ? 't' : picture ? 'g' : '-';
        }
        return out;
    }

    PauseMenuLayouts m_layouts;
    PauseMenuV m_view{nullptr, nullptr, &m_layouts};
    gx::ModelGroup* m_group = nullptr;
    CameraData m_camera;
};

TEST_F(PauseMenuScene, EachPageShowsItsEntriesBeforeTheCamera) {
    Build(
        {{"Menu_Ingame_Main_Text", {}}, {"menu_ingame_main_graphics", {}}, {"menu_ingame_controls_graphic_steam", {}}});
    ASSERT_FALSE(HasFatalFailure());
    for (u32 i = 0; i < PauseMenuV::s_maxrmlmodels; ++i)
        EXPECT_FALSE(NodeShown(*m_group, ChildOf(*m_group, i, 2)));  // hidden for good
    const struct {
        s32 state;
        bool visible;
        const char* shown;
    } cases[] = {
        {PauseMenuM::Pause, true, "tttt-"},
        // The full-screen picture takes no instance node; the button is a picture.
        {PauseMenuM::Controls, true, "-tgt-"},
        {PauseMenuM::Tutorial, true, "-tgt-"},
        {PauseMenuM::ConfirmRestart, true, "ttt--"},
        {PauseMenuM::ReturnToPits, true, "-----"},
        {PauseMenuM::RestartRace, true, "-----"},
        {PauseMenuM::Pause, false, "-----"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        PauseMenuVisual visual;
        visual.state = c.state;
        visual.visible = c.visible;
        Update(&visual);
        EXPECT_EQ(Shown(), c.shown);
    }
    Update(nullptr);
    EXPECT_EQ(Shown(), "-----");

    // Entry 1 of the pause page: scale 2, height 0.12 of it, at (1, -1) and
    // the menu's depth before a camera 10 up. A camera's x axis is the
    // screen's left (its view turns it round): the entry's x and its own
    // axis run the other way, so its text reads left to right on screen.
    PauseMenuVisual visual;
    visual.state = PauseMenuM::Pause;
    visual.visible = true;
    Update(&visual);
    const Mat4 world = m_group->GetNodeWorld(gx::NodeId(u32(m_view.m_rmlModel[1].textNodeId)));
    EXPECT_NEAR(world[0].x, -2.0f, 1e-5f);
    EXPECT_NEAR(world[1].y, 0.24f, 1e-5f);
    EXPECT_NEAR(world[2].z, 2.0f, 1e-5f);
    EXPECT_NEAR(world[3].x, -1.0f, 1e-4f);
    EXPECT_NEAR(world[3].y, 9.0f, 1e-4f);
    EXPECT_NEAR(world[3].z, 3.500699f, 1e-4f);
}

TEST_F(PauseMenuScene, AModelWithoutTheNodesIsLeftAlone) {
    Build({{"something_else", {}}});
    ASSERT_FALSE(HasFatalFailure());
    PauseMenuVisual visual;
    visual.state = PauseMenuM::Pause;
    visual.visible = true;
    ExpectAssertions none;
    Update(&visual);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(Shown(), "-----");
}

// The views key a mesh by its technique's name ("hologram": 2i, "unlit":
// 2i + 1), and the interface's models draw only in the pass the text's strip
// quad takes: the sample model's picture quad must take both, or the menus'
// buttons show nowhere.
TEST(PauseMenuSampleModel, ThePictureQuadTakesTheUnlitKeyInTheTextsPass) {
    content::ModelDescription d;
    std::string error;
    ASSERT_TRUE(content::ParseModelJson(ReadFile(TAVIK_SAMPLE_SOURCE "/src/menu_ingame.model.json"), d, error))
        << error;
    ASSERT_TRUE(d.model && d.materialPack && !d.model->lods.empty());
    auto passMask = [&](const std::string& material) -> u32 {
        for (const content::PackMaterialSource& m : d.materialPack->materials)
            if (m.name == material) return m.passMask;
        return 0;
    };
    const struct {
        const char* node;
        const char* techniquePrefix;
    } cases[] = {{"menu_ingame_main_text", "hologram"}, {"menu_ingame_main_graphics", "unlit"}};
    std::vector<u32> masks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        u32 meshes = 0;
        for (const content::SubmeshSource& mesh : d.model->lods[0].meshes) {
            if (mesh.node >= d.model->nodes.size() || d.model->nodes[mesh.node].name != c.node) continue;
            ASSERT_LT(mesh.material, d.model->materials.size());
            const content::ModelMaterialSource& material = d.model->materials[mesh.material];
            EXPECT_EQ(material.technique.rfind(c.techniquePrefix, 0), 0u) << material.technique;
            masks.push_back(passMask(material.name));
            ++meshes;
        }
        EXPECT_EQ(meshes, 1u);
    }
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_NE(masks[0], 0u);
    EXPECT_EQ(masks[1], masks[0]);
}

// ---- The markup pass -----------------------------------------------------------

class PauseMenuMarkup : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string doc = "<rml><body>";
        for (const char* id : PauseMenuV::kElementIds)
            doc += std::string("<div id=\"") + id + "\" style=\"display: block; width: 100px; height: 20px;\"></div>";
        m_files.files["pausemenu.rml"] = doc + "</body></rml>";
    }
    void TearDown() override {
        m_view.DisposeMarkup();
        MarkupFixture::TearDown();
    }
    PauseMenuLayouts m_layouts;
    PauseMenuV m_view{nullptr, nullptr, &m_layouts};
};

TEST_F(PauseMenuMarkup, TheDocumentIsMeasuredOnceTheFirstTimeItShows) {
    m_view.InitializeMarkup(m_scope);
    ASSERT_TRUE(m_view.m_markup.document);
    MarkupDrawList list(nullptr);
    PauseMenuVisual hidden;
    // A closed menu's record leaves it for later.
    m_view.RenderMarkup(m_scope, list, nullptr, hidden);
    EXPECT_TRUE(m_view.m_needsMarkup);
    PauseMenuVisual shown;
    shown.visible = true;
    shown.state = PauseMenuM::Pause;
    m_view.RenderMarkup(m_scope, list, nullptr, shown);
    EXPECT_FALSE(m_view.m_needsMarkup);
    // Elements stacked 20 pixels apart, 100 wide.
    EXPECT_EQ(m_view.m_elementRects[3].y, 60.0f);
    EXPECT_EQ(m_view.m_elementRects[3].z, 100.0f);
    EXPECT_EQ(m_view.m_elementRects[12].w, 20.0f);
    // A later frame leaves them as they are.
    m_view.m_elementRects[3].y = -1.0f;
    m_view.RenderMarkup(m_scope, list, nullptr, shown);
    EXPECT_EQ(m_view.m_elementRects[3].y, -1.0f);
}

}  // namespace
}  // namespace tavik::test
