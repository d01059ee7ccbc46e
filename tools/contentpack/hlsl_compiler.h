#pragma once
// HLSL programs compiled to SPIR-V for the Direct3D 11 stand-in's GL back
// end, by Debian's glslangValidator: entry point renamed "main", textures
// sampled through their own samplers, input locations in declaration order,
// and each register class shifted by the program's stage (GlConstantShift,
// GlTextureShift in d3d11_bytecode.h).
#include <filesystem>
#include <string>
#include <vector>

#include "d3d11/d3d11_bytecode.h"
#include "tavik/core/types.h"

namespace tavik::content {

struct HlslProgram {
    std::string file;   // the HLSL source
    std::string entry;  // its entry point
    d3d11shim::ShaderType type = d3d11shim::ShaderType::Vertex;
    std::vector<std::string> defines;  // "NAME" or "NAME=VALUE"
};

// The program's SPIR-V words; false, with the compiler's words in error,
// when it does not compile, and for names that are not plain identifiers
// (defines, entry) or a file name with a quote in it.
bool CompileHlsl(const HlslProgram& program, std::vector<u32>& spirv, std::string& error);

// Where compiled programs are kept for the next process (the build folder's);
// empty when they are not kept.
std::filesystem::path SpirvCacheFolder();

}  // namespace tavik::content
