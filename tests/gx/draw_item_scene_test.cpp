// The draw-item scene: layer ids, layer slots, the update order derived from
// dependencies, refusals, and collection on a pool.
#include <algorithm>
#include <memory>
#include <random>

#include "gx/gx_fixture.h"
#include "gx/scene_test_support.h"
#include "support/harness.h"
#include "support/heap_block_count.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik {
namespace {

using gx::DrawItemScene;
using gx::NodeId;
using test::JournalLayer;

// An id packs three fields: the layer in the top 11 bits, the model in the next 12 and the node in
// the low 9. At their limits, 2047 << 21 is 0xFFE00000, 4095 << 9 adds 0x001FFE00 to give
// 0xFFFFFE00, and node 511 fills the rest to 0xFFFFFFFF.
TEST(SceneIds, FieldsAtTheirLimits) {
    EXPECT_EQ(gx::EncodeLayerId(1), 1u << 21);
    EXPECT_EQ(gx::EncodeLayerId(2047), 0xFFE00000u);
    EXPECT_EQ(gx::LayerIndex(0xFFE00000u), 2047u);
    const NodeId model = gx::EncodeId(4095u, gx::EncodeLayerId(2047));
    EXPECT_EQ(model.Value(), 0xFFFFFE00u);
    EXPECT_EQ(gx::EncodeId(511u, model).Value(), 0xFFFFFFFFu);
    // Model 0 and node 0 add no bits, so a layer id has the same value as the id of its first
    // model and of that model's first node.
    EXPECT_EQ(gx::EncodeId(0u, gx::EncodeId(0u, gx::EncodeLayerId(1))).Value(), 1u << 21);

    struct Bad {
        const char* assertion;
        u32 (*run)();
    };
    // Each row breaks one precondition of an encoder. An index one too large would spill out of
    // its field: 2048 << 21 no longer fits 32 bits, 4096 << 9 is the lowest layer bit and 512 is
    // the lowest model bit. The other rows pass a parent id that is zero or already carries bits
    // below its own field.
    const Bad bad[] = {
        {"(id & LAYER_MASK) == id", [] { return gx::EncodeLayerId(2048); }},
        {"layer != 0 && (layer & LAYER_MASK_SHIFTED) == layer", [] { return gx::EncodeId(1u, 0u).Value(); }},
        {"layer != 0 && (layer & LAYER_MASK_SHIFTED) == layer",
         [] { return gx::EncodeId(1u, gx::EncodeLayerId(3) | 5).Value(); }},
        {"(modelIndex & MODEL_MASK) == modelIndex", [] { return gx::EncodeId(4096u, gx::EncodeLayerId(3)).Value(); }},
        {"model != 0 && (model & (LAYER_MASK_SHIFTED|MODEL_MASK_SHIFTED)) == model",
         [] { return gx::EncodeId(1u, NodeId(gx::EncodeLayerId(3) | 1)).Value(); }},
        {"(nodeIndex & NODE_MASK) == nodeIndex",
         [] { return gx::EncodeId(512u, gx::EncodeId(1u, gx::EncodeLayerId(3))).Value(); }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.assertion);
        // Declared inside the loop, so an assertion raised by an earlier row cannot satisfy this
        // one.
        test::ExpectAssertions expect;
        EXPECT_EQ(b.run(), 0u) << "no id rather than another layer's";
        EXPECT_TRUE(expect.Saw(b.assertion));
    }
    test::ExpectAssertions expect;
    // Unlike the encoders, LayerIndex still gives its answer after the assertion: the stray low
    // bits are dropped and 5 remains.
    EXPECT_EQ(gx::LayerIndex(gx::EncodeLayerId(5) | 7), 5u);
    EXPECT_TRUE(expect.Saw("(id.Value() & LAYER_MASK_SHIFTED) == id.Value()"));
}

// A scene over a device of the fixture, with one pipeline of stages 0-2.
class SceneTest : public test::GxFixture {
protected:
    // The base fixture must be up before MakeDevice is called. The collection and the scene are
    // built in one heap scope, the collection first because the scene's constructor takes a
    // reference to it.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_sceneScope = std::make_unique<test::HeapScope>(4 << 20);
        gx::Pipeline* p = &m_pipeline;
        m_collection = m_sceneScope->Get().New<gx::PipelineCollection>(m_sceneScope->Get(), p);
        m_scene = m_sceneScope->Get().New<DrawItemScene>(m_sceneScope->Get(), *m_device, *m_collection);
    }
    // Tests may leave layers live, removed or already released, so each step asks the scene first.
    // Removal comes before release because ReleaseLayer refuses a slot that still holds a layer. A
    // test that ends the scene itself must empty m_layers, or this loop would go through a
    // dangling m_scene.
    void TearDown() override {
        for (auto& layer : m_layers) {
            if (m_scene->GetLayer(layer->Id()) == layer.get()) Remove(*layer);
            if (m_scene->Layers().IsValidId(gx::LayerIndex(layer->Id()))) m_scene->ReleaseLayer(layer->Id());
        }
        // The scene refers to the device, so its scope ends before the base fixture is torn down.
        m_sceneScope.reset();
        GxFixture::TearDown();
    }

    // Takes a slot from the scene but does not add the layer; that is left to Add, so tests can
    // work with slots that are allocated and empty. The unique_ptr keeps the returned reference
    // valid while m_layers grows.
    JournalLayer& NewLayer(const std::string& name) {
        const u32 id = m_scene->AllocLayer();
        m_layers.push_back(std::make_unique<JournalLayer>(id, name, &m_journal, 0b111));
        return *m_layers.back();
    }
    void Add(JournalLayer& layer) {
        gx::DrawLayer* p = &layer;
        m_scene->AddScenes(1, &p);
    }
    // For a single layer the first argument is 0 here, where AddScenes takes 1.
    void Remove(JournalLayer& layer) {
        gx::DrawLayer* p = &layer;
        m_scene->RemoveScenes(0, &p);
    }
    // Gives slots, counted from 0, and copies them so that the result does not change with the
    // scene.
    std::vector<u32> Order() const {
        const ArrayView<const u32> o = m_scene->UpdateOrder();
        return std::vector<u32>(o.begin(), o.end());
    }
    // The journal of one UpdateData.
    std::vector<std::string> Update() {
        // Entries of earlier calls are dropped, so the result holds this update alone. UpdateData
        // also brings the update order up to date with the dependencies, which is why tests call
        // Update before they compare Order after a change.
        m_journal.clear();
        LocalScope<65536> frame;
        m_scene->UpdateData(frame, *m_device->GetImmediateContext());
        return m_journal;
    }
    // Layer indices start at 1 so that id 0 can mean no layer; slots start at 0. Index 1 is slot 0
    // and index 2047 is slot 2046.
    static u32 Slot(const JournalLayer& layer) { return gx::LayerIndex(layer.Id()) - 1; }

    // Collect runs on a pool worker; this one has a pool of itself alone.
    internal::ThreadId m_worker = test::FakeWorker(nullptr, 0, 1);
    gx::GpuDevice* m_device = nullptr;
    // The collection is given a plain pointer to this member, which outlives it because TearDown
    // ends the scene's scope before the fixture's members are destroyed.
    test::FakePipeline m_pipeline{{0, 0, 2}};
    std::unique_ptr<test::HeapScope> m_sceneScope;
    gx::PipelineCollection* m_collection = nullptr;
    DrawItemScene* m_scene = nullptr;
    // Owns the layers. The scene is handed bare pointers, so a layer has to be removed from it
    // before its entry here goes.
    std::vector<std::unique_ptr<JournalLayer>> m_layers;
    std::vector<std::string> m_journal;
};

TEST_F(SceneTest, ParentsUpdateBeforeTheirChildren) {
    JournalLayer& a = NewLayer("a");
    JournalLayer& b = NewLayer("b");
    JournalLayer& c = NewLayer("c");
    JournalLayer& d = NewLayer("d");
    Add(a);
    EXPECT_EQ(a.lastCached, 0b111u) << "a new layer caches every stage";
    // Set after a was added and before the others are, so a's mask can only turn from 0b111 to
    // 0b010 through the later AddScenes calls.
    m_pipeline.dirty = 0b010;
    for (JournalLayer* l : {&b, &c, &d}) Add(*l);
    EXPECT_EQ(a.lastCached, 0b010u) << "the layers present cache the pipeline's dirty stages";
    EXPECT_EQ(m_pipeline.counterCount, 3u) << "one counter per stage";
    EXPECT_EQ(Order(), (std::vector<u32>{0, 1, 2, 3}));

    // a (slot 0) hangs on c (slot 2), which hangs on d (slot 3).
    EXPECT_TRUE(m_scene->AddDependency(a.Id(), c.Id()));
    EXPECT_FALSE(m_scene->AddDependency(a.Id(), c.Id())) << "the same pair again";
    EXPECT_TRUE(m_scene->AddDependency(c.Id(), d.Id()));
    // Depths are b 0, d 0, c 1 and a 2, and equal depths go by slot, hence b, d, c, a. Every
    // Update runs before the first Upload, and both passes use the same order.
    EXPECT_EQ(Update(), (std::vector<std::string>{"b:Update", "d:Update", "c:Update", "a:Update", "b:Upload",
                                                  "d:Upload", "c:Upload", "a:Upload"}));
    EXPECT_EQ(Order(), (std::vector<u32>{1, 3, 2, 0}));

    // Removing c in the middle: the last entry takes its place; a hears of it.
    m_journal.clear();
    // The order was {1, 3, 2, 0}. Slot 2 leaves and the last entry, 0, moves into its position,
    // giving {1, 3, 0} without a sort. The child is told before the removed layer is.
    Remove(c);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a:ParentRemoved 3", "c:Removed"}));
    EXPECT_EQ(Order(), (std::vector<u32>{1, 3, 0}));
    EXPECT_EQ(m_scene->NumLayers(), 3u);
    // The child does not inherit its grandparent: with c gone, a no longer depends on d, all
    // depths are 0 and a in slot 0 comes first.
    EXPECT_EQ(Update().front(), "a:Update") << "no parents left: slot order";
    EXPECT_EQ(Order(), (std::vector<u32>{0, 1, 3}));
    m_scene->ReleaseLayer(c.Id());

    // From {0, 1, 3}, removing slot 0 moves 3 to the front, giving {3, 1}; removing slot 1 then
    // leaves {3}.
    for (JournalLayer* l : {&a, &b}) Remove(*l);
    EXPECT_EQ(Order(), (std::vector<u32>{3}));
    Remove(d);
    EXPECT_TRUE(Order().empty()) << "the last layer empties the order";
    EXPECT_TRUE(Update().empty());
}

// Hundreds of layers in random dependencies (children on either side of
// their parents' slots): the sort, insertion and merge, gives ascending depth
// and ascending slots among equal depths.
TEST_F(SceneTest, LargeOrdersAreByDepthThenSlot) {
    // The fixed seed gives the same graphs on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int n : {20, 300, 700}) {
        SCOPED_TRACE(n);
        std::vector<JournalLayer*> layers;
        for (int i = 0; i < n; ++i) layers.push_back(&NewLayer(std::to_string(i)));
        for (JournalLayer* l : layers) Add(*l);
        // A random rank keeps the graph free of cycles: parents rank lower.
        std::vector<int> byRank(n);
        // byRank[r] is the layer that holds rank r. It starts as the identity and is shuffled, so
        // rank says nothing about slot and a parent may sit in a higher slot than its child.
        for (int i = 0; i < n; ++i) byRank[i] = i;
        std::shuffle(byRank.begin(), byRank.end(), rng);
        std::vector<std::vector<int>> parents(n);
        for (int r = 1; r < n; ++r) {
            // Draws 0, 1 or 2 parents, each from the ranks below r. The same one can come up
            // twice: at r = 1 only rank 0 can be drawn, so a second draw repeats the pair and
            // AddDependency must return false.
            for (int k = int(rng() % 3); k > 0; --k) {
                const int child = byRank[r], parent = byRank[rng() % u32(r)];
                const bool added = m_scene->AddDependency(layers[child]->Id(), layers[parent]->Id());
                const bool repeated = std::count(parents[child].begin(), parents[child].end(), parent) != 0;
                EXPECT_EQ(added, !repeated);
                if (added) parents[child].push_back(parent);
            }
        }
        // Walking by rank means a parent's depth is final before a child reads it. A layer with
        // parents at depths 0 and 2 gets depth 3, one more than the deepest.
        std::vector<int> depth(n, 0);
        for (int r = 0; r < n; ++r)
            for (int p : parents[byRank[r]]) depth[byRank[r]] = std::max(depth[byRank[r]], depth[p] + 1);
        // Slots are looked up rather than taken to equal i, because later rounds get slots that
        // earlier ones released.
        std::vector<int> layerOfSlot(DrawItemScene::kMaxLayers, -1);
        for (int i = 0; i < n; ++i) layerOfSlot[Slot(*layers[i])] = i;
        std::vector<u32> expected;
        for (u32 slot = 0; slot < DrawItemScene::kMaxLayers; ++slot)
            if (layerOfSlot[slot] >= 0) expected.push_back(slot);
        // The list is already in slot order and the sort is stable, so comparing depth alone
        // leaves equal depths in ascending slots.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](u32 a, u32 b) { return depth[layerOfSlot[a]] < depth[layerOfSlot[b]]; });
        Update();
        EXPECT_EQ(Order(), expected);
        // All layers leave the scene before their slots are released and the objects destroyed;
        // the next round starts with an empty scene.
        for (JournalLayer* l : layers) Remove(*l);
        for (JournalLayer* l : layers) m_scene->ReleaseLayer(l->Id());
        m_layers.clear();
    }
}

// Slot 0 holds the live layer a, with id 0x00200000. Slot 1 is allocated for b but empty, with id
// 0x00400000. Index 40 gives the stray id 0x05000000, whose slot is free, and twin carries a's id
// on a different object, so a check of the id alone would take it for a.
TEST_F(SceneTest, RefusedCallsLogAndChangeNothing) {
    JournalLayer& a = NewLayer("a");
    JournalLayer& b = NewLayer("b");
    Add(a);
    JournalLayer zero(0, "zero", &m_journal);
    JournalLayer stray(gx::EncodeLayerId(40), "stray", &m_journal);
    JournalLayer twin(a.Id(), "twin", &m_journal);

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* line;
    };
    const Case cases[] = {
        {"adding id 0", [&] { Add(zero); }, "AddScenes: layer id 0x00000000 names no allocated layer slot"},
        {"adding a free slot", [&] { Add(stray); }, "AddScenes: layer id 0x05000000 names no allocated"},
        {"adding a live slot", [&] { Add(twin); }, "AddScenes: layer slot 0 already holds a layer"},
        {"adding nothing", [&] { m_scene->AddScenes(1, nullptr); }, "AddScenes: no layer given"},
        {"removing a layer never added", [&] { Remove(b); }, "RemoveScenes: layer id 0x00400000 is not the live"},
        {"removing another object in a live slot", [&] { Remove(twin); }, "is not the live layer of its slot"},
        {"removing id 0", [&] { Remove(zero); }, "RemoveScenes: layer id 0x00000000"},
        {"removing nothing", [&] { m_scene->RemoveScenes(0, nullptr); }, "RemoveScenes: no layer given"},
        {"releasing a live slot", [&] { m_scene->ReleaseLayer(a.Id()); }, "ReleaseLayer: layer slot 0 still holds"},
        {"releasing id 0", [&] { m_scene->ReleaseLayer(0); }, "ReleaseLayer: layer id 0x00000000 names no"},
        {"releasing a free slot", [&] { m_scene->ReleaseLayer(stray.Id()); }, "ReleaseLayer: layer id 0x05000000"},
        {"depending on a layer not added", [&] { EXPECT_FALSE(m_scene->AddDependency(a.Id(), b.Id())); },
         "AddDependency: 0x00200000 on 0x00400000 does not name two live layers"},
        {"depending on id 0", [&] { EXPECT_FALSE(m_scene->AddDependency(0, a.Id())); }, "AddDependency: 0x00000000"},
        {"depending on itself", [&] { EXPECT_FALSE(m_scene->AddDependency(a.Id(), a.Id())); }, "AddDependency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        m_journal.clear();
        c.run();
        // The expected text may be just part of a log line. On failure the last captured line is
        // printed.
        EXPECT_TRUE(log.Has(c.line)) << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_EQ(Order(), (std::vector<u32>{0}));
        EXPECT_EQ(m_scene->NumLayers(), 1u);
        EXPECT_EQ(m_scene->GetLayer(a.Id()), &a);
        // Two slots stay allocated, a's and b's: a refused call neither takes nor frees one.
        EXPECT_EQ(m_scene->Layers().Slots().Count(), 2u);
        // Only Added and Removed entries are barred, since those would mean that a layer had been
        // told of a change that was refused.
        for (const std::string& j : m_journal) EXPECT_EQ(j.find(":Added"), std::string::npos) << j;
        for (const std::string& j : m_journal) EXPECT_EQ(j.find(":Removed"), std::string::npos) << j;
    }
}

TEST_F(SceneTest, TheLayerPoolHolds2047Layers) {
    std::vector<u32> ids;
    test::LogCapture log;
    for (u32 i = 0; i < DrawItemScene::kMaxLayers; ++i) ids.push_back(m_scene->AllocLayer());
    EXPECT_EQ(ids.front(), gx::EncodeLayerId(1));
    EXPECT_EQ(ids.back(), gx::EncodeLayerId(2047));
    // Logged by the allocation that takes the last slot, before any request has failed.
    EXPECT_TRUE(log.Has("Pool filled"));
    {
        test::ExpectAssertions expect;
        // A full pool gives id 0, which names no layer, along with an assertion and a log line.
        EXPECT_EQ(m_scene->AllocLayer(), 0u);
        EXPECT_TRUE(expect.Saw("p"));
    }
    EXPECT_TRUE(log.Has("Alloc fail - Pool full"));
    // This is the sole free slot, so the next allocation can return no other id. All entries of
    // ids are then valid again and the loop below releases each once.
    m_scene->ReleaseLayer(ids[100]);
    EXPECT_EQ(m_scene->AllocLayer(), ids[100]) << "the freed slot comes back";
    for (u32 id : ids) m_scene->ReleaseLayer(id);
    EXPECT_EQ(m_scene->Layers().Slots().Count(), 0u);
}

// Cameras 0 and 2 look into the box at the origin, camera 1 into the box
// 100 along x.
struct Views {
    // Each box takes six planes, so the second starts at planes + 6. Set hands out a view of this
    // array, so the Views object must outlive its use.
    Views() {
        test::BoxFrustum(planes, -10, 10, -10, 10, 0, 100);
        test::BoxFrustum(planes + 6, 90, 110, -10, 10, 0, 100);
    }
    gx::FrustumSet Set() { return {2, ArrayView<const TVec4<float>>(planes, 12)}; }
    TVec4<float> planes[12];
    // The first field picks the frustum and the second the pipeline; all three cameras use
    // pipeline 0.
    gx::SceneCamera cameras[3] = {{0, 0, 1.0f, 0}, {1, 0, 1.0f, 2}, {0, 0, 1.0f, 4}};
};

TEST_F(SceneTest, CollectingNoLayersGivesEmptyQueues) {
    test::AsWorker worker(m_worker);
    Views views;
    LocalScope<65536> frame;
    // Starts at a value that cannot be the answer, so a Collect that left it unwritten would show.
    u32 count = 99;
    gx::SceneQueues* q = m_scene->Collect(frame, views.cameras, views.Set(), &count);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(q->numCameras, 3u);
    // Cameras count as active even when they see nothing, and each still has its three stage
    // queues, so readers need no special case for an empty scene.
    EXPECT_EQ(q->activeCameras, 0b111u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(q->cameras[k].numStages, 3u);
        for (u32 s = 0; s < q->cameras[k].numStages; ++s) EXPECT_TRUE(q->cameras[k].queues[s].empty());
    }
}

// The queues' storage outlives a frame: frames in flight at once get
// queues of their own, a warm frame takes no heap block, and a frame still
// holding its queues may end after the scene.
TEST_F(SceneTest, CollectReusesTheQueuesOfFramesThatEnded) {
    test::AsWorker worker(m_worker);
    Views views;
    for (int i = 0; i < 3; ++i) Add(NewLayer("layer"));
    test::HeapScope first, second;
    auto collect = [&](Scope& frame) {
        u32 count = 0;
        gx::SceneQueues* q = m_scene->Collect(frame, views.cameras, views.Set(), &count);
        // Two cameras, three layers and three stages make 18 keys; camera 1 looks elsewhere and
        // adds none.
        EXPECT_EQ(count, 2u * 3 * 3) << "cameras 0 and 2 see every layer in all three stages";
        return q;
    };
    gx::SceneQueues* a = collect(first);
    // Copies the keys out, so the second Collect can be checked for leaving the first frame's
    // queue contents alone.
    auto keys = [](const gx::SceneQueues& q) {
        std::vector<u64> k;
        for (const gx::DrawItemKey& key : q.cameras[0].queues[0]) k.push_back(key.key);
        return k;
    };
    const std::vector<u64> seen = keys(*a);
    gx::SceneQueues* b = collect(second);
    EXPECT_NE(a->cameras[0].queues, b->cameras[0].queues) << "two frames in flight share no queue";
    EXPECT_EQ(keys(*a), seen);
    // Unwinding a frame's scope is what ends the frame and hands its queues back for reuse.
    second.Get().Unwind();
    first.Get().Unwind();

    // Unmeasured frames first, so that the storage the counted frame needs has already been
    // allocated.
    for (int warm = 0; warm < 2; ++warm) {
        collect(first);
        first.Get().Unwind();
    }
    {
        test::HeapBlockCount count;
        gx::SceneQueues* q = collect(first);
        EXPECT_EQ(count.Stop(), 0);
        // Three keys, one for each layer; entries left over from an earlier frame would make it
        // more.
        EXPECT_EQ(q->cameras[2].queues[1].size(), 3u) << "the reused queues start empty";
    }

    // The frame outlives the scene: its queues stay readable until it ends.
    auto sceneScope = std::make_unique<test::HeapScope>(1 << 20);
    // This scene has a scope of its own so that it can end while the frame in first is still open.
    auto* scene = sceneScope->Get().New<DrawItemScene>(sceneScope->Get(), *m_device, *m_collection);
    std::vector<std::string> journal;
    JournalLayer alone(scene->AllocLayer(), "alone", &journal, 0b111);
    gx::DrawLayer* layer = &alone;
    scene->AddScenes(1, &layer);
    u32 count = 0;
    gx::SceneQueues* late = scene->Collect(first, views.cameras, views.Set(), &count);
    scene->RemoveScenes(0, &layer);
    scene->ReleaseLayer(alone.Id());
    sceneScope.reset();
    EXPECT_EQ(late->cameras[0].queues[0].size(), 1u);
    first.Get().Unwind();
}

TEST_F(SceneTest, CamerasTheCollectionCannotServeGiveNoQueues) {
    test::AsWorker worker(m_worker);
    Views views;
    Add(NewLayer("a"));
    // The cameras are identical and valid, so only their number can be refused. The second case
    // has two cameras and a pipeline index one past the end.
    std::vector<gx::SceneCamera> many(64, gx::SceneCamera{0, 0, 1.0f, 1});
    gx::SceneCamera wrongPipeline[2] = {{0, 0, 1.0f, 1}, {0, 1, 1.0f, 1}};
    struct Case {
        ArrayView<const gx::SceneCamera> cameras;
        const char* line;
    };
    const Case cases[] = {
        {{many.data(), 64}, "Collect: 64 cameras, at most 63"},
        {wrongPipeline, "Collect: camera 1 names pipeline 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::LogCapture log;
        LocalScope<65536> frame;
        u32 count = 7;
        gx::SceneQueues* q = m_scene->Collect(frame, c.cameras, views.Set(), &count);
        EXPECT_TRUE(log.Has(c.line));
        // A refusal still gives a queues object that can be read, with no cameras in it, and sets
        // the count to 0.
        EXPECT_EQ(q->numCameras, 0u);
        EXPECT_EQ(q->activeCameras, 0u);
        EXPECT_EQ(count, 0u);
        // Collecting a single layer applies the same camera checks. The log was tested before this
        // call, so the line found there came from Collect.
        q = gx::CollectSceneLayer(frame, *m_layers[0], *m_collection, c.cameras, views.Set());
        EXPECT_EQ(q->numCameras, 0u);
    }
    LocalScope<65536> frame;
    u32 count = 0;
    m_scene->Collect(frame, {many.data(), 63}, views.Set(), &count);
    EXPECT_EQ(count, 63u * 3) << "63 cameras are served";
}

TEST_F(SceneTest, ALayerInNoSceneIsCollectedAlone) {
    Views views;
    std::vector<std::string> journal;
    // Index 9 was not allocated from the scene, and the mask leaves out stage 1. No worker is set
    // up either: this path does not need one.
    JournalLayer alone(gx::EncodeLayerId(9), "alone", &journal, 0b101);
    alone.position[0] = 100;  // in camera 1's box only
    LocalScope<65536> frame;
    gx::SceneQueues* q = gx::CollectSceneLayer(frame, alone, *m_collection, views.cameras, views.Set());
    // Bounds are brought up to date once for the whole call, not once for each camera.
    EXPECT_EQ(alone.boundsUpdates, 1);
    ASSERT_EQ(q->numCameras, 3u);
    EXPECT_TRUE(q->cameras[0].Queue(0)->empty());
    ASSERT_EQ(q->cameras[1].Queue(0)->size(), 1u);
    ASSERT_EQ(q->cameras[1].Queue(2)->size(), 1u);
    EXPECT_EQ((*q->cameras[1].Queue(2))[0].key, alone.Id());
    EXPECT_TRUE(q->cameras[1].Queue(1)->empty());
    EXPECT_EQ(m_scene->GetLayer(alone.Id()), nullptr);
}

// Two workers: worker 0 collects 200 layers for 3 cameras while a queued job
// of the pool allocates a layer, which must wait for the layer lock.
TEST_F(SceneTest, CollectOnAPoolWithAJobWaitingForTheLayerLock) {
    // The waits in this test have no time limit of their own.
    test::Watchdog watchdog;
    Views views;
    constexpr int kLayers = 200;
    for (int i = 0; i < kLayers; ++i) {
        const u32 id = m_scene->AllocLayer();
        // No journal here, unlike in NewLayer: m_journal is a plain vector, which two workers must
        // not append to at once.
        m_layers.push_back(std::make_unique<JournalLayer>(id, "", nullptr, 0b011));
        // Every third layer in camera 1's box, the rest in camera 0's.
        m_layers.back()->position[0] = i % 3 == 0 ? 100.0f : float(i % 10);
    }
    std::vector<gx::DrawLayer*> all;
    for (auto& l : m_layers) all.push_back(l.get());
    m_scene->AddScenes(u32(all.size()), all.data());

    // These outlive the pool run, since queued jobs reach them through the pointers in JobData.
    Atomic allocated{0}, collecting{0};
    std::atomic<u32> jobLayer{0};
    struct JobData {
        DrawItemScene* scene;
        Atomic* done;
        Atomic* collecting;
        std::atomic<u32>* id;
    } data{m_scene, &allocated, &collecting, &jobLayer};
    std::vector<u32> counts;
    std::vector<size_t> keys0, keys1;
    test::RunWithPool(2, [&](internal::ThreadId& t) {
        for (int frame = 0; frame < 4; ++frame) {
            if (frame == 1) {
                // Worker 1 is held until Collect has the lock, so the layer
                // allocation is still queued while Collect waits for bounds.
                m_layers[0]->cacheSignal = &collecting;
                // Layer 0 sets collecting when its bounds are cached inside Collect, and only then
                // does this job let its worker go on to the allocation behind it.
                t.pool->PushJob(JobPool::Job{
                    [](void* d, internal::ThreadId*) { static_cast<JobData*>(d)->collecting->WaitUntilSet(false); },
                    &data});
                // The id is stored before done is set, so once the wait on allocated returns,
                // jobLayer can be read and released.
                t.pool->PushJob(JobPool::Job{[](void* d, internal::ThreadId*) {
                                                 auto* j = static_cast<JobData*>(d);
                                                 *j->id = j->scene->AllocLayer();
                                                 *j->done = 1;
                                             },
                                             &data});
            }
            // One scope for each frame, so its queues go back before the next Collect and before
            // the scene ends.
            test::HeapScope frameScope(1 << 20);
            u32 count = 0;
            gx::SceneQueues* q = m_scene->Collect(frameScope, views.cameras, views.Set(), &count);
            // Checked after the pool has ended. The indices 0, 3, ..., 198 make 67 layers, and 67
            // * 2 + 133 * 4 is 666 in each frame, whether or not the job was waiting.
            counts.push_back(count);
            keys0.push_back(q->cameras[0].Queue(0)->size());
            keys1.push_back(q->cameras[1].Queue(1)->size());
            // Only frame 1 is meant to signal, so the pointer is cleared before the next frame.
            m_layers[0]->cacheSignal = nullptr;
        }
        // The allocation job uses the scene, so it has to finish before the scene is taken apart.
        allocated.WaitUntilSet(true);
        // The scene's last bounds list may still be queued: draining it
        // before the pool ends is the scene's job when it ends.
        m_scene->ReleaseLayer(jobLayer);
        for (auto& l : m_layers) Remove(*l);
        for (auto& l : m_layers) m_scene->ReleaseLayer(l->Id());
        // Leaves TearDown nothing to look up, as the scene behind m_scene ends in the next
        // statement.
        m_layers.clear();
        m_sceneScope.reset();
    });
    // 67 layers in camera 1's box, 133 in that of cameras 0 and 2; two stages each.
    for (u32 c : counts) EXPECT_EQ(c, 67u * 2 + 133u * 4);
    for (size_t k : keys0) EXPECT_EQ(k, 133u);
    for (size_t k : keys1) EXPECT_EQ(k, 67u);
    // A failed allocation would have given 0.
    EXPECT_NE(jobLayer.load(), 0u);
}

}  // namespace
}  // namespace tavik
