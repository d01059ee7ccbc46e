// FifoMpmc against moodycamel::ConcurrentQueue and boost::lockfree::queue:
// P producers and C consumers move 8-byte items through one queue.
#include <benchmark/benchmark.h>

#include <concurrentqueue.h>

#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/fifo_mpmc.h"

namespace tavik {
namespace {

// Three adapters give the queues one Push/Pop interface that returns false on failure, and BM_Fifo
// runs the same load through whichever it is given. Producers retry until their share is in;
// consumers pop until the shared count reaches the total. One queue serves all iterations of a
// run, and it is empty again after each because the threads are joined only once every item is
// counted.
constexpr u32 kCells = 1024;
constexpr u64 kItems = 1 << 18;

class OurFifo {
public:
    OurFifo()
        : m_block(new u8[kCells * 32 + 4096]),
          m_alloc(m_block.get(), kCells * 32 + 4096),
          m_scope(m_alloc, "bench"),
          m_queue(m_scope, kCells) {}
    bool Push(u64 v) { return m_queue.TryPush(v) != nullptr; }
    bool Pop(u64& v) { return m_queue.TryPop(v); }

private:
    // Declaration order matters: the queue is built from the scope, the scope from the allocator
    // and the allocator from the block, and destruction runs the other way.
    std::unique_ptr<u8[]> m_block;
    StackAlloc m_alloc;
    Scope m_scope;
    FifoMpmc<u64> m_queue;
};

class Moodycamel {
public:
    bool Push(u64 v) { return m_queue.enqueue(v); }
    bool Pop(u64& v) { return m_queue.try_dequeue(v); }

private:
    // kCells is only the initial capacity here: enqueue allocates more when needed, so this queue
    // doesn't push back when 1024 items wait.
    moodycamel::ConcurrentQueue<u64> m_queue{kCells};
};

class BoostLockfree {
public:
    bool Push(u64 v) { return m_queue.bounded_push(v); }
    bool Pop(u64& v) { return m_queue.pop(v); }

private:
    // Boost adds one dummy node to the capacity, so 1023 makes 1024 nodes.
    boost::lockfree::queue<u64, boost::lockfree::capacity<kCells - 1>> m_queue;
};

// The same back-off for every queue when it is full or empty.
inline void Backoff(u32& failures) {
    // 63 failures pause the CPU, the 64th yields and restarts the count. Successes in between
    // don't reset it.
    if (++failures < 64)
        CpuPause();
    else {
        std::this_thread::yield();
        failures = 0;
    }
}

template <class Queue>
void BM_Fifo(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    const int consumers = static_cast<int>(state.range(1));
    auto queue = std::make_unique<Queue>();
    for (auto _ : state) {
        std::atomic<u64> consumed{0};
        std::atomic<u64> checksum{0};
        std::vector<std::thread> threads;
        const u64 perProducer = kItems / static_cast<u64>(producers);
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                u32 failures = 0;
                for (u64 i = 0; i < perProducer; ++i) {
                    // The producer sits above bit 40 and the index below, so values are distinct:
                    // p = 2, i = 5 gives 2 * 2^40 + 5.
                    const u64 v = static_cast<u64>(p) << 40 | i;
                    while (!queue->Push(v)) Backoff(failures);
                }
            });
        }
        // Taken from the rounded share, not kItems, so consumers never wait for items that a
        // division remainder left unpushed.
        const u64 total = perProducer * static_cast<u64>(producers);
        for (int c = 0; c < consumers; ++c) {
            threads.emplace_back([&] {
                u32 failures = 0;
                u64 sum = 0;
                while (consumed.load(std::memory_order_relaxed) < total) {
                    u64 v;
                    if (queue->Pop(v)) {
                        sum += v;
                        // Relaxed is enough: the count only decides when to stop, and the joins
                        // order the checksum before it is read.
                        consumed.fetch_add(1, std::memory_order_relaxed);
                    } else {
                        Backoff(failures);
                    }
                }
                checksum += sum;
            });
        }
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(checksum.load());
        state.SetItemsProcessed(state.items_processed() + static_cast<int64_t>(total));
    }
}

void Shapes(benchmark::internal::Benchmark* b) {
    for (int p : {1, 2, 4})
        for (int c : {1, 2, 4}) b->Args({p, c});
    // Real time, because the main thread mostly waits in join and its CPU time would miss the
    // work.
    b->ArgNames({"producers", "consumers"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Fifo<OurFifo>)->Name("Fifo/FifoMpmc")->Apply(Shapes);
BENCHMARK(BM_Fifo<Moodycamel>)->Name("Fifo/moodycamel")->Apply(Shapes);
BENCHMARK(BM_Fifo<BoostLockfree>)->Name("Fifo/boost_lockfree")->Apply(Shapes);

}  // namespace
}  // namespace tavik
