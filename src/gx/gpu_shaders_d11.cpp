/*
 * Turns one compiled program stored in a pack's GPU blob into the Direct3D 11 shader object of its
 * type. A program is a length word at codeOffset followed by that many bytes of code; both are
 * checked against the blob before the program type picks the device method. Null comes back when
 * the record does not fit, the type is unknown or the device makes no object; otherwise the caller
 * gets the reference the device created.
 */
#include "gx/gpu_shaders_d11.h"

#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

namespace {
// Ties a shader interface to the device method that makes it, so the one lambda in Create can
// serve all six program types.
template <class S, HRESULT (ID3D11Device::*Create)(const void*, std::size_t, ID3D11ClassLinkage*, S**)>
struct Maker {
    using Shader = S;
    static void fn(ID3D11Device* device, const void* code, u32 size, S** out) {
        (device->*Create)(code, size, nullptr, out);
    }
};
}  // namespace

IUnknown* ShaderPackPool::Create(ProgramType type, u32 codeOffset, const u8* gpuBlob, u32 gpuBlobSize,
                                 ID3D11Device* device) {
    tqPROFILE_ZONE("ShaderPackPool_Create");
    const BlobReader blob{gpuBlob, gpuBlobSize};
    // The record and its bytes inside the blob, or nothing is read.
    if (!gpuBlob || !blob.Fits(codeOffset, 4) || !blob.Fits(u64(codeOffset) + 4, blob.Word(codeOffset))) {
        ReportBadBlob("shader pack", "program code outside the blob");
        return nullptr;
    }
    const u32 size = blob.Word(codeOffset);
    const void* code = gpuBlob + codeOffset + 4;
    auto make = [&](auto create) -> IUnknown* {
        typename decltype(create)::Shader* shader = nullptr;
        create.fn(device, code, size, &shader);
        return shader;
    };
    // The result is not examined: a refused program leaves null.
    IUnknown* out = nullptr;
    switch (type) {
        case ProgramType::Pixel:
            // A pixel program of length zero gives null without a device call; the other types go
            // to the device whatever their length.
            if (size) out = make(Maker<ID3D11PixelShader, &ID3D11Device::CreatePixelShader>{});
            break;
        case ProgramType::Vertex:
            out = make(Maker<ID3D11VertexShader, &ID3D11Device::CreateVertexShader>{});
            break;
        case ProgramType::Hull:
            out = make(Maker<ID3D11HullShader, &ID3D11Device::CreateHullShader>{});
            break;
        case ProgramType::Domain:
            out = make(Maker<ID3D11DomainShader, &ID3D11Device::CreateDomainShader>{});
            break;
        case ProgramType::Geometry:
            out = make(Maker<ID3D11GeometryShader, &ID3D11Device::CreateGeometryShader>{});
            break;
        case ProgramType::Compute:
            out = make(Maker<ID3D11ComputeShader, &ID3D11Device::CreateComputeShader>{});
            break;
        default:
            tqAssertMsg(false, "false");
    }
    return out;
}

}  // namespace tavik::gx
