/*
 * Records markup renders and lets a test read back both the draw list and the device calls a
 * submission made. SetUp acquires a shader pack and a target, the first Render() builds and
 * installs the interface, and Record runs one BeginFrame to EndFrame pair through it and pushes
 * the outcome onto the caller's list. The draw data lives in the scope given to Record, so that
 * scope has to outlast the list's use. TearDown takes the interface out of libRocket before the
 * scratch, the textures and the pack go.
 */
#pragma once
// The markup render interface over the stand-in device with the sample
// "test.sfmt" and "pipeline.fxp", installed in libRocket, a "Scratch" scope
// for a frame's recordings and read-outs of what the stand-in journalled.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gx/sample_stream_formats.h"
#include "support/d3d11_views.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_system.h"

namespace tavik::test {

class MarkupRenderFixture : public SampleFormatsFixture {
protected:
    // Both are powers of two, so 1/64 and 1/32 are exact floats and tests may compare the recorded
    // constants with plain equality.
    static constexpr u32 kW = 64, kH = 32;

    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A failed ASSERT leaves just the function it stands in, so a failure in the base has to
        // be caught here before m_device is used.
        if (HasFatalFailure()) return;
        m_slot = AcquireSamplePack("pipeline.fxp");
        ASSERT_GE(m_slot, 0);
        m_info = m_device->GetShaderPackPool().Info(m_slot);
        ASSERT_NE(m_info, nullptr);
        m_target = Target("target");
    }
    void TearDown() override {
        if (m_render && Rocket::Core::GetRenderInterface() == m_render) Rocket::Core::SetRenderInterface(nullptr);
        m_scratch.reset();
        // GoogleTest runs TearDown after a failed SetUp too, hence the checks for a missing device
        // and for a slot still at -1.
        if (m_device) {
            for (TextureId id : m_textures) m_device->ReleaseTexture(id);
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        SampleFormatsFixture::TearDown();
    }

    // The interface, resolved against the sample packs and installed.
    RocketRenderInterface& Render() {
        if (!m_render) {
            m_render = GetScope().New<RocketRenderInterface>(GetScope(), m_device, nullptr, 1u);
            m_render->InitState();
            m_render->ResolveShaders(*m_info);
            Rocket::Core::SetRenderInterface(m_render);
        }
        return *m_render;
    }
    // Expects rather than asserts, as ASSERT needs a function returning void. The id joins
    // m_textures, which TearDown releases.
    TextureId Target(const char* name, u32 extraFlags = 0, u32 mips = 1) {
        const TextureId id =
            m_device->CreateTexture(nullptr, {name}, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead | extraFlags,
                                    kW, kH, 1, mips, gx::TextureFormat::RGBA8);
        EXPECT_TRUE(id.IsValid()) << name;
        m_textures.push_back(id);
        return id;
    }
    // A scope named like the task loop's per-frame scratch.
    Scope& Scratch(const char* name = "Scratch") {
        // Replaces the previous scratch: references and draw data from an earlier call dangle
        // afterwards.
        m_scratch = std::make_unique<ScratchMemory>(name);
        return m_scratch->scope;
    }
    // One render into list as the deferred context records it: draws runs
    // between BeginFrame and EndFrame.
    MarkupDrawData* Record(Scope& scratch, MarkupDrawList& list, TextureId target, bool clear,
                           const std::function<void(RocketRenderInterface&)>& draws) {
        RocketRenderInterface& r = Render();
        auto* data = static_cast<MarkupDrawData*>(scratch.Alloc(sizeof(MarkupDrawData), 16));
        // No constructor runs on this block, so the zeroes are the start values of its fields.
        std::memset(static_cast<void*>(data), 0, sizeof *data);
        r.BeginFrame(scratch, *data, target, kW, kH, clear, nullptr, &list.m_vertices, &list.m_indices);
        draws(r);
        r.EndFrame(scratch, *data, &list.m_vertices, &list.m_indices);
        // Copies the item pointers, not the items, into an array of exactly numItems. A render
        // that drew nothing gets null and is still pushed.
        auto** items = data->numItems ? scratch.Alloc<const gx::DrawItem*>(data->numItems) : nullptr;
        if (items) std::memcpy(static_cast<void*>(items), data->items, sizeof(*items) * data->numItems);
        data->items = items;
        list.PushDrawData(data);
        return data;
    }
    // n vertices at (x, y) and the given indices, drawn at translation t.
    static void Geometry(RocketRenderInterface& r, int n, std::vector<int> indices, Rocket::Core::TextureHandle texture = 0,
                         Rocket::Core::Vector2f t = {}) {
        std::vector<Rocket::Core::Vertex> v(static_cast<size_t>(n));
        // Vertex i sits at (i, 2i), so a stored position tells which vertex it was.
        for (int i = 0; i < n; ++i) v[size_t(i)].position = {float(i), float(2 * i)};
        r.RenderGeometry(v.data(), n, indices.data(), int(indices.size()), texture, t);
    }

    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    static void ClearJournals() {
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
    }
    // The texture behind a shader-resource view bound at slot of stage.
    static const void* ResourceAt(const d3d11shim::DrawRecord& r, u32 slot, d3d11shim::Stage stage) {
        for (const d3d11shim::BoundObject& o : r.resources)
            if (o.slot == slot && o.stage == stage && o.object) return ViewedResource(o.object);
        return nullptr;
    }
    static std::vector<float> ConstantsAt(const d3d11shim::DrawRecord& r, u32 slot, d3d11shim::Stage stage) {
        for (const d3d11shim::ConstantSnapshot& c : r.constants)
            if (c.slot == slot && c.stage == stage) {
                std::vector<float> f(c.bytes.size() / 4);
                // Copied because the snapshot is raw bytes. An empty result means nothing was
                // bound there, so check the size before indexing.
                std::memcpy(f.data(), c.bytes.data(), f.size() * 4);
                return f;
            }
        return {};
    }
    void* Native(TextureId id) { return m_device->GetNativeTexture(id); }

    // Member order matters: the block is built first and destroyed last, so the allocator and the
    // scope have their 4 MiB throughout.
    struct ScratchMemory {
        explicit ScratchMemory(const char* name) : scope(alloc, name) {}
        std::vector<u8> block = std::vector<u8>(4u << 20);
        StackAlloc alloc{block.data(), block.size()};
        Scope scope;
    };

    s32 m_slot = -1;
    const gx::ShaderPackInfo* m_info = nullptr;
    // Allocated from GetScope(). A test that deletes it early must null this pointer, or TearDown
    // would use it.
    RocketRenderInterface* m_render = nullptr;
    TextureId m_target;
    std::vector<TextureId> m_textures;
    std::unique_ptr<ScratchMemory> m_scratch;
};

}  // namespace tavik::test
