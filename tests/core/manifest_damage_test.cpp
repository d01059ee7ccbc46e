// Damaged manifests and archives are refused before anything reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "core/manifest_fixture.h"
#include "tavik/core/blob/archive_format.h"

namespace tavik::test {
namespace {

// Which manifest forms a damage applies to. kArchiveOnly is for what the local form does not have:
// the header, blob offsets into the file, and packs.
enum Forms { kBoth, kArchiveOnly };

// One edit to the bytes of a valid manifest and the fault the reader must name for it. Where an
// edit breaks several rules, `fault` is the one reported: a layer renamed to ".." keeps its old
// hash, yet UnsafeName is expected.
struct Damage {
    const char* what;
    Forms forms;
    ManifestFault fault;
    std::function<void(Fields&)> apply;
};

// Offsets are relative, so an entry aims at a target by storing target minus the base the offset
// counts from. ManifestSize() - 2 as target puts a four-byte count half outside. Oversized counts
// are picked to overflow: 0x40000000 names of 4 bytes make 2^32, which is 0 in 32 bits, so a
// bounds check done in u32 would let them through. Replacement names keep the old length where
// only the name's content is at issue, as "../fg" does for "c.cfg". SetS is for scrambled words,
// Set for plain ones.
const Damage kDamages[] = {
    {"64 layers", kBoth, ManifestFault::TooManyLayers, [](Fields& f) { f.SetS(f.Layer(0) - 4, 64); }},
    {"layer count runs past the end", kBoth, ManifestFault::LayersOutside,
     [](Fields& f) { f.SetS(f.Layer(0) - 4, 63); }},
    {"layer assets past the end", kBoth, ManifestFault::LayerAssetsOutside,
     [](Fields& f) { f.SetS(f.Layer(1), f.m.ManifestSize() - f.Layer(1)); }},
    {"layer assets before the start", kBoth, ManifestFault::LayerAssetsOutside,
     [](Fields& f) { f.SetS(f.Layer(1), static_cast<u32>(-static_cast<s32>(f.Layer(1)) - 1)); }},
    {"layer asset count straddles the end", kBoth, ManifestFault::LayerAssetsOutside,
     [](Fields& f) { f.SetS(f.Layer(1), f.m.ManifestSize() - 2 - f.Layer(1)); }},
    {"oversized asset count", kBoth, ManifestFault::LayerAssetsOutside,
     [](Fields& f) { f.SetS(f.Assets(1), 0x40000000); }},
    {"numBlobs 0", kBoth, ManifestFault::BadBlobCount, [](Fields& f) { f.P()[f.NumBlobs(1, 0)] = 0; }},
    {"numBlobs 4", kBoth, ManifestFault::BadBlobCount, [](Fields& f) { f.P()[f.NumBlobs(1, 0)] = 4; }},
    {"names out of order", kBoth, ManifestFault::NamesNotAscending,
     [](Fields& f) {
         // Swaps two whole entries, so each name still matches its record.
         u32 a = f.GetS(f.Name(1, 0)), b = f.GetS(f.Name(1, 1));
         // Both record positions are taken before either offset is overwritten.
         u32 recordA = f.Record(1, 0), recordB = f.Record(1, 1);
         std::swap(f.P()[f.NumBlobs(1, 0)], f.P()[f.NumBlobs(1, 1)]);
         f.SetS(f.Name(1, 0), b);
         f.SetS(f.Name(1, 1), a);
         // An offset counts from the slot that holds it, and the two slots lie 4 bytes apart.
         // Swapping the raw words would leave each record 4 bytes off, and another fault could be
         // reported in place of the name order.
         f.Set(f.Info(1, 0), recordB - f.Info(1, 0));
         f.Set(f.Info(1, 1), recordA - f.Info(1, 1));
     }},
    {"record past the end", kBoth, ManifestFault::AssetRecordOutside,
     [](Fields& f) { f.Set(f.Info(1, 0), f.m.ManifestSize() - f.Info(1, 0)); }},
    {"blob sizes straddle the end", kBoth, ManifestFault::AssetRecordOutside,
     [](Fields& f) { f.Set(f.Info(1, 0), f.m.ManifestSize() - 3 - f.Info(1, 0)); }},
    {"oversized dependency count", kBoth, ManifestFault::DependenciesOutside,
     [](Fields& f) { f.Set(f.Deps(1, f.IndexOf(1, "b.mdl")), 0x20000000); }},
    {"file name of another asset", kBoth, ManifestFault::FileNameMismatch,
     [](Fields& f) { f.P()[f.FileName(1, f.IndexOf(1, "a.tex")) + 1] = 'b'; }},
    {"file name length without its zero", kBoth, ManifestFault::StringNotTerminated,
     [](Fields& f) { f.P()[f.FileName(1, f.IndexOf(1, "a.tex"))] = 4; }},
    {"file name holds a zero", kBoth, ManifestFault::StringHoldsZero,
     [](Fields& f) { f.P()[f.FileName(1, f.IndexOf(1, "a.tex")) + 2] = 0; }},
    {"absolute file name", kBoth, ManifestFault::UnsafeName,
     [](Fields& f) { f.P()[f.FileName(1, f.IndexOf(1, "a.tex")) + 1] = '/'; }},
    {"file name with a '..' part", kBoth, ManifestFault::UnsafeName,
     [](Fields& f) { memcpy(f.P() + f.FileName(1, f.IndexOf(1, "c.cfg")) + 1, "../fg", 5); }},
    {"layer name past the end", kBoth, ManifestFault::StringOutside,
     [](Fields& f) { f.Set(f.Layer(0) + 8, f.m.ManifestSize()); }},
    {"layer name longer than the manifest", kBoth, ManifestFault::StringOutside,
     [](Fields& f) { f.Set(f.Layer(0) + 8, f.m.ManifestSize() - 2 - f.Layer(0) - 4); }},
    {"layer name hash", kBoth, ManifestFault::StringHashMismatch,
     [](Fields& f) { f.Set(f.Layer(0) + 4, f.Get(f.Layer(0) + 4) ^ 1); }},
    {"layer name '..'", kBoth, ManifestFault::UnsafeName,
     [](Fields& f) { memcpy(f.P() + f.StringOf(f.Layer(0) + 4), "\x02..", 4); }},

    {"header word", kArchiveOnly, ManifestFault::NotAnArchive, [](Fields& f) { f.P()[0] ^= 1; }},
    {"magic", kArchiveOnly, ManifestFault::BadMagic, [](Fields& f) { f.P()[archive::kOffsetMagic + 7] = 'y'; }},
    {"file offset past the end", kArchiveOnly, ManifestFault::BlobsOutsideArchive,
     [](Fields& f) {
         // An archive's asset record starts with the blobs' 64-bit file offset, scrambled with the
         // wide mask. The file size plus one lies outside even for an empty blob.
         u32 at = f.Record(1, 0);
         WriteLE64(f.P() + at, (u64{f.m.file.size()} + 1) ^ archive::kWordMask64);
     }},
    {"blob runs past the end", kArchiveOnly, ManifestFault::BlobsOutsideArchive,
     [](Fields& f) { f.SetS(f.BlobSizes(1, 0), static_cast<u32>(f.m.file.size())); }},
    {"pack table past the end", kArchiveOnly, ManifestFault::PackTableOutside,
     [](Fields& f) { f.SetS(archive::kOffsetPackTable, f.m.ManifestSize()); }},
    {"oversized pack count", kArchiveOnly, ManifestFault::PackTableOutside,
     [](Fields& f) { f.SetS(f.PackTable(), 0x10000000); }},
    {"pack hash", kArchiveOnly, ManifestFault::PackHashMismatch,
     [](Fields& f) { f.SetS(f.PackHash(1), f.GetS(f.PackHash(1)) + 1); }},
    {"pack name with a '..' part", kArchiveOnly, ManifestFault::UnsafeName,
     [](Fields& f) { memcpy(f.P() + f.StringOf(f.PackName(0)) + 1, "../e", 4); }},
    {"pack record past the end", kArchiveOnly, ManifestFault::PackRecordOutside,
     [](Fields& f) { f.Set(f.PackInfo(0), f.m.ManifestSize() - 4 - f.PackInfo(0)); }},
    {"pack past the end", kArchiveOnly, ManifestFault::PackOutsideArchive,
     [](Fields& f) { f.Set(f.PackRecord(1) + 4, static_cast<u32>(f.m.file.size())); }},
    {"pack offset past the end", kArchiveOnly, ManifestFault::PackOutsideArchive,
     [](Fields& f) { f.Set(f.PackRecord(0), 0xFFFFFFF0u); }},
    {"oversized pack file count", kArchiveOnly, ManifestFault::PackRecordOutside,
     [](Fields& f) { f.SetS(f.PackRecord(0) + 8, 0x08000000); }},
    {"pack file past its pack", kArchiveOnly, ManifestFault::PackFileOutside,
     [](Fields& f) { f.Set(f.FileRange(0, 1) + 4, f.Get(f.PackRecord(0) + 4)); }},
    {"overlapping pack files", kArchiveOnly, ManifestFault::PackFileOutside,
     [](Fields& f) { f.Set(f.FileRange(0, 1), 0); }},
    {"pack file hash", kArchiveOnly, ManifestFault::PackFileHashMismatch,
     [](Fields& f) { f.SetS(f.FileHash(0, 0), 7); }},
};

TEST(ManifestDamage, EachDamageIsRefusedWithItsFault) {
    for (const Damage& d : kDamages) {
        for (bool archive : {false, true}) {
            // The local form has none of the fields these entries change.
            if (d.forms == kArchiveOnly && !archive) continue;
            SCOPED_TRACE(std::string(d.what) + (archive ? " (archive)" : " (local)"));
            LoadedManifest m;
            // Load also runs Init on the undamaged bytes and must succeed. So the refusal below is
            // due to the damage alone, and the reader that refuses is one that was ready a moment
            // before.
            ASSERT_TRUE(m.Load(SampleContent(), archive));
            Fields f{m};
            d.apply(f);
            EXPECT_FALSE(m.Init());
            // Compares the texts, so a failure prints fault names. One side is a std::string to
            // compare characters and not pointers.
            EXPECT_EQ(ManifestFaultText(m.Get().LastCheck().fault), std::string(ManifestFaultText(d.fault)));
            // From here on, a refused Init must have dropped what the earlier good one set up: no
            // layers, no assets, no packs.
            EXPECT_FALSE(m.Get().IsReady());
            EXPECT_EQ(m.Get().NumLayers(), 0u);
            EXPECT_EQ(m.Get().GetInfo(AssetName("a.tex"), ~u64{0}).numBlobs, 0u);
            // Tells something only in the archive pass. In the local pass `packed` was never given
            // any bytes.
            EXPECT_EQ(m.packed.NumPacks(), 0u);
            EXPECT_EQ(m.packed.FindPack("game"), -1);
        }
    }
}

TEST(ManifestDamage, ArchiveSizesMustAgree) {
    LoadedManifest m;
    ASSERT_TRUE(m.Load(SampleContent(), true));
    const u32 size = m.ManifestSize();
    // `size` and `fileSize` are what the caller claims, while the bytes stay valid. Four bytes
    // either way disagree with the size in the header. A file size of size - 1 could not hold the
    // manifest itself, and one byte off the real file cuts into the last blob.
    struct Case {
        u32 size;
        u64 fileSize;
        ManifestFault fault;
    } cases[] = {
        {size - 4, m.file.size(), ManifestFault::ManifestSizeMismatch},
        {size + 4, m.file.size(), ManifestFault::ManifestSizeMismatch},
        {size, size - 1, ManifestFault::ManifestLargerThanFile},
        {archive::kMinManifestSize - 1, m.file.size(), ManifestFault::TooShort},
        {size, m.file.size() - 1, ManifestFault::BlobsOutsideArchive},  // the last blob ends the file
    };
    for (const Case& c : cases) {
        // A new reader for each case, so LastCheck speaks of this Init only.
        AssetManifestArchivePosix reader;
        EXPECT_FALSE(reader.Init(m.file.data(), c.size, c.fileSize));
        EXPECT_EQ(reader.LastCheck().fault, c.fault) << ManifestFaultText(reader.LastCheck().fault);
    }
    // The same bytes with the true sizes are accepted, so the refusals above come from the sizes.
    AssetManifestArchivePosix reader;
    EXPECT_TRUE(reader.Init(m.file.data(), size, m.file.size()));
    u32 read;
    u8 header[archive::kHeaderSize];
    // Works on a copy, which leaves the archive's own bytes unchanged by the edits below.
    memcpy(header, m.file.data(), sizeof(header));
    ASSERT_TRUE(AssetManifestArchivePosix::ReadHeader(header, &read));
    EXPECT_EQ(read, size);
    // One below the smallest size allowed, scrambled as the header stores it. ReadHeader must
    // refuse it by itself, before any Init.
    WriteLE32(header + archive::kOffsetManifestSize, (archive::kMinManifestSize - 1) ^ archive::kWordMask);
    EXPECT_FALSE(AssetManifestArchivePosix::ReadHeader(header, &read));
    header[3] ^= 0x80;
    EXPECT_FALSE(AssetManifestArchivePosix::ReadHeader(header, &read));
}

// Every cut-short manifest is refused; exact-size copies let ASan catch a
// read past the end.
TEST(ManifestDamage, EveryTruncationIsRefused) {
    for (bool archive : {false, true}) {
        LoadedManifest m;
        ASSERT_TRUE(m.Load(SampleContent(), archive));
        const u32 size = m.ManifestSize();
        // Stops one short of the full size, which is the one length that would be accepted.
        for (u32 cut = 0; cut < size; ++cut) {
            std::unique_ptr<u8[]> copy(new u8[cut ? cut : 1]);
            memcpy(copy.get(), m.file.data(), cut);
            // The archive's file size stays the true one, so the manifest is the only thing cut.
            // Both readers are temporaries, and nothing carries over from one length to the next.
            bool accepted = archive ? AssetManifestArchivePosix().Init(copy.get(), cut, m.file.size())
                                    : AssetManifestLocalPosix().Init(copy.get(), cut);
            EXPECT_FALSE(accepted) << cut << (archive ? " archive" : " local");
        }
    }
}

}  // namespace
}  // namespace tavik::test
