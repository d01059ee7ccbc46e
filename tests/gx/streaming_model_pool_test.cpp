// The streaming model pool on a main pool of two workers: groups open, load,
// are built into the scene, leave it and free their slots.
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/asset_test_support.h"
#include "gx/sample_stream_formats.h"
#include "gx/scene_test_support.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik {
namespace {

constexpr s32 kWorkers = 2;

// Records the scene's live layer count at each AddScenes, which re-caches
// the scene first and so asks the pipeline for its dirty stages once.
class CountingPipeline : public test::FakePipeline {
public:
    CountingPipeline() : FakePipeline({0}) {}
    gx::StageMask GetDirtyStages(ArrayView<const u32> counters) override {
        if (scene) layersSeen.push_back(scene->NumLayers());
        if (watched) publishedDuringAdd.push_back(watched->Group() != nullptr);
        return FakePipeline::GetDirtyStages(counters);
    }
    gx::DrawItemScene* scene = nullptr;
    std::vector<u32> layersSeen;
    const StreamingModelGroup* watched = nullptr;
    std::vector<bool> publishedDuringAdd;
};

class StreamingModelPoolTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
        m_geometries = std::make_unique<GeometryFactory>(m_device);
        m_packs = std::make_unique<MaterialPackFactory>(m_device, nullptr, nullptr);
        m_models = std::make_unique<ModelFactory>(m_device, m_packs.get(), m_geometries.get());
        m_pipeline = GetScope().New<CountingPipeline>();
        m_collection = GetScope().New<gx::PipelineCollection>(GetScope(), m_pipeline);
        m_scene = GetScope().New<gx::DrawItemScene>(GetScope(), *m_device, *m_collection);
        m_pipeline->scene = m_scene;
        AssetRoot* root = AssetRoot::New(GetScope(), nullptr, 64, 4);
        internal::SetAssetRequestSinkForTest(*root, &m_sink);
        m_parent = GetScope().New<AssetScope>(GetScope(), TaskSection::FromMask((1u << kWorkers) - 1), *root,
                                              "streaming test");
        m_parent->Close();
        // Loaded before any group asks: groups closed together then load together.
        test::FakeWorkers workers(kWorkers);
        EXPECT_GT(test::RoundsUntilLoaded(*m_parent, workers), 0);
        // Worker 0 builds and frees, as the window thread does in the game.
        m_pool = GetScope().New<StreamingModelPool>(GetScope(), TaskSection::FromMask(1), *m_scene, *m_parent,
                                                    *m_models);
    }
    void TearDown() override {
        if (m_parent) {
            test::FakeWorkers workers(kWorkers);
            for (s32 w = 0; w < kWorkers; ++w) {
                auto as = workers.Use(w);
                m_parent->Release(workers[w]);
            }
        }
        m_parent = nullptr;
        m_models.reset();
        m_packs.reset();
        m_geometries.reset();
        if (m_device) D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // Frames on the two workers: worker 0 runs step (the game's side) alone,
    // then both run the pool's update and complete the loads due on them.
    // Ends after the frame whose step returns true, or after maxFrames.
    void Run(const std::function<bool(int frame)>& step, int maxFrames = 200) {
        test::Watchdog watchdog;
        std::barrier sync(kWorkers);
        // One decision per frame, so no worker reads one being written.
        std::vector<char> stopAfter(size_t(maxFrames), 0);
        test::RunOnEveryWorker(kWorkers, [&](internal::ThreadId& t) {
            for (int frame = 0; frame < maxFrames; ++frame) {
                if (t.index == 0) stopAfter[size_t(frame)] = step(frame);
                sync.arrive_and_wait();
                m_pool->SPMD_Update(t, m_device);
                CompleteLoads(t);
                sync.arrive_and_wait();
                if (stopAfter[size_t(frame)]) break;
            }
        });
    }

    // Every model load fails (no file), once allowed: an all-zero model.
    void AllowLoads() {
        std::lock_guard<std::mutex> lock(m_loadLock);
        m_loadsAllowed = true;
    }
    size_t PendingLoads() {
        std::lock_guard<std::mutex> lock(m_loadLock);
        return m_requests.size();
    }

    gx::DrawLayer* LiveLayer(u32 layerId) const { return m_scene->GetLayer(layerId); }

    CountingPipeline* m_pipeline = nullptr;
    gx::DrawItemScene* m_scene = nullptr;
    StreamingModelPool* m_pool = nullptr;

private:
    void CompleteLoads(internal::ThreadId& t) {
        std::vector<BlobLoader::QueueItem> mine;
        {
            std::lock_guard<std::mutex> lock(m_loadLock);
            if (!m_loadsAllowed) return;
            for (size_t i = 0; i < m_requests.size();) {
                const u32 on = m_requests[i].request.onComplete;
                if (on == 0 || s32(__builtin_ctz(on)) == t.index) {
                    mine.push_back(m_requests[i]);
                    m_requests.erase(m_requests.begin() + s64(i));
                } else {
                    ++i;
                }
            }
        }
        for (BlobLoader::QueueItem& item : mine)
            item.request.pfnComplete(0, nullptr, nullptr, &item.request.context, nullptr);
    }
    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        auto* self = static_cast<StreamingModelPoolTest*>(user);
        std::lock_guard<std::mutex> lock(self->m_loadLock);
        self->m_requests.push_back(item);
        return true;
    }
    static ArrayView<AssetLink> NoLinks(void*, Scope&, AssetName) { return {}; }

    std::unique_ptr<GeometryFactory> m_geometries;
    std::unique_ptr<MaterialPackFactory> m_packs;
    std::unique_ptr<ModelFactory> m_models;
    gx::PipelineCollection* m_collection = nullptr;
    AssetScope* m_parent = nullptr;
    internal::AssetRequestSink m_sink{&Push, &NoLinks, this};
    std::mutex m_loadLock;
    std::vector<BlobLoader::QueueItem> m_requests;
    bool m_loadsAllowed = false;
};

// An empty group is built and enters the scene; once released it leaves the
// scene before its slot is freed, and the reopened slot starts clean.
TEST_F(StreamingModelPoolTest, BuiltGroupLeavesTheSceneBeforeItsSlotIsFreed) {
    StreamingModelId id, again;
    u32 layer = 0;
    int releasedAt = -1;
    bool sawRemovedButHeld = false;
    Run([&](int frame) {
        if (frame == 0) {
            id = m_pool->Open("empty", 0, gx::ModelGroupFlags::StartHidden);
            EXPECT_TRUE(id.IsValid());
            StreamingModelGroup* g = (*m_pool)[id];
            if (!g) return true;
            layer = g->LayerId();
            EXPECT_NE(layer, 0u);
            g->Close();
            return false;
        }
        const bool live = LiveLayer(layer) != nullptr;
        const u32 groups = m_pool->NumGroups();
        if (releasedAt < 0) {
            StreamingModelGroup* g = (*m_pool)[id];
            if (!g || !g->Group()) return false;
            EXPECT_EQ(LiveLayer(layer), g->Group());
            EXPECT_EQ(g->Group()->NumModels(), 0u);
            EXPECT_TRUE(m_pool->Release(id));
            releasedAt = frame;
            return false;
        }
        EXPECT_FALSE(live && groups == 0) << "freed while in the scene, frame " << frame;
        sawRemovedButHeld |= !live && groups == 1;
        if (groups != 0) return false;
        again = m_pool->Open("again", 0, 0);
        return true;
    });
    ASSERT_GE(releasedAt, 0) << "never built";
    EXPECT_TRUE(sawRemovedButHeld);
    EXPECT_EQ(again.Value(), id.Value()) << "the freed slot is taken first";
    // The reopened group is neither built nor done.
    StreamingModelGroup* g = (*m_pool)[again];
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Group(), nullptr);
    EXPECT_FALSE(g->Closed());
    EXPECT_TRUE(m_pool->Release(again));
    Run([&](int) { return m_pool->NumGroups() == 0; });
    EXPECT_EQ(m_pool->NumGroups(), 0u);
    EXPECT_EQ(m_scene->NumLayers(), 0u);
}

// A group is seen built only once it has entered the scene: while AddScenes
// runs its initializers, readers still find no group.
TEST_F(StreamingModelPoolTest, GroupIsPublishedOnlyAfterEnteringTheScene) {
    StreamingModelId id;
    bool built = false;
    Run([&](int frame) {
        if (frame == 0) {
            id = m_pool->Open("watched", 0, 0);
            StreamingModelGroup* g = (*m_pool)[id];
            if (!g) return true;
            m_pipeline->watched = g;
            g->Close();
            return false;
        }
        StreamingModelGroup* g = (*m_pool)[id];
        built = g && g->Group();
        if (built) {
            EXPECT_EQ(LiveLayer(g->LayerId()), g->Group());
        }
        return built;
    });
    m_pipeline->watched = nullptr;
    ASSERT_TRUE(built) << "never built";
    ASSERT_FALSE(m_pipeline->publishedDuringAdd.empty()) << "the scene never re-cached while adding";
    for (bool published : m_pipeline->publishedDuringAdd) EXPECT_FALSE(published);
    EXPECT_TRUE(m_pool->Release(id));
    Run([&](int) { return m_pool->NumGroups() == 0; });
}

// Groups released before their models loaded are never built; they wait for
// the load and are freed after it. A group still open is closed by the release.
TEST_F(StreamingModelPoolTest, ReleasedBeforeLoadIsNeverBuiltAndFreedOnceLoaded) {
    struct Case {
        const char* what;
        bool closeFirst;
        const char* model;
        StreamingModelId id;
        u32 layer = 0;
        bool everBuilt = false;
        bool everLive = false;
    };
    Case cases[] = {{"closed, then released", true, "car.mdl", {}}, {"released while open", false, "bike.mdl", {}}};
    bool heldWhileLoading = true;
    size_t pendingAtRelease = 0;
    Run([&](int frame) {
        if (frame == 0) {
            for (Case& c : cases) {
                c.id = m_pool->Open("pending", 1, 1);
                StreamingModelGroup* g = (*m_pool)[c.id];
                if (!g) return true;
                c.layer = g->LayerId();
                EXPECT_NE(g->Request(AssetName(c.model)), 0u) << c.what;
                if (c.closeFirst) g->Close();
            }
            return false;
        }
        if (frame == 2) {
            for (Case& c : cases) EXPECT_TRUE(m_pool->Release(c.id)) << c.what;
        }
        for (Case& c : cases) {
            // A built group would also have entered the scene: everLive
            // covers the frames after the first group is freed.
            if (m_pool->NumGroups() == 2) c.everBuilt |= (*m_pool)[c.id]->Group() != nullptr;
            c.everLive |= LiveLayer(c.layer) != nullptr;
        }
        if (frame < 10) {
            heldWhileLoading &= m_pool->NumGroups() == 2;
            return false;
        }
        if (frame == 10) {
            pendingAtRelease = PendingLoads();
            AllowLoads();
        }
        return m_pool->NumGroups() == 0;
    });
    EXPECT_TRUE(heldWhileLoading);
    EXPECT_EQ(pendingAtRelease, 2u) << "one model load per group";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.everBuilt);
        EXPECT_FALSE(c.everLive);
    }
    EXPECT_EQ(m_pool->NumGroups(), 0u);
    EXPECT_EQ(PendingLoads(), 0u);
    EXPECT_EQ(m_scene->Layers().Slots().Count(), 0u) << "every layer released";
}

// 65 groups loaded in one frame reach the scene in two calls: 64, then 1.
TEST_F(StreamingModelPoolTest, GroupsLoadedTogetherEnterTheSceneInBatchesOf64) {
    std::vector<StreamingModelId> ids;
    bool released = false;
    Run([&](int frame) {
        if (frame == 0) {
            for (int i = 0; i < 65; ++i) ids.push_back(m_pool->Open("batch", 1, 0));
            // Closed together, so every one loads in the same frame.
            for (StreamingModelId id : ids)
                if (StreamingModelGroup* g = (*m_pool)[id]) g->Close();
            m_pipeline->layersSeen.clear();
            return false;
        }
        if (!released && m_scene->NumLayers() == 65) {
            for (StreamingModelId id : ids) EXPECT_TRUE(m_pool->Release(id));
            released = true;
            return false;
        }
        return released && m_pool->NumGroups() == 0;
    });
    ASSERT_EQ(ids.size(), 65u);
    for (StreamingModelId id : ids) EXPECT_TRUE(id.IsValid());
    ASSERT_GE(m_pipeline->layersSeen.size(), 2u);
    EXPECT_EQ(m_pipeline->layersSeen[0], 0u);
    EXPECT_EQ(m_pipeline->layersSeen[1], 64u);
    EXPECT_EQ(m_pool->NumGroups(), 0u);
}

// The scene has fewer layers than the pool has slots: opens beyond them give
// 0 and take no slot; a freed group makes room again.
TEST_F(StreamingModelPoolTest, OpensBeyondTheSceneLayersGiveNoGroup) {
    std::vector<StreamingModelId> ids;
    StreamingModelId refused, later;
    bool released = false;
    Run(
        [&](int frame) {
            if (frame == 0) {
                for (u32 i = 0; i < gx::DrawItemScene::kMaxLayers; ++i) {
                    ids.push_back(m_pool->Open("full", 1, 0));
                    if (!ids.back().IsValid()) break;
                }
                test::ExpectAssertions expected;  // the scene reports its full table
                test::LogCapture log;
                refused = m_pool->Open("one too many", 1, 0);
                EXPECT_TRUE(log.Has("No scene layer left for group \"one too many\""));
                EXPECT_EQ(m_pool->NumGroups(), ids.size());
                // Released while open: closed by the release, freed once loaded.
                EXPECT_TRUE(m_pool->Release(ids[0]));
                return false;
            }
            if (!released && m_pool->NumGroups() == ids.size() - 1) {
                later = m_pool->Open("later", 1, 0);
                for (size_t i = 1; i < ids.size(); ++i) m_pool->Release(ids[i]);
                m_pool->Release(later);
                released = true;
            }
            return released && m_pool->NumGroups() == 0;
        },
        400);
    ASSERT_EQ(ids.size(), size_t(gx::DrawItemScene::kMaxLayers));
    for (StreamingModelId id : ids) EXPECT_TRUE(id.IsValid());
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(later.Value(), ids[0].Value());
    EXPECT_EQ(m_pool->NumGroups(), 0u);
}

// Refused release requests change nothing and say why.
TEST_F(StreamingModelPoolTest, ReleaseRefusesIdsThatNameNoGroupAndRepeats) {
    const StreamingModelId open = m_pool->Open("open", 0, 0);
    const StreamingModelId freed = m_pool->Open("freed slot", 0, 0);
    ASSERT_TRUE(open.IsValid() && freed.IsValid());
    ASSERT_TRUE(m_pool->Release(freed));
    Run([&](int) { return m_pool->NumGroups() == 1; });
    ASSERT_EQ(m_pool->NumGroups(), 1u);
    ASSERT_TRUE(m_pool->Release(open));
    struct Case {
        const char* what;
        StreamingModelId id;
        const char* message;
    };
    const Case cases[] = {
        {"id 0", StreamingModelId(), "no such group"},
        {"past the pool", StreamingModelId(StreamingModelPool::kMaxGroups + 1), "no such group"},
        {"free slot", freed, "no such group"},
        {"released twice", open, "already requested"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        EXPECT_FALSE(m_pool->Release(c.id));
        EXPECT_TRUE(log.Has(c.message));
    }
    Run([&](int) { return m_pool->NumGroups() == 0; });
    EXPECT_EQ(m_pool->NumGroups(), 0u);
}

// A thread outside the pool opens, polls and releases groups while the
// workers run their frames.
TEST_F(StreamingModelPoolTest, GroupsOpenedAndReleasedFromAnotherThreadWhileFramesRun) {
    constexpr int kGroups = 40;
    std::atomic<bool> finished{false};
    std::atomic<int> built{0}, refused{0};
    std::thread caller([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<StreamingModelId> ids;
        for (int i = 0; i < kGroups; ++i) {
            const StreamingModelId id = m_pool->Open("caller", 0, 1);
            if (!id.IsValid()) {
                ++refused;
                continue;
            }
            (*m_pool)[id]->Close();
            ids.push_back(id);
            // Every other group is released before it may have been built.
            if (i % 2) m_pool->Release(id);
        }
        for (int i = 0; i < int(ids.size()); i += 2) {
            StreamingModelGroup* g = (*m_pool)[ids[i]];
            while (!g->Group() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            if (g->Group()) ++built;
            m_pool->Release(ids[i]);
        }
        finished = true;
    });
    Run([&](int) { return finished && m_pool->NumGroups() == 0; }, 100000);
    caller.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(built.load(), kGroups / 2);
    EXPECT_EQ(m_pool->NumGroups(), 0u);
    EXPECT_EQ(m_scene->NumLayers(), 0u);
}

// The owner's end: a group still loading holds the start back and is left
// in place by the disposal (reported); loaded groups leave the scene once,
// however often the disposal runs, and each worker's share of the release
// frees them, including one whose own release was under way.
TEST_F(StreamingModelPoolTest, TheOwnersEndDisposesOnceAndFreesEveryLoadedGroup) {
    StreamingModelId built, loading, releasing;
    Run([&](int frame) {
        if (frame == 0) {
            built = m_pool->Open("built", 0, 0);
            releasing = m_pool->Open("releasing", 0, 0);
            loading = m_pool->Open("loading", 1, 0);
            for (StreamingModelId id : {built, releasing, loading}) {
                if (!(*m_pool)[id]) return true;
            }
            EXPECT_NE((*m_pool)[loading]->Request(AssetName("car.mdl")), 0u);
            for (StreamingModelId id : {built, releasing, loading}) (*m_pool)[id]->Close();
            return false;
        }
        return (*m_pool)[built]->Group() && (*m_pool)[releasing]->Group();
    });
    ASSERT_NE((*m_pool)[built]->Group(), nullptr);
    EXPECT_FALSE(m_pool->LoadsFinished());
    EXPECT_TRUE(m_pool->Release(releasing));

    auto end = [&] {
        test::Watchdog watchdog;
        std::barrier sync(kWorkers);
        test::RunOnEveryWorker(kWorkers, [&](internal::ThreadId& t) {
            if (t.index == 0) {
                m_pool->DisposeGraphics(*m_device);
                m_pool->DisposeGraphics(*m_device);
            }
            sync.arrive_and_wait();
            m_pool->SPMD_ReleaseAll(t);
        });
    };
    {
        test::LogCapture log;
        end();
        EXPECT_EQ(log.Count("StreamingModelPool is being disposed while loading is still in progress!"), 2);
        EXPECT_FALSE(log.Has("not live")) << "a group left the scene twice";
    }
    ASSERT_EQ(m_pool->NumGroups(), 1u) << "only the loading group stays";
    EXPECT_NE((*m_pool)[loading], nullptr);
    EXPECT_EQ(m_scene->NumLayers(), 0u);

    AllowLoads();
    Run([&](int) { return m_pool->LoadsFinished(); });
    ASSERT_TRUE(m_pool->LoadsFinished());
    {
        test::LogCapture log;
        end();
        EXPECT_FALSE(log.Has("still in progress"));
    }
    EXPECT_EQ(m_pool->NumGroups(), 0u);
    EXPECT_EQ(m_scene->Layers().Slots().Count(), 0u) << "every layer released";
    EXPECT_TRUE(m_pool->LoadsFinished()) << "no group left to wait for";
}

}  // namespace
}  // namespace tavik
