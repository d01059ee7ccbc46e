#pragma once
// A batch of indices that the calling thread hands out, one at a time, to
// itself and to helpers of its job pool; Run returns once every index ran.
//
// Threads: one caller at a time runs a batch (it owns the fields between
// runs). Helpers are pool jobs that may start long after their batch: they
// take indices only while it is open, and Run closes it and waits for every
// helper inside before it returns, so a late helper finds it closed or
// takes part in the next one. The batch must outlive its helper lists: the
// destructor waits for them.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

struct IndexBatch {
    IndexBatch() = default;
    ~IndexBatch();
    IndexBatch(const IndexBatch&) = delete;
    IndexBatch& operator=(const IndexBatch&) = delete;

    // body(data, i) for every i < count, on this thread and on up to
    // maxHelpers workers of its pool (never more than the pool has besides
    // it). The caller takes no other job meanwhile: it may hold a lock that
    // another job takes.
    void Run(u32 count, u32 maxHelpers, void (*body)(void* data, u32 index), void* data);
    // Until no helper list of this batch is queued or running, helping the
    // calling worker's pool meanwhile.
    void WaitForHelpers() const;

    void (*body)(void* data, u32 index) = nullptr;
    void* data = nullptr;
    u32 count = 0;
    Atomic next{0};     // next index to take
    Atomic done{0};     // indices run
    Atomic open{0};     // helpers may take indices
    Atomic helpers{0};  // workers inside the batch
    Atomic listsInFlight{0};
};

}  // namespace tavik
