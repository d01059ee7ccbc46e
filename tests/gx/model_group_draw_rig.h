#pragma once
// Model groups that really compile and draw: the model-group rig with a
// pipeline whose stages are render passes into an 8x8 target, all of shader
// pass 0 (the sample material's), each with the sort mode given. The pass
// state supplies what the sample shader reads besides the node and
// material: constant buffer slot 2 and a list of three textures at slot 0.
#include <memory>
#include <vector>

#include "gx/model_group_rig.h"
#include "gx/scene_test_support.h"
#include "tavik/gx/model_group_draw.h"
#include "tavik/gx/render_pass.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {

class PassPipeline : public gx::Pipeline {
public:
    PassPipeline(std::vector<const gx::RenderPass*> passes, std::vector<u32> sortModes)
        : m_passes(std::move(passes)), m_sortModes(std::move(sortModes)) {}

    gx::StageMask InitStages(gx::PipelineStagesInitializer& init) override {
        for (size_t i = 0; i < m_passes.size(); ++i) {
            gx::StageIndex index;
            init.AddStage(m_passes[i], m_sortModes[i], index);
        }
        return init.m_stages->stageMask;
    }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return rendered; }
    gx::StageMask StageSubset(int n) override { return n == 0 ? ~gx::StageMask(0) : 0; }

    gx::StageMask rendered = ~gx::StageMask(0);

private:
    std::vector<const gx::RenderPass*> m_passes;
    std::vector<u32> m_sortModes;
};

class ModelDrawRig : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        if (HasFatalFailure()) return;
        m_target = m_device->CreateTexture(nullptr, {"draw rig target"}, gx::TextureFlags::RenderTarget, 8, 8, 1, 1,
                                           gx::TextureFormat::RGBA8);
        ResourceId textures[3];
        for (u32 i = 0; i < 3; ++i) {
            m_textures[i] = m_device->CreateTexture(nullptr, {"draw rig texture"}, gx::TextureFlags::GpuRead, 4, 4, 1,
                                                    1, gx::TextureFormat::RGBA8);
            textures[i] = ResourceId(m_textures[i]);
        }
        m_list = m_device->CreateResourceList({"draw rig textures"}, 3, 3, textures);
        const float material[4] = {1, 1, 1, 1};
        m_constants = m_device->CreateConstantBuffer({"draw rig cb2"}, material, sizeof(material),
                                                     gx::UsageFlags::GpuRead);
        ASSERT_TRUE(m_target.IsValid() && m_list.IsValid() && m_constants.IsValid());
        m_passWriter.Begin(*m_device, GetScope());
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        w.SetConstantBuffer(2, m_constants);
        w.SetResourceList(0, m_list);
        m_passState = m_passWriter.CreatePassState(w.End(), nullptr);
    }
    void TearDown() override {
        if (m_passWriter.m_gpu) m_passWriter.End();
        if (m_device) {
            if (m_list.IsValid()) m_device->ReleaseResourceList(m_list);
            if (m_constants.IsValid()) m_device->ReleaseConstantBuffer(m_constants);
            for (TextureId t : m_textures)
                if (t.IsValid()) m_device->ReleaseTexture(t);
            if (m_target.IsValid()) m_device->ReleaseTexture(m_target);
        }
        ModelGroupRig::TearDown();
    }

    // The scene over one pass per sort mode.
    gx::DrawItemScene& MakeDrawScene(std::vector<u32> sortModes) {
        std::vector<const gx::RenderPass*> passes;
        for (size_t i = 0; i < sortModes.size(); ++i) {
            passes.push_back(m_passWriter.Create("model stage", 0, m_passState, m_target, TextureId()));
            EXPECT_NE(passes.back(), nullptr);
        }
        m_passPipeline = std::make_unique<PassPipeline>(passes, std::move(sortModes));
        return MakeScene({}, m_passPipeline.get());
    }
    const gx::RenderPass& StagePass(gx::StageIndex s) { return *Stages().stages[s].pass; }

    // A camera looking down +z from the origin through a box [-w, w]^2 x [near, far].
    static void BoxCamera(TVec4<float>* planes, float w, float nearZ, float farZ) {
        BoxFrustum(planes, -w, w, -w, w, nearZ, farZ);
    }

    gx::RenderPassWriter m_passWriter;
    const gx::PassState* m_passState = nullptr;
    TextureId m_target;
    TextureId m_textures[3];
    ResourceListId m_list;
    ConstantBufferId m_constants;
    std::unique_ptr<PassPipeline> m_passPipeline;
    // Collect runs on a pool worker; this one has a pool of itself alone.
    internal::ThreadId m_worker = FakeWorker(nullptr, 0, 1);
};

}  // namespace tavik::test
