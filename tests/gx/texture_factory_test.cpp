// Texture assets: derived names, format names, the aspect-fit rectangle,
// and textures loaded through an asset scope with and without concurrent
// resource creation (on the device's job pool), from one or two blobs,
// missing or refused.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "contentpack/texture_writer.h"
#include "core/asset_test_support.h"
#include "gx/dxgi_common.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/texture_factory.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::TextureFormat;

// Converts each record to an AssetName and checks both halves of the result: the text pointer, and
// the Fnv32a hash of the whole text. A null source counts as an empty one, so the prefix and
// suffix still appear.
TEST(TextureNames, DerivedNamesAreInternedAssetNames) {
    const struct {
        TextureName name;
        const char* text;
    } rows[] = {
        {GetTextureRaw("noise.tga"), "rgba=noise.tga.rgba.tex"},
        {GetTextureDxt5("clouds.tga"), "rgba=clouds.tga.rgba&dxt5.tex"},
        {GetTextureDxt5("bkg_c.png", "bkg_a.png"), "rgb=bkg_c.png.rgb&a=bkg_a.png.r&dxt5.tex"},
        {GetTextureRaw(nullptr), "rgba=.rgba.tex"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        AssetName asset;
        {
            // The copy dies at the closing brace, so an AssetName that pointed into the record's
            // own buffer would dangle by the time it is read below.
            const TextureName temporary = r.name;
            asset = temporary;
        }
        EXPECT_STREQ(asset.strName, r.text) << "the text outlives the record it came from";
        EXPECT_EQ(asset.name, Fnv32a(r.text));
        // Compares pointers, not characters: interning equal text again has to give the very same
        // address.
        EXPECT_EQ(asset.strName, InternName(r.text));
    }
}

TEST(TextureNames, ANameTooLongIsReported) {
    const std::string source(300, 'x');
    // The full name would be "rgba=" (5) + 300 + ".rgba.tex" (9) = 314 characters. The record only
    // notes the cut in its flag.
    const TextureName name = GetTextureRaw(source.c_str());
    EXPECT_TRUE(name.cut);
    // Capturing starts after the name was built, so the expected error has to come from the
    // conversion to AssetName below.
    test::LogCapture log;
    const AssetName asset = name;
    EXPECT_TRUE(log.Has("ERROR : Asset : Texture name longer than 255"));
    EXPECT_EQ(std::string(asset.strName).size(), 255u);
}

TEST(TextureFormats, NamesAndBitsOfEveryIndex) {
    // A row's position is the enum value it is checked against, so a row added or moved in the
    // middle shifts those after it. Block formats count bits per pixel: a DXT1 block is 8 bytes
    // for 4x4 pixels, 64 / 16 = 4.
    const struct {
        const char* name;
        u32 bits;
    } rows[] = {
        {"RGBA8", 32},    {"RGBA8S", 32},    {"RGBA8_Srgb", 32}, {"BGRA8", 32},    {"BGRA8_Srgb", 32}, {"R16F", 16},
        {"R16UI", 16},    {"RG8SI", 16},     {"RG8SN", 16},      {"RG8UI", 16},    {"RG8UN", 16},      {"RG16SI", 32},
        {"RG16F", 32},    {"RG32F", 64},     {"RG32SI", 64},     {"RGBA16", 64},   {"RGBA16F", 64},    {"RGB32F", 96},
        {"RGBA32F", 128}, {"RGBA32SI", 128}, {"RG11B10F", 32},   {"D24", 32},      {"D24S8", 32},      {"D24FS8", 32},
        {"D_PCF", 32},    {"D16", 16},       {"D32F", 32},       {"D32FS8", 64},   {"BGR10A2", 32},    {"RGB10A2", 32},
        {"A8", 8},        {"R8", 8},         {"DXT1", 4},        {"DXT1_Srgb", 4}, {"DXT3", 8},        {"DXT3_Srgb", 8},
        {"DXT5", 8},      {"DXT5_Srgb", 8},  {"R32F", 32},       {"R32UI", 32},    {"RG32UI", 64},     {"RGBA4", 16},
    };
    static_assert(std::size(rows) == 42);
    for (u32 i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(gx::TextureFormatName(TextureFormat(i)), rows[i].name);
        EXPECT_EQ(gx::BitsPerPixel(TextureFormat(i)), rows[i].bits);
    }
    // Two values outside the table get different names: 255 is the invalid marker, other strays
    // such as 100 are unknown.
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat(255)), "Invalid");
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat(100)), "<unknown>");
    test::LogCapture log;
    // 42 is the first value past the table. It yields the 4-byte fallback, 32 bits, along with a
    // logged error.
    EXPECT_EQ(gx::BitsPerPixel(TextureFormat(42)), 32u);
    EXPECT_TRUE(log.Has("ERROR : Tavik : Unknown texture format, assuming 4 bytes per pixel"));
}

TEST(AspectFit, RectanglesOfTheTargetAspect) {
    // The rectangle's fields run x, width, y, height. The side that fits is kept, the other is
    // derived and centred: 1280x720 at 4:3 keeps height 720, width is 720 * 4 / 3 = 960 and x is
    // (1280 - 960) / 2 = 160. For 640x480 at 1280:720, height is 640 * 720 / 1280 = 360 and y is
    // (480 - 360) / 2 = 60.
    const struct {
        u16 width, height;
        u32 targetWidth, targetHeight;
        bool some;
        AspectFitRect rect;
    } rows[] = {
        {1920, 1080, 16, 9, false, {}},                  // equal within 0.01
        {1280, 720, 1281, 720, false, {}},               // close enough
        {1000, 500, 1, 1, true, {250, 500, 0, 500}},     // pillarbox
        {500, 1000, 1, 1, true, {0, 500, 250, 500}},     // letterbox
        {1280, 720, 4, 3, true, {160, 960, 0, 720}},     //
        {640, 480, 1280, 720, true, {0, 640, 60, 360}},  //
        {0, 480, 4, 3, false, {}},                       // any size 0: no aspect
        {640, 0, 4, 3, false, {}},
        {640, 480, 0, 3, false, {}},
        {640, 480, 4, 0, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " in " << r.targetWidth << ":"
                                        << r.targetHeight);
        const std::optional<AspectFitRect> rect =
            ComputeAspectFitRect(r.width, r.height, r.targetWidth, r.targetHeight);
        // An empty result means there is nothing to adjust or no aspect to compute. The assertion
        // stops on a mismatch, so the reads below never touch an empty optional.
        ASSERT_EQ(rect.has_value(), r.some);
        if (!rect) continue;
        EXPECT_EQ(rect->x, r.rect.x);
        EXPECT_EQ(rect->width, r.rect.width);
        EXPECT_EQ(rect->y, r.rect.y);
        EXPECT_EQ(rect->height, r.rect.height);
    }
}

// The usage functions take an index one below the tag's id. Their totals are not per test, so the
// tests compare with the values noted in Make, not with zero.
s64 AssetBytes() { return GetMemoryUsage(memory_tags::kAsset.id - 1); }
s64 TextureAssetBytes() { return GetGpuMemoryUsage(memory_tags::gpu::kTextureAssets.id - 1); }

// A device with or without concurrent creation (and then, when asked, a job
// pool without workers of its own), an asset scope of one user worker and
// a loader the test drives.
class TextureFactoryTest : public test::GxFixture {
protected:
    // The order matters: the scope gives up its assets first, then a frame passes, and only then
    // are live ids and bytes compared with the values from Make. The factory is still alive at
    // that point, so the checks also show that it keeps nothing itself.
    void TearDown() override {
        if (m_scopeMade) {
            EXPECT_TRUE(test::ReleaseAll(*m_assets2, m_workers));
        }
        if (m_device) {
            NextFrame(m_device);
            EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
        }
        EXPECT_EQ(AssetBytes(), m_assetBytes) << "blobs left";
        EXPECT_EQ(TextureAssetBytes(), m_textureBytes);
        m_factory.reset();
        test::GxFixture::TearDown();
        // The machine description outlives the fixture. Without this, the next test would start
        // from the concurrentCreates value set here, and would save it as its own original.
        d3d11shim::SetMachine(m_machine);
    }

    // The machine has to be set before the device is made, since the device's capability flag
    // follows it. If no device results, the assertion leaves with m_scopeMade false and m_device
    // null, which TearDown checks for.
    void Make(bool concurrent, bool pool = false) {
        d3d11shim::Machine machine = m_machine;
        for (auto& a : machine.adapters) a.features.concurrentCreates = concurrent;
        d3d11shim::SetMachine(machine);
        gx::GpuDeviceConfig config;
        // With no workers of its own, the pool runs a job only when a test calls RunJob, which
        // lets a test look at the state between delivery and creation.
        if (pool) config.pool = m_pool = GetScope().New<JobPoolImpl>(GetScope());
        m_device = MakeDevice(config);
        ASSERT_NE(m_device, nullptr);
        ASSERT_EQ((m_device->GetCapabilities().flags & gx::GpuCapabilityFlags::multicoreResources) != 0, concurrent);
        // Taken after the device exists and before the factory does, so the device's own ids and
        // memory do not count as leaks.
        m_idsBefore = m_device->NumLiveIds();
        m_assetBytes = AssetBytes();
        m_textureBytes = TextureAssetBytes();
        m_factory = std::make_unique<TextureFactory>(m_device);
        AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
        // Requests end up in m_loader, so each load stays open until Deliver completes it with the
        // bytes the test chose.
        internal::SetAssetRequestSinkForTest(*root, &m_loader.sink);
        m_assets2 = GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "textures");
        m_scopeMade = true;
    }
    TextureAsset Load(const char* name) { return m_factory->Load(*m_assets2, AssetName(name)); }
    // Delivers the blobs of the request for name (none: a failed load).
    void Deliver(const char* name, const std::vector<std::vector<u8>>& blobs) {
        std::vector<std::string> bytes;
        for (const auto& b : blobs) bytes.emplace_back(b.begin(), b.end());
        for (size_t i = 0; i < m_loader.requests.size(); ++i)
            if (std::string(m_loader.requests[i]->request.context.name) == name)
                return m_loader.Complete(i, m_workers, bytes);
        ADD_FAILURE() << "no request for " << name;
    }
    // The tests take a positive result as loaded, and a negative one as still loading when the
    // limit was reached.
    int Rounds(int limit = 100) { return test::RoundsUntilLoaded(*m_assets2, m_workers, limit); }

    test::FakeWorkers m_workers{1};
    // Initialised from m_workers, so it must be declared after it. Destruction runs in reverse,
    // ending this before the workers go.
    std::unique_ptr<test::AsWorker> m_asWorker = m_workers.Use(0);
    test::FakeLoader m_loader;
    // Copied at construction, before Make changes anything: the base for Make's variant and what
    // TearDown puts back.
    d3d11shim::Machine m_machine = d3d11shim::GetMachine();
    JobPoolImpl* m_pool = nullptr;
    std::unique_ptr<TextureFactory> m_factory;
    AssetScope* m_assets2 = nullptr;
    bool m_scopeMade = false;
    u32 m_idsBefore = 0;
    s64 m_assetBytes = 0, m_textureBytes = 0;
};

// Sets the size alone. The remaining fields keep their defaults, which the first load test sees as
// RGBA8.
std::vector<u8> Dds(u32 width, u32 height) {
    content::DdsImage image;
    image.width = width;
    image.height = height;
    return content::WriteDds(image);
}

// Two blobs as the writer makes them for tests: the header, then the file.
std::vector<std::vector<u8>> TwoBlobs(u32 width, u32 height) {
    const std::vector<u8> file = Dds(width, height);
    // 128 bytes are the 4-byte DDS magic and the 124-byte header. The second blob repeats them, so
    // it is a complete file by itself.
    return {std::vector<u8>(file.begin(), file.begin() + 128), file};
}

TEST_F(TextureFactoryTest, WithoutConcurrentCreationATextureResolvesAtOnce) {
    Make(false);
    const TextureAsset one = Load("one.tex");
    const TextureAsset two = Load("two.tex");
    m_assets2->Close();
    EXPECT_STREQ(m_loader.requests[0]->request.factoryName, "class tavik::TextureFactory");
    Deliver("one.tex", {Dds(8, 4)});
    Deliver("two.tex", TwoBlobs(16, 2));
    // Made before the loaded callback returned: nothing to wait for.
    EXPECT_EQ(m_factory->NumPending(), 0u);
    // No update round has run yet, so this and the byte count below hold only if Deliver itself
    // made the textures and freed the blobs.
    EXPECT_FALSE(m_device->IsTextureNull(one.Id()));
    EXPECT_EQ(AssetBytes(), m_assetBytes) << "both blobs of each are freed once the texture is made";
    EXPECT_GT(Rounds(), 0);

    const gx::TextureInfo a = m_device->GetTextureInfo(one.Id());
    EXPECT_EQ(a.width, 8u);
    EXPECT_EQ(a.height, 4u);
    EXPECT_EQ(a.format, u32(TextureFormat::RGBA8));
    EXPECT_STREQ(a.name, "one.tex");
    EXPECT_EQ(m_device->GetTextureInfo(two.Id()).width, 16u);
    EXPECT_GT(TextureAssetBytes(), m_textureBytes) << "counted as texture assets";
}

TEST_F(TextureFactoryTest, OnTheJobPoolATextureResolvesOnlyOnceItIsMade) {
    // The wait for the scope further down has no limit of its own, so the watchdog covers a
    // texture that never gets made.
    test::Watchdog watchdog;
    Make(true, true);
    const TextureAsset one = Load("one.tex");
    const TextureAsset two = Load("two.tex");
    m_assets2->Close();
    Deliver("one.tex", {Dds(8, 4)});
    Deliver("two.tex", TwoBlobs(16, 2));
    ASSERT_TRUE(one.Id().IsValid());
    EXPECT_TRUE(m_device->IsTextureNull(one.Id())) << "reserved, not made yet";
    EXPECT_EQ(m_factory->NumPending(), 2u);
    EXPECT_GT(AssetBytes(), m_assetBytes) << "the blobs live until the job has read them";
    // Nothing has run the pool's jobs, so however often the scope is updated it must not report
    // the textures as loaded.
    for (int i = 0; i < 3; ++i)
        for (int r : test::UpdateAll(*m_assets2, m_workers)) EXPECT_NE(r, AssetScope::kLoaded);

    // The pool's jobs on two workers.
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            // RunJob returns false when it found no job. The flag is read between jobs, so a job
            // once begun is finished before the thread ends.
            while (!stop)
                if (!m_pool->RunJob(nullptr)) std::this_thread::yield();
        });
    // This thread goes on updating the scope one round at a time while the two workers make the
    // textures.
    int rounds = -1;
    while (rounds < 0) rounds = Rounds(1);
    stop = true;
    // Joined before the checks, so no thread is still using m_pool when the test reads its results
    // and tears down.
    for (std::thread& w : workers) w.join();

    EXPECT_EQ(m_factory->NumPending(), 0u);
    EXPECT_FALSE(m_device->IsTextureNull(one.Id()));
    EXPECT_EQ(m_device->GetTextureInfo(one.Id()).width, 8u);
    EXPECT_EQ(m_device->GetTextureInfo(two.Id()).width, 16u) << "a two-blob texture";
    EXPECT_EQ(AssetBytes(), m_assetBytes) << "blob 1 goes with blob 0";
}

TEST_F(TextureFactoryTest, AScopeReleasedBeforeTheJobRanLeavesNothing) {
    Make(true, true);
    Load("early.tex");
    m_assets2->Close();
    Deliver("early.tex", TwoBlobs(4, 4));
    EXPECT_TRUE(test::ReleaseAll(*m_assets2, m_workers));
    // Already released here, so TearDown must not do it a second time.
    m_scopeMade = false;
    // The release did not wait for the queued job. It is still pending and finishes when run by
    // hand below, with its scope gone; TearDown then checks that no id, blob or texture memory
    // remains.
    EXPECT_EQ(m_factory->NumPending(), 1u);
    EXPECT_TRUE(m_pool->RunJob(nullptr));
    EXPECT_EQ(m_factory->NumPending(), 0u);
}

// Missing files and refused creations, with and without concurrent
// creation: the asset is a null texture and the scope completes.
class TextureFailures : public TextureFactoryTest, public testing::WithParamInterface<bool> {};

TEST_P(TextureFailures, GiveANullTextureAndACompletedScope) {
    Make(GetParam());
    const TextureAsset missing = Load("missing.tex");
    const TextureAsset refused = Load("refused.tex");
    const TextureAsset damaged = Load("damaged.tex");
    const TextureAsset three = Load("three.tex");
    m_assets2->Close();
    test::LogCapture log;
    Deliver("missing.tex", {});
    // Out of memory, also when asked again without the size limit.
    d3d11shim::FailNext("CreateTexture2D", E_OUTOFMEMORY);
    d3d11shim::FailNext("CreateTexture2D", E_OUTOFMEMORY);
    // Both queued failures are meant for this texture, so they are set directly before its
    // delivery.
    Deliver("refused.tex", {Dds(4, 4)});
    std::vector<u8> bad = Dds(4, 4);
    // 100 bytes end inside the 128-byte header, so not even the image's description is complete.
    bad.resize(100);
    Deliver("damaged.tex", {bad});
    // Each blob is a valid file, so the count alone is the reason for refusal: the factory takes
    // one or two.
    Deliver("three.tex", {Dds(4, 4), Dds(4, 4), Dds(4, 4)});
    EXPECT_GT(Rounds(), 0);
    for (const TextureAsset& t : {missing, refused, damaged, three}) {
        // A failed load still has a valid id; it just names a null texture, so holders need no
        // separate case for failure.
        ASSERT_TRUE(t.Id().IsValid());
        EXPECT_TRUE(m_device->IsTextureNull(t.Id()));
    }
    EXPECT_TRUE(log.Has("ERROR : Asset : missing.tex: texture not loaded (0 blobs)"));
    EXPECT_TRUE(log.Has("ERROR : Asset : refused.tex: texture not made"));
    EXPECT_TRUE(log.Has("ERROR : Asset : three.tex: texture not loaded (3 blobs)"));
    EXPECT_EQ(m_factory->NumPending(), 0u);
    EXPECT_EQ(AssetBytes(), m_assetBytes);
}

// Bool() supplies false and true, which Make receives as its concurrent argument; neither run has
// a job pool.
INSTANTIATE_TEST_SUITE_P(ConcurrentOrNot, TextureFailures, testing::Bool());

}  // namespace
}  // namespace tavik
