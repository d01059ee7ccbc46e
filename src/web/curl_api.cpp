#include "tavik/web/curl_api.h"

#include <curl/curl.h>

#include <new>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/process_order.h"
#include "tavik/core/thread/busy_wait.h"
#include "web/curl/winhttp_owner.h"

namespace tavik {

constinit LogSwitch g_curlLog{"Curl"};
const s32 CurlTimeoutCode = -1;

constinit LeakedAsyncHandles* s_leakedAsyncHandles = nullptr;
// Ends after every user of the library: its destructor checks it is free.
tqPROCESS_STAGE(WebOwner) constinit Futex s_leakedAsyncHandlesLock;

void CurlApiUser::Initialize() {
    // libcurl counts its own references, so only the matching last cleanup
    // releases it; a failure shows in every later request's result.
    InitCurlWithWipingAllocator();
    WinHttpOwner::Init();
    tqAssertMsg(s_leakedAsyncHandlesLock.dbg_IsLocked() == 0, "s_leakedAsyncHandlesLock.dbg_IsLocked() == 0");
    void* block = AlignedMalloc(sizeof(LeakedAsyncHandles), alignof(LeakedAsyncHandles), GlobalHeapTag());
    s_leakedAsyncHandles = new (block) LeakedAsyncHandles();
}

void CurlApiUser::Shutdown() {
    tqAssertMsg(s_leakedAsyncHandlesLock.dbg_IsLocked() == 0, "s_leakedAsyncHandlesLock.dbg_IsLocked() == 0");
    if (LeakedAsyncHandles* leaked = s_leakedAsyncHandles) {
        leaked->Cleanup();
        s_leakedAsyncHandles = nullptr;
        leaked->~LeakedAsyncHandles();
        AlignedFree(leaked);
    }
    curl_global_cleanup();
    WinHttpOwner::Shutdown();
}

namespace {

// Removes the finished handles; a removed slot takes the last element, which
// is looked at next. With wait set, each running handle costs one step of
// the back-off; returns whether any handle still runs.
template <class H>
bool Sweep(rde::vector<H*>& list, BusyWait<0>* wait) {
    bool running = false;
    for (u32 i = 0; i < list.size();) {
        H* handle = list[i];
        if (!tqVerifyMsg(handle, "*it") || handle->IsDone()) {
            list.erase_unordered(list.begin() + i);
            continue;
        }
        running = true;
        if (wait) wait->Wait();
        ++i;
    }
    return running;
}

bool LibraryIsInitialised() { return GlobalInitializer<CurlApiUser>::count != 0; }

template <class H>
void Leak(H* handle, rde::vector<H*> LeakedAsyncHandles::*list) {
    if (!handle) return;
    tqAssertMsg(LibraryIsInitialised(), "GlobalInitializer<CurlApiUser>::Dbg_IsInitialized()");
    // Without the lists the handle is still never freed: its request runs on.
    if (!tqVerifyMsg(s_leakedAsyncHandles, "s_leakedAsyncHandles")) return;
    FutexLock lock(s_leakedAsyncHandlesLock);
    (s_leakedAsyncHandles->*list).push_back(handle);
}

}  // namespace

void LeakedAsyncHandles::Poll() {
    Sweep(m_posts, nullptr);
    Sweep(m_gets, nullptr);
}

void LeakedAsyncHandles::Cleanup() {
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const bool posts = Sweep(m_posts, &wait);
        const bool gets = Sweep(m_gets, &wait);
        if (!posts && !gets) break;
    }
    m_posts = rde::vector<AsyncPostHandle*>();
    m_gets = rde::vector<AsyncGetHandle*>();
}

void LeakCurlHandleGlobalHeap(AsyncPostHandle* handle) { Leak(handle, &LeakedAsyncHandles::m_posts); }
void LeakCurlHandleGlobalHeap(AsyncGetHandle* handle) { Leak(handle, &LeakedAsyncHandles::m_gets); }

void CollectLeakedCurlHandles() {
    tqAssertMsg(LibraryIsInitialised(), "GlobalInitializer<CurlApiUser>::Dbg_IsInitialized()");
    if (!tqVerifyMsg(s_leakedAsyncHandles, "s_leakedAsyncHandles")) return;
    FutexLock lock(s_leakedAsyncHandlesLock);
    s_leakedAsyncHandles->Poll();
}

}  // namespace tavik
