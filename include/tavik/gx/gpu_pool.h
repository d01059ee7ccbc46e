#pragma once
// Fixed-capacity slot pools behind the GPU ids. A pool is built once from
// the device's scope and never grows, so a slot's address never changes and
// lookups need no lock. The id of a slot is its index + 1; 0 is no object.
//
// Lookups of id 0, of a free slot or past the end are reported and answered
// with a zeroed dead record of the calling thread, never with memory outside
// the pool. Releasing a slot that is not allocated is reported and ignored.
#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

// The pools' INFO lines (channel "Pool": full, filled) are written only while
// this is non-zero; on by default.
extern constinit Atomic g_logPool;

namespace gx {

// Enumerable pools also keep a used list, newest first.
template <int Enumerable>
class PoolBase {
public:
    static constexpr u16 kNoLink = 0xFFFF;

    PoolBase(Scope& scope, u32 size);
    PoolBase(const PoolBase&) = delete;
    PoolBase& operator=(const PoolBase&) = delete;

    // A free slot, the one released last first; -1 when full (logged).
    s32 Alloc();
    // Returns an allocated slot; anything else is reported and ignored.
    void Release(s32 index);
    // The used slot after index, -1 at the end; a walk starts at First().
    s32 First() const requires(Enumerable != 0) { return m_used; }
    s32 Next(s32 index) const requires(Enumerable != 0);

    bool IsIndexValid(u32 index) const { return index < m_size && m_allocated[index] != 0; }
    // Reports an index that names no allocated slot; false for those.
    bool Dbg_ValidateIndex(u32 index) const;
    u32 Capacity() const { return m_size; }
    u32 Count() const { return m_dbgCount; }

private:
    struct Links {
        u16 prev;
        u16 next;
    };

    u32 m_size;
    s32 m_firstFree = 0;
    // Free-list link as (next free - this - 1), so zeroed memory chains every
    // slot to the next; -1 ends the list and marks allocated slots.
    s32* m_offsNextFreeMinusOne;
    s32 m_used = -1;
    Links* m_usedLinks = nullptr;
    // The link alone cannot tell the free list's tail from an allocated slot.
    u8* m_allocated;
    u32 m_dbgCount = 0;
};

// A pool of records of type T, constructed on Alloc and destroyed on Release.
template <class T, int Enumerable>
class Pool {
public:
    Pool(Scope& scope, u32 size) : m_pool(scope, size), m_data(scope.Alloc<T>(m_pool.Capacity())) {}
    // A new record (a copy of value), or null when full.
    T* Alloc(const T& value = T()) {
        const s32 i = m_pool.Alloc();
        if (i < 0) return nullptr;
        return new (m_data + i) T(value);
    }
    void Release(T* record) {
        const s32 i = Index(record);
        if (i < 0 || !m_pool.Dbg_ValidateIndex(u32(i))) return;
        record->~T();
        m_pool.Release(i);
    }
    // The slot of a record of this pool; -1 (reported) for any other pointer.
    s32 Index(const T* record) const {
        if (!tqVerifyMsg(record >= m_data && record < m_data + m_pool.Capacity(),
                         "&object >= m_data && &object < m_data+m_pool.Capacity()"))
            return -1;
        return s32(record - m_data);
    }
    // The record of a 1-based id; a zeroed dead record when the id names none.
    T& operator[](u32 id) {
        if (!tqVerifyMsg(id != 0, "i != 0") || !m_pool.Dbg_ValidateIndex(id - 1)) return Dead();
        return m_data[id - 1];
    }
    bool IsValidId(u32 id) const { return m_pool.IsIndexValid(id - 1); }

    PoolBase<Enumerable>& Slots() { return m_pool; }
    const PoolBase<Enumerable>& Slots() const { return m_pool; }

    // Per thread, so lookups that fail at once on several threads share nothing.
    static T& Dead() {
        thread_local T dead{};
        dead = T();
        return dead;
    }

private:
    PoolBase<Enumerable> m_pool;
    T* m_data;
};

// An enumerable record pool whose Alloc and Release hold its own lock; the
// device's texture and buffer pools.
template <class T>
class RecordPool : public Pool<T, 1> {
public:
    using Pool<T, 1>::Pool;
    ~RecordPool() { tqAssert(!m_lock.dbg_IsLocked()); }

    // Filled under the lock, so a walk of the used records never sees it half made.
    T* Alloc(const T& value = T()) {
        FutexLock lock(m_lock);
        return Pool<T, 1>::Alloc(value);
    }
    void Release(T* record) {
        FutexLock lock(m_lock);
        Pool<T, 1>::Release(record);
    }
    // Moves the record of id out and releases its slot, in one step under the
    // lock, so of two releases of one id only one gets the record. False when
    // id names no record (not reported: the caller says what was wrong).
    bool Take(u32 id, T* out) {
        FutexLock lock(m_lock);
        if (!this->IsValidId(id)) return false;
        T& record = (*this)[id];
        *out = static_cast<T&&>(record);
        Pool<T, 1>::Release(&record);
        return true;
    }
    // f(id, record) for every allocated record, newest first, under the lock.
    template <class F>
    void ForEachUsed(F&& f) {
        FutexLock lock(m_lock);
        for (s32 i = this->Slots().First(); i >= 0; i = this->Slots().Next(i)) f(u32(i) + 1, (*this)[u32(i) + 1]);
    }
    u32 Count() const {
        FutexLock lock(m_lock);
        return this->Slots().Count();
    }

private:
    mutable Futex m_lock;
};

// Ids of records owned elsewhere: the slot holds a T (a pointer). The entries
// are made up front, so lookups from other threads never see them move.
template <class T>
class LockedPool {
public:
    static constexpr u32 kMaxIds = 0x7FFF;

    LockedPool(Scope& scope, u32 size = kMaxIds)
        : m_pool(scope, size <= kMaxIds ? size : kMaxIds), m_entries(scope.New<T[]>(m_pool.Capacity())) {}
    ~LockedPool() { tqAssert(!m_lock.dbg_IsLocked()); }

    // A new 1-based id (always below 0x8000), 0 when full.
    u32 Alloc(bool helpThePool = true) {
        FutexLock lock(m_lock, helpThePool);
        const s32 idx = m_pool.Alloc();
        return idx < 0 ? 0 : u32(idx) + 1;
    }
    // Stores entry under a new id.
    u32 Alloc(T entry) {
        const u32 id = Alloc();
        if (id) m_entries[id - 1] = entry;
        return id;
    }
    void Release(u32 id) {
        if (!tqVerifyMsg(id != 0, "id != 0")) return;
        FutexLock lock(m_lock);
        m_pool.Release(s32(id - 1));
    }
    // Releases id and gives its entry, in one step under the lock; false (not
    // reported) when id names no entry, so a second release gets nothing.
    bool Take(u32 id, T* entry) {
        FutexLock lock(m_lock);
        if (id == 0 || !m_pool.IsIndexValid(id - 1)) return false;
        *entry = m_entries[id - 1];
        m_pool.Release(s32(id - 1));
        return true;
    }
    // Stores entry under a live id and gives the one it held, in one step
    // under the lock; false (not reported) when id names no entry.
    bool Replace(u32 id, T entry, T* old) {
        FutexLock lock(m_lock);
        if (id == 0 || !m_pool.IsIndexValid(id - 1)) return false;
        *old = m_entries[id - 1];
        m_entries[id - 1] = entry;
        return true;
    }
    // No lock: the owner of an id does not release it while others use it.
    T& operator[](u32 id) {
        if (!tqVerifyMsg(id != 0 && m_pool.IsIndexValid(id - 1), "m_pool.IsIndexValid(id - 1)")) {
            thread_local T dead{};
            dead = T();
            return dead;
        }
        return m_entries[id - 1];
    }
    bool IsValidId(u32 id) const { return id != 0 && m_pool.IsIndexValid(id - 1); }
    u32 Capacity() const { return m_pool.Capacity(); }
    u32 Count() const {
        FutexLock lock(m_lock);
        return m_pool.Count();
    }

private:
    PoolBase<0> m_pool;
    T* m_entries;
    mutable Futex m_lock;
};

}  // namespace gx
}  // namespace tavik
