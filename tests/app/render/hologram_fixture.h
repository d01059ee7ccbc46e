#pragma once
// A device over the stand-in with the sample stream formats and the sample
// "material.fxp" (its hologram menu techniques) loaded, and readers of what
// materials wrote.
#include <vector>

#include "gx/resource_list_d11.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"

namespace tavik::test {

class HologramFixture : public SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_slot = AcquireSamplePack("material.fxp");
        ASSERT_GE(m_slot, 0);
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        m_ctx = m_device->GetImmediateContext();
        m_liveIds = m_device->NumLiveIds();
    }
    // The fixture's own ids are gone; the test's must be too.
    void TearDown() override {
        if (m_device) {
            EXPECT_EQ(m_device->NumLiveIds(), m_liveIds) << "ids left behind";
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        GxFixture::TearDown();
    }

    gx::ShaderPackAsset Pack() { return gx::ShaderPackAsset(&m_storage); }
    const gx::ShaderPackInfo& Info() { return *m_device->GetShaderPackPool().Info(m_slot); }
    const gx::Technique* Technique(const char* name) {
        const s32 idx = Info().GraphicsTechniqueIndex(name);
        return idx >= 0 ? Info().GraphicsTechniques(u32(idx)) : nullptr;
    }
    const gx::StateGroup* TechniqueState(const char* name) {
        const s32 idx = Info().GraphicsTechniqueIndex(name);
        return idx >= 0 ? Info().GraphicsTechniqueState(u32(idx)) : nullptr;
    }
    // count floats of a buffer's CPU copy from byte offset.
    std::vector<float> Floats(ConstantBufferId id, u32 offset, u32 count) {
        const auto* bytes = static_cast<const u8*>(m_device->MapPersistentUnsynchronized(id));
        if (!bytes) return {};
        const auto* f = reinterpret_cast<const float*>(bytes + offset);
        return std::vector<float>(f, f + count);
    }
    // The items of a live resource list.
    std::vector<u16> Items(ResourceListId id) {
        const gx::ResourceListImpl* list = D11().m_resourceLists[id.Value()];
        std::vector<u16> out;
        for (u32 i = 0; list && i < list->count; ++i) out.push_back(list->Items()[i].Value());
        return out;
    }

    s32 m_slot = -1;
    AssetStorage m_storage;
    gx::GpuContext* m_ctx = nullptr;
    u32 m_liveIds = 0;
};

}  // namespace tavik::test
