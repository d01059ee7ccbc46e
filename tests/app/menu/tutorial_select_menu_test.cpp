// The tutorial carousel: each entry's picture from the video list (the first
// video of its id, once its thumbnail is there) or the loading picture, also
// over the real list and a loopback server; the fetch on activation; the
// captions over libRocket with documents in memory; what it reads from the
// scripts; its graphics on the Direct3D 11 stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "app/menu/menu_time.h"
#include "app/render/menu_frame_fixture.h"
#include "gx/gx_fixture.h"
#include "lua/lua_support.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "online/twitch.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/state_group.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/web/curl_api.h"
#include "thread/support.h"
#include "thread/test_pool.h"
#include "web/web_support.h"

namespace tavik::test {
namespace {

// The result has the length of the input, and an empty vector gives an empty array, which the
// tests without entries rely on.
ArrayData<rde::string> TutorialTexts(const std::vector<const char*>& texts) {
    ArrayData<rde::string> out(u32(texts.size()), MemoryTag());
    for (u32 i = 0; i < texts.size(); ++i) out[i] = texts[i];
    return out;
}

// A video list the test fills: ids in list order, thumbnails by position.
class FakeVideos final : public TutorialVideoList {
public:
    // Stores the request without touching videos, so activating a menu changes nothing in the list
    // until a test does so itself. asked holds the ids of the latest call, while requests counts
    // all calls.
    void RequestVideos(ArrayView<const rde::string> ids) override {
        ++requests;
        asked.clear();
        for (const rde::string& id : ids) asked.push_back(id.c_str());
    }
    u32 VideoCount() const override { return u32(videos.size()); }
    // The pointer leads into the string kept in videos, so it is valid until a test replaces or
    // changes that vector. Neither this nor Thumbnail checks the range: i must be below
    // VideoCount().
    const char* VideoId(u32 i) const override { return videos[i].first.c_str(); }
    TextureId Thumbnail(u32 i) override { return TextureId(videos[i].second); }

    std::vector<std::pair<std::string, u16>> videos;
    std::vector<std::string> asked;
    int requests = 0;
};

// Presses are counts for one frame, not flags, so TutorialPresses(0, 5) is five steps to the right
// at once.
MenuUserInput TutorialPresses(u8 left, u8 right) {
    MenuUserInput input{};
    input.left.presses = left;
    input.right.presses = right;
    return input;
}

// Differs from the thumbnail numbers the fake lists use, so a quad's texture number tells where
// its picture came from.
constexpr u16 kTutorialLoadingPicture = 37;

// A carousel over videos whose entries all show loading (a loaded picture of
// id kTutorialLoadingPicture) and have material 100 + their index.
TutorialSelectMenu& TutorialMenuOver(Scope& scope, const std::vector<const char*>& ids, TutorialVideoList* videos,
                                     AssetStorage& loading) {
    // One label per id keeps the two lists equally long, which the constructor checks.
    std::vector<const char*> labels(ids.size(), "label");
    TutorialSelectMenu& menu =
        *scope.New<TutorialSelectMenu>(scope, HubTaskSections(), TutorialTexts(labels), TutorialTexts(ids), videos);
    // The assets below are made from the address of loading, so the caller has to keep it alive as
    // long as the menu is used.
    loading.m_data = TextureFactory::DataOf(TextureId(kTutorialLoadingPicture));
    for (u32 i = 0; i < menu.m_view->m_count; ++i) {
        menu.m_view->m_loadingTextures[i] = TextureAsset(&loading);
        // Quads carry a material but are read back by entry, so the material doubles as the
        // entry's number here. TutorialPictures depends on the same offset of 100.
        menu.m_view->m_materials[i] = 100 + i;
    }
    return menu;
}

// Runs one update of 16 ms into a fresh record, so nothing from an earlier frame can leak into
// what a test compares.
TutorialSelectMenuVisual TutorialFrame(Scope& frame, TutorialSelectMenu& menu, const MenuUserInput& input = {}) {
    TutorialSelectMenuVisual visual;
    menu.Update(frame, input, MenuDt(0.016f), visual);
    return visual;
}

// The picture of each entry, by entry index.
std::vector<u16> TutorialPictures(const TutorialSelectMenuVisual& visual) {
    // Quads may come in any order: one with material 102 fills out[2]. This needs a menu from
    // TutorialMenuOver and one quad for each entry, since a material outside 100 to 99 + the
    // number of quads would index past the vector.
    std::vector<u16> out(visual.quads.Size());
    for (const TutorialQuad& q : visual.quads) out[q.material - 100] = q.texture;
    return out;
}

class TutorialSelect : public ::testing::Test {
protected:
    TutorialSelectMenu& Menu(const std::vector<const char*>& ids) {
        return TutorialMenuOver(m_scope.Get(), ids, &m_videos, m_loading);
    }
    TutorialSelectMenuVisual Frame(TutorialSelectMenu& menu, const MenuUserInput& input = {}) {
        return TutorialFrame(m_frame.Get(), menu, input);
    }
    static std::vector<u16> Pictures(const TutorialSelectMenuVisual& visual) { return TutorialPictures(visual); }

    // Members are destroyed in reverse order, so the scopes with the menus go before the list and
    // the storage those menus point to.
    FakeVideos m_videos;
    AssetStorage m_loading;
    HeapScope m_scope{1 << 20};
    HeapScope m_frame{1 << 20};
};

TEST_F(TutorialSelect, EachEntryShowsTheFirstVideosThumbnailOrTheLoadingPicture) {
    // In "the first of an id", "a" is listed at 0 with 6 and at 2 with 7: the earlier one wins,
    // "b" has no video and falls back to 37. In the next case the first "a" has thumbnail 0, and
    // the 7 of the later "a" is not used in its place. The last case rules out ignoring letter
    // case or trimming blanks.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, u16>> videos;
        std::vector<u16> pictures;  // entries "a", "b", "c"
    } cases[] = {
        {"no videos", {}, {kTutorialLoadingPicture, kTutorialLoadingPicture, kTutorialLoadingPicture}},
        {"one thumbnail", {{"b", 5}}, {kTutorialLoadingPicture, 5, kTutorialLoadingPicture}},
        {"the first of an id", {{"a", 6}, {"c", 8}, {"a", 7}}, {6, kTutorialLoadingPicture, 8}},
        {"the first without a picture yet",
         {{"a", 0}, {"a", 7}},
         {kTutorialLoadingPicture, kTutorialLoadingPicture, kTutorialLoadingPicture}},
        {"ids are exact",
         {{"A", 3}, {"b ", 4}},
         {kTutorialLoadingPicture, kTutorialLoadingPicture, kTutorialLoadingPicture}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new menu for each case keeps one case's state out of the next. The videos are set
        // after it is built, so the pictures have to be looked up during the update.
        TutorialSelectMenu& menu = Menu({"a", "b", "c"});
        m_videos.videos = c.videos;
        const TutorialSelectMenuVisual visual = Frame(menu);
        ASSERT_TRUE(visual.valid);
        EXPECT_EQ(Pictures(visual), c.pictures);
        // An entry still waiting for its picture, or without a video at all, is not shown as
        // locked.
        for (const TutorialQuad& q : visual.quads) EXPECT_FALSE(q.locked);
    }
}

TEST_F(TutorialSelect, AThumbnailArrivingSwitchesThePictureAtTheNextFrame) {
    TutorialSelectMenu& menu = Menu({"a", "b"});
    m_videos.videos = {{"b", 0}};
    EXPECT_EQ(Pictures(Frame(menu)), (std::vector<u16>{kTutorialLoadingPicture, kTutorialLoadingPicture}));
    // Only the thumbnail number changes and the menu stays the same, so the second frame fails if
    // the menu remembers the loading picture it chose before.
    m_videos.videos[0].second = 12;
    const TutorialSelectMenuVisual visual = Frame(menu);
    EXPECT_EQ(Pictures(visual), (std::vector<u16>{kTutorialLoadingPicture, 12}));
    // The new picture must not disturb the rest of the entry: selection and label stay as they
    // were.
    EXPECT_EQ(visual.selectedIdx, 0);
    EXPECT_EQ(menu.m_view->m_items[1]->m_label, "label");
}

// A missing or not yet loaded loading picture shows no picture (rather than
// reading through the empty asset).
TEST_F(TutorialSelect, WithoutALoadingPictureAnEntryShowsNone) {
    TutorialSelectMenu& menu = Menu({"a", "b"});
    // Two ways to have no picture: entry 0 gets an asset without storage, entry 1 an asset whose
    // storage has no texture data set. The video list is empty, so both entries depend on the
    // loading picture and end with texture 0.
    menu.m_view->m_loadingTextures[0] = TextureAsset();
    AssetStorage unloaded;
    menu.m_view->m_loadingTextures[1] = TextureAsset(&unloaded);
    EXPECT_EQ(Pictures(Frame(menu)), (std::vector<u16>{0, 0}));
}

TEST_F(TutorialSelect, TheSelectionIsClampedAndNamesItsVideo) {
    TutorialSelectMenu& menu = Menu({"v0", "v1", "v2"});
    // The steps build on each other, as the menu is shared. From 0 one press right gives 1, five
    // more would give 6 and stop at 2, one left gives 1, four left would give -3 and stop at 0. In
    // the last step left and right cancel out; clamping after the left press alone would end at 1.
    const struct {
        u8 left, right;
        s32 expected;
    } steps[] = {{0, 1, 1}, {0, 5, 2}, {1, 0, 1}, {4, 0, 0}, {1, 1, 0}};
    for (const auto& s : steps) {
        const TutorialSelectMenuVisual visual = Frame(menu, TutorialPresses(s.left, s.right));
        EXPECT_EQ(visual.selectedIdx, s.expected);
        // Adding up the flags catches both a frame with no selected quad and one with several.
        u32 selected = 0;
        for (const TutorialQuad& q : visual.quads) selected += q.selected;
        EXPECT_EQ(selected, 1u);
        EXPECT_EQ(std::string(menu.GetSelectedId()), "v" + std::to_string(s.expected));
    }
}

TEST_F(TutorialSelect, AnEmptyListKeepsSelectionZeroAndDrawsNothing) {
    TutorialSelectMenu& menu = Menu({});
    // The press to the right matters: with no entries the highest index would be -1, and the
    // selection must become neither that nor 1.
    const TutorialSelectMenuVisual visual = Frame(menu, TutorialPresses(0, 1));
    EXPECT_EQ(visual.selectedIdx, 0);
    EXPECT_EQ(visual.quads.Size(), 0u);
    // Begins after the frame, so it covers the id lookup alone. With no ids the check compares 0 >
    // 0 and fails, and the caller still gets an empty string instead of a read past the array. The
    // text given to Saw has to match the asserted expression.
    ExpectAssertions expect;
    EXPECT_STREQ(menu.GetSelectedId(), "");
    EXPECT_TRUE(expect.Saw("(int)m_tutorialIds.Size() > m_selectedIdx"));
}

TEST_F(TutorialSelect, ListsOfDifferentLengthsAreReported) {
    // Has to exist before the menu, because the lengths are compared in the constructor. The menu
    // is built by hand since Menu() makes equal lists.
    ExpectAssertions expect;
    TutorialSelectMenu& menu = *m_scope.Get().New<TutorialSelectMenu>(
        m_scope.Get(), HubTaskSections(), TutorialTexts({"one", "two"}), TutorialTexts({"a"}), &m_videos);
    EXPECT_TRUE(expect.Saw("tutorialLabels.Size() == tutorialIds.Size()"));
    // The number of labels decides: two labels and one id give two entries, and the view's id list
    // is filled up to two so that both can be indexed.
    EXPECT_EQ(menu.m_view->m_count, 2u);
    EXPECT_EQ(menu.m_view->m_tutorialIds.size(), 2u) << "the entry without an id looks for none";
}

// Every activation asks the list with all ids and keeps the selection; the
// list decides whether a fetch starts.
TEST_F(TutorialSelect, ActivationAsksForTheVideosAndKeepsTheSelection) {
    TutorialSelectMenu& menu = Menu({"a", "b"});
    // Moves the selection to 1 first, so that keeping it can be told from a reset to 0.
    Frame(menu, TutorialPresses(0, 1));
    menu.Activate();
    EXPECT_TRUE(menu.IsActive());
    EXPECT_EQ(m_videos.asked, (std::vector<std::string>{"a", "b"}));
    menu.Deactivate();
    EXPECT_FALSE(menu.IsActive());
    menu.Activate();
    // Two activations make two requests, so neither the frame nor the deactivation asks the list.
    EXPECT_EQ(m_videos.requests, 2);
    EXPECT_EQ(menu.m_model->m_selectedIdx, 1);
}

// The carousel over the streaming service's list, answered by a loopback
// server: the list's videos in its order, each entry on the first video of
// its id once that video's thumbnail has become a texture.
class TutorialOverTheVideoList : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    // m_twitch was made with the fixture's device, so it has to go before the base class tears
    // down. The pool and the server are members and outlive it.
    void TearDown() override {
        m_twitch.reset();
        GxFixture::TearDown();
    }
    // An empty thumbnail leaves the key out altogether instead of writing an empty one. The texts
    // are not escaped, so they must not contain quotes or backslashes.
    static std::string Video(const char* id, const std::string& thumbnail) {
        std::string v = std::string("{\"id\":\"") + id + "\",\"title\":\"T\",\"url\":\"u\"";
        if (!thumbnail.empty()) v += ",\"thumbnail_url\":\"" + thumbnail + "\"";
        return v + "}";
    }

    // Declared first, so it is built before the members below and destroyed after them.
    GlobalInitializer<CurlApiUser> m_curl;
    HttpTestServer m_server;
    TestPool m_pool;
    std::unique_ptr<Twitch> m_twitch;
    AssetStorage m_loading;
    HeapScope m_scope{1 << 20};
    HeapScope m_frame{1 << 20};
};

TEST_F(TutorialOverTheVideoList, EntriesShowTheFirstVideoOfTheirIdOnceItsThumbnailArrived) {
    // An uncompressed true-colour 2 x 2 TGA for every thumbnail.
    const u8 header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    // The picture data is 2 x 2 pixels of 4 bytes, hence the 16 bytes after the 18-byte header.
    // This is the default reply; the video list is queued separately below.
    m_server.SetDefaultReply(HttpTestServer::Reply(
        200, std::string(reinterpret_cast<const char*>(header), sizeof(header)) + std::string(16, char(0x40))));
    const std::string picture = m_server.Url("/thumb-%{width}x%{height}.tga");
    m_server.QueueReply(HttpTestServer::Reply(
        200, "{\"data\":[" + Video("b", picture) + "," + Video("a", "") + "," + Video("b", picture) + "]}"));
    m_twitch = std::make_unique<Twitch>(m_device, &static_cast<JobPool&>(m_pool), m_server.Url("").c_str());
    TwitchTutorialVideos videos(m_twitch.get());
    TutorialSelectMenu& menu = TutorialMenuOver(m_scope.Get(), {"a", "b", "c"}, &videos, m_loading);
    // Building the menu fetches nothing; the list fills after Activate().
    EXPECT_EQ(videos.VideoCount(), 0u);

    menu.Activate();
    // Requests make progress through Poll() on this thread. The loop sleeps 1 ms per round, so it
    // gives up after about 30 seconds instead of hanging.
    for (int i = 0; i < 30000 && !m_twitch->m_requests.empty(); ++i) {
        m_twitch->Poll();
        usleep(1000);
    }
    ASSERT_EQ(videos.VideoCount(), 3u);
    EXPECT_EQ((std::vector<std::string>{videos.VideoId(0), videos.VideoId(1), videos.VideoId(2)}),
              (std::vector<std::string>{"b", "a", "b"}));
    ASSERT_TRUE(m_server.WaitForRequests(3, 10000));
    // A video without a thumbnail request is skipped. Poll() is not called again after this, so
    // the single frame below has to be enough to show a finished thumbnail.
    for (TwitchVideo* video : m_twitch->Videos())
        for (int i = 0; i < 30000 && video->thumbnailRequest && !video->thumbnailRequest->IsDone(); ++i) usleep(1000);

    const std::vector<u16> pictures = TutorialPictures(TutorialFrame(m_frame.Get(), menu));
    // Read after the frame, so the comparison holds even if the texture is made during that frame.
    const TextureId first = m_twitch->Videos()[0]->thumbnail.Get();
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(pictures, (std::vector<u16>{kTutorialLoadingPicture, u16(first.Value()), kTutorialLoadingPicture}))
        << "a has no thumbnail, c no video";
    EXPECT_EQ(m_twitch->Videos()[2]->thumbnail.Get(), TextureId(0)) << "the second b is never asked for";

    ExpectAssertions expect;
    // Index 3 is one past the last of three videos. Both calls report an assertion and return an
    // empty value, which makes the count of 2.
    EXPECT_STREQ(videos.VideoId(3), "");
    EXPECT_EQ(videos.Thumbnail(3), TextureId(0));
    EXPECT_EQ(expect.Count(), 2);
    // The adapter accepts a null service and then acts as an empty list.
    EXPECT_EQ(TwitchTutorialVideos(nullptr).VideoCount(), 0u);
}

TEST(TutorialSelectMenuItemWindow, NameAndDetails) {
    HeapScope scope(1 << 16);
    // The last argument is the entry's index. It ends up in the window's name, which keeps the
    // windows of several entries apart.
    TutorialSelectMenuItem item("Boost", scope.Get(), 3);
    ImGuiTutorialSelectMenuItemWindow& w = *item.m_window;
    EXPECT_STREQ(w.GetName(), "TutorialSelectMenuItem 3");
    EXPECT_STREQ(w.GetCategory(0), "Game");
    EXPECT_STREQ(w.GetCategory(1), "Menu");
    EXPECT_EQ(w.m_item, &item);
    EXPECT_STREQ(w.m_details, "TutorialSelectMenuItem details");
    EXPECT_EQ(item.m_documentName, "tutorialselectitem.rml");
}

// ---- Captions ----------------------------------------------------------------------

class TutorialSelectCaption : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // Has to be in place before Item() initializes its markup, since the document is loaded
        // from these in-memory files.
        m_files.files[TutorialSelectMenuItem::kDocument] = "<rml><body><div id=\"label\"></div></body></rml>";
    }
    // Covers items made through Item(). A test that creates one directly has to dispose of it
    // itself.
    void DisposeMarkupOwners() override {
        for (TutorialSelectMenuItem* item : m_items) {
            item->DisposeMarkup();
            Release(item->m_texture);
        }
    }
    TutorialSelectMenuItem& Item(const char* label) {
        TutorialSelectMenuItem* item = m_scope.New<TutorialSelectMenuItem>(label, m_scope, 0);
        // A tenth of the 800 x 450 target the menu creates for itself, in the same proportions.
        item->m_texture = rml_quad::CreateTarget(*m_device, "TutorialSelectMenuItemRML", 80, 45);
        item->InitializeMarkup(m_scope);
        m_items.push_back(item);
        return *item;
    }
    // Returns what the fixture counts for one pass: 0 when the item rendered nothing, 1 when it
    // drew its caption. The record's valid flag is the one thing a test varies.
    u32 Pass(TutorialSelectMenuItem& item, bool valid = true) {
        TutorialSelectMenuVisual visual;
        visual.valid = valid;
        return MarkupPassFixture::Pass([&](Scope& s, MarkupDrawList& l) { item.RenderMarkup(s, l, visual); });
    }
    static std::string Label(const TutorialSelectMenuItem& item) {
        MarkupElement* e = MarkupDocument::GetElementById(item.m_document.Get(), "label");
        // A document without the element yields a text no label uses, so the comparison fails
        // instead of reading through null.
        return e ? e->GetInnerRML() : "(none)";
    }

    std::vector<TutorialSelectMenuItem*> m_items;
};

TEST_F(TutorialSelectCaption, TheLabelRendersAfterALoadAReloadOrAChangeOnly) {
    TutorialSelectMenuItem& item = Item("Drifting");
    // The skipped pass must not use up the pending render, as the next one still has to draw the
    // caption.
    EXPECT_EQ(Pass(item, false), 0u) << "no valid record: nothing";
    EXPECT_EQ(Pass(item), 1u) << "after the load";
    EXPECT_EQ(Label(item), "Drifting");
    EXPECT_EQ(Pass(item), 0u) << "nothing changed";

    // The item notices the change by itself, with no flag set. The pass after it returns 0, so the
    // new text has been remembered.
    item.m_label = "Boosting";
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_EQ(Label(item), "Boosting");
    EXPECT_EQ(Pass(item), 0u);

    // The new document brings its own text "x". The label has not changed since the last pass, so
    // finding "Boosting" afterwards shows that a reload writes it again regardless.
    m_files.files[TutorialSelectMenuItem::kDocument] = "<rml><body><p id=\"label\">x</p></body></rml>";
    item.m_reloadRequested = true;
    EXPECT_EQ(Pass(item), 1u) << "a reloaded document is written and rendered afresh";
    EXPECT_FALSE(item.m_reloadRequested);
    EXPECT_EQ(Label(item), "Boosting");
    EXPECT_EQ(Pass(item), 0u);
}

TEST_F(TutorialSelectCaption, WithoutMarkupNothingIsWritten) {
    TutorialSelectMenuItem* item = m_scope.New<TutorialSelectMenuItem>("x", m_scope, 0);
    // InitializeMarkup was never called on this item, so disposing must also cope with markup that
    // does not exist. Asking for a reload then must not bring up a document.
    item->DisposeMarkup();
    item->m_reloadRequested = true;
    ExpectAssertions expect;
    EXPECT_EQ(Pass(*item), 0u);
    EXPECT_TRUE(expect.Saw("m_context && &doc"));
}

// ---- The scripts -------------------------------------------------------------------

class TutorialSelectLua : public LuaFixture {
protected:
    TutorialSelectLua() {
        RegisterGameLuaTypes(L);
        // rawget makes a missing global come back as nil without going through a metatable of _G.
        Run("HubMenu = {} function TryGetGlobal(name) return rawget(_G, name) end");
    }
    HeapScope m_scope{1 << 20};
};

TEST_F(TutorialSelectLua, TheLookComesFromTheTrackCarouselsFunctionsAndTwoOfItsOwn) {
    // Each HubMenu function logs its name and argument, so the test sees which were called, in
    // what order and with what. The glows differ (3 and 1) to catch a swap of selected and
    // unselected. TrackItemData returns nines as a decoy: using it would show both in the log and
    // in the item data.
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
        function HubMenu.TrackItemData(a) Log('TrackItemData', a) return 9, 9, 9 end
        function HubMenu.TutorialItemData(a) Log('TutorialItemData', a) return 2.5, 0.5, 4 end
        function HubMenu.GetTutorialLoadingTexture(a) Log('GetTutorialLoadingTexture', a) return 'wait.tga' end
    )");
    FakeVideos videos;
    // The menu has no entries, so the look and the name of the loading picture have to be read
    // independently of the list.
    TutorialSelectMenu menu(m_scope.Get(), HubTaskSections(), TutorialTexts({}), TutorialTexts({}), &videos);
    menu.ReloadLuaData(*state);
    // Order counts as well as the set of calls. CurvedMenuSetup is called without an argument,
    // logged as nil, and the other five get 0.
    EXPECT_EQ(JoinLuaStrings(L, "calls"),
              "CurvedMenuSetup(nil) TrackSelectQuad(0) TrackSelectedHoloEdgeGlow(0) TrackHoloEdgeGlow(0) "
              "TutorialItemData(0) GetTutorialLoadingTexture(0)");
    const TutorialSelectMenuV& view = *menu.m_view;
    EXPECT_EQ(view.m_setup.rotation, 10.0f);
    EXPECT_EQ(view.m_quad.x, -2.0f);
    EXPECT_EQ(view.m_selectedGlow.emissive, 3.0f);
    EXPECT_EQ(view.m_unselectedGlow.emissive, 1.0f);
    EXPECT_EQ(view.m_itemData.itemSpacing, 2.5f);
    EXPECT_EQ(view.m_itemData.radiusPerItem, 0.5f);
    EXPECT_EQ(view.m_itemData.scrollRate, 4.0f);
    EXPECT_EQ(view.m_loadingTextureName, "wait.tga");
    EXPECT_EQ(errors.Calls(), 0);
    // Values left on the Lua stack would pile up with each reload.
    EXPECT_EQ(lua_gettop(L), 0);
}

// ---- Graphics and drawing ----------------------------------------------------------

class TutorialSelectGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        for (u32 i = 0; i < 2; ++i) m_storage[i].m_data = TextureFactory::DataOf(TextureId(u16(50 + i)));
    }
    void DisposeOwnGraphics() override {
        // m_page is null if the test stopped before creating it. The test below also disposes of
        // the page itself, so DisposeGraphics has to accept a second call.
        if (m_page) m_page->DisposeGraphics(*m_device);
    }

    FakeVideos m_videos;
    AssetStorage m_storage[2];
    TutorialSelectMenu* m_page = nullptr;
};

TEST_F(TutorialSelectGraphics, EntriesGetACaptionTargetAListAndAMaterialWithoutPicture) {
    m_page = GetScope().New<TutorialSelectMenu>(GetScope(), HubTaskSections(), TutorialTexts({"x", "y"}),
                                                TutorialTexts({"1", "2"}), &m_videos);
    // The order matters: the background and clouds are set after Precache so that it cannot
    // replace them, and before InitializeGraphics because the resource lists are built from them.
    m_page->Precache(nullptr, nullptr);
    m_page->m_view->m_background = TextureAsset(&m_storage[0]);
    m_page->m_view->m_clouds = TextureAsset(&m_storage[1]);
    m_page->InitializeGraphics(GetScope(), *m_device, *m_menu);
    const TutorialSelectMenuV& view = *m_page->m_view;
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TextureId caption = view.m_items[i]->m_texture.Get();
        ASSERT_TRUE(caption.IsValid());
        const gx::TextureInfo info = m_device->GetTextureInfo(caption);
        EXPECT_STREQ(info.name, "TutorialSelectMenuItemRML");
        EXPECT_EQ(info.width, 800u);
        EXPECT_EQ(info.height, 450u);
        const ResourceListId list = view.m_resourceLists[i].Get();
        ASSERT_TRUE(list.IsValid());
        // The order within the list is fixed: background, clouds, then the entry's own caption.
        EXPECT_EQ(Items(list), (std::vector<u16>{50, 51, u16(caption.Value())}));
        // Fatal, because the next line indexes the renderer's materials with this value.
        ASSERT_LT(view.m_materials[i], m_menu->Quads().materials.size());
        const gx::StateGroup* merged = m_menu->Quads().materials[view.m_materials[i]].stateGroup.Get();
        EXPECT_EQ(gx::GetResList(*merged, 0), 0) << "the picture is bound per frame";
    }

    // A frame's records draw one batch per entry.
    TutorialSelectMenuVisual visual;
    // No scripts ran for this page, so the quad and the curve are given by hand.
    m_page->m_view->m_quad = {-1, 1, 1, -1};
    m_page->m_view->m_setup.radiusBase = 4.0f;
    m_page->m_view->m_setup.curveSegmentSize = 0.5f;
    TutorialSelectMenuVisual never;
    // Batches are compared with the count before. A record that no update has filled adds none,
    // and the updated one adds two, one for each entry.
    const size_t before = m_ring->m_batches.size();
    view.UpdateScene(never, *m_menu);
    EXPECT_EQ(m_ring->m_batches.size(), before);
    m_page->Update(GetScope(), MenuUserInput{}, MenuDt(0.016f), visual);
    view.UpdateScene(visual, *m_menu);
    EXPECT_EQ(m_ring->m_batches.size(), before + 2);

    m_page->DisposeGraphics(*m_device);
    // The items live in the scope and can still be read; what disposal gives up is their caption
    // targets.
    for (u32 i = 0; i < 2; ++i) EXPECT_FALSE(view.m_items[i]->m_texture.Get().IsValid());
}

}  // namespace
}  // namespace tavik::test
