// The shared widgets on a headless renderer, read back from the draw list
// of the window they drew into. Lines and rectangles are drawn without
// anti-aliasing here, so each is one quad of four vertices.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_texture_viewer.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {
namespace {

constexpr const char* kWidgetsWindow = "Widgets";

// Each Draw runs a whole frame and overwrites m_at, m_text, m_vertices and m_commands, so a test
// must check one frame's results before drawing the next.
class ImGuiWidgetsTest : public ::testing::Test {
protected:
    ImGuiWidgetsTest() {
        ImGui::SetCurrentContext(&m_gui.Context());
        ImGuiStyle& style = ImGui::GetStyle();
        style.AntiAliasedLines = false;
        style.AntiAliasedLinesUseTex = false;
        style.AntiAliasedFill = false;
        // This point lies below the 600-pixel-high test window, so nothing is hovered until a test
        // moves the mouse.
        m_gui.MouseAt(1000, 700);
    }

    // One frame with widget() drawn at the top-left of a fixed window; the
    // vertices it added and the text it logged (tooltips included).
    template <class F>
    void Draw(F&& widget) {
        m_gui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 600));
            ImGui::Begin(kWidgetsWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            ImDrawList* list = ImGui::GetWindowDrawList();
            // Begin has already drawn the window's own background into this list. Vertices are
            // therefore taken from here on, while the commands are copied whole.
            const int first = list->VtxBuffer.Size;
            // Screen position of the widget's top-left corner, which tests use to aim the mouse
            // and to check vertex positions.
            m_at = ImGui::GetCursorScreenPos();
            ImGui::LogToBuffer();
            widget();
            // Copied before LogFinish, which empties the log buffer.
            m_text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            m_vertices.assign(list->VtxBuffer.Data + first, list->VtxBuffer.Data + list->VtxBuffer.Size);
            m_commands.assign(list->CmdBuffer.Data, list->CmdBuffer.Data + list->CmdBuffer.Size);
            ImGui::End();
        });
    }
    // Counts exact matches of the packed colour, alpha included. Dividing by four gives the number
    // of lines or rectangles in that colour.
    int VerticesOf(ImU32 colour) const {
        int n = 0;
        for (const ImDrawVert& v : m_vertices) n += v.col == colour;
        return n;
    }
    // Takes three frames: one for the hover to register at the new position, one that sees the
    // press and one that sees the release. The mouse stays at the point afterwards.
    void RightClick(int x, int y, auto&& draw) {
        m_gui.MouseAt(x, y);
        Draw(draw);
        m_gui.Renderer().InputLayer().MouseButton(MouseInput::Right, InputAction::Press);
        Draw(draw);
        m_gui.Renderer().InputLayer().MouseButton(MouseInput::Right, InputAction::Release);
        Draw(draw);
    }

    // The printable characters of the tooltip, read back from its glyph
    // quads (logging does not reach tooltips); spaces draw nothing.
    std::string TooltipGlyphs() {
        ::ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        // ImGui creates the tooltip window on first use, so a null here means no tooltip has been
        // shown yet in this context.
        if (!tip) return "";
        std::string best;
        // The draw list does not say which font drew the text, so each one is tried and the
        // longest reading is kept.
        for (ImFont* font : GImGui->IO.Fonts->Fonts) {
            std::string text;
            const ImDrawList& list = *tip->DrawList;
            // Stepping by four works as long as everything in the list is a quad. The first vertex
            // of a glyph quad carries the glyph's top-left texture coordinates, copied unchanged
            // from the font, so an exact float comparison is enough.
            for (int i = 0; i + 3 < list.VtxBuffer.Size; i += 4)
                for (unsigned c = 33; c < 127; ++c) {
                    // The variant without fallback keeps a character the font lacks from matching
                    // the replacement glyph.
                    const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(c));
                    if (g && g->Visible && list.VtxBuffer[i].uv.x == g->U0 && list.VtxBuffer[i].uv.y == g->V0) {
                        text += char(c);
                        break;
                    }
                }
            if (text.size() > best.size()) best = text;
        }
        return best;
    }

    test::ImGuiHeadless m_gui;
    ImVec2 m_at;
    std::string m_text;
    std::vector<ImDrawVert> m_vertices;
    std::vector<ImDrawCmd> m_commands;
};

float Sample(const void* data, int index) { return static_cast<const float*>(data)[index]; }

// Three ramps with slopes 1, 2 and 3, so a value identifies both its series and its index: sample
// 253 reads 253, 506 and 759. datas points into this same object, so a copy would still refer to
// the original's samples.
struct Series {
    float samples[3][ImGui::kPlotSamples];
    const void* datas[3] = {samples[0], samples[1], samples[2]};
    const char* names[3] = {"speed", "grip", "heat"};
    // Pure primaries, whose inverses are cyan, magenta and yellow, so an inverted segment can't be
    // counted as another series.
    ImVec4 colours[3] = {ImVec4(1, 0, 0, 1), ImVec4(0, 1, 0, 1), ImVec4(0, 0, 1, 1)};
    Series() {
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < ImGui::kPlotSamples; ++i) samples[s][i] = float(i * (s + 1));
    }
};

// A width of 100 gives 99 lines, or 396 vertices per series. A width of 400 stops at 254 lines, or
// 1016 vertices.
TEST_F(ImGuiWidgetsTest, APlotDrawsOneLineFewerThanItsWidthUpTo254PerSeries) {
    Series series;
    for (const auto& c : {std::pair{100.0f, 99}, std::pair{400.0f, 254}}) {
        Draw([&] {
            ImGui::PlotMultiEx(0, "##plot", 3, series.names, series.colours, &Sample, series.datas,
                               ImGui::kPlotSamples, FLT_MAX, FLT_MAX, ImVec2(c.first, 80.0f));
        });
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(VerticesOf(ImGui::GetColorU32(series.colours[s])), 4 * c.second) << c.first << " " << s;
        EXPECT_EQ(m_text.find("Name"), std::string::npos) << "no tooltip without the mouse";
    }
}

TEST_F(ImGuiWidgetsTest, HoveringTheRightEdgeShowsTheLastTwoSamplesAndInvertsTheirSegment) {
    Series series;
    auto plot = [&] {
        ImGui::PlotMultiEx(0, "##plot", 3, series.names, series.colours, &Sample, series.datas, ImGui::kPlotSamples,
                           FLT_MAX, FLT_MAX, ImVec2(400.0f, 80.0f));
    };
    // The first frame only fills m_at, which the mouse position below is computed from. Offset 399
    // is the last pixel column of the 400-wide plot.
    Draw(plot);
    m_gui.MouseAt(int(m_at.x + 399.0f), int(m_at.y + 40.0f));
    Draw(plot);
    // ImGui hides a newly appearing tooltip for one frame while it measures it, so a second
    // hovered frame is drawn.
    Draw(plot);
    const std::string tip = TooltipGlyphs();
    // Spaces leave no glyphs, so neighbouring columns run together. For "grip", with slope 2,
    // samples 253 and 254 read 506 and 508.
    EXPECT_NE(tip.find("253254|Name"), std::string::npos) << tip;
    EXPECT_NE(tip.find("506508|grip"), std::string::npos) << tip;
    for (int s = 0; s < 3; ++s) {
        const ImVec4& c = series.colours[s];
        const ImU32 inverse = ImGui::ColorConvertFloat4ToU32(ImVec4(1 - c.x, 1 - c.y, 1 - c.z, c.w));
        // One of the 254 segments changes to the inverse colour, which leaves 253 in the series'
        // own.
        EXPECT_EQ(VerticesOf(inverse), 4) << s;
        EXPECT_EQ(VerticesOf(ImGui::GetColorU32(c)), 4 * 253) << s;
    }
}

// With minimum equal to maximum, normalising a value would divide by zero, and the result would
// show up as infinite or NaN vertex positions.
TEST_F(ImGuiWidgetsTest, AFlatScaleAndAKnobWithoutRangePlaceValuesAtTheirStart) {
    Series series;
    float value = 3.0f;
    Draw([&] {
        ImGui::PlotMultiEx(0, "##plot", 1, series.names, series.colours, &Sample, series.datas, ImGui::kPlotSamples,
                           2.0f, 2.0f, ImVec2(100.0f, 80.0f));
        ImGui::Knob("knob", &value, 2.0f, 2.0f);
    });
    // Without this, the loop below would pass on an empty frame.
    ASSERT_FALSE(m_vertices.empty());
    for (const ImDrawVert& v : m_vertices) {
        EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
}

TEST_F(ImGuiWidgetsTest, RightClickingAChannelShowsItAloneThenHidesItAlone) {
    bool r = true, g = false, b = true, a = false;
    ImVec2 gCentre;
    auto toggles = [&] {
        // "G" follows "R" and one item spacing.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float box = ImGui::GetFrameHeight();
        const float rWidth = box + style.ItemInnerSpacing.x + ImGui::CalcTextSize("R").x;
        // Read before ChannelToggles moves the cursor.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        gCentre = ImVec2(at.x + rWidth + style.ItemSpacing.x + box * 0.5f, at.y + box * 0.5f);
        ImGui::ChannelToggles(&r, &g, &b, &a);
    };
    // Fills gCentre before the first click needs it.
    Draw(toggles);
    RightClick(int(gCentre.x), int(gCentre.y), toggles);
    EXPECT_TRUE(!r && g && !b && !a);
    // G is already alone, so the same click now gives the opposite: every channel but G, alpha
    // included.
    RightClick(int(gCentre.x), int(gCentre.y), toggles);
    EXPECT_TRUE(r && !g && b && a);

    // All off: "A" comes back.
    r = g = b = a = false;
    Draw(toggles);
    EXPECT_TRUE(!r && !g && !b && a);
}

TEST_F(ImGuiWidgetsTest, ATextureWithoutColourChannelsShowsItsAlphaAsGreyAndWritesTheTintBack) {
    const TextureId texture(7);
    gx::TextureInfo info{};
    info.width = 64;
    info.height = 32;
    float tint[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    auto find = [&](u64 ref) {
        // Commands without elements draw nothing, so they don't count as showing the texture.
        for (const ImDrawCmd& c : m_commands)
            if (u64(uintptr_t(c.TextureId)) == ref && c.ElemCount > 0) return true;
        return false;
    };
    Draw([&] { ImGui::TextureViewer(texture, info, tint); });
    EXPECT_TRUE(find(ImGuiTextureRef::Make(7, 1, 0))) << "colour without alpha by default";
    EXPECT_EQ(tint[0], 0.5f);

    Draw([&] {
        // The channel states live in the window's storage under IDs scoped by this name, so they
        // have to be set inside the frame and under the same scope the viewer reads them from.
        ImGui::PushID("TextureViewer");
        ImGuiStorage* state = ImGui::GetStateStorage();
        for (const char* channel : {"r", "g", "b"}) state->SetBool(ImGui::GetID(channel), false);
        state->SetBool(ImGui::GetID("a"), true);
        ImGui::PopID();
        ImGui::TextureViewer(texture, info, tint);
    });
    EXPECT_TRUE(find(ImGuiTextureRef::Make(7, 14, 0)));
    // The tint's alpha of 0.75 now stands in all three colour components, and alpha itself becomes
    // 1.
    EXPECT_EQ(tint[0], 0.75f);
    EXPECT_EQ(tint[1], 0.75f);
    EXPECT_EQ(tint[2], 0.75f);
    EXPECT_EQ(tint[3], 1.0f);
    EXPECT_NE(m_text.find("width: 64\theight: 32"), std::string::npos) << m_text;
}

// Three colours make two quads of 250 by 20 pixels, red to green and then green to blue. A single
// colour has no neighbour to blend to, so nothing is drawn.
TEST_F(ImGuiWidgetsTest, AGradientOfThreeColoursIsTwoHalvesOfTheBar) {
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Draw([&] { ImGui::ColorGradientBar(&colours[0][0], 3); });
    ASSERT_EQ(m_vertices.size(), 8u);
    const ImU32 red = IM_COL32(255, 0, 0, 255), green = IM_COL32(0, 255, 0, 255), blue = IM_COL32(0, 0, 255, 255);
    for (int q = 0; q < 2; ++q) {
        const ImDrawVert* v = &m_vertices[size_t(4 * q)];
        EXPECT_FLOAT_EQ(v[0].pos.x, m_at.x + 250.0f * float(q));
        EXPECT_FLOAT_EQ(v[1].pos.x - v[0].pos.x, 250.0f);
        EXPECT_FLOAT_EQ(v[2].pos.y - v[0].pos.y, 20.0f);
        EXPECT_EQ(v[0].col, q == 0 ? red : green);
        EXPECT_EQ(v[1].col, q == 0 ? green : blue);
    }
    Draw([&] { ImGui::ColorGradientBar(&colours[0][0], 1); });
    EXPECT_TRUE(m_vertices.empty());
}

// Scaling can't lift black off zero, so typing 0.25 adds it to each component. The tint averages
// 0.5, so typing 1 doubles each one: 0.25, 0.5, 0.75 become 0.5, 1, 1.5.
TEST_F(ImGuiWidgetsTest, TheAverageKnobAddsToBlackAndScalesAColour) {
    struct Case {
        const char* label;  // each its own field
        float rgb[3];
        const char* typed;
        float expected[3];
    } cases[] = {
        {"Black", {0.0f, 0.0f, 0.0f}, "0.25", {0.25f, 0.25f, 0.25f}},
        {"Tint", {0.25f, 0.5f, 0.75f}, "1", {0.5f, 1.0f, 1.5f}},
    };
    for (Case& c : cases) {
        bool changed = false;
        ImGuiID average = 0;
        auto knobs = [&] {
            ImGui::PushID(c.label);
            // Computed under the same label scope as the knobs, so the ID matches the field that
            // is to be activated.
            average = ImGui::GetCurrentWindow()->GetIDNoKeepAlive("##All");
            ImGui::PopID();
            // The call stands before the || so the knobs are drawn in every frame, while a change
            // seen in an earlier frame is kept.
            changed = ImGui::ColorKnobs(c.label, c.rgb, 0.0f, 2.0f) || changed;
        };
        Draw(knobs);
        // Text input starts in the average's field, as Tab would start it.
        GImGui->InputTextState.ID = 0;  // a fresh edit, not the last one on this id
        // The request is picked up at the start of the next frame. That frame opens the field for
        // text, and the one after it receives the typed characters.
        GImGui->NavNextActivateId = average;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        Draw(knobs);
        m_gui.Type(c.typed);
        Draw(knobs);
        EXPECT_TRUE(changed) << c.typed;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.rgb[i], c.expected[i]) << c.typed << " " << i;
    }
}

TEST_F(ImGuiWidgetsTest, AFullWidthSeparatorCrossesTheWindow) {
    Draw([] { ImGui::FullWidthSeparator(); });
    ASSERT_EQ(m_vertices.size(), 4u);
    // The line starts far outside the window and relies on clipping to trim it. The vertices keep
    // the untrimmed position.
    EXPECT_NEAR(m_vertices[0].pos.x, m_at.x - 9999.0f, 1.0f);
    EXPECT_EQ(m_vertices[0].col, ImGui::GetColorU32(ImGuiCol_Border));
}

}  // namespace
}  // namespace tavik
