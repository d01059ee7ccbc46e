// The markup render interface: recording into a frame's draw list (capacity,
// shared storage, translation, textures), submission as the stand-in sees
// it (uploads, constants, skipped renders, mips) and texture bookkeeping.
#include "markup_render_fixture.h"
#include "rocket_fixture.h"
#include "support/harness.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/render_pass.h"

namespace tavik::test {
namespace {

class MarkupRenderTest : public MarkupRenderFixture {};

// Two renders go into one list, which shows that the limits apply to the list's running total and
// not to each render.
TEST_F(MarkupRenderTest, ListHoldsJustUnderItsCapacity) {
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    constexpr int kMax = int(RocketRenderInterface::kMaxVertices);
    // Vertices: the list holds 40,959 in all; one more is refused.
    MarkupDrawData* first = Record(scratch, list, m_target, false, [](RocketRenderInterface& r) {
        Geometry(r, 40000, {0, 1, 2});
    });
    MarkupDrawData* second = Record(scratch, list, m_target, false, [](RocketRenderInterface& r) {
        // Adds 959 vertices to the 40,000 already there, which makes 40,959, one below
        // kMaxVertices.
        Geometry(r, kMax - 1 - 40000, {0, 1, 2});
        // Made after the draw that has to pass, so what it sees comes from the refused one.
        ExpectAssertions expect;
        Geometry(r, 1, {0, 0, 0});
        EXPECT_TRUE(expect.Saw("false"));
    });
    // The refused draw leaves no trace: one item per render, and 3 + 3 = 6 indices.
    EXPECT_EQ(first->numItems, 1u);
    EXPECT_EQ(second->numItems, 1u);
    EXPECT_EQ(list.m_vertices.count, u32(kMax - 1));
    EXPECT_EQ(list.m_indices.count, 6u);

    // Indices: strictly below 61,440 as well (whole triangles: 61,437).
    MarkupDrawList indices(m_device);
    Record(scratch, indices, m_target, false, [](RocketRenderInterface& r) {
        // 61,434 indices, all zero since just their number matters here. Three more give 61,437,
        // and another three would reach 61,440, which is already too many.
        Geometry(r, 3, std::vector<int>(RocketRenderInterface::kMaxIndices - 6, 0));
        Geometry(r, 3, {0, 1, 2});
        ExpectAssertions expect;
        Geometry(r, 3, {0, 1, 2});
        EXPECT_EQ(expect.Expressions(), std::vector<std::string>{"false"});
    });
    EXPECT_EQ(indices.m_indices.count, RocketRenderInterface::kMaxIndices - 3);
    EXPECT_EQ(indices.NumDrawData(), 1u);
    EXPECT_EQ(indices.DrawData(0)->numItems, 2u);
}

TEST_F(MarkupRenderTest, RendersShareTheListsStorageAndTranslateOnTheCpu) {
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    Record(scratch, list, m_target, true, [](RocketRenderInterface& r) { Geometry(r, 4, {0, 1, 2, 0, 2, 3}); });
    // Taken between the two renders, so the comparison below shows that the second one appended to
    // the same block instead of moving it.
    const Rocket::Core::Vertex* storage = list.m_vertices.data;
    MarkupDrawData* second = Record(scratch, list, m_target, false, [](RocketRenderInterface& r) {
        Geometry(r, 3, {2, 1, 0}, 0, {10, 20});
    });
    EXPECT_EQ(list.m_vertices.data, storage);
    ASSERT_EQ(second->numItems, 1u);
    // The first render left 4 vertices and 6 indices, so the second starts at exactly those
    // offsets.
    const gx::internal::DrawIndexed args = second->items[0]->Indexed();
    EXPECT_EQ(args.linear.VbOffset(), 4u);  // the first render's vertex count
    EXPECT_EQ(args.ibOffset, 6u);
    EXPECT_EQ(args.linear.Count(), 3u);
    EXPECT_STREQ(second->items[0]->name, "geo");
    // Indices count from the draw's own first vertex and the vertex offset of 4 is added when
    // drawing. Rebasing them here as well would apply the offset twice.
    EXPECT_EQ(list.m_indices.data[6], 2u);  // as given, not rebased
    EXPECT_EQ(list.m_indices.data[8], 0u);
    // Entry 5 is vertex 1 of the second render: (1, 2) moved by (10, 20) gives (11, 22).
    EXPECT_EQ(list.m_vertices.data[5].position.x, 11.0f);
    EXPECT_EQ(list.m_vertices.data[5].position.y, 22.0f);
    EXPECT_EQ(second->constants[0], 1.0f / kW);
    EXPECT_EQ(second->constants[1], 1.0f / kH);
    // A null clear pointer means the target is kept. The first render asked for a clear and so has
    // one.
    EXPECT_EQ(second->clear, nullptr);
    EXPECT_NE(list.DrawData(0)->clear, nullptr);
    EXPECT_STREQ(second->stage->name, "Markup");
    EXPECT_EQ(second->stage->targets[0], m_target);
}

// Geometry libRocket sends while no render is open, or before the shader
// pack, has no pass or technique to compile against: nothing is recorded.
TEST_F(MarkupRenderTest, GeometryOutsideARenderOrBeforeTheShadersIsDropped) {
    // This interface has its shaders but no open frame, the first of the two cases.
    RocketRenderInterface& r = Render();
    LogCapture log;
    Geometry(r, 3, {0, 1, 2});
    Geometry(r, 3, {0, 1, 2});
    // Both draws are counted but logged once, so geometry sent repeatedly outside a frame does not
    // flood the log.
    EXPECT_EQ(r.m_droppedGeometry, 2u);
    EXPECT_EQ(log.Count("is dropped"), 1);

    // The second case: InitState and ResolveShaders are not called, so a frame is open but there
    // is no technique to draw with. It is not installed in libRocket either.
    auto* bare = GetScope().New<RocketRenderInterface>(GetScope(), m_device, nullptr, 1u);
    Scope& scratch = Scratch();
    MarkupDrawData data = {};
    MarkupDrawList list(m_device);
    bare->BeginFrame(scratch, data, m_target, kW, kH, true, nullptr, &list.m_vertices, &list.m_indices);
    Geometry(*bare, 3, {0, 1, 2});
    bare->EndFrame(scratch, data, &list.m_vertices, &list.m_indices);
    EXPECT_EQ(data.numItems, 0u);
    EXPECT_EQ(list.m_vertices.count, 0u);
}

TEST_F(MarkupRenderTest, SubmissionUploadsOnceAndDrawsInListOrder) {
    const TextureId second = Target("second");
    const TextureId glyphs = m_device->CreateTexture(nullptr, {"glyphs"}, gx::TextureFlags::GpuRead, 4, 4, 1, 1,
                                                     gx::TextureFormat::RGBA8);
    // Created without Target(), so it has to be registered by hand for TearDown to release it.
    m_textures.push_back(glyphs);
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    Record(scratch, list, m_target, true, [&](RocketRenderInterface& r) {
        Geometry(r, 3, {0, 1, 2});
        // A texture handle is the texture id's value. The default of 0 in Geometry stands for no
        // texture.
        Geometry(r, 3, {0, 1, 2}, Rocket::Core::TextureHandle(glyphs.Value()));
    });
    Record(scratch, list, second, true, [](RocketRenderInterface&) {});  // nothing drawn: skipped
    Record(scratch, list, second, false, [](RocketRenderInterface& r) { Geometry(r, 3, {0, 1, 2}); });

    ClearJournals();
    DeferredGuiSubmit(Context(), list);
    // One map each for vertices and indices, plus one for the constants of each of the two renders
    // that drew: 4. The empty render adds none.
    EXPECT_EQ(JournalCount("Map"), 2 + 2);  // the vertices and indices, the constants per pass
    // The first render's clear. The empty one asked for a clear too but is skipped, and the third
    // did not ask.
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 1);
    const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 3u);
    const auto px = d3d11shim::Stage::Pixel;
    // Without a texture: the untextured program, which reads no texture.
    EXPECT_EQ(ResourceAt(draws[0], 0, px), nullptr);
    EXPECT_EQ(ResourceAt(draws[1], 0, px), Native(glyphs));
    EXPECT_NE(draws[0].shaders[size_t(px)], draws[1].shaders[size_t(px)]);
    // The first and last draws come from different renders yet share the untextured pixel shader,
    // while the textured one between them has its own.
    EXPECT_EQ(draws[0].shaders[size_t(px)], draws[2].shaders[size_t(px)]);
    EXPECT_EQ(draws[0].args[0], 3u);
    // The second draw of the first render follows its 3 indices and 3 vertices, so both offsets
    // are 3.
    EXPECT_EQ(draws[1].args[1], 3u);  // first index
    EXPECT_EQ(draws[1].args[2], 3u);  // base vertex
    // Read from the last draw, whose render has its own constants. The size is asserted first
    // because ConstantsAt returns an empty vector when it finds nothing.
    const std::vector<float> constants = ConstantsAt(draws[2], 2, d3d11shim::Stage::Vertex);
    ASSERT_GE(constants.size(), 4u);
    EXPECT_EQ(constants[0], 1.0f / kW);
    EXPECT_EQ(constants[1], 1.0f / kH);
    EXPECT_EQ(constants[2], 0.0f);
    EXPECT_EQ(draws[0].renderTargets[0] != nullptr, true);
    EXPECT_NE(draws[0].renderTargets[0], draws[2].renderTargets[0]);

    // A list nobody rendered into uploads nothing.
    MarkupDrawList empty(m_device);
    // Cleared again so that the counts below belong to the empty list alone.
    ClearJournals();
    DeferredGuiSubmit(Context(), empty);
    EXPECT_EQ(JournalCount("Map"), 0);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

// A target whose clear was asked for but that drew nothing keeps its
// contents: its draw data has no items and is skipped whole.
TEST_F(MarkupRenderTest, ARenderWithoutGeometryLeavesItsTargetAlone) {
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    MarkupDrawData* data = Record(scratch, list, m_target, true, [](RocketRenderInterface&) {});
    EXPECT_EQ(data->numItems, 0u);
    // Counting clears would miss a write made through some other call, so the resource's write
    // generation is compared as well.
    const u64 before = d3d11shim::WriteGeneration(static_cast<ID3D11Resource*>(Native(m_target)));
    ClearJournals();
    DeferredGuiSubmit(Context(), list);
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 0);
    EXPECT_EQ(d3d11shim::WriteGeneration(static_cast<ID3D11Resource*>(Native(m_target))), before);
}

TEST_F(MarkupRenderTest, MipsOfEveryMipTargetInOneCall) {
    // Three levels: 64 x 32, 32 x 16 and 16 x 8.
    const TextureId a = Target("a", gx::TextureFlags::GenerateMips | gx::TextureFlags::MipMapped, 3);
    const TextureId b = Target("b", gx::TextureFlags::GenerateMips | gx::TextureFlags::MipMapped, 3);
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    // The target with a single mip sits between the two others, so mips generated straight after a
    // pass would show up as a different order.
    for (TextureId t : {a, m_target, b})
        Record(scratch, list, t, true, [](RocketRenderInterface& r) { Geometry(r, 3, {0, 1, 2}); });
    ClearJournals();
    DeferredGuiSubmit(Context(), list);
    // The mips come after every pass, for the two mip targets only.
    const std::vector<std::string> journal = d3d11shim::Journal();
    // Keeps the two calls whose order matters, so uploads and state changes in the journal do not
    // affect the comparison.
    std::vector<std::string> order;
    for (const std::string& call : journal)
        if (call == "GenerateMips" || call == "DrawIndexed") order.push_back(call);
    EXPECT_EQ(order, (std::vector<std::string>{"DrawIndexed", "DrawIndexed", "DrawIndexed", "GenerateMips",
                                               "GenerateMips"}));
}

TEST_F(MarkupRenderTest, CompiledGeometryDrawsLikeDirectGeometry) {
    Scope& scratch = Scratch();
    MarkupDrawList list(m_device);
    RocketRenderInterface& r = Render();
    std::vector<Rocket::Core::Vertex> v(4);
    v[2].position = {1, 1};
    int indices[] = {0, 1, 2, 2, 3, 0};
    const Rocket::Core::CompiledGeometryHandle handle = r.CompileGeometry(v.data(), 4, indices, 6, 0);
    ASSERT_NE(handle, 0u);
    v[2].position = {9, 9};  // the handle keeps its own copy
    MarkupDrawData* data = Record(scratch, list, m_target, false, [&](RocketRenderInterface& ri) {
        // The translation belongs to the draw, not to the handle: vertex 2 at (1, 1) moved by (5,
        // 6) is stored as (6, 7), and the second draw starts again from (1, 1).
        ri.RenderCompiledGeometry(handle, {5, 6});
        ri.RenderCompiledGeometry(handle, {0, 0});
    });
    // Released before the list is read, so the checks below also show that recorded vertices do
    // not depend on the handle.
    r.ReleaseCompiledGeometry(handle);
    ASSERT_EQ(data->numItems, 2u);
    EXPECT_EQ(list.m_vertices.data[2].position.x, 6.0f);
    EXPECT_EQ(list.m_vertices.data[2].position.y, 7.0f);
    // Each draw of the handle appends its own copy of the 4 vertices, so the second one begins at
    // vertex 4.
    EXPECT_EQ(data->items[1]->Indexed().linear.VbOffset(), 4u);
    EXPECT_EQ(data->items[1]->Indexed().linear.Count(), 6u);
}

// An uncompressed 32-bit TGA of w x h texels of one colour.
std::string TgaImage(u8 w, u8 h, const u8 (&bgra)[4]) {
    // The 18-byte header starts as zeroes, which leaves the high bytes of both 16-bit sizes at 0.
    // A 3 x 2 image comes to 18 + 6 * 4 = 42 bytes.
    std::string file(18, '\0');
    file[2] = 2;  // true colour
    file[12] = char(w);
    file[14] = char(h);
    file[16] = 32;
    file[17] = 8;
    for (int i = 0; i < w * h; ++i) file.append(reinterpret_cast<const char*>(bgra), 4);
    return file;
}

TEST_F(MarkupRenderTest, TexturesFromImagesAndBytesAreTrackedUntilReleased) {
    RocketMemoryFiles files;
    // TGA stores blue first, so red is the third byte.
    const u8 red[4] = {0, 0, 255, 255};
    files.files["img/red.tga"] = TgaImage(3, 2, red);
    files.files["img/broken.tga"] = "not an image";
    // A bare header claiming 8192 x 8192 texels: refused, not decoded from nothing.
    std::string huge = TgaImage(0, 0, red);
    // These are the high bytes of width and height, and the low ones are 0: 0x2000 is 8192.
    huge[13] = huge[15] = 0x20;
    files.files["img/huge.tga"] = huge;
    Rocket::Core::SetFileInterface(&files);
    RocketRenderInterface& r = Render();
    // Counted after Render(), so the interface's own buffers are already included and the
    // differences below come from textures.
    const u32 live = m_device->NumLiveIds();

    struct Case {
        const char* source;
        bool made;
    };
    const Case cases[] = {
        {"img/red.tga", true}, {"img/broken.tga", false}, {"img/huge.tga", false}, {"img/missing.tga", false}};
    Rocket::Core::TextureHandle image = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Rocket::Core::TextureHandle handle = 0;
        Rocket::Core::Vector2i size;
        EXPECT_EQ(r.LoadTexture(handle, size, c.source), c.made);
        if (!c.made) continue;
        image = handle;
        EXPECT_EQ(size.x, 3);
        EXPECT_EQ(size.y, 2);
        // The handle holds the texture id in its low 16 bits.
        const gx::TextureInfo info = m_device->GetTextureInfo(TextureId(u16(handle)));
        EXPECT_STREQ(info.name, c.source);
        EXPECT_EQ(info.width, 3u);
        auto name = r.m_textureNames.find(u32(handle));
        ASSERT_NE(name, r.m_textureNames.end());
        EXPECT_STREQ(name->second.c_str(), c.source);
    }
    // The file interface is a local of this test, so libRocket has to let go of it before it is
    // destroyed.
    Rocket::Core::SetFileInterface(nullptr);
    // 2 x 2 texels of 4 bytes each.
    const u8 bytes[16] = {};
    Rocket::Core::TextureHandle generated = 0;
    EXPECT_TRUE(r.GenerateTexture(generated, bytes, {2, 2}));
    EXPECT_STREQ(m_device->GetTextureInfo(TextureId(u16(generated))).name, "RocketTexture");
    EXPECT_EQ(r.m_liveTextures.size(), 2u);
    // The one good image and the generated texture. The three failed loads left no ids behind.
    EXPECT_EQ(m_device->NumLiveIds(), live + 2);

    LogCapture log;
    r.ReleaseTexture(image);
    // The second release is reported and frees nothing, so the count below drops by one and not by
    // two.
    r.ReleaseTexture(image);
    EXPECT_EQ(log.Count("Double released a Rocket texture???"), 1);
    // Empty although the generated texture is still alive: names are kept for loaded images, not
    // for generated textures.
    EXPECT_TRUE(r.m_textureNames.empty());
    EXPECT_EQ(m_device->NumLiveIds(), live + 1);

    // What libRocket never gave back goes with the interface, reported.
    Rocket::Core::SetRenderInterface(nullptr);
    // Uninstalled first, so libRocket does not keep an interface that is gone. Nulling m_render
    // then stops TearDown from touching it.
    GetScope().Delete(m_render);
    m_render = nullptr;
    EXPECT_EQ(log.Count("libRocket leaked 1 textures. Cleaning up..."), 1);
    // From live + 1, the leaked texture brings the count to live, and the interface's three
    // resources bring it to live - 3.
    EXPECT_EQ(m_device->NumLiveIds(), live - 3);  // its two buffers and constants went too
}

}  // namespace
}  // namespace tavik::test
