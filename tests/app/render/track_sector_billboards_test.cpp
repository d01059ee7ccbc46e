// The sector screens: their texts (times split in 32-bit floats, the
// difference to the best, the owner's colour), times that cannot be shown,
// the quads' placement, the Lua width, and the markup pass against real
// documents for two local players.
#include "render/track_sector_billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "app/ui/markup_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "lua/lua_support.h"
#include "menu/rml_quad_3d.h"
#include "render/menu_renderer.h"
#include "support/harness.h"
#include "tavik/gx/model_asset.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// Times are cut, not rounded: 83.456 s is 1 minute, 23 seconds and 45 hundredths. The colour is
// cut the same way, 0.5 * 255 = 127.5 giving 127. The difference is own minus best, except for the
// holder, whose own time equals the best and is measured against the second: 70 - 72.5 gives
// -'02:50.
TEST(SectorBillboardTexts, TimesDifferencesAndSectorNumbers) {
    const float red[3] = {1.0f, 0.5f, 0.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float best, own, second;
        const char* bestText;
        const char* diffText;
        const char* sectorText;
    } cases[] = {
        {"a best time", 83.456f, 0.0f, 0.0f, "1'23:45", "--:--", "<span style=\"color:rgb(255, 127, 0);\">2</span>"},
        {"no best time", 0.0f, 50.0f, 0.0f, "-'--:--", "--:--", "2"},
        {"slower by seconds", 90.5f, 95.0f, 0.0f, "1'30:50", "<span class=\"stat_red\">+'04:50</span>", nullptr},
        {"slower by minutes", 80.0f, 150.0f, 0.0f, "1'20:00", "<span class=\"stat_red\">+1'10:00</span>", nullptr},
        {"holding it", 70.0f, 70.0f, 72.5f, "1'10:00", "<span class=\"stat_green\">-'02:50</span>", nullptr},
        {"holding it alone", 70.0f, 70.0f, 0.0f, "1'10:00", "<span class=\"stat_green\">'00:00</span>", nullptr},
        {"no own time", 70.0f, 0.0f, 0.0f, "1'10:00", "--:--", nullptr},
        {"a NaN best", nan, 10.0f, 0.0f, "-'--:--", "--:--", "2"},
        {"a huge best", 1e20f, 10.0f, 0.0f, "-'--:--", "--:--", nullptr},
        {"an infinite own", 70.0f, inf, 0.0f, "1'10:00", "--:--", nullptr},
        {"a NaN own", 70.0f, nan, 0.0f, "1'10:00", "--:--", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SectorBillboardTexts t;
        FormatSectorBillboardTexts(2, c.best, c.own, c.second, red, t);
        EXPECT_STREQ(t.bestTime, c.bestText);
        EXPECT_STREQ(t.diffTime, c.diffText);
        // A null sector text means the row does not check it. Where it is checked, the number is
        // coloured only with a best time that can be shown.
        if (c.sectorText) {
            EXPECT_STREQ(t.sector, c.sectorText);
        }
    }
}

TEST(SectorBillboardTexts, TheSplitRefusesWhatAnIntCannotCount) {
    SectorTimeSplit s;
    EXPECT_TRUE(SplitSectorTime(83.456f, s));
    EXPECT_EQ(s.minutes, 1);
    EXPECT_EQ(s.seconds, 23);
    EXPECT_EQ(s.hundredths, 45);
    // The last value is 2^31 minutes, one more than an int can hold. A refused time also clears
    // the split, so the 1 minute of the call above must not remain.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), 1e20f, 2147483648.0f * 60.0f}) {
        EXPECT_FALSE(SplitSectorTime(bad, s)) << bad;
        EXPECT_EQ(s.minutes, 0);
    }
    // At about 1.29e11 seconds neighbouring floats lie 8192 apart, so the exact seconds are lost;
    // what must still hold is the range from 0 to 59.
    EXPECT_TRUE(SplitSectorTime(2147483000.0f * 60.0f, s));  // large but countable
    EXPECT_GE(s.seconds, 0);
    EXPECT_LT(s.seconds, 60);
}

constexpr const char* kSectorDocument =
    "<rml><body><div id=\"sector\">1</div><div id=\"name\"></div><div id=\"best_time\"></div>"
    "<div id=\"diff_time\"></div></body></rml>";

// Runs the markup pass on real documents. Sector 1 alone has an owner and a best time, so it is
// the coloured screen and the others show the plain texts. Each Player call makes a full set of
// screens on the shared scope.
class SectorBillboardsTest : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        // The document must be in place before Player calls InitializeMarkup.
        m_files.files[RMLQuad3D::kDocument] = kSectorDocument;
        m_sectors.ownerTeam[0] = 2;
        m_sectors.ownerName[0] = "Ada";
        // Colours are indexed by team + 1, so owner team 2 reads entry 3.
        m_sectors.hudColours[3] = {0, 1, 0, 1};
        m_sectors.sectorTime[0] = 90.5f;
    }
    void TearDown() override {
        // The documents are let go before the base fixture takes down the markup they live in.
        for (TrackSectorBillboards* b : m_players) b->DisposeMarkup();
        MarkupFixture::TearDown();
    }
    TrackSectorBillboards& Player(u32 index) {
        TrackSectorBillboards* b = m_scope.New<TrackSectorBillboards>(m_scope, nullptr, nullptr, index);
        b->InitializeMarkup(m_scope);
        for (RMLQuad3D* q : b->m_quads) q->m_reloadRequested = false;  // as the graphics set-up leaves them
        m_players.push_back(b);
        return *b;
    }
    std::string Text(TrackSectorBillboards& b, u32 sector, const char* id) {
        // An element that is not found gives "(none)", which keeps it apart from one that is there
        // but empty.
        MarkupElement* e = MarkupDocument::GetElementById(b.m_quads[sector]->Document(), id);
        return e ? e->GetInnerRML() : "(none)";
    }

    SectorData m_sectors;
    std::vector<TrackSectorBillboards*> m_players;
};

TEST_F(SectorBillboardsTest, EachPlayerSeesItsOwnDifferenceAndScreensRenderOnlyOnChanges) {
    TrackSectorBillboards& a = Player(0);
    TrackSectorBillboards& b = Player(1);
    CheckpointData viewerA, viewerB;
    viewerA.latestSectorTimes[0] = 95.0f;
    // The same time as the sector's best, so this viewer counts as its holder; with no second time
    // the difference is '00:00. The other viewer is 95 - 90.5 = 4.5 s slower.
    viewerB.latestSectorTimes[0] = 90.5f;
    MarkupDrawList list(nullptr);
    a.RenderMarkup(m_scope, list, viewerA, m_sectors);
    b.RenderMarkup(m_scope, list, viewerB, m_sectors);
    // Two players with four screens each.
    EXPECT_EQ(list.Count(), 8u);  // every screen's first texts
    EXPECT_EQ(Text(a, 0, "diff_time"), "<span class=\"stat_red\">+'04:50</span>");
    EXPECT_EQ(Text(b, 0, "diff_time"), "<span class=\"stat_green\">'00:00</span>");
    EXPECT_EQ(Text(a, 0, "name"), "Ada");
    EXPECT_EQ(Text(a, 0, "sector"), "<span style=\"color:rgb(0, 255, 0);\">1</span>");
    EXPECT_EQ(Text(a, 1, "sector"), "2");
    EXPECT_EQ(Text(a, 1, "best_time"), "-'--:--");

    MarkupDrawList again(nullptr);
    a.RenderMarkup(m_scope, again, viewerA, m_sectors);
    // Nothing changed since the last pass, so no screen is drawn again.
    EXPECT_EQ(again.Count(), 0u);
    viewerA.latestSectorTimes[2] = 10.0f;
    // An own time below the best gives a green difference: 10 - 12 = -2 s. Only sector 3 changed,
    // so one screen is drawn; the list was still empty and can be used again.
    m_sectors.sectorTime[2] = 12.0f;
    a.RenderMarkup(m_scope, again, viewerA, m_sectors);
    EXPECT_EQ(again.Count(), 1u);
    EXPECT_EQ(Text(a, 2, "diff_time"), "<span class=\"stat_green\">-'02:00</span>");
}

// A reload renders the new document and writes every text into it again.
TEST_F(SectorBillboardsTest, AReloadRendersAndRewritesTheNewDocument) {
    TrackSectorBillboards& a = Player(0);
    CheckpointData viewer;
    MarkupDrawList list(nullptr);
    a.RenderMarkup(m_scope, list, viewer, m_sectors);
    a.m_quads[0]->m_reloadRequested = true;
    MarkupDrawList reload(nullptr);
    a.RenderMarkup(m_scope, reload, viewer, m_sectors);
    // Only the screen asked to reload is drawn, and the request is cleared by the same pass.
    EXPECT_EQ(reload.Count(), 1u);
    EXPECT_FALSE(a.m_quads[0]->m_reloadRequested);
    MarkupDrawList after(nullptr);
    a.RenderMarkup(m_scope, after, viewer, m_sectors);
    // The data is the same as before, so without the reload this pass would draw nothing. The one
    // entry is the screen whose texts had to be written again.
    EXPECT_EQ(after.Count(), 1u);
    EXPECT_EQ(Text(a, 0, "name"), "Ada");
    EXPECT_EQ(Text(a, 0, "best_time"), "1'30:50");
}

TEST_F(SectorBillboardsTest, QuadsStandAtTheirNodesSizedByTheHalfWidth) {
    TrackSectorBillboards& a = Player(0);
    struct NamedNode {
        gx::MdlNode node{};
        char text[64] = {};
    } named;
    named.node.world =
        Mat4(TVec4<float>{1, 0, 0, 0}, TVec4<float>{0, 2, 0, 0}, TVec4<float>{0, 0, 3, 0}, TVec4<float>{7, 8, 9, 1});
    // The name is found by an offset counted from the name field itself, so the text lives in the
    // same struct, within reach of the field. It starts with a length byte, and the characters
    // follow from text[1].
    named.node.name.offset = s32(named.text - reinterpret_cast<char*>(&named.node.name));
    // Only the exact names count.
    for (const char* name : {"screen_sector_2", "SCREEN_SECTOR_3", "screen_sector_4_x"}) {
        named.text[0] = char(std::strlen(name));
        std::snprintf(named.text + 1, sizeof(named.text) - 1, "%s", name);
        TrackSectorBillboards::NodeInitializer(m_scope, nullptr, &named.node, nullptr, nullptr, &a, 1);
    }
    // The sector number is one above the index: screen_sector_2 sets transform 1. The other two
    // names also carry this matrix, so a 7 in transform 2 or 3 would mean one was accepted.
    EXPECT_EQ(a.m_screenTransforms[1].rows[3].x, 7.0f);
    EXPECT_EQ(a.m_screenTransforms[2].rows[3].x, 0.0f);
    EXPECT_EQ(a.m_screenTransforms[3].rows[3].x, 0.0f);

    a.m_billboardHalfWidth = 6.0f;
    const TrackSectorBillboardsVisual* v = a.Update(m_scope);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->quads[1].Size(), 1u);
    const RMLQuad3DQuad& q = v->quads[1][0];
    EXPECT_EQ(q.position.z, 9.0f);
    EXPECT_EQ(q.axis0.z, 3.0f);  // the node's Z axis
    EXPECT_EQ(q.axis1.y, 2.0f);  // its Y axis
    ASSERT_EQ(q.numQuads, 1u);
    EXPECT_EQ(q.quads[0].x0, -6.0f);
    // The height follows the width by 138 / 332: 6 * 138 / 332 is about 2.49, half the quad's
    // height. With x0 at -6 the quad is centred on its node.
    EXPECT_FLOAT_EQ(q.quads[0].y0, 6.0f * 138.0f / 332.0f);
    EXPECT_EQ(q.quads[0].colour, 0xFFFFFFFFu);

    a.m_billboardHalfWidth = 0.0f;
    // The width must be above zero when Update runs; a zero is reported.
    ExpectAssertions expect;
    a.Update(m_scope);
    EXPECT_TRUE(expect.Saw("0.0f < m_billboardHalfWidth"));
}

class SectorBillboardsLua : public LuaFixture {};

TEST_F(SectorBillboardsLua, TheHalfWidthComesFromTheSceneTableAndReloadsTheScreens) {
    std::vector<u8> block(64 * 1024);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "test");
    // The function gives the full width and the billboards keep half of it: 12 becomes 6.
    Run("uidata = { TrackSectorBillboardWidth = function() return 12 end }");
    LuaTableReference table;
    TryGetGlobal(table, L, LuaGlobalKey("uidata", true));
    // The constructor reads the Lua data itself, so the width is set without a call to
    // ReloadLuaData.
    TrackSectorBillboards b(scope, state.get(), &table, 0);
    EXPECT_EQ(b.m_billboardHalfWidth, 6.0f);
    for (RMLQuad3D* q : b.m_quads) EXPECT_TRUE(q->m_reloadRequested);

    // The reference still names the same table, so the reload sees the function gone. That is no
    // Lua error; the half width just falls back to 0.
    Run("uidata.TrackSectorBillboardWidth = nil");
    b.ReloadLuaData(state.get(), &table);
    EXPECT_EQ(b.m_billboardHalfWidth, 0.0f);
    EXPECT_EQ(errors.Calls(), 0);
    // The reference is given back while the Lua state is still open.
    table.Release(L);
}

}  // namespace
}  // namespace tavik::test
