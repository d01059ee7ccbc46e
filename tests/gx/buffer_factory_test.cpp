// Buffer assets through an asset scope, with and without concurrent
// resource creation: the buffer's parameters and bytes, the blob freed at
// once, and missing or refused buffers.
#include <cstring>
#include <string>
#include <vector>

#include "core/asset_test_support.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/buffer_factory.h"

namespace tavik {
namespace {

// Drives the buffer factory through an asset scope whose requests land in a fake loader, so that
// each test decides when and with which blobs a load completes. The fixture notes the live ids and
// the CPU and GPU memory tags before the factory exists, and teardown expects the same numbers
// once the scope is released. Each test runs with and without concurrent resource creation.
s64 AssetBytes() { return GetMemoryUsage(memory_tags::kAsset.id - 1); }
// The usage query takes an index one below the tag's id.
s64 TextureAssetBytes() { return GetGpuMemoryUsage(memory_tags::gpu::kTextureAssets.id - 1); }

class BufferFactoryTest : public test::GxFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        test::GxFixture::SetUp();
        // Works on a copy, so that m_machine keeps the settings teardown puts back. The machine
        // has to be set before MakeDevice for the new device to report the changed feature.
        d3d11shim::Machine machine = m_machine;
        for (auto& a : machine.adapters) a.features.concurrentCreates = GetParam();
        d3d11shim::SetMachine(machine);
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_idsBefore = m_device->NumLiveIds();
        m_assetBytes = AssetBytes();
        m_bufferBytes = TextureAssetBytes();
        m_factory = std::make_unique<BufferFactory>(m_device);
        AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
        // Set before the scope makes its first request, so that the loads end up in m_loader.
        internal::SetAssetRequestSinkForTest(*root, &m_loader.sink);
        m_scope = GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "buffers");
    }
    void TearDown() override {
        // Still null if an assertion stopped SetUp early, since gtest runs TearDown even then.
        if (m_scope) {
            EXPECT_TRUE(test::ReleaseAll(*m_scope, m_workers));
            EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
            EXPECT_EQ(AssetBytes(), m_assetBytes);
            EXPECT_EQ(TextureAssetBytes(), m_bufferBytes) << "tags back to where they were";
        }
        // The factory was built on the device, so it goes before the base fixture is torn down.
        m_factory.reset();
        test::GxFixture::TearDown();
        d3d11shim::SetMachine(m_machine);
    }
    BufferAsset Load(const char* name) { return m_factory->Load(*m_scope, AssetName(name)); }
    // Finds a request by asset name, which frees the tests from relying on queue order. A miss
    // records a failure and returns 0, so the test carries on with the first request.
    size_t Request(const char* name) {
        for (size_t i = 0; i < m_loader.requests.size(); ++i)
            if (std::string(m_loader.requests[i]->request.context.name) == name) return i;
        ADD_FAILURE() << "no request for " << name;
        return 0;
    }
    const gx::GxBuffer& Record(BufferId id) { return D11().m_buffers[id.Value()]; }

    test::FakeWorkers m_workers{1};
    std::unique_ptr<test::AsWorker> m_asWorker = m_workers.Use(0);
    test::FakeLoader m_loader;
    d3d11shim::Machine m_machine = d3d11shim::GetMachine();
    std::unique_ptr<BufferFactory> m_factory;
    AssetScope* m_scope = nullptr;
    u32 m_idsBefore = 0;
    s64 m_assetBytes = 0, m_bufferBytes = 0;
};

TEST_P(BufferFactoryTest, ABufferHoldsTheBlobAndResolvesAtOnce) {
    // Confirms that the parameter reached the device; otherwise both runs could test the same
    // path.
    ASSERT_EQ((m_device->GetCapabilities().flags & gx::GpuCapabilityFlags::multicoreResources) != 0, GetParam());
    const BufferAsset asset = Load("lut.buf");
    m_scope->Close();
    EXPECT_STREQ(m_loader.requests[0]->request.factoryName, "class tavik::BufferFactory");
    std::string bytes(64, '\0');
    // Gives 1, 4, 7 up to 190 for the 64 bytes, with no value repeated, so a shifted or partial
    // copy would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 3 + 1);
    m_loader.Complete(0, m_workers, {bytes});
    // Checked before the scope has run its rounds: completing the request is enough to free the
    // blob.
    EXPECT_EQ(AssetBytes(), m_assetBytes) << "the blob is freed once the buffer holds it";
    EXPECT_EQ(m_factory->NumPending(), 0u);
    EXPECT_GT(test::RoundsUntilLoaded(*m_scope, m_workers), 0);

    const gx::GxBuffer& b = Record(asset.Id());
    EXPECT_EQ(b.bindFlags, u32(gx::BufferBindFlags::ShaderResource));
    // Compares the low seven bits and ignores those above them.
    EXPECT_EQ(b.mapFlags & 0x7Fu, u32(gx::UsageFlags::GpuRead));
    EXPECT_EQ(b.format.kind, 1u);
    EXPECT_EQ(b.format.format, u32(gx::TextureFormat::R32F));
    EXPECT_EQ(b.size, 64u);
    EXPECT_STREQ(b.info.name, "lut.buf");
    EXPECT_EQ(b.info.tag, memory_tags::gpu::kTextureAssets);
    EXPECT_NE(b.srv, nullptr);
    const void* stored = d3d11shim::BufferBytes(b.Native());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(memcmp(stored, bytes.data(), bytes.size()), 0);
    EXPECT_GT(TextureAssetBytes(), m_bufferBytes);
}

TEST_P(BufferFactoryTest, MissingAndRefusedBuffersAreNullBuffers) {
    const BufferAsset missing = Load("missing.buf");
    const BufferAsset empty = Load("empty.buf");
    const BufferAsset huge = Load("huge.buf");
    m_scope->Close();
    // Has to exist before the completions below, which log the errors checked at the end.
    test::LogCapture log;
    m_loader.Complete(Request("missing.buf"), m_workers, {});
    // One blob of no bytes, unlike the missing file's zero blobs; the log lines tell the two apart
    // by their count.
    m_loader.Complete(Request("empty.buf"), m_workers, {""});
    // Larger than the device takes: refused, in the pending path without a
    // completion. The loader's side by hand: the bytes need not be filled.
    const u32 size = (u32(D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM) << 20) + 4;
    BlobLoader::QueueItem& item = *m_loader.requests[Request("huge.buf")];
    // The extra 4 bytes are one whole R32F element, so the size exceeds the limit while staying a
    // multiple of the element size.
    void* blob = item.request.pfnAllocate(1, 0, size, &item.request.context, 0);
    ASSERT_NE(blob, nullptr);
    // At least size more bytes than before; the allocation may add some of its own.
    EXPECT_GT(AssetBytes(), m_assetBytes + s64(size) - 1);
    item.request.pfnComplete(1, &blob, &size, &item.request.context, nullptr);

    EXPECT_GT(test::RoundsUntilLoaded(*m_scope, m_workers), 0) << "the scope completes";
    for (const BufferAsset& b : {missing, empty, huge}) {
        // The id stays valid after a failed load, so holders need no special case; it is the
        // record behind it that has no GPU buffer.
        ASSERT_TRUE(b.Id().IsValid());
        EXPECT_EQ(Record(b.Id()).gpu, nullptr) << "a null buffer";
    }
    EXPECT_TRUE(log.Has("ERROR : Asset : missing.buf: buffer not loaded (0 blobs)"));
    EXPECT_TRUE(log.Has("ERROR : Asset : empty.buf: buffer not loaded (1 blobs)"));
    EXPECT_TRUE(log.Has("ERROR : Asset : huge.buf: buffer not made"));
    EXPECT_EQ(m_factory->NumPending(), 0u);
    EXPECT_EQ(AssetBytes(), m_assetBytes) << "the refused buffer's blob is freed";
}

INSTANTIATE_TEST_SUITE_P(ConcurrentOrNot, BufferFactoryTest, testing::Bool());

}  // namespace
}  // namespace tavik
