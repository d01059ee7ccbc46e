/*
 * Serves the engine's allocations, and through operator new and delete the program's C++ ones,
 * from malloc or the raw hooks set in its place. AlignedMalloc puts a header right below the
 * pointer it returns, with size, tag, offset and signature; AlignedFree and Realloc find it there,
 * so they take only pointers from this heap. Two registries, for CPU and GPU tags, hand out ids
 * and sum the bytes per tag in atomics. Allocations here change the CPU registry and the total;
 * the GPU one moves only through its own usage functions.
 */
#include "tavik/core/heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

namespace {

// Every tag of the program is in place before the first initialiser runs.
constinit MemoryTagRegistry g_memoryTags{"More than tqMAX_MEMORY_TAGS(%d) created - ignoring %s", kCpuMemoryTagNames};
constinit MemoryTagRegistry g_gpuMemoryTags{"More than tqMAX_GPU_MEMORY_TAGS(%d) created - ignoring %s",
                                            kGpuMemoryTagNames};
// Sums the sizes asked for, tagged or not, without headers and padding.
constinit std::atomic<s64> g_totalBytes{0};

void* DefaultRawAlloc(u64 size) { return std::malloc(size); }
void DefaultRawFree(void* p) { std::free(p); }
// Set at compile time, so an allocation made by another file's static initialiser already finds
// them.
constinit std::atomic<void* (*)(u64)> g_rawAlloc{&DefaultRawAlloc};
constinit std::atomic<void (*)(void*)> g_rawFree{&DefaultRawFree};

}  // namespace

MemoryTag GlobalHeapTag() { return memory_tags::kGlobalHeap; }
MemoryTag NativeCppTag() { return memory_tags::kNativeCpp; }
MemoryTag DevFeaturesTag() { return memory_tags::kDevFeatures; }

// The fetch_add gives each caller a slot of its own without a lock. The id is the slot plus 1,
// since id 0 means untagged: slot 5 becomes id 6. When the slots run out the name is logged and
// the result is 0, so its memory counts in the total only.
u32 MemoryTagRegistry::Register(const char* name) {
    s32 old = m_registered.fetch_add(1);
    if (old < tqMAX_MEMORY_TAGS) {
        m_names[old] = name;
        return static_cast<u32>(old) + 1;
    }
    tqLogError("MemoryTag", m_overflowFormat, tqMAX_MEMORY_TAGS, name);
    return 0;
}

int MemoryTagRegistry::Count() const {
    // Refused registrations raise the counter too, so it can pass the limit and is cut here.
    s32 n = m_registered.load();
    return n > tqMAX_MEMORY_TAGS ? tqMAX_MEMORY_TAGS : n;
}

// Takes a slot, which counts from 0, and not an id; the same goes for Usage.
const char* MemoryTagRegistry::Name(u32 slot) const {
    if (!tqVerify(slot < tqMAX_MEMORY_TAGS)) return nullptr;
    return m_names[slot];
}

s64 MemoryTagRegistry::Usage(u32 slot) const {
    if (!tqVerifyMsg(slot < tqMAX_MEMORY_TAGS, "index < 32")) return 0;
    return m_usage[slot].load();
}

void MemoryTagRegistry::Add(u32 id, u64 bytes) {
    // Id 0 wraps to the highest u32 and fails the range check, so AlignedMalloc and AlignedFree
    // leave this call out for untagged blocks.
    u32 slot = id - 1;
    if (!tqVerifyMsg(slot < tqMAX_MEMORY_TAGS, "index < 32")) return;
    m_usage[slot].fetch_add(static_cast<s64>(bytes));
}

void MemoryTagRegistry::Sub(u32 id, u64 bytes) {
    u32 slot = id - 1;
    if (!tqVerifyMsg(slot < tqMAX_MEMORY_TAGS, "index < 32")) return;
    m_usage[slot].fetch_sub(static_cast<s64>(bytes));
}

MemoryTag RegisterMemoryTag(const char* name) { return MemoryTag(g_memoryTags.Register(name)); }
GpuMemoryTag RegisterGpuMemoryTag(const char* name) { return GpuMemoryTag(g_gpuMemoryTags.Register(name)); }
// The registries count separately, so the two ids of a pair can differ.
MemoryTagPair RegisterMemoryTagWithGpu(const char* name) {
    return {RegisterMemoryTag(name), RegisterGpuMemoryTag(name)};
}

int GetMemoryTagCount() { return g_memoryTags.Count(); }
int GetGpuMemoryTagCount() { return g_gpuMemoryTags.Count(); }
const char* GetMemoryTagName(u32 slot) { return g_memoryTags.Name(slot); }
const char* GetGpuMemoryTagName(u32 slot) { return g_gpuMemoryTags.Name(slot); }
s64 GetMemoryUsage(u32 slot) { return g_memoryTags.Usage(slot); }
s64 GetGpuMemoryUsage(u32 slot) { return g_gpuMemoryTags.Usage(slot); }
s64 GetTotalMemoryUsage() { return g_totalBytes.load(); }

void Internal_AddTagUsage(MemoryTag tag, u64 bytes) { g_memoryTags.Add(tag.id, bytes); }
void Internal_SubTagUsage(MemoryTag tag, u64 bytes) { g_memoryTags.Sub(tag.id, bytes); }
void Internal_AddTagUsage(GpuMemoryTag tag, u64 bytes) { g_gpuMemoryTags.Add(tag.id, bytes); }
void Internal_SubTagUsage(GpuMemoryTag tag, u64 bytes) { g_gpuMemoryTags.Sub(tag.id, bytes); }

// Returns memory aligned to at least 16 bytes and not cleared. From the raw start the block holds
// padding, the header and then the user's bytes. A request that cannot be met goes to
// tqFatalError, so callers do not test for null.
void* AlignedMalloc(u64 size, u32 alignment, MemoryTag tag) {
    // The header stores 32 bits; a larger request cannot be described.
    if (!tqVerify(size < 0xFFFFFFFF)) tqFatalError("Out of memory!");
    g_totalBytes.fetch_add(static_cast<s64>(size));
    if (tag.id != 0) Internal_AddTagUsage(tag, size & 0xFFFFFFFFu);

    u32 align = alignment;
    // Smaller alignments become 16, which also satisfies them: 8 divides 16. An alignment of 0 is
    // reported and then treated the same way.
    if (align < 16) {
        if (align == 0 || (sizeof(AllocationHeader) % align) != 0)
            tqAssertMsg(false, "(sizeof(AllocationHeader) % align) == 0");
        align = 16;
    } else if ((align % sizeof(AllocationHeader)) != 0) {
        tqAssertMsg(false, "(align % sizeof(AllocationHeader)) == 0");
    }

    // The extra room covers the worst shift to an aligned address and the header before it.
    const u64 rawSize = size + align + sizeof(AllocationHeader);
    u8* raw = static_cast<u8*>(g_rawAlloc.load()(rawSize));
    if (!raw) tqFatalError("Out of memory!");

    // Adding align + 15 and rounding down puts user at least 16 bytes past raw. With align 64 and
    // raw at 0x1010, top is 0x105F and user 0x1040, an offset of 48.
    const uintptr_t top = reinterpret_cast<uintptr_t>(raw) + align + 15;
    u8* user = reinterpret_cast<u8*>(top - (top % align));
    auto* h = reinterpret_cast<AllocationHeader*>(user - sizeof(AllocationHeader));
    tqAssertMsg(reinterpret_cast<u8*>(h) >= raw && reinterpret_cast<u8*>(h) <= raw + align,
                "header >= m_ && header <= (m_+userAlign)");
    tqAssertMsg(user >= raw + sizeof(AllocationHeader) && user + size <= raw + rawSize,
                "user >= m_+sizeof(AllocationHeader) && (user+size) <= m_+allocationSize");
    h->size = static_cast<u32>(size);
    h->tag = tag.id;
    // The way back to the raw pointer, which the shift would otherwise hide from AlignedFree.
    h->offset = static_cast<u32>(user - raw);
    h->signature = kHeapSignatureLive;
    return user;
}

// A macro, so the report names the calling function.
#define tqCHECK_LIVE(h)                                                                     \
    tqVerifyMsg((h)->signature == kHeapSignatureLive,                                       \
                "h.signature == ((u32)(u8)(\"LIVE\"[0]) | ((u32)(u8)(\"LIVE\"[1]) << 8) | " \
                "((u32)(u8)(\"LIVE\"[2]) << 16) | ((u32)(u8)(\"LIVE\"[3]) << 24 ))")

// Undoes AlignedMalloc from the header alone, so the caller needs neither size nor alignment. Null
// does nothing, as delete requires.
void AlignedFree(void* p) {
    if (!p) return;
    auto* h = reinterpret_cast<AllocationHeader*>(static_cast<u8*>(p) - sizeof(AllocationHeader));
    // A freed or foreign block is reported and left alone: freeing it again
    // would corrupt the system heap.
    if (!tqCHECK_LIVE(h)) return;
    // Read before the block goes back to the raw heap, after which the header is no longer ours.
    const u32 offset = h->offset, size = h->size, tag = h->tag;
    // Marks the block so that a second free is caught for as long as the header has not been
    // overwritten.
    h->signature = kHeapSignatureDead;
    g_totalBytes.fetch_sub(size);
    if (tag != 0) Internal_SubTagUsage(MemoryTag(tag), size);
    g_rawFree.load()(static_cast<u8*>(p) - offset);
}

// Any change of size, smaller too, moves the data to a new block with the same tag; p is then
// dead. The new block is aligned to 16, so a larger alignment is not carried over. Size 0 gives an
// empty block and does not act as a free.
void* Realloc(void* p, u64 size) {
    if (!tqVerify(size < 0xFFFFFFFF)) tqFatalError("Out of memory!");
    if (!p) return AlignedMalloc(size, 8, MemoryTag());
    auto* h = reinterpret_cast<AllocationHeader*>(static_cast<u8*>(p) - sizeof(AllocationHeader));
    // A bad block is never read: the caller gets a fresh untagged one.
    if (!tqCHECK_LIVE(h)) return AlignedMalloc(size, 8, MemoryTag());
    if (size == h->size) return p;
    void* n = AlignedMalloc(size, 8, MemoryTag(h->tag));
    // Copies the smaller of the two sizes: the rest of a grown block is uninitialised.
    memcpy(n, p, size < h->size ? size : h->size);
    AlignedFree(p);
    return n;
}

// An untagged request is charged to the global heap tag here, while AlignedMalloc would leave it
// untagged.
void* AllocZeroedArray16(u64 count, MemoryTag tag) {
    if (tag.id == 0) tag = GlobalHeapTag();
    void* p = AlignedMalloc(count * 16, 16, tag);
    memset(p, 0, count * 16);
    return p;
}

// The slot keeps its old value, so the caller must not use or free it again.
void FreeOwnedBlock(void** slot) {
    if (slot) AlignedFree(*slot);
}

void FreeOwnedBuffer(void* owner) {
    if (!owner) return;
    // The pointer to the block must be the owner's first member. The owner itself is not freed.
    void* block = *static_cast<void**>(owner);
    if (block) AlignedFree(block);
}

namespace internal {
// A null hook restores the default, and the old pair is returned so the caller can put it back.
// AlignedFree uses the hook set at that moment, so a block must be freed under a hook that matches
// the one that allocated it.
RawHeapHooks SetRawHeapHooks(RawHeapHooks hooks) {
    RawHeapHooks old{g_rawAlloc.exchange(hooks.alloc ? hooks.alloc : &DefaultRawAlloc),
                     g_rawFree.exchange(hooks.free ? hooks.free : &DefaultRawFree)};
    return old;
}
}  // namespace internal

}  // namespace tavik

// Every global allocation of the program goes through the engine heap.
void* operator new(std::size_t size) { return tavik::AlignedMalloc(size, 8, tavik::NativeCppTag()); }
void* operator new[](std::size_t size) { return tavik::AlignedMalloc(size, 8, tavik::NativeCppTag()); }
// Takes the same path as the throwing form: running out of memory ends in tqFatalError, not in a
// null result.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tavik::AlignedMalloc(size, 8, tavik::NativeCppTag());
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tavik::AlignedMalloc(size, 8, tavik::NativeCppTag());
}
// Chosen by the compiler for types aligned beyond the default; the requested alignment replaces
// the 8 of the plain forms.
void* operator new(std::size_t size, std::align_val_t al) {
    return tavik::AlignedMalloc(size, static_cast<tavik::u32>(al), tavik::NativeCppTag());
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return tavik::AlignedMalloc(size, static_cast<tavik::u32>(al), tavik::NativeCppTag());
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return tavik::AlignedMalloc(size, static_cast<tavik::u32>(al), tavik::NativeCppTag());
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return tavik::AlignedMalloc(size, static_cast<tavik::u32>(al), tavik::NativeCppTag());
}
// All forms of delete can share AlignedFree, because the header already holds what the size and
// alignment arguments would tell.
void operator delete(void* p) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p) noexcept { tavik::AlignedFree(p); }
void operator delete(void* p, std::size_t) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { tavik::AlignedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tavik::AlignedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { tavik::AlignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { tavik::AlignedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { tavik::AlignedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { tavik::AlignedFree(p); }
