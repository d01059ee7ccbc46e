#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "support.h"
#include "tavik/core/interned_names.h"

namespace tavik {
namespace {

// Four threads intern the same 64 names in different orders: each name gets
// one copy and every thread sees its address.
TEST(InternedNamesThreadTest, ConcurrentInternsKeepOneCopyPerName) {
    test::Watchdog watchdog;
    constexpr int kThreads = 4;
    constexpr int kNames = 64;
    InternedNames names;
    const char* seen[kThreads][kNames] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                const int n = (i * (2 * t + 1)) % kNames;  // odd steps visit every name
                char text[32];
                snprintf(text, sizeof(text), "name%d.tex", n);
                seen[t][n] = names.Intern(text);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(names.Count(), static_cast<u32>(kNames));
    for (int n = 0; n < kNames; ++n)
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][n], seen[0][n]) << n;
}

}  // namespace
}  // namespace tavik
