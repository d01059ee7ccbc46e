// The script API fuzzer's inputs run again under the ordinary sanitizer
// build: every call sequence ends without a finding and gives the heap back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/script/script_api_fuzz_driver.h"
#include "tavik/core/assert.h"

namespace tavik::test {
namespace {

// The harness's own hook keeps every report on the heap, which the driver
// counts: this one, as the fuzz entry's, only judges them.
int g_unexpected = 0;
char g_firstUnexpected[256];

void JudgeReport(const char* expression, int, const char*, const char* function) {
    if (fuzz::IsExpectedScriptApiAssertion(expression, function)) return;
    if (g_unexpected++ == 0)
        snprintf(g_firstUnexpected, sizeof g_firstUnexpected, "\"%s\" in %s", expression, function);
}

TEST(ScriptApiCorpus, EveryCallSequenceEndsCleanly) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVIK_SCRIPT_API_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++inputs;
        g_unexpected = 0;
        const internal::AssertionHook harness = internal::SetAssertionHook(&JudgeReport);
        const bool clean = fuzz::RunScriptApiInput(bytes.data(), bytes.size());
        internal::SetAssertionHook(harness);
        EXPECT_TRUE(clean) << entry.path();
        EXPECT_EQ(g_unexpected, 0) << entry.path() << ": " << g_firstUnexpected;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tavik::test
