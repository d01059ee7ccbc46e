/*
 * Drives asset scopes from Load through Close, completion and resolve passes to Release, on one
 * thread that plays the pool's workers in turn. Load enters an asset, Close hands requests to a
 * fake loader, and the loader finishes them when a test asks for it. Repeated updates then run the
 * resolve passes until the workers report the scope loaded. The root is shared by the scopes of a
 * test, so reference counts, the last pass number and memory use are checked across scopes.
 * Factories write their calls to a journal, which shows the order of the work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "asset_test_support.h"
#include "core/blob/asset_root_base.h"
#include "core/blob/asset_texts.h"

namespace tavik {
namespace {

using test::FakeFactory;
using test::RoundsUntilLoaded;
using test::UpdateAll;

// Member order matters: workers must exist before asWorker0 makes the test thread worker 0, and
// asWorker0 goes before workers does. The constructor body runs after the root has been made, so
// the sink can be attached there.
class AssetScopeTest : public ::testing::Test {
protected:
    explicit AssetScopeTest(s32 numWorkers = 1) : workers(numWorkers) {
        g_logAsset = 1;
        internal::SetAssetRequestSinkForTest(*root, &loader.sink);
        tagSlot = AssetMemoryTag().id - 1;
        // Usage is read once the root exists, so a test can compare against this figure to see
        // whether the assets gave their memory back.
        assetBytes = GetMemoryUsage(tagSlot);
    }
    ~AssetScopeTest() override { g_logAsset = 0; }

    AssetScope& Top(const char* name, u32 users = 1, ArrayView<const Atomic* const> externals = {}) {
        return *scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(users), *root, name, externals);
    }
    // The capacity and factory limits belong to the child itself, while the root comes through the
    // parent. Small limits are how a test provokes a full table.
    AssetScope& Child(AssetScope& parent, const char* name, u32 capacity = 8, u32 factories = 4, u32 users = 1) {
        return *scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(users), capacity, factories, parent,
                                            name);
    }
    // Tests filter out "acquire" because those calls belong to the loader's completions, and the
    // order they check is that of the resolves.
    std::vector<std::string> Without(const char* what) const {
        std::vector<std::string> out;
        for (const std::string& s : journal)
            if (s.find(what) == std::string::npos) out.push_back(s);
        return out;
    }

    test::HeapScope scope;
    test::FakeWorkers workers;
    std::unique_ptr<test::AsWorker> asWorker0 = workers.Use(0);
    test::FakeLoader loader;
    AssetRoot* root = AssetRoot::New(scope, nullptr, 2048, 16);
    std::vector<std::string> journal;
    u32 tagSlot = 0;
    s64 assetBytes = 0;
};

TEST_F(AssetScopeTest, TwoScopesShareOneAssetLoadedByTheFirstToClose) {
    FakeFactory f("F", 0, &journal);
    AssetScope& a = Top("A");
    AssetScope& b = Top("B");
    // B loads the asset first, but A closes first below and gets the request. The claim is
    // therefore made in Close, not in Load.
    AssetStorage* inB = f.Load(b, "shared.bin");
    AssetStorage* inA = f.Load(a, "shared.bin");
    ASSERT_NE(inA, nullptr);
    EXPECT_EQ(inA, inB);
    // Two independent scopes hold one reference each, in contrast to a child that borrows from its
    // parent.
    EXPECT_EQ(inA->m_refCount, 2);

    a.Close();
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0]->request.context.scope, &a);
    // One request is in flight, and the lock value is still added on top of it. The count changes
    // to kAllLoaded when the request completes.
    EXPECT_EQ(a.LoadsInProgress(), AssetScope::s_loadingLock + 1);
    b.Close();
    EXPECT_EQ(loader.requests.size(), 1u) << "the borrower requests nothing";
    EXPECT_EQ(b.LoadsInProgress(), AssetScope::kAllLoaded);

    // The borrower waits until the claimer has loaded and resolved it.
    EXPECT_EQ(UpdateAll(b, workers), std::vector<int>{AssetScope::kLoading});
    loader.CompleteAll(workers, "payload");
    EXPECT_EQ(a.LoadsInProgress(), AssetScope::kAllLoaded);
    // B has no loads of its own, yet it still depends on A's resolve. The bytes being there is not
    // enough.
    EXPECT_TRUE(b.IsLoading()) << "loaded but not resolved";
    EXPECT_GT(RoundsUntilLoaded(a, workers), 0);
    EXPECT_GT(RoundsUntilLoaded(b, workers), 0);
    // FakeFactory returns the first blob's buffer as its object, so the loaded bytes can be read
    // back directly.
    EXPECT_EQ(memcmp(inA->Data(), "payload", 7), 0);
    EXPECT_EQ(Without("acquire"), (std::vector<std::string>{"F:resolve"}));
    EXPECT_GT(GetMemoryUsage(tagSlot), assetBytes);

    EXPECT_TRUE(test::ReleaseAll(b, workers));
    // Releasing B takes the count from 2 to 1 and must not reach the factory. The release of the
    // last holder does.
    EXPECT_EQ(f.released, 0);
    EXPECT_EQ(inA->m_refCount, 1);
    EXPECT_TRUE(test::ReleaseAll(a, workers));
    EXPECT_EQ(f.released, 1);
    EXPECT_EQ(root->NumAssets(), 0u);
    EXPECT_EQ(GetMemoryUsage(tagSlot), assetBytes);
}

TEST_F(AssetScopeTest, PassesRunInOrderAndARefusedResolveIsRetried) {
    // The factories are declared and loaded out of pass order, so the journal can come out as 0,
    // 1, 2, 3 only if the pass numbers decide.
    FakeFactory p3("p3", 3, &journal), p1("p1", 1, &journal), p0("p0", 0, &journal), p2("p2", 2, &journal);
    p1.refuseResolves = 1;
    AssetScope& s = Top("Passes");
    const std::pair<FakeFactory*, const char*> loads[] = {
        {&p3, "p3.asset"}, {&p1, "p1.asset"}, {&p0, "p0.asset"}, {&p2, "p2.asset"}};
    for (auto [f, name] : loads) ASSERT_NE(f->Load(s, name), nullptr);
    // Two assets of one factory are resolved in two calls.
    ASSERT_NE(p0.Load(s, "second.asset"), nullptr);
    // The highest pass is known from Load on, before any scope is closed.
    EXPECT_EQ(root->MaxResolvePass(), 3u);
    s.Close();
    EXPECT_EQ(UpdateAll(s, workers), std::vector<int>{AssetScope::kLoading});
    loader.CompleteAll(workers);
    test::LogCapture log;
    EXPECT_GT(RoundsUntilLoaded(s, workers), 0);
    // p1 refuses once, which leaves "not yet" in the journal. p2 must wait for the second try,
    // since a pass with an unresolved asset may not end.
    EXPECT_EQ(Without("acquire"), (std::vector<std::string>{"p0:resolve", "p0:resolve", "p1:not yet", "p1:resolve",
                                                            "p2:resolve", "p3:resolve"}));
    EXPECT_EQ(log.Count("AssetScope Passes Loaded"), 1);
    EXPECT_EQ(log.Count("p0.asset resolved"), 1);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    // Four factories hold five assets, because p0 loaded two.
    EXPECT_EQ(p0.released + p1.released + p2.released + p3.released, 5);
}

TEST_F(AssetScopeTest, EmptyScopeRunsEveryPassOnEveryUser) {
    // The fixture has one worker, so a scope with user mask 0b11 needs a pool of its own.
    test::FakeWorkers two(2);
    FakeFactory high("high", 2);
    AssetScope& other = Top("Other");
    ASSERT_NE(high.Load(other, "high.asset"), nullptr);  // raises the root's last pass to 2

    AssetScope& s = Top("Empty", 0b11);
    s.Close();
    // With nothing to load, Close goes straight to kAllLoaded. The passes still have to run before
    // the workers report the scope as loaded.
    EXPECT_EQ(s.LoadsInProgress(), AssetScope::kAllLoaded);
    EXPECT_FALSE(s.IsLoading());
    test::LogCapture log;
    EXPECT_GT(RoundsUntilLoaded(s, two), 0);
    // Each worker finished passes 0, 1 and 2 before the scope counted as loaded.
    for (const char* pass :
         {"AssetScope Empty Resolve(0)", "AssetScope Empty Resolve(1)", "AssetScope Empty Resolve(2)"})
        EXPECT_EQ(log.Count(pass), 2) << pass;
    EXPECT_EQ(log.Count("Resolve(3)"), 0);
    EXPECT_EQ(log.Count("AssetScope Empty Loaded"), 1);
    EXPECT_TRUE(test::ReleaseAll(s, two));
    // This scope was never closed, so no request is in flight and its release goes through at
    // once.
    EXPECT_TRUE(test::ReleaseAll(other, workers));
    EXPECT_EQ(high.released, 1);
}

TEST_F(AssetScopeTest, ExternalsGateTheLoadedState) {
    Atomic external{0};
    const Atomic* externals[] = {&external};
    AssetScope& s = Top("Ext", 1, ArrayView<const Atomic* const>(externals));
    s.Close();
    test::LogCapture log;
    // These rounds give the passes time to finish, so that the external is the one thing left to
    // wait for.
    for (int i = 0; i < 5; ++i) UpdateAll(s, workers);
    EXPECT_EQ(UpdateAll(s, workers), std::vector<int>{AssetScope::kResolving});
    EXPECT_GT(log.Count("AssetScope Ext waiting for external"), 0);
    // Zero holds the scope at kResolving; the change to 1 lets the next update report it loaded.
    external = 1;
    EXPECT_EQ(UpdateAll(s, workers), std::vector<int>{AssetScope::kLoaded});
    EXPECT_EQ(UpdateAll(s, workers), std::vector<int>{AssetScope::kLoaded});
    EXPECT_EQ(log.Count("AssetScope Ext Loaded"), 1);
    EXPECT_EQ(log.Count("loading lies!"), 0);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
}

TEST_F(AssetScopeTest, ChildBorrowsWhatItsParentsHoldAndLoadsAfterThem) {
    FakeFactory f("F", 0, &journal);
    AssetScope& top = Top("Top");
    AssetScope& mid = Child(top, "Mid");
    AssetScope& leaf = Child(mid, "Leaf");
    AssetStorage* x = f.Load(top, "x.asset");
    AssetStorage* y = f.Load(mid, "y.asset");
    EXPECT_EQ(f.Load(leaf, "x.asset"), x);
    EXPECT_EQ(f.Load(leaf, "y.asset"), y);
    EXPECT_EQ(x->m_refCount, 1) << "a borrowed asset takes no reference";
    AssetStorage* z = f.Load(leaf, "z.asset");
    EXPECT_EQ(leaf.Find(AssetName("x.asset")), x);
    EXPECT_EQ(leaf.Find(AssetName("z.asset")), z);
    // Find looks from a scope up through its parents, not down: the leaf sees x two levels above
    // it, but mid does not see the leaf's z.
    EXPECT_EQ(mid.Find(AssetName("z.asset")), nullptr);

    {
        test::ExpectAssertions expect;
        // Closing a child before its parent raises an assertion but still closes it: mid is not
        // closed again, and it loads further down.
        mid.Close();
        EXPECT_TRUE(expect.Saw(tqASSET_TEXT_PARENT_CLOSED_FIRST));
    }
    top.Close();
    leaf.Close();
    loader.CompleteAll(workers);
    // The leaf reports loaded only in the round after both parents.
    int rounds = 0;
    for (; rounds < 50; ++rounds) {
        const int t = UpdateAll(top, workers)[0];
        const int m = UpdateAll(mid, workers)[0];
        const int l = UpdateAll(leaf, workers)[0];
        if (l == AssetScope::kLoaded) {
            EXPECT_EQ(t, AssetScope::kLoaded);
            EXPECT_EQ(m, AssetScope::kLoaded);
            break;
        }
    }
    EXPECT_LT(rounds, 50);
    // The leaf goes first. It uses x and y without holding references, so the parents that own
    // them have to outlast it.
    for (AssetScope* s : {&leaf, &mid, &top}) EXPECT_TRUE(test::ReleaseAll(*s, workers));
    EXPECT_EQ(f.released, 3);
    EXPECT_EQ(root->NumAssets(), 0u);
}

TEST_F(AssetScopeTest, DependenciesComeOnlyWithANewEntry) {
    FakeFactory f("F", 0);
    AssetScope& s = Top("Deps");
    ArrayView<AssetLink> deps;
    f.Load(s, "model.mdl", &deps);
    ASSERT_EQ(deps.Size(), 1u);
    // The fake loader stores the asked-for name in the link's type, which proves that the query
    // was made for this model.
    EXPECT_EQ(deps[0].type, AssetName("model.mdl").name);
    f.Load(s, "model.mdl", &deps);
    // The second Load finds the existing entry and empties the view, so the caller does not load
    // the same dependencies again.
    EXPECT_EQ(deps.Size(), 0u);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
}

TEST_F(AssetScopeTest, AFullRequestListIsRetriedOnTheNextUpdate) {
    FakeFactory f("F", 0);
    AssetScope& s = Top("Retry");
    f.Load(s, "a.asset");
    f.Load(s, "b.asset");
    // The first push is turned away and the second accepted, so one request is queued after Close.
    // The update below pushes the refused one again, which makes two.
    loader.refuse = 1;
    test::LogCapture log;
    s.Close();
    EXPECT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(log.Count("postponed: the request list is full"), 1);
    EXPECT_EQ(UpdateAll(s, workers), std::vector<int>{AssetScope::kLoading});
    EXPECT_EQ(loader.requests.size(), 2u);
    loader.CompleteAll(workers);
    EXPECT_GT(RoundsUntilLoaded(s, workers), 0);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
}

TEST_F(AssetScopeTest, ReleaseIsRefusedWhileOwnLoadsAreInFlight) {
    FakeFactory f("F", 0);
    AssetScope& s = Top("InFlight");
    f.Load(s, "a.asset");
    s.Close();
    // The loader still has a request that points to this scope and will write through it, so the
    // asset must stay until the completion has run.
    EXPECT_FALSE(test::ReleaseAll(s, workers));
    EXPECT_EQ(root->NumAssets(), 1u);
    loader.CompleteAll(workers);
    // No update ran in between: a loaded asset can be released without having been resolved.
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_EQ(f.released, 1);
    EXPECT_EQ(root->NumAssets(), 0u);
}

TEST_F(AssetScopeTest, FullTablesMakeLoadReturnNull) {
    FakeFactory f1("F1", 0), f2("F2", 0);
    AssetScope& top = Top("Top");
    // Room for one asset and one factory. A second factory hits the factory limit, and a second
    // asset of the same factory hits the full hash table.
    AssetScope& small = Child(top, "Small", 1, 1);
    ASSERT_NE(f1.Load(small, "one.asset"), nullptr);
    {
        test::LogCapture log;
        // This limit is reported by a log line, while the full hash table below also raises an
        // assertion. Callers get null in both cases.
        EXPECT_EQ(f2.Load(small, "two.asset"), nullptr);
        EXPECT_EQ(log.Count("Small's maxFactories parameter (1) was set too low. Factory class tavik::FakeFactory "
                            "overflowed the pool."),
                  1);
    }
    {
        test::ExpectAssertions expect;
        test::LogCapture log;
        EXPECT_EQ(f1.Load(small, "two.asset"), nullptr);
        EXPECT_EQ(log.Count("Hash table filled up!!!"), 1);
        EXPECT_TRUE(expect.Saw("false"));
    }
    // Neither refused Load may leave an entry behind in the root.
    EXPECT_EQ(root->NumAssets(), 1u);
    top.Close();
    small.Close();
    loader.CompleteAll(workers);
    EXPECT_GT(RoundsUntilLoaded(small, workers), 0);
    EXPECT_TRUE(test::ReleaseAll(small, workers));
    EXPECT_TRUE(test::ReleaseAll(top, workers));
    EXPECT_EQ(root->NumAssets(), 0u);
}

TEST_F(AssetScopeTest, AFactoryWithoutReleaseStillHasItsAssetsFreed) {
    FakeFactory f("F", 0);
    // Info() now passes a null onRelease. The scope must skip the call and still free the blob
    // memory, which the last check compares with the starting figure.
    f.withRelease = false;
    AssetScope& s = Top("NoRelease");
    f.Load(s, "a.asset");
    f.Load(s, "b.asset");
    s.Close();
    loader.CompleteAll(workers, "some bytes");
    EXPECT_GT(RoundsUntilLoaded(s, workers), 0);
    EXPECT_GT(GetMemoryUsage(tagSlot), assetBytes);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_EQ(root->NumAssets(), 0u);
    EXPECT_EQ(GetMemoryUsage(tagSlot), assetBytes);
}

// One factory address has one description, shared by every scope.
TEST_F(AssetScopeTest, TheRootKeepsOneDescriptionPerFactory) {
    FakeFactory f("F", 2), g("G", 1);
    AssetScope& a = Top("A");
    AssetScope& b = Top("B");
    f.Load(a, "a.asset");
    f.Load(b, "b.asset");
    g.Load(b, "c.asset");
    auto& base = static_cast<AssetRootBase&>(*root);
    // The address of the factory is the key: asking again gives the same description, while g gets
    // one of its own.
    const AssetFactoryInfo* shared = base.FindFactoryBucket(&f, f.Info());
    EXPECT_EQ(base.FindFactoryBucket(&f, f.Info()), shared);
    EXPECT_NE(base.FindFactoryBucket(&g, g.Info()), shared);
    EXPECT_EQ(root->MaxResolvePass(), 2u);
    {
        test::ExpectAssertions expect;
        // A different description for a known address raises an assertion, and the first one stays
        // in force.
        AssetFactoryInfo other = f.Info();
        other.onRelease = nullptr;
        EXPECT_EQ(base.FindFactoryBucket(&f, other), shared);
        EXPECT_TRUE(expect.Saw("info.onRelease == result->onRelease"));
    }
    EXPECT_TRUE(test::ReleaseAll(a, workers));
    EXPECT_TRUE(test::ReleaseAll(b, workers));
}

TEST(RandomSingleThreadTest, SkipsNameModCountOfTheLowestWorkers) {
    struct Case {
        u32 mask, value, worker;
    } cases[] = {
        {0b1, 12345, 0}, {0b1010, 0, 1}, {0b1010, 1, 3}, {0b1010, 2, 1},
        {0b1110, 5, 3},  {0b1110, 4, 2}, {0, 7, 0},      {0xFFFF, 0x811C9DC5u, 0x811C9DC5u % 16},
    };
    // The value modulo the number of set bits says how many of the lowest workers to skip. For
    // mask 0b1110 and value 5, 5 % 3 is 2, so workers 1 and 2 are skipped and 3 is chosen. An
    // empty mask gives worker 0.
    for (const Case& c : cases) EXPECT_EQ(RandomSingleThread(c.mask, c.value), c.worker) << c.mask << " " << c.value;
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

class AssetScopeWorkersTest : public AssetScopeTest {
protected:
    AssetScopeWorkersTest() : AssetScopeTest(4) {}
    // Updates just the listed workers, in list order, so a test can hold one back. The thread
    // stops being worker w at the end of each turn, before it becomes the next.
    std::vector<int> UpdateSome(AssetScope& s, std::initializer_list<s32> which) {
        std::vector<int> results;
        for (s32 w : which) {
            auto as = workers.Use(w);
            results.push_back(s.Update(workers[w]));
        }
        return results;
    }
};

struct CallbackCount {
    // The counter is atomic because one callback object is run by several workers.
    Atomic runs{0};
    static void Run(void* user) { ++static_cast<CallbackCount*>(user)->runs; }
};

// A pass ends only when every user worker has finished it, whoever resolves.
TEST_F(AssetScopeWorkersTest, NoPassAdvancesBeforeEveryUserFinishedIt) {
    // The last argument is the factory's worker mask, so the two resolves happen on different
    // workers.
    FakeFactory first("first", 0, &journal, 0b0100);    // resolved by worker 2
    FakeFactory second("second", 1, &journal, 0b0001);  // resolved by worker 0
    AssetScope& s = Top("Workers", 0b1111);
    first.Load(s, "first.asset");
    second.Load(s, "second.asset");
    CallbackCount count;
    AssetsLoadedCallback callback("Workers", &CallbackCount::Run, &count, 0b1010);
    s.OnLoaded(&callback);
    s.Close();
    loader.CompleteAll(workers);

    // Worker 0 keeps updating, but pass 1 waits for worker 3 to finish pass 0.
    for (int i = 0; i < 10; ++i) UpdateSome(s, {0, 1, 2});
    EXPECT_EQ(Without("acquire"), std::vector<std::string>{"first:resolve"});
    EXPECT_EQ(count.runs, 0);

    EXPECT_GT(RoundsUntilLoaded(s, workers), 0);
    EXPECT_EQ(Without("acquire"), (std::vector<std::string>{"first:resolve", "second:resolve"}));
    // The callback's mask 0b1010 names two workers, and each runs it once. Later updates must not
    // run it again.
    EXPECT_EQ(count.runs, 2) << "once on each of workers 1 and 3";
    EXPECT_TRUE(callback.done);
    UpdateAll(s, workers);
    EXPECT_EQ(count.runs, 2);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_EQ(first.released + second.released, 2);
}

// Loaded on one worker is not loaded for all: a callback another worker runs
// (the GUI's shaders, say) may still be going.
TEST_F(AssetScopeWorkersTest, CallbacksRunOnlyOnceEveryWorkerOfEachFinished) {
    AssetScope& s = Top("Callbacks", 0b0011);
    CallbackCount first, second;
    AssetsLoadedCallback onFirst("First", &CallbackCount::Run, &first, 0b0001);
    AssetsLoadedCallback onSecond("Second", &CallbackCount::Run, &second, 0b0010);
    s.OnLoaded(&onFirst);
    s.OnLoaded(&onSecond);
    s.Close();
    EXPECT_FALSE(s.LoadedCallbacksRun());

    std::vector<int> last;
    // Worker 1 cannot get to loaded alone, because worker 0 has yet to finish the pass. The bound
    // of 10 ends the loop, and the empty() test guards back() on the first turn.
    for (int i = 0; i < 10 && (last.empty() || last.back() != AssetScope::kLoaded); ++i) last = UpdateSome(s, {1});
    UpdateSome(s, {0});  // worker 0 finishes the pass, not yet at loaded
    for (int i = 0; i < 10 && (last.empty() || last.back() != AssetScope::kLoaded); ++i) last = UpdateSome(s, {1});
    ASSERT_EQ(last.back(), AssetScope::kLoaded);
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(first.runs, 0);
    // One worker reporting loaded says nothing about callbacks assigned to another, so code that
    // needs their results has to ask LoadedCallbacksRun.
    EXPECT_FALSE(s.LoadedCallbacksRun()) << "worker 0 has not run its callback";

    UpdateSome(s, {0});
    EXPECT_EQ(first.runs, 1);
    EXPECT_TRUE(s.LoadedCallbacksRun());
    EXPECT_TRUE(test::ReleaseAll(s, workers));
}

TEST_F(AssetScopeWorkersTest, BlobBuffersComeFromTheScopesLowestUser) {
    FakeFactory f("F", 0, nullptr, 0b0110);
    AssetScope& s = Top("Alloc", 0b0110);
    f.Load(s, "a.asset");
    s.Close();
    // This reference points into the queued request, so the list may be cleared only after the
    // completion below has used it.
    BlobLoadContext& context = loader.requests.at(0)->request.context;
    {
        auto as = workers.Use(2);
        // The user mask 0b0110 makes worker 1 the lowest user. Worker 2 gets null, which tells the
        // loader to ask another worker.
        EXPECT_EQ(FakeFactory::OnAllocate(1, 0, 100, &context, 2), nullptr);
    }
    void* p;
    {
        auto as = workers.Use(1);
        p = FakeFactory::OnAllocate(1, 0, 100, &context, 1);
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    memset(p, 0x10, 100);
    EXPECT_GE(GetMemoryUsage(tagSlot), assetBytes + 116);
    // The completion runs where the name sends it.
    const s32 worker = static_cast<s32>(RandomSingleThread(0b0110, AssetName("a.asset").name));
    {
        auto as = workers.Use(worker);
        u32 size = 100;
        BlobFactory<FakeFactory>::OnBlobLoaded(1, &p, &size, &context, nullptr);
    }
    // The completion was called by hand, so the request is dropped here; otherwise a later
    // CompleteAll would finish it a second time.
    loader.requests.clear();
    EXPECT_GT(RoundsUntilLoaded(s, workers), 0);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_EQ(GetMemoryUsage(tagSlot), assetBytes);
}

}  // namespace
}  // namespace tavik
