/*
 * Drives asset scopes from four threads at once and checks that loads, releases and resolve passes
 * still agree on one shared entry per name. The fixture supplies the heap, the root, the fake
 * loader and the worker records, and OnWorkers gives each thread one of those records and a common
 * start. Scopes are closed on worker 0 after their loads and before their assets are waited for.
 * Each test ends by checking that the root holds no assets, so a leaked reference shows up as a
 * non-zero count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/asset_test_support.h"
#include "core/blob/asset_root_base.h"

namespace tavik {
namespace {

using test::FakeFactory;

class AssetScopeThreadTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so both the root and the loader exist when the
    // root's requests are routed to the loader's sink.
    AssetScopeThreadTest() { internal::SetAssetRequestSinkForTest(*root, &loader.sink); }

    // fn(worker) on one thread per worker, all started together.
    template <class Fn>
    void OnWorkers(s32 count, Fn&& fn) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (s32 w = 0; w < count; ++w) {
            threads.emplace_back([&, w] {
                // The thread acts as worker w for as long as this guard lives, so it has to stay
                // in scope across fn.
                auto as = workers.Use(w);
                // Each thread counts itself in and then spins until the count is complete. Without
                // this the first thread could finish its work before the last one is created, and
                // nothing would overlap.
                ++ready;
                while (ready.load() < count) std::this_thread::yield();
                fn(w);
            });
        }
        for (std::thread& t : threads) t.join();
    }

    test::Watchdog watchdog;
    test::HeapScope scope{4 << 20};
    test::FakeWorkers workers{4};
    test::FakeLoader loader;
    // Allocated from scope, so it has to be declared after it: members are built in declaration
    // order.
    AssetRoot* root = AssetRoot::New(scope, nullptr, 2048, 16);
};

// Four workers load the same names in different orders: each name gets one
// handle, one reference and the same storage for every caller.
TEST_F(AssetScopeThreadTest, ConcurrentLoadsOfOneNameShareOneHandle) {
    constexpr int kNames = 256;
    static char names[kNames][24];
    for (int i = 0; i < kNames; ++i) snprintf(names[i], sizeof(names[i]), "asset%03d.bin", i);
    FakeFactory factory("F", 0, nullptr, 0b1111);
    const TaskSection users = TaskSection::FromMask(0b1111);
    AssetScope& top = *scope.Get().New<AssetScope>(scope.Get(), users, *root, "Top");
    AssetScope& s = *scope.Get().New<AssetScope>(scope.Get(), users, 512, 4, top, "Shared");
    // Each worker writes only its own row, so the table needs no lock; it is read after OnWorkers
    // has joined the threads.
    AssetStorage* seen[4][kNames] = {};
    OnWorkers(4, [&](s32 w) {
        for (int i = 0; i < kNames; ++i) {
            // The steps are 1, 3, 5 and 7, which share no factor with 256, so no name repeats
            // within a worker. Worker 1 visits 0, 3, 6 and so on up to 255, then wraps: i = 86
            // gives 258 % 256 = 2.
            const int n = (i * (2 * w + 1)) % kNames;  // odd steps visit every name
            seen[w][n] = factory.Load(s, names[n]);
        }
    });
    EXPECT_EQ(root->NumAssets(), static_cast<u32>(kNames));
    for (int n = 0; n < kNames; ++n) {
        ASSERT_NE(seen[0][n], nullptr) << n;
        for (int w = 1; w < 4; ++w) EXPECT_EQ(seen[w][n], seen[0][n]) << n;
        // The count is one although four workers asked: the scope holds a single reference for the
        // name, however often it is loaded there.
        EXPECT_EQ(seen[0][n]->m_refCount, 1) << n;
    }
    {
        auto as = workers.Use(0);
        top.Close();
        s.Close();
    }
    // One request for each name, 256 in all, and not one for each of the 1024 Load calls.
    EXPECT_EQ(loader.requests.size(), static_cast<size_t>(kNames));
    loader.CompleteAll(workers);
    EXPECT_GT(test::RoundsUntilLoaded(s, workers, 1000), 0);
    // The child scope is released before the parent it was created under.
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_TRUE(test::ReleaseAll(top, workers));
    EXPECT_EQ(root->NumAssets(), 0u);
    EXPECT_EQ(factory.released, kNames);
}

// Loads and releases of one name race: the last reference goes under the
// root's lock, so a revived entry is never freed under its new owner.
TEST_F(AssetScopeThreadTest, ReleaseNeverFreesARevivedAsset) {
    auto& base = static_cast<AssetRootBase&>(*root);
    FakeFactory factory("F", 0);
    const AssetFactoryInfo info = factory.Info();
    const AssetName name("contended.bin");
    OnWorkers(4, [&](s32) {
        // Four workers make 12000 pairs in all. The count can drop to zero on one thread just as
        // another adds a reference, which is the moment this test is after.
        for (int i = 0; i < 3000; ++i) {
            AssetStorage* s = base.AddReference(name);
            // The name is read through the returned storage while this thread holds its reference,
            // so an entry freed too early has a chance to show here.
            EXPECT_EQ(s->name.name, name.name);
            base.ReleaseAsset(s, &factory, info);
        }
    });
    EXPECT_EQ(root->NumAssets(), 0u);
    // Only a lower bound can be checked: how often the count reaches zero depends on how the
    // threads overlap, but the final release always does.
    EXPECT_GE(factory.released, 1);
}

// A threaded stand-in for the loader: buffers and completions handed out
// under one lock, as the loader's items lock does.
struct ThreadedLoader {
    // Held through a unique_ptr so that the address of the request's context stays the same
    // between the allocate and complete calls, even when the vector grows or closes a gap.
    struct Pending {
        BlobLoader::QueueItem item;
        void* buffer = nullptr;
    };
    std::mutex lock;
    std::vector<std::unique_ptr<Pending>> pending;
    // The sink carries this object's address, so the loader must stay where it was built.
    internal::AssetRequestSink sink{&Push, nullptr, this};

    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        auto* self = static_cast<ThreadedLoader*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->pending.push_back(std::unique_ptr<Pending>(new Pending{item}));
        return true;
    }
    // One worker's turn: buffers where it may allocate, at most one completion.
    void Update(s32 worker) {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            Pending& p = **it;
            BlobLoadRequest& r = p.item.request;
            // A null result leaves the item without a buffer, and a later turn, perhaps by another
            // worker, asks again.
            if (!p.buffer) p.buffer = r.pfnAllocate(1, 0, 8, &r.context, static_cast<u32>(worker));
            // The mask has one bit for each worker: worker 2 tests 1 << 2, which is 0b0100. An
            // item with a buffer stays queued until a worker whose bit is set comes by.
            if (p.buffer && (r.onComplete & (1u << worker))) {
                memcpy(p.buffer, "content", 8);
                u32 size = 8;
                r.pfnComplete(1, &p.buffer, &size, &r.context, nullptr);
                // Erasing invalidates the iterator and p, so the turn ends here.
                pending.erase(it);
                return;
            }
        }
    }
};

// Four workers run loading, three resolve passes and the loaded callback at
// once; every pass ends before the next begins.
TEST_F(AssetScopeThreadTest, WorkersLoadResolveAndReleaseTogether) {
    ThreadedLoader threaded;
    // Replaces the fixture's single-threaded loader, and has to happen before the first Load sends
    // a request.
    internal::SetAssetRequestSinkForTest(*root, &threaded.sink);
    std::vector<std::string> journal;
    std::mutex journalLock;
    FakeFactory p0("p0", 0, &journal, 0b0011), p1("p1", 1, &journal, 0b0100), p2("p2", 2, &journal, 0b1010);
    // The three factories write to one journal from several threads, so they must share one lock.
    for (FakeFactory* f : {&p0, &p1, &p2}) f->journalLock = &journalLock;
    p1.refuseResolves = 2;
    AssetScope& s = *scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(0b1111), *root, "Together");
    static const char* const kNames[] = {"a.tex", "b.tex", "c.shader", "d.shader", "e.mat", "f.mat", "g.mat"};
    FakeFactory* owners[] = {&p0, &p0, &p1, &p1, &p2, &p2, &p2};
    {
        auto as = workers.Use(0);
        for (int i = 0; i < 7; ++i) ASSERT_NE(owners[i]->Load(s, kNames[i]), nullptr);
    }
    struct Runs {
        std::atomic<int> count{0};
        static void Run(void* user) { ++static_cast<Runs*>(user)->count; }
    } runs;
    // The mask 0b0101 names workers 0 and 2, hence the two runs expected below.
    AssetsLoadedCallback callback("Together", &Runs::Run, &runs, 0b0101);
    s.OnLoaded(&callback);
    {
        auto as = workers.Use(0);
        s.Close();
    }

    std::atomic<int> loaded{0};
    std::atomic<int> released{0};
    OnWorkers(4, [&](s32 w) {
        bool seen = false;
        // A worker keeps updating until all four have seen the scope loaded, because the others
        // may still need its turn to allocate or complete an item. The frame limit turns a stuck
        // scope into a failed count and not a hang.
        for (int frame = 0; frame < 200000 && loaded.load() < 4; ++frame) {
            threaded.Update(w);
            // seen makes each worker add to loaded once, however many later updates report the
            // scope as loaded again.
            if (s.Update(workers[w]) == AssetScope::kLoaded && !seen) {
                seen = true;
                ++loaded;
            }
            std::this_thread::yield();
        }
        for (int frame = 0; frame < 200000 && !s.Release(workers[w]); ++frame) std::this_thread::yield();
        ++released;
    });
    EXPECT_EQ(loaded.load(), 4);
    EXPECT_EQ(released.load(), 4);
    EXPECT_EQ(runs.count.load(), 2);

    std::vector<std::string> resolves;
    // Only the two-letter factory prefix is kept, so assets may resolve in any order within a
    // pass, but a p1 entry ahead of a p0 entry fails the comparison.
    for (const std::string& e : journal)
        if (e.find(":resolve") != std::string::npos) resolves.push_back(e.substr(0, 2));
    EXPECT_EQ(resolves, (std::vector<std::string>{"p0", "p0", "p1", "p1", "p2", "p2", "p2"}));
    EXPECT_EQ(p0.released + p1.released + p2.released, 7);
    EXPECT_EQ(root->NumAssets(), 0u);
}

}  // namespace
}  // namespace tavik
