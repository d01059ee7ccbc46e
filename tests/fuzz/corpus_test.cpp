// Every input the manifest fuzzer kept runs through the readers again, under
// the ordinary sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/manifest_fuzz_driver.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TEST(ManifestCorpus, EveryInputIsReadSafely) {
    namespace fs = std::filesystem;
    const fs::path corpus = TAVIK_MANIFEST_CORPUS;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ExpectAssertions expect;
        EXPECT_TRUE(fuzz::RunManifestInput(bytes.data(), bytes.size())) << entry.path();
        // Only colliding names may trip the name-consistency checks.
        for (const std::string& e : expect.Expressions()) EXPECT_EQ(e.rfind("found == ", 0), 0u) << entry.path() << e;
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tavik::test
