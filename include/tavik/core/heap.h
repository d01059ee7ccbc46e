#pragma once
// The engine heap: every allocation outside a Scope goes through here, so the
// process-wide and per-tag byte counts cover the whole program.
#include <atomic>

#include "tavik/core/types.h"

#define tqMAX_MEMORY_TAGS 32
#define tqMAX_GPU_MEMORY_TAGS 32

namespace tavik {

// Tag ids: 0 is untagged, a registered tag is its slot + 1.
struct MemoryTag {
    u32 id = 0;
    constexpr MemoryTag() = default;
    constexpr explicit MemoryTag(u32 v) : id(v) {}
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(MemoryTag a, MemoryTag b) { return a.id == b.id; }
};
struct GpuMemoryTag {
    u32 id = 0;
    constexpr GpuMemoryTag() = default;
    constexpr explicit GpuMemoryTag(u32 v) : id(v) {}
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(GpuMemoryTag a, GpuMemoryTag b) { return a.id == b.id; }
};
struct MemoryTagPair {
    MemoryTag cpu;
    GpuMemoryTag gpu;
};

// Stored in the 16 bytes before every user pointer.
struct AllocationHeader {
    u32 signature;
    u32 size;
    u32 tag;
    u32 offset;
};
static_assert(sizeof(AllocationHeader) == 16);

constexpr u32 kHeapSignatureLive = 0x4556494Cu;  // "LIVE" read little-endian
constexpr u32 kHeapSignatureDead = 0x44414544u;  // "DEAD"

void* AlignedMalloc(u64 size, u32 alignment, MemoryTag tag);
void AlignedFree(void* p);
void* Realloc(void* p, u64 size);

MemoryTag RegisterMemoryTag(const char* name);
GpuMemoryTag RegisterGpuMemoryTag(const char* name);
MemoryTagPair RegisterMemoryTagWithGpu(const char* name);

int GetMemoryTagCount();
int GetGpuMemoryTagCount();
const char* GetMemoryTagName(u32 slot);
const char* GetGpuMemoryTagName(u32 slot);
s64 GetMemoryUsage(u32 slot);
s64 GetGpuMemoryUsage(u32 slot);
// Bytes currently allocated through AlignedMalloc (requested sizes only).
s64 GetTotalMemoryUsage();

void Internal_AddTagUsage(MemoryTag tag, u64 bytes);
void Internal_SubTagUsage(MemoryTag tag, u64 bytes);
void Internal_AddTagUsage(GpuMemoryTag tag, u64 bytes);
void Internal_SubTagUsage(GpuMemoryTag tag, u64 bytes);

// The engine's own standard tags (numbers: memory_tags.h).
MemoryTag GlobalHeapTag();
MemoryTag NativeCppTag();
MemoryTag DevFeaturesTag();

void* AllocZeroedArray16(u64 count, MemoryTag tag);
void FreeOwnedBlock(void** slot);
// Frees the block whose pointer is the first word of `owner`.
void FreeOwnedBuffer(void* owner);

// One table of tags: names and byte counts. The process has one for memory
// tags and one for GPU memory tags; a test may build a fresh one.
class MemoryTagRegistry {
public:
    constexpr MemoryTagRegistry(const char* overflowFormat) : m_overflowFormat(overflowFormat) {}
    // Starts with the given tags in slots 0 .. count-1 (constant-initialisable).
    template <u32 kCount>
    constexpr MemoryTagRegistry(const char* overflowFormat, const char* const (&names)[kCount])
        : m_overflowFormat(overflowFormat), m_registered(static_cast<s32>(kCount)) {
        static_assert(kCount <= tqMAX_MEMORY_TAGS);
        for (u32 i = 0; i < kCount; ++i) m_names[i] = names[i];
    }
    MemoryTagRegistry(const MemoryTagRegistry&) = delete;
    MemoryTagRegistry& operator=(const MemoryTagRegistry&) = delete;

    // Returns slot + 1, or 0 (untagged) once all slots are taken.
    u32 Register(const char* name);
    int Count() const;
    const char* Name(u32 slot) const;
    s64 Usage(u32 slot) const;
    void Add(u32 id, u64 bytes);
    void Sub(u32 id, u64 bytes);

private:
    const char* m_overflowFormat;
    std::atomic<s32> m_registered{0};
    const char* m_names[tqMAX_MEMORY_TAGS] = {};
    std::atomic<s64> m_usage[tqMAX_MEMORY_TAGS] = {};
};
static_assert(tqMAX_MEMORY_TAGS == tqMAX_GPU_MEMORY_TAGS);

namespace internal {
// Where raw blocks come from; tests swap it to inspect freed headers.
struct RawHeapHooks {
    void* (*alloc)(u64 size);
    void (*free)(void* p);
};
RawHeapHooks SetRawHeapHooks(RawHeapHooks hooks);
}  // namespace internal

}  // namespace tavik
