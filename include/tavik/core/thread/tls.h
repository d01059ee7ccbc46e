#pragma once
// Process-wide thread-local slots. A slot is taken on first use (or by its
// owner's static initialiser) and released when its global is destroyed at
// exit; after that it reads null and ignores writes.
#include "tavik/core/thread/atomic.h"

namespace tavik {

constexpr u32 kInvalidTlsIndex = 0xFFFFFFFFu;

// onThreadExit, when given, runs at the end of a thread whose value is not
// null (never on the main thread).
u32 TlsAlloc(void (*onThreadExit)(void*) = nullptr);
void TlsFree(u32 index);

namespace internal {
// Shared by every slot type: the index word and its lazy allocation.
class TlsSlotBase {
public:
    constexpr explicit TlsSlotBase(void (*onThreadExit)(void*) = nullptr) : m_onThreadExit(onThreadExit) {}
    ~TlsSlotBase();
    TlsSlotBase(const TlsSlotBase&) = delete;
    TlsSlotBase& operator=(const TlsSlotBase&) = delete;

    // kInvalidTlsIndex once released or when the OS has no slot left.
    u32 Index() const {
        const int i = m_index;
        return i >= 0 ? static_cast<u32>(i) : Allocate();
    }
    void* Get() const;
    void Set(void* value) const;

private:
    static constexpr int kUnallocated = -1;
    static constexpr int kReleased = -2;
    u32 Allocate() const;

    void (*m_onThreadExit)(void*);
    mutable Atomic m_index{kUnallocated};
};
}  // namespace internal

// A typed thread-local pointer slot: reads like the pointer it holds.
template <class T>
class ThreadLocalSlot : public internal::TlsSlotBase {
public:
    constexpr explicit ThreadLocalSlot(void (*onThreadExit)(void*) = nullptr) : TlsSlotBase(onThreadExit) {}

    operator T*() const { return static_cast<T*>(Get()); }
    T* operator->() const { return static_cast<T*>(Get()); }
    T& operator*() const { return *static_cast<T*>(Get()); }
    ThreadLocalSlot& operator=(T* value) {
        Set(value);
        return *this;
    }
};

}  // namespace tavik
