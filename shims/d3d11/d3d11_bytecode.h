#pragma once
// Our own shader bytecode container: what the stand-in's Create*Shader and
// CreateInputLayout accept, and what the content tools write in place of a
// compiler's output. Little-endian throughout:
//
//   0  char[4] "TVSB"
//   4  u32 checksum: FNV-1a of every byte from 8 to the end
//   8  u32 size of the whole container
//  12  u32 program type (ShaderType)
//  16  u32 input-signature element count
//  20  u32 CPU-kernel name: offset of {u8 length, characters, 0}, or 0
//  24  u32 code: offset of the program's SPIR-V words (4-aligned), or 0
//  28  u32 code size in bytes (a multiple of 4; 0 with no code)
//  32  signature elements, 16 bytes each: u32 offset of the semantic name
//      (stored as the kernel name), u32 semantic index, u32 component type
//      (ComponentType), u32 component count (1..4)
//  ..  the strings, then the code
//
// Every offset is from the container's start. The parser refuses anything
// outside the container, a wrong checksum, a string without its zero, or
// code that does not start with the SPIR-V magic word.
//
// SPIR-V is compiled from HLSL with each register class shifted by stage
// (GlBinding below), so the stages of one pipeline never share a binding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11shim {

enum class ShaderType : std::uint32_t { Pixel = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Compute = 5 };
enum class ComponentType : std::uint32_t { Float = 0, UInt = 1, SInt = 2 };

inline constexpr char kBytecodeMagic[4] = {'T', 'V', 'S', 'B'};
inline constexpr std::uint32_t kBytecodeHeaderSize = 32;
inline constexpr std::uint32_t kSpirvMagic = 0x07230203u;
inline constexpr std::uint32_t kSignatureElementSize = 16;
inline constexpr std::uint32_t kMaxSignatureElements = 32;

struct SignatureElement {
    std::string semantic;
    std::uint32_t index = 0;
    ComponentType type = ComponentType::Float;
    std::uint32_t components = 4;
};

struct Bytecode {
    ShaderType type = ShaderType::Vertex;
    std::vector<SignatureElement> inputs;
    std::string kernel;                // compute programs the CPU runs in place of the GPU; may be empty
    std::vector<std::uint32_t> spirv;  // the program for the GL back end; empty: none
};

// Where a register of a program type lands among the GL back end's
// bindings: constant buffers (b) 14 per stage, textures (t) 32 per stage;
// unordered-access views (u) keep their register (only pixel and compute
// programs have them, never in one pipeline).
inline constexpr std::uint32_t kGlConstantSlotsPerStage = 14;
inline constexpr std::uint32_t kGlTextureSlotsPerStage = 32;
inline constexpr std::uint32_t GlConstantShift(ShaderType t) { return std::uint32_t(t) * kGlConstantSlotsPerStage; }
inline constexpr std::uint32_t GlTextureShift(ShaderType t) { return std::uint32_t(t) * kGlTextureSlotsPerStage; }

namespace bytecode_detail {
inline std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline std::uint32_t Fnv(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 0x811C9DC5u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}
// The string at `at`: inside [0, size), its zero right after its characters.
inline bool ReadString(const unsigned char* data, std::size_t size, std::uint64_t at, std::string* out) {
    if (at < kBytecodeHeaderSize || at >= size) return false;
    const std::uint64_t length = data[at];
    if (at + 1 + length + 1 > size || data[at + 1 + length] != 0) return false;
    out->assign(reinterpret_cast<const char*>(data + at + 1), std::size_t(length));
    return out->find('\0') == std::string::npos;
}
}  // namespace bytecode_detail

// False for anything that is not a whole, intact container.
inline bool ParseBytecode(const void* code, std::size_t size, Bytecode* out) {
    using namespace bytecode_detail;
    const auto* p = static_cast<const unsigned char*>(code);
    if (!p || size < kBytecodeHeaderSize || std::memcmp(p, kBytecodeMagic, 4) != 0) return false;
    if (Load32(p + 8) != size || Load32(p + 4) != Fnv(p + 8, size - 8)) return false;
    const std::uint32_t type = Load32(p + 12);
    const std::uint32_t count = Load32(p + 16);
    if (type > std::uint32_t(ShaderType::Compute) || count > kMaxSignatureElements) return false;
    if (kBytecodeHeaderSize + std::uint64_t(count) * kSignatureElementSize > size) return false;
    Bytecode b;
    b.type = ShaderType(type);
    const std::uint32_t kernel = Load32(p + 20);
    if (kernel && (b.type != ShaderType::Compute || !ReadString(p, size, kernel, &b.kernel))) return false;
    const std::uint32_t codeAt = Load32(p + 24), codeSize = Load32(p + 28);
    if ((codeAt == 0) != (codeSize == 0)) return false;
    if (codeAt) {
        if (codeAt % 4 || codeSize % 4 || codeAt < kBytecodeHeaderSize || std::uint64_t(codeAt) + codeSize > size ||
            Load32(p + codeAt) != kSpirvMagic)
            return false;
        b.spirv.resize(codeSize / 4);
        std::memcpy(b.spirv.data(), p + codeAt, codeSize);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = p + kBytecodeHeaderSize + i * kSignatureElementSize;
        SignatureElement s;
        if (!ReadString(p, size, Load32(e), &s.semantic) || s.semantic.empty()) return false;
        s.index = Load32(e + 4);
        const std::uint32_t component = Load32(e + 8);
        s.components = Load32(e + 12);
        if (component > std::uint32_t(ComponentType::SInt) || s.components < 1 || s.components > 4) return false;
        s.type = ComponentType(component);
        b.inputs.push_back(std::move(s));
    }
    if (out) *out = std::move(b);
    return true;
}

// The container of b; empty when b cannot be stored (names over 255 bytes,
// too many inputs, a kernel name on a non-compute program, code that is not
// SPIR-V).
inline std::vector<unsigned char> WriteBytecode(const Bytecode& b) {
    using namespace bytecode_detail;
    if (b.inputs.size() > kMaxSignatureElements) return {};
    if (!b.kernel.empty() && b.type != ShaderType::Compute) return {};
    std::vector<unsigned char> out(kBytecodeHeaderSize + b.inputs.size() * kSignatureElementSize);
    auto putString = [&out](const std::string& s) -> std::uint32_t {
        if (s.size() > 255 || s.find('\0') != std::string::npos) return 0;
        const std::uint32_t at = std::uint32_t(out.size());
        out.push_back(static_cast<unsigned char>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    };
    std::memcpy(out.data(), kBytecodeMagic, 4);
    Store32(out.data() + 12, std::uint32_t(b.type));
    Store32(out.data() + 16, std::uint32_t(b.inputs.size()));
    if (!b.kernel.empty()) {
        const std::uint32_t at = putString(b.kernel);
        if (!at) return {};
        Store32(out.data() + 20, at);
    }
    for (std::size_t i = 0; i < b.inputs.size(); ++i) {
        const SignatureElement& s = b.inputs[i];
        const std::uint32_t at = s.semantic.empty() ? 0 : putString(s.semantic);
        if (!at || s.components < 1 || s.components > 4) return {};
        unsigned char* e = out.data() + kBytecodeHeaderSize + i * kSignatureElementSize;
        Store32(e, at);
        Store32(e + 4, s.index);
        Store32(e + 8, std::uint32_t(s.type));
        Store32(e + 12, s.components);
    }
    if (!b.spirv.empty()) {
        if (b.spirv[0] != kSpirvMagic || b.spirv.size() > (UINT32_MAX - out.size()) / 8) return {};
        out.resize((out.size() + 3) & ~std::size_t(3));
        const std::uint32_t at = std::uint32_t(out.size());
        out.resize(out.size() + b.spirv.size() * 4);
        std::memcpy(out.data() + at, b.spirv.data(), b.spirv.size() * 4);
        Store32(out.data() + 24, at);
        Store32(out.data() + 28, std::uint32_t(b.spirv.size() * 4));
    }
    Store32(out.data() + 8, std::uint32_t(out.size()));
    Store32(out.data() + 4, Fnv(out.data() + 8, out.size() - 8));
    return out;
}

}  // namespace d3d11shim
