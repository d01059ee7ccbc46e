// Dispatch items: layout, arguments and the RW-list check, over a shader
// pack written by the content tool.
#include "tavik/gx/dispatch_item.h"

#include <cstring>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {
namespace {

// "blur" reads constant buffer 3 and writes RW list 0; "bare" reads and
// writes nothing.
content::ShaderPackSource ComputePack() {
    content::ShaderPackSource p;
    p.name = "dispatch.fxp";
    p.programs[5] = {{}};
    content::ComputeBindingSource blur;
    blur.name = "blur";
    // Both bindings run program 0, so they differ only in their masks, and any difference between
    // their items comes from those.
    blur.program = 0;
    blur.cbufferMask = 1u << 3;
    blur.rwResListMask = 1;
    content::ComputeBindingSource bare;
    bare.name = "bare";
    bare.program = 0;
    p.computePrograms = {blur, bare};
    for (u32 i : {0u, 1u}) {
        content::TechniqueSource t;
        // The technique takes its binding's name, which is what SetUp looks up, and its one pass
        // refers to binding i.
        t.name = p.computePrograms[i].name;
        t.passes = {{"main", {{0, i}}}};
        t.state.technique = content::TechniqueRefSource{"", t.name, 0, true};
        p.computeTechniques.push_back(t);
    }
    return p;
}

class DispatchItemTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        std::string error;
        ASSERT_TRUE(content::BuildShaderPack(ComputePack(), m_pack, error)) << error;
        // The reflection blob goes first and the code second, with the sizes in the same order.
        // The pointers lead into m_pack, a member, so the bytes stay alive as long as the fixture.
        void* blobs[2] = {m_pack.reflection.data(), m_pack.code.data()};
        const u32 sizes[2] = {u32(m_pack.reflection.size()), u32(m_pack.code.size())};
        m_slot = m_device->GetShaderPackPool().Acquire(2, blobs, sizes, "dispatch.fxp");
        ASSERT_EQ(m_slot, 0);
        const gx::ShaderPackInfo* info = m_device->GetShaderPackPool().Info(m_slot);
        m_blur = info->ComputeTechniqueState(u32(info->ComputeTechniqueIndex("blur")));
        m_bare = info->ComputeTechniqueState(u32(info->ComputeTechniqueIndex("bare")));
        ASSERT_TRUE(m_blur && m_bare);
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        // Id 33 belongs to no buffer made here. The writer only has to store the number, which the
        // tests read back from the item.
        w.SetConstantBuffer(3, ConstantBufferId(33));
        m_bindings = w.End();
        m_pass.name = "compute";
        m_pass.hasRwTargets = 1;
        // The pass offers RW list 0 and no other, just what "blur" needs.
        m_pass.rwTargets.rwResListMask = 1;
        m_pass.rwTargets.rwResListCount = 1;
    }
    void TearDown() override {
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        GxFixture::TearDown();
    }
    // Compiles one item in the test's scope.
    const gx::DispatchItem* Compile(const gx::RenderPass& pass, const gx::DispatchDesc& desc,
                                    const gx::StateGroup* technique) {
        // The technique supplies the program and the second group the bindings. If Add refuses,
        // the result is null; otherwise the item lives in the test's scope and outlasts the local
        // writer.
        const gx::StateGroup* stack[] = {technique, m_bindings};
        gx::DispatchItemWriter w;
        w.Begin(*m_device, &GetScope());
        w.BeginPass(pass);
        const gx::DispatchItem* item = w.Add("job", desc, 2, stack);
        w.EndPass();
        w.End();
        return item;
    }

    content::ShaderPackBlobs m_pack;
    s32 m_slot = -1;
    const gx::StateGroup* m_blur = nullptr;
    const gx::StateGroup* m_bare = nullptr;
    const gx::StateGroup* m_bindings = nullptr;
    gx::RenderPass m_pass = {};
};

TEST_F(DispatchItemTest, ItemsCarryTheirArgumentsPackedBehindTheTable) {
    struct Row {
        const char* what;
        bool blur;
        gx::DispatchDesc desc;
        // Whole bytes of the item: 16 for the header, 6 for the table if there is one, then 12 for
        // three direct counts or 6 for an indirect buffer id and offset. A bare indirect item is
        // 16 + 6 = 22.
        u32 size;
        u32 x, y, z;  // direct groups stored
    };
    const Row rows[] = {
        {"bare direct", false, gx::DispatchDesc::Direct(4, 5, 6), 28, 4, 5, 6},
        {"zero groups count as one", false, gx::DispatchDesc::Direct(0, 5, 1), 28, 1, 5, 1},
        {"direct with a table", true, gx::DispatchDesc::Direct(2, 2, 2), 16 + 6 + 12, 2, 2, 2},
        {"bare indirect", false, gx::DispatchDesc::Indirect(BufferId(9), 0x11223344), 22, 0, 0, 0},
        {"indirect with a table", true, gx::DispatchDesc::Indirect(BufferId(9), 0xAABBCCDD), 16 + 6 + 6, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both techniques are compiled with the same bindings. "bare" reads no constant buffer, so
        // the one set at slot 3 must not give it a table.
        const gx::DispatchItem* item = Compile(m_pass, row.desc, row.blur ? m_blur : m_bare);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->Program(), 0u);
        EXPECT_STREQ(item->name, "job");
        EXPECT_EQ(item->Size(), row.size);
        EXPECT_EQ(item->IsIndirect(), row.desc.type == gx::DispatchType::Indirect);
        EXPECT_EQ(item->header.DrawFunction(), row.desc.type);
        const u8* args = reinterpret_cast<const u8*>(item) + 16;
        if (row.blur) {
            ASSERT_NE(item->Resources(), nullptr);
            EXPECT_EQ(item->Resources()->cbufferMask, 1u << 3);
            const u16* c = nullptr;
            // Null is passed for the two members not wanted. The table has one constant buffer, so
            // its id is at index 0 and not at its slot number, 3.
            item->Resources()->GetOptionalMembers_(item->header, nullptr, nullptr, &c);
            EXPECT_EQ(c[0], 33);
            args += 6;
        } else {
            EXPECT_EQ(item->Resources(), nullptr) << "no table without bindings";
        }
        EXPECT_EQ(item->Args(), args);
        if (row.desc.type == gx::DispatchType::Direct) {
            const gx::internal::DispatchDirect d = item->Direct();
            EXPECT_EQ(d.x, row.x);
            EXPECT_EQ(d.y, row.y);
            EXPECT_EQ(d.z, row.z);
        } else {
            u32 offset;
            // The offset can lie unaligned, at byte 16 + 2 = 18 in the bare case, so it is copied
            // out and not read through a u32 pointer.
            std::memcpy(&offset, args + 2, 4);
            EXPECT_EQ(offset, row.desc.IndirectOffset()) << "right behind the 2-byte buffer id";
            EXPECT_EQ(item->Indirect().buffer, BufferId(9));
            EXPECT_EQ(item->Indirect().offset, row.desc.IndirectOffset());
        }
    }
}

TEST_F(DispatchItemTest, APassMissingAnRwListTheProgramWritesGivesNull) {
    gx::RenderPass other = m_pass;
    // Mask 2 is bit 1 while "blur" needs bit 0, so 1 & 2 leaves its list uncovered. The number of
    // lists is unchanged, which shows that the slots are compared and not just the count.
    other.rwTargets.rwResListMask = 2;  // slot 1, not slot 0
    test::LogCapture log;
    EXPECT_EQ(Compile(other, gx::DispatchDesc::Direct(1, 1, 1), m_blur), nullptr);
    EXPECT_EQ(log.Count("This shader requires RW Texture Lists that aren't set by the current pass"), 1);
    EXPECT_NE(Compile(other, gx::DispatchDesc::Direct(1, 1, 1), m_bare), nullptr) << "needs none";
}

TEST_F(DispatchItemTest, NoProgramOrAnUnknownTypeGivesNull) {
    LocalScope<1024> items("items");
    gx::DispatchItemWriter w;
    w.Begin(*m_device, &items.Get());
    w.BeginPass(m_pass);
    // Taken after Begin and BeginPass, so anything those allocate is not charged to the refused
    // items.
    const u8* before = items.Allocator().Cursor();
    {
        test::LogCapture log;
        // The stack holds only the bindings. Without a technique there is no program to choose.
        EXPECT_EQ(w.Add("none", gx::DispatchDesc::Direct(1, 1, 1), 1, &m_bindings), nullptr);
        EXPECT_EQ(log.Count("ERROR : DispatchItemWriter"), 1);
        EXPECT_TRUE(log.Has("Unable to find compatible shader program!"));
    }
    {
        test::ExpectAssertions expect;
        gx::DispatchDesc desc;
        // Neither Direct nor Indirect. The technique is a valid one, so the type alone causes the
        // refusal.
        desc.type = 2;
        EXPECT_EQ(w.Add("odd", desc, 1, &m_bare), nullptr);
        EXPECT_TRUE(expect.Saw("false && \"todo\""));
    }
    // A refused Add must leave the scope's memory as it was, with no half-written item behind.
    EXPECT_EQ(items.Allocator().Cursor(), before);
    w.EndPass();
    w.End();
    EXPECT_EQ(items.Allocator().Cursor(), before) << "End owes nothing";
}

}  // namespace
}  // namespace tavik
