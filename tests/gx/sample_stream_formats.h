#pragma once
// The writer's sample stream-format pack ("test.sfmt": "null", "pos3",
// "pos3_uv2") in a device's pool, for tests whose groups name its formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "gx/gpu_device_d11.h"
#include "gx/gx_fixture.h"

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

// A device over the stand-in with the sample stream formats in slot 0: the
// start of the tests that build state groups, items and assets.
class SampleFormatsFixture : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        ASSERT_EQ(AcquireSampleStreamFormats(D11(), m_formats), 0);
    }
    // Builds `source` into m_pack and acquires it as the shader pack `name`.
    // The slot; -1 when either step failed.
    s32 AcquireBuiltPack(const content::ShaderPackSource& source, const char* name) {
        std::string error;
        EXPECT_TRUE(content::BuildShaderPack(source, m_pack, error)) << error;
        if (!error.empty()) return -1;
        void* blobs[2] = {m_pack.reflection.data(), m_pack.code.data()};
        const u32 sizes[2] = {u32(m_pack.reflection.size()), u32(m_pack.code.size())};
        return m_device->GetShaderPackPool().Acquire(2, blobs, sizes, name);
    }
    // The content tool's sample shader pack of that name, acquired; -1 when
    // there is none.
    s32 AcquireSamplePack(const char* name) {
        for (const content::ShaderPackSource& source : content::SampleShaderPacks())
            if (source.name == name) return AcquireBuiltPack(source, name);
        ADD_FAILURE() << "no sample pack " << name;
        return -1;
    }

    std::vector<u8> m_formats;
    content::ShaderPackBlobs m_pack;
};

}  // namespace tavik::test
