// The GL back end's programs (d3d11_gl_local.h): the content build's SPIR-V
// made fit for GL, the image formats its written views take, and the linked
// programs of a draw's or dispatch's stages.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "d3d11/d3d11_gl_local.h"

namespace d3d11shim::detail {


namespace {

// Calls fn(at, op, words) for each instruction after the header; false
// where the stream is cut short.
template <class Fn>
bool EachInstruction(const std::uint32_t* spirv, std::size_t size, Fn&& fn) {
    for (std::size_t at = 5; at < size;) {
        const std::uint32_t words = spirv[at] >> 16, op = spirv[at] & 0xFFFF;
        if (!words || at + words > size) return false;
        fn(at, op, words);
        at += words;
    }
    return true;
}

// HLSL's pixel position counts rows down from the top, which with our
// flipped clip space is GL's own lower-left rule: the programs say
// OriginUpperLeft, which GL would flip a second time. The tessellator's
// domain has its origin at the top-left in the kit, at the bottom-left in
// GL: the order of the triangles it makes turns round.
std::vector<std::uint32_t> ForGl(const std::vector<std::uint32_t>& spirv) {
    constexpr std::uint32_t kOpExecutionMode = 16, kVertexOrderCw = 4, kVertexOrderCcw = 5, kOriginUpperLeft = 7,
                            kOriginLowerLeft = 8;
    std::vector<std::uint32_t> out = spirv;
    EachInstruction(out.data(), out.size(), [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if (op != kOpExecutionMode || words < 3) return;
        std::uint32_t& mode = out[at + 2];
        if (mode == kOriginUpperLeft)
            mode = kOriginLowerLeft;
        else if (mode == kVertexOrderCw)
            mode = kVertexOrderCcw;
        else if (mode == kVertexOrderCcw)
            mode = kVertexOrderCw;
    });
    return out;
}

const char* StageName(GLenum kind) {
    switch (kind) {
        case GL_VERTEX_SHADER:
            return "vertex";
        case GL_TESS_CONTROL_SHADER:
            return "hull";
        case GL_TESS_EVALUATION_SHADER:
            return "domain";
        case GL_GEOMETRY_SHADER:
            return "geometry";
        case GL_FRAGMENT_SHADER:
            return "pixel";
        default:
            return "compute";
    }
}

GLuint CompileStage(GlDevice& gl, GLenum kind, const std::vector<std::uint32_t>& spirv, const IUnknown* from) {
    const std::vector<std::uint32_t> code = ForGl(spirv);
    const GLuint shader = glCreateShader(kind);
    glShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, code.data(), GLsizei(code.size() * 4));
    gl.specialize(shader, "main", 0, nullptr, nullptr);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        const std::string program = ProgramName(from);
        if (log[0])
            tqLogError(kChannel, "The driver refused a SPIR-V program (the %s program %s): %s", StageName(kind),
                       program.c_str(), log);
        else
            tqLogError(kChannel, "The driver refused a SPIR-V program (the %s program %s), giving no reason",
                       StageName(kind), program.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The image formats a texture view can be bound as, with SPIR-V's number
// for each.
struct ImageFormat {
    GLenum internal;
    std::uint32_t spirv;
};
constexpr ImageFormat kImageFormats[] = {
    {GL_RGBA32F, 1},       {GL_RGBA16F, 2},     {GL_R32F, 3},           {GL_RGBA8, 4},       {GL_RGBA8_SNORM, 5},
    {GL_RG32F, 6},         {GL_RG16F, 7},       {GL_R11F_G11F_B10F, 8}, {GL_R16F, 9},        {GL_RGBA16, 10},
    {GL_RGB10_A2, 11},     {GL_RG16, 12},       {GL_RG8, 13},           {GL_R16, 14},        {GL_R8, 15},
    {GL_RGBA16_SNORM, 16}, {GL_RG16_SNORM, 17}, {GL_RG8_SNORM, 18},     {GL_R16_SNORM, 19},  {GL_R8_SNORM, 20},
    {GL_RGBA32I, 21},      {GL_RGBA16I, 22},    {GL_RGBA8I, 23},        {GL_R32I, 24},       {GL_RG32I, 25},
    {GL_RG16I, 26},        {GL_RG8I, 27},       {GL_R16I, 28},          {GL_R8I, 29},        {GL_RGBA32UI, 30},
    {GL_RGBA16UI, 31},     {GL_RGBA8UI, 32},    {GL_R32UI, 33},         {GL_RGB10_A2UI, 34}, {GL_RG32UI, 35},
    {GL_RG16UI, 36},       {GL_RG8UI, 37},      {GL_R16UI, 38},         {GL_R8UI, 39},
};

}  // namespace

std::uint32_t SpirvImageFormat(GLenum internal) {
    for (const ImageFormat& f : kImageFormats)
        if (f.internal == internal) return f.spirv;
    return 0;
}

namespace {

// HLSL's typed views compile with a format made from their element type
// (float4: rgba32f), and GL reads and writes an image as its program says:
// each storage image at a register takes the format of the view bound
// there. False, changing nothing, where one image type serves two formats.
bool PatchImageFormats(std::uint32_t* words, std::size_t size, const ImageFormats& formats) {
    constexpr std::uint32_t kOpTypeImage = 25, kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71, kBinding = 33;
    std::map<std::uint32_t, std::uint32_t> bindingOf, pointee, typeOf, imageAt;
    const bool whole = EachInstruction(words, size, [&](std::size_t at, std::uint32_t op, std::uint32_t count) {
        if (op == kOpDecorate && count >= 4 && words[at + 2] == kBinding) bindingOf[words[at + 1]] = words[at + 3];
        if (op == kOpTypePointer && count >= 4) pointee[words[at + 1]] = words[at + 3];
        if (op == kOpVariable && count >= 4) typeOf[words[at + 2]] = words[at + 1];
        if (op == kOpTypeImage && count >= 9 && words[at + 7] == 2) imageAt[words[at + 1]] = std::uint32_t(at);
    });
    if (!whole) return false;
    std::map<std::uint32_t, std::uint32_t> chosen;  // image type: format
    for (auto [variable, binding] : bindingOf) {
        if (binding >= D3D11_1_UAV_SLOT_COUNT || !formats[binding] || !typeOf.count(variable)) continue;
        const auto image = imageAt.find(pointee[typeOf[variable]]);
        if (image == imageAt.end()) continue;
        auto [it, fresh] = chosen.emplace(image->first, formats[binding]);
        if (!fresh && it->second != formats[binding]) return false;
    }
    for (auto [image, format] : chosen) words[imageAt[image] + 8] = format;
    return true;
}

// glslang gives every hidden counter ("name@count", a one-word storage
// block) binding 0, where it would share the view's or another counter's
// binding: each counter goes to kGlCounterBinding plus its view's register.
// Read-only storage blocks (structured buffers' shader views) keep their
// texture register, which written views' blocks share: they go to
// kGlReadBufferBinding plus it.
void PlaceStorageBlocks(std::uint32_t* words, std::size_t size) {
    constexpr std::uint32_t kOpName = 5, kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71,
                            kOpMemberDecorate = 72, kBinding = 33, kNonWritable = 24;
    std::map<std::uint32_t, std::string> names;
    std::map<std::uint32_t, std::size_t> bindingAt;  // variable: its binding's word
    std::map<std::uint32_t, std::uint32_t> pointee, typeOf;
    std::set<std::uint32_t> readOnly;  // block types
    EachInstruction(words, size, [&](std::size_t at, std::uint32_t op, std::uint32_t count) {
        if (op == kOpName && count >= 3) {
            const char* text = reinterpret_cast<const char*>(words + at + 2);
            names[words[at + 1]] = std::string(text, strnlen(text, (count - 2) * 4));
        }
        if (op == kOpDecorate && count == 4 && words[at + 2] == kBinding) bindingAt[words[at + 1]] = at + 3;
        if (op == kOpMemberDecorate && count >= 4 && words[at + 3] == kNonWritable) readOnly.insert(words[at + 1]);
        if (op == kOpTypePointer && count == 4) pointee[words[at + 1]] = words[at + 3];
        if (op == kOpVariable && count >= 4) typeOf[words[at + 2]] = words[at + 1];
    });
    std::map<std::string, std::uint32_t> slotOf;  // bound variables by name
    for (auto [id, at] : bindingAt)
        if (auto n = names.find(id); n != names.end()) slotOf[n->second] = words[at];
    constexpr std::string_view kSuffix = "@count";
    for (auto [id, at] : bindingAt) {
        if (auto t = typeOf.find(id); t != typeOf.end() && readOnly.count(pointee[t->second])) {
            if (words[at] < kGlReadBufferSlots) words[at] += kGlReadBufferBinding;
            continue;
        }
        auto n = names.find(id);
        if (n == names.end() || n->second.size() <= kSuffix.size() || !n->second.ends_with(kSuffix)) continue;
        auto view = slotOf.find(n->second.substr(0, n->second.size() - kSuffix.size()));
        if (view != slotOf.end() && view->second < kGlCounterSlots) words[at] = kGlCounterBinding + view->second;
    }
}

// HLSL's SV_Target1 is location 1 to glslang; GL takes a blend's second
// source from location 0, index 1.
std::vector<std::uint32_t> WithSecondSource(const std::vector<std::uint32_t>& spirv) {
    constexpr std::uint32_t kOpVariable = 59, kOpDecorate = 71, kLocation = 30, kIndex = 32, kOutput = 3;
    std::set<std::uint32_t> outputs;
    EachInstruction(spirv.data(), spirv.size(), [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if (op == kOpVariable && words >= 4 && spirv[at + 3] == kOutput) outputs.insert(spirv[at + 2]);
    });
    std::vector<std::uint32_t> out(spirv.begin(), spirv.begin() + std::min<std::size_t>(5, spirv.size()));
    const bool whole =
        EachInstruction(spirv.data(), spirv.size(), [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
            const bool second = op == kOpDecorate && words == 4 && spirv[at + 2] == kLocation &&
                                spirv[at + 3] == 1 && outputs.count(spirv[at + 1]);
            if (!second) {
                out.insert(out.end(), spirv.begin() + std::ptrdiff_t(at), spirv.begin() + std::ptrdiff_t(at + words));
                return;
            }
            out.insert(out.end(), {(4u << 16) | kOpDecorate, spirv[at + 1], kLocation, 0u});
            out.insert(out.end(), {(4u << 16) | kOpDecorate, spirv[at + 1], kIndex, 1u});
        });
    return whole ? out : spirv;
}

// HLSL names the tessellator's spacing, winding and output on the hull
// program, where GL reads them only from the evaluation (domain) program:
// the domain program's words with the hull program's modes it lacks.
std::vector<std::uint32_t> WithTessellationModes(const std::vector<std::uint32_t>& domain,
                                                 const std::vector<std::uint32_t>& hull) {
    constexpr std::uint32_t kOpEntryPoint = 15, kOpExecutionMode = 16, kOpExecutionModeId = 331;
    auto isTessellationMode = [](std::uint32_t m) {
        return (m >= 1 && m <= 5) || m == 10 || m == 22 || m == 24 || m == 25;
    };
    std::vector<std::uint32_t> modes;  // of the hull program, one word each
    EachInstruction(hull.data(), hull.size(), [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if (op == kOpExecutionMode && words == 3 && isTessellationMode(hull[at + 2])) modes.push_back(hull[at + 2]);
    });
    std::vector<std::uint32_t> out(domain.begin(), domain.begin() + std::min<std::size_t>(5, domain.size()));
    std::uint32_t entry = 0;
    bool added = false;
    const bool whole =
        EachInstruction(domain.data(), domain.size(), [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
            if (op == kOpEntryPoint && words >= 3) entry = domain[at + 2];
            if (op == kOpExecutionMode && words == 3)
                modes.erase(std::remove(modes.begin(), modes.end(), domain[at + 2]), modes.end());
            // The modes go right after the entry points and modes: debug names
            // and the rest follow them.
            if (!added && entry && op != kOpEntryPoint && op != kOpExecutionMode && op != kOpExecutionModeId) {
                for (std::uint32_t m : modes) out.insert(out.end(), {(3u << 16) | kOpExecutionMode, entry, m});
                added = true;
            }
            out.insert(out.end(), domain.begin() + std::ptrdiff_t(at), domain.begin() + std::ptrdiff_t(at + words));
        });
    return whole ? out : domain;
}

}  // namespace

GLuint Program(GlDevice& gl, const ProgramStages& stages, const ImageFormats* images, bool dualSource) {
    gl.DropGonePrograms();
    GlDevice::ProgramKey key{};
    for (int i = 0; i < 5; ++i) key.shaders[i] = ShaderId(stages.shader[i]);
    // The formats its images take: the program is patched for them only
    // when first made.
    if (images) std::memcpy(key.images, *images, sizeof(key.images));
    const bool compute = stages.code[0] && stages.code[0]->type == ShaderType::Compute;
    key.dualSource = dualSource && !compute;
    auto it = gl.programs.find(key);
    if (it != gl.programs.end()) return it->second;

    const GLenum kinds[5] = {GLenum(compute ? GL_COMPUTE_SHADER : GL_VERTEX_SHADER), GL_TESS_CONTROL_SHADER,
                             GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
    const int written = compute ? 0 : 4;  // the stage whose images are patched
    GLuint program = glCreateProgram();
    for (int i = 0; i < 5 && program; ++i) {
        const Bytecode* code = stages.code[i];
        if (!code) continue;
        std::vector<std::uint32_t> words = i == 2 && stages.code[1]
                                               ? WithTessellationModes(code->spirv, stages.code[1]->spirv)
                                           : i == 4 && key.dualSource ? WithSecondSource(code->spirv)
                                                                      : code->spirv;
        if (i == written) PlaceStorageBlocks(words.data(), words.size());
        if (i == written && images && !PatchImageFormats(words.data(), words.size(), *images))
            gl.LogOnce(std::string("A ") + (compute ? "compute" : "pixel") +
                       " program's views of two formats share one image type: run as compiled");
        const GLuint shader = CompileStage(gl, kinds[i], words, stages.shader[i]);
        if (!shader) {
            glDeleteProgram(program);
            program = 0;
            break;
        }
        glAttachShader(program, shader);
        glDeleteShader(shader);  // kept until the program goes
    }
    if (program) program = Link(program, compute ? "a compute program" : "a draw's programs");
    gl.programs.emplace(key, program);
    return program;
}

}  // namespace d3d11shim::detail
