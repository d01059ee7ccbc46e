#pragma once
// The content tool's sample stream formats and one of its sample shader
// packs, built and acquired on a device for the GPU benchmarks; released
// before the device goes.
#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/blob/asset_root.h"

namespace tavik::bench {

struct SampleContent {
    // False (error says why) when a source fails to build or is refused.
    bool Acquire(gx::GpuDevice& target, const char* packName) {
        device = &target;
        content::StreamFormatPack formats;
        if (!content::BuildStreamFormatPack(content::SampleStreamFormats(), formats, error)) return false;
        formatBlob = formats.groups;
        void* f[2] = {formatBlob.data(), formats.temp.data()};
        const u32 fSizes[2] = {u32(formatBlob.size()), u32(formats.temp.size())};
        formatSlot = static_cast<gx::GpuDeviceD11*>(device)->m_streams.Acquire(2, f, fSizes, "test.sfmt");
        for (const content::ShaderPackSource& source : content::SampleShaderPacks())
            if (source.name == packName && !content::BuildShaderPack(source, pack, error)) return false;
        void* p[2] = {pack.reflection.data(), pack.code.data()};
        const u32 pSizes[2] = {u32(pack.reflection.size()), u32(pack.code.size())};
        packSlot = device->GetShaderPackPool().Acquire(2, p, pSizes, packName);
        storage.m_data = reinterpret_cast<void*>(uintptr_t(packSlot + 1));
        if (formatSlot < 0 || packSlot < 0) error = "content refused";
        return error.empty();
    }
    void Release() {
        if (packSlot >= 0) device->GetShaderPackPool().Release(packSlot);
        if (formatSlot >= 0) static_cast<gx::GpuDeviceD11*>(device)->m_streams.Release(formatSlot);
        packSlot = formatSlot = -1;
    }

    gx::GpuDevice* device = nullptr;
    std::string error;
    std::vector<u8> formatBlob;
    content::ShaderPackBlobs pack;
    s32 formatSlot = -1;
    s32 packSlot = -1;
    AssetStorage storage;  // the pack, as a ShaderPackAsset reads it
};

}  // namespace tavik::bench
