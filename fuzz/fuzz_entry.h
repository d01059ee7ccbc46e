#pragma once
// What each libFuzzer target gives the shared entry (fuzz_entry.cpp): its
// driver, the assertion reports a damaged input may rightly trip (any other
// report is a finding), and what must happen once before the first input.
#include <cstddef>

namespace tavik::fuzz {

struct Target {
    bool (*run)(const unsigned char* data, size_t size);
    bool (*expected)(const char* expression) = nullptr;
    void (*prepare)() = nullptr;
    // In place of expected where the expression alone says too little: the
    // reporting function's name as well.
    bool (*expectedIn)(const char* expression, const char* function) = nullptr;
};

// Each target's file defines it.
extern const Target kTarget;

}  // namespace tavik::fuzz
