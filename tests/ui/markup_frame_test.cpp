// A frame of markup from end to end: the sample page of "uidata" in a
// deferred context, written through a markup cache, recorded into a frame's
// draw list in the "Scratch" scope and submitted; then everything is torn
// down and nothing is left behind.
#include <fstream>
#include <sstream>

#include "blob/blob_support.h"
#include "markup_render_fixture.h"
#include "support/harness.h"
#include "tavik/core/timer/timer.h"
#include "tavik/ui/markup_document.h"
#include "ui/markup_cache.h"

namespace tavik::test {
namespace {

std::vector<u8> MarkupFrameFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

class MarkupFrameTest : public MarkupRenderFixture {
protected:
    void TearDown() override {
        MarkupRenderFixture::TearDown();  // the services first, then the loader they used
        m_blobs.Destroy();
    }
    BlobLoader& Blobs(const content::Content& c) {
        EXPECT_TRUE(m_blobs.Write(c, true));
        BlobLoader& loader = m_blobs.Make(Form(true));
        EXPECT_EQ(BlobFixture::PrepareAll(loader), 2);
        return loader;
    }
    // One frame: the context recorded into a fresh list and submitted. The
    // draws on the textures libRocket made (the glyphs of each face and size),
    // and the list's vertex count.
    std::pair<int, u32> Frame(MarkupDeferredContext& context, TextureId target, const RocketRenderInterface& r) {
        Scope& scratch = Scratch();
        MarkupDrawList* list = scratch.New<MarkupDrawList>(m_device);
        context.Render(scratch, *list, target, kPageW, kPageH, true);
        EXPECT_FALSE(r.m_liveTextures.empty());
        ClearJournals();
        DeferredGuiSubmit(Context(), *list);
        int onTexture = 0;
        for (const d3d11shim::DrawRecord& draw : d3d11shim::DrawJournal())
            for (u16 id : r.m_liveTextures)
                onTexture += ResourceAt(draw, 0, d3d11shim::Stage::Pixel) == Native(TextureId(id));
        return {onTexture, list->m_vertices.count};
    }

    static constexpr u32 kPageW = 400, kPageH = 240;
    BlobFixture m_blobs;
};

TEST_F(MarkupFrameTest, TheSamplePageFromTheCacheToTheTarget) {
    const std::vector<u8> face = MarkupFrameFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (face.empty()) GTEST_SKIP() << "no DejaVu face on this machine";
    const std::string source = TAVIK_UIDATA_SOURCE;
    content::Content c;
    c.packs.push_back({"uidata",
                       {{"ui/sample.rml", MarkupFrameFile(source + "/ui/sample.rml")},
                        {"ui/sample.rcss", MarkupFrameFile(source + "/ui/sample.rcss")},
                        {"font/Viga-Regular.otf", face}}});
    BlobLoader& blobs = Blobs(c);
    const TextureId target = m_device->CreateTexture(nullptr, {"page"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                                                     kPageW, kPageH, 1, 1, gx::TextureFormat::RGBA8);
    m_textures.push_back(target);
    const u32 live = m_device->NumLiveIds();
    LogCapture log;

    Timer* timer = Timer::New(GetScope());
    auto* system = GetScope().New<RocketSystem>(GetScope(), *timer, blobs, *m_device, Assets(), TaskSection::FromMask(1));
    // The test hands the packs over itself: its asset scope never loads.
    system->m_renderInterface.InitState();
    system->m_renderInterface.ResolveShaders(*m_info);
    system->LoadUiData(blobs);
    MarkupDeferredContext* context = MarkupDeferredContext::New(GetScope(), kPageW, kPageH, "Sample");
    MarkupDocument* doc = context->LoadDocument("ui/sample.rml");
    ASSERT_NE(doc, nullptr);
    context->Update();

    const std::pair<int, u32> first = Frame(*context, target, system->m_renderInterface);
    EXPECT_GT(first.first, 0);
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 1);

    // A longer item text through the cache: one glyph more on the next frame;
    // a repeat changes nothing.
    MarkupCache cache;
    cache.Bind(doc);
    EXPECT_TRUE(cache.SetText("start", "Starts"));
    EXPECT_FALSE(cache.SetText("start", "Starts"));
    context->Update();
    const std::pair<int, u32> second = Frame(*context, target, system->m_renderInterface);
    EXPECT_EQ(second.second, first.second + 4);
    EXPECT_GE(second.first, first.first);

    context->UnloadDocument(doc);
    context->Update();
    GetScope().Delete(context);
    GetScope().Delete(system);
    EXPECT_FALSE(log.Has("Leak detected"));
    EXPECT_FALSE(log.Has("libRocket leaked"));
    EXPECT_EQ(m_device->NumLiveIds(), live);
}

}  // namespace
}  // namespace tavik::test
