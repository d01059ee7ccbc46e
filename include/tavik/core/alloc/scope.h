#pragma once
// An arena over a StackAlloc with a list of destructors run when it ends.
// Child scopes borrow their parent's allocator, so allocations form a stack;
// a full block grows by overflow blocks from the heap.
#include <new>
#include <type_traits>
#include <utility>

#include "tavik/core/alloc/stack.h"
#include "tavik/core/heap.h"

namespace tavik {

class Scope {
public:
    struct DestructorEntry {
        void (*fn)(void*);
        DestructorEntry* next;
        void* object;
        u32 size;
    };
    struct OverflowNode;

    Scope(StackAlloc& alloc, const char* name);
    Scope(Scope& parent, const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Alignment 0 means 16.
    void* Alloc(u64 size, u32 alignment = 16, MemoryTag tag = MemoryTag());

    template <class T, class... Args>
    T* New(Args&&... args) {
        void* p = Alloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
        T* obj = new (p) T(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>) OnUnwind(obj, &DestructorCallback<T>, 0);
        return obj;
    }

    void OnUnwind(void* object, void (*fn)(void*), u32 size);
    void AddDestructor(DestructorEntry* entry, void* object, void (*fn)(void*), u32 size);

    template <class T>
    static void DestructorCallback(void* p) {
        if (!tqVerifyMsg(p, "p")) return;
        static_cast<T*>(p)->~T();
    }

    void Unwind();
    bool Sealed() const;
    const char* Name() const { return m_name; }
    u64 Capacity() const { return m_capacity; }

private:
    void* OnOutOfMemory(u64 size, u32 alignment);
    void RunDestructors();
    void FreeOverflow();

    StackAlloc* m_originalAlloc;
    StackAlloc* m_alloc;
    Scope* m_previousOwner;
    u8* m_rewindPoint;
    DestructorEntry* m_destructList = nullptr;
    const char* m_name;
    OverflowNode* m_overflowList = nullptr;
    u64 m_capacity;
};

// A scope over N bytes inside the object itself, for temporary work.
template <u32 N>
class LocalScope {
public:
    explicit LocalScope(const char* name) : m_alloc(m_buffer, N), m_scope(m_alloc, name) {}
    operator Scope&() { return m_scope; }
    Scope* operator->() { return &m_scope; }
    Scope& Get() { return m_scope; }

private:
    alignas(16) u8 m_buffer[N];
    StackAlloc m_alloc;
    Scope m_scope;
};

}  // namespace tavik
