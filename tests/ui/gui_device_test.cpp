// The script GUI's device: the global and per-scope font atlases, and the
// shared image cache with its reference counts and stable handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blob/blob_support.h"
#include "d3d11/d3d11.h"
#include "gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_device.h"

namespace tavik {
namespace {

// Exercises font baking and image caching against a D3D11 shim whose journal and live texture ids
// show what was created, copied and freed. The fixture writes a small content pack with two fonts,
// a valid image and a damaged one; a test then builds a GuiDevice with its global fonts and, where
// needed, asset scopes on top of it. Scopes fall back to the device's fonts and share its image
// cache, so they are disposed before it. Textures are freed with a delay, which is why many tests
// step to the next frame before they count ids.
std::vector<u8> FaceBytes(const char* file) {
    std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

// A 2 x 2 uncompressed true-colour TGA.
std::vector<u8> TinyImage() {
    std::vector<u8> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    for (int i = 0; i < 4; ++i) tga.insert(tga.end(), {0, 0, 255, 255});
    return tga;
}

void WriteTinyImage(const std::string& path) {
    const std::vector<u8> bytes = TinyImage();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

GuiFontName Font(const char* name, std::vector<float> sizes) {
    GuiFontName f;
    f.name = name;
    for (float s : sizes) f.sizes.push_back(s);
    return f;
}

class GuiDeviceTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        content::Content c;
        // The junk image is in the pack but holds no picture, so its lookup succeeds and its
        // decoding fails. A path that isn't listed here fails at the lookup already.
        c.packs.push_back({"uidata",
                           {{"font/sans.ttf", FaceBytes("DejaVuSans.ttf")},
                            {"font/serif.ttf", FaceBytes("DejaVuSerif.ttf")},
                            {"img/red.tga", TinyImage()},
                            {"img/junk.png", {'n', 'o', 'p', 'e'}}}});
        ASSERT_TRUE(m_blobs.Write(c, true));
        m_loader = &m_blobs.Make(test::Form(true));
        test::BlobFixture::PrepareAll(*m_loader);
    }
    void TearDown() override {
        // Scopes go first because their images are counted in the device's cache. A scope that a
        // test has disposed itself is still in this list and gets disposed a second time here.
        for (GuiAssetScope* s : m_scopes) s->DisposeGraphics(*m_device);
        if (m_gui) m_gui->DisposeGraphics(*m_device);
        // Steps one frame on so that the textures released above are really freed before the base
        // fixture takes the device down.
        NextFrame(m_device);
        GxFixture::TearDown();
        m_blobs.Destroy();
    }
    // The device over fonts, its assets taken as loaded.
    GuiDevice& Make(std::vector<GuiFontName> fonts) {
        // The device gets a view that doesn't own its elements, so the names are kept in the
        // fixture, where they outlive this call.
        m_fonts = std::move(fonts);
        m_gui = GetScope().New<GuiDevice>(GetScope(), *m_device->GetImmediateContext(), Assets(), *m_loader,
                                          ArrayView<const GuiFontName>(m_fonts.data(), u32(m_fonts.size())));
        m_gui->ResolveShaders();
        return *m_gui;
    }
    GuiAssetScope& Scope() {
        // The vector holds pointers, so a reference returned earlier stays good when a later call
        // makes the vector grow.
        m_scopes.push_back(GetScope().New<GuiAssetScope>(GetScope(), *m_gui));
        return *m_scopes.back();
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    // Layout units per back buffer pixel: 1 at a height of 1080 and 0.5 at 2160. Dividing a layout
    // size by it gives the size in pixels.
    float BackBufferScale() { return 1080.0f / float(m_device->GetBackBufferHeight()); }

    test::BlobFixture m_blobs;
    BlobLoader* m_loader = nullptr;
    std::vector<GuiFontName> m_fonts;
    GuiDevice* m_gui = nullptr;
    std::vector<GuiAssetScope*> m_scopes;
};

// Nuklear keeps a pointer to the nk_font in the user font's userdata. Null passes through, so a
// failed lookup can be asserted on the result.
const nk_font* Baked(const nk_user_font* f) { return f ? static_cast<const nk_font*>(f->userdata.ptr) : nullptr; }

// ---- Fonts ---------------------------------------------------------------------

TEST_F(GuiDeviceTest, AnEmptyListBakesTheBuiltInFaceAtEightLayoutUnits) {
    // Cleared before the device is built, so the counts below cover the bake alone.
    d3d11shim::ClearJournal();
    GuiDevice& gui = Make({});
    const nk_font* font = gui.m_fonts.DefaultFont();
    ASSERT_NE(font, nullptr);
    // info.height is the baked size in pixels, handle.height the size reported to the layout. The
    // two differ whenever the back buffer isn't 1080 high.
    EXPECT_FLOAT_EQ(font->info.height, 8.0f / BackBufferScale());
    EXPECT_FLOAT_EQ(font->handle.height, 8.0f);
    ASSERT_TRUE(gui.FontTexture().IsValid());
    EXPECT_STREQ(m_device->GetTextureInfo(gui.FontTexture()).name, "NuklearFontAtlas");
    // Glyphs and untextured shapes must share one texture id, so both are compared with the atlas.
    EXPECT_EQ(gui.m_fonts.NullTexture().texture.id, int(gui.FontTexture().Value()));
    EXPECT_EQ(font->texture.id, int(gui.FontTexture().Value()));
    // The atlas, the staging and the work texture; the staging level into
    // the work texture, its mips, the work texture into the atlas.
    EXPECT_EQ(JournalCount("CreateTexture2D"), 3);
    // The sum leaves open which of the two calls makes each copy; only the total matters.
    EXPECT_EQ(JournalCount("CopySubresourceRegion") + JournalCount("CopyResource"), 2);
    EXPECT_EQ(JournalCount("GenerateMips"), 1);
    // Only the atlas texture outlives the next frame.
    NextFrame(m_device);
    gui.DisposeGraphics(*m_device);
    // The handle is invalid at once, while the id count is checked only after another frame has
    // passed.
    EXPECT_FALSE(gui.FontTexture().IsValid());
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GuiDeviceTest, AMissingFirstFontIsLoggedAndTheNextFontsFirstSizeIsTheDefault) {
    test::LogCapture log;
    GuiDevice& gui = Make({Font("font/missing.ttf", {12}), Font("font/sans.ttf", {14, 30})});
    EXPECT_TRUE(log.Has("UiData file font/missing.ttf doesn't exist"));
    ASSERT_NE(gui.m_fonts.DefaultFont(), nullptr);
    // The last argument is the tolerance in size. Comparing addresses shows that the default is
    // the very font the lookup finds, not a second bake of it.
    EXPECT_EQ(&gui.m_fonts.DefaultFont()->handle, gui.m_fonts.FindFont("font/sans.ttf", 14, 1));
    EXPECT_EQ(gui.m_fonts.FindFont("font/missing.ttf", 12, 1), nullptr);
    EXPECT_FLOAT_EQ(gui.m_fonts.DefaultFont()->handle.height, 14.0f);
}

TEST_F(GuiDeviceTest, OnATallBackBufferFontsBakeAtMorePixelsAndReportLayoutUnits) {
    // Has to come before Make, since the bake takes its pixel size from the back buffer height: 24
    // / (1080 / 2160) = 48.
    ASSERT_TRUE(m_device->Resize(3840, 2160));
    GuiDevice& gui = Make({Font("font/sans.ttf", {24})});
    const nk_font* font = Baked(gui.m_fonts.FindFont("font/sans.ttf", 24, 1));
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->info.height, 48.0f);
    EXPECT_FLOAT_EQ(font->handle.height, 24.0f);
    // Measured in layout units too: half the pixels of the bake.
    const float w = font->handle.width(font->handle.userdata, font->handle.height, "Hello", 5);
    EXPECT_GT(w, 20.0f);
    EXPECT_LT(w, 24.0f * 5);
}

TEST_F(GuiDeviceTest, AScopeFindsTheNearestSizeWithinAQuarterOrFallsBackToTheDefault) {
    ASSERT_TRUE(m_device->Resize(1920, 1080));  // small sizes still bake at whole pixels
    Make({});
    struct Case {
        // The tolerance is a quarter of the requested size but at least 1, and the distance must
        // be below it. Asking for 20 allows less than 5, so 16 and 24 both qualify at 4. Asking
        // for 2 would allow only 0.5 without the minimum, and 2.9 is 0.9 away.
        std::vector<float> baked;
        float asked;
        int want;  // index of the baked size, -1 for the default font
    } cases[] = {
        {{16, 24}, 20, 0},  // both 4 away: the earlier
        {{16, 21}, 20, 1},
        {{26}, 20, -1},     // 6 is not below 5
        {{2.9f}, 2, 0},     // tolerance at least 1
    };
    for (const Case& c : cases) {
        // Each case has a scope of its own, so sizes baked for an earlier case can't be found.
        GuiAssetScope& scope = Scope();
        for (float s : c.baked) scope.LoadFont("font/serif.ttf", s);
        scope.FinishFontLoading(GetScope(), Context());
        // Starts after the bake, so only what the lookup itself logs is seen.
        test::LogCapture log;
        const nk_user_font* got = scope.GetFont("font/serif.ttf", c.asked);
        if (c.want < 0) {
            EXPECT_EQ(got, &m_gui->m_fonts.DefaultFont()->handle);
            EXPECT_TRUE(log.Has("Requested font font/serif.ttf size 20.000000 which wasn't pre-loaded"));
        } else {
            ASSERT_NE(got, nullptr);
            // The baked height tells which of the sizes was chosen, as the face is the same for
            // all of them.
            EXPECT_FLOAT_EQ(Baked(got)->info.height, c.baked[size_t(c.want)] / BackBufferScale());
            EXPECT_FALSE(log.Has("pre-loaded"));
        }
    }
}

TEST_F(GuiDeviceTest, FontRequestsSkipGlobalFontsAndRepeatedSizes) {
    Make({Font("font/sans.ttf", {20})});
    GuiAssetScope& scope = Scope();
    // The global font has size 20, not 21, but a difference of 1 is within the tolerance of 21 / 4
    // = 5.25, so no request is made.
    scope.LoadFont("font/sans.ttf", 21);  // the global atlas has it
    scope.LoadFont("font/serif.ttf", 20);
    scope.LoadFont("font/serif.ttf", 20);
    scope.LoadFont("font/serif.ttf", 24);
    // Requests are grouped by face: one entry for the serif font, holding 20 once and then 24.
    ASSERT_EQ(scope.Requests().size(), 1u);
    EXPECT_TRUE(scope.Requests()[0].name == "font/serif.ttf");
    ASSERT_EQ(scope.Requests()[0].sizes.size(), 2u);
    EXPECT_EQ(scope.Requests()[0].sizes[0], 20.0f);
    EXPECT_EQ(scope.Requests()[0].sizes[1], 24.0f);
    scope.FinishFontLoading(GetScope(), Context());
    EXPECT_TRUE(scope.Fonts().Texture().IsValid());
    // The scope never baked this face, so the lookup passes on to the global atlas. The 5 is the
    // tolerance for a size of 20.
    EXPECT_EQ(scope.GetFont("font/sans.ttf", 20), m_gui->m_fonts.FindFont("font/sans.ttf", 20, 5));
    {
        // Sizes can't be added once the atlas is baked. The call asserts and, as the check after
        // this block shows, leaves the request list as it was.
        test::ExpectAssertions expect;
        scope.LoadFont("font/serif.ttf", 30);
        EXPECT_TRUE(expect.Saw("!m_fonts->Loaded()"));
    }
    EXPECT_EQ(scope.Requests()[0].sizes.size(), 2u);

    GuiAssetScope& none = Scope();
    // With no requests the scope still counts as loaded, but no texture is made for it.
    none.FinishFontLoading(GetScope(), Context());
    EXPECT_TRUE(none.Fonts().Loaded());
    EXPECT_FALSE(none.Fonts().Texture().IsValid());
}

TEST_F(GuiDeviceTest, ADeferredBakeKeepsItsStagingPairUntilTheScopeIsDisposed) {
    Make({});
    // Lets the temporary textures of the global bake go first; otherwise they would be counted in
    // before and vanish during the test.
    NextFrame(m_device);
    const u32 before = m_device->NumLiveIds();
    GuiAssetScope& scope = Scope();
    scope.LoadFont("font/serif.ttf", 20);
    gx::GpuContext* deferred = m_device->AcquireDeferredContext();
    ASSERT_NE(deferred, nullptr);
    // Copies recorded on a deferred context run only when it is submitted. Freeing their sources
    // after one frame, as an immediate bake does, would leave the recorded commands without them.
    scope.FinishFontLoading(GetScope(), *deferred);
    deferred->Finish();
    NextFrame(m_device);
    // Submitted a frame later, the copies still find their sources.
    EXPECT_EQ(m_device->NumLiveIds(), before + 3);
    m_device->Submit(*deferred);
    // Disposal comes after Submit, when the copies no longer wait for the staging pair. One frame
    // later all three ids are gone.
    scope.DisposeGraphics(*m_device);
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

// ---- Images ------------------------------------------------------------------

TEST_F(GuiDeviceTest, APackImageAndItsUserTwinAreTwoEntriesWithTwoTextures) {
    GuiDevice& gui = Make({});
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/gui_twin.tga";
    WriteTinyImage(path);
    GuiAssetScope& scope = Scope();
    // The same text as a pack path and as a file path.
    const nk_image* pack = scope.LoadUiImage(*m_device, "img/red.tga");
    const nk_image* user = scope.LoadUserImage(*m_device, path.c_str());
    ASSERT_TRUE(pack && user);
    EXPECT_NE(pack->handle.id, user->handle.id);
    EXPECT_EQ(gui.m_textures.Size(), 2u);
    // The image handle carries the texture id, so it can be turned back into a TextureId. The
    // suffix in the debug name sets a user file apart from a pack image.
    EXPECT_STREQ(m_device->GetTextureInfo(TextureId(u16(user->handle.id))).name, (path + "[USER]").c_str());
    EXPECT_STREQ(m_device->GetTextureInfo(TextureId(u16(pack->handle.id))).name, "img/red.tga");
    // Nuklear takes a zero width and height as the whole texture, not a part of it.
    EXPECT_EQ(pack->w, 0);
    EXPECT_EQ(scope.LoadUserImage(*m_device, (dir + "/no such file.tga").c_str()), nullptr);
    std::remove(path.c_str());
    scope.DisposeGraphics(*m_device);
    EXPECT_EQ(scope.NumImages(), 0u);
    EXPECT_EQ(gui.m_textures.Size(), 0u) << "a failed load caches nothing";
}

TEST_F(GuiDeviceTest, AUserImageThatFailedLoadsOnceItsFileIsThere) {
    GuiDevice& gui = Make({});
    const std::string path = ::testing::TempDir() + "/gui_late.tga";
    // A file left by an earlier run would make the first load succeed.
    std::remove(path.c_str());
    GuiAssetScope& scope = Scope();
    test::LogCapture log;
    EXPECT_EQ(scope.LoadUserImage(*m_device, path.c_str()), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "a missing file is no fault of its own";
    EXPECT_EQ(gui.m_textures.Size(), 0u);
    WriteTinyImage(path);
    // Works only because the failure above left no entry; a cached null would be returned again
    // here.
    const nk_image* image = scope.LoadUserImage(*m_device, path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->handle.id, 0);
    std::remove(path.c_str());
}

TEST_F(GuiDeviceTest, UserImagesThatAreNoPictureFileAreRefusedAndLogged) {
    GuiDevice& gui = Make({});
    const std::string dir = ::testing::TempDir();
    const std::string huge = dir + "/gui_huge.tga";
    // Sparse: the size is what is refused, before any byte is read.
    WriteTinyImage(huge);
    // One byte over the limit is the smallest size to be refused. The file still starts with a
    // valid image, so its contents give no reason to refuse it.
    std::filesystem::resize_file(huge, kMaxGuiImageFileBytes + 1);
    const std::string folder = dir + "/gui_folder.tga";
    std::filesystem::create_directories(folder);
    const std::string junk = dir + "/gui_junk.png";
    std::ofstream(junk, std::ios::binary) << "nope";
    struct Case {
        std::string path;
        std::string line;  // "" when the decoder refuses it without a word
    } const cases[] = {{huge, "over the limit of " + std::to_string(kMaxGuiImageFileBytes)},
                       {folder, "Cannot read " + folder},
                       {junk, ""}};
    for (const Case& c : cases) {
        test::LogCapture log;
        // Goes to the cache directly, without a scope, so nothing but the cache's own count has to
        // be checked afterwards.
        EXPECT_EQ(gui.m_textures.LoadUserImage(*m_device, c.path.c_str()), nullptr) << c.path;
        if (!c.line.empty()) {
            EXPECT_TRUE(log.Has(c.line)) << c.path;
        }
        EXPECT_EQ(gui.m_textures.Size(), 0u) << c.path;
    }
    std::remove(huge.c_str());
    std::remove(junk.c_str());
    std::filesystem::remove(folder);
}

TEST_F(GuiDeviceTest, AnImageLoadedThreeTimesGoesWithTheThirdReleaseAndAFourthAsserts) {
    GuiDevice& gui = Make({});
    const nk_image* image = nullptr;
    // Each load of the same path adds a reference to the one entry, so the count stands at three.
    for (int i = 0; i < 3; ++i) image = gui.m_textures.LoadUiImage(*m_device, gui.UiData(), "img/red.tga");
    ASSERT_NE(image, nullptr);
    const TextureId id(u16(image->handle.id));
    // The third release removes the entry that image points to, so the fourth needs a copy made
    // while the entry was alive.
    const nk_image copy = *image;
    gui.m_textures.ReleaseImage(*m_device, image);
    gui.m_textures.ReleaseImage(*m_device, image);
    // After two of three releases the texture must still exist.
    EXPECT_FALSE(m_device->GetTextureInfo(id).name == nullptr);
    EXPECT_EQ(gui.m_textures.Size(), 1u);
    gui.m_textures.ReleaseImage(*m_device, image);
    EXPECT_EQ(gui.m_textures.Size(), 0u);
    NextFrame(m_device);
    EXPECT_EQ(m_device->GetTextureInfo(id).name, nullptr);
    test::ExpectAssertions expect;
    // The copy still has its old id, but no entry matches it any more, so the release asserts.
    gui.m_textures.ReleaseImage(*m_device, &copy);
    EXPECT_TRUE(expect.Saw("!img || !img->handle.ptr"));
}

TEST_F(GuiDeviceTest, AMissingOrDamagedImageGivesNullEveryTimeAndLeavesNoEntry) {
    GuiDevice& gui = Make({});
    for (const char* path : {"img/none.tga", "img/junk.png"}) {
        // The second attempt shows that a failure isn't remembered: it has to return null again
        // and, for the missing file, log again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            test::LogCapture log;
            EXPECT_EQ(gui.m_textures.LoadUiImage(*m_device, gui.UiData(), path), nullptr);
            // Both sides are booleans: the message must appear for the missing path and must not
            // appear for the damaged file, which does exist.
            EXPECT_EQ(log.Has("UiData file img/none.tga doesn't exist"), std::string(path) == "img/none.tga");
        }
    }
    EXPECT_EQ(gui.m_textures.Size(), 0u);
    test::LogCapture log;
    gui.DisposeGraphics(*m_device);
    EXPECT_FALSE(log.Has("GUI textures leaked!"));
    // Keeps TearDown from disposing the device again.
    m_gui = nullptr;  // disposed
}

TEST_F(GuiDeviceTest, EarlyHandlesStayPutWhileHundredsOfImagesArrive) {
    GuiDevice& gui = Make({});
    const nk_image* early = gui.m_textures.LoadUiImage(*m_device, gui.UiData(), "img/red.tga");
    ASSERT_NE(early, nullptr);
    const int id = early->handle.id;
    {
        test::LogCapture quiet;
        char path[32];
        // The names differ on each pass and none is in the pack, so the cache is asked for 500
        // separate keys while early is held.
        for (int i = 0; i < 500; ++i) {
            std::snprintf(path, sizeof(path), "img/none%d.tga", i);
            gui.m_textures.LoadUiImage(*m_device, gui.UiData(), path);
        }
    }
    // The same address must come back, since callers keep the nk_image pointer itself. This call
    // also adds a second reference, which is why two releases follow.
    EXPECT_EQ(gui.m_textures.LoadUiImage(*m_device, gui.UiData(), "img/red.tga"), early);
    EXPECT_EQ(early->handle.id, id);
    gui.m_textures.ReleaseImage(*m_device, early);
    gui.m_textures.ReleaseImage(*m_device, early);
    test::LogCapture log;
    gui.DisposeGraphics(*m_device);
    m_gui = nullptr;
}

}  // namespace
}  // namespace tavik
