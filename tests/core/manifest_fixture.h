#pragma once
// Content written by the content tool and read back by the manifest readers,
// in either form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/content_writer.h"
#include "tavik/core/blob/asset_manifest.h"

namespace tavik::test {

inline std::vector<u8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline content::Asset MakeAsset(const std::string& name, std::vector<std::string> blobs,
                                std::vector<content::Dependency> deps = {}) {
    content::Asset a{name, {}, std::move(deps)};
    for (const std::string& b : blobs) a.blobs.push_back(Bytes(b));
    return a;
}

// Layers "d11", "" and "d10"; "a.tex" is in all three, "shared.dat" in d11 and
// d10; two packs, one with a 13-byte file.
inline content::Content SampleContent() {
    content::Content c;
    c.layers.push_back({"d11", {MakeAsset("a.tex", {"d11 texture"}), MakeAsset("shared.dat", {"shared d11"})}});
    c.layers.push_back(
        {"",
         {MakeAsset("a.tex", {"base texture"}),
          MakeAsset("b.mdl", {"head", "", "tail of b"}, {{"a.tex", 1}, {"c.cfg", 2}}), MakeAsset("c.cfg", {"cfg"})}});
    c.layers.push_back({"d10", {MakeAsset("shared.dat", {"shared d10"}), MakeAsset("a.tex", {"d10 texture!"})}});
    c.packs.push_back({"game", {{"main.lua", Bytes("require 'x'")}, {"Scripts/Main.lua", Bytes("print('13b')!")}}});
    c.packs.push_back({"uidata", {{"ui/fonts.xml", Bytes("<fonts/>")}, {"empty.txt", {}}}});
    return c;
}

// One manifest read from built bytes; `file` stays alive as its buffer.
struct LoadedManifest {
    bool archive = false;
    std::vector<u8> file;
    AssetManifestLocalPosix local;
    AssetManifestArchivePosix packed;

    const AssetManifest& Get() const {
        return archive ? static_cast<const AssetManifest&>(packed) : static_cast<const AssetManifest&>(local);
    }
    u32 ManifestSize() const {
        if (!archive) return static_cast<u32>(file.size());
        return ReadLE32(file.data() + archive::kOffsetManifestSize) ^ archive::kWordMask;
    }
    // Init over the bytes as they are now.
    bool Init() {
        return archive ? packed.Init(file.data(), ManifestSize(), file.size())
                       : local.Init(file.data(), static_cast<u32>(file.size()));
    }
    bool Load(const content::Content& c, bool asArchive) {
        archive = asArchive;
        std::string error;
        bool built = archive ? content::BuildArchive(c, file, error) : content::BuildLocalManifest(c, file, error);
        EXPECT_TRUE(built) << error;
        return built && Init();
    }
};

}  // namespace tavik::test
