// The stand-in's OpenGL 4.5 back end (d3d11_gl.h): an EGL context without a
// surface on its own render thread, and the contexts' draws run on it.
//
// [SECTION] Formats
// [SECTION] The render thread and its context
// [SECTION] GPU copies of buffers and textures
// [SECTION] Programs and state
// [SECTION] Draws
#include "d3d11/d3d11_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_resources.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"

#ifndef GL_SHADER_BINARY_FORMAT_SPIR_V_ARB
#define GL_SHADER_BINARY_FORMAT_SPIR_V_ARB 0x9551
#endif

namespace d3d11shim::detail {
namespace {

constexpr const char* kChannel = "D3D11GL";
thread_local bool t_renderThread = false;

// ---------------------------------------------------------------------------
// [SECTION] Formats

// How a format's bytes reach GL: the texture's internal format and the
// pixel format and type of its bytes (0, 0 for compressed blocks). Depth
// formats with stencil keep the kit's layout except D24S8 (see Swap24_8).
struct GlFormat {
    DXGI_FORMAT dxgi;
    GLenum internal, format, type;
};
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

const GlFormat* GlFormatOf(DXGI_FORMAT f) {
    for (const GlFormat& g : kGlFormats)
        if (g.dxgi == f) return &g;
    return nullptr;
}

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

// A vertex element's format as a GL attribute.
struct AttribFormat {
    GLint size = 0;
    GLenum type = 0;
    bool normalized = false, integer = false;
};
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
    if (!f || !f->channels || (f->flags & (kTypeless | kCompressed | kDepth)) || f->bits % f->channels) return false;
    if (std::strncmp(f->name, "DXGI_FORMAT_R", 13) != 0 || std::strstr(f->name, "X8") || std::strstr(f->name, "X24"))
        return false;
    const UINT bits = f->bits / f->channels;
    const bool isFloat = std::strstr(f->name, "_FLOAT"),
               isSigned = std::strstr(f->name, "_SNORM") || std::strstr(f->name, "_SINT");
    out->size = GLint(f->channels);
    out->integer = std::strstr(f->name, "_UINT") || std::strstr(f->name, "_SINT");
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

GLenum Comparison(D3D11_COMPARISON_FUNC f) {
    return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS ? GLenum(GL_NEVER + (f - D3D11_COMPARISON_NEVER))
                                                                       : GL_ALWAYS;
}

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
        default:
            return false;
    }
}

std::string FormatName(DXGI_FORMAT f) {
    const FormatInfo* info = FindFormat(f);
    return info ? info->name : "format " + std::to_string(UINT(f));
}

// Links the program with the stages attached; 0, after a log line naming
// what it is, when the driver refuses it.
GLuint Link(GLuint program, const char* what) {
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[512] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    tqLogError(kChannel, "The driver cannot link %s: %s", what, log);
    glDeleteProgram(program);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] The render thread and its context

class GlDevice {
public:
    GlDevice() = default;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
    ~GlDevice() { Stop(); }

    // Starts the thread and its context; false after a log line.
    bool Start();
    // Runs fn on the render thread and returns when it is done.
    // The caller waits, so the job is borrowed, never copied: a draw's job
    // takes nothing from the heap.
    template <class Fn>
    void Run(Fn&& fn) {
        RunJob({&fn, [](void* f) { (*static_cast<std::remove_reference_t<Fn>*>(f))(); }});
    }

    // Render-thread state: everything below is touched only there.
    struct Texture {
        GLuint name = 0;
        GLenum target = 0;
        UINT width = 0, height = 0, depth = 0, levels = 0, layers = 0, samples = 1;
        std::uint64_t lastUse = 0;
        std::vector<std::uint64_t> stamps;             // per level, layer and sample: the region it holds
        UINT pending = 0;                              // regions whose newest texels only this copy holds
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;      // its texels' own, moved in and out as they lie
        std::vector<std::pair<GLenum, GLuint>> views;  // GL views of it in other formats of its family
    };
    // A copy's name and its views given back.
    static void Release(Texture& t) {
        for (auto& view : t.views) glDeleteTextures(1, &view.second);
        t.views.clear();
        glDeleteTextures(1, &t.name);
        t.name = 0;
    }
    struct TextureKey {
        const void* resource;
        DXGI_FORMAT format;
        GLenum target;
        UINT firstMip, mips, firstSlice, slices;
        bool operator<(const TextureKey& o) const { return std::memcmp(this, &o, sizeof(*this)) < 0; }
    };
    struct Buffer {
        GLuint name = 0;
        std::uint64_t size = 0, lastUse = 0;
        std::uint64_t stamp = 0;  // of the bytes it holds
    };
    std::map<TextureKey, Texture> textures;
    // A region drawn here and not read back yet; the texture's other copies
    // read it back before they use it, the CPU when it next looks.
    struct Pending {
        Region* region;
        Texture* copy;  // map nodes stay put
        DXGI_FORMAT format;
        GLenum target;
        UINT level, layer, mip, sample;
    };
    std::map<const TextureStorage*, std::vector<Pending>> pending;
    std::map<const void*, Buffer> buffers;
    std::map<std::vector<std::uint32_t>, GLuint> programs;  // by their stages' SPIR-V, with separators
    std::vector<std::uint32_t> programKey;                  // the one looked up, kept for the next draw
    std::map<std::vector<unsigned char>, GLuint> samplers;  // sampler descriptions
    std::set<const void*> loggedPrograms;                   // programs without code, told once
    std::set<std::string> loggedOnce;
    GLuint fbo = 0, vao = 0;
    // Multisampled texels reach GL and come back through passes of our own,
    // drawn with these: GL cannot upload to or read from such a texture.
    GLuint passFbo[2] = {}, passVao = 0;
    std::map<std::pair<int, GLenum>, GLuint> passPrograms;  // by what they move and from what
    GLint maxSamples = 1;                                   // of every kind of target
    bool stencilExport = false;                             // a pass can write stencil
    GLuint zeros = 0;                                       // what an empty constant-buffer slot reads
    GLuint maxAttributes = 16;                              // vertex attributes, and binding slots
    std::uint64_t storageAlignment = 256;                   // of a storage buffer's first byte
    // Anisotropic filtering, off on software rasterisers: there it costs
    // ten times the rest of a frame, for a difference hard to see.
    bool anisotropy = true;
    std::uint64_t draws = 0;
    void (*specialize)(GLuint, const GLchar*, GLuint, const GLuint*, const GLuint*) = nullptr;

    void LogOnce(const std::string& text) {
        if (loggedOnce.insert(text).second) tqLogWarn(kChannel, "%s", text.c_str());
    }
    // Drops GPU copies no draw used lately: resources come and go, and a
    // copy is made again from the bytes when needed.
    void Evict();

private:
    static bool Holds(const Texture& t) { return t.pending != 0; }  // its texels are the only ones
    static bool Holds(const Buffer&) { return false; }
    static int Entry(void* arg, unsigned int);
    void Loop();
    bool InitContext();
    void Stop();

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    struct Job {
        void* fn;
        void (*call)(void*);
    };
    void RunJob(Job job);
    Job m_job{};
    bool m_quit = false, m_ready = false, m_ok = false;
    std::uint64_t m_finished = 0;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    tavik::LocalScope<256> m_scope{"GL render thread"};
    tavik::Thread* m_thread = nullptr;
    alignas(tavik::Thread) unsigned char m_threadStorage[sizeof(tavik::Thread)];
};

int GlDevice::Entry(void* arg, unsigned int) {
    static_cast<GlDevice*>(arg)->Loop();
    return 0;
}

bool GlDevice::Start() {
    m_thread = new (m_threadStorage) tavik::Thread(m_scope.Get(), &GlDevice::Entry, this, "GL render");
    if (!m_thread->Started()) {
        m_thread->~Thread();
        m_thread = nullptr;
        tqLogError(kChannel, "The GL render thread cannot start");
        return false;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_ready; });
    return m_ok;
}

void GlDevice::Stop() {
    if (!m_thread) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread->~Thread();  // joins
    m_thread = nullptr;
}

void GlDevice::RunJob(Job job) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_ok) return;
    // One job at a time: devices on several threads share the one context.
    m_done.wait(lock, [this] { return m_job.call == nullptr; });
    m_job = job;
    const std::uint64_t ticket = m_finished + 1;
    m_wake.notify_all();
    m_done.wait(lock, [this, ticket] { return m_finished >= ticket; });
}

void GlDevice::Loop() {
    t_renderThread = true;
    const bool ok = InitContext();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ok = ok;
        m_ready = true;
    }
    m_done.notify_all();
    std::unique_lock<std::mutex> lock(m_lock);
    while (ok) {
        m_wake.wait(lock, [this] { return m_quit || m_job.call; });
        if (!m_job.call) break;
        const Job job = m_job;
        lock.unlock();
        job.call(job.fn);
        lock.lock();
        m_job = {};
        ++m_finished;
        m_done.notify_all();
    }
    lock.unlock();
    if (m_context != EGL_NO_CONTEXT) {
        for (auto& t : textures) Release(t.second);
        for (auto& b : buffers) glDeleteBuffers(1, &b.second.name);
        for (auto& p : programs) glDeleteProgram(p.second);
        for (auto& s : samplers) glDeleteSamplers(1, &s.second);
        for (auto& p : passPrograms) glDeleteProgram(p.second);
        glDeleteFramebuffers(1, &fbo);
        glDeleteFramebuffers(2, passFbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteVertexArrays(1, &passVao);
        glDeleteBuffers(1, &zeros);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    if (m_display != EGL_NO_DISPLAY) eglTerminate(m_display);
}

bool GlDevice::InitContext() {
    // Surfaceless where Mesa offers it (any of its drivers); else the
    // default display, still drawing only into our own framebuffers.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
        tqLogWarn(kChannel, "EGL cannot start (error 0x%x): the GL back end is unavailable", eglGetError());
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    if (eglBindAPI(EGL_OPENGL_API))
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
        tqLogWarn(kChannel, "No OpenGL 4.5 core context without a surface (EGL error 0x%x)", eglGetError());
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
        return false;
    }
    bool spirv = false;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        spirv |= std::strcmp(name, "GL_ARB_gl_spirv") == 0;
        stencilExport |= std::strcmp(name, "GL_ARB_shader_stencil_export") == 0;
    }
    specialize = reinterpret_cast<decltype(specialize)>(eglGetProcAddress("glSpecializeShaderARB"));
    if (!spirv || !specialize) {
        tqLogWarn(kChannel, "The GL driver (%s) takes no SPIR-V programs",
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    anisotropy = !std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe");
    tqLogInfo(kChannel, "Drawing with %s, OpenGL %s%s", renderer,
              reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              anisotropy ? "" : " (a software rasteriser: textures filter without anisotropy)");
    // The kit's conventions: y down with depth 0..1, rows as they lie in
    // memory, strips cut at the all-ones index, cube faces filtered across.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateFramebuffers(1, &fbo);
    glCreateVertexArrays(1, &vao);
    glCreateFramebuffers(2, passFbo);
    glCreateVertexArrays(1, &passVao);
    for (GLenum limit :
         {GL_MAX_SAMPLES, GL_MAX_COLOR_TEXTURE_SAMPLES, GL_MAX_DEPTH_TEXTURE_SAMPLES, GL_MAX_INTEGER_SAMPLES}) {
        GLint n = 0;
        glGetIntegerv(limit, &n);
        maxSamples = limit == GL_MAX_SAMPLES ? n : std::min(maxSamples, n);
    }
    // The kit's largest constant buffer, within what the driver can bind.
    GLint blockSize = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
    const std::vector<unsigned char> none(std::size_t(std::clamp(blockSize, 16, 65536)), 0);
    glCreateBuffers(1, &zeros);
    glNamedBufferStorage(zeros, GLsizeiptr(none.size()), none.data(), 0);
    GLint inputs = 0, slots = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &inputs);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIB_BINDINGS, &slots);
    maxAttributes = GLuint(std::min(inputs, slots));
    GLint alignment = 0;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment > 0) storageAlignment = std::uint64_t(alignment);
    return true;
}

void GlDevice::Evict() {
    constexpr std::uint64_t kIdleDraws = 512;
    if (++draws % 128) return;
    auto drop = [this](auto& copies, auto&& release) {
        for (auto it = copies.begin(); it != copies.end();) {
            if (it->second.lastUse + kIdleDraws >= draws || Holds(it->second)) {
                ++it;
                continue;
            }
            release(it->second);
            it = copies.erase(it);
        }
    };
    drop(textures, [](Texture& t) { Release(t); });
    drop(buffers, [](Buffer& b) { glDeleteBuffers(1, &b.name); });
}

namespace {
std::mutex s_glLock;
std::shared_ptr<GlDevice> s_gl;
bool s_glFailed = false;
}  // namespace

// One device for the process, never stopped: a driver torn down and
// loaded again leaks inside itself, and starting one costs a tenth of a
// second.
std::shared_ptr<GlDevice> AcquireGl() {
    std::lock_guard<std::mutex> lock(s_glLock);
    if (s_gl || s_glFailed) return s_gl;
    auto* gl = new (std::nothrow) GlDevice;
    if (!gl || !gl->Start()) {
        s_glFailed = true;  // told once, by Start
        delete gl;  // its thread ended with the failed start
        return nullptr;
    }
    s_gl = std::shared_ptr<GlDevice>(gl, [](GlDevice*) {});  // lives until the process ends
    return s_gl;
}

namespace {

// ---------------------------------------------------------------------------
// [SECTION] GPU copies of buffers and textures

GLuint UploadBuffer(GlDevice& gl, ID3D11Buffer* buffer) {
    const auto* b = static_cast<const BufferImpl*>(buffer);
    GlDevice::Buffer& g = gl.buffers[b];
    g.lastUse = gl.draws;
    if (!g.name || g.size != b->desc.ByteWidth) {
        if (g.name) glDeleteBuffers(1, &g.name);
        glCreateBuffers(1, &g.name);
        g.size = b->desc.ByteWidth;
        glNamedBufferStorage(g.name, GLsizeiptr(g.size), nullptr, GL_DYNAMIC_STORAGE_BIT);
        g.stamp = 0;  // no stamp is 0
    }
    if (b->bytes && g.stamp != b->stamp) {
        glNamedBufferSubData(g.name, 0, GLsizeiptr(g.size), b->bytes.get());
        g.stamp = b->stamp;
    }
    return g.name;
}

// What a view sees of its texture, as a GL texture.
struct TextureView {
    const TextureStorage* storage = nullptr;
    const void* resource = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    GLenum target = 0;
    ViewRange range;
};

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

bool Unfiltered(const GlFormat& f) { return f.format && ColourKind(f) != PassKind::Float; }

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
    list.erase(kept, list.end());
    if (list.empty()) gl.pending.erase(it);
}

// The bytes catch up with every copy of the texture but keep.
void PullOnRenderThread(GlDevice& gl, TextureStorage& t, const GlDevice::Texture* keep) {
    SettlePending(gl, t, true, [keep](const GlDevice::Pending& p) { return p.copy != keep; });
}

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
            held = region.stamp;
            if (region.kind == RegionKind::Undefined) continue;
            const GLint layer = v.target == GL_TEXTURE_1D_ARRAY ? 0 : GLint(s);
            const GLint y1d = v.target == GL_TEXTURE_1D_ARRAY ? GLint(s) : 0;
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

// Render-target and depth views as the GL texture they draw into.
template <class Desc>
GLenum TargetOf(const Desc& d, bool depth) {
    // Both view kinds number their 1D and 2D dimensions alike from 1 or 2.
    const UINT dim = UINT(d.ViewDimension) - (depth ? 1 : 2);
    switch (dim) {
        case 0:
            return GL_TEXTURE_1D_ARRAY;  // one slice of it, so 1D targets need no case of their own
        case 1:
            return GL_TEXTURE_1D_ARRAY;
        case 2:
            return GL_TEXTURE_2D_ARRAY;
        case 3:
            return GL_TEXTURE_2D_ARRAY;
        case 4:
        case 5:
            return GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
        case 6:
            return depth ? 0 : GL_TEXTURE_3D;
        default:
            return 0;
    }
}

// Where a target view lies in the GL copy it draws into.
struct TargetPlace {
    UINT level = 0, firstLayer = 0, layers = 1;
};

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
    }
    return at;
}

void AttachTarget(GLuint fbo, GLenum attachment, const TextureView& v, GLuint name, const TargetPlace& at) {
    switch (v.target) {
        case GL_TEXTURE_2D:
        case GL_TEXTURE_2D_MULTISAMPLE:
            glNamedFramebufferTexture(fbo, attachment, name, GLint(at.level));
            break;
        case GL_TEXTURE_3D:
            if (v.range.wSize != 1)
                glNamedFramebufferTexture(fbo, attachment, name, 0);
            else
                glNamedFramebufferTextureLayer(fbo, attachment, name, 0, GLint(v.range.firstW));
            break;
        default:
            if (at.layers > 1)
                glNamedFramebufferTexture(fbo, attachment, name, GLint(at.level));
            else
                glNamedFramebufferTextureLayer(fbo, attachment, name, GLint(at.level), GLint(at.firstLayer));
            break;
    }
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
// [SECTION] Programs and state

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

GLuint CompileStage(GlDevice& gl, GLenum kind, const std::vector<std::uint32_t>& spirv) {
    const std::vector<std::uint32_t> code = ForGl(spirv);
    const GLuint shader = glCreateShader(kind);
    glShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, code.data(), GLsizei(code.size() * 4));
    gl.specialize(shader, "main", 0, nullptr, nullptr);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        tqLogError(kChannel, "The driver refused a SPIR-V program: %s", log);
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
std::uint32_t SpirvImageFormat(GLenum internal) {
    for (const ImageFormat& f : kImageFormats)
        if (f.internal == internal) return f.spirv;
    return 0;
}

// Written views' SPIR-V formats by register; 0 where none is bound.
using ImageFormats = std::uint32_t[D3D11_1_UAV_SLOT_COUNT];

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

// The programs between the vertex and pixel ones: hull, domain, geometry.
using MiddleStages = const Bytecode* [3];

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

// The linked program of a draw's stages; 0 (told once) when the driver
// refuses it.
GLuint Program(GlDevice& gl, const Bytecode& vs, const MiddleStages& middle, const Bytecode* ps,
               const ImageFormats* psImages) {
    std::vector<std::uint32_t>& key = gl.programKey;
    key.assign(vs.spirv.begin(), vs.spirv.end());
    // Every SPIR-V word stream starts with its magic, never 0 or a small
    // number: the stages' words, each after a 0 and its place, are
    // unambiguous, and so is the pixel program after a lone 0.
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!middle[i]) continue;
        key.push_back(0);
        key.push_back(i + 1);
        key.insert(key.end(), middle[i]->spirv.begin(), middle[i]->spirv.end());
    }
    key.push_back(0);
    if (ps) key.insert(key.end(), ps->spirv.begin(), ps->spirv.end());
    // The formats its images take (no SPIR-V ends in a 0 word): the program
    // is patched for them only when first made.
    if (ps && psImages) {
        key.push_back(0);
        key.insert(key.end(), std::begin(*psImages), std::end(*psImages));
    }
    auto it = gl.programs.find(key);
    if (it != gl.programs.end()) return it->second;
    std::vector<std::uint32_t> pixel;
    if (ps) pixel = ps->spirv;
    if (ps && psImages && !PatchImageFormats(pixel.data(), pixel.size(), *psImages))
        gl.LogOnce("A pixel program's views of two formats share one image type: drawn as compiled");
    const std::pair<GLenum, const Bytecode*> stages[] = {{GL_VERTEX_SHADER, &vs},
                                                         {GL_TESS_CONTROL_SHADER, middle[0]},
                                                         {GL_TESS_EVALUATION_SHADER, middle[1]},
                                                         {GL_GEOMETRY_SHADER, middle[2]},
                                                         {GL_FRAGMENT_SHADER, ps}};
    GLuint program = glCreateProgram();
    for (auto [kind, code] : stages) {
        if (!code) continue;
        const GLuint shader = CompileStage(gl, kind,
                                           kind == GL_TESS_EVALUATION_SHADER && middle[0]
                                               ? WithTessellationModes(code->spirv, middle[0]->spirv)
                                           : kind == GL_FRAGMENT_SHADER ? pixel
                                                                        : code->spirv);
        if (!shader) {
            glDeleteProgram(program);
            program = 0;
            break;
        }
        glAttachShader(program, shader);
        glDeleteShader(shader);  // kept until the program goes
    }
    if (program) program = Link(program, "a draw's programs");
    gl.programs.emplace(key, program);
    return program;
}

// The linked compute program; 0 (told once) when the driver refuses it.
GLuint ComputeProgram(GlDevice& gl, const Bytecode& cs, const ImageFormats& formats, bool images) {
    std::vector<std::uint32_t>& key = gl.programKey;
    key.assign(cs.spirv.begin(), cs.spirv.end());
    key.push_back(0);
    key.push_back(0);  // no pair of programs ends in two zero words after its own
    // Then the formats its images take, patched in only when first made.
    if (images) key.insert(key.end(), std::begin(formats), std::end(formats));
    auto it = gl.programs.find(key);
    if (it != gl.programs.end()) return it->second;
    std::vector<std::uint32_t> code = cs.spirv;
    if (images && !PatchImageFormats(code.data(), code.size(), formats))
        gl.LogOnce("A compute program's views of two formats share one image type: dispatched as compiled");
    GLuint program = 0;
    if (const GLuint c = CompileStage(gl, GL_COMPUTE_SHADER, code)) {
        program = glCreateProgram();
        glAttachShader(program, c);
        glDeleteShader(c);  // kept until the program goes
        program = Link(program, "a compute program");
    }
    gl.programs.emplace(key, program);
    return program;
}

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
    std::vector<unsigned char> key(sizeof(d));
    std::memcpy(key.data(), &d, sizeof(d));
    GLuint& s = gl.samplers[key];
    if (s) return s;
    glCreateSamplers(1, &s);
    const UINT filter = UINT(d.Filter);
    const bool minLinear = filter & 0x10, magLinear = filter & 0x4, mipLinear = filter & 0x1;
    const bool anisotropic = (filter & 0x55) == 0x55;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    if (anisotropic && gl.anisotropy)
        glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, float(d.MaxAnisotropy ? d.MaxAnisotropy : 1));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(Wrap(d.AddressU)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(Wrap(d.AddressV)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(Wrap(d.AddressW)));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.MinLOD);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.MaxLOD);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
    if (filter & 0x80) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(Comparison(d.ComparisonFunc)));
    }
    return s;
}

void ApplyBlend(const PipelineState& s) {
    D3D11_BLEND_DESC d{};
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
        glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    }
    glBlendColor(s.blendFactor[0], s.blendFactor[1], s.blendFactor[2], s.blendFactor[3]);
    if (d.AlphaToCoverageEnable)
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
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
        const bool write = d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL && !readOnly;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        writes |= write;
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (d.StencilEnable && hasStencil) {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(s.stencilRef & 0xFF);
        for (auto [face, op] : {std::pair{GL_FRONT, d.FrontFace}, std::pair{GL_BACK, d.BackFace}}) {
            glStencilFuncSeparate(face, Comparison(op.StencilFunc), ref, d.StencilReadMask);
            glStencilOpSeparate(face, StencilOp(op.StencilFailOp), StencilOp(op.StencilDepthFailOp),
                                StencilOp(op.StencilPassOp));
        }
        glStencilMask(readOnly ? 0 : d.StencilWriteMask);
        writes |= !readOnly && d.StencilWriteMask;
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    return writes;
}

void ApplyRasterizer(const PipelineState& s, UINT width, UINT height) {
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
    if (d.DepthBias || d.SlopeScaledDepthBias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(d.SlopeScaledDepthBias, float(d.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (d.DepthClipEnable)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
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
            glScissorIndexed(i, GLint(r.left), GLint(r.top), GLsizei(r.right > r.left ? r.right - r.left : 0),
                             GLsizei(r.bottom > r.top ? r.bottom - r.top : 0));
        }
        if (s.scissors == 0) glScissorIndexed(0, 0, 0, 0, 0);  // the kit draws nothing without a rectangle
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

// The attribute location of each layout element: its place among the
// vertex program's inputs that the pipeline does not make itself.
void ApplyInputs(GlDevice& gl, const PipelineState& s, const Bytecode& vs) {
    for (GLuint i = 0; i < gl.maxAttributes; ++i) glDisableVertexArrayAttrib(gl.vao, i);
    const std::vector<LayoutElement>* elements = s.layout ? LayoutElements(s.layout) : nullptr;
    if (elements) {
        GLuint location = 0;
        for (const SignatureElement& input : vs.inputs) {
            if (strncasecmp(input.semantic.c_str(), "SV_", 3) == 0) continue;
            for (const LayoutElement& e : *elements) {
                if (e.SemanticIndex != input.index || strcasecmp(e.SemanticName.c_str(), input.semantic.c_str()))
                    continue;
                AttribFormat a;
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
                glVertexArrayBindingDivisor(gl.vao, e.InputSlot,
                                            e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA
                                                ? (e.InstanceDataStepRate ? e.InstanceDataStepRate : 0)
                                                : 0);
                break;
            }
            ++location;
        }
        for (UINT slot = 0; slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT && slot < gl.maxAttributes; ++slot) {
            const VertexBinding& b = s.vb[slot];
            if (b.buffer)
                glVertexArrayVertexBuffer(gl.vao, slot, UploadBuffer(gl, b.buffer), GLintptr(b.offset),
                                          GLsizei(b.stride));
        }
    }
    glVertexArrayElementBuffer(gl.vao, s.ib ? UploadBuffer(gl, s.ib) : 0);
    glBindVertexArray(gl.vao);
}

// Each view's GL texture (0 for none) and whether it reads unfiltered,
// with the texture's own sampling rather than its sampler's.
struct StageCopies {
    GLuint name[kGlTextureSlotsPerStage];
    bool unfiltered[kGlTextureSlotsPerStage];
};

// A stage's shader views as their GL copies, brought up to date before a
// draw binds anything: an upload or read-back may draw a pass of its own.
void UploadResources(GlDevice& gl, const PipelineState& s, d3d11shim::Stage stage, StageCopies& copies) {
    const UINT st = UINT(stage);
    for (UINT slot = 0; slot < kGlTextureSlotsPerStage; ++slot) {
        copies.name[slot] = 0;
        copies.unfiltered[slot] = false;
        ID3D11ShaderResourceView* view = s.srv[st][slot];
        if (!view) continue;
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        view->GetDesc(&d);
        TextureView v;
        if (!ViewOf(view, d.Format, SrvTarget(d.ViewDimension), &v)) {
            gl.LogOnce("Buffer shader resources are not drawn yet");
            continue;
        }
        if (GlDevice::Texture* copy = UploadTexture(gl, v)) copies.name[slot] = NameFor(gl, *copy, v.format);
        const GlFormat* f = GlFormatOf(v.format);
        copies.unfiltered[slot] = f && Unfiltered(*f);
    }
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
    for (UINT slot = 0; slot < kGlTextureSlotsPerStage; ++slot) {
        const GLuint unit = GlTextureShift(type) + slot;
        glBindTextureUnit(unit, copies.name[slot]);
        if (!s.srv[st][slot]) continue;
        if (copies.unfiltered[slot]) {
            glBindSampler(unit, 0);
            continue;
        }
        // The programs' textures carry their own samplers: each takes the
        // sampler in its register, else the stage's first.
        ID3D11SamplerState* sampler = slot < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT && s.sampler[st][slot]
                                          ? s.sampler[st][slot]
                                          : s.sampler[st][0];
        glBindSampler(unit, Sampler(gl, sampler));
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Draws

// A texture view a dispatch or draw writes: its copy, bound as an image.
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
    asTarget.ViewDimension = D3D11_RTV_DIMENSION(d.ViewDimension);
    TextureView v;
    if (!ViewOf(view, d.Format, TargetOf(asTarget, false), &v)) return false;
    const GlFormat* f = GlFormatOf(v.format);
    const std::uint32_t format = f ? SpirvImageFormat(f->internal) : 0;
    if (!format || !f->format) {
        gl.LogOnce("No GL image of " + FormatName(v.format) + " views: not written");
        return false;
    }
    if (v.target == GL_TEXTURE_3D && v.range.wSize != 1 && v.range.firstW != 0) {
        gl.LogOnce("Written volume views from a slice past the first are not dispatched yet");
        return false;
    }
    const TargetPlace at = WholeCopy(v);
    GlDevice::Texture* copy = UploadTexture(gl, v);
    if (!copy) return false;
    *out = {v, at, copy, NameFor(gl, *copy, v.format), slot};
    formats[slot] = format;
    return true;
}

// The views a dispatch or draw writes, at their registers: buffer views
// as storage buffers, texture views as images.
struct WrittenViews {
    std::pair<BufferImpl*, GLuint> buffers[D3D11_1_UAV_SLOT_COUNT];
    ImageBinding images[D3D11_1_UAV_SLOT_COUNT];
    ImageFormats formats = {};  // for the program's image types
    UINT bufferCount = 0, imageCount = 0;
};

// Brings every written view's GPU copy up to date and binds the buffers;
// false, told once, where one cannot be bound.
bool PrepareWritten(GlDevice& gl, ID3D11UnorderedAccessView* const* uav, WrittenViews& w) {
    for (UINT slot = 0; slot < D3D11_1_UAV_SLOT_COUNT; ++slot) {
        auto* view = static_cast<UnorderedAccessViewImpl*>(uav[slot]);
        if (!view) continue;
        auto* b = dynamic_cast<BufferImpl*>(view->resource);
        if (!b) {
            if (!PrepareImage(gl, view, slot, &w.images[w.imageCount], w.formats)) return false;
            ++w.imageCount;
            continue;
        }
        std::uint64_t first = 0, size = 0;
        UINT element = 0;
        if (!BufferViewRange(view, &first, &size, &element) || first % gl.storageAlignment) {
            gl.LogOnce("A buffer view GL cannot bind (its first byte off the driver's alignment)");
            return false;
        }
        const GLuint name = UploadBuffer(gl, b);
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, slot, name, GLintptr(first), GLsizeiptr(size));
        w.buffers[w.bufferCount++] = {b, name};
    }
    return true;
}

void BindImages(const WrittenViews& w) {
    for (UINT i = 0; i < w.imageCount; ++i) {
        const ImageBinding& b = w.images[i];
        const bool layered = b.at.layers > 1 || (b.view.target == GL_TEXTURE_3D && b.view.range.wSize != 1);
        const GLint layer = b.view.target == GL_TEXTURE_3D ? GLint(b.view.range.firstW) : GLint(b.at.firstLayer);
        glBindImageTexture(b.unit, b.name, GLint(b.at.level), layered ? GL_TRUE : GL_FALSE, layered ? 0 : layer,
                           GL_READ_WRITE, GlFormatOf(b.view.format)->internal);
    }
}

// After the work: the buffers read back into their bytes, the images'
// texels read back only when asked.
void FinishWritten(GlDevice& gl, const WrittenViews& w) {
    if (!w.bufferCount && !w.imageCount) return;
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    for (UINT i = 0; i < w.imageCount; ++i) {
        const ImageBinding& b = w.images[i];
        glBindImageTexture(b.unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
        MarkDrawn(gl, b.view, *b.copy, b.at.level, b.at.firstLayer, b.at.layers);
    }
    for (UINT i = 0; i < w.bufferCount; ++i) {
        auto [b, name] = w.buffers[i];
        if (!b->bytes) continue;
        glGetNamedBufferSubData(name, 0, GLsizeiptr(b->desc.ByteWidth), b->bytes.get());
        b->Touch();
        gl.buffers[b].stamp = b->stamp;  // the copy holds what it wrote
    }
}

// A program that cannot be drawn, told once per program.
bool Drawable(GlDevice& gl, const IUnknown* shader, const Bytecode* code, const char* stage) {
    if (code && !code->spirv.empty()) return true;
    if (gl.loggedPrograms.insert(shader).second)
        tqLogWarn(kChannel, "A %s program has no SPIR-V: its draws are checked and journalled, and draw nothing",
                  stage);
    return false;
}

void DrawOnRenderThread(GlDevice& gl, const PipelineState& s, const DrawCall& call) {
    using d3d11shim::Stage;
    const Bytecode* vs = ShaderCode(s.shader[UINT(Stage::Vertex)]);
    const Bytecode* ps = ShaderCode(s.shader[UINT(Stage::Pixel)]);
    if (!Drawable(gl, s.shader[UINT(Stage::Vertex)], vs, "vertex")) return;
    if (s.shader[UINT(Stage::Pixel)] && !Drawable(gl, s.shader[UINT(Stage::Pixel)], ps, "pixel")) return;
    struct MiddleStage {
        Stage stage;
        ShaderType type;
        const char* name;
    };
    constexpr MiddleStage kMiddle[3] = {{Stage::Hull, ShaderType::Hull, "hull"},
                                        {Stage::Domain, ShaderType::Domain, "domain"},
                                        {Stage::Geometry, ShaderType::Geometry, "geometry"}};
    MiddleStages middle = {};
    for (UINT i = 0; i < 3; ++i) {
        IUnknown* shader = s.shader[UINT(kMiddle[i].stage)];
        if (!shader) continue;
        middle[i] = ShaderCode(shader);
        if (!Drawable(gl, shader, middle[i], kMiddle[i].name)) return;
    }
    const bool patches = s.topology >= D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST &&
                         s.topology <= D3D11_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST;
    if (patches != (middle[0] && middle[1]) || bool(middle[0]) != bool(middle[1])) {
        gl.LogOnce("Patch lists draw only through a hull and a domain program, and those only patch lists");
        return;
    }
    GLenum mode = GL_PATCHES;
    if (!patches && !Topology(s.topology, &mode)) return;
    gl.Evict();
    // Views the pixel program writes besides its targets.
    WrittenViews written;
    if (!PrepareWritten(gl, s.omUav, written)) return;
    const GLuint program = Program(gl, *vs, middle, ps, written.imageCount ? &written.formats : nullptr);
    if (!program) return;

    // Targets, uploaded so blending and untouched pixels keep their bytes.
    TextureView targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    GlDevice::Texture* copies[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    GLenum buffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    TargetPlace places[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];  // in each copy drawn into
    UINT width = 0, height = 0;
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        buffers[i] = GL_NONE;
        glNamedFramebufferTexture(gl.fbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
        if (!s.rtv[i]) continue;
        D3D11_RENDER_TARGET_VIEW_DESC d{};
        s.rtv[i]->GetDesc(&d);
        if (!ViewOf(s.rtv[i], d.Format, TargetOf(d, false), &targets[i])) {
            gl.LogOnce("Render targets of buffers are not drawn yet");
            return;
        }
        places[i] = WholeCopy(targets[i]);
        copies[i] = UploadTexture(gl, targets[i]);
        if (!copies[i]) return;
        AttachTarget(gl.fbo, GL_COLOR_ATTACHMENT0 + i, targets[i], NameFor(gl, *copies[i], targets[i].format),
                     places[i]);
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        const UINT mip = targets[i].range.firstMip + places[i].level;
        width = MipSize(targets[i].storage->width, mip);
        height = MipSize(targets[i].storage->height, mip);
    }
    glNamedFramebufferDrawBuffers(gl.fbo, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, buffers);

    TextureView depth;
    TargetPlace depthPlace;
    GlDevice::Texture* depthCopy = nullptr;
    bool readOnly = false, hasDepth = false, hasStencil = false;
    glNamedFramebufferTexture(gl.fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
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
        AttachTarget(gl.fbo, hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth,
                     NameFor(gl, *depthCopy, depth.format), depthPlace);
        const UINT mip = depth.range.firstMip + depthPlace.level;
        width = MipSize(depth.storage->width, mip);
        height = MipSize(depth.storage->height, mip);
    }
    if (!width) {
        gl.LogOnce("Draws without targets are not drawn yet");
        return;
    }
    if (glCheckNamedFramebufferStatus(gl.fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.LogOnce("The driver refuses a set of targets: its draws write nothing");
        return;
    }
    StageCopies vertexCopies, pixelCopies, middleCopies[3];
    UploadResources(gl, s, Stage::Vertex, vertexCopies);
    UploadResources(gl, s, Stage::Pixel, pixelCopies);
    for (UINT i = 0; i < 3; ++i)
        if (middle[i]) UploadResources(gl, s, kMiddle[i].stage, middleCopies[i]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.fbo);
    glUseProgram(program);
    ApplyInputs(gl, s, *vs);
    ApplyResources(gl, s, Stage::Vertex, ShaderType::Vertex, vertexCopies);
    ApplyResources(gl, s, Stage::Pixel, ShaderType::Pixel, pixelCopies);
    for (UINT i = 0; i < 3; ++i)
        if (middle[i]) ApplyResources(gl, s, kMiddle[i].stage, kMiddle[i].type, middleCopies[i]);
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
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        if (copies[i]) MarkDrawn(gl, targets[i], *copies[i], places[i].level, places[i].firstLayer, places[i].layers);
    if (depthCopy && depthWrites)
        MarkDrawn(gl, depth, *depthCopy, depthPlace.level, depthPlace.firstLayer, depthPlace.layers);
}

// A compute program's dispatch, with the views it writes at their registers.
void DispatchOnRenderThread(GlDevice& gl, const PipelineState& s, UINT x, UINT y, UINT z) {
    using d3d11shim::Stage;
    const Bytecode* cs = ShaderCode(s.shader[UINT(Stage::Compute)]);
    if (!Drawable(gl, s.shader[UINT(Stage::Compute)], cs, "compute")) return;
    gl.Evict();
    WrittenViews written;
    if (!PrepareWritten(gl, s.uav, written)) return;
    const GLuint program = ComputeProgram(gl, *cs, written.formats, written.imageCount != 0);
    if (!program) return;
    StageCopies copies;
    UploadResources(gl, s, Stage::Compute, copies);
    glUseProgram(program);
    ApplyResources(gl, s, Stage::Compute, ShaderType::Compute, copies);
    BindImages(written);
    glDispatchCompute(x, y, z);
    if (const GLenum error = glGetError())
        gl.LogOnce("A dispatch raised GL error 0x" + std::to_string(error) + " (told once)");
    FinishWritten(gl, written);
}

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

}  // namespace

void GlDraw(GlDevice& gl, const PipelineState& state, const DrawCall& call) {
    gl.Run([&] { DrawOnRenderThread(gl, state, call); });
}

void GlDispatch(GlDevice& gl, const PipelineState& state, UINT x, UINT y, UINT z) {
    gl.Run([&] { DispatchOnRenderThread(gl, state, x, y, z); });
}

namespace {
// Runs fn with the process's GL device, on its render thread.
template <class Fn>
void OnRenderThread(Fn&& fn) {
    std::shared_ptr<GlDevice> gl;
    {
        std::lock_guard<std::mutex> lock(s_glLock);
        gl = s_gl;
    }
    if (!gl) return;
    if (t_renderThread)
        fn(*gl);
    else
        gl->Run([&] { fn(*gl); });
}
}  // namespace

void PullFromGpu(TextureStorage& t) {
    OnRenderThread([&t](GlDevice& gl) { PullOnRenderThread(gl, t, nullptr); });
}

void ForgetGpu(TextureStorage& t, const Region* only) {
    OnRenderThread([&t, only](GlDevice& gl) {
        SettlePending(gl, t, false, [only](const GlDevice::Pending& p) { return !only || p.region == only; });
    });
}

unsigned GlTimestamp(GlDevice& gl, unsigned reuse) {
    GLuint query = reuse;
    gl.Run([&] {
        if (!query) glCreateQueries(GL_TIMESTAMP, 1, &query);
        glQueryCounter(query, GL_TIMESTAMP);
    });
    return query;
}

bool GlTimestampValue(GlDevice& gl, unsigned query, std::uint64_t* nanoseconds) {
    bool ready = false;
    gl.Run([&] {
        GLint available = 0;
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return;
        GLuint64 value = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
        *nanoseconds = value;
        ready = true;
    });
    return ready;
}

void GlReleaseQuery(GlDevice& gl, unsigned query) {
    gl.Run([&] { glDeleteQueries(1, &query); });
}

bool GlResolve(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src, UINT srcSubresource,
               DXGI_FORMAT format) {
    bool done = false;
    gl.Run([&] { done = ResolveOnRenderThread(gl, dst, dstSubresource, src, srcSubresource, format); });
    return done;
}

bool GlGenerateMips(GlDevice& gl, ID3D11ShaderResourceView* view) {
    bool done = false;
    gl.Run([&] { done = MipsOnRenderThread(gl, view); });
    return done;
}

}  // namespace d3d11shim::detail
