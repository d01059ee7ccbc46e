#include "tavik/core/blob/asset_manifest.h"

#include <bit>
#include <iterator>

#include "core/blob/manifest_bytes.h"
#include "tavik/core/log.h"

namespace tavik {

using internal::ManifestBytes;
using internal::NameRule;

namespace {

// Where a layer's LayerAssets parts lie.
struct LayerAssetsLayout {
    u64 names;
    u64 numBlobs;
    u64 infos;
    u32 count;
};

LayerAssetsLayout LayoutOf(const ManifestBytes& b, u64 assets) {
    LayerAssetsLayout l;
    l.count = b.Scrambled(assets);
    l.names = assets + 4;
    l.numBlobs = l.names + 4 * u64{l.count};
    l.infos = l.numBlobs + archive::NumBlobsArraySize(l.count);
    return l;
}

u64 LayerRecord(u32 layerList, u32 layer) { return layerList + 4 + u64{layer} * archive::kLayerRecordSize; }

}  // namespace

u64 DependencyList::Entry(u32 i) const {
    if (!tqVerifyMsg(i < Count(), "i < count")) return 0;
    return ReadLE64(at + 4 + 8 * u64{i});
}

const char* ManifestFaultText(ManifestFault fault) {
    static constexpr const char* kTexts[] = {
#define tqMANIFEST_FAULT_TEXT(id, text) text,
        tqMANIFEST_FAULTS(tqMANIFEST_FAULT_TEXT)
#undef tqMANIFEST_FAULT_TEXT
    };
    u32 i = static_cast<u32>(fault);
    return i < std::size(kTexts) ? kTexts[i] : "?";
}

bool AssetManifest::Reject(ManifestFault fault, u64 offset) {
    m_data = nullptr;
    m_size = m_layerList = m_numLayers = m_mask = 0;
    m_check.fault = fault;
    m_check.offset = static_cast<u32>(offset);
    tqLogError("AssetManifest", "Damaged %s manifest: %s (byte %u)", m_archive ? "archive" : "local",
               ManifestFaultText(fault), m_check.offset);
    return false;
}

void AssetManifest::Accept(const u8* data, u32 size, u32 layerList, bool archive) {
    m_data = data;
    m_size = size;
    m_layerList = layerList;
    m_mask = archive ? archive::kWordMask : 0;
    m_archive = archive;
    m_numLayers = ReadLE32(data + layerList) ^ m_mask;
    m_check = {};
}

bool AssetManifest::CheckLayers(const u8* data, u32 size, u32 layerList, bool archive, u64 fileSize) {
    const ManifestBytes b{data, size, archive ? archive::kWordMask : 0};
    if (!b.Fits(layerList, 4)) return Reject(ManifestFault::LayersOutside, layerList);
    u32 numLayers = b.Scrambled(layerList);
    if (numLayers >= archive::kMaxLayers) return Reject(ManifestFault::TooManyLayers, layerList);
    if (!b.Fits(layerList + 4, u64{numLayers} * archive::kLayerRecordSize))
        return Reject(ManifestFault::LayersOutside, layerList);

    for (u32 i = 0; i < numLayers; ++i) {
        u64 record = LayerRecord(layerList, i);
        const u8* name;
        u64 where;
        if (ManifestFault fault = internal::CheckStringOffset(b, record + 4, NameRule::MayBeEmpty, &name, &where);
            fault != ManifestFault::None)
            return Reject(fault, where);

        u64 assets;
        if (!b.Relative(record, static_cast<s32>(b.Scrambled(record)), &assets) || !b.Fits(assets, 4))
            return Reject(ManifestFault::LayerAssetsOutside, record);
        LayerAssetsLayout l = LayoutOf(b, assets);
        if (!b.Fits(l.infos, 4 * u64{l.count})) return Reject(ManifestFault::LayerAssetsOutside, assets);

        u32 previous = 0;
        for (u32 j = 0; j < l.count; ++j) {
            u32 assetName = b.Scrambled(l.names + 4 * u64{j});
            if (j > 0 && assetName <= previous) return Reject(ManifestFault::NamesNotAscending, l.names + 4 * j);
            previous = assetName;
            u32 numBlobs = b.data[l.numBlobs + j];
            if (numBlobs < 1 || numBlobs > archive::kMaxBlobsPerAsset)
                return Reject(ManifestFault::BadBlobCount, l.numBlobs + j);

            u64 field = l.infos + 4 * u64{j};
            u64 pos;
            if (!b.Relative(field, static_cast<s32>(b.Word(field)), &pos))
                return Reject(ManifestFault::AssetRecordOutside, field);
            const u64 recordStart = pos;
            u64 fileOffset = 0;
            if (archive) {
                if (!b.Fits(pos, 8)) return Reject(ManifestFault::AssetRecordOutside, recordStart);
                fileOffset = b.Scrambled64(pos);
                pos += 8;
            }
            if (!b.Fits(pos, 4 * u64{numBlobs} + 4)) return Reject(ManifestFault::AssetRecordOutside, recordStart);
            u64 total = 0;
            for (u32 k = 0; k < numBlobs; ++k) total += b.Scrambled(pos + 4 * k);
            pos += 4 * u64{numBlobs};
            u64 numDependencies = b.Word(pos);
            if (!b.Fits(pos + 4, 8 * numDependencies)) return Reject(ManifestFault::DependenciesOutside, pos);
            pos += 4 + 8 * numDependencies;
            const u8* fileName;
            if (ManifestFault fault = internal::CheckStoredString(b, pos, NameRule::NotEmpty, &fileName);
                fault != ManifestFault::None)
                return Reject(fault, pos);
            if (Fnv32a(reinterpret_cast<const char*>(fileName + 1)) != assetName)
                return Reject(ManifestFault::FileNameMismatch, pos);
            if (archive && (fileOffset > fileSize || total > fileSize - fileOffset))
                return Reject(ManifestFault::BlobsOutsideArchive, recordStart);
        }
    }
    return true;
}

StoredString AssetManifest::LayerName(u32 layer) const {
    if (!tqVerify(layer < m_numLayers)) return {};
    const ManifestBytes b{m_data, m_size, m_mask};
    return internal::StringAt(b, LayerRecord(m_layerList, layer) + 4);
}

u64 AssetManifest::EnabledLayers(const u32* layerNameHashes, u32 count) const {
    u64 mask = 0;
    for (u32 i = 0; i < m_numLayers; ++i) {
        bool enabled = LayerName(i).Length() == 0;
        u32 hash = ReadLE32(m_data + LayerRecord(m_layerList, i) + 4);
        for (u32 k = 0; k < count && !enabled; ++k) enabled = layerNameHashes[k] == hash;
        if (enabled) mask |= u64{1} << i;
    }
    return mask;
}

AssetFileInfo AssetManifest::GetInfo(u32 name, u64 layerMask) const {
    AssetFileInfo info;
    const ManifestBytes b{m_data, m_size, m_mask};
    while (layerMask) {
        u32 layer = static_cast<u32>(std::countr_zero(layerMask));
        layerMask &= layerMask - 1;
        if (layer >= m_numLayers) break;
        u64 record = LayerRecord(m_layerList, layer);
        LayerAssetsLayout l = LayoutOf(b, record + static_cast<s32>(b.Scrambled(record)));

        u32 lo = 0, hi = l.count;
        while (lo < hi) {
            u32 mid = lo + (hi - lo) / 2;
            if (b.Scrambled(l.names + 4 * u64{mid}) < name)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == l.count || b.Scrambled(l.names + 4 * u64{lo}) != name) continue;

        u64 field = l.infos + 4 * u64{lo};
        u64 pos = field + static_cast<s32>(b.Word(field));
        info.numBlobs = b.data[l.numBlobs + lo];
        if (m_archive) {
            info.fileOffset = b.Scrambled64(pos);
            pos += 8;
        }
        for (u32 k = 0; k < info.numBlobs; ++k) info.blobSizes[k] = b.Scrambled(pos + 4 * k);
        pos += 4 * u64{info.numBlobs};
        info.dependencies.at = b.data + pos;
        pos += 4 + 8 * u64{b.Word(pos)};
        info.fileName.at = b.data + pos;
        info.layerName = LayerName(layer);
        return info;
    }
    return info;
}

bool AssetManifestLocalPosix::Init(const u8* data, u32 size) {
    m_data = nullptr;
    m_archive = false;
    if (!data || size < 4) return Reject(ManifestFault::TooShort, 0);
    if (!CheckLayers(data, size, 0, false, 0)) return false;
    Accept(data, size, 0, false);
    return true;
}

}  // namespace tavik
