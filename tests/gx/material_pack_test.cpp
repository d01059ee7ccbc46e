// Material packs as far as models use them: the material groups built at
// resolve, the accessors in and out of range, a missing shader pack, and
// damaged packs refused with no materials.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gx/gx_fixture.h"
#include "gx/model_blob_builder.h"
#include "support/harness.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/material_factory.h"

namespace tavik {
namespace {

using gx::MaterialPackBlob;

class MaterialPackTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_factory = std::make_unique<MaterialPackFactory>(m_device, nullptr, nullptr);
        m_heapBefore = GetMemoryUsage(memory_tags::kGX.id - 1);
    }
    void TearDown() override {
        m_factory.reset();
        GxFixture::TearDown();
    }
    // Acquired without a scope: no linked asset is found.
    void* Acquire(std::vector<u8>& bytes) {
        void* blobs[1] = {bytes.data()};
        const u32 sizes[1] = {u32(bytes.size())};
        return m_factory->Acquire(1, blobs, sizes, nullptr, "test.mat");
    }
    bool IsEmpty(const void* data) const { return data == &MaterialPackFactory::EmptyPack(); }

    std::unique_ptr<MaterialPackFactory> m_factory;
    s64 m_heapBefore = 0;
};

struct Record {
    AssetStorage storage;
    explicit Record(void* data) { storage.m_data.store(data); }
    const gx::MaterialPackAsset& Pack() const { return *gx::MaterialPackAsset::Of(&storage); }
};

TEST_F(MaterialPackTest, MaterialsResolveToGroupsAndTheAccessorsReadThem) {
    test::MatSrc src;
    src.shaderPacks = {"material.fxp", "other.fxp"};
    src.materials = {{"paint", "standard", 0, 1, 1}, {"glass", "standard", 1, 6, 2}, {"paint", "standard", 0, 8, 3}};
    std::vector<u8> bytes = test::BuildMaterialPack(src);
    void* data = nullptr;
    {
        test::ExpectAssertions expected;  // the shader packs are not in any scope
        test::LogCapture log;
        data = Acquire(bytes);
        ASSERT_FALSE(IsEmpty(data));
        EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), data));
        EXPECT_EQ(log.Count("ERROR : todo : Material uses a missing shader pack?"), 3);
        EXPECT_TRUE(expected.Saw("link.assetPtr"));
    }
    const Record record(data);
    const gx::MaterialPackAsset& pack = record.Pack();
    ASSERT_EQ(pack.NumMaterials(), 3u);
    EXPECT_EQ(pack.FindMaterial(Fnv32a("paint")), 0) << "the first of two";
    EXPECT_EQ(pack.FindMaterial(Fnv32a("glass")), 1);
    EXPECT_EQ(pack.FindMaterial(Fnv32a("chrome")), -1);
    for (u32 i = 0; i < 3; ++i) {
        const gx::MaterialStateRecord* state = pack.MaterialState(i);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->MaterialGroup(), nullptr) << "built without its shader";
        EXPECT_EQ(state->ShaderGroup(), nullptr);
        u32 value = 0, mask = 0;
        EXPECT_TRUE(state->MaterialGroup()->GetOptions(&value, &mask));
        EXPECT_EQ(value, src.materials[i].optionValue);
        EXPECT_EQ(pack.MaterialPassMask(i), src.materials[i].passMask);
        EXPECT_STREQ(pack.MaterialName(i), src.materials[i].name.c_str());
        EXPECT_EQ(pack.MaterialShaderAsset(i).Storage(), nullptr);
    }
    {
        test::ExpectAssertions expected;
        EXPECT_EQ(pack.MaterialState(3), nullptr);
        EXPECT_EQ(pack.MaterialPassMask(3), 0u);
        EXPECT_STREQ(pack.MaterialName(3), "");
        EXPECT_EQ(pack.MaterialShaderAsset(3).Storage(), nullptr);
        EXPECT_EQ(expected.Count(), 4);
    }
    MaterialPackFactory::Release(m_factory.get(), data);
    EXPECT_EQ(GetMemoryUsage(memory_tags::kGX.id - 1), m_heapBefore) << "every material group freed";
}

TEST_F(MaterialPackTest, DamagedPacksAreRefusedWithNoMaterials) {
    test::MatLayout l;
    test::MatSrc src;
    src.materials = {{"paint"}, {"glass"}};
    const std::vector<u8> good = test::BuildMaterialPack(src, &l);
    auto put32 = [](std::vector<u8>& b, u64 at, u32 v) { std::memcpy(&b[at], &v, 4); };
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    const Case cases[] = {
        {"header outside the blob", [](std::vector<u8>& b) { b.resize(36); }},
        {"shader links outside the blob", [&](std::vector<u8>& b) { put32(b, l.shaderLinks - 4, 0x1000000); }},
        {"materials outside the blob", [&](std::vector<u8>& b) { put32(b, 20, 0x1000000); }},
        {"record misaligned", [&](std::vector<u8>& b) { put32(b, 24, u32(l.items - 24 + 2)); }},
        {"material ids outside the blob", [&](std::vector<u8>& b) { put32(b, 28, 0); }},
        {"material names outside the blob", [&](std::vector<u8>& b) { put32(b, 32, 0x7FFF0000); }},
        {"material shader index out of range", [&](std::vector<u8>& b) { put32(b, l.items + 32 + 16, 1); }},
        {"technique name", [&](std::vector<u8>& b) { put32(b, l.items + 24, 3); }},
        {"material name", [&](std::vector<u8>& b) { put32(b, l.names + 8, 3); }},
        {"state block outside the blob", [&](std::vector<u8>& b) { put32(b, 36, 0x7FFF0000); }},
        {"material state outside the blob", [&](std::vector<u8>& b) { put32(b, l.items, 0x7FFF0000); }},
        {"texture names differ in number from the links",
         [&](std::vector<u8>& b) { put32(b, 8, u32(l.shaderLinks - 4 - 8)); }},
        {"a patched field overlaps data read after it",
         [&](std::vector<u8>& b) { put32(b, 28, u32(l.items - 28)); }},  // ids inside the items' pointers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bad = good;
        c.damage(bad);
        test::LogCapture log;
        void* data = Acquire(bad);
        EXPECT_TRUE(IsEmpty(data));
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : test.mat: damaged data (material pack: ") + c.what + ")"))
            << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), data));
        EXPECT_EQ(Record(data).Pack().NumMaterials(), 0u);
        MaterialPackFactory::Release(m_factory.get(), data);
    }
    EXPECT_EQ(GetMemoryUsage(memory_tags::kGX.id - 1), m_heapBefore);
}

}  // namespace
}  // namespace tavik
