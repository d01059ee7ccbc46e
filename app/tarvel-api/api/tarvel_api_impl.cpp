#include "tarvel-api/api/tarvel_api_impl.h"

#include <cstring>
#include <utility>

#include "core/os/os_thread.h"
#include "tavik/core/assert.h"

namespace tavik {

bool TarvelApiImpl::NameLess::operator()(const rde::string& a, const rde::string& b) const {
    return strcmp(a.c_str(), b.c_str()) < 0;
}

TarvelApiImpl::TarvelApiImpl(u32 flags, const TarvelApiCallbacks* config) : m_flags(flags), m_config(config) {}

TarvelApiImpl::~TarvelApiImpl() {
    // Queued callables go unrun; a producer still holding the lock would
    // mean the derived part left a job running.
    m_boards.clear();
    m_queue.clear();
    tqAssertMsg(!m_queueLock.dbg_IsLocked(), "queue lock free");
}

s32 TarvelApiImpl::Poll() {
    // A pool worker that waits here runs jobs meanwhile: the producer may be
    // one of them.
    m_queueLock.Lock(true);
    const s32 count = static_cast<s32>(m_queue.size());
    if (count == 0) {
        m_queueLock.Unlock();
        return 0;
    }
    rde::vector<Callback> batch(std::move(m_queue));
    m_pollingThread = s32(os::CurrentThreadId());
    for (u32 i = 0; i < batch.size(); ++i) batch[i]();
    m_pollingThread = 0;
    batch.clear();
    for (Callback& later : m_queuedWhilePolling) m_queue.push_back(std::move(later));
    m_queuedWhilePolling.clear();
    m_queueLock.Unlock();
    return count;
}

void TarvelApiImpl::QueueCallback(Callback callback) {
    if (!tqVerifyMsg(callback, "callback")) return;
    if (m_pollingThread == s32(os::CurrentThreadId())) {
        m_queuedWhilePolling.push_back(std::move(callback));
        return;
    }
    FutexLock lock(m_queueLock);
    m_queue.push_back(std::move(callback));
}

TarvelApiImpl::Leaderboard& TarvelApiImpl::BoardRecord(const char* name) {
    rde::string key(name ? name : "");
    auto found = m_boards.find(key);
    if (found != m_boards.end()) return found->second;
    auto made = m_boards.try_emplace(key);
    made.first->second.name = key;
    return made.first->second;
}

}  // namespace tavik
