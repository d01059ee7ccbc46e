// The ".mat" writer's whole format: texture links with their names, in-place
// constant buffers, resource lists, links by extension, the JSON keys that
// describe them, and the sources it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_asset_check.h"
#include "support/harness.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/material_pack.h"

namespace tavik {
namespace {

using namespace content;

// Builds one small valid pack description and checks the writer with it: the blob is read back
// position by position, a similar pack given as JSON is parsed and built, and broken variants must
// be refused with a given message. Full() returns its source by value, so a test can change its
// copy without touching another's. At and Follow turn blob positions into typed reads, and the
// first test walks with them from the fields of MaterialPackBlob. The refusal cases lean on the
// counts in Full(): with two textures, two constant buffers and two resource lists, index 2 is the
// first bad one.
MaterialPackSource Full() {
    MaterialPackSource p;
    p.name = "car.mat";
    p.shaderPacks = {"material.fxp"};
    p.textures = {"albedo.tex", "normal.tex"};
    p.links = {"paint.buf"};
    p.constantBuffers = {{16, 0x4 | 0x8, {0.5f}}, {48, 0x4 | 0x40, {}}};
    p.resourceLists = {{1, kNoTexture, 0}, {kNoTexture}};
    p.materials = {{"paint", "standard", 0, 0x203, {}}};
    p.materials[0].state.cbuffers = {{2, 1}};
    p.materials[0].state.resourceLists = {{0, 0}, {3, 1}};
    return p;
}

// Views the bytes at a blob position as a T without copying them. Nothing checks the range, so a
// whole T must fit between the position and the end of the vector, and the pointer is good only
// while the vector keeps its storage.
template <class T>
const T* At(const std::vector<u8>& b, u64 at) {
    return reinterpret_cast<const T*>(b.data() + at);
}
// Offsets in the blob are relative to the field that holds them: the result is the field's own
// position plus the signed 32-bit value stored there. A field at 24 holding 40 leads to 64, and a
// negative value would lead backwards.
u64 Follow(const std::vector<u8>& b, u64 field) { return u64(s64(field) + *At<s32>(b, field)); }

TEST(MaterialPackWriter, TexturesBuffersAndListsAreWrittenWhereTheRuntimeReadsThem) {
    WrittenAsset out;
    std::string error;
    ASSERT_TRUE(BuildMaterialPack(Full(), out, error)) << error;
    ASSERT_EQ(out.blobs.size(), 1u);
    const std::vector<u8>& b = out.blobs[0];
    {
        test::ExpectAssertions none;
        EXPECT_TRUE(gx::CheckMaterialPackBlob(b.data(), u32(b.size()), "car.mat"));
    }

    const u64 links = Follow(b, offsetof(gx::MaterialPackBlob, textureLinks));
    const u64 names = Follow(b, offsetof(gx::MaterialPackBlob, textureNames));
    ASSERT_EQ(*At<u32>(b, links), 2u);
    // A table starts with its 4-byte count, so the entries begin at links + 4. That address, not
    // the count's, has to fall on a multiple of 8.
    EXPECT_EQ((links + 4) % 8, 0u) << "links hold pointers once acquired";
    // Entries are 8 bytes apart, so this reads the start of the second one, which holds the hash
    // of the texture's name in the written file.
    EXPECT_EQ(*At<u32>(b, links + 4 + 8), Fnv32a("normal.tex"));
    const gx::StringOffset& second = *At<gx::StringOffset>(b, names + 4 + 8);
    EXPECT_STREQ(second.Chars(), "normal.tex");

    const u64 lists = Follow(b, offsetof(gx::MaterialPackBlob, resourceLists));
    ASSERT_EQ(*At<u32>(b, lists), 2u);
    const u64 first = Follow(b, lists + 4);
    ASSERT_EQ(*At<u32>(b, first), 3u);
    // The source list {1, kNoTexture, 0} is stored as 16-bit indices, in which the -1 for no
    // texture becomes 0xFFFF.
    EXPECT_EQ(std::vector<u16>(At<u16>(b, first + 4), At<u16>(b, first + 4) + 3), (std::vector<u16>{1, 0xFFFF, 0}));

    const u64 cbuffers = Follow(b, offsetof(gx::MaterialPackBlob, constantBuffers));
    ASSERT_EQ(*At<u32>(b, cbuffers), 2u);
    for (u32 i = 0; i < 2; ++i) {
        // After its count the table holds one 4-byte relative offset per buffer, so record 1 is
        // reached through the field at cbuffers + 8.
        const u64 record = Follow(b, cbuffers + 4 + 4 * i);
        EXPECT_EQ(record % 16, 0u);
        const auto& native = *At<gx::ConstantBufferNative>(b, record);
        EXPECT_EQ(native.buffer, nullptr);
        EXPECT_EQ(native.bytes, i == 0 ? 16u : 48u);
        EXPECT_NE(native.mapFlags & gx::UsageFlags::magicFlag_InPlaceHeader, 0u);
    }
    // The contents begin 16 bytes into the record, so a record on a 16-byte boundary keeps its
    // data on one too.
    EXPECT_EQ(*At<float>(b, Follow(b, cbuffers + 4) + 16), 0.5f);

    ASSERT_EQ(out.links.size(), 4u);
    // Links come out grouped by source field: shader packs, then textures, then the extra links,
    // whose type follows from their extension.
    const u32 types[] = {gx::kLinkTypeFxp, gx::kLinkTypeTex, gx::kLinkTypeTex, gx::kLinkTypeBuf};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(out.links[i].linkType, types[i]) << out.links[i].name;
}

TEST(MaterialPackWriter, TheJsonFormDescribesTexturesBuffersListsAndLinks) {
    const char* json = R"({"materialPack": {"name": "car.mat", "shaderPacks": ["material.fxp"],
      "textures": ["albedo.tex"], "links": ["paint.buf", "wheel.mdl"],
      "constantBuffers": [{"size": 32, "usage": 12, "data": [1, 2]}],
      "resourceLists": [[0, -1]],
      "materials": [{"name": "paint", "technique": "standard", "passMask": 3,
                     "state": {"cbuffers": [{"slot": 2, "index": 0}], "resourceLists": [{"slot": 0, "index": 0}]}},
                    {"name": "paint", "technique": "standard_alpha", "passMask": 3}]}})";
    ModelDescription d;
    std::string error;
    ASSERT_TRUE(ParseModelJson(json, d, error)) << error;
    ASSERT_TRUE(d.materialPack.has_value());
    const MaterialPackSource& p = *d.materialPack;
    EXPECT_EQ(p.textures, std::vector<std::string>{"albedo.tex"});
    EXPECT_EQ(p.links, (std::vector<std::string>{"paint.buf", "wheel.mdl"}));
    ASSERT_EQ(p.constantBuffers.size(), 1u);
    EXPECT_EQ(p.constantBuffers[0].size, 32u);
    EXPECT_EQ(p.constantBuffers[0].data, (std::vector<float>{1, 2}));
    EXPECT_EQ(p.resourceLists, (std::vector<std::vector<s32>>{{0, kNoTexture}}));
    std::vector<WrittenAsset> assets;
    ASSERT_TRUE(BuildModelDescription(d, assets, error)) << error << ": names may repeat";
    ASSERT_EQ(assets.size(), 1u);
    // The extra links are written last and in the given order, so the final link is the second
    // entry of "links".
    EXPECT_EQ(assets[0].links.back().name, "wheel.mdl");
}

TEST(MaterialPackWriter, SourcesTheFormatCannotHoldAreRefused) {
    struct Case {
        const char* message;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(MaterialPackSource&);
    };
    // Messages are matched as substrings. Some of the numbers: five floats take 20 bytes and
    // overrun a 16-byte buffer, mask 1 names position 0 alone, and mask 0x803 names positions 0, 1
    // and 11.
    const Case cases[] = {
        {"car.mat: texture: albedo.dds does not end in .tex",
         [](MaterialPackSource& p) { p.textures[0] = "albedo.dds"; }},
        {"texture given twice: albedo.tex", [](MaterialPackSource& p) { p.textures[1] = "albedo.tex"; }},
        {"link /abs.buf is absolute", [](MaterialPackSource& p) { p.links[0] = "/abs.buf"; }},
        {"link buf is absolute, has a '..' part or no extension", [](MaterialPackSource& p) { p.links[0] = "buf"; }},
        {"constant buffer 1: size must be a non-zero multiple of 16",
         [](MaterialPackSource& p) { p.constantBuffers[1].size = 20; }},
        {"constant buffer 0: more data than its size",
         [](MaterialPackSource& p) { p.constantBuffers[0].data.resize(5); }},
        {"constant buffer 0: a constant buffer is never GPU-written",
         [](MaterialPackSource& p) { p.constantBuffers[0].usage |= 0x2; }},
        {"resource list 0: no texture 2", [](MaterialPackSource& p) { p.resourceLists[0][0] = 2; }},
        {"resource list 1: no texture -2", [](MaterialPackSource& p) { p.resourceLists[1][0] = -2; }},
        {"resource list 1: empty", [](MaterialPackSource& p) { p.resourceLists[1].clear(); }},
        {"material paint: state", [](MaterialPackSource& p) { p.materials[0].state.cbuffers[0].index = 2; }},
        {"material paint: state", [](MaterialPackSource& p) { p.materials[0].state.resourceLists[1].index = 2; }},
        // Against the sample pack's technique: the pipeline draws the
        // material in every pass its mask names.
        {"material paint (technique standard): drawn at position 0 but not at 1, which the pipeline submits in its "
         "place; the pipeline's passes: 0 Opaque,",
         [](MaterialPackSource& p) { p.materials[0].passMask = 1; }},
        {"material paint (technique standard): drawn at position 11, which the pipeline never submits",
         [](MaterialPackSource& p) { p.materials[0].passMask = 0x803; }},
        {"material paint (technique unlit): drawn at position 9 without a program there",
         [](MaterialPackSource& p) {
             p.materials[0].technique = "unlit";
             // 0x203 sets bits 0, 1 and 9, so the mask still asks for position 9, where this
             // technique has no program.
             p.materials[0].passMask = 0x203;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh valid source, so its one change is the sole reason for the
        // refusal.
        MaterialPackSource p = Full();
        c.change(p);
        WrittenAsset out;
        std::string error;
        EXPECT_FALSE(BuildMaterialPack(p, out, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused source must not leave a partly built blob behind in the output.
        EXPECT_TRUE(out.blobs.empty());
    }
}

}  // namespace
}  // namespace tavik
