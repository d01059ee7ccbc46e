// The device configuration's clamps, the texture-memory estimate and the
// feature-level names.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {
namespace {

// Checks functions that need no device: the validation of a configuration, the estimate of a
// texture's memory and the texts for feature levels and capabilities. Validate works in place,
// reporting an out-of-range value as an assertion and moving it to the nearest limit. Each table
// row starts from a default configuration and expects exactly one report. The numbers of deferred
// and compute contexts are the exception, as they are reported but keep their values.
TEST(GpuDeviceConfig, ValidateReportsAndClampsEveryLimit) {
    // spoil and read are lambdas without captures, stored as function pointers, so each row can
    // name its own field. assertion must equal the reported expression in full.
    struct Case {
        const char* assertion;
        void (*spoil)(gx::GpuDeviceConfig&);
        u32 (*read)(const gx::GpuDeviceConfig&);
        u32 expected;
    };
    // The values lie outside the limits on either side: 0x4000 textures is one above 0x3FFF and
    // comes back as 0x3FFF, while 2 is raised to 4. In the last row 0x50 and 0x41 are both valid
    // alone, but the maximum is raised to the minimum.
    const Case cases[] = {
        {"maxShaderPacks <= (1<<2)", [](gx::GpuDeviceConfig& c) { c.maxShaderPacks = 5; },
         [](const gx::GpuDeviceConfig& c) { return c.maxShaderPacks; }, 4},
        {"maxShaderPacks <= (1<<2)", [](gx::GpuDeviceConfig& c) { c.maxShaderPacks = 0; },
         [](const gx::GpuDeviceConfig& c) { return c.maxShaderPacks; }, 1},
        {"maxStreamFormatPacks <= ((1<<3)-1)", [](gx::GpuDeviceConfig& c) { c.maxStreamFormatPacks = 8; },
         [](const gx::GpuDeviceConfig& c) { return c.maxStreamFormatPacks; }, 7},
        {"frameLatency >= 0 && frameLatency <= 3", [](gx::GpuDeviceConfig& c) { c.frameLatency = 9; },
         [](const gx::GpuDeviceConfig& c) { return c.frameLatency; }, 3},
        {"multiGpuFrameLatency >= 0 && multiGpuFrameLatency <= 3",
         [](gx::GpuDeviceConfig& c) { c.multiGpuFrameLatency = 4; },
         [](const gx::GpuDeviceConfig& c) { return c.multiGpuFrameLatency; }, 3},
        {"maxTextures >= 4 && maxTextures <= 0x3FFF", [](gx::GpuDeviceConfig& c) { c.maxTextures = 2; },
         [](const gx::GpuDeviceConfig& c) { return c.maxTextures; }, 4},
        {"maxTextures >= 4 && maxTextures <= 0x3FFF", [](gx::GpuDeviceConfig& c) { c.maxTextures = 0x4000; },
         [](const gx::GpuDeviceConfig& c) { return c.maxTextures; }, 0x3FFF},
        {"maxBuffers >= 1 && maxBuffers <= 0x3FFF", [](gx::GpuDeviceConfig& c) { c.maxBuffers = 0; },
         [](const gx::GpuDeviceConfig& c) { return c.maxBuffers; }, 1},
        {"maxBuffers >= 1 && maxBuffers <= 0x3FFF", [](gx::GpuDeviceConfig& c) { c.maxBuffers = 0x10000; },
         [](const gx::GpuDeviceConfig& c) { return c.maxBuffers; }, 0x3FFF},
        {"maxGpuEvents >= 3 && maxGpuEvents <= 0xFFFE", [](gx::GpuDeviceConfig& c) { c.maxGpuEvents = 0xFFFF; },
         [](const gx::GpuDeviceConfig& c) { return c.maxGpuEvents; }, 0xFFFE},
        {"maxGpuEvents >= 3 && maxGpuEvents <= 0xFFFE", [](gx::GpuDeviceConfig& c) { c.maxGpuEvents = 0; },
         [](const gx::GpuDeviceConfig& c) { return c.maxGpuEvents; }, 3},
        {"maxDeferredResourceTasks >= 2", [](gx::GpuDeviceConfig& c) { c.maxDeferredResourceTasks = 1; },
         [](const gx::GpuDeviceConfig& c) { return c.maxDeferredResourceTasks; }, 2},
        {"minFeatureLevel >= GpuFeatureLevel::Min && minFeatureLevel <= GpuFeatureLevel::Max",
         [](gx::GpuDeviceConfig& c) { c.minFeatureLevel = 0x10; },
         [](const gx::GpuDeviceConfig& c) { return c.minFeatureLevel; }, 0x20},
        {"maxFeatureLevel >= GpuFeatureLevel::Min && maxFeatureLevel <= GpuFeatureLevel::Max",
         [](gx::GpuDeviceConfig& c) { c.maxFeatureLevel = 0x60; },
         [](const gx::GpuDeviceConfig& c) { return c.maxFeatureLevel; }, 0x52},
        // Never less than the least acceptable.
        {"maxFeatureLevel >= minFeatureLevel",
         [](gx::GpuDeviceConfig& c) { c.minFeatureLevel = 0x50, c.maxFeatureLevel = 0x41; },
         [](const gx::GpuDeviceConfig& c) { return c.maxFeatureLevel; }, 0x50},
    };
    for (const Case& c : cases) {
        // A new configuration for each row, so no spoiled field carries over into the next.
        gx::GpuDeviceConfig config;
        c.spoil(config);
        test::ExpectAssertions expect;
        config.Validate();
        EXPECT_EQ(c.read(config), c.expected) << c.assertion;
        // Comparing the whole list also proves that the corrected field sets off no further
        // report.
        EXPECT_EQ(expect.Expressions(), std::vector<std::string>{c.assertion});
    }
    // Context counts are only reported here; creation clamps them with its warnings.
    gx::GpuDeviceConfig config;
    // Both counts are too high: 9 against 7 and 2 against 1.
    config.numDeferredContexts = 9;
    config.numComputeContexts = 2;
    test::ExpectAssertions expect;
    config.Validate();
    EXPECT_EQ(config.numDeferredContexts, 9u);
    // The order counts too: deferred contexts are checked before compute contexts.
    EXPECT_EQ(expect.Expressions(),
              (std::vector<std::string>{"numDeferredContexts <= 8-1", "numComputeContexts <= 1"}));
}

// The rows above rely on this, since a default outside its limits would add a second report to
// each of them.
TEST(GpuDeviceConfig, TheDefaultsAreValid) {
    gx::GpuDeviceConfig config;
    config.Validate();  // any report fails the test
    EXPECT_EQ(config.maxTextures, 4096u);
}

TEST(EstimateTextureMemory, MatchesTheDriversRounding) {
    // The first six fields follow the order of the function's parameters.
    struct Case {
        u32 width, height, depth, mips, bits;
        bool metadata;
        u32 expected;
    };
    // With three mips the levels add up as 524288 + 131072 + 32768 = 688128. In the twelve-mip row
    // the first six levels fall from 2097152 to 2048 by quarters and the last six add 512 each,
    // 2798592 in all. Metadata adds 16384 to the 524288 of a 1024 x 1024 texture. The result is
    // never under 65536 in these rows, and sizes too large for the return type stop at 0xFFFFFFFF.
    const Case cases[] = {
        {1024, 1, 1, 1, 32, false, 65536},                                        // a row: no rounding, the minimum
        {0, 0, 1, 1, 32, false, 524288},                                          // no size: 1024 x 1024
        {1000, 600, 1, 1, 32, false, 524288},                                     // both rounded up to 1024
        {1024, 1024, 1, 3, 32, false, 688128},                                    // two more mips, a quarter each
        {2048, 2048, 1, 12, 32, false, 2798592},                                  // small mips stay at 4096
        {1024, 1024, 1, 1, 32, true, 540672},                                     // with metadata
        {16384, 16384, 1, 1, 128, false, 536870912},                              // 2^35 bits: past 32 bits
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 128, true, 0xFFFFFFFF},  // saturates
        {16, 16, 1, 0, 32, false, 65536},                                         // no mips counted as one
    };
    for (const Case& c : cases)
        EXPECT_EQ(gx::EstimateTextureMemory(c.width, c.height, c.depth, c.mips, c.bits, c.metadata), c.expected)
            << c.width << "x" << c.height << "x" << c.depth << " mips " << c.mips;
}

// The upper hex digit is the major version and the lower one the minor, but 0x42 is no known level
// and gets a placeholder text. Capability names go by index, not by mask, and an index past the
// last name gives null, so a caller must test for it before printing.
TEST(GpuFeatureLevel, NamesAndCapabilityTexts) {
    EXPECT_STREQ(gx::GpuFeatureLevelName(0x20), "Model 2_0");
    EXPECT_STREQ(gx::GpuFeatureLevelName(0x41), "Model 4_1");
    EXPECT_STREQ(gx::GpuFeatureLevelName(0x52), "Model 5_2");
    EXPECT_STREQ(gx::GpuFeatureLevelName(0x42), "<unknown>");
    EXPECT_STREQ(gx::GpuCapabilityFlags::Name(0), "Multicore resources");
    EXPECT_STREQ(gx::GpuCapabilityFlags::Name(13), "DMA hardware");
    EXPECT_EQ(gx::GpuCapabilityFlags::Name(14), nullptr);
}

}  // namespace
}  // namespace tavik
