/*
 * Loads small asset manifests and checks what a lookup by name hash and layer mask returns. The
 * parameterised tests run over the same sample content in local and in archive form, and both must
 * give the same answers apart from the file offset. The other tests build their own content, walk
 * the raw manifest bytes, or check the layer names picked for a device feature level. Get is used
 * after Load has succeeded, hence the fatal assertions around Load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/manifest_fixture.h"
#include "support/harness.h"
#include "tavik/core/blob/archive_format.h"
#include "tavik/gx/asset_layers.h"

namespace tavik::test {
namespace {

class ManifestForms : public ::testing::TestWithParam<bool> {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test looks into a manifest
    // that did not load.
    void SetUp() override { ASSERT_TRUE(m.Load(SampleContent(), GetParam())); }
    LoadedManifest m;
};

INSTANTIATE_TEST_SUITE_P(Forms, ManifestForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Archive" : "Local"; });

// Bit i of the mask enables layer i, and the lowest enabled layer that lists the asset decides the
// result. For shared.dat the mask 0b010 misses, because layer 1 does not list it although layers 0
// and 2 do.
TEST_P(ManifestForms, LowestEnabledLayerWins) {
    // Layers: 0 "d11", 1 "", 2 "d10".
    struct Case {
        const char* name;
        u64 mask;
        const char* layer;  // null: miss
        const char* firstBlob;
    } cases[] = {
        {"a.tex", ~u64{0}, "d11", "d11 texture"},
        {"a.tex", 0b110, "", "base texture"},
        {"a.tex", 0b100, "d10", "d10 texture!"},
        {"shared.dat", 0b101, "d11", "shared d11"},
        {"shared.dat", 0b100, "d10", "shared d10"},
        {"shared.dat", 0b010, nullptr, nullptr},
        {"c.cfg", 0b010, "", "cfg"},
        {"nothing.bin", ~u64{0}, nullptr, nullptr},
        {"a.tex", 0, nullptr, nullptr},
        {"a.tex", u64{1} << 5, nullptr, nullptr},  // beyond the layer count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
        AssetFileInfo info = m.Get().GetInfo(AssetName(c.name), c.mask);
        if (!c.layer) {
            EXPECT_EQ(info.numBlobs, 0u);
            EXPECT_FALSE(info.fileName);
            EXPECT_EQ(info.dependencies.Count(), 0u);
            continue;
        }
        ASSERT_EQ(info.numBlobs, 1u);
        EXPECT_STREQ(info.fileName.Text(), c.name);
        EXPECT_EQ(info.fileName.Length(), strlen(c.name));
        EXPECT_STREQ(info.layerName.Text(), c.layer);
        EXPECT_EQ(info.blobSizes[0], strlen(c.firstBlob));
        if (GetParam()) {
            // Fatal, because the next check builds a string from iterators that must not run past
            // the end of m.file.
            ASSERT_LE(info.fileOffset + info.blobSizes[0], m.file.size());
            EXPECT_EQ(
                std::string(m.file.begin() + info.fileOffset, m.file.begin() + info.fileOffset + info.blobSizes[0]),
                c.firstBlob);
        } else {
            EXPECT_EQ(info.fileOffset, 0u);
        }
    }
}

TEST_P(ManifestForms, ThreeBlobsAndDependencies) {
    AssetFileInfo info = m.Get().GetInfo(AssetName("b.mdl"), ~u64{0});
    ASSERT_EQ(info.numBlobs, 3u);
    // The sizes 4, 0 and 9 add up to the 13 bytes read below; the empty blob keeps its place in
    // the list but takes no bytes.
    EXPECT_EQ(info.blobSizes[0], 4u);
    EXPECT_EQ(info.blobSizes[1], 0u);
    EXPECT_EQ(info.blobSizes[2], 9u);
    if (GetParam()) {
        // The blobs follow each other from the file offset.
        std::string all(m.file.begin() + info.fileOffset, m.file.begin() + info.fileOffset + 13);
        EXPECT_EQ(all, "headtail of b");
    }
    ASSERT_EQ(info.dependencies.Count(), 2u);
    EXPECT_EQ(info.dependencies.Name(0), AssetName("a.tex").name);
    EXPECT_EQ(info.dependencies.LinkType(0), 1u);
    EXPECT_EQ(info.dependencies.Name(1), AssetName("c.cfg").name);
    EXPECT_EQ(info.dependencies.LinkType(1), 2u);

    AssetFileInfo none = m.Get().GetInfo(AssetName("c.cfg"), ~u64{0});
    ASSERT_TRUE(none.dependencies.at);
    EXPECT_EQ(none.dependencies.Count(), 0u);
    // Declared before the bad read so that it catches the report; Saw then matches the text of the
    // failed condition.
    ExpectAssertions expect;
    EXPECT_EQ(none.dependencies.Entry(0), 0u);
    EXPECT_TRUE(expect.Saw("i < count"));
}

TEST_P(ManifestForms, MissesBelowBetweenAndAboveTheListedNames) {
    // Layer 1 lists a.tex, b.mdl and c.cfg; probe hashes around them.
    std::vector<u32> listed = {AssetName("a.tex").name, AssetName("b.mdl").name, AssetName("c.cfg").name};
    std::sort(listed.begin(), listed.end());
    std::vector<u32> probes = {0, listed.front() - 1, listed.back() + 1, 0xFFFFFFFFu};
    // Low plus half the difference, because the sum of two u32 hashes could wrap. The probe misses
    // as long as neighbours differ by at least 2.
    for (size_t i = 0; i + 1 < listed.size(); ++i) probes.push_back(listed[i] + (listed[i + 1] - listed[i]) / 2);
    for (u32 probe : probes) EXPECT_EQ(m.Get().GetInfo(probe, 0b010).numBlobs, 0u) << std::hex << probe;
    for (u32 name : listed) EXPECT_EQ(m.Get().GetInfo(name, 0b010).numBlobs, name == AssetName("b.mdl").name ? 3u : 1u);
}

TEST_P(ManifestForms, EnabledLayers) {
    // Names are matched by hash in any order, and a name without a layer, such as d10_1, adds no
    // bit. {other, d10} gives bit 2 for d10 plus bit 1 for the unnamed layer.
    const u32 d11 = Fnv32a("d11"), d10 = Fnv32a("d10"), other = Fnv32a("d10_1");
    struct Case {
        std::vector<u32> names;
        u64 expected;
    } cases[] = {
        {{}, 0b010},  // the unnamed layer needs no name
        {{d11}, 0b011},
        {{other, d10}, 0b110},
        {{d10, d11, other}, 0b111},
        {{kFnv32aOffsetBasis}, 0b010},  // a null configured name
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.Get().EnabledLayers(c.names.data(), static_cast<u32>(c.names.size())), c.expected);
    EXPECT_EQ(m.Get().NumLayers(), 3u);
    EXPECT_STREQ(m.Get().LayerName(2).Text(), "d10");
}

TEST(Manifest, DeviceLayersByFeatureLevel) {
    struct Case {
        u32 level;
        std::vector<std::string> layers;
    } cases[] = {
        {0xB100, {"d11", "d10_1", "d10"}},
        {0x50, {"d11", "d10_1", "d10"}},
        {0x4F, {"d10_1", "d10"}},
        {0x41, {"d10_1", "d10"}},
        {0x40, {"d10"}},
    };
    for (const Case& c : cases) {
        auto layers = gx::AssetLayersForFeatureLevel(c.level);
        EXPECT_EQ(std::vector<std::string>(layers.begin(), layers.end()), c.layers) << c.level;
    }
    // A level below the listed ones is reported but still yields one usable layer.
    ExpectAssertions expect;
    auto low = gx::AssetLayersForFeatureLevel(0x30);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_STREQ(low[0], "d10");
    EXPECT_TRUE(expect.Saw("false"));
}

// The numBlobs array is padded to a multiple of 8 bytes; the record offsets
// follow it. Checked on the raw bytes so the writer and the reader cannot
// share a mistake.
TEST(Manifest, RecordOffsetsFollowThePaddedBlobCounts) {
    // Each count takes one byte, so 7 and 8 assets both fill 8 bytes and 9 assets need 16.
    struct Case {
        u32 n;
        u32 padded;
    } cases[] = {{1, 8}, {5, 8}, {7, 8}, {8, 8}, {9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        content::Content content;
        content.layers.push_back({"", {}});
        std::vector<u32> hashes;
        for (u32 i = 0; i < c.n; ++i) {
            std::string name = "asset" + std::to_string(i);
            content.layers[0].assets.push_back(MakeAsset(name, {"x"}));
            hashes.push_back(Fnv32a(name.c_str()));
        }
        LoadedManifest m;
        ASSERT_TRUE(m.Load(content, false));
        for (u32 h : hashes) EXPECT_EQ(m.Get().GetInfo(h, 1).numBlobs, 1u);

        const u8* p = m.file.data();
        // Offsets are signed and relative to the place they are stored at, so the value read at 4
        // is added to 4.
        const u32 assets = 4 + ReadLES32(p + 4);  // the single layer's record is at 4
        ASSERT_EQ(ReadLE32(p + assets), c.n);
        // A u32 count, n hashes of 4 bytes and the padded counts come first. For n = 5 that is 4 +
        // 20 + 8 = 32 bytes; without the padding it would be 29.
        const u32 infos = assets + 4 + 4 * c.n + c.padded;
        const u32 record = infos + ReadLES32(p + infos);
        // Smallest hash first: one blob size, an empty dependency list, the name.
        const u8* name = p + record + 4 + 4;
        // The text starts one byte into the name field, hence name + 1.
        EXPECT_EQ(Fnv32a(reinterpret_cast<const char*>(name + 1)), *std::min_element(hashes.begin(), hashes.end()));
    }
}

TEST(Manifest, AnEmptyManifestHasNoLayers) {
    for (bool archive : {false, true}) {
        LoadedManifest m;
        ASSERT_TRUE(m.Load({}, archive));
        EXPECT_EQ(m.Get().NumLayers(), 0u);
        EXPECT_EQ(m.Get().GetInfo(AssetName("a.tex"), ~u64{0}).numBlobs, 0u);
        EXPECT_EQ(m.packed.NumPacks(), 0u);
    }
}

TEST(Manifest, AssetNameChecksItsText) {
    constexpr AssetName fixed("vehicleparts.json");
    static_assert(fixed.name == Fnv32a("vehicleparts.json"));
    EXPECT_EQ(AssetName(fixed.name, "vehicleparts.json"), fixed);
    EXPECT_EQ(AssetName().name, kFnv32aOffsetBasis);
    ExpectAssertions expect;
    // Hash and text disagree here, which the constructor has to report.
    AssetName wrong(1234u, "vehicleparts.json");
    EXPECT_TRUE(expect.Saw("Fnv32a(strName) == name"));
}

}  // namespace
}  // namespace tavik::test
