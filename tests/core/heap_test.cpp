/*
 * Checks the tagged heap and the memory tag registry. The heap tests read the AllocationHeader in
 * front of each user pointer and compare the usage counters before and after allocations. Tests
 * that touch a block after freeing it first install DeferredRawFree, which keeps the raw memory
 * readable. The registry tests cover numbering, the limit of 32 tags and the fixed order of the
 * program's own tags.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/harness.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {
namespace {

// Keeps freed raw blocks until the test ends, so their headers stay readable.
// A plain array: a container here would allocate through the hooks it serves.
struct DeferredRawFree {
    // The hooks are plain functions without a user argument, so their state has to be static. Only
    // one instance may be alive at a time.
    static inline void* s_blocks[256];
    static inline size_t s_count = 0;
    static void* Alloc(u64 n) { return std::malloc(n); }
    static void Free(void* p) {
        // Once 256 blocks are held, further ones are really freed and their headers can no longer
        // be read.
        if (s_count < std::size(s_blocks))
            s_blocks[s_count++] = p;
        else
            std::free(p);
    }
    internal::RawHeapHooks m_old;
    // Setting the hooks returns the previous pair, which the destructor puts back.
    DeferredRawFree() : m_old(internal::SetRawHeapHooks({&Alloc, &Free})) {}
    ~DeferredRawFree() {
        internal::SetRawHeapHooks(m_old);
        // The held blocks are released with std::free because Alloc took them from malloc.
        // Resetting the count gives the next test an empty list.
        for (size_t i = 0; i < s_count; ++i) std::free(s_blocks[i]);
        s_count = 0;
    }
};

// The header ends exactly where the user memory begins, whatever the alignment. After a free it
// may be read only while DeferredRawFree holds the block.
const AllocationHeader& HeaderOf(const void* p) {
    return *reinterpret_cast<const AllocationHeader*>(static_cast<const u8*>(p) - sizeof(AllocationHeader));
}

// The alignment asked for, the one the heap must actually use, and the assertion text expected
// along the way.
struct AlignCase {
    u32 requested;
    u32 effective;
    const char* assertion;  // null when none is expected
};

class HeapAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(HeapAlignment, PlacesUserPointerAndHeader) {
    const AlignCase c = GetParam();
    test::ExpectAssertions expect;
    void* p = AlignedMalloc(24, c.requested, MemoryTag());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.effective, 0u);
    const AllocationHeader& h = HeaderOf(p);
    EXPECT_EQ(h.signature, kHeapSignatureLive);
    EXPECT_EQ(h.size, 24u);
    // A default MemoryTag has id 0, which means untagged; registered tags start at 1.
    EXPECT_EQ(h.tag, 0u);
    EXPECT_GE(h.offset, 16u);
    // This allows at least 16 bytes in front of the user pointer plus up to effective - 1 bytes of
    // padding. For 64 the limit is 16 + 63 = 79.
    EXPECT_LE(h.offset, c.effective + 15);
    // Compares the bytes as they lie in memory, so the signature is readable in a memory dump.
    EXPECT_EQ(memcmp(&h.signature, "LIVE", 4), 0);
    if (c.assertion)
        EXPECT_TRUE(expect.Saw(c.assertion));
    else
        EXPECT_EQ(expect.Count(), 0);
    AlignedFree(p);
}

// Requests of 1, 4 and 8 are raised to 16 silently. 3 and 0 are raised to 16 as well but also
// reported, while 24 is reported and still used as asked.
INSTANTIATE_TEST_SUITE_P(Table, HeapAlignment,
                         ::testing::Values(AlignCase{4, 16, nullptr}, AlignCase{1, 16, nullptr},
                                           AlignCase{8, 16, nullptr}, AlignCase{16, 16, nullptr},
                                           AlignCase{64, 64, nullptr}, AlignCase{4096, 4096, nullptr},
                                           AlignCase{3, 16, "(sizeof(AllocationHeader) % align) == 0"},
                                           AlignCase{0, 16, "(sizeof(AllocationHeader) % align) == 0"},
                                           AlignCase{24, 24, "(align % sizeof(AllocationHeader)) == 0"}),
                         [](const ::testing::TestParamInfo<AlignCase>& info) {
                             // The name comes from the requested alignment, so that value must be
                             // unique in the table: GoogleTest rejects duplicate parameter names.
                             return "Align" + std::to_string(info.param.requested);
                         });

TEST(Heap, FreeMarksHeaderDead) {
    DeferredRawFree deferred;
    void* p = AlignedMalloc(40, 16, MemoryTag());
    const AllocationHeader* h = &HeaderOf(p);
    AlignedFree(p);
    EXPECT_EQ(memcmp(&h->signature, "DEAD", 4), 0);
}

TEST(Heap, DoubleFreeIsReportedAndNotFreedAgain) {
    DeferredRawFree deferred;
    void* p = AlignedMalloc(40, 16, MemoryTag());
    AlignedFree(p);
    // If the second free reached the raw hook, this count would rise by one.
    const size_t freed = DeferredRawFree::s_count;
    test::ExpectAssertions expect;
    AlignedFree(p);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(DeferredRawFree::s_count, freed);
}

TEST(Heap, CountersReturnToBaseline) {
    const s64 total = GetTotalMemoryUsage();
    // Tag ids start at 1 but usage slots at 0, so id 7 is counted in slot 6. For an untagged id of
    // 0 the subtraction would wrap to 4294967295, which is why the next line checks the id.
    const u32 nativeSlot = NativeCppTag().id - 1;
    ASSERT_NE(NativeCppTag().id, 0u);
    const s64 native = GetMemoryUsage(nativeSlot);
    {
        auto* v = new std::vector<int>(1000, 7);
        // At least, not exactly: the vector object itself is allocated with new too, on top of its
        // 4000 bytes of elements.
        EXPECT_GE(GetMemoryUsage(nativeSlot) - native, static_cast<s64>(1000 * sizeof(int)));
        delete v;
        int* a = new int[33];
        delete[] a;
        // An alignment of 64 is above what plain new guarantees on common platforms, so this type
        // goes through the aligned forms of new and delete.
        struct alignas(64) Wide {
            char c[64];
        };
        Wide* w = new Wide;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
        delete w;
    }
    const u32 gh = GlobalHeapTag().id - 1;
    const s64 global = GetMemoryUsage(gh);
    void* p = AlignedMalloc(1000, 32, GlobalHeapTag());
    // The counter grows by the requested 1000 bytes only; header and padding are not included.
    EXPECT_EQ(GetMemoryUsage(gh), global + 1000);
    AlignedFree(p);
    EXPECT_EQ(GetMemoryUsage(gh), global);
    EXPECT_EQ(GetMemoryUsage(nativeSlot), native);
    EXPECT_EQ(GetTotalMemoryUsage(), total);
}

TEST(Heap, ReallocCases) {
    // Realloc of null acts as an allocation, and the block is untagged. Asking for the size it
    // already has returns the same pointer.
    void* u = Realloc(nullptr, 10);
    EXPECT_EQ(HeaderOf(u).tag, 0u);
    EXPECT_EQ(Realloc(u, 10), u);
    AlignedFree(u);

    char* p = static_cast<char*>(AlignedMalloc(8, 64, GlobalHeapTag()));
    memcpy(p, "abcdefgh", 8);
    // Growing carries over the old contents and the tag, although the call passes no tag.
    // Shrinking to 3 below keeps the first three bytes.
    char* q = static_cast<char*>(Realloc(p, 100));
    EXPECT_EQ(HeaderOf(q).tag, GlobalHeapTag().id);
    EXPECT_EQ(HeaderOf(q).size, 100u);
    EXPECT_EQ(memcmp(q, "abcdefgh", 8), 0);
    char* r = static_cast<char*>(Realloc(q, 3));
    EXPECT_EQ(memcmp(r, "abc", 3), 0);
    AlignedFree(r);
}

TEST(Heap, ReallocOfDeadBlockGivesFreshBlock) {
    DeferredRawFree deferred;
    void* p = AlignedMalloc(16, 16, GlobalHeapTag());
    AlignedFree(p);
    test::ExpectAssertions expect;
    void* q = Realloc(p, 32);
    EXPECT_EQ(expect.Count(), 1);
    ASSERT_NE(q, nullptr);
    // This holds because the dead block is still held by the deferred hook; otherwise malloc could
    // hand out the same address again.
    EXPECT_NE(q, p);
    EXPECT_EQ(HeaderOf(q).signature, kHeapSignatureLive);
    AlignedFree(q);
}

TEST(Heap, ZeroedArrayAndOwnedFrees) {
    // Four elements of 16 bytes give the 64 bytes checked below. The tag passed in is untagged,
    // yet the block is booked under the global heap's tag.
    u8* a = static_cast<u8*>(AllocZeroedArray16(4, MemoryTag()));
    EXPECT_EQ(HeaderOf(a).tag, GlobalHeapTag().id);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], 0);
    void* slot = a;
    FreeOwnedBlock(&slot);
    struct Holder {
        void* block;
    } holder{AlignedMalloc(5, 16, MemoryTag())}, empty{nullptr};
    const s64 before = GetTotalMemoryUsage();
    // Takes the address of the structure that holds the pointer. A null block inside it is
    // accepted and changes no counter, so the total drops by just the 5 bytes.
    FreeOwnedBuffer(&holder);
    FreeOwnedBuffer(&empty);
    EXPECT_EQ(GetTotalMemoryUsage(), before - 5);
}

TEST(MemoryTags, ThirtyThirdRegistrationIsRefused) {
    MemoryTagRegistry tags("More than tqMAX_MEMORY_TAGS(%d) created - ignoring %s");
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(tags.Register("t"), i + 1);
    InMemoryLog* log = GetMemoryLog();
    // A refused registration returns 0, the untagged id, and leaves the count at 32.
    EXPECT_EQ(tags.Register("Rejected"), 0u);
    EXPECT_EQ(tags.Count(), 32);
    std::string last;
    // The range covers just the newest entry, from the last index up to the log size.
    log->GetLogItem(log->GetLogSize() - 1, log->GetLogSize(), [&](u32, const char* t) { last = t; });
    EXPECT_NE(last.find("ERROR : MemoryTag : More than tqMAX_MEMORY_TAGS(32) created - ignoring Rejected\r\n"),
              std::string::npos)
        << last;
}

// The program's tags carry the numbers of their place in the one list,
// whatever the link order of the units that use them.
TEST(MemoryTags, ProcessTablesNumberTheProgramTagsInListOrder) {
    const char* const cpu[] = {"FMOD",        "Rendering Pipeline",
                               "Game",        "GlobalHeap",
                               "Engine Core", "Dev Features",
                               "Native C++",  "Scope",
                               "FilePack",    "Asset",
                               "Lua",         "GX",
                               "Mesh Assets", "Scene",
                               "TarvelApi",   "Physics",
                               "ImGui",       "Gui",
                               "Markup"};
    const char* const gpu[] = {
        "FX", "Rendering Pipeline", "Dev Features", "Texture Assets", "GX", "Mesh Assets", "ImGui", "Gui", "Markup"};
    // At least, because tags registered later may follow the listed ones.
    ASSERT_GE(GetMemoryTagCount(), 19);
    ASSERT_GE(GetGpuMemoryTagCount(), 9);
    for (u32 i = 0; i < std::size(cpu); ++i) EXPECT_STREQ(GetMemoryTagName(i), cpu[i]) << "CPU tag " << i + 1;
    for (u32 i = 0; i < std::size(gpu); ++i) EXPECT_STREQ(GetGpuMemoryTagName(i), gpu[i]) << "GPU tag " << i + 1;

    const struct {
        MemoryTag tag;
        u32 number;
    } accessors[] = {{GlobalHeapTag(), 4},      {DevFeaturesTag(), 6},   {NativeCppTag(), 7},
                     {memory_tags::kFMOD, 1},   {memory_tags::kGame, 3}, {memory_tags::kLua, 11},
                     {memory_tags::kMarkup, 19}};
    for (const auto& a : accessors) EXPECT_EQ(a.tag.id, a.number);
    EXPECT_EQ(memory_tags::gpu::kTextureAssets.id, 4u);

    test::ExpectAssertions expect;
    // 32 is the first index past the table. The call asserts and still returns 0.
    EXPECT_EQ(GetMemoryUsage(32), 0);
    EXPECT_TRUE(expect.Saw("index < 32"));
}

// A tag registered after the list takes the next number; the list's own
// names are not registered twice.
TEST(MemoryTags, RegistrationAfterTheListTakesTheNextNumber) {
    // The registry starts with the 19 listed names, so \"Extra\" gets id 20 and is found at index
    // 19.
    MemoryTagRegistry tags("More than tqMAX_MEMORY_TAGS(%d) created - ignoring %s", kCpuMemoryTagNames);
    EXPECT_EQ(tags.Count(), 19);
    EXPECT_EQ(tags.Register("Extra"), 20u);
    EXPECT_STREQ(tags.Name(18), "Markup");
    EXPECT_STREQ(tags.Name(19), "Extra");
}

// 0x100000000 is 4 GiB, one more than a 32-bit size can hold. EXPECT_EXIT runs the statement in a
// child process, so the exit with code 255 does not end the test run.
TEST(HeapDeathTest, HugeSizeIsOutOfMemory) {
    EXPECT_EXIT(
        {
            test::ExpectAssertions expect;
            AlignedMalloc(0x100000000ull, 16, MemoryTag());
        },
        ::testing::ExitedWithCode(255), "Out of memory!");
}

}  // namespace
}  // namespace tavik
