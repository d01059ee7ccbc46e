// The stand-in's OpenGL 4.5 back end (d3d11_gl.h): an EGL context without a
// surface on its own render thread, which the contexts' draws run on.
//
// d3d11_gl_local.h: what the back end's files share
// d3d11_gl_texture.cpp: formats, the GPU copies of buffers and textures, mips and resolves
// d3d11_gl_program.cpp: SPIR-V made fit for GL, linked programs
// d3d11_gl_draw.cpp: state, draws and dispatches
#include "d3d11/d3d11_gl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "d3d11/d3d11_gl_local.h"

namespace d3d11shim::detail {

namespace {

// Per-thread flag that Loop sets on the render thread before anything else, so OnGlThread answers
// without a lock and reads false on other threads.
thread_local bool t_renderThread = false;

}  // namespace

std::string FormatName(DXGI_FORMAT f) {
    const FormatInfo* info = FindFormat(f);
    return info ? info->name : "format " + std::to_string(UINT(f));
}

// Links the program with the stages attached; 0, after a log line naming
// what it is, when the driver refuses it.
GLuint Link(GLuint program, const char* what) {
    // On success the program stays with the caller; on failure it is deleted here, so its name
    // must not be used again. The driver's message is cut to fit 512 bytes.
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

int GlDevice::Entry(void* arg, unsigned int) {
    static_cast<GlDevice*>(arg)->Loop();
    return 0;
}

// Blocks until Loop has tried to make the context, then reports how that went. False can therefore
// also mean that the thread ran but found no usable GL.
bool GlDevice::Start() {
    // Built in place in the object's own storage, which is why it is ended by calling the
    // destructor by hand and not with delete.
    m_thread = new (m_threadStorage) tavik::Thread(m_scope.Get(), &GlDevice::Entry, this, "GL render");
    if (!m_thread->Started()) {
        m_thread->~Thread();
        m_thread = nullptr;
        tqLogError(kChannel, "The GL render thread cannot start");
        return false;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Waits on m_ready and not on m_ok: after a failed InitContext m_ok stays false, and a wait on
    // it would not end.
    m_done.wait(lock, [this] { return m_ready; });
    return m_ok;
}

// A second call finds m_thread null and does nothing. A job already handed over still runs,
// because Loop looks at the job before it gives in to m_quit.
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

// Must not be called on the render thread: the running job still fills m_job, so the first wait
// would block the only thread able to clear it.
void GlDevice::RunJob(Job job) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Without a working context the job is dropped unrun, so results the caller expects through it
    // keep their earlier values.
    if (!m_ok) return;
    // One job at a time: devices on several threads share the one context.
    m_done.wait(lock, [this] { return m_job.call == nullptr; });
    m_job = job;
    ++jobs;
    // The slot is empty and the lock held, so all earlier jobs are counted: with m_finished at 7
    // this job is number 8. The wait tests >= because another caller's job 9 may finish before
    // this thread wakes. Waiting for an empty slot instead could mistake that later job for this
    // one.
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
    // After a failed InitContext the loop is skipped and control falls to the cleanup below, which
    // copes with a half-made context.
    while (ok) {
        m_wake.wait(lock, [this] { return m_quit || m_job.call; });
        // Reached without a job only when m_quit is set, so quitting waits for the job in hand.
        if (!m_job.call) break;
        const Job job = m_job;
        // The job runs unlocked, so other callers can take m_lock and queue on m_done meanwhile.
        // m_job is cleared only afterwards, which keeps the slot taken while the job runs.
        lock.unlock();
        job.call(job.fn);
        lock.lock();
        m_job = {};
        ++m_finished;
        m_done.notify_all();
    }
    lock.unlock();
    // The GL deletes need the context current, so they come before it is unbound and destroyed.
    if (m_context != EGL_NO_CONTEXT) {
        for (auto& t : textures) Release(t.second);
        for (auto& b : buffers) Release(b.second);
        for (auto& p : programs) glDeleteProgram(p.second);
        for (auto& s : samplers) glDeleteSamplers(1, &s.second);
        for (auto& p : passPrograms) glDeleteProgram(p.second);
        glDeleteFramebuffers(1, &fbo);
        glDeleteFramebuffers(2, passFbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteVertexArrays(1, &passVao);
        glDeleteTextures(GLsizei(std::size(zeroTextures)), zeroTextures);
        glDeleteBuffers(1, &zeros);
        glDeleteBuffers(1, &counters);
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
        // Loop terminates any display that is not EGL_NO_DISPLAY, so one that did not initialise
        // is forgotten here.
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // EGL creates OpenGL ES contexts unless told otherwise, and the binding is per thread, so this
    // must precede eglCreateContext on this thread.
    if (eglBindAPI(EGL_OPENGL_API))
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
        tqLogWarn(kChannel, "No OpenGL 4.5 core context without a surface (EGL error 0x%x)", eglGetError());
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        // Cleared so that Loop does not use or destroy the context a second time; Loop still
        // terminates the display.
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
    // Both the extension and its entry point are needed, since eglGetProcAddress may return a
    // pointer for a function the driver does not support. The context is left in place for Loop to
    // take down.
    if (!spirv || !specialize) {
        tqLogWarn(kChannel, "The GL driver (%s) takes no SPIR-V programs",
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    this->renderer = renderer ? renderer : "";
    software = std::strstr(this->renderer.c_str(), "llvmpipe") || std::strstr(this->renderer.c_str(), "softpipe");
    anisotropy = !software;
    tqLogInfo(kChannel, "Drawing with %s, OpenGL %s%s", renderer,
              reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              anisotropy ? "" : " (a software rasteriser: textures filter without anisotropy)");
    // The kit's conventions: y down with depth 0..1, rows as they lie in
    // memory, strips cut at the all-ones index, cube faces filtered across.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_FRAMEBUFFER_SRGB);
    // With GL's default alignment of 4, a row of three one-byte texels would take 4 bytes instead
    // of 3.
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
        // The first limit sets the value and the others can only lower it: 8, 8, 8 and 4 give 4, a
        // count that holds for colour, depth and integer textures alike.
        maxSamples = limit == GL_MAX_SAMPLES ? n : std::min(maxSamples, n);
    }
    // The kit's largest constant buffer, within what the driver can bind.
    GLint blockSize = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
    // A driver limit of 16384 gives 16384 zero bytes, and one of 1048576 gives 65536.
    const std::vector<unsigned char> none(std::size_t(std::clamp(blockSize, 16, 65536)), 0);
    glCreateBuffers(1, &zeros);
    glNamedBufferStorage(zeros, GLsizeiptr(none.size()), none.data(), 0);
    GLint inputs = 0, slots = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &inputs);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIB_BINDINGS, &slots);
    // Each attribute may need a binding slot of its own, so the smaller limit counts: 32 inputs
    // with 16 slots give 16.
    maxAttributes = GLuint(std::min(inputs, slots));
    GLint alignment = 0;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment > 0) storageAlignment = std::uint64_t(alignment);
    glGetIntegerv(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment > 0) texelAlignment = std::uint64_t(alignment);
    GLint storageBindings = 0;
    glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &storageBindings);
    countersBound = storageBindings >= GLint(kGlReadBufferBinding + kGlReadBufferSlots);
    glCreateBuffers(1, &counters);
    // Sized in steps of storageAlignment so that each slot can start at an offset the driver
    // accepts for binding; the alignment must be queried first. The contents start undefined, and
    // the flag permits later glNamedBufferSubData writes.
    glNamedBufferStorage(counters, GLsizeiptr(kGlCounterSlots * storageAlignment), nullptr, GL_DYNAMIC_STORAGE_BIT);
    MakeZeroTextures(*this);
    return true;
}

void GlPresented(GlDevice& gl) { ++gl.presents; }

}  // namespace d3d11shim::detail

namespace d3d11shim {
std::uint64_t GlJobs() {
    const std::shared_ptr<detail::GlDevice> gl = detail::ProcessGl();
    return gl ? gl->jobs.load() : 0;
}
}  // namespace d3d11shim

namespace d3d11shim::detail {

// Makes no GL call, so any thread may use it; the id only waits in m_gone until DropGonePrograms
// deletes the programs on the render thread.
void GlDevice::ForgetShader(std::uint64_t shader) {
    std::lock_guard<std::mutex> lock(m_goneLock);
    m_gone.push_back(shader);
    m_anyGone = true;
}

void GlDevice::DropGonePrograms() {
    // Spares the lock when nothing is waiting. An id added just after this test is picked up by
    // the next call.
    if (!m_anyGone) return;
    std::vector<std::uint64_t> gone;
    {
        std::lock_guard<std::mutex> lock(m_goneLock);
        gone.swap(m_gone);
        // Reset under the same lock as the swap; outside it, the reset could erase the mark of an
        // id pushed in between, leaving that id unnoticed until another came.
        m_anyGone = false;
    }
    std::sort(gone.begin(), gone.end());
    // An id of 0 in a program's key matches nothing, so an empty stage does not get a program
    // dropped.
    auto isGone = [&gone](std::uint64_t id) { return id && std::binary_search(gone.begin(), gone.end(), id); };
    for (auto it = programs.begin(); it != programs.end();) {
        if (std::none_of(std::begin(it->first.shaders), std::end(it->first.shaders), isGone)) {
            ++it;
            continue;
        }
        glDeleteProgram(it->second);
        it = programs.erase(it);
    }
    for (std::uint64_t id : gone) loggedPrograms.erase(id);
}

void GlDevice::Evict() {
    constexpr std::uint64_t kIdleDraws = 512;
    // Without presents a copy still goes after this many.
    constexpr std::uint64_t kIdleFrames = 2, kMostIdleDraws = 65536;
    // Each call counts as one draw, and only every 128th walks the maps.
    if (++draws % 128) return;
    const std::uint64_t frames = presents;
    auto drop = [this, frames](auto& copies, auto&& release) {
        for (auto it = copies.begin(); it != copies.end();) {
            const auto& c = it->second;
            // Take lastUse 1000 and lastFrame 10. At draw 1408 the copy stays, as 1512 is not yet
            // passed. At draw 1536 it stays while presents is at most 12, and goes at 13 unless
            // Holds keeps it.
            if (c.lastUse + kIdleDraws >= draws ||
                (c.lastFrame + kIdleFrames >= frames && c.lastUse + kMostIdleDraws >= draws) || Holds(c)) {
                ++it;
                continue;
            }
            // Released before the erase, which destroys the entry; erase then returns the next
            // iterator, so the walk goes on validly.
            release(it->second);
            it = copies.erase(it);
        }
    };
    drop(textures, [](Texture& t) { Release(t); });
    drop(buffers, [](Buffer& b) { Release(b); });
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
    // A failed start is remembered, so later calls return null at once instead of trying again.
    if (s_gl || s_glFailed) return s_gl;
    auto* gl = new (std::nothrow) GlDevice;
    if (!gl || !gl->Start()) {
        s_glFailed = true;  // told once, by Start
        delete gl;          // its thread ended with the failed start
        return nullptr;
    }
    // The empty deleter means that dropping the last reference frees nothing and does not stop the
    // thread.
    s_gl = std::shared_ptr<GlDevice>(gl, [](GlDevice*) {});  // lives until the process ends
    return s_gl;
}

// Unlike AcquireGl this starts nothing, so counting jobs or forgetting a shader does not bring up
// a driver.
std::shared_ptr<GlDevice> ProcessGl() {
    std::lock_guard<std::mutex> lock(s_glLock);
    return s_gl;
}

bool OnGlThread() { return t_renderThread; }

bool GlRenderer(std::string* name, bool* software) {
    const std::shared_ptr<GlDevice> gl = AcquireGl();
    if (!gl) return false;
    // Written by the render thread before its start returned.
    *name = gl->renderer;
    *software = gl->software;
    return true;
}

void GlForgetShader(std::uint64_t shader) {
    if (const std::shared_ptr<GlDevice> gl = ProcessGl()) gl->ForgetShader(shader);
}

void GlRun(GlDevice& gl, void (*fn)(void*), void* arg) {
    gl.Run([&] { fn(arg); });
}

// A nonzero reuse is stamped again and returned; zero makes a new query, which the caller gives
// back through GlReleaseQuery.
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
        // Asked first because reading GL_QUERY_RESULT too early would stall the render thread
        // until the GPU catches up. When it is not ready, *nanoseconds is left untouched.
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

}  // namespace d3d11shim::detail
