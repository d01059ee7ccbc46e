// The GL back end's draws and dispatches (d3d11_gl_local.h): the kit's
// state as GL's, the stages' resources bound at their shifted slots, and the
// views a program writes read back after it.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "d3d11/d3d11_gl_local.h"

namespace d3d11shim::detail {

// ---------------------------------------------------------------------------
// [SECTION] State

namespace {

// A vertex element's format as a GL attribute.
struct AttribFormat {
    // The number of components, or the token GL_BGRA where the bytes lie blue first;
    // glVertexArrayAttribFormat takes either in its size argument.
    GLint size = 0;
    GLenum type = 0;
    // Normalized values reach the program scaled to 0..1 or -1..1. Integer ones go through
    // glVertexArrayAttribIFormat and reach it unconverted, so a program input declared as int or
    // uint reads the right bits.
    bool normalized = false, integer = false;
};
// Three packed or swizzled formats are answered by name first, since their layout does not follow
// from equal channels. The rest is worked out from the format table's bit counts and the words in
// the format's name. On false, the output may be partly filled and must not be used.
bool AttribOf(DXGI_FORMAT format, AttribFormat* out) {
    switch (format) {
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            *out = {4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false};
            return true;
        case DXGI_FORMAT_R11G11B10_FLOAT:
            *out = {3, GL_UNSIGNED_INT_10F_11F_11F_REV, false, false};
            return true;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            *out = {GL_BGRA, GL_UNSIGNED_BYTE, true, false};
            return true;
        default:
            break;
    }
    const FormatInfo* f = FindFormat(format);
    // What follows splits an element into equal channels, so a format without a table entry,
    // without channels, or whose bits do not divide evenly is refused, along with typeless,
    // compressed and depth formats.
    if (!f || !f->channels || (f->flags & (kTypeless | kCompressed | kDepth)) || f->bits % f->channels) return false;
    // GL reads components in memory order as red, green, blue, alpha, so only names that start
    // with R get through, and none with unused X8 or X24 bits.
    if (std::strncmp(f->name, "DXGI_FORMAT_R", 13) != 0 || std::strstr(f->name, "X8") || std::strstr(f->name, "X24"))
        return false;
    // Example: DXGI_FORMAT_R16G16_SNORM has 32 bits over 2 channels, so 16 bits each; its name
    // makes it signed and normalized, and it comes out as size 2, GL_SHORT, normalized.
    const UINT bits = f->bits / f->channels;
    const bool isFloat = std::strstr(f->name, "_FLOAT"),
               isSigned = std::strstr(f->name, "_SNORM") || std::strstr(f->name, "_SINT");
    out->size = GLint(f->channels);
    out->integer = std::strstr(f->name, "_UINT") || std::strstr(f->name, "_SINT");
    // NORM matches both _UNORM and _SNORM; a plain _FLOAT or integer name leaves this false.
    out->normalized = std::strstr(f->name, "NORM") != nullptr;
    if (bits == 8 && !isFloat)
        out->type = isSigned ? GL_BYTE : GL_UNSIGNED_BYTE;
    else if (bits == 16)
        out->type = isFloat ? GL_HALF_FLOAT : isSigned ? GL_SHORT : GL_UNSIGNED_SHORT;
    else if (bits == 32)
        out->type = isFloat ? GL_FLOAT : isSigned ? GL_INT : GL_UNSIGNED_INT;
    else
        return false;
    return true;
}

// Both APIs list the eight comparisons in the same order, so the offset from NEVER carries over:
// LESS_EQUAL is 4, three past NEVER at 1, and GL_NEVER + 3 is GL_LEQUAL. A value outside the
// range, such as the 0 of an unset field, passes always.
GLenum Comparison(D3D11_COMPARISON_FUNC f) {
    return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS ? GLenum(GL_NEVER + (f - D3D11_COMPARISON_NEVER))
                                                                       : GL_ALWAYS;
}

// The names cross over between the APIs: the kit's _SAT operations clamp, which is GL's plain
// GL_INCR and GL_DECR, while the kit's plain INCR and DECR wrap round and need the _WRAP forms.
// KEEP and unknown values share the default.
GLenum StencilOp(D3D11_STENCIL_OP op) {
    switch (op) {
        case D3D11_STENCIL_OP_ZERO:
            return GL_ZERO;
        case D3D11_STENCIL_OP_REPLACE:
            return GL_REPLACE;
        case D3D11_STENCIL_OP_INCR_SAT:
            return GL_INCR;
        case D3D11_STENCIL_OP_DECR_SAT:
            return GL_DECR;
        case D3D11_STENCIL_OP_INVERT:
            return GL_INVERT;
        case D3D11_STENCIL_OP_INCR:
            return GL_INCR_WRAP;
        case D3D11_STENCIL_OP_DECR:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

// D3D11_BLEND_ONE has no case of its own and falls to the default with unknown values. The two
// BLEND_FACTOR cases read the constant that ApplyBlend sets with glBlendColor, and the SRC1 cases
// need a program with a second output, which DualSource detects.
GLenum BlendFactor(D3D11_BLEND b) {
    switch (b) {
        case D3D11_BLEND_ZERO:
            return GL_ZERO;
        case D3D11_BLEND_SRC_COLOR:
            return GL_SRC_COLOR;
        case D3D11_BLEND_INV_SRC_COLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3D11_BLEND_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3D11_BLEND_DEST_ALPHA:
            return GL_DST_ALPHA;
        case D3D11_BLEND_INV_DEST_ALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3D11_BLEND_DEST_COLOR:
            return GL_DST_COLOR;
        case D3D11_BLEND_INV_DEST_COLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3D11_BLEND_SRC_ALPHA_SAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3D11_BLEND_BLEND_FACTOR:
            return GL_CONSTANT_COLOR;
        case D3D11_BLEND_INV_BLEND_FACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        case D3D11_BLEND_SRC1_COLOR:
            return GL_SRC1_COLOR;
        case D3D11_BLEND_INV_SRC1_COLOR:
            return GL_ONE_MINUS_SRC1_COLOR;
        case D3D11_BLEND_SRC1_ALPHA:
            return GL_SRC1_ALPHA;
        case D3D11_BLEND_INV_SRC1_ALPHA:
            return GL_ONE_MINUS_SRC1_ALPHA;
        default:
            return GL_ONE;
    }
}

// ADD and unknown values share the default. GL_MIN and GL_MAX ignore the blend factors, so
// whatever BlendFactor yields beside them has no effect.
GLenum BlendOp(D3D11_BLEND_OP op) {
    switch (op) {
        case D3D11_BLEND_OP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3D11_BLEND_OP_REV_SUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3D11_BLEND_OP_MIN:
            return GL_MIN;
        case D3D11_BLEND_OP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// D3D11_TEXTURE_ADDRESS_WRAP and unknown values share the default, GL_REPEAT. CLAMP takes the edge
// texel, and only BORDER uses the border colour that Sampler sets.
GLenum Wrap(D3D11_TEXTURE_ADDRESS_MODE m) {
    switch (m) {
        case D3D11_TEXTURE_ADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3D11_TEXTURE_ADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

// GL's primitive of a topology; false for none (GL_POINTS is 0).
bool Topology(D3D11_PRIMITIVE_TOPOLOGY t, GLenum* mode) {
    *mode = GL_POINTS;
    switch (t) {
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
            *mode = GL_POINTS;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
            *mode = GL_LINES;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
            *mode = GL_LINE_STRIP;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
            *mode = GL_LINES_ADJACENCY;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
            *mode = GL_LINE_STRIP_ADJACENCY;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
            *mode = GL_TRIANGLES_ADJACENCY;
            return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
            *mode = GL_TRIANGLE_STRIP_ADJACENCY;
            return true;
        // Patch lists end up here too. The draw picks GL_PATCHES for them itself and does not ask
        // this function.
        default:
            return false;
    }
}

// GL samplers are cached by the content of the description, not by the state object, so two kit
// samplers with equal descriptions share one GL sampler. A null state stands for the kit's default
// and is cached the same way.
GLuint Sampler(GlDevice& gl, ID3D11SamplerState* state) {
    D3D11_SAMPLER_DESC d{};
    if (state) {
        state->GetDesc(&d);
    } else {  // the kit's default sampler
        d = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
             D3D11_TEXTURE_ADDRESS_CLAMP,
             D3D11_TEXTURE_ADDRESS_CLAMP,
             D3D11_TEXTURE_ADDRESS_CLAMP,
             0,
             1,
             D3D11_COMPARISON_NEVER,
             {1, 1, 1, 1},
             -D3D11_FLOAT32_MAX,
             D3D11_FLOAT32_MAX};
    }
    GlDevice::SamplerKey key;
    // The description is thirteen four-byte fields without padding, so equal descriptions give
    // equal bytes and the raw copy can serve as a key.
    std::memcpy(key.data(), &d, sizeof(d));
    // A new key is inserted with the name 0, which marks it as not made yet. The reference points
    // into the map, so glCreateSamplers below stores the new name straight in the cache.
    GLuint& s = gl.samplers[key];
    if (s) return s;
    glCreateSamplers(1, &s);
    const UINT filter = UINT(d.Filter);
    // The kit packs its filter as bits: 0x10 for linear minification, 0x4 for linear
    // magnification, 0x1 for linear between mips. Example: 0x10 alone gives
    // GL_LINEAR_MIPMAP_NEAREST for minification and GL_NEAREST for magnification.
    const bool minLinear = filter & 0x10, magLinear = filter & 0x4, mipLinear = filter & 0x1;
    // Anisotropic filters carry 0x40 on top of the three linear bits, so all of 0x55 must be
    // present; the comparison variant, 0xD5, passes as well.
    const bool anisotropic = (filter & 0x55) == 0x55;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // GL rejects an anisotropy below 1, so an unset 0 is raised to 1. Without driver support the
    // sampler stays trilinear, as the three linear bits already made it.
    if (anisotropic && gl.anisotropy)
        glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, float(d.MaxAnisotropy ? d.MaxAnisotropy : 1));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(Wrap(d.AddressU)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(Wrap(d.AddressV)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(Wrap(d.AddressW)));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.MinLOD);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.MaxLOD);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
    // Bit 0x80 marks a comparison filter. Only then does the sampler return the result of a depth
    // comparison; otherwise the comparison function in the description is ignored.
    if (filter & 0x80) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(Comparison(d.ComparisonFunc)));
    }
    return s;
}

// Whether the first target's blend reads the pixel program's second output.
bool DualSource(const PipelineState& s) {
    // Without a blend state the kit's default applies, which has blending off, so no second output
    // is read.
    if (!s.blend) return false;
    D3D11_BLEND_DESC d{};
    s.blend->GetDesc(&d);
    const D3D11_RENDER_TARGET_BLEND_DESC& rt = d.RenderTarget[0];
    // The range test relies on the four SRC1 factors being neighbours in the enumeration, from
    // SRC1_COLOR at 16 to INV_SRC1_ALPHA at 19.
    auto second = [](D3D11_BLEND b) { return b >= D3D11_BLEND_SRC1_COLOR && b <= D3D11_BLEND_INV_SRC1_ALPHA; };
    return rt.BlendEnable &&
           (second(rt.SrcBlend) || second(rt.DestBlend) || second(rt.SrcBlendAlpha) || second(rt.DestBlendAlpha));
}

// Every piece of blend state is set either on or off for all eight targets, so nothing from the
// draw before can leak into this one.
void ApplyBlend(const PipelineState& s) {
    D3D11_BLEND_DESC d{};
    // These are the kit's defaults for a missing state. A plain zeroed description would not do:
    // its write mask of 0 would switch off all colour writes.
    for (auto& rt : d.RenderTarget) {
        rt = {0,
              D3D11_BLEND_ONE,
              D3D11_BLEND_ZERO,
              D3D11_BLEND_OP_ADD,
              D3D11_BLEND_ONE,
              D3D11_BLEND_ZERO,
              D3D11_BLEND_OP_ADD,
              D3D11_COLOR_WRITE_ENABLE_ALL,
              {}};
    }
    if (s.blend) s.blend->GetDesc(&d);
    for (GLuint i = 0; i < 8; ++i) {
        // Unless independent blending is on, the first target's settings count for all eight and
        // the other entries are ignored.
        const D3D11_RENDER_TARGET_BLEND_DESC& rt = d.IndependentBlendEnable ? d.RenderTarget[i] : d.RenderTarget[0];
        if (rt.BlendEnable) {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, BlendFactor(rt.SrcBlend), BlendFactor(rt.DestBlend), BlendFactor(rt.SrcBlendAlpha),
                                 BlendFactor(rt.DestBlendAlpha));
            glBlendEquationSeparatei(i, BlendOp(rt.BlendOp), BlendOp(rt.BlendOpAlpha));
        } else {
            glDisablei(GL_BLEND, i);
        }
        const unsigned m = rt.RenderTargetWriteMask;
        // The write mask holds red, green, blue and alpha in bits 0 to 3. Example: a mask of 0x7
        // writes the three colours and leaves the target's alpha as it was.
        glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    }
    glBlendColor(s.blendFactor[0], s.blendFactor[1], s.blendFactor[2], s.blendFactor[3]);
    if (d.AlphaToCoverageEnable)
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    // A mask with all bits set keeps every sample, so the GL test is switched on only for
    // something narrower.
    if (s.sampleMask != ~0u) {
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, s.sampleMask);
    } else {
        glDisable(GL_SAMPLE_MASK);
    }
}

// Depth and stencil as the state says; false when depth and stencil are
// both left unwritten (no read-back needed).
bool ApplyDepthStencil(const PipelineState& s, bool hasDepth, bool hasStencil, bool readOnly) {
    // The kit's defaults when no state is bound: depth tested with LESS and written, stencil off.
    D3D11_DEPTH_STENCIL_DESC d = {
        1,
        D3D11_DEPTH_WRITE_MASK_ALL,
        D3D11_COMPARISON_LESS,
        0,
        0xFF,
        0xFF,
        {},
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
    if (s.depthState) s.depthState->GetDesc(&d);
    bool writes = false;
    if (d.DepthEnable && hasDepth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(Comparison(d.DepthFunc));
        // The depth state and the view must both allow the write. A read-only view still tests
        // against depth but leaves it unchanged, and the draw then skips marking the copy as drawn
        // into.
        const bool write = d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL && !readOnly;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        writes |= write;
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (d.StencilEnable && hasStencil) {
        glEnable(GL_STENCIL_TEST);
        // The kit's stencil reference is wider than the eight stencil bits, so only the low eight
        // are passed on.
        const GLint ref = GLint(s.stencilRef & 0xFF);
        // Front and back faces have their own functions and operations, but share the reference
        // value and the read mask.
        for (auto [face, op] : {std::pair{GL_FRONT, d.FrontFace}, std::pair{GL_BACK, d.BackFace}}) {
            glStencilFuncSeparate(face, Comparison(op.StencilFunc), ref, d.StencilReadMask);
            glStencilOpSeparate(face, StencilOp(op.StencilFailOp), StencilOp(op.StencilDepthFailOp),
                                StencilOp(op.StencilPassOp));
        }
        glStencilMask(readOnly ? 0 : d.StencilWriteMask);
        // This looks at the write mask, not at the operations, so a state that only keeps values
        // still counts as writing if its mask is not 0. That errs towards a needless mark, not a
        // lost result.
        writes |= !readOnly && d.StencilWriteMask;
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    return writes;
}

void ApplyRasterizer(const PipelineState& s, UINT width, UINT height) {
    // The kit's defaults when no state is bound: solid fill, back faces culled, clockwise front
    // faces, depth clipping on, no scissor.
    D3D11_RASTERIZER_DESC d = {D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0, 0, 1, 0, 0, 0};
    if (s.raster) s.raster->GetDesc(&d);
    glPolygonMode(GL_FRONT_AND_BACK, d.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (d.CullMode == D3D11_CULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(d.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    glFrontFace(d.FrontCounterClockwise ? GL_CCW : GL_CW);
    // GL takes the slope factor first and the constant bias second, the reverse of the order in
    // which the kit's description lists them.
    if (d.DepthBias || d.SlopeScaledDepthBias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(d.SlopeScaledDepthBias, float(d.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The two switches are opposites: the kit's flag asks for clipping at the depth range, GL's
    // asks for clamping instead, so clipping on means clamping off.
    if (d.DepthClipEnable)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
    // With no viewport set, one that covers the whole target stands in. This is the only use of
    // the width and height passed in.
    if (s.viewports == 0) {
        glViewportIndexedf(0, 0, 0, float(width), float(height));
        glDepthRangeIndexed(0, 0, 1);
    }
    for (UINT i = 0; i < s.viewports; ++i) {
        const D3D11_VIEWPORT& v = s.viewport[i];
        glViewportIndexedf(i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
        glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
    if (d.ScissorEnable) {
        glEnable(GL_SCISSOR_TEST);
        for (UINT i = 0; i < s.scissors; ++i) {
            const D3D11_RECT& r = s.scissor[i];
            // GL raises an error on a negative scissor size, so a rectangle whose edges are
            // crossed becomes empty. Example: left 40 and right 30 give a width of 0, not -10.
            glScissorIndexed(i, GLint(r.left), GLint(r.top), GLsizei(r.right > r.left ? r.right - r.left : 0),
                             GLsizei(r.bottom > r.top ? r.bottom - r.top : 0));
        }
        if (s.scissors == 0) glScissorIndexed(0, 0, 0, 0, 0);  // the kit draws nothing without a rectangle
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

// The vertices a draw reads, [first, first + count): from its index
// buffer's bytes when indexed; false when they cannot be told.
bool DrawnVertices(const PipelineState& s, const DrawCall& call, std::uint64_t* first, std::uint64_t* count) {
    // Without indices the range is just the draw's own start and count, and no buffer needs
    // reading.
    if (!call.indexed) {
        *first = call.start;
        *count = call.count;
        return true;
    }
    const auto* ib = static_cast<const BufferImpl*>(s.ib);
    // Without the index buffer's bytes in memory the range cannot be worked out, and the caller
    // falls back on uploading whole vertex buffers.
    if (!ib || !ib->bytes) return false;
    const bool wide = s.ibFormat == DXGI_FORMAT_R32_UINT;
    const std::uint64_t size = wide ? 4 : 2, at = s.ibOffset + std::uint64_t(call.start) * size;
    // The order of the two tests matters: once the start is known to lie within the buffer, the
    // subtraction cannot wrap below zero. Example: 100 bytes with a start at 90 leave 10, so four
    // 2-byte indices fit and six do not.
    if (at > ib->desc.ByteWidth || std::uint64_t(call.count) * size > ib->desc.ByteWidth - at) return false;
    // The largest index of the format is the strip cut, not a vertex. Counting it would stretch
    // the range to the end of the index space.
    const std::uint32_t restart = wide ? 0xFFFFFFFFu : 0xFFFFu;
    std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
    bool any = false;
    for (UINT i = 0; i < call.count; ++i) {
        // Cleared each time because a 16-bit index fills only two of the four bytes.
        std::uint32_t index = 0;
        std::memcpy(&index, ib->bytes.get() + at + i * size, size);
        if (index == restart) continue;
        lo = std::min(lo, index);
        hi = std::max(hi, index);
        any = true;
    }
    // No indices, or nothing but cuts, is a known answer: the draw reads no vertex at all.
    if (!any) {
        *first = *count = 0;
        return true;
    }
    // Signed 64-bit arithmetic, since the base vertex may be negative. Example: indices from 2 to
    // 9 with a base of 100 give a first vertex of 102 and a count of 8.
    const std::int64_t from = std::int64_t(call.baseVertex) + lo;
    // A range that would start before the buffer cannot be told as unsigned values, so the caller
    // treats it as unknown.
    if (from < 0) return false;
    *first = std::uint64_t(from);
    *count = std::uint64_t(hi - lo) + 1;
    return true;
}

// Each vertex buffer's copy with the bytes the draw reads current, and the
// index buffer's with the indices it reads.
void UploadInputs(GlDevice& gl, const PipelineState& s, const DrawCall& call,
                  const std::vector<LayoutElement>& elements, GLuint (&names)[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT],
                  GLuint* indexName) {
    std::uint64_t first = 0, count = 0;
    // When the range is unknown, every slot that an element reads is uploaded whole; this is
    // slower but misses nothing.
    const bool known = DrawnVertices(s, call, &first, &count);
    for (UINT slot = 0; slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++slot) {
        const VertexBinding& b = s.vb[slot];
        names[slot] = 0;
        if (!b.buffer) continue;
        // Where in a vertex its elements end, and whether they go by instance.
        std::uint64_t end = 0;
        bool perVertex = false, perInstance = false, whole = !known;
        UINT step = 0;
        for (const LayoutElement& e : elements) {
            if (e.InputSlot != slot) continue;
            // The end of the furthest element decides how many bytes of the last vertex are
            // needed, which can be less than the stride.
            end = std::max(end, std::uint64_t(e.AlignedByteOffset) + e.bytes);
            (e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? perInstance : perVertex) = true;
            step = e.InstanceDataStepRate;
        }
        std::uint64_t from = first, n = count;
        if (perInstance) {
            // A slot read both by vertex and by instance has two ranges, and a step rate of 0
            // gives no instance count to work from, so either case takes the whole buffer.
            whole |= perVertex || step == 0;
            from = call.startInstance;
            // Rounds up, as a last group of instances that is not full still reads an element.
            // Example: 10 instances at a step of 4 read 3 elements.
            n = step ? (std::uint64_t(call.instances) + step - 1) / step : 0;
        }
        if (!(perVertex || perInstance)) {
            names[slot] = UploadBufferRange(gl, b.buffer, 0, 0);  // bound, read by nothing
        } else if (whole) {
            names[slot] = UploadBuffer(gl, b.buffer);
        } else if (n == 0) {
            names[slot] = UploadBufferRange(gl, b.buffer, 0, 0);
        } else {
            // Example: offset 16, stride 32, first vertex 2, three vertices whose elements end at
            // byte 28: the range starts at 80 and takes 2 * 32 + 28 = 92 bytes. The last vertex's
            // unused tail is left out, since the buffer may stop before it.
            const std::uint64_t lo = b.offset + from * b.stride;
            names[slot] = UploadBufferRange(gl, b.buffer, lo, (n - 1) * b.stride + std::max<std::uint64_t>(end, 1));
        }
    }
    *indexName = 0;
    if (!s.ib) return;
    // The index buffer stays bound in the vertex array though this draw reads none of it, so its
    // name is fetched with an empty range.
    if (!call.indexed) {
        *indexName = UploadBufferRange(gl, s.ib, 0, 0);
        return;
    }
    const std::uint64_t size = s.ibFormat == DXGI_FORMAT_R32_UINT ? 4 : 2;
    *indexName = UploadBufferRange(gl, s.ib, s.ibOffset + std::uint64_t(call.start) * size, call.count * size);
}

// The attribute location of each layout element: its place among the
// vertex program's inputs that the pipeline does not make itself.
void ApplyInputs(GlDevice& gl, const PipelineState& s, const DrawCall& call, const Bytecode& vs) {
    // The vertex array is shared by all draws, so attributes the last layout enabled are cleared
    // before this one's are set.
    for (GLuint i = 0; i < gl.maxAttributes; ++i) glDisableVertexArrayAttrib(gl.vao, i);
    const std::vector<LayoutElement>* elements = s.layout ? LayoutElements(s.layout) : nullptr;
    if (elements) {
        GLuint location = 0;
        for (const SignatureElement& input : vs.inputs) {
            // System values such as SV_VertexID come from the pipeline and take no location, so
            // the counter does not move for them.
            if (strncasecmp(input.semantic.c_str(), "SV_", 3) == 0) continue;
            for (const LayoutElement& e : *elements) {
                // Semantics match by index and by name without regard to case, as in the kit. The
                // first layout element that fits is used.
                if (e.SemanticIndex != input.index || strcasecmp(e.SemanticName.c_str(), input.semantic.c_str()))
                    continue;
                AttribFormat a;
                // The driver's attribute limit is applied to the buffer slot as well as to the
                // location; an input past either stays disabled.
                if (location >= gl.maxAttributes || e.InputSlot >= gl.maxAttributes) {
                    gl.LogOnce("More vertex inputs or slots than the GL driver has: some are not fed");
                    break;
                }
                if (!AttribOf(e.Format, &a)) {
                    gl.LogOnce(std::string("No GL vertex attribute of ") + FormatName(e.Format));
                    break;
                }
                glEnableVertexArrayAttrib(gl.vao, location);
                if (a.integer)
                    glVertexArrayAttribIFormat(gl.vao, location, a.size, a.type, e.AlignedByteOffset);
                else
                    glVertexArrayAttribFormat(gl.vao, location, a.size, a.type, a.normalized, e.AlignedByteOffset);
                glVertexArrayAttribBinding(gl.vao, location, e.InputSlot);
                // In GL the divisor belongs to the buffer slot, not to the attribute, so elements
                // that share a slot share it, and the last one set here counts. A divisor of 0
                // steps by vertex.
                glVertexArrayBindingDivisor(gl.vao, e.InputSlot,
                                            e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA
                                                ? (e.InstanceDataStepRate ? e.InstanceDataStepRate : 0)
                                                : 0);
                break;
            }
            // The location moves on even when no element matched or the format was refused, so
            // later inputs keep their places. Example: for POSITION, SV_VertexID, NORMAL, TEXCOORD
            // with no NORMAL in the layout, TEXCOORD is still at 2.
            ++location;
        }
    }
    static const std::vector<LayoutElement> kNone;
    GLuint names[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT], indexName = 0;
    // Without a layout the empty list is passed, so each bound buffer counts as read by nothing.
    UploadInputs(gl, s, call, elements ? *elements : kNone, names, &indexName);
    if (elements) {
        for (UINT slot = 0; slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT && slot < gl.maxAttributes; ++slot) {
            const VertexBinding& b = s.vb[slot];
            // The binding carries the kit's offset and stride. The elements' own offsets were
            // given to the attributes above, and GL adds the two.
            if (b.buffer) glVertexArrayVertexBuffer(gl.vao, slot, names[slot], GLintptr(b.offset), GLsizei(b.stride));
        }
    }
    glVertexArrayElementBuffer(gl.vao, indexName);
    glBindVertexArray(gl.vao);
}

// Each view's GL texture (0 for none) with its target, and whether it
// reads unfiltered, with the texture's own sampling rather than its sampler's.
struct StageCopies {
    // The arrays have no initial values: UploadResources must fill a stage's copies before
    // ApplyResources reads them. That is why both skip the same unbound middle stages.
    GLuint name[kGlTextureSlotsPerStage];
    GLenum target[kGlTextureSlotsPerStage];
    bool unfiltered[kGlTextureSlotsPerStage];
    struct ReadBuffer {
        // A name of 0 means that the register holds no buffer; first and size are in bytes.
        GLuint name;
        std::uint64_t first, size;
    } buffers[kGlReadBufferSlots];  // structured buffers' views, by register
};

// A typed buffer's shader view (HLSL's Buffer<T>) as a buffer texture at the
// view's texture unit, read through its format in any stage.
void UploadTexelBuffer(GlDevice& gl, ID3D11ShaderResourceView* view, const D3D11_SHADER_RESOURCE_VIEW_DESC& d,
                       UINT slot, StageCopies& copies) {
    auto* b = BufferOf(static_cast<ShaderResourceViewImpl*>(view)->resource);
    const FormatInfo* f = FindFormat(d.Format);
    // Returning early leaves the slot at the name 0 that UploadResources set, and the program then
    // reads zeros there.
    if (!b || !f) return;
    const UINT firstElement =
        d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX ? d.BufferEx.FirstElement : d.Buffer.FirstElement;
    const UINT elements =
        d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX ? d.BufferEx.NumElements : d.Buffer.NumElements;
    // Elements become bytes through the format's size, in 64 bits so that large counts cannot
    // wrap. Example: an R16_UINT view of 100 elements from element 8 covers 200 bytes from byte
    // 16.
    const std::uint64_t first = std::uint64_t(firstElement) * f->blockBytes,
                        size = std::uint64_t(elements) * f->blockBytes;
    // An empty view, or one that runs past the buffer's end, is not bound.
    if (!size || first + size > b->desc.ByteWidth) return;
    if (const GLuint name = TexelBuffer(gl, b, d.Format, first, size)) {
        copies.name[slot] = name;
        copies.target[slot] = GL_TEXTURE_BUFFER;
        copies.unfiltered[slot] = true;  // texelFetch takes no sampler
    }
}

// A structured buffer's shader view as a read-only storage buffer, for the
// pixel and compute stages; false, told once, where GL cannot bind it.
bool UploadReadBuffer(GlDevice& gl, ID3D11ShaderResourceView* view, d3d11shim::Stage stage, UINT slot,
                      StageCopies& copies) {
    auto* b = BufferOf(static_cast<ShaderResourceViewImpl*>(view)->resource);
    if (!b) return false;
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    view->GetDesc(&d);
    const FormatInfo* f = FindFormat(d.Format);
    // A view of unknown format is a structured one, and its element is the buffer's stride;
    // otherwise the format gives the size. If neither does, the element is 0 and the view is
    // refused below.
    const std::uint64_t element = d.Format == DXGI_FORMAT_UNKNOWN ? b->desc.StructureByteStride : f ? f->blockBytes : 0;
    // Reading the plain buffer member serves extended buffer views too: both union members begin
    // with the first element and the element count.
    const std::uint64_t first = std::uint64_t(d.Buffer.FirstElement) * element,
                        size = std::uint64_t(d.Buffer.NumElements) * element;
    if ((stage != d3d11shim::Stage::Pixel && stage != d3d11shim::Stage::Compute) || slot >= kGlReadBufferSlots ||
        !gl.countersBound || !element || first + size > b->desc.ByteWidth || first % gl.storageAlignment) {
        gl.LogOnce(
            "A buffer shader view GL cannot bind (outside the pixel and compute stages' first registers, "
            "or off the driver's alignment)");
        return false;
    }
    // The whole buffer is brought up to date, while the view's own part is kept as a byte range
    // for glBindBufferRange, whose offset must be a multiple of the driver's alignment.
    copies.buffers[slot] = {UploadBuffer(gl, b), first, size};
    return true;
}

// A stage's shader views as their GL copies, brought up to date before a
// draw binds anything: an upload or read-back may draw a pass of its own.
void UploadResources(GlDevice& gl, const PipelineState& s, d3d11shim::Stage stage, StageCopies& copies) {
    const UINT st = UINT(stage);
    for (UINT slot = 0; slot < kGlTextureSlotsPerStage; ++slot) {
        // Each slot is cleared before anything can skip it, so an empty or refused view never
        // leaves an undefined name behind.
        copies.name[slot] = 0;
        copies.target[slot] = 0;
        copies.unfiltered[slot] = false;
        if (slot < kGlReadBufferSlots) copies.buffers[slot] = {};
        ID3D11ShaderResourceView* view = s.srv[st][slot];
        if (!view) continue;
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        view->GetDesc(&d);
        TextureView v;
        // A view that cannot be described as a texture is handled as a buffer view.
        if (!ViewOf(view, d.Format, SrvTarget(d.ViewDimension), &v)) {
            // A typed view is also bound as a storage buffer where the stage
            // takes one: the engine's programs read some typed views' words as
            // structured buffers.
            const bool typed = TypedBufferView(d);
            if (typed) UploadTexelBuffer(gl, view, d, slot, copies);
            if (!typed || stage == d3d11shim::Stage::Pixel || stage == d3d11shim::Stage::Compute)
                UploadReadBuffer(gl, view, stage, slot, copies);
            continue;
        }
        if (GlDevice::Texture* copy = UploadTexture(gl, v)) {
            copies.name[slot] = NameFor(gl, *copy, v.format);
            copies.target[slot] = copy->target;
        }
        const GlFormat* f = GlFormatOf(v.format);
        copies.unfiltered[slot] = f && Unfiltered(*f);
    }
}

// An empty slot's unit back to the zero textures, with no sampler: a
// sampler's border colour is not what the kit reads there. A unit left
// alone since costs nothing.
void BindZeros(GlDevice& gl, GLuint unit) {
    // The mask has a bit for each kind of texture bound at the unit since it last held the zero
    // textures; with none set, the unit is already as it should be.
    if (unit >= kGlTextureUnits || !gl.displaced[unit]) return;
    // Bit i stands for the target at place i in kZeroTargets. A unit holds a separate texture for
    // each target, so only the targets that were replaced are bound back.
    for (std::size_t i = 0; i < std::size(GlDevice::kZeroTargets); ++i)
        if (gl.displaced[unit] & (1u << i) && gl.zeroTextures[i]) glBindTextureUnit(unit, gl.zeroTextures[i]);
    glBindSampler(unit, 0);
    gl.displaced[unit] = 0;
}

// Constant buffers and textures of one stage at their shifted bindings.
void ApplyResources(GlDevice& gl, const PipelineState& s, d3d11shim::Stage stage, ShaderType type,
                    const StageCopies& copies) {
    const UINT st = UINT(stage);
    // An empty slot reads zeros, as on the kit, never the buffer an earlier
    // draw left at that binding.
    for (UINT slot = 0; slot < kGlConstantSlotsPerStage; ++slot)
        glBindBufferBase(GL_UNIFORM_BUFFER, GlConstantShift(type) + slot,
                         s.cb[st][slot] ? UploadBuffer(gl, s.cb[st][slot]) : gl.zeros);
    // Registers without a buffer view are passed over, so they keep whatever binding they had.
    for (UINT slot = 0; slot < kGlReadBufferSlots; ++slot)
        if (const StageCopies::ReadBuffer& b = copies.buffers[slot]; b.name)
            glBindBufferRange(GL_SHADER_STORAGE_BUFFER, kGlReadBufferBinding + slot, b.name, GLintptr(b.first),
                              GLsizeiptr(b.size));
    for (UINT slot = 0; slot < kGlTextureSlotsPerStage; ++slot) {
        const GLuint unit = GlTextureShift(type) + slot;
        if (!copies.name[slot]) {
            BindZeros(gl, unit);
            continue;
        }
        glBindTextureUnit(unit, copies.name[slot]);
        // Records which target was replaced, so that BindZeros can restore it when a later draw
        // leaves this slot empty.
        gl.Displaced(unit, copies.target[slot]);
        if (copies.unfiltered[slot]) {
            // With sampler 0 bound, GL uses the texture's own parameters. A sampler left by an
            // earlier draw would override them, so it has to be taken off explicitly.
            glBindSampler(unit, 0);
            continue;
        }
        // The programs' textures carry their own samplers: each takes the
        // sampler in its register, else the stage's first.
        ID3D11SamplerState* sampler = slot < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT && s.sampler[st][slot]
                                          ? s.sampler[st][slot]
                                          : s.sampler[st][0];
        // When both the slot's register and the first one are empty, the null state gives the
        // kit's default sampler.
        glBindSampler(unit, Sampler(gl, sampler));
    }
}

}  // namespace

// [SECTION] Draws

namespace {

// Kept from preparation to the end of the work: BindImages uses the name and place to bind, and
// FinishWritten uses the view and copy to mark what was written.
struct ImageBinding {
    TextureView view;
    TargetPlace at;
    GlDevice::Texture* copy;
    GLuint name, unit;
};

// A written texture view's copy brought up to date, to be bound at its
// register; false, told once, where GL has no image of its format or shape.
bool PrepareImage(GlDevice& gl, UnorderedAccessViewImpl* view, UINT slot, ImageBinding* out, ImageFormats& formats) {
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    view->GetDesc(&d);
    // Written views number their dimensions as target views do.
    D3D11_RENDER_TARGET_VIEW_DESC asTarget{};
    // The cast carries the dimension over by number, so that TargetOf can serve both kinds of
    // view.
    asTarget.ViewDimension = D3D11_RTV_DIMENSION(d.ViewDimension);
    TextureView v;
    if (!ViewOf(view, d.Format, TargetOf(asTarget, false), &v)) return false;
    const GlFormat* f = GlFormatOf(v.format);
    // A result of 0 means that the image type has no format to declare in the program, and the
    // view is refused.
    const std::uint32_t format = f ? SpirvImageFormat(f->internal) : 0;
    if (!format || !f->format) {
        gl.LogOnce("No GL image of " + FormatName(v.format) + " views: not written");
        return false;
    }
    // A layered image binding takes in all slices of a level from the first on, so a group of
    // slices that starts later cannot be bound. A single slice can, through the layer argument in
    // BindImages.
    if (v.target == GL_TEXTURE_3D && v.range.wSize != 1 && v.range.firstW != 0) {
        gl.LogOnce("Written volume views from a slice past the first are not dispatched yet");
        return false;
    }
    const TargetPlace at = WholeCopy(v);
    GlDevice::Texture* copy = UploadTexture(gl, v);
    if (!copy) return false;
    *out = {v, at, copy, NameFor(gl, *copy, v.format), slot};
    // Recorded only once everything has succeeded, and by register, because the program's image
    // types are looked up that way.
    formats[slot] = format;
    return true;
}

// The views a dispatch or draw writes, at their registers: structured and
// raw buffer views as storage buffers, typed ones as buffer-texture images,
// texture views as images.
struct WrittenViews {
    // The buffers, images and texels are packed lists, and only entries below their counts are
    // valid. The formats and counted views are indexed by register and may have gaps.
    std::pair<BufferImpl*, GLuint> buffers[D3D11_1_UAV_SLOT_COUNT];
    ImageBinding images[D3D11_1_UAV_SLOT_COUNT];
    struct TexelImage {
        GLuint name, unit;
        GLenum internal;
    } texels[D3D11_1_UAV_SLOT_COUNT];
    UINT texelCount = 0;
    ImageFormats formats = {};  // for the program's image types
    UINT bufferCount = 0, imageCount = 0;
    UnorderedAccessViewImpl* counted[kGlCounterSlots] = {};  // append and counter views by register
};

// An append or counter view's hidden count, at its register's word of the
// counters buffer; false, told once, where it cannot be bound.
bool PrepareCounter(GlDevice& gl, UnorderedAccessViewImpl* view, UINT slot, WrittenViews& w) {
    // A view without a hidden count needs nothing here, which counts as success.
    if (!(view->desc.Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER))) return true;
    if (slot >= kGlCounterSlots || !gl.countersBound) {
        gl.LogOnce("An append or counter view GL cannot bind (past the registers its counters take)");
        return false;
    }
    const UINT count = view->counter;
    // The counts are spaced by the driver's storage alignment because each is bound as a range of
    // its own. Example: with an alignment of 256, register 2's count lies at byte 512.
    const GLintptr at = GLintptr(slot * gl.storageAlignment);
    glNamedBufferSubData(gl.counters, at, 4, &count);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, kGlCounterBinding + slot, gl.counters, at, 4);
    // Remembered so that FinishWritten can copy the count back into the view once the program has
    // changed it.
    w.counted[slot] = view;
    return true;
}

// Brings every written view's GPU copy up to date and binds the buffers;
// false, told once, where one cannot be bound.
bool PrepareWritten(GlDevice& gl, ID3D11UnorderedAccessView* const* uav, WrittenViews& w) {
    for (UINT slot = 0; slot < D3D11_1_UAV_SLOT_COUNT; ++slot) {
        auto* view = static_cast<UnorderedAccessViewImpl*>(uav[slot]);
        if (!view) continue;
        // The cast tells buffers from textures: a resource that is not a buffer is prepared as an
        // image.
        auto* b = dynamic_cast<BufferImpl*>(view->resource);
        if (!b) {
            if (!PrepareImage(gl, view, slot, &w.images[w.imageCount], w.formats)) return false;
            // Counted only after success, so the list never includes an entry that was left half
            // made.
            ++w.imageCount;
            continue;
        }
        std::uint64_t first = 0, size = 0;
        UINT element = 0;
        const bool ranged = BufferViewRange(view, &first, &size, &element);
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        view->GetDesc(&d);
        // Typed views are images of their format too, for programs that
        // declare them typed; a structured declaration takes the storage buffer.
        if (TypedBufferView(d)) {
            const GlFormat* f = GlFormatOf(d.Format);
            const std::uint32_t format = f ? SpirvImageFormat(f->internal) : 0;
            const GLuint texels = format && ranged ? TexelBuffer(gl, b, d.Format, first, size) : 0;
            if (texels) {
                w.texels[w.texelCount++] = {texels, slot, f->internal};
                w.formats[slot] = format;
            } else {
                // A typed view without an image is not a failure: it still goes on to the storage
                // binding below.
                gl.LogOnce("No GL image of " + FormatName(d.Format) + " buffer views: only structured reads see them");
            }
        }
        if (!ranged || first % gl.storageAlignment) {
            gl.LogOnce("A buffer view GL cannot bind (its first byte off the driver's alignment)");
            return false;
        }
        const GLuint name = UploadBuffer(gl, b);
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, slot, name, GLintptr(first), GLsizeiptr(size));
        // The name is kept beside the buffer so that the read-back takes the very copy the program
        // wrote to.
        w.buffers[w.bufferCount++] = {b, name};
        if (!PrepareCounter(gl, view, slot, w)) return false;
    }
    return true;
}

void BindImages(const WrittenViews& w) {
    for (UINT i = 0; i < w.texelCount; ++i)
        glBindImageTexture(w.texels[i].unit, w.texels[i].name, 0, GL_FALSE, 0, GL_READ_WRITE, w.texels[i].internal);
    for (UINT i = 0; i < w.imageCount; ++i) {
        const ImageBinding& b = w.images[i];
        // An image is bound with all its layers when the view has several, or when it shows a
        // volume by other than exactly one slice. Example: a volume view of slice 5 alone is bound
        // unlayered with layer 5.
        const bool layered = b.at.layers > 1 || (b.view.target == GL_TEXTURE_3D && b.view.range.wSize != 1);
        const GLint layer = b.view.target == GL_TEXTURE_3D ? GLint(b.view.range.firstW) : GLint(b.at.firstLayer);
        glBindImageTexture(b.unit, b.name, GLint(b.at.level), layered ? GL_TRUE : GL_FALSE, layered ? 0 : layer,
                           GL_READ_WRITE, GlFormatOf(b.view.format)->internal);
    }
}

// After the work: the buffers read back into their bytes, the images'
// texels read back only when asked.
void FinishWritten(GlDevice& gl, const WrittenViews& w) {
    // The texel images need no test of their own: PrepareWritten succeeds only if each of them
    // also has an entry among the buffers.
    if (!w.bufferCount && !w.imageCount) return;
    // Shader writes to buffers and images are not ordered against later GL commands by themselves.
    // Without the barrier the read-backs below could see old contents.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    for (UINT i = 0; i < w.texelCount; ++i)
        glBindImageTexture(w.texels[i].unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    for (UINT i = 0; i < w.imageCount; ++i) {
        const ImageBinding& b = w.images[i];
        // The units are released so that no later program finds these images still bound; the
        // format is a valid filler, as a name of 0 binds nothing.
        glBindImageTexture(b.unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
        MarkDrawn(gl, b.view, *b.copy, b.at.level, b.at.firstLayer, b.at.layers);
    }
    for (UINT i = 0; i < w.bufferCount; ++i) {
        auto [b, name] = w.buffers[i];
        if (!b->bytes) continue;
        glGetNamedBufferSubData(name, 0, GLsizeiptr(b->desc.ByteWidth), b->bytes.get());
        // The bytes have changed, so the buffer is touched first and its copy then takes the
        // resulting stamp. In the other order the copy would look stale and be uploaded again for
        // nothing.
        b->Touch();
        gl.buffers[b].stamp = b->stamp;  // the copy holds what it wrote
    }
    for (UINT slot = 0; slot < kGlCounterSlots; ++slot) {
        if (!w.counted[slot]) continue;
        UINT count = 0;
        glGetNamedBufferSubData(gl.counters, GLintptr(slot * gl.storageAlignment), 4, &count);
        // The next draw or dispatch starts from this value, since PrepareCounter uploads the
        // view's count each time.
        w.counted[slot]->counter = count;
    }
}

// A program that cannot be drawn, told once per program.
bool Drawable(GlDevice& gl, const IUnknown* shader, const Bytecode* code, const char* stage) {
    if (code && !code->spirv.empty()) return true;
    // The insertion succeeds only the first time a program's id is seen, which keeps the warning
    // to one per program.
    if (gl.loggedPrograms.insert(ShaderId(shader)).second)
        tqLogWarn(kChannel, "The %s program %s has no SPIR-V: its draws are checked and journalled, and draw nothing",
                  stage, ProgramName(shader).c_str());
    return false;
}

// The draw framebuffer holds these targets from now on; false where the
// driver refuses them. Only what differs from the last draw's is set.
bool SetFramebuffer(GlDevice& gl, const GlDevice::Attachment (&colour)[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT],
                    const GlDevice::Attachment& depth, const GLenum (&buffers)[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT]) {
    GlDevice::Framebuffer& f = gl.framebuffer;
    // GL may give the name of a deleted texture to a new one, so after any release an equal name
    // no longer proves that the attachment is the same. Everything is then attached afresh.
    const bool fresh = f.releases != GlDevice::s_textureReleases;
    bool changed = fresh;
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        if (!fresh && f.colour[i] == colour[i]) continue;
        // A name of 0 stands for an empty slot, and the attachment point is detached so that an
        // earlier draw's target does not stay in the set.
        if (colour[i].name)
            Attach(gl.fbo, colour[i]);
        else
            glNamedFramebufferTexture(gl.fbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
        f.colour[i] = colour[i];
        changed = true;
    }
    if (fresh || !(f.depth == depth)) {
        // Whichever point held the last one: both go with the combined point.
        glNamedFramebufferTexture(gl.fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (depth.name) Attach(gl.fbo, depth);
        f.depth = depth;
        changed = true;
    }
    if (fresh || std::memcmp(f.buffers, buffers, sizeof buffers) != 0) {
        glNamedFramebufferDrawBuffers(gl.fbo, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, buffers);
        std::memcpy(f.buffers, buffers, sizeof buffers);
        changed = true;
    }
    f.releases = GlDevice::s_textureReleases;
    // The completeness check can be costly in a driver, so it runs only after a change; otherwise
    // the last answer still holds, refusals included.
    if (changed) f.complete = glCheckNamedFramebufferStatus(gl.fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return f.complete;
}

// All that can refuse the draw is settled before any draw state is set: programs, topology,
// written views, targets and the framebuffer. The stages' resources are uploaded next, and only
// then are the program, inputs, bindings and fixed state set. After the draw, written buffers are
// read back and the targets' copies are marked as drawn into.
void DrawOnRenderThread(GlDevice& gl, const PipelineState& s, const DrawCall& call) {
    using d3d11shim::Stage;
    // GL's order of stages, with the kit's stage and its name.
    struct StageOf {
        Stage stage;
        ShaderType type;
        const char* name;
    };
    // The place in this table is also the place in ProgramStages: vertex at 0, the three middle
    // stages at 1 to 3, pixel at 4.
    constexpr StageOf kStagesOf[5] = {{Stage::Vertex, ShaderType::Vertex, "vertex"},
                                      {Stage::Hull, ShaderType::Hull, "hull"},
                                      {Stage::Domain, ShaderType::Domain, "domain"},
                                      {Stage::Geometry, ShaderType::Geometry, "geometry"},
                                      {Stage::Pixel, ShaderType::Pixel, "pixel"}};
    ProgramStages stages;
    for (UINT i = 0; i < 5; ++i) {
        // The null test skips only later stages: a missing vertex program goes on to Drawable,
        // which refuses the draw.
        const IUnknown* shader = s.shader[UINT(kStagesOf[i].stage)];
        // A draw always runs its vertex program; the others where bound.
        if (!shader && i) continue;
        stages.shader[i] = shader;
        stages.code[i] = ShaderCode(shader);
        if (!Drawable(gl, shader, stages.code[i], kStagesOf[i].name)) return;
    }
    const Bytecode* vs = stages.code[0];
    const Bytecode* const middle[3] = {stages.code[1], stages.code[2], stages.code[3]};
    const bool patches = s.topology >= D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST &&
                         s.topology <= D3D11_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST;
    // Patches need both the hull and the domain program, and neither works alone or with another
    // topology. Example: a triangle list with both bound is refused, as is a patch list with only
    // a hull program.
    if (patches != (middle[0] && middle[1]) || bool(middle[0]) != bool(middle[1])) {
        gl.LogOnce("Patch lists draw only through a hull and a domain program, and those only patch lists");
        return;
    }
    GLenum mode = GL_PATCHES;
    if (!patches && !Topology(s.topology, &mode)) return;
    // Eviction comes before the first upload, so this call cannot drop a copy whose name is
    // collected below.
    gl.Evict();
    // Views the pixel program writes besides its targets.
    WrittenViews written;
    if (!PrepareWritten(gl, s.omUav, written)) return;
    const GLuint program = Program(gl, stages, written.imageCount ? &written.formats : nullptr, DualSource(s));
    if (!program) return;

    // Targets, uploaded so blending and untouched pixels keep their bytes.
    TextureView targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    GlDevice::Texture* copies[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    GLenum buffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    TargetPlace places[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];  // in each copy drawn into
    UINT width = 0, height = 0;
    GlDevice::Attachment colour[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT], depthAttachment;
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        // An empty slot keeps its place as GL_NONE, so that pixel output i always goes to target i
        // even when there are gaps.
        buffers[i] = GL_NONE;
        if (!s.rtv[i]) continue;
        D3D11_RENDER_TARGET_VIEW_DESC d{};
        s.rtv[i]->GetDesc(&d);
        if (!ViewOf(s.rtv[i], d.Format, TargetOf(d, false), &targets[i])) {
            gl.LogOnce("Render targets of buffers are not drawn yet");
            return;
        }
        // The place says which level and layers of the copy the view means; it is needed for the
        // attachment here and again when the copy is marked after the draw.
        places[i] = WholeCopy(targets[i]);
        copies[i] = UploadTexture(gl, targets[i]);
        if (!copies[i]) return;
        colour[i] = TargetAttachment(GL_COLOR_ATTACHMENT0 + i, targets[i], NameFor(gl, *copies[i], targets[i].format),
                                     places[i]);
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        // The mip is counted in the resource's own levels: the view's first mip plus the level
        // within it. The size found here stands in for a missing viewport.
        const UINT mip = targets[i].range.firstMip + places[i].level;
        width = MipSize(targets[i].storage->width, mip);
        height = MipSize(targets[i].storage->height, mip);
    }

    TextureView depth;
    TargetPlace depthPlace;
    GlDevice::Texture* depthCopy = nullptr;
    bool readOnly = false, hasDepth = false, hasStencil = false;
    if (s.dsv) {
        D3D11_DEPTH_STENCIL_VIEW_DESC d{};
        s.dsv->GetDesc(&d);
        if (!ViewOf(s.dsv, d.Format, TargetOf(d, true), &depth)) return;
        depthPlace = WholeCopy(depth);
        depthCopy = UploadTexture(gl, depth);
        if (!depthCopy) return;
        const FormatInfo* f = FindFormat(d.Format);
        hasDepth = f && (f->flags & kDepth);
        hasStencil = f && (f->flags & kStencil);
        readOnly = d.Flags != 0;
        // A format with stencil must go to the combined attachment point, or its stencil part
        // would not be attached.
        depthAttachment = TargetAttachment(hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth,
                                           NameFor(gl, *depthCopy, depth.format), depthPlace);
        const UINT mip = depth.range.firstMip + depthPlace.level;
        width = MipSize(depth.storage->width, mip);
        height = MipSize(depth.storage->height, mip);
    }
    // No colour or depth target has set a size, so there is nothing to attach or to cover with a
    // viewport.
    if (!width) {
        gl.LogOnce("Draws without targets are not drawn yet");
        return;
    }
    if (!SetFramebuffer(gl, colour, depthAttachment, buffers)) {
        gl.LogOnce("The driver refuses a set of targets: its draws write nothing");
        return;
    }
    // All stages upload before the framebuffer and program are bound, because an upload may run a
    // pass of its own and would disturb those bindings.
    StageCopies vertexCopies, pixelCopies, middleCopies[3];
    UploadResources(gl, s, Stage::Vertex, vertexCopies);
    UploadResources(gl, s, Stage::Pixel, pixelCopies);
    for (UINT i = 0; i < 3; ++i)
        if (middle[i]) UploadResources(gl, s, kStagesOf[i + 1].stage, middleCopies[i]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.fbo);
    glUseProgram(program);
    ApplyInputs(gl, s, call, *vs);
    ApplyResources(gl, s, Stage::Vertex, ShaderType::Vertex, vertexCopies);
    ApplyResources(gl, s, Stage::Pixel, ShaderType::Pixel, pixelCopies);
    for (UINT i = 0; i < 3; ++i)
        if (middle[i]) ApplyResources(gl, s, kStagesOf[i + 1].stage, kStagesOf[i + 1].type, middleCopies[i]);
    // The topology itself holds the number of control points. Example: the three-point patch list
    // is 35 and the one-point list 33, so 35 - 33 + 1 = 3.
    if (patches)
        glPatchParameteri(GL_PATCH_VERTICES,
                          GLint(s.topology - D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST + 1));
    BindImages(written);
    ApplyBlend(s);
    const bool depthWrites = ApplyDepthStencil(s, hasDepth, hasStencil, readOnly);
    ApplyRasterizer(s, width, height);

    const GLsizei count = GLsizei(call.count), instances = GLsizei(call.instances);
    if (call.indexed) {
        const bool wide = s.ibFormat == DXGI_FORMAT_R32_UINT;
        // With an element buffer bound, GL takes the pointer argument as a byte offset into it.
        // The start is scaled by the index size, 4 or 2 bytes.
        const std::uintptr_t at = s.ibOffset + std::uintptr_t(call.start) * (wide ? 4 : 2);
        glDrawElementsInstancedBaseVertexBaseInstance(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                                      reinterpret_cast<const void*>(at), instances, call.baseVertex,
                                                      call.startInstance);
    } else {
        glDrawArraysInstancedBaseInstance(mode, GLint(call.start), count, instances, call.startInstance);
    }
    if (const GLenum error = glGetError())
        gl.LogOnce("A draw raised GL error 0x" + std::to_string(error) + " (told once)");

    FinishWritten(gl, written);
    // Marked only after the draw, and only where a target was bound, so that later reads know the
    // copy is newer than the resource's bytes.
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        if (copies[i]) MarkDrawn(gl, targets[i], *copies[i], places[i].level, places[i].firstLayer, places[i].layers);
    // Depth that was only tested against is not marked, which saves a read-back of unchanged
    // contents.
    if (depthCopy && depthWrites)
        MarkDrawn(gl, depth, *depthCopy, depthPlace.level, depthPlace.firstLayer, depthPlace.layers);
}

// A compute program's dispatch, with the views it writes at their registers.
void DispatchOnRenderThread(GlDevice& gl, const PipelineState& s, UINT x, UINT y, UINT z) {
    using d3d11shim::Stage;
    ProgramStages stages;
    // A compute program stands alone, so it takes the first place, the one the vertex program has
    // in a draw.
    stages.shader[0] = s.shader[UINT(Stage::Compute)];
    stages.code[0] = ShaderCode(stages.shader[0]);
    if (!Drawable(gl, stages.shader[0], stages.code[0], "compute")) return;
    gl.Evict();
    WrittenViews written;
    if (!PrepareWritten(gl, s.uav, written)) return;
    const GLuint program = Program(gl, stages, written.imageCount ? &written.formats : nullptr);
    if (!program) return;
    StageCopies copies;
    // As in a draw, uploads come before the program and images are bound, since they may run
    // passes of their own.
    UploadResources(gl, s, Stage::Compute, copies);
    glUseProgram(program);
    ApplyResources(gl, s, Stage::Compute, ShaderType::Compute, copies);
    BindImages(written);
    glDispatchCompute(x, y, z);
    if (const GLenum error = glGetError())
        gl.LogOnce("A dispatch raised GL error 0x" + std::to_string(error) + " (told once)");
    FinishWritten(gl, written);
}

}  // namespace

// The lambda captures by reference, so the state and the call must stay alive and unchanged until
// it has run.
void GlDraw(GlDevice& gl, const PipelineState& state, const DrawCall& call) {
    gl.Run([&] { DrawOnRenderThread(gl, state, call); });
}

// The group counts are captured by reference too, and they live only as long as this call.
void GlDispatch(GlDevice& gl, const PipelineState& state, UINT x, UINT y, UINT z) {
    gl.Run([&] { DispatchOnRenderThread(gl, state, x, y, z); });
}

}  // namespace d3d11shim::detail
