// The archive's header, its pack table and the restoring of pack files.
#include <cstring>

#include "core/blob/manifest_bytes.h"
#include "tavik/core/blob/asset_manifest.h"
#include "tavik/core/profile.h"

namespace tavik {

using internal::ManifestBytes;
using internal::NameRule;

namespace {

// Pack record: offset, size, scrambled file count, then the file tables.
constexpr u32 kPackRecordHeader = 12;

struct PackTableLayout {
    u64 hashes, infos, names;
};
PackTableLayout PackTableOf(u64 table, u32 count) {
    PackTableLayout l;
    l.hashes = table + 4;
    l.infos = l.hashes + 4 * u64{count};
    l.names = l.infos + 4 * u64{count};
    return l;
}

struct PackFilesLayout {
    u64 hashes, ranges, names;
};
PackFilesLayout PackFilesOf(u64 record, u32 fileCount) {
    PackFilesLayout l;
    l.hashes = record + kPackRecordHeader;
    l.ranges = l.hashes + 4 * u64{fileCount};
    l.names = l.ranges + archive::kPackRangeSize * fileCount;
    return l;
}

// Index of `text` in a table of scrambled hashes and StringOffsets; -1 when
// absent. Only the text decides: a colliding hash is another entry, and the
// consistency check reports it.
s64 FindByName(const ManifestBytes& b, u64 hashes, u64 names, u32 count, const char* text, const char* check) {
    u32 hash = Fnv32a(text);
    for (u32 k = 0; k < count; ++k) {
        bool found = b.Scrambled(hashes + 4 * u64{k}) == hash;
        bool same = strcmp(text, internal::StringAt(b, names + archive::kStringOffsetSize * k).Text()) == 0;
        tqAssertMsg(found == same, check);
        if (found && same) return k;
    }
    return -1;
}

}  // namespace

bool AssetManifestArchivePosix::ReadHeader(const u8* header, u32* manifestSize) {
    if (ReadLE32(header) != archive::kHeaderWord) return false;
    *manifestSize = ReadLE32(header + archive::kOffsetManifestSize) ^ archive::kWordMask;
    return *manifestSize >= archive::kMinManifestSize;
}

bool AssetManifestArchivePosix::Init(const u8* data, u32 size, u64 fileSize) {
    m_data = nullptr;
    m_archive = true;
    m_packTable = m_numPacks = 0;
    if (!data || size < archive::kMinManifestSize) return Reject(ManifestFault::TooShort, 0);
    if (size > fileSize) return Reject(ManifestFault::ManifestLargerThanFile, 0);
    if (ReadLE32(data) != archive::kHeaderWord) return Reject(ManifestFault::NotAnArchive, 0);
    if ((ReadLE32(data + archive::kOffsetManifestSize) ^ archive::kWordMask) != size)
        return Reject(ManifestFault::ManifestSizeMismatch, archive::kOffsetManifestSize);
    if (memcmp(data + archive::kOffsetMagic, archive::kMagic, sizeof(archive::kMagic)) != 0)
        return Reject(ManifestFault::BadMagic, archive::kOffsetMagic);
    if (!CheckLayers(data, size, archive::kOffsetLayerList, true, fileSize)) return false;
    Accept(data, size, archive::kOffsetLayerList, true);
    return CheckPacks(fileSize);  // a refusal empties the manifest again
}

bool AssetManifestArchivePosix::CheckPacks(u64 fileSize) {
    const ManifestBytes b{m_data, m_size, m_mask};
    s32 tableOffset = static_cast<s32>(b.Scrambled(archive::kOffsetPackTable));
    if (tableOffset == 0) return true;
    u64 table;
    if (!b.Relative(archive::kOffsetPackTable, tableOffset, &table) || !b.Fits(table, 4))
        return Reject(ManifestFault::PackTableOutside, archive::kOffsetPackTable);
    u32 numPacks = b.Scrambled(table);
    PackTableLayout t = PackTableOf(table, numPacks);
    if (!b.Fits(t.names, archive::kStringOffsetSize * u64{numPacks}))
        return Reject(ManifestFault::PackTableOutside, table);

    for (u32 k = 0; k < numPacks; ++k) {
        const u8* name;
        u64 where;
        u64 nameField = t.names + archive::kStringOffsetSize * k;
        if (ManifestFault fault = internal::CheckStringOffset(b, nameField, NameRule::NotEmpty, &name, &where);
            fault != ManifestFault::None)
            return Reject(fault, where);
        if (b.Scrambled(t.hashes + 4 * k) != b.Word(nameField))
            return Reject(ManifestFault::PackHashMismatch, nameField);

        u64 field = t.infos + 4 * u64{k};
        u64 record;
        if (!b.Relative(field, static_cast<s32>(b.Word(field)), &record) || !b.Fits(record, kPackRecordHeader))
            return Reject(ManifestFault::PackRecordOutside, field);
        u64 packOffset = b.Word(record), packSize = b.Word(record + 4);
        if (packOffset > fileSize || packSize > fileSize - packOffset)
            return Reject(ManifestFault::PackOutsideArchive, record);
        u32 fileCount = b.Scrambled(record + 8);
        PackFilesLayout f = PackFilesOf(record, fileCount);
        if (!b.Fits(f.names, archive::kStringOffsetSize * u64{fileCount}))
            return Reject(ManifestFault::PackRecordOutside, record);

        // Files follow each other, so restoring one never touches another.
        u64 previousEnd = 0;
        for (u32 m = 0; m < fileCount; ++m) {
            u64 range = f.ranges + archive::kPackRangeSize * m;
            u64 begin = b.Word(range), length = b.Word(range + 4);
            if (begin < previousEnd || begin > packSize || length > packSize - begin)
                return Reject(ManifestFault::PackFileOutside, range);
            previousEnd = begin + length;
            u64 fileNameField = f.names + archive::kStringOffsetSize * m;
            if (ManifestFault fault = internal::CheckStringOffset(b, fileNameField, NameRule::NotEmpty, &name, &where);
                fault != ManifestFault::None)
                return Reject(fault, where);
            if (b.Scrambled(f.hashes + 4 * u64{m}) != b.Word(fileNameField))
                return Reject(ManifestFault::PackFileHashMismatch, fileNameField);
        }
    }
    m_packTable = static_cast<u32>(table);
    m_numPacks = numPacks;
    return true;
}

u32 AssetManifestArchivePosix::PackRecord(u32 packIndex) const {
    u64 field = PackTableOf(m_packTable, m_numPacks).infos + 4 * u64{packIndex};
    return static_cast<u32>(field + static_cast<s32>(ReadLE32(m_data + field)));
}

ArchivePackInfo AssetManifestArchivePosix::GetPack(u32 packIndex) const {
    ArchivePackInfo info;
    if (!tqVerifyMsg(packIndex < m_numPacks, "packIndex >= 0 && packIndex < packs.NumPacks()")) return info;
    const ManifestBytes b{m_data, m_size, m_mask};
    u32 record = PackRecord(packIndex);
    info.offset = b.Word(record);
    info.size = b.Word(record + 4);
    info.fileCount = b.Scrambled(record + 8);
    info.name =
        internal::StringAt(b, PackTableOf(m_packTable, m_numPacks).names + archive::kStringOffsetSize * packIndex);
    return info;
}

s32 AssetManifestArchivePosix::FindPack(const char* packName) const {
    if (!packName) return -1;
    const ManifestBytes b{m_data, m_size, m_mask};
    PackTableLayout t = PackTableOf(m_packTable, m_numPacks);
    return static_cast<s32>(
        FindByName(b, t.hashes, t.names, m_numPacks, packName, "found == (0==strcmp(packName, name))"));
}

bool AssetManifestArchivePosix::FindPackFile(u32 packIndex, const char* fileName, u32* begin, u32* size) const {
    if (!tqVerifyMsg(packIndex < m_numPacks, "packIndex >= 0 && packIndex < packs.NumPacks()") || !fileName)
        return false;
    const ManifestBytes b{m_data, m_size, m_mask};
    u32 record = PackRecord(packIndex);
    u32 fileCount = b.Scrambled(record + 8);
    PackFilesLayout f = PackFilesOf(record, fileCount);
    s64 m = FindByName(b, f.hashes, f.names, fileCount, fileName, "found == (0==strcmp(fileName, name.c_str()))");
    if (m < 0) return false;
    u64 range = f.ranges + archive::kPackRangeSize * static_cast<u64>(m);
    *begin = b.Word(range);
    *size = b.Word(range + 4);
    return true;
}

bool AssetManifestArchivePosix::Decode(u32 packIndex, u8* packData, u32 packSize) const {
    if (!tqVerifyMsg(packIndex < m_numPacks, "packIndex >= 0 && packIndex < packs.NumPacks()")) return false;
    const ManifestBytes b{m_data, m_size, m_mask};
    u32 record = PackRecord(packIndex);
    if (!tqVerify(packSize == b.Word(record + 4)) || !tqVerify(packData || packSize == 0)) return false;
    u32 fileCount = b.Scrambled(record + 8);
    PackFilesLayout f = PackFilesOf(record, fileCount);
    for (u32 m = 0; m < fileCount; ++m) {
        tqPROFILE_ZONE("DecodeFile");
        u64 range = f.ranges + archive::kPackRangeSize * m;
        archive::ScramblePackFile(packData + b.Word(range), b.Word(range + 4));
    }
    return true;
}

}  // namespace tavik
