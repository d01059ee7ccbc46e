// The content tool: source folders in, both forms out, and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "contentpack/content_source.h"
#include "contentpack/texture_writer.h"
#include "core/manifest_fixture.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_path.h"

namespace tavik::test {
namespace {

namespace fs = std::filesystem;

// Replaces a file that already exists, which lets a test rewrite content.txt between cases. Binary
// mode keeps the bytes as given.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a folder named after it, with source as the tool's input and out as its output.
// The folder is emptied before the test and not removed afterwards.
class ContentTool : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::path(UserFolder()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would otherwise satisfy the exists checks or break those
        // for absence.
        fs::remove_all(base);
        source = base / "src";
        // The closing slash matters: the tests append file names straight to out.
        out = (base / "out").string() + "/";
    }

    // Layers d11 first, then the unnamed one; a 3-blob model with two
    // dependencies; two packs.
    void WriteSampleSource() {
        // The order of the layer statements gives the layer bits: d11 is bit 0 and the unnamed
        // layer bit 1. The sizes 4 and 0 describe the first two blobs, and the third takes what is
        // left of the file, here the last 4 of 8 bytes.
        Put(source / "content.txt",
            "# sample\n"
            "layer d11\n"
            "layer          # the unnamed layer\n"
            "blobs models/car.mdl 4 0\n"
            "dep models/car.mdl d11/a.tex 1\n"
            "dep models/car.mdl a.tex 7\n");
        // The first folder matches a declared layer, so this becomes a.tex in d11. The folder
        // models is no layer, so car.mdl stays in the unnamed layer under its whole path.
        Put(source / "assets/d11/a.tex", "d11 texture");
        Put(source / "assets/a.tex", "base texture");
        Put(source / "assets/models/car.mdl", "headbody");
        Put(source / "packs/game/Scripts/Main.lua", "print('13b')!");
        Put(source / "packs/uidata/fonts.xml", "<fonts/>");
    }

    fs::path base, source;
    std::string out;
};

TEST_F(ContentTool, ReadsASourceFolder) {
    WriteSampleSource();
    content::Content c;
    std::string error;
    ASSERT_TRUE(content::LoadContentFolder(source.string(), c, error)) << error;
    ASSERT_EQ(c.layers.size(), 2u);
    EXPECT_EQ(c.layers[0].name, "d11");
    ASSERT_EQ(c.layers[0].assets.size(), 1u);
    EXPECT_EQ(c.layers[0].assets[0].fileName, "a.tex");
    EXPECT_EQ(c.layers[1].name, "");
    ASSERT_EQ(c.layers[1].assets.size(), 2u);
    const content::Asset& car = c.layers[1].assets[1];
    EXPECT_EQ(car.fileName, "models/car.mdl");
    ASSERT_EQ(car.blobs.size(), 3u);
    EXPECT_EQ(std::string(car.blobs[0].begin(), car.blobs[0].end()), "head");
    // A size of 0 makes an empty blob that keeps its place; dropping it would shift "body" to
    // index 1.
    EXPECT_TRUE(car.blobs[1].empty());
    EXPECT_EQ(std::string(car.blobs[2].begin(), car.blobs[2].end()), "body");
    ASSERT_EQ(car.dependencies.size(), 2u);
    EXPECT_EQ(car.dependencies[1].name, "a.tex");
    EXPECT_EQ(car.dependencies[1].linkType, 7u);
    ASSERT_EQ(c.packs.size(), 2u);
    EXPECT_EQ(c.packs[0].name, "game");
    EXPECT_EQ(c.packs[0].files[0].name, "Scripts/Main.lua");
}

TEST_F(ContentTool, WritesBothFormsWhereTheGameLooks) {
    WriteSampleSource();
    content::Content c;
    std::string error;
    ASSERT_TRUE(content::LoadContentFolder(source.string(), c, error)) << error;
    ASSERT_TRUE(content::WriteLocal(c, out, "data", error)) << error;
    ASSERT_TRUE(content::WriteArchive(c, out, "data", error)) << error;

    char path[kMaxAssetPath];
    ASSERT_TRUE(LocalManifestPath(path, out.c_str(), "data"));
    // The file has to be read before path is used again: the loop below and ArchivePath overwrite
    // the same buffer.
    std::string manifestText = ReadFile(path);
    std::vector<u8> manifest(manifestText.begin(), manifestText.end());
    AssetManifestLocalPosix local;
    ASSERT_TRUE(local.Init(manifest.data(), static_cast<u32>(manifest.size())));
    const u32 d11 = Fnv32a("d11");
    // Just d11 is asked for, by hash, yet the mask is 0b11: the unnamed layer is enabled as well.
    const u64 layers = local.EnabledLayers(&d11, 1);
    EXPECT_EQ(layers, 0b11u);

    // Each loose file sits at data/[layer/]name and holds its blobs back to back.
    struct Case {
        const char* name;
        u64 mask;
        std::vector<std::string> blobs;
    } cases[] = {
        {"a.tex", layers, {"d11 texture"}},
        {"a.tex", 0b10, {"base texture"}},
        {"models/car.mdl", layers, {"head", "", "body"}},
    };
    for (const Case& k : cases) {
        // With both layer bits set, a.tex comes from d11, the layer declared first. The mask 0b10
        // leaves d11 out and reaches the base file of the same name.
        AssetFileInfo info = local.GetInfo(AssetName(k.name), k.mask);
        ASSERT_EQ(info.numBlobs, k.blobs.size()) << k.name;
        ASSERT_TRUE(FullPath(path, out.c_str(), "data", info.fileName.Text(), info.layerName.Text()));
        std::string file = ReadFile(path);
        u32 at = 0;
        for (u32 i = 0; i < info.numBlobs; ++i) {
            EXPECT_EQ(file.substr(at, info.blobSizes[i]), k.blobs[i]) << k.name << " blob " << i;
            at += info.blobSizes[i];
        }
        // For car.mdl the offset goes 0, 4, 4 and ends at 8. Matching the file size proves that a
        // loose file has no header, padding or tail.
        EXPECT_EQ(at, file.size());
    }
    // Dependencies are stored as hashes of their names, in the order of the dep statements.
    EXPECT_EQ(local.GetInfo(AssetName("models/car.mdl"), layers).dependencies.Name(0), Fnv32a("d11/a.tex"));
    // Loose packs keep the names and case of the source.
    EXPECT_EQ(ReadFile(out + "game/Scripts/Main.lua"), "print('13b')!");
    EXPECT_EQ(ReadFile(out + "uidata/fonts.xml"), "<fonts/>");

    ASSERT_TRUE(ArchivePath(path, out.c_str(), "data"));
    std::string archiveText = ReadFile(path);
    std::vector<u8> file(archiveText.begin(), archiveText.end());
    u32 size;
    // ReadHeader comes first because it supplies the size that Init takes; the length of the whole
    // file is passed separately.
    ASSERT_TRUE(AssetManifestArchivePosix::ReadHeader(file.data(), &size));
    AssetManifestArchivePosix packed;
    ASSERT_TRUE(packed.Init(file.data(), size, file.size()));
    AssetFileInfo car = packed.GetInfo(AssetName("models/car.mdl"), layers);
    ASSERT_EQ(car.numBlobs, 3u);
    // The blob sizes 4 + 0 + 4 make one run of 8 bytes, measured from the start of the archive
    // file.
    EXPECT_EQ(archiveText.substr(car.fileOffset, 8), "headbody");
    EXPECT_EQ(packed.FindPack("uidata"), 1);
}

TEST_F(ContentTool, TheProgramWritesBothForms) {
    WriteSampleSource();
    const std::string exe = TAVIK_CONTENTPACK_EXE;
    const std::string args = " --source '" + source.string() + "' --out '" + out + "' --name pack1";
    // Without a form option the program writes the archive and the loose files in one run.
    ASSERT_EQ(std::system((exe + args + " 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(fs::exists(out + "pack1.bin"));
    EXPECT_TRUE(fs::exists(out + "pack1/pack1.local_manifest"));
    EXPECT_TRUE(fs::exists(out + "pack1/d11/a.tex"));
    EXPECT_TRUE(fs::exists(out + "game/Scripts/Main.lua"));

    // The second --name follows the one in args and wins. With --archive no loose folder appears,
    // which the check for a missing "only" confirms.
    ASSERT_EQ(std::system((exe + args + " --archive --name only 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(fs::exists(out + "only.bin"));
    EXPECT_FALSE(fs::exists(out + "only"));

    EXPECT_NE(std::system((exe + " --source 2>/dev/null").c_str()), 0);
    Put(source / "content.txt", "layer a b\n");
    EXPECT_NE(std::system((exe + args + " 2>/dev/null").c_str()), 0);
}

// An uncompressed 32-bit TGA: 4x4 pixels of one BGRA value.
std::string Tga4x4(u8 b, u8 g, u8 r, u8 a) {
    // The 18 header bytes and 16 pixels of 4 bytes make 82 bytes. The casts to char are needed
    // because a braced list does not allow narrowing from u8.
    std::string file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
    for (int i = 0; i < 16; ++i) file += {char(b), char(g), char(r), char(a)};
    return file;
}

TEST_F(ContentTool, TheProgramWritesTextures) {
    const std::string exe = TAVIK_CONTENTPACK_EXE;
    // The arguments are in BGRA order, so this is pure red with alpha 128.
    Put(source / "red.tga", Tga4x4(0, 0, 255, 128));
    // Colour 64 and alpha 255 differ on purpose: the third row takes its alpha from the r channel
    // of this image, so 64 proves the right channel was used.
    Put(source / "alpha.tga", Tga4x4(64, 64, 64, 255));
    fs::create_directories(out);
    const std::string red = " '" + (source / "red.tga").string() + "' ";
    const std::string alpha = "'" + (source / "alpha.tga").string() + "' ";
    // The output name itself carries the recipe: which channels come from which image, and whether
    // to compress. The command line adds nothing but the paths.
    const struct {
        std::string args;
        const char* file;
        u32 fourCC;  // 0: RGBA8
        u8 alpha;
    } rows[] = {
        {red, "rgba=red.tga.rgba.tex", 0, 128},
        {red, "rgba=red.tga.rgba&dxt5.tex", 0x35545844, 128},  // "DXT5"
        {red + alpha, "rgb=red.tga.rgb&a=alpha.tga.r&dxt5.tex", 0x35545844, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string path = out + r.file;
        // The quotes around the path are required, since the shell would otherwise end the command
        // at the & in the file name.
        ASSERT_EQ(std::system((exe + " --tex" + r.args + "'" + path + "' 2>/dev/null").c_str()), 0);
        const std::string file = ReadFile(path);
        ASSERT_GT(file.size(), 128u);
        EXPECT_EQ(file.substr(0, 4), "DDS ");
        u32 fourCC;
        // The FourCC sits at byte 84 of a DDS file. Read as a little-endian number, the letters
        // "DXT5" give 0x35545844.
        memcpy(&fourCC, file.data() + 84, 4);
        EXPECT_EQ(fourCC, r.fourCC);
        // RGBA8 keeps the alpha byte, BC3 its first endpoint.
        EXPECT_EQ(u8(file[r.fourCC ? 128 : 131]), r.alpha);
    }
    // Not an image, no such file, a FIFO (not read, so nothing blocks),
    // an output below a file.
    Put(source / "text.tga", "not an image");
    const std::string fifo = (source / "fifo.tga").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args : {" '" + (source / "text.tga").string() + "' '" + out + "a.tex'",
                                    " '" + (source / "none.tga").string() + "' '" + out + "b.tex'",
                                    " '" + fifo + "' '" + out + "c.tex'",
                                    red + "'" + (source / "text.tga").string() + "/d.tex'"}) {
        SCOPED_TRACE(args);
        EXPECT_NE(std::system((exe + " --tex" + args + " 2>/dev/null").c_str()), 0);
    }
    // A failed conversion must not leave an output file behind.
    EXPECT_FALSE(fs::exists(out + "a.tex"));
}

TEST_F(ContentTool, RefusesBadDescriptions) {
    // The second field is matched as a substring, so the rest of a message can change freely. The
    // sizes 1 2 3 are one too many: two sizes already describe three blobs.
    struct Case {
        const char* description;
        const char* error;  // a part of the message
    } cases[] = {
        {"shelf x\n", "unknown statement shelf"},        {"layer a b\n", "at most one name"},
        {"layer d11\nlayer d11\n", "declared twice"},    {"blobs a.tex 1 2 3\n", "blobs PATH SIZE"},
        {"blobs a.tex -1\n", "bad blob size"},           {"blobs a.tex 99\n", "exceed the file"},
        {"blobs missing.tex 1\n", "not in assets/"},     {"dep a.tex b.tex\n", "dep PATH NAME TYPE"},
        {"dep missing.tex b.tex 1\n", "not in assets/"},
    };
    // The asset has 3 bytes, which is why a blob size of 99 exceeds it.
    Put(source / "assets/a.tex", "tex");
    for (const Case& c : cases) {
        Put(source / "content.txt", c.description);
        content::Content content;
        std::string error;
        EXPECT_FALSE(content::LoadContentFolder(source.string(), content, error)) << c.description;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    content::Content content;
    std::string error;
    EXPECT_FALSE(content::LoadContentFolder((base / "nowhere").string(), content, error));
}

TEST_F(ContentTool, RefusesContentTheReaderWouldRefuse) {
    using content::Content;
    // Wraps one asset in an otherwise valid content, by default in the unnamed layer, so that the
    // asset or the layer name is the sole reason for refusal.
    auto oneAsset = [](content::Asset a, std::string layer = "") {
        Content c;
        c.layers.push_back({layer, {std::move(a)}});
        return c;
    };
    Content tooManyLayers;
    // The names 0l to 63l are distinct, so the count of 64 is what gets refused, not a repeated
    // name.
    for (int i = 0; i < 64; ++i) tooManyLayers.layers.push_back({std::to_string(i) + "l", {}});
    Content colliding;
    // These two words have the same 32-bit FNV-1a hash. Assets are looked up by hash, so within
    // one layer they could not be told apart.
    colliding.layers.push_back({"", {MakeAsset("costarring", {"a"}), MakeAsset("liquid", {"b"})}});
    Content sameKey;
    // Pack keys ignore case, so the two names become one key.
    sameKey.packs.push_back({"game", {{"A.txt", Bytes("1")}, {"a.txt", Bytes("2")}}});
    Content twoPacks;
    twoPacks.packs.push_back({"game", {}});
    twoPacks.packs.push_back({"game", {}});
    struct Case {
        const char* what;
        Content content;
        const char* error;
    } cases[] = {
        {"64 layers", tooManyLayers, "64 or more layers"},
        {"no blobs", oneAsset(MakeAsset("a", {})), "1 to 3 blobs"},
        {"4 blobs", oneAsset(MakeAsset("a", {"1", "2", "3", "4"})), "1 to 3 blobs"},
        {"long name", oneAsset(MakeAsset(std::string(256, 'n'), {"x"})), "longer than 255"},
        {"empty name", oneAsset(MakeAsset("", {"x"})), "empty name"},
        {"absolute name", oneAsset(MakeAsset("/etc/x", {"x"})), "absolute"},
        {"'..' layer", oneAsset(MakeAsset("a", {"x"}), ".."), "absolute"},
        {"colliding names", colliding, "has its hash"},
        {"same pack key", sameKey, "same key"},
        {"pack twice", twoPacks, "listed twice"},
    };
    // Each content must be refused by both builders and by WriteLocal; the message is checked just
    // for the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes;
        std::string error;
        EXPECT_FALSE(content::BuildLocalManifest(c.content, bytes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(content::BuildArchive(c.content, bytes, error));
        EXPECT_FALSE(content::WriteLocal(c.content, out, "data", error));
    }

    // Only the loose form has these clashes.
    Content clash;
    // Both assets would land at data/d11/a.tex as loose files. An archive has no such paths to
    // share, so the same content is accepted by WriteArchive at the end.
    clash.layers.push_back({"d11", {MakeAsset("a.tex", {"x"})}});
    clash.layers.push_back({"", {MakeAsset("d11/a.tex", {"y"})}});
    std::string error;
    EXPECT_FALSE(content::WriteLocal(clash, out, "data", error));
    EXPECT_NE(error.find("two assets"), std::string::npos) << error;
    Content packLikeData;
    // A loose pack gets a folder of its own name under out, and here that is the folder of the
    // assets.
    packLikeData.packs.push_back({"data", {}});
    EXPECT_FALSE(content::WriteLocal(packLikeData, out, "data", error));
    // The content is empty, which leaves the name as the reason for refusal: "../data" would lead
    // out of the output folder.
    EXPECT_FALSE(content::WriteLocal({}, out, "../data", error));
    EXPECT_TRUE(content::WriteArchive(clash, out, "data", error)) << error;
}

}  // namespace
}  // namespace tavik::test
