#pragma once
// Readers of the two manifest forms: the local manifest beside the loose asset
// files, and the manifest at the start of the data archive.
//
// A manifest is a file on the user's disk. Init checks every count, offset,
// string, range and sort order against the buffer (and, for the archive,
// against the archive's size) before anything else reads it; a manifest that
// fails the check stays empty and every lookup misses. The reader never
// writes the buffer (the archive's scrambled words are restored as they are
// read), so a failed check leaves nothing half restored, records that share
// bytes cannot be restored twice, and lookups may run on any thread at once.
//
// The reader does not own the buffer: it must outlive the reader, unchanged.
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/archive_format.h"
#include "tavik/core/types.h"

namespace tavik {

// A stored string: one length byte, the characters, a zero byte.
struct StoredString {
    const u8* at = nullptr;  // the length byte; null when absent

    explicit operator bool() const { return at != nullptr; }
    u32 Length() const { return at ? at[0] : 0; }
    const char* Text() const { return at ? reinterpret_cast<const char*>(at + 1) : ""; }
};

// An asset's dependencies: low 32 bits the dependency's AssetName, high 32
// bits the link type. The entries are unaligned in the file.
struct DependencyList {
    const u8* at = nullptr;  // the count word; null when the asset was not found

    u32 Count() const { return at ? ReadLE32(at) : 0; }
    u64 Entry(u32 i) const;
    u32 Name(u32 i) const { return static_cast<u32>(Entry(i)); }
    u32 LinkType(u32 i) const { return static_cast<u32>(Entry(i) >> 32); }
};

// The result of a lookup. Pointers point into the manifest buffer.
struct AssetFileInfo {
    u32 numBlobs = 0;  // 0: not found
    u32 blobSizes[archive::kMaxBlobsPerAsset] = {};
    StoredString fileName;
    StoredString layerName;
    DependencyList dependencies;
    u64 fileOffset = 0;  // archive: the first blob's position in the archive file
};

// Why a manifest was refused: one id and text each.
#define tqMANIFEST_FAULTS(X)                                                \
    X(None, "accepted")                                                     \
    X(TooShort, "shorter than its header")                                  \
    X(NotAnArchive, "not a data archive")                                   \
    X(ManifestLargerThanFile, "manifest larger than the archive")           \
    X(ManifestSizeMismatch, "manifest size does not match")                 \
    X(BadMagic, "bad magic")                                                \
    X(TooManyLayers, "64 or more layers")                                   \
    X(LayersOutside, "layer records outside the manifest")                  \
    X(LayerAssetsOutside, "layer assets outside the manifest")              \
    X(NamesNotAscending, "asset names not in ascending order")              \
    X(BadBlobCount, "blob count outside 1 to 3")                            \
    X(AssetRecordOutside, "asset record outside the manifest")              \
    X(DependenciesOutside, "dependency list outside the manifest")          \
    X(FileNameMismatch, "file name does not match its asset name")          \
    X(BlobsOutsideArchive, "blobs outside the archive")                     \
    X(StringOutside, "string outside the manifest")                         \
    X(StringNotTerminated, "string not zero-terminated")                    \
    X(StringHoldsZero, "string holds a zero byte")                          \
    X(EmptyName, "empty name")                                              \
    X(UnsafeName, "name is absolute or has a '..' part")                    \
    X(StringHashMismatch, "string hash does not match")                     \
    X(PackTableOutside, "pack table outside the manifest")                  \
    X(PackHashMismatch, "pack hash does not match")                         \
    X(PackRecordOutside, "pack record outside the manifest")                \
    X(PackOutsideArchive, "pack outside the archive")                       \
    X(PackFileOutside, "pack file outside its pack or overlapping another") \
    X(PackFileHashMismatch, "pack file hash does not match")

enum class ManifestFault : u8 {
#define tqMANIFEST_FAULT_ID(id, text) id,
    tqMANIFEST_FAULTS(tqMANIFEST_FAULT_ID)
#undef tqMANIFEST_FAULT_ID
};
const char* ManifestFaultText(ManifestFault fault);

// The outcome of the last Init, and where the fault is.
struct ManifestCheck {
    ManifestFault fault = ManifestFault::None;
    u32 offset = 0;
};

class AssetManifest {
public:
    u32 NumLayers() const { return m_numLayers; }
    StoredString LayerName(u32 layer) const;

    // Bit i set when layer i has the empty name or a name whose hash is listed.
    u64 EnabledLayers(const u32* layerNameHashes, u32 count) const;

    // The lowest-numbered enabled layer that lists the name wins.
    AssetFileInfo GetInfo(u32 name, u64 layerMask) const;
    AssetFileInfo GetInfo(AssetName name, u64 layerMask) const { return GetInfo(name.name, layerMask); }

    bool IsReady() const { return m_data != nullptr; }
    const ManifestCheck& LastCheck() const { return m_check; }

protected:
    AssetManifest() = default;
    // Checks the layer list at `layerList` and everything it reaches; logs and
    // returns false on the first fault.
    bool CheckLayers(const u8* data, u32 size, u32 layerList, bool archive, u64 fileSize);
    bool Reject(ManifestFault fault, u64 offset);
    void Accept(const u8* data, u32 size, u32 layerList, bool archive);

    const u8* m_data = nullptr;
    u32 m_size = 0;
    u32 m_layerList = 0;  // position of the layer count
    u32 m_numLayers = 0;
    u32 m_mask = 0;  // exclusive-or of the scrambled words
    bool m_archive = false;
    ManifestCheck m_check;
};

class AssetManifestLocalPosix : public AssetManifest {
public:
    // The whole local manifest file.
    bool Init(const u8* data, u32 size);
};

// A pack of the archive: where its bytes are and what it holds.
struct ArchivePackInfo {
    u32 offset = 0;  // in the archive file
    u32 size = 0;
    u32 fileCount = 0;
    StoredString name;
};

class AssetManifestArchivePosix : public AssetManifest {
public:
    // Reads the first kHeaderSize bytes of an archive: false when the header
    // word is not ours or the size is below kMinManifestSize; otherwise the
    // manifest size to read next.
    static bool ReadHeader(const u8* header, u32* manifestSize);

    // `data` holds the first `size` bytes of an archive of `fileSize` bytes;
    // `size` must be the manifest size its header gives.
    bool Init(const u8* data, u32 size, u64 fileSize);

    u32 NumPacks() const { return m_numPacks; }
    ArchivePackInfo GetPack(u32 packIndex) const;
    // -1 when the archive has no pack of that name.
    s32 FindPack(const char* packName) const;
    // `fileName` is the normalised name. False when the pack does not hold it.
    bool FindPackFile(u32 packIndex, const char* fileName, u32* begin, u32* size) const;

    // Restores, in place, every file of a pack whose `packSize` bytes were read
    // from the pack's offset.
    bool Decode(u32 packIndex, u8* packData, u32 packSize) const;

private:
    bool CheckPacks(u64 fileSize);
    u32 PackRecord(u32 packIndex) const;

    u32 m_packTable = 0;
    u32 m_numPacks = 0;
};

}  // namespace tavik
