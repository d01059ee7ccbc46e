// The dissolve record of a car: the shader option its meshes get from the
// car's per-view values, and the record's upload read back from the GPU
// buffer through a staging copy.
#include "vehicle/vehicle_dissolve.h"

#include <cstring>
#include <vector>

#include "gx/gx_fixture.h"
#include "vehicle/clipping_planes_upload.h"
#include "support/harness.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/state_group.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {
namespace {

class VehicleDissolveTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test sees m_car
        // as null. The model is allocated from the fixture's scope and is not deleted here.
        ASSERT_NE(m_device, nullptr);
        m_car = GetScope().New<GameVehicleModel>(GetScope(), false);
    }

    // The option value and mask of the initializer's group for the car.
    std::pair<u32, u32> Options() {
        // The initializer is called by hand with its own userData, the way a mesh would get its
        // state group. It is fetched anew on each call, so the result follows the values the car
        // has at that moment.
        const gx::MeshInitializer init = VehicleDissolveInitializer(*m_car);
        EXPECT_EQ(init.cached, 0) << "a recompile must ask again";
        const gx::StateGroup* group =
            init.function(GetScope(), *m_device, nullptr, nullptr, nullptr, init.userData, 0x1201, true);
        // Filled with a value no case expects, so a GetOptions that leaves one of them unwritten
        // fails the comparison.
        u32 value = 0xDEAD, mask = 0xDEAD;
        EXPECT_TRUE(group && group->GetOptions(&value, &mask));
        return {value, mask};
    }

    // The buffer's GPU contents, copied to a staging buffer and mapped.
    std::vector<u8> ReadBack(ConstantBufferId id) {
        ID3D11Buffer* native = D11().m_constantBuffers[id.Value()]->buffer;
        D3D11_BUFFER_DESC desc{};
        native->GetDesc(&desc);
        D3D11_BUFFER_DESC stagingDesc{};
        stagingDesc.ByteWidth = desc.ByteWidth;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Buffer* staging = nullptr;
        EXPECT_EQ(D11().m_device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
        ID3D11DeviceContext* ctx = nullptr;
        D11().m_device->GetImmediateContext(&ctx);
        std::vector<u8> bytes;
        if (staging && ctx) {
            ctx->CopyResource(staging, native);
            D3D11_MAPPED_SUBRESOURCE m{};
            // Mapping for reading without the do-not-wait flag blocks until the GPU has finished
            // the copy, so no separate wait is needed.
            if (ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m) == S_OK) {
                const auto* p = static_cast<const u8*>(m.pData);
                bytes.assign(p, p + desc.ByteWidth);
                ctx->Unmap(staging, 0);
            }
        }
        // GetImmediateContext adds a reference, which has to be given back even though the device
        // keeps the context.
        if (ctx) ctx->Release();
        if (staging) staging->Release();
        return bytes;
    }

    GameVehicleModel* m_car = nullptr;
};

TEST_F(VehicleDissolveTest, TheOptionIsSetWhileAnyViewValueIsPositive) {
    struct Case {
        const char* what;
        u32 view;
        float value;
        bool set;
    };
    // The tiny value 1e-6 shows that the limit is zero itself, with no tolerance, and the last
    // view shows that the search covers all eight.
    const Case cases[] = {
        {"all zero", 0, 0.0f, false},
        {"the first view", 0, 0.25f, true},
        {"the last view, offset 140", 7, 1e-6f, true},
        {"negative", 3, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a clean record, as a positive value left by the case before would set the
        // option again.
        m_car->m_clippingPlanes = CB_ClippingPlanes();
        m_car->m_clippingPlanes.viewFade[c.view] = c.value;
        EXPECT_EQ(VehicleDissolveShowing(m_car->m_clippingPlanes), c.set);
        const auto [value, mask] = Options();
        // The mask is the same in both states, so a car that is not dissolving clears the option
        // explicitly instead of leaving it open.
        EXPECT_EQ(mask, kVehicleDissolveOptionMask);
        EXPECT_EQ(value, c.set ? kVehicleDissolveOption : 0u);
    }
    // Positive values outside the per-view floats (the tuning defaults, the
    // planes) do not count.
    CB_ClippingPlanes planes;
    planes.planes[5][3] = 2.0f;
    planes.numPlanes = 1;
    EXPECT_FALSE(VehicleDissolveShowing(planes));
}

TEST_F(VehicleDissolveTest, TheUploadWritesAllOfTheRecordIntoTheBuffer) {
    const ConstantBufferId id = m_device->CreateConstantBuffer({"dissolve"}, nullptr, sizeof(CB_ClippingPlanes),
                                                               gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    ASSERT_TRUE(id.IsValid());
    CB_ClippingPlanes planes;
    u8* bytes = reinterpret_cast<u8*>(&planes);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes (1, 8, 15, ..., 253,
    // then 4), so a short or shifted copy is noticed. Some floats may become NaN this way, which
    // is why the contents are compared as bytes.
    for (u32 i = 0; i < sizeof(planes); ++i) bytes[i] = u8(i * 7 + 1);

    UploadClippingPlanes(*m_device->GetImmediateContext(), planes, id);
    const std::vector<u8> gpu = ReadBack(id);
    ASSERT_EQ(gpu.size(), sizeof(planes));
    EXPECT_EQ(std::memcmp(gpu.data(), bytes, sizeof(planes)), 0);

    // Buffer 0 is reported and nothing is written anywhere.
    {
        test::ExpectAssertions expected;
        UploadClippingPlanes(*m_device->GetImmediateContext(), CB_ClippingPlanes(), ConstantBufferId());
        EXPECT_EQ(expected.Count(), 1);
    }
    // The default record differs from the pattern, so unchanged contents show that the rejected
    // upload did not land in this buffer.
    EXPECT_EQ(ReadBack(id), gpu);
    m_device->ReleaseConstantBuffer(id);
}

}  // namespace
}  // namespace tavik
