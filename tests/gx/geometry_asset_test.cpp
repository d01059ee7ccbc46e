// Geometry assets written by the test writer: buffers holding the written
// bytes, one state group per stream format, release before and after
// resolve, the side-data accessors, and damaged blobs refused before
// anything is made.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/gx_fixture.h"
#include "gx/model_blob_builder.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/geometry_factory.h"

namespace tavik {
namespace {

using gx::GeometryBlob;

// Gives each test a factory plus a baseline of live ids and mesh memory. A test acquires a
// geometry, may resolve it, releases it and then compares against the baseline, so a leak shows up
// in the test that caused it.
class GeometryAssetTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_factory = std::make_unique<GeometryFactory>(m_device);
        // Taken after the factory exists, so whatever the factory itself holds counts as part of
        // the baseline and not as a leak.
        m_idsBefore = m_device->NumLiveIds();
        m_cpuBefore = GetMemoryUsage(memory_tags::kMeshAssets.id - 1);
        m_gpuBefore = GetGpuMemoryUsage(memory_tags::gpu::kMeshAssets.id - 1);
    }
    void TearDown() override {
        // The factory goes while the device is still there; stream format slot 0 is given back
        // next, and the fixture's own teardown comes last.
        m_factory.reset();
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // Blob 0 is kept by the test (the asset's memory in a load); blobs 1
    // and 2 go to the factory as a load hands them over.
    GeometryBlob* Acquire(const test::GeoBlobs& g, u32 numBlobs = 3) {
        // Works on a copy, because Acquire writes into blob 0 and callers reuse their source
        // blobs. The outer vector holds pointers, so a later Acquire that makes it grow does not
        // move the bytes of an earlier geometry.
        m_blob0.push_back(std::make_unique<std::vector<u8>>(g.blobs[0]));
        void* blobs[3] = {m_blob0.back()->data(), nullptr, nullptr};
        u32 sizes[3] = {u32(g.blobs[0].size()), u32(g.blobs[1].size()), u32(g.blobs[2].size())};
        // The factory takes over these heap blobs, so the test never frees them. With numBlobs = 2
        // the last pointer stays null although its size is still filled in.
        for (u32 i = 1; i < numBlobs; ++i) {
            blobs[i] = GeometryFactory::NewHeapBlob(sizes[i]);
            std::memcpy(blobs[i], g.blobs[i].data(), sizes[i]);
        }
        return static_cast<GeometryBlob*>(m_factory->Acquire(numBlobs, blobs, sizes, "test.geo"));
    }
    // A refused load returns one shared empty geometry and not null, so refusal is recognised by
    // address.
    bool IsEmpty(const GeometryBlob* g) const { return g == &GeometryFactory::EmptyGeometry(); }
    const gx::GxBuffer& Buffer(u16 id) { return D11().m_buffers[id]; }
    // Everything the geometry made is gone again.
    void ExpectNothingLeft() {
        EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
        EXPECT_EQ(GetMemoryUsage(memory_tags::kMeshAssets.id - 1), m_cpuBefore);
        EXPECT_EQ(GetGpuMemoryUsage(memory_tags::gpu::kMeshAssets.id - 1), m_gpuBefore);
    }

    std::unique_ptr<GeometryFactory> m_factory;
    std::vector<std::unique_ptr<std::vector<u8>>> m_blob0;
    u32 m_idsBefore = 0;
    s64 m_cpuBefore = 0, m_gpuBefore = 0;
};

TEST_F(GeometryAssetTest, BuffersHoldTheWrittenBytesAndEachStreamFormatGetsAGroup) {
    // Runs the same checks for both index widths; each pass releases its geometry and returns to
    // the baseline before the next starts.
    for (u32 wide : {0u, 1u}) {
        SCOPED_TRACE(wide ? "32-bit indices" : "16-bit indices");
        test::GeoSrc src;
        src.streamFormats = {"pos3", "pos3_uv2"};
        src.indices32 = wide;
        // Three indices take 3 x 2 = 6 or 3 x 4 = 12 bytes. Writing 1 at byte 2 or byte 4 hits the
        // low byte of the second index, which gives 0, 1, 0 in either width; the byte comparison
        // below then has more than zeros to match.
        src.indices = std::vector<u8>(wide ? 12 : 6, 0);
        src.indices[wide ? 4 : 2] = 1;
        GeometryBlob* geo = Acquire(test::BuildGeometry(src));
        ASSERT_FALSE(IsEmpty(geo));
        ASSERT_NE(geo->vertexBuffer, 0);
        ASSERT_NE(geo->indexBuffer, 0);
        EXPECT_EQ(Buffer(geo->vertexBuffer).bindFlags, u32(gx::BufferBindFlags::VertexBuffer));
        EXPECT_EQ(Buffer(geo->indexBuffer).bindFlags, wide ? 4u : 2u);
        EXPECT_EQ(std::memcmp(d3d11shim::BufferBytes(Buffer(geo->vertexBuffer).Native()), src.vertices.data(),
                              src.vertices.size()),
                  0);
        EXPECT_EQ(std::memcmp(d3d11shim::BufferBytes(Buffer(geo->indexBuffer).Native()), src.indices.data(),
                              src.indices.size()),
                  0);
        EXPECT_NE(geo->patchBlob.Get<void>(), nullptr) << "held until resolve";

        EXPECT_TRUE(GeometryFactory::Resolve(m_factory.get(), geo));
        // Resolve uses up the patch blob and clears the field, so from here on Release has groups
        // to free in its place.
        EXPECT_EQ(geo->patchBlob.Get<void>(), nullptr);
        for (u32 i = 0; i < 2; ++i) {
            const gx::StateGroup* group = geo->StreamState(i);
            ASSERT_NE(group, nullptr);
            gx::StateGroupResources r;
            group->GetResources(&r);
            ASSERT_NE(r.vertexStreams, nullptr);
            // The group must carry the device's own handle for the format, found by the hash of
            // its name, and not just the position in the list.
            EXPECT_EQ(r.vertexStreams->streamFormat, m_device->FindStreamFormat(Fnv32a(src.streamFormats[i].c_str())));
            EXPECT_EQ(r.vertexStreams->indexBuffer, geo->indexBuffer);
            EXPECT_EQ(r.vertexStreams->index32, wide);
            u16 vertexBuffer;
            // The per-buffer data lies directly behind the fixed part of the description, hence
            // the + 1, and the buffer id is two bytes at offset 4 of it. memcpy reads it without
            // assuming a type for those bytes. A change to that packed layout has to be followed
            // here.
            std::memcpy(&vertexBuffer, reinterpret_cast<const u8*>(r.vertexStreams + 1) + 4, 2);
            EXPECT_EQ(vertexBuffer, geo->vertexBuffer);
        }
        GeometryFactory::Release(m_factory.get(), geo);
        // The header can still be read after Release because blob 0 belongs to the test. Release
        // must reset both ids, or the record would go on naming buffers that are gone.
        EXPECT_EQ(geo->vertexBuffer, 0);
        EXPECT_EQ(geo->indexBuffer, 0);
        ExpectNothingLeft();
    }
}

// Release has to work from whichever state the geometry is in: before Resolve the patch blob is
// still held, after it there are groups, and without GPU data there are no buffer ids to give
// back.
TEST_F(GeometryAssetTest, ReleaseBeforeOrAfterResolveFreesWhatExists) {
    struct Case {
        const char* what;
        bool vertices, resolve;
    };
    const Case cases[] = {
        {"released unresolved: the patch blob, no groups", true, false},
        {"released resolved: one group per stream format", true, true},
        {"no GPU data: no buffers, both ids 0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GeoSrc src;
        src.streamFormats = {"pos3", "pos3_uv2", "null"};
        // The comma puts both clears under the one condition, so vertices and indices vanish
        // together and both ids are expected to be 0.
        if (!c.vertices) src.vertices.clear(), src.indices.clear();
        GeometryBlob* geo = Acquire(test::BuildGeometry(src));
        ASSERT_FALSE(IsEmpty(geo));
        EXPECT_EQ(geo->vertexBuffer != 0, c.vertices);
        EXPECT_EQ(geo->indexBuffer != 0, c.vertices);
        if (c.resolve) {
            EXPECT_TRUE(GeometryFactory::Resolve(m_factory.get(), geo));
        }
        GeometryFactory::Release(m_factory.get(), geo);
        ExpectNothingLeft();
    }
}

// Format names are looked up in Resolve, not in Acquire, so the load itself succeeds. A failed
// lookup costs just its own slot: Resolve still returns true, slot 0 gets its group, and Release
// must cope with the null in slot 1.
TEST_F(GeometryAssetTest, AnUnknownStreamFormatLeavesItsSlotNull) {
    test::GeoSrc src;
    src.streamFormats = {"pos3", "no_such_format"};
    GeometryBlob* geo = Acquire(test::BuildGeometry(src));
    ASSERT_FALSE(IsEmpty(geo));
    // Has to exist before Resolve runs, since that is the call that logs the error.
    test::LogCapture log;
    EXPECT_TRUE(GeometryFactory::Resolve(m_factory.get(), geo));
    EXPECT_NE(geo->StreamState(0), nullptr);
    EXPECT_EQ(geo->StreamState(1), nullptr);
    EXPECT_TRUE(log.Has("ERROR : Asset : test.geo: unknown stream format"));
    GeometryFactory::Release(m_factory.get(), geo);
    ExpectNothingLeft();
}

// The asset record over a loaded blob, as the registry would hold it.
struct GeometryRecord {
    AssetStorage storage;
    // A null pointer is allowed and stands for a record with nothing loaded; the accessor test
    // uses one to reach the empty results.
    explicit GeometryRecord(void* data) { storage.m_data.store(data); }
    const gx::GeometryAsset& Asset() const { return *gx::GeometryAsset::Of(&storage); }
};

TEST_F(GeometryAssetTest, AccessorsHandOutTheWrittenSideDataAndEmptyRecordsOutOfRange) {
    test::GeoSrc src;
    // Adds a second cluster with the single id 20 to the first cloud, so the checks below cover a
    // cluster other than the first.
    src.clouds[0].clusters.push_back({{20}});
    GeometryBlob* geo = Acquire(test::BuildGeometry(src));
    ASSERT_FALSE(IsEmpty(geo));
    const GeometryRecord record(geo);
    const gx::GeometryAsset& asset = record.Asset();
    EXPECT_STREQ(asset.Name(), "test.geo");

    ASSERT_EQ(asset.NumPhysicsMeshes(), 2u);
    // The two meshes differ in index width. The indices pointer is untyped, so indexSize decides
    // the cast: u16 for 2 here, u32 for 4 in the second mesh.
    const gx::PhysicsMeshDesc narrow = asset.GetPhysicsMesh(0);
    EXPECT_STREQ(narrow.name, "hull");
    EXPECT_STREQ(narrow.materialName, "tarmac");
    EXPECT_EQ(narrow.indexSize, 2u);
    EXPECT_EQ(static_cast<const u16*>(narrow.indices)[2], 2);
    EXPECT_EQ(narrow.vertexStride, 12u);
    EXPECT_EQ(narrow.numTriangles, 1u);
    const gx::PhysicsMeshDesc wide = asset.GetPhysicsMesh(1);
    EXPECT_STREQ(wide.materialName, "grass");
    EXPECT_EQ(wide.indexSize, 4u);
    EXPECT_EQ(static_cast<const u32*>(wide.indices)[0], 2u);
    ASSERT_NE(wide.vertices, nullptr);
    EXPECT_EQ(wide.vertices[0], 1.0f);

    const gx::PhysicsBoxDesc box = asset.GetPhysicsBox(0);
    EXPECT_STREQ(box.name, "root");
    EXPECT_STREQ(box.secondName, "door");
    EXPECT_STREQ(box.materialName, "tarmac");
    EXPECT_TRUE(box.flag);
    EXPECT_EQ(box.maxCorner[1], 1.0f);

    const gx::PointCloudDesc cloud = asset.GetPointCloud(0);
    EXPECT_STREQ(cloud.name, "probes");
    EXPECT_EQ(cloud.numClusters, 2u);
    EXPECT_EQ(cloud.kind, 3u);
    EXPECT_EQ(cloud.colour[0], 1.0f) << "byte 255, scale 1";
    EXPECT_EQ(cloud.colour[1], 0.0f);
    EXPECT_EQ(cloud.clusters.Size(), 2u);
    // IdEnd is one past the last id, so begin 7 and end 10 mean the ids 7, 8 and 9. The added
    // cluster has one id, hence a difference of 1.
    EXPECT_EQ(cloud.clusters[0].IdBegin(), 7u);
    EXPECT_EQ(cloud.clusters[0].IdEnd(), 10u);
    EXPECT_EQ(cloud.clusters[1].IdEnd() - cloud.clusters[1].IdBegin(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cloud.clusterSpheres.Data()) % 16, 0u);

    const ArrayView<const TVec4<float>> path = asset.CurvedPathPoints();
    ASSERT_EQ(path.Size(), 2u);
    EXPECT_EQ(path[1].z, 3.0f);

    // Indices scripts and game code pass: reported, an empty record each.
    test::ExpectAssertions expected;
    // Each index is the first one out of range: there are two meshes, so 2 is already too far. The
    // caller gets a record with null pointers or a zero count, which it can test for.
    EXPECT_EQ(asset.GetPhysicsMesh(2).vertices, nullptr);
    EXPECT_EQ(asset.GetPhysicsBox(1).minCorner, nullptr);
    EXPECT_EQ(asset.GetPointCloud(1).numClusters, 0u);
    // With no data at all the counts are 0 and the point view is empty, while asking for a mesh is
    // still reported.
    const GeometryRecord empty(nullptr);
    EXPECT_EQ(empty.Asset().GetPhysicsMesh(0).vertices, nullptr) << "no physics";
    EXPECT_EQ(empty.Asset().NumPointClouds(), 0u);
    EXPECT_EQ(empty.Asset().CurvedPathPoints().Size(), 0u);
    EXPECT_TRUE(expected.Saw("i < header.numMeshes"));
    EXPECT_TRUE(expected.Saw("!!blob.physicalMeshes"));

    // A cluster whose ids are not consecutive is reported.
    alignas(4) u8 bytes[24 + 8] = {};
    // Lays out a cluster by hand: a 24-byte record followed by two 4-byte ids.
    auto* cluster = reinterpret_cast<gx::PointCloudCluster*>(bytes);
    cluster->numPoints = 2;
    const u32 ids[2] = {7, 9};
    std::memcpy(bytes + 24, ids, 8);
    // Offsets count from the field that holds them. The field sits at byte 20 and the ids start at
    // byte 24, so the stored value is 4.
    cluster->id.offset = 24 - 20;
    EXPECT_EQ(cluster->IdBegin(), 7u);
    // Ids 7 and 9 break the rule at i = 1, where 7 + 1 = 8 is expected. IdBegin reports that and
    // still returns the first id.
    EXPECT_TRUE(expected.Saw("self.id[0]+i == self.id[i]"));
    GeometryFactory::Release(m_factory.get(), geo);
}

TEST_F(GeometryAssetTest, DamagedBlobsAreRefusedBeforeAnythingIsMade) {
    // Filled with the byte positions of the records in blob 0, so each case can aim at a field
    // without repeating the builder's arithmetic.
    test::GeoLayout l;
    const test::GeoBlobs good = test::BuildGeometry(test::GeoSrc(), &l);
    auto put32 = [](std::vector<u8>& b, u64 at, u32 v) { std::memcpy(&b[at], &v, 4); };
    auto get32 = [](const std::vector<u8>& b, u64 at) {
        u32 v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    struct Case {
        // Serves as the trace text and as the reason expected in the log, so it must match the
        // factory's wording exactly. That is why three cases share "record misaligned".
        const char* what;
        std::function<void(test::GeoBlobs&)> damage;
        u32 numBlobs = 3;
    };
    // The field in the first stream format record that says where its slot lies in the patch blob.
    // Setting it to the blob's size points just past the last byte, the smallest offset that is
    // out of range.
    const u64 slot = l.formats + 12;
    // Each entry spoils one thing in an otherwise good set, so the logged reason shows which check
    // refused it. Large values such as 0x7FFFFFF0 also try the range checks with offsets close to
    // the signed limit.
    const Case cases[] = {
        {"header outside the blob", [](test::GeoBlobs& g) { g.blobs[0].resize(40); }},
        {"patch blob field set", [&](test::GeoBlobs& g) { put32(g.blobs[0], 4, 1); }},
        {"geometry name", [&](test::GeoBlobs& g) { put32(g.blobs[0], 40, 1234); }},
        {"stream formats outside the blob", [&](test::GeoBlobs& g) { put32(g.blobs[0], 24, 0x7FFFFFF0); }},
        {"stream slot outside the patch blob",
         [&](test::GeoBlobs& g) { put32(g.blobs[0], slot, u32(g.blobs[2].size())); }},
        {"patch blob not a state block", [&](test::GeoBlobs& g) { put32(g.blobs[2], 0, 0x10000); }},
        {"physics header outside the blob", [&](test::GeoBlobs& g) { put32(g.blobs[0], 16, 0x7FFFFF00); }},
        {"physics vertices outside the blob", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.meshes + 24, 0x10000000); }},
        {"physics index past its mesh's vertices", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.meshes + 16, 2); }},
        {"physics indices outside the blob", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.meshes + 28, 0x10000000); }},
        {"physics material name", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.meshes + 12, 1000); }},
        {"physics box name", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.boxes + 12, 0x40000000); }},
        {"record misaligned",
         [&](test::GeoBlobs& g) { put32(g.blobs[0], l.paths + 8, get32(g.blobs[0], l.paths + 8) + 4); }},
        {"record misaligned", [&](test::GeoBlobs& g) { put32(g.blobs[0], 32, get32(g.blobs[0], 32) + 8); }},
        {"record misaligned",
         [&](test::GeoBlobs& g) { put32(g.blobs[0], l.clouds + 76, get32(g.blobs[0], l.clouds + 76) + 4); }},
        {"cluster points outside the blob", [&](test::GeoBlobs& g) { put32(g.blobs[0], l.clusters + 20, 0x7000000); }},
        {"GPU blob header missing", [](test::GeoBlobs& g) { g.blobs[1].resize(12); }},
        {"vertex or index data outside the GPU blob", [&](test::GeoBlobs& g) { put32(g.blobs[1], 4, 1000); }},
        {"a patched field overlaps data read after it",
         [&](test::GeoBlobs& g) {
             // The name, "", in the buffer ids Acquire writes.
             put32(g.blobs[0], 40, Fnv32a(""));
             // Relative to its own field at byte 44, -40 leads back to byte 4, inside the header
             // that the load writes to. The hash at byte 40 is rewritten along with it, so that
             // the overlap, not the name check, is the reason for refusal.
             put32(g.blobs[0], 44, u32(-40));
         }},
        {"not three blobs", [](test::GeoBlobs&) {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for every case keeps one case's damage out of the next.
        test::GeoBlobs bad = good;
        c.damage(bad);
        test::LogCapture log;
        GeometryBlob* geo = Acquire(bad, c.numBlobs);
        EXPECT_TRUE(IsEmpty(geo));
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : test.geo: damaged data (geometry: ") + c.what + ")"))
            << (log.Lines().empty() ? "" : log.Lines().back());
        // The empty geometry resolves and releases nothing.
        EXPECT_TRUE(GeometryFactory::Resolve(m_factory.get(), geo));
        // Callers may treat a refused geometry like a loaded one. The baseline check after it
        // shows that neither the refusal nor this Release changed the live ids or the mesh memory.
        GeometryFactory::Release(m_factory.get(), geo);
        ExpectNothingLeft();
    }
}

}  // namespace
}  // namespace tavik
