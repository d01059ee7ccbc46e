/*
 * Times nested samples per thread and keeps recent log lines in one global instance. Begin pushes
 * a sample on the calling thread's own stack and End pops it, so samples need no lock; log lines
 * are shared and go through the instance's lock. The rmt_state functions read back the calling
 * thread's samples and the instance's log.
 */
#include "remotery/remotery.h"

#include <atomic>
#include <cstring>
#include <new>

#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/futex.h"

using namespace tavik;
using namespace rmt_state;

struct Remotery {
    rmtSettings settings;  // copied at creation
    // Guards the three log fields below.
    Futex logLock;
    // Slot of the oldest line; the logCount lines held follow from it, wrapping at kLogLines.
    u32 logFirst = 0;
    u32 logCount = 0;
    char log[kLogLines][kLogLineMax + 1];
};

namespace {

constinit rmtSettings s_settings = {
    0x4597, RMT_FALSE, RMT_FALSE, 4, 128 * 1024, 1000, nullptr, nullptr,
};
constinit std::atomic<Remotery*> s_instance{nullptr};

struct ThreadSamples {
    char name[kThreadNameMax + 1];
    u32 depth;
    // Begins beyond the stack's depth, so that their ends still match.
    u32 overflow;
    u64 completed;
    bool hasLast;
    Sample last;
    Sample open[kMaxSampleDepth];
};
constinit thread_local ThreadSamples t_samples{};

// The processor's time-stamp counter: a system clock read would cost more
// than the rest of a zone.
u64 NowTicks() { return __builtin_ia32_rdtsc(); }

// Writes at most max characters and then the terminator, so `out` needs max + 1 bytes. Null text
// gives an empty string.
void CopyTruncated(char* out, const char* text, u32 max) {
    u32 n = 0;
    if (text)
        for (; n < max && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

}  // namespace

rmtSettings* rmt_Settings(void) { return &s_settings; }

rmtError rmt_CreateGlobalInstance(Remotery** remotery) {
    if (!remotery) return RMT_ERROR_INVALID_INPUT;
    *remotery = nullptr;
    // Copied into the instance below, so later changes through rmt_Settings do not reach an
    // instance that exists.
    const rmtSettings& s = s_settings;
    if (s.port == 0 || s.messageQueueSizeInBytes == 0 || s.maxNbMessagesPerUpdate == 0) return RMT_ERROR_INVALID_INPUT;
    if (s_instance.load()) return RMT_ERROR_RESOURCE_CREATE_FAIL;

    void* block = AlignedMalloc(sizeof(Remotery), alignof(Remotery), DevFeaturesTag());
    if (!block) return RMT_ERROR_MALLOC_FAIL;
    auto* rmt = new (block) Remotery();
    rmt->settings = s;
    Remotery* expected = nullptr;
    // The earlier test only spares an allocation. When two threads create at once this exchange
    // decides, and the loser frees its own block.
    if (!s_instance.compare_exchange_strong(expected, rmt)) {
        rmt->~Remotery();
        AlignedFree(block);
        return RMT_ERROR_RESOURCE_CREATE_FAIL;
    }
    *remotery = rmt;
    return RMT_ERROR_NONE;
}

// The log and its lock lie in the block freed here, so no other thread may be using them during
// the call.
void rmt_DestroyGlobalInstance(Remotery* remotery) {
    if (!remotery) return;
    Remotery* expected = remotery;
    s_instance.compare_exchange_strong(expected, nullptr);
    remotery->~Remotery();
    AlignedFree(remotery);
}

Remotery* rmt_GetGlobalInstance(void) { return s_instance.load(); }

void _rmt_SetCurrentThreadName(rmtPStr thread_name) { CopyTruncated(t_samples.name, thread_name, kThreadNameMax); }

void _rmt_LogText(rmtPStr text) {
    Remotery* rmt = s_instance.load();
    if (!rmt || !text) return;
    FutexLock lock(rmt->logLock);
    u32 slot;
    if (rmt->logCount < kLogLines) {
        slot = (rmt->logFirst + rmt->logCount++) % kLogLines;
    } else {
        // When full, the oldest line is overwritten and the next becomes the oldest: with logFirst
        // 0 the text goes to slot 0 and logFirst becomes 1.
        slot = rmt->logFirst;
        rmt->logFirst = (rmt->logFirst + 1) % kLogLines;
    }
    CopyTruncated(rmt->log[slot], text, kLogLineMax);
}

void _rmt_BeginCPUSample(rmtPStr name, rmtU32 flags, rmtU32* hash_cache) {
    (void)flags;
    if (!s_instance.load() || !name) return;
    ThreadSamples& t = t_samples;
    if (t.depth == kMaxSampleDepth) {
        ++t.overflow;
        return;
    }
    rmtU32 hash = 0;
    if (hash_cache) {
        // Call sites may be shared by threads that fill the word at once.
        std::atomic_ref<rmtU32> cache(*hash_cache);
        hash = cache.load();
        if (hash == 0) {
            hash = Fnv32a(name);
            // 0 marks an empty cache, so a hash of 0 becomes 1. Threads that race here store the
            // same value for the same name.
            if (hash == 0) hash = 1;
            cache.store(hash);
        }
    } else {
        hash = Fnv32a(name);
    }
    Sample& s = t.open[t.depth];
    // Only the pointer is kept, so the text must outlive the sample and its copy in `last`.
    s.name = name;
    s.hash = hash;
    s.depth = t.depth;
    // Read late, so that the hashing is not timed.
    s.beginTicks = NowTicks();
    s.endTicks = 0;
    ++t.depth;
}

// Does not ask for the instance, so a sample left open when it was destroyed can still be closed.
void _rmt_EndCPUSample(void) {
    ThreadSamples& t = t_samples;
    if (t.overflow) {
        --t.overflow;
        return;
    }
    // Nothing open: the sample began before the instance existed.
    if (t.depth == 0) return;
    Sample& s = t.open[--t.depth];
    s.endTicks = NowTicks();
    // Copied, as the next begin reuses the slot.
    t.last = s;
    t.hasLast = true;
    ++t.completed;
}

namespace rmt_state {

const char* CurrentThreadName() { return t_samples.name; }
// Counts overflowed begins too, so it can exceed the depths OpenSample can return.
rmtU32 OpenSampleDepth() { return t_samples.depth + t_samples.overflow; }
rmtU64 CompletedSampleCount() { return t_samples.completed; }

bool LastSample(Sample* out) {
    if (!out || !t_samples.hasLast) return false;
    *out = t_samples.last;
    return true;
}

bool OpenSample(rmtU32 depth, Sample* out) {
    if (!out || depth >= t_samples.depth) return false;
    *out = t_samples.open[depth];
    return true;
}

u32 LogLineCount() {
    Remotery* rmt = s_instance.load();
    if (!rmt) return 0;
    FutexLock lock(rmt->logLock);
    return rmt->logCount;
}

// Index 0 is the oldest line held. On failure `out` is an empty string.
bool LogLine(u32 index, char (&out)[kLogLineMax + 1]) {
    out[0] = 0;
    Remotery* rmt = s_instance.load();
    if (!rmt) return false;
    FutexLock lock(rmt->logLock);
    if (index >= rmt->logCount) return false;
    memcpy(out, rmt->log[(rmt->logFirst + index) % kLogLines], kLogLineMax + 1);
    return true;
}

}  // namespace rmt_state
