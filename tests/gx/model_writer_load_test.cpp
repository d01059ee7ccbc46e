// The written sample model loads through the runtime: the model requests the
// geometry and the pack its links name, the pack its shader pack, and once
// the scope resolves every submesh holds its stream, material and shader
// groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "gx/written_files.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/model_factory.h"

namespace tavik {
namespace {

using namespace content;

class ModelWriterLoadTest : public test::GxFixture {};

TEST_F(ModelWriterLoadTest, TheSampleModelLoadsResolvesAndReleasesThroughItsFactories) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // Taken before the stream formats are acquired, so their ids must be given back too before the
    // final count matches.
    const u32 idsBefore = device->NumLiveIds();
    std::vector<u8> formats;
    ASSERT_GE(test::AcquireSampleStreamFormats(D11(device), formats), 0);

    std::vector<WrittenAsset> assets = SampleModelAssets();
    ASSERT_EQ(assets.size(), 3u);
    // The writer produces the geometry, pack and model. The shader pack that the material pack
    // links to comes from a test helper.
    assets.push_back(test::SampleShaderPackAsset("material.fxp"));

    test::WrittenScope written(GetScope(), std::move(assets));
    GeometryFactory geometries(device);
    MaterialPackFactory packs(device, nullptr, nullptr);
    ModelFactory models(device, &packs, &geometries);

    // Load returns the model before its data has arrived: the requests are counted first, and its
    // contents are read only after completion.
    const gx::ModelAsset* model = models.Load(AssetName("sample.mdl"), written.Assets());
    written.Close();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(written.Requested().size(), 4u) << "the model, its geometry, its pack and the pack's shader pack";
    // Starts after the requests, so it covers completion and resolving.
    test::LogCapture log;
    EXPECT_TRUE(written.CompleteAll().empty());
    // Required before the checks below, which follow links that are set only once loading is done.
    ASSERT_GT(written.RoundsUntilLoaded(), 0);
    EXPECT_FALSE(log.Has("ERROR")) << "nothing refused, no missing shader";

    ASSERT_EQ(model->NodeCount(), 2u);
    const gx::MdlNode* wheel = model->FindNode("wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->Parent(), model->Nodes(0));
    EXPECT_FLOAT_EQ(wheel->world[3].y, 0) << "0.5 up, then 0.5 down";
    EXPECT_STREQ(model->MaterialName(0), "paint");
    EXPECT_STREQ(model->MaterialShaderTechnique(0), "standard");
    EXPECT_NE(model->MaterialStateGroup(0), nullptr);
    // Bits 0 and 1 together; each submesh below must show the same mask.
    EXPECT_EQ(model->Blob()->passMask, 3u);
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
            // Both levels of detail draw from the one geometry and share its stream slot 0. Two
            // null pointers would compare equal too, hence the separate check for null.
            EXPECT_EQ(mesh.StreamState(), geometry->Blob()->StreamState(0));
            EXPECT_NE(mesh.StreamState(), nullptr);
            EXPECT_NE(mesh.MaterialState(), nullptr);
            EXPECT_NE(mesh.ShaderState(), nullptr);
            EXPECT_EQ(mesh.passMask, 3u);
        }
    }

    EXPECT_TRUE(written.ReleaseAll());
    // The test acquired this format itself, so releasing the assets doesn't return it. The id
    // count is compared only after this.
    D11(device).m_streams.Release(0);
    EXPECT_EQ(device->NumLiveIds(), idsBefore);
}

}  // namespace
}  // namespace tavik
