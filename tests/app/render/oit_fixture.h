#pragma once
// A device over the stand-in on a chosen adapter (vendor, feature level,
// typed UAV loads) with the sample stream formats and "pipeline.fxp", the
// targets a view hands the transparency stage, and helpers to read back
// what the stand-in journalled.
#include <algorithm>
#include <string>
#include <vector>

#include "d3d9perf/d3d9perf.h"
#include "gx/sample_stream_formats.h"
#include "render/oit_stage.h"
#include "support/d3d11_views.h"
#include "support/harness.h"
#include "tavik/gx/draw_item.h"

namespace tavik::test {

struct OitAdapter {
    u32 vendorId = 0x1002;  // AMD
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    bool typedUavLoads = false;
    bool software = false;  // a software rasteriser's record
};
inline constexpr u32 kNvidia = 0x10DE;

class OitFixture : public SampleFormatsFixture {
protected:
    static constexpr u32 kW = 32, kH = 16;

    void SetUp() override {}
    void TearDown() override { Stop(); }
    // Builds the device on adapter and everything a view needs; a second
    // call starts over on the new adapter.
    void Start(const OitAdapter& adapter) {
        Stop();
        m_started = true;
        d3d11shim::Machine machine = d3d11shim::DefaultMachine();
        machine.adapters[0].vendorId = adapter.vendorId;
        machine.adapters[0].maxLevel = adapter.level;
        machine.adapters[0].features.typedUavLoads = adapter.typedUavLoads;
        machine.adapters[0].software = adapter.software;
        d3d11shim::SetMachine(machine);
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_slot = AcquireBuiltPack(PipelinePack(), "pipeline.fxp");
        ASSERT_GE(m_slot, 0);
        m_info = m_device->GetShaderPackPool().Info(m_slot);
        // Unordered access: the compute composite writes the scene and motion directly.
        const u32 colour =
            gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead | gx::TextureFlags::UnorderedAccess;
        m_a = Texture("A", colour, gx::TextureFormat::RGBA16F);
        m_b = Texture("B", colour, gx::TextureFormat::RGBA16F);
        m_motion = Texture("motion", colour, gx::TextureFormat::RG16F);
        m_depth = Texture("depth", gx::TextureFlags::GpuRead, gx::TextureFormat::D24S8);
        m_geometry = gx::CreateNullVerticesStateGroup(&GetScope(), *m_device);
        ASSERT_NE(m_geometry, nullptr);
        m_view.lists = &m_lists;
        m_view.geometry = m_geometry;
        m_view.opaque = m_a;
        m_view.second = m_b;
        m_view.depth = m_depth;
        d3d9perf::SetStatus(1);
        d3d9perf::ClearThread();
    }
    void Stop() {
        if (!m_started) return;
        m_started = false;
        d3d9perf::SetStatus(0);
        d3d9perf::ClearThread();
        if (m_device) {
            for (TextureId id : m_textures) m_device->ReleaseTexture(id);
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        // The stage releases its resources as the scope unwinds, before the device goes.
        m_stage = nullptr;
        m_textures.clear();
        m_lists = FlatCameraStages();
        for (auto& keys : m_keys) keys.clear();
        m_slot = -1;
        EndScope();
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        GxFixture::TearDown();
        m_device = nullptr;
    }

    // The sample "pipeline.fxp" with techniques tagged "SoftAlpha" for the
    // mesh initializers, and without the techniques m_without names.
    content::ShaderPackSource PipelinePack() const {
        content::ShaderPackSource pipeline;
        for (const content::ShaderPackSource& source : content::SampleShaderPacks())
            if (source.name == "pipeline.fxp") pipeline = source;
        auto& graphics = pipeline.graphicsTechniques;
        const auto wboit = std::find_if(graphics.begin(), graphics.end(), [](auto& t) { return t.name == "wboit"; });
        EXPECT_NE(wboit, graphics.end());
        if (wboit == graphics.end()) return pipeline;
        const std::pair<const char*, const char*> tagged[] = {
            {"tag_on", "On"}, {"tag_on_caps", "ON"}, {"tag_optional", "Optional"}, {"tag_odd", "Sometimes"}};
        const content::TechniqueSource base = *wboit;
        for (const auto& [name, value] : tagged) {
            content::TechniqueSource t = base;
            t.name = name;
            t.state.technique->name = name;
            t.tags = {{"SoftAlpha", value}};
            graphics.push_back(t);
        }
        for (const std::string& name : m_without) {
            std::erase_if(graphics, [&](auto& t) { return t.name == name; });
            std::erase_if(pipeline.computeTechniques, [&](auto& t) { return t.name == name; });
        }
        return pipeline;
    }
    TextureId Texture(const char* name, u32 flags, gx::TextureFormat format) {
        const TextureId id = m_device->CreateTexture(nullptr, {name}, flags, kW, kH, 1, 1, format);
        EXPECT_TRUE(id.IsValid()) << name;
        m_textures.push_back(id);
        return id;
    }
    OitStage* Create(bool perPixelLists, bool oitVariant3 = false, bool withMotion = false) {
        m_stage = OitStage::Create(GetScope(), *m_device, m_a, m_depth, withMotion ? m_motion : TextureId(), {},
                                   nullptr, false, false, perPixelLists, oitVariant3);
        m_stage->ResolveShaders(*m_info);
        return m_stage;
    }
    const gx::StateGroup* Technique(const char* name, bool compute = false) const {
        return internal::FindTechniqueState(*m_info, name, compute);
    }
    // count items of technique `name` drawn in pass, with extra groups first.
    rde::vector<gx::DrawItemKey>& Items(gx::StageIndex stage, const gx::RenderPass& pass, const char* name, u32 count,
                                        const gx::StateGroup* extra = nullptr) {
        rde::vector<gx::DrawItemKey>& keys = m_keys[stage];
        gx::DrawItemWriter writer;
        writer.Begin(*m_device, &GetScope());
        writer.BeginPass(pass);
        const OitGroupStack stack({extra, m_geometry->groups[0], Technique(name)});
        gx::DrawDesc draw;
        draw.count = 1;
        for (u32 i = 0; i < count; ++i) {
            const gx::DrawItem* item = writer.Add("transparent", draw, stack.count, stack.groups);
            EXPECT_NE(item, nullptr);
            keys.push_back({i, item});
        }
        writer.EndPass();
        writer.End();
        m_lists.stages[stage] = &keys;
        return keys;
    }
    TextureId Submit() {
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
        return m_stage->Submit(GetScope(), *m_device->GetImmediateContext(), m_view);
    }

    // The journalled calls among names, in order.
    static std::vector<std::string> Calls(std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const std::string& call : d3d11shim::Journal())
            for (const char* n : names)
                if (call == n) out.push_back(call);
        return out;
    }
    // The innermost marker of each journalled draw and dispatch: its pass.
    static std::vector<std::string> Passes() {
        std::vector<std::string> out;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            out.push_back(r.markers.empty() ? "" : r.markers.back());
        return out;
    }
    // The texture a view was made of.
    static const void* Viewed(const void* view) { return ViewedResource(view); }
    void* Native(TextureId id) { return m_device->GetNativeTexture(id); }
    // The first texel of a texture's first subresource, as cleared or written.
    std::vector<u8> FirstTexel(TextureId id, u32 bytes) {
        std::vector<unsigned char> data;
        d3d11shim::RegionKind kind;
        EXPECT_TRUE(d3d11shim::ReadSubresource(static_cast<ID3D11Resource*>(Native(id)), 0, 0, &data, &kind));
        data.resize(bytes);
        return data;
    }
    // A texture id of the stage's device by its debug name, 0 when none lives.
    TextureId FindTexture(const char* name) {
        for (u16 i = 1; i < 4096; ++i) {
            const gx::TextureInfo info = m_device->GetTextureInfo(TextureId(i));
            if (info.name && std::string(info.name) == name) return TextureId(i);
        }
        return TextureId();
    }

    bool m_started = false;
    std::vector<std::string> m_without;
    s32 m_slot = -1;
    const gx::ShaderPackInfo* m_info = nullptr;
    TextureId m_a, m_b, m_motion, m_depth;
    std::vector<TextureId> m_textures;
    const gx::StateGroupRanges* m_geometry = nullptr;
    OitStage* m_stage = nullptr;
    FlatCameraStages m_lists;
    rde::vector<gx::DrawItemKey> m_keys[gx::kMaxStages];
    OitView m_view;
};

}  // namespace tavik::test
