// The loader end to end: requests through the frame-latent pipe, reads on the
// background pool, completions on the chosen worker, over both forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "blob/loader_loop.h"

namespace tavik::test {
namespace {

// "car.mdl": three blobs of 10, 7 and 15 bytes. "a.tex" in d11 and in the
// unnamed layer. "r0.bin" .. "r5.bin" for the slot tests.
content::Content LoaderContent() {
    content::Content c;
    c.layers.push_back({"d11", {MakeAsset("a.tex", {"d11 texture"})}});
    // car.mdl links to gone.dat, which no layer holds, so the dependency test has a link whose
    // name cannot be found. The numbers beside the linked names come back as the link types 1, 2
    // and 3.
    content::Layer base{"",
                        {MakeAsset("car.mdl", {"first blob", "second!", "third blob data"},
                                   {{"a.tex", 1}, {"wheel.mdl", 2}, {"gone.dat", 3}}),
                         MakeAsset("wheel.mdl", {"wheel"}), MakeAsset("a.tex", {"base texture"})}};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "r" + std::to_string(i) + ".bin";
        base.assets.push_back(MakeAsset(name, {"bytes of " + name}));
    }
    c.layers.push_back(base);
    return c;
}

// The default format drops leading zeros and Hex8 keeps all eight digits. The loader's messages
// use both, so each expected text has to pick the matching one. Eight digits and the terminator
// fit in the 16 bytes.
std::string Hex(const char* name, const char* format = "%x") {
    char text[16];
    snprintf(text, sizeof(text), format, Fnv32a(name));
    return text;
}
std::string Hex8(const char* name) { return Hex(name, "%08x"); }

// Returns the first match as a pointer into the caller's vector, so it is good only as long as
// that vector is. A call on recorder.Results() directly has to use the pointer within the same
// expression. A name that did not complete gives null.
const Recorder::Result* Find(const std::vector<Recorder::Result>& results, const std::string& name) {
    for (const Recorder::Result& r : results)
        if (r.name == name) return &r;
    return nullptr;
}

class BlobLoading : public ::testing::TestWithParam<bool> {
protected:
    bool Archive() const { return GetParam(); }
    // A failed ASSERT here makes gtest skip the test body, so no test runs over half-written
    // content.
    void SetUp() override { ASSERT_TRUE(blobs.Write(LoaderContent(), Archive())); }
    LoaderSetup Setup(u32 slots = 16) {
        LoaderSetup s = Form(Archive());
        s.numLoadSlots = slots;
        return s;
    }
    BlobFixture blobs;
};

// Blob i of a file starts at the sum of the sizes before it; a missing name
// completes with no blobs and says so.
TEST_P(BlobLoading, RequestsCompleteByteExact) {
    // Declared first and so destroyed last: it still covers the teardown of the loop and its
    // loader.
    Watchdog watchdog;
    LoaderLoop loop(blobs, Setup());
    Recorder recorder(&loop);
    // Has to be in place before the run, because the INFO lines checked at the end are logged
    // during it.
    BlobLog on;
    LogCapture log;
    const char* names[] = {"car.mdl", "a.tex", "missing.tex", "wheel.mdl"};
    loop.Run(
        1,
        [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
            // The step runs in every frame, so without this check the same requests would be
            // pushed again and again.
            if (frame == 0) {
                for (const char* n : names) EXPECT_TRUE(loader.PushRequest(recorder.Request(n)));
            }
        },
        [&] { return recorder.Completed() == 4; });
    // 2 is the result of a finished preparation. A failed one gives 1, as the file pack tests
    // show.
    ASSERT_EQ(loop.PrepareResult(), 2);

    const std::vector<Recorder::Result> results = recorder.Results();
    ASSERT_EQ(results.size(), 4u);
    // Results are looked up by name, so the order in which the four loads complete does not
    // matter.
    const Recorder::Result* car = Find(results, "car.mdl");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->numBlobs, 3u);
    // With sizes 10, 7 and 15 the blobs start at 0, 10 and 17. A wrong offset would shift the text
    // of the second or third blob.
    EXPECT_EQ(car->blobs, (std::vector<std::string>{"first blob", "second!", "third blob data"}));
    EXPECT_EQ(car->sizes, (std::vector<u32>{10, 7, 15}));
    // a.tex exists twice in the content. The default setup lists d11 among its device layers, so
    // that copy is served and not the one in the unnamed layer.
    EXPECT_EQ(Find(results, "a.tex")->blobs, std::vector<std::string>{"d11 texture"}) << "the first enabled layer wins";
    EXPECT_EQ(Find(results, "wheel.mdl")->blobs, std::vector<std::string>{"wheel"});
    const Recorder::Result* missing = Find(results, "missing.tex");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->numBlobs, 0u);

    // The two forms word the error differently: the archive text has the hash without padding, the
    // loose one has 0x and eight digits. Both name the asset, and the count below checks that it
    // is reported exactly once.
    const std::string expected = Archive()
                                     ? "ERROR : BlobLoader : File missing from manifest " + Hex("missing.tex") +
                                           ". Factory was class tavik::TestFactory. Asset name was missing.tex.\r\n"
                                     : "ERROR : BlobLoader : Attempting to load 'missing.tex'(0x" +
                                           Hex8("missing.tex") + ") but it is not in the manifest\r\n";
    EXPECT_EQ(log.Count(expected), 1);
    EXPECT_TRUE(log.Has("INFO : BlobLoader : car.mdl allocated"));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : car.mdl loading..."));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : car.mdl loaded"));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : missing.tex failed loading"));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : Beginning loads..."));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : Pending loads completed"));
    EXPECT_TRUE(log.Has("INFO : BlobLoader : Allocating "));
    // Only the loose form has a file per asset, so only there does a line with that file's path
    // appear.
    EXPECT_EQ(log.Has("INFO : BlobLoader : loading " + blobs.Root() + "data/car.mdl"), !Archive());
}

// A blob without a buffer is not read, and the others still land at their
// offsets; buffers are filled with 0x10 until the reads start, which is only
// once every blob has its buffer.
TEST_P(BlobLoading, BuffersAreAskedForUntilEveryBlobHasOne) {
    Watchdog watchdog;
    struct Case {
        const char* what;
        std::vector<Recorder::Give> gives;  // per blob
        std::vector<std::string> blobs;
        bool reads;
    } cases[] = {
        {"no buffers",
         {Recorder::Give::NoBuffer, Recorder::Give::NoBuffer, Recorder::Give::NoBuffer},
         {"<null>", "<null>", "<null>"},
         false},
        {"middle skipped",
         {Recorder::Give::Buffer, Recorder::Give::NoBuffer, Recorder::Give::Buffer},
         {"first blob", "<null>", "third blob data"},
         true},
        {"first skipped",
         {Recorder::Give::NoBuffer, Recorder::Give::Buffer, Recorder::Give::Buffer},
         {"<null>", "second!", "third blob data"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderLoop loop(blobs, Setup());
        Recorder recorder(&loop);
        // Blob 2 is refused on the first ask; until it is asked again, blob 0
        // (when it was given) holds the filler: no read has started.
        int asks2 = 0;
        // checked records that the waiting state was really seen. Without it the test could pass
        // although the look at blob 0 never happened.
        bool checked = false, filledWhileWaiting = false;
        // The first ask for blob 2 sees 0, leaves 1 behind and answers Later. The second sees 1,
        // leaves 2 and gets the case's own answer. A final count of 2 therefore means that the
        // loader asked again after Later, and stopped asking once it had an answer, even when that
        // was NoBuffer.
        recorder.policy = [&](u32 blob, u32) {
            if (blob == 2 && asks2++ == 0) return Recorder::Give::Later;
            return c.gives[blob];
        };
        BlobLog on;
        LogCapture log;
        loop.Run(
            1,
            [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
                if (frame == 0) {
                    EXPECT_TRUE(loader.PushRequest(recorder.Request("car.mdl")));
                }
                // asks2 is 1 only between the refusal and the next ask. If the loader asked twice
                // within one update, this state would never be seen here and the check on checked
                // would fail.
                if (asks2 == 1 && !checked) {
                    checked = true;
                    const void* first = recorder.Given("car.mdl", 0);
                    // Blob 0 is 10 bytes long. In the cases that give it no buffer there is
                    // nothing to look at, so the result counts as true.
                    filledWhileWaiting = first ? Recorder::Filled(first, 10) : true;
                }
            },
            [&] { return recorder.Completed() == 1; });
        ASSERT_EQ(recorder.Completed(), 1);
        const Recorder::Result r = recorder.Results()[0];
        // A skipped blob is not a failure: the load still reports three blobs and all their sizes,
        // with null in place of the data. A failed load reports zero blobs.
        EXPECT_EQ(r.numBlobs, 3u);
        EXPECT_EQ(r.blobs, c.blobs);
        EXPECT_EQ(r.sizes, (std::vector<u32>{10, 7, 15}));
        EXPECT_EQ(asks2, 2);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(filledWhileWaiting);
        // With no buffer at all there is nothing to read, so no loads begin, yet the request still
        // completes as loaded.
        EXPECT_EQ(log.Has("Beginning loads..."), c.reads);
        EXPECT_TRUE(log.Has("car.mdl loaded"));
    }
}

// Two load slots, request lists of two, six requests over two workers and
// two frames: at most two loads at once, every request completes on its
// worker, and no worker completes two in one update.
TEST_P(BlobLoading, TwoSlotsServeSixRequests) {
    Watchdog watchdog;
    for (u32 updateTask : {1u, 2u}) {
        SCOPED_TRACE(updateTask);
        LoaderLoop loop(blobs, Setup(2));
        loop.SetUpdateTask(updateTask);
        Recorder recorder(&loop);
        // Atomic because both workers add to it.
        std::atomic<int> refused{0};
        static const char* kNames[] = {"r0.bin", "r1.bin", "r2.bin", "r3.bin", "r4.bin", "r5.bin"};
        loop.Run(
            2,
            [&](internal::ThreadId& t, u32 frame, BlobLoader& loader) {
                // Frame 0: each worker pushes three, its list takes two;
                // frame 1: the third.
                const int base = t.index * 3;
                // Worker 0 pushes r0 to r2 and worker 1 pushes r3 to r5. The worker meant to
                // complete a request is the file's number modulo 2, so some requests finish on a
                // worker other than the one that pushed them: worker 0 pushes r1, which completes
                // on worker 1.
                if (frame == 0) {
                    for (int k = 0; k < 3; ++k) {
                        const bool pushed = loader.PushRequest(recorder.Request(kNames[base + k], (base + k) % 2));
                        EXPECT_EQ(pushed, k < 2) << kNames[base + k];
                        refused += !pushed;
                    }
                } else if (frame == 1) {
                    // A refused request is not kept by the loader; the caller has to push it
                    // again. Were it kept as well, r2 and r5 would load twice and the count of six
                    // results would not hold.
                    EXPECT_TRUE(loader.PushRequest(recorder.Request(kNames[base + 2], (base + 2) % 2)));
                }
            },
            [&] { return recorder.Completed() == 6; });
        EXPECT_EQ(refused, 2);
        const std::vector<Recorder::Result> results = recorder.Results();
        ASSERT_EQ(results.size(), 6u);
        // Holds pairs of worker and frame. Inserting a pair that is already there returns false in
        // second, which exposes two completions by one worker in the same frame.
        std::set<std::pair<s32, u32>> updates;
        for (const Recorder::Result& r : results) {
            EXPECT_EQ(r.blobs, std::vector<std::string>{"bytes of " + r.name});
            // The digit in the name is the index used when pushing: r4.bin gives 4 % 2, so worker
            // 0.
            EXPECT_EQ(r.worker, (r.name[1] - '0') % 2) << r.name;
            EXPECT_TRUE(updates.insert({r.worker, r.frame}).second) << "two completions in one update";
        }
        // An upper bound and not an equality, since quick loads may never overlap.
        EXPECT_LE(recorder.MaxInFlight(), 2);
    }
}

// Loads whose reads are all done complete one per update and worker.
TEST_P(BlobLoading, OneCompletionPerUpdate) {
    Watchdog watchdog;
    // The 16 slots take all three loads at once, so a wait for a free slot cannot be what spreads
    // the completions over frames.
    LoaderLoop loop(blobs, Setup());
    Recorder recorder(&loop);
    loop.Run(
        1,
        [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
            if (frame == 0) {
                for (const char* n : {"r0.bin", "r1.bin", "r2.bin"})
                    EXPECT_TRUE(loader.PushRequest(recorder.Request(n)));
            }
            // Time for the pool's opens and reads, so every load is ready together.
            if (frame >= 2 && frame <= 5) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        [&] { return recorder.Completed() == 3; });
    const std::vector<Recorder::Result> results = recorder.Results();
    ASSERT_EQ(results.size(), 3u);
    // This depends on the results being in completion order. If the first load completes in frame
    // 6, the others must follow in 7 and 8.
    EXPECT_EQ(results[1].frame, results[0].frame + 1);
    EXPECT_EQ(results[2].frame, results[0].frame + 2);
}

// A request pushed in frame F is taken in frame F + 2.
TEST_P(BlobLoading, RequestsWaitTwoFrames) {
    Watchdog watchdog;
    LoaderLoop loop(blobs, Setup());
    Recorder recorder(&loop);
    loop.Run(
        1,
        [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
            // Two pushes one frame apart show that the delay counts from each push: 5 leads to 7
            // and 6 leads to 8.
            if (frame == 5) {
                EXPECT_TRUE(loader.PushRequest(recorder.Request("wheel.mdl")));
            }
            if (frame == 6) {
                EXPECT_TRUE(loader.PushRequest(recorder.Request("a.tex")));
            }
        },
        [&] { return recorder.Completed() == 2; });
    ASSERT_EQ(recorder.Completed(), 2);
    if (Archive()) {
        // In the archive form no file has to be opened for the asset, so the first ask for a
        // buffer comes in the very frame the request is taken and the frame can be checked
        // exactly.
        EXPECT_EQ(recorder.FirstAllocationFrame("wheel.mdl"), 7);
        EXPECT_EQ(recorder.FirstAllocationFrame("a.tex"), 8);
    } else {
        // The loose file is opened on the pool first.
        EXPECT_GE(recorder.FirstAllocationFrame("wheel.mdl"), 7);
        EXPECT_GE(recorder.FirstAllocationFrame("a.tex"), 8);
    }
}

// A read that cannot deliver every byte completes the load with no blobs.
TEST_P(BlobLoading, FailedReadsCompleteWithNoBlobs) {
    Watchdog watchdog;
    LoaderLoop loop(blobs, Setup());
    Recorder recorder(&loop);
    LogCapture log;
    const std::string archivePath = blobs.DataPath(true);
    const std::string carPath = blobs.Root() + "data/car.mdl";
    const std::string wheelPath = blobs.Root() + "data/wheel.mdl";
    loop.Run(
        1,
        [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
            if (frame != 0) return;
            // The files are damaged before the requests are pushed, so the reads are certain to
            // meet the shortened data.
            if (Archive()) {
                LoadedManifest m;
                ASSERT_TRUE(m.Load(LoaderContent(), true));
                const AssetFileInfo car = m.Get().GetInfo(AssetName("car.mdl"), ~u64{0});
                // Twelve bytes leave blob 0 whole (10) and 2 of the 7 bytes of blob 1. The cut
                // also removes whatever the archive stores after that point, so this form requests
                // car.mdl alone.
                std::filesystem::resize_file(archivePath, car.fileOffset + 12);
            } else {
                // Twelve characters again, for the same 2 of 7 bytes. The temporary stream closes
                // at the end of the statement, so the text is on disk before the request is made.
                std::ofstream(carPath, std::ios::binary | std::ios::trunc) << "first blob!!";
                // The manifest still lists wheel.mdl, so this is a failed open and not an unknown
                // name.
                std::filesystem::remove(wheelPath);
            }
            EXPECT_TRUE(loader.PushRequest(recorder.Request("car.mdl")));
            if (!Archive()) {
                EXPECT_TRUE(loader.PushRequest(recorder.Request("wheel.mdl")));
            }
        },
        [&] { return recorder.Completed() == (Archive() ? 1 : 2); });
    ASSERT_EQ(recorder.Completed(), Archive() ? 1 : 2);
    // Zero blobs even for car.mdl, whose first blob was still there in full: a load delivers
    // everything or nothing.
    for (const Recorder::Result& r : recorder.Results()) EXPECT_EQ(r.numBlobs, 0u) << r.name;
    EXPECT_TRUE(
        log.Has("ERROR : BlobLoader : Reading blob 1 of car.mdl failed: 2 of 7 bytes (unexpected end of file)"));
    if (!Archive()) {
        EXPECT_EQ(log.Count("ERROR : BlobLoader : Failed loading " + Hex("wheel.mdl") +
                            ". Factory was class tavik::TestFactory. Asset name was wheel.mdl.\r\n"),
                  1);
    }
}

// Ending while loads are in flight: the loader waits for its reads and jobs.
TEST_P(BlobLoading, DestroyedWithLoadsInFlight) {
    Watchdog watchdog;
    // A request pushed in frame 0 is taken in frame 2, so the runs end at that frame and at the
    // three after it, catching the loads at different stages.
    for (u32 end = 2; end < 6; ++end) {
        LoaderLoop loop(blobs, Setup());
        Recorder recorder(&loop);
        loop.Run(
            1,
            [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
                static const char* kNames[] = {"r0.bin", "r1.bin", "r2.bin", "r3.bin", "r4.bin", "r5.bin", "car.mdl"};
                if (frame == 0) {
                    for (const char* n : kNames) EXPECT_TRUE(loader.PushRequest(recorder.Request(n)));
                }
            },
            [] { return false; }, end + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, BlobLoading, ::testing::Bool(), FormName);

// A loose asset file that is a FIFO fails its load at once instead of holding
// the background pool in open.
TEST(BlobLoaderLooseFiles, AFifoIsRefused) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(LoaderContent(), false));
    const std::string wheelPath = blobs.Root() + "data/wheel.mdl";
    // Must come after Write, since it replaces the regular file that Write put there.
    FifoAt pipe(wheelPath);
    ASSERT_TRUE(pipe.Made());
    LoaderLoop loop(blobs, Form(false));
    Recorder recorder(&loop);
    LogCapture log;
    loop.Run(
        1,
        [&](internal::ThreadId&, u32 frame, BlobLoader& loader) {
            if (frame != 0) return;
            EXPECT_TRUE(loader.PushRequest(recorder.Request("wheel.mdl")));
            // The fixture's pool has one thread, so an open stuck on the FIFO would hold up this
            // load too. Its completion shows that the pool moved on.
            EXPECT_TRUE(loader.PushRequest(recorder.Request("a.tex")));
        },
        [&] { return recorder.Completed() == 2; });
    ASSERT_EQ(recorder.Completed(), 2);
    EXPECT_EQ(Find(recorder.Results(), "wheel.mdl")->numBlobs, 0u);
    EXPECT_EQ(Find(recorder.Results(), "a.tex")->numBlobs, 1u);
    EXPECT_EQ(log.Count("ERROR : BlobLoader : Cannot read " + wheelPath + ": not a regular file\r\n"), 1);
    EXPECT_FALSE(pipe.ReleasedAReader()) << "the open waited for a writer";
}

// One worker refuses to allocate, the other gives: the slot waits until each
// blob has a buffer, and the completion runs on the request's worker.
TEST(BlobLoaderWorkers, AllocationOnTheWorkerThatCan) {
    Watchdog watchdog;
    BlobFixture blobs;
    ASSERT_TRUE(blobs.Write(LoaderContent(), true));
    LoaderLoop loop(blobs, Form(true));
    Recorder recorder(&loop);
    // Worker 0 never gives; worker 1 gives a blob once worker 0 has refused it.
    std::atomic<int> refusals[3] = {};
    // Both workers call this, hence the atomic counters. For each blob worker 1 answers Later
    // until worker 0 has been asked and refused, so the load can finish only if the loader goes on
    // asking on both workers.
    recorder.policy = [&](u32 blob, u32 worker) {
        if (worker == 0) {
            ++refusals[blob];
            return Recorder::Give::Later;
        }
        return refusals[blob] > 0 ? Recorder::Give::Buffer : Recorder::Give::Later;
    };
    loop.Run(
        2,
        [&](internal::ThreadId& t, u32 frame, BlobLoader& loader) {
            if (frame == 0 && t.index == 0) {
                EXPECT_TRUE(loader.PushRequest(recorder.Request("car.mdl", 0)));
            }
        },
        [&] { return recorder.Completed() == 1; });
    ASSERT_EQ(recorder.Completed(), 1);
    const Recorder::Result r = recorder.Results()[0];
    EXPECT_EQ(r.blobs, (std::vector<std::string>{"first blob", "second!", "third blob data"}));
    // Every buffer came from worker 1, yet the completion runs on worker 0, which the request
    // named.
    EXPECT_EQ(r.worker, 0);
}

TEST(BlobLoaderDependencies, LinksFromTheManifest) {
    Watchdog watchdog;
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "local");
        BlobFixture blobs;
        ASSERT_TRUE(blobs.Write(LoaderContent(), archive));
        BlobLoaderDevPosix& loader = blobs.Make(Form(archive));
        LocalScope<4096> scope("deps");
        {
            ExpectAssertions expect;
            LogCapture log;
            // Before preparation there is no manifest to search: the call asserts, logs the error
            // and returns an empty view.
            EXPECT_EQ(loader.GetDependencies(scope, AssetName("car.mdl")).Size(), 0u);
            EXPECT_TRUE(log.Has("ERROR : BlobLoader : GetDependencies failed for " + Hex8("car.mdl") + " / car.mdl"));
            EXPECT_TRUE(expect.Saw("false"));
        }
        // From here on the lookups are valid, so they run outside the block that expects an
        // assertion.
        ASSERT_EQ(blobs.PrepareAll(), 2);
        LogCapture log;
        const ArrayView<AssetLink> links = loader.GetDependencies(scope, AssetName("car.mdl"));
        ASSERT_EQ(links.Size(), 3u);
        // The links keep the order in which the content listed them.
        EXPECT_EQ(links[0].name, AssetName("a.tex"));
        EXPECT_STREQ(links[0].name.strName, "a.tex");
        EXPECT_EQ(links[0].type, 1u);
        EXPECT_STREQ(links[1].name.strName, "wheel.mdl");
        EXPECT_EQ(links[1].type, 2u);
        // The link to an absent asset stays in the list with its hash and type. Only its text is
        // empty, and the error below reports it.
        EXPECT_EQ(links[2].name.name, Fnv32a("gone.dat"));
        EXPECT_STREQ(links[2].name.strName, "") << "not in the manifest";
        EXPECT_EQ(links[2].type, 3u);
        EXPECT_TRUE(log.Has("ERROR : BlobLoader : Dependency " + Hex8("gone.dat") + " of " + Hex8("car.mdl")));
        // An asset without links and a name that is not in the manifest both give an empty view.
        EXPECT_EQ(loader.GetDependencies(scope, AssetName("wheel.mdl")).Size(), 0u);
        EXPECT_EQ(loader.GetDependencies(scope, AssetName("nothing")).Size(), 0u);
    }
}

}  // namespace
}  // namespace tavik::test
