// The name tags: tuning refused rule by rule, the frame's quads cut from the
// tag texture, the markup pass's names, colours and pictures, and the
// render side's own-tag, distance and scale rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "app/ui/markup_fixture.h"
#include "hud/race_billboards.h"
#include "records/camera_data.h"
#include "support/harness.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// 72 texels per player: team row 16, spacing 4, name row 48, spacing 4.
PlayerNameBillboardsData TagTuning() {
    PlayerNameBillboardsData d;
    d.rml = "playernames.rml";
    // At 72 texels a player, a height of 576 holds eight bands.
    d.textureWidth = 512;
    d.textureHeight = 576;
    d.nameTextureHeight = 48.0f;
    d.teamTextureHeight = 16.0f;
    d.textureSpacing = 4.0f;
    // The quads run from -2 to 2 in x, and Draw in the scene fixture divides by that full width of
    // 4.
    d.billboardHalfWidth = 2;
    d.heightAboveVehicle = 2.0f;
    d.teamOffset = 0.5f;
    d.visibleDistance = 5.0f;
    // The scale grows from 1 at distance 10 to 3 at 110, which is 0.02 for each unit between them.
    d.minScaleDistance = 10.0f;
    d.maxScaleDistance = 110.0f;
    d.minScale = 1.0f;
    d.maxScale = 3.0f;
    d.teamEmissive = 2.0f;
    return d;
}

// Sets just what the tests vary: row 1 is the up axis the tag is lifted along, row 3 the position,
// and player is what the render side compares with the viewer's slot.
PlayerNamePos TagAt(float x, float y, float z, u32 player, const char* name = "p") {
    PlayerNamePos p;
    p.name = name;
    p.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    p.transform.rows[3] = {x, y, z, 1.0f};
    p.player = player;
    return p;
}

TEST(PlayerNameTuning, EachBrokenRuleIsReportedAndTheLastGoodTuningStays) {
    struct Case {
        const char* text;
        void (*breakIt)(PlayerNameBillboardsData&);
    };
    // Each row breaks one rule and gives the text the assertion must report for it.
    const Case cases[] = {
        {"0 < m_config.textureWidth", [](PlayerNameBillboardsData& d) { d.textureWidth = 0; }},
        {"0 < m_config.textureHeight", [](PlayerNameBillboardsData& d) { d.textureHeight = 0; }},
        {"0 < m_config.nameTextureHeight", [](PlayerNameBillboardsData& d) { d.nameTextureHeight = 0; }},
        {"0 < m_config.teamTextureHeight", [](PlayerNameBillboardsData& d) { d.teamTextureHeight = -1; }},
        {"0 < m_config.textureSpacing", [](PlayerNameBillboardsData& d) { d.textureSpacing = 0; }},
        {"0 < m_config.billboardHalfWidth", [](PlayerNameBillboardsData& d) { d.billboardHalfWidth = 0; }},
        {"!m_config.rml.empty()", [](PlayerNameBillboardsData& d) { d.rml = ""; }},
        {"0 < m_config.visibleDistance", [](PlayerNameBillboardsData& d) { d.visibleDistance = 0; }},
        {"0 < m_config.minScaleDistance", [](PlayerNameBillboardsData& d) { d.minScaleDistance = 0; }},
        {"m_config.minScaleDistance < m_config.maxScaleDistance",
         [](PlayerNameBillboardsData& d) { d.maxScaleDistance = d.minScaleDistance; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh object per row, so the tuning that survives is the one set here and not a
        // leftover of the row before.
        PlayerNameBillboards tags(nullptr, nullptr);
        tags.SetConfig(TagTuning());
        EXPECT_FLOAT_EQ(tags.m_visibleDistanceSq, 25.0f);
        PlayerNameBillboardsData bad = TagTuning();
        bad.visibleDistance = 7.0f;  // tells the refused tuning apart
        // The last row sets the far distance to 10, equal to the near one, and is refused because
        // the comparison is strict.
        c.breakIt(bad);
        ExpectAssertions expect;
        tags.SetConfig(bad);
        // Exactly one report: no row trips a second rule. With minScaleDistance at 0, for
        // instance, 0 < 110 still holds.
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw(c.text));
        // 5 and not 7 shows that the refused tuning is dropped whole, including its valid fields.
        EXPECT_EQ(tags.m_config.visibleDistance, 5.0f);
        EXPECT_EQ(tags.m_config.textureWidth, 512u);
    }
}

class PlayerNameQuads : public ::testing::Test {
protected:
    // Scratch is unwound only here, so a visual returned by Update can be read through the whole
    // test body.
    ~PlayerNameQuads() override { m_scope->Unwind(); }
    LocalScope<65536> m_scope{"Scratch"};
};

TEST_F(PlayerNameQuads, TwoQuadsPerPlayerCutFromItsBandAndLiftedAlongItsUpAxis) {
    PlayerNameBillboards tags(nullptr, nullptr);
    tags.SetConfig(TagTuning());
    // Set by hand because no graphics are initialised here; two different values would show a
    // mix-up of name and team.
    tags.m_nameMaterial = 4;
    tags.m_teamMaterial = 5;
    PlayerNamePos positions[3] = {TagAt(0, 0, 0, 0), TagAt(10, 0, 0, 1), TagAt(0, 0, 30, 2)};
    // The third vehicle lies on its side: up is x.
    positions[2].transform.rows[1] = {1.0f, 0.0f, 0.0f, 0.0f};
    const PlayerNameBillboardsVisual* v = tags.Update(m_scope, ArrayView<PlayerNamePos>(positions, 3), 1.5f);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->quads.Size(), 6u);
    EXPECT_EQ(v->positions.Size(), 3u);
    // l = 48 / 576 x 2 x 576 / 512, u = 16 / 576 x 2 x 576 / 512.
    const float l = 0.1875f, u = 0.0625f, m = u + l + 0.5f, band = 72.0f / 576.0f;
    // By the tuning l is 0.1875 and u 0.0625, which puts the team row's centre m at 0.0625 +
    // 0.1875 + 0.5 = 0.75; a band is 0.125 of the texture.
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // All name quads come first, then all team quads: with three players, quad 1 is player 1's
        // name and quad 4 the same player's team.
        const Quad3D& name = v->quads[i];
        const Quad3D& team = v->quads[3 + i];
        ASSERT_EQ(name.quads.Size(), 1u);
        ASSERT_EQ(name.userData.Size(), 1u);
        EXPECT_EQ(name.userData[0], nullptr);
        const MenuRendererQuad& n = name.quads[0];
        const MenuRendererQuad& t = team.quads[0];
        EXPECT_EQ(name.material, 4);
        EXPECT_EQ(team.material, 5);
        // The name's glow is the value passed to Update, while the team's comes from the tuning.
        EXPECT_EQ(name.emissive, 1.5f);
        EXPECT_EQ(team.emissive, 2.0f);
        EXPECT_FLOAT_EQ(n.x0, -2.0f);
        EXPECT_FLOAT_EQ(n.x1, 2.0f);
        EXPECT_FLOAT_EQ(n.y0, l);
        EXPECT_FLOAT_EQ(n.y1, -l);
        // The name row starts after the team row and one spacing, 16 + 4 = 20 texels into the
        // band, and ends at 68; the last 4 texels keep it off the next band. For player 1 that is
        // 92 to 140 of 576.
        EXPECT_FLOAT_EQ(n.v0, float(i) * band + 20.0f / 576.0f);
        EXPECT_FLOAT_EQ(n.v1, float(i) * band + 68.0f / 576.0f);
        // The team quad spans 0.8125 down to 0.6875, so its lower edge is teamOffset, 0.5, above
        // the name's upper edge at 0.1875.
        EXPECT_FLOAT_EQ(t.y0, m + u);
        EXPECT_FLOAT_EQ(t.y1, m - u);
        EXPECT_FLOAT_EQ(t.v0, float(i) * band);
        EXPECT_FLOAT_EQ(t.v1, float(i) * band + 16.0f / 576.0f);
        EXPECT_EQ(n.u0, 0.0f);
        EXPECT_EQ(n.u1, 1.0f);
        EXPECT_EQ(n.colour, 0xFFFFFFFFu);
        // Both quads hang from one anchor; the gap between them lies only in their y values.
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(name.anchor[k], team.anchor[k]);
    }
    // The anchor is the position plus heightAboveVehicle times the up axis: (10, 0, 0) + 2 x (0,
    // 1, 0) = (10, 2, 0).
    EXPECT_EQ(v->quads[1].anchor[0], 10.0f);
    EXPECT_EQ(v->quads[1].anchor[1], 2.0f);
    EXPECT_EQ(v->quads[2].anchor[0], 2.0f) << "lifted along its own up axis";
    EXPECT_EQ(v->quads[2].anchor[2], 30.0f);
}

TEST_F(PlayerNameQuads, WithoutTuningOrPlayersThereAreNoQuads) {
    PlayerNameBillboards untuned(nullptr, nullptr);
    PlayerNamePos one = TagAt(0, 0, 0, 0);
    const PlayerNameBillboardsVisual* v = untuned.Update(m_scope, ArrayView<PlayerNamePos>(&one, 1), 1.0f);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->quads.Size(), 0u);
    // Without tuning there is nothing to cut quads from, yet the positions are still handed on.
    EXPECT_EQ(v->positions.Size(), 1u);

    PlayerNameBillboards tags(nullptr, nullptr);
    tags.SetConfig(TagTuning());
    EXPECT_EQ(tags.Update(m_scope, {}, 1.0f)->quads.Size(), 0u);
}

// ---- The markup pass ------------------------------------------------------------

std::string TagPage(u32 players) {
    std::string page = "<rml><body>";
    // Ids count from 1, so the player at index 0 owns image_1 and name_1.
    for (u32 k = 1; k <= players; ++k)
        page += "<div id=\"image_" + std::to_string(k) + "\"></div><div id=\"name_" + std::to_string(k) + "\"></div>";
    return page + "</body></rml>";
}

class PlayerNameMarkup : public MarkupFixture {
protected:
    // The page and the tuning must be in place before InitializeMarkup, since the tuning names the
    // page to load.
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files["playernames.rml"] = TagPage(4);
        m_tags.SetConfig(TagTuning());
        m_tags.InitializeMarkup(m_scope);
    }
    void TearDown() override {
        m_tags.DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // Leaves the quads empty, as the markup pass works from the positions alone. The view points
    // into the caller's vector, which must outlive the call.
    void Pass(std::vector<PlayerNamePos>& positions) {
        PlayerNameBillboardsVisual visual;
        visual.positions = ArrayView<PlayerNamePos>(positions.data(), u32(positions.size()));
        m_tags.RenderMarkup(m_frame, m_list, &visual);
    }
    // Looks in the document the tags hold now, so it still finds the right element after a reload
    // has replaced the page.
    Rocket::Core::Element* Element(const std::string& id) {
        return Native(MarkupDocument::GetElementById(m_tags.m_markup.document.Get(), id.c_str()));
    }

    LocalScope<65536> m_frame{"Scratch"};
    MarkupDrawList m_list{nullptr};
    PlayerNameBillboards m_tags{nullptr, nullptr};
};

TEST_F(PlayerNameMarkup, NamesAreCutToTwentyCharactersAndColouredByTeam) {
    // The first name has 21 letters and loses its u; the second has exactly twenty and stays
    // whole. The fourth has 21 characters, and its first twenty take 22 bytes, so a cut by bytes
    // would come out shorter.
    std::vector<PlayerNamePos> positions = {TagAt(0, 0, 0, 0, "abcdefghijklmnopqrstu"), TagAt(0, 0, 0, 1, "abcdefghijklmnopqrst"),
                                            TagAt(0, 0, 0, 2, "a<b>&\"c"), TagAt(0, 0, 0, 3, "\xc3\xa9" "abcdefghijklmnopqr\xc3\xa9z")};
    positions[0].colour = {1.0f, 0.5f, 0.0f, 1.0f};
    positions[1].colour = {0.0f, 0.0f, 1.0f, 0.5f};
    Pass(positions);
    EXPECT_EQ(Element("name_1")->GetInnerRML(), "abcdefghijklmnopqrst");
    EXPECT_EQ(Element("name_2")->GetInnerRML(), "abcdefghijklmnopqrst");
    // Channels are cut down, not rounded: 0.5 x 255 = 127.5 becomes 127, written 7f.
    EXPECT_EQ(Element("name_1")->GetPropertyText("background-color"), "#ff7f00ff");
    EXPECT_EQ(Element("name_2")->GetPropertyText("background-color"), "#0000ff7f");
    // Another player's name is text, never markup.
    Rocket::Core::Element* third = Element("name_3");
    for (int c = 0; c < third->GetNumChildren(); ++c) EXPECT_NE(third->GetChild(c)->GetTagName(), "b");
    // Twenty characters, not bytes: both accented letters stay whole.
    EXPECT_EQ(Element("name_4")->GetInnerRML(), "\xc3\xa9" "abcdefghijklmnopqr\xc3\xa9");
    EXPECT_EQ(m_tags.m_markupRenders, 1u);
    Pass(positions);
    EXPECT_EQ(m_tags.m_markupRenders, 1u) << "nothing changed";
    // One changed name among four is enough for a new render, and the count rises by one.
    positions[1].name = "renamed";
    Pass(positions);
    EXPECT_EQ(m_tags.m_markupRenders, 2u);
}

TEST_F(PlayerNameMarkup, APictureFillsItsElementAndNoneHidesIt) {
    std::vector<PlayerNamePos> positions = {TagAt(0, 0, 0, 0), TagAt(0, 0, 0, 1), TagAt(0, 0, 0, 2)};
    // The second player gets no picture name at all, which is the plain case of a hidden element.
    positions[0].imageName = "crest.png";
    positions[2].imageName = "../secret.png";
    Pass(positions);
    EXPECT_NE(Element("image_1")->GetInnerRML().find("images/crest.png"), std::string::npos)
        << Element("image_1")->GetInnerRML();
    EXPECT_EQ(Element("image_2")->GetPropertyText("visibility"), "hidden");
    EXPECT_EQ(Element("image_3")->GetPropertyText("visibility"), "hidden") << "a name that leaves images/";
    // The refused name must not reach the page either, so the element stays empty as well as
    // hidden.
    EXPECT_EQ(Element("image_3")->GetInnerRML(), "");
}

TEST_F(PlayerNameMarkup, IdsOfLargeSlotsAreWrittenWhole) {
    m_files.files["playernames.rml"] = TagPage(120);
    // SetUp has already loaded the page for four; the flag makes the next pass load the one for
    // 120.
    m_tags.m_reload = true;
    // All entries carry player 0, so the names can only land in the right elements by their place
    // in the array.
    std::vector<PlayerNamePos> positions(120, TagAt(0, 0, 0, 0));
    // Sized once up front, so no string moves after its c_str() has been given to a position.
    std::vector<std::string> names(120);
    for (u32 i = 0; i < 120; ++i) {
        names[i] = "player" + std::to_string(i + 1);
        positions[i].name = names[i].c_str();
    }
    Pass(positions);
    // The first id with two digits, the first with three and the last one: an id cut short would
    // leave these elements without their text.
    EXPECT_EQ(Element("name_10")->GetInnerRML(), "player10");
    EXPECT_EQ(Element("name_100")->GetInnerRML(), "player100");
    EXPECT_EQ(Element("name_120")->GetInnerRML(), "player120");
}

// ---- The render side --------------------------------------------------------

class PlayerNameScene : public MenuFrameFixture {
protected:
    void AddMaterials() override {
        // The tuning goes in before the graphics are initialised; the test below expects the
        // name's material at 0 and the team's at 1.
        m_tags.SetConfig(TagTuning());
        m_tags.InitializeGraphics(GetScope(), *m_device, m_menu);
    }
    void DisposeOwnGraphics() override { m_tags.DisposeGraphics(*m_device); }
    // The tags' batches drawn for a camera at the origin looking along z,
    // as the player of slot viewer; each batch's width over the tag's.
    std::vector<float> Draw(std::vector<PlayerNamePos> positions, s32 viewer) {
        LocalScope<65536> frame{"Scratch"};
        const PlayerNameBillboardsVisual* v =
            m_tags.Update(frame, ArrayView<PlayerNamePos>(positions.data(), u32(positions.size())), 1.0f);
        CameraData camera;
        const size_t before = m_ring->m_batches.size();
        std::vector<float> widths;
        for (u32 i = 0; i < v->quads.Size(); ++i) {
            // One quad at a time, with its player (quad i belongs to player i mod n).
            const size_t was = m_ring->m_batches.size();
            PlayerNameBillboardsVisual single;
            // Names come before teams, so the remainder gives the owner: with two players, quad 3
            // belongs to player 3 mod 2 = 1.
            single.positions = ArrayView<PlayerNamePos>(&positions[i % positions.size()], 1);
            single.quads = ArrayView<Quad3D>(&v->quads[i], 1);
            m_tags.UpdateScene(frame, *m_ctx, single, camera, m_menu, RenderTime(), viewer);
            // No new batch means the tag was left out, which is recorded as width 0 so that the
            // result keeps one entry per quad.
            if (m_ring->m_batches.size() == was) {
                widths.push_back(0.0f);
                continue;
            }
            const std::vector<MenuVertex> vertices = Batch();
            float lo = vertices[0].x, hi = vertices[0].x;
            for (const MenuVertex& x : vertices) lo = std::min(lo, x.x), hi = std::max(hi, x.x);
            // Divided by the unscaled width of 4, so the figure is the scale itself: a span of 8
            // gives 2.
            widths.push_back((hi - lo) / 4.0f);
        }
        EXPECT_GE(m_ring->m_batches.size(), before);
        return widths;
    }

    PlayerNameBillboards m_tags{nullptr, nullptr};
};

TEST_F(PlayerNameScene, OwnTagHiddenNearOnesCulledAndTheScaleBetweenItsLimits) {
    ASSERT_EQ(m_tags.m_nameMaterial, 0);
    ASSERT_EQ(m_tags.m_teamMaterial, 1);
    // Anchors are lifted by 2: vehicles at z with y -2 sit on the view axis.
    const struct {
        float z;
        float scale;  // 0: not drawn
    } cases[] = {{4.9f, 0.0f}, {5.0f, 1.0f}, {10.0f, 1.0f}, {60.0f, 2.0f}, {110.0f, 3.0f}, {500.0f, 3.0f}};
    // Between the limits the scale is 1 + 2 x (z - 10) / 100, so 60 gives 2; nearer than 10 it
    // stays 1 and beyond 110 it stays 3. At 4.9 the tag is inside visibleDistance and not drawn,
    // while at exactly 5 it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        // The tag belongs to player 1 and the viewer is 0, so the own-tag rule cannot hide it
        // here.
        const std::vector<float> widths = Draw({TagAt(0, -2, c.z, 1)}, 0);
        ASSERT_EQ(widths.size(), 2u);
        EXPECT_NEAR(widths[0], c.scale, 1e-4f) << "name";
        EXPECT_NEAR(widths[1], c.scale, 1e-4f) << "team";
    }
    // The viewer's own tag is never drawn; a computer player's is.
    const std::vector<float> widths = Draw({TagAt(0, -2, 50, 3), TagAt(0, -2, 50, 7)}, 3);
    // The order is name of 3, name of 7, team of 3, team of 7, so entries 0 and 2 are the viewer's
    // own.
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], 0.0f);
    EXPECT_GT(widths[1], 0.0f);
    EXPECT_EQ(widths[2], 0.0f);
    EXPECT_GT(widths[3], 0.0f);
}

}  // namespace
}  // namespace tavik::test
