// The ".mdl", ".geo" and ".mat" writers: the written layouts read back
// through the runtime's records and passed through the runtime's blob checks
// (alignment of Mat4/TVec4 records, world matrices from the parent chain,
// spheres from vertices, consecutive cluster ids, 16/32-bit indices, FNV-1a
// material ids), the committed sample, and descriptions refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "contentpack/model_writer.h"
#include "gx/model_asset_check.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/material_pack.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using namespace content;
namespace fs = std::filesystem;

// A blob copied to 16-byte-aligned memory, as the loader places blobs.
struct Aligned {
    // Rounds up to whole 16-byte elements and adds one, so there is storage even for an empty
    // blob: 0 bytes take 1 element, 17 bytes take 3. The copy is skipped when empty, as an empty
    // vector may give a null pointer.
    explicit Aligned(const std::vector<u8>& bytes) : storage((bytes.size() + 15) / 16 + 1) {
        if (!bytes.empty()) std::memcpy(storage.data(), bytes.data(), bytes.size());
        size = u32(bytes.size());
    }
    // The argument is a byte offset, not an index of T. Neither bounds nor alignment are checked,
    // so callers test counts and sizes first.
    template <class T>
    const T* As(u64 at = 0) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const u8*>(storage.data()) + at);
    }
    const u8* Bytes() const { return As<u8>(); }
    // The inverse of As. The pointer must lie in this copy; one into another blob gives a
    // meaningless number.
    u64 Offset(const void* p) const { return u64(static_cast<const u8*>(p) - Bytes()); }

    std::vector<TVec4<float>> storage;
    // The true byte count without the padding, since the runtime's checks compare against it.
    u32 size = 0;
};

// Every check the runtime makes before loading, on the written blobs.
void ExpectRuntimeAccepts(const WrittenAsset& asset) {
    SCOPED_TRACE(asset.name);
    // A check could return true and still raise an assertion, so the count is tested separately at
    // the end.
    test::ExpectAssertions none;
    // The name's extension picks the check: a geometry has three blobs, and a pack or a model has
    // one.
    if (LinkType(asset.name) == gx::kLinkTypeGeo) {
        ASSERT_EQ(asset.blobs.size(), 3u);
        // The array below holds pointers into these copies, so they have to stay alive until the
        // check returns.
        const Aligned b0(asset.blobs[0]), b1(asset.blobs[1]), b2(asset.blobs[2]);
        const void* blobs[3] = {b0.Bytes(), b1.Bytes(), b2.Bytes()};
        const u32 sizes[3] = {b0.size, b1.size, b2.size};
        EXPECT_TRUE(gx::CheckGeometryBlobs(blobs, sizes, asset.name.c_str()));
    } else {
        ASSERT_EQ(asset.blobs.size(), 1u);
        const Aligned b(asset.blobs[0]);
        if (LinkType(asset.name) == gx::kLinkTypeMat)
            EXPECT_TRUE(gx::CheckMaterialPackBlob(b.Bytes(), b.size, asset.name.c_str()));
        else
            EXPECT_TRUE(gx::CheckModelBlob(b.Bytes(), b.size, asset.name.c_str()));
    }
    EXPECT_EQ(none.Count(), 0);
}

// The translation stands in the last row, so points are row vectors and a child's world matrix is
// local times parent world.
Matrix TranslationMatrix(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
// The last diagonal element stays 1, so a translation multiplied in later isn't scaled along.
Matrix Scale(float s) { return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}; }

// A description that fills every field: a three-node chain, two geometries
// (16- and 32-bit indices), physics, a curved path and two point clouds.
ModelDescription FullModel() {
    ModelDescription d;
    GeometrySource& g = d.geometries.emplace_back();
    g.name = "full.geo";
    // Stream 0: positions (stride 12); stream 1: a second buffer (stride 8).
    g.streamFormats = {{"pos3", {{12, {0, 0, 0, 2, 0, 0, 2, 4, 0, 0, 4, 0, 9, 9, 9}}}},
                       {"pos3_uv2", {{12, {-1, -1, -1, 1, 1, 1, 3, 0, 0}}, {8, {0, 0, 1, 1, 0.5f, 0.5f}}}}};
    // The first six indices draw two triangles of "pos3", and the last three draw one of
    // "pos3_uv2". An index counts within the stream format its submesh selects, so the same
    // numbers name different vertices.
    g.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    g.physicsMaterials = {"tarmac", "grass"};
    // One mesh has 16-bit indices and the other 32-bit, so both index pools are filled and each
    // mesh comes first in its own. They also use different materials and vertex counts, which
    // shows up a wrong start or material index.
    g.physicsMeshes = {{"road", 0, false, {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 1, 2}},
                       {"verge", 1, true, {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {0, 1, 2, 0, 2, 3}}};
    g.physicsBoxes = {{"body", "chassis", true, 1, {-1, -2, -3}, {1, 2, 3}}};
    g.curvedPaths = {{"racing line", {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 10, 1}}}};
    PointCloudSource& a = g.pointClouds.emplace_back();
    a.name = "probes";
    a.transform = TranslationMatrix(5, 6, 7);
    a.kind = 3;
    a.colour = {255, 128, 0, 255};
    a.colourScale = 2;
    // The three clusters cover the cases for ids and spheres: both derived, the sphere given, and
    // the first id given. The point counts 2, 1 and 3 differ so that a wrong running id is
    // noticed.
    a.clusters = {{std::nullopt, {{0, 0, 0}, {2, 0, 0}}, std::nullopt},
                  {std::nullopt, {{1, 1, 1}}, Sphere{1, 1, 1, 0.5f}},
                  {100u, {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}}, std::nullopt}};
    // A second cloud shows whether the record stride keeps the alignment and whether ids start
    // again at 0.
    PointCloudSource& b = g.pointClouds.emplace_back();
    b.name = "areas";
    b.clusters = {{std::nullopt, {{3, 3, 3}}, std::nullopt}};

    GeometrySource& wide = d.geometries.emplace_back();
    wide.name = "wide.geo";
    // The flag decides the width, not the values: indices 0 to 2 would fit in 16 bits and are
    // still written as 32.
    wide.indices32 = true;
    wide.streamFormats = {{"pos3", {{12, {0, 0, 0, 1, 0, 0, 0, 1, 0}}}}};
    wide.indices = {0, 1, 2};

    MaterialPackSource& p = d.materialPack.emplace();
    p.name = "full.mat";
    p.shaderPacks = {"material.fxp", "pipeline.fxp"};
    p.samplers.resize(2);
    p.samplers[1].maxAnisotropy = 4;
    p.materials = {{"paint", "standard", 0, 3, {}}, {"glass", "glass", 1, 6, {}}};
    // Only "glass" gets a state; "paint" stays bare, so the pack test sees a full group and an
    // empty one.
    p.materials[1].state.optionValue = 2;
    p.materials[1].state.optionMask = 3;
    // Slot 3 takes sampler 1. Slot and sampler differ so that swapping them would show.
    p.materials[1].state.samplers = {{3, 1}};
    p.materials[1].state.technique = TechniqueRefSource{"material.fxp", "", 5, false};

    ModelSource& m = d.model.emplace();
    m.name = "full.mdl";
    m.materialPack = "full.mat";
    // The order matters: submeshes name a geometry by its position here, so 1 means "wide.geo".
    m.geometries = {"full.geo", "wide.geo"};
    // Deliberately the reverse of the pack's order. A submesh counts in this list, where "paint"
    // is 1, while the pack has it at 0; mixing up the two lists would give the wrong material.
    m.materials = {{"glass", "glass"}, {"paint", "standard"}};
    // A parent is given by index and has to come earlier in the list. "arm" brings its own sphere
    // and draws nothing, and "spare" neither brings one nor draws, so given, derived and empty
    // spheres all occur.
    m.nodes = {{"root", -1, TranslationMatrix(1, 2, 3), std::nullopt},
               {"arm", 0, Scale(2), Sphere{9, 8, 7, 6}},
               {"hand", 1, TranslationMatrix(0, 1, 0), std::nullopt},
               {"spare", 0, kIdentity, std::nullopt}};
    // A draw lists count, base vertex, first index, stencil reference, its use flag, type and
    // primitive. After it come geometry, stream format, material and node. For "top" that means
    // two indexed triangles with stencil 7, from geometry 0, format 0, material 1, on node 0.
    LodSource& lod0 = m.lods.emplace_back();
    lod0.lodSize = 0;
    // Indexed: vertices 0..3 of "pos3" with base 0.
    lod0.meshes.push_back({"top", {2, 0, 0, 7, 1, 1, 0}, 0, 0, 1, 0});
    // Linear: vertex 4 of "pos3" as one point.
    lod0.meshes.push_back({"dot", {1, 4, 0, 0, 0, 0, 4}, 0, 0, 0, 0});
    // Stream format 1 ("pos3_uv2"), indices 6..8 with base vertex 0.
    lod0.meshes.push_back({"glass", {1, 0, 6, 0, 0, 1, 0}, 0, 1, 0, 2});
    LodSource& lod1 = m.lods.emplace_back();
    lod1.lodSize = 12.5f;
    // Hangs on node 2 like "glass" but draws from the second geometry, so the sphere of "hand" has
    // to combine two vertex sources.
    lod1.meshes.push_back({"far", {1, 0, 0, 0, 0, 1, 0}, 1, 0, 1, 2});
    return d;
}

// A failed build is reported without ending the caller, which then gets whatever the vector holds.
// Callers check the count or look assets up by name.
std::vector<WrittenAsset> BuildAll(const ModelDescription& d) {
    std::vector<WrittenAsset> assets;
    std::string error;
    EXPECT_TRUE(BuildModelDescription(d, assets, error)) << error;
    return assets;
}

// The reference points into the list passed in. Calls on a temporary list work because Aligned
// copies the bytes before the full expression ends.
const WrittenAsset& Find(const std::vector<WrittenAsset>& assets, const std::string& name) {
    for (const WrittenAsset& a : assets)
        if (a.name == name) return a;
    // Static because a reference to it leaves the function. It has no blobs, so a caller's
    // blobs.at(0) throws instead of reading nothing.
    static const WrittenAsset none;
    ADD_FAILURE() << "no asset " << name;
    return none;
}

std::string Text(const gx::StringOffset& s) { return s.Chars(); }

// Rebuilds the sample and compares it byte for byte with the files in the source tree, so a change
// of layout fails here until those files are regenerated.
TEST(ModelWriter, TheSampleIsTheCommittedFilesWithItsContentTxtLines) {
    const ModelDescription sample = SampleModel();
    ASSERT_TRUE(sample.model.has_value());
    EXPECT_EQ(sample.model->nodes.size(), 2u);
    EXPECT_EQ(sample.model->lods.size(), 2u);
    EXPECT_EQ(sample.model->materials.size(), 1u);
    EXPECT_EQ(sample.geometries.at(0).streamFormats.at(0).name, "pos3_uv2") << "a format of test.sfmt";
    EXPECT_EQ(sample.materialPack->shaderPacks, std::vector<std::string>{"material.fxp"});

    const std::vector<WrittenAsset> assets = SampleModelAssets();
    ASSERT_EQ(assets.size(), 3u);
    const std::string contentTxt = test::ReadFile(TAVIK_SAMPLE_SOURCE "/content.txt");
    for (const WrittenAsset& asset : assets) {
        ExpectRuntimeAccepts(asset);
        const std::string committed = test::ReadFile(TAVIK_SAMPLE_SOURCE "/assets/d11/" + asset.name);
        const std::vector<u8> file = asset.File();
        EXPECT_EQ(std::vector<u8>(committed.begin(), committed.end()), file)
            << "regenerate with: contentpack --model tools/contentpack/samples/sample.model.json data/assets/d11";
        // The lines are searched for as one piece of text, so content.txt may hold other entries
        // before and after them.
        const std::string lines = asset.ContentLines("d11/" + asset.name);
        EXPECT_NE(contentTxt.find(lines), std::string::npos) << lines;
    }
    EXPECT_EQ(Find(assets, "sample.geo").blobs.size(), 3u);
    // One link to the geometry and one to the material pack.
    EXPECT_EQ(Find(assets, "sample.mdl").links.size(), 2u);
}

TEST(ModelWriter, EveryWrittenAssetPassesTheRuntimeChecksAndLinksByExtension) {
    const std::vector<WrittenAsset> assets = BuildAll(FullModel());
    // Two geometries, one pack and the model.
    ASSERT_EQ(assets.size(), 4u);
    EXPECT_EQ(assets.back().name, "full.mdl") << "the model last";
    for (const WrittenAsset& asset : assets) ExpectRuntimeAccepts(asset);

    const WrittenAsset& model = Find(assets, "full.mdl");
    // Geometries are linked in the model's own order and the pack comes after them. The link type
    // follows from each name's extension.
    ASSERT_EQ(model.links.size(), 3u);
    EXPECT_EQ(model.links[0].name, "full.geo");
    EXPECT_EQ(model.links[0].linkType, gx::kLinkTypeGeo);
    EXPECT_EQ(model.links[1].name, "wide.geo");
    EXPECT_EQ(model.links[2].name, "full.mat");
    EXPECT_EQ(model.links[2].linkType, gx::kLinkTypeMat);
    const WrittenAsset& pack = Find(assets, "full.mat");
    ASSERT_EQ(pack.links.size(), 2u);
    EXPECT_EQ(pack.links[1].linkType, gx::kLinkTypeFxp);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(Find(assets, "full.geo").ContentLines("d11/full.geo").rfind("blobs d11/full.geo ", 0), 0u);
    // The path given replaces the asset's own name at the front: "m.mdl", not "full.mdl". Each
    // link gives one line, in link order.
    EXPECT_EQ(model.ContentLines("m.mdl"), "dep m.mdl full.geo " + std::to_string(gx::kLinkTypeGeo) +
                                               "\ndep m.mdl wide.geo " + std::to_string(gx::kLinkTypeGeo) +
                                               "\ndep m.mdl full.mat " + std::to_string(gx::kLinkTypeMat) + "\n");
}

TEST(ModelWriter, NodesAreAlignedWithWorldsFromTheParentChainAndSpheresFromTheirVertices) {
    const ModelDescription d = FullModel();
    const Aligned blob(Find(BuildAll(d), "full.mdl").blobs.at(0));
    // Read in place in the copy, since the record's parts refer to data elsewhere in the same
    // blob.
    const gx::ModelBlob& m = *blob.As<gx::ModelBlob>();
    ASSERT_EQ(m.numNodes, 4u);
    // The count is stored twice, in the blob's header and in the node list, and the two must
    // agree.
    ASSERT_EQ(m.nodes.Get()->count, 4u);
    const gx::MdlNode* nodes = m.nodes.Get()->Items();
    for (u32 i = 0; i < 4; ++i) {
        const gx::MdlNode& n = nodes[i];
        // The offset is measured from the start of the blob, so it stands for an aligned address
        // only when the blob itself is placed on a 16-byte boundary.
        EXPECT_EQ(blob.Offset(&n) % 16, 0u) << "node " << i;
        EXPECT_EQ(Text(n.name), d.model->nodes[i].name);
        // Sixteen floats of 4 bytes, compared bit for bit: a local matrix is stored as given,
        // without rounding.
        EXPECT_EQ(std::memcmp(&n.local, d.model->nodes[i].local.data(), 64), 0);
    }
    EXPECT_EQ(nodes[0].Parent(), nullptr);
    EXPECT_EQ(nodes[1].Parent(), &nodes[0]);
    EXPECT_EQ(nodes[2].Parent(), &nodes[1]);
    // The parent is stored as a distance in nodes from the child itself: "spare" is node 3 and its
    // parent node 0, so the value is -3.
    EXPECT_EQ(nodes[3].parentOffset, -3);
    // hand = translate(0,1,0) * scale 2 * translate(1,2,3): its origin lands at (1, 4, 3), axes doubled.
    const Mat4& hand = nodes[2].world;
    EXPECT_FLOAT_EQ(hand[0].x, 2);
    EXPECT_FLOAT_EQ(hand[3].x, 1);
    EXPECT_FLOAT_EQ(hand[3].y, 4);
    EXPECT_FLOAT_EQ(hand[3].z, 3);
    // Scale 2 times translate (1, 2, 3) leaves the origin at the parent's position, so y stays 2
    // and isn't doubled. The y axis gets its length 2 from the scale.
    EXPECT_FLOAT_EQ(nodes[1].world[3].y, 2);
    EXPECT_FLOAT_EQ(nodes[1].world[1].y, 2);

    // Given spheres are kept; the root's comes from "top" (vertices 0..3:
    // (0,0,0) to (4,0,0) via (2,4,0)) and "dot" (vertex 4: (9,9,9)).
    EXPECT_FLOAT_EQ(nodes[1].bsphere.w, 6);
    // The points span 0 to 9 on each axis, so the centre is 4.5. The root's translation (1, 2, 3)
    // doesn't enter into it: the sphere is in the node's own space.
    const TVec4<float>& root = nodes[0].bsphere;
    EXPECT_FLOAT_EQ(root.x, 4.5f);
    EXPECT_FLOAT_EQ(root.y, 4.5f);
    EXPECT_FLOAT_EQ(root.z, 4.5f);
    const float points[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}, {9, 9, 9}};
    for (const auto& p : points)
        EXPECT_LE(std::hypot(p[0] - root.x, p[1] - root.y, p[2] - root.z), root.w) << "every point inside";
    // Half the diagonal of that box is 4.5 times the square root of 3, about 7.794. The limit
    // leaves only a little room for rounding.
    EXPECT_LT(root.w, 7.8f) << "and tight";
    // "hand" draws "glass" and "far": vertices of two geometries in one sphere.
    EXPECT_GT(nodes[2].bsphere.w, 0);
    // "spare" draws nothing: a zero sphere.
    EXPECT_EQ(nodes[3].bsphere.w, 0);
}

TEST(ModelWriter, MaterialsSubmeshesAndLinksCarryTheirIdsAndIndices) {
    const Aligned blob(Find(BuildAll(FullModel()), "full.mdl").blobs.at(0));
    const gx::ModelBlob& m = *blob.As<gx::ModelBlob>();
    // In the written file this slot holds an offset to the pack's name, so it is read here as a
    // string offset.
    EXPECT_EQ(Text(*reinterpret_cast<const gx::StringOffset*>(&m.material)), "full.mat");
    ASSERT_EQ(m.geometry.count, 2u);
    // The geometry slots follow the header directly at 8 bytes each, which puts the second one at
    // byte 8 behind it.
    EXPECT_EQ(Text(*reinterpret_cast<const gx::StringOffset*>(blob.Bytes() + sizeof(gx::ModelBlob) + 8)), "wide.geo");
    ASSERT_EQ(m.numMaterials, 2u);
    const gx::MdlMaterialItem* items = m.materials.Get();
    EXPECT_EQ(Text(items[0].name), "glass");
    // Names are stored with their hashes, for the material as well as for its technique.
    EXPECT_EQ(items[0].id, Fnv32a("glass"));
    EXPECT_EQ(items[1].technique.hash, Fnv32a("standard"));
    // Written as 0, here and in the submeshes; the load test finds mask 3 on the sample once its
    // pack has resolved.
    EXPECT_EQ(m.passMask, 0u);

    ASSERT_EQ(m.lods.Get()->count, 2u);
    const gx::MdlLod* lods = m.lods.Get()->Items();
    EXPECT_EQ(lods[1].lodSize, 12.5f);
    ASSERT_EQ(lods[0].meshes.Get()->count, 3u);
    const gx::MdlSubmesh* meshes = lods[0].meshes.Get()->Items();
    const gx::MdlSubmesh& top = meshes[0];
    // The name in front may have any length, but this slot receives a 64-bit pointer when the
    // model loads.
    EXPECT_EQ(blob.Offset(&top.stream) % 8, 0u) << "pointer slots aligned";
    EXPECT_EQ(top.Name(), std::string("top"));
    EXPECT_EQ(top.draw.count, 2);
    EXPECT_EQ(top.draw.stencilRef, 7);
    EXPECT_EQ(top.draw.useStencilRef, 1);
    EXPECT_EQ(top.draw.type, 1);
    // A submesh names its material twice, by hash and by position in the model's list. Both must
    // mean "paint", which is 1 in the model and 0 in the pack.
    EXPECT_EQ(top.MaterialId(), Fnv32a("paint"));
    EXPECT_EQ(top.materialIndex, 1u);
    EXPECT_EQ(top.passMask, 0u);
    const gx::MdlSubmesh& glass = meshes[2];
    EXPECT_EQ(glass.StreamFormatIdx(), 1u);
    // Counted in indices, not bytes: 6 skips the two triangles of "top".
    EXPECT_EQ(glass.draw.ibOffset, 6u);
    EXPECT_EQ(glass.parentNode, 2u);
    // "dot" is the one linear draw here, and its primitive value is passed through unchanged.
    EXPECT_EQ(meshes[1].draw.primitive, 4);
    const gx::MdlSubmesh& far = lods[1].meshes.Get()->Items()[0];
    // Position 1 in the model's geometry list, which is "wide.geo".
    EXPECT_EQ(far.GeometryIdx(), 1u);
}

TEST(ModelWriter, GeometryIndicesAre16Or32BitAndEachStreamFormatHasItsVertexGroup) {
    const std::vector<WrittenAsset> assets = BuildAll(FullModel());
    struct Case {
        const char* name;
        u32 indexSize;
        std::vector<u32> indices;
    } cases[] = {{"full.geo", 2, {0, 1, 2, 0, 2, 3, 0, 1, 2}}, {"wide.geo", 4, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenAsset& geo = Find(assets, c.name);
        const Aligned gpu(geo.blobs.at(1));
        const gx::GeometryGpuBlob& h = *gpu.As<gx::GeometryGpuBlob>();
        EXPECT_EQ(h.indices32, c.indexSize == 4 ? 1u : 0u);
        // The size is in bytes: nine indices of 2 bytes make 18, and three of 4 bytes make 12.
        ASSERT_EQ(h.indexDataSize, c.indexSize * c.indices.size());
        // The stored offset counts from its own field, not from the start of the blob, so the
        // field's position is added first.
        const u8* indices = gpu.Bytes() + offsetof(gx::GeometryGpuBlob, indexDataOffset) + h.indexDataOffset;
        for (u32 i = 0; i < c.indices.size(); ++i) {
            // Cleared first because only two bytes are copied for 16-bit indices; the upper half
            // has to be 0 for the comparison.
            u32 v = 0;
            std::memcpy(&v, indices + c.indexSize * i, c.indexSize);
            EXPECT_EQ(v, c.indices[i]) << i;
        }
    }

    const WrittenAsset& geo = Find(assets, "full.geo");
    // The three blobs of a geometry are the records, the vertex and index data, and the state
    // block with the vertex bindings.
    const Aligned b0(geo.blobs.at(0)), gpu(geo.blobs.at(1)), patch(geo.blobs.at(2));
    const gx::GeometryBlob& g = *b0.As<gx::GeometryBlob>();
    EXPECT_EQ(Text(g.name), "full.geo");
    ASSERT_EQ(g.numStreamFormats, 2u);
    // Format names are stored as hashes, in the order of the description.
    EXPECT_EQ(g.StreamFormatNames()[1].nameHash, Fnv32a("pos3_uv2"));
    EXPECT_EQ(b0.Offset(g.StreamSlots()) % 8, 0u) << "slots hold pointers once resolved";
    // All three streams back to back in the vertex data: 60 + 36 + 24 bytes.
    const gx::GeometryGpuBlob& h = *gpu.As<gx::GeometryGpuBlob>();
    EXPECT_EQ(h.vertexDataSize, 120u);
    const float* vertices = reinterpret_cast<const float*>(
        gpu.Bytes() + offsetof(gx::GeometryGpuBlob, vertexDataOffset) + h.vertexDataOffset);
    // Floats 12 to 14 are vertex 4 of "pos3". Float 15 is byte 60, where the positions of
    // "pos3_uv2" start, and float 24 is byte 96, where its second stream starts.
    EXPECT_EQ(vertices[12], 9.0f);
    EXPECT_EQ(vertices[15], -1.0f);
    EXPECT_EQ(vertices[24], 0.0f);

    // The patch blob opens as a state block with one binding per format;
    // slot 1's group names binding 2, whose streams sit at their offsets.
    gx::SerializedStateBlock block;
    ASSERT_TRUE(block.Open(patch.Bytes(), patch.size, 0, "full.geo"));
    EXPECT_EQ(block.NumVertexBindings(), 2u);
    // Until it resolves, the slot holds the byte offset of its state group inside the patch blob.
    const u32 group = u32(g.StreamSlots()[1].FileIndex());
    const u32* words = patch.As<u32>(group);
    // A group starts with its flag word, and the data of the parts named there follows it. This
    // one has resources only, so the binding number comes next.
    EXPECT_EQ(words[0], u32(gx::StateGroupDescriptor::Resources));
    // Binding numbers start at 1, since 0 stands for no binding; slot 1 therefore names 2.
    EXPECT_EQ(words[1], 2u) << "binding 2";
    // Walks the block by hand, where each offset counts from the word that holds it. The first
    // word leads to the table, and the table's second word leads to the list of bindings. One word
    // is stepped over to reach the first entry, and the entry after it belongs to format 1.
    const u32 table = u32(*patch.As<s32>(0));
    const u64 bindings = table + 4 + *patch.As<s32>(table + 4) + 4;
    const u64 binding = bindings + 4 + *patch.As<s32>(bindings + 4);
    const internal::VertexBindingsDesc& v = *patch.As<internal::VertexBindingsDesc>(binding);
    EXPECT_EQ(v.streamFormatName, Fnv32a("pos3_uv2"));
    // Buffer numbers count from 1 as well, so 2 is the index buffer.
    EXPECT_EQ(v.indexBuffer, 2) << "the buffer list is {vertex, index}";
    ASSERT_EQ(v.numBuffers, 2);
    // The per-buffer arrays follow the record directly. With two buffers the offsets take the
    // first 8 bytes.
    const u8* arrays = patch.Bytes() + binding + sizeof(v);
    u32 offsets[2];
    std::memcpy(offsets, arrays, 8);
    // "pos3" fills the first 60 bytes with five vertices of 12. The first stream of "pos3_uv2"
    // takes 36 more, so the second starts at 96.
    EXPECT_EQ(offsets[0], 60u);
    EXPECT_EQ(offsets[1], 96u);
    // Past the 8 bytes of offsets and 4 further bytes come the strides, one byte each. The second
    // is the 8 bytes of two floats.
    EXPECT_EQ(arrays[8 + 4 + 1], 8) << "the second stride";
}

TEST(ModelWriter, SideDataIsAlignedWithConsecutiveClusterIds) {
    const Aligned b0(Find(BuildAll(FullModel()), "full.geo").blobs.at(0));
    const gx::GeometryBlob& g = *b0.As<gx::GeometryBlob>();

    ASSERT_EQ(g.pointClouds.Get()->count, 2u);
    const gx::GeoPointCloud* clouds = g.pointClouds.Get()->Items();
    const gx::GeoPointCloud& probes = clouds[0];
    // The second cloud is the one to test: it is aligned only if the record size is a multiple of
    // 16 as well.
    EXPECT_EQ(b0.Offset(&clouds[1]) % 16, 0u);
    EXPECT_EQ(Text(probes.name), "probes");
    // The last row holds the translation (5, 6, 7), so y is 6.
    EXPECT_EQ(probes.transform[3].y, 6);
    EXPECT_EQ(probes.kind, 3u);
    EXPECT_EQ(probes.colour[1], 128);
    EXPECT_EQ(probes.colourScale, 2);
    ASSERT_EQ(probes.numClusters, 3u);
    const TVec4<float>* spheres = probes.clusterSpheres.Get();
    EXPECT_EQ(b0.Offset(spheres) % 16, 0u);
    // The points (0, 0, 0) and (2, 0, 0) have their midpoint at x = 1, and no sphere around it
    // holds both with a radius below 1. Rounding may make it slightly larger.
    EXPECT_FLOAT_EQ(spheres[0].x, 1);
    EXPECT_GE(spheres[0].w, 1.0f);
    EXPECT_EQ(spheres[1].w, 0.5f) << "given";
    const gx::PointCloudCluster* clusters = probes.clusters.Get();
    test::ExpectAssertions none;
    // Ids run on from cluster to cluster unless one gives its first.
    EXPECT_EQ(clusters[0].IdBegin(), 0u);
    // The end is exclusive: two points from 0 end at 2, one more ends at 3, and three from 100 end
    // at 103.
    EXPECT_EQ(clusters[0].IdEnd(), 2u);
    EXPECT_EQ(clusters[1].IdBegin(), 2u);
    EXPECT_EQ(clusters[1].IdEnd(), 3u);
    EXPECT_EQ(clusters[2].IdBegin(), 100u);
    EXPECT_EQ(clusters[2].IdEnd(), 103u);
    // Coordinates are kept in one array per axis. The third cluster's second point (0, 4, 0) shows
    // in ys, and its third (0, 0, 4) in zs.
    EXPECT_EQ(clusters[2].ys.Get()[1], 4);
    EXPECT_EQ(clusters[2].zs.Get()[2], 4);
    EXPECT_EQ(clouds[1].clusters.Get()[0].IdBegin(), 0u) << "each cloud counts from 0";
    EXPECT_EQ(none.Count(), 0);

    ASSERT_EQ(g.curvedPaths.Get()->count, 1u);
    const gx::GeoCurvedPath* paths = g.curvedPaths.Get()->Items();
    ASSERT_EQ(paths[0].points.Get()->count, 3u);
    const TVec4<float>* points = paths[0].points.Get()->Items();
    // Path points are four-component vectors, so the array needs the same 16-byte alignment as the
    // spheres.
    EXPECT_EQ(b0.Offset(&points[0]) % 16, 0u);
    EXPECT_EQ(points[2].z, 10);

    const gx::PhysicsHeader& physics = *g.physicalMeshes.Get();
    ASSERT_EQ(physics.numMeshes, 2u);
    const gx::PhysicalMesh* meshes = physics.meshes.Get();
    EXPECT_EQ(Text(meshes[1].name), "verge");
    EXPECT_EQ(meshes[1].indices32, 1u);
    // Vertices of both meshes share one pool, and the start is counted in vertices, not floats.
    EXPECT_EQ(meshes[1].firstVertex, 3u) << "after the road's three";
    EXPECT_EQ(meshes[1].firstIndex, 0u) << "first in the 32-bit pool";
    EXPECT_EQ(meshes[1].numTriangles, 2u);
    // Indices stay relative to their mesh's first vertex. The last index of "verge" is stored as
    // 3, not as 6 with the road's three vertices added.
    EXPECT_EQ(physics.indices32.Get()[5], 3u);
    EXPECT_EQ(physics.indices16.Get()[2], 2u);
    EXPECT_EQ(physics.vertices.Get()[3 * 3 + 4], 1.0f) << "verge vertex 1's y";
    // The mesh stores a position in the material name list, so the name is looked up through it.
    EXPECT_EQ(Text(physics.materialNames.Get()[meshes[1].materialIndex]), "grass");
    ASSERT_EQ(physics.numBoxes, 1u);
    const gx::PhysicalBox& box = physics.boxes.Get()[0];
    EXPECT_EQ(Text(box.secondName), "chassis");
    EXPECT_EQ(box.flag, 1u);
    EXPECT_EQ(box.maxCorner[2], 3);
}

TEST(ModelWriter, MaterialPackIdsAreTheNamesHashesWithTheirStateGroups) {
    const Aligned blob(Find(BuildAll(FullModel()), "full.mat").blobs.at(0));
    const gx::MaterialPackBlob& p = *blob.As<gx::MaterialPackBlob>();
    ASSERT_EQ(p.numMaterials, 2u);
    const gx::MaterialItem* items = p.materials.Get();
    EXPECT_EQ(blob.Offset(items) % 8, 0u);
    // Ids, names and items are parallel arrays in the order of the description. They aren't sorted
    // by hash, so one position serves for all three.
    EXPECT_EQ(p.materialIds.Get()[0], Fnv32a("paint"));
    EXPECT_EQ(p.materialIds.Get()[1], Fnv32a("glass"));
    EXPECT_EQ(Text(p.materialNames.Get()[1]), "glass");
    EXPECT_EQ(Text(items[1].technique), "glass");
    // The position of "pipeline.fxp" in the pack's own list of shader packs.
    EXPECT_EQ(items[1].state.shaderIndex, 1u);
    EXPECT_EQ(items[1].state.passMask, 6u);
    ASSERT_EQ(p.shaderLinks.Get()->count, 2u);
    const gx::ShaderLink* links = p.shaderLinks.Get()->Items();
    // Before it resolves, the link holds the hash of the pack's name rather than a pointer.
    EXPECT_EQ(u32(links[1].FileIndex()), Fnv32a("pipeline.fxp"));
    // A list without entries is still written, so it can be read without a test for null.
    EXPECT_EQ(p.textureLinks.Get()->count, 0u);
    EXPECT_EQ(p.resourceLists.Get()->count, 0u);
    EXPECT_EQ(p.constantBuffers.Get()->count, 0u);

    // This offset counts from its own field, so the field's position is added to find the block.
    // The groups' offsets below count from the start of the block in turn.
    const u64 block = blob.Offset(&p.stateGroups) + u64(p.stateGroups);
    gx::SerializedStateBlock view;
    ASSERT_TRUE(view.Open(blob.Bytes(), blob.size, u32(block), "full.mat"));
    EXPECT_EQ(view.NumSamplers(), 2u);
    // An empty group is just a flag word of 0 with nothing set.
    EXPECT_EQ(*blob.As<u32>(block + items[0].state.StateOffset()), 0u) << "paint: an empty group";
    const u32* glass = blob.As<u32>(block + items[1].state.StateOffset());
    using D = gx::StateGroupDescriptor;
    // The parts follow the flag word in a fixed order: words 1 and 2 hold the technique's pack and
    // index, 3 and 4 the option value and mask, and 5 onward the resources.
    EXPECT_EQ(glass[0], u32(D::Technique | D::ShaderOptions | D::Resources));
    EXPECT_EQ(glass[1], Fnv32a("material.fxp"));
    EXPECT_EQ(glass[2], 5u);
    EXPECT_EQ(glass[3], 2u);
    EXPECT_EQ(glass[4], 3u);
    const u32 resources[] = {0, 0, 0, 1u << 3, 1};  // no binding, buffers or lists; sampler 1 at slot 3
    EXPECT_EQ(std::memcmp(glass + 5, resources, sizeof(resources)), 0);
}

TEST(ModelWriter, TheJsonFormReadsOptionalAndFixedSizeFields) {
    // The form has no model, and a geometry and a pack alone are a complete description. Index
    // 70000 is above the 16-bit limit of 65535, so it needs indices32.
    const char* json = R"({
      "geometries": [{"name": "g.geo", "indices32": true, "indices": [0, 70000],
        "physicsMaterials": ["ice"],
        "physicsBoxes": [{"name": "b", "flag": true, "min": [1, 2, 3], "max": [4, 5, 6]}],
        "curvedPaths": [{"name": "line", "points": [[1, 2, 3, 4]]}],
        "pointClouds": [{"name": "c", "colour": [1, 2, 3, 4], "colourScale": 0.5, "kind": 9,
          "clusters": [{"firstId": 7, "points": [[0, 0, 0]], "sphere": [1, 2, 3, 4]}, {"points": [[1, 1, 1]]}]}]}],
      "materialPack": {"name": "p.mat", "shaderPacks": ["a.fxp"], "samplers": [{"maxAnisotropy": 2}],
        "materials": [{"name": "m", "technique": "t", "passMask": 5,
          "state": {"optionValue": 1, "optionMask": 1, "samplers": [{"slot": 2, "index": 0}],
                    "technique": {"pack": "a.fxp", "index": 3}}}]}})";
    ModelDescription d;
    std::string error;
    ASSERT_TRUE(ParseModelJson(json, d, error)) << error;
    ASSERT_EQ(d.geometries.size(), 1u);
    const GeometrySource& g = d.geometries[0];
    EXPECT_TRUE(g.indices32);
    EXPECT_EQ(g.indices[1], 70000u);
    EXPECT_EQ(g.physicsBoxes.at(0).max[2], 6);
    EXPECT_TRUE(g.physicsBoxes[0].flag);
    EXPECT_EQ(g.curvedPaths.at(0).points.at(0)[3], 4);
    const PointCloudSource& c = g.pointClouds.at(0);
    EXPECT_EQ(c.colour[3], 4);
    EXPECT_EQ(c.kind, 9u);
    EXPECT_EQ(c.clusters.at(0).firstId, 7u);
    EXPECT_EQ(c.clusters[0].sphere->at(3), 4);
    // A missing first id has to stay unset. If it were read as 0, the second cluster would begin
    // at 0 instead of running on.
    EXPECT_FALSE(c.clusters.at(1).firstId.has_value());
    // A transform that isn't given becomes the identity.
    EXPECT_EQ(c.transform, kIdentity);
    ASSERT_TRUE(d.materialPack.has_value());
    const PackMaterialSource& m = d.materialPack->materials.at(0);
    EXPECT_EQ(m.passMask, 5u);
    EXPECT_EQ(m.state.technique->index, 3u);
    EXPECT_EQ(d.materialPack->samplers.at(0).maxAnisotropy, 2);
    std::vector<WrittenAsset> assets = BuildAll(d);
    ASSERT_EQ(assets.size(), 2u);
    for (const WrittenAsset& a : assets) ExpectRuntimeAccepts(a);
    // Geometries are written before the pack, so the first asset is "g.geo".
    const Aligned b0(assets[0].blobs[0]);
    const gx::PointCloudCluster* clusters = b0.As<gx::GeometryBlob>()->pointClouds.Get()->Items()[0].clusters.Get();
    // The first cluster begins at 7 and has one point, so the next id is 8.
    EXPECT_EQ(clusters[1].IdBegin(), 8u) << "on from the given first id";
}

// Descriptions refused whole, each with a message naming the fault.
TEST(ModelWriter, BadDescriptionsAreRefusedWithAClearMessageAndWriteNothing) {
    // The cases are edits of this text, so an empty read ends the test before they could fail for
    // the wrong reason.
    const std::string sample = test::ReadFile(TAVIK_SAMPLE_SOURCE "/../tools/contentpack/samples/sample.model.json");
    ASSERT_FALSE(sample.empty());
    // Replaces the first occurrence only. If the text isn't found, that is reported as a failure
    // and the sample comes back unedited, so a change to the sample can't quietly turn a case into
    // something else.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = sample;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Apart from the first three, each case changes one detail of a sample that is accepted
    // unedited at the end, so the refusal must come from that detail. Several sit right at a
    // limit: index 65536 is one above the 16-bit range, and parent 1 makes node 1 its own parent.
    const struct {
        std::string json;
        const char* message;
    } cases[] = {
        {"{\"model\": ", "JSON error at byte"},
        {"[]", "description: not an object"},
        {"{}", "no model, geometry or material pack"},
        {edit("\"parent\": 0", "\"parnt\": 0"), "model.nodes[1]: unknown key \"parnt\""},
        {edit("\"parent\": 0", "\"parent\": 1"), "wheel: its parent is not an earlier node"},
        {edit("\"parent\": 0", "\"parent\": \"body\""), "model.nodes[1].parent: not an integer in range"},
        {edit("[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1]", "[1, 0]"), "model.nodes[0].local: not 16 numbers"},
        {edit("\"ibOffset\": 36", "\"ibOffset\": 37"), "lod 0 submesh wheel: draws past the geometry's indices"},
        {edit("\"vbOffset\": 8", "\"vbOffset\": 9"), "wheel: an index names a vertex past its stream's"},
        {edit("\"count\": 12, \"type\": 1", "\"count\": 12, \"type\": 2"), "draw type is 0 (linear) or 1"},
        {edit("0, 1, 2, 0, 2, 3\n", "0, 1, 2, 0, 2, 65536\n"), "sample.geo: index 65536 above 16 bits"},
        {edit("\"stride\": 20", "\"stride\": 28"), "its vertices do not fill whole strides"},
        {edit("\"technique\": \"standard\", \"shaderPack\"", "\"technique\": \"standard_alpha\", \"shaderPack\""),
         "material paint is not in sample.mat under that name with technique standard"},
        {edit("\"shaderPack\": 0", "\"shaderPack\": 1"), "material paint: no shader pack 1"},
        {edit("\"geometries\": [\"sample.geo\"]", "\"geometries\": [\"sample.gem\"]"), "does not end in .geo"},
        {edit("\"name\": \"sample.mdl\"", "\"name\": \"../sample.mdl\""), "is absolute or has a '..' part"},
        {edit("\"name\": \"sample.geo\"", "\"name\": \"other.geo\""),
         "node body has no sphere and draws from sample.geo, which is not described"},
        {edit("\"name\": \"sample.geo\",",
              "\"name\": \"sample.geo\", \"pointClouds\": [{\"name\": \"c\", "
              "\"clusters\": [{\"points\": []}]}],"),
         "a cluster has at least one point"},
    };
    const fs::path dir = fs::path(testing::TempDir()) / "model_writer_refusals";
    // Files left by an earlier run would make the test for an empty directory fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Filled beforehand so that any write to the lines on a refusal is noticed.
        std::string lines = "unchanged", error;
        EXPECT_FALSE(WriteModelFiles(c.json, dir.string(), lines, error));
        // Only a part of the message is compared, so the wording around it may change.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(lines, "unchanged");
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing written, not even a part";
    }
    // The counter-check: the unedited sample is accepted in the same directory, and its model
    // equals the committed file.
    std::string lines, error;
    ASSERT_TRUE(WriteModelFiles(sample, dir.string(), lines, error)) << error;
    EXPECT_EQ(test::ReadFile((dir / "sample.mdl").string()),
              test::ReadFile(TAVIK_SAMPLE_SOURCE "/assets/d11/sample.mdl"));
    EXPECT_NE(lines.find("blobs sample.geo "), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tavik
