// File packs in both forms, over content the content tool wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "blob/blob_support.h"

namespace tavik::test {
namespace {

std::string Read(FilePack* pack, const char* name, bool allowCached = true, bool* found = nullptr) {
    const u8* data = nullptr;
    u32 size = 0;
    void* h = pack->OpenRead(name, &data, &size, allowCached);
    if (found) *found = h != nullptr;
    if (!h) return "<missing>";
    std::string text(reinterpret_cast<const char*>(data), size);
    pack->Close(h);
    return text;
}

class FilePacks : public ::testing::TestWithParam<bool> {
protected:
    bool Archive() const { return GetParam(); }
    BlobLoaderDevPosix& MakeLoader() {
        EXPECT_TRUE(blobs.Write(SampleContent(), Archive()));
        return blobs.Make(Form(Archive()));
    }
    BlobFixture blobs;
};

// The lookup key drops one leading '/', is lower case and separates with
// '\'. Loose files keep the caller's case on disk, so only names spelled as
// the files are found there.
TEST_P(FilePacks, NamesAreNormalisedForLookup) {
    Watchdog watchdog;
    FilePack* pack = MakeLoader().OpenPack("game");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->IsArchive(), Archive());
    const char* script = "print('13b')!";
    const char* main = "require 'x'";
    struct Case {
        const char* name;
        bool local, archive;
        const char* text;
    } cases[] = {
        {"/Scripts/Main.lua", true, true, script},  {"Scripts/Main.lua", true, true, script},
        {"Scripts\\Main.lua", true, true, script},  {"scripts/main.lua", false, true, script},
        {"SCRIPTS\\MAIN.LUA", false, true, script}, {"main.lua", true, true, main},
        {"//main.lua", false, false, nullptr},      {"../game/main.lua", false, false, nullptr},
        {"Scripts", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found;
        std::string text = Read(pack, c.name, false, &found);
        EXPECT_EQ(found, Archive() ? c.archive : c.local);
        if (found) {
            EXPECT_EQ(text, c.text);
        }
    }
    EXPECT_EQ(Read(pack, "/Scripts/Main.lua", true), "print('13b')!");
    pack->Release();
}

// A 13-byte file: one whole scrambled word and five bytes under the next key.
TEST_P(FilePacks, ThirteenByteFileRoundTrip) {
    Watchdog watchdog;
    FilePack* pack = MakeLoader().OpenPack("game");
    ASSERT_NE(pack, nullptr);
    const u8* data = nullptr;
    u32 size = 0;
    void* h = pack->OpenRead("Scripts/Main.lua", &data, &size, true);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(pack->Ready());
    ASSERT_EQ(size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "print('13b')!");
    pack->Close(h);
    EXPECT_EQ(Read(pack, "main.lua"), "require 'x'");
    pack->Release();

    FilePack* ui = blobs.Loader().OpenPack("uidata");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(Read(ui, "UI/Fonts.xml"), Archive() ? "<fonts/>" : "<missing>");
    EXPECT_EQ(Read(ui, "ui/fonts.xml"), "<fonts/>");
    EXPECT_EQ(Read(ui, "empty.txt"), "");
    ui->Release();
}

TEST_P(FilePacks, MissingFilesAndPacks) {
    Watchdog watchdog;
    BlobLoaderDevPosix& loader = MakeLoader();
    FilePack* pack = loader.OpenPack("game");
    ASSERT_NE(pack, nullptr);
    LogCapture log;
    const u8* data = reinterpret_cast<const u8*>(&log);
    u32 size = 77;
    EXPECT_EQ(pack->OpenRead("Nope/Gone.lua", &data, &size, true), nullptr);
    EXPECT_EQ(data, reinterpret_cast<const u8*>(&log)) << "outputs untouched";
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(log.Count("ERROR : FilePack : File 'Nope/Gone.lua' (nope\\gone.lua) missing from FilePack 'game'"),
              Archive() ? 1 : 0);
    pack->Release();

    FilePack* none = loader.OpenPack("audio_data");
    if (Archive()) {
        EXPECT_EQ(none, nullptr);
    } else {
        // A local pack is a folder, looked at only when a file is read.
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(Read(none, "x.bank"), "<missing>");
        none->Release();
    }
    EXPECT_EQ(loader.OpenPack("../data"), nullptr);
    EXPECT_EQ(loader.OpenPack("/etc"), nullptr);
}

// The packs the game opens, each read by its users through its own name.
TEST_P(FilePacks, TheGamesPacks) {
    Watchdog watchdog;
    const char* packs[] = {"game", "ois", "audio_data", "uidata", "uidata_mds"};
    content::Content c;
    for (const char* name : packs) c.packs.push_back({name, {{"Index.txt", Bytes(std::string("in ") + name)}}});
    ASSERT_TRUE(blobs.Write(c, Archive()));
    BlobLoaderDevPosix& loader = blobs.Make(Form(Archive()));
    for (const char* name : packs) {
        SCOPED_TRACE(name);
        FilePack* pack = loader.OpenPack(name);
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(Read(pack, "/Index.txt"), std::string("in ") + name);
        pack->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, FilePacks, ::testing::Bool(), FormName);

// Cached reads share one copy read once; an uncached read takes the disk's
// current bytes into a buffer of its own and leaves the cached copy alone.
TEST(LocalFilePack, CachedAndUncachedReads) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), false));
    FilePack* pack = blobs.Make({}).OpenPack("game");
    ASSERT_NE(pack, nullptr);

    const u8 *first = nullptr, *second = nullptr, *fresh = nullptr;
    u32 size = 0;
    void* h1 = pack->OpenRead("main.lua", &first, &size, true);
    ASSERT_NE(h1, nullptr);
    std::ofstream(blobs.Root() + "game/main.lua", std::ios::binary) << "edited";
    void* h2 = pack->OpenRead("/MAIN.LUA", &second, &size, true);  // the key matches; the disk is not read
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), size), "require 'x'");

    void* h3 = pack->OpenRead("main.lua", &fresh, &size, false);
    ASSERT_NE(h3, nullptr);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh), size), "edited");
    pack->Close(h3);  // frees the uncached copy only
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 11), "require 'x'") << "cached copy still held";
    pack->Close(h2);
    pack->Close(h1);
    EXPECT_EQ(Read(pack, "main.lua"), "require 'x'");
    EXPECT_EQ(Read(pack, "main.lua", false), "edited");
    pack->Release();

    // A new pack has an empty cache.
    pack = blobs.Loader().OpenPack("game");
    EXPECT_EQ(Read(pack, "main.lua"), "edited");
    pack->Release();
}

// A pack file that is a FIFO is refused at once and says why.
TEST(LocalFilePack, AFifoIsRefused) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), false));
    const std::string path = blobs.Root() + "game/main.lua";
    FifoAt pipe(path);
    ASSERT_TRUE(pipe.Made());
    FilePack* pack = blobs.Make({}).OpenPack("game");
    ASSERT_NE(pack, nullptr);
    LogCapture log;
    for (bool cached : {true, false}) {
        bool found = true;
        EXPECT_EQ(Read(pack, "main.lua", cached, &found), "<missing>");
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(log.Count("ERROR : FilePack : Cannot read " + path + ": not a regular file\r\n"), 2);
    EXPECT_FALSE(pipe.ReleasedAReader()) << "the open waited for a writer";
    pack->Release();
}

// Opens of one archive pack share one object and one copy of the bytes,
// which go with the last release; the next open reads the pack again.
TEST(ArchiveFilePack, ReferenceCounts) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), true));
    BlobLoaderDevPosix& loader = blobs.Make(Form(true));
    FilePack* a = loader.OpenPack("game");
    FilePack* b = loader.OpenPack("game");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a, b);
    auto* archivePack = static_cast<FilePackArchivePosix*>(a);
    EXPECT_EQ(archivePack->RefCountForTest(), 2);

    const u8* data;
    u32 size;
    void* h = a->OpenRead("main.lua", &data, &size, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, static_cast<void*>(a));
    a->Close(h);
    a->Release();
    EXPECT_EQ(archivePack->RefCountForTest(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "require 'x'") << "still held by b";
    b->Release();
    EXPECT_EQ(archivePack->RefCountForTest(), 0);

    FilePack* c = loader.OpenPack("game");
    ASSERT_EQ(c, a);
    EXPECT_EQ(archivePack->RefCountForTest(), 1);
    EXPECT_EQ(Read(c, "Scripts/Main.lua"), "print('13b')!");
    c->Release();
    {
        ExpectAssertions expect;
        c->Release();
        EXPECT_TRUE(expect.Saw("h->refCount >= 0"));
    }
    EXPECT_EQ(archivePack->RefCountForTest(), 0);
}

// A pack read on a worker that never waits alertably (a frame worker that
// helped the pool) still completes: nothing waits in that worker's queue.
TEST(ArchiveFilePack, ALoadOnAWorkerThatRunsNoCompletionsFinishes) {
    Watchdog watchdog;
    BlobFixture blobs(1, false);
    ASSERT_TRUE(blobs.Write(SampleContent(), true));
    blobs.Make(Form(true));
    ASSERT_EQ(blobs.PrepareAll(), 2);
    FilePack* pack = blobs.Loader().OpenPack("game");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(Read(pack, "main.lua"), "require 'x'");
    pack->Release();
}

// An archive cut short after preparation: the pack's read comes up short, the
// pack is in a failed state and serves nothing; once released it may be
// opened (and read) again.
TEST(ArchiveFilePack, AFailedReadServesNothing) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(SampleContent(), true));
    BlobLoaderDevPosix& loader = blobs.Make(Form(true));
    ASSERT_EQ(blobs.PrepareAll(), 2);
    LoadedManifest m;
    ASSERT_TRUE(m.Load(SampleContent(), true));
    const ArchivePackInfo ui = m.packed.GetPack(1);
    ASSERT_STREQ(ui.name.Text(), "uidata");
    std::filesystem::resize_file(blobs.DataPath(true), ui.offset + 4);
    LogCapture log;
    FilePack* pack = loader.OpenPack("uidata");
    ASSERT_NE(pack, nullptr);
    const u8* data = nullptr;
    u32 size = 0;
    EXPECT_EQ(pack->OpenRead("ui/fonts.xml", &data, &size, true), nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(pack->Ready());
    EXPECT_TRUE(log.Has("WARN : BlobLoaderDevWin32 : unexpected end of file, "));
    EXPECT_TRUE(log.Has("FilePack 'uidata' could not be read"));
    pack->Release();

    // The same file (the loader keeps it open) whole again.
    std::fstream(blobs.DataPath(true), std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(m.file.data()), static_cast<std::streamsize>(m.file.size()));
    pack = loader.OpenPack("uidata");
    EXPECT_EQ(Read(pack, "ui/fonts.xml"), "<fonts/>");
    pack->Release();
}

// A loader whose preparation failed opens no pack, and does not wait.
TEST(FilePackOpen, AfterAFailedPreparation) {
    Watchdog watchdog;
    for (bool archive : {false, true}) {
        BlobFixture blobs;
        LogCapture log;
        BlobLoaderDevPosix& loader = blobs.Make(Form(archive));
        EXPECT_EQ(loader.OpenPack("game"), nullptr);
        EXPECT_EQ(loader.Prepare(), 1);
        EXPECT_TRUE(log.Has("ERROR : BlobLoader : Cannot read " + blobs.DataPath(archive)));
    }
}

}  // namespace
}  // namespace tavik::test
