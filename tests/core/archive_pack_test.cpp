/*
 * Checks how packs inside an archive are listed, searched, decoded and scrambled. LoadedManifest
 * supplies both the parsed view in m.packed and the raw bytes in m.file. A pack's offset counts
 * from the start of the file, while a file's begin counts from the start of its pack, so the tests
 * add the two to reach stored bytes. Lookups expect a name that NormalisePackFileName has already
 * put into key form.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/manifest_fixture.h"
#include "support/harness.h"
#include "tavik/core/blob/archive_format.h"
#include "tavik/core/blob/asset_path.h"

namespace tavik::test {
namespace {

// If the hash function changed, CollidingNamesAreToldApartByText would pass or fail for the wrong
// reason; this stops the build instead.
static_assert(Fnv32a("costarring") == Fnv32a("liquid"), "the collision the tests rely on");

// The range must lie inside the vector, as nothing is checked here; a size of 0 gives an empty
// string.
std::string Text(const std::vector<u8>& bytes, u32 begin, u32 size) {
    return std::string(bytes.begin() + begin, bytes.begin() + begin + size);
}

TEST(ArchivePacks, PacksAreFoundByName) {
    LoadedManifest m;
    ASSERT_TRUE(m.Load(SampleContent(), true));
    ASSERT_EQ(m.packed.NumPacks(), 2u);
    EXPECT_EQ(m.packed.FindPack("game"), 0);
    EXPECT_EQ(m.packed.FindPack("uidata"), 1);
    EXPECT_EQ(m.packed.FindPack("audio_data"), -1);
    EXPECT_EQ(m.packed.FindPack(""), -1);
    EXPECT_EQ(m.packed.FindPack(nullptr), -1);
    ArchivePackInfo game = m.packed.GetPack(0);
    EXPECT_STREQ(game.name.Text(), "game");
    EXPECT_EQ(game.fileCount, 2u);
    // The pack size is the plain sum of its two files, 24 bytes, with no padding between them.
    EXPECT_EQ(game.size, 11u + 13u);
    // Widened to 64 bits so that a huge offset cannot wrap around and pass the comparison.
    EXPECT_LE(u64{game.offset} + game.size, m.file.size());
}

TEST(ArchivePacks, FilesAreFoundByTheirNormalisedName) {
    LoadedManifest m;
    ASSERT_TRUE(m.Load(SampleContent(), true));
    // Keys are lower case, use backslashes and have no leading slash. A directory such as
    // "scripts" is not a file, and a file is found only in its own pack.
    struct Case {
        u32 pack;
        const char* request;
        const char* key;  // null: not in the pack
    } cases[] = {
        {0, "/Scripts/Main.lua", "scripts\\main.lua"},
        {0, "scripts/main.lua", "scripts\\main.lua"},
        {0, "MAIN.LUA", "main.lua"},
        {0, "scripts", nullptr},
        {0, "ui/fonts.xml", nullptr},  // another pack's file
        {1, "UI/Fonts.xml", "ui\\fonts.xml"},
        {1, "empty.txt", "empty.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        char key[kMaxAssetPath];
        ASSERT_TRUE(NormalisePackFileName(c.request, key));
        // The starting values expose a lookup that reports success without filling them in: 99 +
        // 99 is 198, far beyond the 24 bytes of pack 0.
        u32 begin = 99, size = 99;
        bool found = m.packed.FindPackFile(c.pack, key, &begin, &size);
        EXPECT_EQ(found, c.key != nullptr);
        if (!found) continue;
        EXPECT_STREQ(key, c.key);
        EXPECT_LE(u64{begin} + size, m.packed.GetPack(c.pack).size);
    }
}

TEST(ArchivePacks, DecodeRestoresEveryFile) {
    const content::Content c = SampleContent();
    LoadedManifest m;
    ASSERT_TRUE(m.Load(c, true));
    for (u32 k = 0; k < m.packed.NumPacks(); ++k) {
        ArchivePackInfo pack = m.packed.GetPack(k);
        // Decode works in place, so it gets a copy; m.file keeps the stored bytes for the
        // comparison below.
        std::vector<u8> bytes(m.file.begin() + pack.offset, m.file.begin() + pack.offset + pack.size);
        ASSERT_TRUE(m.packed.Decode(k, bytes.data(), pack.size));
        for (const content::PackFile& file : c.packs[k].files) {
            char key[kMaxAssetPath];
            ASSERT_TRUE(NormalisePackFileName(file.name.c_str(), key));
            u32 begin, size;
            ASSERT_TRUE(m.packed.FindPackFile(k, key, &begin, &size)) << key;
            EXPECT_EQ(Text(bytes, begin, size), std::string(file.bytes.begin(), file.bytes.end()));
            // An empty file has the same text in both forms, so only files with content can show
            // that the stored bytes differ.
            if (size) {
                EXPECT_NE(Text(m.file, pack.offset + begin, size), Text(bytes, begin, size)) << "stored plain";
            }
        }
    }
}

TEST(ArchivePacks, DecodeRefusesAWrongPack) {
    LoadedManifest m;
    ASSERT_TRUE(m.Load(SampleContent(), true));
    std::vector<u8> bytes(64);
    ExpectAssertions expect;
    // Pack 0 holds 24 bytes, so a size of 5 is refused. The next call has a plausible size, but
    // index 2 is one past the last pack. Each call raises one assertion.
    EXPECT_FALSE(m.packed.Decode(0, bytes.data(), 5));
    EXPECT_FALSE(m.packed.Decode(2, bytes.data(), 24));
    EXPECT_TRUE(expect.Saw("packIndex >= 0 && packIndex < packs.NumPacks()"));
    EXPECT_EQ(expect.Count(), 2);
}

// 13 bytes: one word under the start key, five under the key that follows it.
TEST(ArchivePacks, ThirteenByteFileScramble) {
    const std::string plain = "print('13b')!";
    ASSERT_EQ(plain.size(), 13u);
    std::vector<u8> bytes(plain.begin(), plain.end());
    archive::ScramblePackFile(bytes.data(), bytes.size());
    const u64 key0 = archive::kPackKeyStart, key1 = key0 * archive::kPackKeyMultiplier;
    for (u32 i = 0; i < 13; ++i) {
        // Byte 9 belongs to the second word, so it uses key1 shifted by 8, the second lowest byte
        // of that key.
        u64 key = i < 8 ? key0 : key1;
        u32 shift = 8 * (i % 8);
        EXPECT_EQ(bytes[i], static_cast<u8>(plain[i] ^ static_cast<u8>(key >> shift))) << i;
    }
    // The scramble is an XOR with keys that do not depend on the data, so a second pass restores
    // the text.
    archive::ScramblePackFile(bytes.data(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
}

// A name whose hash matches but whose text differs is another file: the
// consistency check reports it, and the text decides.
TEST(ArchivePacks, CollidingNamesAreToldApartByText) {
    content::Content c;
    c.packs.push_back({"game", {{"costarring", Bytes("first")}, {"liquid", Bytes("second")}}});
    c.packs.push_back({"other", {{"costarring", Bytes("only")}}});
    LoadedManifest m;
    ASSERT_TRUE(m.Load(c, true));
    u32 begin, size;
    {
        ExpectAssertions expect;
        ASSERT_TRUE(m.packed.FindPackFile(0, "liquid", &begin, &size));
        // "liquid" lies right behind the 5 bytes of "first" and is 6 bytes long. Getting 0 and 5
        // would mean that the hash alone had decided.
        EXPECT_EQ(begin, 5u);
        EXPECT_EQ(size, 6u);
        EXPECT_TRUE(expect.Saw("found == (0==strcmp(fileName, name.c_str()))"));
    }
    ExpectAssertions expect;
    // Only the colliding name is in this pack, so the hash matches, the assertion fires once and
    // the lookup still fails.
    EXPECT_FALSE(m.packed.FindPackFile(1, "liquid", &begin, &size));
    EXPECT_EQ(expect.Count(), 1);
}

}  // namespace
}  // namespace tavik::test
