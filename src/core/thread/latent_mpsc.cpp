/*
 * Hands elements from pool workers to a consumer two frames later. Each worker owns a ring of
 * queues, and a push in frame N picks the worker's own queue for N + 2. A pop in frame N looks
 * through the workers' queues for N and takes the first that holds something.
 */
#include "tavik/core/thread/latent_mpsc.h"

namespace tavik {

namespace {
// Works for any a but 0: 13 rounded up to 8 is 20 / 8 * 8 = 16.
u64 RoundUp(u64 v, u64 a) { return (v + a - 1) / a * a; }
}  // namespace

// The size comes from the calling thread's record, so a pipe has to be built on a pool worker.
s32 BaseLatentPipe::PoolSize() {
    internal::ThreadId* t = internal::_tq_thread_id;
    if (!tqVerifyMsg(t, "static_cast<internal::ThreadId*>(internal::_tq_thread_id)")) return 0;
    return t->poolSize;
}

BaseLatentPipe::BaseLatentPipe(Scope& scope, u32 capacity, u32 elementSize, u32 elementAlign, const TaskLoop& loop)
    : m_capacity(capacity), m_loop(&loop), m_elementSize(elementSize) {
    // Four queues per worker only keep producers and the consumer apart when
    // frames overlap by at most one.
    tqAssertMsg(loop.Frames() <= ConcurrentFrames::TwoFrames, "frames <= ConcurrentFrames::TwoFrames");
    // Header and elements share one block, so the stride takes the stricter alignment: an offset
    // of 16 plus 10 elements of 12 bytes is 136, rounded up to 144 for an alignment of 16.
    const u64 align = elementAlign > alignof(Queue) ? elementAlign : alignof(Queue);
    m_elementOffset = static_cast<u32>(RoundUp(sizeof(Queue), elementAlign));
    m_queueStride = RoundUp(m_elementOffset + static_cast<u64>(capacity) * elementSize, align);
    const s32 poolSize = PoolSize();
    if (poolSize <= 0) return;
    m_workers = static_cast<u8**>(scope.Alloc(sizeof(u8*) * static_cast<u64>(poolSize), alignof(u8*)));
    const u64 perWorker = m_queueStride * kFrameSlots;
    u8* queues = static_cast<u8*>(
        scope.Alloc(perWorker * static_cast<u64>(poolSize), static_cast<u32>(align < 16 ? 16 : align)));
    if (!tqVerifyMsg(m_workers && queues, "m_data")) return;
    for (s32 w = 0; w < poolSize; ++w) {
        m_workers[w] = queues + perWorker * static_cast<u64>(w);
        for (u32 f = 0; f < kFrameSlots; ++f) reinterpret_cast<Queue*>(m_workers[w] + m_queueStride * f)->count = 0;
    }
    // Stored last, since GetTailQueue checks it before it touches m_workers.
    m_poolSize = poolSize;
}

BaseLatentPipe::Queue* BaseLatentPipe::GetTailQueue(s32 worker, u32 frame) {
    internal::ThreadId* t = internal::_tq_thread_id;
    tqAssertMsg(t && worker < t->poolSize, "thread < internal::_tq_thread_id->poolSize");
    if (!tqVerifyMsg(worker >= 0 && worker < m_poolSize, "thread < m_poolSize")) return nullptr;
    return reinterpret_cast<Queue*>(m_workers[worker] + m_queueStride * (frame & (kFrameSlots - 1)));
}

BaseLatentPipe::Queue* BaseLatentPipe::PushQueue() {
    internal::ThreadId* t = internal::_tq_thread_id;
    if (!tqVerifyMsg(t, "static_cast<internal::ThreadId*>(internal::_tq_thread_id)")) return nullptr;
    // (N - 2) mod 4, kept non-negative in frames 0 and 1.
    return GetTailQueue(t->index, m_loop->WorkerFrame(t->index) + kLatency);
}

BaseLatentPipe::Queue* BaseLatentPipe::PopQueue() {
    internal::ThreadId* t = internal::_tq_thread_id;
    if (!tqVerifyMsg(t, "static_cast<internal::ThreadId*>(internal::_tq_thread_id)")) return nullptr;
    // A consumer in frame 5 reads slot 1, while producers in frames 4 to 6 write slots 2, 3 and 0.
    const u32 frame = m_loop->WorkerFrame(t->index);
    for (s32 w = 0; w < m_poolSize; ++w) {
        Queue* queue = GetTailQueue(w, frame);
        // The same queue comes back until its count drops to 0.
        if (queue && queue->count) return queue;
    }
    return nullptr;
}

}  // namespace tavik
