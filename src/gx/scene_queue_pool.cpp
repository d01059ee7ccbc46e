/*
 * Hands out sets of queues for the life of a scope and takes them back for reuse. Lease picks or
 * grows a set under the lock and places a Held in the scope, whose destructor calls Return. Return
 * and Release both test, under the same lock, whether the pool is released and without leases, so
 * exactly one of them deletes it.
 */
#include "gx/scene_collect.h"

namespace tavik::gx {

rde::vector<DrawItemKey>* SceneQueuePool::Lease(Scope& scope, u32 numQueues) {
    if (!numQueues) return nullptr;
    u32 chosen = ~0u;
    rde::vector<DrawItemKey>* queues = nullptr;
    {
        FutexLock lock(m_lock);
        // The smallest free set that fits; else a free one grown, else a new one.
        u32 spare = ~0u;
        // With free sets of 4 and 8, a request for 3 takes the 4; a request for 10 regrows the
        // last free one.
        for (u32 i = 0; i < m_sets.size(); ++i) {
            const Set& s = m_sets[i];
            if (s.leased) continue;
            if (s.count >= numQueues && (chosen == ~0u || s.count < m_sets[chosen].count)) chosen = i;
            if (s.count < numQueues) spare = i;
        }
        if (chosen == ~0u) {
            if (spare == ~0u) {
                spare = m_sets.size();
                m_sets.push_back(Set{});
            }
            Set& s = m_sets[spare];
            delete[] s.queues;
            s.queues = new rde::vector<DrawItemKey>[numQueues];
            s.count = numQueues;
            chosen = spare;
        }
        m_sets[chosen].leased = true;
        // Copied under the lock, since another Lease may push to m_sets and move its elements; the
        // queue array itself stays put.
        queues = m_sets[chosen].queues;
        ++m_leased;
    }
    for (u32 i = 0; i < numQueues; ++i) queues[i].clear();
    scope.New<Held>(this, chosen);
    return queues;
}

void SceneQueuePool::Return(u32 set) {
    // Carried out of the locked block because m_lock is a member: deleting inside would unlock
    // freed memory.
    bool last = false;
    {
        FutexLock lock(m_lock);
        if (!tqVerify(set < m_sets.size() && m_sets[set].leased)) return;
        m_sets[set].leased = false;
        --m_leased;
        last = m_released && m_leased == 0;
    }
    if (last) delete this;
}

void SceneQueuePool::Release() {
    bool free = false;
    {
        FutexLock lock(m_lock);
        m_released = true;
        free = m_leased == 0;
    }
    if (free) delete this;
}

SceneQueuePool::~SceneQueuePool() {
    for (Set& s : m_sets) delete[] s.queues;
}

}  // namespace tavik::gx
