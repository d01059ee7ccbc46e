/*
 * Checks how asset paths are joined, measured against the buffer limit and vetted, and how pack
 * file names become lookup keys. The length cases sit exactly on the limit and one character
 * beyond it, so a change to the limit or to a suffix shifts their numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "tavik/core/blob/asset_path.h"

namespace tavik {
namespace {

TEST(AssetPath, FullPathJoinsThePresentParts) {
    struct Case {
        const char* root;
        const char* folder;
        const char* name;
        const char* folder2;
        const char* expected;
    } cases[] = {
        {"", "data", "a.tex", "d11", "data/d11/a.tex"},
        {"", "data", "a.tex", "", "data/a.tex"},  // the unnamed layer
        {"", "data", "a.tex", nullptr, "data/a.tex"},
        {"/games/korvo/", "data", "x/y.json", "d10_1", "/games/korvo/data/d10_1/x/y.json"},
        {"", "game", "scripts/Main.lua", nullptr, "game/scripts/Main.lua"},
        {nullptr, nullptr, "data", nullptr, "data"},
        {"pre", "data", "f", nullptr, "predata/f"},  // the root takes no separator
    };
    for (const Case& c : cases) {
        char out[kMaxAssetPath];
        // The second folder goes between folder and name although it is the last argument. Null
        // and empty parts vanish together with their separator.
        ASSERT_NE(FullPath(out, c.root, c.folder, c.name, c.folder2), nullptr) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(AssetPath, ManifestAndArchiveNames) {
    char out[kMaxAssetPath];
    EXPECT_STREQ(LocalManifestPath(out, "", "data"), "data/data.local_manifest");
    EXPECT_STREQ(ArchivePath(out, "", "data"), "data.bin");
    EXPECT_STREQ(ArchivePath(out, "/opt/k/", "release"), "/opt/k/release.bin");
}

TEST(AssetPath, TooLongPathsAreRefusedNotCut) {
    char out[kMaxAssetPath];
    // 259 characters fit with the zero; 260 do not.
    const std::string fits(259 - 5, 'n');
    EXPECT_STREQ(FullPath(out, "", "data", fits.c_str(), nullptr), ("data/" + fits).c_str());
    EXPECT_EQ(FullPath(out, "", "data", (fits + "n").c_str(), nullptr), nullptr);
    // A refused join leaves an empty string, not the part that would have fitted.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(FullPath(out, std::string(300, 'r').c_str(), "data", "a", nullptr), nullptr);

    // data/<d>.bin with the data name sized so only the suffix overflows.
    const std::string data(259 - 4 + 1, 'd');
    // 256 characters plus the 4 of ".bin" make 260, one too many; the next check drops one
    // character and fits.
    EXPECT_EQ(ArchivePath(out, "", data.c_str()), nullptr);
    EXPECT_NE(ArchivePath(out, "", data.substr(1).c_str()), nullptr);
    // The data name counts twice here: 122 + 1 + 122 + 15 for ".local_manifest" is 260.
    EXPECT_EQ(LocalManifestPath(out, "", std::string(122, 'd').c_str()), nullptr);

    ASSERT_NE(FullPath(out, "", nullptr, "abc", nullptr), nullptr);
    // 3 + 257 is 260, so the append is refused and, unlike a refused join, leaves the old text in
    // place. 3 + 256 just fits.
    EXPECT_FALSE(AppendToPath(out, std::string(257, 's').c_str()));
    EXPECT_STREQ(out, "abc");
    EXPECT_TRUE(AppendToPath(out, std::string(256, 's').c_str()));
}

TEST(AssetPath, SafeRelativeNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.tex", true},   {"shaders/sky.sp", true}, {"", true},
        {"..a/b", true},   {"a../b", true},          {"a/.../b", true},
        {"./a", true},     {"/etc/passwd", false},   {"\\abs", false},
        {"..", false},     {"../a", false},          {"a/..", false},
        {"a/../b", false}, {"a\\..\\b", false},      {"a/b/..", false},
    };
    // A part is refused when it is exactly "..", with either slash as separator; "..a" and "..."
    // are ordinary names. A leading slash of either kind is refused too.
    for (const Case& c : cases) EXPECT_EQ(IsSafeRelativeName(c.name), c.safe) << c.name;
    EXPECT_FALSE(IsSafeRelativeName(nullptr));
    // The length decides, not a zero byte.
    EXPECT_FALSE(IsSafeRelativeName("a/..x", 4));
}

TEST(AssetPath, PackFileNamesNormalise) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"/Scripts/Main.lua", "scripts\\main.lua"},
        {"scripts\\main.lua", "scripts\\main.lua"},
        {"//twice", "\\twice"},  // one leading '/' only
        {"ÄBC", "Äbc"},          // ASCII capitals only
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[kMaxAssetPath];
        ASSERT_TRUE(NormalisePackFileName(c.name, out)) << c.name;
        EXPECT_STREQ(out, c.key);
    }
    char out[kMaxAssetPath];
    // The leading '/' is dropped before the length counts: 260 characters go in and 259 remain.
    // Without the slash, 260 are too many.
    EXPECT_TRUE(NormalisePackFileName(("/" + std::string(259, 'a')).c_str(), out));
    EXPECT_FALSE(NormalisePackFileName(std::string(260, 'a').c_str(), out));
    EXPECT_FALSE(NormalisePackFileName(nullptr, out));
}

}  // namespace
}  // namespace tavik
