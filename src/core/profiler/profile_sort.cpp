#include <utility>

#include "core/profiler/profiler_internal.h"
#include "tavik/core/assert.h"

namespace tavik::internal {

namespace {

using Event = Profiler::Event;

// The field widened with its sign, so -1 becomes the largest key.
template <bool ByTid>
u32 Key(const Event& e) {
    return static_cast<u32>(static_cast<s32>(ByTid ? e.tid : e.pid));
}

template <bool ByTid>
void RadixPass(const Event* src, Event* dst, u32 count, u32 shift) {
    u32 offsets[256] = {};
    for (u32 i = 0; i < count; ++i) ++offsets[(Key<ByTid>(src[i]) >> shift) & 0xFF];
    u32 sum = 0;
    for (u32& o : offsets) {
        const u32 n = o;
        o = sum;
        sum += n;
    }
    for (u32 i = 0; i < count; ++i) dst[offsets[(Key<ByTid>(src[i]) >> shift) & 0xFF]++] = src[i];
}

template <bool ByTid>
void RadixSort(Event*& src, Event*& dst, u32 count) {
    for (u32 shift = 0; shift < 32; shift += 8) {
        RadixPass<ByTid>(src, dst, count, shift);
        std::swap(src, dst);
    }
}

}  // namespace

void SortProfileEvents(Event* buffer, Event* scratch, u32 count) {
    if (count < 2 || !tqVerify(buffer && scratch)) return;
    Event* sorted = buffer;
    Event* other = scratch;
    RadixSort<false>(sorted, other, count);
    RadixSort<true>(sorted, other, count);
    // An even number of passes ends where it began.
    tqAssertMsg(sorted == buffer, "sorted == buffer");
}

void EmitProfileEvents(const Event* events, u32 count, double captureStart, ProfilerOutput::EventFunction emit,
                       void* user) {
    if (!emit || count == 0 || !tqVerify(events)) return;
    const Event* stack[kMaxProfileNesting];
    u32 nestCount = 0;
    auto begin = [&](const Event& e) {
        emit(user, e.tid, e.pid, e.name, e.stampBegin - captureStart, kProfilePhaseBegin);
    };
    auto end = [&](const Event& e) {
        emit(user, e.tid, e.pid, e.name, double(e.stampEnd) - captureStart, kProfilePhaseEnd);
    };

    for (u32 i = 0; i < count; ++i) {
        const Event& e = events[i];
        // A parent that is not on the stack went unrecorded: start a new nesting.
        while (nestCount > 0 && stack[nestCount - 1]->self != e.parent) end(*stack[--nestCount]);
        begin(e);
        const bool hasChild = e.self && i + 1 < count && events[i + 1].parent == e.self;
        // Too deep to nest: end it now; its children then start a new nesting.
        if (hasChild && tqVerifyMsg(nestCount < kMaxProfileNesting, "nestCount < 256")) {
            stack[nestCount++] = &e;
        } else {
            tqAssertMsg(double(e.stampEnd) >= e.stampBegin, "e.stampEnd >= e.stampBegin");
            end(e);
        }
    }
    while (nestCount > 0) {
        const Event& prev = *stack[--nestCount];
        tqAssertMsg(double(prev.stampEnd) >= prev.stampBegin, "prev.stampEnd >= prev.stampBegin");
        end(prev);
    }
}

}  // namespace tavik::internal
