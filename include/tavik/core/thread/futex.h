#pragma once
// One-word spin lock with no OS object and no owner: any thread may release
// it. Waiting climbs the BusyWait ladder; with helpThePool a pool worker runs
// its pool's jobs meanwhile. Not recursive.
#include "tavik/core/thread/atomic.h"

namespace tavik {

class Futex {
public:
    constexpr Futex() = default;
    ~Futex();
    Futex(const Futex&) = delete;
    Futex& operator=(const Futex&) = delete;

    bool TryLock();
    void Lock(bool helpThePool = false);
    void Unlock();
    bool dbg_IsLocked() const { return m_value == 1; }

private:
    Atomic m_value{0};
};

class FutexLock {
public:
    explicit FutexLock(Futex& f, bool helpThePool = false) : m_futex(f) { m_futex.Lock(helpThePool); }
    ~FutexLock() { m_futex.Unlock(); }
    FutexLock(const FutexLock&) = delete;
    FutexLock& operator=(const FutexLock&) = delete;

private:
    Futex& m_futex;
};

// Adopts a lock taken elsewhere (on another thread, perhaps) and releases it
// on every way out of the scope.
template <class Lock>
class ScopeUnlock {
public:
    explicit ScopeUnlock(Lock& lock) : m_lock(lock) { tqAssertMsg(m_lock.dbg_IsLocked(), "mutex.dbg_IsLocked()"); }
    ~ScopeUnlock() { m_lock.Unlock(); }
    ScopeUnlock(const ScopeUnlock&) = delete;
    ScopeUnlock& operator=(const ScopeUnlock&) = delete;

private:
    Lock& m_lock;
};

}  // namespace tavik
