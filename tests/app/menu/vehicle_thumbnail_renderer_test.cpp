// Part pictures: the camera fitted to a part's sphere and its slots, the
// images written per size (decoded back), the walk through the catalogue on
// the game side and the render side's states on the Direct3D 11 stand-in,
// and synthetic part models streamed and drawn through the pipe "Thumbs".
#include "menu/vehicle_thumbnail_renderer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_model_rig.h"
#include "gx/gx_fixture.h"
#include "render/game_render_pipe.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_device.h"
#include "thread/support.h"
#include "vehicle/vehicle_parts.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace tavik::test {
namespace {

constexpr float kThumbPi = 3.14159265358979f;

TEST(ThumbnailCamera, ARadiusOneSphereIsSeenAtThirtyDegreesFromFourUnits) {
    // At distance 4 a sphere of radius 1 covers a half angle of asin(1/4), about 14.5 degrees,
    // which just fits into the 15 degrees on each side of the view.
    const thumbnail::Fit fit = thumbnail::FitSphere(1.0f);
    EXPECT_FLOAT_EQ(fit.m, 3.0f);
    EXPECT_NEAR(fit.fovY, kThumbPi / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(fit.shadowDistance, 3.3f);
    // The centre lies off the origin, so an eye placed relative to the origin would fail the
    // distance check below.
    const thumbnail::Camera camera = thumbnail::Place({2, 0, 0, 1}, fit, {1, 1, 1});
    const TVec4<float> e = camera.eye;
    EXPECT_NEAR(std::sqrt((e.x - 2) * (e.x - 2) + e.y * e.y + e.z * e.z), 4.0f, 1e-5f);
    // Equal parts in the direction give equal offsets, 4 / sqrt(3) or about 2.31 along each axis.
    // The distance stays 4, so the length of the direction does not count.
    EXPECT_NEAR(e.x - 2, e.y, 1e-6f);
    // The matrix is used with row vectors: the w column is 0, 0, 0, 1 and the translation sits in
    // the last row.
    for (u32 row = 0; row < 3; ++row) EXPECT_EQ(camera.camera.rows[row].w, 0.0f) << row;
    EXPECT_EQ(camera.camera.rows[3].w, 1.0f);

    // The view takes the centre straight ahead and mirrors camera x.
    const TVec4<float> c = TransformVec4(camera.view, {2, 0, 0, 1});
    EXPECT_NEAR(c.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.y, 0.0f, 1e-5f);
    // Checks the distance along the axis and leaves open which sign of z lies ahead.
    EXPECT_NEAR(std::fabs(c.z), 4.0f, 1e-5f);
    const Mat4 unmirrored = InverseRigid(camera.camera);
    for (u32 row = 0; row < 4; ++row) {
        // With row vectors the x parts of the four rows make up the resulting x, so negating them
        // mirrors the picture and leaves y alone.
        EXPECT_NEAR(camera.view.rows[row].x, -unmirrored.rows[row].x, 1e-6f) << row;
        EXPECT_NEAR(camera.view.rows[row].y, unmirrored.rows[row].y, 1e-6f) << row;
    }

    const thumbnail::Fit big = thumbnail::FitSphere(4.0f);
    // 4 * (4 + 1) = 20.
    EXPECT_FLOAT_EQ(big.m, 20.0f) << "r (r + 1) beyond radius 2";
    EXPECT_FLOAT_EQ(thumbnail::FitSphere(0.0f).m, 3.0f) << "no bounds: framed as radius 1";
}

TEST(ThumbnailCamera, TheSlotsChooseTheDirection) {
    using C = CarConfig;
    const struct {
        // A NumOf value means the part has no slot of that kind.
        u32 body, corner;
        TVec3<float> d;
    } cases[] = {
        {C::Chassis, C::CornerPartModel_NumOf, {1, 1, 1}},
        {C::BodyPartModel_NumOf, C::Hub, {-1, 1, -1}},
        {C::BodyPartModel_NumOf, C::Swingarm, {-1, 1, -1}},
        {C::BodyPartModel_NumOf, C::Tyre, {1, 1, 1}},
        {C::Wings, C::CornerPartModel_NumOf, {-1, 0.5f, -1}},
        {C::CapBack, C::CornerPartModel_NumOf, {-1, 0.5f, -1}},
        {C::Boost, C::CornerPartModel_NumOf, {-1, 0.5f, -1}},
        {C::BodyAddonBottom, C::CornerPartModel_NumOf, {1, -1, -1}},
        {C::Kers, C::CornerPartModel_NumOf, {1, -1, -1}},
        {C::Wings, C::Hub, {-1, 1, -1}},  // the corner slot wins
    };
    for (const auto& c : cases) {
        const TVec3<float> d = thumbnail::ViewDirection(c.body, c.corner);
        // Put into vectors so that one comparison covers the three components and prints them on a
        // mismatch.
        EXPECT_EQ((std::vector<float>{d.x, d.y, d.z}), (std::vector<float>{c.d.x, c.d.y, c.d.z}))
            << c.body << "/" << c.corner;
    }
}

// A working folder two levels below a temporary root, whose
// "cdn/part_img" receives the pictures.
struct ThumbFolder {
    // Changes the working folder of the whole process, because the pictures are written relative
    // to it. Leave must be called afterwards, even if Enter stopped halfway.
    void Enter() {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        // Kept before anything else is made, so that Leave can always find the way back.
        m_cwd = cwd;
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/thumbXXXXXX");
        // Fills in the X characters in place, so the string holds the real path afterwards. The
        // root is stored only on success, which keeps Leave from deleting a folder that was never
        // made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Parents come before their children, since mkdir makes one level at a time.
        for (const char* dir : {"/a", "/a/b", "/cdn", "/cdn/part_img"})
            ASSERT_EQ(mkdir((m_root + dir).c_str(), 0700), 0) << dir;
        ASSERT_EQ(chdir((m_root + "/a/b").c_str()), 0);
    }
    void Leave() {
        // Steps out of the tree before it is deleted. An empty string means Enter did not get that
        // far.
        if (!m_cwd.empty()) {
            EXPECT_EQ(chdir(m_cwd.c_str()), 0);
        }
        if (!m_root.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0);
        }
    }
    // Id 77 at width 8 as "png" gives <root>/cdn/part_img/77_8.png.
    std::string Picture(s64 id, u32 width, const char* ext) const {
        return m_root + "/cdn/part_img/" + std::to_string(id) + "_" + std::to_string(width) + "." + ext;
    }

    std::string m_cwd;
    std::string m_root;
};

// True if the file exists, decodes and has the given size. A missing file gives false, so the
// tests also use it to show that nothing was written.
bool ThumbDecodes(const std::string& path, int width, int height, std::vector<u8>* rgba = nullptr) {
    int w = 0, h = 0, n = 0;
    // Asks for four channels whatever the file holds, so JPEG pixels can be indexed like PNG ones;
    // n receives the file's own count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    // Copied before the decoder's buffer is freed, and filled even if the size turns out wrong.
    if (rgba) rgba->assign(data, data + size_t(w) * h * 4);
    stbi_image_free(data);
    return w == width && h == height;
}

class ThumbnailFolder : public ::testing::Test {
protected:
    void SetUp() override { m_folder.Enter(); }
    void TearDown() override { m_folder.Leave(); }
    std::string Picture(s64 id, u32 width, const char* ext) const { return m_folder.Picture(id, width, ext); }
    ThumbFolder m_folder;
};

TEST_F(ThumbnailFolder, ThePngHonoursThePitchAndTheJpegGetsPackedRows) {
    const u32 width = 8, height = 4;
    // A row has 32 bytes of pixels: once packed, once with 12 bytes of padding for a pitch of 44.
    for (const u32 pitch : {width * 4, width * 4 + 12}) {
        SCOPED_TRACE(pitch);
        std::vector<u8> pixels(size_t(pitch) * height, 0xEE);  // the padding shows if it is read
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                u8* p = &pixels[size_t(y) * pitch + x * 4];
                // A gentle slope, red 100 to 128 and green 80 to 104, which JPEG keeps closely.
                // Padding read as a pixel would put 238 where blue is 40, far outside the
                // tolerance.
                p[0] = u8(100 + x * 4), p[1] = u8(80 + y * 8), p[2] = 40, p[3] = 255;
            }
        // Both passes write the same two files, so the second pass replaces the pictures of the
        // first.
        thumbnail::WriteLevel(77, pixels.data(), width, height, pitch);
        std::vector<u8> png, jpg;
        ASSERT_TRUE(ThumbDecodes(Picture(77, width, "png"), 8, 4, &png));
        ASSERT_TRUE(ThumbDecodes(Picture(77, width, "jpg"), 8, 4, &jpg));
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u8* want = &pixels[size_t(y) * pitch + x * 4];
                const u8* got = &png[(size_t(y) * width + x) * 4];
                // PNG is lossless, so the pixels must match exactly, alpha included.
                EXPECT_EQ(std::vector<u8>(got, got + 4), std::vector<u8>(want, want + 4)) << x << "," << y;
                const u8* lossy = &jpg[(size_t(y) * width + x) * 4];
                // JPEG is lossy and has no alpha, so three channels are compared with some slack.
                for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(lossy[k], want[k], 24) << x << "," << y << " " << k;
            }
    }
    // No folder to write into: skipped without a message.
    ASSERT_EQ(std::system(("rm -rf '" + m_folder.m_root + "/cdn'").c_str()), 0);
    const std::vector<u8> one(4, 1);
    // The call must simply return; the check after it shows that no file appeared.
    thumbnail::WriteLevel(78, one.data(), 1, 1, 4);
    EXPECT_FALSE(ThumbDecodes(Picture(78, 1, "png"), 1, 1));
}

// ---- The walk through the catalogue --------------------------------------------

std::vector<VehiclePartDef> ThumbParts(const std::vector<u32>& ids) {
    // The parts differ in their ids alone; a test that streams models sets the asset names and
    // slots itself.
    std::vector<VehiclePartDef> parts(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        parts[i].m_itemDefId = ids[i];
        parts[i].m_modelAsset = "part";
    }
    return parts;
}

// Runs the renderer without a pipe, which leaves its walk, its states and its readbacks to be
// tested by setting states by hand.
class ThumbnailRenderer : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_folder.Enter();
    }
    void TearDown() override {
        // The graphics objects go first, while the renderer in the scope and the device of the
        // base still exist. Unwinding the scope then ends the renderer.
        if (m_renderer) m_renderer->ReleaseGraphics(*m_device);
        m_scope.Unwind();
        m_folder.Leave();
        GxFixture::TearDown();
    }
    VehicleThumbnailRenderer& Renderer(s64 startId) {
        // The null settings leave out the pipe. The fixture remembers one renderer for the
        // teardown, so call this once per test.
        m_renderer = m_scope.New<VehicleThumbnailRenderer>(m_scope, *m_device, startId, nullptr);
        return *m_renderer;
    }
    std::string Picture(s64 id, u32 width, const char* ext) const { return m_folder.Picture(id, width, ext); }

    ThumbFolder m_folder;
    // The order of these members matters: the allocator works in the block and the scope on the
    // allocator, and members are built in the order they are declared.
    std::vector<u8> m_block = std::vector<u8>(1 << 16);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "thumbnails"};
    VehicleThumbnailRenderer* m_renderer = nullptr;
};

TEST_F(ThumbnailRenderer, MakesTheTargetTheReadbacksAndTheConstants) {
    VehicleThumbnailRenderer& r = Renderer(0);
    const gx::TextureInfo target = m_device->GetTextureInfo(r.renderTarget.Get());
    EXPECT_STREQ(target.name, "Thumb");
    EXPECT_EQ(target.width, 2048u);
    // Seven levels, halving from 2048 down to 32.
    EXPECT_EQ(target.mipCount, 7u);
    for (u32 i = 0; i < thumbnail::kLevels; ++i) {
        const gx::TextureInfo info = m_device->GetTextureInfo(r.readback[i].Get());
        // Each level has its own single-level texture to be read from: 2048 for level 0, 1024 for
        // level 1 and so on.
        EXPECT_EQ(info.width, 2048u >> i) << i;
        EXPECT_EQ(info.height, 2048u >> i) << i;
        EXPECT_EQ(info.mipCount, 1u) << i;
    }
    EXPECT_TRUE(r.constants.Get().IsValid());
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kLoading);
    // No part is chosen until the first Update.
    EXPECT_EQ(r.index, -1);
}

TEST_F(ThumbnailRenderer, TheStartIdPicksTheFirstPartAndAModelThatNeverLoadsHoldsTheWalk) {
    // Id 20 appears twice, to show that the walk starts at the first match.
    const std::vector<VehiclePartDef> parts = ThumbParts({10, 20, 30, 20});
    const ArrayView<const VehiclePartDef> view(parts.data(), u32(parts.size()));
    const struct {
        s64 start;
        // Ids that match no part, 0, 1 and 99 here, start at the first part.
        s32 index;
    } cases[] = {{0, 0}, {1, 0}, {20, 1}, {30, 2}, {99, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        VehicleThumbnailRenderer r(m_scope, *m_device, c.start, nullptr);
        // Without a pool no model can arrive, so repeated updates must stay on the same part
        // instead of skipping it.
        for (int frame = 0; frame < 3; ++frame) {
            const ThumbnailRequest request = r.Update(view, nullptr);
            EXPECT_EQ(r.index, c.index);
            EXPECT_EQ(request.itemDefId, parts[u32(c.index)].m_itemDefId);
            EXPECT_EQ(request.group, nullptr);
            EXPECT_EQ(r.state, VehicleThumbnailRenderer::kLoading);
        }
        // This renderer lives in the loop body and the teardown does not know it, so it is
        // released here before it goes out of scope.
        r.ReleaseGraphics(*m_device);
    }
}

TEST_F(ThumbnailRenderer, AnEmptyCatalogueOpensNothingAndRequestsCarryNoPart) {
    VehicleThumbnailRenderer& r = Renderer(5);
    for (int frame = 0; frame < 3; ++frame) {
        const ThumbnailRequest request = r.Update({}, nullptr);
        // An item id of 0 stands for no part; the streaming test ends its loop on it.
        EXPECT_EQ(request.itemDefId, 0u);
        EXPECT_EQ(request.group, nullptr);
        EXPECT_EQ(r.streamingGroup, 0u);
    }
}

// From the rendered state: a frame for the copies, then the 14 files of the
// part, then the game side moves to the next part.
TEST_F(ThumbnailRenderer, TheRenderSideWritesFourteenFilesAFrameAfterTheCopies) {
    const std::vector<VehiclePartDef> parts = ThumbParts({41, 42});
    const ArrayView<const VehiclePartDef> view(parts.data(), u32(parts.size()));
    VehicleThumbnailRenderer& r = Renderer(0);
    // The first update picks part 41, and its request is used for the render calls up to the
    // written files.
    ThumbnailRequest request = r.Update(view, nullptr);
    gx::GpuContext& context = *m_device->GetImmediateContext();
    r.Render(m_scope, context, request);
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kLoading) << "nothing to draw before a request";
    // Set by hand, since without a model the game side would not leave the loading state.
    r.state = VehicleThumbnailRenderer::kRequested;
    r.Render(m_scope, context, ThumbnailRequest{});
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kRequested) << "a request without a group draws nothing";

    // Skips the drawing. What the target holds is then undefined, so the checks below look at the
    // size of the pictures and not at their pixels.
    r.state = VehicleThumbnailRenderer::kRendered;
    // This call only issues the copies into the readback textures; the files wait for the next
    // frame.
    r.Render(m_scope, context, request);
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kCopied);
    // The largest picture stands for the set: no file may exist before the copies had their frame.
    EXPECT_FALSE(ThumbDecodes(Picture(41, 2048, "png"), 2048, 2048));
    r.Render(m_scope, context, request);
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kWritten);
    // Seven levels in two formats make the 14 files.
    for (u32 i = 0; i < thumbnail::kLevels; ++i) {
        const int width = int(2048u >> i);
        EXPECT_TRUE(ThumbDecodes(Picture(41, u32(width), "png"), width, width)) << width;
        EXPECT_TRUE(ThumbDecodes(Picture(41, u32(width), "jpg"), width, width)) << width;
    }
    r.Render(m_scope, context, request);
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kWritten) << "waits for the game side";

    // The game side takes the written state as its sign to go on: it moves to part 42 and sets the
    // state back to loading.
    request = r.Update(view, nullptr);
    EXPECT_EQ(r.state, VehicleThumbnailRenderer::kLoading);
    EXPECT_EQ(request.itemDefId, 42u);
}

// ---- Streamed models through the renderer's own pipe ------------------------------

class ThumbnailsOverThePool : public VehicleModelRigTest {
protected:
    void SetUp() override {
        VehicleModelRigTest::SetUp();
        m_folder.Enter();
    }
    void TearDown() override {
        // The renderer lets go of its graphics objects before the rig and then the device of the
        // base come down.
        if (m_renderer) m_renderer->ReleaseGraphics(*m_device);
        EndRig();
        m_folder.Leave();
        VehicleModelRigTest::TearDown();
    }
    std::string Picture(s64 id, u32 width, const char* ext) const { return m_folder.Picture(id, width, ext); }

    ThumbFolder m_folder;
    VehicleThumbnailRenderer* m_renderer = nullptr;
};

// Each part's model streams in, is handed out with its slots, drawn by the
// pipe "Thumbs" and written; after the last the pool holds no group.
TEST_F(ThumbnailsOverThePool, EachPartIsStreamedDrawnAndWrittenInItsFourteenFiles) {
    // AddModel returns an error text, so an empty string means success.
    for (const char* name : {"thumb_wing.lua", "thumb_hub.lua"})
        ASSERT_EQ(m_rig->AddModel(SyntheticModel{name, {{"root", -1, content::kIdentity, 0}}}), "");
    std::vector<VehiclePartDef> parts = ThumbParts({51, 52});
    // The asset names leave out the ".lua" under which the models were added above.
    parts[0].m_modelAsset = "thumb_wing";
    // One part has a body slot and the other a corner slot, so both ways through the request are
    // covered.
    parts[0].m_bodyPartId = CarConfig::Wings;
    parts[1].m_modelAsset = "thumb_hub";
    parts[1].m_cornerPartId = CarConfig::Hub;
    const ArrayView<const VehiclePartDef> view(parts.data(), u32(parts.size()));

    m_renderer = GetScope().New<VehicleThumbnailRenderer>(GetScope(), *m_device, 0, thumbnail::PipeSettings());
    ASSERT_NE(m_renderer->pipe.Get(), nullptr);
    EXPECT_STREQ(m_renderer->pipe->Name(), "Thumbs");
    ASSERT_EQ(m_renderer->pipe->Targets().Size(), 1u);
    // The pipe draws straight into the texture whose levels are copied out later.
    EXPECT_EQ(m_renderer->pipe->Targets()[0], m_renderer->renderTarget.Get());
    // A separate step after construction: the pipe is ready and the pipelines exist once it has
    // run.
    m_renderer->InitializeGraphics(GetScope());
    EXPECT_TRUE(m_renderer->pipe->IsReady());
    EXPECT_NE(m_renderer->pipelines.Get(), nullptr);

    gx::GpuContext& context = *m_device->GetImmediateContext();
    std::vector<ThumbnailRequest> handedOut;
    ThumbnailRequest request;
    {
        // The rig's pack holds the parts' programs only: the post stages report theirs missing.
        ExpectAssertions postStages;
        // The limit keeps a stalled walk from hanging the test; the check on the item id after the
        // loop then fails.
        for (int frame = 0; frame < 400; ++frame) {
            request = m_renderer->Update(view, m_rig->m_pool);
            // The group is handed out in one request per part, as the count of two below checks,
            // so it has to be caught in the frame it appears.
            if (request.group) handedOut.push_back(request);
            // Leaves before drawing, as there is no part in this request.
            if (request.itemDefId == 0) break;
            // Fresh memory for each frame, given back at the end of the loop body.
            HeapScope frameScope(1 << 20);
            m_renderer->Render(frameScope.Get(), context, request);
            m_rig->Frame();
        }
        // Only these two expressions are expected. Any other assertion raised during the walk
        // fails the test here.
        for (const std::string& e : postStages.Expressions())
            EXPECT_TRUE(e == "stateShader" || e == "m_computeShader && m_graphicsShader") << e;
    }
    EXPECT_EQ(request.itemDefId, 0u) << "the walk ends after the last part";
    ASSERT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(handedOut[0].bodyPartId, u32(CarConfig::Wings));
    EXPECT_EQ(handedOut[1].cornerPartId, u32(CarConfig::Hub));
    // A changed distance shows that the fit to the part reached the pipe's cascades in place of
    // the normal setting.
    EXPECT_NE(m_renderer->pipe->m_cascades.maxDistance, CascadeSettings::Normal().maxDistance)
        << "the shadows fitted to the part";
    for (const s64 id : {51, 52})
        for (u32 i = 0; i < thumbnail::kLevels; ++i) {
            const int width = int(2048u >> i);
            EXPECT_TRUE(ThumbDecodes(Picture(id, u32(width), "png"), width, width)) << id << " " << width;
            EXPECT_TRUE(ThumbDecodes(Picture(id, u32(width), "jpg"), width, width)) << id << " " << width;
        }
    // The pool gives a group back over some frames, so the rig runs on until the count is zero.
    EXPECT_TRUE(m_rig->RunFrames([&] { return m_rig->m_pool->NumGroups() == 0; }))
        << "the last part's group is given back";
}

}  // namespace
}  // namespace tavik::test
