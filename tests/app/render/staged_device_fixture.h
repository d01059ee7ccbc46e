#pragma once
// A device over the stand-in with the sample stream formats, an 8x8 target
// and one render pass per stage of a pipeline table, for the layers that
// write their geometry every frame.
#include <vector>

#include "gx/sample_stream_formats.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/render_pass.h"

namespace tavik::test {

class StagedDeviceFixture : public SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_target = m_device->CreateTexture(nullptr, {"stage target"}, gx::TextureFlags::RenderTarget, 8, 8, 1, 1,
                                           gx::TextureFormat::RGBA8);
        ASSERT_TRUE(m_target.IsValid());
        m_passWriter.Begin(*m_device, GetScope());
    }
    void TearDown() override {
        if (m_passWriter.m_gpu) m_passWriter.End();
        if (m_target.IsValid()) m_device->ReleaseTexture(m_target);
        if (m_packSlot >= 0) m_device->GetShaderPackPool().Release(m_packSlot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // Stage i draws shader pass passes[i] into the target.
    void SetStages(std::vector<u32> passes) {
        m_pipe = gx::PipelineStages();
        for (u32 i = 0; i < passes.size(); ++i) {
            gx::RenderPass* pass = m_passWriter.Create("stage", passes[i], nullptr, m_target, TextureId());
            ASSERT_NE(pass, nullptr);
            m_pipe.stages.push_back({passes[i], pass, 0});
            m_pipe.stageMask |= gx::StageMask(1) << i;
            m_pipe.passMask |= 1u << passes[i];
        }
    }

    // One camera per entry; collects layer into fresh queues and keeps them.
    struct Camera {
        gx::StageMask stages;
        u8 viewMask = 1;
    };
    u32 Collect(gx::DrawLayer& layer, const std::vector<Camera>& cameras) {
        m_queues.assign(cameras.size(), {});
        m_cameras.assign(cameras.size(), {});
        for (size_t c = 0; c < cameras.size(); ++c) {
            m_queues[c].resize(size_t(__builtin_popcountll(cameras[c].stages)));
            m_cameras[c].queues = m_queues[c].data();
            m_cameras[c].numStages = u32(m_queues[c].size());
            m_cameras[c].stageMask = cameras[c].stages;
            m_cameras[c].visibilityMask = cameras[c].viewMask;
        }
        gx::SceneQueues scene{m_cameras.data(), u32(m_cameras.size()), (u64(1) << cameras.size()) - 1};
        return layer.Collect(scene, gx::BoundsVisibility{}, m_pipe, m_pipe.stageMask, nullptr);
    }
    // The items camera c received in stage s.
    std::vector<const gx::DrawItem*> Collected(u32 c, gx::StageIndex s) {
        std::vector<const gx::DrawItem*> items;
        if (rde::vector<gx::DrawItemKey>* q = m_cameras[c].Queue(s))
            for (const gx::DrawItemKey& key : *q) items.push_back(key.item);
        return items;
    }

    TextureId m_target;
    gx::RenderPassWriter m_passWriter;
    gx::PipelineStages m_pipe;
    s32 m_packSlot = -1;
    std::vector<std::vector<rde::vector<gx::DrawItemKey>>> m_queues;
    std::vector<gx::SceneQueues::CameraStages> m_cameras;
};

}  // namespace tavik::test
