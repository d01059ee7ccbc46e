#pragma once
// An arena over a StackAlloc with a list of destructors run when it ends.
// Child scopes borrow their parent's allocator, so allocations form a stack;
// a full block grows by overflow blocks from the heap.
//
// Ownership: only the scope that owns an allocator allocates from it. A scope
// that allocates without owning its allocator (a parent while a child lives,
// or a sealed scope) is reported and served from a fresh overflow block of
// its own, so no other scope's rewind can ever reach what it allocated.
// Sealing hands the borrowed allocator back to the parent; the sealed scope's
// overflow blocks stay its own and are freed only by it.
//
// A scope belongs to one thread at a time.
#include <new>
#include <type_traits>
#include <utility>

#include "tavik/core/alloc/stack.h"
#include "tavik/core/heap.h"

namespace tavik {

namespace bind {
template <class T>
struct Reflect;
}

namespace internal {
struct InterfaceBase {};
// While a scope entry destroys an object, [begin, end) spans it; services use
// this to tell destruction through their scope from any other.
struct DestroyingRange {
    const void* begin;
    const void* end;
};
DestroyingRange ExchangeDestroyingRange(DestroyingRange range);
bool IsInDestroyingRange(const void* p);
}  // namespace internal

class Scope {
public:
    struct DestructorEntry {
        void (*fn)(void*);
        DestructorEntry* next;
        void* object;
        u32 size;  // bytes of the object; 0 when the entry owns no memory
    };
    struct OverflowNode;

    // Registered for arrays whose elements have destructors.
    struct ArrayDestructor {
        void* data;
        u32 count;
        u32 stride;
        void (*destroy)(void*);
        static void Callback(void* p);
    };

    Scope(StackAlloc& alloc, const char* name);
    Scope(Scope& parent, const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Alignment 0 means 16. Never fails: overflow blocks come from the heap.
    void* Alloc(u64 size, u32 alignment = 16, MemoryTag tag = MemoryTag()) {
        if (alignment == 0) alignment = 16;
        StackAlloc* a = m_alloc;
        if (__builtin_expect(tag.id == 0 && (alignment & (alignment - 1)) == 0 && a->Owner() == this, 1)) {
            if (void* p = a->TryAlloc(size, alignment)) return p;
        }
        return AllocSlow(size, alignment, tag);
    }

    // One T, uninitialised, with the alignment of T.
    template <class T>
    T* Alloc() {
        return static_cast<T*>(Alloc(sizeof(T), alignof(T)));
    }
    // count uninitialised Ts; null for 0.
    template <class T>
    T* Alloc(u32 count, MemoryTag tag = MemoryTag()) {
        if (count == 0) return nullptr;
        return static_cast<T*>(Alloc(u64(count) * sizeof(T), alignof(T), tag));
    }

    template <class T, class... Args>
    requires(!std::is_array_v<T>) T* New(Args&&... args) {
        void* p = Alloc(sizeof(T), alignof(T));
        T* obj = new (p) T(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>) OnUnwind(obj, &DestructorCallback<T>, sizeof(T));
        return obj;
    }

    // New under a memory tag: the bytes count towards that tag's usage.
    template <class T, class... Args>
    requires(!std::is_array_v<T>) T* NewTagged(MemoryTag tag, Args&&... args) {
        void* p = Alloc(sizeof(T), alignof(T), tag);
        T* obj = new (p) T(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>) OnUnwind(obj, &DestructorCallback<T>, sizeof(T));
        return obj;
    }

    // New<T[]>(count): count value-initialised Ts, destroyed last to first.
    template <class A>
    requires std::is_unbounded_array_v<A> std::remove_extent_t<A>
    *New(u32 count) {
        using T = std::remove_extent_t<A>;
        T* data = Alloc<T>(count);
        for (u32 i = 0; i < count; ++i) new (data + i) T();
        if constexpr (!std::is_trivially_destructible_v<T>) {
            if (count) {
                auto* rec = Alloc<ArrayDestructor>();
                *rec = ArrayDestructor{data, count, sizeof(T), &DestructorCallback<T>};
                OnUnwind(rec, &ArrayDestructor::Callback, 0);
            }
        }
        return data;
    }

    void AddDestructor(DestructorEntry* entry, void* object, void (*fn)(void*), u32 size);
    void OnUnwind(void* object, void (*fn)(void*), u32 size);

    template <class T>
    static void DestructorCallback(void* p) {
        if (!tqVerifyMsg(p, "p")) return;
        if constexpr (std::is_base_of_v<internal::InterfaceBase, T>) {
            auto prev = internal::ExchangeDestroyingRange({p, static_cast<u8*>(p) + sizeof(T)});
            static_cast<T*>(p)->~T();
            internal::ExchangeDestroyingRange(prev);
        } else {
            static_cast<T*>(p)->~T();
        }
    }

    // Destroys one object early; its memory comes back only when it ends at
    // the cursor, otherwise it stays in use until the scope unwinds.
    void Delete(void* object);

    // Gives the borrowed allocator back to the parent, which may allocate
    // again while this scope lives on.
    void Seal();
    bool Sealed() const { return m_alloc->Owner() != this; }

    // Back to the state just after construction.
    void Unwind();

    const char* Name() const { return m_name; }
    u64 Capacity() const { return m_capacity; }
    // Bytes this scope allocated with the tag of that slot.
    u64 TagUsage(u32 slot) const;

private:
    template <class>
    friend struct bind::Reflect;  // its name and capacity are reflected

    void* AllocSlow(u64 size, u32 alignment, MemoryTag tag);
    void OnOutOfMemory(u64 required);
    void RunDestructors();
    void FreeOverflowBlocks();
    void ReleaseTagUsage();

    StackAlloc* m_originalAlloc;
    StackAlloc* m_alloc;
    Scope* m_previousOwner;
    u8* m_rewindPoint;
    DestructorEntry* m_destructList = nullptr;
    const char* m_name;
    OverflowNode* m_overflowList = nullptr;
    u64 m_capacity;
    // The overflow block of an enclosing scope that m_originalAlloc lies in.
    OverflowNode* m_borrowedNode = nullptr;
    // Slots whose counter below is live; counters are written on first use.
    u32 m_usedTags = 0;
    u64 m_tagUsage[tqMAX_MEMORY_TAGS];
};

// A scope over N bytes inside the object itself, for temporary work.
template <u32 N>
class LocalScope {
public:
    explicit LocalScope(const char* name = "local") : m_alloc(m_buffer, N), m_scope(m_alloc, name) {}
    operator Scope&() { return m_scope; }
    Scope* operator->() { return &m_scope; }
    Scope& Get() { return m_scope; }
    StackAlloc& Allocator() { return m_alloc; }

private:
    alignas(16) u8 m_buffer[N];
    StackAlloc m_alloc;
    Scope m_scope;
};

}  // namespace tavik
