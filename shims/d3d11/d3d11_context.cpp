// The stand-in's contexts: the bound pipeline state, the hazard rule, and
// deferred recording into command lists replayed by the immediate context.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"

namespace d3d11shim {
namespace {

using detail::ContextImpl;
using detail::PipelineState;
using detail::Ref;

using detail::Assign;
using detail::BoundAsOutput;
using detail::CommandArena;
using detail::RefArray;
using detail::UavCounts;
using detail::UnbindReadsOf;

// One texel, as the view's format stores it.
struct ClearedTexel {
    // Sixteen bytes hold four 32-bit components, the widest colour texel. The zeros matter:
    // whatever the encoder leaves unwritten reaches the clear as zero.
    unsigned char bytes[16] = {};
};

// Storage changes when the clear runs: now on the immediate context, when
// its list executes on a deferred one.
void RunClear(ID3D11DeviceContext* self, ID3D11View* view, const ClearedTexel& texel) {
    // The command may run long after the caller has released the view, so the lambda keeps its own
    // reference and a copy of the texel.
    Ref<ID3D11View> held(view);
    static_cast<ContextImpl*>(self)->Run(true, [held, texel](ContextImpl& c) {
        if (c.recording) return;
        ClearView(held.Get(), texel.bytes, sizeof(texel.bytes));
        detail::CountWrite(detail::ViewedResource(held.Get()));
    });
}

// Storage handed out by recordings. Blocks go back to the free list with
// their recording, so the lists of steady frames reuse the same blocks.
constexpr std::size_t kBlockBytes = 64u << 10;

// One pool for the whole process, shared by every arena and command list. The lock covers both
// chains, because lists can be recorded and released on different threads.
struct FreeBlocks {
    std::mutex lock;
    CommandArena::Block* first = nullptr;
    // Command list objects are reused the same way.
    void* lists = nullptr;
};
FreeBlocks& Free() {
    static FreeBlocks* free = new FreeBlocks;  // outlives lists released at exit
    return *free;
}

// A finished recording. It owns the arena that FinishCommandList moves out of the deferred
// context, and the arena is const while it replays, so one list can be executed many times.
class CommandListImpl final : public ID3D11CommandList {
public:
    CommandListImpl() : ID3D11CommandList(ObjectType::Other) {}
    CommandArena commands;

    // Takes the head of the chain of dead list objects, whose first bytes hold the pointer to the
    // next one. This works because the class is final: every entry has the same size. The size is
    // raised to at least one pointer so that the link fits.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        FreeBlocks& f = Free();
        {
            std::lock_guard<std::mutex> lock(f.lock);
            if (void* p = f.lists) {
                std::memcpy(&f.lists, p, sizeof(void*));
                return p;
            }
        }
        return ::operator new(size < sizeof(void*) ? sizeof(void*) : size, std::nothrow);
    }
    // Runs after the destructor, so the arena has already been destroyed and the object's bytes
    // are free to carry the chain link. The memory stays in the pool and does not return to the
    // heap.
    static void operator delete(void* p) noexcept {
        if (!p) return;
        FreeBlocks& f = Free();
        std::lock_guard<std::mutex> lock(f.lock);
        std::memcpy(p, &f.lists, sizeof(void*));
        f.lists = p;
    }
};

}  // namespace

namespace detail {

// Stage numbers index kNames: 0 vertex, 1 pixel, 2 compute, 3 hull, 4 domain, 5 geometry.
// ShaderType in the bytecode header numbers the stages differently (pixel is 0, vertex is 1), so
// one cannot be cast to the other.
void SetShaderResources(ID3D11DeviceContext* self, UINT stage, UINT start, UINT count,
                        ID3D11ShaderResourceView* const* views) {
    // A range that leaves the 128 slots drops the whole call. Subtracting start instead of adding
    // count avoids unsigned wrap: start 120 with count 9 fails as 9 > 8, while start 128 with
    // count 0 passes and binds nothing.
    if (start > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ||
        count > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - start)
        return;
    static const char* const kNames[kStages] = {"VSSetShaderResources", "PSSetShaderResources", "CSSetShaderResources",
                                                "HSSetShaderResources", "DSSetShaderResources", "GSSetShaderResources"};
    (void)Call(kNames[stage]);
    const RefArray<ID3D11ShaderResourceView, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> held(count, views);
    static_cast<ContextImpl*>(self)->Run(true, [stage, start, held](ContextImpl& c) {
        for (UINT i = 0; i < held.size(); ++i) {
            ID3D11ShaderResourceView* v = held[i].Get();
            // One half of the hazard rule: a resource bound for output reads as null. The test
            // belongs inside the command, because it must see the outputs bound at this point of
            // the command order, not those at the time of the call.
            if (v && BoundAsOutput(c.state, ViewedResource(v))) v = nullptr;
            Assign(c.state.srv[stage][start + i], v);
            // A high-water mark, one past the highest slot bound: start 3 with two views gives 5.
            // Binding null does not lower it, so slots below it may be empty.
            if (v) c.state.srvEnd[stage] = std::max(c.state.srvEnd[stage], start + i + 1);
        }
    });
}

// Uses the same stage numbers and the same range test as SetShaderResources, here over 14 slots:
// start 13 with count 2 is dropped because 2 > 1. No output check is made for constant buffers.
void SetConstantBuffers(ID3D11DeviceContext* self, UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers) {
    if (start > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT ||
        count > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - start)
        return;
    static const char* const kNames[kStages] = {"VSSetConstantBuffers", "PSSetConstantBuffers", "CSSetConstantBuffers",
                                                "HSSetConstantBuffers", "DSSetConstantBuffers", "GSSetConstantBuffers"};
    (void)Call(kNames[stage]);
    const RefArray<ID3D11Buffer, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> held(count, buffers);
    static_cast<ContextImpl*>(self)->Run(true, [stage, start, held](ContextImpl& c) {
        for (UINT i = 0; i < held.size(); ++i) Assign(c.state.cb[stage][start + i], held[i].Get());
    });
}

namespace {

// The batching contexts, for DrainAll.
struct Batching {
    std::mutex lock;
    // Plain pointers without references: the constructor adds a context and the destructor takes
    // it out before the object goes.
    std::vector<ContextImpl*> contexts;
};
Batching& BatchingContexts() {
    static Batching* b = new Batching;  // outlives contexts released at exit
    return *b;
}

}  // namespace

// Four kinds of context come out of two flags. Deferred and batching ones record; immediate ones
// and runners execute. A batching context creates its runner here, and since a runner creates
// none, the recursion ends after one step. Members initialise in the order they are declared, so
// runner must be declared before batching, and both deferred and batching before recording.
ContextImpl::ContextImpl(ID3D11Device* d, ContextKind kind)
    : ID3D11DeviceContext(ObjectType::Context),
      device(d),
      deferred(kind == ContextKind::Deferred),
      // Without its runner the context runs each command at once.
      runner(kind == ContextKind::Batching ? new (std::nothrow) ContextImpl(d, ContextKind::Runner) : nullptr),
      batching(runner != nullptr),
      recording(deferred || batching) {
    // A deferred context keeps its device; the device keeps its immediate one.
    if (deferred) device->AddRef();
    if (!batching) return;
    runner->owner = this;
    Batching& b = BatchingContexts();
    std::lock_guard<std::mutex> lock(b.lock);
    b.contexts.push_back(this);
}

ContextImpl::~ContextImpl() {
    if (batching) {
        {
            // Leaving the registry comes first, so that DrainAll on another thread cannot pick up
            // a context that is being destroyed. If DrainAll is already running, this waits for
            // it. The inner scope lets the lock go before the final drain.
            Batching& b = BatchingContexts();
            std::lock_guard<std::mutex> lock(b.lock);
            b.contexts.erase(std::remove(b.contexts.begin(), b.contexts.end(), this), b.contexts.end());
        }
        // What was asked of the context still happens.
        Drain();
        delete runner;
        mapped.Clear();
    }
    // Bound objects and recorded commands are let go before the device reference that a deferred
    // context holds, so the device is still there while they are released.
    state.Clear();
    recorded.Clear();
    if (deferred) device->Release();
}

// Hands the recorded batch to the render thread, where the runner executes it. The scratch
// bookkeeping is brought up to date even when no command is waiting, which is why the count is
// tested after it.
void ContextImpl::Drain() {
    // On the render thread this must return before touching recordLock: another thread may hold
    // that lock in this very function while it waits for the render thread, and neither would get
    // further.
    if (!batching || OnGlThread()) return;
    std::lock_guard<std::mutex> lock(recordLock);
    // Open mappings stay; the others' bytes reach the resources with the
    // commands, so a later map sees them there.
    scratch.erase(std::remove_if(scratch.begin(), scratch.end(), [](const Scratch& k) { return !k.open; }),
                  scratch.end());
    // An open scratch entry means that a mapping is still in use, so the mapped set is emptied
    // only once no entry is left.
    if (scratch.empty()) mapped.Clear();
    dynamicCopies = false;
    if (recorded.Count() == 0) return;
    struct Job {
        ContextImpl* runner;
        CommandArena* commands;
        // The batching context's own clock is passed along, not the runner's, so ContextClock sees
        // the ticks of replayed commands on the context the caller knows. The job lives on this
        // stack frame and must be finished before Drain returns.
        std::atomic<std::uint64_t>* clock;
    } job{runner, &recorded, &clock};
    // The lock is held throughout, so batches run in the order recorded;
    // the commands, and the references they hold, go on the render thread.
    GlRun(*GlOf(device),
          [](void* arg) {
              auto* j = static_cast<Job*>(arg);
              j->commands->Replay(*j->runner, *j->clock);
              j->commands->Clear();
          },
          &job);
}

// Runs one function on the runner at once, bypassing the recording. It does not drain, so a caller
// that depends on earlier recorded commands has to drain first. The tick comes before the work, as
// in Replay.
void ContextImpl::RunNow(bool tick, void (*fn)(void*, ContextImpl&), void* arg) {
    struct Job {
        ContextImpl* runner;
        void (*fn)(void*, ContextImpl&);
        void* arg;
    } job{runner, fn, arg};
    if (tick) ++clock;
    GlRun(*GlOf(device), [](void* a) {
        auto* j = static_cast<Job*>(a);
        j->fn(j->arg, *j->runner);
    }, &job);
}

// Lock order is the registry first, then each context's recordLock inside Drain. Code that already
// holds a recordLock must not call this.
void DrainAll() {
    if (OnGlThread()) return;
    Batching& b = BatchingContexts();
    std::lock_guard<std::mutex> lock(b.lock);
    for (ContextImpl* c : b.contexts) c->Drain();
}

// Sets the D3D11 defaults: blend factor 1, all sample bits on, undefined topology. Objects go
// through Assign, because a plain null would lose the reference held. For viewports and scissors
// just the counts are reset; the arrays keep old values that a count of 0 hides.
void PipelineState::Clear() {
    for (auto& stage : srv)
        for (auto*& v : stage) Assign<ID3D11ShaderResourceView>(v, nullptr);
    for (UINT& end : srvEnd) end = 0;
    for (auto& stage : cb)
        for (auto*& b : stage) Assign<ID3D11Buffer>(b, nullptr);
    for (auto& stage : sampler)
        for (auto*& b : stage) Assign<ID3D11SamplerState>(b, nullptr);
    for (auto*& p : shader) Assign<IUnknown>(p, nullptr);
    for (auto*& v : uav) Assign<ID3D11UnorderedAccessView>(v, nullptr);
    for (auto*& v : omUav) Assign<ID3D11UnorderedAccessView>(v, nullptr);
    for (auto*& v : rtv) Assign<ID3D11RenderTargetView>(v, nullptr);
    Assign<ID3D11DepthStencilView>(dsv, nullptr);
    Assign<ID3D11InputLayout>(layout, nullptr);
    topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    for (auto& b : vb) {
        Assign<ID3D11Buffer>(b.buffer, nullptr);
        b.stride = b.offset = 0;
    }
    Assign<ID3D11Buffer>(ib, nullptr);
    ibFormat = DXGI_FORMAT_UNKNOWN;
    ibOffset = 0;
    Assign<ID3D11BlendState>(blend, nullptr);
    for (float& f : blendFactor) f = 1;
    sampleMask = ~0u;
    Assign<ID3D11DepthStencilState>(depthState, nullptr);
    stencilRef = 0;
    Assign<ID3D11RasterizerState>(raster, nullptr);
    viewports = scissors = 0;
}

// Compares resources, not views, so two views of different mips of one texture still conflict. The
// depth view is tested last because it is the one output with an exemption.
bool BoundAsOutput(const PipelineState& s, const ID3D11Resource* r) {
    if (!r) return false;
    for (auto* v : s.rtv)
        if (v && ViewedResource(v) == r) return true;
    for (auto* v : s.uav)
        if (v && ViewedResource(v) == r) return true;
    for (auto* v : s.omUav)
        if (v && ViewedResource(v) == r) return true;
    if (!s.dsv || ViewedResource(s.dsv) != r) return false;
    // A read-only depth view may be sampled while bound.
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    s.dsv->GetDesc(&d);
    // Just the depth flag counts: a view that is read-only for stencil alone still makes its
    // resource an output.
    return (d.Flags & D3D11_DSV_READ_ONLY_DEPTH) == 0;
}

// The other half of the hazard rule: binding an output removes the resource from every
// shader-resource slot of all six stages. The scan covers all slots and leaves srvEnd as it was,
// which stays valid as an upper bound.
void UnbindReadsOf(PipelineState& s, const ID3D11Resource* r) {
    if (!r) return;
    for (auto& stage : s.srv)
        for (auto*& v : stage)
            if (v && ViewedResource(v) == r) Assign<ID3D11ShaderResourceView>(v, nullptr);
}

// A header placed in front of the storage it describes. The fixed 32 bytes, rather than the
// struct's own size (24 with 64-bit pointers), keep the storage on a multiple of 16 whenever the
// block itself is.
struct CommandArena::Block {
    Block* next;
    std::size_t size, used;  // bytes after the header
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this) + kHeader; }
    static constexpr std::size_t kHeader = 32;
};
static_assert(sizeof(CommandArena::Block) <= CommandArena::Block::kHeader);

// Clearing first returns this arena's own commands and blocks, so the swap leaves the other arena
// empty and ready to record again.
void CommandArena::TakeFrom(CommandArena& o) {
    Clear();
    std::swap(m_blocks, o.m_blocks);
    std::swap(m_first, o.m_first);
    std::swap(m_last, o.m_last);
    std::swap(m_count, o.m_count);
    std::swap(m_failed, o.m_failed);
}

// Bump allocation from the newest block. Space left over in earlier blocks is not tried again; it
// comes back when the whole arena is cleared.
void* CommandArena::Alloc(std::size_t size, std::size_t align) {
    auto place = [&](Block* b) -> void* {
        // Rounds up to the alignment, which must be a power of two: with 20 bytes used and
        // alignment 16, the next piece starts at 32.
        const std::size_t at = (b->used + align - 1) & ~(align - 1);
        if (at > b->size || size > b->size - at) return nullptr;
        b->used = at + size;
        return b->Bytes() + at;
    };
    if (m_blocks)
        if (void* p = place(m_blocks)) return p;
    // The extra alignment bytes are headroom. With used at 0 the piece starts at 0, so the final
    // place call cannot fail on a block of this size.
    const std::size_t need = size + align;
    // The smallest free block that fits, else a new one.
    Block* taken = nullptr;
    {
        FreeBlocks& f = d3d11shim::Free();
        std::lock_guard<std::mutex> lock(f.lock);
        Block** best = nullptr;
        // Walks the links instead of the blocks, so the chosen one can be unhooked without knowing
        // its predecessor. Best fit keeps large blocks for large requests: for 500 bytes, a
        // 65536-byte block is taken before a 100000-byte one.
        for (Block** b = &f.first; *b; b = &(*b)->next)
            if ((*b)->size >= need && (!best || (*b)->size < (*best)->size)) best = b;
        if (best) {
            taken = *best;
            *best = taken->next;
        }
    }
    if (!taken) {
        const std::size_t bytes = need > kBlockBytes ? need : kBlockBytes;
        auto* raw = new (std::nothrow) unsigned char[Block::kHeader + bytes];
        if (!raw) {
            // Stays set until Clear, so one lost command makes FinishCommandList report out of
            // memory instead of returning a list with a gap.
            m_failed = true;
            return nullptr;
        }
        taken = new (raw) Block{nullptr, bytes, 0};
    }
    // Clear returns blocks without resetting their fill level, so a reused block still carries the
    // old one.
    taken->used = 0;
    taken->next = m_blocks;
    m_blocks = taken;
    return place(taken);
}

// Runs the commands in recording order and counts each ticking one before it runs. Nothing is
// consumed; freeing is left to Clear.
void CommandArena::Replay(ContextImpl& c, std::atomic<std::uint64_t>& clock) const {
    for (const Node* n = m_first; n; n = n->next) {
        if (n->tick) ++clock;
        n->run(n->object, c);
    }
}

// Every recorded object is destroyed before its storage is returned, since another thread may take
// a block as soon as it is on the free list. The whole chain is then spliced in at once, with the
// lock held for just two pointer writes.
void CommandArena::Clear() {
    for (Node* n = m_first; n; n = n->next) n->destroy(n->object);
    m_first = m_last = nullptr;
    m_count = 0;
    m_failed = false;
    if (!m_blocks) return;
    Block* last = m_blocks;
    while (last->next) last = last->next;
    FreeBlocks& f = d3d11shim::Free();
    std::lock_guard<std::mutex> lock(f.lock);
    last->next = f.first;
    f.first = m_blocks;
    m_blocks = nullptr;
}

ID3D11DeviceContext* NewImmediateContext(ID3D11Device* device) {
    return new (std::nothrow) ContextImpl(device, GlOf(device) ? ContextKind::Batching : ContextKind::Immediate);
}

void CountFlush(ID3D11Device* device) {
    ID3D11DeviceContext* immediate = nullptr;
    device->GetImmediateContext(&immediate);
    if (!immediate) return;
    // GetImmediateContext hands out a reference, so the Release after the count balances it.
    ++static_cast<ContextImpl*>(immediate)->flushes;
    immediate->Release();
}

}  // namespace detail

UINT FlushCount(const ID3D11DeviceContext* context) {
    return context ? static_cast<const ContextImpl*>(context)->flushes.load() : 0;
}

std::uint64_t ContextClock(const ID3D11DeviceContext* context) {
    if (!context) return 0;
    auto* c = const_cast<ContextImpl*>(static_cast<const ContextImpl*>(context));
    // Recorded commands tick when they replay, so the clock is behind until the batch has run.
    // Draining changes the context, hence the const_cast.
    c->Drain();
    return c->clock.load();
}

UINT CommandCount(const ID3D11CommandList* list) {
    return list ? static_cast<const CommandListImpl*>(list)->commands.Count() : 0;
}

}  // namespace d3d11shim

using d3d11shim::detail::ContextImpl;

// Once the pointer itself is accepted, it is null on every failure. The device-removed check comes
// last, so bad flags are reported even on a removed device.
HRESULT ID3D11Device::CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) {
    if (!context) return E_INVALIDARG;
    *context = nullptr;
    if (HRESULT hr = d3d11shim::detail::Call("CreateDeferredContext")) return hr;
    if (flags != 0) return E_INVALIDARG;
    if (GetDeviceRemovedReason() != S_OK) return DXGI_ERROR_DEVICE_REMOVED;
    *context = new (std::nothrow) ContextImpl(this, d3d11shim::detail::ContextKind::Deferred);
    return *context ? S_OK : E_OUTOFMEMORY;
}

void ID3D11DeviceContext::Flush() {
    auto* self = static_cast<ContextImpl*>(this);
    if (self->deferred) return;
    self->Drain();
    ++self->flushes;
}

D3D11_DEVICE_CONTEXT_TYPE ID3D11DeviceContext::GetType() const {
    return static_cast<const ContextImpl*>(this)->deferred ? D3D11_DEVICE_CONTEXT_DEFERRED
                                                           : D3D11_DEVICE_CONTEXT_IMMEDIATE;
}

// Goes through Run like any binding, so it takes its place among the recorded commands.
void ID3D11DeviceContext::ClearState() {
    static_cast<ContextImpl*>(this)->Run(true, [](ContextImpl& c) { c.state.Clear(); });
}

// Answers from the state this context follows while recording, so no drain is needed. Each view
// returned carries a reference for the caller, and entries past the eighth are null.
void ID3D11DeviceContext::OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views,
                                             ID3D11DepthStencilView** depth) {
    const auto& s = static_cast<ContextImpl*>(this)->state;
    for (UINT i = 0; views && i < count; ++i) {
        views[i] = i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT ? s.rtv[i] : nullptr;
        if (views[i]) views[i]->AddRef();
    }
    if (depth) {
        *depth = s.dsv;
        if (s.dsv) s.dsv->AddRef();
    }
}

void ID3D11DeviceContext::VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, 0, start, count, views);
}
void ID3D11DeviceContext::PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, 1, start, count, views);
}
void ID3D11DeviceContext::CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    d3d11shim::detail::SetShaderResources(this, 2, start, count, views);
}

void ID3D11DeviceContext::PSGetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView** views) {
    const auto& s = static_cast<ContextImpl*>(this)->state;
    for (UINT i = 0; views && i < count; ++i) {
        const UINT slot = start + i;
        views[i] = slot < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ? s.srv[1][slot] : nullptr;
        if (views[i]) views[i]->AddRef();
    }
}

void ID3D11DeviceContext::CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                                    const UINT* initialCounts) {
    (void)d3d11shim::detail::Call("CSSetUnorderedAccessViews");
    // Must stay ahead of the loop below, which fills counts.values up to count.
    if (start > D3D11_1_UAV_SLOT_COUNT || count > D3D11_1_UAV_SLOT_COUNT - start) return;
    const d3d11shim::RefArray<ID3D11UnorderedAccessView, D3D11_1_UAV_SLOT_COUNT> held(count, views);
    // -1 keeps a view's hidden counter; any other value sets it when the
    // binding runs.
    d3d11shim::UavCounts counts;
    for (UINT i = 0; i < count; ++i) counts.values[i] = initialCounts ? initialCounts[i] : ~0u;
    static_cast<ContextImpl*>(this)->Run(true, [start, held, counts](ContextImpl& c) {
        for (UINT i = 0; i < held.size(); ++i) {
            // The counter belongs to the view's shared record, not to a context's state, so it is
            // left alone while recording and set when the command really executes.
            if (auto* record = d3d11shim::detail::RecordOf(held[i].Get());
                record && counts.values[i] != ~0u && !c.recording)
                record->counter = counts.values[i];
            d3d11shim::Assign(c.state.uav[start + i], held[i].Get());
            if (held[i].Get()) d3d11shim::UnbindReadsOf(c.state, d3d11shim::detail::ViewedResource(held[i].Get()));
        }
    });
}

void ID3D11DeviceContext::VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, 0, start, count, buffers);
}
void ID3D11DeviceContext::PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, 1, start, count, buffers);
}
void ID3D11DeviceContext::CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    d3d11shim::detail::SetConstantBuffers(this, 2, start, count, buffers);
}

void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) {
    (void)d3d11shim::detail::Call("ClearRenderTargetView");
    if (!view || !color) return;
    // The colour is encoded during the call, so the caller may reuse its array before the clear
    // runs.
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    view->GetDesc(&desc);
    d3d11shim::ClearedTexel texel;
    // A format the stand-in cannot encode clears to zero bytes.
    d3d11shim::EncodeColour(desc.Format, color, texel.bytes);
    d3d11shim::RunClear(this, view, texel);
}

// Turns the recording into a list. Failures are gathered in hr instead of returning early, because
// the cleanup at the end must run in every case: the deferred context starts afresh even when no
// list was made.
HRESULT ID3D11DeviceContext::FinishCommandList(BOOL restoreDeferredState, ID3D11CommandList** list) {
    auto* self = static_cast<ContextImpl*>(this);
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    if (!self->deferred) return DXGI_ERROR_INVALID_CALL;
    HRESULT hr = d3d11shim::detail::Call("FinishCommandList");
    if (hr == S_OK && self->device->GetDeviceRemovedReason() != S_OK) hr = DXGI_ERROR_DEVICE_REMOVED;
    d3d11shim::CommandListImpl* made = nullptr;
    if (hr == S_OK) {
        made = new (std::nothrow) d3d11shim::CommandListImpl();
        if (!made) hr = E_OUTOFMEMORY;
    }
    // A command that could not be stored spoils the list.
    if (made && self->recorded.Failed()) {
        made->Release();
        made = nullptr;
        hr = E_OUTOFMEMORY;
    }
    // Whatever the outcome, the recording is over.
    if (made) made->commands.TakeFrom(self->recorded);
    // After a successful TakeFrom there is nothing left here; this matters when no list was made
    // and the commands still have to be dropped.
    self->recorded.Clear();
    self->scratch.clear();
    // Restoring means keeping the state as it stands. If no list was made, the state is cleared
    // even when the caller asked to keep it.
    if (!restoreDeferredState || !made) self->state.Clear();
    *list = made;
    return hr;
}

namespace d3d11shim {
namespace {

// A command list run on c: it starts from the default state and leaves it
// cleared (or restored). A recording context only follows the state; the
// others replay the commands, on the GL back end as one job of its render
// thread (at once when already there), not a round trip per draw.
void ExecuteOn(ContextImpl& c, const CommandArena& commands, bool restore) {
    // A recording context can skip the replay because the state a list sets is thrown away
    // afterwards: the result is either the default state or the saved one, whatever the commands
    // did.
    PipelineState saved;
    if (restore) saved.CopyFrom(c.state);
    c.state.Clear();
    if (!c.recording) {
        struct Job {
            ContextImpl* context;
            const CommandArena* commands;
        } job{&c, &commands};
        auto replay = [](void* arg) {
            auto* j = static_cast<Job*>(arg);
            j->commands->Replay(*j->context, j->context->Counters().clock);
        };
        if (detail::GlDevice* gl = detail::GlOf(c.device))
            detail::GlRun(*gl, replay, &job);
        else
            replay(&job);
    }
    c.state.Clear();
    if (restore) {
        c.state.CopyFrom(saved);
        saved.Clear();
    }
}

}  // namespace
}  // namespace d3d11shim

void ID3D11DeviceContext::ExecuteCommandList(ID3D11CommandList* list, BOOL restoreContextState) {
    auto* self = static_cast<ContextImpl*>(this);
    if (!list || self->deferred) return;
    if (d3d11shim::detail::Call("ExecuteCommandList") != S_OK) return;
    const bool restore = restoreContextState;
    // Without batching the list runs during this call, so the caller's reference is enough. The
    // batching path below needs its own, since the caller may release the list before the batch
    // runs.
    if (!self->batching) {
        d3d11shim::ExecuteOn(*self, static_cast<d3d11shim::CommandListImpl*>(list)->commands, restore);
        return;
    }
    // One more command of the batch, which runs the list with it.
    const d3d11shim::Ref<ID3D11CommandList> held(list);
    self->Run(false, [held, restore](ContextImpl& c) {
        d3d11shim::ExecuteOn(c, static_cast<d3d11shim::CommandListImpl*>(held.Get())->commands, restore);
    });
}

namespace d3d11shim::detail {
// Copies field by field because the pointers carry references that Assign has to keep balanced. A
// field added to PipelineState must be added here and in Clear, or ExecuteCommandList with restore
// would lose it.
void PipelineState::CopyFrom(const PipelineState& o) {
    for (UINT s = 0; s < kStages; ++s) {
        for (UINT i = 0; i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++i) Assign(srv[s][i], o.srv[s][i]);
        srvEnd[s] = o.srvEnd[s];
        for (UINT i = 0; i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++i) Assign(cb[s][i], o.cb[s][i]);
        for (UINT i = 0; i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i) Assign(sampler[s][i], o.sampler[s][i]);
        Assign(shader[s], o.shader[s]);
    }
    for (UINT i = 0; i < D3D11_1_UAV_SLOT_COUNT; ++i) Assign(uav[i], o.uav[i]);
    for (UINT i = 0; i < D3D11_1_UAV_SLOT_COUNT; ++i) Assign(omUav[i], o.omUav[i]);
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) Assign(rtv[i], o.rtv[i]);
    Assign(dsv, o.dsv);
    Assign(layout, o.layout);
    topology = o.topology;
    for (UINT i = 0; i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i) {
        Assign(vb[i].buffer, o.vb[i].buffer);
        vb[i].stride = o.vb[i].stride;
        vb[i].offset = o.vb[i].offset;
    }
    Assign(ib, o.ib);
    ibFormat = o.ibFormat;
    ibOffset = o.ibOffset;
    Assign(blend, o.blend);
    std::memcpy(blendFactor, o.blendFactor, sizeof(blendFactor));
    sampleMask = o.sampleMask;
    Assign(depthState, o.depthState);
    stencilRef = o.stencilRef;
    Assign(raster, o.raster);
    viewports = o.viewports;
    scissors = o.scissors;
    std::memcpy(viewport, o.viewport, sizeof(viewport));
    std::memcpy(scissor, o.scissor, sizeof(scissor));
}
}  // namespace d3d11shim::detail
