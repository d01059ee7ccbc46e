// The replication fuzzer's gameplay inputs run again under the ordinary
// sanitizer build: images and diffs against the populated race.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/replication_fuzz_driver.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TEST(GameplayReplicationCorpus, EveryImageAndDiffIsReadSafely) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVIK_REPLICATION_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!fuzz::IsGameplayReplicationInput(bytes.data(), bytes.size())) continue;
        ++inputs;
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunGameplayReplicationInput(bytes.data(), bytes.size())) << entry.path();
        for (const std::string& e : expect.Expressions())
            EXPECT_TRUE(fuzz::IsExpectedReplicationAssertion(e.c_str())) << entry.path() << e;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tavik::test
