// Shader packs written by the content tool, loaded into the device's pool:
// permutation choice, technique and program ids, name lookups, release,
// damaged packs, and a load through an asset scope.
#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "core/asset_test_support.h"
#include "gx/gx_fixture.h"
#include "gx/shader_pack_check.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using content::ShaderPackBlobs;
using content::ShaderPackSource;
using gx::ShaderPackInfo;

// A pack of two graphics program sets' worth of stages, three permutations
// of one pass, constant buffers with variables up to their last byte,
// resource lists, options, tags and a compute technique. Its technique
// groups name no technique, so they need no other part of the device.
ShaderPackSource MakeSource(const std::string& name = "test.fxp", u32 extraTechniques = 0) {
    ShaderPackSource s;
    s.name = name;
    // The position in each of these lists is the program index that the sets below name: two pixel
    // programs, one vertex program with a single input, one compute program. The release test
    // counts these four as live shaders.
    s.programs[0] = {{}, {}};  // pixel
    content::ProgramSource vertex;
    vertex.inputs = {{"POSITION", 0, d3d11shim::ComponentType::Float, 3}};
    s.programs[1] = {vertex};
    s.programs[5] = {{}};  // compute
    // The sets differ in their pixel program and its masks; `lists` fills the resource-list and
    // the sampler mask alike. They share vertex program 0 with constant buffer slot 0.
    auto set = [](const char* n, s32 pixel, u16 cbs, u8 lists) {
        content::ShaderBindingSource b;
        b.name = n;
        b.vertexFormat = "pos3";
        b.stages[0].program = pixel;
        b.stages[0].cbufferMask = cbs;
        b.stages[0].resListMask = lists;
        b.stages[0].samplerMask = lists;
        b.stages[1].program = 0;
        b.stages[1].cbufferMask = 1;
        return b;
    };
    // Permutations name these sets by position, 0 to 2. "textured" and "textured_fog" share pixel
    // program 1 and differ in their constant buffer mask, 1 against 3, so three sets need no third
    // pixel program.
    s.graphicsPrograms = {set("plain", 0, 1, 0), set("textured", 1, 1, 1), set("textured_fog", 1, 3, 1)};
    content::ComputeBindingSource c;
    c.name = "clear_target";
    c.program = 0;
    c.cbufferMask = 2;
    c.rwResListMask = 1;
    c.samplerMask = 4;
    c.resListMask = 2;
    s.computePrograms = {c};

    content::TechniqueSource opaque;
    opaque.name = "opaque";
    // A permutation is a feature mask and a program set index. "main" has an entry for no
    // features, which gives it a fallback; "strict" has just 0b01 and so finds nothing for value
    // 0.
    opaque.passes = {{"main", {{0b00, 0}, {0b01, 1}, {0b11, 2}}}, {"strict", {{0b01, 1}}}};
    opaque.cbuffers = {{"cb_object", 0, 0, {{"world", 0, 64, 1, 4}, {"tint", 64, 16, 1, 3}}}};
    opaque.resourceLists = {{"material", 0, {{"albedo", 0}, {"normal", 1}}}};
    // The numbers after an option's name are its mask, shift, lowest and highest value: "fog"
    // takes 0 or 1 and puts it in bit 1.
    opaque.options = {{"textured", 1, 0, 0, 1}, {"fog", 2, 1, 0, 1}};
    opaque.tags = {{"SoftAlpha", "0"}, {"queue", "opaque"}};
    opaque.state.cbuffers = {{0, 0}};
    content::TechniqueSource sky;
    sky.name = "sky";
    sky.passes = {{"main", {{0, 0}}}};
    // Bit 2 is set and bit 3 is covered by the mask but clear, so a test can tell the value from
    // the mask when it reads the group back.
    sky.state.optionValue = 4;
    sky.state.optionMask = 12;
    s.graphicsTechniques = {opaque, sky};
    // Extra techniques use program set 0 and nothing else, so a test can raise the technique count
    // without new programs or buffers.
    for (u32 i = 0; i < extraTechniques; ++i) {
        content::TechniqueSource t;
        t.name = "extra" + std::to_string(i);
        t.passes = {{"main", {{0, 0}}}};
        s.graphicsTechniques.push_back(t);
    }
    content::TechniqueSource clear;
    clear.name = "clear";
    clear.passes = {{"main", {{0, 0}}}};
    clear.cbuffers = {{"cb_clear", 1, 1, {{"color", 0, 16, 1, 3}}}};
    clear.rwResourceLists = {{"target", 0, {{"target", 0}}}};
    s.computeTechniques = {clear};
    // The sizes match the variables to the byte: "tint" ends at 64 + 16 = 80 in buffer 0, "color"
    // at 0 + 16 = 16 in buffer 1. Adding or growing a variable means growing its buffer here too.
    s.constantBuffers = {{80, 0x4 | 0x8, {1, 0, 0, 0}}, {16, 0x4 | 0x8, {1, 4}}};
    return s;
}

// A failed build is recorded with EXPECT because ASSERT can't be used in a function that returns a
// value; the caller then goes on with whatever the blobs hold.
ShaderPackBlobs Build(const ShaderPackSource& source) {
    ShaderPackBlobs out;
    std::string error;
    EXPECT_TRUE(content::BuildShaderPack(source, out, error)) << error;
    return out;
}

// Loads packs straight into the device's pool and keeps count of what they leave behind. Slots
// taken through Acquire() are given back at tear-down; packs loaded through a PackScope are not
// listed in m_acquired and leave with their scope.
class ShaderPackTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        // Both counts are taken once the device exists, so whatever it made for itself is part of
        // the baseline and a difference later on comes from packs.
        m_shadersBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader);
        m_idsBefore = m_device->NumLiveIds();
    }
    void TearDown() override {
        // Pool() goes through m_device, so the slots are released before the base fixture tears
        // down. If SetUp() stopped at a null device the list is empty and the pool isn't touched.
        for (s32 slot : m_acquired) Pool().Release(slot);
        GxFixture::TearDown();
    }
    gx::ShaderPackPool& Pool() { return m_device->GetShaderPackPool(); }
    // Blob 0 is rewritten in place and must outlive the slot: each load has
    // its own copy.
    s32 Acquire(const ShaderPackBlobs& pack, const char* name = "test.fxp", u32 numBlobs = 2) {
        // The copies stay until the fixture goes, even after Release(). back() is the blob of the
        // latest load, also when that load was refused; the damage test compares it afterwards.
        m_blobs.push_back(std::make_unique<std::vector<u8>>(pack.reflection));
        // One buffer serves all loads and the next Acquire() overwrites it, so an earlier slot
        // must not depend on its code blob.
        m_code = pack.code;
        void* blobs[2] = {m_blobs.back()->data(), m_code.data()};
        const u32 sizes[2] = {u32(pack.reflection.size()), u32(pack.code.size())};
        const s32 slot = Pool().Acquire(numBlobs, blobs, sizes, name);
        // A refused load gives -1, which must not reach Release() at tear-down.
        if (slot >= 0) m_acquired.push_back(slot);
        return slot;
    }
    void Release(s32 slot) {
        Pool().Release(slot);
        // Slot numbers are used again, so a released one has to leave the list at once: otherwise
        // tear-down would release it twice, or release a later pack's slot.
        std::erase(m_acquired, slot);
    }
    // The slot must hold a pack, since the pool's pointer is dereferenced unchecked. Tests assert
    // on the slot first.
    const ShaderPackInfo& Info(s32 slot) { return *Pool().Info(slot); }

    // One worker, a loader the test completes by hand, and a scope.
    struct PackScope {
        explicit PackScope(Scope& owner)
            : asWorker(workers.Use(0)), root(AssetRoot::New(owner, nullptr, 64, 4)) {
            // The sink has to be in place before the first load, so that requests wait in `loader`
            // until the test completes them.
            internal::SetAssetRequestSinkForTest(*root, &loader.sink);
            scope = owner.New<AssetScope>(owner, TaskSection::FromMask(1), *root, "packs");
        }
        // The tuple holds references, so the names a test binds to it are the members themselves
        // and last no longer than the PackScope.
        auto Parts() { return std::tie(workers, loader, *scope); }

        // Declared before asWorker, which is initialised from it: members are built in declaration
        // order and destroyed in reverse, so the worker binding ends before the workers do.
        test::FakeWorkers workers{1};
        std::unique_ptr<test::AsWorker> asWorker;
        test::FakeLoader loader;
        AssetRoot* root;
        AssetScope* scope = nullptr;
    };
    // Expects an empty pool and the baseline counts, so it fits tests whose packs all came through
    // this scope; a slot still held from Acquire() would fail it.
    void ExpectAllReleased(PackScope& packs) {
        EXPECT_TRUE(test::ReleaseAll(*packs.scope, packs.workers));
        EXPECT_EQ(Pool().NumPacks(), 0u);
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore);
        EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
    }

    std::vector<std::unique_ptr<std::vector<u8>>> m_blobs;
    std::vector<u8> m_code;
    std::vector<s32> m_acquired;
    long m_shadersBefore = 0;
    u32 m_idsBefore = 0;
};

TEST_F(ShaderPackTest, APassChoosesItsMostSpecificMatchingPermutation) {
    const s32 slot = Acquire(Build(MakeSource()));
    ASSERT_EQ(slot, 0);
    const ShaderPackInfo& pack = Info(slot);
    const s32 opaque = pack.GraphicsTechniqueIndex("opaque");
    ASSERT_GE(opaque, 0);
    // Takes the hash of the pack's name and the technique's index. The index is looked up by name
    // because techniques are stored by name hash, not in the order MakeSource() lists them.
    const gx::GraphicsTechniqueId technique(m_device->GetTechnqiue(Fnv32a("test.fxp"), u32(opaque)).Value());

    // Stored by falling feature count: {0b11, 0b01, 0b00}.
    struct Case {
        // The expected results follow one rule: the first stored permutation whose bits are all in
        // `value` wins. 0b111 contains 0b11 and takes set 2. 0b10 lacks bit 0, which rules out
        // 0b11 and 0b01, and falls to 0b00, set 0. 0b100 names a feature no permutation has and
        // gives set 0 as well. In pass 1, 0b101 still contains 0b01 and takes set 1. Pass 2
        // doesn't exist.
        u32 value;
        u32 pass;
        s32 programs;  // -1: none
    } cases[] = {
        {0b01, 0, 1}, {0b111, 0, 2}, {0, 0, 0}, {0b10, 0, 0}, {0b100, 0, 0}, {0, 1, -1}, {0b101, 1, 1}, {0, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " pass " << c.pass);
        EXPECT_EQ(pack.SelectGraphicsProgramsIndex(u32(opaque), c.pass, c.value), c.programs);
        // Filled with values the pack doesn't contain, so an output that the call leaves unwritten
        // fails the comparisons below.
        u16 cbs = 0xFFFF;
        u8 lists = 0xFF, samplers = 0xFF;
        u32 format = 0;
        test::LogCapture log;
        // The second word also has bit 0x100, which is clear in the first. A feature named but
        // switched off must not change the choice made by SelectGraphicsProgramsIndex() above.
        const gx::ShaderProgramsId id = m_device->GetGraphicsProgram(technique, c.pass, {c.value, c.value | 0x100},
                                                                     &cbs, &lists, &samplers, &format);
        if (c.programs < 0) {
            EXPECT_FALSE(id.IsValid());
            EXPECT_EQ(log.Count("Could not find program for technique opaque / Pass"), 1);
            continue;
        }
        ASSERT_TRUE(id.IsValid());
        const gx::ShaderBinding* binding = m_device->GetShaderBinding(id);
        ASSERT_NE(binding, nullptr);
        // The id leads to the pack's own array element, not to a copy, so pointer equality also
        // proves that the right set was chosen.
        EXPECT_EQ(binding, pack.shaderBindings.Get()->Items() + c.programs);
        EXPECT_EQ(cbs, binding->allCbSlotsValid);
        EXPECT_EQ(lists, binding->allResListSlotsValid);
        EXPECT_EQ(samplers, binding->allSamplerSlotsValid);
        EXPECT_EQ(format, Fnv32a("pos3"));
        EXPECT_NE(binding->Program<void>(gx::ShaderStage::Vertex), nullptr);
    }
    test::LogCapture log;
    // A pass index out of range is logged as invalid with 0 permutations. The outputs are optional
    // on this path: all four are null.
    EXPECT_FALSE(m_device->GetGraphicsProgram(technique, 7, {}, nullptr, nullptr, nullptr, nullptr).IsValid());
    EXPECT_TRUE(log.Has("Could not find program for technique opaque / Pass Invalid(7) out of 0 permutations"));

    // The compute program and its masks.
    const gx::ComputeTechniqueId compute(m_device->GetTechnqiue(Fnv32a("test.fxp"), 0x80000000u).Value() &
                                         ~gx::ShaderTechniqueId::isCompute);
    u16 cbs = 0;
    u8 lists = 0, samplers = 0, rw = 0;
    const gx::ShaderProgramsId id = m_device->GetComputeProgram(compute, 0, {}, &cbs, &lists, &samplers, &rw);
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(cbs, 2);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(samplers, 4);
    EXPECT_EQ(rw, 1);
    ASSERT_NE(m_device->GetComputeBinding(id), nullptr);
    EXPECT_NE(m_device->GetComputeBinding(id)->Program<void>(), nullptr);
}

// An id is the pack slot shifted left by 13 bits plus the index plus one, so zero can mean "no
// id". Technique 5 of slot 2 is 2 * 0x2000 + 6 = 0x4006. Compute techniques add bit 31.
TEST_F(ShaderPackTest, TechniqueAndProgramIdsCarryTheirPackSlot) {
    std::vector<s32> slots;
    // Four extra techniques make six graphics techniques in each pack, so index 5, used below, is
    // the last one.
    for (const char* name : {"a.fxp", "b.fxp", "c.fxp"}) slots.push_back(Acquire(Build(MakeSource(name, 4)), name));
    ASSERT_EQ(slots, (std::vector<s32>{0, 1, 2}));
    EXPECT_EQ(m_device->GetTechnqiue(Fnv32a("a.fxp"), 0).Value(), 1u);
    EXPECT_EQ(m_device->GetTechnqiue(Fnv32a("a.fxp"), 0x80000000u).Value(), 0x80000001u);
    EXPECT_EQ(m_device->GetTechnqiue(Fnv32a("c.fxp"), 5).Value(), 0x4006u);
    {
        test::ExpectAssertions expected;
        EXPECT_EQ(m_device->GetTechnqiue(Fnv32a("absent.fxp"), 0).Value(), 0u) << "an unknown pack gives no id";
        // 8192 is 2^13 and doesn't fit beside the slot bits; it must be refused rather than run
        // into the next slot's ids.
        EXPECT_EQ(m_device->GetTechnqiue(Fnv32a("a.fxp"), 8192).Value(), 0u);
        EXPECT_EQ(expected.Count(), 2);
    }

    const gx::ShaderTechniqueId compute(0x80000001u);
    EXPECT_TRUE(compute.IsCompute());
    EXPECT_EQ(gx::ComputeTechniqueId(compute).Value(), 1u);
    // Going back to the general id restores bit 31, so the kind survives the round trip.
    EXPECT_EQ(gx::ShaderTechniqueId(gx::ComputeTechniqueId(1)).Value(), 0x80000001u);
    {
        test::ExpectAssertions expected;
        EXPECT_FALSE(gx::GraphicsTechniqueId(compute).IsValid()) << "the wrong kind gives no id";
        EXPECT_FALSE(gx::ShaderTechniqueId(gx::ComputeTechniqueId(0x80000001u)).IsValid());
        EXPECT_TRUE(expected.Saw("!IsCompute()"));
    }

    u32 pack = 9, programs = 9;
    // Program set ids use the same layout without a compute bit: 2 * 0x2000 + 4 + 1 = 0x4005.
    const gx::ShaderProgramsId id = internal::MergeShaderProgramsId(2, 4);
    EXPECT_EQ(id.Value(), 0x4005);
    ASSERT_TRUE(internal::SplitShaderProgramsId(id, &pack, &programs));
    EXPECT_EQ(pack, 2u);
    EXPECT_EQ(programs, 4u);
    test::ExpectAssertions expected;
    // The limits of both parts: slots end at 3, and index 0x1FFF plus one would carry into the
    // slot bits. 0x2000 names slot 1 but has zero in its low 13 bits, which means no program set.
    EXPECT_FALSE(internal::MergeShaderProgramsId(4, 0).IsValid());
    EXPECT_FALSE(internal::MergeShaderProgramsId(0, 0x1FFF).IsValid());
    EXPECT_FALSE(internal::SplitShaderProgramsId(gx::ShaderProgramsId(0x2000), &pack, &programs));
    EXPECT_EQ(m_device->GetShaderBinding(gx::ShaderProgramsId(0x6001)), nullptr) << "slot 3 holds no pack";
    // 0x0004 is slot 0, index 3. The id is well formed, but the pack has sets 0 to 2, so the
    // lookup itself has to check the count.
    EXPECT_EQ(m_device->GetShaderBinding(gx::ShaderProgramsId(0x0004)), nullptr) << "past the program sets";
}

TEST_F(ShaderPackTest, NamesAreFoundByHashAndAbsentNamesAreNot) {
    const s32 slot = Acquire(Build(MakeSource("test.fxp", 6)));
    ASSERT_GE(slot, 0);
    const ShaderPackInfo& pack = Info(slot);
    // "opaque", "sky" and the six extras.
    ASSERT_EQ(pack.numGraphicsTechniques, 8u);
    u32 lowest = ~0u, highest = 0;
    for (u32 i = 0; i < pack.numGraphicsTechniques; ++i) {
        const char* name = pack.GraphicsTechniqueName(i);
        EXPECT_EQ(pack.GraphicsTechniqueIndex(name), s32(i)) << name;
        lowest = std::min(lowest, Fnv32a(name));
        highest = std::max(highest, Fnv32a(name));
    }
    // Absent names whose hashes fall inside and above the stored range.
    std::string inside, above;
    // Techniques are stored by name hash. An absent hash inside the range must end the search
    // between two entries, one above it at the end of the table; the names are searched for so
    // that both cases hold whatever the stored names are.
    for (u32 i = 0; inside.empty() || above.empty(); ++i) {
        const std::string n = "absent" + std::to_string(i);
        const u32 h = Fnv32a(n.c_str());
        if (h > lowest && h < highest && inside.empty()) inside = n;
        if (h > highest && above.empty()) above = n;
    }
    EXPECT_EQ(pack.GraphicsTechniqueIndex(inside.c_str()), -1);
    EXPECT_EQ(pack.GraphicsTechniqueIndex(above.c_str()), -1);
    EXPECT_EQ(pack.ComputeTechniqueIndex("clear"), 0);
    EXPECT_EQ(pack.ComputeTechniqueIndex("opaque"), -1);

    const gx::Technique& opaque = *pack.GraphicsTechniques(u32(pack.GraphicsTechniqueIndex("opaque")));
    const auto tint = opaque.FindVariable("tint", Fnv32a("tint"));
    ASSERT_NE(tint.variable, nullptr);
    EXPECT_EQ(tint.variable->offset, 64);
    EXPECT_EQ(tint.variable->End(), 80u) << "a variable may end at its buffer's last byte";
    EXPECT_EQ(std::string(tint.cbuffer->name.Chars()), "cb_object");
    // The id comes from the loaded pack, not from the file, where a non-zero id is refused. Its
    // size shows that it was set to the right buffer.
    EXPECT_EQ(m_device->GetConstantBufferSize(ConstantBufferId(tint.cbuffer->id)), 80u);
    EXPECT_EQ(opaque.FindVariable("absent", Fnv32a("absent")).variable, nullptr);
    const auto normal = opaque.FindTexture("normal", Fnv32a("normal"));
    ASSERT_NE(normal.texture, nullptr);
    EXPECT_EQ(normal.texture->offset, 1);
    EXPECT_EQ(normal.resList, opaque.FindResourceList("material"));
    EXPECT_EQ(opaque.FindTexture("absent", Fnv32a("absent")).resList, nullptr);
    EXPECT_NE(opaque.FindCBuffer("cb_object"), nullptr);
    EXPECT_EQ(opaque.FindCBuffer("cb_other"), nullptr);
    EXPECT_STREQ(opaque.Tag("SoftAlpha"), "0");
    EXPECT_STREQ(opaque.Tag("queue"), "opaque");
    EXPECT_EQ(opaque.Tag("absent"), nullptr);
    EXPECT_EQ(pack.GraphicsTechniques(u32(pack.GraphicsTechniqueIndex("sky")))->Tag("SoftAlpha"), nullptr)
        << "a technique without tags";

    // Options: clamped, shifted, masked.
    gx::OptionMask options;
    // 5 is clamped to the highest value 1, shifted left by 1 to give 2, and kept by mask 2.
    opaque.FindOption("fog")->Apply(5, options);
    EXPECT_EQ(options.value, 2u);
    EXPECT_EQ(options.mask, 2u);

    // Each technique has its group.
    const gx::StateGroup* sky = pack.GraphicsTechniqueState(u32(pack.GraphicsTechniqueIndex("sky")));
    ASSERT_NE(sky, nullptr);
    u32 value = 0, mask = 0;
    ASSERT_TRUE(sky->GetOptions(&value, &mask));
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(mask, 12u);
    EXPECT_NE(pack.ComputeTechniqueState(0), nullptr);

    // Covers the two lookups below, which return null for an index one past the end and for an
    // absent resource list. The number of assertions isn't checked.
    test::ExpectAssertions expected;
    EXPECT_EQ(pack.GraphicsTechniques(pack.numGraphicsTechniques), nullptr);
    EXPECT_EQ(opaque.FindResourceList("absent"), nullptr);
}

TEST_F(ShaderPackTest, NamesOfOneHashAreEachFound) {
    // The colliding pairs are proved at compile time. A change to the hash function stops the
    // build here instead of leaving a test that no longer has any collision.
    static_assert(Fnv32a("costarring") == Fnv32a("liquid") && Fnv32a("declinate") == Fnv32a("macallums"));
    ShaderPackSource source = MakeSource();
    for (const char* name : {"liquid", "costarring"}) {
        content::TechniqueSource t;
        t.name = name;
        t.passes = {{"main", {{0, 0}}}};
        // Variables and tags collide as well as technique names, so each lookup has to compare the
        // name after the hash. Matching on the hash alone would give one offset, 0 or 16, for both
        // variables.
        t.cbuffers = {{"cb_object", 0, 0, {{"macallums", 0, 16, 1, 3}, {"declinate", 16, 16, 1, 3}}}};
        t.tags = {{"liquid", "l"}, {"costarring", "c"}};
        source.graphicsTechniques.push_back(t);
    }
    const s32 slot = Acquire(Build(source));
    ASSERT_GE(slot, 0);
    const ShaderPackInfo& pack = Info(slot);
    const s32 liquid = pack.GraphicsTechniqueIndex("liquid"), costarring = pack.GraphicsTechniqueIndex("costarring");
    ASSERT_GE(liquid, 0);
    ASSERT_GE(costarring, 0);
    EXPECT_NE(liquid, costarring);
    EXPECT_STREQ(pack.GraphicsTechniqueName(u32(liquid)), "liquid");
    EXPECT_STREQ(pack.GraphicsTechniqueName(u32(costarring)), "costarring");
    const gx::Technique& t = *pack.GraphicsTechniques(u32(liquid));
    EXPECT_STREQ(t.Tag("liquid"), "l");
    EXPECT_STREQ(t.Tag("costarring"), "c");
    EXPECT_EQ(t.FindVariable("macallums", Fnv32a("macallums")).variable->offset, 0);
    EXPECT_EQ(t.FindVariable("declinate", Fnv32a("declinate")).variable->offset, 16);
}

TEST_F(ShaderPackTest, ReleaseLetsGoOfEveryProgramBufferAndGroup) {
    const ShaderPackBlobs pack = Build(MakeSource());
    // The second round loads the same source again: release must free the slot, and the counts
    // must come back to the baseline both times.
    for (int round = 0; round < 2; ++round) {
        const s32 slot = Acquire(pack);
        ASSERT_EQ(slot, 0) << "a released slot is taken again";
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore + 4)
            << "two pixel, one vertex and one compute program";
        EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore + 2) << "the pack's two constant buffers";
        Release(slot);
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore);
        EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
        EXPECT_EQ(Pool().NumPacks(), 0u);
    }
    // A full pool refuses the fifth pack and undoes what it made.
    for (int i = 0; i < 4; ++i) ASSERT_GE(Acquire(pack), 0);
    test::LogCapture log;
    EXPECT_EQ(Acquire(pack, "fifth.fxp"), -1);
    EXPECT_TRUE(log.Has("fifth.fxp: no room for another shader pack"));
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore + 16);
}

TEST_F(ShaderPackTest, APackWithOnlyGraphicsPartsLoads) {
    ShaderPackSource source = MakeSource();
    // Techniques, program sets and programs go together: a technique left behind would name a
    // missing set, and a set left behind a missing program.
    source.computeTechniques.clear();
    source.computePrograms.clear();
    source.programs[5].clear();
    const s32 slot = Acquire(Build(source));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Info(slot).numComputeTechniques, 0u);
    EXPECT_EQ(Info(slot).ComputeTechniqueIndex("clear"), -1);
}

// Positions in a written pack, read through its own offsets.
struct Layout {
    // A reference, so the blob has to outlive the Layout and must not be resized while positions
    // are read.
    const std::vector<u8>& b;
    u32 W(u64 at) const {
        // Copied out because a position in the byte vector needn't be aligned for a u32.
        u32 v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    // Offsets are signed and count from the field that holds them. A field at 0x100 holding -16
    // leads to 0xF0; the sum wraps correctly in u64.
    u64 Target(u64 field) const { return field + s32(W(field)); }
    u64 First(u64 listField) const { return Target(listField) + 4; }  // a list's first element
    // Records are 76 bytes each and start right at the target, with no count in front, which is
    // why First() isn't used; their count is in the header at 0x2C.
    u64 Technique(u32 i) const { return Target(0x30) + 76 * u64(i); }
};

TEST_F(ShaderPackTest, DamagedPacksAreRefusedBeforeAnythingIsTouched) {
    const ShaderPackBlobs good = Build(MakeSource());
    const Layout l{good.reflection};
    // The file's order depends on the two hashes, so the position of "opaque" is worked out
    // instead of fixed.
    const u64 opaque = l.Technique(Fnv32a("opaque") < Fnv32a("sky") ? 0 : 1);  // stored by name hash
    const u64 cbuffer = l.First(opaque + 16);
    const u64 variable = l.First(cbuffer + 16);
    const u64 patch = l.First(0x44);
    const u64 entries = l.First(0x3C);
    // Values for relative fields are target minus the field's own position, the inverse of
    // Target(). Where a count or index is damaged by one, the value is the first bad one: 3 for
    // two graphics techniques, 3 for program sets 0 to 2, 1 for the single compute program. These
    // values depend on MakeSource() and change with it.
    struct Case {
        const char* what;
        u64 at;  // a word of blob 0 to set; ~0: none
        u32 value;
        u32 size0 = 0;  // blob 0 cut to this size when non-zero
        u32 numBlobs = 2;
    } cases[] = {
        {"header cut short", ~0ull, 0, 83},
        {"blob cut in the middle", ~0ull, 0, u32(good.reflection.size() / 2)},
        {"program list outside the blob", 0x08, 0x7FFFFFF0},
        {"program count too large", l.Target(0x08), 0xFFFFFFFF},
        {"code record outside the code blob", l.First(0x08), u32(good.code.size())},
        {"code record past the code blob's end", l.First(0x08), u32(good.code.size()) - 2},
        {"no code blob", ~0ull, 0, 0, 1},
        {"program set's program index out of range", l.First(0x38) + 8, 7},
        {"compute program index out of range", l.First(0x28), 1},
        {"technique count too large", 0x2C, 0x7FFFFFFF},
        {"technique count one too many", 0x2C, 3},
        {"permutation of a missing program set", l.First(l.First(opaque + 12) + 12) + 4, 3},
        {"id patch pointing outside", patch, 0x80000000u},
        {"id patch pointing forward", patch, 8},
        {"id patch writing over a program slot", patch, u32(s32(l.First(0x08)) - s32(patch))},
        {"id patch from no constant buffer", patch + 4, u32(s32(l.First(0x08)) - s32(patch + 4))},
        {"technique buffer id set in the file", cbuffer + 12, 1},
        {"variable past its buffer", variable, 0x00400046},  // [70, 134) of 80 bytes
        {"constant-buffer record with a pointer", l.Target(entries), 1},
        {"constant-buffer record not aligned", entries, l.W(entries) + 4},
        {"two entries for one constant-buffer record", entries + 4, l.W(entries) - 4},
        {"option shift of 32", l.First(opaque + 56) + 12, 32},
        {"string reference outside", l.First(0x28) + 0x28, 0x7FFFFFF0},
        {"variable lookup past its buffer's variables", l.Target(opaque + 44), 0x00050000},
        {"texture lookup past its list's textures", l.Target(opaque + 52), 0x00070000},
        {"resource list slot 8", l.First(opaque + 24), 8},
        {"state block outside", 0x48, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderPackBlobs bad = good;
        if (c.at != ~0ull) {
            // Most positions are read from the blob. If the layout changes and one lands outside,
            // the test stops here instead of writing past the vector.
            ASSERT_LE(c.at + 4, bad.reflection.size());
            std::memcpy(bad.reflection.data() + c.at, &c.value, 4);
        }
        if (c.size0) bad.reflection.resize(c.size0);
        // Taken after the damage, so the comparison below is with exactly the bytes the pool was
        // handed.
        const std::vector<u8> before = bad.reflection;
        test::LogCapture log;
        test::ExpectAssertions none;
        const s32 slot = Acquire(bad, "bad.fxp", c.numBlobs);
        EXPECT_EQ(slot, -1);
        EXPECT_TRUE(log.Has("ERROR : Asset : bad.fxp")) << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_EQ(none.Count(), 0) << "outside data is not a programmer's error";
        // Loading rewrites blob 0 in place, so an unchanged blob shows that the refusal came
        // before the first write.
        EXPECT_EQ(std::memcmp(m_blobs.back()->data(), before.data(), before.size()), 0) << "the blob was changed";
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore);
        EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
        EXPECT_EQ(Pool().NumPacks(), 0u);
    }
}

TEST_F(ShaderPackTest, EveryFlippedByteLoadsOrIsRefusedAndLeaksNothing) {
    const ShaderPackBlobs good = Build(MakeSource());
    for (std::size_t i = 0; i < good.reflection.size(); ++i) {
        ShaderPackBlobs bad = good;
        // The mask isn't zero, so the byte is sure to change. Each round starts from the good pack
        // and damages one byte.
        bad.reflection[i] ^= 0xA5;
        test::ExpectAssertions any;  // a pack may be whole but name what is not there
        const s32 slot = Acquire(bad, "flipped.fxp");
        // Released at once because the pool holds four packs: without this, later packs would be
        // refused for lack of room and their damage would go untested.
        if (slot >= 0) Release(slot);
    }
    // Checked once after all rounds, so a failure here doesn't say which byte caused it.
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Shader), m_shadersBefore);
    EXPECT_EQ(m_device->NumLiveIds(), m_idsBefore);
}

TEST_F(ShaderPackTest, TheSamplePacksPassTheWholePackCheck) {
    for (const ShaderPackSource& source : content::SampleShaderPacks()) {
        SCOPED_TRACE(source.name);
        const ShaderPackBlobs pack = Build(source);
        gx::ShaderPackPlan plan{};
        test::ExpectAssertions none;
        // Runs the check alone, without loading into the pool, so no stream format named by a
        // sample has to be present.
        EXPECT_TRUE(gx::CheckShaderPack(pack.reflection.data(), u32(pack.reflection.size()), pack.code.data(),
                                        u32(pack.code.size()), source.name.c_str(), &plan));
        EXPECT_EQ(none.Count(), 0);
    }
}

TEST_F(ShaderPackTest, APackLoadsThroughAnAssetScope) {
    PackScope packs(GetScope());
    auto [workers, loader, scope] = packs.Parts();

    const ShaderPackBlobs pack = Build(MakeSource());
    const gx::ShaderPackAsset good = Pool().Load(scope, AssetName("good.fxp"));
    const gx::ShaderPackAsset bad = Pool().Load(scope, AssetName("bad.fxp"));
    const gx::ShaderPackAsset missing = Pool().Load(scope, AssetName("missing.fxp"));
    scope.Close();
    ASSERT_EQ(loader.requests.size(), 3u);
    EXPECT_STREQ(loader.requests[0]->request.factoryName, "class tavik::ShaderPackPool");
    // Finds a request by name, so the test doesn't depend on the order in which they were issued.
    // An unknown name records a failure and returns 0 to let the test carry on.
    auto request = [&](const char* name) {
        for (size_t i = 0; i < loader.requests.size(); ++i)
            if (std::string(loader.requests[i]->request.context.name) == name) return i;
        ADD_FAILURE() << "no request for " << name;
        return size_t(0);
    };
    const std::string reflection(pack.reflection.begin(), pack.reflection.end());
    const std::string code(pack.code.begin(), pack.code.end());
    test::LogCapture log;
    // Three outcomes in one scope: whole blobs, a reflection blob cut to 100 bytes, and no blobs
    // at all. The last two must fail without holding back the first.
    loader.Complete(request("good.fxp"), workers, {reflection, code});
    loader.Complete(request("bad.fxp"), workers, {reflection.substr(0, 100), code});
    loader.Complete(request("missing.fxp"), workers, {});
    EXPECT_GT(test::RoundsUntilLoaded(scope, workers), 0) << "the scope completes with failed packs in it";

    EXPECT_EQ(good.Slot(), 0);
    const ShaderPackInfo* info = good.Reflect(*m_device);
    ASSERT_NE(info, nullptr);
    // The hash is that of the name written in the pack, "test.fxp", not of the asset name
    // "good.fxp" it was loaded under.
    EXPECT_EQ(info->nameHash, Fnv32a("test.fxp"));
    EXPECT_EQ(bad.Slot(), -1) << "the failure value";
    EXPECT_EQ(missing.Slot(), -1);
    EXPECT_TRUE(log.Has("ERROR : Asset : bad.fxp"));
    EXPECT_EQ(Pool().NumPacks(), 1u);

    ExpectAllReleased(packs);
}

// A technique group names a stream format loaded beside the pack. The pack
// may complete first, so its groups wait for the scope to resolve; a format
// nobody loads is refused once then, and the pack stays without groups.
TEST_F(ShaderPackTest, TechniqueGroupsAreBuiltWhenTheScopeResolves) {
    content::StreamFormatPack formats;
    std::string error;
    ASSERT_TRUE(content::BuildStreamFormatPack(
        {{"late_pos3", 1, 0, {{"pos3", {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0, 0}}, true}}}}, formats,
        error))
        << error;
    // The loader takes blobs as strings. Building them from iterators keeps zero bytes, which a C
    // string would end at.
    auto text = [](const std::vector<u8>& v) { return std::string(v.begin(), v.end()); };
    for (const bool formatLoaded : {true, false}) {
        SCOPED_TRACE(formatLoaded ? "format beside the pack" : "format never loaded");
        PackScope packs(GetScope());
        auto [workers, loader, scope] = packs.Parts();
        ShaderPackSource source = MakeSource();
        source.vertexBindings = {{formatLoaded ? "late_pos3" : "never_loaded", 0, 0, {}}};
        // One technique's group refers to the binding, yet the checks at the end expect all groups
        // of the pack to be absent when its format is.
        source.graphicsTechniques[1].state.vertexBinding = 1;
        const ShaderPackBlobs pack = Build(source);

        const gx::ShaderPackAsset asset = Pool().Load(scope, AssetName("late.fxp"));
        if (formatLoaded) {
            ASSERT_NE(gx::LoadStreamFormats(*m_device, scope, AssetName("late.sfmt")), nullptr);
        }
        scope.Close();
        ASSERT_EQ(loader.requests.size(), formatLoaded ? 2u : 1u);
        // The requests may come in either order. With two of them, 1 - packRequest is the other
        // one; with one, that index isn't used.
        const size_t packRequest = std::string(loader.requests[0]->request.context.name) == "late.fxp" ? 0 : 1;
        test::LogCapture log;
        test::ExpectAssertions any;  // a missing format is also reported as one
        // The pack is completed before its format on purpose: it must be usable through Reflect()
        // while its groups are still waiting.
        loader.Complete(packRequest, workers, {text(pack.reflection), text(pack.code)});
        const ShaderPackInfo* info = asset.Reflect(*m_device);
        ASSERT_NE(info, nullptr);
        // Index 1 counts in stored order, so it needn't be the technique changed above; at this
        // point no technique has a group.
        EXPECT_EQ(info->GraphicsTechniqueState(1), nullptr) << "no group before the scope resolves";
        if (formatLoaded) loader.Complete(1 - packRequest, workers, {text(formats.groups), text(formats.temp)});
        EXPECT_GT(test::RoundsUntilLoaded(scope, workers), 0);

        for (u32 i = 0; i < info->numGraphicsTechniques; ++i)
            EXPECT_EQ(info->GraphicsTechniqueState(i) != nullptr, formatLoaded) << i;
        EXPECT_EQ(info->ComputeTechniqueState(0) != nullptr, formatLoaded);
        // One message for the whole pack, not one for each technique whose group is absent.
        EXPECT_EQ(log.Count("late.fxp: a technique's state group was refused"), formatLoaded ? 0 : 1);
        // Inside the loop, so the next round starts from an empty pool and the baseline counts.
        ExpectAllReleased(packs);
    }
}

}  // namespace
}  // namespace tavik
