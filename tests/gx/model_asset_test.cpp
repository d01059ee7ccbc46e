// Model assets loaded through an asset scope with their geometry, material
// pack and shader pack: links become pointers, submeshes get their groups
// and pass masks, missing materials and shaders are reported; the accessor
// edge cases; damaged models refused before anything is patched.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "core/asset_test_support.h"
#include "gx/gx_fixture.h"
#include "gx/model_blob_builder.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/model_factory.h"

namespace tavik {
namespace {

using gx::ModelAsset;
using gx::ModelBlob;

// The fake loader with the manifest's links per asset name.
struct LinkedLoader : test::FakeLoader {
    // Keyed by the name of the asset being loaded; each pair is a linked asset's name and its link
    // type. A name that isn't here has no links. Fill it before the first Load, because links are
    // looked up during Load, not on completion.
    std::map<std::string, std::vector<std::pair<std::string, u32>>> links;

    // The sink hands its user pointer back to Links, which is static and so has no other way to
    // reach this map.
    LinkedLoader() { sink.dependencies = &Links; }
    static ArrayView<AssetLink> Links(void* user, Scope& scope, AssetName name) {
        // The void pointer holds a FakeLoader address, so it goes back to that type first and only
        // then down to LinkedLoader. A direct cast from void would be wrong if the base did not
        // sit at offset zero.
        auto* self = static_cast<LinkedLoader*>(static_cast<test::FakeLoader*>(user));
        auto it = self->links.find(name.strName);
        if (it == self->links.end()) return {};
        // The array comes from the loading scope because the returned view outlives this call; a
        // local array would dangle.
        AssetLink* out = scope.Alloc<AssetLink>(u32(it->second.size()));
        for (u32 i = 0; i < it->second.size(); ++i) {
            out[i].name = AssetName(Fnv32a(it->second[i].first.c_str()), InternName(it->second[i].first.c_str()));
            out[i].type = it->second[i].second;
        }
        return {out, u32(it->second.size())};
    }
    // Completes every request with the named file's blobs (none: a failed load).
    void CompleteAll(test::FakeWorkers& workers, const std::map<std::string, std::vector<std::string>>& files) {
        // Requests are addressed by index, so the list has to stay whole until the loop ends. It
        // is cleared afterwards so that a second call would not complete the same requests again.
        for (size_t i = 0; i < requests.size(); ++i) {
            auto it = files.find(requests[i]->request.context.name);
            Complete(i, workers, it == files.end() ? std::vector<std::string>{} : it->second);
        }
        requests.clear();
    }
};

// Built from the iterator range, so zero bytes inside a binary blob are kept; a C string
// conversion would stop at the first one.
std::string Str(const std::vector<u8>& b) { return std::string(b.begin(), b.end()); }

// Fixture with one factory of each kind on the sample device. The model factory holds raw pointers
// to the other two, so it is created last and destroyed first. SetUp also records id and memory
// baselines, which a test compares once it has released its scope.
class ModelAssetTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before the device is used.
        if (HasFatalFailure()) return;
        m_geometry = std::make_unique<GeometryFactory>(m_device);
        m_materials = std::make_unique<MaterialPackFactory>(m_device, nullptr, nullptr);
        m_models = std::make_unique<ModelFactory>(m_device, m_materials.get(), m_geometry.get());
        // Both baselines are taken after the factories exist, so anything the factories themselves
        // hold is not mistaken for a leaked asset.
        m_idsBefore = m_device->NumLiveIds();
        m_cpuBefore = GetMemoryUsage(memory_tags::kMeshAssets.id - 1);
    }
    void TearDown() override {
        m_models.reset();
        m_materials.reset();
        m_geometry.reset();
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // A scope over the fake loader, as worker 0 of one.
    AssetScope& OpenScope(LinkedLoader& loader) {
        AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
        // Installed before the scope is made, so that its first load already goes to the fake. The
        // root keeps a pointer to the loader's sink, so the loader must live as long as loads can
        // happen.
        internal::SetAssetRequestSinkForTest(*root, &loader.sink);
        return *GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask(1), *root, "models");
    }
    static std::vector<std::string> ShaderPackFile() {
        for (const content::ShaderPackSource& s : content::SampleShaderPacks()) {
            if (s.name != "material.fxp") continue;
            content::ShaderPackBlobs pack;
            std::string error;
            // EXPECT rather than ASSERT, because gtest's fatal macros cannot be used in a function
            // that returns a value. A failed build is therefore reported and the test goes on with
            // whatever blobs there are.
            EXPECT_TRUE(content::BuildShaderPack(s, pack, error)) << error;
            return {Str(pack.reflection), Str(pack.code)};
        }
        // The empty list returned after this looks like a failed load to CompleteAll, so the
        // failure is recorded here, where its cause is still known.
        ADD_FAILURE() << "no sample material.fxp";
        return {};
    }
    static std::vector<std::string> GeometryFile(const test::GeoSrc& src) {
        const test::GeoBlobs g = test::BuildGeometry(src);
        return {Str(g.blobs[0]), Str(g.blobs[1]), Str(g.blobs[2])};
    }

    std::unique_ptr<GeometryFactory> m_geometry;
    std::unique_ptr<MaterialPackFactory> m_materials;
    std::unique_ptr<ModelFactory> m_models;
    u32 m_idsBefore = 0;
    s64 m_cpuBefore = 0;
};

// A car of two LODs: paint (in the pack, with its shader), chrome (an id
// the pack lacks), glass (in the pack, its technique missing), and a
// submesh naming a stream format the geometry does not have.
test::MdlSrc CarSource() {
    test::MdlSrc src;
    // The order sets the model's material indices: paint 0, chrome 1, glass 2. The second string
    // is the technique; paint and chrome leave it at the default.
    src.materials = {{"paint"}, {"chrome"}, {"glass", "nosuch"}};
    // The negative number counts records back to the parent: node 1 minus 1, node 2 minus 2 and
    // node 3 minus 3 all give node 0, the root. The float ends up as the x of the world matrix's
    // last row. The name "wheel" appears twice so that a name lookup has to choose.
    src.nodes = {{"root"}, {"wheel", -1, 2.0f}, {"wheel", -2, 3.0f}, {"Door", -3}};
    test::MdlMeshSrc body{"body"}, trim{"trim"}, window{"window"}, low{"body_low"}, stray{"stray"};
    trim.materialIndex = 1;
    window.materialIndex = 2;
    window.parentNode = 1;
    low.streamFormatIdx = 1;
    low.ibOffset = 1;  // 2 * (1 + 3) bytes of a 6-byte index buffer
    stray.streamFormatIdx = 5;
    // The lists copy the meshes, so every field has to be set above this line.
    src.lods = {{body, trim, window}, {low, stray}};
    return src;
}
test::MatSrc CarPack() {
    test::MatSrc pack;
    // Without chrome, glass is material 1 here but 2 in the model. A match by index instead of by
    // id would give the wrong material.
    pack.materials = {{"paint"}, {"glass", "nosuch", 0, 4}};
    return pack;
}

TEST_F(ModelAssetTest, AModelResolvesWithItsGeometryPackAndShaders) {
    test::FakeWorkers workers(1);
    auto asWorker = workers.Use(0);
    LinkedLoader loader;
    loader.links["car.mdl"] = {{"test.geo", gx::kLinkTypeGeo}, {"test.mat", gx::kLinkTypeMat}};
    loader.links["test.mat"] = {{"material.fxp", gx::kLinkTypeFxp}, {"thing.mdl", 0x6C646D2E}};
    loader.links["odd.mdl"] = {{"thing.mdl", 0x6C646D2E}};
    AssetScope& scope = OpenScope(loader);
    // Opened before the loads, since unknown link types are reported inside Load and are checked
    // before any request completes.
    test::LogCapture log;
    const ModelAsset* car = m_models->Load(AssetName("car.mdl"), scope);
    const ModelAsset* broken = m_models->Load(AssetName("broken.mdl"), scope);
    const ModelAsset* missing = m_models->Load(AssetName("missing.mdl"), scope);
    const ModelAsset* odd = m_models->Load(AssetName("odd.mdl"), scope);
    EXPECT_TRUE(log.Has("ERROR : Assert : Unknown model link type 0x6c646d2e name"));
    EXPECT_TRUE(log.Has("ERROR : Assert : Unknown material link type 0x6c646d2e name")) << "skipped";
    scope.Close();
    // The unknown links to thing.mdl add no request, which is how the count shows that they were
    // skipped.
    EXPECT_EQ(loader.requests.size(), 7u) << "four models, the geometry, the pack and its shader pack";

    test::GeoSrc geo;
    geo.streamFormats = {"pos3", "pos3_uv2"};
    const std::vector<u8> carBlob = test::BuildModel(CarSource());
    // The three odd models differ in how they go wrong: broken.mdl is cut to 100 bytes,
    // missing.mdl has no entry and so completes without blobs, and odd.mdl is a well-formed model
    // with nothing in it.
    std::map<std::string, std::vector<std::string>> files = {
        {"car.mdl", {Str(carBlob)}},
        {"broken.mdl", {Str(carBlob).substr(0, 100)}},
        {"odd.mdl", {Str(test::BuildModel(test::MdlSrc{"", {}, {}, {}, {}}))}},
        {"test.geo", GeometryFile(geo)},
        {"test.mat", {Str(test::BuildMaterialPack(CarPack()))}},
        {"material.fxp", ShaderPackFile()},
    };
    {
        test::ExpectAssertions expected;
        loader.CompleteAll(workers, files);
        EXPECT_GT(test::RoundsUntilLoaded(scope, workers), 0) << "the scope completes with failed models in it";
        // The list is compared whole, so any further assertion during loading fails the test too.
        // The one expected comes from body_low: 2 * (1 + 3) = 8 bytes against a buffer of 6.
        EXPECT_EQ(expected.Expressions(), std::vector<std::string>{"indexSize*(offset + indexCount) <= size"})
            << "the index range past its buffer, kept for submission to skip";
    }
    EXPECT_TRUE(log.Has("ERROR : Asset : broken.mdl"));
    EXPECT_TRUE(log.Has("ERROR : Asset : missing.mdl: model not loaded"));
    EXPECT_TRUE(log.Has("ERROR : todo : Material uses a missing shader technique: nosuch"));
    // Exactly one, for window, which has a material but no technique. Trim has no material at all
    // and is reported by its own message instead.
    EXPECT_EQ(log.Count("ERROR : todo : Missing a shader!"), 1);
    EXPECT_TRUE(log.Has("submesh trim: material chrome"));
    EXPECT_TRUE(log.Has("test.geo: submesh stray: stream format 5 of 2"));

    for (const ModelAsset* failed : {broken, missing}) {
        // Failed loads share one static all-zero model instead of a null blob, so the accessors
        // below work on them without a special case.
        EXPECT_EQ(failed->Blob(), &ModelAsset::ZeroModel());
        EXPECT_EQ(ModelAsset::NodeCount(failed), 0u);
        EXPECT_EQ(failed->NumLods(), 0u);
    }
    EXPECT_EQ(odd->NumLods(), 0u);

    // Links are pointers to the assets the scope holds.
    const ModelBlob* blob = car->Blob();
    ASSERT_NE(blob, &ModelAsset::ZeroModel());
    const gx::MaterialPackAsset* pack = blob->MaterialPack();
    const gx::GeometryAsset* geometry = car->Geometries(0);
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(geometry, nullptr);
    // Compares addresses: the blob must point at the very storage the scope holds, not at an equal
    // copy.
    EXPECT_EQ(static_cast<const AssetStorage*>(pack), scope.Find(AssetName("test.mat")));
    EXPECT_EQ(static_cast<const AssetStorage*>(geometry), scope.Find(AssetName("test.geo")));
    EXPECT_STREQ(geometry->Name(), "test.geo");
    ASSERT_EQ(pack->NumMaterials(), 2u);

    // Submesh groups and pass masks.
    const gx::GeometryBlob* g = geometry->Blob();
    const gx::MdlLod* lod0 = car->Lods(0);
    ASSERT_NE(lod0, nullptr);
    // Items follow the order in CarSource: 0 is body, 1 trim, 2 window.
    const gx::MdlSubmesh* m = lod0->meshes.Get()->Items();
    EXPECT_STREQ(m[0].Name(), "body");
    EXPECT_EQ(m[0].StreamState(), g->StreamState(0));
    EXPECT_NE(m[0].StreamState(), nullptr);
    EXPECT_EQ(m[0].MaterialState(), pack->MaterialState(0)->MaterialGroup());
    EXPECT_NE(m[0].MaterialState(), nullptr);
    EXPECT_NE(m[0].ShaderState(), nullptr);
    EXPECT_EQ(m[0].passMask, 1u);
    EXPECT_EQ(m[1].StreamState(), g->StreamState(0)) << "an id the pack lacks keeps its stream";
    EXPECT_EQ(m[1].MaterialState(), nullptr);
    EXPECT_EQ(m[1].ShaderState(), nullptr);
    EXPECT_EQ(m[1].passMask, 0u);
    EXPECT_NE(m[2].MaterialState(), nullptr);
    EXPECT_EQ(m[2].ShaderState(), nullptr) << "Missing a shader!";
    // The mask survives the missing shader, so it must not be read as a sign that the submesh can
    // be drawn.
    EXPECT_EQ(m[2].passMask, 4u);
    const gx::MdlSubmesh* low = car->Lods(1)->meshes.Get()->Items();
    // This is body_low, whose index range is too long; it still gets its groups.
    EXPECT_EQ(low[0].StreamState(), g->StreamState(1));
    for (const gx::StateGroup* group : {low[1].StreamState(), low[1].MaterialState(), low[1].ShaderState()})
        EXPECT_EQ(group, nullptr) << "a stream format the geometry lacks";
    // Stray uses paint, which the pack does have, yet a bad stream format alone leaves all three
    // groups null and the mask empty.
    EXPECT_EQ(low[1].passMask, 0u);
    // Body gives 1, window 4, trim and stray 0: 1 | 4 = 5.
    EXPECT_EQ(blob->passMask, 5u) << "the OR of the submeshes' masks";

    // Material accessors through the pack.
    EXPECT_EQ(car->MaterialStateGroup(0), m[0].MaterialState());
    EXPECT_EQ(car->MaterialShaderAsset(0).Storage(), scope.Find(AssetName("material.fxp")));
    {
        // Chrome is a valid index in the model but has no match in the pack, so both accessors
        // assert and still return null. The block keeps the expected assertions from hiding later
        // ones.
        test::ExpectAssertions expected;
        EXPECT_EQ(car->MaterialStateGroup(1), nullptr) << "an id the pack lacks";
        EXPECT_EQ(car->MaterialShaderAsset(1).Storage(), nullptr);
        EXPECT_TRUE(expected.Saw("id >= 0"));
    }

    // Pointers taken from the assets above must not be used past this point. The release comes
    // before the two comparisons, which would otherwise count live assets as leaks.
    EXPECT_TRUE(test::ReleaseAll(scope, workers));
    EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
    EXPECT_EQ(GetMemoryUsage(memory_tags::kMeshAssets.id - 1), m_cpuBefore);
}

// The resolved blob of a model without links (Acquire alone), as the
// registry would hold it.
struct Loaded {
    // Kept as a member so that the buffer given to Acquire lives as long as the storage that holds
    // the result.
    std::vector<u8> bytes;
    AssetStorage storage;
    Loaded(ModelFactory& factory, const test::MdlSrc& src) : bytes(test::BuildModel(src)) {
        void* blobs[1] = {bytes.data()};
        const u32 sizes[1] = {u32(bytes.size())};
        storage.m_data.store(factory.Acquire(1, blobs, sizes, nullptr, "test.mdl"));
    }
    const ModelAsset* Asset() const { return ModelAsset::Of(&storage); }
};

TEST_F(ModelAssetTest, AccessorEdgeCases) {
    test::MdlSrc src = CarSource();
    // With no pack, geometry or LODs the model needs no links, so Acquire can run with a null link
    // array. Nodes and materials stay for the accessors to read.
    src.pack.clear();
    src.geometries.clear();
    for (auto& lod : src.lods)
        for (auto& mesh : lod) mesh.geometryIdx = 0;
    src.lods.clear();
    const Loaded car(*m_models, src);
    const ModelAsset* a = car.Asset();
    ASSERT_NE(a->Blob(), &ModelAsset::ZeroModel());
    const gx::MdlNode* first = a->Nodes(0);
    const gx::MdlNode* last = a->Nodes(3);

    // Must come before the table: its entries are evaluated while the array is being built, so the
    // assertions fire there and not in the loop that checks the results.
    test::ExpectAssertions expected;
    struct Case {
        const char* what;
        bool holds;
    };
    // Two answers are ambiguous by design. Parent index 0 means either a root or a child of node
    // 0, and node index 0 is also the answer for a foreign node, so callers have to tell a root by
    // its null Parent.
    const Case cases[] = {
        {"NodeCount of a null asset is 0", ModelAsset::NodeCount(nullptr) == 0},
        {"NodeCount of the all-zero model is 0",
         [] {
             AssetStorage s;
             return ModelAsset::NodeCount(ModelAsset::Of(&s)) == 0;
         }()},
        {"NodeCount counts the nodes", a->NodeCount() == 4},
        {"a root has no parent", first->Parent() == nullptr},
        {"a child's parent is the record parentOffset back", a->Nodes(2)->Parent() == first},
        {"a root is its own parent index", a->GetNodeParentIndex(0) == 0},
        {"a child's parent index", a->GetNodeParentIndex(2) == 0 && a->GetNodeParentIndex(1) == 0},
        {"parent index out of range is -1", a->GetNodeParentIndex(4) == -1},
        {"FindNode returns the earlier of two", a->FindNode("wheel") == a->Nodes(1)},
        {"FindNode of an unknown name is null", a->FindNode("boot") == nullptr},
        {"FindNode is case-sensitive", a->FindNode("door") == nullptr && a->FindNode("Door") == last},
        {"FindNode of null is null", a->FindNode(nullptr) == nullptr},
        {"the first node's index is 0", a->GetNodeIndex(first) == 0},
        {"the last node's index is numNodes - 1", a->GetNodeIndex(last) == 3},
        {"a node of no model is index 0", a->GetNodeIndex(first - 1) == 0},
        {"Nodes out of range is null", a->Nodes(4) == nullptr},
        {"node names", std::strcmp(last->Name(), "Door") == 0},
        {"the world matrix as written", a->Nodes(1)->world.rows[3].x == 2.0f},
        {"material name", std::strcmp(a->MaterialName(2), "glass") == 0},
        {"material name out of range is empty", std::strcmp(a->MaterialName(3), "") == 0},
        {"technique", std::strcmp(a->MaterialShaderTechnique(2), "nosuch") == 0},
        {"technique hash", a->MaterialShaderTechniqueFnv32a(0) == Fnv32a("standard")},
        {"technique hash out of range is 0", a->MaterialShaderTechniqueFnv32a(7) == 0},
        {"no pack: no state group", a->MaterialStateGroup(0) == nullptr},
        {"no pack: no shader asset", a->MaterialShaderAsset(0).Storage() == nullptr},
        {"LODs out of range are null", a->Lods(0) == nullptr},
        {"geometries out of range are null", a->Geometries(0) == nullptr},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds) << c.what;
    // Out-of-range calls return a harmless value but also assert; these three expressions are the
    // guards for indexed records, materials and node pointers.
    EXPECT_TRUE(expected.Saw("i < count"));
    EXPECT_TRUE(expected.Saw("materialIndex < blob.numMaterials"));
    EXPECT_TRUE(expected.Saw("node >= begin && node < end"));
}

TEST_F(ModelAssetTest, DamagedModelsAreRefusedBeforeAnythingIsPatched) {
    test::MdlLayout l;
    test::MdlSrc src = CarSource();
    const std::vector<u8> good = test::BuildModel(src, &l);
    // Copies bytes with memcpy, since a byte vector gives no typed u32 to write through.
    auto put32 = [](std::vector<u8>& b, u64 at, u32 v) { std::memcpy(&b[at], &v, 4); };
    auto get32 = [](const std::vector<u8>& b, u64 at) {
        u32 v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    const u64 nodesField = offsetof(ModelBlob, nodes);
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    // Each text is also the exact reason expected in the log, so a damage must trip its own check
    // and no earlier one. Offsets are relative to the field that stores them: in the last case a
    // field at 100 holding 50 targets 150, so the field at 108 must hold 42 to reach the same
    // submeshes. In the second parent case, 0xFE is -2, which takes node 1 to index -1.
    const Case cases[] = {
        {"header outside the blob", [](std::vector<u8>& b) { b.resize(0x20); }},
        {"material pack name", [&](std::vector<u8>& b) { put32(b, 0, 1); }},
        {"geometry links outside the blob", [&](std::vector<u8>& b) { put32(b, 0x20, 0x10000000); }},
        {"geometry name", [&](std::vector<u8>& b) { put32(b, 0x28, 0x7FFF0000); }},
        {"material table outside the blob", [&](std::vector<u8>& b) { put32(b, 0xC, 0x7FFF0000); }},
        {"material name", [&](std::vector<u8>& b) { put32(b, l.materials, 5); }},
        {"technique name", [&](std::vector<u8>& b) { put32(b, l.materials + 12, 0x7FFF0000); }},
        {"record misaligned", [&](std::vector<u8>& b) { put32(b, nodesField, get32(b, nodesField) + 4); }},
        {"nodes outside the blob", [&](std::vector<u8>& b) { put32(b, l.nodes - 4, 1000); }},
        {"numNodes differs from the node count", [&](std::vector<u8>& b) { put32(b, 0x1C, 3); }},
        {"more than 512 nodes",
         [&](std::vector<u8>& b) {
             // Grown to hold 513 records of 160 bytes, 82080 in all, so that the range check
             // passes. The node count and numNodes are then both set to 513, leaving the limit of
             // 512 as the only rule broken.
             b.resize(std::max<size_t>(b.size(), l.nodes + 513 * 160));
             put32(b, l.nodes - 4, 513);
             put32(b, 0x1C, 513);
         }},
        {"node name", [&](std::vector<u8>& b) { put32(b, l.nodes + 160 + 144, 0); }},
        {"parent not an earlier node", [&](std::vector<u8>& b) { b[l.nodes + 152] = 1; }},
        {"parent not an earlier node", [&](std::vector<u8>& b) { b[l.nodes + 160 + 152] = 0xFE; }},
        {"levels of detail outside the blob", [&](std::vector<u8>& b) { put32(b, 0x14, 0x7FFF0000); }},
        {"submeshes outside the blob", [&](std::vector<u8>& b) { put32(b, l.lods, 0x7FFF0000); }},
        {"submesh name", [&](std::vector<u8>& b) { put32(b, l.meshes[0] + 0x28, 0); }},
        {"submesh material index out of range", [&](std::vector<u8>& b) { put32(b, l.meshes[0] + 0x30, 3); }},
        {"submesh material id differs from its material's",
         [&](std::vector<u8>& b) { put32(b, l.meshes[0] + 0x18, 7); }},
        {"submesh geometry index out of range", [&](std::vector<u8>& b) { put32(b, l.meshes[0] + 0x20, 1); }},
        {"submesh node index out of range", [&](std::vector<u8>& b) { put32(b, l.meshes[0] + 0x38, 4); }},
        {"a patched field overlaps data read after it",
         [&](std::vector<u8>& b) {
             // The second LOD draws the first's submeshes: patched twice.
             put32(b, l.lods + 8, u32(s64(get32(b, l.lods)) + s64(l.lods) - s64(l.lods + 8)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so damages never add up. The size passed below is read after the
        // damage, because some cases resize the blob.
        std::vector<u8> bad = good;
        c.damage(bad);
        test::LogCapture log;
        void* blobs[1] = {bad.data()};
        const u32 sizes[1] = {u32(bad.size())};
        EXPECT_EQ(m_models->Acquire(1, blobs, sizes, nullptr, "bad.mdl"), &ModelAsset::ZeroModel());
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : bad.mdl: damaged data (model: ") + c.what + ")"))
            << (log.Lines().empty() ? "" : log.Lines().back());
        // Resolve has to accept the shared zero model as well, since that is what Acquire hands on
        // for a refused one.
        EXPECT_TRUE(ModelFactory::Resolve(m_models.get(), &const_cast<ModelBlob&>(ModelAsset::ZeroModel())));
    }
}

}  // namespace
}  // namespace tavik
