// Dynamic probes as the vehicles use them: handles from the slot pool, the
// anchor their owner writes, a full pool, release, and one texture view per
// slot over the probe texture array.
#include "render/dynamic_probes.h"

#include <memory>
#include <set>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {
namespace {

TEST(DynamicProbes, HandlesComeFromTheSlotsUntilTheyRunOut) {
    auto scope = std::make_unique<LocalScope<65536>>("probes");
    DynamicProbes probes(*scope);

    const u32 first = probes.AddProbe(0x1234);
    ASSERT_EQ(first, 1u);
    const DynamicProbes::Probe* p = probes.Find(first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->node, 0x1234u);
    EXPECT_EQ(p->offset.w, 0.0f) << "a new probe starts zeroed";
    probes.SetAnchor(first, 0x99, {0, 4, 0, 1});
    EXPECT_EQ(p->node, 0x99u);
    EXPECT_EQ(p->offset.y, 4.0f);
    EXPECT_EQ(p->offset.w, 1.0f);

    std::set<u32> handles{first};
    for (u32 i = 1; i < DynamicProbes::kCapacity; ++i) handles.insert(probes.AddProbe(i));
    EXPECT_EQ(handles.size(), DynamicProbes::kCapacity);
    EXPECT_EQ(*handles.begin(), 1u);
    EXPECT_EQ(*handles.rbegin(), DynamicProbes::kCapacity);
    EXPECT_EQ(probes.AddProbe(7), 0u) << "full";
    EXPECT_EQ(probes.ProbesAdded(), s32(DynamicProbes::kCapacity));

    // A released slot is the next one handed out, starting zeroed again.
    probes.RemoveProbe(5);
    EXPECT_EQ(probes.Find(5), nullptr);
    EXPECT_EQ(probes.NumProbes(), DynamicProbes::kCapacity - 1);
    EXPECT_EQ(probes.AddProbe(0x77), 5u);
    EXPECT_EQ(probes.Find(5)->node, 0x77u);
    EXPECT_EQ(probes.Find(5)->offset.y, 0.0f);
    EXPECT_EQ(probes.ProbeTexture(5), TextureId()) << "no texture before Initialize";
}

TEST(DynamicProbes, UnknownHandlesAreReportedAndChangeNothing) {
    auto scope = std::make_unique<LocalScope<65536>>("probes");
    DynamicProbes probes(*scope);
    const u32 live = probes.AddProbe(3);
    probes.RemoveProbe(live);
    test::ExpectAssertions expected;
    for (const u32 handle : {0u, live, DynamicProbes::kCapacity + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(handle);
        probes.SetAnchor(handle, 1, {1, 1, 1, 1});
        probes.RemoveProbe(handle);
        EXPECT_EQ(probes.Find(handle), nullptr);
        EXPECT_EQ(probes.ProbeTexture(handle), TextureId());
    }
    EXPECT_EQ(expected.Count(), 8);
    EXPECT_EQ(probes.NumProbes(), 0u);
    EXPECT_EQ(probes.AddProbe(4), live) << "the pool is intact";
}

class DynamicProbesGpuTest : public test::GxFixture {};

TEST_F(DynamicProbesGpuTest, EachSlotHasItsOwnViewOfTheProbeArrayUntilDisposed) {
    m_device = MakeDevice();
    ASSERT_NE(m_device, nullptr);
    const u32 idsBefore = m_device->NumLiveIds();
    DynamicProbes probes(GetScope());
    probes.Initialize(GetScope(), *m_device);

    const u32 a = probes.AddProbe(1);
    const u32 b = probes.AddProbe(2);
    const TextureId ta = probes.ProbeTexture(a);
    const TextureId tb = probes.ProbeTexture(b);
    ASSERT_TRUE(ta.IsValid() && tb.IsValid());
    EXPECT_NE(ta, tb);
    const gx::TextureInfo info = m_device->GetTextureInfo(ta);
    EXPECT_EQ(info.width, DynamicProbes::kProbeSize);
    EXPECT_EQ(info.height, DynamicProbes::kProbeSize);
    EXPECT_EQ(info.mipCount, DynamicProbes::kMipCount);
    EXPECT_EQ(info.format, u32(gx::TextureFormat::RGBA16F));
    // Three textures, a colour and a depth view and constants per slot, the
    // emissive constants, the two copy lists and the copy constants.
    EXPECT_EQ(m_device->NumLiveIds(),
              idsBefore + 3 + 3 * DynamicProbes::kCapacity + DynamicProbes::kEmissiveBuffers + 3);

    probes.DisposeGraphics(*m_device);
    EXPECT_EQ(probes.ProbeTexture(a), TextureId());
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
}

}  // namespace
}  // namespace tavik
