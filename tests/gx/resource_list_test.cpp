// Resource lists and heaps: items, updates on a context, recreation in
// place, heaps made at once and as jobs, and primitive counts.
#include "tavik/gx/resource_list.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gx/gx_fixture.h"
#include "gx/resource_list_d11.h"
#include "support/harness.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::CreateResourceDesc;
using gx::GpuDeviceD11;
using gx::ResourceHeap;
using gx::TextureFormat;

class ResourceLists : public test::GxFixture {
protected:
    // The pool has to be in the config before the device is made from it. m_withPool must
    // therefore be set by then, which a derived fixture does in its constructor.
    void SetUp() override {
        GxFixture::SetUp();
        if (m_withPool) {
            // A pool without workers: the test runs its jobs, or starts workers.
            m_pool = GetScope().New<JobPoolImpl>(GetScope());
            m_config.pool = m_pool;
        }
        m_device = MakeDevice(m_config);
        ASSERT_NE(m_device, nullptr);
    }
    // Returns the record the id has now. Recreating a list gives its id a new record, so a pointer
    // taken earlier goes on naming the old one.
    const gx::ResourceListImpl* Record(ResourceListId id) { return D11().m_resourceLists[id.Value()]; }
    // Copies the raw 16-bit values, so that a later update does not change what was read. An empty
    // item reads as 0.
    std::vector<u16> Items(ResourceListId id) {
        const gx::ResourceListImpl* list = Record(id);
        std::vector<u16> out;
        for (u32 i = 0; i < list->count; ++i) out.push_back(list->Items()[i].Value());
        return out;
    }
    // Wraps a number as a texture id without making a texture; the lists here are checked for the
    // ids they store, not for what those name.
    static ResourceId Tex(u16 id) { return ResourceId(TextureId(id)); }

    bool m_withPool = false;
    JobPoolImpl* m_pool = nullptr;
    gx::GpuDeviceConfig m_config;
};

TEST_F(ResourceLists, ItemsPastTheInitialOnesAreEmptyAndUpdatesCopyWhatBothSidesHave) {
    const ResourceId initial[] = {Tex(5), ResourceId(BufferId(7))};
    const ResourceListId id = m_device->CreateResourceList({"four"}, 4, 2, initial);
    ASSERT_TRUE(id.IsValid());
    // Textures and buffers share one 16-bit id space: a buffer has the top bit set, so buffer 7 is
    // 0x8000 | 7 = 0x8007, while texture 5 stays 5.
    EXPECT_EQ(Items(id), (std::vector<u16>{5, 0x8007, 0, 0}));
    EXPECT_STREQ(Record(id)->name, "four");

    auto& ctx = static_cast<gx::GpuContextD11&>(*m_device->GetImmediateContext());
    const ResourceId six[] = {Tex(11), Tex(12), Tex(13), Tex(14), Tex(15), Tex(16)};
    {
        // Makes the list look bound on the graphics and the compute side. The update must clear
        // both entries, or the next submission would take the list as unchanged and skip it.
        ctx.cache.resListIds[0] = id.Value();
        ctx.cache.compute.resListIds[0] = id.Value();
        test::LogCapture log;
        // A wrong count is logged but not refused: min(4, 6) = 4 items are copied and the last two
        // ignored. The list does not grow.
        ctx.Update(id, 6, six);
        const std::string expected =
            "GpuDevice::Update(ResourceListId:" + std::to_string(id.Value()) + "/four) expected 4 items, got 6";
        EXPECT_EQ(log.Count(expected), 1);
        EXPECT_EQ(Items(id), (std::vector<u16>{11, 12, 13, 14}));
        // The next submission binds the list again.
        EXPECT_EQ(ctx.cache.resListIds[0], 0);
        EXPECT_EQ(ctx.cache.compute.resListIds[0], 0);
    }
    {
        const ResourceId three[] = {Tex(21), Tex(22), Tex(23)};
        test::LogCapture log;
        ctx.Update(id, 3, three);
        EXPECT_EQ(log.Count("expected 4 items, got 3"), 1);
        // Three items are replaced and 14 stays from the update before: items past the given ones
        // are kept, not emptied.
        EXPECT_EQ(Items(id), (std::vector<u16>{21, 22, 23, 14}));
    }
    {
        test::LogCapture log;
        // The array is longer than the count. Only the count is compared, so nothing is logged.
        ctx.Update(id, 4, six);
        EXPECT_EQ(log.Count("GpuDevice::Update"), 0);
        EXPECT_EQ(Items(id), (std::vector<u16>{11, 12, 13, 14}));
    }
    m_device->ReleaseResourceList(id);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceLists, AnUpdateOfAListThatIsNotLiveTouchesNothing) {
    const ResourceListId id = m_device->CreateResourceList({"gone"}, 2);
    m_device->ReleaseResourceList(id);
    const ResourceId two[] = {Tex(1), Tex(2)};
    test::ExpectAssertions expect;
    // Two ways of not being live: an id already released and the empty id. Each makes one
    // assertion, and neither update goes ahead.
    m_device->GetImmediateContext()->Update(id, 2, two);
    m_device->GetImmediateContext()->Update(ResourceListId(), 2, two);
    EXPECT_EQ(expect.Count(), 2);
}

TEST_F(ResourceLists, RecreatingKeepsTheIdAndFreesTheOldRecordNextFrame) {
    const ResourceId initial[] = {Tex(3)};
    const ResourceListId id = m_device->CreateResourceList({"old"}, 1, 1, initial);
    // Taken before the list is recreated, because afterwards Record(id) returns the new record.
    const gx::ResourceListImpl* before = Record(id);
    const ResourceId next[] = {Tex(8), Tex(9)};
    // The last argument is the id to reuse. The new list may have another size and name; holders
    // of the id see the change without being told.
    EXPECT_EQ(m_device->CreateResourceList({"new"}, 3, 2, next, id), id);
    EXPECT_EQ(Items(id), (std::vector<u16>{8, 9, 0}));
    EXPECT_STREQ(Record(id)->name, "new");
    // A recording of this frame may still read the old record.
    EXPECT_EQ(before->count, 1u);
    EXPECT_EQ(before->Items()[0].Value(), 3);
    // The old record's release waits for the frame to end: running the tasks now does nothing, and
    // after NextFrame there is work to do. Freeing it at once would leave a recording with a
    // dangling pointer.
    EXPECT_FALSE(D11().ExecuteResourceTasks());
    NextFrame(m_device);
    EXPECT_TRUE(D11().ExecuteResourceTasks());
    EXPECT_EQ(m_device->NumLiveIds(), 1u);
    m_device->ReleaseResourceList(id);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceLists, ARecycleIdThatNamesNoLiveListIsRefused) {
    const ResourceListId released = m_device->CreateResourceList({"released"}, 1);
    m_device->ReleaseResourceList(released);
    // The first id was live once; the other two were not handed out in this test. All are refused
    // with an invalid id and a log line, and no list is made in their place.
    for (const ResourceListId recycle : {released, ResourceListId(0x7FFF), ResourceListId(0xFFFF)}) {
        test::LogCapture log;
        EXPECT_FALSE(m_device->CreateResourceList({"refused"}, 2, 0, nullptr, recycle).IsValid());
        EXPECT_TRUE(log.Has("names no live list")) << recycle.Value();
    }
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
    // The freed slot was not taken over behind the pool's back: two new
    // lists get two ids.
    const ResourceListId a = m_device->CreateResourceList({"a"}, 1);
    const ResourceListId b = m_device->CreateResourceList({"b"}, 1);
    EXPECT_NE(a, b);
    m_device->ReleaseResourceList(a);
    m_device->ReleaseResourceList(b);
}

// A list's reports name it after the caller's text is gone.
TEST_F(ResourceLists, AListKeepsItsOwnCopyOfItsName) {
    // The text is on the heap, so that reset really frees it. A list that had stored just the
    // pointer would now be reading freed memory.
    auto name = std::make_unique<std::string>("from a shader pack");
    const ResourceListId id = m_device->CreateResourceList({name->c_str()}, 2);
    ASSERT_TRUE(id.IsValid());
    name.reset();
    ASSERT_NE(Record(id)->name, nullptr);
    EXPECT_STREQ(Record(id)->name, "from a shader pack");
    m_device->ReleaseResourceList(id);
}

TEST_F(ResourceLists, ReleasesOfIdZeroDoNothingAndASecondReleaseIsReported) {
    // The empty id is allowed, so a holder can release without checking whether it ever got a
    // list.
    m_device->ReleaseResourceList(ResourceListId());
    const ResourceListId id = m_device->CreateResourceList({"twice"}, 1);
    m_device->ReleaseResourceList(id);
    test::ExpectAssertions expect;
    m_device->ReleaseResourceList(id);
    EXPECT_TRUE(expect.Saw("ptr"));
}

TEST_F(ResourceLists, InitialIdsWithoutDataAreReportedAndNotRead) {
    test::ExpectAssertions expect;
    // Count and data must be given together or not at all. After the assertion the list is still
    // made, at full size but with empty items, so the caller has a valid id to release.
    const ResourceListId id = m_device->CreateResourceList({"bad"}, 2, 2, nullptr);
    EXPECT_TRUE(expect.Saw("!!initCount == !!initialData"));
    EXPECT_EQ(Items(id), (std::vector<u16>{0, 0}));
    m_device->ReleaseResourceList(id);
}

TEST(IndexCountToPrimCount, CountsPerPrimitiveType) {
    struct Case {
        u32 type, indices, primitives;
    };
    // Type 0 takes three indices for each primitive, 36 / 3 = 12; type 1 takes two fewer than the
    // indices, 5 - 2 = 3; type 2 halves them, 10 / 2 = 5; type 4 gives one per index. Three
    // indices are the least that type 1 accepts.
    const Case cases[] = {{0, 36, 12}, {1, 5, 3}, {2, 10, 5}, {4, 7, 7}, {1, 3, 1}};
    for (const Case& c : cases) EXPECT_EQ(gx::IndexCountToPrimCount(c.type, c.indices), c.primitives) << c.type;
    test::ExpectAssertions expect;
    EXPECT_EQ(gx::IndexCountToPrimCount(1, 2), 0u);  // never a wrapped count
    // Type 3 has no rule, so it gives 0 and an assertion whatever the index count.
    EXPECT_EQ(gx::IndexCountToPrimCount(3, 9), 0u);
    EXPECT_EQ(expect.Count(), 2);
}

// ---------------------------------------------------------------------------
// Heaps

struct HeapParts {
    // The descriptions point at these members and at data, so a HeapParts must stay where it was
    // built, and must outlive the job that fills the heap. Copying it would leave the copy's
    // descriptions writing into the original.
    u16 texture = 0, buffer = 0, constants = 0, list = 0;
    std::vector<CreateResourceDesc> descs;
    u8 data[64] = {1, 2, 3};

    // Fills what the kinds have in common; the caller sets the part for its type. The value behind
    // result matters on the way in as well: 0 asks for a new resource, while a held id is
    // recreated in place.
    static CreateResourceDesc Desc(s32 type, u16* result, const char* name) {
        CreateResourceDesc d{};
        d.type = type;
        d.result = result;
        d.info = {name};
        return d;
    }
    // A texture, a skipped entry, a buffer, a constant buffer and a list.
    HeapParts() {
        CreateResourceDesc t = Desc(CreateResourceDesc::Texture, &texture, "heap texture");
        t.texture = {gx::TextureFlags::GpuRead, 4, 4, 1, 1, TextureFormat::RGBA8, nullptr, nullptr, nullptr, 0};
        // Shares the result pointer of the texture above, so if it were not skipped it would
        // overwrite that id.
        CreateResourceDesc skipped = t;
        skipped.type = -1;
        CreateResourceDesc b = Desc(CreateResourceDesc::Buffer, &buffer, "heap buffer");
        b.buffer = {data, 64, gx::BufferBindFlags::VertexBuffer, 0, {}, false};
        CreateResourceDesc cb = Desc(CreateResourceDesc::ConstantBuffer, &constants, "heap cb");
        cb.constantBuffer = {nullptr, 32, 0};
        CreateResourceDesc l = Desc(CreateResourceDesc::ResourceList, &list, "heap list");
        l.list = {3, 0, nullptr};
        descs = {t, skipped, b, cb, l};
    }
    ArrayView<const CreateResourceDesc> View() const { return {descs.data(), u32(descs.size())}; }
};

// The counts come first because ids[0] exists only when they are not zero. A failed ASSERT leaves
// this helper, not the test that called it. The checks against 0 are needed too: two ids that were
// both left empty would compare equal.
void ExpectFilled(const ResourceHeap& heap, const HeapParts& parts) {
    ASSERT_EQ(heap.textures.count, 1u);  // the skipped entry has no slot
    ASSERT_EQ(heap.buffers.count, 1u);
    ASSERT_EQ(heap.constantBuffers.count, 1u);
    ASSERT_EQ(heap.resourceLists.count, 1u);
    EXPECT_NE(parts.texture, 0);
    EXPECT_EQ(heap.textures.ids[0], parts.texture);
    EXPECT_EQ(heap.buffers.ids[0], parts.buffer);
    EXPECT_EQ(heap.constantBuffers.ids[0], parts.constants);
    EXPECT_EQ(heap.resourceLists.ids[0], parts.list);
    EXPECT_NE(parts.buffer, 0);
    EXPECT_NE(parts.constants, 0);
    EXPECT_NE(parts.list, 0);
}

TEST_F(ResourceLists, AHeapWithoutCompletionIsMadeAtOnceAndReleasedAsOne) {
    HeapParts parts;
    OwnId<ResourceHeapId> heap(m_device->CreateResourceHeap({"heap"}, parts.View()));
    ASSERT_NE(heap.Get(), nullptr);
    ExpectFilled(*heap.Get(), parts);
    // Five descriptions but four ids: the skipped entry takes none.
    EXPECT_EQ(m_device->NumLiveIds(), 4u);
    m_device->ReleaseResourceHeap(heap);
    // Empties the owner, so that it no longer names the heap just released.
    heap = ResourceHeapId();
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceLists, AResultThatHoldsAnIdRecreatesItInPlace) {
    HeapParts parts;
    // A list of one item, made on its own beforehand. The heap's description asks for three, so
    // the item count tells whether it was really recreated under the held id.
    parts.list = m_device->CreateResourceList({"held"}, 1).Value();
    const u16 held = parts.list;
    ResourceHeapId heap = m_device->CreateResourceHeap({"heap"}, parts.View());
    EXPECT_EQ(parts.list, held);
    EXPECT_EQ(Items(ResourceListId(held)).size(), 3u);
    // The heap now owns the held list as well, and releasing the heap brings the live count to 0.
    m_device->ReleaseResourceHeap(heap);
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceLists, DescriptionsBeyondTheHeapsRoomAreNotCreated) {
    HeapParts parts;
    ResourceHeapId heap = m_device->CreateResourceHeap({"empty"}, {});
    test::ExpectAssertions expect;
    // The heap was made without descriptions and so has no slots. Each of the four real entries
    // asserts once, the skipped one does not, and the result ids stay 0.
    gx::InitResourceHeap(*m_device, *heap, parts.View(), nullptr);
    EXPECT_EQ(expect.Count(), 4);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
    EXPECT_EQ(parts.buffer, 0);
    m_device->ReleaseResourceHeap(heap);
}

struct Completion {
    // Atomic because the job may finish on a worker while the test thread polls. The heap is
    // stored before calls goes up, so a reader that sees a call also sees its heap.
    std::atomic<int> calls{0};
    std::atomic<ResourceHeapId> heap{nullptr};
    // A lambda without captures converts to a plain function pointer, so the object itself travels
    // as the user pointer. It must therefore stay alive and in place until the job has called
    // back.
    gx::ResourceHeapCompletion Make() {
        return {[](void* user, ResourceHeapId h) {
                    auto* self = static_cast<Completion*>(user);
                    self->heap = h;
                    ++self->calls;
                },
                this};
    }
};

class ResourceHeapsOnAPool : public ResourceLists {
protected:
    // Runs before SetUp, which reads the flag to decide whether the device gets a pool.
    ResourceHeapsOnAPool() { m_withPool = true; }
};

TEST_F(ResourceHeapsOnAPool, WithACompletionTheHeapIsFilledByAJob) {
    HeapParts parts;
    Completion done;
    const gx::ResourceHeapCompletion completion = done.Make();
    ResourceHeapId heap = m_device->CreateResourceHeap({"job heap"}, parts.View(), &completion);
    // The copy covers the descriptions alone. Their result and data pointers still lead into
    // parts, which has to stay until the job is done.
    parts.descs.clear();  // the job has its own copy
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(heap->textures.count, 0u);
    // The pool has no workers, so the job runs here, on the test's thread. That makes the checks
    // before and after it exact.
    EXPECT_TRUE(m_pool->RunJob(nullptr));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.heap.load(), heap);
    ExpectFilled(*heap, parts);
    m_device->ReleaseResourceHeap(heap);
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceHeapsOnAPool, ReleasingAHeapWhoseJobHasNotRunFinishesItFirst) {
    HeapParts parts;
    Completion done;
    const gx::ResourceHeapCompletion completion = done.Make();
    ResourceHeapId heap = m_device->CreateResourceHeap({"job heap"}, parts.View(), &completion);
    // The release completes the pending job itself, completion call included, so the callback's
    // owner can rely on being called once. Nothing is left in the pool for a later RunJob to run
    // on a freed heap.
    m_device->ReleaseResourceHeap(heap);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(m_pool->RunJob(nullptr));
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ResourceHeapsOnAPool, HeapsBuiltOnTwoWorkersWhileOthersAreReleased) {
    // The loops below wait without a limit, so a lost job would hang the test; this guards against
    // that.
    test::Watchdog watchdog;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // The threads run jobs until stop is set. The body from here to the joins must not use an
    // ASSERT: returning early would destroy joinable threads, which ends the program.
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            while (!stop)
                if (!m_pool->RunJob(nullptr)) std::this_thread::yield();
        });
    constexpr int kHeaps = 16;
    // Held by pointer because both vectors grow while jobs are using the objects; the jobs keep
    // addresses into them, so the elements themselves must not move.
    std::vector<std::unique_ptr<HeapParts>> parts;
    std::vector<std::unique_ptr<Completion>> done;
    std::vector<ResourceHeapId> heaps;
    for (int i = 0; i < kHeaps; ++i) {
        parts.push_back(std::make_unique<HeapParts>());
        done.push_back(std::make_unique<Completion>());
        const gx::ResourceHeapCompletion completion = done.back()->Make();
        heaps.push_back(m_device->CreateResourceHeap({"raced"}, parts.back()->View(), &completion));
        // Every other heap goes while its job may still run.
        if (i % 2) m_device->ReleaseResourceHeap(heaps.back());
    }
    // The even heaps were kept. Each is read only after its completion has been called, since
    // until then a worker may still be writing its ids and counts.
    for (int i = 0; i < kHeaps; i += 2) {
        while (done[i]->calls == 0) std::this_thread::yield();
        ExpectFilled(*heaps[i], *parts[i]);
        m_device->ReleaseResourceHeap(heaps[i]);
    }
    stop = true;
    for (std::thread& w : workers) w.join();
    // Covers the odd heaps too: whether a worker or the release finished the job, the completion
    // was called once, not twice and not skipped.
    for (int i = 0; i < kHeaps; ++i) EXPECT_EQ(done[i]->calls, 1) << i;
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

}  // namespace
}  // namespace tavik
