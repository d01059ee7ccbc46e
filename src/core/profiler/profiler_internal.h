#pragma once
// The write-out steps of a capture, apart so that tests can drive them.
#include "tavik/core/profiler.h"

namespace tavik::internal {

// Most nested zones the write-out keeps open at once.
constexpr u32 kMaxProfileNesting = 256;

// Stable sort by tid, and within a tid by pid (-1 after every other value);
// scratch holds count events. Within a track the queue order stays.
void SortProfileEvents(Profiler::Event* buffer, Profiler::Event* scratch, u32 count);

// Reports every event's begin and end in nesting order, with times relative
// to captureStart.
void EmitProfileEvents(const Profiler::Event* events, u32 count, double captureStart,
                       ProfilerOutput::EventFunction emit, void* user);

}  // namespace tavik::internal
