// Material packs: the material groups built at resolve, the accessors in and
// out of range, a missing shader pack or technique, the resource lists and
// constant buffers a written pack makes and releases, and damaged packs
// refused with no materials.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/gx_fixture.h"
#include "gx/model_blob_builder.h"
#include "gx/resource_list_d11.h"
#include "gx/sample_stream_formats.h"
#include "gx/written_files.h"
#include "support/harness.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/state_group.h"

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
        // The baseline is read once the factory exists, so the later comparisons measure only what
        // packs allocate. The usage table is indexed by the tag's id less one.
        m_heapBefore = GetMemoryUsage(memory_tags::kGX.id - 1);
    }
    void TearDown() override {
        // The factory was given the device, which lives in the scope that the base TearDown ends,
        // so it is destroyed first.
        m_factory.reset();
        GxFixture::TearDown();
    }
    // Acquired without a scope: no linked asset is found.
    void* Acquire(std::vector<u8>& bytes) {
        // The blob pointer leads straight into the caller's vector. That vector must stay alive
        // and keep its size for as long as the returned pack is used.
        void* blobs[1] = {bytes.data()};
        const u32 sizes[1] = {u32(bytes.size())};
        return m_factory->Acquire(1, blobs, sizes, nullptr, "test.mat");
    }
    // A refused pack comes back as the address of one shared empty pack, not as null, so the test
    // for refusal is a comparison of addresses.
    bool IsEmpty(const void* data) const { return data == &MaterialPackFactory::EmptyPack(); }

    std::unique_ptr<MaterialPackFactory> m_factory;
    s64 m_heapBefore = 0;
};

// Puts raw pack data into an asset storage so that the public accessors can read it without an
// asset scope. It does not own the data: the test still has to release the pack, and the byte
// vector has to outlive both.
struct Record {
    AssetStorage storage;
    explicit Record(void* data) { storage.m_data.store(data); }
    const gx::MaterialPackAsset& Pack() const { return *gx::MaterialPackAsset::Of(&storage); }
};

TEST_F(MaterialPackTest, MaterialsResolveToGroupsAndTheAccessorsReadThem) {
    test::MatSrc src;
    // Two shader packs are named but three materials use them, so the three log lines expected
    // below show that the error is reported per material and not per pack.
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
    // A name that no material has gives -1, which is why the result of a lookup is signed while
    // the accessors take an unsigned index.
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
        // With three materials, 3 is the first index out of range. Each of the four accessors
        // asserts once and returns its empty value: null, zero, an empty string or an asset
        // without storage. That gives the count of 4.
        EXPECT_EQ(pack.MaterialState(3), nullptr);
        EXPECT_EQ(pack.MaterialPassMask(3), 0u);
        EXPECT_STREQ(pack.MaterialName(3), "");
        EXPECT_EQ(pack.MaterialShaderAsset(3).Storage(), nullptr);
        EXPECT_EQ(expected.Count(), 4);
    }
    // Resolve allocated the material groups on the heap, apart from the byte vector, so Release
    // has to return the tagged usage to the baseline while the vector still exists.
    MaterialPackFactory::Release(m_factory.get(), data);
    EXPECT_EQ(GetMemoryUsage(memory_tags::kGX.id - 1), m_heapBefore) << "every material group freed";
}

TEST_F(MaterialPackTest, DamagedPacksAreRefusedWithNoMaterials) {
    test::MatLayout l;
    test::MatSrc src;
    src.materials = {{"paint"}, {"glass"}};
    const std::vector<u8> good = test::BuildMaterialPack(src, &l);
    // Copying the bytes lets a case write at an offset that is not aligned for a 32-bit value.
    auto put32 = [](std::vector<u8>& b, u64 at, u32 v) { std::memcpy(&b[at], &v, 4); };
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    // Links in the blob are offsets relative to the field that holds them. The field at byte 24
    // normally holds l.items - 24, so adding 2 makes it lead to l.items + 2, which is misaligned.
    // The header has a field at byte 36, so cutting the blob to 36 bytes leaves that field
    // outside.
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
        // Every case starts from a fresh copy, so exactly one kind of damage is present and the
        // message can be tied to it.
        std::vector<u8> bad = good;
        c.damage(bad);
        test::LogCapture log;
        void* data = Acquire(bad);
        EXPECT_TRUE(IsEmpty(data));
        // The case's text is part of the expected log line, so it has to match the loader's
        // message word for word; rewording either side breaks the test.
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : test.mat: damaged data (material pack: ") + c.what + ")"))
            << (log.Lines().empty() ? "" : log.Lines().back());
        // The asset system's later steps still run on a refused pack, so resolving the shared
        // empty pack has to succeed and releasing it must leave it usable for the next case.
        EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), data));
        EXPECT_EQ(Record(data).Pack().NumMaterials(), 0u);
        MaterialPackFactory::Release(m_factory.get(), data);
    }
    EXPECT_EQ(GetMemoryUsage(memory_tags::kGX.id - 1), m_heapBefore);
}

// ---------------------------------------------------------------------------
// Packs written by the content tool, resolved against the sample shader pack
// and null textures standing in for loaded ones.

struct LinkedRecord {
    AssetStorage storage;
    explicit LinkedRecord(void* data) { storage.m_data.store(data); }
};

class WrittenPackTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_slot = AcquireSamplePack("material.fxp");
        ASSERT_GE(m_slot, 0);
        // The storage carries the pool slot plus one in place of a pointer. Slot 0 becomes 1 this
        // way and can be told from null, which would mean that nothing is loaded.
        m_shaderPack = std::make_unique<LinkedRecord>(reinterpret_cast<void*>(uintptr_t(m_slot) + 1));
        m_factory = std::make_unique<MaterialPackFactory>(m_device, nullptr, nullptr);
        // Both baselines are read after the shader pack and the factory are in place. What changes
        // from here on comes from the tests' packs and from the textures Acquire creates.
        m_liveIds = m_device->NumLiveIds();
        m_heapBefore = GetMemoryUsage(memory_tags::kGX.id - 1);
    }
    void TearDown() override {
        if (m_device) {
            // Acquire made these textures, and releasing a material pack does not release them, so
            // they go before the ids are counted. A pack that a test did not release would show up
            // in either of the next two checks.
            for (TextureId id : m_textures) m_device->ReleaseTexture(id);
            EXPECT_EQ(m_device->NumLiveIds(), m_liveIds) << "ids left behind";
            EXPECT_EQ(GetMemoryUsage(memory_tags::kGX.id - 1), m_heapBefore);
            m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        m_factory.reset();
        GxFixture::TearDown();
    }

    static content::MaterialPackSource Source() {
        content::MaterialPackSource src;
        src.name = "car.mat";
        src.shaderPacks = {"material.fxp"};
        src.materials = {{"paint", "standard", 0, 3, {}}};
        return src;
    }
    std::vector<u8> Write(const content::MaterialPackSource& src) {
        content::WrittenAsset out;
        std::string error;
        EXPECT_TRUE(content::BuildMaterialPack(src, out, error)) << error;
        // A failed build is recorded as a test failure above, and the empty vector merely keeps
        // the access to the first blob valid.
        return out.blobs.empty() ? std::vector<u8>() : out.blobs[0];
    }
    // Acquired as the asset system would with every shader link found and
    // texture link i found when present[i]: the pack's data.
    MaterialPackBlob* Acquire(std::vector<u8>& bytes, const std::vector<bool>& present = {}) {
        void* blobs[1] = {bytes.data()};
        const u32 sizes[1] = {u32(bytes.size())};
        void* data;
        {
            // Only the acquisition may raise assertions, for links looked up without a scope. The
            // block ends before the links are set, so it hides nothing that happens later.
            test::ExpectAssertions links;  // no scope: the links are set below
            data = m_factory->Acquire(1, blobs, sizes, nullptr, "car.mat");
        }
        // Refusal is turned into null here, so the tests can check for it without knowing about
        // the shared empty pack.
        if (data == &MaterialPackFactory::EmptyPack()) return nullptr;
        auto* pack = static_cast<MaterialPackBlob*>(data);
        gx::List<gx::ShaderLink>& shaders = *pack->shaderLinks.Get();
        // All shader links get the one sample pack, whatever names the source gave them.
        for (u32 i = 0; i < shaders.count; ++i) shaders.Items()[i].Set(&m_shaderPack->storage);
        gx::List<gx::TextureLink>& textures = *pack->textureLinks.Get();
        for (u32 i = 0; i < textures.count; ++i) {
            // An index past the end of present counts as found, so leaving the argument out links
            // every texture. With {true, true, false} the third link is null and m_textures
            // receives only two ids.
            if (i < present.size() && !present[i]) {
                textures.Items()[i].Set(nullptr);
                continue;
            }
            const TextureId id = m_device->CreateNullTexture();
            m_textures.push_back(id);
            // Each record is allocated separately because the links keep the address of its
            // storage, and growing the vector must not move it.
            m_records.push_back(std::make_unique<LinkedRecord>(TextureFactory::DataOf(id)));
            textures.Items()[i].Set(&m_records.back()->storage);
        }
        return pack;
    }
    std::vector<u16> Items(ResourceListId id) {
        // The device's own table is read, so the result is what the list really holds, with 0 for
        // an empty slot. An id without a list gives an empty vector.
        const gx::ResourceListImpl* list = D11().m_resourceLists[id.Value()];
        std::vector<u16> out;
        if (list)
            for (u32 i = 0; i < list->count; ++i) out.push_back(list->Items()[i].Value());
        return out;
    }
    static u16 ListId(const MaterialPackBlob& pack, u32 r) {
        // Resolve writes the ids over the list's elements. They are packed two bytes each after
        // the four-byte count, although the file's elements are four bytes wide, so id 2 is at
        // byte 4 + 2 * 2 = 8. Before resolve these bytes are still file offsets.
        return LoadUnaligned<u16>(reinterpret_cast<const u8*>(pack.resourceLists.Get()) + 4 + 2 * r);
    }

    s32 m_slot = -1;
    std::unique_ptr<LinkedRecord> m_shaderPack;
    std::vector<std::unique_ptr<LinkedRecord>> m_records;
    std::vector<TextureId> m_textures;
    std::unique_ptr<MaterialPackFactory> m_factory;
    u32 m_liveIds = 0;
    s64 m_heapBefore = 0;
};

TEST_F(WrittenPackTest, ListsAndBuffersBecomeGpuObjectsTheGroupsBindAndReleaseFrees) {
    content::MaterialPackSource src = Source();
    src.textures = {"albedo.tex", "normal.tex", "gone.tex"};
    // The numbers are indices into src.textures. The last list asks for gone.tex and then
    // albedo.tex, so with the third texture absent it must come out as an empty slot followed by
    // albedo.
    src.resourceLists = {{0, content::kNoTexture, 1}, {content::kNoTexture, content::kNoTexture}, {2, 0}};
    src.constantBuffers = {{32, 0x4 | 0x8, {1, 2, 3, 4, 5}}};
    src.materials[0].state.cbuffers = {{2, 0}};
    src.materials[0].state.resourceLists = {{0, 0}};
    src.materials.push_back({"glass", "standard", 0, 3, {}});
    // Each pair is a binding slot and then an index into the pack's lists: glass has list 1 at
    // slot 0 and list 2 at slot 1. The constant buffer pair above likewise puts buffer 0 at slot
    // 2.
    src.materials[1].state.resourceLists = {{0, 1}, {1, 2}};
    std::vector<u8> bytes = Write(src);
    MaterialPackBlob* pack = Acquire(bytes, {true, true, false});
    ASSERT_NE(pack, nullptr);
    const Record record(pack);
    EXPECT_EQ(record.Pack().NumMaterials(), 0u) << "nothing to read before resolve";
    {
        test::ExpectAssertions expected;
        EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), pack));
        EXPECT_TRUE(expected.Saw("link.assetId")) << "the texture that never loaded";
        EXPECT_TRUE(expected.Saw("textures[index].assetId"));
    }
    // Only textures that were found are in m_textures, in link order, so these two indices agree
    // with src.textures just because the absent one comes last.
    const u16 albedo = m_textures[0].Value(), normal = m_textures[1].Value();
    ASSERT_EQ(pack->resourceLists.Get()->count, 3u);
    const ResourceListId lists[3] = {ResourceListId(ListId(*pack, 0)), ResourceListId(ListId(*pack, 1)),
                                     ResourceListId(ListId(*pack, 2))};
    for (const ResourceListId id : lists) EXPECT_TRUE(id.IsValid());
    EXPECT_EQ(Items(lists[0]), (std::vector<u16>{albedo, 0, normal}));
    EXPECT_EQ(Items(lists[1]), (std::vector<u16>{0, 0})) << "empty slots";
    EXPECT_EQ(Items(lists[2]), (std::vector<u16>{0, albedo})) << "a missing texture leaves its slot empty";
    EXPECT_STREQ(D11().m_resourceLists[lists[0].Value()]->name, "material");

    // After resolve the element that held the file's offset holds the buffer's id, which is taken
    // from the low 16 bits of the word.
    const ConstantBufferId cbuffer(u16(*reinterpret_cast<const u32*>(pack->constantBuffers.Get()->Items())));
    ASSERT_TRUE(cbuffer.IsValid());
    ASSERT_EQ(m_device->GetConstantBufferSize(cbuffer), 32u);
    const float* cpu = static_cast<const float*>(m_device->MapPersistentUnsynchronized(cbuffer));
    // The buffer is 32 bytes, which is 8 floats, and the source gave five values, so the last
    // three have to be zero.
    EXPECT_EQ(std::vector<float>(cpu, cpu + 8), (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 0}));

    ASSERT_EQ(record.Pack().NumMaterials(), 2u);
    const gx::StateGroup* paint = record.Pack().MaterialState(0)->MaterialGroup();
    const gx::StateGroup* glass = record.Pack().MaterialState(1)->MaterialGroup();
    ASSERT_TRUE(paint && glass);
    EXPECT_EQ(gx::GetCBuffer(*paint, 2), cbuffer.Value());
    EXPECT_EQ(gx::GetResList(*paint, 0), lists[0].Value());
    EXPECT_EQ(gx::GetResList(*glass, 0), lists[1].Value());
    EXPECT_EQ(gx::GetResList(*glass, 1), lists[2].Value());
    EXPECT_NE(record.Pack().MaterialState(0)->ShaderGroup(), nullptr);
    EXPECT_EQ(record.Pack().MaterialShaderAsset(1).Storage(), &m_shaderPack->storage);

    // The count still includes the two textures, which the pack only refers to. The difference of
    // 4 therefore shows that Release leaves them alone.
    const u32 live = m_device->NumLiveIds();
    MaterialPackFactory::Release(m_factory.get(), pack);
    EXPECT_EQ(m_device->NumLiveIds(), live - 4) << "the three lists and the buffer";
    EXPECT_EQ(record.Pack().NumMaterials(), 0u);
    test::ExpectAssertions none;
    // The first release has to leave the pack in a state that reads as empty, or this call would
    // hand the same ids back again.
    MaterialPackFactory::Release(m_factory.get(), pack);
    EXPECT_EQ(none.Count(), 0) << "a second release frees nothing twice";
}

TEST_F(WrittenPackTest, AReleaseBeforeResolveFreesNothing) {
    content::MaterialPackSource src = Source();
    src.textures = {"albedo.tex"};
    src.resourceLists = {{0}};
    src.constantBuffers = {{16, 0x4 | 0x8, {}}};
    src.materials[0].state.cbuffers = {{2, 0}};
    std::vector<u8> bytes = Write(src);
    MaterialPackBlob* pack = Acquire(bytes);
    ASSERT_NE(pack, nullptr);
    // Garbage where the file leaves bytes unread must not be taken for a pointer.
    std::memset(reinterpret_cast<u8*>(pack->materials.Get()) + 4, 0xA5, 4);
    test::ExpectAssertions none;
    // Without a resolve, the list and buffer elements are still file offsets and the materials
    // have no groups. Release has to recognise this and not treat those words as ids or pointers.
    MaterialPackFactory::Release(m_factory.get(), pack);
    EXPECT_EQ(none.Count(), 0);
    // The one extra id is the texture that Acquire created for albedo.tex. Lists and buffers get
    // their ids only in Resolve, so none of them is counted.
    EXPECT_EQ(m_device->NumLiveIds(), m_liveIds + 1) << "only the stand-in texture";
}

TEST_F(WrittenPackTest, AMissingTechniqueIsLoggedOnceAndThePackStillLoads) {
    content::MaterialPackSource src = Source();
    src.materials.push_back({"chrome", "polished", 0, 1, {}});
    std::vector<u8> bytes = Write(src);
    MaterialPackBlob* pack = Acquire(bytes);
    ASSERT_NE(pack, nullptr);
    test::LogCapture log;
    EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), pack));
    EXPECT_EQ(log.Count("ERROR : todo : Material uses a missing shader technique: polished"), 1);
    // The messages for an absent pack and for an absent technique both contain this text, so a
    // count of 1 rules out a second report of either kind.
    EXPECT_EQ(log.Count("missing shader"), 1);
    const Record record(pack);
    ASSERT_EQ(record.Pack().NumMaterials(), 2u);
    EXPECT_NE(record.Pack().MaterialState(0)->ShaderGroup(), nullptr);
    EXPECT_EQ(record.Pack().MaterialState(1)->ShaderGroup(), nullptr);
    EXPECT_NE(record.Pack().MaterialState(1)->MaterialGroup(), nullptr) << "its group is still built";
    MaterialPackFactory::Release(m_factory.get(), pack);
}

TEST_F(WrittenPackTest, DamagedListsAndBuffersAreRefusedBeforeAnythingIsPatched) {
    content::MaterialPackSource src = Source();
    src.textures = {"albedo.tex"};
    src.resourceLists = {{0, content::kNoTexture}, {0}};
    src.constantBuffers = {{32, 0x4 | 0x8, {1}}};
    const std::vector<u8> good = Write(src);
    auto word = [](const std::vector<u8>& b, u64 at) { return LoadUnaligned<u32>(&b[at]); };
    auto put32 = [](std::vector<u8>& b, u64 at, u32 v) { StoreUnaligned(&b[at], v); };
    // Adds the signed 32-bit offset stored in a field to the field's own position. A field at byte
    // 12 that holds 20 leads to byte 32, and a negative value leads backwards.
    auto follow = [&](const std::vector<u8>& b, u64 field) { return u64(s64(field) + s32(word(b, field))); };
    // The header's first field leads to the list of constant buffers. Adding 4 skips the count,
    // and the first element is again an offset that leads to the buffer's record.
    const u64 cbElement = follow(good, 0) + 4, record = follow(good, cbElement);
    const u64 listElements = follow(good, 12) + 4, firstList = follow(good, listElements);
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    // Several cases share a message because different damage ends in the same check. The pack has
    // one texture, so index 1 is the first one out of range. In the last case the second list's
    // element is made to lead to the first list, so the same indices would be patched twice.
    const Case cases[] = {
        {"constant buffers outside the blob", [&](std::vector<u8>& b) { put32(b, 0, 0x7FFF0000); }},
        {"constant buffer outside the blob", [&](std::vector<u8>& b) { put32(b, cbElement, 0x40000000); }},
        {"constant buffer outside the blob", [&](std::vector<u8>& b) { put32(b, cbElement, word(b, cbElement) + 4); }},
        {"constant buffer outside the blob", [&](std::vector<u8>& b) { put32(b, record + 8, 0x10000000); }},
        {"constant buffer not in place", [&](std::vector<u8>& b) { put32(b, record + 12, 0x4 | 0x8); }},
        {"constant buffer not in place", [&](std::vector<u8>& b) { put32(b, record + 12, 0x40000000 | 0x2); }},
        {"constant buffer not in place", [&](std::vector<u8>& b) { put32(b, record + 8, 24); }},
        {"constant buffer not in place", [&](std::vector<u8>& b) { put32(b, record, 1); }},
        {"resource lists outside the blob", [&](std::vector<u8>& b) { put32(b, 12, 0x7FFF0000); }},
        {"resource list outside the blob", [&](std::vector<u8>& b) { put32(b, listElements, 0x40000000); }},
        {"resource list outside the blob", [&](std::vector<u8>& b) { put32(b, firstList, 0x10000000); }},
        {"resource list texture index out of range", [&](std::vector<u8>& b) { put32(b, firstList + 4, 1); }},
        {"a patched field overlaps data read after it",  // both lists patch the same indices
         [&](std::vector<u8>& b) { put32(b, listElements + 4, u32(s32(firstList - (listElements + 4)))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bad = good;
        c.damage(bad);
        test::LogCapture log;
        EXPECT_EQ(Acquire(bad), nullptr);
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : car.mat: damaged data (material pack: ") + c.what + ")"))
            << (log.Lines().empty() ? "" : log.Lines().back());
        // The damage is applied again to another clean copy, and the refused bytes have to equal
        // it. This holds only if the loader finishes all its checks before its first write, so a
        // check moved behind the patching would fail here.
        EXPECT_EQ(bad, [&] {
            std::vector<u8> b = good;
            c.damage(b);
            return b;
        }()) << "nothing patched";
    }
    // The undamaged bytes are loaded last, to show that the refusals come from the damage and not
    // from the source. A copy is used because loading patches the bytes in place.
    std::vector<u8> ok = good;
    MaterialPackBlob* pack = Acquire(ok);
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(MaterialPackFactory::Resolve(m_factory.get(), pack));
    MaterialPackFactory::Release(m_factory.get(), pack);
}

TEST_F(WrittenPackTest, LoadRequestsEachLinkThroughItsFactoryAndReportsOtherTypes) {
    content::MaterialPackSource src = Source();
    src.textures = {"albedo.tex"};
    src.links = {"wheel.mdl", "paint.buf"};
    src.resourceLists = {{0}};
    src.materials[0].state.resourceLists = {{0, 0}};
    // Only the material pack and the shader pack are written. The texture and the buffer are
    // linked but have no file, so their requests are made and then fail.
    std::vector<content::WrittenAsset> assets(1);
    std::string error;
    ASSERT_TRUE(content::BuildMaterialPack(src, assets[0], error)) << error;
    assets.push_back(test::SampleShaderPackAsset("material.fxp"));
    test::WrittenScope written(GetScope(), std::move(assets));
    AssetScope& scope = written.Assets();
    TextureFactory textures(m_device);
    BufferFactory buffers(m_device);
    // Unlike the fixture's factory, this one is given a texture and a buffer factory, so links of
    // those two types can be requested. No factory takes the model link, which has to be reported
    // and skipped.
    MaterialPackFactory packs(m_device, &textures, &buffers);
    test::LogCapture log;
    const gx::MaterialPackAsset* asset = packs.Load(scope, AssetName("car.mat"));
    written.Close();
    char text[128];
    std::snprintf(text, sizeof text, "ERROR : Assert : Unknown material link type 0x%08x name 0x%08x / wheel.mdl",
                  0x6C646D2Eu, Fnv32a("wheel.mdl"));
    EXPECT_EQ(log.Count(text), 1);
    ASSERT_NE(asset, nullptr);
    std::vector<std::string> requested = written.Requested();
    // The names are sorted because the test fixes which assets are requested, not the order of the
    // requests.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"albedo.tex", "car.mat", "material.fxp", "paint.buf"}))
        << "the unknown type skipped";
    std::vector<std::string> failed = written.CompleteAll();
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"albedo.tex", "paint.buf"}));
    // The pack has to reach the loaded state although two of its links failed.
    ASSERT_GT(written.RoundsUntilLoaded(), 0);

    ASSERT_EQ(asset->NumMaterials(), 1u);
    const gx::MaterialStateRecord* state = asset->MaterialState(0);
    EXPECT_NE(state->ShaderGroup(), nullptr) << "the linked shader pack's technique";
    ASSERT_NE(state->MaterialGroup(), nullptr);
    const TextureId texture = TextureAsset(scope.Find(AssetName("albedo.tex"))).Id();
    EXPECT_TRUE(texture.IsValid()) << "a failed texture load still has an id";
    // The pack's list was built with the id of the failed texture, so the slot is not empty. This
    // differs from a link without any storage, which leaves its slot at 0.
    EXPECT_EQ(Items(ResourceListId(gx::GetResList(*state->MaterialGroup(), 0))), std::vector<u16>{texture.Value()});

    // The assets are released while the three factories still exist. Those are locals declared
    // after written, so at the end of the test they are destroyed before it.
    EXPECT_TRUE(written.ReleaseAll());
}

}  // namespace
}  // namespace tavik
