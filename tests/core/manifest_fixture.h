/*
 * Builds sample content, has the content tool turn it into manifest bytes, and loads those with
 * the matching reader. LoadedManifest owns the bytes, and Fields works out where each value lies
 * in them so that a test can change it in place. The order is Load, then edits through Fields,
 * then Init again to see what the reader makes of the changed bytes.
 */
#pragma once
// Content written by the content tool and read back by the manifest readers,
// in either form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/content_writer.h"
#include "tavik/core/blob/asset_manifest.h"

namespace tavik::test {

// Adds no terminator, so "" becomes an empty blob.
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
    // Tests rely on the layer order: index 1 is the "" layer, the only one with "b.mdl". That
    // asset has an empty blob between two others and two dependencies. The "d10" assets are listed
    // out of alphabetical order.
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
    // Set by Load; picks which of the two readers is used. The other stays untouched.
    bool archive = false;
    std::vector<u8> file;
    AssetManifestLocalPosix local;
    AssetManifestArchivePosix packed;

    const AssetManifest& Get() const {
        return archive ? static_cast<const AssetManifest&>(packed) : static_cast<const AssetManifest&>(local);
    }
    u32 ManifestSize() const {
        if (!archive) return static_cast<u32>(file.size());
        // An archive carries blobs and packs after its manifest, so the size comes from the
        // header. The member `archive` does not hide the namespace here, because a name before ::
        // is looked up among namespaces and types only.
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
        // A failed build has reported the writer's error and never reaches Init.
        return built && Init();
    }
};

// Finds the fields of a manifest the content tool wrote.
struct Fields {
    // Held by reference and read afresh on each call. Changing a count therefore moves every
    // address derived from it.
    LoadedManifest& m;

    u8* P() { return m.file.data(); }
    // The local form is not scrambled. XOR with 0 changes nothing, so GetS and SetS serve both
    // forms.
    u32 Mask() const { return m.archive ? archive::kWordMask : 0; }
    u32 Get(u32 at) { return ReadLE32(P() + at); }
    void Set(u32 at, u32 v) { WriteLE32(P() + at, v); }
    u32 GetS(u32 at) { return Get(at) ^ Mask(); }  // a scrambled word
    void SetS(u32 at, u32 v) { Set(at, v ^ Mask()); }
    // The stored offset is signed and may point backwards: base 100 with a stored -20 gives 80.
    u32 Relative(u32 at, u32 base) { return base + static_cast<s32>(Get(at)); }

    // The layer count is the word just before the first record, hence Layer(0) - 4 in the tests.
    u32 Layer(u32 i) { return (m.archive ? archive::kOffsetLayerList : 0) + 4 + archive::kLayerRecordSize * i; }
    u32 Assets(u32 i) { return Layer(i) + static_cast<s32>(GetS(Layer(i))); }
    u32 Count(u32 i) { return GetS(Assets(i)); }
    u32 Name(u32 i, u32 j) { return Assets(i) + 4 + 4 * j; }
    u32 NumBlobs(u32 i, u32 j) { return Assets(i) + 4 + 4 * Count(i) + j; }
    u32 Info(u32 i, u32 j) {
        // With 3 assets the names take bytes 4 to 15 of the block, the blob counts start at 16,
        // and the offsets follow that array.
        return Assets(i) + 4 + 4 * Count(i) + static_cast<u32>(archive::NumBlobsArraySize(Count(i))) + 4 * j;
    }
    u32 Record(u32 i, u32 j) { return Relative(Info(i, j), Info(i, j)); }
    // Only an archive's record begins with an 8-byte file offset.
    u32 BlobSizes(u32 i, u32 j) { return Record(i, j) + (m.archive ? 8 : 0); }
    u32 Deps(u32 i, u32 j) { return BlobSizes(i, j) + 4 * P()[NumBlobs(i, j)]; }
    // Steps over the dependency count and 8 bytes for each entry: 20 bytes for the two of "b.mdl".
    u32 FileName(u32 i, u32 j) { return Deps(i, j) + 4 + 8 * Get(Deps(i, j)); }
    u32 IndexOf(u32 i, const char* name) {
        for (u32 j = 0; j < Count(i); ++j)
            if (GetS(Name(i, j)) == Fnv32a(name)) return j;
        ADD_FAILURE() << name;
        // The test has already failed here; 0 merely keeps the caller going.
        return 0;
    }
    // A string field is its hash followed by an offset, which counts from the hash and not from
    // its own place.
    u32 StringOf(u32 stringOffset) { return Relative(stringOffset + 4, stringOffset); }

    u32 PackTable() { return archive::kOffsetPackTable + static_cast<s32>(GetS(archive::kOffsetPackTable)); }
    u32 NumPacks() { return GetS(PackTable()); }
    u32 PackHash(u32 k) { return PackTable() + 4 + 4 * k; }
    u32 PackInfo(u32 k) { return PackTable() + 4 + 4 * NumPacks() + 4 * k; }
    // With 2 packs the hashes start at 4, the record offsets at 12 and the names at 20.
    u32 PackName(u32 k) { return PackTable() + 4 + 8 * NumPacks() + 8 * k; }
    u32 PackRecord(u32 k) { return Relative(PackInfo(k), PackInfo(k)); }
    u32 FileCount(u32 k) { return GetS(PackRecord(k) + 8); }
    u32 FileHash(u32 k, u32 f) { return PackRecord(k) + 12 + 4 * f; }
    u32 FileRange(u32 k, u32 f) { return PackRecord(k) + 12 + 4 * FileCount(k) + 8 * f; }
    // Hashes take 4 bytes a file and ranges 8, so for 2 files the ranges start at 20 and the names
    // at 36.
    u32 FileNameOffset(u32 k, u32 f) { return PackRecord(k) + 12 + 12 * FileCount(k) + 8 * f; }
};

}  // namespace tavik::test
