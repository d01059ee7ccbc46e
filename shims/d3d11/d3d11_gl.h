#pragma once
// The stand-in's OpenGL 4.5 back end, behind the contexts' draws.
//
// Threads: one render thread per GlDevice owns its EGL context; every GL
// call runs there. Callers hand it a job and wait, so the job may read the
// caller's context state and the resources' bytes, which nothing else
// changes meanwhile (a context belongs to one thread). A command list, and
// the immediate context's batch of commands (d3d11_context.h), is replayed
// whole as one job, its draws run there with no further trip.
//
// The resources' bytes are the truth: a draw uploads what it reads from
// them and writes its targets back into them, so clears, copies, maps,
// read-outs and CPU kernels see what the GPU drew.
#include <cstdint>
#include <memory>
#include <string>

#include "d3d11/d3d11.h"

namespace d3d11shim::detail {

struct PipelineState;
class GlDevice;

// The process's GL device, started by the first caller and kept to the
// end; null, after a log line, when EGL or OpenGL 4.5 cannot start.
std::shared_ptr<GlDevice> AcquireGl();
// The driver's renderer ("llvmpipe (LLVM 15.0.6, 256 bits)") and whether it
// is a software rasteriser, starting the GL device when it has not started;
// false where it cannot start.
bool GlRenderer(std::string* name, bool* software);
// The GL device of a device made on the GL back end; null otherwise.
GlDevice* GlOf(ID3D11Device* device);

// Whether the caller is the render thread.
bool OnGlThread();
// Runs every batching immediate context's recorded commands
// (d3d11_context.h): what a reader of bytes, records or object counts calls
// first. Nothing on the render thread, which is running them.
void DrainAll();
// Runs fn(arg) on the render thread (at once when called there) and
// returns when it is done.
void GlRun(GlDevice& gl, void (*fn)(void*), void* arg);

// A swap chain's present on the GL back end: what the last frames used
// keeps its GPU copy.
void GlPresented(GlDevice& gl);

// A shader going away: the programs made with it are given back on the
// render thread's next draw. Does nothing before the GL device starts.
void GlForgetShader(std::uint64_t shader);

// A draw as the contexts take it.
struct DrawCall {
    UINT count;  // vertices or indices
    UINT instances;
    UINT start;  // vertex or index
    int baseVertex;
    UINT startInstance;
    bool indexed;
};
// Runs a checked draw with the context's state; draws whose vertex program
// has no SPIR-V (or whose pixel program has none) write nothing and log
// once per program.
void GlDraw(GlDevice& gl, const PipelineState& state, const DrawCall& call);
// Runs a checked dispatch whose compute program carries SPIR-V: buffer
// views of the compute stage are its storage buffers, written back after.
void GlDispatch(GlDevice& gl, const PipelineState& state, UINT x, UINT y, UINT z);
// Filters the mips below a view's first on the GPU and writes them into the
// texture's bytes; false, with nothing written, where GL cannot (integer,
// depth, compressed and multisampled views), so the caller filters them.
bool GlGenerateMips(GlDevice& gl, ID3D11ShaderResourceView* view);
// Averages a multisampled subresource into a plain one on the GPU, in the
// format given (checked by the caller); false, with nothing done, where GL
// cannot (integer formats, more samples than the driver takes).
bool GlResolve(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src, UINT srcSubresource,
               DXGI_FORMAT format);

// Copies a box (null: all) of one subresource of a plain 2D texture into
// another at (x, y) on the GPU, where the source's texels were drawn there
// and not read back; false, with nothing done, otherwise (array,
// multisampled and compressed textures, bytes already on the CPU), so the
// caller copies the bytes.
bool GlCopy(GlDevice& gl, ID3D11Resource* dst, UINT dstSubresource, UINT x, UINT y, ID3D11Resource* src,
            UINT srcSubresource, const D3D11_BOX* box);

// Timestamps of the GPU's clock, in nanoseconds: a query taken after the
// commands run before it; its value once the GPU has passed it (false
// until then); and the query given back.
unsigned GlTimestamp(GlDevice& gl, unsigned reuse);
bool GlTimestampValue(GlDevice& gl, unsigned query, std::uint64_t* nanoseconds);
void GlReleaseQuery(GlDevice& gl, unsigned query);
inline constexpr std::uint64_t kGlTimestampFrequency = 1000000000;

}  // namespace d3d11shim::detail
