/*
 * Turns a Content held in memory into either a local manifest with loose files or one archive, and
 * puts the result on disk. Both builders check the content first and then share WriteLayers, which
 * appends to a growing image and patches offset words as their targets get a place. In an archive
 * the data follows the manifest, so its position is unknown while the tables are written:
 * WriteLayers and WritePackTable hand back where the offset words are, and BuildArchive fills them
 * in as it appends packs and blobs. The output vector is replaced only on success.
 */
#include "contentpack/content_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "contentpack/blob_image.h"
#include "tavik/core/blob/archive_format.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/hash.h"

namespace tavik::content {

namespace fs = std::filesystem;

namespace {

// Sizes and pack offsets end up in 32-bit words, so anything larger is refused before a cast could
// cut it.
constexpr u64 kMaxU32 = 0xFFFFFFFFu;
// Self-relative offsets are signed 32-bit.
constexpr u64 kMaxManifestSize = 0x7FFFFFFFu;
constexpr u64 kDataAlignment = 8;

// Always false, so a check can set its message and leave in one return statement.
bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// The zero-byte test matters because names are later hashed through c_str(), which would stop at
// the first zero. The length test comes before the cast of the size to u32.
bool CheckName(const std::string& name, bool mayBeEmpty, const std::string& what, std::string& error) {
    if (name.empty() && !mayBeEmpty) return Fail(error, what + " has an empty name");
    if (name.size() > 255) return Fail(error, what + " name longer than 255 bytes: " + name);
    if (name.find('\0') != std::string::npos) return Fail(error, what + " name holds a zero byte");
    if (!IsSafeRelativeName(name.c_str(), static_cast<u32>(name.size())))
        return Fail(error, what + " name is absolute or has a '..' part: " + name);
    return true;
}

// An empty result means the name was refused; CheckContent turns it into an error, since a pack
// file key may not be empty.
std::string Normalised(const std::string& name) {
    char out[kMaxAssetPath];
    return NormalisePackFileName(name.c_str(), out) ? std::string(out) : std::string();
}

bool CheckContent(const Content& content, std::string& error) {
    // The limit itself is refused too: at most kMaxLayers - 1 layers pass.
    if (content.layers.size() >= archive::kMaxLayers) return Fail(error, "64 or more layers");
    std::set<std::string> layerNames;
    for (const Layer& layer : content.layers) {
        if (!CheckName(layer.name, true, "layer", error)) return false;
        if (!layerNames.insert(layer.name).second) return Fail(error, "layer listed twice: " + layer.name);
        // Starts afresh for each layer, so two layers may hold the same file name. Within a layer
        // a clash of hashes is refused even when the names differ, as the manifest's name table
        // holds hashes.
        std::set<u32> hashes;
        for (const Asset& asset : layer.assets) {
            if (!CheckName(asset.fileName, false, "asset", error)) return false;
            if (asset.blobs.empty() || asset.blobs.size() > archive::kMaxBlobsPerAsset)
                return Fail(error, asset.fileName + ": an asset has 1 to 3 blobs");
            for (const auto& blob : asset.blobs)
                if (blob.size() > kMaxU32) return Fail(error, asset.fileName + ": blob of 4 GiB or more");
            if (!hashes.insert(Fnv32a(asset.fileName.c_str())).second)
                return Fail(error, asset.fileName + ": another asset of layer '" + layer.name + "' has its hash");
        }
    }
    std::set<std::string> packNames;
    for (const Pack& pack : content.packs) {
        if (!CheckName(pack.name, false, "pack", error)) return false;
        if (!packNames.insert(pack.name).second) return Fail(error, "pack listed twice: " + pack.name);
        std::set<std::string> fileNames;
        u64 size = 0;
        for (const PackFile& file : pack.files) {
            // Keys are compared, not the names as given, so two spellings that normalise alike
            // count as duplicates.
            std::string key = Normalised(file.name);
            if (!CheckName(key, false, "pack file", error)) return false;
            if (!fileNames.insert(key).second)
                return Fail(error, pack.name + "/" + file.name + ": another file of the pack has the same key");
            // Summed in 64 bits, so the total cannot wrap before the test below; WritePackTable
            // relies on it when it narrows file positions to 32 bits.
            size += file.bytes.size();
        }
        if (size > kMaxU32) return Fail(error, pack.name + ": pack of 4 GiB or more");
    }
    return true;
}

// Where an archive asset's file-offset word is, and its blobs.
struct BlobPlacement {
    u64 fileOffsetField;
    const Asset* asset;
};

// Writes the layer list at `layerList` (count word already reserved, records
// not yet) and everything it reaches.
void WriteLayers(BlobImage& img, u64 layerList, const Content& content, bool archive,
                 std::vector<BlobPlacement>* blobs) {
    // A mask of 0 leaves words as they are (x ^ 0 == x), so one routine serves both forms.
    const u32 mask = archive ? archive::kWordMask : 0;
    const u32 numLayers = static_cast<u32>(content.layers.size());
    img.Put32(layerList, numLayers ^ mask);
    // No offset to the records is stored: they follow the count word directly. Callers must
    // therefore have reserved exactly up to the end of that word, and all records are taken at
    // once, before anything they point to.
    const u64 records = img.Reserve(u64{numLayers} * archive::kLayerRecordSize);
    for (u32 i = 0; i < numLayers; ++i) {
        const Layer& layer = content.layers[i];
        const u64 record = records + u64{i} * archive::kLayerRecordSize;
        std::vector<const Asset*> sorted;
        for (const Asset& a : layer.assets) sorted.push_back(&a);
        // CheckContent left no equal hashes in a layer, so the order does not depend on how the
        // assets were listed.
        std::sort(sorted.begin(), sorted.end(), [](const Asset* a, const Asset* b) {
            return Fnv32a(a->fileName.c_str()) < Fnv32a(b->fileName.c_str());
        });
        const u64 n = sorted.size();
        // One block: the count, n name hashes, the blob counts at a byte each, n info offsets.
        // With n = 3 the hashes are at 4 and the blob counts at 16.
        const u64 assets = img.Reserve(4 + 4 * n + archive::NumBlobsArraySize(n) + 4 * n);
        img.Put32(record, static_cast<u32>(assets - record) ^ mask);
        img.PutStringOffset(record + 4, layer.name);
        img.Put32(assets, static_cast<u32>(n) ^ mask);
        const u64 names = assets + 4, numBlobs = names + 4 * n, infos = numBlobs + archive::NumBlobsArraySize(n);
        for (u64 j = 0; j < n; ++j) {
            const Asset& asset = *sorted[j];
            img.Put32(names + 4 * j, Fnv32a(asset.fileName.c_str()) ^ mask);
            img.bytes[numBlobs + j] = static_cast<u8>(asset.blobs.size());
            // The parts of an asset's info have no offsets of their own, so the order of the calls
            // below is the format. With 2 blobs and 1 dependency, an archive has the file offset
            // at 0, sizes at 8, the dependency count at 16, the dependency at 20 and the name at
            // 28; a local manifest lacks the first word, so the rest moves down by 8.
            const u64 at = img.Reserve(archive ? 8 : 0);
            img.PutRelative(infos + 4 * j, infos + 4 * j, at);
            if (archive) blobs->push_back({at, &asset});
            const u64 sizes = img.Reserve(4 * asset.blobs.size());
            for (size_t k = 0; k < asset.blobs.size(); ++k)
                img.Put32(sizes + 4 * k, static_cast<u32>(asset.blobs[k].size()) ^ mask);
            const u64 deps = img.Reserve(4 + 8 * asset.dependencies.size());
            // Dependency words are written without the mask in both forms.
            img.Put32(deps, static_cast<u32>(asset.dependencies.size()));
            for (size_t k = 0; k < asset.dependencies.size(); ++k) {
                const Dependency& d = asset.dependencies[k];
                // The link type goes in the high half, the name hash in the low: type 2 and hash
                // 0x1234 give 0x0000000200001234. It is widened first because a 32-bit value
                // cannot be shifted by 32.
                img.Put64(deps + 4 + 8 * k, u64{d.linkType} << 32 | Fnv32a(d.name.c_str()));
            }
            img.PutString(asset.fileName);
        }
    }
}

// The pack table and records; returns where each pack's offset word is.
std::vector<u64> WritePackTable(BlobImage& img, const Content& content) {
    const u32 mask = archive::kWordMask;
    std::vector<u64> offsetFields;
    if (content.packs.empty()) {
        // A masked zero offset stands for having no pack table.
        img.Put32(archive::kOffsetPackTable, 0 ^ mask);
        return offsetFields;
    }
    const u64 p = content.packs.size();
    // Each pack takes 16 bytes: hash 4, info offset 4, name 8. With 2 packs the hashes are at 4,
    // the info offsets at 12 and the names at 20.
    const u64 table = img.Reserve(4 + 16 * p);
    img.Put32(archive::kOffsetPackTable, static_cast<u32>(table - archive::kOffsetPackTable) ^ mask);
    img.Put32(table, static_cast<u32>(p) ^ mask);
    const u64 hashes = table + 4, infos = hashes + 4 * p, names = infos + 4 * p;
    for (u64 k = 0; k < p; ++k) {
        const Pack& pack = content.packs[k];
        img.Put32(hashes + 4 * k, Fnv32a(pack.name.c_str()) ^ mask);
        img.PutStringOffset(names + 8 * k, pack.name);
        const u64 f = pack.files.size();
        // Three words (archive offset, size, file count), then 20 bytes a file. The first word
        // stays open until BuildArchive places the pack.
        const u64 record = img.Reserve(12 + 20 * f);
        img.PutRelative(infos + 4 * k, infos + 4 * k, record);
        offsetFields.push_back(record);
        img.Put32(record + 8, static_cast<u32>(f) ^ mask);
        const u64 fileHashes = record + 12, ranges = fileHashes + 4 * f, fileNames = ranges + 8 * f;
        // Ranges count from the pack's start, without padding: files of 10 and 6 bytes get {0, 10}
        // and {10, 6}, and the pack's size is 16.
        u64 begin = 0;
        for (u64 m = 0; m < f; ++m) {
            const PackFile& file = pack.files[m];
            std::string key = Normalised(file.name);
            img.Put32(fileHashes + 4 * m, Fnv32a(key.c_str()) ^ mask);
            img.Put32(ranges + 8 * m, static_cast<u32>(begin));
            img.Put32(ranges + 8 * m + 4, static_cast<u32>(file.bytes.size()));
            img.PutStringOffset(fileNames + 8 * m, key);
            begin += file.bytes.size();
        }
        img.Put32(record + 4, static_cast<u32>(begin));
    }
    return offsetFields;
}

bool WriteFile(const fs::path& path, const std::vector<u8>& bytes, std::string& error) {
    std::error_code ec;
    // A failure here is not reported by itself; it shows when the file cannot be opened.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // Written aside and renamed, so a failed run never leaves half a file.
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, so that errors from flushing buffered bytes count too.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return Fail(error, "cannot write " + path.string());
        }
    }
    fs::rename(temp, path, ec);
    if (ec) return Fail(error, "cannot write " + path.string() + ": " + ec.message());
    return true;
}

}  // namespace

bool BuildLocalManifest(const Content& content, std::vector<u8>& out, std::string& error) {
    if (!CheckContent(content, error)) return false;
    BlobImage img;
    img.Reserve(4);
    WriteLayers(img, 0, content, false, nullptr);
    // Tested once the size is final; `out` is still untouched here.
    if (img.bytes.size() > kMaxManifestSize) return Fail(error, "manifest of 2 GiB or more");
    out = std::move(img.bytes);
    return true;
}

bool BuildArchive(const Content& content, std::vector<u8>& out, std::string& error) {
    if (!CheckContent(content, error)) return false;
    const u32 mask = archive::kWordMask;
    BlobImage img;
    // Ends right behind the layer count word, where WriteLayers expects its records to begin.
    img.Reserve(archive::kOffsetLayerList + 4);
    img.Put32(0, archive::kHeaderWord);
    memcpy(img.bytes.data() + archive::kOffsetMagic, archive::kMagic, sizeof(archive::kMagic));
    std::vector<BlobPlacement> blobs;
    WriteLayers(img, archive::kOffsetLayerList, content, true, &blobs);
    std::vector<u64> packOffsetFields = WritePackTable(img, content);
    // Taken after both tables and before any data, so it covers the manifest alone.
    const u64 manifestSize = img.bytes.size();
    if (manifestSize > kMaxManifestSize) return Fail(error, "manifest of 2 GiB or more");
    img.Put32(archive::kOffsetManifestSize, static_cast<u32>(manifestSize) ^ mask);

    // Packs first: their offsets are 32-bit.
    for (size_t k = 0; k < content.packs.size(); ++k) {
        // A manifest of 1001 bytes puts the first pack at 1008.
        img.Align(kDataAlignment);
        const u64 at = img.bytes.size();
        if (at > kMaxU32) return Fail(error, "packs end beyond the first 4 GiB of the archive");
        img.Put32(packOffsetFields[k], static_cast<u32>(at));
        for (const PackFile& file : content.packs[k].files) {
            // Files follow each other in table order with no alignment, or the ranges from
            // WritePackTable would not match. Pointers into the image are taken after Reserve,
            // which may move its bytes.
            const u64 begin = img.Reserve(file.bytes.size());
            if (!file.bytes.empty()) memcpy(img.bytes.data() + begin, file.bytes.data(), file.bytes.size());
            archive::ScramblePackFile(img.bytes.data() + begin, file.bytes.size());
        }
    }
    for (const BlobPlacement& b : blobs) {
        img.Align(kDataAlignment);
        // One offset serves all blobs of an asset; they are stored back to back, so with sizes 100
        // and 20 the second starts 100 bytes further on.
        img.Put64(b.fileOffsetField, img.bytes.size() ^ archive::kWordMask64);
        for (const auto& blob : b.asset->blobs) {
            const u64 at = img.Reserve(blob.size());
            if (!blob.empty()) memcpy(img.bytes.data() + at, blob.data(), blob.size());
        }
    }
    out = std::move(img.bytes);
    return true;
}

// `root` is put in front as it is, so it must be empty or end in a slash. The content is checked
// before the first file is written, but path clashes are only found on the way.
bool WriteLocal(const Content& content, const std::string& root, const std::string& dataName, std::string& error) {
    if (!CheckName(dataName, false, "data", error)) return false;
    std::vector<u8> manifest;
    if (!BuildLocalManifest(content, manifest, error)) return false;
    const std::string dataFolder = root + dataName + "/";
    std::set<std::string> written;
    for (const Layer& layer : content.layers) {
        for (const Asset& asset : layer.assets) {
            std::string path = dataFolder + (layer.name.empty() ? "" : layer.name + "/") + asset.fileName;
            // An unnamed-layer asset "d11/a" and asset "a" of layer "d11" share a path.
            if (!written.insert(path).second) return Fail(error, "two assets are stored at " + path);
            std::vector<u8> bytes;
            for (const auto& blob : asset.blobs) bytes.insert(bytes.end(), blob.begin(), blob.end());
            if (!WriteFile(path, bytes, error)) return false;
        }
    }
    for (const Pack& pack : content.packs) {
        if (pack.name == dataName) return Fail(error, "a pack may not be named like the data folder: " + pack.name);
        for (const PackFile& file : pack.files)
            if (!WriteFile(root + pack.name + "/" + file.name, file.bytes, error)) return false;
    }
    // Last, so a run that fails earlier leaves no new manifest behind.
    return WriteFile(dataFolder + dataName + ".local_manifest", manifest, error);
}

bool WriteFileSafely(const std::string& path, const std::vector<u8>& bytes, std::string& error) {
    return WriteFile(path, bytes, error);
}

bool WriteArchive(const Content& content, const std::string& root, const std::string& dataName, std::string& error) {
    if (!CheckName(dataName, false, "data", error)) return false;
    std::vector<u8> bytes;
    // A failed build stops before the disk is touched.
    return BuildArchive(content, bytes, error) && WriteFile(root + dataName + ".bin", bytes, error);
}

}  // namespace tavik::content
