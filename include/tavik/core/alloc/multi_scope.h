#pragma once
// One LocalScope<N> per worker of a pool, in one heap block made once, so
// each worker allocates from a scope no other worker touches.
#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"

namespace tavik {

template <u32 N>
class MultiScope {
public:
    MultiScope(u32 count, const char* name, MemoryTag tag = MemoryTag()) {
        if (count == 0) return;
        m_scopes = static_cast<LocalScope<N>*>(AlignedMalloc(u64(count) * sizeof(LocalScope<N>), 16, tag));
        for (u32 i = 0; i < count; ++i) new (m_scopes + i) LocalScope<N>(name);
        m_count = count;
    }
    ~MultiScope() { Release(); }
    MultiScope(const MultiScope&) = delete;
    MultiScope& operator=(const MultiScope&) = delete;

    // Ends every scope, the last one first, and frees the block; Size() is
    // 0 afterwards and Get() answers null.
    void Release() {
        for (u32 i = m_count; i-- > 0;) m_scopes[i].~LocalScope<N>();
        if (m_scopes) AlignedFree(m_scopes);
        m_scopes = nullptr;
        m_count = 0;
    }

    u32 Size() const { return m_count; }
    // Null past the scopes, after the report.
    Scope* Get(u32 i) {
        if (!tqVerifyMsg(i < m_count, "i<size")) return nullptr;
        return &m_scopes[i].Get();
    }

private:
    LocalScope<N>* m_scopes = nullptr;
    u32 m_count = 0;
};

}  // namespace tavik
