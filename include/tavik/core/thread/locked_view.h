#pragma once
// A view handed over together with the Futex that guards what it points at.
// The exporting task takes the lock, the view keeps it, and whoever ends the
// view (often another thread, a frame later) releases it. Move-only: two
// holders of one lock would release it twice.
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

template <class T>
class LockedView {
public:
    LockedView() = default;
    // The caller already holds lock. A lock found free is not taken over,
    // so ending the view can never release somebody else's lock.
    LockedView(const T& view, Futex& lock) : m_view(view), m_lock(&lock) {
        m_held = tqVerifyMsg(lock.dbg_IsLocked() == true, "lock.dbg_IsLocked() == true");
    }
    ~LockedView() { Release(); }

    LockedView(LockedView&& o) noexcept : m_view(std::move(o.m_view)), m_lock(o.m_lock), m_held(o.m_held) {
        o.m_held = false;
    }
    // Releases the lock this view still holds before taking the other's.
    LockedView& operator=(LockedView&& o) noexcept {
        if (this != &o) {
            Release();
            m_view = std::move(o.m_view);
            m_lock = o.m_lock;
            m_held = o.m_held;
            o.m_held = false;
        }
        return *this;
    }
    LockedView(const LockedView&) = delete;
    LockedView& operator=(const LockedView&) = delete;

    const T& Get() const { return m_view; }
    bool IsLocked() const { return m_held; }
    // Whether this view holds lock: a hook running twice in one frame finds
    // the lock it took with this frame's view, not free.
    bool Holds(const Futex& lock) const { return m_held && m_lock == &lock; }
    // Gives up the held flag without unlocking: the next view of the same
    // lock takes the lock over.
    void Disown() { m_held = false; }

    // Unlocks when held; the view itself stays readable.
    void Release() {
        if (!m_held) return;
        m_held = false;
        m_lock->Unlock();
    }

private:
    T m_view{};
    Futex* m_lock = nullptr;
    bool m_held = false;
};

}  // namespace tavik
