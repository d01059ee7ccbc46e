#include "fuzz/manifest_fuzz_driver.h"

#include <cstring>
#include <memory>

#include "tavik/core/blob/asset_manifest.h"

namespace tavik::fuzz {

namespace {

// File names of the seed content, so lookups also hit.
constexpr const char* kProbeNames[] = {
    "a.tex",  "b.mdl", "vehicleparts.json", "shaders/sky.sp", "main.lua", "scripts\\main.lua", "ui\\fonts.xml", "game",
    "uidata", "x"};

// Keeps the dependency reads from being optimised away.
volatile u64 g_sink;

// Exact-size copies, so a read one byte past the end is caught.
std::unique_ptr<u8[]> Copy(const u8* data, size_t size) {
    std::unique_ptr<u8[]> copy(new u8[size ? size : 1]);
    if (size) memcpy(copy.get(), data, size);
    return copy;
}

bool CheckAsset(const AssetFileInfo& info, u32 name, bool archive, u64 fileSize) {
    if (info.numBlobs == 0) return !info.fileName && !info.dependencies.at;
    if (info.numBlobs > archive::kMaxBlobsPerAsset || !info.fileName || !info.layerName) return false;
    if (strlen(info.fileName.Text()) != info.fileName.Length() || Fnv32a(info.fileName.Text()) != name) return false;
    if (strlen(info.layerName.Text()) != info.layerName.Length()) return false;
    u64 total = 0;
    for (u32 k = 0; k < info.numBlobs; ++k) total += info.blobSizes[k];
    if (archive && (info.fileOffset > fileSize || total > fileSize - info.fileOffset)) return false;
    u64 sum = 0;
    for (u32 i = 0; i < info.dependencies.Count(); ++i) sum += info.dependencies.Entry(i);
    g_sink = g_sink + sum;
    return true;
}

bool Probe(const AssetManifest& m, const u8* manifest, u32 size, u32 mask, bool archive, u64 fileSize) {
    for (u32 i = 0; i < m.NumLayers(); ++i)
        if (strlen(m.LayerName(i).Text()) != m.LayerName(i).Length()) return false;
    const u64 all = m.EnabledLayers(nullptr, 0) | ~u64{0};
    for (const char* text : kProbeNames) {
        AssetName name(text);
        if (!CheckAsset(m.GetInfo(name, all), name.name, archive, fileSize)) return false;
        if (!CheckAsset(m.GetInfo(name, 0x5), name.name, archive, fileSize)) return false;
    }
    // Words of the file itself: names the manifest lists, scrambled or not.
    for (u32 at = 0; at + 4 <= size && at < 512; at += 4) {
        u32 word = ReadLE32(manifest + at);
        for (u32 name : {word, word ^ mask})
            if (!CheckAsset(m.GetInfo(name, all), name, archive, fileSize)) return false;
    }
    return true;
}

bool RunArchive(const u8* file, size_t fileSize) {
    if (fileSize < archive::kHeaderSize) return true;
    u32 manifestSize;
    if (!AssetManifestArchivePosix::ReadHeader(file, &manifestSize) || manifestSize > fileSize) return true;
    auto manifest = Copy(file, manifestSize);
    AssetManifestArchivePosix m;
    if (!m.Init(manifest.get(), manifestSize, fileSize)) return m.LastCheck().fault != ManifestFault::None;
    if (!Probe(m, manifest.get(), manifestSize, archive::kWordMask, true, fileSize)) return false;
    for (u32 k = 0; k < m.NumPacks(); ++k) {
        ArchivePackInfo pack = m.GetPack(k);
        if (u64{pack.offset} + pack.size > fileSize) return false;
        s32 found = m.FindPack(pack.name.Text());
        if (found < 0 || found > static_cast<s32>(k)) return false;
        for (const char* text : kProbeNames) {
            u32 begin, length;
            if (m.FindPackFile(k, text, &begin, &length) && u64{begin} + length > pack.size) return false;
        }
        auto bytes = Copy(file + pack.offset, pack.size);
        if (!m.Decode(k, bytes.get(), pack.size) || !m.Decode(k, bytes.get(), pack.size)) return false;
        if (pack.size && memcmp(bytes.get(), file + pack.offset, pack.size) != 0) return false;
    }
    return true;
}

bool RunLocal(const u8* file, size_t fileSize) {
    if (fileSize > 0xFFFFFFFFu) return true;
    auto manifest = Copy(file, fileSize);
    AssetManifestLocalPosix m;
    if (!m.Init(manifest.get(), static_cast<u32>(fileSize))) return m.LastCheck().fault != ManifestFault::None;
    return Probe(m, manifest.get(), static_cast<u32>(fileSize), 0, false, 0);
}

}  // namespace

bool RunManifestInput(const u8* data, size_t size) {
    if (size == 0) return true;
    return (data[0] & 1) ? RunArchive(data + 1, size - 1) : RunLocal(data + 1, size - 1);
}

}  // namespace tavik::fuzz
