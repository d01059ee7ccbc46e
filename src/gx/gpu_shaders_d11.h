#pragma once
// Native shader objects of a shader pack's compiled programs.
#include "d3d11/d3d11.h"
#include "tavik/core/types.h"

namespace tavik::gx {

enum class ProgramType : u32 { Pixel = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Compute = 5 };

class ShaderPackPool {
public:
    // The shader of the code record {u32 size, bytecode} at codeOffset of
    // the pack's GPU blob; null when the kit refuses it, for an empty pixel
    // program (no call), and for a record outside the blob (logged).
    static IUnknown* Create(ProgramType type, u32 codeOffset, const u8* gpuBlob, u32 gpuBlobSize, ID3D11Device* device);
};

}  // namespace tavik::gx
