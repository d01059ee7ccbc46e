// The part grid's quads: the selected cell's pop, the split into two
// batches, the cells' geometry on the band, and the document's reload and
// render.
#include "menu/grid_quads.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "gameplay/frame_time_sample.h"
#include "lua/lua_support.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_document.h"

namespace tavik::test {
namespace {

// The band's second rectangle value is 99: the grid's height never uses it.
constexpr const char* kGridHub = R"(
    HubMenu = {
        CurvedVehicleEditorPartGridSetup = function()
            return { circlePosition = {0, 0, 0}, up = {0, 1, 0}, radiusBase = 10, radiusSecondary = 10,
                     heightSecondary = 0, rotation = 90, curveSegmentSize = 1, innerBevel = 0, outerBevel = 0 }
        end,
        VehicleEditorPartGridQuad = function(i) return {-10 + i, 99, 10, 20} end,
        GetSelectedHoloEdgeGlowSetup = function(i)
            return { emissive = 3, holoFxTint = {1, 2, 3, 4}, edgeGlow = {5, 6, 7, 8} }
        end,
        GetHoloEdgeGlowSetup = function(i)
            return { emissive = 2, holoFxTint = {4, 3, 2, 1}, edgeGlow = {9, 9, 9, 9} }
        end,
    }
)";

// Runs GridQuads::Update against the script above, with no graphics device: the tests look only at
// the record it fills.
class GridQuadsUpdate : public LuaFixture {
protected:
    GridQuadsUpdate() {
        RegisterGameLuaTypes(L);
        Run(kGridHub);
    }
    // One frame. The frame scope is unwound and the record reset first, so the returned reference
    // and its quads hold only until the next Step. The grid itself lives on between steps and
    // remembers the selection and the time since it changed.
    const GridQuadsVisual& Step(s32 selected, float dt, float offsetY = 2.0f) {
        m_time.dt = dt;
        m_frame.Get().Unwind();
        m_visual = GridQuadsVisual();
        m_grid.Update(m_frame.Get(), m_time, *state, selected, 0.0f, offsetY, m_visual);
        return m_visual;
    }

    // Declared before the grid, which is built on this scope and so is destroyed before it.
    LocalScope<8192> m_owner{"grid quads"};
    LocalScope<65536> m_frame{"grid frame"};
    GridQuads m_grid{m_owner.Get()};
    GridQuadsVisual m_visual;
    FrameTimeSample m_time;
};

TEST_F(GridQuadsUpdate, TheSelectedCellPopsOutAndEasesBackWithinAnEighthOfASecond) {
    // A new selection starts the pulse at zero whatever the frame's length: neither 0.016 here nor
    // the 0.5 given with cell 4 below counts towards it.
    EXPECT_NEAR(Step(3, 0.016f).quads[1].radiusOffset, 0.0f, 1e-6f) << "the frame the selection changes";
    EXPECT_NEAR(Step(3, 0.0625f).quads[1].radiusOffset, GridQuads::PulseOffset(0.0625f), 1e-6f);
    // Two steps of 0.0625 add up to exactly 0.125, the end of the easing, so the full offset of
    // -0.2 is due. The 0.5 that follows runs far past the end and must not move it further.
    EXPECT_FLOAT_EQ(Step(3, 0.0625f).quads[1].radiusOffset, -0.2f);
    EXPECT_FLOAT_EQ(Step(3, 0.5f).quads[1].radiusOffset, -0.2f) << "kept";
    EXPECT_NEAR(Step(4, 0.5f).quads[1].radiusOffset, 0.0f, 1e-6f) << "another cell pops again";
    // The easing never overshoots the rest place between.
    for (float p = 0.0f; p <= 0.125f; p += 0.005f) EXPECT_LE(GridQuads::PulseOffset(p), 0.0f + 1e-6f) << p;
}

TEST_F(GridQuadsUpdate, TheGridBatchHoldsTheOtherCellsInOrderAndTheLooksOfTheirSetups) {
    struct Case {
        s32 selected;
        float firstX0;  // place 0 of the grid batch
        float lastX1;   // place 68
    };
    // Columns are 3.92 wide with gaps of 0.1: cell 0 spans x -10 .. -6.08,
    // cell 1 starts at -5.98; cell 68 (column 3) ends at 5.98, cell 69 at 10.
    const Case cases[] = {{0, -5.98f, 10.0f}, {69, -10.0f, 5.98f}, {30, -10.0f, 10.0f}};
    // Selecting the first cell makes the batch begin with cell 1, selecting the last makes it end
    // with cell 68, and a cell from the middle leaves both ends in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        const GridQuadsVisual& v = Step(c.selected, 0.0f);
        ASSERT_EQ(v.quads.Size(), 2u);
        const GridQuadsQuad& grid = v.quads[0];
        const GridQuadsQuad& selected = v.quads[1];
        // Five columns by fourteen rows are 70 cells; the selected one has a batch of its own.
        ASSERT_EQ(grid.quads.Size(), 69u);
        ASSERT_EQ(selected.quads.Size(), 1u);
        EXPECT_NEAR(grid.quads[0].x0, c.firstX0, 1e-4f);
        EXPECT_NEAR(grid.quads[68].x1, c.lastX1, 1e-4f);
        // The rectangle from the script runs from x -10 to 10, and its top is the fourth value
        // plus the vertical offset: 20 + 2 = 22.
        const MenuRendererQuad expected = GridQuads::CellQuad(u32(c.selected), -10.0f, 22.0f, 10.0f);
        EXPECT_EQ(selected.quads[0].x0, expected.x0);
        EXPECT_EQ(selected.quads[0].y0, expected.y0);
        EXPECT_EQ(grid.materialId, m_grid.m_gridMaterial);
        EXPECT_EQ(selected.materialId, m_grid.m_selectedMaterial);
        EXPECT_EQ(grid.radiusOffset, 0.0f);
        EXPECT_EQ(grid.emissive, 2.0f);
        // The two setups hold different numbers, so a mix-up shows: tint x is 4 for the grid and
        // would be 1 for the selected cell.
        EXPECT_EQ(grid.holoTint.x, 4.0f);
        // The script answers with 9 in all four places, so a zero shows that the value is left out
        // on purpose of the batch, not that it was absent.
        EXPECT_EQ(grid.edgeGlow.x, 0.0f) << "the grid has no edge glow";
        EXPECT_EQ(selected.emissive, 3.0f);
        EXPECT_EQ(selected.holoTint.w, 4.0f);
        EXPECT_EQ(selected.edgeGlow.z, 7.0f);
    }
    // The curve's setup reaches the record as the script gave it, with the rotation still in
    // degrees.
    EXPECT_EQ(m_visual.setup.rotation, 90.0f);
    EXPECT_EQ(m_visual.setup.radiusBase, 10.0f);
}

TEST_F(GridQuadsUpdate, CellsFillTheRectangleTwentyEightUnitsHighWithGapsOfATenth) {
    const float top = 22.0f, bottom = top - 28.0f;
    // Five columns leave four gaps and fourteen rows leave thirteen: (20 - 0.4) / 5 = 3.92 wide
    // and (28 - 1.3) / 14, about 1.907, high.
    const float w = (20.0f - 0.4f) * 0.2f, h = (28.0f - 1.3f) / 14.0f;
    struct Case {
        u32 index;
        float x0, y0, u0, v0, u1, v1;
    };
    // Cells count from left to right, then downwards from the top row: 7 is row 1, column 2, and
    // 69 is row 13, column 4. Since y grows upwards and v downwards, v0 at the lower edge is the
    // larger one. The texture is split evenly, without the gaps, so column 2 starts at u = 2 / 5 =
    // 0.4.
    const Case cases[] = {
        {0, -10.0f, bottom + 13 * (h + 0.1f), 0.0f, 1.0f / 14, 0.2f, 0.0f},
        {7, -10.0f + 2 * (w + 0.1f), bottom + 12 * (h + 0.1f), 0.4f, 2.0f / 14, 0.6f, 1.0f / 14},
        {69, -10.0f + 4 * (w + 0.1f), bottom, 0.8f, 1.0f, 1.0f, 13.0f / 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const MenuRendererQuad q = GridQuads::CellQuad(c.index, -10.0f, top, 10.0f);
        EXPECT_NEAR(q.x0, c.x0, 1e-4f);
        EXPECT_NEAR(q.x1 - q.x0, w, 1e-4f);
        EXPECT_NEAR(q.y0, c.y0, 1e-4f);
        EXPECT_NEAR(q.y1 - q.y0, h, 1e-4f);
        EXPECT_FLOAT_EQ(q.u0, c.u0);
        EXPECT_FLOAT_EQ(q.v0, c.v0);
        EXPECT_FLOAT_EQ(q.u1, c.u1);
        EXPECT_FLOAT_EQ(q.v1, c.v1);
        EXPECT_EQ(q.colour, ~0u);
    }
    EXPECT_NEAR(GridQuads::CellQuad(4, -10.0f, top, 10.0f).x1, 10.0f, 1e-4f) << "right edge";
    EXPECT_NEAR(GridQuads::CellQuad(0, -10.0f, top, 10.0f).y1, top, 1e-4f) << "top edge";

    // The script's second value (99) and the band's offset: 28 high from the
    // shifted top, whatever the rest.
    const GridQuadsVisual& v = Step(1, 0.0f, 5.0f);
    // The top is now 20 + 5 = 25. Cell 1 lies in the top row and touches it; place 68 of the grid
    // batch is cell 69, in the bottom row, whose lower edge is at 25 - 28 = -3.
    EXPECT_NEAR(v.quads[1].quads[0].y1, 25.0f, 1e-4f);
    EXPECT_NEAR(v.quads[0].quads[68].y0, 25.0f - 28.0f, 1e-4f);
}

TEST_F(GridQuadsUpdate, ANegativeSelectionIsReportedAndDrawsNothing) {
    ExpectAssertions expect;
    // Step hands in an empty record, and the rejected selection leaves it without even the grid's
    // batch.
    EXPECT_EQ(Step(-1, 0.0f).quads.Size(), 0u);
    EXPECT_TRUE(expect.Saw("0 <= selectedIdx"));
}

// ---- Markup ---------------------------------------------------------------------

class GridQuadsMarkup : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the device is used. m_grid then stays null.
        if (HasFatalFailure()) return;
        // The page must be in place before InitializeMarkup, which loads the document by this
        // name.
        m_files.files[GridQuads::kDocument] = kMarkupPassPage;
        m_grid = m_scope.New<GridQuads>(m_scope);
        m_grid->m_renderTexture = rml_quad::CreateTarget(*m_device, "grid", 100, 280);
        m_grid->InitializeMarkup(m_scope);
    }
    void DisposeMarkupOwners() override {
        // Null when SetUp stopped early. Otherwise the markup goes first and then the render
        // texture, which the test created itself.
        if (!m_grid) return;
        m_grid->DisposeMarkup();
        Release(m_grid->m_renderTexture);
    }
    // Gives the number of renders the pass made: 1 when the grid had something to draw, 0 when it
    // was up to date.
    u32 Pass() {
        return MarkupPassFixture::Pass([&](Scope& s, MarkupDrawList& l) { m_grid->RenderMarkup(s, l); });
    }
    GridQuads* m_grid = nullptr;
};

TEST_F(GridQuadsMarkup, RendersWhenDirtyAndReloadsOncePerRequest) {
    ASSERT_TRUE(m_grid->m_document);
    EXPECT_EQ(Pass(), 1u) << "dirty from the start";
    EXPECT_EQ(Pass(), 0u);
    MarkupElement* before = MarkupDocument::GetElementById(m_grid->m_document.Get(), "t");
    ASSERT_NE(before, nullptr);
    // Changed by hand so that a reload can be told from a mere render: only a reload brings back
    // the page's own text, "one".
    before->SetInnerRML("changed");

    // Only the reload flag is set; the pass before left nothing to draw, so the render that
    // follows comes from the reload.
    m_grid->m_reload = true;
    EXPECT_EQ(Pass(), 1u);
    EXPECT_FALSE(m_grid->m_reload);
    // The element is looked up again, as the earlier pointer belongs to the document before the
    // reload.
    EXPECT_EQ(MarkupDocument::GetElementById(m_grid->m_document.Get(), "t")->GetInnerRML(), "one") << "reloaded";
    EXPECT_EQ(Pass(), 0u) << "one reload, one render";

    // The other way to a render: marked dirty, with no reload asked for.
    m_grid->m_dirty = true;
    EXPECT_EQ(Pass(), 1u);
}

TEST_F(GridQuadsMarkup, TheWindowIsNamedForTheDocument) {
    EXPECT_STREQ(m_grid->m_window->GetCategory(0), "Game");
    EXPECT_STREQ(m_grid->m_window->GetCategory(1), "Menu");
    EXPECT_STREQ(m_grid->m_window->GetCategory(2), "GridQuads");
    // A null ends the list of categories.
    EXPECT_EQ(m_grid->m_window->GetCategory(3), nullptr);
    EXPECT_STREQ(m_grid->m_window->GetName(), "GridQuads VehicleEditorPartGrid.rml");
}

}  // namespace
}  // namespace tavik::test
