// Asset scopes over the real loader, on content written by the content tool:
// two scopes and two workers, every step on the task loop as the game runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <tuple>

#include "blob/loader_loop.h"
#include "tavik/core/blob/binary_factory.h"

namespace tavik::test {
namespace {

const char kParts[] = "{\"parts\":[\"wheel\",\"spoiler\"]}";
const char* const kMany[] = {"m0.bin", "m1.bin", "m2.bin", "m3.bin", "m4.bin"};

content::Content PartsContent() {
    content::Content c;
    content::Layer layer{"", {MakeAsset("vehicleparts.json", {kParts})}};
    for (const char* name : kMany) layer.assets.push_back(MakeAsset(name, {name}));
    c.layers.push_back(layer);
    return c;
}

// Over both forms, and over a pool whose workers also wait alertably or, as a
// frame worker helping the pool, only run jobs.
class AssetLoading : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    bool Archive() const { return std::get<0>(GetParam()); }
    void SetUp() override { ASSERT_TRUE(blobs.Write(PartsContent(), Archive())); }
    BlobFixture blobs{1, std::get<1>(GetParam())};
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
    return std::string(std::get<0>(info.param) ? "Archive" : "Local") +
           (std::get<1>(info.param) ? "" : "OnJobOnlyWorkers");
}

TEST_P(AssetLoading, TwoScopesShareOneCopyAndAMissingFileStillFinishes) {
    Watchdog watchdog;
    LoaderLoop loop(blobs, Form(Archive()));
    HeapScope owner;
    BinaryFactory factory;
    AssetRoot* root = nullptr;
    std::atomic<AssetScope*> scopes[2] = {};
    AssetStorage* parts[2] = {};
    AssetStorage* missing = nullptr;
    void* missingData = &missingData;
    s64 baseline = 0, whileLoaded = 0, afterRelease = 0;
    std::atomic<int> loaded{0}, released{0};
    std::atomic<bool> measured{false};  // the last to see it loaded measures before anyone lets go
    bool seen[2][2] = {}, done[2][2] = {};
    const u32 tagSlot = AssetMemoryTag().id - 1;

    ExpectAssertions expect;  // the missing file is reported by the loader and the factory
    loop.Run(
        2,
        [&](internal::ThreadId& t, u32 frame, BlobLoader& loader) {
            if (frame == 0 && t.index == 0) {
                baseline = GetMemoryUsage(tagSlot);
                root = AssetRoot::New(owner, &loader, 2048, 16);
                for (int s = 0; s < 2; ++s) {
                    AssetScope* scope = owner.Get().New<AssetScope>(owner.Get(), TaskSection::FromMask(0b11), *root,
                                                                    s ? "Second" : "First");
                    parts[s] = factory.LoadNamed(*scope, AssetName("vehicleparts.json"));
                    if (s == 0) missing = factory.LoadNamed(*scope, AssetName("missing.json"));
                    scope->Close();
                    scopes[s] = scope;
                }
            }
            for (int s = 0; s < 2; ++s) {
                AssetScope* scope = scopes[s].load();
                if (!scope || done[s][t.index]) continue;
                if (!seen[s][t.index]) {
                    if (scope->Update(t) != AssetScope::kLoaded) continue;
                    seen[s][t.index] = true;
                    if (++loaded == 4) {
                        whileLoaded = GetMemoryUsage(tagSlot);
                        missingData = missing->Data();
                        measured = true;
                    }
                    continue;
                }
                // Everyone has to see it loaded, and the figures be taken, before anyone lets go.
                if (!measured.load() || !scope->Release(t)) continue;
                done[s][t.index] = true;
                if (++released == 4) afterRelease = GetMemoryUsage(tagSlot);
            }
        },
        [&] { return released.load() == 4; });
    ASSERT_EQ(loop.PrepareResult(), 2);
    ASSERT_EQ(released.load(), 4);

    EXPECT_EQ(parts[0], parts[1]);
    EXPECT_EQ(whileLoaded - baseline, static_cast<s64>(sizeof(kParts) - 1 + 1 + 16)) << "one copy, terminated";
    EXPECT_EQ(missingData, nullptr);
    EXPECT_TRUE(expect.Saw("numBlobs"));
    EXPECT_EQ(root->NumAssets(), 0u);
    EXPECT_EQ(afterRelease, baseline);
}

// Request lists of two: a scope of five assets pushes two in the frame it
// closes and the rest on later updates, and still loads all of them.
TEST_P(AssetLoading, RequestsAFullListTurnsAwayAreRetried) {
    Watchdog watchdog;
    LoaderSetup setup = Form(Archive());
    setup.numLoadSlots = 2;
    LoaderLoop loop(blobs, setup);
    HeapScope owner;
    BinaryFactory factory;
    AssetRoot* root = nullptr;
    AssetScope* scope = nullptr;
    AssetStorage* assets[5] = {};
    std::string texts[5];
    bool loaded = false, released = false;
    LogCapture log;
    loop.Run(
        1,
        [&](internal::ThreadId& t, u32 frame, BlobLoader& loader) {
            if (frame == 0) {
                root = AssetRoot::New(owner, &loader, 2048, 16);
                scope = owner.Get().New<AssetScope>(owner.Get(), TaskSection::FromMask(1), *root, "Many");
                for (int i = 0; i < 5; ++i) assets[i] = factory.LoadNamed(*scope, AssetName(kMany[i]));
                scope->Close();
            }
            if (!loaded) {
                loaded = scope->Update(t) == AssetScope::kLoaded;
                if (loaded)
                    for (int i = 0; i < 5; ++i)
                        texts[i] = assets[i]->Data() ? static_cast<const char*>(assets[i]->Data()) : "<null>";
            } else if (!released) {
                released = scope->Release(t);
            }
        },
        [&] { return released; });
    ASSERT_TRUE(released);
    EXPECT_EQ(log.Count("postponed: the request list is full"), 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(texts[i], kMany[i]);
    EXPECT_EQ(root->NumAssets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, AssetLoading, ::testing::Combine(::testing::Bool(), ::testing::Bool()), CaseName);

}  // namespace
}  // namespace tavik::test
