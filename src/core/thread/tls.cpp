/*
 * Hands out thread-local slots, with TlsSlotBase claiming its own through an atomic index shared
 * by the threads.
 */
#include "tavik/core/thread/tls.h"

#include "core/os/os_thread.h"

namespace tavik {

u32 TlsAlloc(void (*onThreadExit)(void*)) {
    const u32 index = os::TlsAlloc(onThreadExit);
    tqAssertMsg(index != os::kInvalidTlsSlot, "index != ((DWORD)0xFFFFFFFF)");
    return index;
}

void TlsFree(u32 index) {
    const bool ok = os::TlsFree(index);
    tqAssertMsg(ok, "ok");
}

namespace internal {

u32 TlsSlotBase::Allocate() const {
    if (m_index == kReleased) return kInvalidTlsIndex;
    const u32 index = TlsAlloc(m_onThreadExit);
    // The index is kept as a signed int whose negative values mean no slot, so a larger one can't
    // be stored.
    if (index == kInvalidTlsIndex || index > 0x7FFFFFFFu) return kInvalidTlsIndex;
    // Two first users may race: the loser gives its slot back.
    if (!m_index.SetIfEqual(static_cast<int>(index), kUnallocated)) TlsFree(index);
    // Read again, as it may be the winner's index rather than ours.
    const int i = m_index;
    return i >= 0 ? static_cast<u32>(i) : kInvalidTlsIndex;
}

void* TlsSlotBase::Get() const {
    const u32 i = Index();
    return i == kInvalidTlsIndex ? nullptr : os::TlsGetValue(i);
}

void TlsSlotBase::Set(void* value) const {
    const u32 i = Index();
    if (i != kInvalidTlsIndex) os::TlsSetValue(i, value);
}

TlsSlotBase::~TlsSlotBase() {
    // Marked released first, so that Allocate refuses a new slot from here on.
    const int i = m_index.Swap(kReleased);
    if (i >= 0) TlsFree(static_cast<u32>(i));
}

}  // namespace internal
}  // namespace tavik
