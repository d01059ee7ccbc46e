#include "tarvel-api/api/tarvel_api_impl.h"

#include <cstring>
#include <utility>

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
    rde::vector<Callback> batch;
    {
        // A pool worker that waits here runs jobs meanwhile: the producer may
        // be one of them.
        FutexLock lock(m_queueLock, true);
        batch.swap(m_queue);
    }
    // Outside the lock, so a callback may call any export; what it queues
    // waits for the next Poll. After a callback that shut the object down
    // the rest go unrun, as at any shutdown.
    ++m_pollDepth;
    u32 ran = 0;
    while (ran < batch.size() && !m_closing) batch[ran++]();
    --m_pollDepth;
    return static_cast<s32>(ran);
}

void TarvelApiImpl::QueueCallback(Callback callback) {
    if (!tqVerifyMsg(callback, "callback")) return;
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
