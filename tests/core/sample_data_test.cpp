/*
 * Reads the built sample data back through two manifest readers and compares the result with the
 * source files. The archive test follows a fixed order: header, manifest, pack lookup, decode,
 * then a file lookup inside the decoded pack. The local test parses the loose manifest and
 * compares one text file directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/core/blob/archive_format.h"
#include "tavik/core/blob/asset_manifest.h"
#include "tavik/core/blob/asset_path.h"

namespace tavik {
namespace {

std::vector<u8> Bytes(const std::string& path) {
    const std::string text = test::ReadFile(path);
    return std::vector<u8>(text.begin(), text.end());
}

// The build packs data/ into both forms; both must read back.
TEST(SampleData, ArchiveHoldsTheGameScript) {
    const std::vector<u8> archive = Bytes(TAVIK_SAMPLE_DATA "/data.bin");
    ASSERT_GE(archive.size(), archive::kHeaderSize);
    u32 manifestSize = 0;
    ASSERT_TRUE(AssetManifestArchivePosix::ReadHeader(archive.data(), &manifestSize));
    ASSERT_LE(manifestSize, archive.size());
    AssetManifestArchivePosix manifest;
    ASSERT_TRUE(manifest.Init(archive.data(), manifestSize, archive.size()));

    const s32 pack = manifest.FindPack("game");
    ASSERT_GE(pack, 0);
    const ArchivePackInfo info = manifest.GetPack(static_cast<u32>(pack));
    // The sum is done in u64 so that it cannot wrap in a narrower type and slip past the check.
    ASSERT_LE(u64(info.offset) + info.size, archive.size());
    // Decode works in place, so the pack is copied out and the archive bytes stay as read. The
    // file's begin and size below count from the start of this copy.
    std::vector<u8> packData(archive.begin() + info.offset, archive.begin() + info.offset + info.size);
    ASSERT_TRUE(manifest.Decode(static_cast<u32>(pack), packData.data(), info.size));

    char name[kMaxAssetPath];
    ASSERT_TRUE(NormalisePackFileName("game.lua", name));
    u32 begin = 0, size = 0;
    ASSERT_TRUE(manifest.FindPackFile(static_cast<u32>(pack), name, &begin, &size));
    const std::string script = test::ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/game.lua");
    // Without this, an empty source would match an empty packed file.
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(std::string(packData.begin() + begin, packData.begin() + begin + size), script);
}

TEST(SampleData, LocalManifestReads) {
    const std::vector<u8> local = Bytes(TAVIK_SAMPLE_DATA "/data/data.local_manifest");
    ASSERT_FALSE(local.empty());
    AssetManifestLocalPosix manifest;
    EXPECT_TRUE(manifest.Init(local.data(), static_cast<u32>(local.size())));
    EXPECT_EQ(test::ReadFile(TAVIK_SAMPLE_DATA "/data/startup.txt"),
              test::ReadFile(TAVIK_SAMPLE_SOURCE "/assets/startup.txt"));
}

}  // namespace
}  // namespace tavik
