// Materials and their own constant-buffer and resource-list copies over a
// shader pack written by the content tool, material change lists, the
// dissolve record's layout, and ending a state-group writer never begun.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/gpu_context_d11.h"
#include "gx/gx_fixture.h"
#include "gx/resource_list_d11.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/clipping_planes.h"
#include "tavik/rendering/constant_buffer.h"
#include "tavik/rendering/material.h"
#include "tavik/rendering/material_change_list.h"
#include "tavik/rendering/resource_list.h"

namespace tavik {
namespace {

// Runs the material classes against a small shader pack built in memory and loaded through the
// device's pack pool. The fixture finds the technique's buffers and lists in that pack, and the
// tests then create copies from them, edit the copies between BeginEdit and EndEdit, and compare
// the CPU copy with the native buffer to see when an upload happens. Ids have to balance: the
// fixture counts the live ids after loading and expects the same count at the end, so a test must
// release whatever it creates, even an id it leaked on purpose. Misuse is checked through captured
// assertions and log lines, mostly together with proof that nothing was written.
constexpr u32 kSurfaceBytes = 128;

// "surface" has two constant buffers, "cb_surface" at slot 2 (128 bytes,
// defaults 1, 2, 3, ...) and "cb_fade" at slot 5 (defaults 0.5), and the
// resource list "maps" at slot 1 whose textures lie out of list order; the
// list "extra" at slot 3 binds its second texture one past its end.
content::ShaderPackSource SurfacePack() {
    content::ShaderPackSource p;
    p.name = "surface.fxp";
    p.programs[0] = {{}};  // pixel
    p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
    content::ShaderBindingSource b;
    b.name = "surface";
    b.vertexFormat = "pos3";
    // Bit 1 matches the slot of "maps", and bits 2 and 5 match the slots of the two constant
    // buffers declared below.
    b.stages[0] = {0, 1u << 1, 0, u16(1u << 2 | 1u << 5), 0};
    b.stages[1].program = 0;
    p.graphicsPrograms.push_back(b);

    content::TechniqueSource t;
    t.name = "surface";
    t.passes = {{"main", {{0, 0}}}};
    // Each buffer gives its name, slot and index into the pack's constantBuffers, then its
    // variables with byte offset and size first. A float's index is its offset / 4: "uvScale" at
    // byte 20 starts at float 5. "edge" starts at byte 124, and four floats from there would end
    // at 140, past the 128 bytes.
    t.cbuffers = {{"cb_surface",
                   2,
                   0,
                   {{"tint", 0, 16, 1, 3},
                    {"gloss", 16, 4, 1, 0},
                    {"uvScale", 20, 8, 1, 1},
                    {"world", 32, 64, 1, 4},
                    {"flags", 96, 4, 1, 5},
                    // Declared as one float, typed as four: the last three lie past the buffer.
                    {"edge", 124, 4, 1, 3}}},
                  {"cb_fade", 5, 1, {{"fade", 0, 4, 1, 0}}}};
    // The number beside a name is its element in the bound list, while lookups return its position
    // in this declaration. For "mask" the position is 1 and the element 2; the tests rely on the
    // two being different.
    t.resourceLists = {{"maps", 1, {{"albedo", 0}, {"mask", 2}, {"normal", 1}}},
                       {"extra", 3, {{"last", 1}, {"past", 2}}}};
    t.state.technique = content::TechniqueRefSource{"", "surface", 0, false};
    t.state.vertexBinding = 1;
    p.graphicsTechniques.push_back(t);

    std::vector<float> defaults(kSurfaceBytes / 4);
    // Float i holds i + 1, so a wrong offset shows up as a wrong value: "gloss" at float 4 starts
    // as 5.
    for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = float(i + 1);
    p.constantBuffers = {{kSurfaceBytes, 0x4 | 0x8, defaults}, {16, 0x4 | 0x8, {0.5f}}};
    p.vertexBindings = {{"pos3", 1, 0, {}}};
    return p;
}

// The size is in bytes and must be a multiple of 4, since the vector gets size / 4 elements while
// the copy takes all size bytes. Copying also gives a snapshot that later edits of the buffer
// don't change.
std::vector<float> Floats(const void* bytes, u32 size) {
    std::vector<float> out(size / 4);
    std::memcpy(out.data(), bytes, size);
    return out;
}

// Counts up by one from the first value, so Iota(3, 100) gives 100, 101, 102. Different starts
// keep the sources in one test distinguishable.
std::vector<float> Iota(u32 count, float first) {
    std::vector<float> out(count);
    for (u32 i = 0; i < count; ++i) out[i] = first + float(i);
    return out;
}

// Loads SurfacePack() for each test and keeps pointers to the parts the tests use. The tests reach
// into the D11 device's own tables through D11() to see state that the public interface doesn't
// show.
class MaterialFixture : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on with a device that may be null.
        if (HasFatalFailure()) return;
        m_slot = AcquireBuiltPack(SurfacePack(), "surface.fxp");
        ASSERT_EQ(m_slot, 0);
        m_info = m_device->GetShaderPackPool().Info(m_slot);
        ASSERT_NE(m_info, nullptr);
        m_technique = m_info->GraphicsTechniques(u32(m_info->GraphicsTechniqueIndex("surface")));
        ASSERT_NE(m_technique, nullptr);
        m_surface = m_technique->FindCBuffer("cb_surface");
        m_fade = m_technique->FindCBuffer("cb_fade");
        ASSERT_TRUE(m_surface && m_fade);
        // The lookup takes the name together with its hash, and its result carries the list that
        // holds the texture. The list is therefore found through one of its members, not by its
        // own name.
        m_maps = m_technique->FindTexture("albedo", Fnv32a("albedo")).resList;
        m_extra = m_technique->FindTexture("last", Fnv32a("last")).resList;
        ASSERT_TRUE(m_maps && m_extra);
        m_ctx = m_device->GetImmediateContext();
        // Counted after the pack is loaded, so the pack's own ids belong to the baseline and only
        // what a test creates can change the number.
        m_liveIds = m_device->NumLiveIds();
    }
    void TearDown() override {
        // The comparison has to come before the pack is released, because the baseline includes
        // the pack's ids. The device is null if setting it up failed.
        if (m_device) {
            EXPECT_EQ(m_device->NumLiveIds(), m_liveIds) << "ids left behind";
        }
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        if (m_device) D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // The CPU copy (the authoritative contents) and the stand-in's native buffer.
    std::vector<float> Cpu(ConstantBufferId id) {
        // The size is asked of the device, not taken from kSurfaceBytes, so a copy cloned from a
        // smaller buffer gives a shorter vector.
        return Floats(m_device->MapPersistentUnsynchronized(id), m_device->GetConstantBufferSize(id));
    }
    // Reads what the last upload left in the native buffer. During an edit it still differs from
    // Cpu(), and the tests use that to show that EndEdit does the upload.
    std::vector<float> Native(ConstantBufferId id) {
        gx::ConstantBufferD11* cb = D11().m_constantBuffers[id.Value()];
        return Floats(d3d11shim::BufferBytes(cb->buffer), cb->Bytes());
    }
    // Reads the loaded pack's own buffer, so the expected values have already passed through the
    // pack writer and the loader.
    std::vector<float> Defaults(const gx::CBuffer& cb) { return Cpu(ConstantBufferId(cb.id)); }
    // Returns the flags the device stored for the buffer, by which a test tells a dynamic copy
    // (0x45) from a static one (0x44).
    u32 UsageOf(ConstantBufferId id) { return D11().m_constantBuffers[id.Value()]->mapFlags; }
    // The items of a live resource list.
    std::vector<u16> Items(ResourceListId id) {
        const gx::ResourceListImpl* list = D11().m_resourceLists[id.Value()];
        std::vector<u16> out;
        // Collects the raw 16-bit ids in element order, which is the order of binding indices and
        // not of declaration.
        for (u32 i = 0; i < list->count; ++i) out.push_back(list->Items()[i].Value());
        return out;
    }
    // The default usage 0x44 gives a buffer with a CPU copy, which cloning needs; plain 0x4 gives
    // one without. The caller owns the id and must release it before TearDown counts.
    ConstantBufferId NewBuffer(const std::vector<float>& contents, u32 usage = 0x44) {
        return m_device->CreateConstantBuffer({"source"}, contents.data(), u32(contents.size() * 4), usage);
    }
    // Marks every list binding of the context as made, as a submission would.
    gx::GpuContextD11& BindAllLists(u16 id) {
        auto& ctx = static_cast<gx::GpuContextD11&>(*m_ctx);
        // Every cached binding gets a non-zero id, so a zero found later can only mean that the
        // context dropped its record. The compute bindings are cached apart from the graphics ones
        // and are filled as well.
        std::fill(std::begin(ctx.cache.resListIds), std::end(ctx.cache.resListIds), id);
        std::fill(std::begin(ctx.cache.compute.resListIds), std::end(ctx.cache.compute.resListIds), id);
        return ctx;
    }
    // True only when all eight graphics and all eight compute bindings are zero. A false result
    // therefore shows that at least one is still remembered, not that all are.
    static bool ListsForgotten(const gx::GpuContextD11& ctx) {
        for (u32 i = 0; i < 8; ++i)
            if (ctx.cache.resListIds[i] || ctx.cache.compute.resListIds[i]) return false;
        return true;
    }
    // Builds a state group in the memory of the test's scope, writing only the ids that are valid.
    // With a default cbuffer the group binds a list alone, and with the default list it binds a
    // constant buffer alone.
    gx::StateGroup* Binding(ConstantBufferId cbuffer, u32 cbSlot, ResourceListId list = {}, u32 listSlot = 0) {
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        if (cbuffer.IsValid()) w.SetConstantBuffer(cbSlot, cbuffer);
        if (list.IsValid()) w.SetResourceList(listSlot, list);
        return w.End();
    }

    // Stays -1 until the pack is acquired, which tells TearDown whether there is a pack to
    // release.
    s32 m_slot = -1;
    const gx::ShaderPackInfo* m_info = nullptr;
    const gx::Technique* m_technique = nullptr;
    const gx::CBuffer* m_surface = nullptr;
    const gx::CBuffer* m_fade = nullptr;
    const gx::ResList* m_maps = nullptr;
    const gx::ResList* m_extra = nullptr;
    gx::GpuContext* m_ctx = nullptr;
    u32 m_liveIds = 0;
};

// ---------------------------------------------------------------------------
// ConstantBuffer

using ConstantBufferTest = MaterialFixture;

TEST_F(ConstantBufferTest, StartsFromDefaultsSourceOrZeroPaddedData) {
    const std::vector<float> defaults = Defaults(*m_surface);
    ASSERT_EQ(defaults.size(), kSurfaceBytes / 4);
    const std::vector<float> sourceFloats = Iota(kSurfaceBytes / 4, 100);
    const ConstantBufferId source = NewBuffer(sourceFloats);
    const std::vector<u8> bytes10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<float> padded(kSurfaceBytes / 4, 0.0f);
    // Ten bytes fill two floats and half of a third; the rest of the expected 128 bytes stays zero
    // and does not fall back to the defaults.
    std::memcpy(padded.data(), bytes10.data(), 10);
    const std::vector<float> whole = Iota(kSurfaceBytes / 4, 7);

    // At most one of source and data is set in a case. With neither, the buffer starts from the
    // pack's defaults.
    struct Case {
        const char* what;
        ConstantBufferId source;
        ArrayView<const u8> data;
        std::vector<float> expected;
    } cases[] = {
        {"defaults", {}, {}, defaults},
        {"a source", source, {}, sourceFloats},
        {"10 bytes of data", {}, {bytes10.data(), 10}, padded},
        {"data of the whole size", {}, {reinterpret_cast<const u8*>(whole.data()), kSurfaceBytes}, whole},
    };
    for (const Case& c : cases) {
        for (bool dynamic : {false, true}) {
            ConstantBuffer cb(*m_device, {}, *m_surface, dynamic, c.source, c.data);
            ASSERT_TRUE(cb.Id().IsValid()) << c.what;
            // The new buffer must have an id of its own even when cloned, or releasing it would
            // take the source away from its owner.
            EXPECT_NE(cb.Id(), c.source) << c.what;
            EXPECT_EQ(Cpu(cb.Id()), c.expected) << c.what;
            // A dynamic buffer differs by the lowest bit only: 0x44 | 0x1 is 0x45.
            EXPECT_EQ(UsageOf(cb.Id()), dynamic ? 0x45u : 0x44u) << c.what;
            EXPECT_EQ(cb.Slot(), 2u);
            cb.Release(*m_device);
        }
    }
    m_device->ReleaseConstantBuffer(source);
}

TEST_F(ConstantBufferTest, MisusedInitialDataIsReportedAndNeverOverread) {
    const std::vector<float> sourceFloats = Iota(kSurfaceBytes / 4, 100);
    const ConstantBufferId source = NewBuffer(sourceFloats);
    // 40 floats are 160 bytes, 32 more than the buffer holds.
    const std::vector<float> longer = Iota(kSurfaceBytes / 4 + 8, 50);
    const ArrayView<const u8> longBytes(reinterpret_cast<const u8*>(longer.data()), u32(longer.size() * 4));
    {
        test::ExpectAssertions expect;
        ConstantBuffer cb(*m_device, {}, *m_surface, true, {}, longBytes);
        EXPECT_TRUE(expect.Saw("initialData.Size() <= size"));
        // Data that is too long is cut at the buffer's size, so the first 32 of the 40 floats
        // arrive.
        EXPECT_EQ(Cpu(cb.Id()), std::vector<float>(longer.begin(), longer.begin() + kSurfaceBytes / 4));
        cb.Release(*m_device);
    }
    {
        test::ExpectAssertions expect;
        ConstantBuffer cb(*m_device, {}, *m_surface, true, source, longBytes);
        EXPECT_TRUE(expect.Saw("initialData.Size() == 0"));
        EXPECT_EQ(Cpu(cb.Id()), sourceFloats) << "the source wins";
        cb.Release(*m_device);
    }
    m_device->ReleaseConstantBuffer(source);
}

TEST_F(ConstantBufferTest, CloningASmallerSourceWarnsAndTakesItsSize) {
    // Four floats make 16 bytes, against the 128 that "cb_surface" declares.
    const ConstantBufferId small = NewBuffer({9, 8, 7, 6});
    test::LogCapture log;
    ConstantBuffer cb(*m_device, {}, *m_surface, false, small, {});
    EXPECT_EQ(log.Count("Cloning a buffer thant's smaller than the default size?"), 1);
    EXPECT_EQ(Cpu(cb.Id()), (std::vector<float>{9, 8, 7, 6}));

    // Variables past the smaller copy are out of bounds now.
    cb.BeginEdit(*m_ctx);
    {
        test::ExpectAssertions expect;
        const float one = 1;
        // "gloss" covers bytes 16 to 19, just past the 16-byte copy. The bounds check has to use
        // the real size of the buffer, since the technique's declaration would allow this write.
        cb.SetFloats(cb.FindMember("gloss"), &one, 1);
        EXPECT_TRUE(expect.Saw("SetFloats went out of bounds"));
    }
    cb.EndEdit(*m_ctx);
    EXPECT_EQ(Cpu(cb.Id()), (std::vector<float>{9, 8, 7, 6}));
    cb.Release(*m_device);
    m_device->ReleaseConstantBuffer(small);
}

TEST_F(ConstantBufferTest, ASourceWithoutACpuCopyOrNotLiveGivesTheDefaultsLogged) {
    // Usage 0x4 leaves out the CPU copy that cloning reads from.
    const ConstantBufferId gpuOnly = NewBuffer(Iota(kSurfaceBytes / 4, 100), 0x4);
    const ConstantBufferId gone = NewBuffer(Iota(kSurfaceBytes / 4, 100));
    // Released before use, so the id still has a value but no longer names a live buffer.
    m_device->ReleaseConstantBuffer(gone);
    for (const ConstantBufferId source : {gpuOnly, gone}) {
        test::LogCapture log;
        test::ExpectAssertions expect;
        ConstantBuffer cb(*m_device, {}, *m_surface, true, source, {});
        EXPECT_EQ(log.Count("without a CPU copy: cb_surface starts from its defaults"), 1) << source.Value();
        // An unusable source is logged but raises no assertion, and the buffer is still created
        // and can be used.
        EXPECT_EQ(expect.Count(), 0) << source.Value();
        EXPECT_EQ(Cpu(cb.Id()), Defaults(*m_surface)) << source.Value();
        cb.Release(*m_device);
    }
    m_device->ReleaseConstantBuffer(gpuOnly);
}

TEST_F(ConstantBufferTest, SetFloatsWritesItsVariableOnlyAndTheEndUploads) {
    const std::vector<float> defaults = Defaults(*m_surface);
    // One more value than the largest variable, the 16 floats of "world", can take. All are
    // negative, so none can be confused with a default.
    const float input[17] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17};
    // Bad writes end in two ways. Too many inputs are reported and cut to the variable's size, so
    // 5 values for "tint" write 4; a non-float variable or one past the end of the buffer is
    // reported and nothing is written.
    struct Case {
        const char* member;
        u32 count;
        u32 firstFloat;  // the variable's offset / 4
        u32 written;
        const char* assertion;  // null: none
    } cases[] = {
        {"tint", 2, 0, 2, nullptr},  // the last two keep their contents
        {"tint", 4, 0, 4, nullptr},
        {"tint", 5, 0, 4, "numFloats >= numInputs"},
        {"gloss", 1, 4, 1, nullptr},
        {"uvScale", 2, 5, 2, nullptr},
        {"world", 16, 8, 16, nullptr},
        {"world", 17, 8, 16, "numFloats >= numInputs"},
        {"flags", 1, 24, 0, "SetFloats called on a non-float variable"},
        {"edge", 1, 31, 0, "SetFloats went out of bounds"},
    };
    for (const Case& c : cases) {
        // A new buffer per case, so each starts from the defaults and no earlier write can hide a
        // stray one.
        ConstantBuffer cb(*m_device, {}, *m_surface, true, {}, {});
        const s32 member = cb.FindMember(c.member);
        ASSERT_GE(member, 0) << c.member;
        cb.BeginEdit(*m_ctx);
        EXPECT_TRUE(cb.IsEditing());
        {
            test::ExpectAssertions expect;
            cb.SetFloats(member, input, c.count);
            EXPECT_EQ(expect.Count(), c.assertion ? 1 : 0) << c.member << " " << c.count;
            if (c.assertion) {
                EXPECT_TRUE(expect.Saw(c.assertion)) << c.member;
            }
        }
        std::vector<float> expected = defaults;
        // Only the variable's own floats change in the expected contents. For "uvScale" these are
        // floats 5 and 6, which become -1 and -2.
        std::copy(input, input + c.written, expected.begin() + c.firstFloat);
        EXPECT_EQ(Cpu(cb.Id()), expected) << c.member << " " << c.count;
        EXPECT_EQ(Native(cb.Id()), defaults) << "not before the end of the edit";
        cb.EndEdit(*m_ctx);
        EXPECT_FALSE(cb.IsEditing());
        EXPECT_EQ(Native(cb.Id()), expected) << c.member << " " << c.count;
        cb.Release(*m_device);
    }
}

TEST_F(ConstantBufferTest, WritesOutsideAnEditOrToNoMemberChangeNothing) {
    ConstantBuffer cb(*m_device, {}, *m_surface, true, {}, {});
    const std::vector<float> defaults = Defaults(*m_surface);
    const float v[4] = {-1, -2, -3, -4};
    {
        test::ExpectAssertions expect;
        // Member 0 exists and takes four floats, so the missing BeginEdit is the only thing wrong
        // with this call.
        cb.SetFloats(0, v, 4);
        EXPECT_TRUE(expect.Saw("SetFloats called outside of BeginEdit/EndEdit pair"));
    }
    cb.BeginEdit(*m_ctx);
    // The buffer has six variables, 0 to 5, so 6 is the first position past them; -1 is what
    // FindMember returns for an unknown name.
    for (s32 member : {-1, 6, 0x7FFF}) {
        test::ExpectAssertions expect;
        cb.SetFloats(member, v, 1);
        EXPECT_TRUE(expect.Saw("SetFloats called on invalid member")) << member;
    }
    cb.EndEdit(*m_ctx);
    EXPECT_EQ(Cpu(cb.Id()), defaults);
    EXPECT_EQ(cb.FindMember("TINT"), 0) << "names compare without case";
    // "fade" belongs to "cb_fade", and a buffer searches only its own variables.
    EXPECT_EQ(cb.FindMember("fade"), -1);
    cb.Release(*m_device);
}

TEST_F(ConstantBufferTest, ReleaseIsOnceAndTheDestructorChecksIdAndLock) {
    {
        ConstantBuffer cb(*m_device, {}, *m_fade, false, {}, {});
        EXPECT_EQ(m_device->NumLiveIds(), m_liveIds + 1);
        cb.Release(*m_device);
        EXPECT_FALSE(cb.Id().IsValid());
        cb.Release(*m_device);  // nothing left to release
        EXPECT_EQ(m_device->NumLiveIds(), m_liveIds);
    }
    ConstantBufferId leaked;
    {
        test::ExpectAssertions expect;
        {
            // Left without a Release on purpose. The capture sits in the outer scope because the
            // report comes from the destructor, which runs when this inner scope ends.
            ConstantBuffer cb(*m_device, {}, *m_fade, false, {}, {});
            leaked = cb.Id();
        }
        EXPECT_TRUE(expect.Saw("p == T(0)"));
    }
    // The destructor reports the id but doesn't release it, so the test has to, or TearDown would
    // count one id too many.
    m_device->ReleaseConstantBuffer(leaked);
    {
        test::ExpectAssertions expect;
        {
            ConstantBuffer cb(*m_device, {}, *m_fade, false, {}, {});
            cb.BeginEdit(*m_ctx);
            // Release clears the id but leaves the edit open, so of the destructor's two checks
            // only the one for the lock fires.
            cb.Release(*m_device);
        }
        EXPECT_TRUE(expect.Saw("m==false"));
        EXPECT_FALSE(expect.Saw("p == T(0)"));
    }
}

// ---------------------------------------------------------------------------
// ResourceList

using ResourceListTest = MaterialFixture;

TEST_F(ResourceListTest, SetResourceWritesAtTheBindingIndexAndTheEndMakesTheContextRebind) {
    ResourceList maps(*m_device, *m_maps, {});
    ASSERT_TRUE(maps.Id().IsValid());
    EXPECT_EQ(Items(maps.Id()), (std::vector<u16>{0, 0, 0}));
    // Pretends that the list is bound everywhere. Its id stays the same through the edit, so a
    // context that compares ids alone would keep using the old contents.
    gx::GpuContextD11& ctx = BindAllLists(maps.Id().Value());

    maps.BeginEdit(*m_ctx);
    EXPECT_TRUE(maps.IsEditing());
    maps.SetResource(maps.FindMember("mask"), TextureId(7));  // bound at element 2
    maps.SetResource(maps.FindMember("albedo"), TextureId(5));
    EXPECT_FALSE(ListsForgotten(ctx)) << "not before the end of the edit";
    maps.EndEdit(*m_ctx);
    EXPECT_FALSE(maps.IsEditing());
    // "albedo" goes to element 0 and "mask" to element 2, while element 1, "normal", keeps its
    // empty id.
    EXPECT_EQ(Items(maps.Id()), (std::vector<u16>{5, 0, 7}));
    EXPECT_TRUE(ListsForgotten(ctx));
    maps.Release(*m_device);
}

TEST_F(ResourceListTest, MisusedWritesAreReportedAndWriteNothing) {
    ResourceList extra(*m_device, *m_extra, {});
    // The list has two elements, so "last" at index 1 is the final one and "past" at index 2 lies
    // just outside.
    ASSERT_EQ(Items(extra.Id()).size(), 2u);
    {
        test::ExpectAssertions expect;
        // Nothing was opened, so even this valid member is refused.
        extra.SetResource(0, TextureId(3));
        EXPECT_TRUE(expect.Saw("SetResource called outside of BeginEdit/EndEdit pair"));
    }
    // The members are positions in the declaration: 0 and 1 exist, while 2 and -1 don't. The first
    // case proves that the last element can be written, the others that the list stays as it was.
    struct Case {
        s32 member;
        const char* assertion;  // null: written
        std::vector<u16> items;
    } cases[] = {
        {0, nullptr, {0, 9}},                                       // "last": the list's last element
        {1, "offset*sizeof(ResourceId) <= m_lock.Size()", {0, 0}},  // "past": one past its end
        {2, "SetResource called on invalid member", {0, 0}},
        {-1, "SetResource called on invalid member", {0, 0}},
    };
    for (const Case& c : cases) {
        extra.BeginEdit(*m_ctx);
        {
            test::ExpectAssertions expect;
            extra.SetResource(c.member, TextureId(9));
            EXPECT_EQ(expect.Count(), c.assertion ? 1 : 0) << c.member;
            if (c.assertion) {
                EXPECT_TRUE(expect.Saw(c.assertion)) << c.member;
            }
        }
        extra.EndEdit(*m_ctx);
        EXPECT_EQ(Items(extra.Id()), c.items) << c.member;
        // Puts the empty id back into the one element a case can have written, so the next case
        // starts from {0, 0} again.
        extra.BeginEdit(*m_ctx);
        extra.SetResource(0, TextureId());
        extra.EndEdit(*m_ctx);
    }
    extra.Release(*m_device);
}

// ---------------------------------------------------------------------------
// Material

using MaterialTest = MaterialFixture;

TEST_F(MaterialTest, LookupsMakeOneOwnCopyPerSlot) {
    Material m("paint", {}, *m_technique, nullptr);
    EXPECT_STREQ(m.Name(), "paint");
    // An unknown name gives -1 and must not create a copy, since nothing would ever write to it.
    EXPECT_EQ(m.FindConstant(*m_device, "nothing"), -1);
    EXPECT_EQ(m.FindResource(*m_device, "nothing"), -1);
    EXPECT_EQ(m.ConstantBuffers().Size() + m.ResourceLists().Size(), 0u) << "a miss makes nothing";
    EXPECT_EQ(m_device->NumLiveIds(), m_liveIds);

    const s32 tint = m.FindConstant(*m_device, "tint");
    const s32 world = m.FindConstant(*m_device, "world");
    // A handle combines the variable's position with the slot of its buffer: "tint" is variable 0
    // and "world" variable 3, both at slot 2.
    EXPECT_EQ(tint, Material::Combine(0, 2));
    EXPECT_EQ(world, Material::Combine(3, 2));
    ASSERT_EQ(m.ConstantBuffers().Size(), 1u) << "one buffer for two constants in it";
    EXPECT_EQ(m.FindConstant(*m_device, "fade"), Material::Combine(0, 5));
    ASSERT_EQ(m.ConstantBuffers().Size(), 2u);
    // Own buffers are kept in the order of their first lookup, not by slot. Slot 2 comes first
    // here because "tint" was asked for before "fade".
    EXPECT_EQ(m.ConstantBuffers()[0]->Slot(), 2u);
    EXPECT_EQ(m.ConstantBuffers()[1]->Slot(), 5u);
    EXPECT_TRUE(m.ConstantBuffers()[0]->IsDynamic());

    // Positions in the list, not binding indices.
    EXPECT_EQ(m.FindResource(*m_device, "mask"), Material::Combine(1, 1));
    EXPECT_EQ(m.FindResource(*m_device, "normal"), Material::Combine(2, 1));
    ASSERT_EQ(m.ResourceLists().Size(), 1u);
    const ResourceListId list = m.ResourceLists()[0]->Id();
    EXPECT_EQ(Items(list), (std::vector<u16>{0, 0, 0})) << "nothing bound: empty items";

    // Two constant buffers and one resource list were made by six successful lookups.
    EXPECT_EQ(m_device->NumLiveIds(), m_liveIds + 3);
    // The material needs the device to release its copies, and its destructor doesn't get one, so
    // this call has to come first.
    m.DisposeGraphics(*m_device);
    EXPECT_EQ(m.ConstantBuffers().Size() + m.ResourceLists().Size(), 0u);
    EXPECT_EQ(m_device->NumLiveIds(), m_liveIds);

    // A null name is stored as an empty string. This material never looks anything up, so it has
    // no copies to dispose of.
    Material unnamed(nullptr, {}, *m_technique, nullptr);
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST_F(MaterialTest, OwnCopiesStartFromWhatTheStateGroupBinds) {
    const std::vector<float> sourceFloats = Iota(kSurfaceBytes / 4, 200);
    const ConstantBufferId source = NewBuffer(sourceFloats);
    const ResourceId textures[3] = {TextureId(4), TextureId(5), TextureId(6)};
    const ResourceListId bound = m_device->CreateResourceList({"bound"}, 3, 3, textures);
    // One element against the three of "maps", to see what happens to the elements the bound list
    // can't supply.
    const ResourceListId shortList = m_device->CreateResourceList({"short"}, 1, 1, textures);

    // The technique has "cb_surface" at slot 2 and "maps" at slot 1. In the third case the same
    // objects are bound one slot higher and must be ignored.
    struct Case {
        const char* what;
        const gx::StateGroup* state;
        std::vector<float> surface;
        std::vector<u16> items;
    } cases[] = {
        {"no state group", nullptr, Defaults(*m_surface), {0, 0, 0}},
        {"both bound", Binding(source, 2, bound, 1), sourceFloats, {4, 5, 6}},
        {"other slots bound", Binding(source, 3, bound, 2), Defaults(*m_surface), {0, 0, 0}},
        // A shorter bound list gives what it has, never more.
        {"a shorter list bound", Binding({}, 0, shortList, 1), Defaults(*m_surface), {4, 0, 0}},
    };
    for (const Case& c : cases) {
        Material m("paint", {}, *m_technique, c.state);
        // The lookups create the copies, and their order fixes the indices below: "gloss" makes
        // buffer 0 and "fade" buffer 1.
        ASSERT_GE(m.FindConstant(*m_device, "gloss"), 0) << c.what;
        ASSERT_GE(m.FindConstant(*m_device, "fade"), 0) << c.what;
        ASSERT_GE(m.FindResource(*m_device, "albedo"), 0) << c.what;
        EXPECT_EQ(Cpu(m.ConstantBuffers()[0]->Id()), c.surface) << c.what;
        // No case binds anything at slot 5, so this copy starts from its defaults whatever slot 2
        // was given.
        EXPECT_EQ(Cpu(m.ConstantBuffers()[1]->Id()), Defaults(*m_fade)) << c.what;
        EXPECT_EQ(Items(m.ResourceLists()[0]->Id()), c.items) << c.what;
        m.DisposeGraphics(*m_device);
    }
    m_device->ReleaseResourceList(shortList);
    m_device->ReleaseResourceList(bound);
    m_device->ReleaseConstantBuffer(source);
}

TEST_F(MaterialTest, AnEditMapsOnlyTheBuffersItWritesAndEndUploadsThem) {
    Material m("paint", {}, *m_technique, nullptr);
    const s32 tint = m.FindConstant(*m_device, "tint");
    const s32 gloss = m.FindConstant(*m_device, "gloss");
    // Gives the material a second own buffer that the edit never writes, to show that it is
    // neither opened nor uploaded.
    ASSERT_GE(m.FindConstant(*m_device, "fade"), 0);
    ConstantBuffer& surface = *m.ConstantBuffers()[0];
    ConstantBuffer& fade = *m.ConstantBuffers()[1];
    std::vector<float> expected = Defaults(*m_surface);

    // Cleared after the buffers are made, so the journal counts only what the edit does.
    d3d11shim::ClearJournal();
    m.BeginEdit(*m_ctx);
    EXPECT_FALSE(surface.IsEditing()) << "mapped on the first write";
    m.SetFloat2(tint, 0.25f, 0.75f);
    m.SetFloat(gloss, 9.0f);
    EXPECT_TRUE(surface.IsEditing());
    EXPECT_FALSE(fade.IsEditing());
    EXPECT_TRUE(m.EndEdit(*m_ctx));
    EXPECT_FALSE(surface.IsEditing());
    EXPECT_EQ(JournalCount("Map"), 1) << "one upload, of the one buffer written";
    expected[0] = 0.25f;
    expected[1] = 0.75f;
    expected[4] = 9.0f;
    EXPECT_EQ(Native(surface.Id()), expected) << "tint's last two floats kept";
    EXPECT_EQ(Native(fade.Id()), Defaults(*m_fade));

    // A lookup inside an edit: its new buffer opens on its first write.
    m.BeginEdit(*m_ctx);
    // "world" lies in the buffer at slot 2 that "tint" already made, so this lookup returns a new
    // handle into the existing copy.
    const s32 world = m.FindConstant(*m_device, "world");
    const std::vector<float> matrix = Iota(16, 30);
    m.SetFloats(world, matrix.data(), 16);
    m.SetFloat4(tint, 1, 2, 3, 4);
    EXPECT_TRUE(m.EndEdit(*m_ctx));
    // "world" starts at byte 32, which is float 8, so floats 8 to 23 become 30 to 45. "gloss" at
    // float 4 keeps the 9 from the first edit.
    std::copy(matrix.begin(), matrix.end(), expected.begin() + 8);
    std::copy_n(Iota(4, 1).begin(), 4, expected.begin());
    EXPECT_EQ(Native(surface.Id()), expected);
    m.DisposeGraphics(*m_device);
}

TEST_F(MaterialTest, SetResourceOpensTheListOnceAndItsEndMakesTheContextRebind) {
    const ResourceId textures[3] = {TextureId(4), TextureId(5), TextureId(6)};
    const ResourceListId bound = m_device->CreateResourceList({"bound"}, 3, 3, textures);
    // The bound list is at slot 1, so the material's own list starts as a copy of {4, 5, 6}.
    Material m("paint", {}, *m_technique, Binding({}, 0, bound, 1));
    const s32 mask = m.FindResource(*m_device, "mask");
    const s32 normal = m.FindResource(*m_device, "normal");
    // Makes an own constant buffer too, so the count of zero uploads below has something to prove.
    ASSERT_GE(m.FindConstant(*m_device, "tint"), 0);
    ResourceList& list = *m.ResourceLists()[0];
    gx::GpuContextD11& ctx = BindAllLists(list.Id().Value());

    d3d11shim::ClearJournal();
    m.BeginEdit(*m_ctx);
    EXPECT_FALSE(list.IsEditing()) << "opened on the first write";
    m.SetResource(mask, TextureId(20));
    m.SetResource(normal, TextureId(21));
    EXPECT_TRUE(list.IsEditing());
    EXPECT_TRUE(m.EndEdit(*m_ctx));
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(JournalCount("Map"), 0) << "the constant buffer was not written";
    // "normal" is element 1 and becomes 21, "mask" is element 2 and becomes 20; element 0 keeps
    // the copied 4.
    EXPECT_EQ(Items(list.Id()), (std::vector<u16>{4, 21, 20})) << "by binding index";
    EXPECT_EQ(Items(bound), (std::vector<u16>{4, 5, 6})) << "the pack's list is not the material's";
    EXPECT_TRUE(ListsForgotten(ctx));

    {
        test::ExpectAssertions expect;
        m.SetResource(mask, TextureId(30));
        EXPECT_TRUE(expect.Saw("Not inside a BeginEdit/EndEdit pair?"));
    }
    // The edit is open now, so the handles alone cause the reports below. They fail in three
    // steps: a negative handle, a slot without an own list, and a position past the list's three
    // members.
    m.BeginEdit(*m_ctx);
    struct Case {
        s32 handle;
        const char* assertion;
    } cases[] = {
        {-1, "data >= 0"},
        {Material::Combine(0, 3), "rl"},  // the technique's "extra" list, never looked up
        {Material::Combine(5, 1), "SetResource called on invalid member"},
    };
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        m.SetResource(c.handle, TextureId(30));
        EXPECT_TRUE(expect.Saw(c.assertion)) << c.handle;
    }
    EXPECT_TRUE(m.EndEdit(*m_ctx));
    EXPECT_EQ(Items(list.Id()), (std::vector<u16>{4, 21, 20}));
    m.DisposeGraphics(*m_device);
    m_device->ReleaseResourceList(bound);
}

TEST_F(MaterialTest, MisusedEditsAreReportedAndWriteNothing) {
    Material m("paint", {}, *m_technique, nullptr);
    const s32 tint = m.FindConstant(*m_device, "tint");
    const ConstantBufferId id = m.ConstantBuffers()[0]->Id();
    const std::vector<float> defaults = Defaults(*m_surface);
    {
        test::ExpectAssertions expect;
        m.SetFloat(tint, 5);
        EXPECT_TRUE(expect.Saw("Not inside a BeginEdit/EndEdit pair?"));
    }
    m.BeginEdit(*m_ctx);
    struct Case {
        s32 handle;
        const char* assertion;
    } cases[] = {
        {-1, "data >= 0"},                // an unknown name's handle
        {Material::Combine(0, 3), "cb"},  // no own buffer at slot 3
        {Material::Combine(9, 2), "SetFloats called on invalid member"},
    };
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        m.SetFloat(c.handle, 5);
        EXPECT_TRUE(expect.Saw(c.assertion)) << c.handle;
    }
    {
        test::ExpectAssertions expect;
        // Edits don't nest. The second BeginEdit is reported and the first one stays in force with
        // its context.
        m.BeginEdit(*m_ctx);
        EXPECT_TRUE(expect.Saw("!m_ctx"));
    }
    EXPECT_TRUE(m.IsEditing()) << "the open edit stays";
    // An edit must end on the context it began on. With another one EndEdit reports the mismatch,
    // returns false and leaves the edit open, so the right context can still end it.
    gx::GpuContext* other = m_device->AcquireDeferredContext();
    {
        test::ExpectAssertions expect;
        EXPECT_FALSE(m.EndEdit(*other));
        EXPECT_TRUE(expect.Saw("m_ctx == &ctx"));
        EXPECT_TRUE(m.IsEditing());
    }
    // Gives up the deferred context, which was needed only as a wrong argument.
    m_device->AbortContext(*other);
    EXPECT_TRUE(m.EndEdit(*m_ctx));
    EXPECT_EQ(Cpu(id), defaults);
    {
        test::ExpectAssertions expect;
        // After a successful end no context is remembered, so even the right one no longer
        // matches.
        EXPECT_FALSE(m.EndEdit(*m_ctx)) << "no edit to end";
        EXPECT_TRUE(expect.Saw("m_ctx == &ctx"));
    }
    m.DisposeGraphics(*m_device);
}

TEST_F(MaterialTest, WriteStateBindsTheOwnCopiesBySlot) {
    const ConstantBufferId source = NewBuffer(Iota(kSurfaceBytes / 4, 0));
    Material m("paint", {}, *m_technique, Binding(source, 2));
    // Looked up before "tint", so "fade" at slot 5 becomes buffer 0 and "tint" at slot 2 becomes
    // buffer 1; the checks below use that order.
    ASSERT_GE(m.FindConstant(*m_device, "fade"), 0);
    ASSERT_GE(m.FindConstant(*m_device, "tint"), 0);
    ASSERT_GE(m.FindResource(*m_device, "albedo"), 0);

    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    // Writes the material's own copies into a writer that the caller has begun and must end.
    m.WriteState(w);
    const gx::StateGroup* g = w.End();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gx::GetCBuffer(*g, 5), m.ConstantBuffers()[0]->Id().Value());
    EXPECT_EQ(gx::GetCBuffer(*g, 2), m.ConstantBuffers()[1]->Id().Value());
    // The state group given to the material binds the source at this same slot, so the written
    // state must carry the copy for edits to be seen.
    EXPECT_NE(gx::GetCBuffer(*g, 2), source.Value()) << "the own copy overrides the pack's";
    EXPECT_EQ(gx::GetResList(*g, 1), m.ResourceLists()[0]->Id().Value());
    m.DisposeGraphics(*m_device);
    m_device->ReleaseConstantBuffer(source);
}

TEST_F(MaterialTest, DestroyingWithoutDisposingOrMidEditIsReported) {
    ConstantBufferId cbuffer;
    ResourceListId list;
    {
        test::ExpectAssertions expect;
        {
            Material m("paint", {}, *m_technique, nullptr);
            m.FindConstant(*m_device, "tint");
            m.FindResource(*m_device, "albedo");
            // The ids are saved while the material exists, because after its destruction nothing
            // else could release them.
            cbuffer = m.ConstantBuffers()[0]->Id();
            list = m.ResourceLists()[0]->Id();
        }
        EXPECT_TRUE(expect.Saw("Must call `Material::DisposeGraphics` before being destructed"));
        EXPECT_TRUE(expect.Saw("p == T(0)")) << "the copies' ids leak, reported";
    }
    m_device->ReleaseConstantBuffer(cbuffer);
    m_device->ReleaseResourceList(list);

    // Declared outside the block so that it catches both reports: one from DisposeGraphics during
    // the edit and one from the destructor, which still finds the edit open.
    test::ExpectAssertions expect;
    {
        Material m("paint", {}, *m_technique, nullptr);
        m.BeginEdit(*m_ctx);
        m.DisposeGraphics(*m_device);
        EXPECT_TRUE(expect.Saw("Destroyed mid edit?"));
    }
    EXPECT_TRUE(expect.Saw("Destructed mid edit?"));
    // Nothing was looked up, so there are no copies left and the reminder to dispose must stay
    // silent.
    EXPECT_FALSE(expect.Saw("Must call `Material::DisposeGraphics` before being destructed"));
}

TEST_F(MaterialTest, GetResListFindsTheListBoundAtASlot) {
    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    // The ids are plain numbers that need no live object here, because the group is only read back
    // and never submitted.
    w.SetResourceList(0, ResourceListId(3));
    w.SetResourceList(7, ResourceListId(9));
    w.SetResourceList(4, TextureId(2));
    w.SetConstantBuffer(1, ConstantBufferId(5));
    const gx::StateGroup* g = w.End();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gx::GetResList(*g, 0), 3);
    // A list slot can also hold one texture directly. Its id is stored with 0x4000 set, so texture
    // 2 reads as 0x4002 and can't be taken for list 2.
    EXPECT_EQ(gx::GetResList(*g, 4), 0x4002) << "a single texture's encoding";
    EXPECT_EQ(gx::GetResList(*g, 7), 9);
    // Slots 1 and 5 are gaps between bound slots, and 8 and 200 lie above the highest one. All of
    // them must read as 0 and not as a neighbour's list.
    for (u32 unbound : {1u, 5u, 8u, 200u}) EXPECT_EQ(gx::GetResList(*g, unbound), 0) << unbound;
    EXPECT_EQ(gx::GetResList(*Binding(ConstantBufferId(5), 1), 0), 0) << "no lists at all";
}

// ---------------------------------------------------------------------------
// MaterialChangeList

using MaterialChangeListTest = MaterialFixture;

TEST_F(MaterialChangeListTest, ApplyBracketsEachMaterialOnceAndWritesAllItsCommands) {
    Material a("a", {}, *m_technique, nullptr);
    Material b("b", {}, *m_technique, nullptr);
    const s32 tintA = a.FindConstant(*m_device, "tint");
    const s32 glossA = a.FindConstant(*m_device, "gloss");
    const s32 fadeB = b.FindConstant(*m_device, "fade");

    MaterialChangeList list(16, 4);
    list.SetFloat3(&a, tintA, 1, 2, 3);
    list.SetFloat(&b, fadeB, 7);
    // The commands for a are split by one for b, so a plain walk in this order would open and
    // close a twice.
    list.SetFloat(&a, glossA, 9);
    ASSERT_EQ(list.Commands().Size(), 3u);
    // An offset counts the floats stored before the command: 3 for the first write, then 1 for the
    // second, which gives 0, 3 and 4 and five floats in all.
    EXPECT_EQ(list.Commands()[1].offset, 3u);
    EXPECT_EQ(list.Commands()[2].offset, 4u);
    EXPECT_EQ(list.Floats().Size(), 5u);

    // A second bracket of one material would be reported ("!m_ctx",
    // "m_ctx == &ctx") and fail the test.
    d3d11shim::ClearJournal();
    list.Apply(*m_ctx);
    EXPECT_FALSE(a.IsEditing() || b.IsEditing());
    EXPECT_EQ(JournalCount("Map"), 2) << "one upload per material";
    std::vector<float> surface = Defaults(*m_surface);
    surface[0] = 1;
    surface[1] = 2;
    surface[2] = 3;
    surface[4] = 9;
    EXPECT_EQ(Native(a.ConstantBuffers()[0]->Id()), surface);
    // "cb_fade" is 16 bytes with one default, so only its first float goes from 0.5 to 7 and the
    // other three stay zero.
    EXPECT_EQ(Native(b.ConstantBuffers()[0]->Id()), (std::vector<float>{7, 0, 0, 0}));

    ASSERT_EQ(list.Commands().Size(), 3u) << "the commands stay";
    // Apply leaves the commands ordered by material address, which puts those of one material side
    // by side. Each command keeps its offset, so reordering doesn't separate it from its floats.
    for (u32 i = 1; i < 3; ++i) EXPECT_LE(list.Commands()[i - 1].material, list.Commands()[i].material);
    list.Apply(*m_ctx);  // again, as the next frame would
    EXPECT_EQ(Native(a.ConstantBuffers()[0]->Id()), surface);

    MaterialChangeList copy(list);
    EXPECT_EQ(copy.Commands().Size(), 3u);
    EXPECT_EQ(copy.Floats().Size(), 5u);
    list.Clear();
    EXPECT_EQ(list.Commands().Size() + list.Floats().Size(), 0u);
    // Applying a list without commands must be harmless.
    list.Apply(*m_ctx);
    a.DisposeGraphics(*m_device);
    b.DisposeGraphics(*m_device);
}

TEST_F(MaterialChangeListTest, CommandsWithoutAMaterialAreSkippedAndLoggedOnce) {
    Material a("a", {}, *m_technique, nullptr);
    const s32 fade = a.FindConstant(*m_device, "fade");
    MaterialChangeList list;
    list.SetFloat(nullptr, fade, 1);
    list.SetFloat(&a, fade, 3);
    list.SetFloat3(nullptr, fade, 5, 6, 7);

    test::LogCapture log;
    list.Apply(*m_ctx);
    // The command with a material still takes effect although it stands between two that are
    // skipped.
    EXPECT_EQ(Native(a.ConstantBuffers()[0]->Id()), (std::vector<float>{3, 0, 0, 0}));
    EXPECT_EQ(log.Count("Apply skipped 2 command(s) without a material"), 1);
    list.Apply(*m_ctx);
    EXPECT_EQ(log.Count("without a material"), 1) << "once per list";

    MaterialChangeList onlyMissing;
    // The handle is invalid too, but without a material it is never used, so no assertion follows.
    onlyMissing.SetFloat(nullptr, -1, 1);
    onlyMissing.Apply(*m_ctx);
    // The log-once state belongs to the list, so a second list adds a line of its own.
    EXPECT_EQ(log.Count("without a material"), 2);
    a.DisposeGraphics(*m_device);
}

// ---------------------------------------------------------------------------
// The dissolve record

TEST(ClippingPlanes, DefaultsLieAtTheirOffsetsAndCopiesTakeEverything) {
    const CB_ClippingPlanes planes;
    const u8* bytes = reinterpret_cast<const u8*>(&planes);
    // The record's ten tuning values lie back to back from byte 144, so they end at 184: value 9,
    // the 4.0, is at 144 + 36 = 180.
    const float tuning[10] = {3.0f, 1.5f, 2.0f, 0.5f, 3.0f, 0.25f, 0.25f, 0.25f, 1.0f, 4.0f};
    for (u32 i = 0; i < 10; ++i) {
        float v;
        std::memcpy(&v, bytes + 144 + 4 * i, 4);
        EXPECT_EQ(v, tuning[i]) << "offset " << 144 + 4 * i;
    }
    // Everything around the tuning values must be zero, including the last 8 of the 192 bytes, so
    // no unset memory is left in the record.
    for (u32 i = 0; i < 192; ++i) {
        if (i < 144 || i >= 184) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    }

    CB_ClippingPlanes other;
    // One value is set in several parts of the record, so a copy that missed one of them would
    // differ. The comparison is by bytes and covers any padding as well.
    other.planes[5][3] = 8;
    other.numPlanes = 2;
    other.viewFade[7] = 0.5f;
    other.cameraDistance = 12;
    CB_ClippingPlanes copy;
    copy = other;
    EXPECT_EQ(std::memcmp(&copy, &other, sizeof(copy)), 0);
}

// ---------------------------------------------------------------------------
// Ending a writer that was never begun

class StateGroupWriterEndTest : public test::SampleFormatsFixture {
protected:
    void TearDown() override {
        // The device is null when SetUp failed before creating it, and D11() must not be used
        // then.
        if (m_device) D11().m_streams.Release(0);
        GxFixture::TearDown();
    }
};

TEST_F(StateGroupWriterEndTest, AWriterNeverBegunEndsWithNoGroup) {
    gx::StateGroupWriter w;
    test::ExpectAssertions expect;
    // The writer has no device before Begin, so End reports that and returns null, which callers
    // have to expect.
    EXPECT_EQ(w.End(), nullptr);
    EXPECT_TRUE(expect.Saw("m_gpu"));
    EXPECT_EQ(expect.Count(), 1);

    // Ended once, it is not begun either.
    w.Begin(*m_device, &GetScope());
    w.SetConstantBuffer(0, ConstantBufferId(1));
    EXPECT_NE(w.End(), nullptr);
    // End also forgets the device, so a writer needs a new Begin for each group. This second End
    // adds one more assertion to the one above, which makes two.
    EXPECT_EQ(w.End(), nullptr);
    EXPECT_EQ(expect.Count(), 2);
}

}  // namespace
}  // namespace tavik
