#pragma once
// Writes ".fxp" shader packs: blob 0, the reflection blob (the 84-byte
// header, program lists, program sets, techniques with their passes,
// permutations, constant buffers, resource lists, options and tags, the
// default constant buffers, id patches and the serialized state block), and
// blob 1, the code blob of {u32 size, bytecode} records in the stand-in's
// container. The source says what a shader compiler and its reflection would
// say; the writer derives the rest: hash order, lookups, offsets, patches.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contentpack/state_block_writer.h"
#include "d3d11/d3d11_bytecode.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_states.h"

namespace tavik::content {

// Record sizes of the reflection blob.
namespace fxp {
inline constexpr u32 kHeaderSize = 84;
inline constexpr u32 kProgramAddressSize = 8;
inline constexpr u32 kShaderBindingSize = 124;
inline constexpr u32 kComputeBindingSize = 44;
inline constexpr u32 kTechniqueSize = 76;
inline constexpr u32 kPassSize = 16;
inline constexpr u32 kPermutationSize = 8;
inline constexpr u32 kCBufferSize = 20;
inline constexpr u32 kVariableSize = 16;
inline constexpr u32 kLookupSize = 4;
inline constexpr u32 kResListSize = 16;
inline constexpr u32 kTexSlotSize = 12;
inline constexpr u32 kOptionSize = 24;
inline constexpr u32 kTagSize = 16;
inline constexpr u32 kIdPatchSize = 8;
inline constexpr u32 kConstantBufferHeaderSize = 16;
inline constexpr u32 kSamplerSize = 52;
inline constexpr u32 kMaxTechniques = 8192;   // 13 bits of a technique id
inline constexpr u32 kMaxProgramSets = 8191;  // programs index + 1 in 13 bits
inline constexpr u32 kInPlaceHeader = 0x40000000u;
inline constexpr u32 kComputeTechnique = 0x80000000u;  // bit of a technique reference
// Header fields.
inline constexpr u32 kProgramLists = 0x04;  // six ListOffsets, by ProgramType
inline constexpr u32 kNumComputeTechniques = 0x1C;
inline constexpr u32 kComputeTechniques = 0x20;
inline constexpr u32 kComputeTechniqueNames = 0x24;
inline constexpr u32 kComputeBindings = 0x28;
inline constexpr u32 kNumGraphicsTechniques = 0x2C;
inline constexpr u32 kGraphicsTechniques = 0x30;
inline constexpr u32 kGraphicsTechniqueNames = 0x34;
inline constexpr u32 kShaderBindings = 0x38;
inline constexpr u32 kConstantBuffers = 0x3C;
inline constexpr u32 kIdPatches = 0x44;
inline constexpr u32 kStateBlock = 0x48;
}  // namespace fxp

// One compiled program; the writer makes its container. Its program type is
// the list it is in (pixel, vertex, hull, domain, geometry, compute).
struct ProgramSource {
    std::vector<d3d11shim::SignatureElement> inputs;  // vertex programs: the input signature
    std::string kernel;                               // compute programs the CPU runs; may be empty
    bool emptyCode = false;  // a zero-length record, which the kit refuses (damaged data, for tests)
};

// The code of one program, for the GL back end: its HLSL file below the
// shader folder, entry point and defines ("NAME" or "NAME=VALUE"). A
// program without one has no code, and its draws are only checked and
// journalled.
struct ProgramCodeSource {
    u32 type = 0;   // the program's list (ProgramType)
    u32 index = 0;  // its place in the list
    std::string hlsl;
    std::string entry;
    std::vector<std::string> defines;
    std::vector<u32> spirv;  // what CompileShaderPack made of it
};

// One stage of a graphics program set.
struct StageBindingSource {
    s32 program = -1;  // index into the stage's program list; -1: stage not used
    u8 resListMask = 0;
    u8 samplerMask = 0;
    u16 cbufferMask = 0;  // 14 slots
    u32 textureMask = 0;  // bit n: shader-resource register n
};

// A graphics program set (ShaderBinding). The all-stage masks are the
// union of the stages'.
struct ShaderBindingSource {
    std::string name;
    std::array<StageBindingSource, 5> stages;  // pixel, vertex, hull, domain, geometry
    u32 resListMap = 0;                        // 4 bits per slot: first texture register / 2
    u32 resListSizes = 0;                      // 4 bits per slot: textures - 1
    std::string vertexFormat;                  // its hash is vertexFormatName; empty: 0
    u32 rwResListMap = 0;                      // 3 bits per slot: first unordered-access register
    u32 rwResListSizes = 0;                    // 3 bits per slot: views - 1
    u32 uavMask = 0;
    u8 rwResListMask = 0;
};

// A compute program set (ComputeBinding).
struct ComputeBindingSource {
    std::string name;
    s32 program = -1;  // index into the compute program list; -1: none
    u32 rwResListMap = 0, rwResListSizes = 0;
    u32 resListMap = 0, resListSizes = 0;
    u8 rwResListMask = 0, resListMask = 0, samplerMask = 0, uavMask = 0;
    u16 cbufferMask = 0;
    u32 textureMask = 0;
};

struct PermutationSource {
    u32 features = 0;  // option bits the permutation needs
    u32 programs = 0;  // index into the pack's program sets of the technique's kind
};

// Permutations are stored by non-increasing feature count (stable).
struct PassSource {
    std::string name;
    std::vector<PermutationSource> permutations;
};

// The variable occupies [offset, offset + size * count).
struct VariableSource {
    std::string name;
    u16 offset = 0;
    u16 size = 0;
    u16 count = 1;
    u8 type = 0;  // 0..3 a vector of 1..4 floats, 4 a 4x4 float matrix, higher not a float
};

struct CBufferSource {
    std::string name;
    u16 slot = 0;     // below 14
    s32 buffer = -1;  // the pack's default constant buffer whose id it gets; -1: none (id 0)
    std::vector<VariableSource> variables;
};

struct TexSlotSource {
    std::string name;
    u8 offset = 0;  // the list element holding the texture
};

struct ResListSource {
    std::string name;
    u8 slot = 0;  // below 8
    std::vector<TexSlotSource> textures;
};

// Setting the option to v stores (clamp(v, min, max) - min) << shift.
struct OptionSource {
    std::string name;
    u32 mask = 0;
    u32 shift = 0;  // below 32
    s32 min = 0, max = 0;
};

struct TagSource {
    std::string key, value;
};

struct TechniqueSource {
    std::string name;  // lower case
    u32 layerMask = 0;  // the pipeline layers it draws in: the record's first word
    std::vector<PassSource> passes;
    std::vector<CBufferSource> cbuffers;
    std::vector<ResListSource> resourceLists;    // read-only: their textures are found by name
    std::vector<ResListSource> rwResourceLists;  // read/write
    std::vector<OptionSource> options;
    std::vector<TagSource> tags;
    // Shader packs hand their groups no resource lists and their bindings no
    // buffers.
    StateGroupSource state;
};

// A default constant buffer: a ConstantBufferNative record in place.
struct ConstantBufferSource {
    u32 size = 0;             // bytes, a non-zero multiple of 16
    u32 usage = 0x4 | 0x8;    // UsageFlags (GpuRead | CpuWriteRarely); never GpuWrite
    std::vector<float> data;  // initial contents; the rest is zero
};

// Bit p for every pass position p at which the technique has a program.
u32 ProgramPositions(const TechniqueSource& t);

struct BlobImage;
// False, with error naming `what`, for a size that is not a non-zero
// multiple of 16, more data than the size, or a GPU-written buffer.
bool CheckConstantBuffer(const ConstantBufferSource& cb, const std::string& what, std::string& error);
// Appends the record 16-aligned (its pointer and contents stay aligned)
// with its contents; returns its position.
u64 PutConstantBuffer(BlobImage& img, const ConstantBufferSource& cb);

struct ShaderPackSource {
    std::string name;  // its FNV-1a hash names the pack; the asset name, e.g. "pipeline.fxp"
    std::array<std::vector<ProgramSource>, 6>
        programs;  // by ProgramType: pixel, vertex, hull, domain, geometry, compute
    std::vector<ShaderBindingSource> graphicsPrograms;
    std::vector<ComputeBindingSource> computePrograms;
    std::vector<TechniqueSource> graphicsTechniques;  // any order: stored by name hash
    std::vector<TechniqueSource> computeTechniques;
    std::vector<ConstantBufferSource> constantBuffers;
    std::vector<gx::SamplerDesc> samplers;
    std::vector<VertexBindingSource> vertexBindings;
    std::vector<ProgramCodeSource> code;  // at most one per program
};

struct ShaderPackBlobs {
    std::vector<u8> reflection;  // blob 0
    std::vector<u8> code;        // blob 1
    // Both blobs back to back, as a file split by content.txt's "blobs".
    std::vector<u8> File() const;
};

// False, with error, for a source the format cannot hold or that contradicts
// itself: empty or duplicate names, names over 255 bytes, upper-case
// technique names, indices or slots out of range, option shifts of 32 or
// more, more than 8192 techniques of a kind, and the like.
bool BuildShaderPack(const ShaderPackSource& src, ShaderPackBlobs& out, std::string& error);

// Compiles every program's HLSL (below shaderFolder) into its SPIR-V;
// false, with error naming the program, for a program that is not in the
// pack or has code twice, a name that is absolute or has ".." parts, no
// entry point, and for a program that does not compile. The sample packs' shaders are in
// data/shaders.
bool CompileShaderPack(ShaderPackSource& src, const std::string& shaderFolder, std::string& error);

// The JSON form of a ShaderPackSource: one key per field, with the field's
// name; unknown keys and wrong types are errors. Programs are
// {"pixel": [...], "vertex": [...], ...}; a program set's stages are
// {"pixel": {...}, ...}; signature component types are "float", "uint" or
// "sint"; tags are an object of key and value; a program's "hlsl", "entry"
// and "defines" name its code.
bool ParseShaderPackJson(std::string_view json, ShaderPackSource& out, std::string& error);

// The sample packs "pipeline.fxp" and "material.fxp" (their JSON sources are
// tools/contentpack/samples/), parsed and compiled.
std::vector<ShaderPackSource> SampleShaderPacks();
// The sample pack's graphics technique of that name, as its source gives
// it; null when the tool has no such sample or technique.
const TechniqueSource* SampleGraphicsTechnique(const std::string& pack, const std::string& technique);
// The written files of the sample packs, e.g. to seed a fuzz corpus.
std::vector<std::vector<u8>> SampleShaderPackFiles();

}  // namespace tavik::content
