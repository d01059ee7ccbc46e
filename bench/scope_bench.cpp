// Small-block allocation: Scope and StackAlloc against glibc malloc, mimalloc
// and jemalloc, side by side. Each iteration allocates a batch of blocks,
// touches each, then gives the batch back (one rewind for the arenas, one
// free per block, oldest first, for the heaps).
//
// Every heap is called through its own entry points, and none replaces the
// process's malloc: glibc through __libc_malloc/__libc_free; jemalloc is
// linked as one object whose only global symbols are mallocx/dallocx (the
// build localises Debian's malloc, free and operator new in it); mimalloc is
// opened at run time with RTLD_LOCAL, so its malloc stays out of the global
// symbol table.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);
#ifdef TAVIK_BENCH_JEMALLOC
extern "C" void* mallocx(size_t size, int flags);
extern "C" void dallocx(void* p, int flags);
#endif

namespace tavik {
namespace {

constexpr int kScopeBatch = 256;
constexpr u64 kArenaSize = 1 << 20;

// Block sizes of a batch: the argument, or for 0 a mix of 16, 24, ..., 64.
struct BatchSizes {
    explicit BatchSizes(s64 arg) {
        for (int i = 0; i < kScopeBatch; ++i) size[i] = arg ? static_cast<u64>(arg) : 16 + 8 * static_cast<u64>(i % 7);
    }
    u64 size[kScopeBatch];
};

struct Mimalloc {
    void* (*alloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
    Mimalloc() {
#ifdef TAVIK_BENCH_MIMALLOC_PATH
        if (void* lib = dlopen(TAVIK_BENCH_MIMALLOC_PATH, RTLD_NOW | RTLD_LOCAL)) {
            alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "mi_malloc"));
            free = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_free"));
        }
#endif
    }
};
const Mimalloc& GetMimalloc() {
    static Mimalloc m;
    return m;
}

// Nanoseconds per block of each allocator's last run, for the ratios.
std::map<std::string, std::map<s64, double>>& ScopeResults() {
    static std::map<std::string, std::map<s64, double>> r;
    return r;
}

const char* kAllocators[] = {"Scope", "StackAlloc", "glibc", "mimalloc", "jemalloc"};

struct ScopeSummary {
    ScopeSummary() { ScopeResults(); }  // built first, so it outlives this printer
    ~ScopeSummary() {
        auto& r = ScopeResults();
        if (r.find("Scope") == r.end()) return;
        printf("\nns per block (x = times the Scope cost)\n%-8s", "size");
        for (const char* a : kAllocators) printf(" %18s", a);
        printf("\n");
        for (const auto& [size, scopeNs] : r["Scope"]) {
            printf("%-8s", size ? std::to_string(size).c_str() : "16-64");
            for (const char* a : kAllocators) {
                auto it = r.find(a);
                if (it == r.end() || !it->second.count(size)) {
                    printf(" %18s", "-");
                    continue;
                }
                const double ns = it->second[size];
                printf(" %8.2f (%6.1fx)", ns, ns / scopeNs);
            }
            printf("\n");
        }
    }
} s_summary;

// Runs body once per iteration; records ns per block and the ratio to Scope.
template <class Body>
void Measure(benchmark::State& state, const char* name, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (static_cast<double>(state.iterations()) * kScopeBatch);
    state.SetItemsProcessed(state.iterations() * kScopeBatch);
    ScopeResults()[name][state.range(0)] = ns;
    auto& scope = ScopeResults()["Scope"];
    if (scope.count(state.range(0))) state.counters["x_scope"] = ns / scope[state.range(0)];
}

// One batch: allocate and touch kScopeBatch blocks, then release them.
template <class Alloc, class Release>
void RunBatches(benchmark::State& state, const char* name, Alloc&& alloc, Release&& release) {
    void* blocks[kScopeBatch];
    const BatchSizes sizes(state.range(0));
    Measure(state, name, [&] {
        for (int i = 0; i < kScopeBatch; ++i) {
            auto* p = static_cast<u8*>(alloc(sizes.size[i]));
            *p = static_cast<u8>(i);
            blocks[i] = p;
        }
        benchmark::DoNotOptimize(blocks);
        release(blocks);
    });
}

void BM_Scope(benchmark::State& state) {
    void* block = AlignedMalloc(kArenaSize, 16, MemoryTag());
    {
        StackAlloc alloc(block, kArenaSize);
        Scope scope(alloc, "bench");
        RunBatches(
            state, "Scope", [&](u64 n) { return scope.Alloc(n); }, [&](void**) { scope.Unwind(); });
    }
    AlignedFree(block);
}

void BM_StackAlloc(benchmark::State& state) {
    void* block = AlignedMalloc(kArenaSize, 16, MemoryTag());
    {
        StackAlloc alloc(block, kArenaSize);
        u8* mark = alloc.Cursor();
        RunBatches(
            state, "StackAlloc",
            [&](u64 n) {
                alloc.Align(16);
                return alloc.Alloc(n);
            },
            [&](void**) { alloc.Unwind(mark); });
    }
    AlignedFree(block);
}

template <class Alloc, class Free>
void RunHeap(benchmark::State& state, const char* name, Alloc&& alloc, Free&& free) {
    RunBatches(state, name, alloc, [&](void** blocks) {
        for (int i = 0; i < kScopeBatch; ++i) free(blocks[i]);
    });
}

void BM_GlibcMalloc(benchmark::State& state) { RunHeap(state, "glibc", __libc_malloc, __libc_free); }

void BM_Mimalloc(benchmark::State& state) {
    const Mimalloc& mi = GetMimalloc();
    if (!mi.alloc || !mi.free) {
        state.SkipWithError("mimalloc not available");
        return;
    }
    RunHeap(state, "mimalloc", mi.alloc, mi.free);
}

#ifdef TAVIK_BENCH_JEMALLOC
void BM_Jemalloc(benchmark::State& state) {
    RunHeap(
        state, "jemalloc", [](size_t n) { return mallocx(n, 0); }, [](void* p) { dallocx(p, 0); });
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
    for (int size : {16, 32, 64, 0}) b->Arg(size);
}

// Scope first: the others report their cost relative to it.
BENCHMARK(BM_Scope)->Apply(Sizes);
BENCHMARK(BM_StackAlloc)->Apply(Sizes);
BENCHMARK(BM_GlibcMalloc)->Apply(Sizes);
BENCHMARK(BM_Mimalloc)->Apply(Sizes);
#ifdef TAVIK_BENCH_JEMALLOC
BENCHMARK(BM_Jemalloc)->Apply(Sizes);
#endif

}  // namespace
}  // namespace tavik
