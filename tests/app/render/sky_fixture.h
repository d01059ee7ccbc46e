#pragma once
// A device over the stand-in with the sample stream formats and the sample
// "pipeline.fxp" (optionally without "atmos_scattering"), the pipeline's
// camera constants and scene depth, and read-outs of what was drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d9perf/d3d9perf.h"
#include "vehicle/wet_flag.h"
#include "gx/resource_list_d11.h"
#include "gx/sample_stream_formats.h"
#include "render/sky_renderer.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"

namespace tavik::test {

class SkyFixture : public SampleFormatsFixture {
protected:
    static constexpr u32 kDepthSize = 64;

    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice(Config());
        ASSERT_NE(m_device, nullptr);
        ASSERT_EQ(AcquireSampleStreamFormats(D11(), m_formats), 0);
        m_savedAtmosphere = g_atmosphere;
        g_vehicleWetFlag = 0;
        // Per-draw markers name each draw's item in the draw journal.
        gx::SetPerDrawMarkersEnabled(true);
        d3d9perf::SetStatus(1);
        m_camera = m_device->CreateConstantBuffer({"cb"}, nullptr, 512,
                                                  gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
        m_depth = Texture("depth", gx::TextureFlags::GpuRead, gx::TextureFormat::D24S8);
        m_colour = Texture("colour", gx::TextureFlags::RenderTarget, gx::TextureFormat::RGBA16F);
    }
    void TearDown() override {
        gx::SetPerDrawMarkersEnabled(false);
        d3d9perf::SetStatus(0);
        d3d9perf::ClearThread();
        g_atmosphere = m_savedAtmosphere;
        g_vehicleWetFlag = 0;
        // The renderer and the textures end with the scope, before the
        // device that was made first.
        m_sky = nullptr;
        if (m_device) {
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
            if (m_camera.IsValid()) m_device->ReleaseConstantBuffer(m_camera);
        }
        GxFixture::TearDown();
    }

    virtual gx::GpuDeviceConfig Config() const { return {}; }

    // The sample pack, or the same without the sky's technique.
    void AcquirePipeline(bool withSky) {
        for (content::ShaderPackSource source : content::SampleShaderPacks()) {
            if (source.name != "pipeline.fxp") continue;
            if (!withSky)
                std::erase_if(source.graphicsTechniques, [](const auto& t) { return t.name == "atmos_scattering"; });
            m_slot = AcquireBuiltPack(source, "pipeline.fxp");
        }
        ASSERT_GE(m_slot, 0);
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
    }
    gx::ShaderPackAsset Pack() { return gx::ShaderPackAsset(&m_storage); }
    const gx::ShaderPackInfo& Info() { return *m_device->GetShaderPackPool().Info(m_slot); }

    void MakeSky(bool withSky = true) {
        ASSERT_NO_FATAL_FAILURE(AcquirePipeline(withSky));
        m_sky = GetScope().New<SkyRenderer>(GetScope(), *m_device, Pack(), m_camera, m_depth);
    }

    // A texture released with the scope.
    TextureId Texture(const char* name, u32 flags, gx::TextureFormat format) {
        const TextureId id = m_device->CreateTexture(nullptr, {name}, flags, kDepthSize, kDepthSize, 1, 1, format);
        EXPECT_TRUE(id.IsValid()) << name;
        struct Release {
            Release(gx::GpuDevice* d, TextureId t) : device(d), id(t) {}
            ~Release() { device->ReleaseTexture(id); }
            gx::GpuDevice* device;
            TextureId id;
        };
        GetScope().New<Release>(m_device, id);
        return id;
    }

    // Names of the items drawn since the journal was cleared, in order.
    static std::vector<std::string> Drawn() {
        std::vector<std::string> names;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            names.push_back(r.markers.empty() ? "?" : r.markers.back());
        return names;
    }
    static void ClearJournals() {
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
    }
    u32 Presents() { return d3d11shim::PresentCount(D11().m_swapChain); }

    // The float at byte offset of the constants bound at slot when the
    // draw ran; NaN when none was bound there.
    static float ConstantAt(const d3d11shim::DrawRecord& r, u32 slot, u32 offset) {
        for (const auto& c : r.constants) {
            if (c.slot != slot || c.bytes.size() < offset + 4) continue;
            float v;
            std::memcpy(&v, c.bytes.data() + offset, 4);
            return v;
        }
        return std::nanf("");
    }
    std::vector<ResourceId> ListItems(ResourceListId id) {
        const gx::ResourceListImpl* list = D11().m_resourceLists[id.Value()];
        return list ? std::vector<ResourceId>(list->Items(), list->Items() + list->count) : std::vector<ResourceId>();
    }

    AtmosphereParams m_savedAtmosphere;
    s32 m_slot = -1;
    AssetStorage m_storage;
    ConstantBufferId m_camera;
    TextureId m_depth, m_colour;
    SkyRenderer* m_sky = nullptr;
};

}  // namespace tavik::test
