#pragma once
// What the GL back end's files share: the render thread's device with its
// GPU copies, views as GL textures, and the helpers one file makes and
// another uses. Everything here runs on the render thread (d3d11_gl.h).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_gl_nodes.h"
#include "d3d11/d3d11_resources.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"

#ifndef GL_SHADER_BINARY_FORMAT_SPIR_V_ARB
#define GL_SHADER_BINARY_FORMAT_SPIR_V_ARB 0x9551
#endif

namespace d3d11shim::detail {

inline constexpr const char* kChannel = "D3D11GL";
// Texture units the stages' registers take, every stage's side by side.
inline constexpr std::uint32_t kGlTextureUnits = (std::uint32_t(ShaderType::Compute) + 1) * kGlTextureSlotsPerStage;

// How a format's bytes reach GL: the texture's internal format and the
// pixel format and type of its bytes (0, 0 for compressed blocks). Depth
// formats with stencil keep the kit's layout except D24S8 (d3d11_gl_texture.cpp swaps its halves).
struct GlFormat {
    DXGI_FORMAT dxgi;
    GLenum internal, format, type;
};
const GlFormat* GlFormatOf(DXGI_FORMAT f);

std::string FormatName(DXGI_FORMAT f);
// Links the program with the stages attached; 0, after a log line naming
// what it is, when the driver refuses it.
GLuint Link(GLuint program, const char* what);

class GlDevice;

class GlDevice {
public:
    GlDevice() = default;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
    ~GlDevice() { Stop(); }

    // Starts the thread and its context; false after a log line.
    bool Start();
    // Runs fn on the render thread and returns when it is done; on the
    // render thread (a command list's replay), at once.
    // The caller waits, so the job is borrowed, never copied: a draw's job
    // takes nothing from the heap.
    template <class Fn>
    void Run(Fn&& fn) {
        if (OnGlThread()) {
            fn();
            return;
        }
        RunJob({&fn, [](void* f) { (*static_cast<std::remove_reference_t<Fn>*>(f))(); }});
    }

    // Render-thread state: everything below is touched only there.
    struct Texture {
        GLuint name = 0;
        GLenum target = 0;
        UINT width = 0, height = 0, depth = 0, levels = 0, layers = 0, samples = 1;
        std::uint64_t lastUse = 0, lastFrame = 0;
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
        ++s_textureReleases;  // a name the draw framebuffer holds may be made again
    }
    static inline std::uint64_t s_textureReleases = 0;
    // One attachment of the draw framebuffer: a level whole (layer -1) or one layer of it.
    struct Attachment {
        GLenum point = GL_NONE;  // GL_COLOR_ATTACHMENTi, GL_DEPTH_ATTACHMENT or GL_DEPTH_STENCIL_ATTACHMENT
        GLuint name = 0;
        GLint level = 0, layer = -1;
        bool operator==(const Attachment& o) const {
            return point == o.point && name == o.name && level == o.level && layer == o.layer;
        }
    };
    // What the draw framebuffer holds as the last draw left it. A draw
    // changes only what differs: any change makes the driver start its
    // binned work over (llvmpipe rasterises what it has at each), so draws
    // into the same targets that set them again were each drawn alone.
    struct Framebuffer {
        Attachment colour[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
        Attachment depth;
        GLenum buffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
        std::uint64_t releases = ~std::uint64_t(0);  // s_textureReleases when set; another: set all again
        bool complete = false;
    } framebuffer;
    struct TextureKey {
        const void* resource;
        DXGI_FORMAT format;
        GLenum target;
        UINT firstMip, mips, firstSlice, slices;
        bool operator<(const TextureKey& o) const { return std::memcmp(this, &o, sizeof(*this)) < 0; }
    };
    // A typed view's GL buffer texture over a range of a buffer's copy.
    struct TexelView {
        GLenum internal;
        std::uint64_t first, size;
        GLuint name;
    };
    struct Buffer {
        GLuint name = 0;
        std::uint64_t size = 0, lastUse = 0, lastFrame = 0;
        std::uint64_t stamp = 0;  // of the bytes it holds, all of them
        // Byte ranges [first, second) it holds of the bytes of rangeStamp.
        std::uint64_t rangeStamp = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        std::vector<TexelView> texels;
    };
    static void Release(Buffer& b) {
        for (TexelView& t : b.texels) glDeleteTextures(1, &t.name);
        b.texels.clear();
        glDeleteBuffers(1, &b.name);
        b.name = 0;
    }
    std::map<TextureKey, Texture, std::less<TextureKey>, RecyclingAllocator<std::pair<const TextureKey, Texture>>>
        textures;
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
    std::map<const void*, Buffer, std::less<const void*>, RecyclingAllocator<std::pair<const void* const, Buffer>>>
        buffers;
    // A linked program by its stages' shader numbers (ShaderId), in GL's
    // order (vertex, hull, domain, geometry, pixel; or the compute one
    // first), and the formats its images take.
    struct ProgramKey {
        std::uint64_t shaders[5];
        std::uint32_t images[D3D11_1_UAV_SLOT_COUNT];
        std::uint32_t dualSource;  // the pixel program's second target feeds the first's blend
        std::uint32_t pad;
        bool operator<(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof(*this)) < 0; }
    };
    static_assert(sizeof(ProgramKey) == 5 * 8 + D3D11_1_UAV_SLOT_COUNT * 4 + 8, "compared byte for byte");
    std::map<ProgramKey, GLuint> programs;
    // A sampler description's bytes: looked up every draw, made once.
    using SamplerKey = std::array<unsigned char, sizeof(D3D11_SAMPLER_DESC)>;
    std::map<SamplerKey, GLuint> samplers;
    std::set<std::uint64_t> loggedPrograms;  // shaders without code, told once
    std::set<std::string, std::less<>> loggedOnce;
    GLuint fbo = 0, vao = 0;
    // Multisampled texels reach GL and come back through passes of our own,
    // drawn with these: GL cannot upload to or read from such a texture.
    GLuint passFbo[2] = {}, passVao = 0;
    std::map<std::pair<int, GLenum>, GLuint> passPrograms;  // by what they move and from what
    GLint maxSamples = 1;                                   // of every kind of target
    bool stencilExport = false;                             // a pass can write stencil
    GLuint zeros = 0;                                       // what an empty constant-buffer slot reads
    // What an empty texture slot reads, as on the kit: a zero texture of
    // every target a program may declare there, all bound at its unit (a GL
    // unit holds one texture per target), so any sampler type reads zeros.
    static constexpr GLenum kZeroTargets[] = {
        GL_TEXTURE_1D,       GL_TEXTURE_1D_ARRAY,       GL_TEXTURE_2D,
        GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP,       GL_TEXTURE_CUBE_MAP_ARRAY,
        GL_TEXTURE_3D,       GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
        GL_TEXTURE_BUFFER};
    static constexpr std::uint16_t kEveryZeroTarget = (1u << std::size(kZeroTargets)) - 1;
    GLuint zeroTextures[std::size(kZeroTargets)] = {};
    // Per texture unit, the targets whose zero texture a view displaced
    // (bit i: kZeroTargets[i]): an empty slot binds back only those.
    std::uint16_t displaced[kGlTextureUnits] = {};
    void Displaced(GLuint unit, GLenum target) {
        if (unit >= kGlTextureUnits) return;
        for (std::size_t i = 0; i < std::size(kZeroTargets); ++i)
            if (kZeroTargets[i] == target) displaced[unit] |= std::uint16_t(1u << i);
    }
    void DisplacedAll(GLuint unit) {
        if (unit < kGlTextureUnits) displaced[unit] = kEveryZeroTarget;
    }
    GLuint counters = 0;                   // the bound views' hidden counts, one word per register at storageAlignment
    bool countersBound = true;             // the driver has the storage bindings they and read buffers take
    GLuint maxAttributes = 16;             // vertex attributes, and binding slots
    std::uint64_t storageAlignment = 256;  // of a storage buffer's first byte
    std::uint64_t texelAlignment = 256;    // of a buffer texture's first byte
    // Anisotropic filtering, off on software rasterisers: there it costs
    // ten times the rest of a frame, for a difference hard to see.
    bool anisotropy = true;
    bool software = false;  // llvmpipe or softpipe
    std::string renderer;   // GL_RENDERER's
    std::uint64_t draws = 0;
    std::atomic<std::uint64_t> presents{0};  // on the GL back end, counted by any thread
    std::atomic<std::uint64_t> jobs{0};      // run on the render thread, for GlJobs
    void (*specialize)(GLuint, const GLchar*, GLuint, const GLuint*, const GLuint*) = nullptr;

    // Looked up before anything is made: a draw that hits a known case
    // every frame takes nothing from the heap.
    void LogOnce(std::string_view text) {
        if (loggedOnce.find(text) != loggedOnce.end()) return;
        const std::string& told = *loggedOnce.emplace(text).first;
        tqLogWarn(kChannel, "%s", told.c_str());
    }
    // Drops GPU copies no draw used lately: resources come and go, and a
    // copy is made again from the bytes when needed. One used in the last
    // frames stays however many draws a frame takes, so a steady frame
    // makes none again.
    void Evict();
    // A shader gone (any thread); its programs are given back by the next
    // DropGonePrograms on the render thread.
    void ForgetShader(std::uint64_t shader);
    void DropGonePrograms();

private:
    static bool Holds(const Texture& t) { return t.pending != 0; }  // its texels are the only ones
    static bool Holds(const Buffer&) { return false; }
    static int Entry(void* arg, unsigned int);
    void Loop();
    bool InitContext();
    void Stop();

    std::mutex m_goneLock;
    std::vector<std::uint64_t> m_gone;  // shaders gone since the last drop
    std::atomic<bool> m_anyGone{false};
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

// The process's GL device, null where it could not start.
std::shared_ptr<GlDevice> ProcessGl();
// Runs fn with the process's GL device, on its render thread.
template <class Fn>
void OnRenderThread(Fn&& fn) {
    const std::shared_ptr<GlDevice> gl = ProcessGl();
    if (gl) gl->Run([&] { fn(*gl); });
}

// ---------------------------------------------------------------------------
// Copies of buffers and textures (d3d11_gl_texture.cpp)

GLuint UploadBuffer(GlDevice& gl, ID3D11Buffer* buffer);
// The copy with at least bytes [first, first + size) current: a vertex or
// index buffer the CPU writes goes by the range each draw reads, as a large
// buffer mapped for a few new vertices was otherwise sent whole every draw.
GLuint UploadBufferRange(GlDevice& gl, ID3D11Buffer* buffer, std::uint64_t first, std::uint64_t size);

// Typed buffer views (a format, not raw): the kit reads and writes their
// elements through that format, as GL does a buffer texture's texels.
bool TypedBufferView(const D3D11_SHADER_RESOURCE_VIEW_DESC& d);
bool TypedBufferView(const D3D11_UNORDERED_ACCESS_VIEW_DESC& d);
// The buffer texture of `size` bytes from `first` of the buffer's copy,
// brought up to date, in the view's format; 0, told once, where GL has no
// buffer texture of that format or cannot start one there.
GLuint TexelBuffer(GlDevice& gl, ID3D11Buffer* buffer, DXGI_FORMAT format, std::uint64_t first, std::uint64_t size);

// What a view sees of its texture, as a GL texture.
struct TextureView {
    const TextureStorage* storage = nullptr;
    const void* resource = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    GLenum target = 0;
    ViewRange range;
};

// Integer texels, read only unfiltered.
bool Unfiltered(const GlFormat& f);

// Layers of one level of a copy were drawn: their regions (every sample's)
// are newer there than in the bytes, which read them back only when asked.
void MarkDrawn(GlDevice& gl, const TextureView& v, GlDevice::Texture& copy, UINT level, UINT firstLayer, UINT layers);

// The GL texture a view of the copy reads and writes: the copy itself in
// its own format or when it holds depth (read as the view's one channel),
// else a GL view of it, made once; 0 for a format GL lacks.
GLuint NameFor(GlDevice& gl, GlDevice::Texture& copy, DXGI_FORMAT format);

// The GL copy of the subresources a view covers, brought up to date from
// the texture's bytes; null when GL has no such format or sample count.
// It may draw passes of its own: call it before a draw binds its state.
GlDevice::Texture* UploadTexture(GlDevice& gl, const TextureView& v);

// A shader view's dimension as its GL target (0 for buffers).
GLenum SrvTarget(D3D11_SRV_DIMENSION d);

// The zero textures an empty slot reads, made once at context start; a
// target the driver cannot make is told once and left out.
void MakeZeroTextures(GlDevice& gl);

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
// slices, an array's mips and slices. The next pass then samples what was drawn with no trip through
// the bytes.
TargetPlace WholeCopy(TextureView& v);
void AttachTarget(GLuint fbo, GLenum attachment, const TextureView& v, GLuint name, const TargetPlace& at);
GlDevice::Attachment TargetAttachment(GLenum point, const TextureView& v, GLuint name, const TargetPlace& at);
void Attach(GLuint fbo, const GlDevice::Attachment& a);
// The texture a view sees, as a GL target; false for buffer views.
bool ViewOf(IUnknown* view, DXGI_FORMAT format, GLenum target, TextureView* out);

// ---------------------------------------------------------------------------
// Programs (d3d11_gl_program.cpp)

// Append and counter views' hidden counts: a one-word storage buffer
// each, at this binding plus the view's register (the first few registers).
inline constexpr std::uint32_t kGlCounterBinding = 8, kGlCounterSlots = 8;
// Structured buffers' shader views of the pixel or compute stage: a
// read-only storage buffer each, at this binding plus the texture register.
inline constexpr std::uint32_t kGlReadBufferBinding = 16, kGlReadBufferSlots = 16;
// SPIR-V's number for an image format GL can bind; 0 for none.
std::uint32_t SpirvImageFormat(GLenum internal);
// Written views' SPIR-V formats by register; 0 where none is bound.
using ImageFormats = std::uint32_t[D3D11_1_UAV_SLOT_COUNT];
// A program's stages as the kit's shaders and their code, in GL's order:
// vertex, hull, domain, geometry, pixel; or the compute program alone.
// Null where a stage is unbound.
struct ProgramStages {
    const IUnknown* shader[5] = {};
    const Bytecode* code[5] = {};
};
// The linked program of the stages, its images (null: none) taking the
// formats given; made once per set of shaders. 0 (told once) when the
// driver refuses it.
// With dualSource the pixel program's second output is the second source
// of the first target's blend, as the kit's blends with SRC1 factors take it.
GLuint Program(GlDevice& gl, const ProgramStages& stages, const ImageFormats* images, bool dualSource = false);

}  // namespace d3d11shim::detail
