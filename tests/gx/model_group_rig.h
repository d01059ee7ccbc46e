#pragma once
// Model groups over content-tool models: a device with the sample stream
// formats, the written sample assets (and any other description) loaded
// through an asset scope with their geometries, material packs and shader
// pack, a draw-item scene over a pipeline, and groups in layers of it. The
// rig removes, disposes and releases everything it made at the end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "contentpack/texture_writer.h"
#include "core/asset_test_support.h"
#include "gx/sample_stream_formats.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/texture_factory.h"

namespace tavik::test {

// Stages over real render passes (an 8x8 target each), so draw items
// compile for them.
class RigPipeline : public gx::Pipeline {
public:
    struct StageSource {
        u32 sortMode = 0;
        u32 shaderPassIdx = 0;  // the sample material draws in shader pass 0
    };
    RigPipeline(gx::GpuDevice& device, Scope& scope, std::vector<StageSource> stages)
        : m_device(device), m_sources(std::move(stages)) {
        m_writer.Begin(device, scope);
        for (const StageSource& s : m_sources) {
            const TextureId target = device.CreateTexture(nullptr, {"rig stage"}, gx::TextureFlags::RenderTarget, 8, 8,
                                                          1, 1, gx::TextureFormat::RGBA8);
            m_targets.push_back(target);
            m_passes.push_back(m_writer.Create("rig stage", s.shaderPassIdx, nullptr, target, TextureId()));
        }
        m_writer.End();
    }
    ~RigPipeline() override {
        for (TextureId t : m_targets)
            if (t.IsValid()) m_device.ReleaseTexture(t);
    }
    gx::StageMask InitStages(gx::PipelineStagesInitializer& init) override {
        for (size_t i = 0; i < m_passes.size(); ++i) {
            gx::StageIndex index;
            init.AddStage(m_passes[i], m_sources[i].sortMode, index);
        }
        return init.m_stages->stageMask;
    }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return dirty; }
    gx::StageMask RenderedStages() override { return rendered; }
    gx::StageMask StageSubset(int n) override { return n == 0 ? ~gx::StageMask(0) : 0; }

    const gx::RenderPass* Pass(u32 stage) const { return m_passes.at(stage); }

    gx::StageMask dirty = 0;
    gx::StageMask rendered = ~gx::StageMask(0);

private:
    gx::GpuDevice& m_device;
    std::vector<StageSource> m_sources;
    gx::RenderPassWriter m_writer;
    std::vector<TextureId> m_targets;
    std::vector<gx::RenderPass*> m_passes;
};

class ModelGroupRig : public SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_geometries = std::make_unique<GeometryFactory>(m_device);
        m_textures = std::make_unique<TextureFactory>(m_device);
        m_packs = std::make_unique<MaterialPackFactory>(m_device, m_textures.get(), nullptr);
        MakeTexel();
        m_models = std::make_unique<ModelFactory>(m_device, m_packs.get(), m_geometries.get());
        AddAssets(content::SampleModelAssets());
        for (const content::ShaderPackSource& s : content::SampleShaderPacks()) {
            if (s.name != "material.fxp") continue;
            content::ShaderPackBlobs pack;
            std::string error;
            ASSERT_TRUE(content::BuildShaderPack(s, pack, error)) << error;
            m_files["material.fxp"] = {{Str(pack.reflection), Str(pack.code)}, {}};
        }
    }
    void TearDown() override {
        ReleaseGroups();
        if (m_assets) {
            auto as = m_workers.Use(0);
            EXPECT_TRUE(ReleaseAll(*m_assets, m_workers));
        }
        m_models.reset();
        m_packs.reset();
        m_textures.reset();
        m_geometries.reset();
        if (m_device) D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // Written assets to load by name (a description's, content::BuildModelDescription).
    void AddAssets(const std::vector<content::WrittenAsset>& assets) {
        for (const content::WrittenAsset& a : assets) {
            File& f = m_files[a.name];
            f.blobs.clear();
            for (const std::vector<u8>& b : a.blobs) f.blobs.push_back(Str(b));
            f.links = a.links;
        }
    }

    // Loads the models, and what they link, in one asset scope (once per
    // test). A name no file has loads as the all-zero model of a failed load.
    std::vector<const gx::ModelAsset*> Load(const std::vector<std::string>& names) {
        std::vector<const gx::ModelAsset*> out;
        EXPECT_EQ(m_assets, nullptr) << "one load per test";
        if (m_assets) return out;
        auto as = m_workers.Use(0);
        AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
        internal::SetAssetRequestSinkForTest(*root, &m_sink);
        m_assets = GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "model groups");
        for (const std::string& name : names) out.push_back(m_models->Load(AssetName(name.c_str()), *m_assets));
        m_assets->Close();
        for (size_t i = 0; i < m_loader.requests.size(); ++i) {
            const std::string name = m_loader.requests[i]->request.context.name;
            auto it = m_files.find(name);
            const bool texture = name.size() > 4 && name.compare(name.size() - 4, 4, ".tex") == 0;
            m_loader.Complete(i, m_workers,
                              it != m_files.end() ? it->second.blobs
                              : texture           ? m_texel
                                                  : std::vector<std::string>{});
        }
        EXPECT_GT(RoundsUntilLoaded(*m_assets, m_workers), 0);
        return out;
    }
    const gx::ModelAsset* LoadOne(const std::string& name) { return Load({name})[0]; }

    // The scene, over stages of the given sort modes (all in shader pass 0)
    // unless a pipeline is given; made by the first group otherwise.
    gx::DrawItemScene& MakeScene(const std::vector<u32>& sortModes = {0, 2}, gx::Pipeline* pipeline = nullptr) {
        EXPECT_EQ(m_scene, nullptr);
        if (!pipeline) {
            std::vector<RigPipeline::StageSource> stages;
            for (u32 mode : sortModes) stages.push_back({mode, 0});
            m_pipeline = GetScope().New<RigPipeline>(*m_device, GetScope(), stages);
            pipeline = m_pipeline;
        }
        m_collection = GetScope().New<gx::PipelineCollection>(GetScope(), pipeline);
        m_scene = GetScope().New<gx::DrawItemScene>(GetScope(), *m_device, *m_collection);
        return *m_scene;
    }
    gx::DrawItemScene& Scene() { return m_scene ? *m_scene : MakeScene(); }
    const gx::PipelineStages& Stages() { return Scene().Pipelines().Stages(); }

    // A group in a new layer of the scene, added to it unless told not to.
    gx::ModelGroup* NewGroup(const std::vector<const gx::ModelAsset*>& models, u32 flags = 0, bool add = true,
                             const gx::NodeInitializer& nodeInit = {}) {
        gx::ModelList list(Scene().AllocLayer(), u32(models.size()));
        for (const gx::ModelAsset* m : models) list.Add(m);
        if (nodeInit.function) list.m_nodeInitializers.Append(nodeInit, 0);
        return AddGroup(list, flags, add);
    }
    gx::ModelGroup* AddGroup(const gx::ModelList& list, u32 flags, bool add,
                             gx::StageMask stageMask = ~gx::StageMask(0)) {
        auto* group = GetScope().New<gx::ModelGroup>(GetScope(), "test", *m_device, list, &Stages(), flags, stageMask);
        m_groups.push_back(group);
        if (add) Add(*group);
        return group;
    }
    void Add(gx::ModelGroup& group) {
        gx::DrawLayer* layer = &group;
        Scene().AddScenes(1, &layer);
    }
    void Remove(gx::ModelGroup& group) {
        gx::DrawLayer* layer = &group;
        Scene().RemoveScenes(0, &layer);
    }

    // Removes, releases and disposes every group (they end with the scope).
    void ReleaseGroups() {
        for (gx::ModelGroup* g : m_groups) {
            if (g->m_parent) Remove(*g);
            m_scene->ReleaseLayer(g->Id());
            g->DisposeGraphics(*m_device);
        }
        m_groups.clear();
    }

    static gx::ModelId ModelAt(const gx::ModelGroup& group, u32 index) {
        return gx::ModelId(gx::EncodeId(index, group.Id()).Value());
    }
    static gx::NodeId NodeOf(const gx::ModelGroup& group, u32 model, u32 node) {
        return group.NodeAt(ModelAt(group, model), node);
    }
    static const gx::CB_Object& Object(const gx::ModelGroup& group, gx::NodeId node) {
        return *group.m_nodeObjects[gx::ModelIndex(node)][gx::NodeIndex(node)];
    }

    static std::string Str(const std::vector<u8>& b) { return std::string(b.begin(), b.end()); }

    struct File {
        std::vector<std::string> blobs;
        std::vector<content::Dependency> links;
    };
    std::map<std::string, File> m_files;
    // What every texture a material pack links loads as: the rig has no
    // texture files, and a link that fails to load is reported.
    std::vector<std::string> m_texel;

    void MakeTexel() {
        // A 4 x 4 white picture, as an uncompressed TGA.
        std::vector<u8> tga(18 + 4 * 4 * 4, 0xFF);
        std::fill(tga.begin(), tga.begin() + 18, u8(0));
        tga[2] = 2;
        tga[12] = tga[14] = 4;
        tga[16] = 32;
        tga[17] = 0x28;
        content::TextureSource source;
        source.colour = tga;
        content::TextureBlobs blobs;
        std::string error;
        ASSERT_TRUE(content::BuildTexture(source, blobs, error)) << error;
        for (const std::vector<u8>& b : blobs.blobs) m_texel.push_back(Str(b));
    }

private:
    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        return FakeLoader::Push(&static_cast<ModelGroupRig*>(user)->m_loader, item);
    }
    static ArrayView<AssetLink> Links(void* user, Scope& scope, AssetName name) {
        auto& files = static_cast<ModelGroupRig*>(user)->m_files;
        auto it = files.find(name.strName ? name.strName : "");
        if (it == files.end() || it->second.links.empty()) return {};
        const std::vector<content::Dependency>& links = it->second.links;
        AssetLink* out = scope.Alloc<AssetLink>(u32(links.size()));
        for (u32 i = 0; i < links.size(); ++i) out[i] = {AssetName(links[i].name.c_str()), links[i].linkType};
        return {out, u32(links.size())};
    }

    std::unique_ptr<GeometryFactory> m_geometries;
    std::unique_ptr<TextureFactory> m_textures;
    std::unique_ptr<MaterialPackFactory> m_packs;
    std::unique_ptr<ModelFactory> m_models;
    FakeWorkers m_workers{1};
    FakeLoader m_loader;
    internal::AssetRequestSink m_sink{&Push, &Links, this};
    AssetScope* m_assets = nullptr;
    RigPipeline* m_pipeline = nullptr;
    gx::PipelineCollection* m_collection = nullptr;
    gx::DrawItemScene* m_scene = nullptr;
    std::vector<gx::ModelGroup*> m_groups;
};

}  // namespace tavik::test
