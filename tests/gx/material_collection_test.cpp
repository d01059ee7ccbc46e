// Material collections over the sample shader pack: sharing by key, name and
// technique, the state written into each registering mesh's group, the edit
// bracket opening each material once, and disposal before destruction.
#include <string>
#include <utility>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/sample_stream_formats.h"
#include "gx/written_files.h"
#include "support/harness.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/material_collection.h"

namespace tavik {
namespace {

// A game material class adds members after the Material part.
class TintedMaterial : public BaseMaterial {
public:
    using BaseMaterial::BaseMaterial;
    float tint = 1;
};

// The collection names itself as the second template argument and its material class as the first,
// which is why a registered BaseMaterial can be cast to TintedMaterial.
class TintedCollection final : public BaseMaterialCollection<TintedMaterial, TintedCollection> {};

class MaterialCollectionTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // An ASSERT in the base SetUp only returns from that function, so the failure has to be
        // checked here before the device is used.
        if (HasFatalFailure()) return;
        m_slot = AcquireSamplePack("material.fxp");
        ASSERT_GE(m_slot, 0);
        const gx::ShaderPackInfo* info = m_device->GetShaderPackPool().Info(m_slot);
        m_standard = info->GraphicsTechniques(u32(info->GraphicsTechniqueIndex("standard")));
        m_alpha = info->GraphicsTechniques(u32(info->GraphicsTechniqueIndex("standard_alpha")));
        ASSERT_TRUE(m_standard && m_alpha);
        m_ctx = m_device->GetImmediateContext();
        // The count is taken after the sample pack is acquired and before m_source exists.
        // TearDown must therefore release m_source and everything the collection made, but not the
        // pack, before it compares.
        m_liveIds = m_device->NumLiveIds();
        // The sample technique's buffer has no defaults: the pack's group
        // binds the contents a material starts from.
        const float contents[4] = {0.25f, 0.5f, 0.75f, 1};
        m_source = m_device->CreateConstantBuffer({"paint"}, contents, sizeof contents, 0x44);
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        // Slot 2 is the one the sharing test reads back from a mesh's group, to see the material's
        // own buffer there and not this source.
        w.SetConstantBuffer(2, m_source);
        m_state = w.End();
    }
    void TearDown() override {
        if (m_device) {
            // The collection goes first because its materials own constant buffers that count as
            // live ids. Materials in any other collection are not covered here, so a test that
            // makes one must dispose of it itself.
            m_collection.DisposeGraphics(*m_device);
            m_device->ReleaseConstantBuffer(m_source);
            EXPECT_EQ(m_device->NumLiveIds(), m_liveIds) << "ids left behind";
            if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
            D11().m_streams.Release(0);
        }
        // This comes last because it ends the scope that holds m_state and the groups the tests
        // wrote.
        GxFixture::TearDown();
    }

    BaseMaterial* Register(const char* name, const gx::Technique* technique, u32 key,
                           gx::StateGroupWriter* writer = nullptr) {
        // Every material starts from m_state, and the shader pack asset is an empty one, so the
        // technique comes straight from the fixture. With a null writer the material is registered
        // without writing to a mesh's group.
        return m_collection.RegisterOther(*m_device, gx::ShaderPackAsset(), name, *technique, key, writer, m_state);
    }
    // A mesh's group written while registering it.
    gx::StateGroup* RegisterMesh(const char* name, BaseMaterial** out) {
        // The registration has to happen between Begin and End, because it adds the material's
        // bindings to the open writer. Key 1 and the standard technique are fixed, so two calls
        // with the same name must give the same material.
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        *out = Register(name, m_standard, 1, &w);
        return w.End();
    }

    TintedCollection m_collection;
    s32 m_slot = -1;
    const gx::Technique* m_standard = nullptr;
    const gx::Technique* m_alpha = nullptr;
    gx::GpuContext* m_ctx = nullptr;
    u32 m_liveIds = 0;
    ConstantBufferId m_source;
    const gx::StateGroup* m_state = nullptr;
};

TEST_F(MaterialCollectionTest, MeshesOfOneKeyNameAndTechniqueShareAMaterialAndBindItsOwnBuffers) {
    BaseMaterial* first = nullptr;
    RegisterMesh("paint", &first);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "paint");
    EXPECT_EQ(&first->GetTechnique(), m_standard);
    const s32 diffuse = first->FindConstant(*m_device, "diffuse");
    ASSERT_GE(diffuse, 0);
    ASSERT_EQ(first->ConstantBuffers().Size(), 1u);
    const ConstantBufferId own = first->ConstantBuffers()[0]->Id();

    BaseMaterial* second = nullptr;
    const gx::StateGroup* group = RegisterMesh("paint", &second);
    EXPECT_EQ(second, first);
    ASSERT_NE(group, nullptr);
    // m_state binds m_source at this slot, but the mesh's group has to name the buffer the
    // material owns, or edits to the material would not reach the mesh.
    EXPECT_EQ(gx::GetCBuffer(*group, 2), own.Value()) << "the second mesh binds the shared material's buffer";
    EXPECT_EQ(m_collection.Materials(1).Size(), 1u);
    EXPECT_NE(dynamic_cast<TintedMaterial*>(first), nullptr) << "made by the collection's class";
}

TEST_F(MaterialCollectionTest, AnotherTechniqueKeyOrANullNameMakesAnotherMaterial) {
    BaseMaterial* paint = Register("paint", m_standard, 1);
    struct Case {
        const char* what;
        const char* name;
        const gx::Technique* technique;
        u32 key;
    };
    // Each case changes one part of the identity of the paint material, whose technique is
    // m_standard and whose key is 1.
    const Case cases[] = {
        {"another technique", "paint", m_alpha, 1},
        {"another key", "paint", m_standard, 2},
        {"a name differing in case", "Paint", m_standard, 1},
        {"a null name", nullptr, m_standard, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaseMaterial* made = Register(c.name, c.technique, c.key);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, paint);
    }
    EXPECT_NE(Register(nullptr, m_standard, 1), Register(nullptr, m_standard, 1)) << "null names never share";
    EXPECT_EQ(Register("paint", m_standard, 1), paint);
    // Key 1 holds paint, the other technique, the name differing in case, and three null names:
    // one from the table and two from the comparison above. That makes 6; finding paint again adds
    // none.
    EXPECT_EQ(m_collection.Materials(1).Size(), 6u);
    EXPECT_EQ(m_collection.Materials(2).Size(), 1u);
    EXPECT_EQ(m_collection.Materials(3).Size(), 0u);
}

TEST_F(MaterialCollectionTest, AnEditOpensEachTouchedMaterialOnceAndClosesItAtTheEnd) {
    BaseMaterial* a = Register("a", m_standard, 1);
    BaseMaterial* b = Register("b", m_standard, 1);
    const s32 diffuse = a->FindConstant(*m_device, "diffuse");
    ASSERT_GE(diffuse, 0);
    m_collection.BeginEdit(*m_ctx);
    m_collection.Edit(a);
    a->SetFloat4(diffuse, 1, 2, 3, 4);
    m_collection.Edit(a);  // a second open would be reported by the material
    EXPECT_TRUE(a->IsEditing());
    EXPECT_FALSE(b->IsEditing()) << "only what was edited";
    m_collection.EndEdit(*m_ctx);
    EXPECT_FALSE(a->IsEditing());
    const float* cpu = static_cast<const float*>(m_device->MapPersistentUnsynchronized(a->ConstantBuffers()[0]->Id()));
    // SetFloat4 wrote 1, 2, 3, 4, so the third float of the buffer is 3 once EndEdit has closed
    // the material.
    EXPECT_EQ(cpu[2], 3.0f);

    // An edit with nothing edited only ends; the next can begin.
    m_collection.BeginEdit(*m_ctx);
    m_collection.EndEdit(*m_ctx);
    m_collection.BeginEdit(*m_ctx);
    m_collection.Edit(b);
    EXPECT_TRUE(b->IsEditing());
    m_collection.EndEdit(*m_ctx);
    EXPECT_FALSE(b->IsEditing());
}

TEST_F(MaterialCollectionTest, MisuseIsReportedAndChangesNothing) {
    BaseMaterial* a = Register("a", m_standard, 1);
    TintedCollection other;
    // This material has the same name, technique and key as the first one, so only its membership
    // in another collection can make Edit refuse it.
    BaseMaterial* foreign =
        other.RegisterOther(*m_device, gx::ShaderPackAsset(), "a", *m_standard, 1, nullptr, nullptr);
    {
        test::ExpectAssertions expected;
        m_collection.Edit(a);
        EXPECT_TRUE(expected.Saw("m_editingContext")) << "outside an edit";
        EXPECT_FALSE(a->IsEditing());

        m_collection.BeginEdit(*m_ctx);
        m_collection.Edit(foreign);
        EXPECT_TRUE(expected.Saw("m.material"));
        EXPECT_FALSE(foreign->IsEditing());
        // A valid edit is left open on purpose: the second BeginEdit, the disposal and the EndEdit
        // with another context below are all tried while this material is open, and none may close
        // it.
        m_collection.Edit(a);
        m_collection.BeginEdit(*m_ctx);
        EXPECT_TRUE(expected.Saw("m_editing.empty() && !m_editingContext"));
        m_collection.DisposeGraphics(*m_device);
        EXPECT_TRUE(expected.Saw("!m_editingContext && m_editing.empty()"));
        EXPECT_TRUE(a->IsEditing()) << "not disposed mid edit";
        // The storage only supplies an address different from that of m_ctx; no context object is
        // ever built in it.
        alignas(16) char elsewhere[16];
        m_collection.EndEdit(*reinterpret_cast<gx::GpuContext*>(elsewhere));  // only compared
        EXPECT_TRUE(expected.Saw("m_editingContext == &ctx"));
        EXPECT_TRUE(a->IsEditing());
    }
    m_collection.EndEdit(*m_ctx);
    EXPECT_FALSE(a->IsEditing());
    // TearDown disposes of m_collection only, and a collection destroyed while it still holds
    // materials reports an assertion.
    other.DisposeGraphics(*m_device);
}

TEST_F(MaterialCollectionTest, DisposalEmptiesTheCollectionAndADestructionBeforeItIsReported) {
    {
        TintedCollection empty;
        empty.DisposeGraphics(*m_device);
        EXPECT_EQ(empty.Materials(0).Size(), 0u);
    }  // no report

    // The collection is on the heap so that its destruction can be timed to fall inside the block
    // that expects assertions.
    auto* kept = new TintedCollection;
    BaseMaterial* leaked = kept->RegisterOther(*m_device, gx::ShaderPackAsset(), "a", *m_standard, 7, nullptr, m_state);
    ASSERT_GE(leaked->FindConstant(*m_device, "diffuse"), 0);
    {
        test::ExpectAssertions expected;
        delete kept;
        EXPECT_TRUE(expected.Saw("m_materials.empty()"));
        EXPECT_TRUE(expected.Saw("p == 0")) << "the owner reports its leak";
    }
    // Deleting the collection left its material alive, so the test takes it apart by hand: first
    // its GPU ids, which TearDown counts, then the destructor, then the memory, which is returned
    // with AlignedFree and not with delete.
    leaked->DisposeGraphics(*m_device);
    leaked->~BaseMaterial();
    AlignedFree(leaked);

    Register("b", m_standard, 1);
    m_collection.DisposeGraphics(*m_device);
    EXPECT_EQ(m_collection.Materials(1).Size(), 0u);
    EXPECT_EQ(Register("b", m_standard, 1)->Name(), std::string("b")) << "usable again";
}

TEST_F(MaterialCollectionTest, AModelMeshRegistersItsPacksMaterialAndTechnique) {
    std::vector<content::WrittenAsset> assets = content::SampleModelAssets();
    assets.push_back(test::SampleShaderPackAsset("material.fxp"));
    test::WrittenScope written(GetScope(), std::move(assets));
    GeometryFactory geometries(m_device);
    MaterialPackFactory packs(m_device, nullptr, nullptr);
    // The model factory is given the addresses of the other two, so it is declared after them and
    // destroyed before them.
    ModelFactory models(m_device, &packs, &geometries);
    const gx::ModelAsset* model = models.Load(AssetName("sample.mdl"), written.Assets());
    written.Close();
    ASSERT_NE(model, nullptr);
    // CompleteAll returns the names of the assets that failed, so an empty result means all
    // loaded. The model's contents are read only after the rounds below have brought it to the
    // loaded state.
    EXPECT_TRUE(written.CompleteAll().empty());
    ASSERT_GT(written.RoundsUntilLoaded(), 0);

    const gx::List<gx::MdlSubmesh>& meshes = *model->Lods(0)->meshes.Get();
    ASSERT_EQ(meshes.count, 2u);
    BaseMaterial* body = m_collection.Register(*m_device, *model, meshes.Items()[0], 4, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->Name(), "paint");
    const gx::ShaderPackInfo* info = model->MaterialShaderAsset(0).Reflect(*m_device);
    ASSERT_NE(info, nullptr);
    // Comparing addresses shows that the material uses the technique of the pack the model links
    // to, not an equal one from the copy the fixture acquired.
    EXPECT_EQ(&body->GetTechnique(), info->GraphicsTechniques(u32(info->GraphicsTechniqueIndex("standard"))));
    EXPECT_EQ(body->State(), meshes.Items()[0].MaterialState()) << "built from the pack's group";
    ASSERT_GE(body->FindResource(*m_device, "albedo"), 0);

    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    // The first mesh was registered without a writer. This one passes a writer, so the lookup of
    // the existing material and the writing of its bindings are checked together.
    EXPECT_EQ(m_collection.Register(*m_device, *model, meshes.Items()[1], 4, &w), body) << "the wheel shares it";
    const gx::StateGroup* wheel = w.End();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(gx::GetResList(*wheel, 0), body->ResourceLists()[0]->Id().Value());

    // The material's state is the pack's own group, as checked above, so the collection lets go of
    // its materials before the assets are released.
    m_collection.DisposeGraphics(*m_device);
    EXPECT_TRUE(written.ReleaseAll());
}

}  // namespace
}  // namespace tavik
