// The written sample model loads through the runtime: the model requests the
// geometry and the pack its links name, the pack its shader pack, and once
// the scope resolves every submesh holds its stream, material and shader
// groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "core/asset_test_support.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/model_factory.h"

namespace tavik {
namespace {

using namespace content;

// The written files by name, and the links the loader reports for each.
struct WrittenFiles {
    std::vector<WrittenAsset> assets;

    const WrittenAsset* Find(const std::string& name) const {
        for (const WrittenAsset& a : assets)
            if (a.name == name) return &a;
        return nullptr;
    }
    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        return test::FakeLoader::Push(static_cast<WrittenFiles*>(user)->loader, item);
    }
    static ArrayView<AssetLink> Links(void* user, Scope& scope, AssetName name) {
        const WrittenAsset* asset = static_cast<WrittenFiles*>(user)->Find(name.strName ? name.strName : "");
        if (!asset || asset->links.empty()) return {};
        AssetLink* links = scope.Alloc<AssetLink>(u32(asset->links.size()));
        for (u32 i = 0; i < asset->links.size(); ++i)
            links[i] = {AssetName(asset->links[i].name.c_str()), asset->links[i].linkType};
        return {links, u32(asset->links.size())};
    }

    test::FakeLoader* loader = nullptr;
};

class ModelWriterLoadTest : public test::GxFixture {};

TEST_F(ModelWriterLoadTest, TheSampleModelLoadsResolvesAndReleasesThroughItsFactories) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const u32 idsBefore = device->NumLiveIds();
    std::vector<u8> formats;
    ASSERT_GE(test::AcquireSampleStreamFormats(D11(device), formats), 0);

    WrittenFiles files;
    files.assets = SampleModelAssets();
    ASSERT_EQ(files.assets.size(), 3u);
    ShaderPackBlobs material;
    std::string error;
    for (const ShaderPackSource& s : SampleShaderPacks()) {
        if (s.name != "material.fxp") continue;
        ASSERT_TRUE(BuildShaderPack(s, material, error)) << error;
    }
    files.assets.push_back({"material.fxp", {material.reflection, material.code}, {}});

    test::FakeWorkers workers(1);
    auto asWorker = workers.Use(0);
    test::FakeLoader loader;
    files.loader = &loader;
    const internal::AssetRequestSink sink{&WrittenFiles::Push, &WrittenFiles::Links, &files};
    AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
    internal::SetAssetRequestSinkForTest(*root, &sink);
    AssetScope& scope = *GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "model");
    GeometryFactory geometries(device);
    MaterialPackFactory packs(device, nullptr, nullptr);
    ModelFactory models(device, &packs, &geometries);

    const gx::ModelAsset* model = models.Load(AssetName("sample.mdl"), scope);
    scope.Close();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(loader.requests.size(), 4u) << "the model, its geometry, its pack and the pack's shader pack";
    test::LogCapture log;
    for (size_t i = 0; i < loader.requests.size(); ++i) {
        const WrittenAsset* asset = files.Find(loader.requests[i]->request.context.name);
        ASSERT_NE(asset, nullptr) << loader.requests[i]->request.context.name;
        std::vector<std::string> blobs;
        for (const std::vector<u8>& b : asset->blobs) blobs.emplace_back(b.begin(), b.end());
        loader.Complete(i, workers, blobs);
    }
    ASSERT_GT(test::RoundsUntilLoaded(scope, workers), 0);
    EXPECT_FALSE(log.Has("ERROR")) << "nothing refused, no missing shader";

    ASSERT_EQ(model->NodeCount(), 2u);
    const gx::MdlNode* wheel = model->FindNode("wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->Parent(), model->Nodes(0));
    EXPECT_FLOAT_EQ(wheel->world[3].y, 0) << "0.5 up, then 0.5 down";
    EXPECT_STREQ(model->MaterialName(0), "paint");
    EXPECT_STREQ(model->MaterialShaderTechnique(0), "standard");
    EXPECT_NE(model->MaterialStateGroup(0), nullptr);
    EXPECT_EQ(model->Blob()->passMask, 1u);
    ASSERT_EQ(model->NumLods(), 2u);
    ASSERT_EQ(model->NumGeometries(), 1u);
    const gx::GeometryAsset* geometry = model->Geometries(0);
    ASSERT_NE(geometry, nullptr);
    EXPECT_NE(geometry->Blob()->vertexBuffer, 0);
    EXPECT_NE(geometry->Blob()->indexBuffer, 0);
    EXPECT_STREQ(geometry->Name(), "sample.geo");
    for (u32 l = 0; l < model->NumLods(); ++l) {
        const gx::List<gx::MdlSubmesh>& meshes = *model->Lods(l)->meshes.Get();
        for (u32 m = 0; m < meshes.count; ++m) {
            const gx::MdlSubmesh& mesh = meshes.Items()[m];
            SCOPED_TRACE(mesh.Name());
            EXPECT_EQ(mesh.StreamState(), geometry->Blob()->StreamState(0));
            EXPECT_NE(mesh.StreamState(), nullptr);
            EXPECT_NE(mesh.MaterialState(), nullptr);
            EXPECT_NE(mesh.ShaderState(), nullptr);
            EXPECT_EQ(mesh.passMask, 1u);
        }
    }

    EXPECT_TRUE(test::ReleaseAll(scope, workers));
    D11(device).m_streams.Release(0);
    EXPECT_EQ(device->NumLiveIds(), idsBefore);
}

}  // namespace
}  // namespace tavik
