// The GL back end's copies of buffers and textures (d3d11_gl_local.h): the
// formats they take, their uploads from the resources' bytes, the texels
// drawn there and read back only when asked, multisample passes, mips and
// resolves on the GPU.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "d3d11/d3d11_gl_local.h"

namespace d3d11shim::detail {

// ---------------------------------------------------------------------------
// [SECTION] Formats

namespace {

constexpr GlFormat kGlFormats[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {DXGI_FORMAT_R32G32B32A32_UINT, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
    {DXGI_FORMAT_R32G32B32A32_SINT, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
    {DXGI_FORMAT_R32G32B32_FLOAT, GL_RGB32F, GL_RGB, GL_FLOAT},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {DXGI_FORMAT_R16G16B16A16_UNORM, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16G16B16A16_UINT, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16G16B16A16_SNORM, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT},
    {DXGI_FORMAT_R16G16B16A16_SINT, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
    {DXGI_FORMAT_R32G32_FLOAT, GL_RG32F, GL_RG, GL_FLOAT},
    {DXGI_FORMAT_R32G32_UINT, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
    {DXGI_FORMAT_R32G32_SINT, GL_RG32I, GL_RG_INTEGER, GL_INT},
    {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {DXGI_FORMAT_R10G10B10A2_UNORM, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {DXGI_FORMAT_R10G10B10A2_UINT, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    {DXGI_FORMAT_R11G11B10_FLOAT, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {DXGI_FORMAT_R8G8B8A8_UNORM, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8G8B8A8_UINT, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8G8B8A8_SNORM, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
    {DXGI_FORMAT_R8G8B8A8_SINT, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
    {DXGI_FORMAT_R16G16_FLOAT, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {DXGI_FORMAT_R16G16_UNORM, GL_RG16, GL_RG, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16G16_UINT, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16G16_SNORM, GL_RG16_SNORM, GL_RG, GL_SHORT},
    {DXGI_FORMAT_R16G16_SINT, GL_RG16I, GL_RG_INTEGER, GL_SHORT},
    {DXGI_FORMAT_D32_FLOAT, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {DXGI_FORMAT_R32_FLOAT, GL_R32F, GL_RED, GL_FLOAT},
    {DXGI_FORMAT_R32_UINT, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
    {DXGI_FORMAT_R32_SINT, GL_R32I, GL_RED_INTEGER, GL_INT},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {DXGI_FORMAT_R8G8_UNORM, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8G8_UINT, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8G8_SNORM, GL_RG8_SNORM, GL_RG, GL_BYTE},
    {DXGI_FORMAT_R8G8_SINT, GL_RG8I, GL_RG_INTEGER, GL_BYTE},
    {DXGI_FORMAT_R16_FLOAT, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {DXGI_FORMAT_D16_UNORM, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16_UNORM, GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16_UINT, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {DXGI_FORMAT_R16_SNORM, GL_R16_SNORM, GL_RED, GL_SHORT},
    {DXGI_FORMAT_R16_SINT, GL_R16I, GL_RED_INTEGER, GL_SHORT},
    {DXGI_FORMAT_R8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8_UINT, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R8_SNORM, GL_R8_SNORM, GL_RED, GL_BYTE},
    {DXGI_FORMAT_R8_SINT, GL_R8I, GL_RED_INTEGER, GL_BYTE},
    {DXGI_FORMAT_A8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_R9G9B9E5_SHAREDEXP, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
    {DXGI_FORMAT_B5G6R5_UNORM, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {DXGI_FORMAT_B8G8R8A8_UNORM, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_B8G8R8X8_UNORM, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {DXGI_FORMAT_BC1_UNORM, 0x83F1, 0, 0},  // S3TC DXT1 with alpha
    {DXGI_FORMAT_BC1_UNORM_SRGB, 0x8C4D, 0, 0},
    {DXGI_FORMAT_BC2_UNORM, 0x83F2, 0, 0},
    {DXGI_FORMAT_BC2_UNORM_SRGB, 0x8C4E, 0, 0},
    {DXGI_FORMAT_BC3_UNORM, 0x83F3, 0, 0},
    {DXGI_FORMAT_BC3_UNORM_SRGB, 0x8C4F, 0, 0},
    {DXGI_FORMAT_BC4_UNORM, GL_COMPRESSED_RED_RGTC1, 0, 0},
    {DXGI_FORMAT_BC4_SNORM, GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0},
    {DXGI_FORMAT_BC5_UNORM, GL_COMPRESSED_RG_RGTC2, 0, 0},
    {DXGI_FORMAT_BC5_SNORM, GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0},
    {DXGI_FORMAT_BC6H_UF16, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0},
    {DXGI_FORMAT_BC6H_SF16, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0},
    {DXGI_FORMAT_BC7_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0},
    {DXGI_FORMAT_BC7_UNORM_SRGB, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0},
};

}  // namespace

const GlFormat* GlFormatOf(DXGI_FORMAT f) {
    for (const GlFormat& g : kGlFormats)
        if (g.dxgi == f) return &g;
    return nullptr;
}

namespace {

// The kit keeps D24S8 as depth in the low 24 bits, GL in the high ones.
void Swap24_8(unsigned char* bytes, std::size_t size, bool toGl) {
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        v = toGl ? (v << 8) | (v >> 24) : (v >> 8) | (v << 24);
        std::memcpy(bytes + at, &v, 4);
    }
}
bool Is24_8(DXGI_FORMAT f) { return f == DXGI_FORMAT_D24_UNORM_S8_UINT || f == DXGI_FORMAT_R24_UNORM_X8_TYPELESS; }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] GPU copies of buffers and textures

namespace {

// The buffer's copy, made (empty) when it has none of its size.
GlDevice::Buffer& BufferCopy(GlDevice& gl, const BufferImpl* b) {
    GlDevice::Buffer& g = gl.buffers[b];
    g.lastUse = gl.draws;
    g.lastFrame = gl.presents;
    if (!g.name || g.size != b->desc.ByteWidth) {
        if (g.name) GlDevice::Release(g);
        glCreateBuffers(1, &g.name);
        g.size = b->desc.ByteWidth;
        glNamedBufferStorage(g.name, GLsizeiptr(g.size), nullptr, GL_DYNAMIC_STORAGE_BIT);
        g.stamp = 0;  // no stamp is 0
        g.rangeStamp = 0;
        g.ranges.clear();
    }
    return g;
}

}  // namespace

GLuint UploadBuffer(GlDevice& gl, ID3D11Buffer* buffer) {
    const auto* b = static_cast<const BufferImpl*>(buffer);
    GlDevice::Buffer& g = BufferCopy(gl, b);
    if (b->bytes && g.stamp != b->stamp) {
        glNamedBufferSubData(g.name, 0, GLsizeiptr(g.size), b->bytes.get());
        g.stamp = b->stamp;
    }
    return g.name;
}

GLuint UploadBufferRange(GlDevice& gl, ID3D11Buffer* buffer, std::uint64_t first, std::uint64_t size) {
    constexpr std::size_t kMostRanges = 64;
    const auto* b = static_cast<const BufferImpl*>(buffer);
    GlDevice::Buffer& g = BufferCopy(gl, b);
    if (!b->bytes || g.stamp == b->stamp || first >= g.size || size == 0) return g.name;
    if (size > g.size - first) size = g.size - first;
    // Bytes written since the ranges were sent: none of them holds.
    if (g.rangeStamp != b->stamp) {
        g.ranges.clear();
        g.rangeStamp = b->stamp;
    }
    std::uint64_t lo = first, hi = first + size;
    for (const auto& r : g.ranges)
        if (r.first <= lo && hi <= r.second) return g.name;
    if (g.ranges.size() >= kMostRanges) return UploadBuffer(gl, buffer);
    glNamedBufferSubData(g.name, GLintptr(lo), GLsizeiptr(size), b->bytes.get() + lo);
    // Kept as disjoint ranges: those it meets join it.
    for (auto it = g.ranges.begin(); it != g.ranges.end();) {
        if (it->second < lo || it->first > hi) {
            ++it;
            continue;
        }
        lo = std::min(lo, it->first);
        hi = std::max(hi, it->second);
        it = g.ranges.erase(it);
    }
    g.ranges.emplace_back(lo, hi);
    if (lo == 0 && hi == g.size) {
        g.stamp = b->stamp;
        g.ranges.clear();
    }
    return g.name;
}

bool TypedBufferView(const D3D11_SHADER_RESOURCE_VIEW_DESC& d) {
    if (d.Format == DXGI_FORMAT_UNKNOWN) return false;
    return d.ViewDimension == D3D11_SRV_DIMENSION_BUFFER ||
           (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX && !(d.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW));
}

bool TypedBufferView(const D3D11_UNORDERED_ACCESS_VIEW_DESC& d) {
    return d.Format != DXGI_FORMAT_UNKNOWN && d.ViewDimension == D3D11_UAV_DIMENSION_BUFFER &&
           !(d.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW);
}

GLuint TexelBuffer(GlDevice& gl, ID3D11Buffer* buffer, DXGI_FORMAT format, std::uint64_t first, std::uint64_t size) {
    // The formats GL takes for a buffer texture.
    static constexpr GLenum kTexelFormats[] = {
        GL_R8,     GL_R16,     GL_R16F,    GL_R32F,    GL_R8I,      GL_R16I,    GL_R32I,   GL_R8UI,    GL_R16UI,
        GL_R32UI,  GL_RG8,     GL_RG16,    GL_RG16F,   GL_RG32F,    GL_RG8I,    GL_RG16I,  GL_RG32I,   GL_RG8UI,
        GL_RG16UI, GL_RG32UI,  GL_RGB32F,  GL_RGB32I,  GL_RGB32UI,  GL_RGBA8,   GL_RGBA16, GL_RGBA16F, GL_RGBA32F,
        GL_RGBA8I, GL_RGBA16I, GL_RGBA32I, GL_RGBA8UI, GL_RGBA16UI, GL_RGBA32UI};
    const GlFormat* f = GlFormatOf(format);
    if (!f || std::find(std::begin(kTexelFormats), std::end(kTexelFormats), f->internal) == std::end(kTexelFormats)) {
        gl.LogOnce("No GL buffer texture of " + FormatName(format) + " views: they read zeros");
        return 0;
    }
    if (first % gl.texelAlignment) {
        gl.LogOnce("A typed buffer view GL cannot start (its first byte off the driver's alignment): it reads zeros");
        return 0;
    }
    const GLuint source = UploadBuffer(gl, buffer);
    GlDevice::Buffer& g = gl.buffers[static_cast<const BufferImpl*>(buffer)];
    for (const GlDevice::TexelView& t : g.texels)
        if (t.internal == f->internal && t.first == first && t.size == size) return t.name;
    GlDevice::TexelView t{f->internal, first, size, 0};
    glCreateTextures(GL_TEXTURE_BUFFER, 1, &t.name);
    glTextureBufferRange(t.name, f->internal, source, GLintptr(first), GLsizeiptr(size));
    g.texels.push_back(t);
    return t.name;
}

namespace {

// What a pass moves: a format's texels as floats, signed or unsigned
// integers, or its depth or stencil.
enum class PassKind { Float, Int, Uint, Depth, Stencil };

PassKind ColourKind(const GlFormat& f) {
    switch (f.format) {
        case GL_RED_INTEGER:
        case GL_RG_INTEGER:
        case GL_RGB_INTEGER:
        case GL_RGBA_INTEGER:
            return f.type == GL_BYTE || f.type == GL_SHORT || f.type == GL_INT ? PassKind::Int : PassKind::Uint;
        default:
            return PassKind::Float;
    }
}

}  // namespace

bool Unfiltered(const GlFormat& f) { return f.format && ColourKind(f) != PassKind::Float; }

namespace {

bool IsMultisampled(GLenum target) {
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

// A full-screen triangle writing one texel per pixel from the texture on
// unit 0: into a multisampled target from a layered copy (a layer per
// sample: reading gl_SampleID runs it per sample), or out of one sample
// of a multisampled copy. 0, told once, where the driver refuses it.
GLuint PassProgram(GlDevice& gl, PassKind kind, GLenum from) {
    const std::pair<int, GLenum> key{int(kind), from};
    if (const auto it = gl.passPrograms.find(key); it != gl.passPrograms.end()) return it->second;
    const char* prefix = kind == PassKind::Int ? "i" : kind == PassKind::Uint || kind == PassKind::Stencil ? "u" : "";
    const char* fetch = from == GL_TEXTURE_2D_ARRAY ? "texelFetch(src, ivec3(gl_FragCoord.xy, gl_SampleID), 0)"
                        : from == GL_TEXTURE_2D_MULTISAMPLE
                            ? "texelFetch(src, ivec2(gl_FragCoord.xy), sampleIndex)"
                            : "texelFetch(src, ivec3(gl_FragCoord.xy, layer), sampleIndex)";
    const char* sampler = from == GL_TEXTURE_2D_ARRAY         ? "sampler2DArray"
                          : from == GL_TEXTURE_2D_MULTISAMPLE ? "sampler2DMS"
                                                              : "sampler2DMSArray";
    std::string fs = "#version 450\n";
    if (kind == PassKind::Stencil) fs += "#extension GL_ARB_shader_stencil_export : require\n";
    fs += std::string("layout(binding = 0) uniform ") + prefix + sampler + " src;\n";
    fs += "layout(location = 0) uniform int sampleIndex;\nlayout(location = 1) uniform int layer;\n";
    if (kind == PassKind::Depth)
        fs += std::string("void main() { gl_FragDepth = ") + fetch + ".r; }\n";
    else if (kind == PassKind::Stencil)
        fs += std::string("void main() { gl_FragStencilRefARB = int(") + fetch + ".r); }\n";
    else
        fs += std::string("layout(location = 0) out ") + prefix + "vec4 o;\nvoid main() { o = " + fetch + "; }\n";
    static const char* const kVertex =
        "#version 450\n"
        "void main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0, 1); "
        "}\n";
    GLuint program = glCreateProgram();
    for (auto [stage, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs.c_str()}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);  // kept until the program goes
    }
    program = Link(program, "a multisample pass");
    gl.passPrograms.emplace(key, program);
    return program;
}

// The one attachment of a pass framebuffer (layer -1: the whole level).
void AttachOnly(GLuint fbo, GLenum attachment, GLuint name, GLint layer) {
    for (GLenum a : {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT})
        glNamedFramebufferTexture(fbo, a, 0, 0);
    if (layer < 0)
        glNamedFramebufferTexture(fbo, attachment, name, 0);
    else
        glNamedFramebufferTextureLayer(fbo, attachment, name, 0, layer);
    glNamedFramebufferDrawBuffer(fbo, attachment == GL_COLOR_ATTACHMENT0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
}

GLenum AttachmentOf(DXGI_FORMAT format) {
    const FormatInfo* info = FindFormat(format);
    if (!info || !(info->flags & kDepth)) return GL_COLOR_ATTACHMENT0;
    return info->flags & kStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Draws one pass over the pass framebuffer's attachment, every texel
// written as read: no blend, mask, test or sRGB encoding in between. The
// draws set all of this again for themselves.
bool DrawPass(GlDevice& gl, PassKind kind, GLenum from, GLuint source, UINT width, UINT height, UINT sample,
              UINT layer) {
    const GLuint program = PassProgram(gl, kind, from);
    if (!program) return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.passFbo[0]);
    glUseProgram(program);
    glProgramUniform1i(program, 0, GLint(sample));
    glProgramUniform1i(program, 1, GLint(layer));
    glBindVertexArray(gl.passVao);
    glBindTextureUnit(0, source);
    glBindSampler(0, 0);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_MASK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisablei(GL_BLEND, 0);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewportIndexedf(0, 0, 0, float(width), float(height));
    glDepthRangeIndexed(0, 0, 1);
    if (kind == PassKind::Depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (kind == PassKind::Stencil) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        glStencilMask(0xFF);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glBindTextureUnit(0, 0);
    gl.DisplacedAll(0);
    return true;
}

// Every pass a format's texels take: colour, or depth then stencil (which
// needs the driver to let a program write it).
template <class Draw>
bool DrawPasses(GlDevice& gl, DXGI_FORMAT format, GLuint stencilSource, Draw&& draw) {
    const GlFormat* f = GlFormatOf(format);
    const FormatInfo* info = FindFormat(format);
    if (!(info->flags & kDepth)) return draw(ColourKind(*f));
    if (!draw(PassKind::Depth)) return false;
    if (!(info->flags & kStencil)) return true;
    if (!gl.stencilExport) {
        gl.LogOnce("The GL driver cannot write stencil from a program: multisampled stencil moves as zeros");
        return true;
    }
    glTextureParameteri(stencilSource, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    const bool ok = draw(PassKind::Stencil);
    glTextureParameteri(stencilSource, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    return ok;
}

// A pending region's marks taken off, read back or not.
void Unmark(TextureStorage& t, const GlDevice::Pending& p) {
    p.region->onGpu = false;
    --t.onGpu;
    --p.copy->pending;
}

// One region's texels from the copy that drew them into its bytes; the
// copy then holds what the region holds.
void ReadBackOne(GlDevice& gl, TextureStorage& t, const GlDevice::Pending& p) {
    Region& region = *p.region;
    Unmark(t, p);
    const GlFormat* f = GlFormatOf(p.format);
    const std::uint64_t size = t.MipBytes(p.mip);
    unsigned char* to = region.Materialise(size, t.info->blockBytes);
    if (!to) {
        tqLogError(kChannel, "Out of memory reading a render target back: its texels are lost");
        return;
    }
    const UINT w = MipSize(t.width, p.mip), h = MipSize(t.height, p.mip);
    const bool volume = p.target == GL_TEXTURE_3D;
    const UINT d = volume ? MipSize(t.depth, p.mip) : 1;
    const GLint level = GLint(p.level), layer = GLint(p.layer);
    if (IsMultisampled(p.target)) {
        // One sample drawn into a plain texture, which GL reads back.
        GLuint plain = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &plain);
        glTextureStorage2D(plain, 1, f->internal, GLsizei(w), GLsizei(h));
        glClearTexImage(plain, 0, f->format, f->type, nullptr);
        const GLenum attachment = AttachmentOf(p.format);
        AttachOnly(gl.passFbo[0], attachment, plain, -1);
        DrawPasses(gl, p.format, p.copy->name, [&](PassKind kind) {
            return DrawPass(gl, kind, p.target, p.copy->name, w, h, p.sample % p.copy->samples, p.layer);
        });
        glGetTextureSubImage(plain, 0, 0, 0, 0, GLsizei(w), GLsizei(h), 1, f->format, f->type, GLsizei(size), to);
        AttachOnly(gl.passFbo[0], attachment, 0, -1);
        glDeleteTextures(1, &plain);
    } else if (p.target == GL_TEXTURE_1D_ARRAY)
        glGetTextureSubImage(p.copy->name, level, 0, layer, 0, GLsizei(w), 1, 1, f->format, f->type, GLsizei(size), to);
    else
        glGetTextureSubImage(p.copy->name, level, 0, 0, volume ? 0 : layer, GLsizei(w), GLsizei(h), GLsizei(d),
                             f->format, f->type, GLsizei(size), to);
    if (Is24_8(p.format)) Swap24_8(to, size, false);
    if (p.sample < p.copy->samples)
        p.copy->stamps[(std::size_t(p.level) * p.copy->layers + p.layer) * p.copy->samples + p.sample] = region.stamp;
}

// Drops the texture's pending regions that match, reading back the ones
// wanted (read) first.
template <class Match>
void SettlePending(GlDevice& gl, TextureStorage& t, bool read, Match&& match) {
    auto it = gl.pending.find(&t);
    if (it == gl.pending.end()) return;
    std::vector<GlDevice::Pending>& list = it->second;
    const auto kept = std::remove_if(list.begin(), list.end(), [&](const GlDevice::Pending& p) {
        if (!match(p)) return false;
        if (read)
            ReadBackOne(gl, t, p);
        else
            Unmark(t, p);
        return true;
    });
    // An emptied list stays for the texture's next draw: a target drawn and
    // cleared every frame allocates once.
    list.erase(kept, list.end());
}

// The bytes catch up with every copy of the texture but keep.
void PullOnRenderThread(GlDevice& gl, TextureStorage& t, const GlDevice::Texture* keep) {
    SettlePending(gl, t, true, [keep](const GlDevice::Pending& p) { return p.copy != keep; });
}

}  // namespace

// Layers of one level of a copy were drawn: their regions (every sample's)
// are newer there than in the bytes, which read them back only when asked.
void MarkDrawn(GlDevice& gl, const TextureView& v, GlDevice::Texture& copy, UINT level, UINT firstLayer, UINT layers) {
    const GlFormat* f = GlFormatOf(copy.format);
    if (!f || !f->format) return;
    auto& t = const_cast<TextureStorage&>(*v.storage);
    const bool volume = v.target == GL_TEXTURE_3D;
    const UINT mip = v.range.firstMip + level;
    std::vector<GlDevice::Pending>* list = nullptr;
    for (UINT s = firstLayer; s < firstLayer + layers && s < copy.layers; ++s) {
        // Samples past the copy's (more than the driver takes) read back its
        // sample of the same number modulo its count.
        for (UINT q = 0; q < (IsMultisampled(copy.target) ? t.samples : 1); ++q) {
            Region& region = t.At(mip, volume ? 0 : v.range.firstSlice + s, q);
            region.Touch();
            if (q < copy.samples) copy.stamps[(std::size_t(level) * copy.layers + s) * copy.samples + q] = region.stamp;
            // Already this copy's: the upload before the draw read every
            // other copy's back.
            if (region.onGpu) continue;
            if (!list) list = &gl.pending[&t];
            list->push_back({&region, &copy, copy.format, v.target, level, s, mip, q});
            region.onGpu = true;
            ++t.onGpu;
            ++copy.pending;
        }
    }
}

namespace {

// What a format reads as beyond its texels: channels it lacks, and depth
// rather than stencil.
void FormatParameters(GLuint name, DXGI_FORMAT format) {
    if (format == DXGI_FORMAT_A8_UNORM) {
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    if (format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB)
        glTextureParameteri(name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    const GlFormat* f = GlFormatOf(format);
    if (f && f->format == GL_DEPTH_STENCIL)
        glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    // Integer texels are read only unfiltered (the kit's Load): GL counts a
    // filtered integer texture incomplete and reads it as zeros.
    if (f && Unfiltered(*f)) {
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
}

// The format a typeless texture's copy keeps its texels in, whatever view
// uses it: each view is a GL view of that copy, so an sRGB and a plain view
// (or a float and an integer one) share their texels. Integer members move
// bytes as they are; depth textures keep their depth format.
DXGI_FORMAT CopyFormat(const TextureStorage& t, DXGI_FORMAT view) {
    if (!(t.info->flags & kTypeless)) return view;
    // Chosen once per family, colour and depth: every view of every draw asks.
    constexpr UINT kFormats = 256;
    static const auto kChosen = [] {
        std::array<std::array<DXGI_FORMAT, 2>, kFormats> chosen{};
        for (const GlFormat& g : kGlFormats) {
            const FormatInfo* info = FindFormat(g.dxgi);
            if (!info || UINT(info->typeless) >= kFormats) continue;
            const bool depth = info->flags & kDepth;
            DXGI_FORMAT& c = chosen[info->typeless][depth];
            if (c == DXGI_FORMAT_UNKNOWN ||
                (!depth && std::strstr(info->name, "_UINT") && !std::strstr(FindFormat(c)->name, "_UINT")))
                c = g.dxgi;
        }
        return chosen;
    }();
    const UINT family = UINT(t.info->typeless);
    const DXGI_FORMAT c =
        family < kFormats ? kChosen[family][(t.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0] : DXGI_FORMAT_UNKNOWN;
    return c != DXGI_FORMAT_UNKNOWN ? c : view;
}

}  // namespace

// The GL texture a view of the copy reads and writes: the copy itself in
// its own format or when it holds depth (read as the view's one channel),
// else a GL view of it, made once; 0 for a format GL lacks.
GLuint NameFor(GlDevice& gl, GlDevice::Texture& copy, DXGI_FORMAT format) {
    const GlFormat* f = GlFormatOf(format);
    const GlFormat* own = GlFormatOf(copy.format);
    if (!f) {
        gl.LogOnce(std::string("No GL view of ") + FormatName(format) + " texels: drawn as black");
        return 0;
    }
    if (!own || f->internal == own->internal || own->format == GL_DEPTH_COMPONENT || own->format == GL_DEPTH_STENCIL)
        return copy.name;
    for (const auto& view : copy.views)
        if (view.first == f->internal) return view.second;
    GLuint name = 0;
    glGenTextures(1, &name);  // a view's name is new, never bound
    glTextureView(name, copy.target, copy.name, f->internal, 0, copy.levels, 0,
                  copy.target == GL_TEXTURE_3D ? 1 : copy.layers);
    if (const GLenum error = glGetError()) {
        gl.LogOnce("GL cannot view " + FormatName(copy.format) + " texels as " + FormatName(format) + " (error 0x" +
                   std::to_string(error) + ")");
        glDeleteTextures(1, &name);
        return copy.name;
    }
    FormatParameters(name, format);
    copy.views.emplace_back(f->internal, name);
    return name;
}

namespace {

// The samples of one layer of a multisampled copy brought up to date: a
// clear of them all at once, or their bytes through a layered copy drawn
// in per sample.
void UploadSamples(GlDevice& gl, const TextureStorage& t, const TextureView& v, GlDevice::Texture& g, const GlFormat& f,
                   UINT layer, std::vector<unsigned char>* bytes) {
    const UINT slice = v.range.firstSlice + layer, samples = g.samples;
    const std::size_t regions = std::size_t(slice) * t.mipLevels * t.samples;  // a multisampled texture has one mip
    const Region& first = t.regions[regions];
    bool fresh = true, undefined = true, oneClear = true;
    for (UINT q = 0; q < samples; ++q) {
        const Region& region = t.regions[regions + q];
        std::uint64_t& held = g.stamps[std::size_t(layer) * samples + q];
        fresh &= held == region.stamp;
        held = region.stamp;
        undefined &= region.kind == RegionKind::Undefined;
        oneClear &= region.kind == RegionKind::Cleared && std::memcmp(region.value, first.value, 16) == 0;
    }
    if (fresh || undefined) return;
    const GLint z = g.target == GL_TEXTURE_2D_MULTISAMPLE ? 0 : GLint(layer);
    if (oneClear) {
        unsigned char texel[16];
        std::memcpy(texel, first.value, sizeof(texel));
        if (Is24_8(v.format)) Swap24_8(texel, 4, true);
        glClearTexSubImage(g.name, 0, 0, 0, z, GLsizei(g.width), GLsizei(g.height), 1, f.format, f.type, texel);
        if (!glGetError()) return;
    }
    GLuint layered = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &layered);
    glTextureStorage3D(layered, 1, f.internal, GLsizei(g.width), GLsizei(g.height), GLsizei(samples));
    // Integer and stencil texels are complete only unfiltered.
    glTextureParameteri(layered, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(layered, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (UINT q = 0; q < samples; ++q) {
        RegionBytes(t, t.regions[regions + q], 0, bytes);
        if (Is24_8(v.format)) Swap24_8(bytes->data(), bytes->size(), true);
        glTextureSubImage3D(layered, 0, 0, 0, GLint(q), GLsizei(g.width), GLsizei(g.height), 1, f.format, f.type,
                            bytes->data());
    }
    const GLenum attachment = AttachmentOf(v.format);
    AttachOnly(gl.passFbo[0], attachment, g.name, g.target == GL_TEXTURE_2D_MULTISAMPLE ? -1 : GLint(layer));
    DrawPasses(gl, v.format, layered, [&](PassKind kind) {
        return DrawPass(gl, kind, GL_TEXTURE_2D_ARRAY, layered, g.width, g.height, 0, 0);
    });
    AttachOnly(gl.passFbo[0], attachment, 0, -1);
    glDeleteTextures(1, &layered);
}

}  // namespace

// The GL copy of the subresources a view covers, brought up to date from
// the texture's bytes; null when GL has no such format or sample count.
// It may draw passes of its own: call it before a draw binds its state.
GlDevice::Texture* UploadTexture(GlDevice& gl, const TextureView& v) {
    const TextureStorage& t = *v.storage;
    if (const DXGI_FORMAT own = CopyFormat(t, v.format); own != v.format) {
        TextureView copy = v;
        copy.format = own;
        return UploadTexture(gl, copy);
    }
    const GlFormat* f = GlFormatOf(v.format);
    if (!f) {
        gl.LogOnce(std::string("No GL copy of ") + FormatName(v.format) + " textures: drawn as black");
        return nullptr;
    }
    UINT samples = IsMultisampled(v.target) ? t.samples : 1;
    if (GLint(samples) > gl.maxSamples) {
        // Drawn with fewer samples rather than not at all.
        samples = UINT(std::max(gl.maxSamples, 1));
        gl.LogOnce(std::to_string(t.samples) + "-sample textures are drawn with " + std::to_string(samples) +
                   " samples, the GL driver's most");
    }
    const bool volume = v.target == GL_TEXTURE_3D;
    const UINT w = MipSize(t.width, v.range.firstMip), h = MipSize(t.height, v.range.firstMip),
               d = volume ? MipSize(t.depth, v.range.firstMip) : 1;
    const UINT layers = volume ? 1 : v.range.slices;
    const GlDevice::TextureKey key{v.resource,   v.format,           v.target,      v.range.firstMip,
                                   v.range.mips, v.range.firstSlice, v.range.slices};
    GlDevice::Texture& g = gl.textures[key];
    g.lastUse = gl.draws;
    g.lastFrame = gl.presents;
    const bool remake = !g.name || g.width != w || g.height != h || g.depth != d || g.levels != v.range.mips ||
                        g.layers != layers || g.samples != samples;
    // Texels another copy drew reach the bytes before this one reads them
    // (a target's own pending texels, its every draw, need nothing).
    if (t.onGpu > (remake ? 0 : g.pending))
        PullOnRenderThread(gl, const_cast<TextureStorage&>(t), remake ? nullptr : &g);
    if (remake) {
        if (g.name) GlDevice::Release(g);
        glCreateTextures(v.target, 1, &g.name);
        GlDevice::Texture made;
        made.name = g.name;
        made.target = v.target;
        made.width = w;
        made.height = h;
        made.depth = d;
        made.levels = v.range.mips;
        made.layers = layers;
        made.samples = samples;
        made.lastUse = gl.draws;
        made.lastFrame = g.lastFrame;
        made.stamps.assign(std::size_t(v.range.mips) * layers * samples, 0);
        made.format = v.format;
        g = std::move(made);
        const GLsizei levels = GLsizei(v.range.mips);
        switch (v.target) {
            case GL_TEXTURE_2D_MULTISAMPLE:
                glTextureStorage2DMultisample(g.name, GLsizei(samples), f->internal, GLsizei(w), GLsizei(h), GL_TRUE);
                break;
            case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
                glTextureStorage3DMultisample(g.name, GLsizei(samples), f->internal, GLsizei(w), GLsizei(h),
                                              GLsizei(layers), GL_TRUE);
                break;
            case GL_TEXTURE_1D:
                glTextureStorage1D(g.name, levels, f->internal, GLsizei(w));
                break;
            case GL_TEXTURE_1D_ARRAY:
                glTextureStorage2D(g.name, levels, f->internal, GLsizei(w), GLsizei(layers));
                break;
            case GL_TEXTURE_2D:
            case GL_TEXTURE_CUBE_MAP:
                glTextureStorage2D(g.name, levels, f->internal, GLsizei(w), GLsizei(h));
                break;
            case GL_TEXTURE_3D:
                glTextureStorage3D(g.name, levels, f->internal, GLsizei(w), GLsizei(h), GLsizei(d));
                break;
            default:
                glTextureStorage3D(g.name, levels, f->internal, GLsizei(w), GLsizei(h), GLsizei(layers));
                break;
        }
        FormatParameters(g.name, v.format);
    }
    std::vector<unsigned char> bytes;
    if (IsMultisampled(v.target)) {
        for (UINT s = 0; s < layers; ++s) UploadSamples(gl, t, v, g, *f, s, &bytes);
        return &g;
    }
    for (UINT m = 0; m < v.range.mips; ++m) {
        const UINT mip = v.range.firstMip + m;
        const UINT mw = MipSize(t.width, mip), mh = MipSize(t.height, mip), md = volume ? MipSize(t.depth, mip) : 1;
        for (UINT s = 0; s < layers; ++s) {
            const UINT slice = volume ? 0 : v.range.firstSlice + s;
            const Region& region = t.regions[(std::size_t(slice) * t.mipLevels + mip) * t.samples];
            std::uint64_t& held = g.stamps[std::size_t(m) * layers + s];
            if (held == region.stamp) continue;  // the copy is still this region's
            const bool heldOther = held != 0;
            held = region.stamp;
            const GLint layer = v.target == GL_TEXTURE_1D_ARRAY ? 0 : GLint(s);
            const GLint y1d = v.target == GL_TEXTURE_1D_ARRAY ? GLint(s) : 0;
            if (region.kind == RegionKind::Undefined) {
                // Reads as zeros, as its bytes do, not as what the copy held
                // before (another texture's, made at the same address).
                if (heldOther && f->format)
                    glClearTexSubImage(g.name, GLint(m), 0, y1d, volume ? 0 : layer, GLsizei(mw),
                                       v.target == GL_TEXTURE_1D || v.target == GL_TEXTURE_1D_ARRAY ? 1 : GLsizei(mh),
                                       GLsizei(md), f->format, f->type, nullptr);
                continue;
            }
            if (region.kind == RegionKind::Cleared && f->format) {
                unsigned char texel[16];
                std::memcpy(texel, region.value, sizeof(texel));
                if (Is24_8(v.format)) Swap24_8(texel, 4, true);
                if (v.target == GL_TEXTURE_1D)
                    glClearTexSubImage(g.name, GLint(m), 0, 0, 0, GLsizei(mw), 1, 1, f->format, f->type, texel);
                else if (v.target == GL_TEXTURE_1D_ARRAY)
                    glClearTexSubImage(g.name, GLint(m), 0, y1d, 0, GLsizei(mw), 1, 1, f->format, f->type, texel);
                else
                    glClearTexSubImage(g.name, GLint(m), 0, 0, volume ? 0 : layer, GLsizei(mw), GLsizei(mh),
                                       GLsizei(md), f->format, f->type, texel);
                continue;
            }
            // The region's own bytes, unless they must be made or reordered.
            const std::uint64_t bytesSize = t.MipBytes(mip);
            const unsigned char* data = region.bytes.get();
            if (region.kind == RegionKind::Cleared || Is24_8(v.format)) {
                RegionBytes(t, region, mip, &bytes);
                if (Is24_8(v.format)) Swap24_8(bytes.data(), bytes.size(), true);
                data = bytes.data();
            }
            if (!data) continue;
            if (!f->format) {
                const GLsizei size = GLsizei(bytesSize);
                if (v.target == GL_TEXTURE_2D)
                    glCompressedTextureSubImage2D(g.name, GLint(m), 0, 0, GLsizei(mw), GLsizei(mh), f->internal, size,
                                                  data);
                else
                    glCompressedTextureSubImage3D(g.name, GLint(m), 0, 0, volume ? 0 : layer, GLsizei(mw), GLsizei(mh),
                                                  GLsizei(md), f->internal, size, data);
            } else if (v.target == GL_TEXTURE_1D) {
                glTextureSubImage1D(g.name, GLint(m), 0, GLsizei(mw), f->format, f->type, data);
            } else if (v.target == GL_TEXTURE_1D_ARRAY) {
                glTextureSubImage2D(g.name, GLint(m), 0, y1d, GLsizei(mw), 1, f->format, f->type, data);
            } else if (v.target == GL_TEXTURE_2D) {
                glTextureSubImage2D(g.name, GLint(m), 0, 0, GLsizei(mw), GLsizei(mh), f->format, f->type, data);
            } else {
                glTextureSubImage3D(g.name, GLint(m), 0, 0, volume ? 0 : layer, GLsizei(mw), GLsizei(mh), GLsizei(md),
                                    f->format, f->type, data);
            }
        }
    }
    return &g;
}

GLenum SrvTarget(D3D11_SRV_DIMENSION d) {
    switch (d) {
        case D3D11_SRV_DIMENSION_TEXTURE1D:
            return GL_TEXTURE_1D;
        case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
            return GL_TEXTURE_1D_ARRAY;
        case D3D11_SRV_DIMENSION_TEXTURE2D:
            return GL_TEXTURE_2D;
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
            return GL_TEXTURE_2D_ARRAY;
        case D3D11_SRV_DIMENSION_TEXTURE3D:
            return GL_TEXTURE_3D;
        case D3D11_SRV_DIMENSION_TEXTURECUBE:
            return GL_TEXTURE_CUBE_MAP;
        case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
            return GL_TEXTURE_CUBE_MAP_ARRAY;
        case D3D11_SRV_DIMENSION_TEXTURE2DMS:
            return GL_TEXTURE_2D_MULTISAMPLE;
        case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
            return GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
        default:
            return 0;  // buffers: not drawn yet
    }
}

void MakeZeroTextures(GlDevice& gl) {
    // One texel (a sample per index a load may name, six faces, one slice):
    // every level a sampler reaches, so each is complete.
    const GLsizei samples = std::max(gl.maxSamples, 1);
    for (std::size_t i = 0; i < std::size(GlDevice::kZeroTargets); ++i) {
        const GLenum target = GlDevice::kZeroTargets[i];
        GLuint& name = gl.zeroTextures[i];
        glCreateTextures(target, 1, &name);
        switch (target) {
            case GL_TEXTURE_1D:
                glTextureStorage1D(name, 1, GL_RGBA8, 1);
                break;
            case GL_TEXTURE_1D_ARRAY:
            case GL_TEXTURE_2D:
            case GL_TEXTURE_CUBE_MAP:
                glTextureStorage2D(name, 1, GL_RGBA8, 1, 1);
                break;
            case GL_TEXTURE_2D_ARRAY:
            case GL_TEXTURE_3D:
                glTextureStorage3D(name, 1, GL_RGBA8, 1, 1, 1);
                break;
            case GL_TEXTURE_CUBE_MAP_ARRAY:
                glTextureStorage3D(name, 1, GL_RGBA8, 1, 1, 6);
                break;
            case GL_TEXTURE_2D_MULTISAMPLE:
                glTextureStorage2DMultisample(name, samples, GL_RGBA8, 1, 1, GL_TRUE);
                break;
            case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
                glTextureStorage3DMultisample(name, samples, GL_RGBA8, 1, 1, 1, GL_TRUE);
                break;
            default:  // a buffer's: the constant slots' zeros, as four floats a texel
                glTextureBuffer(name, GL_RGBA32F, gl.zeros);
                break;
        }
        // Samples take no uploaded bytes: they are cleared as a target.
        if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) {
            const float none[4] = {};
            glNamedFramebufferTexture(gl.passFbo[1], GL_COLOR_ATTACHMENT0, name, 0);
            glClearNamedFramebufferfv(gl.passFbo[1], GL_COLOR, 0, none);
            glNamedFramebufferTexture(gl.passFbo[1], GL_COLOR_ATTACHMENT0, 0, 0);
        } else if (target != GL_TEXTURE_BUFFER) {
            glClearTexImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        if (const GLenum error = glGetError()) {
            gl.LogOnce("GL cannot make an empty slot's texture of target 0x" + std::to_string(target) + " (error 0x" +
                       std::to_string(error) + "): such a slot reads GL's incomplete texture");
            glDeleteTextures(1, &name);
            name = 0;
        }
    }
    for (GLuint unit = 0; unit < kGlTextureUnits; ++unit) gl.DisplacedAll(unit);
}

// A target drawn into the texture's whole copy where its shader views
// share that copy: a plain 2D texture's mips, a multisampled texture's
// slices. The next pass then samples what was drawn with no trip through
// the bytes.
TargetPlace WholeCopy(TextureView& v) {
    const TextureStorage& shape = *v.storage;
    TargetPlace at{0, 0, v.target == GL_TEXTURE_3D ? 1 : v.range.slices};
    if (v.target == GL_TEXTURE_2D_ARRAY && shape.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D &&
        shape.arraySize == 1 && shape.samples == 1) {
        at.level = v.range.firstMip;
        v.target = GL_TEXTURE_2D;
        v.range = ViewRange{0, shape.mipLevels, 0, 1, 0, 0};
    } else if (v.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) {
        at.firstLayer = v.range.firstSlice;
        v.target = shape.arraySize == 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
        v.range = ViewRange{0, 1, 0, shape.arraySize, 0, 0};
    } else if (v.target == GL_TEXTURE_2D_ARRAY && shape.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D &&
               shape.samples == 1 && (v.range.slices == 1 || v.range.slices == shape.arraySize)) {
        // One slice, or all of them (a layered target covers the whole
        // copy): a slice drawn per pass, then the array sampled whole, as
        // the shadow cascades are, would otherwise read every slice back.
        at.level = v.range.firstMip;
        at.firstLayer = v.range.firstSlice;
        v.range = ViewRange{0, shape.mipLevels, 0, shape.arraySize, 0, 0};
    }
    return at;
}

GlDevice::Attachment TargetAttachment(GLenum point, const TextureView& v, GLuint name, const TargetPlace& at) {
    GlDevice::Attachment a;
    a.point = point;
    a.name = name;
    switch (v.target) {
        case GL_TEXTURE_2D:
        case GL_TEXTURE_2D_MULTISAMPLE:
            a.level = GLint(at.level);
            break;
        case GL_TEXTURE_3D:
            if (v.range.wSize == 1) a.layer = GLint(v.range.firstW);
            break;
        default:
            a.level = GLint(at.level);
            if (at.layers <= 1) a.layer = GLint(at.firstLayer);
            break;
    }
    return a;
}

void Attach(GLuint fbo, const GlDevice::Attachment& a) {
    if (a.layer < 0)
        glNamedFramebufferTexture(fbo, a.point, a.name, a.level);
    else
        glNamedFramebufferTextureLayer(fbo, a.point, a.name, a.level, a.layer);
}

void AttachTarget(GLuint fbo, GLenum attachment, const TextureView& v, GLuint name, const TargetPlace& at) {
    Attach(fbo, TargetAttachment(attachment, v, name, at));
}

bool ViewOf(IUnknown* view, DXGI_FORMAT format, GLenum target, TextureView* out) {
    auto* record = dynamic_cast<ViewRecord*>(view);
    const TextureStorage* t = record ? Storage(record->resource) : nullptr;
    if (!t || !target) return false;
    out->storage = t;
    out->resource = record->resource;
    out->format = format;
    out->target = target;
    out->range = record->range;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Mips and resolves

namespace {

// The view's first level, as its bytes hold it, filtered down its chain by
// the driver; every level below read back.
bool MipsOnRenderThread(GlDevice& gl, ID3D11ShaderResourceView* view) {
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    view->GetDesc(&d);
    const GlFormat* f = GlFormatOf(d.Format);
    const FormatInfo* info = FindFormat(d.Format);
    TextureView v;
    if (!f || !info || !f->format || (info->flags & (kDepth | kStencil)) ||
        !ViewOf(view, d.Format, SrvTarget(d.ViewDimension), &v))
        return false;
    switch (f->format) {
        case GL_RED_INTEGER:
        case GL_RG_INTEGER:
        case GL_RGB_INTEGER:
        case GL_RGBA_INTEGER:
            return false;
        default:
            break;
    }
    GlDevice::Texture* copy = UploadTexture(gl, v);
    if (!copy) return false;
    glGenerateTextureMipmap(NameFor(gl, *copy, v.format));
    if (const GLenum error = glGetError()) {
        gl.LogOnce("Mip generation raised GL error 0x" + std::to_string(error) + ": filtered on the CPU (told once)");
        return false;
    }
    for (UINT level = 1; level < v.range.mips; ++level) MarkDrawn(gl, v, *copy, level, 0, copy->layers);
    return true;
}

// The driver averages the samples into the destination's copy, whose
// bytes read it back only when asked.
bool ResolveOnRenderThread(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src,
                           UINT srcSubresource, DXGI_FORMAT format) {
    const GlFormat* f = GlFormatOf(format);
    const TextureStorage* td = Storage(dst);
    const TextureStorage* ts = Storage(src);
    if (!f || !f->format || ColourKind(*f) != PassKind::Float || !td || !ts ||
        td->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    const UINT mip = dstSubresource % td->mipLevels;
    TextureView from{ts, src, format, GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
                     ViewRange{0, 1, srcSubresource / ts->mipLevels, 1, 0, 0}};
    TextureView to{td, dst, format, GL_TEXTURE_2D_ARRAY, ViewRange{mip, 1, dstSubresource / td->mipLevels, 1, 0, 0}};
    const TargetPlace fromAt = WholeCopy(from), toAt = WholeCopy(to);
    GlDevice::Texture* a = UploadTexture(gl, from);
    GlDevice::Texture* b = a ? UploadTexture(gl, to) : nullptr;
    if (!b) return false;
    for (GLuint fbo : gl.passFbo) AttachOnly(fbo, GL_COLOR_ATTACHMENT0, 0, -1);
    AttachTarget(gl.passFbo[0], GL_COLOR_ATTACHMENT0, from, NameFor(gl, *a, format), fromAt);
    AttachTarget(gl.passFbo[1], GL_COLOR_ATTACHMENT0, to, NameFor(gl, *b, format), toAt);
    glNamedFramebufferReadBuffer(gl.passFbo[0], GL_COLOR_ATTACHMENT0);
    const GLint w = GLint(MipSize(td->width, mip)), h = GLint(MipSize(td->height, mip));
    glDisable(GL_SCISSOR_TEST);  // a blit heeds it
    glBlitNamedFramebuffer(gl.passFbo[0], gl.passFbo[1], 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const GLenum error = glGetError();
    for (GLuint fbo : gl.passFbo) AttachOnly(fbo, GL_COLOR_ATTACHMENT0, 0, -1);
    if (error) {
        gl.LogOnce("A resolve raised GL error 0x" + std::to_string(error) + ": resolved on the CPU (told once)");
        return false;
    }
    MarkDrawn(gl, to, *b, toAt.level, toAt.firstLayer, toAt.layers);
    return true;
}

// A 2D texture's GL copy in which its draws and views meet: every mip of
// its one slice, in the format its texels keep.
bool PlainCopyView(TextureStorage* t, ID3D11Resource* resource, TextureView* out) {
    if (!t || t->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || t->arraySize != 1 || t->samples != 1 ||
        (t->info->flags & kCompressed))
        return false;
    const DXGI_FORMAT format = CopyFormat(*t, t->format);
    const GlFormat* f = GlFormatOf(format);
    if (!f || !f->format) return false;
    *out = {t, resource, format, GL_TEXTURE_2D, ViewRange{0, t->mipLevels, 0, 1, 0, 0}};
    return true;
}

// GPU to GPU: the source's texels stay on the GPU, the destination's are
// read back only when asked.
bool CopyOnRenderThread(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, UINT x, UINT y, ID3D11Resource* src,
                        UINT srcSubresource, const D3D11_BOX* box) {
    TextureStorage* td = Storage(dst);
    TextureStorage* ts = Storage(src);
    TextureView from, to;
    if (!PlainCopyView(ts, src, &from) || !PlainCopyView(td, dst, &to)) return false;
    if (srcSubresource >= ts->mipLevels || dstSubresource >= td->mipLevels) return false;
    if (dst == src && dstSubresource == srcSubresource) return false;  // may overlap: GL leaves that undefined
    const UINT srcMip = srcSubresource, dstMip = dstSubresource;
    // Only texels the GPU drew are worth moving there: bytes copy on the CPU.
    if (!ts->At(srcMip, 0, 0).onGpu) return false;
    const UINT srcW = MipSize(ts->width, srcMip), srcH = MipSize(ts->height, srcMip);
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT w = box ? box->right - box->left : srcW, h = box ? box->bottom - box->top : srcH;
    const UINT dstW = MipSize(td->width, dstMip), dstH = MipSize(td->height, dstMip);
    if (left + w > srcW || top + h > srcH || x + w > dstW || y + h > dstH) return false;
    Region& overwritten = td->At(dstMip, 0, 0);
    // Wholly overwritten: what another copy drew there is not read back.
    if (x == 0 && y == 0 && w == dstW && h == dstH && overwritten.onGpu)
        SettlePending(gl, *td, false, [&](const GlDevice::Pending& p) { return p.region == &overwritten; });
    GlDevice::Texture* a = UploadTexture(gl, from);
    GlDevice::Texture* b = a ? UploadTexture(gl, to) : nullptr;
    if (!b) return false;
    glCopyImageSubData(a->name, GL_TEXTURE_2D, GLint(srcMip), GLint(left), GLint(top), 0, b->name, GL_TEXTURE_2D,
                       GLint(dstMip), GLint(x), GLint(y), 0, GLsizei(w), GLsizei(h), 1);
    if (const GLenum error = glGetError()) {
        gl.LogOnce("A copy raised GL error 0x" + std::to_string(error) + ": copied on the CPU (told once)");
        return false;
    }
    MarkDrawn(gl, to, *b, dstMip, 0, 1);
    return true;
}

}  // namespace

bool GlFrameInto(TextureStorage& t, std::uint32_t* pixels, int stride) {
    bool done = false;
    OnRenderThread([&](GlDevice& gl) {
        auto it = gl.pending.find(&t);
        if (it == gl.pending.end() || t.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || t.samples != 1) return;
        const Region* top = &t.At(0, 0, 0);
        for (const GlDevice::Pending& p : it->second) {
            if (p.region != top || p.target != GL_TEXTURE_2D) continue;
            switch (p.format) {
                case DXGI_FORMAT_R8G8B8A8_UNORM:
                case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
                case DXGI_FORMAT_B8G8R8A8_UNORM:
                case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
                    break;
                default:
                    return;
            }
            // B, G, R, A bytes: the words 0xAARRGGBB, as the driver packs them, straight into the window's buffer.
            const GLsizei w = GLsizei(t.width), h = GLsizei(t.height);
            glPixelStorei(GL_PACK_ROW_LENGTH, stride);
            glGetTextureSubImage(p.copy->name, GLint(p.level), 0, 0, 0, w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                                 GLsizei(std::size_t(stride) * std::size_t(h - 1) * 4 + std::size_t(w) * 4), pixels);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            done = glGetError() == GL_NO_ERROR;
            return;
        }
    });
    return done;
}

void PullFromGpu(TextureStorage& t) {
    OnRenderThread([&t](GlDevice& gl) { PullOnRenderThread(gl, t, nullptr); });
}

void ForgetGpu(TextureStorage& t, const Region* only) {
    OnRenderThread([&t, only](GlDevice& gl) {
        SettlePending(gl, t, false, [only](const GlDevice::Pending& p) { return !only || p.region == only; });
    });
}

bool GlResolve(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src, UINT srcSubresource,
               DXGI_FORMAT format) {
    bool done = false;
    gl.Run([&] { done = ResolveOnRenderThread(gl, dst, dstSubresource, src, srcSubresource, format); });
    return done;
}

bool GlCopy(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, UINT x, UINT y, ID3D11Resource* src,
            UINT srcSubresource, const D3D11_BOX* box) {
    bool done = false;
    gl.Run([&] { done = CopyOnRenderThread(gl, dst, dstSubresource, x, y, src, srcSubresource, box); });
    return done;
}

bool GlGenerateMips(GlDevice& gl, ID3D11ShaderResourceView* view) {
    bool done = false;
    gl.Run([&] { done = MipsOnRenderThread(gl, view); });
    return done;
}

}  // namespace d3d11shim::detail
