// Preparing the loader over either form, and refusing damaged data.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "blob/blob_support.h"

namespace tavik::test {
namespace {

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes are written out before the caller creates a loader.
void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Prepare reports 2 for ready and 1 for failed, and repeating it after either outcome must give
// the same answer. Both storage forms must reach the same state and differ only in their log
// lines.
TEST(BlobLoaderPrepare, BothFormsBecomeReady) {
    Watchdog watchdog;
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "local");
        BlobFixture blobs;
        ASSERT_TRUE(blobs.Write(SampleContent(), archive));
        // Info lines appear only while this switch is on; TheLogSwitchSilencesInfoLines leaves it
        // out and expects none.
        BlobLog on;
        LogCapture log;
        LoaderSetup setup = Form(archive);
        setup.deviceLayers = {"d10"};
        BlobLoaderDevPosix& loader = blobs.Make(setup);
        // The manifest pointer stays null until preparation has succeeded, so callers must not
        // read it earlier.
        EXPECT_EQ(loader.Manifest(), nullptr);
        EXPECT_EQ(blobs.PrepareAll(), 2);
        EXPECT_EQ(loader.Prepare(), 2) << "stays ready";
        // Each layer has one bit. Here d10 and the unnamed layer give 0b110, while
        // ConfiguredLayersAreEnabled gets 0b011 from d11 and the unnamed layer. The shared bit 1
        // is therefore the unnamed layer, which is on in both cases without being asked for.
        EXPECT_EQ(loader.LayerMask(), 0b110u) << "the unnamed layer and d10";
        ASSERT_NE(loader.Manifest(), nullptr);
        const AssetFileInfo info = loader.Manifest()->GetInfo(AssetName("a.tex"), loader.LayerMask());
        EXPECT_STREQ(info.layerName.Text(), "");
        EXPECT_TRUE(log.Has("INFO : BlobLoader : loading " + blobs.DataPath(archive)));
        EXPECT_EQ(log.Has("INFO : BlobLoader : size "), !archive);
        EXPECT_EQ(log.Count("INFO : BlobLoader : Data archive ready"), archive ? 1 : 0);
    }
}

// Configured layer names come before the device's; either enables a layer.
TEST(BlobLoaderPrepare, ConfiguredLayersAreEnabled) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), true));
    LoaderSetup setup = Form(true);
    setup.deviceLayers = {};
    // With no device layers, d11 can only come from this list. The null entry adds no bit to the
    // mask.
    setup.layerNames = {"d11", nullptr};
    blobs.Make(setup);
    ASSERT_EQ(blobs.PrepareAll(), 2);
    EXPECT_EQ(blobs.Loader().LayerMask(), 0b011u);
}

TEST(BlobLoaderPrepare, TheLogSwitchSilencesInfoLines) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), true));
    // Capture starts before the loader is made, so a line logged during its construction would be
    // caught too.
    LogCapture log;
    blobs.Make(Form(true));
    ASSERT_EQ(blobs.PrepareAll(), 2);
    EXPECT_FALSE(log.Has("INFO : BlobLoader"));
}

// One way to spoil an intact file: the text labels the trace, and the function edits the bytes in
// memory through Fields.
struct Damage {
    const char* what;
    std::function<void(Fields&)> apply;
};

// Damaged data on disk: preparation fails cleanly (ASan watches the reads).
TEST(BlobLoaderPrepare, DamagedDataFails) {
    Watchdog watchdog;
    // These apply to both forms. Offsets count from their own field, so writing ManifestSize()
    // minus the field's position aims exactly at the first byte past the manifest, the smallest
    // offset that is outside. The blob count is tried at 0 and at 4, both of which must be
    // refused.
    const Damage damages[] = {
        {"layer assets outside", [](Fields& f) { f.SetS(f.Layer(1), f.m.ManifestSize() - f.Layer(1)); }},
        {"record outside", [](Fields& f) { f.Set(f.Info(1, 0), f.m.ManifestSize() - f.Info(1, 0)); }},
        {"oversized asset count", [](Fields& f) { f.SetS(f.Assets(1), 0x40000000); }},
        {"oversized layer count", [](Fields& f) { f.SetS(f.Layer(0) - 4, 63); }},
        {"numBlobs 0", [](Fields& f) { f.P()[f.NumBlobs(1, 0)] = 0; }},
        {"numBlobs 4", [](Fields& f) { f.P()[f.NumBlobs(1, 0)] = 4; }},
        {"truncated inside the manifest", [](Fields& f) { f.m.file.resize(f.m.ManifestSize() / 2); }},
        {"shorter than a header", [](Fields& f) { f.m.file.resize(3); }},
        {"empty", [](Fields& f) { f.m.file.clear(); }},
    };
    // These need the archive's header, pack table or packed blobs. Several miss by a single byte,
    // such as a manifest size one larger than the file, or a file that has lost its last byte, to
    // pin down the bounds checks.
    const Damage archiveOnly[] = {
        {"bad magic", [](Fields& f) { f.P()[archive::kOffsetMagic] = 'm'; }},
        {"header word", [](Fields& f) { f.P()[1] ^= 0x10; }},
        {"manifest size past the end",
         [](Fields& f) { f.SetS(archive::kOffsetManifestSize, static_cast<u32>(f.m.file.size()) + 1); }},
        {"manifest size below the header", [](Fields& f) { f.SetS(archive::kOffsetManifestSize, 20); }},
        {"pack table outside", [](Fields& f) { f.SetS(archive::kOffsetPackTable, f.m.ManifestSize()); }},
        {"oversized pack count", [](Fields& f) { f.SetS(f.PackTable(), 0x10000000); }},
        {"pack past the end", [](Fields& f) { f.Set(f.PackRecord(1) + 4, static_cast<u32>(f.m.file.size())); }},
        {"blobs past the end", [](Fields& f) { f.m.file.resize(f.m.file.size() - 1); }},
    };
    for (bool archive : {false, true}) {
        // Each damage gets a fresh fixture, so no failed loader or spoiled file carries over to
        // the next one.
        auto run = [&](const Damage& d) {
            SCOPED_TRACE(std::string(d.what) + (archive ? " (archive)" : " (local)"));
            BlobFixture blobs;
            ASSERT_TRUE(blobs.Write(SampleContent(), archive));
            LoadedManifest m;
            // Builds the same content in memory that the fixture has just written, so the
            // positions from Fields fit the file being replaced.
            ASSERT_TRUE(m.Load(SampleContent(), archive));
            Fields f{m};
            d.apply(f);
            // The overwrite must come before Make and PrepareAll, so that the loader meets only
            // the damaged bytes.
            WriteBytes(blobs.DataPath(archive), m.file);
            LogCapture log;
            BlobLoaderDevPosix& loader = blobs.Make(Form(archive));
            EXPECT_EQ(blobs.PrepareAll(), 1);
            EXPECT_EQ(loader.Prepare(), 1) << "stays failed";
            EXPECT_EQ(loader.Manifest(), nullptr);
            // Opening a pack must remain callable after a failed preparation and simply give null.
            EXPECT_EQ(loader.OpenPack("game"), nullptr);
            EXPECT_TRUE(log.Has("ERROR : ")) << "a failure says why";
        };
        for (const Damage& d : damages) run(d);
        if (archive) {
            for (const Damage& d : archiveOnly) run(d);
        }
    }
}

// A FIFO or a device where the manifest or the archive should be is refused
// at once: opening a FIFO would wait for a writer that never comes.
TEST(BlobLoaderPrepare, DataFileThatIsNotARegularFileIsRefused) {
    Watchdog watchdog;
    for (bool archive : {false, true}) {
        for (bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(archive ? "archive" : "local") + (fifo ? ", FIFO" : ", device"));
            BlobFixture blobs;
            ASSERT_TRUE(blobs.Write(SampleContent(), archive));
            const std::string path = blobs.DataPath(archive);
            // Declared outside the branch so that the FIFO exists until the final check; it stays
            // null in the device case.
            std::unique_ptr<FifoAt> pipe;
            if (fifo) {
                pipe = std::make_unique<FifoAt>(path);
                ASSERT_TRUE(pipe->Made());
            } else {
                // The regular file has to go first, since create_symlink fails on an existing
                // path. Reading /dev/zero never reaches an end, so a loader that read until end of
                // file would not return.
                std::filesystem::remove(path);
                std::filesystem::create_symlink("/dev/zero", path);
            }
            LogCapture log;
            BlobLoaderDevPosix& loader = blobs.Make(Form(archive));
            EXPECT_EQ(blobs.PrepareAll(), 1);
            EXPECT_EQ(loader.OpenPack("game"), nullptr);
            // Exactly one line is expected, so a refusal that is reported twice fails as well.
            EXPECT_EQ(log.Count("ERROR : BlobLoader : Cannot read " + path + ": not a regular file\r\n"), 1);
            if (pipe) {
                EXPECT_FALSE(pipe->ReleasedAReader()) << "the loader waited in open";
            }
        }
    }
}

// Destroying the loader while its manifest is being read waits for the read.
TEST(BlobLoaderPrepare, DestroyedMidPreparation) {
    Watchdog watchdog;
    for (bool archive : {false, true}) {
        BlobFixture blobs;
        ASSERT_TRUE(blobs.Write(SampleContent(), archive));
        // The moment at which destruction meets the read varies with scheduling, so repeating it
        // covers more interleavings.
        for (int round = 0; round < 20; ++round) {
            // The result is ignored on purpose: a single Prepare call may leave the read in
            // progress, and Destroy has to cope with that.
            blobs.Make(Form(archive)).Prepare();
            blobs.Destroy();
        }
    }
}

}  // namespace
}  // namespace tavik::test
