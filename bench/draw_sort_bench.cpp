// SortDrawItemKeys (8 stable radix passes over 16-byte keys) against
// std::sort and std::stable_sort on the same random keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tavik/gx/draw_item.h"

namespace tavik {
namespace {

constexpr u32 kKeys = 100000;

const std::vector<gx::DrawItemKey>& RandomKeys() {
    static const std::vector<gx::DrawItemKey> keys = [] {
        std::vector<gx::DrawItemKey> k(kKeys);
        std::mt19937_64 random(2024);
        for (u32 i = 0; i < kKeys; ++i) k[i] = {random(), reinterpret_cast<const gx::DrawItem*>(uintptr_t(i))};
        return k;
    }();
    return keys;
}

bool KeyLess(const gx::DrawItemKey& a, const gx::DrawItemKey& b) { return a.key < b.key; }

// Each iteration sorts a fresh copy; the copy is timed too, in every variant.
void BM_SortDrawItemKeys(benchmark::State& state) {
    std::vector<gx::DrawItemKey> keys(kKeys), scratch(kKeys);
    for (auto _ : state) {
        keys = RandomKeys();
        gx::SortDrawItemKeys(keys.data(), scratch.data(), kKeys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortDrawItemKeys)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state) {
    std::vector<gx::DrawItemKey> keys(kKeys);
    for (auto _ : state) {
        keys = RandomKeys();
        std::sort(keys.begin(), keys.end(), KeyLess);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

// The order the radix sort gives (equal keys keep their order).
void BM_StdStableSort(benchmark::State& state) {
    std::vector<gx::DrawItemKey> keys(kKeys);
    for (auto _ : state) {
        keys = RandomKeys();
        std::stable_sort(keys.begin(), keys.end(), KeyLess);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
