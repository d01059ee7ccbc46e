#pragma once
// A scope over a heap block of its own, for benchmarks that need a large
// one apart from the engine's.
#include <memory>

#include "tavik/core/alloc/stack.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::bench {

struct BenchScope {
    explicit BenchScope(u64 size) : block(new u8[size]), alloc(block.get(), size), scope(alloc, "bench") {}
    std::unique_ptr<u8[]> block;
    StackAlloc alloc;
    Scope scope;
};

}  // namespace tavik::bench
