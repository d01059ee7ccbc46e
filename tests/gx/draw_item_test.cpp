// Draw items: the packed layout and its slack, the input-assembler pool and
// its chains, sort keys and the radix sort, over a shader pack written by the
// content tool.
#include "tavik/gx/draw_item.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {
namespace {

// Technique "t": by default its program set reads constant buffers 0 and 2,
// sampler 1 and resource list 0; option bit 0 selects a set reading only
// constant buffer 13, option bit 1 a set reading nothing.
content::ShaderPackSource ItemsPack() {
    content::ShaderPackSource p;
    p.name = "items.fxp";
    p.programs[0] = {{}};
    p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
    struct Set {
        const char* name;
        u16 cbuffers;
        u8 samplers, resLists;
    };
    // The sets are listed in the order that the technique's pass refers to them: all is 0, cb13 is
    // 1 and bare is 2. The masks have one bit for each slot, so 1 << 0 | 1 << 2 stands for
    // constant buffers 0 and 2.
    for (const Set& s :
         {Set{"all", 1u << 0 | 1u << 2, 1u << 1, 1}, Set{"cb13", 1u << 13, 0, 0}, Set{"bare", 0, 0, 0}}) {
        content::ShaderBindingSource b;
        b.name = s.name;
        b.vertexFormat = "pos3";
        b.stages[0] = {0, s.resLists, s.samplers, s.cbuffers, s.resLists};
        // Stage 1 gets a program but no slots, so what a set reads comes from stage 0 alone.
        b.stages[1].program = 0;
        p.graphicsPrograms.push_back(b);
    }
    content::TechniqueSource t;
    t.name = "t";
    // Each pair ties an option value to a program set: 1 to cb13, 2 to bare, and 0 to all.
    t.passes = {{"main", {{1, 1}, {2, 2}, {0, 0}}}};
    t.options = {{"cb13", 1, 0, 0, 1}, {"bare", 2, 1, 0, 1}};
    // The technique's state names the technique itself. A stack that includes this state group
    // therefore gets a program, and one without it finds none.
    t.state.technique = content::TechniqueRefSource{"", "t", 0, false};
    p.graphicsTechniques.push_back(t);
    return p;
}

// A vertex or instance binding of one stream, its arrays packed behind it.
struct Vertices {
    gx::VertexStreamsRecord head;
    // The element sizes fall from 4 to 2 to 1 byte, so no padding comes between the arrays. Their
    // lengths must match the stream count in head.
    u32 offsets[1];
    u16 buffers[1];
    u8 strides[1];
};
struct Instances {
    gx::InstanceStreamsRecord head;
    u32 offsets[1];
    u16 buffers[1];
    u8 strides[1];
};

class DrawItemTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be tested for here before the device is used.
        if (HasFatalFailure()) return;
        m_slot = AcquireBuiltPack(ItemsPack(), "items.fxp");
        ASSERT_EQ(m_slot, 0);
        // The state belongs to the loaded pack, so it is usable only while the slot is held.
        m_technique = m_device->GetShaderPackPool().Info(m_slot)->GraphicsTechniqueState(0);
        ASSERT_NE(m_technique, nullptr);
        m_pass.name = "main";
        m_pass.format = {1, gx::RenderPass::kNoDepthFormat, {gx::Format::RGBA8}};
        // The hash of the same name that the program sets give as their vertex format, so the
        // streams built from it fit their programs.
        m_pos3 = m_device->FindStreamFormat(Fnv32a("pos3"));
    }
    void TearDown() override {
        // m_slot stays -1 when the pack was not acquired, and then nothing is released.
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // A group of the given parts; option value selects the program set.
    const gx::StateGroup* Group(u32 options, std::initializer_list<std::pair<u32, u16>> cbuffers = {},
                                const Vertices* vertices = nullptr, const Instances* instances = nullptr,
                                const gx::StateGroupScissor* scissor = nullptr) {
        gx::StateGroupDescriptor d;
        // With options 0 the group says nothing about options, and the default program set
        // applies. Otherwise value and mask are equal, so the given bits are set and the others
        // are left open.
        if (options) {
            d.flags |= gx::StateGroupDescriptor::ShaderOptions;
            d.optionValue = d.optionMask = options;
        }
        for (auto [slot, id] : cbuffers) {
            d.flags |= gx::StateGroupDescriptor::Resources;
            // The mask tells which entries of cbuffers count. A pair {2, 102} sets bit 2 and
            // stores 102 at index 2.
            d.resources.cbufferMask |= u16(1u << slot);
            d.resources.cbuffers[slot] = id;
        }
        // Streams are carried by the Resources part too, so the flag is needed even when no
        // constant buffer is bound.
        if (vertices || instances) d.flags |= gx::StateGroupDescriptor::Resources;
        d.resources.vertexStreams = vertices ? &vertices->head : nullptr;
        d.resources.instanceStreams = instances ? &instances->head : nullptr;
        if (scissor) {
            d.flags |= gx::StateGroupDescriptor::Scissor;
            d.scissor = *scissor;
        }
        return gx::BuildStateGroup(&GetScope(), d);
    }
    // One stream with a stride of 12 bytes, which is the three floats of a position.
    Vertices Pos3(u16 buffer, u32 offset) const { return {{m_pos3, 0, 1, 0}, {offset}, {buffer}, {12}}; }

    s32 m_slot = -1;
    const gx::StateGroup* m_technique = nullptr;
    gx::RenderPass m_pass = {};
    u32 m_pos3 = 0;
};

// Ids are two bytes each and are loaded in blocks of 16, so the last load can run past them. Slack
// is the overrun that the draw arguments behind the table do not cover, and 0 when they cover it
// all. Three samplers take 6 bytes, the load ends 10 past them, 6 bytes of arguments cover part
// and 4 remain.
TEST(DrawItemLayout, SlackCoversTheSixteenByteLoadsPastTheArguments) {
    struct Row {
        u32 samplers, resLists, cbuffers, argSize, slack;
    };
    const Row rows[] = {
        {0, 0, 1, 8, 6},   // one id read as 16 bytes: 14 behind it, 8 covered by arguments
        {0, 0, 1, 12, 2},  // indexed arguments cover 12
        {0, 0, 0, 8, 0},   // nothing is read
        {0, 0, 8, 8, 0},   // 16 bytes exactly
        {1, 1, 1, 8, 6},   // each array read on its own: the last ends 14 past its id
        {8, 8, 14, 8, 0},  // the last array read as 32 bytes: 4 behind it, covered
        {3, 0, 0, 6, 4},   // a dispatch's indirect arguments
    };
    for (const Row& r : rows)
        EXPECT_EQ(gx::internal::ResourceTableSlack(r.samplers, r.resLists, r.cbuffers, r.argSize), r.slack)
            << r.samplers << " " << r.resLists << " " << r.cbuffers << " " << r.argSize;
}

TEST(DrawItemLayout, PrimitivesConvertToTopologiesAndCounts) {
    struct Row {
        u32 primitive, count, topology, vertices;
    };
    // The topologies are those of Direct3D 11: 4 triangle list, 5 triangle strip, 2 line list, 1
    // point list. One triangle takes 3 vertices, a strip of two takes 4, three lines take 6 and
    // five points take 5.
    const Row rows[] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 3, 2, 6}, {4, 5, 1, 5}};
    for (const Row& r : rows) {
        EXPECT_EQ(gx::internal::ToNativePrimitive(r.primitive), r.topology);
        EXPECT_EQ(gx::PrimCountToIndexCount(r.primitive, r.count), r.vertices);
    }
    // Codes without a topology give 0 from both functions, with one assertion each, hence the
    // count of 2.
    for (u32 code : {3u, 5u, 6u, 7u}) {
        test::ExpectAssertions expect;
        EXPECT_EQ(gx::internal::ToNativePrimitive(code), 0u);
        EXPECT_EQ(gx::PrimCountToIndexCount(code, 1), 0u);
        EXPECT_EQ(expect.Count(), 2);
    }
}

// Reads an item's id arrays the way submission does (16 bytes at a time);
// under AddressSanitizer a load past the allocation fails the test.
void LoadIdsLikeAReader(const gx::DrawItem& item) {
    const u16 *s, *r, *c;
    item.Resources()->GetOptionalMembers_(item.header, &s, &r, &c);
    const std::pair<const u16*, u32> arrays[] = {
        {s, item.header.NumSamplers()}, {r, item.header.NumResLists()}, {c, item.header.NumCBuffers()}};
    u8 block[16];
    // The step is 16 bytes whatever the array's length. One id is 2 bytes but costs a full load
    // that ends 14 bytes past it; an empty array is not read at all.
    for (auto [ids, n] : arrays)
        for (u32 at = 0; at < 2 * n; at += 16) std::memcpy(block, reinterpret_cast<const u8*>(ids) + at, 16);
}

TEST_F(DrawItemTest, ItemsHaveTheLayoutOfTheirDraw) {
    const Vertices vertices = Pos3(7, 0);
    // One stream and 40 instances; the checks below read both numbers back from the record.
    const Instances instances{{1, 40}, {0}, {9}, {16}};
    const gx::StateGroupScissor rect{1, 2, 30, 40};
    struct Row {
        const char* what;
        u32 options;  // program set: 0 all, 1 cb13, 2 bare
        bool instanced, scissor;
        // The fields in order are count, base vertex, index offset, stencil reference, whether
        // that reference is used, draw type and primitive.
        gx::DrawDesc desc;
        // The draw type, 0 or 1 here, plus 5 when instanced and plus 10 with a stencil reference:
        // an instanced, indexed stencil draw is 1 + 5 + 10 = 16.
        u32 drawFunction;
        u32 size;  // without slack
        u32 slack;
    };
    // Sizes: 24 fixed + 8 scissor + 8 record pointer + 4 + 2n table + 8 or 12 arguments.
    const Row rows[] = {
        {"linear", 2, false, false, {1, 0, 0, 0, 0, 0, 0}, 0, 24 + 8 + 4 + 8, 0},
        {"indexed", 2, false, false, {1, 4, 6, 0, 0, 1, 0}, 1, 24 + 8 + 4 + 12, 0},
        {"instanced linear", 2, true, false, {1, 0, 0, 0, 0, 0, 0}, 5, 24 + 8 + 4 + 8, 0},
        {"instanced indexed", 2, true, false, {1, 0, 0, 0, 0, 1, 0}, 6, 24 + 8 + 4 + 12, 0},
        {"stencil linear", 2, false, false, {1, 0, 0, 3, 1, 0, 0}, 10, 24 + 8 + 4 + 8, 0},
        {"stencil indexed", 2, false, true, {1, 0, 0, 3, 1, 1, 0}, 11, 24 + 8 + 8 + 4 + 12, 0},
        {"stencil instanced linear", 2, true, false, {1, 0, 0, 3, 1, 0, 0}, 15, 24 + 8 + 4 + 8, 0},
        {"stencil instanced indexed", 2, true, false, {1, 0, 0, 3, 1, 1, 0}, 16, 24 + 8 + 4 + 12, 0},
        {"one constant buffer in slot 13", 1, false, false, {2, 0, 0, 0, 0, 0, 1}, 0, 24 + 8 + 6 + 8, 6},
        {"two buffers and a scissor", 0, false, true, {1, 0, 0, 0, 0, 0, 0}, 0, 24 + 8 + 8 + 8 + 8, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows bind slots 0, 2 and 13, and the program set decides which reach the item. Set
        // cb13 keeps one id, so its table is 4 + 2 = 6 bytes and its slack 14 - 8 = 6. Set all
        // keeps two, for 4 + 4 = 8 bytes and a slack of 12 - 8 = 4.
        const gx::StateGroup* object = Group(row.options, {{0, 100}, {2, 102}, {13, 113}}, &vertices,
                                             row.instanced ? &instances : nullptr, row.scissor ? &rect : nullptr);
        const gx::StateGroup* stack[] = {m_technique, object};
        gx::DrawItemWriter w;
        // Without a scope the caller owns the results: each item is freed with AlignedFree, and
        // the chain that End returns holds the records the items point to.
        w.Begin(*m_device, nullptr);
        w.BeginPass(m_pass);
        gx::DrawItem* item = w.Add("draw", row.desc, 2, stack);
        w.EndPass();
        gx::DrawItemSharedResources* chain = w.End();
        ASSERT_NE(item, nullptr);
        const gx::DrawStateIndex h = item->header;
        EXPECT_EQ(h.DrawFunction(), row.drawFunction);
        EXPECT_EQ(h.HasStencilRef(), row.desc.useStencilRef == 1);
        EXPECT_EQ(h.HasScissor(), row.scissor);
        EXPECT_NE(h.Program(), 0u);
        // The product is zero if any one of the three indices is, so a single check covers them
        // all.
        EXPECT_NE(h.Blend() * h.DepthStencil() * h.Raster(), 0u) << "from the device's default group";
        EXPECT_EQ(item->Size(), row.size);
        EXPECT_STREQ(item->name, "draw");
        EXPECT_EQ(item->passStateKey, w.PassStateKey());
        EXPECT_EQ(item->passFormatKey, w.PassFormatKey());
        if (row.scissor) {
            ASSERT_NE(item->Scissor(), nullptr);
            EXPECT_EQ(std::memcmp(item->Scissor(), &rect, 8), 0) << "copied by value";
        }
        const gx::InputAssemblerRecord* record = item->InputAssembler();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->NumVertexStreams(), 1u);
        EXPECT_EQ(record->NumInstanceStreams(), row.instanced ? 1u : 0u);
        EXPECT_EQ(record->Instances(), row.instanced ? 40u : 1u);
        // Vertex streams come first in the record and instance streams follow, so buffer 9 is at
        // index 1.
        EXPECT_EQ(record->Buffers()[0], 7);
        if (row.instanced) {
            EXPECT_EQ(record->Buffers()[1], 9);
        }
        EXPECT_NE(record->InputLayout(), 0u);

        // Size leaves the slack out; the zeroed bytes checked here lie behind it, inside the same
        // allocation.
        const u8* end = reinterpret_cast<const u8*>(item) + item->Size();
        for (u32 i = 0; i < row.slack; ++i) EXPECT_EQ(end[i], 0) << "slack byte " << i;
        LoadIdsLikeAReader(*item);

        // Linear is read for indexed items too: their arguments begin with the same fields and
        // only add the index offset, which makes 12 bytes instead of 8.
        const gx::internal::DrawLinear args = item->Linear();
        EXPECT_EQ(args.Topology(), gx::internal::ToNativePrimitive(row.desc.primitive));
        EXPECT_EQ(args.Count(), gx::PrimCountToIndexCount(row.desc.primitive, u32(row.desc.count)));
        EXPECT_EQ(args.StencilRef(), row.desc.stencilRef);
        if (row.desc.type == gx::DrawType::Indexed) {
            EXPECT_EQ(item->Indexed().ibOffset, row.desc.ibOffset);
            EXPECT_EQ(args.VbOffset(), u32(row.desc.vbOffset));
        }
        // The item points into the chain's records, so it goes first.
        AlignedFree(item);
        gx::ReleaseDrawItemSharedResources(chain);
    }
}

TEST_F(DrawItemTest, TheTableHoldsTheProgramsSlotsInOrder) {
    // The slots are given out of order and one of them is not read by the program. The table must
    // come out in slot order, with an entry only where a slot is both read and bound.
    const gx::StateGroup* object = Group(0, {{2, 102}, {0, 100}, {5, 105}});
    gx::StateGroupWriter sw;
    sw.Begin(*m_device, &GetScope());
    sw.SetResourceList(0, ResourceListId(0x4003));
    const gx::StateGroup* lists = sw.End();
    const gx::StateGroup* stack[] = {m_technique, object, lists};
    gx::DrawItemWriter w;
    w.Begin(*m_device, &GetScope());
    w.BeginPass(m_pass);
    // Later groups in the stack add to earlier ones: the program comes from the technique, the
    // constant buffers from the second group and the resource list from the third.
    const gx::DrawItem* item = w.Add(nullptr, {}, 3, stack);
    w.EndPass();
    EXPECT_EQ(w.End(), nullptr) << "a scope owns everything";
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "?");
    const gx::ResourceTable* t = item->Resources();
    EXPECT_EQ(t->cbufferMask, 1u << 0 | 1u << 2) << "slot 5 is not read";
    EXPECT_EQ(t->resourceListMask, 1u);
    EXPECT_EQ(t->samplerMask, 0u) << "no group binds sampler 1";
    const u16 *s, *r, *c;
    // Returns the table's size while setting the three array pointers: 4 bytes in front plus 2 for
    // each of the three ids, so 10.
    EXPECT_EQ(t->GetOptionalMembers_(item->header, &s, &r, &c), 4u + 2u * 3u);
    EXPECT_EQ(r[0], 0x4003);
    EXPECT_EQ(c[0], 100);
    EXPECT_EQ(c[1], 102);
}

TEST_F(DrawItemTest, SortKeysFollowTheHeaderAndHashTheBindings) {
    gx::DrawItemWriter w;
    w.Begin(*m_device, &GetScope());
    w.BeginPass(m_pass);
    // Constant buffer 0 is bound, but set bare reads nothing, so the item has no ids and its key
    // has nothing to hash.
    const gx::StateGroup* bare[] = {m_technique, Group(2, {{0, 100}})};
    const gx::DrawItem* plain = w.Add("plain", {}, 2, bare);
    auto withBuffer = [&](u16 id) {
        // Each call builds a new group. Equal keys for a and a2 thus show that the ids are hashed
        // and not the address of the group.
        const gx::StateGroup* stack[] = {m_technique, Group(1, {{13, id}})};
        return w.Add("cb", {}, 2, stack);
    };
    const gx::DrawItem* a = withBuffer(1);
    const gx::DrawItem* a2 = withBuffer(1);
    const gx::DrawItem* b = withBuffer(2);
    w.EndPass();
    w.End();
    ASSERT_TRUE(plain && a && a2 && b);
    EXPECT_EQ(gx::DrawItemSortKey(*plain), plain->header.header) << "no resources: the header itself";
    // The low 19 bits carry the hash of the bindings. Sorting by key therefore groups items by
    // program and states first, and by shared resources within those.
    constexpr u64 kLow = (1u << 19) - 1;
    EXPECT_EQ(gx::DrawItemSortKey(*a) & ~kLow, a->header.header & ~kLow) << "program and states stay on top";
    EXPECT_EQ(gx::DrawItemSortKey(*a), gx::DrawItemSortKey(*a2));
    EXPECT_NE(gx::DrawItemSortKey(*a), gx::DrawItemSortKey(*b));
}

TEST(DrawItemSort, MatchesAStableSort) {
    std::mt19937_64 random(24);
    for (u32 count : {0u, 1u, 2u, 255u, 1000u}) {
        SCOPED_TRACE(count);
        std::vector<gx::DrawItemKey> keys(count), scratch(count);
        for (u32 i = 0; i < count; ++i) {
            // Few distinct values in some bytes, so equal keys are common.
            const u64 r = random();
            // Bytes 1, 3, 4 and 6 are zero in every key and byte 2 is 0, 1 or 2, so the sort meets
            // digits that do not vary at all as well as ones that do.
            keys[i].key = (r & 0xFF00FF00000000FFull) | (r % 3) << 16;
            // Not a real pointer and not dereferenced: it records the key's starting position,
            // from 1, so that a swap of two equal keys can be seen.
            keys[i].item = reinterpret_cast<const gx::DrawItem*>(uintptr_t(i + 1));
        }
        std::vector<gx::DrawItemKey> expected = keys;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const gx::DrawItemKey& x, const gx::DrawItemKey& y) { return x.key < y.key; });
        // A marker in the scratch buffer, which the check for counts 0 and 1 looks for afterwards.
        for (auto& s : scratch) s = {0xDEAD, nullptr};
        // The sorted result must end up in keys, even though passes may go through scratch.
        gx::SortDrawItemKeys(keys.data(), scratch.data(), count);
        for (u32 i = 0; i < count; ++i) {
            EXPECT_EQ(keys[i].key, expected[i].key) << i;
            EXPECT_EQ(keys[i].item, expected[i].item) << "equal keys keep their order, " << i;
        }
        if (count <= 1) {
            for (auto& s : scratch) EXPECT_EQ(s.key, 0xDEADu) << "nothing to sort: scratch untouched";
        }
    }
}

TEST_F(DrawItemTest, AStateWithoutProgramGivesNullAndAllocatesNothing) {
    // A scope used for nothing but the items, so that its cursor shows exactly what the writer
    // takes.
    LocalScope<4096> items("items");
    const gx::StateGroup* stack[] = {Group(0, {{0, 1}})};  // no technique
    gx::DrawItemWriter w;
    w.Begin(*m_device, &items.Get());
    w.BeginPass(m_pass);
    // Read after BeginPass, so that only Add and End are measured.
    const u8* before = items.Allocator().Cursor();
    test::LogCapture log;
    EXPECT_EQ(w.Add("x", {}, 1, stack), nullptr);
    EXPECT_EQ(log.Count("WARN : DrawItemWriter"), 1);
    EXPECT_TRUE(log.Has("Unable to find compatible shader program!"));
    w.EndPass();
    EXPECT_EQ(w.End(), nullptr);
    EXPECT_EQ(items.Allocator().Cursor(), before) << "End with no items owes nothing";
}

TEST_F(DrawItemTest, DrawsTheItemCannotEncodeGiveNull) {
    LocalScope<4096> items("items");
    const gx::StateGroup* stack[] = {m_technique, Group(2)};
    struct Row {
        const char* what;
        gx::DrawDesc desc;
        const char* assertion;
    };
    // A count is limited after its conversion to vertices: 0x555556 triangles need 0x1000002 of
    // them, while 0x555555 would need 0xFFFFFF and still fit in 24 bits. A negative count of
    // points turns into 0xFFFFFFFF, and 0x1000000 is the first base vertex that no longer fits.
    const Row rows[] = {
        {"linear indirect", {1, 0, 0, 0, 0, 2, 0}, "false && \"todo\""},
        {"precompiled", {1, 0, 0, 0, 0, 4, 0}, "false && \"todo\""},
        {"type 5", {1, 0, 0, 0, 0, 5, 0}, "type < 5"},
        {"primitive 3", {1, 0, 0, 0, 0, 0, 3}, "false"},
        {"primitive 6", {1, 0, 0, 0, 0, 0, 6}, "false"},
        {"count beyond 24 bits", {0x555556, 0, 0, 0, 0, 0, 0}, "(count & 0xFFffFF) == count"},
        {"negative count", {-1, 0, 0, 0, 0, 0, 4}, "(count & 0xFFffFF) == count"},
        {"base vertex beyond 24 bits", {1, 0x1000000, 0, 0, 0, 1, 0}, "(vbOffset & 0xFFffFF) == vbOffset"},
    };
    gx::DrawItemWriter w;
    w.Begin(*m_device, &items.Get());
    w.BeginPass(m_pass);
    gx::FlattenedDrawState state;
    // The state is flattened once and shared by all rows. It is complete, as the last block shows
    // by building an item from it, so a null result comes from the draw description.
    w.PreFlattenStates(state, 2, stack);
    const u8* before = items.Allocator().Cursor();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ExpectAssertions expect;
        EXPECT_EQ(w.CompileDrawItem("x", row.desc, state, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(expect.Saw(row.assertion));
    }
    EXPECT_EQ(items.Allocator().Cursor(), before) << "a refused draw takes nothing";
    {
        SCOPED_TRACE("a stencil reference without useStencilRef is dropped");
        test::ExpectAssertions expect;
        // This mismatch is not a refusal: the assertion is raised, the reference 9 becomes 0 and
        // the item is still built.
        const gx::DrawItem* item =
            w.CompileDrawItem("x", {1, 0, 0, 9, 0, 0, 0}, state, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(expect.Saw("drawDesc.stencilRef==0 || drawDesc.useStencilRef==1"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Linear().StencilRef(), 0u);
        EXPECT_FALSE(item->header.HasStencilRef());
    }
    w.EndPass();
    w.End();
}

TEST_F(DrawItemTest, RecordsAreSharedByBindingsAndOutputs) {
    const Vertices vertices = Pos3(7, 64);
    const gx::StateGroup* streams = Group(2, {}, &vertices);
    const gx::StateGroup* stack[] = {m_technique, streams};
    gx::DrawItemWriter w;
    w.Begin(*m_device, &GetScope());
    w.BeginPass(m_pass);
    const gx::DrawItem* a = w.Add("a", {}, 2, stack);
    const gx::DrawItem* b = w.Add("b", {}, 2, stack);
    u32* offsets1 = nullptr;
    u16* buffers1 = nullptr;
    u32* offsets2 = nullptr;
    u16* buffers2 = nullptr;
    // The outputs receive pointers into the item's record, through which the caller can later
    // change offsets and buffers without compiling again.
    gx::DrawItemOutputs out1, out2;
    out1.offsets = &offsets1;
    out1.streams = &buffers1;
    out2.offsets = &offsets2;
    out2.streams = &buffers2;
    // Asking for outputs takes the item out of sharing. If c and d had one record between them, or
    // shared a's, the write through offsets2 below would move the streams of the other items as
    // well.
    const gx::DrawItem* c = w.Add("c", {}, 2, stack, out1);
    const gx::DrawItem* d = w.Add("d", {}, 2, stack, out2);
    w.EndPass();
    w.End();
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->InputAssembler(), b->InputAssembler()) << "same bindings, same vertex format";
    EXPECT_NE(c->InputAssembler(), a->InputAssembler());
    EXPECT_NE(c->InputAssembler(), d->InputAssembler()) << "each caller rewrites its own record";
    EXPECT_EQ(offsets1, c->InputAssembler()->Offsets());
    EXPECT_EQ(buffers1, c->InputAssembler()->Buffers());
    EXPECT_EQ(*offsets2, 64u);
    *offsets2 = 128;  // the caller moves its stream
    EXPECT_EQ(d->InputAssembler()->Offsets()[0], 128u);
    // Still the offset it was compiled with.
    EXPECT_EQ(a->InputAssembler()->Offsets()[0], 64u);
}

TEST_F(DrawItemTest, RecompilingReusesTheChainsRecords) {
    const Vertices vertices = Pos3(7, 0);
    const gx::StateGroup* stack[] = {m_technique, Group(2, {}, &vertices)};
    gx::DrawItemWriter w;
    w.Begin(*m_device, nullptr);
    w.BeginPass(m_pass);
    gx::DrawItem* first = w.Add("a", {}, 2, stack);
    w.EndPass();
    gx::DrawItemSharedResources* chain = w.End();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->count, 1u);
    EXPECT_EQ(chain->next, nullptr);

    for (int round = 0; round < 2; ++round) {
        // Given a chain instead of a scope, the writer looks for matching records there before it
        // makes new ones. This is how repeated compiling avoids adding a block each time.
        w.Begin(*m_device, chain);
        w.BeginPass(m_pass);
        gx::DrawItem* again = w.Add("a", {}, 2, stack);
        w.EndPass();
        EXPECT_EQ(w.End(), chain) << "nothing new: the same chain";
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->InputAssembler(), first->InputAssembler());
        // Freeing an item leaves its record alone, because the chain owns it; first goes on using
        // the same one.
        AlignedFree(again);
    }

    // New bindings add a block in front of the old chain.
    const Vertices other = Pos3(8, 0);
    const gx::StateGroup* stack2[] = {m_technique, Group(2, {}, &other)};
    w.Begin(*m_device, chain);
    w.BeginPass(m_pass);
    gx::DrawItem* second = w.Add("b", {}, 2, stack2);
    w.EndPass();
    gx::DrawItemSharedResources* longer = w.End();
    ASSERT_NE(longer, chain);
    EXPECT_EQ(longer->next, chain);
    // Only the record that was missing is in the new block; older ones stay where they are, so
    // first keeps a valid pointer.
    EXPECT_EQ(longer->count, 1u);
    EXPECT_EQ(longer->Records()[0], second->InputAssembler());
    AlignedFree(first);
    AlignedFree(second);
    // One call on the head is enough for both blocks, which are linked through next. Releasing
    // chain as well would free it twice.
    gx::ReleaseDrawItemSharedResources(longer);
}

TEST_F(DrawItemTest, ABindingReplacedAtTheSameAddressGetsAFreshRecord) {
    // Two groups that differ only in their vertex buffer, copied in turn
    // into the same storage, as a freed group's memory is reused.
    const Vertices v1 = Pos3(7, 0), v2 = Pos3(8, 0);
    const gx::StateGroup* g1 = Group(2, {}, &v1);
    const gx::StateGroup* g2 = Group(2, {}, &v2);
    ASSERT_EQ(g1->Size(), g2->Size());
    alignas(8) u8 storage[128];
    // Guards the copies into storage below.
    ASSERT_LE(g1->Size(), sizeof storage);
    const gx::StateGroup* stack[] = {m_technique, reinterpret_cast<const gx::StateGroup*>(storage)};

    gx::DrawItemWriter w;
    w.Begin(*m_device, nullptr);
    w.BeginPass(m_pass);
    // Both groups take turns at one address. A writer that recognised bindings by their address
    // alone would give b the record with buffer 7.
    std::memcpy(storage, g1, g1->Size());
    gx::DrawItem* a = w.Add("a", {}, 2, stack);
    std::memcpy(storage, g2, g2->Size());
    gx::DrawItem* b = w.Add("b", {}, 2, stack);
    w.EndPass();
    gx::DrawItemSharedResources* chain = w.End();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->InputAssembler()->Buffers()[0], 7);
    EXPECT_EQ(b->InputAssembler()->Buffers()[0], 8) << "not the stale record";
    ASSERT_NE(chain, nullptr);
    // The first record is no longer the match for this address, yet item a still points to it, so
    // the chain must keep it too.
    EXPECT_EQ(chain->count, 2u) << "both records are owned";

    // The same through a recompile over the chain.
    w.Begin(*m_device, chain);
    w.BeginPass(m_pass);
    // The group's contents are those of a again, although b's were the last seen at this address.
    // The record must be found by what it holds, and since the chain already has it, End returns
    // the chain unchanged.
    std::memcpy(storage, g1, g1->Size());
    gx::DrawItem* c = w.Add("c", {}, 2, stack);
    w.EndPass();
    EXPECT_EQ(w.End(), chain);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->InputAssembler(), a->InputAssembler());
    for (gx::DrawItem* item : {a, b, c}) AlignedFree(item);
    gx::ReleaseDrawItemSharedResources(chain);
}

TEST_F(DrawItemTest, MoreThanFifteenStreamsGiveNull) {
    // The stream count must fit in four bits: 16 & 0xF is 0, which differs from 16, so the first
    // half of the asserted condition fails although the second would allow 16. Fifteen is the
    // largest count that passes.
    struct Wide {
        gx::VertexStreamsRecord head;
        u32 offsets[16];
        u16 buffers[16];
        u8 strides[16];
    } wide = {{m_pos3, 0, 16, 0}, {}, {}, {}};
    gx::StateGroupDescriptor d;
    d.flags = gx::StateGroupDescriptor::Resources | gx::StateGroupDescriptor::ShaderOptions;
    // Option 2 selects the set that reads nothing, so the streams are the only thing that can be
    // refused.
    d.optionValue = d.optionMask = 2;
    d.resources.vertexStreams = &wide.head;
    const gx::StateGroup* stack[] = {m_technique, gx::BuildStateGroup(&GetScope(), d)};
    gx::DrawItemWriter w;
    w.Begin(*m_device, &GetScope());
    w.BeginPass(m_pass);
    test::ExpectAssertions expect;
    EXPECT_EQ(w.Add("wide", {}, 2, stack), nullptr);
    EXPECT_TRUE(expect.Saw("(totalBuffers&0xF) == totalBuffers && totalBuffers <= 16"));
    w.EndPass();
    w.End();
}

TEST_F(DrawItemTest, PassKeysFollowTheStateAndTheFormats) {
    u32 format = 0, state = 0;
    // Computes both keys directly, to compare with those the writer derives from the same pass in
    // BeginPass.
    gx::HashPassState(&format, &state, m_pass, *m_device, false);
    gx::DrawItemWriter w;
    w.Begin(*m_device, &GetScope());
    w.BeginPass(m_pass);
    EXPECT_EQ(w.PassStateKey(), state);
    EXPECT_EQ(w.PassFormatKey(), format);
    w.EndPass();
    w.End();

    u32 f2 = 0, s2 = 0;
    // Each variation starts from a copy of m_pass and changes one field, so a key that moves can
    // be traced to that field.
    gx::RenderPass other = m_pass;
    other.shaderPassIdx = 1;
    gx::HashPassState(&f2, &s2, other, *m_device, false);
    EXPECT_EQ(f2, format);
    EXPECT_NE(s2, state) << "another pass index";
    other = m_pass;
    other.format.renderTargets[0] = gx::Format::BGRA8;
    gx::HashPassState(&f2, &s2, other, *m_device, false);
    EXPECT_NE(f2, format);
    EXPECT_EQ(s2, state);
    // The last argument leaves the state out, which makes that key 0; the format key is computed
    // as before.
    gx::HashPassState(&f2, &s2, m_pass, *m_device, true);
    EXPECT_EQ(s2, 0u) << "skipped state";
    EXPECT_EQ(f2, format);
}

}  // namespace
}  // namespace tavik
