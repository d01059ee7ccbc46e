// A script's GUI from its Lua calls to the stand-in device: every frame the
// game's script draws text, shapes and an image into a full window through
// the bound GUI types, and the render data converts the context and submits
// it with the full-screen group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/render/frame_on_systems.h"
#include "d3d9perf/d3d9perf.h"
#include "support/d3d11_views.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_scope.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_lua_types.h"
#include "tavik/ui/gui_renderer.h"

namespace tavik {
namespace {

using test::FrameOnSystems;
using test::WithFrameSystems;

// Set up while the scene loads, then drawn every frame. The font comes from
// the sample UI pack, the image from the player's disk.
constexpr const char* kScript = R"(
script_gui = {}
function script_gui.Load(assets, device, scope, context, image)
    assets:LoadFont("font/Viga-Regular.otf", 24)
    assets:FinishFontLoading(scope, context)
    script_gui.font = assets:GetFont("font/Viga-Regular.otf", 24)
    script_gui.image = assets:LoadUserImage(device, image)
    return script_gui.font ~= nil and script_gui.image ~= nil
end
function script_gui.Draw(context)
    local window = context:FullWindow()
    if not window then return end
    local canvas = window:GetCanvas()
    local text = "Lap 2/3"
    local width = script_gui.font:GetWidth(text)
    canvas:FillRect(20, 20, width + 40, 60, 6, 0xC0202020)
    canvas:StrokeCircle(400, 20, 80, 80, 3, 0xFF00FF00)
    canvas:FillTriangle(600, 100, 700, 100, 650, 20, 0xFFFF8000)
    canvas:DrawText(40, 35, width, 30, text, script_gui.font, 0xFFFFFFFF)
    canvas:DrawImage(800, 20, 64, 64, script_gui.image, 0xFFFFFFFF)
    window:End()
end
)";

// A 2 x 2 uncompressed true-colour TGA.
std::string WriteImage() {
    std::vector<char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    for (int i = 0; i < 4; ++i) tga.insert(tga.end(), {0, 0, char(255), char(255)});
    const std::string path = test::UserFolder() + "/script_gui_image.tga";
    std::ofstream(path, std::ios::binary).write(tga.data(), std::streamsize(tga.size()));
    return path;
}

// Calls script_gui[name] with the pushed arguments; its one result.
bool CallScript(lua_State* L, const char* name, int pushed) {
    lua_getglobal(L, "script_gui");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, -1 - pushed);
    if (lua_pcall(L, pushed, 1, 0) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
        return false;
    }
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
}

bool Reads(const d3d11shim::DrawRecord& draw, const void* texture) {
    for (const d3d11shim::BoundObject& o : draw.resources)
        if (o.stage == d3d11shim::Stage::Pixel && test::ViewedResource(o.object) == texture) return true;
    return false;
}

// The device's debug markers on, so that the journal names each draw's group.
struct Markers {
    Markers() {
        d3d9perf::SetStatus(1);
        d3d9perf::ClearThread();
    }
    ~Markers() {
        d3d9perf::SetStatus(0);
        d3d9perf::ClearThread();
    }
};

bool InGuiGroup(const d3d11shim::DrawRecord& draw) {
    for (const std::string& m : draw.markers)
        if (m == "GuiDrawGroup") return true;
    return false;
}

TEST(RenderDataScriptGui, AScriptsFullWindowOfTextShapesAndAnImageIsDrawnEveryFrameWithTheFullScreenGroup) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        GameSystems& systems = f.m_systems;
        ASSERT_TRUE(systems.m_gui);
        gx::GpuDevice& gpu = *systems.m_gpuDevice;
        gx::GpuContext& immediate = *gpu.GetImmediateContext();
        lua_State* L = systems.GetLua().L;
        test::ExpectAssertions asserts;
        ASSERT_TRUE(LuaDoString(systems.GetLua(), kScript, "script gui"));

        LocalScope<8192> guiScope("script gui");
        GuiAssetScope& assets = *guiScope.Get().New<GuiAssetScope>(guiScope.Get(), *systems.m_gui);
        GuiContext& context = *guiScope.Get().New<GuiContext>(guiScope.Get(), *systems.m_gui);
        const std::string image = WriteImage();
        LuaPushPointer(L, &assets);
        LuaPushPointer(L, &gpu);
        LuaPushPointer(L, &guiScope.Get());
        LuaPushPointer(L, &immediate);
        lua_pushstring(L, image.c_str());
        ASSERT_TRUE(CallScript(L, "Load", 5));
        ASSERT_TRUE(assets.Fonts().Texture().IsValid());
        ASSERT_EQ(assets.NumImages(), 1u);
        // The image the script holds.
        lua_getglobal(L, "script_gui");
        lua_getfield(L, -1, "image");
        const nk_image* held = FetchLuaPointer<nk_image>(L, -1, lua_type(L, -1));
        lua_pop(L, 2);
        ASSERT_NE(held, nullptr);
        const s32 atlasId = s32(assets.Fonts().Texture().Value()), imageId = held->handle.id;
        const void* atlas = gpu.GetNativeTexture(assets.Fonts().Texture());
        const void* picture = gpu.GetNativeTexture(TextureId(u16(imageId)));
        ASSERT_NE(atlas, nullptr);
        ASSERT_NE(picture, nullptr);

        RenderData data;
        LocalScope<1024> parent("gui");
        GuiRenderer renderer(parent.Get(), *systems.m_gui, gpu);
        data.m_guiRenderer = &renderer;
        std::vector<size_t> drawsPerFrame;
        Markers markers;
        for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
            SCOPED_TRACE(frameIndex);
            // What the frame data does: begin the context, let the script
            // draw, hand over the context that drew.
            context.BeginFrame(0, 0, 320, 200, std::round(320.0f / 200.0f * GuiContext::kVirtualHeight));
            LuaPushPointer(L, &context);
            CallScript(L, "Draw", 1);
            ASSERT_TRUE(context.WasDrawn());
            GuiScreenTarget full{&context, -1, true};
            GameFrameData frame;
            Futex lock;
            lock.Lock();
            frame.physicsTask.value.gui = LockedView<GuiData>(GuiData{{}, ArrayView<GuiScreenTarget>(&full, 1)}, lock);
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            EXPECT_FALSE(lock.dbg_IsLocked());

            // Group 1 alone holds the context, and it was submitted once.
            ASSERT_GE(renderer.NumDrawGroups(), 2u);
            EXPECT_TRUE(renderer.DrawGroup(0).empty());
            ASSERT_EQ(renderer.DrawGroup(1).size(), 1u);
            const GuiRenderer::DrawList& list = renderer.DrawGroup(1)[0];
            EXPECT_EQ(list.context, &context);
            size_t nuklear = 0;
            for (const std::string& p : passes) nuklear += p == "Nuklear";
            EXPECT_EQ(nuklear, 1u);

            const GuiRenderer::Draw* draws = renderer.DrawsOf(list);
            std::vector<d3d11shim::DrawRecord> gui;
            for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
                if (InGuiGroup(r)) gui.push_back(r);
            ASSERT_EQ(gui.size(), list.numDraws);
            // Each journalled draw is the renderer's "gui" item at its slice,
            // the text's on the atlas and the image's on its texture.
            u32 onAtlas = 0, onImage = 0;
            for (u32 i = 0; i < list.numDraws; ++i) {
                SCOPED_TRACE(i);
                ASSERT_NE(draws[i].item, nullptr);
                EXPECT_STREQ(draws[i].item->name, "gui");
                EXPECT_EQ(gui[i].call, "DrawIndexed");
                EXPECT_EQ(gui[i].args[0], draws[i].elements);
                EXPECT_EQ(gui[i].args[1], draws[i].firstIndex);
                if (draws[i].texture == atlasId) {
                    ++onAtlas;
                    EXPECT_TRUE(Reads(gui[i], atlas));
                } else if (draws[i].texture == imageId) {
                    ++onImage;
                    EXPECT_TRUE(Reads(gui[i], picture));
                } else {
                    EXPECT_EQ(draws[i].texture, 0);  // the shapes' white pixel
                }
            }
            EXPECT_GE(onAtlas, 1u);
            EXPECT_EQ(onImage, 1u);
            EXPECT_LT(onAtlas + onImage, list.numDraws);
            drawsPerFrame.push_back(gui.size());
        }
        // Every frame draws the same GUI afresh.
        EXPECT_EQ(drawsPerFrame, std::vector<size_t>(3, drawsPerFrame.front()));

        data.m_guiRenderer = nullptr;
        renderer.DisposeGraphics(gpu);
        assets.DisposeGraphics(gpu);
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

}  // namespace
}  // namespace tavik
