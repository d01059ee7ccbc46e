// Requests performed as pool jobs. The done flag is the handshake: the job
// writes attempts, result and response and only then sets it; the owner
// reads nothing of those before it saw the flag set.
#include <cstring>
#include <new>

#include "tavik/core/assert.h"
#include "tavik/core/heap_object.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/web/curl_api.h"

namespace tavik {

namespace {

constexpr u64 kInitialResponseCapacity = 16384;

}  // namespace

const s32 CurlQueueFullCode = -2;

AsyncCurlHandle::AsyncCurlHandle(const char* url) : CurlHandle(false), m_url(url ? url : "") {
    m_response.SetCapacity(kInitialResponseCapacity);
    m_response.Clear();
}

AsyncCurlHandle::~AsyncCurlHandle() { WaitUntilDone(); }

void AsyncCurlHandle::Queue(JobPool& pool, void (*run)(void*, internal::ThreadId*)) {
    ++m_starts;
    // A full queue fails the request rather than perform it on this thread:
    // the owner may be the game's frame.
    if (!pool.TryPushJob(JobPool::Job{run, this})) Finish(CurlQueueFullCode);
}

void AsyncCurlHandle::WaitUntilDone() {
    // A handle that was never queued has nothing to wait for.
    if (m_starts == 0 || m_done != 0) return;
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (m_done == 0) wait.Wait();
}

void AsyncCurlHandle::Rearm() {
    if (m_starts != 0) {
        tqPROFILE_ZONE("Yield");
        BusyWait<0> wait(GetCurrentThreadInfo());
        while (!m_done.SetIfEqual(0, 1)) wait.Wait();
    }
    m_response.Clear();
}

void AsyncCurlHandle::Finish(s32 result) {
    ++m_attempts;
    m_result = result;
    m_done.Swap(1);
}

AsyncGetHandle::AsyncGetHandle(const char* url, CurlHeaders headers) : AsyncCurlHandle(url) {
    for (const char* line : headers)
        if (line) m_headers.push_back(rde::string(line));
}

AsyncGetHandle* AsyncGetHandle::Create(const char* url, CurlHeaders headers) {
    return HeapNew<AsyncGetHandle>(url, headers);
}

void AsyncGetHandle::Destroy(AsyncGetHandle* handle) { HeapDelete(handle); }

void AsyncGetHandle::Start(JobPool& pool) { Queue(pool, &Run); }

void AsyncGetHandle::Retry(JobPool& pool) {
    Rearm();
    Start(pool);
}

void AsyncGetHandle::Run(void* data, internal::ThreadId*) {
    auto* self = static_cast<AsyncGetHandle*>(data);
    rde::vector<const char*> lines;
    lines.reserve(self->m_headers.size());
    for (const rde::string& line : self->m_headers) lines.push_back(line.c_str());
    const s32 result = self->Get(self->m_response, self->m_url.c_str(), CurlHeaders(lines.data(), lines.size()));
    self->Finish(result);
}

AsyncPostHandle::AsyncPostHandle(JobPool& pool, const void* body, u32 size, const char* url, ContentType type)
    : AsyncCurlHandle(url), m_contentType(type) {
    if (size && body && m_body.SetCapacity(size)) {
        memcpy(m_body.Begin(), body, size);
        m_body.m_size = size;
    }
    Start(pool);
}

AsyncPostHandle::~AsyncPostHandle() { WaitUntilDone(); }

AsyncPostHandle* AsyncPostHandle::Create(JobPool& pool, const void* body, u32 size, const char* url, ContentType type) {
    return HeapNew<AsyncPostHandle>(pool, body, size, url, type);
}

void AsyncPostHandle::Destroy(AsyncPostHandle* handle) { HeapDelete(handle); }

void AsyncPostHandle::Start(JobPool& pool) { Queue(pool, &Run); }

void AsyncPostHandle::Retry(JobPool& pool) {
    Rearm();
    Start(pool);
}

void AsyncPostHandle::Run(void* data, internal::ThreadId*) {
    auto* self = static_cast<AsyncPostHandle*>(data);
    const s32 result = self->Post(self->m_response, self->m_body.Begin(), u32(self->m_body.Size()), self->m_url.c_str(),
                                  self->m_contentType);
    self->Finish(result);
}

}  // namespace tavik
