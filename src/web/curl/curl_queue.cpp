/*
 * Runs asynchronous GET and POST requests on a job pool and reports their outcome through
 * callbacks. Get and Post store a started request beside its callback, and nothing is reported
 * until Poll finds the handle done. Poll restarts failures while attempts remain, then calls back
 * and destroys the handle. The destructor reports requests that still run as timed out and passes
 * their handles to the leaked list instead of destroying them.
 */
#include "tavik/core/assert.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/web/curl_api.h"

namespace tavik {

namespace {

constexpr u32 kMaxAttempts = 3;

void DestroyHandle(AsyncGetHandle* handle) { AsyncGetHandle::Destroy(handle); }
void DestroyHandle(AsyncPostHandle* handle) { AsyncPostHandle::Destroy(handle); }

}  // namespace

void CurlQueue::Get(const char* url, Callback callback, void* userData) {
    AsyncGetHandle* handle = AsyncGetHandle::Create(url);
    handle->Start(*m_pool);
    m_gets.emplace_back(callback, userData, handle, kMaxAttempts);
}

void CurlQueue::Post(const void* body, u32 size, const char* url, Callback callback, void* userData) {
    AsyncPostHandle* handle = AsyncPostHandle::Create(*m_pool, body, size, url, ContentType::Json);
    m_posts.emplace_back(callback, userData, handle, kMaxAttempts);
}

template <class H>
void CurlQueue::Poll(rde::vector<Item<H>>& list, bool retry) {
    for (u32 i = 0; i < list.size();) {
        Item<H>& item = list[i];
        H* handle = item.handle.Get();
        ReallocBuffer* response = nullptr;
        s32 result = 0;
        u32 attempts = 0;
        if (tqVerifyMsg(handle, "i.handle")) {
            if (!handle->IsDone()) {
                ++i;
                continue;
            }
            result = handle->GetResult();
            attempts = handle->GetAttempts();
            response = &handle->GetResponse();
            // A failure with attempts at 2 is restarted and keeps its slot; at 3 it is reported.
            if (retry && result != 0 && attempts < item.maxAttempts) {
                handle->Retry(*m_pool);
                ++i;
                continue;
            }
        }
        // The response comes from the handle, so the callback must run before the handle is
        // destroyed.
        if (item.callback) item.callback(response, result, attempts, item.userData);
        item.handle = nullptr;
        DestroyHandle(handle);
        // The last item moves into slot i, so i stays put and that item is examined next.
        list.erase_unordered(list.begin() + i);
    }
}

template void CurlQueue::Poll(rde::vector<Item<AsyncGetHandle>>& list, bool retry);
template void CurlQueue::Poll(rde::vector<Item<AsyncPostHandle>>& list, bool retry);

namespace {

template <class H>
void Abandon(CurlQueue& queue, rde::vector<CurlQueue::Item<H>>& list) {
    // Requests already done get their real result here, failed or not, which leaves only running
    // ones for the timeout below.
    queue.Poll(list, false);
    for (CurlQueue::Item<H>& item : list) {
        H* handle = item.handle.Get();
        if (item.callback) item.callback(nullptr, CurlTimeoutCode, handle ? handle->AttemptsSoFar() : 0, item.userData);
        item.handle = nullptr;
        LeakCurlHandleGlobalHeap(handle);
    }
    list.clear();
}

}  // namespace

CurlQueue::~CurlQueue() {
    Abandon(*this, m_posts);
    Abandon(*this, m_gets);
    m_posts = rde::vector<Item<AsyncPostHandle>>();
    m_gets = rde::vector<Item<AsyncGetHandle>>();
}

}  // namespace tavik
