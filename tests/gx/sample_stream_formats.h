#pragma once
// The writer's sample stream-format pack ("test.sfmt": "null", "pos3",
// "pos3_uv2") in a device's pool, for tests whose groups name its formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/stream_format_writer.h"
#include "gx/gpu_device_d11.h"

namespace tavik::test {

// Blob 0 stays in `keep` while the pack is acquired. The slot; -1 when the
// pack was refused.
inline s32 AcquireSampleStreamFormats(gx::GpuDeviceD11& device, std::vector<u8>& keep) {
    content::StreamFormatPack pack;
    std::string error;
    EXPECT_TRUE(content::BuildStreamFormatPack(content::SampleStreamFormats(), pack, error)) << error;
    keep = pack.groups;
    void* blobs[2] = {keep.data(), pack.temp.data()};
    const u32 sizes[2] = {u32(keep.size()), u32(pack.temp.size())};
    return device.m_streams.Acquire(2, blobs, sizes, "test.sfmt");
}

}  // namespace tavik::test
