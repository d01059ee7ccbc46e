// The first model drawn end to end: the sample model, loaded through an
// asset scope, in a "World" group of a draw-item scene with two stages;
// each frame updates, collects for two cameras, sorts and submits, and the
// stand-in's draw journal shows what reached the device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/model_group_draw_rig.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::DrawItemKey;

class ModelGroupEndToEnd : public test::ModelDrawRig {
protected:
    void SetUp() override {
        ModelDrawRig::SetUp();
        if (HasFatalFailure()) return;
        // The sample material as a model's shader reads it: the vertex
        // stage reads the node constants at slot 1; the view's camera at
        // slot 0 (both stages) is the render pipe's, which this rig has not.
        for (content::ShaderPackSource s : content::SampleShaderPacks()) {
            if (s.name != "material.fxp") continue;
            for (content::ShaderBindingSource& p : s.graphicsPrograms) {
                p.stages[1].cbufferMask = u16((p.stages[1].cbufferMask | 1u << 1) & ~1u);
                p.stages[0].cbufferMask = u16(p.stages[0].cbufferMask & ~1u);
            }
            content::ShaderPackBlobs pack;
            std::string error;
            ASSERT_TRUE(content::BuildShaderPack(s, pack, error)) << error;
            m_files["material.fxp"] = {{Str(pack.reflection), Str(pack.code)}, {}};
        }
    }

    // One frame: update, collect, sort and submit every camera's stages.
    // Returns the keys collected.
    u32 Frame(const std::vector<gx::SceneCamera>& cameras, const std::vector<TVec4<float>>& planes) {
        LocalScope<65536> frame;
        gx::GpuContext& ctx = *m_device->GetImmediateContext();
        Scene().UpdateData(frame, ctx);
        const gx::FrustumSet frustra{u32(planes.size() / 6), {planes.data(), u32(planes.size())}};
        u32 count = 0;
        gx::SceneQueues* queues;
        {
            test::AsWorker worker(m_worker);
            queues = Scene().Collect(frame, {cameras.data(), u32(cameras.size())}, frustra, &count);
        }
        for (u32 k = 0; k < queues->numCameras; ++k) {
            rde::vector<DrawItemKey>* byStage[gx::kMaxStages] = {};
            gx::MapStageDrawLists(byStage, queues->cameras[k]);
            for (gx::StageIndex s = 0; s < Stages().stages.size(); ++s) {
                rde::vector<DrawItemKey>* queue = byStage[s];
                if (!queue || queue->empty()) continue;
                std::vector<DrawItemKey> scratch(queue->size());
                gx::SortDrawItemKeys(queue->data(), scratch.data(), u32(queue->size()));
                ctx.Submit(StagePass(s), gx::DrawList{u32(queue->size()), u32(sizeof(DrawItemKey)), &queue->data()[0].item});
            }
        }
        return count;
    }
    // The native buffer of a node's constant buffer.
    const void* NodeBuffer(const gx::ModelGroup& group, u32 model, u32 node) {
        return D11().m_constantBuffers[group.m_nodeConstantBuffers[model][node].Get().Value()]->buffer;
    }
    // The buffer bound to the vertex stage's slot 1 by a draw; null for none.
    static const void* Slot1(const d3d11shim::DrawRecord& draw) {
        for (const d3d11shim::ConstantSnapshot& c : draw.constants)
            if (c.stage == d3d11shim::Stage::Vertex && c.slot == 1) return c.buffer;
        return nullptr;
    }
};

TEST_F(ModelGroupEndToEnd, VisibleSubmeshesDrawOncePerStageWithTheirNodeBuffer) {
    MakeDrawScene({0, 2});
    const gx::ModelAsset* sample = LoadOne("sample.mdl");
    ASSERT_EQ(sample->NodeCount(), 2u);
    const u32 idsBefore = m_device->NumLiveIds();
    gx::DrawItemScene& scene = Scene();
    gx::ModelList list(scene.AllocLayer(), 2);
    list.Add(sample);
    list.Add(sample);
    auto* world = GetScope().New<gx::ModelGroup>(GetScope(), "World", *m_device, list, &Stages(), 0,
                                                 scene.Pipelines().CollectStageMask(0));
    gx::DrawLayer* layer = world;
    scene.AddScenes(1, &layer);

    const gx::ModelId first(gx::EncodeId(0u, world->Id()).Value()), second(gx::EncodeId(1u, world->Id()).Value());
    world->SetNodeWorld(world->BeginNode(first), Mat4Translation(TVec3<float>{-4, 0, 10}), true);
    world->SetNodeWorld(world->BeginNode(second), Mat4Translation(TVec3<float>{4, 0, 12}), true);
    world->SetVisible(world->NodeAt(second, 1), false);  // the second model's wheel

    // Camera 0 looks down +z at both models; camera 1 the other way.
    std::vector<TVec4<float>> planes(12);
    BoxCamera(planes.data(), 50, 0.1f, 1000);
    test::BoxFrustum(planes.data() + 6, -50, 50, -50, 50, -1000, -0.1f);
    const std::vector<gx::SceneCamera> cameras = {{0, 0, 1.0f, 1}, {1, 0, 1.0f, 1}};

    d3d11shim::ClearDrawJournal();
    {
        test::LogCapture log;
        EXPECT_EQ(Frame(cameras, planes), 6u) << "three submeshes in two stages";
        EXPECT_FALSE(log.Has("ERROR"));
    }
    const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 6u) << "nothing from the camera looking away";
    std::map<const void*, int> byBuffer;
    for (const d3d11shim::DrawRecord& d : draws) {
        EXPECT_EQ(d.call, "DrawIndexed");
        ++byBuffer[Slot1(d)];
    }
    // Per stage: each model's body, and the first model's wheel.
    EXPECT_EQ(byBuffer[NodeBuffer(*world, 0, 0)], 2);
    EXPECT_EQ(byBuffer[NodeBuffer(*world, 0, 1)], 2);
    EXPECT_EQ(byBuffer[NodeBuffer(*world, 1, 0)], 2);
    EXPECT_EQ(byBuffer.count(NodeBuffer(*world, 1, 1)), 0u) << "the hidden wheel";
    EXPECT_EQ(byBuffer.count(nullptr), 0u);
    // The body's 12 triangles, the wheel's 2 from index 36, vertex 8.
    std::multiset<std::vector<UINT>> args;
    for (const d3d11shim::DrawRecord& d : draws) args.insert({d.args[0], d.args[1], d.args[2]});
    EXPECT_EQ(args.count({36, 0, 0}), 4u);
    EXPECT_EQ(args.count({6, 36, 8}), 2u);

    // The node buffer reached the device with the moved world.
    for (const d3d11shim::DrawRecord& d : draws)
        for (const d3d11shim::ConstantSnapshot& c : d.constants)
            if (c.buffer == NodeBuffer(*world, 1, 0)) {
                ASSERT_EQ(c.bytes.size(), sizeof(gx::CB_Object));
                gx::CB_Object object;
                std::memcpy(&object, c.bytes.data(), sizeof object);
                EXPECT_EQ(object.world[3].x, 4.0f);
                EXPECT_EQ(object.world[3].z, 12.0f);
            }

    // Looking away from everything draws nothing.
    d3d11shim::ClearDrawJournal();
    EXPECT_EQ(Frame({{0, 0, 1.0f, 1}}, std::vector<TVec4<float>>(planes.begin() + 6, planes.end())), 0u);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());

    // Removal, then the group's graphics: none of its ids stays alive; the
    // sample's own assets go with the asset scope, and the rig checks that
    // no stand-in object is left when the test's scope ends.
    scene.RemoveScenes(0, &layer);
    scene.ReleaseLayer(world->Id());
    world->DisposeGraphics(*m_device);
    EXPECT_EQ(world->m_sharedResources.Get(), nullptr);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
}

}  // namespace
}  // namespace tavik
