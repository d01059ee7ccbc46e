// Model lists and their initializer sets: which entries run for a node, the
// cache that answers a rerun, merging several mesh results, and copies of a
// set that must not share a cache.
#include "tavik/gx/model_list.h"

#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::MeshInitializer;
using gx::MeshInitializerSet;
using gx::NodeInitializer;
using gx::NodeInitializerSet;
using gx::StateGroup;

// Layer 3 sits at bit 21 and up, which gives 0x600000. The bits below are free for the model and
// the node.
constexpr u32 kLayer = 3u << 21;
// The model index starts at bit 9, so the low nine bits are left for the node: model 1 is 0x600200
// and its node 5 is 0x600205. The 4096 indices a list may use need twelve bits, which end just
// below the layer.
constexpr u32 ListModelId(u32 index) { return kLayer | index << 9; }

// What one initializer answers, and the node ids it was called with.
struct Probe {
    // Mask that NodeProbe returns. Tests give each probe its own bit, so the combined mask tells
    // which probes ran.
    u8 hide = 0;
    // Null by default, so a Probe left as declared stands for an initializer that runs and adds
    // nothing.
    const StateGroup* result = nullptr;
    std::vector<u32> calls;
    // Filled by MeshProbe only, in step with calls; node initializers get no rerun flag.
    std::vector<bool> reruns;
};
Probe Hiding(u8 hide) {
    Probe p;
    p.hide = hide;
    return p;
}
Probe Returning(const StateGroup* result) {
    Probe p;
    p.result = result;
    return p;
}

u8 NodeProbe(Scope&, const gx::ModelAsset*, const gx::MdlNode*, gx::StateGroupWriter*, gx::CB_Object*, void* user,
             u32 nodeId) {
    auto* p = static_cast<Probe*>(user);
    p->calls.push_back(nodeId);
    return p->hide;
}

const StateGroup* MeshProbe(Scope&, gx::GpuDevice&, const gx::ModelAsset*, const gx::MdlNode*, const gx::MdlSubmesh*,
                            void* user, u32 nodeId, bool rerun) {
    auto* p = static_cast<Probe*>(user);
    p->calls.push_back(nodeId);
    p->reruns.push_back(rerun);
    return p->result;
}

// The entry keeps the probe's address, not a copy. The probe has to outlive the runs of the set,
// and a test may change its answer after registering it.
NodeInitializer NodeInit(Probe& p) { return {NodeProbe, &p}; }
MeshInitializer MeshInit(Probe& p, bool cached) { return {MeshProbe, &p, u8(cached)}; }

// Calls the set through the signature of a single node initializer, with the set itself as user
// data. Model, node, writer and constant buffer can be null here because the probes read only user
// data and node id.
u8 RunNodes(NodeInitializerSet& set, u32 nodeId) {
    LocalScope<256> scope;
    return gx::MultiNodeInitializer(scope, nullptr, nullptr, nullptr, nullptr, &set, nodeId);
}

// A filter of 0 matches any node. A model id matches when it equals the node id without its low
// nine bits, so node 0x600205 runs the entry with filter 0x600200 and gives the mask 1 | 4 = 5.
TEST(NodeInitializerSet, RunsTheEntriesWhoseFilterMatchesAndOrsTheirMasks) {
    Probe everyModel = Hiding(1), model1 = Hiding(4), model2 = Hiding(8);
    NodeInitializerSet set;
    EXPECT_EQ(RunNodes(set, ListModelId(1) | 5), 0) << "no entry hides nothing";
    set.Append(NodeInit(everyModel), 0);
    set.Append(NodeInit(model1), ListModelId(1));
    set.Append(NodeInit(model2), ListModelId(2));
    set.Append(NodeInitializer{}, 0);  // a listener registered without a function

    // The call counts are running totals, since the probes aren't cleared between cases;
    // reordering the cases means recounting them. Node 511 fills all nine node bits and must still
    // belong to model 3.
    struct Case {
        u32 nodeId;
        u8 hide;
        size_t model1Calls, model2Calls;
    } cases[] = {
        {ListModelId(1) | 5, 1 | 4, 1, 0},
        {ListModelId(2), 1 | 8, 1, 1},
        {ListModelId(3) | 511, 1, 1, 1},
        {(4u << 21) | 1u << 9, 1, 1, 1},  // model 1 of another layer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunNodes(set, c.nodeId), c.hide) << std::hex << c.nodeId;
        EXPECT_EQ(model1.calls.size(), c.model1Calls) << std::hex << c.nodeId;
        EXPECT_EQ(model2.calls.size(), c.model2Calls) << std::hex << c.nodeId;
    }
    // The run on the empty set came before this probe was appended, so it doesn't count.
    EXPECT_EQ(everyModel.calls.size(), std::size(cases));
    EXPECT_EQ(model1.calls, std::vector<u32>{ListModelId(1) | 5});
}

TEST(ModelList, AddGivesModelIdsAndInitializersThatRunForThatModelOnly) {
    Probe everyModel = Hiding(1), first = Hiding(2), second = Hiding(4), meshA, meshB;
    gx::ModelAsset asset;
    gx::ModelList list(kLayer, 4);
    // Appended straight to the set with filter 0, this one runs beside the initializers that Add
    // registers under a model's own id.
    list.m_nodeInitializers.Append(NodeInit(everyModel), 0);
    // A null asset without initializers still takes an index, which makes the next model number 1.
    EXPECT_EQ(list.Add(nullptr), ListModelId(0));
    const MeshInitializer meshes[] = {MeshInit(meshA, true), MeshInit(meshB, false)};
    EXPECT_EQ(list.Add(&asset, NodeInit(first), meshes), ListModelId(1));
    EXPECT_EQ(list.Add(nullptr, NodeInit(second), {}), ListModelId(2));

    ASSERT_EQ(list.NumModels(), 3u);
    EXPECT_EQ(list.Models()[1], &asset);
    // Only the second Add passed mesh initializers. Both must be present in the order given,
    // filtered to that model's id.
    const auto mesh = list.m_meshInitializers.Entries();
    ASSERT_EQ(mesh.Size(), 2u);
    EXPECT_EQ(mesh[0].userData, &meshA);
    EXPECT_EQ(mesh[0].cached, 1);
    EXPECT_EQ(mesh[1].cached, 0);
    for (const auto& e : mesh) {
        EXPECT_EQ(e.filter, ListModelId(1));
        // The cached flag alone makes no cache; the pointer stays null until the entry first runs.
        EXPECT_EQ(e.cache.Get(), nullptr);
    }
    EXPECT_EQ(RunNodes(list.m_nodeInitializers, ListModelId(0) | 3), 1);
    EXPECT_EQ(RunNodes(list.m_nodeInitializers, ListModelId(1) | 3), 1 | 2);
    EXPECT_EQ(RunNodes(list.m_nodeInitializers, ListModelId(2)), 1 | 4);
    EXPECT_EQ(first.calls, std::vector<u32>{ListModelId(1) | 3});
}

// A refused Add returns 0, which can't be mistaken for an id because a real one has layer bits
// set. It must register nothing either: an initializer kept under the id 0 would have the filter
// that matches every model.
TEST(ModelList, PastTheLastModelIdOrWithoutALayerNothingIsAdded) {
    Probe p;
    const MeshInitializer meshes[] = {MeshInit(p, true)};
    gx::ModelList full(kLayer, gx::ModelList::kMaxModels);
    // Index 4095 is the last that fits below the layer. Index 4096 would be bit 21, already set in
    // layer 3, so its id would equal that of model 0.
    for (u32 i = 0; i < gx::ModelList::kMaxModels; ++i) ASSERT_EQ(full.Add(nullptr), ListModelId(i));
    {
        test::LogCapture log;
        EXPECT_EQ(full.Add(nullptr), 0u);
        EXPECT_EQ(full.Add(nullptr, NodeInit(p), meshes), 0u);
        EXPECT_EQ(log.Count("Model list of layer 0x00600000 is full (4096 models); model not added"), 2);
    }
    EXPECT_EQ(full.NumModels(), gx::ModelList::kMaxModels);

    // Set up before the list is made, so an assertion counts whether the constructor or Add raises
    // it.
    test::ExpectAssertions asserts;
    gx::ModelList noLayer(0, 0);
    EXPECT_EQ(noLayer.Add(nullptr, NodeInit(p), meshes), 0u);
    EXPECT_EQ(noLayer.NumModels(), 0u);
    EXPECT_GT(asserts.Count(), 0);
    for (const gx::ModelList* list : {&full, &noLayer}) {
        EXPECT_TRUE(list->m_nodeInitializers.Empty());
        EXPECT_TRUE(list->m_meshInitializers.Empty());
    }
}

// An initializer that registers more initializers on the set it runs from,
// as a script listener may: enough of them to move the set's entries.
template <class Set>
struct Appender {
    Set* set;
    const StateGroup* result = nullptr;
    int calls = 0;
    // The 40 entries have no function and filter 0: they change the size and may move the array,
    // but they add nothing to a result.
    void Grow() {
        ++calls;
        for (int i = 0; i < 40; ++i) set->Append({}, 0);
    }
};
u8 AppendingNode(Scope&, const gx::ModelAsset*, const gx::MdlNode*, gx::StateGroupWriter*, gx::CB_Object*, void* user,
                 u32) {
    // The user data is untyped, so the appender's Set must be the type of the set it was
    // registered on.
    static_cast<Appender<NodeInitializerSet>*>(user)->Grow();
    return 2;
}
const StateGroup* AppendingMesh(Scope&, gx::GpuDevice&, const gx::ModelAsset*, const gx::MdlNode*,
                                const gx::MdlSubmesh*, void* user, u32, bool) {
    auto* a = static_cast<Appender<MeshInitializerSet>*>(user);
    // The appender lives outside the set, so its result can still be read after the set's entries
    // have moved.
    a->Grow();
    return a->result;
}

// The second entry stands behind the one that grows the array. It must still be reached after the
// move, or its bit 1 would be missing from the mask.
TEST(NodeInitializerSet, AnEntryMayAppendToItsOwnSet) {
    NodeInitializerSet set;
    Appender<NodeInitializerSet> appender{&set};
    Probe after = Hiding(1);
    set.Append({AppendingNode, &appender}, 0);
    set.Append(NodeInit(after), 0);
    EXPECT_EQ(RunNodes(set, ListModelId(0)), 2 | 1);
    // Two entries plus the 40 of one Grow. The next run adds 40 more, which is why the size is
    // checked here.
    EXPECT_EQ(set.Size(), 42u);
    EXPECT_EQ(RunNodes(set, ListModelId(0) | 1), 2 | 1);
    EXPECT_EQ(appender.calls, 2);
}

class MeshInitializerSetTest : public test::GxFixture {
protected:
    // The base fixture is set up before a device is asked of it. A failed ASSERT in SetUp keeps
    // the test body from running, so Run may dereference the device.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_TRUE(m_device);
    }
    // Model and node are null because the mesh probes don't read them. The submesh matters even
    // so: with the node id it forms the key under which a result is cached.
    const StateGroup* Run(MeshInitializerSet& set, u32 nodeId, bool rerun, const gx::MdlSubmesh* submesh = Submesh(0)) {
        return gx::MultiMeshInitializer(GetScope(), *m_device, nullptr, nullptr, submesh, &set, nodeId, rerun);
    }
    // Submeshes are known by address only.
    static const gx::MdlSubmesh* Submesh(int i) { return reinterpret_cast<const gx::MdlSubmesh*>(&s_submeshes[i]); }
    // Both flags are set even when a value is 0. In a merge such a 0 leaves the part open:
    // Group(1, 0) before Group(2, 3) gives blend 1 and raster 3.
    const StateGroup* Group(u32 blend, u32 raster) {
        gx::StateGroupDescriptor d;
        d.flags = gx::StateGroupDescriptor::Blend | gx::StateGroupDescriptor::Raster;
        d.blend = blend;
        d.raster = raster;
        return gx::BuildStateGroup(&GetScope(), d);
    }
    static inline u64 s_submeshes[2];
};

// With rerun false a cached entry calls its function and stores the answer under node and submesh.
// With rerun true it only looks there, and a miss gives null instead of a call.
TEST_F(MeshInitializerSetTest, ACachedEntryAnswersAReRunWithoutACall) {
    const StateGroup* a = Group(1, 0);
    const StateGroup* b = Group(2, 0);
    Probe cachedProbe = Returning(a), plainProbe = Returning(b);
    MeshInitializerSet cached, plain;
    cached.Append(MeshInit(cachedProbe, true), 0);
    plain.Append(MeshInit(plainProbe, false), 0);

    EXPECT_EQ(Run(cached, ListModelId(0) | 1, true), nullptr) << "nothing cached yet: null, no call";
    EXPECT_TRUE(cachedProbe.calls.empty());
    // A miss doesn't even create the cache object.
    EXPECT_EQ(cached.Entries()[0].cache.Get(), nullptr);

    EXPECT_EQ(Run(cached, ListModelId(0) | 1, false), a);
    // From here a call would answer b, so getting a proves that the stored result was used.
    cachedProbe.result = b;
    EXPECT_EQ(Run(cached, ListModelId(0) | 1, true), a) << "the cache answers";
    EXPECT_EQ(Run(cached, ListModelId(0) | 2, true), nullptr) << "another node";
    EXPECT_EQ(Run(cached, ListModelId(0) | 1, true, Submesh(1)), nullptr) << "another submesh";
    EXPECT_EQ(cachedProbe.calls.size(), 1u);

    // A null result is kept too; a later compile replaces the value.
    cachedProbe.result = nullptr;
    EXPECT_EQ(Run(cached, ListModelId(0) | 3, false), nullptr);
    // Two results: nodes 1 and 3, both with submesh 0. The lookups that missed added no records.
    EXPECT_EQ(cached.Entries()[0].cache.Get()->results.size(), 2u);
    EXPECT_EQ(Run(cached, ListModelId(0) | 1, false), nullptr);
    EXPECT_EQ(Run(cached, ListModelId(0) | 1, true), nullptr);
    // One call each for the first compile of node 1, for node 3, and for the second compile of
    // node 1.
    EXPECT_EQ(cachedProbe.calls.size(), 3u);

    EXPECT_EQ(Run(plain, ListModelId(0) | 1, true), b) << "an uncached entry always runs";
    // The rerun flag is handed on to the function, so an uncached initializer can tell the two
    // cases apart.
    EXPECT_EQ(plainProbe.reruns, std::vector<bool>{true});
}

TEST_F(MeshInitializerSetTest, SeveralResultsAreMergedInOrderAndANullAddsNothing) {
    const StateGroup* first = Group(1, 0);
    const StateGroup* second = Group(2, 3);
    // The entry of the other model goes in ahead of p2 with raster 4. If its filter let it
    // through, the merged raster would be 4 instead of 3.
    Probe p1 = Returning(first), p2 = Returning(second), none, otherModel = Returning(Group(4, 4));
    MeshInitializerSet set;
    set.Append(MeshInit(p1, true), 0);
    set.Append(MeshInit(none, true), 0);
    set.Append(MeshInitializer{}, 0);
    set.Append(MeshInit(otherModel, false), ListModelId(7));
    set.Append(MeshInit(p2, true), ListModelId(0));

    const StateGroup* merged = Run(set, ListModelId(0) | 4, false);
    ASSERT_NE(merged, nullptr);
    // The second group adds a raster value, so the merge can't hand back the first group itself.
    EXPECT_NE(merged, first);
    EXPECT_EQ(merged->Blend(), 1u) << "the earlier group wins";
    EXPECT_EQ(merged->Raster(), 3u) << "the later one fills what the earlier leaves";
    EXPECT_TRUE(otherModel.calls.empty());

    // Rerun: every entry answers from its cache; none is called again.
    const StateGroup* again = Run(set, ListModelId(0) | 4, true);
    // Only values are compared, not the pointer: a rerun may merge the cached parts into another
    // group.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Blend(), 1u);
    EXPECT_EQ(again->Raster(), 3u);
    EXPECT_EQ(p1.calls.size() + p2.calls.size() + none.calls.size(), 3u);

    // One non-null result is returned as it is; none gives null.
    p2.result = nullptr;
    // p2 now answers null, so p1's group is the only one left and comes back under its own
    // pointer, with no merged copy made.
    EXPECT_EQ(Run(set, ListModelId(0) | 5, false), first);
    p1.result = nullptr;
    EXPECT_EQ(Run(set, ListModelId(0) | 6, false), nullptr);
}

// With a single entry there is nothing to merge, yet the filter and the missing function must
// still be respected.
TEST_F(MeshInitializerSetTest, AFilteredOrEmptySingleEntryGivesNull) {
    Probe p = Returning(Group(1, 0));
    MeshInitializerSet empty, filtered, noFunction;
    filtered.Append(MeshInit(p, false), ListModelId(2));
    noFunction.Append(MeshInitializer{}, 0);
    EXPECT_EQ(Run(empty, ListModelId(2), false), nullptr);
    EXPECT_EQ(Run(filtered, ListModelId(1), false), nullptr);
    EXPECT_EQ(Run(noFunction, ListModelId(1), false), nullptr);
    EXPECT_TRUE(p.calls.empty());
    EXPECT_EQ(Run(filtered, ListModelId(2) | 9, false), p.result);

    // A whole set can pose as one initializer, called with its function and user data. The filter
    // inside still applies, hence a node of model 2.
    const MeshInitializer asOne = filtered.Initializer();
    EXPECT_EQ(
        asOne.function(GetScope(), *m_device, nullptr, nullptr, Submesh(0), asOne.userData, ListModelId(2), false),
        p.result);
}

TEST_F(MeshInitializerSetTest, ACopiedSetStartsWithoutCachesAndBothFreeTheirOwn) {
    const StateGroup* a = Group(1, 0);
    Probe p = Returning(a);
    // Held on the heap so that it can be destroyed before the copies are used for the last time.
    auto original = std::make_unique<MeshInitializerSet>();
    original->Append(MeshInit(p, true), 0);
    // Both entries match node 0 of model 0, so one run fills two caches.
    original->Append(MeshInit(p, true), ListModelId(0));
    EXPECT_EQ(Run(*original, ListModelId(0), false)->Blend(), 1u);
    ASSERT_NE(original->Entries()[0].cache.Get(), nullptr);

    MeshInitializerSet copy(*original);
    ASSERT_EQ(copy.Size(), 2u);
    EXPECT_EQ(copy.Entries()[0].cache.Get(), nullptr);
    EXPECT_EQ(copy.Entries()[1].cache.Get(), nullptr);
    EXPECT_EQ(copy.Entries()[1].filter, ListModelId(0));
    EXPECT_EQ(Run(copy, ListModelId(0), true), nullptr) << "the copy has nothing cached";

    // Assignment follows the same rule as copying: entries are taken over, caches are not.
    MeshInitializerSet assigned;
    assigned = *original;
    EXPECT_EQ(assigned.Entries()[0].cache.Get(), nullptr);

    // Growing the array moves the entries: their caches go with them.
    for (int i = 0; i < 40; ++i) original->Append(MeshInitializer{}, 0);
    // A rerun doesn't call a cached entry, so blend 1 can only come from caches that moved with
    // their entries.
    EXPECT_EQ(Run(*original, ListModelId(0), true)->Blend(), 1u);
    original.reset();  // frees its caches; the copies still work
    EXPECT_EQ(Run(copy, ListModelId(0), false)->Blend(), 1u);
    EXPECT_EQ(Run(copy, ListModelId(0), true)->Blend(), 1u);
}

// The entry grows the array before its own result is stored. The result has to land in the entry's
// new place, or the rerun below would find nothing.
TEST_F(MeshInitializerSetTest, ACachedEntryMayAppendToItsOwnSet) {
    MeshInitializerSet set;
    Appender<MeshInitializerSet> appender{&set, Group(1, 0)};
    Probe second = Returning(Group(0, 2));
    set.Append({AppendingMesh, &appender, 1}, 0);
    set.Append(MeshInit(second, true), 0);
    const StateGroup* merged = Run(set, ListModelId(0), false);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->Raster(), 2u);
    EXPECT_EQ(set.Size(), 42u);
    const StateGroup* again = Run(set, ListModelId(0), true);
    ASSERT_NE(again, nullptr) << "the moved entries kept their caches";
    EXPECT_EQ(again->Blend(), 1u);
    // The rerun made no call, so the set didn't grow again.
    EXPECT_EQ(appender.calls, 1);
}

TEST_F(MeshInitializerSetTest, AClonedListKeepsItsOwnCaches) {
    Probe p = Returning(Group(1, 0));
    auto list = std::make_unique<gx::ModelList>(kLayer, 1);
    const MeshInitializer meshes[] = {MeshInit(p, true)};
    const u32 id = list->Add(nullptr, NodeInitializer{}, meshes);
    // This entry has filter 0 and the one from Add has the model's id. Both match and share the
    // probe, so each compile calls it twice.
    list->m_meshInitializers.Append(MeshInit(p, true), 0);
    ASSERT_NE(Run(list->m_meshInitializers, id, false), nullptr);

    gx::ModelList clone(*list);
    EXPECT_EQ(clone.NumModels(), 1u);
    EXPECT_EQ(clone.m_layerId, kLayer);
    ASSERT_EQ(clone.m_meshInitializers.Size(), 2u);
    for (const auto& e : clone.m_meshInitializers.Entries()) EXPECT_EQ(e.cache.Get(), nullptr);
    ASSERT_NE(Run(clone.m_meshInitializers, id, false), nullptr);
    // The original goes before the rerun, so the answer below has to come from the clone's own
    // caches.
    list.reset();
    const StateGroup* cached = Run(clone.m_meshInitializers, id, true);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->Blend(), 1u);
    // Two entries in each of two compiles; the rerun adds none.
    EXPECT_EQ(p.calls.size(), 4u);
}

}  // namespace
}  // namespace tavik
