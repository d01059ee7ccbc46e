// The network messages' fuzz corpus as an ordinary test: every input is
// read or refused without a fault or an assertion report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/net/net_fuzz_driver.h"

namespace tavik {
namespace {

TEST(NetMessagesCorpus, EveryInputIsReadOrRefusedSafely) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVIK_SAMPLE_SOURCE "/../fuzz/corpus/net_messages")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(fuzz::RunNetMessagesInput(bytes.data(), bytes.size()));
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tavik
