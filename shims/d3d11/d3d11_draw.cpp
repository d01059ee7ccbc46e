// The stand-in's input assembler, stage bindings, output merger, draws,
// dispatches, view clears and mip generation. Draws check what the debug
// layer checks and journal what they would have drawn with.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"
#include "d3d9perf/d3d9perf.h"
#include "tavik/core/log.h"

namespace d3d11shim {
namespace {

using detail::Assign;
using detail::BufferImpl;
using detail::ContextImpl;
using detail::PipelineState;
using detail::Ref;
using detail::RefArray;
using detail::TextureStorage;
using detail::ViewedResource;
using detail::ViewRecord;

// The draw journal keeps fixed-size records in a ring made once, and
// constant-buffer snapshots in a byte ring, so a steady stream of draws
// takes nothing more from the heap. Lists longer than a record holds are
// cut; snapshots overwritten by newer ones read as empty.
constexpr std::size_t kDrawJournalSize = 4096;
// Eight MiB, shared by the constant-buffer snapshots of the whole journal. Snapshot copies a
// buffer only up to a quarter of this, 2 MiB, so that a single large buffer cannot push out most
// of the older snapshots.
constexpr std::size_t kSnapshotBytes = 8u << 20;
// kMarkerChars counts the terminating zero, so 63 characters of a name are kept. The other limits
// size the lists inside StoredDraw; raising one grows each of the 4096 records that Journals::Next
// makes up front.
constexpr UINT kMaxMarkers = 4, kMarkerChars = 64, kMaxResources = 48, kMaxSamplers = 16, kMaxConstants = 16,
               kMaxUavs = 16, kMaxVertexBuffers = 16;

// Names a run of the byte ring instead of owning bytes; SnapshotBytes turns at and size back into
// data for as long as the ring still holds them. Size 0 means nothing was copied, and the entry
// then still tells which buffer sat in the slot.
struct StoredSnapshot {
    Stage stage;
    UINT slot;
    const void* buffer;
    std::uint64_t at;  // position in the byte ring, counted from the start
    UINT size;
};
// Only the first count items mean anything. Add drops an element silently once N are held: with
// kMaxResources at 48, the 49th resource view of a draw is not listed.
template <class T, UINT N>
struct FixedList {
    T items[N];
    UINT count = 0;
    void Add(const T& t) {
        if (count < N) items[count++] = t;
    }
};
// The fresh record's values but for the lists' items, which nothing reads
// past each list's count: emptying a slot does not rewrite its 2 KiB.
template <class T>
void ResetRecord(T& d) {
    // Made once and used as the source of the default values. A field added to StoredDraw but not
    // reset below would keep the value of an earlier draw that used the same ring slot.
    static const T fresh{};
    auto keepItems = [](auto& list) { list.count = 0; };
    d.call = fresh.call;
    std::memcpy(d.args, fresh.args, sizeof(d.args));
    d.deferred = fresh.deferred;
    std::memcpy(d.markers, fresh.markers, sizeof(d.markers));
    d.markerCount = fresh.markerCount;
    std::memcpy(d.shaders, fresh.shaders, sizeof(d.shaders));
    d.inputLayout = fresh.inputLayout;
    d.topology = fresh.topology;
    keepItems(d.vertexBuffers);
    d.indexBuffer = fresh.indexBuffer;
    keepItems(d.resources);
    keepItems(d.samplers);
    keepItems(d.unorderedAccess);
    keepItems(d.constants);
    std::memcpy(d.renderTargets, fresh.renderTargets, sizeof(d.renderTargets));
    d.depthStencil = fresh.depthStencil;
    d.blendState = fresh.blendState;
    d.depthStencilState = fresh.depthStencilState;
    d.stencilRef = fresh.stencilRef;
    d.rasterizerState = fresh.rasterizerState;
    d.viewports = fresh.viewports;
    d.scissors = fresh.scissors;
}
// ResetRecord (above) names every field.
struct StoredDraw {
    // Kept as a bare pointer until DrawJournal reads it, so the name must live as long as the
    // program; the draw and dispatch entry points pass string literals.
    const char* call = "";
    UINT args[5] = {};
    bool deferred = false;
    char markers[kMaxMarkers][kMarkerChars] = {};
    UINT markerCount = 0;
    // Like the other object pointers of a record, an address taken without a reference. It
    // identifies what was bound and may outlive the object, so compare it and do not follow it.
    const void* shaders[UINT(Stage::Count)] = {};
    const void* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    FixedList<BoundObject, kMaxVertexBuffers> vertexBuffers;
    const void* indexBuffer = nullptr;
    FixedList<BoundObject, kMaxResources> resources;
    FixedList<BoundObject, kMaxSamplers> samplers;
    FixedList<BoundObject, kMaxUavs> unorderedAccess;
    FixedList<StoredSnapshot, kMaxConstants> constants;
    const void* renderTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    const void* depthStencil = nullptr;
    const void* blendState = nullptr;
    const void* depthStencilState = nullptr;
    UINT stencilRef = 0;
    const void* rasterizerState = nullptr;
    UINT viewports = 0, scissors = 0;
};

// The lock guards the other members. Next, Snapshot and SnapshotBytes do not take it themselves:
// their callers hold it from before Next until the record is filled, since otherwise another
// thread could read a half-written record or advance the ring under it.
struct Journals {
    std::mutex lock;
    std::unique_ptr<StoredDraw[]> draws;  // made with the first record, kept
    std::size_t first = 0, count = 0;     // oldest record, records held
    std::unique_ptr<unsigned char[]> bytes;
    // Only grows; ClearDrawJournal leaves it alone. Modulo kSnapshotBytes it is the next position
    // in the ring, and its distance from a snapshot's at tells whether that snapshot has been
    // overwritten.
    std::uint64_t written = 0;  // snapshot bytes ever written
    std::map<std::string, Kernel> kernels;
    std::set<std::uint64_t> idlePrograms;  // compute shaders told to run nothing

    // The next slot, emptied; the oldest record goes when the ring is full.
    StoredDraw& Next() {
        // Both rings are made together, so Snapshot can write to bytes without a test: it needs a
        // StoredDraw, and records come from here.
        if (!draws) {
            draws.reset(new StoredDraw[kDrawJournalSize]);
            bytes.reset(new unsigned char[kSnapshotBytes]);
        }
        // Dropping the oldest record frees the slot the new one lands on. With first 0 and count
        // 4096, first becomes 1 and count 4095, and the record goes to slot (1 + 4095) % 4096 = 0.
        if (count == kDrawJournalSize) {
            first = (first + 1) % kDrawJournalSize;
            --count;
        }
        StoredDraw& d = draws[(first + count++) % kDrawJournalSize];
        ResetRecord(d);
        return d;
    }
    void Snapshot(StoredDraw& d, Stage stage, UINT slot, ID3D11Buffer* buffer);
    std::vector<unsigned char> SnapshotBytes(const StoredSnapshot& s) const {
        // A snapshot is gone as soon as its first byte has been overwritten. One taken at position
        // 0 is still whole when written is 8388608, the ring being exactly full, and reads as
        // empty from the next byte on.
        if (!s.size || s.at + kSnapshotBytes < written) return {};
        std::vector<unsigned char> out(s.size);
        // The modulo follows a snapshot that Snapshot split over the end of the ring.
        for (UINT i = 0; i < s.size; ++i) out[i] = bytes[(s.at + i) % kSnapshotBytes];
        return out;
    }
};

Journals& GetJournals() {
    static Journals* journals = new Journals;  // outlives contexts released at exit
    return *journals;
}

// The submitting thread's open names as a record keeps them, taken when
// the call is made (a deferred list runs on another thread).
struct Markers {
    char names[kMaxMarkers][kMarkerChars] = {};
    UINT count = 0;
};
// Asks for the names by index until the first null or until kMaxMarkers are taken, so a fifth open
// name is left out. The result is a plain value that a command's lambda can carry to another
// thread.
Markers TakeMarkers() {
    Markers m;
    // The name cut to kMarkerChars - 1 characters, as snprintf's "%s" would, without formatting per draw.
    for (const char* name; m.count < kMaxMarkers && (name = d3d9perf::MarkerName(m.count)); ++m.count) {
        const std::size_t n = strnlen(name, kMarkerChars - 1);
        std::memcpy(m.names[m.count], name, n);
        m.names[m.count][n] = '\0';
    }
    return m;
}
// One texel (or a byte mask over one), as a clear keeps it.
struct Texel {
    Texel() = default;
    // Takes a reference to exactly 16 bytes, so a shorter array does not compile and the copy
    // cannot read past its source.
    explicit Texel(const unsigned char (&from)[16]) { std::memcpy(bytes, from, sizeof(bytes)); }
    unsigned char bytes[16] = {};
};

void StoreMarkers(StoredDraw& d, const Markers& markers) {
    std::memcpy(d.markers, markers.names, sizeof(d.markers));
    d.markerCount = markers.count;
}

// Precondition: c is a ContextImpl. The cast checks nothing at run time.
ContextImpl& Impl(ID3D11DeviceContext* c) { return *static_cast<ContextImpl*>(c); }

void Report(ContextImpl& c, const std::string& text) { detail::Report(c.device, text); }

// The pattern of the setters below: the lambda holds its own reference, so the caller may release
// the object at once while the command waits in a recording. Run applies the lambda to a recording
// context's own state and stores it to run again on another context, so it must change c, not
// self.
template <class Shader>
void SetShader(ID3D11DeviceContext* self, const char* call, Stage stage, Shader* shader, UINT instances) {
    (void)detail::Call(call);
    // The stand-in's shaders have no class instances to hand over.
    if (instances != 0) {
        Report(Impl(self), std::string(call) + ": class instances are not supported");
        return;
    }
    Ref<IUnknown> held(shader);
    Impl(self).Run(true, [stage, held](ContextImpl& c) { Assign(c.state.shader[UINT(stage)], held.Get()); });
}

void SetSamplers(ID3D11DeviceContext* self, const char* call, Stage stage, UINT start, UINT count,
                 ID3D11SamplerState* const* samplers) {
    (void)detail::Call(call);
    // Written as a subtraction because start + count can wrap: start 14 with count 0xFFFFFFFE
    // would add up to 12 and pass. With 16 slots, start 14 allows at most 2, and start 16 is
    // accepted only with count 0. The first test keeps the subtraction from wrapping in turn.
    if (start > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || count > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - start) {
        Report(Impl(self), std::string(call) + ": slots out of range");
        return;
    }
    const RefArray<ID3D11SamplerState, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> held(count, samplers);
    Impl(self).Run(true, [stage, start, held](ContextImpl& c) {
        // A null entry, or a null array (which RefArray reads as count nulls), empties the slot.
        // Assign takes the new reference before it drops the old one, so binding the same object
        // again cannot destroy it.
        for (UINT i = 0; i < held.size(); ++i) Assign(c.state.sampler[UINT(stage)][start + i], held[i].Get());
    });
}

// Viewports or scissor rectangles: copied into the command, as many as a
// pipeline takes.
constexpr UINT kRects = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
// One body for both calls: counted and slots are pointers to the members of PipelineState to fill,
// which lets the lambda pick them out of whichever context it runs on.
template <class T>
void SetRects(ID3D11DeviceContext* self, const char* call, const char* refusal, UINT count, const T* items,
              UINT PipelineState::*counted, T (PipelineState::*slots)[kRects]) {
    (void)detail::Call(call);
    // A null array is fine with count 0, which leaves no viewports or rectangles set.
    if (count > kRects || (count && !items)) {
        Report(Impl(self), std::string(call) + ": " + refusal);
        return;
    }
    // A struct around the array lets the lambda carry the elements by value, since the caller's
    // array may be gone when the command runs. Elements from count on are never filled and never
    // read.
    struct Copy {
        T items[kRects];
    } v;
    std::copy(items, items + count, v.items);
    Impl(self).Run(true, [v, count, counted, slots](ContextImpl& c) {
        // Slots from count on keep their older values, so a reader must stop at the count.
        c.state.*counted = count;
        std::copy(v.items, v.items + count, c.state.*slots);
    });
}

// Width, height and sample count of the mip a target view writes.
struct TargetSize {
    UINT width = 0, height = 0, samples = 0;
    bool operator==(const TargetSize&) const = default;
};
// False for a null record and for views of something other than a texture, in which case out is
// left as it was.
bool SizeOf(IUnknown* view, TargetSize* out) {
    ViewRecord* record = detail::RecordOf(view);
    const TextureStorage* t = record ? detail::Storage(record->resource) : nullptr;
    if (!t) return false;
    // Each mip halves the size, rounded down but not below 1: a 640x360 texture seen at mip 3
    // counts as 80x45, and a 4x1 texture at mip 1 as 2x1. So a view of a large texture's lower mip
    // can go with a small texture's top level.
    const UINT mip = record->range.firstMip;
    *out = {std::max(1u, t->width >> mip), std::max(1u, t->height >> mip), t->samples};
    return true;
}

// Decides two things for a depth view: whether binding it evicts reads of the same resource
// (BindTargets) and whether a draw counts as a write to it (SubmitDraw). A null view gives false,
// so callers test for null themselves.
bool ReadOnlyDepth(ID3D11DepthStencilView* view) {
    if (!view) return false;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    view->GetDesc(&d);
    return (d.Flags & D3D11_DSV_READ_ONLY_DEPTH) != 0;
}

// The kit refuses targets of different sizes or sample counts.
bool TargetsAgree(ContextImpl& c, const char* call, UINT count, ID3D11RenderTargetView* const* views,
                  ID3D11DepthStencilView* depth) {
    TargetSize first, size;
    bool any = false;
    // Compares each view with the first one whose size is known. Null views and views without a
    // texture agree with anything and do not become the reference.
    auto check = [&](IUnknown* view) {
        if (!view || !SizeOf(view, &size)) return true;
        if (!any) {
            first = size;
            any = true;
            return true;
        }
        return size == first;
    };
    for (UINT i = 0; i < count; ++i)
        if (views && !check(views[i])) {
            Report(c, std::string(call) + ": render target " + std::to_string(i) +
                          " differs in size or sample count from the other targets");
            return false;
        }
    // Checked last, against the colour targets' common size; with no colour target it becomes the
    // reference itself and passes.
    if (!check(depth)) {
        Report(c, std::string(call) + ": the depth-stencil view differs in size or sample count from the targets");
        return false;
    }
    return true;
}

using TargetRefs = RefArray<ID3D11RenderTargetView, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT>;

void BindTargets(ContextImpl& c, const TargetRefs& held, const Ref<ID3D11DepthStencilView>& depth) {
    // Goes over all the slots, not just the given ones, so that targets left from an earlier call
    // with a larger count are unbound.
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        Assign<ID3D11RenderTargetView>(c.state.rtv[i], i < held.size() ? held[i].Get() : nullptr);
    Assign(c.state.dsv, depth.Get());
    // A depth view that is only read may stay bound as a shader resource at the same time, so it
    // evicts nothing. A writable one, like the colour targets below, removes its resource from the
    // read slots.
    if (depth.Get() && !ReadOnlyDepth(depth.Get())) detail::UnbindReadsOf(c.state, ViewedResource(depth.Get()));
    for (auto& v : held)
        if (v.Get()) detail::UnbindReadsOf(c.state, ViewedResource(v.Get()));
}

// ---------------------------------------------------------------------------
// Draw checks and the journal record.

void Journals::Snapshot(StoredDraw& d, Stage stage, UINT slot, ID3D11Buffer* buffer) {
    auto* b = static_cast<BufferImpl*>(buffer);
    // at is taken before written moves on. The size stays 0 when the buffer has no bytes or is too
    // large, and the entry is still added so that the binding shows in the journal.
    StoredSnapshot s{stage, slot, buffer, written, 0};
    if (b->bytes && b->desc.ByteWidth <= kSnapshotBytes / 4) {
        s.size = b->desc.ByteWidth;
        // Into the ring in at most two pieces: the tail, then from its start.
        const std::size_t at = std::size_t(written % kSnapshotBytes);
        // Near the end of the ring the copy splits: with at 8388600 and 32 bytes to store, tail is
        // 8 and the other 24 go to the start. When everything fits, the second copy has length 0.
        const std::size_t tail = std::min<std::size_t>(s.size, kSnapshotBytes - at);
        std::memcpy(bytes.get() + at, b->bytes.get(), tail);
        std::memcpy(bytes.get(), b->bytes.get() + tail, s.size - tail);
        written += s.size;
    }
    d.constants.Add(s);
}

// Lists what one stage has bound. The caller holds the journal's lock, because constant buffers
// are copied into the shared byte ring on the way.
void RecordStage(Journals& j, const PipelineState& s, UINT stage, StoredDraw& r) {
    const Stage st = Stage(stage);
    // srvEnd bounds the scan: slots from there on are known to be empty. A change that binds a
    // view without raising srvEnd would make it vanish from the journal.
    for (UINT i = 0; i < s.srvEnd[stage]; ++i)
        if (s.srv[stage][i]) r.resources.Add({st, i, s.srv[stage][i]});
    for (UINT i = 0; i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i)
        if (s.sampler[stage][i]) r.samplers.Add({st, i, s.sampler[stage][i]});
    for (UINT i = 0; i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++i)
        if (ID3D11Buffer* b = s.cb[stage][i]) j.Snapshot(r, st, i, b);
}

// Widened to 64 bits to match the range sums it is compared with.
std::uint64_t BufferSize(const ID3D11Buffer* b) { return static_cast<const BufferImpl*>(b)->desc.ByteWidth; }

// The draw (d3d11_gl.h) and the call's name.
struct DrawArgs : detail::DrawCall {
    // A command may run long after the call that made it, and the journal keeps this pointer too,
    // so it must be a string literal or live as long.
    const char* call;
};

// The highest vertex index an indexed draw reads; false with a message when
// the index range does not lie inside the index buffer.
bool IndexRange(ContextImpl& c, const DrawArgs& a, std::int64_t* lowest, std::int64_t* highest) {
    const PipelineState& s = c.state;
    if (!s.ib) {
        Report(c, std::string(a.call) + ": no index buffer bound");
        return false;
    }
    // Any other format, including the UNKNOWN of a context where none was set, gives 0 and ends in
    // the message below.
    const UINT size = s.ibFormat == DXGI_FORMAT_R16_UINT ? 2 : s.ibFormat == DXGI_FORMAT_R32_UINT ? 4 : 0;
    if (!size) {
        Report(c, std::string(a.call) + ": the index buffer format is neither R16_UINT nor R32_UINT");
        return false;
    }
    // Summed in 64 bits, as start + count can exceed 32. For example, offset 4, start 6 and count
    // 3 with 16-bit indices end at byte 4 + 9 * 2 = 22, so the buffer needs at least 22 bytes.
    const std::uint64_t end = std::uint64_t(s.ibOffset) + (std::uint64_t(a.start) + a.count) * size;
    if (end > BufferSize(s.ib)) {
        Report(c, std::string(a.call) + ": indices " + std::to_string(a.start) + ".." +
                      std::to_string(std::uint64_t(a.start) + a.count) + " run past the index buffer");
        return false;
    }
    const unsigned char* bytes = static_cast<BufferImpl*>(s.ib)->bytes.get();
    // With a count of 0 the loop does not run and these extremes are handed back; CheckDraw
    // returns for an empty draw before it uses them.
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (UINT i = 0; bytes && i < a.count; ++i) {
        const unsigned char* p = bytes + s.ibOffset + (std::uint64_t(a.start) + i) * size;
        std::uint32_t index = 0;
        if (size == 2) {
            // Copied out instead of read through a cast, since nothing here checks that the bound
            // offset is aligned for the index type.
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            index = v;
        } else {
            std::memcpy(&index, p, 4);
        }
        // The base may be negative, hence the signed 64-bit sum: index 2 with base -3 gives -1,
        // which CheckDraw refuses as a vertex below zero.
        lo = std::min<std::int64_t>(lo, std::int64_t(index) + a.baseVertex);
        hi = std::max<std::int64_t>(hi, std::int64_t(index) + a.baseVertex);
    }
    *lowest = lo;
    *highest = hi;
    return true;
}

// A call's name, made a string only for a message.
struct CallName {
    const char* text;
};
std::string operator+(CallName n, const char* rest) { return std::string(n.text) + rest; }

// What the debug layer checks before a draw; false after its message.
bool CheckDraw(ContextImpl& c, const DrawArgs& a) {
    const PipelineState& s = c.state;
    const CallName call{a.call};
    const Bytecode* vs = detail::ShaderCode(s.shader[UINT(Stage::Vertex)]);
    if (!vs) {
        Report(c, call + ": no vertex shader bound");
        return false;
    }
    if (s.topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) {
        Report(c, call + ": no primitive topology set");
        return false;
    }
    // The two tessellation stages are taken together: both or neither.
    const bool hull = s.shader[UINT(Stage::Hull)] != nullptr, domain = s.shader[UINT(Stage::Domain)] != nullptr;
    if (hull != domain) {
        Report(c, call + ": a hull shader needs a domain shader and the other way round");
        return false;
    }
    bool needsInputs = false;
    // Semantics that start with SV_, such as SV_VertexID, are supplied by the pipeline and not by
    // a buffer. A vertex shader with only those needs no layout and no vertex buffers, so the
    // checks on them are skipped. HLSL semantics ignore case, and so does the comparison.
    for (const SignatureElement& e : vs->inputs) needsInputs |= strncasecmp(e.semantic.c_str(), "SV_", 3) != 0;
    if (!needsInputs)
        return a.indexed ? [&] {
        // The vertex range is thrown away here; the call is made for its check that the indices
        // lie inside the index buffer.
        std::int64_t lo, hi;
        return IndexRange(c, a, &lo, &hi);
    }()
                                       : true;
    if (!s.layout) {
        Report(c, call + ": the vertex shader takes inputs but no input layout is bound");
        return false;
    }
    if (!detail::LayoutFeeds(s.layout, *vs)) {
        Report(c, call + ": the input layout does not match the vertex shader's input signature");
        return false;
    }
    // The first and last vertex of a plain draw, start 10 with count 3 giving 10 and 12. An
    // indexed draw replaces both with what its indices reach. Signed, so that a range below zero
    // can be seen.
    std::int64_t lowVertex = a.start, highVertex = std::int64_t(a.start) + a.count - 1;
    if (a.indexed && !IndexRange(c, a, &lowVertex, &highVertex)) return false;
    // Comes before the buffer checks because those rely on at least one vertex and one instance:
    // instances - 1 would wrap at 0, and highVertex would not name a vertex that is read.
    if (a.count == 0 || a.instances == 0) return true;  // reads no vertex
    if (lowVertex < 0) {
        Report(c, call + ": a vertex index below zero");
        return false;
    }
    // Covers the elements of the whole layout, not just those the vertex shader takes, so a slot
    // that the layout mentions needs a buffer even if the shader ignores it.
    for (const detail::LayoutElement& e : *detail::LayoutElements(s.layout)) {
        const detail::VertexBinding& b = s.vb[e.InputSlot];
        if (!b.buffer) {
            Report(c, call + ": input slot " + std::to_string(e.InputSlot) + " (" + e.SemanticName +
                          ") has no vertex buffer");
            return false;
        }
        std::uint64_t last = std::uint64_t(highVertex);
        // Instance data advances once per step rate, from startInstance: 5 instances from 2 with
        // rate 2 reach element 2 + 4 / 2 = 4. A rate of 0 keeps the whole draw on the first
        // element, and testing for it also avoids dividing by zero.
        if (e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA)
            last = a.startInstance +
                   (e.InstanceDataStepRate ? std::uint64_t(a.instances - 1) / e.InstanceDataStepRate : 0);
        // One past the last byte read. With offset 16, stride 20, last vertex 3 and an 8-byte
        // element at offset 12 the end is 16 + 60 + 12 + 8 = 96. A stride of 0 makes the vertices
        // share one element.
        const std::uint64_t end = std::uint64_t(b.offset) + last * b.stride + e.AlignedByteOffset + e.bytes;
        if (end > BufferSize(b.buffer)) {
            Report(c, call + ": input slot " + std::to_string(e.InputSlot) + " (" + e.SemanticName +
                          ") reads past its vertex buffer");
            return false;
        }
    }
    return true;
}

// Fills the record from the state of the context that runs the draw, after CheckDraw has passed.
// The caller holds the journal's lock and sets the call name, arguments and markers itself.
void GraphicsRecord(Journals& j, const PipelineState& s, StoredDraw& r) {
    for (UINT i = 0; i < detail::kStages; ++i) r.shaders[i] = s.shader[i];
    r.inputLayout = s.layout;
    r.topology = s.topology;
    for (UINT i = 0; i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i)
        if (s.vb[i].buffer) r.vertexBuffers.Add({Stage::Vertex, i, s.vb[i].buffer});
    r.indexBuffer = s.ib;
    // A stage without a shader is passed over, so bindings left there from earlier draws do not
    // appear in the record.
    for (UINT stage :
         {UINT(Stage::Vertex), UINT(Stage::Hull), UINT(Stage::Domain), UINT(Stage::Geometry), UINT(Stage::Pixel)})
        if (s.shader[stage]) RecordStage(j, s, stage, r);
    for (UINT i = 0; i < D3D11_1_UAV_SLOT_COUNT; ++i)
        if (s.omUav[i]) r.unorderedAccess.Add({Stage::Pixel, i, s.omUav[i]});
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) r.renderTargets[i] = s.rtv[i];
    r.depthStencil = s.dsv;
    r.blendState = s.blend;
    r.depthStencilState = s.depthState;
    r.stencilRef = s.stencilRef;
    r.rasterizerState = s.raster;
    r.viewports = s.viewports;
    r.scissors = s.scissors;
}

// Common path of the four draw calls: the markers and the deferred flag are taken now, on the
// caller's thread and from the caller's context, while the check, the journal entry and the
// drawing wait until the command runs with the state bound by then.
void SubmitDraw(ID3D11DeviceContext* self, const DrawArgs& a, const UINT (&args)[5]) {
    (void)detail::Call(a.call);
    ContextImpl& me = Impl(self);
    // Captured because the command may run on another context, whose own flag would no longer tell
    // that the draw came from a deferred one.
    const bool deferred = me.deferred;
    const Markers markers = TakeMarkers();
    UINT copy[5];
    std::memcpy(copy, args, sizeof(copy));
    me.Run(true, [a, deferred, markers, copy](ContextImpl& c) {
        // Run first calls this on the recording context, where a draw changes no state and must do
        // nothing; otherwise it would be journalled and drawn twice. A draw that fails its check
        // leaves no record and no write count.
        if (c.recording || !CheckDraw(c, a)) return;
        {
            Journals& j = GetJournals();
            std::lock_guard<std::mutex> lock(j.lock);
            // The record belongs to the ring and is only valid under the lock, which is dropped
            // before the GL work so that other threads can reach the journal meanwhile.
            StoredDraw& r = j.Next();
            GraphicsRecord(j, c.state, r);
            r.call = a.call;
            std::memcpy(r.args, copy, sizeof(copy));
            r.deferred = deferred;
            StoreMarkers(r, markers);
        }
        // A draw of no vertices or no instances is journalled but not handed to the GL back end.
        if (detail::GlDevice* gl = detail::GlOf(c.device); gl && a.count && a.instances)
            detail::GlDraw(*gl, c.state, a);
        // Counts a write for each bound output, whether or not a pixel lands in it;
        // WriteGeneration reports these counts. A read-only depth view is left out.
        for (auto* v : c.state.rtv)
            if (v) detail::CountWrite(ViewedResource(v));
        if (c.state.dsv && !ReadOnlyDepth(c.state.dsv)) detail::CountWrite(ViewedResource(c.state.dsv));
        for (auto* v : c.state.omUav)
            if (v) detail::CountWrite(ViewedResource(v));
    });
}

// ---------------------------------------------------------------------------
// Dispatch.

void RunDispatch(ContextImpl& c, const char* call, UINT x, UINT y, UINT z, bool deferred, const Markers& markers) {
    const PipelineState& s = c.state;
    const Bytecode* cs = detail::ShaderCode(s.shader[UINT(Stage::Compute)]);
    if (!cs) {
        Report(c, std::string(call) + ": no compute shader bound");
        return;
    }
    constexpr UINT kMax = D3D11_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION;
    if (x > kMax || y > kMax || z > kMax) {
        Report(c, std::string(call) + ": more than 65535 thread groups in a dimension");
        return;
    }
    // Returns before the journal, the write counts and the warning, so an empty dispatch leaves no
    // trace.
    if (!x || !y || !z) return;  // no group runs
    // Copied under the lock and called outside it. The kernel may itself call functions that take
    // this lock, which is not recursive, and the copy stays valid if RegisterKernel replaces the
    // entry meanwhile.
    Kernel kernel;
    {
        Journals& j = GetJournals();
        std::lock_guard<std::mutex> lock(j.lock);
        if (!cs->kernel.empty())
            if (auto it = j.kernels.find(cs->kernel); it != j.kernels.end()) kernel = it->second;
        // Neither back end can run it: told once per program.
        const IUnknown* shader = s.shader[UINT(Stage::Compute)];
        // insert().second is true only the first time an id is added, which limits the warning to
        // one per program. It stands last in the condition so that a program with a kernel or
        // SPIR-V is not marked as idle.
        if (!kernel && cs->spirv.empty() && j.idlePrograms.insert(detail::ShaderId(shader)).second)
            tqLogWarn("D3D11", "The compute program %s has no SPIR-V and no CPU kernel%s%s: its dispatches run nothing",
                      detail::ProgramName(shader).c_str(), cs->kernel.empty() ? "" : " registered as ",
                      cs->kernel.c_str());
    }
    // A registered CPU kernel goes before the GL back end, so registering one overrides a program
    // that also has SPIR-V.
    if (kernel)
        kernel(KernelView{&c, s.uav, s.srv[UINT(Stage::Compute)], s.cb[UINT(Stage::Compute)]}, x, y, z);
    else if (detail::GlDevice* gl = detail::GlOf(c.device); gl && !cs->spirv.empty())
        detail::GlDispatch(*gl, s, x, y, z);
    // Counted even when neither path could run the program.
    for (auto* v : s.uav)
        if (v) detail::CountWrite(ViewedResource(v));
    // Journalled after the kernel, which may call the stand-in, outside the lock.
    Journals& j = GetJournals();
    std::lock_guard<std::mutex> lock(j.lock);
    // The record reads the state again at this point, so the constant-buffer snapshots show the
    // bytes as they are after the kernel has returned.
    StoredDraw& r = j.Next();
    r.call = call;
    r.args[0] = x, r.args[1] = y, r.args[2] = z;
    r.deferred = deferred;
    StoreMarkers(r, markers);
    r.shaders[UINT(Stage::Compute)] = s.shader[UINT(Stage::Compute)];
    RecordStage(j, s, UINT(Stage::Compute), r);
    for (UINT i = 0; i < D3D11_1_UAV_SLOT_COUNT; ++i)
        if (s.uav[i]) r.unorderedAccess.Add({Stage::Compute, i, s.uav[i]});
}

// ---------------------------------------------------------------------------
// Clears.

// Writes each of a texel's channels from the low bits of values; false
// for layouts the stand-in cannot pack.
bool EncodeUint(DXGI_FORMAT format, const UINT values[4], unsigned char texel[16]) {
    // The texel is zeroed before the first refusal, so callers can copy all 16 bytes whatever the
    // result.
    const FormatInfo* f = FindFormat(format);
    std::memset(texel, 0, 16);
    if (!f || (f->flags & (kCompressed | kDepth | kTypeless))) return false;
    auto put = [texel](std::uint32_t v) { std::memcpy(texel, &v, 4); };
    if (format == DXGI_FORMAT_R10G10B10A2_UNORM || format == DXGI_FORMAT_R10G10B10A2_UINT) {
        // Red sits in the lowest bits, and values too large for their channel lose their high
        // bits. {1, 2, 3, 1} packs to 1 | 0x800 | 0x300000 | 0x40000000 = 0x40300801.
        put((values[0] & 0x3FF) | (values[1] & 0x3FF) << 10 | (values[2] & 0x3FF) << 20 | (values[3] & 3) << 30);
        return true;
    }
    if (format == DXGI_FORMAT_R11G11B10_FLOAT) {
        // The three values are taken as raw bit patterns of 11, 11 and 10 bits; no conversion to
        // float takes place.
        put((values[0] & 0x7FF) | (values[1] & 0x7FF) << 11 | (values[2] & 0x3FF) << 22);
        return true;
    }
    // What remains must split into equal channels of whole bytes; the packed layouts with unequal
    // channels were handled above or are refused.
    if (f->channels == 0 || f->bits % f->channels) return false;
    const UINT bits = f->bits / f->channels;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    const bool bgr = std::strstr(f->name, "_B8G8R8") != nullptr;
    for (UINT i = 0; i < f->channels; ++i) {
        // Swaps the first and third channel for BGR layouts, so that values stay in red, green,
        // blue, alpha order: byte 0 takes values[2], byte 2 takes values[0], while green and alpha
        // keep their places.
        const UINT from = bgr && i != 1 && i != 3 ? 2 - i : i;
        const std::uint32_t v = values[from];
        std::memcpy(texel + i * bits / 8, &v, bits / 8);  // little-endian: the low bits
    }
    return true;
}

// The bytes a buffer view covers and one element's size.
bool BufferRange(ID3D11UnorderedAccessView* view, unsigned char** bytes, std::uint64_t* size, UINT* element,
                 bool* untyped) {
    // Gives a pointer to the start of the view's range inside the buffer. On false some of the
    // outputs may be unset, so callers must not read them.
    auto* impl = static_cast<detail::UnorderedAccessViewImpl*>(view);
    auto* b = dynamic_cast<BufferImpl*>(impl->resource);
    std::uint64_t first = 0;
    if (!b || !b->bytes || !detail::BufferViewRange(view, &first, size, element)) return false;
    const D3D11_UNORDERED_ACCESS_VIEW_DESC& d = impl->desc;
    *untyped = d.Format == DXGI_FORMAT_UNKNOWN || (d.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW);
    *bytes = b->bytes.get() + first;
    // Touch comes before the pointer is used, since the caller is about to write through it.
    b->Touch();
    return true;
}

// A UAV clear when it runs: typed views take the texel, untyped buffer
// views take word (null: refused).
void ClearUav(ContextImpl& c, const char* call, ID3D11UnorderedAccessView* view, const unsigned char* texel,
              bool encoded, const std::uint32_t* word) {
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    view->GetDesc(&d);
    if (d.ViewDimension == D3D11_UAV_DIMENSION_BUFFER) {
        unsigned char* bytes;
        std::uint64_t size;
        UINT element;
        bool untyped;
        if (!BufferRange(view, &bytes, &size, &element, &untyped)) return;
        // Raw and structured views have no texel format, so they depend on word and ignore
        // encoded; typed views do the reverse. That is why an integer clear of a structured buffer
        // works although EncodeUint refuses its format, and a float clear, which passes no word,
        // is refused.
        if (untyped ? !word : !encoded) {
            Report(c, std::string(call) + ": the view's format cannot take this clear");
            return;
        }
        if (untyped)
            for (std::uint64_t at = 0; at + 4 <= size; at += 4) std::memcpy(bytes + at, word, 4);
        else
            for (std::uint64_t at = 0; at + element <= size; at += element) std::memcpy(bytes + at, texel, element);
    } else {
        if (!encoded) {
            Report(c, std::string(call) + ": the view's format cannot take this clear");
            return;
        }
        ClearView(view, texel, 16);
    }
    // Reached only when the clear took place; the refusals above return without counting a write.
    detail::CountWrite(ViewedResource(view));
}

// Bytes of a depth texel that hold depth (mask bit set) and stencil.
void DepthStencilBytes(DXGI_FORMAT format, bool* depthByte, bool* stencilByte) {
    // A format not listed below leaves both masks empty. Bytes in neither mask are padding and are
    // not counted as something a partial clear must preserve.
    for (int i = 0; i < 16; ++i) depthByte[i] = stencilByte[i] = false;
    switch (format) {
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            // The 24 depth bits fill the three low bytes of the little-endian texel and stencil
            // the top one.
            depthByte[0] = depthByte[1] = depthByte[2] = true;
            stencilByte[3] = true;
            break;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            for (int i = 0; i < 4; ++i) depthByte[i] = true;
            // Bytes 5 to 7 are unused and stay out of both masks, so clearing depth and stencil
            // together still counts as a full clear.
            stencilByte[4] = true;
            break;
        case DXGI_FORMAT_D32_FLOAT:
            for (int i = 0; i < 4; ++i) depthByte[i] = true;
            break;
        case DXGI_FORMAT_D16_UNORM:
            depthByte[0] = depthByte[1] = true;
            break;
        default:
            break;
    }
}

// Every texel of every subresource the view covers, made real bytes.
template <class Fn>
bool ForEachTexel(ID3D11View* view, Fn&& fn) {
    // A cast across the class hierarchy: ViewRecord is another base of the view's implementation
    // class, and a view without one gives null and ends in false.
    auto* record = dynamic_cast<ViewRecord*>(view);
    TextureStorage* t = record ? detail::Texels(record->resource) : nullptr;
    if (!t) return false;
    const UINT n = t->info->blockBytes;
    const detail::ViewRange& r = record->range;
    for (UINT mip = r.firstMip; mip < r.firstMip + r.mips; ++mip)
        for (UINT slice = r.firstSlice; slice < r.firstSlice + r.slices; ++slice)
            for (UINT sample = 0; sample < t->samples; ++sample) {
                const std::uint64_t size = t->MipBytes(mip);
                // Turns a region that may only be stored as one clear value into a full array of
                // texels, so that single bytes can be changed. Null ends the walk with false,
                // after earlier regions may already have been changed.
                unsigned char* bytes = t->At(mip, slice, sample).Materialise(size, n);
                if (!bytes) return false;
                for (std::uint64_t at = 0; at + n <= size; at += n) fn(bytes + at);
            }
    return true;
}

// ---------------------------------------------------------------------------
// Mip generation.

void BoxFilter(ContextImpl& c, ID3D11ShaderResourceView* view) {
    auto* record = dynamic_cast<ViewRecord*>(static_cast<IUnknown*>(view));
    TextureStorage* t = record ? detail::Storage(record->resource) : nullptr;
    if (!t) {
        Report(c, "GenerateMips: the view is not of a texture");
        return;
    }
    // Both binds and the misc flag have to be present, as Direct3D demands of a resource whose
    // mips are generated.
    const UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (!(t->miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) || (t->bindFlags & needed) != needed) {
        Report(c,
               "GenerateMips: the resource was not created with D3D11_RESOURCE_MISC_GENERATE_MIPS and render-target "
               "and shader-resource binds");
        return;
    }
    // The view's format says how texels filter: the resource's may be typeless.
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    view->GetDesc(&d);
    const FormatInfo* viewFormat = FindFormat(d.Format);
    // The view's format is used only if its texels are as large as the stored ones; otherwise the
    // steps through the bytes would not match the texture, so the resource's own format serves.
    const FormatInfo& f = viewFormat && viewFormat->blockBytes == t->info->blockBytes ? *viewFormat : *t->info;
    const detail::Channel channel = detail::ChannelOf(f);
    if (channel == detail::Channel::None) {
        Report(c, std::string("GenerateMips: the stand-in cannot filter ") + f.name);
        return;
    }
    // width is the size of one channel in bytes: a four-byte texel with four channels gives 1, and
    // with two channels 2.
    const UINT n = f.blockBytes, channels = f.channels, width = n / channels;
    const detail::ViewRange& r = record->range;
    // On the GL back end the driver filters what was drawn; a cleared level
    // filters below without a texel walked, as cheap here as anywhere.
    if (detail::GlDevice* gl = detail::GlOf(c.device)) {
        // Only the first level of each slice is looked at, since the others are about to be
        // overwritten. One slice with something other than a clear sends the whole view to the
        // driver; if GlGenerateMips returns false, the filter below does the work.
        bool drawn = false;
        for (UINT slice = r.firstSlice; slice < r.firstSlice + r.slices; ++slice) {
            const detail::Region& first = t->At(r.firstMip, slice, 0);
            drawn |= r.mips > 1 && (first.onGpu || first.kind != RegionKind::Cleared);
        }
        if (drawn && detail::GlGenerateMips(*gl, view)) {
            detail::CountWrite(record->resource);
            return;
        }
    }
    // Has to come before any texel is read: the newest contents may still be on the GPU, as onGpu
    // above shows.
    detail::SyncBytes(*t);
    for (UINT slice = r.firstSlice; slice < r.firstSlice + r.slices; ++slice) {
        // Each level is made from the one before it, so the mips must go upwards. The first one is
        // the source and is not changed.
        for (UINT mip = r.firstMip + 1; mip < r.firstMip + r.mips; ++mip) {
            std::uint64_t srcRow, dstRow;
            UINT srcRows, srcDepth, dstRows, dstDepth;
            t->Layout(mip - 1, &srcRow, &srcRows, &srcDepth);
            t->Layout(mip, &dstRow, &dstRows, &dstDepth);
            detail::Region& from = t->At(mip - 1, slice, 0);
            // The result is marked as cleared too, so the next level takes this path again and a
            // cleared slice is finished without allocating texels. The size test makes sure the
            // channels cover the whole texel, leaving no byte uncopied.
            if (from.kind == RegionKind::Cleared && channels * width == n) {
                // Every texel's taps hold one value, and their sum over their
                // count gives it back exactly: the level is that texel, as the
                // filter below would write it, with no bytes to walk.
                detail::Region& to = t->At(mip, slice, 0);
                to.Touch();
                for (UINT k = 0; k < channels; ++k)
                    detail::WriteChannel(to.value + k * width, channel, detail::ReadChannel(from.value + k * width, channel));
                to.kind = RegionKind::Cleared;
                continue;
            }
            const unsigned char* src = t->At(mip - 1, slice, 0).Materialise(t->MipBytes(mip - 1), n);
            unsigned char* dst = t->At(mip, slice, 0).Materialise(t->MipBytes(mip), n);
            if (!src || !dst) return;
            // Layout gives bytes per row; divided by the texel size this is the width in texels.
            const UINT srcW = UINT(srcRow / n), dstW = UINT(dstRow / n);
            for (UINT z = 0; z < dstDepth; ++z)
                for (UINT y = 0; y < dstRows; ++y)
                    for (UINT x = 0; x < dstW; ++x)
                        for (UINT k = 0; k < channels; ++k) {
                            // Up to eight taps, two along each axis. An axis of length 1 gives one
                            // tap, so going from 4x1 to 2x1 averages two texels; dividing by the
                            // number of taps and not by eight keeps the brightness right.
                            double sum = 0;
                            int taps = 0;
                            // An odd source edge folds its last texel in.
                            for (UINT sz = 2 * z; sz < std::min(2 * z + 2, srcDepth); ++sz)
                                for (UINT sy = 2 * y; sy < std::min(2 * y + 2, srcRows); ++sy)
                                    for (UINT sx = 2 * x; sx < std::min(2 * x + 2, srcW); ++sx, ++taps)
                                        sum += detail::ReadChannel(
                                            src + (sz * srcRows + sy) * srcRow + std::uint64_t(sx) * n + k * width,
                                            channel);
                            if (taps)
                                detail::WriteChannel(
                                    dst + (z * dstRows + y) * dstRow + std::uint64_t(x) * n + k * width, channel,
                                    sum / taps);
                        }
        }
    }
    detail::CountWrite(record->resource);
}

}  // namespace

namespace detail {
// The outputs are written even when the range turns out to lie outside the buffer, so only a true
// result makes them usable. In a buffer of stride 16, first element 4 and 8 elements give first 64
// and size 128, which needs at least 192 bytes.
bool BufferViewRange(ID3D11UnorderedAccessView* view, std::uint64_t* first, std::uint64_t* size, UINT* element) {
    auto* impl = static_cast<UnorderedAccessViewImpl*>(view);
    auto* b = dynamic_cast<BufferImpl*>(impl->resource);
    if (!b) return false;
    const D3D11_UNORDERED_ACCESS_VIEW_DESC& d = impl->desc;
    const FormatInfo* f = FindFormat(d.Format);
    *element = d.Format == DXGI_FORMAT_UNKNOWN                ? b->desc.StructureByteStride
               : (d.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) ? 4
               : f                                            ? f->blockBytes
                                                              : 0;
    *first = std::uint64_t(d.Buffer.FirstElement) * *element;
    *size = std::uint64_t(d.Buffer.NumElements) * *element;
    // An element size of 0, from an unknown format or a buffer without a stride, is refused here;
    // otherwise the callers' loops that advance by element would not end.
    return *element && *first + *size <= b->desc.ByteWidth;
}

void CountWrite(ID3D11Resource* resource) {
    if (BufferImpl* b = BufferOf(resource))
        ++b->writes.n;
    else if (TextureStorage* t = Storage(resource))
        ++t->writes.n;
}
}  // namespace detail

std::vector<DrawRecord> DrawJournal() {
    // Must come before the lock is taken: the drained draws and dispatches take it themselves to
    // add their records, so waiting for them while holding it would deadlock.
    detail::DrainAll();
    Journals& j = GetJournals();
    std::lock_guard<std::mutex> lock(j.lock);
    std::vector<DrawRecord> out(j.count);
    for (std::size_t n = 0; n < j.count; ++n) {
        // Counting from first gives the records oldest first, also after the ring has wrapped.
        const StoredDraw& d = j.draws[(j.first + n) % kDrawJournalSize];
        DrawRecord& r = out[n];
        r.call = d.call;
        std::memcpy(r.args, d.args, sizeof(r.args));
        r.deferred = d.deferred;
        for (UINT m = 0; m < d.markerCount; ++m) r.markers.emplace_back(d.markers[m]);
        std::memcpy(r.shaders, d.shaders, sizeof(r.shaders));
        r.inputLayout = d.inputLayout;
        r.topology = d.topology;
        r.vertexBuffers.assign(d.vertexBuffers.items, d.vertexBuffers.items + d.vertexBuffers.count);
        r.indexBuffer = d.indexBuffer;
        r.resources.assign(d.resources.items, d.resources.items + d.resources.count);
        r.samplers.assign(d.samplers.items, d.samplers.items + d.samplers.count);
        r.unorderedAccess.assign(d.unorderedAccess.items, d.unorderedAccess.items + d.unorderedAccess.count);
        for (UINT c = 0; c < d.constants.count; ++c) {
            const StoredSnapshot& s = d.constants.items[c];
            // The bytes are copied out now, under the lock. A snapshot that newer ones have
            // overwritten comes back empty, while its stage, slot and buffer are still reported.
            r.constants.push_back({s.stage, s.slot, s.buffer, j.SnapshotBytes(s)});
        }
        std::memcpy(r.renderTargets, d.renderTargets, sizeof(r.renderTargets));
        r.depthStencil = d.depthStencil;
        r.blendState = d.blendState;
        r.depthStencilState = d.depthStencilState;
        r.stencilRef = d.stencilRef;
        r.rasterizerState = d.rasterizerState;
        r.viewports = d.viewports;
        r.scissors = d.scissors;
    }
    return out;
}

void ClearDrawJournal() {
    // Commands recorded before this call run first and are cleared with the rest; without the
    // drain their records would turn up in the journal afterwards.
    detail::DrainAll();
    Journals& j = GetJournals();
    std::lock_guard<std::mutex> lock(j.lock);
    // Registered kernels and the set of programs already warned about are kept as well.
    j.first = j.count = 0;  // the ring stays
}

void RegisterKernel(const std::string& name, Kernel kernel) {
    Journals& j = GetJournals();
    std::lock_guard<std::mutex> lock(j.lock);
    // An empty kernel removes the name. Dispatches look their kernel up when they run, so recorded
    // ones that have not run yet see the change too.
    if (kernel)
        j.kernels[name] = std::move(kernel);
    else
        j.kernels.erase(name);
}

unsigned char* ViewBufferBytes(IUnknown* view, std::size_t* size) {
    // Runs the recorded commands first, so that the caller sees the bytes they write.
    detail::DrainAll();
    auto* record = dynamic_cast<ViewRecord*>(view);
    auto* b = record ? dynamic_cast<BufferImpl*>(record->resource) : nullptr;
    if (!b || !b->bytes) return nullptr;
    // Stays 0 for a view that is neither unordered-access nor shader-resource, which then yields
    // the buffer from its start.
    UINT first = 0;
    if (auto* u = dynamic_cast<detail::UnorderedAccessViewImpl*>(view)) {
        first = u->desc.Buffer.FirstElement;
        const FormatInfo* f = FindFormat(u->desc.Format);
        const UINT element = u->desc.Format == DXGI_FORMAT_UNKNOWN                ? b->desc.StructureByteStride
                             : (u->desc.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) ? 4
                             : f                                                  ? f->blockBytes
                                                                                  : 0;
        first *= element;
    } else if (auto* s = dynamic_cast<detail::ShaderResourceViewImpl*>(view)) {
        const FormatInfo* f = FindFormat(s->desc.Format);
        const bool raw = s->desc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX &&
                         (s->desc.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW);
        const UINT element = s->desc.Format == DXGI_FORMAT_UNKNOWN ? b->desc.StructureByteStride
                             : raw                                 ? 4
                             : f                                   ? f->blockBytes
                                                                   : 0;
        first = s->desc.Buffer.FirstElement * element;
    }
    // A view starting exactly at the end passes and gives size 0. The size reaches to the end of
    // the buffer, not to the end of the view's own elements.
    if (first > b->desc.ByteWidth) return nullptr;
    if (size) *size = b->desc.ByteWidth - first;
    b->Touch();  // the caller may write through it
    return b->bytes.get() + first;
}

// A number to compare with an earlier one: a changed value means that writes were counted in
// between. Recorded commands are run first so that their writes are included; a resource that is
// neither buffer nor texture gives 0.
std::uint64_t WriteGeneration(const ID3D11Resource* resource) {
    detail::DrainAll();
    if (const BufferImpl* b = detail::BufferOf(resource)) return b->writes.n.load();
    const TextureStorage* t = detail::Storage(resource);
    return t ? t->writes.n.load() : 0;
}

}  // namespace d3d11shim

using d3d11shim::Stage;
using d3d11shim::detail::Assign;
using d3d11shim::detail::ContextImpl;
using d3d11shim::detail::PipelineState;
using d3d11shim::detail::Ref;
using d3d11shim::detail::RefArray;

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout* layout) {
    (void)d3d11shim::detail::Call("IASetInputLayout");
    Ref<ID3D11InputLayout> held(layout);
    d3d11shim::Impl(this).Run(true, [held](ContextImpl& c) { Assign(c.state.layout, held.Get()); });
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    (void)d3d11shim::detail::Call("IASetPrimitiveTopology");
    d3d11shim::Impl(this).Run(true, [topology](ContextImpl& c) { c.state.topology = topology; });
}

void ID3D11DeviceContext::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                             const UINT* offsets) {
    (void)d3d11shim::detail::Call("IASetVertexBuffers");
    // The same form as in SetSamplers: subtracting avoids the wrap that start + count could have.
    if (start > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
        count > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - start) {
        d3d11shim::Report(d3d11shim::Impl(this), "IASetVertexBuffers: slots out of range");
        return;
    }
    const RefArray<ID3D11Buffer, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> held(count, buffers);
    struct Layout {
        UINT stride[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT], offset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    } l;
    // Copies the numbers now, as the caller's arrays need not outlive the call. A missing array
    // counts as zeros, and entries from count on stay unset because the lambda stops at
    // held.size(), which equals count after the check above.
    for (UINT i = 0; i < count; ++i) {
        l.stride[i] = strides ? strides[i] : 0;
        l.offset[i] = offsets ? offsets[i] : 0;
    }
    d3d11shim::Impl(this).Run(true, [start, held, l](ContextImpl& c) {
        for (UINT i = 0; i < held.size(); ++i) {
            auto& b = c.state.vb[start + i];
            Assign(b.buffer, held[i].Get());
            b.stride = l.stride[i];
            b.offset = l.offset[i];
        }
    });
}

void ID3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
    (void)d3d11shim::detail::Call("IASetIndexBuffer");
    Ref<ID3D11Buffer> held(buffer);
    d3d11shim::Impl(this).Run(true, [held, format, offset](ContextImpl& c) {
        Assign(c.state.ib, held.Get());
        c.state.ibFormat = format;
        c.state.ibOffset = offset;
    });
}

// The class-instance array has no name here or in the other stage setters because SetShader
// refuses a call that brings any instances.
void ID3D11DeviceContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "VSSetShader", Stage::Vertex, shader, count);
}
void ID3D11DeviceContext::HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "HSSetShader", Stage::Hull, shader, count);
}
void ID3D11DeviceContext::DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "DSSetShader", Stage::Domain, shader, count);
}
void ID3D11DeviceContext::GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "GSSetShader", Stage::Geometry, shader, count);
}
void ID3D11DeviceContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "PSSetShader", Stage::Pixel, shader, count);
}
void ID3D11DeviceContext::CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT count) {
    d3d11shim::SetShader(this, "CSSetShader", Stage::Compute, shader, count);
}

void ID3D11DeviceContext::HSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, UINT(Stage::Hull), start, count, views);
}
void ID3D11DeviceContext::DSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, UINT(Stage::Domain), start, count, views);
}
void ID3D11DeviceContext::GSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, UINT(Stage::Geometry), start, count, views);
}
void ID3D11DeviceContext::HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, UINT(Stage::Hull), start, count, buffers);
}
void ID3D11DeviceContext::DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, UINT(Stage::Domain), start, count, buffers);
}
void ID3D11DeviceContext::GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, UINT(Stage::Geometry), start, count, buffers);
}

void ID3D11DeviceContext::VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "VSSetSamplers", Stage::Vertex, start, count, samplers);
}
void ID3D11DeviceContext::HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "HSSetSamplers", Stage::Hull, start, count, samplers);
}
void ID3D11DeviceContext::DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "DSSetSamplers", Stage::Domain, start, count, samplers);
}
void ID3D11DeviceContext::GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "GSSetSamplers", Stage::Geometry, start, count, samplers);
}
void ID3D11DeviceContext::PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "PSSetSamplers", Stage::Pixel, start, count, samplers);
}
void ID3D11DeviceContext::CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    d3d11shim::SetSamplers(this, "CSSetSamplers", Stage::Compute, start, count, samplers);
}

void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask) {
    (void)d3d11shim::detail::Call("OMSetBlendState");
    Ref<ID3D11BlendState> held(state);
    // A null factor means all ones, the same values a fresh PipelineState starts with.
    float f[4] = {1, 1, 1, 1};
    if (factor) std::memcpy(f, factor, sizeof(f));
    d3d11shim::Impl(this).Run(true, [held, f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], sampleMask](ContextImpl& c) {
        Assign(c.state.blend, held.Get());
        c.state.blendFactor[0] = f0, c.state.blendFactor[1] = f1, c.state.blendFactor[2] = f2,
        c.state.blendFactor[3] = f3;
        c.state.sampleMask = sampleMask;
    });
}

void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
    (void)d3d11shim::detail::Call("OMSetDepthStencilState");
    Ref<ID3D11DepthStencilState> held(state);
    d3d11shim::Impl(this).Run(true, [held, stencilRef](ContextImpl& c) {
        Assign(c.state.depthState, held.Get());
        c.state.stencilRef = stencilRef;
    });
}

void ID3D11DeviceContext::RSSetState(ID3D11RasterizerState* state) {
    (void)d3d11shim::detail::Call("RSSetState");
    Ref<ID3D11RasterizerState> held(state);
    d3d11shim::Impl(this).Run(true, [held](ContextImpl& c) { Assign(c.state.raster, held.Get()); });
}

void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
    d3d11shim::SetRects(this, "RSSetViewports", "too many viewports", count, viewports, &PipelineState::viewports,
                        &PipelineState::viewport);
}

void ID3D11DeviceContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
    d3d11shim::SetRects(this, "RSSetScissorRects", "too many rectangles", count, rects, &PipelineState::scissors,
                        &PipelineState::scissor);
}

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                             ID3D11DepthStencilView* depth) {
    (void)d3d11shim::detail::Call("OMSetRenderTargets");
    ContextImpl& me = d3d11shim::Impl(this);
    if (count > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT) {
        d3d11shim::Report(me, "OMSetRenderTargets: too many render targets");
        return;
    }
    // Checked before anything is recorded, so a refused call leaves the earlier targets bound.
    if (!d3d11shim::TargetsAgree(me, "OMSetRenderTargets", count, views, depth)) return;
    const d3d11shim::TargetRefs held(count, views);
    const Ref<ID3D11DepthStencilView> heldDepth(depth);
    me.Run(true, [held, heldDepth](ContextImpl& c) {
        d3d11shim::BindTargets(c, held, heldDepth);
        // Binding targets without UAVs unbinds the pixel stage's UAVs.
        for (auto*& v : c.state.omUav) Assign<ID3D11UnorderedAccessView>(v, nullptr);
    });
}

void ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(
    UINT targetCount, ID3D11RenderTargetView* const* targets, ID3D11DepthStencilView* depth, UINT firstUav,
    UINT uavCount, ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts) {
    const char* call = "OMSetRenderTargetsAndUnorderedAccessViews";
    (void)d3d11shim::detail::Call(call);
    ContextImpl& me = d3d11shim::Impl(this);
    // The two keep values are special counts and must be recognised before the range checks, which
    // would otherwise refuse them as far too large.
    const bool keepTargets = targetCount == D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL;
    const bool keepUavs = uavCount == D3D11_KEEP_UNORDERED_ACCESS_VIEWS;
    // Targets and pixel-stage UAVs share one row of slots, so the UAVs must start after the last
    // target: two targets allow a firstUav of 2 but not 1. The overlap is not tested when either
    // part is kept or when there are no UAVs.
    if ((!keepTargets && targetCount > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT) ||
        (!keepUavs && (firstUav > D3D11_1_UAV_SLOT_COUNT || uavCount > D3D11_1_UAV_SLOT_COUNT - firstUav ||
                       (!keepTargets && uavCount && firstUav < targetCount)))) {
        d3d11shim::Report(me, std::string(call) + ": render-target and UAV slots out of range or overlapping");
        return;
    }
    if (!keepTargets && !d3d11shim::TargetsAgree(me, call, targetCount, targets, depth)) return;
    // A kept part is captured as an empty list, so its array is not read; the lambda looks at the
    // keep flags and leaves those slots alone.
    const d3d11shim::TargetRefs held(keepTargets ? 0 : targetCount, targets);
    const Ref<ID3D11DepthStencilView> heldDepth(keepTargets ? nullptr : depth);
    const RefArray<ID3D11UnorderedAccessView, D3D11_1_UAV_SLOT_COUNT> heldUavs(keepUavs ? 0 : uavCount, uavs);
    d3d11shim::detail::UavCounts counts;
    // ~0u stands for keeping the counter, so a missing array of counts leaves the hidden counters
    // as they are.
    for (UINT i = 0; i < heldUavs.size(); ++i) counts.values[i] = initialCounts ? initialCounts[i] : ~0u;
    me.Run(true, [=](ContextImpl& c) {
        if (!keepTargets) d3d11shim::BindTargets(c, held, heldDepth);
        if (keepUavs) return;
        // Empties the slots outside the new range too, so the call replaces the whole set and does
        // not add to it.
        for (auto*& v : c.state.omUav) Assign<ID3D11UnorderedAccessView>(v, nullptr);
        for (UINT i = 0; i < heldUavs.size(); ++i) {
            ID3D11UnorderedAccessView* v = heldUavs[i].Get();
            // The counter belongs to the view and not to the context's bindings, so it is set only
            // where the commands really run. Setting it while recording would disturb commands
            // that come earlier in the recording but have not run yet.
            if (auto* record = d3d11shim::detail::RecordOf(v); record && counts.values[i] != ~0u && !c.recording)
                record->counter = counts.values[i];
            Assign(c.state.omUav[firstUav + i], v);
            if (v) d3d11shim::detail::UnbindReadsOf(c.state, d3d11shim::detail::ViewedResource(v));
        }
    });
}

void ID3D11DeviceContext::Draw(UINT vertexCount, UINT startVertex) {
    // The first list drives the draw; the second is what the journal shows, the parameters in the
    // order of the call, with the rest of its five places filled with zeros.
    d3d11shim::SubmitDraw(this, {{vertexCount, 1, startVertex, 0, 0, false}, "Draw"}, {vertexCount, startVertex});
}

void ID3D11DeviceContext::DrawIndexed(UINT indexCount, UINT startIndex, int baseVertex) {
    // The journal's arguments are unsigned, so a base vertex of -1 appears there as 0xFFFFFFFF,
    // while the draw itself uses the signed value.
    d3d11shim::SubmitDraw(this, {{indexCount, 1, startIndex, baseVertex, 0, true}, "DrawIndexed"},
                          {indexCount, startIndex, UINT(baseVertex)});
}

void ID3D11DeviceContext::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance) {
    d3d11shim::SubmitDraw(this, {{vertexCount, instanceCount, startVertex, 0, startInstance, false}, "DrawInstanced"},
                          {vertexCount, instanceCount, startVertex, startInstance});
}

void ID3D11DeviceContext::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, int baseVertex,
                                               UINT startInstance) {
    d3d11shim::SubmitDraw(
        this, {{indexCount, instanceCount, startIndex, baseVertex, startInstance, true}, "DrawIndexedInstanced"},
        {indexCount, instanceCount, startIndex, UINT(baseVertex), startInstance});
}

void ID3D11DeviceContext::Dispatch(UINT x, UINT y, UINT z) {
    (void)d3d11shim::detail::Call("Dispatch");
    ContextImpl& me = d3d11shim::Impl(this);
    // Flag and markers are taken here for the same reason as in SubmitDraw: the command may run on
    // another context and another thread.
    const bool deferred = me.deferred;
    const d3d11shim::Markers markers = d3d11shim::TakeMarkers();
    me.Run(true, [x, y, z, deferred, markers](ContextImpl& c) {
        if (!c.recording) d3d11shim::RunDispatch(c, "Dispatch", x, y, z, deferred, markers);
    });
}

void ID3D11DeviceContext::DispatchIndirect(ID3D11Buffer* args, UINT offset) {
    (void)d3d11shim::detail::Call("DispatchIndirect");
    ContextImpl& me = d3d11shim::Impl(this);
    D3D11_BUFFER_DESC d{};
    if (args) args->GetDesc(&d);
    // Three 32-bit group counts are read at offset, so in a 16-byte buffer offset 4 is the last
    // that fits (4 + 12 = 16). The sum is made in 64 bits so that a huge offset cannot wrap. With
    // null args the description stays zeroed and the first test decides.
    if (!args || !(d.MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || offset % 4 != 0 ||
        std::uint64_t(offset) + 12 > d.ByteWidth) {
        d3d11shim::Report(me,
                          "DispatchIndirect: the arguments need 12 bytes at a 4-byte aligned offset of a buffer made "
                          "with D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS");
        return;
    }
    const bool deferred = me.deferred;
    const d3d11shim::Markers markers = d3d11shim::TakeMarkers();
    const Ref<ID3D11Buffer> held(args);
    me.Run(true, [held, offset, deferred, markers](ContextImpl& c) {
        if (c.recording) return;
        // The counts are read when the command runs, not when it is recorded, so earlier commands
        // of the same recording can still produce them.
        const auto* bytes = static_cast<const unsigned char*>(d3d11shim::BufferBytes(held.Get()));
        if (!bytes) return;
        UINT groups[3];
        std::memcpy(groups, bytes + offset, sizeof(groups));
        d3d11shim::RunDispatch(c, "DispatchIndirect", groups[0], groups[1], groups[2], deferred, markers);
    });
}

void ID3D11DeviceContext::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* view, const UINT values[4]) {
    (void)d3d11shim::detail::Call("ClearUnorderedAccessViewUint");
    if (!view || !values) return;
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    view->GetDesc(&d);
    unsigned char texel[16];
    // Encoded while the caller's values are at hand. A refusal is only carried along: ClearUav
    // reports it when the command runs, and for raw and structured views it does not matter, since
    // they use word.
    const bool encoded = d3d11shim::EncodeUint(d.Format, values, texel);
    const std::uint32_t word = values[0];
    const Ref<ID3D11UnorderedAccessView> held(view);
    d3d11shim::Impl(this).Run(true, [held, encoded, word, t = d3d11shim::Texel(texel)](ContextImpl& c) {
        if (!c.recording) d3d11shim::ClearUav(c, "ClearUnorderedAccessViewUint", held.Get(), t.bytes, encoded, &word);
    });
}

void ID3D11DeviceContext::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* view, const float values[4]) {
    (void)d3d11shim::detail::Call("ClearUnorderedAccessViewFloat");
    if (!view || !values) return;
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    view->GetDesc(&d);
    unsigned char texel[16];
    const bool encoded = d3d11shim::EncodeColour(d.Format, values, texel);
    const Ref<ID3D11UnorderedAccessView> held(view);
    d3d11shim::Impl(this).Run(true, [held, encoded, t = d3d11shim::Texel(texel)](ContextImpl& c) {
        // Raw and structured views take no float clear.
        if (!c.recording)
            d3d11shim::ClearUav(c, "ClearUnorderedAccessViewFloat", held.Get(), t.bytes, encoded, nullptr);
    });
}

void ID3D11DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth,
                                                unsigned char stencil) {
    (void)d3d11shim::detail::Call("ClearDepthStencilView");
    if (!view) return;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    view->GetDesc(&d);
    d3d11shim::Texel texel;
    // Unlike the UAV clears, a format that cannot be encoded is reported at once and nothing is
    // recorded.
    if (!d3d11shim::EncodeDepthStencil(d.Format, depth, stencil, texel.bytes)) {
        d3d11shim::Report(d3d11shim::Impl(this), "ClearDepthStencilView: the stand-in cannot encode this format");
        return;
    }
    bool depthByte[16], stencilByte[16];
    d3d11shim::DepthStencilBytes(d.Format, depthByte, stencilByte);
    d3d11shim::Texel keep;
    bool partial = false;
    for (int i = 0; i < 16; ++i) {
        const bool cleared =
            ((flags & D3D11_CLEAR_DEPTH) && depthByte[i]) || ((flags & D3D11_CLEAR_STENCIL) && stencilByte[i]);
        // A nonzero byte in keep marks a texel byte that must survive. For D24_UNORM_S8_UINT with
        // only the depth flag, bytes 0 to 2 are cleared and byte 3, the stencil, is kept.
        keep.bytes[i] = !cleared;
        // True when a byte that holds depth or stencil is left out of the clear. A depth clear of
        // D32_FLOAT is therefore full, while the same flag on a format with stencil is partial and
        // takes the slower walk over the texels.
        partial |= !cleared && (depthByte[i] || stencilByte[i]);
    }
    const Ref<ID3D11DepthStencilView> held(view);
    d3d11shim::Impl(this).Run(true, [held, texel, keep, partial](ContextImpl& c) {
        if (c.recording) return;
        if (!partial) {
            // A full clear hands the whole texel over, without the walk that a partial one needs.
            d3d11shim::ClearView(held.Get(), texel.bytes, sizeof(texel.bytes));
        } else {
            // Depth only or stencil only: the other half of each texel stays.
            const UINT n = d3d11shim::detail::Storage(d3d11shim::detail::ViewedResource(held.Get()))->info->blockBytes;
            d3d11shim::ForEachTexel(held.Get(), [&](unsigned char* at) {
                // n is the size of a stored texel; the second bound keeps the index inside the
                // 16-byte arrays.
                for (UINT i = 0; i < n && i < sizeof(texel.bytes); ++i)
                    if (!keep.bytes[i]) at[i] = texel.bytes[i];
            });
        }
        d3d11shim::detail::CountWrite(d3d11shim::detail::ViewedResource(held.Get()));
    });
}

void ID3D11DeviceContext::GenerateMips(ID3D11ShaderResourceView* view) {
    (void)d3d11shim::detail::Call("GenerateMips");
    if (!view) return;
    const Ref<ID3D11ShaderResourceView> held(view);
    d3d11shim::Impl(this).Run(true, [held](ContextImpl& c) {
        // Filtering touches texels and not bindings, so the recording pass skips it; BoxFilter
        // also makes its checks, and reports them, only when the command runs.
        if (!c.recording) d3d11shim::BoxFilter(c, held.Get());
    });
}
